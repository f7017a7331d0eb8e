// CJ: processor entries standing in until the package's processing is built.
#include "blocks.hpp"
#include "dummy.hpp"
#include "processors.hpp"

void CJIKU() {
  RDUMLS("CJIKU");
}
void CJGIKU() {
  RDUMLS("CJGIKU");
}
void CJSTAT(int32_t& idet, int32_t& itrg) {
  idet = 0;
  itrg = 0;
}
void CJDROP() {}
