// The beam-spot fit of the vertex package, standing in until that package
// is built: no fit is made, so the call always reports failure.
#include "tracking/vertex/vertex.hpp"

void CXBEAM(int, int32_t*, float* xyz, float* err, float*, float*, float*, int& ierr) {
  for (int k = 0; k < 3; ++k) xyz[k] = 0;
  for (int k = 0; k < 6; ++k) err[k] = 0;
  ierr = 1;
}
