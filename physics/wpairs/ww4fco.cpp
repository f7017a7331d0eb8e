// The four-fermion class codes, standing in until they are built: no class,
// and no four-fermion state found in a tree without bosons.
#include "physics/wpairs/wpairs.hpp"

void WW4FCO(int, const int32_t*, int& iclass) { iclass = 0; }

void WW4FWW(int& iflag, int32_t* ifl, int32_t* idx, float& xm1, float& xm2) {
  iflag = 1;
  for (int k = 0; k < 4; ++k) ifl[k] = idx[k] = 0;
  xm1 = xm2 = 0.0f;
}
