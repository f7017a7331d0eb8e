// Straight segments per cell: roads in z against x for both drift
// solutions, line fits in z and y, the left/right choice and the storing
// of segments with their parameters in the chamber and global frames.
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "fortran/format.hpp"
#include "fortran/units.hpp"
#include "framework/blocks.hpp"
#include "framework/framework.hpp"
#include "tracking/central/cz/cz.hpp"
#include "tracking/central/cz/detail/links.hpp"
#include "zebra/zebra.hpp"
#include "fortran/job_state.hpp"

namespace {

using fortran::I;

using cz::detail::lq;
int gbank(int g) { return lq(CZLINT.I(cz::kLCZDI), g); }
float hq(int g, int link, int h) { return Q(LQ(gbank(g) - link) + h); }
// Hit arrays are reached by link and hit number, counted from 1. As used here, links 1 and 2 are x
// and y, 4 and 5 the z of the two solutions, 3 the chosen z, 6 and 7 the y and z errors, 13 the
// wire, 14 the segment mark, 16 the use state, 17 the chosen solution and 19 the companion hit.
// The returned reference points into the ZEBRA store and must not be kept across a booking.
int32_t& hi(int g, int link, int h) { return IQ(LQ(gbank(g) - link) + h); }

struct Consts {
  bool loaded = false;
  int nzhmin = 0, nyhmin = 0;
  float zdel = 0, tanmax = 0, chizmx = 0, chiymx = 0, resymx = 0;
  bool road = false, roa3 = false, mplx = false;
  float chirat[8] = {}, szlo[8] = {}, szhi[8] = {};
};
Consts& consts() {
  static Consts c;
  return c;
}
// The cards are read once and kept until cz_reset_segment_state. The last three arrays hold one
// limit per cell for cells 1-8.
const Consts& load() {
  Consts& c = consts();
  if (c.loaded) return c;
  c.loaded = true;
  c.nzhmin = static_cast<int>(cz::card(cz::kRoad, 1));
  c.nyhmin = static_cast<int>(cz::card(cz::kRoad, 2));
  c.zdel = cz::card(cz::kRoad, 3);
  c.tanmax = cz::card(cz::kRoad, 4);
  c.chizmx = cz::card(cz::kRoad, 5);
  c.chiymx = cz::card(cz::kRoad, 6);
  c.resymx = cz::card(cz::kRoad, 8);
  const std::string patr = cz::card_text(cz::kPatr, 1);
  c.road = patr == "ROAD" || patr == "ROA3";
  c.roa3 = patr == "ROA3";
  c.mplx = cz::card(cz::kMplx, 1) > 0;
  for (int i = 0; i < 8; ++i) {
    c.chirat[i] = cz::card(cz::kRlam, 1 + i);
    c.szlo[i] = cz::card(cz::kRlam, 9 + i);
    c.szhi[i] = cz::card(cz::kRlam, 17 + i);
  }
  return c;
}

// Takes the length from CZCA when that bank exists, else from CZGO; without either it is 0.
float wire_length() {
  const int lca = CZLINK.I(cz::kCZCA);
  if (lca > 0) return Q(lca + 1);
  const int lgo = CZLINK.I(cz::kCZGO);
  return lgo > 0 ? Q(lgo + 2) : 0.0f;
}

// The line is y = a x + b, and cov holds the variance of a, the variance of b and their
// covariance, in this order. The large starting chi2 marks a fit that has not been made.
struct Fit {
  float a = 0, b = 0, cov[3] = {}, chi2 = 999999;
  std::vector<float> res;
  int ny = 0;  // hits with a y measurement (y fits)
};

}  // namespace

void cz_reset_segment_state() { consts() = Consts{}; }
XTAVO_JOB_RESET(cz_reset_segment_state, kProcessor)

// Weighted straight-line fit y = a x + b.
void LINFIT(int n, const float* x, const float* y, const float* ey, int iopt, float* res, float& a, float& b,
            float cov[3], float& chi2, int& ierr) {
  // The error code stays at 1 until the last line, so any early return reports failure; a and b
  // may already be overwritten by then.
  ierr = 1;
  double s = 0, sx = 0, sxx = 0, sy = 0, sxy = 0;
  int used = 0;
  for (int i = 0; i < n; ++i) {
    // A point without a usable error, NaN included, takes no part in the sums and has residual 0.
    if (!(ey[i] > 1e-6f)) continue;
    const double w = 1.0 / (static_cast<double>(ey[i]) * ey[i]);
    s += w, sx += w * x[i], sxx += w * x[i] * x[i], sy += w * y[i], sxy += w * x[i] * y[i];
    ++used;
  }
  const double d = s * sxx - sx * sx;
  // Three points are needed because two leave no degree of freedom and chi2 is divided by used -
  // 2. A tiny determinant means the points share nearly one x.
  if (n <= 2 || used < 3 || d < 1e-6) return;
  a = static_cast<float>((s * sxy - sx * sy) / d);
  b = static_cast<float>((sxx * sy - sx * sxy) / d);
  cov[0] = static_cast<float>(s / d), cov[1] = static_cast<float>(sxx / d), cov[2] = static_cast<float>(-sx / d);
  double c2 = 0;
  for (int i = 0; i < n; ++i) {
    res[i] = 0;
    if (!(ey[i] > 1e-6f)) continue;
    double r = y[i] - a * x[i] - b;
    c2 += (r / ey[i]) * (r / ey[i]);
    if (iopt != 0) {
      // v is the variance of the line at this point. The line is drawn towards its own points, so
      // the residual is enlarged until its expected spread equals the point's error. For three
      // equal errors at x = -1, 0, 1 the middle point has v / e2 = 1/3 and its residual is divided
      // by 0.816. chi2 uses the residual before this.
      const double v = x[i] * x[i] * cov[0] + cov[1] + 2 * x[i] * cov[2];
      const double e2 = static_cast<double>(ey[i]) * ey[i];
      // Here the line follows the point completely and its residual says nothing, so the fit
      // counts as failed.
      if (v >= e2) return;
      r /= std::sqrt(1 - v / e2);
    }
    res[i] = static_cast<float>(r);
  }
  chi2 = static_cast<float>(c2 / (used - 2));
  ierr = 0;
}

namespace {

// The z fit of one solution's hits (in wire order).
bool fit_z(int g, const std::vector<int>& hits, int sol, Fit& f) {
  const int n = static_cast<int>(hits.size());
  std::vector<float> x(n), z(n), e(n);
  for (int i = 0; i < n; ++i) {
    x[i] = hq(g, 1, hits[i]);
    z[i] = hq(g, sol == 1 ? 4 : 5, hits[i]);
    e[i] = hq(g, 7, hits[i]);
  }
  f.res.assign(n, 0);
  int ierr = 1;
  LINFIT(n, x.data(), z.data(), e.data(), 1, f.res.data(), f.a, f.b, f.cov, f.chi2, ierr);
  // The large value makes a failed solution lose in CZSRLR and in the comparison of candidates.
  if (ierr != 0) f.chi2 = 999999;
  return ierr == 0;
}

// The y fit, dropping the y of hits whose residual is too large.
bool fit_y(int g, const std::vector<int>& hits, Fit& f) {
  const Consts& c = load();
  const int n = static_cast<int>(hits.size());
  std::vector<float> x(n), y(n), e(n);
  std::vector<bool> has(n);
  for (int i = 0; i < n; ++i) {
    x[i] = hq(g, 1, hits[i]);
    y[i] = hq(g, 2, hits[i]);
    e[i] = hq(g, 6, hits[i]);
    // A y of exactly 0 stands for "not measured".
    has[i] = y[i] != 0;
  }
  const float l0 = wire_length();
  f.res.assign(n, 0);
  auto refit = [&]() {
    int m = 0;
    for (int i = 0; i < n; ++i) m += has[i] ? 0 : 1;
    // Hits without y stay in the fit at y = 0 with a wide error, so the fit has enough points. The
    // error grows with their number m, so that together they weigh as much as one point spread
    // evenly over twice the wire length: for l0 = 100 and m = 2 it is 81.6 each. It is worked out
    // again as hits are dropped.
    for (int i = 0; i < n; ++i)
      if (!has[i]) y[i] = 0, e[i] = l0 * 2 * std::sqrt(static_cast<float>(m)) / std::sqrt(12.0f);
    int ierr = 1;
    LINFIT(n, x.data(), y.data(), e.data(), 1, f.res.data(), f.a, f.b, f.cov, f.chi2, ierr);
    return ierr == 0;
  };
  auto count = [&]() {
    int k = 0;
    for (bool h : has) k += h;
    return k;
  };
  // The hit with y of the largest |residual| (over its error when norm).
  auto worst = [&](bool norm) {
    int w = -1;
    float big = -1;
    for (int i = 0; i < n; ++i) {
      if (!has[i]) continue;
      const float v = std::fabs(norm ? f.res[i] / e[i] : f.res[i]);
      if (v > big) big = v, w = i;
    }
    return std::pair{w, big};
  };
  if (!refit()) return false;
  bool check_chi2 = true;
  while (true) {
    // At the minimum number of y measurements nothing more is dropped, and the fit is accepted
    // without the chi2 cut.
    if (count() <= c.nyhmin) {
      check_chi2 = false;
      break;
    }
    auto [w, big] = worst(true);
    // First pass: drop the hit with the largest residual in units of its error, refit, and go on
    // until the worst is within resymx.
    if (big <= c.resymx) break;
    has[w] = false;
    if (!refit()) return false;
  }
  if (check_chi2 && f.chi2 > c.chiymx) {
    // Second pass, for a chi2 still too large: hits now go by plain residual. The number of tries
    // keeps at least nyhmin measurements.
    int tries = count() - c.nyhmin;
    if (tries <= 0) return false;
    while (f.chi2 > c.chiymx) {
      if (tries-- <= 0) return false;
      has[worst(false).first] = false;
      if (!refit()) return false;
    }
  }
  for (int i = 0; i < n; ++i)
    if (!has[i]) f.res[i] = 0;
  f.ny = 0;
  // Dropped hits were given residual 0 just above, so the hits with a residual are those still
  // measuring y.
  for (int i = 0; i < n; ++i) f.ny += f.res[i] != 0 ? 1 : 0;
  return true;
}

}  // namespace

// Left/right choice: 1 right, 2 left, 0 none.
int CZSRLR(int cell, int n1, int n2, float c1, float c2, float s1, float s2) {
  const Consts& c = load();
  // No choice is possible when neither solution has hits or both exceed the chi2 limit.
  if ((n1 == 0 && n2 == 0) || (c1 > c.chizmx && c2 > c.chizmx)) return 0;
  int s = 0;
  // With equal numbers of hits the smaller chi2 wins. Otherwise the solution with more hits is
  // taken if its chi2 passes, and the shorter one only when the longer fails.
  if (n1 == n2) {
    s = c1 <= c2 ? 1 : 2;
  } else {
    const int more = n1 > n2 ? 1 : 2, other = 3 - more;
    const float cm = more == 1 ? c1 : c2, co = more == 1 ? c2 : c1;
    const int no = more == 1 ? n2 : n1;
    if (cm <= c.chizmx)
      s = more;
    else if (no > 0 && co <= c.chizmx)
      s = other;
  }
  const int type = CRO.I(cro::header(hword::kDat));
  // For these two data types a close decision can be turned over by the slope. The winner had the
  // smaller chi2, so the ratio is at most 1: with 0.9 against 1.0 and a limit of 0.8, a slope
  // inside the cell's window switches to the other solution. Cells outside 1-8 have no limits and
  // keep the first choice.
  if (s != 0 && n1 == n2 && (type == 1 || type == 6) && cell >= 1 && cell <= 8) {
    const float cs = s == 1 ? c1 : c2, co = s == 1 ? c2 : c1, slope = s == 1 ? s1 : s2;
    if (co > 0 && cs / co > c.chirat[cell - 1] && slope >= c.szlo[cell - 1] && slope < c.szhi[cell - 1]) s = 3 - s;
  }
  return s;
}

namespace {

// Index 0 or 1 is the drift solution, while s holds the choice as 1 or 2, so the chosen entries
// are at s - 1.
struct Candidate {
  std::vector<int> hits[2];
  Fit z[2], y[2];
  int s = 0;
};

// A hit is free while it is on no segment and has not been blocked by store through its companion
// (state -1).
bool free_hit(int g, int h) { return hi(g, 14, h) == 0 && hi(g, 16, h) >= 0; }

// The list is built afresh on each call, so hits taken by a segment just stored are missing from
// the next pass.
std::vector<int> wire_hits(int g, int w) {
  std::vector<int> r;
  const int ldg = gbank(g);
  const int n = IQ(ldg + 1);
  for (int h = 1; h <= n; ++h)
    if (hi(g, 13, h) == w && free_hit(g, h)) r.push_back(h);
  return r;
}

// Segment parameters in the chamber frame from the two fits.
void params(const Fit& fy, const Fit& fz, float p[27]) {
  for (int i = 0; i < 27; ++i) p[i] = 0;
  const double a = fy.a, b = fz.a;
  // The direction (1, a, b) is scaled to unit length, and the point is where the line crosses x =
  // 0. Slopes a = 0 and b = 1 give (0.707, 0, 0.707).
  const double l = 1 / std::sqrt(1 + a * a + b * b), m = a * l, nn = b * l;
  p[0] = 0, p[1] = fy.b, p[2] = fz.b, p[3] = static_cast<float>(l), p[4] = static_cast<float>(m),
  p[5] = static_cast<float>(nn);
  const double dla = -a * l * l * l, dlb = -b * l * l * l;
  // Derivatives of x0, y0, z0, l, m, n (rows) by y slope, y intercept, z slope and z intercept
  // (columns). Row 1 is zero because x0 is fixed.
  const double j[6][4] = {{0, 0, 0, 0},      {0, 1, 0, 0},          {0, 0, 0, 1}, {dla, 0, dlb, 0},
                          {l + a * dla, 0, a * dlb, 0}, {b * dla, 0, l + b * dlb, 0}};
  // The y and z fits are independent, so the blocks between them are zero.
  const double cu[4][4] = {{fy.cov[0], fy.cov[2], 0, 0},
                           {fy.cov[2], fy.cov[1], 0, 0},
                           {0, 0, fz.cov[0], fz.cov[2]},
                           {0, 0, fz.cov[2], fz.cov[1]}};
  // The 21 elements of the lower triangle, by rows, follow the six parameters; turn_covariance
  // relies on this order.
  int k = 6;
  for (int r = 0; r < 6; ++r)
    for (int c = 0; c <= r; ++c) {
      double v = 0;
      for (int u = 0; u < 4; ++u)
        for (int w = 0; w < 4; ++w) v += j[r][u] * cu[u][w] * j[c][w];
      p[k++] = static_cast<float>(v);
    }
}

void summary(int l, int k, int sol, const std::vector<int>& hits, const Fit& fz, const Fit& fy) {
  // Segments take 33 words each, counted from k = 1, so segment 2 fills words 34-66. An empty
  // solution leaves its words zero.
  const int o = l + 33 * (k - 1);
  for (int i = 1; i <= 33; ++i) IQ(o + i) = 0;
  if (hits.empty()) return;
  IQ(o + 1) = static_cast<int>(hits.size());
  IQ(o + 2) = fy.ny;
  IQ(o + 3) = sol;
  for (std::size_t i = 0; i < hits.size() && i < 6; ++i) IQ(o + 4 + static_cast<int>(i)) = hits[i];
  Q(o + 10) = fz.chi2, Q(o + 11) = fy.chi2, Q(o + 12) = fz.a, Q(o + 13) = fz.b;
  Q(o + 14) = fz.cov[0], Q(o + 15) = fz.cov[1], Q(o + 16) = fz.cov[2];
  Q(o + 17) = fy.a, Q(o + 18) = fy.b, Q(o + 19) = fy.cov[0], Q(o + 20) = fy.cov[1], Q(o + 21) = fy.cov[2];
  for (std::size_t i = 0; i < hits.size() && i < 6; ++i) {
    Q(o + 22 + static_cast<int>(i)) = i < fz.res.size() ? fz.res[i] : 0;
    Q(o + 28 + static_cast<int>(i)) = i < fy.res.size() ? fy.res[i] : 0;
  }
}

// Enters the chosen candidate in the group's segment banks, updates the event totals and marks the
// hits as taken. It returns false when the group already has 50 segments, and search must then
// stop.
bool store(int g, Candidate& cd) {
  const int ldg0 = gbank(g);
  const int key = IQ(CZLINT.I(cz::kLCZDI) + 1 + g);
  // The key packs chamber and cell in its last digits: 1123 gives ich = 12 and icell = 3.
  const int ich = (key % 1000) / 10, icell = key % 10;
  int lsg = lq(CZLINT.I(cz::kLCZSE), g);
  (void)ldg0;
  if (IQ(lsg + 1) == 0 && lq(lsg, 1) == 0) CZSBOK(g);
  // CZSBOK may move banks, so the address is fetched again.
  lsg = lq(CZLINT.I(cz::kLCZSE), g);
  if (IQ(lsg + 1) >= 50) {
    REPORT("CZSSTO", 1, Severity::info, fortran::format(" Maximum no. segments exceeded in group", I(3, g)));
    return false;
  }
  const int s = cd.s, o = 3 - s;
  const std::vector<int>& hits = cd.hits[s - 1];
  // Word 1 counts the segments and the next 50 hold their numbers of hits; finish uses the words
  // behind for the start positions, which is why the bank has 101 words.
  const int k = ++IQ(lsg + 1);
  IQ(lsg + 1 + k) = static_cast<int>(hits.size());
  const int lse = CZLINT.I(cz::kLCZSE);
  const int ng = IQ(lse + 4);
  IQ(lse + 1) += 1;
  IQ(lse + 2) += static_cast<int>(hits.size());
  IQ(lse + 4 + g) += 1;
  // Behind four header words come three blocks of ng counters, for segments, used hits and unused
  // hits, and then the list of segments as 1000 g + k. Segment 2 of group 5 is entered as 5002.
  IQ(lse + 3 * ng + 4 + IQ(lse + 1)) = 1000 * g + k;
  IQ(lse + ng + 4 + g) += static_cast<int>(hits.size());
  const int lsa = LQ(lsg - 1);
  int used = 0;
  // The hits of earlier segments are added up to find where this segment's hit list begins.
  for (int j = 1; j < k; ++j) used += IQ(lsg + 1 + j);
  for (std::size_t i = 0; i < hits.size() && used + static_cast<int>(i) < 300; ++i)
    IQ(lsa + used + 1 + static_cast<int>(i)) = 1000 * g + hits[i];
  // Parameters in both frames, chosen and other solution.
  for (int which = 0; which < 2; ++which) {
    // The chosen solution goes to links 3 (chamber frame) and 4 (global frame), the other to 5 and
    // 6. A solution without hits stores 27 zeros, so the spacing by k holds.
    const int sol = which == 0 ? s : o;
    float pd[27] = {}, pm[27] = {};
    if (!cd.hits[sol - 1].empty()) {
      params(cd.y[sol - 1], cd.z[sol - 1], pd);
      CZSDTM(ich, icell, pd, pm);
    }
    const int ld = LQ(lsg - (which == 0 ? 3 : 5)), lm = LQ(lsg - (which == 0 ? 4 : 6));
    for (int i = 0; i < 27; ++i) Q(ld + 27 * (k - 1) + 1 + i) = pd[i], Q(lm + 27 * (k - 1) + 1 + i) = pm[i];
  }
  summary(LQ(lsg - 7), k, s, hits, cd.z[s - 1], cd.y[s - 1]);
  summary(LQ(lsg - 8), k, o, cd.hits[o - 1], cd.z[o - 1], cd.y[o - 1]);
  bool bad = false;
  for (int h : hits) {
    // The mark is nonzero, which takes the hit out of free_hit: segment 3 with solution 2 gives
    // 32.
    hi(g, 14, h) = 10 * k + s;
    hi(g, 17, h) = s;
    Q(LQ(gbank(g) - 3) + h) = hq(g, s == 1 ? 4 : 5, h);
    Q(LQ(gbank(g) - 10) + h) = hq(g, s == 1 ? 11 : 12, h);
    if (hi(g, 16, h) == 0) hi(g, 16, h) = 1;
    const int lo = lq(gbank(g), 19);
    if (lo <= 0) continue;
    // The companion is given as 1000 * group + hit, possibly in another group. Setting its state
    // to -1 stops it from being used a second time.
    const int v = IQ(lo + h), g2 = v / 1000, h2 = v % 1000;
    if (v == 0) continue;
    if (gbank(g2) <= 0 || h2 < 1 || h2 > IQ(gbank(g2) + 1)) {
      bad = true;
      continue;
    }
    hi(g2, 16, h2) = -1;
  }
  if (bad) REPORT("CZSSTO", 2, Severity::warning, " Data in CZDO points to invalid hit address");
  return true;
}

// Road search for segments of nhit hits between wire pairs of group g
// (three: the three-hit search on wires 1-3).
void search(int nhit, int g, bool three) {
  const Consts& c = load();
  const int key = IQ(CZLINT.I(cz::kLCZDI) + 1 + g);
  const int icell = key % 10;
  // Outer wires are tried from the widest pair inwards. For nhit = 5 the pairs are 1-6, 1-5 and
  // 2-6, as narrower ones cannot hold five wires.
  for (int w1 = 1; w1 <= (three ? 1 : 7 - nhit); ++w1) {
    for (int w2 = three ? 3 : 6; w2 >= w1 + nhit - 1; --w2) {
      // One pass stores the best candidate of this wire pair; the hits are then taken and the pair
      // is tried again until nothing is left.
      while (true) {
        float best = 1000000;
        Candidate win;
        bool found = false;
        const std::vector<int> ha = wire_hits(g, w1), hb = wire_hits(g, w2);
        if (ha.empty() || hb.empty()) break;
        for (int a : ha) {
          for (int b : hb) {
            const float xa = hq(g, 1, a), xb = hq(g, 1, b);
            if (xb == xa) {
              REPORT("CZSGM1", 1, Severity::error, " Wire spacing is equal to zero");
              continue;
            }
            const float sl[2] = {(hq(g, 4, b) - hq(g, 4, a)) / (xb - xa), (hq(g, 5, b) - hq(g, 5, a)) / (xb - xa)};
            // The pair is given up only when both solutions are too steep; one acceptable slope
            // keeps both going.
            if (std::fabs(sl[0]) > c.tanmax && std::fabs(sl[1]) > c.tanmax) continue;
            Candidate cd;
            for (int s = 0; s < 2; ++s) cd.hits[s] = {a};
            bool dropped = false;
            std::vector<int> mid[2];
            for (int w = w1 + 1; w < w2 && !dropped; ++w) {
              const std::vector<int> hw = wire_hits(g, w);
              if (hw.empty()) continue;
              bool any = false;
              for (int s = 0; s < 2; ++s) {
                const int zl = s == 0 ? 4 : 5;
                int pick = 0;
                float dbest = 0;
                for (int h : hw) {
                  // Distance in z from the straight line between the two outer hits. Each solution
                  // picks its own nearest hit within zdel on a wire, so the two lists can differ.
                  const float d = std::fabs(hq(g, zl, a) + sl[s] * (hq(g, 1, h) - xa) - hq(g, zl, h));
                  if (d <= c.zdel && (pick == 0 || d < dbest)) pick = h, dbest = d;
                }
                if (pick) cd.hits[s].push_back(pick), any = true;
              }
              const int most = static_cast<int>(std::max(cd.hits[0].size(), cd.hits[1].size())) + 1;
              // Stops early when the target is out of reach, counting the end hit and one hit for
              // each wire still to come. For nhit = 5 on wires 1-6 with no match on 2 and 3, that
              // is 2 + 2 = 4.
              if (!any && most + (w2 - 1 - w) < nhit) dropped = true;
            }
            if (dropped) continue;
            int cnt[2];
            for (int s = 0; s < 2; ++s) {
              cd.hits[s].push_back(b);
              cnt[s] = static_cast<int>(cd.hits[s].size());
              // The three-hit search asks for exactly three hits in place of the minimum.
              if (three ? cnt[s] != 3 : cnt[s] < c.nzhmin) cnt[s] = 0;
            }
            if (cnt[0] < nhit && cnt[1] < nhit) continue;
            bool ok[2];
            for (int s = 0; s < 2; ++s) {
              ok[s] = cnt[s] > 0 && fit_z(g, cd.hits[s], s + 1, cd.z[s]);
              // With its count at 0 a failed solution cannot win in CZSRLR, and its hits are
              // cleared below so that store writes zeros for it.
              if (!ok[s]) cnt[s] = 0, cd.z[s].chi2 = 999999;
            }
            if (!ok[0] && !ok[1]) continue;
            cd.s = CZSRLR(icell, cnt[0], cnt[1], cd.z[0].chi2, cd.z[1].chi2, cd.z[0].a, cd.z[1].a);
            if (cd.s == 0) continue;
            for (int s = 0; s < 2; ++s)
              if (cnt[s] == 0) cd.hits[s].clear();
            const int si = cd.s - 1, oi = 1 - si;
            // The chosen solution must also pass the y fit, whereas a failed y fit of the other
            // solution only leaves its y part empty.
            if (!fit_y(g, cd.hits[si], cd.y[si])) continue;
            if (cd.z[si].chi2 <= best) {
              best = cd.z[si].chi2;
              if (!cd.hits[oi].empty()) {
                // y does not depend on the drift solution, so equal hit lists share one fit.
                if (cd.hits[oi] != cd.hits[si]) {
                  if (!fit_y(g, cd.hits[oi], cd.y[oi])) cd.y[oi] = Fit{};
                } else {
                  cd.y[oi] = cd.y[si];
                }
              }
              win = cd;
              found = true;
            }
          }
        }
        // Even the best candidate is refused when its z chi2 is above 1000.
        if (!found || best > 1000) break;
        // A full group ends the search: the same candidate would come back for ever.
        if (!store(g, win)) return;
      }
    }
  }
}

// Closes a group: releases marks, writes the start of each segment's hit list, lists the unused
// hits and trims the banks. No segment can be added afterwards, as the banks no longer have room
// for it.
void finish(int g) {
  const Consts& c = load();
  const int lse = CZLINT.I(cz::kLCZSE);
  const int ng = IQ(lse + 4);
  const int ldg = gbank(g);
  if (ldg <= 0) return;
  const int n = IQ(ldg + 1);
  if (c.mplx) {
    for (int h = 1; h <= n; ++h) {
      // Hits with state 1 but no segment are set free again together with their companions, so
      // that both can enter the list of unused hits.
      if (hi(g, 14, h) != 0 || hi(g, 16, h) != 1) continue;
      hi(g, 16, h) = 0;
      const int lo = lq(gbank(g), 19);
      const int v = lo > 0 ? IQ(lo + h) : 0, g2 = v / 1000, h2 = v % 1000;
      if (v == 0) continue;
      if (gbank(g2) <= 0 || h2 < 1 || h2 > IQ(gbank(g2) + 1)) break;
      hi(g2, 16, h2) = 0;
    }
  }
  int lsg = lq(CZLINT.I(cz::kLCZSE), g);
  if (lsg <= 0) return;
  const int k = IQ(lsg + 1);
  int before = 1;
  for (int j = 1; j <= k; ++j) {
    // Start positions are running sums from 1: segments of 6, 5 and 4 hits start at 1, 7 and 12,
    // and before ends at 16, one more than the total.
    IQ(lsg + 1 + k + j) = before;
    before += IQ(lsg + 1 + j);
  }
  int32_t l = 0;
  MZBOOK(ixevent(), l, LQ(CZLINT.I(cz::kLCZSE) - g), -2, "CZSU", 0, 0, 300, 2, 0);
  int nu = 0;
  for (int h = 1; h <= n && nu < 300; ++h)
    if (hi(g, 14, h) == 0 && hi(g, 16, h) == 0) IQ(l + ++nu) = h;
  IQ(CZLINT.I(cz::kLCZSE) + 3) += nu;
  IQ(CZLINT.I(cz::kLCZSE) + 2 * ng + 4 + g) += nu;
  // Trim the group's segment banks to what they hold.
  const int ix = ixstor();
  lsg = LQ(CZLINT.I(cz::kLCZSE) - g);
  // Entry 0 is the group bank itself, the others its links 1-8. Two segments with 6 and 5 hits
  // need 5 words, 11 hit entries, 54 words per parameter bank and 66 per summary.
  const int sizes[9] = {2 * k + 1, before - 1, nu, 27 * k, 27 * k, 27 * k, 27 * k, 33 * k, 33 * k};
  for (int link = 0; link <= 8; ++link) {
    // The address is taken anew for each bank, because the push before it may have moved things.
    int32_t lb = link == 0 ? LQ(CZLINT.I(cz::kLCZSE) - g) : lq(LQ(CZLINT.I(cz::kLCZSE) - g), link);
    if (lb > 0 && IQ(lb - 1) > sizes[link]) MZPUSH(ix, lb, 0, sizes[link] - IQ(lb - 1), "I");
  }
}

}  // namespace

namespace {

// Words 7-27 of a segment's parameters (the covariance of the point and the
// direction, the lower triangle by rows) turned about z: R C R^T with R the
// block {{c, s, 0}, {-s, c, 0}, {0, 0, 1}} for the point and again for the
// direction, each element summed in the order of the full product. The
// terms of R's fixed zeros are +-0 and leave such a sum as it is while every
// number is finite: they are left out then, and the full product is taken
// otherwise (its infinities and NaNs reach the elements they reach).
void turn_covariance(float c, float s, const float* in, float* out) {
  double r[6][6] = {};
  for (int b = 0; b < 6; b += 3) r[b][b] = c, r[b][b + 1] = s, r[b + 1][b] = -s, r[b + 1][b + 1] = c, r[b + 2][b + 2] = 1;
  double m[6][6];
  bool finite = std::isfinite(c) && std::isfinite(s);
  int k = 6;
  for (int i = 0; i < 6; ++i)
    for (int j = 0; j <= i; ++j) finite = finite && std::isfinite(in[k]), m[i][j] = m[j][i] = in[k++];
  // The columns of row i of R that are not fixed zeros, in order.
  static constexpr int kFrom[6] = {0, 0, 2, 3, 3, 5}, kTo[6] = {2, 2, 3, 5, 5, 6};
  k = 6;
  for (int i = 0; i < 6; ++i)
    for (int j = 0; j <= i; ++j) {
      double v = 0;
      if (finite) {
        for (int u = kFrom[i]; u < kTo[i]; ++u)
          for (int w = kFrom[j]; w < kTo[j]; ++w) v += r[i][u] * m[u][w] * r[j][w];
      } else {
        for (int u = 0; u < 6; ++u)
          for (int w = 0; w < 6; ++w) v += r[i][u] * m[u][w] * r[j][w];
      }
      out[k++] = static_cast<float>(v);
    }
}

}  // namespace

// Takes a segment from the chamber to the global frame. The point goes through CZDTOM, the
// direction and the covariance are only turned.
void CZSDTM(int ich, int icell, const float pd[27], float pm[27]) {
  const float o[3] = {0, 0, 0}, ex[3] = {1, 0, 0};
  float g0[3] = {0, 0, 0}, gx[3] = {0, 0, 0};
  CZDTOM(o, ich, icell, g0);
  CZDTOM(ex, ich, icell, gx);
  // Cosine and sine come from the images of the origin and of a unit step in x, so the turn agrees
  // with what CZDTOM does. Images (10, 0) and (10, 1) give c = 0 and s = 1, and the direction (1,
  // 0, 0) becomes (0, 1, 0).
  const float c = gx[0] - g0[0], s = gx[1] - g0[1];
  float pt[3] = {pd[0], pd[1], pd[2]}, gp[3] = {pd[0], pd[1], pd[2]};
  CZDTOM(pt, ich, icell, gp);
  pm[0] = gp[0], pm[1] = gp[1], pm[2] = gp[2];
  pm[3] = c * pd[3] - s * pd[4], pm[4] = s * pd[3] + c * pd[4], pm[5] = pd[5];
  // turn_covariance has +s in its first row while the direction above uses -s there, hence the
  // changed sign; CZSMTD, turning back, passes s itself.
  turn_covariance(c, -s, pd, pm);
}

// Runs the road search over the clusters of the event. It needs the hit groups and the cluster
// bank to be present, and returns without booking anything when either is empty.
void CZSFND() {
  const Consts& c = load();
  // The event's own banks, whatever the link area held before.
  CZLINT.I(cz::kLCZDI) = lq(RCLINK.I(lk::kCZ), 1);
  CZLINT.I(cz::kLCZSE) = lq(RCLINK.I(lk::kCZ), 2);
  CZLINT.I(cz::kLCZGM) = lq(RCLINK.I(lk::kCZ), 4);
  const int ldi = CZLINT.I(cz::kLCZDI), lgm = CZLINT.I(cz::kLCZGM);
  if (ldi <= 0 || IQ(ldi + 1) <= 0 || lgm <= 0 || IQ(lgm + 1) <= 0 || RCLINK.I(lk::kCZ) <= 0) return;
  const int ng = IQ(ldi + 1);
  if (CZLINT.I(cz::kLCZSE) <= 0) {
    int32_t l = 0;
    // Four header words, three counters per group and room for 50 list entries per group: 534
    // words for 10 groups. The surplus is cut at the end.
    MZBOOK(ixevent(), l, RCLINK.I(lk::kCZ), -2, "CZSE", ng, ng, 53 * ng + 4, 2, 0);
    CZLINT.I(cz::kLCZSE) = l;
    IQ(l + 4) = ng;
  }
  const int lct = CZLINK.I(cz::kCZCT);
  const int ngpc = std::clamp(lct > 0 ? IQ(lct + 12) : 1, 1, 4);
  const int nclu = IQ(CZLINT.I(cz::kLCZGM) + 1);
  for (int j = 1; j <= nclu; ++j) {
    std::vector<int> groups;
    for (int r = 1; r <= ngpc; ++r) {
      // Clusters take ngpc words each behind the count: with 3 groups per cluster, cluster 2
      // begins at word 5. Words beyond the bank and group numbers out of range are passed over.
      const int w = 1 + (j - 1) * ngpc + r;
      const int g = w <= IQ(CZLINT.I(cz::kLCZGM) - 1) ? IQ(CZLINT.I(cz::kLCZGM) + w) : 0;
      if (g >= 1 && g <= ng) groups.push_back(g);
    }
    auto free_count = [&](int g) {
      const int lse = CZLINT.I(cz::kLCZSE);
      // Hits of the group minus those on its segments. Blocked companions are still counted, so
      // this is an upper limit used to save a useless search; wire_hits makes the exact selection.
      return IQ(gbank(g) + 1) - IQ(lse + IQ(lse + 4) + 4 + g);
    };
    // The longest segments are sought first, and in all groups of the cluster before a shorter
    // length is tried. A short segment thus cannot block, through companions, hits that a longer
    // one in another group needs.
    for (int nhit = 6; nhit >= c.nzhmin && nhit >= 1; --nhit)
      for (int g : groups) {
        if (lq(CZLINT.I(cz::kLCZSE), g) <= 0) {
          int32_t l = 0;
          MZBOOK(ixevent(), l, CZLINT.I(cz::kLCZSE), -g, "CZSG", 8, 8, 101, 2, 0);
        }
        if (free_count(g) >= nhit && c.road) search(nhit, g, false);
      }
    if (c.roa3)
      for (int g : groups)
        if (lq(CZLINT.I(cz::kLCZSE), g) > 0 && free_count(g) > 2) search(3, g, true);
    // Left until the whole cluster has been searched, since companions link hits of different
    // groups and a later store can still change their state.
    for (int g : groups) finish(g);
  }
  const int lse = CZLINT.I(cz::kLCZSE);
  // For 10 groups and 7 segments 41 words remain.
  const int want = 3 * ng + IQ(lse + 1) + 4;
  if (IQ(lse - 1) > want) MZPUSH(ixstor(), CZLINT.I(cz::kLCZSE), 0, want - IQ(lse - 1), "I");
}

// The reverse of CZSDTM: the same c and s are derived from CZDTOM, but the direction is turned by
// the transposed matrix and the point goes through CZMTOD.
void CZSMTD(int ich, int icell, const float pm[27], float pd[27]) {
  const float o[3] = {0, 0, 0}, ex[3] = {1, 0, 0};
  float g0[3] = {0, 0, 0}, gx[3] = {0, 0, 0};
  CZDTOM(o, ich, icell, g0);
  CZDTOM(ex, ich, icell, gx);
  const float c = gx[0] - g0[0], s = gx[1] - g0[1];
  const float gp[3] = {pm[0], pm[1], pm[2]};
  float p[3] = {pm[0], pm[1], pm[2]};
  CZMTOD(gp, ich, icell, 1, p);
  pd[0] = p[0], pd[1] = p[1], pd[2] = p[2];
  pd[3] = c * pm[3] + s * pm[4], pd[4] = -s * pm[3] + c * pm[4], pd[5] = pm[5];
  turn_covariance(c, s, pm, pd);
}

// Prints the segments of group igrp, or of all groups when it is 0. The hit coordinates are read
// through the link area, which must still point to this event's hit banks as CZSFND left it.
void CZSPR(int igrp, int) {
  const int lse = lq(RCLINK.I(lk::kCZ), 2);
  const int ldi = lq(RCLINK.I(lk::kCZ), 1);
  if (lse <= 0 || ldi <= 0) return;
  const int unit = CRO.I(cro::kPrintUnit);
  auto line = [&](const std::string& t) { fortran::uwrite_line(unit, t); };
  using fortran::F;
  line("");
  line("");
  line(fortran::format("   **************   CZ segments for EVENT", I(5, CRO.I(cro::kEventsRead)), "   of RUN",
                       I(5, CRO.I(cro::kRun)), "   *************"));
  const int nseg = IQ(lse + 1), ng = IQ(lse + 4);
  bool any = false;
  for (int i = 1; i <= nseg; ++i) {
    // An entry such as 5002 splits into group 5 and segment 2; entries that do not match a stored
    // segment are left out.
    const int entry = IQ(lse + 3 * ng + 4 + i), g = entry / 1000, k = entry % 1000;
    if (igrp != 0 && g != igrp) continue;
    const int lsg = lq(lse, g);
    if (lsg <= 0 || k < 1 || k > IQ(lsg + 1)) continue;
    any = true;
    const int key = IQ(ldi + 1 + g), ich = (key % 1000) / 10, icell = key % 10;
    line("");
    line("   Seg   Pan    Cell  Grp  Hits");
    line(fortran::format(I(6, i), I(6, ich), I(6, icell), I(6, g), I(6, IQ(lsg + 1 + k))));
    line("             X0       Y0       Z0       L       M       N     PHI");
    for (int link : {3, 4}) {
      const int o = LQ(lsg - link) + 27 * (k - 1);
      std::string t = link == 3 ? "   DRS " : "   MRS ";
      for (int w = 1; w <= 3; ++w) t += fortran::format(F(9, 2, Q(o + w)));
      for (int w = 4; w <= 6; ++w) t += fortran::format(F(8, 4, Q(o + w)));
      // PHI is the angle of the direction in the x-y plane, in radians, from its m and l
      // components.
      t += fortran::format(F(8, 4, std::atan2(Q(o + 5), Q(o + 4))));
      line(t);
    }
    line("    Hit     X-DRS    Y-DRS    Z-DRS    X-MRS    Y-MRS    Z-MRS");
    const int lsf = LQ(lsg - 7) + 33 * (k - 1);
    for (int h = 0; h < IQ(lsf + 1) && h < 6; ++h) {
      const int hit = IQ(lsf + 4 + h);
      // The z printed is the one store copied for the chosen solution; the global coordinates are
      // worked out here for the print.
      const float p[3] = {hq(g, 1, hit), hq(g, 2, hit), hq(g, 3, hit)};
      float m[3] = {0, 0, 0};
      CZDTOM(p, ich, icell, m);
      line(fortran::format(I(6, hit), "  ", F(9, 2, p[0]), F(9, 2, p[1]), F(9, 2, p[2]), F(9, 2, m[0]), F(9, 2, m[1]),
                           F(9, 2, m[2])));
    }
  }
  if (any) line(" " + std::string(73, '*'));
}
