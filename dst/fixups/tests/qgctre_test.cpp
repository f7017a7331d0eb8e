// The refit of DST tracks: the constraint cases on hand-made tracks, and on
// sample hadron events the vertex constraints against the true helices with
// the constrained covariance computed here from the circle and line
// geometry.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdint>
#include <vector>

#include "dst/dst.hpp"
#include "dst/blocks.hpp"
#include "dst/fixups/fixups.hpp"
#include "dst/fixups/qgdx.hpp"
#include "dst/fixups/tests/true_helix.hpp"
#include "dst/fixups/tests/gnrl_event.hpp"
#include "dst/qg.hpp"
#include "dst/qgpos.hpp"
#include "libs/qw.hpp"
#include "framework/blocks.hpp"
#include "framework/services.hpp"
#include "testing/commands.hpp"
#include "testing/job_fixture.hpp"
#include "tools/samples/samples.hpp"

namespace {

using fixuptest::Helix;
using fixuptest::true_helix;
using fixuptest::kPi;

double wrap(double d) { return d - 2 * kPi * std::round(d / (2 * kPi)); }

using fixups::iword;
using fixups::rword;
void set_r(const char* type, int k, int w, float v) { fixups::set_rword(type, k, w, v); }
void set_i(const char* type, int k, int w, int v) { fixups::set_iword(type, k, w, v); }

// The circle of a helix: centre and signed radius.
struct Circle {
  double xc, yc, rho;
};
Circle circle(double k, double phi0, double d0) {
  const double rho = 1 / (2 * k);
  return {-(d0 + rho) * std::sin(phi0), (d0 + rho) * std::cos(phi0), rho};
}
// Distance of (x, y) from the circle, and the arc from the point of closest
// approach to the origin to the foot of (x, y) along the motion.
double distance(double k, double phi0, double d0, double x, double y) {
  const Circle c = circle(k, phi0, d0);
  return std::hypot(x - c.xc, y - c.yc) - std::fabs(c.rho);
}
double arc(double k, double phi0, double d0, double x, double y) {
  const Circle c = circle(k, phi0, d0);
  const double px = -d0 * std::sin(phi0) - c.xc, py = d0 * std::cos(phi0) - c.yc;
  const double qx = x - c.xc, qy = y - c.yc;
  return c.rho * std::atan2(px * qy - py * qx, px * qx + py * qy);
}

using Cov = std::array<std::array<double, 5>, 5>;
// C - C g g^T C / (g^T C g + var) over the first n parameters from the
// offset o: one measured combination g of variance var added.
Cov constrain(const Cov& c, const std::vector<double>& g, int o, double var) {
  const int n = static_cast<int>(g.size());
  std::vector<double> cg(n, 0);
  double gcg = var;
  for (int i = 0; i < n; ++i)
    for (int j = 0; j < n; ++j) cg[i] += c[o + i][o + j] * g[j];
  for (int i = 0; i < n; ++i) gcg += g[i] * cg[i];
  Cov out = c;
  for (int i = 0; i < n; ++i)
    for (int j = 0; j < n; ++j) out[o + i][o + j] -= cg[i] * cg[j] / gcg;
  return out;
}

const int* helix_words() {
  static const int w[5] = {QGCRPA.JCKAPP, QGCRPA.JCPHI0, QGCRPA.JCD0, QGCRPA.JCTLAM, QGCRPA.JCZ0};
  return w;
}
Helix helix(int k) {
  Helix h;
  for (int j = 0; j < 5; ++j) h[j] = rword("CTRK", k, helix_words()[j]);
  return h;
}
Cov cov(int k) {
  const int em[15] = {QGCRPA.JCEM11, QGCRPA.JCEM21, QGCRPA.JCEM22, QGCRPA.JCEM31, QGCRPA.JCEM32,
                      QGCRPA.JCEM33, QGCRPA.JCEM41, QGCRPA.JCEM42, QGCRPA.JCEM43, QGCRPA.JCEM44,
                      QGCRPA.JCEM51, QGCRPA.JCEM52, QGCRPA.JCEM53, QGCRPA.JCEM54, QGCRPA.JCEM55};
  Cov c{};
  for (int j = 1, w = 0; j <= 5; ++j)
    for (int i = 1; i <= j; ++i, ++w) c[i - 1][j - 1] = c[j - 1][i - 1] = rword("CTRK", k, em[w]);
  // The r-phi and s-z blocks only: the refit ignores the cross terms.
  for (int i = 0; i < 3; ++i)
    for (int j = 3; j < 5; ++j) c[i][j] = c[j][i] = 0;
  return c;
}

class Qgctre : public xtavo_test::JobTest {
 protected:
  void SetUp() override {
    JobTest::SetUp();
    RECNTL.I(rec::kLimitS) = 0;
    for (int s = 2; s <= 6; ++s) RECNTL.I(s) = 1000000;
    qgctre::forget();
    // The dE/dx step selects its tables from the event header: the job's
    // header and selection come back after the test.
    saved_cro = CRO, saved_par = DXPAR, saved_dat = DXDAT;
  }
  void TearDown() override {
    CRO = saved_cro, DXPAR = saved_par, DXDAT = saved_dat;
    JobTest::TearDown();
  }
  decltype(CRO) saved_cro;
  decltype(DXPAR) saved_par;
  decltype(DXDAT) saved_dat;

  // One event of hand-made tracks about a vertex at (0.01, -0.02, 1.5).
  struct Trk {
    float kapp, phi0, tlam;
    int nhcz = 0, ipre = 0;
    float epz = 0, epdz = 0, r2 = 150;
  };
  static void event(int pver, const std::vector<Trk>& trks, bool pres = true) {
    fixuptest::gnrl_event({.exp = 1007, .run = 1, .event = 1, .ebea = 45.6f, .bz = 4.35f});
    CRO.I(cro::kExperiment) = CRO.I(cro::header(hword::kExpt)) = 1007;
    set_i("GNRL", 1, QGGIPA.JGPVER, pver);
    const std::pair<int, float> v[] = {{QGGRPA.JGVX, 0.01f}, {QGGRPA.JGVY, -0.02f}, {QGGRPA.JGVZ, 1.5f},
                                       {QGGRPA.JGVE11, 9e-6f}, {QGGRPA.JGVE22, 4e-6f}, {QGGRPA.JGVE33, 1e-4f}};
    for (auto [w, x] : v) set_r("GNRL", 1, w, x);
    int a, b;
    if (pres) {
      // A presampler cluster along track 1's direction.
      std::vector<int32_t> iw(QGPIPA.NPI);
      std::vector<float> rw(QGPRPA.NPR);
      iw[QGPIPA.JPSOUR - 1] = 16;
      rw[QGPRPA.JPTHET - 1] = 1.2f, rw[QGPRPA.JPDTHE - 1] = 0.002f;
      rw[QGPRPA.JPPHI - 1] = trks[0].phi0, rw[QGPRPA.JPDPHI - 1] = 0.002f;
      QGSBLK("PRES", 1, QGPIPA.NPI, iw.data(), a, QGPRPA.NPR, rw.data(), b);
    }
    for (std::size_t k = 0; k < trks.size(); ++k) {
      const Trk& t = trks[k];
      std::vector<int32_t> iw(QGCIPA.NCI);
      std::vector<float> rw(QGCRPA.NCR);
      iw[QGCIPA.JCNHCV - 1] = 112, iw[QGCIPA.JCNHCJ - 1] = 120, iw[QGCIPA.JCNHCZ - 1] = t.nhcz;
      iw[QGCIPA.JCFTYP - 1] = 2, iw[QGCIPA.JCVPAT - 1] = 1, iw[QGCIPA.JCIPRE - 1] = t.ipre;
      const float pt = 0.00015f * 4.35f / std::fabs(t.kapp);
      const std::pair<int, float> r[] = {
          {QGCRPA.JCKAPP, t.kapp}, {QGCRPA.JCPHI0, t.phi0}, {QGCRPA.JCD0, 0.003f}, {QGCRPA.JCTLAM, t.tlam},
          {QGCRPA.JCZ0, 1.2f}, {QGCRPA.JCEM11, 1e-9f}, {QGCRPA.JCEM22, 1e-6f}, {QGCRPA.JCEM33, 1e-4f},
          {QGCRPA.JCEM44, 1.6e-5f}, {QGCRPA.JCEM54, -1e-4f}, {QGCRPA.JCEM55, 0.09f}, {QGCRPA.JCCHIR, 1.1f},
          {QGCRPA.JCCHI3, 0.9f}, {QGCRPA.JCR2, t.r2}, {QGCRPA.JCDEDX, 7.0f}, {QGCRPA.JCDDED, 0.3f},
          {QGCRPA.JCPX, pt * std::cos(t.phi0)}, {QGCRPA.JCPY, pt * std::sin(t.phi0)}, {QGCRPA.JCPZ, pt * t.tlam},
          {QGCRPA.JCP, pt * std::sqrt(1 + t.tlam * t.tlam)}, {QGCRPA.JCEPZ, t.epz}, {QGCRPA.JCEPDZ, t.epdz}};
      for (auto [w, x] : r) rw[w - 1] = x;
      QGSBLK("CTRK", int(k) + 1, QGCIPA.NCI, iw.data(), a, QGCRPA.NCR, rw.data(), b);
    }
    QGFUNS();
  }
  static std::vector<float> words(int k) {
    std::vector<float> w;
    for (int j = 1; j <= QGCRPA.NCR; ++j) w.push_back(rword("CTRK", k, QGCRPA.words()[j]));
    w.push_back(float(iword("CTRK", k, QGCIPA.JCFTYP)));
    return w;
  }
  static int ftyp(int k) { return iword("CTRK", k, QGCIPA.JCFTYP); }
};

// A track in the barrel (tan lambda 0.3) and one leaving through the end
// plate (tan lambda 2).
const float kBarrelPhi = 0.7f;

TEST_F(Qgctre, IllegalTrackAndRepeatedConstraint) {
  event(600, {{.kapp = 0.002f, .phi0 = kBarrelPhi, .tlam = 0.3f}, {.kapp = -0.001f, .phi0 = 2.0f, .tlam = -0.5f}});
  const std::vector<float> one = words(1), two = words(2);
  for (int itrack : {-3, 3}) {
    int ierr = 0;
    QGCTRE(itrack, 1, 1, ierr);
    EXPECT_EQ(ierr, -100);
  }
  EXPECT_TRUE(printed("Illegal ITRACK on input =    -3")) << out;
  EXPECT_TRUE(printed("Illegal ITRACK on input =     3")) << out;
  EXPECT_EQ(words(1), one);
  EXPECT_EQ(words(2), two);
  int ierr = 1;
  QGCTRE(2, 1, 0, ierr);
  EXPECT_EQ(ierr, 0);
  EXPECT_EQ(ftyp(2), 2 + 16);
  EXPECT_EQ(words(1), one);
  const std::vector<float> once = words(2);
  QGCTRE(2, 1, 0, ierr);
  EXPECT_EQ(ierr, -2);
  EXPECT_TRUE(printed("Z vertex constraint was already done for track     2")) << out;
  EXPECT_EQ(words(2), once);
  // All tracks in x-y: track 1 done, then both again.
  QGCTRE(0, 0, 1, ierr);
  EXPECT_EQ(ierr, 0);
  EXPECT_EQ(ftyp(1) & 256, 256);
  QGCTRE(0, 0, 1, ierr);
  EXPECT_EQ(ierr, -2);
  EXPECT_EQ(count_lines("Will perform x-y vertex constraints"), 1) << out;
  EXPECT_EQ(count_lines("Will perform z vertex constraints"), 1) << out;
  EXPECT_EQ(count_lines("Correcting dE/dx and error for z refit"), 1) << out;
}

TEST_F(Qgctre, OuterPointCases) {
  struct Case {
    const char* what;
    int pver;
    Trk trk;
    int ioptz, bits;  // the FTYP bits the refit adds
  };
  const Trk barrel{.kapp = 0.002f, .phi0 = kBarrelPhi, .tlam = 0.3f, .ipre = 1, .epz = 45, .epdz = 0.5f};
  const Trk plate{.kapp = 0.002f, .phi0 = kBarrelPhi, .tlam = 2.0f, .ipre = 1, .epz = 160, .epdz = 0.5f, .r2 = 78};
  Trk cz = plate;
  cz.nhcz = 6;
  Trk no_pb = barrel;
  no_pb.ipre = 0;
  const Case cases[] = {
      {"end plate: the end point", 600, plate, 2, 32},
      {"end plate, both asked: the end point", 600, plate, 6, 32},
      {"barrel: no end point", 600, barrel, 2, 0},
      {"barrel, PB asked: the presampler", 600, barrel, 6, 64},
      {"Z-chamber hits: neither", 600, cz, 6, 0},
      {"old DST: no end point, the presampler", 300, plate, 5, 16 + 64},
      {"older DST: neither", 99, plate, 6, 0},
      {"no PB match", 600, no_pb, 4, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    qgctre::forget();
    event(c.pver, {c.trk, c.trk});
    int ierr = 1;
    QGCTRE(0, c.ioptz, 0, ierr);
    EXPECT_EQ(ierr, 0);
    EXPECT_EQ(ftyp(1), 2 + c.bits);
    EXPECT_EQ(ftyp(2), 2 + c.bits);
    if (c.bits & 32) {
      // The s-z pair moved towards the end point at radius R2 by the gain of
      // its error against the track's.
      const Helix h = helix(1);
      const float u = 1 + 2 * c.trk.kapp * 0.003f;
      float ah[6] = {c.trk.kapp, std::sin(c.trk.phi0) * u, -std::cos(c.trk.phi0) * u, (c.trk.kapp * 0.003f + 1) * 0.003f, c.trk.tlam, 1.2f};
      float xo[6];
      int icode;
      QWXCON(25.5f, 153.84f, 183.5f, 196.18f, ah, xo, icode);
      ASSERT_EQ(icode, -1);
      const float f = c.trk.r2 / std::hypot(xo[0], xo[1]);
      const double s = QWCIRB(c.trk.kapp, c.trk.phi0, 0.003f, xo[0] * f, xo[1] * f);
      const double ctt = 1.6e-5, ctz = -1e-4, czz = 0.09, var = 0.25;
      const double gain = (c.trk.epz - (1.2 + s * c.trk.tlam)) / (s * s * ctt + 2 * s * ctz + czz + var);
      EXPECT_NEAR(h[3], c.trk.tlam + (s * ctt + ctz) * gain, 1e-5);
      EXPECT_NEAR(h[4], 1.2 + (s * ctz + czz) * gain, 1e-4);
    }
  }
  // Asked once, reported once: the version note of two tracks.
  EXPECT_EQ(count_lines("No endpoint available: TAVO version =   300"), 1) << out;
  EXPECT_EQ(count_lines("No PB match available: TAVO version =    99"), 1) << out;
}

TEST_F(Qgctre, TwoPointLineAndFlatTrack) {
  // Through the vertex (z 1.5) and the end point: at EPZ 1.5 the line is flat.
  for (float epz : {190.0f, 1.5f}) {
    SCOPED_TRACE(epz);
    event(600, {{.kapp = 0.002f, .phi0 = kBarrelPhi, .tlam = 2.0f, .epz = epz, .epdz = 0.5f, .r2 = 78}});
    int ierr = 1;
    QGCTRE(1, 1, 0, ierr);
    ASSERT_EQ(ierr, 0);
    const float chi3 = rword("CTRK", 1, QGCRPA.JCCHI3);
    // The exit found with the vertex-constrained line.
    const float tl = rword("CTRK", 1, QGCRPA.JCTLAM), z0 = rword("CTRK", 1, QGCRPA.JCZ0);
    QGCTRE(1, 2 + 256, 0, ierr);
    ASSERT_EQ(ierr, 0);
    EXPECT_EQ(ftyp(1), 2 + 16 + 32);
    const Helix h = helix(1);
    float ah[6] = {0.002f, std::sin(kBarrelPhi) * (1 + 2 * 0.002f * 0.003f), -std::cos(kBarrelPhi) * (1 + 2 * 0.002f * 0.003f),
                   (0.002f * 0.003f + 1) * 0.003f, tl, z0};
    float xo[6];
    int icode;
    QWXCON(25.5f, 153.84f, 183.5f, 196.18f, ah, xo, icode);
    const float f = 78 / std::hypot(xo[0], xo[1]);
    const double s = QWCIRB(float(h[0]), float(h[1]), float(h[2]), xo[0] * f, xo[1] * f);
    EXPECT_NEAR(h[3], (epz - 1.5) / s, 1e-6);
    EXPECT_FLOAT_EQ(h[4], 1.5f);
    EXPECT_NEAR(rword("CTRK", 1, QGCRPA.JCEM44), (0.25 + 1e-4) / (s * s), 1e-6 * 0.25 / (s * s));
    EXPECT_NEAR(rword("CTRK", 1, QGCRPA.JCEM54), (0.5 * 0.01 - 1e-4) / s, 1e-8);
    EXPECT_FLOAT_EQ(rword("CTRK", 1, QGCRPA.JCEM55), 1e-4f);
    // The chi-square grows by the point's against the line before.
    EXPECT_GT(rword("CTRK", 1, QGCRPA.JCCHI3), chi3 * 0.99f);
    const float pt = std::hypot(rword("CTRK", 1, QGCRPA.JCPX), rword("CTRK", 1, QGCRPA.JCPY));
    const float p = rword("CTRK", 1, QGCRPA.JCP);
    EXPECT_NEAR(rword("CTRK", 1, QGCRPA.JCPZ), pt * h[3], 1e-5 * pt);
    if (epz == 1.5f) {
      EXPECT_EQ(h[3], 0.0);
      EXPECT_FLOAT_EQ(p, pt);
      EXPECT_FLOAT_EQ(rword("CTRK", 1, QGCRPA.JCDP), std::sqrt(p * p / (0.002f * 0.002f) * 1e-9f));
    }
  }
}

TEST_F(Qgctre, RefitTypedAtThePrompt) {
  QGIKU();
  auto saved = services.QGCTRX;
  services.QGCTRX = QGCTRX;
  event(600, {{.kapp = 0.002f, .phi0 = kBarrelPhi, .tlam = 0.3f}, {.kapp = -0.001f, .phi0 = 2.0f, .tlam = -0.5f}});
  EXPECT_TRUE(xtavo_test::run_typed("/QG/REFIT_CTRK 2 1 1"));
  EXPECT_EQ(ftyp(1), 2);
  EXPECT_EQ(ftyp(2), 2 + 16 + 256);
  // The defaults: all tracks, z vertex and end point, no x-y.
  EXPECT_TRUE(xtavo_test::run_typed("/QG/REFIT_CTRK"));
  EXPECT_EQ(ftyp(1), 2 + 16);
  EXPECT_TRUE(printed("Z vertex constraint was already done for track     2")) << out;
  services.QGCTRX = saved;
}

// On sample hadron events: the constrained helix against the true one, in
// units of the constrained errors this test computes.
TEST_F(Qgctre, VertexConstraintPullsOnSampleEvents) {
  samples::Generator gen(samples::Config{});
  std::array<double, 5> pull{}, before{}, after{};
  int n = 0;
  for (int e = 0; e < 200; ++e) {
    xtavo_test::new_dst_event(420);
    const samples::Event ev = gen.next(samples::Kind::Hadrons);
    samples::book_event(ev);
    CRO.I(cro::kExperiment) = CRO.I(cro::header(hword::kExpt)) = samples::kExperiment;
    QGFUNS();
    int ntrk = 0;
    QGNBLK("CTRK", ntrk);
    const double vx = rword("GNRL", 1, QGGRPA.JGVX), vy = rword("GNRL", 1, QGGRPA.JGVY);
    const double vzz = rword("GNRL", 1, QGGRPA.JGVE33);
    const double vxx = rword("GNRL", 1, QGGRPA.JGVE11), vyy = rword("GNRL", 1, QGGRPA.JGVE22),
                 vxy = rword("GNRL", 1, QGGRPA.JGVE21);
    std::vector<Helix> was(ntrk + 1), truth(ntrk + 1);
    std::vector<Cov> expect(ntrk + 1);
    std::vector<bool> use(ntrk + 1, false);
    for (int k = 1; k <= ntrk; ++k) {
      const int imct = iword("CTRK", k, QGCIPA.JCIMCT);
      int32_t iw[10];
      float rw[12];
      int ni = 0, nr = 0;
      QGFBLK("TREE", imct, 10, iw, ni, 12, rw, nr);
      if (imct < 1 || nr < 9) continue;
      if (std::hypot(rw[6] - ev.vertex[0], rw[7] - ev.vertex[1]) > 1e-5 || std::fabs(rw[8] - ev.vertex[2]) > 1e-4) continue;
      use[k] = true;
      truth[k] = true_helix(rw, rw[5], rw + 6, samples::kField);
      const Helix h = was[k] = helix(k);
      // x-y: the vertex's distance from the circle, its gradient by the
      // circle parameters, the vertex error along the circle's normal.
      Cov c = cov(k);
      std::vector<double> g(3);
      for (int j = 0; j < 3; ++j) {
        Helix a = h, b = h;
        const double d = 1e-6 * std::max(std::fabs(h[j]), 1e-3);
        a[j] += d, b[j] -= d;
        g[j] = (distance(a[0], a[1], a[2], vx, vy) - distance(b[0], b[1], b[2], vx, vy)) / (2 * d);
      }
      const Circle ci = circle(h[0], h[1], h[2]);
      const double nx = vx - ci.xc, ny = vy - ci.yc, nn = std::hypot(nx, ny);
      c = constrain(c, g, 0, (nx * nx * vxx + 2 * nx * ny * vxy + ny * ny * vyy) / (nn * nn));
      expect[k] = c;
    }
    int ierr = 0;
    QGCTRE(0, 0, 1, ierr);
    for (int k = 1; k <= ntrk; ++k) {
      if (!use[k]) continue;
      // s-z: z at the arc of the vertex, taken on the x-y constrained circle.
      const Helix h = helix(k);
      const double s = arc(h[0], h[1], h[2], vx, vy);
      expect[k] = constrain(expect[k], {s, 1}, 3, vzz);
    }
    QGCTRE(0, 1, 0, ierr);
    for (int k = 1; k <= ntrk; ++k) {
      if (!use[k]) continue;
      if ((ftyp(k) & (16 + 256)) != 16 + 256) continue;
      const Helix h = helix(k), t = truth[k];
      const int diag[5] = {QGCRPA.JCEM11, QGCRPA.JCEM22, QGCRPA.JCEM33, QGCRPA.JCEM44, QGCRPA.JCEM55};
      for (int j = 0; j < 5; ++j) {
        const double stored = rword("CTRK", k, diag[j]);
        EXPECT_NEAR(stored, expect[k][j][j], 0.02 * expect[k][j][j]) << k << " " << j;
        const double d = j == 1 ? wrap(h[j] - t[j]) : h[j] - t[j];
        const double d_was = j == 1 ? wrap(was[k][j] - t[j]) : was[k][j] - t[j];
        pull[j] += d * d / stored;
        after[j] += d * d;
        before[j] += d_was * d_was;
      }
      ++n;
    }
  }
  ASSERT_GT(n, 2000);
  const char* names[5] = {"kappa", "phi0", "d0", "tan lambda", "z0"};
  for (int j = 0; j < 5; ++j) {
    const double w = std::sqrt(pull[j] / n);
    EXPECT_NEAR(w, 1.0, 0.04) << names[j];
    std::printf("%-10s pull width %.3f, residual r.m.s. %.3g -> %.3g (gain %.2f)\n", names[j], w,
                std::sqrt(before[j] / n), std::sqrt(after[j] / n), std::sqrt(before[j] / after[j]));
  }
  std::printf("%d tracks\n", n);
}

}  // namespace
