#include "framework/blocks.hpp"

#include <cstring>

void set_rcline(const std::string& s) {
  RCLINE.assign(s, 0, 132);
  RCLINE.resize(132, ' ');
}

void set_rcrep(const std::string& s) {
  RCREP.assign(s, 0, 132);
  RCREP.resize(132, ' ');
}

void enter_banner(const char* code, const char* banner, int library, int modified) {
  const int g = crver_group(code);
  if (g == 0) return;
  const int first = 4 * (g - 1) + 1;
  enter_version(banner, first);
  CRVER.I(first + 2) = library;
  CRVER.I(first + 3) = modified;
}

bool present(const char* code) {
  int g = crver_group(code);
  return g > 0 && CRVER.I(4 * (g - 1) + 1) > 0;
}
