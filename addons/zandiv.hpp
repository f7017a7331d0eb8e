// The CG package's parameter printout, a module of its own: once a run, the
// settings of /CGFFRD/ and the mass windows and energy bins of /CGCNTR/.
// The CG package is not part of the program: whoever links the module
// supplies its blocks.
#pragma once
#include <cstdint>

#include "fortran/common.hpp"

// /CGFFRD/: the package's card values (words as their printout names them);
// word 154 is set once the printout has been made.
extern fortran::Common<514> CGFFRD;
// /CGGLOB/: word 1 the printout's unit.
extern fortran::Common<1> CGGLOB;
// /CGCNTR/: 621-631 the energy-bin edges, 646-657 six mass windows.
extern fortran::Common<657> CGCNTR;

namespace cgffrd {
constexpr int kPrinted = 154, kPeakShape1 = 111, kPeakShape8 = 118, kConversion = 176, kRecon = 245;
}

void ZANDIV();
