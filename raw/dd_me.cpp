// The muon end-cap block (code 13): hit groups with their plane and
// quadrant, and the trigger and status trailer.
#include <cstdint>

#include "fortran/format.hpp"
#include "framework/blocks.hpp"
#include "framework/framework.hpp"
#include "raw/dd.hpp"
#include "zebra/zebra.hpp"

namespace {

using dd::take;
using fortran::I;

constexpr int kMeCode = 13;

}  // namespace

void DDMEUP() {
  dd::debug(1, " ENTERING DDMEUP");
  int ierr = 0;
  DDFIND(kMeCode, ierr);
  if (ierr != 0) {
    REPORT("DDMEUP", 2, Severity::warning, "Unable to find start of packed ME data");
    return;
  }
  const int start = PTRIN();
  int scheme = 0;
  const int nwords = dd::read_header("DDMEUP", kMeCode, 3, scheme, "ME", 3);
  if (nwords <= 1) return;
  DDRNXT();
  const int32_t ng = take(7);
  int32_t* slot = dd::da_link(13);
  if (slot == nullptr || !dd::replace_existing(*slot, "DDMEUP", 5, 4, "MERA", "ME")) return;
  dd::debug(1, " LIFTING MERA BANK");
  int32_t l = 0;
  MZBOOK(ixevent(), l, RCLINK.I(lk::kDA), -13, "MERA", 0, 0, 5000, 2, 0);
  IQ(l + 1) = 34;
  IQ(l + 36) = 5;
  IQ(l + 42) = ng;
  auto mera = [] { return LQ(RCLINK.I(lk::kDA) - 13); };
  const int hit_bits = scheme >= 2 ? 24 : 23;
  int used = 42;
  bool whole = true;
  for (int g = 0; g < ng; ++g) {
    const int32_t n = take(10);
    if (n == 0) {
      REPORT("DDMEUP", 6, Severity::error, "Inconsistency in packed ME data: NGDSTP=0");
      whole = false;
      break;
    }
    const int32_t plane = take(4), quadrant = take(3);
    if (static_cast<int64_t>(n) * hit_bits > dd::bits_left(start, nwords)) {
      REPORT("DDMEUP", 8, Severity::error, fortran::format("Corrupt ME dense data: group of", I(5, n), " hits past the block"));
      whole = false;
      break;
    }
    while (used + 1 + n > dd::nd(mera())) {
      REPORT("DDMEUP", 7, Severity::warning, "Pushing MERA bank");
      int32_t lm = mera();
      MZPUSH(ixstor(), lm, 0, 5000, " ");
    }
    const int lm = mera();
    IQ(lm + ++used) = n;
    const int32_t high = plane << 23 | quadrant << 27;
    for (int h = 0; h < n; ++h) {
      int32_t w = take(23) | high;
      if (scheme >= 2 && take(1) == 1) w |= 1 << 30;
      IQ(lm + ++used) = w;
    }
  }
  if (whole && scheme == 3) {
    const int32_t na = take(6);
    // Trigger words beyond 34 would run into the fixed words.
    if (na > 34) {
      REPORT("DDMEUP", 9, Severity::error, fortran::format("Corrupt ME dense data: trigger words=", I(3, na), ", shd be <= 34"));
    } else {
      const int lm = mera();
      for (int i = 0; i < na; ++i) {
        int32_t w = 0;
        for (int f = 0; f < 4; ++f)
          if (take(1) == 1) w |= take(6) << (6 * f);
        IQ(lm + 2 + i) = w;
      }
      // Only four status words fit before the group count.
      const int32_t nc = take(3);
      if (nc > 4)
        REPORT("DDMEUP", 10, Severity::error, fortran::format("Corrupt ME dense data: status words=", I(3, nc), ", shd be <= 4"));
      IQ(lm + 37) = nc < 4 ? nc : 4;
      for (int i = 0; i < nc; ++i) {
        const int32_t w = take(32);
        if (i < 4) IQ(lm + 38 + i) = w;
      }
    }
  }
  int32_t lm = mera();
  if (dd::nd(lm) > used) MZPUSH(ixstor(), lm, 0, used - dd::nd(lm), " ");
}
