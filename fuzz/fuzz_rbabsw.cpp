// The luminosity selection with the luminometer on arbitrary events: a QGSL
// bank of whatever words the input holds under the GNRL block bank, SIW
// blocks pointing into it, and header words (run, version, bunch, trigger
// and filter words, beam energy) from the input; the record, corrections,
// merging and cuts, then the luminosity-type sample. No event may crash the
// selection or read past a list of seven.
#include <cstdint>
#include <string>

#include "dst/dst.hpp"
#include "forward/sw/sw.hpp"
#include "framework/blocks.hpp"
#include "fuzz/bytes.hpp"
#include "fuzz/job.hpp"
#include "physics/selection/lumisw.hpp"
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
  CRO.I(cro::kExperiment) = in.u8() & 1 ? 5 : 1008;
  CRO.I(cro::kRun) = 3900 + in.u16() % 4000;
  CRO.I(32) = in.u16() % 6000;
  CRO.I(20) = in.i32();
  for (int w : {23, 24, 25, 26, 27, 52, 70, 71, 72}) CRO.I(w) = in.i32();
  CRO.I(cro::header(23)) = in.u16() * 2;
  int32_t l = 0, lqg = qg::header();
  MZBOOK(ixevent(), l, lqg, -1, "GNRL", 4, 4, 1, 2, 0);
  IQ(l - 5) = 1;
  const int n = in.u16() % 8000;
  int32_t lg = LQ(qg::header() - 1), ls = 0;
  MZBOOK(ixevent(), ls, lg, -4, "QGSL", 0, 0, n, 2, 0);
  for (int w = 1; w <= n; ++w) IQ(ls + w) = w == 1 ? static_cast<int32_t>(in.u16()) | (in.u8() & 7) << 16 : in.i32();
  const int nsiw = in.u8() % 20;
  for (int j = 1; j <= nsiw; ++j) {
    int32_t iw[1] = {in.i32()};
    float rw[6];
    for (float& r : rw) r = static_cast<float>(in.word() % 2000) / 10.0f;
    int a, b;
    QGSBLK("SIW ", j, 1, iw, a, 6, rw, b);
  }
  QGFUNS();
  int f[5], pre = 0;
  RBABSW(f[0], f[1], f[2], f[3], f[4]);
  RSWPRE(pre);
  return 0;
}
