// The express line's set-up: the data cards with their defaults, the
// express-line defaults of the lepton-pair and muon-identification
// packages, the option cards, the steering box, the central-track ntuple
// and the end-of-job summary.
#include <cctype>
#include <cstring>
#include <string>

#include "ffread/ffread.hpp"
#include "fortran/format.hpp"
#include "fortran/hollerith.hpp"
#include "fortran/units.hpp"
#include "framework/framework.hpp"
#include "hbook/hbook.hpp"
#include "io/io.hpp"
#include "physics/eflow/eflow.hpp"
#include "physics/leptons/leptons.hpp"
#include "physics/pid/bt.hpp"
#include "physics/pid/pid.hpp"
#include "physics/selection/hi.hpp"
#include "fortran/job_state.hpp"

namespace {

using fortran::F;
using fortran::I;
// Prepares the express line in two stages, one on each side of the reading of the data cards, and
// prints the totals at the end. HIINIT stores the defaults and gives FFREAD the address of each
// steering word, so that a card simply overwrites its default. HISETR then turns the option words
// collected in HIHOLL into numbers in HIFLAG, prints the settings and has HIFFNT book the ntuples.
// Marks in HIFLAG keep either stage from running twice, and hi::reset clears them. HIFIN works on
// the counters gathered in HIEPAR.
constexpr int32_t kBlank = fortran::hollerith("    ");

// Each name must keep its 13 characters, because flow_name finds a name by multiplying the flow
// number by 13. Entry 0 stands for the part that belongs to no flow.
const char* const kFlowNames[5] = {"Basic quan.  ", "GCE+++ Ecal  ", "GCE+++ Full  ", "Matching Ecal", "Matching Full"};
// The position plus one is the flow number, so the order must agree with kFlowNames and with the
// code list in HIFFNT.
const std::string kFlowCodes[4] = {"GE", "GF", "ME", "MF"};
const std::string kAlgCodes[2] = {"T", "D"};
// HISETR looks up only the first four entries, so the fifth cannot be chosen by name on a card.
const std::string kClasses[5] = {"ALL ", "BXR ", "GPMH", "TKMH", "HIMS"};
// Entry k, counted from 1, belongs to the counter in HIEPAR word 4 + k. A change of order here
// would put the wrong label on the counts in HIFIN.
const char* const kReasons[15] = {"Charged multiplicity",       "Fraction of good CT tracks",
                                  "Maximum Dt0 for two tracks", "Energy in forward detector",
                                  "Energy in silicon tungsten", "Fraction of forward EC energy",
                                  "Isolated gamma killer",      "Loose (ECAL only): Pt min.",
                                  "Cosine (Pmis)",              "Acoplanarity",
                                  "Energy in backward cone",    "Tight (ECAL+HCAL): Pt min.",
                                  "Cosine (Pmis)",              "Mvis/Evis",
                                  "Energy in backward cone"};

// Links a card name to the first of n consecutive words that receive its values. FFREAD writes
// through this address later, so it has to point into storage that lasts.
struct Card {
  const char* name;
  int32_t* word;
  int n;
};

}  // namespace

// The names start at byte 18, after two algorithm names of 8 characters and two letters; flow 2 is
// at 18 + 26 = 44. They are there only after HIINIT. A number out of range gives 13 blanks, which
// keeps printed columns in line.
std::string hi::flow_name(int f) { return f >= 0 && f <= 4 ? std::string(HINAME + 18 + 13 * f, 13) : std::string(13, ' '); }
// Splits the first 16 bytes of HINAME into two names of 8 characters, again with blanks of the
// same width for other numbers.
std::string hi::algorithm_name(int k) { return k >= 1 && k <= 2 ? std::string(HINAME + 8 * (k - 1), 8) : std::string(8, ' '); }
const char* hi::reason_name(int k) { return k >= 1 && k <= 15 ? kReasons[k - 1] : ""; }
// Clearing HIFLAG also removes the marks of HIINIT and HISETR, so a new job can go through both
// stages again. The cut blocks HIPCUT and HIAPAR and the option words in HIHOLL are not cleared
// here; HIINIT writes their defaults.
void hi::reset() {
  HIFLAG.clear();
  HIEPAR.clear();
  HINTUP.clear();
  HIANAL.clear();
  HI2MTC.clear();
  HIGAMM.clear();
  HIGNPR.clear();
  HIAA2J.clear();
  HISPL2.clear();
  HISCRT.clear();
  forget_first_call();
}
XTAVO_JOB_RESET(hi::reset, kProcessor)
std::string hi::flow_code(int f) { return f >= 1 && f <= 4 ? kFlowCodes[f - 1] : std::string("  "); }

void HIINIT() {
  // A second call would put the defaults back over values already read from cards, so it stops
  // here with a warning.
  if (HIFLAG.I(hif::kInitDone) == hif::kInitMark) {
    REPORT("HIINIT", 1, Severity::warning, "Why two calls to HIINIT?");
    return;
  }
  enter_banner("HI", "HI      2.07/01   020403", kLibraryDate, 20403);
  HIFLAG.I(hif::kInitDone) = hif::kInitMark;
  // The mark is tested again after GCINIT to see whether the call really took effect; if not, an
  // error is reported and the set-up continues.
  if (GCCOM.I(gccom::kInitDone) != gccom::kInitMark) {
    GCINIT();
    if (GCCOM.I(gccom::kInitDone) != gccom::kInitMark)
      REPORT("HIINIT", 1, Severity::error, "GC library is not loaded. This can NOT work");
  }
  for (int k = 1; k <= 8; ++k) HIPCUT.I(k) = 0;
  // These are the run counters: words 2-4 hold the event classes and words 5-19 the fifteen
  // rejection reasons.
  for (int k = 2; k <= 19; ++k) HIEPAR.I(k) = 0;
  // The constant names.
  std::string names = "Thrust  Durham  TD";
  for (const char* f : kFlowNames) names += f;
  names += "  GEGFMEMF";
  for (const std::string& c : kClasses) names += c;
  // Copies as many bytes as HINAME has, so the joined string, 113 characters here, must not be
  // shorter than that array.
  std::memcpy(HINAME, names.data(), sizeof HINAME);
  static const char* const kBlocks[16] = {"ADMI", "GNPR", "EFLO", "SHAP", "GAMM", "LEPT", "LEPJ", "SPL2",
                                          "AA2J", "ROFE", "KFIT", "BTAG", "LOWM", "JETS", "USER", "MCAR"};
  // Names are padded with blanks to 24 characters, of which HIFFNT uses the first four. The order
  // sets the block numbers 1-16 that the switch tables below and the tables in HIFFNT share.
  for (int b = 0; b < 16; ++b) {
    std::memset(HINTUH[b], ' ', 24);
    std::memcpy(HINTUH[b], kBlocks[b], 4);
  }
  const int on1[16] = {1, 1, 0, 0, 1, 1, 0, 0, 1, 0, 0, 1, 0, 0, 1, 1};
  const int on2[16] = {0, 0, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 0, 0};
  // The first switch gives the default of variant 0 and the second says whether flow codes may
  // follow the block name. For GAMM, block 5, these are words 491 and 507, both 1.
  for (int b = 0; b < 16; ++b) HINTUP.I(487 + b) = on1[b], HINTUP.I(503 + b) = on2[b];
  // Defaults.
  const int fl[][2] = {{1, 2}, {3, 2}, {4, 2}, {5, 2}, {6, 3}, {7, 3}, {8, 3}, {9, 10}, {10, 2}, {11, 1}, {12, 1},
                       {13, 1}, {16, 0}, {17, 0}, {18, 1}, {19, 0}, {20, 0}, {21, 2}, {22, 0}};
  // Pairs of word and value, because the defaulted words are not contiguous: 2, 14 and 15 are not
  // in the list.
  for (const auto& d : fl) HIFLAG.I(d[0]) = d[1];
  HIEPAR.I(hiep::kLnctm) = 2;
  const float ep[] = {2.0f, 0.2f, 5.0f, 0.2f, 15.0f, 8.0f, 4.0f, 0.9f, 10.0f, 2.0f, 5.0f, 0.7f, 0.1f, 2.0f};
  // The values are assigned purely by position, the first to word 20 and the last to word 33, so
  // inserting one would shift those after it.
  for (int k = 0; k < 14; ++k) HIEPAR.R(20 + k) = ep[k];
  HIPCUT.I(hipc::kCtmi) = 1;
  const float pc[] = {0, 0, 0.2f, 0, 0.9f, 1.0f, 0};
  for (int k = 0; k < 7; ++k) HIPCUT.R(10 + k) = pc[k];
  const float ap[] = {2.0f,    0.93969f, 0.5f, 0.9f, 0.9063f, 0.96952f, 0.93969f, 0.866f, 2.5f,  5.0f, 0.85f,
                      0.9f,    0.9659f,  0.99144f, 0.99144f, 0.99619f, 1.0f, 5.0f, 0,      5.0f,  1.15f,
                      1.0f,    0,        0,    0,    2.0f,    1.5f,    1.5f,    1.78f,  2.0f,  0.005f};
  for (int k = 0; k < 31; ++k) HIAPAR.R(1 + k) = ap[k];
  // The integer words of this block follow the loop over the real values, which would otherwise
  // overwrite those lying in words 1-31.
  HIAPAR.I(hiap::kKfmmin) = 0;
  HIAPAR.I(hiap::kKfscam) = 1;
  HIAPAR.I(hiap::kBtagtp) = 1;
  HIAPAR.I(hiap::kLowmma) = 10;
  // Blank is the sign that no card was given: HISETR then leaves the numeric default alone.
  for (int k = 1; k <= 4; ++k) HIHOLL.I(k) = kBlank;
  // The cards.
  const Card ints[] = {{"HIDEBUG", HIFLAG.at(hif::kDebug), 1},    {"HIOSEL", HIFLAG.at(hif::kOsel), 1},
                       {"HILOWMMA", HIAPAR.at(hiap::kLowmma), 1}, {"HIBTAGTP", HIAPAR.at(hiap::kBtagtp), 1},
                       {"HINXJETS", HIFLAG.at(hif::kNxjets), 1},  {"HICTMI", HIPCUT.at(hipc::kCtmi), 1},
                       {"HICONV", HIFLAG.at(hif::kConv), 1},      {"HIMUID", HIFLAG.at(hif::kMuid), 1},
                       {"HIELID", HIFLAG.at(hif::kElid), 1},      {"HINGAM", HIFLAG.at(hif::kNgam), 1},
                       {"HINLEPT", HIFLAG.at(hif::kNlept), 1},    {"HINLEPJ", HIFLAG.at(hif::kNlepj), 1},
                       {"HINLJANG", HIFLAG.at(hif::kNljang), 1},  {"HIWLJANG", HIFLAG.at(hif::kWljang), 1},
                       {"HIPRNT", HIFLAG.at(hif::kPrnt), 1},      {"HIMCTYPE", HIFLAG.at(hif::kMctype), 1},
                       {"HIKFMMIN", HIAPAR.at(hiap::kKfmmin), 1}, {"HIMTMT", HIFLAG.at(hif::kMtmt), 1},
                       {"HILNCTM", HIEPAR.at(hiep::kLnctm), 1}};
  // Only addresses are registered here; the defaults must already be in place, since a card that
  // is absent leaves its word untouched.
  for (const Card& c : ints) FFKEY(c.name, c.word, c.n, "INTEGER");
  FFKEY("HIKFSCAM", HIAPAR.at(hiap::kKfscam), 1, "MIXED");
  const Card reals[] = {{"HIPLJMIN", HIAPAR.at(hiap::kPljmin), 1}, {"HIPTEVMI", HIPCUT.at(hipc::kPtevmi), 1},
                        {"HIPTJMIN", HIAPAR.at(hiap::kPtjmin), 1}, {"HIETHR0", HIAPAR.at(hiap::kEthr0), 1},
                        {"HIYCUTLJ", HIAPAR.at(hiap::kYcutlj), 1}, {"HIMTAUMA", HIAPAR.at(hiap::kMtauma), 1},
                        {"HIMCTAUM", HIAPAR.at(hiap::kMctaum), 1}, {"HIKFJMAS", HIAPAR.at(hiap::kKfjmas), 1},
                        {"HIKFESCA", HIAPAR.at(hiap::kKfesca), 1}, {"HIKFERRO", HIAPAR.at(hiap::kKferro), 1},
                        {"HIKFERRS", HIAPAR.at(hiap::kKferrs), 1}, {"HIKFEMIN", HIAPAR.at(hiap::kKfemin), 1},
                        {"HIEFDMAX", HIPCUT.at(hipc::kEfdmax), 1}, {"HIESWMAX", HIPCUT.at(hipc::kEswmax), 1},
                        {"HILCTRAT", HIPCUT.at(hipc::kLctrat), 1}, {"HICOSEFW", HIPCUT.at(hipc::kCosefw), 1},
                        {"HIEGMIN", HIAPAR.at(hiap::kEgmin), 1},   {"HICOSIGA", HIAPAR.at(hiap::kCosiga), 1},
                        {"HIWCONV", HIAPAR.at(hiap::kWconv), 1},   {"HIWELID", HIAPAR.at(hiap::kWelid), 1},
                        {"HICOSILE", HIAPAR.at(hiap::kCosile), 1}, {"HICOSTRA", HIAPAR.at(hiap::kCostra), 1},
                        {"HICOSDIR", HIAPAR.at(hiap::kCosdir), 1}, {"HICOSINN", HIAPAR.at(hiap::kCosinn), 2},
                        {"HIMLEPMA", HIAPAR.at(hiap::kMlepma), 1}, {"HIPLEPMI", HIAPAR.at(hiap::kPlepmi), 1},
                        {"HIELINN", HIAPAR.at(hiap::kElinn), 2},   {"HILCTRA", HIEPAR.at(hiep::kLctra), 1},
                        {"HILFDMA", HIEPAR.at(hiep::kLfdma), 1},   {"HILSWMA", HIEPAR.at(hiep::kLswma), 1},
                        {"HILEEFD", HIEPAR.at(hiep::kLeefd), 1},   {"HILEEFWD", HIPCUT.at(hipc::kLeefwd), 1},
                        {"HIEFLFWD", HIPCUT.at(hipc::kEflfwd), 1}, {"HILGAMA", HIEPAR.at(hiep::kLgama), 1},
                        {"HILMDT0", HIEPAR.at(hiep::kLmdt0), 1},   {"HILPTMI", HIEPAR.at(hiep::kLptmi), 1},
                        {"HILCPMI", HIEPAR.at(hiep::kLcpmi), 1},   {"HILACOP", HIEPAR.at(hiep::kLacop), 1},
                        {"HITPTMI", HIEPAR.at(hiep::kTptmi), 1},   {"HITCTMI", HIEPAR.at(hiep::kTctmi), 1},
                        {"HITVMRA", HIEPAR.at(hiep::kTvmra), 1},   {"HITEBAK", HIEPAR.at(hiep::kTebak), 1},
                        {"HILEBAK", HIEPAR.at(hiep::kLebak), 1}};
  // HICOSINN and HIELINN have a length of 2 and so fill two neighbouring words, whereas the others
  // take a single value.
  for (const Card& c : reals) FFKEY(c.name, c.word, c.n, "REAL");
  // The option cards go to HIHOLL and not straight to HIFLAG, because they carry letters. The
  // numeric default in HIFLAG therefore survives until HISETR has found a valid code.
  FFKEY("HIASEL", HIHOLL.at(hif::kAsel), 1, "MIXED");
  FFKEY("HIPREFLO", HIHOLL.at(hif::kPreflo), 1, "MIXED");
  FFKEY("HILJEFLO", HIHOLL.at(hif::kLjeflo), 1, "MIXED");
  FFKEY("HIPRJETM", HIHOLL.at(hih::kPrjetm), 1, "MIXED");
  for (int g = 0; g < 5; ++g) {
    const int first = hih::kNtuples + 33 * g;
    // An id of 0 makes HIFFNT skip the card. The 32 words behind it are blanked so that a short
    // card ends in blanks.
    HIHOLL.I(first) = 0;
    for (int k = 1; k <= 32; ++k) HIHOLL.I(first + k) = kBlank;
    FFKEY("HINTM" + std::to_string(g + 1), HIHOLL.at(first), 33, "MIXED");
  }
  FFKEY("HINTC", HIFLAG.at(hif::kNtc), 1, "INTEGER");
  // Called from here so that its cards are registered together with those above.
  HIINLO();
}

void HIINLO() {
  // The bits are added to whatever is selected already. They are the three selections that HIMTDF
  // later requests from IDPART for muons.
  IDMUCT.I(idmu::kSel) |= 256 | 1024 | 2048;
  IDMUCT.R(idmu::kChiH) = IDMUCT.R(idmu::kCphH) = IDMUCT.R(idmu::kCbsH) = 4.0f;
  IDMUCT.I(idmu::kHcal) = 1;
  for (int w : {llc::kSele, llc::kVeto, llc::kClas, llc::kSkip, llc::kStat, llc::kFdcl, llc::kJoin, llc::kConv})
    LLCONS.I(w) = 1;
  LLDEFC.R(21) = 0.1f;
  LLCUMP.R(3) = 0.99f;
  // Words 1-5 are switched on by default and belong, in this order, to the five logical cards
  // registered below.
  for (int k = 1; k <= 5; ++k) HILOFF.I(k) = 1;
  HILOFF.I(hilo::kNparts) = 150;
  HILOFF.I(hilo::kNec) = 30;
  HILOFF.I(hilo::kNhc) = 30;
  HILOFF.I(hilo::kGohi) = 0;
  const char* const logical[] = {"HIDOPARTS", "HIDOTRKS", "HIDOFD", "HIDOSIW", "HIDOMUSG"};
  // Card k of the list controls word k + 1, so HIDOPARTS is word 1 and HIDOMUSG word 5.
  for (int k = 0; k < 5; ++k) FFKEY(logical[k], HILOFF.at(k + 1), 1, "LOGICAL");
  FFKEY("HINPARTS", HILOFF.at(hilo::kNparts), 1, "INTEGER");
  FFKEY("HINEC", HILOFF.at(hilo::kNec), 1, "INTEGER");
  FFKEY("HINHC", HILOFF.at(hilo::kNhc), 1, "INTEGER");
  FFKEY("HIGOHI", HILOFF.at(hilo::kGohi), 1, "LOGICAL");
}

// Returns the position counted from 1, or 0 if nothing matches. The first match wins, so the order
// of the list decides when an abbreviation fits more than one entry.
int IHIOPC(const std::string& chopt, const std::string* list, int n) {
  for (int i = 0; i < n; ++i)
    if (RABBRE(list[i], chopt, 2)) return i + 1;
  return 0;
}

// Takes the option as a packed word and brings it to upper case without outer blanks before the
// search: "bxr " is looked up as "BXR". A word of blanks becomes an empty string, handled apart
// because there is no first character to cut from.
int IHIOPT(int32_t hopt, const std::string* list, int n) {
  std::string s = fortran::hollerith_text(hopt);
  for (char& c : s) c = char(std::toupper(static_cast<unsigned char>(c)));
  const size_t a = s.find_first_not_of(' ');
  s = a == std::string::npos ? std::string() : s.substr(a, s.find_last_not_of(' ') - a + 1);
  return IHIOPC(s, list, n);
}

// The tags fix the order in which the five values of a row must be filled.
void HIBNTC(int id) {
  HBOOKN(id, "Central Tracks", 5, "HISTO", 500, {"P", "Theta", "Phi", "NSi", "D0"});
}

namespace {

// HISETR replaces this unit with the job's print unit before it calls box.
int g_lun = 6;
void put(const std::string& s) { fortran::uwrite_line(g_lun, s); }
void frame() { put(" +" + std::string(90, '-') + "+"); }
// A framed line: its closing bar at column 78 (T78), over a longer text.
void row(const std::string& content) {
  // A short line is padded so that position 77 exists. In a longer one the bar overwrites the 76th
  // character of the content, since the left edge takes two places, and the rest stays behind it.
  std::string l = " |" + content;
  if (l.size() < 78) l.resize(78, ' ');
  l[77] = '|';
  put(l);
}
std::string f(const fortran::Desc& d) { return fortran::field(d); }

// Prints the settings in force, so it must follow the translation of the option words. It is not a
// pure printing routine: an invalid matching mode is corrected on the way.
void box() {
  const int cls = HIFLAG.I(hif::kAsel);
  frame();
  row("");
  row(std::string(15, ' ') + "Higgs / Supersymmetry Plaftorm. Version HI" + f(I(3, CRVER.I(181))) + "/" +
      f(I(2, 2, CRVER.I(182))));
  row("");
  // A class outside 1-5 is printed with its own number but the first name, which keeps the index
  // inside the array.
  row(" Events being studied:" + f(I(2, cls)) + "   " + kClasses[cls >= 1 && cls <= 5 ? cls - 1 : 0]);
  row(" Max fraction of ECAL energy beyond |cos(theta)|=" + f(F(4, 2, HIPCUT.R(hipc::kCosefw))) + ":" +
      f(F(4, 2, HIPCUT.R(hipc::kLeefwd))) + " ditto for Eflow:" + f(F(4, 2, HIPCUT.R(hipc::kEflfwd))));
  row(" Minimum Number of good tracks:" + f(I(2, HIPCUT.I(hipc::kCtmi))) + "   Minimum fraction of good tracks:" +
      f(F(4, 2, HIPCUT.R(hipc::kLctrat))));
  row(" Maximum energy on each side of FD:" + f(F(5, 1, HIPCUT.R(hipc::kEfdmax))) +
      "  SW:" + f(F(5, 1, HIPCUT.R(hipc::kEswmax))) + " Gev");
  row(" Minimum pT of the whole event:" + f(F(5, 1, HIPCUT.R(hipc::kPtevmi))) + " GeV/c");
  row("");
  row(" Preferred energy flow calculation :" + f(I(2, HIFLAG.I(hif::kPreflo))) + "   " + hi::flow_name(HIFLAG.I(hif::kPreflo)));
  row(" Second preferred energy flow      :" + f(I(2, HIFLAG.I(hif::kPreflo2))) + "   " + hi::flow_name(HIFLAG.I(hif::kPreflo2)));
  row(" Preferred jet splitting algorithm :" + f(I(2, HIFLAG.I(hif::kJetm))) + "   " + hi::algorithm_name(HIFLAG.I(hif::kJetm)));
  const int mt = HIFLAG.I(hif::kMtmt);
  // The mode indexes an array of three texts. Any other value is reported and set to 2, and HIGCE
  // and HIMTDF then work with the corrected mode.
  if (mt >= 0 && mt <= 2) {
    const char* what[3] = {"GCE", "MT", "MT for ECAL and GCE for the rest"};
    row(std::string(" Use matching method with ") + what[mt] + " quality cuts");
  } else {
    REPORT("HISETR", 10, Severity::error, fortran::format("Invalid HIMTMT parameter:", I(4, mt), "; reset to default"));
    HIFLAG.I(hif::kMtmt) = 2;
  }
  row("");
  row(" Isolated leptons according to algorithm" + f(I(2, 1)) + "  (LEPT)");
  row(f(I(2, HIFLAG.I(hif::kNlept))) + " Leptons at isolation:" + f(F(6, 3, HIAPAR.R(hiap::kCosile))));
  row(" Half-opening angles of cones for L-direction:" + f(F(6, 3, HIAPAR.R(hiap::kCosdir))) + " Ntracks:" +
      f(F(6, 3, HIAPAR.R(hiap::kCostra))));
  row(" Half opening angle of inner cones for 1/3 prongs:" + f(F(6, 3, HIAPAR.R(hiap::kCosinn))) +
      f(F(6, 3, HIAPAR.R(16))));
  row(" Emin" + f(F(5, 1, HIAPAR.R(hiap::kPlepmi))) +
      " Gev; fraction in inner cone:" + f(F(5, 2, HIAPAR.R(hiap::kElinn))) + f(F(5, 2, HIAPAR.R(12))));
  row(" Max Mass:" + f(F(5, 2, HIAPAR.R(hiap::kMlepma))) + " Gev");
  row(" Electron id flag:" + f(I(2, HIFLAG.I(hif::kElid))) + "  Weight:" + f(F(6, 2, HIAPAR.R(hiap::kWelid))) +
      "           Muon id flag:" + f(I(2, HIFLAG.I(hif::kMuid))));
  row("");
  row(" Isolated leptons according to algorithm" + f(I(2, 2)) + "  (JETS/LEPJ)");
  row(" Energy flow method for Lepton jet id:" + hi::flow_name(HIFLAG.I(hif::kLjeflo)));
  row(f(I(2, HIFLAG.I(hif::kNlepj))) + " Leptons from jet splitting into" + f(I(3, HIFLAG.I(hif::kNxjets))) + "; y-cut=" +
      f(F(5, 3, HIAPAR.R(hiap::kYcutlj))));
  row(f(I(2, HIFLAG.I(hif::kNljang))) + " Isolation angles:" + f(F(7, 4, HIAPAR.R(6))) + f(F(7, 4, HIAPAR.R(7))) +
      f(F(7, 4, HIAPAR.R(8))) + " Used for l-id:" + f(I(4, HIFLAG.I(hif::kWljang))));
  row(" Pmin for l:" + f(F(6, 2, HIAPAR.R(hiap::kPljmin))) + " for tau:" + f(F(6, 2, HIAPAR.R(hiap::kPtjmin))));
  row(" Max. charged/total tau mass:" + f(F(6, 2, HIAPAR.R(hiap::kMctaum))) + f(F(6, 2, HIAPAR.R(hiap::kMtauma))) +
      "   Extra cone energy:" + f(F(6, 2, HIAPAR.R(hiap::kEthr0))));
  row("");
  row(f(I(2, HIFLAG.I(hif::kNgam))) + " Isolated Gammas; Isolation cone:" + f(F(6, 3, HIAPAR.R(hiap::kCosiga))));
  row(" Emin:" + f(F(5, 1, HIAPAR.R(hiap::kEgmin))) + " Conversion finder:" + f(I(2, HIFLAG.I(hif::kConv))) +
      " Weight:" + f(F(4, 2, HIAPAR.R(hiap::kWconv))));
  row("");
  row(" Kinematic fits. Minimum jet charged mutltiplicity:" + f(I(2, HIAPAR.I(hiap::kKfmmin))));
  row(" Min jet energy:" + f(F(4, 1, HIAPAR.R(hiap::kKfemin))) + "    Jet mass:" + f(F(4, 1, HIAPAR.R(hiap::kKfjmas))));
  row(" Rescaling method :" + f(I(2, HIAPAR.I(hiap::kKfscam))));
  // Only the parameters used by the chosen method are shown: method 1 has its own error constant,
  // method 2 an error scale. Other values print neither.
  if (HIAPAR.I(hiap::kKfscam) == 1)
    row(" GCE energy scale:" + f(F(5, 2, HIAPAR.R(hiap::kKfesca))) + "  DE=" + f(F(6, 2, HIAPAR.R(hiap::kKferro))) +
        " * sqrE");
  else if (HIAPAR.I(hiap::kKfscam) == 2)
    row(" GCE energy scale:" + f(F(5, 2, HIAPAR.R(hiap::kKfesca))) +
        "  Error scale:" + f(F(5, 2, HIAPAR.R(hiap::kKferrs))));
  row("");
  frame();
}

// The first two characters of an option word, as typed.
std::string two(int32_t w) { return fortran::hollerith_text(w).substr(0, 2); }

}  // namespace

void HISETR() {
  // A forgotten HIINIT is made up for here, since everything below relies on its defaults and
  // names.
  if (HIFLAG.I(hif::kInitDone) != hif::kInitMark) {
    REPORT("HISETR", 1, Severity::warning, "You forgot to call HIINIT... I Do it for you");
    HIINIT();
  }
  if (HIFLAG.I(hif::kSetrDone) == hif::kSetrMark) {
    REPORT("HISETR", 2, Severity::warning, "Why two calls to HISETR?");
    return;
  }
  HIFLAG.I(hif::kSetrDone) = hif::kSetrMark;
  // The mark avoids a second GCSETR if the energy-flow package was already set up elsewhere in the
  // job.
  if (GCCOM.I(gccom::kSetrDone) != gccom::kSetrMark) GCSETR();
  BTSETR();
  auto invalid = [](int32_t w, const char* kind, int code) {
    REPORT("HISETR", code, Severity::error, "\"" + two(w) + "\" is an invalid " + kind + " method");
  };
  if (HIHOLL.I(hif::kPreflo) != kBlank) {
    // Only the first two characters are compared. An unknown code is reported and the flow number
    // already in HIFLAG stays.
    const int k = IHIOPC(two(HIHOLL.I(hif::kPreflo)), kFlowCodes, 4);
    if (k > 0) HIFLAG.I(hif::kPreflo) = k;
    else invalid(HIHOLL.I(hif::kPreflo), "energy flow", 3);
  }
  const int p = HIFLAG.I(hif::kPreflo);
  // The second flow is the other detector choice of the same method: 1 pairs with 2 and 3 with 4.
  // It is derived after the card has been applied, so that it follows the final preference.
  HIFLAG.I(hif::kPreflo2) = p % 2 == 1 ? p + 1 : p - 1;
  if (HIHOLL.I(hif::kLjeflo) != kBlank) {
    const int k = IHIOPC(two(HIHOLL.I(hif::kLjeflo)), kFlowCodes, 4);
    if (k > 0) HIFLAG.I(hif::kLjeflo) = k;
    else invalid(HIHOLL.I(hif::kLjeflo), "LJ energy flow", 3);
  }
  if (HIHOLL.I(hih::kPrjetm) != kBlank) {
    const int k = IHIOPC(two(HIHOLL.I(hih::kPrjetm)), kAlgCodes, 2);
    if (k > 0) HIFLAG.I(hif::kJetm) = k;
    else invalid(HIHOLL.I(hih::kPrjetm), "jet splitting", 4);
  }
  if (HIHOLL.I(hif::kAsel) != kBlank) {
    const int k = IHIOPT(HIHOLL.I(hif::kAsel), kClasses, 4);
    if (k > 0) HIFLAG.I(hif::kAsel) = k;
    else REPORT("HISETR", 5, Severity::error, "Invalid class of events to be studied");
  }
  // Must precede box, whose lines all go to this unit.
  g_lun = CRO.I(cro::kPrintUnit);
  box();
  // Without a histogram file there is no //HISTO to go to (HBOOK would
  // report it at every job).
  if (hbook::has_file_directory("//HISTO")) HCDIR("//HISTO", " ");
  // Comes after the flow numbers are settled, because the default variants of the blocks are taken
  // from them, and after the change of directory above.
  HIFFNT();
  // A card value of 0 or less books no track ntuple.
  if (HIFLAG.I(hif::kNtc) >= 1) HIBNTC(HIFLAG.I(hif::kNtc));
}

void HIFIN() {
  const int lun = CRO.I(cro::kPrintUnit);
  if (HIEPAR.I(2) > 0) {
    // The counters become cumulative in place, and the order matters: with 100, 30 and 20 in words
    // 2-4, loose becomes 50 and the total 150. A second call would add them again.
    HIEPAR.I(3) += HIEPAR.I(4);
    HIEPAR.I(2) += HIEPAR.I(3);
    fortran::uwrite_line(lun, "");
    fortran::uwrite_line(lun, "");
    fortran::uwrite_line(lun, " ++++++++ Express line: total" + f(I(6, HIEPAR.I(2))) + " loose" + f(I(6, HIEPAR.I(3))) +
                                  " tight" + f(I(6, HIEPAR.I(4))));
    fortran::uwrite_line(lun, "");
    fortran::uwrite_line(lun, " Rejected Reason");
    for (int k = 1; k <= 15; ++k) {
      std::string name = kReasons[k - 1];
      // Padding to 30 also cuts, so a longer reason would lose its end.
      name.resize(30, ' ');
      fortran::uwrite_line(lun, f(I(6, HIEPAR.I(4 + k))) + "   " + name);
    }
  }
  if (hbook::has_file_directory("//HISTO")) HCDIR("//HISTO", " ");
  // The ids are read from the card words and not from the list of booked ntuples; cards left at 0
  // or given a negative id are passed over.
  if (HIFLAG.I(hif::kPrnt) > 0)
    for (int g = 0; g < 5; ++g)
      if (HIHOLL.I(5 + 33 * g) > 0) HPRINT(HIHOLL.I(5 + 33 * g));
}
