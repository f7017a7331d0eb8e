// DC: processor entries standing in until the package's processing is built.
#include "blocks.hpp"
#include "dummy.hpp"
#include "processors.hpp"

void DCINIT() {
  RDUMPR("DC");
}
void DCSETR() {}
void DCBAT() {}
void DCFIN() {}
