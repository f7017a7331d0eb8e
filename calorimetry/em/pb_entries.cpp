// PB: processor entries standing in until the package's processing is built.
#include "blocks.hpp"
#include "dummy.hpp"
#include "processors.hpp"

void PBIKU() {}
void PBGIKU() {
  RDUMLS("PBGIKU");
}
void PBINIT() {
  RDUMPR("PB");
}
void PBSETR() {}
void PBCALR() {}
void PBBAT() {}
void PBSTAT(int32_t& idet, int32_t& itrg) {
  idet = 0;
  itrg = 0;
}
void PBDROP() {}
void PBFIN() {}
