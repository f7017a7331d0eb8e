#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "fixture.hpp"
#include "units.hpp"

namespace {

// An event with REV, QG and a GNRL bank of nl links carrying QGTR at link 5.
void make_event(int gnrl_links, bool with_qgtr, int da_links) {
  MZWIPE(QVBANK.I(1));
  RCLINK.I(lk::kREV) = 0;
  int32_t l = 0;
  MZBOOK(QVBANK.I(1), RCLINK.I(lk::kREV), RCLINK.I(lk::kREV), 1, "REV", 10, 10, 64, 2, 0);
  if (da_links > 0) MZBOOK(QVBANK.I(1), l, RCLINK.I(lk::kREV), -3, "DA", da_links, da_links, 23, 2, 0);
  MZBOOK(QVBANK.I(1), l, RCLINK.I(lk::kREV), -10, "QG", 13, 13, 0, 2, 0);
  int32_t lqg = LQ(RCLINK.I(lk::kREV) - 10);
  MZBOOK(QVBANK.I(1), l, lqg, -1, "GNRL", gnrl_links, gnrl_links, 10, 2, 0);
  if (with_qgtr && gnrl_links >= 5) {
    int32_t lg = LQ(LQ(RCLINK.I(lk::kREV) - 10) - 1);
    MZBOOK(QVBANK.I(1), l, lg, -5, "QGTR", 0, 0, 7, 2, 0);
  }
}

int gnrl_link5() { return LQ(LQ(LQ(RCLINK.I(lk::kREV) - 10) - 1) - 5); }

class TeRaw : public ::testing::Test {
 protected:
  void SetUp() override {
    setup_framework_once();
    fortran::ucapture(6, &out);
  }
  void TearDown() override {
    fortran::ucapture(6, nullptr);
    RCLINK.I(lk::kREV) = 0;
    MZWIPE(QVBANK.I(1));
  }
  std::string out;
};

TEST_F(TeRaw, QgtrMovesUnderABookedDa) {
  make_event(5, true, 0);
  QVTERS();
  EXPECT_THAT(out, ::testing::HasSubstr("No DA bank found, booking it."));
  int lda = LQ(RCLINK.I(lk::kREV) - 3);
  ASSERT_GT(lda, 0);
  EXPECT_EQ(IQ(lda - 3), 23);
  int ltera = LQ(lda - 23);
  ASSERT_GT(ltera, 0);
  EXPECT_EQ(fortran::hollerith_text(IQ(ltera - 4)), "QGTR");
  EXPECT_EQ(gnrl_link5(), 0);
  out.clear();
  QVTERS();
  EXPECT_THAT(out, ::testing::HasSubstr("No QGTR bank hanging from GNRL."));
}

TEST_F(TeRaw, ShortDaIsEnlarged) {
  make_event(5, true, 20);
  QVTERS();
  EXPECT_THAT(out, ::testing::HasSubstr("No link for TE raw data bank, extent DA link section"));
  int lda = LQ(RCLINK.I(lk::kREV) - 3);
  EXPECT_EQ(IQ(lda - 3), 23);
  EXPECT_GT(LQ(lda - 23), 0);
}

TEST_F(TeRaw, GnrlWithoutTheLink) {
  make_event(4, false, 0);
  QVTERS();
  EXPECT_THAT(out, ::testing::HasSubstr("No link to QGTR bank from GNRL."));
  EXPECT_EQ(LQ(RCLINK.I(lk::kREV) - 3), 0);
}

}  // namespace
