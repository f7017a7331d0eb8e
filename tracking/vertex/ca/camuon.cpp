// Muon association: central tracks against the muon-matching tracks of
// the barrel and end-cap chambers and the hadron-calorimeter candidates,
// and the merge of the tracks one central track has collected.
#include <algorithm>
#include <cmath>

#include "fortran/intrinsics.hpp"
#include "hbook/hbook.hpp"
#include "mathlib/mathlib.hpp"
#include "muon/mm/mm.hpp"
#include "tracking/vertex/ca/ca.hpp"
#include "tracking/vertex/ca/detail/assoc.hpp"

using namespace ce::detail;
using namespace ca::detail;

namespace {

// /CEMULK/ and /CAMMLK/: the MM track being compared, the merged pair.
fortran::Common<6> CEMULK;

enum Stage { kMB, kME, kHB, kHP, kHE };

double azimuth2pi(double y, double x) {
  double a = std::atan2(y, x);
  if (a < 0) a += 2 * fortran::pi<double>;
  return a;
}

bool real_data() { return CRO.I(cro::kHeader) != 5 && CRO.I(cro::kExperiment) < 1000; }

int mm_code(int lmm) { return iw(lmm, 1); }

// What the comparison of one MM track gives.
struct Compare {
  double dthp, dphp, dthd, dphd;  // position and direction differences
  double dy, dslope;              // the HE stage
};

// Compares MM track lmm with the point; false when it cannot be projected.
bool compare(Stage st, int lmm, int lp, const Angles& a, Compare& c) {
  const double Px = rw(lmm, 14), Py = rw(lmm, 15), Pz = rw(lmm, 16);
  const double Dx = rw(lmm, 17), Dy = rw(lmm, 18), Dz = rw(lmm, 19);
  double xs = 0, ys = 0, zs = 0;
  if (st == kHE) {
    const double slope = rw(link(lmm, 6), 3);
    ys = Py + (a.z - Pz) * slope;
    c.dy = ys - a.y;
    c.dslope = slope - std::tan(a.thp) * std::sin(a.php);
    return true;
  }
  if (st == kMB || st == kHB) {
    if (std::fabs(Dx) < 1.0e-10) {
      // A line along y: x stays Px on the circle of the point's radius.
      const double q = double(a.r) * a.r - Px * Px;
      if (q < 0) return false;
      const double y1 = std::sqrt(q), y2 = -y1;
      xs = Px;
      ys = std::fabs(y1 - Py) <= std::fabs(y2 - Py) ? y1 : y2;
      zs = std::fabs(Dy) > 1.0e-10 ? Pz + Dz / Dy * (ys - Py) : Pz;
    } else {
      const double s = Dy / Dx, cc = Py - s * Px;
      float x1[2], x2[2];
      CALTOC(0, static_cast<float>(s), static_cast<float>(cc), a.r, x1, x2);
      const double d1 = std::hypot(x1[0] - Px, x1[1] - Py), d2 = std::hypot(x2[0] - Px, x2[1] - Py);
      xs = d1 <= d2 ? x1[0] : x2[0];
      ys = d1 <= d2 ? x1[1] : x2[1];
      zs = Pz + Dz / Dx * (xs - Px);
    }
  } else {
    if (std::fabs(Dz) < 1.0e-10) {
      REPORT("CAMUON", 3, Severity::error, " Pathological DZ .LT. 1.E-10");
      return false;
    }
    xs = Px + Dx * (a.z - Pz) / Dz;
    ys = Py + Dy * (a.z - Pz) / Dz;
    zs = a.z;
  }
  double ths = -999.0, phs = -999.0;
  if (!(std::fabs(xs) < 1.0e-10 && std::fabs(ys) < 1.0e-10)) {
    const double d = std::sqrt(xs * xs + ys * ys + zs * zs);
    ths = std::acos(std::clamp(zs / d, -1.0, 1.0));
    phs = azimuth2pi(ys, xs);
  }
  const double thd = std::acos(std::clamp(Dz, -1.0, 1.0)), phd = azimuth2pi(Dy, Dx);
  c.dthp = wrap(ths - a.th);
  c.dphp = wrap(phs - a.ph);
  c.dthd = wrap(thd - a.thp);
  c.dphd = wrap(phd - a.php);
  (void)lp;
  return true;
}

bool inside(Stage st, int lmm, const Compare& c) {
  auto w = [](int k) { return CACUTS.R(k); };
  const double ap = std::fabs(c.dthp), fp = std::fabs(c.dphp), ad = std::fabs(c.dthd), fd = std::fabs(c.dphd);
  switch (st) {
    case kMB:
      return ((ad < w(61) && fd < w(62) && ap < w(63)) || (rw(lmm, 3) > 0 && fd < w(62))) && fp < w(64);
    case kME: return ad < w(65) && fd < w(66) && ap < w(67) && fp < w(68);
    case kHB: return fp < w(69) && fd < w(70);
    case kHP: return fp < w(71) && fd < w(72);
    case kHE: return std::fabs(c.dy) < w(73) && std::fabs(c.dslope) < w(74);
  }
  return false;
}

void histogram(bool on, Stage st, const Compare& c) {
  if (!on) return;
  switch (st) {
    case kMB:
      HF2(1, c.dthd, c.dphd, 1), HF2(3, c.dthp, c.dphp, 1);
      break;
    case kME:
      HF2(6, c.dthd, c.dphd, 1), HF2(8, c.dthp, c.dphp, 1);
      break;
    case kHB:
      HF2(11, c.dphp, c.dphd, 1), HF1(12, c.dthp, 1);
      break;
    case kHP: HF2(21, c.dphp, c.dphd, 1); break;
    case kHE: HF2(31, c.dy, c.dslope, 1); break;
  }
}

const char* point_name(Stage st) {
  static const char* k[] = {"MB  ", "ME  ", "HB  ", "HP  ", "HE  "};
  return k[st];
}

// Runs one stage of the comparison for track t at point lp. Returns the
// stage to run next from the HP stage (kHE) or -1.
int run_stage(Frame& f, Track& t, Stage st, int lp, bool second_pass, bool hists) {
  const Angles a = angles_of(lp);
  const int lmmtop = RCLINK.I(lk::kMM);
  if (!live(lmmtop) || iw(lmmtop, 1) <= 0) return -1;
  for (int lmm : zebra::bank::chain(link(lmmtop, 1))) {
    CEMULK.I(3) = lmm;
    int U, T, H, TH, TT;
    CAMUCO(std::abs(mm_code(lmm)), U, T, H, TH, TT);
    if (st == kMB && U != 2) continue;
    if (st == kME && T != 2) continue;
    if (st == kME && second_pass && U == 2 && T == 2) continue;
    if (st == kHB || st == kHP || st == kHE) {
      if (U == 2 || T == 2) return -1;
      if (st == kHB && H != 2) return -1;
      if (st == kHP && TH != 2) return kHE;
      if (st == kHE && TT != 2) return -1;
    }
    const double dx = rw(lmm, 14) - a.x, dy = rw(lmm, 15) - a.y, dz = rw(lmm, 16) - a.z;
    if (std::sqrt(dx * dx + dy * dy + dz * dz) > 500) continue;
    Compare c{};
    if (!compare(st, lmm, lp, a, c)) continue;
    histogram(hists, st, c);
    if (!inside(st, lmm, c)) continue;
    const int la = t.book_links(ctti::kLinkMuon, ce_names().mu, 2, lmm, lp, ctas::kLinkObject, ctas::kLinkPoint);
    if (!live(la)) continue;
    if (st == kHE) {
      Q(la + 1) = static_cast<float>(std::fabs(c.dy));
      Q(la + 2) = static_cast<float>(std::fabs(c.dslope));
    } else {
      Q(la + 1) = static_cast<float>(std::fabs(c.dthp));
      Q(la + 2) = static_cast<float>(std::fabs(c.dthd));
      Q(la + 3) = static_cast<float>(std::fabs(c.dphp));
      Q(la + 4) = static_cast<float>(std::fabs(c.dphd));
    }
    double w = 0, chi2 = 0;
    int ierr = 0;
    if (st == kHE) {
      w = PROB(static_cast<float>(c.dy * c.dy + c.dslope * c.dslope), 2);
    } else {
      CAMMWT(st == kMB || st == kHB ? 1 : 2, CEMULK.I(3), lp, nullptr, w, chi2, ierr);
    }
    if (w < 1.0e-6) w = 1.0e-6;
    Q(la + ctas::kWeight) = static_cast<float>(w);
    static const int kWeightHist[] = {4, 9, 14, 24, 34};
    f.fill1(kWeightHist[st], w);
  }
  return st == kHP ? kHE : -1;
}

}  // namespace

void CAMUCO(int CODE, int& U, int& T, int& H, int& TH, int& TT) {
  U = CODE % 10;
  T = (CODE % 100) / 10;
  H = (CODE % 1000) / 100;
  TH = (CODE % 10000) / 1000;
  TT = (CODE % 100000) / 10000;
}

void CALTOC(float, float S, float C, float R, float* X1, float* X2) {
  const double s = S, c = C, r = R;
  X1[0] = X1[1] = X2[0] = X2[1] = 0;
  if (r * r <= c * c / (s * s + 1)) return;
  const double q = std::sqrt((s * s + 1) * r * r - c * c);
  const double xa = (q - s * c) / (s * s + 1), xb = (-q - s * c) / (s * s + 1);
  X1[0] = static_cast<float>(xa), X1[1] = static_cast<float>(s * xa + c);
  X2[0] = static_cast<float>(xb), X2[1] = static_cast<float>(s * xb + c);
}

void CAMMWT(int MODE, int LMM, int LPNT, const float*, double& W, double& CHI2, int& IERR) {
  W = CHI2 = 0;
  IERR = 0;
  auto fail = [&](int code, const char* text) {
    IERR = code;
    REPORT("CAMMWT", code, Severity::warning, text);
  };
  double P[3], D[3], sg[3], X[3], p[3];
  for (int k = 0; k < 3; ++k) {
    P[k] = rw(LMM, 14 + k), D[k] = rw(LMM, 17 + k), sg[k] = rw(LMM, 20 + k);
    X[k] = rw(LPNT, 3 + k), p[k] = rw(LPNT, 6 + k);
  }
  const double va = rw(LPNT, 14), vp = rw(LPNT, 15), cpa = rw(LPNT, 16);
  double e27 = rw(LMM, 27), e29 = rw(LMM, 29), e30 = rw(LMM, 30);
  const double pabs = std::sqrt(p[0] * p[0] + p[1] * p[1] + p[2] * p[2]);
  if (pabs < 1.0e-30) return fail(2, "Bad CEEXTRAP data");
  double A = (1 - D[2] * D[2]) * (1 - D[2] * D[2]) * e29;
  int U, T, H, TH, TT;
  CAMUCO(std::abs(mm_code(LMM)), U, T, H, TH, TT);
  int n = 0;
  if (U == 2) {
    n = 2;
    if (real_data()) {
      sg[0] = std::sqrt(std::pow(0.001 * P[1], 2) + sg[0] * sg[0]);
      sg[1] = std::sqrt(std::pow(0.001 * P[0], 2) + sg[1] * sg[1]);
      sg[2] = std::sqrt(sg[2] * sg[2] + 1.0);
      A += 0.0009, e27 += 6.4e-5;
    }
  } else if (T == 2) {
    n = 3;
    if (real_data()) {
      sg[0] = std::sqrt(sg[0] * sg[0] + 0.25), sg[1] = std::sqrt(sg[1] * sg[1] + 0.25);
      A += 0.0001, e27 += 0.0001;
    }
  } else if (H == 2) {
    auto v_of = [](int l) {
      const double x = rw(l, 3), y = rw(l, 4), r2 = x * x + y * y;
      return r2 > 0 ? rw(l, 15) / r2 : 0.0;
    };
    double V = v_of(LPNT);
    int lphi = LPNT;
    if (live(LQ(LPNT))) {
      const double v1 = v_of(LPNT), v2 = v_of(LQ(LPNT));
      V = std::pow(std::sqrt(std::max(v2, 0.0)) + std::sqrt(std::max(v1, 0.0)), 2) / 4;
      lphi = LQ(LPNT);
    }
    V += (1 - D[2] * D[2]) * 5.49119e-7;
    if (CRO.I(cro::kHeader) != 5) V += 2.5e-7;
    const double dphi = wrap(azimuth2pi(P[1], P[0]) - azimuth2pi(rw(lphi, 4), rw(lphi, 3)));
    CHI2 = V > 0 ? dphi * dphi / V : 0;
    W = PROB(static_cast<float>(CHI2), 1);
    return;
  } else {
    return fail(2, "HE and HP muons not handled yet");
  }
  double d[3] = {p[0], p[1], p[2]};
  for (int k = 0; k < n; ++k) d[k] /= pabs;
  for (int k = 0; k < n; ++k) sg[k] *= sg[k];
  if (n == 2) {
    const double dn = std::sqrt(D[0] * D[0] + D[1] * D[1]);
    if (dn > 0) D[0] /= dn, D[1] /= dn;
  }
  double num = 0, den = 0;
  for (int k = 0; k < n; ++k) num += (X[k] - P[k]) * d[k], den += d[k] * D[k];
  double t = den != 0 ? num / den : 1.0e30;
  if (std::fabs(t) > 900) return fail(3, "Attempt to match segments > SCUT apart");
  if (std::fabs(t) < 1.0e-30) {
    REPORT("CAMMWT", 4, Severity::warning, "Small extrap. distance - unreliable result");
    IERR = 4;
    t = 1.0e-6;
  }
  double Qv[3] = {0, 0, 0};
  for (int k = 0; k < n; ++k) Qv[k] = P[k] + t * D[k];
  double u1[3], u2[3];
  if (MODE == 1) {
    const double rho = std::sqrt(d[0] * d[0] + d[1] * d[1]);
    if (rho < 1.0e-30) return fail(4, "Division by zero - match failed");
    u2[0] = d[1] / rho, u2[1] = -d[0] / rho, u2[2] = 0;
    u1[0] = -d[2] * u2[1], u1[1] = d[2] * u2[0], u1[2] = u2[1] * d[0] - u2[0] * d[1];
  } else {
    const double rho = std::sqrt(d[2] * d[2] + d[0] * d[0]);
    if (rho < 1.0e-30) return fail(4, "Division by zero - match failed");
    u1[0] = -d[2] / rho, u1[1] = 0, u1[2] = d[0] / rho;
    u2[0] = u1[2] * d[1], u2[1] = u1[0] * d[2] - u1[2] * d[0], u2[2] = -u1[0] * d[1];
    const double tr = d[0] * d[0] + d[1] * d[1];
    const double f = tr > 0 ? u2[2] * u2[2] / tr : 0;
    const double e27n = f * e27 + (1 - f) * A, an = f * A + (1 - f) * e27;
    e27 = e27n, A = an;
  }
  float M[16] = {};
  auto m = [&](int i, int j) -> float& { return M[(j - 1) * 4 + (i - 1)]; };
  double s11 = 0, s22 = 0;
  for (int k = 0; k < 3; ++k) s11 += u1[k] * u1[k] * sg[k], s22 += u2[k] * u2[k] * sg[k];
  m(1, 1) = static_cast<float>(t * t * A + s11 + 2 * e30 * u1[0] * u1[1] + vp);
  m(2, 2) = static_cast<float>(t * t * e27 + s22 + 2 * e30 * u2[0] * u2[1] + vp);
  m(3, 3) = static_cast<float>(A + va);
  m(4, 4) = static_cast<float>(e27 + va);
  m(1, 3) = m(3, 1) = static_cast<float>(t * A + cpa);
  m(2, 4) = m(4, 2) = static_cast<float>(t * e27 + cpa);
  double r[4] = {0, 0, 0, 0};
  for (int k = 0; k < 3; ++k) {
    r[0] += (Qv[k] - X[k]) * u1[k];
    r[1] += (Qv[k] - X[k]) * u2[k];
    r[2] += (Qv[k] - P[k]) * u1[k] / t;
    r[3] += (Qv[k] - P[k]) * u2[k] / t;
  }
  int ifail = 0;
  RSINV(4, M, 4, ifail);
  if (ifail != 0) return fail(6, "Matrix inversion failed");
  double mr[4] = {0, 0, 0, 0};
  for (int i = 1; i <= 4; ++i)
    for (int j = 1; j <= 4; ++j) mr[i - 1] += m(i, j) * r[j - 1];
  if (n == 3) {
    CHI2 = r[0] * mr[0] + r[1] * mr[1] + r[2] * mr[2] + r[3] * mr[3];
    if (CHI2 < 100) W = PROB(static_cast<float>(CHI2), 4);
  } else {
    CHI2 = r[1] * mr[1] + r[3] * mr[3];
    if (CHI2 < 100) W = std::exp(-CHI2 / 2);
  }
  if (!std::isfinite(W)) W = 0;
}

void CAMUON() {
  const bool hists = CCE.I(cce::kHMUON) == 1;
  Frame frame("//PAWC/CE/MUON", cce::kHMUON, "CAMUON");
  MZLINT(ixstor(), "/CEMULK/", CEMULK.I(1), CEMULK.I(3), CEMULK.I(6));
  if (frame.ok()) {
    for (int i = 1; i <= frame.n; ++i) {
      Track t;
      if (!frame.track(i, t)) continue;
      if (iw(t.ltrk(), 1) == 0) REPORT("CAMUON", 4, Severity::success, "Smeared track - no CT errors");
      auto point = [&](Stage st) {
        int lp = 0;
        CEGETX(holl(point_name(st)), t.ltrk(), lp);
        return lp;
      };
      const int lmb = point(kMB), lme = point(kME);
      if (live(lmb) || live(lme)) {
        IQ(t.ltti() + ctti::kStatusMuon) |= 2;
        if (live(lmb)) {
          run_stage(frame, t, kMB, lmb, false, hists);
          if (live(lme)) run_stage(frame, t, kME, lme, true, hists);
        } else {
          run_stage(frame, t, kME, lme, false, hists);
        }
      }
      // The hadron pass.
      int lhb = point(kHB);
      if (!live(lhb)) {
        int lx = 0;
        CEGETX(holl("HX  "), t.ltrk(), lx);
        lhb = lx;
      }
      const int lhp = point(kHP), lhe = point(kHE);
      if (live(lhb)) {
        IQ(t.ltti() + ctti::kStatusMuon) |= 2;
        run_stage(frame, t, kHB, lhb, false, hists);
      } else if (live(lhp)) {
        IQ(t.ltti() + ctti::kStatusMuon) |= 2;
        if (run_stage(frame, t, kHP, lhp, false, hists) == kHE && live(lhe))
          run_stage(frame, t, kHE, lhe, false, hists);
      } else if (live(lhe)) {
        IQ(t.ltti() + ctti::kStatusMuon) |= 2;
        run_stage(frame, t, kHE, lhe, false, hists);
      }
      t.finish(ctti::kLinkMuon, ctti::kNmuon);
    }
    // The best MM track of each central track points back to it.
    const int top = CELINK.I(1);
    for (int i = 1; i <= std::min(frame.n, nl(top)); ++i) {
      const int ltrk = link(top, i);
      const int lmu = link(link(ltrk, ctts::kLinkTI), ctti::kLinkMuon);
      if (live(lmu) && rw(lmu, 7) > 0) {
        const int lmm = link(lmu, 1);
        if (live(lmm) && nl(lmm) >= 7) LQ(lmm - 7) = ltrk;
      }
    }
    if (iw(RCLINK.I(lk::kMUC), 3) != 0) {
      CAMMHM();
      if (ca::mmtohm) ca::mmtohm();
      if (ca::mmsthi) ca::mmsthi();
    }
  }
  CEMULK.I(1) = 0;
}

namespace {

// Copies B's HB hits behind A's hits and takes B's HB hit count. When B
// was the central track's best association, its link back to the central
// track goes to A, since B is dropped.
void take_hits(int32_t& la, int lb) {
  if (nl(la) >= 7 && nl(lb) >= 7 && link(la, 7) == 0) LQ(la - 7) = link(lb, 7);
  const int nb = std::clamp(static_cast<int>(iw(lb, 7)), 0, 10000);
  const int na = std::max(0, static_cast<int>(iw(la, 2) + iw(la, 5) + iw(la, 6)));
  const int need = 30 + 4 * na + 4 * nb;
  IQ(la + 7) = nb;
  if (nb == 0) return;
  if (nd(la) < need) MZPUSH(ixstor(), la, 0, need - nd(la), " ");
  for (int k = 0; k < 4 * nb; ++k)
    if (31 + k <= nd(lb) && 31 + 4 * na + k <= nd(la)) IQ(la + 31 + 4 * na + k) = IQ(lb + 31 + k);
}

fortran::Common<6> CAMMLK;

}  // namespace

void CAMMHM() {
  MZLINT(ixstor(), "/CAMMLK/", CAMMLK.I(1), CAMMLK.I(3), CAMMLK.I(6));
  const int top = CELINK.I(1);
  const int n = std::min(static_cast<int>(iw(top, 1)), nl(top));
  for (int i = 1; i <= n; ++i) {
    const int ltti = link(link(top, i), ctts::kLinkTI);
    if (iw(ltti, ctti::kNmuon) <= 1) continue;
    for (int la_mu = link(ltti, ctti::kLinkMuon); live(la_mu); la_mu = LQ(la_mu)) {
      CAMMLK.I(3) = la_mu;
      CAMMLK.I(4) = link(la_mu, 1);
      if (!live(CAMMLK.I(4))) continue;
      int code = iw(CAMMLK.I(4), 1);
      if (code >= 1 && code <= 199) {
        for (int lb_mu = link(ltti, ctti::kLinkMuon); live(lb_mu); lb_mu = LQ(lb_mu)) {
          const int lb = link(lb_mu, 1);
          if (lb_mu == CAMMLK.I(3) || !live(lb) || iw(lb, 1) != 200) continue;
          CAMMLK.I(5) = lb;
          IQ(CAMMLK.I(4) + 1) += 200;
          take_hits(CAMMLK.I(4), CAMMLK.I(5));
          if (nl(CAMMLK.I(4)) >= 4) LQ(CAMMLK.I(4) - 4) = link(CAMMLK.I(5), 4);
          IQ(CAMMLK.I(5) + 1) = -iw(CAMMLK.I(5), 1);
          const int lst = RCLINK.I(119);
          if (nd(lst) >= 31) IQ(lst + 31) += 1;
          break;
        }
      }
      code = iw(CAMMLK.I(4), 1);
      if (code == 20) {
        for (int lb_mu = link(ltti, ctti::kLinkMuon); live(lb_mu); lb_mu = LQ(lb_mu)) {
          const int lb = link(lb_mu, 1);
          if (lb_mu == CAMMLK.I(3) || !live(lb)) continue;
          const int cb = iw(lb, 1);
          if (cb <= 1999) continue;
          int u, t, h, th, tt, ua, ta, ha, tha, tta;
          CAMUCO(cb, u, t, h, th, tt);
          CAMUCO(code, ua, ta, ha, tha, tta);
          if ((tt == 2 && tta == 2) || (th == 2 && tha == 2) || t == 2) continue;
          CAMMLK.I(5) = lb;
          IQ(CAMMLK.I(4) + 1) += cb;
          take_hits(CAMMLK.I(4), CAMMLK.I(5));
          const int lst = RCLINK.I(119);
          if (th == 2 && nl(CAMMLK.I(4)) >= 5) {
            LQ(CAMMLK.I(4) - 5) = link(CAMMLK.I(5), 5);
            if (nd(lst) >= 32) IQ(lst + 32) += 1;
          }
          if (tt == 2 && nl(CAMMLK.I(4)) >= 6) {
            LQ(CAMMLK.I(4) - 6) = link(CAMMLK.I(5), 6);
            if (nd(lst) >= 33) IQ(lst + 33) += 1;
          }
          IQ(CAMMLK.I(5) + 1) = -cb;
          break;
        }
      }
      la_mu = CAMMLK.I(3);
    }
  }
  CAMMLK.I(1) = 0;
  CAMTID();
}

void CAMTID() {
  const int top = CELINK.I(1);
  const int n = std::min(static_cast<int>(iw(top, 1)), nl(top));
  for (int i = 1; i <= n; ++i) {
    const int ltti = link(link(top, i), ctts::kLinkTI);
    if (!live(ltti)) continue;
    bool dropped = false;
    for (int l = link(ltti, ctti::kLinkMuon); live(l);) {
      const int next = LQ(l);
      const int lmm = link(l, 1);
      if (live(lmm) && iw(lmm, 1) < 0) {
        int32_t ld = l;
        MZDROP(ixstor(), ld, " ");
        IQ(ltti + 10) -= 1;
        dropped = true;
      }
      l = next;
    }
    if (dropped && live(link(ltti, ctti::kLinkMuon))) ZPRESS(ixstor(), LQ(ltti - ctti::kLinkMuon));
  }
  const int lmmtop = RCLINK.I(lk::kMM);
  if (!live(lmmtop)) return;
  bool dropped = false;
  for (int l = link(lmmtop, 1); live(l);) {
    const int next = LQ(l);
    if (iw(l, 1) < 0) {
      int32_t ld = l;
      MZDROP(ixstor(), ld, " ");
      IQ(lmmtop + 1) -= 1;
      dropped = true;
    }
    l = next;
  }
  if (dropped && live(link(lmmtop, 1))) ZPRESS(ixstor(), LQ(lmmtop - 1));
}
