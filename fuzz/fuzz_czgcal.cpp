// The Z-chamber calibration file over arbitrary bytes, read by CZGCAL from a
// file on a logical unit as the CZCALFZ card has it read at set-up (the
// first byte picks the record length the card gives), then the links of
// what was read listed. No input may crash or hang; the unit is closed, the
// run-constants store stays sound, and what was read hangs below DAC.
//
// With XTAVO_FUZZ_WRITE_SEEDS naming a directory, the first call writes the
// simulation's calibration file there.
#include <cstdint>
#include <string>

#include "framework/blocks.hpp"
#include "fuzz/files.hpp"
#include "fuzz/job.hpp"
#include "tools/rawsim/rawsim.hpp"
#include "tracking/central/cz/cz.hpp"
#include "zebra/zebra.hpp"

namespace {

std::string sink;

void write_seeds(const char* dir) {
  std::string msg;
  rawsim::CzChamber cz;
  cz.write_calibration(std::string(dir) + "/simulation.cal", 61, msg);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static bool once = [] {
    xtavo_fuzz::quiet_job(xtavo_test::Start::Framework, sink);
    CZINIT();
    return true;
  }();
  (void)once;
  xtavo_fuzz::write_seeds_once(write_seeds);
  sink.clear();
  if (size == 0) return 0;
  static const int kLengths[4] = {900, 0, 8100, 90};
  const int lrecl = kLengths[data[0] % 4];
  const std::string path = xtavo_fuzz::input_file("czgcal", ".cal", data + 1, size - 1);
  if (fortran::uopen(61, {.file = path, .status = fortran::FileStatus::Old, .form = fortran::FileForm::Unformatted,
                          .access = fortran::FileAccess::Stream, .action = fortran::FileAction::Read}) != fortran::kIoOk)
    return 0;
  CZLINK.I(cz::kCZCT) = 0;
  CZGCAL(61, lrecl, "XI");
  if (fortran::uopened(61)) __builtin_trap();
  // What was read hangs below DAC, or nothing does.
  if (CZLINK.I(cz::kCZCT) != 0 && CZLINK.I(cz::kCZCT) != LQ(RCLINK.I(lk::kDAC) - 3)) __builtin_trap();
  CZCLNK();
  if (zebra::verify(ixcons(), "CLSU", false) != 0) __builtin_trap();
  // The next input starts without a calibration.
  if (int32_t l = CZLINK.I(cz::kCZCT); l > 0) MZDROP(ixstor(), l, " ");
  CZLINK.I(cz::kCZCT) = 0;
  CZCLNK();
  return 0;
}
