// The jet chamber (JC): the processor entries, its global blocks and the
// routines other subsystems call.
#pragma once
#include <cstdint>
#include <string>

#include "fortran/common.hpp"
#include "fortran/job_state.hpp"

// /CJBXTG/: word 1 the bunch-crossing time tag of the event (real).
inline fortran::Common<1> CJBXTG;
XTAVO_JOB_BLOCK(CJBXTG);

// /CJRGLS/: the method words. 1 segment finding (0 none, 2 CJCHAIN,
// 3 CJCOMAP, 4 CJONLPAT), 2 merging in a sector, 3 merging across sectors
// (0, 1, 2), 4 the run-listing switch, 5-10 preferences, 11 debug print,
// 12-13 further print words.
inline fortran::Common<13> CJRGLS;
XTAVO_JOB_BLOCK(CJRGLS);
// /CJRGLC/: the version texts of the run listing (eight characters each).
inline std::string CJRGLC[9];
XTAVO_JOB_VALUE(CJRGLC);
// /JCSTR/: the steering words ISTEER(1..11); word 3 the magnet state
// (-1 undecided, 0 Monte Carlo, 1 magnet off, 2 magnet on).
inline fortran::Common<11> JCSTR;
XTAVO_JOB_BLOCK(JCSTR);
// /JCZCTL/: the z options (1 global correction, 2 z from the time
// difference, 3 empirical corrections, 4 empirical rotation, 5 dropping).
inline fortran::Common<5> JCZCTL;
XTAVO_JOB_BLOCK(JCZCTL);
// /JCSPOV/: the calibration period block.
inline fortran::Common<21> JCSPOV;
XTAVO_JOB_BLOCK(JCSPOV);
// /JCUFLA/: 1 when the event's digits are made from the FADC records.
inline fortran::Common<1> JCUFLA;
XTAVO_JOB_BLOCK(JCUFLA);
// /JCART0/: the global time offset last subtracted from the digit times.
inline fortran::Common<1> JCART0;
XTAVO_JOB_BLOCK(JCART0);
// /JCLINT/: the preamplifier linearisation: words 1-64 the 6-bit codes,
// 65-319 the 8-bit pedestal codes, word 320 always 0.
inline fortran::Common<320> JCLINT;
XTAVO_JOB_BLOCK(JCLINT);
// /CJDEAD/: 25 dead regions (sector, first wire, last wire), word 76 the
// number in use.
inline fortran::Common<76> CJDEAD;
XTAVO_JOB_BLOCK(CJDEAD);

// The card blocks.
inline fortran::Common<9> JCTPOS;
XTAVO_JOB_BLOCK(JCTPOS);
inline fortran::Common<1> DRPADC;
XTAVO_JOB_BLOCK(DRPADC);
inline fortran::Common<15> JCRZPI;
XTAVO_JOB_BLOCK(JCRZPI);
inline fortran::Common<63> JCDSTR;  // reals 1-20, IDSTR(1..43) at words 21-63
XTAVO_JOB_BLOCK(JCDSTR);
inline fortran::Common<1> JCCLST;
XTAVO_JOB_BLOCK(JCCLST);
inline fortran::Common<1> IONL;
XTAVO_JOB_BLOCK(IONL);
inline fortran::Common<10> PEDOFF;
XTAVO_JOB_BLOCK(PEDOFF);
inline fortran::Common<85> JCCSTR;
XTAVO_JOB_BLOCK(JCCSTR);
inline fortran::Common<65> JCASTR;
XTAVO_JOB_BLOCK(JCASTR);
inline fortran::Common<105> JCZSTR;
XTAVO_JOB_BLOCK(JCZSTR);
inline fortran::Common<11> JCTLUN;
XTAVO_JOB_BLOCK(JCTLUN);
// /JCTPRC/: words 10 and 11 the run and event of the current event.
inline fortran::Common<11> JCTPRC;
XTAVO_JOB_BLOCK(JCTPRC);
inline fortran::Common<11> JCTMUN;
XTAVO_JOB_BLOCK(JCTMUN);
// /JCLSTR/: the LC package's words; word 26 switches its event and end hooks.
inline fortran::Common<26> JCLSTR;
XTAVO_JOB_BLOCK(JCLSTR);

// The card words.
namespace cjrgls {
// /CJRGLS/ words, the methods (CJDEFPRM, CJDEFMSM, CJDEFCJM) and print words
constexpr int kSegMethod = 1, kSectorMerge = 2, kCrossMerge = 3, kListing = 4;
constexpr int kPref = 5, kDebugPrint = 11;  // 5-10 CJPREFF, 11-13 CJPRINT
}  // namespace cjrgls
namespace jcstr {
// /JCSTR/ words, the steering ISTEER(1..11) of card CJST
constexpr int kDigiMode = 1, kCalDump = 2, kMagnet = 3, kRecal = 8, kDecalTdif = 9, kPedMode = 10, kZMode = 11;
constexpr int kSteer = 1;  // the card's first word
}  // namespace jcstr
namespace jczctl {
// Global z correction, z from the time difference, empirical corrections,
// empirical rotation, dropping in the z fit.
// /JCZCTL/ words (cards JCZROT, JCZTDIF, JCZECOR, JCZEROT, JCZDROP)
constexpr int kZGlobal = 1, kZTdif = 2, kZEmpCorr = 3, kZEmpRot = 4, kZDrop = 5;
}  // namespace jczctl
namespace jcdstr {
// /JCDSTR/ words: the reals of CJDS, IDSTR(k) at word 20 + k (CJDI, 1-20)
constexpr int kDs = 1, kNoiseCut = 6, kIdstr = 21;
constexpr int kRefSamples = 25, kTailLimit = 27, kKeepEnds = 30, kNonLin = 33, kPedNegate = 34;
constexpr int kScaled = 41;                                  // 41-45: words 1-5 scaled at set-up
constexpr int kDoubleT1 = 61, kDoubleT2 = 62, kDoubleT3 = 63;  // double-hit thresholds
}  // namespace jcdstr
namespace jccard {
// /JCCSTR/ words of CJCI (26-55) and CJCS (56-85), the calibration branch
constexpr int kCalInt = 26, kCalReal = 56;
// /JCASTR/ words of CJAI (26-45) and CJAS (46-65), the analysis branch
constexpr int kAnaInt = 26, kAnaReal = 46;
// /JCZSTR/ words of CJZI (26-65) and CJZS (66-105), the z branch
constexpr int kZInt = 26, kZReal = 66;
// /PEDOFF/ words (card JCPO): pedestal shifts per sample of two run ranges
constexpr int kPedShift1 = 1, kPedShift2 = 2;
// /DRPADC/ words (card CJNOFADC)
constexpr int kNoFadc = 1;
// /JCCLST/ words (card JCVNCAL)
constexpr int kCrosserCal = 1;
// /IONL/ words (card JCONL)
constexpr int kOnline = 1;
// /JCRZPI/ words of CJRR (1-5) and CJRI (6-15)
constexpr int kRzReal = 1, kRzInt = 6;
// /JCTPOS/ words (card CJTP)
constexpr int kTpos = 1;
// /CJDEAD/ words: 25 regions (sector, first wire, last wire), the count
constexpr int kRegions = 1, kRegionCount = 76;
// /CJCONS/ words of CJMASK, CJRESOL (9-11), CJT0COR (sector s at 505 + s), CJWIRKIL
constexpr int kMask = 4, kResDrift = 9, kResZ = 10, kTolUnit = 11, kT0Cor = 506, kWireKill = 530;
}  // namespace jccard

// /CJDPAR/: the chamber description (word 53 the number of sectors, 61 and
// 62 the drift-frame x of wire 0 and the wire spacing, 78+2(s-1) and
// 126+2(s-1) sin and cos of the drift-frame angle of sector s, 183+w and
// 344+w the drift-frame x and y of wire w).
inline fortran::Common<987> CJDPAR;
XTAVO_JOB_BLOCK(CJDPAR);
// The simulation's run-control, effect, option-list, laser and seed blocks.
inline fortran::Common<16> CJRUNC;
XTAVO_JOB_BLOCK(CJRUNC);
inline fortran::Common<30> CJEFCT;
XTAVO_JOB_BLOCK(CJEFCT);
inline fortran::Common<92> CJCMC;
XTAVO_JOB_BLOCK(CJCMC);
inline fortran::Common<6> CJLASR;
XTAVO_JOB_BLOCK(CJLASR);
inline fortran::Common<4> CJSEED;
XTAVO_JOB_BLOCK(CJSEED);
// /CJCDPA/: the set, detector and alias names as text.
inline std::string CJCDPA[26];
XTAVO_JOB_VALUE(CJCDPA);
// /CJCODS/: the I/O characteristics of CJPD, CJRO, CJVP and CJVO.
inline fortran::Common<4> CJCODS;
XTAVO_JOB_BLOCK(CJCODS);
// /CJKONS/: the simulation's jet-chamber constants.
inline fortran::Common<437> CJKONS;
XTAVO_JOB_BLOCK(CJKONS);

// /CJACTP/: the active sector (word 1), drift velocities (3-5), sin and cos
// of its drift-frame angle (6-7).
inline fortran::Common<16> CJACTP;
XTAVO_JOB_BLOCK(CJACTP);

// /CJLBKS/: the CJ pattern recognition's link area (word 47 CJ2S).
inline fortran::Common<59> CJLBKS;
XTAVO_JOB_BLOCK(CJLBKS);
// /CJCONS/: the loaded sector's constants; 530-4369 the wire kill values,
// wire w of sector s at word 369 + w + 160 s (positive: the wire is off).
inline fortran::Common<4369> CJCONS;
XTAVO_JOB_BLOCK(CJCONS);

// /CJBBKS/: the link area of the digit tree (see jcpack.cpp for the words).
inline fortran::Common<418> CJBBKS;
XTAVO_JOB_BLOCK(CJBBKS);
// /CJDBKS/: the bank catalogue, 27 descriptors of five words.
inline fortran::Common<135> CJDBKS;
XTAVO_JOB_BLOCK(CJDBKS);
// /CALKCJ/: the calibration link area; word 449 the once-per-job guard.
inline fortran::Common<450> CALKCJ;
XTAVO_JOB_BLOCK(CALKCJ);
// /CALOCJ/: the same index into the calibration the digits were made with.
inline fortran::Common<448> CALOCJ;
XTAVO_JOB_BLOCK(CALOCJ);
// /CJPACO/: the packing constants of the Monte-Carlo forms.
inline fortran::Common<71> CJPACO;
XTAVO_JOB_BLOCK(CJPACO);

// Processor entries.
void JCINIT();
void JCSETR();
void JCCALR();
void JCBAT();
void JCFIN();
void CJSTAT(int& istat, int& iword);


// Decides the magnet state when still undecided, then sets up the run.
void JCISTR();

// Card defaults and declarations, the set-up conversions, the method check
// and the run-configuration page.
void JCRDRC();
void JCRDGD();
void JCBINI();
void JCHSET();
void JCRCTR(int& iok);
void JCRLST(int& ipage, int& iline);

// Method dispatchers (iok 1 success, 0 failure) and end routines.
void JCINSF(int& iok);
void JCSTSF(int& iok);
void JCFINS(int& iok);
void JCINMS(int& iok);
void JCSTMS(int& iok);
void JCMERS(int& iok);
void JCINMJ(int& iok);
void JCSTMJ(int& iok);
void JCMERJ(int& iok);
void JCLSMS(int& ipage, int& iline);
void JCLSMJ(int& ipage, int& iline);

// Packs ("P") or expands ("U") the jet-chamber digits of the event.
void JCPACK(const std::string& opt);
void JCPCKI();
void JCPCKP();
void JCPCKU();
// W = V turned into the frame rotated by the angle of sine s, cosine c.
void CJDIRO(float s, float c, const float* v, float* w);

// Hit points in the sector frame from drift times (ierr 0 when the list was
// processed), the axial field in tesla and the per-wire velocity and
// angle table of two sectors.
void JCCFTI(int isec, int navail, const int32_t* itime, const int32_t* iwire, const int32_t* istat, int nh,
            const int32_t* list, const float* z, const float* slope, float tof0, float& tof, float* x, float* y,
            float* zout, int& ierr);
float JCBZ(float r, float z);
void JCVDAL(int isec, int iwire, int ientry, float t, float& alpha, float& v);
// The real-data time offsets applied to the digit times of the event
// (ierr -1 simulated data, 1 no digits, 3 no calibration, 0 done).
void JCFNTT(int& ierr);

// The calibration structure: its link blocks (ierr 0 done, 1 no structure
// or an incomplete one) and the conversion of the old layout.
void JCCASL(int32_t* links, int& ierr);
void JCCSLM();
void JCOLCA(int& ierr);
void JCOC2N(int32_t& lsup, int jb);
// The calibration the digits were made with, at link 8 of the current top.
void JCCLRO(int& rold, int rnew, int& ierr);

// z: by charge division for a track piece (ierr 0 done, 4 no hit-based z,
// 6/7 no hit-based constants, 8 no z data, 16 bad sector), the empirical
// method, the hit-based z of every digit, its correction polynomial, the
// time-difference z and the errors.
void JCCFSZ(int nh, const int32_t* list, int isec, const float* phi, float* z, int& ierr);
void JCCZTP(int nh, const int32_t* list, int isec, const float* phi, float* z);
void JCZCOM(int& ierr);
float JCZCOR(const float* c, float t, int w, float q, float s1, float s2, float zd, float l);
void JCZTIM(int ihit, int isec, float& zt, float& sigzt);
void JCZQER(int isec, int ihit, int iflag, float z, float& sigz);
void JCFZER(int isec, int ihit, int iflag, float z, float& sigz);
void JCZERR(int isec, int ihit, int iflag, float z, float& sigz);
namespace jc {
// The digit banks of a sector that the z errors of its hits read (charge,
// wire, flags, time difference), found once for a run of hits along which
// nothing is booked or dropped; JCZQER and JCZTIM with the banks given.
struct ZBanks {
  int charge = 0, wire = 0, flags = 0, tdiff = 0;
};
ZBanks z_banks(int isec);
void z_charge_error(const ZBanks& b, int isec, int ihit, int iflag, float z, float& sigz);
void z_time(const ZBanks& b, int ihit, int isec, float& zt, float& sigzt);
}  // namespace jc

// The description: wire tables, the parameter bank and its name section,
// and the library's error report.
void CJWDEF();
void CJGGDP(float* p, int nmax, int& n);
void CJGGDN(int32_t& name1, int32_t& name2, int32_t* alias, int32_t& iset, int32_t& idet, int32_t* ideta, int& n);
void CJGPDP(const float* p, int np);
void CJPGDN(int32_t name1, int32_t name2, const int32_t* alias, int32_t iset, int32_t idet, const int32_t* ideta,
            int n);
void CJDIER(const std::string& routine, const std::string& prefix, const std::string& text, int icode, int isev);
void CJDIEU(const std::string& routine, const std::string& prefix, const std::string& text, int icode, int isev);

// The steps of the processor's chain (the pattern recognitions' entries are
// in cj.hpp and op.hpp).
void JCBSET();
void JCILL4();
void CJFDPA(int& iok);
void CJGDDP();
void JCRDDP();
void CJDTYC();
void CJLCOT();
void CJDDET();
void CJSDPA();
void CJGDCC();
void CJGENC();
void CJSECC(int isec);
void JCG123();
void JCBBAT();
void JCKILL();
void JCANAM();
void JCZVPE(int& iret);
void JCZROT(int& iret);
void JCBFIN();
void JCDED4();
void JCRCAL();
void JCRANA();
void JCRZTR();

// Digit preprocessing: the link refresh and event class (iflag 1 no CJRA,
// 2 nothing, 3 digits, 4 FADC, 5 both), the bunch-crossing time, the
// linearisation table, the global time offset, the overflow repair, the
// double-hit classes, the wire status, the cheat words of old simulations
// with their charge split, and the z options.
void JCLBLD(int& iflag);
void JCBXTI();
void JCCNL();
void JCT0ST(int it0);
void JCQFST();
void JCQCHK();
void JCWKIL();
void JCMCQB();
void JCQSA1(float z, float q, int wire, float& q1, float& q2, int& ov1, int& ov2);
void JCZINI();

// Recalibration from the digits' calibration to the current one, the undo
// and redo of the tail treatment, and the per-end words of the digits.
void JCDICA(int& iflag);
void JCRECA(int imode, int& ierr);
void JCDETA(int imode, int isec, int& ierr);
void JCRETA(int isec, int& ierr);
void JCDECA(int& ierr);

// Noise pattern, noise-hit removal, the repair of split hits, z from the
// end amplitudes (qq: 100 rows of two) and the removal of marked digits.
void JCNPAT(int isec, int iwire, int& ipat, float& ped);
void JCHRMV(int irem, int& nnoise, int& ntotal, int* nsec, int* ntsec, int& ierr);
void JCDSCD();
void JCFZED(const float (*qq)[2], const int32_t* flags, int32_t* z, int zlen, int n);
void JCCLBK(int isec);

// FADC analysis: the event, one sector, the decoding of one wire, the
// pedestal-shifted tables, pulses and hits, charges and z, the clock
// channel, and the digits from the hit lists.
void JCFDIG(int& ierr);
void JCLDFS(int isec, int lfa, int lrp, int lls, int& llh, int ixdiv, int& ierr);
void JCPLIN(const int32_t* raw, int nw, int nrec, int32_t* samp, int32_t (*rinf)[50], const int32_t* t1,
            const int32_t* t2, int32_t* ped);
void SUBCOP(const int32_t* t1, int32_t* l1, int32_t* l2, int p1, int p2);
void JCRTIM(int32_t* samp, int nrec, int32_t (*rinf)[50], int& nhit, int32_t (*istart)[100],
            int32_t (*times)[100], int32_t* flags, int32_t* irec, const int32_t* toff, int& ierr);
void JCDOS(int32_t* s, int32_t (*out)[100], int nrec, int32_t (*rinf)[50], int& npulse, int& ierr);
void JCINT(int32_t* s, int32_t (*out)[100], int nrec, int32_t (*rinf)[50], int& npulse, int& ierr);
void JCRCHG(const int32_t* samp, int nrec, int32_t (*rinf)[50], int32_t (*istart)[100], int nhit,
            const int32_t (*times)[100], int32_t* flags, const int32_t* irec, int32_t (*q)[100],
            int32_t (*amp)[100], int gain);
void JCZED(const int32_t (*q)[100], const int32_t* flags, int32_t* z, int zscale, int nhit);
void JCCLOC(int32_t* samp, int nrec, int32_t (*rinf)[50], int& nhit, int32_t (*istart)[100],
            int32_t (*times)[100], int32_t* flags, int32_t* irec, const int32_t* toff, int& ierr);
void JCOSZ(int32_t* s, int32_t (*out)[100], int nrec, int32_t (*rinf)[50], int& n, int& ierr);
void JCSLOW(const int32_t* s, int32_t (*out)[100], int nrec, int32_t (*rinf)[50], int& n, int& ierr);
void JCSLOP(const int32_t* s, int j, int npt, int ndrop, float& m, float& xm, float& ym, int& istat);
void JCDGF(int isec);
void JCDGFS(int isec, int n, int nlev);
void JCSORD(int isec);

// Dead regions: the check of n regions in place (iok 1 valid) and the
// banks of one sector (nhit 0 when it has no digits).
void JC1234(int n, int32_t* regions, int& iok);
void JCFBK4(int isect, int& nhit, int& lw, int& lc, int& nitem, int32_t* litem);

// The method stand-ins of the methods not in this system.
void CJCHAI(int& iok);
void CJMS1I(int& iok);
void CJMJ1I(int& iok);
void CJCHSR(int& iok);
void CJMSS1(int& iok);
void CJMJS1(int& iok);
void CJCHRO(int& iok);
void CJMSE1(int& iok);
void CJMJE1(int& iok);
void CJCHAL(int iprint, int& ipage, int& iline);
void CJMSL1(int iprint, int& ipage, int& iline);
void CJMJL1(int iprint, int& ipage, int& iline);
void CJMSL2(int iprint, int& ipage, int& iline);
// Routines of the chamber's earlier methods that nothing calls any more.
void CJBRE4();
void CJDDT4();
void CJFON4();

// Bank dropping and the expected dE/dx.
// Drops parts of the CJ result tree by the drop level.
void CJDROP();
// A package's declaration that it needs (ineed != 0) or no longer needs a
// jet-chamber bank, for the run (imode 0) or the event; -555 forces the bank
// and everything below it to unneeded in this event.
void JCNEED(const char* chuser, const char* chbank, int imode, int ineed);
namespace jc {
// Tests: the needs declared so far forgotten.
void reset_jcneed();
}  // namespace jc

// /CJDX/: the parameters of the expected dE/dx (words 1-7).
inline fortran::Common<10> CJDX;
XTAVO_JOB_BLOCK(CJDX);
float CJDEDX(float p, float am, float q);
float CJDENS(float b2, float g2, float c5, float xa, float a);

// A fresh job's state of the chamber, for tests, tools and benchmarks: the
// calibration link area registered, and the first-call state of the
// set-up, the event entry, the sector constants, the calibration
// retrieval, the FADC analysis and the preprocessing forgotten.
namespace jc {
void register_calkcj();
void reset_setr();
void reset_bat();
void reset_simc();
void reset_calr();
void reset_fadc();
void reset_pre();
}  // namespace jc
