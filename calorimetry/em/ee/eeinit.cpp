// The EE frame: banner, cards and bank descriptors, the run set-up with its
// process selection and parameter print, the event entry that runs the
// selected sub-processes in card order, the end of the job.
#include <string>

#include "calorimetry/em/ee/detail/eeutil.hpp"
#include "ffread/ffread.hpp"
#include "fortran/format.hpp"
#include "fortran/hollerith.hpp"
#include "hbook/hbook.hpp"

namespace {

using namespace ee::detail;
using fortran::F;
using fortran::X;

// The sub-processes by process number.
constexpr int kProcesses = 20;
// Entry p names process p + 1, so the order here and in the enum below must stay the same. EESETR
// compares these four-character words with the words of the EEBA card, and the first three are its
// default selection.
constexpr const char* kNames[kProcesses] = {"CAL ", "CLUS", "SPLC", "DRAW", "USER", "MONI", "TRIG",
                                            "ADCC", "PEDS", "LASE", "LEDS", "PARA", "BSEL", "BACA",
                                            "SMEA", "DUMC", "DUMG", "DUMP", "DUMR", "DEAD"};
enum Process { kCal = 1, kClus, kSplc, kDraw, kUser, kMoni, kTrig, kAdcc, kPeds, kLase, kLeds, kPara, kBsel,
               kBaca, kSmea, kDumc, kDumg, kDump, kDumr, kDead };

// Link 5 lies four words after the first ECC link, hence the + 4.
constexpr int kEECword = lk::kECCLinks + 4;   // /RCLINK/ word of EEC (ECC link 5)
constexpr int kEESword = 111;                 // /RCLINK/ word of EES (ECS link 5)

// Position of process k on the card, 0 when not selected.
int position(int eec, int k) { return ee::detail::iword(eec, k); }

// Stores reals only, in consecutive words from first on; an integer word in the middle of a card
// has to be set apart through eei.
void fill(int first, std::initializer_list<float> v) {
  int k = 1;
  for (float x : v) eer(first, k++) = x;
}

// Processes without a case here do nothing when their turn comes, though their presence on the
// card still steers EESETR, EEBAT or EEFIN. SMEA is two steps, EESMCR and then EERNEW.
void run(int k) {
  switch (k) {
    case kCal: return EECAL();
    case kClus: return EECLUS();
    case kSplc: return EESPLC();
    case kUser: return EEUSER();
    case kSmea: EESMCR(); return EERNEW();
    case kDumc: return EEDUMC();
    case kDumg: return EEDUMG();
    case kDump: return EEDUMP();
    case kDumr: return EEDUMR();
    case kDead: return EEDEAD();
    default: return;
  }
}

}  // namespace

void EEINIT() {
  enter_banner("EE", "EETAVO  2.36/01    02040");
  struct Key {
    const char* key;
    int word, n;
    const char* type;
  };
  static constexpr Key keys[] = {
      {"EEHI", eef::kHi, 3, "INTEGER"},        {"EEBA", eef::kBa, 20, "MIXED"},
      {"EECL", eef::kCl, 6, "MIXED"},          {"EEUS", eef::kUs, 50, "MIXED"},
      {"EEPA", eef::kPa, 10, "MIXED"},         {"EEBC", eef::kBc, 20, "MIXED"},
      {"EEDUMP", eef::kDump, 10, "MIXED"},     {"EEPR", eef::kPr, 10, "INTEGER"},
      {"EEAC", eef::kAc, 20, "MIXED"},         {"EEPE", eef::kPe, 10, "MIXED"},
      {"EELM", eef::kLm, 10, "MIXED"},         {"EELA", eef::kLa, 10, "MIXED"},
      {"EELE", eef::kLe, 10, "MIXED"},         {"EESM", eef::kSm, 10, "MIXED"},
      {"EEOCREAD", eef::kOcRead, 10, "MIXED"}, {"EEOCWRIT", eef::kOcWrit, 10, "MIXED"},
      {"EEBHABHA", eef::kBhabha, 20, "MIXED"}, {"EECAL", eef::kCal, 10, "MIXED"},
      {"EEMONI", eef::kMoni, 10, "INTEGER"},   {"EEDEAD", eef::kDead, 10, "MIXED"},
      {"EEPBINS", eef::kPbins, 200, "REAL"},   {"EETRIG", eef::kTrig, 10, "INTEGER"},
  };
  // FFREAD is told here where each card's words live, so a card read later overwrites the defaults
  // set below and words it does not give keep them.
  for (const Key& k : keys) FFKEY(k.key, EECFFR.at(k.word), k.n, k.type);

  // The clear must come before the defaults, or it would wipe them.
  EECFFR.clear();
  const int32_t blank = fortran::hollerith("    ");
  for (int k = 1; k <= 20; ++k) eei(eef::kBa, k) = blank;
  fill(eef::kCl, {0.06f, 0.04f, 0.7f, 0.5f});
  // Word 5 is an integer among reals. EESETR converts it when it fills EECU, whose words are all
  // read as reals.
  eei(eef::kCl, 5) = 3;
  eer(eef::kCl, 6) = 50.0f;
  fill(eef::kPa, {10.0f, 35.0f});
  eer(eef::kPa, 5) = 20.0f;
  fill(eef::kBc, {30.0f, 10.0f});
  eei(eef::kBc, 3) = 10, eei(eef::kBc, 4) = 10;
  eer(eef::kBc, 5) = 12.5f, eer(eef::kBc, 6) = 30.0f;
  eei(eef::kBc, 9) = 5;
  for (int k = 1; k <= 4; ++k) eei(eef::kDump, k) = 1;
  eei(eef::kDump, 5) = fortran::hollerith("CHGE");
  eer(eef::kAc, 3) = 2.5f, eei(eef::kAc, 4) = 50;
  // Common layout of four cards: reals in words 1, 2, 3 and 5, the integer 50 in word 4. The EEPE
  // call below gives 25.0, 200.0, 3.0, 50, 4.0.
  auto five = [](int first, float a, float b, float c, float e) {
    fill(first, {a, b, c});
    eei(first, 4) = 50;
    eer(first, 5) = e;
  };
  five(eef::kPe, 25.0f, 200.0f, 3.0f, 4.0f);
  five(eef::kLm, 0.5f, 3.0f, 0.2f, 0.05f);
  five(eef::kLa, 0.2f, 3.0f, 0.2f, 0.1f);
  five(eef::kLe, 40.0f, 850.0f, 5.0f, 0.05f);
  eei(eef::kSm, 1) = 2, eer(eef::kSm, 2) = 0.0f, eer(eef::kSm, 3) = 0.017f;
  eei(eef::kOcRead, 8) = fortran::hollerith("AAAA");
  eei(eef::kOcWrit, 8) = fortran::hollerith("AAAA");
  eei(eef::kBhabha, 1) = 1;
  // Starts one word further on, because word 1 is the integer set just above; the five reals land
  // in words 2 to 6.
  fill(eef::kBhabha + 1, {15.0f, 15.0f, 12.5f, 30.0f, 90.0f});
  eer(eef::kCal, 5) = 0.2f, eer(eef::kCal, 6) = 0.0f;
  eei(eef::kMoni, 1) = 1;
  fill(eef::kDead, {2.0f, 0.0f, 15.2f, 3.0f, 13.0f});

  // Declares the common as a ZEBRA link area, so that its links are kept up to date when banks are
  // moved; the links from kEERA on are reference links.
  MZLINK(ixstor(), "/EELINK/", EELINK.I(eel::kW1), EELINK.I(eel::kEERA), EELINK.I(28));

  for (int b = 0; b < 9; ++b) {
    const auto bank = static_cast<eebank::Bank>(b);
    const ee::detail::Descriptor& d = ee::detail::descriptor(bank);
    EEBNKD.I(eebank::word(bank, 1)) = fortran::hollerith(d.name);
    EEBNKD.I(eebank::word(bank, 2)) = d.nl;
    EEBNKD.I(eebank::word(bank, 3)) = d.ns;
    EEBNKD.I(eebank::word(bank, 4)) = d.nd;
    // A descriptor with io 0 has no fixed I/O characteristic and takes the one from ioch_4i_f.
    EEBNKD.I(eebank::word(bank, 5)) = d.io == 0 ? ee::detail::ioch_4i_f() : d.io;
  }
}

// Turns the EEBA card into the EEC bank, where word k holds the card position of process k. A card
// with CLUS then CAL gives word 2 = 1 and word 1 = 2, and EEBAT runs the processes by these
// positions.
void EESETR() {
  int n = 0;
  GETNUM(EECFFR.at(eef::kBa), n);
  const bool by_default = n == 0;
  if (by_default) {
    for (int k = 0; k < 3; ++k) eei(eef::kBa, k + 1) = fortran::hollerith(kNames[k]);
    // Counted again so that n covers the three names just written; the loops below run up to n.
    GETNUM(EECFFR.at(eef::kBa), n);
  }
  std::string text;
  for (int i = 1; i <= n; ++i) text += fortran::hollerith_text(eei(eef::kBa, i)) + " ";
  text += "processes selected ";
  if (by_default) text += "(default)";
  REPORT("EESETR", 3, Severity::info, text);

  const int ecc = alive(RCLINK.I(lk::kECC));
  if (ecc == 0) return REPORT("EESETR", 1, Severity::error, "ECC bank not found");
  // A reference to the link word, not a copy of the address, so later uses see the link's current
  // value after further bookings.
  int32_t& eec = RCLINK.I(kEECword);
  eec = ee::detail::book(ixcons(), RCLINK.I(lk::kECC), 5, eebank::kEEC);
  for (int i = 1; i <= n; ++i) {
    const int32_t w = eei(eef::kBa, i);
    int k = 0;
    for (int p = 0; p < kProcesses && k == 0; ++p)
      if (w == fortran::hollerith(kNames[p])) k = p + 1;
    // An unknown name leaves a gap and the later positions are not renumbered: CAL, XXXX, CLUS
    // gives positions 1 and 3. A name given twice keeps its last position.
    if (k == 0)
      REPORT("EESETR", 2, Severity::warning,
             fortran::format("Invalid process ", fortran::A(4, fortran::hollerith_text(w)), " requested"));
    else
      IQ(eec + k) = i;
  }
  int32_t& eecu = EELINK.I(eel::kEECU);
  eecu = ee::detail::book(ixcons(), eec, 2, eebank::kEECU);
  for (int k : {1, 2, 3, 4, 6}) Q(eecu + k) = eer(eef::kCl, k);
  Q(eecu + 5) = static_cast<float>(eei(eef::kCl, 5));
  // Cleared first, so that no link from an earlier run set-up remains when TRIG is not selected.
  EELINK.I(eel::kEEBU) = 0;
  if (position(eec, kTrig) != 0) {
    int32_t& eebu = EELINK.I(eel::kEEBU);
    eebu = ee::detail::book(ixcons(), eec, 7, "EEBU", 0, 0, 8, 3);
    for (int k : {1, 2, 5, 6, 7, 8}) Q(eebu + k) = eer(eef::kBc, k);
    Q(eebu + 3) = static_cast<float>(eei(eef::kBc, 3));
    Q(eebu + 4) = static_cast<float>(eei(eef::kBc, 4));
  }

  if (alive(RCLINK.I(lk::kECS)) == 0)
    RCLINK.I(lk::kECS) = ee::detail::book(ixstat(), RCLINK.I(lk::kRST), 5, "ECS ", 7, 7, 7, 2);
  RCLINK.I(kEESword) = ee::detail::book(ixstat(), RCLINK.I(lk::kECS), 5, "EES ", 20, 20, 0, 2);

  for (int w = 21; w <= 168; ++w) EELMON.R(w) = 23.0f;
  // Prints from the banks, so it has to follow the booking of EEC, EECU and EEBU.
  EEPRCC();

  auto any = [&](std::initializer_list<int> ks) {
    for (int k : ks)
      if (position(eec, k) != 0) return true;
    return false;
  };
  // Any of these processes forces word 9 of the EECAL card to 1, whatever the card said.
  if (eei(eef::kCal, 9) != 1 && any({kMoni, kTrig, kAdcc, kPeds, kLase, kLeds, kDumc, kDumg, kDump, kDumr}))
    eei(eef::kCal, 9) = 1;
  const bool maps = eei(eef::kHi, 1) > 1;
  // The directory must be entered before the maps are booked, so that they are created inside it.
  if (maps || any({kMoni, kTrig, kAdcc, kPeds, kLase, kLeds, kPara, kBsel, kBaca})) hbook::enter_directory("EE");
  if (maps) {
    struct Map {
      int id;
      const char* title;
    };
    static constexpr Map kMaps[6] = {{13010, "Energy end 1$"}, {13011, "Coarse clusters end 1$"},
                                     {13012, "Fine clusters end 1$"}, {13020, "Energy end 2$"},
                                     {13021, "Coarse clusters end 2$"}, {13022, "Fine clusters end 2$"}};
    // Forty unit bins from 1 to 41, so an integer index i falls in bin i: 1 in the first, 40 in
    // the last.
    for (const Map& m : kMaps) HBOOK2(m.id, m.title, 40, 1.0f, 41.0f, 40, 1.0f, 41.0f, 0.0f);
  }
}

// A missing EECU is reported but does not stop the print; a missing EEBU ends it silently, since
// that bank is booked only with TRIG.
void EEPRCC() {
  const int eec = alive(down(RCLINK.I(lk::kECC), 5));
  if (eec == 0) return REPORT("EEPRCC", 1, Severity::error, "No EEC bank found");
  print_line(fortran::format(X(6), "EECAL  thresholds= ", F(6, 3, eer(eef::kCal, 5)), F(6, 3, eer(eef::kCal, 6)),
                             " pC."));
  const int eecu = alive(down(eec, 2));
  if (eecu == 0) {
    REPORT("EEPRCC", 2, Severity::error, "No EECU bank found");
  } else {
    print_line(fortran::format(X(6), "EECLUS thresholds= ", F(6, 3, Q(eecu + 1)), F(6, 3, Q(eecu + 2)), " GeV,",
                               X(3), "weights (theta/phi)=", F(5, 2, Q(eecu + 3)), F(5, 2, Q(eecu + 4))));
    print_line(fortran::format(X(6), "No. of iterations in EEPOSC=", F(4, 0, Q(eecu + 5))));
    print_line(fortran::format(X(6), "Threshold above which single block clusters killed=", F(4, 1, Q(eecu + 6)),
                               " GeV"));
  }
  const int eebu = alive(down(eec, 7));
  if (eebu == 0) return;
  print_line(fortran::format(X(6), "BACA constants: "));
  print_line(fortran::format(X(10), "Minimum cluster energy   =", F(6, 1, Q(eebu + 1))));
  print_line(fortran::format(X(10), "Minimum  block  energy   =", F(6, 1, Q(eebu + 2))));
  print_line(fortran::format(X(10), "Number of fit iterations =", F(6, 1, Q(eebu + 3))));
  print_line(fortran::format(X(10), "Max number of histograms =", F(6, 1, Q(eebu + 4))));
  print_line(fortran::format(X(10), "Theta minimum/maximum    =", F(6, 1, Q(eebu + 5)), F(6, 1, Q(eebu + 6))), 0, 1);
}

void EEBAT() {
  int ee = ee::detail::ee_top();
  if (ee == 0) {
    if (alive(RCLINK.I(lk::kEC)) == 0) return;   // no calorimeter tree to hang the bank on
    RCLINK.I(lk::kEE) = ee::detail::book(ixevent(), RCLINK.I(lk::kEC), 5, eebank::kEE);
    REPORT("EEBAT", 1, Severity::success, "EE bank lifted");
  }
  const int eec = alive(down(RCLINK.I(lk::kECC), 5));
  // The link is refreshed from the ECC tree on every event and becomes 0 if the bank is gone.
  RCLINK.I(kEECword) = eec;
  if (eec == 0) {
    REPORT("EEBAT", 2, Severity::error, "No EEC bank found");
  } else {
    int n = ee::detail::nd(eec);
    // BSEL cuts the list: only processes placed before it run here. With CAL, CLUS, BSEL, SPLC, p
    // is 3 and n becomes 2; with BSEL first, n is 0 and the warning is given.
    if (const int p = position(eec, kBsel); p > 0) n = p - 1;
    if (n <= 0) {
      REPORT("EEBAT", 3, Severity::warning, "No EE subprocesses requested");
    } else {
      // For each card position in turn, looks for the process holding it; a gap matches none. The
      // EEC link is read afresh each time because a process just run may have booked banks and so
      // moved EEC.
      for (int i = 1; i <= n; ++i)
        for (int k = 1; k <= kProcesses; ++k)
          if (position(RCLINK.I(kEECword), k) == i) run(k);
    }
  }
  // Also reached when EEC is missing or nothing was selected.
  if (CRO.I(cro::kDebug) > 0) EEPRNT(CRO.I(cro::kDebug));
}

// Acts only if MONI was on the card, word 1 of EEMONI is positive (1 by default) and the directory
// exists. HPDIR works on the current directory, so it is entered first.
void EEFIN() {
  const int eec = alive(down(RCLINK.I(lk::kECC), 5));
  if (eec == 0 || position(eec, kMoni) == 0 || eei(eef::kMoni, 1) <= 0) return;
  if (!hbook::has_directory("EE/EEMONI")) return;
  hbook::enter_directory("EE/EEMONI");
  HPDIR(" ", " ");
}

// Called by EEBAT when USER is on the card ahead of any BSEL, so once per event.
void EEUSER() { REPORT("EEUSER", 1, Severity::warning, "Dummy EEUSER called"); }
