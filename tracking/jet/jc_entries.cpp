// JC: processor entries standing in until the package's processing is built.
#include "blocks.hpp"
#include "dummy.hpp"
#include "processors.hpp"

void JCIKU() {
  RDUMLS("JCIKU");
}
void JCINIT() {
  RDUMPR("JC");
}
void JCSETR() {}
void JCCALR() {}
void JCBAT() {}
void JCFIN() {}
