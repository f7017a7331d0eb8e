// DST routines the chain and the commands need, until the DST package
// provides them (its definitions replace these).
#include "neighbours.hpp"

#define WEAK __attribute__((weak))

WEAK void QGVRTX() {}
WEAK void QVEXTR(int, const std::string&) {}
WEAK void QVEXJE(int, const std::string&) {}
WEAK void RPTREE(int) {}
