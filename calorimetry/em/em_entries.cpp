// EM: processor entries standing in until the package's processing is built.
#include "blocks.hpp"
#include "dummy.hpp"
#include "processors.hpp"

void EMIKU() {
  RDUMLS("EMIKU");
}
void EMGIKU() {
  RDUMLS("EMGIKU");
}
void EMINIT() {
  RDUMPR("EM");
}
void EMSETR() {}
void EMBAT() {}
void EMDROP() {
  RDUMRP("EMDROP", "I");
}
void EMFIN() {}
