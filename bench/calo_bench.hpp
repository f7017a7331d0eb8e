// What the calorimeter benchmarks share: running moments of a quantity and
// a gun event of single particles.
#pragma once
#include <algorithm>
#include <cmath>

#include <cstdint>
#include <string>
#include <vector>

#include "calorimetry/em/eb/eb.hpp"
#include "framework/blocks.hpp"
#include "framework/framework.hpp"
#include "mathlib/mathlib.hpp"
#include "testing/job.hpp"
#include "tools/rawsim/gun.hpp"
#include "tools/rawsim/rawsim.hpp"
#include "zebra/zebra.hpp"

namespace calo_bench {

// The job with the barrel lead glass set up for a run, its printing into sink.
inline void start_barrel_job(std::string& sink) {
  xtavo_test::start_job(xtavo_test::Start::Framework, &sink);
  RECNTL.I(rec::kLimitS) = -2;
  EBINIT();
  RCHTOP[6] = "    ";
  EBCALR();
  RMARIN(4711, 0, 0);
}

// The barrel job started once a process; each call clears what it printed.
inline void barrel_job(std::string& sink) {
  static bool once = [&sink] {
    start_barrel_job(sink);
    return true;
  }();
  (void)once;
  sink.clear();
}

// A fresh event holding only the barrel raw bank with words w.
inline void book_ebra(const std::vector<int32_t>& w) {
  xtavo_test::new_event();
  int32_t l = 0;
  MZBOOK(ixevent(), l, RCLINK.I(lk::kREV), -3, "DA  ", 30, 30, 23, 2, 0);
  RCLINK.I(lk::kDA) = l;
  MZBOOK(ixevent(), l, RCLINK.I(lk::kDA), -6, "EBRA", 0, 0, int(w.size()), 2, 0);
  for (size_t k = 0; k < w.size(); ++k) IQ(l + 1 + int(k)) = w[k];
}

struct Stats {
  double n = 0, s = 0, s2 = 0;
  void add(double x) { n += 1, s += x, s2 += x * x; }
  double mean() const { return n > 0 ? s / n : 0; }
  double rms() const { return n > 1 ? std::sqrt(std::max(0.0, s2 / n - mean() * mean())) : 0; }
};

// mult particles of kind pid and energy e, theta flat in [th_lo, th_hi] degrees.
inline samples::Event gun(int pid, double e, double th_lo, double th_hi, int event, int mult = 1) {
  rawsim::GunConfig g;
  g.on = true, g.pid = pid, g.lo = g.hi = e, g.theta_lo = th_lo, g.theta_hi = th_hi, g.multiplicity = mult;
  samples::Config c;
  return rawsim::gun_event(g, c, event);
}

}  // namespace calo_bench
