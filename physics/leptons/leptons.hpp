// The lepton-pair package (LL): what other packages use of it.
#pragma once
#include "fortran/common.hpp"

// /LLTRAI/: the package's per-event integer track words; word 2263 + ITRK
// is the muon word of track ITRK.
inline fortran::Common<2600> LLTRAI;
constexpr int kLlMuonWord = 2263;

// Fills the package's per-event track and cluster arrays from the DST.
void LLFILL();
