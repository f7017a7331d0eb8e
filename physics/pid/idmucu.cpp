// Muon identification: the cards, the default status requirements and the
// twelve cut groups applied to the muon variables of a track.
#include <algorithm>
#include <string>

#include "ffread/ffread.hpp"
#include "fortran/format.hpp"
#include "framework/framework.hpp"
#include "physics/pid/detail/blocks.hpp"
#include "physics/pid/detail/cards.hpp"
#include "physics/pid/detail/state.hpp"
#include "physics/pid/pid.hpp"
#include "fortran/job_state.hpp"

using fortran::F;
using fortran::I;
using fortran::L;

namespace {

using id::detail::say;

using id::detail::Card;
using id::detail::kInt;
using id::detail::kLog;
using id::detail::kReal;
// In the order they are declared.
constexpr Card kCards[] = {
    {"MUSEL", 1, 1, kInt},     {"MUMACM", 2, 1, kInt},    {"MUI90L", 3, 1, kInt},    {"MUI90H", 4, 1, kInt},
    {"MUE90S", 5, 1, kLog},    {"MUST1S", 3088, 1, kLog}, {"MUNHCL", 6, 1, kInt},    {"MULHCL", 7, 1, kInt},
    {"MUNMBL", 8, 1, kInt},    {"MUST2S", 3089, 1, kLog}, {"MUCHIH", 9, 1, kReal},   {"MUJFZS", 11, 1, kLog},
    {"MUIERS", 12, 1, kLog},   {"MUST3S", 3090, 1, kLog}, {"MUWRKL", 13, 1, kReal},  {"MUNDXL", 14, 1, kInt},
    {"MUST4S", 3091, 1, kLog}, {"MURNTL", 15, 1, kReal},  {"MUST5S", 3092, 1, kLog}, {"MUMWTL", 16, 1, kReal},
    {"MUMWTF", 17, 1, kInt},   {"MUEWTS", 18, 1, kLog},   {"MUST6S", 3093, 1, kLog}, {"MUMULH", 19, 1, kInt},
    {"MUMULF", 20, 1, kReal},  {"MUST7S", 3094, 1, kLog}, {"MUCPHH", 10, 1, kReal},  {"MUST8S", 3095, 1, kLog},
    {"MUHOLS", 21, 1, kLog},   {"MUST9S", 3096, 1, kLog}, {"MUCBSH", 22, 1, kReal},  {"MUBESS", 23, 1, kLog},
    {"MUMISH", 24, 1, kReal},  {"MUMISS", 25, 1, kLog},   {"MUEBSS", 26, 1, kLog},   {"MUSTAS", 3097, 1, kLog},
    {"MUHCAL", 27, 1, kInt},   {"MUSTBS", 3098, 1, kLog},
};
// Names the status switch of each cut group, indexed by the group's bit in MUSEL. Group 0 has
// none, so code that looks up a switch has to leave that group out first.
constexpr const char* kSwitch[12] = {nullptr,  "MUST1S", "MUST2S", "MUST3S", "MUST4S", "MUST5S",
                                     "MUST6S", "MUST7S", "MUST8S", "MUST9S", "MUSTAS", "MUSTBS"};
// Indexed by the same bit number, so the titles have to stay in step with kSwitch, with list_group
// and with the cases in cuts.
constexpr const char* kTitle[12] = {"Fiducial acceptance cuts:",
                                    "Idmuol (Idmu90) cuts:",
                                    "Number of layers hit cuts:",
                                    "Idmuma cuts:",
                                    "Kaon rejection cuts:",
                                    "Run test cuts:",
                                    "Idmuwt cuts:",
                                    "Idmuml cuts:",
                                    "Idmuma loose cuts:",
                                    "Idhole for rejecting HCAL holes if no HCAL segment:",
                                    "Idmumb cuts:",
                                    "Idmuhc cuts:"};

// The short readers separate two blocks: r, i and b take the cut values from IDMUCT, while v and
// iv take the variables of the current track from IDMUVR.
float r(int w) { return IDMUCT.R(w); }
int i(int w) { return IDMUCT.I(w); }
bool b(int w) { return IDMUCT.I(w) != 0; }
float v(int w) { return IDMUVR.R(w); }
int iv(int w) { return IDMUVR.I(w); }
bool on() { return IDALCT.I(idal::kStatusOn) != 0; }

// Clears the whole block first, so words not named below start at zero. The order matters, as the
// status table is filled with -1 and then partly overwritten.
void defaults() {
  IDMUCT.clear();
  // Pairs of word and value. The selection 1168 is 1024 + 128 + 16, so groups 4, 7 and 10 are
  // applied unless MUSEL says otherwise.
  const int ints[][2] = {{1, 1168}, {2, 3}, {3, 1010}, {4, 9999}, {6, 4}, {7, 6}, {8, 1}, {14, 20}, {17, 1},
                         {19, 21}, {27, 10}};
  for (const auto& [w, x] : ints) IDMUCT.I(w) = x;
  const float reals[][2] = {{9, 3.0f}, {10, 3.0f}, {13, 0.05f}, {15, -3.0f}, {16, 0.01f},
                            {20, 0.3f}, {22, 3.0f}, {24, 0.5f}};
  for (const auto& [w, x] : reals) IDMUCT.R(int(w)) = x;
  // Logical cards are kept as integers, so 1 switches the cut on and b() tests for anything but
  // zero.
  for (int w : {5, 11, 12, 18, 21, 23, 26}) IDMUCT.I(w) = 1;
  for (int w = 3088; w <= 3098; ++w) IDMUCT.I(w) = 1;
  for (int w = idmu::kStat; w < idmu::kStat + 180; ++w) IDMUCT.I(w) = -1;
  for (int w = idmu::kWork; w < idmu::kWork + 180; ++w) IDMUCT.R(w) = -1.0f;
  // Default requirements, every experiment: CJ HS MB ME per group 1-11.
  const int rows[12][4] = {{0, 0, 0, 0}, {3, 3, 3, 2}, {3, 3, 3, 2}, {3, 0, 3, 2}, {3, 0, 0, 0}, {3, 0, 0, 0},
                           {3, 0, 3, 2}, {3, 0, 3, 2}, {3, 0, 3, 2}, {3, 3, 0, 0}, {3, 0, 3, 2}, {3, 3, 0, 0}};
  // Fills the four detectors named above for groups 1 and up; group 0 has no status requirement,
  // so its row is not read.
  for (int e = 1; e <= iddet::kLastExperiment; ++e)
    for (int g = 1; g < idmu::kGroups; ++g) {
      // Experiment 2 is content with CJ status 2 in each group; the others take the value from the
      // table.
      IDMUCT.I(idmu::stst(iddet::kCJ, g, e)) = e == 2 ? 2 : rows[g][0];
      IDMUCT.I(idmu::stst(iddet::kHS, g, e)) = rows[g][1];
      IDMUCT.I(idmu::stst(iddet::kMB, g, e)) = rows[g][2];
      IDMUCT.I(idmu::stst(iddet::kME, g, e)) = rows[g][3];
    }
}

// Bits 0-11: groups not yet listed; bit 30: the first call.
unsigned& first_use() {
  // All 31 low bits start set. Each is cleared once its text has been printed, so every group is
  // listed at most once until a job reset.
  static unsigned f = 0x7FFFFFFFu;
  return f;
}

// The result is dereferenced without a test, so the name has to be one of those in kCards.
const Card& card(const char* name) { return *id::detail::find_card(kCards, name); }

// Prints the value now in the block, so the listing shows the cuts after the cards have been read.
void label(const char* text, const char* name, int decimals = 1) {
  say(id::detail::card_line(text, card(name), IDMUCT.at(idel::kSel), decimals));
}

// Prints the cuts of one group with their current values. The decimal number in the heading is
// what the group adds to MUSEL, for example 1024 for group 10.
void list_group(int g) {
  say(" Bit " + std::to_string(g) + " (decimal " + std::to_string(1 << g) + ") of MUSEL set.");
  say(std::string(" ") + kTitle[g]);
  switch (g) {
    case 0: label("   Mask (MB/ME/HB/HE/HP/HH)             & ", "MUMACM"); break;
    case 1:
      label("   Muid90 integer code                 >= ", "MUI90L");
      label("   Muid90 integer code                  < ", "MUI90H");
      label("   Event error flag cut on (MUE90 = 0)  ? ", "MUE90S");
      break;
    case 2:
      label("   Number of layers in Hcal segment    >= ", "MUNHCL");
      label("   Last layer in Hcal segment          >= ", "MULHCL");
      label("   Number of layers in HB road         >= ", "MUNMBL");
      break;
    case 3:
      label("   Chi for position matching            < ", "MUCHIH");
      label("   Muon segment z fit cut on (MUJFZ = 0)? ", "MUJFZS");
      label("   Track error flag cut on (MUIER = 0)  ? ", "MUIERS");
      break;
    case 4:
      label("   Muon dE/dx weight to reject Kaons   >= ", "MUWRKL", 3);
      label("   Only cut when number of dE/dx hits  >= ", "MUNDXL");
      break;
    case 5: label("   Run test in CJ to reject kinks      >= ", "MURNTL", 3); break;
    case 6:
      label("   Weight for muon match to CT track   >= ", "MUMWTL", 3);
      label("   Flag (0=no MB Z, 1=use MB Z)           ", "MUMWTF");
      label("   Track error flag cut on (MUEWT = 0)  ? ", "MUEWTS");
      break;
    case 7:
      label("   Number of segments close in angle    < ", "MUMULH");
      label("   Flag (delta-phi search in radians)     ", "MUMULF", 3);
      break;
    case 8:
      label("   Chi for position matching            < ", "MUCHIH");
      label("   If no z fit, Chi in phi coordinate   < ", "MUCPHH");
      label("   Track error flag cut on (MUIER = 0)  ? ", "MUIERS");
      // The hint is left out only when both limits are already 4.0.
      if (r(idmu::kChiH) != 4.0f || r(idmu::kCphH) != 4.0f) {
        say("*** Suggested loose cuts with these FFREAD cards:");
        say("    MUCHIH 4.0");
        say("    MUCPHH 4.0");
        say("*** Cuts not defaults due to standard Idmuma MUCHIH cut");
      }
      break;
    case 9: label("   Veto hole flag cut on (MUHOL = F)    ? ", "MUHOLS"); break;
    case 10:
      label("   Chi for best position match          < ", "MUCBSH");
      label("   Best match flag cut on (MUBES = 1)   ? ", "MUBESS");
      label("   Perform mis-association ratio cut    ? ", "MUMISS");
      label("    Mis-association ratio (MUSEP/MUSEC) < ", "MUMISH");
      label("   Track error flag cut on (MUEBS = 0)  ? ", "MUEBSS");
      break;
    case 11: label("   HCAL selection flag (10*std+loose)  >= ", "MUHCAL"); break;
    default: break;
  }
  // Group 0 has to leave here, because its entry in kSwitch is null.
  if (g == 0) return;
  label("   Demand status cuts                   ? ", kSwitch[g]);
  // The demanded status values are shown only if both the group's switch and the general status
  // switch are on.
  if (b(card(kSwitch[g]).word) && on()) id::detail::say_status_demanded(IDMUCT.at(idmu::stat(1, g)));
}

// Tells whether the current track passes one group. It works on what IDMUVR holds at the time, so
// the variables have to be filled first. Flag cuts have the form "not (switch on and flag bad)",
// so turning a switch off lets any flag value pass.
bool cuts(int g) {
  switch (g) {
    // One bit in common with the mask is enough.
    case 0: return (iv(1) & i(idmu::kMacM)) != 0;
    // The lower end of the code range is included and the upper end is not: with the defaults,
    // 1010 passes and 9999 fails.
    case 1: return i(idmu::kI90L) <= iv(2) && iv(2) < i(idmu::kI90H) && !(b(idmu::kE90S) && iv(4) != 0);
    case 2: return iv(5) >= i(idmu::kNhcL) && iv(6) >= i(idmu::kLhcL) && iv(8) >= i(idmu::kNmbL);
    case 3:
      return v(10) < r(idmu::kChiH) && !(b(idmu::kJfzS) && iv(25) != 0) && !(b(idmu::kIerS) && iv(24) != 0);
    // Tracks with too few dE/dx hits pass whatever their weight, since the weight means little for
    // them; by default the cut acts from 20 hits on.
    case 4: return v(26) >= r(idmu::kWrkL) || iv(27) < i(idmu::kNdxL);
    case 5: return v(28) >= r(idmu::kRntL);
    case 6: return v(30) >= r(idmu::kMwtL) && !(b(idmu::kEwtS) && iv(31) != 0);
    case 7: return iv(32) < i(idmu::kMulH);
    case 8:
      // Word 25 tells whether the z fit failed. With a good fit the full position chi is tested,
      // without one only the chi in phi, each against its own limit.
      return ((v(10) < r(idmu::kChiH) && iv(25) == 0) || (v(11) < r(idmu::kCphH) && iv(25) != 0)) &&
             !(b(idmu::kIerS) && iv(24) != 0);
    case 9: return !(b(idmu::kHolS) && iv(33) != 0);
    case 10:
      return v(34) < r(idmu::kCbsH) && !(b(idmu::kBesS) && iv(35) != 1) &&
             !(b(idmu::kMisS) && v(38) >= r(idmu::kMisH)) && !(b(idmu::kEbsS) && iv(40) != 0);
    case 11: return iv(53) >= i(idmu::kHcal);
    default: return false;
  }
}

}  // namespace

namespace id::detail {
void reset_muon_fill();
// Besides the cuts and the track variables this restores the first-use bits, so a new job prints
// its listing again.
void reset_muons() {
  defaults();
  first_use() = 0x7FFFFFFFu;
  IDMUVR.clear();
  reset_muon_fill();
}
XTAVO_JOB_RESET(reset_muons, kProcessor)
}  // namespace id::detail

// Sets the defaults before declaring the cards, so that only cards actually given change them.
// MUSTAT covers the 180 status words in one card.
void IDMUIN() {
  defaults();
  id::detail::declare_cards(kCards, IDMUCT.at(idel::kSel));
  FFKEY("MUSTAT", IDMUCT.at(idmu::kStat), 180, "INTEGER");
  REPORT("IDMUIN", 1, Severity::info, " Initialization complete for Identification of Muons");
}

// Checks the detector status against the minimum of every selected group and gives iok = 1 only if
// all are met. An isel of 0 means the MUSEL selection. Simulated events, with experiment numbers
// from 1000, are accepted without a check, and group 0 is not looked at.
void IDMUST(int isel, int& iok) {
  const int mask = isel != 0 ? isel : i(idmu::kSel);
  iok = 1;
  if (IDEXP() >= 1000) return;
  for (int g = 1; g < idmu::kGroups; ++g) {
    if ((mask >> g & 1) == 0) continue;
    for (int k = 1; k <= iddet::kCount; ++k)
      if (IDALVR.I(k) < IDMUCT.I(idmu::stat(k, g))) iok = 0;
  }
}

// Combines the selected groups with a logical AND, so one failure makes iflag 0. On the first call
// it also prints the selection, and each group prints its cuts the first time it is applied.
void IDMUCU(int isel, int& iflag) {
  const int mask = isel != 0 ? isel : i(idmu::kSel);
  unsigned& fu = first_use();
  const bool first = (fu >> 30 & 1) != 0;
  if (first) {
    fu &= ~(1u << 30);
    REPORT("IDMUCU", 1, Severity::info, " First call for Identification of Muons");
    say(" MUON IDENTIFICATION - LIST OF SELECTED CUTS");
    say(fortran::format(" IDMUCU called with argument  IDSEL =", I(10, isel)));
    say(fortran::format(" Groups of cuts selected with MUSEL =", I(10, mask)));
    say(id::detail::status_line());
  }
  // An empty selection gives 0, so no track is called a muon by default.
  if (mask == 0) {
    REPORT("IDMUCU", 2, Severity::warning, " MUSEL=0, no cuts specified for muon id.");
    iflag = 0;
  } else {
    iflag = 1;
  }
  for (int g = 0; g < idmu::kGroups && mask != 0; ++g) {
    if ((mask >> g & 1) == 0) continue;
    // Skipping the group leaves iflag as it is, so the run test counts as passed.
    if (g == 5 && iv(29) == 0) continue;  // no run-test word on this DST
    if (fu >> g & 1) {
      fu &= ~(1u << g);
      list_group(g);
    }
    bool status = true;
    if (g > 0) {
      int iok = 0;
      // Passing the single bit keeps the check to this group; the value is never 0, so IDMUST does
      // not fall back to MUSEL.
      IDMUST(1 << g, iok);
      // The status counts as good if the requirement is met, if status checks are off altogether,
      // or if this group's switch is off.
      status = iok != 0 || !on() || !b(card(kSwitch[g]).word);
    }
    const bool pass = cuts(g);
    // The loop goes on after a failure, so the remaining selected groups are still listed on their
    // first use.
    iflag = iflag == 1 && pass && status ? 1 : 0;
  }
  if (first) say("");
}

// Identifies one track: IDMUFL prepares its variables, then IDMUCU applies the cuts, and the two
// must run in this order. The flag is set to 0 at the start, so a track number outside the range
// is reported and comes back as not a muon.
void IDMUID(int ictrk, int isel, int& iflag) {
  iflag = 0;
  const int n = id::detail::count(qg::kCTRK);
  // Track numbers start at 1 and end at the number of CTRK blocks or at 500, whichever is smaller.
  if (ictrk < 1 || ictrk > n || ictrk > 500) {
    REPORT("IDMUID", 1, Severity::error,
           fortran::format(" Track", I(6, ictrk), " outside the", I(6, std::min(n, 500)), " CTRK blocks: not identified"));
    return;
  }
  IDMUFL(ictrk);
  IDMUCU(isel, iflag);
}
