// CE's detailed stepping on a small detector description built here: entry
// points against independent integrations, the first crossing only, the
// stop volume and the step, length, step-size and energy limits.
#include <cmath>

#include "tracking/vertex/ce/tests/ce_fixture.hpp"
#include "tracking/vertex/field/field.hpp"

namespace cet {
namespace {

constexpr double kMu = 0.10565839;
constexpr float kIronLoss = 0.0107f;  // GeV/cm, constant

// Constant-loss tables of material imat: loss k per cm, range E/k.
void tables(int imat, float k) {
  const int ixc = GCBANK.I(gcbank::IXCONS);
  int32_t jma = LQ(GCLINK.JMATE - imat), l = 0;
  MZBOOK(ixc, l, jma, -2, "LOSS", 0, 0, 90, 3, 0);
  for (int i = 1; i <= 90; ++i) Q(l + i) = k;
  jma = LQ(GCLINK.JMATE - imat);
  MZBOOK(ixc, l, jma, -16, "RANG", 0, 0, 182, 3, 0);
  jma = LQ(GCLINK.JMATE - imat);
  MZBOOK(ixc, l, jma, -18, "COEF", 0, 0, 546, 3, 0);
  for (int i = 0; i < 182; ++i) Q(l + 3 * i + 1) = 0, Q(l + 3 * i + 2) = k, Q(l + 3 * i + 3) = 0;
}

struct Layout {
  int field = 0;         // IFIELD of the vacuum: 0, 2 (the map) or 3 (uniform)
  float fieldm = 0;      // kG, for IFIELD 3
  float stemax_tb = 10;  // STEMAX of the TB counter's medium
  bool double_hb = false;
};

// World: a tube of r 600, |z| 700 of vacuum. Barrel shells TB (210-212),
// EB of iron (250-260), HB (340-350), MB (460-470) and an end-cap disc ME
// at z 545-555 (r < 300). With double_hb HB is two thin boxes along +x.
void build(const Layout& g) {
  geant::reset_geometry();
  geant::init_store();
  const int igauto = GCTRAK.IGAUTO;
  GCTRAK.IGAUTO = 0;
  GSMATE(1, "VACUUM", 1e-16f, 1e-16f, 1e-16f, 1e16f, 1e16f, nullptr, 0);
  GSMATE(2, "IRON", 55.85f, 26, 7.87f, 1.76f, 17.1f, nullptr, 0);
  tables(2, kIronLoss);
  GSTMED(1, "VACUUM", 1, 0, g.field, g.fieldm, 20, 10, 0, 1e-4f, 0.1f, nullptr, 0);
  GSTMED(2, "IRON", 2, 0, 0, 0, 20, 1, 0.2f, 1e-4f, 0.1f, nullptr, 0);
  GSTMED(3, "COUNTER", 1, 1, g.field, g.fieldm, 20, g.stemax_tb, 0, 1e-4f, 0.01f, nullptr, 0);
  GCTRAK.IGAUTO = igauto;
  int iv = 0;
  const float cave[3] = {0, 600, 700};
  GSVOLU("CAVE", "TUBE", 1, cave, 3, iv);
  const float tb[3] = {210, 212, 300}, eb[3] = {250, 260, 300}, hb[3] = {340, 350, 400}, mb[3] = {460, 470, 450},
              me[3] = {0, 300, 5};
  GSVOLU("TB  ", "TUBE", 3, tb, 3, iv);
  GSVOLU("EB  ", "TUBE", 2, eb, 3, iv);
  GSVOLU("MB  ", "TUBE", 1, mb, 3, iv);
  GSVOLU("ME  ", "TUBE", 1, me, 3, iv);
  GSPOS("TB  ", 1, "CAVE", 0, 0, 0, 0, "ONLY");
  GSPOS("EB  ", 1, "CAVE", 0, 0, 0, 0, "ONLY");
  if (g.double_hb) {
    const float box[3] = {5, 40, 40};
    GSVOLU("HB  ", "BOX ", 1, box, 3, iv);
    GSPOS("HB  ", 1, "CAVE", 345, 0, 0, 0, "ONLY");
    GSPOS("HB  ", 2, "CAVE", 375, 0, 0, 0, "ONLY");
  } else {
    GSVOLU("HB  ", "TUBE", 1, hb, 3, iv);
    GSPOS("HB  ", 1, "CAVE", 0, 0, 0, 0, "ONLY");
  }
  GSPOS("MB  ", 1, "CAVE", 0, 0, 0, 0, "ONLY");
  GSPOS("ME  ", 1, "CAVE", 0, 0, 550, 0, "ONLY");
  GGCLOS();
}

class CeStepping : public CeTest {
 protected:
  void SetUp() override {
    CeTest::SetUp();
    CECOMM.R(cec::kPtMin) = 0;
    CECOMM.R(cec::kPMin) = 0;
  }
  void TearDown() override {
    geant::reset_geometry();
    CeTest::TearDown();
  }
  void run(const Layout& g, const std::vector<Trk>& tracks) {
    build(g);
    book(tracks);
    setup("FAST");
    CEBAT();
  }
  static int end_code(int k) { return static_cast<int>(code(k)); }
  static double pabs(int lp) { return std::sqrt(Q(lp + 6) * Q(lp + 6) + Q(lp + 7) * Q(lp + 7) + Q(lp + 8) * Q(lp + 8)); }
};

TEST_F(CeStepping, StraightTrackThroughTheBarrel) {
  run({}, {{.px = 5}});
  EXPECT_EQ(points(1), (std::vector<std::string>{"CT  ", "TB  ", "EB  ", "HX  ", "MB  "}));
  EXPECT_EQ(end_code(1), 3);  // left the setup
  EXPECT_EQ(ces(9), 1);
  struct Entry {
    const char* det;
    float r;
  } entries[] = {{"TB", 210}, {"EB", 250}, {"HX", 340}, {"MB", 460}};
  for (const Entry& e : entries) {
    SCOPED_TRACE(e.det);
    const int lp = point(1, e.det);
    ASSERT_GT(lp, 0);
    EXPECT_NEAR(Q(lp + 3), e.r, 0.01);
    EXPECT_NEAR(Q(lp + 13), e.r, 0.01);  // track length
    EXPECT_EQ(static_cast<int>(Q(lp + 2)), 4);  // entry code 4 plus the statistics
    EXPECT_GT(Q(lp + 2), 4.0f);
  }
  // 10 cm of iron at a constant 0.0107 GeV/cm.
  const double e0 = std::sqrt(25 + kMu * kMu), e1 = e0 - 10 * kIronLoss;
  EXPECT_NEAR(pabs(point(1, "HX")), std::sqrt(e1 * e1 - kMu * kMu), 2e-4);
  EXPECT_NEAR(pabs(point(1, "EB")), 5, 1e-5);
  EXPECT_NEAR(Q(point(1, "HX") + 12), 10 * 7.87, 0.1);  // material traversed
  EXPECT_GT(Q(point(1, "MB") + 15), 0);                  // position variance from the iron
}

TEST_F(CeStepping, OnlyTheFirstCrossingOfADetector) {
  run({.double_hb = true}, {{.px = 5}});
  EXPECT_EQ(points(1), (std::vector<std::string>{"CT  ", "TB  ", "EB  ", "HX  ", "MB  "}));
  EXPECT_NEAR(Q(point(1, "HX") + 3), 340, 0.01);
}

TEST_F(CeStepping, StopVolumeEndsTheTrack) {
  run({}, {{.px = 0.5f, .pz = 5}});
  const auto pts = points(1);
  ASSERT_FALSE(pts.empty());
  EXPECT_EQ(pts.back(), "ME  ");
  EXPECT_EQ(end_code(1), 5);
  EXPECT_NEAR(Q(point(1, "ME") + 5), 545, 0.01);
}

TEST_F(CeStepping, LengthStepAndEnergyLimits) {
  // Length: 100 cm.
  CECOMM.R(cec::kParams + 1) = 100;
  run({}, {{.px = 5}});
  EXPECT_EQ(end_code(1), 6);
  EXPECT_TRUE(printed("Track  1,length"));
  EXPECT_TRUE(printed(" exceeds limit  100.0000"));
  EXPECT_EQ(count_lines(" Momentum   5.000 Last Step"), 1);
  CECOMM.R(cec::kParams + 1) = 1500;
  // Steps: at most 5.
  out.clear();
  CECOMM.R(cec::kParams + 2) = 5;
  run({}, {{.px = 5}});
  EXPECT_EQ(end_code(1), 6);
  EXPECT_NEAR(code(1), 6.0006, 1e-4);  // 6 steps counted
  CECOMM.R(cec::kParams + 2) = 2000;
  // A kinetic energy of exactly the limit stops before moving.
  out.clear();
  const float p = static_cast<float>(std::sqrt(std::pow(kMu + 0.01, 2) - kMu * kMu));
  CECOMM.R(cec::kParams) = std::sqrt(p * p + float(kMu) * float(kMu)) - float(kMu);
  run({}, {{.px = p}});
  EXPECT_EQ(end_code(1), 2);
  EXPECT_EQ(points(1), std::vector<std::string>{"CT  "});
  EXPECT_EQ(ces(10), 1);
}

TEST_F(CeStepping, SmallStemaxWarnsOnce) {
  run({.stemax_tb = 0.05f}, {{.px = 5}});
  EXPECT_EQ(count_lines(" Current Step Size   5.0000E-02 < 0.100"), 1);
  EXPECT_EQ(count_lines(" This corresponds to DMAXMS in TMED banks"), 1);
  // 2 cm of counter in steps of at most 0.1 cm.
  EXPECT_GE(CECOMM.I(cec::kSteps), 20);
  EXPECT_EQ(points(1), (std::vector<std::string>{"CT  ", "TB  ", "EB  ", "HX  ", "MB  "}));
}

TEST_F(CeStepping, StartOutsideTheSetup) {
  build({});
  book({{.px = 5, .d0 = 650}});
  setup("FAST");
  CEBAT();
  EXPECT_FLOAT_EQ(code(1), 5.0f);
  EXPECT_TRUE(printed(" The point on the CT trajectory from which tracking is"));
  EXPECT_TRUE(printed(" to start is outside ZELM, XYZ="));
}

// The exit point of a helix from the cylinder r = R, by small steps of the
// Lorentz force in field f (kG): fourth-order Runge-Kutta at 0.05 cm.
template <class Field>
std::array<double, 3> crossing(double R, std::array<double, 6> s, double p, double q, Field f) {
  const double k = q * 2.9979251e-4 / p, h = 0.05;
  auto der = [&](const std::array<double, 6>& y) {
    float X[3] = {float(y[0]), float(y[1]), float(y[2])}, B[3];
    f(X, B);
    return std::array<double, 6>{y[3], y[4], y[5], k * (y[4] * B[2] - y[5] * B[1]), k * (y[5] * B[0] - y[3] * B[2]),
                                 k * (y[3] * B[1] - y[4] * B[0])};
  };
  for (int n = 0; n < 200000; ++n) {
    auto add = [](std::array<double, 6> a, const std::array<double, 6>& b, double c) {
      for (int i = 0; i < 6; ++i) a[i] += c * b[i];
      return a;
    };
    const auto k1 = der(s), k2 = der(add(s, k1, h / 2)), k3 = der(add(s, k2, h / 2)), k4 = der(add(s, k3, h));
    std::array<double, 6> t = s;
    for (int i = 0; i < 6; ++i) t[i] += h / 6 * (k1[i] + 2 * k2[i] + 2 * k3[i] + k4[i]);
    if (t[0] * t[0] + t[1] * t[1] >= R * R) {
      // Linear interpolation to the surface.
      const double r0 = std::hypot(s[0], s[1]), r1 = std::hypot(t[0], t[1]), w = (R - r0) / (r1 - r0);
      return {s[0] + w * (t[0] - s[0]), s[1] + w * (t[1] - s[1]), s[2] + w * (t[2] - s[2])};
    }
    s = t;
  }
  return {0, 0, 0};
}

TEST_F(CeStepping, EntryPointsAgainstFineIntegration) {
  struct Case {
    int field;
    float fieldm;
    Trk t;
  } cases[] = {
      {3, 4.0f, {.px = 0.8f, .py = 0.3f, .pz = 0.4f, .charge = -1}},  // uniform 4 kG
      {2, 0, {.px = 0.6f, .py = -0.5f, .pz = 0.9f, .charge = 1}},     // the field map
      {2, 0, {.px = -1.5f, .py = 0.4f, .pz = -1.2f, .charge = -1}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.field);
    out.clear();
    field::install();
    run({.field = c.field, .fieldm = c.fieldm}, {c.t});
    const int lp = point(1, "TB");
    ASSERT_GT(lp, 0);
    const double p = std::sqrt(c.t.px * c.t.px + c.t.py * c.t.py + c.t.pz * c.t.pz);
    const auto want = crossing(210, {0, 0, 0, c.t.px / p, c.t.py / p, c.t.pz / p}, p, c.t.charge,
                               [&](const float* X, float* B) {
                                 if (c.field == 3) {
                                   B[0] = B[1] = 0, B[2] = c.fieldm;
                                 } else {
                                   field::GUFLD(X, B);
                                 }
                               });
    for (int k = 0; k < 3; ++k) EXPECT_NEAR(Q(lp + 3 + k), want[k], 0.05) << k;
  }
}

}  // namespace
}  // namespace cet

namespace cet {
namespace {

class CeMaterials : public CeTest {};

TEST_F(CeMaterials, TablesOfTheMaterials) {
  // The vacuum has no tables: accepted with a warning.
  build({});
  CCE.I(cce::kGeom) = H("FAST");
  CESETR();
  EXPECT_TRUE(printed(" You have MATErials without MEDIa data, this is"));
  EXPECT_TRUE(printed(" MATE banks with no MEDIa or range tables."));
  EXPECT_FALSE(printed(" INIT structure is not the Geant 3.15 default."));
  // A range table of the wrong size is fatal.
  out.clear();
  int32_t jma = LQ(GCLINK.JMATE - 2);
  int32_t lr = LQ(jma - 16);
  MZPUSH(GCBANK.I(gcbank::IXSTOR), lr, 0, -10, " ");
  const int saved = ZSTATE.I(zstate::NQPHAS);
  ZSTATE.I(zstate::NQPHAS) = -2;  // a fatal message at set-up carries on here
  CESETR();
  ZSTATE.I(zstate::NQPHAS) = saved;
  EXPECT_TRUE(printed(" are the wrong size - contact the CE author"));
  EXPECT_TRUE(printed(" INIT structure is not the Geant 3.15 default."));
  geant::reset_geometry();
}

}  // namespace
}  // namespace cet
