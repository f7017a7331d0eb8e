// The FB tube chambers and the FE gamma catcher in the raw simulation,
// beside the forward calorimeter (fk.hpp): charged particles from the
// origin cross the X, D and Y planes of 32 tubes of the quadrant they pass;
// each plane's tubes share the particle's charge as a Gaussian spread of
// the avalanche over the tubes' widths ("Gaussian sharing" model), over a
// baseline near 400 counts. Photons hit the FE ring of 8 segments of two
// photodiodes. Both write their raw banks into the FD side raw-data banks.
// Lengths in mm, azimuths in degrees, energies in GeV.
#pragma once
#include <array>
#include <cstdint>
#include <random>
#include <vector>

#include "tools/rawsim/fk.hpp"

namespace rawsim::fb {

struct Config {
  int experiment = 1007;
  double z_work = 2580.0;        // |z| the positions are given at
  double baseline = 400.0;       // counts, each tube drawn around it
  double baseline_spread = 4.0;  // tube to tube
  double noise = 2.0;            // counts per tube and event
  double charge = 1400.0;        // mean total counts of a crossing
  double charge_spread = 0.25;   // relative, Gaussian
  double sigma = 0.45;           // the avalanche's spread in tube widths
  // Dead tubes: side, logical quadrant, plane, tube; they give the baseline.
  std::vector<std::array<int, 4>> dead;
  uint64_t seed = 1;
};

// A particle's crossing of a quadrant: the quadrant-frame X, D, Y at the
// working z, and the radius and azimuth there.
struct Crossing {
  int side = 1, quadrant = 1;
  double x = 0, d = 0, y = 0, r = 0, phi = 0;
  bool inside = false;  // all three planes hit within their tubes
};

// The quadrant of an azimuth (degrees), 1-4 counter-clockwise from +x.
int quadrant_of(double phi);
// The plane geometry of the experiment: z, tube width and the offset of
// the plane's tube 0 edge in the plane's own coordinate.
struct Plane {
  double z, width, offset;
};
Plane plane(int experiment, int p);

class Simulator {
 public:
  explicit Simulator(const Config& c);
  // The crossings of the charged particles (photons pass), the counts of
  // the previous event forgotten.
  std::vector<Crossing> cross(const std::vector<fk::Particle>& ps);
  // Counts of side s, hardware group g (1-12) and hardware tube t (1-32).
  int counts(int s, int g, int t) const { return raw_[s - 1][g - 1][t - 1]; }
  // The FB raw banks at link 4 of the FD side raw-data banks (booked by
  // fk::Simulator::book_raw).
  void book_raw() const;

 private:
  Config c_;
  std::mt19937_64 rng_;
  std::array<std::array<std::array<double, 32>, 12>, 2> base_{};
  std::array<std::array<std::array<int, 32>, 12>, 2> raw_{};
};

}  // namespace rawsim::fb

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

 private:
  Config c_;
  std::mt19937_64 rng_;
  std::array<std::array<int, 16>, 2> adc_{};
};

}  // namespace rawsim::fe
