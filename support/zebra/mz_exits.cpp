// Default user exits; the system supplies its own ZTELUS, QNEXT and ZEND.
#include <cstdlib>

#include "kernlib.hpp"
#include "mz_internal.hpp"

__attribute__((weak)) void ZTELUS() {
  if (zebra::user_exits().ztelus) zebra::user_exits().ztelus();
}

__attribute__((weak)) void QNEXT() {
  if (zebra::user_exits().qnext) {
    zebra::user_exits().qnext();
    return;
  }
  ZFATAM("NO USER ROUTINE QNEXT.");
}

__attribute__((weak)) void ZEND() {
  ZPHASE(-1);
  MZEND();
  if (zebra::user_exits().zend) zebra::user_exits().zend();
  fortran::uflush_all();
  if (ZSTATE.I(zstate::NQERR) != 0) ABEND();
  std::exit(0);
}
