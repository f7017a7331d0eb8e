// SI: processor entries standing in until the package's processing is built.
#include "blocks.hpp"
#include "dummy.hpp"
#include "processors.hpp"

void SIIKU() {
  RDUMLS("SIIKU");
}
void SIGIKU() {
  RDUMLS("SIGIKU");
}
void SIINIT() {
  RDUMPR("SI");
}
void SISETR() {}
void SICALR() {}
void SIBAT() {}
void SISTAT(int32_t& idet, int32_t& itrg) {
  idet = 0;
  itrg = 0;
}
void SIDROP() {}
void SIFIN() {}
