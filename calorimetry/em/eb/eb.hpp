// The barrel lead-glass processor (EB): 9440 blocks read out by ADC pairs,
// calibrated into block energies (EBNG), grouped into coarse clusters and
// split into fine clusters (EBCL) with corrected energy, direction and errors.
#pragma once
#include <cstdint>

#include "fortran/common.hpp"
#include "fortran/job_state.hpp"

// Processor protocol.
void EBINIT();
void EBSETR();
void EBCALR();
void EBBAT();
void EBSTAT(int& istat, int& istat2);
void EBFIN();
void EBBGN();
void EBEND();
void EBZBGN();
void EBZEND();
void EBZBRI();
void EBPRMP();

// Calibration of the ADC pairs.
void EBDEAD();
void EBCALB();
float EBGVST(float t, int block);

// Cluster quantities: EBCALC fills the cluster of /EBXLNT/ word 10 (raw
// and corrected energy, direction, extent, errors); EBCORR inverts the
// energy response; EBSIGM gives the errors of energy, theta and phi.
void EBCALC();
void EBCORR(float e, float theta, float& ecorr, float& thcorr);
float EBFCOE(float x);
void EBSIGM(float e, float theta, float& sige, float& sigth, float& sigph);

// Correction functions of energy and theta: type 1 the energy response
// (measured over true energy), 2 the theta shift, 3 the relative energy
// error, 4 the theta error; particle kind 1 or 2.
float EBFCOR(float e, float th, int ictyp, int ipart);
void EBCOPO(float th, int& ip1, int& ip2, int& loc, int& ifail);
void EBCODA(int ip, int ictyp, int ipart, float* thw, float* coef, int& ncoef, int& ifail);
void EBCOMO(float x, int k, float& f);
namespace eb {
// The sample cache of EBCOPO forgotten, as at the start of a job (tests).
void reset_sample_cache();
// The factor the energy response takes for the position inside a block at
// polar angle th (1 in the isolated samples and beyond 2.346 rad).
float block_position_factor(float th);
// The azimuthal error (rad) of a shower of energy e (GeV) at polar angle
// th, interpolated in ln E between the measured energies.
float phi_error(float e, float th);
// The row of coefficients kept from the simulation's calibration sample for
// type 1-4, kind 1-2, sample 1-90, before the measured rows replace any.
void fitted_row(int type, int kind, int sample, float c[4]);
}  // namespace eb

// /EBCOIN/: the fixed arguments of the minimised function: type
// (integer), kind (integer), energy, theta.
inline fortran::Common<4> EBCOIN;
XTAVO_JOB_BLOCK(EBCOIN);

// Clustering: coarse clusters (connected blocks above threshold) and the
// fine clusters grown in them around local maxima.
void EBCCLS();
void EBCBGN();
void EBCDCH();
void EBCLNK();
void EBCEND();
// Shell sort of n block addresses by decreasing e[address] (not stable).
void EBSORT(int n, const float* e, int32_t* list);
void EBFCLS();
void EBFBGN();
void EBFBG1();
void EBJCLS();
void EBJLNK();
void EBFED1();
void EBFEND();

// Block geometry: the neighbours of a block (5 or 8, direct ones first;
// n = -1 outside 1-9440, list untouched). The direction of a block is
// EBTHPH (calorimetry/em/em.hpp).
void EBNBCT(int block, int* list, int& n);

namespace eb {
constexpr int kRings = 59, kColumns = 160, kBlocks = kRings * kColumns;
// Column (1-160) and ring (1-59) of a block address.
constexpr int column(int block) { return (block - 1) / kRings + 1; }
constexpr int ring(int block) { return block - kRings * ((block - 1) / kRings); }
}  // namespace eb

// /EBXPRM/: the settings.
inline fortran::Common<7> EBXPRM;
XTAVO_JOB_BLOCK(EBXPRM);
namespace ebprm {
constexpr int kVersion = 1;      // version x 100 + release
constexpr int kCalFlag = 2;      // 2 or more: an existing EBNG is remade from EBRA
constexpr int kMaxHits = 3;      // hits for the coarse cluster analysis
constexpr int kMaxCoarse = 4;    // coarse clusters per event
constexpr int kThreshold = 5;    // real, GeV (card EBTH)
constexpr int kThresholdNow = 6; // real, GeV, in force for the event
constexpr int kMaxFine = 7;      // fine clusters per event
}  // namespace ebprm

// /EBXJDE/: the fine-cluster parameters (reals); words 6-8 per cluster.
inline fortran::Common<8> EBXJDE;
XTAVO_JOB_BLOCK(EBXJDE);

// /EBXDED/: the dead list of the event: count, then up to 100 addresses.
inline fortran::Common<101> EBXDED;
XTAVO_JOB_BLOCK(EBXDED);

// /EBXZBR/: the bank names (words 1-20) and one lifting descriptor of five
// words per bank (from word 21): name, links, structural links, data words,
// I/O characteristic.
inline fortran::Common<120> EBXZBR;
XTAVO_JOB_BLOCK(EBXZBR);
namespace ebzb {
enum Bank {
  kEBCT = 1, kEBDC, kEBIC, kEBCC, kEB, kEBNG, kEBCH, kEBFH, kEBCL, kEBAS,
  kEBBL, kEBLP, kEBMW, kEBIM, kEBSP, kEBHL, kEBMP, kEBLK, kEBPK, kEBHF
};
constexpr int kBanks = 20;
// The descriptor of bank b (MZLIFT's NAME argument) and its data-word count.
inline int32_t* desc(int b) { return EBXZBR.at(21 + 5 * (b - 1)); }
inline int32_t& data_words(int b) { return EBXZBR.I(21 + 5 * (b - 1) + 3); }
inline int32_t& links(int b) { return EBXZBR.I(21 + 5 * (b - 1) + 1); }
}  // namespace ebzb

// /EBXLNT/: the event link area (word 1 active, 2 the store's, 3 the
// structural link, 4-38 reference links).
inline fortran::Common<38> EBXLNT;
XTAVO_JOB_BLOCK(EBXLNT);
namespace eblt {
constexpr int kEBMW = 3, kEBRA = 5, kEBNG = 7, kEBCH = 8, kEBFH = 9;
constexpr int kCalc = 10, kCalcBL = 12;              // the cluster EBCALC works on, its EBBL
constexpr int kCoarse = 14, kCoarseAS = 15, kCoarseBL = 16, kCoarseLP = 17;
constexpr int kFine = 18, kFineBL = 20, kFineLP = 21;
constexpr int kEBIM = 22, kEBSP = 23;
constexpr int kEBHL = 24, kEBMP = 28, kEBLK = 32, kEBPK = 33, kEBHF = 34;
constexpr int kLast = 38;
}  // namespace eblt

// /EBXLNC/: the calibration link area: 3 EBCT, 4 EBDC, 5 EBIC, 6 EBCC.
inline fortran::Common<6> EBXLNC;
XTAVO_JOB_BLOCK(EBXLNC);
namespace eblc {
constexpr int kEBCT = 3, kEBDC = 4, kEBIC = 5, kEBCC = 6;
}  // namespace eblc

// /EBXTMP/: the event state.
inline fortran::Common<17> EBXTMP;
XTAVO_JOB_BLOCK(EBXTMP);
namespace ebtmp {
constexpr int kCalStatus = 1;    // 0 go on, -1 no raw bank, 4 pedestal run
constexpr int kCoarseStatus = 2;
constexpr int kHits = 3, kCoarse = 4, kDeadJoined = 5, kReadPos = 6, kReadEnd = 7;
constexpr int kLocalMax = 8, kPeaks = 9, kLargest = 10, kFineStatus = 11, kLive = 12;
constexpr int kFine = 13, kFineDead = 14, kFineHere = 15, kStep = 16, kAsLinks = 17;
}  // namespace ebtmp
