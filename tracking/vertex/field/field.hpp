// The magnetic field map of the detector: rotationally symmetric about the
// beam axis, mirror-symmetric in z, parameterised in 30 regions of the
// (|z|, r) plane.
#pragma once
#include "fortran/common.hpp"
#include "fortran/job_state.hpp"

// /FFCONS/: words 3, 4 the two factors of the quadrupole strength, 5, 6 the
// x and y gradient multipliers, 7, 8 the quadrupole window in |z| (cm), 9
// its maximum r (cm). Nothing in the program sets them.
inline fortran::Common<53> FFCONS;
XTAVO_JOB_BLOCK(FFCONS);
// /GOFLD/: word 1, when not 0, scales all three field components.
inline fortran::Common<6> GOFLD;
XTAVO_JOB_BLOCK(GOFLD);

namespace field {
// The field F (Bx, By, Bz) in kG at the point X (cm): the routine the
// tracking package's steppers call back (installed by install()).
void GUFLD(const float* X, float* F);
// Makes GUFLD the tracking package's field.
void install();
}  // namespace field

// Region routines: ZR = (|z|, r) in cm; F(1) = Bz, F(2) = Br in tesla.
void RAPD01(const float* ZR, float* F);
void RAPD02(const float* ZR, float* F);
void RAPD03(const float* ZR, float* F);
void RAPD04(const float* ZR, float* F);
void RAPD05(const float* ZR, float* F);
void RAPD06(const float* ZR, float* F);
void RAPD07(const float* ZR, float* F);
void RAPD08(const float* ZR, float* F);
void RAPD09(const float* ZR, float* F);
void RAPD10(const float* ZR, float* F);
void RAPD11(const float* ZR, float* F);
void RAPD12(const float* ZR, float* F);
void RAPD13(const float* ZR, float* F);
void RAPD14(const float* ZR, float* F);
void RAPD15(const float* ZR, float* F);
void RAPD16(const float* ZR, float* F);
void RAPD17(const float* ZR, float* F);
void RAPD18(const float* ZR, float* F);
void RAPD19(const float* ZR, float* F);
void RAPD20(const float* ZR, float* F);
void RAPD21(const float* ZR, float* F);
void RAPD22(const float* ZR, float* F);
void RAPD23(const float* ZR, float* F);
void RAPD24(const float* ZR, float* F);
void RAPD25(const float* ZR, float* F);
void RAPD26(const float* ZR, float* F);
void RAPD27(const float* ZR, float* F);
// Zero field; also clears F(3).
void RAPD28(const float* ZR, float* F);
void RAPD29(const float* ZR, float* F);
void RAPD30(const float* ZR, float* F);

// Quadrupole field in kG at X inside the /FFCONS/ window, else 0.
void QS0MAG(const float* X, float* F);
