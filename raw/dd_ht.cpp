// The hadron-calorimeter tower block (code 9): towers with their two
// energies, then for real data the status, high-voltage, gain-monitor and
// trigger sections, each behind its flag.
#include <cstdint>

#include "fortran/format.hpp"
#include "framework/blocks.hpp"
#include "framework/framework.hpp"
#include "raw/dd.hpp"
#include "zebra/zebra.hpp"

namespace {

using dd::take;
using fortran::I;

constexpr int kCode = 9, kScheme = 4;

int htra() { return LQ(RCLINK.I(lk::kDA) - 9); }

int32_t book(int32_t sup, int j, const char* name, int nl, int nd) {
  int32_t l = 0;
  MZBOOK(ixevent(), l, sup, -j, name, nl, nl, nd, 1, 0);
  return l;
}

// A 13-bit value: above 7000 it stands for value - 8000.
int32_t signed13(int32_t v) { return v > 7000 ? v - 8000 : v; }

void towers(int nt) {
  const int lhtrd = book(htra(), 1, "HTRD", 9, 1);
  IQ(lhtrd + 1) = nt;
  book(LQ(htra() - 1), 1, "HTEA", 0, nt);
  book(LQ(htra() - 1), 2, "HTET", 0, nt);
  book(LQ(htra() - 1), 3, "HTE1", 0, nt);
  const int lrd = LQ(htra() - 1);
  const int lea = LQ(lrd - 1), let = LQ(lrd - 2), le1 = LQ(lrd - 3);
  for (int t = 1; t <= nt; ++t) {
    const int k = take(10) - 1;
    const int ring = k % 21 + 1, wedge = k / 21 + 1;
    if (ring < 1 || ring > 21) {
      REPORT("DDHTUP", 5, Severity::error, fortran::format("Invalid tower index:", I(10, ring), " (shd be 1-21)"));
      continue;
    }
    if (wedge < 1 || wedge > 48) {
      REPORT("DDHTUP", 6, Severity::error, fortran::format("Invalid halfwedge index:", I(10, wedge), " (shd be 1-48)"));
      continue;
    }
    const uint32_t kind = ring >= 3 && ring <= 19 ? 1u : 2u;
    IQ(lea + t) = static_cast<int32_t>(static_cast<uint32_t>(ring) << 16 | static_cast<uint32_t>(wedge) << 21 |
                                       kind << 27);
    IQ(let + t) = take(32);
    IQ(le1 + t) = take(32);
  }
}

// The high-voltage values below HTHV; false on a damaged index.
bool values(int scheme) {
  const int lhv = LQ(htra() - 2);
  const int l = book(lhv, 1, "HTHD", 0, scheme == 4 ? 162 : 321);
  if (scheme == 4) {
    IQ(LQ(htra() - 2) + 3) = take(8);
    IQ(l + 161) = take(13);
    IQ(l + 162) = take(1);
    for (int q = 0; q < 4; ++q) {
      for (int i = 1; i <= 24; ++i) IQ(l + 40 * q + i) = take(13);
      for (int i = 29; i <= 40; ++i) IQ(l + 40 * q + i) = take(13);
    }
    return true;
  }
  const int32_t base = signed13(take(13));
  const int nch = take(8);
  for (int i = 1; i <= 160; ++i) IQ(l + i) = base;
  for (int q = 0; q < 4; ++q)
    for (int i = 25; i <= 28; ++i) IQ(l + 40 * q + i) = 0;
  for (int c = 0; c < nch; ++c) {
    const int index = take(8);
    const int32_t v = signed13(take(13));
    if (index < 1 || index > 160) {
      REPORT("DDHTUP", 9, Severity::error, "Invalid HTHD index read back from dense data");
      return false;
    }
    IQ(l + index) = v;
  }
  // The presence section is written in scheme 3 only: scheme-2 blocks end
  // with the pairs.
  if (scheme == 3) {
    for (int q = 0; q < 4; ++q)
      for (int k = 1; k <= 36; ++k)
        if (take(1) == 1) IQ(l + (k <= 24 ? 160 : 164) + 40 * q + k) = take(6);
  }
  return true;
}

void status(int scheme) {
  IQ(htra() + 2) = take(2);
  if (take(1) == 0) {
    REPORT("DDHTUP", 7, Severity::warning, "No HTHV high voltage status available");
  } else {
    const int l = book(htra(), 2, "HTHV", 1, 43);
    IQ(l + 1) = take(20);
    IQ(l + 2) = take(20);
    bool deflt[37] = {};
    for (int k = 1; k <= 36; ++k) deflt[k] = take(1) == 1;
    for (int k = 1; k <= 36; ++k) IQ(l + k + (k <= 24 ? 3 : 7)) = deflt[k] ? -1 : take(32);
    if (take(1) == 0) {
      REPORT("DDHTUP", 8, Severity::warning, "No HTHD high voltage values available");
    } else if (!values(scheme)) {
      return;
    }
  }
  if (take(1) == 0) {
    REPORT("DDHTUP", 10, Severity::warning, "No HTGM gain monitor values available");
  } else {
    const int l = book(htra(), 3, "HTGM", 0, 26);
    const int32_t a = take(9), b = take(9);
    for (int i = 1; i <= 12; ++i) IQ(l + i) = a;
    for (int i = 13; i <= 24; ++i) IQ(l + i) = b;
    IQ(l + 25) = take(20);
    IQ(l + 26) = take(20);
  }
  if (take(1) == 0) {
    REPORT("DDHTUP", 11, Severity::warning, "No HTTR trigger bits available");
  } else {
    const int l = book(htra(), 5, "HTTR", 0, 18);
    for (int i = 1; i <= 18; ++i) IQ(l + i) = take(18);
  }
}

}  // namespace

void DDHTUP() {
  dd::debug(1, " ENTERING DDHTUP");
  int ierr = 0;
  DDFIND(kCode, ierr);
  if (ierr != 0) {
    REPORT("DDHTUP", 1, Severity::warning, "Unable to find start of packed HT data");
    return;
  }
  const int start = PTRIN();
  int scheme = 0;
  const int nwords = dd::read_header("DDHTUP", kCode, kScheme, scheme, "HT");
  if (nwords <= 1) return;
  DDRNXT();
  int32_t* slot = dd::da_link(9);
  if (slot == nullptr || !dd::replace_existing(*slot, "DDHTUP", 4, 3, "HTRA", "HT", "L")) return;
  const int nt = take(10);
  if (10 * static_cast<int64_t>(nt) > dd::bits_left(start, nwords)) {
    REPORT("DDHTUP", 12, Severity::error, fortran::format("Corrupt HT dense data: towers=", I(6, nt), " past the block"));
    return;
  }
  book(RCLINK.I(lk::kDA), 9, "HTRA", 5, 2);
  towers(nt);
  if (scheme >= 2 && !dd::simulated()) status(scheme);
}
