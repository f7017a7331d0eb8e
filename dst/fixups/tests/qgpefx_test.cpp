// The presampler fix-up: PRES clusters of sectors dead in the assigned real
// run removed from simulated events, the tracks and clusters pointing to
// them repaired.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "dst/dst.hpp"
#include "dst/fixups/fixups.hpp"
#include "dst/fixups/run_table.hpp"
#include "dst/fixups/tests/gnrl_event.hpp"
#include "dst/qgpos.hpp"
#include "framework/blocks.hpp"
#include "testing/job_fixture.hpp"
#include "zebra/bank_reads.hpp"

namespace {

// One PRES cluster to store. In these tests a cluster with sour 0 survives even in a dead sector,
// while 32 makes it removable. nctr is the number of tracks it claims, and ieca the 1-based ECAL
// block it points to, 0 for none.
struct Pres {
  int sour, nctr, ieca;
  float thet;
  int sector;  // 1-16, the azimuth at its centre
};
// The track's pointer to a PRES block, counted from 1 with 0 for none, and the weight that goes
// with it. Both must be cleared when the block is removed.
struct Track {
  int ipre;
  float wpre;
};

// Polar angles that select the left and right side. The 1.5 used in the first test lies between
// them and matches no dead sector.
constexpr float kLeft = 2.6f, kRight = 0.5f;

class Qgpefx : public xtavo_test::JobTest {
 protected:
  void SetUp() override {
    JobTest::SetUp();
    // These limits let every message through, which the counts of printed lines depend on.
    RECNTL.I(rec::kLimitS) = 0;
    for (int s = 2; s <= 6; ++s) RECNTL.I(s) = 1000000;
    // The remembered run assignment is global state, so it is cleared before and after each test
    // to keep one test's real run out of the next.
    qgrun::last = {};
  }
  void TearDown() override {
    qgrun::last = {};
    JobTest::TearDown();
  }
  // PRES block k carries k in its MULT word; ECAL block k has npre[k-1].
  static void event(int exp, int real_run, const std::vector<Pres>& pres, const std::vector<Track>& tracks,
                    const std::vector<int>& npre) {
    fixuptest::gnrl_event({.exp = exp, .run = 1, .event = 1});
    CRO.I(cro::kExperiment) = exp;
    CRO.I(cro::kRun) = CRO.I(cro::kEvent) = 1;
    // Presets the real run assigned to this event. The run and event 1 stored here agree with the
    // CRO words, so the fix-up works with real_run instead of drawing a run of its own.
    qgrun::last = {true, 1, real_run, 1};
    int a, b;
    for (std::size_t k = 0; k < pres.size(); ++k) {
      std::vector<int32_t> iw(QGPIPA.NPI);
      std::vector<float> rw(QGPRPA.NPR);
      iw[QGPIPA.JPSOUR - 1] = pres[k].sour, iw[QGPIPA.JPNCTR - 1] = pres[k].nctr, iw[QGPIPA.JPIECA - 1] = pres[k].ieca;
      rw[QGPRPA.JPTHET - 1] = pres[k].thet;
      // The middle of the sector in radians: sector 5 gives 4.5 / 16 of a turn, about 1.767, and
      // sector 16 about 6.087. The centre keeps rounding away from a sector edge.
      rw[QGPRPA.JPPHI - 1] = (pres[k].sector - 0.5f) * 6.283185f / 16;
      // Blocks are renumbered when one is removed, so the tag is what tells which of the original
      // blocks survived.
      rw[QGPRPA.JPMULT - 1] = float(k + 1);
      QGSBLK("PRES", int(k) + 1, QGPIPA.NPI, iw.data(), a, QGPRPA.NPR, rw.data(), b);
    }
    for (std::size_t k = 0; k < tracks.size(); ++k) {
      std::vector<int32_t> iw(QGCIPA.NCI);
      std::vector<float> rw(QGCRPA.NCR);
      iw[QGCIPA.JCIPRE - 1] = tracks[k].ipre;
      rw[QGCRPA.JCWPRE - 1] = tracks[k].wpre;
      QGSBLK("CTRK", int(k) + 1, QGCIPA.NCI, iw.data(), a, QGCRPA.NCR, rw.data(), b);
    }
    for (std::size_t k = 0; k < npre.size(); ++k) {
      std::vector<int32_t> iw(QGEIPA.NEI);
      std::vector<float> rw(QGERPA.NER);
      iw[QGEIPA.JENPRE - 1] = npre[k];
      QGSBLK("ECAL", int(k) + 1, QGEIPA.NEI, iw.data(), a, QGERPA.NER, rw.data(), b);
    }
    // GNRL keeps its own count of PRES blocks, which has to agree with the bank before the fix-up
    // lowers it.
    QGSWRD("GNRL", 1, QGGIPA.JGNPRE, int(pres.size()), a, 0, 0.0f, b);
  }
  static int iword(const char* type, int k, int w) {
    int iv = 0, oki, okr;
    float r;
    QGFWRD(type, k, w, iv, oki, 0, r, okr);
    return iv;
  }
  static float rword(const char* type, int k, int w) {
    int iv, oki, okr;
    float r = 0;
    QGFWRD(type, k, 0, iv, oki, w, r, okr);
    return r;
  }
  // The MULT tags of the PRES blocks left.
  static std::vector<int> kept() {
    int n = 0;
    QGNBLK("PRES", n);
    std::vector<int> v;
    for (int k = 1; k <= n; ++k) v.push_back(int(rword("PRES", k, QGPRPA.JPMULT)));
    return v;
  }
  std::vector<std::string> removals() const {
    std::vector<std::string> v;
    for (const std::string& l : lines())
      if (l.find("Removed PRES") != std::string::npos) v.push_back(l.substr(l.find("Removed")));
    return v;
  }
};

// Blocks 1, 2 and 5 go and blocks 3 and 4 become 1 and 2. Track 1 pointed to block 2 and track 3
// to block 5, so both lose pointer and weight. Track 2 follows its cluster from 3 to 1 and keeps
// 0.5.
TEST_F(Qgpefx, EverySectorDeadInPeriod29) {
  event(1009, 16100,
        {{32, 0, 0, kLeft, 1}, {32, 1, 1, kRight, 5}, {0, 0, 0, kRight, 5}, {32, 0, 0, 1.5f, 5}, {32, 1, 2, kLeft, 16}},
        {{2, 0.7f}, {3, 0.5f}, {5, 0.6f}, {0, 0.0f}}, {1, 2});
  QGPEFX();
  EXPECT_EQ(kept(), (std::vector<int>{3, 4}));
  EXPECT_EQ(iword("GNRL", 1, QGGIPA.JGNPRE), 2);
  const std::vector<Track> want = {{0, 0.0f}, {1, 0.5f}, {0, 0.0f}, {0, 0.0f}};
  for (int k = 1; k <= 4; ++k) {
    EXPECT_EQ(iword("CTRK", k, QGCIPA.JCIPRE), want[k - 1].ipre) << k;
    EXPECT_EQ(rword("CTRK", k, QGCRPA.JCWPRE), want[k - 1].wpre) << k;
  }
  // Each ECAL block loses one for every removed cluster that pointed to it: block 2 pointed to
  // ECAL 1 (1 becomes 0) and block 5 to ECAL 2 (2 becomes 1).
  EXPECT_EQ(iword("ECAL", 1, QGEIPA.JENPRE), 0);
  EXPECT_EQ(iword("ECAL", 2, QGEIPA.JENPRE), 1);
  // The lines come out last block first. Working downwards keeps the numbers of the blocks still
  // to be examined unchanged by a removal.
  EXPECT_EQ(removals(), (std::vector<std::string>{"Removed PRES cluster from left sector  16",
                                                  "Removed PRES cluster from right sector  5",
                                                  "Removed PRES cluster from left sector   1"}))
      << out;
  EXPECT_FALSE(printed("Mismatch")) << out;
  // QGFUNS rebuilds the table of row counts and row lengths from the banks, so this shows that the
  // shortened bank is still well formed: two rows of full length.
  QGFUNS();
  EXPECT_EQ(QGSFUN.I(16 + qg::kPRES), 2);
  EXPECT_EQ(QGSFUN.I(32 + qg::kPRES), QGPIPA.NPI);
  EXPECT_EQ(QGSFUN.I(48 + qg::kPRES), QGPRPA.NPR);
}

TEST_F(Qgpefx, BlockTwoOfThreeAndThePointers) {
  // Run 6127: right sector 3 only. Block 2 claims two tracks, one points to it.
  event(1009, 6127, {{0, 0, 0, kRight, 3}, {32, 2, 0, kRight, 3}, {32, 1, 0, kLeft, 3}}, {{3, 0.4f}, {2, 0.9f}}, {});
  QGPEFX();
  EXPECT_EQ(kept(), (std::vector<int>{1, 3}));
  EXPECT_EQ(iword("CTRK", 1, QGCIPA.JCIPRE), 2);
  EXPECT_EQ(rword("CTRK", 1, QGCRPA.JCWPRE), 0.4f);
  EXPECT_EQ(iword("CTRK", 2, QGCIPA.JCIPRE), 0);
  EXPECT_EQ(rword("CTRK", 2, QGCRPA.JCWPRE), 0.0f);
  EXPECT_EQ(count_lines("Mismatch of number of CTRK segments pointing to PRES row."), 1) << out;
  EXPECT_EQ(count_lines("ECAL bank does not exist."), 1) << out;
  // The same event as data, and a run before the first dead sector.
  for (const auto& [exp, run] : {std::pair{9, 6127}, std::pair{1009, 5000}}) {
    // The cluster would be removed in run 6127 of simulation. Here experiment 9 counts as data,
    // and run 5000 has no dead sector yet, so only the first case prints the message about data.
    event(exp, run, {{32, 0, 0, kRight, 3}}, {}, {});
    QGPEFX();
    EXPECT_EQ(kept(), (std::vector<int>{1})) << exp;
  }
  EXPECT_EQ(count_lines("Will not kill PE sectors in data."), 1) << out;
}

TEST_F(Qgpefx, OnlyBlockAndMissingBanks) {
  event(1010, 16002, {{32, 0, 1, kLeft, 7}}, {}, {});
  QGPEFX();
  EXPECT_EQ(kept(), std::vector<int>{});
  // Removing the last block drops the whole bank rather than leaving one of zero rows, and that is
  // why the second call reports that PRES does not exist.
  EXPECT_EQ(zebra::bank::down(qg::header(), qg::kPRES), 0);
  EXPECT_EQ(iword("GNRL", 1, QGGIPA.JGNPRE), 0);
  EXPECT_EQ(count_lines("CTRK bank does not exist."), 1) << out;
  EXPECT_EQ(count_lines("PRES segment points to missing ECAL bank."), 1) << out;
  QGPEFX();
  EXPECT_EQ(count_lines("PRES bank does not exist."), 1) << out;
  // A cluster pointing to an ECAL cluster that no PRES cluster claims.
  event(1010, 16002, {{32, 0, 1, kLeft, 7}}, {}, {0});
  QGPEFX();
  EXPECT_EQ(count_lines("Mismatch of number of PRES segments pointing to ECAL row."), 1) << out;
}

}  // namespace
