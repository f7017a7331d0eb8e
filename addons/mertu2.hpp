// The FI package's monitoring histograms, a module of its own: data sizes,
// hit maps, trigger bins, FD energies and luminosity, trigger bits per event
// class and dead times, booked in the current histogram directory.
#pragma once

void MERTU2();
