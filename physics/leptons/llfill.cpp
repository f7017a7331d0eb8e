// The lepton-pair package's track arrays, standing in until the lepton-pair
// package is built: without its muon selection no track carries a muon
// word, so the arrays are filled with zeros.
#include "physics/leptons/leptons.hpp"

void LLFILL() { LLTRAI.clear(); }
