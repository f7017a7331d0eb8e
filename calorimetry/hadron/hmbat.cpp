// HM: the barrel, end-cap and pole-tip hadron clusters merged into one list
// of records. Tower clusters of one phi column are joined (in the barrel
// of the later experiments re-clustered along theta per half-wedge), then
// stored by decreasing energy, then the strip clusters no tower took, then
// the pole tips.
#include <algorithm>
#include <cmath>

#include "calorimetry/hadron/hc.hpp"
#include "ffread/ffread.hpp"
#include "fortran/format.hpp"
#include "framework/blocks.hpp"
#include "framework/framework.hpp"
#include "zebra/bank_reads.hpp"
#include "zebra/zebra.hpp"

namespace {

using fortran::I;
using zebra::bank::link;
using zebra::bank::live;
using zebra::bank::nd;
using zebra::bank::nl;

constexpr float kPi = 3.14159265f;

// Real k of a source cluster (after its integer words).
float& real(int l, int k) { return Q(l + 1 + IQ(l + 1) + k); }

int experiment_period() { return CRO.I(cro::kExperiment) % 1000; }
bool barrel(int ltop) { return ltop == RCLINK.I(lk::kHB); }
int tower_chain(int ltop) { return link(link(ltop, 2), 1); }
int strip_chain(int ltop) { return link(link(ltop, 2), 2); }

// /HTTRAW/ slots of half-wedge h and tower t.
int& count_of(int h) { return HTTRAW.I(1 + 18 * (h - 1) + 1); }
float& etow(int h, int t) { return HTTRAW.R(1 + 18 * (h - 1) + 1 + (t - 2)); }
float& eraw(int h, int t) { return HTTRAW.R(865 + (t - 3) + 17 * (h - 1)); }
float& frac1(int h, int t) { return HTTRAW.R(1681 + (t - 3) + 17 * (h - 1)); }
// /HMHBC/ cluster k: its tower count and real j (1-14).
int& ntow(int k) { return HMHBC.I(1 + k); }
float& hbc(int k, int j) { return HMHBC.R(201 + 14 * (k - 1) + j); }

// B absorbed into A: energies, errors and the energy-weighted layer-1 share.
void absorb(int a, int b, bool direction) {
  const float ea = real(a, 1), eb = real(b, 1), sum = ea + eb;
  real(a, 12) = sum != 0 ? (real(a, 12) * ea + real(b, 12) * eb) / sum : real(a, 12);
  real(a, 1) = sum;
  real(a, 2) = 1.2f * std::sqrt(std::max(sum, 0.0f));
  if (direction) {
    real(a, 3) = (real(a, 3) + real(b, 3)) / 2;
    real(a, 4) = real(a, 4) + real(b, 4);
    real(a, 7) = std::sin(real(a, 3)) * std::cos(real(a, 5));
    real(a, 8) = std::sin(real(a, 3)) * std::sin(real(a, 5));
    real(a, 9) = std::cos(real(a, 3));
  }
  real(a, 10) += real(b, 10);
  real(a, 11) = 1.2f * std::sqrt(std::max(real(a, 10), 0.0f));
}

bool usable_tower(int l) { return live(l) && nd(l) >= 15 && IQ(l + 1) == 2; }

}  // namespace

void HMINIR() {
  enter_banner("HM", "HB      3.23/01    02040", 130314, 20626);
  for (const char* g : {"HB", "HE"})
    if (const int n = crver_group(g); n > 0) CRVER.I(4 * n) = 20626;
  HCCHAR = "123456789";
  HCCCOM.I(hcc::kHMHIST) = 0;
  FFKEY("HMHIST", HCCCOM.at(hcc::kHMHIST), 1, "INTEGER");
}

void HMSETR() {}

void HMBAT() {
  int32_t& hm = RCLINK.I(lk::kHM);
  if (hm > 1 && live(hm)) MZDROP(ixstor(), hm, " ");
  hm = 0;
  if (!live(RCLINK.I(lk::kHC))) return;
  int32_t l = 0;
  MZBOOK(ixevent(), l, RCLINK.I(lk::kHC), -4, "HM  ", 10, 10, 1, 2, 0);
  RCLINK.I(lk::kHM) = l;
  const int hb = RCLINK.I(lk::kHB), he = RCLINK.I(lk::kHE);
  if (live(hb)) experiment_period() < 8 ? HMTECL(hb) : HMTBCL(hb);
  if (live(he)) HMTECL(he);
  if (live(RCLINK.I(lk::kHB))) HMTSCL(RCLINK.I(lk::kHB));
  if (live(RCLINK.I(lk::kHE))) HMTSCL(RCLINK.I(lk::kHE));
  HMHPCL();
  int32_t& top = RCLINK.I(lk::kHM);
  const int n = IQ(top + 1);
  if (nl(top) > n) MZPUSH(ixstor(), top, n - nl(top), 0, "I");
}

void HMTECL(int ltop) {
  for (int a = tower_chain(ltop); live(a); a = LQ(a)) {
    if (!usable_tower(a)) continue;
    int b = LQ(a);
    while (live(b)) {
      const int after = LQ(b);
      if (usable_tower(b)) {
        float dphi = real(a, 5) - real(b, 5);
        dphi -= std::trunc(dphi / kPi) * 2 * kPi;
        if (std::fabs(dphi) <= 0.001f && std::fabs(real(a, 3) - real(b, 3)) - (real(a, 4) + real(b, 4)) <= 0.01f) {
          absorb(a, b, true);
          int32_t drop = b;
          MZDROP(ixstor(), drop, " ");
        }
      }
      b = after;
    }
  }
}

void HMTBCL(int ltop) {
  HTTRAW.clear();
  HMHBC.I(1) = 0;
  for (int c = tower_chain(ltop); live(c); c = LQ(c)) {
    if (!usable_tower(c) || real(c, 1) == -1.0f) continue;
    if (real(c, 3) == 1.571f)
      for (int b = LQ(c); live(b); b = LQ(b))
        if (usable_tower(b) && real(b, 1) != -1.0f && real(b, 3) == 1.571f && real(b, 5) == real(c, 5)) {
          absorb(c, b, false);
          real(b, 1) = -1.0f;
        }
    int t = 0;
    for (int k = 3; k <= 19; ++k)
      if (real(c, 3) - THETOW[k - 1] < 0.01f) t = k;
    const float deg = real(c, 5) * 180.0f / kPi;
    const int h = std::isfinite(deg) && std::fabs(deg) < 1e6f ? static_cast<int>(deg / 7.5f) + 1 : 0;
    if (t < 3 || t > 19 || h < 1 || h > 48)
      return REPORT("HMTBCL", 10, Severity::error,
                    fortran::format("Wrong tower address: ITOW=", I(3, t), "IHALF=", I(3, h)));
    ++HTTRAW.I(1);
    ++count_of(h);
    etow(h, t) = real(c, 10), eraw(h, t) = real(c, 1), frac1(h, t) = real(c, 12);
  }
  if (HTTRAW.I(1) == 0) return;
  HMGETC();
  int k = 0;
  for (int c = tower_chain(ltop); live(c);) {
    const int after = LQ(c);
    if (++k <= HMHBC.I(1)) {
      if (usable_tower(c)) {
        real(c, 1) = hbc(k, 11), real(c, 2) = 1.2f * std::sqrt(std::max(hbc(k, 11), 0.0f));
        real(c, 3) = hbc(k, 3), real(c, 4) = hbc(k, 4), real(c, 5) = hbc(k, 5), real(c, 6) = hbc(k, 6);
        real(c, 7) = hbc(k, 7), real(c, 8) = hbc(k, 8), real(c, 9) = static_cast<float>(ntow(k));
        real(c, 10) = hbc(k, 1), real(c, 11) = 1.2f * std::sqrt(std::max(hbc(k, 1), 0.0f));
        real(c, 12) = hbc(k, 14);
      }
    } else {
      int32_t drop = c;
      MZDROP(ixstor(), drop, " ");
    }
    c = after;
  }
}

void HMGETC() {
  for (int k = 2; k <= 3001; ++k) HMHBC.I(k) = 0;
  HMHBC.I(1) = 0;
  for (int h = 1; h <= 48; ++h)
    if (count_of(h) != 0) HMHALC(h);
}

void HMHALC(int h) {
  int left = count_of(h);
  auto e = [&](int t) -> float& { return etow(h, t); };
  while (left != 0) {
    int t0 = 0;
    for (int t = 3; t <= 19; ++t)
      if (e(t) > 0 && (t0 == 0 || e(t) > e(t0))) t0 = t;
    // No tower with energy left: the half-wedge is done.
    if (t0 == 0) return;
    if (HMHBC.I(1) >= 200) return REPORT("HMHALC", 11, Severity::error, "Maximum number of clusters exceeded");
    const int k = ++HMHBC.I(1);
    float esum = e(t0), raw = eraw(h, t0), share = frac1(h, t0), thsum = e(t0) * THETOW[t0 - 1];
    float thmin = THETOW[t0 - 1] - DTHETO[t0 - 1], thmax = THETOW[t0 - 1] + DTHETO[t0 - 1];
    int n = 1;
    const float phi = ((static_cast<float>(h) - 1) * 7.5f + 3.75f) * kPi / 180;
    hbc(k, 12) = e(t0), hbc(k, 13) = THETOW[t0 - 1];
    e(t0) = -e(t0);
    int kept = 0;
    auto add = [&](int t, int sign) {
      ++n, ++kept;
      esum += e(t), raw += eraw(h, t), share += frac1(h, t), thsum += e(t) * THETOW[t - 1];
      (sign > 0 ? thmin : thmax) -= sign * 2 * DTHETO[t - 1];
      e(t) = -e(t);
    };
    auto give_back = [&](int t, int sign) {
      e(t) = -e(t);
      --n, --kept;
      esum -= e(t), raw -= eraw(h, t), share -= frac1(h, t), thsum -= e(t) * THETOW[t - 1];
      (sign > 0 ? thmin : thmax) += sign * 2 * DTHETO[t - 1];
    };
    // Up the tower index (towards smaller theta), then down.
    for (int sign : {1, -1}) {
      int steps = 0;
      for (int t = t0 + sign; t >= 3 && t <= 19 && steps < 16; t += sign, ++steps) {
        if (!(e(t) > 0)) break;
        if (e(t) <= std::fabs(e(t - sign))) {
          add(t, sign);
          continue;
        }
        const int back = t - sign, before = t - 2 * sign;
        if (back != t0 && before >= 3 && before <= 19 && std::fabs(e(before)) < e(t)) give_back(back, sign);
        break;
      }
    }
    const float theta = esum != 0 ? thsum / esum : THETOW[t0 - 1];
    ntow(k) = n;
    hbc(k, 1) = esum, hbc(k, 3) = theta, hbc(k, 4) = std::min(thmax - theta, theta - thmin);
    hbc(k, 5) = phi, hbc(k, 6) = 0.0654498f;
    hbc(k, 7) = thmin, hbc(k, 8) = thmax, hbc(k, 9) = phi - 0.0654498f, hbc(k, 10) = phi + 0.0654498f;
    hbc(k, 11) = raw, hbc(k, 14) = share;
    left -= 1 + kept;
    if (left < 0) REPORT("HMHALC", 10, Severity::error, "Impossible value for Ntleft");
  }
}

bool HMOVLP(int, int, int) { return false; }

void HMTSCL(int ltop) {
  for (;;) {
    int best = 0;
    for (int c = tower_chain(ltop); live(c); c = LQ(c))
      if (usable_tower(c) && LQ(c - 1) == 0 && real(c, 10) > 0 && (best == 0 || real(c, 10) > real(best, 10)))
        best = c;
    if (best == 0) break;
    int partner = 0;
    for (int s = strip_chain(ltop); live(s) && partner == 0; s = LQ(s))
      if (HMOVLP(ltop, best, s)) partner = s;
    HMSPSC(ltop, best, 1.0f, 0, 0.0f);
  }
  for (int s = strip_chain(ltop); live(s); s = LQ(s))
    if (LQ(s - 1) == 0 && nd(s) >= 19) HMSPSC(ltop, 0, 0.0f, s, 1.0f);
}

namespace {

// The next record of HM, its links grown by 10 when full.
int next_record(int source) {
  if (IQ(RCLINK.I(lk::kHM) + 1) >= nl(RCLINK.I(lk::kHM))) MZPUSH(ixstor(), RCLINK.I(lk::kHM), 10, 0, "I");
  const int n = ++IQ(RCLINK.I(lk::kHM) + 1);
  int32_t l = 0;
  MZBOOK(ixevent(), l, RCLINK.I(lk::kHM), -n, "HMPS", 2, 0, 28, hc::ioch_words(), 0);
  IQ(l + 1) = 11;
  IQ(l + 6) = source;
  return l;
}

}  // namespace

void HMSPSC(int ltop, int ltow, float wtow, int lstr, float wstr) {
  const int r = next_record(barrel(ltop) ? 512 : 1024);
  if (ltow == 0 && lstr == 0) return REPORT("HMSPSC", 1, Severity::warning, "Nothing to store");
  LQ(r - 1) = ltow, LQ(r - 2) = lstr;
  if (ltow != 0) {
    const bool reclustered = barrel(ltop) && experiment_period() > 7;
    IQ(r + 7) = reclustered ? static_cast<int>(real(ltow, 9)) : IQ(ltow + 1);
    IQ(r + 12) = IQ(ltow + 3);
    Q(r + 13) = wtow * real(ltow, 10), Q(r + 14) = wtow * real(ltow, 11);
    const float th = real(ltow, 3), dth = real(ltow, 4), ph = real(ltow, 5), dph = real(ltow, 6);
    Q(r + 15) = th, Q(r + 16) = dth, Q(r + 17) = ph, Q(r + 18) = dph;
    Q(r + 19) = reclustered ? real(ltow, 7) : th - dth;
    Q(r + 20) = reclustered ? real(ltow, 8) : th + dth;
    Q(r + 21) = ph - dph, Q(r + 22) = ph + dph;
    Q(r + 23) = real(ltow, 12), Q(r + 24) = real(ltow, 10), Q(r + 26) = wtow * real(ltow, 1);
    LQ(ltow - 1) = r;
    return;
  }
  IQ(r + 8) = IQ(lstr + 8), IQ(r + 9) = IQ(lstr + 9), IQ(r + 10) = IQ(lstr + 10), IQ(r + 11) = IQ(lstr + 2);
  const float e = real(lstr, 1);
  Q(r + 13) = wstr * e, Q(r + 14) = std::sqrt(std::max(wstr * e, 0.0f));
  const float th = real(lstr, 2), dth = real(lstr, 3), ph = real(lstr, 4), dph = real(lstr, 5);
  Q(r + 15) = th, Q(r + 16) = dth, Q(r + 17) = ph, Q(r + 18) = dph;
  Q(r + 19) = th - dth, Q(r + 20) = th + dth, Q(r + 21) = ph - dph, Q(r + 22) = ph + dph;
  Q(r + 25) = e, Q(r + 26) = wstr * e, Q(r + 27) = real(lstr, 7), Q(r + 28) = real(lstr, 9);
  LQ(lstr - 1) = r;
  if (const int mu = LQ(lstr - 2); live(mu)) LQ(mu - 1) = r;
}

void HMHPCL() {
  const int hp = RCLINK.I(lk::kHP);
  if (!live(hp)) return;
  for (int p = link(link(hp, 2), 5); live(p); p = LQ(p)) {
    // The pole-tip clusters have no integer head: reals 1-22, then integers.
    if (nd(p) < 13) continue;
    auto real_or0 = [p](int k) { return zebra::bank::rword(p, k); };
    const int r = next_record(2048);
    LQ(r - 1) = p;
    IQ(r + 7) = static_cast<int>(real_or0(1));
    if (nd(p) > 19) {
      IQ(r + 11) = static_cast<int>(real_or0(20));
      auto int_word = [p](int k) { return zebra::bank::iword(p, k); };
      IQ(r + 12) = int_word(23), IQ(r + 8) = int_word(24), IQ(r + 9) = int_word(25), IQ(r + 10) = int_word(26);
      Q(r + 25) = real_or0(22), Q(r + 27) = real_or0(21);
    }
    auto wrap = [](float phi) { return phi < 0 ? phi + 2 * kPi : phi; };
    const float e = real_or0(2);
    Q(r + 13) = e, Q(r + 14) = 1.17f * std::sqrt(std::max(e, 0.0f));
    Q(r + 15) = real_or0(3), Q(r + 16) = real_or0(4), Q(r + 17) = wrap(real_or0(5)), Q(r + 18) = real_or0(6);
    Q(r + 19) = real_or0(11), Q(r + 20) = real_or0(10);
    Q(r + 21) = wrap(real_or0(13)), Q(r + 22) = wrap(real_or0(12));
    if (real_or0(16) < 1.0f) Q(r + 24) = e;
    Q(r + 26) = e;
  }
}
