// The lead-glass calorimeter drawn: barrel outline and hit blocks, end-cap
// outlines, blocks and hit blocks with their status, the merged
// electromagnetic clusters and the forward clusters of the DST.
//
// Banks read:
//   EBNG (EB link 2): word 1 the number of blocks, then per block its number
//     and its energy in MeV (integers);
//   EENG (EE link 2): word 1 the number of blocks, then per block its code
//     and energy in GeV, and a third word when the bank has more than
//     2 n + 1 words (all REAL);
//   EEC (the ECC bank's link 5) with the clustering constants EECU at its
//     link 2 (word 1, the seed threshold, GeV);
//   the block status of the end cap's RUN record (odd: dead, bit 2: sick);
//   end-cap clusters EECL (the chain at link 1 of the fine header, EE link
//     4, or else of the coarse one, link 3): word 2 the number of blocks,
//     word 3 how many of them at the end are dead (integers); the block
//     list EEBL at its link 2, three reals a block (code, energy, error;
//     a dead block's energy is the estimate made for it, or 0);
//   EMCL (EM link i, one per cluster): word 7 energy, 9 theta, 11 phi,
//     13-15 direction cosines; link 2 non-zero with a barrel part.
#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "calorimetry/em/eb/eb.hpp"
#include "calorimetry/em/em.hpp"
#include "calorimetry/em/em/em.hpp"
#include "display/detail/dst_words.hpp"
#include "display/display.hpp"
#include "display/qh_bundles.hpp"
#include "display/qh_det.hpp"
#include "display/qh_det_services.hpp"
#include "display/qh_dispatch.hpp"
#include "display/qh_primitives.hpp"
#include "bridges/phigs_bridge.hpp"
#include "dst/dst.hpp"
#include "fortran/format.hpp"
#include "framework/blocks.hpp"
#include "framework/framework.hpp"
#include "zebra/bank_reads.hpp"
#include "zebra/zebra.hpp"

namespace {

using zebra::bank::link;
using zebra::bank::live;
using zebra::bank::nd;
using zebra::bank::nl;

constexpr float kH = 4.7f;
const float kTdx[2] = {1, 0.0001f}, kTdy[2] = {0.0001f, 1}, kTdz[2] = {0.0001f, 0.0001f};

void line(const char* b) {
  int e = 0;
  QHSPLT(b, e);
}
void fill(const char* b) {
  int e = 0;
  QHSFAT(b, e);
}
void text(const char* b) {
  int e = 0;
  QHSTXT(b, e);
}

// Whether the DST event carries packed lead-glass block lists.
bool packed_blocks() {
  QGFUNS();
  const int lg = QGSFUN.I(qg::kGNRL);
  return live(lg) && nl(lg) >= 2 && live(link(lg, 2));
}

struct Xyz {
  float x, y, z;
};
Xyz block(int code) {
  int t = 0;
  float x = 0, y = 0, z = 0, len = 0, za = 0, zb = 0;
  EEBXYZ(code, t, x, y, z, len, za, zb);
  return {x, y, z};
}

// An end-cap outline: one octant's points reflected in the diagonal, then
// turned by -90, 180 and +90 degrees.
std::vector<Xyz> unfold(std::vector<Xyz> p) {
  const size_t n0 = p.size();
  if (n0 == 0) return p;
  for (size_t i = n0 - 1; i-- > 0;) p.push_back({p[i].y, p[i].x, p[i].z});
  const size_t n = p.size();
  for (int q = 1; q <= 3; ++q)
    for (size_t i = 0; i < n; ++i) {
      const Xyz a = p[i];
      p.push_back(q == 1 ? Xyz{a.y, -a.x, a.z} : q == 2 ? Xyz{-a.x, -a.y, a.z} : Xyz{-a.y, a.x, a.z});
    }
  return p;
}

struct Outlines {
  std::vector<Xyz> outer, inner;
};
const Outlines& outlines() {
  static const Outlines o = [] {
    Outlines r;
    const int oa[15] = {39, 39, 39, 39, 39, 39, 38, 38, 38, 37, 37, 36, 35, 34, 34};
    const int ot[15] = {1, 1, 1, 1, 1, 2, 1, 1, 2, 1, 2, 2, 2, 1, 1};
    for (int i = 0; i < 15; ++i) {
      const Xyz b = block(100 * oa[i] + 20 + i);
      r.outer.push_back({i == 0 ? b.x : b.x - kH, b.y + kH, b.z});
      r.outer.push_back({b.x + kH, b.y + kH, b.z});
      if (ot[i] == 2) r.outer.push_back({b.x + kH, b.y - kH, b.z});
    }
    const int ia[5] = {26, 26, 26, 25, 24}, it[5] = {1, 1, 1, 2, 2};
    for (int i = 0; i < 5; ++i) {
      const Xyz b = block(100 * ia[i] + 20 + i);
      if (it[i] == 2) r.inner.push_back({b.x - kH, b.y + kH, b.z});
      r.inner.push_back({i == 0 ? b.x : b.x - kH, b.y - kH, b.z});
      r.inner.push_back({b.x + kH, b.y - kH, b.z});
    }
    r.inner.pop_back();
    r.outer = unfold(r.outer);
    r.inner = unfold(r.inner);
    return r;
  }();
  return o;
}

void polyline(const std::vector<Xyz>& p, float zsign) {
  std::vector<float> x, y, z;
  for (const auto& a : p) x.push_back(a.x), y.push_back(a.y), z.push_back(zsign * a.z);
  qhprim::pl3(int(x.size()), x.data(), y.data(), z.data());
}

// The end-cap block list, rebuilt from raw data or the DST when missing.
int eeng() {
  auto list = [] {
    const int lee = RCLINK.I(lk::kEE);
    return live(lee) ? link(lee, 2) : 0;
  };
  if (live(list())) return list();
  const int lda = RCLINK.I(lk::kDA);
  if (live(lda) && live(qhdet::services().ee_raw())) {
    REPORT("EEDHIT", 1, Severity::info, "Calling EEBAT to recreate hits");
    EEBAT();
    if (live(list())) return list();
  }
  if (packed_blocks()) QGUPNG();
  return list();
}

void ee_box(int code, float e) {
  qhdet::pick(code);
  const Xyz b = block(code);
  QHBOX1(b.x - kH, b.y - kH, b.z, b.x + kH, b.y + kH, b.z > 0 ? b.z + 10 * e : b.z - 10 * e);
}

}  // namespace

void EBDGEO(const int32_t*, int) {
  qhdet::pick(0);
  line("EBGeoLine");
  for (float r : {245.0f, 327.0f})
    for (float z : {-390.0f, 390.0f}) QHCRCZ(r, 0, 0, z);
  for (float r : {245.0f, 327.0f}) {
    const float px[4] = {r, 0, -r, 0}, py[4] = {0, r, 0, -r};
    for (int k = 0; k < 4; ++k) {
      const float x[2] = {px[k], px[k]}, y[2] = {py[k], py[k]}, z[2] = {-390, 390};
      qhprim::pl3(2, x, y, z);
    }
  }
  line("StandardLine");
}

void EBDHIT(const int32_t*, int) {
  const std::string code = "EB";
  QHUNPK(&code, 1);
  line("EBHitLine");
  auto list = [] {
    const int leb = RCLINK.I(lk::kEB);
    return live(leb) ? link(leb, 2) : 0;
  };
  auto& sv = qhdet::services();
  if (!live(list()) && live(sv.eb_raw())) {
    REPORT("EBDHIT", 1, Severity::info, "Calling EBBAT to regenerate hits");
    EBBAT();
  }
  if (!live(list()) && packed_blocks()) QGUPNG();
  const int l = list();
  if (!live(l) || nd(l) < 1) return;
  const int nb = std::min<int>(IQ(l + 1), (nd(l) - 1) / 2);
  for (int k = 0; k < nb; ++k) {
    const int blk = IQ(l + 2 + 2 * k), mev = IQ(l + 3 + 2 * k);
    qhdet::pick(blk);
    float th1 = 0, th2 = 0, ph1 = 0, ph2 = 0;
    EMEBTP(blk, th1, th2, ph1, ph2);
    QHBOX(245.0f, 245.0f + float(mev) / 100.0f, th1, th2, ph1, ph2, "RXY ");
  }
}

void EEDGEO(const int32_t* list, int n) {
  line("EEGeoLine");
  const Outlines& o = outlines();
  const int minus = list[0], plus = list[n > 1 ? n - 1 : 0];
  qhdet::pick(2);
  if (plus == 1) polyline(o.outer, 1), polyline(o.inner, 1);
  qhdet::pick(1);
  if (minus == 1) polyline(o.outer, -1), polyline(o.inner, -1);
  if (minus == 2 || plus == 2) {
    fill("EEGoodBlock");
    for (int r = -19; r <= 19; ++r)
      for (int c = 1; c <= 39; ++c) {
        const int d2 = (c - 20) * (c - 20) + r * r;
        if (d2 < 32 || d2 > 392) continue;
        const int code = 100 * (r + 20) + c;
        int t = 0;
        float x = 0, y = 0, z = 0, len = 0, za = 0, zb = 0;
        EEBXYZ(code, t, x, y, z, len, za, zb);
        // Each block from its face outwards by its length, inside its end
        // cap (its face square filled).
        const float face = std::fabs(z), depth = std::isfinite(len) && len > 0 ? len : 2 * kH;
        qhdet::pick(code);
        if (minus == 2) QHBOX1(x - kH, y - kH, -face, x + kH, y + kH, -face - depth);
        if (plus == 2) QHBOX1(x - kH, y - kH, face, x + kH, y + kH, face + depth);
      }
  }
  line("StandardLine");
}

void EEDHIT(const int32_t* list, int n) {
  const std::string code = "EE";
  QHUNPK(&code, 1);
  line("EEHitLine");
  const int l = eeng();
  if (!live(l) || nd(l) < 1) return;
  float threshold = 0;
  // EEC hangs at ECC link 5 from the run set-up on.
  const int leec = live(RCLINK.I(lk::kECC)) ? link(RCLINK.I(lk::kECC), 5) : 0;
  if (!live(leec)) {
    REPORT("EEDHIT", 2, Severity::error, "No EEC bank found");
  } else if (!live(link(leec, 2)) || nd(link(leec, 2)) < 1) {
    REPORT("EEDHIT", 3, Severity::error, "No EECU bank found");
  } else {
    threshold = Q(link(leec, 2) + 1);
  }
  const float count = Q(l + 1);
  const int nb = std::isfinite(count) && count > 0 ? int(std::min(count, float(nd(l)))) : 0;
  const int stride = nd(l) > 2 * nb + 1 ? 3 : 2;
  const int nread = std::min(nb, (nd(l) - 1) / stride);
  for (int k = 0; k < nread; ++k) {
    const float c = Q(l + 2 + stride * k), e = Q(l + 3 + stride * k);
    if (!std::isfinite(c) || !std::isfinite(e)) continue;
    const int blk = zebra::bank::int_part(c);
    // One flag for both end caps, or the -z end cap's first, the +z's last.
    const int g = n == 1 ? list[0] : blk / 10000 == 1 ? list[0] : list[n - 1];
    if (g == 0 || (g % 10 == 1 && e < threshold)) continue;
    fill("EEGoodBlock");
    int status = 0;
    if (ee::block_status(blk, status)) {
      if (status & 1) fill("EEDeadBlock");
      else if (status & 2) fill("EESickBlock");
    }
    ee_box(blk, e);
    if (g > 10) {
      const Xyz b = block(blk);
      text("EEHitsText");
      qhprim::attr("PSTXAL", {2, 3});
      qhprim::tx3(b.x, b.y + 2.35f, b.z, kTdx, kTdy, kTdz, fortran::format(fortran::I(6, blk)));
      qhprim::tx3(b.x, b.y - 2.35f, b.z, kTdx, kTdy, kTdz, fortran::format(fortran::F(6, 2, e)));
    }
  }
  // The clusters of the fine header (EE link 4), else of the coarse one
  // (link 3); the dead blocks close each cluster's block list, with the
  // energy estimated for them or none: then a depth of 1 GeV.
  const int lee = RCLINK.I(lk::kEE);
  const int head = live(link(lee, 4)) ? link(lee, 4) : link(lee, 3);
  for (int lc : zebra::bank::chain(link(head, 1))) {
    const int bl = link(lc, 2);
    if (nd(lc) < 3 || !live(bl)) continue;
    const int nblk = std::min<int>(IQ(lc + 2), nd(bl) / 3), ndead = std::min<int>(IQ(lc + 3), nblk);
    if (ndead <= 0) continue;
    fill("EEDeadBlock");
    for (int k = nblk - ndead; k < nblk; ++k) {
      const float c = Q(bl + 3 * k + 1), e = Q(bl + 3 * k + 2);
      if (std::isfinite(c)) ee_box(zebra::bank::int_part(c + 0.5f), std::isfinite(e) && e > 0 ? e : 1.0f);
    }
  }
}

void EMDREC(const int32_t* list, int) {
  const int f = list[0];
  line("EMRecLine");
  text("EMRecText");
  const int lem = RCLINK.I(lk::kEM);
  if (live(lem) && nl(lem) > 0) {
    for (int i = 1; i <= nl(lem); ++i) {
      const int lc = link(lem, i);
      if (!live(lc) || nd(lc) < 15) continue;
      qhdet::pick(i);
      const float u[3] = {Q(lc + 13), Q(lc + 14), Q(lc + 15)};
      const float e = Q(lc + 7), th = Q(lc + 9), ph = Q(lc + 11);
      if (!qhdst::finite({u[0], u[1], u[2], e, th, ph})) continue;
      float d = 0;
      if (link(lc, 2) == 0) {
        if (u[2] == 0) continue;
        const float s = u[2] > 0 ? 1.0f : -1.0f;
        d = s * 240.0f / u[2];
        const float x = d * u[0], y = d * u[1];
        // A point far outside the end cap meets no block.
        const float cx = x / 9.4f + 20.5f, cy = y / 9.4f + 20.5f;
        // The block code: row (y) x 100 + column (x); both end caps share
        // the face depths.
        const int code = std::fabs(cx) < 1e6f && std::fabs(cy) < 1e6f ? int(cy) * 100 + int(cx) : 0;
        float z = block(code).z;
        if (z < 25) z = 260;
        d = s * std::fabs(z + 15) / u[2];
      } else {
        if (std::sin(th) == 0) continue;
        d = 255.0f / std::sin(th);
      }
      QHBOX2(d, th, ph, 12.5f * std::sqrt(std::fabs(e)));
      if (f == 2 && e > 1.0f) {
        qhprim::attr("PSTXAL", {2, 3});
        qhprim::tx3(d * u[0], d * u[1], d * u[2], kTdx, kTdy, kTdz, fortran::format(fortran::F(5, 1, e)));
      }
    }
    return;
  }
  REPORT("EMDREC", 1, Severity::warning, " EMCL banks not available");
  const int nb = qhdst::count("ECAL");
  if (nb <= 0) return;
  REPORT("EMDREC", 2, Severity::info, " Using info from DST instead");
  line("EMRecLine");
  text("EMRecText");
  for (int i = 1; i <= nb; ++i) QHODEC(i, qhflags::od()[2], 0);
}

void FDDREC(const int32_t* list, int) {
  const int f = list[0];
  line("FDetRecLine");
  text("FDetRecText");
  const int nb = qhdst::count("FDET");
  for (int i = 1; i <= nb; ++i) {
    qhdst::Block b("FDET", i, 5, 11);
    if (!b.has_r("PHI")) continue;
    qhdet::pick(i);
    const float th = b.R("THET"), ph = b.R("PHI"), e = b.R("E");
    if (!qhdst::finite({th, ph, e})) continue;
    if (th <= 0) {
      REPORT("QGDREC", 20, Severity::warning, "FDET cluster has theta .LE. 0 - NOT DRAWN");
      continue;
    }
    QHBOX2(280.0f, th, ph, 12.5f * std::sqrt(std::fabs(e)));
    if (f == 2 && std::fabs(e) > 1.0f) {
      qhprim::attr("PSTXAL", {2, 3});
      const float s = std::sin(th);
      qhprim::tx3(280 * s * std::cos(ph), 280 * s * std::sin(ph), 280 * std::cos(th), kTdx, kTdy, kTdz,
                  fortran::format(fortran::F(5, 1, std::fabs(e))));
    }
  }
}
