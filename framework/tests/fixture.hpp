// The stores, the message facility and the framework's trees, set up once
// per test process as the start-up does.
#pragma once
#include "blocks.hpp"
#include "framework.hpp"
#include "hbook.hpp"
#include "hollerith.hpp"
#include "zebra.hpp"

inline void setup_framework_once() {
  static bool done = false;
  if (done) return;
  done = true;
  framework::prepare_job();
}

// Card words from names, blank-padded, the rest blank.
inline void set_names(int word, std::initializer_list<const char*> names, int n = 20) {
  int k = 0;
  for (const char* s : names) RCNTRL.I(word + k++) = fortran::hollerith(s);
  for (; k < n; ++k) RCNTRL.I(word + k) = fortran::hollerith("    ");
}
