// The CS monitoring histograms: the sets the CS histogram dispatcher fills;
// the block of the momentum-resolution study (/CSHSC8/) is the association's.
#pragma once

#include "fortran/common.hpp"
#include "tracking/siassoc/siassoc.hpp"
#include "fortran/job_state.hpp"

// /CPHIMS/: the multiple scattering CSDFMS draws: word 1 the momentum
// (GeV), 2 the thickness in radiation lengths, 3 (integer) the entries and
// 4 the channel width of the histogram it is drawn on.
inline fortran::Common<4> CPHIMS;
XTAVO_JOB_BLOCK(CPHIMS);
// The expected distribution of the change of direction x (radians) in
// that layer: the Gaussian of the Highland width over the entries.
float CSDFMS(float x);

// Histogram sets 1-9, A, B, C and M: booked on the first call and filled,
// each in its own sub-directory of //PAWC/CS.
void CSHIS1();
void CSHIS2();
void CSHIS3();
void CSHIS4();
void CSHIS5();
void CSHIS6();
void CSHIS7();
void CSHIS8();
void CSHIS9();
void CSHISA();
void CSHISB();
void CSHISC();
void CSHISM();
