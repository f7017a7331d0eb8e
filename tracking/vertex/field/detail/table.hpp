// The coefficient tables of the field map's regions.
#pragma once

namespace field::detail {

// One Chebyshev term: degree in |z|, degree in r, coefficient (tesla).
struct Term {
  signed char i, j;
  float c;
};

// A series region: u = (|z| - z0) sz - 1, v = (r - r0) sr - 1; Bz and Br
// are sums of c T_i(u) T_j(v).
struct Series {
  int region;
  float z0, sz, r0, sr;
  const Term* bz;
  int nbz;
  const Term* br;
  int nbr;
};

extern const Series kSeries[];
extern const int kSeriesCount;

}  // namespace field::detail
