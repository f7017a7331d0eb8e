// The Lambda finder, standing in until the identification package is
// built: no cards to declare, and the candidates a test sets in /IDLAVR/.
#include "physics/pid/pid.hpp"

#include <algorithm>

namespace idlavr {
float* words() {
  static float w[kWords + 1];
  return w;
}
}  // namespace idlavr

void IDLAIN() {}

void IDLAID() {
  float* w = idlavr::words();
  std::fill(w, w + idlavr::kWords + 1, 0.0f);
  int j = 0;
  for (const auto& [t1, t2] : idanswers::answers().lambdas) {
    if (j == idlavr::kMaxCandidates) break;
    ++j;
    w[8 * j - 4] = float(t1);
    w[8 * j - 3] = float(t2);
  }
  w[1] = float(j);
}
