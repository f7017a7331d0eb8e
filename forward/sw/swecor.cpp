// The shower energy corrected layer by layer: layers on dead towers (or
// those the caller masks, or those far off the expected profile) take the
// mean of their neighbours or the value of a gamma-function profile
// f(X) = 0.1 P1 t^P3 exp(-0.51 t), t = P2 + 0.98 X, fitted by
// Levenberg-Marquardt steps to the layer energies.
#include <algorithm>
#include <cmath>
#include <string>

#include "fortran/format.hpp"
#include "fortran/intrinsics.hpp"
#include "forward/sw/detail/swprint.hpp"
#include "forward/sw/detail/swshower.hpp"
#include "forward/sw/detail/swutil.hpp"
#include "framework/framework.hpp"
#include "kernlib/kernlib.hpp"

namespace {

using fortran::F;
using fortran::I;

constexpr float kPi = fortran::pi<float>;
constexpr double kBig = 1.0e10;

// Relative error of each layer's energy in a 45 GeV shower.
constexpr float kErrest[19] = {9.0f,  9.0f,  9.0f,  0.35f, 0.40f, 0.45f, 0.55f, 0.55f, 0.55f, 0.55f,
                               0.50f, 0.45f, 0.40f, 0.35f, 0.30f, 0.25f, 0.15f, 0.10f, 0.10f};

// Bounds the curvature terms and the pull's slopes to 1e10 either way, so the 3 by 3 system stays
// in a range the elimination can handle.
double limit(double v) { return std::clamp(v, -kBig, kBig); }

// Flat index with the end running fastest, then 19 layers, then towers: end 1, layer 3, tower 2 is
// word 1 + 4 + 38 = 43. SWBADT fills the table with the same formula, so the two must change
// together.
bool dead(int e, int l, int t) { return SWDEDT.R(e + 2 * (l - 1) + 38 * (t - 1)) == 1.0f; }

int tower_of(int iend, float phi) {
  float t = 1;
  SWPH2T(iend, PROXIM(phi, kPi), t);
  return sw_wrap(static_cast<int>(t));
}

int shift_of(double v) { return std::clamp(static_cast<int>(v), -2, 2); }

// The fit's errors: 15 GeV for a cleared layer, else the layer's relative
// error at the shower's depth (shifted by `shift` layers) scaled by energy.
void set_errors(const bool* mask, float etot, int shift, float* s) {
  // Errors grow with the square root of the energy: at 180 GeV the scale is 2, so an entry of 0.35
  // becomes 0.7. An energy of 0 would give zero errors and infinite weights, which is why SWECOR
  // fits for etot > 0 only.
  const float scale = std::sqrt(etot / 45.0f);
  for (int m = 1; m <= 19; ++m) {
    s[m - 1] = 15.0f;
    // A shift of 1 gives layer 3 the table entry of layer 4, 0.35 in place of 9. A layer whose
    // shifted index leaves the table keeps the 15 GeV, which still weighs 1/225 in the fit rather
    // than nothing.
    if (m + shift >= 1 && m + shift <= 19 && mask[m - 1]) s[m - 1] = scale * kErrest[m + shift - 1];
    SWFUNC.w[m - 1] = 1.0 / (static_cast<double>(s[m - 1]) * s[m - 1]);
  }
}

// SWLMMN's curvature, gradient and chi-square between its steps.
double g_alpha[3][3], g_beta[3], g_old;

}  // namespace

// Evaluates the profile at depth x from the parameters in SWENRG, so the value depends on the last
// fit or on what SWECOR stored there. The guards return fixed values in place of the formula, and
// their order matters: t <= 0 gives 0 before the check on P1 and P3 is reached.
float SWSHPN(float x) {
  const double p1 = SWENRG.p[0], p2 = SWENRG.p[1], p3 = SWENRG.p[2];
  if (std::abs(p2) > 10) return -100.0f;
  const double t = p2 + 0.98 * x;
  if (t <= 0) return 0.0f;
  if (p1 < 0 || p3 <= 0.1) return -20.0f;
  if (t > 30) return -100.0f;
  if (p1 > 1000) return 50.0f;
  if (p3 > 10) return t > 1 ? 50.0f : t < 1 ? -50.0f : 0.0f;
  return static_cast<float>(std::min(0.1 * p1 * std::pow(t, p3) * std::exp(-0.51 * t), 50.0));
}

// Gauss-Jordan elimination with full pivoting, in place: a becomes its inverse and b the solution.
// A zero pivot returns at once, with a and b as reduced so far; nothing is signalled to the
// caller.
void SWGSJD(double (*a)[3], double* b) {
  int ipiv[3] = {}, indxr[3] = {}, indxc[3] = {};
  for (int i = 0; i < 3; ++i) {
    double big = 0;
    int irow = -1, icol = -1;
    for (int j = 0; j < 3; ++j) {
      if (ipiv[j] == 1) continue;
      for (int k = 0; k < 3; ++k) {
        if (ipiv[k] == 0) {
          // The >= lets a block of zeros still choose a pivot position, which the zero test below
          // then catches. With NaN entries no comparison holds, icol can stay -1, and the next
          // check returns.
          if (std::abs(a[j][k]) >= big) big = std::abs(a[j][k]), irow = j, icol = k;
        } else if (ipiv[k] > 1) {
          return;
        }
      }
    }
    if (icol < 0 || ++ipiv[icol] > 1) return;
    if (irow != icol) {
      for (int l = 0; l < 3; ++l) std::swap(a[irow][l], a[icol][l]);
      std::swap(b[irow], b[icol]);
    }
    indxr[i] = irow, indxc[i] = icol;
    if (a[icol][icol] == 0) return;
    const double inv = 1.0 / a[icol][icol];
    // Writing 1 before the scaling leaves 1/pivot in this place, so the inverse grows inside a
    // without a second matrix. Zeroing a[ll][icol] before its row is reduced serves the same
    // purpose.
    a[icol][icol] = 1;
    for (int l = 0; l < 3; ++l) a[icol][l] *= inv;
    b[icol] *= inv;
    for (int ll = 0; ll < 3; ++ll) {
      if (ll == icol) continue;
      const double d = a[ll][icol];
      a[ll][icol] = 0;
      for (int l = 0; l < 3; ++l) a[ll][l] -= a[icol][l] * d;
      b[ll] -= b[icol] * d;
    }
  }
  // Row swaps made while reducing show up as column swaps in the inverse; they are undone in
  // reverse order.
  for (int l = 2; l >= 0; --l)
    if (indxr[l] != indxc[l])
      for (int k = 0; k < 3; ++k) std::swap(a[k][indxr[l]], a[k][indxc[l]]);
}

// Sums curvature, gradient and chi-square over the 19 layers at the parameters p. On the path
// outside the region chisq is an input too: 100 is added to what the caller passes in.
void SWLMA(const double* p, double (*alpha)[3], double* beta, double& chisq) {
  for (int j = 0; j < 3; ++j) {
    beta[j] = 0;
    for (int k = 0; k < 3; ++k) alpha[j][k] = 0;
  }
  if (std::abs(p[1]) > 10 || p[0] <= 0 || p[0] > 1000 || p[2] <= 1 || p[2] > 7) {
    // Outside the physical region: a steep quadratic pull back towards it.
    const double b[3] = {limit((p[0] - 1) * 1000), limit(p[1] * 1000), limit((p[2] - 3.8) * 1000)};
    // The pull aims at (1, 0, 3.8). For P3 = 7.8, b[2] is 4000, which gives alpha[2][2] = 1.6e7
    // and beta[2] = -2000.
    for (int j = 0; j < 3; ++j) {
      for (int k = 0; k < 3; ++k) alpha[j][k] = limit(b[j] * b[k]);
      beta[j] = -0.5 * b[j];
    }
    chisq += 100;
    return;
  }
  chisq = 0;
  for (int l = 0; l < 19; ++l) {
    const double t = p[1] + 0.98 * SWFUNC.x[l];
    double y = 0, dy[3] = {};
    // Outside this range the model and its derivatives are 0: the layer still adds to chi-square
    // but gives the step no direction. The test also keeps the logarithm and the division by t
    // defined.
    if (t > 0 && t < 30) {
      y = 0.1 * p[0] * std::pow(t, p[2]) * std::exp(-0.51 * t);
      if (y > 50) y = 50;
      if (y < 1.0e-6) y = 0;
      // Derivatives by P1, P2 and P3, all multiples of y, so a y cut to 0 removes them too. P1 is
      // above 0 here because of the region test.
      dy[0] = y / p[0], dy[1] = y * (p[2] / t - 0.51), dy[2] = y * std::log(t);
    }
    const double w = SWFUNC.w[l], r = SWFUNC.e[l] - y;
    chisq += w * r * r;
    for (int j = 0; j < 3; ++j) {
      for (int k = j; k < 3; ++k) alpha[j][k] = limit(alpha[j][k] + w * dy[j] * dy[k]);
      beta[j] += w * r * dy[j];
    }
  }
  for (int j = 1; j < 3; ++j)
    for (int k = 0; k < j; ++k) alpha[j][k] = alpha[k][j];
}

// One Levenberg-Marquardt step. A negative alamda starts a new fit at p; later calls rely on the
// curvature, gradient and chi-square kept from the last accepted point, so steps of two fits must
// not be interleaved.
void SWLMMN(double* p, double& chisq, double& alamda) {
  if (alamda < 0) {
    alamda = 0.001;
    SWLMA(p, g_alpha, g_beta, g_old);
    // A step out of the physical region costs 100 more than where it
    // started, never less.
    chisq = g_old;
  }
  double covar[3][3], da[3];
  for (int j = 0; j < 3; ++j) {
    for (int k = 0; k < 3; ++k) covar[j][k] = g_alpha[j][k];
    // Raising the diagonal shortens the step and turns it towards the gradient; a small alamda
    // gives nearly the full Gauss-Newton step.
    covar[j][j] *= 1 + alamda;
    da[j] = g_beta[j];
  }
  SWGSJD(covar, da);
  if (alamda == 0) return;
  const double trial[3] = {p[0] + da[0], p[1] + da[1], p[2] + da[2]};
  // covar and da are reused to receive the trial's curvature and gradient. chisq enters equal to
  // g_old, so a trial outside the region comes back 100 higher and is refused.
  SWLMA(trial, covar, da, chisq);
  if (chisq < g_old) {
    alamda *= 0.1;
    g_old = chisq;
    for (int j = 0; j < 3; ++j) {
      for (int k = 0; k < 3; ++k) g_alpha[j][k] = covar[j][k];
      g_beta[j] = da[j];
      p[j] = trial[j];
    }
  } else {
    // A refused step, or one with a NaN chi-square, leaves p alone and damps the next try ten
    // times more.
    alamda *= 10;
    chisq = g_old;
  }
}

// Repeats steps until two in a row each gain less than 0.5, at the earliest in the third pass, or
// until 50 passes are done, when niter is 51. A refused step returns the old chi-square and so
// counts as a gain of 0.
void SWMARQ(double* p, double& chisq, double& alamda, int& niter) {
  alamda = -1;
  double best = 1.0e20;
  int i = 1;
  for (;;) {
    SWLMMN(p, chisq, alamda);
    const double c1 = chisq;
    double c = c1;
    if (best - c1 >= 0 && best - c1 < 0.5) {
      SWLMMN(p, chisq, alamda);
      const double c2 = chisq;
      if (c1 - c2 >= 0 && c1 - c2 < 0.5 && i > 2) break;
      best = c1, c = c2;
    }
    if (best - c > 0) best = c;
    if (++i == 51) break;
  }
  niter = i;
}

void SWBADP(int iend, float phi, bool* mask, float& badp) {
  badp = 0;
  for (int l = 1; l <= 19; ++l) {
    // Half-width of the search in phi, growing with depth: about 0.20 at layer 1 and 0.29 at layer
    // 19, or 1.03 to 1.5 towers of pi/16. Probing at half and full width keeps a tower between the
    // points from being stepped over.
    const float d = (l / 19.0f + 2) * kPi / 32;
    int hit = 0;
    for (float a : {phi, phi - d, phi + d, phi - d / 2, phi + d / 2})
      if (dead(iend, l, tower_of(iend, a))) hit = 1;
    if (!hit) continue;
    mask[l - 1] = false;
    badp = 1;
    if (sw_level() > 2)
      sw::print::to_stdout(fortran::format(" SWBADP: Phi =", F(9, 3, phi), ", end/layer/tower =", I(3, iend),
                                           I(3, l - 1), I(3, tower_of(iend, phi + d / 2))));
  }
}

// In mask, true means the layer's measured energy is kept and false that it is replaced. On return
// it also shows the layers cleared for dead towers or for their residuals.
void SWECOR(const float* elay, float gev, float phi, float theta, int iend, const bool* maskin, bool* mask, int& lmax,
            float& ecorr, float* shape) {
  SWENRG.etot = 0, lmax = 0, ecorr = 0;
  const int card = SWCARD.I(swc::kEcorm);
  int m = card;
  // Method 5: the fixed dead regions of the first running period, then
  // method 2 for the rest of the job.
  const bool fixed = card == 5;
  if (fixed) SWCARD.I(swc::kEcorm) = 2;
  bool own_mask = false, dead_only = false, residuals = false;
  if (theta < 0.0262f) {
    m = 0;
  } else {
    // The card is peeled from the top: 1112 sets all three options and leaves method 2, while 12
    // is method 2 with the caller's mask.
    if (m > 1000) residuals = true, m -= 1000;
    if (m > 100) dead_only = true, m -= 100;
    if (m > 9) own_mask = true, m -= 10;
    if (m > 2) {
      REPORT("SWECOR", 1, Severity::error,
             fortran::format("Bad energy correction method (", I(5, card), "; must be 0,1,2"));
      m = 2;
    }
    if (m < 0) m = 0;
  }
  for (int l = 0; l < 19; ++l) mask[l] = own_mask ? maskin[l] : true;
  float badp = 0;
  if (fixed) {
    if (iend == 1 && phi > 3.2f && phi < 3.8f) mask[4] = false;
    if (iend == 2) {
      if (phi > 4.2f && phi < 5.0f) mask[11] = false;
      else if (phi > 2.3f && phi < 3.1f) mask[17] = false;
    }
  } else {
    SWBADP(iend, phi, mask, badp);
  }
  if (dead_only && badp == 0) m = 0;

  float* e = SWFUNC.e;
  for (int l = 1; l <= 19; ++l) {
    e[l - 1] = std::clamp(elay[l - 1] * gev, 0.0f, 15.0f);
    // std::clamp passes NaN through, as all its comparisons fail, so NaN is turned into 0 here
    // before it can reach the sums.
    if (!(e[l - 1] == e[l - 1])) e[l - 1] = 0;
    SWENRG.etot += sw::layer_weight(l) * e[l - 1];
    SWFUNC.x[l - 1] = sw::layer_depth(l);
  }
  const float etot = SWENRG.etot;
  float s0[4] = {}, esum = 0;
  SWECOP(elay, lmax, s0, esum);
  int shift = shift_of(s0[0] - 7.6);
  double* p = SWENRG.p;
  // SWENRG still holds the previous shower's parameters; without this reset a shower that is not
  // fitted would be judged by that old curve.
  p[1] = p[2] = -10;
  float s[19];
  const bool fit = etot > 0 && m >= 2;
  if (fit) {
    set_errors(mask, etot, 0, s);
    p[0] = 1.0, p[1] = 0.1, p[2] = 3.5;
    double chisq = 0, alamda = 0;
    int niter = 0;
    // The optional first fit uses unshifted errors to find the offset P2. The second fit then
    // starts from its parameters with the error table moved by that offset; without the first, the
    // shift comes from SWECOP's result on the raw layers.
    if (SWCARD.R(swc::kEcrpar + 4) > 0) {
      SWMARQ(p, chisq, alamda, niter);
      if (p[2] < 1 || p[2] > 7) p[0] = 1.0, p[1] = 0.1, p[2] = 3.5;
      shift = shift_of(p[1]);
    }
    set_errors(mask, etot, shift, s);
    SWMARQ(p, chisq, alamda, niter);
  }
  const float cut = SWCARD.R(swc::kEcrpar + 1);
  for (int l = 1; l <= 19; ++l) {
    float expected = 0;
    if (m == 1) {
      // e is changed as the loop runs, so a replaced layer feeds the next one. With layers 3 to 6
      // at 4, 0, 0, 2 and the middle two masked, layer 4 becomes (4 + 0) / 2 = 2 and layer 5 (2 +
      // 2) / 2 = 2. The first and last layers lack a neighbour and get 0.
      expected = l >= 2 && l <= 18 ? (e[l - 2] + e[l]) / 2 : 0.0f;
    } else if (m >= 2) {
      // Without energy there is no fit: the model's parameters are left at
      // -10, which gives 0 in front of the shower and -20 behind. The
      // errors of the residual test come with the fit only.
      expected = SWSHPN(SWFUNC.x[l - 1]);
      if (fit && residuals && std::abs(e[l - 1] - expected) / s[l - 1] > cut) mask[l - 1] = false;
    }
    if (!mask[l - 1]) e[l - 1] = expected;
  }
  SWECOP(e, lmax, shape, ecorr);
  // Method 0 returns the plain weighted sum, taken before masked layers were set to 0 in e.
  if (m == 0) ecorr = etot;
}
