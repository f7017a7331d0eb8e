// The fzdump program over arbitrary files: its whole main run on the input
// file, once finding the record length in the steering block and once told
// a length. The dump goes nowhere; no input may crash or hang it (status
// 0, 2 for damage, 3 for a file without its end records).
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <string>

#include "fuzz/files.hpp"

#define main fzdump_main
#include "tools/fzdump.cpp"
#undef main

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static std::FILE* null = std::fopen("/dev/null", "w");
  g_out = g_err = null;
  std::string path = xtavo_fuzz::input_file("fzdump", ".fz", data, size);
  char prog[] = "fzdump", lrec[] = "120";
  std::string p = path;
  char* argv1[] = {prog, p.data(), nullptr};
  int rc = fzdump_main(2, argv1);
  if (rc != 0 && rc != 2 && rc != 3) __builtin_trap();
  char* argv2[] = {prog, p.data(), lrec, nullptr};
  rc = fzdump_main(3, argv2);
  if (rc != 0 && rc != 2 && rc != 3) __builtin_trap();
  std::remove(path.c_str());
  return 0;
}
