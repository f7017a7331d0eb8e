// The merging processes: presampler over barrel blocks (PBEB), end-cap
// presampler on an end-cap cluster's line of flight (PEEE), barrel and
// end-cap clusters across their boundary (EBEE), the end-cap-forward
// placeholder (EEFD) and the time-of-flight association (TBEB).
#include <algorithm>
#include <array>
#include <cmath>

#include "calorimetry/em/em/detail/blocks.hpp"
#include "calorimetry/em/em/em.hpp"
#include "framework/framework.hpp"
#include "zebra/bank_reads.hpp"
#include "zebra/zebra.hpp"

using em::detail::Blocks;
using zebra::bank::live;

namespace {

constexpr float kPi = 3.1415927f, kTwoPi = 6.2831855f;

// Block-row boundaries of the barrel, index 0-59.
const float* thlim() {
  static const auto table = [] {
    static constexpr float thlist[30] = {0,       0.03927, 0.07837, 0.11746, 0.15638, 0.19495, 0.23335, 0.2714,
                                         0.3091,  0.34627, 0.3831,  0.4194,  0.46897, 0.49026, 0.52482, 0.55885,
                                         0.59219, 0.62483, 0.65694, 0.68818, 0.71873, 0.74857, 0.77754, 0.80599,
                                         0.83357, 0.86045, 0.88645, 0.91176, 0.93637, 0.9622};
    std::array<float, 60> t{};
    const float half = kPi / 2;
    t[0] = half + 0.97511494f;
    t[59] = half - 0.97511494f;
    for (int i = 2; i <= 29; ++i) {
      const float m = (thlist[30 - i] + thlist[31 - i]) / 2;
      t[i - 1] = half + m;
      t[60 - i] = half - m;
    }
    t[29] = half + thlist[1] / 2;
    t[30] = half - thlist[1] / 2;
    return t;
  }();
  return table.data();
}

}  // namespace

void EMEBTP(int iblk, float& thmin, float& thmax, float& phmin, float& phmax) {
  const float* t = thlim();
  const int r = (iblk - 1) % 59 + 1, q = (iblk - 1) / 59;
  if (iblk < 1 || iblk > 9440) {
    thmin = thmax = phmin = phmax = 0;
    return;
  }
  thmin = t[r];
  thmax = t[r - 1];
  phmin = q * kPi / 80;
  phmax = phmin + kPi / 80;
  if (phmin > kPi) phmin -= kTwoPi;
  if (phmax > kPi) phmax -= kTwoPi;
}

void EMPBEB() {
  if (!live(em::pb_chain()) || !live(em::eb_chain())) return;
  int32_t& ebcl = EMCLNT.I(emlt::kWalk);
  int32_t* list = EMCLNT.at(emlt::kList);
  for (ebcl = em::eb_chain(); live(ebcl); ebcl = LQ(ebcl)) {
    const Blocks b = em::detail::blocks_of(ebcl, false);
    if (b.bank == 0 || !live(b.bank)) {
      REPORT("EMPBEB", 1, Severity::error, "EMPBEB : strange ! bank EBBL is missing");
      ebcl = 0;
      return;
    }
    int n = 0;
    bool full = false;
    for (int k = 0; k < b.n && !full; ++k) {
      float thmin, thmax, phmin, phmax;
      EMEBTP(b.code(k), thmin, thmax, phmin, phmax);
      if (phmin < 0) phmin += kTwoPi;
      if (phmax < 0 || phmax < phmin) phmax += kTwoPi;
      for (int pb : zebra::bank::chain(em::pb_chain())) {
        const float th = zebra::bank::rword(pb, 9), ph = zebra::bank::rword(pb, 11);
        if (!(thmin < th && th < thmax && phmin < ph && ph < phmax)) continue;
        if (n == kEmLiftMax - 1) {
          REPORT("EMPBEB", 2, Severity::warning, "Maximum number of clusters exceeded");
          break;
        }
        list[n++] = pb;
      }
    }
    if (n > 0) {
      list[n++] = ebcl;
      int32_t lemcl = 0;
      int iflag = 0;
      EMLIFT(n, list, lemcl, iflag);
    }
    std::fill(list, list + kEmLiftMax, 0);
  }
  ebcl = 0;
}

void EMPEEE() {
  const int pe = zebra::bank::down(RCLINK.I(lk::kEC) > 0 ? zebra::bank::down(RCLINK.I(lk::kEC), 4) : 0, 2);
  if (!live(pe) || !live(em::pe_chain()) || !live(em::ee_chain())) return;
  int32_t& pegc = EMCLNT.I(emlt::kWalk);
  int32_t* list = EMCLNT.at(emlt::kList);
  for (pegc = em::pe_chain(); live(pegc); pegc = LQ(pegc)) {
    int32_t codes[100] = {};
    float paths[100] = {}, rin = 0, rout = 0;
    int nc = 0;
    EETRAJ(zebra::bank::rword(pegc, 9), zebra::bank::rword(pegc, 11), nc, codes, paths, rin, rout);
    nc = std::clamp(nc, 0, 100);
    if (nc <= 0) continue;
    int n = 0;
    for (int ee : zebra::bank::chain(em::ee_chain())) {
      const Blocks b = em::detail::blocks_of(ee, true);
      bool hit = false;
      for (int k = 0; k < b.n && !hit; ++k)
        hit = std::find(codes, codes + nc, b.code(k)) != codes + nc;
      if (!hit) continue;
      if (n == kEmLiftMax - 3) {
        REPORT("EMPEEE", 1, Severity::warning, "Maximum number of clusters exceeded");
        break;
      }
      list[n++] = ee;
    }
    if (n > 0) {
      list[n++] = pegc;
      int32_t lemcl = 0;
      int iflag = 0;
      EMLIFT(n, list, lemcl, iflag);
    }
    std::fill(list, list + kEmLiftMax, 0);
  }
  pegc = 0;
}

void EMEBEE() {
  if (!live(zebra::bank::down(RCLINK.I(lk::kEC), 5)) || !live(zebra::bank::down(RCLINK.I(lk::kEC), 3)) ||
      !live(em::ee_chain()))
    return;
  int32_t& eecl = EMCLNT.I(emlt::kWalk);
  int32_t& ebcl = EMCLNT.I(emlt::kWalk + 1);
  int32_t* list = EMCLNT.at(emlt::kList);
  for (eecl = em::ee_chain(); live(eecl); eecl = LQ(eecl)) {
    const Blocks b = em::detail::blocks_of(eecl, true);
    bool edge = false;
    for (int k = 0; k < b.n && !edge; ++k) {
      const int code = b.code(k) % 10000;
      const int a = code / 100, c = code % 100;
      edge = b.energy(k) >= 0.05f && (c - 20) * (c - 20) + (a - 20) * (a - 20) > 359;
    }
    if (!edge) continue;
    const int row = Q(eecl + 15) > 0 ? 59 : 1;
    if (!live(em::eb_chain())) break;
    for (ebcl = em::eb_chain(); live(ebcl); ebcl = LQ(ebcl)) {
      float dphi = Q(eecl + 11) - Q(ebcl + 11);
      if (dphi > 3.142f) dphi -= 6.2832f;
      if (dphi <= -3.142f) dphi += 6.2832f;
      if (!(std::fabs(dphi) <= 0.1f)) continue;
      const Blocks e = em::detail::blocks_of(ebcl, true);
      for (int k = 0; k < e.n; ++k) {
        const int blk = e.code(k);
        if (e.energy(k) < 0.001f || blk < 1 || (blk - 1) % 59 + 1 != row) continue;
        list[0] = eecl, list[1] = ebcl;
        int32_t lemcl = 0;
        int iflag = 0;
        EMLIFT(2, list, lemcl, iflag);
        list[0] = list[1] = 0;
        break;
      }
    }
  }
  eecl = ebcl = 0;
}

void EMEEFD() { REPORT("EMEEFD", 1, Severity::info, "Dummy EMEEFD called"); }

void EMTBEB() {
  if (!live(zebra::bank::down(RCLINK.I(lk::kEC), 1)) || !live(em::tb_chain())) return;
  if (TBLINT.I(1) == 0) MZLINT(ixstor(), "/TBLINT/", TBLINT.I(1), TBLINT.I(3), TBLINT.I(4));
  EMTBAS();
  TBLINT.I(1) = TBLINT.I(3) = TBLINT.I(4) = 0;
}

void EMTBAS() {
  for (TBLINT.I(4) = em::tb_chain(); live(TBLINT.I(4)); TBLINT.I(4) = LQ(TBLINT.I(4))) {
    const int l = TBLINT.I(4);
    if (zebra::bank::nd(l) < 46) continue;
    float out[6];
    if (IQ(l + 2) & (4 | 8 | 16 | 32))
      EMTBAZ(l, Q(l + 6), out);
    else
      EMTBSP(l, Q(l + 6), Q(l + 4), out);
    const int l2 = TBLINT.I(4);
    static constexpr int words[6] = {24, 25, 27, 26, 28, 29};
    for (int k = 0; k < 6; ++k) Q(l2 + words[k]) = out[k];
    EMTBFL();
  }
}

namespace {

// The time-of-flight association by phi (theta < 0: phi alone).
void tb_match(int l, float phi, float theta, bool by_phi, float* out) {
  std::fill(out, out + 6, 0.0f);
  float best = by_phi ? 0.1f : 9999.0f;
  int kept = 0, n = 0;
  float kept_phi = 0;
  for (int eb : zebra::bank::chain(em::eb_chain())) {
    float p = zebra::bank::rword(eb, 11);
    if (p < 0) p += 6.283185f;
    float d = std::fabs(p - phi);
    if (d > 3.1415927f) d = std::fabs(6.283185f - d);
    if (!(d <= 0.05f)) continue;
    ++n;
    const float dt = zebra::bank::rword(eb, 9) - theta;
    const float dist = by_phi ? d : std::sqrt(d * d + dt * dt);
    if (dist < best) best = dist, kept = eb, kept_phi = p;
  }
  out[0] = static_cast<float>(n);
  if (kept == 0) return;
  out[1] = static_cast<float>(IQ(kept + 1));
  out[2] = static_cast<float>(IQ(kept + 2));
  out[3] = Q(kept + 5);
  out[4] = Q(kept + 9);
  out[5] = kept_phi;
  if (zebra::bank::nl(l) >= 2) LQ(l - 2) = kept;
}

}  // namespace

void EMTBAZ(int l, float phi, float* out) { tb_match(l, phi, 0, true, out); }
void EMTBSP(int l, float phi, float theta, float* out) { tb_match(l, phi, theta, false, out); }

void EMTBFL() {
  const int l = TBLINT.I(4);
  if (!live(l) || zebra::bank::nd(l) < 46) return;
  const int n = static_cast<int>(std::lround(Q(l + 24)));
  if (n == 0) return;
  int32_t status = IQ(l + 2) | 256;
  if (n >= 2) status |= 256 | 512;
  Q(l + 37) = Q(l + 31);
  const float th = Q(l + 28);
  const float z = 236.2f / std::tan(th);
  Q(l + 36) = z;
  const float o = (IQ(l + 1) == 120 || IQ(l + 1) == 121) ? 332.0f : 342.0f;
  const float u = (z - Q(l + 30)) / 0.0175f + Q(l + 23), v = 440 + 0.0012f * (o - z) * (o - z);
  const float t1 = Q(l + 22) + (Q(l + 30) - z) / 0.0175f, g = 440 + 0.0012f * (o + z) * (o + z);
  const float old4 = Q(l + 4);
  const int bits = status & (4 | 8 | 16 | 32);
  if (bits != 0) {
    const bool use_u = (status & 4) || ((status & 8) && (status & 16)) || (!(status & 8) && (status & 16));
    const float t = use_u ? u : t1, r = use_u ? v : g;
    Q(l + 38) = t, Q(l + 39) = r;
    Q(l + 4) = th, Q(l + 9) = t, Q(l + 10) = r;
    Q(l + 46) = th - old4;
  } else {
    Q(l + 40) = Q(l + 34), Q(l + 41) = Q(l + 35);
    const float w1 = 1 / (g * g), w2 = 1 / (v * v);
    const float m = (t1 * w1 + u * w2) / (w1 + w2);
    Q(l + 38) = m;
    Q(l + 39) = 1 / std::sqrt(w1 + w2);
    const float a = (t1 - m) / g, b = (u - m) / v;
    if (a * a + b * b < 9) {
      Q(l + 4) = th, Q(l + 9) = Q(l + 32), Q(l + 10) = Q(l + 33);
      Q(l + 46) = th - old4;
      status |= 1024;
    } else {
      Q(l + 46) = old4 - th;
    }
  }
  IQ(l + 2) = status;
}
