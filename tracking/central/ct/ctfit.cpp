// The final fit of one central track: r-phi by one of four methods, z
// against the arc length, residuals, hit dropping by pulls, and the fallback
// to the CJ track.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <numbers>
#include <vector>

#include "fortran/format.hpp"
#include "fortran/intrinsics.hpp"
#include "framework/blocks.hpp"
#include "framework/framework.hpp"
#include "libs/qw.hpp"
#include "tracking/central/ct/ct.hpp"
#include "tracking/central/ct/detail/store.hpp"
#include "tracking/central/cz/cz.hpp"
#include "tracking/cv/cv.hpp"

using namespace ct::detail;
namespace f = fortran;

namespace {


// Keeps the curvature at least 1e-9 in size and of the same sign, so the divisions in pt_of and
// charge_of stay finite for a straight track; zero becomes +1e-9.
float clip_kappa(float k) { return std::abs(k) < 1e-9f ? (k < 0 ? -1e-9f : 1e-9f) : k; }

// The current track's CTTS, CTR1, CTR2 (through /CTLINK/).
int ts() { return CTLINK.I(ct::kLCTTS); }

// Slope and intercept of z against arc length, with vtt, vtz and vzz as their covariance. chi2 is
// the plain sum, not yet divided by ndf.
struct Zline {
  float tanl = 0, z0 = 0, vtt = 0, vtz = 0, vzz = 0, chi2 = 0, ndf = 0;
};

// Straight line z = z0 + tanl s over the points with non-zero error.
int line_fit(int n, const float* s, const float* z, const float* sig, Zline& out, float* res) {
  // An empty list is a failure of its own, and out is written only on success.
  if (n <= 0) return 2;
  float o[7] = {};
  int ierr = 0;
  QWLINF(s, z, sig, n, res ? 1 : 0, o, res, ierr);
  if (ierr != 0) return ierr;
  // QWLINF gives the intercept before the slope, so the words are put in Zline's order here.
  out = {o[1], o[0], o[5], o[6], o[4], o[2], o[3]};
  return 0;
}

// Weighted mean of two (tanl, z0) estimates with their covariances.
bool combine(Zline& a, const Zline& b, float& chi2) {
  // The inverse covariances serve as weights: they are added, and the inverse of the sum is the
  // new covariance. Two uncorrelated estimates of variance 4 give 1/4 + 1/4 = 1/2, so variance 2.
  const double ia[3] = {a.vtt, a.vtz, a.vzz}, ib[3] = {b.vtt, b.vtz, b.vzz};
  auto inv = [](const double* m, double* r) {
    const double d = m[0] * m[2] - m[1] * m[1];
    // Written this way round, the test also refuses a determinant that is not a number.
    if (!(d > 0)) return false;
    r[0] = m[2] / d, r[1] = -m[1] / d, r[2] = m[0] / d;
    return true;
  };
  double wa[3], wb[3], c[3], w[3];
  // On a refusal a stays untouched, so the caller goes on with its uncombined line.
  if (!inv(ia, wa) || !inv(ib, wb)) return false;
  for (int j = 0; j < 3; ++j) w[j] = wa[j] + wb[j];
  if (!inv(w, c)) return false;
  const double ra0 = wa[0] * a.tanl + wa[1] * a.z0, ra1 = wa[1] * a.tanl + wa[2] * a.z0;
  const double rb0 = wb[0] * b.tanl + wb[1] * b.z0, rb1 = wb[1] * b.tanl + wb[2] * b.z0;
  const double t = c[0] * (ra0 + rb0) + c[1] * (ra1 + rb1);
  const double z = c[1] * (ra0 + rb0) + c[2] * (ra1 + rb1);
  // The differences must be taken before a is overwritten below. Their chi-square is measured
  // against the sum of both covariances, and is 0 if that sum cannot be inverted.
  double dd[2] = {a.tanl - b.tanl, a.z0 - b.z0}, s[3] = {ia[0] + ib[0], ia[1] + ib[1], ia[2] + ib[2]}, si[3];
  chi2 = inv(s, si) ? static_cast<float>(si[0] * dd[0] * dd[0] + 2 * si[1] * dd[0] * dd[1] + si[2] * dd[1] * dd[1])
                    : 0.f;
  a.tanl = static_cast<float>(t), a.z0 = static_cast<float>(z);
  a.vtt = static_cast<float>(c[0]), a.vtz = static_cast<float>(c[1]), a.vzz = static_cast<float>(c[2]);
  return true;
}

}  // namespace

namespace ct {
void cz_arc_lengths(const float* helix, int ncz, const float* x, const float* y, float* res, float* s) {
  float pt[6];
  int ist = 0;
  QWEXRD(CTMCUT.R(ctmcut::kRadzj) * CTMCUT.R(ctmcut::kRadzj), CTMCUT.R(ctmcut::kZmaxzj) + CTMCUT.R(ctmcut::kDiszzj),
         helix, pt, ist);
  // Without a crossing of the cylinder both res and s stay as the caller had them.
  if (ist != 1) return;
  QWRESR(helix[0], helix[1], helix[2], x, y, ncz, res);
  int m = ncz;
  QWARCL(helix[0], helix[1], helix[2], x, y, m, s);
  float xch[3];
  int ich = 0, icell = 0, iflag = 0;
  CZWHER(pt, xch, ich, icell, iflag);
  // Outside sectors 1 to 24 the plain arc lengths from QWARCL remain in s, without the correction
  // of CTARCZ.
  if (ich < 1 || ich > 24) return;
  const float sign = helix[0] < 0 ? -1.f : 1.f;
  const float phi = std::atan2(pt[4], pt[3]);
  std::vector<float> out(ncz);
  CTARCZ(ich, ncz, phi, sign, res, s, out.data());
  std::copy(out.begin(), out.end(), s);
}

// With b = 10 and kappa = 0.001 this gives 0.00015 * 10 / 0.001 = 1.5; the sign of kappa is left
// to charge_of.
float pt_of(float kappa, float b) { return std::abs(0.00015f * b / clip_kappa(kappa)); }
// Equal signs of field and curvature give -1, opposite signs +1. A curvature of zero counts as
// positive through clip_kappa.
float charge_of(float kappa, float b) { return b / clip_kappa(kappa) > 0 ? -1.f : 1.f; }
void momentum_words(float* w, float b, float m) {
  // w is word 1 of a track summary; the helix in words 11-15.
  const float pt = pt_of(w[10], b), tanl = w[13];
  w[33] = pt * std::cos(w[11]);
  w[34] = pt * std::sin(w[11]);
  w[35] = pt * tanl;
  // The momentum is stored first because the energy on the next line is built from it and the mass
  // m.
  w[37] = pt * std::sqrt(1 + tanl * tanl);
  w[36] = std::sqrt(m * m + w[37] * w[37]);
  w[38] = pt;
  w[39] = charge_of(w[10], b);
}
}  // namespace ct

// Expects the hits in the order CV, CJ, CZ, since the counts below serve as offsets into the
// lists. A failed r-phi fit falls back to simpler answers and still leaves ifail at 0; too few or
// too many points give 1, and a failed z fit passes on its own code. CV hits may come back with
// new positions and z variances.
void CTFIT1(int itrk, int nhit, int32_t* chit, float* cxyz, float* ccov, float* cer1, float* cer2, int& ifail) {
  if (nhit < 6 || nhit > ct::kMaxHits) {
    REPORT("CTFIT1", 1, Severity::warning,
           f::format(" Too few/many points for fit. NFIT = ", f::I(6, nhit), ": ITRK = ", f::I(4, itrk)));
    ifail = 1;
    return;
  }
  const float b = CTOCR.R(ctocr::kField), mass = CTOCR.R(ctocr::kMass);
  ifail = 0;
  // Work lists of a track's size, cleared as far as the track's hits.
  float x[ct::kMaxHits], y[ct::kMaxHits], z[ct::kMaxHits], ang[ct::kMaxHits], s[ct::kMaxHits], resz[ct::kMaxHits];
  for (float* v : {x, y, z, ang, s, resz}) std::fill_n(v, nhit, 0.f);
  int ncva = 0, ncvs = 0, ncj = 0, ncz = 0;
  for (int i = 0; i < nhit; ++i) {
    const int det = ct::hit_detector(chit[i]);
    // The last six digits of the code decide: 250003 counts in ncva, 370000 in ncvs.
    if (det == ct::kCV) (std::abs(chit[i]) % 1000000 < 370000 ? ncva : ncvs)++;
    if (det == ct::kCJ) ++ncj;
    if (det == ct::kCZ) ++ncz;
    x[i] = cxyz[3 * i], y[i] = cxyz[3 * i + 1], z[i] = cxyz[3 * i + 2];
    const float* c = ccov + 9 * i;
    const float vxx = c[0], vxy = c[3], vyy = c[4], vzz = c[8];
    // No variance in x and y marks a hit that is not to be used in r-phi; its zero cer1 also
    // forces cer2 to zero below.
    if (vxx + vyy == 0) {
      cer1[i] = 0, ang[i] = 0;
    } else {
      float d = vxx - vyy;
      if (std::abs(d) < 1e-8f) d = d < 0 ? -1e-8f : 1e-8f;
      // Half of this arctangent is the direction of the error ellipse's long axis.
      const float a0 = 0.5f * std::atan2(2 * vxy, d);
      if (det == ct::kCZ) {
        ang[i] = a0 + fortran::pi<float> / 2;
        cer1[i] = std::sqrt(vxx + vyy);
      } else {
        float fsel;
        // The signs of vxy and d choose which coordinate test picks one of two opposite
        // directions. cer1 does not depend on the choice, as sn and cs change sign together. With
        // vxx = 0.04, vxy = vyy = 0 and the point (1, 0), a0 is 0, fsel is 1, ang is 90 degrees
        // and cer1 is 0.2.
        if (vxy <= 0 && d <= 0) fsel = x[i];
        else if (vxy > 0 && d > 0) fsel = -y[i];
        else if (vxy <= 0) fsel = x[i] + y[i];
        else fsel = x[i] - y[i];
        ang[i] = fsel >= 0 ? a0 + fortran::pi<float> / 2 : a0 - fortran::pi<float> / 2;
        const float sn = std::sin(ang[i]), cs = std::cos(ang[i]);
        cer1[i] = std::sqrt(std::max(0.f, sn * sn * vxx - 2 * sn * cs * vxy + cs * cs * vyy));
      }
    }
    cer2[i] = cer1[i] == 0 ? 0.f : std::sqrt(std::max(0.f, vzz));
  }
  int ngood = 0;
  CTHEMI(nhit, ngood, x, y, cer1);
  if (ngood < 6) {
    REPORT("CTFIT1", 1, Severity::warning,
           f::format(" Too few/many points for fit. NFIT = ", f::I(6, ngood), ": ITRK = ", f::I(4, itrk)));
    ifail = 1;
    return;
  }
  // The CZ hits at the end of the list stay out of the r-phi fit: with 50 hits, 4 of them CZ, and
  // ngood = 48, nfit is 46.
  const int nfit = std::min(ngood, nhit - ncz);
  float cj[5] = {}, cjcov[15] = {};
  int e = 0;
  // The CJ parameters supply the dip for the material and the extrapolations, and are the last
  // resort if the r-phi fits fail.
  CJFPTP(itrk, cj, cjcov, e);
  float kappa = cj[0], phi0 = cj[1], d0 = cj[2], chixy = 0;
  int method = ct::detail::nint(CTFCUT.R(ctfcut::kSelfit));
  if (method < 1 || method > 4) {
    // The repaired value is stored, so the next tracks do not repeat the warning.
    CTFCUT.R(ctfcut::kSelfit) = 4.0f;
    REPORT("CTFIT1", 8, Severity::warning, "Bad value for SELFIT; default value of 4 used");
    method = 4;
  }
  // Method 1 is the circle fit and 2 the Billoir fit of all nfit points. Methods 3 and 4 fit
  // without the CV hits first and add those counted in ncva afterwards; 4 also widens covariances
  // with /CTOCS/ terms and uses CTZFIT for z.
  IQ(ts() + ctts::kFit) = method;
  float* r1 = rw(CTLINK.I(ct::kLCTR1), 1);
  float* r2 = rw(CTLINK.I(ct::kLCTR2), 1);
  float rcov[6] = {};
  // Circle fit of the first nfit points, also used as the fallback of the other methods. Codes 0
  // and 5 both count as success, and chixy changes only then.
  auto circle = [&](bool residuals) {
    float xr, yr, cr, sr, rho, ph, dk, sg, ck[6], c2;
    int n = nfit, ierr = 0;
    QWKARF(x, y, cer1, ang, n, xr, yr, cr, sr, rho, ph, dk, sg, ck, c2, kappa, phi0, d0, rcov,
           ierr);
    if (ierr == 0 || ierr == 5) {
      chixy = c2;
      // Residuals are taken for all nhit points, including those left out of the fit.
      if (residuals) QWRESR(kappa, phi0, d0, x, y, nhit, r1);
      float par[5] = {kappa, phi0, d0, 0, 0}, c15[15] = {};
      std::copy(rcov, rcov + 6, c15);
      int done = 0;
      QGADMS(par, c15, 6, done);
      std::copy(c15, c15 + 6, rcov);
    }
    return ierr;
  };
  int code = 0;
  if (method == 1) {
    code = circle(true);
  } else {
    float xrad[ct::kMaxHits];
    std::fill_n(xrad, nhit, 0.f);
    CTXRAD(nhit, x, y, cj[3], xrad);
    float xr = 0, yr = 0, cr = 0, sr = 0, dist = 0, spsi = 0, curv = 0, covb[6] = {}, c2 = 0;
    if (method == 2) {
      r1[0] = 0, r1[nfit - 1] = 0;
      int n = nfit;
      QWBILF(x, y, cer1, ang, xrad, n, 1, mass, b, xr, yr, cr, sr, dist, spsi, curv, covb,
             kappa, phi0, d0, rcov, c2, r1, s, code);
      chixy = c2;
    } else {
      for (int i = 0; i < nfit; ++i) r1[i] = 0;
      const int first = ncva + ncvs;
      int n1 = nfit - first;
      if (n1 < 3) {
        // Too few points behind the CV: this code leads to the circle fit further down.
        code = 8;
      } else {
        QWBILF(x + first, y + first, cer1 + first, ang + first, xrad + first, n1, 1,
               mass, b, xr, yr, cr, sr, dist, spsi, curv, covb, kappa, phi0, d0, rcov, c2, r1 + first,
               s + first, code);
      }
      // c2 is taken per degree of freedom and turned back into a sum. With n1 = 40 and c2 = 1.1
      // this is 40.7; 8 added CV hits with c2a = 6 give 46.7, which over nfit - 2 = 46 is about
      // 1.02.
      float sum = (n1 - 3) * c2;
      if (code == 0 || code == 5) {
        if (method == 4)
          for (int j = 0; j < 6; ++j) rcov[j] += CTOCS.R(1 + j);
        // QGADMS gets a covariance padded to five parameters, of which only the six r-phi words
        // are copied in and out.
        float par[5] = {kappa, phi0, d0, 0, 0}, c15[15] = {};
        std::copy(rcov, rcov + 6, c15);
        int done = 0;
        QGADMS(par, c15, 6, done);
        std::copy(c15, c15 + 6, rcov);
        if (ncva > 0) {
          const int lmp = lq(CTLTMP.I(ct::kTMPR), itrk);
          if (lmp > 0 && nd(lmp) >= 11) {
            // Keeps the r-phi result without the CV hits; it has to be stored here, because QWBADD
            // replaces these values. The last word written is 6 + 5 = 11, hence the length test.
            Q(lmp + 1) = kappa, Q(lmp + 2) = phi0, Q(lmp + 3) = d0;
            for (int j = 0; j < 6; ++j) Q(lmp + 6 + j) = rcov[j];
          }
          float hel[5] = {kappa, phi0, d0, cj[3], cj[4]}, pt[6];
          int ist = 0;
          // The CV hits are added from the point where the track crosses the radius 24.5, whose
          // square is 600.25. If the extrapolation fails, the reference point of QWBILF stays in
          // use.
          QWEXRD(600.25f, 200.f, hel, pt, ist);
          if (ist == 1) {
            xr = pt[0], yr = pt[1];
            const float nrm = std::hypot(pt[3], pt[4]);
            if (nrm > 0) cr = pt[3] / nrm, sr = pt[4] / nrm;
          }
          QWOTOB(xr, yr, cr, sr, dist, spsi, curv, covb, kappa, phi0, d0, rcov);
          // The last of these gaps reached to the next hit beyond the ncva ones. It is replaced by
          // the gap before it, as the addition starts from the new reference point.
          if (ncva >= 2) xrad[ncva - 1] = xrad[ncva - 2];
          float c2a = 0;
          int ca = 0;
          QWBADD(x, y, cer1, ang, xrad, ncva, 1, mass, b, xr, yr, cr, sr, dist, spsi,
                 curv, covb, kappa, phi0, d0, rcov, c2a, r1, s, ca);
          if (ca == 0 || ca == 5) sum += c2a;
          else code = ca;
        }
        chixy = nfit > 2 ? sum / (nfit - 2) : 0.f;
      }
    }
  }
  if (code != 0 && code != 5) {
    REPORT("CTFIT1", 7, Severity::info, f::format(" Billoir fit failed trying circle fit ITRK=", f::I(4, itrk)));
    IQ(ts() + ctts::kFit) = 1;
    // After method 1 the circle fit has already failed, so its code is reused instead of fitting
    // again.
    const int c2 = method == 1 ? code : circle(false);
    if (c2 != 0 && c2 != 5) {
      REPORT("CTFIT1", 3, Severity::warning,
             f::format(" R-PHI fit failed, CJpars used. IFAIL= ", f::I(4, c2), " ITRK=", f::I(4, itrk)));
      print_line(f::format(" CJ track pars =", f::E(12, 4, cj[0]), f::E(12, 4, cj[1]), f::E(12, 4, cj[2]),
                           f::E(12, 4, cj[3]), f::E(12, 4, cj[4])));
      kappa = cj[0], phi0 = cj[1], d0 = cj[2];
      // The first six words of the packed covariance are the r-phi part; the z part of the CJ
      // track is not taken, as z is fitted below in any case.
      std::copy(cjcov, cjcov + 6, rcov);
      const int lt = cj_track(itrk);
      chixy = lt > 0 && nd(lt) >= 31 ? Q(lt + 31) : 0.f;
    }
  }
  const int lout = CTLTMP.I(ct::kCOUT);
  if (lout > 0) {
    // Word 22 adds 1 for r-phi and 2 for z, so 3 means that both are filled; after a failed z fit
    // it stays at 1.
    Q(lout + 22) = 1.0f;
    Q(lout + 1) = kappa, Q(lout + 2) = phi0, Q(lout + 3) = d0;
    for (int j = 0; j < 6; ++j) Q(lout + 7 + j) = rcov[j];
    // The r-phi and z fits are separate: no correlation between their
    // parameters (COUT is not cleared at booking and serves every track).
    for (int w : {13, 14, 15, 17, 18, 19}) Q(lout + w) = 0.0f;
  }
  // The arc-length routine takes at most 300 points at a time.
  for (int from = 0; from < nhit; from += 300) {
    int m = std::min(300, nhit - from);
    QWARCL(kappa, phi0, d0, x + from, y + from, m, s + from);
  }
  if (ncz > 0) {
    const float hel[5] = {kappa, phi0, d0, cj[3], cj[4]};
    const int c0 = nhit - ncz;
    // Only the CZ part of the residuals and arc lengths is replaced, from the first CZ hit at nhit
    // - ncz on.
    ct::cz_arc_lengths(hel, ncz, x + c0, y + c0, r1 + c0, s + c0);
  }
  Zline zl;
  // A first line through the z values as they came: its slope and intercept are needed to find the
  // CV hits' positions along the helix below.
  int zc = line_fit(nhit, s, z, cer2, zl, nullptr);
  if (zc == 0) {
    for (int i = 0; i < nhit && ct::hit_detector(chit[i]) == ct::kCV; ++i) {
      // The detector part of the code is cut off and the sign kept: -2250003 becomes -250003.
      const int32_t a = std::abs(chit[i]) % 1000000;
      const int32_t h = chit[i] < 0 ? -a : a;
      const float hel[5] = {kappa, phi0, d0, zl.tanl, zl.z0};
      float hc[15] = {};
      std::copy(rcov, rcov + 6, hc);
      // These are the places of (4,4), (4,5) and (5,5) in the packed 5 x 5 matrix, words 10, 14
      // and 15.
      hc[9] = zl.vtt, hc[13] = zl.vtz, hc[14] = zl.vzz;
      float p[3], v[6];
      int ie = 0;
      CVHSTZ(h, 0, hel, hc, p, v, ie);
      if (ie == 0) {
        const float old = ccov[9 * i + 8];
        for (int j = 0; j < 3; ++j) cxyz[3 * i + j] = p[j];
        x[i] = p[0], y[i] = p[1], z[i] = p[2];
        ccov[9 * i + 8] = v[5];
        // A hit that had no z variance before gets its new position but stays out of the second z
        // fit.
        cer2[i] = old > 0 ? std::sqrt(std::max(0.f, v[5])) : 0.f;
      } else if (ie != 3) {
        REPORT("CTFIT1", 5, Severity::warning,
               f::format(" Hits turned bad in CV. IFAIL= ", f::I(6, ie), " : ITRK=", f::I(4, itrk)));
        ccov[9 * i + 8] = 0;
      }
    }
    float chi2 = 0;
    // The line is fitted again because the CV points have moved. CTZFIT already returns chi2 per
    // degree of freedom; the plain fit has to be divided here.
    if (method == 4) {
      float zcov[3];
      CTZFIT(s, z, cer2, ncva + ncvs, ncj, ncz, zl.tanl, zl.z0, zcov, resz, chi2, zc);
      zl.vtt = zcov[0], zl.vtz = zcov[1], zl.vzz = zcov[2];
    } else {
      zc = line_fit(nhit, s, z, cer2, zl, nullptr);
      chi2 = zl.ndf > 0 ? zl.chi2 / zl.ndf : 0.f;
    }
    if (zc == 0) {
      if (lout > 0) {
        Q(lout + 22) += 2.0f;
        Q(lout + 4) = zl.tanl, Q(lout + 5) = zl.z0;
        Q(lout + 16) = zl.vtt, Q(lout + 20) = zl.vtz, Q(lout + 21) = zl.vzz;
        Q(lout + 6) = ct::pt_of(Q(lout + 1), b) * std::sqrt(1 + zl.tanl * zl.tanl);
      }
      QWRESZ(zl.tanl, zl.z0, s, z, nhit, r2);
      const int l = ts();
      IQ(l + ctts::kNhit) = nhit;
      // Both CV counts share one word: ncvs = 12 and ncva = 9 give 1209.
      IQ(l + ctts::kNcv) = 100 * ncvs + ncva;
      IQ(l + ctts::kNcj) = ncj;
      IQ(l + ctts::kNcz) = ncz;
      IQ(l + ctts::kDone) = 5;
      float* w = rw(l, 1);
      w[10] = kappa, w[11] = phi0, w[12] = d0, w[13] = zl.tanl, w[14] = zl.z0;
      // The terms between r-phi and z must be zero, as the two fits are separate; only the two
      // blocks are filled in afterwards.
      for (int j = 0; j < 15; ++j) w[15 + j] = 0;
      for (int j = 0; j < 6; ++j) w[15 + j] = rcov[j];
      w[24] = zl.vtt, w[28] = zl.vtz, w[29] = zl.vzz;
      w[30] = chixy, w[31] = chi2, w[32] = -1.0f;
      ct::momentum_words(w, b, mass);
      w[40] = w[13], w[41] = w[14], w[42] = w[24], w[43] = w[28], w[44] = w[29];
      // Both halves of the helix must be present before the full covariance is handed on.
      if (lout > 0 && ct::detail::nint(Q(lout + 22)) == 3) {
        int done = 0;
        QGADMS(rw(lout, 1), rw(lout, 7), 30, done);
      }
      return;
    }
  }
  // On this path the track's helix, counts and momentum words are not written, and word 22 of COUT
  // does not get its z part.
  ifail = zc;
  REPORT("CTFIT1", 4, Severity::warning, f::format(" Z-S fit failed. IFAIL= ", f::I(4, zc), " ITRK=", f::I(4, itrk)));
}

void CTHEMI(int n, int& ngood, const float* x, const float* y, const float* sig) {
  ngood = n;
  while (ngood > 3) {
    int m = (ngood + 1) / 2, step = 1, dir = 1;
    // Looks for a hit with a non-zero error around the middle, alternating sides: with ngood = 9
    // it tries 5, 6, 4, 7, 3.
    for (int t = 0; t < ngood - 3 && sig[m - 1] == 0; ++t) {
      m += dir * step;
      dir = -dir;
      ++step;
      m = std::clamp(m, 1, ngood);
    }
    const float a = std::hypot(x[m - 1] - x[0], y[m - 1] - y[0]);
    const float bb = std::hypot(x[ngood - 1] - x[m - 1], y[ngood - 1] - y[m - 1]);
    const float c = std::hypot(x[ngood - 1] - x[0], y[ngood - 1] - y[0]);
    // A middle hit that coincides with an end gives no angle; the loop then stops and keeps the
    // hits.
    if (a > 0 && bb > 0 && (a * a + bb * bb - c * c) / (2 * a * bb) > -0.2f) {
      --ngood;
      continue;
    }
    break;
  }
}

void CTXRAD(int n, const float* x, const float* y, float tanl, float* xrad) {
  // Path length per unit of transverse length: tanl = 0.75 gives 1.25, which scales each thickness
  // below.
  const float p = std::sqrt(1 + tanl * tanl);
  for (int i = 0; i < n; ++i) xrad[i] = 0;
  // The cylinders' radii and thicknesses, read once (the list written
  // is no part of /CTOCR/).
  const float rin = CTOCR.R(ctocr::kRad1), rbeam = CTOCR.R(ctocr::kRad4), inner = CTOCR.R(ctocr::kThick128),
              wall = CTOCR.R(ctocr::kThick1);
  const float rc[3] = {CTOCR.R(ctocr::kRad2), CTOCR.R(ctocr::kRad4), CTOCR.R(ctocr::kRad16)},
              tc[3] = {CTOCR.R(ctocr::kThick2), CTOCR.R(ctocr::kThick4), CTOCR.R(ctocr::kThick16)};
  const float gas_in = CTOCR.R(ctocr::kThick256) / 8.7f, gas_out = CTOCR.R(ctocr::kThick8) / 160.f;
  float r2 = n > 0 ? std::hypot(x[0], y[0]) : 0.f;
  for (int i = 0; i + 1 < n; ++i) {
    const float r1 = r2;
    r2 = std::hypot(x[i + 1], y[i + 1]);
    float t = 0;
    // xrad[i] holds the material between hit i and hit i + 1, so the last element stays 0. Two
    // hits inside rin get the inner thickness, and a step outwards across rin gets the wall
    // instead.
    if (r1 < rin && r2 < rin) t += p * inner;
    else if (r1 < rin && r2 > rin) t += p * wall;
    const float lo = std::min(r1, r2), hi = std::max(r1, r2);
    for (int c = 0; c < 3; ++c)
      if (rc[c] > lo && rc[c] < hi) t += p * tc[c];
    // The gas of the whole step is chosen by the radius of its first hit, even if the step crosses
    // rbeam.
    t += r1 <= rbeam ? std::abs(r2 - r1) * p * gas_in : std::abs(r2 - r1) * p * gas_out;
    xrad[i] = t;
  }
}

void CTZFIT(const float* s, const float* z, const float* sigz, int ncv, int ncj, int ncz, float& tanl, float& z0,
            float zcov[3], float* resz, float& chi2, int& ifail) {
  ifail = 0;
  chi2 = 0;
  const int n = ncv + ncj + ncz;
  auto with_z = [&](int from, int cnt) {
    int k = 0;
    for (int i = from; i < from + cnt; ++i) k += sigz[i] != 0;
    return k;
  };
  const int zv = with_z(0, ncv), zz = with_z(n - ncz, ncz);
  // A CV or CZ part gets a line of its own only with more than two usable z values; otherwise its
  // hits join the CJ fit through from and to.
  const bool sep_cv = zv > 2, sep_cz = zz > 2;
  auto fail = [&](const char* what, int code) {
    REPORT("CTZFIT", 2, Severity::warning, f::format(f::X(1), "QWLINF fit fails for ", f::A(what), " hits with flag ", f::I(5, code)));
    ifail = code;
  };
  Zline cv, czl, cj;
  float sum = 0;
  if (sep_cv) {
    if (int c = line_fit(ncv, s, z, sigz, cv, resz)) return fail("CV", c);
    sum += cv.chi2;
  }
  if (sep_cz) {
    if (int c = line_fit(ncz, s + n - ncz, z + n - ncz, sigz + n - ncz, czl, resz + n - ncz)) return fail("CZ", c);
    sum += czl.chi2;
  }
  const int from = sep_cv ? ncv : 0, to = sep_cz ? n - ncz : n;
  if (int c = line_fit(to - from, s + from, z + from, sigz + from, cj, resz + from)) return fail("CJ", c);
  sum += cj.chi2;
  // Added before the combination, so larger terms give the CJ line less weight against the CV and
  // CZ lines.
  cj.vtt += CTOCS.R(ctocs::kFitSet + 6), cj.vtz += CTOCS.R(ctocs::kFitSet + 7), cj.vzz += CTOCS.R(ctocs::kFitSet + 8);
  float c2 = 0;
  // If the covariances cannot be combined, the line found so far is kept and nothing is added to
  // the sum.
  if (sep_cv && combine(cj, cv, c2)) sum += c2;
  if (sep_cz && combine(cj, czl, c2)) sum += c2;
  tanl = cj.tanl, z0 = cj.z0;
  zcov[0] = cj.vtt, zcov[1] = cj.vtz, zcov[2] = cj.vzz;
  // One line has two parameters, however many parts were fitted. With 8 CV, 40 CJ and 4 CZ values
  // the parts have 6 + 38 + 2 degrees and the two combinations add 2 each: 50, the same as 52 - 2.
  const int nz = (sep_cv ? zv : 0) + with_z(from, to - from) + (sep_cz ? zz : 0) - 2;
  chi2 = nz > 0 ? sum / nz : 0.f;
}

void CTARCZ(int isect, int n, float phi, float sign, const float* x, const float* z, float* out) {
  // The sectors are 15 degrees apart, with sector 1 at 0. For sector 3 and phi = 35 degrees the
  // angle is 5 degrees, its tangent 0.0875, and a residual of 2 shifts the arc length by 0.175.
  const float t = std::tan(phi - (isect - 1) * 2 * fortran::pi<float> / 24);
  for (int i = 0; i < n; ++i) out[i] = sign * t * x[i] + z[i];
}

void CTDRPH(int n, const float* resxy, const float* reszs, const float* /*xyz*/, float* cov, const float* errxy,
            const float* errzs, int maxxy, int maxzs, int& ndxy, int& ndzs) {
  ndxy = ndzs = 0;
  if (maxxy < 1 && maxzs < 1) return;
  struct Cand {
    int i;
    float pull;
  };
  // At most 100 candidates of each kind, in hit order.
  struct List {
    Cand c[100];
    int n = 0;
  };
  List cxy, cz;
  for (int i = 0; i < n; ++i) {
    if (errxy[i] > 0 && std::abs(resxy[i]) > CTFCUT.R(ctfcut::kDrpcxy) * errxy[i]) {
      // A full list ends the scan for both kinds, so later hits are not looked at.
      if (cxy.n == 100) break;
      cxy.c[cxy.n++] = {i, std::abs(resxy[i] / errxy[i])};
    }
    if (errzs[i] > 0 && std::abs(reszs[i]) > CTFCUT.R(ctfcut::kDrpczs) * errzs[i]) {
      if (cz.n == 100) break;
      cz.c[cz.n++] = {i, std::abs(reszs[i] / errzs[i])};
    }
  }
  // Largest pull first, equal pulls in hit order (a stable sort), the
  // first max kept.
  auto keep = [](List& v, int max) {
    for (int k = 1; k < v.n; ++k) {
      const Cand c = v.c[k];
      int m = k;
      // Only a strictly larger pull moves forward, which keeps equal pulls in hit order.
      for (; m > 0 && c.pull > v.c[m - 1].pull; --m) v.c[m] = v.c[m - 1];
      v.c[m] = c;
    }
    // A negative maximum counts as 0 and drops no hit of that kind.
    v.n = std::min(v.n, std::max(max, 0));
  };
  keep(cxy, maxxy);
  keep(cz, maxzs);
  // Each hit is a candidate of a kind once.
  for (int k = 0; k < cxy.n; ++k) {
    const int i = cxy.c[k].i;
    // A hit dropped in r-phi loses its z variance too, while a hit dropped in z below keeps its
    // r-phi part. One hit may be counted in both ndxy and ndzs.
    cov[9 * i] = cov[9 * i + 4] = cov[9 * i + 8] = 0;
    ++ndxy;
  }
  for (int k = 0; k < cz.n; ++k) {
    cov[9 * cz.c[k].i + 8] = 0;
    ++ndzs;
  }
}

// Fills the CT track from the CJ track alone: helix, hits and residuals are copied, and the
// momentum is worked out again with the field and mass of /CTOCR/. Without a CJ track the summary
// words stay mostly zero and there are no hits.
void CTPUNT(int itrk) {
  const int lt = cj_track(itrk);
  int nh = lt > 0 && nd(lt) >= 6 ? ct::detail::nint(Q(lt + 6)) : 0;
  nh = std::clamp(nh, 0, ct::kMaxHits);
  // Booking must come before ts() and the other links are read, as they lead to the banks just
  // booked.
  ct::detail::book_hit_banks();
  const int l = ts();
  for (int w = 1; w <= ctts::kWords; ++w) IQ(l + w) = 0;
  if (lt > 0)
    for (int w = 11; w <= std::min(40, nd(lt)); ++w) Q(l + w) = Q(lt + w);
  IQ(l + ctts::kCode) = 100;
  IQ(l + ctts::kSub) = 10000 * itrk;
  IQ(l + ctts::kFit) = ctts::kFailed;
  IQ(l + ctts::kNhit) = nh;
  IQ(l + ctts::kNcj) = nh;
  float* w = rw(l, 1);
  // Comes after the copy of words 11 to 40, because it reads the helix there and replaces the
  // copied words 34 to 40.
  ct::momentum_words(w, CTOCR.R(ctocr::kField), CTOCR.R(ctocr::kMass));
  w[40] = w[13], w[41] = w[14], w[42] = w[24], w[43] = w[28], w[44] = w[29];
  w[45] = w[46] = w[47] = ct::kNoMatch;
  int n = 0;
  std::vector<int32_t> codes(ct::kMaxHits);
  if (lt > 0) CJHITL(itrk, ct::kMaxHits, n, codes.data());
  n = std::min(n, nh);
  std::vector<float> xyz(3 * std::max(n, 1)), err(9 * std::max(n, 1));
  int iok = 0;
  if (n > 0) CJGETH(n, codes.data(), 2, xyz.data(), err.data(), iok);
  const int lth = CTLINK.I(ct::kLCTTH);
  for (int i = 0; i < n; ++i) {
    const float* e = &err[9 * i];
    // A z variance of 22499 or more counts as no z measurement, just like 0.
    const bool no_xy = e[0] + e[4] == 0, no_z = e[8] == 0 || e[8] >= 22499;
    IQ(lth + 1 + i) = ct::hit_code(codes[i], ct::kCJ, no_z, no_xy);
    Q(CTLINK.I(ct::kLCTHX) + 1 + i) = xyz[3 * i];
    Q(CTLINK.I(ct::kLCTHY) + 1 + i) = xyz[3 * i + 1];
    Q(CTLINK.I(ct::kLCTHZ) + 1 + i) = xyz[3 * i + 2];
  }
  // The count from word 6 of the CJ track is replaced by the number of hits really delivered.
  IQ(l + ctts::kNhit) = n;
  IQ(l + ctts::kNcj) = n;
  std::vector<float> rxy(ct::kMaxHits), rzs(ct::kMaxHits);
  // e starts as an error, so that without a CJ track no residuals are copied.
  int nres = 0, e = 1;
  if (lt > 0) CJGETR(itrk, ct::kMaxHits, nres, rxy.data(), rzs.data(), e);
  if (e == 0) {
    nres = std::min(nres, n);
    for (int i = 0; i < nres; ++i) Q(CTLINK.I(ct::kLCTR1) + 1 + i) = rxy[i], Q(CTLINK.I(ct::kLCTR2) + 1 + i) = rzs[i];
  }
  const int lout = CTLTMP.I(ct::kCOUT);
  if (lout > 0) {
    for (int j = 1; j <= 22; ++j) Q(lout + j) = 0;
    for (int j = 0; j < 5; ++j) Q(lout + 1 + j) = w[10 + j];
    Q(lout + 6) = w[37];
    for (int j = 0; j < 15; ++j) Q(lout + 7 + j) = w[15 + j];
    // Both the r-phi and the z part are marked as filled, since the CJ track supplies all five
    // parameters.
    Q(lout + 22) = 3.0f;
  }
  CTFTTX(itrk);
  ct::detail::shorten_hit_banks(n);
}
