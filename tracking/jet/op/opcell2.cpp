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

void OPORD4(int n, const int* key, int& head, int* next) { chain_decreasing(n, key, 1, head, next); }

namespace {
// Items nold+1..nnew sorted among themselves by key (stride 3) and merged
// into the list of items 1..nold (head, next): larger keys first, on equal
// keys the lower item.
void merge_appended(int nold, int nnew, const int32_t* key, int& head, int32_t* next) {
  if (nnew <= nold) return;
  int ahead = 0;
  chain_decreasing(nnew - nold, key + 3 * nold, 3, ahead, next + nold);
  for (int i = nold; i < nnew; ++i)
    if (next[i] > 0) next[i] += nold;
  int a = ahead > 0 ? ahead + nold : 0, o = nold > 0 ? head : 0;
  int last = 0;
  auto append = [&](int item) {
    if (last == 0) head = item;
    else next[last - 1] = item;
    last = item;
  };
  for (int guard = 0; (a > 0 || o > 0) && guard < nnew; ++guard) {
    if (o > 0 && (a == 0 || key[3 * (o - 1)] >= key[3 * (a - 1)])) {
      const int n = next[o - 1];
      append(o);
      o = n;
    } else {
      const int n = next[a - 1];
      append(a);
      a = n;
    }
  }
  if (last > 0) next[last - 1] = 0;
}
}  // namespace

void OPLCN4(int nt, int head, const int32_t* next, const int32_t* link, int& nout, int32_t* list) {
  nout = 0;
  for (int e = head, k = 0; e > 0 && e <= nt && k < nt; e = next[e - 1], ++k)
    if (link[e - 1] > -4) list[nout++] = e;
}

void OPMRF4(int nold, int nnew, const int32_t* f, int& head, int32_t* next) {
  merge_appended(nold, nnew, f, head, next);
}
void OPMRL4(int nold, int nnew, const int32_t* f, int& head, int32_t* next) {
  merge_appended(nold, nnew, f + 1, head, next);
}

void OPLRA4(const Element& el, int& estimate, int& weight, int& code) {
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
  // They are made once the joins and kinks have settled every element's
  // wires, so all elements enter as appended ones.
  std::vector<int32_t> f(3 * ne), next(ne);
  for (int e = 0; e < ne; ++e) {
    f[3 * e] = els[e].first_wire;
    f[3 * e + 1] = els[e].last_wire;
    f[3 * e + 2] = els[e].first_point;
  }
  int head = 0;
  OPMRL4(0, ne, f.data(), head, next.data());
  for (int e = 0; e < ne; ++e) IQ(OPSBNK.I(12) + e) = next[e];
  IQ(OPSBNK.I(12) + ns2 - 1) = head;
  head = 0;
  OPMRF4(0, ne, f.data(), head, next.data());
  for (int e = 0; e < ne; ++e) IQ(OPSBNK.I(24) + e) = next[e];
  IQ(OPSBNK.I(24) + ns2 - 1) = head;
  // Stagger estimates and weights.
  std::vector<int32_t> est(ne), wgt(ne);
  for (int e = 0; e < ne; ++e) {
    int code = 0;
    OPLRA4(els[e], est[e], wgt[e], code);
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
  OPLCN4(ne, IQ(OPSBNK.I(24) + ns2 - 1), &IQ(OPSBNK.I(24)), &IQ(OPSBNK.I(13)), n25, &IQ(OPSBNK.I(25)));
  OPLCN4(ne, IQ(OPSBNK.I(12) + ns2 - 1), &IQ(OPSBNK.I(12)), &IQ(OPSBNK.I(14)), n26, &IQ(OPSBNK.I(26)));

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

  // Coordinates in the drift frame, bad wires, z and its use.
  std::vector<int32_t> b(npt, 0), c(npt, 0), hit(npt, 0), g(npt, 0);
  std::vector<float> x(npt, 0.0f), y(npt, 0.0f), z(npt, 1e12f), arc(npt, 0.0f);
  for (int k = 0; k < ne; ++k)
    for (size_t p = 0; p < els[k].points.size(); ++p) {
      const Point& pt = els[k].points[p];
      const int at = els[k].first_point - 1 + static_cast<int>(p);
      b[at] = pt.b, c[at] = pt.c, hit[at] = pt.e;
    }
  OPODY4(ne, f.data(), est.data(), b.data(), c.data(), x.data(), y.data());
  int code = 0;
  OPWKIL(isect, ne, f.data(), c.data(), code);
  OPODZ4(ne, f.data(), c.data(), hit.data(), sec.first.data(), z.data(), g.data());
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
  OPZQU4(ne, f.data(), c.data(), hit.data(), g.data(), sec.first.data(), sec.nh);
  const int cjps = OPSBNK.I(3);
  IQ(cjps + 2) = ne;
  IQ(cjps + 3) = ns2;
  IQ(cjps + 4) = npt;
  IQ(cjps + 5) = n25;
  IQ(cjps + 6) = n26;
}

namespace {
// Calls fn(point index from 0, wire) for every point of the ne elements.
template <class Fn>
void each_point(int ne, const int32_t* f, Fn fn) {
  for (int k = 0; k < ne; ++k)
    for (int p = 0; p < f[3 * k] - f[3 * k + 1] + 1; ++p) fn(f[3 * k + 2] - 1 + p, f[3 * k] - p);
}
// The sector's digit item word of digit h (from 1) in the item bank whose
// first data word is `first` (an /OPLRAW/ word), or null.
int32_t* digit_word(int first, int h) { return first > 0 && h >= 1 && h <= IQ(first - 2) ? &IQ(first + h - 1) : nullptr; }
}  // namespace

void OPODY4(int ne, const int32_t* f, const int32_t* s, const int32_t* b, const int32_t* c, float* x, float* y) {
  const float v = drift_scale();
  for (int k = 0; k < ne; ++k) {
    const bool minus = s[k] >= 1;
    each_point(1, f + 3 * k, [&](int at, int wire) {
      x[at] = wire_x(wire);
      const float dy = static_cast<float>(b[at]) * v;
      y[at] = c[at] == 0 ? 1e12f : (minus ? wire_y(wire) - dy : wire_y(wire) + dy);
    });
  }
}

void OPWKIL(int isect, int ne, const int32_t* f, int32_t* c, int& code) {
  int nstat = 0;
  const int32_t* ws = wire_status(isect, nstat);
  code = ws ? 0 : 8;
  if (!ws) return;
  each_point(ne, f, [&](int at, int wire) {
    if (wire <= nstat && ws[wire - 1] > 999) c[at] = 0;
  });
}

void OPODZ4(int ne, const int32_t* f, const int32_t* c, const int32_t* e, const int* first, float* z, int32_t* g) {
  const int ldz = OPLRAW.I(7), ldf = OPLRAW.I(6);
  each_point(ne, f, [&](int at, int wire) {
    z[at] = 1e12f, g[at] = 0;
    if (c[at] == 0) return;
    const int h = first[wire] + e[at];
    const int32_t* dz = digit_word(ldz, h);
    const int32_t* df = digit_word(ldf, h);
    z[at] = dz ? static_cast<float>(*dz) * 0.1f : 1e12f;
    g[at] = dz ? 1 : 0;
    if (OPCQUA.I(opc::kZQuality) == 1 && df && (bit(*df, 12) || bit(*df, 13) || bit(*df, 16) || bit(*df, 17)))
      g[at] = 0;
  });
}

void OPZQU4(int ne, const int32_t* f, const int32_t* c, const int32_t* e, const int32_t* g, const int* first, int nh) {
  const int ldf = OPLRAW.I(6);
  for (int k = 0; k < ne; ++k) {
    const int w1 = f[3 * k], p0 = f[3 * k + 2] - 1;
    for (int p = 0; p < w1 - f[3 * k + 1] + 1; ++p) {
      const int at = p0 + p;
      if (c[at] == 0) continue;
      const int h = first[w1 - p] + e[at];
      if (h > nh) break;  // the element is left at that point
      if (int32_t* df = digit_word(ldf, h)) *df = with_bit(*df, 22, g[at] == 0);
    }
  }
}

}  // namespace op
