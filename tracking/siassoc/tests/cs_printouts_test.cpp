// The CS commands through the command-argument path, the dump keywords, the
// histogram summary and the event printouts, their lines exact.
#include <gtest/gtest.h>

#include <cmath>

#include "hbook/hbook.hpp"
#include "kuip/cmdargs.hpp"
#include "kuip/kuip.hpp"
#include "tracking/siassoc_monitor/siassoc_monitor.hpp"
#include "tracking/siassoc/tests/cs_fixture.hpp"

namespace {

using xtavo_test::SiEvent;
using zebra::bank::link;

class CsPrintouts : public xtavo_test::CsGeometryTest {
 protected:
  // Track t with a first fit of code c (CV 4 + 100 stereo 2, CJ 30, CZ 1).
  static int fit(int t, int c) {
    IQ(RCLINK.I(lk::kCS) + 1) = std::max(IQ(RCLINK.I(lk::kCS) + 1), t);
    const int cf = link(SiEvent::track(t), 1);
    IQ(cf + 2) = c, IQ(cf + 3) = 2 + 16, IQ(cf + 5) = 204, IQ(cf + 6) = 30, IQ(cf + 7) = 1;
    // Values and variances that are exact in binary.
    const float h[5] = {0.0625f, 0.5f, -0.0125f, 0.25f, 1.5f};
    for (int k = 0; k < 5; ++k) Q(cf + 11 + k) = h[k];
    Q(cf + 16) = std::ldexp(1.0f, -20), Q(cf + 18) = std::ldexp(1.0f, -14), Q(cf + 21) = std::ldexp(1.0f, -16);
    Q(cf + 25) = std::ldexp(1.0f, -14), Q(cf + 30) = std::ldexp(1.0f, -12);
    Q(cf + 39) = 8.0f;
    return cf;
  }
  SiEvent e;
};

TEST_F(CsPrintouts, CommandsThroughTheArgumentPath) {
  CSIKU();
  const kuip::Node* n = kuip::tree().named("CSPROL");
  ASSERT_NE(n, nullptr);
  ASSERT_EQ(n->pars.size(), 3u);
  EXPECT_EQ(n->pars[1].type, 'R');
  EXPECT_EQ(n->path, "/CD/CS/CSPROL");
  EXPECT_EQ(kuip::tree().named("CSPPAR")->pars[0].low, "-1");

  fit(1, 40311);
  set_command("CSPTRK", 2);
  argi[0] = 1, argi[1] = 2;
  CSKUGO();
  const auto l = lines();
  ASSERT_GE(l.size(), 6u) << out;
  EXPECT_TRUE(printed("CS Track Fits for expt/run/event")) << out;
  EXPECT_TRUE(printed("     Fit results for track   1")) << out;
  // IOPT 2: the fit header before the fit and the hit table after it.
  EXPECT_TRUE(printed("            hit         r       phi")) << out;
  EXPECT_TRUE(printed(" 2 0 --z  4  2  30  1 --  8000  125   5000   78    0  -125   39    0  15000  156    0   2500   78    0      0    0      0    0"))
      << out;
  out.clear();
  set_command("NOTCS", 0);
  CSKUGO();
  EXPECT_EQ(out, "");
}

TEST_F(CsPrintouts, DumpKeywords) {
  CSDUMP();
  EXPECT_EQ(out, "") << "a blank card";
  words(csff::kDump, 25, {"XXXX", "    ", "AREA"});
  CSDUMP();
  const size_t si = out.find("Link area SILINK"), cs = out.find("Link area CSLINC"), rc = out.find("Link area RCLINK");
  EXPECT_NE(si, std::string::npos) << out;
  EXPECT_LT(si, cs);
  EXPECT_LT(cs, rc);
  out.clear();
  // The association bank of the CS tree is CSQG; QGCS is the DST's.
  int32_t l = 0;
  MZBOOK(ixevent(), l, RCLINK.I(lk::kCS), -1, "QGCS", 0, 0, 12, 2, 0);
  words(csff::kDump, 25, {"QGCS"});
  CSDUMP();
  EXPECT_FALSE(printed("CSQG bank")) << out;
  words(csff::kDump, 25, {"CSQG"});
  CSDUMP();
  EXPECT_TRUE(printed("CSQG bank")) << out;
  words(csff::kDump, 25, {});
}

TEST_F(CsPrintouts, HistogramSummary) {
  HBOOK1(901, "Empty one", 10, 0, 10, 0);
  HBOOK1(902, "Overflowing", 10, 0, 10, 0);
  HF1(902, 5, 2);
  HF1(902, 50, 123456);
  HF1(902, -5, 99999);
  HBOOK1(903, "Gaussian 49", 49, -5, 5, 0);
  HF1(903, 0, 1);
  CSHBSU("        ");
  EXPECT_TRUE(printed("               Histogram Summary for //PAWC")) << out;
  EXPECT_TRUE(printed("     ID           Title             Ents   u/f   o/f        Mean       Error            rms       Error       Chisq"))
      << out;
  EXPECT_TRUE(printed("    901    Empty one                   0     0     0       0.000       0.000          0.000       0.000"))
      << out;
  EXPECT_TRUE(printed("    902    Overflowing                 3 99999 99999       5.500       0.000          0.000       0.000"))
      << out;
  // A 49-channel histogram of one entry: the fit line of zeros and -1.
  EXPECT_TRUE(printed(std::string(52, ' ') + "       0.000       0.000          0.000       0.000      -1.000"))
      << out;
  HDELET(0);
}

TEST_F(CsPrintouts, WindowFitsAndVertices) {
  // A window of 1 to 0 prints nothing; 2 to 3 the second and third call.
  words(csff::kPrint + 4, 16, {"VRTX"});
  csff_i(csff::kPrint, 1) = 1, csff_i(csff::kPrint, 2) = 0;
  CSPRNT();
  EXPECT_EQ(out, "");
  cs::state().print_calls = 0;
  csff_i(csff::kPrint, 1) = 2, csff_i(csff::kPrint, 2) = 3;
  int printed_calls = 0;
  for (int k = 1; k <= 4; ++k) {
    out.clear();
    CSPRNT();
    printed_calls += printed("Silicon Vertex Fits for Event");
  }
  EXPECT_EQ(printed_calls, 2);
  // A vertex without variance in y: its correlations with y print 0.
  int32_t v = 0;
  MZBOOK(ixevent(), v, RCLINK.I(lk::kCS), -4, "CSVX", 0, 0, 13, 2, 0);
  IQ(v + 1) = 4, IQ(v + 2) = 12, IQ(v + 3) = 10, IQ(v + 4) = 8;
  Q(v + 5) = 0.01f, Q(v + 6) = -0.02f, Q(v + 7) = 1.5f;
  Q(v + 8) = 1e-6f, Q(v + 9) = 1e-7f, Q(v + 10) = 0, Q(v + 11) = 5e-7f, Q(v + 13) = 1e-4f;
  out.clear();
  CSPVTX();
  EXPECT_TRUE(printed("   4   12  10   8       0.0100   -0.0200    1.5000     0.0010  0.0000  0.0100     0.00  0.05  0.00"))
      << out;
  // CSPTRK level 1: one fit header for the track, none before each fit.
  fit(1, 40311);
  out.clear();
  CSPTRK(0, 1);
  size_t headers = 0;
  for (const auto& line : lines()) headers += line.rfind(" F S XEZ", 0) == 0;
  EXPECT_EQ(headers, 1u) << out;
  words(csff::kPrint + 4, 16, {});
}

TEST_F(CsPrintouts, AssociationTableMistakesOnly) {
  fit(1, 40311);
  fit(2, 40311);
  // Algorithms 1 and 4 agree on both tracks (nt 2, two barrels).
  e.association(1, {2103, 0, 0, 0, 0, 0, 0, 0});
  e.association(4, {2103, 0, 0, 0, 0, 0, 0, 0});
  CSPPAR(-1);
  const auto l = lines();
  ASSERT_FALSE(l.empty());
  EXPECT_EQ(l.back(),
            " Trk CV  CJ CZ SI    Phi1  Phi2      z1    z2   ISI   hitx1    hitx2     ds1     ds2      hitz1    hitz2     dz1     dz2");
  out.clear();
  CSPPAR(0);
  // No hit banks: the residual lookup gives 999 cm, clipped to 9999 um.
  EXPECT_TRUE(printed("   1  6  30  1 -1      -1    -1      -1    -1     1    2103        0    9999      -1          0        0      -1      -1"))
      << out;
  EXPECT_TRUE(printed(std::string(50, ' ') + "4    2103        0")) << out;
}

}  // namespace

namespace {

class CsMomentumTable : public xtavo_test::CsGeometryTest {
 protected:
  void TearDown() override {
    CSHSC8.clear();
    HCDIR("//PAWC", " ");
    CsGeometryTest::TearDown();
  }
  static std::string row(const char* p, float cvcjcz, float sicj = 0) {
    std::string s = std::string(" ") + p + "   ";
    for (int k = 0; k < 8; ++k) s += fortran::format(fortran::F(12, 3, k == 3 ? cvcjcz : k == 4 ? sicj : 0.0f)) + (k == 3 ? "   " : "");
    return s;
  }
};

TEST_F(CsMomentumTable, MeansAndWidthsByMomentum) {
  CSHIF8();
  EXPECT_EQ(out, "") << "no momentum points";
  // Two points, 5 GeV plain and 5 GeV with the second-kind mark.
  CSHSC8.I(1) = 2, CSHSC8.I(2) = 5000, CSHSC8.I(3) = 905000;
  for (const char* p : {"PP  5000", "PP905000"})
    for (const char* c : {"CJ", "CVCJ", "CJCZ", "CVCJCZ", "SICJ", "SICVCJ", "SICJCZ", "SICVCJCZ"})
      hbook::enter_directory(std::string("CS/CSHIS8/") + p + "/" + c);
  hbook::enter_directory("CS/CSHIS8/PP  5000/CVCJCZ");
  HBOOK1(601, "d0 error (um)  // fitted", 4, -0.5f, 3.5f, 0);
  HF1(601, 1, 1), HF1(601, 3, 1);
  hbook::enter_directory("CS/CSHIS8/PP905000/SICJ");
  HBOOK1(501, "1/pT residual", 4, -0.5f, 3.5f, 0);
  HF1(501, 2, 1);
  HCDIR("//PAWC", " ");
  CSHIF8();
  EXPECT_TRUE(printed(" CSHIF8.    ID=     601     Mean :     d0 error (um)")) << out;
  EXPECT_TRUE(printed("                            ======     =============\n")) << out;
  EXPECT_FALSE(printed("ID=     601     Rms")) << "errors print their means only";
  EXPECT_TRUE(printed(" CSHIF8.    ID=     501     Rms  :")) << out;
  EXPECT_TRUE(printed(row("   5.000", 2.0f) + "\n" + row("   5.000", 0.0f) + "\n")) << out;
  EXPECT_TRUE(printed(row("   5.000", 0.5f))) << "the error of the mean: width over entries";
  EXPECT_TRUE(printed("      Mom             CJ        CVCJ        CJCZ      CVCJCZ           SICJ      SICVCJ      SICJCZ    SICVCJCZ"))
      << out;
  HDELET(0);
}

}  // namespace

namespace {

class CsRollout : public CsPrintouts {};

TEST_F(CsRollout, HitAndCrossingOfOneTrackShareARow) {
  RCLINK.I(lk::kSI) = SiEvent::bank(RCLINK.I(lk::kCD), 8, "SI  ", 5, 1);
  const int h = SiEvent::bank(RCLINK.I(lk::kSI), 1, "SIHI", 0, 15);
  IQ(h + 1) = 2003, IQ(h + 2) = 2, Q(h + 12) = 0.5f;
  IQ(RCLINK.I(lk::kCS) + 1) = 2;
  e.extrapolation(1, -1, 0, 0, 6 * std::cos(0.5001f), 6 * std::sin(0.5001f), 1.4f, std::ldexp(1.0f, -14));
  e.extrapolation(2, -2, 0, 0, 10 * std::cos(2.0f), 10 * std::sin(2.0f), 150.0f);
  e.association(4, {2003, 0, 0, 0, 0, 0, 0, 0});
  CSPROL(4, 0, 360);
  EXPECT_TRUE(printed("Algorithm Number 4")) << out;
  EXPECT_TRUE(printed("       \"x\" if hit not assigned to a track, but should have been         \"x\" if no hit assigned, but should have been"))
      << out;
  EXPECT_TRUE(printed("    0      1     500    -1    500    -1   1  3     78    0   0   0          -1    -1     14    -1")) << out;
  // The other track's crossing in barrel 2 beyond 99 cm: its own row, z 999.
  EXPECT_TRUE(printed("     -1  2000   2   .")) << out;
  EXPECT_TRUE(printed("  999")) << out;
  out.clear();
  CSPROL(1, 0, 360);
  EXPECT_FALSE(printed("Hit codes:")) << "the legend once an event";
  EXPECT_TRUE(printed("    0      ?     500")) << "no results of algorithm 1" << out;
}

}  // namespace
