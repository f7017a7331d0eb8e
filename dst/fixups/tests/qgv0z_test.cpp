// The V0 z refit: the choice between the two crossings of the circles, the
// vertex z and its error against the weighted sum formed here from the
// circle geometry, the refit's copies and the DST blocks left as read, and
// on simulated K0s the z pull against the true decay point.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstdint>
#include <vector>

#include "dst/dst.hpp"
#include "dst/blocks.hpp"
#include "dst/fixups/fixups.hpp"
#include "dst/fixups/qgdx.hpp"
#include "dst/fixups/tests/dedx_fixture.hpp"
#include "dst/fixups/tests/gnrl_event.hpp"
#include "dst/fixups/tests/messages.hpp"
#include "dst/fixups/tests/true_helix.hpp"
#include "dst/fixups/tests/vertex_job.hpp"
#include "dst/qg.hpp"
#include "dst/qgpos.hpp"
#include "framework/blocks.hpp"
#include "libs/qw.hpp"
#include "testing/job_fixture.hpp"
#include "tools/samples/samples.hpp"

namespace {

using fixups::iword;
using fixups::rword;
using fixuptest::kPi;
constexpr float kBz = 4.35f;

using Words = std::array<float, 79>;
float& at(Words& w, int pos) { return w[pos - 1]; }
float at(const Words& w, int pos) { return w[pos - 1]; }

// The real words of a track leaving point v with momentum p: the helix
// about the origin, s-z errors with the correlation of a track measured
// from about 60 cm out.
Words track(const std::array<float, 3>& v, const std::array<float, 3>& p, float q) {
  const auto& c = QGCRPA;
  const fixuptest::Helix th = fixuptest::true_helix(p.data(), q, v.data(), kBz);
  const float h[5] = {float(th[0]), float(th[1]), float(th[2]), float(th[3]), float(th[4])};
  Words w{};
  const int hw[5] = {c.JCKAPP, c.JCPHI0, c.JCD0, c.JCTLAM, c.JCZ0};
  for (int j = 0; j < 5; ++j) at(w, hw[j]) = h[j];
  at(w, c.JCEM11) = 1e-9f, at(w, c.JCEM22) = 1e-6f, at(w, c.JCEM33) = 1e-4f;
  at(w, c.JCEM44) = 1e-4f, at(w, c.JCEM54) = -6e-3f, at(w, c.JCEM55) = 0.5f;
  const float pt = std::hypot(p[0], p[1]);
  at(w, c.JCPX) = pt * std::cos(h[1]), at(w, c.JCPY) = pt * std::sin(h[1]), at(w, c.JCPZ) = p[2];
  at(w, c.JCP) = std::sqrt(pt * pt + p[2] * p[2]);
  at(w, c.JCR1) = std::hypot(v[0], v[1]) + 2;
  at(w, c.JCDEDX) = 7.0f, at(w, c.JCDDED) = 0.35f;
  return w;
}

// Arc length along the circle of a track from its point of closest
// approach to the origin to (x, y), within half a turn either way.
double arc(const Words& w, double x, double y) {
  const auto& c = QGCRPA;
  const double k = at(w, c.JCKAPP), phi0 = at(w, c.JCPHI0), d0 = at(w, c.JCD0);
  const double rho = 1 / (2 * k);
  const double xc = -(d0 + rho) * std::sin(phi0), yc = (d0 + rho) * std::cos(phi0);
  const double px = -d0 * std::sin(phi0) - xc, py = d0 * std::cos(phi0) - yc;
  const double qx = x - xc, qy = y - yc;
  return rho * std::atan2(px * qy - py * qx, px * qx + py * qy);
}

// The vertex z and its error as the two tracks and the primary vertex
// weigh them.
std::array<double, 2> weighted_z(const Words& w1, const Words& w2, double x, double y, const float pv[3],
                                 const float p1[3], const float p2[3]) {
  const auto& c = QGCRPA;
  double num = 0, den = 0, var = 0, ptsum = 0;
  for (const Words* w : {&w1, &w2}) {
    const double pt = std::hypot(at(*w, c.JCPX), at(*w, c.JCPY));
    const double r = std::fabs(at(*w, c.JCEM54) / at(*w, c.JCEM44)), s = arc(*w, x, y);
    num += (at(*w, c.JCTLAM) * r + at(*w, c.JCZ0)) * pt / (r - s);
    den += pt / (r - s);
    var += pt * pt * (s / r) * (s / r) *
           (2 * r * at(*w, c.JCEM54) + r * r * at(*w, c.JCEM44) + at(*w, c.JCEM55));
    ptsum += pt;
  }
  const double ptv = std::hypot(p1[0] + p2[0], p1[1] + p2[1]), len = std::hypot(x - pv[0], y - pv[1]);
  num += pv[2] * ptv / len;
  den += ptv / len;
  return {num / den, std::sqrt(var) / ptsum};
}

class Qgv0z : public xtavo_test::JobTest {
 protected:
  void SetUp() override {
    JobTest::SetUp();
    fixuptest::vertex_package_ready();
    RECNTL.I(rec::kLimitS) = 0;
    for (int s = 2; s <= 6; ++s) RECNTL.I(s) = 1000000;
    saved_cro = CRO, saved_par = DXPAR, saved_dat = DXDAT;
    event({});  // the position tables of the version
  }
  void TearDown() override {
    CRO = saved_cro, DXPAR = saved_par, DXDAT = saved_dat;
    RCLINK.I(lk::kMC) = 0;
    JobTest::TearDown();
  }
  decltype(CRO) saved_cro;
  decltype(DXPAR) saved_par;
  decltype(DXDAT) saved_dat;

  // A DST event of the given tracks' real words (FTYP 2) with a GNRL vertex.
  static void event(const std::vector<Words>& trks) {
    fixuptest::gnrl_event({.exp = 1007, .run = 100, .event = 1, .ebea = 45.6f, .bz = kBz});
    dedxtest::simulated_1995(1);
    const std::pair<int, float> v[] = {{QGGRPA.JGVX, 0.0f}, {QGGRPA.JGVY, 0.0f}, {QGGRPA.JGVZ, 2.0f},
                                       {QGGRPA.JGVE11, 9e-6f}, {QGGRPA.JGVE22, 4e-6f}, {QGGRPA.JGVE33, 1e-4f}};
    for (auto [w, x] : v) fixups::set_rword("GNRL", 1, w, x);
    for (std::size_t k = 0; k < trks.size(); ++k) {
      std::vector<int32_t> iw(QGCIPA.NCI);
      std::vector<float> rw(QGCRPA.NCR);
      iw[QGCIPA.JCNHCJ - 1] = 120, iw[QGCIPA.JCFTYP - 1] = 2, iw[QGCIPA.JCNHDE - 1] = 100;
      for (int j = 0; j < QGCRPA.NCR && j < 79; ++j) rw[j] = trks[k][j];
      int a, b;
      QGSBLK("CTRK", int(k) + 1, QGCIPA.NCI, iw.data(), a, QGCRPA.NCR, rw.data(), b);
    }
    QGFUNS();
  }
  static std::vector<uint32_t> block(int k) {
    std::vector<uint32_t> w;
    for (int j = 1; j <= QGCRPA.NCR; ++j) {
      const float x = rword("CTRK", k, j);
      w.push_back(std::bit_cast<uint32_t>(x));
    }
    for (int j = 1; j <= QGCIPA.NCI; ++j) w.push_back(static_cast<uint32_t>(iword("CTRK", k, j)));
    return w;
  }
};

// A pi+ pi- pair from a decay 7.8 cm out of a particle from (0, 0, 2): their
// circles cross at the decay point (the inner crossing) and once more on
// the flight line, behind the origin. Momenta turned away from the flight
// line move the second crossing off it.
struct Pair {
  Words w1, w2;
  float xp[6], rsq[2];
};
Pair decay_pair(float dx = 0, float turn = 0) {
  Pair p;
  const float c = std::cos(turn), s = std::sin(turn);
  p.w1 = track({6.0f + dx, 5.0f, 3.0f}, {0.2475f * c - 0.055f * s, 0.2475f * s + 0.055f * c, 0.0825f}, 1);
  p.w2 = track({6.0f + dx, 5.0f, 3.0f}, {0.0825f * c - 0.22f * s, 0.0825f * s + 0.22f * c, -0.0275f}, -1);
  float h1[5], h2[5], dz[2];
  const int hw[5] = {QGCRPA.JCKAPP, QGCRPA.JCPHI0, QGCRPA.JCD0, QGCRPA.JCTLAM, QGCRPA.JCZ0};
  for (int j = 0; j < 5; ++j) h1[j] = at(p.w1, hw[j]), h2[j] = at(p.w2, hw[j]);
  int ierr = 0;
  QWXINT(h1, h2, p.rsq, p.xp, dz, ierr);
  EXPECT_EQ(ierr, 0);
  return p;
}

// The directions of a summed transverse momentum that put the crossings of
// a pair in front or behind, and the crossing radii.
struct Geometry {
  Pair p;
  std::array<double, 2> split, ahead;  // first in front, second behind; both in front
  float fr1, fr2, tie = NAN;           // tie: a mean radius equally far from both, if any
};
Geometry geometry(float dx) {
  Geometry g{decay_pair(dx, 0.5f), {}, {}, 0, 0};
  const double ax = g.p.xp[0], ay = g.p.xp[1], bx = g.p.xp[3], by = g.p.xp[4];
  const double r1 = std::hypot(ax, ay), r2 = std::hypot(bx, by);
  const double dot = (ax * bx + ay * by) / (r2 * r2), eps = 0.05;
  g.split = {ax - dot * bx - eps * bx, ay - dot * by - eps * by};
  g.ahead = {ax / r1 + bx / r2, ay / r1 + by / r2};
  g.fr1 = std::sqrt(g.p.rsq[0]), g.fr2 = std::sqrt(g.p.rsq[1]);
  float up = static_cast<float>((r1 + r2) / 2), down = up;
  for (int i = 0; i < 4096; ++i, up = std::nextafter(up, g.fr2), down = std::nextafter(down, g.fr1)) {
    if (std::fabs(g.fr2 - up) == std::fabs(g.fr1 - up)) return g.tie = up, g;
    if (std::fabs(g.fr2 - down) == std::fabs(g.fr1 - down)) return g.tie = down, g;
  }
  return g;
}

TEST_F(Qgv0z, CrossingChosen) {
  const Geometry base = geometry(0);
  ASSERT_NEAR(base.p.xp[0], 6.0f, 1e-3);
  ASSERT_NEAR(base.p.xp[1], 5.0f, 1e-3);
  // Radii equally far to the last bit need a geometry that has such a mean.
  Geometry tied = base;
  for (int i = 1; i < 100 && std::isnan(tied.tie); ++i) tied = geometry(0.001f * i);
  ASSERT_FALSE(std::isnan(tied.tie));
  struct Case {
    const char* what;
    const Geometry* g;
    std::array<double, 2> sum;
    float r1mean;
    std::array<bool, 2> front;
    int want;  // 1 or 2
  } cases[] = {
      {"first in front, second behind, radii for the second", &base, base.split, base.fr2, {true, false}, 1},
      {"first behind, second in front, radii for the first", &base, {-base.split[0], -base.split[1]}, base.fr1,
       {false, true}, 2},
      {"both in front, equally far", &tied, tied.ahead, tied.tie, {true, true}, 2},
      {"both in front, the first nearer", &base, base.ahead, base.fr1, {true, true}, 1},
      {"both in front, the second nearer", &base, base.ahead, base.fr2, {true, true}, 2},
      {"both behind", &base, {-base.ahead[0], -base.ahead[1]}, base.fr1, {false, false}, 2},
  };
  const auto& c = QGCRPA;
  const float pv[3] = {0.0f, 0.0f, 2.0f};
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    Pair p = k.g->p;
    const float* xp = p.xp;
    // Half the summed momentum on each track, the first radii as asked.
    for (Words* w : {&p.w1, &p.w2}) {
      at(*w, c.JCPX) = static_cast<float>(k.sum[0] / 2), at(*w, c.JCPY) = static_cast<float>(k.sum[1] / 2);
      at(*w, c.JCR1) = k.r1mean;
    }
    const bool front1 = xp[0] * k.sum[0] + xp[1] * k.sum[1] >= 0, front2 = xp[3] * k.sum[0] + xp[4] * k.sum[1] >= 0;
    ASSERT_EQ(front1, k.front[0]) << xp[0] << " " << xp[1] << " " << xp[3] << " " << xp[4];
    ASSERT_EQ(front2, k.front[1]);
    float v[3] = {}, sigz = -1, s[2] = {}, p1[3] = {}, p2[3] = {};
    int ierr = 1;
    QGV0Z(p.w1.data(), p.w2.data(), pv, v, sigz, s, p1, p2, ierr);
    ASSERT_EQ(ierr, 0);
    EXPECT_EQ(v[0], xp[3 * (k.want - 1)]);
    EXPECT_EQ(v[1], xp[3 * (k.want - 1) + 1]);
    // The momenta along each circle at the chosen point, the arc lengths
    // there and the z the tracks and the primary vertex weigh.
    for (int t = 0; t < 2; ++t) {
      const Words& w = t == 0 ? p.w1 : p.w2;
      const float* pk = t == 0 ? p1 : p2;
      EXPECT_NEAR(s[t], arc(w, v[0], v[1]), 1e-3) << t;
      const double pt = std::hypot(at(w, c.JCPX), at(w, c.JCPY));
      const double phi = at(w, c.JCPHI0) + 2 * at(w, c.JCKAPP) * arc(w, v[0], v[1]);
      EXPECT_NEAR(pk[0], pt * std::cos(phi), 1e-4 * pt) << t;
      EXPECT_NEAR(pk[1], pt * std::sin(phi), 1e-4 * pt) << t;
      EXPECT_EQ(pk[2], at(w, c.JCPZ)) << t;
    }
    const auto want = weighted_z(p.w1, p.w2, v[0], v[1], pv, p1, p2);
    EXPECT_NEAR(v[2], want[0], 1e-4 * (1 + std::fabs(want[0])));
    EXPECT_NEAR(sigz, want[1], 1e-4 * want[1]);
  }
}

TEST_F(Qgv0z, NoCrossingAndDegenerateVertices) {
  const auto& c = QGCRPA;
  const float pv[3] = {0.0f, 0.0f, 2.0f};
  Pair p = decay_pair();
  struct Case {
    const char* what;
    void (*change)(Pair&, float* pvx);
    int qgv0z, qgv0zf;
  } cases[] = {
      {"circles about one centre",
       [](Pair& q, float*) {
         // Twice the curvature, the centre kept.
         const auto& c = QGCRPA;
         const float k = at(q.w1, c.JCKAPP);
         at(q.w2, c.JCKAPP) = 2 * k, at(q.w2, c.JCPHI0) = at(q.w1, c.JCPHI0);
         at(q.w2, c.JCD0) = at(q.w1, c.JCD0) + 1 / (2 * k) - 1 / (4 * k);
       },
       -1, -2},
      {"no s-z correlation", [](Pair& q, float*) { at(q.w1, QGCRPA.JCEM54) = 0; }, -2, -2},
      {"no dip error", [](Pair& q, float*) { at(q.w2, QGCRPA.JCEM44) = 0; }, -2, -2},
      {"the vertex on the primary", [](Pair& q, float* x) { x[0] = q.xp[0], x[1] = q.xp[1]; }, -2, -2},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    Pair q = p;
    float pvx[3] = {pv[0], pv[1], pv[2]};
    k.change(q, pvx);
    float v[3] = {-5, -5, -5}, sigz = -5, s[2] = {}, p1[3] = {-5, -5, -5}, p2[3] = {-5, -5, -5};
    int ierr = 0;
    QGV0Z(q.w1.data(), q.w2.data(), pvx, v, sigz, s, p1, p2, ierr);
    EXPECT_EQ(ierr, k.qgv0z);
    EXPECT_EQ(v[2], -5.0f);
    EXPECT_EQ(sigz, -5.0f);
    // Through the DST: the same refusal, the copies without a refit.
    event({q.w1, q.w2});
    const auto b1 = block(1), b2 = block(2);
    int32_t iw1[22], iw2[22];
    float rw1[79], rw2[79];
    QGV0ZF(1, 2, pvx, iw1, iw2, rw1, rw2, v, sigz, p1, p2, ierr);
    EXPECT_EQ(ierr, k.qgv0zf);
    EXPECT_EQ(rw1[c.JCTLAM - 1], at(q.w1, c.JCTLAM));
    EXPECT_EQ(block(1), b1);
    EXPECT_EQ(block(2), b2);
  }
  // A block missing.
  event({p.w1});
  int32_t iw1[22], iw2[22];
  float rw1[79], rw2[79], v[3], sigz, p1[3], p2[3];
  int ierr = 0;
  QGV0ZF(1, 2, pv, iw1, iw2, rw1, rw2, v, sigz, p1, p2, ierr);
  EXPECT_EQ(ierr, -1);
}

TEST_F(Qgv0z, RefitCopiesAndTheDstAsRead) {
  const auto& c = QGCRPA;
  const float pv[3] = {0.0f, 0.0f, 2.0f};
  Pair p = decay_pair();
  at(p.w2, c.JCDEDX) = 0, at(p.w2, c.JCDDED) = 0.25f;
  // Weights of the dE/dx update: the tables, the copy as reconstructed and
  // the event's own update first, as the fix-up chain leaves it.
  dedxtest::fresh_tables();
  event({p.w1, p.w2});
  QGFIXI();
  QGFIX(10);
  int st = 0;
  QGDXUP(st);
  ASSERT_EQ(st, 0) << out;
  const auto b1 = block(1), b2 = block(2);
  const Words d1 = [] { Words w; for (int j = 1; j <= 79; ++j) w[j - 1] = rword("CTRK", 1, j); return w; }();
  const Words d2 = [] { Words w; for (int j = 1; j <= 79; ++j) w[j - 1] = rword("CTRK", 2, j); return w; }();

  int32_t iw1[22], iw2[22];
  float rw1[79], rw2[79], v[3], sigz = 0, p1[3], p2[3];
  int ierr = 1;
  QGV0ZF(1, 2, pv, iw1, iw2, rw1, rw2, v, sigz, p1, p2, ierr);
  ASSERT_EQ(ierr, 0) << out;
  EXPECT_EQ(block(1), b1);
  EXPECT_EQ(block(2), b2);
  EXPECT_NEAR(v[2], 3.0f, 0.05f);
  // Each copy: the s-z line through the vertex point, PZ, P and DP from it.
  const Words* dst[2] = {&d1, &d2};
  const float* rw[2] = {rw1, rw2};
  const float* pk[2] = {p1, p2};
  float s[2];
  for (int t = 0; t < 2; ++t) {
    SCOPED_TRACE(t);
    const Words& d = *dst[t];
    const float sz[2] = {at(d, c.JCTLAM), at(d, c.JCZ0)};
    const float csz[3] = {at(d, c.JCEM44), at(d, c.JCEM54), at(d, c.JCEM55)};
    s[t] = static_cast<float>(arc(d, v[0], v[1]));
    float szo[2], cszo[3], dchi;
    int fail = 0;
    QWTCSZ(sz, csz, s[t], v[2], sigz, szo, cszo, dchi, fail);
    EXPECT_NEAR(rw[t][c.JCTLAM - 1], szo[0], 1e-5);
    EXPECT_NEAR(rw[t][c.JCZ0 - 1], szo[1], 1e-4);
    EXPECT_NEAR(rw[t][c.JCEM55 - 1], cszo[2], 1e-6);
    const double pz = at(d, c.JCPZ) * rw[t][c.JCTLAM - 1] / at(d, c.JCTLAM);
    EXPECT_FLOAT_EQ(rw[t][c.JCPZ - 1], pz);
    EXPECT_FLOAT_EQ(pk[t][2], pz);
    const double px = at(d, c.JCPX), py = at(d, c.JCPY), pp = std::sqrt(px * px + py * py + pz * pz);
    EXPECT_FLOAT_EQ(rw[t][c.JCP - 1], pp);
    const double tl = rw[t][c.JCTLAM - 1];
    const double dp = std::sqrt(pp * pp / (at(d, c.JCKAPP) * at(d, c.JCKAPP)) * at(d, c.JCEM11) +
                                std::pow(pz, 4) / (pp * pp * tl * tl) * rw[t][c.JCEM44 - 1]);
    EXPECT_NEAR(rw[t][c.JCDP - 1], dp, 1e-5 * dp);
    for (int w : {c.JCWDE, c.JCWDMU, c.JCWDPI, c.JCWDK, c.JCWDP})
      EXPECT_EQ(rw[t][w - 1], at(d, w)) << "weights of the DST's dE/dx";
  }
  // No dE/dx: DEDX and DDED as they were.
  EXPECT_EQ(rw2[c.JCDEDX - 1], 0.0f);
  EXPECT_EQ(rw2[c.JCDDED - 1], 0.25f);
  for (int j = 0; j < 22; ++j) EXPECT_EQ(iw1[j], iword("CTRK", 1, j + 1)) << j;

  // Without the reconstruction's copy the update fails: both messages,
  // no weights, the update's code.
  event({p.w1, p.w2});
  out.clear();
  QGV0ZF(1, 2, pv, iw1, iw2, rw1, rw2, v, sigz, p1, p2, ierr);
  EXPECT_EQ(ierr, 6);
  EXPECT_TRUE(fixuptest::reported(lines(), "QGV0ZF", 1, 'W', "QGDXBT unable to update dE/dx weights for track  1"))
      << out;
  EXPECT_TRUE(fixuptest::reported(lines(), "QGV0ZF", 2, 'W', "QGDXBT unable to update dE/dx weights for track  2"))
      << out;
  for (int w : {c.JCWDE, c.JCWDMU, c.JCWDPI, c.JCWDK, c.JCWDP}) EXPECT_EQ(rw1[w - 1], 0.0f);
}

TEST_F(Qgv0z, SecondRefitFailingLeavesBothDedx) {
  // The second track's s-z covariance not positive: its z refit fails after
  // the first one's succeeded, and neither copy's dE/dx has been moved to
  // the new dip.
  const auto& c = QGCRPA;
  const float pv[3] = {0.0f, 0.0f, 2.0f};
  // The two tracks 1 cm apart in z at the vertex: each refit moves its dip.
  Pair p = decay_pair();
  at(p.w1, c.JCZ0) += 0.5f, at(p.w2, c.JCZ0) -= 0.5f;
  const Pair whole = p;
  at(p.w2, c.JCEM55) = 0.35f;
  // An old dE/dx parametrisation, whose value follows the dip.
  struct OldDedx {
    decltype(DXPAR) saved = DXPAR;
    OldDedx() { DXPAR.I(dxp::kVersion) = 201; }
    ~OldDedx() { DXPAR = saved; }
  } old_dedx;
  event({p.w1, p.w2});
  int32_t iw1[22], iw2[22];
  float rw1[79], rw2[79], v[3], sigz = 0, p1[3], p2[3];
  int ierr = 0;
  QGV0ZF(1, 2, pv, iw1, iw2, rw1, rw2, v, sigz, p1, p2, ierr);
  ASSERT_EQ(ierr, -3) << out;
  EXPECT_NE(rw1[c.JCTLAM - 1], at(p.w1, c.JCTLAM));
  EXPECT_EQ(rw1[c.JCDEDX - 1], 7.0f);
  EXPECT_EQ(rw1[c.JCDDED - 1], 0.35f);
  EXPECT_EQ(rw2[c.JCDEDX - 1], 7.0f);
  // The same pair refitted whole moves the first track's dE/dx.
  event({whole.w1, whole.w2});
  QGV0ZF(1, 2, pv, iw1, iw2, rw1, rw2, v, sigz, p1, p2, ierr);
  ASSERT_GE(ierr, 0) << out;
  EXPECT_NE(rw1[c.JCDEDX - 1], 7.0f);
}

TEST_F(Qgv0z, ConstrainedTracksGiveTheSameRefit) {
  const float pv[3] = {0.0f, 0.0f, 2.0f};
  Pair p = decay_pair();
  event({p.w1, p.w2});
  int32_t iw1[22], iw2[22];
  float rw1[79], rw2[79], v[3], sigz, p1[3], p2[3];
  int ierr = 0;
  QGV0ZF(1, 2, pv, iw1, iw2, rw1, rw2, v, sigz, p1, p2, ierr);
  const float z = v[2], ez = sigz, tl = rw1[QGCRPA.JCTLAM - 1];
  // Both tracks given the primary-vertex z constraint first.
  int err = 0;
  QGCTRE(0, 1, 0, err);
  ASSERT_EQ(err, 0) << out;
  ASSERT_NE(iword("CTRK", 1, QGCIPA.JCFTYP) & 16, 0);
  ASSERT_NE(rword("CTRK", 1, QGCRPA.JCTLAM), tl);
  QGV0ZF(1, 2, pv, iw1, iw2, rw1, rw2, v, sigz, p1, p2, ierr);
  EXPECT_NEAR(v[2], z, 1e-3);
  EXPECT_NEAR(sigz, ez, 1e-3 * ez);
  EXPECT_NEAR(rw1[QGCRPA.JCTLAM - 1], tl, 1e-5);
  EXPECT_EQ(iw1[QGCIPA.JCFTYP - 1] & 16, 0);
}

// The vertex z the routine finds, as a function of both tracks' helices
// and the primary vertex; NaN where it finds none.
double v0_z(const Words& w1, const Words& w2, const float pv[3]) {
  float v[3], sigz = 0, s[2], p1[3], p2[3];
  int ierr = 0;
  QGV0Z(w1.data(), w2.data(), pv, v, sigz, s, p1, p2, ierr);
  return ierr == 0 ? double(v[2]) : NAN;
}

// The error of that z propagated in full: the five helix parameters of each
// track with their covariance and the primary vertex with its own, by
// central differences of a tenth of each parameter's error.
double full_error(const Words& w1, const Words& w2, const float pv[3], const float pve[4]) {
  const auto& c = QGCRPA;
  const int hw[5] = {c.JCKAPP, c.JCPHI0, c.JCD0, c.JCTLAM, c.JCZ0};
  const int em[15] = {c.JCEM11, c.JCEM21, c.JCEM22, c.JCEM31, c.JCEM32, c.JCEM33, c.JCEM41, c.JCEM42,
                      c.JCEM43, c.JCEM44, c.JCEM51, c.JCEM52, c.JCEM53, c.JCEM54, c.JCEM55};
  auto cov = [&](const Words& w, int i, int j) { return double(at(w, em[i >= j ? i * (i + 1) / 2 + j : j * (j + 1) / 2 + i])); };
  double var = 0;
  const Words* w[2] = {&w1, &w2};
  for (int t = 0; t < 2; ++t) {
    double d[5];
    for (int i = 0; i < 5; ++i) {
      const double step = 0.1 * std::sqrt(cov(*w[t], i, i));
      Words up = *w[t], down = *w[t];
      at(up, hw[i]) = float(at(up, hw[i]) + step), at(down, hw[i]) = float(at(down, hw[i]) - step);
      const double zu = t == 0 ? v0_z(up, w2, pv) : v0_z(w1, up, pv);
      const double zd = t == 0 ? v0_z(down, w2, pv) : v0_z(w1, down, pv);
      d[i] = step > 0 ? (zu - zd) / (2 * step) : 0;
    }
    for (int i = 0; i < 5; ++i)
      for (int j = 0; j < 5; ++j) var += d[i] * cov(*w[t], i, j) * d[j];
  }
  // The primary vertex: x, y (VE11, VE21, VE22) and z (VE33).
  const double pc[3][3] = {{pve[0], pve[1], 0}, {pve[1], pve[2], 0}, {0, 0, pve[3]}};
  double d[3];
  for (int i = 0; i < 3; ++i) {
    const double step = 0.1 * std::sqrt(pc[i][i]);
    float up[3] = {pv[0], pv[1], pv[2]}, down[3] = {pv[0], pv[1], pv[2]};
    up[i] = float(up[i] + step), down[i] = float(down[i] - step);
    d[i] = step > 0 ? (v0_z(w1, w2, up) - v0_z(w1, w2, down)) / (2 * step) : 0;
  }
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) var += d[i] * pc[i][j] * d[j];
  return std::sqrt(var);
}

// Simulated K0s: the vertex z against the true decay point, for decays 1 cm
// or more from the primary vertex. The tracks' own z pulls at their point
// of least z error and the estimate's pulls with its error propagated in
// full are 1: the samples' errors and the truth hold. The routine's SIGZ is
// the formula's for tracks measured far beyond the decay, without the
// primary vertex and without the error of the x-y crossing, and the pulls
// with it are about twice as wide.
TEST_F(Qgv0z, KaonPullsOnSimulatedEvents) {
  samples::Generator gen{samples::Config{}};
  std::vector<double> pulls, full, own;
  const auto& c = QGCRPA;
  for (int e = 0; e < 600; ++e) {
    xtavo_test::new_dst_event(420);
    const samples::Event ev = gen.next(samples::Kind::Hadrons);
    if (ev.vertices.empty()) continue;
    samples::book_event(ev);
    CRO.I(cro::kExperiment) = CRO.I(cro::header(hword::kExpt)) = samples::kExperiment;
    QGFUNS();
    const float pv[3] = {float(ev.vertex_fit[0]), float(ev.vertex_fit[1]), float(ev.vertex_fit[2])};
    const float pve[4] = {rword("GNRL", 1, QGGRPA.JGVE11), rword("GNRL", 1, QGGRPA.JGVE21),
                          rword("GNRL", 1, QGGRPA.JGVE22), rword("GNRL", 1, QGGRPA.JGVE33)};
    for (const samples::Vertex& vx : ev.vertices) {
      int32_t iw1[22], iw2[22];
      float rw1[79], rw2[79], v[3], sigz = 0, p1[3], p2[3];
      int ierr = 0;
      QGV0ZF(vx.tracks[0], vx.tracks[1], pv, iw1, iw2, rw1, rw2, v, sigz, p1, p2, ierr);
      EXPECT_TRUE(ierr >= 0 || ierr == -2) << ierr;
      if (ierr < 0) continue;
      const samples::Particle& pion = ev.tree[ev.tracks[vx.tracks[0] - 1].itree - 1];
      if (std::hypot(pion.x0[0] - pv[0], pion.x0[1] - pv[1]) < 1) continue;
      Words w[2];
      for (int t = 0; t < 2; ++t) {
        for (int j = 1; j <= 79; ++j) w[t][j - 1] = rword("CTRK", vx.tracks[t], j);
        // The track's z at its point of least z error against the particle's.
        const samples::Particle& p = ev.tree[ev.tracks[vx.tracks[t] - 1].itree - 1];
        const double r = std::fabs(at(w[t], c.JCEM54) / at(w[t], c.JCEM44));
        const double z = at(w[t], c.JCZ0) + r * at(w[t], c.JCTLAM);
        const double zt = p.x0[2] + (r - arc(w[t], p.x0[0], p.x0[1])) * p.p.pz / p.p.pt();
        own.push_back((z - zt) / std::sqrt(at(w[t], c.JCEM55) + 2 * r * at(w[t], c.JCEM54) + r * r * at(w[t], c.JCEM44)));
      }
      pulls.push_back((v[2] - pion.x0[2]) / sigz);
      full.push_back((v[2] - pion.x0[2]) / full_error(w[0], w[1], pv, pve));
    }
  }
  ASSERT_GT(pulls.size(), 150u);
  // Median and half the central 68 %, robust against the few decays
  // whose crossing is barely defined.
  auto core = [](std::vector<double> x) {
    std::sort(x.begin(), x.end());
    const std::size_t n = x.size();
    return std::array<double, 2>{x[n / 2], (x[n * 84 / 100] - x[n * 16 / 100]) / 2};
  };
  const auto a = core(pulls), b = core(full), t = core(own);
  std::printf("K0s: %zu decays beyond 1 cm, z pull median %.3f width %.3f; with the full error %.3f, %.3f; "
              "the tracks' own z pulls %.3f, %.3f\n",
              pulls.size(), a[0], a[1], b[0], b[1], t[0], t[1]);
  EXPECT_LT(std::fabs(a[0]), 0.3);
  EXPECT_LT(std::fabs(b[0]), 0.3);
  EXPECT_NEAR(t[1], 1.0, 0.1);
  EXPECT_NEAR(b[1], 1.0, 0.15);
  EXPECT_LT(a[1], 2.5);
}

}  // namespace
