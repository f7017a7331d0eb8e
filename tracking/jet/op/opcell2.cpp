// OP's first pass once a sector has elements: the work banks, the element
// lists, the side of each element from the wire stagger, the coordinates,
// the wire quality, the z values and the first fit.
#include <algorithm>
#include <cstdint>
#include <vector>

#include "framework/blocks.hpp"
#include "tracking/jet/jc/banks.hpp"
#include "tracking/jet/op/detail/op.hpp"
#include "tracking/jet/op/detail/op_cell.hpp"
#include "tracking/jet/jc/jc.hpp"
#include "tracking/jet/op/op.hpp"
#include "zebra/zebra.hpp"


namespace {

// Stagger filters by piece length 4-8.
constexpr int kWeight[5] = {84, 96, 144, 160, 200};
constexpr int kCoef[5][8] = {
    {21, -63, 63, -21},         {12, -48, 72, -48, 12},           {30, -66, 48, -48, 66, -30},
    {20, -60, 60, -40, 60, -60, 20}, {35, -65, 45, -55, 55, -45, 65, -35},
};
// Piece length for a run of 9-15 points.
constexpr int kSplit[7] = {5, 5, 6, 6, 7, 8, 8};

// The wire-status words of the sector, or null.
const int32_t* wire_status(int isect, int& n) {
  n = 0;
  int cjfw = CALKCJ.I(243 + isect);
  if (cjfw <= 0) {
    const int dac = RCLINK.I(lk::kDAC);
    const int cjct = jc::link(dac, 2);
    const int cjsr = jc::link(cjct, 1);
    const int cjsw = jc::link(cjsr, 1);
    const int cjsc = jc::link(cjsw, isect);
    cjfw = jc::link(cjsc, 12);
  }
  if (cjfw <= 0) return nullptr;
  n = jc::nd(cjfw);
  return &IQ(cjfw + 1);
}

}  // namespace

namespace op {

void OPORD4(int n, const int* key, int& head, int* next) {
  head = 0;
  if (n < 1) return;
  std::vector<int> order(n);
  for (int i = 0; i < n; ++i) order[i] = i + 1;
  std::stable_sort(order.begin(), order.end(), [key](int a, int b) { return key[a - 1] > key[b - 1]; });
  head = order[0];
  for (int i = 0; i < n; ++i) next[order[i] - 1] = i + 1 < n ? order[i + 1] : 0;
}

void stagger(const Element& el, int& estimate, int& weight, int& code) {
  estimate = weight = 0;
  const int n = static_cast<int>(el.points.size());
  if (n < 4) {
    code = 2;
    return;
  }
  int64_t sum = 0;
  int wsum = 0;
  bool any = false;
  auto piece = [&](int from, int len) {
    any = true;
    wsum += kWeight[len - 4];
    int64_t s = 0;
    for (int k = 0; k < len; ++k) s += static_cast<int64_t>(kCoef[len - 4][k]) * el.points[from + k].b;
    const int wire = el.first_wire - from;
    sum += OPST04.I(std::clamp(wire, 1, 160)) == 1 ? s : -s;
  };
  auto run = [&](int from, int len) {
    while (len > 8) {
      const int p = len <= 15 ? kSplit[len - 9] : 8;
      piece(from, p);
      from += p;
      len -= p;
    }
    if (len >= 4) piece(from, len);
  };
  int start = -1;
  for (int k = 0; k <= n; ++k) {
    const bool hit = k < n && el.points[k].c != 0;
    if (hit && start >= 0 && k - start >= 3) {
      const int q = std::clamp(el.points[k].c, 1, 24);
      if (std::abs(el.points[k].d) > OPLR04.I(q)) {
        run(start, k - start);
        start = -1;
        continue;  // this point starts no run
      }
    }
    if (hit && start < 0) start = k;
    if (!hit && start >= 0) {
      run(start, k - start);
      start = -1;
    }
  }
  if (!any) {
    code = 1;
    return;
  }
  code = 0;
  weight = wsum;
  estimate = static_cast<int>(sum / wsum);
}

void finish_elements(int isect, int ixdiv, const Sector& sec, const std::vector<Element>& els, int ns2) {
  const int ne = static_cast<int>(els.size());
  const int npt = IQ(OPSBNK.I(3) + 4);
  int32_t l = 0;
  MZBOOK(ixdiv, l, OPSBNK.I(3), -3, "CJTO", 0, 0, 18 * ns2, 2, 0);
  OPSBNK.I(11) = l;
  for (int k = 12; k <= 18; ++k) OPSBNK.I(k) = l + 1 + (k - 12) * ns2;
  OPSBNK.I(19) = l + 1 + 7 * ns2;
  for (int k = 20; k <= 26; ++k) OPSBNK.I(k) = l + 1 + (11 + k - 20) * ns2;
  // The lists by last wire and by first wire; their heads in the last word.
  std::vector<int> key(ne), next(ne);
  int head = 0;
  for (int e = 0; e < ne; ++e) key[e] = els[e].last_wire;
  OPORD4(ne, key.data(), head, next.data());
  for (int e = 0; e < ne; ++e) IQ(OPSBNK.I(12) + e) = next[e];
  IQ(OPSBNK.I(12) + ns2 - 1) = head;
  for (int e = 0; e < ne; ++e) key[e] = els[e].first_wire;
  OPORD4(ne, key.data(), head, next.data());
  for (int e = 0; e < ne; ++e) IQ(OPSBNK.I(24) + e) = next[e];
  IQ(OPSBNK.I(24) + ns2 - 1) = head;
  // Stagger estimates and weights.
  std::vector<int32_t> est(ne), wgt(ne);
  for (int e = 0; e < ne; ++e) {
    int code = 0;
    stagger(els[e], est[e], wgt[e], code);
    IQ(OPSBNK.I(22) + e) = est[e];
    IQ(OPSBNK.I(23) + e) = wgt[e];
  }
  // The end links and estimates, and per element the elements whose outer
  // (inner) end links to it.
  std::vector<std::vector<int>> by_outer, by_inner;
  OPCRS4(els, by_outer, by_inner);
  for (int e = 0; e < ne; ++e) {
    IQ(OPSBNK.I(13) + e) = els[e].outer;
    IQ(OPSBNK.I(14) + e) = els[e].inner;
    for (int k = 0; k < 4; ++k) IQ(OPSBNK.I(19) + 4 * e + k) = els[e].est[k];
    auto chain = [&](const std::vector<int>& v, int head, int next) {
      IQ(OPSBNK.I(head) + e) = v.empty() ? 0 : v[0];
      for (size_t i = 0; i < v.size(); ++i) IQ(OPSBNK.I(next) + v[i] - 1) = i + 1 < v.size() ? v[i + 1] : 0;
    };
    chain(by_outer[e + 1], 15, 17);
    chain(by_inner[e + 1], 16, 18);
  }
  // The outer-end and inner-end lists: the elements not at the chamber's
  // edge there, in first-wire and last-wire order.
  int n25 = 0, n26 = 0;
  for (int e = IQ(OPSBNK.I(24) + ns2 - 1), k = 0; e > 0 && k < ne; e = IQ(OPSBNK.I(24) + e - 1), ++k)
    if (els[e - 1].outer > -4) IQ(OPSBNK.I(25) + n25++) = e;
  for (int e = IQ(OPSBNK.I(12) + ns2 - 1), k = 0; e > 0 && k < ne; e = IQ(OPSBNK.I(12) + e - 1), ++k)
    if (els[e - 1].inner > -4) IQ(OPSBNK.I(26) + n26++) = e;

  MZBOOK(ixdiv, l, OPSBNK.I(3), -6, "CJXY", 0, 0, 4 * npt, 3, -1);
  OPSBNK.I(27) = l + 1;
  for (int k = 28; k <= 30; ++k) OPSBNK.I(k) = OPSBNK.I(k - 1) + npt;
  MZBOOK(ixdiv, l, OPSBNK.I(3), -7, "OPLC", 0, 0, 67 * ne, 2, 0);
  OPMBNK.I(3) = l;
  OPMBNK.I(4) = l + 1;
  const int per[4] = {4, 30, 20, 10};
  for (int k = 5; k <= 8; ++k) OPMBNK.I(k) = OPMBNK.I(k - 1) + per[k - 5] * ne;
  MZBOOK(ixdiv, l, OPSBNK.I(3), -8, "OPTP", 0, 0, 40 * ne, 3, -1);
  OPMBNK.I(9) = l;
  MZBOOK(ixdiv, l, OPSBNK.I(3), -9, "OPFC", 0, 0, 3 * ne, 2, 0);
  for (int k = 10; k <= 12; ++k) OPMBNK.I(k) = l + 1 + (k - 10) * ne;

  // Coordinates in the drift frame.
  const float v = op::drift_scale();
  std::vector<int32_t> c(npt, 0), g(npt, 0);
  std::vector<float> x(npt, 0.0f), y(npt, 0.0f), z(npt, 1e12f), arc(npt, 0.0f);
  for (int e = 0; e < ne; ++e) {
    for (size_t p = 0; p < els[e].points.size(); ++p) {
      const int k = els[e].first_point - 1 + static_cast<int>(p);
      const int wire = els[e].first_wire - static_cast<int>(p);
      const Point& pt = els[e].points[p];
      c[k] = pt.c;
      x[k] = op::wire_x(wire);
      const float dy = static_cast<float>(pt.b) * v;
      y[k] = pt.c == 0 ? 1e12f : (est[e] < 1 ? op::wire_y(wire) + dy : op::wire_y(wire) - dy);
    }
  }
  // Bad wires lose their points.
  int nstat = 0;
  if (const int32_t* ws = wire_status(isect, nstat)) {
    for (int e = 0; e < ne; ++e)
      for (size_t p = 0; p < els[e].points.size(); ++p) {
        const int wire = els[e].first_wire - static_cast<int>(p);
        if (wire <= nstat && ws[wire - 1] > 999) c[els[e].first_point - 1 + static_cast<int>(p)] = 0;
      }
  }
  // z and its use.
  const int ldz = OPLRAW.I(7), ldf = OPLRAW.I(6);
  auto item = [](int first, int h) -> int32_t* {
    return first > 0 && h >= 1 && h <= IQ(first - 2) ? &IQ(first + h - 1) : nullptr;
  };
  for (int e = 0; e < ne; ++e) {
    for (size_t p = 0; p < els[e].points.size(); ++p) {
      const int k = els[e].first_point - 1 + static_cast<int>(p);
      const int wire = els[e].first_wire - static_cast<int>(p);
      if (c[k] == 0) continue;
      const int h = sec.digit(wire, els[e].points[p].e);
      const int32_t* dz = item(ldz, h);
      const int32_t* df = item(ldf, h);
      z[k] = dz ? static_cast<float>(*dz) * 0.1f : 1e12f;
      g[k] = dz ? 1 : 0;
      if (OPCQUA.I(1) == 1 && df &&
          (op::bit(*df, 12) || op::bit(*df, 13) || op::bit(*df, 16) || op::bit(*df, 17)))
        g[k] = 0;
    }
  }
  std::vector<int32_t> f(3 * ne);
  for (int e = 0; e < ne; ++e) {
    f[3 * e] = els[e].first_wire;
    f[3 * e + 1] = els[e].last_wire;
    f[3 * e + 2] = els[e].first_point;
  }
  std::vector<float> par(40 * ne, 0.0f);
  std::vector<int32_t> flag(ne, 0);
  OPFIT1(ne, f.data(), est.data(), c.data(), x.data(), y.data(), z.data(), g.data(), arc.data(), par.data(),
         flag.data());
  for (int k = 0; k < npt; ++k) {
    Q(OPSBNK.I(27) + k) = x[k];
    Q(OPSBNK.I(28) + k) = y[k];
    Q(OPSBNK.I(29) + k) = z[k];
    Q(OPSBNK.I(30) + k) = arc[k];
    IQ(OPSBNK.I(6) + k) = c[k];
    IQ(OPSBNK.I(10) + k) = g[k];
  }
  for (int k = 0; k < 40 * ne; ++k) Q(OPMBNK.I(9) + 1 + k) = par[k];
  for (int e = 0; e < ne; ++e) {
    IQ(OPMBNK.I(10) + e) = 1;
    IQ(OPMBNK.I(11) + e) = 0;
    IQ(OPMBNK.I(12) + e) = flag[e];
  }
  // Bit 22 of each used digit: its z not used.
  for (int e = 0; e < ne; ++e) {
    for (size_t p = 0; p < els[e].points.size(); ++p) {
      const int k = els[e].first_point - 1 + static_cast<int>(p);
      const int wire = els[e].first_wire - static_cast<int>(p);
      if (c[k] == 0) continue;
      const int h = sec.digit(wire, els[e].points[p].e);
      if (h > sec.nh) break;
      if (int32_t* df = item(ldf, h)) *df = op::with_bit(*df, 22, g[k] == 0);
    }
  }
  const int cjps = OPSBNK.I(3);
  IQ(cjps + 2) = ne;
  IQ(cjps + 3) = ns2;
  IQ(cjps + 4) = npt;
  IQ(cjps + 5) = n25;
  IQ(cjps + 6) = n26;
}

}  // namespace op
