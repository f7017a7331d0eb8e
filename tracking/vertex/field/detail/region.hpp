// The region of the map holding a point (|z|, r), 0 for none (tests).
#pragma once

namespace field::detail {
int region_of(float az, float r);
}  // namespace field::detail
