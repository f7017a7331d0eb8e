// The LL muon-pair class and its trigger emulation: the pair choice, cuts
// and ntuple columns with the back-to-back quantities of cosmic rays, the
// Monte-Carlo columns, and the cells of the trigger matrix each muon fired.
#pragma once
#include <cstdint>

#include "fortran/common.hpp"
#include "physics/leptons/leptons.hpp"
#include "fortran/job_state.hpp"

// /LLCTMP/: 1-17 the cut-failure flags of the event, 18-34 the counting
// mode of cut k (word 17 + k): 1 count when failed, 2 when passed.
inline fortran::Common<34> LLCTMP;
XTAVO_JOB_BLOCK(LLCTMP);

// Words of /LLCCMP/ and /LLTRAI/ the class writes.
namespace llmm {
constexpr int kBtbEc = 1, kBtbMu = 2, kBtbPs = 3, kFillFlag = 4, kNmu = 5;
constexpr int kTrigmp = 6, kPhiltr = 7, kTrig1 = 8, kCntrl1 = 9, kTrig2 = 10, kCntrl2 = 11;
constexpr int kPtrgmp = 201, kPtrig1 = 202, kPtrig2 = 203;
constexpr int kNcol = 189, kNcolData = 166;
// Column k of the ntuple row is word 11 + k of /LLCCMP/.
inline float& col(int k) { return LLCCMP.R(11 + k); }
inline int32_t& imu1() { return LLTRAI.I(llt::kMuPair + 1); }
inline int32_t& imu2() { return LLTRAI.I(llt::kMuPair + 2); }

// The trigger cells of one object: the track-layer (a), outer (b) and
// time-of-flight/calorimeter (e) phi bins, the theta rows and the
// pre-trigger slots (first and last sector, 0 none).
struct TrigCells {
  int a1 = 0, a2 = 0, b1 = 0, b2 = 0, e1 = 0, e2 = 0, e3 = 0, t1 = 0, t2 = 0;
  int slot[8][2] = {};
};
// Of muon entry i of the event arrays; of cluster entry e.
TrigCells muon_trigger_cells(int i);
TrigCells cluster_trigger_cells(int e);
}  // namespace llmm

// /LLTDFM/: 1 the trigger-definition mask, 2-201 up to 50 trigger
// combinations (masks of T1, T2, T3 and TRIGMP), 202 their number, 203 the
// pre-trigger mask, 204-403 the pre-trigger combinations, 404 their number.
inline fortran::Common<404> LLTDFM;
XTAVO_JOB_BLOCK(LLTDFM);

void LLMONT();
void LLTRGM();
void LLTRDM();
// The recorded trigger matrix (30 words: five layers of six theta rows)
// and pre-trigger sectors (8 words of 12 bits) of the GNRL block.
void LLGTPM(int32_t tp[30]);
void LLGTPP(int32_t pp[8]);
// Bit utilities (bits numbered from 1 at the least significant).
void LLCOIN(const int32_t a[6], const int32_t b[6], int32_t c[6]);
int LLJBC(int32_t& iword, int ibit);
void LLSET2(int32_t& iword, int ib1, int ib2);
void LLSET3(int32_t& iword, int ib1, int ib2, int ib3);
