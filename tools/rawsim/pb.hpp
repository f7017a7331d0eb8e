// The barrel presampler's simulation: every generated particle that
// reaches the presampler crosses it, electrons and photons as the charged
// particles of their showers in the material in front of it; each charged
// crossing gives an avalanche on the U and V strips and on the nearest
// wire (a limited streamer: none where an earlier one on that wire lies
// within its dead length, as in a dense shower's core), read out with the
// presampler's gains, pedestals and noise into zero-suppressed blocks of
// PBRA, with the hit truth per sector.
#pragma once
#include <array>
#include <cstdint>
#include <vector>

#include "tools/rawsim/pbconfig.hpp"
#include "tools/rawsim/rawsim.hpp"

namespace rawsim::pb {

constexpr int kSectors = 16, kStrips = 480, kWires = 192;
// The presampler's numbers: inner radius and z half-length (cm), strip
// width, wire pitch, extrusion width, Rphi of the first wire, the wire
// corrections of the two layers; the charge division's z scale and slope
// in simulated data; ADC counts per avalanche; the pedestals of a strip
// and of a wire's sum.
constexpr double kRadius = 239.5902, kHalfLength = 321.3035, kStripWidth = 1.1;
constexpr double kPitch = 0.9554754, kExtrusion = 23.25331, kFirstWire = -45.86794;
constexpr double kInnerShift = -0.4833, kOuterShift = -0.4615;
constexpr double kZHalf = 325.1168, kSlope = 0.8333333, kPath = 9500.0;
constexpr double kStripGain = 303.75, kWireGain = 675.0;
constexpr int kStripPedestal = 1024, kWirePedestal = 2048;


// One crossing of a charged particle: sector 1-16, Rphi in the sector and z
// (cm), the avalanche charge (avalanches), its particle (TREE index).
struct Crossing {
  int sector = 0, particle = 0;
  double rphi = 0, z = 0, charge = 0;
};

// The truth of a generated particle that reached the presampler.
struct Hit {
  int sector = 0, particle = 0, type = 0, ncharged = 0;
  double p = 0, theta = 0, phi = 0;
};

class PbChamber : public Chamber {
 public:
  explicit PbChamber(const PbConfig &c = {});
  const char *name() const override { return "PB"; }
  int stage() const override { return 6; }
  void see_event(const samples::Event &ev) override { event_ = &ev; }
  void simulate(const std::vector<Trajectory> &tracks, Counters &n) override;
  void book(int lda, int lchea) const override;
  void book_constants() const override;

  // The last event: crossings, truth, the channels' amplitudes above the
  // pedestal (noise included; a strip without charge that is not written
  // may read 0), PBRA's data words.
  const std::vector<Crossing> &crossings() const { return crossings_; }
  const std::vector<Hit> &hits() const { return hits_; }
  int strip(int layer, int s, int c) const { return strips_[static_cast<size_t>((layer * kSectors + s - 1) * kStrips + c)]; }
  int wire_sum(int s, int w) const { return wsum_[static_cast<size_t>((s - 1) * kWires + w)]; }
  int wire_dif(int s, int w) const { return wdif_[static_cast<size_t>((s - 1) * kWires + w)]; }
  std::vector<int32_t> raw_words() const;

  // Geometry: Rphi of the wire of array index w (0-95 inner, 96-191 outer),
  // the strip coordinates of a point, the path factor at polar angle theta.
  static double wire_rphi(int w);
  static void uv(double rphi, double z, double &u, double &v);
  static double path_factor(double theta);

 private:
  void cross(int particle, int sector, double rphi, double z, double theta, double charge_scale);
  // The crossings' avalanches on the strips and wires.
  void avalanches();
  PbConfig cfg_;
  const samples::Event *event_ = nullptr;
  std::vector<Crossing> crossings_;
  std::vector<Hit> hits_;
  std::vector<double> qstrip_, qwire_, zwire_;
  std::vector<int> strips_, wsum_, wdif_;
};

}  // namespace rawsim::pb
