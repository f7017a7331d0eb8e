// DST routines the chain and the commands need, until the DST package
// provides them (its definitions replace these).
#include "neighbours.hpp"

#define WEAK __attribute__((weak))

WEAK void QGVRTX() {}
WEAK void QVEXTR(int, const std::string&) {}
WEAK void QVEXJE(int, const std::string&) {}
WEAK void RPTREE(int) {}
WEAK void QGFBLK(const std::string&, int, int, int32_t*, int& ni, int, float*, int& nr) { ni = nr = 0; }
WEAK int gnrl_int_pos(const std::string&) { return 0; }
WEAK int gnrl_real_pos(const std::string&) { return 0; }
