// Version entries of the QW and PX libraries.
#include <string>

#include "../framework/blocks.hpp"
#include "px.hpp"
#include "qw.hpp"

namespace {

// Enter a 24-character banner into /RCREP/ and read version, release and level
// back with (8X,I1,1X,I2,1X,I2) into the package's /CRVER/ group.
void enter_banner(const char* banner, int first_word) {
  RCREP.assign(banner);
  RCREP.resize(132, ' ');
  auto num = [](const std::string& s, int from, int len) {
    int v = 0;
    for (int i = from; i < from + len; ++i)
      if (s[i] >= '0' && s[i] <= '9') v = 10 * v + (s[i] - '0');
    return v;
  };
  int version = num(RCREP, 8, 1), release = num(RCREP, 10, 2), level = num(RCREP, 13, 2);
  CRVER.I(first_word) = 100 * version + release;
  CRVER.I(first_word + 1) = level;
  CRVER.I(first_word + 2) = 130314;
  CRVER.I(first_word + 3) = 20626;
}

}  // namespace

void QWINIT() { enter_banner("QW      2.25/01   020403", 101); }
void PXINIT() { enter_banner("PX      1.16/01   020403", 193); }
