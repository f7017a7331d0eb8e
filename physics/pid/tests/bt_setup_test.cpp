// The b-tagging library's start-up, cut summary and run gate.
#include "physics/pid/tests/bt_fixture.hpp"
#include "calib/su/su.hpp"
#include "testing/cards.hpp"

#include <vector>

namespace {

class BtSetup : public bttest::Bt {};

TEST_F(BtSetup, VersionGroupAndCardDefaults) {
  EXPECT_EQ(CRVER.I(157), 122);
  EXPECT_EQ(CRVER.I(158), 1);
  EXPECT_EQ(CRVER.I(159), 130314);
  EXPECT_EQ(CRVER.I(160), 30130);
  EXPECT_EQ(fortran::hollerith_text(BTFFDI.I(btdi::kJtop)), "E0  ");
  EXPECT_EQ(BTFFDI.I(btdi::kRakmin), 7);
  EXPECT_EQ(BTFFDI.I(btdi::kPrch), 2);
  EXPECT_EQ(BTFFDI.I(btdi::kDets + 7), 3);  // EE
  EXPECT_FLOAT_EQ(BTFFDR.R(btdr::kPrcut + 1), 9.0f);
  EXPECT_FLOAT_EQ(BTFFCX.R(btc::kMaxD0), 5.0f);
  EXPECT_FLOAT_EQ(BTSVTC.R(btc::kSvtg + 2), 0.8f);
  EXPECT_FLOAT_EQ(BTJPRF.R(btc::kJprf + 7), -999.0f);
  EXPECT_EQ(BTNT9.I(2), 9);
  // Every real card's defaults.
  struct Reals {
    const float* words;
    std::vector<float> want;
  };
  const Reals reals[] = {
      {BTFFDR.rat(btdr::kYcut), {49.0f, 0.55f, 5.0f, 1.0f, 4.0f, 9.0f, 9.0f}},
      {BTFFCX.rat(btc::kMinHits), {20, 0.15f, 100, 200, 65, 0, 0, 20, 0, 5, 100, 0, 100, 0}},
      {BTFFEC.rat(btc::kMinRawE), {0.05f, 0.1f, 0.2f}},
      {BTFMUR.rat(btc::kFmult), {100.0f, 2.5f, 0.3f}},
      {BTZMUR.rat(btc::kZmult), {100.0f, 2.5f, 0.3f}},
      {BTSVTC.rat(btc::kSvtx), {0.3f, 0.1f, -1.0f, 7.9f, 0.9f, 2.5f, 0.01f, 1.0f, 0.5f, 3.0f, 3.0f, 0.0f, 0.8f}},
      {BTGVFC.rat(btc::kGvft), {4.0f}},
      {BTVXCT.rat(btc::kVxtk), {0.3f, 0.1f, 0.1f, 200.0f, 0.0f, 65.0f, 0.0f, 0.5f, 100.0f, 100.0f}},
      {BTPDEF.rat(btc::kPete), {0.0f, 0.046f, 0.031f, 0.0057f, 0.0038f}},
      {BTJPFF.rat(btc::kJpff), {25.0f, 0.6f, 1.0f, 1.0f}},
  };
  for (const Reals& r : reals)
    for (size_t k = 0; k < r.want.size(); ++k) EXPECT_EQ(r.words[k], r.want[k]) << "word " << k + 1;
  const int dets[15] = {2, -1, -1, 0, 0, 2, 0, 3, 0, 0, 0, 0, 0, 0, 0};
  for (int k = 0; k < 15; ++k) EXPECT_EQ(BTFFDI.I(btdi::kDets + k), dets[k]) << "BTDETS " << k + 1;
  EXPECT_EQ(BTFFDI.I(btdi::kJuse), 1);
  EXPECT_EQ(BTFFDI.I(btdi::kJxmn), 1);
  EXPECT_EQ(BTFFDI.I(btdi::kNjet), 0);
  EXPECT_EQ(BTFFDI.I(btdi::kMarsk), 1);
  EXPECT_EQ(BTVNET.I(btc::kVnet), 1);
  EXPECT_EQ(BTRFFR.I(btc::kRmod), 2);
  EXPECT_EQ(BTRFFR.R(btc::kRcut), 2.5f);
  EXPECT_EQ(BTRFFR.R(btc::kMcut), 2.3f);
}

TEST_F(BtSetup, CutSummaryLines) {
  ASSERT_TRUE(xtavo_test::read_cards("BTJXMN 5\nBTSEPH 1\nBTJUSE 7"));
  out.clear();
  BTSETR();
  EXPECT_EQ(BTFFDI.I(btdi::kJxmn), 0);
  EXPECT_EQ(BTFFDI.I(btdi::kJuse), 0);
  const std::string s8 = " *  *  *  *  *  *  *  * ", s7 = " *  *  *  *  *  *  * ";
  // Printed lines lose their trailing blanks.
  const std::string e8 = s8.substr(0, s8.size() - 1), e7 = s7.substr(0, s7.size() - 1);
  for (const std::string& l :
       {s8 + " Cut summary for BT " + e8,
        std::string(" Jets found using only charged           particles in E0  scheme with Ycut= 49.000"),
        std::string(" Detector status cuts: CV CJ CZ TB PB EB PE EE HT HS HP MB ME FD SI"),
        std::string(22, ' ') + "  2 -1 -1  0  0  2  0  3  0  0  0  0  0  0  0",
        std::string(" |Cos(theta-thrust)| <    1.000"), std::string(" At least  7 good charged tracks required"),
        std::string("      minimum transverse momentum (GeV/c)         0.150"),
        std::string("      minimum corrected energy (EE)               0.200"),
        std::string(" Separate primary vertices will be found in each hemisphere"),
        s7 + " End of cut summary for BT " + e7})
    EXPECT_TRUE(has_line(l)) << l << "\n" << out;
}

TEST_F(BtSetup, ConeAndHemisphereJetLines) {
  ASSERT_TRUE(xtavo_test::read_cards("BTJTOP 'CN'"));
  out.clear();
  BTSETR();
  EXPECT_TRUE(has_line(" Jets found using charged+unass. neutral particles in cone jetfinder  with radius  ="
                       "  0.550 and epsilon =  5.000"))
      << out;
  ASSERT_TRUE(xtavo_test::read_cards("BTJTOP 'D '\nBTJXMN 2"));
  out.clear();
  BTSETR();
  EXPECT_TRUE(has_line(" Jets found using charged+unass. neutral particles in D   scheme with Hemisphere jet definition"))
      << out;
}

TEST_F(BtSetup, RunGate) {
  struct Case {
    int expt, marsk, evty;
    int want;
  } cases[] = {
      {1005, 1, 0, 0},          // simulated: status ignored, the multihadron bit still needed
      {1005, 1, 1 << 15, 1},
      {1005, 0, 0, 1},
  };
  for (const Case& c : cases) {
    CRO.I(cro::header(hword::kExpt)) = c.expt;
    CRO.I(cro::header(hword::kEvty)) = c.evty;
    BTFFDI.I(btdi::kMarsk) = c.marsk;
    EXPECT_EQ(BTHEAD(), c.want) << c.expt << " " << c.marsk << " " << c.evty;
  }
  // Real data with no requirements passes whatever the status.
  CRO.I(cro::header(hword::kExpt)) = 5;
  BTFFDI.I(btdi::kMarsk) = 0;
  for (int k = 0; k < 15; ++k) BTFFDI.I(btdi::kDets + k) = 0;
  EXPECT_EQ(BTHEAD(), 1);
  BTFFDI.I(btdi::kDets + 2) = 3;  // CZ at 3 fails where the status is lower
  int ids = 0, its = 0;
  SUCZ(ids, its);
  EXPECT_EQ(BTHEAD(), ids >= 3 ? 1 : 0);
}

}  // namespace
