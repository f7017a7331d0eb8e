// ME: processor entries standing in until the package's processing is built.
#include "blocks.hpp"
#include "dummy.hpp"
#include "processors.hpp"

void MEIKU() {
  RDUMLS("MEIKU");
}
void MEGIKU() {}
void MEINIT() {
  RDUMPR("ME");
}
void MESETR() {}
void MECALR() {}
void MEBAT() {}
void MESTAT(int32_t& idet, int32_t& itrg) {
  idet = 0;
  itrg = 0;
}
void MEDROP() {}
void MEFIN() {}
