// The heavy-lepton package: its cut set, event record and 4-vector list,
// and the routines the heavy-lepton selection calls.
#pragma once
#include "fortran/common.hpp"
#include "fortran/job_state.hpp"

// /HLCUTS/: the cut set (RHLINI's start values).
inline fortran::Common<27> HLCUTS;
XTAVO_JOB_BLOCK(HLCUTS);
// /HLODCM/: the event record: 1 NCTR, 2 NECA, 3 EBEA, 4 tracks kept, 5
// clusters kept; per track i (1..1000) and cluster k the arrays below
// (clusters also: 23005 + k the number of associated tracks, 24005 +
// 10 (k - 1) + m the m-th of them).
inline fortran::Common<34005> HLODCM;
XTAVO_JOB_BLOCK(HLODCM);
namespace hl {
constexpr int kMax = 1000;
constexpr int kNctr = 1, kNeca = 2, kEbea = 3, kTracks = 4, kClusters = 5;
// Element i of an array is word base + i.
constexpr int kPx = 5, kPy = 1005, kPz = 2005, kPt = 3005, kP = 4005, kD0 = 5005, kZ0 = 6005, kClass = 7005,
              kNhcj = 8005, kAssoc = 9005, kQ = 10005, kPhi0 = 11005, kPhec = 12005, kThec = 13005;
constexpr int kE = 14005, kThet = 15005, kPhi = 16005, kSour = 17005, kFrmx = 18005, kCx = 19005, kCy = 20005,
              kCz = 21005, kGood = 22005;
}  // namespace hl
// /P4VEC/: 1 the count (at most 200), 2-5 the sums of px, py, pz, E, then
// four words a vector.
inline fortran::Common<805> P4VEC;
XTAVO_JOB_BLOCK(P4VEC);
// /HLCONS/: pi, 2 pi, 180 / pi.
inline fortran::Common<3> HLCONS;
XTAVO_JOB_BLOCK(HLCONS);

void RHLINI();
void RHLPRT();
void RHLFIL();
void RHLCLS(int& flag);
void RHLASS();
void RHL4VC();
float SQRTCK(float x);
float ACOSCK(float x);

float MODPHI(float x);

namespace hlsel {
// The heavy-lepton selection's first call forgotten (tests).
void reset();
}  // namespace hlsel
