// The chargino and neutralino preselection: massless particles from good
// tracks and track-subtracted clusters, the event quantities and three
// selections (general acoplanar 1, low-multiplicity acoplanar 2, monojet 4),
// each with a loose and a tight cut set.
#pragma once

#include "fortran/common.hpp"
#include "fortran/job_state.hpp"

// /QVCHCU/: the cut values; words 1-9 track quality, 10-12 cluster quality,
// then the loose and tight sets of each selection.
inline fortran::Common<76> QVCHCU;
XTAVO_JOB_BLOCK(QVCHCU);
// /QVCHVA/: the quantities of the last evaluation (word 21 an integer).
inline fortran::Common<21> QVCHVA;
XTAVO_JOB_BLOCK(QVCHVA);

namespace qvchcu {
constexpr int kLoose1 = 13, kTight1 = 23, kLoose2 = 33, kTight2 = 46, kLoose3 = 59, kTight3 = 68;
// The cut sets as the data cards and the Setcuts commands name them.
struct Set {
  const char *card, *command;  // the command's name as 8 characters
  int word, n;
};
inline constexpr Set kSets[8] = {{"QVCHTR", "TRACKS  ", 1, 9},        {"QVCHEC", "ECAL    ", 10, 3},
                                 {"VIMSELL1", "LOOSEGEN", kLoose1, 10}, {"VIMSELT1", "TIGHTGEN", kTight1, 10},
                                 {"VIMSELL2", "LOOSELOW", kLoose2, 13}, {"VIMSELT2", "TIGHTLOW", kTight2, 13},
                                 {"VIMSELL3", "LOOSEMON", kLoose3, 9},  {"VIMSELT3", "TIGHTMON", kTight3, 9}};
}  // namespace qvchcu

namespace qvchva {
constexpr int kE1 = 1, kE2 = 2, kEF1 = 3, kEF2 = 4, kEvis = 5, kEbeam = 6, kAcop = 7, kCosThrust = 8,
              kCosMiss = 9, kCosJet = 10, kForward = 11, kPt = 12, kCone1 = 13, kCone2 = 14, kOutside = 15,
              kSum = 16, kMass = 20, kNGood = 21;
}  // namespace qvchva

// loose, tight: the bit values of the selections passed with each cut set.
void VIMSEL(int& loose, int& tight);

// The /CHARGINO commands' actions: Setcuts (the command's name chooses the
// cut set, its real arguments replace it) and Print.
void QVCHSC();
void QVCHPR();

namespace vimsel {
// The default cuts and the quantities before any event.
void set_defaults();
}  // namespace vimsel
