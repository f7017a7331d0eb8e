// The walk of the parameterisation tree shared by its loader, print and
// look-ups.
#pragma once
#include <cstdint>

namespace ee::detail {

// The most banks of one chain of the tree that a walk takes.
constexpr int kMaxNodes = 64;

// The chain at `head` sorted by its word 1 (left as it is when already in
// order) and its first banks, at most max, in banks; returns their number.
int sorted_chain(int32_t& head, int* banks, int max);

// The EEPA bank of the tables: mode 1 the second copy below /RCLINK/ word
// 88, any other mode the one of EECT; 0 when absent.
int table_top(int mode);

}  // namespace ee::detail
