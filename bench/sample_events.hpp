// Events of the sample generator for the DST-level benchmarks.
#pragma once
#include <vector>

#include "tools/samples/samples.hpp"

namespace bench_samples {

// n events of kind k at the centre-of-mass energy ecm (GeV).
inline std::vector<samples::Event> events(samples::Kind k, int n, double ecm = 91.2) {
  samples::Config c;
  c.ecm = ecm;
  samples::Generator g(c);
  std::vector<samples::Event> v;
  for (int i = 0; i < n; ++i) v.push_back(g.next(k));
  return v;
}

}  // namespace bench_samples
