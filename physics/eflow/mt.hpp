// The track-cluster matching package (MT): set-up, quality checks, the
// default matching road and the kernel MTKRN, with the package's global
// blocks addressed by word number.
#pragma once
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <span>
#include <string>
#include <vector>

#include "fortran/common.hpp"
#include "fortran/job_state.hpp"

// /MTPRM/: the cuts of good tracks and clusters (cards MTNHCJ ... MTECSW).
inline fortran::Common<100> MTPRM;
XTAVO_JOB_BLOCK(MTPRM);
// /MTCNTL/: steering (debug level, box count, HCAL/FD/SW use, compensation).
inline fortran::Common<11> MTCNTL;
XTAVO_JOB_BLOCK(MTCNTL);
// /MT300C/: choice of the matching road (MT300, MTPID, MTFIX19, MTUSNN5).
inline fortran::Common<4> MT300C;
XTAVO_JOB_BLOCK(MT300C);
// /MT200D/: constants of the default road (compensation ramp, shower scale).
inline fortran::Common<10> MT200D;
XTAVO_JOB_BLOCK(MT200D);
// /MTSAVE/: the copy of the last kernel call; /MTSAVC/ its track codes.
inline fortran::Common<6010> MTSAVE;
XTAVO_JOB_BLOCK(MTSAVE);
inline std::string MTSAVC[500];
XTAVO_JOB_VALUE(MTSAVC);
// /MTPFTC/, /MTPFTR/: the MT300 road's parametrisation tables (sets C, S).
inline fortran::Common<3680> MTPFTC;
XTAVO_JOB_BLOCK(MTPFTC);
inline fortran::Common<2852> MTPFTR;
XTAVO_JOB_BLOCK(MTPFTR);
// /MTUPID/: the user's identification flags of the tracks (MTPID = 2).
inline fortran::Common<300> MTUPID;
XTAVO_JOB_BLOCK(MTUPID);
// /MTTRAK/: the event's objects as the kernel sees them.
inline fortran::Common<8743> MTTRAK;
XTAVO_JOB_BLOCK(MTTRAK);

namespace mt {
// A block whose every word is reached through I() or R(), which note the
// 64-word piece of the word as touched: a clear writes zeros over the
// touched pieces only. A piece not noted holds zeros only (all start zero,
// and a word is noted before it can be written).
template <int N>
class TouchedBlock {
 public:
  static constexpr int kWords = N;
  static constexpr int kPiece = 64, kPieces = (N + kPiece - 1) / kPiece;

  int32_t& I(int k) { return block_.I(touch(k)); }
  int32_t I(int k) const { return block_.I(k); }
  float& R(int k) { return block_.R(touch(k)); }
  float R(int k) const { return block_.R(k); }
  // Every word zero.
  void clear() { clear_keeping(1, 0); }
  // Every word zero but words lo..hi, which keep their values (their pieces
  // stay noted).
  void clear_keeping(int lo, int hi) {
    for (int p = 0; p < kPieces; ++p) {
      if (!touched_[p]) continue;
      const int first = p * kPiece + 1, last = std::min(N, first + kPiece - 1);
      if (hi < first || lo > last) {
        zero(first, last);
        touched_[p] = 0;
      } else {
        zero(first, lo - 1);
        zero(hi + 1, last);
      }
    }
  }
  // Whether word k's piece is noted (for tests).
  bool touched(int k) const { return touched_[(k - 1) / kPiece] != 0; }

 private:
  void zero(int first, int last) {
    if (first <= last) std::memset(block_.data() + first - 1, 0, sizeof(int32_t) * size_t(last - first + 1));
  }
  int touch(int k) {
    // A word outside the block notes the last piece and is left to the
    // block's own check.
    touched_[std::min(unsigned(k - 1), unsigned(N - 1)) / kPiece] = 1;
    return k;
  }
  fortran::Common<N> block_;
  uint8_t touched_[kPieces] = {};
};
}  // namespace mt

// /MTCTCL/: the matching results of the default road.
inline mt::TouchedBlock<88900> MTCTCL;
XTAVO_JOB_VALUE(MTCTCL);

namespace mt {

// Buffer limits of the kernel.
constexpr int kMaxCt = 300, kMaxEc = 300, kMaxHc = 200, kMaxFd = 20, kMaxSw = 20;
// Candidates kept per track and assignments kept per object.
constexpr int kMaxCan = 20;
// Objects the save area holds.
constexpr int kMaxSave = 500;

// /MTCNTL/ words.
constexpr int kDebug = 1, kBoxes = 2, kHuse = 3, kFeus = 4, kFkus = 5, kSwus = 6, kPmxCount = 7, kPmxLast = 8,
              kCmpn = 11;
// /MTPRM/ words.
constexpr int kNhcj = 1, kNhct = 2, kFhcj = 11, kD0mx = 12, kZ0mx = 13, kR1mx = 14, kCrmx = 15, kC3mx = 16,
              kPtmn = 17, kPmx = 18, kComx = 19, kZumx = 20, kNbeb = 21, kNbee = 22, kEreb = 31, kEree = 32,
              kEuhb = 51, kEuhe = 52, kEuhp = 53, kSmhb = 54, kSmhe = 55, kSmhp = 56, kEcfe = 71, kEcfk = 72,
              kEcsw = 91;
// /MT300C/ words: the road (MT300), the particle identification (MTPID), MTFIX19, MTUSNN5
constexpr int kRoad300 = 1, kPid = 2, kFix19 = 3, kUsnn5 = 4;

// /MTTRAK/ words: the event words and element i (1-based) of each array.
constexpr int kIexp = 1, kIrun = 2, kIevt = 3;
enum Track { THEC = 1, PHEC, DTHE, DPHE, THHC, PHHC, DTHH, DPHH, P, PX, PY, PZ, Q };
enum Ecal { ESOUR = 1, ETHET, EPHI, EE, EDE, ETHE1, ETHE2, EPHI1, EPHI2 };
enum Hcal { HSOUR = 1, HNTOW, HTHET, HPHI, HET, HE, HTHE1, HTHE2, HPHI1, HPHI2 };
enum Fdet { FSOUR = 1, FE, FTHET, FPHI };
enum Siw { SE = 1, STHET, SPHI };
constexpr int ct(Track a, int i) { return 4 + 300 * (a - 1) + i - 1; }
constexpr int ec(Ecal a, int k) { return 3904 + 300 * (a - 1) + k - 1; }
constexpr int hc(Hcal a, int k) { return 6604 + 200 * (a - 1) + k - 1; }
constexpr int fd(Fdet a, int k) { return 8604 + 20 * (a - 1) + k - 1; }
constexpr int sw(Siw a, int k) { return 8684 + 20 * (a - 1) + k - 1; }

// /MTCTCL/ words (t a track, k a cluster, j a list entry 1..20).
constexpr int nec_can(int t) { return t; }
constexpr int ec_can(int j, int t) { return 300 + j + 20 * (t - 1); }
constexpr int ec_dist(int j, int t) { return 6300 + j + 20 * (t - 1); }
constexpr int nhc_can(int t) { return 24300 + t; }
constexpr int hc_can(int j, int t) { return 24600 + j + 20 * (t - 1); }
constexpr int hc_engy(int j, int t) { return 30600 + j + 20 * (t - 1); }
constexpr int ec_rem(int k) { return 48600 + k; }
constexpr int hc_rem(int k) { return 48900 + k; }
constexpr int closest(int t) { return 49100 + t; }
constexpr int closest_dist(int t) { return 49400 + t; }
constexpr int out_flag(int t) { return 49700 + t; }
constexpr int ec_stat(int k) { return 50000 + k; }
constexpr int hc_stat(int k) { return 50300 + k; }
constexpr int ct_asg(int j, int t) { return 51200 + j + 20 * (t - 1); }
constexpr int ec_asg(int j, int k) { return 57200 + j + 20 * (k - 1); }
constexpr int hc_asg(int j, int k) { return 63200 + j + 20 * (k - 1); }
constexpr int nct_asg(int t) { return 69200 + t; }
constexpr int nec_asg(int k) { return 69500 + k; }
constexpr int nhc_asg(int k) { return 69800 + k; }
constexpr int ct_asg_e(int j, int t) { return 70100 + j + 20 * (t - 1); }
constexpr int ec_asg_e(int j, int k) { return 76100 + j + 20 * (k - 1); }
constexpr int hc_asg_e(int j, int k) { return 82100 + j + 20 * (k - 1); }
constexpr int ct_comp(int t) { return 88100 + t; }
constexpr int ec_comp(int k) { return 88400 + k; }
constexpr int hc_comp(int k) { return 88700 + k; }

// The counts of the objects staged by the last MTGTTR (limited to the buffers).
struct Counts {
  int nct = 0, nec = 0, nhc = 0, nfd = 0, nsw = 0;
};
Counts staged();

// Forget the package's state: every block zero, as at program start.
void reset();

}  // namespace mt

// Set-up: banner, defaults, cards, parametrisation tables.
void MTINIT();
// HCAL use 0 or 1; anything else refused with IERR = -1.
void MTHUSE(int iuse, int& ierr);
// The maximum track momentum from the current event's beam energy.
void MTPMX();
// The welcome box, once per job: IMODE 1 for callers using the package's
// own checks, 2 for callers choosing their own objects.
void MTWLC(int imode);

// Quality checks of a DST track, ECAL and HCAL block (IOK 1 = good).
void MTCTCK(int ictrk, int& iok);
void MTECCK(int iclus, int& iok);
void MTHCCK(int iclus, int& iok);
// Expected number of jet-chamber hits at cos theta.
void MTNHEX(float costh, float& nhex);

// The default road's per-track routines (objects as staged in /MTTRAK/).
void MTFECL(int nec, int nhc);
void MTPID(int ictr, int nec, std::string& code);
void MTLC2E(int ictr, int nec, int& keca, float& dist);
void MTMC2E(int ictr, int nec, int nmax, int& nmt, int* list, float* dist);
void MTMC2H(int ictr, int nhc, int nmax, int& nmt, int* list, float* engy);
void MTEMT(int ictr, int keca, int& iok);
void MTHMT(int ictr, int khca, int& iok);
float MTDTEM(float p);
float MTDPEM(float p);
float MTDTHM(float p);
float MTDPHM(float p);
float MTHSHW(int mode, float p, float costh);
float MTJCCT(float p);
float MTJCEC(float p);
float MTJCHC(float p);

// The MT300 road's tables: filled once by MTINIT.
void MTDSTC();
void MTDSTR();
// The bin 1..23 of abs(cos theta) of the MT300 tables.
int MTCBIN(float c);
// Expected energy of a pion: SET 1 the set C, else S; WHICH 1..7 the 60,
// 66, 75, 80, 85 % point, the mean or the r.m.s.; A, B choose the kind.
float MTENEW(int set, int which, int a, int b, float costh, float p);
float MTE60C(int kind, int bin, float p);
float MTE66C(int kind, int bin, float p);
float MTE75C(int kind, int bin, float p);
float MTE80C(int kind, int bin, float p);
float MTE85C(int kind, int bin, float p);
float MTMENC(int kind, int bin, float p);
float MTRMSC(int kind, int bin, float p);
float MTE60S(int kind, int bin, float p);
float MTE66S(int kind, int bin, float p);
float MTE75S(int kind, int bin, float p);
float MTMENS(int kind, int bin, float p);
float MTRMSS(int kind, int bin, float p);
// Containment half-widths; kinds 1 (EC, theta), 2 (EC, phi), 3 (HC, theta),
// 4 (HC, phi).
float MTTP90(int kind, int bin, float p);
float MTTP95(int kind, int bin, float p);
float MTDTPH(const std::string& det, const std::string& ang, int level, float p, float theta);
// The road's cluster energy corrections.
float MTECR3(float e, float x);
float MTHCR5(float e, float costh);
// The ratio class of a track: its calorimeter energy in the "01" windows
// (ECAL plus HCAL) over its momentum. 0 nothing in the windows, 1 below
// 0.15 (minimum ionising), 2 below 0.5, 3 below 1.5 (the track accounts for
// its clusters), 4 below 3 and 5 from 3 on (neutral energy beside the
// track); -1 for a momentum that is not positive or a value that is no
// number.
float MTRDID(float p, float eec, float ehc);
// The road's own identification code of a track of momentum P with ratio
// class R; MU the muon cut groups passed (group g as bit 2^g), LLMU the
// lepton-pair muon word, NN7 and NN5 the electron network outputs, USENN5
// which of them decides.
int MTID01(float p, float r, int mu, int llmu, float nn7, float nn5, bool usenn5);

// The matching kernel. The caller's lists of DST block numbers in; out the
// objects (POUT 5 reals, IOUT kind code and block number each). At most as
// many objects are written as POUT and IOUT have room for; NOUT counts
// those written.
void MTKRN(int nct, const int32_t* ict, int nec, const int32_t* iec, int nhc, const int32_t* ihc, int nfd,
           const int32_t* ifd, int nsw, const int32_t* isw, int& nout, std::span<float> pout,
           std::span<int32_t> iout, int& ierr);
// The same with list indices (1 = first listed object) in IOUT.
void MTKERN(int nct, const int32_t* ict, int nec, const int32_t* iec, int nhc, const int32_t* ihc, int nfd,
            const int32_t* ifd, int nsw, const int32_t* isw, int& nout, std::span<float> pout,
            std::span<int32_t> iout, int& ierr);
// The MT300 road with the kernel's arguments (IOUT list indices); the
// tracks' particle codes into codes.
void MT300S(int nct, const int32_t* ict, int nec, const int32_t* iec, int nhc, const int32_t* ihc, int nfd,
            const int32_t* ifd, int nsw, const int32_t* isw, int& nout, std::span<float> pout,
            std::span<int32_t> iout, int& ierr, std::vector<std::string>& codes);
namespace mt {
// The summed five-vectors (px, py, pz, E, mass) of the last MT300 road's
// execution: all objects, the tracks, the ECAL and the HCAL clusters left.
void mt300_sums(float* ptot, float* pct, float* pec, float* phc);
// The lepton-pair package's filling of its track arrays from the DST, whose
// muon words MTPIDU reads; the program sets it to LLFILL.
inline void (*llfill)() = nullptr;
}  // namespace mt
// Index pairs (kind, list index) to (kind, block number) from the save area.
void MTM2I(int nout, const int32_t* iwork, int32_t* iout);
// The counts and lists saved by the last MTKERN (lists of the caller's room).
void MTGTPT(int& nct, int32_t* ict, int& nec, int32_t* iec, int& nhc, int32_t* ihc, int& nfd, int32_t* ifd,
            int& nsw, int32_t* isw);
void MTEVID(int& irun, int& ievt);
void MTGTTR(int nct, const int32_t* ict, int nec, const int32_t* iec, int nhc, const int32_t* ihc, int nfd,
            const int32_t* ifd, int nsw, const int32_t* isw);
void MTINTC();
