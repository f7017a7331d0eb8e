// The final fit of a CJ track: hits collected from its segments, given
// their errors, fitted, cleaned of outliers, completed by the pick-up,
// booked and fitted a last time with the configured fit type.
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include "fortran/format.hpp"
#include "fortran/intrinsics.hpp"
#include "framework/blocks.hpp"
#include "framework/framework.hpp"
#include "libs/qw.hpp"
#include "tracking/jet/cj/cj.hpp"
#include "tracking/jet/cj/detail/cjseg.hpp"
#include "tracking/jet/jc/banks.hpp"
#include "zebra/zebra.hpp"

namespace {

using fortran::I;
using jc::link;

constexpr int kMaxHits = 300, kMaxSegments = 50, kMaxRun = 200;

void report(int code, Severity sev, const std::string& text) { REPORT("CJSTRA", code, sev, text); }

// One hit of the track being fitted.
struct Hit {
  int32_t code = 0;
  float x = 0, y = 0, z = 0, ang = 0, sig = 0, sigz = 0, s = 0, resr = 0, resz = 0;
  int sec = 0, pt = 0;  // of the code, taken once
  // The hit of point p (its sign the side) of sector s.
  static Hit of(int s, int32_t p) {
    Hit h;
    h.code = (p < 0 ? -1 : 1) * (10000 * s + std::abs(p));
    h.sec = std::abs(h.code) / 10000;
    h.pt = std::abs(h.code) % 10000;
    return h;
  }
  int sector() const { return sec; }
  int point() const { return pt; }
};

// The signed point numbers of segment seg of sector s (type 2), appended.
void segment_points(int s, int seg, std::vector<int32_t>& v) {
  const int h = link(link(CJLBKS.I(cjl::k2S), s), seg);
  const int pl = link(h, 1);
  const int n = h > 0 ? std::min(IQ(h + 1), jc::nd(pl)) : 0;
  for (int i = 1; i <= n; ++i) v.push_back(IQ(pl + i));
}

// The wire of point p of sector s. `wired` keeps the sector whose digit
// banks the link area holds, found whole, along one walk that books and
// drops nothing.
int wire(int s, int32_t p, int& wired) {
  if (s != wired) {
    CJFDBP(s);
    wired = CJLBKS.I(4) > 0 ? s : 0;
  }
  const int dn = CJLBKS.I(8);
  const int a = std::abs(p);
  return dn > 0 && a >= 1 && a <= jc::nd(dn) ? IQ(dn + a) : 0;
}

// The link area and constants of sector s.
void sector_banks(int s) {
  CJFDBP(s);
  CJFPBP(s);
  if (CJCONS.I(1) != s) {
    int found = 0;
    CJFCON(s, found);
  }
}

// Along one walk over hits, with no bank booked or dropped, the sector
// whose link area and constants are in place and found whole (0: none), so
// that its next hits need not fill them again, and its point errors.
struct Walk {
  int sector = 0;
  std::optional<cj::PointErrors> errors;
  // The sector's point banks of the last hit placed with their lengths (-1
  // without the bank), and the angle of its hits.
  int lx = 0, ly = 0, lz = 0, nx = -1, ny = -1, nz = -1;
  float ang = 0;
};

// The coordinates and angle of a hit from the sector's banks.
[[gnu::always_inline]] inline void place(Hit& h, Walk& w) {
  const int s = h.sector(), p = h.point();
  if (s != w.sector) {
    sector_banks(s);
    const bool whole = CJLBKS.I(4) > 0 && CJLBKS.I(24) > 0 && CJLBKS.I(49) > 0 && CJCONS.I(1) == s;
    w.sector = whole ? s : 0;
    w.errors.emplace(s);
    w.lx = CJLBKS.I(51), w.ly = CJLBKS.I(52), w.lz = CJLBKS.I(53);
    w.nx = w.lx > 0 ? jc::nd(w.lx) : -1;
    w.ny = w.ly > 0 ? jc::nd(w.ly) : -1;
    w.nz = w.lz > 0 ? jc::nd(w.lz) : -1;
    w.ang = static_cast<float>(2 * s - 1) * CJCONS.R(6) + CJSECT.R(3);
  }
  h.x = p <= w.nx ? Q(w.lx + p) : 0.0f;
  h.y = p <= w.ny ? Q(w.ly + p) : 0.0f;
  h.z = p <= w.nz ? Q(w.lz + p) : 0.0f;
  h.ang = w.ang;
}

// Fills the errors and coordinates of a hit from the sector's banks.
void describe(Hit& h, Walk& w) {
  place(h, w);
  w.errors->rphi_and_z(h.point(), h.sig, h.sigz);
}

struct FitResult {
  float kappa = 0, phi0 = 0, d0 = 0, tanl = 0, z0 = 0, cov[15] = {}, chirp = 0, chisz = 0;
  int ierr = 0;
};

FitResult fit(std::vector<Hit>& hits, int type) {
  const int n = static_cast<int>(hits.size());
  float x[kMaxHits], y[kMaxHits], z[kMaxHits], sig[kMaxHits], sigz[kMaxHits], w[kMaxHits], s[kMaxHits],
      rr[kMaxHits], rz[kMaxHits];
  std::fill_n(s, n, 0.0f);
  std::fill_n(rr, n, 0.0f);
  std::fill_n(rz, n, 0.0f);
  // Each hit measured across its sector's drift direction.
  for (int i = 0; i < n; ++i) {
    x[i] = hits[i].x, y[i] = hits[i].y, z[i] = hits[i].z, sig[i] = hits[i].sig, sigz[i] = hits[i].sigz;
    w[i] = hits[i].ang;
  }
  FitResult f;
  CJTFIT(n, x, y, z, sig, sigz, w, type, s, f.kappa, f.phi0, f.d0, f.tanl, f.z0, f.cov, f.chirp, f.chisz, rr, rz,
         f.ierr);
  const bool finite = std::isfinite(f.kappa) && std::isfinite(f.phi0) && std::isfinite(f.d0) &&
                      std::isfinite(f.tanl) && std::isfinite(f.z0);
  if (!finite && f.ierr == 0) f.ierr = 99;
  if (f.ierr == 0) {
    for (int i = 0; i < n; ++i) {
      hits[i].s = s[i];
      hits[i].resr = rr[i];
      hits[i].resz = rz[i];
    }
  }
  return f;
}

void to_epts(const FitResult& f) {
  CJEPTS.R(17) = f.kappa;
  CJEPTS.R(18) = f.phi0;
  CJEPTS.R(19) = f.d0;
  CJEPTS.R(20) = f.tanl;
  CJEPTS.R(21) = f.z0;
}

// Checks of the point counts; false with the message and ierr set.
bool enough(int nr, int nz, int& ierr) {
  if (nr < 5) {
    report(4, Severity::warning, fortran::format("number of x-y  points", I(3, nr), " less than 5"));
    ierr = 4;
    return false;
  }
  if (nz < 3) {
    report(3, Severity::warning, fortran::format("number of z-s points", I(3, nz), " less than 3"));
    ierr = 3;
    return false;
  }
  return true;
}


}  // namespace

void CJDRPH(int n, const float* resr, const float* resz, const float* sigr, const float* sigz, int& ndr,
            int32_t* ldr, int& ndz, int32_t* ldz) {
  ndr = ndz = 0;
  const int mr = jc::nint(CJFITC.R(cjfit::kDropFracR) * n), mz = jc::nint(CJFITC.R(cjfit::kDropFracZ) * n);
  if (mr < 1 && mz < 1) return;
  auto pick = [n](const float* res, const float* sig, float cut, int m, int32_t* out) {
    std::pair<int, int> keys[100];  // (key, hit), the hits in rising order
    int nk = 0;
    for (int i = 0; i < n; ++i) {
      if (!(sig[i] > 0) || !(std::fabs(res[i]) > cut * sig[i])) continue;
      if (nk >= 100) break;
      keys[nk++] = {static_cast<int>(std::fabs(res[i] / sig[i])), i + 1};
    }
    // The largest keys first, equal keys in the hits' order.
    std::sort(keys, keys + nk, [](const auto& a, const auto& b) {
      return a.first != b.first ? a.first > b.first : a.second < b.second;
    });
    const int k = std::min(std::max(m, 0), nk);
    for (int j = 0; j < k; ++j) out[j] = keys[j].second;
    std::sort(out, out + k);
    return k;
  };
  ndr = pick(resr, sigr, CJFITC.R(cjfit::kDropCutR), mr, ldr);
  ndz = pick(resz, sigz, CJFITC.R(cjfit::kDropCutZ), mz, ldz);
}

void CJSTRA(int n, const int32_t* /*list*/, const int32_t* codes, int& ierr, int mode) {
  ierr = 0;
  if (CJLTRK.I(1) == 0) MZLINT(ixstor(), "CJLTRK", CJLTRK.I(1), CJLTRK.I(3), CJLTRK.I(14));
  struct Close {
    ~Close() { CJLTRK.I(1) = 0; }
  } close;
  auto too_many = [&](int nseg, int nhit) {
    report(2, Severity::error,
           fortran::format("dimensions insufficient for", I(3, nseg), " segments", " and/or ", I(6, nhit), " points"));
    ierr = 2;
  };
  if (n > kMaxSegments) return too_many(n, 0);
  // Work lists kept from track to track (CJSTRA does not call itself).
  static std::vector<int32_t> points;
  static std::vector<Hit> hits;
  points.clear();
  hits.clear();
  // Segment k's points: points[first[k]] up to points[first[k + 1]].
  int first[kMaxSegments + 1];
  for (int k = 0; k < n; ++k) {
    first[k] = static_cast<int>(points.size());
    segment_points(codes[k] / 10000, codes[k] % 10000, points);
  }
  first[n] = static_cast<int>(points.size());
  auto seg_size = [&first](int k) { return static_cast<size_t>(first[k + 1] - first[k]); };
  const int total = first[n];
  if (total > kMaxHits) return too_many(n, total);
  if (total <= 4) {
    report(3, Severity::warning, fortran::format("number of z-s points", I(3, 0), " less than 3"));
    ierr = 3;
    return;
  }

  // Groups: later segments of one sector overlapping in wires join the
  // group, one hit per wire.
  hits.reserve(kMaxHits);  // with the pick-up's
  bool taken[kMaxSegments] = {};
  int wired = 0;
  struct Entry {
    int wire;
    int32_t p;
    size_t owner_size;
    int order;
    int seq;  // the order of entering, which decides among equals as a stable sort
  };
  static std::vector<Entry> g;
  for (int k = 0; k < n; ++k) {
    if (taken[k]) continue;
    const int s = codes[k] / 10000;
    g.clear();
    int seq = 0;
    for (int i = first[k]; i < first[k + 1]; ++i) g.push_back({wire(s, points[i], wired), points[i], seg_size(k), k, seq++});
    auto range = [] {
      int lo = 1 << 30, hi = -1;
      for (const Entry& e : g) lo = std::min(lo, e.wire), hi = std::max(hi, e.wire);
      return std::make_pair(lo, hi);
    };
    for (int j = k + 1; j < n; ++j) {
      if (taken[j] || codes[j] / 10000 != s || seg_size(j) == 0) continue;
      const auto [lo, hi] = range();
      const int f = wire(s, points[first[j]], wired), l = wire(s, points[first[j + 1] - 1], wired);
      if (std::min(f, l) > hi || std::max(f, l) < lo) continue;
      taken[j] = true;
      for (int i = first[j]; i < first[j + 1]; ++i)
        g.push_back({wire(s, points[i], wired), points[i], seg_size(j), j, seq++});
      // One hit per wire: that of the larger segment, on a tie the first.
      std::sort(g.begin(), g.end(), [](const Entry& a, const Entry& b) {
        if (a.wire != b.wire) return a.wire < b.wire;
        if (a.owner_size != b.owner_size) return a.owner_size > b.owner_size;
        if (a.order != b.order) return a.order < b.order;
        return a.seq < b.seq;
      });
      g.erase(std::unique(g.begin(), g.end(), [](const Entry& a, const Entry& b) { return a.wire == b.wire; }),
              g.end());
    }
    if (g.size() > static_cast<size_t>(kMaxRun)) {
      report(6, Severity::warning, fortran::format("number of points", I(3, static_cast<int>(g.size())), " bigger than ",
                                     I(4, kMaxRun)));
      ierr = 6;
      return;
    }
    for (const Entry& e : g) {
      hits.push_back(Hit::of(s, e.p));
    }
  }
  int nr = 0, nz = 0;
  Walk walk;
  for (Hit& h : hits) {
    describe(h, walk);
    if (h.sig > 0) ++nr;
    if (h.sigz > 0) ++nz;
  }
  if (!enough(nr, nz, ierr)) return;
  const int nhit0 = static_cast<int>(hits.size());
  auto karimaki_failed = [&] {
    report(8, Severity::warning, fortran::format("Karimaki fit failed in CJ for ", I(4, static_cast<int>(hits.size())), " points"));
    ierr = 7;
  };
  FitResult f = fit(hits, 1);
  if (f.ierr != 0) return karimaki_failed();
  to_epts(f);

  // Outliers.
  float rr[kMaxHits] = {}, rz[kMaxHits] = {}, sr[kMaxHits] = {}, sz[kMaxHits] = {};
  for (int i = 0; i < nhit0; ++i) {
    const Hit& h = hits[i];
    rr[i] = h.resr, rz[i] = h.resz, sr[i] = h.sig, sz[i] = h.sigz;
  }
  int ndr = 0, ndz = 0;
  int32_t ldr[kMaxHits] = {}, ldz[kMaxHits] = {};
  CJDRPH(nhit0, rr, rz, sr, sz, ndr, ldr, ndz, ldz);
  if (ndr + ndz > 0) {
    for (int j = 0; j < ndr; ++j) {
      Hit& h = hits[ldr[j] - 1];
      if (h.sig > 0) --nr;
      if (h.sigz > 0) --nz;
      h.sig = h.sigz = 0;
    }
    for (int j = 0; j < ndz; ++j) {
      Hit& h = hits[ldz[j] - 1];
      if (h.sigz > 0) --nz;
      h.sigz = 0;
    }
    if (!enough(nr, nz, ierr)) return;
    f = fit(hits, 1);
    if (f.ierr != 0) return karimaki_failed();
    to_epts(f);
  }

  // Pick-up of further hits along the track.
  int32_t cl[kMaxHits];
  for (int i = 0; i < nhit0; ++i) cl[i] = hits[i].code;
  int psec = 0, nadd = 0, perr = 0;
  int32_t added[kMaxHits];
  CJEPPI(nhit0, cl, psec, nadd, added, perr);
  nadd = std::max(0, std::min(nadd, kMaxHits - static_cast<int>(hits.size())));
  walk = Walk();  // the pick-up walked its own sectors
  for (int j = 0; j < nadd; ++j) {
    Hit h = Hit::of(psec, added[j]);
    describe(h, walk);
    hits.push_back(h);
  }

  int itrk = 0, berr = 0;
  const int nh = static_cast<int>(hits.size());
  CJBKTK(n, nh, itrk, berr);
  if (berr == 1) {
    report(1, Severity::error, "No space to book CJ track output bank");
    ierr = 1;
    return;
  }
  if (berr == 5) {
    report(5, Severity::warning, " Top link to CJ tracks does not exist");
    ierr = 5;
    return;
  }
  IQ(CJLTRK.I(12) + 1) = n;
  for (int k = 0; k < n; ++k) IQ(CJLTRK.I(12) + 2 + k) = codes[k];

  // Hit marking, one run of a sector at a time: the hits' points
  // recomputed along the track with its z, angles and flight time, into the
  // point and hit banks.
  for (int i = 0; i < nh;) {
    int j = i;
    while (j < nh && hits[j].sector() == hits[i].sector()) ++j;
    int len = j - i;
    if (len > kMaxRun) {
      report(7, Severity::warning, fortran::format("more than ", I(4, kMaxRun), " hits in CJ track segment"));
      len = kMaxRun;
    }
    const int s = hits[i].sector();
    int32_t pts[kMaxRun];
    float x[kMaxRun], y[kMaxRun], z[kMaxRun], theta[kMaxRun] = {};
    // Without recomputation the hits keep their points, turned into the
    // sector's drift frame.
    sector_banks(s);
    const int k = 2 * s - 3 + CJCNTL.I(cjcntl::kFrame);
    const float c = CJSECT.R(66 + k), sn = CJSECT.R(18 + k);
    for (int m = 0; m < len; ++m) {
      const Hit& h = hits[i + m];
      pts[m] = h.code < 0 ? -h.point() : h.point();
      x[m] = c * h.x + sn * h.y;
      y[m] = c * h.y - sn * h.x;
      z[m] = h.z;
    }
    CJXYZF(s, pts, len, CJEPTS.R(17), CJEPTS.R(18), CJEPTS.R(19), CJEPTS.R(20), CJEPTS.R(21), x, y, z, theta);
    CJSPTS(s, len, pts, 0, x, y, z, theta);
    CJUMRS(s, len, pts, itrk, 0, x, y, z);
    i = j;
  }
  walk = Walk();  // the hit marking booked points
  for (Hit& h : hits) {
    // The recomputed points with the errors found before; a wire out of
    // range is reported on this pass too.
    place(h, walk);
    if (!walk.errors->wire_ok(h.point())) {
      float sig = 0;
      walk.errors->rphi(h.point(), 0, 0, sig);
    }
  }

  // The final fit.
  const int type = CJCNTL.I(cjcntl::kFitFinal) != 0 ? CJCNTL.I(cjcntl::kFitFinal) : 2;
  int stored = type;
  f = fit(hits, type);
  if (f.ierr != 0 && type == 2) {
    report(7, Severity::info, fortran::format("Billoir fit failed in CJ for ", I(4, nh), " points"));
    stored = 1;
    f = fit(hits, 1);
  }
  if (f.ierr != 0 && stored == 1) {
    karimaki_failed();
    --IQ(CJLBKS.I(cjl::kTM) + 1);
    return;
  }

  // Arc lengths into the hit banks, then the track's banks.
  for (int i = 0, s = -1, ha = 0; i < nh; ++i) {
    const Hit& h = hits[i];
    if (h.sector() != s) {
      s = h.sector();
      ha = link(link(link(RCLINK.I(lk::kCJ), 2), s), 6);
    }
    if (ha > 0 && h.point() <= jc::nd(ha)) Q(ha + h.point()) = h.s;
  }
  const int tk = CJLTRK.I(3);
  Q(tk + 1) = 10.0f;
  Q(tk + 2) = static_cast<float>(mode);
  Q(tk + 3) = static_cast<float>(stored);
  Q(tk + 4) = static_cast<float>(nh);
  Q(tk + 6) = static_cast<float>(nh);
  Q(tk + 7) = static_cast<float>(ndr);
  Q(tk + 8) = static_cast<float>(ndz);
  Q(tk + 9) = static_cast<float>(nadd);
  Q(tk + 10) = static_cast<float>(f.ierr);
  const float helix[5] = {f.kappa, f.phi0, f.d0, f.tanl, f.z0};
  for (int k = 0; k < 5; ++k) Q(tk + 11 + k) = helix[k];
  for (int k = 0; k < 15; ++k) Q(tk + 16 + k) = f.cov[k];
  Q(tk + 31) = f.chirp;
  Q(tk + 32) = f.chisz;
  Q(tk + 33) = -1.0f;
  CJTKMO(tk);
  for (int m = 0; m < nh; ++m) {
    IQ(CJLTRK.I(4) + 1 + m) = hits[m].code;
    Q(CJLTRK.I(8) + 1 + m) = hits[m].resr;
    Q(CJLTRK.I(9) + 1 + m) = hits[m].resz;
    Q(CJLTRK.I(10) + 1 + m) = hits[m].sig;
    Q(CJLTRK.I(11) + 1 + m) = hits[m].sigz;
  }
  // The helix points nearest the first and the last hit.
  const int te = CJLTRK.I(5);
  Q(te + 1) = Q(te + 2) = 1.0f;
  for (int e = 0; e < 2; ++e) {
    const Hit& h = e == 0 ? hits.front() : hits.back();
    const float xin[3] = {h.x, h.y, h.z};
    float xout[3] = {0, 0, 0}, dir[3] = {0, 0, 0}, slen = 0;
    QWSWIM(f.kappa, f.phi0, f.d0, f.tanl, f.z0, 1, xin, xout, dir, &slen);
    const int o = e == 0 ? cjte::kFirst : cjte::kLast;
    for (int k = 0; k < 3; ++k) {
      Q(te + o + cjte::kPoint + k) = xout[k];
      Q(te + o + cjte::kDir + k) = dir[k];
    }
    Q(te + o + cjte::kMomentum) = Q(tk + cjtk::kPtot);
    Q(te + o + cjte::kArc) = slen;
  }
  IQ(CJLTRK.I(6) + 1) = 1;
}

void CJXYZF(int isect, const int32_t* hits, int n, float kappa, float phi0, float d0, float tanl, float z0, float* x,
            float* y, float* z, float* work) {
  n = std::min(n, kMaxRun);
  if (n <= 0 || isect < 1 || isect > 24) return;
  sector_banks(isect);
  const int ds = CJLBKS.I(cjs::kDS);
  const int npts = ds > 0 ? jc::word(ds, 1) : 0;
  if (npts <= 0) return;
  const float alpha = CJSECT.R(3);
  float ph = qw::fmod(phi0 - (static_cast<float>(2 * isect - 1) * CJCONS.R(6) + alpha), 2 * fortran::pi<float>);
  if (ph < 0.0f) ph += 2 * fortran::pi<float>;
  float A, B, C, D, U;
  QWKABG(kappa, ph, d0, nullptr, 0, A, B, C, D, U, nullptr);
  const int npoint = CJLBKS.I(cjs::kXL) > 0 ? jc::nd(CJLBKS.I(cjs::kXL)) : 0;
  float slope[kMaxRun], sang[kMaxRun], zt[kMaxRun], s[kMaxRun];
  // The point banks, read once (each store of a point made the loop read
  // their links again).
  const int xl = CJLBKS.I(cjs::kXL), xr = CJLBKS.I(cjs::kXR), yl = CJLBKS.I(cjs::kYL), yr = CJLBKS.I(cjs::kYR),
            zd = CJLBKS.I(cjs::kZD);
  // The drift-space point of each hit's side, projected onto the circle.
  for (int i = 0; i < n; ++i) {
    const int p = std::abs(hits[i]);
    if (p < 1 || p > npoint) continue;
    const bool plus = hits[i] >= 0;
    x[i] = Q((plus ? xl : xr) + p);
    y[i] = Q((plus ? yl : yr) + p);
    const float zs = Q(zd + p);
    if (std::isfinite(zs)) z[i] = zs;
  }
  float xf[kMaxRun], yf[kMaxRun], dx[kMaxRun], dy[kMaxRun];
  CJSWIM(kappa, ph, d0, n, x, y, xf, yf, s, dx, dy);
  for (int i = 0; i < n; ++i) {
    const int side = hits[i] < 0 ? -1 : 1;
    const float den = -(2.0f * A * yf[i] + C);
    const float theta = den != 0.0f ? std::atan((B + 2.0f * A * xf[i]) / den) : -alpha;
    work[i] = theta;
    slope[i] = std::tan(alpha + theta);
    sang[i] = (theta + alpha) * static_cast<float>(side);
    zt[i] = s[i] * tanl + z0;
  }
  // The calibrated conversion with the track's z, angles and flight time.
  const float tof0 = s[0] / 29.979246f;
  float tof = 0.0f, xs[kMaxRun], ys[kMaxRun], zo[kMaxRun];
  const int dt = CJLBKS.I(cjs::kDT), dn = CJLBKS.I(cjs::kDN), df = CJLBKS.I(cjs::kDF);
  int jerr = 1;
  if (dt > 0 && dn > 0 && df > 0) {
    const int navail = std::min({npts, jc::nd(dt), jc::nd(dn), jc::nd(df)});
    JCCFTI(isect, navail, &IQ(dt + 1), &IQ(dn + 1), &IQ(df + 1), n, hits, zt, slope, tof0, tof, xs, ys, zo, jerr);
  }
  if (jerr == 0) {
    const float ca = std::cos(alpha), sa = std::sin(alpha);
    for (int i = 0; i < n; ++i) {
      if (!std::isfinite(xs[i]) || !std::isfinite(ys[i])) continue;
      x[i] = xs[i] * ca + ys[i] * sa;
      y[i] = ys[i] * ca - xs[i] * sa;
    }
  }
  int zerr = jerr;
  JCCFSZ(n, hits, isect, sang, z, zerr);
}

void CJUMRS(int isect, int n, const int32_t* hits, int itrk, int flag, const float* x, const float* y,
            const float* z) {
  const int cj = cjs::cj_bank();
  const int hs = jc::link(jc::link(cj, 2), isect);
  if (hs <= 0 || isect < 1 || isect > 24) return;
  const int k = 2 * isect - 3 + CJCNTL.I(cjcntl::kFrame);
  const float c = CJSECT.R(66 + k), s = CJSECT.R(18 + k);
  const int hx = jc::link(hs, 1), hy = jc::link(hs, 2), hz = jc::link(hs, 3), hf = jc::link(hs, 4),
            hc = jc::link(hs, 5);
  const int fi = CJLBKS.I(35);
  for (int i = 0; i < n; ++i) {
    const int p = std::abs(hits[i]);
    if (hx <= 0 || p < 1 || p > jc::nd(hx)) continue;
    Q(hx + p) = c * x[i] - s * y[i];
    if (hy > 0) Q(hy + p) = s * x[i] + c * y[i];
    if (hz > 0) Q(hz + p) = z[i];
    if (hf > 0) {
      const float ang = CJSECT.R(3) + (fi > 0 && p <= jc::nd(fi) ? Q(fi + p) : 0.0f) +
                        static_cast<float>(2 * isect - 1) * CJCONS.R(6);
      const float a = qw::fmod(ang, 2 * fortran::pi<float>);
      Q(hf + p) = a < 0.0f ? a + 2 * fortran::pi<float> : a;
    }
    if (hc > 0) IQ(hc + p) += 1000 * itrk + flag;
  }
}
