// The silicon package (SI): its protocol entries, its blocks and the
// geometry, transform, alignment and calibration routines other subsystems
// call.
#pragma once
#include <cstdint>
#include <string>

#include "fortran/common.hpp"
#include "fortran/job_state.hpp"

// /SILINK/: the silicon link area (30 structural links), each word the last
// bank of its kind that a silicon routine found.
inline fortran::Common<30> SILINK;
XTAVO_JOB_BLOCK(SILINK);
namespace silk {
constexpr int kSira = 1, kSird = 2, kWork = 3, kSira3 = 4, kSira4 = 5;
constexpr int kSict = 6, kSige = 7, kSiba = 8, kSila = 9, kSide = 10;
constexpr int kSial = 15, kSisb = 16, kSisl = 17, kSisd = 18;
constexpr int kSicc = 19, kSilc = 20, kSigc = 21;
constexpr int kSimc = 22, kSimc1 = 23, kSimc2 = 24;
constexpr int kSihi = 25, kSicl = 26, kSild = 27, kSihx = 28, kQgsi = 29;
constexpr int kFirst = 1, kLast = 30;   // the words of the area
}  // namespace silk

// /SIZBIO/: the I/O characteristic of each silicon bank.
inline fortran::Common<29> SIZBIO;
XTAVO_JOB_BLOCK(SIZBIO);
namespace sizb {
constexpr int kSi = 6, kSihi = 7, kSicl = 8, kSild = 9, kSihx = 10;
constexpr int kSict = 11, kSige = 12, kSiba = 13, kSila = 14, kSide = 15;
constexpr int kSial = 20, kSisb = 21, kSisl = 22, kSisd = 23;
constexpr int kSicc = 24, kSilc = 25, kSigc = 26, kSimc = 27, kSich = 28;
}  // namespace sizb

// /SIFFRD/: the SI data cards, each value integer, real or Hollerith as typed.
inline fortran::Common<1865> SIFFRD;
XTAVO_JOB_BLOCK(SIFFRD);
namespace sif {
constexpr int kDebug = 1;     // SIDEBUG, 20 values
constexpr int kDump = 21;     // SIDUMP, 20
constexpr int kPrint = 41;    // SIPRINT, 20
constexpr int kHist = 61;     // SIHIST, 8
constexpr int kBat = 107;     // SIBAT, 8 process keywords
constexpr int kForce = 115;   // SIFORCE, 7
constexpr int kCafl = 122;    // SICAFL, 4 units
constexpr int kDumc = 126;    // SIDUMC
constexpr int kPric = 127;    // SIPRIC, 3
constexpr int kTest = 130;    // SITEST, 8
constexpr int kFile = 138;    // SIFILE
constexpr int kCuts = 139;    // SICUTS, 20: r-phi values 1-10, z 11-20
constexpr int kDrop = 159;    // SIDROP
constexpr int kAlgn = 161;    // SIALGN, 9
constexpr int kDead = 171;    // SIDEAD
constexpr int kMcsr = 172;    // SIMCSR, 154 groups of 8
constexpr int kMcef = 1404;   // SIMCEF, 154 groups of 3
constexpr int kGroups = 154;
// Value k (from 1) of the card starting at word first.
constexpr int value(int first, int k) { return first + k - 1; }
}  // namespace sif

// /SIEXCC/: the extra cards of the test-beam histograms (words 61-165).
inline fortran::Common<165> SIEXCC;
XTAVO_JOB_BLOCK(SIEXCC);

namespace sie {
// SIEXC1-6 (10 each), SIDBUG (6), SINOFT ... SINOHI, SIOSWI (6), SIOINC,
// SIOBIN (3), SIOCHA and SICCHI (12 each).
// /SIEXCC/ words
constexpr int kExc = 61, kDbug = 121, kNoft = 127, kRclf = 128, kNtup = 129, kComp = 130, kNohi = 131;
constexpr int kOswi = 132, kOinc = 138, kObin = 139, kOcha = 142, kCchi = 154;
}  // namespace sie

// /SILOGI/: the process switches of the SIBAT card, 1 = selected.
inline fortran::Common<8> SILOGI;
XTAVO_JOB_BLOCK(SILOGI);
namespace silogi {
constexpr int kPeds = 1, kPatr = 2, kNois = 3, kPupd = 4, kDump = 5, kPrnt = 6, kHist = 7, kDrop = 8;
}  // namespace silogi

// Channel tables: 640 channels of 154 ladder codes, 5 chips of 128 channels.
namespace sich {
constexpr int kChannels = 640, kLadders = 154, kChips = 770;
constexpr int kTable = kChannels * kLadders;
}  // namespace sich

// /SILBAD/: per ladder the count and the list of channels of the bad-channel file.
inline fortran::Common<sich::kLadders + sich::kTable> SILBAD;
XTAVO_JOB_BLOCK(SILBAD);
namespace silbad {
constexpr int kCount = 1, kList = 1 + sich::kLadders;
}  // namespace silbad

// /SILPED/: the pedestal flag, the pedestal-run sums, the reference and
// running pedestals and noises, and the noisy-channel lists.
inline fortran::Common<1 + 8 * sich::kTable + sich::kLadders> SILPED;
XTAVO_JOB_BLOCK(SILPED);
namespace silped {
constexpr int kLoaded = 1;
constexpr int kRunCount = 2, kRunSum = kRunCount + sich::kTable, kRunSum2 = kRunSum + sich::kTable;
constexpr int kPedestal = kRunSum2 + sich::kTable, kNoise = kPedestal + sich::kTable;
constexpr int kRunning = kNoise + sich::kTable, kRunningVar = kRunning + sich::kTable;
constexpr int kNoisyCount = kRunningVar + sich::kTable, kNoisyList = kNoisyCount + sich::kLadders;
}  // namespace silped
static_assert(silped::kNoisyList + sich::kTable - 1 == 1 + 8 * sich::kTable + sich::kLadders);

// /SILNOI/: five per-chip tables of the coherent noise.
inline fortran::Common<5 * sich::kChips> SILNOI;
XTAVO_JOB_BLOCK(SILNOI);

// /SICALB/: 1 once SICALR has made the structure current for the run (read,
// tested or refreshed); 0 from the start of each call. CS takes a fresh copy
// of the geometry when it is 1.
inline fortran::Common<1> SICALB;
XTAVO_JOB_BLOCK(SICALB);

// /SILEVT/: the event's raw header: status words r-phi and z, IDSEQ, IDDAQ,
// NLADDR.
inline fortran::Common<5> SILEVT;
XTAVO_JOB_BLOCK(SILEVT);

// /SILDAT/: the hit channels of each ladder code in the event.
inline fortran::Common<sich::kLadders> SILDAT;
XTAVO_JOB_BLOCK(SILDAT);

// /SILUSE/: the used channels of the ladder being clustered and the sums of
// the cluster under construction; word 645 the channels SIPUPD switched off.
inline fortran::Common<646> SILUSE;
XTAVO_JOB_BLOCK(SILUSE);
namespace siluse {
constexpr int kCount = 1, kList = 2, kSumS = 642, kSumSC = 643, kSumSC2 = 644, kSwitchedOff = 645, kSumNoise = 646;
}  // namespace siluse

// /SILCLU/: the clusters started on the ladder, and the channels and
// signals of the cluster under construction.
inline fortran::Common<1282> SILCLU;
XTAVO_JOB_BLOCK(SILCLU);
namespace silclu {
constexpr int kStarted = 1, kCount = 2, kChannels = 3, kSignals = 643;
}  // namespace silclu

// Protocol entries and the event road.
void SIINIT();
void SIIDEF();
void SIFFEX();
void SISETR();
void SIBAT();
void SISTAT(int32_t& istat, int32_t& iword);
void SIDROP();
void SIFIN();
void SIZCHK(int& iret);
void SICALR();

// The calibration structure: the database read, a card file of constants,
// the keys and the supporting bank of a bank type.
void SICAIN(const std::string& chtop, const int32_t* keys, const std::string& chopt);
void SICAFL(int lun);
void SICBLD(const std::string& type, const int32_t* ival, int& ibar, int& ilad, int& idet);
void SICSUP(const std::string& type, int ibar, int ilad, int idet, int& l, int& lsup, int& jb, int& nl, int& ns,
            int& iod);
void SIDUMC(int iopt);

// Raw data: the DAQ ladder number to a ladder code, and the printouts.
void SILOPL(int idaq, int& ladder);
void SIPRAW();
void SIPRCA(float s, int offset);
void SIPRFB(float s, int offset);
void SIPRSC();

// Stages of the event: unpacking, noise, clusters, z hits, the DST bank,
// pedestals and bad channels, and the smearing and thinning of simulated hits.
void SIUNPK();
void SINOIC();
void SIPATR();
void SIZHIT();
void SIQGBF();
void SIPEDS();
void SIPUPD();
void SIPIN();
void SIBADC();
void SIPOUT();
void SIMCSR();
void SIMCEF();
// Simulation truth: a hit's cluster and its cheat hits, best match first;
// a cheat hit's clusters (by shared charge) and their first hits.
void SIHASS(int hitid, int maxch, int& iclus, int& ncheat, int* icheat);
void SICASS(int icheat, int maxh, int maxc, int& nhit, int* ihit, int& nclu, int* iclu);
void SIDUMP();
void SIPRNT();
// The printouts of the event: geometry (once a job), hits, clusters, cheat
// hits, the readout's global status.
void SIPGEO();
void SIPHIT();
void SIPCLU();
void SIPCHE();
void SIPRGS();
void SIHIST();
// The histogram sets (test beam, channels and clusters, hits and truth,
// snapshots), each in its directory below //PAWC/SI; the booking and filling
// helpers (on the current directory; a fill of an unknown number does
// nothing) and the Gaussian fit of a histogram.
void SIHIS1();
void SIHIS2();
void SIHIS3();
void SIHIS4();
void SIHBK1(int id, const std::string& title, int nx, float xlow, float xhigh, float vmax);
void SIHBK2(int id, const std::string& title, int nx, float xlow, float xhigh, int ny, float ylow, float yhigh,
            float vmax);
void SIFILL(int id, float x, float y, float w);
void SIFITG(int id, float& xlow, float& xhigh, float& mean, float& sigma, float* errors, float& chi2, float& tail,
            int& bad);
// Clustering: a channel offered to the cluster being grown, and the
// clusters re-evaluated from their peak channels.
void SINCLU(int ichan, int ladder, int& ifound, int& ibad);
void SIRCLU();

// Hits: a cluster to a global point, the non-planarity correction of a
// local point, a local point of a detector to global.
void SICTOH(int clusid, int idet, float* xglob);
void SINPLA(int ladder, int idet, const float* xin, float* xout);
void SICTOX(int ladder, int idet, const float* xloc, float* xglob);

// The DST cluster bank: N clusters packed into 2N words, one entry unpacked
// (the bank read is the one in /SILINK/ word 29), the banks rebuilt.
void SIQGPK(int n, const int* icode, const int* nch, const int* ioff, const float* pos, const float* dummy,
            const float* pulse, const float* noise, int32_t* iw);
void SIQGUP(const int32_t* iw, int& icode, int& nch, int& ioff, float& pos, float& dummy, float& pulse, float& noise);
void SIQGBU();

// The silicon period of the run (1, 2 or 3) and whether it is experiment 7.
int si_period();
bool si_experiment7();

// The link area and the bank I/O characteristics.
void SILINA();
void SIZINI();

// Geometry: the default structure and the lookups on the SICT > SIGE >
// SIBA > SILA > SIDE chains under link 20 of DAC. Ladder codes above 99
// are z sides.
void SIGEDF();
void SIGEX7();
// The barrel (1 inner, 2 outer) holding a ladder side, 0 when unknown.
void SILTOB(int ladder, int& ibarrel);
// The laboratory ladder number of a ladder code.
void SILTOL(int lcode, int& lablad);
// The readout parameters of a ladder side; unchanged on failure.
void SIDETX(int ladder, float* halfd, int& nchan, int& nstrip, float& pitch, int& nfine, float& fpitch, int& ich0,
            float& xfirst, float* xlim, float& xlo, float& xhi);
// Global corners (four points x, y, z) of the active area of detector idet
// of a ladder side; ierr 0, or 1 with xcorn all 0.
void SIDTOX(int ladder, int idet, float* xcorn, int& ierr);
// The detector count and global outline of a whole ladder side.
void SILTOX(int ladder, int& ndet, float* xcorn, int& ierr);

// Transforms. A local point of a frame (centre xcen, six axis angles in
// degrees) to global, and back.
void SITRLV(const float* xloc, const float* ang, const float* xcen, float* xglob);
void SITROV(const float* xglob, const float* ang, const float* xcen, float* xloc);
// A local point of detector idet of a ladder side of a barrel to global (and
// back), zero on failure; the geometry must have been located first.
void SILTOO(const float* xloc, int ibarrel, int ladder, int idet, float* xglob);
void SIOTOL(const float* xglob, int ibarrel, int ladder, int idet, float* xloc);
// Axis angles folded into range, made orthonormal, turned about the frame's
// own axes, carried along with a turned barrel.
void SIRCHK(const float* ang, float* angout);
void SIOCHK(double* angin, double* angout);
void SIROTA(float* ang, const float* rot, float* angout);
void SIROTG(const float* angl, const float* angb, const float* rot, float* angout);

// Alignment.
void SIALDF();
void SIALGN();
void SIALGE();
void SIALGD(int ibarrel, int ladder, int idet, int& ierr);
void SIALGL(int ibarrel, int ladder, int& ierr);
void SIALGB(int ibarrel, int& ierr);

// Channel calibration, run status and dead regions.
void SICADF();
void SICCDF();
void SIGCDF();
void SICALS();
void SIGESM();
void SIALSM();
void SICCSM();
void SIDEAD(int ladder, int maxdead, int& ndead, float* xzdead, int& ierr);
void SIPDED();

namespace si {
// The first-call state of the package (tests): the link area declared
// again, the alignment request and the default bad-channel choice forgotten.
void reset_state();

// While one lives its maker vouches that no silicon hit (SIHI, SIHX),
// cluster or cheat hit is lifted, dropped or re-chained and no word of
// theirs written: the searches of SICASS, of the true hits and of the hits'
// banks may keep what they found (checking what the store may have moved).
class SteadyHits {
 public:
  SteadyHits();
  ~SteadyHits();
  SteadyHits(const SteadyHits&) = delete;
  SteadyHits& operator=(const SteadyHits&) = delete;
};
// The run of steady hits in force (a number of its own), 0 when none.
uint64_t steady_hits();

// While one lives its maker vouches that no bank of the silicon geometry
// (SICT, SIGE and below) is lifted, dropped or re-chained and no word of
// theirs written: SIDTOX and SILTOX give a ladder side's or a ladder's
// corners again as they gave them in the run (while the geometry's
// division keeps its shape, so that no bank has moved).
class SteadyGeometry {
 public:
  SteadyGeometry();
  ~SteadyGeometry();
  SteadyGeometry(const SteadyGeometry&) = delete;
  SteadyGeometry& operator=(const SteadyGeometry&) = delete;
};
}  // namespace si
