// The lepton-pair processor LL: its cards and switches, the event driver
// with the event-class word, and the event arrays of tracks, clusters and
// TOF hits that every LL selection reads.
#pragma once
#include <array>
#include <cstdint>
#include <string>

#include "fortran/common.hpp"
#include "fortran/job_state.hpp"

// /LLCONS/: 1-16 the LLSTEER option words, 17-32 the switches (0/1).
inline fortran::Common<32> LLCONS;
XTAVO_JOB_BLOCK(LLCONS);
namespace llc {
constexpr int kNull = 17, kFill = 18, kSele = 19, kVeto = 20, kClas = 21, kSkip = 22, kNtup = 23, kNout = 24,
              kHotc = 25, kStat = 26, kTrig = 27, kFdcl = 28, kJoin = 29, kConv = 30, kJoiz = 31, kConz = 32;
constexpr int kSteer = 1;  // 1-16 the LLSTEER words
}  // namespace llc
// /LLNTUP/: 1-6 the LLNTUP option words, 17-22 the ntuple switches.
inline fortran::Common<22> LLNTUP;
XTAVO_JOB_BLOCK(LLNTUP);
namespace lln {
constexpr int kNcbh = 17, kNvet = 18, kNcmp = 19, kNctp = 20, kNcep = 21, kData = 22;
constexpr int kOptions = 1;  // 1-6 the LLNTUP words
}  // namespace lln
// /LLNAME/: the top directory of the histogram file (12 characters).
inline char LLNAME[12];
XTAVO_JOB_VALUE(LLNAME);

// Cut blocks filled from the data cards.
inline fortran::Common<32> LLDEFC;
XTAVO_JOB_BLOCK(LLDEFC);
inline fortran::Common<11> LLDEFE;
XTAVO_JOB_BLOCK(LLDEFE);
inline fortran::Common<2> LLCUCD;
XTAVO_JOB_BLOCK(LLCUCD);
inline fortran::Common<2> LLCUEC;
XTAVO_JOB_BLOCK(LLCUEC);
inline fortran::Common<2> LLCUME;
XTAVO_JOB_BLOCK(LLCUME);
inline fortran::Common<5> LLUSEL;
XTAVO_JOB_BLOCK(LLUSEL);
inline fortran::Common<3> LLCUQQ;
XTAVO_JOB_BLOCK(LLCUQQ);
inline fortran::Common<13> LLCUCO;
XTAVO_JOB_BLOCK(LLCUCO);
inline fortran::Common<5> LLVETU;
XTAVO_JOB_BLOCK(LLVETU);
inline fortran::Common<13> LLCUBH;
XTAVO_JOB_BLOCK(LLCUBH);
inline fortran::Common<13> LLCUMP;
XTAVO_JOB_BLOCK(LLCUMP);
inline fortran::Common<1> LLCULL;
XTAVO_JOB_BLOCK(LLCULL);
inline fortran::Common<33> LLCUEP;
XTAVO_JOB_BLOCK(LLCUEP);
inline fortran::Common<5> LLCLAU;
XTAVO_JOB_BLOCK(LLCLAU);
inline fortran::Common<18> LLCUTP;
XTAVO_JOB_BLOCK(LLCUTP);
// /LLCTTP/: 1-17 the tau-pair class of the event, 18-34 the counting modes.
inline fortran::Common<34> LLCTTP;
XTAVO_JOB_BLOCK(LLCTTP);
namespace lldef {
constexpr int kPtmnch = 6;            // /LLDEFC/ high-pt track cut
constexpr int kPtLow = 31, kPtFactor = 32;
constexpr int kEchhec = 1, kEmedec = 2;  // /LLDEFE/ high and medium cluster cuts
constexpr int kEchLow = 8, kEmeLow = 9, kEchFactor = 10, kEmeFactor = 11;
}  // namespace lldef

namespace lltp {
// /LLCTTP/ words: the tau-pair class of the event (1-17), the counting modes of LLPATP (18-34)
constexpr int kClass = 1, kModes = 18;
// /LLVETU/ words (card LLUVET)
constexpr int kUvet = 1;
// /LLCLAU/ words (card LLUCLA)
constexpr int kUcla = 1;
}  // namespace lltp

// /CLGLOB/: the LL event globals; word 4 is the event-class word LLCODE.
inline fortran::Common<10> CLGLOB;
XTAVO_JOB_BLOCK(CLGLOB);
namespace clg {
constexpr int kRun = 1, kEvent = 2, kFill = 3, kLlcode = 4, kDets = 6, kTrgs = 7, kNnorm = 8, kNeca = 9, kEcm = 10;
}  // namespace clg
inline int32_t& LLCODE() { return CLGLOB.I(clg::kLlcode); }

// Ntuple rows: the veto, Bhabha, muon-pair, tau-pair and electron-pair rows.
inline fortran::Common<23> LLNVET;
XTAVO_JOB_BLOCK(LLNVET);
inline fortran::Common<98> LLCCBH;
XTAVO_JOB_BLOCK(LLCCBH);
inline fortran::Common<203> LLCCMP;
XTAVO_JOB_BLOCK(LLCCMP);
inline fortran::Common<120> LLNCTP;
XTAVO_JOB_BLOCK(LLNCTP);
inline fortran::Common<77> LLNCEP;
XTAVO_JOB_BLOCK(LLNCEP);

// /LLTRAI/ and /LLTRAR/: the event arrays, at most 250 entries; element i
// of a per-entry array is word base + i.
constexpr int kLlMax = 250;
constexpr int kLlMaxTof = 160;
inline fortran::Common<4428> LLTRAI;
XTAVO_JOB_BLOCK(LLTRAI);
inline fortran::Common<5417> LLTRAR;
XTAVO_JOB_BLOCK(LLTRAR);
namespace llt {
// /LLTRAI/ counts.
constexpr int kNtot = 1, kNctr = 2, kNhipt = 3, kNcosm = 4, kNsplit = 5, kNhigh = 6, kNmed = 7, kNconv = 8,
              kNsum = 9, kNandfd = 10, kLastFd = 11, kNclean = 12, kLastConv = 13;
// /LLTRAI/ per entry (base + i).
constexpr int kHipt = 13, kNorm = 263, kCosm = 513, kDst = 763, kThSource = 1013, kMuMatch = 1263,
              kConvOf = 1513, kInMb = 1763, kInMe = 2013, kMuBits = 2263, kTofBar = 2513, kBhList = 2673,
              kNme = 2923, kHcLayers = 3173, kNmb = 3423, kCvHits = 3673, kCvStereo = 3923, kMuPair = 4173,
              kSector = 4175, kTrigWords = 4426;
// /LLTRAR/ per entry.
constexpr int kPtrak = 0;  // PTRAK(k, i) is word 4 (i - 1) + k
constexpr int kPt = 1000, kCone = 1250, kQ = 1500, kTof = 1750, kD0 = 2000, kZ0 = 2250, kPhiSect = 2500,
              kCosEc = 2750, kCos = 3000, kCosMu = 3250, kCosChosen = 3500, kCosDip = 3750, kPhi = 4000,
              kPhiMu = 4250, kXmu = 4500, kYmu = 4750, kTofTime = 5000, kStrips = 5160;
constexpr int kEbeam = 5411, kBeamSpot = 5412, kSumP = 5415, kSumE = 5416, kSumPt = 5417;
inline int ptrak(int k, int i) { return 4 * (i - 1) + k; }
}  // namespace llt

// Set-up.
void LLINIT();
void LLFFTP();
void LLSETR();
void LLPCUT(int lun);
void LLIFIL();
void LLISCD();
void LLISEC();
void LLISME();
void LLISUS();
void LLIVQQ();
void LLIVUS();
void LLICLL();
void LLICUS();
// Set-up of the cosmic veto and the classes (booking of their ntuples).
void LLIVCO();
void LLICBH();
void LLICEP();
void LLICMP();
void LLICTP();

// The event driver.
void LLBAT();
void LLSETC();
void LLSELE();
void LLSTAT();
void LLNFIL();
// Preselections, vetoes and classes in the order LLSELE calls them.
void LLSCD();
void LLSEC();
void LLSME();
void LLSUS();
void LLVQQ();
void LLVCO();
void LLVUS();
void LLCBH();
void LLCEP();
void LLCMP();
void LLCTP();
void LLCLL();
void LLCUS();

// The event arrays.
void LLFILL();
void LLFTRK(int& istat);
void LLCTOK(int itrk, const float* beam, int& oknorm, int& okhipt, int& okcosm, float& d0, float& z0);
void LLFEC(int& istat);
void LLECOK(int iclus, int& ok, int& okmed, int& okhigh);
void LLFFD();
void LLASOC();
void LLFTOF();
void LLFMU();
void LLJOIN();
void LLJOIZ();
// Photon conversions and trigger tests of the arrays.
void LLCONV();
void LLCONZ();
void LLTRG();

namespace ll {
// The saved beam energy of LLSETC and the first-call state (tests).
void reset();
// The record of the last LLSELE: the names of the routines it called, each
// followed by a blank, and the bits a test adds after each ("LLSCD" ...
// "LLCUS").
struct SelectionAnswers {
  std::array<int32_t, 14> bits{};
  std::string calls;
};
SelectionAnswers& selection_answers();
// Routine k (0-12 in LLSELE's order) run and recorded.
void run_selection(int k, void (*routine)());
int selection_index(const char* name);  // 0-13, -1 unknown
}  // namespace ll
