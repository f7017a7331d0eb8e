// The matching package's internals: its tables and kernel state.
#pragma once

namespace mt::detail {

// Window margins (c0, c1, c2 in ln P) and pion-shower fractions (c0..c3).
extern const float kEcTheta[20][3], kEcPhi[20][3], kHcTheta[20][3], kHcPhi[20][3];
extern const float kShMean[20][4], kShQ60[20][4], kShQ70[20][4];
// MT300 records (c0..c3, Pmin) of set C (50, 60, 66, 75, 80, 85 %, mean,
// r.m.s.) and set S (60, 66, 75 %, mean, r.m.s.) per bin of abs(cos theta),
// and the containment half-widths (a, b, s) at 90 and 95 % per kind and bin.
extern const float kC[8][23][5], kS[5][23][5], kW[2][4][23][3];

// The bin 1..20 of abs(cos theta) in steps of 0.05 (20 beyond, and for a
// value that is no number).
inline int cos_bin20(float c) {
  for (int i = 1; i <= 20; ++i)
    if (float(i - 1) / 20.0f <= c && c < float(i) / 20.0f) return i;
  return 20;
}

// The MT300 road's check of the staged counts (tracks, ECAL, HCAL) against
// those of its result: false, with the message, when one differs.
bool mt300_counts_agree(int nct, int nec, int nhc, int rct, int rec, int rhc);

// Forget the kernel's once-per-job messages.
void reset_kernel();

}  // namespace mt::detail
