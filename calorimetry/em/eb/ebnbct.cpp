// The neighbours of a barrel lead-glass block: nine position classes (the
// first, inner and last column by the first, inner and last ring), each
// with its address offsets, the blocks sharing a side first.
#include "calorimetry/em/eb/eb.hpp"

namespace {

struct Class {
  int n;
  int offset[8];
};
// Columns close into a ring (column 160 neighbours column 1, 9381 = 159 x
// 59 apart); rings do not.
constexpr Class kClasses[9] = {
    {5, {+1, +9381, +59, +9382, +60}},
    {8, {+1, +9381, -1, +59, +9382, +9380, +58, +60}},
    {5, {+9381, -1, +59, +9380, +58}},
    {5, {+1, -59, +59, -58, +60}},
    {8, {+1, -59, -1, +59, -58, -60, +58, +60}},
    {5, {-59, -1, +59, -60, +58}},
    {5, {+1, -59, -9381, -58, -9380}},
    {8, {+1, -59, -1, -9381, -58, -60, -9382, -9380}},
    {5, {-59, -1, -9381, -60, -9382}}};

}  // namespace

void EBNBCT(int block, int* list, int& n) {
  if (block < 1 || block > eb::kBlocks) {
    n = -1;
    return;
  }
  const int r = eb::ring(block);
  int c = r == 1 ? 1 : r == eb::kRings ? 3 : 2;
  if (block >= 9382) c += 6;
  else if (block > eb::kRings) c += 3;
  const Class& k = kClasses[c - 1];
  n = k.n;
  for (int i = 0; i < n; ++i) list[i] = block + k.offset[i];
}
