// The track-extrapolation processor (CE): every central track swum from the
// beam line through the outer detectors, one point booked where it enters
// each of them. Its run set-up also sets up the association processor CA.
#pragma once
#include <cstdint>
#include <string>

#include "fortran/common.hpp"
#include "fortran/job_state.hpp"

// /CCE/: the process selection (cards CEEXTRAP, CEASSOC, CEHISTS, CEGEOM
// and what CESETR derives from them).
inline fortran::Common<30> CCE;
XTAVO_JOB_BLOCK(CCE);
namespace cce {
constexpr int kExtrap = 1;    // 1-2 CEEXTRAP keys
constexpr int kAssoc = 3;     // 3-6 CEASSOC keys
constexpr int kHists = 7;     // 7-11 CEHISTS keys
constexpr int kGeom = 12;     // CEGEOM key
constexpr int kCT = 13, kCF = 14;  // positions in the extrapolation list
constexpr int kTOF = 15, kECAL = 16, kHCAL = 17, kMUON = 18;  // association order
constexpr int kHistOn = 19;   // any histogram group on
constexpr int kHEXTR = 20, kHTOF = 21, kHECAL = 22, kHHCAL = 23, kHMUON = 24;
constexpr int kFULL = 25, kFAST = 26, kSMEAR = 27;
constexpr int kDoingCT = 29, kDoingCF = 30;
}  // namespace cce

// /CECOMM/: tracking parameters and the state of the current track.
inline fortran::Common<28> CECOMM;
XTAVO_JOB_BLOCK(CECOMM);
namespace cec {
constexpr int kTracked = 1, kTrack = 2, kDebug = 3;
constexpr int kDebugCard = 4;  // 4-8 CEDEBUG: level, run, event, first, last track
constexpr int kPushes = 9, kShort = 10, kSteps = 11, kEntries = 12, kEnd = 13;
constexpr int kStopIndex = 14, kMaxSteps = 15;
constexpr int kMass = 16, kMuMass = 17, kPMass = 18, kMassKey = 19;
constexpr int kPtMin = 20, kPMin = 21, kParams = 22;  // 22-27 CEPARAMS
}  // namespace cec

// /CACUTS/: the 80 association windows of the card CACUTS.
inline fortran::Common<80> CACUTS;
XTAVO_JOB_BLOCK(CACUTS);

// /CANAME/: words 1-14 the detector names, 15 the number of entry volumes,
// 16-40 their names, 41-64 the detector index of each.
inline fortran::Common<65> CANAME;
XTAVO_JOB_BLOCK(CANAME);
namespace can {
constexpr int kNames = 1, kNVol = 15, kVolumes = 16, kDetOf = 41;
// Detector indices.
enum Det { CT = 1, TB, PB, PE, EB, EE, HX, HB, HE, HP, MB, ME, ENDP, TE };
}  // namespace can

// /CELINK/: word 1 the top bank of the track set being processed.
inline fortran::Common<2> CELINK;
XTAVO_JOB_BLOCK(CELINK);

// /CEXSTP/: the multiple-scattering and material accumulators of a track.
struct CexstpBlock {
  double step = 0, vara = 0, covap = 0, varp = 0, thick = 0;
};
inline CexstpBlock CEXSTP;
XTAVO_JOB_VALUE(CEXSTP);

// Names of the CT or CF family of the track set being processed.
struct CeNames {
  const char* te;  // CTTE / CFTE
  const char* ex;  // CTEX / CFEX
  const char* of;  // CTOF / CFOF
  const char* ec;  // CTEC / CFEC
  const char* em;  // CTEM / CFEM
  const char* pc;  // CTPC / CFPC
  const char* hc;  // CTHC / CFHC
  const char* mu;  // CTMU / CFMU
};
// The names of the set now processed (/CCE/ words 29, 30).
const CeNames& ce_names();

// Protocol entries.
void CEINIT();
void CESETR();
void CEBAT();
void CEFIN();
// Prints the points of detector DET (blank: all) of set SET ("CT", "CF"),
// track ITRK (0: all).
void CEPREX(const std::string& DET, const std::string& SET, int ITRK);

// Extrapolation of the tracks of the set in /CELINK/ word 1.
void CEEXTR();
// The first point named NAME (Hollerith) of track summary LTRK, or 0.
void CEGETX(int32_t NAME, int LTRK, int& LPNT);
// Position and angles of point LPNT.
void CEXDAT(int LPNT, float& X, float& Y, float& Z, float& R, float& D, float& TH, float& PH, float& THP,
            float& PHP);
// BASE plus the packed tracking statistics.
float CEPKCO(float BASE, int NPUSH, int NSHORT, int NTOT);
// Appends a point to the current track's chain.
void CEPUTB(int32_t NAME, float CODE, const float* VECT, float CHARGE, float MASS, float TOF, float THICK,
            float SLENG, float VARA, float VARP, float COVAP);

// Detailed stepping through the simulation's geometry.
void CETKGE();
void CETRAK();
void CETKST();
void CESTEP();

// Simplified swim through fixed surfaces.
void CETKSM();
void SMHELX(const float* V, float KAPPA, float RMAX, float ZMAX, float* VOUT, float& S, int& IFLAG);
void SMEXTR(const float* V, float RMAX, float ZMAX, float* VOUT, float& S, int& IFLAG);
float SMGEOM(int ITH, int K);
void SMVARS(float P, float E, float L, float X0, float& VA, float& VP, float& CV);

namespace ce {
// The per-job state of the stepping and the set-up (tests).
void reset_state();
}  // namespace ce
