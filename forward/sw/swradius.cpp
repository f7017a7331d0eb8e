// The shower's row of maximum per layer (gaps filled from the neighbouring
// layers), theta and its error as a radius at the depth of layer 8, and
// theta method 1: quadratic interpolation of the row profile in each layer,
// the direction taken from the layer with the largest pad.
#include <algorithm>
#include <cmath>

#include "forward/sw/detail/swutil.hpp"

namespace {

// Row width in the units of sws::R.
constexpr float kPitch = 0.25f;

}  // namespace

// Two passes: forward, each gap takes the last row found; backward, the leading gap takes the
// first. So 0 0 5 0 7 becomes 5 5 5 5 7.
void SWREXT(int* irow) {
  int last = 0;
  for (int j = 0; j < 19; ++j) {
    if (irow[j] == 0) irow[j] = last;
    else last = irow[j];
  }
  // With no row found in any layer, all 19 get row 16.
  int fill = last == 0 ? 16 : 0;
  for (int j = 18; j >= 0; --j) {
    if (irow[j] == 0) irow[j] = fill;
    else fill = irow[j];
  }
}

void SWRMAX(int iend, int itower, int irowlo, int irowhi, int* irow) {
  for (int j = 0; j < 19; ++j) irow[j] = 0;
  // Rows 2-31 only, so that both neighbours of row j exist.
  const int lo = std::max(irowlo, 2), hi = std::min(irowhi, 31);
  if (SWCARD.I(swc::kTposm) == 2) {
    for (int layer = 1; layer <= 19; ++layer)
      for (int j = lo; j <= hi; ++j)
        for (int n : {itower - 1, itower + 1}) {
          const sw::RowSums p = sw::pair_rows(iend, itower, n, layer, j);
          const bool significant = p.o > 100 && p.u + p.o + p.t > 150;
          if (!significant) continue;
          // A later row or tower pair that passes overwrites an earlier one. Rows 1 and 32 can
          // only come from the two edge cases below.
          if (p.o > p.u && p.o > p.t) irow[layer - 1] = j;
          else if (j == 31 && p.t > p.u && p.t > p.o && p.t > 10) irow[layer - 1] = 32;
          else if (j == 2 && p.u > p.o && p.u > p.t && p.u > 10) irow[layer - 1] = 1;
        }
  } else {
    for (int layer = 1; layer <= 19; ++layer) {
      float best = -999.0f;
      for (int j = lo; j <= hi; ++j) {
        const float v = sww::PCOR(j, layer, itower, iend);
        // The strict comparison keeps the lowest row when pads are equal.
        if (v > best) best = v, irow[layer - 1] = j;
      }
    }
  }
  SWREXT(irow);
}

void SWRCAL(int iend, float theta, float dtheta, float& r, float& dr) {
  const float z = std::abs(SWSURV.R(8 + 19 * (iend - 1)));
  r = std::tan(theta) * z;
  // The factor 1/cos² is left out; at 0.05 rad it is 1.0025.
  dr = dtheta * z;
}

void SWRPO1(int iend, int itower, int ilayer, int& irowm, float& r, float* e3) {
  float best = -999999.0f;
  irowm = 0;
  for (int k = 1; k <= 32; ++k) {
    const float v = sww::PCOR(k, ilayer, itower, iend);
    if (v > best) best = v, irowm = k;
  }
  if (irowm == 0) {
    r = 0;
    return;
  }
  const int m = irowm;
  float x = static_cast<float>(m);
  // An edge row lacks one neighbour, so its centre is used uninterpolated.
  if (m == 1 || m == 32) {
    e3[0] = 0, e3[1] = best, e3[2] = 0;
  } else {
    const float a = sww::PCOR(m - 1, ilayer, itower, iend), b = best, c = sww::PCOR(m + 1, ilayer, itower, iend);
    e3[0] = a, e3[1] = b, e3[2] = c;
    // Vertex of the parabola through three pads: 100, 200, 150 give d = 150 and x = m + 25/150,
    // about m + 0.17.
    const float d = 2 * b - a - c;
    if (d != 0) x = m + 0.5f * (c - a) / d;
  }
  r = sws::R(ilayer, itower, iend) + (x - 0.5f) * kPitch;
}

void SWLFT1(int iend, int itower, float& theta, float& dtheta, float* rlay) {
  float best = -999999.0f;
  int lbest = 1;
  for (int layer = 1; layer <= 19; ++layer) {
    int m = 0;
    float e3[3] = {};
    SWRPO1(iend, itower, layer, m, rlay[layer - 1], e3);
    if (e3[1] > best) best = e3[1], lbest = layer;
  }
  // The direction comes from this one layer; the other radii are only returned in rlay.
  theta = std::atan2(rlay[lbest - 1], std::abs(sws::Z(lbest, itower, iend)));
  dtheta = 0.004f;
}
