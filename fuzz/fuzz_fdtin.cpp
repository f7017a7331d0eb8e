// The forward detectors' title-bank file on arbitrary text: FDTIN reads it
// into a chain of banks or refuses it whole; the chain's banks hold the
// words read, and the debug print walks the chain.
#include <cstdint>
#include <fstream>
#include <string>

#include "forward/fd/fd.hpp"
#include "fortran/fstring.hpp"
#include "fortran/hollerith.hpp"
#include "fortran/units.hpp"
#include "framework/blocks.hpp"
#include "fuzz/job.hpp"
#include "testing/job.hpp"
#include "zebra/bank_reads.hpp"

namespace {
std::string sink;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool ready = (xtavo_fuzz::quiet_job(xtavo_test::Start::Framework, sink), true);
  (void)ready;
  {
    std::ofstream f("fuzz_fdtin.tl", std::ios::binary | std::ios::trunc);
    f.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
  }
  FDTLUN.I(fdm::kTitleUnit) = 33;
  fortran::hollerith_pack(fortran::fixed("fuzz_fdtin.tl", 40), {FDTLUN.at(fdm::kTitleName), 10});
  FDTIN();
  if (fortran::uopened(33)) __builtin_trap();
  int n = 0;
  for (int l : zebra::bank::chain(FDTITL.I(1)))
    if (++n > 200000 || zebra::bank::nd(l) < 0) __builtin_trap();
  if (size % 5 == 0) FDDBG("T", "fuzz");
  sink.clear();
  return 0;
}
