#include "blocks.hpp"

#include <cstring>

void set_rcline(const std::string& s) {
  RCLINE.assign(s, 0, 132);
  RCLINE.resize(132, ' ');
}

void set_rcrep(const std::string& s) {
  RCREP.assign(s, 0, 132);
  RCREP.resize(132, ' ');
}

int crver_group(const char* code) {
  for (int g = 0; kCrverOrder[2 * g]; ++g)
    if (kCrverOrder[2 * g] == code[0] && kCrverOrder[2 * g + 1] == code[1]) return g + 1;
  return 0;
}

bool present(const char* code) {
  int g = crver_group(code);
  return g > 0 && CRVER.I(4 * (g - 1) + 1) > 0;
}
