// The class likelihoods of the qq l nu selection: products of reference
// densities under each hypothesis weighed by the expected cross-sections,
// the preselection with its sqrt(s') variables, and the single-W veto
// probabilities.
#include <cmath>

#include "physics/wpairs/wpairs.hpp"
#include "physics/wpairs/wwql.hpp"

namespace {

// Computes preselection flags, class likelihoods and single-W probabilities from the variables and
// densities held in WWREF. WWLKPR copies variables into preval, cuts on them and, for events
// passing the first round, writes variables 17 and 18. WWLIKE and WEVLIK bin those same variables,
// so WWLKPR has to run first for a class whose use flags include 17 or 18. WWLIKE also leaves each
// density and product in WWLKS, at offsets given by lks_base. WENLIK works on its own variable set
// in WEVSTU.
constexpr int kHistOpto = 23;  // /WWHIST/ switch of the optimisation histograms

// W-pair cross-section (pb) in steps of 1 GeV.
constexpr float kCrosww[50] = {0.399f,  0.448f,  0.508f,  0.58f,   0.669f,  0.782f,  0.93f,   1.113f,  1.42f,
                               1.852f,  2.518f,  3.475f,  4.61f,   5.747f,  6.802f,  7.776f,  8.622f,  9.403f,
                               10.111f, 10.755f, 11.342f, 11.879f, 12.371f, 12.823f, 13.238f, 13.621f, 13.973f,
                               14.298f, 14.597f, 14.873f, 15.128f, 15.364f, 15.581f, 15.781f, 15.966f, 16.136f,
                               16.293f, 16.437f, 16.569f, 16.691f, 16.802f, 16.903f, 16.997f, 17.08f,  17.157f,
                               17.226f, 17.288f, 17.344f, 17.394f, 17.437f};
// CROSWW(n), n the Fortran index the interpolation uses.
float crosww(int n) { return kCrosww[std::min(std::max(n - 150, 1), 50) - 1]; }

// Hypotheses stored per class, class 1 and 2 their five, the others all
// seven in the PRB slot order.
const int kHyp1[] = {1, 2, 3, 5, 6};
// Hypothesis 4 stands where class 1 has 3. These lists must agree with lks_base, whose -1 for a
// missing pair is not checked by WWLIKE.
const int kHyp2[] = {1, 2, 4, 5, 6};
const int kHypN[] = {1, 2, 3, 4, 6, 7, 5};

// With pc = 0.02, p5 = 0.001, bg = 100 and sig = 10 the result is 0.02 / 0.03, about 0.67. Both
// products zero give 1e-10, and other results are held between 1e-20 and 0.99999.
float like_of(double pc, double p5, float bg, float sig) {
  if (pc + p5 <= 0) return 1e-10f;
  // No expected signal: nothing to select.
  if (!(sig > 0)) return 1e-20f;
  double l = pc / (pc + p5 * (double(bg) / sig));
  if (!(l >= 1e-20)) l = 1e-20;
  if (l >= 0.99999) l = 0.99999;
  return float(l);
}

int eref() { return WWLHCM.I(kWwNomEcm); }
float ecm() { return EVVARS.R(evvars::kEcm); }

}  // namespace

namespace wwql {

int bin(float x, float low, float high, int n) {
  const double t = (double(x) - low) / (double(high) - low) * (n - 2) + 2;
  if (!(t < n)) return std::isnan(t) ? 1 : n;  // a value that is no number goes below
  if (t < 1) return 1;
  return std::max(1, std::min(int(t), n));
}

int lk_bin(int j, float x) { return bin(x, wwlk::LKLOW[j - 1], wwlk::LKHIGH[j - 1], wwlk::LKBIN[j - 1]); }

// Offset of a 30-word block: words 1 to 29 hold densities, word 30 the product. From class 3 on,
// each hypothesis slot spans 300 words, 30 per class; class 3 with hypothesis 5 has slot 7 and
// starts at 2170.
int lks_base(int c, int h) {
  static const int b1[8] = {-1, 0, 30, 190, -1, 60, 250, -1};
  static const int b2[8] = {-1, 90, 120, -1, 220, 150, 280, -1};
  if (h < 1 || h > 7) return -1;
  if (c == 1) return b1[h];
  if (c == 2) return b2[h];
  if (c < 3 || c > 10) return -1;
  static const int slot[8] = {0, 1, 2, 3, 4, 7, 5, 6};
  return 310 + 30 * (c - 1) + 300 * (slot[h] - 1);
}

void cross_sections(float e, float& background, float& signal) {
  const int n = int(e);
  if (e <= 165) {
    background = 147.5f, signal = 3.75f;
  } else if (e <= 175) {
    background = 123.5f, signal = 11.1f;
  } else {
    background = 0.02632f * e * e - 11.128f * e + 1256.8f;
    if (n >= 199) {
      signal = 17.4f;
    } else {
      // 175-176 GeV continues the interpolation from below.
      const float f = e - float(n);
      // Linear between whole energies: 180.5 averages the entries 14.873 and 15.128 to about 15.0.
      signal = (1 - f) * crosww(n) + f * crosww(n + 1);
    }
  }
}

}  // namespace wwql

void WWLIKE(int c) {
  if (c < 1 || c > 10) return;
  const int* hyp = c == 1 ? kHyp1 : c == 2 ? kHyp2 : kHypN;
  const int nh = c <= 2 ? 5 : 7;
  float bg = 0, sig = 0;
  wwql::cross_sections(ecm(), bg, sig);
  bg *= CROSSX.R(c);
  if (c + 10 <= 20) sig *= CROSSX.R(c + 10);
  double prod[8] = {1, 1, 1, 1, 1, 1, 1, 1};
  float p[8][30] = {};
  for (int i = 1; i <= 29; ++i) {
    const int b = wwql::lk_bin(i, WWREF.refvar(i, c));
    for (int k = 0; k < nh; ++k) {
      const int h = hyp[k];
      float v = WWREF.refpdf(i, c, h, b);
      if (!(v > 0)) v = 0;
      p[h][i] = v;
      // Stored for unused variables too; only those with a use flag enter the product.
      WWLKS.R(wwql::lks_base(c, h) + i) = v;
      if (WWREF.refuse(i, c) != 0) prod[h] *= v;
    }
  }
  for (int k = 0; k < nh; ++k) WWLKS.R(wwql::lks_base(c, hyp[k]) + 30) = float(prod[hyp[k]]);
  // Classes 5 and 8 to 10 get their densities and products but no likelihood.
  if (c == 5 || c > 7) return;
  WWLKS.R(wwlks::kLike + c) = like_of(prod[c], prod[5], bg, sig);
  if (WWHIST.I(kHistOpto) == 0) return;
  for (int i = 1; i <= 29; ++i) {
    double pc = prod[c], p5 = prod[5];
    const bool used = WWREF.refuse(i, c) != 0;
    if (used) {
      // A zero density is not divided out, so the product stays zero instead of becoming
      // undefined.
      if (p[c][i] != 0) pc /= p[c][i];
      if (p[5][i] != 0) p5 /= p[5][i];
    } else {
      pc *= p[c][i], p5 *= p[5][i];
    }
    // The likelihood with this one variable toggled: taken out if in use, added if not. Class 2,
    // variable 3 goes to word 22.
    OPTO.R(c + 10 * (i - 1)) = like_of(pc, p5, bg, sig);
  }
}

void WWLKPR(int c) {
  if (c < 1 || c > 10) return;
  const float e = ecm();
  const int er = eref();
  // Photon energy recoiling against a squared mass of 8317.439, about 72.5 at e = 189, and never
  // below 35.
  float egam = e > 0 ? (e * e - 8317.439f) * 0.5f / e : 0.0f;
  if (egam < 35) egam = 35;
  auto rv = [c](int j) { return WWREF.refvar(j, c); };
  auto pv = [c](int i) -> float& { return WWREF.preval(i, c); };
  for (int i = 1; i <= 25; ++i) pv(i) = 0;
  pv(1) = rv(1);
  pv(2) = rv(3);
  pv(3) = float(WWTRKS.I(wwt::kNec));
  pv(4) = float(WWTRKS.I(wwt::kNct));
  pv(5) = EVVARS.R(evvars::kSmallAngle);
  pv(6) = rv(7);
  pv(7) = rv(11);
  pv(8) = rv(12);
  pv(9) = c == 1 || c == 3 ? rv(1) : rv(16);
  pv(10) = 0;
  // 1000 is a neutral value that passes every cut on entry 11; it stays when sqrt(s') is not
  // computed or not accepted.
  pv(11) = 1000;
  const bool radiative = (c == 1 || c == 3) && std::fabs(rv(1) - egam) < 12;
  pv(12) = radiative ? BESTE.R(25) : -999.0f;
  // Outside the angular condition 999 passes the lower cut on entry 13, so only large |rv(15)| is
  // really tested.
  pv(13) = radiative ? (std::fabs(rv(15)) > 0.85f ? rv(16) : 999.0f) : -999.0f;
  pv(14) = radiative ? BESTE.R(22) : -999.0f;
  pv(15) = -999;
  pv(16) = rv(2);
  pv(17) = rv(15);
  pv(18) = rv(9);
  pv(19) = rv(20);
  pv(20) = c == 1 || c == 3 ? rv(16) : 0.0f;
  pv(21) = rv(24);
  pv(22) = e != 0 ? EVVARS.R(evvars::kEcalSum) / e : 0.0f;
  pv(23) = rv(19);
  pv(24) = EVVARS.R(evvars::kAngles);
  pv(25) = EVVARS.R(evvars::kAngles) >= 359 ? rv(1) : -999.0f;

  // Relies on the 25 flags of a class lying next to each other, with the first index running
  // fastest.
  int32_t* flag = &WWREF.precut(1, c);
  for (int i = 0; i < 25; ++i) flag[i] = 1;
  // Only clears flags, so repeated tests on one entry, such as 7 and 11 for class 1, combine as a
  // logical or.
  auto fail = [flag](int i, bool f) {
    if (f) flag[i - 1] = 0;
  };
  const float p5cut = er < 185 ? 40.0f : egam - 10;
  if (c == 1 || c == 2) {
    fail(1, pv(1) < 10);
    fail(2, pv(2) < -9);
    fail(3, pv(3) <= 7);
    fail(4, pv(4) <= 5);
    fail(5, pv(5) > p5cut);
    const float hi6 = er <= 179 ? (c == 1 ? 1.0f : 1.05f) : 1.2f;
    fail(6, pv(6) < 0.3f || pv(6) > hi6);
    fail(7, er <= 179 ? pv(7) > 0 : pv(7) > 0.9f);
    fail(8, pv(8) >= egam - 10);
    if (c == 1 && radiative) {
      fail(12, pv(12) < 5 || pv(12) > 15);
      fail(13, pv(13) < 10);
      fail(14, pv(14) >= 2);
    }
    if (c == 2) fail(9, pv(9) > 10);
  } else {
    // The tau classes: their lepton energy and identification, and the
    // hadronic multiplicities and radiative-return cuts of the e and mu
    // classes.
    const float emin = c == 6 ? 2.5f : c == 7 ? 10.0f : 2.0f;
    fail(1, pv(1) < emin);
    if (c == 3) fail(2, pv(2) < -8);
    if (c == 4) fail(2, pv(2) < -6);
    fail(3, pv(3) <= 7);
    fail(4, pv(4) <= 5);
    fail(5, pv(5) > p5cut);
    fail(8, pv(8) >= egam - 10);
  }
  fail(22, pv(22) < 0.1f);

  int n = 0;
  for (int i = 0; i < 25; ++i) n += flag[i];
  WWREF.prenps(c) = n;
  // Only events with all 25 flags still set pay for the sqrt(s') calculation.
  if (n > 24) {
    float sq = 0, prob = 0;
    // The result does not depend on the class, so later classes reuse it. kDone must be cleared
    // for a new event, or the old values are taken.
    if (SPEEDY.I(speedy::kDone) != 0) {
      sq = SPEEDY.R(speedy::kSprime), prob = SPEEDY.R(speedy::kProb);
    } else {
      WWTRKS.I(wwt::kMode) = 11100111;
      int icat = 0, ierr = 0;
      WWSPR(" ", sq, prob, icat, ierr);
      SPEEDY.R(speedy::kSprime) = sq, SPEEDY.R(speedy::kProb) = prob, SPEEDY.I(speedy::kDone) = 1;
    }
    const float lp = prob > 0 ? std::log10(prob) : -10.0f;
    WWREF.refvar(17, c) = lp;
    WWREF.refvar(18, c) = sq;
    // A probability of 0.05 gives lp = -1.3 and sq is used; 0.005 gives -2.3 and leaves 1000.
    pv(11) = lp > -2 && lp < 0 ? sq : 1000.0f;
    pv(15) = lp;
    if ((c == 1 && BESTE.R(22) < 1 && std::fabs(rv(15)) <= 0.9f) || lp > 0) pv(15) = -999;
  }
  if (c == 1) {
    if (er >= 181) {
      fail(11, pv(11) < 60);
      fail(7, rv(11) * BESTT.R(28) < 0 && rv(7) > 0.975f);
    }
    fail(11, std::fabs(e - pv(11)) < 5);
    fail(15, pv(15) > -2 && pv(15) < 0);
  } else if (c == 2) {
    if (er >= 181) fail(11, pv(11) < 90);
  } else if (c == 3) {
    fail(11, pv(11) > e - 5 && pv(11) < e + 1);
  } else if (c == 6 || c == 7) {
    fail(11, pv(11) < 100 || (pv(11) > e - 5 && pv(11) < e + 1));
  }
  // Counted again because the cuts above may have cleared more flags; preok needs all 25.
  n = 0;
  for (int i = 0; i < 25; ++i) n += flag[i];
  WWREF.prenps(c) = n;
  WWREF.preok(c) = n == 25 ? 1 : 0;
}

// Equal products give 0.1 / 0.222, about 0.45. The value 2 lies outside the probability range and
// means that neither hypothesis has any density.
void WENLIK(float& prob) {
  double pw = 1, pq = 1;
  for (int i = 1; i <= 14; ++i) {
    if (WENRFS.wevuse(i) == 0) continue;
    const int b = wwql::bin(WEVSTU.R(i), wwlk::WEVLOW[i - 1], wwlk::WEVHIG[i - 1], wwlk::WEVBIN[i - 1]);
    const float s = WENRFS.wevpdf(i, 9, b), q = WENRFS.wevpdf(i, 5, b);
    pw *= s > 0 ? s : 0;
    pq *= q > 0 ? q : 0;
  }
  const double d = 0.1 * pq + 0.122 * pw;
  prob = d > 0 ? float(0.1 * pq / d) : 2.0f;
}

// c is changed for the caller: below 186 it becomes 6 whatever was passed, so the variables of
// class 6 must be filled. At higher energies classes other than 3, 4, 6 and 7 return 2.
void WEVLIK(int& c, float& prob) {
  const int er = eref();
  double wq = 0, ww = 0;
  if (er < 186) {
    c = 6, wq = 0.698, ww = 0.115;
  } else {
    switch (c) {
      case 3: wq = 0.12, ww = 0.006; break;
      case 4: wq = 0.11, ww = 0.006; break;
      case 6: wq = 0.74, ww = 0.127; break;
      case 7: wq = 0.23, ww = 0.015; break;
      default: prob = 2.0f; return;  // no single-W weights for the class
    }
  }
  double pw = 1, pq = 1;
  for (int j = 1; j <= 29; ++j) {
    if (WWREF.refus3(j) == 0) continue;
    if (j == 21 && c == 7 && er >= 187) continue;
    const int b = wwql::lk_bin(j, WWREF.refvar(j, c));
    // From 187 on, variables 1 and 3 take both densities from separate tables; numerator and
    // denominator must switch together.
    const bool own = (j == 1 || j == 3) && er >= 187;
    const float w = own ? WWREF.refpd4(j, c, b) : WWREF.refpdz(j, b);
    const float q = own ? WWREF.refpd3(j, c, c, b) : WWREF.refpdf(j, c, c, b);
    pw *= w > 0 ? w : 0;
    pq *= q > 0 ? q : 0;
  }
  const double d = wq * pq + ww * pw;
  prob = d > 0 ? float(wq * pq / d) : 2.0f;
}
