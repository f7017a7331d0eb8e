#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <initializer_list>
#include <string>
#include <vector>

#include "dst/dst.hpp"
#include "fortran/intrinsics.hpp"
#include "forward/fd/fd.hpp"
#include "dst/tests/fixture.hpp"
#include "fortran/hollerith.hpp"
#include "testing/banks.hpp"
#include "testing/ft_banks.hpp"

namespace {

using dsttest::Event;
using xtavo_test::book;


// A hit of a drift-chamber plane: the distance word and the ratio R =
// w10 / (w2 + w6).
struct Hit {
  float x, w10, w2 = 0.5f, w6 = 0.5f;
};

class Forward : public Event {
 protected:
  void SetUp() override {
    Event::SetUp();
    FDLINK.clear();
    FTLINK.clear();
    FDGCON.R(fdg::kFkFront) = 100.0f;
    FDGCON.R(fdg::kFkFront + 1) = -100.0f;
  }

  // The FD top bank under FO and the processed-data bank of a side.
  int side(int s) {
    int32_t& lfo = RCLINK.I(lk::kFO);
    if (LQ(lfo - 1) <= 0) book(lfo, 1, "FD", 2, 0);
    if (LQ(LQ(lfo - 1) - s) <= 0) book(LQ(lfo - 1), s, "FDPR", 6, 0);
    FDLINK.I(28 + s) = LQ(LQ(lfo - 1) - s);
    return FDLINK.I(28 + s);
  }
  // A calorimeter cluster appended to the chain of side s.
  int cluster(int s, float e, float radius, float phideg, float bkm = 0.0f) {
    int lpd = side(s);
    int32_t l = 0;
    if (LQ(lpd - 6) <= 0) {
      MZBOOK(ixevent(), l, lpd, -6, "FDCL", 0, 0, 13, 2, 0);
    } else {
      int last = LQ(lpd - 6);
      while (LQ(last) > 0) last = LQ(last);
      int32_t prev = last;
      MZBOOK(ixevent(), l, prev, 0, "FDCL", 0, 0, 13, 2, 0);
    }
    Q(l + 3) = e;
    Q(l + 4) = 0.1f * e;
    Q(l + 5) = radius;
    Q(l + 6) = 2.0f;
    Q(l + 7) = phideg;
    Q(l + 8) = 9.0f;
    Q(l + 9) = 0.5f;
    Q(l + 10) = 1.5f;
    Q(l + 11) = radius;
    Q(l + 12) = phideg + 1.0f;
    Q(l + 13) = bkm;
    return l;
  }
  // End-cap clusters of side s: (E, DE, theta mrad, its error, phi deg, its error).
  void fe(int s, std::initializer_list<std::array<float, 6>> records) {
    side(s);
    int n = static_cast<int>(records.size());
    int lfe = book(FDLINK.I(28 + s), 1, "FE", 0, 1 + 6 * n);
    Q(lfe + 1) = static_cast<float>(n);
    int j = 0;
    for (const auto& r : records) {
      for (int w = 0; w < 6; ++w) Q(lfe + 2 + 6 * j + w) = r[w];
      ++j;
    }
  }
  // The FT banks of side s.
  int ft_bank(int s) { return xtavo_test::ft_top(side(s)); }
  // Chamber c of side s: the hits of each plane, their number its hit count.
  void chamber(int s, int c, std::initializer_list<std::initializer_list<Hit>> planes) {
    std::vector<std::vector<xtavo_test::FtHit>> wires;
    for (const auto& hits : planes) {
      wires.emplace_back();
      for (const Hit& h : hits) {
        xtavo_test::FtHit w{};
        w[1] = h.w2, w[5] = h.w6, w[8] = h.x, w[9] = h.w10;
        wires.back().push_back(w);
      }
    }
    xtavo_test::ft_chamber(side(s), c, wires);
  }
  // nseg segments of chamber c, the first naming the hit of each plane.
  void segments(int s, int c, int nseg, std::initializer_list<int> index) {
    std::array<int, 4> hits{};
    int k = 0;
    for (int j : index) hits[k++] = j;
    xtavo_test::ft_segments(side(s), c, nseg, hits);
  }

  int I(int n, int pos) {
    int v = -1, oki, okr;
    float r;
    QGFWRD("FDET", n, pos, v, oki, 0, r, okr);
    return v;
  }
  float R(int n, int pos) {
    int v, oki, okr;
    float r = -1;
    QGFWRD("FDET", n, 0, v, oki, pos, r, okr);
    return r;
  }
  int nblocks() {
    int n = 0;
    QGNBLK("FDET", n);
    return n;
  }
  int count(const std::string& text) const {
    int n = 0;
    for (const std::string& l : lines())
      if (l.find(text) != std::string::npos) ++n;
    return n;
  }
};

TEST_F(Forward, TenCalorimeterClustersOverBothSidesThenEndcapClusters) {
  for (int k = 1; k <= 12; ++k) cluster(1, static_cast<float>(k), 10.0f, 20.0f);
  cluster(2, 50.0f, 10.0f, 20.0f);
  cluster(2, 60.0f, 10.0f, 20.0f);
  fe(1, {{3.0f, 0.3f, 100.0f, 1.0f, 90.0f, 2.0f}});
  int nfcl = -1;
  QGFDET(nfcl);
  EXPECT_EQ(nfcl, 11);
  EXPECT_EQ(nblocks(), 11);
  for (int n = 1; n <= 10; ++n) EXPECT_FLOAT_EQ(R(n, QGFRPA.JFE), static_cast<float>(n));
  // Two clusters of side 1 and both of side 2 are left out, each with a message.
  EXPECT_EQ(count("QGFDET-  91- E"), 4);
  EXPECT_EQ(count("Only  10 FD Clusters stored"), 4);
  EXPECT_EQ(I(11, QGFIPA.JFSOUR), 1);
  EXPECT_FLOAT_EQ(R(11, QGFRPA.JFE), 3.0f);
  EXPECT_EQ(FDLINK.I(51), 0);
}

TEST_F(Forward, ClusterAngles) {
  cluster(1, 1.0f, -30.0f, 370.0f);
  cluster(2, 2.0f, 10.0f, 45.0f);
  int nfcl = 0;
  QGFDET(nfcl);
  ASSERT_EQ(nfcl, 2);
  EXPECT_FLOAT_EQ(R(1, QGFRPA.JFTHET), std::atan(0.3f));
  EXPECT_FLOAT_EQ(R(1, QGFRPA.JFPHI), 10.0f * fortran::pi<float> / 180.0f);
  EXPECT_FLOAT_EQ(R(1, QGFRPA.JFPHFK), 11.0f * fortran::pi<float> / 180.0f);
  EXPECT_FLOAT_EQ(R(1, QGFRPA.JFDTHE), 0.02f);
  EXPECT_FLOAT_EQ(R(1, QGFRPA.JFDPHI), 9.0f * fortran::pi<float> / 180.0f);
  EXPECT_FLOAT_EQ(R(1, QGFRPA.JFEPRE), 0.5f);
  EXPECT_FLOAT_EQ(R(1, QGFRPA.JFEFK), 1.5f);
  EXPECT_FLOAT_EQ(R(2, QGFRPA.JFTHET), fortran::pi<float> - std::atan(0.1f));
  EXPECT_FLOAT_EQ(R(2, QGFRPA.JFTFK), fortran::pi<float> - std::atan(0.1f));
  EXPECT_FLOAT_EQ(R(2, QGFRPA.JFE), 2.0f);
  EXPECT_FLOAT_EQ(R(2, QGFRPA.JFDE), 0.2f);
}

TEST_F(Forward, SourceBits) {
  struct Case {
    float bkm;
    int32_t status, word1, sour;
  };
  const Case cases[] = {
      {0.0f, 0, 0, 2097168 + 64 + 128},
      {0.0f, 1 << 12, 0, 2097168 + 128},
      {-1.0f, 1 << 7, 0, 2097168 + 64},
      {0.0f, (1 << 12) | (1 << 6) | (1 << 15) | (1 << 17) | (1 << 3), 0, 2097168 + (1 << 15) + (1 << 17)},
      {2.0f, 0, 101, 2097176 + 256 + 64},
      {2.0f, 0, 10, 2097176 + 128},
      {2.0f, (1 << 16) | (1 << 12), 0, 2097176 + (1 << 16)},
      {0.5f, 0, -1234, 2097176 + 256 + 128 + 64},
  };
  for (const Case& c : cases) {
    new_event(420);
    FDLINK.clear();
    int l = cluster(1, 1.0f, 10.0f, 20.0f, c.bkm);
    IQ(l) |= c.status;
    IQ(l + 1) = c.word1;
    side(2);
    int nfcl = 0;
    QGFDET(nfcl);
    EXPECT_EQ(I(1, QGFIPA.JFSOUR), c.sour) << "BKM " << c.bkm << " status " << c.status << " word 1 " << c.word1;
    EXPECT_FLOAT_EQ(R(1, QGFRPA.JFBKM), c.bkm);
  }
}

// Each chamber c holds one hit in inner plane 1 and outer plane 1 whose
// packed distance is c: the packed words show which chambers a cluster's
// quadrant selects.
TEST_F(Forward, ChamberOfEachQuadrant) {
  struct Case {
    int side;
    float phideg;
    int inner;
  };
  const Case cases[] = {{1, 45.0f, 4},  {1, 135.0f, 1}, {1, 225.0f, 2}, {1, 315.0f, 3}, {1, 370.0f, 4},
                        {1, -10.0f, 4}, {2, 45.0f, 1},  {2, 135.0f, 4}, {2, 225.0f, 3}, {2, 315.0f, 2}};
  for (const Case& c : cases) {
    new_event(420);
    FDLINK.clear();
    side(1);
    cluster(c.side, 1.0f, 10.0f, c.phideg);
    for (int s = 1; s <= 2; ++s)
      for (int ch = 1; ch <= 8; ++ch) chamber(s, ch, {{{3.0f * ch, 0.0f}}});
    int nfcl = 0;
    QGFDET(nfcl);
    ASSERT_EQ(nfcl, 1);
    EXPECT_EQ(I(1, QGFIPA.JFDTI1), c.inner | (c.inner + 4) << 20) << "side " << c.side << " phi " << c.phideg;
    EXPECT_EQ(I(1, QGFIPA.JFDTI2), 0);
    EXPECT_EQ(I(1, QGFIPA.JFSOUR) & 4, 4);
  }
  // No hits in front of the cluster: no drift-chamber bit.
  new_event(420);
  FDLINK.clear();
  cluster(1, 1.0f, 10.0f, 45.0f);
  chamber(1, 1, {{{3.0f, 0.0f}}});
  side(2);
  int nfcl = 0;
  QGFDET(nfcl);
  EXPECT_EQ(I(1, QGFIPA.JFDTI1), 0);
  EXPECT_EQ(I(1, QGFIPA.JFSOUR) & 4, 0);
}

TEST_F(Forward, PackedDistancesAndRatios) {
  side(1);
  // Quadrant 1 of side 1: inner chamber 4, outer chamber 8.
  chamber(1, 4, {{{10.0f, -0.25f}}, {{30.0f, 0.1f}, {60.0f, 0.1f}}});
  chamber(1, 8, {{{5000.0f, 2.0f}}, {{0.2f, 1.0f, 0.0f, 0.0f}}, {{-10.0f, -1.0f}}, {}});
  int32_t idti[2], ipad[2];
  QGFTPK(1, 1, idti, ipad);
  // Inner plane 1: d = 3, r = 124 with the sign flag; plane 2 has two hits.
  // Outer plane 1 capped at 1023 and 511; plane 2 without a denominator;
  // plane 3 a negative distance packs as 0 and leaves the other fields alone.
  EXPECT_EQ(idti[0], 3 | 1023 << 20);
  EXPECT_EQ(ipad[0], 124 | 1 << 9 | 511 << 20);
  EXPECT_EQ(idti[1], 0);
  EXPECT_EQ(ipad[1], 499 << 10 | 1 << 19);

  // Quadrant 2 of side 1: inner chamber 1, outer chamber 5 with one
  // segment: every outer plane packs the hit the segment names.
  chamber(1, 5, {{{3.0f, 0.1f}, {30.0f, 0.2f}, {60.0f, 0.3f}}, {{90.0f, 0.1f}}, {}, {{300.0f, 0.0f}}});
  segments(1, 5, 1, {2, 0, 1, 1});
  QGFTPK(1, 2, idti, ipad);
  EXPECT_EQ(ipad[0], 100 << 20);
  EXPECT_EQ(idti[1], 100 << 20);
  EXPECT_EQ(ipad[1], 0);

  // Two segments: only the planes with one hit, still with the first
  // segment's hit (plane 2 names none, plane 4 hit 1).
  IQ(LQ(ft_bank(1) - 4) + 5) = 2;
  QGFTPK(1, 2, idti, ipad);
  EXPECT_EQ(idti[0], 0);
  EXPECT_EQ(idti[1], 100 << 20);

  int nseg;
  int32_t nh1[4], nh2[2];
  float x1[4], r1[4], x2[2], r2[2];
  QGFTQG(1, 2, nseg, nh1, x1, r1, nh2, x2, r2);
  EXPECT_EQ(nseg, 2);
  EXPECT_EQ(nh1[0], 3);
  EXPECT_EQ(nh1[2], 0);
  EXPECT_FLOAT_EQ(x1[0], 30.0f);
  EXPECT_FLOAT_EQ(r1[0], 0.2f);
  EXPECT_EQ(nh2[0], 0);

  // A quadrant outside 1-4 or a side without an FT bank packs nothing.
  QGFTPK(1, 0, idti, ipad);
  EXPECT_EQ(idti[0] | idti[1] | ipad[0] | ipad[1], 0);
  QGFTPK(2, 1, idti, ipad);
  EXPECT_EQ(idti[0] | idti[1] | ipad[0] | ipad[1], 0);
}

TEST_F(Forward, MissingProcessedDataEndsAtOnce) {
  // Without the FD top bank the forward detectors were not reconstructed:
  // nothing to say.
  int nfcl = -1;
  QGFDET(nfcl);
  EXPECT_EQ(nfcl, 0);
  EXPECT_EQ(count("QGFDET-"), 0);
  // The FD top bank without processed data.
  book(RCLINK.I(lk::kFO), 1, "FD", 2, 0);
  nfcl = -1;
  QGFDET(nfcl);
  EXPECT_EQ(nfcl, 0);
  EXPECT_EQ(count("QGFDET-  91- E"), 1);
  EXPECT_TRUE(printed("No FD processed data found"));
  EXPECT_EQ(nblocks(), 0);

  // Side 1 stored; side 2 missing: no FE clusters either.
  out.clear();
  cluster(1, 4.0f, 10.0f, 20.0f);
  fe(1, {{3.0f, 0.3f, 100.0f, 1.0f, 90.0f, 2.0f}});
  QGFDET(nfcl);
  EXPECT_EQ(nfcl, 1);
  EXPECT_EQ(nblocks(), 1);
  EXPECT_EQ(count("QGFDET-  92- E"), 1);
  EXPECT_FLOAT_EQ(R(1, QGFRPA.JFE), 4.0f);
}

TEST_F(Forward, EndcapClustersByDecreasingEnergy) {
  side(1);
  fe(2, {{5.0f, 0.5f, 100.0f, 2.0f, 90.0f, 4.0f},
         {7.0f, 0.1f, 200.0f, 2.0f, 180.0f, 4.0f},
         {7.0f, 0.2f, 300.0f, 2.0f, 270.0f, 4.0f}});
  int nfcl = 4;
  QGFEPK(nfcl, 2);
  EXPECT_EQ(nfcl, 7);
  EXPECT_EQ(nblocks(), 7);
  const float de[3] = {0.2f, 0.1f, 0.5f};
  const float mrad[3] = {300.0f, 200.0f, 100.0f};
  for (int j = 0; j < 3; ++j) {
    int n = 5 + j;
    EXPECT_FLOAT_EQ(R(n, QGFRPA.JFDE), de[j]);
    EXPECT_FLOAT_EQ(R(n, QGFRPA.JFTHET), 3.1415925f - mrad[j] / 1000.0f);
    EXPECT_FLOAT_EQ(R(n, QGFRPA.JFDTHE), 0.002f);
    EXPECT_FLOAT_EQ(R(n, QGFRPA.JFDPHI), 4.0f * 3.1415925f / 180.0f);
    EXPECT_EQ(I(n, QGFIPA.JFSOUR), 1);
    EXPECT_EQ(I(n, QGFIPA.JFDTI1), 0);
    EXPECT_FLOAT_EQ(R(n, QGFRPA.JFEPRE), 0.0f);
  }
  EXPECT_FLOAT_EQ(R(5, QGFRPA.JFPHI), 270.0f * 3.1415925f / 180.0f);
  EXPECT_FLOAT_EQ(R(7, QGFRPA.JFE), 5.0f);
  EXPECT_FALSE(printed("Failed to make FE DST block"));
}

TEST_F(Forward, EndcapCountsOutsideOneToEightOrPastTheBank) {
  struct Case {
    float count;
    int records, stored;
  };
  const Case cases[] = {{0.0f, 1, 0}, {9.0f, 1, 0}, {-1.5f, 1, 0}, {3.0f, 2, 2}, {2.9f, 3, 2}};
  for (const Case& c : cases) {
    new_event(420);
    FDLINK.clear();
    side(1);
    int l = book(FDLINK.I(29), 1, "FE", 0, 1 + 6 * c.records);
    Q(l + 1) = c.count;
    for (int j = 0; j < c.records; ++j) Q(l + 2 + 6 * j) = 1.0f + j;
    int nfcl = 0;
    QGFEPK(nfcl, 1);
    EXPECT_EQ(nfcl, c.stored) << "count " << c.count << " records " << c.records;
    EXPECT_EQ(nblocks(), c.stored);
  }
}

TEST_F(Forward, EndcapWordCountMessage) {
  ASSERT_EQ(QGFIPA.NFI, 5);
  ASSERT_EQ(QGFRPA.NFR, 11);
  // An FDET bank already made with shorter blocks.
  int32_t iw[3] = {};
  float rw[5] = {};
  int a, b;
  QGSBLK("FDET", 1, 3, iw, a, 5, rw, b);
  fe(1, {{3.0f, 0.3f, 100.0f, 1.0f, 90.0f, 2.0f}});
  int nfcl = 1;
  QGFEPK(nfcl, 1);
  EXPECT_EQ(nfcl, 2);
  EXPECT_EQ(count("QGFEPK-   1- E"), 1);
  EXPECT_TRUE(printed("  Failed to make FE DST block; Nwds(I,R) = 3/ 5 5/11"));
}

// The cluster chain is followed across block stores that move banks: a
// dropped bank beside the FD banks is squeezed out when the growing
// FDET bank runs out of room, and the clusters still to come move.
TEST_F(Forward, ChainFollowedWhenStoringMovesBanks) {
  int32_t l = 0;
  MZBOOK(ixevent(), l, RCLINK.I(lk::kFO), -2, "DEAD", 0, 0, 390, 2, 0);
  for (int k = 1; k <= 10; ++k) cluster(1, static_cast<float>(k), 10.0f, 20.0f);
  side(2);
  int32_t ldead = LQ(RCLINK.I(lk::kFO) - 2);
  MZDROP(GCBANK.I(gcbank::IXSTOR), ldead, " ");
  // Fill the division up to a little room for the FDET bank.
  MZNEED(ixevent(), 0, " ");
  ASSERT_GT(IQUEST(11), 1000);
  MZBOOK(ixevent(), l, RCLINK.I(lk::kFO), -2, "FILL", 0, 0, IQUEST(11) - 130, 2, -1);
  int before = FDLINK.I(29);
  int nfcl = 0;
  QGFDET(nfcl);
  EXPECT_EQ(nfcl, 10);
  EXPECT_NE(FDLINK.I(29), before);
  EXPECT_EQ(IQ(FDLINK.I(29) - 4), fortran::hollerith("FDPR"));
  for (int n = 1; n <= 10; ++n) EXPECT_FLOAT_EQ(R(n, QGFRPA.JFE), static_cast<float>(n)) << n;
}

}  // namespace
