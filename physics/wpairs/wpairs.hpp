// The W-pair package (WW): the routines other subsystems call.
#pragma once
#include <cstdint>
#include <string>

#include "fortran/common.hpp"

// The W-pair '*' card: irc 0 for a WWDEF card, 1 for any other.
void WWKEY(int32_t* key, int& irc);

// /WWTRKS/: the objects selected by the W-pair selection; word 4218 the
// object-type selection word of WWGETT (one decimal digit per kind).
inline fortran::Common<4218> WWTRKS;
constexpr int kWwTypeSelection = 4218;
// Fills /WWTRKS/ with the objects of the current event that pass the
// W-pair object selection.
void WWSLCT();
// The n selected objects of the kinds chosen by the selection word: four-
// vectors p (4 x n), DST indices idx and object types type.
void WWGETT(int& n, float* p, int32_t* idx, int32_t* type);

// The W-pair selections the event classification asks (option 'C' online,
// blank otherwise): a result above 0 for an event that passes; WWQQLN's
// lepton-type mask 1 electron, 2 muon, 4 tau; ierr non-zero for an error.
void WWQQQQ(const std::string& opt, int& result, int& result2, int& ierr);
void WWQQLN(const std::string& opt, int& result, int& result2, int& leptons, int& ierr);
void WWQQTN(const std::string& opt, int& result, int& ierr);
void WWLNLN(int& result, int& ierr);

// The effective centre-of-mass energy sqrt(s') SQSP of the event, with the
// isolated and beam photon energies, the fit probability and an error
// status; and the second reconstruction with an option string.
void WWSPRI(float& sqsp, float& egam, float& eisr, float& prob, int& ierr);
void WWSPR(const std::string& opt, float& sqsp, float& prob, int& icat, int& ierr);

namespace wwsel {
// What the selections answer until they are built, and their calls.
struct Answer {
  int result = 0, result2 = 0, leptons = 0, ierr = 0;
  float sqsp = 0;  // sqrt(s') of WWSPRI and WWSPR
  int calls = 0;
  std::string option;
};
struct Answers {
  Answer qqqq, qqln, qqtn, lnln, spri, spr;
};
Answers& answers();
}  // namespace wwsel
