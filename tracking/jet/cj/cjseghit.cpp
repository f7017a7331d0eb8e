// Sector hit banks: the points of a sector in the global frame with their
// azimuth and assignment code, the list of unassigned points, and the
// shared-hit flags of points close to a second segment.
#include <algorithm>
#include <cmath>

#include "fortran/intrinsics.hpp"
#include "framework/blocks.hpp"
#include "framework/framework.hpp"
#include "libs/qw.hpp"
#include "tracking/jet/cj/cj_sector.hpp"
#include "tracking/jet/cj/detail/cjseg.hpp"
#include "tracking/jet/jc/banks.hpp"

using cjs::pi;
using cjs::pr;

// Books the hit banks of one sector and fills an entry for each point, assigned or not, so that
// the index of a point is the same in the six banks. ierr is 0 on return; trouble is told through
// REPORT.
void CJSMRS(int isect, int& ierr) {
  ierr = 0;
  const int ds = CJLBKS.I(cjs::kDS);
  const int npt = jc::word(ds, 1);
  const int nsect = CJSECT.I(1);
  if (ds <= 0 || npt <= 0) {
    // A sector without points still gets its count cleared, so that no earlier number stays in the
    // top bank.
    if (CJLBKS.I(cjs::kHT) > 0 && isect >= 1 && isect <= jc::nd(CJLBKS.I(cjs::kHT))) IQ(CJLBKS.I(cjs::kHT) + isect) = 0;
    return;
  }
  if (CJLBKS.I(cjs::kHT) <= 0) {
    REPORT("CJSMRS", 1, Severity::error, " Top level CJ hit bank not present");
    return;
  }
  if (isect < 1 || isect > 24) return;
  CJLBKS.I(cjs::kHS) = cjs::book(CJLBKS.I(cjs::kHT), -isect, "CJHS", 6, 2, 2, true, isect);
  static const char* const kNames[6] = {"CJHX", "CJHY", "CJHZ", "CJHF", "CJHC", "CJHA"};
  bool ok = CJLBKS.I(cjs::kHS) > 0;
  for (int k = 1; k <= 6 && ok; ++k) {
    // The loop ends at the first booking that fails. Bank 5 has its own format because it holds
    // integer codes, while the others hold reals.
    CJLBKS.I(50 + k) = cjs::book(CJLBKS.I(cjs::kHS), -k, kNames[k - 1], 0, npt, k == 5 ? 2 : 3, false,
                                 100 * isect + std::min(k, 3));
    ok = CJLBKS.I(50 + k) > 0;
  }
  if (!ok) {
    REPORT("CJSMRS", 2, Severity::warning, " No space to book sector hit banks ");
    return;
  }
  IQ(CJLBKS.I(cjs::kHS) + 1) = npt;
  if (isect <= jc::nd(CJLBKS.I(cjs::kHT))) IQ(CJLBKS.I(cjs::kHT) + isect) = npt;
  // The sector's own word is set, but this total over the sectors is added to, so a second call
  // for the same sector counts its points again.
  if (nsect + 1 <= jc::nd(CJLBKS.I(cjs::kHT))) IQ(CJLBKS.I(cjs::kHT) + nsect + 1) += npt;
  // Each sector has two neighbouring constants, one per frame setting: sector 3 uses offset 4, or
  // 5 when the frame word is 2.
  const int k = 2 * (isect - 1) + (CJCNTL.I(cjcntl::kFrame) == 2 ? 1 : 0);
  const float c = CJSECT.R(66 + k), s = CJSECT.R(18 + k);
  const float alpha = CJSECT.R(3);
  const float phi = static_cast<float>(2 * isect - 1) * CJCONS.R(6);
  const bool work = CJLBKS.I(cjs::kCO) > 0 && CJLBKS.I(cjs::kXD) > 0;
  // Without the working banks nwork is 0, and each point takes the unassigned branch below.
  const int nwork = work ? jc::nd(CJLBKS.I(cjs::kCO)) : 0;
  // The hit and point banks, read once (the loop books none).
  const int hx = CJLBKS.I(51), hy = CJLBKS.I(52), hz = CJLBKS.I(53), hf = CJLBKS.I(54), hc = CJLBKS.I(55),
            ha = CJLBKS.I(56);
  const int co = CJLBKS.I(cjs::kCO), xdb = CJLBKS.I(cjs::kXD), ydb = CJLBKS.I(cjs::kYD), zdb = CJLBKS.I(cjs::kZD),
            fib = CJLBKS.I(cjs::kFI);
  for (int i = 1; i <= npt; ++i) {
    Q(ha + i) = 0.0f;
    const int code = i <= nwork ? IQ(co + i) : 0;
    // Negative codes are stored as 0 too. The coordinates get a large negative marker, while the
    // azimuth gets the sector's own angle and so remains an ordinary value.
    if (code <= 0) {
      Q(hx + i) = -1.0E35f;
      Q(hy + i) = -1.0E35f;
      Q(hz + i) = -1.0E35f;
      Q(hf + i) = phi;
      IQ(hc + i) = 0;
      continue;
    }
    const float xd = Q(xdb + i), yd = Q(ydb + i);
    // This is a plain rotation by the angle whose cosine is c and sine is s; z is unaffected.
    Q(hx + i) = c * xd - s * yd;
    Q(hy + i) = c * yd + s * xd;
    Q(hz + i) = Q(zdb + i);
    Q(hf + i) = qw::fmod(alpha + Q(fib + i) + phi, 2 * fortran::pi<float>);
    IQ(hc + i) = code;
  }
}

// Writes the indices of points with a code below 1 to a bank of the sector: the count in word 1,
// the indices from word 2 on. When there are none, no bank is booked.
void CJSMIS(int isect, int& ierr) {
  ierr = 0;
  const int ds = CJLBKS.I(cjs::kDS);
  const int npt = jc::word(ds, 1);
  if (ds <= 0 || npt <= 0 || CJLBKS.I(cjs::kCO) <= 0 || CJLBKS.I(cjs::kMM) <= 0) return;
  static int32_t list[3001];
  int nu = 0;
  const int n = std::min(npt, jc::nd(CJLBKS.I(cjs::kCO)));
  // The list takes at most 3000 indices; points after that are neither stored nor counted.
  for (int i = 1; i <= n && nu < 3000; ++i)
    if (pi(cjs::kCO, i) < 1) list[nu++] = i;
  if (nu <= 0) return;
  int32_t l = cjs::book(CJLBKS.I(cjs::kMM), -isect, "CJMI", 0, nu + 1, 2, false, isect);
  if (l <= 0 || jc::link(CJLBKS.I(cjs::kMM), isect) <= 0) {
    REPORT("CJSMIS", 1, Severity::error, "could not store unassigned points for sector");
    return;
  }
  IQ(l + 1) = nu;
  for (int i = 0; i < nu; ++i) IQ(l + 2 + i) = list[i];
  IQ(CJLBKS.I(cjs::kMM) + 2) += nu;
}

// Flags points of one type-2 segment that also lie on the circle of another. nflag returns the
// number of points newly flagged, 0 with fewer than two segments, or -1 when a bank is missing.
void CJS2TF(int isect, int& nflag) {
  CJFDBP(isect);
  CJFPBP(isect);
  nflag = 0;
  const int cj = cjs::cj_bank();
  const int s2 = jc::link(CJLBKS.I(cjs::k2S), isect);
  if (CJLBKS.I(cjs::kDS) <= 0 || CJLBKS.I(cjs::kDF) <= 0 || cj <= 0 || CJLBKS.I(cjs::kSM) <= 0 ||
      CJLBKS.I(cjs::k2S) <= 0 || s2 <= 0 || CJLBKS.I(cjs::kXL) <= 0) {
    nflag = -1;
    return;
  }
  const int nseg = jc::word(s2, 1);
  if (nseg < 2) return;
  // The point banks and chamber constants, read once: the loops below set
  // flag words alone.
  const int dn = CJLBKS.I(cjs::kDN), df = CJLBKS.I(cjs::kDF), xl = CJLBKS.I(cjs::kXL), yl = CJLBKS.I(cjs::kYL),
            xr = CJLBKS.I(cjs::kXR), yr = CJLBKS.I(cjs::kYR);
  const float r8 = CJSECT.R(8), r9 = CJSECT.R(9), r13 = CJSECT.R(13), r14 = CJSECT.R(14);
  auto wire = [dn](int p) { return IQ(dn + std::abs(p)); };
  for (int k = 1; k <= nseg; ++k) {
    const int S = jc::link(s2, k), H = jc::link(S, 1), P = jc::link(S, 2);
    if (S <= 0 || H <= 0 || P <= 0) {
      // Flags set for earlier segments stay in the bank, although the count is replaced by -1.
      nflag = -1;
      return;
    }
    const int nh = jc::nd(H);
    if (nh < 1) continue;
    const int wf = wire(IQ(H + 1)), wl = wire(IQ(H + nh));
    // The points of k are tested against the circle of j, so each pair has to be taken both ways
    // round.
    for (int j = 1; j <= nseg; ++j) {
      if (j == k) continue;
      const int T = jc::link(s2, j), HT = jc::link(T, 1), PT = jc::link(T, 2);
      if (T <= 0 || HT <= 0 || PT <= 0) {
        nflag = -1;
        return;
      }
      const int nt = jc::nd(HT);
      if (nt < 1) continue;
      // The wire ranges must overlap: for a segment on wires 5 to 30, one on 28 to 50 is tested
      // and one on 31 to 50 is not. This relies on hit lists that run upwards in wire number.
      if (!(wf <= wire(IQ(HT + nt)) && wire(IQ(HT + 1)) <= wl)) continue;
      const float helix[5] = {Q(PT + 3), Q(PT + 4), Q(PT + 5), Q(PT + 6), Q(PT + 7)};
      // QWRESR's residuals to the other circle, its coefficients taken once.
      float ck, cb, cg, cd, cu;
      QWKABG(helix[0], helix[1], helix[2], nullptr, 0, ck, cb, cg, cd, cu, nullptr);
      const float sigma = std::signbit(helix[0]) ? -1.0f : 1.0f;
      auto residual = [&](float x, float y) { return qw::circle_residual(ck, cb, cg, cd, sigma, x, y); };
      for (int i = 1; i <= nh; ++i) {
        const int m = std::abs(IQ(H + i));
        // A point already flagged is passed over, so one close to several segments is counted
        // once.
        if (IQ(df + m) & (1 << 20)) continue;
        // A hit whose two drift solutions both miss the cut cannot be
        // shared, whatever the crossing with its wire's cylinder.
        const float xlm = Q(xl + m), ylm = Q(yl + m), xrm = Q(xr + m), yrm = Q(yr + m);
        if (!(std::fabs(residual(xlm, ylm)) < 0.3f) && !(std::fabs(residual(xrm, yrm)) < 0.3f)) continue;
        const int w = wire(m);
        const float fw = static_cast<float>(w);
        // Wire radius and cylinder length both grow linearly with the wire number.
        const float r = r8 + fw * r9;
        const float len = fw * r9 * r14 + r13;
        float xo[6];
        int code = 0;
        QWXCYL(helix, r, r, len, xo, code);
        if (code != 1) continue;
        // The side is chosen by closeness in y to the crossing, not by the smaller residual. With
        // residuals 0.1 left and 0.9 right, a crossing nearer the right solution leaves the point
        // unflagged.
        const bool plus = std::fabs(ylm - xo[1]) < std::fabs(yrm - xo[1]);
        if (std::fabs(residual(plus ? xlm : xrm, plus ? ylm : yrm)) < 0.3f) {
          IQ(df + m) |= (1 << 20);
          ++nflag;
        }
      }
    }
  }
}
