// The energy-loss processor (DX): truncated-mean dE/dx of the central
// tracks from their jet-chamber charges, its error and the particle weights.
#pragma once
#include <cstdint>
#include <vector>

#include "fortran/common.hpp"
#include "fortran/job_state.hpp"

// /DXFFRD/: 1-2 DXUSE, 3 DXHIST, 4 DXDEBUG, 5-24 DXSTEER, 25-44 DXCUTS,
// 45 DXMCDROP, 46 DXMCSCAL; flags 47 selected, 48 debug, 49 histograms,
// 50 simulated run, 51 first pass, 52 defaults pending, 53 cleared per
// event, 54 weights being computed with DX's constants in /CJDX/, 55 use CT
// tracks, 56 use CF tracks, 57 pass on CT tracks, 58 pass on CF tracks.
inline fortran::Common<58> DXFFRD;
XTAVO_JOB_BLOCK(DXFFRD);
// /DXLICO/: the calibration banks: 1 DXCT, 2 DXST, 3 DXGN, 4 DXAG, 5 DXGS,
// 6-29 DXSC, 30-53 DXRG, 54-77 DXWB of sectors 1-24.
inline fortran::Common<78> DXLICO;
XTAVO_JOB_BLOCK(DXLICO);
// /DXLINK/: the track top bank of the current pass.
inline fortran::Common<1> DXLINK;
XTAVO_JOB_BLOCK(DXLINK);
// /DXCONS/: 1-24 cos(phi_s + alpha) / cos(alpha), 25-48 sin(phi_s + alpha) /
// cos(alpha) of the sector centres, 49 cos(alpha), alpha the drift angle.
inline fortran::Common<49> DXCONS;
XTAVO_JOB_BLOCK(DXCONS);

namespace dx {
// /DXFFRD/ words.
constexpr int kUse = 1, kHist = 3, kDebug = 4, kSteer = 5, kCuts = 25, kMcDrop = 45, kMcScal = 46;
constexpr int kSelected = 47, kDebugOn = 48, kHistOn = 49, kMc = 50, kFirst = 51, kPending = 52, kEvent = 53,
              kWeights = 54, kUseCT = 55, kUseCF = 56, kPassCT = 57, kPassCF = 58;
// /DXLICO/ words.
constexpr int kDXCT = 1, kDXST = 2, kDXGN = 3, kDXAG = 4, kDXGS = 5, kDXSC = 6, kDXRG = 30, kDXWB = 54;
// Correction bits.
enum Bits : int32_t {
  kSatur = 1, kAngle = 2, kMomPhi = 4, kAtten = 8, kWireGain = 16, kDensity = 32, kSectorGain = 64,
  kStagger = 256, kSinTheta = 512, kDsFactor = 1024, kLogTerm = 4096, kObsolete = 8192, kMcSmear = 16384,
  kTruncCorr = 32768, kAsym = 65536, kHitCount = 131072, kOccupancy = 262144
};
// DXSTEER word k and DXCUTS word k.
inline int steer(int k) { return DXFFRD.I(kSteer - 1 + k); }
inline float cut(int k) { return DXFFRD.R(kCuts - 1 + k); }
// Word k of the calibration bank in /DXLICO/ word b.
float con(int b, int k);
// The first-call state as in a fresh job (tests).
void reset_state();
}  // namespace dx

// ---- processor entries ----
void DXINIT();
void DXSETR();
void DXCALR();
void DXBAT();
void DXDROP();
void DXFIN();
// The calibration structure: booked empty, filled with the simulation
// defaults, its banks linked in /DXLICO/; each gives 0 on success, 1 on failure.
int DXDSBL();
int DXDSDF();
int DXDSSL();

// ---- the measurement ----
void DXMAIN();
void DXGDW(const int32_t* codes, int n, int skipxy, int skipz, int32_t* out, int& nout);
// The digit words of n jet-chamber hit codes: quality word; sector and
// wire; charge; drift time (the digit's time x 0.01). 0 for a digit not there.
void DXGDQF(const int32_t* codes, int32_t* quality, int n);
void DXGDSW(const int32_t* codes, int32_t* sectors, int32_t* wires, int n);
void DXGDC(const int32_t* codes, float* q, int n);
void DXGDTI(const int32_t* codes, float* t, int n);
// The CT track itrk swum to its n hits (swim: 7n words of work space, the
// nearest points, the unit directions and the path lengths): per hit the
// cosine DS of the track to its sector's drift direction and the local
// angle ANG, and COSTH at the first hit; nothing set without the helix
// (DS 1 and ANG 0 for a hit where the track runs along z).
void DXCDS(int itrk, const int32_t* codes, const float* xyz, float* swim, int n, float* ds, float* ang,
           float& costh);
void DXWIN(int32_t* codes, int32_t* sectors, float* xyz, int n, int32_t* out, int& nout);
void DXQFC(int32_t* codes, const int32_t* quality, int32_t* sectors, int32_t* wires, int n, int32_t* out,
           int& nout);
void DXTRVC(const float* q, int n, float flo, float fhi, int32_t* index, int& nused, int& ierr);
float DXTRMN(const float* q, int n, const int32_t* index, int nused);
float DXNHIT(int n, float costh, const float par[3]);
float DXDDED(float dedx, int n, float occ, float costh, float vartanl, int cvword);
// Simulated data: the momentum, mass and charge of the simulated track behind
// each jet-chamber hit (0 when unknown), map the index from simulated track
// number to particle entry; IERR 1 when the particles or the cheat words of a
// hit cannot be read.
void DXGDCH(const int32_t* codes, std::vector<int32_t>& map, float* p, float* mass, float* charge, int n,
            int& ierr);
// The simulated track of each hit, then the most frequent one and its count
// (out holds n + 2 words).
void DXGDT(const int32_t* codes, int32_t* out, int n);
// The generator's particle code of a simulated track, 0 when unknown.
int dx_sim_particle(int32_t track);

// ---- charge corrections ----
void DXQEFF(const float* q, const int32_t* sectors, const float* other, float* qout, float& occ, int n);
void DXMCSR(float mres, float mexp, float dres, float dexp, float occterm, int n, float occ, float& factor);
void DXANGL(const float* q, const float* ang, float costh, const float* times, float* qout, int n, int32_t mask,
            int32_t& applied);
void DXATT(const float* q, const float* times, float* qout, int n);
void DXRELG(const float* q, const int32_t* sectors, const int32_t* wires, float* qout, int n);
void DXDENS(const float* q, const int32_t* sectors, const int32_t* wires, float* qout, int n, int& ierr);
void DXRELS(const float* q, const int32_t* sectors, const int32_t* wires, float* qout, int n);
void DXQWB(const int32_t* codes, const float* q, const int32_t* sectors, const int32_t* wires, float* qout, int n);
void DXASYM(const float* q, const int32_t* sectors, const int32_t* wires, float costh, float* qout, int n);
// The momentum and azimuth correction of a truncated mean.
float dx_momentum_phi(float dedx, float p, float phi0, float costh);
// The day of the year (from 0) of a date and time word pair.
float dx_days(int32_t date, int32_t time);
