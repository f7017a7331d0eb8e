// Global z corrections of the CJ tracks of an event, so that the tracks
// point on average to the beam spot in z: the z rotation in proportion to
// the arc length, and the correction of a common charge-division pedestal.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

#include "calib/su/su.hpp"
#include "fortran/format.hpp"
#include "framework/blocks.hpp"
#include "framework/framework.hpp"
#include "libs/qw.hpp"
#include "tracking/jet/op/op_fit.hpp"
#include "tracking/jet/jc/banks.hpp"
#include "tracking/jet/jc/detail/jc.hpp"
#include "tracking/jet/jc/jc.hpp"
#include "zebra/zebra.hpp"
#include "fortran/job_state.hpp"

namespace {

// A missing bank or a word outside it reads as 0, which the callers use as their mark for an
// unusable track.
float rw(int l, int k) { return l > 0 && k >= 1 && k <= jc::nd(l) ? Q(l + k) : 0.0f; }

int cj() { return RCLINK.I(lk::kCJ); }
int cjht() { return jc::link(cj(), 2); }
int cjtm() { return jc::link(cj(), 4); }
// The point bank j (1 x, 2 y, 3 z) of sector s.
int hit_bank(int s, int j) { return s >= 1 && s <= 24 ? jc::link(jc::link(cjht(), s), j) : 0; }

float beam_z() {
  float vtx[3] = {0, 0, 0}, wid[3] = {0, 0, 0}, verr[3] = {0, 0, 0};
  int iflag = 0;
  SUBEAM(vtx, wid, verr, iflag);
  return vtx[2];
}

// The sensitivity of a point's z to a pedestal shift.
double dz_dp(int wire, double q, int n, double c0, const std::vector<float>& r0) {
  // Wire 1 gives a length of about 224.6 and a factor e of 1; at wire 159 they are about 266.9 and
  // 0.07.
  const double leff = 224.3 + 0.26795 * wire, e = std::exp(-0.01667 * (wire - 1));
  // The table is indexed by the sample count itself, so n = 20 takes its word 21, the same word as
  // c0, and c0 / rn becomes 1.
  const double rn = n + 1 >= 1 && n + 1 <= static_cast<int>(r0.size()) ? r0[n] : 0.0;
  if (q == 0.0 || rn == 0.0) return 0.0;
  return 2.0 * n * leff * c0 * e / (q * rn);
}

}  // namespace

namespace jc {
// Nothing in these corrections is kept from one event to the next, so there is nothing to clear.
void reset_glz() {}
XTAVO_JOB_RESET(reset_glz, kProcessor)
}  // namespace jc

// The weighted mean z0 of the tracks is compared with the beam spot, and the difference is taken
// out of the z of the track points in proportion to arc length. Only the point banks change; the
// track words read here stay as they were.
void JCZROT(int& ierr) {
  ierr = 0;
  if (jc::monte_carlo()) return;
  if (cj() <= 0) {
    // Missing CJ data is an error only with a segment method selected; otherwise the return is
    // silent with ierr 0.
    if (CJRGLS.I(cjrgls::kSegMethod) != 0) {
      REPORT("JCZROT", 1, Severity::info, "No CJ data available");
      ierr = 2;
    }
    return;
  }
  const int tm = cjtm();
  const int ntr = jc::word(tm, 1);
  if (tm <= 0 || ntr <= 0) return;
  double sz = 0, sw = 0;
  for (int t = 1; t <= ntr; ++t) {
    const int tk = jc::link(tm, t);
    const double v = rw(tk, 30);
    if (tk <= 0 || v == 0.0) continue;
    // Word 30 serves as the variance of z0 in word 15, so precise tracks dominate: z0 of 1 and 4
    // with variances 1 and 2 average to 2.
    sz += rw(tk, 15) / v, sw += 1.0 / v;
  }
  if (sw == 0.0) {
    REPORT("JCZROT", 1, Severity::info, "no CJ average Z0 found, correction not done ");
    return;
  }
  const double zbar = sz / sw;
  const double zbeam = beam_z();
  if (jc::cjra() <= 0 || jc::cjdg() <= 0 || cjht() <= 0) return;
  for (int t = 1; t <= ntr; ++t) {
    const int tk = jc::link(cjtm(), t);
    const int te = jc::link(tk, 2), tp = jc::link(tk, 1);
    if (tk <= 0 || te <= 0 || tp <= 0) continue;
    const float kappa = rw(tk, 11), phi0 = rw(tk, 12), d0 = rw(tk, 13);
    const double r0 = std::hypot(rw(te, 11), rw(te, 12));
    float ko = 0, beta = 0, gamma = 0, delta = 0, u = 0;
    QWKABG(kappa, phi0, d0, nullptr, 0, ko, beta, gamma, delta, u, nullptr);
    const float ah[6] = {ko, beta, gamma, delta, rw(tk, 14), rw(tk, 15)};
    float x[6] = {0, 0, 0, 0, 0, 0};
    int icode = 0;
    QWXCON(25.5f, 153.84f, 183.5f, 196.18f, ah, x, icode);
    const double rx = std::hypot(x[0], x[1]);
    if (icode == 0 || rx == 0.0) continue;
    // Scales the point found by QWXCON along its own direction to the radius r0 of the bank at
    // link 2.
    const double f = r0 / rx;
    const double sref = QWCIRB(kappa, phi0, d0, static_cast<float>(f * x[0]), static_cast<float>(f * x[1]));
    // sref is the divisor of the arc ratio below.
    if (sref == 0.0) continue;
    const int nh = std::min(static_cast<int>(rw(tk, 6)), jc::nd(tp));
    for (int h = 1; h <= nh; ++h) {
      // The code packs sector and point, and its sign is dropped: -70123 means point 123 of sector
      // 7.
      const int code = std::abs(IQ(jc::link(jc::link(cjtm(), t), 1) + h));
      const int s = code / 10000, p = code % 10000;
      const int hx = hit_bank(s, 1), hy = hit_bank(s, 2), hz = hit_bank(s, 3);
      if (p < 1 || hx <= 0 || hy <= 0 || hz <= 0 || p > jc::nd(hz) || p > jc::nd(hx) || p > jc::nd(hy)) continue;
      // Point and reference are scaled by the same f, so the ratio of their arc lengths compares
      // like with like.
      const double sp = QWCIRB(kappa, phi0, d0, static_cast<float>(f * Q(hx + p)), static_cast<float>(f * Q(hy + p)));
      // With zbar = 3 and zbeam = 1, a point at arc length 0 moves by -2, one halfway to the
      // reference by -1, and one at the reference not at all.
      Q(hz + p) = static_cast<float>(Q(hz + p) + (std::fabs(sp) / sref - 1.0) * (zbar - zbeam));
    }
  }
}

// The z0 shift per unit of pedestal is found for the good tracks by fitting the point
// sensitivities like z values along the track. The pedestal that brings the mean z0 to the beam
// spot then corrects the points. Codes 2 to 8 in ierr tell why nothing was changed; simulated
// events and events without tracks return 0.
void JCZVPE(int& ierr) {
  REPORT("JCZVPE", 1, Severity::info, "JCZVPE called by JCBAT");
  ierr = 0;
  if (jc::monte_carlo()) return;
  if (jc::cjdg() <= 0) {
    REPORT("JCZVPE", 2, Severity::info, "No CJ digits");
    ierr = 2;
    return;
  }
  if (cj() <= 0 || cjht() <= 0) {
    REPORT("JCZVPE", 3, Severity::info, "No CJ hits event bank");
    ierr = 3;
    return;
  }
  if (cjtm() <= 0) {
    REPORT("JCZVPE", 4, Severity::info, "No CJ track master bank");
    ierr = 4;
    return;
  }
  const int ntr = std::min(jc::word(cjtm(), 1), 60);
  if (ntr <= 0) return;
  auto too_few = [&ierr](int code) {
    REPORT("JCZVPE", code == 5 ? 5 : 8, Severity::warning, "no z-ped-correction, < 2 CJ tracks");
    ierr = code;
  };
  if (ntr == 1) return too_few(5);
  const int oc = CALKCJ.I(366);
  const int table = oc > 0 && jc::ns(oc) >= 5 ? jc::link(oc, 5) : 0;
  if (table <= 0) {
    REPORT("JCZVPE", 6, Severity::warning, "no z_calibration found ");
    ierr = 6;
    return;
  }
  std::vector<float> r0;
  for (int k = 1; k <= std::min(113, jc::nd(table)); ++k) r0.push_back(Q(table + k));
  // Word 21 normalises the table. It must not be 0, as every sensitivity is proportional to it.
  const double c0 = r0.size() >= 21 ? r0[20] : 0.0;
  if (c0 == 0.0) {
    REPORT("JCZVPE", 7, Severity::warning, "Z_calibration constants for JCZVPE are zero.");
    ierr = 7;
    return;
  }
  struct Track {
    int t;
    double z0, v;
  };
  std::vector<Track> good;
  for (int t = 1; t <= ntr; ++t) {
    const int tk = jc::link(cjtm(), t);
    if (tk <= 0 || jc::link(tk, 1) <= 0) continue;
    const double v = rw(tk, 30), z0 = rw(tk, 15);
    // Only well-measured tracks near the origin enter the averages; the final correction is not
    // limited to them.
    if (rw(tk, 6) < 20 || std::fabs(rw(tk, 13)) > 0.5 || v <= 0 || std::fabs(z0) > 50) continue;
    good.push_back({t, z0, v});
  }
  auto mean = [&good]() {
    double s = 0, w = 0;
    for (const Track& g : good) s += g.z0 / g.v, w += 1 / g.v;
    return w > 0 ? s / w : 0.0;
  };
  if (good.size() < 2) return too_few(8);
  double zbar = mean();
  for (int pass = 1; pass <= 3; ++pass) {
    double sz2 = 0, sw = 0;
    for (const Track& g : good) sz2 += g.z0 * g.z0 / g.v, sw += 1 / g.v;
    // This is the weighted scatter about the mean per degree of freedom, which rescales the
    // tracks' own variances. With v = 1 and a track variance of 4, the cut below removes the track
    // beyond 4 from the mean, or two standard deviations.
    const double v = (sz2 - zbar * zbar * sw) / (static_cast<double>(good.size()) - 1);
    const size_t before = good.size();
    std::erase_if(good, [&](const Track& g) { return (g.z0 - zbar) * (g.z0 - zbar) > 4 * v * g.v; });
    // Nothing was removed, so zbar still belongs to the present list.
    if (good.size() == before) break;
    if (good.size() < 2) return too_few(8);
    zbar = mean();
    if (pass == 3) REPORT("JCZVPE", 10, Severity::info, "stopped after 3 iterations");
  }
  // The point's sensitivity (0 when the point is not usable).
  auto sensitivity = [&](int code, bool strict, double& value, float& x, float& y) {
    const int s = std::abs(code) / 10000, p = std::abs(code) % 10000;
    const int n = jc::digits(s);
    if (code == 0 || s < 1 || s > 24 || n <= 0 || p < 1 || p > n) return false;
    const int ln = jc::item_n(s, 3, n), lq = jc::item_n(s, 6, n), lf = jc::item_n(s, 7, n);
    if (!ln || !lq || !lf) return false;
    const int32_t f = IQ(lf + p);
    const int q = IQ(lq + p);
    // The strict choice, for the fits, rejects flagged digits and zero charge; the loose one, for
    // applying the correction, asks only for a positive charge.
    if (strict ? ((f & 104451) != 0 || q == 0) : q <= 0) return false;
    const int hx = hit_bank(s, 1), hy = hit_bank(s, 2);
    if (strict && (hx <= 0 || p > jc::nd(hx) || hy <= 0 || p > jc::nd(hy))) return false;
    int nsamp = jc::bits(f, 7, 5);
    // An empty field counts as 20 samples. On wire 1 with charge 1000 the sensitivity is then 2 *
    // 20 * 224.6 / 1000, about 9.
    if (nsamp == 0) nsamp = 20;
    value = dz_dp(IQ(ln + p), q, nsamp, c0, r0);
    if (strict) x = Q(hx + p), y = Q(hy + p);
    return true;
  };
  double swv = 0, sw = 0;
  int counted = 0;
  for (const Track& g : good) {
    const int tk = jc::link(cjtm(), g.t);
    const int tp = jc::link(tk, 1);
    const int tz = jc::link(jc::link(jc::link(tk, 3), 1), 2);
    const int nh = std::min({static_cast<int>(rw(tk, 6)), 200, jc::nd(tp)});
    std::vector<float> xs, ys, vs;
    for (int h = 1; h <= nh; ++h) {
      // A point without a stored residual gets 19, just inside the cut of 20, and so is kept.
      const float res = tz > 0 && h <= jc::nd(tz) ? Q(tz + h) : 19.0f;
      if (std::fabs(res) > 20.0f) continue;
      double v = 0;
      float x = 0, y = 0;
      if (!sensitivity(IQ(tp + h), true, v, x, y)) continue;
      xs.push_back(x), ys.push_back(y), vs.push_back(static_cast<float>(v));
    }
    const int n = static_cast<int>(xs.size());
    if (n < 2) continue;
    float helix[5], hcov[15], par[5], zpar[3], err[6], zerr[3];
    for (int k = 0; k < 5; ++k) helix[k] = rw(tk, 11 + k);
    // The 15 words end at word 30, the last diagonal element of the packed 5 by 5 matrix and hence
    // the variance of z0 used as the weight.
    for (int k = 0; k < 15; ++k) hcov[k] = rw(tk, 16 + k);
    OPFORI(helix, hcov, par, zpar, err, zerr);
    std::vector<int32_t> use(n, 1);
    std::vector<float> s(n, 0.0f);
    int c1 = 8, c2 = 8;
    ZELMEN(xs.data(), ys.data(), n, use.data(), par, s.data(), c1);
    float zp[3] = {0, 0, 0};
    double wz[6] = {0, 0, 0, 0, 0, 0};
    // The sensitivities take the place of z in the straight-line fit, so zp[0] is the change of
    // the track's z0 for a unit pedestal. Both codes start at 8 and thus count as failed unless
    // the routines set them.
    OPZFIT(s.data(), vs.data(), n, use.data(), zp, wz, c2);
    if (c1 >= 4 || c2 >= 4) continue;
    swv += zp[0] / g.v, sw += 1 / g.v;
    ++counted;
  }
  if (counted < 2 || sw == 0.0) return too_few(8);
  const double d = swv / sw;
  if (d == 0.0) return too_few(8);
  // With zbar = 2, the beam at 0.5 and d = 3, p is 0.5, and a point of sensitivity 4 moves by -2.
  const double p = (zbar - beam_z()) / d;
  // The correction goes to the first 60 tracks at most, including those rejected for the averages.
  for (int t = 1; t <= ntr; ++t) {
    const int tk = jc::link(cjtm(), t), tp = jc::link(tk, 1);
    if (tk <= 0 || tp <= 0) continue;
    const int nh = std::min(static_cast<int>(rw(tk, 6)), jc::nd(tp));
    for (int h = 1; h <= nh; ++h) {
      const int code = IQ(tp + h);
      const int s = std::abs(code) / 10000, pt = std::abs(code) % 10000;
      const int hz = hit_bank(s, 3);
      double v = 0;
      float x = 0, y = 0;
      if (hz <= 0 || pt > jc::nd(hz) || !sensitivity(code, false, v, x, y)) continue;
      Q(hz + pt) = static_cast<float>(Q(hz + pt) - p * v);
    }
  }
}
