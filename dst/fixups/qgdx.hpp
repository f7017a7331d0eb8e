// The dE/dx recalculation of DST tracks: weights, corrections and their
// removal, resolution and the update after tracking changes.
#pragma once
#include "tracking/central/dx/qgdx.hpp"

// The dE/dx weights of track itrk (0 all): iprint > 0 the lines (0 as card
// QGDXMODE says), iopt 1 FAST, 2 FULL, 3 by the dE/dx value, negative for
// signed weights (0 as card QGDXWT says); ierr the tracks without weights.
void QGDXWT(int itrk, int iprint, int iopt, int& ierr);
// Removing and re-applying the corrections of track itrk (0 all).
void QGDXUC(int itrk, int& ierr);
void QGDXCR(int itrk, int& ierr);
// The tanh correction of a dE/dx d at cos theta c (its fixed point), and
// the removal of it or of the linear model; ierr 1 without a set, 2 at
// sin theta 0, dout = d then.
void QGDXST(float d, float c, float& dout, int& ierr);
void QGDXUS(float d, float c, float& dout, int& ierr);
// The hit-number factor of nh hits, the quadrant factor of a track from
// radius r1 to r2 at azimuth phi0, and the 1990 period factor.
float QGDXNH(int nh, float c);
float QGDXAY(float r1, float r2, float c, float phi0);
void QGDXFU(float& f);
// The error of dE/dx d from nh hits with charge load qeff, dip variance
// em44 and nhcv vertex-chamber hits.
float QGDXDE(float d, int nh, float qeff, float c, float em44, int nhcv);
// The simulated dE/dx d of track itrk rescaled to the data set of the
// event (expectation and resolution); ierr 1-4 when it cannot be.
void QGDXMC(int itrk, float d, float& dout, int& ierr);
// The obsolete update entry: announces itself and runs QGDXUP.
void QGDXBT(int itrk, int imode, int iwt, int& ierr);

namespace qgdx {
// The log-term coefficient of the selected set (the alternative one when
// /DXPAR/ word 23 allows it).
float log_term();
// The number of dE/dx hits of a track without NHDE, from its value and
// error (159 at 5 %).
int estimated_hits(float dedx, float dded);
}  // namespace qgdx
