// EB: processor entries standing in until the package's processing is built.
#include "blocks.hpp"
#include "dummy.hpp"
#include "processors.hpp"

void EBIKU() {
  RDUMLS("EBIKU");
}
void EBGIKU() {
  RDUMLS("EBGIKU");
}
void EBINIT() {
  RDUMPR("EB");
}
void EBSETR() {}
void EBCALR() {}
void EBBAT() {}
void EBSTAT(int32_t& idet, int32_t& itrg) {
  idet = 0;
  itrg = 0;
}
void EBDROP() {
  RDUMRP("EBDROP", "I");
}
void EBFIN() {}
