// MB: processor entries standing in until the package's processing is built.
#include "blocks.hpp"
#include "dummy.hpp"
#include "processors.hpp"

void MBIKU() {}
void MBGIKU() {
  RDUMLS("MBGIKU");
}
void MBINIT() {
  RDUMPR("MB");
}
void MBSETR() {}
void MBCALR() {}
void MBBAT() {}
void MBSTAT(int32_t& idet, int32_t& itrg) {
  idet = 0;
  itrg = 0;
}
void MBDROP() {
  RDUMRP("MBDROP", "I");
}
void MBFIN() {}
