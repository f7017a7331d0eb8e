// The MB track banks: each surviving segment's hits fixed in z, corrected
// for the tilt of their wires, refitted in xy and stored as MBTR with its
// hit bank MBTH; the unused hits in MBUN.
#include <algorithm>
#include <cmath>

#include "hbook/hbook.hpp"
#include "mathlib/mathlib.hpp"
#include "muon/mb/detail/mbwork.hpp"

using namespace mb::detail;

namespace {
constexpr double kPi = fortran::pi<double>;
// Does not change directory, so the caller must have made kProcDir current.
void hist(int id, double x) { HF1(id, static_cast<float>(x), 1); }
}  // namespace

// Runs after MBTR03 for the same segment and relies on its zvar, dir, mean, chi2z and entry signs.
// Hits are moved to the z period nearest the line, shifted along their tilted wires and refitted
// in xy, while the polar angle and z of MBTR03 are kept.
void MBTR05(int itrk, int iseg, int32_t ioform) {
  using fortran::F;
  using fortran::I;
  Work& wk = work();
  Segment& g = wk.seg[static_cast<size_t>(iseg)];
  const int n = g.n;
  const bool zfit = g.zvar > 0;
  int32_t ltr = 0;
  // The first track hangs from link -3 of the MB bank; later ones are chained to the MBTR booked
  // before. Each bank has 30 fixed words and four a hit, so three hits need 42.
  if (itrk == 1 || !live(MBLINK.I(mbl::kMBTR))) {
    MZBOOK(ixevent(), ltr, RCLINK.I(lk::kMB), -3, "MBTR", 1, 1, 30 + 4 * n, ioform, 0);
  } else {
    MZBOOK(ixevent(), ltr, MBLINK.I(mbl::kMBTR), 0, "MBTR", 1, 1, 30 + 4 * n, ioform, 0);
  }
  MBLINK.I(mbl::kMBTR) = ltr;
  int32_t lth = 0;
  MZBOOK(ixevent(), lth, MBLINK.I(mbl::kMBTR), -1, "MBTH", 0, 0, n, 2, 0);
  // Booking can move banks in the store, so the address is taken again from the link area.
  ltr = MBLINK.I(mbl::kMBTR);
  IQ(ltr + 2) = n;
  IQ(ltr + 4) = IQ(ltr + 5) = IQ(ltr + 6) = 0;

  const double x0 = g.mean[0], y0 = g.mean[1], Z = g.mean[2];
  const double ct = std::cos(g.theta), st = std::sin(g.theta);
  const double dz = g.dir[2];
  // The sine of the polar angle, so dz / b below is the slope of z along s.
  const double b = std::sqrt(std::max(0.0, 1 - dz * dz));
  if (debug())
    out(fortran::format(" BEFORE TWIST:", I(3, iseg), " POS", F(7, 1, x0), F(7, 1, y0), F(7, 1, Z), " PHI",
                        F(7, 3, std::atan2(g.dir[1], g.dir[0])), " COS THETA", F(7, 3, dz), " CHI2", F(7, 3, g.chi2)));
  std::vector<double> xs, ys, ps;
  int nzuse = 0;
  for (int j = 1; j <= n; ++j) {
    const int e = wk.entry(iseg, j), c = std::abs(e);
    const int wi = coord_wire(c);
    const double x = coord_x(c), y = coord_y(c), zm = coord_z(c);
    double zh = zm;
    if (zfit) {
      // Height of the line at this hit; the measured z is then moved by whole fine periods to come
      // nearest to it. With zl = 50 and zm = 70, r = 20 - 17.1 = 2.9 and zh = 52.9.
      const double zl = Z + ((x - x0) * ct + (y - y0) * st) * dz / (b > 0 ? b : 1);
      const double r = fold(zm - zl, 17.1);
      zh = zl + r;
      if (proc_hists()) {
        HCDIR(kProcDir, " ");
        if (!wire_ok(wi, mbc::kWireBad)) hist(143, r);
        else if (!wire_ok(wi, mbc::kFineBad)) hist(144, r);
        else if (!wire_ok(wi, mbc::kMedBad)) hist(145, r);
        HCDIR("//PAWC", " ");
      }
    }
    // Without a z fit the z term drops out and dist is a distance in the xy plane.
    const double dx = x - x0, dy = y - y0, dzz = zfit ? zh - Z : 0.0;
    const double along = dx * g.dir[0] + dy * g.dir[1] + dzz * g.dir[2];
    const double dist = std::sqrt(std::max(0.0, dx * dx + dy * dy + dzz * dzz - along * along));
    // Coordinates 2h - 1 and 2h belong to hit h, so 5 and 6 both give 3. The mark keeps the hit
    // out of the MBUN bank of MBTR06.
    const int h = (c + 1) / 2;
    if (h >= 1 && h <= kMaxHits) wk.used[static_cast<size_t>(h)] = 1;
    const bool inz = zfit && e > 0;
    if (inz) ++nzuse;
    lth = link(MBLINK.I(mbl::kMBTR), 1);
    // A negative number marks a hit that took no part in the z fit.
    IQ(lth + j) = inz ? c : -c;
    const double delta = zh - zm;
    const bool in_range = wi >= 1 && wi <= kMbWires;
    // The wire position shifts with the change in z times the wire's slope. Without a z fit delta
    // is zero and the point stays put.
    const double xp = x + (in_range ? delta * mbc::xslope(wi) : 0.0);
    const double yp = y + (in_range ? delta * mbc::yslope(wi) : 0.0);
    ltr = MBLINK.I(mbl::kMBTR);
    // Words 31 to 34 belong to the first hit: radius, azimuth, z and distance from the line before
    // the refit.
    Q(ltr + 27 + 4 * j) = static_cast<float>(std::hypot(xp, yp));
    Q(ltr + 28 + 4 * j) = static_cast<float>(std::atan2(yp, xp));
    Q(ltr + 29 + 4 * j) = static_cast<float>(zh);
    Q(ltr + 30 + 4 * j) = static_cast<float>(dist);
    xs.push_back(xp), ys.push_back(yp), ps.push_back(std::atan2(yp, xp));
  }
  // The xy refit with the corrected points.
  XYFit f;
  double th = g.theta;
  if (xy_fit(xs, ys, ps, f)) th = f.theta;
  else f.x = x0, f.y = y0;
  const double c = std::cos(th), s = std::sin(th);
  double chi2xy = 0;
  for (size_t k = 0; k < xs.size(); ++k) {
    // Perpendicular distance from the line; for th = pi/2 it is just the difference in x.
    const double d = (xs[k] - f.x) * s - (ys[k] - f.y) * c;
    chi2xy += d * d;
  }
  const double w7 = MBRCFF.R(mbr::kResln), w10 = MBRCFF.R(mbr::kResln + 3);
  chi2xy /= w7 * w7;
  g.chi2xy2 = chi2xy;
  const double chi2 = chi2xy + (zfit ? g.chi2z : 0.0);
  g.chi2 = chi2;
  const double dir[3] = {c * b, s * b, zfit ? dz : 0.0};
  ltr = MBLINK.I(mbl::kMBTR);
  IQ(ltr + 1) = 0;
  IQ(ltr + 3) = zfit ? 0 : 1;
  // With a z fit, n xy and nzuse z measurements less four parameters: n = 4 and nzuse = 3 give 3.
  // Otherwise two parameters are fitted to n points.
  IQ(ltr + 10) = zfit ? n + nzuse - 4 : n - 2;
  Q(ltr + 11) = static_cast<float>(chi2);
  Q(ltr + 14) = static_cast<float>(f.x), Q(ltr + 15) = static_cast<float>(f.y);
  Q(ltr + 16) = static_cast<float>(zfit ? Z : 0.0);
  for (int k = 0; k < 3; ++k) Q(ltr + 17 + k) = static_cast<float>(dir[k]);
  Q(ltr + 20) = static_cast<float>(std::sqrt(std::max(0.0, f.cov[0])));
  Q(ltr + 21) = static_cast<float>(std::sqrt(std::max(0.0, f.cov[1])));
  Q(ltr + 22) = static_cast<float>(zfit && nzuse > 0 ? w10 / std::sqrt(nzuse) : 0.0);
  // The variances of the azimuth and of the z slope, each the squared resolution over the summed
  // squares of s.
  const double sth2 = g.s2all > 0 ? w7 * w7 / (n * g.s2all) : 0.0;
  const double st2 = zfit && g.s2z > 0 && nzuse > 0 ? w10 * w10 / (nzuse * g.s2z) : 0.0;
  // Errors of the direction cosines, propagated from both variances. The derivative of b with
  // respect to the slope is -dz * b * b, hence the fourth power of b, and that of dz is b cubed.
  Q(ltr + 23) = static_cast<float>(std::sqrt(b * b * s * s * sth2 + b * b * b * b * c * c * dz * dz * st2));
  Q(ltr + 24) = static_cast<float>(std::sqrt(b * b * c * c * sth2 + b * b * b * b * s * s * dz * dz * st2));
  Q(ltr + 25) = static_cast<float>(b * b * b * std::sqrt(st2));
  Q(ltr + 27) = static_cast<float>(sth2);
  Q(ltr + 29) = static_cast<float>(st2);
  Q(ltr + 30) = static_cast<float>(f.cov[2]);
  // Replaces the -100 set by MBTR03; zero still reads as no z fit.
  if (!zfit) g.zvar = 0;
  if (debug())
    out(fortran::format(" AFTER TWIST: ", I(3, iseg), " POS", F(7, 1, f.x), F(7, 1, f.y), F(7, 1, zfit ? Z : 0.0),
                        " PHI", F(7, 3, std::atan2(dir[1], dir[0])), " COS THETA", F(7, 3, dir[2]), " CHI2",
                        F(7, 3, chi2)));
  if (proc_hists()) {
    HCDIR(kProcDir, " ");
    double deg = std::atan2(f.y, f.x) * 180 / kPi;
    // Turns -90 into 270, so the angle runs from 0 to 360.
    if (deg < 0) deg += 360;
    HF2(110, static_cast<float>(xy_distance(f.x, f.y, th)), static_cast<float>(deg), 1);
    if (n == 2) hist(115, deg);
    hist(120, n);
    if (n > 2) {
      hist(130, PROB(static_cast<float>(g.chi2xy), n - 2));
      hist(135, PROB(static_cast<float>(chi2xy), n - 2));
    }
    const int zdof = nzuse - 2;
    if (zfit && zdof > 0) {
      hist(140, PROB(static_cast<float>(g.chi2z), zdof));
      hist(141, g.chi2z * w10 * w10 / zdof);
    }
    if (zfit && b > 0) hist(142, Z - (x0 * c + y0 * s) * dz / b);
    if (IQ(ltr + 10) > 0) hist(150, PROB(static_cast<float>(chi2), IQ(ltr + 10)));
    HCDIR("//PAWC", " ");
  }
}

// Must follow the last MBTR05 of the event, whose marks in used it reads. Hits are counted first
// because the bank length is needed for booking. With hit 2 of three used, MBUN holds 1, 2, 5, 6;
// with no hit left over it is booked empty.
void MBTR06(int nhits) {
  Work& wk = work();
  int nun = 0;
  for (int h = 1; h <= nhits; ++h) nun += wk.used[static_cast<size_t>(h)] == 0;
  IQ(mb_bank() + 2) = 2 * nun;
  int32_t lun = 0;
  MZBOOK(ixevent(), lun, RCLINK.I(lk::kMB), -4, "MBUN", 0, 0, 2 * nun, 2, 0);
  MBLINK.I(mbl::kMBUN) = lun;
  int k = 0;
  for (int h = 1; h <= nhits; ++h)
    if (wk.used[static_cast<size_t>(h)] == 0) IQ(lun + ++k) = 2 * h - 1, IQ(lun + ++k) = 2 * h;
  // Comes last, since the loops above still need the marks in the shared work area.
  wk.reset();
}
