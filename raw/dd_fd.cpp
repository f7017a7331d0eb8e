// The forward-detector block (code 14): the FDD bank word for word.
#include <cstdint>

#include "fortran/format.hpp"
#include "framework/blocks.hpp"
#include "framework/framework.hpp"
#include "raw/dd.hpp"
#include "zebra/zebra.hpp"

namespace {

using fortran::I;

constexpr int kFdCode = 14;

}  // namespace

void DDFDUP() {
  dd::debug(1, " ENTERING DDFDUP");
  int ierr = 0;
  DDFIND(kFdCode, ierr);
  if (ierr != 0) {
    REPORT("DDFDUP", 1, Severity::warning, "Unable to find start of packed FD data");
    return;
  }
  int scheme = 0;
  const int nwords = dd::read_header("DDFDUP", kFdCode, 1, scheme, "FD");
  if (nwords <= 1) return;
  DDRNXT();
  int32_t* slot = dd::da_link(14);
  if (slot == nullptr) return;
  if (*slot <= 0) {
    dd::debug(1, " BOOKING FDRA BANK");
    int32_t l = 0;
    MZBOOK(ixevent(), l, RCLINK.I(lk::kDA), -14, "FDRA", 4, 4, 10, 2, 0);
  } else if (dd::ns(*slot) < 4) {
    int32_t l = *slot;
    MZPUSH(ixstor(), l, 4 - dd::nl(l), 0, " ");
  }
  const int lfdra = LQ(RCLINK.I(lk::kDA) - 14);
  if (!dd::replace_existing(LQ(lfdra - 4), "DDFDUP", 4, 3, "FDD", "packed FD")) return;
  int32_t n = 0;
  DDTAKE(n, 16);
  // The words must come from the block itself.
  if (n > nwords - 2 || PTRIN() + n > dd::kBufWords) {
    REPORT("DDFDUP", 5, Severity::error,
           fortran::format("Corrupt FD dense data: wc stored=", I(6, n), ", shd be <=", I(6, nwords - 2)));
    return;
  }
  dd::debug(1, " BOOKING FDD BANK");
  int32_t l = 0, sup = LQ(RCLINK.I(lk::kDA) - 14);
  MZBOOK(ixevent(), l, sup, -4, "FDD", 0, 0, n, 2, 0);
  DDRNXT();
  for (int i = 1; i <= n; ++i) IQ(l + i) = DDBUFF(PTRIN() + i - 1);
}
