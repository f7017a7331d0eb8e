// The jet-chamber description: the built-in sets, the wire tables, the
// detector-parameter bank of the run constants and the GEANT detector.
#include <cmath>
#include <cstdio>
#include <string>

#include "fortran/intrinsics.hpp"
#include "framework/blocks.hpp"
#include "framework/framework.hpp"
#include "geant/geant.hpp"
#include "kernlib/kernlib.hpp"
#include "tracking/jet/jc/banks.hpp"
#include "tracking/jet/jc/jc.hpp"
#include "zebra/zebra.hpp"

namespace {

// Word k of /CJDPAR/ as a real.
float& W(int k) { return CJDPAR.R(k); }

constexpr int kNames = 55;  // the parameter count's word in CJPD
constexpr int kParams = 150;

using jc::nint;
float degrad() { return GCONST.DEGRAD != 0.0f ? GCONST.DEGRAD : static_cast<float>(fortran::pi<double> / 180.0); }

// The built-in set: Lorentz angle in degrees and drift velocity.
void builtin(float alpha_deg, float velocity) {
  CJDPAR.I(53) = 24;
  CJDPAR.I(54) = 159;
  W(55) = alpha_deg;
  W(56) = alpha_deg * degrad();
  W(57) = std::cos(W(56));
  W(58) = std::sin(W(56));
  W(59) = 24.5f;
  W(60) = 1.0f;
  W(61) = 24.5f * W(57);
  W(62) = W(57);
  W(63) = 0.5f * W(57);
  W(69) = 15.0f;
  W(70) = W(69) * degrad();
  W(71) = std::tan(W(70));
  W(72) = 7.5f;
  W(73) = W(72) * degrad();
  W(74) = std::tan(W(73));
  W(75) = 1.0f / W(74);
  W(76) = std::sin(W(73));
  W(77) = std::cos(W(73));
  W(65) = 202.5f - 159.5f * std::tan(W(70));
  W(68) = 24.5f / std::cos(W(73));
  W(66) = W(75) * 0.0423333f;
  W(67) = 197.5f - (184.0f - W(68)) * std::tan(W(70));
  for (int s = 1; s <= 24; ++s) {
    const float phi = static_cast<float>(2 * s - 1) * W(73);
    W(78 + 2 * (s - 1)) = std::sin(phi + W(56));
    W(79 + 2 * (s - 1)) = std::sin(phi);
    W(126 + 2 * (s - 1)) = std::cos(phi + W(56));
    W(127 + 2 * (s - 1)) = std::cos(phi);
  }
  CJWDEF();
  W(174) = 0.009f;
  W(175) = 0.006f;
  W(176) = 0.02f;
  W(177) = velocity;
  W(178) = 4.35f;
  W(179) = 1.0e11f;
  W(180) = 10.0f;
  W(181) = 0.0f;
  W(182) = 20.0f;
  W(64) = W(63) / W(177) * 1.0e9f;
}

// The parameter slots and their /CJDPAR/ words (the sector pairs apart).
constexpr int kSlots[][2] = {{3, 59},  {4, 60},  {5, 61},  {6, 62},  {7, 65},  {8, 71},  {9, 174}, {10, 175},
                             {11, 176}, {12, 178}, {13, 55}, {14, 58}, {15, 57}, {16, 72}, {17, 177}, {19, 63},
                             {20, 64}, {21, 69}, {22, 70}, {23, 73}, {24, 56}, {25, 74}, {26, 75}, {27, 76},
                             {28, 77}, {30, 66}, {31, 67}, {32, 68}, {35, 179}, {36, 180}, {37, 181}, {38, 182}};

// The bank chain RCO - CDC - CJCO - CJPD; depth reached (0 RCO missing,
// ..., 4 all there) with the banks found.
struct Chain {
  int rco = 0, cdc = 0, cjco = 0, cjpd = 0;
  int depth() const { return rco <= 0 ? 0 : cdc <= 0 ? 1 : cjco <= 0 ? 2 : cjpd <= 0 ? 3 : 4; }
};
Chain chain() {
  Chain c;
  c.rco = RCLINK.I(lk::kRCO);
  c.cdc = jc::link(c.rco, 4);
  c.cjco = jc::link(c.cdc, 2);
  c.cjpd = jc::link(c.cjco, 2);
  if (c.cdc > 0) RCLINK.I(lk::kCDC) = c.cdc;
  if (c.cjco > 0) RCLINK.I(58) = c.cjco;
  return c;
}

// Reports the first missing bank of the chain; true when one was missing.
bool missing(const char* routine, const Chain& c, int upto, const char* const texts[4], int isev) {
  const int d = c.depth();
  if (d >= upto) return false;
  CJDIER(routine, " ", texts[d], d + 1, isev);
  return true;
}

const char* const kTexts[4] = {"Tavo constants bank missing.", "CDet constants bank missing.",
                               "Jet chamber constants bank missing.", "Jet chamber detector parameters bank missing."};

}  // namespace

void CJDIEU(const std::string&, const std::string&, const std::string&, int, int) {}

void CJDIER(const std::string& routine, const std::string& prefix, const std::string& text, int icode, int isev) {
  CJDIEU(routine, prefix, text, icode, isev);
  std::string t = text.substr(0, 120);
  t.resize(120, ' ');
  const bool blank = prefix.find_first_not_of(' ') == std::string::npos;
  std::string p = prefix.substr(0, 6);
  p.resize(6, ' ');
  const char letter = isev >= 1 && isev <= 5 ? "SIWEF"[isev - 1] : 'I';
  REPORT(routine, icode, static_cast<Severity>(letter), blank ? t : p + " : " + t);
  if (letter == 'F') ABEND();
}

void CJWDEF() {
  const int nwire = CJDPAR.I(54) < 0 ? 0 : CJDPAR.I(54) > 159 ? 159 : CJDPAR.I(54);
  const float a = -std::tan(W(56));
  const float t[2] = {-std::tan(W(56) + W(73)), -std::tan(W(56) - W(73))};
  const float g = static_cast<float>(nwire) * W(62) + W(61) + W(63);
  int sw[2];
  for (int k = 0; k < 2; ++k)
    sw[k] = W(62) != 0.0f ? nint((g / (1.0f + t[k] * t[k] - a * t[k]) - W(61)) / W(62)) : 0;
  for (int i = 0; i <= nwire + 1; ++i) {
    const float x = W(61) + static_cast<float>(i) * W(62);
    W(183 + i) = x;
    W(344 + i) = a * x;
    W(505 + i) = W(65) + static_cast<float>(i) * W(60) * W(71);
    for (int k = 0; k < 2; ++k) {
      float yb;
      if (i <= sw[k]) yb = t[k] * x;
      else yb = std::fabs(t[k]) <= 0.0001f ? 0.0f : a * x + (g - x) / t[k];
      W((k == 0 ? 666 : 827) + i) = yb;
    }
  }
}

void CJGDDP() { builtin(20.0f, 5.27e6f); }
void JCRDDP() { builtin(0.0f, 5.266e6f); }

void CJGGDP(float* pv, int nmax, int& n) {
  n = 0;
  const Chain c = chain();
  if (c.depth() < 4) {
    missing("CJGGDP", c, 4, kTexts, 4);
    for (int k = 0; k < nmax; ++k) pv[k] = 0.0f;
    CJDIER("CJGGDP", " ", "Jet chamber detector parameters set to Zero.", 6, 3);
    return;
  }
  const int np = jc::word(c.cjpd, kNames);
  int take = np < 0 ? 0 : np;
  if (kNames + take > jc::nd(c.cjpd)) take = jc::nd(c.cjpd) - kNames < 0 ? 0 : jc::nd(c.cjpd) - kNames;
  if (take > nmax) {
    CJDIER("CJGGDP", " ", "Size of output field insufficient to store all parameters.", 5, 3);
    take = nmax;
  }
  for (int k = 1; k <= take; ++k) pv[k - 1] = Q(c.cjpd + kNames + k);
  n = take;
}

void CJGGDN(int32_t& name1, int32_t& name2, int32_t* alias, int32_t& iset, int32_t& idet, int32_t* ideta, int& n) {
  const Chain c = chain();
  if (missing("CJGGDN", c, 4, kTexts, 5)) return;
  const int l = c.cjpd;
  const int na = jc::word(l, 2);
  if (na > n || na < 0 || 2 * na + 7 > kNames) {
    CJDIER("CJGGDN", " ", "Not enough space to store the aliases.", 5, 5);
    return;
  }
  name1 = jc::word(l, 3);
  name2 = jc::word(l, 4);
  for (int k = 1; k <= na; ++k) alias[k - 1] = jc::word(l, 4 + k);
  iset = jc::word(l, 5 + na);
  idet = jc::word(l, 6 + na);
  for (int k = 1; k <= na; ++k) ideta[k - 1] = jc::word(l, 6 + na + k);
  n = na;
}

void CJFDPA(int& iok) {
  iok = 0;
  float pv[kParams];
  int n = 0;
  CJGGDP(pv, kParams, n);
  if (n == 0) return;
  auto P = [&](int k) { return k <= n ? pv[k - 1] : 0.0f; };
  int nsect = nint(P(1));
  if (nsect < 0) nsect = 0;
  if (nsect > 24) nsect = 24;
  CJDPAR.I(53) = nsect;
  int na = nsect;
  int32_t alias[24] = {}, ideta[24] = {};
  CJGGDN(CJDPAR.I(1), CJDPAR.I(2), alias, CJDPAR.I(27), CJDPAR.I(28), ideta, na);
  for (int k = 0; k < na && k < 24; ++k) {
    CJDPAR.I(3 + k) = alias[k];
    CJDPAR.I(29 + k) = ideta[k];
  }
  for (int k = 0; k < 26; ++k) CJCDPA[k] = fortran::hollerith_text(CJDPAR.I(1 + k));
  CJDPAR.I(54) = nint(P(2));
  for (const auto& s : kSlots) CJDPAR.R(s[1]) = P(s[0]);
  for (int s = 1; s <= nsect; ++s) {
    CJDPAR.R(79 + 2 * (s - 1)) = P(41 + 4 * (s - 1));
    CJDPAR.R(127 + 2 * (s - 1)) = P(42 + 4 * (s - 1));
    CJDPAR.R(78 + 2 * (s - 1)) = P(43 + 4 * (s - 1));
    CJDPAR.R(126 + 2 * (s - 1)) = P(44 + 4 * (s - 1));
  }
  CJWDEF();
  iok = 1;
}

void CJGPDP(const float* pv, int np) {
  static const char* const texts[3] = {kTexts[0], kTexts[1], kTexts[2]};
  Chain c = chain();
  if (c.depth() < 3) {
    CJDIER("CJGPDP", " ", texts[c.depth()], c.depth() + 1, 5);
    return;
  }
  if (c.cjpd > 0) {
    int32_t l = c.cjpd;
    MZDROP(ixstor(), l, " ");
  }
  if (CJCODS.I(1) == 0) CJDTYC();
  int32_t l = 0;
  MZBOOK(ixcons(), l, RCLINK.I(58), -2, "CJPD", 1, 1, np + kNames, CJCODS.at(1), 0);
  c = chain();
  IQ(c.cjpd + 1) = kNames;
  IQ(c.cjpd + kNames) = np;
  for (int k = 1; k <= np; ++k) Q(c.cjpd + kNames + k) = pv[k - 1];
}

void CJPGDN(int32_t name1, int32_t name2, const int32_t* alias, int32_t iset, int32_t idet, const int32_t* ideta,
            int n) {
  const Chain c = chain();
  if (missing("CJPGDN", c, 4, kTexts, 5)) return;
  if (n < 0 || 2 * n + 7 > kNames) {
    CJDIER("CJPGDN", " ", "Not enough space to store the detector names.", 5, 5);
    return;
  }
  const int l = c.cjpd;
  IQ(l + 2) = n;
  IQ(l + 3) = name1;
  IQ(l + 4) = name2;
  for (int k = 1; k <= n; ++k) IQ(l + 4 + k) = alias[k - 1];
  IQ(l + 5 + n) = iset;
  IQ(l + 6 + n) = idet;
  for (int k = 1; k <= n; ++k) IQ(l + 6 + n + k) = ideta[k - 1];
}

void CJSDPA() {
  float pv[kParams] = {};
  auto set = [&](int k, float v) { pv[k - 1] = v; };
  set(1, static_cast<float>(CJDPAR.I(53)));
  set(2, static_cast<float>(CJDPAR.I(54)));
  for (const auto& s : kSlots) set(s[0], CJDPAR.R(s[1]));
  set(18, CJDPAR.R(179));
  const int nsect = CJDPAR.I(53) < 0 ? 0 : CJDPAR.I(53) > 24 ? 24 : CJDPAR.I(53);
  for (int s = 1; s <= nsect; ++s) {
    set(41 + 4 * (s - 1), CJDPAR.R(79 + 2 * (s - 1)));
    set(42 + 4 * (s - 1), CJDPAR.R(127 + 2 * (s - 1)));
    set(43 + 4 * (s - 1), CJDPAR.R(78 + 2 * (s - 1)));
    set(44 + 4 * (s - 1), CJDPAR.R(126 + 2 * (s - 1)));
  }
  CJGPDP(pv, kParams);
  CJPGDN(CJDPAR.I(1), CJDPAR.I(2), CJDPAR.at(3), CJDPAR.I(27), CJDPAR.I(28), CJDPAR.at(29), nsect);
}

void CJLCOT() {
  Chain c = chain();
  if (c.depth() < 2) {
    CJDIER("CJLCOT", " ", kTexts[c.depth()], c.depth() + 1, 5);
    return;
  }
  if (c.cjco > 0) {
    int32_t l = c.cjco;
    MZDROP(ixstor(), l, " ");
    CJDIER("CJLCOT", " ", "Jet chamber constants top bank dropped.", 3, 2);
  }
  int32_t l = 0;
  MZBOOK(ixcons(), l, RCLINK.I(lk::kCDC), -2, "CJCO", 5, 5, 5, 2, 0);
  RCLINK.I(58) = l;
  CJDIER("CJLCOT", " ", "Jet chamber constants top bank booked.", 4, 2);
}

void CJDTYC() {
  MZFORM("CJPD", "1I 1I 26H 26I 1I -F", CJCODS.I(1));
  MZFORM("CJRO", "2I 6F", CJCODS.I(2));
  MZFORM("CJVP", "2I 3F", CJCODS.I(3));
  MZFORM("CJVO", "3H 4I -F", CJCODS.I(4));
}

void CJDDET() {
  static const char* const kFirst[2] = {"CJ  ", "CJET"};
  CJCDPA[0] = kFirst[0];
  CJCDPA[1] = kFirst[1];
  for (int s = 1; s <= 24; ++s) {
    char name[5];
    std::snprintf(name, sizeof name, "CJ%02d", s);
    CJCDPA[1 + s] = name;
  }
  CJDPAR.I(1) = fortran::hollerith(CJCDPA[0]);
  CJDPAR.I(2) = fortran::hollerith(CJCDPA[1]);
  bool wanted = false;
  for (int k = 0; k < GCLIST.NSETS && k < 20; ++k)
    if (GCLIST.LSETS[k] == CJDPAR.I(1)) wanted = true;
  if (!wanted) return;
  const std::string levels[2] = {"CCP-", "CJET"};
  const int level_bits[2] = {6, 3};
  int iset = 0, idet = 0;
  GSDET(CJCDPA[0], CJCDPA[1], 2, levels, level_bits, 1, 1000, 0, iset, idet);
  CJDPAR.I(27) = iset;
  CJDPAR.I(28) = idet;
  const std::string hits[10] = {" Y  ", "Px/P", " P  ", "Py/P", "Slen", "Cell", "Flag", " Z  ", "dX  ", "ITS "};
  const int bits[10] = {20, 12, 20, 12, 18, 8, 6, 16, 9, 7};
  const float orig[10] = {40.0f, 1.0f, 0.0f, 1.0f, 0.0f, 0.0f, 0.0f, 200.0f, 0.5f, 0.0f};
  const float fact[10] = {10000.0f, 2000.0f, 10000.0f, 2000.0f, 100.0f, 1.0f, 1.0f, 100.0f, 500.0f, 1.0f};
  GSDETH(CJCDPA[0], CJCDPA[1], 10, hits, bits, orig, fact);
  for (int s = 1; s <= 24; ++s) {
    CJDPAR.I(2 + s) = fortran::hollerith(CJCDPA[1 + s]);
    int iali = 0;
    GSDETA(CJCDPA[0], CJCDPA[1], CJCDPA[1 + s], 1000, 0, iali);
    CJDPAR.I(28 + s) = iali;
    GSDETH(CJCDPA[0], CJCDPA[1 + s], 10, hits, bits, orig, fact);
  }
}

void JCG123() {
  float f1 = 1.36f, f2 = 0.8f;
  const Chain c = chain();
  const int head = jc::link(c.cjpd, 1);
  const int values = jc::link(head, 1);
  if (c.depth() == 4 && head > 0 && values > 0 && jc::word(head, 1) == 45) {
    const int n = jc::word(head, 1);
    const int off = jc::word(head, n + 1 + 42);
    const float big = GCONST.BIG != 0.0f ? GCONST.BIG : 1.0e10f;
    if (off + 3 >= 1 && off + 2 <= jc::nd(values) && off >= 1) {
      const float v3 = Q(values + off + 2);
      const float v4 = off + 3 <= jc::nd(values) ? Q(values + off + 3) : big;
      if (v3 != big) f1 = v3;
      if (v4 != big) f2 = v4;
    }
  }
  CJKONS.R(219) = CJKONS.R(220) = f1 * CJDPAR.R(63);
  CJKONS.R(221) = CJKONS.R(222) = f2 * CJDPAR.R(63);
}
