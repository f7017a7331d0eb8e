// Stand-ins of the steps of OP still to be built: the first fit fails every
// element (so that no element is linked), the second pass finds nothing to
// merge and the conversion writes no CJ track.
#include <cstdint>

#include "tracking/jet/op.hpp"

void OPFIT1(int nt, const int32_t*, const int32_t* s, int32_t*, const float*, const float*, const float*, int32_t*,
            float*, float* par, int32_t* flag) {
  const float fail[17] = {1e6f, 1e6f, 1.0f, 0, 0, 1e15f, 1e15f, 0, 1e15f, 0, 0, 1e6f, 1.0f, 0, 1e15f, 1e15f, 0};
  for (int k = 0; k < 2 * nt; ++k)
    for (int w = 0; w < 20; ++w) par[20 * k + w] = w < 17 ? fail[w] : 0.0f;
  for (int k = 0; k < nt; ++k) flag[k] = 1 | 2 | (s[k] < 1 ? 1 << 14 : 0);
}
void OPCEL2(int, float, int) { OPMBNK.clear(); }
void OPTCJ4(int, int) {}

