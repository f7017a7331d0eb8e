// Routines of the DST fix-ups the special pictures call, standing in until
// their owner provides them.
#pragma once

// The FDET energy fix-up of the current event's DST.
void QGFDFX();

// The expected jet-chamber dE/dx (keV/cm) at momentum p (GeV/c) of a
// particle of that mass (GeV) and charge.
float QGDEDX(float p, float mass, float charge);
