// The stores' changes of shape: every lift, drop, push, wipe, garbage
// collection, move or re-chaining of banks adds one, so that a search may
// keep its answer while the count stands.
#pragma once
#include <cstdint>

namespace zebra {
inline uint64_t store_generation = 0;
// The count at the last change of shape of the division holding bank l of
// a store (a lift into another division leaves it); the count itself when
// l lies in no division.
uint64_t division_shape(int ixstor, int l);
}  // namespace zebra
