// MB stage 5: the driver of the track finding, the xy segment finder and
// the two passes that settle repeated and shared hits.
#include <algorithm>
#include <cmath>

#include "hbook/hbook.hpp"
#include "mathlib/mathlib.hpp"
#include "muon/mb/detail/mbwork.hpp"
#include "fortran/job_state.hpp"

using namespace mb::detail;

namespace {

bool g_first = true;
int32_t g_form = 0;
constexpr double kPi = fortran::pi<double>;

double w(int k) { return MBRCFF.R(k); }

}  // namespace

namespace mb::detail {

Work& work() {
  static Work wk;
  return wk;
}

bool xy_fit(const std::vector<double>& x, const std::vector<double>& y, const std::vector<double>& phi, XYFit& f) {
  const size_t n = x.size();
  f = XYFit{};
  for (size_t k = 0; k < n; ++k) f.x += x[k], f.y += y[k];
  f.x /= static_cast<double>(n), f.y /= static_cast<double>(n);
  const double w21 = MBRCFF.R(21), w22 = MBRCFF.R(22), w23 = MBRCFF.R(23);
  double sxx = 0, syy = 0, sxy = 0;
  for (size_t k = 0; k < n; ++k) {
    const double c = std::cos(phi[k]), s = std::sin(phi[k]);
    f.cov[0] += c * c * w21 + s * s * w22;
    f.cov[1] += c * c * w22 + s * s * w21;
    f.cov[2] += s * c * w23;
    const double dx = x[k] - f.x, dy = y[k] - f.y;
    sxx += dx * dx, syy += dy * dy, sxy += dx * dy;
  }
  for (double& c : f.cov) c /= static_cast<double>(n * n);
  if (sxy == 0 && sxx == syy) return false;
  double th;
  if (sxx == syy) {
    th = kPi / 2;
  } else {
    th = std::atan(2 * sxy / (sxx - syy)) / 2;
    // The major axis: along x or y when the moments are uncorrelated.
    if (std::tan(th) * sxy < 0 || (sxy == 0 && syy > sxx)) th += kPi / 2;
  }
  if (f.x * std::cos(th) + f.y * std::sin(th) < 0) th += kPi;
  f.theta = th;
  for (size_t k = 0; k < n; ++k) {
    const double d = (x[k] - f.x) * std::sin(th) - (y[k] - f.y) * std::cos(th);
    f.chi2 += d * d / w22;
  }
  return true;
}

}  // namespace mb::detail

namespace {
// Every pair a < b of live segments, a in increasing order; a segment
// killed on the way takes part in no further pair.
template <class F>
void live_pairs(int nseg, F f) {
  Work& wk = work();
  for (int a = 1; a <= nseg; ++a)
    for (int b = a + 1; b <= nseg; ++b) {
      if (wk.seg[static_cast<size_t>(a)].n == 0) break;
      if (wk.seg[static_cast<size_t>(b)].n == 0) continue;
      f(a, b);
    }
}
}  // namespace

void MBTR() {
  using fortran::F;
  using fortran::I;
  if (g_first) {
    MZFORM("MBTR", "10I -F", g_form);
    MBRCFF.R(mbr::kDerived) = w(10) * w(10);
    MBRCFF.R(mbr::kDerived + 1) = w(11) * w(11);
    MBRCFF.R(mbr::kDerived + 2) = w(7) * w(7);
    MBRCFF.R(mbr::kDerived + 3) = w(11) * w(7);
    REPORT("MBTR", 1, Severity::info,
           fortran::format("Version", I(2, 3), " Calib", I(2, 1), " needs", I(2, MBRCFF.I(mbr::kMinHits)),
                           " hits Roads: AZ", F(5, 2, w(13)), " XY", F(5, 2, w(14)), " Z", F(5, 1, w(15)), " Pcuts:XY ",
                           F(5, 3, w(16)), " Z", F(5, 3, w(17))));
    if (MBRCFF.I(mbr::kNoZFit)) REPORT("MBTR", 10, Severity::info, "<<< Fitting tracks in xy only >>>");
    if (w(19) > 0)
      REPORT("MBTR", 11, Severity::info, fortran::format("Tracks must point to vertex within ", F(8, 1, w(19)), "cm"));
    g_first = false;
  }
  const int lmb = mb_bank();
  if (lmb == 0) {
    REPORT("MBTR", 2, Severity::error, "MB bank does not exist");
    return;
  }
  const int lmc = link(lmb, 2);
  MBLINK.I(mbl::kMBMC) = lmc;
  if (!live(lmc)) {
    REPORT("MBTR", 3, Severity::warning, "MBMC bank does not exist");
    return;
  }
  if (iw(lmc, 1) <= 0) {
    REPORT("MBTR", 5, Severity::info, "No hits in MBMC");
    return;
  }
  IQ(lmb + 1) = IQ(lmb + 2) = 0;
  int32_t old = link(lmb, 3);
  if (live(old)) MZDROP(ixstor(), old, "L");
  old = link(mb_bank(), 4);
  if (live(old)) MZDROP(ixstor(), old, "L");

  Work& wk = work();
  wk.reset();
  wk.lmc = MBLINK.I(mbl::kMBMC);
  // Only whole coordinates of the bank count.
  const int wpc = std::max(1, iw(wk.lmc, 2));
  int ncoord = std::min(iw(wk.lmc, 1), (nd(wk.lmc) - 4) / wpc);
  ncoord -= ncoord % 2;
  int nhits = ncoord / 2;
  if (nhits > kMaxHits) {
    REPORT("MBTR", 4, Severity::warning, "Too many hits for MBTR");
    nhits = kMaxHits, ncoord = 2 * kMaxHits;
  }
  if (nhits < 2) {
    ++CMBSTA.I(9);
  } else {
    int nseg = 0;
    MBTR01(ncoord, nseg);
    if (nseg <= 0) {
      ++CMBSTA.I(10);
    } else {
      ++CMBSTA.I(11);
      MBTR02(nseg);
      for (int s = 1; s <= nseg; ++s)
        if (wk.seg[static_cast<size_t>(s)].n > 0) MBTR03(s);
      MBTR04(nseg);
      int ntrk = 0;
      for (int s = 1; s <= nseg; ++s)
        if (wk.seg[static_cast<size_t>(s)].n > 0) MBTR05(++ntrk, s, g_form);
      IQ(mb_bank() + 1) = ntrk;
      if (proc_hists()) {
        HCDIR(kProcDir, " ");
        HF1(100, static_cast<float>(ntrk), 1);
        HCDIR("//PAWC", " ");
      }
    }
  }
  MBTR06(nhits);
}

void MBTR01(int ncoord, int& nseg) {
  using fortran::F;
  using fortran::I;
  Work& wk = work();
  nseg = 0;
  if (debug()) out(fortran::format("")), out(fortran::format(" MBTR01 CALLED WITH ", I(5, ncoord), " HITS"));
  if (ncoord < 2) return;
  const int n = ncoord;
  std::vector<double> X(static_cast<size_t>(n) + 1), Y(X), PHI(X);
  std::vector<int> CH(static_cast<size_t>(n) + 1), KIND(CH);
  for (int c = 1; c <= n; ++c) {
    X[c] = coord_x(c), Y[c] = coord_y(c), PHI[c] = coord_phi(c), CH[c] = chamber(c), KIND[c] = is_z(c) ? 1 : -1;
  }
  for (int i = 1; i <= n; ++i) {
    for (int j = i + 1; j <= n; ++j) {
      if (CH[i] == CH[j]) continue;
      double dphi = std::abs(PHI[i] - PHI[j]);
      dphi = std::fmod(dphi, 2 * kPi);
      if (dphi > kPi) dphi = 2 * kPi - dphi;
      if (dphi > w(13)) continue;
      const double mx = (X[i] + X[j]) / 2, my = (Y[i] + Y[j]) / 2;
      double ux = X[j] - X[i], uy = Y[j] - Y[i];
      const double len = std::hypot(ux, uy);
      if (len <= 0) continue;
      ux /= len, uy /= len;
      std::vector<int> cand = {KIND[i] * i, KIND[j] * j};
      int last_ch = 0;
      double last_score = 0;
      for (int k = 1; k <= n; ++k) {
        if (CH[k] == CH[i] || CH[k] == CH[j]) continue;
        const double dx = X[k] - mx, dy = Y[k] - my;
        if (std::hypot(dx, dy) > 500) continue;
        const double d = std::abs(dx * uy - dy * ux);
        if (d > w(14)) continue;
        const double score = d * d / w(21);
        if (cand.size() > 2 && CH[k] == last_ch) {
          if (score > last_score) continue;
          cand.pop_back();
        }
        if (cand.size() >= kMaxEntries) {
          REPORT("MBTR01", 1, Severity::warning, "Too many hits on a segment ");
          nseg = -1;
          return;
        }
        cand.push_back(KIND[k] * k);
        last_ch = CH[k], last_score = score;
      }
      // Acceptance: enough hits, or a seed pointing into a hole.
      auto to2pi = [](double p) { return p < 0 ? p + 2 * kPi : p; };
      const double pi_ = to2pi(PHI[i]), pj = to2pi(PHI[j]);
      const double alpha = (pi_ + pj - kPi) / 2, beta = (pi_ + pj - 3 * kPi) / 2;
      auto inside = [](double a, int k) { return a > w(k) && a < w(k + 1); };
      const int nc = static_cast<int>(cand.size());
      if (!(nc >= MBRCFF.I(mbr::kMinHits) || inside(alpha, 24) || inside(alpha, 26) || inside(beta, 28) ||
            inside(beta, 30)))
        continue;
      bool dup = false;
      for (int s = 1; s <= nseg && !dup; ++s) {
        const Segment& sg = wk.seg[static_cast<size_t>(s)];
        if (sg.n != nc) continue;
        bool all = true;
        for (int e = 1; e <= sg.n && all; ++e) {
          const int a = std::abs(wk.entry(s, e));
          all = std::any_of(cand.begin(), cand.end(), [a](int c) { return std::abs(c) == a; });
        }
        dup = all;
      }
      if (dup) continue;
      if (nseg + 1 > kMaxSegments - 1) {
        REPORT("MBTR01", 2, Severity::warning, "TOO MANY SEGMENTS FOUND!!");
        nseg = -1;
        return;
      }
      if (static_cast<int>(wk.list.size()) + nc > kListLength) {
        REPORT("MBTR01", 3, Severity::warning, "IP EXCEEDS LENGTH:CALL EXPERT");
        nseg = -1;
        return;
      }
      ++nseg;
      Segment sg;
      sg.n = nc;
      sg.first = static_cast<int>(wk.list.size());
      for (int e : cand) wk.list.push_back(e);
      if (debug()) {
        std::string line =
            fortran::format(" TRACK", I(3, nseg), I(3, nc), " POINTS PHI=", F(7, 3, std::atan2(uy, ux)), " HITS:");
        for (int e : cand)
          if (e > 0) line += fortran::format(I(4, e));
        for (int e : cand)
          if (e < 0) line += fortran::format(I(4, -e));
        out(line);
      }
      // The xy fit.
      std::vector<double> fx, fy, fp;
      double zs = 0;
      int nz = 0;
      for (int e : cand) {
        const int c = std::abs(e);
        fx.push_back(X[c]), fy.push_back(Y[c]), fp.push_back(PHI[c]);
        if (e > 0) zs += coord_z(c), ++nz;
      }
      XYFit f;
      sg.nz = nz;
      sg.mean[2] = nz > 0 ? zs / nz : 0.0;
      wk.seg.push_back(sg);
      Segment& s = wk.seg.back();
      if (!xy_fit(fx, fy, fp, f)) {
        REPORT("MBTR01", 4, Severity::warning, "Impossible xy track");
        s.n = 0;
        continue;
      }
      s.mean[0] = f.x, s.mean[1] = f.y;
      for (int k = 0; k < 3; ++k) s.cov[k] = f.cov[k];
      s.theta = f.theta;
      if (f.chi2 < 0) {
        REPORT("MBTR01", 5, Severity::warning, "Negative Chi**2 - 1");
        f.chi2 = 0;
      }
      s.chi2 = s.chi2xy = f.chi2;
      s.dir[0] = std::cos(f.theta), s.dir[1] = std::sin(f.theta), s.dir[2] = 0;
      if (nc > 2 && PROB(static_cast<float>(f.chi2), nc - 2) < w(16)) {
        if (debug()) out(" KILLED - POOR CHI SQUARED " + fortran::format(F(10, 3, f.chi2)));
        s.n = 0;
        continue;
      }
      const double b = xy_distance(f.x, f.y, f.theta);
      if (proc_hists()) {
        HCDIR(kProcDir, " ");
        HF1(160, static_cast<float>(b), 1);
        HCDIR("//PAWC", " ");
      }
      if (w(19) > 0 && b > w(19)) {
        if (debug()) out(" KILLED - FAILS 2D POINTING CUT " + fortran::format(F(10, 1, b)));
        ++CMBSTA.I(5);
        s.n = 0;
      }
    }
  }
}

void MBTR02(int nseg) {
  using fortran::F;
  using fortran::I;
  Work& wk = work();
  if (debug()) out(fortran::format(" MBTR02 CALLED FOR ", I(3, nseg), " TRACKS"));
  auto dist = [&](int s) {
    const Segment& g = wk.seg[static_cast<size_t>(s)];
    return xy_distance(g.mean[0], g.mean[1], g.theta);
  };
  live_pairs(nseg, [&](int a, int b) {
    Segment& A = wk.seg[static_cast<size_t>(a)];
    Segment& B = wk.seg[static_cast<size_t>(b)];
    int win = a, lose = b;
    if (A.n < B.n)
      std::swap(win, lose);
    else if (A.n == B.n && dist(a) > dist(b))
      std::swap(win, lose);
    const Segment& W = wk.seg[static_cast<size_t>(win)];
    Segment& L = wk.seg[static_cast<size_t>(lose)];
    bool all = true;
    for (int e = 1; e <= L.n && all; ++e) {
      bool found = false;
      for (int f = 1; f <= W.n && !found; ++f) found = hit_of(wk.entry(lose, e)) == hit_of(wk.entry(win, f));
      all = found;
    }
    if (!all) return;
    if (debug())
      out(fortran::format(" TRACK ", I(3, win), " WITH", I(3, W.n), " HITS CHI2", F(6, 2, W.chi2), " DIST ",
                          F(6, 1, dist(win)), " KILLS TRACK ", I(3, lose), " WITH", I(3, L.n), " HITS CHI2",
                          F(6, 2, L.chi2), " DIST ", F(6, 1, dist(lose))));
    L.n = 0;
  });
}

void MBTR04(int nseg) {
  using fortran::I;
  Work& wk = work();
  const bool xyonly = MBRCFF.I(mbr::kNoZFit) != 0;
  auto origin_distance = [&](const Segment& s) {
    const double pd = s.mean[0] * s.dir[0] + s.mean[1] * s.dir[1] + s.mean[2] * s.dir[2];
    return s.mean[0] * s.mean[0] + s.mean[1] * s.mean[1] + s.mean[2] * s.mean[2] - pd * pd;
  };
  live_pairs(nseg, [&](int a, int b) {
    Segment& A = wk.seg[static_cast<size_t>(a)];
    Segment& B = wk.seg[static_cast<size_t>(b)];
    int shared = 0;
    for (int e = 1; e <= A.n; ++e)
      for (int f = 1; f <= B.n; ++f)
        if (hit_of(wk.entry(a, e)) == hit_of(wk.entry(b, f))) ++shared;
    auto kill = [&](int s) {
      if (debug()) out("MBTR04" + fortran::format(I(4, s == a ? b : a)) + " KILLED TRACK " + fortran::format(I(4, s)));
      wk.seg[static_cast<size_t>(s)].n = 0;
    };
    if (shared >= 2) {
      ++CMBSTA.I(2);
      int lose;
      if (A.n != B.n)
        lose = A.n < B.n ? a : b;
      else if ((std::abs(A.dir[2]) > 1e-7) != (std::abs(B.dir[2]) > 1e-7))
        lose = std::abs(A.dir[2]) > 1e-7 ? b : a;
      else
        lose = B.chi2 >= A.chi2 ? b : a;
      kill(lose);
      const Segment& S = wk.seg[static_cast<size_t>(lose == a ? b : a)];
      if (S.n == 2) REPORT("MBTR04", 1, Severity::warning, "Two identical 2 hit tracks!");
      return;
    }
    if (shared != 1) return;
    if (!xyonly) {
      const bool a3 = A.n == 3 && A.zvar < 0, b3 = B.n == 3 && B.zvar < 0;
      int lose = 0;
      if (a3 && b3)
        lose = A.chi2 > B.chi2 ? a : b;
      else if (a3 && (B.n > 3 || B.zvar >= 0))
        lose = a;
      else if (b3 && (A.n > 3 || A.zvar >= 0))
        lose = b;
      if (lose) {
        if (debug()) out("MBTR04 KILLS " + fortran::format(I(4, lose)) + " DUE TO 1 POINT MATCH");
        wk.seg[static_cast<size_t>(lose)].n = 0;
        ++CMBSTA.I(3);
        return;
      }
    }
    int lose = 0;
    if (A.n == 2 && B.n > 2)
      lose = a;
    else if (B.n == 2 && A.n > 2)
      lose = b;
    else if (A.n == 2 && B.n == 2)
      lose = origin_distance(A) > origin_distance(B) ? a : b;
    if (lose) {
      if (debug()) out("MBTR04 KILLS " + fortran::format(I(4, lose)) + " DUE TO 1 POINT MATCH");
      wk.seg[static_cast<size_t>(lose)].n = 0;
      ++CMBSTA.I(4);
    }
  });
}

namespace mb {
void reset_tracking_state() { g_first = true; }
XTAVO_JOB_RESET(reset_tracking_state, kProcessor)
}  // namespace mb
