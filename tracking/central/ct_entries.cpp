// CT: processor entries standing in until the package's processing is built.
#include "blocks.hpp"
#include "dummy.hpp"
#include "processors.hpp"

void CTIKU() {}
void CTGIKU() {
  RDUMLS("CTGIKU");
}
void CTINIT() {
  RDUMPR("CT");
}
void CTSETR() {}
void CTBAT() {}
void CTDROP() {
  RDUMRP("CTDROP", "I");
}
void CTFIN() {}
