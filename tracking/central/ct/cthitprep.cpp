// Hit preparation before the final fit.
#include "tracking/central/ct/ct.hpp"

// CV hits shared by neighbouring tracks: nothing to correct while no CV
// track is matched.
void CTCVJM() {}

// The CV hits added to CJ track kj: none are kept yet.
void CTVAGH(int /*kj*/, int& n, int32_t* /*codes*/, float* /*xyz*/, float* /*cov*/, int& ierr) {
  n = 0;
  ierr = 1;
}

void CTCV2T(int /*kj*/, int /*nv*/, const int32_t* /*codes*/, float* /*xyz*/, int& status) { status = 0; }

void CTUPVH(int /*n*/, const int32_t* /*codes*/, const float* /*par*/, float* /*xyz*/, int& ok) { ok = 1; }

void CTUPJH(int /*n*/, const int32_t* /*codes*/, const float* /*rec*/, float* /*xyz*/, float* /*cov*/, int& ok) {
  ok = 1;
}
