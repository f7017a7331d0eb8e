// The silicon banks moved under the general DST bank at DST building.
#include <gtest/gtest.h>

#include "dst/fixups/fixups.hpp"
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

}  // namespace
