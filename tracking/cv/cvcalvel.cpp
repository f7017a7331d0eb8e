// The drift velocity update from cathode crossers: axial tracks that pass
// from one sector into its neighbour, where a wrong velocity breaks the
// track at the cathode plane; the events used are selected for unit 25.
#include <cmath>
#include <string>

#include "fortran/intrinsics.hpp"
#include "framework/services.hpp"
#include "tracking/cv/cvcal.hpp"
#include "tracking/cv/detail/cvcal.hpp"
#include "tracking/cv/detail/cvutil.hpp"

namespace {

using namespace cv::detail;
using fortran::F;
using fortran::I;


void kill(const char* routine, int code, const std::string& text) {
  report(routine, code, Severity::error, text);
  CVKILL(2);
}
int cvuv() {
  const int lut = L(cvl::LCVUT);
  return live(lut) ? link(lut, 3) : 0;
}
int uvel_options() {
  const int l = options(11);
  return live(l) ? link(l, 4) : 0;
}
float opt(int lo, int k) { return k <= nd(lo) ? Q(lo + k) : 0.0f; }
float* cut() { return &CVVCOM.R(1); }
int32_t* flags() { return &CVVCOM.I(69); }
float* counts() { return &CVVCOM.R(35); }

void table(const char* title, const float* v, int decimals) {
  print_line(title);
  for (int s = 0; s < 36; s += 6) {
    fortran::Line l;
    l << " " << fortran::X(6) << I(10, s + 1);
    for (int k = s; k < s + 6; ++k) l << F(10, decimals, v[k]);
    print_line(l.str());
  }
}
void params(const char* head, const float* v, int n) {
  fortran::Line l;
  l << " " << head;
  for (int k = 0; k < n && k < 7; ++k) l << F(10, 6, v[k]);
  print_line(l.str());
}

}  // namespace

void CVIVEL() {
  CVICUT(&CVFFRD.I(cvf::CVVCUTS), cut(), flags(), counts());
  if (!live(L(cvl::LCVUT))) return kill("CVIVEL", 1, "No CVUT bank present");
  const int lct = L(cvl::LCVCT) = cvct();
  if (!live(lct)) return kill("CVIVEL", 2, "No CVCT bank present");
  const int ns = std::min<int>(IQ(lct + 1), 72);
  int32_t luv = 0;
  MZBOOK(ixstat(), luv, L(cvl::LCVUT), -3, "CVUV", ns, ns, 3, 2, 0);
  for (int s = 1; s <= ns; ++s) {
    int32_t l = 0, sup = cvuv();
    MZBOOK(ixstat(), l, sup, -s, "CVV1", 0, 0, 3, 3, 0);
  }
}

void CVUVEL() {
  services.RIOSEL(25, 0);
  if (!live(L(cvl::LCVUT))) return kill("CVUVEL", 1, "No CVUT bank present");
  if (!live(cvuv())) return kill("CVUVEL", 3, "No CVU1 bank present");
  IQ(cvuv() + 2) += 1;
  const int ltt = live(LCV()) ? link(LCV(), 2) : 0;
  L(cvl::LCVTT) = ltt;
  if (!live(ltt)) return;
  bool selected = false;
  for (int list : {2, 3}) {
    const int count = nd(L(cvl::LCVTT)) >= list ? IQ(L(cvl::LCVTT) + list) : 0;
    for (int j = 1; j <= count; ++j) {
      const int lb = link(L(cvl::LCVTT), list);
      if (!live(lb) || j > nl(lb)) break;
      const int lt = L(cvl::LCVTS) = LQ(lb - j);
      if (!live(lt) || IQ(lt + 2) != 10) continue;
      int ok = 0;
      CVTCUT(cut(), flags(), counts(), ok);
      if (!ok) continue;
      int isect = 0, ierr = -1;
      float v = 0;
      CVUVFT(isect, v, ierr);
      if (ierr != 0) continue;
      if (!selected) services.RIOSEL(25, 1);
      selected = true;
      const int lv = isect >= 1 && isect <= nl(cvuv()) ? link(cvuv(), isect) : 0;
      if (live(lv)) Q(lv + 1) += 1, Q(lv + 2) += v, Q(lv + 3) += v * v;
    }
  }
}

void CVUVFT(int& isect, float& v, int& ierr) {
  const int lo = uvel_options();
  if (!live(lo)) return kill("CVUVFT", 5, "Control structure screwed up");
  const int level = zebra::bank::int_part(opt(lo, 1)), nmin = zebra::bank::int_part(opt(lo, 5));
  ierr = -1;
  const int lt = L(cvl::LCVTS);
  if (!live(lt) || IQ(lt + 4) < 1) return;
  const int lth = L(cvl::LCVTH) = link(lt, 1);
  if (!live(lth)) return;
  const int code = std::abs(IQ(lt + 1));
  if (code != 1) {
    report("CVUVFT", 1, Severity::error, fortran::format("Sector type", I(4, code), " not allowed"));
    return;
  }
  const int nh = IQ(lt + 4);
  auto hit = [&](int k) { return k <= nl(L(cvl::LCVTH)) ? LQ(L(cvl::LCVTH) - k) : 0; };
  int low = 0, high = 0, na = 0, nb = 0;
  bool side_b = false;
  for (int k = 1; k <= nh; ++k) {
    const int lh = hit(k);
    if (!live(lh)) {
      report("CVUVFT", 2, Severity::error, fortran::format("Hit", I(5, k), " does not exist for track"));
      return;
    }
    const int s = IQ(lh + 3) / 10000;
    if (k == 1) {
      low = high = s;
    } else if (s != low && s != high) {
      if (low != high) {
        report("CVUVFT", 3, Severity::error,
               fortran::format("Track in sectors", I(4, low), I(4, high), " also crosses sector", I(4, s)));
        return;
      }
      if (s < low) low = s;
      else high = s;
      side_b = true;
    } else if (s != IQ(hit(1) + 3) / 10000) {
      side_b = true;
    }
    if (side_b) ++nb;
    else ++na;
  }
  isect = low;
  if (na < nmin || nb < nmin) return;
  const int lcs = L(cvl::LCVCS);
  if (!live(lcs)) {
    report("CVUVFT", 4, Severity::error, fortran::format("LCVCS =", I(10, lcs)));
    return;
  }
  const float p8 = par(lcs, high, 1, 8), p9 = par(lcs, high, 1, 9);
  const double c8 = std::cos(p8), s8 = std::sin(p8);
  double n[2] = {}, su[2] = {}, sw[2] = {}, suu = 0, sww = 0, suw = 0;
  for (int k = 1; k <= nh; ++k) {
    const int lh = hit(k);
    const double x = Q(lh + 6), y = Q(lh + 7);
    const double u = x * c8 + y * s8, w = y * c8 - x * s8;
    const int side = w < 0 ? 0 : 1;
    n[side] += 1, su[side] += u, sw[side] += w;
    suu += u * u, sww += w * w, suw += u * w;
  }
  if (n[0] < nmin || n[1] < nmin) return;
  const double ybot = n[0] * n[1] * suu - n[1] * su[0] * su[0] - n[0] * su[1] * su[1];
  const double ytop = su[1] * su[1] * sw[0] + (n[1] * su[0] - n[0] * su[1]) * suw - (sw[1] - sw[0]) * su[0] * su[1] -
                      (n[1] * sw[0] - n[0] * sw[1]) * suu - su[0] * su[0] * sw[1];
  const double xbot = n[0] * n[1] * sww - n[1] * sw[0] * sw[0] - n[0] * sw[1] * sw[1];
  const double xtop = (n[1] * su[0] + n[0] * su[1]) * sww + (su[0] + su[1]) * sw[0] * sw[1] -
                      (n[1] * sw[0] + n[0] * sw[1]) * suw - su[1] * sw[0] * sw[0] - su[0] * sw[1] * sw[1];
  // Degenerate sides (one common coordinate) leave the fits open.
  if (ybot == 0 || xbot == 0) return;
  const double dev = ytop / (2 * ybot), rad = xtop / (2 * xbot);
  // The two bounding azimuths may straddle 2 pi.
  double dphi = std::remainder(static_cast<double>(p9) - p8, 2 * fortran::pi<double>) / 2;
  const double dd = rad * std::tan(dphi);
  if (dd == 0 || !std::isfinite(dd)) return;
  v = static_cast<float>(dev / dd);
  ierr = 0;
  if (level >= 2) {
    print_line(fortran::format(" ILOW,IHIGH,NGD", I(5, low), I(5, high), I(5, static_cast<int>(n[0])),
                               I(5, static_cast<int>(n[1]))));
    print_line(fortran::format(" YTOP,YBOT,DEV", F(10, 4, ytop), F(10, 4, ybot), F(10, 4, dev), "  XTOP,XBOT,RAD",
                               F(10, 4, xtop), F(10, 4, xbot), F(10, 4, rad)));
    print_line(fortran::format("DELPHI,DD,DVV", F(10, 4, dphi), F(10, 4, dd), F(10, 4, v)));
  }
}

void CVFVEL() {
  const int lo = uvel_options();
  if (!live(lo)) return kill("CVFVEL", 4, "Control structure screwed up");
  const bool printing = zebra::bank::int_part(opt(lo, 1)) >= 1;
  const int uflag = zebra::bank::int_part(opt(lo, 2));
  const float conv = opt(lo, 4);
  const int nmin = zebra::bank::int_part(opt(lo, 5));
  if (!live(L(cvl::LCVUT))) return kill("CVFVEL", 1, "No CVUT bank present");
  if (!live(cvuv())) return kill("CVFVEL", 3, "No CVU1 bank present");
  if (printing) {
    print_line(fortran::format(" Corrections to drift-velocity using", I(6, IQ(cvuv() + 2)), " events "));
    CVFCUT("Update drift-vel.   ", cut(), flags(), counts());
    print_line(" CVUVEL parameters ");
    print_line(fortran::format(" Update flag          :", fortran::X(1), I(1, uflag)));
    print_line(" Process type         : Cathode crossers ");
    print_line(fortran::format(" Convergence          :", F(4, 1, conv)));
    print_line(" Minimum number of hits required on");
    print_line(fortran::format(" each side of the Cathode plane ", fortran::X(5), I(2, nmin)));
  }
  const int lct = L(cvl::LCVCT) = cvct();
  if (!live(lct)) return kill("CVFVEL", 2, "No CVCT bank present");
  const int ns = std::min<int>(IQ(lct + 1), 72);
  if (ns < 1) {
    report("CVFVEL", 5, Severity::warning, "Not enough data to perform update");
    return;
  }
  const int g13 = group(13);
  if (!gvalid(g13)) return kill("CVFVEL", 5, "Calibration structure screwed up");
  // The spread of V is the chamber's resolution, the same in every sector:
  // it is taken once, from the scatter of all used tracks about their own
  // sector's mean. A sector's own spread of three or four tracks is too
  // uncertain to weight by (a few chance agreements would decide the
  // average and its error); the weights become the track counts.
  auto sums = [&](int s, double& n, double& s1, double& s2) {
    const int lv = s <= nl(cvuv()) ? link(cvuv(), s) : 0;
    n = live(lv) ? Q(lv + 1) : 0, s1 = live(lv) ? Q(lv + 2) : 0, s2 = live(lv) ? Q(lv + 3) : 0;
  };
  double ss = 0, dof = 0;
  for (int s = 1; s <= ns; ++s) {
    double n, s1, s2;
    sums(s, n, s1, s2);
    if (n < 3) continue;
    ss += std::max(s2 - s1 * s1 / n, 0.0), dof += n - 1;
  }
  const double spread = dof > 0 ? std::sqrt(ss / dof) : 0;
  float vnew[72] = {}, verr[72] = {}, ntrk[72] = {}, dv[72] = {}, vold[72] = {};
  double sum1 = 0, sum2 = 0;
  for (int s = 1; s <= ns; ++s) {
    const float v = vold[s - 1] = par(g13, s, 1, 1);
    double n, s1, s2;
    sums(s, n, s1, s2);
    double m = 0, e = 0;
    if (n >= 3) m = s1 / n, e = spread / std::sqrt(n);
    const double change = m * v * conv;
    vnew[s - 1] = static_cast<float>(v + change);
    verr[s - 1] = static_cast<float>(e * v * conv);
    ntrk[s - 1] = static_cast<float>(n);
    dv[s - 1] = static_cast<float>(change);
    // Weights 1/error^2 up to a factor common to all sectors: a zero
    // spread or a convergence factor of 0 leaves them finite.
    if (IQ(lct + 1 + ns + s) == 1 && n >= 3) sum1 += vnew[s - 1] * n, sum2 += n;
  }
  if (sum2 == 0) {
    report("CVFVEL", 5, Severity::warning, "Not enough data to perform update");
    return;
  }
  const int npar = gnpar(g13);
  const double va = sum1 / sum2;
  const double vs = vold[0] != 0 ? vold[ns - 1] * va / vold[0] : vold[ns - 1];
  const double da = va - vold[0], ds = vs - vold[ns - 1];
  float set[2][32] = {};
  const int np = std::min(npar, 32);
  for (int t = 0; t < 2; ++t) {
    const int s = t == 0 ? 1 : ns;
    for (int p = 1; p <= np; ++p) set[t][p - 1] = par(g13, s, 1, p);
    set[t][0] = static_cast<float>(t == 0 ? va : vs);
    if (np >= 7)
      for (int p : {3, 4}) set[t][p - 1] += static_cast<float>((t == 0 ? da : ds) * set[t][6]);
  }
  if (printing) {
    table(" New drift=velocities", vnew, 6);
    table(" Errors on new drift-velocities", verr, 6);
    table(" Number of tracks used to calculate new drift-velocities", ntrk, 0);
    table(" Difference between old and new drift-velocities", dv, 6);
    print_line(" Average over all sectors - new values of parameters");
    params("AX:", set[0], np);
    params("ST:", set[1], np);
    print_line(" Difference in drift-velocity and parameter a");
    const float p7a = np >= 7 ? set[0][6] : 0, p7s = np >= 7 ? set[1][6] : 0;
    const float dax[2] = {static_cast<float>(da), static_cast<float>(da * p7a)};
    const float dst[2] = {static_cast<float>(ds), static_cast<float>(ds * p7s)};
    params("AX:", dax, 2);
    params("ST:", dst, 2);
  }
  if (uflag <= 0) return;
  const int lds = cvds();
  if (!live(lds) || nl(lds) < 13) return;
  if (LQ(lds - 13) > 0) {
    int32_t old = LQ(lds - 13);
    MZDROP(ixstor(), old, " ");
  }
  int32_t l = 0;
  MZBOOK(ixstat(), l, L(cvl::LCVDS), -13, "CVCG", 0, 0, 2 * npar + 2, CVZBIO.I(13), 0);
  IQ(l + 1) = 5;
  IQ(l + 2) = npar;
  for (int t = 0; t < 2; ++t)
    for (int p = 1; p <= npar; ++p) Q(l + 2 + t * npar + p) = p <= np ? set[t][p - 1] : par(g13, t == 0 ? 1 : ns, 1, p);
}
