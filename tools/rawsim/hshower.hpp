// The hadron showers of the simulation, one per hadron for the whole
// detector: the hadron leaves the inner detector along a line through the
// lead glass (barrel or end cap), the pole-tip iron and the hadron
// calorimeter's iron; it interacts first at an exponential depth in
// interaction lengths counted over the material it crosses. At that point
// a share of its energy goes into neutral pions and showers at once,
// electromagnetically, over the radiation lengths of the medium there; the
// rest develops by the ZELM hadron profile (hc.hpp) in interaction lengths
// from the interaction. Before it, and when it crosses everything without
// interacting, a charged hadron ionises. The shower is drawn from a random
// sequence fixed by the particle, so every detector that sees part of it
// sees the same shower and no energy is counted twice; each takes the
// points in its own medium with its own response.
#pragma once
#include <cmath>
#include <functional>
#include <vector>

#include "tools/rawsim/rawsim.hpp"

namespace rawsim::hs {

enum class Medium { None, BarrelGlass, EndcapGlass, PoleTip, BarrelIron, EndcapIron };

// One sample of a shower: where, how much true energy (GeV), and whether
// electromagnetic (the neutral pions' showers), hadronic, or the
// ionisation of a crossing (energy per cm of path times 1 cm).
struct Point {
  Vec3 x;
  double e = 0;
  Medium medium = Medium::None;
  enum Kind { Em, Hadronic, Ionisation } kind = Hadronic;
};

struct Shower {
  bool interacted = false;
  Medium first = Medium::None;  // medium of the first interaction
  double em_share = 0;          // share of the energy in neutral pions
  std::vector<Point> points;
};

// The medium holding a point.
Medium medium_at(const Vec3 &p);
// Interaction lengths per cm of a medium.
double lambda_per_cm(Medium m);
// The mean share of a hadron's energy that its neutral pions carry.
double em_share(double e);

// The shower of the hadron i of the event (TREE index i + 1) from where it
// leaves the inner detector (x, unit direction t), with energy e (GeV, the
// kinetic energy of baryons): empty for particles that are not hadrons.
Shower hadron_shower(const samples::Particle &q, int index, const Vec3 &x, const Vec3 &t, double e);

// The crossing of a muon from where it leaves the inner detector: its
// ionisation in 1 cm steps along the line through every medium, so that
// what each medium holds grows with the path in it; empty for other
// particles.
Shower muon_crossing(const samples::Particle &q, const Vec3 &x, const Vec3 &t);

// The responses of the detectors to the shower's energy: visible energy in
// the lead glass per GeV of electromagnetic and of hadronic energy, per cm
// of ionising crossing in the barrel and the end-cap glass; the calibrated energy of the
// hadron calorimeter's barrel and end-cap iron and of the pole tips per GeV
// deposited there by a shower that leaves 10 GeV in that iron. The iron's
// response rises as the square root of what a shower leaves there.
struct Response {
  // A minimum-ionising crossing at normal incidence leaves 0.22 GeV over
  // the barrel's 54 cm, which its clusters' energy correction reads as
  // 0.41 GeV; 0.31 GeV over the end cap's 52 cm (before its response),
  // above the end cap's lowest corrected energy, read as 0.65-0.8 GeV.
  double glass_em = 1.0, glass_hadronic = 0.8, glass_ionisation = 0.0040, endcap_ionisation = 0.0060;
  double barrel_iron = 0.44, endcap_iron = 0.31, pole_tip = 0.83;
  double iron_reference = 10.0, iron_rise = 0.5;
  // The factor of a shower that leaves e (GeV) in the iron.
  double iron_gain(double e) const { return e > 0 ? std::pow(e / iron_reference, iron_rise) : 0.0; }
  // The glass's visible energy of one ionisation point in medium m.
  double ionisation(Medium m) const {
    return m == Medium::BarrelGlass ? glass_ionisation : m == Medium::EndcapGlass ? endcap_ionisation : 0.0;
  }
};
const Response &response();

// Every point that the event's hadron showers and muon crossings leave in
// one glass, with its visible energy in GeV; with smear on, the neutral
// pions' part of a shower fluctuates as an electron shower of its energy.
void glass_signal(const samples::Event &ev, const std::vector<Trajectory> &tracks, Medium glass, bool smear,
                  const std::function<void(const Point &, double)> &deposit);

}  // namespace rawsim::hs
