// The relation of two generated particles in the DST truth tree: whether
// one is an ancestor of the other, and whether the younger starts exactly
// where the older ends.
#include <algorithm>

#include "dst/dst.hpp"
#include "fortran/format.hpp"
#include "framework/blocks.hpp"
#include "framework/framework.hpp"
#include "tracking/siassoc/siassoc.hpp"
#include "zebra/zebra.hpp"

void CSTRPA(int ia, int ib, int& irel) {
  irel = -1;
  const int l = QGSFUN.I(14), ni = QGSFUN.I(46), nr = QGSFUN.I(62), w = ni + nr;
  // Only the entries the bank holds in full.
  const int n = l > 0 && w > 0 && ni >= 2 && nr >= 12 ? std::min(QGSFUN.I(30), IQ(l - 1) / w) : 0;
  if (n <= 0) return REPORT("CSTRPA", 1, Severity::warning, "No TREE info available");
  if (ia < 1 || ia > n || ib < 1 || ib > n)
    return REPORT("CSTRPA", 2, Severity::error,
                  fortran::format("TREE number not valid:", fortran::I(6, ia), fortran::I(6, ib), fortran::I(6, n)));
  auto entry = [&](int k) { return l + (k - 1) * w; };
  irel = 0;
  // Up the parents of ib; a tree that loops or points outside ends the walk.
  int p = IQ(entry(ib) + 2);
  for (int steps = 0; steps < n && p >= 1 && p <= n; ++steps) {
    if (p == ia) {
      irel = 1;
      break;
    }
    p = IQ(entry(p) + 2);
  }
  if (irel != 1) return;
  const int a = entry(ia) + ni, b = entry(ib) + ni;
  if (Q(a + 10) == Q(b + 7) && Q(a + 11) == Q(b + 8) && Q(a + 12) == Q(b + 9)) irel = 2;
}
