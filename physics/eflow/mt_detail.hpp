// The matching package's internals: its tables and kernel state.
#pragma once

namespace mt::detail {

// Window margins (c0, c1, c2 in ln P) and pion-shower fractions (c0..c3).
extern const float kEcTheta[20][3], kEcPhi[20][3], kHcTheta[20][3], kHcPhi[20][3];
extern const float kShMean[20][4], kShQ60[20][4], kShQ70[20][4];

// The bin 1..20 of abs(cos theta) in steps of 0.05 (20 beyond, and for a
// value that is no number).
inline int cos_bin20(float c) {
  for (int i = 1; i <= 20; ++i)
    if (float(i - 1) / 20.0f <= c && c < float(i) / 20.0f) return i;
  return 20;
}

// Forget the kernel's once-per-job messages.
void reset_kernel();

}  // namespace mt::detail
