// DX: processor entries standing in until the package's processing is built.
#include "blocks.hpp"
#include "dummy.hpp"
#include "processors.hpp"

void DXINIT() {
  RDUMPR("DX");
}
void DXSETR() {}
void DXCALR() {}
void DXBAT() {}
void DXDROP() {}
void DXFIN() {}
