// The finders' shared geometry.
#pragma once

// The touching points of the circles of two tracks (entry 1: point, x y z
// on each track) and, right after, their errors (entry 2: the derivatives
// of the midpoint with respect to KAPPA, PHI0, D0 of track m in column m,
// the packed covariance xx xy yy 0 0 zz and the separations in x-y and z).
void IDPHG(int ientry, int itrk1, int itrk2, const float* kap, const float* bet, const float* gam, const float* g,
           float* point, float* dxdp, float* dydp, float* cov, float& sxy, float& sz);
