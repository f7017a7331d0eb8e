// One gun particle of the simulation (angles in degrees, muons by momentum)
// swum through the inner detector without scattering, for the calorimeter
// simulations' tests.
#pragma once
#include <cstdlib>
#include <vector>

#include "tools/rawsim/gun.hpp"
#include "tools/rawsim/rawsim.hpp"

namespace xtavo_test {

inline samples::Event gun_swum(int pid, double e, double theta, double phi, int event,
                               std::vector<rawsim::Trajectory>& tracks) {
  rawsim::GunConfig g;
  g.on = true, g.pid = pid, g.lo = g.hi = e, g.momentum = std::abs(pid) == 13;
  g.theta_lo = g.theta_hi = theta, g.phi_lo = g.phi_hi = phi;
  const samples::Event ev = rawsim::gun_event(g, {}, event);
  rawsim::SwimConfig sc;
  sc.scatter = false, sc.zmax = 210;
  tracks = rawsim::swim(ev, sc);
  return ev;
}

}  // namespace xtavo_test
