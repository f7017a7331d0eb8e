// Bad input to the DST drawing: words that are no numbers, blocks too short
// for their words, a full structure store. Nothing drawn from them, no point
// that is no number, the other blocks drawn.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

#include "display/tests/display_fixture.hpp"

namespace {

using qhtest::Display;
using qhtest::objects;
using qhtest::put;

constexpr double kNan = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

bool all_points_finite() {
  for (auto* p : objects<TPol3D>())
    for (float v : p->points())
      if (!std::isfinite(v)) return false;
  for (auto* t : objects<Trapezoid>())
    for (int k = 0; k < 8; ++k)
      if (!std::isfinite(t->fX[k]) || !std::isfinite(t->fY[k]) || !std::isfinite(t->fZ[k])) return false;
  return true;
}

TEST_F(Display, WordsThatAreNoNumbersDrawNothing) {
  qhflags::od()[qhod::kPres] = 3;
  for (int k : {qhod::kCtrk, qhod::kEcal, qhod::kHcal, qhod::kMuon, qhod::kTof, qhod::kFdet}) qhflags::od()[k] = 4;
  put("GNRL", 1, {}, {{"VX", kNan}, {"VY", 0}, {"VZ", 1}});
  put("CTRK", 1, {{"VPAT", 1}}, {{"KAPP", kNan}, {"TLAM", 0.3}, {"R2", 150}});
  put("CTRK", 2, {}, {{"KAPP", 0.002}, {"PHI0", kInf}, {"TLAM", 0.3}, {"R2", 150}});
  put("CTRK", 3, {{"IECA", 1}}, {{"KAPP", 0.002}, {"TLAM", 0.3}, {"R2", 150}, {"P", 2}, {"RECA", kNan}});
  put("ECAL", 1, {{"SOUR", 128}}, {{"E", kNan}, {"THET", 1.5}, {"PHI2", 0.3}});
  put("ECAL", 2, {{"SOUR", 128}}, {{"E", 5}, {"THET", 1.5}, {"PHI1", kNan}, {"PHI2", 0.3}});
  put("HCAL", 1, {{"SOUR", 1}}, {{"E", 5}, {"THET", kNan}, {"PHI2", 0.3}});
  put("PRES", 1, {}, {{"MULT", kNan}, {"THET", 1.2}, {"DPHI", 0.1}});
  put("MUON", 1, {{"SOUR", 1}}, {{"X", kInf}, {"MTHE", 1.5}});
  put("TOF", 1, {}, {{"THET", kNan}, {"TOF", 3}});
  put("FDET", 1, {}, {{"E", 5}, {"THET", kNan}, {"PHI", 0.1}});
  QGDREC(nullptr, 0);
  EXPECT_TRUE(all_points_finite());
  // Only the third track is drawn (with its error bars), without the arrow
  // of its association.
  auto t = objects<TPol3D>("QG  CTRK");
  ASSERT_FALSE(t.empty());
  for (auto* p : t) EXPECT_EQ(p->GetElmId(), 3);
  EXPECT_TRUE(objects<Trapezoid>().empty());
  for (const char* s : {"QG  PRES", "QG  MUON", "QG  FDET"}) EXPECT_TRUE(objects<TPol3D>(s).empty()) << s;
}

TEST_F(Display, BlocksTooShortForTheirWordsAreSkipped) {
  // A track without its last measured radius, a cluster without its
  // azimuthal extent.
  int32_t iw[22] = {};
  float rw[20] = {};
  rw[qg::real_pos(qg::kCTRK, "KAPP") - 1] = 0.002f;
  int a = 0, b = 0;
  QGSBLK("CTRK", 1, 22, iw, a, 20, rw, b);
  float ew[5] = {5, 0, 5, 0, 1.5};
  QGSBLK("ECAL", 1, 8, iw, a, 5, ew, b);
  QGDREC(nullptr, 0);
  EXPECT_TRUE(objects<TPol3D>().empty());
  EXPECT_TRUE(objects<Trapezoid>().empty());
  EXPECT_GT(QHSTGI("QG  VRTX"), 0);
}

TEST_F(Display, AFullStoreDrawsNothingMore) {
  for (int k = 0; k < qhstore::kMaxEntries; ++k) ASSERT_GT(QHSTNX("S" + std::to_string(k)), 0);
  QHSTCL();
  put("CTRK", 1, {}, {{"KAPP", 0.002}, {"TLAM", 0.3}, {"R2", 150}});
  QGDREC(nullptr, 0);
  QHHEAD();
  EXPECT_GE(count_lines("No room"), 3);
  EXPECT_EQ(gCanvas3D->items().size(), 0u);
}

}  // namespace
