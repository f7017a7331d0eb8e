// The silicon improvement's settings print and defaults, the material of
// each period, the Gaussian numbers and the generated helix of a track.
#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "dst/dst.hpp"
#include "dst/blocks.hpp"
#include "dst/fixups/fixups.hpp"
#include "dst/fixups/tests/messages.hpp"
#include "dst/fixups/tests/sizl_fixture.hpp"
#include "dst/qgpos.hpp"
#include "framework/blocks.hpp"
#include "hbook/hbook.hpp"
#include "mathlib/mathlib.hpp"
#include "tools/samples/samples.hpp"
#include "tracking/central/ct/ct.hpp"

namespace {

class Qgsiza : public fixuptest::SizlTest {
 protected:
  void SetUp() override {
    SizlTest::SetUp();
    // Each version group takes four words, so group 3 starts at word 9. The SI version is raised
    // to 100 only if it is below 1, and a group number of 0 is skipped because it would index
    // before the array.
    const int g = crver_group("SI");
    if (g > 0 && CRVER.I(4 * (g - 1) + 1) < 1) CRVER.I(4 * (g - 1) + 1) = 100;
  }
  // Builds a DST event from a generated hadron sample and sets the experiment in both places the
  // code reads it. QGFUNS then refreshes the row table that the QG routines use, and the output is
  // cleared last so that tests see only the lines they cause.
  void event(int exp) {
    xtavo_test::new_dst_event(420);
    samples::book_event(gen.next(samples::Kind::Hadrons));
    CRO.I(cro::kExperiment) = CRO.I(cro::header(hword::kExpt)) = exp;
    QGFUNS();
    out.clear();
  }
  samples::Generator gen{samples::Config{}};
};

TEST_F(Qgsiza, SettingsPrintedOnceWithTheirDefaults) {
  event(1007);
  // A QGSIZR card of three values; words 4, 8 (bits 1 and 4) and 19 set.
  QGSIZC.R(qgsz::kZErr) = 0.002f, QGSIZC.R(qgsz::kZErr + 1) = 0.003f, QGSIZC.R(qgsz::kZErr + 2) = 0.004f;
  // kNoDrop is a bit mask: 5 = 1 + 4 switches off both the dropping in dead regions and the random
  // dropping, hence two lines in the print.
  QGSIZC.I(qgsz::kNoZSmear) = 1, QGSIZC.I(qgsz::kNoDrop) = 5;
  QGSIZC.R(qgsz::kForceExpt) = 9;
  QGSIZA();
  // Words left unset show the defaults filled in by QGSIZA, such as 0.0007 for the first smearing
  // value and 1.0 for the adjustment factors. The order of the lines matters, as they are compared
  // by position.
  const std::vector<std::string> want = {
      "",
      "               QGSIZL version 2.11 parameters and options",
      "               ------------------------------------------",
      "     SI primary vertex will NOT be refound after QGSIZL",
      "     SI(z) hit smearing for MC will be disabled",
      "     Dropping of SI hits in dead regions disabled",
      "     Dropping of SI hits by random fractions disabled",
      "     SI(z) hit error setting                   :    0.0020    0.0030    0.0040",
      "     SI(z) hit smearing in MC                  :    0.0007    0.0000    0.0000",
      "     Drop random fraction of rphi,z hits in MC :    0.0000    0.0000",
      "     Force SI efficiency simulation to use expt:  9.0",
      "                                     CT-rphi     CT-z  CS-rphi     CS-z",
      "     Resolution adjustment factors:   1.0000   1.0000   1.0000   1.0000",
      "     Smearing adjustment factors  :   1.0000   1.0000   1.0000   1.0000",
      "     CT Tails adjustment factors  :   0.0000  10.0000   0.0000  10.0000",
      "     CS Tails adjustment factors  :   0.0000  10.0000   0.0000  10.0000",
      "     MC only 1 SI hit error adjust:                     1.0000   1.0000",
      "     MC only 2 SI hit error adjust:                     1.0000   1.0000",
      "     Parameterised hit drop adjust:                   -99.0000   1.0000",
      ""};
  const std::vector<std::string> got = lines();
  // Stops the test here if too few lines were printed, because the loop below indexes got up to
  // the length of want.
  ASSERT_GE(got.size(), want.size()) << out;
  for (std::size_t j = 0; j < want.size(); ++j) EXPECT_EQ(got[j], want[j]) << j;
  // Word 40 is left for the hit dropping to choose.
  EXPECT_EQ(QGSIZC.R(qgsz::kDropFactor), -99.0f);
  EXPECT_EQ(QGSIZC.R(qgsz::kZSmear), 0.0007f);
  EXPECT_EQ(QGSIZC.R(qgsz::kDropAdjust), 1.0f);
  out.clear();
  // The settings are printed on the first call only, but the material is set and reported at each
  // one. Experiment 1007 appears as 7.
  QGSIZA();
  EXPECT_FALSE(printed("QGSIZL version 2.11")) << out;
  EXPECT_TRUE(printed("CTOCAL parameters set/updated for expt. #  7")) << out;
}

TEST_F(Qgsiza, MaterialOfEachPeriod) {
  // The whole table of (thickness, radius) pairs, words 3-12 and 19-30, by
  // the period's experiment code: the defaults, then each period's changes.
  using Pairs = std::map<int, std::pair<float, float>>;
  // The key is the word of the thickness and the radius is in the next one, so key 7 covers words
  // 7 and 8.
  const Pairs defaults = {{3, {0.0104f, 23.5f}},  {5, {0.0035f, 17.5f}},  {7, {0.0108f, 8.2f}},
                          {9, {0.0492f, 105.0f}}, {11, {0.0933f, 190.0f}}, {19, {0.0031f, 5.4f}},
                          {21, {0.0071f, 6.3f}},  {23, {0.0071f, 7.6f}},  {25, {0.0029f, 13.25f}},
                          {27, {0.002f, 20.25f}}, {29, {0.0006f, 6.96f}}};
  struct Case {
    int exp;
    Pairs changed;
  };
  // Only the pairs that differ from the defaults are listed. A pair of zeros is a layer absent in
  // that period and must be written as zeros, not left alone. Data of experiment 3 and simulation
  // 1002 share one set.
  const Case cases[] = {
      {1001, {{7, {0.0088f, 8.0f}}, {19, {0, 0}}, {21, {0, 0}}, {23, {0, 0}}, {29, {0, 0}}}},
      {3, {{21, {0.0046f, 6.2f}}, {23, {0.0046f, 7.7f}}, {29, {0, 0}}}},
      {1002, {{21, {0.0046f, 6.2f}}, {23, {0.0046f, 7.7f}}, {29, {0, 0}}}},
      {6, {{21, {0, 0}}, {23, {0, 0}}, {29, {0, 0}}}},
      {1007, {}},
      {11, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.exp);
    CRO.I(cro::header(hword::kExpt)) = c.exp;
    // Filling with -1 reveals any word QGCTOC fails to set, and also clears what the previous case
    // wrote.
    for (int w = 2; w <= 30; ++w) CTOCR.R(w) = -1;
    out.clear();
    QGCTOC();
    EXPECT_EQ(CTOCR.R(ctocr::kMass), 0.1395f);
    for (const auto& [w, pair] : defaults) {
      const auto it = c.changed.find(w);
      const auto want = it == c.changed.end() ? pair : it->second;
      EXPECT_EQ(CTOCR.R(w), want.first) << "word " << w;
      EXPECT_EQ(CTOCR.R(w + 1), want.second) << "word " << w + 1;
    }
    // Words 13-18 are not the improvement's.
    EXPECT_EQ(CTOCR.R(ctocr::kBeamX), -1.0f);
    char text[60];
    std::snprintf(text, sizeof text, "CTOCAL parameters set/updated for expt. # %2d", c.exp % 1000);
    EXPECT_TRUE(fixuptest::reported(lines(), "QGCTOC", 1, 'I', text)) << out;
  }
}

TEST_F(Qgsiza, GaussianPairsFromTheSameUniforms) {
  int32_t start[3] = {12345, 0, 0};
  // Restoring the same generator state twice makes QGSZRG consume exactly the 200 uniforms
  // recorded in u.
  RMMAQ(start, 1, "S");
  std::vector<float> u(200);
  RMMAR(u.data(), 200, 1);
  RMMAQ(start, 1, "S");
  for (int j = 0; j < 100; ++j) {
    float g1 = 0, g2 = 0;
    QGSZRG(g1, g2);
    // The Box-Muller transform: the first uniform of a pair gives the radius and the second the
    // angle. Pair j uses u[2j] and u[2j + 1], so one extra draw inside QGSZRG would put all later
    // pairs out of step. The comparison is exact, which ties the test to single precision.
    const float r = std::sqrt(-2 * std::log(u[2 * j])), a = 6.2831855f * u[2 * j + 1];
    EXPECT_EQ(g1, r * std::cos(a)) << j;
    EXPECT_EQ(g2, r * std::sin(a)) << j;
  }
}

TEST_F(Qgsiza, GeneratedHelixOfATrack) {
  event(1007);
  int n = 0;
  QGNBLK("CTRK", n);
  int k = 1;
  while (k <= n && fixups::iword("CTRK", k, QGCIPA.JCIMCT) <= 0) ++k;
  ASSERT_LE(k, n);
  const int imct = fixups::iword("CTRK", k, QGCIPA.JCIMCT);
  int32_t iw[10];
  float rw[12];
  int ni = 0, nr = 0;
  QGFBLK("TREE", imct, 10, iw, ni, 12, rw, nr);
  // The production point is read from reals 7 to 9, so a shorter row would leave those elements
  // unset.
  ASSERT_GE(nr, 9);
  int itree = -1;
  float h[5];
  // At the production point the helix passes through it.
  QGTRTK(k, rw[6], rw[7], rw[8], itree, h);
  EXPECT_EQ(itree, imct);
  EXPECT_NEAR(h[2], 0, 1e-5);
  EXPECT_NEAR(h[4], 0, 1e-5);
  EXPECT_NEAR(std::cos(h[1]), rw[0] / std::hypot(rw[0], rw[1]), 1e-5);
  // Real data, and a track without generated particle: nothing.
  for (int real : {1, 0}) {
    CRO.I(cro::header(hword::kExpt)) = real ? 7 : 1007;
    if (!real) fixups::set_iword("CTRK", k, QGCIPA.JCIMCT, 0);
    QGTRTK(k, rw[6], rw[7], rw[8], itree, h);
    EXPECT_EQ(itree, 0);
    for (float x : h) EXPECT_EQ(x, 0.0f);
  }
}

TEST_F(Qgsiza, HistogramsBooked) {
  event(1007);
  // The flag has to be set before QGSIZA, which does the booking.
  QGSIZC.I(qgsz::kHistos) = 1;
  QGSIZA();
  std::string here;
  // Option R reads the current directory. QGSIZA books in its own subdirectory and must return to
  // //PAWC, or histograms booked later by others would land in the wrong place.
  HCDIR(here, "R");
  EXPECT_EQ(here, "//PAWC");
  HCDIR("//PAWC/QGSIZL", " ");
  for (int id : {1041, 1044, 1051, 1054, 1101, 1105, 1111, 1115, 2001}) {
    SCOPED_TRACE(id);
    ASSERT_TRUE(hbook::exists(id));
  }
  EXPECT_EQ(hbook::find(1102)->title, "rec-true phi0,  CT, old");
  EXPECT_EQ(hbook::find(1053)->title, "(log10 mom,z0 err fact), WJ");
  // The current directory is shared by the whole process, so the test puts it back.
  HCDIR("//PAWC", " ");
}

}  // namespace
