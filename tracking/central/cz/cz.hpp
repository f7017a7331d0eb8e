// The Z-chamber processor (CZ): its entries, blocks and the routines other
// processors call.
#pragma once
#include <array>
#include <string>

#include "fortran/common.hpp"
#include "fortran/job_state.hpp"

// /CZPRM0/: the five INTEGER cards (words 1-25) and the capture, plot and
// print flags of the current event (words 26-28).
inline fortran::Common<28> CZPRM0;
XTAVO_JOB_BLOCK(CZPRM0);
// /CZFFRD/: the values of the other 32 cards, one after the other.
inline fortran::Common<252> CZFFRD;
XTAVO_JOB_BLOCK(CZFFRD);
// /CZLINK/: links into the calibration structure CZCT, all reference links.
inline fortran::Common<476> CZLINK;
XTAVO_JOB_BLOCK(CZLINK);
// /CZLINT/: the event banks of CZ, a temporary link area (words 3-13).
inline fortran::Common<13> CZLINT;
XTAVO_JOB_BLOCK(CZLINT);

namespace czp {
// /CZPRM0/ words: CZDEBUG, CZCAPT, CZPLOT, CZPRINT, CZVIEW (5 each), the event's capture, plot, print flags
constexpr int kDebug = 1, kCapt = 6, kPlot = 11, kPrint = 16, kView = 21, kCaptFlag = 26, kPlotFlag = 27,
              kPrintFlag = 28;
}  // namespace czp

namespace cz {
// Sub-bank numbers of the control structure CZC, one per card.
enum Card {
  kCalb = 1, kCafz, kChrg, kData, kDrop, kErr, kFadc, kFocu, kFoc2, kHist, kLtoc, kMnsh, kMplx, kPatr, kPeak,
  kPdgl, kQerr, kQpil, kQ01, kQ02, kQ03, kRlam, kRoad, kTcut, kTdos, kTime, kTios, kT0gl, kT01, kT02, kT03,
  kT04, kCards = kT04
};
// The /RCLINK/ words of CZ's banks.
constexpr int kCzcLink = 59;  // CZC, down-link 3 of CDC
constexpr int kCzsLink = 98;  // CZS, down-link 3 of CDS
// /CZLINK/ words.
constexpr int kCZCT = 2, kCZCA = 3, kCZGE = 220, kCZGO = 437, kCZMX = 438, kCZCF = 475;
inline int czca_chamber(int ich) { return 3 + ich; }
inline int czca_cell(int ich, int icell) { return 19 + 8 * ich + icell; }
inline int czge_chamber(int ich) { return 220 + ich; }
inline int czge_cell(int ich, int icell) { return 236 + 8 * ich + icell; }
inline int czmx_crate(int c) { return 438 + c; }
inline int czmx_map(int c, int k) { return 448 + 2 * c + k; }
// /CZLINT/ words.
constexpr int kLCZRA = 4, kLFADC = 5, kLCZRU = 6, kLCZRT = 7, kLCZUD = 8, kLCZDI = 9, kLCZSE = 10,
              kLCZFP = 11, kLCZGM = 12;

// Value n of a card from the control structure; 0 when it is absent.
float card(int sub, int n);
// Value n of a MIXED card as a whole number, typed as an integer or as a
// real (its integer part); 0 when it is absent.
int card_whole(int sub, int n);
// Whether the control structure and the card's sub-bank exist.
bool card_present(int sub);
// Value n of a text card as four characters; "" when absent.
std::string card_text(int sub, int n);
// The division indices and the store.
}  // namespace cz

// Processor entries.
void CZIKU();
void CZINIT();
void CZSETR();
void CZCALR();
void CZBAT();
void CZSTAT(int& istat, int& iword);
void CZDROP();
void CZFIN();

// The frame.
void CZVRSN();
void CZCONL();
void CZPRCO();
// /CZDATA/: one digit group copied for printing (word 1 groups, 1+g keys,
// 193+g hit counts, from 385 the hits' x, y, CZD3, right and left z, wire
// and CZDS in blocks of 300).
inline fortran::Common<5762> CZDATA;
XTAVO_JOB_BLOCK(CZDATA);
// The digits of group igrp (all groups for 0), and the copy of one group.
void CZHPR(int igrp);
void CZFHDI(int igrp);
// The print commands' routines and their handlers.
void CZPRD(int igrp);
void CZPRH(int igrp);
void CZPRR();
void CZPRS(int igrp, int iref);
void CZPHRA();
void CZKPRD();
void CZKPRH();
void CZKPRR();
void CZKPRS();

// Calibration.
void CZGCAL(int lun, int lrecl, const std::string& chopt);
void CZCLNK();

// Bank booking.
void CZUBOK(int j);
void CZPBOK(int icrate, int nw);
void CZDBOK(int igrp);
void CZSBOK(int igrp);
void CZGDPC(int idx, int& ich, int& icell, int& iok);
void CZOVRS(int& ivers);

// The steps of the event, in the order CZBAT runs them.
void CZPNTR();
void CZUDIG();
void CZODIG();
void CZRTOD();
void CZUMPX();
void CZDIGC();
void CZSFND();
void CZSPR(int igrp, int iref);

// The sample arrays of one scanner-hit group: [end 0-1][sample 1-1024],
// and the steepest-rise and peak positions of up to 20 pulses.
namespace cz {
constexpr int kBins = 1024;
constexpr int kMaxPulses = 20;
using IntSamples = std::array<std::array<int, kBins + 1>, 2>;
using Samples = std::array<std::array<float, kBins + 1>, 2>;
using Positions = std::array<std::array<int, 2>, kMaxPulses>;
}  // namespace cz

// Pulse analysis of one group and storing of its digits.
void CZUGSH(int icrate, int ish, int& ich, int& n, int& itime, cz::IntSamples& v);
void CZUFIX(int n, cz::IntSamples& v, int& iflag);
void CZULIN(int n, const cz::IntSamples& v, cz::Samples& a, cz::Samples& d);
void CZUFND(int n, const cz::Samples& a, const cz::Samples& d, int& npuls, cz::Positions& ita, cz::Positions& itb,
            int& iflag);
void CZUTDS(int n, int itime, const cz::Samples& a, const cz::Samples& d, std::array<int, 2>& ita, float t[2]);
void CZUTIS(int n, int itime, const cz::Samples& a, std::array<int, 2>& itb, float t[2]);
void CZUQLR(int n, const cz::Samples& a, const std::array<int, 2>& itb, const float t[2], float q[2]);
void CZUSTO(int icrate, int ish, int ich, const float t[2], const float q[2], int iflag);
void CZURED();

// Calibration of one hit (all arguments as the digitisation passes them).
void CZDCAQ(int ich, int icell, int iwire, float q1in, float q2in, float& q1, float& q2);
void CZDCQP(int n, int ich, int icell, int iwire, const float* t1, const float* t2, const float* q1, const float* q2,
            float* q1c, float* q2c, float* e1, float* e2, float* p1, float* p2);
void CZDCAY(int ich, int icell, int iwire, float q1, float q2, float e1, float e2, float& y, float& ey);
void CZDCAT(int icrate, int ich, int icell, int iwire, float t1, float t2, float y, float& tl, float& tr);
void CZDCAZ(int ich, int icell, int iwire, float tl, float tr, float& zl, float& zr);
void CZDERY(int ich, int icell, int iwire, float y, float eyq, float& ey);
void CZDERZ(int ich, int icell, int iwire, float& ez);
void CZDWSP(int ich, float unused1, float unused2, float z1, float z2, float& ws, int& ierr);
void CZDCGI(int icrate, int iset, int iwc, int& irank);

// Digitisation and the chamber and global frames.
void CZDST3(int igrp, int ihit, int iwire, float y, float zl, float zr, float ey, float ez);
void CZDTOM(const float p[3], int ich, int icell, float g[3]);
void CZMTOD(const float g[3], int ich, int icell, int iopt, float p[3]);
void CZROTM(const float p[3], int ich, float g[3]);

// Segment finding.
// The segment finder's left/right choice for a cell: 1 right, 2 left, 0 none,
// from the hit counts, z chi-squares and z slopes of the two solutions.
int CZSRLR(int cell, int n1, int n2, float c1, float c2, float s1, float s2);
void LINFIT(int n, const float* x, const float* y, const float* ey, int iopt, float* res, float& a, float& b,
            float cov[3], float& chi2, int& ierr);
void CZSDTM(int ich, int icell, const float pd[27], float pm[27]);
void CZSMTD(int ich, int icell, const float pm[27], float pd[27]);

// Access to the segments and hits of the event.
void CZGSNO(int& nseg);
void CZGSNZ(int iseg, int isol, int& nz, int& iok);
void CZGSCZ(int iseg, int isol, float& chi2, int& iok);
void CZGSPC(int iseg, int& ich, int& icell, int& iok);
void CZGSPL(int iseg, int isol, float par[6], float cov[21], int& iok);
void CZHITL(int iseg, int isol, int& nh, int codes[6], int& iok);
void CZGETH(int n, const int* codes, int mode, float (*xyz)[3], float (*cov)[9], int& iok);
void CZWHER(const float x[3], float xch[3], int& ich, int& icell, int& iflag);
void CZFCPC(int ig, int& icl, int& ich, int& icell);

// First-call state of the entries (tests).
void cz_reset_first_calls();
void cz_reset_calibration_state();
void cz_reset_pulse_state();
void cz_reset_pulse_algorithms();
void cz_reset_multiplex_state();
void cz_reset_hit_calibration();
void cz_reset_segment_state();
