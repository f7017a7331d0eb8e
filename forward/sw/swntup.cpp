// The luminometer's ntuple: one row per event with the bunch, the statuses,
// the trigger signals, the most energetic and the merged shower of each end,
// track counts, the forward detector's luminosity clusters, event-type bits,
// beam and run conditions and the trigger clusters; with value 3 of the card
// also the segment-joining profiles (a pad against its two neighbour layers).
#include <algorithm>
#include <cmath>
#include <string>

#include "calib/su/su.hpp"
#include "calib/tr/tr.hpp"
#include "fortran/format.hpp"
#include "fortran/intrinsics.hpp"
#include "forward/fd/fd.hpp"
#include "forward/sw/detail/swprint.hpp"
#include "forward/sw/detail/swutil.hpp"
#include "framework/blocks.hpp"
#include "framework/framework.hpp"
#include "hbook/hbook.hpp"
#include "libs/evtype.hpp"
#include "zebra/bank_reads.hpp"

using fortran::nint;

namespace {

// Words in one shower record; fill_clusters keeps two of them in one array, one per end.
constexpr int kRecord = 140;
// Two characters per profile group: group k starts at 2 * (k - 1), so group 1 reads RN and group 4
// reads LN.
const char* const kGroups = "RNRFLFLNEMTRHA??";

int level() { return SWCARD.I(swc::kLevel); }
bool own_file() { return SWCARD.I(swc::kNtuple + 1) != 0; }
bool profiles() { return SWCARD.I(swc::kNtuple + 2) != 0; }
// The row's values are cut to the limits written in the forms of kBlocks, because a packed column
// can only hold its declared range. A limit changed in one place must be changed in the other.
float clamp(float x, float lo, float hi) { return std::min(std::max(x, lo), hi); }
int clampi(int x, int lo, int hi) { return std::min(std::max(x, lo), hi); }

int header(int n) { return CRO.I(cro::header(n)); }

// The profile of group k (1-4) and middle layer L (1-17).
int profile_id(int k, int l) { return SWCARD.I(swc::kHist) + 1000 + 100 * k + l; }

// The address is held as a function, so the table can be a constant and the common block is asked
// for its word only when SWNTBK books.
struct Block {
  const char* name;
  const char* form;
  void* (*storage)();
};

// Only the address matters here, so I() serves for real words too; the form string tells HBOOK the
// type.
template <auto& C, int W>
void* at() {
  return &C.I(W);
}

// Each form describes consecutive words from its storage address, so the number of variables must
// match the gap to the next block: TRIGS has 12 logicals from word 4, and NCLS starts at 16.
// EVTYPS has 25 from 56, up to EBEAM at 81.
const Block kBlocks[30] = {
    {"IRUN", "IRUN[4000,6999]:I", at<CRO, cro::kRun>},
    {"IEVT", "IEVT:I:22", at<CRO, cro::kEvent>},
    {"BUNCH", "IBUNCH[0,7]:I", at<SWNTPL, 1>},
    {"STAT", "IDSTAT[0,3]:I,ITSTAT[0,3]:I", at<SWNTPL, 2>},
    {"TRIGS",
     "LSSGL:L,LSSGR:L,LSLOL:L,LSLOR:L,LSWH:L,LSSEG:L,LSSGA:L,LSSUM:L,LSSMA:L,LFDH:L,LFSUM:L,LFSEG:L",
     at<SWNTPL, 4>},
    {"NCLS", "NCLSR[0,7]:I,NCLSL[0,7]:I", at<SWNTPL, 16>},
    {"NFCLS", "NFCLSR[0,7]:I,NFCLSL[0,7]:I", at<SWNTPL, 18>},
    {"E", "ER::12:[0.,99.],EL::12:[0.,99.]", at<SWNTPL, 20>},
    {"EPRE", "EPRER::10:[0.,4.],EPREL::10:[0.,4.]", at<SWNTPL, 22>},
    {"THETA", "THETAR::15:[0.02,0.06],THETAL::15:[0.02,0.06]", at<SWNTPL, 24>},
    {"PHI", "PHIR::16:[0.,6.28319],PHIL::16:[0.,6.28319]", at<SWNTPL, 26>},
    {"WID", "WIDR::6:[0.,3.],WIDL::6:[0.,3.]", at<SWNTPL, 28>},
    {"NMAX", "NMAXR[0,18]:I,NMAXL[0,18]:I", at<SWNTPL, 30>},
    {"EIN", "EINR::10:[0.,20.],EINL::10:[0.,20.]", at<SWNTPL, 32>},
    {"EM", "EMR::12:[0.,99.],EML::12:[0.,99.]", at<SWNTPL, 34>},
    {"EPREM", "EPREMR::10:[0.,4.],EPREML::10:[0.,4.]", at<SWNTPL, 36>},
    {"THETAM", "THETMR::15:[0.02,0.06],THETML::15:[0.02,0.06]", at<SWNTPL, 38>},
    {"PHIM", "PHIMR::16:[0.,6.28319],PHIML::16:[0.,6.28319]", at<SWNTPL, 40>},
    {"NTRK", "NTRKR[0,7]:I,NTRKL[0,7]:I", at<SWNTPL, 42>},
    {"FD",
     "EFR::8:[0.,99.],EFL::8:[0.,99.],THETFR::9:[0.04,.13],THETFL::9:[.04,.13],PHIFR::8:[0.,6.28319],"
     "PHIFL::8:[0.,6.28319],EPREFR::8:[0.,40.],EPREFL::8:[0.,40.]",
     at<SWNTPL, 44>},
    {"THINT", "THINTR::10:[-.1,.1],THINTL::10:[-.1,.1]", at<SWNTPL, 52>},
    {"RPOS", "RPOSR::10:[-100.,100.],RPOSL::10:[-100.,100.]", at<SWNTPL, 54>},
    {"EVTYPS",
     "LFYZ1:L,LFYZS:L,LFYZT:L,LTKMH:L,LGPMH:L,LLUET:L,LLUEM:L,LLUCU:L,LGMHST:L,LLCAL:L,LRCAL:L,LEBTL:L,"
     "LTBM1:L,LBXR:L,LBXRS:L,LFGCLT:L,LFGCRT:L,LFSGA:L,LFDSGL:L,LFDSGR  :L,LSWITA:L,LSWITR:L,LSWOTR:L,"
     "LSWITL:L,LSWOTL:L",
     at<SWNTPL, 56>},
    {"EVPARR",
     "EBEAM::12:[43.5,47.5],CTHR::8:[-1.1,1.1],XBEAM::8:[-0.1,0.0],YBEAM::8:[0.0,0.1],ZBEAM::8:[-0.5,1.0],"
     "EVPEDR::8:[992.,1056.],EVPEDL::8:[992.,1056.],SYSEB::6:[0.,0.020],SHDL::10:[0.0,1.0],SHDR::10:[0.0,1.0]",
     at<SWNTPL, 81>},
    {"EVPARI",
     "IDATE[0,1000000]:I,ITIME[0,240000]:I,IFILL[0,2047]:I,IFDDST[0,3]:I,IFDTST[0,3]:I,IBPOS[-2,2]:I,"
     "NPADR[0,2047]:I,NPADL[0,2047]:I",
     at<SWNTPL, 91>},
    {"EMXPH", "EMXR::12:[-1.,70.0],EMXL::12:[-1.,70.0],PHITR::16:[0.,6.28319],PHITL::16:[0.,6.28319]",
     at<SWTRCM, 1>},
    {"EMXPHA", "EMXAR::12:[-1.,70.0],EMXAL::12:[-1.,70.0],PHITAR::16:[0.,6.28319],PHITAL::16:[0.,6.28319]",
     at<SWTRCM, 5>},
    {"TRGXL", "LHTRO:L,LHTRE:L,LHTLO:L,LHTLE:L,LFTR:L,LFTL:L,LATHR:L,LATHL:L", at<SWTREX, 1>},
    {"TRGXI", "NPPRET[-2,127]:I", at<SWTREX, 9>},
    {"TRGXR", "ETADCR::8:[-20.,100.],ETADCL::8:[-20.,100.],ETSRVR::8:[-20.,100.],ETSRVL::8:[-20.,100.]",
     at<SWTREX, 156>},
};

// Words of /SWNTPL/.
namespace w {
// These word numbers repeat the ones in kBlocks and must move with them. Where a quantity has a
// word per end, the constant is the right one and the left follows, except for SHDL and SHDR,
// which have their own constants in the opposite order.
constexpr int kBunch = 1, kDstat = 2, kTstat = 3, kTrigs = 4, kNcls = 16, kNfcls = 18, kE = 20, kEpre = 22;
constexpr int kTheta = 24, kPhi = 26, kWid = 28, kNmax = 30, kEin = 32, kEm = 34, kEprem = 36, kThetam = 38;
constexpr int kPhim = 40, kNtrk = 42, kFd = 44, kThint = 52, kRpos = 54, kEvtyps = 56, kEbeam = 81;
constexpr int kCthr = 82, kXbeam = 83, kYbeam = 84, kZbeam = 85, kEvped = 86, kSyseb = 88, kShdl = 89;
constexpr int kShdr = 90, kIdate = 91, kItime = 92, kIfill = 93, kFddst = 94, kFdtst = 95, kIbpos = 96;
constexpr int kNpad = 97;
}  // namespace w

// A logical of the row: 1 true, 0 false.
void set(int word, bool b) { SWNTPL.I(word) = b ? 1 : 0; }

// The signal number is first turned into a bit number by the map in TRMAPS, and that bit is tested
// in the header's trigger words. Any result other than 1 counts as false.
bool trigger(int signal) { return TRBTST(CRO.at(cro::header(hword::kTrwd)), TRMAPS.I(120 + signal)) == 1; }
// The same two steps as trigger, with the pretrigger map and header words.
bool pretrigger(int signal) { return TRPTST(CRO.at(cro::header(hword::kPrta)), TRPMPS.I(68 + signal)) == 1; }

// Both limits are strict: 2 asks for a status of at least 3, and -1 lets a status of 0 pass.
bool good(void (*status)(int&, int&), int above1, int above2) {
  int s1 = 0, s2 = 0;
  status(s1, s2);
  return s1 > above1 && s2 > above2;
}

void fill_triggers() {
  // The order is that of the variables in the TRIGS form, so 121 fills LSSGL and 52 fills LFSEG.
  static constexpr int kTrigs[12] = {121, 122, 123, 124, 125, 127, 128, 129, 130, 48, 51, 52};
  for (int k = 0; k < 12; ++k) set(w::kTrigs + k, trigger(kTrigs[k]));
  // The event-type block in its variables' order.
  const int e = w::kEvtyps;
  set(e + 0, REVTYP(32) == 1), set(e + 1, REVTYP(33) == 1), set(e + 2, REVTYP(34) == 1);
  set(e + 3, REVTYP(16) == 1);
  set(e + 4, (static_cast<uint32_t>(header(hword::kFity)) >> 25 & 1u) != 0);
  set(e + 5, REVTYP(1) == 1), set(e + 6, REVTYP(2) == 1), set(e + 7, REVTYP(3) == 1);
  set(e + 8, good(SUCJ, 2, -1) && good(SUCV, 2, -1) && good(SUEB, 1, 1) && good(SUEE, 2, 2));
  // These fill offsets 9 to 17, from LLCAL to LFSGA. The two pretriggers follow at 18 and 19, with
  // 48 before 47 to match LFDSGL and LFDSGR.
  static constexpr int kMore[9] = {61, 62, 27, 4, 79, 73, 49, 50, 56};
  for (int k = 0; k < 9; ++k) set(e + 9 + k, trigger(kMore[k]));
  set(e + 18, pretrigger(48)), set(e + 19, pretrigger(47));
  // Offsets 20 to 24 close the block, so the last one is word 80, just before the beam energy.
  static constexpr int kTypes[5] = {36, 37, 38, 39, 40};
  for (int k = 0; k < 5; ++k) set(e + 20 + k, REVTYP(kTypes[k]) == 1);
}

void fill_conditions() {
  float ebeam = 0, syseb = 0;
  int flag = 0;
  SUEBEA(ebeam, syseb, flag);
  SWNTPL.R(w::kEbeam) = clamp(ebeam, 43.5f, 47.5f);
  SWNTPL.R(w::kSyseb) = clamp(syseb, 0.0f, 0.02f);
  // The header holds an integer in ten-thousandths: 2500 becomes 0.25.
  SWNTPL.R(w::kCthr) = clamp(static_cast<float>(header(hword::kCthr)) / 10000.0f, -1.1f, 1.1f);
  float vtx[3] = {}, wid[3] = {}, verr[3] = {};
  int ibpos = 0;
  SUBEAM(vtx, wid, verr, ibpos);
  SWNTPL.R(w::kXbeam) = clamp(vtx[0], -0.1f, 0.0f);
  SWNTPL.R(w::kYbeam) = clamp(vtx[1], 0.0f, 0.1f);
  SWNTPL.R(w::kZbeam) = clamp(vtx[2], -0.5f, 1.0f);
  SWNTPL.I(w::kIbpos) = clampi(ibpos, -2, 2);
  SWNTPL.I(w::kIdate) = clampi(header(hword::kDate), 0, 1000000);
  SWNTPL.I(w::kItime) = clampi(header(hword::kTime), 0, 240000);
  SWNTPL.I(w::kIfill) = clampi(header(hword::kFill), 0, 2047);
  int is = 0, its = 0;
  SWSTAT(is, its);
  SWNTPL.I(w::kDstat) = is, SWNTPL.I(w::kTstat) = its;
  // The sum is scaled by 1240 before the cut, so 12400 gives 10. The end number 1 goes to the
  // right word and 2 to the left.
  SWNTPL.R(w::kEin) = clamp(swd::rsum(1, 1) / 1240.0f, 0.0f, 20.0f);
  SWNTPL.R(w::kEin + 1) = clamp(swd::rsum(1, 2) / 1240.0f, 0.0f, 20.0f);
  SWNTPL.R(w::kEvped) = clamp(SWDATA.R(swd::kPedestal), 992.0f, 1056.0f);
  SWNTPL.R(w::kEvped + 1) = clamp(SWDATA.R(swd::kPedestal + 1), 992.0f, 1056.0f);
}

void fill_clusters() {
  // The common block keeps its contents from event to event, so every word that the loop below
  // fills only for some events must be reset first.
  for (int k : {w::kE, w::kEpre, w::kPhi, w::kWid, w::kThint, w::kRpos})
    SWNTPL.R(k) = SWNTPL.R(k + 1) = 0.0f;
  SWNTPL.R(w::kShdl) = SWNTPL.R(w::kShdr) = 0.0f;
  // The angle starts at the lower edge of its packed range, since 0 lies outside it; an end
  // without a shower shows 0.02.
  SWNTPL.R(w::kTheta) = SWNTPL.R(w::kTheta + 1) = 0.02f;
  for (int k : {w::kNcls, w::kNmax, w::kNtrk, w::kNpad}) SWNTPL.I(k) = SWNTPL.I(k + 1) = 0;
  // Without the forward banks there are no clusters to read, and the merged
  // showers are the empty records the merging gives then.
  float merged[2 * kRecord] = {};
  const bool banks = sw::fo() > 0 && sw::sw_bank() > 0;
  int n = 0;
  // n stays 0 without the banks, so the loop is skipped and the defaults above stand.
  if (banks) SWGTNC(n);
  float rec[kRecord];
  for (int i = 1; i <= n; ++i) {
    SWGTGC(i, rec);
    // Index 0 is the right end and 1 the left. The record counts words from 1, so rec[24] is word
    // 25.
    const int s = nint(rec[0]) == 1 ? 0 : 1, kind = nint(rec[24]);
    // Records of other kinds count as tracks and never compete for the most energetic shower.
    if (kind != 1 && kind != 3 && kind != 4) {
      SWNTPL.I(w::kNtrk + s) += 1;
      continue;
    }
    SWNTPL.I(w::kNcls + s) += 1;
    // The shower is counted before this test. Of equal energies the later one wins, and a shower
    // of exactly 0 still replaces the defaults. The comparison is with the stored energy, which is
    // already cut to 99.
    if (SWNTPL.R(w::kE + s) > rec[10]) continue;
    SWNTPL.R(w::kE + s) = clamp(rec[10], 0.0f, 99.0f);
    SWNTPL.R(w::kEpre + s) = clamp(rec[23], 0.0f, 4.0f);
    SWNTPL.R(w::kTheta + s) = clamp(rec[4], 0.02f, 0.06f);
    SWNTPL.R(w::kPhi + s) = clamp(rec[7], 0.0f, 6.28319f);
    SWNTPL.R(w::kWid + s) = clamp(rec[21], 0.0f, 3.0f);
    SWNTPL.R(w::kThint + s) = clamp(rec[27], -0.1f, 0.1f);
    SWNTPL.R(w::kRpos + s) = clamp(rec[26], -100.0f, 100.0f);
    SWNTPL.I(w::kNpad + s) = static_cast<int>(clamp(rec[12], 0.0f, 2047.0f));
    SWNTPL.I(w::kNmax + s) = nint(rec[18]);
    // SHDL comes before SHDR in the row, unlike the other pairs, so the word is chosen by name and
    // not by adding s.
    SWNTPL.R(s == 0 ? w::kShdr : w::kShdl) = clamp(rec[31], 0.0f, 1.0f);
  }
  if (banks) SWCLMG(merged);
  // With the records still zero the cuts turn the angle into 0.02 and leave the other values at 0.
  for (int s = 0; s < 2; ++s) {
    const float* m = merged + kRecord * s;
    SWNTPL.R(w::kEm + s) = clamp(m[10], 0.0f, 99.0f);
    SWNTPL.R(w::kEprem + s) = clamp(m[23], 0.0f, 4.0f);
    SWNTPL.R(w::kThetam + s) = clamp(m[4], 0.02f, 0.06f);
    SWNTPL.R(w::kPhim + s) = clamp(m[7], 0.0f, 6.28319f);
  }
}

// The profiles of the segment-joining tracking, from the corrected pads.
void fill_profiles() {
  // Groups 1 and 2 are the lower and upper 16 towers of end 1, groups 3 and 4 those of end 2. The
  // abscissa runs through 16 towers of 32 rows: tower 17, row 5 gives 5, and tower 16, row 32
  // gives 512.
  for (int e = 1; e <= 2; ++e)
    for (int t = 1; t <= 32; ++t) {
      const int k = 2 * (e - 1) + (t <= 16 ? 1 : 2);
      // Profile l uses array layers l to l + 2, so 17 is the last start that stays within the 19
      // layers.
      for (int l = 1; l <= 17; ++l)
        for (int r = 1; r <= 32; ++r) {
          // Layers are counted from 0; array layer j is layer j - 1.
          const float below = sww::PCOR(r, l, t, e), here = sww::PCOR(r, l + 1, t, e);
          // The ratio compares the pad with the mean of its neighbours: 300 between 200 and 400
          // gives 600 / 600 = 1. Both neighbours must exceed 100, which keeps the divisor above
          // 200.
          const float above = sww::PCOR(r, l + 2, t, e);
          if (below > 100.0f && above > 100.0f)
            hbook::fill(profile_id(k, l), static_cast<float>(32 * ((t - 1) % 16) + r), 2.0f * here / (below + above),
                        1.0f);
        }
    }
}

// Must name the directory that SWNTBK made, or the fill would not find the ids booked there.
const char* output_directory() { return own_file() ? "//SWNTUPL/SW" : "//HISTO/SW"; }

}  // namespace

// The three empty routines are call points: SWNUBK runs after the booking, SWNUFL just before each
// row is written and SWNUFI after the file is closed. Words set in SWNUFL still reach the row of
// that event.
void SWNUBK() {}
void SWNUFL() {}
void SWNUFI() {}

// Chooses the directory first and books afterwards, because HBOOK puts a new id in the current
// directory. The card decides between a directory in the job's histogram file and a separate file.
void SWNTBK() {
  REPORT("SWNTBK", 1, Severity::info, "Booking SW diagnostic ntuple");
  HCDIR("//PAWC/SW", " ");
  const std::string dir = sw::print::histogram_directory();
  if (level() > 2) sw::print::to_stdout(fortran::format(" SWNTBK: Current directory: ", fortran::A(40, dir)));
  // The directory is read back to see whether the change worked; a mismatch only gives a warning
  // and the booking goes on.
  if (sw::trim(dir) != "//PAWC/SW")
    REPORT("SWNTBK", 2, Severity::warning, "Didn't change directory (need *FILE 'HIST' card)");
  if (!own_file()) {
    if (level() > 2) sw::print::to_stdout("Creating directory //HISTO/SW");
    HCDIR("//HISTO", " ");
    // Option S also makes the new directory the current one, so the ntuple and the profiles land
    // in it.
    HMDIR("SW", "S");
  } else {
    if (level() > 2) sw::print::to_stdout("Creating directory //SWNTUPL/SW");
    int lrecl = 1024, istat = 0;
    // A file of the job before is kept, not written over (as every new file).
    HROPEN(71, "SWNTUPL", "SWNTUPL", "N", lrecl, istat);
    if (istat != 0) {
      REPORT("SWNTBK", 3, Severity::error,
             fortran::format(" Error opening SW NTUPLE, ISTAT =", fortran::I(12, istat)));
      // A failed opening sets the card word to 0 and leaves before anything is booked.
      SWCARD.I(swc::kNtuple) = 0;
      return;
    }
    HCDIR("//SWNTUPL", " ");
    HMDIR("SW", "S");
  }
  if (level() > 0) sw::print::to_stdout(fortran::format(" Creating ntuple ID 1 in ", fortran::A(40, sw::print::histogram_directory())));
  // The ntuple must exist before HBNAME can add columns to it. HBNAME records the addresses, and
  // HFNT later reads the row from there.
  HBNT(1, "SW Ntuple", " ");
  for (const Block& b : kBlocks) HBNAME(1, b.name, b.storage(), b.form);
  if (profiles()) {
    if (level() > 2) sw::print::to_stdout(" SWNTBK: Booking the segment-joining tracking histograms");
    // Four groups of 17 layers make 68 profiles. Group 3, layer 5 gets the id base + 1305.
    for (int k = 1; k <= 4; ++k)
      for (int l = 1; l <= 17; ++l) {
        const std::string title =
            fortran::format("E OBS/EXPECTED ", fortran::A(2, std::string(kGroups + 2 * (k - 1), 2)), " ",
                            fortran::I(2, l));
        // The 512 bins from 1 to 513 match the abscissa made in fill_profiles, one bin per pad.
        // HBOOK leaves out entries whose ratio lies outside 0 to 2.
        HBPROF(profile_id(k, l), (title + std::string(20, ' ')).substr(0, 20), 512, 1.0f, 513.0f, 0.0f, 2.0f, " ");
      }
  }
  if (level() > 2) sw::print::to_stdout("Calling SWNUBK");
  SWNUBK();
}

void SWNTFD(int& nfr, int& nfl, float& efr, float& efl, float& thetfr, float& thetfl, float& phifr, float& phifl,
            float& eprefr, float& eprefl, int& ifddst, int& ifdtst) {
  // The arrays of pointers let one loop serve both ends, index 0 for right and 1 for left.
  int* nf[2] = {&nfr, &nfl};
  float* ef[2] = {&efr, &efl};
  float* th[2] = {&thetfr, &thetfl};
  float* ph[2] = {&phifr, &phifl};
  float* ep[2] = {&eprefr, &eprefl};
  const float pi = fortran::pi<float>;
  for (int s = 0; s < 2; ++s) {
    *nf[s] = 0, *ef[s] = 0.0f, *th[s] = 0.04f, *ph[s] = 0.0f, *ep[s] = 0.0f;
    // At most 10 clusters per end are read, as each quantity has 10 words per end. A count of 0 or
    // less skips the loop and leaves the defaults.
    const int n = std::min(LMCLUS.I(1 + s), 10);
    for (int j = 1; j <= n; ++j) {
      // The left end's words follow the right end's: s = 1, j = 3 gives i = 13, with the energy in
      // word 361.
      const int i = 10 * s + j;
      const float e = clamp(LMCLUS.R(348 + i), 0.0f, 99.0f);
      const float pre = clamp(LMCLUS.R(368 + i), 0.0f, 40.0f);
      const float theta = clamp(LMCLUS.R(388 + i), 0.04f, 0.13f);
      *nf[s] += 1;
      // A cluster must exceed the energy held so far, so the first of equals stays and one of
      // energy 0 leaves the defaults. The azimuth comes in degrees: 90 becomes 1.57.
      if (e > *ef[s]) *ef[s] = e, *ep[s] = pre, *th[s] = theta, *ph[s] = LMCLUS.R(408 + i) * pi / 180.0f;
    }
    *nf[s] = clampi(*nf[s], 0, 7);
    *ph[s] = clamp(*ph[s], 0.0f, 6.28319f);
  }
  // The two statuses are asked for whether or not there are clusters.
  SUFD(ifddst, ifdtst);
}

void SWNTTR() {
  // /SWTRCM/: EMXR, EMXL, PHITR, PHITL in time, then the same out of time;
  // an energy of -1 is no trigger cluster.
  for (int k : {1, 2, 5, 6}) SWTRCM.R(k) = -1.0f;
  // An end without a trigger cluster shows angle 0, so the energy of -1 is what tells it from a
  // real angle of 0.
  for (int k : {3, 4, 7, 8}) SWTRCM.R(k) = 0.0f;
  const bool banks = sw::fo() > 0 && sw::sw_bank() > 0;
  if (banks && zebra::bank::live(zebra::bank::down(sw::sw_bank(), 2))) {
    // The link is put in /SWLDAT/ before the calls that count and fetch the trigger clusters; keep
    // this order.
    SWLDAT.I(swl::kSwtc) = zebra::bank::down(sw::sw_bank(), 2);
    int m = 0;
    SWGNTC(m);
    float rec[4];
    for (int i = 1; i <= m; ++i) {
      SWGTTC(i, rec);
      const int timing = nint(rec[0]), end = nint(rec[1]);
      if ((timing != 1 && timing != 2) || (end != 1 && end != 2)) continue;
      // In-time clusters use words 1 to 4, the others 5 to 8: timing 2 at end 1 puts the energy in
      // word 5 and the angle in word 7. A later cluster with the same timing and end replaces the
      // earlier one.
      const int base = timing == 1 ? 0 : 4;
      // The lower cut at 0 keeps a found cluster apart from the -1 that means none.
      SWTRCM.R(base + end) = std::min(std::max(rec[2], 0.0f), 70.0f);
      SWTRCM.R(base + 2 + end) = clamp(rec[3], 0.0f, 6.28319f);
    }
  }
  if (!banks) return;
  for (int k = 1; k <= 6; ++k) SWTREX.I(k) = SWTRRW.I(320 + k) != 0 ? 1 : 0;
  // Only the bit of value 2 counts: a word of 6 gives 1, a word of 5 gives 0.
  SWTREX.I(7) = (SWTRRW.I(349) & 2) != 0 ? 1 : 0;
  SWTREX.I(8) = (SWTRRW.I(350) & 2) != 0 ? 1 : 0;
  // Word 76 of the same block is cut to the booked range and copied to word 9, which is the one
  // the ntuple column reads.
  SWTREX.I(9) = clampi(SWTREX.I(76), -2, 127);
  static constexpr int kSums[4] = {199, 200, 207, 208};
  // The four sums go to words 156 to 159 in the order of the TRGXR variables.
  for (int k = 0; k < 4; ++k) SWTREX.R(156 + k) = clamp(SWTRCL.R(kSums[k]), -20.0f, 100.0f);
}

// Fills the common blocks that the columns point to and then writes one row; whatever is set after
// HFNT misses this event.
void SWNTFL() {
  // The remainder of a negative number is negative in C++, so 8 is added and the remainder taken
  // again: -3 becomes 5.
  SWNTPL.I(w::kBunch) = ((header(hword::kBun) % 8) + 8) % 8;
  fill_triggers();
  fill_conditions();
  fill_clusters();
  int nfr = 0, nfl = 0, fdst = 0, ftst = 0;
  // The eight words from 44 on are passed one by one in the order of the FD form, right before
  // left for each quantity.
  float* f = &SWNTPL.R(w::kFd);
  SWNTFD(nfr, nfl, f[0], f[1], f[2], f[3], f[4], f[5], f[6], f[7], fdst, ftst);
  SWNTPL.I(w::kNfcls) = nfr, SWNTPL.I(w::kNfcls + 1) = nfl;
  SWNTPL.I(w::kFddst) = fdst, SWNTPL.I(w::kFdtst) = ftst;
  // fill_clusters counts without a limit, so the cut to the packed range of 0 to 7 comes after it.
  // SWNTFD has already cut its own counts.
  for (int k : {w::kNcls, w::kNcls + 1, w::kNtrk, w::kNtrk + 1}) SWNTPL.I(k) = clampi(SWNTPL.I(k), 0, 7);
  SWNTTR();
  // The change of directory must come before the profiles and HFNT, which look up their ids in the
  // current one.
  HCDIR(output_directory(), " ");
  if (level() > 3) sw::print::to_stdout(fortran::format(" SWNTFL: Current directory is ", fortran::A(40, sw::print::histogram_directory())));
  if (profiles()) fill_profiles();
  SWNUFL();
  HFNT(1);
}

void SWNTFI() {
  // Without a file of its own the ntuple stays in the job's histogram file, which is not closed
  // here.
  if (!own_file()) return;
  REPORT("SWNTFI", 1, Severity::info, "Closing the SW ntuple file");
  HCDIR("//PAWC/SW", " ");
  HCDIR("//SWNTUPL/SW", " ");
  int cycle = 0;
  // Id 0 writes everything in the current directory, so the change to //SWNTUPL/SW must come first
  // and HREND afterwards.
  HROUT(0, cycle, " ");
  HREND("SWNTUPL");
  HCDIR("//PAWC/SW", " ");
  hbook::remove(1);
  // These loops repeat the ids booked in SWNTBK and must change with them.
  for (int k = 1; k <= 4; ++k)
    for (int l = 1; l <= 17; ++l) hbook::remove(profile_id(k, l));
  SWNUFI();
}
