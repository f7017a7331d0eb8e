// The muon barrel processor (MB): drift chambers read at both wire ends and
// on four pads, processed in five stages from TPD samples to straight track
// segments. Its steering, statistics, link area and constants blocks.
#pragma once
#include <cstdint>
#include <string>

#include "fortran/common.hpp"
#include "fortran/job_state.hpp"

// /MBRCFF/: cards, derived roads and the run-time switches.
inline fortran::Common<50> MBRCFF;
XTAVO_JOB_BLOCK(MBRCFF);
namespace mbr {
constexpr int kSmear = 1;       // 1-6 MBSMEAR: switch, drift, coarse, medium, fine, merge distance
constexpr int kResln = 7;       // 7-11 MBRESLN: x, coarse, medium, fine, radial (cm)
constexpr int kMinHits = 12;    // 12-19 MBSTEER
constexpr int kRoadAz = 13, kRoadXY = 14, kRoadZ = 15, kProbXY = 16, kProbZ = 17;
constexpr int kNoZFit = 18, kPointing = 19;
constexpr int kDerived = 20;    // 20-23 squares of the resolutions
constexpr int kHoles = 24;      // 24-31 MBHOLE
constexpr int kProces = 32;     // MBPROCES: redo from stage
constexpr int kRawHists = 33, kProcHists = 34;
constexpr int kHists = 35;      // 35-36 MBHISTS
constexpr int kPresent = 37;    // 37-46 calibration records present, in MBCT link order
constexpr int kGeom = 37, kInfo = 38, kStat = 39, kMaps = 40, kCalx = 41, kCalf = 42, kCalm = 43, kCalc = 44,
              kTpds = 45, kOkay = 46;
constexpr int kDebug = 47;      // debug switch of the current event
constexpr int kDebugWin = 48;   // 48-50 MBDEBUG first, last, step
}  // namespace mbr

// /CMBSTA/: the job's counters.
inline fortran::Common<23> CMBSTA;
XTAVO_JOB_BLOCK(CMBSTA);

// /MBLINK/: reference links of the event store.
inline fortran::Common<10> MBLINK;
XTAVO_JOB_BLOCK(MBLINK);
namespace mbl {
constexpr int kMBCT = 1, kMBHT = 2, kMBPL = 3, kMBLC = 4, kMBUN = 5, kMBMC = 7, kMBRA = 9, kMBTR = 10;
}

// Constants blocks, per wire (220 wires; /MBVOLS/ 250).
constexpr int kMbWires = 220;
constexpr int kMbVolWires = 250;
constexpr int kMbTpds = 24, kMbPairs = 10;
inline fortran::Common<2010> MBVOLS;
XTAVO_JOB_BLOCK(MBVOLS);
inline fortran::Common<440> CMBCRD;
XTAVO_JOB_BLOCK(CMBCRD);
inline fortran::Common<1540> MBMAPS;
XTAVO_JOB_BLOCK(MBMAPS);
inline fortran::Common<440> MBCALX;
XTAVO_JOB_BLOCK(MBCALX);
inline fortran::Common<1320> MBCAZF;
XTAVO_JOB_BLOCK(MBCAZF);
inline fortran::Common<1540> MBCAZM;
XTAVO_JOB_BLOCK(MBCAZM);
inline fortran::Common<1760> MBCAZC;
XTAVO_JOB_BLOCK(MBCAZC);
inline fortran::Common<240> MBTPDS;
XTAVO_JOB_BLOCK(MBTPDS);
inline fortran::Common<1540> MBCOK;
XTAVO_JOB_BLOCK(MBCOK);
// /NMBDB/: the MBDBAX card (Hollerith, 0 when not given) and the list length.
inline fortran::Common<2> NMBDB;
XTAVO_JOB_BLOCK(NMBDB);
// /MBDBAX/: word 1 the card's directory; 2-3 the database list (4 characters each).
inline std::string MBDBAX[4] = {"", "    ", "    ", "    "};
XTAVO_JOB_VALUE(MBDBAX);

namespace mbdb {
// /NMBDB/ words: the MBDBAX card, the list length
constexpr int kDbax = 1, kDbLength = 2;
}  // namespace mbdb

// Per-wire views of the constants blocks.
namespace mbc {
inline int at(int w, int k) { return kMbWires * (k - 1) + w; }
inline float& azimuth(int w) { return MBVOLS.R(10 + w); }
inline float& centre(int w, int k) { return MBVOLS.R(260 + 3 * (w - 1) + k); }
inline float& xslope(int w) { return MBVOLS.R(1010 + w); }
inline float& yslope(int w) { return MBVOLS.R(1260 + w); }
inline float& orient(int w) { return MBVOLS.R(1510 + w); }
inline float& length(int w) { return MBVOLS.R(1760 + w); }
inline float& eff(int w) { return CMBCRD.R(at(w, 1)); }
inline float& noise(int w) { return CMBCRD.R(at(w, 2)); }
inline int32_t& maps(int w, int k) { return MBMAPS.I(at(w, k)); }
inline float& velocity(int w) { return MBCALX.R(at(w, 1)); }
inline float& t0(int w) { return MBCALX.R(at(w, 2)); }
inline float& calf(int w, int k) { return MBCAZF.R(at(w, k)); }
inline float& calm(int w, int k) { return MBCAZM.R(at(w, k)); }
inline float& calc(int w, int k) { return MBCAZC.R(at(w, k)); }
inline int32_t& tpds(int t, int k) { return MBTPDS.I((k - 1) * kMbTpds + t); }
// /MBCOK/ arrays: 1 status word, 2 z sign, 3 bit 1, 4 fine-z, 5 medium-z, 6 coarse-z, 7 wire fault.
enum Ok { kStatus = 1, kZSign, kBit1, kFineBad, kMedBad, kCoarseBad, kWireBad };
inline int32_t& ok(int w, int k) { return MBCOK.I(at(w, k)); }
// Words per wire (or per TPD) of the records, from INFO.
inline int wires() { return MBVOLS.I(1); }
}  // namespace mbc

// Protocol entries.
void MBINIT();
void MBLDEF();
void MBSETR();
void MBCALR();
void MBBAT();
void MBSTAT(int32_t& idet, int32_t& itrg);
void MBFIN();

// Calibration.
void MBCGET(const std::string& chopt, int& iflag);
void MBCFIL();
// The database list of the run set-up, the present flags cleared.
void mb_database_list();

// Stages.
void MBSTG2();
void MBHT01(int ns, const int32_t* a, float& ped, int& np, int* istart, int* iend, int maxp);
void MBHT02(int ns, const int32_t* a, float ped, int np, const int* istart, const int* iend, float* time,
            float* charge, int kind, int& iflag, float& badness);
void MBSTG3();
void MBZC(float qc, float qd, int wire, float& z, float& ez);
void MBZF(float qts, float qbs, float qc, float qd, int wire, float& z, float& ez);
void MBZM(float qtl, float qbl, float qc, float qd, int wire, float& z, float& ez, float& ztl, float& etl,
          float& zbl, float& ebl);
void MBZGET(float& z, float zc, float zm, float zf, float ec, float em);
void MBMC();
void MBSMR(float sx, float sc, float sm, float sf, float dc, int ixdiv);

// Track finding.
void MBTR();
void MBTR01(int ncoord, int& nseg);
void MBTR02(int nseg);
void MBTR03(int iseg);
void MBTR04(int nseg);
void MBTR05(int itrk, int iseg, int32_t ioform);
void MBTR06(int nhits);

// Histograms, commands and printout.
void MBHIST();
void MBIKU();
void MBSET();
void MBPRNT();

namespace mb {
// The per-job first-call state forgotten (tests).
void reset_state();
}  // namespace mb
