// The barrel muon chambers of the simulation: the ZELM layout of 110
// two-wire drift chambers in three layers beyond the hadron calorimeter,
// the swim of muons (and punching or decaying hadrons) from the end of the
// inner swim through the calorimeters and the iron, and the chambers'
// local coordinates with their truth. Independent of the reconstruction.
#pragma once
#include <cstdint>
#include <vector>

#include "tools/rawsim/rawsim.hpp"

namespace rawsim::mb {

// Link of the barrel truth bank MBMT below CHEA, and its words per hit:
// wire, side (+1, -1; 0 noise), signed drift (1e-4 cm), z (1e-4 cm),
// particle (TREE index, 0 noise), chamber layer.
constexpr int kTruthLink = 12;
constexpr int kTruthWords = 6;
constexpr int kWires = 220, kChambers = 110;
// Words per hit of the simulated local coordinates MBLC.
constexpr int kLocalWords = 7;

struct Wire {
  double x = 0, y = 0, z = 0;  // centre (cm)
  double phi = 0;              // drift direction azimuth
  double half_cell = 0;        // largest drift distance
  double length = 1000;
  int chamber = 0, layer = 0;
  double u = 0;                // offset from the chamber centre along the drift direction
};
struct Chamber {
  double phi = 0, r = 0, width = 0;
  int layer = 0;
};

class Layout {
 public:
  Layout();
  const Wire& wire(int w) const { return wires_[static_cast<size_t>(w - 1)]; }
  const Chamber& chamber(int c) const { return chambers_[static_cast<size_t>(c - 1)]; }
  static constexpr double kRadius[3] = {500, 580, 660};
  // The hole windows of the middle layer: roof (from the vertical), floor.
  static bool in_hole(double phi);
  // The chamber of a layer whose plane a point at azimuth phi faces, 0 in a hole.
  int chamber_at(int layer, double phi) const;

 private:
  std::vector<Wire> wires_;
  std::vector<Chamber> chambers_;
  std::vector<int> first_, count_;
  std::vector<double> offset_;
};

// A particle beyond the inner volume: straight pieces through the
// calorimeters and the iron, scattered and slowed.
struct OuterTrack {
  int particle = 0;
  bool muon = false;
  std::vector<Vec3> x, t;   // points and directions at the chamber layers (empty: absorbed)
  std::vector<int> layer;
};

using Config = MbSimConfig;

// From the end of an inner trajectory to the chamber layers: muons lose
// energy and scatter, hadrons decay (pi, K to mu) before the calorimeter or
// punch through it with exp(-iron / lambda). Draws from RANMAR.
OuterTrack swim_outer(const Trajectory& tr, const Layout& lay, const Config& c);

struct Hit {
  int wire = 0, side = 0, particle = 0, layer = 0;
  double drift = 0, z = 0;   // signed drift along the drift direction, z (cm)
  double charge = 1;         // over the mean charge of a crossing
};

class MbChamber : public rawsim::Chamber {
 public:
  explicit MbChamber(const Config& c) : c_(c) {}
  const char* name() const override { return "MB"; }
  int stage() const override { return 7; }
  void simulate(const std::vector<Trajectory>& tracks, Counters& n) override;
  void book(int lda, int lchea) const override;
  void book_constants() const override;
  const std::vector<Hit>& hits() const { return hits_; }
  const std::vector<OuterTrack>& outer() const { return outer_; }
  const Layout& layout() const { return lay_; }
  // The stage-1 TPD bank MBHT of the last event in the encoding of the
  // experiment: one block a wire, the end pulses from the pulse shape.
  std::vector<int32_t> tpd_hits(int experiment) const;
  // A wire's six channels of samples, one after the other.
  struct Block {
    int wire = 0;
    std::vector<uint8_t> samples;
  };
  const std::vector<Block>& blocks() const { return blocks_; }
  // The crossings of a straight line with the chambers (no efficiency).
  std::vector<Hit> crossings(const Vec3& x, const Vec3& t, int particle) const;

 private:
  Config c_;
  Layout lay_;
  // The data-format mode's samples of the event's hits, digitised.
  void make_samples(int run, Counters& n);
  std::vector<Hit> hits_;
  std::vector<OuterTrack> outer_;
  std::vector<Block> blocks_;
};

}  // namespace rawsim::mb
