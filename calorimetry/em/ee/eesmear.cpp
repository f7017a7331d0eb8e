// Simulated events made as imperfect as real ones: per-block calibration
// factors smeared once per calibration structure, and the end-cap raw banks
// regenerated from the true block energies with noise and those factors.
#include <cmath>
#include <cstring>

#include "calorimetry/em/ee/detail/eeutil.hpp"
#include "fortran/format.hpp"
#include "mathlib/mathlib.hpp"

namespace {

using namespace ee::detail;
using fortran::F;
using fortran::I;

constexpr int kSmeared = 1 << 5;   // status bit 6 of the smeared copy
constexpr float kKeep = 0.036f;    // GeV, the least block energy written
constexpr int kLinkTrueBlocks = 8;  // below the simulation's truth holder

// Grid positions of an end cap: a, b from 1 to 40.
struct Grid {
  // Index 0 is left unused in all three dimensions, so end cap, a and b serve directly as
  // subscripts.
  float g[3][41][41] = {};
  float& at(int e, int a, int b) { return g[e][a][b]; }
};
// Word of EECX for a position.
int factor_word(int e, int a, int b) { return 32 + 1600 * (e - 1) + 40 * (a - 1) + (b - 1); }
// Squared distance from (20, 20) between 32 and 392: (20, 26) gives 36 and is in, (20, 25) gives
// 25 and is out. A coordinate of 40 already gives 400, so a position that passes has a and b from
// 1 to 39.
bool in_ring(int a, int b) {
  const int d = (a - 20) * (a - 20) + (b - 20) * (b - 20);
  return d >= 32 && d <= 392;
}
// Each call uses up a pair of Gaussian numbers and drops the second. Using both would change every
// sequence that follows from a given seed.
float normal() {
  float x = 0.0f, y = 0.0f;
  RANNOR(x, y);
  return x;
}
// Whether position (a, b) holds one of the blocks of end cap e's master
// index (its index by position names it back).
bool listed(int e, int a, int b) {
  // The index by position has 39 entries per row, so b = 40 would read the next row: (1, 40) and
  // (2, 1) both give entry 40.
  if (a > 39 || b > 39) return false;
  const int ma = record(eect::kMaster, e), n = iword(ma, 2) * iword(ma, 3);
  const int k = iword(eeib(e), 39 * (a - 1) + b);
  return k >= 1 && k <= n && iword(eebi(e), k) == 10000 * e + 100 * a + b;
}

}  // namespace

void EESMCR() {
  const int ct = ee::detail::eect();
  if (ct == 0) return;
  const int cx = alive(down(ct, eect::kEECX));
  if (cx == 0) return REPORT("EESMCR", 9, Severity::error, "No EECX bank found");
  // A copy made earlier is recognised by its status bit, so a second call neither smears the
  // factors again nor books another bank.
  if (IQ(cx) & kSmeared) return;
  const int mode = eei(eef::kSm, 1);
  const float spread = eer(eef::kSm, 2);
  if (mode == 1)
    REPORT("EESMCR", 1, Severity::info,
           fortran::format("Smear EE calibration coeffs by fixed rms", ", CALSMR=", F(7, 3, spread)));
  else if (mode == 2)
    REPORT("EESMCR", 2, Severity::info, "Smear EE calibration coeffs by measured errors");
  else
    return REPORT("EESMCR", 6, Severity::error, fortran::format("Unknown smearing mode", I(6, mode)));
  if (debug_level() > 3) DZSHOW("EECX", ixstor(), cx, "V", 0, 0, 0, 0);
  int32_t saved = 0;
  // The generator is saved and started from a fixed seed, so the same factors come out in every
  // job with the same tables and settings. It is put back at the end, and the event's own random
  // sequence goes on undisturbed. A return added between the two would leave the fixed sequence
  // running.
  RDMOUT(saved);
  RDMIN(9394933);
  static Grid g;
  // The grid is static and keeps the last call's values; positions that get no factor below must
  // read 0.
  g = Grid{};
  for (int e = 1; e <= 2; ++e) {
    const int cc = record(eect::kCalib, e), ma = record(eect::kMaster, e);
    const int co = alive(down(cc, 1)), ce = alive(down(cc, 2)), ib = eeib(e);
    bool ok = true;
    if (mode == 2) {
      if (cc == 0) REPORT("EESMCR", 3, Severity::error, endcap_text("No EECC bank found for endcap", e)), ok = false;
      else if (co == 0 || ce == 0)
        REPORT("EESMCR", 4, Severity::error, endcap_text("No EECO or EECE bank found for endcap", e)), ok = false;
      else if (ma == 0) REPORT("EESMCR", 5, Severity::error, endcap_text("No EEMA bank found for endcap", e)), ok = false;
      else if (ib == 0) REPORT("EESMCR", 6, Severity::error, endcap_text("No EEIB bank found for endcap", e)), ok = false;
      if (!ok) continue;
      REPORT("EESMCR", 8, Severity::info,
             fortran::format("Endcap", I(2, e), ", calib coeff ID=", I(9, iword(cc, 2))));
      if (debug_level() > 3) DZSHOW("EECC", ixstor(), cc, "V", 0, 0, 0, 0);
    }
    for (int a = 1; a <= 40; ++a)
      for (int b = 1; b <= 40; ++b) {
        if (!in_ring(a, b)) continue;
        // The number is drawn before the coefficients are looked at, so a position without one
        // does not shift the sequence for later positions. Draws beyond three sigma are repeated:
        // with a spread of 0.02 the factors stay between 0.94 and 1.06.
        float x = normal();
        while (std::fabs(x) > 3.0f) x = normal();
        if (mode == 1) {
          g.at(e, a, b) = 1.0f + x * spread;
        } else if (a <= 39 && b <= 39) {
          const int k = iword(ib, 39 * (a - 1) + b);
          const float c = rword(co, k);
          // The error is taken relative to the coefficient: c = 2.0 with error 0.05 and x = 1
          // gives 1.025.
          if (k > 0 && c > 0.0f) g.at(e, a, b) = 1.0f + x * rword(ce, k) / c;
        }
      }
  }
  // The last factor, end cap 2 at (40, 40), is word 32 + 1600 + 1560 + 39 = 3231; the copy is made
  // at least that long even when the source bank is shorter.
  const int n = std::max(nd(cx), factor_word(2, 40, 40));
  int32_t copy = ee::detail::book(ixcons(), EECLNK.I(eecl::kEECT), eect::kEECX, "EECX", 0, 0, n, 3);
  // The source is found again through the next link of the new bank, since booking can move banks
  // and make cx stale. It stays behind the copy, where EERNEW looks for the factors used in the
  // simulation.
  const int from = alive(LQ(copy));
  for (int k = 1; k <= nd(from); ++k) IQ(copy + k) = IQ(from + k);
  IQ(copy) |= kSmeared;
  // This must follow the word copy, which would otherwise overwrite the smeared factors; words 1
  // to 31 keep the source's contents.
  for (int e = 1; e <= 2; ++e)
    for (int a = 1; a <= 40; ++a)
      for (int b = 1; b <= 40; ++b) Q(copy + factor_word(e, a, b)) = g.at(e, a, b);
  RDMIN(saved);
  if (debug_level() > 3) DZSHOW("EECX", ixstor(), copy, "V", 0, 0, 0, 0);
}

void EERNEW() {
  const float noise = eer(eef::kSm, 3);
  REPORT("EERNEW", 1, Severity::info, fortran::format("EERNEW called with SIGNOI=", F(7, 3, noise), " GeV"));
  if (debug_level() > 3)
    if (const int l = first_eera(); l != 0) DZSHOW("EERA banks", ixstor(), l, "LV", 0, 0, 0, 0);
  static Grid g;
  g = Grid{};
  const int ct = ee::detail::eect(), smeared = alive(down(ct, eect::kEECX)), sim = smeared != 0 ? alive(LQ(smeared)) : 0;
  // Splits a code into end cap, a and b, and tells whether they lie on the grid: 21507 gives 2, 15
  // and 7. The results are set even when it returns false.
  auto cell = [](int code, int& e, int& a, int& b) {
    e = code / 10000, a = code % 10000 / 100, b = code % 100;
    return (e == 1 || e == 2) && a >= 1 && a <= 40 && b >= 1 && b <= 40;
  };
  const int chea = alive(down(alive(down(alive(down(RCLINK.I(lk::kREV), 1)), 2)), 4));
  if (const int tb = alive(down(chea, kLinkTrueBlocks)); tb != 0) {
    int count = 0;
    float total = 0.0f;
    for (int n = 0; n < int_of(rword(tb, 1)) && 3 * n + 4 <= nd(tb); ++n) {
      int e, a, b;
      if (!cell(int_of(rword(tb, 3 * n + 2) + 0.1f), e, a, b)) continue;
      // A position named more than once adds up its energies but is counted only while its sum is
      // still 0.
      if (g.at(e, a, b) == 0.0f) ++count;
      g.at(e, a, b) += rword(tb, 3 * n + 3);
      total += rword(tb, 3 * n + 3);
    }
    REPORT("EERNEW", 3, Severity::info,
           fortran::format("Cheat words used; Nblock=", I(4, count), ", Etot=", F(8, 3, total), " GeV"));
  } else {
    if (ct == 0 || smeared == 0 || sim == 0) return REPORT("EERNEW", 2, Severity::error, "No EE calibration banks found");
    const int first = first_eera();
    if (first == 0) return REPORT("EERNEW", 5, Severity::warning, "EE raw data not found");
    int nblock = 0;
    for (int l : zebra::bank::chain(first)) {
      const int rb = alive(down(l, 1)), re = alive(down(l, 3)), cap = iword(l, 2);
      nblock = iword(l, 12);
      for (int i = 1; i <= nblock && i <= nd(rb) && i <= nd(re); ++i) {
        int code = iword(rb, i), e, a, b;
        // Raw codes can lack the end cap digit, which is then taken from word 2 of the bank: 1507
        // in end cap 2 becomes 21507.
        if (code < 10000) code += 10000 * cap;
        if (!cell(code, e, a, b)) continue;
        const float c = rword(sim, factor_word(e, a, b));
        // Raw energies are whole MeV that still contain the simulation's factor; dividing it out
        // gives the block energy in GeV. 1500 with factor 1.25 becomes 1.2.
        g.at(e, a, b) = c > 0.0f ? static_cast<float>(iword(re, i)) / 1000.0f / c : 0.0f;
        // A zero factor in the simulation is carried over to the smeared copy, so noise alone
        // cannot bring the block back further down.
        if (c == 0.0f && factor_word(e, a, b) <= nd(smeared)) Q(smeared + factor_word(e, a, b)) = 0.0f;
      }
    }
    REPORT("EERNEW", 4, Severity::info,
           fortran::format("No cheat words found: use raw data banks instead", " (NBLOCK=", I(4, nblock), ")"));
  }
  int noisy = 0;
  for (int e = 1; e <= 2; ++e) {
    if (record(eect::kMaster, e) == 0) {
      REPORT("EERNEW", 8, Severity::error, endcap_text("No EEMA bank found for endcap", e));
      continue;
    }
    for (int a = 1; a <= 40; ++a)
      for (int b = 1; b <= 40; ++b) {
        if (!in_ring(a, b) || !listed(e, a, b)) continue;
        // Without a smeared copy the factors are 1.
        const float s = smeared != 0 ? rword(smeared, factor_word(e, a, b)) : 1.0f;
        // Noise goes on before the factor and is scaled with the energy: (1.0 + 0.005) * 1.02 =
        // 1.0251. Blocks without any energy get noise too, and can pass the threshold by it.
        g.at(e, a, b) = (g.at(e, a, b) + normal() * noise) * s;
        ++noisy;
      }
  }
  if (debug_level() > 0) REPORT("EERNEW", 9, Severity::info, fortran::format("Noise added to ", I(4, noisy), " blocks"));
  int32_t& da = RCLINK.I(lk::kDA);
  da = alive(down(RCLINK.I(lk::kREV), 3));
  if (da == 0) return;
  // The old banks may go only now, since without true blocks their contents were the source of the
  // grid.
  if (int32_t old = alive(down(da, 8)); old != 0) {
    if (debug_level() > 0) REPORT("EERNEW", 6, Severity::info, "Drop existing EE raw data");
    MZDROP(ixstor(), old, "L");
  }
  for (int e = 1; e <= 2; ++e) {
    int n = 0;
    // The banks are booked for exactly n blocks, so this test and the one in the filling loop must
    // stay the same, or the filling would run past their end.
    for (int a = 1; a <= 40; ++a)
      for (int b = 1; b <= 40; ++b) n += g.at(e, a, b) >= kKeep ? 1 : 0;
    int32_t& ra = EELINK.I(eel::kEERA);
    // ra refers to a word of the link area rather than holding a plain address, so it stays right
    // when the bookings below move banks.
    ra = ee::detail::book(ixevent(), da, 8, "EERA", 8, 8, 25, 2);
    IQ(ra + 1) = 100, IQ(ra + 2) = e, IQ(ra + 10) = 2, IQ(ra + 12) = n;
    EELINK.I(eel::kEERB) = ee::detail::book(ixevent(), ra, 1, "EERB", 0, 0, n, 2);
    EELINK.I(eel::kEERE) = ee::detail::book(ixevent(), ra, 3, "EERE", 1, 1, n, 2);
    EELINK.I(eel::kEERR) = ee::detail::book(ixevent(), EELINK.I(eel::kEERE), 1, "EERR", 0, 0, n, 2);
    if (debug_level() > 0)
      REPORT("EERNEW", 7, Severity::info,
             fortran::format("Lift EERB,EERE banks for endcap", I(2, e), ", NBLOCK=", I(5, n)));
    int k = 0;
    for (int a = 1; a <= 40; ++a)
      for (int b = 1; b <= 40; ++b)
        if (g.at(e, a, b) >= kKeep) {
          ++k;
          IQ(EELINK.I(eel::kEERB) + k) = 100 * a + b;
          // Written back in the units read above: 1000 times the energy in GeV, with the end cap
          // left out of the code and kept in word 2 of the bank.
          IQ(EELINK.I(eel::kEERE) + k) = int_of(1000.0f * g.at(e, a, b));
        }
  }
  EELINK.I(eel::kEERB) = EELINK.I(eel::kEERE) = EELINK.I(eel::kEERR) = 0;
  if (debug_level() > 3) DZSHOW("EERA banks", ixstor(), first_eera(), "LV", 0, 0, 0, 0);
}
