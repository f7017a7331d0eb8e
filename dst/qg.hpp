// The QG processor: its cards, cuts, block selection, the event routine,
// the /QG commands and the user-variable registry.
#pragma once
#include <array>
#include <cstdint>
#include <string>

#include "framework/blocks.hpp"
#include "fortran/common.hpp"
#include "fortran/job_state.hpp"

// /QGCUTS/: cuts of the good-object tests and of the terse summary.
inline fortran::Common<22> QGCUTS;
XTAVO_JOB_BLOCK(QGCUTS);
namespace qgcut {
constexpr int PT = 1, CST = 2, D0 = 3, Z0 = 4, CH2 = 5, NHIT = 6, EEB = 7, EEE = 8, EHC = 9, PGR = 10,
              EGR = 11, HGR = 12, PTH = 13, CSTH = 14, D0H = 15, Z0H = 16, NHTH = 17, EBH = 18, EEH = 19,
              HTH = 20, HPH = 21, ERW = 22;
// The 4-character cut names, in word order.
inline constexpr const char* kNames[22] = {"PT  ", "CST ", "D0  ", "Z0  ", "CH2 ", "NHIT", "EEB ", "EEE ",
                                           "EHC ", "PGR ", "EGR ", "HGR ", "PTH ", "CSTH", "D0H ", "Z0H ",
                                           "NHTH", "EBH ", "EEH ", "HTH ", "HPH ", "ERW "};
}  // namespace qgcut

inline fortran::Common<5> QGSMDR;     // smearing factors: kappa, phi0, D0, tan lambda, Z0
XTAVO_JOB_BLOCK(QGSMDR);
inline fortran::Common<2> QGBKTH;     // lead-glass unpacking thresholds
XTAVO_JOB_BLOCK(QGBKTH);
inline fortran::Common<24> QGAN;      // words 13-24: the QGANAL list
XTAVO_JOB_BLOCK(QGAN);
inline fortran::Common<215> QGSIZC;   // 1-10 QGSIZL, 11-110 QGSIZR, 111 model, 112 QGSIZV, 113-215 generator
XTAVO_JOB_BLOCK(QGSIZC);
inline fortran::Common<23> QGBARF;    // 1-2 QGRUNR run range, 3-23 QGRUNF value and file name
XTAVO_JOB_BLOCK(QGBARF);
inline std::string QGBARC(80, ' ');   // the QGRUNF file name
XTAVO_JOB_VALUE(QGBARC);
inline fortran::Common<5> QGGLOP;     // QGGLOBP values
XTAVO_JOB_BLOCK(QGGLOP);
inline fortran::Common<9> QGLINT;     // temporary links of the block builders
XTAVO_JOB_BLOCK(QGLINT);

namespace qgsz {
// /QGSIZC/ words set by the silicon-improvement cards and per run
constexpr int kGeomPrints = 1, kTimePrints = 2;  // calls with the geometry dump, with the CPU time
constexpr int kRefindVertex = 3;                 // bit 1: refind the silicon primary vertex
constexpr int kNoZSmear = 4, kNoCtSmear = 5;     // no silicon z-hit, no CT-track smearing in simulation
constexpr int kHistos = 6, kNoRefit = 7;
constexpr int kNoDrop = 8;                       // bits 1, 2, 4: no hit dropping in dead regions, by track, at random
constexpr int kLaterTune = 9;                    // the later periods' tuning for any period
constexpr int kZErr = 11, kZSmear = 14;          // 3 each: silicon z-hit error, z-hit smearing
constexpr int kDropRphi = 17, kDropZ = 18;       // random fractions of hits dropped
constexpr int kForceExpt = 19;                   // experiment of the forced efficiency model
constexpr int kResCtRphi = 20, kResCtZ = 21, kResCsRphi = 22, kResCsZ = 23;
constexpr int kSmearCtRphi = 24, kSmearCtZ = 25, kSmearCsRphi = 26, kSmearCsZ = 27;
constexpr int kSimErr = 28;                      // 4: errors of simulated tracks with one, two hits
constexpr int kCtTailRphi = 32, kCtTailRphiWidth = 33, kCtTailZ = 34, kCtTailZWidth = 35;
constexpr int kCsTailRphi = 36, kCsTailRphiWidth = 37, kCsTailZ = 38, kCsTailZWidth = 39;
constexpr int kDropFactor = 40, kDropAdjust = 41;
constexpr int kModel = 111, kVersion = 112, kRandom = 113;
constexpr int kSizl = 1, kSizr = 11, kSizv = 112;  // the cards' first words
}  // namespace qgsz
namespace qgbar {
// /QGBARF/ words: QGRUNR (the run range), QGRUNF (its value, then the file name, 20 words)
constexpr int kRunFirst = 1, kRunLast = 2, kRunf = 3, kRunfName = 4;
}  // namespace qgbar
namespace qgsm {
// /QGSMDR/ words (card QGSMGLP): the smearing factors of the helix
constexpr int kKappa = 1, kPhi0 = 2, kD0 = 3, kTanl = 4, kZ0 = 5;
// /QGBKTH/ words (card QGBKTH): the two lead-glass unpacking thresholds
constexpr int kLgThresh = 1;
// /QGAN/ words: the QGANAL list (13-24)
constexpr int kAnal = 13;
// /QGGLOP/ words (card QGGLOBP)
constexpr int kGlobp = 1;
}  // namespace qgsm

// The QG processor's entries (the others are the processor table's dummies).
void QGIKU();
void QGINIT();
void QGSETR();
void QGBAT();
// The CF processor's event routine and its temporary link area (word 1
// the activity word, the links from word 3).
void CFBAT();
extern fortran::Common<606> CCFLOC;
void QGINSE();
void QGINSH();
void QGBOOK(const std::string& block, const std::string& quant, int32_t* var, int n);
void QGBOOK(const std::string& block, const std::string& quant, float* var, int n);
void QGFILL();

namespace qg {
// Number of selected block types (run-constants word 10) and the selection word of type t.
int selected_count();
int selection(int t);
// Drop the user-variable registrations (tests).
void reset_registrations();
// The primary fit bank of the event's CX vertices (the last one holding
// one), 0 when none; and the GNRL vertex words with the fit word each takes
// (the positions of the current block definitions).
int cx_primary_fit();
struct PrimaryWord {
  int32_t gnrl;
  int fit;
};
std::array<PrimaryWord, 11> primary_words();
}  // namespace qg
