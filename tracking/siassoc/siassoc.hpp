// The silicon association (CS): its blocks and the routines other
// subsystems call.
#pragma once
#include <cstdint>
#include <string>

#include "fortran/common.hpp"
#include "fortran/job_state.hpp"

// /CSCXUS/: word 1 the input code of CS, coded as the CX track source: 1
// unconstrained CT tracks, 5 CT tracks, 0 unconstrained DST tracks, 4 DST
// tracks; 0 or 4 means the DST.
struct CscxusBlock {
  int32_t input = 1;
};
inline CscxusBlock CSCXUS;
XTAVO_JOB_VALUE(CSCXUS);

// /CSFFRD/: the CS card values, each word an integer, a real or four
// characters as typed. Word 1456 is CSPAT4 word 1 copied at set-up.
inline fortran::Common<1456> CSFFRD;
XTAVO_JOB_BLOCK(CSFFRD);
namespace csff {
constexpr int kDebug = 1;       // CSDEBUG, 20
constexpr int kFlags = 21;      // CSFLAGS, 20
constexpr int kPatrec = 41;     // CSPATREC, 20
constexpr int kBat = 61;        // CSBAT, 20 process keywords
constexpr int kPrint = 81;      // CSPRINT, 20
constexpr int kRes = 101;       // CSRES, 20
constexpr int kHist = 121;      // CSHIST, 50
constexpr int kQual = 171;      // CSQUAL, 20
constexpr int kTrksel = 191;    // CSTRKSEL, 20
constexpr int kOutput = 211;    // CSOUTPUT, 20
constexpr int kKeep = 231;      // CSKEEP, 20
constexpr int kVertex = 251;    // CSVERTEX, 20
constexpr int kFits = 271;      // CSFITS, 20
constexpr int kSmear = 291;     // CSSMEAR, 20
constexpr int kExtrap = 311;    // CSEXTRAP, 20
constexpr int kScan = 331;      // CSSCAN, 20
constexpr int kInput = 351;     // CSINPUT, 20
constexpr int kPat4 = 371;      // CSPAT4, 1000: a set number or a pass table
constexpr int kPat4Words = 1000;
constexpr int kStep = 1371;     // CSSTEP, 20
constexpr int kDump = 1391;     // CSDUMP, 25
constexpr int kStats = 1416;    // CSSTATS, 20
constexpr int kOcsy = 1436;     // CSOCSY, 20
constexpr int kPat4Copy = 1456; // CSPAT4 word 1 as the set-up found it
// Word k (1-based) of the card starting at word first.
constexpr int w(int first, int k) { return first + k - 1; }
}  // namespace csff
inline int32_t& csff_i(int first, int k) { return CSFFRD.I(csff::w(first, k)); }
inline float& csff_r(int first, int k) { return CSFFRD.R(csff::w(first, k)); }

// /CSLOGI/: the process flags (1 selected).
inline fortran::Common<11> CSLOGI;
XTAVO_JOB_BLOCK(CSLOGI);
namespace cslogi {
constexpr int kFitt = 1, kXtrp = 2, kDump = 3, kSmea = 4, kPatr = 5, kVrtx = 6, kPrnt = 7, kHist = 8, kDrop = 9,
              kCtrk = 10, kOutp = 11;
}

// /CSDBUG/: the debug levels of the current event: 1 fits, 2 extrapolation,
// 3 smearing, 4 association, 5 silicon vertex, 6 track selection,
// 7 histograms, 8 roll-out print, 9 CX vertex update, 10 general.
inline fortran::Common<10> CSDBUG;
XTAVO_JOB_BLOCK(CSDBUG);

// /CSZBIO/: the I/O characteristics of the CS banks.
inline fortran::Common<20> CSZBIO;
XTAVO_JOB_BLOCK(CSZBIO);
namespace cszb {
constexpr int kCsbh = 1, kCsbp = 2, kCscf = 3, kCsct = 4, kCshi = 5, kCspm = 6, kCsc = 7, kCscd = 8, kCss = 9,
              kCsst = 10, kCssh = 11, kCssi = 12, kCssl = 13, kCssu = 14, kCssj = 15, kCstt = 16, kCsvx = 17,
              kCsxt = 18, kCsxx = 19, kQgcs = 20;
}

// /CSLINC/: the CS link area, all structural links.
inline fortran::Common<115> CSLINC;
XTAVO_JOB_BLOCK(CSLINC);
namespace cslk {
constexpr int kCsct = 3, kCscf = 4, kCsfr = 5, kCsrr = 6, kCsfi = 7, kCshi = 8, kQgcs = 9, kCsxr = 10, kCskb = 11,
              kCsvx = 12, kCszr = 13, kCsxt = 14, kCsha = 15, kCsxx = 16, kCspm = 17, kCswr = 27, kCshh = 34,
              kCstt = 40, kCszz = 41, kCsss = 42, kCsw1 = 47, kCsw2 = 48, kCsro = 49, kMcTruth = 51, kCsvt = 54,
              kCsth = 55, kCsst = 56, kCssh = 57, kCssi = 58, kCssj = 59, kCssl = 60, kCssu = 61, kCscd = 63;
// The save tables of CSSAVE: ten slots each for CSCT, CSCF, CSXT, CSHI, SIHI.
constexpr int kSaveCsct = 66, kSaveCscf = 76, kSaveCsxt = 86, kSaveCshi = 96, kSaveSihi = 106;
}  // namespace cslk

// /CSRADX/: the discrete material of the fits: thickness (radiation
// lengths) words 1-10 and radius (cm) words 11-18 of CV foil, CV to CJ,
// CJ to CZ, (unused), silicon barrel (thickness only), SI to CV, inner and
// outer beam pipe, CV axial and stereo gas.
inline fortran::Common<18> CSRADX;
XTAVO_JOB_BLOCK(CSRADX);

// Work blocks of the fits and the geometry summary, cleared at start-up.
inline fortran::Common<2> CSBILF;
XTAVO_JOB_BLOCK(CSBILF);
inline fortran::Common<2> CBD3PI;
XTAVO_JOB_BLOCK(CBD3PI);
inline fortran::Common<144> CSGEOM;
XTAVO_JOB_BLOCK(CSGEOM);

// /CSGASC/: the tracks a hit was given to (CSGASS mode 2): word 1 their
// number, words 2-11 the first ten tracks in increasing order.
inline fortran::Common<11> CSGASC;
XTAVO_JOB_BLOCK(CSGASC);

// Set-up: start-up (banner, cards and their defaults, link area), the run
// parameters after the cards, their printout (1 processing, 2 association,
// 0 both) and the constants of association algorithm 4.
void CSINIR();
void CSSETR();
void CSSEPR(int imode);
void CSSEP4();
// One pass of algorithm 4 into the first free entry of the CSPAT4 table.
void CSP4IT(const std::string& view, float x1, float x2, float x3, float x4, const std::string& opt1,
            const std::string& opt2);
// The 8-character name of a fit's hit-count code (for example "SICVCJCZ").
void CSNAME(int icode, std::string& name);

// The CS event step and its companions.
void CSBAT();
void CSZEBR();
void CSSAVE(int iflag);
void CSTIME(int istage);
void CSSCAN();
void CSHIST();
void CSDROP();
void CSFIN();

// The track stage: the vertices without silicon, the CSCT banks, the cuts
// of one track record (iok 1 passes), the truth of simulated tracks.
void CSCTRK();
void CSCTCX();
void CSCTFI();
void CSCTQU(const int32_t* in, const float* re, int& iok);
void CSCTCH();
// The simulated track and true point of jet-chamber hit icode (iok 1 found).
void CSCJMC(int icode, int& ktrk, float& x, float& y, float& z, int& iok);
// The secondary-vertex classes of the tracks.
void CSSECV();
// The decaying b hadrons, charm hadrons and tau leptons (tree entries, ten
// of each at most), the vertex an entry comes from (the hadron, tau or
// long-lived hadron decaying there, or jmv the primary particle) and the
// products of the primary vertex (jtrvx 0) or of the decay of entry jtrvx:
// their point, counts and list (positive, negative, then neutral; room 200).
void CSTRBD(int& nb, int32_t* jb, int& nd, int32_t* jd, int& ntau, int32_t* jtau);
void CSTRVX(int jtree, int& jb, int& jd, int& jtau, int& jdif, int& jmv);
void CSTRVT(int jtrvx, float* vtx, int& ntot, int& npos, int& nneg, int32_t* list);
// The truth of silicon hit ihit: its first cheat hit, simulated track and
// CS track, iwrong 1 for a z hit whose cheat hit is on another detector
// (all -1 without truth, 0 without a cheat hit).
void CSTTRU(int ihit, int& icheat, int& kine, int& itrk, int& iwrong);
// Where simulated track itrk crosses radius r (ierr 0 found, 1 not).
void CSBPIP(int itrk, float r, float& phi, float& z, int& ierr);
// The true hit of simulated track igtrak in a barrel and view (1 r-phi,
// 2 z): ihit > 0 the hit, 0 none, < 0 an error.
void CSHTRU(int igtrak, int ibar, int iview, int& icheat, int& ihit);
// The relation of TREE particles ia and ib: -1 no truth or a bad number,
// 0 ia is no ancestor of ib, 1 it is, 2 and ib starts where ia ends.
void CSTRPA(int ia, int ib, int& irel);

// The other stages of the event.
void CSSISM();
void CSCTSM();
// The fits: the stage (1 first fit, 2 with silicon), one variant for all
// tracks, the space point and errors of a silicon hit pair (ierr 0 good,
// < 0 usable, > 0 not), the errors of the way back to the vertex, and the
// fit bank of the current stage with its parameter sets A, B and C and the
// counts nCV, nCJ, nCZ, NSI, SI r-phi and z patterns, nCVax, nCVst.
void CSFITT(int ictcs);
void CSFIT1(int ikb, int isi, int icv, int icj, int icz);
void CSGETH(int itrk, int ihrp, int ihz, float* xloc, float* xglob, float* err, int& isidet, int& ierr);
void CSVTXE(int ictcs);
// The Gaussian fit of 1-D histogram id (chi2 -1 and zeros when not made).
void CSFITG(int id, float& mean, float& sigma, float& emean, float& esigma, float& chi2);
// The per-point quantities of a fit handed to its fit bank (any may be
// absent: zeros are stored): r-phi and z residuals, the point, arc length,
// r-phi and z weights, angle, radiation lengths and the r-phi error.
struct CsFitPoints {
  const float *resxy = nullptr, *resz = nullptr, *x = nullptr, *y = nullptr, *z = nullptr, *s = nullptr,
              *sigxy = nullptr, *sigz = nullptr, *alpha = nullptr, *xms = nullptr, *work = nullptr;
};
// Stores one fit of track itrk (hit-combination code icomb, fit code
// ifcode) below its CSCT, the largest code first: the central-track helix,
// the fitted one and the one handed on, each with its covariance, the eight
// hit counts and, for npt > 0, the per-point banks.
void CSCFFI(int itrk, int ifcode, int icomb, int npt, const int32_t* ihit, const float* partrk,
            const float* errtrk, const float* parfit, const float* errfit, const float* partun, const float* errtun,
            const int32_t* nhit, const CsFitPoints& pts = {});
// /CSHIT3/: nine words per fit point from the fitter, kept with a fit when
// asked for.
constexpr int kCshit3Points = 400;
inline fortran::Common<9 * kCshit3Points> CSHIT3;
XTAVO_JOB_BLOCK(CSHIT3);
// The silicon primary vertex, the vertex constraint, the fit printout.
void CSPRIM();
void CSVCON(int isel, int ictcs);
void CSPTRK(int itrk, int iopt);
// Extrapolation and association: the stages, the candidates, the
// extrapolations to the barrel cylinders and to the detectors, the
// algorithms (1 true hits, 2 nearest, 4 main, 5 from the DST) and the
// recording of one assignment (itrk 0 prepares algorithm isi).
void CSXTRP();
void CSPATR();
void CSCHIT();
void CSXTPB();
void CSXTPD();
void CSPATT();
void CSPATN();
// The nearest r-phi and z hit of barrel ibar to track itrk's extrapolation
// (0 none); isi > 0 skips hits that algorithm already gave a track.
void CSNRST(int isi, int itrk, int ibar, int& ihitxy, int& ihitz);
void CSPAT4();
// Algorithm 4's candidate matches (pairs and single hits with their gap
// significances), one pass of it in view ipatxz with candidate cuts cn, cd
// and veto cuts vn, vd (cm) and option letters, and the signed distance of
// a wafer point (local measuring coordinate xloc[0]) from track itrk's
// extrapolation (idet 0 r-phi, else that wafer's z; ierr 0 found).
void CSPATC();
void CSPATA(int ipatxz, float cn, float cd, float vn, float vd, const std::string& opts);
void CSDSDZ(int itrk, int ladder, int idet, const float* xloc, float& ds, float& dsig, int& ierr);
void CSQGAS();
void CSPASS(int isi, int itrk, int ihit, int ipatxz, int iwarn, int& ierr);
void CSHICL();
void CSPXTP(int itrk);
void CSSTHA(int isi, int iflag);
// The scattering of a material cylinder (radius r, x0 radiation lengths)
// added to a packed covariance: mode 1 keeps the z block, 2 the r-phi block.
void CSPIPE(const float* helix, float mass, float b, float r, float x0, float* cov, int mode);
// The crossing of the line through p along dir with a wafer plane given by
// its four corners (1, 2 and 3, 4 opposite); false, pnew = p, when the line
// runs parallel to the plane.
bool CSPLAN(const float* p, const float* dir, const float* corners, float* pnew);
// The signed distance of p from the plane through a, b and c (99999 when
// they are collinear).
void CSPPLA(const float* a, const float* b, const float* c, const float* p, float& dist);
void CSOUTP();
// The output stage's parts: the refits into the CT banks or CTRK blocks, the
// DST association bank, the CX vertex remade from the refitted tracks, the
// silicon hits updated from the tracks.
void CSCTUP();
void CSCSQG();
void CSCXUP();
void CSSIUP();
// The vertex constraint of fit set ift (1 first, 2 second fits): ixz 1 x-y,
// 2 z, 3 both, to vertex vtx with packed covariance vcov.
void CSCVTX(int ift, int ixz, const float* vtx, const float* vcov);
void CSVERT();
// The two halves of the vertex study, and a covariance c (3 x 3) turned
// into the frame whose first axis is the direction (dx, dy, dz).
void CSVRTX();
void CSVTXT();
void CSVXER(const float* c, float dx, float dy, float dz, float* out);
void CSPRNT();
// Printouts: the gap and dead-region table, the candidate hits per track.
void CSPDED();
void CSPHIT();
void CSDUMP();
// The field of the event and the material table of its experiment.
void CSBMAG();
void CSMATE();
// The silicon side: geometry summary and dead regions, hits, cheat hits,
// smeared hits.
void CSSIGE();
void CSDEAD();
void CSSIHI();
void CSSIMC();
// After the association: every associated r-phi hit put where its track
// crosses the strip (the track's z).
void CSSIUP();
void CSBPCH();
void CSNTUP();
void CSPSTA();
void CSHBSU(const std::string& name);
void CSHIF8();
// The Gaussian fit of histogram id: mean, width, their errors and the
// chi-square (-1 and zeros when it is not made).
void CSFITG(int id, float& mean, float& sigma, float& emean, float& esigma, float& chi2);
// The CS commands under /CD/CS and their action routine.
void CSIKU();
void CSKUGO();
// Printouts: the association table (itrk 0 all, -1 the tracks algorithms 1
// and 4 assign differently), the candidates (iview 0 both), the silicon
// vertex fits, the simulated tracking steps, the rollout of algorithm isi
// between two azimuths (degrees).
void CSPPAR(int itrk);
void CSPSPM(int itrk, int iview);
void CSPVTX();
void CSPSTP();
void CSPROL(int isi, float phimin, float phimax);

// The fit engine: points ifirst to nlast of the ordered list (silicon, CV
// axial, CV stereo, CJ, CZ; codes, x y z, 3x3 errors) fitted by method ikb
// (1-5) from the start helix and covariance; the result in helix and cov,
// residuals, arc lengths, chi-squares, one-dimensional errors, angles and
// scattering terms per point; ifail 0 on success. noupd 1 keeps the points.
void CSFIT2(int ifirst, int nlast, int ikb, const int32_t* codes, float b, float* xyz, float* err, float* helix,
            float* cov, float* resxy, float* resz, float* s, float& chi2xy, float& chi2z, int& ifail, float* sigxy,
            float* sigz, float* alpha, float* xms, float* work, int noupd);

// The hit that association algorithm isi (0: the last with results) gave
// track itrk in a barrel and view (1 r-phi, 2 z), mode 1; the tracks given
// hit ihit, mode 2. ierr -2 no CS, SI or geometry (or no such hit), -1 no
// results, 0 success, n >= 2 tracks found in mode 2.
void CSGASS(int isi, int ibar, int& itrk, int& ihit, int iview, int mode, int& ierr);
// The 27-word extrapolation record of track itrk: ixt < 0 to the cylinder of
// barrel -ixt, > 0 to the first detector crossed in barrel ixt, 0 to the
// ladder of hit ihit. ist 1 no track or fit, -1 no such record, 0 found.
void CSGETE(int itrk, int ixt, int ihit, float* xt, int& ist);
// The residual of hit ihit from track itrk (r-phi for an r-phi hit, z for a
// z hit) and its significance; ierr 0 found, 1 not (res and sig 999).
void CSTKHI(int itrk, int ihit, float& res, float& sig, int& ierr);

// /CSHSC8/: word 1 the number NP of momentum points of set 8 (at most 20),
// words 2 to NP+1 the code of each point (the momentum in MeV, 900,000
// added for points of the second kind).
inline fortran::Common<21> CSHSC8;
XTAVO_JOB_BLOCK(CSHSC8);

namespace cs {
// First-call and kept-across-events state of the CS routines (tests).
void reset_state();
// /CSLINC/ declared to the store (once per store).
void declare_links();
// The debug condition of most CS messages: event level above 1 or the
// general debug word set.
bool debug();
// The monitoring histogram sets 1-9, A, B, C and M that CSHIST fills, in
// its code order. The monitoring sits above the association, so the program
// sets them; a set left unset is not filled.
inline void (*histogram_sets[13])() = {};
}  // namespace cs
