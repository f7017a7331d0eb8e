// LL set-up: the data cards and their defaults, the steering options, the
// histogram directories and the printed summary of cuts and options.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "ffread/ffread.hpp"
#include "fortran/format.hpp"
#include "fortran/hollerith.hpp"
#include "fortran/units.hpp"
#include "framework/framework.hpp"
#include "hbook/hbook.hpp"
#include "physics/leptons/leptons.hpp"

namespace {

constexpr int32_t kBlank = fortran::hollerith("    ");

// Registers a whole block as one card whose words may be integer or real. The defaults are written
// into the same storage, so a word not given on a card keeps its default.
template <int N>
void mixed(const char* card, fortran::Common<N>& block) {
  FFKEY(card, block.at(1), N, "MIXED");
}

void defaults_defc() {
  const float r[] = {0.1f, 1.0f, 40.0f, 75.0f, 0, 0.7f, 1.0f, 50.0f, 999.0f, 0, 2.0f, 20.0f, 500.0f, 999.0f, 0, 0,
                     0,    0,    2.0f,  0,     6.0f, 15.0f, 3.0f, 0.063f, 0.063f, 0.2f, 0.063f, 0, 0, 0, 0.7f, 0.0165f};
  // The real values go in first, with 0 holding the place of the integer words.
  for (int k = 1; k <= 32; ++k) LLDEFC.R(k) = r[k - 1];
  const int ints[][2] = {{5, 20}, {10, 20}, {15, 20}, {16, 2}, {17, 2}, {18, 4}, {20, 3}, {28, 2}, {29, 2}, {30, 0}};
  // The integers must follow the real loop, which would otherwise overwrite them. Storing 20 as a
  // real would leave a quite different bit pattern for a reader of the integer view.
  for (const auto& p : ints) LLDEFC.I(p[0]) = p[1];
}

}  // namespace

// Registers two cards and sets their defaults in the same real-then-integer order as
// defaults_defc. The mode words 18 to 34 all start switched on.
void LLFFTP() {
  mixed("LLCUTP", LLCUTP);
  FFKEY("LLPATP", LLCTTP.at(lltp::kModes), 17, "INTEGER");
  const float r[] = {0, 0.8f, 0.7f, 1.05f, 0.25f, 0.18f, 0.9f, 0.8f, 0.5f, 20.0f, 0, 0, 0, 0, 15.0f, 35.0f, 0.005f, 0};
  for (int k = 1; k <= 18; ++k) LLCUTP.R(k) = r[k - 1];
  const int ints[][2] = {{1, 0}, {11, 7}, {12, 16}, {13, 1}, {14, 3}, {18, 4}};
  for (const auto& p : ints) LLCUTP.I(p[0]) = p[1];
  for (int k = 18; k <= 34; ++k) LLCTTP.I(k) = 1;
}

// Registers the cards and fills in the defaults. It has to run before the cards are read, since a
// later call would reset what they changed; LLSETR then evaluates the options.
void LLINIT() {
  // The name is padded to exactly 12 characters without a terminator, so readers must pass the
  // length, as LLSETR does.
  std::memcpy(LLNAME, "HISTO       ", 12);
  // Option words start as blanks, not zero, because they are compared as text; a blank word
  // matches no option name.
  for (int k = 1; k <= 16; ++k) LLCONS.I(k) = kBlank;
  FFKEY("LLSTEER", LLCONS.at(llc::kSteer), 16, "MIXED");
  for (int k = 17; k <= 32; ++k) LLCONS.I(k) = 0;
  for (int k = 17; k <= 22; ++k) LLNTUP.I(k) = 0;
  for (int k = 1; k <= 6; ++k) LLNTUP.I(k) = kBlank;
  FFKEY("LLNTUP", LLNTUP.at(lln::kOptions), 6, "MIXED");

  mixed("LLDEFC", LLDEFC);
  defaults_defc();
  mixed("LLDEFE", LLDEFE);
  {
    const float r[] = {6.0f, 2.0f, 0.1f, 0.2f, 0, 0.99f, 1.0f, 6.0f, 2.0f, 0.15f, 0.15f};
    for (int k = 1; k <= 11; ++k) LLDEFE.R(k) = r[k - 1];
    // Word 5 is an integer, so it is set after the real loop has passed over it.
    LLDEFE.I(5) = 2;
  }
  mixed("LLCUCD", LLCUCD);
  LLCUCD.I(1) = 1;
  LLCUCD.I(2) = 999;
  mixed("LLCUEC", LLCUEC);
  LLCUEC.I(1) = 2;
  LLCUEC.R(2) = -0.9f;
  mixed("LLCUME", LLCUME);
  LLCUME.I(1) = 4;
  LLCUME.R(2) = 20.0f;
  mixed("LLUSEL", LLUSEL);
  for (int k = 1; k <= 5; ++k) LLUSEL.R(k) = 0.0f;
  mixed("LLCUQQ", LLCUQQ);
  LLCUQQ.I(1) = 999;
  LLCUQQ.I(2) = 999;
  LLCUQQ.I(3) = 18;
  mixed("LLCUCO", LLCUCO);
  {
    const float r[] = {10.0f, 30.0f, 999.0f, -999.0f, 0, -10.0f, 10.0f, 0, 0.6f, 50.0f, 0.08f, 10.0f, 0};
    for (int k = 1; k <= 13; ++k) LLCUCO.R(k) = r[k - 1];
    // Words 5, 8 and 13 are integers, and their zeros in the table above are only place holders.
    LLCUCO.I(5) = 1;
    LLCUCO.I(8) = 1;
    LLCUCO.I(13) = 6;
  }
  FFKEY("LLUVET", LLVETU.at(lltp::kUvet), 5, "MIXED");
  for (int k = 1; k <= 5; ++k) LLVETU.R(k) = 0.0f;
  mixed("LLCUBH", LLCUBH);
  {
    const float r[] = {0.9763f, 0.2f, 0.85f, 0.85f, 0.5f, 0.4f, 0.3f, 0.3f, 0.8f, 0.7f, 0.5f, 0.5f, 10.0f};
    for (int k = 1; k <= 13; ++k) LLCUBH.R(k) = r[k - 1];
  }
  mixed("LLCUMP", LLCUMP);
  {
    const float r[] = {0, 0.95f, 999.0f, 0, 999.0f, 0.6f, 0, -999.0f, 0, 0, 0.03f, 0.05f, 0.05f};
    for (int k = 1; k <= 13; ++k) LLCUMP.R(k) = r[k - 1];
    // Five words of this block are integers. The real 0 and the integer 0 have the same bits, but
    // word 4 is listed too so that the table shows its type.
    LLCUMP.I(1) = 2;
    LLCUMP.I(4) = 0;
    LLCUMP.I(7) = 1;
    LLCUMP.I(9) = 999;
    LLCUMP.I(10) = 1;
  }
  LLFFTP();
  mixed("LLCULL", LLCULL);
  LLCULL.R(1) = 999.0f;
  mixed("LLCUEP", LLCUEP);
  {
    const float r[] = {0,     0,    0,     0,     0.97f, 0.7f, 0.82f, 0.77f, 0.71f, 0.0f,   0.4f,
                       0.4f,  0.4f, 0.4f,  0.2f,  0.2f,  0.2f, 0.2f,  999.0f, 999.0f, 999.0f, 0.8f,
                       0.7f,  0.7f, 0.7f,  999.0f, 10.0f, 2.0f, 0.2f,  5.0f,  10.0f, 1.0f,  0.0f};
    for (int k = 1; k <= 33; ++k) LLCUEP.R(k) = r[k - 1];
    // The first four words are integers and replace the zeros just written.
    LLCUEP.I(1) = 8;
    LLCUEP.I(2) = 8;
    LLCUEP.I(3) = 0;
    LLCUEP.I(4) = 25;
  }
  FFKEY("LLUCLA", LLCLAU.at(lltp::kUcla), 5, "MIXED");
  for (int k = 1; k <= 5; ++k) LLCLAU.R(k) = 0.0f;

  enter_banner("LL", "LL      2.14/01   020403");
}

// The set-up steps of the arrays, preselections, vetoes and classes that
// need none.
void LLIFIL() {}
void LLISCD() {}
void LLISEC() {}
void LLISME() {}
void LLISUS() {}
void LLIVQQ() {}
void LLIVUS() {}
void LLICLL() {}
void LLICUS() {}

namespace {

// An option may stand in any of the 16 words; a positive result means that it was found.
bool steer(const char* opt) { return JUCOMP(opt, LLCONS.at(llc::kSteer), 16) > 0; }
bool ntup(const char* opt) { return JUCOMP(opt, LLNTUP.at(lln::kOptions), 6) > 0; }

// Prints the notice on unit 6 and ends the job, so code after a call is not reached.
[[noreturn]] void no_tau_ntuple() {
  const std::string stars(48, '*');
  const char* lines[] = {"",
                         stars.c_str(),
                         " WARNING: due to illegal ID calls you can not",
                         "   produce TAU ntuples with the standard LL202",
                         "   library. Please instead include the following",
                         "   patchy cards in your job cradle:",
                         "     +USE,LLID.",
                         "     +USE,P=LLKERN,T=E,D=LLICTP,LLMUFI.",
                         "     +USE,P=LLKERN,T=E,D=LLGCNV,LLMCGC.",
                         "     +PAM,15,T=ATTACH,T=CARDS. LL202",
                         "   And include id and bt in your link command",
                         " SORRY for any inconvenience this causes you",
                         stars.c_str(),
                         ""};
  for (const char* l : lines) fortran::uwrite_line(6, l);
  framework::stop_job(-1);
}

}  // namespace

// Turns the option words into flags, books the histograms and runs the set-up steps of the parts
// switched on. The cards must have been read by then.
void LLSETR() {
  // NULL overrides the other options: nothing is booked, no set-up step runs and no summary is
  // printed.
  if (steer("NULL")) {
    LLCONS.I(llc::kNull) = 1;
    REPORT("LLSETR", 1, Severity::info, "LL processing switched off by NULL option on LLSTEER");
    return;
  }
  struct Opt {
    const char* name;
    int word;
  };
  // The order of the table counts: JOIN comes before JOIZ and CONV before CONZ, so the cancelling
  // option wins when both are given.
  static constexpr Opt kOpts[] = {{"NTUP", llc::kNtup}, {"NOUT", llc::kNout}, {"FILL", llc::kFill},
                                  {"SELE", llc::kSele}, {"VETO", llc::kVeto}, {"CLAS", llc::kClas},
                                  {"SKIP", llc::kSkip}, {"HOTC", llc::kHotc}, {"STAT", llc::kStat},
                                  {"TRIG", llc::kTrig}, {"FDCL", llc::kFdcl}, {"JOIN", llc::kJoin},
                                  {"CONV", llc::kConv}, {"JOIZ", llc::kJoiz}, {"CONZ", llc::kConz}};
  int found = 0;
  for (const Opt& o : kOpts) {
    if (!steer(o.name)) continue;
    ++found;
    LLCONS.I(o.word) = 1;
    switch (o.word) {
      // Some options imply others: NOUT needs the ntuple flag, and selection, vetoes and classes
      // each need FILL.
      case llc::kNout: LLCONS.I(llc::kNtup) = 1; break;
      case llc::kSele:
      case llc::kVeto:
      case llc::kClas: LLCONS.I(llc::kFill) = 1; break;
      case llc::kJoiz: LLCONS.I(llc::kJoin) = 0; break;
      case llc::kConz: LLCONS.I(llc::kConv) = 0; break;
      default: break;
    }
  }
  // The defaults apply only when no known option was given. A card with JOIZ alone counts as one,
  // so none of the default flags is set.
  if (found == 0) {
    REPORT("LLSETR", 2, Severity::info, "Using default options for LL event selection");
    for (int w : {llc::kFill, llc::kSele, llc::kVeto, llc::kClas, llc::kSkip, llc::kStat, llc::kJoin})
      LLCONS.I(w) = 1;
  }
  static constexpr Opt kNtups[] = {{"NVET", lln::kNvet}, {"NCBH", lln::kNcbh}, {"NCMP", lln::kNcmp},
                                   {"NCTP", lln::kNctp}, {"NCEP", lln::kNcep}, {"DATA", lln::kData}};
  int nfound = 0;
  for (const Opt& o : kNtups)
    if (ntup(o.name)) {
      LLNTUP.I(o.word) = 1;
      ++nfound;
    }
  // Naming an ntuple option switches NTUP on. NTUP without one selects all five ntuples, NCTP
  // among them, so the next test ends the job; NTUP with NVET alone goes on.
  if (nfound > 0) LLCONS.I(llc::kNtup) = 1;
  else if (LLCONS.I(llc::kNtup) == 1)
    for (int w : {lln::kNvet, lln::kNcbh, lln::kNcmp, lln::kNctp, lln::kNcep}) LLNTUP.I(w) = 1;
  if (LLCONS.I(llc::kNtup) == 1 && LLNTUP.I(lln::kNctp) == 1) no_tau_ntuple();

  if (LLCONS.I(llc::kNtup) == 1 || LLCONS.I(llc::kStat) == 1) {
    hbook::enter_directory("LL");
    // The limits 0.5 to 18.5 centre each of the 18 bins on an integer, so step number k falls in
    // bin k.
    if (LLCONS.I(llc::kStat) == 1) HBOOK1(1, "LL: event selection statistics", 18, 0.5f, 18.5f, 0.0f);
    if (LLCONS.I(llc::kNtup) == 1) {
      std::string top(LLNAME, 12);
      // Strips the padding, so the directory path becomes //HISTO. An all-blank name would give an
      // empty string.
      top.erase(top.find_last_not_of(' ') + 1);
      HCDIR("//" + top, " ");
      // Without the histogram file the directory is not made in another.
      std::string now;
      HCDIR(now, "R");
      if (now == "//" + top) HMDIR("LL", "S");
    }
    // Returns to the memory directory, so later bookings do not land in LL or in the file.
    HCDIR("//PAWC", " ");
  }
  LLIFIL();
  // Set-up steps run only for the parts that are switched on, while LLIFIL above runs in each case
  // except NULL.
  if (LLCONS.I(llc::kSele) == 1) {
    LLISCD();
    LLISEC();
    LLISME();
    LLISUS();
  }
  if (LLCONS.I(llc::kVeto) == 1) {
    LLIVQQ();
    LLIVCO();
    LLIVUS();
  }
  if (LLCONS.I(llc::kClas) == 1) {
    LLICBH();
    LLICEP();
    LLICMP();
    LLICTP();
    LLICLL();
    LLICUS();
  }
  // The summary comes last, when the options and their implied flags are settled.
  LLPCUT(CRO.I(cro::kPrintUnit));
}
