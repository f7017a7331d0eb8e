// One pass of association algorithm 4 into the CSPAT4 card table.
#include "fortran/hollerith.hpp"
#include "framework/framework.hpp"
#include "tracking/siassoc/siassoc.hpp"

namespace {
// Four characters, blank-padded, as one word.
int32_t word4(const std::string& s) {
  std::string t = s.substr(0, 4);
  t.resize(4, ' ');
  return fortran::hollerith(t);
}
}  // namespace

void CSP4IT(const std::string& view, float x1, float x2, float x3, float x4, const std::string& opt1,
            const std::string& opt2) {
  // Seven-word entries; the first whose view word is zero is free.
  for (int e = 0; 7 * e + 7 <= csff::kPat4Words; ++e) {
    const int w = csff::kPat4 + 7 * e;
    if (CSFFRD.I(w) != 0) continue;
    CSFFRD.I(w) = word4(view);
    CSFFRD.R(w + 1) = x1, CSFFRD.R(w + 2) = x2, CSFFRD.R(w + 3) = x3, CSFFRD.R(w + 4) = x4;
    CSFFRD.I(w + 5) = word4(opt1);
    CSFFRD.I(w + 6) = word4(opt2);
    return;
  }
  REPORT("CSP4IT", 3, Severity::crash, "No spare iteration found");
}
