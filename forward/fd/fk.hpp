// The FK calorimeter of the FD sides: 16 azimuthal segments of 22.5 degrees
// with presampler, outer and inner readouts; its blocks and routines.
#pragma once
#include "fortran/common.hpp"
#include "fortran/job_state.hpp"

// /FKRECN/: 1 apply the energy-radius correction, 2-3 RMIN, RMAX (mm),
// 4-9 the radius parameters P1-P6, 10-13 the azimuth parameters B, C0, C1,
// RPHI.
inline fortran::Common<13> FKRECN;
XTAVO_JOB_BLOCK(FKRECN);
namespace fkr {
constexpr int kApply = 1, kRmin = 2, kRmax = 3, kP = 4, kB = 10;
}  // namespace fkr

// /FKCALS/: the constants of the run: gains and pedestals (kind, segment,
// side with the kind fastest), a second set, the calibrated switches,
// ALPHA and BETA/ALPHA per side.
inline fortran::Common<326> FKCALS;
XTAVO_JOB_BLOCK(FKCALS);
namespace fkc {
inline int index(int kind, int seg, int side) { return 48 * (side - 1) + 3 * (seg - 1) + kind; }
inline float& gain(int kind, int seg, int side) { return FKCALS.R(index(kind, seg, side)); }
inline float& pedestal(int kind, int seg, int side) { return FKCALS.R(96 + index(kind, seg, side)); }
inline float& second(int kind, int seg, int side) { return FKCALS.R(192 + index(kind, seg, side)); }
inline int& calibrated(int seg, int side) { return FKCALS.I(288 + 16 * (side - 1) + seg); }
inline float& alpha(int side) { return FKCALS.R(320 + side); }
inline float& beta(int side) { return FKCALS.R(322 + side); }
}  // namespace fkc
// /FKCALF/: the calibration source flags (database, constants record,
// defaults, title banks, dense data, dense data updated).
inline fortran::Common<6> FKCALF;
XTAVO_JOB_BLOCK(FKCALF);
// /FKESC/: the FKESCALE card, ALPHA and BETA.
inline fortran::Common<2> FKESC;
XTAVO_JOB_BLOCK(FKESC);

// /FKSEG/: per segment the presampler, outer and inner signals, the
// presampler, outer and total energies of the side being processed.
inline fortran::Common<96> FKSEG;
XTAVO_JOB_BLOCK(FKSEG);
namespace fks {
inline float& at(int array, int seg) { return FKSEG.R(16 * (array - 1) + seg); }
constexpr int kPre = 1, kOut = 2, kIn = 3, kEpre = 4, kEout = 5, kEtot = 6;
}  // namespace fks
// /FKOUT/: the clusters of the side: 1 the count, then ten arrays of 10
// (E, dE, Epre, Eout, R, dR, phi, dphi, ratio, asymmetry) and the seeds.
inline fortran::Common<111> FKOUT;
XTAVO_JOB_BLOCK(FKOUT);
namespace fko {
constexpr int kCount = 1;
// The arrays.
constexpr int kE = 1, kDe = 2, kEpre = 3, kEout = 4, kR = 5, kDr = 6, kPhi = 7, kDphi = 8, kRatio = 9, kAsym = 10;
inline float& at(int array, int n) { return FKOUT.R(2 + 10 * (array - 1) + n - 1); }
inline int& seed(int n) { return FKOUT.I(101 + n); }
}  // namespace fko

namespace fke {
// /FKESC/ words (card FKESCALE)
constexpr int kAlpha = 1, kBeta = 2;
}  // namespace fke

// Position and energy-correction functions.
void FKSETP();
float FKR(float ratio, float dphi);
float FKPHI(float asym, float r);
void FKRPHI(float ratio, float asym, float& r, float& dphi);
float FKSR(float ratio, float r, float dphi);
float FKSPHI(float asym, float r, float dphi, float dr);
void FKSRPH(float ratio, float asym, float r, float dphi, float& dr, float& ddphi);
void FKENRG(float& factor, float r, int fb, int& code);
float FKER93(float r, const float* c);
float FKFER(float r);
// Event processing.
void FKDATA(int side, float* pre, float* out, float* in);
void FKSUBP(int side, float* pre, float* out, float* in);
void FKLSTR(const float* etot, const float* epre, const float* eout, int& n, int* seeds, float* e, float* ep, float* eo,
            float* de);
void FKOORD(int side);
void FKZOUT(int side);
void FKDUMP(int side);
void FKINIC(int side);
void FKDGET(int seg, int side, float* values, int& found);

namespace fk {
// Coefficient set of an energy-correction kind (1-4).
const float* coefficients(int kind);
}  // namespace fk
