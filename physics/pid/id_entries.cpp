// ID: processor entries standing in until the package's processing is built.
#include "blocks.hpp"
#include "dummy.hpp"
#include "processors.hpp"

void IDINIT(const char* /*opt*/) {
  RDUMPR("ID");
}
void IDSETR() {}
