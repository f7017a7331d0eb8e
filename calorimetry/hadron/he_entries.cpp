// HE: processor entries standing in until the package's processing is built.
#include "blocks.hpp"
#include "dummy.hpp"
#include "processors.hpp"

void HEIKU() {
  RDUMLS("HEIKU");
}
void HEGIKU() {
  RDUMLS("HEGIKU");
}
void HEINIT() {
  RDUMPR("HE");
}
void HESETR() {}
void HEBAT() {}
void HEDROP() {
  RDUMRP("HEDROP", "I");
}
void HEFIN() {}
