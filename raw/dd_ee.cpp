// The end-cap electromagnetic calorimeter block (code 8): per end cap the
// EERA header words, flags and temperatures, the trigger bank and the
// channels; DDEESU empties untrusted end caps afterwards.
#include <cstdint>
#include <cstring>

#include "calorimetry/em/em.hpp"
#include "fortran/format.hpp"
#include "framework/blocks.hpp"
#include "framework/framework.hpp"
#include "raw/dd.hpp"
#include "zebra/zebra.hpp"

namespace {

using dd::take;
using fortran::I;

constexpr int kCode = 8, kScheme = 11;
// Energy width and unit by scheme 1..11.
constexpr int kEnergyBits[12] = {0, 12, 12, 12, 12, 12, 13, 13, 13, 13, 13, 14};
constexpr int kEnergyUnit[12] = {0, 25, 25, 25, 25, 25, 12, 12, 12, 12, 12, 12};

// The EERA bank of end cap c (1 at DA link 8, 2 next in its chain).
int eera(int c) {
  const int l = LQ(RCLINK.I(lk::kDA) - 8);
  return c == 1 || l <= 0 ? l : LQ(l);
}

int32_t book(int32_t sup, int j, const char* name, int nl, int nd, int iod = 2) {
  int32_t l = 0;
  MZBOOK(ixevent(), l, sup, -j, name, nl, nl, nd, iod, 0);
  return l;
}

void set_real(int l, int i, float v) {
  int32_t w = 0;
  std::memcpy(&w, &v, 4);
  IQ(l + i) = w;
}

// Trigger words 97..142 of the new layout: 32, 32, 16 twelve times, then
// 8 six times, then 25, 25, 12, 10.
int new_width(int word) {
  if (word <= 132) return (word - 97) % 3 == 2 ? 16 : 32;
  if (word <= 138) return 8;
  constexpr int kLast[4] = {25, 25, 12, 10};
  return kLast[word - 139];
}

void trigger(int c, int scheme, bool layout_new, bool real, int run) {
  dd::debug(1, " BOOKING EETR BANK");
  const int l = book(eera(c), 4, "EETR", 0, scheme >= 9 ? 142 : 140);
  if (layout_new) {
    for (int i = 1; i <= 96; ++i) IQ(l + i) = dd::compact_take() + 2048;
    for (int i = 97; i <= 142; ++i) IQ(l + i) = take(new_width(i));
    return;
  }
  for (int i = 1; i <= 128; ++i) IQ(l + i) = dd::compact_take() + 2048;
  IQ(l + 129) = take(32);
  IQ(l + 130) = take(32);
  if (scheme >= 7 || (scheme == 6 && real && run == 2238)) {
    for (int i = 131; i <= 138; ++i) IQ(l + i) = take(scheme == 6 ? 8 : 12);
    IQ(l + 139) = take(8);
    IQ(l + 140) = take(8);
  }
}

}  // namespace

void DDEESU(const int32_t* iflag, const int32_t* itemp) {
  if (dd::simulated()) return;
  for (int c = 1; c <= 2; ++c) {
    const int l = eera(c);
    if (l <= 0) continue;
    const int cap = IQ(l + 2);
    if (cap < 1 || cap > 2 || iflag[cap - 1] != 1) continue;
    IQ(l + 12) = 0;
    for (int j = 1; j <= 3; ++j) {
      const int lc = eera(c);
      if (dd::ns(lc) >= j && LQ(lc - j) > 0) MZDROP(ixstor(), LQ(lc - j), " ");
    }
  }
  if (itemp[0] != 0 && itemp[1] != 0) {
    EELMON.R(165) = EELMON.R(166) = static_cast<float>(itemp[0]) / 100.0f;
    EELMON.R(167) = EELMON.R(168) = static_cast<float>(itemp[1]) / 100.0f;
  }
}

void DDEEUP() {
  dd::debug(1, " ENTERING DDEEUP");
  const bool simulated = dd::simulated();
  const int run = dd::run();
  int ierr = 0;
  DDFIND(kCode, ierr);
  if (ierr != 0) {
    REPORT("DDEEUP", 1, Severity::warning, "Unable to find start of packed EE data");
    return;
  }
  const int start = PTRIN();
  int scheme = 0;
  const int nwords = dd::read_header("DDEEUP", kCode, kScheme, scheme, "EE");
  if (nwords < 0) return;
  if (scheme == 8) {
    REPORT("DDEEUP", 5, Severity::error, "TRIG data packed incorrectly - cant unpack data");
    return;
  }
  if (nwords <= 1) return;
  DDRNXT();
  int32_t* slot = dd::da_link(8);
  if (slot == nullptr || !dd::replace_existing(*slot, "DDEEUP", 4, 3, "EERA", "EE", "L")) return;
  dd::debug(1, " BOOKING EERA BANKS");
  book(RCLINK.I(lk::kDA), 8, "EERA", 8, 25);
  book(RCLINK.I(lk::kDA), 8, "EERA", 8, 25);
  int32_t f[2] = {0, 0}, e[2] = {0, 0};
  const bool energies = simulated || run > 1974;
  for (int c = 1; c <= 2; ++c) {
    int l = eera(c);
    IQ(l + 1) = 100;
    IQ(l + 2) = c;
    IQ(l + 10) = 2;
    IQ(l + 17) = 0;
    const int n = take(11);
    IQ(l + 12) = n;
    IQ(l + 13) = take(4);
    IQ(l + 14) = take(4);
    IQ(l + 15) = take(12);
    IQ(l + 16) = take(12);
    IQ(l + 21) = take(32);
    IQ(l + 22) = take(32);
    if (scheme >= 5) IQ(l + 23) = take(32);
    if (scheme >= 8) {
      IQ(l + 5) = take(32);
      IQ(l + 6) = take(32);
    }
    if (scheme >= 10) IQ(l + 25) = take(32);
    if (scheme == 4) {
      f[0] = take(1), f[1] = take(1);
      e[0] = take(12), e[1] = take(12);
    }
    bool has_trigger = scheme < 5;
    if (scheme >= 5) {
      f[c - 1] = take(1);
      if (run > 1950) {
        if (take(1) == 1) {
          dd::debug(1, " BOOKING EEEX BANK");
          const int lx = book(eera(c), 7, "EEEX", 0, 20, 3);
          for (int i = 3; i <= 14; ++i) set_real(lx, i, static_cast<float>(take(12)) / 100.0f);
        }
      } else {
        e[c - 1] = take(12);
      }
      has_trigger = take(1) == 1;
    }
    if (has_trigger) {
      const bool layout_new = scheme >= 9 && take(1) == 1;
      IQ(eera(c) + 17) = 1;
      trigger(c, scheme, layout_new, !simulated, run);
    }
    // The channels must come from the block.
    const int per = 11 + (energies ? kEnergyBits[scheme] + 12 : 12 + (scheme == 1 ? 12 : 0));
    if (static_cast<int64_t>(n) * per > dd::bits_left(start, nwords)) {
      REPORT("DDEEUP", 6, Severity::error, fortran::format("Corrupt EE dense data: channels=", I(6, n), " past the block"));
      return;
    }
    dd::debug(1, " BOOKING EERB BANK,CAP=" + fortran::field(I(12, c)));
    book(eera(c), 1, "EERB", 0, n);
    if (energies) {
      dd::debug(1, " BOOKING EERE BANK,CAP=" + fortran::field(I(12, c)));
      book(eera(c), 3, "EERE", 1, n);
      book(LQ(eera(c) - 3), 1, "EERR", 0, n);
    } else {
      dd::debug(1, " BOOKING EERP BANK,CAP=" + fortran::field(I(12, c)));
      book(eera(c), 2, "EERP", 1, n);
      if (scheme == 1) book(LQ(eera(c) - 2), 1, "EEFP", 0, n);
    }
    l = eera(c);
    const int lb = LQ(l - 1);
    const int le = energies ? LQ(l - 3) : LQ(l - 2);
    const int le2 = le > 0 ? LQ(le - 1) : 0;
    for (int i = 1; i <= n; ++i) {
      const int v = take(11);
      IQ(lb + i) = v == 0 ? 0 : 100 * ((v - 1) / 39) + (v - 1) % 39 + 101;
      if (energies) {
        IQ(le + i) = kEnergyUnit[scheme] * take(kEnergyBits[scheme]);
        IQ(le2 + i) = 10 * take(12);
      } else {
        IQ(le + i) = 125 * take(12);
        if (scheme == 1) IQ(le2 + i) = 50 * take(12);
      }
    }
  }
  if (scheme >= 5 && run > 1950) e[0] = e[1] = 0;
  DDEESU(f, e);
}
