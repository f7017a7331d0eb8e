// Pick-up of free points along a fitted track in the sector that follows
// its last hit, when it leaves its own sector a few wires further out.
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <vector>

#include "fortran/format.hpp"
#include "fortran/intrinsics.hpp"
#include "framework/blocks.hpp"
#include "framework/framework.hpp"
#include "libs/qw.hpp"
#include "tracking/jet/cj/cj.hpp"
#include "tracking/jet/cj/detail/cjseg.hpp"
#include "tracking/jet/jc/banks.hpp"

namespace {

using cjs::pi;
using cjs::pr;

// Refreshes the shared sector constants only when CJCONS word 1 names another sector. The result
// in found is not looked at.
void load(int isect) {
  if (CJCONS.I(1) == isect) return;
  int found = 0;
  CJFCON(isect, found);
}

// PHI0 of the track in the drift frame of sector s.
float drift_phi0(float phi0, int s) {
  // The constants read here belong to the sector loaded last, so s must be loaded before the call.
  // The remainder can be negative, hence the turn added below.
  float p = qw::fmod(phi0 - (static_cast<float>(2 * s - 1) * CJCONS.R(6) + CJSECT.R(3)), 2 * fortran::pi<float>);
  if (p < 0) p += 2 * fortran::pi<float>;
  return p;
}

}  // namespace

void CJMTOD(int isect, int mode, const float* xm, float* xd) {
  load(isect);
  // Modes 1 and 2 of a sector sit side by side: sector 1 gives k = 0 and 1, sector 24 gives 46 and
  // 47.
  const int k = 2 * isect + mode - 3;
  const float c = CJSECT.R(66 + k), s = CJSECT.R(18 + k);
  // Copied first, so xm and xd may be the same array.
  const float x = xm[0], y = xm[1], z = xm[2];
  xd[0] = c * x + s * y;
  xd[1] = c * y - s * x;
  xd[2] = z;
}

// Walks the wires iw1 to iw2 and takes from each at most one free point, the one nearest the
// circle in CJEPTS words 17 to 19, which the caller must have set. A hit is the point number,
// positive for the XL/YL solution and negative for XR/YR. The array hits needs room for iw2 - iw1
// + 1 entries.
void CJHPIK(int isect, int iw1, int iw2, float px, float py, float cutr, float /*cutz*/, int nmiss, int& nadd,
            int32_t* hits) {
  nadd = 0;
  load(isect);
  CJFDBP(isect);
  CJFPBP(isect);
  if (CJLBKS.I(cjs::kSW) <= 0 || CJLBKS.I(cjs::kSA) <= 0 || CJLBKS.I(cjs::kPC) <= 0) return;
  if (iw1 >= iw2) {
    using fortran::I;
    REPORT("CJHPIK", 1, Severity::warning, fortran::format("input wires not in correct order", " ", I(4, iw1), " ", I(4, iw2)));
    return;
  }
  const float theta = QWATG2(py, px);
  const float f = 1.0f / std::cos(theta) - 1.0f;
  const float kappa = CJEPTS.R(17), phi0 = drift_phi0(CJEPTS.R(18), isect), d0 = CJEPTS.R(19);
  if (nmiss < 1) return;
  const int nwire = jc::nd(CJLBKS.I(cjs::kPC));
  int m = 1;
  // m is one more than the number of misses in a row. With nmiss = 4 the fourth successive miss
  // makes it 5 and ends the scan.
  for (int w = iw1; w <= iw2 && m <= nmiss; ++w) {
    const int k = w - iw1;
    const int np = w >= 1 && w <= nwire ? pi(cjs::kPC, w) : 0;
    if (np <= 0) {
      ++m;
      continue;
    }
    const float cp = CJSECT.R(w % 2 == 1 ? 118 : 121), cm = CJSECT.R(w % 2 == 1 ? 121 : 118);
    const int p0 = pi(cjs::kSA, w);
    float best = 1.0e30f;
    int pick = 0;
    for (int p = p0; p < p0 + np; ++p) {
      if (pr(cjs::kUS, p) != 0.0f) continue;
      const float d = pr(cjs::kDR, p);
      const float x[2] = {pr(cjs::kXL, p), pr(cjs::kXR, p)};
      // The near-wire correction grows with the drift distance only up to the wire's limit, and
      // moves the two solutions in opposite directions.
      const float y[2] = {pr(cjs::kYL, p) + std::min(d, cp) * f, pr(cjs::kYR, p) - std::min(d, cm) * f};
      float res[2];
      QWRESR(kappa, phi0, d0, x, y, 2, res);
      const bool plus = std::fabs(res[0]) < std::fabs(res[1]);
      const float r = std::fabs(plus ? res[0] : res[1]);
      if (r < best) {
        best = r;
        pick = plus ? p : -p;
      }
    }
    // The road widens by a tenth of cutr per wire counted from iw1, empty wires included: at the
    // sixth wire k = 5 and the limit is 1.5 cutr.
    if (pick != 0 && best < (1.0f + 0.1f * static_cast<float>(k)) * cutr) {
      hits[nadd++] = pick;
      m = 1;
    } else {
      ++m;
    }
  }
}

// ierr is -1 for a track too curved, -2 when no usable crossing is found and 0 once the entry wire
// lies inside the next sector, even if nadd stays 0. isect may already be changed when ierr is -2.
void CJEPPI(int n, const int32_t* codes, int& isect, int& nadd, int32_t* hits, int& ierr) {
  nadd = 0;
  ierr = -2;
  if (n < 20) return;
  const float kappa = CJEPTS.R(17), phi0 = CJEPTS.R(18), d0 = CJEPTS.R(19), tanl = CJEPTS.R(20),
              z0 = CJEPTS.R(21);
  if (std::fabs(kappa) > 0.01f) {
    ierr = -1;
    return;
  }
  const int last = codes[n - 1];
  // A code holds 10000 times the sector plus the point, signed by side: -30125 is point 125 of
  // sector 3.
  const int s = std::abs(last) / 10000, pt = std::abs(last) % 10000;
  CJFDBP(s);
  const int dn = CJLBKS.I(cjs::kDN);
  const int w = dn > 0 && pt >= 1 && pt <= jc::nd(dn) ? IQ(dn + pt) : 0;
  load(s);
  int nb = 0;
  int32_t flag[4] = {0, 0, 0, 0};
  float p[12] = {}, wp[4] = {};
  CJBXYZ(s, kappa, drift_phi0(phi0, s), d0, tanl, z0, nb, flag, p, wp);
  nb = std::clamp(nb, 0, 4);
  std::vector<int> order(nb);
  for (int i = 0; i < nb; ++i) order[i] = i;
  std::stable_sort(order.begin(), order.end(), [&](int a, int b) { return wp[a] < wp[b]; });
  int dw = 0, cross = -1;
  for (int i : order) {
    // Only the first crossing from wire w - 1 outwards counts. With w = 60 and crossings at 59 and
    // 63, 59 is taken, dw is -1 and the attempt ends.
    if (jc::nint(wp[i]) >= w - 1) {
      dw = jc::nint(wp[i]) - w;
      cross = i;
      break;
    }
  }
  if (cross < 0 || dw <= 0 || dw > jc::nint(CJPIKC.R(cjfit::kPickGap)) || (flag[cross] != 1 && flag[cross] != -1))
    return;
  // The +1 boundary (slope -alpha - beta) is the sector's low-azimuth side:
  // the track goes on in sector s - 1 there, in s + 1 at -1.
  int next = s - flag[cross];
  // The 24 sectors close into a ring: 0 becomes 24 and 25 becomes 1.
  if (next < 1) next = 24;
  if (next > 24) next = 1;
  isect = next;
  float xm[3], xd[3];
  CJDTOM(s, 1, p + 3 * cross, xm);
  // This also loads the constants of next, which the wire number, the wire limits and drift_phi0
  // below depend on.
  CJMTOD(next, 1, xm, xd);
  const int iw = jc::nint((xd[0] - CJSECT.R(10)) / CJSECT.R(11));
  const int first = CJCONS.I(2), lastw = CJCONS.I(3);
  if (!(first < iw && iw < lastw)) return;
  ierr = 0;
  // Leaves at least two wires beyond iw, so CJHPIK gets its wires in rising order.
  if (lastw - iw <= 1) return;
  CJEPTS.R(1) = xd[0];
  CJEPTS.R(3) = xd[1];
  float xf = 0, yf = 0, sl = 0, dx = 0, dy = 0;
  CJSWIM(kappa, drift_phi0(phi0, next), d0, 1, &xd[0], &xd[1], &xf, &yf, &sl, &dx, &dy);
  CJEPTS.R(5) = xf;
  CJEPTS.R(7) = yf;
  CJEPTS.R(11) = sl;
  CJEPTS.R(13) = dx;
  CJEPTS.R(15) = dy;
  CJEPTS.R(9) = sl * tanl + z0;
  CJHPIK(next, iw, lastw, dx, dy, CJPIKC.R(cjfit::kPickRoadR) * CJCONS.R(jccard::kResDrift),
         CJPIKC.R(cjfit::kPickRoadZ) * CJCONS.R(jccard::kResZ), jc::nint(CJPIKC.R(cjfit::kPickGap)), nadd, hits);
}
