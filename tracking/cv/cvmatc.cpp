// The MATC process: axial tracks paired with stereo tracks of nearby cells,
// fitted together, the best combinations booked as final tracks; unmatched
// axial tracks copied as r-phi-only final tracks.
#include <algorithm>
#include <cmath>
#include <vector>

#include "geant/geant.hpp"
#include "libs/qw.hpp"
#include "tracking/cv/detail/cvtrack.hpp"

namespace {

using namespace cv::detail;

constexpr int kMaxPair = 24, kMaxMatch = 80;

struct Match {
  int axial = 0, stereo = 0, sol = 1, status = 0, n = 0, nax = 0;
  int lax = 0, lst = 0;
  float helix[5] = {}, cov[15] = {};
  float chisq = 0, chizq = 0, chi3q = 0;
  float z[kMaxPair] = {}, vz[kMaxPair] = {}, rres[kMaxPair] = {}, zres[kMaxPair] = {};
};

struct PairHits {
  int n = 0, nax = 0, goodz = 0;
  int32_t l[kMaxPair] = {};
  float x[kMaxPair], y[kMaxPair], z[kMaxPair], w1[kMaxPair], w2[kMaxPair], rot[kMaxPair];
  float e[3 * kMaxPair];
  float d[kMaxPair], sd[kMaxPair], zm[kMaxPair], sz[kMaxPair];
  bool good[kMaxPair] = {};
};

void point(PairHits& p, int k, const float* xyz, const float* v, bool good) {
  p.x[k] = xyz[0], p.y[k] = xyz[1];
  p.w1[k] = std::sqrt(std::max(0.0f, v[0] + v[2]));
  p.rot[k] = std::atan2(v[1], v[0]) + GCONST.PIBY2;
  p.e[3 * k] = v[0], p.e[3 * k + 1] = v[1], p.e[3 * k + 2] = v[2];
  if (good) p.z[k] = xyz[2], p.w2[k] = std::sqrt(std::max(0.0f, v[5]));
  else p.z[k] = 0, p.w2[k] = 10000.0f;
}

bool collect(PairHits& p, int lax, int lst) {
  p = PairHits{};
  bool warned = false;
  for (int lt : {lax, lst}) {
    const int lth = link(lt, 1);
    for (int k = 1; live(lth) && k <= nl(lth); ++k) {
      if (p.n == kMaxPair) {
        if (!warned) report("CVMMAS", 2, Severity::warning, fortran::format("More than", fortran::I(3, kMaxPair), " hits on track"));
        warned = true;
        break;
      }
      const int l = LQ(lth - k);
      if (!live(l)) continue;
      const bool good = IQ(l + 2) >= 1;
      const float xyz[3] = {Q(l + 6), Q(l + 7), Q(l + 8)};
      const float v[6] = {Q(l + 9), Q(l + 10), Q(l + 11), Q(l + 12), Q(l + 13), Q(l + 14)};
      p.l[p.n] = l;
      p.good[p.n] = good;
      p.d[p.n] = Q(l + 22), p.sd[p.n] = Q(l + 23);
      p.zm[p.n] = good ? Q(l + 18) : 0.0f, p.sz[p.n] = good ? Q(l + 19) : 10000.0f;
      point(p, p.n, xyz, v, good);
      p.goodz += good;
      ++p.n;
      if (lt == lax) ++p.nax;
    }
    if (warned) break;
  }
  return p.n > 0;
}

// Fit options 1 and 2 of a pair after its rough fit: the stereo hits placed
// on the helix, the final circle (or line) and s-z fit, and chi3q.
bool pair_fit(PairHits& p, int option, float cut, float* helix, float* cov, float* s, float* res, float* resz,
              float& chisq, float& chizq, float& chi3q) {
  const int n = p.n;
  int ierr = 0;
  if (option == 2) {
    float xy[2 * kMaxPair], par[2], c3[3], rv[2 * kMaxPair], c2 = 0;
    for (int k = 0; k < p.nax; ++k) xy[2 * k] = p.x[k], xy[2 * k + 1] = p.y[k];
    QWSL2F(p.nax, xy, p.e, par, c3, c2, rv);
    chisq = p.nax > 2 ? c2 / static_cast<float>(p.nax - 2) : 0.0f;
    if (chisq > cut) return false;
    helix[0] = 0, helix[1] = par[0];
    cov[2] = c3[0];
    cov[0] = cov[1] = cov[3] = 0;
  }
  bool failed = false;
  for (int k = p.nax; k < n; ++k) {
    float xyz[3], v[6];
    int e = 0;
    CVHSTZ(0, p.l[k], helix, cov, xyz, v, e);
    if (e != 0) {
      failed = true;
      break;
    }
    point(p, k, xyz, v, p.good[k]);
  }
  if (failed) return false;
  if (option == 2) {
    float xy[2 * kMaxPair], par[2], c3[3], rv[2 * kMaxPair], c2 = 0;
    for (int k = 0; k < n; ++k) xy[2 * k] = p.x[k], xy[2 * k + 1] = p.y[k];
    QWSL2F(n, xy, p.e, par, c3, c2, rv);
    chisq = c2 / static_cast<float>(n - 2);
    const float cp = std::cos(par[0]), sp = std::sin(par[0]);
    for (int k = 0; k < n; ++k) res[k] = cp * rv[2 * k + 1] - sp * rv[2 * k], s[k] = p.x[k] * cp + p.y[k] * sp;
    if (p.goodz < 8) return false;
    float lp[7];
    int le = 0;
    QWLINF(s, p.z, p.w2, n, 1, lp, resz, le);
    chizq = lp[3] != 0 ? lp[2] / lp[3] : 0.0f;
  } else {
    QWFITS(n, p.x, p.y, p.z, p.w1, p.w2, p.rot, 1, 0, 0, 0, helix[0], helix[1], helix[2], helix[3], helix[4],
           cov, ierr, chisq, chizq, s, res, resz);
  }
  chi3q = ((n - 2) * chizq + (n - 3) * chisq) / static_cast<float>(2 * n - 5);
  return true;
}

// Fit option 3: the 3-D helix fit on the measured drift distances and z values.
bool helix_fit(PairHits& p, float* helix, float* cov, float* dfit, float* zfit, float& chi3q) {
  float delchi = 0;
  CVNFIT(p.l, 2, p.n, p.d, p.zm, p.sd, p.sz, 5, helix, cov, dfit, zfit, chi3q, delchi, nullptr);
  return std::isfinite(chi3q);
}

// Variance of the helix z at the point (x, y), from the helix covariance.
float helix_z_variance(const float* h, const float* cov, float x, float y) {
  double kappa = h[0];
  if (std::abs(kappa) < 1.0e-16) kappa = kappa < 0 ? -1.0e-16 : 1.0e-16;
  const double c = std::cos(h[1]), sn = std::sin(h[1]), tanl = h[3];
  const double s = x * c + y * sn, ds = -x * sn + y * c;
  const double a = std::clamp(2 * kappa * s, -0.999999, 0.999999);
  const double root = std::sqrt(1 - a * a), len = std::asin(a) / (2 * kappa);
  // z = Z0 + L TANL; derivatives in KAPPA, PHI0, D0, TANL, Z0.
  const double j[5] = {tanl * (-len / kappa + s / (kappa * root)), tanl * ds / root, 0.0, len, 1.0};
  double v = 0;
  for (int r = 0; r < 5; ++r)
    for (int q = 0; q < 5; ++q) {
      const int lo = std::min(r, q), hi = std::max(r, q);
      v += j[r] * cov[hi * (hi + 1) / 2 + lo] * j[q];
    }
  return static_cast<float>(std::max(0.0, v));
}

}  // namespace

void cv::detail::choose_matches(std::vector<MatchChoice>& table, float mirror) {
  // Mirror choice between the two stereo solutions of one pair.
  for (size_t k = 0; k + 1 < table.size(); ++k) {
    MatchChoice &a = table[k], &b = table[k + 1];
    if (a.axial != b.axial || a.stereo != b.stereo) continue;
    if (a.chi3q < b.chi3q + mirror) b.status = -1;
    else a.status = -1;
  }
  // Selection by the lowest combined chi-square.
  for (;;) {
    int best = -1;
    for (size_t k = 0; k < table.size(); ++k)
      if (table[k].status == 0 && table[k].chi3q < 999.0f && (best < 0 || table[k].chi3q < table[best].chi3q))
        best = static_cast<int>(k);
    if (best < 0) break;
    table[best].status = 1;
    for (auto& m : table)
      if (m.status == 0 && (m.axial == table[best].axial || m.stereo == table[best].stereo)) m.status = -1;
  }
}

void CVMMAS() {
  const int lmatc = options(3);
  const int lv = live(lmatc) ? link(lmatc, 1) : 0;
  if (!live(lv) || nd(lv) < 4) {
    report("CVMMAS", 1, Severity::error, "Options structure incomplete");
    CVKILL(2);
    return;
  }
  float w[7] = {0, 2, 12, 12, 5, 1, 0.75f};
  for (int k = 1; k <= std::min(6, nd(lv)); ++k) w[k] = Q(lv + k);
  const int window = static_cast<int>(w[1]), option = static_cast<int>(w[5]);
  if (!gState.mmas_told) {
    gState.mmas_told = true;
    print_line(" CV Axial-Stereo matching options for this run:");
    print_line(fortran::format(" Stereo cells are within ", fortran::I(2, window), " cells of axial cell."));
    print_line(fortran::format(" Rough CHISQ cuts: ", fortran::F(4, 1, w[2]), " in r-phi, ", fortran::F(4, 1, w[3]),
                               " in s-z."));
    print_line(fortran::format(" Final 3-d CHISQ cut is ", fortran::F(4, 1, w[4]), "."));
    print_line(fortran::format(" Fit option ", fortran::I(2, option), " (1=circle, 2=linear, 3=3-d helix)"));
    print_line(fortran::format(" CHI3Q difference > ", fortran::F(5, 2, w[6]), " needed to use ambiguity."));
  }
  const int la = list_bank(1), lz = list_bank(2);
  if (!live(link(LCV(), 2)) || !live(la) || !live(lz) || IQ(la + 1) < 1 || IQ(lz + 1) < 1) return;
  std::vector<Match> table;
  PairHits p;
  bool full = false;
  for (int i = 1; i <= IQ(la + 1) && !full; ++i) {
    const int lax = LQ(la - i);
    if (!live(lax)) continue;
    for (int j = 1; j <= IQ(lz + 1) && !full; ++j) {
      for (int sol = 1; sol <= 2 && !full; ++sol) {
        int lst = LQ(lz - j);
        if (sol == 2 && live(lst)) lst = LQ(lst);
        if (!live(lst)) continue;
        const int d = std::abs(IQ(lax + 8) - (IQ(lst + 8) - 36));
        if (!(d <= window || d >= 36 - window)) continue;
        if (!collect(p, lax, lst)) continue;
        const int n = p.n;
        float helix[5], cov[15], chisq = 0, chizq = 0, s[kMaxPair], res[kMaxPair], resz[kMaxPair];
        int ierr = 0;
        QWFITS(n, p.x, p.y, p.z, p.w1, p.w2, p.rot, 1, 0, 0, 0, helix[0], helix[1], helix[2], helix[3], helix[4], cov,
               ierr, chisq, chizq, s, res, resz);
        if (p.goodz > 2) chizq *= static_cast<float>(n - 2) / static_cast<float>(p.goodz - 2);
        if (ierr > 80) chizq = 0;
        if (chisq > w[2] || chizq > w[3] || (ierr >= 1 && ierr <= 80)) continue;
        float chi3q = 0, zfit[kMaxPair], dfit[kMaxPair];
        if (option == 3 && !helix_fit(p, helix, cov, dfit, zfit, chi3q)) continue;
        if (option != 3 && !pair_fit(p, option, w[2], helix, cov, s, res, resz, chisq, chizq, chi3q)) continue;
        if (chi3q > w[4]) continue;
        if (static_cast<int>(table.size()) == kMaxMatch) {
          report("CVMMAS", 3, Severity::warning, fortran::format("More than", fortran::I(3, kMaxMatch), " match candidates"));
          full = true;
          break;
        }
        Match m;
        m.axial = i, m.stereo = j, m.sol = sol, m.n = n, m.nax = p.nax, m.lax = lax, m.lst = lst;
        std::copy(helix, helix + 5, m.helix);
        std::copy(cov, cov + 15, m.cov);
        m.chisq = chisq, m.chizq = chizq, m.chi3q = chi3q;
        for (int k = 0; k < n && option == 3; ++k) {
          m.z[k] = zfit[k];
          m.rres[k] = p.d[k] - dfit[k];
          m.zres[k] = p.good[k] ? Q(p.l[k] + 18) - zfit[k] : 99.0f;
        }
        for (int k = 0; k < n && option != 3; ++k) {
          m.z[k] = p.z[k], m.vz[k] = p.w2[k] * p.w2[k];
          m.rres[k] = helix[0] > 0 ? -res[k] : res[k];
          m.zres[k] = k < p.nax && !p.good[k] ? 99.0f : resz[k];
        }
        table.push_back(m);
      }
    }
  }
  std::vector<cv::detail::MatchChoice> choice;
  for (const auto& m : table) choice.push_back({m.axial, m.stereo, m.status, m.chi3q});
  cv::detail::choose_matches(choice, w[6]);
  for (size_t k = 0; k < table.size(); ++k) table[k].status = choice[k].status;
  int nsel = 0;
  for (const auto& m : table) nsel += m.status == 1;
  if (nsel == 0) return;
  L(cvl::LCVTT) = link(LCV(), 2);
  L(cvl::LCVTF) = link(L(cvl::LCVTT), 1);
  if (!live(L(cvl::LCVTF))) MZBOOK(ixevent(), L(cvl::LCVTF), L(cvl::LCVTT), -1, "CVTF", nsel, nsel, 1, CVZBIO.I(6), 0);
  if (nl(L(cvl::LCVTF)) < IQ(L(cvl::LCVTF) + 1) + nsel)
    MZPUSH(ixstor(), L(cvl::LCVTF), IQ(L(cvl::LCVTF) + 1) + nsel - nl(L(cvl::LCVTF)), 0, "I");
  for (const auto& m : table) {
    if (m.status != 1) continue;
    const int n = IQ(L(cvl::LCVTF) + 1) + 1;
    int32_t& lts = L(cvl::LCVTS);
    lts = 0;
    MZBOOK(ixevent(), lts, L(cvl::LCVTF), -n, "CVTS", 7, 5, 33, CVZBIO.I(7), 0);
    ++IQ(L(cvl::LCVTF) + 1);
    ++IQ(L(cvl::LCVTT) + 1);
    const int l = lts;
    IQ(l - 5) = n;
    IQ(l + 1) = 100 * m.axial + m.stereo;
    IQ(l + 2) = 100 * IQ(m.lax + 2) + IQ(m.lst + 2);
    IQ(l + 3) = option + 1;
    for (int k = 4; k <= 7; ++k) IQ(l + k) = IQ(m.lax + k) + IQ(m.lst + k);
    IQ(l + 8) = IQ(m.lax + 8);
    IQ(l + 10) = 5;
    for (int k = 0; k < 5; ++k) Q(l + 11 + k) = m.helix[k];
    for (int k = 0; k < 15; ++k) Q(l + 16 + k) = m.cov[k];
    Q(l + 31) = m.chisq, Q(l + 32) = m.chizq, Q(l + 33) = m.chi3q;
    LQ(l - 6) = m.lax, LQ(l - 7) = m.lst;
    for (int lt : {m.lax, m.lst}) IQ(lt + 1) = -std::abs(IQ(lt + 1)), LQ(lt - 6) = l;
    int32_t lth = 0, ltr = 0;
    MZBOOK(ixevent(), lth, L(cvl::LCVTS), -1, "CVTH", m.n, 0, m.n, CVZBIO.I(8), 0);
    MZBOOK(ixevent(), ltr, L(cvl::LCVTS), -2, "CVTR", 8, 8, 0, CVZBIO.I(9), 0);
    int32_t lr1 = 0, lr2 = 0;
    MZBOOK(ixevent(), lr1, ltr, -1, "CVR1", 0, 0, m.n, CVZBIO.I(10), 0);
    MZBOOK(ixevent(), lr2, ltr, -2, "CVR2", 0, 0, m.n, CVZBIO.I(10), 0);
    int k = 0;
    for (int lt : {m.lax, m.lst}) {
      const int lh = link(lt, 1);
      for (int i = 1; live(lh) && i <= nl(lh) && k < m.n; ++i, ++k) {
        LQ(lth - (k + 1)) = LQ(lh - i);
        IQ(lth + k + 1) = IQ(lh + i);
      }
    }
    const int lcvts = L(cvl::LCVTS);
    for (int i = 0; i < m.n; ++i) {
      const int lh = LQ(link(lcvts, 1) - (i + 1));
      if (!live(lh)) continue;
      IQ(lh + 5) = n;
      Q(link(link(lcvts, 2), 1) + i + 1) = m.rres[i];
      Q(link(link(lcvts, 2), 2) + i + 1) = m.zres[i];
      if (i >= m.nax || option == 3) {
        const int code = IQ(lh + 3);
        const float dz[2] = {Q(lh + 22), m.z[i]};
        float xyz[3], d[6];
        CVHXYZ(code / 10000, (code / 100) % 100, -1, dz, xyz, d);
        Q(lh + 6) = xyz[0], Q(lh + 7) = xyz[1], Q(lh + 8) = m.z[i];
        float e2 = Q(lh + 19) * Q(lh + 19), vz = m.vz[i];
        if (option == 3) e2 = vz = static_cast<float>(m.n) * helix_z_variance(m.helix, m.cov, xyz[0], xyz[1]);
        const float sd2 = Q(lh + 23) * Q(lh + 23);
        Q(lh + 9) = sd2 * d[0] * d[0] + e2 * d[1] * d[1];
        Q(lh + 10) = sd2 * d[0] * d[2] + e2 * d[1] * d[3];
        Q(lh + 11) = sd2 * d[2] * d[2] + e2 * d[3] * d[3];
        Q(lh + 12) = sd2 * d[0] * d[4] + vz * d[1] * d[5];
        Q(lh + 13) = sd2 * d[2] * d[4] + vz * d[3] * d[5];
        Q(lh + 14) = sd2 * d[4] * d[4] + vz * d[5] * d[5];
      }
      set_step(lh, 6);
    }
  }
}

void CVMCOP() {
  if (!live(LCV())) return;
  L(cvl::LCVTT) = link(LCV(), 2);
  const int la = list_bank(1);
  if (!live(L(cvl::LCVTT)) || !live(la) || IQ(la + 1) < 1) return;
  int count = 0;
  for (int j = 1; j <= IQ(la + 1); ++j)
    if (live(LQ(la - j)) && IQ(LQ(la - j) + 1) > 0) ++count;
  L(cvl::LCVTF) = link(L(cvl::LCVTT), 1);
  if (!live(L(cvl::LCVTF))) {
    if (count == 0) return;
    MZBOOK(ixevent(), L(cvl::LCVTF), L(cvl::LCVTT), -1, "CVTF", count, count, 1, CVZBIO.I(6), 0);
  } else if (nl(L(cvl::LCVTF)) - IQ(L(cvl::LCVTF) + 1) < count) {
    const int more = count - (nl(L(cvl::LCVTF)) - IQ(L(cvl::LCVTF) + 1));
    MZPUSH(ixstor(), L(cvl::LCVTF), more, 0, "I");
    report("CVMCOP", 1, Severity::info, fortran::format(" CVTF bank pushed by ", fortran::I(5, more), " words."));
  }
  for (int j = 1; j <= IQ(list_bank(1) + 1); ++j) {
    const int lax = LQ(list_bank(1) - j);
    if (!live(lax) || IQ(lax + 1) <= 0) continue;
    const int n = IQ(L(cvl::LCVTF) + 1) + 1;
    int32_t& lts = L(cvl::LCVTS);
    lts = 0;
    MZBOOK(ixevent(), lts, L(cvl::LCVTF), -n, "CVTS", 7, 5, 33, CVZBIO.I(7), 0);
    const int l = lts, src = LQ(list_bank(1) - j);
    for (int k = 1; k <= 33; ++k) IQ(l + k) = IQ(src + k);
    IQ(l - 5) = n;
    IQ(l + 1) = 100 * j;
    IQ(l + 2) = 100 * IQ(src + 2);
    ++IQ(L(cvl::LCVTF) + 1);
    ++IQ(L(cvl::LCVTT) + 1);
    // The hit list and the r-phi and z residuals.
    const int sh = link(src, 1), nh = nl(sh);
    int32_t lth = 0, ltr = 0;
    MZBOOK(ixevent(), lth, L(cvl::LCVTS), -1, "CVTH", nh, 0, nh, CVZBIO.I(8), 0);
    for (int k = 1; k <= nh; ++k) LQ(lth - k) = LQ(sh - k), IQ(lth + k) = IQ(sh + k);
    MZBOOK(ixevent(), ltr, L(cvl::LCVTS), -2, "CVTR", 8, 8, 0, CVZBIO.I(9), 0);
    const int srt = link(LQ(list_bank(1) - j), 2);
    for (int r = 1; r <= 2; ++r) {
      const int from = link(srt, r);
      int32_t lr = 0;
      MZBOOK(ixevent(), lr, ltr, -r, r == 1 ? "CVR1" : "CVR2", 0, 0, nd(from), CVZBIO.I(10), 0);
      for (int k = 1; k <= nd(from); ++k) Q(lr + k) = Q(link(link(LQ(list_bank(1) - j), 2), r) + k);
    }
    const int ls = L(cvl::LCVTS), ax = LQ(list_bank(1) - j);
    LQ(ls - 6) = ax;
    IQ(ax + 1) = -IQ(ax + 1);
    for (int k = 1; k <= nh; ++k)
      if (live(LQ(lth - k))) IQ(LQ(link(ls, 1) - k) + 5) = n;
  }
}

void CVMATC() {
  const int lm = options(3);
  if (!live(LCVC()) || !live(lm)) {
    report("CVMATC", 1, Severity::error, "CV constants bank structure screwed up");
    CVKILL(2);
    return;
  }
  for (int i = 1; i <= nd(lm); ++i) {
    if (IQ(lm + 1) == i) CVMMAS();
    else if (IQ(lm + 2) == i) CVMCOP();
  }
}
