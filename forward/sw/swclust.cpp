// The luminometer's shower-finding and classification dispatchers, the
// cluster statistics and histograms, the pad energies around a shower axis,
// the longitudinal profile and the merging of the showers of each end.
#include <cmath>
#include <string>

#include "fortran/format.hpp"
#include "fortran/intrinsics.hpp"
#include "forward/sw/detail/swshower.hpp"
#include "forward/sw/detail/swutil.hpp"
#include "framework/framework.hpp"
#include "hbook/hbook.hpp"
#include "kernlib/kernlib.hpp"

namespace {

// Dispatches shower finding and classification by card or argument, then works on the filed
// clusters through SWGNGC for their number and SWGTGC for a copy of each. A record is 140 floats;
// word k of the bank is element k - 1 here. Merging builds one record an end from the old
// clusters, deletes these and files the new ones, in that order. A stage is marked done only while
// the shared error flag is 0.
constexpr int kWords = 140;
// Word 25, stored as a float and rounded so that a value just off a whole number still gives the
// right kind.
int kind_of(const float* v) { return static_cast<int>(std::lround(v[24])); }
int end_of(const float* v) { return static_cast<int>(std::lround(v[0])); }

using sw::layer_depth;
using sw::layer_weight;

// Histograms that were not booked are passed over silently.
void fill1(int id, float x, float w = 1.0f) {
  if (HEXIST(id)) HF1(id, x, w);
}
void fill2(int id, float x, float y, float w = 1.0f) {
  if (HEXIST(id)) HF2(id, x, y, w);
}

}  // namespace

// Method 0 takes the card's choice; a number outside 1 to 5, from either source, falls back to 2
// with a warning.
int SWCLUS(int method) {
  int m = method == 0 ? SWCARD.I(swc::kClusm) : method;
  if (m < 1 || m > 5) {
    REPORT("SWCLUS", 1, Severity::warning,
           fortran::format("Unknown clustering algorithm selector:", fortran::I(4, m), fortran::X(5), ", using method 2."));
    m = 2;
  }
  void (*const methods[5])() = {SWCLU1, SWCLU2, SWCLU3, SWCLU4, SWCLU5};
  methods[m - 1]();
  // Keeps a copy of the 64 flags in words 65 to 128 as the shower finder left them.
  for (int w = 1; w <= 64; ++w) SWCLUT.I(64 + w) = SWCLUT.I(w);
  if (SWFLAG.I(swf::kError) == 0) sw_done(6);
  return SWFLAG.I(swf::kError);
}

void SWCLAS(int method) {
  const int m = method == 0 ? SWCARD.I(swc::kClasm) : method;
  if (m != 1)
    REPORT("SWCLAS", 1, Severity::warning,
           fortran::format("Unknown classification algorithm selector:", fortran::I(4, m), fortran::X(5),
                           ", using method 1."));
  SWCLA1();
  SWBUNC();
  SWBUXT();
  if (SWFLAG.I(swf::kError) == 0) sw_done(9);
}

void SWCLST() {
  int n = 0;
  SWGNGC(n);
  SWSTTI.I(45) += n;
  float v[kWords];
  for (int i = 1; i <= n; ++i) {
    SWGTGC(i, v);
    const int k = kind_of(v);
    // Kinds 1 to 4 go to words 46 to 49; another kind counts only in the total in word 45.
    if (k >= 1 && k <= 4) SWSTTI.I(45 + k) += 1;
  }
  sw_done(10);
}

void SWCLHS() {
  const int h = SWCARD.I(swc::kHist);
  int n = 0;
  SWGNGC(n);
  if (h <= 0 || n == 0) return;
  fill1(h + 10, static_cast<float>(n));
  // An end without a selected cluster keeps its zeros, and the cuts on both ends below then fail.
  float e[3] = {}, th[3] = {}, ph[3] = {}, v[kWords];
  for (int end = 1; end <= 2; ++end) {
    int icl = 0;
    SWSELE(end, icl);
    if (icl <= 0) continue;
    SWGTGC(icl, v);
    e[end] = v[10], th[end] = v[4], ph[end] = v[7];
    fill1(h + 11, th[end]);
    fill1(h + 12, ph[end]);
    fill2(h + 13, ph[end], th[end], e[end] / 45.0f);
    fill1(h + 14, e[end]);
    fill1(h + 15, 19.0f);
  }
  if (e[1] > 0 && e[2] > 0) {
    fill2(h + 16, e[2], e[1]);
    fill2(h + 17, th[2], th[1]);
    fill2(h + 18, ph[2], ph[1]);
  }
  if (th[2] > 0.03f && th[1] > 0.03f) fill2(h + 19, e[2], e[1]);
  if (e[2] > 25 && e[1] > 25) {
    fill2(h + 20, th[2], th[1]);
    fill2(h + 21, ph[2], ph[1]);
  }
}

// Sums three towers by five rows (15 pads) and by seven rows (21 pads) around the given row of
// each layer. Towers wrap, rows are cut at the edge: row 2 sums rows 1 to 4 and 1 to 5.
void SWECAL(int iend, int itower, const int* rows, float* e15, float* e21) {
  const float f = sw::factor();
  for (int i = 1; i <= 19; ++i) {
    const int r = rows[i - 1];
    float s15 = 0.0f, s21 = 0.0f;
    for (int dt = -1; dt <= 1; ++dt) {
      const int t = sw_wrap(itower + dt);
      for (int row = std::max(1, r - 3); row <= std::min(32, r + 3); ++row) {
        const float p = sww::PCOR(row, i, t, iend);
        s21 += p;
        if (row >= r - 2 && row <= r + 2) s15 += p;
      }
    }
    // No energy scale: no energies.
    e15[i - 1] = f > 0 ? s15 / f * layer_weight(i) : 0.0f;
    e21[i - 1] = f > 0 ? s21 / f * layer_weight(i) : 0.0f;
  }
}

void SWECOP(const float* e, int& lmax, float* shape, float& esum) {
  lmax = 0;
  float best = 0.0f;
  esum = 0.0f;
  float sd = 0.0f;
  for (int i = 1; i <= 19; ++i) {
    if (e[i - 1] > best) best = e[i - 1], lmax = i;
    esum += layer_weight(i) * e[i - 1];
    sd += layer_depth(i) * layer_weight(i) * e[i - 1];
  }
  float m = esum > 0 ? 0.98f * sd / esum : 0.0f;
  // The negated range test also turns a NaN into 0.
  if (!(m >= 0.0f && m < 22.0f)) m = 0.0f;
  const float f = sw::factor();
  float start = 1.0f;
  if (f > 0) {
    const float cut = SWCARD.R(swc::kClpar5 + 2) / f;
    // The threshold is in counts and the energies are scaled, so it is divided by the same factor.
    // The first layer above it is stored counted from 0; with none, start stays 1.
    for (int i = 1; i <= 19; ++i)
      if (e[i - 1] > cut) {
        start = static_cast<float>(i - 1);
        break;
      }
  }
  float spread = 0.0f;
  if (esum > 0) {
    float s = 0.0f;
    for (int i = 1; i <= 19; ++i) s += std::pow(0.98f * layer_depth(i) - m, 2.0f) * layer_weight(i) * e[i - 1];
    // Twice the energy-weighted rms depth over 18, at most 1: an rms of 4.5 gives 0.5.
    if (s > 0) spread = std::min(1.0f, 2.0f * std::sqrt(s / esum) / 18.0f);
  }
  const int b = static_cast<int>(SWCARD.R(swc::kEcrpar));
  float s1 = 0.0f, s2 = 0.0f;
  for (int i = 1; i <= 19; ++i) {
    if (i < b) s1 += e[i - 1];
    // Layers from 16 on always count as late, even when b is larger, and may then be in both sums.
    if (i >= b || i >= 16) s2 += layer_weight(i) * e[i - 1];
  }
  float ratio = s2 > 0 ? s1 / s2 : 0.0f;
  if (!(ratio >= 0.0f && ratio <= 1.0f)) ratio = 0.0f;
  shape[0] = m;
  shape[1] = start;
  shape[2] = spread;
  shape[3] = ratio;
  if (!(m >= 0 && m <= 22) || !(start >= 0 && start <= 22)) shape[1] = 0.0f;
}

void SWCLMG(float* merged) {
  for (int k = 0; k < 2 * kWords; ++k) merged[k] = 0.0f;
  double se[3] = {}, sx[3] = {}, sy[3] = {}, s19[3] = {};
  int count[3] = {};
  int n = 0;
  SWGNGC(n);
  float v[kWords];
  for (int i = 1; i <= n; ++i) {
    SWGTGC(i, v);
    const int kind = kind_of(v), e = end_of(v);
    if ((kind != 1 && kind != 3) || (e != 1 && e != 2)) continue;
    float* R = merged + kWords * (e - 1) - 1;  // R[k] is word k of the end's record
    const double en = v[10], t = std::tan(v[4]);
    // Directions are averaged as energy-weighted points on a plane at unit distance, which avoids
    // the jump of phi at the full circle.
    se[e] += en, sx[e] += en * t * std::cos(v[7]), sy[e] += en * t * std::sin(v[7]), s19[e] += en * v[18];
    R[13] += v[12];
    R[14] += v[13];
    R[24] += v[23];
    // Widths add in quadrature, with the root taken at the end: 0.5 and 1.2 give 1.3.
    R[22] += v[21] * v[21];
    R[23] = count[e] == 0 ? v[22] : std::min(R[23], v[22]);
    // Kind 1 wins over 3 whichever comes first.
    if (R[25] == 0.0f || R[25] == 3.0f) R[25] = static_cast<float>(kind);
    // Tower and row mean something only for a single shower, so a second one clears them.
    if (++count[e] == 1) {
      R[20] = v[19], R[21] = v[20];
    } else {
      R[20] = R[21] = 0.0f;
    }
  }
  for (int e = 1; e <= 2; ++e) {
    float* R = merged + kWords * (e - 1) - 1;
    if (se[e] <= 0) {
      for (int k = 1; k <= kWords; ++k) R[k] = 0.0f;
      continue;
    }
    const double x = sx[e] / se[e], y = sy[e] / se[e];
    R[1] = static_cast<float>(e);
    R[11] = static_cast<float>(se[e]);
    R[8] = PROXIM(static_cast<float>(std::atan2(y, x)), fortran::pi<float>);
    R[5] = static_cast<float>(std::atan(std::sqrt(x * x + y * y)));
    R[19] = static_cast<float>(s19[e] / se[e]);
    R[22] = std::sqrt(R[22]);
  }
}

void SWMRGE() {
  float merged[2 * kWords], v[kWords];
  SWCLMG(merged);
  int n = 0;
  SWGNGC(n);
  // Going down from the last cluster keeps the numbers still to be visited valid even if a
  // deletion renumbers those after it. Kind 2 stays.
  for (int i = n; i >= 1; --i) {
    SWGTGC(i, v);
    if (kind_of(v) != 2) SWCLDL(i);
  }
  for (int e = 0; e < 2; ++e)
    if (merged[kWords * e] > 0) SWGCFL(merged + kWords * e);
  SWGCEN();
  if (sw_level() > 1) SWPGC2(1);
}
