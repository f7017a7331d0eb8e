// The program's vertex package made ready for the tests that find the
// primary vertex or take the z constraint away through it.
#pragma once
#include "tracking/vertex/cx/cx.hpp"

namespace fixuptest {

inline void vertex_package_ready() {
  CXINIT();
  CXSETR();
}

}  // namespace fixuptest
