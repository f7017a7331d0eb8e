// The CJ pattern recognition inside one sector: its parameter blocks, the
// drift-space points, the segment finder, the segment fits, the mirror test,
// the merging and gap filling in a sector and the sector hit banks.
// Coordinates are in the drift frame of the loaded sector unless marked.
#pragma once
#include <cstdint>

#include "fortran/common.hpp"
#include "tracking/jet/jc/jc.hpp"
#include "fortran/job_state.hpp"

// ---- parameter blocks ----
// /CJCNTL/: control words: 2 CJT0CAL, 3 debug flag of the event, 14-24
// histogram switches, 25 frame selector (1 phi+alpha, 2 phi), 26 passes,
// 27 method, 28-37 step switches, 38-39 debug range, 40-41 summary range,
// 42-46 fit types (44 type 1, 45 type 2, 46 final), 47 CJDROP, 48 fiducial.
inline fortran::Common<48> CJCNTL;
XTAVO_JOB_BLOCK(CJCNTL);
// /CJSPEC/: the near-wire factors of card CJWBRADS.
inline fortran::Common<4> CJSPEC;
XTAVO_JOB_BLOCK(CJSPEC);
// /CJPLOP/: plot words (no reader).
inline fortran::Common<49> CJPLOP;
XTAVO_JOB_BLOCK(CJPLOP);
// /CJCALC/: type-1 segments stored per road pass over the job.
inline fortran::Common<30> CJCALC;
XTAVO_JOB_BLOCK(CJCALC);
// /CJROAD/: road sets (1-40 set 1, 41-42 z road, 51-150 set 2, 20 per pass),
// 151 = 20 values per pass, 152 = 2 z values.
inline fortran::Common<152> CJROAD;
XTAVO_JOB_BLOCK(CJROAD);
// The detector-parameter vector of the constants bank, or the built-in set.
inline fortran::Common<200> UDPAR;
XTAVO_JOB_BLOCK(UDPAR);
// /CJSECT/: chamber geometry and the constants of the loaded sector
// (1 NSECT, 2 NWIRE, 3-5 alpha and its sine and cosine, 7 drift velocity,
// 8 radius of wire 0, 9 wire spacing, 11 projected spacing, 12 half of it,
// 13-14 wire half-length and cone slope, 15-17 stagger, z stagger, sag,
// 18-65 sines and 66-113 cosines of the sector angles (phi+alpha, phi),
// 114-121 near-wire factors and limits, 122 time offset, 123-124 drift
// velocities of the two sides, 125-127 sag, stagger, z stagger of the
// sector, 128-133 the Lorentz angles of the two sides with sine, cosine).
inline fortran::Common<133> CJSECT;
XTAVO_JOB_BLOCK(CJSECT);
// /CJMCUT/: the cuts of the merging in a sector (card CJMERGEC), 51 = 50.
inline fortran::Common<51> CJMCUT;
XTAVO_JOB_BLOCK(CJMCUT);
// /CJMCHC/: the cuts of the merging across sectors; word 161 their count.
inline fortran::Common<161> CJMCHC;
XTAVO_JOB_BLOCK(CJMCHC);

namespace cjcntl {
// /CJCNTL/ words set by the CJ cards (CJT0CAL ... CJFIDUCI)
constexpr int kT0Cal = 2, kEventDebug = 3, kDebugOpt = 4, kEndHist = 14, kHist = 15, kFrame = 25;
constexpr int kPasses = 26, kMethod = 27, kAction = 28;  // 28-37: step switches 1-10
constexpr int kDebugFirst = 38, kDebugLast = 39, kSumFirst = 40, kSumLast = 41;
constexpr int kFits = 42, kFitType1 = 44, kFitType2 = 45, kFitFinal = 46;
constexpr int kDrop = 47, kFiducial = 48;
}  // namespace cjcntl
namespace cjmcut {
// /CJMCUT/ words (card CJMERGEC): 21-26 scales, 31-36 cuts, 41-46 switches of the six criteria
constexpr int kOverlap = 3, kGap = 4, kFillRoadR = 5, kFillRoadZ = 6, kFillEmpty = 7;
constexpr int kPlaneDir = 9, kPlaneDist = 10, kScale = 21, kMsFactor = 30, kCut = 31, kMsLimit = 40;
constexpr int kSwitch = 41, kCount = 51;
constexpr int kMerge = 1;  // the card's first word
}  // namespace cjmcut
namespace cjmchc {
// CJSMPKA (1-10), and word 10p + j of CJSMACT, 50 + 10p + j of CJSMVAR,
// 100 + 10p + j of CJSMMUL for criterion j in pass p.
// /CJMCHC/ words
constexpr int kPka = 1, kAct = 11, kVar = 61, kMul = 111, kCount = 161;
}  // namespace cjmchc
namespace cjroad {
// /CJROAD/ words: road set 1, the z road (CJROADZ), set 2 (CJROAD2), counts
constexpr int kSet1 = 1, kZRoad = 41, kSet2 = 51, kPerPass = 151, kZCount = 152;
}  // namespace cjroad
namespace cjplop {
// /CJSPEC/ words (card CJWBRADS)
constexpr int kWbrads = 1;
// /CJPLOP/ words (card CJPLOT)
constexpr int kPlot = 2;
}  // namespace cjplop

// ---- segment finder state ----
// /CJRDON/: the road values of the current pass (1-20) and the z road.
inline fortran::Common<22> CJRDON;
XTAVO_JOB_BLOCK(CJRDON);
// /CJTMP1/: the seed and candidate of the segment finder.
inline fortran::Common<96> CJTMP1;
XTAVO_JOB_BLOCK(CJTMP1);
// /CJGAPT/: gap filling and the type-2 segment being built (56-60 its helix).
inline fortran::Common<60> CJGAPT;
XTAVO_JOB_BLOCK(CJGAPT);
// /CJLTRK/: link area of a segment or track being stored (word 1 control).
inline fortran::Common<14> CJLTRK;
XTAVO_JOB_BLOCK(CJLTRK);
// /CJ1MTS/: link area of the merging's working banks.
inline fortran::Common<13> CJ1MTS;
XTAVO_JOB_BLOCK(CJ1MTS);

// ---- parameters and sector constants ----
// The parameters of the run, taken from the chamber description (the
// processor's run set-up calls it).
void CJFPAR();
void CJGENI();
void CJKILW();
void CJPATI();
void CJRUNS();
void CJFSPA(float* p, int nmax, int& n);
void CJDEFP(float* p, int nmax, int& n);
void CJFCON(int isect, int& ifound);
void CJFSCA(int isect, int& ifound);

// ---- result-tree pointers (owned by the result tree) ----
void CJFDBP(int isect);
void CJFPBP(int isect);

// ---- drift-space points ----
void CJSDRS(int isect, int& ierr);
void CJCHIT(int isect, int ihit, float* xyz1, float* xyz2, int& ierr);
void CJDTOM(int isect, int k, const float* p, float* q);
float CJRFIF(float& d);
float CJLOPH(float& psi);
void CJNRAN(float d, float v, float& delta);

// ---- segment banks ----
void CJSLAD(int isect, int method, int npt, const int32_t* list, float x0, float y0, const float* res, int& ierr);
void CJBKSG(int isect, int nseg, int npt, int npar, int nend, int& ierr);

// ---- conformal-mapping segment finding ----
void CJCMGO(int isect, int& ierr);
void CJCMT1(int nfree, int& ngroup, int& ncomb);
void CJCMT2(int isect, int ipass, int ncomb, int& iend);
void CJCMTA(int isect, int isweep, int nt, int nin);
void CJCMOP();
void CJCFMP(float x0, float y0, int n, const float* x, const float* y, const float* s, float* u, float* v, float* w);
void CJLINE(const float* x, const float* y, const float* s, int i1, int i2, float* res, float* resid, int mode);
void CJLINO(const float* x, const float* y, const float* s, int i1, int i2, float* res, float* resid, int mode);
void CJCXYE(int isect, const int32_t* list, int n, int mode, float* x, float* y, float* z, float* psi, float* sig,
            float* sigz);

// ---- segment fitting ----
void CJSSP1(int isect, int& ierr);
void CJSSG1(int isect, int j, const int32_t* list, int npt, int& ierr);
void CJSSG2(int isect, int nseg, const int32_t* seglist, int& ierr);
void CJFXYZ(int isect, const int32_t* list, int n, float kappa, float phi0, float d0, float& tanl, float& z0,
            float* x, float* y, float* z, float* psi, float* sig, float* sigz);
void CJTFIT(int n, const float* x, const float* y, const float* z, const float* sig, const float* sigz,
            const float* w, int itype, float* s, float& kappa, float& phi0, float& d0, float& tanl, float& z0,
            float* cov, float& chirp, float& chisz, float* resrp, float* ressz, int& ierr);
void CJSWIM(float kappa, float phi0, float d0, int n, const float* x, const float* y, float* xf, float* yf, float* s,
            float* dx, float* dy);
void CJSPTS(int isect, int n, const int32_t* list, int iadd, const float* x, const float* y, const float* z,
            const float* psi);
void CJQQFT(const float* x, const float* y, const float* w, int n, float& kappa, float& phi0, float& d0, float& chi2,
            int& ierr);

// ---- mirror test ----
void CJSWAM(int n, const int32_t* wire, const int32_t* dt, int& ires);
void CJINV1(int isect, int j, float* rec, float* recm, float* parm, float* endm, float* resm, float& ratio);
void CJINVC(int isect, int jseg, float& side1, float& slope1, float* p1, float& side2, float& slope2, float* p2,
            float& edge, float& ratio);
void CJINVS(int isect, int jseg, float* endrec, int mode, int& iok, float& ratio);
namespace cjs {
// CJINVS mode 0 without its ratio: the mirrored record, iok, and the
// mirrored fit's r-phi chi-square chim; present_ratio gives the ratio later
// (the segment's hits, flags and the sector state as they were then).
void mirror_record(int isect, int jseg, float* endrec, int& iok, float& chim);
float present_ratio(int isect, int jseg, float chim);
}  // namespace cjs

// ---- merging in a sector ----
void CJME1I();
void CJMER1(int isect, int& ierr);
void CJ1MCH(const float* a, const float* b, int& match, float* res);
namespace cjs {
// CJ1MCH's match with the gap between the ends tested first: res is taken
// only where the gap passes, and holds CJ1MCH's words wherever match is 2.
void match_or_gap(const float* a, const float* b, int& match, float* res);
}  // namespace cjs
void CJCURS(float* cur, int& irej, const float* other);

// ---- gap filling ----
void CJGAPF(int isect, int n, const int32_t* list, const float* x, const float* y, const float* z, int& nnew,
            int32_t* newlist);
void CJHPIC(int isect, int mode, int w1, int w2, float dr, float dz, float maxmiss, int& nf, int32_t* found);

// ---- sector hit banks ----
void CJSMRS(int isect, int& ierr);
void CJSMIS(int isect, int& ierr);
void CJS2TF(int isect, int& nflag);

// ---- hit errors, sector outline and hit marking ----
// Point errors: r-phi (mode 0 the hit's own direction, else ANG) and z.
void CJFAER(int isect, int ihit, int mode, float ang, float& sigma);
void CJFAEZ(int isect, int ihit, float& sigmaz);
namespace cj {
// The point errors of a run of hits of one sector: the banks CJFAER and
// CJFAEZ read (the link area's digit and point banks, the sector's digits)
// found once, for a run along which the link area keeps its sector and
// nothing is booked or dropped.
class PointErrors {
 public:
  explicit PointErrors(int isect);
  void rphi(int ihit, int mode, float ang, float& sigma) const;  // CJFAER
  void z(int ihit, float& sigmaz) const;                          // CJFAEZ
  // Both errors of a hit at local angle ang (CJFAER mode 1, then CJFAEZ).
  void both(int ihit, float ang, float& sigma, float& sigmaz) const;
  // both for the n hits |list[i]| at angles ang[i], in order.
  void both(const int32_t* list, const float* ang, int n, float* sigma, float* sigmaz) const;
  // The error across the drift at the hit's stored azimuth (CJFAER mode 0)
  // and, where that is not zero, its z error (CJFAEZ); else z error 0.
  void rphi_and_z(int ihit, float& sigma, float& sigmaz) const;
  // Whether the hit's wire is in range (else both report it).
  bool wire_ok(int ihit) const;

 private:
  int wire(int ihit) const;
  void both_of(int ihit, float ang, float& sigma, float& sigmaz) const;
  float rphi_of(int ihit, float theta, int flags) const;
  float rphi_of(int ihit, float theta, int flags, int charge) const;
  float z_of(int ihit, int wire, int flags) const;
  // z_of of a hit below keep_ with its charge word read.
  float z_kept(int ihit, int wire, int flags, int32_t charge) const;
  float z_found(int ihit, int flags) const;
  int isect_, wire_, z_, charge_, flags_, resolution_, azimuth_;
  jc::ZBanks digits_;
  int keep_ = 0;  // hits 1..keep_ have their z errors kept (KeptZErrors)
};
// While one lives (the event's pattern recognition), the z errors of hits
// are kept with the digit words they come from and given again while those
// read the same: those of a sector's first kKeptZHits hits (hardly any
// multihadron has a sector with more).
inline constexpr int kKeptZHits = 1024;
struct KeptZErrors {
  KeptZErrors();
  ~KeptZErrors();
  KeptZErrors(const KeptZErrors&) = delete;
  KeptZErrors& operator=(const KeptZErrors&) = delete;
};
}  // namespace cj
// Crossings of a helix with the sector's outline: NB (at most 4), their
// flags (+1, -1 the two side lines, 2 inner, 4 outer limit), points (x, y, z)
// and wire positions.
void CJBXYZ(int isect, float kappa, float phi0, float d0, float tanl, float z0, int& nb, int32_t* flag, float* p,
            float* w);
// The hits' common-frame coordinates and assignment into the sector hit banks.
void CJUMRS(int isect, int n, const int32_t* hits, int itrk, int flag, const float* x, const float* y,
            const float* z);

namespace cj {
// Sector constants: reset of the once-per-job calibration warning.
void reset_fsca();
}  // namespace cj
