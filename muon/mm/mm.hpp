// The muon matching (MM): barrel and end-cap muon tracks, their unused hits
// and the hadron calorimeter's muon candidates joined into the MMTR tracks,
// each with a decimal code naming the detectors that contributed.
#pragma once
#include <cstdint>

#include "fortran/common.hpp"
#include "fortran/job_state.hpp"

// /MMLINK/: the matching's temporary link area (words 1-2 the store's, 3-15
// structural, 16-22 reference), declared by whoever runs the matching or
// the association of the MM tracks.
inline fortran::Common<22> MMLINK;
XTAVO_JOB_BLOCK(MMLINK);
namespace mml {
constexpr int kMMTR = 3, kMBTR = 4, kMBTH = 5, kMETR = 6, kMETP = 7, kMMTH = 8, kMEMC = 9, kMEID = 10,
              kMEUN = 11, kMBMC = 12, kMBUN = 13, kHPMU = 14, kBest = 15;
constexpr int kFirstRef = 16;  // 16 the current unused-cluster record
constexpr int kRecord = 16, kHEMU = 17, kHBMU = 18, kTrack1 = 19, kTrack2 = 20, kNext = 21, kLast = 22;
}  // namespace mml
// Declares /MMLINK/ for the current event (its links cleared).
void mm_declare_links();

// /MCODES/: the track codes the statistics count.
inline fortran::Common<18> MCODES;
XTAVO_JOB_BLOCK(MCODES);
// /MMCUTS/: minimum probabilities: 1 barrel-end-cap join, 2 end-cap hit for
// a barrel track, 3 barrel hit for an end-cap track, 4 end-cap hit for a
// pair of left-over barrel hits, 5-7 merging an HB, HP, HE candidate.
inline fortran::Common<20> MMCUTS;
XTAVO_JOB_BLOCK(MMCUTS);

namespace mmc {
// /MMCUTS/ words (card MMCUTS), minimum probabilities of the joins and merges
constexpr int kJoin = 1, kEcHit = 2, kBaHit = 3, kEcPair = 4, kMergeHb = 5, kMergeHp = 6, kMergeHe = 7;
}  // namespace mmc

// MMTR words (the layout of MBTR and METP).
namespace mmw {
constexpr int kCode = 1, kNBarrel = 2, kNoZ = 3, kNxz = 5, kNyz = 6, kNStrips = 7, kDof = 10;
constexpr int kChi2 = 11, kP = 14, kD = 17, kEP = 20, kED = 23, kPhi = 26, kVarPhi = 27, kTheta = 28,
              kThetaTerm = 29, kCovXY = 30, kHits = 31;
constexpr int kLinkMMTH = 1, kLinkMBTR = 2, kLinkMETP = 3, kLinkHBMU = 4, kLinkHPMU = 5, kLinkHEMU = 6,
              kLinkCentral = 7;
}  // namespace mmw

// Protocol entries.
void MMINIT();
void MMSETR();
void MMBAT();
void MMSTHI();
void MMTIDY();
void MMFIN();

// Straight-line geometry: the line P + t D with errors EP, ED met with the
// plane where coordinate k (1-3) equals value, or with the cylinder of
// radius r about axis k (both points 0 when it misses).
void EXTOPL(const float* P, const float* EP, const float* D, const float* ED, float value, float* OUT, float* EOUT,
            int k);
void EXTOCY(const float* P, const float* EP, const float* D, const float* ED, float r, float* OUT1, float* EOUT1,
            float* OUT2, float* EOUT2, int k);

// Joining barrel and end-cap pieces.
void MMJOIN();
void MMJPRO(int lbarrel, int lendcap, float& prob, float& chi2, int& ierr);
void MMMBME();
void MMMEMB();
void RMVHIT(int iproj);
// Tracks from left-over barrel hits confirmed by end-cap clusters.
void MMLEFT();

// The hadron calorimeter's muon candidates as tracks, and their merging.
void MMHCAL();
void MMTOHM();

namespace mm {
// The MM track banks of the event, newest first.
int track_chain();
}  // namespace mm
