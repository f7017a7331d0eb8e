// Stand-ins for what the fit needs of the W-pair frame until the frame's
// cards and support routines are in: the fit steering block with its card
// defaults, the matrix test before an inversion and the jet parameters.
#pragma once
#include <cstdint>

#include "fortran/common.hpp"

// /WWFCTL/: the fit steering, 22 words. Words 1-12 double copies of card
// words 15-20; 13-20 the WWFIT card values.
inline fortran::Common<22> WWFCTL;
namespace wwfctl {
constexpr int kAlmin = 1, kChimax = 3, kDchikc = 5, kDchitc = 7, kDchikt = 9, kDchik = 11;  // doubles
constexpr int kNitmax = 13;     // integer
constexpr int kProbCut = 14;    // real
constexpr int kCard = 15;       // 15-20: ALMIN, CHIMAX, DCHIKC, DCHITC, DCHIKT, DCHIK as reals
constexpr int kSetupFlag = 21;  // 1 after every set-up
constexpr int kExclude = 22;    // momentum-exclusion flag
// The card defaults, and the double copies of words 15-20.
void defaults();
void copy_card();
}  // namespace wwfctl

// 1 when the symmetric N x N matrix A (leading dimension IDIM, overwritten)
// passes a triangular factorisation with every pivot above 1e-15, 0 when a
// pivot fails; N itself when N <= 0 or IDIM < N.
int WWCDET(int N, double* A, int IDIM);

// The fit parameters (E', cot theta, phi) of a jet five-vector PJ and their
// error matrix V (3x3, only the diagonal written).
void WWJECP(const float* PJ, float* PAR, float* V);

// /WWLEPT/: the lepton candidates (321 words): words 1-5 their type codes,
// 6 + 20(n-1) on the /WWTRKS/ track positions of candidate n, 106 + 20(n-1)
// on its ECAL positions, 206 + 20(n-1) on its HCAL positions, 306 the
// number of candidates, 307-311, 312-316, 317-321 the counts.
inline fortran::Common<321> WWLEPT;
namespace wwlept {
constexpr int kTracks = 6, kEcal = 106, kHcal = 206, kCount = 306;
constexpr int kNtracks = 307, kNecal = 312, kNhcal = 317;
}  // namespace wwlept
