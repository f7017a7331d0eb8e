// The express-line decision on DST events built from arbitrary bytes:
// CTRK, ECAL, HCAL, FDET, SIW and TOF blocks of any counts and words, any
// cut values, matching-cut mode and debug level, the decision taken twice. It must
// answer 0, 1 or 2, the same both times, with every call and every
// rejection counted once, and never crash or hang.
#include <cstdint>
#include <cstring>
#include <string>

#include "dst/blk.hpp"
#include "dst/dst.hpp"
#include "framework/blocks.hpp"
#include "fuzz/dst_bytes.hpp"
#include "fuzz/job.hpp"
#include "physics/eflow/eflow.hpp"
#include "physics/eflow/mt.hpp"
#include "physics/selection/hi.hpp"
#include "testing/job.hpp"

namespace {

using Bytes = xtavo_fuzz::DstBytes;

std::string sink;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  xtavo_fuzz::once(xtavo_test::Start::Dst, sink, [] {
    MTINIT();
    GCINIT();
    GCSETR();
  });
  sink.clear();
  Bytes in(data, size);
  in.express_line_event();
  // Cut values: the defaults or any word.
  if (HIFLAG.I(hif::kInitDone) != hif::kInitMark) HIINIT();
  const uint8_t cuts = in.u8();
  HIEPAR.I(hiep::kLnctm) = cuts & 1 ? int32_t(in.u8()) - 8 : 2;
  for (int w = 20; w <= 33; ++w) {
    if (!(cuts & 2)) break;
    const int32_t v = in.word();
    std::memcpy(&HIEPAR.R(w), &v, 4);
  }
  HIFLAG.I(hif::kMtmt) = in.u8() % 3;
  // Now and then with every trace line.
  HIFLAG.I(hif::kDebug) = (in.u8() & 7) == 0 ? 2 : 0;
  for (int w = 2; w <= 19; ++w) HIEPAR.I(w) = 0;
  int r1 = -1, r2 = -1;
  HIELIN(r1);
  HIELIN(r2);
  if (r1 < 0 || r1 > 2 || r1 != r2) __builtin_trap();
  if (HIEPAR.I(2) + HIEPAR.I(3) + HIEPAR.I(4) != 2) __builtin_trap();
  int reasons = 0;
  for (int w = 5; w <= 19; ++w) reasons += HIEPAR.I(w);
  if (reasons != HIEPAR.I(2) + HIEPAR.I(3)) __builtin_trap();
  for (int f = 1; f <= 4; ++f)
    for (int k = 1; k <= 2; ++k) {
      const int nj = HISPL2.I(hispl2::summary(f, k, hispl2::kNjet));
      if (nj < -1 || nj > 2) __builtin_trap();
    }
  return 0;
}
