// The silicon-tungsten luminometer (SW): its blocks, its event work space and
// the routines of its processor. Two ends (1 right, 2 left), 19 layers, 32
// towers of pi/16 and 32 rows of 0.25 cm; layers 16-19 are twice as thick.
#pragma once
#include <cstdint>
#include <string>

#include "fortran/common.hpp"
#include "fortran/job_state.hpp"

// /SWLDAT/: the luminometer's event link area: 1 SWRA, 2-5 SWRR, SWRL, SWCR,
// SWCL, 6 SWRX, 7-8 SWSR, SWSL, 9 the raw bank being unpacked, 11 the cluster
// bank SWGC, 12 the trigger clusters SWTC, 13 the DST bank QGSL.
inline fortran::Common<20> SWLDAT;
XTAVO_JOB_BLOCK(SWLDAT);
namespace swl {
constexpr int kSwra = 1, kSwrr = 2, kSwrl = 3, kSwcr = 4, kSwcl = 5, kSwrx = 6, kSwsr = 7, kSwsl = 8;
constexpr int kRaw = 9, kSwgc = 11, kSwtc = 12, kQgsl = 13;
}  // namespace swl

// /SWCARD/: the card values; word 58 the debug level of the current stage.
inline fortran::Common<107> SWCARD;
XTAVO_JOB_BLOCK(SWCARD);
namespace swc {
constexpr int kFilter = 1, kUnpkm = 2, kXtkm = 3, kGainm = 4, kBlobm = 5, kClusm = 6;
constexpr int kClpar2 = 8, kClpar3 = 12, kClpar4 = 17, kClpar5 = 24;
constexpr int kTposm = 29, kPposm = 30, kTrakm = 31, kTrpar1 = 32, kTrpar2 = 35, kTrpar3 = 43;
constexpr int kClasm = 51, kBdst = 52, kEdit = 53, kEvdisp = 56, kLevel = 58, kDebug = 59;
constexpr int kUseraw = 64, kUser = 65, kHist = 66, kMoni = 67, kNtuple = 68;
constexpr int kCupd = 71, kCupv = 91, kBhpar1 = 95, kEcrpar = 101, kEcorm = 106, kNcheck = 107;
}  // namespace swc

// /SWFLAG/: the event flags: 1 the stage last entered, 2 the stages done (bit
// i for stage i), 3 the error code, 6-9 the half-layer readout masks, 12 the
// histogram switch, 13 the write-back done flag, 14-77 the tower flags (end
// 1 then end 2), 78-80 the bank-editing switches, 83 wagon-tagger data.
inline fortran::Common<83> SWFLAG;
XTAVO_JOB_BLOCK(SWFLAG);
namespace swf {
constexpr int kStage = 1, kDone = 2, kError = 3, kMasks = 6, kHistOn = 12, kWritten = 13;
constexpr int kTowers = 14, kEdit = 78, kTagger = 83;
inline int tower(int t, int e) { return kTowers - 1 + t + 32 * (e - 1); }
}  // namespace swf

// /SWSTTI/, /SWSTTC/: the job statistics and the status statistics.
inline fortran::Common<101> SWSTTI;
XTAVO_JOB_BLOCK(SWSTTI);
inline fortran::Common<18> SWSTTC;
XTAVO_JOB_BLOCK(SWSTTC);

// /SWTIME/ and /SWCTIM/: CPU seconds TIME(20, 10), then TTOT(10); their names.
inline fortran::Common<210> SWTIME;
XTAVO_JOB_BLOCK(SWTIME);
inline std::string SWCTIM_CHTIME[20][10];
XTAVO_JOB_VALUE(SWCTIM_CHTIME);
inline std::string SWCTIM_CHTOT[10];
XTAVO_JOB_VALUE(SWCTIM_CHTOT);
inline float& swtime(int stage, int slot) { return SWTIME.R(stage + 20 * (slot - 1)); }
inline float& swttot(int slot) { return SWTIME.R(200 + slot); }

// /SWDATA/: the event words (sums, trigger words, monitors, slush words,
// pedestals, energy sums, the energy factor in word 639).
inline fortran::Common<705> SWDATA;
XTAVO_JOB_BLOCK(SWDATA);
namespace swd {
constexpr int kRowSum = 1, kTowerSum = 65, kLayerSum = 129, kTotals = 167, kTrig = 173;
constexpr int kTemps = 345, kMonitors = 428, kSlushR = 435, kSlushL = 535, kPedestal = 635;
constexpr int kEnergy = 637, kFactor = 639, kNSlushR = 704, kNSlushL = 705;
// Row r, tower t and layer j sums of end e; total g (1 layer 1, 2 layers
// 2-15, 3 layers 16-19) of end e.
inline float& rsum(int r, int e) { return SWDATA.R(kRowSum + 32 * (e - 1) + r - 1); }
inline float& tsum(int t, int e) { return SWDATA.R(kTowerSum + 32 * (e - 1) + t - 1); }
inline float& lsum(int j, int e) { return SWDATA.R(kLayerSum + 19 * (e - 1) + j - 1); }
inline float& etot(int g, int e) { return SWDATA.R(kTotals + 2 * (g - 1) + e - 1); }
}  // namespace swd

// Trigger blocks: raw words, trigger clusters, extra words (76 the bunch).
inline fortran::Common<350> SWTRRW;
XTAVO_JOB_BLOCK(SWTRRW);
inline fortran::Common<222> SWTRCL;
XTAVO_JOB_BLOCK(SWTRCL);
inline fortran::Common<159> SWTREX;
XTAVO_JOB_BLOCK(SWTREX);
// /SWTRSG/: the twelve trigger signal bits of the event, one a word.
inline fortran::Common<12> SWTRSG;
XTAVO_JOB_BLOCK(SWTRSG);
// Shower-finding words 1-64 and their copy 65-128.
inline fortran::Common<128> SWCLUT;
XTAVO_JOB_BLOCK(SWCLUT);
// The bunch assignment: tags, bad flags, wedge energies, crossings.
inline fortran::Common<1281> SWBUN;
XTAVO_JOB_BLOCK(SWBUN);

// /SWLCAL/: 1 SWCT, 2-11 its links 1-10, 12-13 scratch links.
inline fortran::Common<28> SWLCAL;
XTAVO_JOB_BLOCK(SWLCAL);
// /SWCCAC/: three lists of 20 subdirectory names (SWOF, SWON, SWSV), then the
// directory codes and names of the ten calibration items; /SWCCAL/ the counts.
struct SwCcac {
  std::string subdirs[3][20];
  std::string code[10];
  std::string name[10];
};
inline SwCcac SWCCAC;
XTAVO_JOB_VALUE(SWCCAC);
inline fortran::Common<3> SWCCAL;
XTAVO_JOB_BLOCK(SWCCAL);

// /SWSURV/: mean layer z, then R, PHI, Z of (layer, tower, end), then the
// radiation lengths in front of each layer.
inline fortran::Common<3705> SWSURV;
XTAVO_JOB_BLOCK(SWSURV);
namespace sws {
inline int at(int base, int j, int k, int i) { return base + (j - 1) + 19 * (k - 1) + 608 * (i - 1); }
inline float& R(int j, int k, int i) { return SWSURV.R(at(39, j, k, i)); }
inline float& PHI(int j, int k, int i) { return SWSURV.R(at(1255, j, k, i)); }
inline float& Z(int j, int k, int i) { return SWSURV.R(at(2471, j, k, i)); }
}  // namespace sws
// /SWDEDT/: 1.0 for a dead tower, by end, layer, tower (end fastest).
inline fortran::Common<1216> SWDEDT;
XTAVO_JOB_BLOCK(SWDEDT);

// /SWENRG/: the profile parameters (amplitude, depth shift, power) and the
// shower's weighted energy; /SWFUNC/: the fit's weights, layer energies
// (GeV) and depths (radiation lengths). A(j, k) of the fit is a[j-1][k-1].
struct SwEnrg {
  double p[3];
  float etot;
};
struct SwFunc {
  double w[19];
  float e[19], x[19];
};
inline SwEnrg SWENRG;
XTAVO_JOB_VALUE(SWENRG);
inline SwFunc SWFUNC;
XTAVO_JOB_VALUE(SWFUNC);

// /SWBLB/: the blob map and the blob list.
inline fortran::Common<2650> SWBLB;
XTAVO_JOB_BLOCK(SWBLB);
namespace swb {
inline int map(int r, int t, int e) { return r + 32 * (t - 1) + 1024 * (e - 1); }
inline int blob(int first, int b, int e) { return first + (b - 1) + 25 * (e - 1); }
constexpr int kCount = 2049, kTowerMax = 2051, kTower1 = 2101, kTower2 = 2151, kRowMax = 2201, kRow1 = 2251;
constexpr int kRow2 = 2301, kColumns = 2351, kEnergy = 2401, kClass = 2451, kNpad = 2501, kRadius = 2551;
constexpr int kSpread = 2601;
}  // namespace swb

// /SWZIO/: bank I/O characteristics: 1 SWGC, 2 SWTC, 3 SWGE, 4-9 real, 10 and
// 12 integer, 11 SWOB.
inline fortran::Common<12> SWZIO;
XTAVO_JOB_BLOCK(SWZIO);
// /SWEDPM/: the event display file: unit, hits, written, events, threshold.
inline fortran::Common<5> SWEDPM;
XTAVO_JOB_BLOCK(SWEDPM);
// /SWNTPL/: the ntuple row's own words; /SWTRCM/: its trigger clusters.
inline fortran::Common<98> SWNTPL;
XTAVO_JOB_BLOCK(SWNTPL);
inline fortran::Common<8> SWTRCM;
XTAVO_JOB_BLOCK(SWTRCM);

// /SWTXCB/ and /SWTXNB/: the text output's line buffer, strings and numbers.
inline std::string SWTXCB(110, ' ');
XTAVO_JOB_VALUE(SWTXCB);
inline fortran::Common<12> SWTXNB;
XTAVO_JOB_BLOCK(SWTXNB);

// The event work space in the store's working space, from /GCBANK/ word 45:
// PADS, PCOR (32 rows x 19 layers x 32 towers x 2 ends), SUMS (5 x 16 x 19
// x 2), the DST pad array, TLSUM (19 x 32 x 2), TRSUM (32 x 32 x 2), NPAD.
namespace sww {
constexpr int kPad = 38912, kSums = 3040, kTl = 1216, kTr = 2048;
constexpr int kPads = 45, kPcor = kPads + kPad, kSum = kPcor + kPad, kDst = kSum + kSums;
constexpr int kTlsum = kDst + kPad, kTrsum = kTlsum + kTl, kNpad = kTrsum + kTr, kEnd = kNpad + kTr;
inline int pad(int r, int l, int t, int e) { return (r - 1) + 32 * (l - 1) + 608 * (t - 1) + 19456 * (e - 1); }
float& PADS(int r, int l, int t, int e);
float& PCOR(int r, int l, int t, int e);
float& DPAD(int r, int l, int t, int e);
float& SUMS(int v, int w, int l, int e);
float& TLSUM(int l, int t, int e);
float& TRSUM(int r, int t, int e);
int32_t& NPAD(int r, int t, int e);
// Reserves the working space of the arrays and clears the named ones.
void reserve();
// The same, keeping what the arrays hold (a stage run without the unpacking).
void ensure();
void clear(int first, int n);
}  // namespace sww

// A tower index moved into 1-32 (0 is 32, 33 is 1).
inline int sw_wrap(int t) { return ((t - 1) % 32 + 32) % 32 + 1; }
// The current debug level.
inline int sw_level() { return SWCARD.I(swc::kLevel); }
// Marks stage i done.
inline void sw_done(int i) {
  SWFLAG.I(swf::kStage) = i;
  SWFLAG.I(swf::kDone) |= 1 << i;
}

// Protocol entries and the frame.
void SWINIT();
void SWSETR();
void SWCALR();
void SWBAT();
void SWSTAT(int& istat, int& itstat);
void SWDROP();
void SWFIN();
void SWBAT2(int n1, int n2);
void SWSTAS(int& istat, int& itstat, int& ibits, int& itbits);
void SWMONI(int istage, int islot, const std::string& name);
void SWUSER(int istage);
void SWVERS(int& ivers, int& ilevel);
int SWNBXR();
void SWCHEK();
void SWEDIT();

// Cards and run parameters.
void SWINFF();
void SWUFFR();
void SWPINI();

// Text output.
void SWTXOP(const std::string& opt, const std::string& text, int ival);
void SWTEXT(const std::string& text, const std::string& opt);
void SWTXOU();
void SWTXCN(const std::string& a, const std::string& b, std::string& c);
void SWTXLS(int n, const int* counts, const std::string* labels, const std::string& term, int llab, int lterm);

// Calibration.
void SWINSV();
void SWXMAT(float c);
void SWCAUD();
void SWCAWR(const std::string& name, int v1, int v2, int v3, int v4);
void SWCAPV(int& v1, int& v2, int& v3, int& v4);

// Geometry, monitors, bad pads and gains.
void SWCSRV();
void SWUNPT();
void SWZCOR(int iend, float& z);
void SWGOBT(int iend, int itower, int ilayer, int irow, int& ibad);
void SWBADT(int& n);
void SWGAIN();

// Cluster banks.
void SWGCBK();
void SWGCFL(const float* rec);
void SWGCEN();
void SWGCUP(int i, const float* rec);
void SWGNGC(int& n);
void SWGTNC(int& n);
void SWGTGC(int i, float* rec);
void SWCLDL(int i);
void SWTCBK();
void SWTCFL(const float* rec);
void SWTCEN();
void SWGNTC(int& m);
void SWGTTC(int i, float* rec);

// Cluster stages and energies.
int SWCLUS(int method);
void SWCLAS(int method);
void SWCLST();
void SWCLHS();
void SWECAL(int iend, int itower, const int* rows, float* e15, float* e21);
void SWECOP(const float* e, int& lmax, float* shape, float& esum);
void SWCLMG(float* merged);
void SWMRGE();

// Blobs, trigger clusters, the DST bank.
void SWBLOB();
void SWCLBL();
void SWCLTR();
void SWNWTC(int& n, int32_t* words);
void SWBDST();
void SWFRQG(int& level);

// The reading, unpacking and reconstruction stages and their helpers.
void SWLNKS();
void SWREAD();
void SWUNPK();
void SWXTLK();
void SWTRAK(int method);
// The track finders: following, segment joining, segment following.
void SWTRK1();
void SWTRK2();
void SWTRK3();
void SWCLU1();
void SWCLU2();
void SWCLU3();
void SWCLU4();
void SWCLU5();
void SWCLA1();
// The bunchlet table from the slush words, the clusters' bunchlets and
// wedge and trigger energies, their far-energy fractions; the trigger
// energies with a dither and no pretrigger correction.
void SWUNWT();
void SWBUNC();
void SWBUXT();
void SWTRWT(float* out);
void SWTRIN();
void SWTRCR(float* w);
void SWSELE(int iend, int& icl);
// The shower azimuth: a tower's centre and the real tower of an azimuth;
// phi of a list of pad columns by the method SWPPOSM picks (energy
// weighting, linearized formula, smoothing formula).
void SWT2PH(int iend, int itower, float& phi);
void SWPH2T(int iend, float phi, float& t);
void SWPPOS(int iend, const int* rows, const int* tows, int n, int& itmax, float& pdw, float& phi, float& dphi,
            float& ratio);
void SWPPO1(int iend, const int* tows, int n, int& itmax, float& phi);
void SWPPO2(int iend, const int* rows, const int* tows, int n, int& itmax, float& pdw, float& phi, float& dphi,
            float& ratio);
void SWPPO3(int iend, const int* rows, const int* tows, int n, int& itmax, float& pdw, float& phi, float& dphi,
            float& ratio);
// The shower energy corrected for dead, noisy and odd layers (SWECORM), the
// layers touching a dead tower, and the gamma-function profile fit by
// Levenberg-Marquardt steps on /SWENRG/ and /SWFUNC/.
void SWECOR(const float* elay, float gev, float phi, float theta, int iend, const bool* maskin, bool* mask, int& lmax,
            float& ecorr, float* shape);
void SWBADP(int iend, float phi, bool* mask, float& badp);
float SWSHPN(float x);
void SWMARQ(double* p, double& chisq, double& alamda, int& niter);
void SWLMMN(double* p, double& chisq, double& alamda);
void SWLMA(const double* p, double (*alpha)[3], double* beta, double& chisq);
void SWGSJD(double (*a)[3], double* b);
void SWRMAX(int iend, int itower, int irow1, int irow2, int* irows);
// Zero rows of the 19 layers filled from the neighbouring layers (16 when
// all are zero); theta and its error as radius at layer 8's depth; theta
// method 1: the row of maximum and the interpolated radius of a layer, and
// the direction from the layer with the largest pad.
void SWREXT(int* irow);
void SWRCAL(int iend, float theta, float dtheta, float& r, float& dr);
void SWRPO1(int iend, int itower, int ilayer, int& irowm, float& r, float* e3);
void SWLFT1(int iend, int itower, float& theta, float& dtheta, float* rlay);
// Theta method 2: a layer's radius and error at its row (R -999 when no pad
// pair qualifies), and the line over the masked layers with theta from
// layers 5-13 (DTHETA -1 when it fails).
void SWRPO2(int iend, int itower, int ilayer, int irow, float& r, float& dr, float* e3);
// The shape parameters AA and BB of SWRPO2's offset function by layer
// (fastest), radial region 1-5 (rows 1-7 region 2, 8-10 region 3, 11-20
// region 4, 21-32 region 5; region 1 unused) and end.
namespace sw {
extern const float kShapeA[190], kShapeB[190];
inline int shape_index(int layer, int region, int end) { return (layer - 1) + 19 * (region - 1) + 95 * (end - 1); }
}  // namespace sw
void SWLFT2(int iend, int itower, const int* irow, const bool* mask, float& theta, float& dtheta, float& slope,
            float& intercept, float& qual, float* rlay, int& nused);
// Theta method 3: a layer's radius from its tower's three pads with the
// profile model (SWTHBO through SWX0's Gaussian and SWRP's offset), and the
// mean angle of the layers with the line; SWLFIT the method the card picks.
void SWX0(float e1, float e2, float e3, float& x0, float& sig, float& depth);
void SWRP(float x, float depth, float& dx, float& ddx, float& sn);
void SWTHBO(float e1, float e2, float e3, float x, float sx, float r, float& rout, float& drout);
void SWRPO3(int iend, int itower, int ilayer, int irow, float& r, float& dr, float* e3);
void SWLFT3(int iend, int itower, const int* irow, const bool* mask, float& theta, float& dtheta, float& slope,
            float& intercept, float& qual, float* rlay, float& xdep, int& nused);
void SWLFIT(int iend, int itower, const int* irow, const bool* mask, float& theta, float& dtheta, float& slope,
            float& intercept, float& qual, float* rlay, float& xdep, int& nused);

// Prints, histograms, the ntuple and the event display file.
void SWPGC2(int iopt);
void SWPSTA();
void SWPSTT();
void SWPTIM();
// The calibration structure: header and tree sizes, constants, obituary,
// gains (end, layer + 1), crosstalk matrices and surveyed pads (end, tower).
void SWPCT();
void SWPGE();
void SWPGD();
void SWPSV();
void SWPOT();
void SWPOB();
void SWPGA(int iend, int layer1);
void SWPXK(int iend, int itower);
void SWPSRV(int iend, int itower);
// The event words: sums, totals, pads of a tower (end, tower; -1 the
// largest), sum data of a layer (end, layer + 1), temperatures, monitors.
void SWPRSM();
void SWPTSM();
void SWPLSM();
void SWPETT();
void SWPTLS(int iend);
void SWPTRS(int iend);
void SWPNPD();
void SWPPAD(int iend, int itower);
void SWPPCO(int iend, int itower);
void SWPSUM(int iend, int layer1);
void SWPTMP();
void SWPPSN();
// Pictures: the hit map of a layer + 1 (0 the largest, below 0 the totals),
// the blob map and list, the shower shape of an end's hottest layer.
void SWPMAP(int layer1);
void SWPROF(int iend);
// The raw-data structure: 0 its banks, 1 the headers, 2 the first words,
// 3 the analysis of the pad and sum fields.
void SWPRA2(int level);
// The DST bank QGSL: 1 in hexadecimal, 2 and above decoded too.
void SWPDST(int level);
// The print of a bank or variable by name, with end, tower (or layer or
// row) and level.
void SWPBNK(const std::string& name, int iend, int itower, int level);
// The diagnostic histograms from the SWHIST base on, and the stage
// histogram under the id given.
void SWHIST();
void SWHEND(int id);
// The ntuple: booking, one row, closing; the forward detector's clusters and
// the trigger words of the row; the user's hooks.
void SWNTBK();
void SWNTFL();
void SWNTFI();
void SWNTTR();
void SWNTFD(int& nfr, int& nfl, float& efr, float& efl, float& thetfr, float& thetfl, float& phifr, float& phifl,
            float& eprefr, float& eprefl, int& ifddst, int& ifdtst);
void SWNUBK();
void SWNUFL();
void SWNUFI();
// The event display file: opening and closing, the current event, and the
// records it is made of.
void SWEDIN(int lun, float thr);
void SWEDFI();
void SWEDWR();
void SWEDFH();
void SWEDRH(int date, int time, int run, int flag);
void SWEDEH(int event, int date, int time, int trigger, int n);
void SWEDHT(int iend, int itower, int layer0, int irow, int value);
void SWEDW4(int32_t value);
void SWEDEF();
// The bad-pad list edited: end, tower, layer + 1, row (-1, -2 the inner and
// outer amplex), status (0 off the list, 1 dead, 2 noisy); 0 selects all.
void SWSOBT(int iend, int itower, int ilayer1, int irow, int istat);
// A cluster chosen: KEY 0 no condition, else word KEY below (MATCH < 0),
// at (0) or above (> 0) VALUE; IKEY 0 the first passing (repeated calls
// step on), > 0 the largest word IKEY, < 0 the smallest word -IKEY.
void SWCSEL(int key, float value, int match, int ikey, int& iclus);
// The command trees and their action routines.
void SWIKU();
void SWGOKU();
void SWKUPA(const std::string& name, int ivalue);
void SWKUTR(int itrakm);
void SWKUUS(const std::string& stage);
void SWGIKU();
void SWGRKU();
// The pictures of the plot commands.
void SWDISP(int iend, int itower);
void SWLEGO(int iend, int itower);
// The SW clusters of the event ordered by their word |key|, descending for a
// positive key.
void SWSORT(int key);
void SWPBLB(int iopt);
void SWPTRG(int iopt);
void SWPTC();
// The slush banks (level 2 decodes the wagon tagger) and the bunch tags.
void SWPSLU(int level);
void SWPBUN();

namespace sw {
// The state of the job forgotten (tests): the calibration's first call and
// refresh flags, the write-back's directory list, the link areas, the
// monitor clocks.
void reset_state();
void reset_histograms();
void reset_display_file();
void reset_selection();
// Trigger sums SWTRCR returns instead of its own when set (tests): 128
// reals; nullptr goes back to the decoded trigger words.
void set_trigger_sums(const float* w);
}  // namespace sw
