// Pieces shared by the steps of the silicon improvement.
#pragma once
#include <array>

namespace qgsizl {

// The CTRK positions of KAPP, PHI0, D0, TLAM, Z0 and of EM11 ... EM55 in
// packed order.
const std::array<int, 5>& helix_words();
const std::array<int, 15>& cov_words();

// True for a simulated event.
bool simulation();
// The class (1-8) of a track's hits: Z chambers, vertex chamber, silicon.
int track_class(bool cz, bool cv, bool si);
// An azimuth brought back into [0, 2 pi).
float wrap_phi(float phi);
// Histograms base+1..base+5 filled with helix minus the generated helix of
// CTRK track itrk (before) and base+11..base+15 with after minus it, in
// //PAWC/QGSIZL; nothing without a generated particle.
void fill_residuals(int itrk, int base, const float* before, const float* after);

}  // namespace qgsizl
