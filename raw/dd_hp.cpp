// The pole-tip block (code 11): towers and strips of the two sides, then for
// real data the status words with their default flags.
#include <cstdint>

#include "fortran/format.hpp"
#include "framework/blocks.hpp"
#include "framework/framework.hpp"
#include "raw/dd.hpp"
#include "zebra/zebra.hpp"

namespace {

using dd::take;
using fortran::I;

constexpr int kCode = 11, kScheme = 4;

int hpra() { return LQ(RCLINK.I(lk::kDA) - 11); }
uint32_t field(int v, int from, int n) { return (static_cast<uint32_t>(v) & ((1u << n) - 1u)) << (from - 1); }

int32_t book(int j, const char* name, int nd) {
  int32_t l = 0, sup = hpra();
  MZBOOK(ixevent(), l, sup, -j, name, 0, 0, nd, 1, 0);
  return l;
}

void status(int scheme) {
  if (take(1) == 0) {
    REPORT("DDHPUP", 5, Severity::warning, "No HPRA status words");
    return;
  }
  const int l = hpra();
  if (scheme == 4 && take(1) == 1)
    for (int i : {13, 14, 19, 20}) IQ(l + i) = take(18);
  bool flag[11] = {};
  for (int i = 0; i < 10; ++i) flag[i] = take(1) == 1;
  for (int i = 0; i < 10; ++i)
    if (flag[i]) IQ(l + 25 + i) = take(32);
  IQ(l + 35) = take(10);
  IQ(l + 36) = take(10);
  bool deflt[24] = {};
  for (int i = 0; i < 24; ++i) deflt[i] = take(1) == 1;
  for (int i = 0; i < 24; ++i) {
    const int word = 41 + i;
    const bool sixth = (word - 40) % 6 == 0;
    if (deflt[i])
      IQ(l + word) = sixth ? static_cast<int32_t>(0xFF000000u) : -1;
    else
      IQ(l + word) = sixth ? static_cast<int32_t>(static_cast<uint32_t>(take(8)) << 24) : take(32);
  }
}

}  // namespace

void DDHPUP() {
  dd::debug(1, " ENTERING DDHPUP");
  int ierr = 0;
  DDFIND(kCode, ierr);
  if (ierr != 0) {
    REPORT("DDHPUP", 1, Severity::warning, "Unable to find start of packed HP data");
    return;
  }
  const int start = PTRIN();
  int scheme = 0;
  const int nwords = dd::read_header("DDHPUP", kCode, kScheme, scheme, "HP");
  if (nwords <= 1) return;
  DDRNXT();
  int32_t* slot = dd::da_link(11);
  if (slot == nullptr || !dd::replace_existing(*slot, "DDHPUP", 4, 3, "HPRA", "HP")) return;
  {
    int32_t l = 0;
    MZBOOK(ixevent(), l, RCLINK.I(lk::kDA), -11, "HPRA", 4, 4, 64, 1, 0);
  }
  // Towers of side 1 into HPLT (link 3) and of side 2 into HPRT (link 1),
  // strips into HPLS (link 4) and HPRS (link 2).
  constexpr int kTowerLink[2] = {3, 1}, kStripLink[2] = {4, 2};
  constexpr const char* kTowerBank[2] = {"HPLT", "HPRT"};
  constexpr const char* kStripBank[2] = {"HPLS", "HPRS"};
  for (int s = 1; s <= 2; ++s) {
    const int nt = take(9);
    if (24 * static_cast<int64_t>(nt) > dd::bits_left(start, nwords)) {
      REPORT("DDHPUP", 6, Severity::error, fortran::format("Corrupt HP dense data: towers=", I(6, nt), " past the block"));
      return;
    }
    const int l = book(kTowerLink[s - 1], kTowerBank[s - 1], nt);
    for (int t = 1; t <= nt; ++t) {
      const int k = take(8) - 1;
      const int v = take(16);
      IQ(l + t) = static_cast<int32_t>(field(2 - s, 32, 1) | field(k / 21 + 1, 25, 4) | field(k % 21 + 1, 17, 6) |
                                       field(v, 1, 16));
    }
  }
  for (int s = 1; s <= 2; ++s) {
    const int ns = take(13);
    if (19 * static_cast<int64_t>(ns) > dd::bits_left(start, nwords)) {
      REPORT("DDHPUP", 6, Severity::error, fortran::format("Corrupt HP dense data: strips=", I(6, ns), " past the block"));
      return;
    }
    const int l = book(kStripLink[s - 1], kStripBank[s - 1], ns);
    for (int t = 1; t <= ns; ++t) {
      const int k = take(13) - 1;
      int v = take(6);
      if (scheme <= 2) v = 4;
      IQ(l + t) = static_cast<int32_t>(field(2 - s, 30, 1) | field(k / 512, 26, 4) | field((k / 64) % 8, 23, 3) |
                                       field(k % 64, 17, 6) | field(v, 1, 16));
    }
  }
  if (scheme >= 2 && !dd::simulated()) status(scheme);
}
