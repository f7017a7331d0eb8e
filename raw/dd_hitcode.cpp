// Central-track hit codes: detector digit, then three detector-specific
// numbers (CV slot, hit and sign; CJ sector and hit, sign of the code; CZ
// group and hit). The packers decode them, the unpackers encode them again.
#include <cstdlib>

#include "fortran/format.hpp"
#include "framework/framework.hpp"
#include "raw/dd.hpp"

using fortran::I;

void DDCTEC(int idet, int in1, int in2, int in3, int32_t& icode) {
  if (idet == 1) {
    icode = 1000000 + 10000 * in1 + 100 * in2 + in3;
  } else if (idet == 2) {
    icode = 2000000 + 10000 * in1 + in2;
    if (in3 < 0) icode = -icode;
  } else if (idet == 3) {
    icode = 3000000 + 1000 * in1 + in2;
  } else {
    icode = 0;
    REPORT("DDCTEC", 1, Severity::error, fortran::format("Invalid detector code requested:", I(6, idet)));
  }
}

void DDCTDC(int idet, int32_t ihitwd, int32_t& i1, int32_t& i2, int32_t& i3) {
  if (DDPRTC.I(dd::kLogLevel) >= 5)
    dd::debug(5, fortran::format("ENTERING DDCTDC WITH IDET,IHITWD=", I(12, idet), I(12, ihitwd)));
  i1 = i2 = i3 = 0;
  if (idet < 1 || idet > 3) {
    REPORT("DDCTDC", 1, Severity::error, fortran::format("Invalid detector code requested:", I(6, idet)));
    return;
  }
  // Digits above the seventh are not part of the code.
  const int64_t m = std::llabs(int64_t(ihitwd)) % 10000000;
  if (m / 1000000 != idet) return;
  const int32_t r = int32_t(m - int64_t(idet) * 1000000);
  if (idet == 1) {
    i1 = r / 10000, i2 = (r % 10000) / 100, i3 = r % 100;
  } else if (idet == 2) {
    i1 = r / 10000, i2 = r % 10000, i3 = ihitwd >= 0 ? 1 : -1;
  } else {
    i1 = r / 1000, i2 = r % 1000, i3 = 0;
  }
}
