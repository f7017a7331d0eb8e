// The chargino and neutralino preselection on the current event's DST
// blocks.
#include "physics/selection/vimsel.hpp"

#include <algorithm>
#include <array>
#include <cmath>

#include "dst/blk.hpp"
#include "dst/fixups/fixups.hpp"
#include "framework/framework.hpp"
#include "libs/px.hpp"

namespace {

constexpr int kParticles = 200, kTracks = 300, kClusters = 300, kClusterSums = 200;
constexpr float kRadToDeg = 57.29578f;
constexpr float kCone = 20;  // degrees around each hemisphere momentum

void report(int code, Severity sev, const char* text) { REPORT("VIMSEL", code, sev, text); }

struct Particles {
  std::array<float, 5 * kParticles> p{};
  std::array<float, kParticles> q{};
  int n = 0;
  float* at(int i) { return &p[5 * i]; }
  // False when the list is full.
  bool add(float px, float py, float pz, float charge) {
    if (n == kParticles) return false;
    float* v = at(n);
    v[0] = px, v[1] = py, v[2] = pz, v[3] = std::sqrt(px * px + py * py + pz * pz), v[4] = 0;
    q[n++] = charge;
    return true;
  }
};

float norm3(const float* v) { return std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]); }

// Angle in degrees of two non-zero vectors.
float degrees(const float* a, const float* b) {
  float c = 0, t = 0;
  int ierr = 0;
  PXANG3(a, b, c, t, ierr);
  return t * kRadToDeg;
}

bool good_track(const qg::Blk& b, int i, float ebeam) {
  const auto& ci = QGCIPA;
  const auto& cr = QGCRPA;
  const float c = std::fabs(std::sin(std::atan(b.R(cr.JCTLAM))));
  const float expected = c < 0.7f ? 140.0f : 140.0f * (1 - (c - 0.7f) / 0.3f);
  float z0 = 0;
  QGUNCZ(i, z0);
  const float px = b.R(cr.JCPX), py = b.R(cr.JCPY);
  bool ok = float(b.I(ci.JCNHCJ)) > std::max(QVCHCU.R(1), expected / QVCHCU.R(2));
  ok = ok && std::fabs(b.R(cr.JCD0)) < QVCHCU.R(3) && std::fabs(z0) < QVCHCU.R(4);
  ok = ok && b.R(cr.JCR1) < QVCHCU.R(5) && b.R(cr.JCCHIR) < QVCHCU.R(6) && b.R(cr.JCCHI3) < QVCHCU.R(7);
  return ok && std::sqrt(px * px + py * py) >= QVCHCU.R(8) && b.R(cr.JCP) / ebeam < QVCHCU.R(9);
}

bool accepted_cluster(const qg::Blk& b) {
  const float eraw = b.R(QGERPA.JEERAW);
  if (b.I(QGEIPA.JESOUR) & 128) return eraw > QVCHCU.R(10);
  return eraw > QVCHCU.R(11) && float(b.I(QGEIPA.JENBLO)) > QVCHCU.R(12);
}

// The quantities the cut sets test.
struct Event {
  float e1, e2, ef1, ef2, x, y, a, ct, cm, cj, f, c1, c2, o, m;
  int n, n1, n2;
};

bool general(const Event& v, int w, bool tight) {
  auto g = [w](int k) { return QVCHCU.R(w + k - 1); };
  return !((v.e1 <= g(1) && (!tight || v.n1 == 0)) || (v.e2 <= g(1) && (!tight || v.n2 == 0)) || v.ef1 >= g(2) ||
           v.ef2 >= g(2) || float(v.n) < g(3) || v.x <= g(4) || v.a <= std::max(g(5), g(6) * (80 - 300 * v.x)) ||
           std::fabs(v.cm) >= g(7) || std::fabs(v.cj) >= g(8) || std::fabs(v.ct) >= g(9) || v.f >= g(10));
}

bool low_multiplicity(const Event& v, int w, bool tight) {
  auto l = [w](int k) { return QVCHCU.R(w + k - 1); };
  return !((v.e1 <= l(1) && (!tight || v.n1 == 0)) || (v.e2 <= l(1) && (!tight || v.n2 == 0)) ||
           v.ef1 >= l(2) || v.ef2 >= l(2) || float(v.n) < l(3) || float(v.n) > l(4) || v.x <= l(5) ||
           v.a <= l(6) || std::fabs(v.cm) >= l(7) || std::fabs(v.cj) >= l(8) || std::fabs(v.ct) >= l(9) ||
           v.y <= l(10) || v.c1 <= l(11) || v.c2 <= l(11) || v.o >= l(12) || v.f >= l(13));
}

bool monojet(const Event& v, int w, bool tight) {
  auto m = [w](int k) { return QVCHCU.R(w + k - 1); };
  // Loose: exactly one hemisphere below m1. Tight: a hemisphere at or above
  // m1 with nothing charged or energetic on the other side.
  const bool hemispheres =
      tight ? (v.e1 >= m(1) && v.e2 > m(1)) || (v.e1 >= m(1) && v.n2 > 0) || (v.e2 >= m(1) && v.e1 > m(1)) ||
                  (v.e2 >= m(1) && v.n1 > 0)
            : (v.e1 <= m(1) && v.e2 <= m(1)) || (v.e1 >= m(1) && v.e2 >= m(1));
  const bool thrust = tight ? v.ct >= m(6) : std::fabs(v.ct) >= m(6);
  return !(hemispheres || v.ef1 >= m(2) || v.ef2 >= m(2) || float(v.n) < m(3) || v.x <= m(4) ||
           std::fabs(v.cm) >= m(5) || thrust || v.y <= m(7) || v.m <= m(8) || v.f >= m(9));
}

}  // namespace

void vimsel::set_defaults() {
  static constexpr float kCuts[76] = {
      20.0f, 2.0f, 5.0f, 40.0f, 60.0f, 999.0f, 999.0f, 0.1f, 9999.9f,                       // tracks
      0.1f, 0.2f, 2.0f,                                                                       // clusters
      1.0f, 2.0f, 2.0f, 0.08f, 10.0f, 0.0f, 0.9f, 9999.9f, 9999.9f, 0.8f,                     // loose 1
      1.0f, 2.0f, 2.0f, 0.1f, 20.0f, 1.0f, 0.9f, 9999.9f, 0.7f, 0.8f,                         // tight 1
      1.0f, 2.0f, 2.0f, 10.0f, -1.0f, 10.0f, 0.9f, 9999.9f, 9999.9f, 0.0225564f, -1.0f, 9999.9f, 0.8f,  // loose 2
      1.0f, 2.0f, 2.0f, 8.0f, -1.0f, 20.0f, 0.9f, 0.9f, 9999.9f, 0.0300752f, 1.0f, 5.0f, 0.8f,          // tight 2
      1.0f, 2.0f, 2.0f, -1.0f, 0.9f, 9999.9f, 0.0225564f, -1.0f, 0.8f,                        // loose 3
      1.0f, 2.0f, 2.0f, -1.0f, 0.9f, 0.7f, 0.0300752f, 2.0f, 0.8f,                            // tight 3
  };
  for (int k = 1; k <= 76; ++k) QVCHCU.R(k) = kCuts[k - 1];
  QVCHVA.clear();
  for (int k = 1; k <= 20; ++k) QVCHVA.R(k) = 0;
  QVCHVA.R(qvchva::kEbeam) = 1;
}

void VIMSEL(int& loose, int& tight) {
  using namespace qvchva;
  loose = tight = 0;
  int& ngood = QVCHVA.I(kNGood);
  ngood = 0;
  qg::Blk g, b;
  g.fetch(qg::kGNRL, 1);
  const float ebeam = QVCHVA.R(kEbeam) = g.R(QGGRPA.JGEBEA);
  if (!(ebeam > 0)) return report(1, Severity::error, "VIMSEL: Beam Energy is ZERO!");
  const int ntrk = g.I(QGGIPA.JGNCTR);
  if (ntrk > kTracks) return report(2, Severity::error, "VIMSEL: Too many charged tracks -> exit!");

  Particles parts;
  std::array<float, kClusterSums + 1> assoc{};  // by ECAL block number
  std::array<bool, kClusterSums + 1> has_assoc{};
  for (int i = 1; i <= ntrk; ++i) {
    b.fetch(qg::kCTRK, i);
    if (!good_track(b, i, ebeam)) continue;
    ++ngood;
    const auto& cr = QGCRPA;
    if (!parts.add(b.R(cr.JCPX), b.R(cr.JCPY), b.R(cr.JCPZ), b.R(cr.JCQ)))
      return report(7, Severity::warning, "VIMSEL: Array overflow 1");
    const int j = b.I(QGCIPA.JCIECA);
    if (j >= 1 && j <= kClusterSums) assoc[j] += parts.at(parts.n - 1)[3], has_assoc[j] = true;
  }

  const int ncl = g.I(QGGIPA.JGNECA);
  if (ncl > kClusters) return report(3, Severity::error, "VIMSEL: Too many ECAL clusters -> exit!");
  for (int j = 1; j <= ncl; ++j) {
    b.fetch(qg::kECAL, j);
    if (!accepted_cluster(b)) continue;
    if (j > kClusterSums) return report(8, Severity::warning, "VIMSEL: Array overflow 3");
    float e = b.R(QGERPA.JEERAW);
    if (has_assoc[j]) {
      e -= assoc[j];
      if (e <= 0.1f) continue;
    }
    const float th = b.R(QGERPA.JETHET), ph = b.R(QGERPA.JEPHI);
    if (!parts.add(e * std::sin(th) * std::cos(ph), e * std::sin(th) * std::sin(ph), e * std::cos(th), 0))
      return has_assoc[j] ? report(9, Severity::warning, "VIMSEL: Array overflow 4")
                          : report(10, Severity::warning, "VIMSEL: Array overflow 2");
  }
  if (parts.n < 2) return report(11, Severity::warning, "VIMSEL: Number of particles .LE. 1");

  float thr[3], axes[9];
  int ierr = 0;
  PXLTH4(parts.n, 5, parts.p.data(), thr, axes, ierr);
  if (ierr != 0) return report(12, Severity::warning, "VIMSEL: No THRUST axis available");
  const float* t = &axes[6];  // minor, major, thrust
  QVCHVA.R(kCosThrust) = t[2] / norm3(t);

  // Hemispheres, visible energy, the summed 5-vector, the charged energy.
  for (int k : {kE1, kE2, kEvis}) QVCHVA.R(k) = 0;
  for (int k = kSum; k <= kMass; ++k) QVCHVA.R(k) = 0;
  float h[2][3] = {}, ptot[3] = {}, charged = 0, forward = 0;
  for (int i = 0; i < parts.n; ++i) {
    const float* p = parts.at(i);
    const int s = p[0] * t[0] + p[1] * t[1] + p[2] * t[2] > 0 ? 0 : 1;
    for (int c = 0; c < 3; ++c) h[s][c] += p[c], ptot[c] += p[c];
    QVCHVA.R(kE1 + s) += p[3];
    QVCHVA.R(kEvis) += p[3];
    PXADD5(QVCHVA.rat(kSum), p, QVCHVA.rat(kSum));
    if (parts.q[i] != 0) {
      charged += p[3];
      if (std::fabs(p[2]) / norm3(p) > 0.8f) forward += p[3];
    }
  }
  const float pmag = norm3(ptot);
  QVCHVA.R(kPt) = std::sqrt(ptot[0] * ptot[0] + ptot[1] * ptot[1]);
  QVCHVA.R(kForward) = charged > 0 ? forward / charged : 0;
  QVCHVA.R(kCosMiss) = pmag == 0 ? 1 : -ptot[2] / pmag;
  const float hm[2] = {norm3(h[0]), norm3(h[1])};
  const float c1 = hm[0] == 0 ? 0 : h[0][2] / hm[0], c2 = hm[1] == 0 ? 0 : h[1][2] / hm[1];
  QVCHVA.R(kCosJet) = std::fabs(c1) > std::fabs(c2) ? c1 : c2;
  {
    const float t1[3] = {h[0][0], h[0][1], 0}, t2[3] = {h[1][0], h[1][1], 0};
    float a = 180;
    if (norm3(t1) > 0 && norm3(t2) > 0) {
      float c = 0, alpha = 0;
      int e = 0;
      PXANG3(t1, t2, c, alpha, e);
      a = std::fabs(c) <= 0.9999999f ? 180 - alpha * kRadToDeg : (c > 0 ? 180.0f : 0.0f);
    }
    QVCHVA.R(kAcop) = a;
  }

  // Energy within and outside the cones around the hemisphere momenta.
  for (int k = kCone1; k <= kOutside; ++k) QVCHVA.R(k) = 0;
  int n12[2] = {0, 0};
  for (int i = 0; i < parts.n; ++i) {
    const float* p = parts.at(i);
    if (norm3(p) == 0) continue;  // no direction, no energy
    bool outside[2] = {false, false};
    for (int s = 0; s < 2; ++s) {
      if (hm[s] == 0) continue;
      const float d = degrees(p, h[s]);
      if (d < kCone) {
        QVCHVA.R(kCone1 + s) += p[3];
        if (parts.q[i] != 0) ++n12[s];
      } else {
        outside[s] = true;
      }
    }
    if (outside[0] && outside[1]) QVCHVA.R(kOutside) += p[3];
  }

  // Forward-detector energy per side, luminometer clusters and flagged ones left out.
  QVCHVA.R(kEF1) = QVCHVA.R(kEF2) = 0;
  // The count of the header, as far as the event holds blocks.
  for (int k = 1, nf = std::min(g.I(QGGIPA.JGNFDE), qg::count(qg::kFDET)); k <= nf; ++k) {
    if (!b.fetch(qg::kFDET, k) || (b.I(QGFIPA.JFSOUR) & (524288 | 1))) continue;
    QVCHVA.R(b.R(QGFRPA.JFTHET) > 1.5707964f ? kEF1 : kEF2) += b.R(QGFRPA.JFE);
  }

  const float w = 2 * ebeam;
  const Event v{QVCHVA.R(kE1),      QVCHVA.R(kE2),      QVCHVA.R(kEF1),    QVCHVA.R(kEF2),
                QVCHVA.R(kEvis) / w, QVCHVA.R(kPt) / w,  QVCHVA.R(kAcop),   QVCHVA.R(kCosThrust),
                QVCHVA.R(kCosMiss), QVCHVA.R(kCosJet),  QVCHVA.R(kForward), QVCHVA.R(kCone1),
                QVCHVA.R(kCone2),   QVCHVA.R(kOutside), QVCHVA.R(kMass),   ngood,
                n12[0],             n12[1]};
  struct Set {
    bool (*pass)(const Event&, int, bool);
    int word, bit;
  };
  static constexpr Set kSets[3] = {{general, qvchcu::kLoose1, 1},
                                   {low_multiplicity, qvchcu::kLoose2, 2},
                                   {monojet, qvchcu::kLoose3, 4}};
  static const char* const kPassed[6] = {
      "VIMSEL: Event passed loose selection 1", "VIMSEL: Event passed tight selection 1",
      "VIMSEL: Event passed loose selection 2", "VIMSEL: Event passed tight selection 2",
      "VIMSEL: Event passed loose selection 3", "VIMSEL: Event passed tight selection 3"};
  const int tight_word[3] = {qvchcu::kTight1, qvchcu::kTight2, qvchcu::kTight3};
  for (int s = 0; s < 3; ++s)
    for (int k = 0; k < 2; ++k) {
      const Set& set = kSets[s];
      if (!set.pass(v, k ? tight_word[s] : set.word, k == 1)) continue;
      (k ? tight : loose) += set.bit;
      report(2 * s + k + 1, Severity::info, kPassed[2 * s + k]);
    }
}
