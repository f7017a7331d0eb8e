// The W-pair kinematic fit: its set-ups and refusals, the step control, the
// print, and its statistics on generated W pairs.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <utility>
#include <vector>

#include "framework/blocks.hpp"
#include "physics/wpairs/tests/wwfit_figures.hpp"
#include "physics/wpairs/wwfit.hpp"
#include "physics/wpairs/wpairs.hpp"
#include "testing/job_fixture.hpp"

namespace {

// Four jets of a W pair at rest at 180 GeV (p, tan lambda, phi), W 1 jets
// 1 and 2, W 2 jets 3 and 4, nearly balanced.
struct Event4 {
  std::vector<float> par = {45, 0.3f, 0.2f, 44, -0.28f, 3.35f, 46, 0.9f, 1.7f, 44, -0.88f, 4.85f};
  std::vector<float> am = {0, 0, 0, 0};
  std::vector<int32_t> codes = {1, 1, 2, 2};
};

class WwFitTest : public xtavo_test::JobTest {
 protected:
  WwFitTest() : JobTest(xtavo_test::Start::Dst) {}
  void SetUp() override {
    JobTest::SetUp();
    // Every message printed however often earlier tests gave it.
    for (int k = 1; k <= 6; ++k) saved_[k - 1] = RECNTL.I(k), RECNTL.I(k) = 999999;
    wwfctl::defaults();
    CRO.I(cro::header(hword::kEbea)) = 90000;  // 180 GeV
    CRO.I(cro::kExperiment) = CRO.I(cro::kEvent) = 0;
    CRO.I(cro::kRun) = 4711;
    CRO.I(cro::kDebug) = 0;
  }
  // A fit with a diagonal error matrix err2 (variance of each parameter);
  // ndp the leading dimension (0: 3*NP).
  struct Result {
    int ierr = 99;
    float prob = -1;
    std::vector<float> parf, errf;
    float wm[2] = {0, 0}, werr[4] = {0, 0, 0, 0};
  };
  Result fit(int np, int nup, std::vector<float> par, const std::vector<float>& am, const std::vector<int32_t>& codes,
             int ncon, const std::string& opt, std::vector<float> var = {}, int ndp = 0, float wm1 = 80, float wm2 = 80) {
    const int n = 3 * np;
    if (ndp == 0) ndp = n;
    par.resize(n, 0.0f);
    if (var.empty())
      for (int k = 0; k < n; ++k) var.push_back(k % 3 == 0 ? 4.0f : 4e-4f);
    std::vector<float> err(static_cast<size_t>(std::max(ndp, n)) * n, 0.0f);
    for (int k = 0; k < n && k < ndp; ++k) err[k + static_cast<size_t>(ndp) * k] = var[k];
    Result r;
    r.parf.assign(n, 0.0f);
    r.errf.assign(static_cast<size_t>(std::max(ndp, n)) * n, 0.0f);
    const float wmf[2] = {wm1, wm2};
    WWFIT(np, nup, par.data(), err.data(), ndp, am.data(), codes.data(), ncon, wmf, opt, r.parf.data(), r.errf.data(),
          r.wm, r.werr, r.prob, r.ierr);
    return r;
  }
  bool message(const char* routine, int code, char sev, const std::string& text) const {
    // The head of the line (name, code, severity) and the text; the event
    // numbers between them depend on the event at hand.
    const std::string head = message_line(routine, code, sev, "").substr(0, 15);
    for (const std::string& l : lines())
      if (l.rfind(head, 0) == 0 && l.find(text) != std::string::npos) return true;
    return false;
  }
  static bool finite(const Result& r) {
    for (float x : r.parf)
      if (!std::isfinite(x)) return false;
    for (float x : r.errf)
      if (!std::isfinite(x)) return false;
    return std::isfinite(r.wm[0]) && std::isfinite(r.wm[1]) && std::isfinite(r.prob);
  }
  void TearDown() override {
    for (int k = 1; k <= 6; ++k) RECNTL.I(k) = saved_[k - 1];
    JobTest::TearDown();
  }
  int saved_[6] = {};
};

// The set-ups as one table: particles, constraints, option, the status, the
// constraints and unmeasured slots kept, and the message of a refusal.
TEST_F(WwFitTest, SetUpTable) {
  struct Case {
    const char* what;
    int np, nup;
    std::vector<int32_t> codes;
    int ncon;
    const char* opt;
    float wm2;
    int ierr, ncons, nunm;
    const char* routine;
    int code;
    const char* text;
  };
  const Event4 e;
  const std::vector<Case> cases = {
      {"4 jets 4C", 4, 0, {1, 1, 2, 2}, 4, " ", 80, 0, 4, 0, nullptr, 0, nullptr},
      {"4 jets 5C", 4, 0, {1, 1, 2, 2}, 5, " ", 80, 0, 5, 0, nullptr, 0, nullptr},
      {"unmeasured 3C", 5, 1, {1, 1, 2, 2, 2}, 3, " ", 80, 4, 3, 3, "WWKC", 3, "Invalid number of constraints"},
      {"unmeasured 4C", 5, 1, {1, 1, 2, 2, 2}, 4, " ", 80, 0, 4, 3, nullptr, 0, nullptr},
      {"11 particles", 11, 0, std::vector<int32_t>(11, 1), 4, " ", 80, 4, -1, -1, "WWFSET", 1,
       "Too many parameters: increase NPMAX"},
      {"code 13", 4, 0, {1, 13, 2, 2}, 4, " ", 80, -1, -1, -1, "WWFSET", 5,
       "Must specify W 1 or 2 or 0 for each particle"},
      {"code 130", 4, 0, {1, 130, 2, 2}, 4, " ", 80, -1, -1, -1, "WWFSET", 6, "Only parameterisations 0-10 implemented"},
      {"code 110", 4, 0, {1, 110, 2, 2}, 4, " ", 80, 0, 4, 0, nullptr, 0, nullptr},
      {"code 120", 4, 0, {1, 1, 2, 120}, 4, " ", 80, 0, 4, 1, nullptr, 0, nullptr},
      {"101111 C, IW 0/1", 4, 0, {1, 1, 0, 0}, 101111, "C", 80, -99, 5, 0, nullptr, 0, nullptr},
      {"111111 C, equal masses", 4, 0, {1, 1, 2, 2}, 111111, "C", 80, -99, 6, 0, nullptr, 0, nullptr},
      {"111111 C, unequal masses", 4, 0, {1, 1, 2, 2}, 111111, "C", 81, 4, -1, -1, "WWKC", 5,
       "Invalid constraints on masses"},
      {"mass constraint without W", 4, 0, {0, 0, 0, 0}, 100111, "c", 80, 4, -1, -1, "WWKC", 1,
       "Mass constraints requested but IW not set"},
      {"no momentum constraints", 4, 0, {1, 1, 2, 2}, 2, " ", 80, 4, -1, -1, "WWKC", 4,
       "Fits without px,py,pz constraints not yet allowed"},
      {"NCON 7", 4, 0, {1, 1, 2, 2}, 7, " ", 80, 5, -1, -1, "WWFGO", 2, "Matrix S failed singularity check!"},
      {"two unmeasured", 5, 2, {1, 1, 2, 2, 2}, 4, " ", 80, 4, -1, -1, "WWFSET", 2,
       "Too many unmeasured parameters: increase NUMAX"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    out.clear();
    std::vector<float> par = e.par, am(c.np, 0.0f);
    par.resize(3 * c.np, 0.0f);
    for (int i = 4; i < c.np; ++i) par[3 * i] = 10, par[3 * i + 1] = 0.1f, par[3 * i + 2] = 1.0f * i;
    // The particle with code 110 carries (p, theta, phi).
    for (int i = 0; i < c.np && i < 4; ++i)
      if (c.codes[i] / 10 == 11 || c.codes[i] / 10 == 12) par[3 * i + 1] = std::atan2(1.0f, par[3 * i + 1]);
    Result r = fit(c.np, c.nup, par, am, c.codes, c.ncon, c.opt, {}, 0, 80, c.wm2);
    if (c.ierr != -99) {
      EXPECT_EQ(r.ierr, c.ierr);
    } else {
      EXPECT_GE(r.ierr, 0);
    }
    if (c.ncons >= 0) { EXPECT_EQ(WWCFIT.NCONS, c.ncons); }
    if (c.nunm >= 0) { EXPECT_EQ(WWCFIT.NUNM, c.nunm); }
    if (c.text) { EXPECT_TRUE(message(c.routine, c.code, std::string(c.routine) == "WWFGO" ? 'W' : 'E', c.text)) << out; }
    if (c.ierr == 0 && c.nunm == 0) { EXPECT_EQ(WWCFIT.NM, 12); }
    EXPECT_TRUE(finite(r));
  }
}

TEST_F(WwFitTest, FourJetFitsConserveAndEqualiseMasses) {
  const Event4 e;
  Result r4 = fit(4, 0, e.par, e.am, e.codes, 4, " ");
  ASSERT_EQ(r4.ierr, 0);
  EXPECT_EQ(WWCFIT.NCONS - WWCFIT.NUNM, 4);
  for (int k = 0; k < 4; ++k) EXPECT_NEAR(WWCFIT.FCON[k], 0.0, 1e-3);
  Result r5 = fit(4, 0, e.par, e.am, e.codes, 5, " ");
  ASSERT_EQ(r5.ierr, 0);
  EXPECT_NEAR(r5.wm[0], r5.wm[1], 2e-3);
  EXPECT_GT(r5.werr[0], 0);
  // The 4C fit with a digit code and a lower-case option, printed.
  out.clear();
  Result rc = fit(4, 0, e.par, e.am, e.codes, 1111, "cp");
  ASSERT_EQ(rc.ierr, 0);
  EXPECT_NEAR(rc.wm[0], r4.wm[0], 1e-3);
  EXPECT_TRUE(has_line("          WW fit results event        0    4711       0")) << out;
  EXPECT_TRUE(printed("          Ierr, Chi2, Prob, NDF    0")) << out;
  EXPECT_TRUE(printed("   NT NW           Mass      P       DP      CtTh   DCtTh    Phi     DPhi    Chi2    Px      Py      Pz"))
      << out;
  EXPECT_EQ(count_lines("Measd   "), 4);
  EXPECT_EQ(count_lines(" Fitted  "), 4);
  EXPECT_EQ(count_lines(" <W>    "), 2);
}

TEST_F(WwFitTest, UnmeasuredParticleStartsFromMissingMomentum) {
  // Three jets and a neutrino: the neutrino's start values are the
  // missing momentum of the jets.
  const std::vector<float> par = {45, 0.3f, 0.2f, 44, -0.28f, 3.35f, 46, 0.9f, 1.7f};
  Result r = fit(4, 1, par, {0, 0, 0, 0}, {1, 1, 2, 2}, 4, " ");
  EXPECT_EQ(WWCFIT.NUNM, 3);
  ASSERT_TRUE(r.ierr == 0 || r.ierr == 2) << r.ierr;
  double mx = 0, my = 0, mz = 0;
  for (int i = 0; i < 3; ++i) {
    const double p = par[3 * i], t = par[3 * i + 1], f = par[3 * i + 2], cl = 1 / std::sqrt(1 + t * t);
    mx -= p * cl * std::cos(f), my -= p * cl * std::sin(f), mz -= p * t * cl;
  }
  const double pm = std::sqrt(mx * mx + my * my + mz * mz);
  EXPECT_NEAR(WWCFIT.USTART[0], pm, 1e-4);
  EXPECT_NEAR(WWCFIT.USTART[1], mz / std::sqrt(mx * mx + my * my), 1e-5);
  EXPECT_NEAR(WWCFIT.USTART[2], std::atan2(my, mx), 1e-6);
  EXPECT_EQ(WWCFIT.KCODE[3], 102);
  EXPECT_TRUE(finite(r));
}

TEST_F(WwFitTest, RunAndMassConventions) {
  const Event4 e;
  CRO.I(cro::kRun) = 1801;
  fit(4, 0, e.par, e.am, e.codes, 4, " ");
  EXPECT_DOUBLE_EQ(WWCFIT.ECMS, 174.0);
  CRO.I(cro::kRun) = 4711;
  fit(4, 0, e.par, e.am, e.codes, 4, " ");
  EXPECT_DOUBLE_EQ(WWCFIT.ECMS, 180.0);
  // A negative mass keeps the velocity: its energy is |p| / beta, and the
  // energies so counted add up to the collision energy.
  std::vector<float> am = {0, -5, 0, 0};
  Result r = fit(4, 0, e.par, am, e.codes, 4, " ");
  ASSERT_EQ(r.ierr, 0);
  const double beta = 44 / std::sqrt(44.0 * 44 + 25);
  EXPECT_NEAR(WWCFIT.BETAP[1], beta, 1e-9);
  EXPECT_DOUBLE_EQ(WWCFIT.BETAP[0], -1.0);
  double esum = 0;
  for (int i = 0; i < 4; ++i) {
    const double p = r.parf[3 * i];
    esum += i == 1 ? p / beta : p;
  }
  EXPECT_NEAR(esum, 180.0, 1e-2);
  // Its mass in W 1 is |p_fit| sqrt(1/beta^2 - 1): the W mass from it.
  const double pf = r.parf[3];
  const float mp[4] = {0, static_cast<float>(pf * std::sqrt(1 / (beta * beta) - 1)), 0, 0};
  float wm[2], werr[4];
  WWMASA(4, r.parf.data(), r.errf.data(), 12, mp, WWCFIT.KCODE, wm, werr);
  EXPECT_NEAR(wm[0], r.wm[0], 1e-3);
  EXPECT_NEAR(mp[1], 5.0 * pf / 44, 1e-3);
}

// The W masses and their error matrix from fitted parameters, against a
// reference in double precision with numerical derivatives; products below
// 1e-20 left out; an empty W has M^2 = 0 as its mass; more than ten
// particles leave the outputs as they were.
TEST_F(WwFitTest, WMassesAndErrorsFromParameters) {
  const Event4 e;
  const float mp[4] = {1.5f, 0.5f, 3.0f, 2.0f};
  auto masses = [&](const std::vector<double>& x, const std::vector<int32_t>& codes, double m[2]) {
    double s[2][4] = {};
    for (int i = 0; i < 4; ++i) {
      const int w = codes[i] % 10;
      if (w < 1) continue;
      const double p = x[3 * i], t = x[3 * i + 1], f = x[3 * i + 2], cl = 1 / std::sqrt(1 + t * t);
      s[w - 1][0] += p * cl * std::cos(f), s[w - 1][1] += p * cl * std::sin(f), s[w - 1][2] += p * t * cl;
      s[w - 1][3] += std::sqrt(p * p + double(mp[i]) * mp[i]);
    }
    for (int w = 0; w < 2; ++w) m[w] = std::sqrt(s[w][3] * s[w][3] - s[w][0] * s[w][0] - s[w][1] * s[w][1] - s[w][2] * s[w][2]);
  };
  const std::vector<int32_t> codes = {1, 1, 2, 2};
  std::vector<double> x(e.par.begin(), e.par.end());
  // Momentum variances 1e-4 and angle variances 1e-7, jets 1 and 3
  // correlated in momentum: every product of the sum lies below 1e-2.
  std::vector<float> err(144, 0.0f);
  for (int k = 0; k < 12; ++k) err[k * 13] = k % 3 == 0 ? 1e-4f : 1e-7f;
  err[0 + 12 * 6] = err[6 + 12 * 0] = 5e-5f;
  double m[2], g[2][12];
  masses(x, codes, m);
  for (int k = 0; k < 12; ++k) {
    std::vector<double> up = x, dn = x;
    const double h = 1e-6 * (1 + std::fabs(x[k]));
    up[k] += h, dn[k] -= h;
    double mu[2], md[2];
    masses(up, codes, mu), masses(dn, codes, md);
    for (int w = 0; w < 2; ++w) g[w][k] = (mu[w] - md[w]) / (2 * h);
  }
  float wm[2] = {0, 0}, werr[4] = {0, 0, 0, 0};
  WWMASA(4, e.par.data(), err.data(), 12, mp, codes.data(), wm, werr);
  for (int a = 0; a < 2; ++a) {
    EXPECT_NEAR(wm[a], m[a], 1e-4 * m[a]) << a;
    for (int b = 0; b < 2; ++b) {
      double r = 0;
      for (int i = 0; i < 12; ++i)
        for (int j = 0; j < 12; ++j) r += g[a][i] * err[i + 12 * j] * g[b][j];
      EXPECT_NEAR(werr[a + 2 * b], r, 2e-3 * std::fabs(r) + 1e-12) << a << b;
    }
  }
  EXPECT_NE(werr[2], 0.0f);
  // Every product below 1e-20: nothing summed.
  for (int k = 0; k < 12; ++k) err[k * 13] = 1e-25f;
  err[0 + 12 * 6] = err[6 + 12 * 0] = 0;
  WWMASA(4, e.par.data(), err.data(), 12, mp, codes.data(), wm, werr);
  for (float v : werr) EXPECT_EQ(v, 0.0f);
  // W 2 without particles: mass M^2 = 0 and no error.
  const int32_t one_w[4] = {1, 1, 0, 0};
  for (int k = 0; k < 12; ++k) err[k * 13] = 1e-2f;
  WWMASA(4, e.par.data(), err.data(), 12, mp, one_w, wm, werr);
  EXPECT_EQ(wm[1], 0.0f);
  EXPECT_EQ(werr[3], 0.0f);
  EXPECT_GT(werr[0], 0.0f);
  // Eleven particles: refused, outputs untouched.
  out.clear();
  float keep[2] = {-3, -4}, keeperr[4] = {-5, -6, -7, -8};
  WWMASA(11, e.par.data(), err.data(), 12, mp, one_w, keep, keeperr);
  EXPECT_TRUE(message("WWMASA", 1, 'E', "Too many particles, masses not calculated")) << out;
  EXPECT_EQ(keep[0] + keep[1], -7.0f);
  EXPECT_EQ(keeperr[0] + keeperr[3], -13.0f);
}

TEST_F(WwFitTest, BadInputRefusedWithoutNaN) {
  const Event4 e;
  // NDP below NM, and NDP below 3 NP with NM fitting (a JP 12 particle).
  Result r = fit(4, 0, e.par, e.am, e.codes, 4, " ", {}, 11);
  EXPECT_EQ(r.ierr, 4);
  EXPECT_TRUE(message("WWFSET", 4, 'E', "Err Mx too short; NM, NDP =   12  11"));
  out.clear();
  std::vector<float> par = e.par;
  par[9] = 0;  // JP 12: p unmeasured
  r = fit(4, 0, par, e.am, {1, 1, 2, 120}, 4, " ", {}, 11);
  EXPECT_EQ(r.ierr, 4);
  EXPECT_TRUE(message("WWFSET", 10, 'E', "Err Mx too short; 3*NP, NDP =   12  11")) << out;
  // No particles, or more unmeasured than there are.
  r = fit(1, 2, e.par, e.am, e.codes, 4, " ");
  EXPECT_EQ(r.ierr, 4);
  // A singular error matrix.
  std::vector<float> var(12, 4e-4f);
  var[0] = 0;
  r = fit(4, 0, e.par, e.am, e.codes, 4, " ", var);
  EXPECT_EQ(r.ierr, -2);
  EXPECT_TRUE(message("WWFSET", 8, 'W', "Matrix V failed singularity check!"));
  // Two JP-12 particles: no start values.
  r = fit(4, 0, par, e.am, {1, 1, 120, 120}, 4, " ");
  EXPECT_EQ(r.ierr, 4);
  EXPECT_TRUE(message("WWKUNM", 1, 'E', "Combination of unmeasured parameters not coded"));
  // A W of two identical massless jets is light-like: rounding may make it
  // space-like in the constraint functions; the equal-mass fit stays finite.
  std::vector<float> same = {40, 0.5f, 1.0f, 40, 0.5f, 1.0f, 40, -0.5f, 4.14159f, 40, -0.5f, 4.14159f};
  r = fit(4, 0, same, e.am, e.codes, 5, " ");
  EXPECT_TRUE(finite(r));
  EXPECT_TRUE(std::isfinite(WWCFIT.WMFIT[0]) && std::isfinite(WWCFIT.WMFIT[1]));
  // A hand-made space-like W: its signed mass and no derivative.
  fit(4, 0, e.par, e.am, e.codes, 5, " ");
  // Jet 2 along jet 1, both with an energy of half their momentum.
  for (int l = 0; l < 3; ++l) WWCFIT.XFIT[3 + l] = WWCFIT.XFIT[l];
  WWCFIT.BETAP[0] = WWCFIT.BETAP[1] = 2.0;
  WWKCNS();
  EXPECT_LT(WWCFIT.WMFIT[0], 0);
  EXPECT_TRUE(std::isfinite(WWCFIT.WMFIT[0]));
  for (int s = 1; s <= 12; ++s) EXPECT_TRUE(std::isfinite(WWCFIT.dcon(5, s)));
  EXPECT_DOUBLE_EQ(WWCFIT.dcon(5, 1), 0.0);
}

// One particle's momentum in every parameterisation, against the formulas
// of its parameters, and its derivatives against numerical ones; then the
// thresholds, the absolute values taken and the particles ignored.
TEST_F(WwFitTest, MomentumOfEveryParameterisation) {
  const double kPi = 3.14159265358979;
  // p, tan lambda, phi / cx, cy, p / 1/pt, tan lambda, phi / p, theta, phi
  auto lam = [](double p, double t, double f, double* P) {
    const double cl = 1 / std::sqrt(1 + t * t);
    P[0] = p * cl * std::cos(f), P[1] = p * cl * std::sin(f), P[2] = p * t * cl;
  };
  auto the = [](double p, double th, double f, double* P) {
    P[0] = p * std::sin(th) * std::cos(f), P[1] = p * std::sin(th) * std::sin(f), P[2] = p * std::cos(th);
  };
  auto ref = [&](int jp, const double* a, double* P) {
    switch (jp) {
      case 0:
      case 10: lam(a[0], a[1], a[2], P); break;
      case 1: {
        const double c2 = 1 - a[0] * a[0] - a[1] * a[1];
        P[0] = a[2] * a[0], P[1] = a[2] * a[1], P[2] = a[2] * (c2 > 0 ? std::sqrt(c2) : 0);
        break;
      }
      case 2: P[0] = std::cos(a[2]) / a[0], P[1] = std::sin(a[2]) / a[0], P[2] = a[1] / a[0]; break;
      case 5:
      case 9: the(std::exp(a[0]), a[1], a[2], P); break;
      case 6: lam(1 / a[0], a[1], a[2], P); break;
      case 7: the(1 / a[0], a[1], a[2], P); break;
      default: the(a[0], a[1], a[2], P); break;
    }
  };
  struct Case {
    int jp;
    double a[3];
  };
  // JP 2 at 1/pt = 0.05: above its 1e-20 floor.
  for (const Case& c : {Case{0, {41, 0.4, 1.1}}, Case{1, {0.3, -0.5, 27}}, Case{2, {0.05, -0.7, 2.3}},
                        Case{3, {33, 1.2, 4.0}}, Case{4, {33, 2.2, 0.3}}, Case{5, {3.4, 0.9, 5.1}},
                        Case{6, {0.025, 1.3, 3.3}}, Case{7, {0.04, 0.6, 1.9}}, Case{8, {12, 2.8, 6.0}},
                        Case{9, {2.0, 1.6, 0.1}}, Case{10, {50, -1.8, 2.0}}, Case{11, {8, 0.2, 1.0}},
                        Case{12, {19, 1.0, -2.5}}}) {
    SCOPED_TRACE(c.jp);
    double P[3], DP[9], R[3];
    WWPXYZ(c.jp, c.a, P, DP);
    ref(c.jp, c.a, R);
    for (int i = 0; i < 3; ++i) EXPECT_NEAR(P[i], R[i], 1e-9 * (1 + std::fabs(R[i]))) << i;
    for (int j = 0; j < 3; ++j) {
      double up[3] = {c.a[0], c.a[1], c.a[2]}, dn[3] = {c.a[0], c.a[1], c.a[2]}, pu[3], pd[3];
      const double h = 1e-6 * (1 + std::fabs(c.a[j]));
      up[j] += h, dn[j] -= h;
      ref(c.jp, up, pu), ref(c.jp, dn, pd);
      for (int i = 0; i < 3; ++i) {
        const double num = (pu[i] - pd[i]) / (2 * h);
        EXPECT_NEAR(DP[i + 3 * j], num, 1e-5 * (1 + std::fabs(num))) << i << "," << j;
      }
    }
  }
  out.clear();
  double P[3], DP[9];
  // 1/pt at or below 1e-20: pt 1e20 and 1/a1^2 1e40.
  const double tiny[3] = {1e-21, 0.5, 0.0};
  WWPXYZ(2, tiny, P, DP);
  EXPECT_DOUBLE_EQ(P[0], 1e20);
  EXPECT_DOUBLE_EQ(P[2], 0.5e20);
  EXPECT_DOUBLE_EQ(DP[0], -1e40);
  // cx^2 + cy^2 above 1: cz and its derivatives 0.
  const double wide[3] = {0.8, 0.7, 10};
  WWPXYZ(1, wide, P, DP);
  EXPECT_EQ(P[2], 0.0);
  EXPECT_EQ(DP[2], 0.0);
  EXPECT_EQ(DP[5], 0.0);
  // Negative (inverse) momenta: the absolute value, with a warning.
  struct Neg {
    int jp;
    double a1;
    const char* text;
  };
  for (const Neg& n : {Neg{6, -0.02, "1/P negative for JP mode 6;X(1) value  -0.200E-01 : use absolute value"},
                       Neg{7, -0.02, "1/P negative for JP mode 7;X(1) value  -0.200E-01 : use absolute value"},
                       Neg{8, -30, "P negative for JP mode 8;X(1) value  -0.300E+02 : use absolute value"},
                       Neg{11, -30, "P negative for JP mode 8;X(1) value  -0.300E+02 : use absolute value"},
                       Neg{12, -30, "P negative for JP mode 8;X(1) value  -0.300E+02 : use absolute value"}}) {
    SCOPED_TRACE(n.jp);
    const double a[3] = {n.a1, 0.7, 0.2}, b[3] = {-n.a1, 0.7, 0.2};
    double Q[3], DQ[9];
    WWPXYZ(n.jp, a, P, DP);
    WWPXYZ(n.jp, b, Q, DQ);
    for (int i = 0; i < 3; ++i) EXPECT_EQ(P[i], Q[i]);
    EXPECT_TRUE(message("WWPXYZ", 1, 'W', n.text)) << out;
  }
  // A zero inverse momentum and an unknown parameterisation: ignored.
  for (const auto& [jp, text] : {std::pair{6, "1/P is zero for JP mode 7; X(1) value   0.000E+00 : particle  ignored"},
                                 std::pair{13, "Illegal JP value    13 : particle  ignored"}}) {
    const double a[3] = {0, 0.7, kPi};
    WWPXYZ(jp, a, P, DP);
    for (double x : P) EXPECT_EQ(x, 0.0) << jp;
    for (double x : DP) EXPECT_EQ(x, 0.0) << jp;
    EXPECT_TRUE(message("WWPXYZ", 1, 'E', text)) << out;
  }
}

// Start values of the unmeasured slots from the missing momentum and
// energy of the measured particles: one JP-1 particle, two, a JP-10
// particle beside a JP-1 one, a JP-12 particle alone.
TEST_F(WwFitTest, StartValuesOfUnmeasuredSlots) {
  // Two massless measured jets (p, tan lambda, phi).
  const float j1[3] = {45, 0.3f, 0.2f}, j2[3] = {46, 0.9f, 1.7f};
  double mx = 0, my = 0, mz = 0, me = 180;
  for (const float* j : {j1, j2}) {
    const double cl = 1 / std::sqrt(1 + double(j[1]) * j[1]);
    mx -= j[0] * cl * std::cos(double(j[2])), my -= j[0] * cl * std::sin(double(j[2]));
    mz -= j[0] * j[1] * cl, me -= j[0];
  }
  const double pm = std::sqrt(mx * mx + my * my + mz * mz), c = mz / pm;
  struct Case {
    const char* what;
    int nup;
    std::vector<int32_t> codes;
    std::vector<std::pair<int, int>> slots;  // (parameter, particle)
    std::vector<double> start;
  };
  const std::vector<Case> cases = {
      {"one JP 1", 0, {1, 2, 11}, {{3, 3}}, {mz}},
      {"two JP 1", 0, {1, 2, 11, 12}, {{3, 3}, {3, 4}}, {(mz + me) / 2, (mz - me) / 2}},
      {"JP 10 beside JP 1", 1, {1, 2, 11, 2}, {{3, 3}, {1, 4}, {2, 4}, {3, 4}},
       {0.0, pm, c / std::sqrt(1 - c * c), std::atan2(my, mx)}},
      {"one JP 12", 0, {1, 2, 121}, {{1, 3}}, {pm}},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    const int np = int(k.codes.size());
    std::vector<float> par(3 * np, 0.0f), err(9 * np * np, 0.0f), am(np, 0.0f);
    for (int l = 0; l < 3; ++l) par[l] = j1[l], par[3 + l] = j2[l];
    for (int i = 2; i < np; ++i) par[3 * i] = 0.3f - 0.4f * i, par[3 * i + 1] = 0.2f * i, par[3 * i + 2] = 1.0f;
    for (int q = 0; q < 3 * np; ++q) err[q * (3 * np + 1)] = 1e-2f;
    const float wmf[2] = {80, 80};
    int ierr = -1;
    WWFSET(np, k.nup, par.data(), err.data(), 3 * np, am.data(), k.codes.data(), wmf, ierr);
    ASSERT_EQ(ierr, 0);
    for (size_t q = 0; q < k.slots.size(); ++q) {
      const int s = WWCFIT.kslot(k.slots[q].first, k.slots[q].second);
      EXPECT_GT(s, WWCFIT.NM) << q;
      EXPECT_NEAR(WWCFIT.XFIT[s - 1], k.start[q], 1e-4 * (1 + std::fabs(k.start[q]))) << q;
      EXPECT_EQ(WWCFIT.USTART[s - WWCFIT.NM - 1], WWCFIT.XFIT[s - 1]) << q;
    }
  }
}

// The W-mass constraints' derivatives by slot are those of the particle
// that owns the slot, also where a particle of two measured slots ahead of
// the jets moves their slots off the threes.
TEST_F(WwFitTest, MassConstraintDerivativesFollowEachSlotsParticle) {
  // A photon known by its direction alone (JP 12, no W), then the jets.
  const Event4 e;
  std::vector<float> par = {0, 1.2f, 0.7f};
  par.insert(par.end(), e.par.begin(), e.par.end());
  const std::vector<int32_t> codes = {120, 1, 1, 2, 2};
  const std::vector<float> am(5, 0.0f);
  std::vector<float> err(15 * 15, 0.0f);
  for (int k = 0; k < 15; ++k) err[k * 16] = k % 3 == 0 ? 4.0f : 4e-4f;
  const float wmf[2] = {80, 80};
  int ierr = -1;
  WWFSET(5, 0, par.data(), err.data(), 15, am.data(), codes.data(), wmf, ierr);
  ASSERT_EQ(ierr, 0);
  ASSERT_EQ(WWCFIT.NM, 14);
  ASSERT_EQ(WWCFIT.kslot(1, 2), 3);  // jet 1's momentum: slot 3
  // NCON 5: row 5 is M1 - M2; NCON 6: rows 5 and 6 are M1 - 80, M2 - 80.
  for (const auto& [ncon, rows] : {std::pair{5, std::vector<int>{5}}, std::pair{6, std::vector<int>{5, 6}}}) {
    SCOPED_TRACE(ncon);
    WWKC(ncon);
    ASSERT_EQ(WWCFIT.IERR, 0);
    WWKCNS();
    double d[2][15];
    for (size_t i = 0; i < rows.size(); ++i)
      for (int s = 1; s <= 15; ++s) d[i][s - 1] = WWCFIT.dcon(rows[i], s);
    for (int s = 1; s <= 15; ++s) {
      const double x = WWCFIT.XFIT[s - 1], h = 1e-5 * (1 + std::fabs(x));
      double f[2][2];
      for (int side = 0; side < 2; ++side) {
        WWCFIT.XFIT[s - 1] = x + (side == 0 ? h : -h);
        WWKCNS();
        for (size_t i = 0; i < rows.size(); ++i) f[i][side] = WWCFIT.FCON[rows[i] - 1];
      }
      WWCFIT.XFIT[s - 1] = x;
      for (size_t i = 0; i < rows.size(); ++i) {
        const double num = (f[i][0] - f[i][1]) / (2 * h);
        EXPECT_NEAR(d[i][s - 1], num, 1e-4 * (1 + std::fabs(num))) << "row " << rows[i] << " slot " << s;
      }
    }
    WWKCNS();
  }
  EXPECT_NE(WWCFIT.dcon(5, 3), 0.0);
}

TEST_F(WwFitTest, NegativeMomentumIsResetAndReported) {
  // A jet of 1 GeV with a 20 GeV error in an event missing 40 GeV of
  // energy on its side: the step drives its momentum below zero.
  // Jet 4 points along the others' momentum sum: balance wants it at -44.
  std::vector<float> par = {45, 0.3f, 0.2f, 44, -0.28f, 3.35f, 46, 0.9f, 1.7f, 4, 0.88f, 1.7084f};
  std::vector<float> var = {1, 1e-4f, 1e-4f, 1, 1e-4f, 1e-4f, 1, 1e-4f, 1e-4f, 400, 1e-4f, 1e-4f};
  Result r = fit(4, 0, par, {0, 0, 0, 0}, {1, 1, 2, 2}, 4, " ", var);
  EXPECT_TRUE(message("WWFGO", 1, 'I', "Negative value fixed: I= 10, eta=")) << out;
  EXPECT_TRUE(finite(r));
  // After the first pass alone, the value that replaced it: 1.0 for a
  // momentum (JP 0, 8), 0.005 for an inverse momentum (JP 7, whose balance
  // wants the jet reversed: the linearised step takes 1/p below zero).
  struct Case {
    int jp;
    float a1, var1, t, phi, replaced;
  };
  const float theta = 1.5707963f - std::atan(0.88f), rtheta = 1.5707963f + std::atan(0.88f);
  for (const Case& c : {Case{0, 4, 400, 0.88f, 1.7084f, 1.0f}, Case{8, 4, 400, theta, 1.7084f, 1.0f},
                        Case{7, 0.25f, 1.5625f, rtheta, 1.7084f + 3.1415927f, 0.005f}}) {
    SCOPED_TRACE(c.jp);
    out.clear();
    WWFCTL.I(wwfctl::kNitmax) = 0;
    std::vector<float> pc = par;
    pc[9] = c.a1, pc[10] = c.t, pc[11] = c.phi;
    std::vector<float> vc = var;
    vc[9] = c.var1;
    r = fit(4, 0, pc, {0, 0, 0, 0}, {1, 1, 2, 10 * c.jp + 2}, 4, " ", vc);
    EXPECT_EQ(r.ierr, 2);  // passes exceeded, and no probability left
    EXPECT_TRUE(message("WWFGO", 1, 'I', "Negative value fixed: I= 10, eta=")) << out;
    EXPECT_FLOAT_EQ(r.parf[9], c.replaced);
  }
}

// Each convergence test alone (the other two limits out of reach) on the
// 4C fit of the four jets: the pass it converges on, on each side of the
// limit where that pass changes. A constraint-term limit of 100 converges
// on the first pass: its term lies within 100 of the start value 100.
TEST_F(WwFitTest, ConvergenceLimitsEachAlone) {
  const Event4 e;
  struct Case {
    const char* what;
    int word;
    double limit;
    int pass;
  };
  for (const Case& c : {Case{"DCHIKC", wwfctl::kDchikc, 0.009, 3}, Case{"DCHIKC", wwfctl::kDchikc, 0.013, 2},
                        Case{"DCHIKC", wwfctl::kDchikc, 100, 1}, Case{"DCHITC", wwfctl::kDchitc, 0.0055, 3},
                        Case{"DCHITC", wwfctl::kDchitc, 0.0075, 2}, Case{"DCHIKT", wwfctl::kDchikt, 0.0055, 2},
                        Case{"DCHIKT", wwfctl::kDchikt, 0.0075, 1}}) {
    SCOPED_TRACE(std::string(c.what) + " " + std::to_string(c.limit));
    for (int w : {wwfctl::kDchikc, wwfctl::kDchitc, wwfctl::kDchikt}) WWFCTL.setD(w, 1e9);
    WWFCTL.setD(c.word, c.limit);
    WWFCTL.I(wwfctl::kNitmax) = c.pass;
    EXPECT_EQ(fit(4, 0, e.par, e.am, e.codes, 4, " ").ierr, 0);
    WWFCTL.I(wwfctl::kNitmax) = c.pass - 1;
    EXPECT_EQ(fit(4, 0, e.par, e.am, e.codes, 4, " ").ierr, 1);
  }
}

TEST_F(WwFitTest, StepFactorHalvesToStatusSeven) {
  // No unmeasured slot: a pass that makes the constraints worse repeats
  // unchanged while the factor halves down to ALMIN, then status 7.
  // Far-off jets with momentum errors of 17 GeV and angle errors of 0.18.
  const std::vector<float> par = {26.9296f, -0.308937f, 3.52013f, 69.4489f, 0.686919f, 3.44221f,
                                  33.1944f, -1.00989f,  5.3746f,  5.86174f, -1.21985f, 1.55066f};
  std::vector<float> var(12, 0.177988f * 0.177988f);
  for (int k = 0; k < 12; k += 3) var[k] = 17.4567f * 17.4567f;
  Result r = fit(4, 0, par, {0, 0, 0, 0}, {1, 1, 2, 2}, 4, " ", var);
  EXPECT_EQ(r.ierr, 7);
  EXPECT_TRUE(finite(r));
  // Three passes before the constraints grow, then the factor 0.5, 0.25,
  // 0.125, 0.0625 and 0.05 on the repeats of passes 4 to 8 and status 7 on
  // the ninth: nine passes allowed end so, eight run out first.
  for (const auto& [nitmax, status] : {std::pair{9, 7}, std::pair{8, 1}, std::pair{3, 1}}) {
    WWFCTL.I(wwfctl::kNitmax) = nitmax;
    r = fit(4, 0, par, {0, 0, 0, 0}, {1, 1, 2, 2}, 4, " ", var);
    EXPECT_EQ(r.ierr, status) << nitmax;
  }
  // A chi-square above CHIMAX ends the fit from the third pass on (status
  // 3), after the pass count is tested.
  WWFCTL.setD(wwfctl::kChimax, 1e-9);
  for (const auto& [nitmax, status] : {std::pair{3, 3}, std::pair{2, 1}}) {
    WWFCTL.I(wwfctl::kNitmax) = nitmax;
    r = fit(4, 0, par, {0, 0, 0, 0}, {1, 1, 2, 2}, 4, " ", var);
    EXPECT_EQ(r.ierr, status) << nitmax;
  }
}

TEST_F(WwFitTest, StepFactorGrowsByATenthAfterAGoodPass) {
  // Three jets and a neutrino far from the W masses: the step factor halves
  // on the passes that make the constraints worse and grows by 0.1 on the
  // good ones, so the fit converges on its eleventh pass.
  const std::vector<float> par = {10.1534491f, 0.457282662f, 4.28397942f, 58.0307503f, 0.761343241f,
                                  5.02280951f, 64.0501709f,  -0.808445334f, 1.85104072f};
  std::vector<float> var(12, 0.0609323755f * 0.0609323755f);
  for (int k = 0; k < 12; k += 3) var[k] = 10.4148998f * 10.4148998f;
  for (const auto& [nitmax, status] : {std::pair{11, 0}, std::pair{10, 1}}) {
    WWFCTL.I(wwfctl::kNitmax) = nitmax;
    const Result r = fit(4, 1, par, {0, 0, 0, 0}, {1, 1, 2, 2}, 4, " ", var);
    EXPECT_EQ(r.ierr, status) << nitmax;
  }
}

// The fit on generated W pairs: pulls of mean 0 and width 1, a flat
// probability and the fitted masses nearer the generated ones.
TEST_F(WwFitTest, PullsAndProbabilityOnGeneratedWPairs) {
  struct Case {
    wwfig::Hyp h;
    const char* what;
    int ndf;
  };
  for (const Case& c : {Case{wwfig::Hyp::C4, "4C", 4}, Case{wwfig::Hyp::C5, "5C", 5}, Case{wwfig::Hyp::C6, "6C", 6},
                        Case{wwfig::Hyp::Qqlv4, "qqlv 4C", 1}, Case{wwfig::Hyp::Qqlv5, "qqlv 5C", 2},
                        Case{wwfig::Hyp::Qqlv5Excluded, "qqlv 5C, lepton p excluded", 1}}) {
    SCOPED_TRACE(c.what);
    const wwfig::Figures f = wwfig::run(c.h, 300, 189.0);
    EXPECT_GT(f.fitted, 0.95 * f.events);
    EXPECT_EQ(f.ndf, c.ndf);
    EXPECT_NEAR(f.pull_mean, 0.0, 0.12);
    EXPECT_NEAR(f.pull_width, 1.0, 0.08);
    EXPECT_NEAR(f.prob_mean, 0.5, 0.06);
    // Flat within about three standard deviations of a bin of 30 (sixty
    // bins in all).
    for (int b = 0; b < 10; ++b) EXPECT_NEAR(f.prob_bins[b], f.fitted / 10.0, 0.6 * f.fitted / 10.0) << b;
    EXPECT_LT(std::fabs(f.dm_mean), 1.0);
    if (c.h == wwfig::Hyp::C4) { EXPECT_LT(f.dm_rms, f.dm_meas_rms); }
  }
}

}  // namespace
