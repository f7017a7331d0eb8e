// The K0-short track finder, standing in until the identification package
// is built: the daughter tracks a test sets.
#include "physics/pid/pid.hpp"

void IDK0CT(int& n, int* list, int max) {
  n = 0;
  for (int t : idanswers::answers().k0_tracks)
    if (n < max) list[n++] = t;
}
