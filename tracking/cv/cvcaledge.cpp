// The leading edge of the TDC spectra of the global t0 update: a straight
// line through the (integrated) rising edge, or a smoothed step fitted to
// the spectrum; the edges become new t0 values per sector.
#include <cmath>
#include <string>
#include <vector>

#include "hbook/hbook.hpp"
#include "tracking/cv/cvcal.hpp"
#include "tracking/cv/detail/cvcal.hpp"
#include "tracking/cv/detail/cvutil.hpp"

namespace {

using namespace cv::detail;
using fortran::F;
using fortran::I;

int uglo_options() {
  const int l = options(11);
  return live(l) ? link(l, 2) : 0;
}
float opt(int lo, int k) { return k <= nd(lo) ? Q(lo + k) : 0.0f; }
void kill(const char* routine, int code, const std::string& text) {
  report(routine, code, Severity::error, text);
  CVKILL(2);
}

// Line y = a x + b through points first..last: false when D is 0.
struct LineFit {
  double a = 0, b = 0, n = 0, sxx = 0, d = 0;
};
bool fit_line(const std::vector<double>& x, const std::vector<double>& y, int first, int last, LineFit& f) {
  double n = 0, sx = 0, sxx = 0, sy = 0, sxy = 0;
  for (int i = first; i <= last; ++i) {
    n += 1, sx += x[static_cast<size_t>(i)], sxx += x[static_cast<size_t>(i)] * x[static_cast<size_t>(i)];
    sy += y[static_cast<size_t>(i)], sxy += x[static_cast<size_t>(i)] * y[static_cast<size_t>(i)];
  }
  const double d = n * sxx - sx * sx;
  if (d == 0) return false;
  f.a = (n * sxy - sx * sy) / d;
  f.b = (sxx * sy - sx * sxy) / d;
  f.n = n, f.sxx = sxx, f.d = d;
  return true;
}
// Error of the zero crossing x(FS) - b / a of the line through points
// first..last from the Poisson spread of the bin contents: each point's
// weight in the crossing, and for running sums every bin up to the point
// counted in it.
double counting_error(const LineFit& f, const std::vector<double>& x, const std::vector<double>& counts, int start,
                      int first, int last, bool cumulative) {
  double sx = 0;
  for (int k = first; k <= last; ++k) sx += x[static_cast<size_t>(k)];
  auto weight = [&](int k) {
    const double xk = x[static_cast<size_t>(k)];
    const double da = (f.n * xk - sx) / f.d, db = (f.sxx - sx * xk) / f.d;
    return -db / f.a + f.b / (f.a * f.a) * da;
  };
  double var = 0, tail = 0;
  if (cumulative) {
    for (int k = last; k >= start; --k) {
      if (k >= first) tail += weight(k);
      var += tail * tail * std::max(counts[static_cast<size_t>(k)], 0.0);
    }
  } else {
    for (int k = first; k <= last; ++k) var += weight(k) * weight(k) * std::max(counts[static_cast<size_t>(k)], 0.0);
  }
  return std::sqrt(var);
}

// Horizontal distance of a point from the line.
double off(const LineFit& f, double x, double y) { return f.a != 0 ? std::fabs(x - (y - f.b) / f.a) : 1e30; }

}  // namespace

void CVINT0(int id, float& t0, float& errt0, float& slope, float& var, float& chi2n) {
  const int nrun = std::max(1, zebra::bank::int_part(CVFFRD.R(cvf::CVINT0)));
  const double dxmax = CVFFRD.R(cvf::CVINT0 + 1);
  const int nskip = std::max(0, zebra::bank::int_part(CVFFRD.R(cvf::CVINT0 + 2)));
  const int nfit = std::max(2, zebra::bank::int_part(CVFFRD.R(cvf::CVINT0 + 3)));
  const bool reverse = zebra::bank::int_part(CVFFRD.R(cvf::CVINT0 + 4)) == 1;
  const bool cumulative = zebra::bank::int_part(CVFFRD.R(cvf::CVINT0 + 5)) == 1;
  auto fail = [&](int code, const std::string& text) { report("CVINT0", code, Severity::error, text); };
  if (!HEXIST(id)) return fail(1, fortran::format(" Histogram ID ", I(5, id), " does not exist"));
  std::string title;
  int nx = 0, ny = 0, nwt = 0, loc = 0;
  float xmi = 0, xma = 0, ymi = 0, yma = 0;
  HGIVE(id, title, nx, xmi, xma, ny, ymi, yma, nwt, loc);
  if (ny > 0) return fail(2, fortran::format(" Histogram ID ", I(5, id), " is two-dimensional "));
  if (HSUM(id) < 100) return fail(3, fortran::format(" Too few entries in histogram ID = ", I(5, id)));
  if (nx > 1000) return fail(4, fortran::format(" Number of histogram bins exceeds maximum in ID:", I(5, id)));
  if (nx < nrun + nskip + nfit) return fail(5, " Not enough points given for fit");
  std::vector<double> x(static_cast<size_t>(nx)), y(static_cast<size_t>(nx));
  const double width = (static_cast<double>(xma) - xmi) / nx;
  for (int k = 0; k < nx; ++k) {
    const int i = reverse ? nx - k : k + 1;
    x[static_cast<size_t>(k)] = xmi + (i - 0.5) * width;
    y[static_cast<size_t>(k)] = HI(id, i);
  }
  // The first run of non-empty bins marks the edge.
  int start = -1;
  for (int k = 0, run = 0; k < nx; ++k) {
    run = y[static_cast<size_t>(k)] > 0 ? run + 1 : 0;
    if (run == nrun) {
      start = k - nrun + 1;
      break;
    }
  }
  if (start < 0) return fail(6, fortran::format(" Not enough non-zero points: histogram", I(5, id)));
  const std::vector<double> counts = y;
  if (cumulative)
    for (int k = start + 1; k < nx; ++k) y[static_cast<size_t>(k)] += y[static_cast<size_t>(k - 1)];
  int end = start + nrun - 1;
  if (nrun > 1) {
    LineFit f0;
    if (fit_line(x, y, start, end, f0)) {
      int k = end + 1;
      while (k < nx && off(f0, x[static_cast<size_t>(k)], y[static_cast<size_t>(k)]) < dxmax) ++k;
      end = std::min(k, nx - 1);
    }
  }
  const int fs = end + nskip, last = fs + nfit - 1;
  if (nx - start < nrun + nskip + nfit || last >= nx)
    return fail(7, fortran::format(" Not enough non-zero points: histogram", I(5, id)));
  const double xfs = x[static_cast<size_t>(fs)];
  for (int k = start; k < nx; ++k) x[static_cast<size_t>(k)] -= xfs;
  LineFit f;
  if (!fit_line(x, y, fs, last, f) || f.a == 0) return fail(8, fortran::format(" Slope is zero: histogram", I(5, id)));
  int first = fs;
  for (int k = fs - 1, misses = 0; k >= start; --k) {
    if (off(f, x[static_cast<size_t>(k)], y[static_cast<size_t>(k)]) < dxmax) {
      first = k;
      misses = 0;
    } else if (++misses == 2) {
      break;
    }
  }
  if (first < fs && (!fit_line(x, y, first, last, f) || f.a == 0))
    return fail(8, fortran::format(" Slope is zero: histogram", I(5, id)));
  double chi = 0;
  int npts = 0;
  for (int k = first; k <= last; ++k) {
    const double yy = y[static_cast<size_t>(k)];
    ++npts;
    if (yy > 0) chi += std::pow(f.a * x[static_cast<size_t>(k)] + f.b - yy, 2) / yy;
  }
  slope = static_cast<float>(f.a);
  var = static_cast<float>(f.n / f.d);
  t0 = static_cast<float>(xfs - f.b / f.a);
  errt0 = static_cast<float>(counting_error(f, x, counts, start, first, last, cumulative));
  chi2n = static_cast<float>(chi / npts);
}

void CVFGEJ(float* t0tab, float print_level) {
  const int lo = uglo_options();
  if (!live(lo)) return kill("CVFGEJ", 3, "Options structure screwed up");
  if (!live(L(cvl::LCVUT))) return kill("CVFGEJ", 1, "No CVUT bank present");
  const int lug = link(L(cvl::LCVUT), 2);
  if (!live(lug)) return kill("CVFGEJ", 3, "No CVU1 bank present");
  const int lct = L(cvl::LCVCT) = cvct();
  if (!live(lct)) return kill("CVFGEJ", 2, "No CVCT bank present");
  const int g12 = group(12), g10 = group(10);
  if (!gvalid(g12) || !gvalid(g10)) return kill("CVFGEJ", 6, "Calibration structure screwed up");
  const int type = zebra::bank::int_part(opt(lo, 3));
  const bool step = type == 4 || type == 5;
  if (step) print_line(" Please ignore MINIMIZATION TERMINATED errors");
  const float dtmax = opt(lo, 9), chi2max = opt(lo, 10);
  const int trig = IQ(lug + 3), bins = IQ(lug + 4);
  const float lo_lim = static_cast<float>(IQ(lug + 5)), hi_lim = static_cast<float>(IQ(lug + 6));
  const int* sector = gCal.glo_sector;
  const int* wire = gCal.glo_wire;
  const int ns = std::min<int>(IQ(lct + 1), 72);
  HCDIR("//PAWC/CV/UGLO", " ");
  float tnew[73] = {}, terr[73] = {};
  bool done[73] = {};
  for (int s = 0; s <= ns; ++s) {
    if (!sector[s]) continue;
    float old = 0;
    if (s >= 1) {
      for (int p = 1; p <= 4; ++p) t0tab[4 * (s - 1) + p - 1] = par(g12, s, 1, p);
      old = par(g12, s, 1, trig);
    }
    const int nw = s == 0 ? 0 : std::min<int>(IQ(lct + 1 + s), 12);
    int ngood = 0;
    double sw = 0, si = 0, ss = 0;
    for (int w = 0; w <= nw; ++w) {
      if (!wire[w]) continue;
      const int id = sector[0] ? 1 : 100 * s + w;
      float t0 = 0, sigma = 0, chi2 = 0;
      if (step) {
        if (!HEXIST(id) || bins <= 0) {
          report("CVFGEJ", 4, Severity::warning, fortran::format("Sector", I(3, s), " wire", I(3, w), " has no TDC data"));
          continue;
        }
        std::vector<float> c(static_cast<size_t>(bins)), e(static_cast<size_t>(bins), 1.0f);
        HUNPAK(id, c.data(), "HIST", 0);
        double sum = 0;
        int filled = 0;
        for (int i = 1; i <= bins; ++i) {
          float& v = c[static_cast<size_t>(i - 1)];
          if (i <= 25) {
            v = 0;
          } else if (v > 0) {
            e[static_cast<size_t>(i - 1)] = std::sqrt(v);
            sum += v;
            ++filled;
          }
        }
        if (filled < 10) {
          report("CVFGEJ", 4, Severity::warning, fortran::format("Sector", I(3, s), " wire", I(3, w), " has no TDC data"));
          continue;
        }
        const double mean = sum / filled;
        double x0 = lo_lim;
        for (int i = 1; i <= bins; ++i)
          if (c[static_cast<size_t>(i - 1)] > mean / 4) {
            x0 = lo_lim + (hi_lim - lo_lim) * (i - 1) / bins;
            break;
          }
        for (int i = 1; i <= bins; ++i)
          if (c[static_cast<size_t>(i - 1)] == 0) c[static_cast<size_t>(i - 1)] = i % 2 ? -1.0f : 1.0f;
        const int idn = id + 10000;
        HBOOK1(idn, "New", bins, lo_lim, hi_lim, 0);
        HPAK(idn, c.data());
        HPAKE(idn, e.data());
        CVUFIT.p1 = mean;
        CVUFIT.p2 = 2.5;
        CVUFIT.p3 = x0;
        float sig[3] = {};
        HFITS(idn, CVFUN1, 3, &CVUFIT.p1, chi2, 1, sig);
        t0 = static_cast<float>(CVUFIT.p3);
        sigma = sig[2];
      } else {
        float slope = 0, var = 0;
        constexpr float kUnset = -1e30f;
        t0 = kUnset;
        CVINT0(id, t0, sigma, slope, var, chi2);
        if (t0 == kUnset) continue;
      }
      if (t0 < 5.0f || t0 > 1000.0f) {
        print_line(fortran::format(" Sector", I(3, s), " wire", I(3, w), " T0 =", F(10, 2, t0), " will be ignored"));
        continue;
      }
      print_line(
          fortran::format(" Sector", I(3, s), " wire", I(3, w), " T0 =", F(8, 2, t0), " Sigma =", F(8, 2, sigma)));
      if (chi2 > chi2max) {
        report("CVFGEJ", 5, Severity::warning,
               fortran::format("Sector", I(3, s), " wire", I(3, w), " chi2 =", F(8, 2, chi2), " cut is at",
                               F(6, 2, chi2max)));
        continue;
      }
      // A fit with no spread carries no weight.
      if (!(sigma > 0)) continue;
      ++ngood;
      sw += t0 / (static_cast<double>(sigma) * sigma);
      si += 1 / (static_cast<double>(sigma) * sigma);
      ss += static_cast<double>(sigma) * sigma;
    }
    double t0s = 0, sig_s = 0;
    if (ngood == 0) {
      print_line(fortran::format(" No good data to determine t0 for Sector", I(3, s)));
      continue;
    }
    t0s = sw / si;
    sig_s = std::sqrt(ss) / ngood;
    const int shown = sector[0] && wire[0] ? 18 : wire[0] ? std::min<int>(IQ(lct + 1 + std::max(s, 1)), 12) : ngood;
    print_line(fortran::format(" T0 =", F(8, 2, t0s), " Sigma =", F(8, 2, sig_s), " using", I(3, shown), " wires"));
    const float k = par(g10, std::max(s, 1), 1, 1);
    if (s == 0) {
      print_line(fortran::format(" Global t0 for all sectors =", F(8, 2, k * t0s), " Sigma =", F(8, 2, k * sig_s)));
      continue;
    }
    float nv = static_cast<float>(k * t0s);
    terr[s] = static_cast<float>(k * sig_s);
    if (std::fabs(nv - old) > dtmax) {
      report("CVFGEJ", 7, Severity::warning, fortran::format(" t0 not changed from initial value   : Sector ", I(3, s)));
      continue;
    }
    if (s > 36 && done[s - 36] && std::fabs(nv - tnew[s - 36]) > 5.0f) {
      report("CVFGEJ", 8, Severity::warning, fortran::format(" Stereo t0 set to maximum deviation  : Sector ", I(3, s)));
      nv = tnew[s - 36] + (nv > tnew[s - 36] ? 5 * k : -5 * k);
    }
    tnew[s] = nv;
    done[s] = true;
    t0tab[4 * (s - 1) + trig - 1] = nv;
  }
  if (print_level == 1.0f && !sector[0]) {
    for (int pass = 0; pass < 2; ++pass) {
      print_line(pass == 0 ? " New global t0's" : " Errors on new global t0's");
      const float* v = pass == 0 ? tnew : terr;
      for (int s = 1; s <= 72; s += 6) {
        fortran::Line l;
        l << " " << fortran::X(6) << I(10, s);
        for (int j = s; j < s + 6; ++j) l << F(10, 2, v[j]);
        print_line(l.str());
      }
    }
  }
  if (print_level == 2.0f) HPDIR("//PAWC/CV/UGLO", " ");
  HCDIR("//PAWC", " ");
}
