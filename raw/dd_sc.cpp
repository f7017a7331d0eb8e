// The SC block (code 17): each SCRA word in its own number of bits.
#include <cstdint>

#include "fortran/format.hpp"
#include "framework/blocks.hpp"
#include "framework/framework.hpp"
#include "raw/dd.hpp"
#include "zebra/zebra.hpp"

namespace {

using fortran::I;
using fortran::Z;

constexpr int kCode = 17, kScheme = 6, kMaxWords = 50;
constexpr int kWords[7] = {0, 11, 11, 31, 39, 39, 50};

// Width of word i (1-based) in a scheme; 0 when it is not carried.
int width(int scheme, int i) {
  static constexpr int kFirst[4][16] = {{20, 18, 16, 17, 14, 9, 9, 9, 12, 0, 13},
                                        {20, 18, 16, 32, 14, 9, 9, 9, 12, 0, 13},
                                        {20, 18, 16, 32, 14, 9, 9, 9, 12, 15, 13, 16, 24, 17, 17, 17},
                                        {20, 18, 16, 32, 14, 9, 9, 9, 12, 15, 13, 16, 24}};
  if (i < 1 || i > kWords[scheme]) return 0;
  switch (scheme) {
    case 1: return kFirst[0][i - 1];
    case 2: return kFirst[1][i - 1];
    case 3:
    case 4: return i <= 16 ? kFirst[2][i - 1] : 32;
    default: return i <= 13 ? kFirst[3][i - 1] : 32;
  }
}

}  // namespace

void DDSCPK() {
  dd::debug(1, " ENTERING DDSCPK");
  if (dd::experiment() >= 1000) return;
  const int l = dd::link(RCLINK.I(lk::kDA), 17);
  if (l <= 0) {
    REPORT("DDSCPK", 1, Severity::warning, "No SCRA bank present");
    return;
  }
  const int start = dd::open_block(kCode, kScheme);
  const int nd = dd::nd(l);
  const int npack = nd < kMaxWords ? nd : kMaxWords;
  if (nd < kMaxWords && dd::run() > 7000)
    REPORT("DDSCPK", 2, Severity::error, fortran::format("SCRA bank has", I(3, nd), " words, expected at least", I(3, kMaxWords)));
  DDADD(npack, 6);
  for (int i = 1; i <= npack; ++i) {
    const int b = width(kScheme, i);
    uint32_t v = static_cast<uint32_t>(IQ(l + i));
    if (b >= 1 && b <= 31) {
      const uint32_t above = ~((1u << b) - 1u);
      if (v & above) {
        REPORT("DDSCPK", 3, Severity::warning,
               fortran::format("SCRA word", I(3, i), " has value=", Z(8, v), ", exp. no bits in", Z(8, above)));
        v &= ~above;
      }
    }
    if (b > 0) DDADD(static_cast<int32_t>(v), b);
  }
  dd::close_block(kCode, start, "SC");
}

void DDSCUP() {
  dd::debug(1, " ENTERING DDSCUP");
  int ierr = 0;
  DDFIND(kCode, ierr);
  if (ierr != 0) {
    REPORT("DDSCUP", 1, Severity::warning, "Unable to find start of packed SC data");
    return;
  }
  int scheme = 0;
  if (dd::read_header("DDSCUP", kCode, kScheme, scheme, "SC") <= 1) return;
  DDRNXT();
  int32_t npack = 0;
  DDTAKE(npack, 6);
  if (npack > kWords[scheme]) {
    REPORT("DDSCUP", 3, Severity::error,
           fortran::format("Corrupt SC dense data: wc stored=", I(3, npack), ", shd be <=", I(3, kWords[scheme])));
    return;
  }
  int32_t* slot = dd::da_link(17);
  if (slot == nullptr || !dd::replace_existing(*slot, "DDSCUP", 5, 4, "SCRA", "SC")) return;
  dd::debug(1, " BOOKING SCRA BANK");
  int32_t l = 0;
  MZBOOK(ixevent(), l, RCLINK.I(lk::kDA), -17, "SCRA", 0, 0, npack > 11 ? npack : 11, 2, 0);
  for (int i = 1; i <= npack; ++i) {
    const int b = width(scheme, i);
    if (b > 0) DDTAKE(IQ(l + i), b);
  }
}
