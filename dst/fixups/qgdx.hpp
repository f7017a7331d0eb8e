// The dE/dx recalculation of DST tracks: parameter tables, data-type and
// parameter-set selection, sector charge load, expectation and weights, and
// the update after tracking changes.
#pragma once
#include "fortran/common.hpp"

// /DXDAT/: the dE/dx parameter tables (word 1 not 0 once filled).
inline fortran::Common<2127> DXDAT;
// /DXMEAS/: one weight computation: 1 P, 2 its error, 3 dE/dx, 4 its error,
// 5 mass and 6 charge of the hypothesis, 7 the expectation of the last
// evaluation, 8 its error, 9 cos theta of the track.
inline fortran::Common<9> DXMEAS;

// Fills /DXDAT/ and the truncated-mean factors of /DXPAR/ words 24-223.
void QGDXSX();
// The truncated-mean correction factor of a track with n dE/dx hits.
float QGDXTR(int n);
// Selects the data type and parameter sets of the current event into
// /DXPAR/ (once per event): 0 done, 1 unidentified, 2 no dedicated
// corrections; or the status of the charge load when that ran.
void QGDXDT(int& ierr);
// The sector charge load of the CTRK tracks into /DXPAR/ words 224-423.
void QGDXQE(int& ierr);
// The expected dE/dx with the period and polar-angle corrections of the
// selected set; the run's data-taking period (0 for none).
float QGDXTH(float p, float mass, float charge, int run, int exp, float costh);
int QGDXPE(int run);
// The dE/dx weights of track itrk (0 all): iprint > 0 the lines (0 as card
// QGDXMODE says), iopt 1 FAST, 2 FULL, 3 by the dE/dx value, negative for
// signed weights (0 as card QGDXWT says); ierr the tracks without weights.
void QGDXWT(int itrk, int iprint, int iopt, int& ierr);
// The chi-square of the FULL weight fit at trial momentum x.
float QGDXC2(float x);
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
// The expectation of parameter set 1-50 whatever the event (0 for another
// set); /CJDX/ left holding the set's constants.
float expectation_of_set(int set, float p, float mass, float charge);
// The set of the simulation of the sample events (1995, generator 135 on).
constexpr int kSampleSet = 15;
// The tables filled and the event's parameter set selected; false, with
// routine's "missing dE/dx parameters" (code 1), when there is none.
bool parameters_selected(const char* routine);
// The log-term coefficient of the selected set (the alternative one when
// /DXPAR/ word 23 allows it).
float log_term();
// The number of dE/dx hits of a track without NHDE, from its value and
// error (159 at 5 %).
int estimated_hits(float dedx, float dded);
}  // namespace qgdx
