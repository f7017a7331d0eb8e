// Small store helpers of the DX routines.
#pragma once
#include <cstdint>

#include "framework/blocks.hpp"
#include "zebra/zebra.hpp"

namespace dx::detail {
inline int lq(int l, int k) { return l > 0 && k >= 1 && IQ(l - 2) >= k ? LQ(l - k) : 0; }
inline int nd(int l) { return l > 0 ? IQ(l - 1) : 0; }
// Books a cleared bank at link jb of sup in division div (iod 2 integer, 3 real).
inline int book(int div, int sup, int jb, const char* name, int nl, int ndata, int iod) {
  int32_t s = sup, l = 0;
  MZBOOK(div, l, s, jb, name, nl, nl, ndata, iod, 0);
  return l;
}
}  // namespace dx::detail
