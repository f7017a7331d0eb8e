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

// The SIHI hit bank of that identifier in the event's SI bank, 0 when none.
int sihi(int id);

// The efficiency ratios of the hit dropping: the tables of two hits, the
// inner and the outer alone (r-phi, then z), the per-set corrections.
enum class Table { rdrp2, rdrp11, rdrp12, zdrp2, zdrp11, zdrp12, rmgrat, zmgrat, migrph, edrpsc0, edrpsc1 };
// Entry (bin b 1-20, set s 1-11) of a table; 0 outside.
float efficiency(Table t, int b, int s);
// The set of efficiency model m and the bin of a track's dip (with CV
// hits the upper ten).
int efficiency_set(int m);
int efficiency_bin(float tlam, bool cv);

// The associated silicon hits and the tracks printed without silicon,
// without the z constraint and with silicon (the debug print of the first
// events).
void print_track_sets();

}  // namespace qgsizl
