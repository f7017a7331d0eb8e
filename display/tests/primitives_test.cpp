// Shapes of the event picture against their closed forms.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <string>
#include <vector>

#include "display/qh_bundles.hpp"
#include "display/qh_dispatch.hpp"
#include "display/qh_primitives.hpp"
#include "display/qh_store.hpp"
#include "bridges/objects3d.hpp"
#include "bridges/phigs_bridge.hpp"
#include "bridges/window_state.hpp"
#include "framework/blocks.hpp"
#include "testing/job_fixture.hpp"

namespace {

using qhprim::Call;

struct V3 {
  double x, y, z;
};
V3 operator-(V3 a, V3 b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
double dot(V3 a, V3 b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
double norm(V3 a) { return std::sqrt(dot(a, a)); }
V3 u(double th, double ph) { return {std::sin(th) * std::cos(ph), std::sin(th) * std::sin(ph), std::cos(th)}; }
V3 scaled(V3 a, double s) { return {a.x * s, a.y * s, a.z * s}; }
V3 point(const Call& c, int k) { return {c.v[3 * k], c.v[3 * k + 1], c.v[3 * k + 2]}; }

#define EXPECT_V3(a, b)                 \
  do {                                  \
    V3 a_ = (a), b_ = (b);              \
    EXPECT_NEAR(a_.x, b_.x, 2e-3);      \
    EXPECT_NEAR(a_.y, b_.y, 2e-3);      \
    EXPECT_NEAR(a_.z, b_.z, 2e-3);      \
  } while (0)

class Primitives : public xtavo_test::JobTest {
 protected:
  void SetUp() override {
    JobTest::SetUp();
    // Every message of a test is printed, whatever the earlier tests printed.
    for (int k = 2; k <= 6; ++k) limits_[k] = RECNTL.I(k), RECNTL.I(k) = 1000000;
    qhbundles::reset_all();
    qhprim::set_recorder(&calls);
    qhflags::odat()[130] = qhflags::odat()[131] = qhflags::odat()[132] = 0;
  }
  void TearDown() override {
    qhprim::set_recorder(nullptr);
    qhflags::odat()[130] = qhflags::odat()[131] = qhflags::odat()[132] = 0;
    for (int k = 2; k <= 6; ++k) RECNTL.I(k) = limits_[k];
    JobTest::TearDown();
  }
  std::vector<Call> of(const std::string& op) const {
    std::vector<Call> v;
    for (const Call& c : calls)
      if (c.op == op) v.push_back(c);
    return v;
  }
  std::vector<Call> calls;
  std::array<int32_t, 7> limits_{};
};

// Inner corner of QHBOX at radius r for (th, ph) in each mode.
V3 corner(const std::string& mode, double r, double th, double ph) {
  if (mode.rfind("RXY", 0) == 0) return {r * std::cos(ph), r * std::sin(ph), r / std::tan(th)};
  if (mode.rfind("FD", 0) == 0) {
    double rho = 14.0 + r * std::sin(th);
    return {rho * std::cos(ph), rho * std::sin(ph), r * std::cos(th)};
  }
  if (mode[0] == 'R') return scaled(u(th, ph), r);
  return {r * std::tan(th) * std::cos(ph), r * std::tan(th) * std::sin(ph), r};
}

}  // namespace

TEST_F(Primitives, BoxPathsPerMode) {
  const double r1 = 10, th1 = 0.5, th2 = 0.7, ph1 = 0.1, ph2 = 0.3;
  struct Case {
    const char* mode;
    double r2;
  } cases[] = {{"RXYZ", 20}, {"FD  ", 20}, {"R   ", 20}, {"Z   ", 25}, {"R   ", 10}};
  for (const Case& c : cases) {
    calls.clear();
    QHBOX(float(r1), float(c.r2), float(th1), float(th2), float(ph1), float(ph2), c.mode);
    ASSERT_EQ(calls.size(), 1u) << c.mode;
    ASSERT_EQ(calls[0].op, "PPL3");
    ASSERT_EQ(calls[0].points(), 16);
    const V3 in[4] = {corner(c.mode, r1, th1, ph1), corner(c.mode, r1, th2, ph1), corner(c.mode, r1, th2, ph2),
                      corner(c.mode, r1, th1, ph2)};
    V3 out[4];
    for (int k = 0; k < 4; ++k) out[k] = scaled(in[k], c.r2 / r1);
    // I1 I2 I3 I4 I1 O1 O2 I2 O2 O3 I3 O3 O4 I4 O4 O1
    const V3 path[16] = {in[0],  in[1],  in[2], in[3],  in[0],  out[0], out[1], in[1],
                         out[1], out[2], in[2], out[2], out[3], in[3],  out[3], out[0]};
    for (int k = 0; k < 16; ++k) EXPECT_V3(point(calls[0], k), path[k]);
  }
  calls.clear();
  QHBOX(10, 20, 0.5f, 0.7f, 0.1f, 0.3f, "Q");
  EXPECT_TRUE(calls.empty());
  EXPECT_TRUE(printed("Illegal option Q"));
}

TEST_F(Primitives, BoxBecomesABlockOfItsEightCorners) {
  gfx::Canvas& c = gfx::canvases().open("PrimitivesBlock", "", {0, 0, 300, 300});
  gCanvas3D = gfx::CanvasRef(&c);
  gBlockFill = 0, gBlockEdges = 0, gBlockEdgesFill = 1;
  QHSTIN();
  QHSTNX("QG  TOF ");
  QHBOX(100, 120, 1.0f, 1.2f, 0.5f, 0.6f, "R   ");
  QHSTCL();
  const Trapezoid* t = nullptr;
  for (const auto& it : c.items())
    if (auto* p = dynamic_cast<const Trapezoid*>(it.get())) t = p;
  ASSERT_NE(t, nullptr);
  auto I = [](double th, double ph) { return scaled(u(th, ph), 100); };
  auto O = [](double th, double ph) { return scaled(u(th, ph), 120); };
  // One face O3 O2 I2 I3 (at theta 2), the opposite O4 O1 I1 I4 (at theta 1).
  const V3 want[8] = {O(1.2, 0.6), O(1.2, 0.5), I(1.2, 0.5), I(1.2, 0.6),
                      O(1.0, 0.6), O(1.0, 0.5), I(1.0, 0.5), I(1.0, 0.6)};
  for (int k = 0; k < 8; ++k) EXPECT_V3((V3{t->fX[k], t->fY[k], t->fZ[k]}), want[k]);
  EXPECT_EQ(t->name(), "QG__TOF_");
  gCanvas3D = gfx::CanvasRef();
  gfx::canvases().close(&c);
}

TEST_F(Primitives, FilledBoxFacesAndOutline) {
  qhflags::odat()[130] = 2;  // interior style
  qhflags::odat()[131] = 3;  // style index
  qhflags::odat()[132] = 1;  // outline over the fill
  QHBOX(10, 20, 0.5f, 0.7f, 0.1f, 0.3f, "R   ");
  std::vector<std::string> ops;
  for (const Call& c : calls) ops.push_back(c.op);
  EXPECT_EQ(ops, (std::vector<std::string>{"PSICI", "PSIS", "PSISI", "PFA3", "PFA3", "PFA3", "PFA3", "PFA3", "PFA3",
                                           "PSLWSC", "PSLN", "PSPLCI", "PPL3", "PSLWSC", "PSLN", "PSPLCI"}));
  EXPECT_EQ(calls[1].v[0], 2);
  EXPECT_EQ(calls[2].v[0], 3);
  int lt = 0, col = 0, ierr = 0;
  float w = 0;
  QHQPLR("FillBoxLine", lt, w, col, ierr);
  EXPECT_EQ(calls[11].v[0], float(col));
  const Call& path = calls[12];
  // The last face is the outer one: path points 9 10 15 16 9.
  const Call& outer = calls[8];
  const int pos[5] = {9, 10, 15, 16, 9};
  for (int k = 0; k < 5; ++k) EXPECT_V3(point(outer, k), point(path, pos[k] - 1));
  for (int k = 0; k < 5; ++k) EXPECT_NEAR(norm(point(outer, k)), 20, 1e-3);
  // Filling without the outline switch keeps the cell's outline, in its own
  // line attributes (the fill areas make no object in the event picture).
  const std::vector<float> outline = path.v;
  calls.clear();
  qhflags::odat()[132] = 0;
  QHBOX(10, 20, 0.5f, 0.7f, 0.1f, 0.3f, "R   ");
  ASSERT_EQ(of("PPL3").size(), 1u);
  EXPECT_EQ(of("PPL3")[0].v, outline);
  EXPECT_TRUE(of("PSPLCI").empty());
  EXPECT_EQ(of("PFA3").size(), 6u);
}

TEST_F(Primitives, CellAroundADirectionBySize) {
  const double r = 100, ph = 2.0;
  struct Case {
    float size;
    double th, h, dth, dph;
    const char* mode;
  } cases[] = {
      {10, 1.0, 5, 0.05, 5 / (100 * std::sin(1.0)), "R   "},
      {9999, 0.5, 50, 0.5, 1.0, "R   "},  // the plain form, depth capped by R/2, azimuth by 1
      {10009, 1.0, 5, 0.05, 5 / (100 * std::sin(1.0)), "R   "},
      {12000, 0.5, 50, 0.5, 0.6, "R   "},  // the wide form's azimuth cap
      {-10, 1.0, 5, 0.05, 5 / (100 * std::sin(1.0)), "FD  "},
  };
  for (const Case& c : cases) {
    calls.clear();
    QHBOX2(float(r), float(c.th), float(ph), c.size);
    ASSERT_EQ(calls.size(), 1u) << c.size;
    const double r1 = r - c.h, r2 = r + c.h;
    // I1 at (th - dth, ph - dph); O3 at (th + dth, ph + dph).
    EXPECT_V3(point(calls[0], 0), corner(c.mode, r1, c.th - c.dth, ph - c.dph));
    EXPECT_V3(point(calls[0], 9), scaled(corner(c.mode, r1, c.th + c.dth, ph + c.dph), r2 / r1));
  }
}

TEST_F(Primitives, ErrorCrossArms) {
  const float p[3] = {30, 40, 50};
  const double r = norm({30, 40, 50}), rho = 50, th = std::acos(50 / r), ph = std::atan2(40.0, 30.0);
  QHCROS(p, 0.1f, 0.2f, "R");
  ASSERT_EQ(calls.size(), 2u);
  EXPECT_V3(point(calls[0], 0), scaled(u(th + 0.1, ph), r));
  EXPECT_V3(point(calls[0], 1), scaled(u(th - 0.1, ph), r));
  EXPECT_V3(point(calls[1], 0), scaled(u(th, ph + 0.2), r));
  calls.clear();
  QHCROS(p, 0.1f, 0.2f, "RXY");
  ASSERT_EQ(calls.size(), 2u);
  EXPECT_V3(point(calls[0], 0), (V3{30, 40, rho / std::tan(th + 0.1)}));
  EXPECT_V3(point(calls[1], 1), (V3{rho * std::cos(ph - 0.2), rho * std::sin(ph - 0.2), 50}));
  calls.clear();
  QHCROS(p, 0.1f, 0.2f, "Z");
  const double t = 50 * std::tan(th + 0.1);
  EXPECT_V3(point(calls[0], 0), (V3{t * std::cos(ph), t * std::sin(ph), 50}));
  // An error above 0.5 suppresses its arm; a point at the origin has none.
  calls.clear();
  QHCROS(p, 0.6f, 0.1f, "R");
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_V3(point(calls[0], 0), scaled(u(th, ph + 0.1), r));
  calls.clear();
  const float o[3] = {0, 0, 0};
  QHCROS(o, 0.1f, 0.1f, "R");
  EXPECT_TRUE(calls.empty());
}

TEST_F(Primitives, EllipsoidLiesOnItsErrorSurface) {
  // Every point c + sigma_i cos t e_i + sigma_j sin t e_j satisfies
  // d' E^-1 d = 1.
  const double m[3][3] = {{4, 1, 0.5}, {1, 3, 0.2}, {0.5, 0.2, 2}};
  const float e[6] = {4, 1, 3, 0.5f, 0.2f, 2};
  const float c[3] = {1, 2, 3};
  double inv[3][3];
  const double det = m[0][0] * (m[1][1] * m[2][2] - m[1][2] * m[2][1]) -
                     m[0][1] * (m[1][0] * m[2][2] - m[1][2] * m[2][0]) +
                     m[0][2] * (m[1][0] * m[2][1] - m[1][1] * m[2][0]);
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) {
      const int a = (j + 1) % 3, b = (j + 2) % 3, p = (i + 1) % 3, q = (i + 2) % 3;
      inv[i][j] = (m[a][p] * m[b][q] - m[a][q] * m[b][p]) / det;
    }
  QHELL3(c, e);
  ASSERT_EQ(of("PPL3").size(), 3u);
  ASSERT_EQ(of("PFA3").size(), 3u);
  EXPECT_EQ(calls[0].op, "PPL3");
  EXPECT_EQ(calls[1].op, "PFA3");
  for (const Call& k : of("PPL3")) {
    ASSERT_EQ(k.points(), 41);
    for (int n = 0; n < 41; ++n) {
      V3 d = point(k, n) - V3{1, 2, 3};
      const double v[3] = {d.x, d.y, d.z};
      double q = 0;
      for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) q += v[i] * inv[i][j] * v[j];
      EXPECT_NEAR(q, 1.0, 1e-3);
    }
    EXPECT_V3(point(k, 0), point(k, 40));
  }
}

TEST_F(Primitives, EllipsoidMessages) {
  const float c[3] = {0, 0, 0};
  // Only the z correlations make an eigenvalue negative: drawn after retrying.
  const float zc[6] = {1, 0, 1, 2, 0, 1};
  QHELL3(c, zc);
  EXPECT_TRUE(printed("Vertex error matrix has -ve e-values"));
  EXPECT_TRUE(printed("Trying again with z-correlations turned off"));
  EXPECT_EQ(of("PPL3").size(), 3u);
  // Negative without z correlations: nothing drawn, no retry.
  calls.clear();
  out.clear();
  const float neg[6] = {-1, 0, 1, 0, 0, 1};
  QHELL3(c, neg);
  EXPECT_TRUE(printed("Vertex error matrix has -ve e-values"));
  EXPECT_FALSE(printed("Trying again"));
  EXPECT_TRUE(calls.empty());
  // Negative in the transverse block too: the retry fails as well.
  calls.clear();
  out.clear();
  const float both[6] = {1, 3, 1, 2, 0, 1};
  QHELL3(c, both);
  EXPECT_TRUE(printed("Trying again"));
  EXPECT_TRUE(calls.empty());
  // A matrix with a non-number cannot be diagonalised.
  out.clear();
  const float bad[6] = {1, 0, 1, 0, std::nanf(""), 1};
  QHELL3(c, bad);
  EXPECT_TRUE(printed("Can't diagonalize vertex error matrix."));
  EXPECT_TRUE(calls.empty());
}

TEST_F(Primitives, ConeCylinderCircleAndTicks) {
  const float apex[3] = {1, 2, 3};
  const double alpha = 0.3, th = 0.8, ph = 2.5;
  QHCONE(float(alpha), float(th), float(ph), 50, apex);
  ASSERT_EQ(calls.size(), 20u);
  for (const Call& k : calls) {
    ASSERT_EQ(k.points(), 4);
    EXPECT_V3(point(k, 0), (V3{1, 2, 3}));
    EXPECT_V3(point(k, 3), (V3{1, 2, 3}));
    for (int n : {1, 2}) {
      V3 d = point(k, n) - V3{1, 2, 3};
      EXPECT_NEAR(norm(d), 50, 1e-3);
      EXPECT_NEAR(dot(d, u(th, ph)) / 50, std::cos(alpha), 1e-5);
    }
  }
  EXPECT_V3(point(calls[19], 2), point(calls[0], 1));  // the rim closes

  calls.clear();
  QHCYL(5, 6, 7, 10, 2, 40, 8);
  ASSERT_EQ(calls.size(), 4u + 16u);
  const double radii[4] = {10, 12, 10, 12}, zs[4] = {27, 27, -13, -13};
  for (int i = 0; i < 4; ++i) {
    ASSERT_EQ(calls[i].points(), 61);
    for (int n = 0; n < 61; ++n) {
      V3 q = point(calls[i], n);
      EXPECT_NEAR(std::hypot(q.x - 5, q.y - 6), radii[i], 1e-3);
      EXPECT_NEAR(q.z, zs[i], 1e-4);
    }
    EXPECT_V3(point(calls[i], 0), point(calls[i], 60));
  }
  V3 g = point(calls[4 + 8 + 2], 0);  // outer radius, generator 2 at 90 degrees
  EXPECT_V3(g, (V3{5, 18, 27}));
  EXPECT_V3(point(calls[4 + 8 + 2], 1), (V3{5, 18, -13}));

  calls.clear();
  GPP3(0, nullptr, nullptr, nullptr, 10);
  ASSERT_EQ(calls.size(), 2u);
  EXPECT_EQ(calls[0].op, "PSPLCI");
  EXPECT_EQ(calls[1].op, "PSLN");
  const float x[1] = {60}, y[1] = {80}, z[1] = {50};
  calls.clear();
  GPP3(1, x, y, z, 10);
  ASSERT_EQ(of("PPL3").size(), 1u);
  const Call t = of("PPL3")[0];
  EXPECT_V3(point(t, 0), scaled(V3{60, 80, 50}, 100.0 / 95));
  EXPECT_V3(point(t, 1), scaled(V3{60, 80, 50}, 100.0 / 105));
}

TEST_F(Primitives, ArrowBarbsAndPerpendiculars) {
  // Perpendicular unit vectors, also for three equal components.
  for (V3 d : {V3{0, 0, 1}, V3{0.6, 0, 0.8}, V3{1, 1, 1}, V3{-1, -1, -1}}) {
    float w[6];
    QHDCNV(float(d.x), float(d.y), float(d.z), w);
    V3 a{w[0], w[1], w[2]}, b{w[3], w[4], w[5]};
    EXPECT_NEAR(norm(a), 1, 1e-6);
    EXPECT_NEAR(norm(b), 1, 1e-6);
    EXPECT_NEAR(dot(a, d), 0, 1e-6);
    EXPECT_NEAR(dot(b, d), 0, 1e-6);
    EXPECT_NEAR(dot(a, b), 0, 1e-6);
  }
  const float tail[3] = {1, 1, 1}, dir[3] = {0, 0, 1};
  QHARRO(tail, dir, 20);
  ASSERT_EQ(calls.size(), 3u);
  EXPECT_V3(point(calls[0], 0), (V3{1, 1, 1}));
  const V3 head{1, 1, 21};
  EXPECT_V3(point(calls[0], 1), head);
  EXPECT_V3(point(calls[1], 1), head);
  EXPECT_V3(point(calls[2], 1), head);
  // Barbs 1 cm off the axis, 4 cm behind the head.
  for (V3 b : {point(calls[0], 2), point(calls[1], 0), point(calls[1], 2), point(calls[2], 0)}) {
    EXPECT_NEAR(b.z, 17, 1e-5);
    EXPECT_NEAR(std::hypot(b.x - 1, b.y - 1), 1, 1e-5);
  }
}

TEST_F(Primitives, FlatShapesAndPaths) {
  float x[21], y[21];
  QHELL(2, 3, 1, 4, x, y);
  for (int i = 0; i < 21; ++i) EXPECT_NEAR(std::pow((x[i] - 1) / 4, 2) + std::pow((y[i] - 2) / 3, 2), 1, 1e-5);
  EXPECT_EQ(x[20], x[0]);
  EXPECT_NEAR(x[9], 1 - 4, 1e-5);  // t = pi at point 10

  float bx[16], by[16], bz[16];
  QHBX3D(bx, by, bz, 2, 4, 6);
  EXPECT_EQ((std::vector<float>{bx[0], by[0], bz[0]}), (std::vector<float>{-2, 0, -1}));
  EXPECT_EQ((std::vector<float>{bx[9], by[9], bz[9]}), (std::vector<float>{2, 6, 1}));  // O3

  QHBOX1(0, 0, 5, 10, 20, 5);
  ASSERT_EQ(calls.size(), 2u);  // fill colour and the rectangle; no edges at equal z
  EXPECT_EQ(calls[1].op, "PFA3");
  calls.clear();
  QHBOX1(0, 0, 5, 10, 20, 8);
  ASSERT_EQ(of("PPL3").size(), 1u);
  EXPECT_EQ(of("PPL3")[0].points(), 12);

  calls.clear();
  QHBSHP(100, 200, 30, 50);
  ASSERT_EQ(calls.size(), 2u);
  const double a = 30 * 3.1412 / 180;
  EXPECT_V3(point(calls[0], 0), (V3{-100 * std::sin(a), 100 * std::cos(a), 50}));
  EXPECT_V3(point(calls[1], 2), (V3{200 * std::sin(a), 200 * std::cos(a), -50}));
  calls.clear();
  QHBSHP(100, 0, 30, 50);
  ASSERT_EQ(calls.size(), 2u);
  EXPECT_EQ(calls[0].points(), 2);
}
