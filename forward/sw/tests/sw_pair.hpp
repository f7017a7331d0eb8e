// An event of two electrons back to back, the one of end 1 in tower 5,
// simulated with the calibration read and the raw bank booked.
#pragma once
#include <cmath>
#include <numbers>

#include "forward/sw/sw.hpp"
#include "framework/blocks.hpp"
#include "testing/job.hpp"
#include "tools/rawsim/sw.hpp"

namespace sw_test {

inline void simulate_pair(double e1, double theta1, double e2, double theta2) {
  RCHTOP[21] = "    ";
  CRO.I(cro::kExperiment) = 8, CRO.I(cro::kRun) = 5000;
  rawsim::sw::Config cfg;
  cfg.noise = 1.5;
  rawsim::sw::Simulator sim(cfg);
  sim.book_constants();
  SWCALR();
  xtavo_test::new_event();
  sww::reserve();
  const double phi = rawsim::sw::tower_phi(1, 5);
  sim.shower({{1, e1, theta1, phi}, {2, e2, theta2, std::fmod(phi + std::numbers::pi, 2 * std::numbers::pi)}});
  sim.book_raw(1);
}

}  // namespace sw_test
