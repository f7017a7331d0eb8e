// The working store of the MB track finding: the segment hit list, the
// hit-used flags and the segment table, shared by its routines for one
// event.
#pragma once
#include <cmath>
#include <cstdint>
#include <vector>

#include "muon/mb/detail/mbutil.hpp"

namespace mb::detail {

constexpr int kMaxHits = 5000;
constexpr int kMaxSegments = 500;
constexpr int kMaxEntries = 20;
constexpr int kListLength = 4980;

struct Segment {
  int n = 0;          // hit count; 0 kills the segment
  int first = 0;      // position of its first entry in the hit list, minus one
  double dir[3] = {}; // direction cosines
  double mean[3] = {};
  double chi2 = 0;    // total chi-square
  double cov[3] = {}; // xx, yy, xy of the mean point
  double zvar = -100; // variance of the fitted z; -100 without z fit
  double s2z = 0, s2all = 0;  // mean squared path length of the z hits, of all hits
  int notz = 0;       // hits not used in z
  double theta = 0;   // direction angle in xy
  double chi2xy = 0, chi2z = 0;
  int nz = 0;         // z coordinates at finding
  double chi2xy2 = 0; // xy chi-square after the final refit
};

struct Work {
  std::vector<int> list;  // signed coordinate numbers
  std::vector<int> used;  // per hit, 1-based
  std::vector<Segment> seg;  // 1-based; seg[0] unused
  int lmc = 0;        // the MBMC bank
  void reset() {
    list.clear();
    used.assign(kMaxHits + 1, 0);
    seg.assign(1, Segment{});
  }
  int entry(int s, int j) const { return list[static_cast<size_t>(seg[s].first + j - 1)]; }
  int& entry_ref(int s, int j) { return list[static_cast<size_t>(seg[s].first + j - 1)]; }
};
Work& work();

// Coordinate c of MBMC: wire, point (cm), azimuth, word-4 z (cm), words.
inline int coord_word(int c, int k) { return iw(work().lmc, 4 + (c - 1) * iw(work().lmc, 2) + k); }
inline int coord_wire(int c) { return coord_word(c, 1); }
inline double coord_r(int c) { return coord_word(c, 2) * 1e-4; }
inline double coord_phi(int c) { return coord_word(c, 3) * 1e-6; }
inline double coord_x(int c) { return coord_r(c) * std::cos(coord_phi(c)); }
inline double coord_y(int c) { return coord_r(c) * std::sin(coord_phi(c)); }
inline double coord_z(int c) { return coord_word(c, 4) * 1e-4; }
inline int chamber(int c) { return (coord_wire(c) + 1) / 2; }
inline int wire_ok(int w, int k) { return w >= 1 && w <= kMbWires ? mbc::ok(w, k) : 1; }
// A z coordinate: its wire good and no z error above 900 cm.
inline bool is_z(int c) {
  if (wire_ok(coord_wire(c), mbc::kWireBad)) return false;
  for (int k = 9; k <= 11; ++k)
    if (coord_word(c, k) > 9000000) return false;
  return true;
}
inline int hit_of(int e) { return (std::abs(e) - 1) / 2; }

// Distance of closest approach to the beam line in xy of a line through
// (x, y) with angle theta.
inline double xy_distance(double x, double y, double theta) {
  const double p = x * std::cos(theta) + y * std::sin(theta);
  return std::sqrt(std::max(0.0, x * x + y * y - p * p));
}

// The xy fit of points (x, y) with azimuths phi: mean point, covariance sums
// and the direction angle pointing away from the beam line; false for an
// impossible one.
struct XYFit {
  double x = 0, y = 0, cov[3] = {}, theta = 0, chi2 = 0;
};
bool xy_fit(const std::vector<double>& x, const std::vector<double>& y, const std::vector<double>& phi, XYFit& f);

}  // namespace mb::detail
