// Beam position and primary vertex: the run's beam spot, the vertex other
// packages ask for, the primary-vertex finder with its x-y and z fits, and
// the beam-constrained event vertex.
#include <cmath>
#include <vector>

#include "dst/dst.hpp"
#include "dst/qgpos.hpp"
#include "fortran/format.hpp"
#include "fortran/intrinsics.hpp"
#include "libs/qw.hpp"
#include "mathlib/mathlib.hpp"
#include "tracking/vertex/cx/cx.hpp"
#include "tracking/vertex/cx/detail/cxutil.hpp"

namespace {

using fortran::I;
using namespace cx::detail;
namespace zb = zebra::bank;

// Passes that select the same tracks as the last failed fit are not
// counted; this bounds them all the same.
constexpr int kMaxPasses = 30;

// The fit work arrays: helices and covariances of up to 200 tracks.
struct Helices {
  std::vector<float> par, cov;
  explicit Helices(int n) : par(5 * std::max(n, 1)), cov(15 * std::max(n, 1)) {}
};

const char* fail_text(int code) {
  switch (code) {
    case 1: return "determinant < 0.";
    case 2: return "no convergence";
    case 3: return "chixy <= 0.";
    case 4: return "chiz  <= 0.";
    case 5: return "cov(z,z) <= 0.";
    default: return nullptr;
  }
}

// The failure message of a vertex fit; returns the code reported.
int report_fit(const char* routine, int ifail) {
  const char* t = fail_text(ifail);
  if (t) {
    REPORT(routine, ifail, Severity::warning, t);
    return ifail;
  }
  REPORT(routine, 6, Severity::warning, fortran::format("IFAIL=", I(8, ifail), " from QWKAV2 unknown"));
  return 6;
}

float xy_level(float chi2, int n) {
  return n > 2 && chi2 < 20 * std::sqrt(float(n - 2)) ? PROB(chi2, n - 2) : 0.0f;
}
float z_level(float chi2, int n) {
  return n >= 2 && chi2 < 20 * std::sqrt(float(n - 1)) ? PROB(chi2, n - 1) : 0.0f;
}

// CXC words 50 and 56 (the z0 and d0 cuts of the track selection), set
// for each pass and restored on every return.
class SavedCuts {
 public:
  SavedCuts() : lc_(cx::cxc()), z0_(Q(lc_ + 50)), d0_(Q(lc_ + 56)) {}
  ~SavedCuts() {
    const int lc = cx::cxc();
    if (lc > 0) Q(lc + 50) = z0_, Q(lc + 56) = d0_;
  }
  static void set(float d0) {
    const int lc = cx::cxc();
    Q(lc + 56) = d0;
    Q(lc + 50) = Q(lc + cx::cPrpar + 2);
  }

 private:
  int lc_;
  float z0_, d0_;
};

// The input tracks that pass the quality cuts and can be read.
std::vector<int32_t> select_tracks(int n) {
  std::vector<int32_t> list;
  for (int i = 1; i <= n; ++i) {
    bool ok = false;
    CXTRCT(i, ok);
    if (!ok) continue;
    int32_t iw[10];
    float rw[47];
    int st = -1;
    CXTFIL(i, iw, rw, st);
    if (st >= 0) list.push_back(i);
  }
  return list;
}

bool has_primary() {
  const int lcx = cx::top();
  for (int i = 1; lcx > 0 && i <= IQ(lcx + 1); ++i) {
    const int lv = zb::down(lcx, i);
    if (lv > 0 && IQ(lv + 1) == 1) return true;
  }
  return false;
}

}  // namespace

void CXBPOS(float* pos, int& istat) {
  for (int k = 6; k < 9; ++k) pos[k] = 0;
  istat = -1;
  for (int k = 0; k < 6; ++k) pos[k] = CXFFRD.R(cx::kBeam + k);
  const int dac = RCLINK.I(lk::kDAC);
  if (zb::ns(dac) >= 19) {
    const int lbeam = zb::down(zb::down(dac, 19), 2);
    if (lbeam > 0) {
      for (int k = 0; k < 6; ++k) pos[k] = zb::rword(lbeam, k + 1);
      if (zb::nd(lbeam) > 8)
        for (int k = 6; k < 9; ++k) pos[k] = zb::rword(lbeam, k + 1);
      istat = 0;
    }
  }
  for (int k = 0; k < 6; ++k)
    if (CXOCI.I(k + 1) != 0) {
      pos[k] = CXFFRD.R(cx::kBeam + k);
      istat = 1;
    }
}

void CXGPRI(float* xyz, float* cov, int isel, int& istat) {
  istat = -1;
  float pos[9];
  int bst = -1;
  CXBPOS(pos, bst);
  if (bst == 0 || bst == 1) istat = isel;
  for (int k = 0; k < 3; ++k) xyz[k] = pos[k];
  for (int k = 0; k < 6; ++k) cov[k] = 0;
  cov[0] = pos[3] * pos[3] + pos[6] * pos[6];
  cov[2] = pos[4] * pos[4] + pos[7] * pos[7];
  cov[5] = pos[5] * pos[5] + pos[8] * pos[8];
  if (isel > 100) {
    istat = -isel;
    return;
  }
  if (isel > 2) {
    istat = 0;
    const int lcx = cx::top();
    for (int i = 1; lcx > 0 && i <= IQ(lcx + 1); ++i) {
      const int lv = zb::down(lcx, i);
      if (lv <= 0 || IQ(lv + 1) != 1 || IQ(lv + 2) < isel) continue;
      const int lp = zb::down(lv, 1);
      if (lp <= 0) continue;
      for (int k = 0; k < 3; ++k) xyz[k] = Q(lp + 1 + k);
      for (int k = 0; k < 6; ++k) cov[k] = Q(lp + 4 + k);
      istat = isel;
      return;
    }
  }
  const int src = cx::icxuse();
  if (src == 0 || src == 4) {
    int32_t gi[88] = {};
    float gr[55] = {};
    int ni = 0, nr = 0;
    QGFBLK("GNRL", 1, 88, gi, ni, 55, gr, nr);
    if (nr > 0) {
      const auto& g = QGGRPA;
      const int32_t p[9] = {g.JGVX, g.JGVY, g.JGVZ, g.JGVE11, g.JGVE21, g.JGVE22, g.JGVE31, g.JGVE32, g.JGVE33};
      for (int k = 0; k < 3; ++k) xyz[k] = rword(gr, nr, p[k]);
      for (int k = 0; k < 6; ++k) cov[k] = rword(gr, nr, p[3 + k]);
      istat = isel;
    }
  }
}

void CXBMTK(int mode, float* par, float* cov) {
  float pos[9];
  int st = 0;
  CXBPOS(pos, st);
  for (int k = 0; k < 5; ++k) par[k] = 0;
  for (int k = 0; k < 15; ++k) cov[k] = 0;
  if (mode == -1) {
    par[2] = pos[1];
    par[4] = pos[2];
    cov[5] = pos[4] * pos[4] + pos[7] * pos[7];
    cov[14] = 2 * (pos[5] * pos[5] + pos[8] * pos[8]);
  } else if (mode == -2) {
    par[1] = static_cast<float>(fortran::pi<double> / 2);
    par[2] = -pos[0];
    par[4] = pos[2];
    cov[5] = pos[3] * pos[3] + pos[6] * pos[6];
    cov[14] = 2 * (pos[5] * pos[5] + pos[8] * pos[8]);
  }
}

void CXFIT2(int ntrk, const int32_t* itrk, float* chixy, float* chiz, float* v, int& ierr) {
  ierr = 99;
  int st = 0;
  CXBPOS(v, st);
  for (int k = 3; k < 13; ++k) v[k] = 0;
  if (ntrk < 1 || ntrk > 200) return;
  Helices h(ntrk);
  int ie = 0;
  CXUFIL(ntrk, itrk, cx::icxuse(), h.par.data(), h.cov.data(), ie);
  if (ie != 0) {
    REPORT("CXFIT2", 2, Severity::warning, fortran::format(" ", "error return from CXUFIL", I(8, ie)));
    return;
  }
  float c2xy = 0, c2z = 0;
  int ifail = 0;
  QWKAV2(ntrk, h.par.data(), h.cov.data(), v, v + 3, c2xy, c2z, chixy, chiz, ifail);
  if (ifail != 0) {
    ierr = report_fit("CXFIT2", ifail);
    return;
  }
  ierr = 0;
  v[9] = c2xy;
  v[11] = c2z;
  v[10] = xy_level(c2xy, ntrk);
  v[12] = z_level(c2z, ntrk);
}

void CXFITZ(int ntrk, const int32_t* itrk, float* chiz, float* v, int& ierr) {
  ierr = 99;
  for (int k : {6, 7, 8, 11, 12}) v[k] = 0;
  if (ntrk < 1 || ntrk > 200) return;
  Helices h(ntrk);
  int ie = 0;
  CXUFIL(ntrk, itrk, cx::icxuse(), h.par.data(), h.cov.data(), ie);
  if (ie != 0) {
    REPORT("CXFITZ", 2, Severity::warning, fortran::format(" ", "error return from CXUFIL", I(8, ie)));
    return;
  }
  float c2 = 0;
  int ifail = 0;
  QWZFND(ntrk, h.par.data(), h.cov.data(), v, v + 3, c2, chiz, ifail);
  if (ifail != 0) {
    ierr = report_fit("CXFITZ", ifail);
    return;
  }
  ierr = 0;
  v[11] = c2;
  if (ntrk > 1 && c2 < 20 * std::sqrt(float(ntrk - 1))) v[12] = PROB(c2, ntrk - 1);
}

void CXFPRI(int& ntrk, int32_t* itrk, float* xyz, float* cov, float* chi, float* chixy, float* chiz, int& istat) {
  istat = -1;
  ntrk = 0;
  if (cx::cxc() <= 0) {
    REPORT("CXFPRI", 1, Severity::warning, "Constants missing - CXFPRI aborts");
    return;
  }
  for (int k = 0; k < 3; ++k) xyz[k] = 0;
  for (int k = 0; k < 6; ++k) cov[k] = 0;
  for (int k = 0; k < 4; ++k) chi[k] = 0;
  int n = 0;
  CXNTRK(n);
  if (n > 200 || n < 3) {
    ntrk = n;
    return;
  }
  SavedCuts saved;
  float d = 2 * cx::cut(cx::cPrpar);
  int p = 0, m = 0;
  for (int round = 0; round < kMaxPasses; ++round) {
    ++p;
    istat = -10 * p;
    d /= 2;
    SavedCuts::set(d);
    std::vector<int32_t> list = select_tracks(n);
    const int selected = static_cast<int>(list.size());
    ntrk = selected;
    bool failed = selected <= 2;
    if (!failed && selected == m) {
      --p;
      continue;
    }
    std::vector<float> cxy(std::max(selected, 1)), cz(std::max(selected, 1));
    float v[13] = {};
    while (!failed) {
      int ie = 0;
      CXFIT2(static_cast<int>(list.size()), list.data(), cxy.data(), cz.data(), v, ie);
      if (ie != 0) {
        failed = true;
        break;
      }
      int worst = -1;
      for (int k = 0; k < static_cast<int>(list.size()); ++k)
        if (cxy[k] > cx::cut(cx::cPrpar + 1) && (worst < 0 || cxy[k] > cxy[worst])) worst = k;
      if (worst < 0) break;
      list.erase(list.begin() + worst);
      cxy.erase(cxy.begin() + worst);
      cz.erase(cz.begin() + worst);
      if (list.size() < 3) failed = true;
    }
    if (!failed) {
      float vz[13];
      for (int k = 0; k < 13; ++k) vz[k] = v[k];
      std::vector<int32_t> zl = list;
      std::vector<float> zc = cz;
      while (true) {
        int worst = -1;
        for (int k = 0; k < static_cast<int>(zl.size()); ++k)
          if (zc[k] > cx::cut(cx::cPrpar + 3) && (worst < 0 || zc[k] > zc[worst])) worst = k;
        if (worst < 0) break;
        zl.erase(zl.begin() + worst);
        zc.erase(zc.begin() + worst);
        if (zl.size() <= 2) break;
        int ie = 0;
        CXFITZ(static_cast<int>(zl.size()), zl.data(), zc.data(), vz, ie);
        if (ie != 0) {
          failed = true;
          break;
        }
      }
      if (!failed) {
        ntrk = static_cast<int>(list.size());
        for (int k = 0; k < ntrk; ++k) {
          itrk[k] = list[k];
          chixy[k] = cxy[k];
          chiz[k] = 0;
          for (size_t j = 0; j < zl.size(); ++j)
            if (zl[j] == list[k]) chiz[k] = zc[j];
        }
        xyz[0] = v[0];
        xyz[1] = v[1];
        xyz[2] = vz[2];
        for (int k = 0; k < 3; ++k) cov[k] = v[3 + k];
        for (int k = 3; k < 6; ++k) cov[k] = vz[3 + k];
        chi[0] = v[9];
        chi[1] = v[10];
        chi[2] = vz[11];
        chi[3] = vz[12];
        istat = 0;
        return;
      }
    }
    if (selected > 2) m = selected;
    if (p >= 3) return;
  }
}

void CXPRIM() {
  if (has_primary()) REPORT("CXPRIM", 1, Severity::warning, "Primary vertex exists; another one will be found");
  std::vector<int32_t> itrk(200);
  std::vector<float> chixy(200), chiz(200);
  float xyz[3], cov[6], chi[4];
  int ntrk = 0, istat = 0;
  CXFPRI(ntrk, itrk.data(), xyz, cov, chi, chixy.data(), chiz.data(), istat);
  if (istat != 0) {
    REPORT("CXPRIM", 4, Severity::warning, "No acceptable primary vertex");
    return;
  }
  if (ntrk > 100) {
    REPORT("CXPRIM", 2, Severity::warning, fortran::format("More than ", I(3, 100), " tracks at primary vertex"));
    ntrk = 100;
  }
  float pos[9];
  int bst = 0;
  CXBPOS(pos, bst);
  if (bst < 0) {
    REPORT("CXPRIM", 3, Severity::warning, "No beamspot info found - ignoring cut on Rxy");
  } else {
    const float dx = xyz[0] - pos[0], dy = xyz[1] - pos[1], rcut = cx::cut(cx::cPrpar + 4);
    if (!(dx * dx + dy * dy <= rcut * rcut)) {
      REPORT("CXPRIM", 4, Severity::warning, "No acceptable primary vertex");
      return;
    }
  }
  const double a = cov[0], b = cov[1], c = cov[2];
  double bb = 0;
  if (a != c) {
    bb = 1 / std::sqrt(4 * b * b / ((a - c) * (a - c)) + 1);
    if (c > a) bb = -bb;
  }
  const double big = 0.5 * (a * (1 + bb) + c * (1 - bb) + 2 * b * std::sqrt(std::max(0.0, 1 - bb * bb)));
  const double ecut = cx::cut(cx::cPrpar + 5);
  if (!(big <= ecut * ecut)) {
    REPORT("CXPRIM", 4, Severity::warning, "No acceptable primary vertex");
    return;
  }
  int iv = 0;
  CXLOAD(1, ntrk, itrk.data(), iv);
  if (iv <= 0) return;
  int32_t l = 0;
  MZBOOK(ixevent(), l, CXLTMP.I(cx::tCXN), -1, "CXP ", 0, 0, 13, 3, 0);
  CXLTMP.I(cx::tCXP) = l;
  for (int k = 0; k < 3; ++k) Q(l + 1 + k) = xyz[k];
  for (int k = 0; k < 6; ++k) Q(l + 4 + k) = cov[k];
  for (int k = 0; k < 4; ++k) Q(l + 10 + k) = chi[k];
  MZBOOK(ixevent(), l, CXLTMP.I(cx::tCXN), -4, "CXN1", 0, 0, ntrk, 3, 0);
  CXLTMP.I(cx::tCXN1) = l;
  for (int k = 0; k < ntrk; ++k) Q(l + 1 + k) = chixy[k];
  MZBOOK(ixevent(), l, CXLTMP.I(cx::tCXN), -5, "CXN2", 0, 0, ntrk, 3, 0);
  CXLTMP.I(cx::tCXN2) = l;
  for (int k = 0; k < ntrk; ++k) Q(l + 1 + k) = chiz[k];
}

void cx_beam_fit(int& ntrk, int32_t* itrk, float* xyz, float* cov, float* chi, float* chixy, float* chiz,
                 int& istat) {
  istat = -1;
  ntrk = 0;
  if (cx::cxc() <= 0) {
    REPORT("CXBEAM", 1, Severity::warning, "Constants missing - CXBEAM aborts");
    return;
  }
  for (int k = 0; k < 3; ++k) xyz[k] = 0;
  for (int k = 0; k < 6; ++k) cov[k] = 0;
  for (int k = 0; k < 4; ++k) chi[k] = 0;
  int n = 0;
  CXNTRK(n);
  if (n > 198 || n < 1) return;
  SavedCuts saved;
  float d = 2 * cx::cut(cx::cPrpar);
  int p = 0, m = 0;
  const float cxy_cut = cx::cut(cx::cPrpar + 1), cz_cut = cx::cut(cx::cPrpar + 3);
  for (int round = 0; round < kMaxPasses; ++round) {
    ++p;
    istat = -10 * p;
    d /= 2;
    SavedCuts::set(d);
    float pos[9];
    int bst = 0;
    CXBPOS(pos, bst);
    if (bst < 0) {
      REPORT("CXBEAM", 2, Severity::error, "No beamspot info found - aborting!");
      return;
    }
    std::vector<int32_t> list = select_tracks(n);
    list.push_back(-1);
    list.push_back(-2);
    int nt = static_cast<int>(list.size());
    const int nsel = nt;
    bool failed = nt <= 2;
    if (!failed && nt == m) {
      --p;
      continue;
    }
    Helices h(nt);
    if (!failed) {
      int ie = 0;
      CXUFIL(nt, list.data(), cx::icxuse(), h.par.data(), h.cov.data(), ie);
      if (ie != 0) {
        REPORT("CXBEAM", 3, Severity::warning, fortran::format("error ", I(8, ie), " return from CXUFIL"));
        failed = true;
      }
    }
    std::vector<float> cxy(nt), cz(nt);
    float v[6] = {}, c2xy = 0, c2z = 0;
    auto remove = [&](std::vector<int32_t>& l, Helices& hh, std::vector<float>* a, std::vector<float>* b, int k) {
      l.erase(l.begin() + k);
      hh.par.erase(hh.par.begin() + 5 * k, hh.par.begin() + 5 * k + 5);
      hh.cov.erase(hh.cov.begin() + 15 * k, hh.cov.begin() + 15 * k + 15);
      if (a) a->erase(a->begin() + k);
      if (b) b->erase(b->begin() + k);
    };
    while (!failed) {
      nt = static_cast<int>(list.size());
      v[0] = pos[0], v[1] = pos[1], v[2] = pos[2];
      float vc[6] = {};
      int ifail = 0;
      QWKAV2(nt, h.par.data(), h.cov.data(), v, vc, c2xy, c2z, cxy.data(), cz.data(), ifail);
      if (ifail != 0) {
        REPORT("CXBEAM", 4, Severity::warning, fortran::format("error ", I(8, ifail), " return from QWKAV2"));
        failed = true;
        break;
      }
      for (int k = 0; k < 3; ++k) xyz[k] = v[k];
      for (int k = 0; k < 6; ++k) cov[k] = vc[k];
      chi[0] = c2xy;
      chi[1] = xy_level(c2xy, nt);
      chi[2] = c2z;
      chi[3] = z_level(c2z, nt);
      int worst = -1;
      for (int k = 0; k < nt - 2; ++k)
        if (cxy[k] > 0 && (worst < 0 || cxy[k] > cxy[worst])) worst = k;
      if (worst < 0) {
        REPORT("CXBEAM", 6, Severity::warning, "Bad track index = 0 in x-y fit");
        failed = true;
        break;
      }
      if (cxy[worst] > cxy_cut || cxy[nt - 2] > cxy_cut || cxy[nt - 1] > cxy_cut) {
        remove(list, h, &cxy, &cz, worst);
        if (list.size() <= 2) failed = true;
        continue;
      }
      break;
    }
    if (!failed) {
      std::vector<int32_t> zl = list;
      Helices hz = h;
      std::vector<float> zc = cz;
      float vz[6];
      for (int k = 0; k < 6; ++k) vz[k] = cov[k];
      float pz[3] = {xyz[0], xyz[1], xyz[2]};
      while (true) {
        const int nz = static_cast<int>(zl.size());
        int worst = -1;
        for (int k = 0; k < nz - 2; ++k)
          if (zc[k] > 0 && (worst < 0 || zc[k] > zc[worst])) worst = k;
        if (worst < 0) {
          REPORT("CXBEAM", 7, Severity::warning, "Bad track index = 0 in z fit");
          failed = true;
          break;
        }
        if (!(zc[worst] > cz_cut || zc[nz - 2] > cz_cut || zc[nz - 1] > cz_cut)) break;
        remove(zl, hz, &zc, nullptr, worst);
        if (zl.size() <= 2) break;
        float c2 = 0;
        int ifail = 0;
        QWZFND(static_cast<int>(zl.size()), hz.par.data(), hz.cov.data(), pz, vz, c2, zc.data(), ifail);
        if (ifail != 0) {
          REPORT("CXBEAM", 5, Severity::warning, fortran::format("error ", I(8, ifail), " return from QWZFND"));
          failed = true;
          break;
        }
        chi[2] = c2;
        const int nzf = static_cast<int>(zl.size());
        chi[3] = nzf > 1 && c2 < 20 * std::sqrt(float(nzf - 1)) ? PROB(c2, nzf - 1) : 0.0f;
        xyz[2] = pz[2];
        for (int k = 3; k < 6; ++k) cov[k] = vz[k];
      }
      if (!failed) {
        ntrk = static_cast<int>(list.size());
        for (int k = 0; k < ntrk; ++k) {
          itrk[k] = list[k];
          chixy[k] = cxy[k];
          chiz[k] = 0;
          for (size_t j = 0; j < zl.size(); ++j)
            if (zl[j] == list[k]) chiz[k] = zc[j];
        }
        istat = 0;
        return;
      }
    }
    if (nsel > 2) m = nsel;
    if (p >= 3) return;
  }
}

void CXBEAM(int, int32_t* list, float* xyz, float* err, float* chi, float* chixy, float* chiz, int& ierr) {
  int ntrk = 0;
  cx_beam_fit(ntrk, list, xyz, err, chi, chixy, chiz, ierr);
}

void cx_zfit_primary(float* xyz, float* cov, int& istat) {
  // The refit's vertex comes from the CT tracks whatever source CX reads.
  int source = -1;
  CXINCH(source);
  const int before = source;
  if (source != 1) {
    REPORT("CTDOZC", 1, Severity::warning, fortran::format("Bad value for ICXUSE = ", I(4, source)));
    REPORT("CTDOZC", 2, Severity::warning, "Will be set to 1! ");
    source = 1;
    CXINCH(source);
  }
  CXLINT(1);
  if (zb::down(RCLINK.I(lk::kCD), 7) <= 0) CXBOOK();
  CXPRIM();
  CXGPRI(xyz, cov, 3, istat);
  CXLINT(0);
  if (before != 1) {
    source = before;
    CXINCH(source);
  }
}
