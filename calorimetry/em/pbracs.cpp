// Runs of channels above a threshold in a calorimeter channel array.
#include <cmath>

#include "calorimetry/em/em.hpp"

void PBRACS(const int32_t* array, float thr, int n, int& ipos, int& ifirst, int& ifound) {
  ifound = 0;
  if (ipos > n) return;
  const int t = static_cast<int>(std::trunc(thr));
  int length = 0;
  for (int i = ipos; i <= n; ++i) {
    if (array[i] >= t) {
      if (length == 0) ifound = 1, ifirst = i;
      ++length;
      continue;
    }
    if (length >= 2) {
      ipos = i;
      return;
    }
    // A run of one channel is forgotten.
    ifound = 0;
    length = 0;
  }
  if (length == 1) ifound = 0;
  ipos = n + 1;
}
