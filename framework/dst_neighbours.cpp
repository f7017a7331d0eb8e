// The Monte-Carlo truth expansion for the display, until the DST package
// provides it (its definitions replace these).
#include "neighbours.hpp"

#define WEAK __attribute__((weak))

WEAK void QVEXTR(int, const std::string&) {}
WEAK void QVEXJE(int, const std::string&) {}
