// The photon-conversion finder, standing in until the identification
// package is built: the conversions a test sets.
#include "physics/pid/pid.hpp"

void IDGCON(int itrk, int /*ictddx*/, float* pair, int& iflag) {
  iflag = 0;
  for (int k = 0; k < 4; ++k) pair[k] = 0;
  for (const auto& [t, f] : idanswers::answers().conversions)
    if (t == itrk) iflag = f;
}
