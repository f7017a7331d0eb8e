// The forward calorimeter in the raw simulation: small-angle Bhabha pairs
// with radiative photons and single electrons or photons, their showers in
// the 16 segments of 22.5 degrees of each side (presampler, outer and inner
// readouts), the raw banks of the FD sides with trigger pattern, scalers
// and FH words; the FL read-out per quadrant. Truth per particle at the
// calorimeter face. Lengths in mm,
// energies in GeV, azimuths in degrees.
#pragma once
#include <array>
#include <cstdint>
#include <random>
#include <vector>

#include "tools/rawsim/rawsim.hpp"

namespace rawsim::fk {

// The link of the truth bank FKMC below CHEA.
constexpr int kTruthLink = 19;

// A particle from the origin into side 1 (+z) or 2 (-z) at polar angle
// theta (rad) from its side's beam line and azimuth phi (degrees).
struct Particle {
  int side = 1;
  double e = 0, theta = 0, phi = 0;
  bool photon = false;
};

struct Truth {
  int side = 1;
  double e = 0, r = 0, phi = 0;  // at the front face, in the side's own frame
  bool accepted = false;         // radius within the calorimeter's range
};

// How a period's calorimeter loses energy with radius: the early years'
// curve, the energy-radius sets of real data, or those of the simulation.
enum class Leakage { early, data, simulation };

// The calorimeter of an experiment period.
struct Detector {
  std::array<double, 2> z{2580.0, 2580.0};       // |z| of the right and left front faces
  std::array<std::array<double, 2>, 2> shift{};  // x, y of each side's centre off the beam
  // The radius of an inner/outer ratio Q at offset d (half segments):
  // R = (P3 d^2 + P2) / (Q - P1)^P6 + P4 d^2 + P5.
  std::array<double, 6> p{0.1, 12.68, 0.0, 0.0, 67.91, 0.92};
  double rmin = 150.0, rmax = 420.0;  // the radii the calorimeter covers
  Leakage leakage = Leakage::simulation;
};

// The calorimeter of experiment e (real data below 1000, simulation from
// 1001 on): the sides' positions, the ratio-radius relation of the period,
// its radius range and leakage.
Detector detector(int e);

struct Config {
  Detector det;                   // the simulated-data calorimeter from 1004 on
  double resolution = 0.18;       // sigma(E) / sqrt(E), E the visible energy
  double pre_fraction = 0.06;     // presampler share of the visible energy
  double noise = 0.8;             // counts per channel
  std::array<double, 3> pedestal{65.0, 60.0, 100.0};  // presampler, outer, inner
  std::array<double, 3> gain{0.03, 0.075, 1.0};       // outer, presampler, inner/outer
  double alpha = 1.0235415, beta = 1.0476371;         // energy scale, presampler factor
  // Per side and segment a factor on the true response (1: calibrated).
  std::array<std::array<double, 16>, 2> miscalibration{};
  uint64_t seed = 1;
  // Real data: the online dense data FDD at FDRA link 4, with the online
  // clusters' raw signals and the calibration of their segments, which the
  // reconstruction of real data from run 3000 on calibrates with.
  bool online_dense = false;
};

// The Bhabha cross-section (nb) between two polar angles (rad) at beam
// energy ebeam: 16 pi alpha^2 / s (1/theta1^2 - 1/theta2^2), the
// small-angle t-channel term.
double bhabha_sigma(double ebeam, double theta1, double theta2);
// The inner/outer ratio of a shower at radius r (mm) and offset dphi (half
// segments) in the detector's ratio-radius relation.
double ratio_of_radius(double r, double dphi = 0, const Detector& d = {});
// The azimuthal asymmetry of a shower offset by dphi half segments from
// its segment's centre at radius r.
double asymmetry_of_offset(double dphi, double r);
// The errors of the radius and of the offset (half segments) of a shower
// at radius r, in the calorimeter's own error model.
double radius_error(double r, double dphi = 0, const Detector& d = {});
double offset_error(double dphi, double r, const Detector& d = {});
// The visible fraction of a shower at radius r (leakage). With the
// energy-radius sets: the set that goes with the tube chambers' radius, the
// precise one, down to the least the set of the calorimeter's own radius
// reaches; the sets are written in the angle at the right side's face.
double visible_fraction(double r, const Detector& d = {});

class Simulator {
 public:
  explicit Simulator(const Config& c);
  const Config& config() const { return c_; }

  // A Bhabha pair at beam energy ebeam: theta 40-180 mrad from the 1/theta^3
  // spectrum, back to back; each lepton may lose an initial-state photon
  // along the beam (returned as a photon at theta 0).
  std::vector<Particle> bhabha(double ebeam);
  // A single electron or photon flat in energy and in 1/theta^2 at a side.
  Particle single(double elo, double ehi, bool photon);

  // The segment signals of the particles (the previous event's forgotten).
  std::vector<Truth> shower(const std::vector<Particle>& ps);
  // ADC counts (pedestal included) of side s, kind k (0 presampler, 1
  // outer, 2 inner) and segment g (1-16).
  double counts(int s, int k, int g) const { return adc_[s - 1][k][g - 1]; }
  // The FL read-out of side s: ADC(1-16) and TDC(1-8).
  double fl_adc(int s, int k) const { return fl_adc_[s - 1][k - 1]; }
  double fl_tdc(int s, int k) const { return fl_tdc_[s - 1][k - 1]; }

  // DA (booked when missing) with FDRA at its link 14 and below it the raw
  // tree of both sides: header words, FK raw banks, trigger pattern,
  // scalers and (right side) FH words. Event number `event`.
  void book_raw(int event) const;

 private:
  // The online dense data of both sides at link 4 of FDRA.
  void book_online_dense(int fdra) const;

  Config c_;
  std::mt19937_64 rng_;
  std::array<std::array<std::array<double, 16>, 3>, 2> adc_{};
  std::array<std::array<double, 16>, 2> fl_adc_{};
  std::array<std::array<double, 8>, 2> fl_tdc_{};
};

// The forward calorimeter as a chamber of the simulation job: the event's
// electrons and photons that reach either FK face shower there; the raw
// tree of both sides under DA, the truth per particle in FKMC below CHEA
// (per particle: side, energy, radius, azimuth at the face, accepted,
// photon; all reals after the count and the words per particle).
class FkChamber : public Chamber {
 public:
  explicit FkChamber(const Config& c) : sim_(c) {}
  const char* name() const override { return "FK"; }
  int stage() const override { return 19; }
  void see_event(const samples::Event& ev) override;
  void simulate(const std::vector<Trajectory>& tracks, Counters& n) override;
  void book(int lda, int lchea) const override;

 private:
  Simulator sim_;
  int event_ = 0;
  std::vector<Particle> ps_;
  std::vector<Truth> truth_;
};

}  // namespace rawsim::fk
