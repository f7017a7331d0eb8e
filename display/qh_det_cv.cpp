// The vertex drift chamber drawn: its layer circles, anode planes and sector
// boundaries from the calibration structure, its hits by assignment and its
// final and stereo tracks.
#include <cmath>
#include <string>
#include <vector>

#include "display/display.hpp"
#include "display/qh_bundles.hpp"
#include "display/qh_det.hpp"
#include "display/qh_primitives.hpp"
#include "bridges/phigs_bridge.hpp"
#include "framework/blocks.hpp"
#include "framework/framework.hpp"
#include "libs/qw.hpp"
#include "tracking/cv/cv.hpp"
#include "zebra/bank_reads.hpp"
#include "zebra/zebra.hpp"
#include "fortran/job_state.hpp"

namespace {

using zebra::bank::link;
using zebra::bank::live;
using zebra::bank::nd;
using zebra::bank::nl;

// The kept geometry: radii of the two layers, the beam pipe, the chamber
// ends and the alignment of the last calibration read.
struct Geometry {
  float ax_in = 8.8f, ax_out = 17.5f, st_in = 18.0f, st_out = 23.5f;
  float pipe = 7.9f;
  float zminus = -50.0f, zplus = 50.0f;
  float x0 = 0, y0 = 0, z0 = 0, alpha = 0;
};
Geometry gGeo;

void line_bundle(const char* name) {
  int ierr = 0;
  QHSPLT(name, ierr);
}
void marker_bundle(const char* name) {
  int ierr = 0;
  QHSPMT(name, ierr);
}

// Word k of a calibration group of sector s, wire w, by the look-up table of
// the group's format type; nullopt-like false when the group lacks it.
bool group_word(int lg, int s, int w, int k, float& v) {
  if (!live(lg) || nd(lg) < 2) return false;
  const int t = IQ(lg + 1), npar = IQ(lg + 2);
  if (t < 1 || t > 5 || s < 1 || s > 72 || npar < 1) return false;
  const int entry = CVCALB.I(5 + 72 * (t - 1) + s) + CVCALB.I(t) * (w - 1);
  const int word = 2 + (entry - 1) * npar + k;
  if (word < 3 || word > nd(lg)) return false;
  v = Q(lg + word);
  return true;
}
bool group_valid(int lg) { return live(lg) && nd(lg) >= 2 && IQ(lg + 1) >= 1 && IQ(lg + 1) <= 5; }

// Reads the calibration structure into the kept geometry; false (after the
// message) when a group it needs is missing.
bool read_calibration(int lct) {
  auto fail = [] {
    REPORT("CVDGEO", 1, Severity::error, "No chamber geometrical data found in the Banks");
    return false;
  };
  const int lal = link(lct, 5);
  if (!group_valid(lal)) return fail();
  float a[4] = {};
  for (int k = 0; k < 4; ++k)
    if (!group_word(lal, 1, 1, k + 1, a[k])) return fail();
  gGeo.x0 = a[0], gGeo.y0 = a[1], gGeo.z0 = a[2], gGeo.alpha = a[3];
  const int nsect = nd(lct) >= 1 ? std::min<int>(IQ(lct + 1), 72) : 0;
  // The sector words (wires, types) must lie inside the bank.
  const int nsafe = std::max(0, std::min(nsect, (nd(lct) - 1) / 2));
  const int lrad = link(lct, 1);
  auto radii = [&](int s, float& r1, float& r2) {
    const int nw = IQ(lct + 1 + s);
    if (nw < 1) return true;
    if (!group_word(lrad, s, 1, 1, r1) || !group_word(lrad, s, nw, 1, r2)) return false;
    r1 -= 0.5f, r2 += 0.5f;
    return true;
  };
  for (int s = 1; s <= nsafe; ++s)
    if (IQ(lct + 1 + nsafe + s) == 1 && !radii(s, gGeo.ax_in, gGeo.ax_out)) return fail();
  for (int s = nsafe; s >= 1; --s)
    if (IQ(lct + 1 + nsafe + s) == 2 && !radii(s, gGeo.st_in, gGeo.st_out)) return fail();
  float e1 = 0, e2 = 0;
  const int lz = link(lct, 2);
  if (!group_word(lz, 1, 1, 1, e1) || !group_word(lz, 1, 1, 2, e2)) return fail();
  gGeo.zminus = gGeo.z0 + e2;
  gGeo.zplus = gGeo.z0 + e1;
  return true;
}

void circle(float r) {
  QHCRCZ(r, gGeo.x0, gGeo.y0, gGeo.zminus);
  QHCRCZ(r, gGeo.x0, gGeo.y0, gGeo.zplus);
}

// The 36 radial lines at angle word w of the derived sector bank, at both
// chamber ends; false when that bank is missing.
bool radial_lines(int word) {
  const int lcs = CVLINK.I(cvl::LCVCS);
  if (!live(lcs)) {
    REPORT("CVDGEO", 1, Severity::error, "Chamber derived sector bank not present");
    return false;
  }
  for (int s = 1; s <= 36; ++s) {
    qhdet::pick(s);
    const int k = 2 + 9 * (s - 1) + word;
    if (k > nd(lcs)) continue;
    const float phi = Q(lcs + k) - gGeo.alpha;
    const float c = std::cos(phi), sn = std::sin(phi);
    for (float z : {gGeo.zminus, gGeo.zplus}) {
      const float x[2] = {gGeo.x0 + gGeo.ax_in * c, gGeo.x0 + gGeo.ax_out * c};
      const float y[2] = {gGeo.y0 + gGeo.ax_in * sn, gGeo.y0 + gGeo.ax_out * sn};
      const float zz[2] = {z, z};
      qhprim::pl3(2, x, y, zz);
    }
  }
  return true;
}

// A point list drawn and emptied as it fills.
struct Points {
  std::vector<float> x, y, z;
  int n() const { return int(x.size()); }
  void add(const float* p) { x.push_back(p[0]), y.push_back(p[1]), z.push_back(p[2]); }
  void clear() { x.clear(), y.clear(), z.clear(); }
  void markers(const char* bundle) {
    marker_bundle(bundle);
    qhprim::pm3(n(), x.data(), y.data(), z.data());
    clear();
  }
  void ticks(const char* bundle, float len) {
    marker_bundle(bundle);
    GPP3(n(), x.data(), y.data(), z.data(), len);
    clear();
  }
};
constexpr int kListMax = 200;

bool cd_bank() { return live(RCLINK.I(lk::kCD)); }

}  // namespace

namespace qhdet {
void reset_cv_geometry() { gGeo = Geometry{}; }
XTAVO_JOB_RESET(reset_cv_geometry, kDisplay)
}  // namespace qhdet

void CVDGEO(const int32_t* list, int) {
  const int f = list[0];
  if (f == 0) return;
  const int ldac = RCLINK.I(lk::kDAC);
  const int lct = live(ldac) ? link(ldac, 1) : 0;
  if (live(lct) && !read_calibration(lct)) return;
  qhdet::pick(0);
  line_bundle("CVGeoLine");
  if (f > 1)
    for (float r : {gGeo.ax_in, gGeo.st_in, gGeo.ax_out}) circle(r);
  circle(gGeo.st_out);
  circle(gGeo.pipe);
  if (f % 4 >= 2) {
    line_bundle("CVGeoAnodeLine");
    if (!radial_lines(1)) return;
  }
  if (f % 8 >= 4) {
    line_bundle("CVGeoLine");
    if (!radial_lines(8)) return;
  }
  line_bundle("StandardLine");
}

void CVDHIT(const int32_t* list, int n) {
  const std::string code = "CV";
  QHUNPK(&code, 1);
  qhdet::pick(0);
  if (!cd_bank()) return;
  int lcv = RCLINK.I(lk::kCV);
  int lht = live(lcv) ? link(lcv, 1) : 0;
  const int lda = RCLINK.I(lk::kDA);
  if (!live(lht) && live(lda) && live(link(lda, 1))) {
    REPORT("CVDHIT", 1, Severity::info, "Calling CVHITS to recreate hits");
    int ierr = 0;
    CVBINI(ierr);
    CVHITS();
    lcv = RCLINK.I(lk::kCV);
    lht = live(lcv) ? link(lcv, 1) : 0;
  }
  if (!live(lcv) || !live(lht)) return;
  Points unass, ass, ghost;
  int mode = 0;
  const int nsect = nd(lht) >= 1 ? std::min<int>(IQ(lht + 1), nl(lht)) : 0;
  for (int s = 1; s <= nsect; ++s) {
    const bool per_sector = n >= 72;
    if (per_sector && (s > n || list[s - 1] == 0)) continue;
    const int f = per_sector ? list[s - 1] : list[0];
    mode = f % 10;
    const int lhs = link(lht, s);
    for (int j = 1; j <= nl(lhs); ++j) {
      const int l1 = link(lhs, j);
      if (!live(l1) || nd(l1) < 22 || IQ(l1 + 1) <= 0) continue;
      const int l2 = live(LQ(l1)) && nd(LQ(l1)) >= 22 ? LQ(l1) : 0;
      auto point = [&](int l, float* p) {
        if (s >= 36 && f >= 11) {
          const int wire = (IQ(l + 3) / 100) % 100;
          const float dz[2] = {Q(l + 22), 0.0f};
          float der[6] = {};
          CVHXYZ(s, wire, -1, dz, p, der);
        } else {
          for (int k = 0; k < 3; ++k) p[k] = Q(l + 6 + k);
        }
      };
      const int sols[2] = {l1, l2};
      bool any = false;
      for (int l : sols) any = any || (l && IQ(l + 5) != 0);
      for (int l : sols) {
        if (!l) continue;
        float p[3];
        point(l, p);
        if (!any) unass.add(p);
        else if (IQ(l + 5) != 0) ass.add(p);
        else if (mode != 2) ghost.add(p);
      }
      if (unass.n() >= kListMax) unass.markers("CVHitUnassPmark");
      if (ass.n() >= kListMax) {
        if (mode == 3) ass.ticks("CVHitAssocPmark", 0.35f);
        else ass.markers("CVHitAssocPmark");
      }
      if (ghost.n() >= kListMax) {
        if (mode == 3) ghost.clear();
        else ghost.markers("CVHitGhostPmark");
      }
    }
  }
  if (ass.n() > 0) {
    if (mode == 3) ass.ticks("CVHitAssocPmark", 0.5f);
    else ass.markers("CVHitAssocPmark");
  }
  if (unass.n() > 0) unass.markers("CVHitUnassPmark");
  if (ghost.n() > 0 && mode != 3) ghost.markers("CVHitGhostPmark");
  marker_bundle("StandardPmark");
}

void CVDREC(const int32_t* list, int) {
  const int f = list[0];
  line_bundle("CVRecLine");
  if (!cd_bank()) return;
  const int lcv = RCLINK.I(lk::kCV);
  if (!live(lcv)) {
    REPORT("CVDREC", 1, Severity::error, " The CV event bank is absent");
    return;
  }
  const int ltop = link(lcv, 2);
  if (!live(ltop)) {
    REPORT("CVDREC", 2, Severity::error, " The CV Top level track bank is absent");
    return;
  }
  for (int pass = 1; pass <= 2; ++pass) {
    const int llist = link(ltop, pass == 1 ? 1 : 3);
    if (!live(llist)) {
      if (pass == 1) REPORT("CVDREC", 3, Severity::error, " The final track information is absent");
      else REPORT("CVDREC", 4, Severity::error, " The stereo track information is absent");
      return;
    }
    if (pass == 2) line_bundle("CVRecUnmatcLine");
    const int ntrk = nd(llist) >= 1 ? std::min<int>(IQ(llist + 1), nl(llist)) : 0;
    for (int k = 1; k <= ntrk; ++k) {
      qhdet::pick(k);
      const int lt = link(llist, k);
      if (!live(lt) || nd(lt) < 15) continue;
      if (pass == 2 && IQ(lt + 1) != 2) continue;
      const int lh = link(lt, 1);
      const int lfirst = link(lh, 1), llast = link(lh, nl(lh));
      if (!live(lfirst) || !live(llast) || nd(lfirst) < 8 || nd(llast) < 8) continue;
      const float h[5] = {Q(lt + 11), Q(lt + 12), Q(lt + 13), Q(lt + 14), Q(lt + 15)};
      bool finite = true;
      for (float v : h) finite = finite && std::isfinite(v);
      if (!finite) continue;
      float p1[3], p2[3], dir[3], slen = 0;
      QWSWIM(h[0], h[1], h[2], h[3], h[4], 1, &Q(lfirst + 6), p1, dir, &slen);
      if (pass == 1 && f == 2) {
        p1[0] = -h[2] * std::sin(h[1]);
        p1[1] = h[2] * std::cos(h[1]);
        p1[2] = h[4];
      }
      QWSWIM(h[0], h[1], h[2], h[3], h[4], 1, &Q(llast + 6), p2, dir, &slen);
      float x[10], y[10], z[10];
      int np = 0;
      QWPOLY(h[0], h[1], h[2], h[3], h[4], p1, p2, 3.0f * std::sqrt(1 + h[3] * h[3]), 10, np, x, y, z);
      if (np > 1) qhprim::pl3(std::min(np, 10), x, y, z);
    }
  }
  line_bundle("StandardLine");
}
