// The W-pair package (WW): the routines other subsystems call.
#pragma once
#include <cstdint>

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
