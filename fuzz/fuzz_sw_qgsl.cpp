// The luminometer's DST reader on arbitrary QGSL banks: the bank under the
// GNRL block bank and the SIW blocks that point into it made of whatever
// words the input holds; SWFRQG at the level the input chooses, then the
// bank's decoded print. No bank may
// crash the reader or make it read past the bank or write past a pad array.
#include <cstdint>
#include <string>

#include "dst/dst.hpp"
#include "forward/sw/sw.hpp"
#include "framework/blocks.hpp"
#include "fuzz/bytes.hpp"
#include "fuzz/job.hpp"
#include "testing/job.hpp"
#include "zebra/zebra.hpp"

namespace {
std::string sink;
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static bool started = false;
  if (!started) {
    started = true;
    xtavo_fuzz::quiet_job(xtavo_test::Start::Dst, sink);
    SWINIT();
    SWSETR();
  }
  xtavo_fuzz::BankBytes in(data, size);
  sink.clear();
  qg::reset_sw_layout();
  xtavo_test::new_dst_event(420);
  CRO.I(cro::kExperiment) = 5;
  int32_t l = 0, lqg = qg::header();
  MZBOOK(ixevent(), l, lqg, -1, "GNRL", 4, 4, 1, 2, 0);
  const int n = in.u16() % 8000;
  int32_t lg = LQ(qg::header() - 1), ls = 0;
  MZBOOK(ixevent(), ls, lg, -4, "QGSL", 0, 0, n, 2, 0);
  for (int w = 1; w <= n; ++w) IQ(ls + w) = w == 1 ? static_cast<int32_t>(in.u16()) | (in.u8() & 7) << 16 : in.i32();
  const int nsiw = in.u8() % 8;
  for (int j = 1; j <= nsiw; ++j) {
    int32_t iw[1] = {in.i32()};
    float rw[6];
    for (float& r : rw) r = static_cast<float>(in.word() % 100) / 10.0f;
    int a, b;
    QGSBLK("SIW ", j, 1, iw, a, 6, rw, b);
  }
  int level = static_cast<int8_t>(in.u8()) % 5;
  SWFRQG(level);
  SWPDST(2);
  return 0;
}
