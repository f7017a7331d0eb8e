// The presampler simulation's settings.
#pragma once
#include "tools/rawsim/gun.hpp"

namespace rawsim::pb {

struct PbConfig {
  bool noise = true;
  double strip_noise = 3.0, wire_noise = 6.0;  // ADC counts r.m.s.
  double strip_zs = 15.0, wire_zs = 30.0;      // zero suppression (counts above pedestal)
  // Log-normal relative spread of one crossing's avalanche charge (mean one
  // avalanche times the slant path): the limited-streamer charge is narrow,
  // as the reconstruction's 15 % amplitude error takes it; a single
  // crossing stays above the 0.6 of a global cluster.
  double landau = 0.15;
  double induced = 0.8;                        // strip widths, r.m.s. of the induced charge
  double lateral = 1.2;                        // cm, r.m.s. spread of a shower's particles
  // Length of wire (cm) about a streamer in which a later crossing of the
  // same wire makes no streamer of its own.
  double dead_length = 0.7;
  PreMaterial material;
};

}  // namespace rawsim::pb
