// The simulation constants of simulated runs: the data-card values the
// simulation stored with its constants merged into the constants blocks,
// the chamber-wide constants and those of one sector.
#include <cmath>

#include "fortran/intrinsics.hpp"
#include "framework/blocks.hpp"
#include "framework/framework.hpp"
#include "geant/geant.hpp"
#include "tracking/jet/jc/banks.hpp"
#include "tracking/jet/jc/jc.hpp"
#include "zebra/zebra.hpp"
#include "fortran/job_state.hpp"

namespace {

float big() { return GCONST.BIG != 0.0f ? GCONST.BIG : 1.0e10f; }
using jc::nint;

// The stored cards: value j of card k, and whether it is there.
struct Cards {
  int head = 0, values = 0;
  bool value(int k, int j, float& v) const {
    const int n = jc::word(head, 1);
    const int idx = n + 1 + k;
    if (idx < 1 || idx > jc::nd(head)) return false;
    const int c = IQ(head + idx);
    const int w = c + j - 1;
    if (c < 1 || w > jc::nd(values)) return false;
    v = Q(values + w);
    return true;
  }
};

// Cards from 20 on: a value replaces a word that still holds BIG.
template <int N>
void merge(const Cards& c, int card, fortran::Common<N>& block, int first, int count) {
  for (int j = 1; j <= count; ++j) {
    float v = 0.0f;
    if (!c.value(card, j, v) || v == big()) continue;
    if (block.R(first + j - 1) == big()) block.R(first + j - 1) = v;
  }
}

bool blank_list(int first) {
  for (int k = first; k < first + 15; ++k)
    if (CJCMC.I(k) != 0 && CJCMC.I(k) != fortran::hollerith("    ")) return false;
  return true;
}

}  // namespace

void CJGDCC() {
  const int rco = RCLINK.I(lk::kRCO), cdc = jc::link(rco, 4), cjco = jc::link(cdc, 2), cjpd = jc::link(cjco, 2);
  const int head = jc::link(cjpd, 1), values = jc::link(head, 1);
  static const char* const kTexts[6] = {"Tavo constants bank missing.",     "CDET constants bank missing.",
                                        "Jet chamber constants bank missing.", "detector parameter bank is   missing.",
                                        "data cards header bank missing       ", "data cards parameter bank missing "};
  const int chain[6] = {rco, cdc, cjco, cjpd, head, values};
  for (int k = 0; k < 6; ++k)
    if (chain[k] <= 0) return CJDIER("CJGDCC", " ", kTexts[k], k + 1, 5);
  const Cards c{head, values};
  float v = 0.0f;
  auto I = [&](int card, int j) { return c.value(card, j, v) ? nint(v) : 0; };
  auto R = [&](int card, int j) { return c.value(card, j, v) ? v : 0.0f; };
  // Cards 1-19, whatever they hold.
  CJRUNC.I(1) = I(1, 1);
  CJRUNC.I(2) = I(2, 1);
  for (int k = 1; k <= 4; ++k) CJRUNC.I(2 + k) = CJRUNC.I(2) == k ? 1 : 0;
  CJEFCT.I(1) = I(3, 1);
  CJEFCT.R(2) = R(3, 2);
  CJEFCT.R(3) = R(4, 1);
  for (int j = 1; j <= 6; ++j) CJEFCT.R(3 + j) = R(5, j);
  CJEFCT.R(10) = R(6, 1);
  CJEFCT.R(13) = R(7, 1);
  CJEFCT.R(14) = R(7, 2);
  CJEFCT.I(15) = fortran::logical(I(8, 1) == 1);
  CJEFCT.I(16) = I(9, 1);
  CJEFCT.R(17) = R(9, 2);
  CJEFCT.R(18) = R(9, 3);
  CJEFCT.R(19) = R(10, 1);
  CJEFCT.R(20) = R(11, 1);
  for (int j = 1; j <= 3; ++j) CJRUNC.I(9 + j) = I(12, j);
  CJRUNC.R(13) = R(12, 4);
  CJRUNC.R(14) = R(12, 5);
  CJEFCT.I(21) = I(13, 1);
  for (int j = 1; j <= 3; ++j) CJEFCT.R(21 + j) = R(14, j);
  CJEFCT.R(25) = R(15, 1);
  CJEFCT.R(26) = R(15, 2);
  CJEFCT.I(27) = I(16, 1);
  CJEFCT.R(28) = R(16, 2);
  CJEFCT.R(29) = R(17, 1);
  CJEFCT.R(30) = R(18, 1);
  CJRUNC.I(9) = I(19, 1);
  // The option lists, each only into a list still blank.
  for (int l = 0; l < 3; ++l) {
    if (!blank_list(1 + 15 * l)) continue;
    for (int j = 1; j <= 15; ++j)
      if (c.value(20 + l, j, v) && v != big()) CJCMC.R(15 * l + j) = v;
  }
  // The simulation constants.
  struct Dest {
    int card, first, count;
  };
  static constexpr Dest kKons[] = {
      {25, 1, 24},   {26, 25, 24},  {27, 49, 24},  {28, 73, 3},   {29, 76, 24},  {30, 100, 24}, {31, 124, 2},
      {32, 126, 1},  {33, 127, 2},  {34, 129, 1},  {35, 130, 1},  {36, 131, 2},  {37, 133, 1},  {38, 134, 24},
      {39, 158, 24}, {40, 182, 1},  {41, 183, 6},  {42, 199, 1},  {43, 200, 6},  {44, 206, 3},  {45, 209, 2},
      {46, 211, 1},  {47, 212, 1},  {48, 213, 2},  {49, 215, 2},  {50, 217, 2},  {51, 219, 4},  {52, 223, 1},
      {53, 224, 1},  {54, 225, 4},  {55, 229, 4},  {56, 233, 4},  {57, 237, 4},  {58, 241, 1},  {59, 242, 1},
      {60, 243, 1},  {61, 244, 24}, {62, 268, 24}, {63, 292, 24}, {64, 316, 24}, {65, 340, 24}, {66, 364, 24},
      {70, 388, 1},  {72, 389, 1},  {73, 390, 24}, {74, 414, 24}};
  for (const Dest& d : kKons) merge(c, d.card, CJKONS, d.first, d.count);
  for (int l = 0; l < 3; ++l) merge(c, 67 + l, CJLASR, 1 + 2 * l, 2);
  // The seeds of card 71, each pair into a word still at its start value.
  float a = 0, b = 0;
  if (c.value(71, 1, a) && c.value(71, 2, b) && CJSEED.I(1) == 135797) CJSEED.I(1) = nint(a) * 100000 + nint(b);
  if (c.value(71, 3, a) && c.value(71, 4, b) && CJSEED.I(2) == 975313) CJSEED.I(2) = nint(a) * 100000 + nint(b);
}

namespace {

// The common generator runs on the library's own seeds while fn draws.
template <class Fn>
void with_own_seeds(Fn fn) {
  int s3 = 0, s4 = 0;
  GRNDMQ(s3, s4, 0, "G");
  CJSEED.I(3) = s3;
  CJSEED.I(4) = s4;
  int s1 = CJSEED.I(1), s2 = CJSEED.I(2);
  GRNDMQ(s1, s2, 0, "S");
  fn();
  GRNDMQ(s1, s2, 0, "G");
  CJSEED.I(1) = s1;
  CJSEED.I(2) = s2;
  GRNDMQ(s3, s4, 0, "S");
}

float degrad() { return GCONST.DEGRAD != 0.0f ? GCONST.DEGRAD : static_cast<float>(fortran::pi<double> / 180.0); }

int previous_sector = 0;
bool cards_converted = false;
bool sector_done[25] = {};

}  // namespace

namespace jc {
void reset_simc() {
  previous_sector = 0;
  cards_converted = false;
  for (bool& b : sector_done) b = false;
}
XTAVO_JOB_RESET(reset_simc, kProcessor)
}  // namespace jc

namespace {
bool g_cjgenc_done = false;
void forget_cjgenc() { g_cjgenc_done = false; }
}  // namespace
XTAVO_JOB_RESET(forget_cjgenc, kProcessor)

void CJGENC() {
  if (g_cjgenc_done) return;
  g_cjgenc_done = true;
  const int oc = CALKCJ.I(366);
  if (oc > 0 && jc::nd(oc) >= 19) {
    CJKONS.R(206) = Q(oc + 13);
    CJKONS.I(200) = nint(Q(oc + 14));
    CJKONS.R(201) = Q(oc + 15);
    CJKONS.R(202) = Q(oc + 16);
    for (int k = 203; k <= 205; ++k) CJKONS.I(k) = nint(Q(oc + k - 186));
  } else {
    CJKONS.R(201) *= degrad();
    CJKONS.R(202) *= degrad();
    with_own_seeds([] {
      float r1 = 0, r2 = 0;
      GRANOR(r1, r2);
      const float arg = 1.0f - (CJKONS.R(208) * r2 + CJKONS.R(206));
      if (arg > 0.0f && CJKONS.R(207) != 0.0f) CJKONS.R(206) = -std::log(arg) / CJKONS.R(207);
    });
  }
  CJKONS.R(133) *= 1.0e-4f;
}

void CJSECC(int isec) {
  if (isec == previous_sector || isec < 1 || isec > 24) return;
  previous_sector = isec;
  CJACTP.I(1) = isec;
  CJACTP.R(6) = CJDPAR.R(78 + 2 * (isec - 1));
  CJACTP.R(7) = CJDPAR.R(126 + 2 * (isec - 1));
  auto K = [](int i) -> float& { return CJKONS.R(i); };
  const int l = CALKCJ.I(219 + isec);
  auto L = [l](int i) { return l > 0 && i <= jc::nd(l) ? Q(l + i) : 0.0f; };
  if (l > 0) {
    CJACTP.R(3) = L(42) * 1.0e9f;
    CJACTP.R(4) = L(43) * 1.0e9f;
    CJACTP.R(5) = 0.5f * (CJACTP.R(3) + CJACTP.R(4));
    const int per[5] = {isec, 24 + isec, 48 + isec, 75 + isec, 99 + isec};
    for (int j = 0; j < 5; ++j) K(per[j]) = L(j + 1);
    K(211) = 0.5f * (L(44) + L(45));
    const int dst[] = {199, 223, 241, 242, 243, 219, 220, 221, 222, 224, 225, 226, 227, 228, 232, 236, 240};
    const int src[] = {99, 98, 90, 91, 92, 93, 94, 95, 96, 97, 74, 75, 76, 77, 78, 79, 80};
    for (size_t j = 0; j < sizeof dst / sizeof dst[0]; ++j) K(dst[j]) = L(src[j]);
    for (int j = 0; j < 3; ++j) K(229 + j) = K(226 + j);
    K(233) = K(227);
    K(234) = K(228);
    K(235) = K(232);
    K(237) = K(228);
    K(238) = K(232);
    K(239) = K(236);
    const int l2 = CALKCJ.I(395 + isec);
    auto M = [l2](int i) { return l2 > 0 && i <= jc::nd(l2) ? Q(l2 + i) : 0.0f; };
    const float beta = CJDPAR.R(73);
    const float c = std::cos(K(211) + beta), s = std::sin(K(211) + beta);
    for (int j = 0; j < 3; ++j) {
      K(189 + j) = M(7 + j) * c + M(10 + j) * s;
      K(192 + j) = M(10 + j) * c - M(7 + j) * s;
    }
    for (int j = 0; j < 4; ++j) K(195 + j) = M(13 + j);
    for (int j = 0; j < 6; ++j) K(243 + 24 * j + isec) = M(1 + j);
    K(182) = M(17);
    K(133 + isec) = M(18);
    K(157 + isec) = M(19);
    return;
  }
  if (!cards_converted) {
    cards_converted = true;
    K(211) *= degrad();
    K(210) *= 1.0e-4f;
    CJACTP.R(3) = CJACTP.R(4) = CJACTP.R(5) = K(210) * 1.0e9f;
    for (int j = 183; j <= 185; ++j) K(j) *= degrad();
    K(198) = std::fabs(K(183)) + std::fabs(K(184)) + std::fabs(K(185));
    if (K(198) > 0.0001f) {
      const float p = K(183), q = K(184), r = K(185);
      const float cp = std::cos(p), sp = std::sin(p), cq = std::cos(q), sq = std::sin(q), cr = std::cos(r),
                  sr = std::sin(r);
      const float m[9] = {cp * cr * cq - sr * sp, -sp * cr * cq - sr * cp, cr * sq,
                          cp * sr * cq + cr * sp, cp * cr - sp * sr * cq,  sr * sq,
                          -cp * sq,               sp * sq,                 cq};
      for (int j = 0; j < 9; ++j) K(189 + j) = m[j];
    }
    if (K(199) != 0.0f) K(199) = 1.0f / (GCONST.CLIGHT * 1.0e-9f * K(199));
    for (int j : {219, 220, 221, 222, 223, 225, 226, 227, 228}) K(j) *= K(210);
    if (K(210) != 0.0f) {
      for (int j = 229; j <= 232; ++j) K(j) /= K(210);
      for (int j = 233; j <= 236; ++j) K(j) /= K(210) * K(210);
    }
    K(241) *= 1.0e-4f;
    K(182) *= degrad();
  }
  if (!sector_done[isec]) {
    sector_done[isec] = true;
    with_own_seeds([&] {
      const float wsp = 159.0f * CJDPAR.R(60);
      if (wsp != 0.0f) {
        K(133 + isec) *= 4.0e-4f / (wsp * wsp);
        K(157 + isec) *= 4.0e-4f / (wsp * wsp);
      }
      for (int j = 0; j < 6; ++j) K(243 + 24 * j + isec) *= 1.0e-4f;
    });
  }
}
