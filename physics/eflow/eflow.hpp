// The energy-flow package (GC): tracks and clusters of the DST event turned
// into energy-flow objects without double counting, for the display, the
// express line and the W-pair selection.
#pragma once
#include <cstdint>
#include <string>

#include "fortran/common.hpp"
#include "fortran/job_state.hpp"

// /GCCOM/: steering words and the card table.
inline fortran::Common<143> GCCOM;
XTAVO_JOB_BLOCK(GCCOM);
namespace gccom {
constexpr int kDebug = 1, kCtnh = 2, kEbnb = 3, kEenb = 5, kSetrDone = 6, kIdel = 7, kIdmu = 8, kNoel = 9,
              kEiso = 10, kInitDone = 11, kHtop = 12, kAnal = 13, kMethod = 15, kMatch = 16, kCtfh = 17,
              kCtpt = 18, kCtco = 19, kD0ma = 20, kZ0ma = 21, kCtcg = 22, kCtpm = 23, kCh2r = 24, kPmax = 25,
              kEbmi = 26, kEemi = 28, kHbmi = 29, kHpmi = 30, kHbmc = 31, kHpmc = 32, kMine = 33, kMinm = 34,
              kElwn = 35, kMuen = 36, kFtr1 = 38, kFtr2 = 78, kBigp = 118, kBigr = 119, kHscale = 121,
              kHang = 122, kEang = 123, kExce = 124, kExch = 125, kGcmi = 126, kFdmi = 127, kSwmi = 128,
              kLastEvent = 129, kLastRun = 130, kBuilt = 131, kTableMethod = 132, kGroupPlain = 133,
              kOptC = 134, kOptT = 135, kHotOn = 136, kCres = 137, kHres = 138, kEres = 139, kHsig = 140,
              kEsig = 142;
constexpr int kSetrMark = 1236789, kInitMark = 97531;
}  // namespace gccom

// /GCCOMC/: characters 1-4 the hot-cluster top directory, 5-12 GCANAL.
inline std::string GCCOMC(12, ' ');
XTAVO_JOB_VALUE(GCCOMC);

// /GCECOM/: the kernel's sums, the statistics and the user selection.
inline fortran::Common<2609> GCECOM;
XTAVO_JOB_BLOCK(GCECOM);
namespace gcecom {
// Word of the double of component j (1-4) of the call's sum of class c.
constexpr int sum(int c, int j) { return 8 * (c - 1) + 2 * (j - 1) + 1; }
// Word of the run sum q (0 before the cuts, 1 after them, 2 result) of class c.
constexpr int run(int c, int q) { return 49 + 6 * (c - 1) + 2 * q; }
constexpr int blocks(int c) { return 79 + 2 * (c - 1); }
constexpr int accepted(int c) { return 80 + 2 * (c - 1); }
constexpr int run_blocks(int c) { return 89 + 2 * (c - 1); }
constexpr int run_accepted(int c) { return 90 + 2 * (c - 1); }
constexpr int kElectrons = 99, kRunElectrons = 100, kMuons = 101, kRunMuons = 102, kCalls = 103, kBuilds = 104;
constexpr int flag(int c, int b) { return 104 + 500 * (c - 1) + b; }
constexpr int selected(int c) { return 2604 + c; }
}  // namespace gcecom

// /GCQCUT/: rejection counts of the quality cuts since the run set-up.
inline fortran::Common<17> GCQCUT;
XTAVO_JOB_BLOCK(GCQCUT);

// /GCEFN1/: the items, objects and pieces of the event's energy flow.
inline fortran::Common<15526> GCEFN1;
XTAVO_JOB_BLOCK(GCEFN1);
namespace gcefn1 {
constexpr int kMax = 500;
constexpr int kPmaxRejects = 1, kSpare = 2, kFdCal = 3, kFdGamma = 6, kSwForward = 9, kSwBackward = 10,
              kEbeam = 11, kObjects = 5012, kStatus = 5018, kInconsistent = 5019, kPieces = 14525,
              kError = 15526;
constexpr int object(int n, int k) { return 6 * n + 5 + k; }  // word k (1-6) of object n
constexpr int objects(int c) { return 5012 + c; }
constexpr int expected_eh(int i) { return 3011 + i; }
constexpr int expected_e(int i) { return 3511 + i; }
constexpr int ec_energy(int j) { return 4011 + j; }
constexpr int hc_energy(int k) { return 4511 + k; }
constexpr int index(int c, int b) { return 5019 + 500 * (c - 1) + b; }
constexpr int id_type(int i) { return 7519 + i; }
constexpr int id_bits(int i) { return 8019 + i; }
constexpr int items(int c) { return 8519 + c; }
constexpr int item_block(int c, int i) { return 8524 + 500 * (c - 1) + i; }
constexpr int piece(int o, int k) { return 6 * o + 11018 + k; }  // word k (1-6) of piece o
constexpr int piece_id(int o) { return 14024 + o; }
constexpr int piece_class(int o) { return 14525 + o; }
constexpr int piece_item(int o) { return 15025 + o; }
}  // namespace gcefn1

// /GCMCOM/: the matching tables and the groups.
inline fortran::Common<19502> GCMCOM;
XTAVO_JOB_BLOCK(GCMCOM);
namespace gcmcom {
constexpr int ec_group(int i) { return i; }
constexpr int kEcGroups = 501;
constexpr int hc_group(int i) { return 501 + i; }
constexpr int hc_group_of_ec(int j) { return 1001 + j; }
constexpr int kHcGroups = 1502;
constexpr int ct_ec(int i) { return 1502 + i; }
constexpr int ct_hc(int i) { return 2002 + i; }
constexpr int ec_hc(int j) { return 2502 + j; }
// Word of component m (1-4) of group g's four-vectors.
constexpr int hc_ct(int g, int m) { return 2998 + 4 * g + m; }
constexpr int hc_ec(int g, int m) { return 4998 + 4 * g + m; }
constexpr int hc_hc(int g, int m) { return 6998 + 4 * g + m; }
constexpr int ec_ct(int g, int m) { return 8998 + 4 * g + m; }
constexpr int ec_ec(int g, int m) { return 10998 + 4 * g + m; }
constexpr int hc_exp(int g, int m) { return 12998 + 4 * g + m; }
constexpr int ec_exp(int g, int m) { return 14998 + 4 * g + m; }
constexpr int hc_nec(int g) { return 17002 + g; }
constexpr int hc_nhc(int g) { return 17502 + g; }
constexpr int hc_nct(int g) { return 18002 + g; }
constexpr int ec_nct(int g) { return 18502 + g; }
constexpr int ec_nec(int g) { return 19002 + g; }
}  // namespace gcmcom

// The class names of all printouts, by class number 1-5.
inline constexpr const char* kGcClass[6] = {"", "CT", "EC", "HC", "FD", "SW"};

// Set-up, run set-up, summary and the lazy initialisation check.
void GCINIT();
void GCSETR();
void GCFIN();
void GCHCKI();

// Quality cuts of DST blocks (true: keep).
bool GCUTQC(int itrk);
bool GCUTQE(int iclus);
bool GCUTQH(int iclus);
bool GCUTQF(int iclus);
bool GCUTQS(int iclus);

// User selection of DST blocks.
void GCURES();
void GCUSEL(const std::string& cdet, int nblk);

// The event's items in /GCEFN1/.
void GCDEFI();
void GCCJNS(int& n);
void GCEBEA(float& ecm);

// Matching tables and groups; the geometric tests of method 2.
void GCMTCH(int u, int h);
bool GCMACE(int ict, int iec, int method);
bool GCMACH(int ict, int ihc, int method);
bool GCMAEH(int iec, int ihc, int method);
bool GCINSI(float t1, float t2, float& p1, float p2, float c1, float c2, float& d1, float d2);

// The energy-flow four-momentum p = (px, py, pz, E) of the current DST
// event (GCE) or of the objects within a cone around an axis (GCEA); the
// option letters H, F and S leave out the HCAL, FDET and SIW objects.
void GCE(float* p, const std::string& option);
void GCEA(float* p, const float* axis, float coscut, const std::string& option);
void GCEKER(const std::string& chopt, float* p, int mode, const float* axis, float coscut);
void GCHECK();
