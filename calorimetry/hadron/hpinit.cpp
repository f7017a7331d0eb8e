// The pole-tip frame: banner and cards, the run-time selections and the
// control bank of the process chain, the event routine with its prints.
#include <string>

#include "calorimetry/hadron/hp.hpp"
#include "ffread/ffread.hpp"
#include "fortran/format.hpp"
#include "fortran/hollerith.hpp"
#include "fortran/units.hpp"
#include "framework/blocks.hpp"
#include "framework/framework.hpp"
#include "hbook/hbook.hpp"
#include "zebra/bank_reads.hpp"
#include "zebra/zebra.hpp"

// The place of a name, counted from 1, is its option number in print_option. Names are padded to
// four characters because whole Hollerith words are compared, hence the blank in "RAW ".
const char* const hp::kPrintNames[15] = {"CTOW", "FTOW", "CSTR", "FSTR", "ASTC", "ASTF", "MUKA", "MUST",
                                         "MUBA", "CALI", "RAW ", "DBAS", "STAT", "DBUP", "JUNK"};
// Places count from 1 and are the case numbers of run_process; HP at 16 is the full chain and is
// treated in HPBAT.
const char* const hp::kProcessNames[20] = {"CAL ", "TCLU", "SCLU", "DRAW", "ACCL", "ACTR", "NOMU",
                                           "MUCN", "MUHP", "AMCL", "AMTR", "CRPS", "MUBA", "AFCL",
                                           "AFTR", "HP  ", "JUNK", "JUNK", "JUNK", "JUNK"};
// The first nine stand in the same order as the calibration links 1-9 and as the first rows of
// kCalibBanks.
const char* const hp::kRecordNames[10] = {"HPCO", "HPSU", "HPCU", "HPCR", "HPDD",
                                          "HPHT", "HPDS", "HPHS", "HPNS", "JUNK"};

namespace {

using zebra::bank::link;
using zebra::bank::live;
using zebra::bank::nd;

// The links are stored from kHCCLinks on, so link 3 sits two words further. HPSETR and HPBAT keep
// the address of the process control bank here.
constexpr int kHpcWord = lk::kHCCLinks + 2;   // HCC link 3
const int32_t kBlank = fortran::hollerith("    ");

// Lift descriptions: name, links, structural links, data words, I/O (2
// integer, 3 real, else a format).
struct Desc {
  const char* name;
  int nl, ns, nd;
  const char* io;
};
// The row number fixes the place of a description in HP1, five words each, so a new bank belongs
// at the end. In HPPS, "22F -I" makes 22 of the 26 words real and the other four integer.
constexpr Desc kEventBanks[13] = {{"HP  ", 2, 2, 10, "I"},  {"HPCA", 0, 0, 0, "F"},   {"HPCL", 6, 6, 21, "F"},
                                  {"HPPC", 1, 1, 12, "F"},  {"HPCP", 0, 0, 0, "F"},   {"HPSC", 1, 1, 11, "7F -I"},
                                  {"HPCS", 0, 0, 0, "F"},   {"HPPM", 1, 1, 12, "F"},  {"HPMP", 0, 0, 0, "F"},
                                  {"HPSM", 1, 1, 14, "7F 4I -F"}, {"HPMS", 0, 0, 0, "F"}, {"HPPS", 0, 0, 26, "22F -I"},
                                  {"HPMU", 2, 0, 0, "F"}};
// HPCT is the parent bank: its nine structural links carry the nine records listed before it.
constexpr Desc kCalibBanks[10] = {{"HPCO", 0, 0, 92, "F"},  {"HPSU", 0, 0, 336, "F"}, {"HPCU", 0, 0, 336, "F"},
                                  {"HPCR", 0, 0, 336, "F"}, {"HPDD", 0, 0, 12, "I"},  {"HPHT", 0, 0, 12, "I"},
                                  {"HPDS", 0, 0, 320, "I"}, {"HPHS", 0, 0, 320, "I"}, {"HPNS", 0, 0, 320, "I"},
                                  {"HPCT", 9, 9, 0, "I"}};

// The codes 2 and 3 are what MZBOOK takes directly for a bank of one type; mixed formats go
// through MZIOCH, and the first word of its result is kept.
int32_t io_word(const char* io) {
  if (io[0] == 'I' && io[1] == 0) return 2;
  if (io[0] == 'F' && io[1] == 0) return 3;
  int32_t w[8] = {};
  MZIOCH(w, 8, io);
  return w[0];
}

// Each description takes five consecutive words, which is why the caller steps its start by 5.
void describe(fortran::Common<127>& b, int first, const Desc& d) {
  b.I(first) = fortran::hollerith(d.name);
  b.I(first + 1) = d.nl, b.I(first + 2) = d.ns, b.I(first + 3) = d.nd;
  b.I(first + 4) = io_word(d.io);
}

// Leading non-blank words, at most n.
int leading(const int32_t* w, int n) {
  // The count stops at the first blank or zero word, so names after a gap on a card are not seen.
  int k = 0;
  while (k < n && w[k] != kBlank && w[k] != 0) ++k;
  return k;
}

// Returns the place from 1, with 0 for "not found". Repeated entries such as JUNK give the first
// place.
int lookup(int32_t name, const char* const* names, int n) {
  for (int j = 0; j < n; ++j)
    if (name == fortran::hollerith(names[j])) return j + 1;
  return 0;
}

void say(const std::string& line) { fortran::uwrite_line(CRO.I(cro::kPrintUnit), line); }


void run_process(int j) {
  // The cases are places in kProcessNames. Names without a case are accepted on the card but do
  // nothing here.
  switch (j) {
    case 1: HPCAL(); break;
    case 2: if (hp::zero_suppression()) HPTCLU(); break;
    case 3: if (hp::zero_suppression()) HPSCLU(); break;
    case 7: HPNOMU(); break;
    case 8: HPMUCN(); break;
    case 9: HPMUHP(); break;
    case 12: if (HP2.I(hp::kHptw) != 0) HPTWCL(); else HPCRPS(); break;
    case 13: HPMUBA(); break;
    default: break;
  }
}

// The default chain after the calibration step.
void clustering_chain() {
  // Clustering works on suppressed data, so with suppression off the event ends with its
  // calibrated bank.
  if (!hp::zero_suppression()) return;
  HPTCLU();
  // HPTS = FALSE skips the strip clusters in this chain, while the steps after it still run.
  if (HP2.I(hp::kHpts) != 0) HPSCLU();
  HPNOMU();
  if (HP2.I(hp::kHptw) != 0) HPTWCL(); else HPCRPS();
  HPMUBA();
}

void stat_print() {
  int32_t idet = 0, itrg = 0;
  // The three columns are pairs of words in HPNOHV, left side first: the right row reads 1019,
  // 1021 and 1023.
  HPSTAT(idet, itrg);
  say(fortran::format(" ====> HP HV status:", fortran::I(2, idet), " Trigger status:", fortran::I(2, itrg)));
  say("  Side     Powered   Not hot   Not dead");
  for (int side = 0; side < 2; ++side)
    say(fortran::format(side == 0 ? " Left " : " Right", fortran::I(10, HPNOHV.I(1018 + side)),
                        fortran::I(10, HPNOHV.I(1020 + side)), fortran::I(10, HPNOHV.I(1022 + side))));
}

}  // namespace

void hp::load_calib_links() {
  const int dac = RCLINK.I(lk::kDAC);
  int32_t ct = live(dac) ? link(dac, 11) : 0;
  if (!live(ct)) ct = 0;
  // An older HPCT may have fewer than nine links: with 6, three are added, so that the loop below
  // can read link 9. MZPUSH may move the bank and updates ct, so the address is stored after it.
  if (ct != 0 && zebra::bank::nl(ct) < 9) MZPUSH(ixstor(), ct, 9 - zebra::bank::nl(ct), 0, "I");
  HPTLIN.I(hp::kHpct) = ct;
  // Links of an earlier run never stand in for a missing structure.
  for (int j = 1; j <= 9; ++j) HPTLIN.I(hp::kCalib + j) = ct != 0 && live(link(ct, j)) ? link(ct, j) : 0;
}

void hp::print_option(int j) {
  switch (j) {
    case hp::kRAW: {
      const int da = RCLINK.I(lk::kDA);
      // The raw bank is looked up at print time and a dead link becomes 0, so an event without raw
      // data prints nothing.
      HPTLIN.I(hp::kHpra) = live(da) ? link(da, 11) : 0;
      if (live(HPTLIN.I(hp::kHpra))) DZSHOW("SHOW HPRAW", ixstor(), HPTLIN.I(hp::kHpra), "DVZ", 0, 0, 0, 0);
      break;
    }
    case hp::kCTOW: HPPTWC(); break;
    case hp::kFTOW: HPPTWF(); break;
    case hp::kCSTR: HPPSTC(); break;
    case hp::kFSTR: HPPSTF(); break;
    case hp::kASTC: HPPASC(); break;
    case hp::kASTF: HPPASF(); break;
    case hp::kMUKA: HPPMUK(); break;
    case hp::kMUST: HPPMUS(); break;
    case hp::kMUBA: HPPMUB(); break;
    case hp::kCALI: HPPCAL(); break;
    // True adds the multiplicity limits, which the menu command leaves out.
    case hp::kDBAS: hp::show_dbase(true); break;
    case hp::kSTAT: stat_print(); break;
    default: break;
  }
}

// Hangs a new bank at structural link jb of sup and makes all its links structural. Without a
// format the data are real. The closing 0 in MZBOOK clears the whole data part. A lift can set off
// a garbage collection, so addresses held outside a link area have to be fetched again afterwards.
int hp::lift(int32_t sup, int jb, const char* name, int nl, int nd, const char* io) {
  int32_t l = 0, s = sup;
  if (io == nullptr) {
    MZBOOK(ixevent(), l, s, -jb, name, nl, nl, nd, 3, 0);
  } else {
    int32_t w[8] = {};
    MZIOCH(w, 8, io);
    MZBOOK(ixevent(), l, s, -jb, name, nl, nl, nd, w, 0);
  }
  return l;
}

// Starts from the event's top link on each call and does not use /HPTLIN/, so the find routines
// work outside an active link area too.
int hp::hpcl() {
  const int top = RCLINK.I(lk::kHP);
  const int l = live(top) ? link(top, 2) : 0;
  return live(l) ? l : 0;
}

// Word -5 of a bank is its ZEBRA number. The find routines ask for cluster k of chain j under
// number k + j - 1: final strip cluster 2 in chain 4 is number 5. The result is 0 if no bank in
// the chain has it.
int hp::cluster(int j, int idn) {
  for (int l : zebra::bank::chain(link(hpcl(), j)))
    if (IQ(l - 5) == idn) return l;
  return 0;
}

void hp::activate() {
  // Word 1 is the area's active flag, so a second call while it is set does nothing. From then on
  // ZEBRA adjusts the links when it moves banks.
  if (HPTLIN.I(1) == 0) MZLINT(ixstor(), "/HPTLIN/", HPTLIN.I(1), HPTLIN.I(kHpca), HPTLIN.I(kLast));
}
// Clearing the flag ends that adjustment; addresses left in the area may go stale and must be
// loaded again after the next activate.
void hp::deactivate() { HPTLIN.I(1) = 0; }

bool hp::zero_suppression() { return HPZRSP.I(hp::kHpzs) != 0; }
void hp::not_found(int32_t name) {
  say(fortran::format(" ----> process ", fortran::A(fortran::hollerith_text(name)), " not found"));
}

// Defaults are written and the cards declared here, and HPSETR turns what was read into its
// working form. Everything here has to happen before the cards are read, or the defaults would
// overwrite them.
void HPINIT() {
  enter_banner("HP", "HP      2.30/01   020403", 130314, 20626);
  for (int k = 1; k <= 4; ++k) HP1.I(k) = 0;
  for (int k = 124; k <= 127; ++k) HP1.I(k) = 0;
  for (int k = 18; k <= 27; ++k) HP5.I(k) = 0;
  HP1.I(hp::kPrintCount) = 0;
  HP2.I(hp::kHptw) = 0, HP2.I(hp::kHpts) = 1, HPZRSP.I(hp::kHpzs) = 1;
  // Each cut starts with flag 1, the database, and a file unit of its own, 71 to 78, used if the
  // flag becomes 2.
  for (int c = 1; c <= 8; ++c) HP3.I(hp::flag(c)) = 1, HP3.I(hp::unit(c)) = 70 + c;
  HP3.I(hp::kGivehsUnit) = 0, HP3.R(hp::kGivehsThreshold) = 0;
  HP4.R(hp::kThresh) = HP4.R(hp::kThresh + 1) = 0, HP4.R(hp::kMinIon) = 1.0f;
  const int32_t valid[7] = {3, 1, 1, 0, 0, 0, 0};
  for (int k = 0; k < 7; ++k) HP5.I(1 + k) = valid[k];
  HPMSTR.I(hp::kMinStr) = 3, HPMSTR.I(hp::kMaxStEc) = 500, HPMSTR.I(hp::kMaxGap) = 4;
  // Experiment 0 leaves the database-only part at the end of HPSETR switched off.
  HPDBEV.I(hp::kDbExpt) = 0, HPDBEV.I(hp::kDbRun) = 3001, HPDBEV.I(hp::kDbEvent) = 1;

  FFKEY("HPHI", HP1.at(hp::kHphi), 4, "INTEGER");
  FFKEY("HPBA", HP1.at(hp::kHpba), 20, "MIXED");
  FFKEY("HPEX", HP1.at(hp::kHpex), 1, "MIXED");
  FFKEY("HPPR", HP1.at(hp::kHppr), 16, "MIXED");
  FFKEY("HPTW", HP2.at(hp::kHptw), 1, "LOGICAL");
  FFKEY("HPTS", HP2.at(hp::kHpts), 1, "LOGICAL");
  FFKEY("HPZS", HPZRSP.at(hp::kHpzs), 1, "LOGICAL");
  constexpr const char* kCuts[8] = {"HPSUBPED", "HPCORRAW", "HPCUTTHR", "HPSAYDED",
                                    "HPSAYHOT", "HPSAYDES", "HPSAYHOS", "HPSAYNMS"};
  for (int c = 1; c <= 8; ++c) FFKEY(kCuts[c - 1], HP3.at(hp::flag(c)), 2, "INTEGER");
  FFKEY("HPGIVEHS", HP3.at(hp::kGivehsUnit), 2, "MIXED");
  FFKEY("HPTHRESH", HP4.rat(hp::kThresh), 2, "REAL");
  FFKEY("HPMINION", HP4.rat(hp::kMinIon), 1, "REAL");
  FFKEY("HPUPDT", HP5.at(hp::kHpupdt), 10, "MIXED");
  FFKEY("HPVALID", HP5.at(hp::kValid), 7, "INTEGER");
  FFKEY("HPMINSTR", HPMSTR.at(hp::kMinStr), 1, "INTEGER");
  FFKEY("HPMXSTEC", HPMSTR.at(hp::kMaxStEc), 1, "INTEGER");
  FFKEY("HPMAXGAP", HPMSTR.at(hp::kMaxGap), 1, "INTEGER");
  FFKEY("HPDBEVNT", HPDBEV.at(hp::kDbExpt), 3, "INTEGER");

  // Card words that take names are preset to blanks, where leading() stops, so an absent card
  // counts as zero names.
  for (int k = 5; k <= 25; ++k) HP1.I(k) = kBlank;
  for (int k = 26; k <= 40; ++k) HP1.I(k) = kBlank;
  for (int k = 8; k <= 17; ++k) HP5.I(k) = kBlank;
  for (int b = 0; b < 13; ++b) describe(HP1, hp::kDescriptions + 5 * b, kEventBanks[b]);
  for (int b = 0; b < 10; ++b) {
    const Desc& d = kCalibBanks[b];
    // Ten descriptions of five words fill HP3 from 19 to 68, in the same layout as describe()
    // writes.
    const int w = 19 + 5 * b;
    HP3.I(w) = fortran::hollerith(d.name);
    HP3.I(w + 1) = d.nl, HP3.I(w + 2) = d.ns, HP3.I(w + 3) = d.nd, HP3.I(w + 4) = io_word(d.io);
  }
}

void HPSETR() {
  HPNORM.I(1) = 0;
  // A given HPGIVEHS unit counts as a histogram request even when the HPHI card is empty.
  bool any = HP3.I(hp::kGivehsUnit) != 0;
  for (int k = 1; k <= 4; ++k) any = any || HP1.I(k) != 0;
  for (int k = 1; k <= 4; ++k) {
    // Records a positive value before the word is overwritten by its mask; a negative one selects
    // the same histograms but leaves this at 0.
    HP1.I(hp::kHphiGiven + k) = HP1.I(k) > 0 ? 1 : 0;
    // Widened to 64 bits so that the most negative integer can change sign.
    int64_t v = HP1.I(k) < 0 ? -static_cast<int64_t>(HP1.I(k)) : HP1.I(k);
    int32_t mask = 0;
    // Each nonzero digit sets the bit of its value, and zeros set none: 135 gives bits 5, 3 and 1,
    // so the mask is 32 + 8 + 2 = 42.
    for (int digit = 0; digit < 10 && v > 0; ++digit, v /= 10)
      if (v % 10 != 0) mask |= 1 << (v % 10);
    HP1.I(k) = mask;
  }
  // Acts as if digit 6 stood in the first HPHI word, which also makes the monitor directory be
  // booked.
  if (HP3.I(hp::kGivehsUnit) != 0) HP1.I(hp::kHphi) |= 1 << 6;
  if (any) {
    hbook::enter_directory("HP");
    if (HP1.I(hp::kHphi) != 0) {
      hbook::enter_directory("HP/MONITOR");
      hp::book_monitor();
      // Back to HP after each booking, so that the next subdirectory does not start from this one.
      hbook::enter_directory("HP");
    }
    if (HP1.I(hp::kHphi + 3) != 0) {
      hbook::enter_directory("HP/DST_MON");
      HPDMIN();
      HPPHIS();
      hbook::enter_directory("HP");
    }
  }

  int n = leading(HP1.at(hp::kHpba), 20);
  if (n > 0) {
    if (!live(RCLINK.I(lk::kHCC))) {
      say(" HP control structure not set");
    } else {
      int32_t& hpc = RCLINK.I(kHpcWord);
      // A control bank from an earlier call is dropped before the new one takes its place at link
      // 3.
      if (live(hpc)) MZDROP(ixstor(), hpc, " ");
      int32_t l = 0;
      MZBOOK(ixcons(), l, RCLINK.I(lk::kHCC), -3, "HPC ", 8, 8, 20, 2, 0);
      RCLINK.I(kHpcWord) = l;
      for (int i = 1; i <= n; ++i) {
        // Word j of the bank receives the position of process j on the card: CAL, NOMU, CRPS gives
        // word 1 = 1, word 7 = 2 and word 12 = 3. A name given twice keeps its later position, and
        // an unknown one leaves its position empty.
        const int32_t name = HP1.I(hp::kHpba + i - 1);
        const int j = lookup(name, hp::kProcessNames, 20);
        if (j == 0) hp::not_found(name);
        else IQ(RCLINK.I(kHpcWord) + j) = i;
      }
    }
  }
  n = leading(HP1.at(hp::kHppr), 15);
  HP1.I(hp::kPrintCount) = n;
  // A 0 means "not asked for"; the print loop in HPBAT counts positions from 1 and so passes over
  // it.
  for (int j = 1; j <= 15; ++j) HP1.I(hp::kPrintOrder + j) = 0;
  for (int i = 1; i <= n; ++i) {
    const int32_t name = HP1.I(hp::kHppr + i - 1);
    const int j = lookup(name, hp::kPrintNames, 15);
    if (j == 0) hp::not_found(name);
    else HP1.I(hp::kPrintOrder + j) = i;
  }
  n = leading(HP5.at(hp::kHpupdt), 10);
  for (int i = 1; i <= n; ++i) {
    const int32_t name = HP5.I(hp::kHpupdt + i - 1);
    const int j = lookup(name, hp::kRecordNames, 10);
    if (j == 0) hp::not_found(name);
    else HP5.I(hp::kUpdateOrder + j) = i;
  }
  // Covers a card that asked for a flat file but gave 0 as its unit.
  for (int c = 1; c <= 8; ++c)
    if (HP3.I(hp::flag(c)) == 2 && HP3.I(hp::unit(c)) == 0) HP3.I(hp::unit(c)) = 70 + c;

  // A nonzero experiment runs the database part by itself: the run and event go into the common
  // block first, so the calls that follow find them there.
  if (HPDBEV.I(hp::kDbExpt) != 0) {
    CRO.I(cro::kExperiment) = HPDBEV.I(hp::kDbExpt);
    CRO.I(cro::kRun) = HPDBEV.I(hp::kDbRun);
    CRO.I(cro::kEvent) = HPDBEV.I(hp::kDbEvent);
    HPCALR();
    HPFIN();
    if (CRO.I(cro::kDebug) > 0) {
      // The dump uses the calibration links, so the link area is active around it.
      hp::activate();
      hp::show_dbase(true);
      hp::deactivate();
    }
  }
}

void HPBAT() {
  hp::activate();
  // Event links are cleared before anything is lifted, so nothing from the previous event can be
  // taken for a bank of this one.
  for (int k = hp::kHpca; k <= hp::kClusters + 9; ++k) HPTLIN.I(k) = 0;
  hp::load_calib_links();
  int32_t& top = RCLINK.I(lk::kHP);
  if (live(top)) MZDROP(ixstor(), top, " ");
  top = 0;
  // The HP bank hangs under HC; without a live HC bank the top link stays 0.
  if (live(RCLINK.I(lk::kHC))) {
    int32_t l = 0;
    MZBOOK(ixevent(), l, RCLINK.I(lk::kHC), -3, "HP  ", 2, 2, 10, 2, 0);
    top = l;
  }
  const int hcc = RCLINK.I(lk::kHCC);
  const int hpc = live(hcc) ? link(hcc, 3) : 0;
  // Fetched from HCC for each event, and 0 if the bank is gone, which selects the default chain.
  RCLINK.I(kHpcWord) = live(hpc) ? hpc : 0;
  if (RCLINK.I(kHpcWord) == 0) {
    HPCAL();
    clustering_chain();
  } else {
    const int nw = nd(hpc);
    // A control bank with fewer than two words runs no process at all.
    bool done = nw < 2;
    // The outer loop goes through the card positions and the inner one finds the process holding
    // each, so steps run in card order and not in table order.
    for (int p = 1; p <= nw && !done; ++p) {
      for (int j = 1; j <= 20 && !done; ++j) {
        // Read through the link word on each pass, because a process may make ZEBRA move the bank
        // and the local address would then be stale.
        if (zebra::bank::iword(RCLINK.I(kHpcWord), j) != p) continue;
        if (j == 16) {
          HPCAL();
          // With suppression off, the full chain also ends the list: processes placed after HP on
          // the card are not run.
          if (!hp::zero_suppression()) done = true;
          else clustering_chain();
        } else {
          run_process(j);
        }
      }
    }
  }
  const int count = HP1.I(hp::kPrintCount);
  // Prints need the debug flag as well as the HPPR card, and come out in the order of the card.
  // They run before deactivate, while the links are still kept up to date.
  if (CRO.I(cro::kDebug) > 0 && count > 0)
    for (int p = 1; p <= count; ++p)
      for (int j = 1; j <= 15; ++j)
        if (HP1.I(hp::kPrintOrder + j) == p) hp::print_option(j);
  hp::deactivate();
}
