// DD: processor entries standing in until the package's processing is built.
#include "blocks.hpp"
#include "dummy.hpp"
#include "processors.hpp"

void DDINIT() {
  RDUMPR("DD");
}
void DDSETR() {}
void DDFIN() {}
