// Empty lists, single particles and particles at rest: error flags, no NaN.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "fortran/fortran.hpp"
#include "fortran/intrinsics.hpp"
#include "libs/px.hpp"
#include "libs/zozoz.hpp"
#include "testing/print.hpp"

namespace {

using xtavo_test::Printout;

bool finite(const float* v, int n) {
  for (int i = 0; i < n; ++i)
    if (!std::isfinite(v[i])) return false;
  return true;
}

TEST(Degenerate, EmptyAndSingleParticleLists) {
  Printout cap;
  const float one[5] = {1, 2, 2, 3, 0};
  float t[3], ax[9], e[3], v[9], tt, a3[3];
  int ierr;
  for (int n : {0, 1}) {
    PXLTH4(n, 5, one, t, ax, ierr);
    EXPECT_EQ(ierr, -1) << n;
    PXJSP3(n, 5, one, e, v, ierr);
    EXPECT_EQ(ierr, -1) << n;
    PXLSP3(n, 5, one, e, v, ierr);
    EXPECT_EQ(ierr, -1) << n;
  }
  PXTTH3(0, 5, one, tt, a3, ierr);
  EXPECT_EQ(ierr, -1);
  float pjet[10];
  int njet = 7, ipass[2], ijmul[2];
  PXCONE(0, 5, one, 0.5f, 1.0f, 2, njet, pjet, ipass, ijmul, ierr);
  EXPECT_EQ(ierr, 0);
  EXPECT_EQ(njet, 0);
  PXLCL5(1, 5, one, 1, 1.0f, 1, 2, njet, pjet, ipass, ijmul, ierr);
  EXPECT_EQ(ierr, -1);
  float h0 = 5, h[4];
  PXFOX4(4, 0, 5, one, h0, h, ierr);
  EXPECT_EQ(ierr, -1);
}

TEST(Degenerate, ParticlesAtRest) {
  Printout cap;
  // Two particles at rest (mass 1) and two moving ones.
  std::vector<float> p = {0, 0, 0, 1, 1, 0, 0, 0, 1, 1, 3, 0, 0, 3, 0, -2, 1, 0, 2.236f, 0};
  float t[3], ax[9], e[3], v[9], tt, a3[3];
  int ierr;
  PXLTH4(4, 5, p.data(), t, ax, ierr);
  EXPECT_EQ(ierr, 0);
  EXPECT_TRUE(finite(t, 3) && finite(ax, 9));
  PXTTH3(4, 5, p.data(), tt, a3, ierr);
  EXPECT_TRUE(std::isfinite(tt));
  PXLSP3(4, 5, p.data(), e, v, ierr);
  EXPECT_EQ(ierr, 0);
  EXPECT_TRUE(finite(e, 3));
  float h0, h[3];
  PXFOX4(3, 4, 5, p.data(), h0, h, ierr);
  EXPECT_EQ(ierr, 0);
  EXPECT_TRUE(std::isfinite(h0) && finite(h, 3));
  for (int mode = 1; mode <= 4; ++mode) {
    float pjet[20];
    int njet, ipass[4], ijmul[4];
    PXLCL5(4, 5, p.data(), mode, 1.0f, 1, 4, njet, pjet, ipass, ijmul, ierr);
    if (ierr == 0) {
      EXPECT_TRUE(finite(pjet, 5 * njet)) << mode;
    }
  }
  for (int scheme = 1; scheme <= 6; ++scheme) {
    int mode = scheme, nt = 4;
    YKERN(mode, nt, 5, p.data(), ierr);
    if (ierr == 0) {
      EXPECT_TRUE(finite(YCL.rat(1), 20)) << scheme;
    }
  }
  // All momenta zero: no shapes.
  std::vector<float> rest = {0, 0, 0, 1, 1, 0, 0, 0, 1, 1};
  PXLTH4(2, 5, rest.data(), t, ax, ierr);
  EXPECT_EQ(ierr, -1);
  PXJSP3(2, 5, rest.data(), e, v, ierr);
  EXPECT_EQ(ierr, -1);
  PXLSP3(2, 5, rest.data(), e, v, ierr);
  EXPECT_EQ(ierr, -1);
  float eec[2], er[2], ea[1], eaer[1];
  PXEEC4(2, 5, rest.data(), 2, 2, eec, er, ea, eaer, "X", ierr);
  EXPECT_EQ(ierr, -1);
  float ako, axis[3];
  std::vector<float> par = {1, 0, 0, 1, 0, 2, 0, 0, 2, 0, 0, 0, 0, 0, 0};
  PXAKO4(2, 5, 3, par.data(), 2, ako, axis, ierr);
  EXPECT_EQ(ierr, -1);  // parallel momenta define no plane
  EXPECT_NE(cap.out.find(" PXAKO4: PTOT =  0.0000E+00\n"), std::string::npos);
}

}  // namespace

#include "libs/qw.hpp"

namespace {

TEST(DegenerateGeometry, FiniteResultsOrErrorCodes) {
  Printout cap;
  // Error matrix at the point of closest approach, where the radius is stationary.
  float cov[15] = {};
  for (int k = 1; k <= 5; ++k) cov[qw::pk(k, k) - 1] = 1e-6f;
  const float xe[6] = {-0.5f * std::sin(1.0f), 0.5f * std::cos(1.0f), 0, std::cos(1.0f), std::sin(1.0f), 0};
  float err[21];
  QWERRP(0.002f, 1.0f, 0.5f, 0.0f, 0.0f, cov, xe, err);
  EXPECT_TRUE(finite(err, 21));
  // Moving a helix to the centre of its circle.
  float k, p, d, t, z, co[15];
  QWMOVE(0.01f, 0.0f, 0.0f, 0.1f, 0.0f, cov, 0.0f, 50.0f, 0.0f, 1, k, p, d, t, z, co);
  EXPECT_TRUE(std::isfinite(p) && std::isfinite(d) && std::isfinite(z) && finite(co, 15));
  // A circle centred on the reference point.
  const float h[5] = {0.01f, 0.0f, -50.0f, 0.5f, 0.0f};
  float xo[6] = {3, 3, 3, 3, 3, 3};
  int icode;
  QWEXRD(900.0f, 100.0f, h, xo, icode);
  EXPECT_NE(icode, 1);  // never reaches radius 30
  EXPECT_TRUE(finite(xo, 6));
  const double hd[5] = {0.01, 0.0, -50.0, 0.5, 0.0};
  double kd, pd, dd, td, zd;
  QWMOVD(hd[0], hd[1], hd[2], hd[3], hd[4], nullptr, 3, 4, 0, 0, kd, pd, dd, td, zd, nullptr);
  EXPECT_TRUE(std::isfinite(pd) && std::isfinite(dd) && std::isfinite(zd));
  // Coincident points.
  const float x[5] = {1, 1, 1, 1, 1}, y[5] = {2, 2, 2, 2, 2};
  float kk, phi, d0, chi2;
  int ierr, n = 5;
  QWCHEF(x, y, n, kk, phi, d0, chi2, ierr);
  EXPECT_EQ(ierr, 1);
  float xy[10] = {1, 2, 1, 2, 1, 2, 1, 2, 1, 2}, e[15], par[2], c3[3], res[10];
  for (int i = 0; i < 5; ++i) e[3 * i] = e[3 * i + 2] = 0.01f, e[3 * i + 1] = 0;
  QWSL2F(5, xy, e, par, c3, chi2, res);
  EXPECT_TRUE(finite(par, 2) && finite(c3, 3) && std::isfinite(chi2));
  const float sig[5] = {0.1f, 0.1f, 0.1f, 0.1f, 0.1f}, ang[5] = {};
  float rad[5] = {}, xr, yr, cr, sr, di, sp, cu, cb[6], c6[6], s[5];
  n = 5;
  QWBILF(x, y, sig, ang, rad, n, 1, 0.14f, 4.35f, xr, yr, cr, sr, di, sp, cu, cb, kk, phi, d0, c6,
         chi2, res, s, ierr);
  EXPECT_EQ(ierr, 1);
  // A straight track in the invariant mass; two tracks of opposite momentum.
  const float pars[6] = {0.0f, 1.0f, 0.0f, 0.001f, 1.0f, 0.0f}, cps[12] = {}, mass[2] = {};
  float am, dm;
  QWDELM(2, 4.35f, pars, cps, mass, am, dm, ierr);
  EXPECT_EQ(ierr, -2);
  EXPECT_TRUE(std::isfinite(am) && std::isfinite(dm));
  float hel[10] = {0.001f, 0.0f, 0.0f, 0.0f, 0.0f, 0.001f, fortran::pi<float>, 0.0f, 0.0f, 0.0f};
  float c30[30] = {}, hn[5], cn[15];
  const float v[3] = {0, 0, 1};
  QWATRK(v, 0.01f, 4.35f, hel, c30, hn, cn);
  EXPECT_TRUE(finite(hn, 5) && finite(cn, 15));
}

}  // namespace

#include <cstring>
#include <limits>
#include <random>

namespace {

// Output words followed by guard words that no routine may touch.
template <class T>
struct Guarded {
  static constexpr int kGuards = 16;
  static constexpr T kGuard = T(-12345);
  std::vector<T> w;
  int n;
  explicit Guarded(int size) : w(size + kGuards, kGuard), n(size) {}
  T* data() { return w.data(); }
  T& operator[](int i) { return w[i]; }
  bool intact() const {
    for (int i = n; i < n + kGuards; ++i)
      if (w[i] != kGuard) return false;
    return true;
  }
};

// Arrays with huge, infinite and undefined words end with a result or one
// of the routine's error codes: no routine loops for ever, writes past its
// output arrays or into its input, or finds more jets than it was given
// room for. (Undefined words may give undefined results.)
TEST(Degenerate, GarbageArraysTerminate) {
  Printout cap;
  std::mt19937 rng(99);
  std::uniform_int_distribution<int> pick(0, 9);
  std::normal_distribution<float> g;
  const float specials[4] = {std::numeric_limits<float>::infinity(), -1e30f,
                             std::numeric_limits<float>::quiet_NaN(), 0.0f};
  constexpr int kMaxJets = 30;
  auto check = [](const char* who, int ierr, std::initializer_list<int> codes, bool intact) {
    EXPECT_NE(std::find(codes.begin(), codes.end(), ierr), codes.end()) << who << " ierr " << ierr;
    EXPECT_TRUE(intact) << who << " wrote past its output";
  };
  for (int trial = 0; trial < 40; ++trial) {
    SCOPED_TRACE(trial);
    const int n = 3 + trial % 20;
    std::vector<float> p(5 * n + 5);
    for (float& w : p) w = pick(rng) == 0 ? specials[pick(rng) % 4] : g(rng);
    for (int i = 0; i < n; ++i) p[5 * i + 3] = std::fabs(p[5 * i + 3]) + 3;
    const std::vector<float> given = p;
    int ierr = 0;
    {
      Guarded<float> t(3), ax(9);
      PXLTH4(n, 5, p.data(), t.data(), ax.data(), ierr);
      check("PXLTH4", ierr, {0, -1}, t.intact() && ax.intact());
    }
    {
      float tt = 0;
      Guarded<float> a3(3);
      PXTTH3(n, 5, p.data(), tt, a3.data(), ierr);
      check("PXTTH3", ierr, {0, -1}, a3.intact());
    }
    {
      Guarded<float> e(3), v(9);
      PXJSP3(n, 5, p.data(), e.data(), v.data(), ierr);
      check("PXJSP3", ierr, {0, -1, 2}, e.intact() && v.intact());  // 2: not diagonalised
      PXLSP3(n, 5, p.data(), e.data(), v.data(), ierr);
      check("PXLSP3", ierr, {0, -1}, e.intact() && v.intact());
    }
    {
      float h0 = 0;
      Guarded<float> h(4);
      PXFOX4(4, n, 5, p.data(), h0, h.data(), ierr);
      check("PXFOX4", ierr, {0, -1}, h.intact());
    }
    for (int mode = 0; mode <= 4; ++mode) {
      Guarded<float> pjet(5 * kMaxJets);
      Guarded<int> ipass(n), ijmul(kMaxJets);
      int njet = -1;
      if (mode == 0)
        PXCONE(n, 5, p.data(), 0.7f, 1.0f, kMaxJets, njet, pjet.data(), ipass.data(), ijmul.data(), ierr);
      else
        PXLCL5(n, 5, p.data(), mode, 1.0f, 1, kMaxJets, njet, pjet.data(), ipass.data(), ijmul.data(), ierr);
      const char* who = mode == 0 ? "PXCONE" : "PXLCL5";
      check(who, ierr, {0, -1}, pjet.intact() && ipass.intact() && ijmul.intact());
      if (ierr == 0) {
        EXPECT_GE(njet, 0) << who;
        EXPECT_LE(njet, kMaxJets) << who;
      }
    }
    int scheme = 1 + trial % 6, nt = n;
    YKERN(scheme, nt, 5, p.data(), ierr);
    check("YKERN", ierr, {0, -1}, true);
    if (ierr == 0) {
      EXPECT_GE(nt, 0);
      EXPECT_LE(nt, n);
      const int njet = std::min(3, nt);
      float ymin = 0;
      Guarded<float> axes(10 * njet), tree(5000);
      Guarded<int> iasso(nt);
      YREAS(njet, axes.data(), ymin, iasso.data(), ierr);
      check("YREAS", ierr, {0, -1, -2}, axes.intact() && iasso.intact());  // -2: an empty jet
      YTREE(0, tree.data(), ierr);
      check("YTREE", ierr, {0, -1}, tree.intact());
    }
    EXPECT_EQ(std::memcmp(p.data(), given.data(), p.size() * sizeof(float)), 0) << "input changed";
  }
}

}  // namespace
