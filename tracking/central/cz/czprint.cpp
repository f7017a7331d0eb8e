// The CZ options printout at set-up, the digit printout of the current
// event, and the /CD/CZ/PRINT command menu with its handlers.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <initializer_list>
#include <string>
#include <vector>

#include "fortran/format.hpp"
#include "fortran/units.hpp"
#include "framework/blocks.hpp"
#include "framework/framework.hpp"
#include "geant/geant.hpp"
#include "kuip/cmdargs.hpp"
#include "tracking/central/cz/cz.hpp"
#include "tracking/central/cz/detail/links.hpp"
#include "zebra/zebra.hpp"

namespace {

using fortran::A;
using fortran::F;
using fortran::X;
using cz::card;
using cz::detail::lq;

// A run of card values in one edit descriptor, appended to a line.
std::string values(int sub, int first, int last, int w, int d) {
  std::string t;
  for (int k = first; k <= last; ++k) t += fortran::field(F(w, d, card(sub, k)));
  return t;
}

// The GEANT output unit takes precedence if it is set; otherwise the framework's print unit is
// used.
int output_unit() { return GCUNIT.LOUT > 0 ? GCUNIT.LOUT : CRO.I(cro::kPrintUnit); }

}  // namespace

void CZPRCO() {
  if (RCLINK.I(cz::kCzcLink) <= 0) return;
  using cz::Card;
  print_line(" *** CZSETR: Options for CZ processor ***", 2, 1);
  print_line(fortran::format(X(5), A("No. bins assumed used in charge calculation = "), F(6, 0, card(cz::kChrg, 1))), 0,
             1);
  print_line(fortran::format(X(5), A("Default setting errors:")));
  // Both rows hold one value per cell, 1 to 8. CZDERZ takes the first row and CZDERY the second,
  // each as the default for a wire without an error of its own.
  print_line(fortran::format(X(13), A("x-z: ")) + values(cz::kErr, 1, 8, 8, 4));
  print_line(fortran::format(X(13), A("x-y: ")) + values(cz::kErr, 9, 16, 8, 4), 0, 1);
  if (card(cz::kFocu, 1) > 0) {
    auto f95 = [](const char* t, float v, const char* unit) {
      print_line(fortran::format(X(10), A(t), F(9, 5, v), A(unit)));
    };
    auto f9 = [](const char* t, float v) { print_line(fortran::format(X(10), A(t), F(9, 5, v))); };
    auto f11 = [](const char* t, float v) { print_line(fortran::format(X(10), A(t), F(11, 5, v))); };
    print_line(fortran::format(X(5), A("Will correct for for E-field focusing:")));
    // CZDWSP applies this curve to chambers whose bank word 2 is not 2. The step function printed
    // further down serves those where it is 2.
    print_line(fortran::format(X(5), A("Default parametrization (number 1)")));
    f95("Anode region up to ", card(cz::kFocu, 2), " cm");
    f95("Cathode at ", card(cz::kFocu, 3), " cm");
    f9("Wire spacing in anode region = ", card(cz::kFocu, 4));
    f9("Maxmimum eff. wire spacing = ", card(cz::kFocu, 5));
    f11("Exp. rise of eff. wire spacing = ", card(cz::kFocu, 6));
    f11("Linear fall off of eff. wire spacing = ", card(cz::kFocu, 7));
    f11("Exp. decay of eff. wire spacing = ", card(cz::kFocu, 8));
    f11("Minimum effective wire spacing = ", card(cz::kFocu, 9));
    print_line(fortran::format(X(5), A("Parametrization number 2")));
    f95("Break in drift field at ", card(cz::kFoc2, 1), " cm");
    f9("Wire spacing below break = ", card(cz::kFoc2, 2));
    print_line(fortran::format(X(10), A("Wire spacing above break = "), F(9, 5, card(cz::kFoc2, 3))), 0, 1);
  } else {
    print_line(fortran::format(X(5), A("Will use fixed effective wire spacing")), 0, 1);
  }
  if (card(cz::kMplx, 1) > 0) {
    print_line(fortran::format(X(5), A("First-level de-multiplexing parameters ="), F(6, 1, card(cz::kMplx, 2)),
                               F(6, 1, card(cz::kMplx, 3))),
               0, 1);
  } else {
    print_line(fortran::format(X(5), A("NO first-level de-multiplexing")), 0, 1);
  }
  const std::string patr = cz::card_text(cz::kPatr, 1);
  print_line(fortran::format(X(5), A("Pattern recognition algorithm: "), A(patr)));
  if (patr == "ROAD" || patr == "ROA3") {
    print_line(fortran::format(X(5), A("Road paramters =")) + values(cz::kRoad, 1, 8, 5, 1), 0, 1);
  } else {
    print_line(" ");
  }
  if (card(cz::kPdgl, 1) > 0)
    print_line(fortran::format(X(5), A("Global pedestal ="), F(5, 2, card(cz::kPdgl, 1))), 0, 1);
  if (card(cz::kQerr, 1) > 0) {
    print_line(fortran::format(X(5), A("Will propagate charge error")));
    // This error is per bin: CZDCQP multiplies it by the number of bins and divides it by the wire
    // gain before use.
    print_line(fortran::format(X(5), A("Error on pedestal = "), F(7, 2, card(cz::kQerr, 2))), 0, 1);
  } else {
    print_line(fortran::format(X(5), A("Will NOT propagate charge error")), 0, 1);
  }
  if (card(cz::kQpil, 1) <= 0) {
    print_line(fortran::format(X(5), A("No correction for charge pile-up")), 0, 1);
  } else {
    print_line(fortran::format(X(5), A("Correct for charge pile-up")));
    print_line(fortran::format(X(5), A("Pulse 1 not corrected if delta-t > "), F(7, 2, card(cz::kQpil, 2))));
    // Words 3 to 5 are the height, centre and width of the Gaussian that CZDCQP uses for the leak
    // into the earlier pulse. Word 2, printed above, is the time difference at which that
    // correction stops.
    print_line(fortran::format(X(5), A("COFQ1 = ")) + values(cz::kQpil, 3, 5, 9, 5));
    print_line(fortran::format(X(5), A("ERRQ1 = ")) + values(cz::kQpil, 10, 10, 9, 5));
    // These are two pairs of constant and slope, one pair for each exponential in the tail of the
    // previous pulse. ERRQ2 has the same layout.
    print_line(fortran::format(X(5), A("COFQ2 = ")) + values(cz::kQpil, 6, 9, 9, 5));
    print_line(fortran::format(X(5), A("ERRQ2 = ")) + values(cz::kQpil, 11, 14, 9, 5), 0, 1);
  }
  print_line(fortran::format(X(5), A("Right/left ambiguity resolution parameters:")));
  print_line(std::string(12, ' ') + values(cz::kRlam, 1, 8, 8, 2));
  print_line(std::string(12, ' ') + values(cz::kRlam, 9, 16, 8, 2));
  print_line(std::string(12, ' ') + values(cz::kRlam, 17, 24, 8, 2), 0, 1);
  if (card(cz::kT0gl, 1) > 0) print_line(fortran::format(X(5), A("Global T0 ="), F(7, 2, card(cz::kT0gl, 1))), 0, 1);
  print_line(" *** ", 0, 1);
}

// Copies one group from the digit bank into CZDATA, where CZHPR picks it up. Word 1 is the number
// of groups, words 2 to 193 the group codes, 194 to 385 the hit counts, and from 386 on there are
// seven columns of 300. The columns hold a single group, so each call for another group overwrites
// them.
void CZFHDI(int igrp) {
  const int ldi = lq(RCLINK.I(lk::kCZ), 1);
  CZLINT.I(cz::kLCZDI) = ldi;
  CZDATA.I(1) = ldi > 0 ? IQ(ldi + 1) : 0;
  if (CZDATA.I(1) == 0) return;
  const int ng = CZDATA.I(1);
  // A call with igrp = 0 ends here on purpose, having refreshed just the bank link and the group
  // count. The limit of 192 keeps the codes from running into the hit counts, and the last test
  // makes sure the bank is long enough to hold this group's count.
  if (igrp < 1 || igrp > ng || igrp > 192 || ng + igrp + 1 > IQ(ldi - 1)) return;
  CZDATA.I(1 + igrp) = IQ(ldi + igrp + 1);
  const int lg = lq(ldi, igrp);
  // The cut at 300 matches the column length; a longer group would spill into the next column.
  // Further hits are dropped.
  const int n = lg > 0 ? std::min<int>(IQ(ldi + ng + igrp + 1), 300) : 0;
  CZDATA.I(193 + igrp) = n;
  static constexpr int kLinks[7] = {1, 2, 3, 4, 5, 13, 14};
  for (int k = 0; k < 7; ++k) {
    const int l = lq(lg, kLinks[k]);
    // Words are copied as bare bit patterns whatever their type. A missing or short column is
    // filled with zeros, so that no values from the previous group remain among the first n rows.
    for (int j = 1; j <= n; ++j) CZDATA.I(385 + 300 * k + j) = l > 0 && j <= IQ(l - 1) ? IQ(l + j) : 0;
  }
}

void CZHPR(int igrp) {
  // The group count has to be fetched first, because the loop limit for "all groups" depends on
  // it.
  CZFHDI(0);
  const int ng = CZDATA.I(1);
  if (ng == 0) return;
  const int first = igrp != 0 ? igrp : 1, last = igrp != 0 ? igrp : ng;
  const int unit = output_unit();
  for (int g = first; g <= last && g >= 1; ++g) {
    // The group must be printed before the next turn, since CZFHDI reuses the same columns.
    CZFHDI(g);
    const int n = CZDATA.I(193 + g);
    fortran::uwrite_line(unit, fortran::listed(g) + fortran::listed(n) + fortran::listed(CZDATA.I(1 + g)));
    for (int j = 1; j <= n; ++j) {
      std::string t;
      // The first five columns are read as reals and the last two as integers. Offsets 1885 and
      // 2185 are 385 + 300 * 5 and 385 + 300 * 6, so they must follow any change to the layout in
      // CZFHDI.
      for (int k = 0; k < 5; ++k) t += fortran::listed(CZDATA.R(385 + 300 * k + j));
      t += fortran::listed(CZDATA.I(1885 + j)) + fortran::listed(CZDATA.I(2185 + j));
      fortran::uwrite_line(unit, t);
    }
  }
}

void CZPRD(int) { REPORT("CZPRD", 0, Severity::info, " Routine CZPRD is not implemented"); }
void CZPRH(int igrp) { CZHPR(igrp); }
void CZPHRA() {}
void CZPRR() { CZPHRA(); }
void CZPRS(int igrp, int iref) { CZSPR(igrp, iref); }

namespace {
// Returns how many parameters were given with the current command. The handlers ask for a value
// only when there is one and otherwise keep their own defaults. The name is a blank buffer for
// KUIP to fill and is not used further.
int npar() {
  std::string name(32, ' ');
  int n = 0;
  KUPATL(name, n);
  return n;
}
}  // namespace

void CZKPRD() {
  int32_t igrp = 0;
  if (npar() > 0) KUGETI(igrp);
  CZPRD(igrp);
}
void CZKPRH() {
  int32_t igrp = 0;
  if (npar() > 0) KUGETI(igrp);
  CZPRH(igrp);
}
void CZKPRR() { CZPRR(); }
void CZKPRS() {
  int32_t igrp = 0, iref = 1;
  // KUGETI takes the next parameter at each call, so the group number must be read before the
  // reference system.
  const int n = npar();
  if (n > 0) KUGETI(igrp);
  if (n > 1) KUGETI(iref);
  CZPRS(igrp, iref);
}

// Parent menus have to be created before their entries, and a command before its parameters,
// guidance and action routine are attached, so the order of these calls must be kept.
void CZIKU() {
  auto guide = [](const std::string& cmd, std::initializer_list<std::string> lines) {
    std::vector<std::string> v(lines);
    KUGUID(cmd, v.data(), static_cast<int>(v.size()), "S");
  };
  // The group number is an optional integer with default 0, the value that CZHPR takes as "all
  // groups".
  auto group = [](const char* cmd, const char* prompt) {
    KUPAR(cmd, "IGRP", prompt, "IO");
    KUPVAL(cmd, "IGRP", 0, 0.0f, "", "D");
  };
  KUCMD("/", "CD", "C");
  KUCMD("/CD", "CZ", "C");
  KUCMD("/CD/CZ", "PRINT", "C");
  KUCMD("/CD/CZ/PRINT", "DIGITS", "C");
  group("DIGITS", "Group number");
  guide("DIGITS", {"Prints Digits of group IGRP", " IGRP =0  considers all groups"});
  KUACT("DIGITS", CZKPRD);
  KUCMD("/CD/CZ/PRINT", "HITS", "C");
  group("HITS", "Group number");
  KUPAR("HITS", "IREF", "Reference system", "CO");
  // Option D sets the default for the parameter, while V in the next call gives the list of
  // permitted values.
  KUPVAL("HITS", "IREF", 0, 0.0f, "MRS", "D");
  KUPVAL("HITS", "IREF", 0, 0.0f, "DRS,MRS", "V");
  guide("HITS", {"Prints Hits of group IGRP,", "either in DRS or in MRS.", " IGRP =0  considers all groups"});
  KUACT("HITS", CZKPRH);
  KUCMD("/CD/CZ/PRINT", "RAWDATA", "C");
  guide("RAWDATA", {"Prints Raw Data."});
  KUACT("RAWDATA", CZKPRR);
  KUCMD("/CD/CZ/PRINT", "SEGMENTS", "C");
  group("SEGMENTS", "Group number");
  guide("SEGMENTS",
        {"Prints reconstructed segments of group IGRP,", "either in DRS or in MRS.", " IGRP =0 considers all groups"});
  KUACT("SEGMENTS", CZKPRS);
  KUCMD("/CD/CZ", "STAT", "C");
}
