// The particle gun: events of single particles (or a few) of one kind,
// drawn flat in energy or momentum, in cos(theta) and in phi within the
// ranges of the gun's cards, from the luminous region. And the material
// the particles cross between the jet chamber and the presampler.
#pragma once
#include <string>

#include "tools/samples/samples.hpp"

namespace rawsim {

struct GunConfig {
  bool on = false;
  int pid = 11;             // Lund code: +-11 e, 22 gamma, +-13 mu, +-211 pi
  bool momentum = false;    // the range is one of momentum, not energy
  double lo = 10, hi = 10;  // GeV
  double theta_lo = 90, theta_hi = 90;  // degrees, drawn flat in cos(theta)
  double phi_lo = 0, phi_hi = 360;      // degrees
  int multiplicity = 1;     // particles per event, drawn independently
  // Each particle followed by its antiparticle back to back (the opposite
  // direction, the same energy): GUNPAIR 1.
  bool pair = false;
};

// The gun's particle names: E-, E+, GAMMA, MU-, MU+, PI-, PI+ (either case).
bool gun_particle(const std::string &name, int &pid);
const char *gun_particle_name(int pid);
double gun_mass(int pid);
double gun_charge(int pid);
// A fault of the settings as a message, or empty.
std::string gun_check(const GunConfig &g);
// The next gun event: the run, event number and beam energy of the
// generator's settings, the vertex drawn from the luminous region, then the
// particles. Draws from RANMAR.
samples::Event gun_event(const GunConfig &g, const samples::Config &c, int event);

// The material between the jet chamber and the presampler (pressure
// vessel, coil, time-of-flight counters), one thin shell at radius r of
// x0 radiation lengths at normal incidence: PREX0 on the cards.
struct PreMaterial {
  double r = 225.0;   // cm
  double x0 = 2.0;    // radiation lengths at normal incidence
  // The thickness along a direction of polar angle theta (a straight
  // crossing of the shell).
  double along(double sin_theta) const { return sin_theta > 0 ? x0 / sin_theta : 0.0; }
};

}  // namespace rawsim
