// The barrel time-of-flight block (code 4): TBRA's slat records, pattern
// units, TDC and ADC entries as 13-bit offset values.
#include <cstdint>
#include <string>

#include "fortran/format.hpp"
#include "framework/blocks.hpp"
#include "framework/framework.hpp"
#include "raw/dd.hpp"
#include "zebra/zebra.hpp"

namespace {

using fortran::I;

constexpr int kCode = 4, kScheme = 1;
constexpr int kWidth = 13, kOffset = 4096, kLow = -4096, kHigh = 4095;

// A value pegged into the 13-bit range, with the message of its kind.
int32_t pegged(int32_t v, int code, const char* what) {
  if (v >= kLow && v <= kHigh) return v;
  REPORT("DDTBPK", code, Severity::warning,
         fortran::format("Invalid ", what, ":", I(10, v), ", shd be", I(8, kLow), "-", I(7, kHigh), ", pegging"));
  return v < kLow ? kLow : kHigh;
}

}  // namespace

void DDTBPK() {
  dd::debug(1, " ENTERING DDTBPK");
  const int ltb = dd::link(RCLINK.I(lk::kDA), 4);
  if (ltb <= 0) {
    REPORT("DDTBPK", 1, Severity::warning, "No TBRA bank");
    return;
  }
  const int nd = dd::nd(ltb);
  // Words of the bank; nothing beyond its end is read.
  auto w = [&](int64_t i) { return i >= 1 && i <= nd ? IQ(ltb + static_cast<int>(i)) : 0; };
  const int start = dd::open_block(kCode, kScheme);
  auto discard = [&](int code, const std::string& text) {
    REPORT("DDTBPK", code, Severity::error, text);
    DDKILL(kCode, start, 0);
  };
  const int64_t ntof = w(1);
  if (ntof < 1) return discard(3, fortran::format("Invalid TOF sub-block word count:", I(10, ntof)));
  if (ntof >= 2 && (ntof - 1) % 12 != 0 && (ntof - 1) % 6 != 0)
    return discard(2, fortran::format("Bad TOF subblock word count:", I(8, ntof)));
  const int64_t ntpu = w(ntof + 1);
  if (ntpu % 2 == 0)
    return discard(4, fortran::format("Bad TPU subblock word count:", I(8, ntpu), ", shd be 2*n+1"));
  const int64_t n = (ntpu - 1) / 2;
  if (n < 0 || n > 10) return discard(5, fortran::format("Bad TPU count:", I(8, n), ", shd be 0-10"));
  const int64_t ntdc = w(ntof + ntpu + 1);
  if (ntdc % 2 == 0)
    return discard(6, fortran::format("Bad TDC subblock word count:", I(8, ntdc), ", shd be 2*n+1"));
  const int64_t m = (ntdc - 1) / 2;
  if (m < 0 || m > 15) return discard(7, fortran::format("Bad TDC count:", I(8, m), ", shd be 0-15"));
  const int64_t nadc = w(ntof + ntpu + ntdc + 1);
  if (nadc % 2 == 0)
    return discard(8, fortran::format("Bad ADC subblock word count:", I(8, nadc), ", shd be 2*n+1"));
  const int64_t k = (nadc - 1) / 2;
  if (k < 0 || k > 15) return discard(9, fortran::format("Bad ADC count:", I(8, k), ", shd be 0-15"));
  const int64_t sum = ntof + ntpu + ntdc + nadc;
  if (sum > nd) return discard(10, fortran::format("TBRA bank too small, ND=", I(8, nd), ", expected", I(8, sum)));

  int r = 6;
  if ((ntof - 1) % 12 == 0 && w(8) == 0) r = 12;
  const int64_t nslat = ntof == 1 ? 0 : ntof / r;
  // The 8-bit count cannot carry more records than the unpacker accepts.
  if (nslat > 160) return discard(3, fortran::format("Invalid TOF sub-block word count:", I(10, ntof)));
  DDADD(static_cast<int32_t>(nslat), 8);
  DDADD(static_cast<int32_t>(n), 4);
  DDADD(static_cast<int32_t>(m), 4);
  DDADD(static_cast<int32_t>(k), 4);
  const int counts = start + 1;

  for (int64_t i = 0; i < nslat; ++i) {
    const int64_t b = 1 + r * i;
    int32_t slat = w(b + 1);
    if (slat < 1 || slat > 160) {
      REPORT("DDTBPK", 11, Severity::error, fortran::format("Invalid TOF slat number:", I(8, slat), ", shd be 1-160"));
      slat = 255;
    }
    const int32_t a1 = pegged(w(b + 2), 12, "TOF amplitude"), t1 = pegged(w(b + 4), 13, "TOF time");
    const int32_t a2 = pegged(w(b + 3), 12, "TOF amplitude"), t2 = pegged(w(b + 5), 13, "TOF time");
    DDADD(slat, 8);
    DDADD(a1 + kOffset, kWidth);
    DDADD(a2 + kOffset, kWidth);
    DDADD(t1 + kOffset, kWidth);
    DDADD(t2 + kOffset, kWidth);
  }

  int units = 0;
  for (int64_t j = 0; j < n; ++j) {
    const int32_t addr = w(ntof + 2 + 2 * j);
    const int32_t t = addr / 16;
    if (addr != 16 * t + 1) {
      REPORT("DDTBPK", 14, Severity::error, fortran::format("Bad TPU starting address:", I(6, addr), ", shd be 16*n+1"));
      continue;
    }
    if (t > 9) {
      REPORT("DDTBPK", 15, Severity::error, fortran::format("Bad TPU starting address:", I(6, addr), ", shd be 1-145"));
      continue;
    }
    const int32_t pattern = w(ntof + 3 + 2 * j) & 0xFFFF;
    if (pattern == 0) continue;
    DDADD(t, 4);
    DDADD(pattern, 16);
    ++units;
  }

  struct Pairs {
    int64_t first, count;
    int addr_code, value_code;
    const char* addr_what;
    const char* value_what;
  };
  const Pairs lists[2] = {{ntof + ntpu + 1, m, 16, 17, "TDC address", "TDC time"},
                          {ntof + ntpu + ntdc + 1, k, 18, 19, "ADC address", "ADC amplitude"}};
  int kept[2] = {0, 0};
  for (int p = 0; p < 2; ++p) {
    const Pairs& l = lists[p];
    for (int64_t j = 0; j < l.count; ++j) {
      const int32_t addr = w(l.first + 1 + 2 * j);
      if (addr < 1 || addr > 1023) {
        REPORT("DDTBPK", l.addr_code, Severity::error,
               fortran::format("Invalid ", l.addr_what, ":", I(8, addr), ", shd be 1-1023"));
        continue;
      }
      DDADD(addr, 10);
      DDADD(pegged(w(l.first + 2 + 2 * j), l.value_code, l.value_what) + kOffset, kWidth);
      ++kept[p];
    }
  }
  if (units != n) DDWRIT(counts, 9, units, 4);
  if (kept[0] != m) DDWRIT(counts, 13, kept[0], 4);
  if (kept[1] != k) DDWRIT(counts, 17, kept[1], 4);
  dd::close_block(kCode, start, "TB");
}

void DDTBUP() {
  dd::debug(1, " ENTERING DDTBUP");
  int ierr = 0;
  DDFIND(kCode, ierr);
  if (ierr != 0) {
    REPORT("DDTBUP", 1, Severity::warning, "Unable to find start of packed TB data");
    return;
  }
  const int block = PTRIN();
  int scheme = 0;
  const int nwords = dd::read_header("DDTBUP", kCode, kScheme, scheme, "TB");
  if (nwords <= 1) return;
  DDRNXT();
  int32_t* slot = dd::da_link(4);
  if (slot == nullptr || !dd::replace_existing(*slot, "DDTBUP", 4, 3, "TBRA", "TB")) return;
  int32_t nslat = 0, n = 0, m = 0, k = 0;
  DDTAKE(nslat, 8);
  DDTAKE(n, 4);
  DDTAKE(m, 4);
  DDTAKE(k, 4);
  if (nslat > 160 || n > 10) {
    REPORT("DDTBUP", 5, Severity::error, fortran::format("Invalid TOF and/or TPU counts:", I(10, nslat), I(10, n), ", aborting"));
    return;
  }
  // The counts must fit the block they came in: 60 bits a slat, 20 a
  // pattern unit, 23 a TDC or ADC entry.
  if (60 * nslat + 20 * n + 23 * (m + k) > dd::bits_left(block, nwords)) {
    REPORT("DDTBUP", 8, Severity::error,
           fortran::format("Corrupt TB dense data, counts", I(10, nslat), I(10, n), I(10, m), I(10, k)));
    return;
  }
  dd::debug(1, " BOOKING TBRA BANK");
  int32_t l = 0;
  MZBOOK(ixevent(), l, RCLINK.I(lk::kDA), -4, "TBRA", 0, 0, 6 * nslat + 2 * m + 2 * k + 24, 2, 0);
  IQ(l + 1) = 6 * nslat + 1;
  for (int i = 1; i <= nslat; ++i) {
    const int b = l + 6 * (i - 1) + 1;
    int32_t slat = 0;
    DDTAKE(slat, 8);
    if (slat == 255) {
      REPORT("DDTBUP", 6, Severity::error, "Original TOF slat number was corrupt, flagging");
    } else if (slat > 160) {
      REPORT("DDTBUP", 7, Severity::error, "Unpacked TOF slat number invalid");
      slat = 255;
    }
    IQ(b + 1) = slat;
    for (int j = 2; j <= 5; ++j) {
      int32_t v = 0;
      DDTAKE(v, kWidth);
      IQ(b + j) = v - kOffset;
    }
  }
  const int tpu = l + 6 * nslat + 2;
  IQ(tpu) = 21;
  for (int j = 0; j < 10; ++j) IQ(tpu + 1 + 2 * j) = 16 * j + 1;
  for (int j = 0; j < n; ++j) {
    int32_t t = 0, pattern = 0;
    DDTAKE(t, 4);
    DDTAKE(pattern, 16);
    // Only units 0..9 have a pair.
    if (t <= 9) IQ(tpu + 2 + 2 * t) = pattern;
  }
  int at = tpu + 21;
  for (int32_t count : {m, k}) {
    IQ(at++) = 2 * count + 1;
    for (int j = 0; j < count; ++j) {
      int32_t addr = 0, v = 0;
      DDTAKE(addr, 10);
      DDTAKE(v, kWidth);
      IQ(at++) = addr;
      IQ(at++) = v - kOffset;
    }
  }
}
