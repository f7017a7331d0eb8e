// The CF processor: charged generated particles crossing the central
// detector become CFT tracks with helices in the system's convention,
// grouped into CFX vertices by common production and end points.
#include <cmath>
#include <cstdint>
#include <vector>

#include "fortran/intrinsics.hpp"
#include "framework/blocks.hpp"
#include "kuip/cmdargs.hpp"
#include "dst/dst.hpp"
#include "framework/framework.hpp"
#include "framework/processors.hpp"
#include "zebra/zebra.hpp"
#include "dst/bank_words.hpp"

// /CCFLOC/: the processor's temporary link area. Word 1 its activity word;
// the links: 3 GENE, 4 TREE, 5 CFX, 6 CFT, 7-106 the CFXN and 107-206 the
// CFXP banks of the vertices, 207-406 the CFTS and 407-606 the CFTX banks
// of the tracks.
fortran::Common<606> CCFLOC;

namespace {

using namespace zebra::bank;

constexpr int kNtMax = 200, kNvMax = 100;
constexpr int kGene = 3, kTree = 4, kCfx = 5, kCft = 6, kCfxn = 6, kCfxp = 106, kCfts = 206, kCftx = 406;


struct Particle {
  int index = 0, code = 0;
  float p[4] = {}, q = 0, x0[3] = {}, xe[3] = {};
  int pv = 0, ev = 0;  // production and end vertex, 0 none
};

double r_of(const float* x) { return std::sqrt(double(x[0]) * x[0] + double(x[1]) * x[1]); }
bool inside(const float* x) {
  double r = r_of(x);
  return r <= 189.0 && std::fabs(x[2]) <= 151.0 + 0.2588 * r;
}
bool same(const float* a, const float* b) {
  double d = 0;
  for (int k = 0; k < 3; ++k) d += (double(a[k]) - b[k]) * (double(a[k]) - b[k]);
  return d < 1.0e-6;
}
double sigma(double u) { return u > 0 ? 1.0 : -1.0; }

int book(int32_t& lsup, int jb, const char* id, int nl, int ns, int nd, int iod) {
  int32_t l = 0;
  MZBOOK(ixevent(), l, lsup, -jb, id, nl, ns, nd, iod, 0);
  return LQ(lsup - jb);
}

// Leaves the link area inactive.
void release() {
  for (int k = 3; k <= 606; ++k) CCFLOC.I(k) = 0;
  CCFLOC.I(1) = 0;
}

void build();

}  // namespace

void CFBAT() {
  MZLINT(GCBANK.I(gcbank::IXSTOR), "CCFLOC", CCFLOC.I(1), CCFLOC.I(3), CCFLOC.I(606));
  build();
  release();
}

namespace {

void build() {
  int lmc = RCLINK.I(lk::kMC);
  if (lmc <= 0) return REPORT("CFBAT", 1, Severity::warning, "No Monte-Carlo structure");
  CCFLOC.I(kGene) = down(lmc, 1);
  int lgene = CCFLOC.I(kGene);
  if (lgene <= 0) return REPORT("CFBAT", 2, Severity::warning, "No GENE structure");
  CCFLOC.I(kTree) = down(lgene, 1);
  int ltree = CCFLOC.I(kTree);
  if (ltree <= 0) return REPORT("CFBAT", 3, Severity::warning, "No TREE structure");
  int np = IQ(lgene - 1) >= 5 ? IQ(lgene + 1) : 0, w5 = IQ(lgene - 1) >= 5 ? IQ(lgene + 5) : 0;
  if (np > kNtMax) {
    REPORT("CFBAT", 4, Severity::warning, "Too many tracks, first NTMAX used");
    np = kNtMax;
  }

  std::vector<Particle> used;
  int nv = 0;
  std::vector<int> vcount(1, 0);
  bool warned = false;
  for (int i = 1; i <= np && w5 >= 22; ++i) {
    if (static_cast<int64_t>(i - 1) * w5 + 22 > IQ(ltree - 1)) break;
    int b = ltree + (i - 1) * w5;
    Particle p;
    p.index = i;
    p.code = IQ(b + 1);
    for (int k = 0; k < 4; ++k) p.p[k] = Q(b + 11 + k);
    p.q = Q(b + 16);
    for (int k = 0; k < 3; ++k) p.x0[k] = Q(b + 17 + k), p.xe[k] = Q(b + 20 + k);
    double r0 = r_of(p.x0), re = r_of(p.xe);
    if (!inside(p.x0) || re < 25.0 || std::lround(p.q) == 0) continue;
    double outer = re;
    if (std::fabs(p.xe[2]) > 151.0 + 0.2588 * re) outer = (re - r0) * 151.0 / std::fabs(p.xe[2]) + r0;
    if (outer > 189.0) outer = 189.0;
    if (outer - std::max(r0, 25.0) < 20.0) continue;
    int pv = 0;
    for (const Particle& j : used) {
      if (same(p.x0, j.x0) && j.pv) { pv = j.pv; break; }
      if (same(p.x0, j.xe) && j.ev) { pv = j.ev; break; }
    }
    int need = (pv == 0 ? 1 : 0) + (inside(p.xe) ? 1 : 0);
    if (nv + need > kNvMax) {
      if (!warned) REPORT("CFBAT", 5, Severity::warning, "Too many vertices, only first NVMAX are used");
      warned = true;
      continue;
    }
    if (pv == 0) {
      pv = ++nv;
      vcount.push_back(0);
    }
    ++vcount[pv];
    p.pv = pv;
    if (inside(p.xe)) {
      p.ev = ++nv;
      vcount.push_back(1);
    }
    used.push_back(p);
  }

  // The banks: CD, CF, the vertices and the tracks.
  int32_t& lrev = RCLINK.I(lk::kREV);
  if (lrev <= 0) return;
  if (down(lrev, 4) <= 0) book(lrev, 4, "CD", 9, 9, 11, 2);
  RCLINK.I(lk::kCD) = down(lrev, 4);
  int32_t& lcd = RCLINK.I(lk::kCD);
  if (down(lcd, 6) > 0) {
    int32_t old = LQ(lcd - 6);
    MZDROP(GCBANK.I(gcbank::IXSTOR), old, " ");
  }
  book(lcd, 6, "CF", 2, 2, 2, 2);
  RCLINK.I(lk::kCF) = LQ(lcd - 6);
  int32_t& lcf = RCLINK.I(lk::kCF);
  book(lcf, 2, "CFX", nv, nv, nv + 1, 2);
  CCFLOC.I(kCfx) = LQ(lcf - 2);
  IQ(CCFLOC.I(kCfx) + 1) = nv;
  for (int v = 1; v <= nv; ++v) {
    CCFLOC.I(kCfxn + v) = book(CCFLOC.I(kCfx), v, "CFXN", 1, 1, vcount[v] + 1, 2);
    IQ(CCFLOC.I(kCfxn + v) + 1) = vcount[v];
    CCFLOC.I(kCfxp + v) = book(CCFLOC.I(kCfxn + v), 1, "CFXP", 0, 0, 9, 3);
    const float* pos = nullptr;
    for (const Particle& p : used)
      if (p.pv == v) { pos = p.x0; break; }
    if (!pos)
      for (const Particle& p : used)
        if (p.ev == v) { pos = p.xe; break; }
    for (int k = 0; k < 3 && pos; ++k) Q(CCFLOC.I(kCfxp + v) + 1 + k) = pos[k];
  }
  int ntr = static_cast<int>(used.size());
  CCFLOC.I(kCft) = book(lcf, 1, "CFT", ntr, ntr, ntr + 1, 2);
  IQ(CCFLOC.I(kCft) + 1) = ntr;
  // The generated-particle descriptor of the start-up, "10I -F".
  int32_t iod[4] = {};
  if (CFPAR.I(1) != 0) {
    iod[0] = CFPAR.I(1);
    iod[1] = CFPAR.I(2);
  } else {
    MZIOCH(iod, 4, "10I -F");
  }
  std::vector<int> filled(nv + 1, 0);
  for (int t = 1; t <= ntr; ++t) {
    const Particle& p = used[t - 1];
    for (int v : {p.pv, p.ev}) {
      if (v == 0) continue;
      IQ(CCFLOC.I(kCfxn + v) + 2 + filled[v]++) = t;
    }
    double px = p.p[0], py = p.p[1], pz = p.p[2], q = p.q;
    double pt = std::sqrt(px * px + py * py);
    double s = q < 0 ? -1.0 : 1.0;
    double r = s * (pt / 0.001305) / q;
    double kappa = -s * 0.5 / r;
    double x0 = p.x0[0], y0 = p.x0[1], z0 = p.x0[2];
    double xc = x0 + s * r * py / pt, yc = y0 - s * r * px / pt;
    double phi0 = std::atan(xc / yc) + fortran::pi<double> / 2 * (sigma(xc) * s + sigma(yc) * sigma(xc));
    double d0 = s * (r - std::sqrt(xc * xc + yc * yc));
    double tanl = pz / pt;
    double psi = std::atan((xc - x0) / (yc - y0)) + fortran::pi<double> / 2 * (sigma(xc - x0) * s + sigma(xc - x0) * sigma(yc - y0));
    double zz0 = z0 - tanl * (psi - phi0) / (2 * kappa);

    int32_t l = 0;
    MZBOOK(ixevent(), l, CCFLOC.I(kCft), -t, "CFTS", 5, 5, 40, iod, 0);
    CCFLOC.I(kCfts + t) = LQ(CCFLOC.I(kCft) - t);
    int lt = CCFLOC.I(kCfts + t);
    IQ(lt + 8) = p.code;
    IQ(lt + 9) = p.index;
    // Without transverse momentum there is no circle: the helix words stay 0.
    if (pt > 0.0) {
      Q(lt + 11) = static_cast<float>(kappa);
      Q(lt + 12) = static_cast<float>(phi0);
      Q(lt + 13) = static_cast<float>(d0);
      Q(lt + 14) = static_cast<float>(tanl);
      Q(lt + 15) = static_cast<float>(zz0);
    }
    for (int k = 0; k < 4; ++k) Q(lt + 34 + k) = p.p[k];
    Q(lt + 38) = static_cast<float>(std::sqrt(px * px + py * py + pz * pz));
    Q(lt + 39) = static_cast<float>(pt);
    Q(lt + 40) = p.q;
    CCFLOC.I(kCftx + t) = book(CCFLOC.I(kCfts + t), 3, "CFTX", 2, 0, 8, 3);
    int lx = CCFLOC.I(kCftx + t);
    Q(lx + 1) = static_cast<float>(p.pv);
    Q(lx + 2) = static_cast<float>(p.ev);
    for (int k = 0; k < 3; ++k) Q(lx + 3 + k) = p.x0[k];
    for (int k = 0; k < 3 && p.ev; ++k) Q(lx + 6 + k) = p.xe[k];
    LQ(lx - 1) = CCFLOC.I(kCfxn + p.pv);
    LQ(lx - 2) = p.ev ? CCFLOC.I(kCfxn + p.ev) : 0;
  }
}

}  // namespace

// The command SZTREE: the generator tree, all of it (0), one particle (n) or
// one particle with its ancestors and descendants (-n).
void SZTREI() {
  int32_t it = 0;
  KUGETI(it);
  SZTREE(it);
}
