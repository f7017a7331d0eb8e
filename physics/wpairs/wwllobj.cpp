// Small routines of the l nu l nu selection on single DST blocks and on the
// selected forward objects: forward muons, angles to the jets, the forward
// energy fraction, the leading gamma-catcher cluster, the SiW count, jet
// rescaling, word splitting and the lepton-pair class.
#include <algorithm>
#include <cmath>
#include <cstdint>

#include "dst/blk.hpp"
#include "dst/dst.hpp"
#include "geant/geant.hpp"
#include "kernlib/kernlib.hpp"
#include "physics/wpairs/wwll.hpp"

namespace {

float angle(const float* a, const float* b, int n) {
  float ab = 0, aa = 0, bb = 0;
  for (int k = 0; k < n; ++k) ab += a[k] * b[k], aa += a[k] * a[k], bb += b[k] * b[k];
  const float d = std::sqrt(aa * bb);
  const float c = d > 0.0f ? std::clamp(ab / d, -0.9999999f, 0.9999999f) : 0.0f;
  return std::acos(c);
}
void jet_p(int j, float* v) {
  for (int k = 0; k < 3; ++k) v[k] = j >= 1 && j <= 19 ? WWJETZ.R(5 * j + k) : 0.0f;
}
void angles(const float* d, int j, float& a3, float& a2) {
  float v[3];
  jet_p(j, v);
  a3 = angle(d, v, 3);
  a2 = angle(d, v, 2);
}
float pi() { return GCONST.PI > 0.0f ? GCONST.PI : 3.1415927f; }

}  // namespace

void WWFOMU(int i, int& iflag) {
  iflag = 0;
  qg::Blk b;
  if (!b.fetch(qg::kMUON, i)) return;
  const float x = b.R(QGMRPA.JMX), y = b.R(QGMRPA.JMY), z = b.R(QGMRPA.JMZ);
  const float r = std::sqrt(x * x + y * y + z * z);
  if (!(r > 0.0f) || std::fabs(z) / r <= 0.95f) return;
  if (b.I(QGMIPA.JMNHST) >= 1) {
    iflag = 1;
    return;
  }
  if (int64_t(b.I(QGMIPA.JMNEXZ)) + b.I(QGMIPA.JMNEYZ) < 6) return;  // counts of damaged records may be huge
  const float th = b.R(QGMRPA.JMMTHE), ph = b.R(QGMRPA.JMPHI);
  const float c = (x * std::sin(th) * std::cos(ph) + y * std::sin(th) * std::sin(ph) + z * std::cos(th)) / r;
  iflag = c > 0.99875f ? 1 : 0;
}

void WWJEMU(int i, int j, float& a3, float& a2) {
  qg::Blk b;
  b.fetch(qg::kMUON, i);
  const float d[3] = {b.R(QGMRPA.JMX), b.R(QGMRPA.JMY), b.R(QGMRPA.JMZ)};
  angles(d, j, a3, a2);
}

void WWJEHA(int i, int j, float& a3, float& a2) {
  qg::Blk b;
  b.fetch(qg::kHCAL, i);
  const float th = b.R(QGHRPA.JHTHET), ph = b.R(QGHRPA.JHPHI);
  const float d[3] = {std::sin(th) * std::cos(ph), std::sin(th) * std::sin(ph), std::cos(th)};
  angles(d, j, a3, a2);
}

void WWLLFO(float& xfwd) {
  float fwd = 0.0f, bwd = 0.0f;
  auto add = [&](const qg::Blk& b, float e, float th) {
    (void)b;
    if (e > 2.0f) (th <= pi() / 2 ? fwd : bwd) += e;
  };
  for (int n = 1; n <= std::min(WWTRKS.I(wwt::kNfd), wwt::kMaxFwd); ++n) {
    qg::Blk b;
    if (WWTRKS.I(wwt::kFdFlag + n) == 0 || !b.fetch(qg::kFDET, WWTRKS.I(wwt::kFdDst + n))) continue;
    if (!(b.I(QGFIPA.JFSOUR) & 16)) continue;
    add(b, b.R(QGFRPA.JFE), b.R(QGFRPA.JFTHET));
  }
  for (int n = 1; n <= std::min(WWTRKS.I(wwt::kNsw), wwt::kMaxFwd); ++n) {
    qg::Blk b;
    if (WWTRKS.I(wwt::kSwFlag + n) == 0 || !b.fetch(qg::kSIW, WWTRKS.I(wwt::kSwDst + n))) continue;
    add(b, b.R(QGSRPA.JSE), b.R(QGSRPA.JSTHET));
  }
  qg::Blk g;
  g.fetch(qg::kGNRL, 1);
  const float eb = g.R(QGGRPA.JGEBEA);
  xfwd = eb > 0.0f ? std::max(fwd, bwd) / eb : 0.0f;
}

void WWLLGC(float& emax, float& phi) {
  emax = phi = -999.0f;
  int best = 0;
  for (int n = 1; n <= std::min(WWTRKS.I(wwt::kNgc), wwt::kMaxFwd); ++n) {
    if (WWTRKS.I(wwt::kGcFlag + n) == 0) continue;
    const float e = WWTRKS.R(wwt::kGcP + 5 * n + 3);
    if (best == 0 || e > emax) best = n, emax = e;
  }
  if (best == 0) return;
  const float* v = WWTRKS.rat(wwt::kGcP + 5 * best);
  const float twopi = 2.0f * pi();
  phi = std::atan2(v[1], v[0]);
  if (phi < 0.0f) phi += twopi;
  if (phi >= twopi) phi -= twopi;
  if (v[2] >= 0.0f) phi += twopi;
}

void WWLLSM(int& n) {
  n = 0;
  const int nsw = qg::count(qg::kSIW);
  for (int k = 1; k <= nsw; ++k) {
    qg::Blk b;
    if (b.fetch(qg::kSIW, k) && JBYT(b.I(QGSIPA.JSSOUR), 2, 3) == 2) ++n;
  }
}

void WWCOR(float* v, float eb) {
  const float p = std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
  if (!(p > eb)) return;
  const float s = eb / p;
  v[0] *= s, v[1] *= s, v[2] *= s;
  v[3] = std::sqrt(v[4] * v[4] + eb * eb);
}

void WWBSPL(int32_t w, int& lo, int& hi) {
  const uint32_t u = uint32_t(w);
  lo = int(u & 0xFFFFu);
  hi = int(u >> 16);
}

void WWLLAC(int& id1, int& id2, int& iprod, int& isum) {
  if (iprod != 0) {
    const float acol = WWLL2D.R(8), x1 = WWLL2D.R(3), x2 = WWLL2D.R(4);
    const float c = std::cos(acol * 3.1415925f / 180.0f);
    if (x1 > x2 * (6.882f - 4.857f * c) + (0.865f * c - 1.112f)) {
      id2 = 0;
      if (x1 < 0.364f - 0.001143f * acol) id1 = 0;
    }
  }
  iprod = id1 * id2;
  isum = id1 + id2;
}

void WWLLAS(int iprod, int isum, int& iclass) {
  iclass = 0;
  if (iprod == 1) iclass = 1;
  if (iprod == 4) iclass = 2;
  if (isum == 0) iclass = 3;
  if (iprod == 2) iclass = 4;
  if (iprod == 0) {
    if (isum == 1) iclass = 5;
    if (isum == 2) iclass = 6;
  }
}
