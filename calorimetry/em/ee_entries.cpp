// EE: processor entries standing in until the package's processing is built.
#include "blocks.hpp"
#include "dummy.hpp"
#include "processors.hpp"

void EEIKU() {
  RDUMLS("EEIKU");
}
void EEGIKU() {
  RDUMLS("EEGIKU");
}
void EEINIT() {
  RDUMPR("EE");
}
void EESETR() {}
void EECALR() {}
void EEBAT() {}
void EESTAT(int32_t& idet, int32_t& itrg) {
  idet = 0;
  itrg = 0;
}
void EEDROP() {
  RDUMRP("EEDROP", "I");
}
void EEFIN() {}
