// The vertex processor (CX): its blocks other subsystems read.
#pragma once
#include <cstdint>

// /CXCNTL/: word 1 the track source of CX; 0 or 4 means the DST.
struct CxcntlBlock {
  int32_t source = 1;
};
inline CxcntlBlock CXCNTL;

// Fits the beam spot from the ntrk tracks of the current event: position
// xyz, packed symmetric error matrix err (6 words), ierr 0 on success. The
// work arrays hold ntrk words each.
void CXBEAM(int ntrk, int32_t* list, float* xyz, float* err, float* w1, float* w2, float* w3, int& ierr);
