// The REFIT_CTRK command: the refit of the CTRK blocks with the typed
// track selection and constraint options.
#include <cstdint>

#include "dst/fixups/fixups.hpp"
#include "kuip/cmdargs.hpp"

void QGCTRX() {
  int32_t itrack = 0, ioptz = 0, ioptxy = 0;
  KUGETI(itrack);
  KUGETI(ioptz);
  KUGETI(ioptxy);
  int ierr = 0;
  QGCTRE(itrack, ioptz, ioptxy, ierr);
}
