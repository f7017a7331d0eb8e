// The DST word documentation over arbitrary text: block lines, data
// sections and word lines of any shape, line ends with or without carriage
// returns, a last line without its end. No input may crash the reader.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <string>

#include "bridges/block_printer.hpp"
#include "kernlib/kernlib.hpp"
#include "gfx/out.hpp"
#include "fuzz/files.hpp"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static bool once = [] {
    kernlib::set_abend_handler([] { __builtin_trap(); });
    gfx::setOutSink([](const std::string&) {});
    gfx::setErrSink([](const std::string&) {});
    return true;
  }();
  (void)once;
  std::string path = xtavo_fuzz::input_file("bankdesc", ".txt", data, size);
  qgbanks.clear();
  int n = bankdoc2map(path);
  // every stored word has a key of at least a word name, and a text
  if (n > 0 && qgbanks.empty()) __builtin_trap();
  for (const auto& [key, text] : qgbanks)
    if (key.size() < 4 || text.empty()) __builtin_trap();
  qgbanks.clear();
  std::remove(path.c_str());
  return 0;
}
