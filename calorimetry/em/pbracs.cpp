// Runs of channels above a threshold in a calorimeter channel array.
#include <cmath>

#include "calorimetry/em/em.hpp"

void PBRACS(const int32_t* array, float thr, int n, int& ipos, int& ifirst, int& ifound) {
  const int t = static_cast<int>(std::trunc(thr));
  ifound = 0;
  int start = -1;
  for (int i = ipos; i <= n; ++i) {
    if (array[i] >= t) {
      if (start < 0) start = i;
      continue;
    }
    // A run of one channel is forgotten.
    if (start >= 0 && i - start >= 2) {
      ifound = 1;
      ifirst = start;
      ipos = i;
      return;
    }
    start = -1;
  }
  ipos = n + 1;
  if (start >= 0 && n + 1 - start >= 2) {
    ifound = 1;
    ifirst = start;
  }
}
