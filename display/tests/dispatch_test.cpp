#include <gtest/gtest.h>

#include <utility>

#include "testing/cards.hpp"

#include <string>
#include <vector>

#include "display/display.hpp"
#include "display/qh_blocks.hpp"
#include "display/qh_dispatch.hpp"
#include "display/qh_store.hpp"
#include "fortran/hollerith.hpp"
#include "framework/blocks.hpp"
#include "testing/job_fixture.hpp"

namespace {

std::vector<int32_t> gList;
int gCalls = 0;
void record(const int32_t* list, int n) {
  ++gCalls;
  gList.assign(list, list + n);
}

class Dispatch : public xtavo_test::JobTest {
 protected:
  void SetUp() override {
    JobTest::SetUp();
    qhflags::flag().fill(0);
    qhflags::od().fill(0);
    QHSTIN();
    saved_rev_ = RCLINK.I(lk::kREV);
    RCLINK.I(lk::kREV) = 1;
    gList.clear();
    gCalls = 0;
  }
  void TearDown() override {
    RCLINK.I(lk::kREV) = saved_rev_;
    for (const char* k : {"HITS", "RECO"})
      for (const char* d : {"CV", "QG"}) qhdispatch::set_routine(d, k, nullptr);
    qhdispatch::set_workstation_type(1);
    qhflags::flag().fill(0);
    JobTest::TearDown();
  }
  int saved_rev_ = 0;
};

int32_t H(const char* s) { return fortran::hollerith(s); }

TEST_F(Dispatch, DetectorCardItems) {
  struct Case {
    std::vector<int32_t> items;
    int cv, cj, cz, n;
  } cases[] = {
      {{H("CV  "), 3, H("CJ  "), H("CZ  ")}, 3, 1, 1, 4},
      {{H("CZ  "), 2, H("CJ  ")}, 0, 1, 2, 3},
      {{H("CJ  "), -1}, 0, -1, 0, 2},
      {{H("CV  "), 70000}, 1, 0, 0, 2},
      {{H("XX  "), 4}, 0, 0, 0, 2},
  };
  for (const Case& c : cases) {
    qhflags::flag().fill(0);
    std::vector<int32_t> card(40, -999);
    std::copy(c.items.begin(), c.items.end(), card.begin());
    EXPECT_EQ(qhflags::apply_detector_card(card.data(), 0), c.n);
    EXPECT_EQ(qhflags::flag()[1], c.cv);
    EXPECT_EQ(qhflags::flag()[2], c.cj);
    EXPECT_EQ(qhflags::flag()[3], c.cz);
  }
  // Every word set: no end of list, the card changes nothing.
  qhflags::flag().fill(0);
  std::vector<int32_t> full(40, 2);
  full[0] = H("CV  ");
  EXPECT_EQ(qhflags::apply_detector_card(full.data(), 27), 0);
  EXPECT_EQ(qhflags::flag()[28], 0);
}

TEST_F(Dispatch, ModeCard) {
  std::string w;
  EXPECT_EQ(qhflags::decode_mode(H("3D  "), w), 300);
  EXPECT_EQ(qhflags::decode_mode(H("2D  "), w), 200);
  EXPECT_EQ(w, "");
  EXPECT_EQ(qhflags::decode_mode(300, w), 300);
  EXPECT_EQ(qhflags::decode_mode(150, w), 150);
  EXPECT_EQ(w, "Illegal option on QHMODE card");
  EXPECT_EQ(qhflags::decode_mode(H("4D  "), w), H("4D  "));
  EXPECT_EQ(w, "Illegal option on QHMODE card");
  // The card as typed, with and without quotes.
  const int32_t saved = qhflags::odat()[qho::kMode];
  FFKEY("QHMODE", &qhflags::odat()[qho::kMode], 1, "MIXED");
  for (const auto& [card, mode] : {std::pair{"QHMODE 2D", 200}, {"QHMODE '2D'", 200}, {"QHMODE 3D", 300}}) {
    qhflags::odat()[qho::kMode] = 0;
    xtavo_test::read_cards(card);
    EXPECT_EQ(qhflags::decode_mode(qhflags::odat()[qho::kMode], w), mode) << card;
    EXPECT_EQ(w, "") << card;
  }
  qhflags::odat()[qho::kMode] = saved;
}

TEST_F(Dispatch, DstObjectsDrawnWithFlagZeroOnlyWhenASwitchIsSet) {
  qhdispatch::set_routine("QG", "RECO", record);
  QHCAL("QG", "RECO");
  EXPECT_EQ(gCalls, 0);
  qhflags::od()[12] = 1;
  QHCAL("QG", "RECO");
  ASSERT_EQ(gCalls, 1);
  EXPECT_EQ(gList, std::vector<int32_t>{0});
  // The DST drawing opens its own structures.
  EXPECT_EQ(qhstore::entries(), 0);
}

TEST_F(Dispatch, NegativeFlagHandsOverTheItemList) {
  qhdispatch::set_routine("CV", "HITS", record);
  auto& f = qhflags::flag();
  f[27 + 1] = -1;
  f[189 + 1] = 1072;
  for (int k = 0; k < 72; ++k) f[487 + k] = 100 + k;
  QHCAL("CV", "HITS");
  ASSERT_EQ(gList.size(), 72u);
  EXPECT_EQ(gList.front(), 100);
  EXPECT_EQ(gList.back(), 171);
  EXPECT_EQ(QHSTGI("CV  HITS"), 1);
  EXPECT_EQ(qhstore::open_position(), 0);
  // Drawing again reuses the structure; a descriptor past the storage gives
  // an empty list.
  f[189 + 1] = 1000 * 1000 + 5;
  QHCAL("CV", "HITS");
  EXPECT_EQ(gList.size(), 0u);
  EXPECT_EQ(QHSTGI("CV  HITS"), 1);
  EXPECT_EQ(qhstore::entries(), 1);
  f[27 + 1] = 2;
  QHCAL("CV", "HITS");
  EXPECT_EQ(gList, std::vector<int32_t>{2});
}

TEST_F(Dispatch, NothingDrawnWithoutEventWorkstationOrKnownNames) {
  qhdispatch::set_routine("CV", "HITS", record);
  qhflags::flag()[28] = 1;
  RCLINK.I(lk::kREV) = 0;
  QHCAL("CV", "HITS");
  RCLINK.I(lk::kREV) = 1;
  qhdispatch::set_workstation_type(0);
  QHCAL("CV", "HITS");
  qhdispatch::set_workstation_type(1);
  QHCAL("CVX", "HITS");
  QHCAL("CV", "TRACKS");
  EXPECT_EQ(gCalls, 0);
  QHCALL("ZZ", "HITS", record);
  EXPECT_TRUE(printed("Name \"ZZ  \" not found"));
  QHCALL("CV", "XHITS", record);
  EXPECT_TRUE(printed("Type \"X\" not found"));
  EXPECT_EQ(gCalls, 0);
}

TEST_F(Dispatch, SetUpAppliesTheCards) {
  int32_t* o = qhflags::odat();
  for (int w = 2; w <= 123; ++w) o[w] = -999;
  o[2] = H("CV  "), o[3] = 3, o[4] = H("CJ  ");
  o[84] = H("QG  ");
  o[126] = H("XY  ");
  // The cards apply when there is a workstation.
  qhevent::reset();
  QHDATA.I(qhd::kWkType) = 1;
  QHSETR();
  EXPECT_EQ(o[1], 3);
  EXPECT_EQ(o[83], 1);
  EXPECT_EQ(qhflags::flag()[1], 3);
  EXPECT_EQ(qhflags::flag()[2], 1);
  EXPECT_EQ(qhflags::flag()[54 + 22], 1);
  // Defaults stand where no card names the detector.
  EXPECT_EQ(qhflags::flag()[3], 1);              // CZ GEOM
  EXPECT_EQ(qhflags::flag()[189 + 1], 1072);     // CV HITS list
  EXPECT_EQ(qhflags::flag()[108 + 23], 9999);    // US highest HITS flag
  EXPECT_EQ(qhflags::flag()[243 + 1], 3);
  EXPECT_TRUE(printed("Illegal option on QHMODE card"));
  EXPECT_TRUE(printed("This is the new PHIGS-only version of XTavo"));
  EXPECT_TRUE(printed("Now initializing PHIGS; this may take a little time..."));
  // A later set-up draws the event again: with none in memory the store
  // stays empty.
  o[126] = H("2D  ");
  RCLINK.I(lk::kREV) = 0;
  QHSETR();
  EXPECT_EQ(o[126], 200);
  EXPECT_EQ(qhstore::entries(), 0);
  EXPECT_TRUE(printed("No event in memory - give up"));
  QHDATA.I(qhd::kWkType) = 0;
}

}  // namespace
