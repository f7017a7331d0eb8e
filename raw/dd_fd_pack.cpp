// The FD block (code 14): the forward detector's own dense-data bank FDD,
// word for word behind its count.
#include <cstdint>

#include "fortran/format.hpp"
#include "framework/blocks.hpp"
#include "framework/framework.hpp"
#include "raw/dd.hpp"
#include "zebra/zebra.hpp"

namespace {

using fortran::I;

constexpr int kCode = 14, kScheme = 1;
constexpr int kExcessive = 1000;

// FDD below FDRA (link 4 of its four), else below FO; 0 with the messages
// when neither has it.
int find_fdd() {
  const int lfdra = dd::link(RCLINK.I(lk::kDA), 14);
  if (lfdra <= 0) {
    REPORT("DDFDPK", 1, Severity::warning, "No FDRA bank present, will look in FO area for data");
  } else if (dd::ns(lfdra) >= 4 && LQ(lfdra - 4) > 0) {
    return LQ(lfdra - 4);
  } else {
    REPORT("DDFDPK", 2, Severity::warning, "No FDD bank below FDRA, will look in FO area for data");
  }
  const int lfo = RCLINK.I(lk::kFO);
  if (lfo <= 0) {
    REPORT("DDFDPK", 3, Severity::warning, "Nope, FO bank not there either, cannot pack FD data");
    return 0;
  }
  const int l = dd::ns(lfo) >= 2 ? LQ(lfo - 2) : 0;
  if (l <= 0) REPORT("DDFDPK", 4, Severity::warning, "Nope, FDD bank not there either, cannot pack FD data");
  return l;
}

}  // namespace

void DDFDPK() {
  dd::debug(1, " ENTERING DDFDPK");
  // A block given up stays as a header of length 0, which the block search
  // steps over and the DD banks never get.
  const int start = dd::open_block(kCode, kScheme);
  const int l = find_fdd();
  if (l <= 0) return;
  const int nd = dd::nd(l);
  // The count word and the words must fit behind the cursor.
  if (nd > dd::kBufWords - PTROUT()) {
    REPORT("DDFDPK", 5, Severity::error, fortran::format("FDD bank too large to store:", I(8, nd), " words"));
    return;
  }
  if (nd > kExcessive) REPORT("DDFDPK", 6, Severity::warning, fortran::format("FDD bank is excessive:", I(5, nd), " words"));
  DDADD(nd, 16);
  DDWNXT();
  for (int i = 1; i <= nd; ++i) DDBUFF(PTROUT() + i - 1) = IQ(l + i);
  PTROUT() += nd;
  dd::close_block(kCode, start, "FD");
}
