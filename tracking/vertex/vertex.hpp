// The vertex processor (CX): its blocks other subsystems read.
#pragma once
#include <cstdint>
#include "fortran/job_state.hpp"

// /CXCNTL/: word 1 the track source of CX; 0 or 4 means the DST.
struct CxcntlBlock {
  int32_t source = 1;
};
inline CxcntlBlock CXCNTL;
XTAVO_JOB_VALUE(CXCNTL);

// The event vertex fitted to the tracks of the CX track source with the
// beam spot as two pseudo-tracks: position xyz, packed covariance err (6
// words), ierr 0 on success. list receives the tracks used followed by -1
// and -2; chi (4 words) the x-y and z chi-squares and their levels; chixy
// and chiz each track's contributions. list, chixy and chiz need room for
// the number of input tracks + 2. ntrk is not read.
void CXBEAM(int ntrk, int32_t* list, float* xyz, float* err, float* chi, float* chixy, float* chiz, int& ierr);
