// HM: processor entries standing in until the package's processing is built.
#include "blocks.hpp"
#include "dummy.hpp"
#include "processors.hpp"

void HMGIKU() {
  RDUMLS("HMGIKU");
}
void HMINIR() {
  RDUMPR("HM");
}
void HMSETR() {}
void HMBAT() {}
void HMDROP() {
  RDUMRP("HMDROP", "I");
}
void HMFIN() {
  RDUMLS("HMFIN");
}
