// CX: processor entries standing in until the package's processing is built.
#include "blocks.hpp"
#include "dummy.hpp"
#include "processors.hpp"

void CXIKU() {}
void CXGIKU() {
  RDUMLS("CXGIKU");
}
void CXINIT() {
  RDUMPR("CX");
}
void CXSETR() {}
void CXBAT() {}
void CXDROP() {}
void CXFIN() {}
