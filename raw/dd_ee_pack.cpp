// The EE block (code 8, scheme 11): per end cap the EERA header words, the
// do-not-use flag, the temperatures, the EETR trigger samples and the hits
// (block index with energy and correction, or early the coarse pulse
// height); the pre-packing check of old real data.
#include <cmath>
#include <cstdint>
#include <cstring>

#include "calorimetry/em/em.hpp"
#include "fortran/format.hpp"
#include "framework/blocks.hpp"
#include "framework/framework.hpp"
#include "raw/dd.hpp"
#include "zebra/zebra.hpp"

// Per end cap the do-not-use flag and the mean temperature times 100, for
// runs without EEEX temperatures.
void DDEESP(int32_t* iflag, int32_t* itemp);

namespace {

using fortran::F;
using fortran::I;

constexpr int kCode = 8, kScheme = 11;
constexpr int kLastPulseRun = 1974, kFirstEeexRun = 1951, kFirstNewTriggerRun = 2584, kLastTriggerWarnRun = 4177;
constexpr int kLastCalibCheckRun = 1418;
constexpr int kMaxNominal = 16383, kMax12 = 4095;

int slink(int l, int j) { return l > 0 && dd::ns(l) >= j ? LQ(l - j) : 0; }
int32_t word(int l, int i) { return l > 0 && i <= dd::nd(l) ? IQ(l + i) : 0; }
float real_word(int l, int i) {
  float v = 0;
  const int32_t w = IQ(l + i);
  std::memcpy(&v, &w, 4);
  return v;
}

// The EERA banks of the chain at DA link 8, at most two.
int chain(int banks[2]) {
  int n = 0;
  for (int l = dd::link(RCLINK.I(lk::kDA), 8); l > 0 && n < 2; l = LQ(l)) banks[n++] = l;
  return n;
}

// A trigger sample, 12 bits around 2048, in the variable-width code.
void sample(int32_t s) {
  const uint32_t v = static_cast<uint32_t>(s - 2048) & 0xFFFu, sign = v >> 11;
  int p = 0;
  for (int b = 11; b >= 1 && p == 0; --b)
    if (((v >> (b - 1)) & 1u) != sign) p = b;
  const int n = p == 0 ? 12 : 12 - p;
  DDADD(static_cast<int32_t>(sign), 1);
  DDADD(n, 4);
  if (n < 11) DDADD(static_cast<int32_t>(v), 11 - n);
}

void temperatures(int l, int cap, bool real, int run) {
  if (run < kFirstEeexRun) {
    int32_t flag[2], temp[2];
    DDEESP(flag, temp);
    DDADD(temp[cap - 1], 12);
    return;
  }
  const int lx = slink(l, 7);
  if (lx <= 0) {
    if (real) REPORT("DDEEPK", 9, Severity::warning, "EEEX bank absent, cannot pack temperatures");
    DDADD(0, 1);
    return;
  }
  if (dd::nd(lx) < 14) {
    REPORT("DDEEPK", 8, Severity::warning, "EEEX bank too small, cannot pack temperatures");
    DDADD(0, 1);
    return;
  }
  DDADD(1, 1);
  for (int i = 3; i <= 14; ++i) {
    const float t = real_word(lx, i);
    int64_t v = std::llround(static_cast<double>(t) * 100.0);
    if (v < 0 || v > kMax12) {
      REPORT("DDEEPK", 7, Severity::warning, fortran::format("EEEX temp out of range:", F(8, 2, t), ", shd be 0-40.95"));
      v = v < 0 ? 0 : kMax12;
    }
    DDADD(static_cast<int32_t>(v), 12);
  }
}

int new_width(int w) {
  if (w <= 132) return (w - 97) % 3 == 2 ? 16 : 32;
  if (w <= 138) return 8;
  constexpr int kLast[4] = {25, 25, 12, 10};
  return kLast[w - 139];
}

void trigger(int l, bool real, int run) {
  const int lt = slink(l, 4);
  if (lt <= 0) {
    if (real && run < kLastTriggerWarnRun) REPORT("DDEEPK", 11, Severity::warning, "Missing EETR bank, cannot pack EE trigger info");
    DDADD(0, 1);
    return;
  }
  const bool fresh = run >= kFirstNewTriggerRun;
  if (dd::nd(lt) < (fresh ? 142 : 140)) {
    REPORT("DDEEPK", fresh ? 20 : 10, Severity::warning, "EETR bank smaller than expected");
    DDADD(0, 1);
    return;
  }
  DDADD(1, 1);
  DDADD(fresh ? 1 : 0, 1);
  if (fresh) {
    for (int i = 1; i <= 96; ++i) sample(IQ(lt + i));
    for (int i = 97; i <= 142; ++i) DDADD(IQ(lt + i), new_width(i));
    return;
  }
  for (int i = 1; i <= 128; ++i) sample(IQ(lt + i));
  DDADD(IQ(lt + 129), 32);
  DDADD(IQ(lt + 130), 32);
  for (int i = 131; i <= 138; ++i) DDADD(IQ(lt + i), 12);
  DDADD(IQ(lt + 139), 8);
  DDADD(IQ(lt + 140), 8);
}

void hits(int l, int cap, int nhit, bool energies) {
  const int lb = slink(l, 1), la = slink(l, energies ? 3 : 2);
  const int lcorr = energies ? slink(la, 1) : 0;
  for (int i = 1; i <= nhit; ++i) {
    const int32_t code = IQ(lb + i);
    const int32_t ix = code % 10000 % 100, iy = code % 10000 / 100;
    int32_t index = 39 * (iy - 1) + ix;
    if (ix < 1 || ix > 39 || iy < 1 || iy > 39) {
      REPORT("DDEEPK", 12, Severity::error, fortran::format("Invalid set of x, y EE block indices: IX,IY=", I(6, ix), I(6, iy)));
      index = 0;
    }
    DDADD(index, 11);
    const int32_t a = IQ(la + i);
    if (!energies) {
      int64_t ph = static_cast<int64_t>((a + 62.5) / 125.0);
      if (ph < 0) ph = 0;
      if (ph > kMax12) {
        REPORT("DDEEPK", 13, Severity::warning, fortran::format("Overflow EE ph(coarse):", I(6, ph), ", pegged to 4095"));
        ph = kMax12;
      }
      DDADD(static_cast<int32_t>(ph), 12);
      continue;
    }
    int64_t e = static_cast<int64_t>(a / 12.0 + 0.5);
    if (e < 0) e = 0;
    if (e > kMaxNominal) {
      REPORT("DDEEPK", 15, Severity::warning,
             fortran::format("Overflow EE nom energy:", I(8, e), ", pegged to", I(6, kMaxNominal), " (", I(6, code),
                             I(2, cap), ")"));
      e = kMaxNominal;
    }
    DDADD(static_cast<int32_t>(e), 14);
    int64_t d = 0;
    const int32_t c = lcorr > 0 && i <= dd::nd(lcorr) ? IQ(lcorr + i) : -1;
    if (c >= 0) d = static_cast<int64_t>((c + 5.0) / 10.0);
    if (d > kMax12) {
      REPORT("DDEEPK", 16, Severity::warning, fortran::format("Overflow EE delta E:", I(6, d), ", pegged to 4095"));
      d = kMax12;
    }
    DDADD(static_cast<int32_t>(d), 12);
  }
}

void end_cap(int l, int cap) {
  const bool real = !dd::simulated();
  const int run = dd::run();
  const bool energies = !real || run > kLastPulseRun;
  const int lb = slink(l, 1), la = slink(l, energies ? 3 : 2);
  int nhit = word(l, 12);
  // The hits are read from both sub-banks and counted in 11 bits.
  if (nhit > 0 && (lb <= 0 || la <= 0 || nhit > dd::nd(lb) || nhit > dd::nd(la) || nhit > 2047)) {
    REPORT("DDEEPK", energies ? 6 : 5, Severity::error,
           fortran::format("EERA bank(cap", I(2, cap), ") has EERB, ", energies ? "EERE" : "EERP", " links =", I(8, lb),
                           I(8, la)));
    nhit = 0;
  }
  if (nhit < 0) nhit = 0;
  DDADD(nhit, 11);
  DDADD(word(l, 13), 4);
  DDADD(word(l, 14), 4);
  DDADD(word(l, 15), 12);
  DDADD(word(l, 16), 12);
  for (int i : {21, 22, 23, 5, 6, 25}) DDADD(word(l, i), 32);
  const bool unused = (static_cast<uint32_t>(word(l, 4)) >> 16 & 1u) != 0 || (real && (lb <= 0 || la <= 0));
  DDADD(unused ? 1 : 0, 1);
  temperatures(l, cap, real, run);
  trigger(l, real, run);
  if (nhit > 0) hits(l, cap, nhit, energies);
}

}  // namespace

void DDEESP(int32_t* iflag, int32_t* itemp) {
  iflag[0] = iflag[1] = itemp[0] = itemp[1] = 0;
  if (dd::simulated()) return;
  iflag[0] = iflag[1] = 1;
  int banks[2] = {0, 0};
  const int n = chain(banks);
  for (int k = 0; k < n; ++k) {
    const int l = banks[k], cap = word(l, 2);
    if (cap < 1 || cap > 2) continue;
    if ((static_cast<uint32_t>(word(l, 4)) >> 16 & 1u) == 0 && slink(l, 1) > 0 && slink(l, 2) > 0) iflag[cap - 1] = 0;
  }
  itemp[0] = static_cast<int32_t>((EELMON.R(165) + EELMON.R(166)) * 0.5 * 100 + 0.5);
  itemp[1] = static_cast<int32_t>((EELMON.R(167) + EELMON.R(168)) * 0.5 * 100 + 0.5);
}

void DDEEPK() {
  dd::debug(1, " ENTERING DDEEPK");
  int banks[2] = {0, 0};
  const int n = chain(banks);
  if (n == 0) {
    REPORT("DDEEPK", 1, Severity::warning, "No EERA bank present");
    return;
  }
  if (n == 1) REPORT("DDEEPK", 2, Severity::error, "EERA bank found for only 1 endcap");
  int slot[3] = {0, 0, 0};
  for (int k = 0; k < n; ++k) {
    const int cap = word(banks[k], 2);
    if (cap < 1 || cap > 2) {
      REPORT("DDEEPK", 3, Severity::error, fortran::format("EERA bank", I(2, k + 1), " has invalid end cap number:", I(6, cap)));
      return;
    }
    if (slot[cap] > 0) {
      REPORT("DDEEPK", 4, Severity::error, "Both EERA banks claim to be for same endcap");
      return;
    }
    slot[cap] = banks[k];
  }
  const int start = dd::open_block(kCode, kScheme);
  end_cap(slot[1], 1);
  end_cap(slot[2], 2);
  dd::close_block(kCode, start, "EE");
}

void DDEEEX() {
  dd::debug(1, " ENTERING DDEEEX");
  if (dd::simulated()) return;
  int banks[2] = {0, 0};
  const int n = chain(banks);
  if (n == 0) {
    REPORT("DDEEEX", 1, Severity::warning, "No EERA bank present");
    return;
  }
  if (n == 1) REPORT("DDEEEX", 2, Severity::error, "EERA bank found for only 1 endcap");
  if (dd::run() > kLastCalibCheckRun) return;
  for (int k = 0; k < n; ++k) {
    if (slink(banks[k], 1) > 0 && slink(banks[k], 2) > 0) continue;
    dd::debug(1, " CALLING EECAL0");
    REPORT("DDEEEX", 3, Severity::fatal, " EECAL request was refused (contact DD coordinator)");
    return;
  }
}
