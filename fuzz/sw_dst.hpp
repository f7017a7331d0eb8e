// The luminometer's fuzz targets: the job started once, and a DST event
// whose QGSL bank under the GNRL block bank holds whatever words the input
// gives, with SIW blocks pointing into it.
#pragma once
#include <cstdint>
#include <string>

#include "dst/dst.hpp"
#include "forward/sw/sw.hpp"
#include "framework/blocks.hpp"
#include "fuzz/bytes.hpp"
#include "fuzz/job.hpp"
#include "testing/job.hpp"
#include "zebra/zebra.hpp"

namespace xtavo_fuzz {

// What the job prints, dropped at each input.
inline std::string sw_sink;

// A new DST event, the job started at the first.
inline void new_sw_dst_event() {
  std::string& sink = sw_sink;
  static bool started = false;
  if (!started) {
    started = true;
    quiet_job(xtavo_test::Start::Dst, sink);
    SWINIT();
    SWSETR();
  }
  sink.clear();
  qg::reset_sw_layout();
  xtavo_test::new_dst_event(420);
}

// The GNRL block bank (one block of no words) with the input's QGSL bank,
// then up to max_siw - 1 SIW blocks with reals below rmax / 10.
inline void qgsl_event(BankBytes& in, int max_siw, int rmax) {
  int32_t l = 0, lqg = qg::header();
  MZBOOK(ixevent(), l, lqg, -1, "GNRL", 4, 4, 1, 2, 0);
  IQ(l - 5) = 1;
  const int n = in.u16() % 8000;
  int32_t lg = LQ(qg::header() - 1), ls = 0;
  MZBOOK(ixevent(), ls, lg, -4, "QGSL", 0, 0, n, 2, 0);
  for (int w = 1; w <= n; ++w) IQ(ls + w) = w == 1 ? static_cast<int32_t>(in.u16()) | (in.u8() & 7) << 16 : in.i32();
  const int nsiw = in.u8() % max_siw;
  for (int j = 1; j <= nsiw; ++j) {
    int32_t iw[1] = {in.i32()};
    float rw[6];
    for (float& r : rw) r = static_cast<float>(in.word() % rmax) / 10.0f;
    int a, b;
    QGSBLK("SIW ", j, 1, iw, a, 6, rw, b);
  }
}

}  // namespace xtavo_fuzz
