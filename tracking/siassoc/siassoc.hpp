// The silicon association (CS): its blocks and the routines other
// subsystems call.
#pragma once
#include <cstdint>

#include "fortran/common.hpp"

// /CSCXUS/: word 1 the input code of CS, coded as the CX track source; 0 or
// 4 means the DST.
struct CscxusBlock {
  int32_t input = 1;
};
inline CscxusBlock CSCXUS;

// /CSFFRD/: the CS card values; word 41 is the first value of CSPATREC.
inline fortran::Common<200> CSFFRD;
namespace csff {
constexpr int kPatrec = 41;
}
// /CSGASC/: the tracks a hit was given to (CSGASS mode 2): word 1 their
// number, words 2-11 the tracks in increasing order.
inline fortran::Common<11> CSGASC;

// The CS event step: extrapolations of the tracks to the silicon and the
// hit association, booking CS at link 9 of CD.
void CSBAT();
// The hit that association algorithm isi (0: the last with results) gave
// track itrk in a barrel and view (1 r-phi, 2 z), mode 1; the tracks given
// hit ihit, mode 2. ierr -2 no CS, SI or geometry (or no such hit), -1 no
// results, 0 success, n >= 2 tracks found in mode 2.
void CSGASS(int isi, int ibar, int& itrk, int& ihit, int iview, int mode, int& ierr);
// The 27-word extrapolation record of track itrk: ixt < 0 to the cylinder of
// barrel -ixt, > 0 to the first detector crossed in barrel ixt, 0 to the
// ladder of hit ihit. ist 1 no track or fit, -1 no such record, 0 found.
void CSGETE(int itrk, int ixt, int ihit, float* xt, int& ist);
