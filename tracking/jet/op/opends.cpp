// OP's element ends inside a sector: time and slope at each end, the links
// of an end to the element that continues it, the joins of elements that
// meet end to end and the splits at kinks.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "tracking/jet/op/detail/op_cell.hpp"
#include "tracking/jet/op/op.hpp"

namespace op {

namespace {

constexpr int kNw = 159;
// Written into the outer time of an element to bar it from later joins and cuts. Estimating the
// outer end again would overwrite it, so the mark is set after the estimates.
constexpr int kDead = -99999999;

// The hits of one parity class of an end window: point number and time.
struct Group {
  int k = 0;
  int p[3] = {0, 0, 0}, t[3] = {0, 0, 0};
  int mean = 0, mpos = 0, slope = 0;  // slope per point towards the inside
  bool wide = false;                  // slope over four points
  void add(int pos, int time) {
    if (k < 3) p[k] = pos, t[k] = time, ++k;
  }
  // Points of one class lie 2 or 4 apart, so alternate wires are never compared with each other
  // here. Times 100 and 180 at points 1 and 5 give mean 140 at position 3 and slope 20. A single
  // hit leaves the slope at 0.
  void eval() {
    if (k == 1) mean = t[0], mpos = p[0];
    if (k == 2) {
      mean = (t[0] + t[1]) / 2, mpos = (p[0] + p[1]) / 2;
      wide = p[1] - p[0] >= 4;
      slope = (t[1] - t[0]) / (wide ? 4 : 2);
    }
    if (k == 3) {
      mean = (t[0] + t[1] + t[2]) / 3, mpos = p[1];
      wide = true;
      slope = (t[2] - t[0]) / 4;
    }
  }
};

int combined(const Group& o, const Group& e) {
  const int mean = (o.slope + e.slope) / 2;
  // For equal time errors a slope over four points has a quarter of the variance of one over two,
  // hence the weights 4 and 1. Slopes 10 (wide) and 20 (narrow) give (20 + 40) / 5 = 12. Three
  // hits count as wide, since their slope uses just the outer two.
  const int odd4 = (e.slope + 4 * o.slope) / 5, even4 = (o.slope + 4 * e.slope) / 5;
  if (o.k == 2 && e.k == 2) {
    if (o.wide == e.wide) return mean;
    return o.wide ? odd4 : even4;
  }
  if (o.k == 3 && e.k == 2) return e.wide ? mean : odd4;
  if (o.k == 2 && e.k == 3) return o.wide ? even4 : mean;
  return mean;
}

bool has_hit(const Element& el, int k) { return k >= 0 && k < static_cast<int>(el.points.size()) && el.points[k].c != 0; }

// Empty points at either end go; false when no point is left.
bool tidy(Element& el) {
  while (!el.points.empty() && el.points.back().c == 0) el.points.pop_back();
  size_t lead = 0;
  while (lead < el.points.size() && el.points[lead].c == 0) ++lead;
  el.points.erase(el.points.begin(), el.points.begin() + static_cast<long>(lead));
  el.first_wire -= static_cast<int>(lead);
  // Point k lies on wire first_wire - k, and the last wire is derived again from the number of
  // points. Callers that cut points off move first_wire themselves and leave last_wire to this
  // line.
  el.last_wire = el.first_wire + 1 - static_cast<int>(el.points.size());
  return !el.points.empty();
}

void estimate(Element& el, int end) {
  const int n = static_cast<int>(el.points.size());
  std::vector<int32_t> t(n), c(n);
  for (int k = 0; k < n; ++k) t[k] = el.points[k].b, c[k] = el.points[k].c;
  int32_t out[2] = {0, 0};
  int ierr = 0;
  OPESL4(n, t.data(), c.data(), end == 0 ? 1 : n, out, ierr);
  el.est[2 * end] = out[0], el.est[2 * end + 1] = out[1];
  el.est_code[end] = ierr;
}

}  // namespace

// Takes up to six points at the chosen end, splits them by parity within that window, and carries
// the mean time of each class to the end point with a common slope. Code 0 is a full result, 2 a
// weaker one, 4 means that no class has two hits, and 8 a bad call; the output stays 0 for 4 and
// 8.
void OPESL4(int n, const int32_t* t, const int32_t* c, int iend, int32_t* out, int& ierr) {
  out[0] = out[1] = 0;
  if (n < 1 || (iend != 1 && iend != n)) {
    ierr = 8;
    return;
  }
  int lo = 1, hi = std::min(n, 6);
  if (iend == n && n > 1) {
    lo = n == 5 ? 1 : std::max(1, n - 5);
    hi = n == 5 ? 4 : n;
  }
  Group odd, even;
  for (int p = lo; p <= hi; ++p)
    if (c[p - 1] != 0) ((p - lo) % 2 == 0 ? odd : even).add(p, t[p - 1]);
  odd.eval();
  even.eval();
  const int ko = odd.k, ke = even.k;
  if (ko <= 1 && ke <= 1) {
    ierr = 4;
    return;
  }
  int slope = 0, time = 0;
  if (ke == 0 || ko == 0) {
    const Group& g = ke == 0 ? odd : even;
    slope = g.slope;
    time = g.mean + (iend - g.mpos) * slope;
    ierr = 2;
  } else {
    // A class with a single hit has no slope of its own; it still enters the time below. The
    // result then counts as full only if the other class has three hits.
    if (ke == 1) slope = odd.slope, ierr = ko == 3 ? 0 : 2;
    else if (ko == 1) slope = even.slope, ierr = ke == 3 ? 0 : 2;
    else slope = combined(odd, even), ierr = 0;
    // This is the average of the two class means, each moved to the end point. Times 100, 110,
    // 120, 130 at points 1 to 4, taken at point 1, give means 110 and 120 at positions 2 and 3,
    // slope 10, and (230 - 30) / 2 = 100.
    time = (odd.mean + even.mean + (2 * iend - odd.mpos - even.mpos) * slope) / 2;
  }
  // Stored as the time change per wire outwards.
  out[0] = time;
  out[1] = -slope;
}

void OPSLP4(std::vector<Element>& els) {
  for (Element& el : els) {
    estimate(el, 0);
    estimate(el, 1);
  }
}

// Gives each end either the number of the element that continues it or a reason for having none:
// -4 too near the sector's first or last wires, -3 no usable estimate or no hit near the line, -2
// hits near the line but no element to link to, -1 the line reaches time zero inside the sector.
// The end estimates must be up to date, so OPSLP4 runs first.
void OPETP4(const Sector& sec, std::vector<Element>& els) {
  const int ne = static_cast<int>(els.size());
  for (int k = 1; k <= ne; ++k) {
    Element& el = els[k - 1];
    for (int end = 0; end < 2; ++end) {
      int& code = end == 0 ? el.outer : el.inner;
      const int w = end == 0 ? el.first_wire : el.last_wire;
      if (end == 0 ? w > kNw - 3 : w < OPP3H4.I(4) + 3) {
        code = -4;
        continue;
      }
      code = -3;
      if (el.est_code[end] >= 4) continue;
      const int T = el.est[2 * end], S = el.est[2 * end + 1];
      int link = 0;
      for (int m = 1; m <= 4 && link == 0; ++m) {
        // The search starts one wire inside the element, then takes its end wire and the two
        // beyond. It stops at the first wire that yields a link, so a nearer wire wins over a
        // smaller distance further out.
        const int wire = end == 0 ? w - 2 + m : w + 2 - m;
        if (end == 0 && m >= 3 && wire > kNw - 2) break;
        if (end == 1 && wire < OPP3H4.I(4) + 2) break;
        if (wire < 1 || wire > kNw) continue;
        // The slope is per wire outwards, so going inwards subtracts it. For an inner end with
        // time 1000 and slope 50, the wire just beyond (m = 3) is expected at 950.
        const int64_t centre = end == 0 ? T + static_cast<int64_t>(m - 2) * S : T - static_cast<int64_t>(m - 2) * S;
        int64_t best = 0;
        for (int h = 1; h <= sec.count[wire]; ++h) {
          const int64_t d = std::llabs(sec.t(wire, h) - centre);
          if (d > OPP3H4.I(1)) continue;
          const int u = sec.use[sec.digit(wire, h)];
          if (m <= 2 && u == k) continue;
          code = -2;
          if (u <= 0 || u == k || u > ne) continue;
          const Element& o = els[u - 1];
          // The partner has to reach further out than this end, or further in for an inner end;
          // otherwise it could not continue the element. Among such hits on one wire the closest
          // to the line is taken.
          const bool beyond = end == 0 ? o.first_wire > w : o.last_wire < w;
          if (beyond && (link == 0 || d < best)) link = u, best = d;
        }
      }
      if (link > 0) {
        code = link;
      } else if (T < OPP3H4.I(2) && S != 0) {
        // The quotient gives the wire where the time would reach zero. An outer end at wire 100
        // with time 900 and slope -100 gets there at 100 + 9 = 109, below 156, so it is marked -1.
        const bool crosses = end == 0 ? S < 0 && w - T / S < kNw - 3 : S > 0 && w - T / S > OPP3H4.I(4) + 2;
        if (crosses) code = -1;
      }
    }
  }
}

// Inverts the links: entry x lists the elements whose outer, or inner, link is x. Entry 0 stays
// empty because elements count from 1. The lists are a snapshot and do not follow later changes of
// the links.
void OPCRS4(const std::vector<Element>& els, std::vector<std::vector<int>>& by_outer,
            std::vector<std::vector<int>>& by_inner) {
  const int ne = static_cast<int>(els.size());
  by_outer.assign(ne + 1, {});
  by_inner.assign(ne + 1, {});
  for (int e = 1; e <= ne; ++e) {
    const int o = els[e - 1].outer, i = els[e - 1].inner;
    if (o > 0 && o <= ne) by_outer[o].push_back(e);
    if (i > 0 && i <= ne) by_inner[i].push_back(e);
  }
}

namespace {

// The time and slope (per wire outwards) of an element at wire m from its
// hits on the wires either side; false without both.
bool time_at(const Element& el, int m, int& t, int& s) {
  const int p = el.first_wire - m;
  if (!has_hit(el, p - 1) || !has_hit(el, p + 1)) return false;
  // Points run inwards, so index p - 1 is wire m + 1. Neighbours of the same parity are used and a
  // hit on m itself is ignored; the slope comes out per wire outwards, as in the end estimates.
  const int outer = el.points[p - 1].b, inner = el.points[p + 1].b;
  t = (outer + inner) / 2;
  s = (outer - inner) / 2;
  return true;
}

// Element x is cut below wire `cut`: its points from its first wire to
// `cut` become a new element, which takes over its outer link; x keeps the
// rest. The elements that linked to x's outer part link to the new one,
// except `keep`.
void cut_element(std::vector<Element>& els, int x, int cut, int keep) {
  Element outer = els[x - 1];
  Element& el = els[x - 1];
  // With first wire 100 and a cut at 90, 11 points go to the outer piece and x goes on from wire
  // 89.
  const int k = el.first_wire - cut + 1;
  outer.points.resize(static_cast<size_t>(k));
  el.points.erase(el.points.begin(), el.points.begin() + k);
  el.first_wire -= k;
  // split_at_partners has already found hits of x on the wires either side of the meeting point,
  // so each piece keeps at least one there.
  if (!tidy(outer) || !tidy(el)) return;
  const int added = static_cast<int>(els.size()) + 1;
  outer.inner = x;
  el.outer = added;
  for (size_t e = 0; e < els.size(); ++e)
    if (els[e].inner == x && static_cast<int>(e) + 1 != keep) els[e].inner = added;
  estimate(outer, 0), estimate(outer, 1), estimate(el, 0);
  estimate(el, 1);
  // Appending may move the table and leave the reference to x dangling, so it comes after the last
  // use of that reference.
  els.push_back(outer);
}

}  // namespace

// Looks for an element that links to x while x runs on past the meeting wire, and cuts x there if
// time and slope agree. Elements made here are not examined themselves, and the table never grows
// beyond room.
void split_at_partners(Sector& sec, std::vector<Element>& els, int room) {
  std::vector<std::vector<int>> by_outer, by_inner;
  OPCRS4(els, by_outer, by_inner);
  const int ne = static_cast<int>(els.size());
  for (int x = 1; x <= ne; ++x) {
    for (int side = 0; side < 2; ++side) {
      const std::vector<int> partners = side == 0 ? by_outer[x] : by_inner[x];
      for (size_t k = 0; k < partners.size() && k < 20; ++k) {
        if (static_cast<int>(els.size()) >= room) {
          relabel(sec, els);
          return;
        }
        const int y = partners[k];
        const Element &X = els[x - 1], &Y = els[y - 1];
        // The partner lists date from before the first cut, so the link is read again: an earlier
        // cut may have moved it to another piece.
        if (X.est[0] == kDead || Y.est[0] == kDead || (side == 0 ? Y.outer : Y.inner) != x) continue;
        // The wire where y's end meets x; x must run on past it.
        const int m = side == 0 ? Y.first_wire + 1 : Y.last_wire - 1;
        // With an outer end of y at wire 80 the meeting wire is 81, and x has to start above 82
        // and end below 80.
        if (!(X.last_wire < m - 1 && X.first_wire > m + 1)) continue;
        const int end = side == 0 ? 0 : 1;
        if (Y.est_code[end] > 2) continue;
        int tx = 0, sx = 0;
        if (!time_at(X, m, tx, sx)) continue;
        const int wy = side == 0 ? Y.first_wire : Y.last_wire;
        const int64_t ty = Y.est[2 * end] + static_cast<int64_t>(m - wy) * Y.est[2 * end + 1];
        if (std::llabs(ty - tx) > 2000 || std::abs(sx - Y.est[2 * end + 1]) > 500) continue;
        // x is shared up to m: cut there, y's end links to the shared piece.
        const int cut = side == 0 ? m : m + 1;
        const int before = static_cast<int>(els.size());
        // For an outer end the piece from the top down to m is new and y is linked to it
        // afterwards. For an inner end x itself keeps m and the wires below, so y must be spared
        // from the relinking.
        cut_element(els, x, cut, side == 1 ? y : 0);
        if (static_cast<int>(els.size()) > before && side == 0) els[y - 1].outer = before + 1;
        break;
      }
    }
  }
  relabel(sec, els);
}

// Works on pairs that link to each other. It first trims their touching ends and estimates them
// again, then merges the pairs that agree, and finally closes the gaps in the numbering. Returns
// the new number of elements.
int OPSPL4(Sector& sec, std::vector<Element>& els, int npt) {
  const int ne = static_cast<int>(els.size());
  auto mutual = [&els, ne](int i) {
    const int l = els[i - 1].outer;
    return l > 0 && l <= ne && l != i && els[l - 1].inner == i ? l : 0;
  };
  auto free_hit = [&sec](const Element& el, int k) {
    const Point& pt = el.points[k];
    if (pt.c == 0 || pt.e <= 0) return;
    const int wire = el.first_wire - k;
    if (wire >= 1 && wire <= kNw && pt.e <= sec.count[wire]) {
      int32_t& u = sec.use[sec.digit(wire, pt.e)];
      if (u > 0) u = 0;
    }
  };
  // Overlapping ends of mutual pairs are cut back on both sides.
  for (int i = 1; i <= ne; ++i) {
    const int l = mutual(i);
    if (l == 0) continue;
    Element &in = els[i - 1], &out = els[l - 1];
    if (in.est[0] == kDead || out.est[0] == kDead) continue;
    const int o = in.first_wire - out.last_wire + 1;
    if (o < 0 || o > 2) continue;
    // Ends that only touch also lose one point each. Inner first wire and outer last wire both 80
    // give one shared wire and, after the cut, 79 and 81, which leaves wire 80 open between them.
    const int cut = std::max(o, 1);
    if (static_cast<int>(in.points.size()) <= cut || static_cast<int>(out.points.size()) <= cut) {
      in.est[0] = out.est[0] = kDead;
      continue;
    }
    for (int k = 0; k < cut; ++k) free_hit(in, k), free_hit(out, static_cast<int>(out.points.size()) - 1 - k);
    out.points.resize(out.points.size() - static_cast<size_t>(cut));
    out.last_wire += cut;
    in.points.erase(in.points.begin(), in.points.begin() + cut);
    in.first_wire -= cut;
    const bool ok_out = tidy(out), ok_in = tidy(in);
    if (ok_out) estimate(out, 1);
    if (ok_in) estimate(in, 0);
    // The mark goes in after the new estimates, because estimating an outer end writes to the same
    // word. Any code above 0 excludes the element here, although the join below would accept up to
    // 2.
    if (!ok_out || out.est_code[1] > 0) out.est[0] = kDead;
    if (!ok_in || in.est_code[0] > 0) in.est[0] = kDead;
  }
  // Pairs whose ends agree at the wire where they meet become one element:
  // the inner one takes the outer one's points.
  std::vector<int> gone(ne + 1, 0);
  int points = 0;
  for (const Element& el : els) points += static_cast<int>(el.points.size());
  for (int i = 1; i <= ne; ++i) {
    if (gone[i] || els[i - 1].est[0] == kDead) continue;
    // After a join the element has the outer link of the one it absorbed, so the pair test is
    // repeated and a chain is collected outwards in up to 20 steps.
    for (int l = mutual(i), n = 0; l > 0 && n < 20; l = mutual(i), ++n) {
      Element &in = els[i - 1], &out = els[l - 1];
      if (gone[l] || out.est[0] == kDead || out.est_code[1] > 2 || in.est_code[0] > 2) break;
      const int gap = out.last_wire - in.first_wire - 1;
      if (gap < 0 || gap > 2) break;
      const int meet = (out.last_wire + in.first_wire) / 2;
      const int64_t ti = in.est[0] + static_cast<int64_t>(meet - in.first_wire) * in.est[1];
      const int64_t to = out.est[2] + static_cast<int64_t>(meet - out.last_wire) * out.est[3];
      // Both lines are compared at the wire midway between the ends. The bridged wires take up
      // points as well, so their number has to fit into npt.
      if (std::llabs(ti - to) > 2000 || std::abs(in.est[1] - out.est[3]) > 500 || points + gap > npt) break;
      std::vector<Point> pts = out.points;
      // One filler per missing wire keeps point k on wire first_wire - k across the seam.
      pts.insert(pts.end(), static_cast<size_t>(gap), Point{});
      pts.insert(pts.end(), in.points.begin(), in.points.end());
      in.points.swap(pts);
      points += gap;
      in.first_wire = out.first_wire;
      in.outer = out.outer == i ? -2 : out.outer;
      // The outer end now comes from the absorbed element, so its estimate moves along; the inner
      // estimate still holds.
      in.est[0] = out.est[0], in.est[1] = out.est[1], in.est_code[0] = out.est_code[0];
      gone[l] = i;
      for (Element& e : els)
        if (e.outer == l) e.outer = i;
      for (Element& e : els)
        if (e.inner == l) e.inner = i;
      // If the absorbed element linked to itself, the renaming above has turned that into a link
      // of this element to itself.
      if (in.outer == i) in.outer = -2;
    }
  }
  // The absorbed elements leave the table; the links follow the numbers.
  std::vector<int> number(ne + 1, 0);
  std::vector<Element> kept;
  for (int e = 1; e <= ne; ++e)
    if (!gone[e]) kept.push_back(els[e - 1]), number[e] = static_cast<int>(kept.size());
  for (Element& el : kept) {
    if (el.outer > 0) el.outer = number[el.outer] > 0 ? number[el.outer] : -2;
    if (el.inner > 0) el.inner = number[el.inner] > 0 ? number[el.inner] : -2;
  }
  els.swap(kept);
  relabel(sec, els);
  return static_cast<int>(els.size());
}

namespace {

// The local slope at point i (1-based) from points i-4..i by their hits.
int local_slope(const Element& el, int i, int previous) {
  // Bit 0 stands for point i - 4 and bit 4 for point i. The formulas only pair points two or four
  // apart, so alternate wires do not mix. With no such pair the previous slope is carried on.
  int pat = 0;
  for (int b = 0; b < 5; ++b)
    if (has_hit(el, i - 5 + b)) pat |= 1 << b;
  auto t = [&el](int k) { return el.points[k - 1].b; };
  switch (pat) {
    case 5: case 7: case 13: return (t(i - 2) - t(i - 4)) / 2;
    case 10: case 11: case 14: case 26: return (t(i - 1) - t(i - 3)) / 2;
    case 15: return (t(i - 1) + t(i - 2) - t(i - 4) - t(i - 3)) / 4;
    case 17: case 19: case 21: case 23: case 25: case 29: return (t(i) - t(i - 4)) / 4;
    case 20: case 22: case 28: return (t(i) - t(i - 2)) / 2;
    case 30: return (t(i) + t(i - 1) - t(i - 3) - t(i - 2)) / 4;
    case 27: case 31: return ((t(i - 1) - t(i - 3)) + 3 * (t(i) - t(i - 4)) / 2) / 8;
    default: return previous;
  }
}

}  // namespace

// Returns the point after which the element bends, or 0. Local slopes are compared with a steady
// change from the first to the last, and the deviations are summed: a kink lets the sum drift far,
// while scatter tends to cancel.
int kink_position(const Element& el) {
  const int n = static_cast<int>(el.points.size());
  if (n <= 11) return 0;
  std::vector<int> s(n + 1, 0);
  for (int i = 5; i <= n; ++i) s[i] = local_slope(el, i, s[i - 1]);
  const int m = (s[n] - s[5]) / (n - 5);
  int64_t sum = 0, hi = 0, lo = 0;
  for (int i = 6; i <= n - 1; ++i) {
    sum += static_cast<int64_t>(s[i]) - s[5] - static_cast<int64_t>(i - 5) * m;
    hi = std::max(hi, sum), lo = std::min(lo, sum);
  }
  const int64_t r = hi - lo;
  // Both limits grow with the number of slopes. For 30 points they are 400 * sqrt(25) = 2000 and
  // 240 * 25 = 6000, so the range must reach 6000.
  const bool kink = r >= 40000 || (r * r >= 160000LL * n - 800000 && r >= 240LL * n - 1200);
  if (!kink) return 0;
  int pos = 5;
  int64_t best = -1;
  for (int i = 10; i <= n; ++i) {
    // Slopes five points apart come from windows without common points, which meet between i - 5
    // and i - 4. The largest change beyond the average marks the kink, and the first one wins a
    // tie.
    const int64_t d = std::llabs(static_cast<int64_t>(s[i]) - s[i - 5] - 5LL * m);
    if (d > best) best = d, pos = i - 5;
  }
  return pos;
}

int OPTKIN(Sector& sec, std::vector<Element>& els, int room) {
  // The size is read anew on each pass, so pieces appended below are tested for a further kink
  // too.
  for (size_t e = 0; e < els.size(); ++e) {
    const int n = static_cast<int>(els[e].points.size());
    const int K = kink_position(els[e]);
    if (K == 0) continue;
    if (K == 5) {
      // The element starts again at its first hit from point 4 on.
      Element& el = els[e];
      el.points.erase(el.points.begin(), el.points.begin() + 3);
      el.first_wire -= 3;
      tidy(el);
      continue;
    }
    // This is the last position kink_position can return. Such a short tail is not made an
    // element; the last three points are dropped instead.
    if (K == n - 5) {
      Element& el = els[e];
      el.points.resize(static_cast<size_t>(n - 3));
      tidy(el);
      continue;
    }
    if (static_cast<int>(els.size()) >= room) break;
    // The outer piece becomes a new element; the old one keeps the rest.
    Element outer = els[e];
    outer.points.resize(static_cast<size_t>(K));
    Element& el = els[e];
    el.points.erase(el.points.begin(), el.points.begin() + K);
    el.first_wire -= K;
    if (!tidy(outer) || !tidy(el)) continue;
    const int old_number = static_cast<int>(e) + 1, new_number = static_cast<int>(els.size()) + 1;
    outer.inner = old_number;
    el.outer = new_number;
    for (Element& o : els)
      if (o.inner == old_number && &o != &el) o.inner = new_number;
    els.push_back(outer);
  }
  relabel(sec, els);
  return static_cast<int>(els.size());
}

// Rebuilds the owner of each hit from the element table, needed after any change of points or
// numbers. Zero or negative entries not claimed by an element stay as they are, and a hit held by
// two elements goes to the higher number.
void relabel(Sector& sec, const std::vector<Element>& els) {
  for (int h = 1; h <= sec.nh; ++h)
    if (sec.use[h] > 0) sec.use[h] = 0;
  for (size_t e = 0; e < els.size(); ++e) {
    const Element& el = els[e];
    for (size_t k = 0; k < el.points.size(); ++k) {
      const int wire = el.first_wire - static_cast<int>(k);
      const Point& pt = el.points[k];
      if (pt.c == 0 || pt.e <= 0 || wire < 1 || wire > kNw || pt.e > sec.count[wire]) continue;
      sec.use[sec.digit(wire, pt.e)] = static_cast<int32_t>(e) + 1;
    }
  }
}

void cell_links(Sector& sec, std::vector<Element>& els, int ns2, int nsmax, int npt) {
  OPSLP4(els);
  OPETP4(sec, els);
  // Leaves a place free in the element table and keeps to a third of nsmax: ns2 = 50 and nsmax =
  // 120 give min(49, 40) = 40.
  const int room = std::min(ns2 - 1, nsmax / 3);
  OPSPL4(sec, els, npt);
  split_at_partners(sec, els, room);
  OPTKIN(sec, els, room);
}

}  // namespace op
