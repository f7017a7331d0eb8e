// The HT block (code 9, scheme 4): the tower hits, then for real data the
// status, high-voltage, gain-monitor and trigger sections behind their
// presence bits.
#include <cstdint>

#include "fortran/format.hpp"
#include "framework/blocks.hpp"
#include "framework/framework.hpp"
#include "raw/dd.hpp"
#include "zebra/zebra.hpp"

namespace {

using fortran::I;
using fortran::Z;

constexpr int kCode = 9, kScheme = 4;
constexpr int kMaxHits = 1023;
constexpr int kMaxVolt = 5000;
constexpr int kFirstFullRun = 3325;

// Structural link j of bank l, 0 when the bank has fewer.
int slink(int l, int j) { return l > 0 && dd::ns(l) >= j ? LQ(l - j) : 0; }
uint32_t bits(uint32_t w, int first, int n) { return (w >> (first - 1)) & ((1u << n) - 1u); }

// The towers a device reads: both for towers 1-2, the first for 3-19, the
// second for 20-21.
bool device_tower(uint32_t dev, uint32_t tower) {
  if (tower >= 1 && tower <= 2) return true;
  if (tower >= 3 && tower <= 19) return dev == 1;
  if (tower >= 20 && tower <= 21) return dev == 2;
  return false;
}

// A high-voltage value pegged to 0..5000, with the message.
int32_t volt(int32_t v, int code, const char* what) {
  if (v >= 0 && v <= kMaxVolt) return v;
  REPORT("DDHTPK", code, Severity::error, fortran::format(what, I(10, v)));
  return v < 0 ? 0 : kMaxVolt;
}

// A gain mean of twelve words, rounded and limited to 9 bits.
int32_t gain_mean(int l, int first) {
  double sum = 0;
  for (int i = first; i < first + 12; ++i) sum += IQ(l + i);
  const int64_t m = static_cast<int64_t>(sum / 12.0 + 0.5);
  return m < 1 ? 0 : m > 510 ? 511 : static_cast<int32_t>(m);
}

void high_voltage(int lhtra) {
  const int lhv = slink(lhtra, 2);
  if (lhv <= 0) {
    REPORT("DDHTPK", 10, Severity::warning, "Missing HTHV high voltage status bank");
    DDADD(0, 1);
    return;
  }
  if (dd::nd(lhv) < 43) {
    REPORT("DDHTPK", 11, Severity::error, "HTHV high voltage status bank has wrong size");
    DDADD(0, 1);
    return;
  }
  DDADD(1, 1);
  DDADD(IQ(lhv + 1), 20);
  DDADD(IQ(lhv + 2), 20);
  // Status words 4..27 and 32..43; a set bit marks one without a value (-1).
  auto word = [&](int k) { return IQ(lhv + k + (k <= 24 ? 3 : 7)); };
  for (int k = 1; k <= 36; ++k) DDADD(word(k) == -1 ? 1 : 0, 1);
  for (int k = 1; k <= 36; ++k)
    if (word(k) != -1) DDADD(word(k), 32);
  const int lhd = slink(lhv, 1);
  if (lhd <= 0) {
    REPORT("DDHTPK", 12, Severity::warning, "Missing HTHD high voltage reading bank");
    DDADD(0, 1);
    return;
  }
  if (dd::nd(lhd) != 162 && dd::nd(lhd) != 321) {
    REPORT("DDHTPK", 13, Severity::error, "HTHD high voltage reading bank wrong size");
    DDADD(0, 1);
    return;
  }
  DDADD(1, 1);
  if (dd::run() < kFirstFullRun) {
    DDADD(0, 8);
    DDADD(0, 13);
    DDADD(0, 1);
  } else {
    DDADD(IQ(lhv + 3), 8);
    DDADD(volt(IQ(lhd + 161), 20, "Nonsense nominal HT high value:"), 13);
    DDADD(IQ(lhd + 162), 1);
  }
  for (int r = 0; r < 4; ++r)
    for (int i = 1; i <= 40; ++i)
      if (i <= 24 || i >= 29) DDADD(volt(IQ(lhd + 40 * r + i), 21, "Nonsense actual HT high value:"), 13);
}

void monitoring(int lhtra) {
  DDADD(dd::nd(lhtra) >= 2 ? IQ(lhtra + 2) : 0, 2);
  high_voltage(lhtra);
  const int lgm = slink(lhtra, 3);
  if (lgm <= 0) {
    REPORT("DDHTPK", 15, Severity::warning, "HT gain monitor bank HTGM missing");
    DDADD(0, 1);
  } else if (dd::nd(lgm) < 26) {
    REPORT("DDHTPK", 16, Severity::error, "HT gain monitor bank HTGM wrong size");
    DDADD(0, 1);
  } else {
    DDADD(1, 1);
    DDADD(gain_mean(lgm, 1), 9);
    DDADD(gain_mean(lgm, 13), 9);
    DDADD(IQ(lgm + 25), 20);
    DDADD(IQ(lgm + 26), 20);
  }
  const int ltr = slink(lhtra, 5);
  if (ltr <= 0) {
    REPORT("DDHTPK", 17, Severity::warning, "HT trigger bank HTTR missing");
    DDADD(0, 1);
  } else if (dd::nd(ltr) <= 17) {
    REPORT("DDHTPK", 18, Severity::error, "HT trigger HTTR wrong size");
    DDADD(0, 1);
  } else {
    DDADD(1, 1);
    for (int i = 1; i <= 18; ++i) DDADD(IQ(ltr + i), 18);
  }
}

}  // namespace

void DDHTPK() {
  dd::debug(1, " ENTERING DDHTPK");
  const int lhtra = dd::link(RCLINK.I(lk::kDA), 9);
  if (lhtra <= 0) {
    REPORT("DDHTPK", 1, Severity::warning, "No HTRA bank present");
    return;
  }
  const int lhtrd = slink(lhtra, 1);
  if (lhtrd <= 0) {
    REPORT("DDHTPK", 2, Severity::warning, "No HTRD bank present");
    return;
  }
  const int lea = slink(lhtrd, 1), let = slink(lhtrd, 2), le1 = slink(lhtrd, 3);
  if (lea <= 0) REPORT("DDHTPK", 3, Severity::warning, "No HTEA bank present");
  else if (let <= 0) REPORT("DDHTPK", 4, Severity::warning, "No HTET bank present");
  else if (le1 <= 0) REPORT("DDHTPK", 5, Severity::warning, "No HTE1 bank present");
  if (lea <= 0 || let <= 0 || le1 <= 0) return;
  int nhit = dd::nd(lhtrd) >= 1 ? IQ(lhtrd + 1) : 0;
  if (nhit != dd::nd(lea) || nhit != dd::nd(let) || nhit != dd::nd(le1)) {
    REPORT("DDHTPK", 6, Severity::error,
           fortran::format("Inconsistent HT data counts: Nhit,htea,htet,hte1=", I(6, nhit), I(6, dd::nd(lea)),
                           I(6, dd::nd(let)), I(6, dd::nd(le1))));
    return;
  }
  if (nhit > kMaxHits) {
    REPORT("DDHTPK", 7, Severity::error, fortran::format("Too many HT hits:", I(6, nhit), ", truncating to 1023"));
    nhit = kMaxHits;
  }
  const int start = dd::open_block(kCode, kScheme);
  DDADD(0, 10);
  int written = 0;
  for (int i = 1; i <= nhit; ++i) {
    const uint32_t a = static_cast<uint32_t>(IQ(lea + i));
    const uint32_t tower = bits(a, 17, 5), wedge = bits(a, 22, 6), dev = bits(a, 28, 2);
    if (!device_tower(dev, tower)) {
      REPORT("DDHTPK", 8, Severity::error,
             fortran::format("Inconsistent HT dev/tower indices:", I(6, dev), I(6, tower), " word=", Z(8, a)));
      continue;
    }
    if (wedge < 1 || wedge > 48) {
      REPORT("DDHTPK", 9, Severity::error,
             fortran::format("Invalid HT half-wedge :", I(6, wedge), " (shd be 1-48) word=", Z(8, a)));
      continue;
    }
    DDADD(static_cast<int32_t>(21 * (wedge - 1) + tower), 10);
    DDADD(IQ(let + i), 32);
    DDADD(IQ(le1 + i), 32);
    ++written;
  }
  DDWRIT(start + 1, 1, written, 10);
  if (!dd::simulated()) monitoring(lhtra);
  dd::close_block(kCode, start, "HT");
}
