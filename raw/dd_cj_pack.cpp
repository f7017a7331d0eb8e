// The jet-chamber block (code 2, scheme 15) written from the digit banks:
// the raw header words, the hit bank, every sector's digits with their
// central-track numbers and, for simulated events, their generating tracks;
// for real data the online pattern recognition as 26 lists of fixed-width
// values (the CJO4 tree built here from the online track banks).
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "fortran/format.hpp"
#include "framework/blocks.hpp"
#include "framework/framework.hpp"
#include "framework/services.hpp"
#include "raw/dd.hpp"
#include "tracking/jet/jc/jc.hpp"
#include "zebra/zebra.hpp"

namespace {

using fortran::I;

constexpr int kCode = 2, kScheme = 15, kSectors = 24, kWires = 160;
constexpr int kMaxSectorDigits = 10000, kMaxDigits = 20000;
constexpr int kTrackBits = 8, kTimeBits = 14, kZBits = 10, kChargeBits = 10, kDeltaBits = 9, kMcBits = 9;
constexpr int kTimeScale = 40, kTimeOffset = 49120, kZScale = 5, kZOffset = 2557, kChargeScale = 6;
constexpr int kDeltaScale = 40, kDeltaOffset = 10220;
constexpr int kRawWords = 10, kDigitHeaderWords = 4;
constexpr int kEntries = 26;

// Quality bits: a packed bit is set when the flag word has any bit of its mask.
constexpr uint32_t kQuality[4] = {0x8800, 0x11000, 0x160000, 0x3};
constexpr uint32_t kQualityEarly[6] = {0x800, 0x1000, 0x8000, 0x10000, 0x160000, 0x3};

int da() { return RCLINK.I(lk::kDA); }
int rev() { return RCLINK.I(lk::kREV); }

// Linear coding with rounding: (v + offset) / scale plus one half, the
// fraction dropped.
int64_t code_of(double v, double offset, double scale) {
  const double x = (v + offset) / scale + 0.5;
  if (x >= 4.0e9) return 4000000000LL;
  if (x <= -4.0e9) return -4000000000LL;
  return static_cast<int64_t>(x);
}

int64_t peg(int64_t c, int bits) {
  const int64_t top = (int64_t{1} << bits) - 1;
  return c < 0 ? 0 : (c > top ? top : c);
}

void range_warning(int code, const char* what, int64_t c, int bits) {
  REPORT("DDCJPK", code, Severity::warning,
         fortran::format("Invalid packed ", what, ":", I(8, c), ", shd be 0-", I(8, (int64_t{1} << bits) - 1),
                         ", pegging"));
}

// The writer of the block: a field that would pass the end of the buffer
// is not written and marks the block as overflowed.
struct Out {
  bool overflow = false;
  void put(int64_t v, int n) {
    if (overflow) return;
    const int64_t last_bit = (static_cast<int64_t>(PTROUT()) - 1) * 32 + BITOUT() - 1 + n;
    if (PTROUT() < 1 || (last_bit + 31) / 32 > dd::kBufWords) {
      overflow = true;
      return;
    }
    DDADD(static_cast<int32_t>(static_cast<uint32_t>(v & 0xFFFFFFFFLL)), n);
  }
  // A word at a given position (inside the buffer only).
  void word(int at, int ibit, int32_t v, int n) {
    if (at >= 1 && at <= dd::kBufWords) DDWRIT(at, ibit, v, n);
  }
};

// The MC track index bank CJC2 of sector s, or 0 (each bank on the way with
// enough structural links; CJSH with the sector's digit count).
int cheat_bank(int s, int nh) {
  const int lmc = RCLINK.I(lk::kMC);
  if (lmc <= 0 || dd::ns(lmc) < 4) return 0;
  const int lchea = LQ(lmc - 4);
  if (lchea <= 0 || dd::ns(lchea) < 2) return 0;
  const int lcjch = LQ(lchea - 2);
  if (lcjch <= 0 || dd::ns(lcjch) < 3) return 0;
  const int lcjce = LQ(lcjch - 3);
  if (lcjce <= 0 || dd::ns(lcjce) < s) return 0;
  const int lcjsh = LQ(lcjce - s);
  if (lcjsh <= 0 || dd::nd(lcjsh) < 1 || IQ(lcjsh + 1) != nh || dd::ns(lcjsh) < 2) return 0;
  const int lc2 = LQ(lcjsh - 2);
  return lc2 > 0 && dd::nd(lc2) >= nh ? lc2 : 0;
}

// The CT tracks whose hit lists can be read: their number (0 when none).
int track_count() {
  const int lcd = dd::link(rev(), 4);
  const int lct = dd::link(lcd, 4);
  if (lcd <= 0 || lct <= 0) {
    REPORT("DDCJPK", 5, Severity::info, "Unable to store track pointers for CJ hits");
    return 0;
  }
  int n = dd::ns(lct);
  if (n > (1 << kTrackBits) - 1) {
    REPORT("DDCJPK", 4, Severity::warning, "Too many CT tracks to store, truncating");
    n = (1 << kTrackBits) - 1;
  }
  for (int i = 1; i <= n; ++i) {
    const int ts = LQ(lct - i);
    const int th = ts > 0 && dd::nd(ts) >= 40 ? dd::link(ts, 1) : 0;
    if (th <= 0 || dd::nd(th) != IQ(ts + 4) + 2) {
      REPORT("DDCJPK", 30, Severity::warning, "LCTTS/LCTTH bank missing/corrupt - cant store CT");
      REPORT("DDCJPK", 5, Severity::info, "Unable to store track pointers for CJ hits");
      return 0;
    }
  }
  return n;
}

struct Sector {
  int bank = 0, nh = 0;
};

// The online part; false when the writer overflowed.
void online(Out& out) {
  int iret = 0;
  DDCJP4(iret);
  int32_t carried = 0;
  DDOPFP(carried);
  const int lo4 = CJONDD.I(3);
  const bool built = lo4 > 0 && lo4 != carried;
  bool ok = false;
  if (iret == 0 && lo4 > 0) {
    ok = true;
    if (dd::ns(lo4) != kEntries) {
      REPORT("DDCJPK", 19, Severity::warning,
             fortran::format("Cannot store online pat rec info, CJDD4 has", I(6, dd::ns(lo4)), "links"));
      ok = false;
    } else if (dd::nd(lo4) != kEntries) {
      REPORT("DDCJPK", 20, Severity::warning,
             fortran::format("Cannot store online pat rec info, CJDD4 has", I(6, dd::nd(lo4)), "data words"));
      ok = false;
    } else {
      for (int k = 1; k <= kEntries && ok; ++k) {
        if (IQ(lo4 + k) <= 0) continue;
        const int l = LQ(lo4 - k);
        if (l <= 0) {
          REPORT("DDCJPK", 21, Severity::warning,
                 fortran::format("Cannot store online pat rec info, daughter bank", I(6, k), " absent"));
          ok = false;
        } else if (dd::nd(l) < 1) {
          REPORT("DDCJPK", 22, Severity::warning,
                 fortran::format("Cannot store online pat rec info, daughter bank", I(6, k), " empty"));
          ok = false;
        }
      }
    }
  } else if (iret == 0) {
    REPORT("DDCJPK", 18, Severity::warning, "Cannot store online pat rec info, no CJDD4 bank");
  } else if (iret != 1) {
    REPORT("DDCJPK", 17, Severity::warning, fortran::format("Cant store online pat rec info, DDCJP4 retcod=", I(6, iret)));
  }
  out.put(ok ? 1 : 0, 1);
  if (ok) {
    for (int k = 1; k <= kEntries; ++k) {
      const int n = IQ(lo4 + k);
      if (n > 32) REPORT("DDCJPK", 23, Severity::error, fortran::format("Absurd # bits requested for online patrec pointer:", I(6, n)));
      if (n < 1 || n > 32) {
        out.put(0, 1);
        continue;
      }
      const int l = LQ(lo4 - k);
      int nv = dd::nd(l);
      if (nv > 65535) {
        REPORT("DDCJPK", 24, Severity::warning, "Too many patrec hits in sector, truncating");
        nv = 65535;
      }
      out.put(1, 1);
      out.put(n - 1, 5);
      out.put(nv, 16);
      const uint32_t high = n == 32 ? 0u : ~((1u << n) - 1u);
      for (int i = 1; i <= nv; ++i) {
        uint32_t v = static_cast<uint32_t>(IQ(l + i));
        if (v & high) {
          REPORT("DDCJPK", 25, Severity::error, "Invalid online patrec pointer, zeroing");
          v = 0;
        }
        out.put(v, n);
      }
    }
  }
  // The event's own CJO4 (carried over from its dense data) stays with it.
  if (built && CJONDD.I(3) > 0) MZDROP(ixstor(), CJONDD.I(3), " ");
  CJONDD.I(1) = 0;
}

}  // namespace

void DDWINI(int iword, int ibit) {
  PTROUT() = iword;
  BITOUT() = ibit;
}

void DDCJEX() {
  dd::debug(1, " ENTERING DDCJEX");
  CJDPAR.I(53) = kSectors;
  services.JCPACK("U");
}

void DDCJPK() {
  dd::debug(1, " ENTERING DDCJPK");
  const int exp = dd::experiment(), run = dd::run();
  const bool mc = exp >= 1000, real = !mc;
  const bool w1 = exp == 1 && run >= 1419 && run <= 1974;
  const bool w2 = exp == 1 && run >= 1419 && run <= 1756;
  const int lex = dd::link(rev(), 1);
  const int lmc = dd::link(lex, 2);
  RCLINK.I(lk::kEX) = lex;
  RCLINK.I(lk::kMC) = lmc;
  // An MC bank without a simulation version (word 7 at 0, as the unpacker
  // books it) is no early simulation: its charges come back as they went.
  const bool early_sim = lmc > 0 && dd::nd(lmc) >= 7 && IQ(lmc + 7) >= 1 && IQ(lmc + 7) < 123;
  const int qscale = early_sim ? 3 * kChargeScale : kChargeScale;

  const int lra = dd::link(da(), 2);
  if (lra <= 0) {
    REPORT("DDCJPK", 1, Severity::warning, "No CJRA bank present");
    return;
  }
  const int ldg = dd::ns(lra) >= 6 && LQ(lra - 6) > 0 ? LQ(lra - 6) : (dd::ns(lra) >= 3 ? LQ(lra - 3) : 0);
  if (ldg <= 0) {
    REPORT("DDCJPK", 2, Severity::warning, "No CJDG bank present");
    return;
  }
  const int iblk = dd::open_block(kCode, kScheme);
  Out out;
  const uint32_t pedcode = dd::nd(ldg) > 3 ? (static_cast<uint32_t>(IQ(ldg + 4)) >> 17) & 3u : 0u;
  const bool pedestals = pedcode == 1 || pedcode == 2;

  // The sectors packed, at most 10,000 digits each.
  std::vector<int> packed;
  Sector sec[kSectors + 1];
  int total = 0;
  for (int s = 1; s <= kSectors; ++s) {
    const int l = dd::ns(ldg) >= s ? LQ(ldg - s) : 0;
    if (l <= 0 || dd::nd(l) < 1 || IQ(l + 1) <= 0) continue;
    if (pedestals && dd::link(l, 14) <= 0) REPORT("DDCJPK", 30, Severity::warning, "Pedestal bank expected but not found");
    if (dd::ns(l) < 7) continue;
    bool filled = true;
    for (int j = 3; j <= 7; ++j) filled = filled && LQ(l - j) > 0;
    if (!filled) continue;
    const int nh = IQ(l + 1);
    bool holds = true;
    for (int j = 3; j <= 7; ++j) holds = holds && dd::nd(LQ(l - j)) >= std::min(nh, kMaxSectorDigits);
    if (!holds) {
      REPORT("DDCJPK", 31, Severity::error,
             fortran::format("CJ sector", I(3, s), " item banks shorter than its", I(6, nh), " digits, left out"));
      continue;
    }
    sec[s].bank = l;
    sec[s].nh = std::min(nh, kMaxSectorDigits);
    packed.push_back(s);
    total += sec[s].nh;
  }
  if (total > kMaxDigits) {
    REPORT("DDCJPK", 3, Severity::error, fortran::format("Likely CJ star event: # hits=", I(10, total), ", suppressing CJ packing"));
    DDKILL(kCode, iblk, 0);
    return;
  }
  const int nsec = static_cast<int>(packed.size());
  out.word(iblk, 12, nsec, 5);

  const int ntrk = track_count();
  out.word(iblk + 1, 1, ntrk, kTrackBits);

  // Header sections, each on its own words.
  int at = iblk + 2;
  DDWINI(at, 1);
  {
    const bool short_dg = dd::nd(ldg) < 3;
    if (short_dg && real) REPORT("DDCJPK", 6, Severity::error, "Too few words in CJDG bank, assuming zero");
    for (int i = 1; i <= kDigitHeaderWords; ++i) out.put(!short_dg && i <= dd::nd(ldg) ? IQ(ldg + i) : 0, 32);
  }
  if (dd::nd(lra) < kRawWords && real && run >= 1975)
    REPORT("DDCJPK", 7, Severity::warning, "Too few words in CJRA bank, assuming zero");
  for (int i = 1; i <= kRawWords; ++i) out.put(i <= dd::nd(lra) ? IQ(lra + i) : 0, 32);
  {
    const int lht = dd::ns(lra) >= 4 ? LQ(lra - 4) : 0;
    const int nht = lht > 0 && dd::ns(lht) == 0 && (dd::nd(lht) == 5 || dd::nd(lht) == 65) ? dd::nd(lht) : 0;
    if (nht == 0 && real && run >= 1975) REPORT("DDCJPK", 8, Severity::error, "Unable to store CJHT info");
    out.put(nht, 32);
    for (int i = 1; i <= nht; ++i) out.put(IQ(lht + i), 32);
  }
  const int dir = PTROUT();

  // The CT track using each digit, signed by the side of its solution.
  std::vector<std::vector<int32_t>> ptrs(kSectors + 1);
  if (ntrk > 0) {
    for (int s : packed) ptrs[static_cast<size_t>(s)].assign(static_cast<size_t>(sec[s].nh), 0);
    const int lct = LQ(LQ(rev() - 4) - 4);
    for (int i = 1; i <= ntrk; ++i) {
      const int ts = LQ(lct - i), th = LQ(ts - 1);
      for (int k = 1; k <= IQ(ts + 4); ++k) {
        int32_t a = 0, b = 0, c = 0;
        DDCTDC(kCode, IQ(th + k), a, b, c);
        if (a < 1 || a > kSectors) continue;
        std::vector<int32_t>& p = ptrs[static_cast<size_t>(a)];
        const int nh = static_cast<int>(p.size());
        if (b < 1 || b > nh) {
          REPORT("DDCJPK", 9, Severity::error, fortran::format("CT track hit index=", I(6, b), ", shd be 1-", I(6, nh)));
          continue;
        }
        int32_t& slot = p[static_cast<size_t>(b - 1)];
        if (slot != 0)
          REPORT("DDCJPK", 10, Severity::warning,
                 fortran::format("Mult. tracks for CJ sec/hit=", I(3, a), "/", I(6, b), ", trks=", I(8, slot),
                                 I(8, i * c)));
        slot = i * c;
      }
    }
  }

  // The sectors' bit streams behind the directory.
  DDWINI(dir + nsec, 1);
  const uint32_t* quality = w2 ? kQualityEarly : kQuality;
  const int nquality = w2 ? 6 : 4;
  for (int k = 0; k < nsec && !out.overflow; ++k) {
    const int s = packed[static_cast<size_t>(k)];
    const int l = sec[s].bank, nh = sec[s].nh;
    if (BITOUT() != 1) DDWNXT();
    const int p = PTROUT();
    const int ln = LQ(l - 3), lt = LQ(l - 4), lz = LQ(l - 5), lq = LQ(l - 6), lf = LQ(l - 7);
    // Digits by wire, in digit order within a wire.
    std::vector<int> order;
    order.reserve(static_cast<size_t>(nh));
    int count[kWires + 1] = {};
    for (int d = 1; d <= nh; ++d) {
      const int32_t w = IQ(ln + d);
      if (w < 1 || w > kWires) {
        REPORT("DDCJPK", 11, Severity::error, fortran::format("Invalid CJ wire number:", I(6, w)));
        continue;
      }
      ++count[w];
      order.push_back(d);
    }
    std::stable_sort(order.begin(), order.end(), [ln](int x, int y) { return IQ(ln + x) < IQ(ln + y); });
    const int nhit = static_cast<int>(order.size());
    const int mode = nhit < 23 ? 1 : 2;
    out.put(nhit, 16);
    if (nhit > 0) {
      if (mode == 2)
        for (int w = 1; w <= kWires; ++w) out.put(count[w] > 0 ? 1 : 0, 1);
      const int lx = dd::ns(l) >= 13 ? LQ(l - 13) : 0;
      const bool delta = lx > 0 && dd::nd(lx) == IQ(l + 1);
      out.put(delta ? 1 : 0, 1);
      const int lc2 = mc ? cheat_bank(s, IQ(l + 1)) : 0;
      if (mc) out.put(lc2 > 0 ? 1 : 0, 1);
      const int lp = pedestals && dd::ns(l) >= 14 ? LQ(l - 14) : 0;
      int prev = 0;
      for (int d : order) {
        const int32_t w = IQ(ln + d);
        if (mode == 1)
          out.put(w, 8);
        else
          out.put(w == prev ? 1 : 0, 1);
        prev = w;
        if (ntrk > 0) {
          const int32_t t = ptrs[static_cast<size_t>(s)][static_cast<size_t>(d - 1)];
          out.put(t < 0 ? -t : t, kTrackBits);
          out.put(t < 0 ? 1 : 0, 1);
        }
        const uint32_t flag = static_cast<uint32_t>(IQ(lf + d));
        int64_t c = code_of(IQ(lt + d), kTimeOffset, kTimeScale);
        if (c != peg(c, kTimeBits)) range_warning(13, "time", c, kTimeBits);
        out.put(peg(c, kTimeBits), kTimeBits);
        double z = IQ(lz + d);
        if (w1) {
          const bool b12 = flag & (1u << 11), b13 = flag & (1u << 12);
          if (b12 && !b13) z = -2500;
          if ((!b12 && b13) || (b12 && b13 && IQ(lq + d) == 0)) z = 2500;
        }
        c = code_of(z, kZOffset, kZScale);
        if (c != (int64_t{1} << kZBits) && c != peg(c, kZBits)) range_warning(14, "z", c, kZBits);
        out.put(peg(c, kZBits), kZBits);
        c = code_of(IQ(lq + d), 0, qscale);
        if (c != peg(c, kChargeBits)) range_warning(15, "charge", c, kChargeBits);
        out.put(peg(c, kChargeBits), kChargeBits);
        if (pedestals) {
          // A missing pedestal bank gives zero pedestals.
          const uint32_t ped = lp > 0 && d <= dd::nd(lp) ? static_cast<uint32_t>(IQ(lp + d)) : 0u;
          out.put(ped & 0x7F, 7);
          out.put((ped >> 8) & 0x7F, 7);
        }
        if (delta) {
          c = code_of(IQ(lx + d), kDeltaOffset, kDeltaScale);
          if (c != peg(c, kDeltaBits) && (flag & 0x18000u) == 0) range_warning(16, "del time", c, kDeltaBits);
          out.put(peg(c, kDeltaBits), kDeltaBits);
        }
        uint32_t q = 0;
        for (int b = 0; b < nquality; ++b)
          if (flag & quality[b]) q |= 1u << b;
        out.put(q, nquality);
        const int f = static_cast<int>((flag >> 6) & 31u);
        out.put(f >= 1 && f <= 19 ? std::max(f - 4, 1) : 0, 4);
        if (lc2 > 0) {
          int32_t m = IQ(lc2 + d);
          if (m > 510 || m < 0) {
            REPORT("DDCJPK", 91, Severity::warning, fortran::format("MC track index out of range:", I(10, m)));
            m = 0;
          }
          out.put(m, kMcBits);
        }
      }
    }
    out.word(dir + k, 1, static_cast<int32_t>(static_cast<uint32_t>(s) | static_cast<uint32_t>(mode) << 8 |
                                              static_cast<uint32_t>(p - iblk) << 16), 32);
  }

  if (real && !out.overflow) online(out);
  if (out.overflow) {
    DDKILL(kCode, iblk, 1);
    return;
  }
  dd::close_block(kCode, iblk, "CJ");
}

void DDCJF4(int32_t& l) {
  l = 0;
  const int lra = dd::link(da(), 2);
  if (lra <= 0 || dd::link(lra, 3) <= 0) return;
  const int lpe = dd::link(lra, 8);
  l = dd::link(lpe, 25);
}

void DDOPBR(int nwords, const int32_t* hitwd, int maxseg, int& nseg, int& nout, int32_t* segsec, int32_t* segfirst,
            int32_t* wire, int32_t* hitno) {
  if (nwords < 1 || maxseg < 1) return;
  nseg = 0;
  nout = 0;
  int cur_sector = 0, cur_side = -1, dir = 0, last_wire = 0;
  for (int i = 0; i < nwords; ++i) {
    const uint32_t h = static_cast<uint32_t>(hitwd[i]);
    if (h == 0) continue;
    const int side = static_cast<int>(h & 7u), sector = static_cast<int>((h >> 3) & 31u);
    const int hit = static_cast<int>((h >> 9) & 0x1FFFu), w = static_cast<int>((h >> 23) & 0xFFu);
    if (side >= 2 || w < 1 || w > kWires || hit <= 0) continue;
    bool fresh = nseg == 0 || sector != cur_sector || side != cur_side;
    if (fresh && (sector < 1 || sector > kSectors)) continue;
    if (!fresh && w != last_wire) {
      const int step = w > last_wire ? 1 : -1;
      if (dir == 0)
        dir = step;
      else if (step != dir)
        fresh = true;
    }
    if (fresh) {
      if (nseg == maxseg) return;
      segsec[nseg] = side == 1 ? -sector : sector;
      segfirst[nseg] = nout + 1;
      ++nseg;
      cur_sector = sector;
      cur_side = side;
      dir = 0;
    }
    wire[nout] = w;
    hitno[nout] = hit;
    ++nout;
    last_wire = w;
  }
}

void DDCJP4(int& iret) {
  MZLINT(ixstor(), "/CJONDD/", CJONDD.I(1), CJONDD.I(3), CJONDD.I(3));
  iret = 0;
  int32_t carried = 0;
  DDOPFP(carried);
  if (carried > 0) {
    CJONDD.I(3) = carried;
    return;
  }
  auto give_up = [&](int r) {
    CJONDD.I(1) = 0;
    iret = r;
  };
  int32_t lop = 0;
  DDCJF4(lop);
  if (lop <= 0 || dd::nd(lop) < 1) return give_up(1);
  const int nt = IQ(lop + 1);
  if (nt < 1) return give_up(1);
  if (nt > 127) return give_up(4);
  const int lp4 = dd::link(lop, 1), lhw = dd::link(lop, 2), lt4 = dd::link(lop, 3);
  if (lp4 <= 0 || lhw <= 0) return give_up(1);
  const int ldg = dd::link(dd::link(da(), 2), 3);
  if (ldg <= 0) return give_up(8);

  // Everything is worked out first; the banks are booked at the end.
  int nh[kSectors + 1] = {};
  for (int s = 1; s <= kSectors; ++s) {
    const int l = dd::link(ldg, s);
    if (l > 0 && dd::nd(l) >= 1 && IQ(l + 1) > 0) nh[s] = IQ(l + 1);
  }
  std::vector<std::vector<int32_t>> a4(kSectors + 1);
  for (int s = 1; s <= kSectors; ++s) a4[static_cast<size_t>(s)].assign(static_cast<size_t>(nh[s]), 0);
  int counter[kSectors + 1] = {};
  std::vector<int32_t> h4 = {nt};
  constexpr int kMaxHits = 400, kMaxSeg = 48;
  int32_t hw[kMaxHits], segsec[kMaxSeg], segfirst[kMaxSeg], wires[kMaxHits], hits[kMaxHits];
  for (int i = 1; i <= nt; ++i) {
    int n = dd::nd(lop) >= 1 + i ? IQ(lop + 1 + i) : 0;
    n = std::clamp(n, 0, kMaxHits);
    const int first = dd::nd(lp4) >= 1 + i ? IQ(lp4 + 1 + i) : 0;
    for (int k = 0; k < n; ++k) {
      const int pos = first + k;
      hw[k] = pos >= 1 && pos <= dd::nd(lhw) ? IQ(lhw + pos) : 0;
    }
    int nseg = 0, nout = 0;
    DDOPBR(n, hw, kMaxSeg, nseg, nout, segsec, segfirst, wires, hits);
    h4.push_back(nseg);
    for (int g = 0; g < nseg; ++g) {
      const int s = segsec[g] < 0 ? -segsec[g] : segsec[g];
      const int h0 = segfirst[g] - 1, h1 = g + 1 < nseg ? segfirst[g + 1] - 1 : nout;
      const int number = ++counter[s];
      int inside = 0;
      for (int h = h0; h < h1; ++h) {
        if (hits[h] >= 1 && hits[h] <= nh[s]) {
          a4[static_cast<size_t>(s)][static_cast<size_t>(hits[h] - 1)] = number;
          ++inside;
        }
      }
      const bool falling = h1 - h0 >= 2 && wires[h0 + 1] < wires[h0];
      h4.push_back(segsec[g] + 32);
      h4.push_back(number & 0x7F);
      h4.push_back(inside / 64 + (falling ? 32 : 0));
      h4.push_back(inside % 64);
    }
  }
  int width[kEntries + 1] = {};
  for (int s = 1; s <= kSectors; ++s) {
    if (counter[s] >= 64) return give_up(8);
    while ((1 << width[s]) <= counter[s]) ++width[s];
  }
  width[25] = 7;
  width[26] = 32;

  std::vector<int32_t> f4;
  if (lt4 > 0) {
    const int32_t q = IQ(lp4 + 1);
    auto p = [&](int i, int k) {
      const int w = 18 * (i - 1) + k;
      return w <= dd::nd(lt4) ? Q(lt4 + w) : 0.0f;
    };
    auto field = [](float v, int64_t top) {
      const double x = std::trunc(static_cast<double>(v));
      if (!(x > 0)) return 0u;  // negative or not a number
      return static_cast<uint32_t>(x > static_cast<double>(top) ? static_cast<double>(top) : x);
    };
    for (int i = 1; i <= nt; ++i) {
      const float phi = std::atan2(p(i, 4), p(i, 3));
      const uint32_t w1 = field(phi / 0.0000968f + 32768.0f, 65535) << 16 | field(p(i, 5) / 2E-7f + 32768.0f, 65535);
      uint32_t d0 = field((p(i, 4) * p(i, 1) - p(i, 3) * p(i, 2)) / 0.05f + 2048.0f, 4095);
      uint32_t np = field(p(i, 12) + 256.0f, 511);
      if (q < 1) d0 = 4095, np = 511;
      const uint32_t th = field(std::atan2(p(i, 14), p(i, 13)) / 0.0031f + 1024.0f, 2047);
      f4.push_back(static_cast<int32_t>(w1));
      f4.push_back(static_cast<int32_t>(d0 << 20 | np << 11 | th));
    }
    f4.push_back(q);
  }

  // Addresses are taken again after each booking.
  auto book = [](int j, const char* name, const std::vector<int32_t>& w) {
    int32_t l = 0, lsup = CJONDD.I(3);
    MZBOOK(ixevent(), l, lsup, -j, name, 0, 0, static_cast<int>(w.size()), 2, 0);
    for (size_t k = 0; k < w.size(); ++k) IQ(l + 1 + static_cast<int>(k)) = w[k];
  };
  MZBOOK(ixevent(), CJONDD.I(3), CJONDD.I(3), 1, "CJO4", kEntries, kEntries, kEntries, 2, 0);
  for (int k = 1; k <= kEntries; ++k) IQ(CJONDD.I(3) + k) = width[k];
  for (int s = 1; s <= kSectors; ++s)
    if (nh[s] > 0) book(s, "CJA4", a4[static_cast<size_t>(s)]);
  book(25, "CJH4", h4);
  if (lt4 <= 0) {
    iret = 2;
    return;
  }
  book(26, "CJF4", f4);
}
