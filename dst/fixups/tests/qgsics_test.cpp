// The silicon banks moved under the general DST bank at DST building.
#include <gtest/gtest.h>

#include <array>

#include "dst/dst.hpp"
#include "dst/qgpos.hpp"

#include "dst/fixups/fixups.hpp"
#include "dst/fixups/tests/gnrl_event.hpp"
#include "framework/blocks.hpp"
#include "framework/framework.hpp"
#include "testing/job_fixture.hpp"
#include "testing/si_geometry.hpp"
#include "zebra/bank_reads.hpp"

namespace {

using xtavo_test::SiEvent;
using zebra::bank::down;
using zebra::bank::live;

class Qgsics : public xtavo_test::JobTest {
 protected:
  void SetUp() override {
    JobTest::SetUp();
    for (int s = 1; s <= 6; ++s) RECNTL.I(s) = 100000;
    xtavo_test::new_event();
  }
  // Follows the links afresh at each call, since pushing or booking banks may move GNRL and leave
  // an earlier address stale.
  static int gnrl() { return down(RCLINK.I(lk::kQG), 1); }
  // Books QG and, at its link 1, a GNRL with ns structural links. A small ns lets a test see
  // whether GNRL is enlarged.
  static void dst_header(int ns) {
    RCLINK.I(lk::kQG) = SiEvent::bank(RCLINK.I(lk::kREV), 10, "QG  ", 10, 1);
    SiEvent::bank(RCLINK.I(lk::kQG), 1, "GNRL", ns, 1);
  }
};

TEST_F(Qgsics, ClusterAndAssociationBanksMoveToTheirLinks) {
  dst_header(1);
  RCLINK.I(lk::kCD) = SiEvent::bank(RCLINK.I(lk::kREV), 4, "CD  ", 9, 1);
  // The first words 1 and 2 are tags that identify the two banks at their new places: QGSI goes to
  // link 3 of GNRL and QGCS to link 1.
  IQ(SiEvent::bank(SiEvent::bank(RCLINK.I(lk::kCD), 8, "SI  ", 5, 1), 5, "QGSI", 0, 3) + 1) = 1;
  IQ(SiEvent::bank(SiEvent::bank(RCLINK.I(lk::kCD), 9, "CS  ", 9, 1), 1, "QGCS", 0, 12) + 1) = 2;
  // An older cluster bank at the link is dropped first.
  int32_t g = gnrl();
  // GNRL was booked with one link; two more are needed before anything can hang at link 3.
  MZPUSH(ixstor(), g, 2, 0, "R");
  SiEvent::bank(gnrl(), 3, "QGSI", 0, 1);
  QGSICS();
  ASSERT_GE(zebra::bank::ns(gnrl()), 3);
  EXPECT_EQ(IQ(down(gnrl(), 3) + 1), 1);
  EXPECT_EQ(IQ(down(gnrl(), 1) + 1), 2);
  // The bank is moved, not copied: its old link under SI is empty afterwards.
  EXPECT_EQ(down(down(RCLINK.I(lk::kCD), 8), 5), 0);
  EXPECT_TRUE(printed("Dropping old QGSI bank before copying new one")) << out;
  // Without GNRL nothing happens.
  xtavo_test::new_event();
  RCLINK.I(lk::kQG) = 0;
  QGSICS();
}

TEST_F(Qgsics, AGeneralBankOfOneLinkGrows) {
  dst_header(1);
  // Even with no silicon bank booked by the test, GNRL gets the three links that the moved banks
  // need.
  QGSICS();
  EXPECT_EQ(zebra::bank::ns(gnrl()), 3);
}

TEST_F(Qgsics, HitCodesOfATrack) {
  fixuptest::gnrl_event({});
  int a, b;
  struct Case {
    int sih1, sih2;
    // A hit word reads as Z, L, D, R in the digits ZZLLDRR. The r-phi code is 1000 L + R, without
    // D, and the z code 100000 + 1000 L + 100 D + Z. So 9912399 gives 12099 and 112399. A zero R
    // or Z means no such hit, and a negative word gives neither.
    int nrphi, nz, rphi1, rphi2, z1, z2;
  } cases[] = {
      {1203045, 0, 1, 1, 3045, 0, 103012, 0},          // Z 12, L 3, D 0, R 45
      {1203045, 700, 1, 1, 3045, 0, 103012, 0},        // an outer word with neither hit
      {0, 1407200, 0, 1, 0, 0, 0, 107214},             // no r-phi hit: z only
      {5009, 11288, 2, 0, 5009, 11088, 0, 0},          // no z hit: r-phi only
      {-3, 9912399, 1, 1, 0, 12099, 0, 112399},
  };
  std::array<int32_t, 21> iw{};
  std::array<float, 74> rw{};
  for (std::size_t k = 0; k < std::size(cases); ++k) {
    iw[QGCIPA.JCSIH1 - 1] = cases[k].sih1;
    iw[QGCIPA.JCSIH2 - 1] = cases[k].sih2;
    QGSBLK("CTRK", static_cast<int>(k) + 1, 21, iw.data(), a, 74, rw.data(), b);
  }
  for (std::size_t k = 0; k < std::size(cases); ++k) {
    const Case& c = cases[k];
    int nrphi = -1, nz = -1, r1 = -1, r2 = -1, z1 = -1, z2 = -1;
    QGSIHI(static_cast<int>(k) + 1, nrphi, nz, r1, r2, z1, z2);
    EXPECT_EQ((std::array<int, 6>{nrphi, nz, r1, r2, z1, z2}),
              (std::array<int, 6>{c.nrphi, c.nz, c.rphi1, c.rphi2, c.z1, c.z2}))
        << k;
  }
  int n[6];
  // Five tracks are stored, so 6 is out of range. The array starts uninitialised: the zeros
  // expected below must be written by QGSIHI itself.
  QGSIHI(6, n[0], n[1], n[2], n[3], n[4], n[5]);
  EXPECT_TRUE(printed("QGSIHI called with invalid track number=   6")) << out;
  EXPECT_EQ((std::array<int, 6>{n[0], n[1], n[2], n[3], n[4], n[5]}), (std::array<int, 6>{}));
  xtavo_test::new_event();
  RCLINK.I(lk::kQG) = 0;
  QGSIHI(1, n[0], n[1], n[2], n[3], n[4], n[5]);
  EXPECT_TRUE(printed("No DST information available")) << out;
}

TEST_F(Qgsics, AssociationEntriesOutOfTrackOrder) {
  // QGCS with tracks 7, 2, 7 (2 integers beyond the three words, 1 real).
  fixuptest::gnrl_event({});
  int32_t lg = gnrl();
  MZPUSH(ixstor(), lg, 3, 0, "I");
  const int entries[3][3] = {{7, 1203045, 0}, {2, 5009, 1407200}, {7, 11288, 11288}};
  // Three header words (entries, integers per entry, reals per entry), then all the integers and
  // after them all the reals: 3 + 15 + 3 = 21 words.
  const int l = SiEvent::bank(gnrl(), 1, "QGCS", 0, 3 + 3 * 5 + 3 * 1);
  IQ(l + 1) = 3, IQ(l + 2) = 5, IQ(l + 3) = 1;
  // Entry k starts at word 4 + 5k, so the track number 2 of the second entry is in word 9.
  for (int k = 0; k < 3; ++k)
    for (int j = 0; j < 3; ++j) IQ(l + 3 + 5 * k + 1 + j) = entries[k][j];
  struct Case {
    int itrk, layer;
    // Ladder and detector come from the same digits: 1407200 has ladder 7, detector 2 and only a z
    // hit. For track 7 the first entry decides, so layer 2 gives zeros although the later entry
    // has a hit there. An unknown track or layer gives zeros too.
    std::array<int, 4> want;  // ladder, detector, r-phi, z
  } cases[] = {
      {7, 1, {3, 0, 3045, 103012}}, {2, 1, {5, 0, 5009, 0}}, {2, 2, {7, 2, 0, 107214}},
      {7, 2, {0, 0, 0, 0}},  // the first entry of track 7 has no outer hit
      {9, 1, {0, 0, 0, 0}},         {2, 3, {0, 0, 0, 0}},
  };
  for (const Case& c : cases) {
    // Starting from -1 shows that the zeros are set by QGCSLD and not left over.
    std::array<int, 4> got{-1, -1, -1, -1};
    QGCSLD(c.itrk, c.layer, got[0], got[1], got[2], got[3]);
    EXPECT_EQ(got, c.want) << c.itrk << " " << c.layer;
  }
}

}  // namespace
