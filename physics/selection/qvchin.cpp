// The chargino preselection's cards, standing in until the selection
// package is built: none are declared.
#include "physics/selection/selection.hpp"

void QVCHIN() {}
