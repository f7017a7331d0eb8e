// The ZRLT process: the z/r lookup table of raw Z for every axial wire,
// written on unit 60.
#include <cmath>
#include <vector>

#include "fortran/units.hpp"
#include "tracking/cv/detail/cvutil.hpp"

namespace {

using namespace cv::detail;
using fortran::I;

// The fit row of a wire: limits and coefficients a0, a1, ...
struct Fit {
  double lo = 0, hi = 63;
  std::vector<double> a;
  double p(double x) const {
    double v = 0;
    for (size_t k = a.size(); k-- > 0;) v = v * x + a[k];
    return v;
  }
};

Fit fit_of(const std::vector<double>& v) {
  Fit f;
  if (v.size() >= 7) {
    f.lo = v[1], f.hi = v[2];
    f.a.assign(v.begin() + 3, v.begin() + std::min<size_t>(v.size(), 15));
  } else {
    f.a = {v.size() > 0 ? v[0] : 0, v.size() > 1 ? v[1] : 0, v.size() > 2 ? v[2] : 0, 0, v.size() > 3 ? v[3] : 0};
  }
  return f;
}

}  // namespace

void CVZRLT() {
  const int lrco = RCLINK.I(lk::kRCO);
  const int ldac = link(lrco, 3);
  const int lct = link(ldac, 1);
  const int lg[6] = {link(lct, 8), link(lct, 2), link(lct, 1), link(lct, 14), link(lct, 7), link(lct, 6)};
  const char* texts[9] = {"LRCO=0", "LDAC=0", "No CV calibration Link", "No CV Z calibration Link",
                          "No CV Wire ends calibration Link", "No CV Radial Positions calibration Link",
                          "No CV Lorentz angle calibration Link", "No CV Wire Status calibration Link",
                          "No CV Resolution calibration Link"};
  const int chain[9] = {lrco, ldac, lct, lg[0], lg[1], lg[2], lg[3], lg[4], lg[5]};
  for (int i = 0; i < 9; ++i) {
    if (!live(chain[i]) || (i >= 3 && !gvalid(chain[i]))) {
      report("CVZRLT", i + 1, Severity::error, texts[i]);
      return;
    }
  }
  const int lo = options(13);
  const double off = zebra::bank::int_part(zebra::bank::rword(lo, 1));
  const double R = zebra::bank::rword(lo, 2);
  const int nb = zebra::bank::int_part(zebra::bank::rword(lo, 3));
  const int pflag = zebra::bank::int_part(zebra::bank::rword(lo, 4));
  const int l8 = lg[0], l2 = lg[1], l1 = lg[2], l14 = lg[3], l7 = lg[4], l6 = lg[5];
  const int np = gnpar(l8);
  auto row = [&](int s, int w) {
    std::vector<double> v(static_cast<size_t>(std::max(np, 0)));
    for (int k = 0; k < np; ++k) v[static_cast<size_t>(k)] = par(l8, s, w, k + 1);
    return v;
  };
  // Mean fit row over the wires with real limits.
  std::vector<double> mean(static_cast<size_t>(std::max(np, 0)), 0.0);
  int nmean = 0;
  for (int s = 1; s <= 36; ++s)
    for (int w = 1; w <= 12; ++w) {
      const std::vector<double> v = row(s, w);
      if (np >= 7 && std::fabs(v[1]) > 0.1 && std::fabs(v[2]) < 62.9) {
        for (size_t k = 0; k < v.size(); ++k) mean[k] += v[k];
        ++nmean;
      }
    }
  if (nmean > 0)
    for (double& m : mean) m /= nmean;
  if (np >= 7) {
    mean[1] = static_cast<int>(mean[1] + 1.0);
    mean[2] = static_cast<int>(mean[2]);
  }
  std::vector<int> table(36 * 12 * 64), flags(36 * 12);
  double zres = 0;
  int ngood = 0;
  for (int s = 1; s <= 36; ++s) {
    for (int w = 1; w <= 12; ++w) {
      const int iw = (s - 1) * 12 + (w - 1);
      flags[iw] = par(l7, s, w, 1) >= 0.99f ? 1 : 0;
      if (flags[iw]) zres += (par(l6, s, w, 3) + par(l6, s, w, 4)) / 2, ++ngood;
      const double rho = (par(l1, s, w, 1) + par(l1, s, w, 2)) / 2;
      std::vector<double> v = row(s, w);
      if (np >= 7 && std::fabs(v[1]) < 0.1 && std::fabs(v[2]) > 62.9) v = mean;
      if (pflag == 1) {
        print_line(fortran::format(" Z calibrations for sector ", I(4, s), " wire ", I(4, w)));
        fortran::Line line;
        for (size_t k = 0; k < v.size() && k < 11; ++k) {
          if (k < 3) line << fortran::X(1) << fortran::F(5, 2, v[k]);
          else if (k < 5) line << fortran::X(1) << fortran::F(11, 4, v[k]);
          else line << fortran::X(1) << fortran::E(12, 5, v[k]);
        }
        print_line(line.str());
      }
      const Fit f = fit_of(v);
      const double e1 = par(l2, s, w, 1), e2 = par(l2, s, w, 2);
      const double zl = f.p(f.lo), zu = f.p(f.hi);
      const int il = static_cast<int>(f.lo), iu = static_cast<int>(f.hi);
      const double ap = il != 0 ? (zl + e1) / (f.lo * f.lo) : 0;
      const double bp = iu != 63 ? (zu + e2) / ((f.hi - 63) * (f.hi - 63)) : 0;
      const double alpha = par(l14, s, w, 1);
      const double delta = R * (std::cos(0.08727) / std::cos(alpha + 0.08727) - 1);
      std::vector<float> zs(64);
      for (int k = 0; k <= 63; ++k) {
        double z = f.p(k);
        if (k < il) z = e2 <= zl ? zl : k * k * ap + e2;
        if (k > iu) z = zu <= e1 ? zu : (k - 63.0) * (k - 63.0) * bp + e1;
        zs[static_cast<size_t>(k)] = static_cast<float>(z);
        const double u = rho != 0 ? (z + (e1 + e2) / 2) / rho : 0;
        int b;
        if (k == 0) {
          b = 32;
        } else if (k == 63) {
          b = 1;
        } else {
          b = R != 0 ? static_cast<int>(nb * (u + R) / (2 * R)) + 2 : 1;
          if (u + R < 0) b = 1;
          if (b > nb + 1) b = 32;
          if (R < u && u < R + delta) b = nb + 1;
        }
        int value;
        if (-(R + delta) < u && u < -R) value = static_cast<int>(1 + off);
        else value = b - 1 + (b >= 2 && b <= 19 ? static_cast<int>(off) : 0);
        table[static_cast<size_t>(iw * 64 + k)] = value;
      }
      if (pflag == 1) {
        print_line(" Calculated z for each bin: ");
        for (int k = 0; k < 64; k += 8) {
          fortran::Line line;
          for (int j = k; j < k + 8; ++j) line << fortran::X(1) << fortran::F(8, 4, zs[static_cast<size_t>(j)]);
          print_line(line.str());
        }
      }
    }
  }
  const double meanres = ngood > 0 ? zres / ngood : 0;
  constexpr int kUnit = 60;
  const bool opened = !fortran::uopened(kUnit);
  if (opened) fortran::uopen(kUnit, {});
  fortran::uwrite_line(kUnit, fortran::format(fortran::F(5, 3, R), I(3, nb), fortran::F(6, 2, meanres)));
  for (int w = 12; w >= 1; --w) {
    fortran::Line line;
    for (int s = 1; s <= 36; ++s) line << I(2, flags[static_cast<size_t>((s - 1) * 12 + w - 1)]);
    fortran::uwrite_line(kUnit, line.str());
  }
  for (int s = 1; s <= 36; ++s) {
    for (int w = 12; w >= 1; --w) {
      const int iw = (s - 1) * 12 + (w - 1);
      for (int half = 0; half < 2; ++half) {
        fortran::Line line;
        for (int k = half == 0 ? 63 : 31; k >= (half == 0 ? 32 : 0); --k) line << I(3, table[static_cast<size_t>(iw * 64 + k)]);
        fortran::uwrite_line(kUnit, line.str());
      }
    }
  }
  if (opened) fortran::uclose(kUnit);
}
