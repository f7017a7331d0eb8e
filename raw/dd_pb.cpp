// The barrel presampler block (code 5): the hardware cluster stream of PBRA
// re-clustered above threshold, its amplitudes coded logarithmically, and
// for real data the hit maps as bit masks and the status word.
#include <cmath>
#include <cstdint>
#include <vector>

#include "fortran/format.hpp"
#include "framework/blocks.hpp"
#include "framework/framework.hpp"
#include "raw/dd.hpp"
#include "zebra/zebra.hpp"

namespace {

using dd::take;
using fortran::I;
using fortran::Z;

constexpr int kCode = 5, kScheme = 6;

// Coding by scheme 1..6 and k: 1 the reading of one-reading channels, 2 the
// last and 3 the first reading of two-reading channels.
constexpr double kUnit[7][4] = {{}, {0, 0, 0, 0}, {0, 10, 15, 0}, {0, 10, 1, 1}, {0, 10, 1, 1}, {0, 10, 1, 1}, {0, 10, 1, 1}};
constexpr double kStep[7][4] = {{},
                                {0, 0, 0, 0},
                                {0, 0.05, 0.05, 0},
                                {0, 0.05, 0.01, 0.01},
                                {0, 0.05, 0.005, 0.005},
                                {0, 0.05, 0.005, 0.005},
                                {0, 0.05, 0.005, 0.005}};
constexpr int kWidth[7][4] = {{}, {0, 0, 0, 0}, {0, 7, 7, 0}, {0, 7, 10, 10}, {0, 7, 11, 11}, {0, 7, 11, 11}, {0, 7, 11, 11}};
constexpr int kLinDiv = 64, kLinWidth = 7;
constexpr int kPed[3] = {0, 1024, 2048}, kOff[3] = {0, 40, 80}, kMax[3] = {0, 4095, 8191};
constexpr int kThr[3] = {0, 40, 80};

int32_t log_code(int a, int scheme, int k) {
  const long v = std::lround(std::log(a / kUnit[scheme][k]) / kStep[scheme][k]);
  const long top = (1L << kWidth[scheme][k]) - 1;
  return static_cast<int32_t>(v < 0 ? 0 : (v > top ? top : v));
}
int log_value(int v, int scheme, int k) {
  return static_cast<int>(std::lround(kUnit[scheme][k] * std::exp(v * kStep[scheme][k])));
}

uint32_t bits(uint32_t w, int from, int n) { return (w >> (from - 1)) & ((1u << n) - 1u); }
int popcount4(int stat) { return ((stat >> 1) & 1) + ((stat >> 2) & 1) + ((stat >> 3) & 1) + ((stat >> 4) & 1); }

// Half-word h of bank l (1-based); swapped banks hold the odd halves low.
int half(int l, int h, bool swapped) {
  const int w = (h + 1) / 2;
  if (w < 1 || w > dd::nd(l)) return 0;
  const uint32_t word = static_cast<uint32_t>(IQ(l + w));
  const bool high = (h % 2 == 1) != swapped;
  return static_cast<int>(high ? word >> 16 : word & 0xFFFFu);
}
void set_half(int l, int h, int v, bool swapped) {
  const int w = (h + 1) / 2;
  uint32_t word = static_cast<uint32_t>(IQ(l + w));
  const bool high = (h % 2 == 1) != swapped;
  const uint32_t x = static_cast<uint32_t>(v) & 0xFFFFu;
  word = high ? (word & 0xFFFFu) | x << 16 : (word & 0xFFFF0000u) | x;
  IQ(l + w) = static_cast<int32_t>(word);
}

int signed16(int32_t v) { return (v & 0x8000) ? (v & 0xFFFF) - 65536 : (v & 0xFFFF); }

}  // namespace

void DDPBCR(int n, int addr, int32_t* b, int32_t* a, int& ierr) {
  ierr = 0;
  const int istart = addr & 0x1FF;
  if (istart >= 96) {
    REPORT("DDPBCR", 1, Severity::error, fortran::format("Illegal PB wire cluster address ", I(3, istart)));
    ierr = 1;
    return;
  }
  auto flags = [&](int j) { return bits(static_cast<uint32_t>(a[j - 1]), 14, 2) != 0; };
  auto amp = [&](int j) { return static_cast<int>(a[j - 1] & 0x1FFF); };
  auto over = [&](int j) { return bits(static_cast<uint32_t>(a[j - 1]), 16, 1) != 0; };
  auto hit = [&](int j) { return !flags(j) && (over(j) || amp(j) > 2127); };
  auto quiet = [&](int j) { return !flags(j) && amp(j) >= 2000; };
  auto group = [&](int j) { return (istart + j - 1) / 32; };
  auto gfirst = [&](int g) { return 32 * g - istart + 1; };
  auto glast = [&](int g) { return 32 * g + 32 - istart; };
  int i = 0;
  for (int j = 1; j <= n && i == 0; ++j)
    if (hit(j)) i = j;
  if (i == 0) return;
  const int g = group(i);
  int count = 0;
  int64_t sa = 0, sb = 0;
  auto add = [&](int from, int to) {
    for (int j = from < 1 ? 1 : from; j <= to; ++j) {
      if (!quiet(j)) continue;
      ++count;
      sa += amp(j) - 2048;
      sb += signed16(b[j - 1]);
    }
  };
  auto correct = [&](int from, int to) {
    const int64_t ma = sa / count, mb = sb / count;
    for (int j = from; j <= to; ++j) {
      if (flags(j) || over(j)) continue;
      int64_t na = amp(j) - ma;
      a[j - 1] = static_cast<int32_t>(na < 0 ? 0 : (na > 8191 ? 8191 : na));
      int64_t v = signed16(b[j - 1]) - mb;
      if (v > 32767) v = 32767;
      if (v < -32767) v = -32767;
      b[j - 1] = static_cast<int32_t>(static_cast<uint32_t>(v) & 0xFFFFu);
    }
  };
  add(gfirst(g), i - 3);
  int k = 0;
  for (int j = n; j >= i && k == 0; --j)
    if (hit(j)) k = j;
  if (k == 0) {
    REPORT("DDPBCR", 2, Severity::error, "Inconsistency in wire amplitude comparison");
    ierr = 2;
    return;
  }
  const int g2 = group(k);
  if (g2 != g && count > 0) {
    const int from = gfirst(g) > i - 1 ? gfirst(g) : i - 1;
    correct(from < 1 ? 1 : from, glast(g) < n ? glast(g) : n);
    count = 0, sa = 0, sb = 0;
  }
  add(k + 3, glast(g2) < n ? glast(g2) : n);
  if (count == 0 || (sa == 0 && sb == 0)) return;
  int from = gfirst(g2) > i - 1 ? gfirst(g2) : i - 1;
  if (from < 1) from = 1;
  int to = k + 1 < n ? k + 1 : n;
  if (glast(g2) < to) to = glast(g2);
  correct(from, to);
}

void DDPBPK() {
  dd::debug(1, " ENTERING DDPBPK");
  const int l = dd::link(RCLINK.I(lk::kDA), 5);
  if (l <= 0) {
    REPORT("DDPBPK", 1, Severity::warning, "No PBRA bank present");
    return;
  }
  const int nd = dd::nd(l);
  if (nd == 10887 || nd == 10871)
    REPORT("DDPBPK", 2, Severity::warning, fortran::format("Packing", I(6, nd), "-word PB bank, assuming pedestal event"));
  if (nd > 15000) {
    REPORT("DDPBPK", 3, Severity::error, fortran::format("PB bank has", I(8, nd), " words, will not bother to pack PB"));
    return;
  }
  if (nd > 5000) REPORT("DDPBPK", 99, Severity::warning, fortran::format("PB bank has", I(8, nd), " words, but will pack anyway"));
  const bool simulated = dd::simulated();
  const int start = dd::open_block(kCode, kScheme);
  int stat = static_cast<int>(bits(static_cast<uint32_t>(IQ(l)), 1, 5));
  if (simulated) stat &= 1;
  const bool swapped = simulated && stat == 0;
  DDADD(stat, 5);
  const int nw = (nd >= 1 ? IQ(l + 1) : 0) + (swapped ? 4 : 0);
  const int at_word = PTROUT(), at_bit = BITOUT();
  DDADD(0, 16);
  int nclus = 0;
  int p = 2;
  bool normal = true;
  std::vector<int32_t> t1, t2, t3;
  while (p < nw - 2) {
    const int hw = half(l, p + 1, swapped);
    if (!(hw & 0x8000)) {
      REPORT("DDPBPK", 5, Severity::error, fortran::format("Invalid address word in PBRA:", Z(4, static_cast<uint32_t>(hw))));
      normal = false;
      break;
    }
    if (hw == 0xFFFF) {
      ++p;
      continue;
    }
    int addr = hw;
    const int c = half(l, p + 2, swapped);
    p += 2;
    int type = static_cast<int>(bits(static_cast<uint32_t>(addr), 10, 2));
    const int nread = type / 2 + 1;
    const int nch = nread == 1 ? c : c / 2;
    if (nw < nread * nch + p) {
      REPORT("DDPBPK", 6, Severity::error, "Word count inconsistent with PBRA data contents");
      normal = false;
      break;
    }
    t1.assign(static_cast<size_t>(nch), 0);
    t2.assign(static_cast<size_t>(nch), 0);
    t3.assign(static_cast<size_t>(nch), 0);
    for (int j = 0; j < nch; ++j) {
      t1[static_cast<size_t>(j)] = half(l, p + 1 + nread * j, swapped);
      if (nread == 2) t2[static_cast<size_t>(j)] = half(l, p + 2 + nread * j, swapped);
    }
    p += nread * nch;
    if (nread == 2) {
      if ((addr & 0x1FF) > 95 && type == 2) {
        addr = (addr & ~0x1FF) | ((addr & 0x1FF) - 96);
        addr |= 3 << 9;
        type = 3;
      }
      int ierr = 0;
      DDPBCR(nch, addr, t1.data(), t2.data(), ierr);
      if (ierr != 0)
        REPORT("DDPBPK", 7, Severity::error, fortran::format("PB wire ampl correction failed, DDPBCR retcode=", I(8, ierr)));
    }
    std::vector<int32_t>& last = nread == 1 ? t1 : t2;
    const int amp_bits = nread == 1 ? 12 : 13;
    for (int j = 0; j < nch; ++j) {
      const uint32_t r = static_cast<uint32_t>(last[static_cast<size_t>(j)]);
      const uint32_t fl = nread == 1 ? bits(r, 13, 3) : bits(r, 14, 2);
      t3[static_cast<size_t>(j)] =
          fl != 0 ? 0 : (static_cast<int>(bits(r, 1, amp_bits)) - kPed[nread]) * (bits(r, 16, 1) ? 8 : 1);
    }
    const int thr = kThr[nread];
    for (int from = 0; from < nch;) {
      int i = from;
      while (i < nch && t3[static_cast<size_t>(i)] < thr) ++i;
      if (i >= nch) break;
      int last_ch = i;
      for (int ch = i + 1; ch < nch; ++ch) {
        if (t3[static_cast<size_t>(ch)] >= thr) {
          last_ch = ch;
        } else if (ch + 1 < nch - 2 && t3[static_cast<size_t>(ch + 1)] < thr && t3[static_cast<size_t>(ch + 2)] < thr) {
          break;
        }
      }
      const int len = last_ch - i + 1;
      if (len < 1 || len > 511) {
        REPORT("DDPBPK", 8, Severity::error, fortran::format("Invalid number of good hits in PB cluster:", I(10, len)));
        break;
      }
      if (nclus >= 65535) {
        REPORT("DDPBPK", 9, Severity::error, fortran::format("Too many PB clusters:", I(6, nclus)));
        break;
      }
      ++nclus;
      DDADD(len, 9);
      DDADD(type, 2);
      DDADD((addr & 0x1FF) + i, 9);
      DDADD(static_cast<int32_t>(bits(static_cast<uint32_t>(addr), 12, 4)), 4);
      for (int ch = i; ch <= last_ch; ++ch) {
        if (nread == 2) {
          const uint32_t r = static_cast<uint32_t>(t1[static_cast<size_t>(ch)]);
          int a = static_cast<int>(bits(r, 1, 13));
          if (bits(r, 16, 1)) a = 8192 - a;
          if (a < 1) a = 1;
          DDADD(static_cast<int32_t>(bits(r, 16, 1)), 1);
          DDADD(log_code(a, kScheme, 3), kWidth[kScheme][3]);
        }
        const uint32_t r = static_cast<uint32_t>(last[static_cast<size_t>(ch)]);
        int a = static_cast<int>(bits(r, 1, amp_bits));
        if (!swapped) a += kOff[nread] - kPed[nread];
        if (a < 1) a = 1;
        DDADD(static_cast<int32_t>(bits(r, 16, 1)), 1);
        DDADD(log_code(a, kScheme, nread), kWidth[kScheme][nread]);
      }
      from = last_ch + 1;
    }
  }
  if (normal && p == nw - 2 && (nw / 2 < 1 || nw / 2 > nd || IQ(l + nw / 2) != -1))
    REPORT("DDPBPK", 4, Severity::error, "Missing end-of-data flag in PBRA");
  DDWRIT(at_word, at_bit, nclus, 16);
  if (!simulated) {
    const int nset = popcount4(stat);
    const int need = 8 * nset + nw / 2;
    if (nd < need || nw / 2 < 1) {
      REPORT("DDPBPK", 10, Severity::error,
             fortran::format("Too few PBRA words:", I(6, nd), " expected >=", I(6, need), " status=",
                             Z(8, static_cast<uint32_t>(stat))));
      for (int s = 0; s < nset; ++s) DDADD(0, 32);
    } else {
      const int map_thr = dd::experiment() >= 8 ? 9 : 10;
      for (int s = 0; s < nset; ++s) {
        uint32_t mask = 0;
        for (int bb = 1; bb <= 32; ++bb) {
          const uint32_t w = static_cast<uint32_t>(IQ(l + nw / 2 + 8 * s + (bb - 1) / 4 + 1));
          if (static_cast<int>(bits(w, 8 * ((bb - 1) % 4) + 1, 4)) >= map_thr) mask |= 1u << (bb - 1);
        }
        DDADD(static_cast<int32_t>(mask), 32);
      }
    }
    const int sw = nw / 2 + 8 * nset + 1;
    uint32_t status = 0;
    if (sw < 1 || nd < sw)
      REPORT("DDPBPK", 11, Severity::warning, fortran::format("PBRA bank too small for status word:", I(8, nd), ", need", I(8, sw)));
    else
      status = static_cast<uint32_t>(IQ(l + sw));
    DDADD(static_cast<int32_t>(bits(status, 1, 12)), 12);
    DDADD(static_cast<int32_t>(bits(status, 17, 12)), 12);
  }
  dd::close_block(kCode, start, "PB");
}

void DDPBUP() {
  dd::debug(1, " ENTERING DDPBUP");
  int ierr = 0;
  DDFIND(kCode, ierr);
  if (ierr != 0) {
    REPORT("DDPBUP", 1, Severity::warning, "Unable to find start of packed PB data");
    return;
  }
  const int start = PTRIN();
  int scheme = 0;
  const int nwords = dd::read_header("DDPBUP", kCode, kScheme, scheme, "PB");
  if (nwords <= 1) return;
  DDRNXT();
  const bool simulated = dd::simulated();
  int32_t* slot = dd::da_link(5);
  if (slot == nullptr || !dd::replace_existing(*slot, "DDPBUP", 4, 3, "PBRA", "PB", "L")) return;
  dd::debug(1, " BOOKING PBRA BANK");
  {
    int32_t l = 0;
    MZBOOK(ixevent(), l, RCLINK.I(lk::kDA), -5, "PBRA", 1, 1, 5000, 1, 0);
  }
  auto pbra = [] { return LQ(RCLINK.I(lk::kDA) - 5); };
  const int stat = take(5);
  IQ(pbra()) = static_cast<int32_t>((static_cast<uint32_t>(IQ(pbra())) & ~31u) | static_cast<uint32_t>(stat));
  const bool swapped = simulated && (stat & 1) == 0;
  const int nset = simulated ? 0 : popcount4(stat);
  const int nclus = take(16);
  // Scheme 1 carries no values: a block of it with clusters is damaged.
  if (scheme == 1 && nclus > 0) {
    REPORT("DDPBUP", 7, Severity::error, fortran::format("Corrupt PB dense data: scheme 1 with", I(6, nclus), " clusters"));
    return;
  }
  int p = 2;
  for (int c = 0; c < nclus; ++c) {
    const int len = take(9);
    if (len <= 0) {
      REPORT("DDPBUP", 5, Severity::error, fortran::format("Invalid number of hits/cluster:", I(6, len)));
      return;
    }
    const int type = take(2), first = take(9), high = take(4);
    const int nread = type / 2 + 1;
    const int wlast = kWidth[scheme][nread];
    const int wfirst = scheme <= 2 ? kLinWidth : kWidth[scheme][3];
    if (static_cast<int64_t>(len) * (1 + wlast + (nread == 2 ? 1 + wfirst : 0)) > dd::bits_left(start, nwords)) {
      REPORT("DDPBUP", 7, Severity::error,
             fortran::format("Corrupt PB dense data: cluster of", I(4, len), " channels past the block"));
      return;
    }
    while (dd::nd(pbra()) < (p + 1) / 2 + nread * len / 2 + 2 + (simulated ? 0 : 8 * nset + 1)) {
      REPORT("DDPBUP", 6, Severity::warning, "Expanding PBRA bank");
      int32_t lp = pbra();
      MZPUSH(ixstor(), lp, 0, 5000, " ");
    }
    const int l = pbra();
    set_half(l, p + 1, first + 512 * type + 2048 * high + 32768, swapped);
    set_half(l, p + 2, nread * len, swapped);
    p += 2;
    for (int ch = 0; ch < len; ++ch) {
      if (nread == 2) {
        const int flag = take(1);
        const int v = take(wfirst);
        int a = 0;
        if (scheme <= 2) {
          a = v * kLinDiv;
        } else {
          a = log_value(v, scheme, 3);
          if (scheme >= 5 && flag) a = 8192 - a;
        }
        set_half(l, ++p, (a & 0x1FFF) | (flag ? 0xE000 : 0), swapped);
      }
      const int flag = take(1);
      int a = log_value(take(wlast), scheme, nread);
      if (!swapped) a += kPed[nread] - (scheme >= 3 && scheme <= 5 ? 0 : kOff[nread]);
      if (a > kMax[nread]) a = kMax[nread];
      set_half(l, ++p, a | flag << 15, swapped);
    }
  }
  const int l = pbra();
  int nw = p + 2;
  if (p % 2 == 1) {
    set_half(l, p + 1, 0xFFFF, swapped);
    nw = p + 3;
  }
  IQ(l + nw / 2) = -1;
  IQ(l + 1) = swapped ? nw - 4 : nw;
  int used = nw / 2;
  if (!simulated) {
    for (int s = 0; s < nset; ++s) {
      const uint32_t mask = static_cast<uint32_t>(take(32));
      for (int w = 0; w < 8; ++w) {
        uint32_t word = 0;
        for (int byte = 0; byte < 4; ++byte)
          if ((mask >> (4 * w + byte)) & 1u) word |= 15u << (8 * byte);
        IQ(l + nw / 2 + 8 * s + w + 1) = static_cast<int32_t>(word);
      }
    }
    used = nw / 2 + 8 * nset;
    if (scheme == 6) {
      const uint32_t lo = static_cast<uint32_t>(take(12)), hi = static_cast<uint32_t>(take(12));
      IQ(l + ++used) = static_cast<int32_t>(lo | hi << 16);
    }
  }
  int32_t lp = pbra();
  if (dd::nd(lp) > used) MZPUSH(ixstor(), lp, 0, used - dd::nd(lp), " ");
}
