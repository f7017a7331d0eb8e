// The CV-CJ alignment update: residual histograms between the CV and the
// CJ parts of central tracks, which the central-track processor fills, are
// fitted at the end of the job for the shifts and angles of the chamber.
#include <cmath>
#include <string>
#include <vector>

#include "fortran/units.hpp"
#include "hbook/hbook.hpp"
#include "tracking/central/ct/ct.hpp"
#include "tracking/cv/cvcal.hpp"
#include "tracking/cv/detail/cvcal.hpp"
#include "tracking/cv/detail/cvutil.hpp"

namespace {

using namespace cv::detail;
using fortran::F;

int umrs_options() {
  const int l = options(11);
  return live(l) ? link(l, 3) : 0;
}
float opt(int lo, int k) { return k <= nd(lo) ? Q(lo + k) : 0.0f; }

void result(const char* name, double v, double e) {
  print_line(fortran::format(" New value of ", name, " = ", F(8, 5, v), " Error = ", F(8, 5, e)));
}

}  // namespace

float CVAFUN(float x) { return static_cast<float>(CVAFIT[0] * std::sin(x - CVAFIT[1]) + CVAFIT[2]); }

float CVBFUN(float x) {
  const double x0 = 0.08726646, u = x - x0;
  return static_cast<float>(CVBFIT[0] * (std::signbit(u) ? -1.0 : 1.0) + CVBFIT[1] * u / x0);
}

void CVIMRS() {
  hbook::enter_directory("CV");
  HMDIR("UMRS", "S");
  for (int b : {0, 10}) {
    HBOOK1(b + 1, "PHI DIFF MATCHED J-V", 80, -0.04f, 0.04f, 0);
    HBPROF(b + 2, "DX -VS- ZED", 20, -40, 40, -0.8f, 0.8f, " ");
    HBPROF(b + 3, "DY -VS- ZED", 20, -40, 40, -0.8f, 0.8f, " ");
    HBOOK1(b + 4, "DX matched J-V", 50, -0.5f, 0.5f, 0);
    HBOOK1(b + 5, "DY matched J-V", 50, -0.5f, 0.5f, 0);
    HBOOK1(b + 6, "DZ matched J-V", 50, -50, 50, 0);
    HBPROF(b + 7, "R*dPHI diff -vs- PHI", 32, 0, 6.4f, -0.3f, 0.3f, " ");
    HBPROF(b + 8, "R*dPHI -vs- ZED", 20, -40, 40, -0.3f, 0.3f, " ");
    HBPROF(b + 9, "R*dPHI -vs- PHIS", 50, 0, 0.17453f, -0.3f, 0.3f, " ");
  }
  HCDIR("//PAWC", " ");
}

void CVFMRS() {
  L(cvl::LCVCT) = cvct();
  if (!live(L(cvl::LCVCT))) {
    report("CVFMRS", 2, Severity::error, "No CVCT bank present");
    return;
  }
  const int lo = umrs_options();
  if (!live(lo)) {
    report("CVFMRS", 3, Severity::error, "Control structure screwed up");
    return;
  }
  const bool updating = zebra::bank::int_part(opt(lo, 2)) > 0;
  const int type = zebra::bank::int_part(opt(lo, 3));
  HCDIR("//PAWC/CV/UMRS", " ");
  if (!HEXIST(1) || HSTATI(1, 3, "HIST", 0) <= opt(lo, 5)) {
    report("CVFMRS", 4, Severity::warning, "Not enough data for CV-CJ alignment");
    HCDIR("//PAWC", " ");
    return;
  }
  const int b = type <= 2 ? 0 : 10;
  double v[6] = {}, e[6] = {};
  float c = 0, av = 0, sd = 0, chi2 = 0, sig[3] = {};
  auto gauss_mean = [&](int id, double& val, double& err) {
    c = av = sd = chi2 = 0;
    sig[0] = sig[1] = sig[2] = 0;
    HFITGA(id, c, av, sd, chi2, 2, sig);
    val = -av;
    err = sig[1];
  };
  auto slope = [&](int id, double& val, double& err) {
    float a[2] = {}, s[2] = {};
    HFITPO(id, 2, a, chi2, 2, s);
    val = a[1];
    err = s[1];
  };
  const bool separate = type % 2 == 1;
  if (separate) {
    gauss_mean(b + 4, v[0], e[0]);
    gauss_mean(b + 5, v[1], e[1]);
    gauss_mean(b + 6, v[2], e[2]);
    gauss_mean(b + 1, v[3], e[3]);
  } else {
    gauss_mean(b + 6, v[2], e[2]);
  }
  slope(b + 2, v[4], e[4]);
  slope(b + 3, v[5], e[5]);
  v[5] = -v[5];
  double pa[3] = {}, pe[3] = {};
  if (!separate) {
    CVAFIT[0] = 0.0001, CVAFIT[1] = 3.1, CVAFIT[2] = 0.0001;
    float s3[3] = {};
    HFITS(b + 7, CVAFUN, 3, CVAFIT, chi2, 2, s3);
    for (int k = 0; k < 3; ++k) pa[k] = CVAFIT[k], pe[k] = s3[k];
    // R dphi = cos(phi) dy - sin(phi) dx for a CV point shifted by (dx, dy)
    // from its CJ point: A cos(phi0) = -dx, A sin(phi0) = -dy, so the shifts
    // that the separate fits give as -dx and -dy are A cos(phi0), A sin(phi0).
    const double ca = std::cos(pa[1]), sa = std::sin(pa[1]);
    v[0] = pa[0] * ca;
    v[1] = pa[0] * sa;
    e[0] = std::hypot(ca * pe[0], pa[0] * sa * pe[1]);
    e[1] = std::hypot(sa * pe[0], pa[0] * ca * pe[1]);
    const double r = CTMCUT.R(ctmcut::kRadvj);
    // Without the matching radius of the central tracks the angle is unknown.
    v[3] = r > 0 ? -pa[2] / r : 0;
    e[3] = r > 0 ? pe[2] / r : 0;
  }
  double dslope = 0, dserr = 0;
  slope(type <= 2 ? 8 : 18, dslope, dserr);
  CVBFIT[0] = 0.0001, CVBFIT[1] = 3.1;
  float s2[2] = {}, cov[3] = {};
  const float step[2] = {0.001f, 0.001f}, pmin[2] = {-1, -1}, pmax[2] = {1, 1};
  HFITL(type <= 2 ? 9 : 19, CVBFUN, 2, CVBFIT, chi2, 2, s2, cov, step, pmin, pmax);
  if (separate) {
    print_line(" Fit Type 1: Fit all parameters separately.");
  } else {
    print_line(" Fit Type 2: Combined fit for r-phi plane parameters.");
    print_line(fortran::format(" Parameters from combined fit:", F(8, 5, pa[0]), F(8, 5, pa[1]), F(8, 5, pa[2])));
    print_line(fortran::format(" Errors on fit parameters    :", F(8, 5, pe[0]), F(8, 5, pe[1]), F(8, 5, pe[2])));
  }
  print_line(" Updated CV-CJ alignment parameters.");
  const char* names[6] = {"XMRS", "YMRS", "ZMRS", "ALPH", "BETA", "GAMM"};
  for (int k = 0; k < 6; ++k) result(names[k], v[k], e[k]);
  print_line(fortran::format(" R*DPHI/DZ         = ", F(8, 5, -dslope), " Error = ", F(8, 5, dserr)));
  print_line(fortran::format(" multiplicative change in C ", F(8, 4, 1 - CVBFIT[1]), " Error = ", F(8, 4, s2[1])));
  print_line(fortran::format(" additive change in A       ", F(8, 4, CVBFIT[0]), " Error = ", F(8, 4, s2[0])));
  // A new file of that very name (the package would lower its case).
  const int lun = fortran::ufree(20);
  int lrecl = 1024, istat = 0;
  // The histograms of the memory directory go to the file's top
  // directory: enter the one, then open the other.
  HCDIR("//PAWC/CV/UMRS", " ");
  if (lun > 0) HROPEN(lun, "ALIGN", "ALIGN.HIST", "NP", lrecl, istat);
  if (lun > 0 && istat == 0) {
    int icycle = 0;
    HROUT(0, icycle, " ");
    HREND("ALIGN");
  }
  HCDIR("//PAWC", " ");
  if (!gvalid(group(5))) {
    report("CVFMRS", 1, Severity::error, "Calibration structure screwed up");
    return;
  }
  if (!updating) return;
  const int lds = cvds();
  if (!live(lds) || nl(lds) < 5) return;
  if (LQ(lds - 5) > 0) {
    int32_t old = LQ(lds - 5);
    MZDROP(ixstor(), old, " ");
  }
  const int nent = CVCALB.I(366) > 0 ? CVCALB.I(366) : 1;
  int32_t l = 0;
  MZBOOK(ixstat(), l, L(cvl::LCVDS), -5, "CVCG", 0, 0, 6 * nent + 2, CVZBIO.I(13), 0);
  IQ(l + 1) = 1;
  IQ(l + 2) = 6;
  for (int k = 0; k < 6; ++k) Q(l + 3 + k) = static_cast<float>(v[k]);
}
