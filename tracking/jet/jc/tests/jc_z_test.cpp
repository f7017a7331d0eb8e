// z along the wire: the hit-based z of the digits against hand
// computations, the dispatch by z mode and the error tables.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "fortran/intrinsics.hpp"
#include "tracking/jet/jc/detail/jc.hpp"
#include "tracking/jet/jc/tests/jc_fixture.hpp"

namespace {

using xtavo_test::book_words;

double leff(int w) { return 2243.0 + w * 2.67949; }
using fortran::nint;

struct Digit {
  int wire, time, z, q, q3, q4, flags;
};

class JcZTest : public jct::JcTest {
 protected:
  void SetUp() override {
    JcTest::SetUp();
    set_event(5);
    CRO.I(cro::kExperiment) = 5;
    for (int k = 1; k <= 447; ++k) CALKCJ.I(k) = 0;
    CJCONS.clear();
    CJLBKS.clear();  // outside CJ's pattern recognition: no segment lists
    book_digit_tree();
  }
  // Sector s with digits ordered by wire; the item banks of links 1-7, 11-13.
  void digits(int s, const std::vector<Digit>& d) {
    const int n = static_cast<int>(d.size());
    const int l = book_words("CJDS", jc::cjdg(), s, {n}, 14);
    std::vector<int32_t> cw(160, 0), cc(160, 0), wn, t, z, q, f, q3, q4, dx;
    for (int i = 0; i < n; ++i) {
      const Digit& g = d[static_cast<size_t>(i)];
      if (cc[static_cast<size_t>(g.wire - 1)]++ == 0) cw[static_cast<size_t>(g.wire - 1)] = i;
      wn.push_back(g.wire), t.push_back(g.time), z.push_back(g.z), q.push_back(g.q), f.push_back(g.flags);
      q3.push_back(g.q3), q4.push_back(g.q4), dx.push_back(1000);
    }
    book_words("CJDW", l, 1, cw);
    book_words("CJDC", jc::link(jc::cjdg(), s), 2, cc);
    const std::vector<int32_t>* items[] = {&wn, &t, &z, &q, &f};
    const char* names[] = {"CJDN", "CJDT", "CJDZ", "CJDQ", "CJDF"};
    for (int j = 0; j < 5; ++j) book_words(names[j], jc::link(jc::cjdg(), s), 3 + j, *items[j]);
    book_words("CJD3", jc::link(jc::cjdg(), s), 11, q3);
    book_words("CJD4", jc::link(jc::cjdg(), s), 12, q4);
    book_words("CJDX", jc::link(jc::cjdg(), s), 13, dx);
  }
  // The constants: response rows R_d(k) = (d + 1) k / 10 for d >= 1 and
  // R_0(k) = k, the z constants C1 and C(k).
  void constants(float c1, int k = 0, float ck = 0.0f) {
    book_cdc();
    const int top = book_words("CJCT", RCLINK.I(lk::kRCO), 9, {0}, 2, {.div = QVBANK.I(qvbank::kConstants)});
    CALKCJ.I(1) = top;
    const int oc = book_words("CJOC", top, 1, {0}, 5, {.div = QVBANK.I(qvbank::kConstants)});
    CALKCJ.I(366) = oc;
    std::vector<int32_t> rows(113 * 10);
    for (int d = 0; d <= 9; ++d)
      for (int j = 1; j <= 113; ++j)
        rows[static_cast<size_t>(113 * d + j - 1)] = fortran::as_int(d == 0 ? j : (d + 1) * j / 10.0f);
    book_words("CJRT", CALKCJ.I(366), 5, rows, 0, {.iod = 3, .div = QVBANK.I(qvbank::kConstants)});
    const int sr = book_words("CJSR", CALKCJ.I(1), 2, {0}, 2, {.div = QVBANK.I(qvbank::kConstants)});
    CALKCJ.I(2) = sr;
    std::vector<int32_t> zc(37, 0);
    zc[0] = fortran::as_int(c1);
    if (k > 0) zc[static_cast<size_t>(k - 1)] = fortran::as_int(ck);
    zc[36] = fortran::as_int(static_cast<float>(1000 * JCZCTL.I(jczctl::kZGlobal) + 307));
    book_words("CJZC", CALKCJ.I(2), 2, zc, 0, {.iod = 3, .div = QVBANK.I(qvbank::kConstants)});
  }
  static int z2(int s, int d) {
    const int lz = jc::link(jc::link(jc::cjdg(), s), 5);
    return IQ(LQ(lz) + d);
  }
  static int flag(int s, int d) { return IQ(jc::link(jc::link(jc::cjdg(), s), 7) + d); }
};

// The hit-based z of a digit without neighbours: charge division of its end
// charges, scaled by C1.
int isolated(const Digit& g, float c1) {
  const int znew = nint(leff(g.wire) * (g.q4 - g.q3) / double(g.q4 + g.q3));
  return g.z + nint(-(znew - g.z) * c1);
}

TEST_F(JcZTest, FlaggedWeakAndOutsideDigitsKeepTheirZ) {
  JCZCTL.I(jczctl::kZGlobal) = 2;
  JCDSTR.I(jcdstr::kNonLin) = 0;
  constants(0.5f);
  // Wires 30 apart: no coupling between them.
  digits(2, {{10, 5000, 100, 500, 200, 300, 1}, {40, 5000, 120, 99, 50, 49, 0}, {70, 5000, 2500, 500, 200, 300, 0},
             {100, 5000, 150, 500, 200, 300, 0}});
  int ierr = -1;
  JCZCOM(ierr);
  EXPECT_EQ(ierr, 0);
  for (int d = 1; d <= 3; ++d) {
    EXPECT_EQ(z2(2, d), (std::vector<int>{100, 120, 2500})[static_cast<size_t>(d - 1)]) << d;
    EXPECT_TRUE(flag(2, d) & 524288) << d;
  }
  EXPECT_FALSE(flag(2, 4) & 524288);
  EXPECT_EQ(z2(2, 4), isolated({100, 5000, 150, 500, 200, 300, 0}, 0.5f));
  EXPECT_FALSE(printed("inconsistent")) << out;
}

TEST_F(JcZTest, NeighboursCoupleWithinTwentyWiresDirectlyWithinFive) {
  JCZCTL.I(jczctl::kZGlobal) = 2;
  constants(0.5f);
  const Digit target{50, 5000, 300, 600, 250, 350, 0};
  // Alone, and with a neighbour at z = 1000 mm 21 wires away on either
  // side: the same z; 20 wires away it induces.
  int ierr = 0;
  for (const auto& [wire, same] : {std::pair{71, true}, std::pair{29, true}, std::pair{70, false}, std::pair{30, false}}) {
    SetUp();
    constants(0.5f);
    digits(3, {target, {wire, 5000, 1000, 800, 400, 400, 0}});
    JCZCOM(ierr);
    EXPECT_EQ(z2(3, 1) == isolated(target, 0.5f), same) << wire;
  }
  // A neighbour at 6 wires only induces: X = (chi - clo) Qm / R0(lm + 1),
  // split by its z (here 0: no change of the target's ends).
  SetUp();
  constants(0.5f);
  digits(3, {target, {56, 5000, 0, 800, 400, 400, 0}});
  JCZCOM(ierr);
  EXPECT_EQ(z2(3, 1), isolated(target, 0.5f));
  // The same neighbour at z = 1000 mm moves the ends by -+X z/A.
  SetUp();
  constants(0.5f);
  digits(3, {target, {56, 5000, 1000, 800, 400, 400, 0}});
  JCZCOM(ierr);
  {
    const int b = 5, e = b + 20;
    const double chi = 7 * (e - b) / 10.0, clo = 0.0;  // row 6: 7 k / 10; b' = b
    const double x = (chi - clo) * 800 / 21.0;
    const double a = 1635 + 55 * 2.67949;
    const double xa = -x * 1000 / a, xb = x * 1000 / a;
    const double q4 = std::max(0.0, 350 - xa), q3 = std::max(0.0, 250 - xb);
    const int znew = nint(leff(50) * (q4 - q3) / (q4 + q3));
    EXPECT_EQ(z2(3, 1), 300 + nint(-(znew - 300) * 0.5));
  }
  // At 5 wires the direct coupling joins in: the result differs from the
  // induced part alone.
  SetUp();
  constants(0.5f);
  digits(3, {target, {55, 5000, 0, 800, 400, 400, 0}});
  JCZCOM(ierr);
  EXPECT_NE(z2(3, 1), isolated(target, 0.5f));
}

TEST_F(JcZTest, EarlierDigitsOfTheWireFeedTheRunningSums) {
  JCZCTL.I(jczctl::kZGlobal) = 2;
  // Only C2 X2 with X2 = (ZD S1 - L S2) / Q.
  constants(0.0001f, 2, 1.0f);
  const Digit first{30, 5000, 100, 500, 200, 300, 0}, second{30, 90000, -200, 400, 220, 180, 0};
  digits(4, {first, second});
  int ierr = 0;
  JCZCOM(ierr);
  EXPECT_EQ(z2(4, 1), isolated(first, 0.0001f));
  const double s1 = 300 + 200, s2 = 300 - 200;
  const double x2 = (-200 * s1 - leff(30) * s2) / 400;
  const int znew = nint(leff(30) * (180 - 220) / 400.0);
  EXPECT_EQ(z2(4, 2), -200 + nint(-(znew + 200) * 0.0001 - x2));
}

TEST_F(JcZTest, ModesAndTheirOutcomes) {
  digits(5, {{30, 5000, 123, 500, 200, 300, 0}});
  struct Case {
    const char* what;
    int mode, sec, experiment, ierr;
    float z;
    const char* text;
  };
  const Case cases[] = {{"mode 0", 0, 5, 5, 0, 7.0f, nullptr},
                        {"bad sector", 2, 25, 5, 16, 7.0f, nullptr},
                        {"simulated", 2, 5, 1500, 0, 7.0f, nullptr},
                        {"no z bank", 2, 6, 5, 8, 7.0f, "No z raw data present"},
                        {"mode 2 without hit-based z", 2, 5, 5, 4, 7.0f, "No hit based z corrections applied"},
                        {"mode 3 without constants", 3, 5, 5, 7, 7.0f, " Defaulting back to old empirical z-corrections"}};
  for (const Case& c : cases) {
    out.clear();
    JCSTR.I(jcstr::kZMode) = c.mode;
    CRO.I(cro::kExperiment) = c.experiment;
    const int32_t list[1] = {1};
    const float phi[1] = {0.0f};
    float z[1] = {7.0f};
    int ierr = -1;
    JCCFSZ(1, list, c.sec, phi, z, ierr);
    EXPECT_EQ(ierr, c.ierr) << c.what;
    EXPECT_EQ(z[0], c.z) << c.what;
    if (c.text) {
      EXPECT_TRUE(printed(c.text)) << c.what << "\n" << out;
    }
  }
  // Mode 3 with constants: computed once, then looked up in cm.
  CRO.I(cro::kExperiment) = 5;
  JCZCTL.I(jczctl::kZGlobal) = 2;
  constants(0.5f);
  JCSTR.I(jcstr::kZMode) = 3;
  const int32_t list[1] = {-1};
  const float phi[1] = {0.0f};
  float z[1] = {7.0f};
  int ierr = -1;
  JCCFSZ(1, list, 5, phi, z, ierr);
  EXPECT_EQ(ierr, 0);
  EXPECT_TRUE(printed("Try to compute hit based z corrections"));
  EXPECT_FLOAT_EQ(z[0], isolated({30, 5000, 123, 500, 200, 300, 0}, 0.5f) / 10.0f);
}

TEST_F(JcZTest, TimeDifferenceAndErrors) {
  digits(2, {{30, 5000, 100, 500, 200, 300, 0}, {31, 5000, 100, 500, 200, 300, 32768},
             {32, 5000, 100, 500, 200, 300, 1048576}, {33, 5000, 100, 50, 20, 30, 0},
             {34, 5000, 100, 300, 100, 200, 0}});
  float zt = 0, sz = 0;
  JCZTIM(1, 2, zt, sz);
  EXPECT_FLOAT_EQ(zt, -(1000 / 100.0f * 0.5f * 37.73585f) + 28.04f);
  EXPECT_EQ(sz, 30.0f);
  JCZTIM(2, 2, zt, sz);
  EXPECT_EQ(sz, 0.0f);
  JCZTIM(3, 2, zt, sz);
  EXPECT_EQ(sz, 150.0f);
  // A calibration of the sector arriving between two calls (a new run) is
  // taken at once, and a changed one again.
  constants(0.5f);
  std::vector<int32_t> dw(22, 0);
  dw[20] = fortran::as_int(3.0f), dw[21] = fortran::as_int(40.0f);
  const int drift = book_words("CJDD", CALKCJ.I(1), 1, dw, 0, {.div = QVBANK.I(qvbank::kConstants)});
  CALKCJ.I(219 + 2) = drift;
  JCZTIM(1, 2, zt, sz);
  EXPECT_FLOAT_EQ(zt, -(1000 / 100.0f * 0.5f * 40.0f) - 3.0f);
  Q(drift + 21) = -1.5f;
  JCZTIM(1, 2, zt, sz);
  EXPECT_FLOAT_EQ(zt, -(1000 / 100.0f * 0.5f * 40.0f) + 1.5f);
  struct Case {
    int hit, flags;
    float z, sigma;
  };
  const Case cases[] = {{1, 0, 10.0f, static_cast<float>(1100 / 500.0 + 2.8)},
                        {1, 0, 205.0f, 0.0f},
                        {1, 1, 10.0f, 0.0f},
                        {5, 1, 10.0f, static_cast<float>(2 * (1100 / 300.0 + 2.8))},
                        {1, 2048, 10.0f, 0.0f},
                        {1, 524288, 10.0f, 0.0f},
                        {1, 262144, 10.0f, static_cast<float>(2 * (1100 / 500.0 + 2.8))},
                        {4, 0, 10.0f, 0.0f}};
  for (const Case& c : cases) {
    float s = -1;
    JCZERR(2, c.hit, c.flags, c.z, s);
    EXPECT_NEAR(s, c.sigma, 1e-5) << c.hit << " " << c.flags << " " << c.z;
  }
  // The FADC z error grows with |z| up to 204 cm.
  for (const float z : {10.0f, -150.0f, 204.0f, 205.0f}) {
    float s = -1;
    JCFZER(2, 1, 0, z, s);
    const double want = std::fabs(z) > 204 ? 0.0 : (1100 / 500.0 + 2.8) * (0.00597 * std::fabs(z) + 0.873);
    EXPECT_NEAR(s, want, 1e-4) << z;
  }
  // A dead wire has no charge-division error.
  CJCONS.R(369 + 30 + 160 * 2) = 1.0f;
  float s = -1;
  JCZERR(2, 1, 0, 10.0f, s);
  EXPECT_EQ(s, 0.0f);
  JCFZER(2, 1, 0, 10.0f, s);
  EXPECT_EQ(s, 0.0f);
}

}  // namespace
