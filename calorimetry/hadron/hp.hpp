// The pole tips (HP): two pole tips of 8 sectors, each read as 21 towers
// (pads) and as 10 layers of 64 strips. Endcap 1 is the left one (negative
// z), endcap 2 the right one; the raw bank's pole 1 is endcap 2, and the
// calibration banks index side 0 for endcap 2, 1 for endcap 1.
#pragma once
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "fortran/common.hpp"
#include "fortran/job_state.hpp"

// /HP1/: 1-4 HPHI (bit masks after set-up), 5-24 HPBA, 25 HPEX, 26-41
// HPPR (41 its count), 42-56 the order numbers of the print options, 57-123
// the lift descriptions of the event banks, 124-127 the HPHI switches.
inline fortran::Common<127> HP1;
XTAVO_JOB_BLOCK(HP1);
// /HP2/: HPTW, HPTS.
inline fortran::Common<2> HP2;
XTAVO_JOB_BLOCK(HP2);
// /HPZRSP/: HPZS, zero suppression.
inline fortran::Common<1> HPZRSP;
XTAVO_JOB_BLOCK(HPZRSP);
// /HP3/: 1-16 the eight raw-data cut cards (flag, unit), 17-18 HPGIVEHS,
// 19-63 the lift descriptions of the nine calibration banks, 64-68 HPCT's.
inline fortran::Common<68> HP3;
XTAVO_JOB_BLOCK(HP3);
// /HP4/: HPTHRESH (2), HPMINION.
inline fortran::Common<3> HP4;
XTAVO_JOB_BLOCK(HP4);
// /HP5/: 1-7 HPVALID, 8-17 HPUPDT, 18-27 the order numbers of the records.
inline fortran::Common<27> HP5;
XTAVO_JOB_BLOCK(HP5);
// /HPMSTR/: HPMINSTR, HPMXSTEC, HPMAXGAP.
inline fortran::Common<3> HPMSTR;
XTAVO_JOB_BLOCK(HPMSTR);
// /HPDBEV/: HPDBEVNT, experiment, run, event of a calibration inspection.
inline fortran::Common<3> HPDBEV;
XTAVO_JOB_BLOCK(HPDBEV);
// /HPNORM/: events seen by the calibration step since set-up.
inline fortran::Common<1> HPNORM;
XTAVO_JOB_BLOCK(HPNORM);
// /HPEVNT/: event type, strips kept in pole 1 and pole 2.
inline fortran::Common<3> HPEVNT;
XTAVO_JOB_BLOCK(HPEVNT);
// /HPTLIN/: 1-2 system words; 3 HPCA, 4 HPCL, 5-14 the current cluster
// banks, 15 HPCT, 16-24 the nine calibration banks, 25 HPRA.
inline fortran::Common<29> HPTLIN;
XTAVO_JOB_BLOCK(HPTLIN);
// /HPMEAS/: the geometry (92 reals).
inline fortran::Common<92> HPMEAS;
XTAVO_JOB_BLOCK(HPMEAS);
// /HPROTM/: the alignment, R(3,3) by columns, then T(3).
inline fortran::Common<12> HPROTM;
XTAVO_JOB_BLOCK(HPROTM);

namespace hp {
// /HP1/ words.
constexpr int kHphi = 1, kHpba = 5, kHpex = 25, kHppr = 26, kPrintCount = 41, kPrintOrder = 41;
constexpr int kDescriptions = 57, kHphiGiven = 123;
// /HP3/ words: flag and unit of cut card c (1 HPSUBPED ... 8 HPSAYNMS).
constexpr int kSubped = 1, kCorraw = 2, kCutthr = 3, kSayded = 4, kSayhot = 5, kSaydes = 6, kSayhos = 7,
              kSaynms = 8;
constexpr int flag(int c) { return 2 * c - 1; }
constexpr int unit(int c) { return 2 * c; }
constexpr int kGivehsUnit = 17, kGivehsThreshold = 18;
// /HP5/ words.
constexpr int kValid = 1, kHpupdt = 8, kUpdateOrder = 17;
// /HP2/ words (cards HPTW, HPTS)
constexpr int kHptw = 1, kHpts = 2;
// /HPZRSP/ words (card HPZS)
constexpr int kHpzs = 1;
// /HP4/ words: HPTHRESH (1-2), HPMINION
constexpr int kThresh = 1, kMinIon = 3;
// /HPMSTR/ words (cards HPMINSTR, HPMXSTEC, HPMAXGAP)
constexpr int kMinStr = 1, kMaxStEc = 2, kMaxGap = 3;
// /HPDBEV/ words: HPDBEVNT experiment, run, event
constexpr int kDbExpt = 1, kDbRun = 2, kDbEvent = 3;
// /HPTLIN/ words.
constexpr int kHpca = 3, kHpcl = 4, kClusters = 5, kHpct = 15, kCalib = 15, kHpra = 25, kLast = 29;
// The calibration banks at HPCT links 1-9.
enum Bank { kHPCO = 1, kHPSU, kHPCR, kHPCU, kHPDD, kHPHT, kHPDS, kHPHS, kHPNS };
// The print options, 1-15.
enum Print { kCTOW = 1, kFTOW, kCSTR, kFSTR, kASTC, kASTF, kMUKA, kMUST, kMUBA, kCALI, kRAW, kDBAS, kSTAT, kDBUP };
extern const char* const kPrintNames[15];
extern const char* const kProcessNames[20];
extern const char* const kRecordNames[10];

// /HPTLIN/ declared (once) and active while an HP routine runs.
void activate();
void deactivate();
// A calibration bank of the current structure, 0 when none.
int calib_bank(int j);
// The bank of cut card c when it is in use (card on and bank there), else 0.
int cut_bank(int c);
// Bit n of the bit string that starts at word `first` of bank l, bit 1 the
// most significant bit of that word.
bool string_bit(int l, int first, int n);
void set_string_bit(int l, int first, int n, bool on);
// The process and print options given, for the command routine.
bool zero_suppression();
// The "not found" line of an unknown name.
void not_found(int32_t name);
// A bank lifted in the event division at link jb of sup with nl
// structural links and nd cleared words: real, or of the format io.
int lift(int32_t sup, int jb, const char* name, int nl, int nd, const char* io = nullptr);
// The cluster bank of numeric identifier idn in the chain at link j of
// HPCL (1 HPPC, 2 HPSC, 3 HPPM, 4 HPSM, 5 HPPS, 6 HPMU), 0 when none.
int cluster(int j, int idn);
// The HPCL of the event, 0 when none.
int hpcl();
// Entries 0..n-1 grouped by a flood fill over touch(a, b): group numbers
// from 1 in order of the first member; returns the number of groups.
// The entries not yet grouped are kept in order, so each is tried against
// the group's members in the order of a scan over all entries.
template <class Touch>
int flood_groups(int n, Touch&& touch, std::vector<int>& group) {
  group.assign(static_cast<size_t>(n > 0 ? n : 0), 0);
  std::vector<int> left, stack;
  left.reserve(group.size());
  for (int k = 0; k < n; ++k) left.push_back(k);
  int ngroups = 0;
  size_t head = 0;
  while (head < left.size()) {
    int cur = left[head++];
    group[static_cast<size_t>(cur)] = ++ngroups;
    for (;;) {
      size_t w = head;
      for (size_t r = head; r < left.size(); ++r) {
        const int j = left[r];
        if (touch(cur, j)) {
          group[static_cast<size_t>(j)] = ngroups;
          stack.push_back(j);
        } else {
          left[w++] = j;
        }
      }
      left.resize(w);
      if (stack.empty()) break;
      cur = stack.back();
      stack.pop_back();
    }
  }
  return ngroups;
}
// /HPMEAS/ with the built-in geometry.
void default_geometry();
// HPCT brought to nine links and its links loaded into /HPTLIN/.
void load_calib_links();
// Print option j (1-15) on the current event.
void print_option(int j);
// The MONITOR histograms by the bits of HPHI(1), in the current directory.
void book_monitor();
// The monitoring fills of one calibration step, in //PAWC/HP/MONITOR while
// it lives (nothing without the histograms).
class Monitor {
 public:
  Monitor();
  ~Monitor();
  Monitor(const Monitor&) = delete;
  Monitor& operator=(const Monitor&) = delete;
  // A tower above the threshold, with its energy; once more when stored.
  void tower(int pole, int sector, int pad, float e, bool stored);
  void towers_done(int pole);
  // Strip group j (1-160) of a pole: positions fired, and kept (0 when dropped).
  void group(int pole, int j, uint32_t raw, uint32_t kept);
  void strips_done(int pole);

 private:
  bool on_;
  std::string previous_;
};
// HPCT and its nine banks dumped with the tower and strip lists; the strip
// multiplicity list with `limits`.
void show_dbase(bool limits);
}  // namespace hp

// ---------------------------------------------------------------- frame

void HPINIT();
void HPSETR();
void HPBAT();
void HPFIN();
// The DST monitoring histograms by the bits of HPHI(4), in the current
// directory; the print options of the listings.
void HPDMIN();
void HPPHIS();
// The command menu /HC/HP and its action on a full command path
// ("/HC/HP/PRINT/STAT"), parameters read through the KUGET routines.
void HPIKU();
void HPGOKU(const std::string& path);

// ---------------------------------------------------------------- calibration records

void HPCALR();
void HPCADF();
void HPCPOL();
void HPROTR(const float* x, float* y);

// ---------------------------------------------------------------- raw data and addresses

void HPCAL();
void HPEVTY();
void HPPAKT(int side, int sector, int pad, int& iaddr);
void HPUNPT(int iaddr, int& side, int& sector, int& pad);
void HPPAKS(int side, int sector, int layer, int strip, int& iaddr);
void HPUNPS(int iaddr, int& side, int& sector, int& layer, int& strip);
void HPTBUN(int code, int& s, int& sector, int& pad);
void HPSUBP(int s, int sector, int pad, int& iped);
void HPCRAW(int s, int sector, int pad, float& corr);
void HPCTHR(int s, int sector, int pad, float& thr);
void HPDDHT(int s, int sector, int pad, int& idead, int& ihot);

// ---------------------------------------------------------------- write-back and calibration lists

// The requested records written to the HP write directory of the database,
// corrected from units 81-88; once a job.
void HPCALW();
// Dead (kind 1) or hot (2) towers, dead or hot strips, the multiplicity
// limits of 30 or less: lists on the standard output.
void HPLSDH(int kind);
void HPPRDH(int kind);
void HPPRNS();
// Dead and hot flags of strip k of layer l, sector s, side index i.
void HPDSHS(int i, int l, int s, int k, int& dead, int& hot);
// The calibrated hits as two tables, towers then strips.
void HPPCAL();

// ---------------------------------------------------------------- the clustering chain

void HPTCLU();
// 1 when the two towers touch or are the same tower.
int HPTCON(int a1, int a2);
// Direction, half-widths, ranges and z of a tower.
void HPTPOS(int addr, float& theta, float& phi, float& dtheta, float& dphi, float& thmax, float& thmin,
            float& phmax, float& phmin, float& z);
// Pairs (address, energy) ordered by decreasing energy.
void HPORD(float* pairs, int n);
void HPSCLU();
// 1 when the two strips belong to one cluster.
int HPSCON(int a1, int a2);
// Azimuth, half-width and range of a strip.
void HPSPOS(int addr, float& phi, float& dphi, float& phmax, float& phmin);
void HPNOMU();
// Copies of the coarse tower and strip clusters as final clusters.
void HPDUPL();
// Muon class of final strip cluster j: 0 none, 1 isolated, 2 in a jet.
void HPMUID(int j, int& iclass);
// phi1 - phi2 folded into (-pi, pi].
void HPPHID(float phi1, float phi2, float& dphi);
void HPMUCN();
void HPMUHP();
void HPTWCL();
void HPCRPS();
// The strip clusters matching a tower cluster (energy, phi, its error,
// endcap, phi min, phi max), in increasing order.
void HPTWST(const float* tc, int& n, int* list);
// Groups of strip clusters tied up through shared tower clusters (lists
// indexed from 1).
void HPAMBG(int ns, const std::vector<std::vector<int>>& tower_strips, const std::vector<std::vector<int>>& strip_towers,
            std::vector<std::vector<int>>& groups);
// Share of the strips of final strip cluster bank sm in layer 1 (frac
// untouched without strips).
void HPFRL1(int sm, float& frac);
// The tower behind theta, phi: side (1 endcap 1, 0 endcap 2), sector,
// tower; ierr 1 when there is none.
void HPGTAD(float theta, float phi, int& side, int& sector, int& tower, int& ierr);
void HPMUBA();

// ---------------------------------------------------------------- muon candidates and find routines

// phi, its error and z of a strip, with its address unpacked.
void HPFSLO(int addr, float& phi, float& sphi, float& z, int& endcap, int& sector, int& layer, int& strip);
// Weighted straight line y = a + b x; outputs untouched below two points.
void HPMUFT(const float* x, const float* y, const float* sig, int n, float& a, float& b, float& sa, float& sb,
            float& chi2);
// The candidates' strip clusters (at most 10): cluster, class, phi, half extent, z.
void HPFMUK(int& n, int* icl, int* iclass, float* phi, float* dphi, float* z);
// Strips of the final strip clusters of class want (3: any), arrays of 500 x 10.
void HPFMUS(int want, int& n, int* icl, int* nstrips, float* phi, float* sphi, float* z);
// The number of muon-identified strip clusters, 0 without HPCL.
void HPFNMU(int& n);
// Candidate k: strips, class, combination flag, theta, its error, phi, half
// extent, z, slope, chi-square and per strip phi, its error and z (arrays
// of at least n, at most 500 elements); untouched when there is none.
void HPFMUB(int k, int& n, int& code1, int& code2, float& theta, float& dtheta, float& phi, float& dphi, float& z,
            float& slope, float& chi2, float* a, float* b, float* c);
// The numbers of coarse tower, coarse strip, final strip and combined
// clusters, 0 without HPCL.
void HPFNCT(int& n);
void HPFNCS(int& n);
void HPFNFS(int& n);
void HPFNFT(int& n);
// Coarse tower cluster k (HPFTWC) or combined cluster k (HPFTWF): energy,
// its error, theta, its error, phi, its error, cleared first; z of its
// endcap's face, untouched without the cluster.
void HPFTWC(int k, float& e, float& de, float& th, float& dth, float& ph, float& dph, float& z);
void HPFTWF(int k, float& e, float& de, float& th, float& dth, float& ph, float& dph, float& z);
// Coarse (HPFSTC) or final (HPFSTF) strip cluster k: energy, its error,
// phi, half extent, as above.
void HPFSTC(int k, float& e, float& de, float& ph, float& dph, float& z);
void HPFSTF(int k, float& e, float& de, float& ph, float& dph, float& z);
// The towers of coarse tower cluster k (HPFATC) or of combined cluster k
// (HPFATF, none for strips alone): n (at most 336), endcap, sector, tower,
// energy.
void HPFATC(int k, int& n, int* endcap, int* sector, int* tower, float* energy);
void HPFATF(int k, int& n, int* endcap, int* sector, int* tower, float* energy);
// Coarse (HPFSCC) or final (HPFSFC) strip cluster k: n strips (at most 500)
// with phi, its error, z and the address unpacked.
void HPFSCC(int k, int& n, float* phi, float* sphi, float* z, int* endcap, int* sector, int* layer, int* strip);
void HPFSFC(int k, int& n, float* phi, float* sphi, float* z, int* endcap, int* sector, int* layer, int* strip);
// The prints of the clusters and candidates on the log unit; nothing when
// there are none.
void HPPTWC();
void HPPTWF();
void HPPSTC();
void HPPSTF();
void HPPSCC(int k);
void HPPSFC(int k);
void HPPASC();
void HPPASF();
void HPPMUK();
void HPPMUS();
void HPPMUB();

// ---------------------------------------------------------------- status

// /HPNOHV/: towers without HV (1, codes 2-337), dead (338, 339-674), hot
// (675, 676-1011); fractions powered, not dead, not hot, right and left
// (1012-1017, real); counts powered, not hot, not dead, left and right
// (1018-1023). A tower code is 1000 endcap + 100 sector + tower.
inline fortran::Common<1023> HPNOHV;
XTAVO_JOB_BLOCK(HPNOHV);
void HPSTAT(int32_t& istat, int32_t& itrig);
