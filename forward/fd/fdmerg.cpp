// The merging of FK clusters with their best FB clusters into FDCL: the
// position from FB where they match, the energy-radius corrections of the
// merged and of the FK-only energy, the side displacement, and the chain
// ordered by merged energy.
#include <algorithm>
#include <cmath>
#include <vector>

#include "fortran/format.hpp"
#include "fortran/intrinsics.hpp"
#include "forward/fd/fd.hpp"
#include "forward/fd/fk.hpp"
#include "framework/blocks.hpp"
#include "framework/framework.hpp"
#include "zebra/bank_reads.hpp"
#include "zebra/zebra.hpp"
#include "fortran/job_state.hpp"

namespace {

using fortran::A;
using fortran::F;
using fortran::I;
using zebra::bank::down;
using zebra::bank::iword;
using zebra::bank::live;
using zebra::bank::rword;

constexpr float kDeg = 57.295776f;
constexpr float kPi = fortran::pi<float>;

bool g_first = true;
// The FK energy correction at the outer radius rmax, found once and used again for clusters whose
// radius is only known as a limit.
float g_rcmx = 1.0f;
int g_rcmx_code = 0;

// Quadrants are centred on the axes, not bounded by them: 350 and 44 degrees both give 0, while 46
// gives 1.
int quadrant(float phi) { return ((fortran::nint((phi + 360.0f) / 90.0f) % 4) + 4) % 4; }

// Radius and angles of one FB cluster, with phi and dphi in degrees and theta in radians.
struct Fb {
  float r, dr, phi, dphi, theta;
  int sp;  // its FBSP bank
};

// One merged cluster before it is lifted.
struct Merged {
  // w is indexed by FDCL word number and filled from 3 on, as words 1 and 2 of the bank are
  // integers.
  int id = 0, type = 0, fbsp = 0, status = 0;
  float w[16] = {};
};

void set_bit(int& status, int b) { status |= 1 << (b - 1); }

}  // namespace

namespace fd::detail {
// Makes the next FDMERG call work out the correction at rmax again.
void reset_merge_state() { g_first = true; }
XTAVO_JOB_RESET(reset_merge_state, kProcessor)
}  // namespace fd::detail

// Adds the side's transverse offset, FDGCON words 2 and 3 for side 1 and 5 and 6 for side 2, and
// changes r and phi in place. Phi comes back in 0 to 360, except that a zero offset leaves both
// values untouched.
void FDXY(int side, float& r, float& phi) {
  const float dx = FDGCON.R(3 * side - 1), dy = FDGCON.R(3 * side);
  if (dx == 0.0f && dy == 0.0f) return;
  const float x = dx + r * std::cos(phi / kDeg), y = dy + r * std::sin(phi / kDeg);
  r = std::sqrt(x * x + y * y);
  phi = std::fmod(std::atan2(y, x) * kDeg + 360.0f, 360.0f);
}

// Builds the FDCL chains that FDLUMI pairs up. flag becomes 1 when at least one FK cluster well
// inside the acceptance has no FB match.
void FDMERG(int& flag) {
  flag = 0;
  // The FD bank, found again below FO.
  const int fo = RCLINK.I(lk::kFO);
  const int fdo = RCLINK.I(lk::kFD) = live(fo) ? down(fo, 1) : 0;
  if (!live(fdo)) return;
  const float rmin = FKRECN.R(fkr::kRmin), rmax = FKRECN.R(fkr::kRmax);
  if (g_first) {
    g_first = false;
    FKENRG(g_rcmx, rmax, 0, g_rcmx_code);
    if (CRO.I(cro::kDebug) != 0)
      REPORT("FDMERG", 1, Severity::info, fortran::format(A("Maximum E(FKR) correction is "), F(8, 4, g_rcmx)));
  }
  const float t1 = FBCOEF.R(fbc::kFkTol), t2 = FBCOEF.R(fbc::kFkTol + 1), t3 = FBCOEF.R(fbc::kFkTol + 2);
  const bool apply = FKRECN.I(fkr::kApply) != 0;
  for (int s = 1; s <= 2; ++s) {
    const float fdz = std::fabs(FDGCON.R(7 + s));
    // Cleared first, so that a side without a bank doesn't keep a chain head from before.
    FDLINK.I(fdl::at(fdl::kMerged, s)) = 0;
    const int side = down(fdo, s);
    if (!live(side)) continue;
    std::vector<Fb> fb;
    if (const int fbpa = down(side, 4); live(fbpa)) {
      int n = fortran::nint(rword(fbpa, 1));
      if (n >= 26) {
        REPORT("FDMERG", 91, Severity::warning, fortran::format(I(4, n), A(" FB clusters")));
        n = 25;
      }
      for (int j = 1; j <= n; ++j) {
        auto q = [&](int k) { return rword(fbpa, 6 * (j - 1) + 1 + k); };
        const float r = q(1);
        fb.push_back({r, q(2), q(3), r != 0.0f ? q(4) / r * kDeg : 0.0f, std::atan(r / fdz), zebra::bank::link(fbpa, j)});
      }
    }
    const int fkpa = down(side, 5);
    const int nfk = std::clamp(fortran::nint(rword(fkpa, 1)), 0, 25);
    std::vector<Merged> out;
    for (int i = 1; i <= nfk; ++i) {
      const int base = fkpa + 11 * (i - 1) + 1;  // the cluster's words follow
      const float e = Q(base + 1), de = Q(base + 2), epre = Q(base + 3), eout = Q(base + 4);
      // The lower limit of 1 keeps the polar angle away from zero, as its inverse enters the match
      // distance.
      const float rfk = std::max(Q(base + 5), 1.0f), drs = Q(base + 6), phifk = Q(base + 7), dphifk = Q(base + 8);
      const bool measured = drs > 0.0f;
      const float thfk = std::fabs(std::atan(rfk / fdz)), dthfk = std::atan(drs / fdz);
      const int qfk = quadrant(phifk);
      float th = thfk, dr = std::fabs(drs), phi = phifk, dphi = dphifk;
      (void)dthfk;
      int type = 0, mb = 0, qfb = -1;
      bool matched = false;
      float dmb = 0.0f;
      if (!fb.empty()) {
        for (size_t j = 0; j < fb.size(); ++j) {
          float dp = std::fmod(std::fabs(fb[j].phi - phifk), 360.0f);
          if (dp > 180.0f) dp = 360.0f - dp;
          float d = 0.0f;
          // With a measured radius the distance combines the difference in 1/theta and the arc in
          // phi, in units of t1 and t2. Without one only phi counts, scaled so that the limit t3
          // is reached at 11.25 degrees.
          if (measured) {
            const float dth = (1.0f / fb[j].theta - 1.0f / thfk) / t1, dph = rfk * dp * kPi / (t2 * 180.0f);
            d = std::sqrt(dth * dth + dph * dph);
          } else {
            d = (2.0f * dp / 22.5f) * t3;
          }
          if (mb == 0 || d < dmb) mb = static_cast<int>(j) + 1, dmb = d;
        }
        const Fb& b = fb[mb - 1];
        // The type starts as the negative FB type, meaning nearest but not matched, and turns
        // positive only when the distance is within t3. The sign steers the identifier and word 13
        // below.
        type = -iword(b.sp, 1);
        qfb = quadrant(b.phi);
        if (dmb <= t3) {
          matched = true;
          if (live(b.sp)) IQ(b.sp) |= 1 << 8;
          type = iword(b.sp, 1);
          th = b.theta, dr = b.dr, phi = b.phi, dphi = b.dphi;
          if (!measured)
            REPORT("FDMERG", 92, Severity::warning,
                   fortran::format(A("Clusters matched in Phi only ; IFK,IFB= "), I(3, i), I(3, mb)));
        }
      }
      (void)th;
      if (!matched && rfk > 150.0f && rfk < 330.0f) {
        REPORT("FDMERG", 2, Severity::info, fortran::format(A(" No FB match, best is "), F(10, 2, dmb)));
        flag = 1;
      }
      // An unmeasured radius stands for a limit: exactly rmax means the outer edge, anything else
      // is taken as rmin.
      const float at_limit = rfk == rmax ? rmax : rmin;
      // The merged energy is corrected at the FB radius if there is a match, the FK energy at its
      // own radius if that was measured. Each falls back on the other before using the limit.
      const float rfd = matched ? fb[mb - 1].r : (measured ? rfk : at_limit);
      const float rk = measured ? rfk : (matched ? fb[mb - 1].r : at_limit);
      float fm = 1.0f, ffk = 1.0f, ferr = 1.0f;
      int cm = 0, ck = 0;
      if (apply) {
        // At rmin the merged energy stays uncorrected, but its error is enlarged by the correction
        // at rmax to cover the unknown radius.
        if (rfd > rmin + 0.001f) {
          FKENRG(fm, rfd, matched ? 1 : 0, cm);
          ferr = fm;
        } else {
          ferr = g_rcmx;
        }
        if (rk == rfd) {
          ffk = fm, ck = cm;
        } else if (rk == rmax) {
          ffk = g_rcmx, ck = g_rcmx_code;
        } else if (rk > rmin + 0.001f) {
          FKENRG(ffk, rk, 0, ck);
        }
        if (CRO.I(cro::kDebug) > 2)
          print_line(fortran::format(A(" E(R) correction; FD "), F(8, 4, fm), F(8, 2, rfd), A(" FK "), F(8, 4, ffk), F(8, 2, rk),
                                     A(" EFK, EFP "), F(8, 3, eout), F(8, 3, epre)));
      }
      float rm = rfd, pm = phi;
      // The offset is applied only after the corrections, which need the radius in the detector's
      // own frame.
      FDXY(s, rm, pm);
      Merged m;
      m.type = type;
      m.fbsp = matched ? fb[mb - 1].sp : 0;
      if (matched) set_bit(m.status, 4);
      set_bit(m.status, 5);
      // The two correction codes take three bits each, bits 7 to 9 and 10 to 12: cm = 2 and ck = 1
      // add 128 + 512 = 640.
      m.status |= (cm & 7) << 6 | (ck & 7) << 9;
      if (measured) set_bit(m.status, 13);
      const bool same_quadrant = type != 0 && qfb == qfk;
      // The third FK cluster with FB cluster 2 becomes 302. An unmatched nearest FB cluster is
      // named only if it lies in the same quadrant; otherwise the identifier is 300.
      m.id = 100 * i + (type > 0 || (type < 0 && same_quadrant) ? mb : 0);
      m.w[3] = e * fm, m.w[4] = de * ferr, m.w[5] = rm, m.w[6] = dr, m.w[7] = pm, m.w[8] = dphi;
      m.w[9] = epre * ffk, m.w[10] = eout * ffk, m.w[11] = rk, m.w[12] = phifk;
      // The sign tells the cases apart: positive for a match, negative for a near miss in the same
      // quadrant, and -10 * t3 for no usable FB cluster. FDLUMI relies on it for its FB bits.
      m.w[13] = type > 0 ? dmb : (type < 0 && same_quadrant ? -dmb : -10.0f * t3);
      m.w[14] = fm, m.w[15] = ffk;
      out.push_back(m);
      // The energies in the FK bank itself are scaled as well, and FDLUMI reads them corrected
      // from there. This must follow the m.w lines, which apply ffk to the uncorrected values; a
      // second pass over the same bank would scale again.
      if (ffk != 1.0f)
        for (int k = 1; k <= 4; ++k) Q(base + k) *= ffk;
    }
    // Lifted from the lowest merged energy up, each at the head: the chain
    // runs from the highest down, equal energies in reverse order.
    std::stable_sort(out.begin(), out.end(), [](const Merged& a, const Merged& b) { return a.w[3] < b.w[3]; });
    static int io = -1;
    if (io < 0) MZFORM("FDCL", "2I -F", io);
    for (const Merged& m : out) {
      int32_t l = 0, sup = down(fdo, s);
      MZBOOK(ixevent(), l, sup, -6, "FDCL", 2, 0, 15, io, 0);
      IQ(l - 5) = m.id;
      IQ(l) |= m.status;
      LQ(l - 1) = m.fbsp;
      LQ(l - 2) = down(down(fdo, s), 5);
      IQ(l + 1) = m.type;
      IQ(l + 2) = 0;
      for (int k = 3; k <= 15; ++k) Q(l + k) = m.w[k];
      // If several FK clusters share one FB cluster, its link 5 ends on the most energetic, which
      // is lifted last.
      if (m.fbsp > 0 && zebra::bank::nl(m.fbsp) >= 5) LQ(m.fbsp - 5) = l;
    }
    FDLINK.I(fdl::at(fdl::kMerged, s)) = down(down(fdo, s), 6);
  }
  RCLINK.I(lk::kFD) = down(RCLINK.I(lk::kFO), 1);
}
