// The central-track processor (CT): its blocks, the central-track bank tree
// (layout, hit code, booking and accessors) and the routines other
// processors call.
#pragma once
#include <cstdint>
#include <cstdlib>

#include "fortran/common.hpp"
#include "framework/event_banks.hpp"
#include "tracking/jet/cj/cj.hpp"
#include "fortran/job_state.hpp"

// ---- run options and cards ----
// /CTPRMO/: debug and print windows, histogram switches, timer.
inline fortran::Common<24> CTPRMO;
XTAVO_JOB_BLOCK(CTPRMO);
// /CTMCUT/: matching roads and cuts.
inline fortran::Common<27> CTMCUT;
XTAVO_JOB_BLOCK(CTMCUT);
// /CTFCUT/: final-fit cuts (DRPCXY, DRPCZS, SELFIT, FRACDP, z-constraint cuts).
inline fortran::Common<8> CTFCUT;
XTAVO_JOB_BLOCK(CTFCUT);
// /CTVADP/: roads of the adding of single CV hits.
inline fortran::Common<6> CTVADP;
XTAVO_JOB_BLOCK(CTVADP);
// /CTOCR/: field, mass, material layers and beam position.
inline fortran::Common<30> CTOCR;
XTAVO_JOB_BLOCK(CTOCR);
// /CTOCI/: word k is 1 when /CTOCR/ word k was fixed by a card.
inline fortran::Common<30> CTOCI;
XTAVO_JOB_BLOCK(CTOCI);
// /CTOCS/: three sets of nine systematic covariance terms.
inline fortran::Common<27> CTOCS;
XTAVO_JOB_BLOCK(CTOCS);
// /CTDUSE/: CTUSE values (1-4) and CTFINL values (5-8), 4-character words.
inline fortran::Common<8> CTDUSE;
XTAVO_JOB_BLOCK(CTDUSE);
// /CTLUSE/: LUSECV, LUSECW, LUSECJ, LUSECZ for matching (1-4), for the final fit (5-8).
inline fortran::Common<8> CTLUSE;
XTAVO_JOB_BLOCK(CTLUSE);
// /CTDMAC/: CTMACH values (1-3) and CTMVAD (4).
inline fortran::Common<4> CTDMAC;
XTAVO_JOB_BLOCK(CTDMAC);
// /CTLMAC/: LADDJV, matching order, ICTMUP, ICTAMB(1-3).
inline fortran::Common<6> CTLMAC;
XTAVO_JOB_BLOCK(CTLMAC);
// /CTIUSE/: z-constraint mode of the refit.
inline fortran::Common<1> CTIUSE;
XTAVO_JOB_BLOCK(CTIUSE);
// /CTCVCC/: the CV calibration ntuple switch.
inline fortran::Common<1> CTCVCC;
XTAVO_JOB_BLOCK(CTCVCC);
// /CTSTAT/: job statistics (1-37 integer counters, 38-53 real sums, 54-55 real counters).
inline fortran::Common<55> CTSTAT;
XTAVO_JOB_BLOCK(CTSTAT);

// The card words of the run options.
namespace ctprmo {
// /CTPRMO/ words set by CTDEBUG, CTPRINT, CTHIST and CTTIMER
constexpr int kDebugFirst = 1, kDebugLast = 2, kDebugOpt = 3;  // 3-7: debug switches
constexpr int kPrintFirst = 8, kPrintLast = 9, kPrintOpt = 10;  // 10-14: print options
constexpr int kHistJv = 15, kHistJw = 16, kHistJz = 17, kHistFit = 18, kHistAlign = 19, kHistD0 = 20;
constexpr int kInDebug = 21, kInPrint = 22, kHistSets = 23, kTimer = 24;
}  // namespace ctprmo
namespace ctmcut {
// /CTMCUT/ words, the matching roads and cuts (card CTMCUT)
constexpr int kRadvj = 1, kZmaxvj = 2, kRadwj = 3, kZmaxwj = 4, kRadzj = 5, kZmaxzj = 6;
constexpr int kRmvj = 7, kRmxyvj = 8, kRmzsvj = 9, kRmwj = 10, kRmxxwj = 11, kRmslwj = 12;
constexpr int kRmzj = 13, kRmxyzj = 14, kRmzszj = 15;
constexpr int kDphivj = 16, kDiszvj = 17, kDphiwj = 18, kDiszwj = 19, kDphizj = 20, kDiszzj = 21;
constexpr int kFambvj = 22, kFambwj = 23, kFambjz = 24, kCzyend = 25, kCzysys = 26, kCzycut = 27;
}  // namespace ctmcut
namespace ctfcut {
// /CTFCUT/ words, the final-fit cuts (card CTFCUT)
constexpr int kDrpcxy = 1, kDrpczs = 2, kSelfit = 3, kFracdp = 4;
constexpr int kD0mxzc = 5, kSdmxzc = 6, kZ0mxzc = 7, kSzmxzc = 8;
}  // namespace ctfcut
namespace ctvadp {
// /CTVADP/ words, the roads of adding CV hits (card CTVADD)
constexpr int kChmjva = 1, kExmjva = 2, kShmjva = 3, kGapjv = 4, kChimcj = 5, kRlmjvt = 6;
}  // namespace ctvadp
namespace ctocr {
// Layer n: thickness (radiation lengths) and radius (cm) of the layer of
// multiple-scattering bit n.
// /CTOCR/ words set by CTBMAG and CTOCAL
constexpr int kField = 1, kMass = 2;
constexpr int kThick4 = 3, kRad4 = 4, kThick2 = 5, kRad2 = 6, kThick1 = 7, kRad1 = 8;
constexpr int kThick8 = 9, kRad8 = 10, kThick16 = 11, kRad16 = 12;
constexpr int kBeamX = 13, kBeamY = 14, kBeamZ = 15, kSigX = 16, kSigY = 17, kSigZ = 18;
constexpr int kThick32 = 19, kRad32 = 20, kThick64 = 21, kRad64 = 22, kThick128 = 23, kRad128 = 24;
constexpr int kThick256 = 25, kRad256 = 26, kThick512 = 27, kRad512 = 28, kThick1024 = 29, kRad1024 = 30;
}  // namespace ctocr
namespace ctocs {
// Three sets of the covariance terms (1,1), (2,1), (2,2), (3,1), (3,2),
// (3,3), (4,4), (5,4), (5,5).
// /CTOCS/ words (card CTOCSY)
constexpr int kFitSet = 1, kBankSet = 10, kBankSet2 = 19;
}  // namespace ctocs
namespace ctuse {
// /CTDUSE/ words, the texts of CTUSE (1-4) and CTFINL (5-8)
constexpr int kUse = 1, kFinal = 5;
// /CTDMAC/ words, the texts of CTMACH (1-3) and CTMVAD
constexpr int kMach = 1, kMvad = 4;
// /CTLMAC/ words: LADDJV, the matching order, CTMUPD, CTAMB (4-6)
constexpr int kAddJv = 1, kOrder = 2, kMupd = 3, kAmb = 4;
// /CTIUSE/ words (card CTZCFIT)
constexpr int kZcFit = 1;
// /CTCVCC/ words (card CTCVCAL)
constexpr int kCvCal = 1;
}  // namespace ctuse

// /CTJMAP/: neighbours of the CJ tracks; word j the count (at most 20) of
// track j, word j + 200 k its k-th neighbour.
inline fortran::Common<200 * 21> CTJMAP;
XTAVO_JOB_BLOCK(CTJMAP);
// /CTCV2H/: per CV wire (1-18) and CJ track (1-200) the packed correction word.
inline fortran::Common<18 * 200> CTCV2H;
XTAVO_JOB_BLOCK(CTCV2H);

// ---- link areas (words 1-2 control) ----
// /CTLINK/: 3 CTTS, 4 CTTH, 5 CTHX, 6 CTHY, 7 CTHZ, 8 CTTR, 9 CTR1, 10 CTR2, 11 CTTX, 12 CTXE.
inline fortran::Common<12> CTLINK;
XTAVO_JOB_BLOCK(CTLINK);
// /CTLTMP/: 3 JVML, 4 JWML, 5 JZML, 6 MTOP, 7 TMPR, 8 CTCV, 9 CHIT, 12 CXYZ,
// 13 list being resolved, 14 CCOV, 15 CER1, 16 CER2, 17 COUT.
inline fortran::Common<17> CTLTMP;
XTAVO_JOB_BLOCK(CTLTMP);

namespace ct {

// /CTLINK/ words.
constexpr int kLCTTS = 3, kLCTTH = 4, kLCTHX = 5, kLCTHY = 6, kLCTHZ = 7, kLCTTR = 8, kLCTR1 = 9, kLCTR2 = 10,
              kLCTTX = 11, kLCTXE = 12;
// /CTLTMP/ words.
constexpr int kJVML = 3, kJWML = 4, kJZML = 5, kMTOP = 6, kTMPR = 7, kCTCV = 8, kCHIT = 9, kCXYZ = 12,
              kLIST = 13, kCCOV = 14, kCER1 = 15, kCER2 = 16, kCOUT = 17;
// /CTLUSE/ words.
constexpr int kUseCV = 1, kUseCW = 2, kUseCJ = 3, kUseCZ = 4, kFinCV = 5, kFinCW = 6, kFinCJ = 7, kFinCZ = 8;

constexpr int kMaxHits = 400;
constexpr float kDefaultField = 4.35f;
constexpr float kNoMatch = 999.0f;

// The hit code: sign(h) (|h| + 1000000 D + 10000000 Z + 100000000 X), D the
// detector (1 CV, 2 CJ, 3 CZ), Z set when the hit is out of the z-s fit, X
// when it is out of the x-y fit.
enum Detector { kCV = 1, kCJ = 2, kCZ = 3 };
constexpr int32_t hit_code(int32_t h, int det, bool no_z = false, bool no_xy = false) {
  // Summed wide: a hit number read from a damaged event must not overflow.
  const int64_t a = h < 0 ? -int64_t(h) : int64_t(h);
  const int64_t m = a + 1000000LL * det + (no_z ? 10000000 : 0) + (no_xy ? 100000000 : 0);
  return static_cast<int32_t>(h < 0 ? -m : m);
}
constexpr int hit_detector(int32_t code) { return int(((code < 0 ? -int64_t(code) : int64_t(code)) % 10000000) / 1000000); }
constexpr int32_t hit_number(int32_t code) {
  const int32_t m = (code < 0 ? -code : code) % 1000000;
  return code < 0 ? -m : m;
}
constexpr bool hit_in_xy(int32_t code) { return (code < 0 ? -code : code) < 100000000; }
constexpr bool hit_in_z(int32_t code) { return (code < 0 ? -code : code) % 100000000 < 10000000; }

// Transverse momentum and charge of a helix in the field b (kG).
float pt_of(float kappa, float b);
float charge_of(float kappa, float b);
// Words 34-40 of a track summary from its helix (words 11-15), field b, mass m.
void momentum_words(float* ts, float b, float m);

// The first-call and per-job state, as in a fresh job (tests).
void reset_state();

}  // namespace ct

// ---- processor entries and frame ----
void CTIKU();
void CTINIT();
void CTSETR();
void CTBAT();
void CTFIN();
void CTUPOC();
void CTUSER();
void CTCLEA();
void CTSAME();
void CTVJZT();
void CTPLOI();

// ---- bank tree ----
void CTBKFT();
void CTGETH(int nhit, const int32_t* codes, int mode, float* xyz, float* err, int& iok);
void CTGETP(int itrk, float par[5], float cov[15], int& ierr);
void CTGETL(int itrk, int& nhit, int32_t* codes, int& ierr);
void CTGETR(int itrk, int& nres, float* rxy, float* rzs, int& ierr);
void CTFETH(int itrk, int nmax, int& nhit, int32_t* codes, float* x, float* y, float* z, int& ierr);
void CTGMAT(int kj, int& nv, int& nw, int& nj, int& nz, int& iv, int& iw, int& iz, int& isv, int& isw,
            int& spare, int& isz, int& ierr);
void CTHITL(int iv, int isv, int iw, int isw, int kj, int spare, int iz, int isz, int32_t* codes, int nmax);
void CTHPAT(int mode, int itrk, int iopt, int32_t* pattern);
void CTHPA2(int mode, int nhit, const int32_t* codes, int iopt, int32_t* pattern);

// ---- final fit ----
void CTFIT1(int itrk, int nhit, int32_t* chit, float* cxyz, float* ccov, float* cer1, float* cer2, int& ifail);
void CTHEMI(int n, int& ngood, const float* x, const float* y, const float* sig);
void CTXRAD(int n, const float* x, const float* y, float tanl, float* xrad);
void CTZFIT(const float* s, const float* z, const float* sigz, int ncv, int ncj, int ncz, float& tanl, float& z0,
            float zcov[3], float* resz, float& chi2, int& ifail);
void CTARCZ(int isect, int n, float phi, float sign, const float* x, const float* z, float* out);
namespace ct {
// The CZ points of a track (the last ncz of its list) on the fitted helix:
// r-phi residuals and arc lengths, the arc lengths corrected for the CZ
// chamber the helix crosses; nothing when it misses the CZ cylinder.
void cz_arc_lengths(const float* helix, int ncz, const float* x, const float* y, float* res, float* s);
}  // namespace ct
void CTDRPH(int n, const float* resxy, const float* reszs, const float* xyz, float* cov, const float* errxy,
            const float* errzs, int maxxy, int maxzs, int& ndxy, int& ndzs);
void CTPUNT(int itrk);

// ---- hit preparation ----
void CTCVJM();
void CTVAGH(int kj, int kv, int& ncv, int32_t* codes, float* xyz, float* cov, int& iok);
void CTCV2T(int kj, int nv, const int32_t* codes, float* xyz, int& status);
void CTUPVH(int n, const int32_t* codes, const float* par, float* xyz, int& ok);
void CTUPJH(int n, const int32_t* codes, const float* rec, float* xyz, float* cov, int& ok);

// ---- z-constrained refit and extrapolation bank ----
void CTDOZC(int mode);
void CTFTTX(int itrk);

// ---- hit summary, statistics ----
void CTHWGT();
void CTSTAI();
void CTSTAF();
void CTSTAP();

// Jet-chamber track access (CJFPTP, CJHITL, CJGETR, CJGETH): tracking/jet/cj/cj.hpp.

// ---- matching set-up and extrapolation ----
// An extrapolated state is 27 words: point, unit direction and the packed
// 6 x 6 covariance of the six.
void CTMSET();
void CTADSY(const float* par, const float* cov, float* covout, int igrp);
void CTZUPD(const float* par, const float* cov, float* parout, float* covout);
void CTEXRD(float r2, float zlim, const float* par, const float* cov, float* x, int& istat);
void CTEXRJ(float r2, float zlim, float a3, float a4, const float* par, const float* cov, float* x, int& istat);
void CTEXTV(int itype, float r2, float zlim);
void CTEXVJ(int itype, float r2, float zlim);
void CTFXCT(int itrk, int itype, int& istat, int n, float* x, int& ierr);
void CTFXVJ(int j, int itype, int k, float* x, int& ifound);
// The monitoring copies of the raw CJ tracks at the CV cylinders (CJXV, CJXW)
// and their readers (CJXV, CJXZ).
void CTEXJV(int itype, float r2, float zlim);
void CTFXJV(int itrk, int& istat, int n, float* x, int& ierr);
void CTFXJZ(int itrk, int& istat, int n, float* x, int& ierr);

// ---- hit summary pieces ----
void CTHWCV(int32_t cvhits[12], int32_t cvwires[12], int32_t cvtot[4], int& iok);
void CTHWCJ(int32_t cjdigs[6], int32_t cjwires[6], int32_t cjtot[2], int& iok);
void CTHWPK(const int32_t cvhits[12], const int32_t cvwires[12], const int32_t cjdigs[6], const int32_t cjwires[6],
            const int32_t cvtot[4], const int32_t cjtot[2], int32_t out[7]);
void CTHWWR(int value, int nbits);

// ---- track selection and printouts ----
void CTRKCT(int itrk, int iopt, int& ok);
void CTPTRK(int lun);
void CTPRTH(int lun, int itrk, int iopt);
void CTPCOV(int lun, int itrk);
void CTPRH2(int lun, int itrk, int mode);

// ---- state comparison and ambiguities ----
void CTEM64(const float* x, const float* e6, float* e4);
void CTMCYL(const float* a, const float* b, float& chi, float& chixy, float& chiz);
void CTMERG(const float* a, const float* b, float& chi, float& chipos, float& chidir);
void CTAMBR(int itype);
void CTAMBM(int itype);
void CTAMGL(int itype);

// Adds to the packed covariance COV of the helix PAR the multiple scattering
// of each material cylinder of /CTOCR/ selected by a bit of |MASK| (1..2047
// below bit 2^28); a negative MASK takes it away again; bit value 2^28
// limits the change to the r-phi part, 2^29 to the s-z part. DONE returns
// the cylinder bits applied.
void QGADMS(const float par[5], float cov[15], int mask, int& done);

// ---- matching with the vertex chamber ----
void CTMJV();
void CTMJW();
void CTKAVJ(int j, int i, int k, float* xv, float r2, float zlim, int& ok);
void CTWMAT(int j, int k, const float* par, const float* cov, float& chi, int& ierr);
void CTMUPD(int itype);
// Single CV hits for CJ tracks without a CV track, and the check fit of the
// hits collected for one track (n is the number kept, 0 rejected).
void CTVADD();
void CTVCHK(int& n, int* banks, int32_t* codes, float* xyz, float* cov9, const float* par, const float* cov,
            int unused, const float* cuts, float rlmjvt);

// ---- matching with the z chambers ----
void CTMJZ();
void CTMAJZ(int itrk, const float* x, int iseg, float& chi, float& chiy, float& chiz, float* xd);
void CTEXTZ(int& iret);
void CTEXJZ(int itrk, int& iret);
void CTSEXY(int itrk, int kind, int ndw, const float* x, int istat, int& ierr);
