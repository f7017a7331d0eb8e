// Set 8: the resolution study of simulated single particles. Against the
// true helix, every fit without silicon and of association algorithm 1
// gives its hit content, parameter differences and pulls, the residuals of
// the true silicon hits from the extrapolation and, on request, its errors,
// point residuals and weights; one directory per true momentum (listed in
// /CSHSC8/ for the end-of-job table), one below it per hit combination.
#include <algorithm>
#include <cmath>
#include <string>

#include "dst/dst.hpp"
#include "fortran/format.hpp"
#include "framework/blocks.hpp"
#include "framework/framework.hpp"
#include "geant/geant.hpp"
#include "hbook/hbook.hpp"
#include "libs/qw.hpp"
#include "tracking/central/ct/ct.hpp"
#include "tracking/siassoc/siassoc.hpp"
#include "tracking/siassoc_monitor/detail/frame.hpp"
#include "tracking/siassoc_monitor/detail/residuals.hpp"
#include "tracking/siassoc_monitor/siassoc_monitor.hpp"
#include "tracking/silicon/silicon.hpp"
#include "zebra/bank_reads.hpp"
#include "zebra/zebra.hpp"

namespace {

using csmon::book1;
using csmon::book2;
using csmon::fill;
using fortran::A;
using fortran::I;
using zebra::bank::iword;
using zebra::bank::link;
using zebra::bank::live;
using zebra::bank::nd;
using zebra::bank::rword;

constexpr int kPoints = 20;

int card(int k) { return csff_i(csff::kHist, k); }
bool extended() { return card(9) != 0; }
float sroot(float v) { return std::copysign(std::sqrt(std::abs(v)), v); }
// Sum of the two digits of a silicon class word.
int digits(int w) { return w - 9 * (w / 10); }
std::string strip(std::string s) {
  s.erase(s.find_last_not_of(' ') + 1);
  return s;
}

void book_top() {
  book1(1, "number of CT tracks", 50, 0, 50);
  book2(2, "(track1,track2) #points", 40, 0, 200, 40, 0, 200);
  book1(3, "number of CV axial hits", 20, 0, 20);
  book1(4, "number of CV stereo hits", 20, 0, 20);
  book1(5, "number of CJ hits", 100, 0, 200);
  book1(6, "number of CZ hits", 10, 0, 10);
  book2(11, "True (x,y) of start point", 40, -0.2f, 0.2f, 40, -0.2f, 0.2f, 36);
  book1(12, "True z of start point", 50, -10, 10);
  book1(21, "True phi0", 46, 0, 368);
  book1(22, "True d0 (um)", 100, -5000, 5000);
  book1(23, "True tan(dip)", 100, -1, 1);
  book1(24, "True z0", 100, -10, 10);
  book2(25, "(True phi0,true d0)", 45, 0, 360, 50, -0.2f, 0.2f, 36);
  book1(99, "dummy histogram", 100, 0, 1);
}

// The histograms of one fit directory: isi the algorithm, cj a CJ part,
// all three central parts.
void book_fit(int isi, bool cj, bool all) {
  const bool ext = extended(), si = isi > 0;
  csmon::book_rows({{1, "# CV axial hits", 15, 0, 15},
            {2, "# CV stereo hits", 10, 0, 10},
            {3, "# CJ hits", 50, 0, 200},
            {4, "# CZ hits", 10, 0, 10},
            {5, "pT", 100, 0, 100},
            {501, "1/pT (percent)", 100, -100, 100},
            {502, "Phi0 (mrad)", 100, -50, 50},
            {503, "D0 (microns)", 100, -1000, 1000},
            {504, "Tandip (*1000)", 100, -1000, 1000},
            {505, "z0 (microns)", 100, -10000, 10000},
            {551, "1/pt pull", 100, -10, 10},
            {552, "Phi0 pull", 100, -10, 10},
            {553, "d0 pull", 100, -10, 10},
            {554, "tandip pull", 100, -10, 10},
            {555, "z0 pull", 100, -10, 10}});
  if (ext) {
    csmon::book_rows({{11, "fit error on 1/pt (percent)", 50, 0, 50},
              {12, "fit error on phi0 (mrad)", 50, 0, 50},
              {13, "fit error on D0 (microns)", 50, 0, 1000},
              {14, "fit error on tandip (*1000)", 50, 0, 100},
              {15, "fit error on z0 (microns)", 50, 0, 10000},
              {601, "error on 1/pt (percent)", 50, 0, 50},
              {602, "error on phi0 (mrad)", 50, 0, 50},
              {603, "error on D0 (microns)", 50, 0, 1000},
              {604, "error on tandip (*1000)", 50, 0, 100},
              {605, "error on z0 (microns)", 50, 0, 10000},
              {21, "Fit resid, xy, SI1", 100, -50, 50},
              {22, "Fit resid, xy, SI2", 100, -50, 50},
              {23, "Fit resid, xy, SI3", 100, -50, 50},
              {24, "Fit resids, xy, CV axial", 50, -25, 25},
              {25, "Fit resids, xy, CV stereo", 50, -25, 25},
              {26, "Fit resids, xy, CJ", 50, -25, 25},
              {27, "Fit resids, xy, CZ", 50, -25, 25}});
    if (si) book2(28, "(SI1,SI2) fit residuals", 40, -20, 20, 40, -20, 20);
    if (cj) book2(29, "(radius,residuals)", 40, 0, 200, 40, -40, 40);
    csmon::book_rows({{31, "Fit resid, rz, SI1", 100, -50, 50},
              {32, "Fit resid, rz, SI2", 100, -50, 50},
              {33, "Fit resid, rz, SI3", 100, -50, 50},
              {34, "Fit resids, rz, CV axial", 50, -25, 25},
              {35, "Fit resids, rz, CV stereo", 50, -25, 25},
              {36, "Fit resids, rz, CJ", 50, -25, 25},
              {37, "Fit resids, rz, CZ", 50, -25, 25},
              {41, "Expected D0 rms from linear fit", 50, 0, 1000},
              {42, "Expected z0 rms from linear fit", 100, 0, 20000}});
    book2(51, "(radius,rad.lengths) of hits", 40, 0, 200, 40, 0, 0.08f);
    if (all) {
      book2(56, "(radius,y error (microns))", 100, 0, 200, 50, 0, 1000, 36);
      book2(57, "(radius,slope error (microns per cm))", 100, 0, 200, 50, 0, 100, 36);
    }
  }
  if (!si) {
    csmon::book_rows({{511, "ds to SI1 hit (um)", 100, -1000, 1000},
              {512, "ds to SI2 hit (um)", 100, -1000, 1000},
              {513, "ds, SI1-SI2 (microns)", 100, -500, 500},
              {561, "pull, ds to SI1 hit", 100, -10, 10},
              {562, "pull, ds to SI2 hit", 100, -10, 10},
              {563, "pull, ds to SI1-SI2", 100, -10, 10}});
    if (ext)
      csmon::book_rows({{611, "error on ds, SI1 (microns)", 100, 0, 1000},
                {612, "error on ds, SI2 (microns)", 100, 0, 1000},
                {613, "error on ds, SI1-SI2 (microns)", 100, 0, 250}});
    csmon::book_rows({{521, "dz to SI1 hit (um)", 100, -25000, 25000},
              {522, "dz to SI2 hit (um)", 100, -25000, 25000},
              {523, "dz, SI1-SI2 (microns)", 100, -1000, 1000},
              {571, "pull, dz to SI1 hit", 100, -10, 10},
              {572, "pull, dz to SI2 hit", 100, -10, 10},
              {573, "pull, dz to SI1-SI2", 100, -10, 10}});
    if (ext)
      csmon::book_rows({{621, "error on dz, SI1 (um)", 100, 0, 10000},
                {622, "error on dz, SI2 (um)", 100, 0, 10000},
                {623, "error on dz, SI1-SI2 (um)", 100, 0, 1000}});
  }
  if (!ext) return;
  csmon::book_rows({{81, "Fit weight, xy, SI1", 50, 0, 25},
            {82, "Fit weight, xy, SI2", 50, 0, 25},
            {83, "Fit weight, xy, SI3", 50, 0, 25},
            {84, "Fit weight, xy, CV axial", 50, 0, 100},
            {85, "Fit weight, xy, CV stereo", 50, 0, 5000},
            {86, "Fit weight, xy, CJ", 50, 0, 500},
            {87, "Fit weight, xy, CZ", 50, 0, 500},
            {91, "Fit weight, z, SI1", 50, 0, 25},
            {92, "Fit weight, z, SI2", 50, 0, 25},
            {93, "Fit weight, z, SI3", 50, 0, 25},
            {94, "Fit weight, z, CV axial", 50, 0, 10},
            {95, "Fit weight, z, CV stereo", 50, 0, 2500},
            {96, "Fit weight, z, CJ", 50, 0, 10},
            {97, "Fit weight, z, CZ", 50, 0, 500}});
  book2(901, "(phi of hit,ROT of hit), SI", 90, 0, 360, 90, 0, 360, 36);
  book2(902, "(phi of hit,ROT of hit), CV axial", 90, 0, 360, 90, 0, 360, 36);
  book2(903, "(phi of hit,ROT of hit), CJ", 90, 0, 360, 90, 0, 360, 36);
}

// The true particle: its helix at the origin, momentum and charge.
struct Truth {
  float k, phi0, d0, tanl, z0, pt, q;
};

// The true hits of one barrel: set when both views were found on one ladder.
struct TruePoint {
  bool set = false;
  float x = 0, y = 0, z = 0;
  int rphi_code = 0, z_code = 0;  // ladder x 1000 + detector
};

int region(float r) {
  if (r > 9 && r <= 17.5f) return 1;
  if (r > 17.5f && r <= 23.5f) return 2;
  if (r > 23.5f && r <= 187) return 3;
  if (r > 187 && r <= 225) return 4;
  return 0;
}
float degrees(float a) {
  float d = a * GCONST.RADDEG;
  if (d < 0) d += 360;
  if (d > 360) d -= 360;
  return d;
}

int sich(int number) {
  return zebra::bank::chain_find(link(SILINK.I(silk::kSimc), 1),
                                 [number](int l) { return rword(l, 15) == float(number); });
}

// The true points of GEANT track k in both barrels; false when a barrel
// lacks one.
bool true_points(int itrk, int k, TruePoint* tp, int* h1, int* h2) {
  for (int b = 1; b <= 2; ++b) {
    int hit = 0;
    CSHTRU(k, b, 1, h1[b - 1], hit);
    CSHTRU(k, b, 2, h2[b - 1], hit);
    if (h1[b - 1] < 1 || h2[b - 1] < 1) {
      REPORT("CSHIS8", 11, Severity::warning,
             fortran::format("Cheat hit missing for track", I(4, itrk), I(4, k), ": ICHEA=", I(8, h1[b - 1]),
                             I(8, h2[b - 1])));
      return false;
    }
    const int s1 = sich(h1[b - 1]), s2 = sich(h2[b - 1]);
    if (!s1 || !s2) return false;
    const int l1 = iword(s1, 2), l2 = iword(s2, 2);
    if (l1 % 100 != l2 % 100) {
      REPORT("CSHIS8", 12, Severity::error,
             fortran::format("Cheat hits", I(8, h1[b - 1]), I(8, h2[b - 1]), " are in different ladders:", I(5, l1),
                             I(5, l2)));
      return false;
    }
    TruePoint& p = tp[b - 1];
    p.set = true, p.x = rword(s1, 4), p.y = rword(s1, 5), p.z = rword(s2, 6);
    p.rphi_code = 1000 * l1 + iword(s1, 3), p.z_code = 1000 * l2 + iword(s2, 3);
  }
  return true;
}

bool accepted(int itrk, int f, const std::string& name) {
  int sum = 0;
  for (int k = 11; k <= 16; ++k) sum += card(k);
  if (sum < 1) return true;
  const int code = iword(f, 2), isi = code / 1000000;
  const int cv = (code % 1000000) / 10000, cj = (code % 10000) / 10, cz = code % 10;
  const int axial = iword(f, 5) % 100, stereo = iword(f, 5) / 100, ncj = iword(f, 6), ncz = iword(f, 7);
  const int six = digits(iword(f, 9)), siz = digits(iword(f, 10));
  const bool reject = (isi > 0 && (siz < card(12) || six < card(11))) ||
                      (cv != 0 && (axial < card(13) || stereo < card(14))) || (cj != 0 && ncj < card(15)) ||
                      (cz != 0 && ncz < card(16));
  if (!reject) return true;
  REPORT("CSHIS8", code, Severity::info,
         fortran::format("Fit rejected, track", I(3, itrk), "; fit=", A(9, name), ", CVA/CVS/CJ/CZ/SIX/SIZ=",
                         I(4, axial), I(4, stereo), I(4, ncj), I(4, ncz), I(4, six), I(4, siz)));
  return false;
}

// The per-point fills of a fit with its point banks.
void fill_points(int f, bool si, bool cj) {
  const int fr = link(f, 1), rr = link(f, 2), fi = link(f, 3), xr = link(f, 4), zr = link(f, 6), zz = link(f, 9);
  const int w1 = link(f, 11), w2 = link(f, 12), ro = link(f, 13), wr = link(f, 14);
  if (!live(fr) || !live(zr) || !live(rr) || !live(xr) || !live(zz) || !live(fi) || !live(ro)) return;
  const int npt = nd(rr), nsp = iword(f, 8);
  // Words beyond a shorter bank read as 0.
  auto at = [](int l, int j) { return live(l) && j <= nd(l) ? rword(l, j) : 0.0f; };
  if (extended()) {
    for (int j = 1; j <= npt; ++j) {
      const float r = at(rr, j), rf = at(fr, j), rz = at(zr, j), a = at(w1, j), b = at(w2, j);
      // Silicon points beyond the third have no histograms of their own.
      const int s = j <= nsp && j <= 3 ? j : 0, d = j <= nsp ? 0 : region(r);
      const float phi = degrees(at(fi, j)), rot = degrees(at(ro, j));
      if (s > 0) fill(20 + s, rf), fill(30 + s, rz), fill(80 + s, std::abs(10000 * a)), fill(90 + s, 10000 * b);
      if (d > 0) fill(23 + d, rf), fill(33 + d, rz), fill(83 + d, std::abs(10000 * a));
      if (cj) fill(29, r, rf);
      if (d == 1) fill(94, b);
      if (d == 2) fill(95, 10000 * b);
      if (d == 3) fill(96, b);
      if (d == 4) fill(97, 10000 * b);
      if (s > 0) fill(901, phi, rot);
      if (d == 1) fill(902, phi, rot);
      if (d == 3) fill(903, phi, rot);
    }
    if (si) fill(28, nsp >= 1 && npt >= 1 ? at(fr, 1) : 100000, nsp >= 2 && npt >= 2 ? at(fr, 2) : 100000);
    float x0 = 0;
    for (int j = 1; j <= npt; ++j) x0 += at(xr, j), fill(51, at(rr, j), x0);
  }
  if (!live(w1) || !live(w2) || !live(wr) || npt <= 0) return;
  double se[3] = {}, sw[3] = {};
  for (int j = 1; j <= npt; ++j) {
    const double r = at(rr, j), e = at(wr, j), w = at(w2, j);
    if (e != 0) se[0] += 1 / (e * e), se[1] += r / (e * e), se[2] += (r / e) * (r / e);
    if (w != 0) sw[0] += 1 / (w * w), sw[1] += r / (w * w), sw[2] += (r / w) * (r / w);
  }
  const double de = se[2] * se[0] - se[1] * se[1], dw = sw[2] * sw[0] - sw[1] * sw[1];
  if (de != 0) fill(41, 10000 * sroot(float(se[2] / de)));
  if (dw != 0) fill(42, 10000 * sroot(float(sw[2] / dw)));
}

// The true silicon points against the extrapolation of the fit.
void fill_true_hits(int itrk, const TruePoint* tp, float r1, float r2) {
  float ds[2], dz[2], es[2], ez[2], es12 = 0, ez12 = 0;
  for (int b = 0; b < 2; ++b) {
    float x1[27], x2[27];
    int s1 = 0, s2 = 0;
    CSGETE(itrk, 0, tp[b].rphi_code, x1, s1);
    CSGETE(itrk, 0, tp[b].z_code, x2, s2);
    if (s1 != 0 || s2 != 0) return;
    float da = std::atan2(tp[b].y, tp[b].x) - std::atan2(x1[4], x1[3]);
    if (da < -GCONST.PI) da += 2 * GCONST.PI;
    if (da > GCONST.PI) da -= 2 * GCONST.PI;
    ds[b] = std::copysign(std::hypot(tp[b].x - x1[3], tp[b].y - x1[4]), da);
    dz[b] = tp[b].z - x2[5];
    es[b] = std::sqrt(x1[11]), ez[b] = std::sqrt(x2[14]);
    if (b == 0) es12 = (r2 - r1) * std::sqrt(x1[12]), ez12 = (r2 - r1) * std::sqrt(x2[15]);
  }
  fill(511, 10000 * ds[0]), fill(512, 10000 * ds[1]), fill(513, 10000 * (ds[1] - ds[0]));
  fill(561, ds[0] / es[0]), fill(562, ds[1] / es[1]), fill(563, (ds[1] - ds[0]) / es12);
  if (extended()) fill(611, 10000 * es[0]), fill(612, 10000 * es[1]), fill(613, 10000 * es12);
  fill(521, 10000 * dz[0]), fill(522, 10000 * dz[1]), fill(523, 10000 * (dz[1] - dz[0]));
  fill(571, dz[0] / ez[0]), fill(572, dz[1] / ez[1]), fill(573, (dz[1] - dz[0]) / ez12);
  if (extended()) fill(621, 10000 * ez[0]), fill(622, 10000 * ez[1]), fill(623, 10000 * ez12);
}

void fill_fit(int itrk, int f, const Truth& t, const TruePoint* tp, bool truth_ok, float r1, float r2) {
  const int code = iword(f, 2), isi = code / 1000000;
  const bool cv = (code % 1000000) / 10000 != 0, cj = (code % 10000) / 10 != 0, cz = code % 10 != 0;
  fill(1, float(iword(f, 5) % 100)), fill(2, float(iword(f, 5) / 100)), fill(3, float(iword(f, 6)));
  fill(4, float(iword(f, 7))), fill(5, rword(f, 39));
  const float kappa = rword(f, 11), phi0 = rword(f, 12), d0 = rword(f, 13), tanl = rword(f, 14), z0 = rword(f, 15);
  const float sk = sroot(rword(f, 16)), sp = sroot(rword(f, 18)), sd = sroot(rword(f, 21));
  const float st = sroot(rword(f, 25)), sz = sroot(rword(f, 30));
  float dphi = (phi0 - t.phi0) * GCONST.RADDEG;
  if (dphi < -180) dphi += 360;
  if (dphi > 180) dphi -= 360;
  dphi *= GCONST.DEGRAD;
  fill(501, 100 * (t.q * t.pt / (rword(f, 40) * rword(f, 39)) - 1));
  fill(502, 1000 * dphi), fill(503, 10000 * (d0 - t.d0)), fill(504, 1000 * (tanl - t.tanl));
  fill(505, 10000 * (z0 - t.z0));
  if (extended()) {
    if (kappa != 0) fill(11, 100 * sroot(rword(f, 55)) / std::abs(kappa));
    fill(12, 1000 * sroot(rword(f, 57))), fill(13, 10000 * sroot(rword(f, 60)));
    fill(14, 1000 * sroot(rword(f, 64))), fill(15, 10000 * sroot(rword(f, 69)));
    if (kappa != 0) fill(601, 100 * sk / std::abs(kappa));
    fill(602, 1000 * sp), fill(603, 10000 * sd), fill(604, 1000 * st), fill(605, 10000 * sz);
  }
  // A zero error gives no pull.
  fill(551, (kappa - t.k) / sk), fill(552, dphi / sp), fill(553, (d0 - t.d0) / sd);
  fill(554, (tanl - t.tanl) / st), fill(555, (z0 - t.z0) / sz);
  if (!live(link(f, 1)) || !live(link(f, 6)) || !live(link(f, 2)) || !live(link(f, 4)) || !live(link(f, 9)) ||
      !live(link(f, 3)) || !live(link(f, 13)))
    return;
  fill_points(f, isi > 0, cj);
  if (truth_ok) fill_true_hits(itrk, tp, r1, r2);
  const int kb = link(f, 5), npt = nd(link(f, 2));
  if (extended() && live(kb) && cv && cj && cz && npt > 0) {
    for (int j = 1; j <= npt && 9 * j <= nd(kb); ++j) {
      const float r = rword(link(f, 2), j);
      fill(56, r, 10000 * sroot(rword(kb, 9 * (j - 1) + 4)));
      fill(57, r, 10000 * sroot(rword(kb, 9 * (j - 1) + 7)));
    }
  }
}

// The fit directory below the momentum directory, made and booked on its
// first fit; entered.
void enter_fit_directory(const std::string& point, int f, const std::string& name) {
  const int code = iword(f, 2);
  const std::string dir = strip(name);
  if (!hbook::has_directory("CS/CSHIS8/" + point + "/" + dir)) {
    HMDIR(dir, "S");
    std::string path;
    HCDIR(path, "R");
    REPORT("CSHIS8", code + 8, Severity::info, "Create hist directory " + strip(path));
    book_fit(code / 1000000, (code % 10000) / 10 != 0,
             (code % 1000000) / 10000 != 0 && (code % 10000) / 10 != 0 && code % 10 != 0);
    csmon::finish_directory();
    HCDIR("\\", " ");
  }
  HCDIR(dir, " ");
}

bool truth_of(Truth& t, float& p) {
  int itree = 0, icode = 0;
  QGFTYP(1, itree, icode);
  if (itree < 1 || itree > csmon::tree_entries()) return false;
  using csmon::tree_real;
  const float mom[3] = {tree_real(itree, 1), tree_real(itree, 2), tree_real(itree, 3)};
  const float v[3] = {tree_real(itree, 7), tree_real(itree, 8), tree_real(itree, 9)};
  t.q = tree_real(itree, 6), t.pt = std::hypot(mom[0], mom[1]);
  p = std::sqrt(t.pt * t.pt + mom[2] * mom[2]);
  const float origin[3] = {0, 0, 0}, cov[15] = {};
  float h[5], cov_o[15];
  int e = 0;
  QWPTOO(origin, mom, t.q, CTOCR.R(ctocr::kField), h, e);
  QWMOVE(h[0], h[1], h[2], h[3], h[4], cov, -v[0], -v[1], -v[2], 0, t.k, t.phi0, t.d0, t.tanl, t.z0, cov_o);
  float phit = t.phi0 * GCONST.RADDEG;
  if (phit < 0) phit += 360;
  const int cs = RCLINK.I(lk::kCS), ct1 = link(cs, 3), ct2 = live(ct1) ? LQ(ct1) : 0;
  fill(2, float(iword(ct1, 3)), live(ct2) ? float(iword(ct2, 3)) : 0);
  if (iword(cs, 1) == 1) {
    fill(3, float(iword(ct1, 4) % 100)), fill(4, float(iword(ct1, 4) / 100));
    fill(5, float(iword(ct1, 5))), fill(6, float(iword(ct1, 6)));
  }
  fill(11, v[0], v[1]), fill(12, v[2]);
  fill(21, phit), fill(22, 10000 * t.d0), fill(23, t.tanl), fill(24, t.z0), fill(25, phit, t.d0);
  float g1 = 0, g2 = 0;
  GRANOR(g1, g2);
  fill(99, g1), fill(99, g2);
  return true;
}

// The momentum directory of the event, made on its first event; false
// when the list is full.
bool momentum_directory(float p, std::string& point) {
  int mp = int(1000 * std::abs(p) + 0.5f);
  if (mp < 100000) mp += 900000;
  point = fortran::format("PP", I(6, mp));
  const int np = std::clamp(CSHSC8.I(1), 0, kPoints);
  bool known = false;
  for (int k = 1; k <= np; ++k) known = known || CSHSC8.I(1 + k) == mp;
  if (!known) {
    // /CSHSC8/ holds twenty points: a further one is refused.
    if (np >= kPoints) {
      REPORT("CSHIS8", 13, Severity::warning, fortran::format("No room for momentum point", I(7, mp), ": event skipped"));
      return false;
    }
    HMDIR(point, " ");
    CSHSC8.I(1) = np + 1, CSHSC8.I(2 + np) = mp;
    std::string path;
    HCDIR(path, "R");
    REPORT("CSHIS8", 8, Severity::info, "Create hist directory " + strip(path));
  }
  HCDIR(point, " ");
  return true;
}

void study(float r1, float r2) {
  int32_t& cs = RCLINK.I(lk::kCS);
  const int nct = iword(cs, 1);
  fill(1, float(nct));
  if (nct == 0) return REPORT("CSHIS8", 1, Severity::warning, "Reject event, no CT tracks found");
  if (nct >= 2 && card(10) != 0)
    return REPORT("CSHIS8", 5, Severity::info, fortran::format("Reject event, NCT=", I(5, nct)));
  ZSORTI(ixstor(), LQ(cs - 3), 3);
  ZTOPSY(ixstor(), LQ(cs - 3));
  Truth t{};
  float p = 0;
  if (!truth_of(t, p)) return REPORT("CSHIS8", 9, Severity::error, "True track not found");
  std::string point;
  if (!momentum_directory(p, point)) return;
  int32_t& ct = CSLINC.I(cslk::kCsct);
  int32_t& f = CSLINC.I(cslk::kCscf);
  for (ct = link(cs, 3); live(ct); ct = LQ(ct)) {
    const int itrk = iword(ct, 1), k = iword(ct, 7);
    TruePoint tp[2];
    int h1[2] = {}, h2[2] = {};
    const bool truth_ok = true_points(itrk, k, tp, h1, h2) && h1[0] > 0 && h1[1] > 0 && h2[0] > 0 && h2[1] > 0;
    for (int j : {1, 2}) {
      if (live(link(ct, j))) ZSORTI(ixstor(), LQ(ct - j), 2);
      for (f = link(ct, j); live(f); f = LQ(f)) {
        const int code = iword(f, 2);
        if (code / 1000000 > 1) continue;
        std::string name;
        CSNAME(code, name);
        // A fit of no detector has no directory.
        if (strip(name).empty()) continue;
        enter_fit_directory(point, f, name);
        if (accepted(itrk, f, name)) fill_fit(itrk, f, t, tp, truth_ok, r1, r2);
        HCDIR("\\", " ");
      }
    }
  }
  ct = f = 0;
  HCDIR("\\", " ");
}

}  // namespace

void CSHIS8() {
  if (csmon::count_call(csmon::k8) == 1) {
    csmon::make_directory(csmon::k8);
    book_top();
    csmon::finish_directory();
    print_line("          CSHIS8 cuts:", 1);
    const char* const text[6] = {"Minimum number of SI xy hits     : ", "Minimum number of SI  z hits     : ",
                                 "Minimum number of CV axial hits  : ", "Minimum number of CV stereo hits : ",
                                 "Minimum number of CJ hits        : ", "Minimum number of CZ hits        : "};
    for (int k = 0; k < 6; ++k) print_line(fortran::format(fortran::X(5), text[k], I(10, card(11 + k))), 0, k == 5 ? 1 : 0);
    CSHSC8.I(1) = 0;
  }
  csmon::enter(csmon::k8);
  float r1 = 0, r2 = 0;
  if (csmon::barrel_radii(r1, r2) && live(RCLINK.I(lk::kCS))) study(r1, r2);
  HCDIR("\\", " ");
}
