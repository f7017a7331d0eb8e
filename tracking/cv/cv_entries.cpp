// CV: processor entries standing in until the package's processing is built.
#include "blocks.hpp"
#include "dummy.hpp"
#include "processors.hpp"

void CVIKU() {
  RDUMLS("CVIKU");
}
void CVGIKU() {
  RDUMLS("CVGIKU");
}
void CVINIT() {
  RDUMPR("CV");
}
void CVSETR() {}
void CVCALR() {}
void CVBAT() {}
void CVSTAT(int32_t& idet, int32_t& itrg) {
  idet = 0;
  itrg = 0;
}
void CVDROP() {}
void CVFIN() {}
