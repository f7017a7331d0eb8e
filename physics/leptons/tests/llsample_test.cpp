// The LL arrays on the sample classes: every entry's words against the DST
// block it came from, and the counts against the flags.
#include <cmath>

#include "physics/leptons/tests/ll_fixture.hpp"
#include "dst/blk.hpp"
#include "tools/samples/samples.hpp"

namespace {

using lltest::LlTest;

class LlSamples : public LlTest {
 protected:
  static void book(const samples::Event& ev) { samples::book_current(ev); }
};

TEST_F(LlSamples, WordsAgainstTheBlocks) {
  setup("");
  samples::Config cfg;
  samples::Generator g(cfg);
  int tracks = 0, clusters = 0;
  for (samples::Kind k : {samples::Kind::Muons, samples::Kind::Electrons, samples::Kind::Taus, samples::Kind::Hadrons})
    for (int n = 0; n < 5; ++n) {
      book(g.next(k));
      LLBAT();
      const int nctr = LLTRAI.I(llt::kNctr), ntot = LLTRAI.I(llt::kNtot);
      ASSERT_LE(nctr, qg::count("CTRK"));
      ASSERT_LE(ntot - nctr, qg::count("ECAL"));
      EXPECT_EQ(CLGLOB.I(clg::kNeca), ntot - nctr);
      int nnorm = 0, nhipt = 0;
      for (int i = 1; i <= nctr; ++i) {
        qg::Blk b;
        ASSERT_TRUE(b.fetch("CTRK", LLTRAI.I(llt::kDst + i)));
        EXPECT_EQ(LLTRAR.R(llt::ptrak(1, i)), b.R(QGCRPA.JCPX));
        EXPECT_EQ(LLTRAR.R(llt::ptrak(3, i)), b.R(QGCRPA.JCPZ));
        EXPECT_EQ(LLTRAR.R(llt::kQ + i), b.R(QGCRPA.JCQ));
        const float p = LLTRAR.R(llt::ptrak(4, i));
        EXPECT_NEAR(LLTRAR.R(llt::kCos + i), b.R(QGCRPA.JCPZ) / p, 1e-6);
        nnorm += LLTRAI.I(llt::kNorm + i);
        nhipt += LLTRAI.I(llt::kHipt + i) == 1;
        const int sector = LLTRAI.I(llt::kSector + i);
        EXPECT_TRUE(sector >= 1 && sector <= 24) << sector;
        ++tracks;
      }
      EXPECT_EQ(nnorm, CLGLOB.I(clg::kNnorm));
      EXPECT_EQ(nhipt, LLTRAI.I(llt::kNhipt));
      float esum = 0;
      for (int i = nctr + 1; i <= ntot; ++i) {
        qg::Blk b;
        ASSERT_TRUE(b.fetch("ECAL", LLTRAI.I(llt::kDst + i)));
        EXPECT_EQ(LLTRAR.R(llt::ptrak(4, i)), b.R(QGERPA.JEE));
        EXPECT_NEAR(LLTRAR.R(llt::kCosEc + i), std::cos(b.R(QGERPA.JETHET)), 1e-6);
        esum += b.R(QGERPA.JEE);
        ++clusters;
      }
      EXPECT_NEAR(LLTRAR.R(llt::kSumE), esum, 1e-3);
      EXPECT_EQ(LLTRAI.I(llt::kLastFd), ntot);
      EXPECT_NEAR(CLGLOB.R(clg::kEcm), 2 * cfg.ecm / 2, 1e-3);
    }
  // The samples give the arrays something to hold.
  EXPECT_GT(tracks, 40);
  EXPECT_GT(clusters, 20);
}

}  // namespace
