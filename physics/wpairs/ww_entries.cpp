// WW: processor entries standing in until the package's processing is built.
#include "blocks.hpp"
#include "dummy.hpp"
#include "processors.hpp"

void WWINIT() {
  RDUMPR("WW");
}
void WWSETR() {}
void WWFIN() {}
