// The forward drift chambers in the raw simulation: per side 8 chambers of
// 4 wires in front of the forward calorimeter, chambers 1-4 the inner
// layer and 5-8 the outer one, one chamber a quadrant and layer. The wires
// of a chamber lie along the beam at -1.05, -0.25, 0.25 and 1.05 cm from
// its centre, staggered by +0.1, +0.1, -0.1, -0.1 cm in radius about its
// wire plane; a track's drift coordinate x is its radius less the wire
// plane's. A hit's drift time is FTT0 + 1000 D / FTVD (ns, cm/us), D = |x -
// stagger|; the DL300 samples every 20 ns the wire's ends A and B (the
// charge shared by the position along the wire) and the pad (a signed
// share), with the pulse shape "exponential front": q (1 - exp(-u / rise))
// exp(-u / decay) for u ns after the hit. Samples are written through the
// inverse of the relinearisation, pedestals added, zero-suppressed runs
// around each pulse, pointer pairs in module order.
#pragma once
#include <array>
#include <cstdint>
#include <random>
#include <vector>

#include "tools/rawsim/rawsim.hpp"

namespace rawsim::ft {

// A crossing of chamber c (1-8) of a side: x at the chamber's centre (cm),
// dx/dz, and the position along the wires (-1..1).
struct Crossing {
  int side = 1, chamber = 1;
  double x = 0, slope = 0, along = 0;
};

struct Hit {
  int side = 1, chamber = 1, wire = 1;
  double drift = 0, time = 0;  // cm, ns
  int crossing = 0;            // index into the crossings
};

struct Config {
  double velocity = 5.0;    // FTVD, cm/us
  double t0 = 0.0;          // FTT0, ns
  double z_inner = 248.0;   // |z| of the inner and outer layers' centres (cm)
  double z_outer = 252.0;
  double r_wires = 28.5;    // radius of the wire planes; chambers span 15-42 cm
  double r_min = 15.0, r_max = 42.0;
  double charge = 120.0;    // mean pulse charge (linear counts at the front's top)
  double spread = 0.2;      // its relative spread
  double pad_share = 0.2;   // pad amplitude per unit of the position along the wire
  double rise = 20.0, decay = 300.0;  // ns
  double noise = 0.4;       // counts a sample
  double jitter = 2.0;      // ns
  double efficiency = 1.0;  // per wire
  double wire_pedestal = 6.0, pad_pedestal = 32.0;
  uint64_t seed = 1;
};

class Simulator {
 public:
  explicit Simulator(const Config& c);
  const Config& config() const { return c_; }
  // A straight line from the origin at polar angle theta (rad, from its
  // side's beam line) and azimuth phi (degrees) through both layers.
  std::vector<Crossing> line(int side, double theta, double phi) const;
  // The hits and samples of the crossings (the previous event forgotten).
  void simulate(const std::vector<Crossing>& cs);
  const std::vector<Crossing>& crossings() const { return crossings_; }
  const std::vector<Hit>& hits() const { return hits_; }
  // The DL300 words of side s, two 16-bit values a word.
  std::vector<int32_t> dl300(int s) const;
  // The FT raw bank with its DL300 data at link 3 of each side's raw-data
  // bank (the FD raw tree under DA booked where missing).
  void book_raw(int event) const;

 private:
  Config c_;
  std::mt19937_64 rng_;
  std::vector<Crossing> crossings_;
  std::vector<Hit> hits_;
  std::array<std::vector<int>, 2> values_;  // the DL300 values of each side
};

// The simulator as a chamber of the program ("FT"): the trajectories'
// straight lines from their first point.
class FtChamber : public Chamber {
 public:
  explicit FtChamber(const Config& c) : sim_(c) {}
  const char* name() const override { return "FT"; }
  int stage() const override { return 17; }
  void simulate(const std::vector<Trajectory>& tracks, Counters& n) override;
  void book(int lda, int lchea) const override;
  const Simulator& simulator() const { return sim_; }

 private:
  Simulator sim_;
};

}  // namespace rawsim::ft
