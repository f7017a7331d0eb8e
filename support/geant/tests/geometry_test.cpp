#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <string>
#include <vector>

#include "fortran/intrinsics.hpp"
#include "geant/geant.hpp"
#include "testing/print.hpp"

void trap_para_internal(int ish, const float* user, float* internal);

namespace {

using xtavo_test::Printout;

// Every point of mother volume ivo (placed at (x, y, z), sampled in a cube of
// the given half size) must lie in a cell: the mother at level 2, the
// innermost cell at level `level`.
void expect_tiling(int ivo, float x, float y, float z, float half, int level, unsigned seed) {
  int jm = LQ(GCLINK.JVOLUM - ivo);
  int np = static_cast<int>(Q(jm + 5)), ish = static_cast<int>(Q(jm + 2));
  std::vector<float> mp(np);
  for (int k = 0; k < np; ++k) mp[k] = Q(jm + 7 + k);
  std::mt19937 g(seed);
  std::uniform_real_distribution<float> u(-half, half);
  int inside = 0;
  for (int k = 0; k < 4000; ++k) {
    float l[3] = {u(g), u(g), u(g)}, gl[3] = {l[0] + x, l[1] + y, l[2] + z};
    int in;
    GINME(l, ish, mp.data(), in);
    if (!in) continue;
    ++inside;
    GCVOLU.NLEVEL = 0;
    int numed;
    GMEDIA(gl, numed);
    ASSERT_EQ(GCVOLU.NLEVEL, level) << ivo << ": " << l[0] << " " << l[1] << " " << l[2];
    EXPECT_EQ(GCVOLU.LVOLUM[1], ivo);
  }
  EXPECT_GT(inside, 50) << ivo;
}

class Geometry : public ::testing::Test {
 protected:
  void SetUp() override {
    geant::init_store();
    geant::reset_geometry();
  }
  // World box, a tube off-centre in it, a box rotated by 90 degrees about z in the tube.
  void build() {
    GSMATE(1, "AIR$", 14.61f, 7.3f, 1.2e-3f, 30420, 67500, nullptr, 0);
    for (int m = 1; m <= 3; ++m) GSTMED(m, "MEDIUM", 1, 0, 0, 0, 0, 0, 0, 0, 0, nullptr, 0);
    int iv;
    const float world[3] = {100, 100, 100}, tube[3] = {0, 30, 40}, box[3] = {5, 2, 1};
    GSVOLU("WRLD", "BOX ", 1, world, 3, iv);
    ASSERT_EQ(iv, 1);
    GSVOLU("TUBE", "TUBE", 2, tube, 3, iv);
    GSVOLU("DBOX", "BOX ", 3, box, 3, iv);
    GSROTM(1, 90, 90, 90, 180, 0, 0);
    GSPOS("TUBE", 1, "WRLD", 10, 0, 0, 0, "ONLY");
    GSPOS("DBOX", 7, "TUBE", 0, 15, 0, 1, "ONLY");
    GGCLOS();
  }
  static int medium(float x, float y, float z) {
    float p[3] = {x, y, z};
    int numed = -1;
    GMEDIA(p, numed);
    return numed;
  }
};

TEST_F(Geometry, BanksInGeantLayout) {
  build();
  EXPECT_EQ(GCNUM.NVOLUM, 3);
  ASSERT_GT(GCLINK.JVOLUM, 0);
  EXPECT_EQ(IQ(GCLINK.JVOLUM - 2), 3);  // trimmed by GGCLOS
  EXPECT_EQ(IQ(GCLINK.JVOLUM + 2), fortran::hollerith("TUBE"));
  int jtube = LQ(GCLINK.JVOLUM - 2);
  EXPECT_EQ(IQ(jtube - 4), fortran::hollerith("VOL1"));
  EXPECT_EQ(Q(jtube + 2), geant::kTUBE);
  EXPECT_EQ(Q(jtube + 3), 1);  // one content
  EXPECT_EQ(Q(jtube + 4), 2);
  EXPECT_EQ(Q(jtube + 5), 3);
  EXPECT_EQ(Q(jtube + 8), 30);
  EXPECT_EQ(IQ(jtube) & 1, 1);  // closed
  int jin = LQ(jtube - 1);
  EXPECT_EQ(IQ(jin - 4), fortran::hollerith("VOPO"));
  EXPECT_EQ(IQ(jin - 5), 201);
  EXPECT_EQ(Q(jin + 2), 3);
  EXPECT_EQ(Q(jin + 3), 7);
  EXPECT_EQ(Q(jin + 4), 1);
  EXPECT_EQ(Q(jin + 6), 15);
  EXPECT_EQ(Q(jin + 8), 1);
  int jr = LQ(GCLINK.JROTM - 1);
  EXPECT_NEAR(Q(jr + 2), 1, 1e-6);   // local x along mother y
  EXPECT_NEAR(Q(jr + 4), -1, 1e-6);  // local y along mother -x
  EXPECT_EQ(Q(jr + 10), 5 + 10 * 2 + 100 * 6);
  EXPECT_EQ(GCVOLU.NLEVMX, 3);
  int jone = LQ(jtube - 2);  // the content search list after the contents
  ASSERT_GT(jone, 0);
  EXPECT_EQ(IQ(jone - 4), fortran::hollerith("VONE"));
  EXPECT_EQ(IQ(jone + 1), 1);
  EXPECT_EQ(IQ(jone + 2), 1);
  // Positioning after closing replaces the list; closing again rebuilds it.
  GSPOS("DBOX", 8, "TUBE", 0, -15, 0, 0, "ONLY");
  GGCLOS();
  jtube = LQ(GCLINK.JVOLUM - 2);
  EXPECT_EQ(Q(jtube + 3), 2);
  EXPECT_EQ(IQ(LQ(jtube - 2) - 4), fortran::hollerith("VOPO"));
  EXPECT_EQ(IQ(LQ(jtube - 3) + 1), 2);
  int jtm = LQ(GCLINK.JTMED - 2);
  EXPECT_EQ(fortran::hollerith_unpack(&IQ(jtm + 1), 6), "MEDIUM");
  EXPECT_FLOAT_EQ(Q(jtm + 13), 1e-4f);  // EPSIL <= 0 replaced
  int jma = LQ(GCLINK.JMATE - 1);
  EXPECT_EQ(fortran::hollerith_unpack(&IQ(jma + 1), 4), "AIR ");
  EXPECT_FLOAT_EQ(Q(jma + 6), 14.61f);
}

TEST_F(Geometry, MediumAtChosenPoints) {
  build();
  struct Case { float x, y, z; int numed; int nlevel; } cases[] = {
      {0, 0, 0, 2, 2},           // tube, off its axis
      {10, 15, 0, 3, 3},         // centre of the rotated box
      {11.5f, 19, 0, 3, 3},      // inside only because the box is rotated
      {14, 16.5f, 0, 2, 2},      // inside the unrotated footprint, outside the rotated one
      {10, 15, 1, 3, 3},         // on the box surface: inside
      {50, 50, 50, 1, 1},        // world
      {10, 0, 40.5f, 1, 1},      // just beyond the tube end
      {150, 0, 0, 0, 1},         // outside everything
  };
  for (auto& c : cases) {
    GCVOLU.NLEVEL = 0;
    EXPECT_EQ(medium(c.x, c.y, c.z), c.numed) << c.x << " " << c.y << " " << c.z;
    if (c.numed) {
      EXPECT_EQ(GCVOLU.NLEVEL, c.nlevel);
    }
  }
  // Starting from a deep level: GMEDIA climbs as needed.
  medium(10, 15, 0);
  EXPECT_EQ(GCVOLU.NAMES[2], fortran::hollerith("DBOX"));
  EXPECT_EQ(GCVOLU.NUMBER[2], 7);
  EXPECT_EQ(GCVOLU.LINDEX[2], 1);
  EXPECT_FLOAT_EQ(GCVOLU.GTRAN[2][0], 10);
  EXPECT_FLOAT_EQ(GCVOLU.GTRAN[2][1], 15);
  EXPECT_EQ(medium(50, 50, 50), 1);
  EXPECT_EQ(GCVOLU.NLEVEL, 1);
  // Frame change of the current level.
  medium(11.5f, 19, 0);
  float g[3] = {11.5f, 19, 0}, l[3], back[3];
  GMTOD(g, l, 1);
  EXPECT_NEAR(l[0], 4, 1e-5);
  EXPECT_NEAR(l[1], -1.5, 1e-5);
  GDTOM(l, back, 1);
  for (int i = 0; i < 3; ++i) EXPECT_NEAR(back[i], g[i], 1e-5);
}

TEST_F(Geometry, SameVolumeTest) {
  build();
  medium(0, 0, 0);
  struct Case { float x, y, z; int isame; } cases[] = {
      {1, 0, 0, 1}, {10, 15, 0, 0}, {60, 0, 0, 0}, {0, 0, 39, 1}};
  for (auto& c : cases) {
    float p[3] = {c.x, c.y, c.z};
    int isame = -1;
    GCTRAK.INGOTO = 0;
    GINVOL(p, isame);
    EXPECT_EQ(isame, c.isame) << c.x << " " << c.y;
    EXPECT_EQ(GCVOLU.NLEVEL, 2);
  }
}

TEST_F(Geometry, DistanceToNextBoundary) {
  build();
  auto next = [](float x, float y, float z, float ux, float uy, float uz, float step) {
    float v[7] = {x, y, z, ux, uy, uz, 1};
    std::copy(v, v + 7, GCTRAK.VECT);
    int numed;
    GMEDIA(v, numed);
    GCTRAK.STEP = step;
    GCTRAK.IGNEXT = 0;
    GTNEXT();
  };
  next(0, 0, 0, 1, 0, 0, 1e10f);  // tube local x = -10 towards +x
  EXPECT_NEAR(GCTRAK.SNEXT, 40, 1e-4);
  EXPECT_EQ(GCTRAK.INGOTO, 0);
  EXPECT_EQ(GCTRAK.IGNEXT, 1);
  next(10, 0, 0, 0, 1, 0, 1e10f);  // towards the rotated box: its face at y = 15 - 5
  EXPECT_NEAR(GCTRAK.SNEXT, 10, 1e-4);
  EXPECT_EQ(GCTRAK.INGOTO, 1);
  EXPECT_NEAR(GCTRAK.SAFETY, 10, 1e-4);
  next(10, 0, 0, 0, 1, 0, 5);  // physical step shorter: nothing found, IGNEXT left alone
  EXPECT_NEAR(GCTRAK.SNEXT, 5, 1e-6);
  EXPECT_EQ(GCTRAK.IGNEXT, 0);
  next(10, 15, 0, 0, 0, 1, 1e10f);  // from inside the box along z (its local z)
  EXPECT_NEAR(GCTRAK.SNEXT, 1, 1e-5);
  const float s = 1 / std::sqrt(2.f);
  next(10, 0, 0, s, s, 0, 1e10f);  // diagonal to the tube wall r = 30
  EXPECT_NEAR(GCTRAK.SNEXT, 30, 1e-3);
}

TEST_F(Geometry, TrackingLoopCrossesEveryBoundary) {
  build();
  float v[7] = {10, 0, 0, 0, 1, 0, 1};
  std::copy(v, v + 7, GCTRAK.VECT);
  int numed;
  GMEDIA(GCTRAK.VECT, numed);
  std::vector<int> seen = {numed};
  std::vector<float> where;
  for (int step = 0; step < 50 && numed != 0; ++step) {
    GCTRAK.STEP = 1e10f;
    GCTRAK.IGNEXT = 0;
    GTNEXT();
    float d = GCTRAK.SNEXT + 1e-4f;
    for (int i = 0; i < 3; ++i) GCTRAK.VECT[i] += d * GCTRAK.VECT[i + 3];
    GCTRAK.INWVOL = 2;
    GTMEDI(GCTRAK.VECT, numed);
    if (GCCHAN.LSAMVL == 0) {
      seen.push_back(numed);
      where.push_back(GCTRAK.VECT[1]);
    }
  }
  EXPECT_EQ(seen, (std::vector<int>{2, 3, 2, 1, 0}));
  ASSERT_EQ(where.size(), 4u);
  EXPECT_NEAR(where[0], 10, 1e-3);
  EXPECT_NEAR(where[1], 20, 1e-3);
  EXPECT_NEAR(where[2], 30, 1e-3);
  EXPECT_NEAR(where[3], 100, 1e-3);
}

TEST_F(Geometry, NaNPointIsOutsideAndStepsEnd) {
  build();
  const float nan = std::nanf("");
  EXPECT_EQ(medium(nan, 0, 0), 0);
  float v[7] = {0, 0, 0, nan, 0, 0, 1};
  std::copy(v, v + 7, GCTRAK.VECT);
  int numed;
  GCVOLU.NLEVEL = 0;
  GMEDIA(v, numed);
  GCTRAK.STEP = 1e10f;
  GTNEXT();
  EXPECT_FALSE(GCTRAK.SNEXT > 1e9f);  // never an endless straight step
}

TEST_F(Geometry, PhiSegmentsAndCopiesWithOwnParameters) {
  GSTMED(1, "M", 1, 0, 0, 0, 0, 0, 0, 0, 0, nullptr, 0);
  int iv;
  const float world[3] = {100, 100, 100}, tubs[5] = {10, 20, 5, 0, 90};
  GSVOLU("WRLD", "BOX ", 1, world, 3, iv);
  GSVOLU("TUBS", "TUBS", 1, tubs, 5, iv);
  GSVOLU("CPY ", "BOX ", 1, nullptr, 0, iv);  // parameters per copy
  GSPOS("TUBS", 1, "WRLD", 0, 0, 0, 0, "ONLY");
  const float small[3] = {1, 1, 1}, large[3] = {3, 3, 3};
  GSPOSP("CPY ", 1, "WRLD", 50, 0, 0, 0, "ONLY", small, 3);
  GSPOSP("CPY ", 2, "WRLD", -50, 0, 0, 0, "ONLY", large, 3);
  GGCLOS();
  EXPECT_EQ(medium(15 * std::cos(0.3f), 15 * std::sin(0.3f), 0), 1);
  EXPECT_EQ(GCVOLU.NLEVEL, 2);
  EXPECT_EQ(medium(15 * std::cos(2.f), 15 * std::sin(2.f), 0), 1);
  EXPECT_EQ(GCVOLU.NLEVEL, 1);  // beyond PHI2
  medium(-52.5f, 0, 0);
  EXPECT_EQ(GCVOLU.NLEVEL, 2);
  EXPECT_EQ(GCVOLU.NUMBER[1], 2);
  medium(52.5f, 0, 0);
  EXPECT_EQ(GCVOLU.NLEVEL, 1);  // the small copy does not reach
  // From the world towards the segment's PHI1 face, and out through PHI2.
  float v[7] = {15, -10, 0, 0, 1, 0, 1};
  std::copy(v, v + 7, GCTRAK.VECT);
  int numed;
  GCVOLU.NLEVEL = 0;
  GMEDIA(v, numed);
  GCTRAK.STEP = 1e10f;
  GTNEXT();
  EXPECT_NEAR(GCTRAK.SNEXT, 10, 1e-4);
  EXPECT_EQ(GCTRAK.INGOTO, 1);
  float w[7] = {5, 15, 0, -1, 0, 0, 1};
  std::copy(w, w + 7, GCTRAK.VECT);
  GCVOLU.NLEVEL = 0;
  w[0] = 2;  // the point itself: inside the segment
  float p[3] = {2, 15, 0};
  GMEDIA(p, numed);
  GCTRAK.VECT[0] = 2;
  GTNEXT();
  EXPECT_NEAR(GCTRAK.SNEXT, 2, 1e-4);  // the x = 0 plane (PHI2 = 90)
}

TEST_F(Geometry, NegativeParametersTakeTheMothersValues) {
  GSTMED(1, "M", 1, 0, 0, 0, 0, 0, 0, 0, 0, nullptr, 0);
  int iv;
  const float world[3] = {100, 100, 100}, tube[3] = {0, 30, 40}, inner[3] = {5, -1, -1};
  GSVOLU("WRLD", "BOX ", 1, world, 3, iv);
  GSVOLU("TUBE", "TUBE", 2, tube, 3, iv);
  GSVOLU("SHEL", "TUBE", 3, inner, 3, iv);
  GSPOS("TUBE", 1, "WRLD", 0, 0, 0, 0, "ONLY");
  GSPOS("SHEL", 1, "TUBE", 0, 0, 0, 0, "ONLY");
  GGCLOS();
  EXPECT_EQ(medium(20, 0, 35), 3);  // r up to 30, |z| up to 40
  EXPECT_EQ(medium(2, 0, 0), 2);    // inside RMIN of the shell
  float v[7] = {20, 0, 0, 1, 0, 0, 1};
  std::copy(v, v + 7, GCTRAK.VECT);
  int numed;
  GMEDIA(v, numed);
  GCTRAK.STEP = 1e10f;
  GTNEXT();
  EXPECT_NEAR(GCTRAK.SNEXT, 10, 1e-4);
}

// An unrotated BOX with negative half lengths in a trapezoid takes the
// largest centred box that fits: the narrow end of the x walls, the mother's
// DY (TRAP: the lower H) and DZ.
TEST_F(Geometry, BoxWithNegativeParametersFillsATrapezoid) {
  for (int m = 1; m <= 3; ++m) GSTMED(m, "M", 1, 0, 0, 0, 0, 0, 0, 0, 0, nullptr, 0);
  const float world[3] = {100, 100, 100}, box[3] = {-1, 2, -1}, full[3] = {-1, -1, -1};
  const float trd1[4] = {3, 8, 5, 6}, trd2[5] = {3, 8, 4, 2, 6};
  const float trap[11] = {6, 0, 0, 5, 3, 4, 0, 5, 3, 4, 0};
  int iv;
  GSVOLU("WRLD", "BOX ", 1, world, 3, iv);
  GSVOLU("TRD1", "TRD1", 2, trd1, 4, iv);
  GSVOLU("TRD2", "TRD2", 2, trd2, 5, iv);
  GSVOLU("TRAP", "TRAP", 2, trap, 11, iv);
  GSVOLU("BOX1", "BOX ", 3, box, 3, iv);
  GSVOLU("BOX2", "BOX ", 3, full, 3, iv);
  GSPOS("TRD1", 1, "WRLD", 0, 0, 0, 0, "ONLY");
  GSPOS("TRD2", 1, "WRLD", 0, 0, 40, 0, "ONLY");
  GSPOS("TRAP", 1, "WRLD", 0, 0, -40, 0, "ONLY");
  GSPOS("BOX1", 1, "TRD1", 0, 0, 0, 0, "ONLY");
  GSPOS("BOX2", 1, "TRD2", 0, 0, 0, 0, "ONLY");
  GSPOS("BOX2", 2, "TRAP", 0, 0, 0, 0, "ONLY");
  GGCLOS();
  struct Case { float x, y, z; int numed; } cases[] = {
      {0, 0, 0, 3},          {2.9f, 1.9f, -5.9f, 3},  // box 3 x 2 x 6
      {3.5f, 0, 5, 2},       {0, 2.5f, 0, 2},          // in the TRD1 only
      {2.9f, 1.9f, 45.9f, 3}, {0, 2.5f, 40, 2},         // TRD2: box 3 x 2 x 6
      {2.9f, 4.9f, -34.1f, 3}, {3.5f, 4.9f, -40, 2},    // TRAP: box 3 x 5 x 6
  };
  for (auto& c : cases) {
    GCVOLU.NLEVEL = 0;
    EXPECT_EQ(medium(c.x, c.y, c.z), c.numed) << c.x << " " << c.y << " " << c.z;
  }
  float v[7] = {0, 0, 0, 1, 0, 0, 1};
  std::copy(v, v + 7, GCTRAK.VECT);
  int numed;
  GCVOLU.NLEVEL = 0;
  GMEDIA(v, numed);
  GCTRAK.STEP = 1e10f;
  GTNEXT();
  EXPECT_NEAR(GCTRAK.SNEXT, 3, 1e-5);
}

// An ONLY copy overlapping a MANY one has the points of the overlap, in
// whatever order the two were positioned, and also when the search starts
// inside the MANY copy.
TEST_F(Geometry, OnlyCopyOverlappingAManyOneTakesTheOverlap) {
  for (bool many_first : {true, false}) {
    SCOPED_TRACE(many_first ? "MANY positioned first" : "ONLY positioned first");
    geant::reset_geometry();
    for (int m = 1; m <= 3; ++m) GSTMED(m, "M", 1, 0, 0, 0, 0, 0, 0, 0, 0, nullptr, 0);
    const float world[3] = {100, 100, 100}, big[3] = {10, 10, 10}, small[3] = {5, 5, 5};
    int iv;
    GSVOLU("WRLD", "BOX ", 1, world, 3, iv);
    GSVOLU("MANY", "BOX ", 2, big, 3, iv);
    GSVOLU("ONLY", "BOX ", 3, small, 3, iv);
    if (many_first) GSPOS("MANY", 1, "WRLD", 0, 0, 0, 0, "MANY");
    GSPOS("ONLY", 1, "WRLD", 10, 0, 0, 0, "ONLY");
    if (!many_first) GSPOS("MANY", 1, "WRLD", 0, 0, 0, 0, "MANY");
    GGCLOS();
    float p[3] = {8, 0, 0};
    int numed;
    GCVOLU.NLEVEL = 0;
    GMEDIA(p, numed);
    EXPECT_EQ(numed, 3);
    EXPECT_EQ(medium(0, 0, 0), 2);
    GMEDIA(p, numed);  // from inside the MANY copy
    EXPECT_EQ(numed, 3);
    EXPECT_EQ(GCVOLU.GONLY[1], 1);
    medium(0, 0, 0);
    GCTRAK.INGOTO = 0;
    GCTRAK.INWVOL = 2;
    GTMEDI(p, numed);
    EXPECT_EQ(numed, 3);
    medium(0, 0, 0);
    int isame = -1;
    GINVOL(p, isame);
    EXPECT_EQ(isame, 0);
    // A track from inside the MANY copy stops where the ONLY one begins.
    float v[7] = {0, 0, 0, 1, 0, 0, 1};
    std::copy(v, v + 7, GCTRAK.VECT);
    GCVOLU.NLEVEL = 0;
    GMEDIA(GCTRAK.VECT, numed);
    std::vector<int> seen = {numed};
    std::vector<float> where;
    for (int step = 0; step < 20 && numed != 0; ++step) {
      GCTRAK.STEP = 1e10f;
      GCTRAK.IGNEXT = 0;
      GTNEXT();
      for (int i = 0; i < 3; ++i) GCTRAK.VECT[i] += (GCTRAK.SNEXT + 1e-4f) * GCTRAK.VECT[i + 3];
      GCTRAK.INWVOL = 2;
      GTMEDI(GCTRAK.VECT, numed);
      if (!GCCHAN.LSAMVL) {
        seen.push_back(numed);
        where.push_back(GCTRAK.VECT[0]);
      }
    }
    EXPECT_EQ(seen, (std::vector<int>{2, 3, 1, 0}));
    ASSERT_EQ(where.size(), 3u);
    EXPECT_NEAR(where[0], 5, 1e-3);
    EXPECT_NEAR(where[1], 15, 1e-3);
  }
}

// A division along an axis of the mother's own choosing: a larger box,
// rotated and divided, positioned MANY in the mother, which cuts it. Inside
// a cell the mother's walls are boundaries too, and a point beyond them is
// outside the cell.
TEST_F(Geometry, ManyCopyIsCutByItsMother) {
  for (int m = 1; m <= 3; ++m) GSTMED(m, "M", 1, 0, 0, 0, 0, 0, 0, 0, 0, nullptr, 0);
  const float world[3] = {100, 100, 100}, mother[3] = {3, 10, 10}, slab[3] = {17.5f, 20, 10};
  int iv;
  GSVOLU("WRLD", "BOX ", 1, world, 3, iv);
  GSVOLU("MOTH", "BOX ", 2, mother, 3, iv);
  GSVOLU("SLAB", "BOX ", 3, slab, 3, iv);
  // Local x along (0.8, 0.6, 0), local y along (-0.6, 0.8, 0).
  GSROTM(1, 90, 36.869898f, 90, 126.869898f, 0, 0);
  GSPOS("MOTH", 1, "WRLD", 0, 0, 0, 0, "ONLY");
  GSPOS("SLAB", 1, "MOTH", 0, 0, 0, 1, "MANY");
  GSDVN("CELL", "SLAB", 7, 1);  // cells 5 wide along the slab's x
  GGCLOS();
  EXPECT_EQ(medium(0, 0, 0), 3);
  ASSERT_EQ(GCVOLU.NLEVEL, 4);
  EXPECT_EQ(GCVOLU.NUMBER[3], 4);
  // Beyond the mother's x wall but in the slab and in the same cell.
  float out[3] = {-3.5f, 0, 0};
  int isame = -1;
  GCTRAK.INGOTO = 0;
  GINVOL(out, isame);
  EXPECT_EQ(isame, 0);
  int numed;
  GMEDIA(out, numed);
  EXPECT_EQ(numed, 1);
  EXPECT_EQ(GCVOLU.NLEVEL, 1);
  // Along the cell (the slab's y): the mother's wall at x = -3 comes first.
  float v[7] = {0, 0, 0, -0.6f, 0.8f, 0, 1};
  std::copy(v, v + 7, GCTRAK.VECT);
  GCVOLU.NLEVEL = 0;
  GMEDIA(GCTRAK.VECT, numed);
  std::vector<int> seen = {numed};
  std::vector<float> where;
  for (int step = 0; step < 20 && numed != 0; ++step) {
    GCTRAK.STEP = 1e10f;
    GCTRAK.IGNEXT = 0;
    GTNEXT();
    if (step == 0) {
      EXPECT_NEAR(GCTRAK.SNEXT, 5, 1e-4);
      EXPECT_EQ(GCTRAK.INGOTO, 0);
    }
    for (int i = 0; i < 3; ++i) GCTRAK.VECT[i] += (GCTRAK.SNEXT + 1e-4f) * GCTRAK.VECT[i + 3];
    GCTRAK.INWVOL = 2;
    GTMEDI(GCTRAK.VECT, numed);
    if (!GCCHAN.LSAMVL) {
      seen.push_back(numed);
      where.push_back(GCTRAK.VECT[0]);
    }
  }
  EXPECT_EQ(seen, (std::vector<int>{3, 1, 0}));
  ASSERT_EQ(where.size(), 2u);
  EXPECT_NEAR(where[0], -3, 1e-3);
  // Across the cells (the slab's x): the cell wall at 2.5 along x_slab comes
  // before the mother's wall at x = 3 (distance 3.75).
  float w[7] = {0, 0, 0, 0.8f, 0.6f, 0, 1};
  std::copy(w, w + 7, GCTRAK.VECT);
  GCVOLU.NLEVEL = 0;
  GMEDIA(GCTRAK.VECT, numed);
  GCTRAK.STEP = 1e10f;
  GTNEXT();
  EXPECT_NEAR(GCTRAK.SNEXT, 2.5, 1e-4);
}

TEST_F(Geometry, GtmediSkipsTheContentJustLeft) {
  build();
  float face[3] = {10, 20, 0};  // on the outer face of the rotated box
  for (int infrom : {1, 0}) {
    medium(0, 0, 0);  // in the tube, level 2
    GCVOLU.INFROM = infrom;
    GCTRAK.INGOTO = 0;
    GCTRAK.INWVOL = 2;
    int numed;
    GTMEDI(face, numed);
    EXPECT_EQ(numed, infrom ? 2 : 3);
    EXPECT_EQ(GCVOLU.INFROM, infrom);  // kept while leaving (INWVOL = 2)
  }
  GCTRAK.INWVOL = 0;
  GCVOLU.INFROM = 1;
  medium(0, 0, 0);
  int numed;
  GTMEDI(face, numed);
  EXPECT_EQ(GCVOLU.INFROM, 0);
}

TEST_F(Geometry, OverlappingManyCopiesGiveTheDeepestVolume) {
  for (int m = 1; m <= 4; ++m) GSTMED(m, "M", 1, 0, 0, 0, 0, 0, 0, 0, 0, nullptr, 0);
  int iv;
  const float world[3] = {100, 100, 100}, big[3] = {10, 10, 10}, small[3] = {2, 2, 2};
  GSVOLU("WRLD", "BOX ", 1, world, 3, iv);
  GSVOLU("AAAA", "BOX ", 2, big, 3, iv);
  GSVOLU("BBBB", "BOX ", 3, big, 3, iv);
  GSVOLU("CCCC", "BOX ", 4, small, 3, iv);
  GSPOS("AAAA", 1, "WRLD", 0, 0, 0, 0, "MANY");
  GSPOS("BBBB", 1, "WRLD", 5, 0, 0, 0, "MANY");
  GSPOS("CCCC", 1, "BBBB", 5, 0, 0, 0, "ONLY");
  GGCLOS();
  EXPECT_EQ(medium(0, 0, 0), 2);    // in both big boxes: the first
  EXPECT_EQ(medium(14, 0, 0), 3);   // only in the second
  EXPECT_EQ(medium(9, 0, 0), 4);    // the second's daughter is deeper
  EXPECT_EQ(GCVOLU.NLEVEL, 3);
  EXPECT_EQ(GCVOLU.GONLY[1], 0);
  // Starting inside the first MANY box, GMEDIA still finds the deeper branch.
  medium(0, 0, 0);
  float p[3] = {9, 0, 0};
  int numed;
  GMEDIA(p, numed);
  EXPECT_EQ(numed, 4);
  // And GTMEDI after a step does too.
  medium(0, 0, 0);
  GCTRAK.INGOTO = 0;
  GCTRAK.INWVOL = 2;
  GTMEDI(p, numed);
  EXPECT_EQ(numed, 4);
  EXPECT_EQ(GCCHAN.LSAMVL, 0);
  // GINVOL sees the deeper branch take the point over.
  medium(0, 0, 0);
  int isame = -1;
  float q[3] = {1, 0, 0};
  GCTRAK.INGOTO = 0;
  GINVOL(q, isame);
  EXPECT_EQ(isame, 1);
  GINVOL(p, isame);
  EXPECT_EQ(isame, 0);
  EXPECT_EQ(GCVOLU.NLEVEL, 2);
  // A track through the overlap stops where the deeper volume begins.
  float v[7] = {0, 0, 0, 1, 0, 0, 1};
  std::copy(v, v + 7, GCTRAK.VECT);
  GCVOLU.NLEVEL = 0;
  GMEDIA(GCTRAK.VECT, numed);
  std::vector<int> seen = {numed};
  for (int step = 0; step < 20 && numed != 0; ++step) {
    GCTRAK.STEP = 1e10f;
    GCTRAK.IGNEXT = 0;
    GTNEXT();
    if (step == 0) {
      EXPECT_NEAR(GCTRAK.SNEXT, 8, 1e-4);
      EXPECT_EQ(GCTRAK.INGOTO, -1);
    }
    for (int i = 0; i < 3; ++i) GCTRAK.VECT[i] += (GCTRAK.SNEXT + 1e-4f) * GCTRAK.VECT[i + 3];
    GCTRAK.INWVOL = 2;
    GTMEDI(GCTRAK.VECT, numed);
    if (!GCCHAN.LSAMVL) seen.push_back(numed);
  }
  EXPECT_EQ(seen, (std::vector<int>{2, 4, 3, 1, 0}));
}

TEST_F(Geometry, BadShapesAndParametersAreRefused) {
  Printout cap;
  const float p[3] = {1, 2, 3};
  int iv = -1;
  GSVOLU("BAD1", "XXXX", 1, p, 3, iv);
  EXPECT_EQ(iv, 0);
  GSVOLU("BAD2", "TUBE", 1, p, 2, iv);  // TUBE needs 3
  EXPECT_EQ(iv, 0);
  GSVOLU("BAD3", "PCON", 1, p, 3, iv);  // NZ = 3 planes announced, none given
  EXPECT_EQ(iv, 0);
  EXPECT_EQ(GCNUM.NVOLUM, 0);
  EXPECT_NE(cap.out.find("BAD1"), std::string::npos);
  // Positioning errors.
  build();
  GSPOS("NONE", 1, "WRLD", 0, 0, 0, 0, "ONLY");
  GSPOS("DBOX", 2, "TUBE", 0, 0, 0, 99, "ONLY");
  EXPECT_EQ(Q(LQ(GCLINK.JVOLUM - 2) + 3), 1);
  EXPECT_NE(cap.out.find("NONE"), std::string::npos);
  EXPECT_NE(cap.out.find("rotation matrix"), std::string::npos);
  // Divisions that cannot be made leave the mother as it was.
  const int nv = GCNUM.NVOLUM;
  GSDVN("DIV1", "TUBE", 4, 3);   // the tube has a content
  GSDVN("DIV2", "WRLD", 0, 1);   // no cells
  GSDVN("DIV3", "WRLD", 2, 4);   // no such axis
  const float trd[5] = {1, 2, 1, 2, 3};
  GSVOLU("TRD2", "TRD2", 1, trd, 5, iv);
  GSDVN("DIV4", "TRD2", 2, 1);   // TRD2 divides along z only
  EXPECT_EQ(GCNUM.NVOLUM, nv + 1);
  EXPECT_EQ(Q(LQ(GCLINK.JVOLUM - 2) + 3), 1);
  EXPECT_EQ(Q(LQ(GCLINK.JVOLUM - (nv + 1)) + 3), 0);
  EXPECT_NE(cap.out.find("GSDVN"), std::string::npos);
}

TEST_F(Geometry, CorruptShapeCodeNeverHangsNavigation) {
  build();
  Printout cap;
  // A bank read from a file with a shape code this library does not know.
  Q(LQ(GCLINK.JVOLUM - 3) + 2) = 99;
  GCVOLU.NLEVEL = 0;
  EXPECT_EQ(medium(10, 15, 0), 2);  // the unknown content is skipped
  EXPECT_NE(cap.out.find("DBOX"), std::string::npos);
  // The tube too: the world's contents are skipped.
  Q(LQ(GCLINK.JVOLUM - 2) + 2) = 99;
  Q(LQ(GCLINK.JVOLUM - 2) + 5) = 0;
  float v[7] = {50, 50, 50, 1, 0, 0, 1};
  std::copy(v, v + 7, GCTRAK.VECT);
  GCVOLU.NLEVEL = 0;
  int numed;
  GMEDIA(v, numed);
  EXPECT_EQ(numed, 1);
  GCTRAK.STEP = 1e10f;
  GCTRAK.ISTOP = 0;
  GTNEXT();
  EXPECT_EQ(GCTRAK.ISTOP, 0);  // the world box is fine
  // The current volume itself unknown: no medium, and tracking stops.
  Q(LQ(GCLINK.JVOLUM - 1) + 2) = 99;
  GCVOLU.NLEVEL = 0;
  GMEDIA(v, numed);
  EXPECT_EQ(numed, 0);
  GTNEXT();
  EXPECT_EQ(GCTRAK.ISTOP, 1);
  EXPECT_EQ(GCTRAK.SNEXT, 0);
}

TEST_F(Geometry, DivisionsGiveCellNumbers) {
  GSTMED(1, "M", 1, 0, 0, 0, 0, 0, 0, 0, 0, nullptr, 0);
  int iv;
  const float world[3] = {100, 100, 100}, slab[3] = {40, 10, 10}, tube[3] = {5, 25, 10};
  GSVOLU("WRLD", "BOX ", 1, world, 3, iv);
  GSVOLU("SLAB", "BOX ", 1, slab, 3, iv);
  GSVOLU("RING", "TUBE", 1, tube, 3, iv);
  GSPOS("SLAB", 1, "WRLD", 0, 0, 50, 0, "ONLY");
  GSPOS("RING", 1, "WRLD", 0, 0, -50, 0, "ONLY");
  GSDVN("SLCE", "SLAB", 4, 1);   // x cells of width 20
  GSDVN("SECT", "RING", 4, 2);   // phi sectors of 90 degrees
  GSDVN("RADC", "SECT", 2, 1);   // each sector in two radial shells
  GGCLOS();
  struct Case { float x, y, z; int nlev; int cell; int vol; } cases[] = {
      {-39, 0, 50, 3, 1, 4}, {-1, 0, 50, 3, 2, 4}, {1, 0, 50, 3, 3, 4}, {39, 0, 50, 3, 4, 4},
      {10, 10, -50, 4, 1, 6},   // phi 45: sector 1, r 14.1: shell 1
      {-20, 3, -50, 4, 2, 6},   // phi ~171: sector 2, r 20.2: shell 2
      {0, -20, -50, 4, 2, 6},   // phi 270 boundary: sector 4 ends there... sector index 4
  };
  for (auto& c : cases) {
    GCVOLU.NLEVEL = 0;
    float p[3] = {c.x, c.y, c.z};
    int numed;
    GMEDIA(p, numed);
    ASSERT_EQ(GCVOLU.NLEVEL, c.nlev) << c.x << " " << c.y;
    EXPECT_EQ(GCVOLU.LVOLUM[c.nlev - 1], c.vol);
    EXPECT_EQ(GCVOLU.NUMBER[c.nlev - 1], c.cell) << c.x << " " << c.y;
  }
  // Sector numbers at level 3.
  GCVOLU.NLEVEL = 0;
  float p[3] = {-20, 3, -50};
  int numed;
  GMEDIA(p, numed);
  EXPECT_EQ(GCVOLU.NUMBER[2], 2);
  // Inside a cell the next boundary is the cell wall.
  float v[7] = {-1, 0, 50, 1, 0, 0, 1};
  std::copy(v, v + 7, GCTRAK.VECT);
  GCVOLU.NLEVEL = 0;
  GMEDIA(v, numed);
  GCTRAK.STEP = 1e10f;
  GTNEXT();
  EXPECT_NEAR(GCTRAK.SNEXT, 1, 1e-5);
  expect_tiling(2, 0, 0, 50, 41, 3, 21);   // x slices of the slab
  expect_tiling(3, 0, 0, -50, 26, 4, 22);  // phi sectors, each in two shells
  // On the mother's edge, in no cell: the next boundary is the last cell's face.
  float e[7] = {40, 0, 50, -1, 0, 0, 1};
  std::copy(e, e + 7, GCTRAK.VECT);
  GCVOLU.NLEVEL = 0;
  GMEDIA(e, numed);
  ASSERT_EQ(GCVOLU.NLEVEL, 2);
  GCTRAK.STEP = 1e10f;
  GCTRAK.IGNEXT = 0;
  GTNEXT();
  EXPECT_NEAR(GCTRAK.SNEXT, 0, 1e-5);
  EXPECT_EQ(GCTRAK.IGNEXT, 1);
  // A path saved by the caller and restored later is navigated with its own cells.
  float in1[3] = {10, 10, -50}, in2[3] = {-20, 3, -50};
  GCVOLU.NLEVEL = 0;
  GMEDIA(in1, numed);
  const Gcvolu saved = GCVOLU;
  GMEDIA(in2, numed);
  GCVOLU = saved;
  int isame = 0;
  GCTRAK.INGOTO = 0;
  GINVOL(in1, isame);
  EXPECT_EQ(isame, 1);
  GINVOL(in2, isame);
  EXPECT_EQ(isame, 0);
}

TEST_F(Geometry, DivisionsOfSlantedAndPolyShapes) {
  GSTMED(1, "M", 1, 0, 0, 0, 0, 0, 0, 0, 0, nullptr, 0);
  int iv;
  const float world[3] = {100, 100, 100}, trd[4] = {10, 20, 5, 10}, cone[5] = {10, 0, 10, 0, 20};
  const float pgon[10] = {0, 360, 6, 2, -5, 0, 10, 5, 0, 10};
  const float pcon[9] = {0, 360, 2, -10, 0, 10, 10, 0, 20};
  GSVOLU("WRLD", "BOX ", 1, world, 3, iv);
  GSVOLU("TRDM", "TRD1", 1, trd, 4, iv);
  GSVOLU("CONM", "CONE", 1, cone, 5, iv);
  GSVOLU("PGOM", "PGON", 1, pgon, 10, iv);
  GSVOLU("PCOM", "PCON", 1, pcon, 9, iv);
  GSPOS("TRDM", 1, "WRLD", 0, 0, -50, 0, "ONLY");
  GSPOS("CONM", 1, "WRLD", 0, 50, 0, 0, "ONLY");
  GSPOS("PGOM", 1, "WRLD", 0, -50, 0, 0, "ONLY");
  GSPOS("PCOM", 1, "WRLD", -50, 0, 50, 0, "ONLY");
  GSDVN("TRDZ", "TRDM", 4, 3);
  GSDVN("CONR", "CONM", 2, 1);
  GSDVN("PGOF", "PGOM", 99, 2);  // the number of sides wins
  GSDVN("PCOZ", "PCOM", 2, 3);
  GGCLOS();
  struct Case { float x, y, z; int cell; float ux, uy, uz; float snext; } cases[] = {
      {14, 0, -44, 4, 1, 0, 0, 4},          // TRD1 z cell 4: slanted wall at x = 18
      {5, 50, 0, 1, 1, 0, 0, 2.5f},         // cone band 0..15 at z = 0 split at 7.5
      {10, 50, 0, 2, 1, 0, 0, 5},
      {5, -45, 0, 1, 0, 0, 1, 5},           // PGON sector 0..60
      {0, -45, 0, 2, 0, 1, 0, 5},           // sector 60..120: flat side at 10 from the axis
      {-38, 0, 55, 2, 1, 0, 0, 5.5f},       // PCON upper z cell: rmax 17.5 at z = 5
  };
  for (auto& c : cases) {
    float v[7] = {c.x, c.y, c.z, c.ux, c.uy, c.uz, 1};
    std::copy(v, v + 7, GCTRAK.VECT);
    GCVOLU.NLEVEL = 0;
    int numed;
    GMEDIA(v, numed);
    ASSERT_EQ(GCVOLU.NLEVEL, 3) << c.x << " " << c.y << " " << c.z;
    EXPECT_EQ(GCVOLU.NUMBER[2], c.cell) << c.x << " " << c.y << " " << c.z;
    GCTRAK.STEP = 1e10f;
    GTNEXT();
    EXPECT_NEAR(GCTRAK.SNEXT, c.snext, 1e-3) << c.x << " " << c.y << " " << c.z;
  }
  int jdiv = LQ(LQ(GCLINK.JVOLUM - 4) - 1);
  EXPECT_EQ(Q(jdiv + 3), 6);
  // The cells tile each mother: every point inside a mother is in one of its cells.
  expect_tiling(2, 0, 0, -50, 21, 3, 11);
  expect_tiling(3, 0, 50, 0, 21, 3, 12);
  expect_tiling(4, 0, -50, 0, 12, 3, 13);
  expect_tiling(5, -50, 0, 50, 21, 3, 14);
}

TEST_F(Geometry, DivisionsFollowTheSlantOfParaAndTrap) {
  GSTMED(1, "M", 1, 0, 0, 0, 0, 0, 0, 0, 0, nullptr, 0);
  int iv;
  const float world[3] = {100, 100, 100}, para[6] = {10, 5, 4, 0, 45, 0};
  const float trap[11] = {2, 0, 0, 1, 1, 1, 0, 1, 2, 2, 0};
  GSVOLU("WRLD", "BOX ", 1, world, 3, iv);
  GSVOLU("PARZ", "PARA", 1, para, 6, iv);
  GSVOLU("PARX", "PARA", 1, para, 6, iv);
  GSVOLU("TRAP", "TRAP", 1, trap, 11, iv);
  GSPOS("PARZ", 1, "WRLD", 0, 0, 0, 0, "ONLY");
  GSPOS("PARX", 1, "WRLD", 0, 50, 0, 0, "ONLY");
  GSPOS("TRAP", 1, "WRLD", 0, -50, 0, 0, "ONLY");
  GSDVN("PZC ", "PARZ", 4, 3);
  GSDVN("PXC ", "PARX", 2, 1);
  GSDVN("TZC ", "TRAP", 2, 3);
  // A slanted trapezoid (alpha 20 / 30 degrees) cut in four bands of y.
  const float trap2[11] = {3, 0, 0, 4, 2, 6, 20, 4, 3, 5, 30};
  GSVOLU("TRAY", "TRAP", 1, trap2, 11, iv);
  GSPOS("TRAY", 1, "WRLD", 50, 0, 0, 0, "ONLY");
  GSDVN("TYC ", "TRAY", 4, 2);
  GGCLOS();
  struct Case { float x, y, z; int cell; float snext; } cases[] = {
      {3, 0, 3, 4, 10},        // z slice 4 of the slanted box, its centre at (3, 0, 3)
      {-6.5f, 0, 3, 4, 19.5f},
      {3, 50, 3, 2, 10},       // x' = 0: second half; the wall at x' = 10
      {1.6f, -50, 1, 2, 0.15f},  // upper half of the trapezoid: half width 1.75 at z = 1
  };
  for (auto& c : cases) {
    float v[7] = {c.x, c.y, c.z, 1, 0, 0, 1};
    std::copy(v, v + 7, GCTRAK.VECT);
    GCVOLU.NLEVEL = 0;
    int numed;
    GMEDIA(v, numed);
    ASSERT_EQ(GCVOLU.NLEVEL, 3) << c.x << " " << c.y << " " << c.z;
    EXPECT_EQ(GCVOLU.NUMBER[2], c.cell) << c.x << " " << c.y << " " << c.z;
    GCTRAK.STEP = 1e10f;
    GTNEXT();
    EXPECT_NEAR(GCTRAK.SNEXT, c.snext, 1e-4) << c.x << " " << c.y << " " << c.z;
  }
  expect_tiling(2, 0, 0, 0, 15, 3, 31);
  expect_tiling(3, 0, 50, 0, 15, 3, 32);
  expect_tiling(4, 0, -50, 0, 3, 3, 33);
  // The y bands of the slanted trapezoid tile it exactly: every point of the
  // mother is in the band its y says, and the band's wall is the mother's.
  int jm = LQ(GCLINK.JVOLUM - 8);
  float mp[35];
  for (int k = 0; k < 35; ++k) mp[k] = Q(jm + 7 + k);
  std::mt19937 g(7);
  std::uniform_real_distribution<float> ux(-9, 9), uy(-4.5f, 4.5f), uz(-3.2f, 3.2f);
  int inside = 0;
  for (int k = 0; k < 2000; ++k) {
    float l[3] = {ux(g), uy(g), uz(g)}, gl[3] = {l[0] + 50, l[1], l[2]};
    int in;
    GINME(l, geant::kTRAP, mp, in);
    GCVOLU.NLEVEL = 0;
    int numed;
    GMEDIA(gl, numed);
    if (!in) {
      EXPECT_EQ(GCVOLU.NLEVEL, 1);
      continue;
    }
    ++inside;
    ASSERT_EQ(GCVOLU.NLEVEL, 3) << l[0] << " " << l[1] << " " << l[2];
    EXPECT_EQ(GCVOLU.NUMBER[2], std::min(4, static_cast<int>((l[1] + 4) / 2) + 1));
  }
  EXPECT_GT(inside, 500);
}

TEST_F(Geometry, BoundaryDistancesOfEveryShape) {
  struct Case {
    const char* shape;
    std::vector<float> par;
    float x, y, z, ux, uy, uz;
    float snext;
    int ingoto;  // 1 entering the shape from the world, 0 leaving it
  } cases[] = {
      {"TRD2", {1, 3, 1, 3, 4}, 0, 0, 0, 0, 0, 1, 4, 0},
      {"TRD2", {1, 3, 1, 3, 4}, 0, 0, 0, 1, 0, 0, 2, 0},
      {"TRD2", {1, 3, 1, 3, 4}, 0, 0, -10, 0, 0, 1, 6, 1},
      {"TRAP", {2, 0, 0, 1, 1, 1, 0, 1, 2, 2, 0}, 0, 0, 0, 1, 0, 0, 1.5f, 0},
      {"TRAP", {2, 0, 0, 1, 1, 1, 0, 1, 2, 2, 0}, -10, 0, 0, 1, 0, 0, 8.5f, 1},
      {"TRAP", {2, 0, 0, 1, 1, 1, 0, 1, 2, 2, 0}, 0, 0, 0, 0, 1, 0, 1, 0},
      {"PARA", {1, 1, 1, 0, 45, 0}, 0, 0, 0.5f, 1, 0, 0, 1.5f, 0},
      {"PARA", {1, 1, 1, 0, 45, 0}, -10, 0, 0.5f, 1, 0, 0, 9.5f, 1},
      {"CONE", {2, 0, 1, 0, 3}, 0, 0, 0, 1, 0, 0, 2, 0},
      {"CONE", {2, 0.5f, 1, 0.5f, 3}, 10, 0, 0, -1, 0, 0, 8, 1},
      {"CONS", {2, 0, 1, 0, 3, 0, 90}, 1, 0.5f, 0, 0, -1, 0, 0.5f, 0},
      {"CONS", {2, 0, 1, 0, 3, 0, 90}, -1, 1, 0, 1, 0, 0, 1, 1},
      {"TUBS", {1, 2, 3, 0, 180}, 0, 1.5f, 0, 1, 0, 0, std::sqrt(4 - 2.25f), 0},
      {"TUBS", {1, 2, 3, 0, 180}, 0, -5, 0, 0, 1, 0, 6, 1},  // through the cut plane and the hole
      {"PGON", {0, 360, 6, 2, -5, 0, 10, 5, 0, 10}, 0, 0, 0, 1, 0, 0, 11.547005f, 0},
      {"PGON", {0, 360, 6, 2, -5, 0, 10, 5, 0, 10}, 0, 20, 0, 0, -1, 0, 10, 1},
      {"PGON", {0, 360, 6, 2, -5, 2, 10, 5, 2, 10}, 0, 0, 0, 1, 0, 0, 2.3094f, 1},  // from the hole
      {"SPHE", {5, 10, 0, 180, 0, 360}, 7, 0, 0, 1, 0, 0, 3, 0},
      {"SPHE", {5, 10, 0, 180, 0, 360}, 0, 0, 0, 1, 0, 0, 5, 1},
      {"SPHE", {0, 10, 0, 90, 0, 360}, 0.5f, 0, 5, 0, 0, -1, 5, 0},   // out through theta = 90
      {"SPHE", {0, 10, 30, 60, 0, 360}, 0, 0, 5, 1, 0, 0, 5 * std::tan(30 * fortran::pi<float> / 180), 1},
      {"ELTU", {4, 2, 3}, 0, 0, 0, 1, 0, 0, 4, 0},
      {"ELTU", {4, 2, 3}, 0, 0, 0, 0, 1, 0, 2, 0},
  };
  for (auto& c : cases) {
    geant::reset_geometry();
    GSTMED(1, "M", 1, 0, 0, 0, 0, 0, 0, 0, 0, nullptr, 0);
    int iv;
    const float world[3] = {50, 50, 50};
    GSVOLU("WRLD", "BOX ", 1, world, 3, iv);
    GSVOLU("SHAP", c.shape, 2, c.par.data(), static_cast<int>(c.par.size()), iv);
    ASSERT_EQ(iv, 2) << c.shape;
    GSPOS("SHAP", 1, "WRLD", 0, 0, 0, 0, "ONLY");
    GGCLOS();
    float v[7] = {c.x, c.y, c.z, c.ux, c.uy, c.uz, 1};
    std::copy(v, v + 7, GCTRAK.VECT);
    int numed;
    GMEDIA(v, numed);
    EXPECT_EQ(numed, c.ingoto ? 1 : 2) << c.shape << " " << c.x << " " << c.y << " " << c.z;
    GCTRAK.STEP = 1e10f;
    GTNEXT();
    EXPECT_NEAR(GCTRAK.SNEXT, c.snext, 1e-4) << c.shape << " " << c.x << " " << c.y << " " << c.z;
    EXPECT_EQ(GCTRAK.INGOTO, c.ingoto) << c.shape;
    EXPECT_GE(GCTRAK.SAFETY, 0);
    EXPECT_LE(GCTRAK.SAFETY, c.snext + 1e-4) << c.shape;
  }
}

TEST(Shapes, InsideTestsIncludeTheSurface) {
  struct Case { const char* shape; std::vector<float> par; float x, y, z; int in; } cases[] = {
      {"BOX ", {1, 2, 3}, 1, 2, 3, 1},
      {"BOX ", {1, 2, 3}, 1.001f, 0, 0, 0},
      {"TRD1", {1, 3, 2, 4}, 2.9f, 0, 3.9f, 1},   // wide end at +z
      {"TRD1", {1, 3, 2, 4}, 2.9f, 0, -3.9f, 0},
      {"TRD2", {1, 3, 1, 3, 4}, 0, 2.9f, 3.9f, 1},
      {"TUBE", {1, 2, 3}, 0.5f, 0, 0, 0},
      {"TUBE", {1, 2, 3}, 1.5f, 0, 0, 1},
      {"TUBS", {0, 2, 1, 30, 60}, 1, 1, 0, 1},    // phi 45
      {"TUBS", {0, 2, 1, 30, 60}, 1, -1, 0, 0},
      {"TUBS", {0, 2, 1, 300, 60}, 1, -0.2f, 0, 1},  // range through 0
      {"TUBS", {0, 2, 1, 30, 60}, 0, 0, 0, 1},    // on the axis
      {"CONE", {2, 0, 1, 0, 3}, 2.9f, 0, 1.99f, 1},
      {"CONE", {2, 0, 1, 0, 3}, 1.1f, 0, -1.99f, 0},
      {"CONS", {2, 0, 1, 0, 3, 0, 90}, 0, -1, 0, 0},
      {"PCON", {0, 360, 3, -10, 0, 5, 0, 0, 5, 10, 0, 2}, 3, 0, 5, 1},
      {"PCON", {0, 360, 3, -10, 0, 5, 0, 0, 5, 10, 0, 2}, 3, 0, 9, 0},
      {"PGON", {0, 360, 6, 2, -1, 0, 10, 1, 0, 10}, 10.5f, 0, 0, 1},   // corner region of a hexagon
      {"PGON", {0, 360, 6, 2, -1, 0, 10, 1, 0, 10}, 0, 10.5f, 0, 0},   // beyond a flat side
      {"PARA", {1, 1, 1, 0, 45, 0}, 1.9f, 0, 1, 1},
      {"PARA", {1, 1, 1, 0, 45, 0}, -0.5f, 0, 1, 0},
      {"TRAP", {2, 0, 0, 1, 1, 1, 0, 1, 2, 2, 0}, 1.9f, 0, 1.99f, 1},
      {"TRAP", {2, 0, 0, 1, 1, 1, 0, 1, 2, 2, 0}, 1.9f, 0, -1.99f, 0},
      {"SPHE", {0, 10, 30, 60, 0, 90}, 3.5f, 3.5f, 4.95f, 1},
      {"SPHE", {0, 10, 30, 60, 0, 90}, 0.5f, 0.5f, 4.95f, 0},
      {"SPHE", {0, 10, 30, 60, 0, 90}, -3.5f, 3.5f, 4.95f, 0},
      {"ELTU", {4, 2, 3}, 3.9f, 0, 0, 1},
      {"ELTU", {4, 2, 3}, 2.9f, 1.5f, 0, 0},
  };
  for (auto& c : cases) {
    int ish = geant::shape_code(c.shape);
    std::vector<float> p = c.par;
    float internal[35];
    const float* use = p.data();
    if (ish == geant::kTRAP || ish == geant::kPARA) {
      // Convert through a volume definition of a scratch store-free kind.
      trap_para_internal(ish, p.data(), internal);
      use = internal;
    }
    float x[3] = {c.x, c.y, c.z};
    int iyes = -1;
    GINME(x, ish, use, iyes);
    EXPECT_EQ(iyes, c.in) << c.shape << " " << c.x << " " << c.y << " " << c.z;
  }
}

TEST_F(Geometry, PconStopsAtItsInternalPlanes) {
  GSTMED(1, "M", 1, 0, 0, 0, 0, 0, 0, 0, 0, nullptr, 0);
  int iv;
  const float world[3] = {100, 100, 100};
  const float pcon[12] = {0, 360, 3, -10, 0, 5, 0, 0, 5, 10, 0, 2};
  GSVOLU("WRLD", "BOX ", 1, world, 3, iv);
  GSVOLU("PCON", "PCON", 1, pcon, 12, iv);
  GSPOS("PCON", 1, "WRLD", 0, 0, 0, 0, "ONLY");
  GGCLOS();
  float v[7] = {3, 0, -9, 0, 0, 1, 1};
  std::copy(v, v + 7, GCTRAK.VECT);
  int numed;
  GCVOLU.NLEVEL = 0;
  GMEDIA(v, numed);
  ASSERT_EQ(GCVOLU.NLEVEL, 2);
  GCTRAK.STEP = 1e10f;
  GTNEXT();
  EXPECT_NEAR(GCTRAK.SNEXT, 9, 1e-4);  // the plane at z = 0
  for (int i = 0; i < 3; ++i) GCTRAK.VECT[i] += GCTRAK.SNEXT * GCTRAK.VECT[i + 3];
  GTMEDI(GCTRAK.VECT, numed);
  EXPECT_EQ(GCCHAN.LSAMVL, 1);
  EXPECT_EQ(GCVOLU.NLEVEL, 2);
  GCTRAK.STEP = 1e10f;
  GTNEXT();
  EXPECT_NEAR(GCTRAK.SNEXT, 6.6667, 1e-3);  // the cone r = 5 - 0.3 z reaches r = 3 at z = 20/3
}

TEST_F(Geometry, DetectorSetsAndAliases) {
  build();
  std::string names[2] = {"TUBE", "DBOX"};
  int bits[2] = {6, 3};
  int iset = 0, idet = 0;
  GSDET("CJ  ", "DBOX", 2, names, bits, 1, 1000, 0, iset, idet);
  EXPECT_EQ(iset, 1);
  EXPECT_EQ(idet, 1);
  int js = LQ(GCLINK.JSET - 1);
  int jd = LQ(js - 1);
  EXPECT_EQ(IQ(GCLINK.JSET + 1), fortran::hollerith("CJ  "));
  EXPECT_EQ(IQ(js + 1), fortran::hollerith("DBOX"));
  EXPECT_EQ(IQ(jd - 4), fortran::hollerith("SEJD"));
  EXPECT_EQ(IQ(jd - 5), 11);
  EXPECT_EQ(IQ(jd + 1), 1);  // 6 + 3 bits in one word
  EXPECT_EQ(IQ(jd + 2), 2);
  EXPECT_EQ(IQ(jd + 7), 1000);
  EXPECT_EQ(IQ(jd + 11), fortran::hollerith("TUBE"));
  EXPECT_EQ(IQ(jd + 12), 6);
  int jv = LQ(GCLINK.JVOLUM - 3);
  EXPECT_EQ(Q(jv + 7 + 3 + 6), 1);  // SET attribute
  GSPOS("DBOX", 8, "TUBE", 0, -15, 0, 0, "ONLY");
  GSPOS("TUBE", 2, "WRLD", -50, 0, 0, 0, "ONLY");
  GGCLOS();
  jd = LQ(LQ(GCLINK.JSET - 1) - 1);
  EXPECT_EQ(IQ(jd + 9), 4);  // two boxes in each of two tubes
  std::string hn[10];
  int hb[10];
  float orig[10], fact[10];
  for (int i = 0; i < 10; ++i) {
    hn[i] = "H" + std::to_string(i);
    hb[i] = i < 9 ? 16 : 0;
    orig[i] = 100;
    fact[i] = i == 3 ? 0 : 10;
  }
  GSDETH("CJ  ", "DBOX", 10, hn, hb, orig, fact);
  jd = LQ(LQ(GCLINK.JSET - 1) - 1);
  EXPECT_EQ(IQ(jd + 4), 10);
  EXPECT_EQ(IQ(jd + 3), 6);  // 9 x 16 bits in 5 words, then a full word
  int jh = LQ(jd - 1);
  EXPECT_EQ(Q(jh + 4 * 4), 1.0f);  // FACT <= 0 replaced by 1
  int iali = 0;
  GSDETA("CJ  ", "DBOX", "CJ01", 500, 0, iali);
  EXPECT_EQ(iali, 2);
  int ja = LQ(LQ(GCLINK.JSET - 1) - 2);
  EXPECT_EQ(IQ(ja + 7), 500);
  EXPECT_EQ(IQ(ja + 10), 1);
  EXPECT_EQ(IQ(ja + 2), 2);
  Printout cap;
  int i2 = 0, d2 = 0;
  GSDET("CJ  ", "NOPE", 0, nullptr, nullptr, 1, 0, 0, i2, d2);
  EXPECT_EQ(i2, 0);
  GSDET("CJ  ", "DBOX", 2, names, bits, 1, 1000, 0, i2, d2);  // already in the set
  EXPECT_EQ(d2, 0);
  GSDETA("CJ  ", "DBOX", "CJ01", 500, 0, iali);
  EXPECT_EQ(iali, 0);
}

TEST_F(Geometry, ParticleTable) {
  GPART();
  std::string name;
  int itrtyp = -1, nwb = -1;
  float mass, charge, life;
  GFPART(8, name, itrtyp, mass, charge, life, nullptr, nwb);
  EXPECT_EQ(name, "PION +              ");
  EXPECT_EQ(itrtyp, 4);
  EXPECT_FLOAT_EQ(mass, 0.13957f);
  EXPECT_EQ(charge, 1);
  EXPECT_EQ(nwb, 0);
  GFPART(3, name, itrtyp, mass, charge, life, nullptr, nwb);
  EXPECT_EQ(itrtyp, 2);
  EXPECT_EQ(charge, -1);
  for (int bad : {0, -3, 40, 100000}) {
    GFPART(bad, name, itrtyp, mass, charge, life, nullptr, nwb);
    EXPECT_EQ(itrtyp, 0) << bad;
  }
  float ub[2] = {7, 8}, out[2];
  GSPART(60, "MY ION", 8, 10, 3, 1e15f, ub, 2);
  GFPART(60, name, itrtyp, mass, charge, life, out, nwb);
  EXPECT_EQ(nwb, 2);
  EXPECT_EQ(out[1], 8);
}

TEST(Gekbin, EnergyBins) {
  struct Case { float ek; int type; float mass; int bin; float rat; } cases[] = {
      {1e-6f, 2, 0.000511f, 1, 0},
      {1e-5f, 2, 0.000511f, 1, 0},
      {1e5f, 2, 0.000511f, 90, 1},
      {1.0f, 2, 0.000511f, 51, 0},
      {1.3f, 1, 0, 52, static_cast<float>((1.3 - std::pow(10, 0.1)) / (std::pow(10, 0.2) - std::pow(10, 0.1)))},
      {1.1f, 5, 0.1057f, 51, static_cast<float>((1.1 - 1) / (std::pow(10, 0.1) - 1))},
      {0.5f, 4, 0.93827231f, 47, static_cast<float>((0.5 - std::pow(10, -0.4)) / (std::pow(10, -0.3) - std::pow(10, -0.4)))},
      {std::nanf(""), 1, 0, 1, 0},  // a damaged track: the lowest bin, no undefined conversion
  };
  for (auto& c : cases) {
    GCTRAK.GEKIN = c.ek;
    GCKINE.ITRTYP = c.type;
    GCKINE.AMASS = c.mass;
    GEKBIN();
    EXPECT_EQ(GCTRAK.IEKBIN, c.bin) << c.ek;
    EXPECT_NEAR(GCTRAK.GEKRAT, c.rat, 1e-4) << c.ek;
  }
}

}  // namespace

// TRAP/PARA user parameters -> internal ones, through a throw-away volume.
void trap_para_internal(int ish, const float* user, float* internal) {
  geant::init_store();
  geant::reset_geometry();
  int iv;
  GSVOLU("TMPV", ish == geant::kTRAP ? "TRAP" : "PARA", 1, user, ish == geant::kTRAP ? 11 : 6, iv);
  int jv = LQ(GCLINK.JVOLUM - iv);
  int n = static_cast<int>(Q(jv + 5));
  for (int k = 0; k < n; ++k) internal[k] = Q(jv + 7 + k);
  geant::reset_geometry();
}

namespace {

TEST(Gmail, PrintsTheMessageLineBetweenBlankLines) {
  std::string out;
  fortran::ucapture(6, &out);
  GCUNIT.LOUT = 6;
  std::string line = fortran::fixed(" Geometry closed", 132);
  std::copy(line.begin(), line.end(), GCMAIL.CHMAIL);
  GMAIL(2, 0);
  GMAIL(0, 1);
  fortran::ucapture(6, nullptr);
  EXPECT_EQ(out, "\n\n Geometry closed\n Geometry closed\n\n");
}

class Rotations : public ::testing::Test {
 protected:
  void SetUp() override {
    geant::init_store();
    geant::reset_geometry();
  }
};

TEST_F(Rotations, NonOrthogonalAxesAreRepaired) {
  // Second axis 10 degrees off: kept in the plane of the first two, made orthogonal.
  GSROTM(3, 90, 0, 90, 80, 0, 0);
  int jr = LQ(GCLINK.JROTM - 3);
  ASSERT_GT(jr, 0);
  double r[3][3];
  for (int i = 0; i < 3; ++i)
    for (int k = 0; k < 3; ++k) r[i][k] = Q(jr + 1 + 3 * i + k);
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) {
      double d = r[i][0] * r[j][0] + r[i][1] * r[j][1] + r[i][2] * r[j][2];
      EXPECT_NEAR(d, i == j, 1e-6) << i << j;
    }
  EXPECT_NEAR(Q(jr + 14), 90, 1e-4);  // phi2 recomputed
  EXPECT_EQ(Q(jr + 10), 654);        // now the identity
  GSROTM(4, 90, 30, 90, 120, 0, 0);  // a rotation by 30 degrees about z
  jr = LQ(GCLINK.JROTM - 4);
  EXPECT_EQ(Q(jr + 10), 3 + 30 + 600);
}

TEST_F(Rotations, AttributesOfOneOrAllVolumes) {
  const float b[3] = {1, 1, 1};
  int iv;
  GSVOLU("AAAA", "BOX ", 1, b, 3, iv);
  GSVOLU("BBBB", "BOX ", 1, b, 3, iv);
  GSATT("AAAA", "COLO", 4);
  GSATT("*", "SEEN", 0);
  int ja = LQ(GCLINK.JVOLUM - 1), jb = LQ(GCLINK.JVOLUM - 2);
  EXPECT_EQ(Q(ja + 7 + 3 + 4), 4);
  EXPECT_EQ(Q(jb + 7 + 3 + 4), 1);
  EXPECT_EQ(Q(ja + 7 + 3 + 1), 0);
  EXPECT_EQ(Q(jb + 7 + 3 + 1), 0);
}

}  // namespace

namespace {
TEST(Guinme, DefaultIsTheLibrarysInsideTest) {
  const float box[3] = {1, 1, 1}, in[3] = {0.5f, 0, 0}, out[3] = {2, 0, 0};
  int iyes = -1;
  GUINME(in, geant::kBOX, box, iyes);
  EXPECT_EQ(iyes, 1);
  GUINME(out, geant::kBOX, box, iyes);
  EXPECT_EQ(iyes, 0);
}
}  // namespace
