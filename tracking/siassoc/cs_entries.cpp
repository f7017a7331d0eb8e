// CS: processor entries standing in until the package's processing is built.
#include "blocks.hpp"
#include "dummy.hpp"
#include "processors.hpp"

void CSIKU() {}
void CSGIKU() {
  RDUMLS("CSGIKU");
}
void CSINIR() {
  RDUMPR("CS");
}
void CSSETR() {}
void CSBAT() {}
void CSDROP() {}
void CSFIN() {}
