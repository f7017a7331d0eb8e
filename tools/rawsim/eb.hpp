// The barrel lead glass for the simulation: electron and photon showers
// behind the material in front, spread over the 9440 blocks (faces at
// 245.5 cm, tilted and shifted columns), lost beyond the barrel ends; the
// ADC pairs of each block in the raw bank EBRA, the run's dead, ill and
// conversion records in the constants, the truth per block and particle.
// Written from the detector's numbers, independently of the reconstruction.
#pragma once
#include <array>
#include <vector>

#include "tools/rawsim/ee.hpp"
#include "tools/rawsim/gun.hpp"

namespace rawsim {

struct EbConfig {
  bool noise = false;
  double noise_high = 1.2, noise_low = 0.3;  // ADC counts r.m.s.
  double low_gain = 20.0, high_gain = 2.66667;  // MeV per count
  std::vector<double> low_factors, high_factors;  // per block (1-9440), empty: the defaults
  std::vector<int> dead;                  // dead blocks (read out, listed as dead)
  struct Ill {
    int block = 0, high = 0, low = 0;     // offsets (counts) added to the readout
  };
  std::vector<Ill> ill;
  bool smear = true;                      // the shower-to-shower spread
  // Energy samples of one shower: fine enough that the blocks at its edge,
  // whose small energies weigh in the cluster's direction with their cube
  // roots, see a smooth tail.
  int points = 600;                       // at least
  double points_per_gev = 50;
  // The early shower's random development moves its axis across the
  // direction: r.m.s. per transverse direction (cm) at 1 GeV, as 1/sqrt(E).
  double axis_spread = 1.8;
  // The end caps in front of the barrel's last rings: a shower starting in
  // their glass reaches the barrel with what it has not left there.
  EeConfig endcap;
};

// The blocks' geometry as the simulation places them: the polar lower and
// upper edges of ring r (1-59), the azimuthal lower and upper edges of
// column c (1-160), and the block (59 (c - 1) + r) a direction from the
// origin falls in, 0 outside the barrel.
struct EbBlocks {
  std::array<std::array<double, 2>, 60> ring{};
  std::array<std::array<double, 2>, 161> column{};
  EbBlocks();
  int block(double theta, double phi) const;
  // Whether a polar angle has a block (block() is not 0, whatever the azimuth).
  bool covers(double theta) const { return !(theta < ring[59][0] || theta > ring[1][1]); }
  double ring_centre(int r) const { return 0.5 * (ring[r][0] + ring[r][1]); }

 private:
  std::array<double, 161> mid_{};  // azimuth of each column's centre
  bool falling_ = false;           // both ring edges fall with r
};
const EbBlocks &eb_blocks();

// The mean visible fraction of a shower at 90 degrees in the calibrated
// barrel, in the glass before the barrel's calibration (the end caps'
// reference) and its relative spread, by energy (GeV); the shower's
// maximum depth (radiation lengths).
double eb_visible_90(double e);
double glass_visible_90(double e);
double eb_spread_90(double e);
double eb_shower_max(double e, bool photon);
// The showers' longitudinal profile, shared by the lead glass of barrel and
// end caps: Gamma(a) in t b, b = kShowerB, a from the maximum (shape_a);
// P(a, x), the regularised lower incomplete gamma function; a Gamma(a)
// deviate (a > 1).
constexpr double kShowerB = 0.5;
double shape_a(double tmax);
double gamma_p(double a, double x);
double gamma_deviate(double a);
// The visible energy (GeV) of a shower of energy e behind `front`
// radiation lengths, scaled from the visible fraction visible90 behind
// front90; smeared by the shower-to-shower spread when asked. sa: its
// profile's shape.
double shower_visible(double e, bool photon, double front, double front90, double visible90, bool smear, double &sa);
// The depth (cm of glass beyond the material in front) of one point of a
// shower that the barrel and an end cap share. The point follows the
// visible part of the profile (none in the material in front). A photon's
// shower is an electron's of its energy from where the photon converts,
// a depth of mean 9/7 radiation lengths drawn once for the particle (the
// same in both chambers), so that at a given split both lose alike in the
// material between them.
double shared_shower_depth(const samples::Particle &p, double front);
// The depth (cm) of one point of a shower of profile shape sa behind
// `front` radiation lengths: the shared one when the barrel and an end cap
// share it, else a point of the profile (the part in front piled at 0).
double shower_depth(const samples::Particle &p, double front, double sa, bool shared);

struct EbParticle {
  int pid = 0, index = 0;  // Lund code, TREE index
  double e = 0;            // GeV
  double theta = 0, phi = 0;  // direction at the face
  std::array<double, 3> entry{};  // point on the face cylinder (cm)
  int block = 0;           // block of the entry, 0 outside the barrel
  double visible = 0;      // GeV deposited in the blocks
};
// Link of the truth bank EBMC below CHEA: word 1 particles, 2 blocks, then
// 10 words per particle (Lund code, TREE index, E, theta, phi, x, y, z,
// entry block, visible GeV) and 2 per block (block, MeV deposited), reals.
constexpr int kEbTruthLink = 6;
constexpr int kEbTruthWords = 10;

}  // namespace rawsim
