// The barrel presampler (PB): 16 sectors of U and V strips and inner and
// outer wires in front of the barrel lead glass. The processor entries, the
// routines the display and the EM merging call, and PB's global blocks.
#pragma once
#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "fortran/common.hpp"
#include "fortran/job_state.hpp"

// ---------------------------------------------------------------- blocks

// /PBCARD/: the data cards.
inline fortran::Common<33> PBCARD;
XTAVO_JOB_BLOCK(PBCARD);
namespace pbcard {
constexpr int kAnalysis = 2;  // PBAN: 1 clusters, 2 and matching, 3 and global clusters
constexpr int kStage = 3;     // stage reached in the current event
constexpr int kDrop = 8;      // PBDROP
constexpr int kUpdate = 9;    // 9-28: PBCUPD, banks written back at the end
constexpr int kUpdateWords = 20;
constexpr int kHist = 29;     // PBHIST
constexpr int kWireMix = 30;  // PBWMIX: -1 never, 0 automatic, 1 always
constexpr int kShift = 31;    // PBPSUB: the same for the channel shift
constexpr int kMinAmp = 32;   // PBAMIN (real)
constexpr int kBaseline = 33; // PBPRPO (logical)
}  // namespace pbcard

// /PBZIO/: the I/O forms of PBSE, PBUC, PBVC, PBWC, PBMT and PB.
inline fortran::Common<6> PBZIO;
XTAVO_JOB_BLOCK(PBZIO);

// /PBLINT/: the event link area (words 1, 2 system words, 3-87 links).
inline fortran::Common<87> PBLINT;
XTAVO_JOB_BLOCK(PBLINT);
namespace pblint {
constexpr int kRaw = 3, kUnpacked = 4, kCl = 5, kGc = 6, kSector = 7;
constexpr int sector(int s) { return 7 + s; }      // PBSE of sector s (1-16)
constexpr int last_u(int s) { return 20 + 4 * s; }
constexpr int last_v(int s) { return 21 + 4 * s; }
constexpr int last_w(int s) { return 22 + 4 * s; }
constexpr int matches(int s) { return 23 + 4 * s; }
constexpr int kLast = 87;
}  // namespace pblint

// /PBLCAL/: the calibration link area: PBCT, the six banks below it in
// link order, the wire z tables.
inline fortran::Common<11> PBLCAL;
XTAVO_JOB_BLOCK(PBLCAL);
namespace pblcal {
constexpr int kCt = 3;
constexpr int bank(int link) { return 3 + link; }  // PBCT link 1-6
constexpr int kGe = 4, kGw = 5, kEl = 6, kGa = 7, kOb = 8, kRc = 9, kZtab = 10;
}  // namespace pblcal

// /PBLTMP/: the matching's link area (U, V cluster, match, W cluster) and
// the numbers of the W clusters matched to the current U-V pair.
inline fortran::Common<200> PBLTMP;
XTAVO_JOB_BLOCK(PBLTMP);
namespace pbltmp {
constexpr int kU = 3, kV = 4, kMatch = 5, kW = 6, kWires = 7;
}  // namespace pbltmp

// /PBDEXT/: 1 for each extrusion (1-128) at reduced voltage or without a
// voltage reading.
inline fortran::Common<128> PBDEXT;
XTAVO_JOB_BLOCK(PBDEXT);

// /PBPARM/: the parameters derived from PBCT.
struct PbParm {
  float KADTYP, KADUVW, KADSEC, KADFLG, KMIAVS, KMIAVW, KADCAS, KADCAW, KCSIZS, KCSIZW, KEXGWI, KWTOWI, KDTW1I,
      KRADI, KZSCAL, KZMIN, KZMAX, KRPHIL, KSTWID, KSQ2, KDZCLW, KZRESO, KEXGRA;
};
static_assert(sizeof(PbParm) == 23 * 4);
inline PbParm PBPARM{};
XTAVO_JOB_VALUE(PBPARM);

// /PBCCAL/: the calibration directories and the update list.
inline fortran::Common<85> PBCCAL;
XTAVO_JOB_BLOCK(PBCCAL);
namespace pbccal {
constexpr int kDead = 1;      // dead-channel records in PBOB
constexpr int kNamesOf = 2;   // names read from PBOF, in words 6-10
constexpr int kNamesOn = 3;   // names read from PBON, in word 26
constexpr int kKnown = 4;     // bank directories known under PBOF, names from 46
constexpr int kUpdates = 5;   // names of the update list, from 66
constexpr int kOf = 6, kOn = 26, kKnownNames = 46, kUpdateNames = 66;
}  // namespace pbccal

// /PBCDIR/ and /PBLCLK/: the six calibration banks and their PBCT links.
inline std::array<std::string, 6> PBCDIR{"PBGE", "PBGW", "PBGA", "PBOB", "PBRC", "PBEL"};
inline std::array<int, 6> PBLCLK{1, 2, 4, 5, 6, 3};
// Both constant: not in the job's state.

// PBCT's words and the defaults of its 48.
constexpr int kPbctWords = 48;
extern const std::array<float, kPbctWords> kPbctDefaults;

// The channel arrays of one event: strips (layer, sector, strip), wire sums
// and differences (sector, wire 0-191: inner 0-95, outer 96-191).
constexpr int kNoData = -16385;
struct PbChannels {
  std::vector<int32_t> strip = std::vector<int32_t>(2 * 16 * 480, kNoData);
  std::vector<int32_t> wamp = std::vector<int32_t>(16 * 192, kNoData);
  std::vector<int32_t> wdif = std::vector<int32_t>(16 * 192, 0);
  int32_t& S(int l, int s, int c) { return strip[static_cast<size_t>(7680 * l + 480 * s + c)]; }
  int32_t& A(int s, int w) { return wamp[static_cast<size_t>(192 * s + w)]; }
  int32_t& D(int s, int w) { return wdif[static_cast<size_t>(192 * s + w)]; }
  void clear();
};
PbChannels& pb_channels();

// ---------------------------------------------------------------- entries

void PBINIT();
void PBSETR();
void PBCALR();
void PBBAT();
void PBDATA(int& iret);
void PBSTAT(int& istat, int& istat2);
void PBDROP();
void PBFIN();

// Calibration: defaults of a bank ("ALL", "PBCT" or one of the six), the
// write-back at the end of the job.
void PBCADF(const std::string& chbank);
void PBCAUD(int iopt);

// Raw data: PBRA into PBUP, N2 (0 after an error); decoding and clusters.
void PBUNPK(int& ntwobt);
void PBCLUS();

// Clusters: the strip clusters of a run (layer 0 U, 1 V; iflag 1 a pseudo
// cluster), the wire clusters of a run of array indices, the next run of
// wires at or above a threshold.
void PBSTUV(const int32_t* strips, int isect, int ilayer, int ifirst, int nch, int iflag);
void PBSTW(const int32_t* wamp, const int32_t* wdif, int isect, int ifirst, int nch, int iflag);
void PBRECW(const int32_t* array, float thr, int n, int& ipos, int& ifirst, int& ifound);
// Moments of an amplitude list (entries 1..n at channels ifirst...): peak,
// sum, mean, width; the same over ksize entries around the peak, weights
// squared; Rphi moments of wires from a code; z moments.
void PBCL(int ifirst, const int32_t* amp, int n, int& ipeak, float& sum, float& mean, float& width);
void PBSUBC(int ifirst, const int32_t* amp, int n, int ipeak, float& sum, float& mean, float& width, int ksize);
void PBCLW(int isect, int icode, const float* av, int n, int& ipeak, float& sum, float& mean, float& width);
void PBCLUZ(const float* z, const float* av, int n, float& mean, float& width);
void PBSUBZ(const float* z, const float* av, int n, int ipeak, float& mean, float& width, int ksize);

// Geometry: Rphi (cm) of a wire code in its sector, the strip coordinate of
// a strip number, theta and phi (0 to 2 pi) of the crossing of U and V.
void PBWPHI(int isect, float wire, float& rphi);
void PBCNSU(float x, float& u);
void PBS2TP(int isect, float u, float v, float& theta, float& phi);

// Matching: the matches of every sector, re-clustered at raised
// thresholds when too many are ambiguous; the matches of one sector (nmat
// the U-V-W overlaps booked); the re-clustering of a sector (irecl 1 when a
// layer was rebuilt).
void PBMTCH();
void PBMAT(int isect, int& nmat);
void PBRCLU(int isect, int& irecl);
// The amplitude fit of a sector's matches with its ghost rejection (nunk0
// the excess of U-V-W matches over matched W clusters); the printout of
// the global clusters' fitted amplitudes.
void PBAMPM(int isect, int nunk0);
void PBPAMP();

// The multiplicities along the tracks: into CTTI words 11-13 of every
// extrapolated track; those of a direction (U, V, W; -999 unreadable); a
// direction's sector and sector-frame coordinates; the wire code and
// fraction of an Rphi; the strip coordinates of a sector-frame point.
void PBGETW();
void PBWMUL(float theta, float phi, float* mult);
void PBCTPB(float theta, float phi, int& isect, float& u, float& v, float& rphi, float& z);
void PBPHIW(int isect, float rphi, int& iwire, float& frac);
float PBWZU(float rphi, float z);
float PBWZV(float rphi, float z);

// The corrected multiplicities of the matches; the global clusters.
void PBCCOR();
void PBGC();

// Printouts: the parameters, the global clusters, the clusters of a sector
// (0 all), the raw bank field by field.
void PBPPAR();
void PBPGC();
void PBPCLU(int isect);
void PBPRAW();
// The simulation truth: tracks and vertices (0 all), presampler hits of
// a sector (0 all).
void PBKINE(int itra);
void PBVERT(int ivtx);
void PBPCHE(int isect);
// The matches of a sector (0 all); iflag 0 only those of QUAL 0 or more.
void PBPMAT(int isect, int iflag);

// Commands: the menu's declarations, the actions of its commands, the
// change of a reconstruction threshold (PBCON).
void PBIKU();
void PBGOKU();
void PBCCON();

// The I/O type of a bank (1 bit string, 2 integer, 3 real), 0 when mixed.
int pb_io_type(int l);
