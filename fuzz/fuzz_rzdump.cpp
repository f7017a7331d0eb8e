// The rzdump program over arbitrary files: its whole main run on the input
// file. The listing goes nowhere; no input may crash or hang it.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <string>

#include "fuzz/files.hpp"
#include "hbook/hbook.hpp"
#include "kernlib/kernlib.hpp"

#define main rzdump_main
#include "tools/rzdump.cpp"
#undef main

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static std::FILE* null = [] {
    kernlib::set_abend_handler([] { __builtin_trap(); });
    return std::fopen("/dev/null", "w");
  }();
  g_out = g_err = null;
  std::string path = xtavo_fuzz::input_file("rzdump", ".rz", data, size);
  char prog[] = "rzdump";
  std::string p = path;
  char* argv[] = {prog, p.data(), nullptr};
  int rc = rzdump_main(2, argv);
  if (rc != 0 && rc != 2) __builtin_trap();
  zebra::rz::reset();
  hbook::reset_all();
  // the dump closed its unit either way
  if (fortran::uinquire(path) != 0) __builtin_trap();
  std::remove(path.c_str());
  return 0;
}
