// CZ: processor entries standing in until the package's processing is built.
#include "blocks.hpp"
#include "dummy.hpp"
#include "processors.hpp"

void CZIKU() {}
void CZGIKU() {
  RDUMLS("CZGIKU");
}
void CZINIT() {
  RDUMPR("CZ");
}
void CZSETR() {}
void CZCALR() {}
void CZBAT() {}
void CZSTAT(int32_t& idet, int32_t& itrg) {
  idet = 0;
  itrg = 0;
}
void CZDROP() {}
void CZFIN() {}
