// The muon detectors (MB, ME) and the muon matching (MM): the routines and
// blocks other subsystems use.
#pragma once

#include "fortran/common.hpp"

// /MMLINK/: the muon-matching link area (words 1-2 the store's), declared by
// whoever runs the matching or the association of the MM tracks.
inline fortran::Common<12> MMLINK;

// Routines of the muon matching the central-track association runs after it
// merged MM tracks: the hadron-calorimeter links of the merged tracks
// refreshed, and the matching's statistics of MM tracks.
void MMTOHM();
void MMSTHI();
