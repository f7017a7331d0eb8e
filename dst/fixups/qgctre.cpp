// The refit of DST tracks, standing in until it is built: every refit fails
// with error 1 and the block stays as it is.
#include "dst/fixups/fixups.hpp"

void QGCTRE(int, int, int, int& ierr) { ierr = 1; }
