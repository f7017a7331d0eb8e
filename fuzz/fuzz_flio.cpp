// The FL constants file on arbitrary bytes: FLSETR reads it from the unit
// of the FLIO card, and either takes its 64 constants or reports the
// error; the constants it kept are used by FLGAIN on a side's values.
#include <cstdint>
#include <fstream>
#include <string>

#include "forward/fd/fd.hpp"
#include "fortran/units.hpp"
#include "framework/blocks.hpp"
#include "fuzz/job.hpp"
#include "testing/job.hpp"

namespace {
std::string sink;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool ready = (xtavo_fuzz::quiet_job(xtavo_test::Start::Framework, sink), FLINI(), true);
  (void)ready;
  {
    std::ofstream f("fort.47", std::ios::binary | std::ios::trunc);
    f.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
  }
  FLIOS.I(fdm::kFlUnit) = 47, FLIOS.I(fdm::kFlRead) = 0;
  FLSETR();
  if (fortran::uopened(47)) __builtin_trap();
  float adc[16] = {}, tdc[8] = {};
  FLGAIN(1, adc, tdc);
  FLGAIN(2, adc, tdc);
  sink.clear();
  return 0;
}
