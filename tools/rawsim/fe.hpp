// The FE gamma catcher in the raw simulation: photons from the origin on
// the ring of 8 segments of two photodiodes around the beam, their
// energies into both diodes of their segment with the default gains and
// pedestals of simulated data; the raw bank in the FD side raw-data bank.
// As a chamber of the simulation program ("FE"): the photons of the event
// and the truth per photon. Energies in GeV, lengths in mm, azimuths in
// degrees.
#pragma once
#include <array>
#include <cstdint>
#include <random>
#include <vector>

#include "tools/rawsim/fb.hpp"

namespace rawsim::fe {

struct Config {
  double z = 2580.0;
  double rmin = 143.0, rmax = 193.0;      // the ring's radial extent
  double pedestal = 100.0, width = 10.0;  // counts
  double gain = 0.1;                      // GeV per count
  double resolution = 0.1;                // sigma(E) / sqrt(E)
  uint64_t seed = 1;
};

struct Truth {
  int side = 1, segment = 0;  // 0: outside the ring
  double e = 0, r = 0, phi = 0;
};

// The segment (1-8) of an azimuth on the ring (the simulation's
// experiments: no rotation of the right side).
int segment_of(double phi);

class Simulator {
 public:
  explicit Simulator(const Config& c);
  // The photons' energies into the segments' diodes.
  std::vector<Truth> catch_photons(const std::vector<fk::Particle>& ps);
  int counts(int s, int diode) const { return adc_[s - 1][diode - 1]; }
  // The FE raw banks at link 1 of the FD side raw-data banks.
  void book_raw() const;
  void reseed(uint64_t seed) { rng_.seed(seed); }

 private:
  Config c_;
  std::mt19937_64 rng_;
  std::array<std::array<int, 16>, 2> adc_{};
};

// Truth bank FEMT at this link of CHEA: word 1 the photons, then
// kTruthWords reals each: side, segment (0 off the ring), energy, radius,
// azimuth, TREE index.
constexpr int kTruthLink = 23;
constexpr int kTruthWords = 6;

class FeChamber : public fb::ForwardChamber {
 public:
  explicit FeChamber(const Config& c) : sim_(c) {}
  const char* name() const override { return "FE"; }
  int stage() const override { return 18; }
  void simulate(const std::vector<Trajectory>&, Counters&) override;
  void book(int lda, int lchea) const override;

 private:
  Simulator sim_;
  std::vector<Truth> photons_;
};

}  // namespace rawsim::fe
