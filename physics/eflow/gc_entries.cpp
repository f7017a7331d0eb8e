// GC: processor entries standing in until the package's processing is built.
#include "blocks.hpp"
#include "dummy.hpp"
#include "processors.hpp"

void GCINIT() {
  RDUMPR("GC");
}
void GCSETR() {}
void GCFIN() {}
