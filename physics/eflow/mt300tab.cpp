// The MT300 road's parametrisation tables: expected ECAL and HCAL energy
// fractions of a charged pion (quantile points, mean, r.m.s.) as cubics in
// ln P per bin of abs(cos theta), containment half-widths at 90 and 95 %,
// and the road's cluster energy corrections.
#include <algorithm>
#include <cmath>
#include <string>

#include "physics/eflow/mt.hpp"
#include "physics/eflow/detail/mt.hpp"

namespace {

// Lower edges of the 23 bins of abs(cos theta); the last bin reaches 1.
constexpr float kEdges[23] = {-0.1f, 0.05f, 0.10f, 0.15f, 0.20f,  0.25f, 0.30f,  0.35f, 0.40f,  0.45f, 0.50f, 0.55f,
                              0.60f, 0.65f, 0.70f, 0.725f, 0.75f, 0.775f, 0.80f, 0.825f, 0.85f, 0.90f, 0.95f};

int clampi(int v, int lo, int hi) { return v < lo ? lo : v > hi ? hi : v; }

// Word of a record: C quantile point 1..6, kind 1..4, bin 1..23.
constexpr int c_quantile(int pt, int kind, int bin) { return 1 + 5 * ((bin - 1) + 23 * ((kind - 1) + 4 * (pt - 1))); }
// The means follow the quantiles, whose 6 points, 4 kinds, 23 bins and 5 words fill words 1 to
// 2760. The bin runs fastest, then the kind, so kind 2, bin 1 starts at 2761 + 5 * 23 = 2876.
constexpr int c_mean(int kind, int bin) { return 2761 + 5 * ((bin - 1) + 23 * (kind - 1)); }
constexpr int c_rms(int kind, int bin) { return 3221 + 5 * ((bin - 1) + 23 * (kind - 1)); }
constexpr int s_width(int level, int kind, int bin) { return (level == 1 ? 1 : 277) + 3 * ((bin - 1) + 23 * (kind - 1)); }
constexpr int s_quantile(int pt, int kind, int bin) { return 553 + 5 * ((bin - 1) + 23 * ((kind - 1) + 4 * (pt - 1))); }
constexpr int s_mean(int kind, int bin) { return 1933 + 5 * ((bin - 1) + 23 * (kind - 1)); }
constexpr int s_rms(int kind, int bin) { return 2393 + 5 * ((bin - 1) + 23 * (kind - 1)); }
// The last word of each layout must land exactly on the size of its common block, and the widths
// must end at 552 because the S quantiles start at 553. A change to a base or stride that breaks
// this stops the build.
static_assert(c_rms(4, 23) + 4 == 3680 && s_rms(4, 23) + 4 == 2852 && s_width(2, 4, 23) + 2 == 552);

// The value f(x) P of the record at word w; the momentum in the logarithm
// is limited to Pmin..pmax (the fit's range), and f below 0 gives 0.
float record(const fortran::Common<3680>* c, const fortran::Common<2852>* s, int w, float p, float pmax) {
  // Written as a negation so that a momentum that is no number also gives 0.
  if (!(p > 0.0f)) return 0.0f;
  auto r = [&](int k) { return c ? c->R(w + k) : s->R(w + k); };
  const float pmin = r(4);
  // std::clamp needs its lower bound not above the upper one, hence the inner min on a Pmin read
  // from the table. Only the logarithm is limited: on_c at P = 60 takes the fraction at ln 45 but
  // still multiplies it by 60.
  const float x = std::log(std::clamp(p, std::min(pmin, pmax), pmax));
  const float f = r(0) + x * (r(1) + x * (r(2) + x * r(3)));
  return f < 0.0f || std::isnan(f) ? 0.0f : f * p;
}
float on_c(int w, float p) { return record(&MTPFTC, nullptr, w, p, 45.0f); }
float on_s(int w, float p) { return record(nullptr, &MTPFTR, w, p, 50.0f); }

}  // namespace

int MTCBIN(float c) {
  if (std::isnan(c)) return 23;
  // The scan runs from the top edge down, so a value on an edge belongs to the bin above it: 0.725
  // gives 16, 0.72 gives 15. Values below the first edge fall through to bin 1.
  for (int i = 23; i >= 1; --i)
    if (c >= kEdges[i - 1]) return i;
  return 1;
}

void MTDSTC() {
  using mt::detail::kC;
  for (int kind = 1; kind <= 4; ++kind)
    for (int b = 1; b <= 23; ++b)
      for (int w = 0; w < 5; ++w) {
        // The source rows carry no kind index, so all four kinds receive the same coefficients
        // here.
        for (int pt = 1; pt <= 6; ++pt) MTPFTC.R(c_quantile(pt, kind, b) + w) = kC[pt - 1][b - 1][w];
        MTPFTC.R(c_mean(kind, b) + w) = kC[6][b - 1][w];
        MTPFTC.R(c_rms(kind, b) + w) = kC[7][b - 1][w];
      }
}

void MTDSTR() {
  using mt::detail::kS;
  using mt::detail::kW;
  for (int kind = 1; kind <= 4; ++kind)
    for (int b = 1; b <= 23; ++b) {
      // Unlike the fractions below, the widths have their own row for each kind.
      for (int l = 1; l <= 2; ++l)
        for (int w = 0; w < 3; ++w) MTPFTR.R(s_width(l, kind, b) + w) = kW[l - 1][kind - 1][b - 1][w];
      for (int w = 0; w < 5; ++w) {
        for (int pt = 1; pt <= 3; ++pt) MTPFTR.R(s_quantile(pt, kind, b) + w) = kS[pt - 1][b - 1][w];
        MTPFTR.R(s_mean(kind, b) + w) = kS[3][b - 1][w];
        MTPFTR.R(s_rms(kind, b) + w) = kS[4][b - 1][w];
      }
    }
}

// Kind and bin are limited before the word is computed, so an index out of range reads the nearest
// valid record and not a neighbour's words.
#define MT_EVAL(name, word, on)                                      \
  float name(int kind, int bin, float p) {                           \
    return on(word(clampi(kind, 1, 4), clampi(bin, 1, 23)), p);      \
  }
#define MT_CQ(pt) [](int k, int b) { return c_quantile(pt, k, b); }
#define MT_SQ(pt) [](int k, int b) { return s_quantile(pt, k, b); }
// The point number behind a given quantile differs between the sets: 60 is point 2 in C but point
// 1 in S.
MT_EVAL(MTE60C, MT_CQ(2), on_c)
MT_EVAL(MTE66C, MT_CQ(3), on_c)
MT_EVAL(MTE75C, MT_CQ(4), on_c)
MT_EVAL(MTE80C, MT_CQ(5), on_c)
MT_EVAL(MTE85C, MT_CQ(6), on_c)
MT_EVAL(MTMENC, c_mean, on_c)
MT_EVAL(MTRMSC, c_rms, on_c)
MT_EVAL(MTE60S, MT_SQ(1), on_s)
MT_EVAL(MTE66S, MT_SQ(2), on_s)
MT_EVAL(MTE75S, MT_SQ(3), on_s)
MT_EVAL(MTMENS, s_mean, on_s)
MT_EVAL(MTRMSS, s_rms, on_s)
#undef MT_EVAL
#undef MT_CQ
#undef MT_SQ

float MTENEW(int set, int which, int a, int b, float costh, float p) {
  which = clampi(which, 1, 7);
  // The two flags form one index, b running fastest: (1,1), (1,2), (2,1), (2,2) give kinds 1, 2,
  // 3, 4.
  const int kind = a <= 1 ? (b <= 1 ? 1 : 2) : (b <= 1 ? 3 : 4);
  const int bin = MTCBIN(std::fabs(costh));
  if (set == 1) {
    float (*const c[7])(int, int, float) = {MTE60C, MTE66C, MTE75C, MTE80C, MTE85C, MTMENC, MTRMSC};
    return c[which - 1](kind, bin, p);
  }
  // This set holds three quantile points, so choices 4 and 5 have no function and return 0. The
  // null entries keep the mean at 6 and the r.m.s. at 7, as in set 1.
  float (*const s[7])(int, int, float) = {MTE60S, MTE66S, MTE75S, nullptr, nullptr, MTMENS, MTRMSS};
  return s[which - 1] ? s[which - 1](kind, bin, p) : 0.0f;
}

namespace {
float half_width(int level, int kind, int bin, float p) {
  kind = clampi(kind, 1, 4);
  bin = clampi(bin, 1, 23);
  const int w = s_width(level, kind, bin);
  const float a = MTPFTR.R(w), b = MTPFTR.R(w + 1), s = MTPFTR.R(w + 2);
  // The fmax keeps the square root real: below the threshold s the width stays at a.
  float h = a + b * std::sqrt(std::fmax(p - s, 0.0f));
  // Kinds 2 and 4 are the ones MTDTPH picks for an angle other than TH; their width grows as 1 /
  // sin theta at the bin centre. In bin 23 the centre is 0.975, the sine about 0.222 and the
  // factor about 4.5. No centre reaches 1, so the divisor is not zero.
  if (kind == 2 || kind == 4) {
    const float hi = bin < 23 ? kEdges[bin] : 1.0f;
    const float centre = 0.5f * (kEdges[bin - 1] + hi);
    h /= std::fabs(std::sin(std::acos(std::clamp(centre, -1.0f, 1.0f))));
  }
  return std::fmax(h, 1e-5f);
}
}  // namespace

float MTTP90(int kind, int bin, float p) { return half_width(1, kind, bin, p); }
float MTTP95(int kind, int bin, float p) { return half_width(2, kind, bin, p); }

float MTDTPH(const std::string& det, const std::string& ang, int level, float p, float theta) {
  // Only the first two letters count. Anything but HC selects kinds 1 and 2, and anything but TH
  // selects the even kind.
  const int kind = (det.rfind("HC", 0) == 0 ? 2 : 0) + (ang.rfind("TH", 0) == 0 ? 1 : 2);
  const int bin = MTCBIN(std::fabs(std::cos(theta)));
  return level == 1 ? MTTP90(kind, bin, p) : MTTP95(kind, bin, p);
}

float MTECR3(float e, float x) {
  if (!(e > 0.0f)) return 0.0f;
  // The larger of the formula and x / e wins, within 1.2 to 2. For e = 10 the formula gives about
  // 1.395; x = 15 raises the result to 15, while x = 30 is held at 20.
  const float r = std::clamp(std::fmax(std::sqrt(10.0f / e + 0.2f) + 0.3f, x / e), 1.2f, 2.0f);
  return r * e;
}

float MTHCR5(float e, float) {
  if (!(e > 0.0f)) return 0.0f;
  // The factor falls with energy: it is held at 1 up to about e = 4, is about 0.94 at 5.1, and
  // stays at 0.75 from about 12.7 on.
  const float r = std::clamp(std::sqrt(5.7f / (2.5f + e) + 0.4f) - 0.13f, 0.75f, 1.0f);
  return r * e;
}
