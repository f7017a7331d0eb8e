// Set B on hand-made hits: the booking, the counts per barrel and view
// (z hits counted on wafer 2 only), the association status from the other
// barrel, a hit shared by three tracks, the ladder occupancy and the hit
// pairs across the azimuth fold.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "geant/geant.hpp"
#include "tracking/siassoc_monitor/tests/csmon_fixture.hpp"

namespace {

using xtavo_test::SiEvent;

class CsHisB : public xtavo_test::CsMonitorTest<xtavo_test::CsGeometryTest> {
 protected:
  void SetUp() override {
    CsMonitorTest::SetUp();
    framework::set_geant_constants();
    ev.book(3);
  }
  void hit(int code, int lcode, int wafer, float z, float phi_deg) {
    ev.hit(code, lcode, wafer, z, phi_deg * GCONST.DEGRAD, 0.01f);
  }
  static int n(int id) { return entries("CSHISB/ISI1", id); }
  static float at(int id, float x, float y = 0) { return value("CSHISB/ISI1", id, x, y); }
  SiEvent ev;
};

TEST_F(CsHisB, BooksAndCountsAnEmptyEvent) {
  ev.association(1, {0});
  CSHISB();
  EXPECT_EQ(count("CSHISB/ISI1"), 77);
  EXPECT_EQ(count("CSHISB"), 0);
  struct Row {
    int id;
    const char* title;
  };
  const Row rows[] = {{104, "N SI(x) assd to 2 trks, brl 1"}, {133, "N SI(z) unassd, brl 2"},
                      {311, "phi2, all SI barrel 2 hits"},    {322, "z1, unassociated hits"},
                      {365, "ladder no, ass SI(z) hits"},     {372, "(all,assd) SI(x) hits, outer barrel ladders"},
                      {512, "N SI(x) assd v lad occ, barrel 2"}, {523, "N SI(z) tru assd v lad occ, brl 1"},
                      {554, "N SI(z) assd OK v lad occ, brl 2"}, {614, "phi1-phi2, all assd z hit prs"}};
  for (const Row& r : rows) {
    const hbook::Hist* h = hist("CSHISB/ISI1", r.id);
    ASSERT_NE(h, nullptr) << r.id;
    std::string t = h->title;
    t.erase(t.find_last_not_of(' ') + 1);
    EXPECT_EQ(t, r.title) << r.id;
  }
  EXPECT_EQ(hist("CSHISB/ISI1", 371)->kind, hbook::Kind::H2);
  EXPECT_FLOAT_EQ(hist("CSHISB/ISI1", 353)->xmax, 55);
  EXPECT_FLOAT_EQ(hist("CSHISB/ISI1", 611)->xmin, -0.1f);
  // No hits: the per-barrel counts at 0, nothing else.
  for (int id : {101, 102, 103, 104, 111, 114, 121, 124, 131, 134}) EXPECT_FLOAT_EQ(at(id, 0.5f), 1) << id;
  for (int id : {301, 321, 351, 361, 371, 501, 601, 611, 614}) EXPECT_EQ(n(id), 0) << id;
  EXPECT_EQ(out, "");
}

TEST_F(CsHisB, StatusOccupancyAndPairs) {
  // Track 1: r-phi hits 1001 (barrel 1, 179 degrees) and 5001 (barrel 2,
  // -179), the z hit 102101 on wafer 1 and the z hit 106201 that it
  // shares with tracks 2 and 3. Hit 2001 is nobody's; ladder 11 is in no
  // barrel.
  hit(1001, 1, 0, 0, 179);
  hit(5001, 5, 0, 0, -179);
  hit(2001, 2, 0, 0, 90);
  hit(102101, 102, 1, 3, 40);
  hit(106201, 106, 2, 5, 0);
  hit(11001, 11, 0, 0, 10);
  ev.association(1, {1001, 0, 0, 5001, 0, 0, 102101, 0, 0, 106201, 106201, 106201});
  // Booked while only algorithm 1 had a table: algorithm 2 fills nowhere.
  CSHISB();
  ev.association(2, {0});
  out.clear();
  CSHISB();
  EXPECT_EQ(count("CSHISB/ISI2"), -1);
  EXPECT_NE(out.find("No geometry information found for ladder number  11"), std::string::npos) << out;
  // Both calls had the same hits.
  struct Count {
    int id;
    float x;
  } counts[] = {{101, 2}, {102, 1}, {103, 1}, {104, 0}, {111, 1}, {112, 1}, {113, 0}, {114, 0},
                // The z hit on wafer 1 is associated but not counted.
                {121, 0}, {122, 1}, {123, -1}, {124, 0}, {131, 1}, {132, 1}, {133, 0}, {134, 1}};
  for (const Count& c : counts) {
    EXPECT_EQ(n(c.id), 2) << c.id;
    // -1 lies below the axis.
    if (c.x < 0) EXPECT_FLOAT_EQ(hist("CSHISB/ISI1", c.id)->cont[0], 2) << c.id;
    else EXPECT_FLOAT_EQ(float(hist("CSHISB/ISI1", c.id)->swx), 2 * c.x) << c.id;
  }
  EXPECT_FLOAT_EQ(at(304, 179.5f), 2);
  EXPECT_FLOAT_EQ(at(314, 181.5f), 2);
  EXPECT_FLOAT_EQ(at(302, 90.5f), 2);
  EXPECT_EQ(n(303), 0);
  // A z hit whose track has an r-phi hit in the other barrel is a pair.
  EXPECT_FLOAT_EQ(at(324, 3.1f), 2);
  EXPECT_FLOAT_EQ(at(334, 5.1f), 2);
  EXPECT_EQ(n(351), 6);
  EXPECT_EQ(n(354), 4);
  EXPECT_EQ(n(361), 2);
  EXPECT_FLOAT_EQ(at(361, 6.5f), 2);
  EXPECT_FLOAT_EQ(at(364, 2.5f), 2);
  EXPECT_EQ(n(365), 4);
  // Occupancy: ladders 1 and 2 (barrel 1) hold one hit each, one
  // associated; ladder 5 and z ladder 6 (barrel 2) one associated.
  EXPECT_FLOAT_EQ(at(371, 1.5f, 1.5f), 2);
  EXPECT_FLOAT_EQ(at(371, 1.5f, 0.5f), 2);
  EXPECT_FLOAT_EQ(at(372, 1.5f, 1.5f), 2);
  EXPECT_FLOAT_EQ(at(374, 1.5f, 1.5f), 2);
  EXPECT_EQ(n(373), 0);
  EXPECT_FLOAT_EQ(at(501, 1.5f), 4);
  EXPECT_FLOAT_EQ(at(511, 1.5f), 2);
  EXPECT_FLOAT_EQ(at(514, 1.5f), 2);
  // No simulation truth: nothing true, missed, wrong or right.
  for (int id : {521, 522, 531, 541, 551, 554}) EXPECT_FLOAT_EQ(at(id, 1.5f), 0) << id;
  // Pairs: 179 - (-179) folds to -2; 90 - (-179) to -91, outside.
  EXPECT_EQ(n(601), 4);
  EXPECT_EQ(n(602), 2);
  EXPECT_NEAR(hist("CSHISB/ISI1", 602)->swx / 2, -2, 1e-3);
  EXPECT_EQ(n(603), 0);
  // The z pair 40 degrees apart: no z/r difference, only 614.
  EXPECT_EQ(n(611), 0);
  EXPECT_EQ(n(614), 2);
  EXPECT_NEAR(hist("CSHISB/ISI1", 614)->swx / 2, 40, 1e-3);
}

}  // namespace
