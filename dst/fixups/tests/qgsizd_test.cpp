// The silicon hit words of a track edited before the refit: dead ladders
// of real data, the dead regions and efficiency dropping of simulation,
// the dropped fractions against the efficiency tables.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>

#include "dst/dst.hpp"
#include "dst/blocks.hpp"
#include "dst/fixups/detail/sizl.hpp"
#include "dst/fixups/fixups.hpp"
#include "dst/fixups/tests/sizl_fixture.hpp"
#include "dst/qgpos.hpp"
#include "framework/blocks.hpp"
#include "mathlib/mathlib.hpp"
#include "testing/si_geometry.hpp"
#include "tools/samples/samples.hpp"
#include "zebra/bank_reads.hpp"

namespace {

using fixups::iword;
using qgsizl::Table;

// A packed hit word: z hit number, ladder code, wafer, r-phi hit number.
constexpr int word(int z, int w, int h, int r) { return 100000 * z + 1000 * w + 100 * h + r; }

class Qgsizd : public fixuptest::SizlTest {
 protected:
  void SetUp() override {
    SizlTest::SetUp();
    xtavo_test::new_dst_event(420);
    samples::book_event(gen.next(samples::Kind::Hadrons));
    CRO.I(cro::kExperiment) = CRO.I(cro::header(hword::kExpt)) = 1007;
    QGFUNS();
    int32_t seed[3] = {4711, 0, 0};
    RMMAQ(seed, 1, "S");
    out.clear();
  }
  // Track 1 with these hit words, dip and CV hits.
  static void track(int sih1, int sih2, float tlam = 0.1f, bool cv = false) {
    fixups::set_iword("CTRK", 1, QGCIPA.JCSIH1, sih1);
    fixups::set_iword("CTRK", 1, QGCIPA.JCSIH2, sih2);
    fixups::set_rword("CTRK", 1, QGCRPA.JCTLAM, tlam);
    fixups::set_iword("CTRK", 1, QGCIPA.JCNHCV, cv ? 6 : 0);
    fixups::set_rword("CTRK", 1, QGCRPA.JCPX, 3.0f);
    fixups::set_rword("CTRK", 1, QGCRPA.JCPY, 0.0f);
  }
  static void simulate(float tlam) {
    const float h[5] = {0, 0, 0, tlam, 0};
    QGSIZD(1, h);
  }
  static int sih(int k) { return iword("CTRK", 1, k == 1 ? QGCIPA.JCSIH1 : QGCIPA.JCSIH2); }
  samples::Generator gen{samples::Config{}};
};

TEST_F(Qgsizd, DeadLadderOfRealData) {
  struct Case {
    int run, bits;
    int want1;
  };
  for (const Case& c : {Case{14160, 0, 25000}, Case{14159, 0, word(3, 25, 0, 7)}, Case{14160, 1, word(3, 25, 0, 7)}}) {
    SCOPED_TRACE(c.run * 10 + c.bits);
    fixups::set_iword("GNRL", 1, QGGIPA.JGIRUN, c.run);
    QGSIZC.I(qgsz::kModel) = 12, QGSIZC.I(qgsz::kNoDrop) = c.bits;
    track(word(3, 25, 0, 7), word(0, 31, 0, 2));
    QGSZDD(1);
    EXPECT_EQ(sih(1), c.want1);
    EXPECT_EQ(sih(2), word(0, 31, 0, 2));
  }
}

TEST_F(Qgsizd, DeadRegionsAndSwitches) {
  const int w1 = word(4, 12, 1, 3), w2 = word(2, 40, 0, 5);
  // Period 3: no z side; with bit 1 the dead regions stay (no dropping by
  // track parameters either).
  QGSIZC.I(qgsz::kModel) = 3, QGSIZC.I(qgsz::kNoDrop) = 2;
  track(w1, w2);
  simulate(0.1f);
  EXPECT_EQ(sih(1), word(0, 12, 0, 3));
  EXPECT_EQ(sih(2), word(0, 40, 0, 5));
  QGSIZC.I(qgsz::kNoDrop) = 3;
  track(w1, w2);
  simulate(0.1f);
  EXPECT_EQ(sih(1), w1);
  EXPECT_EQ(sih(2), w2);
  // All three switches and no random fractions: nothing changes from
  // period 9 on, whatever the ladders.
  QGSIZC.I(qgsz::kNoDrop) = 7;
  for (int m = 9; m <= 15; ++m) {
    QGSIZC.I(qgsz::kModel) = m;
    for (int a : {word(4, 44, 1, 3), word(7, 25, 1, 1), word(0, 0, 1, 0)}) {
      track(a, word(2, 45, 0, 0), 0.4f);
      simulate(0.4f);
      EXPECT_EQ(sih(1), a) << m;
      EXPECT_EQ(sih(2), word(2, 45, 0, 0)) << m;
    }
  }
  // Below period 9 a z hit without the r-phi hit of its barrel goes.
  QGSIZC.I(qgsz::kModel) = 7;
  track(word(4, 12, 1, 0), w2);
  simulate(0.1f);
  EXPECT_EQ(sih(1), 0);
}

TEST_F(Qgsizd, DeadStripsLadderPairsAndLoneZHits) {
  // Period 5: an r-phi hit on ladder 6 goes when its cluster lies at strips
  // 384 to 513; no other dropping asked.
  QGSIZC.I(qgsz::kModel) = 5, QGSIZC.I(qgsz::kNoDrop) = 2 | 4;
  const struct {
    float strip;
    bool cluster, kept;
  } strips[] = {{383.9f, true, true}, {384.0f, true, false}, {513.0f, true, false},
                {513.1f, true, true}, {450.0f, false, true}};
  for (const auto& c : strips) {
    SCOPED_TRACE(c.strip);
    out.clear();
    xtavo_test::SiEvent si;
    si.book();
    if (c.cluster) {
      const int cl = xtavo_test::SiEvent::bank(xtavo_test::SiEvent::si(), 2, "SICL", 0, 5);
      IQ(cl + 1) = 7, Q(cl + 5) = c.strip;
    }
    si.hit(6003, 6, 1, 0, 0, 0);
    Q(zebra::bank::down(RCLINK.I(lk::kSI), 1) + 15) = 7.0f;
    track(word(0, 6, 1, 3), word(0, 31, 0, 2));
    simulate(0.1f);
    EXPECT_EQ(sih(1), c.kept ? word(0, 6, 1, 3) : 6000);
    EXPECT_EQ(sih(2), word(0, 31, 0, 2));
    EXPECT_EQ(printed("Unable to find SI cluster bank for hit    6003"), !c.cluster) << out;
  }
  // Periods 12 and 13: a z hit on z ladder 125 goes, and with it the other
  // barrel's z hit in 15% of the tracks.
  QGSIZC.I(qgsz::kModel) = 12;
  const int n = 4000;
  int both = 0;
  for (int j = 0; j < n; ++j) {
    track(word(4, 25, 1, 3), word(5, 31, 0, 2));
    simulate(0.1f);
    ASSERT_EQ(sih(1), 25000);
    both += sih(2) == word(0, 31, 0, 2);
  }
  EXPECT_NEAR(double(both) / n, 0.15, 4 * std::sqrt(0.15 * 0.85 / n));
  // From period 9 on ladders 44 and 45 are dead.
  for (int m : {8, 9}) {
    QGSIZC.I(qgsz::kModel) = m;
    track(word(0, 44, 1, 3), word(0, 31, 0, 2));
    simulate(0.1f);
    EXPECT_EQ(sih(1), m == 9 ? 44000 : word(0, 44, 1, 3)) << m;
  }
  // Up to period 8 a z hit whose barrel has no r-phi hit goes; from 9 on
  // it stays.
  QGSIZC.I(qgsz::kNoDrop) = 1 | 2 | 4;
  for (int m : {8, 9}) {
    QGSIZC.I(qgsz::kModel) = m;
    track(word(4, 12, 1, 0), word(0, 31, 0, 2));
    simulate(0.1f);
    EXPECT_EQ(sih(1), m == 8 ? 0 : word(4, 12, 1, 0)) << m;
  }
}

TEST_F(Qgsizd, EfficiencySetsOfThePeriods) {
  struct Case {
    int m, pver, set;
  };
  for (const Case& c : {Case{1, 0, 11}, Case{2, 0, 1}, Case{4, 0, 3}, Case{9, 2513, 8}, Case{9, 2514, 7},
                        Case{10, 2513, 9}, Case{15, 0, 11}, Case{16, 0, 11}}) {
    CRO.I(cro::header(hword::kPver)) = c.pver;
    EXPECT_EQ(qgsizl::efficiency_set(c.m), c.set) << c.m << " " << c.pver;
  }
  EXPECT_FLOAT_EQ(qgsizl::efficiency(Table::rdrp2, 11, 1), 0.9551f);
  EXPECT_FLOAT_EQ(qgsizl::efficiency(Table::rdrp2, 20, 1), 0.6403f);
  EXPECT_FLOAT_EQ(qgsizl::efficiency(Table::rdrp12, 20, 4), 6.7967f);
  EXPECT_FLOAT_EQ(qgsizl::efficiency(Table::edrpsc1, 1, 1), 0.953f);
  // |cos theta| = 1 stays in the last bin of its half.
  EXPECT_EQ(qgsizl::efficiency_bin(1e4f, true), 20);
  EXPECT_EQ(qgsizl::efficiency_bin(0.0f, false), 1);
}

TEST_F(Qgsizd, DroppedFractionsFollowTheTables) {
  // Period 2 (set 1): a track with two r-phi hits loses one when the
  // two-hit ratio over the scale falls below a uniform number; which one
  // by the single-hit tables. Chosen rows: the flat half without CV hits
  // and two of the falling ones with them.
  QGSIZC.I(qgsz::kModel) = 2, QGSIZC.I(qgsz::kNoDrop) = 1;
  struct Bin {
    float tlam;
    bool cv;
  };
  const int n = 6000;
  for (const Bin& bin : {Bin{0.2f, false}, Bin{0.8f, true}, Bin{20.0f, true}}) {
    const int b = qgsizl::efficiency_bin(bin.tlam, bin.cv);
    SCOPED_TRACE(b);
    const float e = qgsizl::efficiency(bin.cv ? Table::edrpsc1 : Table::edrpsc0, b, 1);
    const double p = std::max(0.0, 1.0 - qgsizl::efficiency(Table::rdrp2, b, 1) / e);
    const double q = qgsizl::efficiency(Table::rdrp12, b, 1) /
                     (qgsizl::efficiency(Table::rdrp11, b, 1) + qgsizl::efficiency(Table::rdrp12, b, 1));
    int lost = 0, inner = 0;
    for (int j = 0; j < n; ++j) {
      track(word(0, 12, 0, 3), word(0, 40, 0, 5), bin.tlam, bin.cv);
      simulate(bin.tlam);
      if (sih(1) % 100 == 0 || sih(2) % 100 == 0) ++lost;
      if (sih(1) % 100 == 0) ++inner;
      ASSERT_FALSE(sih(1) % 100 == 0 && sih(2) % 100 == 0);
    }
    EXPECT_NEAR(double(lost) / n, p, 4 * std::sqrt(p * (1 - p) / n) + 1e-9);
    if (lost > 100) {
      EXPECT_NEAR(double(inner) / lost, q, 4 * std::sqrt(q * (1 - q) / lost));
    }
  }
}

}  // namespace
