// The ME frame: cards, run set-up, the event road with its second pass,
// dropping of the work banks and the end of job.
#include <cmath>
#include <vector>

#include "ffread/ffread.hpp"
#include "fortran/hollerith.hpp"
#include "fortran/units.hpp"
#include "hbook/hbook.hpp"
#include "muon/me/detail/meutil.hpp"
#include "fortran/job_state.hpp"

namespace me::detail {

// Carries the ME code through a job by way of shared commons. MEINIT loads the defaults and hands
// the commons to FFREAD, so cards read afterwards overwrite only what they name. MESETR must
// follow the card reading: it checks the values, packs the lists and books the histograms. MEBAT
// then takes one event at a time from raw data through clusters to MEPATR, with a second attempt
// when the first asks for it, while MEWIPE and MEDROP release work banks and zero the links to
// them. MEFIN writes the results and clears the link-area marker, so that another job can register
// again.
const char* const kTuneNames[6] = {"ROAD", "QUAD", "SGMM", "SGMC", "COSM", "HIT2"};
const char* const kDicxNames[6] = {"NEWC", "HDEL", "XYHI", "XYLO", "ZSIG", "DABS"};
// Used in three places: MEDEFF loads these values, MESETR compares against them to see whether a
// card changed an item, and MESETR puts them back for a value out of range.
const float kTuneDefaults[6] = {0.9f, 2.0f, 3.0f, 3.0f, 0.0f, 1.0f};
const int kDicxDefaults[6] = {0, 20, 20, 30, 20, 0};
const float kPassDefaults[6] = {1.0f, 4.0f, 10.0f, 10.0f, 0.0f, 0.0f};

void out(const std::string& line) { fortran::uwrite_line(6, line); }

// A zero word, as left by an absent card, becomes four blanks, so callers can test it as blank
// text.
std::string text4(int32_t word) { return word == 0 ? "    " : pad4(fortran::hollerith_text(word)); }

// Fixing the length at 4 lets plain string comparison work: "UZ" becomes "UZ  ", and longer text
// is cut.
std::string pad4(const std::string& s) {
  std::string t = s.substr(0, std::min<size_t>(4, s.size()));
  t.resize(4, ' ');
  return t;
}

// Hangs the bank from structural link 3 of the RCO bank, with its 23 data words preset to zero,
// and keeps the address in RCLINK.
void book_dac() {
  int32_t l = 0;
  MZBOOK(ixcons(), l, RCLINK.I(lk::kRCO), -3, "DAC ", 23, 23, 23, 2, 0);
  RCLINK.I(lk::kDAC) = l;
}

}  // namespace me::detail

using namespace me::detail;

namespace mepl {
// Planes 1-8 and 9-16 repeat the same pattern.
namespace {
constexpr bool kY[8] = {true, false, true, false, false, true, false, true};
constexpr bool kPar[8] = {true, false, false, true, true, false, false, true};
}  // namespace
// Needs ipl of 1 or more, since 0 would index before the table. Plane 11 gives (11 - 1) % 8 = 2,
// the entry of plane 3, which is true.
bool measures_y(int ipl) { return kY[(ipl - 1) % 8]; }
bool parallel(int ipl) { return kPar[(ipl - 1) % 8]; }
// The sign changes every two planes: 1 and 2 give -1, 3 and 4 give 1, 5 and 6 give -1 again.
int depth_sign(int ipl) { return (ipl - 1) % 4 < 2 ? -1 : 1; }
}  // namespace mepl

namespace {

bool g_first_bat = true;
bool g_link_called = false;
const char* const kHistKeys[7] = {"NTRK", "XHIT", "YHIT", "ACTV", "UZ  ", "CRLN", "NTUP"};
constexpr int kNtupleLun = 89;

// Moves the units within 1-99 to the front in their card order, zeroes the rest and puts the count
// in word 6. Words 0, 21, 0, 22, 150 become 21, 22, 0, 0, 0 with count 2. Duplicates are kept.
void pack_units(fortran::Common<6>& c) {
  int n = 0;
  int32_t v[5];
  for (int k = 0; k < 5; ++k) v[k] = c.I(k + 1);
  for (int k = 0; k < 5; ++k)
    if (v[k] >= 1 && v[k] <= 99) c.I(++n) = v[k];
  for (int k = n + 1; k <= 5; ++k) c.I(k) = 0;
  c.I(6) = n;
}

// Books into the current HBOOK directory, so MESETR moves to //PAWC/ME before the call.
void book_histograms() {
  if (MEHIS.I(meh::kNtrk)) HBOOK1(1, "No. of ME tracks", 50, 0, 50, 0);
  if (MEHIS.I(meh::kXhit)) HBOOK1(2, "ME Quadrant Activity", 96, 0, 96, 0);
  if (MEHIS.I(meh::kYhit)) HBOOK1(3, "Direction cosine,UZ", 50, -1, 1, 0);
  if (MEHIS.I(meh::kActv)) HBOOK1(4, "No. of hits in all XZ segs", 50, 0, 50, 0);
  if (MEHIS.I(meh::kUz)) HBOOK1(5, "No. of hits in all YZ segs", 50, 0, 50, 0);
  if (MEHIS.I(meh::kCrln)) {
    HBOOK2(6, "Accepted segs; x:perp, y:par", 50, 0, 12000, 50, 0, 12000, 0);
    HBOOK2(7, "Rejected segs; x:perp, y:par", 50, 0, 12000, 50, 0, 12000, 0);
  }
  // Kept last because it leaves the current directory at //MERZ; a histogram booked after it would
  // no longer be aimed at //PAWC/ME. MESETR must already have opened MERZ.
  if (MEHIS.I(meh::kNtup)) {
    HCDIR("//PAWC", " ");
    HCDIR("//MERZ", " ");
    HBOOKN(99, "ME Pulse height studies", 12, "//MERZ", 4096,
           {"PH3PAR", "PH3PER", "XYPAR ", "XYPER ", "ZPAR  ", "ZPER  ", "NPAR  ", "NPER  ", "NEWLP ", "QUAD  ",
            "RUN   ", "EVENT "});
  }
}

// The directory ME under the current top, made when missing.
void me_directory() {
  HMDIR("ME", "S");
}

}  // namespace

namespace me {
// Lets a later job in the same process record its own first event. g_link_called is left alone,
// because the zero that MEFIN puts in MELINK word 1 already makes the next MEINIT register the
// links.
void reset_state() {
  g_first_bat = true;
  reset_calibration_state();
  reset_profile_state();
}
XTAVO_JOB_RESET(reset_state, kProcessor)
}  // namespace me

// Tells MEINIT whether the link area still has to be registered. The first call in the process
// zeroes the marker itself and so does not depend on what the word held before; later calls trust
// the marker.
bool MELINT() {
  if (!g_link_called) {
    g_link_called = true;
    MELINK.I(1) = 0;
    return true;
  }
  return MELINK.I(1) == 0;
}

// Has to run before the cards are read, or it would wipe out their values. The use flags (METUSE,
// MEPUSE, MEDUSE) start at zero and are raised in MESETR.
void MEDEFF() {
  for (int k = 0; k < 6; ++k) {
    METUNE.R(k + 1) = kTuneDefaults[k];
    MEDICX.I(k + 1) = kDicxDefaults[k];
    MEPASS.R(k + 1) = kPassDefaults[k];
  }
  MEHIS.clear();
  MECALO.clear();
  NMEDB.clear();
  MEFLIN.clear();
  MEFLOU.clear();
  MEDRP.clear();
  for (int k = 1; k <= 4; ++k) MEFORC.I(k) = -1;
  for (int k = 1; k <= 7; ++k) MEVALI.I(k) = -1;
  const float corr[6] = {1.07f, -675.0f, 3.52f, 1531.0f, 0, 0};
  for (int k = 0; k < 6; ++k) MECORR.R(k + 1) = corr[k];
  METUSE.clear();
  MEPUSE.clear();
  MEDUSE.clear();
  for (int k = 1; k <= 3; ++k) MEDBAX[k] = "    ";
  // Provisional, as MESETR sets this switch again in both of its branches.
  MECORR.I(mec::kCorrSwitch) = 1;
}

void MEINIT() {
  enter_banner("ME", "ME      4.27/01   020403");
  // MELSF makes its bank format only when the MEFORM word is zero, so clearing here forces a new
  // MZFORM call for this job.
  MEFORM.clear();
  MEDEFF();
  FFKEY("METUNE", METUNE.rat(mec::kRoad), 6, "REAL");
  // MIXED lets the card carry text; the keys arrive as Hollerith words, which MESETR turns back
  // into characters with text4.
  FFKEY("MEHIST", MEHIS.at(mec::kHistKeys), 7, "MIXED");
  FFKEY("MECALO", MECALO.at(mec::kCaloNames), 5, "MIXED");
  FFKEY("MEDBAX", NMEDB.at(mec::kDbax), 1, "MIXED");
  FFKEY("MEFLIN", MEFLIN.at(mec::kFlinUnits), 5, "INTEGER");
  FFKEY("MEFLOUT", MEFLOU.at(mec::kFloutUnits), 5, "INTEGER");
  FFKEY("MEDROP", MEDRP.at(mec::kDrop), 1, "MIXED");
  FFKEY("MEDICX", MEDICX.at(mec::kNewc), 6, "INTEGER");
  FFKEY("MEFORCE", MEFORC.at(mec::kForce), 4, "INTEGER");
  FFKEY("MEVALID", MEVALI.at(mec::kValid), 7, "INTEGER");
  FFKEY("MEPASS2", MEPASS.rat(mec::kPass2), 6, "REAL");
  FFKEY("MECORRLN", MECORR.rat(mec::kCorrln), 6, "REAL");
  // Two system words (the registration marker and the store's key), then
  // the links of words 3-20.
  if (MELINT()) MZLINT(ixstor(), "/MELINK/", MELINK.I(1), MELINK.I(mel::kMERA), MELINK.I(mel::kMETP));
  // Set only after the registration, so that a repeated MEINIT within the job does not register
  // the same area twice.
  MELINK.I(1) = 1;
}

void MESETR() {
  using fortran::A;
  using fortran::F;
  using fortran::I;
  MEHIS.I(meh::kAny) = 0;
  NMEDB.I(mec::kDbDirs) = 0;
  MEFLIN.I(mec::kFlinCount) = 0;
  MEFLOU.I(mec::kFloutCount) = 0;

  if (NMEDB.I(mec::kDbax) != 0) MEDBAX[1] = text4(NMEDB.I(mec::kDbax));
  const std::string top = pad4(RCHTOP[12]);
  // Entries 2 and 3 form a list without gaps: the run's top directory first, then the one from the
  // card. If the first is blank, the card's name takes entry 2 and the count is 1.
  if (!blank(top)) MEDBAX[2 + NMEDB.I(mec::kDbDirs)++] = top;
  if (!blank(MEDBAX[1])) MEDBAX[2 + NMEDB.I(mec::kDbDirs)++] = pad4(MEDBAX[1]);

  pack_units(MEFLIN);
  pack_units(MEFLOU);

  static constexpr float kTuneLo[6] = {0, 0, 0, 0, 0, 0}, kTuneHi[6] = {50, 8, 5, 5, 1.999f, 1.999f};
  for (int k = 0; k < 6; ++k) {
    float& v = METUNE.R(k + 1);
    // Compared before the limits are applied, so the flag records that a card asked for a change
    // even when the value is refused. QUAD = 9 exceeds its limit of 8: the flag becomes 1 and the
    // value goes back to 2.0.
    if (std::fabs(v - kTuneDefaults[k]) > 0.001f) METUSE.I(k + 1) = 1;
    if (v < kTuneLo[k] || v > kTuneHi[k]) {
      REPORT("MESETR", 1, Severity::warning,
             fortran::format("METUNE: item ", I(1, k + 1), " (", A(4, kTuneNames[k]), ") = ", F(7, 1, v),
                             " is invalid"));
      v = kTuneDefaults[k];
    }
  }
  static constexpr int kDicxLo[6] = {0, 2, 5, 5, 5, 0}, kDicxHi[6] = {1, 300, 400, 400, 400, 1};
  for (int k = 0; k < 6; ++k) {
    int32_t& v = MEDICX.I(k + 1);
    if (v != kDicxDefaults[k]) MEDUSE.I(k + 1) = 1;
    if (v < kDicxLo[k] || v > kDicxHi[k]) {
      REPORT("MESETR", 2, Severity::warning,
             fortran::format("MEDICX: item ", I(1, k + 1), " (", A(4, kDicxNames[k]), ") = ", I(5, v),
                             " is invalid"));
      v = kDicxDefaults[k];
    }
  }
  bool altered = false;
  for (int k = 0; k < 6; ++k)
    if (std::fabs(MEPASS.R(k + 1) - kPassDefaults[k]) > 0.001f) MEPUSE.I(k + 1) = 1, altered = true;
  if (altered)
    REPORT("MESETR", 3, Severity::info,
           "You are altering defaults for error recovery. You MUST be careful, as no validation performed.");
  // COSM is a switch held as a real and is rounded before the test, so 0.4 still counts as 0.
  if (fortran::nint(METUNE.R(mec::kCosm)) == 0)
    REPORT("MESETR", 4, Severity::info, "ME tracks required to point to CD");
  {
    std::string a = "Initial cuts1:", b = "Initial cuts2:";
    for (int k = 0; k < 6; ++k) {
      a += fortran::format(fortran::X(1), A(4, kTuneNames[k]), "=", F(4, 2, METUNE.R(k + 1)));
      b += fortran::format(fortran::X(1), A(4, kDicxNames[k]), "=", I(3, MEDICX.I(k + 1)));
    }
    REPORT("MESETR", 5, Severity::info, a);
    REPORT("MESETR", 6, Severity::info, b);
  }
  // The fifth MECORRLN value switches the correlation on when it rounds to 1 or more.
  if (fortran::nint(MECORR.R(mec::kCorrln + 4)) < 1) {
    MECORR.I(mec::kCorrSwitch) = 0;
    REPORT("MESETR", 10, Severity::info, "Pulse height correlation in segment finding disabled.");
  } else {
    MECORR.I(mec::kCorrSwitch) = 1;
    REPORT("MESETR", 11, Severity::info, "Pulse height correlation in segment finding is enabled.");
  }
  if (fortran::nint(MECORR.R(mec::kCorrln + 5)) < 1) {
    MECORR.I(mec::kCorrSwitch + 1) = 0;
    if (MECORR.I(mec::kCorrSwitch) == 1)
      REPORT("MESETR", 12, Severity::info, "Pulse height correlation (single segment case) disabled.");
  } else {
    // The single-segment switch can only follow the general one: a sixth value of 1 has no effect
    // while the fifth is 0.
    MECORR.I(mec::kCorrSwitch + 1) = MECORR.I(mec::kCorrSwitch);
    if (MECORR.I(mec::kCorrSwitch + 1) == 1)
      REPORT("MESETR", 13, Severity::info, "Pulse height correlation (single segment case) enabled.");
  }

  // Counts the nonzero key words; the loop below then reads that many from word 1 on, which relies
  // on the keys standing without gaps.
  int nkeys = 0;
  for (int k = 1; k <= 7; ++k)
    if (MEHIS.I(k) != 0) ++nkeys;
  for (int k = meh::kNtrk; k <= meh::kNtup; ++k) MEHIS.I(k) = 0;
  std::string selected;
  for (int k = 1; k <= nkeys; ++k) {
    const std::string key = text4(MEHIS.I(k));
    bool ok = false;
    for (int s = 0; s < 7; ++s)
      if (key == kHistKeys[s]) MEHIS.I(meh::kNtrk + s) = 1, ok = true;
    if (ok) {
      selected += " " + key;
      MEHIS.I(meh::kAny) = 1;
    } else {
      REPORT("MESETR", 7, Severity::warning, fortran::format("MEHIST: key     ", A(4, key), " is invalid"));
    }
  }
  // Without a valid key neither HBOOK directories nor the RZ file are made, and MEFIN skips its
  // histogram part on the same flag.
  if (MEHIS.I(meh::kAny) == 0) return;
  REPORT("MESETR", 8, Severity::info, "Histograms selected are" + selected);
  HCDIR("//PAWC", " ");
  me_directory();
  HCDIR("//PAWC/ME", " ");
  if (MEHIS.I(meh::kNtup)) {
    int lrecl = 1024, istat = 0;
    // A file of the job before is kept, not written over (as every new file).
    HROPEN(kNtupleLun, "MERZ", "MECORR.RZ", "N", lrecl, istat);
    if (istat != 0) {
      REPORT("MESETR", 9, Severity::error,
             fortran::format("Cannot open the ME RZ file MECORR.RZ, status ", I(4, istat)));
      // Dropping the flag keeps the booking here, MENTUP in MEBAT and the output in MEFIN away
      // from a file that is not open.
      MEHIS.I(meh::kNtup) = 0;
    } else {
      HCDIR("//MERZ", " ");
      // MEFIN copies the histograms of //PAWC/ME into this twin directory on the file.
      me_directory();
      HCDIR("//PAWC/ME", " ");
    }
  }
  book_histograms();
  HCDIR("//PAWC", " ");
}

void MEBAT() {
  if (g_first_bat) {
    MEVALI.I(mec::kFirstEvent) = CRO.I(cro::kExperiment);
    MEVALI.I(mec::kFirstEvent + 1) = CRO.I(cro::kRun);
    MEVALI.I(mec::kFirstEvent + 2) = CRO.I(cro::kEvent);
  }
  // Copied before the flag falls, so the messages on the chosen cluster finder appear only for the
  // first event.
  const bool first = g_first_bat;
  g_first_bat = false;
  // Status word 2 of the MU bank stays at 2 unless the second pass fails, which turns it into 3.
  if (mu()) IQ(mu() + 2) = 2;
  MELINK.I(mel::kMERA) = mera();
  if (MELINK.I(mel::kMERA) == 0) {
    if (debug_level() > 0) REPORT("MEBAT", 1, Severity::info, "DEBUG; No ME raw data found");
    return;
  }
  const int lmc = live(RCLINK.I(lk::kMC)) ? RCLINK.I(lk::kMC) : 0;
  // The card choice wins. Otherwise older simulated events, recognised by word 7 of the MC bank
  // being 126 or less, also go to MEDICN, and the rest to MECLUS. The length is tested before word
  // 7 is read.
  if (MEDICX.I(mec::kNewc) == 1) {
    if (first) REPORT("MEBAT", 4, Severity::info, "MEDICN cluster finding option chosen");
    MEDICN();
  } else if (CRO.I(cro::kExperiment) > 1000 && lmc && nd(lmc) >= 7 && iw(lmc, 7) <= 126) {
    REPORT("MEBAT", 3, Severity::warning, "Old Monte Carlo data : MEDICN needed.");
    MEDICN();
  } else {
    if (first) REPORT("MEBAT", 5, Severity::info, "MECLUS cluster finding option chosen");
    MECLUS();
  }
  if (!live(MELINK.I(mel::kMEMC))) return;
  int iret = 0;
  MEPATR(iret);
  // A positive code asks for a second pass. The banks of the first are wiped, MEPATR runs again
  // between MEUPCO("P") and MEUPCO("R"), and the "R" call comes before the outcome is examined, so
  // success and failure both go through it.
  if (iret > 0) {
    MEUPCO("O");
    MEWIPE();
    MEUPCO("P");
    MEPATR(iret);
    MEUPCO("R");
    if (iret != 0) {
      MEWIPE();
      REPORT("MEBAT", 2, Severity::warning,
             "PASS 2 processing failed. No ME segments will be reconstructed in this event.");
      if (mu()) IQ(mu() + 2) = 3;
    } else {
      REPORT("MEBAT", 1, Severity::warning, "PASS 2 processing successful! (Nothing to worry about.)");
    }
  }
  // The ntuple takes every event with clusters, one pass or two.
  if (MEHIS.I(meh::kNtup)) MENTUP();
}

void MEWIPE() {
  const int lme = me_bank();
  if (!live(lme)) return;
  static const char* const kNth[4] = {"1st", "2nd", "3rd", "4th"};
  for (int j = 1; j <= 4; ++j) {
    int32_t l = link(link(lme, 2), j);
    if (!live(l)) continue;
    MZDROP(ixstor(), l, " ");
    // The dropped banks may no longer be reached, so the stored links to them are zeroed together
    // with the drop.
    for (int k = mel::kMEID; k <= mel::kMESG; ++k) MELINK.I(k) = 0;
    for (int k = 5; k <= 8; ++k) MEDLNK.I(k) = 0;
    REPORT("MEWIPE", 1, Severity::info,
           fortran::format("Dropped", fortran::X(1), fortran::A(3, kNth[j - 1]), fortran::X(1),
                           "MEID bank and down structures."));
  }
  int32_t ltr = link(lme, 3);
  if (live(ltr)) {
    MZDROP(ixstor(), ltr, " ");
    MELINK.I(mel::kMETR) = MELINK.I(mel::kMETP) = 0;
    REPORT("MEWIPE", 2, Severity::info, "Dropped METR and all METP banks.");
  }
}

void MEDROP() {
  const int lme = me_bank();
  if (!live(lme)) return;
  MELINK.I(mel::kMEPL) = link(lme, 1);
  // The card word is compared as packed characters. LOCA keeps the MEPL structure for later use;
  // any other value drops it.
  if (MEDRP.I(mec::kDrop) == fortran::hollerith("LOCA")) {
    REPORT("MEDROP", 1, Severity::info, "Retained MEPL down structure");
  } else if (live(MELINK.I(mel::kMEPL))) {
    int32_t l = MELINK.I(mel::kMEPL);
    MZDROP(ixstor(), l, " ");
  }
  // Cleared even when MEPL is retained, so the next event does not start from the links of this
  // one.
  for (int k = mel::kMERA; k <= mel::kMETR; ++k) MELINK.I(k) = 0;
  MELINK.I(mel::kMETP) = 0;
}

void MEFIN() {
  MECHCO();
  // Units 1 to the count are usable as they stand, since pack_units has already removed the
  // invalid ones.
  if (MECALO.I(mec::kCaloCount) > 0) {
    MEUPCO("O");
    MECARZ();
    for (int k = 1; k <= MEFLOU.I(mec::kFloutCount); ++k) MECFLO(MEFLOU.I(k));
  }
  if (MEHIS.I(meh::kAny)) {
    HCDIR("//PAWC/ME", " ");
    HLDIR("//PAWC/ME", "T");
    HPDIR("//PAWC/ME", "T");
    if (MEHIS.I(meh::kNtup)) {
      int icycle = 0;
      HCDIR("//PAWC/ME", " ");
      HCDIR("//MERZ/ME", " ");
      // Histograms go to the file first, then ntuple 99 with the rows still in memory; HREND has
      // to come after both because it closes the directory.
      HROUT(0, icycle, "T");
      HCDIR("//PAWC", " ");
      HCDIR("//MERZ", " ");
      HROUT(99, icycle, " ");
      HREND("MERZ");
    }
    HCDIR("//PAWC", " ");
  }
  MELINK.I(1) = 0;
}
