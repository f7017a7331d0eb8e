#include "tools/rawsim/fb.hpp"

#include <algorithm>
#include <cmath>

#include "framework/blocks.hpp"
#include "zebra/zebra.hpp"

namespace rawsim::fb {

namespace {

constexpr double kDeg = 57.29577951308232;
constexpr int kTotal[3] = {32, 44, 33};  // width units of planes 1-3

int32_t book(int sup, int j, const char* name, int nd) {
  int32_t l = 0, s = sup;
  MZBOOK(QVBANK.I(qvbank::kEvent), l, s, -j, name, 0, 0, nd, 2, 0);
  return l;
}

// Width code (tube widths) of tube t of plane p.
int width_code(int p, int t) {
  if (p == 2) return t <= 2 || t >= 31 ? 3 : (t <= 4 || t >= 29 ? 2 : 1);
  return p == 3 && t == 32 ? 2 : 1;
}
int hw_quadrant(int s, int q) {
  static constexpr int kMap[2][4] = {{2, 1, 4, 3}, {1, 2, 3, 4}};
  return kMap[s - 1][q - 1];
}
// Whether logical tube t is hardware tube t (else 33 - t).
bool forward(int s, int q, int p) { return ((q % 2 == 1) == (s == 1)) == (p < 3); }

double normal_cdf(double x) { return 0.5 * std::erfc(-x / std::sqrt(2.0)); }

}  // namespace

int quadrant_of(double phi) {
  const double a = std::fmod(std::fmod(phi, 360.0) + 360.0, 360.0);
  return std::min(4, static_cast<int>(a / 90.0) + 1);
}

Plane plane(int e, int p) {
  // The calibration sets: planes' z, widths, offsets and first channels.
  static constexpr double kZ[4][3] = {
      {2526.5, 2515.5, 2505.5}, {2626.5, 2615.5, 2605.5}, {2526.5, 2515.5, 2505.5}, {2698.5, 2688.0, 2677.5}};
  static constexpr double kW[2][3] = {{9.66, 9.66, 9.66}, {9.625, 9.6364, 9.6875}};
  static constexpr double kOffset[3] = {10.0, 0.0, 0.0}, kTube0[3] = {0.0, 22.0, 0.0};
  const int set = (e % 1000 <= 3 ? 1 : 2) + (e > 1000 ? 2 : 0);
  const double w = kW[set > 2][p - 1];
  return {kZ[set - 1][p - 1], w, kOffset[p - 1] - w * kTube0[p - 1]};
}

Simulator::Simulator(const Config& c) : c_(c), rng_(c.seed) {
  std::normal_distribution<double> g;
  for (auto& side : base_)
    for (auto& group : side)
      for (double& b : group) b = c_.baseline + c_.baseline_spread * g(rng_);
}

std::vector<Crossing> Simulator::cross(const std::vector<fk::Particle>& ps) {
  std::normal_distribution<double> g;
  std::array<std::array<std::array<double, 32>, 12>, 2> signal{};
  std::vector<Crossing> out;
  for (const fk::Particle& pt : ps) {
    if (pt.photon) continue;
    Crossing c;
    c.side = pt.side;
    c.phi = std::fmod(std::fmod(pt.phi, 360.0) + 360.0, 360.0);
    c.quadrant = quadrant_of(c.phi);
    const double t = std::tan(pt.theta);
    const double cx = std::fabs(std::cos(c.phi / kDeg)), cy = std::fabs(std::sin(c.phi / kDeg));
    c.r = c_.z_work * t;
    c.x = c.r * cx, c.y = c.r * cy, c.d = (c.x - c.y) / std::sqrt(2.0);
    c.inside = true;
    const double q = c_.charge * std::max(0.2, 1.0 + c_.charge_spread * g(rng_));
    for (int p = 1; p <= 3; ++p) {
      const Plane pl = plane(c_.experiment, p);
      const double rp = pl.z * t, xp = rp * cx, yp = rp * cy;
      const double coord = p == 1 ? xp : (p == 2 ? (xp - yp) / std::sqrt(2.0) : yp);
      const double u = (coord - pl.offset) / pl.width;
      if (u < 0 || u >= kTotal[p - 1]) {
        c.inside = false;
        continue;
      }
      double lo = 0;
      for (int tube = 1; tube <= 32; ++tube) {
        const double hi = lo + width_code(p, tube);
        const double f = normal_cdf((hi - u) / c_.sigma) - normal_cdf((lo - u) / c_.sigma);
        lo = hi;
        if (f < 1e-6) continue;
        bool dead = false;
        for (const auto& d : c_.dead) dead |= d[0] == c.side && d[1] == c.quadrant && d[2] == p && d[3] == tube;
        if (dead) continue;
        const int hq = hw_quadrant(c.side, c.quadrant);
        const int ht = forward(c.side, c.quadrant, p) ? tube : 33 - tube;
        signal[c.side - 1][3 * (hq - 1) + p - 1][ht - 1] += q * f;
      }
    }
    out.push_back(c);
  }
  for (int s = 0; s < 2; ++s)
    for (int gr = 0; gr < 12; ++gr)
      for (int tube = 0; tube < 32; ++tube)
        raw_[s][gr][tube] = static_cast<int>(
            std::clamp(std::round(base_[s][gr][tube] + c_.noise * g(rng_) + signal[s][gr][tube]), 0.0, 4095.0));
  return out;
}

void Simulator::book_raw() const {
  const int da = RCLINK.I(lk::kDA);
  const int fdra = LQ(da - 14);
  for (int s = 1; s <= 2; ++s) {
    const int side = LQ(LQ(fdra - s) - 1);
    // Word 1 the time-out flag, then 12 groups of 16 words of two tubes.
    const int32_t l = book(side, 4, s == 1 ? "FBRR" : "FBRL", 193);
    IQ(l + 1) = 0;
    for (int gr = 1; gr <= 12; ++gr)
      for (int k = 1; k <= 16; ++k)
        IQ(l + 1 + 16 * (gr - 1) + k) = counts(s, gr, 2 * k - 1) << 16 | counts(s, gr, 2 * k);
  }
}

}  // namespace rawsim::fb

namespace rawsim::fe {

int segment_of(double phi) {
  const double a = std::fmod(std::fmod(phi, 360.0) + 360.0, 360.0);
  const int k = static_cast<int>(std::floor((a - 90.0) / 45.0));
  return (k % 8 + 8) % 8 + 1;
}

Simulator::Simulator(const Config& c) : c_(c), rng_(c.seed) {}

std::vector<Truth> Simulator::catch_photons(const std::vector<fk::Particle>& ps) {
  std::normal_distribution<double> g;
  std::array<std::array<double, 8>, 2> e{};
  std::vector<Truth> out;
  for (const fk::Particle& p : ps) {
    if (!p.photon) continue;
    Truth t{p.side, 0, p.e, c_.z * std::tan(p.theta), std::fmod(std::fmod(p.phi, 360.0) + 360.0, 360.0)};
    if (t.r >= c_.rmin && t.r <= c_.rmax) {
      t.segment = segment_of(t.phi);
      e[p.side - 1][t.segment - 1] += std::max(0.0, p.e + c_.resolution * std::sqrt(p.e) * g(rng_));
    }
    out.push_back(t);
  }
  for (int s = 0; s < 2; ++s)
    for (int d = 0; d < 16; ++d)
      adc_[s][d] = static_cast<int>(
          std::clamp(std::round(c_.pedestal + e[s][d / 2] / c_.gain + c_.width * g(rng_)), 0.0, 65535.0));
  return out;
}

void Simulator::book_raw() const {
  const int fdra = LQ(RCLINK.I(lk::kDA) - 14);
  for (int s = 1; s <= 2; ++s) {
    const int side = LQ(LQ(fdra - s) - 1);
    int32_t l = 0, sup = side;
    MZBOOK(QVBANK.I(qvbank::kEvent), l, sup, -1, s == 1 ? "FERR" : "FERL", 0, 0, 16, 2, 0);
    for (int d = 1; d <= 16; ++d) IQ(l + d) = static_cast<int32_t>(static_cast<uint32_t>(counts(s, d)) << 16);
  }
}

}  // namespace rawsim::fe
