// ME pattern recognition: the four projections (xz and yz at each end),
// road search for straight 2-d segments over the eight planes of a view,
// reduction of the candidates, the fit, the pointing cut, the duplicate
// decision between segments agreeing within errors, and the unused clusters.
#include <algorithm>
#include <array>
#include <cmath>
#include <set>

#include "mathlib/mathlib.hpp"
#include "muon/me/detail/meutil.hpp"

using namespace me::detail;

namespace {

// The MEMC planes of each projection, in search-list order.
constexpr int kProjPlanes[4][8] = {{2, 4, 6, 8, 9, 11, 13, 15},
                                   {1, 3, 5, 7, 10, 12, 14, 16},
                                   {18, 20, 22, 24, 25, 27, 29, 31},
                                   {17, 19, 21, 23, 26, 28, 30, 32}};

constexpr int kMaxProjClusters = 500;
constexpr int kMaxCandidates = 2000;
constexpr int kMaxUseClusters = 2000;
constexpr int kMaxGood = 200;
constexpr int kMaxUnused = 150;

// One cluster record of MEMC, addressed by its pointer.
struct Point {
  float u, s, z, ph, q;
};
Point point(int lmc, int p) { return {rw(lmc, p), rw(lmc, p + 1), rw(lmc, p + 2), rw(lmc, p + 3), rw(lmc, p + 4)}; }
inline int cluster_index(int p) { return (p - 28) / 5; }

struct Listed {
  int count = 0, plane = 0, first = 0;
  std::vector<Point> pts;  // the plane's records, read once
};

// The search of one projection: candidates in the order stored.
struct Search {
  const Listed* list = nullptr;
  float road = 0;
  bool hit2 = false;
  int first_half_max = 0;
  std::vector<std::vector<int>> cands;
  bool overflow = false;
  int overflow_code = 0;
  // search state for the current pair
  std::vector<int> order;  // list positions (0-based) of the further planes
  std::vector<int> chain;
  float m = 0, c = 0;

  bool store() {
    if (static_cast<int>(cands.size()) >= kMaxCandidates) {
      static constexpr int kCode[9] = {0, 0, 7, 6, 1, 5, 4, 3, 2};
      overflow = true;
      overflow_code = kCode[std::clamp(static_cast<int>(chain.size()), 2, 8)];
      return false;
    }
    cands.push_back(chain);
    return true;
  }
  // Depth-first extension from search position t; true when this chain
  // was stored.
  bool extend(size_t t) {
    if (chain.size() == 8) return store();
    bool child = false;
    for (size_t k = t; k < order.size() && !overflow; ++k) {
      const Listed& pl = list[order[k]];
      for (int a = 0; a < pl.count && !overflow; ++a) {
        const int p = pl.first + 5 * a;
        const Point& x = pl.pts[static_cast<size_t>(a)];
        if (std::fabs(m * x.z + c - x.u) > road) continue;
        chain.push_back(p);
        if (extend(k + 1)) child = true;
        chain.pop_back();
      }
    }
    if (overflow) return false;
    if (chain.size() >= 3) return child ? false : store();
    // The pair alone: a two-point segment across the two halves of the view.
    if (child || !hit2) return false;
    return store_pair();
  }
  int pair_planes[2] = {0, 0};
  bool store_pair() {
    const bool h1 = pair_planes[0] <= first_half_max, h2 = pair_planes[1] <= first_half_max;
    if (h1 == h2) return false;
    return store();
  }
};

// The pairs i < j of n items in search order: j from n down to 2, for each
// j first i = j - 1, then i = 1, 2, ..., j - 2; f returning false stops.
template <class F>
void pairs_in_order(int n, F f) {
  for (int j = n; j >= 2; --j)
    for (int k = 0; k < j - 1; ++k)
      if (!f(k == 0 ? j - 1 : k, j)) return;
}

void overflow(const char* name, int code) {
  REPORT("MESEG", code, Severity::warning, std::string("Too much activity in ME (") + name + "). Initiate 2nd pass?");
}

}  // namespace

int MEDUMZ(float q1, float z1, float q2, float z2) {
  using fortran::F;
  using fortran::I;
  const int i1 = fortran::nint(q1), i2 = fortran::nint(q2);
  const int p1 = me::stack_position(std::abs(i1)), p2 = me::stack_position(std::abs(i2));
  const bool in_order =
      p1 > 0 && p2 > 0 &&
      ((p1 > p2 && std::fabs(z1) - std::fabs(z2) > 1e-8f) || (p1 < p2 && std::fabs(z2) - std::fabs(z1) > 1e-8f));
  if (in_order) return 0;
  REPORT("MEDUMZ", 1, Severity::info,
         fortran::format(" Cord.pair found displaced from ideal QUAD1=", I(3, i1), " QUAD2=", I(3, i2),
                         " z1=", F(7, 2, z1), " z2=", F(7, 2, z2), "."));
  return 1;
}

void MEINDX(int32_t* indx) {
  const int lid = MELINK.I(mel::kMEID), lmc = MELINK.I(mel::kMEMC);
  const int n = std::clamp(iw(lid, 1), 0, 8);
  for (int k = 0; k < 8; ++k) {
    indx[k] = 0;
    if (k >= n) continue;
    const int plane = std::clamp(iw(lid, 10 + k), 1, 32);
    int64_t before = 0;
    for (int p = 1; p < plane; ++p) before += std::max(0, iw(lmc, p));
    indx[k] = static_cast<int32_t>(std::min<int64_t>(33 + 5 * before, 2147483647));
  }
}

void MEPATR(int& iout) {
  iout = 0;
  const int lmc = MELINK.I(mel::kMEMC);
  if (!live(lmc)) return;
  for (int iproj = 1; iproj <= 4; ++iproj) {
    int32_t lid = 0;
    int32_t sup = MELINK.I(mel::kMEMC);
    int32_t old = link(sup, iproj);
    if (live(old)) MZDROP(ixstor(), old, " ");
    MZBOOK(ixevent(), lid, sup, -iproj, "MEID", 3, 2, 25, 2, 0);
    MELINK.I(mel::kMEID) = lid;
    MELINK.I(mel::kMESH) = MELINK.I(mel::kMEUN) = MELINK.I(mel::kMESG) = 0;
    int n = 0;
    for (int plane : kProjPlanes[iproj - 1]) {
      const int count = iw(MELINK.I(mel::kMEMC), plane);
      if (count <= 0) continue;
      IQ(lid + 2 + n) = count;
      IQ(lid + 10 + n) = plane;
      ++n;
    }
    IQ(lid + 1) = n;
    int32_t indx[8];
    MEINDX(indx);
    for (int k = 0; k < 8; ++k) IQ(lid + 18 + k) = indx[k];
    int istat = 0;
    MESEG(iproj, istat);
    if (istat != 0) {
      iout = 1;
      return;
    }
  }
  int idir = 0;
  MEDIRC(idir);
  iout = std::max(iout, idir);
}

void MESEG(int iproj, int& istat) {
  using fortran::F;
  using fortran::I;
  istat = 0;
  const int lid = MELINK.I(mel::kMEID), lmc = MELINK.I(mel::kMEMC);
  if (!live(lid) || !live(lmc)) return;
  const int n = std::clamp(iw(lid, 1), 0, 8);
  if (n == 0) return;
  std::array<Listed, 8> list{};
  int64_t total = 0;
  bool outside = false;
  for (int k = 0; k < n; ++k) {
    list[k] = {std::max(0, iw(lid, 2 + k)), iw(lid, 10 + k), iw(lid, 18 + k), {}};
    total += list[k].count;
    // Usage tables and records end at cluster 2000 and at the bank's end.
    const int64_t last = static_cast<int64_t>(list[k].first) + 5LL * list[k].count - 1;
    if (list[k].count > 0 &&
        (list[k].first < 33 || last > nd(lmc) || cluster_index(static_cast<int>(last - 4)) > kMaxUseClusters))
      outside = true;
  }
  if (total > kMaxProjClusters || outside) {
    overflow("IDIM2", 1);
    istat = 1;
    return;
  }
  for (int k = 0; k < n; ++k)
    for (int a = 0; a < list[k].count; ++a) list[k].pts.push_back(point(lmc, list[k].first + 5 * a));
  // Use counts of the projection's clusters, overall and per segment length.
  static std::vector<int> use(kMaxUseClusters + 1, 0);
  static std::vector<std::array<int, 9>> use_len(kMaxUseClusters + 1, std::array<int, 9>{});
  for (int k = 0; k < n; ++k)
    for (int a = 0; a < list[k].count; ++a) {
      const int c = cluster_index(list[k].first + 5 * a);
      use[c] = 0, use_len[c] = {};
    }
  struct Segment {
    std::vector<int> ptr;  // ascending
  };
  std::vector<Segment> segs;

  if (n >= 2) {
    Search s;
    s.list = list.data();
    s.road = METUNE.R(mec::kRoad);
    s.hit2 = fortran::nint(METUNE.R(mec::kHit2)) != 0;
    s.first_half_max = iproj <= 2 ? 8 : 24;
    pairs_in_order(n, [&](int i, int j) {
      s.order.clear();
      for (int t = i - 1; t >= 1; --t) s.order.push_back(t - 1);
      for (int t = j - 1; t >= i + 1; --t) s.order.push_back(t - 1);
      for (int t = n; t >= j + 1; --t) s.order.push_back(t - 1);
      s.pair_planes[0] = list[j - 1].plane, s.pair_planes[1] = list[i - 1].plane;
      for (int a = 0; a < list[j - 1].count && !s.overflow; ++a) {
        const int pa = list[j - 1].first + 5 * a;
        const Point& A = list[j - 1].pts[static_cast<size_t>(a)];
        for (int b = 0; b < list[i - 1].count && !s.overflow; ++b) {
          const int pb = list[i - 1].first + 5 * b;
          const Point& B = list[i - 1].pts[static_cast<size_t>(b)];
          if (MEDUMZ(A.q, A.z, B.q, B.z) != 0) continue;
          float d = A.z - B.z;
          if (std::fabs(d) < 1e-10f) d = std::copysign(1e-10f, d);
          s.m = (A.u - B.u) / d;
          s.c = ((A.u + B.u) - s.m * (A.z + B.z)) / 2;
          s.chain = {pa, pb};
          s.extend(0);
        }
      }
      return !s.overflow;
    });
    if (s.overflow) {
      overflow("IDIM1", s.overflow_code);
      istat = 1;
      return;
    }
    // Reduction, longest candidates first; a candidate that repeats the
    // start of an accepted segment is a duplicate.
    std::set<std::vector<int>> prefixes;
    for (int np = n; np >= 2; --np) {
      for (const std::vector<int>& cand : s.cands) {
        if (static_cast<int>(cand.size()) != np) continue;
        std::vector<int> sorted = cand;
        std::sort(sorted.begin(), sorted.end());
        bool drop = false;
        if (np == 2) {
          for (int p : sorted)
            for (int L = 3; L <= 8; ++L) drop = drop || use_len[cluster_index(p)][L] > 0;
        } else {
          for (int L = np + 1; L <= 8 && !drop; ++L)
            drop = std::all_of(sorted.begin(), sorted.end(), [&](int p) { return use_len[cluster_index(p)][L] > 0; });
        }
        if (drop || prefixes.count(sorted)) continue;
        for (int p : sorted) ++use[cluster_index(p)], ++use_len[cluster_index(p)][np];
        for (size_t k = 2; k <= sorted.size(); ++k)
          prefixes.emplace(sorted.begin(), sorted.begin() + static_cast<long>(k));
        segs.push_back({sorted});
      }
    }
  }

  const int nseg = static_cast<int>(segs.size());
  int ndata = 1 + nseg;
  for (const Segment& g : segs) ndata += static_cast<int>(g.ptr.size());
  int32_t lsh = 0;
  {
    int32_t sup = MELINK.I(mel::kMEID);
    MZBOOK(ixevent(), lsh, sup, -2, "MESH", nseg + 1, nseg, ndata, 2, 0);
  }
  MELINK.I(mel::kMESH) = lsh;
  IQ(lsh + 1) = nseg;
  {
    int w = lsh + 2;
    for (const Segment& g : segs) {
      IQ(w++) = static_cast<int32_t>(g.ptr.size());
      for (int p : g.ptr) IQ(w++) = p;
    }
  }
  if (nseg > 0) {
    MELSF(iproj);
    lsh = MELINK.I(mel::kMESH);
    auto mesg = [&](int i) { return link(lsh, i); };
    auto lose_use = [&](int i) {
      for (int p : segs[static_cast<size_t>(i - 1)].ptr) --use[cluster_index(p)];
    };
    // Pointing cut: the line must pass through |z| < 200, |u| < 187 cm.
    const bool cosmics = fortran::nint(METUNE.R(mec::kCosm)) != 0;
    for (int i = 1; i <= nseg; ++i) {
      const int l = mesg(i);
      const float m = rw(l, 4), c = rw(l, 6);
      int ntrue = 0;
      ntrue += std::fabs(m * 200 + c) < std::fabs(187 + rw(l, 10));
      ntrue += std::fabs(-m * 200 + c) < std::fabs(187 + rw(l, 11));
      if (rw(l, 12) > 0) {
        ntrue += std::fabs((187 - c) / m) < std::fabs(200 + rw(l, 12));
        ntrue += std::fabs((-187 - c) / m) < std::fabs(200 + rw(l, 13));
      }
      if (ntrue < 2 && !cosmics) {
        IQ(l + 1) = 1;
        lose_use(i);
      }
    }
    std::vector<int> good;
    for (int i = 1; i <= nseg; ++i)
      if (iw(mesg(i), 1) == 0) good.push_back(i);
    if (static_cast<int>(good.size()) > kMaxGood) {
      overflow("IDIM3", 8);
      istat = 1;
      return;
    }
    const int ngood = static_cast<int>(good.size());
    if (ngood >= 2) {
      const float sgmm = METUNE.R(mec::kSgmm), sgmc = METUNE.R(mec::kSgmc);
      auto cl = [&](int l) {
        const int ndf = iw(l, 2) - 2;
        return ndf < 1 ? 2.0f : PROB(rw(l, 8), ndf);
      };
      pairs_in_order(ngood, [&](int i, int j) {
        const int f = good[static_cast<size_t>(j - 1)], sg = good[static_cast<size_t>(i - 1)];
        const int lf = mesg(f), ls = mesg(sg);
        const float dm = std::fabs(rw(lf, 4) - rw(ls, 4)), dc = std::fabs(rw(lf, 6) - rw(ls, 6));
        if (!(dm < sgmm * std::sqrt(rw(lf, 5) * rw(lf, 5) + rw(ls, 5) * rw(ls, 5)) &&
              dc < sgmc * std::sqrt(rw(lf, 7) * rw(lf, 7) + rw(ls, 7) * rw(ls, 7))))
          return true;
        if (debug_level() > 9)
          REPORT("MESEG", 9, Severity::info,
                 fortran::format("DEBUG; Segs match within errors : LLMESG = ", I(8, f), " , ", I(8, sg)));
        const float clf = cl(lf), cls = cl(ls);
        if (clf > 1.0f && cls > 1.0f) return true;
        if (debug_level() > 9)
          REPORT("MESEG", 10, Severity::info,
                 fortran::format("DEBUG; Decision: ", I(1, iw(lf, 2)), "-point seg (CL= ", F(4, 1, 100 * clf),
                                 ") or a ", I(1, iw(ls, 2)), "-point seg (CL= ", F(5, 1, 100 * cls), ")."));
        int rej = 0;
        if (clf > cls)
          rej = sg;
        else if (cls > clf)
          rej = f;
        else
          rej = iw(lf, 2) < iw(ls, 2) ? f : sg;
        const int lr = mesg(rej);
        if (iw(lr, 1) == 0) {
          IQ(lr + 1) = 1;
          lose_use(rej);
        }
        return true;
      });
    }
    int survivors = 0;
    for (int i = 1; i <= nseg; ++i) survivors += iw(mesg(i), 1) == 0;
    IQ(lsh + 1) = survivors;
    if (debug_level() > 3)
      REPORT(
          "MESEG", 11, Severity::info,
          fortran::format("DEBUG; Initially ", I(4, nseg), " segs. Lost ", I(4, nseg - ngood), " by pointing cut", ",",
                          I(3, ngood - survivors), " by chisq. prob. cut, leaving ", I(4, survivors), " 2-d segs."));
  }

  // Clusters no good segment uses.
  int32_t per_plane[8] = {};
  std::vector<int> unused;
  for (int k = 0; k < n; ++k)
    for (int a = 0; a < list[k].count; ++a) {
      const int p = list[k].first + 5 * a;
      if (use[cluster_index(p)] > 0) continue;
      if (static_cast<int>(unused.size()) >= kMaxUnused) {
        overflow("IDIM4", 12);
        istat = 1;
        return;
      }
      unused.push_back(p);
      ++per_plane[k];
    }
  if (MEFORM.I(2) == 0) MZFORM("MEUN", "17I-F", MEFORM.I(2));
  const int nun = static_cast<int>(unused.size());
  int32_t lun = 0;
  {
    int32_t sup = MELINK.I(mel::kMEID);
    MZBOOK(ixevent(), lun, sup, -1, "MEUN", 1, 0, 17 + 5 * nun, MEFORM.I(2), 0);
  }
  MELINK.I(mel::kMEUN) = lun;
  IQ(lun + 1) = nun;
  for (int k = 0; k < n; ++k) IQ(lun + 2 + k) = per_plane[k], IQ(lun + 10 + k) = list[k].plane;
  int w = lun + 18;
  const int lmc2 = MELINK.I(mel::kMEMC);
  for (int p : unused) {
    const Point x = point(lmc2, p);
    Q(w) = x.u, Q(w + 1) = x.z, Q(w + 2) = x.s, Q(w + 3) = x.ph, Q(w + 4) = x.q;
    w += 5;
  }
}
