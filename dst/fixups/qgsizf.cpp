// The refit of a track with its silicon hits, outer barrel first: the
// scattering of the silicon layers and the beam pipe is taken out of the
// covariance and put back layer by layer as the fit moves inwards.
#include <cmath>
#include <cstdint>

#include "dst/blocks.hpp"
#include "dst/fixups/detail/sizl.hpp"
#include "dst/fixups/fixups.hpp"
#include "dst/qgpos.hpp"
#include "fortran/format.hpp"
#include "framework/blocks.hpp"
#include "framework/framework.hpp"
#include "libs/qw.hpp"
#include "tracking/central/ct/ct.hpp"
#include "zebra/bank_reads.hpp"

using fortran::E;
using fortran::I;

namespace {

// Plane bits of the QGADMS mask, combined below with layer numbers. The layers are taken out in
// one step as 224 and put back as 128 and 96, whose sum is 224, so a change to one of the three
// must keep that balance.
constexpr int kRphi = 1 << 28, kSz = 1 << 29;
constexpr float kPi = 3.14159265f;

void scatter(const float* h, float* cov, int mask) {
  int done = 0;
  QGADMS(h, cov, mask, done);
}

}  // namespace

namespace qgsizl {

// Walks the chain under link 1 of the silicon bank for the id held in word 1. The result is 0 for
// id 0 or when the bank is absent, and callers test it before reading Q.
int sihi(int id) {
  const int cd = RCLINK.I(lk::kCD);
  const int si = zebra::bank::live(cd) ? zebra::bank::down(cd, 8) : 0;
  if (id == 0 || !zebra::bank::live(si)) return 0;
  return zebra::bank::chain_find(zebra::bank::down(si, 1), [&](int l) { return IQ(l + 1) == id; });
}

}  // namespace qgsizl

// Works on the copies in hout and cout, first in r-phi and then in z, since the z fit needs arc
// lengths along the refitted circle. JCFTYP changes through done() alone, so an error return
// leaves it as it was.
void QGSIZF(int itrk, int iftyp, const float* helix, const float* cov, float* hout, float* cout) {
  for (int j = 0; j < 5; ++j) hout[j] = helix[j];
  for (int j = 0; j < 15; ++j) cout[j] = cov[j];
  int nr = 0, nz = 0, r[2] = {}, z[2] = {};
  QGSIHI(itrk, nr, nz, r[0], r[1], z[0], z[1]);
  float x[2] = {}, y[2] = {}, zz[2] = {}, er[2] = {}, ez[2] = {};
  for (int k = 0; k < 2; ++k) {
    int cr = 0, cz = 0;
    float xl[3], xg[3];
    QGCSHI(itrk, k + 1, cr, cz, xl, xg);
    x[k] = xg[0], y[k] = xg[1], zz[k] = xg[2];
    if (cr && r[k] && cr != r[k])
      REPORT("QGSIZF", 4, Severity::error,
             fortran::format("Track", I(4, itrk), " barrel", I(2, k + 1), " has different rphi hits=", I(8, cr), I(8, r[k])));
    if (cz && z[k] && cz != z[k])
      REPORT("QGSIZF", 5, Severity::error,
             fortran::format("Track", I(4, itrk), " barrel", I(2, k + 1), " has different z hits=", I(8, cz), I(8, z[k])));
    const int cd = RCLINK.I(lk::kCD);
    if (!zebra::bank::live(cd) || !zebra::bank::live(zebra::bank::down(cd, 8))) return;
    // A barrel takes part when both lookups name a hit; a mismatch is reported above, and cr is
    // then the id that is looked up. An error left at 0 marks the barrel as unused in the steps
    // below.
    if (r[k] && cr) {
      const int l = qgsizl::sihi(cr);
      if (l) er[k] = Q(l + 13);
      else REPORT("QGSIZF", 2, Severity::error, fortran::format("No SIHI bank found for rphi hit", I(8, cr)));
    }
    if (z[k] && cz) {
      const int l = qgsizl::sihi(cz);
      if (l) ez[k] = Q(l + 14);
      else REPORT("QGSIZF", 3, Severity::error, fortran::format("No SIHI bank found for z hit", I(8, cz)));
    }
  }
  auto done = [&] { fixups::set_iword("CTRK", itrk, QGCIPA.JCFTYP, iftyp + 1); };
  // With no usable hit the copied input is the result, and the track type is still advanced by
  // one.
  if (er[0] == 0 && er[1] == 0 && ez[0] == 0 && ez[1] == 0) return done();
  // Sensor angles: the direction of the hit, turned into (-pi/2, pi/2].
  float ang[2] = {};
  for (int k = 0; k < 2; ++k) {
    if (!(er[k] > 0)) continue;
    ang[k] = std::atan2(y[k], x[k]);
    if (x[k] > 0 && y[k] < 0) ang[k] += kPi;
    else if (x[k] < 0 && y[k] > 0) ang[k] -= kPi;
  }
  float point[6];
  int status = 0;
  QWEXRD(100.0f, 200.0f, hout, point, status);
  if (status < 1)
    return REPORT("QGSIZF", 8, Severity::error,
                  fortran::format("QWEXRD error=", I(6, status), " for track", I(5, itrk)));
  const float x0 = point[0], y0 = point[1];
  if (!(iftyp & 32)) {
    scatter(hout, cout, -(kRphi + 224));
    // In the packed lower triangle diagonal element i sits at i(i+1)/2 + i, so 0, 2 and 5 are the
    // first three variances. One below zero means that more scattering was removed than the
    // covariance held.
    if (cout[0] < 0 || cout[2] < 0 || cout[5] < 0)
      return REPORT("QGSIZF", 20, Severity::warning,
                    fortran::format("rphi errors wrong after subtracting mult scat errors: ", "trk", I(4, itrk), "  ",
                                    E(10, 2, cout[0]), E(10, 2, cout[2]), E(10, 2, cout[5])));
  }
  const float bfield = CTOCR.R(ctocr::kField);
  // Adds one barrel's point to the circle part. hout and cout go to QWBADD directly, so nothing is
  // copied back here, and the reference point restarts from x0, y0 at each call.
  auto add = [&](int k, int code, const char* which) {
    float xr = x0, yr = y0, cr = 0, sr = 0, dist = 0, spsi = 0, curv = 0, covb[6], chi2 = 0, res = 0, s = 0,
          radstep = 0;
    int ierr = 0;
    QWBADD(&x[k], &y[k], &er[k], &ang[k], &radstep, 1, 1, 0.139f, bfield, xr, yr, cr, sr, dist, spsi, curv, covb,
           hout[0], hout[1], hout[2], cout, chi2, &res, &s, ierr);
    if (ierr == 0) return true;
    REPORT("QGSIZF", code, Severity::warning,
           fortran::format("QWBADD error=", I(6, ierr), " for ", which, " barrel for track", I(5, itrk)));
    return false;
  };
  if (er[1] > 0 && !add(1, 41, "outer")) return;
  // The layer terms return even when the barrel gave no point, because the subtraction took both
  // parts out together.
  scatter(hout, cout, kRphi + 128);
  if (er[0] > 0 && !add(0, 42, "inner")) return;
  scatter(hout, cout, kRphi + 96);
  if (ez[0] != 0 || ez[1] != 0) {
    float s[2] = {};
    int n = 2;
    QWARCL(hout[0], hout[1], hout[2], x, y, n, s);
    if (!(iftyp & 32)) {
      scatter(hout, cout, -(kSz + 224));
      // The 2x2 z block must have a positive determinant: variances 1 and 4 with covariance 2 give
      // 4 - 4 = 0 and are refused.
      if (cout[9] < 0 || cout[14] < 0 || cout[9] * cout[14] - cout[13] * cout[13] <= 0)
        return REPORT("QGSIZF", 21, Severity::warning,
                      fortran::format("z errors wrong after subtracting mult scat errors: ", "trk", I(4, itrk), "  ",
                                      E(10, 2, cout[9]), E(10, 2, cout[13]), E(10, 2, cout[14])));
    }
    // Fits the two z parameters with their 2x2 block and stores them on success. The covariances
    // between the z and r-phi parameters keep their values.
    auto zfit = [&](int k, int code, const char* which) {
      const float sz[2] = {hout[3], hout[4]}, csz[3] = {cout[9], cout[13], cout[14]};
      float o[2], co[3], dchi = 0;
      int ierr = 0;
      QWTCSZ(sz, csz, s[k], zz[k], ez[k], o, co, dchi, ierr);
      if (ierr < 0) {
        REPORT("QGSIZF", code, Severity::warning,
               fortran::format("Fit fails for ", which, " barrel hit for trk", I(4, itrk), ": IERR=", I(10, ierr)));
        return false;
      }
      hout[3] = o[0], hout[4] = o[1], cout[9] = co[0], cout[13] = co[1], cout[14] = co[2];
      return true;
    };
    if (ez[1] > 0 && !zfit(1, 22, "outer")) return;
    scatter(hout, cout, kSz + 128);
    if (ez[0] > 0 && !zfit(0, 23, "inner")) return;
    scatter(hout, cout, kSz + 96);
  }
  done();
}
