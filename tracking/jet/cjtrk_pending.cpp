// Stand-in for the merging of track pieces across sectors with the final
// fit: it succeeds without tracks, so that the steering runs through.
#include "tracking/jet/cj.hpp"

void CJMERG(int& ierr) { ierr = 0; }
