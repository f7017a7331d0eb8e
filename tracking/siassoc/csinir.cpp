// The CS job entries: start-up with its cards and their defaults, the run
// parameters after the cards, their printout, and the two built-in constant
// sets of association algorithm 4.
#include <string>

#include "ffread/ffread.hpp"
#include "fortran/format.hpp"
#include "fortran/hollerith.hpp"
#include "framework/blocks.hpp"
#include "framework/framework.hpp"
#include "tracking/siassoc/detail/csstate.hpp"
#include "tracking/siassoc/siassoc.hpp"
#include "tracking/silicon/silicon.hpp"
#include "zebra/bank_reads.hpp"
#include "zebra/zebra.hpp"
#include "fortran/job_state.hpp"

namespace {

using fortran::A;
using fortran::F;
using fortran::I;
using fortran::X;
using fortran::hollerith;

constexpr int32_t kBlank = hollerith("    ");

// The CSBAT keywords in the order of /CSLOGI/.
constexpr const char* kProcesses[11] = {"FITT", "XTRP", "DUMP", "SMEA", "PATR", "VRTX",
                                        "PRNT", "HIST", "DROP", "CTRK", "OUTP"};

void ints(int first, std::initializer_list<int> v) {
  int k = 1;
  for (int x : v) csff_i(first, k++) = x;
}
void reals(int first, std::initializer_list<float> v) {
  int k = 1;
  for (float x : v) csff_r(first, k++) = x;
}
void blanks(int first, int n) {
  for (int k = 1; k <= n; ++k) csff_i(first, k) = kBlank;
}

void defaults() {
  for (int k = 1; k <= 1456; ++k) CSFFRD.I(k) = 0;
  csff_i(csff::kFlags, 14) = 1;
  blanks(csff::kBat, 20);
  ints(csff::kPrint, {1, 5, 1, 0});
  blanks(csff::w(csff::kPrint, 5), 16);
  csff_i(csff::kPrint, 5) = hollerith("CSTK");
  reals(csff::kRes, {0.005f, 0.25f, 0.016f, 1.5f, 3.5f, 0.086f, 3.5f, 0.024f, 0.001f, 0.001f, 15.0f});
  csff_i(csff::kHist, 2) = 1;
  ints(csff::w(csff::kHist, 10), {1, 2, 2, 10, 5, 120, 5});
  csff_i(csff::kQual, 1) = 20;
  reals(csff::w(csff::kQual, 2), {5.0f, 20.0f, 0.15f, 1.0f});
  ints(csff::kTrksel, {1, 0, 0, 0});
  ints(csff::kOutput, {0, 0, 0, 1});
  blanks(csff::kKeep, 20);
  csff_i(csff::kKeep, 1) = hollerith("CSQG");
  csff_i(csff::kVertex, 1) = 2;
  ints(csff::kFits, {0, 5, hollerith("CVJZ"), 1, 2, 3, 0});
  ints(csff::kSmear, {1, -1, -1, -1, -1});
  csff_r(csff::kSmear, 6) = 0.0f;
  csff_i(csff::kSmear, 7) = 0;
  csff_r(csff::kSmear, 8) = 0.001f;
  reals(csff::kExtrap, {1.0f, 2.0f, 0.0f, 0.0f, 0.01f});
  csff_i(csff::kExtrap, 6) = 5;
  csff_i(csff::kInput, 1) = 1;
  blanks(csff::kDump, 25);
  ints(csff::kStats, {1, 0, 0, 0});
  csff_r(csff::kStats, 5) = 1.0f;
  csff_i(csff::kOcsy, 1) = 1;
  reals(csff::w(csff::kOcsy, 5), {0.0015f, 0.007f});
  reals(csff::w(csff::kOcsy, 10), {0.0015f, 0.007f});
}

// A parameter line: the label left in 36 columns from column 6, ':', the value.
std::string label(const std::string& text) {
  std::string s = "     " + text;
  s.resize(41, ' ');
  return s + ":";
}
template <class... D>
void param(const std::string& text, const D&... d) {
  print_line(fortran::format(label(text), d...));
}
void heading(const std::string& text) { print_line("     " + text); }
void title(const std::string& text) {
  print_line(std::string(15, ' ') + text);
  print_line(std::string(15, ' ') + std::string(text.size(), '-'));
}

int ival(int first, int k) { return csff_i(first, k); }
float rval(int first, int k) { return csff_r(first, k); }
std::string text(int first, int k) { return fortran::hollerith_text(csff_i(first, k)); }

void reals_line(const std::string& text, int first, int from, int n) {
  std::string s = label(text);
  for (int k = 0; k < n; ++k) s += fortran::field(F(10, 4, rval(first, from + k)));
  print_line(s);
}

void processing_block() {
  title("CS Processor:  parameters and options");
  param("Processing mode (1=CT,2=DST)", I(10, ival(csff::kInput, 1)));
  const char* out[4] = {"Update tracks ?", "Update vertices ?", "Update SI hits ?", "Output CSQG bank ?"};
  for (int k = 0; k < 4; ++k) param(out[k], I(10, ival(csff::kOutput, k + 1)));
  heading("Track selection ...");
  const char* sel[4] = {"Track quality cuts ?", "Remove conversions ?", "Remove V-zero decay tracks ?",
                        "Remove secondary interactions ?"};
  for (int k = 0; k < 4; ++k) param(sel[k], I(10, ival(csff::kTrksel, k + 1)));
  if (ival(csff::kTrksel, 1) != 0) {
    heading("Track quality cuts :-");
    const std::string in(9, ' ');
    param(in + "Minimum number of hits", I(10, ival(csff::kQual, 1)));
    param(in + "Maximum d0", F(10, 1, rval(csff::kQual, 2)));
    param(in + "Maximum z0", F(10, 1, rval(csff::kQual, 3)));
    param(in + "Minimum pt", F(10, 3, rval(csff::kQual, 4)));
    param(in + "Maximum cos(theta)", F(10, 3, rval(csff::kQual, 5)));
  }
  heading("Track extrapolations ...");
  param("Max ds from ladder edge", F(10, 4, rval(csff::kExtrap, 1)));
  param("Max dz from ladder edge", F(10, 4, rval(csff::kExtrap, 2)));
  param("Max nsigma in s from ladder", F(10, 2, rval(csff::kExtrap, 3)));
  param("Max nsigma in z from ladder", F(10, 2, rval(csff::kExtrap, 4)));
  param("Cut-off dist in CSXTPD", F(10, 4, rval(csff::kExtrap, 5)));
  param("Max iterations in CSXTPD", I(10, ival(csff::kExtrap, 6)));
  param("Track fit method (CT tracks)", I(10, ival(csff::kFits, 1)));
  param("Track fit method (CS tracks)", I(10, ival(csff::kFits, 2)));
  param("Subdetectors to fit", X(6), A(4, text(csff::kFits, 3)));
  param("Use z hits in fit if no rphi hit ?", I(10, ival(csff::kFits, 4)));
  param("Vertex constrained fit ?", I(10, ival(csff::kFits, 5)));
  param("Min no of tracks on prim vtx", I(10, ival(csff::kFits, 6)));
  param("Alternative CT track errors ?", I(10, ival(csff::kFits, 7)));
  param("Add systematics to track errors ?", I(10, ival(csff::kOcsy, 1)));
  reals_line(" single hit tracks", csff::kOcsy, 2, 5);
  reals_line(" two    hit tracks", csff::kOcsy, 7, 5);
  std::string flags = "     Flags : ";
  for (int k = 1; k <= 20; ++k) flags += fortran::field(I(4, ival(csff::kFlags, k)));
  print_line(flags);
  if (CSLOGI.I(cslogi::kSmea) != 0) {
    if (ival(csff::kSmear, 1) != 0) reals_line("SI hits will be smeared", csff::kRes, 9, 3);
    const char* kinds[4] = {"CV", "CW", "CJ", "CZ"};
    for (int k = 0; k < 4; ++k) {
      if (ival(csff::kSmear, 2 + k) == 0) continue;
      print_line(fortran::format(label(std::string(kinds[k]) + " hits will be smeared"),
                                 F(10, 4, rval(csff::kRes, 1 + k)), F(10, 4, rval(csff::kRes, 5 + k))));
    }
    param("maximum nsigma to smear", F(10, 2, rval(csff::kSmear, 6)));
    param("interpolation option", I(10, ival(csff::kSmear, 7)));
    param("Min track energy, SI cheat hits", F(10, 4, rval(csff::kSmear, 8)));
  }
  if (ival(csff::kFlags, 1) != 0) {
    reals_line("Non-standard fit weights", csff::kRes, 1, 4);
    reals_line("", csff::kRes, 5, 4);
  }
  if (ival(csff::kScan, 1) > 0) {
    heading("A momentum scan will be made:");
    std::string s = fortran::format(X(9), I(4, ival(csff::kScan, 1)), X(4));
    for (int k = 2; k <= 11; ++k) s += fortran::field(F(8, 2, rval(csff::kScan, k)));
    print_line(s);
  }
}

bool is_view(int32_t w) { return w == hollerith("XY  ") || w == hollerith("RZ  "); }

void association_block() {
  title("CS Processor:  hit association parameters");
  param("Hit association algorithm(s)", I(10, ival(csff::kPatrec, 1)));
  param("Max ds to xy hit", F(10, 4, rval(csff::kPatrec, 2)));
  param("Max dz to  z hit", F(10, 4, rval(csff::kPatrec, 3)));
  param("Max nsigma in s to xy hit", F(10, 2, rval(csff::kPatrec, 4)));
  param("Max nsigma in z to  z hit", F(10, 2, rval(csff::kPatrec, 5)));
  param("Max trk error in s for phi gaps", F(10, 4, rval(csff::kPatrec, 6)));
  param("Max trk error in z for z gaps", F(10, 4, rval(csff::kPatrec, 7)));
  param("Max trk error in z for z edges", F(10, 4, rval(csff::kPatrec, 8)));
  if (fortran::field(I(4, ival(csff::kPatrec, 1))).find('4') == std::string::npos) return;
  heading("Parameters for ISI=4");
  for (int e = 0; 7 * e + 7 <= csff::kPat4Words; ++e) {
    const int w = csff::kPat4 + 7 * e;
    if (!is_view(CSFFRD.I(w))) break;
    std::string s = fortran::format(X(10), A(4, fortran::hollerith_text(CSFFRD.I(w))), X(4));
    for (int k = 1; k <= 4; ++k) s += fortran::field(F(10, 2, CSFFRD.R(w + k)));
    s += fortran::format(X(4), A(4, fortran::hollerith_text(CSFFRD.I(w + 5))),
                         A(4, fortran::hollerith_text(CSFFRD.I(w + 6))));
    print_line(s);
  }
}

// The passes of one built-in set: view, two cut pairs, two option words.
struct Pass {
  const char* view;
  float x1, x2, x3, x4;
  const char* opt1;
  const char* opt2;
};

constexpr Pass kSet1[] = {
    {"XY", 2, 100, 10, 1000, "aUv", ""},    {"XY", 3, 100, 5, 1000, "aUv", ""},
    {"XY", 3, 500, 5, 2000, "aUv", ""},     {"XY", 6, 500, 10, 2000, "aUv", ""},
    {"XY", 2, 500, 3, 500, "aUv", ""},      {"XY", 3, 100, 6, 100, "aUv", ""},
    {"XY", 6, 100, 6, 100, "aUv", ""},      {"XY", 3, 200, 6, 200, "aUv", ""},
    {"XY", 6, 200, 6, 200, "aUv", ""},      {"XY", 3, 500, 6, 500, "aUv", ""},
    {"XY", 6, 500, 6, 500, "aUv", ""},      {"XY", 3, 1000, 6, 1000, "aUv", ""},
    {"XY", 3, 2000, 6, 2000, "aUv", ""},    {"XY", 2, 100, 10, 1000, "aUvG", ""},
    {"XY", 3, 100, 5, 1000, "aUvG", ""},    {"XY", 3, 500, 5, 2000, "aUvG", ""},
    {"XY", 6, 500, 10, 2000, "aUvG", ""},   {"XY", 2, 500, 3, 500, "aUvG", ""},
    {"XY", 3, 100, 6, 100, "aUvG", ""},     {"XY", 6, 100, 6, 100, "aUvG", ""},
    {"XY", 3, 200, 6, 200, "aUvG", ""},     {"XY", 6, 200, 6, 200, "aUvG", ""},
    {"XY", 3, 500, 6, 500, "aUvG", "ge"},   {"XY", 6, 500, 6, 500, "aUvG", "ge"},
    {"XY", 3, 1000, 6, 1000, "aUvG", "ge"}, {"XY", 3, 2000, 6, 2000, "aUvG", "ge"},
    {"XY", 10, 100, 6, 500, "aUv", ""},     {"XY", 10, 500, 10, 500, "au", ""},
    {"RZ", 2, 600, 10, 10000, "aUv", ""},   {"RZ", 3, 600, 5, 10000, "aUv", ""},
    {"RZ", 2, 1500, 10, 10000, "aUv", ""},  {"RZ", 3, 1500, 5, 10000, "aUv", ""},
    {"RZ", 6, 1500, 10, 10000, "aUv", ""},  {"RZ", 2, 600, 3, 1500, "aUv", ""},
    {"RZ", 3, 600, 6, 600, "aUv", ""},      {"RZ", 6, 600, 6, 600, "aUv", ""},
    {"RZ", 2, 9000, 10, 12000, "aUv", ""},  {"RZ", 3, 9000, 5, 12000, "aUv", ""},
    {"RZ", 6, 9000, 6, 12000, "aUv", ""},   {"RZ", 3, 12000, 3, 12000, "aUv", ""},
    {"RZ", 6, 600, 6, 600, "aUv", ""},      {"RZ", 3, 12000, 3, 12000, "au", ""},
    {"RZ", 2, 600, 10, 10000, "aUvG", ""},  {"RZ", 3, 600, 5, 10000, "aUvG", ""},
    {"RZ", 6, 600, 10, 10000, "aUvG", ""},  {"RZ", 2, 1500, 10, 10000, "aUvG", ""},
    {"RZ", 3, 1500, 5, 10000, "aUvG", ""},  {"RZ", 6, 1500, 10, 10000, "aUvG", ""},
    {"RZ", 2, 600, 10, 10000, "aUvG", "ge"}, {"RZ", 3, 600, 5, 10000, "aUvG", "ge"},
    {"RZ", 6, 600, 10, 10000, "aUvG", "ge"}, {"RZ", 2, 1500, 10, 10000, "aUvG", "ge"},
    {"RZ", 3, 1500, 5, 10000, "aUvG", "ge"},
};
static_assert(sizeof(kSet1) / sizeof(Pass) == 53);

constexpr Pass kSet2[] = {
    {"XY", 2, 100, 10, 1000, "aUv", ""},     {"XY", 3, 100, 5, 1000, "aUv", ""},
    {"XY", 3, 500, 5, 2000, "aUv", ""},      {"XY", 6, 500, 10, 2000, "aUv", ""},
    {"XY", 2, 500, 3, 500, "aUv", ""},       {"XY", 3, 500, 6, 100, "aUv", ""},
    {"XY", 3, 1000, 6, 1000, "aUv", ""},     {"XY", 3, 2000, 6, 2000, "aUv", ""},
    {"XY", 2, 100, 10, 1000, "aUvG", ""},    {"XY", 3, 500, 5, 2000, "aUvG", ""},
    {"XY", 3, 200, 6, 200, "aUvG", ""},      {"XY", 3, 500, 6, 500, "aUvG", "ge"},
    {"XY", 6, 500, 6, 500, "aUvG", "ge"},    {"XY", 3, 1000, 6, 1000, "aUvG", "ge"},
    {"XY", 3, 2000, 6, 2000, "aUvG", "ge"},  {"XY", 10, 100, 6, 500, "aUv", ""},
    {"XY", 10, 500, 10, 500, "au", ""},      {"RZ", 5, 15000, 20, 3000, "aUvd", ""},
    {"RZ", 10, 15000, 20, 3000, "aUv", ""},  {"RZ", 10, 2000, 20, 3000, "aUv", ""},
    {"RZ", 10, 1000, 20, 3000, "aUvc", ""},  {"RZ", 20, 2000, 5, 1000, "aUv", ""},
    {"RZ", 30, 15000, 5, 1000, "auv", ""},   {"RZ", 20, 5000, 5, 1000, "auvG", ""},
    {"RZ", 25, 10000, 3, 1000, "auvG", "ge"}, {"XY", 2, 100, 10, 1000, "aUv", ""},
    {"XY", 3, 1000, 6, 1000, "aUv", ""},     {"XY", 5, 2000, 6, 2000, "aUvG", "ge"},
};
static_assert(sizeof(kSet2) / sizeof(Pass) == 28);

// CSPATREC 1-8 of the two sets.
constexpr float kPatrec[2][7] = {{0.2f, 1.2f, 10.0f, 10.0f, 99.0f, 99.0f, 99.0f},
                                 {0.2f, 2.0f, 10.0f, 15.0f, 99.0f, 99.0f, 99.0f}};

}  // namespace

void CSINIR() {
  cs::State& st = cs::state();
  if (st.inir_calls++ > 0) return REPORT("CSINIR", 2, Severity::warning, "Duplicate call to CSINIR ignored");
  REPORT("CSINIR", 1, Severity::info, "CSINIR called: CS initialisation");
  enter_banner("CS", "CS217   2.17/01   020403");

  CSZBIO.I(cszb::kCsc) = CSZBIO.I(cszb::kCsst) = CSZBIO.I(cszb::kCssl) = 2;
  struct Io {
    int word;
    const char* name;
    int n;
  };
  static constexpr Io io[] = {{cszb::kCsbh, "CSBH", 1},  {cszb::kCsbp, "CSBP", 1},  {cszb::kCscf, "CSCF", 10},
                              {cszb::kCsct, "CSCT", 12}, {cszb::kCshi, "CSHI", 3},  {cszb::kCspm, "CSPM", 3},
                              {cszb::kCscd, "CSCD", 5},  {cszb::kCss, "CSS ", 19},  {cszb::kCssh, "CSSH", 1},
                              {cszb::kCssi, "CSSI", 1},  {cszb::kCssu, "CSSU", 12}, {cszb::kCssj, "CSSJ", 82},
                              {cszb::kCstt, "CSTT", 1},  {cszb::kCsvx, "CSVX", 4},  {cszb::kCsxt, "CSXT", 3},
                              {cszb::kCsxx, "CSXX", 8}};
  for (const Io& b : io) MZFORM(b.name, fortran::format(I(3, b.n), "I -F"), CSZBIO.I(b.word));

  struct Key {
    const char* key;
    int word, n;
  };
  static constexpr Key keys[] = {
      {"CSBAT", csff::kBat, 20},       {"CSDEBUG", csff::kDebug, 20},  {"CSDUMP", csff::kDump, 25},
      {"CSEXTRAP", csff::kExtrap, 20}, {"CSFLAGS", csff::kFlags, 20},  {"CSFITS", csff::kFits, 20},
      {"CSHIST", csff::kHist, 50},     {"CSINPUT", csff::kInput, 20},  {"CSKEEP", csff::kKeep, 20},
      {"CSOCSY", csff::kOcsy, 20},     {"CSOUTPUT", csff::kOutput, 20}, {"CSPATREC", csff::kPatrec, 20},
      {"CSPAT4", csff::kPat4, 1000},   {"CSPRINT", csff::kPrint, 20},  {"CSQUAL", csff::kQual, 20},
      {"CSRES", csff::kRes, 20},       {"CSSCAN", csff::kScan, 20},    {"CSSMEAR", csff::kSmear, 20},
      {"CSSTATS", csff::kStats, 20},   {"CSSTEP", csff::kStep, 20},    {"CSTRKSEL", csff::kTrksel, 20},
      {"CSVERTEX", csff::kVertex, 20},
  };
  for (const Key& k : keys) FFKEY(k.key, CSFFRD.at(k.word), k.n, "MIXED");
  defaults();

  CSBILF.clear();
  CBD3PI.I(2) = 0;
  CSGEOM.clear();

  cs::declare_links();
  SILINA();
}

namespace cs {
int g_links_store_cs = -1;  // the store whose link area is declared
void forget_links_store_cs() { g_links_store_cs = -1; }
XTAVO_JOB_RESET(forget_links_store_cs, kProcessor)

void declare_links() {
  if (g_links_store_cs == ixstor()) return;
  MZLINK(ixstor(), "/CSLINC/", CSLINC.I(1), CSLINC.I(115), CSLINC.I(1));
  g_links_store_cs = ixstor();
}
}  // namespace cs

void CSSETR() {
  cs::State& st = cs::state();
  if (st.setr_calls++ > 0) return REPORT("CSSETR", 2, Severity::warning, "Duplicate call to CSSETR ignored");
  REPORT("CSSETR", 1, Severity::info, "CSSETR called: set CS processing parameters");

  int32_t* bat = CSFFRD.at(csff::kBat);
  int n0 = 0;
  GETNUM(bat, n0);
  if (n0 == 0) bat[0] = hollerith("DFLT");
  int n = 0;
  GETNUM(bat, n);
  static constexpr const char* kDefault[5] = {"CTRK", "XTRP", "PATR", "FITT", "OUTP"};
  for (int i = 1; i <= n; ++i) {
    if (bat[i - 1] != hollerith("DFLT")) continue;
    for (int k = 20; k >= i + 5; --k) bat[k - 1] = bat[k - 5];
    for (int k = 0; k < 5 && i + k <= 20; ++k) bat[i + k - 1] = hollerith(kDefault[k]);
  }
  GETNUM(bat, n);
  CSLOGI.clear();
  for (int i = 1; i <= n; ++i) {
    bool known = false;
    for (int p = 0; p < 11; ++p)
      if (bat[i - 1] == hollerith(kProcesses[p])) CSLOGI.I(p + 1) = 1, known = true;
    if (!known)
      REPORT("CSSETR", 3, Severity::error,
             fortran::format("Invalid process ", A(4, fortran::hollerith_text(bat[i - 1])), " requested"));
  }

  const int input = ival(csff::kInput, 1), vertex = ival(csff::kFits, 5);
  if (input == 1 && vertex == 0) CSCXUS.input = 1;
  else if (input == 1 && vertex > 0) CSCXUS.input = 5;
  else if (input == 2 && vertex > 0) CSCXUS.input = 4;
  else CSCXUS.input = 0;

  std::string list;
  for (int p = 0; p < 11; ++p)
    if (CSLOGI.I(p + 1) != 0) list += std::string(kProcesses[p]) + " ";
  list += "processes selected ";
  if (n0 == 0) list += "(default)";
  REPORT("CSSETR", 4, Severity::info, list);

  CSFFRD.I(csff::kPat4Copy) = CSFFRD.I(csff::kPat4);
  CSSEPR(1);

  if (ival(csff::kFlags, 8) == 1) {
    SILINK.I(silk::kSict) = 0;
    const int dac = RCLINK.I(lk::kDAC);
    if (zebra::bank::nl(dac) >= 20) {
      int32_t sict = zebra::bank::link(dac, 20);
      if (zebra::bank::live(sict) && IQ(sict - 4) == hollerith("SICT")) {
        REPORT("CSSETR", 9, Severity::warning, "Drop existing SICT structure and call SICALR");
        MZDROP(ixstor(), sict, " ");
        SILINK.I(silk::kSict) = 0;
        // The silicon calibration step (SICALR) builds the structure again.
      }
    }
  }
}

void CSSEPR(int imode) {
  if (imode == 0 || imode == 1) processing_block();
  if (imode == 0 || imode == 2) association_block();
  print_line("");
}

void CSSEP4() {
  cs::State& st = cs::state();
  const int32_t c = CSFFRD.I(csff::kPat4Copy);
  int set = 0;
  if (is_view(c)) {
    REPORT("CSSEP4", 2, Severity::info, "ISI=4 constants taken directly from CSPAT4 card");
    set = -1;
  } else if (c == 1 || c == 2) {
    set = c;
  } else if (c == 0) {
    const int exp = CRO.I(cro::header(hword::kExpt)), run = CRO.I(cro::header(hword::kRun));
    set = exp >= 1000 ? (exp <= 1009 ? 1 : 2) : (run > 8663 ? 2 : 1);
  } else {
    return REPORT("CSSEP4", 3, Severity::crash, fortran::format("Constants set", I(12, c), " not valid"));
  }
  if (set == st.loaded_set) return;
  if (set > 0) {
    for (int k = 0; k < csff::kPat4Words; ++k) CSFFRD.I(csff::kPat4 + k) = 0;
    for (int k = 1; k <= 20; ++k) csff_i(csff::kPatrec, k) = 0;
    csff_i(csff::kPatrec, 1) = 4;
    for (int k = 0; k < 7; ++k) csff_r(csff::kPatrec, 2 + k) = kPatrec[set - 1][k];
    const Pass* p = set == 1 ? kSet1 : kSet2;
    const int np = set == 1 ? 53 : 28;
    for (int k = 0; k < np; ++k) CSP4IT(p[k].view, p[k].x1, p[k].x2, p[k].x3, p[k].x4, p[k].opt1, p[k].opt2);
  }
  REPORT("CSSEP4", 1, Severity::info, fortran::format("Constants set", I(2, set), " will be used for ISI=4"));
  CSSEPR(2);
  st.loaded_set = set;
}
