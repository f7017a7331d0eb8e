// The energy-flow package's processor entries: set-up with its cards, the
// run set-up with its parameter box, and the summary of the run.
#include <algorithm>
#include <string>

#include "ffread/ffread.hpp"
#include "fortran/format.hpp"
#include "fortran/hollerith.hpp"
#include "framework/blocks.hpp"
#include "framework/framework.hpp"
#include "physics/eflow/eflow.hpp"
#include "physics/pid/pid.hpp"

using fortran::A;
using fortran::F;
using fortran::I;
using fortran::T;
using fortran::X;
namespace gc = gccom;

namespace {

constexpr const char* kBanner = "GC      2.07/01   020403";
constexpr int kIdVersionWord = 161;
// Indexed by matching method 0, 1 or 2. The texts are 12 characters long, the width matching_lines
// prints them in, so a new name should be kept to that length.
constexpr const char* kMethodNames[3] = {"No  matching", "DST matching", "GCE matching"};

// The expected-deposit tables: upper |cos| edge, a0, a1, a2 per row.
constexpr float kFtr1[24] = {0.25882f, -0.3413f, 0.56697f, 0.0029097f, 0.5f,     -0.47f,   0.63518f, 0.0017378f,
                             0.7071f,  -0.5214f, 0.69259f, 0.0040715f, 0.76604f, -0.5136f, 0.64458f, 0.0003836f,
                             0.9063f,  -0.4068f, 0.50741f, 0.001898f,  1.0f,     -0.96f,   0.83331f, 0.0054197f};
constexpr float kFtr2[24] = {0.25882f, -0.0368f, 0.35972f, -0.0014752f, 0.5f,     -0.0421f, 0.36287f, -0.0018532f,
                             0.7071f,  -0.0374f, 0.38497f, -0.000719f,  0.76604f, -0.4398f, 0.50635f, -0.0017688f,
                             0.9063f,  -0.0995f, 0.39238f, -0.000366f,  1.0f,     -0.135f,  0.4031f,  0.000649f};

// Puts the built-in values into GCCOM. GCINIT calls it before cards(), so a data card can later
// overwrite a value; calling it again after the cards are read would undo them.
void defaults() {
  auto& c = GCCOM;
  // The clearing comes first, because the assignments below go into the same block and would be
  // lost if it ran after them.
  for (int k = 1; k <= 143; ++k) c.I(k) = 0;
  c.I(gc::kDebug) = 0;
  c.I(gc::kCtnh) = 20;
  c.I(gc::kEbnb) = 1;
  c.I(gc::kEbnb + 1) = 2;
  c.I(gc::kEenb) = 2;
  c.I(gc::kIdel) = 1;
  c.I(gc::kIdmu) = 1;
  c.I(gc::kNoel) = 2;
  c.I(gc::kEiso) = 0;
  // Four blanks mean that no name was given: GCSETR compares the text of this word with four
  // blanks to decide whether to use its own directory name.
  c.I(gc::kHtop) = fortran::hollerith("    ");
  c.I(gc::kAnal) = fortran::hollerith("    ");
  c.I(gc::kAnal + 1) = fortran::hollerith("    ");
  c.I(gc::kMatch) = 2;
  c.R(gc::kCtfh) = 0.5f;
  c.R(gc::kCtpt) = 0.1f;
  c.R(gc::kCtco) = 0.966f;
  c.R(gc::kD0ma) = 2.5f;
  c.R(gc::kZ0ma) = 30.0f;
  c.R(gc::kCtcg) = 0.92f;
  c.R(gc::kCtpm) = -10.0f;
  c.R(gc::kCh2r) = 50.0f;
  c.R(gc::kEbmi) = 0.17f;
  c.R(gc::kEbmi + 1) = 99.0f;
  c.R(gc::kEemi) = 0.25f;
  c.R(gc::kHbmi) = 0.6f;
  c.R(gc::kHpmi) = 2.0f;
  c.R(gc::kHbmc) = 1.05f;
  c.R(gc::kHpmc) = 1.0f;
  c.R(gc::kMine) = 2.0f;
  c.R(gc::kMinm) = 3.0f;
  c.R(gc::kElwn) = 0.8f;
  c.R(gc::kMuen) = 2.0f;
  c.R(gc::kMuen + 1) = 0.5f;
  // A table has 40 words, room for ten rows of four, but the built-in ones fill only six rows. The
  // other 16 words are set to zero, so no old content follows the last row with |cos| edge 1.0.
  for (int k = 0; k < 40; ++k) {
    c.R(gc::kFtr1 + k) = k < 24 ? kFtr1[k] : 0.0f;
    c.R(gc::kFtr2 + k) = k < 24 ? kFtr2[k] : 0.0f;
  }
  c.R(gc::kBigp) = 50.0f;
  c.R(gc::kBigr) = 0.55f;
  c.R(gc::kBigr + 1) = 0.33f;
  c.R(gc::kHscale) = 1.0f;
  c.R(gc::kHang) = 2.0f;
  c.R(gc::kEang) = 1.0f;
  c.R(gc::kExce) = 1.0f;
  c.R(gc::kExch) = 1.5f;
  c.R(gc::kGcmi) = 5.0f;
  c.R(gc::kFdmi) = 1.5f;
  c.R(gc::kSwmi) = 0.5f;
  c.R(gc::kCres) = 0.0015f;
  c.R(gc::kHres) = 1.4f;
  c.R(gc::kEres) = 2.0f;
  c.R(gc::kHsig) = 2.5f;
  c.R(gc::kHsig + 1) = 0.5f;
  c.R(gc::kEsig) = 1.5f;
  c.R(gc::kEsig + 1) = 1.5f;
  c.I(gc::kOptC) = 0;
  c.I(gc::kOptT) = 0;
  c.I(gc::kHotOn) = 1;
}

// Ties FFREAD keys to the words of GCCOM, so that reading a card writes straight into the block.
// The count in an entry is the number of words the card may fill and must not exceed the room the
// block keeps for it. kHscale, kOptC, kOptT and kHotOn get a default but no key here.
void cards() {
  struct RealCard {
    const char* key;
    int word, count;
  };
  static constexpr RealCard kReals[] = {
      {"GCCTFH", gc::kCtfh, 1}, {"GCCTPT", gc::kCtpt, 1}, {"GCCTCO", gc::kCtco, 1}, {"GCD0MA", gc::kD0ma, 1},
      {"GCZ0MA", gc::kZ0ma, 1}, {"GCCTCG", gc::kCtcg, 1}, {"GCCTPM", gc::kCtpm, 1}, {"GCCH2R", gc::kCh2r, 1},
      {"GCEEMI", gc::kEemi, 1}, {"GCHBMI", gc::kHbmi, 1}, {"GCHPMI", gc::kHpmi, 1}, {"GCHBMC", gc::kHbmc, 1},
      {"GCHPMC", gc::kHpmc, 1}, {"GCMINE", gc::kMine, 1}, {"GCMINM", gc::kMinm, 1}, {"GCELWN", gc::kElwn, 1},
      {"GCBIGP", gc::kBigp, 1}, {"GCHANG", gc::kHang, 1}, {"GCEANG", gc::kEang, 1}, {"GCEXCE", gc::kExce, 1},
      {"GCEXCH", gc::kExch, 1}, {"GCGCMI", gc::kGcmi, 1}, {"GCFDMI", gc::kFdmi, 1}, {"GCSWMI", gc::kSwmi, 1},
      {"GCCRES", gc::kCres, 1}, {"GCHRES", gc::kHres, 1}, {"GCERES", gc::kEres, 1}, {"GCEBMI", gc::kEbmi, 2},
      {"GCMUEN", gc::kMuen, 2}, {"GCBIGR", gc::kBigr, 2}, {"GCHSIG", gc::kHsig, 2}, {"GCESIG", gc::kEsig, 2},
      {"GCFTR1", gc::kFtr1, 40}, {"GCFTR2", gc::kFtr2, 40}};
  // The same struct serves the integer cards; only the type given to FFKEY differs. An entry put
  // in the wrong table would have its number stored in the wrong representation.
  static constexpr RealCard kInts[] = {{"GCDEBUG", gc::kDebug, 1}, {"GCCTNH", gc::kCtnh, 1}, {"GCEENB", gc::kEenb, 1},
                                       {"GCIDEL", gc::kIdel, 1},   {"GCIDMU", gc::kIdmu, 1}, {"GCNOEL", gc::kNoel, 1},
                                       {"GCEISO", gc::kEiso, 1},   {"GCMATCH", gc::kMatch, 1}, {"GCEBNB", gc::kEbnb, 2}};
  for (const auto& k : kReals) FFKEY(k.key, GCCOM.rat(k.word), k.count, "REAL");
  for (const auto& k : kInts) FFKEY(k.key, GCCOM.at(k.word), k.count, "INTEGER");
  // The names are read as MIXED because they are characters packed into integer words, four to a
  // word, so GCANAL with two words holds eight characters.
  FFKEY("GCHTOP", GCCOM.at(gc::kHtop), 1, "MIXED");
  FFKEY("GCANAL", GCCOM.at(gc::kAnal), 2, "MIXED");
}

// One framed line of the parameter box: " |" then the text, closed at column 71.
void framed(fortran::Line& l) {
  // Column 71 matches frame_line: two characters, 68 dashes and the closing plus sign. That leaves
  // 68 columns for the text after the opening bar.
  l << T(71) << "|";
  print_line(l.str());
}
template <class... Args>
void box(const Args&... args) {
  // The arguments are streamed from left to right after the bar. With no arguments the result is
  // an empty framed line, used as a spacer.
  fortran::Line l;
  l << " |";
  ((l << args), ...);
  framed(l);
}
void frame_line() { print_line(" +" + std::string(68, '-') + "+"); }

// Prints the top of the box and the cuts but leaves the box open: GCSETR goes on with the two
// id_line calls, and matching_lines draws the closing frame.
void parameter_box() {
  const auto& c = GCCOM;
  frame_line();
  box();
  // The second number is printed with at least two digits, so 7 appears as 07.
  box(X(15), "GCE parameters.  Version GC", I(3, CRVER.I(185)), "/", I(2, 2, CRVER.I(186)));
  box();
  box(" Quality cuts for central detector");
  box("   N(hits):", I(4, c.I(gc::kCtnh)), " or ", F(4, 2, c.R(gc::kCtfh)), " of possible maximum.");
  box("   P(max)", F(8, 1, c.R(gc::kCtpm)), " Gev/c   Pt(min)", F(5, 2, c.R(gc::kCtpt)), " Gev/c Chi2 R-phi(max)",
      F(6, 1, c.R(gc::kCh2r)));
  box("   Cosmax:", F(6, 3, c.R(gc::kCtco)), "  D0max:", F(5, 1, c.R(gc::kD0ma)), "  Z0max:", F(5, 1, c.R(gc::kZ0ma)),
      "  Critical cosine:", F(6, 3, c.R(gc::kCtcg)));
  box("   Special treatment starts at P=", F(6, 1, c.R(gc::kBigp)), " Gev/c");
  box();
  box(" Quality cuts for electromagnetic calorimeter");
  box("   EB   Emin", F(6, 2, c.R(gc::kEbmi)), F(6, 2, c.R(gc::kEbmi + 1)), " Gev    Nblocks min", I(3, c.I(gc::kEbnb)),
      I(3, c.I(gc::kEbnb + 1)));
  box("   EE   Emin", F(6, 2, c.R(gc::kEemi)), " Gev    Nblocks min", I(3, c.I(gc::kEenb)));
  box();
  box(" Quality cuts for hadronic calorimeter");
  box("   HB+HE   Emin", F(6, 2, c.R(gc::kHbmi)), " Gev    MC scaling", F(6, 3, c.R(gc::kHbmc)));
  box("   HP      Emin", F(6, 2, c.R(gc::kHpmi)), " Gev    MC scaling", F(6, 3, c.R(gc::kHpmc)));
  box();
  box(" Quality cuts for forward detector");
  box("   Calori. Emin", F(6, 2, c.R(gc::kFdmi)), " Gev   Gamma cacher Emin", F(6, 2, c.R(gc::kGcmi)), " Gev");
  box();
  box(" Quality cuts for silicon tungsten detector");
  box("   Emin", F(6, 2, c.R(gc::kSwmi)), " Gev");
  box();
}

// The identification switch of word w: its line in the box, or the error
// and the switch off.
void id_line(int w, const char* card, const char* what, int code) {
  // A value of 1 prints the settings in use and 0 prints that there is no identification. In the
  // error case the switch is corrected but no box line is printed, only the report.
  auto& c = GCCOM;
  const int v = c.I(w);
  if (v == 1) {
    fortran::Line l;
    // The wording depends on the word number, not on the texts passed in: a word other than kIdel
    // gets the muon line.
    if (w == gc::kIdel)
      l << " | Electron id: Emin:" << F(4, 1, c.R(gc::kMine)) << " NN weight:" << F(4, 2, c.R(gc::kElwn));
    else
      l << " | Muon     id: Emin:" << F(4, 1, c.R(gc::kMinm)) << " Energy corrections:"
        << F(5, 1, c.R(gc::kMuen)) << F(5, 1, c.R(gc::kMuen + 1));
    framed(l);
  } else if (v == 0) {
    fortran::Line l;
    l << " | No " << what << " id!";
    framed(l);
  } else {
    REPORT("GCSETR", code, Severity::error,
           fortran::format("Invalid value for ", card, " :", I(5, v), "; ", what, " id disabled"));
    // After this the word holds 0 or 1, so later code need not deal with a third value.
    c.I(w) = 0;
  }
}

// Relies on GCSETR having forced the method into 0 to 2; a value outside prints a blank name
// instead of reading past the three entries. The resolutions and flags are listed only for methods
// above 0.
void matching_lines() {
  auto& c = GCCOM;
  const int m = c.I(gc::kMatch);
  fortran::Line l;
  l << " |" << X(15) << "Default Matching Method:" << I(2, m) << "  (" << A(12, m >= 0 && m <= 2 ? kMethodNames[m] : "")
    << ")";
  framed(l);
  if (m > 0) {
    box("   Remove electron tracks:", I(3, c.I(gc::kNoel)), " (flag)");
    box("   Isolate ECAL with no CT tracks pointing at:", I(3, c.I(gc::kEiso)), " (flag)");
    box("   CT resolution: dp/p=", F(7, 4, c.R(gc::kCres)), "*p**2 (Gev**2)");
    box("   Calorimeter resolution. EC only:", F(5, 2, c.R(gc::kEres)), "  EC+HC", F(5, 2, c.R(gc::kHres)));
    box("   N(sigmas) needed to add calo.: EC only :", F(4, 1, c.R(gc::kEsig)), F(4, 1, c.R(gc::kEsig + 1)),
        "   Full:", F(4, 1, c.R(gc::kHsig)), F(4, 1, c.R(gc::kHsig + 1)));
  }
  box();
  frame_line();
}

// A mean with a zero or negative divisor is returned as 0, so GCFIN can print classes without
// clusters and jobs without builds.
double ratio(double a, double b) { return b > 0 ? a / b : 0.0; }

}  // namespace

// Does its work once per job. The second call returns before defaults(), so values already changed
// by data cards are kept.
void GCINIT() {
  auto& c = GCCOM;
  if (c.I(gc::kInitDone) == gc::kInitMark) {
    REPORT("GCINIT", 1, Severity::warning, "Why two calls to GCINIT?");
    return;
  }
  defaults();
  // Set after defaults(), which clears the first 143 words of this block and would wipe a mark
  // lying among them.
  c.I(gc::kInitDone) = gc::kInitMark;
  c.I(gc::kLastEvent) = -99999;
  c.I(gc::kLastRun) = -99999;
  // Room for three names of four characters, blank until GCSETR fills them: the top directory and
  // the two words of GCANAL.
  GCCOMC.assign(12, ' ');
  enter_banner("GC", kBanner);
  // The word is tested twice. At 110 or below before the call, the identification package is taken
  // as not set up and IDINIT is called; if it is still no higher afterwards, the routines are
  // taken to be dummies and the job goes on without particle identification.
  if (CRVER.I(kIdVersionWord) <= 110) {
    REPORT("GCINIT", 1, Severity::info, "You forgot to call IDINIT. I do it for you");
    IDINIT("  ");
    if (CRVER.I(kIdVersionWord) <= 110)
      REPORT("GCINIT", 2, Severity::warning, "Dummy ID routines. Particle ID will not be done");
  }
  cards();
}

// Lets GCSETR work when the user left out GCINIT. A set-up made this late can only register the
// keys, so cards FFREAD has already read do not reach GCCOM and the defaults stand.
void GCHCKI() {
  if (GCCOM.I(gc::kInitDone) == gc::kInitMark) return;
  REPORT("GCHCKI", 1, Severity::warning, "You forgot to call GCINIT... I Do it for you");
  GCINIT();
}

// Has to run after the data cards are read, since it checks and prints the values they left in
// GCCOM. The mark makes a second call return without printing the box or clearing the totals
// again.
void GCSETR() {
  auto& c = GCCOM;
  if (c.I(gc::kSetrDone) == gc::kSetrMark) {
    REPORT("GCSETR", 11, Severity::warning, "Why two calls to GCSETR?");
    return;
  }
  // Comes before the mark is written, because it may run defaults(), which clears the start of the
  // block.
  GCHCKI();
  c.I(gc::kSetrDone) = gc::kSetrMark;
  const std::string top = fortran::hollerith_text(c.I(gc::kHtop));
  // The name is built as 4 + 4 + 4 characters. With a blank top, the first four are then replaced
  // by SUDB and the other eight stay as the card gave them.
  GCCOMC = top + fortran::hollerith_text(c.I(gc::kAnal)) + fortran::hollerith_text(c.I(gc::kAnal + 1));
  if (top != "    ")
    REPORT("GCSETR", 6, Severity::info, "Hot cluster top directory changed to \"//" + top + "\"");
  else
    GCCOMC.replace(0, 4, "SUDB");
  // The method names have three entries: another method would index past them.
  if (c.I(gc::kMatch) < 0 || c.I(gc::kMatch) > 2) {
    REPORT("GCSETR", 3, Severity::error,
           fortran::format("Invalid value for GCMATCH :", I(5, c.I(gc::kMatch)), "; GCE matching used"));
    // Corrected before the box is printed, so that matching_lines shows the method that will
    // really be used.
    c.I(gc::kMatch) = 2;
  }
  // The order of these calls makes up one box: the first opens it, the id lines and a spacer go in
  // the middle, and matching_lines closes it.
  parameter_box();
  id_line(gc::kIdel, "CGIDEL", "electron", 1);
  id_line(gc::kIdmu, "CGIDMU", "muon", 2);
  box();
  matching_lines();
  // The totals are cleared here and added up until GCFIN. As GCSETR acts only once, they cover the
  // whole job and do not restart with a new run.
  for (int k = 49; k <= 78; ++k) GCECOM.I(k) = 0;
  for (int k = 89; k <= 98; ++k) GCECOM.I(k) = 0;
  GCECOM.I(gcecom::kRunElectrons) = 0;
  for (int k = 102; k <= 104; ++k) GCECOM.I(k) = 0;
  // These are the counts per quality cut, which GCFIN prints by word number.
  GCQCUT.clear();
}

void GCFIN() {
  const auto& e = GCECOM;
  const int calls = e.I(gcecom::kCalls), builds = e.I(gcecom::kBuilds);
  // Jobs with fewer than ten calls get no summary.
  if (calls <= 9) return;
  print_line(fortran::format(A(std::string(14, '-')), " Summary of GC performance (", I(5, calls), " calls ) ",
                             A(std::string(14, '-'))),
             2, 1);
  // One block of the cut summary: cls is the class number in GCECOM, first is the GCQCUT word of
  // the first label, and the labels follow in word order. CT uses words 1 to 7, EC 8 to 12 and HC
  // 13 to 17, so the fifth EC label reads word 8 + 4 = 12. Moving a label shifts it to another
  // counter.
  struct Cuts {
    const char* title;
    int cls, first;
    const char* labels[7];
  };
  static constexpr Cuts kCuts[3] = {
      {"Quality cuts for CT:", 1, 1,
       {" Chi2 R-phi > max", " d0 > d0max", " z0 > z0max", " Pt < Ptmin", " Cos(theta) > Cosmax", " Nhit < Nhitmin",
        " P  > Pmax"}},
      {"Quality cuts for EC:", 2, 8,
       {" Bad detector code", " E     < Emin for EB", " Nblks < Nblmin for EB", " E     < Emin for EE",
        " Nblks < Nblmin for EE", nullptr, nullptr}},
      {"Quality cuts for HC:", 3, 13,
       {" Bad detector code", " E     < Emin for HB+HE", " Ntow  < 1 for HB+HE", " E     < Emin for HP",
        " Ntow  < 1 for HP", nullptr, nullptr}}};
  auto count_line = [](const char* label, int n) {
    // Labels are padded to 25 characters to line up the colons; a longer one would be cut.
    std::string l = label;
    l.resize(25, ' ');
    print_line(fortran::format(l, ":", I(8, n)));
  };
  for (const Cuts& q : kCuts) {
    print_line(std::string(" ") + q.title);
    count_line(" Initial number", e.I(gcecom::run_blocks(q.cls)));
    // Stops at seven labels or at the first null pointer, so the short lists need their nulls at
    // the end.
    for (int k = 0; k < 7 && q.labels[k]; ++k) count_line(q.labels[k], GCQCUT.I(q.first + k));
    count_line(" Final number", e.I(gcecom::run_accepted(q.cls)));
  }
  const std::string rule = " " + std::string(78, '-');
  print_line(rule);
  print_line("  Det.    Before Quality cuts        After Quality cuts");
  print_line("          Nclus E/clus  E/evt      Nclus E/clus   E/evt Ec/clus Ec/call");
  double before = 0, after = 0, result = 0;
  for (int c = 1; c <= 5; ++c) {
    const int nb = e.I(gcecom::run_blocks(c)), na = e.I(gcecom::run_accepted(c));
    const double eb = e.D(gcecom::run(c, 0)), ea = e.D(gcecom::run(c, 1)), er = e.D(gcecom::run(c, 2));
    // Added before the test below, so a class that prints only its name still counts in the
    // totals.
    before += eb, after += ea, result += er;
    if (!(er > 0)) {
      print_line(fortran::format(X(3), A(kGcClass[c])));
      continue;
    }
    // The divisor changes with the column: clusters for E/clus, builds for E/evt and calls for
    // Ec/call. With 500 GeV in 100 clusters from 50 builds, the first columns show 100, 5.00 and
    // 10.00.
    print_line(fortran::format(X(3), A(kGcClass[c]), I(10, nb), F(7, 2, ratio(eb, nb)), F(7, 2, ratio(eb, builds)),
                               I(11, na), F(7, 2, ratio(ea, na)), F(8, 2, ratio(ea, builds)), F(8, 2, ratio(er, na)),
                               F(8, 2, ratio(er, calls))));
  }
  print_line(fortran::format(" Total", X(15), F(8, 2, ratio(before, builds)), X(18), F(8, 2, ratio(after, calls)),
                             X(8), F(8, 2, ratio(result, calls))));
  print_line(rule);
  print_line(fortran::format(I(9, e.I(gcecom::run_accepted(1))), " calls to ID:", I(6, e.I(gcecom::kRunElectrons)),
                             " e and", I(6, e.I(gcecom::kRunMuons)), " mu identified"),
             0, 2);
}
