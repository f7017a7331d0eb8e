// The FI block (code 18): the FIRA words, each in the width its layout gives;
// word 1 tells the current layout (300 and up) from the first.
#include <cstdint>

#include "fortran/format.hpp"
#include "framework/blocks.hpp"
#include "framework/framework.hpp"
#include "raw/dd.hpp"
#include "zebra/zebra.hpp"

namespace {

using fortran::I;
using fortran::Z;

constexpr int kCode = 18, kScheme = 6;
constexpr int kCurrent = 300;

// NFISTW and NFISTB of layouts 1 and 6, the two this packer writes.
constexpr int kWords1 = 25, kWords6 = 65;
constexpr int kBits1[kWords1] = {10, 32, 32, 32, 20, 18, 20, 32, 20, 20, 8, 8, 20,
                                 20, 20, 20, 8,  8,  32, 32, 8,  8,  8, 2, 20};
constexpr int kBits6[kWords6] = {16, 32, 32, 32, 32, 32, 32, 32, 32, 32, 32, 8,  20, 20, 20, 20, 10,
                                 8,  20, 20, 8,  8,  8,  2,  20, 20, 20, 20, 20, 20, 1,  20, 20, 32,
                                 32, 20, 20, 8,  8,  20, 20, 32, 32, 20, 18, 3,  1,  1,  12, 32, 32,
                                 32, 32, 32, 32, 32, 32, 32, 32, 32, 32, 32, 32, 32, 32};

}  // namespace

void DDFIPK() {
  dd::debug(1, " ENTERING DDFIPK");
  const int l = dd::link(RCLINK.I(lk::kDA), 18);
  if (l <= 0) {
    if (!dd::simulated()) REPORT("DDFIPK", 1, Severity::warning, "No FIRA bank present");
    return;
  }
  const int start = dd::open_block(kCode, kScheme);
  const int nd = dd::nd(l);
  // An empty bank has no word 1 and is packed in the first layout.
  const bool current = nd >= 1 && IQ(l + 1) >= kCurrent;
  const int nwords = current ? kWords6 : kWords1;
  const int* bits = current ? kBits6 : kBits1;
  DDADD(current ? 5 : 0, 4);
  int count = nd;
  if (nd < nwords) {
    REPORT("DDFIPK", 2, Severity::warning,
           fortran::format("FIRA bank has", I(3, nd), " words, expected at least", I(3, nwords)));
  } else if (nd > nwords) {
    REPORT("DDFIPK", 4, Severity::error, fortran::format("FIRA bank has", I(3, nd), " words, expected at most", I(3, nwords)));
    count = nwords;
  }
  DDADD(count, 7);
  for (int i = 1; i <= count; ++i) {
    const int n = bits[i - 1];
    const uint32_t mask = n >= 32 ? 0u : ~((1u << n) - 1u);
    uint32_t v = static_cast<uint32_t>(IQ(l + i));
    if ((v & mask) != 0) {
      REPORT("DDFIPK", 3, Severity::warning,
             fortran::format("FIRA word", I(3, i), " has value=", Z(8, v), ", exp. no bits in", Z(8, mask)));
      v &= ~mask;
    }
    DDADD(static_cast<int32_t>(v), n);
  }
  dd::close_block(kCode, start, "FI");
}
