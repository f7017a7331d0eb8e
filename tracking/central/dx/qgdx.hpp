// The dE/dx parameter tables, data-type and parameter-set selection, sector
// charge load, expectation and particle weights, shared by DX and the dE/dx
// recalculation of DST tracks.
#pragma once
#include "fortran/common.hpp"
#include "fortran/job_state.hpp"

// /DXDAT/: the dE/dx parameter tables (word 1 not 0 once filled).
inline fortran::Common<2127> DXDAT;
XTAVO_JOB_BLOCK(DXDAT);
// /DXMEAS/: one weight computation: 1 P, 2 its error, 3 dE/dx, 4 its error,
// 5 mass and 6 charge of the hypothesis, 7 the expectation of the last
// evaluation, 8 its error, 9 cos theta of the track.
inline fortran::Common<9> DXMEAS;
XTAVO_JOB_BLOCK(DXMEAS);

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
// The chi-square of the FULL weight fit at trial momentum x.
float QGDXC2(float x);
// The expected jet-chamber dE/dx (keV/cm) at momentum p (GeV/c) of a
// particle of that mass (GeV) and charge.
float QGDEDX(float p, float mass, float charge);
// The truncation correction of a truncated mean of nused of n charges taken
// up to the fraction fhi, with the two parameters par.
float QGDXTC(float dedx, int n, int nused, float flo, float fhi, const float par[2]);
// The weights of the hypotheses p, K, pi, mu, e for a measured dE/dx and its
// error at momentum p: signed chi-square probabilities (the sign that of the
// measured minus the expected value); QGDXW2 lets the momentum vary within
// its error sigmap.
void QGDXW1(float dedx, float sigma, float p, float w[5]);
void QGDXW2(float dedx, float sigma, float p, float sigmap, float w[5]);

namespace qgdx {
// The expectation of parameter set 1-50 whatever the event (0 for another
// set); /CJDX/ left holding the set's constants.
float expectation_of_set(int set, float p, float mass, float charge);
// The set of the simulation of the sample events (1995, generator 135 on).
constexpr int kSampleSet = 15;
// The tables filled and the event's parameter set selected; false, with
// routine's "missing dE/dx parameters" (code 1), when there is none.
bool parameters_selected(const char* routine);
// QGDXW2 keeps the weights of the tracks it weighted in the current event
// (new event, other tables or parameters start afresh); this forgets them.
void forget_weights();
}  // namespace qgdx
