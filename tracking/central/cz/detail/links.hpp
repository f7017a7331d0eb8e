// Down link k of bank L, or 0 when L is no bank or has fewer structural
// links.
#pragma once

#include "zebra/zebra.hpp"

namespace cz::detail {

inline int lq(int l, int k) { return l > 0 && k >= 1 && IQ(l - 2) >= k ? LQ(l - k) : 0; }

}  // namespace cz::detail
