// The presampler simulation's settings.
#pragma once
#include "tools/rawsim/gun.hpp"

namespace rawsim::pb {

struct PbConfig {
  bool noise = true;
  double strip_noise = 3.0, wire_noise = 6.0;  // ADC counts r.m.s.
  double strip_zs = 15.0, wire_zs = 30.0;      // zero suppression (counts above pedestal)
  double landau = 0.35;                        // log-normal spread of an avalanche
  double induced = 0.8;                        // strip widths, r.m.s. of the induced charge
  double lateral = 1.2;                        // cm, r.m.s. spread of a shower's particles
  PreMaterial material;
};

}  // namespace rawsim::pb
