// The PHIGS routines the bridge takes and ignores, and the removal of the
// objects of a deleted structure.
#include <gtest/gtest.h>

#include "bridges/objects3d.hpp"
#include "bridges/phigs_bridge.hpp"
#include "bridges/tests/bridges_fixture.hpp"
#include "bridges/window_state.hpp"

namespace {

void fresh3d() {
  bridgetest::fresh();
  PDAS();
  gBlockFill = 0, gBlockEdges = 0, gBlockEdgesFill = 1, gColorTracks = 0;
}

std::vector<int> numbers_on_canvas() {
  std::vector<int> v;
  for (const auto& it : gCanvas3D.get()->items())
    if (auto* p = dynamic_cast<TPol3D*>(it.get())) v.push_back(p->GetStrNr());
  return v;
}

}  // namespace

TEST(PhigsIdle, InquiriesAndRequestsLeaveTheirOutputs) {
  int e = -7, a = -7, b = -7, c = -7, d = -7, f = -7;
  float x = -7, y = -7, z = -7;
  PQCF(1, e, a, b, c);
  EXPECT_EQ((std::vector<int>{e, a, b, c}), (std::vector<int>{-7, -7, -7, -7}));
  PQDSP3(1, e, a, x, y, z, b, c, d);
  EXPECT_EQ(e, -7);
  EXPECT_EQ(x, -7);
  float m[16];
  std::fill(m, m + 16, 5.0f);
  float w[6] = {0, 1, 0, 1, 0, 1};
  PEVOM3(0, 0, 0, 0, 0, 1, 0, 1, 0, e, m);
  PEVMM3(w, w, 0, w, 0, 0, 1, e, m);
  EXPECT_EQ(e, -7);
  for (float v : m) EXPECT_EQ(v, 5.0f);
  PQPOST(1, 1, e, a, b, x);
  PRQLC3(1, 1, a, b, x, y, z);
  PRQPK(1, 1, 1, a, b, nullptr);
  PGTCH(a, b);
  PWAIT(0, a, b, c);
  int inc = 65;
  PELS(1, 0, 1, 1, &inc, 0, nullptr, e, a, f);
  EXPECT_EQ((std::vector<int>{e, a, b, c, f}), (std::vector<int>{-7, -7, -7, -7, -7}));
  EXPECT_EQ(y, -7);
}

TEST(PhigsIdle, SettersChangeNoBridgeState) {
  fresh3d();
  POPST(3), PSPKID(9), PSPLCI(2), PSLN(2);
  int two = 2;
  float col[3] = {1, 0, 0};
  POPPH(0, 0), POPWK(1, 0, 1), PSVWI(4), PLB(101), PRES(1, &two), PADS(1, &two);
  PSCR(1, 5, 3, col), PSIS(1), PSISI(1), PSMK(2), PSTXFN(1), PSTXPR(2), PSCHUP(0, 1), PSCHXP(1), PSCHSP(0);
  PSIASF(1, 1), PSEDM(1), PSEP(3), PSDUS(1, 0, 0), PMSG(1, "x"), PPOST(1, 3, 0), PUPAST(1), PRST(1, 1), PCLST();
  PCELST(3), PFLUSH(1), PCLWK(1), PCLPH();
  EXPECT_EQ(gStrnr, 3);
  EXPECT_EQ(gElmid, 9);
  EXPECT_EQ(gLcolour, 2);
  EXPECT_EQ(gPltype, 2);
  EXPECT_EQ(gCanvas3D.get()->size(), 0u);
  gPltype = 1;
}

TEST(PhigsIdle, DeleteStructureTakesAwayOnlyItsObjects) {
  fresh3d();
  structure_names() = {{4, "CJ  HITS"}, {6, "CV  GEOM"}};
  float x[2] = {0, 1}, y[2] = {0, 1}, z[2] = {0, 1};
  float d[2] = {1, 0};
  for (int round = 0; round < 2; ++round) {
    // Drawn twice, as a redraw of one structure does: the second leaves one copy.
    PDST(4);
    POPST(4);
    PPL3(2, x, y, z);
    PPL3(2, x, y, z);
    PPM3(2, x, y, z);
    PTX3(0, 0, 0, d, d, d, "AB");
    PCLST();
  }
  POPST(6);
  PPL3(2, x, y, z);
  auto& items = gCanvas3D.get()->items();
  EXPECT_EQ(numbers_on_canvas(), (std::vector<int>{4, 4, 6}));
  EXPECT_EQ(items.size(), 5u);  // two polylines, markers, text of 4; one polyline of 6
  PDST(4);
  EXPECT_EQ(numbers_on_canvas(), (std::vector<int>{6}));
  EXPECT_EQ(items.size(), 1u);
  PDST(4);  // nothing left under 4
  PDST(77);
  EXPECT_EQ(items.size(), 1u);
  // After the canvas is cleared the records are gone with the objects.
  PDAS();
  PDST(6);
  EXPECT_EQ(items.size(), 0u);
}
