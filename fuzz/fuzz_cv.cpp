// The CV hit initialisation and calibration over arbitrary CVRA words: the
// input's bytes are the raw bank's data words (little-endian, 4 a word) of
// one event, unpacked and calibrated with the default calibration. No input
// may crash or hang, and the event must stay a sound store.
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "framework/blocks.hpp"
#include "framework/framework.hpp"
#include "geant/geant.hpp"
#include "testing/job.hpp"
#include "tracking/cv/cv.hpp"
#include "zebra/zebra.hpp"

namespace {

std::string sink;

void once() {
  static bool done = false;
  if (done) return;
  done = true;
  xtavo_test::start_reco_job(&sink, 5);
  CVINIT();
  CVSETR();
  QOFLAG.I(qoflag::kRefresh) = 1;
  CVCALR();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  once();
  sink.clear();
  const int nwords = static_cast<int>(std::min<size_t>(size / 4, 20000));
  xtavo_test::new_event();
  int32_t lda = 0;
  MZBOOK(ixevent(), lda, RCLINK.I(lk::kREV), -3, "DA  ", 20, 20, 1, 2, 0);
  RCLINK.I(lk::kDA) = lda;
  int32_t lra = 0;
  MZBOOK(ixevent(), lra, RCLINK.I(lk::kDA), -1, "CVRA", 9, 9, nwords, 2, 0);
  for (int i = 0; i < nwords; ++i) {
    int32_t w;
    std::memcpy(&w, data + 4 * i, 4);
    IQ(lra + 1 + i) = w;
  }
  int ierr = 0;
  CVBINI(ierr);
  if (ierr == 0) {
    CVHITI(ierr);
    CVHALL();
  }
  if (zebra::verify(ixevent(), "CLSU", false) != 0) __builtin_trap();
  return 0;
}
