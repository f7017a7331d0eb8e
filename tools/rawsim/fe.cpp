/*
 * Collects the energy of forward photons in the ring's segments, turns it into diode counts and
 * books these with a truth record per photon. It follows the same sequence as the FB chamber,
 * see_event, simulate and book, and shares its particle selection and bank helpers.
 */
#include "tools/rawsim/fe.hpp"

#include <algorithm>
#include <cmath>

#include "framework/blocks.hpp"
#include "zebra/zebra.hpp"

namespace rawsim::fe {

int segment_of(double phi) {
  const double a = std::fmod(std::fmod(phi, 360.0) + 360.0, 360.0);
  // Segment 1 starts at 90 degrees. Azimuth 0 gives k = -2, which the double remainder below turns
  // into 6, so segment 7.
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
    // Photons off the ring deposit nothing but stay in the list with segment 0, which keeps it in
    // step with indices(true).
    if (t.r >= c_.rmin && t.r <= c_.rmax) {
      t.segment = segment_of(t.phi);
      // Only the deposit is smeared; the truth keeps the exact energy.
      e[p.side - 1][t.segment - 1] += std::max(0.0, p.e + c_.resolution * std::sqrt(p.e) * g(rng_));
    }
    out.push_back(t);
  }
  // Diodes 2i and 2i + 1 both see the full energy of segment i, each with its own noise: 50 GeV at
  // 0.1 GeV per count gives about 100 + 500 = 600.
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
    // Counts reach 65535, so the shift is done unsigned; the lower half stays zero.
    for (int d = 1; d <= 16; ++d) IQ(l + d) = static_cast<int32_t>(static_cast<uint32_t>(counts(s, d)) << 16);
  }
}

}  // namespace rawsim::fe

namespace rawsim::fe {

void FeChamber::simulate(const std::vector<Trajectory>&, Counters&) {
  sim_.reseed(static_cast<uint64_t>(samples::uniform() * 4294967296.0));
  photons_ = sim_.catch_photons(particles_);
}

void FeChamber::book(int lda, int lchea) const {
  if (!book_tree(lda)) return;
  sim_.book_raw();
  const int n = static_cast<int>(photons_.size());
  float* w = book_truth(lchea, kTruthLink, "FEMT", n, kTruthWords);
  if (!w) return;
  const std::vector<int> photons = indices(true);
  for (int k = 0; k < n; ++k) {
    const Truth& t = photons_[static_cast<size_t>(k)];
    const double v[kTruthWords] = {static_cast<double>(t.side), static_cast<double>(t.segment), t.e, t.r, t.phi,
                                   static_cast<double>(photons[static_cast<size_t>(k)])};
    for (int j = 0; j < kTruthWords; ++j) w[kTruthWords * k + j] = static_cast<float>(v[j]);
  }
}

}  // namespace rawsim::fe
