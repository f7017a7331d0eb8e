// The stores' changes of shape: every lift, drop, push, wipe, garbage
// collection, move or re-chaining of banks adds one, so that a search may
// keep its answer while the count stands.
#pragma once
#include <cstdint>

namespace zebra {
inline uint64_t store_generation = 0;
}  // namespace zebra
