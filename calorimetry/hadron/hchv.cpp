// High voltage, pressure and gains of the hadron towers: the static maps
// from HV chambers to towers (direct in the barrel, by area overlap in the
// end caps), the monitoring of the HV record, the event's pressure and HV,
// and the gain factor and working-layer mask of every tower with data.
#include <algorithm>
#include <cmath>
#include <string>

#include "calorimetry/hadron/hc.hpp"
#include "fortran/format.hpp"
#include "framework/blocks.hpp"
#include "framework/framework.hpp"
#include "zebra/bank_reads.hpp"
#include "zebra/zebra.hpp"
#include "fortran/job_state.hpp"

namespace {

using fortran::I;
using zebra::bank::iword;
using zebra::bank::link;
using zebra::bank::live;
using zebra::bank::nd;
using zebra::bank::nl;

constexpr int kLastTower[9][2] = {{19, 18}, {19, 19}, {19, 19}, {19, 18}, {19, 18},
                                  {19, 18}, {19, 18}, {19, 18}, {17, 15}};
constexpr float kRawFrac[2][9] = {{0.278f, 0.233f, 0.133f, 0.111f, 0.067f, 0.056f, 0.044f, 0.044f, 0.033f},
                                  {0.352f, 0.259f, 0.129f, 0.082f, 0.059f, 0.071f, 0.024f, 0.018f, 0.012f}};
constexpr float kRingSlope[2] = {1.1f, 1.18f};
constexpr float kRinOut[8] = {36.1f, 43.6f, 51.0f, 58.5f, 65.9f, 73.4f, 80.9f, 88.3f};
constexpr float kPhiStep = 0.1309f, kPhiMax = 1.5717951f;

float v0() { return HTPRES.R(3); }
int header_date() { return hc::header_word(15); }

bool bit(int32_t w, int b) { return b >= 0 && b < 32 && ((static_cast<uint32_t>(w) >> b) & 1u) != 0; }

bool g_presets_set = false;  // HTPRES filled
void forget_presets() { g_presets_set = false; }

void presets() {
  if (g_presets_set) return;
  g_presets_set = true;
  const float p[8] = {945.0f, 4700.0f, 29.6f, 0.0922f, -0.646f, -0.000083f, -0.0011f, 0.009f};
  for (int k = 0; k < 8; ++k) HTPRES.R(2 + k) = p[k];
}
XTAVO_JOB_RESET(forget_presets, kProcessor)

// The layer shares at incidence slope s (1 / sin theta).
float share(const float* f1, const float* f2, int l, float s) { return f1[l] + (f2[l] - f1[l]) * (s - 1) / 0.414f; }

// Monitoring counters of the job.
int g_no_record = 0, g_not_updated = 0;
int32_t g_global = 0;
bool g_filled = false;

}  // namespace

EndcapTower endcap_tower(int hw, int tower) {
  EndcapTower t{tower <= 2 ? 1 : 2, 0, tower == 1 || tower == 21 ? 1 : 2};
  if (hw >= 1 && hw <= 11) t.w = hw;
  if (hw >= 14 && hw <= 35) t.w = hw - 2;
  if (hw >= 38 && hw <= 48) t.w = hw - 4;
  return t;
}

void HBMPFL() {
  for (int k = 1; k <= 7344; ++k) HBHV.I(k) = 0;
  for (int t = 3; t <= 19; ++t)
    for (int l = 1; l <= 9; ++l)
      for (int h = 1; h <= 48; ++h) {
        const bool ends = (h >= 35 && h <= 38) || (l <= 8 ? h >= 11 && h <= 14 : h >= 9 && h <= 16);
        const int last = kLastTower[l - 1][ends ? 1 : 0];
        if (std::abs(t - 11) > std::abs(last - 11)) continue;
        const int sigma = t < 11 ? 0 : t > 11 ? 1 : l % 2;
        HBHV.I(hbhv::mapt(h, t, l)) = l + 9 * (h - 1) + 432 * sigma;
      }
}

void HEFRPD(float r1, float r2, float phi, float dphi, float ylim, float& frac) {
  frac = 0;
  if (phi < 0 || phi > kPhiMax || phi + dphi < 0 || phi + dphi > kPhiMax) {
    REPORT("HEFRPD", 1, Severity::error, "Invalid phi values passed as arguments");
    return;
  }
  if (r1 * std::sin(phi) > ylim) return;
  if (r2 * std::sin(phi + dphi) < ylim) {
    frac = 1;
    return;
  }
  const double a = phi, b = phi + dphi, y = ylim, R1 = r1, R2 = r2;
  const double whole = (R2 * R2 - R1 * R1) * (b - a) / 2;
  if (whole <= 0) return;
  // Below the line the sector reaches r = min(R2, y / sin): full up to the
  // angle where the line meets the outer arc, cut by the line up to where
  // it meets the inner arc, empty beyond.
  const double pa = y >= R2 ? b : std::asin(std::clamp(y / R2, 0.0, 1.0));
  const double pb = y >= R1 ? b : std::asin(std::clamp(y / R1, 0.0, 1.0));
  double area = 0;
  const double f0 = std::clamp(pa, a, b);
  area += (R2 * R2 - R1 * R1) * (f0 - a) / 2;
  const double c0 = std::clamp(pa, a, b), c1 = std::clamp(pb, a, b);
  if (c1 > c0) {
    auto cot = [](double x) { return std::cos(x) / std::sin(x); };
    area += y * y / 2 * (cot(c0) - cot(c1)) - R1 * R1 * (c1 - c0) / 2;
  }
  frac = static_cast<float>(std::clamp(area / whole, 0.0, 1.0));
}

void HEMPFL() {
  for (int k = 1; k <= 11264; ++k) HEHV.I(k) = 0;
  for (int q = 1; q <= 8; ++q) {
    const float inner = q == 1 ? 219.4f : 198.4f, outer = q == 1 ? 311.8f : 320.3f;
    const float edge[3] = {inner, inner + kRinOut[q - 1], outer};
    for (int k = 1; k <= 11; ++k)
      for (int j = 0; j <= 5; ++j)
        for (int m = 1; m <= 2; ++m) {
          float lo = 0, hi = 0;
          const float phi = static_cast<float>(k - 1) * kPhiStep;
          HEFRPD(edge[m - 1], edge[m], phi, kPhiStep, 2.54f + 50.316f * static_cast<float>(j + 1), hi);
          HEFRPD(edge[m - 1], edge[m], phi, kPhiStep, 2.54f + 50.316f * static_cast<float>(j), lo);
          const int overlap = static_cast<int>(10000 * (hi - lo));
          if (overlap == 0) continue;
          for (int e = 1; e <= 2; ++e)
            for (int u = 1; u <= 4; ++u) {
              const int w = u % 2 == 1 ? k + 11 * (u - 1) : 12 - k + 11 * (u - 1);
              int slot = 1;
              while (slot <= 4 && HEHV.I(hehv::chmap(e, w, m, q, slot)) != 0) ++slot;
              if (slot > 4) {
                REPORT("HEMPFL", 1, Severity::error, "Too many slices associated with tower");
                continue;
              }
              HEHV.I(hehv::chmap(e, w, m, q, slot)) = q + 8 * j + 48 * (u - 1) + 192 * (e - 1);
              HEHV.I(hehv::fract(e, w, m, q, slot)) = overlap;
            }
        }
  }
  for (int e = 1; e <= 2; ++e)
    for (int w = 1; w <= 44; ++w)
      for (int r = 1; r <= 2; ++r)
        for (int q = 1; q <= 8; ++q) {
          int sum = 0;
          for (int s = 1; s <= 4; ++s) sum += HEHV.I(hehv::fract(e, w, r, q, s));
          if (sum <= 0) continue;
          for (int s = 1; s <= 4; ++s) {
            int32_t& f = HEHV.I(hehv::fract(e, w, r, q, s));
            f = static_cast<int>(10000.0 * f / sum);
          }
        }
}

void HTHVMO() {
  const int htra = link(RCLINK.I(lk::kDA), 9);
  const int hthv = link(htra, 2);
  if (!live(hthv)) {
    if (++g_no_record > 49) {
      REPORT("HTHVMO", 1, Severity::warning, "No HV record in 50 events.");
      g_no_record = 0;
    }
    return;
  }
  g_no_record = 0;
  if (iword(hthv, 1) == 0 && iword(hthv, 2) == 0) {
    if (++g_not_updated > 499) {
      REPORT("HTHVMO", 2, Severity::warning, "HV record has not been updated in 500 events.");
      g_not_updated = 0;
    }
    return;
  }
  g_not_updated = 0;
  if (header_date() > 920803 && iword(hthv, 3) != g_global) {
    g_global = iword(hthv, 3);
    if (g_global == 0)
      REPORT("HTHVMO", 4, Severity::warning, "A global HV problem went away");
    else
      REPORT("HTHVMO", 3, Severity::warning, "A global HV problem arose");
  }
}

void HTGNCR() {
  HTPRFL();
  HTHVFL();
  HBHVGN();
  HEHVGN();
}

void HTPRFL() {
  presets();
  HTPRES.R(1) = HTPRES.R(2);
  const int sc = link(RCLINK.I(lk::kDA), 17);
  if (!live(sc)) return REPORT("HTPRFL", 1, Severity::warning, "Unable to get atmospheric pressure");
  const float p = static_cast<float>(iword(sc, 5)) / 10;
  if (p < 920 || p > 1000) {
    REPORT("HTPRFL", 2, Severity::error,
           fortran::format("Unphysical atmospheric pressure(mbar):", fortran::E(14, 6, p)));
    return;
  }
  HTPRES.R(1) = p;
}

void HTHVFL() {
  presets();
  const int32_t nominal = static_cast<int32_t>(v0());
  for (int i = 1; i <= 24; ++i) HBHV.I(hbhv::sw(i)) = -1;
  for (int i = 1; i <= 12; ++i) HEHV.I(hehv::swe(i)) = -1;
  for (int i = 1; i <= 96; ++i) HBHV.I(hbhv::hvv(i)) = nominal;
  for (int i = 1; i <= 48; ++i) HEHV.I(hehv::hvve(i)) = nominal;
  HTPRES.R(10) = v0();
  g_filled = true;

  const int htra = link(RCLINK.I(lk::kDA), 9);
  auto record = [&]() -> bool {
    if (!live(htra)) return REPORT("HTHVFL", 1, Severity::warning, "Unable to access HTRA bank"), false;
    const int hthv = nl(htra) >= 2 ? link(htra, 2) : 0;
    if (!live(hthv)) return REPORT("HTHVFL", 2, Severity::warning, "Unable to access HTHV bank"), false;
    if (nl(hthv) < 1) return REPORT("HTHVFL", 3, Severity::warning, "Obsolete HTHV bank(unusable)"), false;
    const int hthd = link(hthv, 1);
    if (!live(hthd)) return REPORT("HTHVFL", 4, Severity::warning, "Unable to access HTHD bank"), false;
    for (int i = 1; i <= 24; ++i) HBHV.I(hbhv::sw(i)) = iword(hthv, 3 + i);
    for (int i = 1; i <= 12; ++i) HEHV.I(hehv::swe(i)) = iword(hthv, 31 + i);
    for (int row = 0; row < 4; ++row) {
      for (int i = 1; i <= 24; ++i) HBHV.I(hbhv::hvv(24 * row + i)) = iword(hthd, 40 * row + i);
      for (int i = 1; i <= 12; ++i) HEHV.I(hehv::hvve(12 * row + i)) = iword(hthd, 40 * row + 28 + i);
    }
    if (header_date() >= 920805) {
      HTPRES.R(10) = static_cast<float>(iword(hthd, 161));
    } else if (nd(hthd) >= 322) {
      HTPRES.R(10) = static_cast<float>(iword(hthd, 322));
    } else {
      double s = 0, s2 = 0;
      int n = 0;
      for (int row = 0; row < 4; ++row)
        for (int i = 1; i <= 40; ++i) {
          if (i > 24 && i < 29) continue;
          const double v = iword(hthd, 40 * row + i);
          s += v, s2 += v * v, ++n;
        }
      const double mean = s / n, var = s2 / n - mean * mean;
      double m = mean;
      if (var > 0) {
        const double sd = std::sqrt(var);
        double t = 0;
        int k = 0;
        for (int row = 0; row < 4; ++row)
          for (int i = 1; i <= 40; ++i) {
            if (i > 24 && i < 29) continue;
            const double v = iword(hthd, 40 * row + i);
            if (std::fabs(v - mean) <= sd) t += v, ++k;
          }
        m = k > 0 ? t / k : 0;
      }
      HTPRES.R(10) = static_cast<float>(m);
    }
    return true;
  };
  // A missing piece of the record leaves the nominal values of the
  // presets: the chambers, masks and tower flags are still made from them.
  record();

  const int dac = RCLINK.I(lk::kDAC);
  const int htct = live(dac) ? link(dac, 9) : 0;
  const int htvs = live(htct) ? link(htct, 4) : 0;
  if (!live(dac))
    REPORT("HTHVFL", 5, Severity::warning, "Unable to access DAC bank");
  else if (!live(htct))
    REPORT("HTHVFL", 6, Severity::warning, "Unable to access HTCT bank");
  else if (!live(htvs))
    REPORT("HTHVFL", 7, Severity::warning, "Unable to access HTVS bank");
  else {
    for (int i = 1; i <= 24; ++i) HBHV.I(hbhv::sw(i)) &= iword(htvs, 3 + i);
    for (int i = 1; i <= 12; ++i) HEHV.I(hehv::swe(i)) &= iword(htvs, 31 + i);
  }

  for (int i = 1; i <= 864; ++i) HBHV.I(hbhv::hv(i)) = 0;
  for (int g = 1; g <= 2; ++g)
    for (int h = 1; h <= 48; ++h)
      for (int l = 1; l <= 9; ++l) {
        const int k = h - 1;
        const int s = k <= 11 ? k / 2 + 6 : k <= 35 ? 17 - k / 2 : k / 2 - 18;
        const int u = k <= 11 || k >= 36 ? 1 : 0;
        const int a = l == 1 ? 0 : l == 9 ? 1 : 2 - g, b = l == 1 ? 0 : l == 9 ? 1 : g % 2;
        const int c = (l - 1) % 2, d = std::abs((k + 1) % 2 - b);
        const int nbit = (3 - ((l - 1) % 8) / 2) + 4 * (2 * (a + 2 * u) + 1 - d);
        if (bit(HBHV.I(hbhv::sw(2 * s + c + 1)), nbit))
          HBHV.I(hbhv::hv(l + 9 * (h - 1) + 432 * (g - 1))) = HBHV.I(hbhv::hvv(1 + c + 24 * a + 48 * u + 2 * s));
      }
  for (int i = 1; i <= 384; ++i) HEHV.I(hehv::hve(i)) = 0;
  for (int e = 1; e <= 2; ++e)
    for (int u = 0; u <= 3; ++u)
      for (int m = 0; m <= 5; ++m)
        for (int n = 0; n <= 7; ++n) {
          const int p = std::abs(2 * u - 3) - (e - 1), v = 1 - u / 2, f = n % 2 + 1;
          const int nbit = 4 * (2 * p + 1 - m % 2) + 3 - n / 2;
          if (bit(HEHV.I(hehv::swe(f + 2 * (3 * v + m / 2))), nbit))
            HEHV.I(hehv::hve(n + 1 + 8 * m + 48 * u + 192 * (e - 1))) =
                HEHV.I(hehv::hvve(12 * p + f + 6 * v + 2 * (m / 2)));
        }

  for (int h = 1; h <= 48; ++h)
    for (int t = 3; t <= 19; ++t) HBHV.I(hbhv::tflag(h, t)) = 0;
  for (int i = 12061; i <= 12236; ++i) HEHV.I(i) = 0;
  const int ea = link(link(htra, 1), 1);
  for (int i = 1; i <= nd(ea); ++i) {
    const int32_t w = IQ(ea + i);
    const int h = (w % (1 << 27)) / (1 << 21), t = (w % (1 << 21)) / (1 << 16);
    if (t >= 3 && t <= 19) {
      if (h >= 1 && h <= 48) HBHV.I(hbhv::tflag(h, t)) = 1;
    } else if (t == 1 || t == 2 || t == 20 || t == 21) {
      const EndcapTower et = endcap_tower(h, t);
      if (et.w == 0) {
        if (h >= 1 && h <= 48)
          REPORT("HTHVFL", 8, Severity::warning,
                 fortran::format("Invalid value of half-wedge for endcap:", I(6, h)));
        continue;
      }
      HEHV.I(hehv::tflag(et.e, et.w, et.r)) = 1;
    } else {
      REPORT("HTHVFL", 9, Severity::warning,
             fortran::format("INVALID TOWER INDEX IN DATA:", I(6, t), " (DATA=", fortran::Z(8, static_cast<uint32_t>(w)),
                             ")"));
    }
  }
}

float HTGNVP(int ihv) {
  presets();
  if (ihv <= 0) return 1.0f;
  if (ihv <= 4399) return 0.0f;
  auto resp = [](double x, double y) {
    const double c0 = HTPRES.R(4), c1 = HTPRES.R(5), c2 = HTPRES.R(6), c3 = HTPRES.R(7), c4 = HTPRES.R(8),
                 c5 = HTPRES.R(9);
    return c0 + c1 * x + c2 * y + c3 * x * x + c4 * x * y + c5 * y * y;
  };
  const double mean = HTPRES.R(10), dv = mean - v0(), dp = HTPRES.R(1) - HTPRES.R(2);
  const double ref = resp(dv, dp);
  if (ref == 0) return 1.0f;
  const double g = resp(dv + (ihv - mean), dp) / ref;
  return g < 0 ? 0.0f : static_cast<float>(g);
}

void HBHVGN() {
  for (int h = 1; h <= 48; ++h)
    for (int t = 3; t <= 19; ++t) {
      HBHV.R(hbhv::gain(h, t)) = 0;
      if (HBHV.I(hbhv::tflag(h, t)) == 0) continue;
      const float s = 1.0f / std::cos(1.5708f - THETOW[t - 1]);
      float g = 0;
      int mask = 0;
      for (int l = 1; l <= 9; ++l) {
        const int m = HBHV.I(hbhv::mapt(h, t, l));
        if (m <= 0) continue;
        const float gl = HTGNVP(HBHV.I(hbhv::hv(m)));
        g += gl * share(kRawFrac[0], kRawFrac[1], l - 1, s);
        if (gl > 0.5f) mask |= 1 << (l - 1);
      }
      if (std::fabs(g - 1) < 0.1f) g = 1.0f;
      HBHV.R(hbhv::gain(h, t)) = g;
      HBHV.I(hbhv::status(h, t)) = mask;
    }
}

void HEHVGN() {
  float f[2][8];
  for (int row = 0; row < 2; ++row) {
    float sum = 0;
    for (int l = 0; l < 8; ++l) sum += kRawFrac[row][l];
    for (int l = 0; l < 8; ++l) f[row][l] = kRawFrac[row][l] / sum;
  }
  for (int e = 1; e <= 2; ++e)
    for (int w = 1; w <= 44; ++w)
      for (int r = 1; r <= 2; ++r) {
        HEHV.R(hehv::gain(e, w, r)) = 0;
        if (HEHV.I(hehv::tflag(e, w, r)) == 0) continue;
        float g = 0;
        int mask = 0;
        for (int q = 1; q <= 8; ++q) {
          float gl = 0;
          for (int s = 1; s <= 4; ++s) {
            const int ch = HEHV.I(hehv::chmap(e, w, r, q, s));
            if (ch <= 0 || ch > 384) continue;
            gl += static_cast<float>(HEHV.I(hehv::fract(e, w, r, q, s))) / 10000 * HTGNVP(HEHV.I(hehv::hve(ch)));
          }
          g += gl * share(f[0], f[1], q - 1, kRingSlope[r - 1]);
          if (gl > 0.5f) mask |= 1 << (q - 1);
        }
        if (std::fabs(g - 1) < 0.1f) g = 1.0f;
        HEHV.R(hehv::gain(e, w, r)) = g;
        HEHV.I(hehv::status(e, w, r)) = mask;
      }
}

void HTGTGF(int ihw, int itow, float& gain, int& istat) {
  gain = 1.0f, istat = 0;
  if (RCLINK.I(lk::kMC) != 0) {
    istat = itow >= 3 && itow <= 19 ? 511 : 255;
    return;
  }
  if (itow < 1 || itow > 21 || ihw < 1 || ihw > 48)
    return REPORT("HTGTGF", 1, Severity::error,
                  fortran::format("Invalid value(s) for tower(1-21)=", I(6, itow), " half-wedge(1-48)=", I(6, ihw)));
  if (itow >= 3 && itow <= 19) {
    if ((itow == 3 || itow == 19) && ((ihw >= 11 && ihw <= 14) || (ihw >= 35 && ihw <= 38)))
      return REPORT("HTGTGF", 2, Severity::error,
                    fortran::format("Invalid value of tower:", I(2, itow), " for half wedge:", I(3, ihw)));
    gain = HBHV.R(hbhv::gain(ihw, itow));
    istat = HBHV.I(hbhv::status(ihw, itow));
    return;
  }
  const EndcapTower et = endcap_tower(ihw, itow);
  if (et.w == 0)
    return REPORT("HTGTGF", 3, Severity::error,
                  fortran::format("Invalid value of half-wedge for endcap:", I(6, ihw)));
  gain = HEHV.R(hehv::gain(et.e, et.w, et.r));
  istat = HEHV.I(hehv::status(et.e, et.w, et.r));
}

namespace hc {
void reset_hv_monitor() { g_no_record = g_not_updated = 0, g_global = 0; }
XTAVO_JOB_RESET(reset_hv_monitor, kProcessor)
bool hv_filled() { return g_filled; }
float barrel_hv(int l, int h, int g) {
  if (l < 1 || l > 9 || h < 1 || h > 48 || g < 1 || g > 2) return 0;
  return g_filled ? static_cast<float>(HBHV.I(hbhv::hv(l + 9 * (h - 1) + 432 * (g - 1)))) : 4700.0f;
}
float endcap_hv(int l, int m, int u, int e) {
  if (l < 1 || l > 8 || m < 1 || m > 6 || u < 1 || u > 4 || e < 1 || e > 2) return 0;
  return g_filled ? static_cast<float>(HEHV.I(hehv::hve(l + 8 * (m - 1) + 48 * (u - 1) + 192 * (e - 1)))) : 4700.0f;
}
}  // namespace hc
