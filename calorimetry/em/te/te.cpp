// The TE processor: its job entries, the hits of an event from the raw
// TDC and ADC lists, their TECL banks with calibrated times, and the status.
#include "calorimetry/em/te/te.hpp"

#include <algorithm>
#include <cmath>
#include <string>

#include "ffread/ffread.hpp"
#include "fortran/format.hpp"
#include "fortran/hollerith.hpp"
#include "framework/framework.hpp"
#include "hbook/hbook.hpp"
#include "zebra/bank_reads.hpp"
#include "zebra/zebra.hpp"

using zebra::bank::down;
using zebra::bank::live;

namespace {

constexpr const char* kBanner = "TE      1.07/01   020403";

constexpr float kTe3Mea[48] = {52.59, 51.61, 48.95, 50.13, 47.77, 52.42, 46.73, 44.54, 49.29, 49.18, 48.5,  46,
                               47.58, 45.25, 51.86, 46.93, 50.37, 53.02, 49.15, 46.38, 54.69, 52.54, 52.56, 51.67,
                               55.22, 52.14, 53.26, 52.08, 49.48, 47.96, 52.27, 46.98, 55.78, 47,    57.07, 48.7,
                               55.48, 48.38, 49.4,  49.53, 53.3,  52.86, 53.35, 52.22, 53.11, 51.61, 55.46, 48.38};
constexpr float kTe2Mea[48] = {48.59, 49.5,  49.27, 50.31, 48.59, 51.22, 45.57, 50.2,  46.99, 48.44, 47.73, 49.64,
                               51.67, 51.41, 53.15, 51.46, 46.77, 52.06, 52.32, 51.43, 46.62, 52.56, 46.37, 51.83,
                               49.45, 52.21, 45.39, 51.11, 49.17, 53.19, 44.55, 52.91, 48.54, 52.83, 52.39, 52.65,
                               56.2,  50.16, 50.91, 49.31, 56.56, 52.97, 56.37, 53.5,  52.33, 50.9,  54.46, 45.64};
constexpr float kMipMea[64] = {249.3,  252.88, 245.69, 250.92, 271.6,  275.01, 268.35, 269.71, 0,      250.19, 0,
                               0,      0,      272.89, 0,      0,      251.62, 254.71, 245.29, 248.2,  269.8,  273.36,
                               266.17, 270.83, 0,      250.6,  0,      0,      0,      273.8,  0,      0,      249.87,
                               255.11, 245.87, 245.11, 267.74, 270.82, 268.22, 271.62, 0,      253.42, 0,      0,
                               0,      272.44, 0,      0,      247.64, 252.37, 244.44, 248.9,  268.71, 268.96, 265.55,
                               275.53, 0,      251.62, 0,      0,      0,      273.72, 0,      0};
constexpr float kTe3Skw[4] = {2.9175f, -0.00739f, 3.7205f, -0.00249f};
constexpr float kTe2Skw[4] = {2.9502f, -0.00653f, 1.8181f, -0.002098f};
constexpr float kMipSkw[4] = {2.6633f, -0.00542f, 3.7844f, -0.001521f};
constexpr int kTets99[3] = {4, 27, 27}, kTets00[3] = {9, 32, 32};

int experiment() { return CRO.I(cro::kExperiment); }

// Element i (from 1) of a table of n, 0 outside it.
float entry(const float* t, int n, int i) { return i >= 1 && i <= n ? t[i - 1] : 0.0f; }

// A raw list: its words and how many of them may be read.
struct List {
  int bank = 0, n = 0;
  int32_t at(int j) const { return j >= 1 && j <= n ? IQ(bank + j) : 0; }
};
List list_of(int l) { return {live(l) ? l : 0, zebra::bank::nd(l)}; }

// The ADC value as the readout packs it: bits 17-28 from experiment 10 on.
int32_t adc_value(int32_t v, int exp) { return exp >= 10 && exp <= 999 ? (v >> 16) & 0xFFF : v; }

void restore(const std::string& dir) {
  HCDIR(dir, " ");
  TELK.I(1) = 0;
  for (int k = 3; k <= 15; ++k) TELK.I(k) = 0;
}

}  // namespace

float te::offset(int k, int l, int n) {
  if (n >= 10) return entry(kMipMea, 64, 8 * (l - 1) + (n <= 19 ? n - 10 : n - 16));
  if (k == 3) return entry(kTe3Mea, 48, 2 * (l - 1) + n);
  if (k == 2) return entry(kTe2Mea, 48, 2 * (l - 1) + n);
  return 0;
}

float te::walk(int k, int n, int adc) {
  if (adc == 0 || (n <= 9 && k == 1)) return 0;
  const float* s = n >= 10 ? kMipSkw : k == 3 ? kTe3Skw : kTe2Skw;
  return std::exp(s[0] + s[1] * adc) + s[2] + s[3] * adc;
}

void TEINIT() {
  enter_banner("TE", kBanner);
  REPORT("TEINIT", 1, severity_named("INFORMATION"), "TEINIT has been called ");
  FFKEY("TEBA", TE1.at(te1::kCard), 20, "INTEGER");
  for (int k = 0; k < 20; ++k) TE1.I(te1::kCard + k) = fortran::hollerith("    ");
  TE1.I(te1::kHeader) = fortran::hollerith("TE  ");
  TE1.I(te1::kHeader + 3) = 2;
  MZIOBK(TE1.at(te1::kHeader), 5, "-I");
  TE1.I(te1::kTecl) = fortran::hollerith("TECL");
  TE1.I(te1::kTecl + 1) = 1, TE1.I(te1::kTecl + 2) = 1, TE1.I(te1::kTecl + 3) = 7;
  MZIOBK(TE1.at(te1::kTecl), 5, "-I");
}

void TESETR() {
  REPORT("TESETR", 1, severity_named("INFORMATION"), "TESETR has been called");
  int n = 0;
  GETNUM(TE1.at(te1::kCard), n);
  for (int j = 0; j < 20; ++j) TE1.I(te1::kKeys + j) = 0;
  for (int i = 1; i <= n; ++i) {
    const int32_t w = TE1.I(te1::kCard + i - 1);
    bool found = false;
    for (int j = 1; j <= 20; ++j) {
      const int num = 21 - j;  // keys xx20, xx19, ... xxx1
      std::string key = num >= 10 ? "xx" + std::to_string(num) : "xxx" + std::to_string(num);
      if (w == fortran::hollerith(key)) TE1.I(te1::kKeys + j - 1) = i, found = true;
    }
    if (!found)
      print_line(fortran::format(" ----> process ", fortran::A(4, fortran::hollerith_text(w)), " not found"));
  }
}

void TEBAT() {
  const int exp = experiment();
  if (exp <= 7) return;
  REPORT("TEBAT", 1, Severity::info, "TEBAT HAS BEEN CALLED");
  std::string saved;
  HCDIR(saved, "R");
  HCDIR("//PAWC", " ");
  if (TELK.I(1) == 0) MZLINT(ixstor(), "/TELK/", TELK.I(1), TELK.I(3), TELK.I(15));
  TE2 = Te2{};
  TELK.I(3) = down(RCLINK.I(lk::kDA), 23);
  TELK.I(4) = down(TELK.I(3), 1);
  if (!live(RCLINK.I(lk::kDA)) || !live(TELK.I(3)) || !live(TELK.I(4))) {
    restore(saved);
    return;
  }
  const int hdr = TELK.I(4);
  TELK.I(5) = down(hdr, 1);
  TELK.I(6) = down(hdr, 2);
  TELK.I(7) = down(hdr, 3);
  const List ta = list_of(down(TELK.I(5), 1)), tv = list_of(down(TELK.I(5), 2)), tw = list_of(down(TELK.I(5), 3));
  const List aa = list_of(down(TELK.I(6), 1)), av = list_of(down(TELK.I(6), 2));
  // Entries beyond the lists the tree holds are not read.
  int ntdc = std::clamp(zebra::bank::iword(hdr, 1), 0, std::min({ta.n, tv.n, tw.n}));
  int nadc = std::clamp(zebra::bank::iword(hdr, 2), 0, std::min(aa.n, av.n));
  if (zebra::bank::iword(hdr, 1) > kTeMaxHits || zebra::bank::iword(hdr, 2) > kTeMaxHits) {
    REPORT("TEBAT", 2, severity_named("WARNING"),
           fortran::format("TOO MANY HITS (MAX=", fortran::I(3, kTeMaxHits), "), TDC, ADC:",
                           fortran::I(4, zebra::bank::iword(hdr, 1)), fortran::X(1),
                           fortran::I(4, zebra::bank::iword(hdr, 2))));
  }
  ntdc = std::min(ntdc, kTeMaxHits);
  nadc = std::min(nadc, kTeMaxHits);
  const bool real = exp <= 999;
  Te2& t = TE2;
  int nh = 0;
  auto store = [&](int32_t addr) -> int {
    // The slot of a new hit, -1 beyond the table.
    const int h = nh++;
    if (h >= kTeMaxHits) return -1;
    t.tdc_address[h] = t.tdc_address_copy[h] = addr;
    t.k[h] = te_type(addr), t.l[h] = te_group(addr), t.n[h] = te_channel(addr);
    return h;
  };
  for (int j = 1; j <= ntdc; ++j) {
    const int32_t addr = ta.at(j), v = tv.at(j), w = tw.at(j);
    const int k = te_type(addr), l = te_group(addr), n = te_channel(addr);
    if (real && ((k <= 4 && w >= 0 && (w < 5 || w > 1000)) || (k == 7 && v < -4000) || (k == 4 && l > 1) ||
                 (k == 4 && l == 1 && std::abs(static_cast<int64_t>(v) - 70) > 70) || (k == 0 && l == 0 && n == 0)))
      continue;
    if (t.tdc_used[j - 1]) continue;
    t.tdc_used[j - 1] = 1;
    const int h = store(addr);
    int count = 1;
    int32_t values[kTeMaxValues] = {v}, seconds[kTeMaxValues] = {w};
    for (int m = j + 1; m <= ntdc && count < kTeMaxValues; ++m) {
      if (t.tdc_used[m - 1] || ta.at(m) != addr) continue;
      if (k == 4 && l == 1 && tw.at(m) <= 49) continue;
      t.tdc_used[m - 1] = 1;
      values[count] = tv.at(m), seconds[count] = tw.at(m);
      ++count;
    }
    if (h < 0) continue;
    t.ntdc[h] = count;
    std::copy(values, values + count, t.tdc[h]);
    std::copy(seconds, seconds + count, t.tdc2[h]);
    t.adc[h] = 0;
    for (int i = 1; i <= nadc; ++i) {
      if (te_cia(aa.at(i)) != te_cia(addr)) continue;
      if (t.adc_used[i - 1]) {
        REPORT("TEBAT", 3, Severity::error, "Strange. Multiple occurence of CIA address");
        continue;
      }
      t.adc_used[i - 1] = 1;
      t.adc_address[h] = aa.at(i);
      t.adc[h] = adc_value(av.at(i), exp);
    }
  }
  t.ntdc_hits = nh;
  for (int i = 1; i <= nadc; ++i) {
    if (t.adc_used[i - 1]) continue;
    const int32_t addr = aa.at(i);
    const int k = te_type(addr), l = te_group(addr), n = te_channel(addr);
    if (real && ((k == 4 && l > 1) || (k == 0 && l == 0 && n == 0))) continue;
    const int h = store(addr);
    if (h < 0) continue;
    t.adc_address[h] = addr;
    t.adc[h] = k != 6 ? adc_value(av.at(i), exp) : av.at(i);
    t.tdc[h][0] = -1, t.tdc2[h][0] = -1, t.ntdc[h] = 1;
  }
  t.nhits = nh;
  TECAL();
  restore(saved);
}

void TECAL() {
  if (TETLIN.I(1) == 0) MZLINT(ixstor(), "/TETLIN/", TETLIN.I(1), TETLIN.I(3), TETLIN.I(3));
  Te2& t = TE2;
  int nh = t.nhits;
  if (nh > kTeMaxHits) {
    REPORT("TECAL", 1, Severity::error,
           fortran::format(" Too much TE info: contact TE expert: ", fortran::I(6, nh), fortran::I(6, t.ntdc_hits)));
    nh = kTeMaxHits;
  }
  int n = 0;
  for (int h = 0; h < nh; ++h) n += std::clamp(t.ntdc[h], 0, kTeMaxValues);
  if (zebra::bank::ns(RCLINK.I(lk::kEC)) < 7) {
    TETLIN.I(1) = TETLIN.I(3) = 0;
    return;
  }
  int32_t lh = 0;
  TE1.I(te1::kHeader + 1) = n, TE1.I(te1::kHeader + 2) = n;
  MZLIFT(ixevent(), lh, RCLINK.I(lk::kEC), -7, TE1.at(te1::kHeader), 0);
  RCLINK.I(lk::kTE) = lh;
  IQ(lh + 1) = t.reserved;
  IQ(lh + 2) = n;
  if (nh > 0) {
    int bx = 0;
    bool found = false;
    for (int h = 0; h < nh && !found; ++h)
      if (t.k[h] == 4 && t.l[h] == 1 && t.adc[h] >= 0) bx = t.tdc[h][0], found = true;
    if (!found) {
      REPORT("TECAL", 2, Severity::warning, "NO BX SIGNAL FOUND:USING DEFAULT");
      bx = 12;
    }
    const int exp = experiment();
    const bool calibrate = (exp >= 11 && exp <= 999) || exp > 1010;
    int link = 0;
    for (int h = 0; h < nh; ++h)
      for (int m = 1; m <= std::clamp(t.ntdc[h], 0, kTeMaxValues); ++m) {
        int32_t& lc = TETLIN.I(3);
        MZLIFT(ixevent(), lc, RCLINK.I(lk::kTE), -(++link), TE1.at(te1::kTecl), 0);
        int time = t.tdc[h][m - 1], o1 = 0, o2 = 0, ierr = 0;
        if (calibrate) TECALB(t.n[h], t.k[h], t.l[h], bx, t.tdc[h][m - 1], t.tdc2[h][m - 1], t.adc[h], time, o1, o2, ierr);
        IQ(lc + 1) = t.k[h], IQ(lc + 2) = t.l[h], IQ(lc + 3) = t.n[h];
        IQ(lc + 4) = m == 1 ? t.adc[h] : -m;
        IQ(lc + 5) = time;
        IQ(lc + 6) = t.tdc2[h][m - 1];
        IQ(lc + 7) = t.ntdc[h];
        lc = 0;
      }
  }
  TETLIN.I(1) = TETLIN.I(3) = 0;
}

void TECALB(int n, int k, int l, int bx, int tdc, int tdc2, int adc, int& time, int& out1, int& out2, int& ierr) {
  out1 = tdc2, out2 = adc, ierr = 0;
  const int exp = experiment();
  if (exp > 1010) {
    time = tdc / 10 + 192;
    return;
  }
  if (k < 1 || k > 7 || k == 5) {
    time = -9997;
    return;
  }
  if (k >= 4) {
    time = tdc;
    return;
  }
  if (tdc == -1) {
    time = -9999;
  } else {
    const double v = static_cast<double>(tdc) - te::offset(k, l, n) - te::walk(k, n, adc) - bx + 200;
    time = static_cast<int>(std::clamp(v, -2.0e9, 2.0e9));
  }
  if (time > -9995) {
    if (exp == 11 || exp == 12) time += kTets99[k - 1];
    if (exp == 13) time += CRO.I(cro::kRun) <= 12918 ? kTets00[k - 1] : kTets00[k - 1] - 1;
  }
}

void TESTAT(int& istat, int& iword) {
  const int exp = experiment();
  if (exp > 999 || exp <= 8) {
    istat = iword = 3;
    return;
  }
  if (!live(RCLINK.I(lk::kDA))) {
    istat = iword = 0;
    return;
  }
  int64_t sum = 0;
  for (int h = 0; h < std::min<int>(TE2.nhits, kTeMaxHits); ++h)
    if (TE2.k[h] == 6) sum += TE2.adc[h];
  const int64_t expected = (exp <= 10 || (exp == 11 && CRO.I(cro::kRun) <= 11607)) ? 49140 : 41460;
  if (sum == expected) istat = iword = 3;
  else if (sum > 37110) istat = 2, iword = 3;
  else if (sum > 32759) istat = iword = 2;
  else if (sum == 0) istat = iword = 0;
  else istat = iword = 1;
}

void TEFIN() { REPORT("TEFIN", 1, severity_named("INFORMATION"), "TEFIN has been called "); }

void TEDROP() {}
