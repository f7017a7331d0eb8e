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
  static int gnrl() { return down(RCLINK.I(lk::kQG), 1); }
  static void dst_header(int ns) {
    RCLINK.I(lk::kQG) = SiEvent::bank(RCLINK.I(lk::kREV), 10, "QG  ", 10, 1);
    SiEvent::bank(RCLINK.I(lk::kQG), 1, "GNRL", ns, 1);
  }
};

TEST_F(Qgsics, ClusterAndAssociationBanksMoveToTheirLinks) {
  dst_header(1);
  RCLINK.I(lk::kCD) = SiEvent::bank(RCLINK.I(lk::kREV), 4, "CD  ", 9, 1);
  IQ(SiEvent::bank(SiEvent::bank(RCLINK.I(lk::kCD), 8, "SI  ", 5, 1), 5, "QGSI", 0, 3) + 1) = 1;
  IQ(SiEvent::bank(SiEvent::bank(RCLINK.I(lk::kCD), 9, "CS  ", 9, 1), 1, "QGCS", 0, 12) + 1) = 2;
  // An older cluster bank at the link is dropped first.
  int32_t g = gnrl();
  MZPUSH(ixstor(), g, 2, 0, "R");
  SiEvent::bank(gnrl(), 3, "QGSI", 0, 1);
  QGSICS();
  ASSERT_GE(zebra::bank::ns(gnrl()), 3);
  EXPECT_EQ(IQ(down(gnrl(), 3) + 1), 1);
  EXPECT_EQ(IQ(down(gnrl(), 1) + 1), 2);
  EXPECT_EQ(down(down(RCLINK.I(lk::kCD), 8), 5), 0);
  EXPECT_TRUE(printed("Dropping old QGSI bank before copying new one")) << out;
  // Without GNRL nothing happens.
  xtavo_test::new_event();
  RCLINK.I(lk::kQG) = 0;
  QGSICS();
}

TEST_F(Qgsics, AGeneralBankOfOneLinkGrows) {
  dst_header(1);
  QGSICS();
  EXPECT_EQ(zebra::bank::ns(gnrl()), 3);
}

TEST_F(Qgsics, HitCodesOfATrack) {
  fixuptest::gnrl_event({});
  int a, b;
  struct Case {
    int sih1, sih2;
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
  QGSIHI(6, n[0], n[1], n[2], n[3], n[4], n[5]);
  EXPECT_TRUE(printed("QGSIHI called with invalid track number=   6")) << out;
  EXPECT_EQ((std::array<int, 6>{n[0], n[1], n[2], n[3], n[4], n[5]}), (std::array<int, 6>{}));
  xtavo_test::new_event();
  RCLINK.I(lk::kQG) = 0;
  QGSIHI(1, n[0], n[1], n[2], n[3], n[4], n[5]);
  EXPECT_TRUE(printed("No DST information available")) << out;
}

}  // namespace
