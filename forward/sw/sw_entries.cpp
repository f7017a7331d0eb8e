// SW: processor entries standing in until the package's processing is built.
#include "blocks.hpp"
#include "dummy.hpp"
#include "processors.hpp"

void SWIKU() {}
void SWGIKU() {}
void SWINIT() {
  RDUMPR("SW");
}
void SWSETR() {}
void SWCALR() {}
void SWBAT() {}
void SWSTAT(int32_t& idet, int32_t& itrg) {
  idet = 0;
  itrg = 0;
}
void SWDROP() {}
void SWFIN() {}
