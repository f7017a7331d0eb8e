// WW initialisation: the package's version, its data cards with their
// defaults, the four quality-cut sets and the default sets by energy that
// the entries WWI161 ... WWI206 and a WWDEFAULTS card load.
#include <cmath>
#include <cstdlib>
#include <initializer_list>
#include <string>

#include "ffread/ffread.hpp"
#include "fortran/format.hpp"
#include "fortran/hollerith.hpp"
#include "framework/blocks.hpp"
#include "framework/framework.hpp"
#include "physics/wpairs/wpairs.hpp"

namespace {

// Cleared by WWINIT and set by ww::check_data_energy only once a plausible energy has been seen.
bool g_energy_said = false;  // the data's energy checked against the set once

// Four blanks packed in one integer word, used to blank card words that hold text.
constexpr int32_t kBlank = fortran::hollerith("    ");

// A word of a card block: integer or real, as the card's value is typed.
struct V {
  // A double holds every 32-bit integer exactly, so one member serves both types until fill stores
  // the value.
  bool is_int;
  double v;
};
constexpr V i(int v) { return {true, double(v)}; }
constexpr V r(double v) { return {false, v}; }

// Words count from 1, and values past the end of the block are dropped. The integer or real tag
// matters: i(1) and r(1.0) leave different bit patterns in the word, and the reader must use the
// same type.
template <int N>
void fill(fortran::Common<N>& b, int first, std::initializer_list<V> vals) {
  int k = first;
  for (const V& x : vals) {
    if (k > N) break;
    if (x.is_int) b.I(k) = int32_t(x.v);
    else b.R(k) = float(x.v);
    ++k;
  }
}
template <int N>
void reals(fortran::Common<N>& b, int first, std::initializer_list<double> vals) {
  int k = first;
  for (double x : vals)
    if (k <= N) b.R(k++) = float(x);
}
// FFREAD is given the address of the words themselves, so the values already in the block act as
// defaults until a card replaces them.
template <int N>
void mixed(const char* key, fortran::Common<N>& b, int first = 1, int n = N) {
  FFKEY(key, b.at(first), n, "MIXED");
}

// Entries 2 to 6 and 11 of WWCHLH are always written, each padded or cut to 16 characters; WWGREF
// trims the blanks again. With a null n7_10, entries 7 to 10 keep the names loaded before.
void names(std::initializer_list<const char*> n2_6, const char* n7_10[4], const char* tau) {
  int k = 2;
  for (const char* n : n2_6) {
    WWCHLH[k] = n;
    WWCHLH[k++].resize(16, ' ');
  }
  if (n7_10)
    for (int j = 0; j < 4; ++j) {
      WWCHLH[7 + j] = n7_10[j];
      WWCHLH[7 + j].resize(16, ' ');
    }
  WWCHLH[11] = tau;
  WWCHLH[11].resize(16, ' ');
}

const char* kPair189[4] = {"PC4JL189A", "PC4JL189B", "PC5JL189A", "PC5JL189B"};
const char* kPair184[4] = {"PC4JL184A", "PC4JL184B", "PC5JL184A", "PC5JL184B"};

void info(const char* who, int code, const char* text) { REPORT(who, code, Severity::info, text); }

// The general quality cuts of every kind, before the cards are declared.
void quality_defaults() {
  // Only the general sets are filled here. WWINIT makes its changes to the qqqq, qqln and lnln
  // sets separately, after its PRESET call.
  fill(WWTQU1, 1, {r(0.15), r(120.0), i(-1040), r(2.0), r(25.0), r(100.0), r(1.0e10), r(100.0), r(16.0), r(-1.0),
                   r(999.0), r(1.0e10)});
  fill(WWEQU1, 1, {r(0.1), r(0.001), i(1), r(0.25), r(0.001), i(1)});
  WWHQU1.R(1) = 0.6f;
  WWTID1.I(wwc::kTidy) = 1;
  reals(WWFQU1, 1, {5.0, 2.0, 2.0});
}

}  // namespace

void WWJTIN() {
  fill(WWJTC2, 1, {i(0), r(0.5), i(1), i(0)});
  mixed("WWJT", WWJTC2);
}

// Called from WWINIT before the energy set is loaded. Defaults are stored next to the declaration
// of the card they belong to, so a new card needs both steps here.
void WWLLIN() {
  FFSTAT.clear();
  static const char* kCards[21] = {"WWACOP", "WWACOL", "WWX1",   "WWX2",   "WWRSUM", "WWXT",   "WWAMAX",
                                   "WWAMIN", "WWMVIS", "WWBTB",  "WWCOSP", "WWCOSA", "WWZCUT", "WWRGAM",
                                   "WWSPMI", "WWSPMA", "WWSPAC", "WWEXTR", "WWJNTR", "WWQ1Q2", "WWXA"};
  static const float kDef[21][2] = {{0.0f, 10.0f},    {5.0f, 359.0f},    {0.0f, 0.15f},    {0.0f, 0.0f},
                                    {0.0f, 0.0f},     {0.05f, 0.1f},     {1.01f, 0.9f},    {1.01f, 0.8f},
                                    {0.0f, 0.0f},     {90.0f, 90.0f},    {0.95f, 0.95f},   {0.9982f, 0.9982f},
                                    {-1.0f, -1.0f},   {999.0f, 999.0f},  {999.0f, 999.0f}, {-999.0f, -999.0f},
                                    {15.0f, 15.0f},   {0.5f, 0.5f},      {0.5f, 0.5f},     {0.5f, 0.5f},
                                    {0.022f, 0.022f}};
  for (int c = 0; c < 21; ++c) {
    // Each card owns eight consecutive words, and only the seventh takes the second default. WWXT
    // has c = 5 and so words 41 to 48: word 47 gets 0.1, the other seven 0.05.
    for (int k = 1; k <= 8; ++k) WWLLCT.R(8 * c + k) = k == 7 ? kDef[c][1] : kDef[c][0];
    FFKEY(kCards[c], WWLLCT.at(8 * c + 1), 8, "REAL");
  }
  // The 21 cards fill words 1 to 168, so these four values start directly behind them. Adding a
  // card to the table would run into them.
  reals(WWLLCT, 169, {1.0e-5, 3.05433, 0.4, 0.8});
  FFKEY("WWOPMX", WWLLCT.at(wwc::kOpmx), 2, "REAL");
  FFKEY("WWECLUS", WWLLCT.at(wwc::kEclus), 2, "REAL");
  WWLLMC.I(wwc::kAllMc) = 0;
  FFKEY("WWALLMC", WWLLMC.at(wwc::kAllMc), 1, "LOGICAL");
  fill(WWLLSE, 1, {i(1), i(8), i(15), i(3)});
  mixed("WWLLSEL", WWLLSE);
  WWLLWR.clear();
  WWLLBG.clear();
  FFKEY("WWLLOUT", WWLLWR.at(wwc::kLlOut), 1, "LOGICAL");
  FFKEY("WWLLOSEL", WWLLWR.at(wwc::kLlOsel), 1, "LOGICAL");
  FFKEY("WWLLDEBUG", WWLLBG.at(wwc::kLlDebug), 1, "LOGICAL");
  FFKEY("WWLLMPDBG", WWLLBG.at(wwc::kLlMpDebug), 1, "LOGICAL");
  WWLLRA.I(wwc::kBxRsa) = 0;
  WWLLRA.I(wwc::kBxPf) = 1;
  FFKEY("WWLLBXRSA", WWLLRA.at(wwc::kBxRsa), 1, "LOGICAL");
  FFKEY("WWLLBXPF", WWLLRA.at(wwc::kBxPf), 1, "INTEGER");
  // The l nu l nu FK cut of its own quality set.
  WWFQU4.R(2) = 5.0f;
}

// The order counts: defaults first, then the PRESET call and the changes for single channels, then
// the other cards, and the energy set last, because it overwrites some of the values stored before
// it.
void WWINIT() {
  enter_banner("WW", "WW      1.15/05  020409 ");
  bool online = false;
  QVUPON(online);
  WWUPN.I(1) = online ? 1 : 0;
  WWSTAT.clear();
  // Read digit by digit in wwobj::walk: tracks, both parts of the ECAL list and HCAL are on, the
  // forward kinds are off, and digit 5 at 0 keeps the lepton candidates among the objects.
  WWTRKS.I(wwt::kMode) = 1111;
  WWTRKS.I(wwt::kSetUsed) = 0;
  WWTRKS.I(wwt::kSetNext) = 1;
  WWQCDF[1] = " General";
  WWQCDF[2] = "  qqqq  ";
  WWQCDF[3] = "  qqlv  ";
  WWQCDF[4] = "  lvlv  ";
  REPORT("WWINIT", 1, Severity::info, "Initialising WW with default values");
  // A new initialisation lets the energy check speak again.
  g_energy_said = false;

  quality_defaults();
  mixed("WWTQUAL", WWTQU1);
  mixed("WWTQUALQQQQ", WWTQU2);
  mixed("WWTQUALQQLN", WWTQU3);
  mixed("WWTQUALLNLN", WWTQU4);
  mixed("WWEQUAL", WWEQU1);
  mixed("WWEQUALQQQQ", WWEQU2);
  mixed("WWEQUALQQLN", WWEQU3);
  mixed("WWEQUALLNLN", WWEQU4);
  mixed("WWHQUAL", WWHQU1);
  mixed("WWHQUALQQQQ", WWHQU2);
  mixed("WWHQUALQQLN", WWHQU3);
  mixed("WWHQUALLNLN", WWHQU4);
  FFKEY("WWTIDY", WWTID1.at(wwc::kTidy), 1, "LOGICAL");
  FFKEY("WWTIDYQQQQ", WWTID2.at(wwc::kTidyQqqq), 1, "LOGICAL");
  FFKEY("WWTIDYQQLN", WWTID3.at(wwc::kTidyQqln), 1, "LOGICAL");
  FFKEY("WWTIDYLNLN", WWTID4.at(wwc::kTidyLnln), 1, "LOGICAL");
  mixed("WWFQUAL", WWFQU1);
  mixed("WWFQUALQQQQ", WWFQU2);
  mixed("WWFQUALQQLN", WWFQU3);
  mixed("WWFQUALLNLN", WWFQU4);
  int ierr = 0;
  // Must stay behind quality_defaults and ahead of the assignments below, which would otherwise be
  // open to being overwritten by the preset.
  WWQCUT("PRESET", ierr);
  // The qqqq and qqln sets share these changes, while the lnln set gets its own below. Word 3 is
  // an integer and has to be written through I, the others through R.
  for (auto* t : {&WWTQU2, &WWTQU3}) {
    t->I(3) = -40;
    t->R(9) = 7.0f;
    t->R(10) = 10.5f;
    t->R(11) = 0.5f;
  }
  WWTQU4.R(2) = 1.0e10f;
  WWTQU4.I(3) = 20;
  WWTQU4.R(7) = 100.0f;
  WWTQU4.R(8) = 1.0e10f;
  WWTQU4.R(12) = 25.0f;
  WWEQU4.I(6) = 2;
  WWHQU4.R(1) = 999.0f;

  reals(WWJPSE, 1, {-5.6, 0.22, 0.42});
  FFKEY("WWJPSEL", WWJPSE.at(wwc::kJpsel), 3, "REAL");
  fill(WW4QSE, 1, {i(16), i(24), r(0.75), r(0.8), r(0.2), r(0.005), i(0), r(1.0), r(-1.0), r(-1.0), i(0), i(5),
                   r(0.3)});
  mixed("WW4QSEL", WW4QSE);
  fill(WWQLSE, 1, {i(3), i(6), i(8), i(1)});
  mixed("WWQLSEL", WWQLSE);
  fill(WWQMSE, 1, {r(0.768), r(2.5), r(1.0), r(0.07), r(1.0), i(1), r(0.0), r(0.0), r(0.95), r(99.0), i(0),
                   r(0.0)});
  mixed("WWQMSEL", WWQMSE);
  fill(WWQESE, 1, {r(0.768), r(2.5), r(1.0), r(0.07), r(1.0), i(1), r(0.0), r(0.0), r(0.95), r(-1.0), r(99.0),
                   i(0), r(1.0), r(0.0)});
  mixed("WWQESEL", WWQESE);
  fill(WWQTSE, 1, {i(1), r(0.9), r(0.1), r(0.85), r(0.005), i(1), r(-1.0), r(10.0), r(20.0), r(1.5), i(11101111),
                   i(0), r(0.07), r(0.8), i(1), r(0.3)});
  mixed("WWQTSEL", WWQTSE);
  fill(WWQLTC, 1, {i(8), i(0), i(0), r(0.07), r(1.0), r(2.5), r(0.1), r(20.0), r(20.0), r(0.95), r(0.925),
                   r(10.0), r(20.0)});
  mixed("WWQLTVSL", WWQLTC);
  fill(WW2QSE, 1, {i(7), i(0), r(0.75), r(0.25), r(0.7125), r(0.06), r(0.6), r(0.17), r(0.11), r(600.0), r(1.0)});
  mixed("WW2QSEL", WW2QSE);
  WWEPB.R(1) = 1.0f;
  FFKEY("WWEPBAR   ", WWEPB.at(1), 1, "REAL");
  fill(WWELSE, 1, {i(3), r(0.7), r(99.0), r(0.0), r(0.5), r(99.0), r(0.7), r(99.0), i(20), i(20), r(-3.0), r(3.0),
                   i(1), i(1), r(1.0)});
  mixed("WWELSEL", WWELSE);
  fill(WWMUSE, 1, {i(0), i(3), i(2), i(2), i(4), i(2), r(2.0), r(3.0), r(5.0), r(3.0)});
  mixed("WWMUSEL", WWMUSE);
  fill(WWPHOO, 1, {i(15), i(25), i(35), i(20), i(3), i(4), i(5), i(5), r(1.0), r(0.2), r(4.0), r(0.955)});
  mixed("WWPHOT", WWPHOO);
  const double fit[6] = {0.05, 100.0, 0.001, 0.0001, 0.01, 1.05};
  // The same six numbers are stored twice: here as doubles, two words each, so k = 2 lands in word
  // 5, and on the next line as reals in words 15 to 20.
  for (int k = 0; k < 6; ++k) WWFCTL.setD(1 + 2 * k, fit[k]);
  fill(WWFCTL, 13, {i(20), r(0.0), r(0.05), r(100.0), r(0.001), r(0.0001), r(0.01), r(1.05)});
  // The card covers words 13 to 20 only. A WWFIT card therefore changes the reals and not the
  // doubles in words 1 to 12, which follow only when they are copied again.
  mixed("WWFIT", WWFCTL, 13, 8);
  fill(WWSPRC, 1, {i(1111), r(0.02), r(0.95), r(0.01), r(0.001), r(0.05)});
  mixed("WWSPR", WWSPRC);
  fill(WWEXCD, 1, {i(1), i(1), r(-1.0), r(80.33), r(2.093), r(91.1887), r(2.489), r(0.00780823), r(0.12), r(0.231),
                   i(0), i(1)});
  mixed("WWEXCAL", WWEXCD);
  reals(QQSTEF, 1, {0.5, 10.0, 0.4, 1.0});
  FFKEY("WWEVPM", QQSTEF.at(wwc::kEvpm), 4, "REAL");
  WWFIXC.I(wwc::kFixSmear) = 0;
  FFKEY("WWFIXSMEAR", WWFIXC.at(wwc::kFixSmear), 1, "LOGICAL");
  // Text words must start as blanks, since zero words would not unpack to an empty text.
  for (int k = 1; k <= 13; ++k) WWHIST.I(k) = kBlank;
  mixed("WWHIST", WWHIST, 1, 13);
  for (int k = 1; k <= 20; ++k) WWDEFS.I(k) = kBlank;
  mixed("WWDEFAULTS", WWDEFS);
  WWLHCM.I(1) = 60;
  // Word 1 stays an integer and the 20 words behind it are blank text. The nominal energy is put
  // into this same block later, by the set entry.
  for (int k = 2; k <= 21; ++k) WWLHCM.I(k) = kBlank;
  mixed("WWLHREF", WWLHCM, 1, 21);
  WWCHLH[1] = "WWLHREF";
  WWCHLH[1].resize(16, ' ');
  WWRMAT.clear();
  WWRMAT.R(1) = WWRMAT.R(2) = 1.0f;

  WWLLIN();
  WWJTIN();
  // Makes 206 GeV the set in force when no WWDEFAULTS card is given; such a card calls another
  // entry on top of this one through WWKEY.
  WWI206();
}

// Changes the reference names, the nominal energy and two selection words. Other blocks keep what
// they hold, which after WWINIT are the general defaults.
void WWI206() {
  info("WWI206", 3, "Initialising WW likelihood selections for 206 GeV");
  info("WWI206", 4, "Using 189 GeV jet pairing algorithm");
  info("WWI206", 5, "Using 189 GeV Evil Tau algorithm");
  names({"LS4Q206", "LSQLWW206", "LSQLQQ206", "RL4Q206", "PC4Q206"}, kPair189, "EVILTAU");
  WWLHCM.I(kWwNomEcm) = 206;
  WW4QSE.I(12) = 5;
  WWEXCD.R(3) = -1.0f;
}

// Differs from the 206 GeV set only in the reference names and the nominal energy; the pairing
// names and both selection words are the same.
void WWI200() {
  info("WWI200", 6, "Initialising WW likelihood selections for 200 GeV");
  info("WWI200", 7, "Using 189 GeV jet pairing algorithm");
  info("WWI200", 8, "Using 189 GeV Evil Tau algorithm");
  names({"LS4Q200", "LSQLWW200", "LSQLQQ200", "RL4Q200", "PC4Q200"}, kPair189, "EVILTAU");
  WWLHCM.I(kWwNomEcm) = 200;
  WW4QSE.I(12) = 5;
  WWEXCD.R(3) = -1.0f;
}

// Shares the pairing names with the 200 and 206 GeV sets but puts a positive energy in word 3 of
// WWEXCD, where those two have -1.
void WWI189() {
  info("WWI189", 6, "Initialising WW likelihood selections for 189 GeV");
  names({"LS4Q189", "LSQLWW189", "LSQLQQ189", "RL4Q189", "PC4Q189"}, kPair189, "EVILTAU");
  WWLHCM.I(kWwNomEcm) = 189;
  WW4QSE.I(12) = 5;
  WWEXCD.R(3) = 189.0f;
  // The lnln set is left out on purpose of this assignment, so its word 2 keeps the 1.0e10 given
  // by WWINIT.
  WWTQU1.R(2) = WWTQU2.R(2) = WWTQU3.R(2) = 100.0f;
}

// Has pairing names of its own, which the 175 GeV entry borrows.
void WWI184() {
  info("WWI184", 2, "Initialising WW likelihood selections for 184 GeV");
  names({"LS4Q184", "LSQLWW184", "LSQLQQ184", "RL4Q184", "PC4Q184"}, kPair184, "EVILTAU");
  WWLHCM.I(kWwNomEcm) = 184;
  WW4QSE.I(12) = 4;
  WWEXCD.R(3) = 183.0f;
  WWTQU1.R(2) = WWTQU2.R(2) = WWTQU3.R(2) = 100.0f;
}

// The entry is named for 175, but the nominal energy and the reference names it loads are those of
// 171, the value ww::defaults_for returns for the whole band 171 to 175.
void WWI175() {
  REPORT("WWI175", 7, Severity::warning, "Initialising WW with 175 GeV values");
  WWTQU1.R(2) = WWTQU2.R(2) = WWTQU3.R(2) = 90.0f;
  WWHQU1.R(1) = WWHQU2.R(1) = WWHQU3.R(1) = 0.25f;
  REPORT("WWI175", 8, Severity::warning, "Initialising WW likelihood selections for 175 GeV");
  names({"LS4Q171", "LSQLWW171", "LSQLQQ171", "RL4Q171", "PC4Q171"}, kPair184, "EVILTAU");
  WWLHCM.I(kWwNomEcm) = 171;
  WW4QSE.I(12) = 2;
}

// Rewrites whole selection blocks where the other entries touch single words. Every word listed
// here replaces a value from WWINIT, so a changed default there does not reach this set.
void WWI161() {
  REPORT("WWI161", 9, Severity::warning, "Initialising WW with 161 GeV values");
  WWTQU1.R(2) = 90.0f;
  WWTQU1.I(3) = 40;
  WWTQU1.R(6) = WWTQU1.R(8) = 1.0e10f;
  WWHQU1.R(1) = 0.25f;
  reals(WWJPSE, 1, {-5.6, 0.22, 0.42});
  fill(WW4QSE, 1, {i(6), i(6), r(0.707), r(0.0), r(100.0), r(0.01), i(1), r(1.0), r(0.01), r(72.0), i(1), i(1),
                   r(0.3)});
  fill(WWQLSE, 1, {i(1), i(6), i(8), i(1)});
  fill(WWQMSE, 1, {r(0.2484), r(2.5), r(1.0), r(0.07), r(0.95), i(1), r(0.005), r(12.0), r(0.95), r(0.75), i(0),
                   r(0.3)});
  fill(WWQESE, 1, {r(0.75), r(2.5), r(0.95), r(0.07), r(0.95), i(1), r(0.75), r(16.0), r(0.95), r(0.3105), r(0.75),
                   i(0), r(0.9), r(0.3)});
  // Stored in three steps because word 2 is not part of this set and keeps its earlier value.
  WWQLTC.I(1) = 8;
  WWQLTC.I(3) = 0;
  reals(WWQLTC, 4, {0.07, 0.75, 2.5, 0.1, 20.0, 20.0, 0.95, 0.925, 10.0, 20.0});
  REPORT("WWI161", 10, Severity::warning, "Initialising WW likelihood selections for 161 GeV");
  // The null pointer leaves the four pairing names as they were: after WWINIT these are the 189
  // GeV ones.
  names({"LS4Q161", "LSQLWW161", "LSQLQQ161", "RL4Q161", "PC4Q161"}, nullptr, "EVILTAU");
  WWLHCM.I(kWwNomEcm) = 161;
}

// The bands of WWKEY: a card naming any energy of a band loads its set.
int ww::defaults_for(int ecm) {
  // The bands have gaps: 165, 178 and 210 all return 0. The return value is the nominal energy
  // that the entry stores, so it can be compared with WWLHCM directly. The limits must be kept
  // equal to the energy lists in WWKEY.
  if (ecm == 161) return 161;
  if (ecm >= 171 && ecm <= 175) return 171;
  if (ecm >= 182 && ecm <= 186) return 184;
  if (ecm >= 187 && ecm <= 195) return 189;
  if (ecm >= 196 && ecm <= 203) return 200;
  if (ecm >= 204 && ecm <= 209) return 206;
  return 0;
}

void ww::check_data_energy() {
  if (g_energy_said) return;
  // The header word is a beam energy in MeV: 103000 gives 206 GeV for the two beams.
  const double ecm = 2 * 0.001 * CRO.I(cro::header(hword::kEbea));
  // No beam energy yet, or data far from any W-pair energy: nothing to say.
  if (ecm < 150.0 || ecm > 215.0) return;
  g_energy_said = true;
  const int nom = WWLHCM.I(kWwNomEcm), e = int(std::lround(ecm)), want = defaults_for(e);
  // Silent when the loaded set is the wanted one, or when no band fits but the set lies within 5
  // GeV. With the 184 GeV set, data at 180 pass quietly and data at 178, 6 GeV away, bring the
  // message that there is no default set.
  if (want == nom || (want == 0 && std::abs(e - nom) <= 5)) return;
  using fortran::F;
  using fortran::I;
  const std::string head =
      fortran::format("Data at ", F(5, 1, ecm), " GeV, reference set of ", I(3, nom), " GeV loaded: ");
  if (want != 0)
    REPORT("WWSLCT", 14, Severity::warning,
           head + fortran::format("card *WWDEFAULTS '", I(3, e), "' loads the ", I(3, want), " GeV set"));
  else
    REPORT("WWSLCT", 14, Severity::warning, head + "no default set for this energy");
}

void WWKEY(int32_t* key, int& irc) {
  // Only the first five characters are compared. An irc of 1 tells the caller that the key was not
  // handled here, 0 that it was, even when the text names no known energy.
  if (fortran::hollerith_unpack(key, 5) != "WWDEF") {
    irc = 1;
    return;
  }
  irc = 0;
  if (WWDEFS.I(1) != 0) {
    // The 80 characters are the 20 words of the block at four characters each.
    std::string text = fortran::hollerith_unpack(WWDEFS.at(1), 80);
    const size_t last = text.find_last_not_of(' ');
    if (last != std::string::npos) {
      text.resize(last + 1);
      // Looks for the digits anywhere in the text, so 'E189' matches as well as '189'. The bands
      // are tried from the lowest up and the first hit wins: a text with both 189 and 206 loads
      // the 189 GeV set.
      auto has = [&](std::initializer_list<int> ecms) {
        for (int e : ecms)
          if (text.find(std::to_string(e)) != std::string::npos) return true;
        return false;
      };
      // Reports the request before calling the entry, so its message comes ahead of those of the
      // set.
      auto request = [](int code, const char* what, void (*entry)()) {
        REPORT("WWKEY", code, Severity::info, std::string("Request to change WW defaults to ") + what + " values");
        entry();
      };
      if (text == "THRESHOLD" || has({161})) request(1, "threshold", WWI161);
      else if (has({175, 174, 173, 172, 171})) request(2, "\"171 GeV\"", WWI175);
      else if (has({186, 185, 184, 183, 182})) request(3, "\"184 GeV\"", WWI184);
      else if (has({187, 188, 189, 190, 191, 192, 193, 194, 195})) request(3, "\"189 GeV\"", WWI189);
      else if (has({196, 197, 198, 199, 200, 201, 202, 203})) request(3, "\"200 GeV\"", WWI200);
      else if (has({204, 205, 206, 207, 208, 209})) request(4, "\"206 GeV\"", WWI206);
      else
        REPORT("WWKEY", 5, Severity::warning, fortran::format("There are no defaults for '", fortran::A(text), "'"));
    }
  }
  // Blanked after use so that a shorter text on a later card is not followed by the tail of this
  // one.
  for (int k = 1; k <= 20; ++k) WWDEFS.I(k) = kBlank;
}
