// The express line HI: its steering and cut blocks, the set-up from the
// data cards with the steering box, the end-of-job summary and the option
// lookups.
#pragma once
#include <string>

#include "fortran/common.hpp"
#include "fortran/job_state.hpp"

// /HIFLAG/: steering (word 14 123654 once HISETR ran, 15 9087346 once
// HIINIT ran).
inline fortran::Common<22> HIFLAG;
XTAVO_JOB_BLOCK(HIFLAG);
namespace hif {
constexpr int kPreflo = 1, kPreflo2 = 2, kJetm = 3, kLjeflo = 4, kNgam = 5, kNlept = 6, kNlepj = 7, kNljang = 8,
              kNxjets = 9, kWljang = 10, kElid = 11, kMuid = 12, kConv = 13, kSetrDone = 14, kInitDone = 15,
              kAsel = 16, kPrnt = 17, kMctype = 18, kDebug = 19, kNtc = 20, kMtmt = 21, kOsel = 22;
constexpr int kSetrMark = 123654, kInitMark = 9087346;
}  // namespace hif
// /HIEPAR/: 1 HILNCTM, 2-4 calls ending rejected, loose, tight, 5-19 the
// rejection reasons, 20-33 the express-line cuts.
inline fortran::Common<33> HIEPAR;
XTAVO_JOB_BLOCK(HIEPAR);
inline fortran::Common<16> HIPCUT;
XTAVO_JOB_BLOCK(HIPCUT);
inline fortran::Common<31> HIAPAR;
XTAVO_JOB_BLOCK(HIAPAR);
// /HIHOLL/: 1-4 HIPREFLO, HILJEFLO, HIPRJETM, HIASEL; then five groups of
// 33 words, the ntuple cards HINTM1-HINTM5 (identifier and text).
inline fortran::Common<169> HIHOLL;
XTAVO_JOB_BLOCK(HIHOLL);
inline fortran::Common<9> HILOFF;
XTAVO_JOB_BLOCK(HILOFF);
// /HINAME/: algorithm names and codes, flow names and codes, classes.
inline char HINAME[113];
XTAVO_JOB_VALUE(HINAME);
// /HINTUH/: the 16 ntuple block names, 24 characters each.
inline char HINTUH[16][24];
XTAVO_JOB_VALUE(HINTUH);
inline fortran::Common<518> HINTUP;
XTAVO_JOB_BLOCK(HINTUP);

namespace hih {
// /HIHOLL/ words: HIPREFLO, HILJEFLO, HIPRJETM, HIASEL, the ntuple cards HINTM1-5 (33 each)
constexpr int kPreflo = 1, kLjeflo = 2, kPrjetm = 3, kAsel = 4, kNtuples = 5;
}  // namespace hih
namespace hiap {
// /HIAPAR/ words, named after their cards (HI...)
constexpr int kEgmin = 1, kCosiga = 2, kWconv = 3, kWelid = 4, kCosile = 5, kMlepma = 9, kPlepmi = 10, kElinn = 11;
constexpr int kCosdir = 13, kCostra = 14, kCosinn = 15, kKfesca = 17, kKfemin = 18, kKfmmin = 19, kKfjmas = 20;
constexpr int kKferro = 21, kKferrs = 22, kKfscam = 23, kBtagtp = 24, kLowmma = 25, kPljmin = 26, kPtjmin = 27;
constexpr int kMctaum = 28, kMtauma = 29, kEthr0 = 30, kYcutlj = 31;
}  // namespace hiap
namespace hiep {
// /HIEPAR/ words, named after their cards (HI...)
constexpr int kLnctm = 1, kLfdma = 20, kLctra = 21, kLswma = 22, kLeefd = 23, kLgama = 24, kLmdt0 = 25, kLptmi = 26;
constexpr int kLcpmi = 27, kLacop = 28, kLebak = 29, kTptmi = 30, kTctmi = 31, kTvmra = 32, kTebak = 33;
}  // namespace hiep
namespace hipc {
// /HIPCUT/ words, named after their cards (HI...)
constexpr int kCtmi = 9, kEfdmax = 10, kEswmax = 11, kLctrat = 12, kLeefwd = 13, kCosefw = 14, kPtevmi = 15;
constexpr int kEflfwd = 16;
}  // namespace hipc
namespace hilo {
// /HILOFF/ words, named after their cards (HI...)
constexpr int kNparts = 6, kNec = 7, kNhc = 8, kGohi = 9;
}  // namespace hilo

// /HIANAL/: the current event's state (1 the flow in the object list,
// 10-13 the four-momentum of the last flow computed).
inline fortran::Common<33> HIANAL;
XTAVO_JOB_BLOCK(HIANAL);
namespace hian {
constexpr int kFlow = 1, kThrustFlow = 2, kPhotons = 4, kThrustError = 8, kP = 10, kThrust = 18;
}  // namespace hian
// /HI2MTC/: the matching result (1 the count, 2-501 kind and DST block of
// each object, 502 the kernel's error code, from 503 five reals each).
inline fortran::Common<1752> HI2MTC;
XTAVO_JOB_BLOCK(HI2MTC);
namespace hi2mtc {
constexpr int kMax = 250, kCount = 1, kError = 502;
constexpr int origin(int i, int k) { return 2 * i - 1 + k; }      // k 1 kind, 2 block
constexpr int momentum(int i, int k) { return 5 * i + 497 + k; }  // k 1-5
}  // namespace hi2mtc

// /HIGAMM/: the isolated photons by falling energy (1 NGAM; per photon
// j the EC list index WGAM and the four-momentum).
inline fortran::Common<31> HIGAMM;
XTAVO_JOB_BLOCK(HIGAMM);
namespace higamm {
constexpr int kNgam = 1;
constexpr int wgam(int j) { return 6 * j - 4; }
constexpr int p(int j, int k) { return 4 * j + 15 + k; }  // k 1-4
}  // namespace higamm

// /HIGNPR/: general quantities (15 EECAL the EC energy, 16 EECALF its part
// beyond the forward cosine cut).
inline fortran::Common<26> HIGNPR;
XTAVO_JOB_BLOCK(HIGNPR);
namespace hignpr {
constexpr int kEecal = 15, kEecalf = 16;
}  // namespace hignpr
// /HIAA2J/: acollinearity and acoplanarity in degrees, -10 when not
// computed (1-2 two tracks, 3-4 the isolated track of four, then per flow
// and jet algorithm).
inline fortran::Common<21> HIAA2J;
XTAVO_JOB_BLOCK(HIAA2J);
namespace hiaa2j {
constexpr int kAcol2 = 1, kAcop2 = 2, kAcol4 = 3, kAcop4 = 4;
constexpr int acol(int f, int k) { return 2 * (2 * f + k) - 1; }
constexpr int acop(int f, int k) { return 2 * (2 * f + k); }
}  // namespace hiaa2j
// /HISPL2/: the two-jet split of flow f (1-4) with algorithm k (1 thrust,
// 2 Durham): jet records, jet four-vectors and the split summary.
inline fortran::Common<252> HISPL2;
XTAVO_JOB_BLOCK(HISPL2);
namespace hispl2 {
constexpr int kEj = 1, kDej = 2, kMj = 3, kMulj = 4, kTj = 5, kCtj = 6, kPhj = 7;
constexpr int jet(int f, int k, int j, int w) { return 28 * (f - 1) + 14 * (k - 1) + 7 * (j - 1) + w; }
constexpr int vec(int f, int k, int j, int w) { return 24 * f + 12 * k + 6 * (j - 1) + 76 + w; }
constexpr int kNjet = 1, kY12 = 2, kY23 = 3, kY34 = 4, kY45 = 5;
constexpr int summary(int f, int k, int w) { return 10 * f + 5 * (k - 1) + 198 + w; }
}  // namespace hispl2
// /HISCRT/: scratch (1 a count, from 2 five words per particle, from 2502
// the jet number of each flow object, from 3052 the jet axes).
inline fortran::Common<3251> HISCRT;
XTAVO_JOB_BLOCK(HISCRT);
namespace hiscrt {
constexpr int kCount = 1;
constexpr int particle(int i, int w) { return 5 * i - 4 + w; }
constexpr int jet_of(int b) { return 2501 + b; }
constexpr int kAxes = 3052;
}  // namespace hiscrt

// The ntuple column blocks (their values are bound by the block routines;
// the decision fills some of them for its own use).
inline fortran::Common<27> HIADMI;
XTAVO_JOB_BLOCK(HIADMI);
inline fortran::Common<59> HIEFLO;
XTAVO_JOB_BLOCK(HIEFLO);
inline fortran::Common<24> HISHAP;
XTAVO_JOB_BLOCK(HISHAP);
inline fortran::Common<64> HILEPT;
XTAVO_JOB_BLOCK(HILEPT);
inline fortran::Common<64> HILEPJ;
XTAVO_JOB_BLOCK(HILEPJ);
inline fortran::Common<362> HIROFE;
XTAVO_JOB_BLOCK(HIROFE);
inline fortran::Common<103> HIKFIT;
XTAVO_JOB_BLOCK(HIKFIT);
inline fortran::Common<40> HIBTAG;
XTAVO_JOB_BLOCK(HIBTAG);
inline fortran::Common<6501> LMPTS;
XTAVO_JOB_BLOCK(LMPTS);
inline fortran::Common<8501> LMTRKS;
XTAVO_JOB_BLOCK(LMTRKS);
inline fortran::Common<41> LMFDDA;
XTAVO_JOB_BLOCK(LMFDDA);
inline fortran::Common<31> LMSWDA;
XTAVO_JOB_BLOCK(LMSWDA);
inline fortran::Common<61> LOWMSG;
XTAVO_JOB_BLOCK(LOWMSG);
inline fortran::Common<105> HIJETS;
XTAVO_JOB_BLOCK(HIJETS);
inline fortran::Common<136> HIMCAR;
XTAVO_JOB_BLOCK(HIMCAR);

// The express-line decision of the current event: 0 rejected, 1 loose,
// 2 tight.
void HIELIN(int& ires);
// Acollinearity and acoplanarity of flow IFLOW (0 the tracks) into
// /HIAA2J/; the two-jet split of a flow; the jets of the current assignment;
// the thrust of a flow into /HIANAL/.
void HIFIAA(int iflow, int njet);
void HIFISP(int iflow);
void HIJETB(float* p1, int& mul1, float* p2, int& mul2);
void HITHRU(int iflow);

void HIINIT();
void HIINLO();
void HISETR();
void HIFIN();
int IHIOPC(const std::string& chopt, const std::string* list, int n);
int IHIOPT(int32_t hopt, const std::string* list, int n);
void HIBNTC(int id);
// The express-line ntuples from the cards HINTM1-HINTM5.
void HIFFNT();
// The column blocks of an express-line ntuple id in variant r (0-4).
void HIBKAD(int id, int r);
void HIBKGN(int id, int r);
void HIBKEF(int id, int r);
void HIBKSH(int id, int r);
void HIBKGA(int id, int r);
void HIBKLE(int id, int r);
void HIBKLJ(int id, int r);
void HIBKSP(int id, int r);
void HIBKAA(int id, int r);
void HIBKRO(int id, int r);
void HIBKKF(int id, int r);
void HIBKBT(int id, int r);
void HIBKLO(int id);
void HIBKJE(int id, int r);
void HIBKUS(int id, int r);
void HIBKMC(int id, int r);

// The object list of flow IFLOW (1-4) in /GCEFN1/; the object tables with
// the matching quality cuts; the matching flow summed into P (CHOPT "H" no
// HCAL, "I" object list left alone; IOPT 1 only objects within COSOP of
// AXIS).
void HIGCE(int iflow);
void HIMTDF();
void HI2MTE(float* p, const std::string& chopt);
void HI2MTK(const std::string& chopt, float* p, int iopt, const float* axis, float cosop);

// The isolated photons, at most NMAX (1-3), once per event; the flight-
// corrected time of flight of a CTRK block (OK 1 when usable).
void HIPHOT(int nmax);
void HIDTOF(int ictrk, float& t, int& ok);

// Cosines of the angle between the (x, y) parts, between two 3-vectors,
// and of a vector with the z axis (-2 for a vector of length 0).
float HICOS2(const float* a, const float* b);
float HICOS3(const float* a, const float* b);
float HICOSZ(const float* p);
// Acollinearity and acoplanarity of two 3-vectors, degrees.
float HIACOL(const float* a, const float* b);
float HIACOP(const float* a, const float* b);
// Cosine and angle (rad) of two 3-vectors; ierr -1 for a vector of length 0.
void HIANG3(const float* a, const float* b, float& cosab, float& angle, int& ierr);
// The trace lines on entering (with a number) and leaving a routine.
void HIENTE(const std::string& name, int i);
void HIEXIT(const std::string& name);

namespace hi {
// The name of flow f (0-4), 13 characters, and of algorithm k (1-2), 8.
std::string flow_name(int f);
std::string algorithm_name(int k);
// The 30-character names of the fifteen rejection reasons.
const char* reason_name(int k);
// The set-up markers and counters forgotten (tests).
void reset();
// The two-letter code of flow f (1-4), blank for 0.
std::string flow_code(int f);
// The decision's once-per-job banner forgotten (tests).
void forget_first_call();
}  // namespace hi
