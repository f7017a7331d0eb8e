// The FB tube chambers in the raw simulation, beside the forward
// calorimeter (fk.hpp): charged particles from the origin cross the X, D
// and Y planes of 32 tubes of the quadrant they pass; each plane's tubes
// share the particle's charge over their widths as the shower whose
// maximum the planes sample spreads it, a narrow Gaussian core and a wide
// Gaussian halo ("Gaussian sharing" model), over a baseline near 400
// counts. The raw bank goes into the FD side raw-data bank. As a chamber
// of the simulation program ("FB") it takes the forward particles of the
// event, books the FD raw tree when no other chamber has, and the truth
// per crossing. Lengths in mm, azimuths in degrees, energies in GeV.
#pragma once
#include <array>
#include <cstdint>
#include <random>
#include <vector>

#include "tools/rawsim/fk.hpp"
#include "tools/rawsim/rawsim.hpp"

namespace rawsim::fb {

struct Config {
  int experiment = 1007;
  double z_work = 2580.0;        // |z| the positions are given at
  double baseline = 400.0;       // counts, each tube drawn around it
  double baseline_spread = 4.0;  // tube to tube
  double noise = 2.0;            // counts per tube and event
  double charge = 1400.0;        // mean total counts of a crossing
  double charge_spread = 0.25;   // relative, Gaussian
  double sigma = 0.45;           // the spread of the shower's core in tube widths
  // The share of the charge in the shower's halo (the planes lie inside the
  // calorimeter, near the shower's maximum) and its spread in tube widths.
  double halo = 0.10, halo_sigma = 2.5;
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
  // fk::Simulator::book_raw or side_raw_bank).
  void book_raw() const;
  // The event's draws from here on (the tubes' baselines are kept).
  void reseed(uint64_t seed) { rng_.seed(seed); }

 private:
  Config c_;
  std::mt19937_64 rng_;
  std::array<std::array<std::array<double, 32>, 12>, 2> base_{};
  std::array<std::array<std::array<int, 32>, 12>, 2> raw_{};
};

// The forward particles of a generated event (stable, within 200 mrad of
// the beam line) as particles from the origin into their side, with the
// TREE index of each.
std::vector<fk::Particle> forward_particles(const samples::Event& ev, std::vector<int>& index);
// The side raw-data bank of side s under DA, the FD raw tree (FDRA, the
// side headers with the event number) booked when missing.
int side_raw_bank(int lda, int s, int event);

// A chamber of the forward region: the forward particles of the event
// (with their TREE indices) and its number, the FD raw tree booked when no
// other chamber has; a truth bank of reals at a link of CHEA.
class ForwardChamber : public Chamber {
 public:
  void see_event(const samples::Event& ev) override;

 protected:
  // Whether both sides' raw-data banks are there under DA.
  bool book_tree(int lda) const;
  // The words after word 1 (the count n) of a truth bank of n records of
  // `words` reals booked at link jb of CHEA; nullptr without room.
  static float* book_truth(int lchea, int jb, const char* name, int n, int words);
  // The TREE indices of the photons (or of the others).
  std::vector<int> indices(bool photons) const;
  std::vector<fk::Particle> particles_;
  std::vector<int> index_;
  int event_ = 0;
};

// Truth bank FBMT at this link of CHEA: word 1 the crossings, then
// kTruthWords reals each: side, quadrant, inside (0 or 1), X, D, Y at the
// working z, radius, azimuth, TREE index.
constexpr int kTruthLink = 22;
constexpr int kTruthWords = 9;

class FbChamber : public ForwardChamber {
 public:
  explicit FbChamber(const Config& c) : sim_(c) {}
  const char* name() const override { return "FB"; }
  int stage() const override { return 17; }
  void simulate(const std::vector<Trajectory>&, Counters&) override;
  void book(int lda, int lchea) const override;

 private:
  Simulator sim_;
  std::vector<Crossing> crossings_;
};

}  // namespace rawsim::fb
