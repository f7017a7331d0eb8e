// Evaluation of a PROBC object on an event: the Gaussian transform of the
// variables, the log densities with and without the copula term, and the
// product of the one-dimensional projections.
#include <cmath>

#include "mathlib/mathlib.hpp"
#include "physics/wpairs/pc/detail/freeform.hpp"
#include "physics/wpairs/pc/pc.hpp"

using pc::detail::Free;
using pc::detail::say;

namespace {

// Bin of x in the distribution of v for PDF p: the truncated
// (x - XLOW)/(XHIGH - XLOW)*NBINS + 1; 0 when outside 1..NBINS (a value
// that is no number too).
int bin_of(pc::Object& o, int v, int p, float x) {
  const int nb = o.NBINS(v, p);
  const float xp = (x - o.XLOW(v, p)) / (o.XHIGH(v, p) - o.XLOW(v, p)) * float(nb) + 1.0f;
  if (!(xp >= 1.0f && xp < float(nb) + 1.0f)) return 0;
  const int b = int(xp);
  return b <= nb ? b : 0;
}

float log_prob(pc::Object& o, int b, int v, int p) {
  const float q = o.PBIN(b, v, p);
  return q > 0.0f ? std::log(q) : pc::kEmptyBinLog;
}

}  // namespace

void MERFI(float p, float& y, int& ier) {
  const double a = std::fabs(double(p));
  if (!(a < 1.0)) {
    ier = 129;
    y = std::signbit(p) ? -1.0e30f : 1.0e30f;
    return;
  }
  ier = 0;
  if (a == 0.0) {
    y = p;
    return;
  }
  // A rational start (the single-precision erfinv of M. Giles) polished by
  // a Newton step on erf in double precision.
  const double x = a;
  double w = -std::log((1.0 - x) * (1.0 + x));
  double r;
  if (w < 5.0) {
    w -= 2.5;
    r = 2.81022636e-08;
    r = 3.43273939e-07 + r * w;
    r = -3.5233877e-06 + r * w;
    r = -4.39150654e-06 + r * w;
    r = 0.00021858087 + r * w;
    r = -0.00125372503 + r * w;
    r = -0.00417768164 + r * w;
    r = 0.246640727 + r * w;
    r = 1.50140941 + r * w;
  } else {
    w = std::sqrt(w) - 3.0;
    r = -0.000200214257;
    r = 0.000100950558 + r * w;
    r = 0.00134934322 + r * w;
    r = -0.00367342844 + r * w;
    r = 0.00573950773 + r * w;
    r = -0.0076224613 + r * w;
    r = 0.00943887047 + r * w;
    r = 1.00167406 + r * w;
    r = 2.83297682 + r * w;
  }
  // The start is good to a few units of a float; one Newton step (whose
  // error is quadratic) takes it well below one.
  double t = r * x;
  constexpr double kTwoOverSqrtPi = 1.1283791670955126;
  const double d = kTwoOverSqrtPi * std::exp(-t * t);
  if (d > 0.0) t -= (std::erf(t) - x) / d;
  y = float(p < 0 ? -t : t);
}

void PCYMAP(int ipdf, const int32_t* iuse, const float* x, float* y, int& ierr) {
  ierr = 0;
  pc::Object* o = pc::current();
  if (!o) return;
  for (int v = 1; v <= o->NVDEF; ++v) {
    if (!o->defined(v, ipdf) || iuse[v - 1] == 0) continue;
    const int b = bin_of(*o, v, ipdf, x[v - 1]);
    if (b == 0) {
      ierr = 1;
      return;
    }
    const float w = (o->XHIGH(v, ipdf) - o->XLOW(v, ipdf)) / float(o->NBINS(v, ipdf));
    const float hi = o->XLOW(v, ipdf) + float(b) * w;
    const float lo = hi - w;
    const float f = (x[v - 1] - lo) / (hi - lo);
    const float c = (1.0f - f) * o->CUMD(b - 1, v, ipdf) + f * o->CUMD(b, v, ipdf);
    const float u = (2.0f * c - 1.0f) * 0.9995f;
    float e = 0.0f;
    int ier = 0;
    MERFI(u, e, ier);
    y[v - 1] = 1.4142137f * e;
  }
}

void PCPDF(int ipdf, const float* x, float& plogp, float& plogc, float& pchi, int& ierr) {
  pc::Object* o = pc::current();
  if (!o || o->NVCOR == 0) {
    plogp = plogc = pchi = 0.0f;
    ierr = 0;
    return;
  }
  if (!o->has_pdf(ipdf) || o->ICORR(ipdf) == 0) {
    say(Free(" Error in PCPDF:"));
    say(Free("    Error matrix not calculated"));
    say(Free("    for PDF number ") << ipdf);
    ierr = -1;
    return;
  }
  ierr = 1;
  plogp = 0.0f;
  for (int v = 1; v <= o->NVDEF; ++v) {
    if (o->ICORV(v) == 0) continue;
    const int b = bin_of(*o, v, ipdf, x[v - 1]);
    if (b == 0) return;
    plogp += log_prob(*o, b, v, ipdf);
  }
  float y[pc::kNvarxx] = {};
  int iy = 0;
  PCYMAP(ipdf, o->ICORV_.data(), x, y, iy);
  int idx[pc::kNvarxx];
  int n = 0;
  for (int v = 1; v <= o->NVDEF; ++v)
    if (o->ICORV(v) != 0) idx[n++] = v - 1;
  float q = 0.0f, yy = 0.0f;
  for (int i = 0; i < n; ++i) {
    const float yi = y[idx[i]];
    yy += yi * yi;
    float row = 0.0f;
    for (int j = 0; j < n; ++j) row += o->CINVM(i + 1, j + 1, ipdf) * y[idx[j]];
    q += yi * row;
  }
  plogc = plogp + o->CLNORM(ipdf) - q / 2.0f;
  pchi = PROB(yy + q, n);
  ierr = 0;
}

void PCPROD(int ipdf, const int32_t* iuse, const float* x, float& plog, int& ierr) {
  pc::Object* o = pc::current();
  if (!o || o->NVDEF < 1) {
    plog = 0.0f;
    ierr = 0;
    return;
  }
  bool missing = false;
  for (int v = 1; v <= o->NVDEF; ++v) {
    if (iuse[v - 1] == 0 || o->defined(v, ipdf)) continue;
    say(Free(" Error in PCPROD:"));
    say(Free("    Distribution not available for"));
    say(Free("    PDF number / variable number ") << ipdf << v);
    missing = true;
  }
  if (missing) {
    ierr = -1;
    return;
  }
  ierr = 1;
  plog = 0.0f;
  for (int v = 1; v <= o->NVDEF; ++v) {
    if (iuse[v - 1] == 0) continue;
    const int b = bin_of(*o, v, ipdf, x[v - 1]);
    if (b == 0) return;
    plog += log_prob(*o, b, v, ipdf);
  }
  ierr = 0;
}
