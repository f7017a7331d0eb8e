// The FE gamma catcher's blocks and routines. Index (side, diode) and
// (side, segment) run side fastest: word 2 (index - 1) + side.
#pragma once
#include "fortran/common.hpp"
#include "fortran/job_state.hpp"

// /FERAW/: 1-32 raw ADC, 33-64 diode energy (GeV), 65-80 segment energy,
// 81-112 squared error of the diode energy, 113-144 pedestal-subtracted
// ADC, 145-160 segment energy error.
inline fortran::Common<160> FERAW;
XTAVO_JOB_BLOCK(FERAW);
// /FECALI/ per (side, diode): 1-32 pedestal (negative: dead diode), 33-64
// its width, 65-96 gain, 97-128 relative gain error.
inline fortran::Common<128> FECALI;
XTAVO_JOB_BLOCK(FECALI);
// /FECLUS/: 1 the cluster count (-1 without calibration), 2-9 energies,
// 10-17 their errors, 18-19 radius and its error, 20-27 azimuths
// (degrees), 28 the azimuth error.
inline fortran::Common<28> FECLUS;
XTAVO_JOB_BLOCK(FECLUS);

void FEDATA(int side, float* adc, bool& ok);
void FEDGET(int segment, int side, float* values, bool& found);
void FEPED(bool& ok);
void FEGAIN();
float FEERSQ(int side, int diode);
void FEZOUT(int side);
void FEPACK(int side, int& pos, int free, int& ok);
void FEMSET();

namespace fe {
// The azimuth (degrees) of segment k of a side in the current experiment.
float azimuth(int side, int k);
}  // namespace fe
