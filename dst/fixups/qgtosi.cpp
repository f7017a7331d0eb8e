// The silicon swap of the DST. The track sets built with silicon are not
// made yet, so nothing is swapped; a code that names no set is refused.
#include <string>

#include "dst/fixups/fixups.hpp"
#include "fortran/format.hpp"
#include "framework/dummy.hpp"
#include "framework/framework.hpp"

void QGTOSI(const std::string& chswap, const std::string& chvrtx, int& ierr) {
  (void)chvrtx;
  ierr = 0;
  const std::string code = (chswap + "  ").substr(0, 2);
  if (code == "SI" || code == "SX" || code == "si" || code == "  ") return;
  REPORT("QGTOSI", 1, Severity::error, fortran::format("QGTOSI called with invalid argument ", fortran::A(2, code)));
  ierr = 1;
}
// The SWAP_SI command says it is a dummy.
void QGTOSX() { RDUMRP("QGTOSX", Severity::info); }
