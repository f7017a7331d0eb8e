// The pole-tip calibration step: raw tower and strip words of HPRA become
// the calibrated hit bank HPCA; the two address formats of towers and
// strips and the look-ups into the calibration records.
#include <algorithm>
#include <bit>
#include <climits>
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "calorimetry/hadron/hc.hpp"
#include "calorimetry/hadron/hp.hpp"
#include "fortran/format.hpp"
#include "framework/blocks.hpp"
#include "framework/framework.hpp"
#include "zebra/bank_reads.hpp"
#include "zebra/zebra.hpp"

namespace {

using fortran::I;
using fortran::Z;
using zebra::bank::link;
using zebra::bank::live;
using zebra::bank::nd;

// The working space of the step.
constexpr int kWorkWords = 11000;

// Word of a per-tower real record: 168 S + 21 (sector - 1) + pad.
int tower_word(int s, int sector, int pad) { return 168 * s + 21 * (sector - 1) + pad; }
bool tower_ok(int s, int sector, int pad) { return (s == 0 || s == 1) && sector >= 1 && sector <= 8 && pad >= 1 && pad <= 21; }

}  // namespace

void HPPAKT(int side, int sector, int pad, int& iaddr) { iaddr = side * 1000000 + sector * 1000 + pad; }
void HPUNPT(int iaddr, int& side, int& sector, int& pad) {
  side = iaddr / 1000000, sector = (iaddr / 1000) % 1000, pad = iaddr % 1000;
}
void HPPAKS(int side, int sector, int layer, int strip, int& iaddr) {
  iaddr = side * 1000000 + sector * 100000 + layer * 100 + strip;
}
void HPUNPS(int iaddr, int& side, int& sector, int& layer, int& strip) {
  side = iaddr / 1000000, sector = (iaddr / 100000) % 10, layer = (iaddr / 100) % 100, strip = iaddr % 100;
}
void HPTBUN(int code, int& s, int& sector, int& pad) {
  s = (code >> 15) & 1, sector = (code >> 8) & 0xF, pad = code & 0x3F;
}

void HPSUBP(int s, int sector, int pad, int& iped) {
  const int l = hp::cut_bank(hp::kSubped);
  iped = l != 0 && tower_ok(s, sector, pad) ? zebra::bank::int_part(zebra::bank::rword(l, tower_word(s, sector, pad))) : 0;
}
void HPCRAW(int s, int sector, int pad, float& corr) {
  const int l = hp::cut_bank(hp::kCorraw);
  corr = l != 0 && tower_ok(s, sector, pad) ? zebra::bank::rword(l, tower_word(s, sector, pad)) : 1.0f;
}
void HPCTHR(int s, int sector, int pad, float& thr) {
  const int l = hp::cut_bank(hp::kCutthr);
  thr = l != 0 && tower_ok(s, sector, pad) ? zebra::bank::rword(l, tower_word(s, sector, pad)) : 0.0f;
}
// The dead and hot pads are bit strings from the most significant bit, as
// the records are written back, listed and counted everywhere else.
void HPDDHT(int s, int sector, int pad, int& idead, int& ihot) {
  idead = ihot = 0;
  if (!tower_ok(s, sector, pad)) return;
  const int n = 21 * (sector - 1) + pad;
  if (const int l = hp::cut_bank(hp::kSayded)) idead = hp::string_bit(l, 6 * s + 1, n);
  if (const int l = hp::cut_bank(hp::kSayhot)) ihot = hp::string_bit(l, 6 * s + 1, n);
}

void HPEVTY() {
  const uint32_t w12 = static_cast<uint32_t>(hc::header_word(12));
  const int w37 = std::abs(hc::header_word(37));
  const bool window = w37 >= 9201 && w37 <= 9859;
  int type = 0;
  if (w12 & (1u << 25)) {
    if (window) type = 3;
  } else if (w12 & (1u << 28)) {
    if (window) type = 4;
  } else if (static_cast<uint32_t>(hc::header_word(9)) & (1u << 12)) {
    type = 1;
  } else if ((hc::header_word(11) & 3) == 3) {
    type = 2;
  }
  HPEVNT.I(1) = type;
}

void HPCAL() {
  int32_t& top = RCLINK.I(lk::kHP);
  if (!live(top) && live(RCLINK.I(lk::kHC))) {
    int32_t l = 0;
    MZBOOK(ixevent(), l, RCLINK.I(lk::kHC), -3, "HP  ", 2, 2, 10, 2, 0);
    top = l;
  }
  ++HPNORM.I(1);
  HPTLIN.I(hp::kHpca) = 0;
  HPEVTY();
  const int da = RCLINK.I(lk::kDA);
  const int ra = live(da) ? link(da, 11) : 0;
  if (!live(ra) || !live(top)) return;
  hp::Monitor moni;

  std::vector<float> towers, strips;
  bool full = false;
  auto room = [&] { return 2 * towers.size() + strips.size() + 2 < kWorkWords; };
  bool overflow = false;
  int busy[2] = {0, 0};   // tower words at pads 9-13

  for (int p = 1; p <= 2; ++p) {
    const int lt = link(ra, 2 * p - 1);
    for (int k = 1; k <= nd(lt); ++k) {
      const int32_t word = IQ(lt + k);
      int adc = static_cast<int16_t>(word & 0xFFFF);
      const int code = (static_cast<uint32_t>(word) >> 16) & 0xFFFF;
      int s = 0, sector = 0, pad = 0;
      HPTBUN(code, s, sector, pad);
      if (pad >= 9 && pad <= 13) ++busy[p - 1];
      if (code < 1 || sector < 1 || sector > 8 || pad < 1 || pad > 21) {
        REPORT("HPCAL", 1, Severity::warning,
               fortran::format("Invalid", I(3, k), "th tower in pole:", I(1, p), " :", Z(8, static_cast<uint32_t>(word)),
                               " .Ignore it"));
        continue;
      }
      if (s != p - 1) {
        REPORT("HPCAL", 6, Severity::warning,
               fortran::format("Invalid pole for", I(3, k), "th tower in pole:", I(1, p - 1), " :",
                               Z(8, static_cast<uint32_t>(word)), " .Ignore it"));
        continue;
      }
      int iped = 0;
      HPSUBP(s, sector, pad, iped);
      // A damaged pedestal record must not overflow the sum.
      adc = static_cast<int>(std::clamp<int64_t>(int64_t{adc} + iped, INT32_MIN, INT32_MAX));
      if (hp::zero_suppression() && adc < 0) continue;
      if (adc == 32767) overflow = true;
      const float e_adc = static_cast<float>(adc) * HP4.R(hp::kMinIon);
      const float thr = pad >= 9 && pad <= 13 ? HP4.R(hp::kThresh + 1) : HP4.R(hp::kThresh);
      if (!(e_adc / 100.0f >= thr)) continue;
      float corr = 1, cut = 0;
      HPCRAW(s, sector, pad, corr);
      const float e = e_adc * corr / 100.0f;
      moni.tower(p, sector, pad, e, false);
      HPCTHR(s, sector, pad, cut);
      int dead = 0, hot = 0;
      HPDDHT(s, sector, pad, dead, hot);
      // A corrupt correction record gives no tower rather than no number.
      if (!std::isfinite(e) || e < cut || hot != 0) continue;
      if (!room()) {
        full = true;
        continue;
      }
      int addr = 0;
      HPPAKT(p == 1 ? 2 : 1, sector, pad, addr);
      towers.push_back(static_cast<float>(addr));
      towers.push_back(e);
      moni.tower(p, sector, pad, e, true);
    }
    moni.towers_done(p);
  }

  const int exp = CRO.I(cro::kExperiment);
  if (exp % 1000 > 1) {
    const int hot = hp::cut_bank(hp::kSayhos), mult = hp::cut_bank(hp::kSaynms);
    for (int p = 1; p <= 2; ++p) {
      uint32_t pattern[161] = {};
      const int ls = link(ra, 2 * p);
      for (int k = 1; k <= nd(ls); ++k) {
        const int32_t word = IQ(ls + k);
        const int n = word & 0xFFFF;
        const int a = (static_cast<uint32_t>(word) >> 16) & 0xFFFF;
        int g = a / 32 + 1, f = a % 32;
        const bool pole_ok = p == 1 ? g / 256 == 0 : g / 256 == 1;
        if (p == 2) g -= 256;
        if (!pole_ok || g < 1 || g > 160) {
          REPORT("HPCAL", 2, Severity::warning,
                 fortran::format(" pole", I(2, p), " (cap", I(2, p - 1), ") invalid", I(3, k), "th strip:",
                                 Z(8, static_cast<uint32_t>(word))));
          continue;
        }
        if (exp >= 2 && exp <= 999) f = 32 - n - f;
        // A run past the group's last position stays inside the group.
        for (int q = std::max(f, 0); q < f + n && q < 32; ++q) pattern[g] |= 1u << (31 - q);
      }
      int kept = 0;
      for (int j = 1; j <= 160; ++j) {
        uint32_t m = pattern[j];
        if (m == 0) continue;
        const int w = 160 * (p - 1) + j;
        if (hot != 0) m &= ~static_cast<uint32_t>(zebra::bank::iword(hot, w));
        const bool accepted = m != 0 && !(mult != 0 && std::popcount(m) > zebra::bank::iword(mult, w));
        moni.group(p, j, pattern[j], accepted ? m : 0);
        if (!accepted) continue;
        const int layer = (j - 1) / 16 + 1, sector = ((j - 1) / 2) % 8 + 1, first = j % 2 == 1 ? 1 : 33;
        for (int q = 0; q < 32; ++q) {
          if (!(m & (1u << (31 - q)))) continue;
          if (!room()) {
            full = true;
            break;
          }
          int addr = 0;
          HPPAKS(p == 1 ? 2 : 1, sector, layer, first + q, addr);
          strips.push_back(static_cast<float>(addr));
          ++kept;
        }
      }
      HPEVNT.I(1 + p) = kept;
      moni.strips_done(p);
    }
  }
  if (full) REPORT("HPCAL", 7, Severity::warning, "HP working space full: further hits ignored.");

  if (towers.empty() && strips.empty()) return;
  if (busy[0] > 14 || busy[1] > 14) {
    REPORT("HPCAL", 3, Severity::warning, "Discard event due to magnetic field disturbing HP.");
    QVSTAT(1, 1, 20);
    return;
  }
  if (overflow) {
    REPORT("HPCAL", 4, Severity::warning, "Discard event due to overflow bit.");
    return;
  }
  if (HPEVNT.I(2) > HPMSTR.I(hp::kMaxStEc) || HPEVNT.I(3) > HPMSTR.I(hp::kMaxStEc)) {
    REPORT("HPCAL", 5, Severity::warning, "Discard event due to too many strips in a pole tip.");
    QVSTAT(1, 1, 20);
    return;
  }
  const int n = static_cast<int>(towers.size() / 2), m = static_cast<int>(strips.size());
  int32_t l = 0;
  MZBOOK(ixevent(), l, RCLINK.I(lk::kHP), -1, "HPCA", 0, 0, 2 * n + 2 + m, 3, 0);
  Q(l + 1) = static_cast<float>(n);
  for (int k = 0; k < 2 * n; ++k) Q(l + 2 + k) = towers[static_cast<size_t>(k)];
  Q(l + 2 * n + 2) = static_cast<float>(m);
  for (int k = 0; k < m; ++k) Q(l + 2 * n + 3 + k) = strips[static_cast<size_t>(k)];
  HPTLIN.I(hp::kHpca) = l;
}
