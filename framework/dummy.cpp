#include "dummy.hpp"

#include <string>

#include "blocks.hpp"
#include "framework.hpp"

namespace {
std::string padded(const char* routine) {
  std::string n(routine);
  if (n.size() < 6) n.resize(6, ' ');
  return n;
}
}  // namespace

void RDUMRP(const char* routine, const char* severity) {
  set_rcrep("Dummy version of " + padded(routine) + " called");
  REPORT(padded(routine), 1, severity);
}

void RDUMLS(const char* routine) {
  int n = RECNTL.I(kDummyLength);
  if (n >= 1 && n <= 253) {
    RCDUMM[n] = routine[0];
    RCDUMM[n + 1] = routine[1];
    RCDUMM[n + 2] = ' ';
    RECNTL.I(kDummyLength) = n + 3;
  } else {
    RDUMRP(routine, "I");
  }
}

void RDUMPR(const char* code) {
  int g = crver_group(code);
  if (g == 0) return;
  CRVER.I(4 * (g - 1) + 1) = 100;     // version 1, release 00
  CRVER.I(4 * (g - 1) + 2) = 0;
  CRVER.I(4 * (g - 1) + 3) = 130314;  // the processor library's date
  CRVER.I(4 * (g - 1) + 4) = 0;
}
