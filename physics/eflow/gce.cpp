// The energy-flow sum, standing in until the energy-flow package is built:
// without its object tables there are no objects, so the sum is zero.
#include "physics/eflow/eflow.hpp"

void GCE(float* p, const std::string&) {
  for (int k = 0; k < 4; ++k) p[k] = 0;
}
