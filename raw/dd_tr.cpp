// The trigger block (code 15): TRRA's sub-block sizes, the trigger words, the
// second and fourth sub-blocks whole and the third in units of 8.
#include <cstdint>

#include "fortran/format.hpp"
#include "framework/blocks.hpp"
#include "framework/framework.hpp"
#include "raw/dd.hpp"
#include "zebra/zebra.hpp"

namespace {

using fortran::I;

constexpr int kCode = 15, kScheme = 2;

// A 16-bit value in 8 bits, units of 8, rounded from 3 up.
int32_t reduced(uint32_t v) {
  const uint32_t r = (v + 3u) / 8u;
  return static_cast<int32_t>(r < 255u ? r : 255u);
}

}  // namespace

void DDTRPK() {
  dd::debug(1, " ENTERING DDTRPK");
  const int l = dd::link(RCLINK.I(lk::kDA), 15);
  if (l <= 0) {
    REPORT("DDTRPK", 1, Severity::warning, "No TRRA bank present");
    return;
  }
  const int start = dd::open_block(kCode, kScheme);
  const int nd = dd::nd(l);
  if (nd < 3) {
    REPORT("DDTRPK", 2, Severity::error, fortran::format("TRRA bank size=", I(4, nd), ", expected >= 3"));
    DDKILL(kCode, start, 0);
    return;
  }
  int32_t c[4] = {IQ(l + 1), IQ(l + 2), IQ(l + 3), 0};
  if (c[0] < 3) {
    REPORT("DDTRPK", 3, Severity::error, fortran::format("TRRA 1st word count=", I(4, c[0]), ", expected >= 3"));
    DDKILL(kCode, start, 0);
    return;
  }
  if (c[0] >= 11) c[3] = c[0] <= nd ? IQ(l + 11) : 0;
  const int64_t sum = static_cast<int64_t>(c[0]) + c[1] + c[2] + c[3];
  // Negative sizes are as inconsistent as sizes beyond the bank.
  if (nd < sum || c[1] < 0 || c[2] < 0 || c[3] < 0) {
    REPORT("DDTRPK", 4, Severity::error,
           fortran::format("TRRA bank size=", I(4, nd), ", but word counts=", I(5, c[0]), I(5, c[1]), I(5, c[2]),
                           I(5, c[3])));
    DDKILL(kCode, start, 0);
    return;
  }
  int32_t w[4];
  for (int i = 0; i < 4; ++i) {
    w[i] = c[i];
    if (c[i] > 255) {
      REPORT("DDTRPK", 5, Severity::error, fortran::format("TRRA word count", I(2, i + 1), "=", I(6, c[i]), ", expected <= 255"));
      w[i] = 255;
    }
    DDADD(w[i], 8);
  }
  for (int i = 4; i <= (w[0] < 10 ? w[0] : 10); ++i) DDADD(IQ(l + i), 32);
  const int b2 = l + c[0], b3 = b2 + c[1], b4 = b3 + c[2];
  for (int i = 1; i <= w[1]; ++i) DDADD(IQ(b2 + i), 32);
  for (int i = 1; i <= w[2]; ++i) {
    const uint32_t v = static_cast<uint32_t>(IQ(b3 + i));
    DDADD(reduced(v & 0xFFFFu), 8);
    DDADD(reduced(v >> 16), 8);
  }
  for (int i = 1; i <= w[3]; ++i) DDADD(IQ(b4 + i), 32);
  dd::close_block(kCode, start, "TR");
}

void DDTRUP() {
  dd::debug(1, " ENTERING DDTRUP");
  int ierr = 0;
  DDFIND(kCode, ierr);
  if (ierr != 0) {
    REPORT("DDTRUP", 1, Severity::warning, "Unable to find start of packed TR data");
    return;
  }
  int scheme = 0;
  if (dd::read_header("DDTRUP", kCode, kScheme, scheme, "TR") <= 1) return;
  DDRNXT();
  const int nsect = scheme == 1 ? 3 : 4;
  int32_t c[4] = {0, 0, 0, 0};
  for (int i = 0; i < nsect; ++i) DDTAKE(c[i], 8);
  if (c[0] < 3) {
    REPORT("DDTRUP", 3, Severity::error, fortran::format("Corrupt TR dense data, 1st word count=", I(3, c[0]), " shd be>=3"));
    return;
  }
  int32_t* slot = dd::da_link(15);
  if (slot == nullptr || !dd::replace_existing(*slot, "DDTRUP", 5, 4, "TRRA", "TR")) return;
  dd::debug(1, " BOOKING TRRA BANK");
  int32_t l = 0;
  MZBOOK(ixevent(), l, RCLINK.I(lk::kDA), -15, "TRRA", 0, 0, c[0] + c[1] + c[2] + c[3], 1, 0);
  IQ(l + 1) = c[0];
  IQ(l + 2) = c[1];
  IQ(l + 3) = c[2];
  if (scheme == 2 && c[0] >= 11) IQ(l + 11) = c[3];
  for (int i = 4; i <= (c[0] < 10 ? c[0] : 10); ++i) DDTAKE(IQ(l + i), 32);
  const int b2 = l + c[0], b3 = b2 + c[1], b4 = b3 + c[2];
  for (int i = 1; i <= c[1]; ++i) DDTAKE(IQ(b2 + i), 32);
  for (int i = 1; i <= c[2]; ++i) {
    int32_t lo = 0, hi = 0;
    DDTAKE(lo, 8);
    DDTAKE(hi, 8);
    IQ(b3 + i) = static_cast<int32_t>((static_cast<uint32_t>(hi) * 8u << 16) | static_cast<uint32_t>(lo) * 8u);
  }
  for (int i = 1; i <= c[3]; ++i) DDTAKE(IQ(b4 + i), 32);
}
