// The obsolete silicon improvement: the CT tuning by hit class, the errors
// and smearing of the silicon z hits, and the CS step switched off.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <vector>

#include "dst/dst.hpp"
#include "dst/blocks.hpp"
#include "dst/fixups/fixups.hpp"
#include "dst/fixups/tests/gnrl_event.hpp"
#include "dst/fixups/tests/sizl_fixture.hpp"
#include "dst/qg.hpp"
#include "dst/qgpos.hpp"
#include "framework/blocks.hpp"
#include "mathlib/mathlib.hpp"
#include "testing/job_fixture.hpp"
#include "testing/si_geometry.hpp"
#include "tracking/silicon/silicon.hpp"
#include "zebra/bank_reads.hpp"

namespace {

using xtavo_test::SiEvent;
using xtavo_test::SiGeometry;

// These tests run the obsolete silicon improvement on hand-made events and compare the rewritten
// track errors and silicon hit words with numbers worked out in the test. The fixture stores CTRK
// blocks directly, so the hit counts and dip of a track decide which correction it should get.
// Geometry and silicon links outlive a single call, so they are dropped between tests. Experiment
// 7 stands for data and 1007 for simulation, which is what turns smearing on.
float rword(int k, int w) { return fixups::rword("CTRK", k, w); }

class Qgsizo : public fixuptest::SizlTest {
 protected:
  // The geometry goes first, while the store the base class tears down is still in place.
  void TearDown() override {
    drop_geometry();
    SizlTest::TearDown();
  }
 public:
  // The bank must have at least 20 links before link 20 is read, otherwise the word fetched would
  // not be a link at all.
  static void drop_geometry() {
    const int dac = RCLINK.I(lk::kDAC);
    if (zebra::bank::live(dac) && zebra::bank::ns(dac) >= 20) {
      int32_t s = zebra::bank::down(dac, 20);
      if (zebra::bank::live(s)) MZDROP(ixstor(), s, " ");
    }
    // The silicon package's own links into the geometry and calibration.
    for (int w = silk::kSict; w <= silk::kSimc2; ++w) SILINK.I(w) = 0;
  }
 protected:
  // Tracks of NHCV, NHCZ and TLAM, EM44 1e-5, EM54 0, EM55 10 (data: experiment 7).
  struct Trk {
    int nhcv, nhcz;
    float tlam;
  };
  static void event(int exp, const std::vector<Trk>& trks) {
    fixuptest::gnrl_event({.exp = exp, .run = 1, .event = 1, .ebea = 45.6f, .bz = 4.35f});
    // The experiment number is kept both as a current-event word and in the header, and the two
    // must agree.
    CRO.I(cro::kExperiment) = CRO.I(cro::header(hword::kExpt)) = exp;
    CRO.I(cro::kRun) = CRO.I(cro::kEvent) = 1;
    int a, b;
    for (std::size_t k = 0; k < trks.size(); ++k) {
      // The blocks start zeroed, so the off-diagonal errors are 0 and any correlation found
      // afterwards was put there by the call. The JC positions count from 1, hence the -1.
      std::vector<int32_t> iw(QGCIPA.NCI);
      std::vector<float> rw(QGCRPA.NCR);
      iw[QGCIPA.JCNHCV - 1] = trks[k].nhcv, iw[QGCIPA.JCNHCJ - 1] = 100, iw[QGCIPA.JCNHCZ - 1] = trks[k].nhcz;
      iw[QGCIPA.JCFTYP - 1] = 2;
      const std::pair<int, float> r[] = {{QGCRPA.JCKAPP, 0.001f}, {QGCRPA.JCTLAM, trks[k].tlam}, {QGCRPA.JCZ0, 1.0f},
                                         {QGCRPA.JCEM11, 1e-10f}, {QGCRPA.JCEM22, 1e-6f}, {QGCRPA.JCEM33, 1e-4f},
                                         {QGCRPA.JCEM44, 1e-3f}, {QGCRPA.JCEM55, 10.0f}, {QGCRPA.JCPX, 1.0f},
                                         {QGCRPA.JCP, 1.0f}};
      for (auto [w, x] : r) rw[w - 1] = x;
      QGSBLK("CTRK", int(k) + 1, QGCIPA.NCI, iw.data(), a, QGCRPA.NCR, rw.data(), b);
    }
    // Called after the tracks are stored, so that it sees the finished event.
    QGFUNS();
  }
  SiGeometry geo;
};

TEST_F(Qgsizo, WithoutGeometryItAnnouncesAndStops) {
  drop_geometry();
  event(7, {{0, 0, 0.5f}});
  // Version 100 sends QGSIZL down the obsolete path, which prints it as 1.00; the 2.11 banner must
  // then be absent.
  QGSIZC.I(qgsz::kVersion) = 100;
  qgsizl::forget();
  QGSIZL();
  EXPECT_TRUE(printed("QGSIZO-   1- W    7/    1/     1  *** OBSELETE QGSIZL vserion 1.00 called ***")) << out;
  EXPECT_TRUE(printed("\n  TSCAL1,TOFF1,TOTL1         :    1.4000    0.0009    0.0004\n"
                      "  ZSCAL1,ZOFF1,ZOTL1         :    1.4000    0.1500    0.0200\n"
                      "  SI hit errors and smearing :    0.0012    0.0015    0.0015    0.0007    0.0000    0.0000\n\n"))
      << out;
  EXPECT_TRUE(printed("QGSIZO-  15- E    7/    1/     1  No silicon geometry banks found")) << out;
  // The stop comes before any track is touched, so the error keeps its input value.
  EXPECT_FLOAT_EQ(rword(1, QGCRPA.JCEM55), 10.0f);
  EXPECT_FALSE(printed("QGSIZL version 2.11")) << out;
  // Every call announces itself; the defaults are printed once.
  QGSIZL();
  EXPECT_EQ(count_lines("*** OBSELETE QGSIZL vserion 1.00 called ***"), 2) << out;
  EXPECT_EQ(count_lines("TSCAL1,TOFF1,TOTL1"), 1) << out;
}

TEST_F(Qgsizo, TrackClassesHitErrorsAndNoCsStep) {
  geo.book();
  // The hit counts choose the class: no V or Z hits, 6 Z hits alone, and 112 V hits with 6 Z hits.
  event(7, {{0, 0, 0.5f}, {0, 6, -0.8f}, {112, 6, 0.5f}});
  SiEvent si;
  si.book();
  si.hit(3, 105, 1, 0.0f, 0.3f, 0);  // a z hit at the height of the origin
  const int sihi = zebra::bank::down(RCLINK.I(lk::kSI), 1);
  Q(sihi + 11) = 6.0f;
  QGSIZC.I(qgsz::kNoRefit) = 1;
  QGSIZO();
  // Class 4: the systematic terms of the reconstruction out, scaled by 4, none added.
  EXPECT_NEAR(rword(1, QGCRPA.JCEM44), (1e-3 - 0.000225) * 16, 1e-7);
  // Removing 9.01 from 10 leaves 0.99, and the scale of 4 enters squared, giving 15.84.
  EXPECT_NEAR(rword(1, QGCRPA.JCEM55), (10 - 9.01) * 16, 1e-4);
  // Class 2: 0.012 and 2.3 whatever the dip.
  EXPECT_NEAR(rword(2, QGCRPA.JCEM44), 1e-3 * 1.96 + 0.012 * 0.012, 1e-7);
  // Here 0.01 is removed, not 9.01: 9.99 times 1.4 squared is 19.58, and 2.3 squared brings it to
  // 24.87.
  EXPECT_NEAR(rword(2, QGCRPA.JCEM55), 9.99 * 1.96 + 2.3 * 2.3, 1e-4);
  // The added terms are almost fully anticorrelated, with coefficient -0.999; the input EM54 was
  // 0, so nothing else contributes.
  EXPECT_NEAR(rword(2, QGCRPA.JCEM54), -0.999 * 0.012 * 2.3, 1e-6);
  // Class 5 of the version: silicon and Z chambers, dip-dependent terms.
  const float a = 0.5f * 0.0004f + 0.0009f, b = 0.5f * 0.02f + 0.15f;
  EXPECT_NEAR(rword(3, QGCRPA.JCEM44), 1e-3 * 1.96 + a * a, 1e-7);
  EXPECT_NEAR(rword(3, QGCRPA.JCEM55), 9.99 * 1.96 + b * b, 1e-4);
  EXPECT_FLOAT_EQ(rword(3, QGCRPA.JCTLAM), 0.5f);  // data: no smearing
  // The hit error is the quadratic sum of 0.0015 and 0.0012, about 0.00192.
  EXPECT_NEAR(Q(sihi + 14), std::sqrt(0.0015 * 0.0015 + 0.0012 * 0.0012), 1e-8);
  EXPECT_TRUE(printed("Errors updated for    3 CT tracks")) << out;
  EXPECT_TRUE(printed("Track params smeared for    0 CT tracks")) << out;
  EXPECT_TRUE(printed("Errors updated for    1 SI(z) hits")) << out;
  EXPECT_TRUE(printed("Smeared    0 SI(z) hits")) << out;
  EXPECT_TRUE(printed("Refitted  0 tracks with SI(z) hits associated")) << out;
  EXPECT_TRUE(printed("Errors updated for    0 CS tracks")) << out;
}

TEST_F(Qgsizo, SimulatedHitSmearedToItsOwnError) {
  geo.book();
  // With no tracks in the event no random numbers go to track smearing, so the first pair drawn
  // belongs to the hit.
  event(1007, {});
  SiEvent si;
  si.book();
  si.hit(3, 105, 1, 0.0f, 0.3f, 0);
  const int sihi = zebra::bank::down(RCLINK.I(lk::kSI), 1);
  Q(sihi + 11) = 6.0f;
  const int sihx = SiEvent::bank(RCLINK.I(lk::kSI), 4, "SIHX", 0, 10);
  // Word 1 repeats the 3 given to the hit, and word 6 holds the coordinate that must move.
  IQ(sihx + 1) = 3, Q(sihx + 6) = 0.25f;
  int32_t seed[3] = {4321, 0, 0};
  RMMAQ(seed, 1, "S");
  QGSIZO();
  // Restarting from the same seed replays the sequence, so g1 is the very number the hit was
  // smeared with.
  RMMAQ(seed, 1, "S");
  float g1, g2;
  QGSZRG(g1, g2);
  const double s1 = std::sqrt(0.0015 * 0.0015 + 0.0012 * 0.0012), s2 = 0.0007;
  // The hit already carries a spread of 0.0007, so the smearing adds just the difference in
  // quadrature up to 0.00192, about 0.00179 times g1.
  EXPECT_NEAR(Q(sihx + 6), 0.25 + std::sqrt(s1 * s1 - s2 * s2) * g1, 1e-6);
  EXPECT_TRUE(printed("Smeared    1 SI(z) hits")) << out;
}

}  // namespace
