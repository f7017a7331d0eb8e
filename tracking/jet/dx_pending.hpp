// Jet-chamber routines standing in until the jet-chamber package provides
// them: the expected energy loss and the stored track end points.
#pragma once
#include "fortran/common.hpp"

// /CJDX/: the parameters of the expected dE/dx (words 1-7).
inline fortran::Common<10> CJDX;
// The expected truncated-mean dE/dx of a particle of momentum p, mass am and
// charge q from the parameters in /CJDX/.
float CJDEDX(float p, float am, float q);

// The stored end point of CJ track itrk (words 41-47 of its end bank CJTE at
// link -2 of the track bank): point p, its z error dp, the arc length s, the
// hit code and the status ierr (the stored status word, 0 a usable point;
// 1 no CJ bank, 2 an invalid track number, 3 no end-point words).
void CJEPGT(int itrk, float* p, float& dp, float& s, int& icode, int& ierr);
