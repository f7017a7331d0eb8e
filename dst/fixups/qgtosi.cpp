// The silicon swap of the DST, standing in until it is built: nothing is
// swapped.
#include "dst/fixups/fixups.hpp"

#include "framework/dummy.hpp"

void QGTOSI(const std::string&, const std::string&, int& ierr) { ierr = 0; }
// The SWAP_SI command says it is a dummy.
void QGTOSX() { RDUMRP("QGTOSX", Severity::info); }
