// MM: processor entries standing in until the package's processing is built.
#include "blocks.hpp"
#include "dummy.hpp"
#include "processors.hpp"

void MMGIKU() {
  RDUMLS("MMGIKU");
}
void MMINIT() {
  RDUMPR("MM");
}
void MMSETR() {}
void MMBAT() {}
void MMDROP() {
  RDUMRP("MMDROP", "I");
}
void MMFIN() {}
