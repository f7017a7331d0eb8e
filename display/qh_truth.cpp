// The generated particles of the event: curved paths through their decay
// vertices or straight stubs whose length tells the momentum; and the turn
// and shift of a set of points.
#include <array>
#include <cmath>
#include <string>
#include <vector>

#include "display/detail/dst_words.hpp"
#include "display/qh_blocks.hpp"
#include "display/qh_bundles.hpp"
#include "display/qh_jets.hpp"
#include "display/qh_primitives.hpp"
#include "dst/dst.hpp"
#include "fortran/format.hpp"
#include "fortran/intrinsics.hpp"
#include "framework/blocks.hpp"
#include "framework/framework.hpp"
#include "zebra/bank_reads.hpp"

namespace {
using qhdst::Block;
using V3 = std::array<float, 3>;

void line(const std::string& bundle) {
  int ierr = 0;
  QHSPLT(bundle, ierr);
}

float dist(const V3& a, const V3& b) { return std::hypot(a[0] - b[0], a[1] - b[1], a[2] - b[2]); }
bool inside(const V3& p) { return std::hypot(p[0], p[1]) < 250 && std::fabs(p[2]) < 300; }

struct Particle {
  int pid = 0, ipar = 0, isec = 0, nsec = 0, sflg = 0, eflg = 0;
  V3 p{}, s{}, e{};
  float q = 0;
  bool known = false;  // an end point: not all three words 0, not the start point
};

// TREE particle n; false when the block has no integer or no real words.
// The generator view has one fixed layout: PID IPAR ISEC NSEC ICTR IJET KINE
// (spare) SFLG EFLG; PX PY PZ E MASS Q X0 Y0 Z0 XEND YEND ZEND.
bool fetch(int n, Particle& t) {
  int32_t iw[10] = {};
  float rw[12] = {};
  int ni = 0, nr = 0;
  QGFBLK("TREE", n, 10, iw, ni, 12, rw, nr);
  if (ni == 0 || nr == 0) return false;
  t.pid = iw[0], t.ipar = iw[1], t.isec = iw[2], t.nsec = iw[3], t.sflg = iw[8], t.eflg = iw[9];
  t.p = {rw[0], rw[1], rw[2]};
  t.q = rw[5];
  t.s = {rw[6], rw[7], rw[8]};
  t.e = {rw[9], rw[10], rw[11]};
  // A particle that does not decay carries no end point, or its start
  // point again: it runs to the detector's edge.
  t.known = !(t.e[0] == 0 && t.e[1] == 0 && t.e[2] == 0) && t.e != t.s;
  return true;
}

// Momentum magnitude and polar angle (a particle at rest counts as at 90 deg).
float mom(const Particle& t) { return std::hypot(t.p[0], t.p[1], t.p[2]); }
float theta(const Particle& t, float p) {
  return p > 0 ? std::acos(std::fmax(-1.0f, std::fmin(1.0f, t.p[2] / p))) : fortran::pi<float> / 2;
}
bool passes(const Particle& t, float p) {
  const float th = theta(t, p);
  return p >= QHCUTS.R(qhc::kPCut) && th >= QHCUTS.R(qhc::kThCut1) && th <= QHCUTS.R(qhc::kThCut2);
}

// The line bundle of a particle code in the newer scheme; empty: not drawn.
std::string newer_bundle(int a, float q) {
  switch (a) {
    case 22: return "QHTreePhotoLine";
    case 11: return "QHTreeElectLine";
    case 13: return "QHTreeMuonLine";
    case 15: return "QHTreeTauLine";
    case 12: case 14: case 16: return "QHTreeNuLine";
    default: break;
  }
  if (a > 110) return q != 0 ? "QHTreeCHadrLine" : "QHTreeNHadrLine";
  return "";
}
std::string bundle(int pid, float q, int version) {
  const int a = std::abs(pid);
  if (version > 117) return newer_bundle(a, q);
  switch (a) {
    case 1: return "QHTreePhotoLine";
    case 7: return "QHTreeElectLine";
    case 9: return "QHTreeMuonLine";
    case 11: return "QHTreeTauLine";
    case 8: case 10: case 12: return newer_bundle(a + 4, q);
    default: break;
  }
  if (a > 16) return q != 0 ? "QHTreeCHadrLine" : "QHTreeNHadrLine";
  return newer_bundle(a, q);
}

// The code scheme of the TREE particles, word 7 of the Monte-Carlo bank;
// false when the generator structure is missing.
bool tree_version(int& version) {
  using zebra::bank::link;
  const int lmc = RCLINK.I(lk::kMC);
  const int gene = link(lmc, 1);
  if (gene <= 0 || link(gene, 1) <= 0) return false;
  version = zebra::bank::iword(lmc, 7);
  return true;
}

constexpr int kPoints = 50, kAttractors = 10;

// The helix of a charged particle: the point at height z.
struct Helix {
  float r, phi0, cx, cy, c, z0;
  V3 at(float z) const {
    const float phi = phi0 + (z - z0) / c;
    return {cx + r * std::cos(phi), cy + r * std::sin(phi), z};
  }
};

// Traces the helix through the attractors; the number of points made.
int trace(const Particle& t, const std::vector<V3>& att, std::array<V3, kPoints + 1>& pt) {
  const float ptr = std::hypot(t.p[0], t.p[1]);
  Helix h;
  h.r = -ptr * t.q / 0.001239f;
  h.phi0 = std::atan2(-t.p[0], t.p[1]);
  h.cx = t.s[0] - h.r * std::cos(h.phi0);
  h.cy = t.s[1] - h.r * std::sin(h.phi0);
  h.c = h.r * t.p[2] / ptr;
  h.z0 = t.s[2];
  const float target = t.known ? t.e[2] : (t.p[2] < 0 ? -300.0f : 300.0f);
  float dz = (target - t.s[2]) / 49;
  if (t.p[2] * dz < 0) dz = -dz;
  if (std::fabs(h.c) < 1e-6f) {
    dz = dz * 1e-6f / h.c;
    h.c = 1e-6f;
  }
  const bool end_inside = !t.known || inside(t.e);
  const int na = int(att.size());
  for (int halvings = 0;; ++halvings) {
    float z = t.s[2], dmin = 9999;
    int b = 2, k = 0;
    bool passed = false;
    int i = 2;
    for (;; ++i) {
      z += dz;
      pt[i] = h.at(z);
      while (k < na) {
        const float d = dist(pt[i], att[k]);
        if (d < dmin && i < 48) {
          dmin = d;
          break;
        }
        // Attractor k was passed at the point before: bend the points since
        // the last one so that point i-1 lands on it.
        if (i - 1 >= b) {
          const V3 last = pt[i - 1];
          const float span = float(i - b);
          for (int m = 1; m <= i - b; ++m) {
            const float w = (m / span) * (m / span);
            for (int c = 0; c < 3; ++c) pt[b + m - 1][c] += (att[k][c] - last[c]) * w;
          }
        }
        b = i, ++k, dmin = 999;
        if (k == na) passed = true;
      }
      if (passed) break;
      if ((!inside(pt[i]) && !end_inside) || i == kPoints) return i;
    }
    if (i >= 20 || halvings >= 5) return i;
    dz /= 2;
  }
}

}  // namespace

void QHTRDR(int n, int level) {
  Particle t;
  if (!fetch(n, t)) return;
  std::array<V3, kPoints + 1> pt{};
  pt[1] = t.s;
  int np = 2;
  const float ptr = std::hypot(t.p[0], t.p[1]);
  const bool straight = t.q == 0 || std::hypot(t.s[0], t.s[1]) > 250 || std::fabs(t.s[2]) > 300 ||
                        dist(t.s, t.e) < 1 ||
                        // No transverse or no longitudinal momentum: no usable step.
                        !(ptr > 0) || t.p[2] == 0;
  if (!straight) {
    std::vector<V3> att;
    if (t.nsec >= 1) {
      const int nt = qhdst::count("TREE");
      for (int j = std::max(t.isec, 1); j <= nt && int(att.size()) < kAttractors - 1; ++j) {
        Particle d;
        if (!fetch(j, d)) {
          REPORT("QHTREE", 2, Severity::warning, "Daughter not in TREE");
          continue;
        }
        if (d.ipar != n) continue;
        const float rd = std::hypot(d.s[0], d.s[1]);
        const bool counts =
            d.sflg == 9 || d.sflg == 10 || (d.sflg == 3 && rd < 50 && std::fabs(d.s[2]) < 50);
        const bool dropped = dist(d.s, t.e) < 1 || std::fabs(d.s[2]) > 300 || rd > 250;
        if (counts && !dropped) att.push_back(d.s);
      }
    }
    if (t.known) att.push_back(t.e);
    np = trace(t, att, pt);
  }
  if (t.known) {
    pt[np] = t.e;
  } else {
    for (int c = 0; c < 3; ++c) pt[np][c] = t.s[c] + 1000 * t.p[c];
    if (np > 2) --np;
  }
  float x[kPoints], y[kPoints], z[kPoints];
  for (int i = 1; i <= np; ++i) x[i - 1] = pt[i][0], y[i - 1] = pt[i][1], z[i - 1] = pt[i][2];
  // A word that is no number draws nothing.
  for (int i = 0; i < np; ++i)
    if (!qhdst::finite({x[i], y[i], z[i]})) return;
  qhprim::attr("PSPKID", {float(n)});
  qhprim::pl3(np, x, y, z);
  if (level == 2) {
    int ierr = 0;
    QHSTXT("TreeText", ierr);
    qhprim::attr("PSTXAL", {2, 3});
    const float tdx[2] = {1, 1e-4f}, tdy[2] = {1e-4f, 1}, tdz[2] = {1e-4f, 1e-4f};
    qhprim::tx3(x[np - 1], y[np - 1], z[np - 1], tdx, tdy, tdz, fortran::format(fortran::I(3, n)));
  }
}

void QHTREE(int level) {
  int version = 0;
  if (!tree_version(version)) return;
  const int nt = qhdst::count("TREE");
  for (int i = 1; i <= nt; ++i) {
    Particle t;
    if (!fetch(i, t)) {
      REPORT("QHTREE", 1, Severity::warning, "Particle not in TREE");
      continue;
    }
    const float p = mom(t);
    if (!passes(t, p)) continue;
    const std::string b = bundle(t.pid, t.q, version);
    if (b.empty()) continue;
    line(b);
    QHTRDR(i, level);
  }
  line("StandardLine");
}

void QHKINE(int level) {
  const int nt = qhdst::count("TREE");
  for (int i = 1; i <= nt; ++i) {
    Particle t;
    if (!fetch(i, t) || t.sflg > 2 || t.eflg == -1) continue;
    qhprim::attr("PSPKID", {float(i)});
    const float p = mom(t);
    if (!(p > 0) || !passes(t, p)) continue;
    const std::string b = newer_bundle(std::abs(t.pid), t.q);
    if (b.empty()) continue;
    float len = 200;
    if (level == 1) {
      len = 100 * (std::log10(p) + 1);
      if (len < 0) continue;
    } else if (level == 2) {
      len = 100 * std::sqrt(p);
    }
    line(b);
    const float x[2] = {t.s[0], t.s[0] + len * t.p[0] / p};
    const float y[2] = {t.s[1], t.s[1] + len * t.p[1] / p};
    const float z[2] = {t.s[2], t.s[2] + len * t.p[2] / p};
    if (!qhdst::finite({x[0], x[1], y[0], y[1], z[0], z[1]})) continue;
    qhprim::pl3(2, x, y, z);
  }
  line("StandardLine");
}

void MCDREC(const int32_t* list, int n) {
  const int f = n >= 1 && list ? list[0] : 0;
  if (f <= 9) return QHTREE(f);
  QHKINE(f - 10);
}

void QHPTRA(float theta, float phi, float x0, float y0, float z0, int n, const float* x, const float* y,
            const float* z, float* xo, float* yo, float* zo) {
  const float th = theta * 0.017453313f, ph = phi * 0.017453313f;
  const float ct = std::cos(th), st = std::sin(th), cp = std::cos(ph), sp = std::sin(ph);
  for (int i = 0; i < n; ++i) {
    const float xp = x[i] * cp - y[i] * sp, yp = x[i] * sp + y[i] * cp;
    xo[i] = x0 + xp;
    yo[i] = y0 + yp * ct + z[i] * st;
    zo[i] = z0 + z[i] * ct - yp * st;
  }
}
