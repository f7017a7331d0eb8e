// Readers of the CJ track banks, standing in until the jet-chamber package
// provides them. Tracks: the CJ track header at link -4 of CJ, track t at
// its link -t with the hit codes at link -1 and the residuals in the banks
// at links -1 and -2 of the bank at link -1 of the bank at link -3. Points:
// the sector hit banks at link -2 of CJ, x, y, z at links -1..-3 of the
// sector's bank.
#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "framework/framework.hpp"
#include "tracking/central/ct/ct.hpp"
#include "tracking/central/ct/detail/store.hpp"

using namespace ct::detail;

namespace {
// A jet-chamber point is known to 200 microns along the drift (azimuth),
// 10 microns along the radius (the wire position) and 1.6 cm in z.
constexpr float kSigPhi = 0.02f, kSigR = 0.001f, kVz = 1.6f * 1.6f;
}  // namespace

void CJFPTP(int itrk, float par[5], float cov[15], int& ierr) {
  const int h = cj_header();
  if (h <= 0) {
    ierr = 1;
    return;
  }
  if (cj_count() < 1) {
    ierr = 0;
    return;
  }
  if (itrk < 1 || itrk > cj_count()) {
    ierr = 2;
    return;
  }
  const int lt = cj_track(itrk);
  if (lt <= 0 || nd(lt) < 30) {
    ierr = 1;
    return;
  }
  for (int j = 0; j < 5; ++j) par[j] = Q(lt + 11 + j);
  for (int j = 0; j < 15; ++j) cov[j] = Q(lt + 16 + j);
  ierr = 0;
}

void CJHITL(int itrk, int nmax, int& n, int32_t* codes) {
  n = 0;
  if (itrk < 1 || itrk > cj_count()) return;
  const int lt = cj_track(itrk);
  const int lp = lq(lt, 1);
  if (lt <= 0 || lp <= 0 || nd(lt) < 6) return;
  n = std::min({static_cast<int>(Q(lt + 6)), nmax, nd(lp)});
  n = std::max(n, 0);
  std::copy(iw(lp, 1), iw(lp, 1) + n, codes);
}

void CJGETR(int itrk, int nmax, int& n, float* rres, float* zres, int& ierr) {
  n = 0;
  ierr = 0;
  if (itrk < 1 || itrk > cj_count()) return;
  const int lt = cj_track(itrk);
  const int l1 = lq(lq(lt, 3), 1);
  const int lr = lq(l1, 1), lz = lq(l1, 2);
  if (lt <= 0 || lr <= 0 || lz <= 0) {
    ierr = 1;
    return;
  }
  n = std::max(0, std::min({static_cast<int>(Q(lt + 6)), nmax, nd(lr), nd(lz)}));
  std::copy(rw(lr, 1), rw(lr, 1) + n, rres);
  std::copy(rw(lz, 1), rw(lz, 1) + n, zres);
}

void CJGETH(int nhit, const int32_t* codes, int mode, float* xyz, float* err, int& iok) {
  iok = 0;
  const int lcj = RCLINK.I(lk::kCJ);
  if (RCLINK.I(lk::kCD) <= 0 || lcj <= 0) return;
  const int lht = lq(lcj, 2);
  iok = 1;
  for (int k = 0; k < nhit; ++k) {
    const int a = std::abs(codes[k]);
    const int s = a / 10000, pt = a % 10000;
    const int lhs = lq(lht, s);
    const int lx = lq(lhs, 1), ly = lq(lhs, 2), lz = lq(lhs, 3);
    if (codes[k] == 0 || lx <= 0 || ly <= 0 || lz <= 0 || pt < 1 || pt > std::min({nd(lx), nd(ly), nd(lz)}) ||
        Q(lx + pt) <= -1.0e35f) {
      iok = 0;
      continue;
    }
    xyz[3 * k] = Q(lx + pt), xyz[3 * k + 1] = Q(ly + pt), xyz[3 * k + 2] = Q(lz + pt);
    if (mode == 2) {
      float* e = err + 9 * k;
      std::fill(e, e + 9, 0.f);
      const float x = xyz[3 * k], y = xyz[3 * k + 1];
      const float r = std::hypot(x, y);
      const float c = r > 0 ? x / r : 1.f, sn = r > 0 ? y / r : 0.f;
      const float vp = kSigPhi * kSigPhi, vr = kSigR * kSigR;
      e[0] = vr * c * c + vp * sn * sn;
      e[4] = vr * sn * sn + vp * c * c;
      e[1] = e[3] = (vr - vp) * c * sn;
      e[8] = kVz;
    }
  }
}
