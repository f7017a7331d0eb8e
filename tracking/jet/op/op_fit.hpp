// Track fits in r-phi and s-z, the geometry of the fitted circle, and the
// moving, combining and converting of track parameter records.
//
// Records (single precision):
//   PAR(5)   X0, Y0, COSPHI, SINPHI, K: a point of the circle, the direction
//            of motion there and the signed half-curvature 1/(2R), positive
//            when the track turns left (counter-clockwise seen from +z).
//   ERR(6)   covariance of (delta, phi, K) at the reference point, packed as
//            (11, 22, 12, 33, 23, 13); delta is positive to the right.
//   ZPAR(3)  Z0, COSL, SINL: z = Z0 + s SINL/COSL along the arc length s.
//   ZERR(3)  covariance of (Z0, tan lambda) packed as (11, 22, 12).
//   HELIX(5) KAPPA, PHI0, D0, TANL, Z0 at the point of closest approach to
//            the origin, with its 15-word covariance HCOV.
// Point lists are parallel arrays with a use flag per point (used when > 0).
// Every routine with a return code ends with it: 0 success, 1-3 success with
// a note, 4 a geometry warning, 8 failure.
#pragma once
#include <cstdint>

// The no-value marker of per-point results and missing points.
inline constexpr float kOpNoValue = 9e12f;

// r-phi fit.
void OPSFIT(const float* x, const float* y, int n, const int32_t* use, float* par, double* w, int& code);
void OPSSOL(double u1, double u2, const double* s, const double* t, double* w, double& a, double& cosa,
            double& tana, double& c, int& code);
void OPSMSR(const float* x, const float* y, int n, const int32_t* use, const float* par, float& var, int& nused,
            float* res, int& code);
void OPSERR(const float* x, const float* y, int n, const int32_t* use, const float* par, float var, float* err,
            int& code);
void OPSACC(const float* x, const float* y, int n, const int32_t* use, const float* par, float var, float* err,
            int& code);
void OPINV3(const float* a, float* ainv, int& code);
void OPINV2(const float* a, float* ainv, int& code);

// s-z fit.
void OPZFIT(const float* s, const float* z, int n, const int32_t* use, float* zpar, double* wz, int& code);
void OPZMSZ(const float* s, const float* z, int n, const int32_t* use, const float* zpar, float& var, int& nused,
            float* res, int& code);
void OPZERR(const double* wz, float var, float* zerr, int& code);
void OPZUPD(const float* s, const float* z, int n, const double* wz, int nl, const int32_t* list, float* zpar,
            double* wzout, int& code);

// Circle geometry.
void OPSCLS(float x, float y, const float* par, float& d, float* dir, int& code);
void OPSREF(float x, float y, const float* par, float* parout, int& code);
void OPAREF(float x, float y, const float* par, float& s, int& code);
void ZELMEN(const float* x, const float* y, int n, const int32_t* use, const float* par, float* s, int& code);
void OPRCUT(float r, const float* par, int& ncross, float* xy, int& code);
void OPSWIN(const float* p1, const float* p2, const float* par, int mode, int& ncross, float* xy, int& code);

// Moving, reversing, converting and combining.
void OPSMOV(float x, float y, const float* par, const float* err, float* errout, int& code);
void OPZMOV(float s, const float* zpar, const float* zerr, float* zparout, float* zerrout, int& code);
void OPSCLO(const float* par, float* parout, float& s, int& code);
void OPTCLO(const float* par, const float* zpar, const float* err, const float* zerr, float* parout,
            float* zparout, float* errout, float* zerrout, float& s, int& code);
void OPTFLI(float* par, float* zpar, float* err, float* zerr);
void OPTORI(const float* par, const float* zpar, const float* err, const float* zerr, float* helix, float* hcov,
            int& code);
void OPSORI(const float* par, const float* zpar, const float* err, const float* zerr, float* helix, float* hcov,
            int& code);
void OPFORI(const float* helix, const float* hcov, float* par, float* zpar, float* err, float* zerr);
void OPSDIF(const float* par1, const float* par2, float* dp, float* par2out, int& code);
void OPSMAT(const float* dp, int mode, const float* err1, const float* err2, float* winv, float& chi2, int& code);
void OPSADD(const float* par1, const float* dp, int mode, const float* err1, const float* err2, const float* winv,
            float* parout, float* errout, int& code);
void OPZADD(const float* zpar1, const float* zpar2, int mode, const float* zerr1, const float* zerr2,
            float* zparout, float* zerrout, float& chi2, int& code);
