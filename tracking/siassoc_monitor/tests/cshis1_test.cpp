// Set 1 on the two-barrel test geometry: what is booked, the fills of a
// flat and consistent geometry, the wrap of the corner azimuths at 180
// degrees, ladder code 100, a ladder without its other side, a detector the
// geometry lacks, no geometry at all.
#include <gtest/gtest.h>

#include <cmath>

#include "tracking/siassoc_monitor/tests/csmon_fixture.hpp"
#include "tracking/silicon/silicon.hpp"

namespace {

using zebra::bank::down;

class CsHis1 : public xtavo_test::CsMonitorTest<xtavo_test::CsJobTest> {
 protected:
  // Half width 10 tan(1 degree): the corners of the outer ladder facing
  // -x lie at 179 and -179 degrees.
  void geometry() {
    framework::set_geant_constants();
    header(7, 100);
    g.half_width = 10 * std::tan(fortran::pi<double> / 180);
    g.book();
    CSZEBR();
    out.clear();
  }
  static float at(int id, float x) { return value("CSHIS1", id, x); }
  // The SILA of a ladder code.
  static int ladder(int code) {
    for (int siba = down(SILINK.I(silk::kSige), 1); zebra::bank::live(siba); siba = LQ(siba))
      for (int sila = down(siba, 1); zebra::bank::live(sila); sila = LQ(sila))
        if (IQ(sila + 1) == code) return sila;
    return 0;
  }
  xtavo_test::SiGeometry g;
};

TEST_F(CsHis1, BooksOnceAndWorksOnlyAtTheFirstCall) {
  geometry();
  CSHIS1();
  EXPECT_EQ(current(), "//PAWC/CS/CSHIS1");
  EXPECT_EQ(count("CSHIS1"), 40);
  struct Row { int id; const char* title; int nx; float lo, hi; int ny; float ylo, yhi; };
  const Row rows[] = {
      {401, "(x,y) detector corners, xy detectors", 100, -10, 10, 100, -10, 10},
      {404, "(ladder number,radius) z detectors", 60, 100, 160, 25, 5, 10},
      {410, "y-local, z detector corners", 100, -50, 50, 0, 0, 0},
      {452, "(y,y) before and after SIOTOL,SILTOO", 50, -0.2f, 0.2f, 50, -0.2f, 0.2f},
      {474, "(z,transverse displacement), barrel 2", 50, -10, 10, 50, -100, 100},
      {483, "(z,transverse displacement slope), barrel 1", 50, -10, 10, 50, -100, 100},
      {493, "(z,transverse displacement diff), barrel 1", 50, -10, 10, 50, -100, 100},
      {511, "dz disp across z detector", 100, 0, 0.05f, 0, 0, 0},
  };
  for (const Row& r : rows) {
    const hbook::Hist* h = hist("CSHIS1", r.id);
    ASSERT_NE(h, nullptr) << r.id;
    EXPECT_EQ(h->title, r.title);
    EXPECT_EQ(h->nx, r.nx) << r.id;
    EXPECT_FLOAT_EQ(h->xmin, r.lo) << r.id;
    EXPECT_FLOAT_EQ(h->xmax, r.hi) << r.id;
    EXPECT_EQ(h->ny, r.ny) << r.id;
    if (r.ny) {
      EXPECT_FLOAT_EQ(h->ymin, r.ylo) << r.id;
      EXPECT_FLOAT_EQ(h->ymax, r.yhi) << r.id;
    }
    EXPECT_TRUE(h->opt & hbook::kBlac) << r.id;
    EXPECT_TRUE(h->opt & hbook::kStat) << r.id;
  }
  const int n451 = entries("CSHIS1", 451);
  EXPECT_EQ(n451, 60 * 1000);
  HCDIR("//PAWC", " ");
  out.clear();
  CSHIS1();
  EXPECT_EQ(current(), "//PAWC");
  EXPECT_EQ(entries("CSHIS1", 451), n451);
  EXPECT_TRUE(out.empty()) << out;
}

TEST_F(CsHis1, FlatConsistentGeometry) {
  geometry();
  CSHIS1();
  EXPECT_TRUE(out.empty()) << out;
  // 2 barrels of 4 and 6 ladders, both sides, 3 detectors each.
  struct Count { int id, n; };
  const Count counts[] = {{401, 30}, {402, 30}, {403, 60}, {404, 60}, {407, 30}, {408, 30}, {409, 120},
                          {410, 120}, {411, 60}, {421, 60}, {431, 30}, {432, 30}, {433, 30}, {451, 60000},
                          {461, 60000}, {471, 24000}, {472, 36000}, {481, 24000}, {494, 36000}, {501, 30},
                          {502, 30}, {503, 20}, {504, 20}, {511, 30}};
  for (const Count& c : counts) EXPECT_EQ(entries("CSHIS1", c.id), c.n) << c.id;
  // The corners lie in the plane of their detector, the sides in one plane.
  EXPECT_EQ(at(409, 0.5f) + at(409, -0.5f), 120);
  EXPECT_EQ(at(421, 0.5f) + at(421, -0.5f), 60);
  EXPECT_EQ(at(431, 2) + at(431, -2), 30);
  // Round trip back to the same point.
  for (int id : {454, 455, 456}) EXPECT_EQ(at(id, 0.25f) + at(id, -0.25f), 60000) << id;
  // The 2-D channels hold at most 31 (word size 30): the diagonals are
  // full over the ranges drawn, everything else empty but for a point on a
  // channel edge rounded into the neighbour.
  hbook::enter_directory("CS/CSHIS1");
  float off = 0, off461 = 0;
  int full = 0, full461 = 0;
  for (int i = 0; i <= 51; ++i)
    for (int j = 0; j <= 51; ++j) {
      for (int id : {451, 452, 453}) {
        if (i == j) full += HIJ(id, i, j) > 0;
        else if (std::abs(i - j) > 1) off += HIJ(id, i, j);
      }
      // The distance from the plane is the local y up to its sign.
      if (i == j || i + j == 51) full461 += HIJ(461, i, j) > 0;
      else if (std::abs(i - j) > 1 && std::abs(i + j - 51) > 1) off461 += HIJ(461, i, j);
    }
  EXPECT_EQ(off, 0);
  EXPECT_GE(full, 20 + 26 + 25);
  EXPECT_EQ(off461, 0);
  EXPECT_GE(full461, 10);
  // Corner azimuths 2 degrees apart on the outer barrel (also across 180
  // degrees), 3.33 on the inner.
  EXPECT_EQ(at(407, 2.5f), 18);
  EXPECT_EQ(at(407, 3.5f), 12);
  EXPECT_EQ(at(408, 2.5f) + at(408, 3.5f), 30);
  // Detectors of one ladder in line: no displacement from detector 2.
  for (int id : {471, 474})
    for (int i = 0; i <= 51; ++i)
      for (int j = 0; j <= 51; ++j)
        if (j != 25 && j != 26) {
          EXPECT_EQ(HIJ(id, i, j), 0) << id << " " << i << " " << j;
        }
}

TEST_F(CsHis1, LadderCode100MissingSideAndMissingDetector) {
  geometry();
  // Ladder 101 renamed 100: neither it nor ladder 1 (whose other side is
  // gone) is compared with the other side.
  const int l101 = ladder(101);
  ASSERT_NE(l101, 0);
  IQ(l101 + 1) = 100;
  for (int d = down(l101, 1); zebra::bank::live(d); d = LQ(d)) IQ(d + 2) = 100;
  CSHIS1();
  EXPECT_EQ(entries("CSHIS1", 431), 27);
  EXPECT_EQ(entries("CSHIS1", 432), 27);
  EXPECT_EQ(entries("CSHIS1", 433), 27);
  EXPECT_EQ(entries("CSHIS1", 511), 27);
  EXPECT_EQ(entries("CSHIS1", 402), 30);
}

TEST_F(CsHis1, DetectorTheGeometryLacksAndNoGeometry) {
  geometry();
  IQ(down(ladder(2), 1) + 2) = 77;
  CSHIS1();
  EXPECT_TRUE(printed(" CSHIS1-   2- E    7/  100/     0  SIDTOX error for ladder  77, detector 1")) << out;
  EXPECT_EQ(entries("CSHIS1", 401), 29);
  hbook::reset_all();
  csmon::reset();
  SILINK.I(silk::kSige) = 0;
  out.clear();
  CSHIS1();
  EXPECT_EQ(count("CSHIS1"), 40);
  EXPECT_EQ(entries("CSHIS1", 401), 0);
  EXPECT_EQ(current(), "//PAWC/CS/CSHIS1");
}

}  // namespace
