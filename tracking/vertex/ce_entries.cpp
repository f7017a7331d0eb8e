// CE: processor entries standing in until the package's processing is built.
#include "blocks.hpp"
#include "dummy.hpp"
#include "processors.hpp"

void CEIKU() {
  RDUMLS("CEIKU");
}
void CEGIKU() {
  RDUMLS("CEGIKU");
}
void CEINIT() {
  RDUMPR("CE");
}
void CESETR() {}
void CEBAT() {}
void CEDROP() {
  RDUMRP("CEDROP", "I");
}
void CEFIN() {}
