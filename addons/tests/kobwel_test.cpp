// The trigger-efficiency set-up: its masks against the combinations' bits as
// hexadecimal words, and its histograms in //PAWC/LA.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>

#include "addons/kobwel.hpp"
#include "hbook/hbook.hpp"

// The header only declares this block extern, so the test has to define it, like any program that
// links the module. /LAEFFI/ is an inline variable and needs no definition here.
fortran::Common<16> LACTRE;

namespace {

// Gives each test an empty store with a directory LA in it and known bin counts.
class Kobwel : public ::testing::Test {
 protected:
  void SetUp() override {
    hbook::reset_all();
    HLIMIT(-2000000);
    // KOBWEL changes to //PAWC/LA without creating it, so it must exist. Going back to //PAWC
    // afterwards leaves it to KOBWEL's own HCDIR to reach LA.
    HMDIR("LA", "S");
    HCDIR("//PAWC", " ");
    // Word k holds 4 + k, so the two words of a pair differ and swapped axes show up: words 3 and
    // 4 are 7 and 8. Words 1 and 2 are then overwritten.
    for (int k = 1; k <= 16; ++k) LACTRE.I(k) = 4 + k;
    LACTRE.I(1) = 10;
    LACTRE.I(2) = 18;
    LAEFFI.clear();
  }
  void TearDown() override { hbook::reset_all(); }
};

TEST_F(Kobwel, MasksOfEveryCombination) {
  // Control, first and second test mask of each trigger combination.
  const uint32_t trig[18][3] = {
      {0x1C05E, 0x1, 0},   {0x38BD, 0x2, 0},  {0x347B, 0x4, 0},  {0x16CF7, 0x8, 0},   {0xDC8F, 0x10, 0},
      {0x1C05E, 0, 0x1},   {0x38BD, 0, 0x2},  {0x347B, 0, 0x4},  {0x16CF7, 0, 0x8},   {0xDC8F, 0, 0x20},
      {0xDC8F, 0, 0x10},   {0xDC8F, 0, 0x30}, {0x118, 0x4C07, 0}, {0x11C, 0x400, 0},   {0x1807A, 0x800, 0},
      {0x408E, 0x2000, 0}, {0x3039, 0x4000, 0}, {0x218AD, 0x10000, 0}};
  // Bits count from 1, so the first control list, {12, 13, 14, 15}, is 0x800 + 0x1000 + 0x2000 +
  // 0x4000 = 0x7800.
  const uint32_t pre[10][2] = {{0x7800, 0x400},  {0xF400, 0x800},   {0xEC00, 0x1000}, {0x5C00, 0x2000},
                               {0xBC00, 0x4000}, {0x5800, 0x8000},  {0x7800, 0x10000}, {0x5C00, 0x20000},
                               {0xDC00, 0x40000}, {0x5C00, 0x60000}};
  // Whatever the block held before, a call rebuilds the same tables.
  for (int k = 1; k <= 85; ++k) LAEFFI.I(k) = -1;
  // The first pass starts from words with all bits set, the second from KOBWEL's own result.
  // Without the clearing the masks would stay all ones, and without the reset of the counts the
  // second pass would end at 36 triggers.
  for (int call = 0; call < 2; ++call) {
    KOBWEL();
    EXPECT_EQ(LAEFFI.I(laeffi::kTriggers), 18);
    EXPECT_EQ(LAEFFI.I(laeffi::kPretriggers), 10);
    EXPECT_EQ(LAEFFI.I(laeffi::kTrackTriggers), 19);
    EXPECT_EQ(LAEFFI.I(laeffi::kFilterBits), 10);
    EXPECT_EQ(LAEFFI.I(laeffi::kMuonIds), 5);
    EXPECT_EQ(LAEFFI.I(laeffi::kTrackPretriggers), 7);
    for (int n = 1; n <= 18; ++n)
      for (int m = 0; m < 3; ++m)
        EXPECT_EQ(uint32_t(LAEFFI.I(laeffi::trigger(n, m))), trig[n - 1][m]) << "trigger " << n << " mask " << m;
    // Entry 19 has no row, so zeros here show that the clearing covers the whole table.
    for (int m = 0; m < 3; ++m) EXPECT_EQ(LAEFFI.I(laeffi::trigger(19, m)), 0);
    for (int n = 1; n <= 10; ++n)
      for (int m = 0; m < 2; ++m)
        EXPECT_EQ(uint32_t(LAEFFI.I(laeffi::pretrigger(n, m))), pre[n - 1][m]) << "pretrigger " << n;
    for (int m = 0; m < 2; ++m) EXPECT_EQ(LAEFFI.I(laeffi::pretrigger(11, m)), 0);
  }
}

TEST_F(Kobwel, HistogramsTitlesBinningAndProjections) {
  KOBWEL();
  EXPECT_EQ(hbook::memory_path(), "//PAWC/LA");
  std::map<int, hbook::Hist*> by_id;
  int n1 = 0, n2 = 0;
  std::vector<int> order;
  for (hbook::Hist* h : hbook::objects()) {
    by_id[h->id] = h;
    order.push_back(h->id);
    (h->kind == hbook::Kind::H1 ? n1 : n2)++;
  }
  EXPECT_EQ(n1, 43);
  // The groups add up as 72 + 76 + 8 + 70 + 35 + 40 + 28. Projections hang on their
  // two-dimensional histogram and are not counted in n1.
  EXPECT_EQ(n2, 329);
  // Group by group, each summary just before its series.
  auto at = [&](int id) { return std::find(order.begin(), order.end(), id) - order.begin(); };
  // The pairs 9179, 9501 and 9568, 9200 pin the order of KOBWEL's calls, which is not the order of
  // the ids.
  for (auto [before, after] : {std::pair{9006, 9010}, {9010, 9011}, {9028, 9030}, {9088, 10051}, {10055, 9100},
                               {9179, 9501}, {9568, 9200}, {9282, 9299}, {9299, 9300}, {9365, 9400},
                               {9446, 9450}})
    EXPECT_EQ(at(before) + 1, at(after)) << before << " then " << after;

  // The store keeps titles without their trailing blanks.
  const std::map<int, std::string> titles = {
      {9011, "COST vs. PHI, control: TT alone"},
      {9042, "COST vs. PHI, any MU(ME+MB)"},
      {9128, "COST vs. PHI, tracks wit MU trigger"},
      {9127, "COST vs. PHI, tracks with HP trigger"},
      {9148, "COST vs. PHI, efficiency MU trigger"},
      {9237, "COST vs. PHI, error of efficiecny f1"},
      {9244, "COST vs. PHI, error of efficiecny f11"},
      {9245, "COST vs. PHI, error of efficiency f1-f4+f11"},
      {9313, "COST vs. PHI, HCAL ident."},
      {9314, "COST vs. PHI, ECAL ident."},
      {9342, "COST vs. PHI, non-redundant ME id"},
      {9351, "COST vs. PHI, missed due to MB id ineff"},
      {9521, "COST vs. PHI, tracks with TT                      trigger"},
      {9568, "COST vs. PHI, error of efficiency               MU trigger"},
      {9487, "COST vs. PHI, error efficiency CV.EB coinc"},
      {9330, "MU ident.  eff."},
  };
  for (const auto& [id, t] : titles) {
    // Stops at a missing id, because by_id[id] below would insert a null pointer and then follow
    // it.
    ASSERT_TRUE(by_id.count(id)) << id;
    EXPECT_EQ(by_id[id]->title, t) << id;
  }
  // Event triggers on /LACTRE/ words 1 and 2; track triggers on 3 and 4.
  for (int id : {9011, 9048, 9088}) {
    const hbook::Hist& h = *by_id[id];
    EXPECT_EQ(h.nx, 10);
    EXPECT_EQ(h.ny, 18);
    EXPECT_FLOAT_EQ(h.xmin, 0.0f);
    EXPECT_FLOAT_EQ(h.xmax, 1.0f);
    EXPECT_FLOAT_EQ(h.ymax, 180.0f);
  }
  for (int id = 10051; id <= 10055; ++id) EXPECT_EQ(by_id[id]->nx, 10);
  EXPECT_EQ(by_id[9101]->nx, LACTRE.I(3));
  EXPECT_EQ(by_id[9101]->ny, LACTRE.I(4));
  EXPECT_FLOAT_EQ(by_id[9101]->xmin, -1.0f);
  EXPECT_FLOAT_EQ(by_id[9101]->ymax, 360.0f);
  // Pair 8 starts at word 15, which is 19; the phi count of pair 6 is word 12, which is 16.
  EXPECT_EQ(by_id[9501]->nx, LACTRE.I(15));
  EXPECT_EQ(by_id[9451]->ny, LACTRE.I(12));
  // Projections where the sets ask for them, none elsewhere.
  for (int id : {9011, 9048, 9101, 9139, 9501, 9548, 9201, 9246, 9282, 9301, 9365, 9401, 9422, 9457, 9467})
    EXPECT_TRUE(by_id[id]->prox && by_id[id]->proy) << id;
  // These are efficiency and error series that are booked without project. The filter bit errors,
  // such as 9246 above, do have projections.
  for (int id : {9051, 9088, 9141, 9179, 9561, 9568, 9425, 9446, 9471, 9487})
    EXPECT_FALSE(by_id[id]->prox) << id;
}

}  // namespace
