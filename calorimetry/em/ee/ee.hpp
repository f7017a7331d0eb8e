// EE: the end-cap lead-glass calorimeter. Two end caps (1 at negative z, 2
// at positive z) of 1132 blocks each, read out by 1248 channels; the
// processor turns the raw EERA banks into block charges, block energies
// (EENG), coarse and fine clusters with corrected energies and directions.
#pragma once
#include <cstdint>

#include "fortran/common.hpp"
#include "fortran/job_state.hpp"

// ---------------------------------------------------------------- blocks

// /EECFFR/: the 22 data cards, one word range each.
inline fortran::Common<479> EECFFR;
XTAVO_JOB_BLOCK(EECFFR);
namespace eef {
constexpr int kHi = 1, kBa = 4, kCl = 24, kUs = 30, kPa = 80, kBc = 90, kDump = 110, kPr = 120;
constexpr int kAc = 130, kPe = 150, kLm = 160, kLa = 170, kLe = 180, kSm = 190, kOcRead = 200;
constexpr int kOcWrit = 210, kBhabha = 220, kCal = 240, kMoni = 250, kDead = 260, kPbins = 270;
constexpr int kTrig = 470;
// Word of value k (from 1) of the card starting at `first`.
constexpr int value(int first, int k) { return first + k - 1; }
}  // namespace eef
// Card value k of the card starting at word `first`.
inline int32_t& eei(int first, int k) { return EECFFR.I(eef::value(first, k)); }
inline float& eer(int first, int k) { return EECFFR.R(eef::value(first, k)); }

// /EEBNKD/: nine bank descriptors of five words (name, links, structural
// links, data words, I/O characteristic).
inline fortran::Common<45> EEBNKD;
XTAVO_JOB_BLOCK(EEBNKD);
namespace eebank {
enum Bank { kEE = 0, kEENG, kEECH, kEECL, kEEBL, kEEFH, kEEC, kEECU, kEECT };
// Word w (1-5) of the descriptor of bank b.
constexpr int word(Bank b, int w) { return 5 * b + w; }
}  // namespace eebank

// /EELINK/: words 1-2 structural, 3-28 reference links of the event banks.
inline fortran::Common<29> EELINK;
XTAVO_JOB_BLOCK(EELINK);
namespace eel {
constexpr int kW1 = 1, kW2 = 2, kEERA = 3, kEERB = 4, kEERP = 5, kEEFP = 6, kEERE = 7, kEERR = 8;
constexpr int kDump = 9, kEERM = 10, kEERD = 12, kEEEX = 13, kEENG = 15, kEECH = 16, kEECL = 17;
constexpr int kEEBL = 18, kEEFH = 19, kEECU = 20, kEEBU = 21;
constexpr int kWork = 23;  // 23-26: working links
}  // namespace eel

// /EECDED/: the dead blocks of the run, count and up to 100 codes.
inline fortran::Common<101> EECDED;
XTAVO_JOB_BLOCK(EECDED);
constexpr int kMaxDeadBlocks = 100;

// /EESFLG/: per end cap, 1 without a usable raw bank, 2 with one.
inline fortran::Common<2> EESFLG;
XTAVO_JOB_BLOCK(EESFLG);

// /EELMON/: the end-cap temperature monitoring; real words 165, 166 (end
// cap 1) and 167, 168 (end cap 2) are set from the dense data.
inline fortran::Common<168> EELMON;
XTAVO_JOB_BLOCK(EELMON);

// /EECLNK/ (68 reference links, with the geometry words the DST reads) is
// declared in dst/dst.hpp; its word names:
namespace eecl {
constexpr int kEECT = 1, kGeometry = 2, kEECX = 3, kEEPA = 4, kBhabha = 5, kEEMA = 6, kEECF = 7;
constexpr int kRun = 8, kEECC = 9, kMisc = 10, kEEAH = 11, kEEPH = 12, kEECA = 15, kGeoLinks = 16;
constexpr int kEEPE = 22, kEEPT = 23, kEEPP = 24, kEEHZ = 25, kEEHZ1 = 26, kEEHZ2 = 27, kEEHZ3 = 28;
constexpr int kEEBI = 29, kEEIB = 32, kAddresses = 38, kEEDB = 46, kStatus = 48, kProbes = 50;
constexpr int kDetStatus = 51, kTrigStatus = 52, kEECO = 53, kEECE = 54, kMisc1 = 58, kBunch = 61;
constexpr int kSLPC = 62, kSLPF = 63, kPEDC = 64, kPEDF = 65;
}  // namespace eecl

// EECT links of the records; a per-end-cap record of end cap e sits at
// the end-cap-1 link + 9(e-1) (CALONL and BUNCH: + (e-1)).
namespace eect {
constexpr int kGeometry = 1, kEECX = 2, kParameter = 3, kBhabha = 4, kMaster = 5, kConfig = 6, kRun = 7;
constexpr int kCalib = 8, kMisc = 9, kAdc = 10, kPeds = 11, kOnline = 23, kBunch = 25;
constexpr int link(int first, int e) {
  return first >= kOnline ? first + (e - 1) : first + 9 * (e - 1);
}
}  // namespace eect

constexpr int kEEBlocks = 1132;     // blocks of an end cap
constexpr int kEEDeeBlocks = 566;   // blocks of a dee
constexpr int kEEChannels = 1248;   // block channels of an end cap
constexpr int kEERawWords = 1344;   // raw words: block channels and 96 multiplexer channels

// ---------------------------------------------------------------- frame

void EEINIT();
void EESETR();
void EEPRCC();
void EEBAT();
void EEFIN();
void EEUSER();

// ---------------------------------------------------------------- calibration

void EECALR();
void EEOCGT(const char* name, int iend, int32_t& lsup, int jbias);
void EECALD();
void EECALH();
void EEMIND();
float EERINT(float x, const float* table, int m);
void EESLNK();
bool LEEMCF(int unused = 0);

// ---------------------------------------------------------------- geometry

// Geometry of a block from its code (end cap x 10000 + row x 100 + column):
// its type (0: no block), the centre x and y of its face, the z of the
// front face of the glass, the glass length and the z range of its housing
// (cm; z negative for end cap 1).
void EEBXYZ(int code, int& ntype, float& x, float& y, float& z, float& len, float& za, float& zb);
// The same for block (p, q) of the built-in quadrant, in mm, z positive.
void EEQUAD(int p, int q, int& ntype, float& x, float& y, float& z, float& len, float& za, float& zb);

// ---------------------------------------------------------------- raw data and energies

void EECAL();
void EECAL0();
void EECAL1();
void EECAL2();
void EECAL3();
void EEUPRD(int iflag);
void EEEENG();
void EETEMP();
// The multiplexer address of the current EERM, -1 without one.
int EEMXAD();
void EETCOR(int mode);

// ---------------------------------------------------------------- clusters and later steps

void EECLUS();
void EEDEAD();
// Contiguous blocks: same end cap, rows and columns within 1; with mode 2
// a diagonal pair is not contiguous.
bool EECNTC(int code1, int code2, int mode);
// Direction, corrected energy and errors of the cluster at /EELINK/ word 17.
void EEPOSC();
void EESPLC();
// A block list of n triples (code, energy, error) sorted by decreasing energy.
void EEORD(float* list, int n);
// The number and bank of the first coarse cluster holding a block; 0, 0 for none.
void EEC4B(int code, int& number, int& lclus);
// Simulated data: the calibration factors smeared once per calibration
// structure; the raw banks regenerated with noise and those factors.
void EESMCR();
void EERNEW();
void EEDUMC();
void EEDUMG();
void EEDUMP();
void EEDUMR();
// The cluster print at level 1, 2 or 3 and above.
void EEPRNT(int level);
// The number of fine clusters made from coarse cluster number iclus and
// the numbers of the first ten of them (the rest of list 0).
void EEFFCC(int iclus, int& ndau, int* list);
// The detector and trigger status of the event.
void EESTAT(int& istat, int& iword);
// The parameterisation tables: a built-in variant chosen by the simulation
// run mode (EEPARL), the three variants, their print.
void EEPARL();
void EEPAR1();
void EEPAR2();
void EEPAR3();
void EETABP();
// Table look-up at energy e (GeV; isw 0 measured, 1 true), theta (degrees)
// and phi (degrees in the 15-degree period) of word k of the EEPP banks:
// the two energy nodes, the polar and azimuth bin centres and the eight
// values val[ie + 2 it + 4 ip] (0-based). False, after its message, when a
// table bank is missing; the outputs are then untouched.
bool EEPGET(float e, float theta, float phi, int isw, int k, float* eout, float* thout, float* phout, float* val);
// Energy correction (GeV) of a measured energy e at theta, phi (radians).
float EEDECO(float theta, float phi, float e);
// Shower depth behind the front face of the glass (cm).
float EEZOFF(float theta, float phi, float e);
// Relative energy error, theta and phi errors (rad) and erx (always 0).
void EECLER(float e, float theta, float phi, float& errel, float& erth, float& erph, float& erx);
// Whether the tables' last polar bin ends above 90 degrees (mode 1: the
// second copy of the tables).
bool LEEP90(int mode);
// Angular range (rad) of the live blocks of the cluster at /EELINK/ word 17.
void EECRNG(float& thmin, float& thmax, float& phmin, float& phmax);
// The fixed scale of the corrected energy for one family of tables.
void EEEFIX();
// The blocks a straight line from the origin crosses (up to 80): codes,
// path lengths in the glass (cm), transverse radii of entry and exit.
void EETRAJ(float theta, float phi, int& nblk, int32_t* codes, float* paths, float& rin, float& rout);

namespace ee {
// The status word of a block in its end cap's RUN record (odd: dead);
// false when the record or its status list is missing or the code names
// no block.
bool block_status(int code, int& status);
// First-call state (tests): the dead-block report printed again.
void reset_state();
// The job's multiplexer readings forgotten (tests).
void reset_temperature_sums();
// The parameterisation tables' bins: energy nodes (the first five in every
// variant, the sixth in variant 3), polar bins (0-40; limits in degrees;
// split: two azimuth bins, 0-11.5 and 11.5-15) and the words measured on
// the simulation's calibration sample, by node, polar and azimuth bin: N,
// DE, Zoff, rms(E/P), rms(theta), rms(phi) (zeros where nothing was
// measured).
constexpr int kParNodes = 6, kParBins = 41, kParMeasured = 6;
float par_energy(int node);
const float* par_theta(int bin);
bool par_split(int bin);
const float* par_measured(int node, int bin, int azimuth);
}  // namespace ee
