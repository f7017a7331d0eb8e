// Printouts of the central-track bank tree: the track table, a track with
// its hits and residuals, its covariance, and its hits with their errors.
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

#include "fortran/format.hpp"
#include "fortran/units.hpp"
#include "framework/framework.hpp"
#include "libs/qw.hpp"
#include "tracking/central/ct/ct.hpp"
#include "tracking/central/ct/detail/store.hpp"
#include "tracking/central/cz/cz.hpp"
#include "tracking/cv/cv.hpp"

using namespace ct::detail;
namespace f = fortran;

namespace {

void put(int lun, const std::string& s) { f::uwrite_line(lun, s); }

float lim(float v, float m) { return std::clamp(v, -m, m); }

}  // namespace

void CTPTRK(int lun) {
  const int lct = ct_bank();
  if (lct <= 0 || nd(lct) < 1 || IQ(lct + 1) <= 0) return;
  const int n = std::min(IQ(lct + 1), ns(lct));
  put(lun, "");
  put(lun, std::string(" trk") + "  fit" + "    icd" + " nht" + " nhv" + " nhw" + " nhj" + " nhz" + "   chi2" +
               "   chiz" + "        d0" + "      z0" + "    phi0" + "    tdip" + "      px" + "      py" + "      pz" +
               "      pp" + "     q*pt");
  int skipped = 0;
  for (int i = 1; i <= n; ++i) {
    const int l = LQ(lct - i);
    if (l <= 0 || nd(l) < ctts::kWords) continue;
    const float* w = rw(l, 1);
    if (std::abs(w[10] * w[12]) >= 0.05f) {
      ++skipped;
      continue;
    }
    const int c = IQ(l + ctts::kFit);
    const int fit = 100 * ((c / 64) % 8) + 10 * ((c / 8) % 8) + c % 8;
    const int w5 = IQ(l + ctts::kNcv);
    put(lun, f::format(f::I(4, i), f::I(5, fit), f::I(7, IQ(l + 1)), f::I(4, IQ(l + 4)), f::I(4, w5 % 100),
                       f::I(4, w5 / 100), f::I(4, IQ(l + 6)), f::I(4, IQ(l + 7)), f::F(7, 2, lim(w[30], 999)),
                       f::F(7, 2, lim(w[31], 999)), f::F(10, 4, lim(w[12], 999)), f::F(8, 2, lim(w[14], 999)),
                       f::F(8, 4, lim(w[11], 999)), f::F(8, 4, lim(w[13], 99)), f::F(8, 3, lim(w[33], 999)),
                       f::F(8, 3, lim(w[34], 999)), f::F(8, 3, lim(w[35], 999)), f::F(8, 3, lim(w[37], 999)),
                       f::F(9, 3, lim(w[39] * w[38], 999))));
  }
  if (skipped > 0)
    put(lun, f::format(f::X(20), "There where", f::I(4, skipped), " decidedly non-primary tracks", " out of",
                       f::I(4, n), " total"));
}

void CTPCOV(int lun, int itrk) {
  float par[5], cov[15];
  int ierr = 0;
  CTGETP(itrk, par, cov, ierr);
  if (ierr != 0) {
    put(lun, f::format(f::X(4), "Could not retrieve covariance matrix for track", f::I(4, itrk)));
    return;
  }
  put(lun, f::format(f::X(4), "Covariance matrix of track parameters"));
  for (int row = 1, k = 0; row <= 5; ++row) {
    std::string s;
    for (int j = 0; j < row; ++j) s += f::field(f::E(14, 6, cov[k++]));
    put(lun, s);
  }
}

void CTPRTH(int lun, int itrk, int iopt) {
  if (lun < 1 || lun > 128) return;
  const int lct = ct_bank();
  const int ntrk = lct > 0 && nd(lct) >= 1 ? IQ(lct + 1) : 0;
  put(lun, "");
  put(lun, f::format(" Total number of CT tracks = ", f::I(3, ntrk)));
  if (ntrk <= 0) return;
  const int first = itrk == 0 ? 1 : itrk, last = itrk == 0 ? ntrk : itrk;
  std::vector<int32_t> codes(ct::kMaxHits);
  std::vector<float> x(ct::kMaxHits), y(ct::kMaxHits), z(ct::kMaxHits);
  for (int t = first; t <= last; ++t) {
    int nhit = 0, ierr = 0;
    CTFETH(t, ct::kMaxHits, nhit, codes.data(), x.data(), y.data(), z.data(), ierr);
    put(lun, "");
    put(lun, f::format(" Track number ", f::I(3, t), " has ", f::I(4, ierr == 0 ? nhit : 0), " hits"));
    if (ierr != 0) continue;
    const int l = LQ(ct_bank() - t);
    put(lun, f::format(" The track code, sub-code, and fit code are ", f::I(12, IQ(l + 1)), f::I(12, IQ(l + 2)),
                       f::I(12, IQ(l + 3))));
    put(lun, "     Kappa         Phi0          D0            TANDIP        Z0            Pmom          Pt        "
             "    ChiXY         ChiZS");
    std::string v;
    for (int w : {11, 12, 13, 14, 15, 38, 39, 31, 32}) v += f::field(f::E(14, 6, Q(l + w)));
    put(lun, v);
    put(lun, std::string("Raw Zed parameters:    TANDIP         Z0    ") + "    COVTT       COVTZ       COVZZ  ");
    v = std::string(20, ' ');
    for (int w = 41; w <= 45; ++w) v += f::field(f::E(12, 4, Q(l + w)));
    put(lun, v);
    CTPCOV(lun, t);
    if (iopt == 0) continue;
    put(lun, "");
    put(lun, std::string(" no.    hit#      x-measured  y-measured  z-measured") +
                 "  x-fitted    y-fitted    z-fitted    resxy      reszs  ");
    std::vector<float> rxy(ct::kMaxHits, 100.0f), rzs(ct::kMaxHits, 100.0f), fit(3 * ct::kMaxHits, 0.f);
    if (iopt == 2) {
      const float* h = rw(l, ctts::kHelix);
      for (int i = 0; i < nhit; ++i) {
        const float p[3] = {x[i], y[i], z[i]};
        float dir[3], slen = 0;
        QWSWIM(h[0], h[1], h[2], h[3], h[4], 1, p, &fit[3 * i], dir, &slen);
      }
    }
    int nres = 0;
    std::vector<float> r1(ct::kMaxHits), r2(ct::kMaxHits);
    CTGETR(t, nres, r1.data(), r2.data(), ierr);
    if (ierr == 0) {
      std::copy(r1.begin(), r1.begin() + nres, rxy.begin());
      std::copy(r2.begin(), r2.begin() + nres, rzs.begin());
      if (nres != nhit)
        put(lun, f::format(" the number of hits in list", f::I(3, nhit), "  is different from the number of residuals",
                           f::I(3, nres)));
    }
    for (int i = 0; i < nhit; ++i) {
      put(lun, f::format(f::X(1), f::I(3, i + 1), f::X(1), f::I(10, codes[i]), f::X(4), f::F(10, 2, x[i]), f::X(2),
                         f::F(10, 2, y[i]), f::X(2), f::F(10, 2, z[i]), f::X(2), f::F(10, 2, fit[3 * i]), f::X(2),
                         f::F(10, 2, fit[3 * i + 1]), f::X(2), f::F(10, 2, fit[3 * i + 2]), f::X(2),
                         f::F(10, 4, rxy[i]), f::X(2), f::F(10, 4, rzs[i])));
    }
  }
}

void CTPRH2(int lun, int itrk, int mode) {
  std::vector<int32_t> codes(ct::kMaxHits);
  int nhit = 0, ierr = 1;
  if (lun >= 1 && lun <= 128) CTGETL(itrk, nhit, codes.data(), ierr);
  if (ierr != 0) {
    REPORT("CTPRH2", 6, Severity::warning, " Could not find hits ");
    return;
  }
  if (nhit < 1) {
    REPORT("CTPRH2", 4, Severity::error, f::format(" Too few points:  NHIT = ", f::I(4, nhit)));
    return;
  }
  std::vector<int32_t> list[3];
  for (int i = 0; i < nhit; ++i) {
    const int d = ct::hit_detector(codes[i]);
    if (d < 1 || d > 3) continue;
    if (static_cast<int>(list[d - 1].size()) >= ct::kMaxHits) {
      REPORT("CTPRH2", 5, Severity::warning,
             f::format(" Too many points for detector ", f::I(2, d), "   NHIT = ", f::I(4, ct::kMaxHits + 1)));
      return;
    }
    list[d - 1].push_back(ct::hit_number(codes[i]));
  }
  std::vector<float> xyz(3 * nhit, 0.f), err(9 * nhit, 0.f);
  int at = 0;
  for (int d = 1; d <= 3; ++d) {
    const int n = static_cast<int>(list[d - 1].size());
    if (n == 0) continue;
    int ok = 0;
    float* p = &xyz[3 * at];
    float* e = &err[9 * at];
    if (d == 1) CVGETH(n, list[0].data(), mode, p, e, ok);
    if (d == 2) CJGETH(n, list[1].data(), mode, p, e, ok);
    if (d == 3) CZGETH(n, list[2].data(), mode, reinterpret_cast<float(*)[3]>(p), reinterpret_cast<float(*)[9]>(e), ok);
    if (!ok) REPORT("CTPRH2", d, Severity::warning, " Could not find hits ");
    at += n;
  }
  put(lun, f::format("Dump of hits and weights for track ", f::I(4, itrk)));
  put(lun, "");
  put(lun, "   Hit      Code           X           Y           Z         WXY         WSZ");
  for (int i = 0; i < nhit; ++i) {
    const float* e = &err[9 * i];
    put(lun, f::format(f::X(3), f::I(3, i + 1), f::I(10, codes[i]), f::F(12, 4, xyz[3 * i]), f::F(12, 4, xyz[3 * i + 1]),
                       f::F(12, 4, xyz[3 * i + 2]), f::F(12, 4, std::sqrt(std::max(0.f, e[0] + e[4]))),
                       f::F(12, 4, std::sqrt(std::max(0.f, e[8])))));
  }
}
