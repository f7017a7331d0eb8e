// The luminometer's commands: the /FO/SW menu with its DEBUGGING and
// PARAMETERS sub-menus (prints, re-running the shower and track finding on
// the event in memory, card values, bad pads, the event display file), and
// the two plots of /GRAPHICS/SW_PLOT.
#include <algorithm>
#include <cctype>
#include <cmath>
#include <initializer_list>
#include <string>
#include <vector>

#include "fortran/format.hpp"
#include "fortran/fstring.hpp"
#include "forward/sw/detail/swutil.hpp"
#include "framework/blocks.hpp"
#include "framework/framework.hpp"
#include "kuip/cmdargs.hpp"

namespace {

// Registers the commands with KUIP and carries them out when typed. SWIKU and SWGIKU declare
// menus, parameters and guidance from tables; on a command KUIP calls its action, and the shared
// actions SWGOKU and SWGRKU ask KUPATL which command it was. They then fetch the arguments one
// after another, so the order of reads must match the order of parameters in the table. Settings
// go straight into the shared SWCARD words, where the next processing step finds them. Commands
// that run a stage again change the working debug level for that run and put the general one back.
constexpr const char* kAverage = "average CPU time /event  ";

// A parameter of a declared command: name, prompt, type and optional flag
// in KUPAR's form, its default, limits (lo <= hi) and allowed words.
struct Par {
  const char* name;
  const char* prompt;
  // The first letter is the type, I, R or C, and decides in declare how the default and limits are
  // converted; a following O makes the parameter optional.
  const char* opt;
  // Kept as text for every type. A null pointer means that nothing is declared, while a blank
  // string is a real default.
  const char* def = nullptr;
  const char* lo = nullptr;
  const char* hi = nullptr;
  // Comma-separated words, passed to KUIP as one string.
  const char* values = nullptr;
};

// One entry holds all that declare needs. The order of pars is the order in which the action
// receives its arguments.
struct Command {
  const char* menu;
  const char* name;
  std::vector<Par> pars;
  std::vector<std::string> guidance;
  // Takes no arguments, so an action shared by several commands has to ask KUIP for the name and
  // the values.
  void (*action)();
};

// Creates the command first, since the parameter, value, guidance and action calls that follow all
// refer to it by name.
void declare(const Command& c) {
  KUCMD(c.menu, c.name, "C");
  for (const Par& p : c.pars) {
    KUPAR(c.name, p.name, p.prompt, p.opt);
    const char t = p.opt[0];
    // KUPVAL has one slot each for integer, real and text; only the one matching the type is
    // filled. stoi and stof throw on text that is no number, so numeric parameters need numeric
    // text in the table.
    auto value = [&](const char* text, const char* which) {
      if (!text) return;
      if (t == 'I')
        KUPVAL(c.name, p.name, std::stoi(text), 0.0f, "", which);
      else if (t == 'R')
        KUPVAL(c.name, p.name, 0, std::stof(text), "", which);
      else
        KUPVAL(c.name, p.name, 0, 0.0f, text, which);
    };
    value(p.def, "D");
    value(p.lo, "L");
    value(p.hi, "H");
    if (p.values) KUPVAL(c.name, p.name, 0, 0.0f, p.values, "V");
  }
  KUGUID(c.name, c.guidance.data(), static_cast<int>(c.guidance.size()), "S");
  KUACT(c.name, c.action);
}

// A menu is made by the same KUCMD call as a command, but gets guidance only and no action.
void menu(const char* parent, const char* name, const char* guidance) {
  KUCMD(parent, name, "C");
  const std::string g = guidance;
  KUGUID(name, &g, 1, "S");
}

// Returns a reference, so the same call reads a card word or assigns to it.
int& card(int w) { return SWCARD.I(w); }
bool moni() { return SWCARD.I(swc::kMoni) != 0; }

// Hands back the 32-character buffer without using the length, so the text may end in blanks;
// callers should compare leading characters or cut it to a fixed width.
std::string get_word() {
  std::string v(32, ' ');
  int len = 0;
  KUGETC(v, len);
  return v;
}

// The stage a SWUSER text names by its first three characters.
bool named_stage(const std::string& key, int& stage) {
  // SHW and CLU both name stage 6. The negative numbers are for steps outside the event stages.
  static const struct {
    const char* key;
    int stage;
  } kStages[] = {{"INI", -1}, {"CAL", -2}, {"FIN", -3}, {"REA", 1}, {"UNP", 2},  {"XTK", 3},  {"GAI", 4},
                 {"BLB", 5},  {"SHW", 6},  {"CLU", 6},  {"TRK", 7}, {"CLB", 8},  {"CLA", 9},  {"HIS", 10},
                 {"DST", 11}, {"EDT", 12}, {"LST", 13}, {"DRP", 14}};
  // The comma operator stores the stage and then returns true; without a match stage is left as it
  // was.
  for (const auto& s : kStages)
    if (key == s.key) return stage = s.stage, true;
  return false;
}

// The three characters read as an integer field (blanks ignored, an empty
// field 0); false when they are no number.
bool number_of(const std::string& key, int& v) {
  // Blanks are dropped wherever they stand, so "1 2" reads as 12.
  std::string digits;
  for (char c : key)
    if (c != ' ') digits += c;
  size_t i = !digits.empty() && (digits[0] == '-' || digits[0] == '+') ? 1 : 0;
  for (size_t j = i; j < digits.size(); ++j)
    if (!std::isdigit(static_cast<unsigned char>(digits[j]))) return false;
  // A sign alone also gives 0. The text from SWKUUS has three characters, so stoi cannot overflow.
  v = i < digits.size() ? std::stoi(digits) : 0;
  return true;
}

// The debug level a re-run stage uses: the group's own when set.
void run_level(int own, bool zero_general_only) {
  // With the flag set, the group's level counts only if the general one is 0; without it, a group
  // level of 0 or more always replaces the general one. General 2 and own 0 thus run at 2 in the
  // first case and at 0 in the second; own -1 means the general level in both.
  const int general = card(swc::kDebug);
  int level = general;
  if (zero_general_only) {
    if (general == 0 && own > 0) level = own;
  } else if (own >= 0) {
    level = own;
  }
  card(swc::kLevel) = level;
}

// Values 1.. of a card, min(n, k) of them, read as reals.
void read_reals(int first, int n, int k) {
  // Only as many words as arguments were given are changed; the rest of the card keeps its values.
  for (int i = 0; i < std::min(n, k); ++i) SWCARD.R(first + i) = kuip::next_real();
}

}  // namespace

// Finds the card whose name begins the given text, so trailing blanks do no harm, and stores the
// value there.
void SWKUPA(const std::string& name, int ivalue) {
  static const struct {
    const char* key;
    int word;
  } kKeys[] = {{"UNPKM", swc::kUnpkm}, {"XTKM", swc::kXtkm},    {"GAINM", swc::kGainm}, {"BLOBM", swc::kBlobm},
               {"CLUSM", swc::kClusm}, {"TRAKM", swc::kTrakm},  {"CLASM", swc::kClasm}, {"DEBUG", swc::kDebug},
               {"USERAW", swc::kUseraw}, {"USER", swc::kUser},  {"HIST", swc::kHist},   {"FILTER", swc::kFilter},
               {"MONI", swc::kMoni},   {"ECORM", swc::kEcorm},  {"TPOSM", swc::kTposm}, {"PPOSM", swc::kPposm}};
  // The first matching prefix wins, so USERAW has to stand before USER in the table; the other way
  // round it would set USER.
  for (const auto& k : kKeys) {
    const std::string key = k.key;
    if (name.compare(0, key.size(), key) != 0) continue;
    // For these three words any nonzero value is stored as 1.
    const bool logical = k.word == swc::kUseraw || k.word == swc::kUser || k.word == swc::kMoni;
    card(k.word) = logical ? (ivalue != 0 ? 1 : 0) : ivalue;
    // The working level follows at once, or the new value would not show until something else
    // copied it.
    if (k.word == swc::kDebug) card(swc::kLevel) = ivalue;
    // A positive value is also the base number of the histograms, which SWHIST has to set up
    // before they can be filled.
    if (k.word == swc::kHist && ivalue > 0) SWHIST();
    return;
  }
  print_line(" Can't understand command " + fortran::fixed(name, 6), 0, 0);
}

// Clears the kind 2 clusters before SWTRAK runs, so those of an earlier pass are not left beside
// the new ones. It deletes from the last one down, as SWMRGE does.
void SWKUTR(int itrakm) {
  int n = 0;
  SWGNGC(n);
  float rec[140];
  for (int i = n; i >= 1; --i) {
    SWGTGC(i, rec);
    if (std::lround(rec[24]) == 2) SWCLDL(i);
  }
  SWTRAK(itrakm);
  if (card(swc::kLevel) >= 2) SWPGC2(1);
}

// Only the first three characters count: "CLUS" becomes "CLU" and stage 6, "150" is passed on as
// 150, and a plain number below 100 is refused with an error.
void SWKUUS(const std::string& stage) {
  const std::string key = fortran::fixed(stage, 3);
  int s = 0;
  if (named_stage(key, s) || (number_of(key, s) && s >= 100)) return SWUSER(s);
  REPORT("SWKUUS", 1, Severity::error, key + " is not a valid stage for SWUSER");
}

void SWGOKU() {
  std::string name(32, ' ');
  int n = 0;
  // n receives the number of arguments given, which later limits how many card words are
  // overwritten.
  KUPATL(name, n);
  // Tests the leading characters, since the name comes in a 32-character buffer. No command name
  // here begins another, so the order of the branches does not matter; a new name must keep to
  // this.
  auto is = [&](const char* key) { return name.compare(0, std::string(key).size(), key) == 0; };
  if (is("PBANK_SW") || is("PVAR_SW")) {
    const std::string word = get_word();
    // The values are read into variables first because declarators are evaluated from left to
    // right, while the order of evaluating function arguments is unspecified and could swap them.
    const int iend = kuip::next_int(), itower = kuip::next_int(), level = kuip::next_int();
    SWPBNK(word, iend, itower, level);
  } else if (is("PSWRA")) {
    SWPRA2(kuip::next_int());
  } else if (is("PMAP_SW")) {
    // Layers are typed from 0 and used from 1, so 0 becomes 1 and 18 becomes 19; the special
    // values -1 and -2 arrive as 0 and -1.
    SWPMAP(kuip::next_int() + 1);
  } else if (is("PROF_SW")) {
    SWPROF(kuip::next_int());
  } else if (is("SWUSER")) {
    if (moni()) SWMONI(0, 1, " ");
    SWKUUS(get_word());
    if (moni()) SWMONI(20, 1, "user routines"), SWMONI(-1, 1, kAverage);
  } else if (is("SWSET")) {
    // The word is taken in its own statement so that it is surely read before the value.
    const std::string word = get_word();
    SWKUPA(word, kuip::next_int());
  } else if (is("SWCAWR")) {
    const std::string word = get_word();
    const int r0 = kuip::next_int(), e0 = kuip::next_int(), r1 = kuip::next_int(), e1 = kuip::next_int();
    SWCAWR(word, r0, e0, r1, e1);
  } else if (is("SWVERSION")) {
    int ivers = 0, ilevel = 0;
    SWVERS(ivers, ilevel);
    print_line(fortran::format(" You are using SW", fortran::I(3, ivers), "/", fortran::I(2, 2, ilevel)), 1, 1);
  } else if (is("XMAT_SW")) {
    SWXMAT(kuip::next_real());
  } else if (is("SWEVDISP")) {
    // The card doubles as the record that the file is open: the first use stores unit 39 and opens
    // it, later ones go straight to writing.
    if (card(swc::kEvdisp) == 0) {
      card(swc::kEvdisp) = 39;
      SWEDIN(card(swc::kEvdisp), 8.0f);
    }
    SWEDWR();
  } else if (is("SETOBT_SW")) {
    const int e = kuip::next_int(), t = kuip::next_int(), l = kuip::next_int(), r = kuip::next_int(), s = kuip::next_int();
    // With the same shift by one, a typed layer of -1, meaning all layers, is passed as 0.
    SWSOBT(e, t, l + 1, r, s);
  } else if (is("SWCLUS")) {
    if (moni()) SWMONI(0, 2, " ");
    const int method = kuip::next_int();
    // Must come before SWCLUS, which works at the level set here. The shower group's level is used
    // only when the general one is 0.
    run_level(card(swc::kDebug + 3), true);
    SWCLUS(method);
    if (card(swc::kLevel) >= 2) SWPGC2(1);
    // Puts the general level back, after the print above has used the run's own.
    card(swc::kLevel) = card(swc::kDebug);
    if (moni()) SWMONI(6, 2, "shower finding"), SWMONI(-1, 1, kAverage);
  } else if (is("SWCLPAR2")) {
    read_reals(swc::kClpar2, n, 4);
  } else if (is("SWCLPAR3") || is("SWCLPAR4") || is("SWCLPAR5")) {
    // These three cards begin with an integer word followed by reals, unlike method 2, which has
    // reals only.
    const int first = is("SWCLPAR3") ? swc::kClpar3 : is("SWCLPAR4") ? swc::kClpar4 : swc::kClpar5;
    // Number of reals after the integer: six for method 4 and four for methods 3 and 5, as in the
    // parameter tables.
    const int k = is("SWCLPAR4") ? 6 : 4;
    card(first) = kuip::next_int();
    // One argument has gone to the integer, so n - 1 remain: three arguments for SWCLPAR3 change
    // the pad count and two thresholds.
    read_reals(first + 1, n - 1, k);
  } else if (is("SWTRAK")) {
    if (moni()) SWMONI(0, 2, " ");
    const int method = kuip::next_int();
    // Here a track level of 0 does replace a higher general one and so quiets the run; only a
    // negative value leaves the general level in force.
    run_level(card(swc::kDebug + 4), false);
    SWKUTR(method);
    card(swc::kLevel) = card(swc::kDebug);
    if (moni()) SWMONI(7, 2, "track finding"), SWMONI(-1, 1, kAverage);
  } else if (is("SWTRPAR2")) {
    // All eight values are integers, up to the number given.
    for (int i = 0; i < std::min(n, 8); ++i) card(swc::kTrpar2 + i) = kuip::next_int();
  } else if (is("SWTRPAR3")) {
    for (int i = 0; i < std::min(n, 8); ++i) {
      // The card mixes types: the first four words are real and the last four integer, and reading
      // one as the other would store a wrong bit pattern or value.
      if (i < 4)
        SWCARD.R(swc::kTrpar3 + i) = kuip::next_real();
      else
        card(swc::kTrpar3 + i) = kuip::next_int();
    }
  } else if (is("SWDEBUG")) {
    // The order is general, unpacking, blob, shower, track, which is why SWCLUS and SWTRAK use the
    // words 3 and 4 after the first. The working level is not touched here; a re-run takes it from
    // these words.
    for (int i = 0; i < std::min(n, 5); ++i) card(swc::kDebug + i) = kuip::next_int();
  } else {
    print_line(" Bug in SWGOKU: can't understand " + name.substr(0, 32), 1, 1);
  }
}

// Builds the whole command table on each call and then declares it in two sweeps. A new entry
// needs a menu path equal to one of the three below, and a branch in SWGOKU if that is its action.
void SWIKU() {
  using G = std::vector<std::string>;
  menu("/FO", "SW", "Silicon-Tungsten Data and Debugging");
  const char* sw = "/FO/SW";
  const char* dbg = "/FO/SW/DEBUGGING";
  const char* par = "/FO/SW/PARAMETERS";
  // First half of a sentence shared by the guidance of three commands; each finishes it in its own
  // next line.
  const std::string rerun = "If the debugging level is set to 2 or higher, the contents of the global";
  // Numeric defaults and limits are text here, such as "-1", and are converted by declare.
  // Changing the order or number of a command's parameters means changing the reads in SWGOKU as
  // well.
  const std::vector<Command> commands = {
      {sw, "PARAM_SW", {}, G{"Print parameters for the selected parts of processing."}, SWPINI},
      {sw, "SWVERSION", {}, G{"Prints the version number of the SW processor."}, SWGOKU},
      {sw, "PSTAT_SW", {},
       G{"Print the statistics information for the SW processor.",
         "The information includes the first and last event processed, the number",
         "and type of each cluster found, and (if time monitoring is turned on)",
         "the fraction of time spent in each portion of the processor."},
       SWPSTT},
      {sw, "SWUSER", {{"ISTG", "Stage", "C", " ", nullptr, nullptr,
                       "INIT,CAL,FIN,READ,FILT,UNPK,XTK,GAIN,CLUS,TRK,CLAS,EDT,DRP"}},
       G{"Call SWUSER with the supplied processing stage parameter.",
         "The parameter can also be a number between 100 and 199, which will be",
         "passed to the SWUSER routine."},
       SWGOKU},
      {sw, "SWCLUS", {{"ICLUSM", "Clustering algorithm ID", "I", "0", "0", "5"}},
       G{"Call SWCLUS with the supplied selector to do clustering.", rerun,
         "cluster bank (SWGC) will be printed after clusters are found.",
         "ICLUSM = 0 use the default routine (number 2)",
         "       = 1 take the maximum pad as the shower",
         "       = 2 shower finding requiring correlations between layers",
         "       = 3 shower finding based on 3-D contiguity",
         "       = 4 the jet-finding clustering method",
         "       = 5 peak finder"},
       SWGOKU},
      {sw, "SWTRAK", {{"ITRAKM", "Tracking algorithm ID", "I", "0", "0", "3"}},
       G{"Call SWTRAK with the supplied selector to do tracking.", rerun,
         "cluster bank (SWGC) will be printed after tracks are found.",
         "ITRAKM = 0 use the default routine (number 1)",
         "       = 1 track following",
         "       = 2 the segment-joining tracking method",
         "       = 3 refined track following"},
       SWGOKU},
      {sw, "MERGE_SW", {},
       G{"Merge clusters on each side and re-fill cluster banks.", rerun,
         "cluster bank (SWGC) will be printed after clusters are merged."},
       SWMRGE},
      {sw, "SWCAWR",
       {{"CHBANK", "Bank", "C", " ", nullptr, nullptr, "SWGA,SWOB,SWSV,SWXT"},
        {"IRUN0", "Starting run", "I", "0"},
        {"IEVT0", "Starting event", "I", "0"},
        {"IRUN1", "Ending run", "I", "0"},
        {"IEVT1", "Ending event", "I", "0"}},
       G{"Write the selected bank to the output calibration database."},
       SWGOKU},
      {sw, "SWEVDISP", {},
       G{"Writes an event to the event display file.",
         "If the file is not yet open, it opens the file on unit number 39 and", "write the event."},
       SWGOKU},
      {dbg, "SWDEBUG",
       {{"ILEVEL", "Default debug level", "IO", "1", "0", "5"},
        {"JDBUNP", "Debug level for unpacking", "IO", "-1", "-1", "5"},
        {"JDBBLB", "Debug level for blob finding", "IO", "-1", "-1", "5"},
        {"JDBSHW", "Debug level for shower finding", "IO", "-1", "-1", "5"},
        {"JDBTRK", "Debug level for track finding", "IO", "-1", "-1", "5"}},
       G{"Set the debugging level for SW.",
         "The first parameter is the default level; the remaining four determine",
         "the level for the unpacking, blob finding, shower finding and track", "finding.",
         "ILEVEL = 0 print nothing",
         "       = 1 print the parameters at the beginning and the statistics at the end",
         "       = 2 also dump the first event and print the clusters found in each event",
         "       = 3 print the important results of processing",
         "       = 4 print detailed results",
         "       = 5 print the pad values as they are unpacked"},
       SWGOKU},
      {dbg, "PVAR_SW",
       {{"CHVAR", "Variable name", "C", "PADS", nullptr, nullptr,
         "PADS,PCOR,RSUM,LSUM,TSUM,TLSUM,TRSUM,TRIG,ETOT,SUMS,TEMP,POSN,SLUSH"},
        {"IEND", "End", "IO", "0", "0", "2"},
        {"ITOWER", "Tower (or layer or row)", "IO", "1", "-1", "32"},
        {"LEVEL", "Verbosity", "IO", "1", "0", "3"}},
       G{"Print the contents of the variable."},
       SWGOKU},
      {dbg, "PBANK_SW",
       {{"CHBANK", "Bank identifier", "CO", "SWGC", nullptr, nullptr,
         "SWCT,SWGA,SWGC,SWTC,SWGD,SWGE,SWOT,SWRA,SWSV,SWXK,SWOB"},
        {"IEND", "End", "IO", "0", "0", "2"},
        {"ITOWER", "Tower", "IO", "0", "0", "32"},
        {"LEVEL", "Verbosity", "IO", "1", "0", "3"}},
       G{"Print the contents of the specified bank."},
       SWGOKU},
      {dbg, "PSWRA", {{"LEVEL", "Printout information level", "IO", "3", "0", "3"}},
       G{"Prints the contents of the SWRA bank.", "LEVEL = 0 print only the links and bank sizes",
         "      = 1 print the header information", "      = 2 also print the first few words from each field",
         "      = 3 print a detailed breakdown of the field contents"},
       SWGOKU},
      {dbg, "SWSTAT", {},
       G{"Print out the detector and trigger status.",
         "If the status is not 3, then it will print a message indicating why the",
         "status is bad.  This requires that both the SW and TR dense data be", "available."},
       SWPSTA},
      {dbg, "PMAP_SW", {{"ILAYER", "Layer", "IO", "-2", "-2", "18"}, {"CHOPT", "Options", "CO", " "}},
       G{"Print a hit map of the event with cool ASCII graphics.",
         "If the layer number is given as -1, then it will print the hit map for",
         "the layer with the highest energy."},
       SWGOKU},
      {dbg, "PROF_SW", {{"IEND", "End", "I", "1", "1", "2"}},
       G{"Histogram the shower profile for the specified end.",
         "Finds the tower with the maximum energy and fills, prints and deletes",
         "histogram ID 12345678 with the amount of energy deposited in each layer."},
       SWGOKU},
      {par, "SWSET",
       {{"CHPAR", "Parameter", "C", " ", nullptr, nullptr,
         "UNPKM,XTKM,GAINM,BLOBM,CLUSM,TRAKM,USERAW,USER,HIST,FILTER,TPOSM,PPOSM"},
        {"IVALUE", "New value", "I"}},
       G{"Set the value of the specified SW parameter.",
         "The parameter name is the same as the corresponding FFREAD card without",
         "the leading 'SW'.  To specify logical quantities for USER and USERAW,", "use 1 for TRUE and 0 for FALSE."},
       SWGOKU},
      {par, "SWCLPAR2",
       {{"THMAX", "layer threshold", "RO", "800.0"},
        {"THNEI", "neighboring layer threshold", "RO", "400.0"},
        {"ESCAL", "counts to GeV scale factor", "RO", "1240.0"},
        {"THPD", "individual pad threshold", "RO", "0.0"}},
       G{"Change the cluster parameters for method 2."},
       SWGOKU},
      {par, "SWCLPAR3",
       {{"ITHNF", "minimum number of pads", "IO", "20"},
        {"THPD", "individual pad threshold", "RO", "20.0"},
        {"THEF", "minimum cluster energy", "RO", "5000.0"},
        {"THSD", "minimum seed pad energy", "RO", "250.0"},
        {"ESCAL", "counts to GeV scale factor", "RO", "1240.0"}},
       G{"Change the cluster parameters for method 3."},
       SWGOKU},
      {par, "SWCLPAR4",
       {{"NBDMX", "maximum number of bad hits to reject from line fit", "IO", "5"},
        {"PMIN", "minimum pad value to consider", "RO", "20.0"},
        {"RPMIN", "minimum r-phi sum to start a new cluster", "RO", "0.1"},
        {"TOGEV", "number of GeV per count", "RO", "0.00083"},
        {"YCUT", "max invariant mass before splitting clusters", "RO", "0.01"},
        {"RSMXCT", "maximum chi-squared value for points in the fit", "RO", "16.0"},
        {"VARMX", "cut on reduced chi-squared", "RO", "5.0"}},
       G{"Change the cluster parameters for method 4."},
       SWGOKU},
      {par, "SWCLPAR5",
       {{"MINCNT", "???", "IO", "64"},
        {"CMPCUT", "???", "RO", "250.0"},
        {"SUMCUT", "???", "RO", "60.0"},
        {"PCOCUT", "???", "RO", "15.0"},
        {"GFACT", "GeV to digitizer counts factor", "RO", "1220.0"}},
       G{"Change the cluster parameters for method 5."},
       SWGOKU},
      {par, "SWTRPAR2",
       {{"MAXTH", "min largest deposit along track", "IO", "22"},
        {"MXTHMX", "max largest deposit along track", "IO", "150"},
        {"NTSEG", "min number of segments in the track", "IO", "2"},
        {"NTD", "max number of (even-odd) layers in track", "IO", "4"},
        {"NTSTP", "min layer track ends in", "IO", "14"},
        {"NTH", "min total number of hits along track", "IO", "12"},
        {"NTHMX", "max total number of hits along track", "IO", "25"},
        {"KTHRES", "energy threshold for hit", "IO", "8"}},
       G{"Change the tracking parameters for method 2."},
       SWGOKU},
      {par, "SWTRPAR3",
       {{"THRES", "minimum pad energy along track", "RO", "8.0"},
        {"THTMIN", "minimum largest deposit along track", "RO", "22.0"},
        {"THTMAX", "maximum largest deposit along track", "RO", "500.0"},
        {"EMAXBL", "maximum energy of corresponding blob", "RO", "2000.0"},
        {"MXGAP", "number of missing layers to separate two segments", "IO", "3"},
        {"MXSEO", "maximum even-odd layer difference per segment", "IO", "4"},
        {"MXTEO", "maximum even-odd layer difference per track", "IO", "4"},
        {"MNLAY", "minimum penetration depth", "IO", "13"}},
       G{"Change the tracking parameters for method 3."},
       SWGOKU},
      {par, "SETOBT_SW",
       {{"IEND", "End", "I", "1", "0", "2"},
        {"ITOWER", "Tower", "I", "1", "0", "32"},
        {"ILAYER", "Layer", "I", "1", "-1", "18"},
        {"IROW", "Row", "I", "1", "-2", "32"},
        {"ISTAT", "Status", "I", "0", "0", "2"}},
       G{"Sets a value in the obituary bank.",
         "Passing a 0 for IEND, ITOWER or IROW implies all.  Passing a -1 for the",
         "layer means all layers.  Passing -1 for IROW means set the 16 channels",
         "on the inner amplex, -2 means the 16 channels of the outer amplex.", "Possible ISTAT values are:",
         "  0  channel is good", "  1  channel is dead", "  2  channel is noisy"},
       SWGOKU},
      {par, "XMAT_SW", {{"DFXTLK", "Crosstalk value", "R", "0.01"}},
       G{"Sets the default matrix for crosstalk correction.",
         "The parameter is the value which goes into the off-diagonal elements of",
         "the crosstalk matrix.  This matrix is then inverted to produce the", "correction matrix."},
       SWGOKU},
  };
  // The menu's own commands, then its two sub-menus and theirs.
  for (const Command& c : commands)
    if (std::string(c.menu) == sw) declare(c);
  // The sub-menus have to exist before the second sweep can put commands under their paths.
  menu(sw, "DEBUGGING", "View debugging information and change options");
  menu(sw, "PARAMETERS", "Change parameters controlling SW processing");
  for (const Command& c : commands)
    if (std::string(c.menu) != sw) declare(c);
  // "SW" in the last place is an option of KUCMD, where the other calls have "C", and not the name
  // of the menu.
  KUCMD("/", "/", "SW");
}

// Both plots share this action. It takes the end and tower in the declared order and passes them
// to the plot named.
void SWGRKU() {
  std::string name(32, ' ');
  int n = 0;
  KUPATL(name, n);
  // Both command names are exactly six characters long, so the cut removes the padding and allows
  // a plain comparison. Another name returns without reading an argument.
  const std::string lead = name.substr(0, 6);
  if (lead != "SWDISP" && lead != "SWLEGO") return;
  const int iend = kuip::next_int(), itower = kuip::next_int();
  if (lead == "SWDISP")
    SWDISP(iend, itower);
  else
    SWLEGO(iend, itower);
}

// Declares the two plots from temporary Command objects, which is enough because declare makes all
// its calls before returning.
void SWGIKU() {
  menu("/GRAPHICS", "SW_PLOT", "Specialized SW plotting commands");
  // End and tower may be 0 here and default to it, whereas SWLEGO below starts both at 1 and so
  // always names one tower.
  declare({"/GRAPHICS/SW_PLOT", "SWDISP",
           {{"IEND", "End", "I", "0", "0", "2"}, {"ITOWER", "Tower", "I", "0", "0", "32"}},
           {"SW display of longitudinal and transverse energy deposition"},
           SWGRKU});
  declare({"/GRAPHICS/SW_PLOT", "SWLEGO",
           {{"IEND", "End", "I", "1", "1", "2"}, {"ITOWER", "Tower", "I", "1", "1", "32"}},
           {"SW lego display of longitudinal and transverse energy deposition in tower"},
           SWGRKU});
  KUCMD("/", "/", "SW");
}
