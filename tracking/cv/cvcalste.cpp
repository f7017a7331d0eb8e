// The stereo drift-velocity study: straight, well-measured central tracks
// give the drift distance at each stereo wire they cross (the crossing of
// the track with the bowed, tilted wire solved in three unknowns); the
// pairs (corrected TDC, distance) go into an ntuple and per-TDC-bin sums
// of the two sides, fitted at the end of the job with a drift model.
#include <algorithm>
#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "fortran/intrinsics.hpp"
#include "hbook/hbook.hpp"
#include "libs/qw.hpp"
#include "mathlib/mathlib.hpp"
#include "minuit/minuit.hpp"
#include "tracking/cv/cvcal.hpp"
#include "tracking/cv/detail/cvcal.hpp"
#include "tracking/cv/detail/cvutil.hpp"

namespace {

using namespace cv::detail;
using fortran::F;
using fortran::I;

constexpr const char* kScrewed = "Calibration structure screwed up";
constexpr float kTdcLow = 600, kTdcHigh = 1300, kTdcBin = 10;
constexpr int kNtuple = 99;

// The file is open from the first event to the end of the job.
bool gBooked = false;

// Words of /CVFCNC/: table k (0 mean TDC, 1 mean distance, 2 TDC error,
// 3 count, 4 residual, 5 model, 6 distance error, 7 sum |d|, 8 sum d^2,
// 9 sum t, 10 sum t^2), side 0 near / 1 far, bin 1..100.
float& cell(int table, int side, int bin) { return CVFCNC.R(200 * table + 100 * side + bin); }

bool valid_groups(std::initializer_list<int> groups) {
  for (int g : groups)
    if (!gvalid(group(g))) return false;
  return true;
}

void screwed(const char* routine) {
  report(routine, 1, Severity::error, kScrewed);
  CVKILL(2);
}

// The drift model of one side at time t (ns).
double model(double t, double a, double b, double c, double d) {
  const double g = std::pow(std::fabs(t), d);
  return b * g >= 50 ? c * t + a : c * t + a * (1 - std::exp(-b * g));
}

}  // namespace

void CVISTE() {
  // A file left open by a job that never reached its end is closed first.
  if (gBooked) HREND("CVSTER");
  gBooked = false;
  L(cvl::LCVCT) = cvct();
  if (!valid_groups({1, 2, 3, 4, 12})) return screwed("CVISTE");
  const int g1 = group(1), g3 = group(3), g4 = group(4), g12 = group(12);
  double t0sum = 0, t0all = 0;
  int nt0 = 0, nall = 0;
  for (int s = 37; s <= 72; ++s) {
    double sa = 0, ra = 0, sb = 0, rb = 0;
    for (int w = 1; w <= 6; ++w) {
      const double r1 = par(g1, s, w, 1), r2 = par(g1, s, w, 2);
      const double p1 = par(g3, s, w, 1), p2 = par(g3, s, w, 2);
      const double s1 = par(g4, s, w, 1), s2 = par(g4, s, w, 2);
      const double rA = std::sqrt(r2 * r2 + s1 * s1), rB = std::sqrt(r1 * r1 + s2 * s2);
      if (r2 != 0) sa += (p2 + s1 / r2) * rA, ra += rA;
      if (r1 != 0) sb += (p1 + s2 / r1) * rB, rb += rB;
      const double t0 = par(g12, s, w, 1);
      t0all += t0, ++nall;
      if (t0 > 10.0) t0sum += t0, ++nt0;
    }
    CVSTPH.a[s - 37] = ra > 0 ? sa / ra : 0;
    CVSTPH.b[s - 37] = rb > 0 ? sb / rb : 0;
  }
  // Without a t0 above 10 the mean of all stereo wires stands in.
  CVFCNC.R(2204) = static_cast<float>(nt0 > 0 ? t0sum / nt0 : t0all / nall);
  for (int k = 601; k <= 800; ++k) CVFCNC.R(k) = 0;
  for (int k = 1401; k <= 2200; ++k) CVFCNC.R(k) = 0;
  const int nbins = static_cast<int>((kTdcHigh - kTdcLow) / kTdcBin);
  CVFCNC.I(2201) = nbins;
  if (nbins >= 101) {
    report("CVISTE", 2, Severity::error, fortran::format("Number of TDC bins =", I(8, nbins), " not supported"));
    CVKILL(2);
    return;
  }
  int lrecl = 1024, istat = 0;
  HROPEN(10, "CVSTER", "CVSTER.RZ", "N", lrecl, istat);
  if (istat != 0) {
    report("CVISTE", 3, Severity::error, "Cannot open CVSTER.RZ");
    HCDIR("//PAWC", " ");
    return;
  }
  HCDIR("//CVSTER", " ");
  HBOOKN(kNtuple, "N-tuple for stereo", 15, "CVSTER", 1000,
         {"run", "evt", "cttr", "code", "curv", "phi0", "d0", "tanl", "z0", "nhcj", "wire", "sect", "dist", "tdc",
          "adc"});
  HBOOK1(10, "Dist v TDC Near", 70, kTdcLow, kTdcHigh, 0);
  HBOOK1(11, "Residual v Dist Near", 70, kTdcLow, kTdcHigh, 0);
  HBOOK1(12, "Dist v TDC Far ", 70, kTdcLow, kTdcHigh, 0);
  HBOOK1(13, "Residual v Dist Far ", 70, kTdcLow, kTdcHigh, 0);
  HBOOK2(20, "Dist v TDC", 100, 500, 1500, 60, 0, 2.5f, 0);
  HBOOK2(21, "Dist v TDC", 100, 500, 1500, 60, 0, 2.5f, 0);
  for (const char* o : {"STAT", "BLAC", "NPCH"}) HIDOPT(0, o);
  HCDIR("//PAWC", " ");
  gBooked = true;
}

void CVVSTE(int, const double* x, double* f, int k) {
  const CvSter& c = CVSTER;
  // Track point at arc length X(1), in the chamber frame.
  double chord = x[0], a = 0;
  if (c.kappa != 0) {
    const double rho = 1 / (2 * c.kappa);
    a = x[0] / (2 * rho);
    chord = 2 * rho * std::sin(a);
  }
  const double px = chord * std::cos(c.phi0 + a) - c.d0 * std::sin(c.phi0) - c.t1;
  const double py = chord * std::sin(c.phi0 + a) + c.d0 * std::cos(c.phi0) - c.t2;
  const double pz = c.tanl * x[0] + c.z0 - c.t3;
  const double xc = px - py * c.t4 + pz * c.t5, yc = px * c.t4 + py - pz * c.t6, zc = pz + py * c.t6 - px * c.t5;
  // Wire point at z = X(2).
  const double ax = c.ra * std::cos(c.aa), bx = c.rb * std::cos(c.ab);
  const double ay = c.ra * std::sin(c.aa), by = c.rb * std::sin(c.ab);
  const double xw = (ax + bx) / 2 + x[1] * (ax - bx) / (2 * c.h), yw = (ay + by) / 2 + x[1] * (ay - by) / (2 * c.h);
  const double zw = x[1];
  // Tilt of the drift plane along the wire, the drift direction with the
  // Lorentz angle, and the bow.
  const int js = std::clamp(c.sect, 37, 72) - 37;
  const double g = std::atan(std::tan((CVSTPH.a[js] - CVSTPH.b[js]) / 2) * x[1] / c.w10);
  const double u = c.w4 * std::sin(g), v = c.w4 * std::cos(g), cg = std::cos(g);
  const double e = c.q + c.lor;
  CVSTER.dx = -u * std::cos(e) - v * std::sin(e);
  CVSTER.dy = v * std::cos(e) - u * std::sin(e);
  CVSTER.dz = -c.w5 * cg;
  const double zr = x[1] / c.h, norm = std::sqrt(c.w4 * c.w4 + c.w5 * c.w5 * cg * cg);
  const double bow = norm > 0 ? c.bow * (1 - zr * zr) / norm : 0;
  const double bx3[3] = {-u * std::cos(c.q) - v * std::sin(c.q), v * std::cos(c.q) - u * std::sin(c.q), -c.w5 * cg};
  const double wire[3] = {xw, yw, zw}, dir[3] = {CVSTER.dx, CVSTER.dy, CVSTER.dz}, trk[3] = {xc, yc, zc};
  const int i = k - 1;
  f[i] = wire[i] + bow * bx3[i] + x[2] * dir[i] - trk[i];
}

void CVUSTE() {
  if (!gBooked) return;
  HCDIR("//CVSTER", " ");
  const int lda = RCLINK.I(lk::kDA);
  const int lra = live(lda) ? link(lda, 1) : 0;
  const int lht = live(LCV()) ? link(LCV(), 1) : 0;
  L(cvl::LCVHT) = lht;
  if (!live(lra) || nd(lra) < 1 || !live(lht)) return HCDIR("//PAWC", " ");
  const int lct = RCLINK.I(lk::kCT);
  if (!live(lct)) {
    report("CVUSTE", 2, Severity::error, "No LCT link for this event");
    return HCDIR("//PAWC", " ");
  }
  L(cvl::LCVCT) = cvct();
  if (!valid_groups({1, 2, 3, 4, 5, 9, 10, 12, 14}) || !live(L(cvl::LCVCS)) || !live(L(cvl::LCVCW))) {
    screwed("CVUSTE");
    return HCDIR("//PAWC", " ");
  }
  const int g1 = group(1), g2 = group(2), g3 = group(3), g4 = group(4), g5 = group(5), g9 = group(9),
            g10 = group(10), g12 = group(12), g14 = group(14);
  const int lcs = L(cvl::LCVCS), lcw = L(cvl::LCVCW);
  const float mean_t0 = CVFCNC.R(2204);
  const int ntrk = IQ(lct + 1);
  for (int k = 1; k <= ntrk && k <= nl(lct); ++k) {
    const int lts = link(lct, k);
    if (!live(lts) || nd(lts) < 15) continue;
    float row[15] = {};
    row[0] = static_cast<float>(CRO.I(cro::kRun));
    row[1] = static_cast<float>(CRO.I(cro::kEvent));
    row[2] = static_cast<float>(k);
    row[3] = static_cast<float>(IQ(lts + 1) / 100);
    float helix[5];
    for (int j = 0; j < 5; ++j) helix[j] = row[4 + j] = Q(lts + 11 + j);
    row[9] = static_cast<float>(IQ(lts + 6));
    CVSTER.kappa = helix[0], CVSTER.phi0 = helix[1], CVSTER.d0 = helix[2], CVSTER.tanl = helix[3],
    CVSTER.z0 = helix[4];
    if (std::fabs(helix[0]) > 3.0e-5f || std::fabs(helix[2] - 0.13f * std::cos(helix[1])) > 0.1f ||
        IQ(lts + 6) < 80)
      continue;
    CVSTER.t1 = par(g5, 37, 1, 1), CVSTER.t2 = par(g5, 37, 1, 2), CVSTER.t3 = par(g5, 37, 1, 3);
    CVSTER.t4 = par(g5, 37, 1, 4), CVSTER.t5 = par(g5, 37, 1, 5), CVSTER.t6 = par(g5, 37, 1, 6);
    for (int w = 1; w <= 6; ++w) {
      CVSTER.wire = w;
      const float r = (par(g1, 37, w, 1) + par(g1, 37, w, 2)) / 2;
      float xo[6] = {};
      int icode = 0;
      QWEXRD(r * r, 50.0f, helix, xo, icode);
      if (icode != 1) continue;
      const double dx = xo[0] - CVSTER.t1, dy = xo[1] - CVSTER.t2, dz = xo[2] - CVSTER.t3;
      double p = std::atan2(dx * CVSTER.t4 + dy - dz * CVSTER.t6, dx - dy * CVSTER.t4 + dz * CVSTER.t5);
      if (p < 0) p += 2 * fortran::pi<double>;
      const double zlen = (std::fabs(par(g2, 37, w, 1)) + std::fabs(par(g2, 37, w, 2))) / 2;
      const double shift =
          std::atan(helix[3] * r * 0.984804787860646 * (-0.36400890829362686) / zlen);
      const double u = (p - 0.087275 + shift) / 0.17455;
      const int n = static_cast<int>(u);
      const double f = u - n;
      std::vector<int> cand;
      if (f < 0.25) {
        cand = {n + 36, n + 37};
      } else if (f <= 0.75) {
        cand = {n + 36, n + 37, n + 38};
      } else {
        const int m = static_cast<int>((p + 0.087275 + shift) / 0.17455);
        cand = {m + 36, m + 37};
      }
      int chosen = 0, total = 0;
      for (int& c : cand) {
        if (c == 73 || c == 74) c -= 36;
        if (c == 35 || c == 36) c += 36;
        const int lhs = c >= 1 && c <= nl(lht) ? link(lht, c) : 0;
        const int nh = live(lhs) ? IQ(lhs + 3 + w) : 0;
        if (nh == 1) chosen = c;
        total += nh;
      }
      CVSTER.sect = chosen;
      if (total != 1 || chosen == 0) continue;
      const int c = chosen;
      const double r1 = par(g1, c, w, 1), r2 = par(g1, c, w, 2);
      const double s1 = par(g4, c, w, 1), s2 = par(g4, c, w, 2);
      CVSTER.h = (par(g2, c, w, 2) - par(g2, c, w, 1)) / 2;
      CVSTER.ra = std::sqrt(r2 * r2 + s1 * s1), CVSTER.rb = std::sqrt(r1 * r1 + s2 * s2);
      CVSTER.aa = par(g3, c, w, 2) + (r2 != 0 ? s1 / r2 : 0);
      CVSTER.ab = par(g3, c, w, 1) + (r1 != 0 ? s2 / r1 : 0);
      CVSTER.bow = par(g9, c, w, 1);
      CVSTER.lor = par(g14, c, w, 1);
      CVSTER.q = par(lcs, c, w, 1);
      CVSTER.w3 = par(lcw, c, w, 3), CVSTER.w4 = par(lcw, c, w, 4), CVSTER.w5 = par(lcw, c, w, 5);
      CVSTER.w10 = par(lcw, c, w, 10);
      const float clock = par(g10, c, w, 1), t0 = par(g12, c, w, 1);
      if (CVSTER.h == 0 || CVSTER.w10 == 0 || clock == 0) continue;
      double x[3] = {0, 0, 0}, fv[3] = {}, work[18] = {};
      int info = 0;
      DSNLEQ(3, x, fv, 1.0e-6, 1.0e-6, 300, 0, info, CVVSTE, work);
      if (info != 3) continue;
      double d = std::sqrt(CVSTER.dx * CVSTER.dx + CVSTER.dy * CVSTER.dy + CVSTER.dz * CVSTER.dz) * x[2];
      const int lhs = link(lht, c), nw = IQ(lhs + 1);
      const int lh = link(lhs, IQ(lhs + 3 + nw + w));
      if (!live(lh)) continue;
      const float tdc = Q(lh + 15), adc = Q(lh + 17);
      if (adc <= 2.0f) continue;
      row[10] = static_cast<float>(w), row[11] = static_cast<float>(c), row[12] = static_cast<float>(d);
      row[13] = tdc, row[14] = adc;
      HFN(kNtuple, row);
      const float t = tdc + (mean_t0 - t0) / clock;
      if (w % 2 == 1) d = -d;
      const int b = static_cast<int>((t - kTdcLow) / kTdcBin + 1);
      if (std::fabs(helix[4]) > 2.0f || b < 1 || b > CVFCNC.I(2201)) continue;
      const int side = d > 0 ? 0 : 1;
      const float ad = static_cast<float>(std::fabs(d));
      HFILL(21, t, ad, 1);
      cell(3, side, b) += 1;
      cell(9, side, b) += t, cell(10, side, b) += t * t;
      cell(7, side, b) += ad, cell(8, side, b) += ad * ad;
    }
  }
  HCDIR("//PAWC", " ");
}

void CVSTFN(int& npar, double*, double& fval, double* x, int&, void*) {
  npar = 7;
  double chi = 0;
  int used = 0;
  for (int side = 0; side < 2; ++side) {
    const double a = x[side], b = x[2 + side];
    for (int bin = 1; bin <= CVFCNC.I(2201) && bin <= 100; ++bin) {
      if (cell(3, side, bin) < 5.0f) continue;
      const double t = 0.6675 * cell(0, side, bin) - x[6];
      const double m = model(t, a, b, x[4], x[5]);
      const double dm = cell(1, side, bin);
      cell(4, side, bin) = static_cast<float>(dm - m);
      cell(5, side, bin) = static_cast<float>(m);
      const double e = cell(6, side, bin);
      if (e > 0) chi += (m - dm) * (m - dm) / (e * e);
      ++used;
    }
  }
  CVFCNC.I(2202) = used;
  CVFCNC.R(2203) = static_cast<float>(chi);
  fval = chi;
}

float CVDFIT(float x) {
  const int g10 = group(10);
  if (!gvalid(g10)) return std::numeric_limits<float>::quiet_NaN();
  const double t = par1(g10, 1) * x - FUNCOM.R(7);
  const int side = FUNCOM.I(8) == 2 ? 1 : 0;
  return static_cast<float>(model(t, FUNCOM.R(1 + side), FUNCOM.R(3 + side), FUNCOM.R(5), FUNCOM.R(6)));
}

void CVFSTE() {
  if (!gBooked) return;
  gBooked = false;
  HCDIR("//CVSTER", " ");
  int icycle = 0;
  HROUT(0, icycle, " ");
  HREND("CVSTER");
  MNINIT(5, 6, 7);
  for (int side = 0; side < 2; ++side)
    for (int bin = 1; bin <= CVFCNC.I(2201); ++bin) {
      const float n = cell(3, side, bin);
      if (n < 2) continue;
      const double md = cell(7, side, bin) / n, mt = cell(9, side, bin) / n;
      const double vd = cell(8, side, bin) / n - md * md, vt = cell(10, side, bin) / n - mt * mt;
      cell(0, side, bin) = static_cast<float>(mt);
      cell(1, side, bin) = static_cast<float>(md);
      cell(6, side, bin) = vd > 0 ? static_cast<float>(std::sqrt(vd / n)) : 0.0f;
      cell(2, side, bin) = vt > 0 ? static_cast<float>(std::sqrt(vt / n)) : 0.0f;
      if (vd <= 0 || vt <= 0) cell(3, side, bin) = -1;
    }
  struct Par {
    const char* name;
    double start, step, lo, hi;
  };
  const Par pars[7] = {{"AN", -0.03, 0.005, -0.2, 0.2}, {"AF", -0.03, 0.005, -0.2, 0.2},
                       {"BN", 0.013, 0.0013, 0, 1},     {"BF", 0.013, 0.0013, 0, 1},
                       {"C", 0.0042, 0.0004, 0, 0},     {"D", 1.263, 0, 0, 0},
                       {"T0", CVFCNC.R(2204), 0, 0, 0}};
  MNSETI("Non-linear fit to whole region");
  int ierr = 0;
  for (int k = 0; k < 7; ++k) MNPARM(k + 1, pars[k].name, pars[k].start, pars[k].step, pars[k].lo, pars[k].hi, ierr);
  MNEXCM(CVSTFN, "MIGRAD", nullptr, 0, ierr, nullptr);
  double val[7] = {}, err[7] = {};
  for (int k = 0; k < 7; ++k) {
    std::string name;
    double lo = 0, hi = 0;
    int iint = 0;
    MNPOUT(k + 1, name, val[k], err[k], lo, hi, iint);
  }
  // The tables and the chi-square at the result.
  int np = 7, iflag = 3;
  double fval = 0;
  CVSTFN(np, nullptr, fval, val, iflag, nullptr);
  const std::string head(21, ' ');
  print_line(head + "STEREO DRIFT VELOCITY FIT");
  print_line(head + "Full fit to full region");
  print_line(fortran::format(head, "Velocity = ", F(8, 6, val[4]), "+-", F(8, 6, err[4])));
  print_line(fortran::format(head, "T0       = ", F(8, 2, val[6]), "+-", F(8, 2, err[6])));
  const char* labels[4] = {"A Near   = ", "A Far    = ", "B Near   = ", "B Far    = "};
  for (int k = 0; k < 4; ++k) print_line(fortran::format(head, labels[k], F(8, 5, val[k]), "+-", F(8, 5, err[k])));
  print_line(fortran::format(head, "D        = ", F(8, 5, val[5]), "+-", F(8, 5, err[5])));
  for (int k = 0; k < 7; ++k) FUNCOM.R(k + 1) = static_cast<float>(val[k]);
  const int ndf = CVFCNC.I(2202) - 3;
  const double chi = CVFCNC.R(2203);
  print_line(fortran::format(head, "Chisq =", F(8, 2, chi), " NDF =", I(4, ndf),
                             " Chisq/NDF =", F(8, 3, ndf != 0 ? chi / ndf : 0.0)));
  // Means and residuals with the model, for display.
  std::vector<float> v(70), e(70);
  for (int side = 0; side < 2; ++side) {
    FUNCOM.I(8) = side + 1;
    const int hd = side == 0 ? 10 : 12;
    for (int b = 1; b <= 70; ++b) v[b - 1] = cell(1, side, b), e[b - 1] = cell(6, side, b);
    HPAK(hd, v.data());
    HPAKE(hd, e.data());
    HFUNC(hd, CVDFIT);
    for (int b = 1; b <= 70; ++b) v[b - 1] = cell(4, side, b);
    HPAK(hd + 1, v.data());
    HPAKE(hd + 1, e.data());
  }
  for (int id : {10, 11, 12, 13, 20, 21}) HPRINT(id);
  HCDIR("//PAWC", " ");
}
