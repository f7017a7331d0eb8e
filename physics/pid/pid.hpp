// The identification library (ID): electrons and muons among the DST's
// central tracks, per-event detector status and its requirements, and the
// K0-short, Lambda and photon-conversion finders; with it the b-tagging
// library's (BT) routines other subsystems call.
#pragma once
#include <cstdint>

#include "fortran/common.hpp"
#include "fortran/job_state.hpp"

// Monte-Carlo truth: the TREE number of the mother of a TREE particle, 0
// when it has none or on error.
int BTMAMA(int itree);

// ------------------------------------------------------------------ frame
// Detector order of every status word and table.
namespace iddet {
constexpr int kCV = 1, kCJ = 2, kCZ = 3, kTB = 4, kPB = 5, kEB = 6, kPE = 7, kEE = 8, kHT = 9, kHS = 10, kHP = 11,
              kMB = 12, kME = 13, kFD = 14, kSI = 15;
constexpr int kCount = 15;
constexpr int kLastExperiment = 15;  // the highest experiment with status tables
// The printed header of a row of 15 statuses.
inline constexpr const char* kHeader = " CV CJ CZ TB PB EB PE EE HT HS HP MB ME FD SI";
}  // namespace iddet

// /IDALVR/: the status (0-3, higher is better) of each detector for the
// current event; 3 for every detector in simulated events.
inline fortran::Common<15> IDALVR;
XTAVO_JOB_BLOCK(IDALVR);
// /IDALCT/: 1-320 the IDTEXT card (160 options of 8 characters), 321 IDSTON.
inline fortran::Common<321> IDALCT;
XTAVO_JOB_BLOCK(IDALCT);
namespace idal {
constexpr int kText = 1, kTextWords = 320, kStatusOn = 321;
}
// /IDTFCT/: the time-of-flight quality cuts.
inline fortran::Common<7> IDTFCT;
XTAVO_JOB_BLOCK(IDTFCT);
namespace idtf {
constexpr int kD0 = 1, kZ0 = 2, kCj = 3, kCz = 4, kCv = 5, kPtMin = 6, kDz = 7;
}

// The library's initialisation (opt: blank, "AL" or "PA" both particle
// types, "EL" or "MU" one of them) and run set-up.
void IDINIT(const char* opt = " ");
void IDSETR();
// Electron ("EL") or muon ("MU") identification of CTRK block ictrk with
// the cut groups of the mask isel (0: the ELSEL or MUSEL card): iflag 1
// when it passes.
void IDPART(int ictrk, const char* ctype, int isel, int& iflag);
int IDEXP();
void IDSTAT();
void IDSTFF(int iexp, int& ierr);
void IDSTMC();
void IDALIN();
void IDALSE();
void IDTFIN();
void IDTFSE();

// ------------------------------------------------------------- electrons
// /IDELCT/: the electron cards, the status requirements ELSTAT and the
// per-experiment defaults ELSTST.
inline fortran::Common<2629> IDELCT;
XTAVO_JOB_BLOCK(IDELCT);
// /IDELDF/: switches of the simulated-event modification and the network
// gating.
inline fortran::Common<8> IDELDF;
XTAVO_JOB_BLOCK(IDELDF);
namespace idel {
constexpr int kSel = 1, kAccMask = 2;  // ELACCM(g) at word 2 + g
constexpr int kEbTh = 12, kEbTw = 13, kPbTh = 14, kEeTl = 15, kEeTh = 16, kPeTl = 17, kPeTh = 18;
constexpr int kNdxL = 19, kNczL = 20, kDxnL = 21, kDxnH = 22, kIsoS = 23, kIsoL = 24, kEpbS = 25, kEpbL = 26,
              kEpbH = 27, kPsbS = 28, kPsbL = 29, kPsbM = 30, kCdfH = 31;
constexpr int kFdxL = 32, kDdxL = 33, kDdxH = 34, kDph1 = 35, kDthH = 39, kEpeL = 40, kEpeH = 41, kPseS = 42,
              kPseL = 43, kPseM = 44, kStbS = 45, kStes = 46;
constexpr int kStat = 47;    // ELSTAT(k, g) at word 46 + 15g + k
constexpr int kStst = 347;   // ELSTST(k, g, e) at word 346 + k + 15g + 150(e-1)
constexpr int kClsS = 2597, kMczL = 2598, kMczS = 2599, kMdxL = 2600, kMdxS = 2601, kDxmL = 2602, kDxmH = 2603,
              kDxmS = 2604, kEpnL = 2605, kEpnH = 2606, kEpnS = 2607, kEpnF = 2608, kStsS = 2609;
constexpr int kEdnL = 2610, kFrcL = 2611, kEndS = 2612, kDtwH = 2613, kNblH = 2614, kWdxL = 2615, kEcpL = 2616,
              kEcpH = 2617, kStwS = 2618;
constexpr int kNn3L = 2619, kNn5L = 2620, kStNn = 2621, kInn = 2622, kNnNb = 2623, kNn6L = 2624, kNn7L = 2625,
              kNn8L = 2627, kCvNn = 2629;
constexpr int kGroups = 10;
inline int stat(int k, int g) { return 46 + 15 * g + k; }
inline int stst(int k, int g, int e) { return 346 + k + 15 * g + 150 * (e - 1); }
// /IDELDF/ words: the E(cone)/p definition, the network switches.
constexpr int kEpnD = 1, kMczD = 2, kMdxD = 3, kMczX = 4, kMdxX = 5, kNnPd = 7, kNnTd = 8;
}  // namespace idel

// /IDELVR/: the 58 electron variables of the last filled track (-999: not
// computable).
inline fortran::Common<58> IDELVR;
XTAVO_JOB_BLOCK(IDELVR);
// /IDESAV/: variables 1-55 of every filled track up to number 200, the
// track varying fastest.
inline fortran::Common<11000> IDESAV;
XTAVO_JOB_BLOCK(IDESAV);

void IDELIN();
void IDELFL(int ictrk);
void IDELID(int ictrk, int isel, int& iflag);
void IDELPT(int ictrk);
void IDELCU(int idsel, int& iflag);
void IDELST(int idsel, int& iok);

// ------------------------------------------------------------------ muons
// /IDMUCT/: the muon cards, MUSTAT and the defaults MUSTST.
inline fortran::Common<3098> IDMUCT;
XTAVO_JOB_BLOCK(IDMUCT);
namespace idmu {
constexpr int kSel = 1, kMacM = 2, kI90L = 3, kI90H = 4, kE90S = 5, kNhcL = 6, kLhcL = 7, kNmbL = 8, kChiH = 9,
              kCphH = 10, kJfzS = 11, kIerS = 12, kWrkL = 13, kNdxL = 14, kRntL = 15, kMwtL = 16, kMwtF = 17,
              kEwtS = 18, kMulH = 19, kMulF = 20, kHolS = 21, kCbsH = 22, kBesS = 23, kMisH = 24, kMisS = 25,
              kEbsS = 26, kHcal = 27;
constexpr int kStat = 28, kWork = 208, kStst = 388;
constexpr int kStatusSwitch = 3087;  // MUSTgS of group g (1-11) at word 3087 + g
constexpr int kGroups = 12;
inline int stat(int k, int g) { return 27 + k + 15 * g; }
inline int stst(int k, int g, int e) { return 387 + k + 15 * g + 180 * (e - 1); }
}  // namespace idmu

// /IDMUVR/: the 56 muon variables of the last filled track.
inline fortran::Common<56> IDMUVR;
XTAVO_JOB_BLOCK(IDMUVR);

void IDMUIN();
void IDMUFL(int ictrk);
void IDMUID(int ictrk, int isel, int& iflag);
void IDMUCU(int isel, int& iflag);
void IDMUST(int isel, int& iok);

namespace id {
// The library's remembered state (first calls, saved run and event, the
// experiment of the loaded tables, the listing flags) forgotten and every
// card back at its default, as in a fresh job (tests, benchmarks).
void reset();
}  // namespace id

// A track state (x, y, z, unit direction, momentum) of charge q moved along
// its helix to the cylinder of radius r or the planes z = +-zmax, whichever
// it meets first: the state there, the path length and the surface (1 the
// cylinder, 2 a plane, 0 not moved).
void IDHELX(const float* state, float charge, float r, float zmax, float* state2, float& s, int& icode);
// The muon chambers' acceptance of a direction (cos theta, phi in degrees):
// within the barrel's coverage (LLGMB) or the end caps' (LLGME).
bool LLGMB(float cost, float phi);
bool LLGME(float cost, float phi);
// ---------------------------------------------------------- cone energies
// Cone energies (GeV, on the scale of the track's cluster) around a track
// from the block energies of the event: the first cone the blocks of the
// window around the impact, the second with their neighbours; isel 1 takes
// only blocks of the track's cluster. Block counts coded K * 10000 + M * 100
// + L (first cone, window, second cone). IDCONE: barrel, end-cap and sum
// (iflag 1 barrel, 2 end cap, 3 both, 0 none); IDECON: the barrel alone.
void IDCONE(int ictrk, int isel, int& iflag, float* econe, float* econe2, int* nblk);
void IDECON(int ictrk, int isel, float& econe, float& econe2, int& nblk);
// Barrel blocks in a window (ishape 0 rectangle, 1 ellipse) around a
// direction, the nearest first (n -1: bad window); end-cap blocks along and
// around a direction to a depth; at most nmax of either.
void IDEBNB(float theta, float phi, int* list, int& n, int ishape, float dth, float dph, int nmax = 100);
void IDEENB(float p, float theta, float phi, int ishape, float depth, float dx, float dy, int* list, int& n,
            int nmax = 100);
// The energy (MeV) of a barrel or end-cap block, 0 when absent.
void IDEBEN(int icode, float& e);
void IDEEEN(int icode, float& e);
// The block codes (at most 100) of ECAL cluster iclus; ierr 1 on failure.
void IDEBCL(int iclus, int* list, int& n, int& ierr);
// /IDBLKS/: the 5x5 end-cap block square around an impact, 25 entries of
// x, y, z and energy (MeV): 1 the impact block, 2-9 its neighbours, 10-25
// the outer ring clockwise from above the left neighbour; 0 where no block.
inline fortran::Common<100> IDBLKS;
XTAVO_JOB_BLOCK(IDBLKS);
// The square around the impact point (x, y, z) of track ictrk (ifound 1
// when built), its energies (ireg 1 barrel, else end cap), the background-
// subtracted core energy (GeV), the layout of an end-cap column (rows
// iymin..iymax holding row iy, 0 0 for none), the energy of the barrel
// block in a direction or the end-cap block at a position, and the sector
// (1-16 of 22.5 degrees, counter-clockwise from 0) of a direction.
void IDEEFD(float x, float y, float z, int ictrk, int& ifound);
// Distances along direction u from point p to the end-cap glass faces on
// the side u heads to: face 1 the front, face 2 the back (iface 0 and
// 99999.99 when not reached).
void IDEELN(const float* p, const float* u, int& iface1, int& iface2, float& d1, float& d2);
void IDGTNG(int ireg);
void IDGECR(int ictrk, int ireg, float x, float y, float z, float& ecor);
void IDEEIY(int ix, int iy, int& iymin, int& iymax);
void IDEBNG(float theta, float phi, float& e);
void IDEENG(float x, float y, float z, float& e);
int IDGESC(float ax, float ay);
namespace id {
// Whether the event holds barrel or end-cap block energies.
bool has_block_energies();
}  // namespace id
// ----------------------------------------------------- conversion network
// /NNCVCO/: 1 ready flag, 2-101 the weights of the 9-10-1 network (hidden
// node by node over the inputs, then the output over the hidden nodes),
// 102-112 the thresholds (hidden, output), 113-121 the input scales,
// 122-124 the node counts.
inline fortran::Common<231> NNCVCO;
XTAVO_JOB_BLOCK(NNCVCO);
namespace nncvco {
constexpr int kW = 2, kK = 102, kSig = 113, kDim = 122;
}
// The conversion partner of track ictrk by the conversion network: the best
// partner (0 none) and its output (0 none); the nine pair variables of a
// track and a partner (iok 1 for a candidate pair), the network's output on
// them and its loading.
void IDNCON(int ictrk, int& ipart, float& outmax);
void IDCVFL(int ictrk, int jctrk, float* x, int& iok);
float IDCVOU(const float* x);
void IDCVIN();
// ------------------------------------------------------ end-cap presampler
// /IDPEBT/: 1 on-mask of the large chambers, 2 of the small ones, 3 and 4 the
// large and small chamber bits of the direction last tested.
inline fortran::Common<4> IDPEBT;
XTAVO_JOB_BLOCK(IDPEBT);
// Whether block n of type ctyp ("CTRK", "ECAL", "HCAL", "MUON") points into a
// live end-cap presampler chamber: -10 no DST, -1 simulated, 0 live, 1 outside
// the presampler, 2 dead chamber or unknown type, 3 no such block.
void IDPEAC(const char* ctyp, int n, int& iacc);
void IDPEON();
void IDPEOF(const char* side, const char* size, int isect);
void IDPEHT(float phi, float cost, int& iacc);
// --------------------------------------------------------------- finders
// The Lambda finder's cards, declared at the display's initialisation.
void IDLAIN();

// Photon-conversion finder for track ictrk (ictddx 1: the electron dE/dx
// test on it too): the partner (999 none), the signed conversion radius, the
// smaller first-measured radius of the pair, the pair quality (smaller is
// better; 999 none) and the class: 0 none, 1 loose, 2 good, 3 good and
// outside the inner detectors.
void IDGCON(int ictrk, int ictddx, int& ipart, float& rconv, float& rfirst, float& qual, int& iconv);
// K0-short daughters: nk0 tracks in increasing order in list, which holds n
// entries (all cleared first).
void IDK0CT(int& nk0, int* list, int n);
// The Lambda finder: the candidates of the event in /IDLAVR/, with the
// generated Lambdas appended for simulated events (IDLAMC); its banner, and
// the primary vertex it takes (ierr -7, + 4 beam spot found, + 2 fitted).
void IDLAID();
void IDLAMC();
void IDLAPR();
void IDPRFD(float* xyz, float* cov, int& ierr);

// /IDLACT/: the Lambda cards (1-20 reals, 21-24 integers).
inline fortran::Common<24> IDLACT;
XTAVO_JOB_BLOCK(IDLACT);
// /IDLAXX/: the primary vertex x, y, z and its packed covariance.
inline fortran::Common<9> IDLAXX;
XTAVO_JOB_BLOCK(IDLAXX);
// /IDLAVR/: 1 found candidates, 2 generated entries after them, 3 the most
// entries seen; entry k: integers 8k-4..8k+3 (1 proton track, 2 pion
// track, 3 dE/dx code, 4 z code, 5 decay-point choice, 6 +1 Lambda -1
// anti-Lambda, 7 the linked entry, 8 the between-the-tracks flag), reals
// 789+14k+j, decay point 2200+3k+j, four-momentum and mass 2498+5k+j.
inline fortran::Common<3003> IDLAVR;
XTAVO_JOB_BLOCK(IDLAVR);
namespace idlavr {
constexpr int kMaxEntries = 100;
inline int track(int k, int which) { return IDLAVR.I(8 * k - 4 + which - 1); }
}  // namespace idlavr
namespace idla {
// /IDLACT/ words, the Lambda cards (LMCUTS 1-15, LMFLAG 21-24, and one card per word)
constexpr int kCtht = 1, kPxy = 2, kXt = 3, kD0 = 4, kD0sm = 5, kD0pi = 6, kD0pr = 7, kCthp = 8, kMee = 9;
constexpr int kZchi = 10, kPhi1 = 11, kPhi2 = 12, kPhi3 = 13, kPbmn = 14, kPbmx = 15, kCthl = 16, kMinr = 17;
constexpr int kMaxr = 18, kUpst = 19, kBtwr = 20, kDxpr = 21, kDxpi = 22, kCinh = 23, kBxfl = 24;
}  // namespace idla

