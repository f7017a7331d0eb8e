// HT: processor entries standing in until the package's processing is built.
#include "blocks.hpp"
#include "dummy.hpp"
#include "processors.hpp"

void HTCALR() {}
void HTSTAT(int32_t& idet, int32_t& itrg) {
  idet = 0;
  itrg = 0;
}
