// TE: processor entries standing in until the package's processing is built.
#include "blocks.hpp"
#include "dummy.hpp"
#include "processors.hpp"

void TEIKU() {
  RDUMLS("TEIKU");
}
void TEINIT() {
  RDUMPR("TE");
}
void TESETR() {}
void TECALR() {
  RDUMRP("TECALR", "W");
}
void TEBAT() {}
void TESTAT(int32_t& idet, int32_t& itrg) {
  idet = 0;
  itrg = 0;
}
void TEDROP() {}
void TEFIN() {}
