// Single axial CV hits for the CJ tracks that found no CV track: the hits no
// matched CV track uses searched layer by layer along each track, competition
// for a hit settled by the match value, the collected hits checked by a
// common fit and kept as a pseudo CV track of the event.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <numbers>
#include <set>
#include <vector>

#include "fortran/format.hpp"
#include "fortran/intrinsics.hpp"
#include "framework/framework.hpp"
#include "libs/qw.hpp"
#include "tracking/central/ct/ct.hpp"
#include "tracking/central/ct/detail/store.hpp"
#include "tracking/cv/cv.hpp"

using namespace ct::detail;
namespace f = fortran;

namespace {

constexpr int kLayers = 12, kMaxTracks = 200, kPerLayer = 100, kPerTrack = 8, kMaxAdded = 20;
constexpr float kRadius[kLayers] = {10.33f, 10.86f, 11.39f, 11.92f, 12.45f, 12.99f,
                                    13.52f, 14.05f, 14.58f, 15.11f, 15.64f, 16.17f};

// One hit offered to a track: the record (one drift-side solution), its
// code (sector, the hit's link in the sector bank, the solution), the hit
// and the match value L and normalised distance t.
struct Offer {
  int rec = 0, code = 0, sector = 0, hit = 0;
  float value = 0, t = 0;
};

// A hit of a layer that no matched CV track uses: its sector and its link
// in the sector bank (the chain of its drift-side solutions).
struct FreeHit {
  int sector = 0, hit = 0;
};

struct Candidate {
  int track = 0;
  float par[5] = {}, cov[15] = {};
  std::vector<Offer> layer;  // this layer's offers, best first
  // Accepted hits: records, CT hit codes, points and 3 x 3 covariances.
  std::vector<int> recs;
  std::vector<int32_t> codes;
  std::vector<float> xyz, cov9;
};

// The CV hit bank of sector s (this event's hit structure).
int sector_bank(int lht, int s) { return lq(lht, s); }

// The hit's point and factors for drift d and wire coordinate z.
void hit_point(int s, int w, float d, float z, float* p, float* g) {
  const float dz[2] = {d, z};
  CVHXYZ(s, w, -1, dz, p, g);
}

// The fitted track conditioned on the curvature kappa: (PHI0, D0) shifted by
// the conditional-mean term, the curvature row of the covariance cleared.
bool condition_on(float kappa, float* p, float* v) {
  const double a11 = v[0], a12 = v[1], a22 = v[2], a13 = v[3], a23 = v[4], a33 = v[5];
  const double c11 = a22 * a33 - a23 * a23, c12 = -(a12 * a33 - a23 * a13), c13 = a12 * a23 - a22 * a13;
  const double det = a11 * c11 + a12 * c12 + a13 * c13;
  if (!(det > 0)) return false;
  const double i12 = c12 / det, i13 = c13 / det;
  const double i22 = (a11 * a33 - a13 * a13) / det, i23 = -(a11 * a23 - a12 * a13) / det,
               i33 = (a11 * a22 - a12 * a12) / det;
  const double dd = i22 * i33 - i23 * i23;
  if (dd == 0) return false;
  const double s22 = i33 / dd, s23 = -i23 / dd, s33 = i22 / dd;
  const double dk = p[0] - kappa;
  p[1] = static_cast<float>(p[1] + (s22 * i12 + s23 * i13) * dk);
  p[2] = static_cast<float>(p[2] + (s23 * i12 + s33 * i13) * dk);
  p[0] = kappa;
  v[0] = v[1] = v[3] = 0;
  v[2] = static_cast<float>(s22), v[4] = static_cast<float>(s23), v[5] = static_cast<float>(s33);
  return true;
}

}  // namespace

void CTVCHK(int& n, int* banks, int32_t* codes, float* xyz, float* cov9, const float* par, const float* cov,
            int /*unused*/, const float* cuts, float rlmjvt) {
  if (n > kMaxAdded) {
    REPORT("CTVCHK", 1, Severity::warning, f::format(f::I(8, n), " CV hits - only first ", f::I(3, kMaxAdded), " used"));
    n = kMaxAdded;
  }
  const auto remove = [&](int k) {
    for (int i = k; i + 1 < n; ++i) {
      banks[i] = banks[i + 1], codes[i] = codes[i + 1];
      std::copy(xyz + 3 * (i + 1), xyz + 3 * (i + 2), xyz + 3 * i);
      std::copy(cov9 + 9 * (i + 1), cov9 + 9 * (i + 2), cov9 + 9 * i);
    }
    --n;
  };
  float fit[5] = {}, fcov[15] = {};
  for (int removed = 0;; ++removed) {
    if (n < 6) return;
    std::vector<float> x(n), y(n), z(n), sig(n), sigz(n), ang(n), s(n), res(n), resz(n);
    for (int i = 0; i < n; ++i) {
      const int l = banks[i];
      x[i] = Q(l + 6), y[i] = Q(l + 7), z[i] = Q(l + 8);
      sig[i] = std::sqrt(std::max(0.0f, Q(l + 9) + Q(l + 11)));
      sigz[i] = std::sqrt(std::max(0.0f, Q(l + 14)));
      ang[i] = std::atan2(Q(l + 10), Q(l + 9) + 1.0e-8f) + float(fortran::pi<double> / 2);
    }
    std::copy(par, par + 5, fit);
    int ierr = 0;
    float chi2 = 0, chi2z = 0;
    QWFITS(n, x.data(), y.data(), z.data(), sig.data(), sigz.data(), ang.data(), 1, CTOCR.R(ctocr::kMass), 0.0f,
           CTOCR.R(ctocr::kField), fit[0], fit[1], fit[2], fit[3], fit[4], fcov, ierr, chi2, chi2z, s.data(),
           res.data(), resz.data());
    if (ierr != 0 || !(chi2 <= 1.0e10f)) {
      n = 0;
      return;
    }
    int worst = -1;
    float most = -1;
    for (int i = 0; i < n; ++i) {
      const float az = sigz[i] > 0 ? resz[i] / sigz[i] : 0.0f, axy = sig[i] > 0 ? res[i] / sig[i] : 0.0f;
      const float v = az * az + axy * axy;
      if (v > most) most = v, worst = i;
    }
    if (!(most > cuts[0])) break;
    if (removed == 4) {
      n = 0;
      return;
    }
    remove(worst);
  }
  if (n < 4) return;
  // The hits' own track against the input track at the check cylinder.
  if (!condition_on(par[0], fit, fcov)) {
    n = 0;
    return;
  }
  float xf[27] = {}, xi[27] = {};
  int st = 0;
  CTEXRD(175.0f, 200.0f, fit, fcov, xf, st);
  bool diagonal = true;
  for (int i = 1; i <= 6; ++i) diagonal = diagonal && xf[6 + i * (i + 1) / 2 - 1] > 0;
  if (st != 1 || !diagonal) {
    if (st == 1) REPORT("CTVCHK", 2, Severity::warning, " Diagonal cov element < 0 !!! ");
    n = 0;
    return;
  }
  CTEXRD(175.0f, 200.0f, par, cov, xi, st);
  if (st != 1) {
    n = 0;
    return;
  }
  float chi = 0, a = 0, b = 0;
  CTMCYL(xf, xi, chi, a, b);
  if (chi > rlmjvt) n = 0;
}

void CTVADD() {
  const int ltmpr = CTLTMP.I(ct::kTMPR), lml = CTLTMP.I(ct::kJVML);
  const int lcv = RCLINK.I(lk::kCV), lht = lq(lcv, 1), lth = lq(lcv, 2);
  if (ltmpr <= 0 || ns(ltmpr) < 1 || lml <= 0 || CTLTMP.I(ct::kCTCV) <= 0 || lht <= 0 || lth <= 0) return;
  int ncj = cj_count();
  if (ncj > kMaxTracks) {
    REPORT("CTVADD", 3, Severity::warning,
           f::format("Too many Jet tracks =", f::I(8, ncj), "; only ", f::I(3, kMaxTracks), " used"));
    ncj = kMaxTracks;
  }
  const float radvj = CTMCUT.R(ctmcut::kRadvj);
  const float exmjva = CTVADP.R(ctvadp::kExmjva), shmjva = CTVADP.R(ctvadp::kShmjva), gapjv = CTVADP.R(ctvadp::kGapjv),
              chimcj = CTVADP.R(ctvadp::kChimcj), rlmjvt = CTVADP.R(ctvadp::kRlmjvt);
  // The candidates, by increasing D0 variance; the CV tracks already matched.
  std::vector<Candidate> cand;
  std::set<int> matched;
  for (int i = 1; i <= ncj && i <= ns(lml); ++i) {
    for (int b = LQ(lml - i); b > 0; b = LQ(b))
      if (IQ(b + 2) >= 1) matched.insert(IQ(b + 1));
    if (LQ(lml - i) > 0) continue;
    Candidate c;
    c.track = i;
    int ierr = 0;
    CJFPTP(i, c.par, c.cov, ierr);
    const int ltk = cj_track(i), lend = lq(ltk, 2);
    if (ierr != 0 || ltk <= 0 || lend <= 0 || nd(ltk) < 31 || nd(lend) < 4) continue;
    const float rx = Q(lend + 3), ry = Q(lend + 4), rmax = radvj + gapjv;
    if (!(c.par[2] < radvj) || std::abs(c.par[3] * radvj + c.par[4]) > 100 || !(Q(ltk + 31) <= chimcj) ||
        rx * rx + ry * ry > rmax * rmax || !(c.cov[5] <= exmjva))
      continue;
    cand.push_back(c);
  }
  std::stable_sort(cand.begin(), cand.end(), [](const Candidate& a, const Candidate& b) { return a.cov[5] < b.cov[5]; });
  if (cand.empty()) return;
  // The free hits of each layer: every hit of the axial sectors whose chain
  // of drift-side solutions (and of copies made by the CV track code) holds
  // none that a matched CV track uses. Other hits on the same wire stay free:
  // in a jet a wire often carries the hits of several particles.
  std::vector<FreeHit> free[kLayers + 1];
  const int nsec = std::min({nd(lht) >= 1 ? IQ(lht + 1) : 0, 36, ns(lht)});
  for (int s = 1; s <= nsec; ++s) {
    const int lhs = sector_bank(lht, s);
    if (lhs <= 0) continue;
    for (int j = 1; j <= ns(lhs); ++j) {
      const int first = LQ(lhs - j);
      if (first <= 0 || nd(first) < 23) continue;
      bool used = false;
      for (int l = first; l > 0; l = LQ(l)) {
        const int use = nd(l) >= 5 ? IQ(l + 5) : 0;
        if (use > 0 && (use < 1000 || use > 1999)) {
          REPORT("CTVADD", 4, Severity::warning, "CV track number for hit incompatible with CTVADD");
          return;
        }
        if (use > 0 && matched.count(use - 1000)) used = true;
      }
      if (used) continue;
      const int layer = (IQ(first + 3) % 10000) / 100;
      if (layer < 1 || layer > kLayers) {
        REPORT("CTVADD", 5, Severity::warning, f::format(f::A(" Illegal wire number"), f::I(8, layer)));
        continue;
      }
      if (static_cast<int>(free[layer].size()) < kPerLayer) free[layer].push_back({s, j});
    }
  }
  for (int layer = 1; layer <= kLayers; ++layer) {
    const float rl = kRadius[layer - 1];
    for (Candidate& c : cand) {
      c.layer.clear();
      float par[5], cov[15];
      int ierr = 0;
      CJFPTP(c.track, par, cov, ierr);
      if (ierr != 0) continue;
      float xc[6] = {};
      int icode = 0;
      QWXCYL(par, 215.0f, rl, 100.0f, xc, icode);
      if (icode != 1) continue;
      double psi0 = std::atan2(double(xc[1]), double(xc[0]));
      if (psi0 < 0) psi0 += 2 * fortran::pi<double>;
      int done = 0;
      QGADMS(par, cov, 6, done);
      CTADSY(par, cov, cov, 3);
      const int nsect = static_cast<int>(36 * psi0 / (2 * fortran::pi<double>));
      bool full = false;
      for (const auto& [s, j] : free[layer]) {
        const int ds = std::abs(s - 1 - nsect);
        if (ds > 1 && ds < 35) continue;
        // The hit's two drift-side solutions.
        int k = 1;
        for (int l = LQ(sector_bank(lht, s) - j); l > 0 && k <= 2; l = LQ(l), ++k) {
          if (nd(l) < 23 || !(xc[2] <= 55.0f)) continue;
          if (std::hypot(xc[0] - Q(l + 6), xc[1] - Q(l + 7)) > std::sqrt(2.0f)) continue;
          float p[3], g[6];
          hit_point(s, layer, Q(l + 22), (xc[2] + Q(l + 18)) / 2, p, g);
          float t3[3], dir[3], sl = 0;
          QWSWIM(par[0], par[1], par[2], par[3], par[4], 1, p, t3, dir, &sl);
          const double dx = t3[0] - p[0], dy = t3[1] - p[1], d2 = dx * dx + dy * dy;
          if (d2 > 1.0) continue;
          const double sd2 = double(Q(l + 23)) * Q(l + 23);
          const double sz2 = double(sl) * sl * cov[9] + 2.0 * sl * cov[13] + cov[14];
          const double v11 = sd2 * g[0] * g[0] + sz2 * g[1] * g[1], v12 = sd2 * g[0] * g[2] + sz2 * g[1] * g[3],
                       v22 = sd2 * g[2] * g[2] + sz2 * g[3] * g[3];
          const double a = double(rl) * rl * cov[2], psi = std::atan2(double(dir[1]), double(dir[0]));
          const double sp = std::sin(psi), cp = std::cos(psi);
          const double sig2 = d2 > 0 ? (dx * dx * (v11 + a * sp * sp) + 2 * dx * dy * (v12 + a * sp * cp) +
                                        dy * dy * (v22 + a * cp * cp)) / d2
                                     : v11 + v22;
          if (!(sig2 > 0)) continue;
          const double t = d2 / sig2, value = (std::log(40000 * sig2) + t) / 2;
          if (t > 4 * shmjva || value > shmjva) continue;
          if (static_cast<int>(c.layer.size()) >= kPerTrack) {
            REPORT("CTVADD", 2, Severity::warning,
                   f::format("Too many matches for JT= ", f::I(3, c.track), " only ", f::I(3, kPerTrack), " used"));
            full = true;
            break;
          }
          c.layer.push_back({l, s * 10000 + j * 100 + k, s, j, float(value), float(t)});
        }
        if (full) break;
      }
      std::stable_sort(c.layer.begin(), c.layer.end(),
                       [](const Offer& a, const Offer& b) { return a.value < b.value; });
    }
    // Two tracks wanting the same hit (either of its solutions): the better
    // keeps it, unless the worse has nothing else and the better has another
    // offer.
    for (bool changed = true; changed;) {
      changed = false;
      for (size_t a = 0; a < cand.size() && !changed; ++a)
        for (size_t b = a + 1; b < cand.size() && !changed; ++b) {
          Candidate &ca = cand[a], &cb = cand[b];
          if (ca.layer.empty() || cb.layer.empty()) continue;
          if (ca.layer[0].sector != cb.layer[0].sector || ca.layer[0].hit != cb.layer[0].hit) continue;
          Candidate& better = ca.layer[0].value <= cb.layer[0].value ? ca : cb;
          Candidate& worse = &better == &ca ? cb : ca;
          if (worse.layer.size() == 1 && better.layer.size() > 1)
            better.layer.erase(better.layer.begin());
          else
            worse.layer.erase(worse.layer.begin());
          changed = true;
        }
    }
    for (Candidate& c : cand) {
      if (c.layer.empty() || static_cast<int>(c.recs.size()) >= kMaxAdded) continue;
      const Offer& o = c.layer[0];
      const int l = o.rec;
      float par[5], cov[15];
      int ierr = 0;
      CJFPTP(c.track, par, cov, ierr);
      const float xin[3] = {Q(l + 6), Q(l + 7), Q(l + 8)};
      float t3[3], dir[3], sl = 0;
      QWSWIM(par[0], par[1], par[2], par[3], par[4], 1, xin, t3, dir, &sl);
      float p[3], g[6];
      hit_point(o.sector, layer, Q(l + 22), t3[2], p, g);
      const float sd2 = Q(l + 23) * Q(l + 23), sw2 = Q(l + 19) * Q(l + 19);
      const float a[3] = {g[0], g[2], g[4]}, b[3] = {g[1], g[3], g[5]};
      c.recs.push_back(l);
      c.codes.push_back(ct::hit_code(o.code, ct::kCV));
      c.xyz.insert(c.xyz.end(), p, p + 3);
      for (int r = 0; r < 3; ++r)
        for (int q = 0; q < 3; ++q) c.cov9.push_back(sd2 * a[r] * a[q] + sw2 * b[r] * b[q]);
    }
  }
  for (Candidate& c : cand) {
    int k = static_cast<int>(c.recs.size());
    if (k <= 3) continue;
    float par[5], cov[15];
    int ierr = 0;
    CJFPTP(c.track, par, cov, ierr);
    if (ierr != 0) continue;
    CTVCHK(k, c.recs.data(), c.codes.data(), c.xyz.data(), c.cov9.data(), par, cov, 0, CTVADP.rat(ctvadp::kChmjva),
           rlmjvt);
    if (k <= 3 || CTLTMP.I(ct::kCTCV) <= 0) continue;
    const int lct = CTLTMP.I(ct::kCTCV);
    const int n = IQ(lct + 1) + 1;
    if (n > ns(lct) || n + 1 > nd(lct)) continue;
    // The pseudo track's match record and its hits.
    int32_t l = 0;
    MZBOOK(ixevent(), l, CTLTMP.I(ct::kJVML), -c.track, "JVMC", 0, 0, 10, 3, -1);
    if (l <= 0) continue;
    IQ(l + 1) = n;
    IQ(l + 2) = -1;
    Q(l + 3) = -1.0f;
    IQ(l + 4) = k;
    IQ(CTLTMP.I(ct::kJVML) + c.track + 1) = 1;
    int32_t io[8] = {};
    MZIOCH(io, 8, f::format(f::I(2, k), "I-F"));
    int32_t lh = 0;
    MZBOOK(ixevent(), lh, CTLTMP.I(ct::kCTCV), -n, "CTVH", 0, 0, 13 * k, io, -1);
    if (lh <= 0) continue;
    for (int i = 0; i < k; ++i) IQ(lh + 1 + i) = c.codes[i];
    for (int i = 0; i < 3 * k; ++i) Q(lh + 1 + k + i) = c.xyz[i];
    for (int i = 0; i < 9 * k; ++i) Q(lh + 1 + 4 * k + i) = c.cov9[i];
    IQ(CTLTMP.I(ct::kCTCV) + 1) = n;
    IQ(CTLTMP.I(ct::kCTCV) + n + 1) = k;
  }
}
