// HP: processor entries standing in until the package's processing is built.
#include "blocks.hpp"
#include "dummy.hpp"
#include "processors.hpp"

void HPIKU() {}
void HPGIKU() {
  RDUMLS("HPGIKU");
}
void HPINIT() {
  RDUMPR("HP");
}
void HPSETR() {}
void HPCALR() {}
void HPBAT() {}
void HPSTAT(int32_t& idet, int32_t& itrg) {
  idet = 0;
  itrg = 0;
}
void HPDROP() {
  RDUMRP("HPDROP", "I");
}
void HPFIN() {}
