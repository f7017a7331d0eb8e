// Stands in for EETRAJ, the straight-line walk through the end-cap block
// grid, until the cluster measurement is built: no block is crossed.
#include <cstdint>

void EETRAJ(float, float, int& nblk, int32_t*, float*, float& rin, float& rout) {
  nblk = 0;
  rin = rout = 0;
}
