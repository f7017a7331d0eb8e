// Track finding, method 2: segment joining. The pads above threshold of one
// tower and row through the depth are a segment; segments beginning in the
// first two layers start tracks, the deepest-reaching neighbour with the
// most hits is joined while one continues deeper, and the joined track is
// kept by seven cuts.
#include <cmath>
#include <string>

#include "fortran/format.hpp"
#include "forward/sw/detail/swprint.hpp"
#include "forward/sw/detail/swshower.hpp"
#include "forward/sw/detail/swutil.hpp"
#include "framework/framework.hpp"
#include "hbook/hbook.hpp"

namespace {

using fortran::A;
using fortran::I;

struct Segment {
  int f = 0, e = 0, nh = 0, d = 0, m = 0;
};

// A cut that failed: the quantity's name and value, the test and its limit.
bool fails(bool failed, const char* name, int value, const char* test, int limit) {
  if (failed && sw_level() >= 3)
    sw::print::to_stdout(
        fortran::format("  failed: ", A(5, name), " (", I(4, value), ") ", A(8, test), " (", I(4, limit), ")"));
  return failed;
}

}  // namespace

void SWTRK2() {
  const float thr = static_cast<float>(SWCARD.I(swc::kTrpar2 + 7));
  auto cut = [](int k) { return SWCARD.I(swc::kTrpar2 + k); };
  if (sw_level() > 3) sw::print::to_stdout(" Entering track finder 2.");
  int ntracks = 0;
  for (int e = 1; e <= 2; ++e) {
    if (SWDATA.R(277 + e - 1) < cut(5)) continue;
    static Segment seg[33][33];
    for (int t = 1; t <= 32; ++t)
      for (int r = 1; r <= 32; ++r) {
        Segment& s = seg[t][r];
        s = Segment{};
        if (!sw::has_data(t, e) || sw::usable(t, e) == 0) continue;
        float m = 0;
        for (int l = 1; l <= 19; ++l) {
          const float v = sww::PCOR(r, l, t, e);
          if (!(v > thr)) continue;
          if (s.f == 0) s.f = l;
          s.e = l, ++s.nh, s.d += l % 2 ? 1 : -1;
          m = std::max(m, v);
        }
        s.m = static_cast<int>(m);
      }
    for (int ts = 1; ts <= 32; ++ts)
      for (int rs = 1; rs <= 32; ++rs) {
        const Segment& seed = seg[ts][rs];
        if ((seed.f != 1 && seed.f != 2) || seed.nh < 2) continue;
        if (sw_level() > 2)
          sw::print::to_stdout(fortran::format(" Seed segment found at tower, row =", I(3, ts), I(3, rs)));
        int ntseg = 1, nth = seed.nh, ntd = std::abs(seed.d), maxth = seed.m, t = ts, r = rs;
        for (;;) {
          const Segment& cur = seg[t][r];
          int bt = 0, br = 0, best = 0;
          for (int dt = -1; dt <= 1; ++dt)
            for (int rr = std::max(1, r - 1); rr <= std::min(32, r + 1); ++rr) {
              const int tt = sw_wrap(t + dt);
              if (tt == t && rr == r) continue;
              const Segment& n = seg[tt][rr];
              if (n.f - cur.e < 3 && n.e > cur.e && n.nh > best) best = n.nh, bt = tt, br = rr;
            }
          if (best < 2) break;
          const Segment& n = seg[bt][br];
          nth += n.nh, ntd += std::abs(n.d), maxth = std::max(maxth, n.m), ++ntseg;
          t = bt, r = br;
        }
        const int ntstp = seg[t][r].e;
        if (fails(maxth < cut(0), "MAXTH", maxth, "< KMAXTH", cut(0)) ||
            fails(maxth > cut(1), "MAXTH", maxth, "> KMTHMX", cut(1)) ||
            fails(ntseg < cut(2), "NTSEG", ntseg, "< KNTSEG", cut(2)) ||
            fails(ntd > cut(3), "NTD", ntd, "> KNTD", cut(3)) ||
            fails(ntstp < cut(4), "NTSTP", ntstp, "< KNTSTP", cut(4)) ||
            fails(nth < cut(5), "NTH", nth, "< KNTH", cut(5)) || fails(nth > cut(6), "NTH", nth, "> KNTHMX", cut(6)))
          continue;
        float rec[sw::kShowerWords] = {};
        auto W = [&](int k) -> float& { return rec[k - 1]; };
        const float f = sw::factor();
        W(1) = static_cast<float>(e);
        W(5) = std::atan2(sws::R(1, ts, e) + (rs - 0.5f) * 0.25f, std::abs(sws::Z(1, ts, e)));
        SWT2PH(e, ts, W(8));
        W(13) = static_cast<float>(nth), W(20) = static_cast<float>(ts), W(21) = static_cast<float>(rs);
        W(23) = static_cast<float>(seed.f - 1);
        W(24) = f != 0 ? std::clamp(sww::PCOR(rs, seed.f, ts, e) / f, 0.0f, 99.0f) : 0.0f;
        W(25) = 2.0f;
        SWGCFL(rec);
        ++ntracks;
      }
  }
  if (SWCARD.I(swc::kHist) > 0) {
    HCDIR("//PAWC/SW", " ");
    if (hbook::exists(SWCARD.I(swc::kHist) + 24)) HF1(SWCARD.I(swc::kHist) + 24, static_cast<float>(ntracks), 1.0f);
  }
  SWGCEN();
}
