// The vertex processor's track input over DST events built from arbitrary
// bytes: CTRK and GNRL blocks of any counts and words, read through the
// track record, the quality cuts, the helix arrays and the removal of the
// z constraint. No word may make them crash, hang or compute a NaN.
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "dst/dst.hpp"
#include "dst/qgpos.hpp"
#include "framework/blocks.hpp"
#include "framework/framework.hpp"
#include "fortran/common.hpp"
#include "fuzz/dst_bytes.hpp"
#include "kernlib/kernlib.hpp"
#include "testing/job.hpp"
#include "tracking/vertex/cx/cx.hpp"
#include "zebra/zebra.hpp"

namespace {

using Bytes = xtavo_fuzz::DstBytes;

constexpr int kVersions[] = {420, 414, 409, 407, 400, 313, 306};

std::string sink;

void setup() {
  static bool ready = false;
  if (ready) return;
  ready = true;
  xtavo_test::start_job(xtavo_test::Start::Dst, &sink);
  kernlib::set_abend_handler([] { __builtin_trap(); });
  RECNTL.I(rec::kLimitS) = -2;
  CXINIT();
  CXSETR();
}


bool finite(const float* w, int n, std::initializer_list<int32_t> positions) {
  for (int32_t p : positions)
    if (p >= 1 && p <= n && !std::isfinite(w[p - 1])) return false;
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  setup();
  Bytes in(data, size);
  const int vers = kVersions[in.u8() % (sizeof kVersions / sizeof kVersions[0])];
  xtavo_test::new_dst_event(vers);
  const int ntrk = in.u8() % 6;
  for (int n = 1; n <= ntrk; ++n) in.block("CTRK", n, 24, 82);
  if (in.u8() & 1) in.block("GNRL", 1, 90, 58);
  const auto& cr = QGCRPA;
  for (int source : {0, 4}) {
    int one = source;
    CXINCH(one);
    int n = 0;
    CXNTRK(n);
    std::vector<int32_t> list;
    for (int i = 0; i <= n + 1; ++i) {
      int32_t iw[10];
      float rw[47];
      int st = 0;
      CXTFIL(i, iw, rw, st);
      bool ok = false;
      CXTRCT(i, ok);
      if (i >= 1 && i <= n) list.push_back(i);
    }
    list.push_back(-1);
    list.push_back(-2);
    std::vector<float> par(5 * list.size()), cov(15 * list.size());
    int ierr = 0;
    CXUFIL(static_cast<int>(list.size()), list.data(), source, par.data(), cov.data(), ierr);
    // The constraint removal on the raw words of each block.
    for (int i = 1; i <= n; ++i) {
      int32_t iw[22] = {}, iwo[22];
      float rw[79] = {}, rwo[79];
      int ni = 0, nr = 0, fl = 0;
      QGFBLK("CTRK", i, 22, iw, ni, 79, rw, nr);
      CXUNCZ(ni, nr, iw, rw, iwo, rwo, fl);
      if (fl == 0 && !finite(rwo, nr, {cr.JCTLAM, cr.JCZ0, cr.JCEM44, cr.JCEM54, cr.JCEM55, cr.JCPZ, cr.JCP,
                                       cr.JCDP, cr.JCCHI3}))
        __builtin_trap();
    }
  }
  return 0;
}
