// The wire bowing and relative t0 update: per wire the deviations of the
// hits of one-sided tracks, split by drift side and weighted by z; at the
// end a parabola vanishing at the wire ends gives the bow, the difference
// of the two sides the time offset.
#include <cmath>
#include <string>
#include <vector>

#include "tracking/cv/cvcal.hpp"
#include "tracking/cv/detail/cvcal.hpp"
#include "tracking/cv/detail/cvutil.hpp"

namespace {

using namespace cv::detail;
using fortran::F;
using fortran::I;

constexpr int kWords = 7;  // accumulation words per wire

void kill(const char* routine, int code, const std::string& text) {
  report(routine, code, Severity::error, text);
  CVKILL(2);
}
int cvub() {
  const int lut = L(cvl::LCVUT);
  return live(lut) ? link(lut, 1) : 0;
}
int nsectors(int lct) { return std::min<int>(IQ(lct + 1), 72); }
int nwires(int lct, int s) { return std::min<int>(IQ(lct + 1 + s), 12); }
int stype(int lct, int s) { return IQ(lct + 1 + nsectors(lct) + s); }

float* cut() { return &CVBCOM.R(1); }
int32_t* flags() { return &CVBCOM.I(69); }
float* counts() { return &CVBCOM.R(35); }

void row(const char* lead, int sector, const float* v, int n, int decimals) {
  fortran::Line l;
  l << " ";
  if (sector > 0) l << I(6, sector);
  else l << fortran::X(6);
  (void)lead;
  for (int k = 0; k < n; ++k) l << F(8, decimals, v[k]);
  print_line(l.str());
}

// One pass of bows (what = 9) or relative t0s (what = 11) over the sectors
// of one type; false on a broken structure.
bool pass(int what, int type, bool printing, bool updating) {
  const int lct = L(cvl::LCVCT);
  const int ns = nsectors(lct);
  const int nmax = type == 1 ? 12 : 6;
  if (printing)
    print_line(
        type == 1
            ? " Sector  Wire 1  Wire 2  Wire 3  Wire 4  Wire 5  Wire 6  Wire 7  Wire 8  Wire 9 Wire 10 Wire 11 Wire 12"
            : " Sector  Wire 1  Wire 2  Wire 3  Wire 4  Wire 5  Wire 6");
  double sum_new[12] = {}, sum_change[12] = {}, sum_n[12] = {};
  int sectors[12] = {};
  for (int s = 1; s <= ns; ++s) {
    if (stype(lct, s) != type) continue;
    const int g = group(what), g2 = group(2), g13 = group(13);
    if (!gvalid(g) || !gvalid(g2) || !gvalid(g13)) {
      kill("CVFBOW", 5, "Calibration structure screwed up");
      return false;
    }
    const int nw = nwires(lct, s);
    float old[12] = {}, nv[12] = {}, change[12] = {}, nhit[12] = {};
    bool upd[12] = {};
    for (int w = 1; w <= nw; ++w) old[w - 1] = nv[w - 1] = par(g, s, w, 1);
    const int ub = cvub();
    const int lb = s <= nl(ub) ? link(ub, s) : 0;
    if (live(lb)) {
      for (int w = 1; w <= nw; ++w) {
        const float* S = &Q(lb + kWords * (w - 1));  // S[k] = word k
        const double nm = S[1], np = S[3], n = nm + np;
        nhit[w - 1] = static_cast<float>(n);
        if (what == 9) {
          if (n < 10) continue;
          const double h = (par(g2, s, w, 2) - par(g2, s, w, 1)) / 2;
          if (h == 0) continue;
          const double h2 = h * h;
          const double den = n - 2 * S[6] / h2 + S[7] / (h2 * h2);
          if (den == 0) continue;
          const double c = (S[2] + S[4] - S[5] / h2) / den;
          nv[w - 1] = static_cast<float>(old[w - 1] - c);
        } else {
          if (n < 10 || nm < 1 || np < 1) continue;
          const double v = par(g13, s, w, 1);
          if (v == 0) continue;
          nv[w - 1] = static_cast<float>(old[w - 1] + (S[4] / np - S[2] / nm) / (2 * v));
        }
        upd[w - 1] = true;
      }
      if (what == 9) {
        // The straight-line trend across the wires, odd and even positions apart.
        double a[2] = {}, b[2] = {};
        for (int parity = 0; parity < 2; ++parity) {
          double n = 0, sx = 0, sxx = 0, sy = 0, sxy = 0;
          for (int w = 1 + parity; w <= nw; w += 2)
            if (upd[w - 1]) n += 1, sx += w, sxx += w * w, sy += nv[w - 1], sxy += w * nv[w - 1];
          const double d = n * sxx - sx * sx;
          if (n >= 2 && d != 0) {
            b[parity] = (n * sxy - sx * sy) / d;
            a[parity] = (sy - b[parity] * sx) / n;
          }
        }
        const double a0 = (a[0] + a[1]) / 2, b0 = (b[0] + b[1]) / 2;
        for (int w = 1; w <= nw; ++w)
          if (upd[w - 1]) nv[w - 1] -= static_cast<float>(a0 + b0 * w);
      } else {
        double sum = 0;
        int nu = 0;
        for (int w = 1; w <= nw; ++w)
          if (upd[w - 1]) sum += nv[w - 1], ++nu;
        const double m = nu > 1 ? sum / nu : 0;
        for (int w = 1; w <= nw; ++w)
          if (upd[w - 1]) nv[w - 1] -= static_cast<float>(m);
      }
    }
    double nsum = 0;
    for (int w = 1; w <= nw; ++w) {
      if (!upd[w - 1]) continue;
      change[w - 1] = nv[w - 1] - old[w - 1];
      sum_new[w - 1] += nv[w - 1], sum_change[w - 1] += change[w - 1], sum_n[w - 1] += nhit[w - 1];
      ++sectors[w - 1];
      nsum += nhit[w - 1];
    }
    if (printing && nsum > 0) {
      row("", s, nv, nw, 4);
      row("", 0, change, nw, 4);
      row("", 0, nhit, nw, 0);
    }
    if (updating) {
      const int lnew = link(L(cvl::LCVDS), what);
      for (int w = 1; w <= nw; ++w) {
        const int k = pword(lnew, s, w, 1);
        if (k >= 3 && k <= nd(lnew)) Q(lnew + k) = nv[w - 1];
      }
    }
  }
  if (printing) {
    float m[3][12] = {};
    for (int w = 0; w < nmax; ++w)
      if (sectors[w] > 0) {
        m[0][w] = static_cast<float>(sum_new[w] / sectors[w]);
        m[1][w] = static_cast<float>(sum_change[w] / sectors[w]);
        m[2][w] = static_cast<float>(sum_n[w] / sectors[w]);
      }
    row("", 0, m[0], nmax, 4);
    row("", 0, m[1], nmax, 4);
    row("", 0, m[2], nmax, 0);
  }
  return true;
}

// The new group g (type 4, one parameter per wire) at link g of CVDS.
void book_group(int g) {
  const int lds = cvds();
  if (!live(lds) || nl(lds) < g) return;
  if (LQ(lds - g) > 0) {
    int32_t old = LQ(lds - g);
    MZDROP(ixstor(), old, " ");
  }
  int32_t l = 0;
  const int n = CVCALB.I(369) > 0 ? CVCALB.I(369) : 648;
  MZBOOK(ixstat(), l, L(cvl::LCVDS), -g, "CVCG", 0, 0, n + 2, CVZBIO.I(13), 0);
  IQ(l + 1) = 4;
  IQ(l + 2) = 1;
}

}  // namespace

void CVIBOW() {
  CVICUT(&CVFFRD.I(cvf::CVBCUTS), cut(), flags(), counts());
  if (!live(L(cvl::LCVUT))) return kill("CVIBOW", 1, "No CVUT bank present");
  const int lct = L(cvl::LCVCT) = cvct();
  if (!live(lct)) return kill("CVIBOW", 2, "No CVCT bank present");
  const int ns = nsectors(lct);
  int32_t lub = 0;
  MZBOOK(ixstat(), lub, L(cvl::LCVUT), -1, "CVUB", ns, ns, 2, 2, 0);
  IQ(lub + 1) = kWords;
  for (int s = 1; s <= ns; ++s) {
    int32_t l = 0, sup = cvub();
    MZBOOK(ixstat(), l, sup, -s, "CVB1", 0, 0, kWords * nwires(cvct(), s), 3, 0);
  }
}

void CVUBOW() {
  if (!live(L(cvl::LCVUT))) return kill("CVUBOW", 1, "No CVUT bank present");
  if (!live(cvub())) return kill("CVUBOW", 3, "No CVU1 bank present");
  IQ(cvub() + 2) += 1;
  const int lct = L(cvl::LCVCT) = cvct();
  if (!live(lct)) return kill("CVUBOW", 2, "No CVCT bank present");
  const int ltt = live(LCV()) ? link(LCV(), 2) : 0;
  L(cvl::LCVTT) = ltt;
  if (!live(ltt)) return;
  const int ns = nsectors(lct);
  for (int list : {2, 3}) {
    const int count = nd(L(cvl::LCVTT)) >= list ? IQ(L(cvl::LCVTT) + list) : 0;
    for (int j = 1; j <= count; ++j) {
      const int lb = link(L(cvl::LCVTT), list);
      if (!live(lb) || j > nl(lb)) break;
      const int lt = L(cvl::LCVTS) = LQ(lb - j);
      if (!live(lt) || IQ(lt + 2) != 0) continue;
      const int s = IQ(lt + 8);
      if (s < 1 || s > ns || s > nl(cvub()) || !live(link(cvub(), s))) continue;
      L(cvl::LCVTH) = link(lt, 1);
      L(cvl::LCVTR) = link(lt, 2);
      if (!live(L(cvl::LCVTH)) || !live(L(cvl::LCVTR))) continue;
      int ok = 0;
      CVTCUT(cut(), flags(), counts(), ok);
      if (!ok) continue;
      const int lr3 = link(L(cvl::LCVTR), 3);
      if (!live(lr3)) continue;
      const int nh = IQ(L(cvl::LCVTS) + 4);
      for (int k = 1; k <= nh && k <= nl(L(cvl::LCVTH)) && k <= nd(lr3); ++k) {
        const int lh = L(cvl::LCVHD) = LQ(L(cvl::LCVTH) - k);
        if (!live(lh)) continue;
        int accept = 0;
        CVHCUT(k, cut(), flags(), counts(), accept);
        if (!accept) continue;
        const float r = Q(link(L(cvl::LCVTR), 3) + k);
        if (r == 99.0f) continue;
        const int w = (IQ(lh + 3) - s * 10000) / 100;
        const int lb1 = link(cvub(), s);
        if (w < 1 || w > nwires(lct, s) || kWords * w > nd(lb1)) continue;
        const float z = Q(lh + 8), d = Q(lh + 22);
        float* S = &Q(lb1 + kWords * (w - 1));
        if (d < 0) S[1] += 1, S[2] += r;
        else S[3] += 1, S[4] += r;
        S[5] += r * z * z;
        S[6] += z * z;
        S[7] += z * z * z * z;
      }
    }
  }
}

void CVFBOW() {
  const int lsub = options(11);
  const int lo = live(lsub) ? link(lsub, 1) : 0;
  if (!live(lo)) return kill("CVFBOW", 4, "Control structure screwed up");
  const bool printing = zebra::bank::int_part(nd(lo) >= 1 ? Q(lo + 1) : 0) > 0;
  const int uflag = zebra::bank::int_part(nd(lo) >= 2 ? Q(lo + 2) : 0);
  const bool updating = uflag > 0;
  if (!live(L(cvl::LCVUT))) return kill("CVFBOW", 1, "No CVUT bank present");
  if (!live(cvub())) return kill("CVFBOW", 3, "No CVU1 bank present");
  if (printing) {
    print_line(fortran::format(" Corrected quadratic bow after", I(6, IQ(cvub() + 2)), " events"));
    CVFCUT("Update bows and t0s ", cut(), flags(), counts());
    print_line(" CVUBOW parameters ");
    print_line(fortran::format(" Update flag          :", fortran::X(1), I(1, uflag)));
  }
  L(cvl::LCVCT) = cvct();
  if (!live(L(cvl::LCVCT))) return kill("CVFBOW", 2, "No CVCT bank present");
  if (updating) book_group(9);
  for (int type : {1, 2})
    if (!pass(9, type, printing, updating && link(cvds(), 9) > 0)) return;
  if (printing) print_line(" Corrected relative t0");
  if (updating) book_group(11);
  for (int type : {1, 2})
    if (!pass(11, type, printing, updating && link(cvds(), 11) > 0)) return;
}
