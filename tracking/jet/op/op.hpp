// The jet chamber's online pattern recognition (OP): its protocol entries,
// its global blocks and the routines of its event chain.
#pragma once
#include <cstdint>

#include "fortran/common.hpp"
#include "fortran/job_state.hpp"

// Initialisation: the package's version into its /CRVER/ group.
void OPINIT();

// --- Blocks filled by the data cards -------------------------------------
// /OPSTEE/: the steering mode (0 carried result only, 1 carried result or
// run, 2 run again, 3 run again and convert, 7 expert mode under EVNT).
inline fortran::Common<1> OPSTEE;
XTAVO_JOB_BLOCK(OPSTEE);
inline fortran::Common<1> OPGRAF;
XTAVO_JOB_BLOCK(OPGRAF);
// /OPCQUA/: 1 z-quality switch, 2 per-sector time offsets switch.
inline fortran::Common<2> OPCQUA;
XTAVO_JOB_BLOCK(OPCQUA);
// /OPCCUT/: 1-2 length limits, 3 the cut set in force, 4-12 set 1,
// 13-21 set 2, 22-30 the set in force.
inline fortran::Common<30> OPCCUT;
XTAVO_JOB_BLOCK(OPCCUT);
// /OPCROD/: the integer tolerances of the hit search (word 11 real).
inline fortran::Common<11> OPCROD;
XTAVO_JOB_BLOCK(OPCROD);
// /OPSUBB/: 1 bunchlets n, 2 spacing, 3..2+n offsets, 12 half distance of
// the first two offsets, 13-16 the acceptance window A, B.
inline fortran::Common<16> OPSUBB;
XTAVO_JOB_BLOCK(OPSUBB);
// /OPCT0G/: 1-24 time offsets; 25-48 c, 49-50 ratio terms of sector 5,
// 51-74 b, 75-98 a, 99-122 drift velocity, 123-146 Lorentz angle,
// 147-148 the integer words of sector 5.
inline fortran::Common<148> OPCT0G;
XTAVO_JOB_BLOCK(OPCT0G);

namespace opc {
// /OPSTEE/ words (card OPSTEER)
constexpr int kSteerMode = 1;
// /OPGRAF/ words (card OPGRAF)
constexpr int kGraf = 1;
// /OPCQUA/ words (card OPCQUA)
constexpr int kZQuality = 1, kT0Switch = 2;
// /OPCCUT/ words: OPCLEN (1-2), the set in force, OPCCHI (4-30: sets 1, 2 and the one in force)
constexpr int kLenMin = 1, kLenMax = 2, kCutSet = 3, kChiSet1 = 4, kChiSet2 = 13, kChiNow = 22;
// /OPCROD/ words: OPCROD (1-8), the later ones set by the run set-up
constexpr int kTol = 1, kCloseGap = 2, kCloseMax = 3, kPairWindow = 4, kTripleWindow = 5, kFluct = 8;
constexpr int kCurveMin = 9, kCurveOffset = 10, kCurveScale = 11;
// /OPSUBB/ words: OPZORB (1-2), the offsets, the half distance and the window A, B
constexpr int kBunchlets = 1, kSpacing = 2, kOffsets = 3, kHalfDist = 12, kWindow = 13;
// /OPCT0G/ words: OPCT0G (1-24), the ratio terms and integer words of sector 5
constexpr int kT0 = 1, kRatio5 = 49, kSector5 = 147;
}  // namespace opc

// --- Blocks filled by the run set-up -------------------------------------
// /OPCVXY/: 1 wire spacing, 2-161 wire radii, 162 half opening tangent,
// 163 v, 164-165 the drift direction times v.
inline fortran::Common<165> OPCVXY;
XTAVO_JOB_BLOCK(OPCVXY);
// /OPCROT/: 1-24 cos, 25-48 sin of the sector angles, 49-50 cos, sin alpha.
inline fortran::Common<50> OPCROT;
XTAVO_JOB_BLOCK(OPCROT);
inline fortran::Common<106> OPWI04;
XTAVO_JOB_BLOCK(OPWI04);
// /OPCCAT/: the sector trapezoid corners in the drift frame, 9 the ratio.
inline fortran::Common<9> OPCCAT;
XTAVO_JOB_BLOCK(OPCCAT);
inline fortran::Common<2> OPCMAG;
XTAVO_JOB_BLOCK(OPCMAG);
inline fortran::Common<5> OPFI04;
XTAVO_JOB_BLOCK(OPFI04);
inline fortran::Common<5> OPP3H4;
XTAVO_JOB_BLOCK(OPP3H4);
inline fortran::Common<24> OPLR04;
XTAVO_JOB_BLOCK(OPLR04);
inline fortran::Common<160> OPST04;
XTAVO_JOB_BLOCK(OPST04);
// /OPSUXX/: 1-1920 six double tables S0..S5 of 160 running sums, 1921-2080
// X, 2081-2240 Y of the wires in the drift frame, 2241 the drift-speed
// scale, 2242 -tan alpha.
inline fortran::Common<2242> OPSUXX;
XTAVO_JOB_BLOCK(OPSUXX);
// /OPVERT/: the vertex point (never set: the origin).
inline fortran::Common<2> OPVERT;
XTAVO_JOB_BLOCK(OPVERT);

// --- Link areas (words 1-2 the store's) -----------------------------------
// /OPLPAT/: 3 CJDG, 4 the output bank (CJPE or EVNT), 5 zero.
inline fortran::Common<6> OPLPAT;
XTAVO_JOB_BLOCK(OPLPAT);
// /OPLRAW/: first data word of CJDW, CJDC, CJDT, CJDF, CJDZ of the sector.
inline fortran::Common<7> OPLRAW;
XTAVO_JOB_BLOCK(OPLRAW);
// /OPDBNK/: 3 the first-sector link, 4-219 nine tables of 24, 220 the
// last-sector link.
inline fortran::Common<220> OPDBNK;
XTAVO_JOB_BLOCK(OPDBNK);
inline fortran::Common<30> OPSBNK;
XTAVO_JOB_BLOCK(OPSBNK);
inline fortran::Common<18> OPMBNK;
XTAVO_JOB_BLOCK(OPMBNK);
// /OPFRDD/: 3 CJOP, 6 the packed result, 7 the work bank.
inline fortran::Common<7> OPFRDD;
XTAVO_JOB_BLOCK(OPFRDD);
inline fortran::Common<6> OPLFIN;
XTAVO_JOB_BLOCK(OPLFIN);

// --- Entries ---------------------------------------------------------------
void OPPIN4(int& iret);
void OPFCSR(int& iret);
void OPFCRO(int& iret);
void OPFEV4();
void OPFOR4(int32_t& lout);
void OPPRC4(int ixstor, int ixdiv, int ldig, int lout, int l5, int l6);
void OPSETC(int k);
void OPTGL4(int isect, int nhit, int32_t* itime);
void OPTRAI(const int32_t* ltp, const int32_t* ifc3, int& ibest, float& offset, int& ntot);
void OPPCL4();
void OPFCD4(float* a, float* c, float* g, float* b, float* v, float* alpha, int32_t& i1, int32_t& i2,
            int& istat);
void OPODX4(int nw, float r, float dr, float vx, float vy, float scale, int& ierr);

// The sector passes and the event assembly; the first fit of a sector's
// elements and the half-cell correction of an r-phi record.
void OPFIT1(int nt, const int32_t* f, const int32_t* s, int32_t* c, const float* x, const float* y, const float* z,
            int32_t* g, float* arc, float* par, int32_t* flag);
void OPABER(float* par, int& ierr);
// The second fit: elements whose side is in doubt get their mirror
// hypothesis (record nt + k), elements reaching past the sector edge are
// turned to the other side; w the stagger weights.
void OPFIT2(int nt, const int32_t* f, const int32_t* w, int32_t* c, const float* x, float* y, const float* z,
            int32_t* g, float* arc, float* par, int32_t* flag);
// The y of n points from wire iw1 inwards mirrored in their wires (c != 0).
void OPOMY4(int iw1, int n, const int32_t* c, const float* y, float* ym);
// The side of merged chains from their members' stagger estimates s and
// weights w; nch the chain lengths, next the chain successors.
void OPLLRA(int nt, float* par, const int32_t* nch, const int32_t* next, int32_t* flag, const int32_t* s,
            const int32_t* w);
// The number of points of the nt elements of table f (elements of a
// positive count).
void OPHASS(int nt, const int32_t* f, int& npts);
// The sector's hit list: per element its first position in list (from 1)
// and its count, its points with a hit from the last wire to the first,
// one hit word each (side, sector, digit number from the cjdw offsets of
// ndw wires plus the hit number e, wire); npts the room in, the words
// written out.
void OPHTLS(int isect, const int32_t* cjdw, int ndw, const int32_t* f, const int32_t* e, const int32_t* c, int nt,
            const int32_t* flag, int& npts, int32_t* ifirst, int32_t* ncount, int32_t* list);
void OPCEL1(int isect, int nh, int ixdiv);
void OPCEL2(int isect, float offset, int ixdiv);
void OPMCAT(int ixdiv, int ibest, int ntot);
// The event assembly's steps. OPCPRO: the sector's chain heads (count > 0;
// element numbers from 1 into list) whose circle, in the first or, when
// flag bit 16 is set, the mirror hypothesis of rec (2 nt records of 20),
// crosses a side of the sector.
void OPCPRO(int nt, const int32_t* count, const int32_t* flag, const float* rec, int& nout, int32_t* list);
// Values 1..n chained by decreasing value (head, next; 0 at the end); on
// equal values the earlier first.
void OPORDF(int n, const float* val, int& head, int32_t* next);
// The n elements of list (indices of rec's records) ordered into ord by
// decreasing squared distance of their reference point from the origin.
void OPCROR(int n, const int* list, const float* rec, int32_t* next, float* work, int* ord);
// The hit words of element iel of sector isect from the sector's hit list,
// reversed when irev, with the side of iside (flag bit 15) in bits 1-3; at
// most room words: n, code 1 when cut, 8 when iel is not in the sector.
void OPFSHI(int isect, int iel, int iside, int irev, int room, int& n, int32_t* hits, int& code);
// The tracks of the event's ne elements into CJOP, CJP4, CJH4 (nh words)
// and CJT4 (store indices): each chain with both fits usable and enough hit
// words, its members in the direction of travel; headrec the record of each
// chain's combined fit.
void OPTLIS(int ne, int nh, const int32_t* count, const int32_t* next, const int32_t* flag, const int* headrec,
            const float* rec, int cjop, int cjp4, int cjh4, int cjt4);

// The result: unpacking the carried online result (iret 0 unpacked, 1 CJPE
// already there, 8 nothing or incomplete) and the conversion to CJ tracks.
void OPDDU4(int& iret);
// The OP result: link 25 of EVNT (link 5 of CJ) when set, else link 25 of
// CJPE (link 8 of CJRA); 0 without DA, CJRA or CJDG.
void OPFON4(int32_t& lop);
void OPTCJ4(int lop, int ixdiv);

namespace op {
// Tests: the once-per-job flags forgotten.
void reset_first_calls();
// The defaults of OP's cards.
void card_defaults();
}  // namespace op
