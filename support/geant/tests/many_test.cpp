// Straight tracks through overlapping MANY copies: the volume the tracking
// routines keep after each step is the one a fresh GMEDIA finds there, and
// no step passes a point where that volume changes.
#include <gtest/gtest.h>

#include <sstream>
#include <string>

#include "geant/geant.hpp"
#include "testing/geant_many.hpp"

namespace {

std::string path_here() {
  std::ostringstream s;
  for (int l = 0; l < GCVOLU.NLEVEL; ++l) s << " " << GCVOLU.LVOLUM[l] << "/" << GCVOLU.NUMBER[l];
  return s.str();
}

// Medium and path of a search from the top at x; the current path is kept.
std::string fresh_path(const float* x, int& numed) {
  const Gcvolu kept = GCVOLU;
  GCVOLU.NLEVEL = 0;
  GMEDIA(x, numed);
  const std::string path = path_here();
  GCVOLU = kept;
  return path;
}

TEST(ManyCopies, EveryStepKeepsTheVolumeAFreshSearchFinds) {
  xtavo_test::geant_many_geometry();
  int steps = 0, after = 0, during = 0;
  std::string first;
  for (int k = 0; k < 1000; ++k) {
    xtavo_test::geant_many_line(k, GCTRAK.VECT);
    GCVOLU.NLEVEL = 0;
    GCVOLU.INFROM = 0;
    GCTRAK.INGOTO = 0;
    int numed = 0;
    GMEDIA(GCTRAK.VECT, numed);
    for (int s = 0; s < 100 && numed != 0; ++s, ++steps) {
      const int before = numed;
      const std::string along = path_here();
      numed = xtavo_test::geant_boundary_step(1e-3f);
      float mid[3];
      for (int i = 0; i < 3; ++i) mid[i] = GCTRAK.VECT[i] - (0.5f * GCTRAK.SNEXT + 1e-3f) * GCTRAK.VECT[i + 3];
      int there = 0;
      std::string fresh = fresh_path(mid, there);
      if (GCTRAK.SNEXT > 1e-3f && there != before) {
        if (during++ == 0 && first.empty())
          first = "line " + std::to_string(k) + " step " + std::to_string(s) + ": medium " +
                  std::to_string(before) + " along" + along + ", midway" + fresh;
      }
      fresh = fresh_path(GCTRAK.VECT, there);
      if (there != numed) {
        if (after++ == 0 && first.empty())
          first = "line " + std::to_string(k) + " after step " + std::to_string(s) + ": GTMEDI" +
                  path_here() + ", GMEDIA" + fresh;
      }
    }
    EXPECT_EQ(numed, 0) << "line " << k << " has not left the world";
  }
  EXPECT_GT(steps, 1500);
  EXPECT_EQ(after, 0) << steps << " steps; " << first;
  EXPECT_EQ(during, 0) << first;
}

}  // namespace
