// The K0-short track finder, standing in until the identification package's
// finders are built: the daughter tracks a test sets.
#include "physics/pid/pid.hpp"

namespace idanswers {
Answers& answers() {
  static Answers a;
  return a;
}
}  // namespace idanswers

void IDK0CT(int& n, int* list, int max) {
  n = 0;
  for (int t : idanswers::answers().k0_tracks)
    if (n < max) list[n++] = t;
}
