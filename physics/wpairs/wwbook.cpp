// The histogram groups of card WWHIST decoded into the package's switches.
#include <string>

#include "fortran/hollerith.hpp"
#include "physics/wpairs/wpairs.hpp"

void WWBOOK() {
  static const char* kKeys[13] = {"LNLN", "QQTN", "QQLN", "QQLV", "QLV1", "QLV2", "QLV3",
                                  "QLV4", "QLV5", "QLV6", "QLV7", "QLV8", "QQQQ"};
  for (int i = 1; i <= 13; ++i) WWHIST.I(13 + i) = 0;
  for (int k = 1; k <= 13; ++k) {
    const int32_t w = WWHIST.I(k);
    for (int i = 1; i <= 13; ++i)
      if (w == fortran::hollerith(kKeys[i - 1])) WWHIST.I(13 + i) = 1;
  }
}
