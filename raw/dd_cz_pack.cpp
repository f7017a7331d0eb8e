// The Z-chamber block (code 3, scheme 10): the raw header words, the track
// numbers of every hit, then the FADC clusters, the online digits or the
// simulated hit groups; and the preparation of the clusters before packing.
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <vector>

#include "fortran/format.hpp"
#include "framework/blocks.hpp"
#include "framework/framework.hpp"
#include "raw/dd.hpp"
#include "raw/raw.hpp"
#include "tracking/central/cz/cz.hpp"
#include "zebra/zebra.hpp"

namespace {

using fortran::I;

constexpr int kCode = 3, kScheme = 10;
constexpr int kTimeBits = 16, kChargeBits = 16, kTrackBits = 8, kYBits = 16, kZBits = 16, kEBits = 12;
constexpr int kMaxGroups = 576, kMaxOnline = 6096, kPerChannel = 50, kGroupField = 255, kHitField = 1023;
// The clusters hang under CZRA from this Z-chamber version on.
constexpr int kClustersUnderRaw = 314;

constexpr int kSubLinks[9] = {1, 2, 4, 5, 6, 7, 13, 15, 19};
enum Sub { kX, kY, kR, kL, kU, kV, kW, kQ, kO };

int slink(int l, int j) { return l > 0 && dd::ns(l) >= j ? LQ(l - j) : 0; }
int partner(int p) { return ((p - 1) / 4) % 2 == 0 ? p + 4 : p - 4; }

// The Z-chamber version word; this system's when the package did not enter one.
int cz_version() {
  const int g = crver_group("CZ");
  const int v = g > 0 ? CRVER.I(4 * (g - 1) + 1) : 0;
  return v > 0 ? v : 332;
}

// INT(x) of a REAL, kept inside the integer range.
int64_t fint(float x) {
  if (!(x > -2.0e9f)) return -2000000000;
  if (!(x < 2.0e9f)) return 2000000000;
  return static_cast<int64_t>(x);
}
int32_t clamp(int64_t v, int nbits) {
  const int64_t top = (int64_t{1} << nbits) - 1;
  return static_cast<int32_t>(std::clamp<int64_t>(v, 0, top));
}

// Track numbers of every hit of the group directory, then the directory's lists.
void track_pointers() {
  constexpr int nmax = (1 << kTrackBits) - 1;
  const int lcd = dd::link(RCLINK.I(lk::kREV), 4), lct = dd::link(lcd, 4);
  int ntrk = 0;
  if (lcd <= 0 || lct <= 0) {
    REPORT("DDCZPK", 28, Severity::info, "Unable to store track pointers for CZ hits");
  } else {
    ntrk = dd::ns(lct);
    if (ntrk > nmax) {
      REPORT("DDCZPK", 27, Severity::warning, "Too many CT tracks to store, truncating");
      ntrk = nmax;
    }
    for (int i = 1; i <= ntrk; ++i) {
      const int ts = LQ(lct - i), th = slink(ts, 1);
      if (ts <= 0 || dd::nd(ts) < 40 || th <= 0 || dd::nd(th) != IQ(ts + 4) + 2) {
        REPORT("DDCZPK", 70, Severity::warning, "LCTTS/LCTTH bank missing/corrupt - cant store CT");
        REPORT("DDCZPK", 28, Severity::info, "Unable to store track pointers for CZ hits");
        ntrk = 0;
      }
    }
  }
  const int ldir = slink(dd::link(lcd, 3), 1);
  int ng = ldir > 0 && dd::nd(ldir) >= 1 ? IQ(ldir + 1) : -1;
  bool dir_ok = ng >= 0 && dd::ns(ldir) >= ng && dd::nd(ldir) >= 2 * ng + 1;
  for (int g = 1; dir_ok && g <= ng; ++g)
    if (LQ(ldir - g) <= 0 || dd::nd(LQ(ldir - g)) < 1) dir_ok = false;
  if (!dir_ok) {
    if (ntrk > 0) REPORT("DDCZPK", 29, Severity::warning, "Missing intermediate CZ banks needed for pointers");
    ntrk = ng = 0;
  }
  DDADD(ntrk, kTrackBits);
  if (ntrk == 0) return;
  // The group count has 8 bits: hits of later groups carry no tracks.
  if (ng > kGroupField) {
    REPORT("DDCZPK", 56, Severity::warning,
           fortran::format("Too many CZ groups for track pointers:", I(6, ng), ", keeping", I(4, kGroupField)));
    ng = kGroupField;
  }
  std::vector<int> nhg(static_cast<size_t>(ng) + 1, 0);
  std::vector<std::vector<std::array<int, 4>>> table(static_cast<size_t>(ng) + 1);
  for (int g = 1; g <= ng; ++g) {
    nhg[g] = std::clamp(IQ(LQ(ldir - g) + 1), 0, kHitField);
    table[g].assign(static_cast<size_t>(nhg[g]) + 1, {0, 0, 0, 0});
  }
  for (int i = 1; i <= ntrk; ++i) {
    const int ts = LQ(lct - i), th = LQ(ts - 1);
    const int count = IQ(ts + 4), n = std::min(IQ(ts + 7), count);
    if (n <= 0) continue;
    // From the first of the last n codes on, round to the first code.
    int entries = 0;
    for (int k = 0; k < count && entries < n; ++k) {
      const int idx = (count - n + k) % count + 1;
      int32_t a = 0, b = 0, c = 0;
      DDCTDC(3, IQ(th + idx), a, b, c);
      if (a < 1 || a > ng) continue;
      if (b < 1 || b > nhg[a]) {
        REPORT("DDCZPK", 30, Severity::error, fortran::format("CT hit has CZ hit index=", I(6, b), ", shd be 1-", I(6, nhg[a])));
        continue;
      }
      std::array<int, 4>& e = table[a][b];
      if (e[0] >= 3) {
        REPORT("DDCZPK", 31, Severity::warning, "Too many CT tracks assoc to same CZ hit");
        continue;
      }
      e[++e[0]] = i;
      ++entries;
    }
  }
  DDADD(ng, 8);
  for (int g = 1; g <= ng; ++g) {
    DDADD(nhg[g], 10);
    for (int h = 1; h <= nhg[g]; ++h) {
      const std::array<int, 4>& e = table[g][h];
      DDADD(e[0], 2);
      for (int t = 1; t <= e[0]; ++t) DDADD(e[t], kTrackBits);
    }
  }
}

// One cluster record, or false (with the message) when the cluster is left out.
bool cluster(int lud, int c) {
  const int lua = dd::link(lud, c);
  if (lua <= 0) {
    REPORT("DDCZPK", 41, Severity::error, "Missing CZUA bank for CZ cluster");
    return false;
  }
  if (dd::nd(lua) != 25) {
    REPORT("DDCZPK", 42, Severity::error, fortran::format("Number of CZUA words=", I(4, dd::nd(lua)), " expected 25"));
    return false;
  }
  const int ndig = IQ(lua + 1);
  if (ndig < 1 || ndig > 127) {
    REPORT("DDCZPK", 43, Severity::error, fortran::format("Invalid number of CZ digits in cluster:", I(6, ndig)));
    return false;
  }
  int sb[7] = {};
  for (int j = 1; j <= 6; ++j) {
    sb[j] = slink(lua, j);
    if (sb[j] <= 0) {
      REPORT("DDCZPK", 44, Severity::error, fortran::format(" CZUD link", I(3, j), " = ", I(8, sb[j])));
      return false;
    }
    if (dd::nd(sb[j]) != ndig) {
      REPORT("DDCZPK", 45, Severity::error,
             fortran::format("Invalid size of CZUD link", I(4, j), "=", I(4, dd::nd(sb[j])), " expected", I(4, ndig)));
      return false;
    }
  }
  const int key = IQ(lud + 1 + c), crate = key / 10, set = key % 10;
  if (crate < 1 || crate > 12) {
    REPORT("DDCZPK", 46, Severity::error, fortran::format("Invalid CZ FADC crate number:", I(6, crate), ", shd be 1-12"));
    return false;
  }
  if (set < 1 || set > 4) {
    REPORT("DDCZPK", 47, Severity::error, fortran::format("Invalid CZ FADC set number:", I(6, set), ", shd be 1-4"));
    return false;
  }
  int count[13] = {}, first[13] = {};
  std::vector<int> channel(static_cast<size_t>(ndig) + 1);
  for (int i = 1; i <= ndig; ++i) {
    const int un = IQ(sb[1] + i);
    const int ch = (un - 1) % 12 + 1;
    if (ch < 1 || ch > 12) {
      REPORT("DDCZPK", 48, Severity::error, fortran::format("Invalid FADC channel number:", I(4, ch), ", shd be 1-12"));
      return false;
    }
    if ((un - 1) / 12 + 1 != set) {
      REPORT("DDCZPK", 49, Severity::error,
             fortran::format("Inconsistent set number:", I(4, (un - 1) / 12 + 1), ", expected", I(4, set)));
      return false;
    }
    channel[static_cast<size_t>(i)] = ch;
    if (count[ch]++ == 0) first[ch] = i;
  }
  int kept = 0, mask = 0, over = 0;
  for (int ch = 1; ch <= 12; ++ch) {
    if (count[ch] > kPerChannel) {
      if (over++ == 0)
        REPORT("DDCZPK", 54, Severity::error, "Too many hits on wire - saving maximum");
      else
        REPORT("DDCZPK", 55, Severity::warning, "Another wire with too many hits");
    }
    kept += std::min(count[ch], kPerChannel);
    if (count[ch] > 0) mask |= 1 << (ch - 1);
  }
  for (int ch = 1; ch <= 12; ++ch)
    if (count[ch] != IQ(lua + 13 + ch)) {
      REPORT("DDCZPK", 51, Severity::error,
             fortran::format("Inconsistent hit/wire counts: czua,czun=", I(6, IQ(lua + 13 + ch)), I(6, count[ch])));
      return false;
    }
  for (int ch = 1; ch <= 12; ++ch)
    if (first[ch] != IQ(lua + 1 + ch)) {
      REPORT("DDCZPK", 52, Severity::error, "Inconsistent CZUA starting address pointer");
      return false;
    }
  DDADD(crate, 4);
  DDADD(set - 1, 2);
  DDADD(kept, 7);
  if (ndig > 4) DDADD(mask, 12);
  for (int ch = 1; ch <= 12; ++ch) {
    int n = 0;
    for (int i = first[ch]; i >= 1 && i <= ndig && n < kPerChannel; ++i) {
      if (channel[static_cast<size_t>(i)] != ch) continue;
      if (ndig > 4)
        DDADD(n == 0 ? 0 : 1, 1);
      else
        DDADD(ch, 4);
      ++n;
      for (int v = 1; v <= 4; ++v) {
        const int nbits = v <= 2 ? kTimeBits : kChargeBits;
        const int64_t iv = fint(10.0f * Q(sb[1 + v] + i) + 0.5f), top = (int64_t{1} << nbits) - 1;
        if (iv < 0 || iv > top)
          REPORT("DDCZPK", 53, Severity::error,
                 fortran::format("Value in CZUA subbank", I(3, v), " invalid:", I(6, iv), " shd be 0-", I(8, top)));
        DDADD(clamp(iv, nbits), nbits);
      }
      DDADD(IQ(sb[6] + i), 4);
    }
  }
  return true;
}

// The simulated structure's checks before the block: its directory, group
// banks and quartet table must agree.
bool groups_sound(int lrt, int& ltd) {
  ltd = slink(lrt, 2);
  if (ltd <= 0) {
    REPORT("DDCZPK", 14, Severity::error, "No CZTD bank present");
    return false;
  }
  const int ntgrp = dd::nd(ltd) >= 1 ? IQ(ltd + 1) : 0;
  if (dd::nd(ltd) != 2 * ntgrp + 1) {
    REPORT("DDCZPK", 15, Severity::error,
           fortran::format("Problem with CZTD bank: NTGRP=", I(6, ntgrp), " Ndata=", I(6, dd::nd(ltd))));
    return false;
  }
  // No groups is a sound structure: the unpacker rebuilds it from a block
  // without group records.
  if (ntgrp < 0 || ntgrp > kMaxGroups) {
    REPORT("DDCZPK", 16, Severity::error,
           fortran::format("Invalid number of CZ groups:", I(6, ntgrp), ", expect=1-", I(6, kMaxGroups)));
    return false;
  }
  if (dd::ns(ltd) < ntgrp) {
    REPORT("DDCZPK", 17, Severity::error,
           fortran::format("CZTD has wrong number of links:", I(6, dd::ns(ltd)), ", expected>=", I(6, ntgrp)));
    return false;
  }
  std::vector<int> keys;
  std::vector<std::array<int, 4>> slots;
  for (int g = 1; g <= ntgrp; ++g) {
    const int ltg = LQ(ltd - g);
    if (ltg <= 0) {
      REPORT("DDCZPK", 18, Severity::error, "Missing CZTG bank");
      return false;
    }
    if (dd::nd(ltg) != 13) {
      REPORT("DDCZPK", 19, Severity::error, fortran::format("CZTG has wrong # of data words:", I(6, dd::nd(ltg)), ", expect 13"));
      return false;
    }
    const int icpc = IQ(ltd + 1 + g), p1 = (icpc % 1000) / 10, p2 = icpc % 10;
    if (p1 < 1 || p1 > 24 || p2 < 1 || p2 > 8) {
      REPORT("DDCZPK", p1 < 1 || p1 > 24 ? 20 : 21, Severity::error,
             fortran::format("CZTD has bad panel:", I(6, p1 < 1 || p1 > 24 ? p1 : p2), ", expect=1-24",
                             ", ICPC=", I(6, icpc)));
      return false;
    }
    const int key = std::min(p2, partner(p2)) + 10 * std::min(p1, partner(p1));
    size_t n = 0;
    while (n < keys.size() && keys[n] != key) ++n;
    if (n == keys.size()) keys.push_back(key), slots.push_back({0, 0, 0, 0});
    slots[n][(partner(p2) < p2 ? 1 : 0) + (partner(p1) < p1 ? 2 : 0)] = g;
  }
  const int ltm = slink(lrt, 3);
  if (ltm <= 0) {
    REPORT("DDCZPK", 22, Severity::error, "No CZRT bank present");
    return false;
  }
  const int nq = dd::nd(ltm) >= 1 ? IQ(ltm + 1) : -1;
  if (nq < 0 || dd::nd(ltm) != 4 * nq + 1) {
    REPORT("DDCZPK", 23, Severity::error, fortran::format("Bad CZTM bank: IQ(L+1)=", I(6, nq), " Ndata=", I(6, dd::nd(ltm))));
    return false;
  }
  if (nq != static_cast<int>(keys.size())) {
    REPORT("DDCZPK", 24, Severity::error, "CZTM and CZTD banks inconsistent");
    return false;
  }
  for (int n = 0; n < nq; ++n)
    for (int k = 0; k < 4; ++k)
      if (IQ(ltm + 2 + 4 * n + k) != slots[static_cast<size_t>(n)][static_cast<size_t>(k)]) {
        REPORT("DDCZPK", 25, Severity::error, "CZTM and CZTD cluster indices inconsistent");
        return false;
      }
  return true;
}

// The group records: each hit once, in the group not above its partner's.
int group_records(int ltd) {
  const int ntgrp = IQ(ltd + 1);
  constexpr float ny = static_cast<float>((1 << kYBits) - 1), nz = static_cast<float>((1 << kZBits) - 1);
  auto code = [](float v, float n, int nbits) { return clamp(fint(n * (v + 25.0f) / 50.0f + 0.5f), nbits); };
  int records = 0;
  for (int g = 1; g <= ntgrp; ++g) {
    const int ltg = LQ(ltd - g), nh = IQ(ltg + 1);
    int sb[9] = {};
    bool missing = false, short_bank = false;
    for (int k = 0; k < 9; ++k) {
      sb[k] = slink(ltg, kSubLinks[k]);
      if (sb[k] <= 0)
        missing = true;
      else if (dd::nd(sb[k]) != nh)
        short_bank = true;
    }
    if (missing) {
      REPORT("DDCZPK", 32, Severity::warning, "Missing subbank(s) hanging from CZTG");
      continue;
    }
    if (short_bank) {
      REPORT("DDCZPK", 33, Severity::error, "Inconsistent subbank(s) hanging from CZTG");
      continue;
    }
    const int icpc = IQ(ltd + 1 + g);
    int written = 0, count_word = 0, count_bit = 0;
    for (int h = 1; h <= nh; ++h) {
      const int wire = IQ(sb[kW] + h);
      if (wire < 1 || wire > 6) {
        REPORT("DDCZPK", 34, Severity::error, fortran::format("Invalid CZ wire number:", I(6, wire), ", shd be 1-6"));
        continue;
      }
      const int pg = IQ(sb[kO] + h) / 1000;
      if (pg < 1 || pg > ntgrp) {
        REPORT("DDCZPK", 35, Severity::error, fortran::format("Invalid CZ partner grp:", I(6, pg), ", shd be 1-", I(6, ntgrp)));
        continue;
      }
      if (pg < g) continue;
      if (written == kGroupField) {
        REPORT("DDCZPK", 36, Severity::error, "Too many digits in CZ group");
        continue;
      }
      if (written == 0) {
        DDADD((icpc % 1000) / 10, 5);
        DDADD(icpc % 10 - 1, 3);
        count_word = PTROUT(), count_bit = BITOUT();
        DDADD(0, 8);
        ++records;
      }
      ++written;
      DDADD(wire, 3);
      DDADD(code(Q(sb[kY] + h), ny, kYBits), kYBits);
      DDADD(code(Q(sb[kR] + h), nz, kZBits), kZBits);
      DDADD(code(Q(sb[kL] + h), nz, kZBits), kZBits);
      if (kEBits > 0) DDADD(clamp(fint(100000.0f * Q(sb[kV] + h) + 0.5f), kEBits), kEBits);
      const float x = Q(sb[kX] + h), xexp = static_cast<float>(wire - 1) * 0.4f - 1.0f;
      if (std::fabs(x - xexp) > 0.001f)
        REPORT("DDCZPK", 37, Severity::error,
               fortran::format("Unexpected CZ x-coordinate:", fortran::E(14, 6, x), ", expected",
                               fortran::E(14, 6, xexp)));
      const float u = Q(sb[kU] + h);
      if (std::fabs(u - 1.75f) > 0.001f)
        REPORT("DDCZPK", 38, Severity::error,
               fortran::format("Unexpected CZ y-error:", fortran::E(14, 6, u), ", expected", fortran::E(14, 6, 1.75)));
      if (IQ(sb[kQ] + h) != 15)
        REPORT("DDCZPK", 40, Severity::error,
               fortran::format("Unexpected CZ quality flag:", fortran::Z(8, static_cast<uint32_t>(IQ(sb[kQ] + h))),
                               " expected F"));
    }
    if (written > 0) DDWRIT(count_word, count_bit, written, 8);
  }
  return records;
}

// A simulated CZRA read out as FADC crates (link 1), or with the clusters
// made of them (link 4), without the simulated hit groups (link 3).
bool fadc_simulation(int lra) {
  return lra > 0 && slink(lra, 3) <= 0 && (slink(lra, 1) > 0 || slink(lra, 4) > 0);
}

}  // namespace

void DDCZPK() {
  dd::debug(1, " ENTERING DDCZPK");
  const int lrev = RCLINK.I(lk::kREV);
  const int lcd = dd::link(lrev, 4), lcz = dd::link(lcd, 3), lda = dd::link(lrev, 3);
  const int lra = slink(lda, 3);
  // A simulated event whose chambers were read out as FADC crates, as the
  // raw-level simulation writes them, has no simulated hit groups: its
  // clusters go as those of real data, the block marked with form 2.
  const bool fadc_sim = dd::simulated() && fadc_simulation(lra);
  const bool sim = dd::simulated() && !fadc_sim;
  enum { kClusters, kOnline, kEmpty } form = kClusters;
  int lud = 0, lru = 0, ltd = 0;
  if (!sim) {
    if (cz_version() < kClustersUnderRaw) {
      if (lcd <= 0) return REPORT("DDCZPK", 6, Severity::error, "CD bank does not exist");
      if (lcz <= 0) return REPORT("DDCZPK", 7, Severity::error, "CZ bank does not exist");
      lud = slink(lcz, 3);
      if (lud <= 0) return REPORT("DDCZPK", 8, Severity::error, "CZUD bank does not exist");
    } else {
      if (lda <= 0) return REPORT("DDCZPK", 2, Severity::warning, "No DA bank present");
      if (lra <= 0) return REPORT("DDCZPK", 3, Severity::warning, "No CZRA bank present");
      lud = dd::ns(lra) > 3 ? LQ(lra - 4) : 0;
      if (lud <= 0) {
        lru = slink(lra, 2);
        if (lru > 0) {
          const int n = dd::nd(lru) >= 1 ? IQ(lru + 1) : -1;
          if (n < 0 || n > kMaxOnline || dd::nd(lru) < 3 * n + 1)
            return REPORT("DDCZPK", 5, Severity::error, "CZRU bank has invalid structure");
          form = kOnline;
        } else if (kScheme < 9) {
          return REPORT("DDCZPK", 4, Severity::warning, "No CZUD or CZRU bank present");
        } else {
          form = kEmpty;
        }
      }
    }
    if (form == kClusters) {
      if (dd::nd(lud) < 1) return REPORT("DDCZPK", 9, Severity::error, "CZUD bank empty");
      const int ncl = IQ(lud + 1);
      if (ncl >= 65535) return REPORT("DDCZPK", 10, Severity::error, "Absurd number of CZ clusters, > 65535");
      if (ncl != dd::nd(lud) - 1)
        return REPORT("DDCZPK", 11, Severity::error,
                      fortran::format("CZ cluster count:", I(4, ncl), " inconsistent with NCZUD:", I(4, dd::nd(lud))));
    }
  } else {
    if (lra <= 0) return REPORT("DDCZPK", 12, Severity::error, "No CZRA bank present");
    const int lrt = slink(lra, 3);
    if (lrt <= 0 || !groups_sound(lrt, ltd)) return;
  }

  const int start = dd::open_block(kCode, kScheme);
  if (fadc_sim) DDWRIT(start, 12, 2, 5);
  const int nra = lra > 0 ? dd::nd(lra) : 0;
  if (nra < 25) REPORT("DDCZPK", 26, Severity::error, fortran::format("CZRA bank has only", I(3, nra), " words, expected >= 25"));
  for (int i = 1; i <= 25; ++i) DDADD(i <= nra ? IQ(lra + i) : 0, 32);
  if (form == kOnline) {
    DDWRIT(start, 12, 1, 5);
    const int n = IQ(lru + 1);
    DDADD(n, 16);
    for (int i = 1; i <= n && PTROUT() <= dd::kBufWords; ++i) {
      const uint32_t c = static_cast<uint32_t>(IQ(lru + 3 * i + 1));
      DDADD(IQ(lru + 3 * i - 1), 32);
      DDADD(IQ(lru + 3 * i), 32);
      DDADD(static_cast<int32_t>(c & 0x3Fu), 6);
      DDADD(static_cast<int32_t>(c >> 16), 16);
    }
  }
  if (form == kClusters) {
    track_pointers();
    if (BITOUT() != 1) DDWNXT();
    const int at = PTROUT();
    const int nbits = sim ? 10 : 16;
    DDADD(0, nbits);
    int records = 0;
    if (sim) {
      records = group_records(ltd);
    } else {
      const int ncl = IQ(lud + 1);
      // An overflowing block goes as a whole when it is closed.
      for (int c = 1; c <= ncl && PTROUT() <= dd::kBufWords; ++c)
        if (cluster(lud, c)) ++records;
    }
    DDWRIT(at, 1, records, nbits);
  }
  dd::close_block(kCode, start, "CZ");
}

void DDCZEX() {
  dd::debug(1, " ENTERING DDCZEX");
  const int lrev = RCLINK.I(lk::kREV);
  if (dd::simulated() && !fadc_simulation(slink(dd::link(lrev, 3), 3))) return;
  if (lrev <= 0 || dd::ns(lrev) < 4) return;
  MZLINT(ixstor(), "/CZLINT/", CZLINT.I(1), CZLINT.I(3), CZLINT.I(13));
  if (dd::link(lrev, 4) <= 0) {
    int32_t l = 0, sup = lrev;
    MZBOOK(ixevent(), l, sup, -4, "CD", 9, 9, 11, 2, 0);
  }
  RCLINK.I(lk::kCD) = LQ(RCLINK.I(lk::kREV) - 4);
  if (dd::link(RCLINK.I(lk::kCD), 3) <= 0) {
    int32_t l = 0, sup = RCLINK.I(lk::kCD);
    MZBOOK(ixevent(), l, sup, -3, "CZ", 10, 10, 10, 2, 0);
  }
  RCLINK.I(lk::kCZ) = LQ(RCLINK.I(lk::kCD) - 3);
  const int lra = slink(dd::link(RCLINK.I(lk::kREV), 3), 3), lcz = RCLINK.I(lk::kCZ);
  CZLINT.I(cz::kLCZRA) = lra;
  for (int j = 1; j <= 3; ++j) CZLINT.I(4 + j) = slink(lra, j);
  CZLINT.I(cz::kLCZUD) = cz_version() >= kClustersUnderRaw ? slink(lra, 4) : slink(lcz, 3);
  for (int j = 1; j <= 4; ++j) CZLINT.I(8 + j) = slink(lcz, j);
  if (lra <= 0 || CZLINT.I(cz::kLFADC) <= 0) return;
  if (CZLINT.I(cz::kLCZFP) == 0) {
    dd::debug(1, " CALLING CZPNTR");
    if (dd::czpntr) dd::czpntr();
  }
  if (CZLINT.I(cz::kLCZUD) == 0) {
    dd::debug(1, " CALLING CZUDIG");
    if (dd::czudig) dd::czudig();
  }
}
