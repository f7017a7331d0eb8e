// Hit residuals of a track for the residual sets.
#include "tracking/siassoc_monitor/detail/residuals.hpp"

#include <cmath>

#include "framework/blocks.hpp"
#include "tracking/siassoc/siassoc.hpp"
#include "tracking/siassoc_monitor/detail/frame.hpp"
#include "tracking/silicon/silicon.hpp"
#include "zebra/bank_reads.hpp"

namespace csmon {

using zebra::bank::down;
using zebra::bank::iword;
using zebra::bank::link;
using zebra::bank::live;
using zebra::bank::rword;

void residual(int itrk, int ihit, float& d, float& n) {
  d = n = 0;
  if (ihit <= 0) return;
  float sig = 0;
  int ierr = 0;
  CSTKHI(itrk, ihit, d, sig, ierr);
  n = std::copysign(std::abs(sig), d);
}

float hit_word(int ihit, int word) {
  int32_t& h = SILINK.I(silk::kSihi);
  h = find(link(RCLINK.I(lk::kSI), 1), ihit);
  const float v = rword(h, word);
  h = 0;
  return v;
}

float difference(float d1, float d2, float sigma, float lever) {
  return (d1 - d2) / std::sqrt(2 * sigma * sigma + lever * lever);
}

bool barrel_radii(float& r1, float& r2) {
  const int sige = SILINK.I(silk::kSige);
  if (!live(sige) || iword(sige, 1) != 2) return false;
  r1 = rword(find(down(sige, 1), 1), 14);
  r2 = rword(find(down(sige, 1), 2), 14);
  return true;
}

Residuals residuals(int isi, int ct, float r1, float r2, const float* xt1, bool need_cylinder) {
  Residuals r;
  const int itrk = iword(ct, 1);
  int32_t& f = CSLINC.I(cslk::kCscf);
  f = link(ct, 1);
  const int cv = iword(f, 5), cz = iword(f, 7);
  r.m = cv % 100 > 5 ? 1 : 0;
  r.a = (cv / 100 > 2 ? 1 : 0) + (cz > 2 ? 2 : 0);
  const float es = xt1 ? (r2 - r1) * std::sqrt(xt1[12]) : 0, ez = xt1 ? (r2 - r1) * std::sqrt(xt1[15]) : 0;
  for (int b = 1; b <= 2; ++b) {
    int t = itrk, ierr = 0;
    CSGASS(isi, b, t, r.ihs[b - 1], 1, 1, ierr);
    t = itrk;
    CSGASS(isi, b, t, r.ihz[b - 1], 2, 1, ierr);
    if (need_cylinder && !find(link(f, 7), -b)) continue;
    residual(itrk, r.ihs[b - 1], r.ds[b - 1], r.ns[b - 1]);
    residual(itrk, r.ihz[b - 1], r.dz[b - 1], r.nz[b - 1]);
  }
  if (r.ihs[0] > 0 && r.ihs[1] > 0) r.ns12 = difference(r.ds[0], r.ds[1], hit_word(r.ihs[0], 13), es);
  if (r.ihz[0] > 0 && r.ihz[1] > 0) r.nz12 = difference(r.dz[0], r.dz[1], hit_word(r.ihz[0], 14), ez);
  f = 0;
  return r;
}

}  // namespace csmon
