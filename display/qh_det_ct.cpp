// The central-detector results drawn: hits and helices of the central
// tracks (or the DST tracks when there are none), the fitted vertices and
// the extrapolations into the outer detectors.
//
// Banks read (the CT bank is /RCLINK/ word 21, the CD bank's link 4):
//   CT: word 1 the number of tracks, link t the summary bank CTTS of track t;
//   CTTS: word 3 the fit code, 4 the number of hits, 11-15 the helix; link 1
//     the hit bank CTTH (links 1-3 CTHX, CTHY, CTHZ, one word per hit),
//     link 2 the extrapolation bank CTTX (word 2 exit code, 10-12 the exit);
//   CX (CD link 7): link i the vertex bank CXN, whose link 1 is its fit bank
//     CXP (words 1-3 x, y, z).
#include <algorithm>
#include <bit>
#include <cmath>
#include <string>
#include <vector>

#include "display/display.hpp"
#include "display/qh_bundles.hpp"
#include "display/qh_det.hpp"
#include "display/qh_det_services.hpp"
#include "display/qh_primitives.hpp"
#include "bridges/phigs_bridge.hpp"
#include "dst/dst.hpp"
#include "fortran/hollerith.hpp"
#include "framework/blocks.hpp"
#include "framework/framework.hpp"
#include "libs/qw.hpp"
#include "zebra/bank_reads.hpp"
#include "zebra/zebra.hpp"

namespace {

using zebra::bank::link;
using zebra::bank::live;
using zebra::bank::nd;
using zebra::bank::nl;

constexpr float kStep = 5.0f;

// The number of tracks of the CT bank (0 without the CD or CT bank).
int ct_tracks() {
  if (!live(RCLINK.I(lk::kCD))) return 0;
  const int lct = RCLINK.I(lk::kCT);
  if (!live(lct) || nd(lct) < 1) return 0;
  return std::max(0, std::min<int>(IQ(lct + 1), nl(lct)));
}

// The hits of a summary bank, false when the hit bank or a coordinate bank
// is missing; at most as many as every coordinate bank holds.
bool hits(int lts, std::vector<float>& x, std::vector<float>& y, std::vector<float>& z) {
  const int lth = link(lts, 1);
  const int lx = link(lth, 1), ly = link(lth, 2), lz = link(lth, 3);
  if (!live(lx) || !live(ly) || !live(lz)) return false;
  const int nh = std::min({int(IQ(lts + 4)), nd(lx), nd(ly), nd(lz)});
  if (nh <= 0) return false;
  x.assign(&Q(lx + 1), &Q(lx + 1) + nh);
  y.assign(&Q(ly + 1), &Q(ly + 1) + nh);
  z.assign(&Q(lz + 1), &Q(lz + 1) + nh);
  return true;
}

}  // namespace

void CTDHIT(const int32_t*, int) {
  int ierr = 0;
  QHSPMT("CTHitPmark", ierr);
  const int ntrk = ct_tracks();
  if (ntrk == 0) {
    REPORT("CTDHIT", 1, Severity::warning, " Relevant CT banks not found");
    return;
  }
  const int lct = RCLINK.I(lk::kCT);
  for (int t = 1; t <= ntrk; ++t) {
    qhdet::pick(t);
    const int lts = link(lct, t);
    std::vector<float> x, y, z;
    if (live(lts) && nd(lts) >= 4 && hits(lts, x, y, z)) qhprim::pm3(int(x.size()), x.data(), y.data(), z.data());
  }
}

void CTDREC(const int32_t* list, int) {
  const int f = list[0];
  int ierr = 0;
  QHSPLT("CDRecLine", ierr);
  const int ntrk = ct_tracks();
  if (ntrk == 0) {
    REPORT("CTDREC", 1, Severity::warning, " Relevant CT banks not found");
    int nblk = 0;
    QGNBLK("CTRK", nblk);
    if (nblk <= 0) return;
    REPORT("CTDREC", 2, Severity::info, " Retrieving data from DST banks instead");
    if (f == 3) {
      QHSTXT("CDRecText", ierr);
      qhprim::attr("PSTXAL", {2, 3});
    }
    for (int i = 1; i <= nblk; ++i) {
      QHSPLT("CDRecLine", ierr);
      if (f == 1) QHODCT(i, 1, 0);
      else if (f == 3) QHODCT(i, 2, 0);
    }
    return;
  }
  const int lct = RCLINK.I(lk::kCT);
  std::vector<float> px(200), py(200), pz(200);
  for (int t = 1; t <= ntrk; ++t) {
    qhdet::pick(t);
    const int lts = link(lct, t);
    if (!live(lts) || nd(lts) < 15 || IQ(lts + 3) < 0) continue;
    const float h[5] = {Q(lts + 11), Q(lts + 12), Q(lts + 13), Q(lts + 14), Q(lts + 15)};
    if (!std::all_of(h, h + 5, [](float v) { return std::isfinite(v); })) continue;
    float p1[3] = {-h[2] * std::sin(h[1]), h[2] * std::cos(h[1]), h[4]}, p2[3];
    const int ltx = link(lts, 2);
    if (live(ltx) && nd(ltx) >= 12 && IQ(ltx + 2) != 0 && f != 3) {
      for (int c = 0; c < 3; ++c) p2[c] = Q(ltx + 10 + c);
    } else {
      std::vector<float> x, y, z;
      if (IQ(lts + 4) <= 0 || !hits(lts, x, y, z)) continue;
      auto on_helix = [&](int k, float* p) {
        p[0] = x[k], p[1] = y[k];
        p[2] = h[4] + QWCIRB(h[0], h[1], h[2], x[k], y[k]) * h[3];
      };
      if (f == 3) on_helix(0, p1);
      on_helix(int(x.size()) - 1, p2);
    }
    int np = 0;
    QWPOLY(h[0], h[1], h[2], h[3], h[4], p1, p2, kStep, 200, np, px.data(), py.data(), pz.data());
    if (np > 1) qhprim::pl3(std::min(np, 200), px.data(), py.data(), pz.data());
  }
  if (f >= 2) CXDREC(list, 1);
}

void CXDREC(const int32_t*, int) {
  const int lcd = RCLINK.I(lk::kCD);
  if (!live(lcd)) return;
  int ierr = 0;
  QHSPMT("CXReconPmark", ierr);
  const int lcx = link(lcd, 7);
  if (!live(lcx)) return;
  for (int i = 1; i <= nl(lcx); ++i) {
    const int lv = link(lcx, i);
    const int lp = live(lv) ? link(lv, 1) : 0;
    if (!live(lp) || nd(lp) < 3) continue;
    qhdet::pick(i);
    qhprim::pm3(1, &Q(lp + 1), &Q(lp + 2), &Q(lp + 3));
  }
}

void CEDREC(const int32_t*, int) {
  int ierr = 0;
  QHSPLT("EXRecLine", ierr);
  static const std::vector<int32_t> kNames = [] {
    std::vector<int32_t> v;
    for (const char* d : {"EE  ", "EB  ", "HB  ", "HE  ", "HP  ", "MB  ", "ME  "}) v.push_back(fortran::hollerith(d));
    return v;
  }();
  constexpr int kMax = 100;
  std::vector<int32_t> track(kMax, 0);
  std::vector<float> pts(15 * kMax, 0.0f);
  int n = 0;
  qhdet::services().rfextk("    ", "CT", 0, kMax, track.data(), pts.data(), n);
  n = std::clamp(n, 0, kMax);
  auto name = [&](int i) { return std::bit_cast<int32_t>(pts[15 * i]); };
  for (int i = 0; i < n; ++i) {
    if (i > 0 && track[i] == track[i - 1] && name(i) == name(i - 1)) continue;
    if (std::find(kNames.begin(), kNames.end(), name(i)) == kNames.end()) continue;
    const float* p = &pts[15 * i];
    const float mom = std::sqrt(p[5] * p[5] + p[6] * p[6] + p[7] * p[7]);
    if (!(mom > 0) || !std::isfinite(mom)) continue;
    const float dir[3] = {p[5] / mom, p[6] / mom, p[7] / mom};
    qhdet::pick(track[i]);
    QHARRO(p + 2, dir, 25.0f * std::sqrt(mom));
  }
}

void CSDREC(const int32_t*, int) {}
