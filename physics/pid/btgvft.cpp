// The per-jet vertex finders: the global fit of a jet's vertexing tracks
// that drops the worst track until all fit, and the best three-track fit
// of total charge one.
#include <algorithm>
#include <cmath>
#include <vector>

#include "dst/blk.hpp"
#include "dst/dst.hpp"
#include "framework/framework.hpp"
#include "libs/qw.hpp"
#include "mathlib/mathlib.hpp"
#include "physics/pid/bt.hpp"
#include "physics/pid/btvx.hpp"

using namespace bt::vx;

namespace {

using qg::Blk;

const char* fit_error(int status) {
  switch (status) {
    case 1:
      return " Determinant=0.0 ";
    case 2:
      return " No convergence ";
    case 3:
      return " Chi2(xy) <=0.0 ";
    case 4:
      return "Num. tracks in jet <3";
    default:
      return "Unknown fit error";
  }
}

// Clears the records and the per-jet status; false (with the warning)
// when the event has no jets.
bool start(const char* name, int code) {
  BTCLVX();
  for (int j = 1; j <= kMaxJets; ++j) BTVXST.I(j) = 1;
  if (BTJETI.I(btji::kNJets) <= 0) {
    REPORT(name, code, Severity::warning, "There are no found jets!");
    return false;
  }
  return true;
}

void book(int v, int j, const std::vector<int>& tracks) {
  nvxtot() = v;
  for (size_t k = 0; k < tracks.size(); ++k) {
    ivxtrk(v, int(k) + 1) = lvxtrk(int(k) + 1, v) = tracks[k];
    if (tracks[k] >= 1 && tracks[k] <= kMaxTracks) ivxoft(tracks[k]) = v;
  }
  ivxjet(v) = j;
  nvxjet(j) = 1;
  ifvxjt(j) = v;
}

void drop(int v) {
  for (int t = 1; t <= kMaxTracks; ++t)
    if (ivxoft(t) == v) ivxoft(t) = 0;
  clear_slot(v);
  nvxtot() = v - 1;
}

}  // namespace

void BTGVFT() {
  if (!start("BTGVFT", 5)) return;
  const bool three = !two_d();
  const int njet = njets();
  for (int j = 1; j <= njet; ++j) {
    float xp[3], vp[6];
    BTHPVX(j, xp, vp);
    const int n = BTJETI.I(btji::kNPvTrk + j);
    if (n > kMaxSlots) {
      REPORT("BTGVFT", 7, Severity::warning, " Jet multiplicity exceeds MXTKVX");
      REPORT("BTGVFT", BTVXST.I(j), Severity::info, fit_error(BTVXST.I(j)));
      continue;
    }
    if (n < 1) continue;
    std::vector<int> list(n);
    for (int k = 1; k <= n; ++k) list[k - 1] = pvtrk(j, k);
    std::vector<float> hel(5 * n), cov(15 * n);
    int ifail = 0;
    BTUFIL(n, list.data(), hel.data(), cov.data(), ifail);
    if (ifail != 0) continue;
    std::vector<int> excl(n, 0);
    const int v = nvxtot() + 1;
    if (v > kMaxVx) break;
    clear_slot(v);
    float* x = xvx(v);
    float* vv = vvx(v);
    for (int i = 0; i < 3; ++i) x[i] = xp[i];
    std::vector<float> chit(n, 0.0f);
    float chi2 = 0;
    int nused = 0;
    bool failed = false, ok = false;
    for (;;) {
      int left = 0;
      for (int i = 0; i < n; ++i) left += excl[i] == 0;
      if (left < 2) break;
      BTVXST.I(j) = 0;
      bool done = false;
      if (three) {
        const float keep[3] = {x[0], x[1], x[2]};
        int ierr = 0;
        QW3FIT(n, hel.data(), cov.data(), excl.data(), x, vv, chi2, chit.data(), ierr);
        if (ierr == 0 && std::isfinite(chi2)) {
          done = true;
          nused = left;
        } else {
          REPORT("BTGVFT", 10, Severity::info, "3D fit failed, try again in 2D");
          for (int i = 0; i < 3; ++i) x[i] = keep[i];
        }
      }
      if (!done) {
        int ierr = 0;
        for (int i = 0; i < 6; ++i) vv[i] = 0;
        BTKAV2(n, hel.data(), cov.data(), excl.data(), x, vv, chi2, chit.data(), ierr, nused);
        if (ierr != 0) {
          BTVXST.I(j) = ierr;
          failed = true;
          break;
        }
      }
      float cutv = BTGVFC.R(btc::kGvft);
      if (three && left != 2) cutv *= float(2 * left - 3) / float(left - 2);
      int worst = -1;
      for (int i = 0; i < n; ++i)
        if (excl[i] == 0 && chit[i] > cutv && (worst < 0 || chit[i] > chit[worst])) worst = i;
      if (worst < 0) {
        ok = true;
        break;
      }
      excl[worst] = 1;
    }
    if (failed) {
      REPORT("BTGVFT", BTVXST.I(j), Severity::info, fit_error(BTVXST.I(j)));
      clear_slot(v);
      continue;
    }
    if (!ok) {
      clear_slot(v);
      continue;
    }
    std::vector<int> kept;
    for (int i = 0; i < n; ++i)
      if (excl[i] == 0) kept.push_back(list[i]);
    const int np = int(kept.size());
    book(v, j, kept);
    if (three) {
      nvxdof(v) = 2 * np - 3;
    } else {
      nvxdof(v) = np - 2;
      if (nused != np) {
        REPORT("BTGVFT", 8, Severity::warning, " Track in vertex tally mismatch ");
        drop(v);
        continue;
      }
    }
    prbvx(v) = 1.0f;
    if (nvxdof(v) < 0) {
      REPORT("BTGVFT", 9, Severity::info, " Too few tracks for fit ");
      drop(v);
      continue;
    }
    if (nvxdof(v) > 0) prbvx(v) = PROB(chi2, nvxdof(v));
    nvxtrk(v) = np;
    chivx(v) = chi2;
    const float* pj = jetp(j);
    const double d[3] = {double(x[0]) - xp[0], double(x[1]) - xp[1], double(x[2]) - xp[2]};
    double c[6];
    for (int i = 0; i < 6; ++i) c[i] = double(vp[i]) + vv[i];
    double l;
    float dl = 0, dle = 0, chioff = 0;
    int ierr = 0;
    if (three) {
      l = std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
      BTDEC3(xp, x, vp, vv, pj, dl, dle, chioff, ierr);
      if (ierr != 0) {
        const double q = c[0] * d[0] * d[0] + c[2] * d[1] * d[1] + c[5] * d[2] * d[2] +
                         2 * (c[1] * d[0] * d[1] + c[3] * d[0] * d[2] + c[4] * d[1] * d[2]);
        dle = l > 0 && q > 0 ? float(std::sqrt(q / (l * l))) : 0.0f;
        dl = float(d[0] * pj[0] + d[1] * pj[1] + d[2] * pj[2] < 0 ? -l : l);
      }
      dl3d(v) = dl;
      dl3der(v) = dle;
    } else {
      l = std::hypot(d[0], d[1]);
      BTDECL(xp, x, vp, vv, pj, dl, dle, chioff, ierr);
      if (ierr != 0) {
        const double q = c[0] * d[0] * d[0] + c[2] * d[1] * d[1] + 2 * c[1] * d[0] * d[1];
        dle = l > 0 && q > 0 ? float(std::sqrt(q / (l * l))) : 0.0f;
        dl = float(d[0] * pj[0] + d[1] * pj[1] < 0 ? -l : l);
      }
      dlxy(v) = dl;
      dlxyer(v) = dle;
      const double k = inverse_sin(j);
      dl3d(v) = float(dl * k);
      dl3der(v) = float(dle * k);
    }
    axsig(v) = axis_significance(d, l, c, j, 0.05 * l * 0.05 * l);
    int ns = 0;
    for (int t : kept) {
      float b = 0, s = 0;
      if (significance(t, xp, vp, in_primary_xy(t) ? 1 : 0, b, s) && b > 2.5f * s) ++ns;
    }
    nvxsig(v) = ns;
    double p[4] = {0, 0, 0, 0};
    for (int t : kept) {
      Blk b;
      if (!b.fetch(qg::kCTRK, t)) continue;
      const double pm = b.R(QGCRPA.JCP);
      p[0] += b.R(QGCRPA.JCPX), p[1] += b.R(QGCRPA.JCPY), p[2] += b.R(QGCRPA.JCPZ);
      p[3] += std::sqrt(pm * pm + 0.019479);
    }
    const double m2 = p[3] * p[3] - p[0] * p[0] - p[1] * p[1] - p[2] * p[2];
    for (int i = 0; i < 4; ++i) pvx(v)[i] = std::isfinite(p[i]) ? float(p[i]) : 0.0f;
    pvx(v)[4] = m2 > 0 && std::isfinite(m2) ? float(std::sqrt(m2)) : 0.0f;
    for (int t = 1; t <= kMaxTracks; ++t) sigvx(t, v) = 1.0e6f;
    const int nt = ntrk(j);
    for (int k = 1; k <= nt; ++k) {
      const int t = trk(j, k);
      if (t < 1 || t > kMaxTracks) continue;
      const bool mine = std::find(kept.begin(), kept.end(), t) != kept.end();
      if (!three && np == 2 && mine) {
        sigvx(t, v) = 0.0f;
        continue;
      }
      float b = 0, s = 0;
      if (significance(t, x, vv, mine ? 1 : 0, b, s)) sigvx(t, v) = b / s;
    }
    float out = 0;
    BTJNN(1, v, out);
    vxnn(v) = out;
  }
}

void BT3TFT() {
  if (!start("BT3TFT", 4)) return;
  const int njet = njets();
  for (int j = 1; j <= njet; ++j) {
    const int n = BTJETI.I(btji::kNPvTrk + j);
    if (n > kMaxSlots) {
      REPORT("BT3TFT", 2, Severity::warning, " Jet multiplicity exceeds MXTKVX");
      continue;
    }
    if (n < 3) {
      REPORT("BT3TFT", 3, Severity::warning, " Jet multiplicity less than 3 ");
      continue;
    }
    const int v = nvxtot() + 1;
    if (v > kMaxVx) break;
    std::vector<int> list(n), q(n);
    for (int k = 1; k <= n; ++k) {
      list[k - 1] = pvtrk(j, k);
      Blk b;
      const float qq = b.fetch(qg::kCTRK, std::abs(list[k - 1])) ? b.R(QGCRPA.JCQ) : 0.0f;
      q[k - 1] = std::isfinite(qq) && std::fabs(qq) < 1e6f ? int(qq) : 0;
    }
    std::vector<float> hall(5 * n), call(15 * n);
    int ifail = 0;
    BTUFIL(n, list.data(), hall.data(), call.data(), ifail);
    if (ifail != 0) continue;
    float best = 1.0e8f, bx[3] = {0, 0, 0}, bv[3] = {0, 0, 0};
    int bt[3] = {0, 0, 0}, bused = 0;
    bool won = false;
    for (int a = 0; a < n; ++a)
      for (int b = a + 1; b < n; ++b)
        for (int c = b + 1; c < n; ++c) {
          const int qs = q[a] + q[b] + q[c];
          if (qs != 1 && qs != -1) continue;
          const int tr[3] = {list[a], list[b], list[c]};
          float hel[15], cov[45];
          const int pick[3] = {a, b, c};
          for (int i = 0; i < 3; ++i) {
            std::copy_n(hall.data() + 5 * pick[i], 5, hel + 5 * i);
            std::copy_n(call.data() + 15 * pick[i], 15, cov + 15 * i);
          }
          const int rej[3] = {0, 0, 0};
          float x[3] = {0, 0, 0}, vc[6] = {0, 0, 0, 0, 0, 0}, chi2 = 0, chit[3];
          int ierr = 0, nused = 0;
          BTKAV2(3, hel, cov, rej, x, vc, chi2, chit, ierr, nused);
          if (ierr != 0 || !(chi2 < best)) continue;
          best = chi2;
          won = true;
          bx[0] = x[0], bx[1] = x[1];
          bv[0] = vc[0], bv[1] = vc[1], bv[2] = vc[2];
          for (int i = 0; i < 3; ++i) bt[i] = tr[i];
          bused = nused;
        }
    if (!won) continue;
    clear_slot(v);
    book(v, j, {bt[0], bt[1], bt[2]});
    xvx(v)[0] = bx[0], xvx(v)[1] = bx[1];
    vvx(v)[0] = bv[0], vvx(v)[1] = bv[1], vvx(v)[2] = bv[2];
    chivx(v) = best;
    nvxtrk(v) = bused;
    nvxdof(v) = bused - 2;
    prbvx(v) = bused - 2 >= 1 ? PROB(best, bused - 2) : 1.0f;
    const float* xp = BTPRIM.rat(btpm::kChosen + 1);
    const float* vp = BTPRIM.rat(btpm::kChosenCov + 1);
    const double d[2] = {double(bx[0]) - xp[0], double(bx[1]) - xp[1]};
    const double l = std::hypot(d[0], d[1]);
    if (!(l > 0)) {
      drop(v);
      continue;
    }
    const float* pj = jetp(j);
    float dl = 0, dle = 0, chioff = 0;
    int ierr = 0;
    const float axis[3] = {pj[0], pj[1], 0.0f};
    BTDECL(xp, xvx(v), vp, vvx(v), axis, dl, dle, chioff, ierr);
    dlxy(v) = dl;
    dlxyer(v) = dle;
    const double c[6] = {double(vp[0]) + bv[0], double(vp[1]) + bv[1], double(vp[2]) + bv[2], 0, 0, 0};
    const double phid = std::atan2(d[1], d[0]), sn = std::sin(phid), cs = std::cos(phid);
    const double e = c[0] * sn * sn + c[2] * cs * cs - 2 * c[1] * sn * cs;
    if (!(e > 0)) {
      drop(v);
      continue;
    }
    axsig(v) = axis_significance(d, l, c, j, 0.0);
    BTVXST.I(j) = 0;
  }
}
