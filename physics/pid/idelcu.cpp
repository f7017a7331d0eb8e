// Electron identification: the cards, the default status requirements, and
// the cut groups applied to the electron variables of a track (bit g of
// the mask: 0 fiducial acceptance, 1-4 barrel, 5-8 end-cap, 9 networks).
#include <cmath>
#include <string>

#include "ffread/ffread.hpp"
#include "fortran/format.hpp"
#include "framework/framework.hpp"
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
// The cards of /IDELCT/ (the /IDELDF/ ones follow separately).
constexpr Card kCards[] = {
    {"ELSEL", idel::kSel, 1, kInt},     {"ELACCM", idel::kAccMask, 10, kInt}, {"ELEBTH", 12, 1, kReal},
    {"ELEBTW", 13, 1, kReal},           {"ELPBTH", 14, 1, kReal},             {"ELEETL", 15, 1, kReal},
    {"ELEETH", 16, 1, kReal},           {"ELPETL", 17, 1, kReal},             {"ELPETH", 18, 1, kReal},
    {"ELNDXL", 19, 1, kReal},           {"ELNCZL", 20, 1, kInt},              {"ELDXNL", 21, 1, kReal},
    {"ELDXNH", 22, 1, kReal},           {"ELISOS", 23, 1, kLog},              {"ELISOL", 24, 1, kReal},
    {"ELEPBS", 25, 1, kLog},            {"ELEPBL", 26, 1, kReal},             {"ELEPBH", 27, 1, kReal},
    {"ELPSBS", 28, 1, kLog},            {"ELPSBL", 29, 1, kReal},             {"ELPSBM", 30, 1, kReal},
    {"ELCDFH", 31, 1, kReal},           {"ELFDXL", 32, 1, kReal},             {"ELDDXL", 33, 1, kReal},
    {"ELDDXH", 34, 1, kReal},           {"ELDPH1", 35, 1, kReal},             {"ELDPH2", 36, 1, kReal},
    {"ELDPH3", 37, 1, kReal},           {"ELDPH4", 38, 1, kReal},             {"ELDTHH", 39, 1, kReal},
    {"ELEPEL", 40, 1, kReal},           {"ELEPEH", 41, 1, kReal},             {"ELPSES", 42, 1, kLog},
    {"ELPSEL", 43, 1, kReal},           {"ELPSEM", 44, 1, kReal},             {"ELSTBS", 45, 1, kLog},
    {"ELSTES", 46, 1, kLog},            {"ELSTAT", idel::kStat, 150, kInt},   {"ELCLSS", 2597, 1, kLog},
    {"ELMCZL", 2598, 1, kInt},          {"ELMCZS", 2599, 1, kLog},            {"ELMDXL", 2600, 1, kInt},
    {"ELMDXS", 2601, 1, kLog},          {"ELDXML", 2602, 1, kReal},           {"ELDXMH", 2603, 1, kReal},
    {"ELDXMS", 2604, 1, kLog},          {"ELEPNL", 2605, 1, kReal},           {"ELEPNH", 2606, 1, kReal},
    {"ELEPNS", 2607, 1, kLog},          {"ELEPNF", 2608, 1, kInt},            {"ELSTSS", 2609, 1, kLog},
    {"ELEDNL", 2610, 1, kReal},         {"ELFRCL", 2611, 1, kReal},           {"ELENDS", 2612, 1, kLog},
    {"ELDTWH", 2613, 1, kReal},         {"ELNBLH", 2614, 1, kInt},            {"ELWDXL", 2615, 1, kReal},
    {"ELECPL", 2616, 1, kReal},         {"ELECPH", 2617, 1, kReal},           {"ELSTWS", 2618, 1, kLog},
    {"ELNN3L", 2619, 1, kReal},         {"ELNN5L", 2620, 1, kReal},           {"ELSTNN", 2621, 1, kLog},
    {"ELINN", 2622, 1, kInt},           {"ELNNNB", 2623, 1, kReal},           {"ELNN6L", 2624, 1, kReal},
    {"ELNN7L", 2625, 2, kReal},         {"ELNN8L", 2627, 2, kReal},           {"ELCVNN", 2629, 1, kInt},
};
// The position in this list fixes the storage word: IDELIN binds entry k to word k + 1 of IDELDF,
// so the order must not change, and its loop bound of 8 must follow the length.
constexpr const char* kDfCards[] = {"ELEPND", "ELMCZD", "ELMDXD", "ELMCZX", "ELMDXX", "ELNNDD", "ELNNPD", "ELNNTD"};

// These short readers take one-based word numbers. A word has no type of its own here, so the
// reader must match the type given for that word in kCards: r for kReal, i for kInt, b for kLog.
float r(int w) { return IDELCT.R(w); }
int i(int w) { return IDELCT.I(w); }
bool b(int w) { return IDELCT.I(w) != 0; }
// The track variables sit in another block with its own numbering: v(24) has nothing to do with
// r(24). Here too the caller must know whether a word holds a real or an integer.
float v(int w) { return IDELVR.R(w); }
int iv(int w) { return IDELVR.I(w); }
// Master switch for status cuts. A group's own switch has an effect only while this one is on.
bool on() { return IDALCT.I(idal::kStatusOn) != 0; }

// Both blocks are cleared first, so any word not set below is zero, which for a switch means off.
void defaults() {
  IDELCT.clear();
  IDELDF.clear();
  // 512 is 1 << 9, so group 9 alone is selected. Bit 0 is not set, so the acceptance masks below
  // stay idle until a selection adds it.
  IDELCT.I(idel::kSel) = 512;
  // One acceptance mask per group, indexed by group number. For example 260 = 256 + 4 asks for the
  // wide barrel (bit 8) or the end-cap calorimeter (bit 2), and 3 = 1 + 2 asks for both barrel
  // bits together. Zero means no acceptance cut.
  const int accm[10] = {260, 3, 3, 256, 0, 12, 4, 0, 0, 0};
  for (int g = 0; g < 10; ++g) IDELCT.I(idel::kAccMask + g) = accm[g];
  // Pairs of word number and value. The word numbers are stored as floats and cast back below,
  // which is exact for integers of this size.
  const float reals[][2] = {{12, 0.7f},   {13, 0.715f}, {14, 0.7f},  {15, 0.815f}, {16, 0.91f}, {17, 0.83f},
                            {18, 0.91f},  {19, 39.5f},  {21, -2.0f}, {22, 999.0f}, {24, 0.85f}, {26, 0.7f},
                            {27, 1.4f},   {29, 2.5f},   {30, 10.0f}, {31, 2.0f},   {32, 0.25f}, {33, 9.0f},
                            {34, 12.0f},  {35, 2.0f},   {36, 0.3f},  {37, 1.14f},  {38, 1.35f}, {39, 1.0f},
                            {40, 0.8f},   {41, 1.2f},   {43, 1.5f},  {44, 4.0f},   {2602, -1.25f},
                            {2603, 999.0f}, {2605, -2.0f}, {2606, 999.0f}, {2610, 19.5f}, {2611, 0.5f},
                            {2613, 0.008f}, {2615, -2.0f}, {2616, 0.8f}, {2617, 1.2f}, {2619, 0.95f},
                            {2620, 0.9f}, {2623, 0.0f}, {2624, 0.9f}, {2625, 0.9f}, {2626, 0.9f},
                            {2627, 0.9f}, {2628, 0.9f}};
  for (const auto& [w, x] : reals) IDELCT.R(int(w)) = x;
  // Logical cards that start switched on. They are written as integer 1 because b() tests the
  // integer word against zero.
  for (int w : {23, 25, 28, 42, 45, 46, 2597, 2599, 2601, 2604, 2607, 2609, 2612, 2618, 2621}) IDELCT.I(w) = 1;
  IDELCT.I(20) = 3;
  IDELCT.I(2598) = 3;
  IDELCT.I(2600) = 40;
  IDELCT.I(2608) = 1;
  IDELCT.I(2614) = 16;
  IDELCT.I(idel::kInn) = 7;
  IDELCT.I(idel::kCvNn) = 7;
  // Every status demand starts at -1, which a status of zero or more meets. Groups 4, 7 and 8 have
  // no row in the table below and so keep this value.
  for (int w = idel::kStat; w < idel::kStat + 150; ++w) IDELCT.I(w) = -1;
  IDELDF.I(idel::kNnTd) = 1;
  // Default status requirements, every experiment: CJ CZ PB EB PE EE.
  struct Row {
    // One row is a group number followed by the lowest status accepted from each detector. The
    // member order matches the order of the numbers in the rows.
    int g, cj, cz, pb, eb, pe, ee;
  };
  const Row rows[] = {{1, 3, 2, 2, 3, 0, 0}, {2, 3, 2, 2, 3, 0, 0}, {3, 3, 2, 0, 3, 0, 0},
                      {5, 3, 0, 0, 0, 2, 3}, {6, 3, 0, 0, 0, 0, 3}, {9, 3, 0, 0, 3, 0, 3}};
  for (int e = 1; e <= iddet::kLastExperiment; ++e)
    for (const Row& x : rows) {
      // Experiment 2 accepts a CJ status of 2, where the other experiments ask for the 3 of the
      // table.
      IDELCT.I(idel::stst(iddet::kCJ, x.g, e)) = e == 2 ? 2 : x.cj;
      IDELCT.I(idel::stst(iddet::kCZ, x.g, e)) = x.cz;
      // Experiment 1 asks for a PB status of 3 in groups 1 and 2. Group 3 keeps the 0 of its row.
      IDELCT.I(idel::stst(iddet::kPB, x.g, e)) = e == 1 && (x.g == 1 || x.g == 2) ? 3 : x.pb;
      IDELCT.I(idel::stst(iddet::kEB, x.g, e)) = x.eb;
      IDELCT.I(idel::stst(iddet::kPE, x.g, e)) = x.pe;
      IDELCT.I(idel::stst(iddet::kEE, x.g, e)) = x.ee;
    }
}

// ------------------------------------------------------------ the listing
struct Listing {
  // Flags that are true until their part of the listing has been printed: the heading, the
  // acceptance-only selection, and one flag for each group.
  bool start = true, mask1 = true, group[10] = {true, true, true, true, true, true, true, true, true, true};
};
// The flags live across calls, so each part is printed once until reset_electrons assigns a fresh
// Listing.
Listing& listing() {
  static Listing l;
  return l;
}

// Callers dereference the result without a test, so a name passed to cut or tail has to be spelled
// exactly as in kCards.
const Card* card(const char* name) { return id::detail::find_card(kCards, name); }

// A cut line: its description, the card name and its value.
void cut(const char* text, const char* name, int decimals = 2, int element = 0) {
  // The value is read from the live block, so the listing shows the cut as it stands at print
  // time. The element picks one value of a card that holds several, such as the barrel and end-cap
  // thresholds of ELNN7L.
  say(id::detail::card_line(text, *card(name), IDELCT.at(1), decimals, element));
}

// The fiducial acceptance cuts of an acceptance-bit mask (bits 0-7, and
// bit 8, the wide barrel).
void IDELAP(int mask) {
  say("   Fiducial acceptance cuts for this selection:  ");
  say(fortran::format("   Mask (WEB/PE/EE/PB/EB)   ELACC & ELACCM =", I(6, mask)));
  auto limit = [](int w) { return F(5, 4, r(w)); };
  for (int bit = 0; bit <= 7; ++bit) {
    if ((mask >> bit & 1) == 0) continue;
    // The bit numbers are those of word 1 of IDELVR, against which accepted() compares the mask. A
    // change of meaning here must go along with the region masks 307 and 204.
    switch (bit) {
      case 0: say(fortran::format(" Barrel EM Calorimeter         |cos(thet)| < ", limit(12))); break;
      case 1: say(fortran::format(" Barrel Presampler             |cos(thet)| < ", limit(14))); break;
      case 2: say(fortran::format(" Endcap EM Calorimeter ", limit(15), " < |cos(thet)| < ", limit(16))); break;
      case 3: say(fortran::format(" Endcap Presampler     ", limit(17), " < |cos(thet)| < ", limit(18))); break;
      case 4: say(" Barrel EM Calorimeter - full physical accept."); break;
      case 5: say(" Barrel Presampler     - full physical accept."); break;
      case 6: say(" Endcap EM Calorimeter - full physical accept."); break;
      default: say(" Endcap Presampler     - full physical accept."); break;
    }
  }
  if (mask >> 8 & 1) say(fortran::format(" Barrel EM Cal, wide            |cos(thet)| < ", limit(13)));
  say(fortran::format(" Demand blocks in E(cone) belong to cluster?", L(7, b(idel::kClsS))));
}

void bit_line(int g) {
  say("");
  say(" Bit " + std::to_string(g) + " (decimal " + std::to_string(1 << g) + ") of ELSEL set.");
}

// The part of a group's listing after its cuts: status switch, demanded
// statuses, fiducial cuts.
void tail(int g, const char* sw, int s) {
  // Reserved groups pass a null switch name and so print no status lines.
  if (sw) {
    cut("   Demand status cuts                  ?  ", sw);
    // The demanded statuses are printed only when both the group's switch and the master switch
    // are on, the same condition under which status_ok can reject a track.
    if (b(card(sw)->word) && on()) id::detail::say_status_demanded(IDELCT.at(idel::stat(1, g)));
  }
  say(fortran::format("   Demand fiducial cuts                ?          ", L(7, (s & 1) != 0)));
  if (s & 1) IDELAP(i(idel::kAccMask + g));
}

// Only prints; the cuts themselves are in the group functions below. A changed cut has to be
// changed in both places or the listing will no longer describe the selection.
void list_group(int g, int s) {
  bit_line(g);
  switch (g) {
    case 1:
    case 2:
      say(g == 1 ? " Barrel Selection (tight):  " : " Barrel Selection (loose):  ");
      cut("   Number of CZ hits on track          >= ", "ELNCZL");
      cut("   Number dE/dx Samples                >= ", "ELNDXL", 1);
      cut("   Normalized dE/dx                    >= ", "ELDXNL");
      cut("   Normalized dE/dx                    <  ", "ELDXNH");
      say("   Demand E(cone) information and pass ");
      cut("     isolation cut                     ?  ", "ELISOS");
      cut("   Isolation, E(cone)/E(cone2)         >= ", "ELISOL");
      // The extra line mirrors group12, where the loose selection also accepts a small energy
      // difference between the cones when the ratio is too low.
      if (g == 2) {
        say("         .OR.                                     ");
        cut("   E(cone2)-E(cone)                    <  ", "ELCDFH");
      }
      say("   Demand E(cone) information and pass ");
      cut("     E(cone)/p cuts                    ?  ", "ELEPBS");
      cut("   E(cone)/p                           >= ", "ELEPBL");
      cut("   E(cone)/p                           <  ", "ELEPBH");
      say("   Demand barrel presampler info. and ");
      cut("     pass cut below                    ?  ", "ELPSBS");
      say("   Presampler Multiplicity                        ");
      cut("        >= min(ELPSBL+0.5*P,ELPSBM)       ", "ELPSBL");
      cut("                                          ", "ELPSBM");
      tail(g, "ELSTBS", s);
      break;
    case 3:
      say(" Barrel Selection (simulation modified):  ");
      cut("   Demand CZ hits on track MC modified ?  ", "ELMCZS");
      cut("   Number of CZ hits on track MC mod   >= ", "ELMCZL");
      cut("   Demand dE/dx Samples MC modified    ?  ", "ELMDXS");
      cut("   Number of dE/dx Samples MC modified >= ", "ELMDXL");
      cut("   Demand Normalized dE/dx             ?  ", "ELDXMS");
      cut("   Normalized dE/dx (standard), ELDXN  >= ", "ELDXML");
      cut("   Normalized dE/dx (standard), ELDXN  <  ", "ELDXMH");
      cut("   Demand Normalized Econe/p           ?  ", "ELEPNS");
      cut("   Normalized Econe/p                  >= ", "ELEPNL");
      cut("   Normalized Econe/p                  <  ", "ELEPNH");
      cut("   Econe MC Smearing Flag (4=default)     ", "ELEPNF");
      tail(g, "ELSTSS", s);
      break;
    case 4:
      say(" Barrel Selection (not used, reserved):  ");
      tail(g, nullptr, s);
      break;
    case 5:
      say(" ENDCAP: selection with dE/dx, matching and presampler.");
      cut("   Frac.of possible no. of dE/dx hits  >= ", "ELFDXL");
      cut("   dE/dx [keV/cm]                      >= ", "ELDDXL");
      cut("   dE/dx [keV/cm]                      <  ", "ELDDXH");
      say("   abs(phi(trk)-phi(cls)) [deg]        ");
      say("      < ELDPH1*(ELDH2+ELDPH3/P**ELDPH4)   ");
      for (const char* n : {"ELDPH1", "ELDPH2", "ELDPH3", "ELDPH4"}) cut("                                          ", n);
      cut("   abs(theta(trk)-theta(cls)) [deg]    <  ", "ELDTHH");
      cut("   E(cls)/p                            >= ", "ELEPEL");
      cut("   E(cls)/p                            <  ", "ELEPEH");
      say("   Demand endcap presampler info. and ");
      cut("     pass cut below                    ?  ", "ELPSES");
      say("   Presampler Multiplicity                        ");
      cut("        >= min(ELPSEL+0.25*P,ELPSEM)      ", "ELPSEL");
      cut("                                          ", "ELPSEM");
      tail(g, "ELSTES", s);
      break;
    case 6:
      say(" ENDCAP: selection with corrected energy.");
      cut("   Number of dE/dx hits                >= ", "ELEDNL");
      cut("   Fraction (# dE/dx hits/# CJ hits)   >= ", "ELFRCL");
      cut("   Demand endpoint on track            ?  ", "ELENDS");
      // Four decimals are needed here: the default of 0.008 would be shown as 0.01 with two.
      cut("   abs(theta(trk)-theta(cls)) [rad]    <  ", "ELDTWH", 4);
      cut("   Number of blocks in cluster         <  ", "ELNBLH");
      cut("   Endcap normalized dE/dx             >= ", "ELWDXL");
      cut("   E(corr)/p                           >= ", "ELECPL");
      cut("   E(corr)/p                           <  ", "ELECPH");
      tail(g, "ELSTWS", s);
      break;
    case 7:
    case 8:
      say(" ENDCAP: selection not used, reserved.");
      tail(g, nullptr, s);
      break;
    case 9:
      say(" Neural Net selection. Recommend using Nets >= 7       ");
      cut("   Using neural net number             ?  ", "ELINN");
      cut("   Neural Net number 3 output          >= ", "ELNN3L", 3);
      cut("   Neural Net number 5 output          >= ", "ELNN5L", 3);
      // ELNNTD belongs to IDELDF and is not in kCards, so cut() cannot look it up and the value is
      // read directly.
      say(fortran::format("   MC neural net output 5 tuned?       >= ELNNTD =", I(7, IDELDF.I(idel::kNnTd))));
      cut("   Neural Net number 6 output          >= ", "ELNN6L", 3);
      cut("   Neural Net number 7 output (BARREL) >= ", "ELNN7L", 3, 0);
      cut("   Neural Net number 7 output (ENDCAP) >= ", "ELNN7L", 3, 1);
      cut("   Neural Net number 8 output (BARREL) >= ", "ELNN8L", 3, 0);
      cut("   Neural Net number 8 output (ENDCAP) >= ", "ELNN8L", 3, 1);
      tail(g, "ELSTNN", s);
      break;
    default: break;
  }
}

// Acceptance of a group's mask M against word 1 for a region mask.
int accepted(int m, int region) {
  // Only the mask bits of the asked region count, and all of them must be set in word 1. With m =
  // 260 and region 307 need is 256; with region 204 it is 4. A mask with no bit in the region
  // gives 0, so a barrel-only mask never accepts through the end-cap.
  const int need = m & region;
  return need != 0 && (iv(1) & need) == need ? 1 : 0;
}

// The status test of a group: false when it fails on status.
bool status_ok(int g, int sw_word) {
  // Passing a single bit makes IDELST judge this group alone, whatever else is selected. Its
  // verdict counts only if the master switch and the group's switch are both on.
  int iok = 0;
  IDELST(1 << g, iok);
  return !(iok == 0 && on() && b(sw_word));
}

// Tight and loose barrel cuts share this code and the same thresholds; they differ only in the
// isolation test. Windows include the lower limit and exclude the upper one.
bool group12(int g) {
  if (iv(2) < i(idel::kNczL) || v(4) < r(idel::kNdxL) || v(3) < r(idel::kDxnL) || v(3) >= r(idel::kDxnH))
    return false;
  const bool isos = b(idel::kIsoS), epbs = b(idel::kEpbS);
  // Word 6 is zero when there is no cone energy information. The track then fails if either cone
  // cut is demanded, rather than being tested on values that were not filled.
  if (iv(6) == 0) {
    if (isos || epbs) return false;
  } else {
    // Group 2 fails isolation only when the ratio is too low and the energy difference is also too
    // large; group 1 looks at the ratio alone.
    const bool iso_fail = g == 1 ? v(7) < r(idel::kIsoL) : v(7) < r(idel::kIsoL) && v(13) >= r(idel::kCdfH);
    if (isos && iso_fail) return false;
    if (epbs && (v(8) < r(idel::kEpbL) || v(8) >= r(idel::kEpbH))) return false;
  }
  // Missing presampler information fails the track only if the presampler cut is on. Otherwise the
  // threshold rises with momentum up to a cap: with the defaults, 2.5 + 0.5 * 5 = 5 at momentum 5,
  // while at 20 the sum of 12.5 is cut to 10.
  if (iv(5) == 0) {
    if (b(idel::kPsbS)) return false;
  } else if (b(idel::kPsbS) && v(9) < std::min(r(idel::kPsbL) + 0.5f * v(10), r(idel::kPsbM))) {
    return false;
  }
  return true;
}

// Each cut here has its own switch, so with all four off every track passes. The last one needs
// cone energy information (word 6) and fails without it.
bool group3() {
  if (b(idel::kMczS) && iv(32) < i(idel::kMczL)) return false;
  if (b(idel::kMdxS) && iv(36) < i(idel::kMdxL)) return false;
  if (b(idel::kDxmS) && (v(3) < r(idel::kDxmL) || v(3) >= r(idel::kDxmH))) return false;
  if (iv(6) == 0) return !b(idel::kEpnS);
  return !(b(idel::kEpnS) && (v(37) < r(idel::kEpnL) || v(37) >= r(idel::kEpnH)));
}

bool group5() {
  const float p = v(10);
  // The allowed azimuth difference in degrees shrinks with momentum towards ELDPH1 * ELDPH2. With
  // the defaults and p = 0.99 it is 2 * (1.14 / 1 + 0.3) = 2.88. The added 0.01 avoids a division
  // by zero at p = 0. The offsets 1 to 3 rely on the four ELDPH words being adjacent.
  const float dphi = r(idel::kDph1) * (r(idel::kDph1 + 2) / std::pow(p + 0.01f, r(idel::kDph1 + 3)) + r(idel::kDph1 + 1));
  if (!(v(17) >= r(idel::kFdxL) && v(15) >= r(idel::kDdxL) && v(15) < r(idel::kDdxH) && iv(18) != 0 && v(19) < dphi &&
        std::fabs(v(20)) < r(idel::kDthH) && v(23) >= r(idel::kEpeL) && v(23) < r(idel::kEpeH)))
    return false;
  if (iv(21) == 0) return !b(idel::kPseS);
  // Same form as the barrel presampler cut with a slope of 0.25: by default the threshold is 2.5
  // at momentum 4 and stays at 4 from momentum 10 upwards.
  return !(b(idel::kPseS) && v(22) < std::min(r(idel::kPseL) + 0.25f * p, r(idel::kPseM)));
}

bool group6() {
  // Word 20 is in degrees while ELDTWH is in radians, hence the division; the default 0.008 is
  // about 0.46 degrees. The block limit is exclusive, so the default 16 allows up to 15 blocks.
  // The endpoint flag matters only if ELENDS is on.
  return v(4) >= r(idel::kEdnL) && v(39) >= r(idel::kFrcL) && (iv(40) != 0 || !b(idel::kEndS)) && iv(18) != 0 &&
         std::fabs(v(20)) / 57.29578f < r(idel::kDtwH) && iv(41) < i(idel::kNblH) && v(42) >= r(idel::kWdxL) &&
         v(44) >= r(idel::kEcpL) && v(44) < r(idel::kEcpH);
}

bool group9() {
  // Only a warning: the network cut is still applied to such tracks.
  if (v(10) < 2.0f) REPORT("IDELCU", 3, Severity::warning, "Electron ANNs not optimised for P<2GeV !");
  const bool barrel = std::fabs(v(57)) <= 0.8f;
  // ELINN chooses one network, and only its output is tested. Nets 7 and 8 hold two thresholds,
  // barrel first, chosen by whether word 57 is within 0.8 in size. An output equal to the
  // threshold fails.
  switch (i(idel::kInn)) {
    case 3: return v(48) > r(idel::kNn3L);
    case 5: return v(50) > r(idel::kNn5L);
    case 6: return v(53) > r(idel::kNn6L);
    case 7: return v(54) > r(idel::kNn7L + (barrel ? 0 : 1));
    case 8: return v(55) > r(idel::kNn8L + (barrel ? 0 : 1));
    default:
      REPORT("IDELCU", 4, Severity::warning, "ELINN not 3/5/6/7/8. No ANN tagged ELECTRONS");
      return false;
  }
}

}  // namespace

namespace id::detail {
// Brings the electron code back to its state at the start of a job. Card values are lost and
// return to the defaults, and the cut listing will be printed again.
void reset_electrons() {
  defaults();
  listing() = {};
  IDELVR.clear();
  IDESAV.clear();
  reset_electron_fill();
  reset_tuning();
  reset_dedx();
  reset_presampler();
}
XTAVO_JOB_RESET(reset_electrons, kProcessor)
}  // namespace id::detail

void IDELIN() {
  // Must come before the cards are declared and read, since it clears both blocks and would wipe
  // out any value a card had set.
  defaults();
  id::detail::declare_cards(kCards, IDELCT.at(1));
  for (int k = 0; k < 8; ++k) FFKEY(kDfCards[k], IDELDF.at(k + 1), 1, "INTEGER");
  REPORT("IDELIN", 1, Severity::info, " Initialization complete for Identification of Electrons");
}

// Checks detector statuses against the demands of the selected groups; idsel = 0 stands for the
// ELSEL card. It does not look at the status switches, which is left to status_ok.
void IDELST(int idsel, int& iok) {
  const int s = idsel != 0 ? idsel : i(idel::kSel);
  iok = 1;
  // Experiment numbers from 1000 up pass without any check.
  if (IDEXP() >= 1000) return;
  // Bits 1-4 form the barrel part, 5-8 the end-cap and 9 the networks. A part starts true if any
  // of its groups is selected, and one status below its demand in any of them turns the whole part
  // off.
  bool bar = (s & 0x1E) != 0, end = (s & 0x1E0) != 0, nn = (s & 0x200) != 0;
  for (int j = 1; j <= 9; ++j) {
    if ((s >> j & 1) == 0) continue;
    for (int k = 1; k <= iddet::kCount; ++k) {
      if (IDALVR.I(k) >= IDELCT.I(idel::stat(k, j))) continue;
      if (j <= 4) bar = false;
      else if (j <= 8) end = false;
      else nn = false;
    }
  }
  // One surviving part is enough. With none of bits 1-9 selected all three are false and the
  // result is 0.
  iok = bar || end ? 1 : nn ? 1 : 0;
}

// Groups of the same part are combined with AND, the three parts with OR. So idsel = 6 needs both
// the tight and the loose barrel cuts, while 34 (bits 1 and 5) accepts a track that passes either
// group 1 or group 5. The variables in IDELVR must be filled for the track beforehand.
void IDELCU(int idsel, int& iflag) {
  const int s = idsel != 0 ? idsel : i(idel::kSel);
  auto& lst = listing();
  if (lst.start) {
    lst.start = false;
    REPORT("IDELCU", 1, Severity::info, " First call for Identification of Electrons");
    say(" ELECTRON IDENTIFICATION - LIST OF SELECTED CUTS");
    say(" *** NOTE: Only track quality cuts important to ***");
    say(" *** each selection are made.  The user should  ***");
    say(" *** define their own GOOD charged tracks (e.g. ***");
    say(" *** check out BT library) before calling IDPART.**");
    say(fortran::format(" IDELCU called with argument  IDSEL =", I(10, idsel)));
    say(fortran::format(" Groups of cuts selected with ELSEL =", I(10, s)));
    say(id::detail::status_line());
  }
  if (s == 0) {
    REPORT("IDELCU", 2, Severity::warning, " ELSEL=0, no cuts specified for electron id.");
    iflag = 0;
    return;
  }
  const int m0 = i(idel::kAccMask);
  // Bit 0 alone selects on acceptance only. This path returns before words 24 to 26 are written,
  // so they keep their earlier contents.
  if (s == 1) {
    if (lst.mask1) {
      lst.mask1 = false;
      bit_line(0);
      if (m0 == 0) {
        say(" But no fiducial cuts specified ");
      } else {
        say(fortran::format("   Demand fiducial cuts                ?          ", L(7, true)));
        IDELAP(m0);
      }
    }
    // Either region may accept the track. With the default mask 260, bit 8 or bit 2 of word 1 is
    // enough.
    iflag = m0 == 0 || accepted(m0, 307) || accepted(m0, 204) ? 1 : 0;
    return;
  }
  // Words 24, 25 and 26 hold the barrel, end-cap and network results. They start at 1 for a
  // selected part so that the loop can only lower them; a part that is not selected stays 0 and
  // cannot accept the track.
  IDELVR.I(24) = (s & 0x1E) != 0 ? 1 : 0;
  IDELVR.I(25) = (s & 0x1E0) != 0 ? 1 : 0;
  IDELVR.I(26) = (s & 0x200) != 0 ? 1 : 0;
  for (int g = 1; g <= 9; ++g) {
    if ((s >> g & 1) == 0) continue;
    // A group is listed the first time it is selected, so a later call with another idsel can
    // still add to the listing.
    if (lst.group[g]) {
      lst.group[g] = false;
      list_group(g, s);
    }
    const int m = i(idel::kAccMask + g);
    // Without bit 0 in the selection, or with a zero mask, the group has no acceptance cut and
    // this gives 1.
    auto acc = [&](int region) { return (s & 1) == 0 || m == 0 ? 1 : accepted(m, region); };
    bool pass = false;
    switch (g) {
      case 1:
      // The order goes from the cheap acceptance test to the status test, and stops at the first
      // failure.
      case 2: pass = acc(307) && group12(g) && status_ok(g, idel::kStbS); break;
      case 3: pass = acc(307) && group3() && status_ok(g, idel::kStsS); break;
      case 5: pass = acc(204) && group5() && status_ok(g, idel::kStes); break;
      case 6: pass = acc(204) && group6() && status_ok(g, idel::kStwS); break;
      case 9: {
        // Both results are computed before they are combined, so the network warnings appear even
        // if the status fails.
        const bool net = group9();
        const bool stat = status_ok(g, idel::kStNn);
        // The networks serve both regions, so the barrel mask is tried first and then the end-cap
        // one. The result is stored directly, and the continue skips the barrel and end-cap update
        // below.
        IDELVR.I(26) = !net || !stat ? 0 : acc(307) == 1 ? 1 : acc(204);
        continue;
      }
      default: break;  // reserved groups never pass
    }
    int& word = IDELVR.I(g <= 4 ? 24 : 25);
    // Once a group has failed, the word stays 0 whatever the later groups of the same part give.
    word = word != 0 && pass ? 1 : 0;
  }
  iflag = IDELVR.I(24) == 1 || IDELVR.I(25) == 1 || IDELVR.I(26) == 1 ? 1 : 0;
}
