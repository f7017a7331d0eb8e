// The data type of an event for the dE/dx recalculation: real-data period
// and processing pass or simulation generation, from the event header, and
// the parameter sets and switches of /DXPAR/ that go with it.
#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "dst/dst.hpp"
#include "tracking/central/dx/qgdx.hpp"
#include "framework/blocks.hpp"
#include "framework/framework.hpp"

namespace {

// Classifies the current event from its header and writes the matching dE/dx parameter sets and
// switches into /DXPAR/. QGDXDT copies the header words into a Header, takes one Row from
// simulated(), assumed() or real(), lets older_versions() amend it, and only then stores it. For
// simulation that gets dedicated corrections the expectation set is afterwards exchanged through
// index words of /DXDAT/. That block also holds the run ranges, so it has to be filled before the
// call. Run, event and status are stored last and let a repeated call for the same event return at
// once.
constexpr char kRoutine[] = "QGDXDT";

// The passes whose sets differ between the correction versions.
enum class Pass {
  // Rows tagged other or mc_pass match no case of older_versions() and keep their numbers under
  // each correction version.
  other, p1990_5, p1990_7, p1991_5, p1991_7, p1992_5, p1992_7, p1993_34, p1993_7, p1994_2, p1994_7,
  p1995_3, p1995_7, p1996, p1997_3, p1998_6, p1998_2, p2000, mc_generator, mc_pass
};

// What a row of the classification gives.
struct Row {
  // The tables below fill these members by position, so a member inserted in the middle would
  // shift the values behind it.
  std::string text;  // empty: unidentified
  int code = 91;
  int set = 0, resolution = 0;
  // Pairs of /DXPAR/ word number and value, stored in list order: a pair appended later for the
  // same word overrides the earlier one, which older_versions() relies on.
  std::vector<std::pair<int, int>> words = {};
  // dont_use only adds a warning to the report; no_dedicated ends the selection with status 2 and
  // skips both the set replacement and the charge load.
  bool dont_use = false, no_dedicated = false;
  Pass pass = Pass::other;
  bool no_period = false;  // words 429 and 430 cleared (older versions)
};

// The header words of the selection.
struct Header {
  // As read, e has 1000 added for simulation; simulated() gets a copy with that taken off. d and
  // h1 come from two different header words, and just the early 1991 passes look at h1.
  int e, run, v, d, h1, g;
};

// A version word of 0, as in a cleared block, counts as 205.
int version() { return DXPAR.I(dxp::kVersion) != 0 ? DXPAR.I(dxp::kVersion) : 205; }

// The last of the n run ranges starting at /DXDAT/ word first that holds run.
int last_range(int first, int n, int run) {
  // Both ends of a range belong to it, a later range wins over an earlier one, and 0 means no
  // range. With first 598 and n 19, r = 1 reads words 598 and 599 and r = 19 reads 634 and 635,
  // just before the second table at 636.
  int found = 0;
  for (int r = 1; r <= n; ++r)
    if (run >= DXDAT.I(first + 2 * (r - 1)) && run <= DXDAT.I(first + 2 * r - 1)) found = r;
  return found;
}

// Real data with a bad header (date before the valid headers).
Row assumed(const Header& h) {
  // Only e and run are consulted here. The caller comes with e of 1 or more and the default takes
  // 12 and up, so each call yields an identified row.
  const int e = h.e, run = h.run;
  const std::string a = "Assumed data type: REAL DATA ";
  switch (e) {
    case 1: return {a + "1990 PASS7", 1, 27, 26, {{16, 2}, {19, 1}, {21, 2}, {22, 1}, {429, 8}, {430, 1}}, false, false, Pass::p1990_7};
    case 2: return {a + "1991 PASS7", 2, 41, 5, {{16, 3}, {18, -1}, {19, 1}, {21, 2}, {22, 1}}, false, false, Pass::p1991_7};
    case 3: return {a + "1992 PASS7", 3, 37, 15, {{16, 3}, {18, -1}, {19, 1}, {21, 3}, {22, 1}, {429, 3}, {430, 1}}, false, false, Pass::p1992_7};
    case 4: return {a + "1993 PASS7", 4, run <= 4311 ? 34 : 35, 16, {{16, 3}, {18, -1}, {19, 1}, {21, 4}, {22, 1}, {429, 4}, {430, 1}}, false, false, Pass::p1993_7};
    case 5: case 6:
      return {a + "1994 PASS7", 5, 42, 17, {{16, run <= 5517 ? 3 : 2}, {18, -1}, {19, 1}, {21, 4}, {22, 1}, {429, 5}, {430, 1}}, false, false, Pass::p1994_7};
    case 7:
      return {a + "1995 PASS7", 6, run <= 6435 ? 39 : 40, run <= 6435 ? 18 : 19,
              {{16, 3}, {18, -1}, {19, 1}, {21, 4}, {22, 1}, {23, 1}, {429, 7}, {430, 1}}, false, false, Pass::p1995_7};
    case 8: return {a + "1996 PASS4/5", 7, 36, 13, {{16, 3}, {18, -1}, {19, 1}, {21, 4}, {22, 1}}, false, false, Pass::p1996};
    case 9: return {a + "1997 PASS3", 8, 43, 13, {{16, 3}, {18, -1}, {19, 1}, {21, 4}, {22, 1}}, false, false, Pass::p1997_3};
    case 10: return {a + "1998 PASS2", 8, 44, 13, {{16, 3}, {18, -1}, {19, 1}, {21, 4}, {22, 1}}, false, false, Pass::p1998_2};
    case 11: return {a + "1999", 8, 45, 13, {{16, 3}, {18, -1}, {19, 1}, {21, 4}, {22, 1}}, false, true};
    default: return {a + "2000 or later", 8, 45, 27, {{16, 3}, {18, -1}, {19, 1}, {21, 4}, {22, 1}, {429, 7}}, false, false, Pass::p2000};
  }
}

// Real data with a valid header.
Row real(const Header& h) {
  const int e = h.e, run = h.run, v = h.v, d = h.d;
  const std::string r = "Data type: REAL DATA ";
  const std::vector<std::pair<int, int>> early = {{11, 1}, {16, 1}, {19, 1}, {20, 1}, {21, 1}, {22, 1}};
  const std::vector<std::pair<int, int>> late = {{16, 3}, {18, -1}, {19, 1}, {21, 4}, {22, 1}};
  const std::vector<std::pair<int, int>> y91 = {{11, 2}, {16, 1}, {19, 1}, {20, 2}, {21, 1}, {22, 2}};
  // These two tests do not look at e and must stay ahead of the switch: they take each run up to
  // 1999 with v up to 588, so inside the switch such a low v implies run 2000 or later.
  if (v <= 588 && run <= 1399) return {r + "1989 PASS5", 9, 3, 1, early, true};
  if (v <= 588 && run >= 1400 && run <= 1999) return {r + "1990 PASS1/2", 10, 3, 1, early};
  switch (e) {
    case 1:
      if (v >= 589 && v <= 709) {
        if (d <= 910413) return {r + "1990 PASS3", 11, 3, 3, {{11, 1}, {13, 1}, {16, 1}, {19, 1}, {20, 2}, {21, 1}, {22, 1}}};
        return {r + "1990 PASS unidentified", 12, 3, 3, {{11, 1}, {13, 2}, {16, 1}, {19, 1}, {20, 2}, {21, 1}, {22, 1}}, true};
      }
      if (v >= 710 && v <= 1233) return {r + "1990 PASS4", 13, 3, 5, {{11, 1}, {16, 1}, {19, 1}, {20, 2}, {21, 1}, {22, 1}}};
      // Tested before PASS5 because both accept v from 1234 on; d alone separates them. A v of 588
      // or less with an earlier d matches neither and ends unidentified.
      if ((v <= 588 || v >= 1234) && d >= 960923)
        return {r + "1990 PASS7", 15, 27, 26, {{16, 2}, {19, 1}, {21, 2}, {22, 1}, {429, 8}, {430, 1}}, false, false, Pass::p1990_7};
      if (v >= 1234) return {r + "1990 PASS5", 14, 27, 9, {{16, 2}, {19, 1}, {21, 2}, {22, 1}}, false, false, Pass::p1990_5};
      return {};
    case 2:
      if (d <= 910512) return {r + "1991 PASS1 (P20-P22)", 16, 3, 3, {{11, 2}, {13, 2}, {16, 1}, {19, 1}, {20, 2}, {21, 1}, {22, 2}}, true};
      if (d <= 910815) {
        // Within this span of d the version says nothing more; h1 separates the two passes, which
        // share their sets and differ in the warning.
        if (h.h1 <= 910514) return {r + "1991 PASS2 (P20-P22)", 16, 3, 5, y91};
        return {r + "1991 PASS1 (P23-P30)", 17, 3, 5, y91, true};
      }
      // This window of v and run lies inside the wider v range of the next test and would never be
      // reached after it.
      if (v >= 994 && v <= 1092 && run >= 2521 && run <= 2584) return {r + "1991 PASS1 (P31-P33)", 18, 3, 5, y91, true};
      if (v >= 994 && v <= 1233) return {r + "1991 PASS3", 19, 3, 5, y91};
      if (d >= 960923 && (v <= 993 || v >= 1234))
        return {r + "1991 PASS7", 21, 41, 5, {{16, 3}, {18, -1}, {19, 1}, {21, 2}, {22, 1}, {429, 9}, {430, 1}}, false, false, Pass::p1991_7};
      if (v >= 1234) return {r + "1991 PASS5", 20, 28, 10, {{16, 2}, {19, 1}, {21, 2}, {22, 1}}, false, false, Pass::p1991_5};
      return {};
    case 3:
      if (v <= 1233) return {r + "1992 PASS1/2", 22, 4, 5, {{16, 2}, {18, 1}, {19, 1}, {21, 3}, {22, 2}}, true};
      if (v <= 1322) return {r + "1992 PASS3", 23, 5, 6, {{16, 2}, {18, 1}, {19, 1}, {21, 3}, {22, 1}}};
      if (d >= 960923)
        return {r + "1992 PASS7", 25, 37, 15, {{16, 3}, {18, -1}, {19, 1}, {21, 3}, {22, 1}, {429, 3}, {430, 1}}, false, false, Pass::p1992_7};
      return {r + "1992 PASS5", 24, 29, 11, {{16, 2}, {18, -1}, {19, 1}, {21, 3}, {22, 1}}, false, false, Pass::p1992_5};
    case 4:
      // A late run with an early d counts as PASS1 even when its v is above 1522.
      if (v <= 1522 || (run >= 4489 && d <= 931115)) return {r + "1993 PASS1", 26, 7, 6, late, true};
      if (v <= 1687) return {r + "1993 PASS3", 27, 30, 12, late, false, false, Pass::p1993_34};
      if (d > 960827)
        return {r + "1993 PASS7", 29, run <= 4311 ? 34 : 35, 16, {{16, 3}, {18, -1}, {19, 1}, {21, 4}, {22, 1}, {429, 4}, {430, 1}}, false, false, Pass::p1993_7};
      return {r + "1993 PASS4", 28, 30, 12, late, false, false, Pass::p1993_34};
    case 5:
    case 6:
      // The upper limit of v depends on the run: with v = 1800, run 5486 is still PASS1, while run
      // 5485 goes on to the tests of d below.
      if (e == 5 && (v <= 1783 || (run >= 5486 && v <= 1827))) return {r + "1994 PASS1", 30, 8, 13, late, true};
      if (e == 6 && d <= 941200) return {r + "1994 PASS1 (P68)", 31, 8, 13, late, true};
      if (d > 960429)
        return {r + "1994 PASS7", 34, 42, 17, {{16, run <= 5517 ? 3 : 2}, {18, -1}, {19, 1}, {21, 4}, {22, 1}, {429, 5}, {430, 1}}, false, false, Pass::p1994_7};
      if (e == 5) return {r + "1994 PASS2", 32, 31, 13, late, false, false, Pass::p1994_2};
      return {r + "1994 PASS2 (P68)", 33, 31, 13, late, false, false, Pass::p1994_2};
    case 7:
      if (d <= 960922) return {r + "1995 PASS3", 35, run <= 6435 ? 32 : 33, 13, late, false, false, Pass::p1995_3};
      return {r + "1995 PASS7", 36, run <= 6435 ? 39 : 40, run <= 6435 ? 18 : 19,
              {{16, 3}, {18, -1}, {19, 1}, {21, 4}, {22, 1}, {23, 1}, {429, 7}, {430, 1}}, false, false, Pass::p1995_7};
    case 8:
      // Here d changes the reported text alone; the sets and the code are the same on both sides.
      return {r + (d <= 960922 ? "1996 PASS4/5" : "1996 PASS7"), 37, 36, 13, late, false, false, Pass::p1996};
    case 9: return {r + "1997 PASS3", 39, 43, 13, late, false, false, Pass::p1997_3};
    case 10: return {r + "1998 PASS6", 39, 44, 13, late, false, false, Pass::p1998_6};
    case 11: return {r + "1999", 39, 45, 13, late, false, true};
    default:
      // The default also receives e below 1, which stays unidentified.
      if (e >= 12) return {r + "2000", 39, 45, 27, {{16, 3}, {18, -1}, {19, 1}, {21, 4}, {22, 1}, {429, 7}}, false, false, Pass::p2000};
      return {};
  }
}

// Simulation: words 12, 14, 15, 16, 17, 18 and 429 of the row.
Row simulated(const Header& h) {
  const int e = h.e, v = h.v, g = h.g;
  const std::string m = "Data type: MONTE CARLO ";
  // The arguments s12 to s18 are named after the /DXPAR/ word they end in; s12 and s14 travel as
  // set and resolution of the row.
  auto pass = [&](const char* year, const char* p, int code, int s12, int s14, int s15, int s17, int s18) {
    return Row{m + year + " " + p, code, s12, s14, {{15, s15}, {16, 2}, {17, s17}, {18, s18}}, false, false, Pass::mc_pass};
  };
  auto gen = [&](const std::string& text, int code, int s12, int s14, int s15, int s16) {
    // Word 15 can be left out when it is 0, since QGDXDT clears words 11 to 23 before it stores a
    // row.
    if (s15 != 0) return Row{m + text, code, s12, s14, {{15, s15}, {16, s16}, {18, -2}, {429, 1}}, false, false, Pass::mc_generator};
    return Row{m + text, code, s12, s14, {{16, s16}, {18, -2}, {429, 1}}, false, false, Pass::mc_generator};
  };
  // v = 10000 satisfies both p5 and newer, so where both are tested the order makes it PASS5.
  // Values 1831 to 1834 satisfy none of the three.
  const bool p5 = (v >= 1234 && v <= 1556) || v == 10000, p6 = v >= 1557 && v <= 1830, newer = v >= 1835;
  switch (e) {
    case 1:
      if (v <= 588) return pass("1990", "PASS2", 40, 4, 5, 2, 1, 2);
      if (v <= 709) return pass("1990", "PASS3", 41, 4, 5, 3, 1, 2);
      if (v <= 1233) return pass("1990", "PASS4", 42, 9, 9, 4, 2, 2);
      if (p5) return pass("1990", "PASS5", 43, 9, 9, 5, 4, 2);
      if (p6) return pass("1990", "PASS6", 44, 9, 9, 8, 4, -2);
      if (newer && g >= 133) return gen("1990 (SZELM133 or higher)", 45, 9, 13, 0, 2);
      break;
    case 2:
      if (v >= 710 && v <= 1233) return pass("1991", "PASS3", 46, 10, 5, 4, 2, 2);
      if (p5) return pass("1991", "PASS5", 47, 10, 10, 5, 4, 2);
      if (p6) return pass("1991", "PASS6", 48, 10, 10, 8, 4, -2);
      if (newer && g >= 133) return gen("1991 (SZELM133 or higher)", 49, 10, 23, 0, 2);
      break;
    case 3:
      if (p5) return pass("1992", "PASS5", 50, 11, 11, 5, 4, 2);
      if (p6) return pass("1992", "PASS6", 51, 11, 11, 8, 6, -2);
      if (newer && g >= 133) return gen("1992 (SZELM133 or higher)", 52, 11, 24, 22, 2);
      break;
    case 4:
      if (p6) {
        Row r = pass("1993", "PASS6", 53, 12, 12, 8, 7, -2);
        // pass() writes 2 into word 16, but this row needs 3, so the whole list is replaced.
        r.words = {{15, 8}, {16, 3}, {17, 7}, {18, -2}};
        return r;
      }
      if (newer && g >= 133 && g <= 136) return gen("1993 (SZELM133-136)", 54, 12, 13, 0, 3);
      // Unlike the line above this does not ask for newer: v = 1832 is accepted with g = 137 but
      // not with g = 136.
      if (g >= 137) return gen("1993 (SZELM137 or higher)", 55, 20, 13, 0, 3);
      break;
    case 5:
    case 6:
      if (newer && g >= 133) return gen("1994 (SZELM133 or higher)", 56, 13, 20, 0, 3);
      break;
    case 7:
      if (g >= 133 && g <= 134) return gen("1995 (SZELM133-134)", 58, 13, 21, 13, 3);
      if (g >= 135) return gen("1995 (SZELM135 or higher)", 59, 15, 21, 13, 3);
      break;
    case 8:
      if (g >= 133 && g <= 136) return gen("1996 (SZELM133-136)", 60, 13, 13, 0, 3);
      if (g >= 137) return gen("1996 (SZELM137 or higher)", 61, 15, 13, 0, 3);
      break;
    default:
      if (e >= 9 && g >= 137) {
        const std::string year = e >= 12 ? "2000" : std::to_string(1988 + e);
        // The version is consulted here because older_versions() has no case for these rows; below
        // 205 they take the general row that follows.
        if (e >= 12 && version() >= 205) return gen(year + " (SZELM137 or higher)", 65, 15, 20, 13, 3);
        // e = 9 gives 1997 and code 62, e = 11 gives 1999 and code 64; from 12 on the code stays
        // at 65.
        return gen(year + " (SZELM137 or higher)", 53 + e > 65 ? 65 : 53 + e, 15, 13, 0, 3);
      }
      break;
  }
  return {};
}

// The sets of the older correction versions (205 is the current one).
void older_versions(Row& row, int e, int run) {
  const int ver = version();
  if (ver >= 205) return;
  if (ver == 204) {
    // The row already holds 7 for word 429; the appended 0 is stored after it and wins.
    if (row.pass == Pass::p2000) row.no_dedicated = true, row.resolution = 13, row.words.emplace_back(429, 0);
    return;
  }
  const bool v202 = ver <= 202;
  // No dedicated corrections: that set, and the period corrections off.
  auto none = [&](int set) {
    // Setting no_dedicated also makes QGDXDT return status 2, so callers of none() choose the set
    // that stays in force.
    row.no_dedicated = true;
    row.set = set;
    row.no_period = true;
  };
  switch (row.pass) {
    case Pass::p1990_5: row.set = 9; break;
    case Pass::p1990_7: none(9), row.resolution = 9; break;
    case Pass::p1991_5: row.set = 10; break;
    case Pass::p1991_7: none(23); break;
    case Pass::p1992_5: row.set = 11; break;
    case Pass::p1992_7:
      // Version 203 takes set 19 and keeps the row's words 429 and 430; version 202 or lower takes
      // the same set but has them cleared. The 1993 and 1995 PASS7 cases follow the same pattern.
      row.set = 19;
      if (v202) none(19), row.resolution = 11;
      break;
    case Pass::p1993_34: row.set = 12; break;
    case Pass::p1993_7:
      row.set = run <= 4311 ? 16 : 17;
      if (v202) none(row.set), row.resolution = 14;
      break;
    case Pass::p1994_2: row.set = 13; break;
    case Pass::p1994_7:
      row.set = 24;
      // The appended pair puts word 16 back to 3 for runs above 5517, where the row had given 2.
      if (v202) none(13), row.resolution = 13, row.words.emplace_back(16, 3);
      break;
    case Pass::p1995_3: row.no_dedicated = true, row.set = run <= 6435 ? 14 : 15; break;
    case Pass::p1995_7:
      row.set = run <= 6435 ? 21 : 22;
      if (v202) none(row.set), row.resolution = 13;
      break;
    case Pass::p1996: row.set = 18; break;
    case Pass::p1997_3: row.no_dedicated = true, row.set = v202 ? 18 : 25; break;
    case Pass::p1998_6: row.no_dedicated = true, row.set = 25; break;
    case Pass::p1998_2: row.no_dedicated = true, row.set = 18; break;
    case Pass::p2000: row.no_dedicated = true, row.resolution = 13, row.words.emplace_back(429, 0); break;
    case Pass::mc_generator:
      // e is the experiment number without the added 1000.
      if (v202 && e >= 1 && e <= 10) row.no_dedicated = true;
      break;
    default: break;
  }
}

// The simulation's expectation set replaced by the data set of its
// experiment (m: card QGDXEXPT or the event's); word 17 keeps the set the
// simulation is rescaled to.
void replace_simulation_set() {
  // A positive card value takes precedence over the event's own experiment.
  const int m = DXPAR.I(dxp::kExpt) > 0 ? DXPAR.I(dxp::kExpt) : DXPAR.I(dxp::kEventExpt);
  if (version() < 204) {
    DXPAR.I(dxp::kDataSet) = DXPAR.I(dxp::kExpSet);
    // The simulation's set has to be saved first, as this line overwrites it. Experiments above 9
    // share the last index word, 508.
    DXPAR.I(dxp::kExpSet) = m >= 1 ? DXDAT.I(499 + std::min(m, 9)) : 0;
  } else {
    // A word 17 already given by the row is kept. For 1995 simulation with g = 135 the row gives
    // set 15 and no word 17: 15 is saved there, and with no card the expectation set is read from
    // /DXDAT/ word 517 + 7 = 524.
    if (DXPAR.I(dxp::kDataSet) == 0) DXPAR.I(dxp::kDataSet) = DXPAR.I(dxp::kExpSet);
    DXPAR.I(dxp::kExpSet) = m >= 1 ? DXDAT.I(517 + std::min(m, 20)) : 0;
  }
}

}  // namespace

void QGDXDT(int& ierr) {
  const Header h{CRO.I(cro::header(hword::kExpt)), CRO.I(cro::header(hword::kRun)), CRO.I(cro::header(hword::kPver)),
                 CRO.I(cro::header(hword::kCdat)), CRO.I(cro::header(hword::kDat)), CRO.I(cro::kSimVersion)};
  // A selection made leaves a set or a failure status (a cleared block,
  // run 0 and event 0, is none).
  const bool made = DXPAR.I(dxp::kExpSet) != 0 || DXPAR.I(dxp::kStatus) != 0;
  if (made && h.run == DXPAR.I(dxp::kRun) && CRO.I(cro::header(hword::kEvt)) == DXPAR.I(dxp::kEvent)) {
    // The stored status is handed back unchanged, so an unidentified event fails again on a second
    // call without being reported twice.
    ierr = DXPAR.I(dxp::kStatus);
    return;
  }
  // Rows list only the words they need, so whatever the previous event left in the others must go
  // first.
  for (int w = 11; w <= 23; ++w) DXPAR.I(w) = 0;
  DXPAR.I(dxp::kNhitSet) = DXPAR.I(dxp::kPeriod) = 0;
  ierr = 0;
  const bool mc = h.e >= 1000;
  DXPAR.I(dxp::kSim) = mc ? 1 : 0;
  DXPAR.I(dxp::kEventExpt) = mc ? h.e - 1000 : h.e;
  DXPAR.I(dxp::kRange1) = DXPAR.I(dxp::kRange2) = 0;
  // Simulated events have e of 1000 or more and so keep both range words at 0.
  if (h.e == 1) DXPAR.I(dxp::kRange1) = last_range(598, 19, CRO.I(cro::kRun));
  if (h.e == 2) DXPAR.I(dxp::kRange2) = last_range(636, 24, CRO.I(cro::kRun));

  Header sel = h;
  Row row;
  if (mc) {
    sel.e = h.e - 1000;
    row = simulated(sel);
  } else if (h.e >= 1 && h.d <= 890700) {
    REPORT(kRoutine, 99, Severity::warning, "Bad event header. Defaults used. PLEASE CHECK DATA CAREFULLY.");
    row = assumed(h);
  } else {
    row = real(h);
  }
  if (row.text.empty()) {
    REPORT(kRoutine, 91, Severity::error, "Data type: UNIDENTIFIED");
    ierr = 1;
  } else {
    // This must come before the row is stored, since it changes the set, the resolution and the
    // word list in place.
    older_versions(row, sel.e, h.run);
    REPORT(kRoutine, row.code, Severity::info, row.text);
    if (row.dont_use) REPORT(kRoutine, 90, Severity::warning, "DON'T USE dE/dx of these data for any analysis!");
    DXPAR.I(dxp::kExpSet) = row.set;
    DXPAR.I(dxp::kResSet) = row.resolution;
    for (const auto& [w, value] : row.words) DXPAR.I(w) = value;
    // Done after the word list, because the list itself may have just set these two words.
    if (row.no_period) DXPAR.I(dxp::kNhitSet) = DXPAR.I(dxp::kPeriod) = 0;
    if (row.no_dedicated) {
      ierr = 2;
      REPORT(kRoutine, 92, Severity::info, "No dedicated dE/dx corrections required.");
    } else {
      // Needs the row's set and words in /DXPAR/ already. With status 2 it is skipped, and the
      // simulation keeps its own expectation set.
      if (mc) replace_simulation_set();
      // The charge load puts its own status into ierr, which then becomes the status of the whole
      // selection.
      if (DXPAR.I(dxp::kDataSet) >= 1 && DXPAR.I(dxp::kDataSet) <= 3) QGDXQE(ierr);
    }
  }
  // Stored on failure too, so that the test at the top recognises the event whatever the outcome.
  DXPAR.I(dxp::kRun) = h.run;
  DXPAR.I(dxp::kEvent) = CRO.I(cro::header(hword::kEvt));
  DXPAR.I(dxp::kStatus) = ierr;
}
