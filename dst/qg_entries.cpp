// QG: processor entries standing in until the package's processing is built.
#include "blocks.hpp"
#include "dummy.hpp"
#include "processors.hpp"

void QGIKU() {}
void QGGIKU() {
  RDUMLS("QGGIKU");
}
void QGINIT() {
  RDUMPR("QG");
}
void QGSETR() {}
void QGBAT() {}
void QGFIN() {
  RDUMLS("QGFIN");
}
