// The CJ pattern recognition of the jet chamber: its steering, its result
// tree, the track banks and the routines through which other code reads
// CJ tracks, hits and end points.
//
// A CJ hit code is sign * (10000 * sector + point number), the sign the
// side of the drift solution (negative: the - side). Coordinates are global
// (cm), errors covariance elements (cm^2).
#pragma once
#include <cstdint>

#include "tracking/jet/cjtrk_pending.hpp"
#include "tracking/jet/jet.hpp"

// Words of /CJLBKS/.
namespace cjl {
constexpr int kRaw = 3, kDigitsTop = 4, kDigits = 5, kPM = 24, kSW = 25, kSM = 45, k1S = 46, k2S = 47, kMM = 48,
              kHT = 49, kHS = 50, kST = 57, kME = 58, kTM = 59;
}  // namespace cjl

// Words of the track bank CJTK (reals).
namespace cjtk {
constexpr int kOrigin = 2, kFitType = 3, kHits = 6, kDropR = 7, kDropZ = 8, kAdded = 9, kFitError = 10,
              kHelix = 11, kCov = 16, kChi2R = 31, kChi2Z = 32, kP = 34, kPtot = 38, kPt = 39, kCharge = 40;
}  // namespace cjtk

// Books the banks of a new track of ns segments and nh hits below CJTM:
// itrk its number, ierr 0 booked, 1 a bank could not be booked, 5 no track
// top bank. The addresses are left in /CJLTRK/ words 3-13.
void CJBKTK(int ns, int nh, int& itrk, int& ierr);
// Fills the momentum words 34-40 of a track bank from its helix.
void CJTKMO(int ltk);

// Access routines.
void CJFPTP(int itrk, float* par, float* cov, int& ierr);
void CJHITL(int itrk, int nmax, int& n, int32_t* codes);
void CJGETR(int itrk, int nmax, int& n, float* rres, float* zres, int& ierr);
void CJGTEP(int itrk, int iend, float* p, float* d, float& a, float& b, float* v1, float* v2, int& ierr);
void CJEPGT(int itrk, float* p, float& dp, float& s, int& icode, int& ierr);
void CJFAHI(int isect, int ipt, int iside, float* xyz, int mode, int& iok);
void CJFAEM(int isect, int ipt, int imode, float psi, float* e, int& iok);
void CJGETH(int nhit, const int32_t* codes, int mode, float* xyz, float* e, int& iok);
void CJGTRH(int itrk, int nmax, int mode, int& n, int32_t* codes, float* x, float* y, float* z, float* e6,
            int& ierr);
void CJFMIS(int isect, int nmax, int32_t* list, int& n);

// Steering of one event and its printouts.
void CJDOAL(int& ierr);
void CJPSTE(int& ierr);
void CJMSTE(int& ierr);
void CJEPDO(int& ierr);
void CJPSUM();
void CJPTRK(int level);
// Start and end of the event's CJ processing.
void CJPBGN(int& ierr);
void CJPEND();

// The cross-sector merging with the final fit, and the end point of a track.
void CJMERG(int& ierr);
void CJEPST(int itrk, float* p, float& dp, float& s, int& code, int& istat);
