// The DST dE/dx recalculation, standing in until it is built: its cards
// are not declared and dE/dx is not recalculated.
#include "dst/fixups/fixups.hpp"

#include "framework/dummy.hpp"

void QGDXIN() {}
// The DEDX_IMPROVE command says it is a dummy.
void QGDXBX() { RDUMRP("QGDXBX", Severity::info); }
