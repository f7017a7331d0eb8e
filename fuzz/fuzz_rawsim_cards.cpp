// The simulation's settings card file over arbitrary text, read through the
// card reader as the program reads it. No input may crash or hang, and a
// file accepted gives settings the job accepts.
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <string>

#include "fuzz/files.hpp"
#include "tools/rawsim/rawsim.hpp"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  static const std::string file =
      (std::filesystem::temp_directory_path() / ("fuzz-rawsim-cards-" + std::to_string(::getpid()))).string();
  static bool once = [] {
    xtavo_fuzz::remove_at_exit(file);
    return true;
  }();
  (void)once;
  xtavo_fuzz::write_bytes(file, std::string(reinterpret_cast<const char *>(data), size));
  rawsim::RunConfig c;
  std::string msg;
  if (rawsim::read_run_cards(file, c, msg)) {
    if (c.events < 0 || !(c.cv.efficiency >= 0 && c.cv.efficiency <= 1) || !(c.cv.noise >= 0 && c.cv.noise <= 1))
      __builtin_trap();
    for (const std::string &ch : c.chambers)
      if (!rawsim::known_chamber(ch)) __builtin_trap();
    const rawsim::EeReadout &r = c.ee.readout;
    if (r.on && (r.experiment < 1 || r.experiment > 999 || !(r.noise >= 0 && r.noise <= 50))) __builtin_trap();
    for (int b : r.dead)
      if (b / 10000 < 1 || b / 10000 > 2 || b % 10000 / 100 < 1 || b % 10000 / 100 > 39 || b % 100 < 1 || b % 100 > 39)
        __builtin_trap();
  }
  return 0;
}
