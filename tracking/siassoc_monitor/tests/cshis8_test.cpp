// Set 8 on a hand-made single particle: the cut block, the rejected
// events, the momentum directories and /CSHSC8/ (a 21st point refused),
// the fit directories per hit combination, the cuts on hit counts and
// silicon classes, differences and pulls against the true helix (a zero
// error gives no pull) and the missing true hits.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "dst/dst.hpp"
#include "libs/qw.hpp"
#include "tracking/central/ct/ct.hpp"
#include "tracking/siassoc_monitor/tests/csmon_fixture.hpp"

namespace {

using xtavo_test::SiEvent;

class CsHis8 : public xtavo_test::CsMonitorTest<xtavo_test::CsGeometryTest> {
 protected:
  void SetUp() override {
    CsMonitorTest::SetUp();
    framework::set_geant_constants();
    CSHSC8.clear();
  }
  void TearDown() override {
    QGSFUN.clear();
    CsMonitorTest::TearDown();
  }
  // A simulated event whose GEANT track 1 has momentum p along x, charge
  // +1, from the origin; nct central tracks.
  void event(float p, int nct = 1) {
    xtavo_test::new_event();
    header(1007, 100);
    ev.book(nct);
    RCLINK.I(lk::kEX) = SiEvent::bank(RCLINK.I(lk::kREV), 1, "EX  ", 3, 1);
    RCLINK.I(lk::kMC) = SiEvent::bank(RCLINK.I(lk::kEX), 2, "MC  ", 4, 10);
    const int ni = 10, nr = 12;
    const int gene = SiEvent::bank(RCLINK.I(lk::kMC), 1, "GENE", 1, 5);
    IQ(gene + 1) = 1, IQ(gene + 5) = ni + nr;
    const int tree = SiEvent::bank(gene, 1, "TREE", 0, ni + nr);
    QGSFUN.I(14) = tree, QGSFUN.I(30) = 1, QGSFUN.I(46) = ni, QGSFUN.I(62) = nr;
    IQ(tree + 1) = 13, IQ(tree + 7) = 1;
    Q(tree + ni + 1) = p, Q(tree + ni + 6) = 1;
    for (int t = 1; t <= nct; ++t) IQ(SiEvent::track(t) + 3) = 100, IQ(SiEvent::track(t) + 7) = 1;
  }
  // The true helix of the event's particle.
  static void true_helix(float p, float* h) {
    const float x[3] = {0, 0, 0}, mom[3] = {p, 0, 0};
    int e = 0;
    QWPTOO(x, mom, 1, CTOCR.R(ctocr::kField), h, e);
  }
  struct Fit {
    int code, cv, cj, cz, six, siz;
    float dd0, var_d0, var_tanl;
  };
  // A fit of track 1 (the first at link 1 is the one SiEvent booked).
  static void fit(int j, const Fit& a, float p) {
    const int ct = SiEvent::track(1);
    int f = LQ(ct - j);
    if (j == 2 || IQ(f + 2) != 0) f = SiEvent::bank(ct, j, "CSCF", 20, 98);
    IQ(f + 2) = a.code, IQ(f + 5) = a.cv, IQ(f + 6) = a.cj, IQ(f + 7) = a.cz, IQ(f + 9) = a.six, IQ(f + 10) = a.siz;
    float h[5];
    true_helix(p, h);
    for (int k = 0; k < 5; ++k) Q(f + 11 + k) = h[k];
    Q(f + 13) += a.dd0;
    Q(f + 16) = 1e-10f, Q(f + 18) = 1e-6f, Q(f + 21) = a.var_d0, Q(f + 25) = a.var_tanl, Q(f + 30) = 1e-4f;
    Q(f + 39) = p, Q(f + 40) = 1;
  }
  static int n(const std::string& dir, int id) { return entries("CSHIS8" + dir, id); }
  xtavo_test::CsField field;
  SiEvent ev;
};

TEST_F(CsHis8, CutsRejectedEventsAndMomentumPoints) {
  event(5, 0);
  CSHIS8();
  EXPECT_EQ(block("          CSHIS8 cuts:", 8),
            (std::vector<std::string>{"          CSHIS8 cuts:",
                                      "     Minimum number of SI xy hits     :          2",
                                      "     Minimum number of SI  z hits     :          2",
                                      "     Minimum number of CV axial hits  :         10",
                                      "     Minimum number of CV stereo hits :          5",
                                      "     Minimum number of CJ hits        :        120",
                                      "     Minimum number of CZ hits        :          5", ""}));
  EXPECT_EQ(count("CSHIS8"), 14);
  EXPECT_TRUE(printed("Reject event, no CT tracks found")) << out;
  EXPECT_EQ(current(), "//PAWC/CS");
  struct Case {
    float p;
    int nct;
    const char* message;
    int points;
  } const cases[] = {{5, 2, "Reject event, NCT=    2", 0},
                     {0.25f, 1, "Create hist directory //PAWC/CS/CSHIS8", 1},
                     {150, 1, "Create hist directory //PAWC/CS/CSHIS8", 2},
                     {0.25f, 1, nullptr, 2}};
  for (const Case& c : cases) {
    event(c.p, c.nct);
    out.clear();
    CSHIS8();
    if (c.message) EXPECT_TRUE(printed(c.message)) << c.p << out;
    else EXPECT_FALSE(printed("Create hist directory")) << out;
    EXPECT_EQ(CSHSC8.I(1), c.points) << c.p;
    EXPECT_EQ(current(), "//PAWC/CS");
  }
  EXPECT_EQ(CSHSC8.I(2), 900250);
  EXPECT_EQ(CSHSC8.I(3), 150000);
  EXPECT_TRUE(hbook::has_directory("CS/CSHIS8/PP900250"));
  EXPECT_TRUE(hbook::has_directory("CS/CSHIS8/PP150000"));
  EXPECT_EQ(n("", 1), 5);
  EXPECT_EQ(n("", 21), 3);

  // The list full: a new point is refused, nothing written past it.
  CSHSC8.I(1) = 20;
  for (int k = 2; k <= 21; ++k) CSHSC8.I(k) = 900000 + k;
  event(7);
  out.clear();
  CSHIS8();
  EXPECT_TRUE(printed("No room for momentum point 907000: event skipped")) << out;
  EXPECT_EQ(CSHSC8.I(1), 20);
  EXPECT_FALSE(hbook::has_directory("CS/CSHIS8/PP907000"));

  // No true particle.
  event(5);
  QGSFUN.clear();
  out.clear();
  CSHIS8();
  EXPECT_TRUE(printed("True track not found")) << out;
}

TEST_F(CsHis8, FitsAgainstTheTrueHelix) {
  event(5);
  // Accepted CVCJCZ fit, d0 off by 10 um at an error of 10 um, no tan
  // lambda error; a CVCJ fit with too few axial hits; a silicon fit with
  // classes 10 and 01; one of algorithm 2.
  fit(1, {81505, 612, 150, 6, 0, 0, 0.001f, 1e-6f, 0}, 5);
  fit(1, {80010, 305, 150, 0, 0, 0, 0, 1e-6f, 1e-6f}, 5);
  fit(2, {1081505, 612, 150, 6, 10, 1, 0, 1e-6f, 1e-6f}, 5);
  fit(2, {2081505, 612, 150, 6, 11, 11, 0, 1e-6f, 1e-6f}, 5);
  CSHIS8();
  const std::string d = "/PP905000/CVCJCZ";
  EXPECT_TRUE(printed("Create hist directory //PAWC/CS/CSHIS8/PP905000/CVCJCZ")) << out;
  EXPECT_EQ(count("CSHIS8" + d), 27);
  EXPECT_EQ(count("CSHIS8/PP905000/SICVCJCZ"), 15);
  EXPECT_TRUE(printed("Fit rejected, track  1; fit= CVCJ    , CVA/CVS/CJ/CZ/SIX/SIZ=   5   3 150   0   0   0")) << out;
  EXPECT_TRUE(printed("Fit rejected, track  1; fit= SICVCJCZ, CVA/CVS/CJ/CZ/SIX/SIZ=  12   6 150   6   1   1")) << out;
  EXPECT_TRUE(printed("Cheat hit missing for track   1   1: ICHEA=      -1      -1")) << out;
  EXPECT_EQ(n("/PP905000/CVCJ", 1), 0);
  EXPECT_EQ(n("/PP905000/SICVCJCZ", 501), 0);
  EXPECT_EQ(n(d, 1), 1);
  EXPECT_FLOAT_EQ(value("CSHIS8" + d, 1, 12.5f), 1);
  EXPECT_NEAR(hist("CSHIS8" + d, 501)->swx, 0, 1e-3);
  EXPECT_NEAR(hist("CSHIS8" + d, 503)->swx, 10, 1e-3);
  EXPECT_NEAR(hist("CSHIS8" + d, 553)->swx, 1, 1e-3);
  EXPECT_EQ(n(d, 554), 0);
  EXPECT_EQ(n(d, 552), 1);
  // Without the true hits the residuals to them stay empty.
  EXPECT_EQ(n(d, 511) + n(d, 521), 0);
  EXPECT_EQ(current(), "//PAWC/CS");
}

// The default cuts at their values: a silicon fit of classes 11 and 11 with
// 10 axial, 5 stereo, 120 CJ and 5 CZ hits is histogrammed; one less of any
// of them rejects it.
TEST_F(CsHis8, DefaultCutsAtTheirValues) {
  struct Case {
    int cv, cj, cz, six, siz;
    bool accepted;
  } cases[] = {{510, 120, 5, 11, 11, true},  {510, 120, 5, 11, 10, false}, {510, 120, 5, 10, 11, false},
               {509, 120, 5, 11, 11, false}, {410, 120, 5, 11, 11, false}, {510, 119, 5, 11, 11, false},
               {510, 120, 4, 11, 11, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.cv << " " << c.cj << " " << c.cz << " " << c.six << " " << c.siz);
    SetUp();
    event(5);
    fit(2, {1081505, c.cv, c.cj, c.cz, c.six, c.siz, 0, 1e-6f, 1e-6f}, 5);
    CSHIS8();
    EXPECT_EQ(n("/PP905000/SICVCJCZ", 501), c.accepted ? 1 : 0) << out;
    EXPECT_EQ(printed("Fit rejected, track  1; fit= SICVCJCZ"), !c.accepted) << out;
  }
}

}  // namespace
