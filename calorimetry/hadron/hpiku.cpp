// The pole-tip command menu /HC/HP: single steps of the chain on the current
// event, its prints, and the raw-data cut cards for the following events.
#include <string>
#include <vector>

#include "calorimetry/hadron/hp.hpp"
#include "framework/blocks.hpp"
#include "framework/framework.hpp"
#include "kuip/cmdargs.hpp"
#include "zebra/bank_reads.hpp"
#include "zebra/zebra.hpp"

namespace {

using zebra::bank::link;
using zebra::bank::live;

// The print commands, in the order of the print options 1-13.
struct Entry {
  const char* name;
  // Print_command accepts a typed name that begins with this key, so two entries with overlapping
  // keys would both answer to the earlier one.
  const char* key;
  const char* guide;
};
// The index plus one goes straight to hp::print_option, so the rows cannot be reordered on their
// own: FINAL_STRIP_CLUSTER at index 3 is option 4, the FSTR print.
constexpr Entry kPrint[13] = {
    {"COARSE_TOWER_CLUSTER", "COARSE_T", "Print coarse tower cluster information."},
    {"FINAL_TOWER_CLUSTER", "FINAL_T", "Print fine tower cluster information."},
    {"COARSE_STRIP_CLUSTER", "COARSE_S", "Print coarse strip cluster information."},
    {"FINAL_STRIP_CLUSTER", "FINAL_S", "Print fine strip cluster information."},
    {"ALL_COARSE_STRIPS", "ALL_C", "Print strip information in coarse strip clusters."},
    {"ALL_MUON_FINAL_STRIP", "ALL_M", "Print strip information in muon subtracted strip clusters."},
    {"MU_CANDIDATE_CLUSTER", "MU_C", "Print information of muon candidate strip clusters."},
    {"MU_STRIPS", "MU_S", "Print strip information of muon candidate strip clusters."},
    {"MU_BANK", "MU_B", "Print strip muon candidate bank information."},
    {"CALIBRATION", "CA", "Print calibrated raw data bank information."},
    {"DZSHOW_RAWDATA", "DZ", "Print raw data banks in ZEBRA bank format."},
    {"DZSHOW_DBASE", "DB", "Print HP database records"},
    {"STAT", "STAT", "Print HP hardware status for event."}};

// The flag commands of the raw-data cuts: flag and unit of a cut card.
struct Flag {
  const char* name;
  const char* key;
  const char* title;
  // Handed to hp::flag and hp::unit to find the card's two words in HP3; the default file unit is
  // 70 plus this number.
  int card;
};
// HPIKU defines the commands from this table and cut_command matches against it, so a row serves
// both. Keys must stay distinct as prefixes, as DEAD_T and DEAD_S do.
constexpr Flag kFlags[8] = {
    {"PEDESTAL_SUBTRACTION", "PEDESTAL", "HP Offline pedestal subtraction flag for towers", hp::kSubped},
    {"ENERGY_CUT", "ENERGY", "HP Offline energy cut flag for towers", hp::kCutthr},
    {"PULSE_CORRECTION", "PULSE_CORRECTION", "HP Offline pulse height correction flag for towers", hp::kCorraw},
    {"DEAD_TOWERS", "DEAD_T", "HP Offline dead towers flag for towers", hp::kSayded},
    {"HOT_TOWERS", "HOT_T", "HP Offline hot towers flag for towers", hp::kSayhot},
    {"DEAD_STRIPS", "DEAD_S", "HP Offline dead strips flag for strips", hp::kSaydes},
    {"HOT_STRIPS", "HOT_S", "HP Offline hot strips flag for strips", hp::kSayhos},
    {"STRIP_MULTIPLICITY", "STRIP_MUL", "HP Offline strip counter multiplicity flag", hp::kSaynms}};

const char* const kAnalyse[7][2] = {{"COARSE_CLUSTER", "Cluster Analysis of Coarse Clusters."},
                                    {"COARSE_TRACK_CLUSTER", "Cluster Track Analysis for Coarse Clusters."},
                                    {"FINAL_CLUSTER", "Cluster Analysis of Muon Subtracted Clusters."},
                                    {"FINAL_TRACK_CLUSTER", "Cluster Track Analysis for Muon Subtracted Clusters."},
                                    {"COMBINED_PAD_STRIP", "Cluster Analysis of Combined Pad Strip Clusters."},
                                    {"COMBINED_TRACK_CLUST", "Cluster Track Analysis for Combined Pad Strip Clusters."},
                                    {"DRGE", "Draw Pads and Strips."}};

// An element shorter than the key compares unequal, so "TO" does not match "TOW" while
// "TOWER_CLUSTER" does.
bool begins(const std::string& element, const char* key) { return element.compare(0, std::string(key).size(), key) == 0; }

// The slash added to the path closes the last element, and empty elements are skipped:
// "/HC/HP//Batch" gives HC, HP, BATCH. Upper case is needed because the keys are compared exactly.
std::vector<std::string> elements(const std::string& path) {
  std::vector<std::string> e;
  std::string cur;
  for (char c : path + "/") {
    if (c != '/') {
      cur += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    } else if (!cur.empty()) {
      e.push_back(cur);
      cur.clear();
    }
  }
  return e;
}

// A text parameter's first character, blank when none was given.
char first_char(int given) {
  // The count of parameters is passed in by the caller. A blank is not 'F', so the switches that
  // use this take a missing parameter as "on".
  if (given < 1) return ' ';
  std::string v(32, ' ');
  int len = 0;
  KUGETC(v, len);
  return v.empty() ? ' ' : v[0];
}

// Works on the caller's own link word and clears it even if the bank was already dead, so no old
// address is left behind for a later step.
void drop(int32_t& l) {
  if (live(l)) MZDROP(ixstor(), l, " ");
  l = 0;
}

// A dead link reads as 0 here, so callers need one test for "no HP bank in this event".
int top() { return live(RCLINK.I(lk::kHP)) ? RCLINK.I(lk::kHP) : 0; }

// Drops the structure at link j of the HP top bank.
void drop_below_top(int j) {
  // The link is copied to a local, so the matching word in /HPTLIN/ keeps its old address;
  // step_command clears kHpca or kHpcl itself after the call.
  if (top() == 0) return;
  int32_t l = link(top(), j);
  if (live(l)) MZDROP(ixstor(), l, " ");
}

void final_clusters() {
  // The ONLYTC command and the HPTW card set this switch: nonzero makes final clusters from towers
  // alone, zero combines towers and strips.
  if (HP2.I(hp::kHptw) != 0) HPTWCL();
  else HPCRPS();
}

// The full name first: DZSHOW_DBASE also begins with the raw dump's "DZ".
bool print_command(const std::string& c) {
  // A j of 13 stands for "no match yet". The whole table is searched by full name before a key is
  // tried: DZSHOW_DBASE stops at j = 11, which is option 12.
  int j = 0;
  while (j < 13 && c != kPrint[j].name) ++j;
  for (int k = 0; k < 13 && j == 13; ++k)
    if (begins(c, kPrint[k].key)) j = k;
  if (j == 13) return false;
  // The database dump of the command leaves out the multiplicity limits.
  if (j + 1 == hp::kDBAS) hp::show_dbase(false);
  else hp::print_option(j + 1);
  return true;
}

// The branches with numeric parameters store the default first and then overwrite it with what was
// typed, so a command without parameters restores the default. Nothing is reprocessed here; the
// values wait in the commons for the next steps and events.
bool cut_command(const std::string& c, int npar) {
  for (const Flag& f : kFlags) {
    if (!begins(c, f.key)) continue;
    HP3.I(hp::flag(f.card)) = 1;
    HP3.I(hp::unit(f.card)) = 70 + f.card;
    // KUIP hands out parameters in sequence, so the flag must be fetched before the unit. With one
    // parameter given, the unit keeps the 70 + card set above.
    if (npar >= 1) KUGETI(HP3.I(hp::flag(f.card)));
    if (npar >= 2) KUGETI(HP3.I(hp::unit(f.card)));
    return true;
  }
  if (begins(c, "GLOBAL_T")) {
    // Both thresholds are cleared before reading, so giving one number sets the first and leaves
    // the second at 0, not at its former value.
    HP4.R(hp::kThresh) = 0.0f, HP4.R(hp::kThresh + 1) = 0.0f;
    if (npar >= 1) KUGETR(HP4.R(hp::kThresh));
    if (npar >= 2) KUGETR(HP4.R(hp::kThresh + 1));
  } else if (begins(c, "GLOBAL_C")) {
    HP4.R(hp::kMinIon) = 1.0f;
    if (npar >= 1) KUGETR(HP4.R(hp::kMinIon));
  } else if (begins(c, "ZERO")) {
    // Anything that does not start with a capital F turns suppression on, a missing parameter
    // included. With it off, the clustering steps below do nothing.
    HPZRSP.I(hp::kHpzs) = first_char(npar) == 'F' ? 0 : 1;
  } else if (begins(c, "MIN")) {
    // The defaults 3, 500 and 4 of the strip limits repeat those set in HPINIT; change them in
    // both places or the menu and the cards will disagree.
    HPMSTR.I(hp::kMinStr) = 3;
    if (npar >= 1) KUGETI(HPMSTR.I(hp::kMinStr));
  } else if (begins(c, "NOSTRIP")) {
    // The stored value means "do the strips", the opposite of what the command name suggests:
    // FALSE stores 0 and the default chain then leaves out HPSCLU.
    HP2.I(hp::kHpts) = first_char(npar) == 'F' ? 0 : 1;
  } else if (begins(c, "MAX_STRIP")) {
    HPMSTR.I(hp::kMaxStEc) = 500;
    if (npar >= 1) KUGETI(HPMSTR.I(hp::kMaxStEc));
  } else if (begins(c, "MAX_GAP")) {
    HPMSTR.I(hp::kMaxGap) = 4;
    if (npar >= 1) KUGETI(HPMSTR.I(hp::kMaxGap));
  } else {
    return false;
  }
  return true;
}

// Returns true once a name is recognised, even if zero suppression held the work back, so that
// HPGOKU reports just unknown names.
bool step_command(const std::string& c, int npar) {
  if (begins(c, "BA")) {
    drop(RCLINK.I(lk::kHP));
    HPBAT();
  } else if (begins(c, "CAL")) {
    // Link 1 holds the calibrated bank. Clusters under link 2 are not dropped by this step, so
    // they still belong to the former calibration until the tower step is run again.
    drop_below_top(1);
    HPTLIN.I(hp::kHpca) = 0;
    HPCAL();
  } else if (begins(c, "TOW")) {
    // The strip and combined clusters hang under the same HPCL bank and go with it. The drop comes
    // before the suppression test, so with suppression off the old clusters are gone and no new
    // ones are made.
    drop_below_top(2);
    HPTLIN.I(hp::kHpcl) = 0;
    if (hp::zero_suppression()) HPTCLU();
  } else if (begins(c, "STR")) {
    // There is no drop here: strip clusters share HPCL with the tower clusters, and dropping it
    // would lose those as well.
    if (hp::zero_suppression()) HPSCLU();
  } else if (begins(c, "NOM")) {
    HPNOMU();
  } else if (begins(c, "MU_CO")) {
    HPMUCN();
  } else if (begins(c, "MU_P")) {
    HPMUHP();
  } else if (begins(c, "FIN")) {
    final_clusters();
  } else if (begins(c, "MU_CA")) {
    HPMUBA();
  } else if (begins(c, "HP")) {
    // Dropping the top bank takes calibration and clusters with it, so both links in /HPTLIN/ must
    // be zeroed before HPCAL starts.
    drop(RCLINK.I(lk::kHP));
    HPTLIN.I(hp::kHpca) = HPTLIN.I(hp::kHpcl) = 0;
    HPCAL();
    // Without zero suppression the chain ends after calibration, which still counts as a command
    // done.
    if (!hp::zero_suppression()) return true;
    HPTCLU();
    HPSCLU();
    HPNOMU();
    final_clusters();
    HPMUBA();
  } else if (begins(c, "ON")) {
    // Sets the switch alone; it takes effect at the next final cluster step.
    HP2.I(hp::kHptw) = first_char(npar) == 'F' ? 0 : 1;
  } else {
    return false;
  }
  return true;
}

// The HP banks of the current event into /HPTLIN/: a step run on its own
// starts from what the earlier steps left in this event.
void load_event_links() {
  // The whole range is cleared first, so that a link from the previous event cannot survive when
  // this event has no HP bank or lacks one of the two below it.
  for (int k = hp::kHpca; k <= hp::kClusters + 9; ++k) HPTLIN.I(k) = 0;
  if (top() == 0) return;
  if (live(link(top(), 1))) HPTLIN.I(hp::kHpca) = link(top(), 1);
  if (live(link(top(), 2))) HPTLIN.I(hp::kHpcl) = link(top(), 2);
}

// KUACT takes a function without arguments, so the menu has to be fixed at compile time; N picks
// the path prefix that HPGOKU later takes apart.
template <int N>
void in_menu() {
  static constexpr const char* kMenus[3] = {"/HC/HP/", "/HC/HP/PRINT/", "/HC/HP/RAWDATA_CUTS/"};
  std::string name(32, ' ');
  int npar = 0;
  KUPATL(name, npar);
  const auto end = name.find_last_not_of(' ');
  // KUPATL fills a blank-padded name: "BATCH" in 32 characters has its last letter at 4, so five
  // characters are kept and the path is "/HC/HP/BATCH". An all-blank name leaves the bare prefix.
  HPGOKU(kMenus[N] + name.substr(0, end == std::string::npos ? 0 : end + 1));
}

void no_command() { print_line(" *** Nonexistent HP command ***"); }

void define(const std::string& menu, const char* name, std::initializer_list<std::string> guide,
            void (*action)()) {
  // The command must exist before a guide or action can be attached to its path. An empty guide,
  // as ZERO_SUPPRESS has, is skipped.
  KUCMD(menu, name, "C");
  const std::string path = menu + "/" + name;
  std::vector<std::string> g(guide);
  if (!g.empty()) KUGUID(path, g.data(), static_cast<int>(g.size()), "S");
  KUACT(path, action);
}

// The option gives the type, I, R or C, which must agree with the KUGETI, KUGETR or KUGETC that
// reads the parameter, and O makes it optional.
void par(const std::string& path, const char* name, const char* prompt, const char* opt) {
  KUPAR(path, name, prompt, opt);
}

}  // namespace

void HPGOKU(const std::string& path) {
  // The link area must be active before bank addresses are loaded into it, since ZEBRA may move
  // banks during a step. There is no early return below, so the closing deactivate is reached
  // after each command.
  hp::activate();
  hp::load_calib_links();
  load_event_links();
  const std::vector<std::string> e = elements(path);
  int npar = 0;
  {
    // Called again here for the parameter count; the command itself is taken from the path
    // argument.
    std::string ignored(32, ' ');
    KUPATL(ignored, npar);
  }
  bool done = false;
  // The first HP element decides and the loop then breaks, so "/HC/HP/HP" takes the second HP as
  // the step name. "/HC/HP" alone has no following element and ends in the message.
  for (size_t k = 0; k + 1 < e.size() && !done; ++k) {
    if (e[k] != "HP") continue;
    const std::string& next = e[k + 1];
    const std::string sub = k + 2 < e.size() ? e[k + 2] : "";
    if (next == "PRINT") done = print_command(sub);
    else if (next == "RAWDATA_CUTS") done = cut_command(sub, npar);
    else done = step_command(next, npar);
    break;
  }
  if (!done) no_command();
  // HPBAT has already done this when it was the step; writing the zero twice does no harm.
  hp::deactivate();
}

void HPIKU() {
  const std::string hpm = "/HC/HP", pr = hpm + "/PRINT", an = hpm + "/ANALYSE", cu = hpm + "/RAWDATA_CUTS";
  // A parent of "/" is handled apart so the guide's path does not start with two slashes.
  auto menu = [](const std::string& parent, const char* name, const char* guide) {
    KUCMD(parent, name, "C");
    const std::string g = guide;
    KUGUID(parent == "/" ? std::string("/") + name : parent + "/" + name, &g, 1, "S");
  };
  // Parents come before children: HC, then HP, then its submenus and their commands.
  KUCMD("/", "HC", "C");
  menu("/HC", "HP", "HP (Hadron Poletip) interactive commands: main menu");
  // The template number must fit the menu the command is defined in, 0 for HP, 1 for PRINT, 2 for
  // RAWDATA_CUTS, or HPGOKU would look the name up in the wrong list.
  define(hpm, "BATCH", {"Run HP processor according to FFREAD cards."}, in_menu<0>);
  define(hpm, "CALIBRATION", {"Apply calibration to HP raw data."}, in_menu<0>);
  define(hpm, "TOWER_CLUSTER", {"Obtain Coarse Pad Clusters."}, in_menu<0>);
  define(hpm, "STRIP_CLUSTER", {"Obtain Coarse Strip Clusters."}, in_menu<0>);
  define(hpm, "NOMU_SUBTRACTION", {"Do not do muon subtraction in HP processor."}, in_menu<0>);
  define(hpm, "MU_COUNTER_SUBTRACT", {"Do muon subtraction using information from muon counters."}, in_menu<0>);
  define(hpm, "MU_POLETIP_SUBTRACT", {"Do muon subtraction using Pole Tip strip information."}, in_menu<0>);
  define(hpm, "FINAL_CLUSTER",
         {"If ONLYTW = 'FALSE', Create Combined Tower-Strip Cluster Banks.",
          "If ONLYTW = 'TRUE', Create final Tower Cluster Banks."},
         in_menu<0>);
  define(hpm, "MU_CANDIDATE_BANK", {"Create muon candidate bank."}, in_menu<0>);
  define(hpm, "HP", {"Process default HP: HPCAL HPTCLU HPSCLU HPNOMU HPTWCL HPMUBA."}, in_menu<0>);
  define(hpm, "ONLYTC", {"Choose TRUE or FALSE (tower only or tower-strip combined final clusters)"}, in_menu<0>);
  par(hpm + "/ONLYTC", "ONLYTC", "TRUE for final cluster banks only towers", "CO");
  // The 0 and 0.0 fill the integer and real slots; for a character parameter the text "TRUE"
  // counts.
  KUPVAL(hpm + "/ONLYTC", "ONLYTC", 0, 0.0f, "TRUE", "D");

  menu(hpm, "PRINT", "HP (Hadron Poletip) debug printing.");
  for (const Entry& p : kPrint) define(pr, p.name, {p.guide}, in_menu<1>);

  menu(hpm, "ANALYSE", "HP (Hadron Poletip) analysis routines.");
  for (const auto& a : kAnalyse) define(an, a[0], {a[1]}, no_command);

  menu(hpm, "RAWDATA_CUTS", "HP (Hadron Poletip) cuts and corrections to raw data");
  for (const Flag& f : kFlags) {
    define(cu, f.name,
           {f.title, " FLAG = 0: no offline correction or list", " FLAG = 1: from the database (default)",
            " FLAG = 2: from a flat file", " For FLAG = 2 the second number is the unit number of the file"},
           in_menu<2>);
    // FLAG is declared before UNIT because cut_command reads them in that order.
    par(cu + "/" + f.name, "FLAG", "Flag: 0, 1 or 2", "IO");
    par(cu + "/" + f.name, "UNIT", "Unit number of the file for flag 2", "IO");
  }
  define(cu, "GLOBAL_THRESHOLD", {"HP Global threshold cut on tower energy"}, in_menu<2>);
  par(cu + "/GLOBAL_THRESHOLD", "PEDMIN1", "Energy above which accept hit in towers 1-8,14-21.", "RO");
  par(cu + "/GLOBAL_THRESHOLD", "PEDMIN2", "Energy above which accept hit in towers 9-13.", "RO");
  define(cu, "GLOBAL_CORRECTION", {"HP Global correction factor to apply to all pulse heights"}, in_menu<2>);
  par(cu + "/GLOBAL_CORRECTION", "EQPULS", "Factor to apply to any tower pulse height.", "RO");
  define(cu, "ZERO_SUPPRESS", {}, in_menu<2>);
  par(cu + "/ZERO_SUPPRESS", "ZEROSP", "TRUE or FALSE", "CO");
  define(cu, "MINIMUM_STRIPS", {"Integer variable giving minimum number of strips for strip cluster."}, in_menu<2>);
  par(cu + "/MINIMUM_STRIPS", "LIMSTR", "Minimum number of strips required for strip cluster.", "IO");
  define(cu, "NOSTRIP", {"Logical variable controlling strip clustering."}, in_menu<2>);
  par(cu + "/NOSTRIP", "TWST", "If FALSE do not do strip clustering.", "CO");
  define(cu, "MAX_STRIP", {"Integer variable giving maximum allowed strips in endcap to keep event."}, in_menu<2>);
  par(cu + "/MAX_STRIP", "MXSTEC", "Maximum number of strips fired in an end cap.", "IO");
  define(cu, "MAX_GAP", {"Integer variable giving width of gap of strip cluster."}, in_menu<2>);
  par(cu + "/MAX_GAP", "MAXGAP", "Maximum number of empty strips within strip cluster.", "IO");
}
