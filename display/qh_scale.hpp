// The length scale under the event picture, the centre of the screen in
// detector coordinates and the legend of the cluster energies.
#pragma once
#include <string>

// Appends to the open structure (the scale structure of the axes routine).
void QHSCAL();

namespace qhscale {
// The scale length in cm for a window of width du (world units) and its
// 13-character label.
float length(float du);
std::string label(float length);
}  // namespace qhscale
