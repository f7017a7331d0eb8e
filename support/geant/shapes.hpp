// Shape geometry on local coordinates: inside tests, boundary distances and
// safeties. Parameters are the internal ones stored in the volume banks.
#pragma once

namespace geant::shapes {

// 1 inside (surface included), 0 outside; -1 when the shape is not handled
// or the parameters are unusable.
int inside(int ishape, const float* par, int npar, const double* x);

// Distance along the unit direction u from x to where the track leaves the
// shape (from inside) or enters it (from outside; kBig when it does not, or
// when x is already inside). iact as the library's routines: 0 safety only,
// 1 safety and the distance when snext >= safe, 2 both, 3 distance only.
// Returns false for a shape that is not handled.
bool dist_in(int ishape, const float* par, int npar, const double* x, const double* u, int iact,
             double snext, double& snxt, double& safe);
bool dist_out(int ishape, const float* par, int npar, const double* x, const double* u, int iact,
              double snext, double& snxt, double& safe);

// TRAP: the 35 internal words from the 11 user parameters (angles in degrees).
void trap_internal(const float* user, float* par);
// PARA: internal parameters from the user's (angles in degrees).
void para_internal(const float* user, float* par);

}  // namespace geant::shapes
