// FD: processor entries standing in until the package's processing is built.
#include "blocks.hpp"
#include "dummy.hpp"
#include "processors.hpp"

void FDIKU() {
  RDUMLS("FDIKU");
}
void FDGIKU() {
  RDUMLS("FDGIKU");
}
void FDINIT() {
  RDUMPR("FD");
}
void FDSETR() {}
void FDCALR() {}
void FDBAT() {}
void FDSTAT(int32_t& idet, int32_t& itrg) {
  idet = 0;
  itrg = 0;
}
void FDDROP() {
  RDUMRP("FDDROP", "I");
}
void FDFIN() {}
