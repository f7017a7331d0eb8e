// W masses from jet pairs: the plain pair mass, the masses after scaling the
// jet energies to the collision energy, and the masses of the 4C fit.
#include <cmath>

#include "framework/framework.hpp"
#include "mathlib/mathlib.hpp"
#include "physics/wpairs/wwfit.hpp"
#include "physics/wpairs/wpairs.hpp"

namespace {

// One jet of fit parameters (p, tan lambda, phi): its direction terms,
// energy and the variances of its parameters.
struct Jet {
  float p, t, phi, m, cl, sl, e, vp, vt, vphi;
};

Jet jet_of(const float* a, const float* v, float m) {
  Jet j{};
  j.p = a[0], j.t = a[1], j.phi = a[2], j.m = m;
  j.cl = 1 / std::sqrt(1 + j.t * j.t);
  j.sl = j.t * j.cl;
  j.e = std::sqrt(j.p * j.p + m * m);
  j.vp = v[0], j.vt = v[4], j.vphi = v[8];
  return j;
}

// M0^2 of a pair and its derivatives by p1, t1, phi1, p2, t2, phi2.
float pair_m2(const Jet& a, const Jet& b, float d[6]) {
  const float dphi = a.phi - b.phi, cd = std::cos(dphi), sd = std::sin(dphi);
  const float ca = a.cl * b.cl * cd + a.sl * b.sl;
  const float m2 = a.m * a.m + b.m * b.m + 2 * a.e * b.e - 2 * a.p * b.p * ca;
  const float c3a = a.cl * a.cl * a.cl, c3b = b.cl * b.cl * b.cl;
  const float dca_ta = -a.t * c3a * b.cl * cd + c3a * b.sl;
  const float dca_tb = -b.t * c3b * a.cl * cd + c3b * a.sl;
  d[0] = (a.e > 0 ? 2 * a.p / a.e * b.e : 0) - 2 * b.p * ca;
  d[1] = -2 * a.p * b.p * dca_ta;
  d[2] = 2 * a.p * b.p * a.cl * b.cl * sd;
  d[3] = (b.e > 0 ? 2 * b.p / b.e * a.e : 0) - 2 * a.p * ca;
  d[4] = -2 * a.p * b.p * dca_tb;
  d[5] = -d[2];
  return m2;
}

float signed_root(float x) { return x >= 0 ? std::sqrt(x) : -std::sqrt(-x); }

// M = k M0 and DM = 0.5 sqrt(sum (dM^2/da)^2 var_a) / M, with the scale k
// = eref / esum and esum the energies of the pair (and of the others).
void scaled_mass(const Jet& a, const Jet& b, const Jet* other, int nother, float kfac, float esum, float& M,
                 float& DM) {
  float d[6];
  const float m02 = pair_m2(a, b, d);
  const float m0 = signed_root(m02), k = kfac;
  M = k * m0;
  // dk/dp_i = -k / esum * p_i / E_i (0 without scaling).
  auto dk = [&](const Jet& j) { return esum > 0 && j.e > 0 ? -k / esum * j.p / j.e : 0.0f; };
  const float g[6] = {2 * k * dk(a) * m02 + k * k * d[0], k * k * d[1], k * k * d[2],
                      2 * k * dk(b) * m02 + k * k * d[3], k * k * d[4], k * k * d[5]};
  const float var[6] = {a.vp, a.vt, a.vphi, b.vp, b.vt, b.vphi};
  float s = 0;
  for (int i = 0; i < 6; ++i) s += g[i] * g[i] * var[i];
  for (int i = 0; i < nother; ++i) {
    const float gi = 2 * k * dk(other[i]) * m02;
    s += gi * gi * other[i].vp;
  }
  // A pair of zero mass has no error to divide out.
  DM = M != 0 ? 0.5f * std::sqrt(s) / M : 0.0f;
}

// A jet five-vector as fit parameters with their diagonal errors.
void jet_params(const float* jet, float* par, float* v) {
  for (int k = 0; k < 9; ++k) v[k] = 0;
  WWJECP(jet, par, v);
}

}  // namespace

void WWMAS0(const float* A1, const float* V1, float m1, const float* A2, const float* V2, float m2, float& M,
            float& DM) {
  scaled_mass(jet_of(A1, V1, m1), jet_of(A2, V2, m2), nullptr, 0, 1.0f, 0.0f, M, DM);
}

void WWMAS2(const float* A1, const float* V1, float m1, const float* A2, const float* V2, float m2, float EREF,
            float& M, float& DM) {
  const Jet a = jet_of(A1, V1, m1), b = jet_of(A2, V2, m2);
  const float esum = a.e + b.e;
  const float k = esum > 0 ? EREF / (2 * esum) : 1.0f;
  // k = EREF / (2 esum): its derivative by p_i is -k / esum * p_i / E_i.
  scaled_mass(a, b, nullptr, 0, k, esum, M, DM);
}

void WWMAS1(const float* A1, const float* V1, float m1, const float* A2, const float* V2, float m2, const float* A3,
            const float* V3, float m3, const float* A4, const float* V4, float m4, float EREF, float& M, float& DM) {
  const Jet a = jet_of(A1, V1, m1), b = jet_of(A2, V2, m2);
  const Jet other[2] = {jet_of(A3, V3, m3), jet_of(A4, V4, m4)};
  const float esum = a.e + b.e + other[0].e + other[1].e;
  const float k = esum > 0 ? EREF / esum : 1.0f;
  scaled_mass(a, b, other, 2, k, esum, M, DM);
}

void WW2MAS(int IOPT, const float* JET1, const float* JET2, float ECM, float& M, float& DM) {
  if (IOPT != 0 && IOPT != 1) {
    REPORT("WW2MAS", 9, Severity::warning, "Unknown IOPT value");
    return;
  }
  float a1[3], v1[9], a2[3], v2[9];
  jet_params(JET1, a1, v1);
  jet_params(JET2, a2, v2);
  if (IOPT == 0) WWMAS0(a1, v1, JET1[4], a2, v2, JET2[4], M, DM);
  else WWMAS2(a1, v1, JET1[4], a2, v2, JET2[4], ECM, M, DM);
}

void WW4MAS(int IOPT, const float* JET1, const float* JET2, const float* JET3, const float* JET4, float ECM, float& M1,
            float& DM1, float& M2, float& DM2) {
  if (IOPT < 0 || IOPT > 4) {
    REPORT("WW4MAS", 9, Severity::warning, "Unknown IOPT value");
    return;
  }
  const float* jets[4] = {JET1, JET2, JET3, JET4};
  if (IOPT == 3) {
    // Factors x_j with sum_j x_j (p_j, E_j) = (0, 0, 0, ECM).
    float a[16], b[4] = {0, 0, 0, ECM};
    int32_t ir[4];
    for (int j = 0; j < 4; ++j)
      for (int i = 0; i < 4; ++i) a[i + 4 * j] = jets[j][i];
    int ifail = 0;
    REQN(4, a, 4, ir, ifail, 1, b);
    if (ifail != 0) REPORT("WW4MAS", 12, Severity::warning, "REQN failed");
    float sum[2][4] = {};
    for (int j = 0; j < 4; ++j) {
      const float x = b[j] > 0 && b[j] < 3 ? b[j] : 1.0f;
      for (int i = 0; i < 4; ++i) sum[j / 2][i] += x * jets[j][i];
    }
    auto mass = [](const float* s) { return signed_root(s[3] * s[3] - s[0] * s[0] - s[1] * s[1] - s[2] * s[2]); };
    M1 = mass(sum[0]);
    M2 = mass(sum[1]);
    DM1 = DM2 = -1.0f;
    REPORT("WW4MAS", 2, Severity::warning, "n.b. mass errors not available for jet-by-jet scaling");
    return;
  }
  float a[4][3], v[4][9];
  for (int j = 0; j < 4; ++j) jet_params(jets[j], a[j], v[j]);
  switch (IOPT) {
    case 0:
      WWMAS0(a[0], v[0], JET1[4], a[1], v[1], JET2[4], M1, DM1);
      WWMAS0(a[2], v[2], JET3[4], a[3], v[3], JET4[4], M2, DM2);
      return;
    case 1:
      WWMAS1(a[0], v[0], JET1[4], a[1], v[1], JET2[4], a[2], v[2], JET3[4], a[3], v[3], JET4[4], ECM, M1, DM1);
      WWMAS1(a[2], v[2], JET3[4], a[3], v[3], JET4[4], a[0], v[0], JET1[4], a[1], v[1], JET2[4], ECM, M2, DM2);
      return;
    case 2:
      WWMAS2(a[0], v[0], JET1[4], a[1], v[1], JET2[4], ECM, M1, DM1);
      WWMAS2(a[2], v[2], JET3[4], a[3], v[3], JET4[4], ECM, M2, DM2);
      return;
    default: break;
  }
  // The 4C fit: jets 1, 2 in W 1, jets 3, 4 in W 2.
  float par[12], err[144] = {}, am[4];
  const int32_t codes[4] = {1, 1, 2, 2};
  for (int j = 0; j < 4; ++j) {
    am[j] = jets[j][4];
    for (int l = 0; l < 3; ++l) {
      par[3 * j + l] = a[j][l];
      err[(3 * j + l) * 13] = v[j][4 * l];
    }
  }
  const float wmf[2] = {0, 0};
  float parf[12], errf[144] = {}, prob = 0;
  // A fit that stops in its set-up returns no masses: zero masses without
  // errors then.
  float wm[2] = {0, 0}, werr[4] = {-1, 0, 0, -1};
  int ierr = 0;
  WWFIT(4, 0, par, err, 12, am, codes, 4, wmf, " ", parf, errf, wm, werr, prob, ierr);
  auto root = [](float x) { return std::isfinite(x) && x >= 0 ? std::sqrt(x) : -1.0f; };
  M1 = std::isfinite(wm[0]) ? wm[0] : 0.0f;
  M2 = std::isfinite(wm[1]) ? wm[1] : 0.0f;
  DM1 = root(werr[0]);
  DM2 = root(werr[3]);
}
