// The count of the job's messages.
#pragma once
#include <cstdint>

namespace framework {
// The number of REPORT calls of the job so far: a routine that keeps its
// results sees by it whether a computation said anything.
int64_t reports_issued();
}  // namespace framework
