// The energy-flow package (GC): the routines other subsystems call.
#pragma once
#include <string>

// The energy-flow four-momentum p = (px, py, pz, E) of the current DST
// event; the option letters H, F and S leave out the HCAL, FDET and SIW
// objects.
void GCE(float* p, const std::string& option);
