// Readers of the central-track bank tree and the point fetcher of hit-code
// lists.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "fortran/format.hpp"
#include "framework/framework.hpp"
#include "tracking/central/ct/ct.hpp"
#include "tracking/central/ct/detail/store.hpp"
#include "tracking/central/cz/cz.hpp"
#include "tracking/cv/cv.hpp"

using namespace ct::detail;
namespace f = fortran;

namespace {

// The CTTS of track itrk, or 0 after the routine's message.
int track(const char* routine, int itrk, const char* missing) {
  const int lct = ct_bank();
  const int ntrk = lct > 0 && nd(lct) >= 1 ? IQ(lct + 1) : 0;
  if (lct <= 0 || itrk < 1 || itrk > ntrk || itrk > ns(lct)) {
    REPORT(routine, 1, Severity::warning,
           f::format(" Track asked does not exists ITRK= ", f::I(3, itrk), " Max TRK=", f::I(3, ntrk)));
    return 0;
  }
  const int lts = LQ(lct - itrk);
  if (lts <= 0 || nd(lts) < ctts::kWords) {
    REPORT(routine, 2, Severity::warning, f::format(missing, f::I(3, itrk)));
    return 0;
  }
  CTLINK.I(ct::kLCTTS) = lts;
  return lts;
}

// The track's hit count, refused (message code 3) below 1, above the
// largest hit list, or above the words of any of the banks given.
int hit_count(const char* routine, int lts, std::initializer_list<int> banks) {
  const int n = IQ(lts + ctts::kNhit);
  bool fits = n >= 1 && n <= ct::kMaxHits;
  for (int l : banks) fits = fits && nd(l) >= n;
  if (!fits) {
    REPORT(routine, 3, Severity::warning, f::format(" Number of hits is =", f::I(3, n)));
    return 0;
  }
  return n;
}

}  // namespace

void CTGETP(int itrk, float par[5], float cov[15], int& ierr) {
  ierr = 1;
  const int lts = track("CTGETP", itrk, " Inexistant link to track hit list ");
  if (lts <= 0) return;
  for (int j = 0; j < 5; ++j) par[j] = Q(lts + ctts::kHelix + j);
  for (int j = 0; j < 15; ++j) cov[j] = Q(lts + ctts::kCov + j);
  ierr = 0;
}

void CTGETL(int itrk, int& nhit, int32_t* codes, int& ierr) {
  ierr = 1;
  nhit = 0;
  const int lts = track("CTGETL", itrk, " Inexistant link to track hit list ");
  if (lts <= 0) return;
  const int lth = lq(lts, 1);
  if (lth <= 0) {
    REPORT("CTGETL", 2, Severity::warning, f::format(" Inexistant link to track hit list ", f::I(3, itrk)));
    return;
  }
  const int n = hit_count("CTGETL", lts, {lth});
  if (n <= 0) return;
  nhit = n;
  std::copy(iw(lth, 1), iw(lth, 1) + n, codes);
  ierr = 0;
}

void CTGETR(int itrk, int& nres, float* rxy, float* rzs, int& ierr) {
  ierr = 1;
  nres = 0;
  const int lts = track("CTGETR", itrk, " Inexistant link to track residuals ");
  if (lts <= 0) return;
  const int ltr = lq(lts, 2);
  const int l1 = lq(ltr, 1), l2 = lq(ltr, 2);
  if (l1 <= 0 || l2 <= 0) {
    REPORT("CTGETR", 2, Severity::warning, f::format(" Inexistant link to track residuals ", f::I(3, itrk)));
    return;
  }
  const int n = hit_count("CTGETR", lts, {l1, l2});
  if (n <= 0) return;
  nres = n;
  std::copy(rw(l1, 1), rw(l1, 1) + n, rxy);
  std::copy(rw(l2, 1), rw(l2, 1) + n, rzs);
  ierr = 0;
}

void CTFETH(int itrk, int nmax, int& nhit, int32_t* codes, float* x, float* y, float* z, int& ierr) {
  ierr = 1;
  const int lts = track("CTFETH", itrk, " Inexistant link to track hit list ");
  if (lts <= 0) return;
  const int lth = lq(lts, 1);
  const int lx = lq(lth, 1), ly = lq(lth, 2), lz = lq(lth, 3);
  if (lth <= 0 || lx <= 0 || ly <= 0 || lz <= 0) {
    REPORT("CTFETH", 2, Severity::warning, f::format(" Inexistant link to track hit list ", f::I(3, itrk)));
    return;
  }
  int n = nhit;
  if (n == 0) {
    n = hit_count("CTFETH", lts, {lth, lx, ly, lz});
    if (n <= 0) return;
  } else if (n < 1 || n > std::min({nd(lth), nd(lx), nd(ly), nd(lz)})) {
    REPORT("CTFETH", 3, Severity::warning, f::format(" Number of hits is =", f::I(3, n)));
    return;
  }
  if (n > nmax) {
    REPORT("CTFETH", 4, Severity::warning, f::format(f::X(1), f::I(6, n), " too many hits: will use ", f::I(6, nmax)));
    n = std::max(nmax, 0);
  }
  nhit = n;
  std::copy(iw(lth, 1), iw(lth, 1) + n, codes);
  std::copy(rw(lx, 1), rw(lx, 1) + n, x);
  std::copy(rw(ly, 1), rw(ly, 1) + n, y);
  std::copy(rw(lz, 1), rw(lz, 1) + n, z);
  ierr = 0;
}

void CTGETH(int nhit, const int32_t* codes, int mode, float* xyz, float* err, int& iok) {
  iok = 0;
  if (nhit < 1) {
    REPORT("CTGETH", 4, Severity::error, f::format(" Too few points:  NHIT = ", f::I(4, nhit)));
    return;
  }
  // The hit numbers of each detector, in the list's order (no list holds
  // more than a track's hit list).
  int32_t list[3][ct::kMaxHits];
  int count[3] = {};
  for (int i = 0; i < nhit; ++i) {
    const int d = ct::hit_detector(codes[i]);
    if (d < 1 || d > 3) {
      REPORT("CTGETH", 6, Severity::warning, f::format(" Illegal hit code = ", f::I(12, codes[i])));
      continue;
    }
    if (count[d - 1] >= ct::kMaxHits) {
      REPORT("CTGETH", 5, Severity::warning,
             f::format(" Too many points for detector ", f::I(2, d), "   NHIT = ", f::I(4, ct::kMaxHits + 1)));
      return;
    }
    list[d - 1][count[d - 1]++] = ct::hit_number(codes[i]);
  }
  iok = 1;
  int at = 0;
  for (int d = 1; d <= 3; ++d) {
    const int n = count[d - 1];
    if (n == 0) continue;
    float* p = xyz + 3 * at;
    float* e = err + 9 * at;
    std::fill(p, p + 3 * n, 0.f);
    std::fill(e, e + 9 * n, 0.f);
    int ok = 0;
    if (d == ct::kCV) CVGETH(n, list[0], mode, p, e, ok);
    if (d == ct::kCJ) CJGETH(n, list[1], mode, p, e, ok);
    if (d == ct::kCZ)
      CZGETH(n, list[2], mode, reinterpret_cast<float(*)[3]>(p), reinterpret_cast<float(*)[9]>(e), ok);
    if (ok == 0) {
      REPORT("CTGETH", d, Severity::warning, f::format(" Could not find hits for detector ", f::I(2, d)));
      iok = 0;
    }
    if (d == ct::kCJ && mode == 2) {
      for (int i = 0; i < n; ++i) {
        CTSTAT.R(55) += 1;
        const float v = e[9 * i + 8];
        if (v != 0 && v < 22499) CTSTAT.R(54) += 1;
      }
    }
    at += n;
  }
}
