// CV calibration card files over arbitrary bytes: the input is the file a
// CVCALFL unit names, loaded over the default calibration of a fresh run.
// No input may crash, hang or leave an unsound store.
#include <cstdint>
#include <cstdio>
#include <string>

#include "fortran/units.hpp"
#include "framework/blocks.hpp"
#include "framework/framework.hpp"
#include "geant/geant.hpp"
#include "testing/job.hpp"
#include "tracking/cv/cv.hpp"
#include "zebra/zebra.hpp"

namespace {

std::string sink;
constexpr int kLun = 33;
const char* kFile = "fuzz_cvcards.txt";

void once() {
  static bool done = false;
  if (done) return;
  done = true;
  xtavo_test::start_reco_job(&sink, 5);
  CVINIT();
  CVSETR();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  once();
  sink.clear();
  // A fresh calibration structure from the defaults.
  const int ldac = RCLINK.I(lk::kDAC);
  if (ldac > 0 && LQ(ldac - 1) > 0) {
    int32_t l = LQ(ldac - 1);
    MZDROP(GCBANK.I(gcbank::IXSTOR), l, " ");
  }
  cv::reset_state();
  QOFLAG.I(qoflag::kRefresh) = 1;
  CVCALR();
  std::FILE* f = std::fopen(kFile, "wb");
  if (!f) return 0;
  std::fwrite(data, 1, size, f);
  std::fclose(f);
  fortran::OpenSpec how;
  how.file = kFile;
  how.status = fortran::FileStatus::Old;
  if (fortran::uopen(kLun, how) != 0) return 0;
  CVCAFL(kLun, 0);
  fortran::uclose(kLun);
  CVCAPO();
  CVCASW();
  if (zebra::verify(ixcons(), "CLSU", false) != 0) __builtin_trap();
  return 0;
}
