// HB: processor entries standing in until the package's processing is built.
#include "blocks.hpp"
#include "dummy.hpp"
#include "processors.hpp"

void HBIKU() {
  RDUMLS("HBIKU");
}
void HBGIKU() {
  RDUMLS("HBGIKU");
}
void HBINIT() {
  RDUMPR("HB");
}
void HBSETR() {}
void HBBAT() {}
void HBDROP() {
  RDUMRP("HBDROP", "I");
}
void HBFIN() {}
