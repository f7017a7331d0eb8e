// OP's first pass over a sector: chains of hits on consecutive wires,
// followed with integer drift-time predictions, become track elements.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "framework/blocks.hpp"
#include "tracking/jet/jc/banks.hpp"
#include "tracking/jet/op/detail/op.hpp"
#include "tracking/jet/op/detail/op_cell.hpp"
#include "tracking/jet/jc/jc.hpp"
#include "tracking/jet/op/op.hpp"
#include "zebra/zebra.hpp"

namespace {

// Prediction rule by hit pattern s (1-15, columns) and gap j (1-5, rows).
constexpr int kStrat[5][15] = {
    {9, 7, 1, 10, 3, 2, 1, 8, 5, 7, 1, 4, 4, 4, 1},
    {10, 11, 11, 10, 12, 11, 12, 14, 14, 13, 13, 14, 12, 13, 12},
    {10, 10, 17, 10, 10, 10, 18, 10, 19, 10, 19, 10, 19, 10, 19},
    {10, 10, 10, 10, 21, 10, 22, 10, 10, 10, 10, 10, 21, 10, 23},
    {10, 10, 10, 10, 10, 10, 10, 10, 10, 10, 10, 10, 10, 10, 10},
};
constexpr int kPow2[5] = {1, 2, 4, 8, 16};
constexpr int kFluc[16] = {0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0, 1, 0, 1, 1, 1};
constexpr int kNw = 159;

// The nearest integer division of the legacy code: toward zero.
int idiv(int64_t a, int64_t b) { return static_cast<int>(a / b); }

}  // namespace

namespace op {

Sector::Sector(int nh_, const int32_t* cjdw, const int32_t* cjdc, const int32_t* cjdt, int ndt) : nh(nh_) {
  first.assign(kNw + 2, 0);
  count.assign(kNw + 2, 0);
  time.assign(std::max(nh, 0) + 1, 0);
  for (int h = 1; h <= nh && h <= ndt; ++h) time[h] = cjdt[h - 1];
  for (int w = 1; w <= kNw; ++w) {
    int f = cjdw[w - 1], n = cjdc[w - 1];
    // Counts that run past the sector's digits are cut to them.
    if (f < 0 || n < 0 || f >= nh) n = 0;
    n = std::min(n, std::min(nh, ndt) - f);
    first[w] = std::max(f, 0);
    count[w] = std::max(n, 0);
  }
  use.assign(std::max(nh, 0) + 1, 0);
}

void OPBUB4(Sector& sec, int w) {
  const int n = sec.count[w];
  for (int m = 2; m <= n - 1; ++m) {
    const int d1 = sec.t(w, m) - sec.t(w, m - 1), d2 = sec.t(w, m + 1) - sec.t(w, m);
    if (d1 > OPCROD.I(opc::kCloseMax) || d2 > OPCROD.I(opc::kCloseMax)) continue;
    const int lim = OPCROD.I(opc::kCloseGap);
    int mark = 0;
    if (d1 >= lim && d2 < lim) mark = -2;
    else if (d1 < lim && d2 >= lim) mark = -1;
    else if (d1 < lim && d2 < lim) mark = -3;
    int32_t& u = sec.use[sec.digit(w, m)];
    if (mark != 0 && u == 0) u = mark;
  }
}

// Follows the chain seeded on wires w, w-1, w-2 by hits h1, h2, h3 (hit
// numbers on their wires); fills el.points and returns its length (3 or
// less: discarded). The element counter is `label`.
int OPFCH4(Sector& sec, int w, int h1, int h2, int h3, int label, std::vector<Point>& pts) {
  pts.assign(static_cast<size_t>(w) + 1, Point{});
  const int t1 = sec.t(w, h1), t2 = sec.t(w - 1, h2), t3 = sec.t(w - 2, h3);
  pts[1] = {t1, 1, 0, h1};
  pts[2] = {t2, 1, 0, h2};
  pts[3] = {t3, 1, 0, h3};
  auto T = [&pts](int k) { return k >= 1 ? pts[k].b : 0; };
  auto has = [&pts](int k) { return k >= 1 && pts[k].c != 0; };
  int h = std::abs(2 * t2 - t1 - t3) > OPCROD.I(opc::kFluct) ? 8 : 0;
  int s = 3, j = 1;
  const int a = w + OPCROD.I(opc::kCurveOffset);
  const int d = t1 - t3;
  const int64_t ad = static_cast<int64_t>(a) * d - t1 - t3;
  const int cv = static_cast<int>(2.0f * static_cast<float>(ad) *
                                  (1.0f + static_cast<float>(d) * static_cast<float>(d) / OPCROD.R(opc::kCurveScale)) /
                                  static_cast<float>(a * a));
  const int c = cv > OPCROD.I(opc::kCurveMin) ? cv : 0;
  bool low = false, near_plane = false, doubt = false, after_seed = false;
  int tmin = 0, pmin = 0;
  for (int k = 1; k <= 3; ++k) {
    if (!low && pts[k].b < OPCROD.I(opc::kCloseMax)) {
      low = true;
      if (t1 > OPCROD.I(opc::kTol + 5)) near_plane = true, tmin = pts[k].b, pmin = k;
    } else if (near_plane && pts[k].b < tmin) {
      tmin = pts[k].b, pmin = k;
    }
  }
  int n = -1;  // set when the chain ends with a fixed length
  int P = 4;
  for (; P <= w; ++P) {
    const int q = kStrat[j - 1][s - 1];
    int64_t g = 0;
    bool end = false;
    auto need = [&](int back) { return P - back >= 1; };
    switch (q) {
      case 1: g = static_cast<int64_t>(T(P - 1)) + T(P - 2) - T(P - 3) + c; break;
      case 2: g = 2LL * (T(P - 1) - T(P - 3)) + T(P - 4); end = !need(4); break;
      case 3:
      case 11: g = 2LL * (T(P - 2) + c) - T(P - 4); end = !need(4); break;
      case 4: g = static_cast<int64_t>(T(P - 1)) + T(P - 4) - T(P - 5) + 2 * c; end = !need(5); break;
      case 5: g = idiv(T(P - 1), 2) + T(P - 2) + 2 * c - idiv(T(P - 5), 2); end = !need(5); break;
      case 7: g = idiv(3 * c, 4) + idiv(3LL * T(P - 1) - T(P - 3), 2); break;
      case 8: g = idiv(5LL * T(P - 1) - T(P - 5), 4) + idiv(5 * c, 4); end = !need(5); break;
      case 9:
      case 14:
        if (q == 9 && !(P >= 7 && has(P - 6))) end = true;
        else g = idiv(3LL * T(P - 2) - T(P - 6), 2) + 3 * c, end = !need(6);
        break;
      case 12: g = static_cast<int64_t>(T(P - 2)) + T(P - 3) + 3 * c - T(P - 5); end = !need(5); break;
      case 13: g = 4LL * c + T(P - 2) + T(P - 4) - T(P - 6); end = !need(6); break;
      case 17: g = 4LL * c + 2LL * T(P - 3) + T(P - 4) - 2LL * T(P - 5); end = !need(5); break;
      case 18: g = 5LL * c + T(P - 3) + 2LL * T(P - 4) - T(P - 6) - T(P - 5); end = !need(6); break;
      case 19: g = 6LL * c + T(P - 3) + T(P - 4) - T(P - 7); end = !need(7); break;
      default: end = true; break;
    }
    if (end) break;
    const int G = static_cast<int>(std::clamp<int64_t>(g, INT32_MIN / 2, INT32_MAX / 2));
    if (low && G < -OPCROD.I(opc::kTol + 5)) break;
    const int wire = w - P + 1;
    // The hit nearest the prediction; the later one of two as near.
    int best = 0;
    int64_t bd = 0;
    for (int m = 1; m <= sec.count[wire]; ++m) {
      const int64_t dd = std::llabs(static_cast<int64_t>(sec.t(wire, m)) - G);
      if (best == 0 || dd <= bd) best = m, bd = dd;
    }
    bool accept = best > 0 && bd <= OPCROD.I(opc::kCloseGap);
    bool clean = false;
    if (accept) {
      auto near = [&](int m, int lim) {
        return m >= 1 && m <= sec.count[wire] && std::llabs(static_cast<int64_t>(sec.t(wire, m)) - G) <= lim;
      };
      const bool used = sec.use[sec.digit(wire, best)] != 0;
      const bool close = near(best - 1, OPCROD.I(opc::kTol)) || near(best + 1, OPCROD.I(opc::kTol));
      const bool crowded = near(best - 1, OPCROD.I(opc::kCloseMax)) || near(best + 1, OPCROD.I(opc::kCloseMax));
      if (used || close || (bd > OPCROD.I(opc::kTol) && crowded)) {
        if (doubt) break;
        doubt = true;
        accept = false;
      } else {
        clean = bd <= OPCROD.I(opc::kTol) && !crowded;
      }
    }
    if (!accept) {
      pts[P] = {0, 0, 0, 0};
      ++j;
      if (j > 5) break;
      continue;
    }
    const int t = sec.t(wire, best);
    // Near the wire plane: the chain ends where it turns back.
    if (near_plane && t > tmin + OPCROD.I(opc::kTol + 5)) {
      n = pmin;
      break;
    }
    // Three large second differences within four steps.
    h /= 2;
    s = (kPow2[j - 1] + s * (1 << j)) % 16;
    if ((s & 3) == 3 && std::llabs(2LL * T(P - 1) - t - T(P - 2)) > OPCROD.I(opc::kFluct)) h += 8;
    if (kFluc[h] != 0) {
      n = P - 3;
      break;
    }
    if (!after_seed) {
      bool stop = false;
      if (j == 2) stop = std::llabs(static_cast<int64_t>(t) + 8LL * T(P - 3) - 6LL * T(P - 2) - 3LL * T(P - 4)) >
                         OPCROD.I(opc::kTol + 6);
      else if (j >= 3) stop = true;
      else stop = std::llabs(2LL * (3LL * (T(P - 2) - T(P - 1)) + t - T(P - 3))) > OPCROD.I(opc::kTol + 6);
      if (stop) break;
      after_seed = true;
    }
    pts[P] = {t, q, t - G, best};
    sec.use[sec.digit(wire, best)] = label;
    if (clean) doubt = false;
    if (!low && t < OPCROD.I(opc::kCloseMax)) {
      low = true;
      if (t1 > OPCROD.I(opc::kTol + 5)) near_plane = true, tmin = t, pmin = P;
    } else if (near_plane && t < tmin) {
      tmin = t, pmin = P;
    }
    j = 1;
  }
  if (n < 0) n = P - j;
  n = std::min(n, static_cast<int>(pts.size()) - 1);
  // Cut back to the last point found by rule 1 with a small residual.
  int keep = 3;
  for (int k = n; k >= 4; --k) {
    if (pts[k].c == 1 && std::abs(pts[k].d) < OPCROD.I(opc::kTol)) {
      keep = k;
      break;
    }
  }
  for (int k = keep + 1; k < static_cast<int>(pts.size()); ++k) {
    if (pts[k].c != 0 && pts[k].e > 0) {
      int32_t& u = sec.use[sec.digit(w - k + 1, pts[k].e)];
      if (u == label) u = 0;
    }
  }
  if (keep <= 3) return 3;
  sec.use[sec.digit(w, h1)] = label;
  sec.use[sec.digit(w - 1, h2)] = label;
  sec.use[sec.digit(w - 2, h3)] = label;
  pts.resize(static_cast<size_t>(keep) + 1);
  return keep;
}

void OPTRP4(Sector& sec, int npt_room, int nsmax, std::vector<Element>& out) {
  out.clear();
  for (int h = 1; h <= sec.nh; ++h) sec.use[h] = 0;
  int label = 1, used_points = 0;
  std::vector<Point> pts;
  for (int w = kNw; w >= 4; --w) {
    if (sec.count[w] == 0 || sec.count[w - 1] == 0 || sec.count[w - 2] == 0) continue;
    if (sec.count[w - 2] > 6) OPBUB4(sec, w - 2);
    bool full = false;
    for (int i = 1; i <= sec.count[w] && !full; ++i) {
      if (sec.use[sec.digit(w, i)] != 0) continue;
      const int ti = sec.t(w, i);
      for (int jj = 1; jj <= sec.count[w - 1] && !full; ++jj) {
        if (sec.use[sec.digit(w, i)] != 0) break;
        const int tj = sec.t(w - 1, jj);
        if (tj < ti - OPCROD.I(opc::kPairWindow)) continue;
        if (tj > ti + OPCROD.I(opc::kPairWindow)) break;
        if (sec.use[sec.digit(w - 1, jj)] != 0) continue;
        for (int k = 1; k <= sec.count[w - 2]; ++k) {
          if (sec.use[sec.digit(w - 2, k)] != 0 || sec.use[sec.digit(w - 1, jj)] != 0) continue;
          if (std::llabs(static_cast<int64_t>(sec.t(w - 2, k)) - (2LL * tj - ti)) > OPCROD.I(opc::kTripleWindow))
            continue;
          if (3 * static_cast<int>(out.size() + 1) > nsmax || npt_room - used_points < w) {
            full = true;
            break;
          }
          const int n = OPFCH4(sec, w, i, jj, k, label, pts);
          if (n <= 3) continue;
          Element e;
          e.first_wire = w;
          e.last_wire = w + 1 - n;
          e.first_point = used_points + 1;
          e.points.assign(pts.begin() + 1, pts.begin() + 1 + n);
          used_points += n;
          out.push_back(std::move(e));
          ++label;
          break;
        }
      }
    }
    if (full) break;
  }
}

}  // namespace op

void OPCEL1(int isect, int nh, int ixdiv) {
  OPSBNK.clear();
  MZLINT(ixstor(), "/OPSBNK/", OPSBNK.I(1), OPSBNK.I(3), OPSBNK.I(30));
  OPMBNK.clear();
  MZLINT(ixstor(), "/OPMBNK/", OPMBNK.I(1), OPMBNK.I(3), OPMBNK.I(18));
  const int out = OPLPAT.I(4);
  if (out <= 0 || isect < 1 || isect > 24 || jc::nl(out) < isect) return;
  nh = std::max(nh, 0);
  const int npt = nh * 5 / 4 + 159;
  const int nsmax = npt * 3 / 8 + 2;
  int32_t l = 0;
  MZBOOK(ixdiv, l, OPLPAT.I(4), -isect, "CJPS", 50, 47, 15, 2, 0);
  OPSBNK.I(3) = l;
  IQ(l + 1) = nh;
  MZBOOK(ixdiv, l, OPSBNK.I(3), -1, "CJTI", 0, 0, npt * 5 + nh + 159 + nsmax, 2, 0);
  const int ti = l;
  OPSBNK.I(4) = ti + 1;
  OPSBNK.I(5) = ti + 1 + nh + 159;
  for (int k = 6; k <= 8; ++k) OPSBNK.I(k) = OPSBNK.I(k - 1) + npt;
  OPSBNK.I(9) = OPSBNK.I(8) + npt;
  OPSBNK.I(10) = OPSBNK.I(9) + nsmax;
  OPP3H4.I(5) = 159;

  // The sector's digits (the item banks of /OPLRAW/), read safely.
  const int ldw = OPLRAW.I(3), ldc = OPLRAW.I(4), ldt = OPLRAW.I(5);
  if (ldw <= 0 || ldc <= 0 || ldt <= 0) return;
  auto nd_of = [](int first) { return IQ(first - 2); };
  std::vector<int32_t> dw(160, 0), dc(160, 0);
  for (int w = 1; w <= 159 && w <= nd_of(ldw); ++w) dw[w - 1] = IQ(ldw + w - 1);
  for (int w = 1; w <= 159 && w <= nd_of(ldc); ++w) dc[w - 1] = IQ(ldc + w - 1);
  op::Sector sec(nh, dw.data(), dc.data(), &IQ(ldt), nd_of(ldt));
  std::vector<op::Element> els;
  if (nh > 0) op::OPTRP4(sec, npt, nsmax, els);
  const int ns2 = 2 * static_cast<int>(els.size()) + 4;
  if (!els.empty()) op::cell_links(sec, els, ns2, nsmax, npt);
  // The points of the elements as they now stand, one after the other.
  int used = 0;
  for (size_t e = 0; e < els.size(); ++e) {
    if (used + static_cast<int>(els[e].points.size()) > npt) {
      els.resize(e);
      op::relabel(sec, els);
      break;
    }
    els[e].first_point = used + 1;
    used += static_cast<int>(els[e].points.size());
  }
  const int ne = static_cast<int>(els.size());
  // Use marks and the element table into CJTI.
  for (int h = 1; h <= nh; ++h) IQ(OPSBNK.I(4) + h - 1) = sec.use[h];
  for (int e = 0; e < ne; ++e) {
    IQ(OPSBNK.I(9) + 3 * e) = els[e].first_wire;
    IQ(OPSBNK.I(9) + 3 * e + 1) = els[e].last_wire;
    IQ(OPSBNK.I(9) + 3 * e + 2) = els[e].first_point;
    for (size_t p = 0; p < els[e].points.size(); ++p) {
      const int k = els[e].first_point - 1 + static_cast<int>(p);
      IQ(OPSBNK.I(5) + k) = els[e].points[p].b;
      IQ(OPSBNK.I(6) + k) = els[e].points[p].c;
      IQ(OPSBNK.I(7) + k) = els[e].points[p].d;
      IQ(OPSBNK.I(8) + k) = els[e].points[p].e;
    }
  }
  IQ(OPSBNK.I(3) + 2) = ne;
  IQ(OPSBNK.I(3) + 3) = ns2;
  IQ(OPSBNK.I(3) + 4) = npt;
  if (ne == 0) return;
  op::finish_elements(isect, ixdiv, sec, els, ns2);
}
