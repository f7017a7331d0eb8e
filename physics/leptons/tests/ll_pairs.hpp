// Hand-made conversion pairs for the LL tests: helices that leave one point
// along one direction with opposite (or equal) curvature, their clusters,
// and LL track entries pointing at them.
#pragma once
#include <cmath>

#include "physics/leptons/tests/ll_fixture.hpp"

namespace lltest {

struct Helix {
  float kappa = 0, phi0 = 0, d0 = 0;
};
// The helix about the origin through (x, y) with direction phi there.
inline Helix helix_through(float x, float y, float phi, float kappa) {
  const double nx = -std::sin(phi), ny = std::cos(phi);
  const double cx = x + nx / (2 * kappa), cy = y + ny / (2 * kappa);
  const double r = 1 / (2 * std::fabs(kappa)), dc = std::hypot(cx, cy);
  const double px = cx - r * cx / dc, py = cy - r * cy / dc;  // the closest approach
  const double s = kappa > 0 ? 1.0 : -1.0;
  const double tx = -s * (py - cy) / r, ty = s * (px - cx) / r;
  Helix h;
  h.phi0 = float(std::atan2(ty, tx));
  if (h.phi0 < 0) h.phi0 += float(2 * M_PI);
  h.d0 = float(px * -std::sin(h.phi0) + py * std::cos(h.phi0));
  h.kappa = kappa;
  return h;
}

class LlPairs : public LlTest {
 protected:
  struct Trk {
    float x = 8, y = 0, phi = 0, kappa = 0.002f, pt = 2, tanl = 0.2f;
    float r1 = 9, p = -1, dp = 0.05f;
    int ieca = 0, nhde = 0, vpat = 0, imct = 0, ftyp = 0;
    float dedx = 0, wde = 0, phec = 0, thec = 0, chir = 1;
  };
  // CTRK block n of a track leaving (x, y) along phi.
  static void track(int n, const Trk& t) {
    const Helix h = helix_through(t.x, t.y, t.phi, t.kappa);
    const float p = t.p > 0 ? t.p : t.pt * std::sqrt(1 + t.tanl * t.tanl);
    put("CTRK", n,
        {{"FTYP", t.ftyp}, {"IECA", t.ieca}, {"NHDE", t.nhde}, {"VPAT", t.vpat}, {"IMCT", t.imct}},
        {{"PX", t.pt * std::cos(h.phi0)}, {"PY", t.pt * std::sin(h.phi0)}, {"PZ", t.pt * t.tanl},
         {"Q", t.kappa > 0 ? 1 : -1}, {"KAPP", h.kappa}, {"PHI0", h.phi0}, {"D0", h.d0}, {"TLAM", t.tanl},
         {"Z0", 0}, {"EM44", 1e-4}, {"EM54", 0}, {"EM55", 0.01}, {"R1", t.r1}, {"P", p}, {"DP", t.dp},
         {"DEDX", t.dedx}, {"WDE", t.wde}, {"CHIR", t.chir}, {"PHEC", t.phec}, {"THEC", t.thec}});
  }
  static void cluster(int n, float e, float de = 0.1f, int nctr = 1, float th = 1.5f, float ph = 0) {
    put("ECAL", n, {{"NCTR", nctr}}, {{"E", e}, {"DE", de}, {"THET", th}, {"PHI", ph}});
  }
  // LL track entries 1..n for DST tracks dst[0..n-1], normal, of energy e.
  static void ll_tracks(std::initializer_list<int> dst, float e = 2.0f) {
    int i = 0;
    for (int d : dst) {
      ++i;
      LLTRAI.I(llt::kDst + i) = d;
      LLTRAI.I(llt::kNorm + i) = 1;
      LLTRAR.R(4 * i) = e;
    }
    LLTRAI.I(llt::kNctr) = i;
  }
};

}  // namespace lltest
