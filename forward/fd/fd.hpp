// The luminosity package (LM): the routines other subsystems call.
#pragma once
#include "fortran/common.hpp"

// /FDLINK/: words 29, 30 the processed-data banks of sides 1 and 2, 32, 33
// their FE banks, 36, 37 their FT banks, 51 a working link.
inline fortran::Common<60> FDLINK;
// /FTLINK/: word 11 the FT hit header, 30 the FT segment header.
inline fortran::Common<40> FTLINK;
// /FDGCON/: words 8 and 9 the z of the calorimeter front faces of sides 1
// and 2.
inline fortran::Common<20> FDGCON;

// /LMCLUS/: the forward detector's luminosity clusters of the event: words 1
// and 2 the counts of the right and left side (up to 10 each), then for the
// right side's ten and the left side's ten the energies (GeV, 349-368), the
// presampler energies (369-388), theta (rad, 389-408) and phi (degrees,
// 409-428). Zero until the luminosity package fills it.
inline fortran::Common<428> LMCLUS;

// The luminosity words taken from the DST.
void LMDST();
// The luminosity words of an event header read.
void LMHEAD();
