/*
 * Fills /LAEFFI/ with the bit masks and category counts of the trigger study and books the
 * histograms that go with them. KOBWEL runs the two table fillers first, because some booking
 * functions read the counts they leave behind. In the series groups a one-dimensional summary
 * takes the base id and one cos theta against phi plot per label takes the ids after it. The bin
 * counts are read from /LACTRE/ at the moment of booking, so that block has to be filled before
 * the call.
 */
#include "addons/kobwel.hpp"

#include <initializer_list>
#include <string>
#include <vector>

#include "hbook/hbook.hpp"
#include "kernlib/kernlib.hpp"

namespace {

// Bits are numbered from 1, as SBIT1 counts them, so {4, 5, 9} gives 0x8 + 0x10 + 0x100 = 0x118.
// Bits are only set here and none are cleared, so the word has to be zero beforehand.
void set_bits(int word, std::initializer_list<int> bits) {
  for (int b : bits) SBIT1(LAEFFI.I(word), b);
}

// One signal combination of the trigger table: control mask and the two
// test masks.
struct Trigger {
  // The lists do not own their elements. They point into arrays that live no longer than
  // trigger_table's locals, so a Trigger must not be kept beyond that function.
  std::initializer_list<int> control, first, second;
};

// Clears all 19 entries before filling, since set_bits would otherwise add to old masks. There are
// 18 rows, so the count ends at 18 and entry 19 stays zero.
void trigger_table() {
  VZERO(LAEFFI.at(laeffi::kTriggerTable), 3 * laeffi::kTriggerEntries);
  LAEFFI.I(laeffi::kTriggers) = 0;
  const std::initializer_list<int> tt{2, 3, 4, 5, 7, 15, 16, 17}, tof{1, 3, 4, 5, 6, 8, 12, 13, 14},
      em{1, 2, 4, 5, 6, 7, 11, 13, 14}, ha{1, 2, 3, 5, 6, 7, 8, 11, 12, 14, 15, 17},
      mu{1, 2, 3, 4, 8, 11, 12, 13, 15, 16};
  // Row n shares its number with label n of kA, so row 10, with second test bit 6, goes with "any
  // MB". A moved or added row needs the same change in kA, and the block has room for one more.
  const Trigger table[] = {
      {tt, {1}, {}},        {tof, {2}, {}},       {em, {3}, {}},        {ha, {4}, {}},
      {mu, {5}, {}},        {tt, {}, {1}},        {tof, {}, {2}},       {em, {}, {3}},
      {ha, {}, {4}},        {mu, {}, {6}},        {mu, {}, {5}},        {mu, {}, {5, 6}},
      {{4, 5, 9}, {1, 2, 3, 11, 12, 15}, {}},     {{3, 4, 5, 9}, {11}, {}},
      {{2, 4, 5, 6, 7, 16, 17}, {12}, {}},        {{2, 3, 4, 8, 15}, {14}, {}},
      {{1, 4, 5, 6, 13, 14}, {15}, {}},           {{1, 3, 4, 6, 8, 12, 13, 18}, {17}, {}},
  };
  for (const Trigger& t : table) {
    // The count is raised first, so n starts at 1 as the word formula expects. Entry 1 takes words
    // 7 to 9 and entry 18 words 58 to 60.
    const int n = ++LAEFFI.I(laeffi::kTriggers);
    set_bits(laeffi::trigger(n, 0), t.control);
    set_bits(laeffi::trigger(n, 1), t.first);
    set_bits(laeffi::trigger(n, 2), t.second);
  }
}

// Works like trigger_table with two masks an entry: the 10 rows fill words 64 to 83, and words 84
// and 85 stay zero.
void pretrigger_table() {
  VZERO(LAEFFI.at(laeffi::kPretriggerTable), 2 * laeffi::kPretriggerEntries);
  LAEFFI.I(laeffi::kPretriggers) = 0;
  // Row n shares its number with label n of kE.
  const std::initializer_list<int> table[][2] = {
      {{12, 13, 14, 15}, {11}},     {{11, 13, 14, 15, 16}, {12}}, {{11, 12, 14, 15, 16}, {13}},
      {{11, 12, 13, 15}, {14}},     {{11, 12, 13, 14, 16}, {15}}, {{12, 13, 15}, {16}},
      {{12, 13, 14, 15}, {17}},     {{11, 12, 13, 15}, {18}},     {{11, 12, 13, 15, 16}, {19}},
      {{11, 12, 13, 15}, {18, 19}},
  };
  for (const auto& p : table) {
    const int n = ++LAEFFI.I(laeffi::kPretriggers);
    set_bits(laeffi::pretrigger(n, 0), p[0]);
    set_bits(laeffi::pretrigger(n, 1), p[1]);
  }
}

using Labels = std::vector<std::string>;

const Labels kA = {"TT alone", "TOF alone", "EM alone", "HA alone", "MU alone", "any TT",
                   "any TOF",  "any EM",    "any HA",   "any MB",   "any ME",   "any MU(ME+MB)",
                   "TT+TOF+EM alone", "TTTO", "TTEM", "TTMU", "TOEM", "TOMU"};
// Has to stay above kB and kB1. Globals of one source file are initialised in the order of their
// definitions, and with_combined reads this list while those two are being built.
const Labels kCombined = {"TTTO", "TTEM", "TTHA", "TTMU", "TOEM", "TOHA", "TOMU", "EMMU", "HAMU"};
Labels with_combined(Labels l) {
  l.insert(l.end(), kCombined.begin(), kCombined.end());
  return l;
}
// Ten single signals and the nine combined ones make 19 labels, the number book_track_triggers
// stores in /LAEFFI/.
const Labels kB = with_combined({"TT", "TOF", "EM", "EE", "HA", "HE", "HP", "MU", "ME", "EMhigh"});
const Labels kB1 = with_combined({"TT trigger", "TOF trigger", "EM trigger", "EE trigger", "HA trigger",
                                  "HE trigger", "HP trigger", "MU trigger ", "ME trigger", "EM high"});
const Labels kC = {"f1", "f2", "f3", "f4", "f7", "f8", "f9", "f11", "f1-f4+f11", "f7-f9"};
const Labels kD = {"MuB", "MuE", "HCAL", "ECAL", "MB+ME"};
const Labels kD1 = {"MuB", "ME", "HCAL", "ECAL", "MB+ME"};
const Labels kD2 = {"MB", "ME", "HCAL", "ECAL", "MB+ME"};
const Labels kE = {"CVP alone", "CJP alone", "TOP alone", "EMP alone", "MEP alone",
                   "CV.EB",     "any CVP",   "any EBP",   "any EEP",   "any EMP"};
const Labels kF = {"CVP", "CJP", "TOP", "EMP", "EEP", "MEP", "CV.EB"};
const Labels kF1 = {"CV pretrigger", "CJ pretrigger", "TOF pretrigger", "EM pretrigger",
                    "EE pretrigger", "ME pretrigger", "CV.EB coinc"};

// The cos theta - phi binning of a group: its /LACTRE/ pair and ranges.
struct Grid {
  // Counted from 1: pair 8 means words 15 and 16 of /LACTRE/.
  int pair;
  float xlo, yhi;  // cos theta from xlo to 1, phi from 0 to yhi
};

void h1(int id, const std::string& title, int n, float lo, float hi) { HBOOK1(id, title, n, lo, hi, 0.0f); }

void h2(int id, const std::string& title, const Grid& g) {
  HBOOK2(id, title, LACTRE.I(2 * g.pair - 1), g.xlo, 1.0f, LACTRE.I(2 * g.pair), 0.0f, g.yhi, 0.0f);
}

// A series: histograms base+1 ... base+n titled first text, label, second text.
void series(int base, const std::string& first, const Labels& labels, const Grid& g, const std::string& second = "") {
  // The ids start at base + 1 because base belongs to the summary. The labels have to fit below
  // the next summary: the 18 of kA on base 9010 use 9011 to 9028, and 9030 comes next.
  for (std::size_t k = 0; k < labels.size(); ++k) h2(base + 1 + int(k), first + labels[k] + second, g);
}

// Projections of the sets of series whose last member was just booked.
void project(std::initializer_list<int> bases, int upto) {
  // Starts at 1 to pass over the one-dimensional summary at the base id. HBPRO adds projections to
  // a histogram that exists, so upto must not exceed the number of labels booked on each base.
  for (int i = 1; i <= upto; ++i)
    for (int b : bases) HBPRO(b + i, 0.0f);
}

// Only the pair numbers and ranges are constant; the bin counts are looked up in h2 at each
// booking. Pair 7 is not used.
constexpr Grid kGridA{1, 0.0f, 180.0f}, kGridB{2, -1.0f, 360.0f}, kGridC{3, 0.0f, 180.0f}, kGridD{4, -1.0f, 360.0f},
    kGridE{5, 0.0f, 180.0f}, kGridF{6, -1.0f, 360.0f}, kGridTrack{8, -1.0f, 360.0f};

const std::string kCost = "COST vs. PHI, ";

void book_statistics() {
  h1(9000, "Trigger statistics", 50, 0.0f, 50.0f);
  // Bins of unit width from 1, so bin n collects the value n.
  h1(9001, " Triggers set ", 24, 1.0f, 25.0f);
  h1(9002, " particle triggers set ", 29, 1.0f, 30.0f);
  h1(9003, " Pretriggers set ", 24, 1.0f, 25.0f);
  h1(9004, " Particle Pretriggers set ", 29, 1.0f, 30.0f);
  h1(9005, "Exclusively triggering signals", 30, 0.0f, 30.0f);
  h1(9006, "Exclusively pretriggering signals", 20, 0.0f, 20.0f);
}

void book_event_triggers() {
  h1(9010, "all controlled events", 19, 1.0f, 20.0f);
  series(9010, kCost + "control: ", kA, kGridA);
  h1(9030, "all events with triggers set", 19, 1.0f, 20.0f);
  series(9030, kCost, kA, kGridA);
  // The limit is the count left by trigger_table, 18, which matches the length of kA. The
  // efficiency and error series below get no projections.
  project({9010, 9030}, LAEFFI.I(laeffi::kTriggers));
  h1(9050, "trigger efficiency", 19, 1.0f, 20.0f);
  series(9050, kCost + "efficiency ", kA, kGridA);
  h1(9070, "error of trigger efficiency", 19, 1.0f, 20.0f);
  series(9070, kCost + "error ", kA, kGridA);
  // The next five histograms share the cos theta axis of grid A: the first word of pair 1 as bin
  // count, and the range 0 to 1.
  const int n = LACTRE.I(1);
  h1(10051, "Unweighted eff.s", n, 0.0f, 1.0f);
  h1(10052, "Unweighted errors", n, 0.0f, 1.0f);
  h1(10053, "Overall trigger eff.s", n, 0.0f, 1.0f);
  h1(10054, "Overall trigger errors", n, 0.0f, 1.0f);
  h1(10055, "Nonredundant triggers per bin", n, 0.0f, 1.0f);
}

void book_track_triggers() {
  // Has to equal the length of kB and kB1, since it bounds the projections below.
  LAEFFI.I(laeffi::kTrackTriggers) = 19;
  h1(9100, "all controlled tracks", 19, 1.0f, 20.0f);
  series(9100, kCost + "control: ", kB, kGridB);
  h1(9120, "tracks with trigger hits", 19, 1.0f, 20.0f);
  // The muon trigger's title has lost a letter.
  for (int k = 0; k < 19; ++k) h2(9121 + k, kCost + (k == 7 ? "tracks wit " : "tracks with ") + kB1[k], kGridB);
  project({9100, 9120}, LAEFFI.I(laeffi::kTrackTriggers));
  h1(9140, "efficiency per track", 19, 1.0f, 20.0f);
  series(9140, kCost + "efficiency ", kB1, kGridB);
  h1(9160, "error of efficiency per track", 19, 1.0f, 20.0f);
  series(9160, kCost + "error of efficiency ", kB1, kGridB);
}

// Books only TT and MU, on a grid of their own. The id offsets 1 and 8 are the places of these two
// labels in kB.
void book_track_series() {
  const std::string b22(22, ' '), b21(21, ' '), b15(15, ' ');
  h2(9501, kCost + "control: TT", kGridTrack);
  h2(9508, kCost + "control: MU", kGridTrack);
  h2(9521, kCost + "tracks with TT" + b22 + "trigger", kGridTrack);
  h2(9528, kCost + "tracks with MU" + b22 + "trigger ", kGridTrack);
  h2(9541, kCost + "efficiency TT" + b21 + "trigger", kGridTrack);
  h2(9548, kCost + "efficiency MU" + b21 + "trigger", kGridTrack);
  // Covers the bases 9500, 9520 and 9540. The error pair 9561 and 9568 gets no projections.
  for (int i = 1; i <= 3; ++i) {
    HBPRO(9500 + 20 * (i - 1) + 1, 0.0f);
    HBPRO(9500 + 20 * (i - 1) + 8, 0.0f);
  }
  h2(9561, kCost + "error of efficiency" + b15 + "TT trigger", kGridTrack);
  h2(9568, kCost + "error of efficiency" + b15 + "MU trigger ", kGridTrack);
}

void book_filter_bits() {
  // Has to equal the length of kC. Ids in this group step by 12: a summary, ten labels and one id
  // left free.
  LAEFFI.I(laeffi::kFilterBits) = 10;
  const int n = LAEFFI.I(laeffi::kFilterBits);
  h1(9200, "all events", 20, 1.0f, 21.0f);
  series(9200, kCost + "control: ", kC, kGridC);
  h1(9212, "all events with filter bits i set", 20, 1.0f, 21.0f);
  series(9212, kCost, kC, kGridC);
  project({9200, 9212}, n);
  h1(9224, "efficiency of filter bits", 20, 1.0f, 21.0f);
  series(9224, kCost + "efficiency ", kC, kGridC);
  h1(9236, "error of filter bit efficiencies", 20, 1.0f, 21.0f);
  // The first eight titles carry their misspelling.
  for (int k = 0; k < 10; ++k)
    h2(9237 + k, kCost + (k < 8 ? "error of efficiecny " : "error of efficiency ") + kC[k], kGridC);
  // Unlike in the event trigger group, the efficiency and error series are projected too.
  project({9224, 9236}, n);
  h1(9248, "all events non-redundant for bit i", 20, 1.0f, 21.0f);
  series(9248, kCost + "non-redundant ", kC, kGridC);
  h1(9260, "all events missed for bit i", 20, 1.0f, 21.0f);
  series(9260, kCost + "missed by ", kC, kGridC);
  h1(9272, "error on events missed by bit i", 20, 1.0f, 21.0f);
  series(9272, kCost + "error on missed by ", kC, kGridC);
  project({9248, 9260, 9272}, n);
}

void book_muon_ids() {
  LAEFFI.I(laeffi::kMuonIds) = 5;
  const int n = LAEFFI.I(laeffi::kMuonIds);
  h1(9299, "MU identification flag", 20, 1.0f, 21.0f);
  h1(9300, "control for MU ident. eff.", 20, 1.0f, 21.0f);
  series(9300, kCost + "control: ", kD, kGridD, " ident.");
  h1(9310, "MU ident.", 20, 1.0f, 21.0f);
  for (int k = 0; k < 5; ++k) h2(9311 + k, kCost + kD[k] + (k < 3 ? " ident." : " ident. "), kGridD);
  project({9300, 9310}, n);
  h1(9320, "MU ident. eff.", 20, 1.0f, 21.0f);
  series(9320, kCost, kD, kGridD, " ident. eff.");
  h1(9330, "MU ident.  eff.", 20, 1.0f, 21.0f);
  series(9330, kCost + "error of ", kD, kGridD, " ident. eff.");
  project({9320, 9330}, n);
  h1(9340, "MU non-redundant id events", 20, 1.0f, 21.0f);
  // kD, kD1 and kD2 list the same five categories in the same order and differ only in how the
  // first two are written, so an id offset means the same category throughout the group.
  series(9340, kCost + "non-redundant ", kD1, kGridD, " id");
  h1(9350, "MU ident.  eff.", 20, 1.0f, 21.0f);
  series(9350, kCost + "missed due to ", kD2, kGridD, " id ineff");
  h1(9360, "MU ident.  eff.", 20, 1.0f, 21.0f);
  series(9360, kCost + "error on ", kD2, kGridD, " missed");
  project({9340, 9350, 9360}, n);
}

void book_pretriggers() {
  h1(9400, "all controlled events", 11, 1.0f, 12.0f);
  series(9400, kCost + "control: ", kE, kGridE);
  h1(9412, "all events with pretriggers set", 11, 1.0f, 12.0f);
  series(9412, kCost, kE, kGridE);
  // Reads the count set by pretrigger_table, 10, so the tables must be filled before this runs.
  project({9400, 9412}, LAEFFI.I(laeffi::kPretriggers));
  h1(9424, "pretrigger efficiency", 11, 1.0f, 12.0f);
  series(9424, kCost + "efficiency ", kE, kGridE);
  h1(9436, "error of pretrigger efficiency", 11, 1.0f, 12.0f);
  series(9436, kCost + "error ", kE, kGridE);
}

void book_track_pretriggers() {
  // Has to equal the length of kF and kF1.
  LAEFFI.I(laeffi::kTrackPretriggers) = 7;
  h1(9450, "all controlled tracks", 8, 1.0f, 9.0f);
  series(9450, kCost + "control: ", kF, kGridF);
  h1(9460, "tracks with pretrigger hits", 8, 1.0f, 9.0f);
  series(9460, kCost + "tracks with ", kF1, kGridF);
  project({9450, 9460}, LAEFFI.I(laeffi::kTrackPretriggers));
  h1(9470, "efficiency per track", 8, 1.0f, 9.0f);
  series(9470, kCost + "efficiency ", kF1, kGridF);
  h1(9480, "error of efficiency per track", 8, 1.0f, 9.0f);
  series(9480, kCost + "error efficiency ", kF1, kGridF);
}

}  // namespace

void KOBWEL() {
  trigger_table();
  pretrigger_table();
  // The directory has to exist already, as nothing here creates it. It is still the current one
  // after the call, so a caller that books elsewhere must change back.
  HCDIR("//PAWC/LA", " ");
  book_statistics();
  book_event_triggers();
  book_track_triggers();
  book_track_series();
  book_filter_bits();
  book_muon_ids();
  book_pretriggers();
  book_track_pretriggers();
}
