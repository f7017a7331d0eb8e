// The b-tagging library's primary vertex: the x-y vertex fit of helices,
// the z of a given x-y vertex, the whole-event and hemisphere fits with and
// without the beam spot that drop the worst track one at a time, and the
// event's primary vertices in /BTPRIM/ and /BTPRII/.
#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "dst/blk.hpp"
#include "dst/dst.hpp"
#include "fortran/format.hpp"
#include "framework/blocks.hpp"
#include "framework/framework.hpp"
#include "libs/qw.hpp"
#include "mathlib/mathlib.hpp"
#include "physics/pid/bt.hpp"
#include "tracking/vertex/cx/cx.hpp"

namespace {

using qg::Blk;

// Modes 0 and 2 mean x-y vertexing; BTPRFD and BTBEEX turn any other value into fit mode 2, the
// 3-D fit.
bool two_d() { return BT2D3D.I(bt23::kMode) == 0 || BT2D3D.I(bt23::kMode) == 2; }

// The probability of a chi-square for ndf degrees of freedom, 0 when the
// chi-square is 20 sqrt(ndf) or more.
float prob(float chi2, int ndf) {
  // The negated comparison also sends a NaN chi-square to 0. With 4 degrees of freedom the limit
  // is 20 * 2 = 40.
  if (ndf < 1 || !(chi2 < 20.0f * std::sqrt(float(ndf)))) return 0.0f;
  return PROB(chi2, ndf);
}

void debug_line(const std::string& l) {
  if (BT3DBG.I(btc::kDebug3d) != 0) print_line(l);
}

// The fit of BTBEAM (ihemi 2: every good track) and BTBEAH.
void beam_fit(const char* name, int mode, int ihemi, int& nused, int* itrk, int& nusedz, int* itrkz, float* xyz,
              float* cov, float* chi, float* chit, float* chitz, int& ierr) {
  using fortran::I;
  // The results are cleared first because the early returns leave them like this. ierr stays -1
  // for no objects or more than 200, and is -10 from there until a fit is accepted.
  nused = nusedz = 0;
  ierr = -1;
  for (int k = 0; k < 3; ++k) xyz[k] = 0.0f;
  for (int k = 0; k < 6; ++k) cov[k] = 0.0f;
  for (int k = 0; k < 4; ++k) chi[k] = 0.0f;
  const bool beam = mode > 0;
  std::vector<int> list;
  std::vector<char> rej;
  const int ngood_all = std::clamp(BTTRAK.I(bttk::kNTracks), 0, 200);
  for (int k = 1; k <= ngood_all; ++k) {
    const int t = BTTRAK.I(bttk::kTracks + k);
    int iok = 0;
    BTTRCT(t, iok);
    // With ihemi 2 a track that fails BTTRCT keeps its place in the list, marked as rejected, and
    // so still counts in n; the hemisphere fits leave it out altogether.
    if (ihemi != 2) {
      // Track numbers outside 1 to 200 have no entry in the hemisphere table and get 0, so they
      // pass only when ihemi is 0.
      const int h = t >= 1 && t <= 200 ? BTJETI.I(btji::kHemiOfTrack + t) : 0;
      if ((ihemi != 0 && h != ihemi) || iok == 0) continue;
    }
    list.push_back(t);
    rej.push_back(iok == 0);
  }
  const int ngood = int(list.size());
  const int n = ngood + (beam ? 2 : 0);
  if (n > 200 || n <= 0) return;
  ierr = -10;
  float pos[9] = {};
  int istat = -1;
  CXBPOS(pos, istat);
  if (beam && istat < 0) {
    REPORT(name, 2, Severity::error, " No beamspot info found - aborting!");
    return;
  }
  if (beam && (pos[3] == 0 || pos[4] == 0)) {
    REPORT(name, 6, Severity::error, " Beamspot width is zero - aborting!");
    return;
  }
  if (beam) {
    // The beam spot enters as two extra objects, 1001 and 1002. They must stay the last two
    // entries: count_used adds them unconditionally, worst_of stops before them, and their
    // contributions are read at n - 2 and n - 1.
    list.push_back(1001);
    list.push_back(1002);
    rej.push_back(0);
    rej.push_back(0);
  }
  if (n < 3) return;
  std::vector<float> hel(5 * n), hcov(15 * n), ct(n, 0.0f), ctz(n, 0.0f);
  int ifail = 0;
  BTUFIL(n, list.data(), hel.data(), hcov.data(), ifail);
  debug_line(fortran::format(" BT vertex fit of", I(5, n), " objects, BTUFIL status", I(5, ifail)));
  if (ifail != 0) {
    REPORT(name, 3, Severity::warning, fortran::format(" error ", I(6, ifail), " return from BTUFIL"));
    return;
  }
  auto count_used = [&](const std::vector<char>& r) {
    int u = n - ngood;
    for (int i = 0; i < ngood; ++i) u += r[i] == 0;
    return u;
  };
  // Ties keep the earlier track; -1 means that no track is left to drop.
  auto worst_of = [&](const std::vector<char>& r, const std::vector<float>& c) {
    int w = -1;
    for (int i = 0; i < ngood; ++i)
      if (r[i] == 0 && (w < 0 || c[i] > c[w])) w = i;
    return w;
  };
  const float cut1 = BTFFDR.R(btdr::kPrcut), cut2 = BTFFDR.R(btdr::kPrcut + 1), cut3 = BTFFDR.R(btdr::kPrcut + 2);
  // The sign of mode carries the beam constraint and its size the kind of fit: 2 is the 3-D
  // QW3FIT, otherwise BTKAV2 fits x-y and a z fit follows.
  int amode = std::abs(mode);
  float v[3] = {}, vc[6] = {};
  // Starting from n, which is at least 3 here, lets the loop run once even when many tracks are
  // already rejected.
  nused = n;
  int iter = 0;
  bool accepted = false;
  while (nused > 2) {
    ++iter;
    // Each pass restarts from the beam spot position, so a dropped track leaves no trace in the
    // starting point.
    v[0] = pos[0], v[1] = pos[1], v[2] = pos[2];
    for (float& c : vc) c = 0.0f;
    float chi2 = 0;
    int fe = 0, nu = 0;
    std::vector<int> use(n);
    for (int i = 0; i < n; ++i) use[i] = rej[i] ? 1 : 0;
    if (amode == 2) {
      QW3FIT(n, hel.data(), hcov.data(), use.data(), v, vc, chi2, ct.data(), fe);
      if (fe != 0) {
        REPORT(name, 6, Severity::warning, fortran::format(" error ", I(6, fe), " return from QW3FIT - try again in 2D"));
        // The 3-D fit is given up for good: the same tracks are fitted again in x-y, and amode 1
        // later sends the result through the separate z fit.
        mode /= 2;
        amode = 1;
        continue;
      }
    } else {
      BTKAV2(n, hel.data(), hcov.data(), use.data(), v, vc, chi2, ct.data(), fe, nu);
      if (fe != 0) {
        REPORT(name, 4, Severity::warning, fortran::format(" error ", I(6, fe), " return from BTKAV2"));
        nused = 0;
        return;
      }
    }
    nused = count_used(rej);
    const int w = worst_of(rej, ct);
    chi[0] = chi2;
    // An object counts two measurements in 3-D and one in x-y, less the fitted coordinates: 10
    // objects give 2 * 10 - 3 = 17 degrees of freedom, or 10 - 2 = 8.
    chi[1] = amode == 2 ? (nused > 1 ? prob(chi2, 2 * nused - 3) : 0.0f) : (nused > 2 ? prob(chi2, nused - 2) : 0.0f);
    debug_line(fortran::format(" iteration", I(4, iter), " status", I(4, fe), " chi2", fortran::F(10, 3, chi2)));
    debug_line(fortran::format(" NUSED=", I(5, nused), fortran::F(8, 3, v[0]), fortran::F(8, 3, v[1]),
                               fortran::F(8, 3, v[2]), fortran::F(8, 3, vc[0]), fortran::F(8, 3, vc[1]),
                               fortran::F(8, 3, vc[2])));
    debug_line("   num   CHIXY");
    for (int i = 0; i < n && BT3DBG.I(btc::kDebug3d) != 0; ++i)
      if (!rej[i]) debug_line(fortran::format(I(6, list[i]), fortran::F(8, 1, ct[i])));
    const bool beam_bad = beam && (ct[n - 2] > cut3 || ct[n - 1] > cut3);
    // A beam object over cut3 also costs a track: the worst one goes even if it is below cut1
    // itself, since beam objects cannot be dropped. After iteration 30, or with no track left, the
    // fit is taken as it stands.
    if (iter <= 30 && w >= 0 && (ct[w] > cut1 || beam_bad)) {
      rej[w] = 1;
      nused = count_used(rej);
      continue;
    }
    accepted = true;
    break;
  }
  // The loop ended because a drop left two objects or fewer; with the beam this means that the
  // last track went.
  if (!accepted) {
    nused = 0;
    ierr = -10;
    return;
  }
  ierr = 0;
  std::vector<char> rejz = rej;
  nusedz = nused;
  // BTKAV2 gives no z, so QW3FIT runs on its surviving tracks that have a positive v55 word. Only
  // z and its covariance terms are taken over; x, y and their errors stay those of the x-y fit.
  if (amode != 2) {
    float sv[3] = {v[0], v[1], v[2]}, sc[6];
    for (int k = 0; k < 6; ++k) sc[k] = vc[k];
    for (int i = 0; i < ngood; ++i)
      if (!rejz[i] && !(list[i] <= 200 && BTTRAC.R(bttc::v55(list[i])) > 0)) rejz[i] = 1;
    nusedz = count_used(rejz);
    auto reject_all = [&]() {
      std::fill(rejz.begin(), rejz.end(), 1);
      nusedz = 0;
    };
    while (nusedz > 1) {
      float zv[3] = {sv[0], sv[1], sv[2]}, zc[6] = {}, chi2 = 0;
      int fe = 0;
      std::vector<int> use(n);
      for (int i = 0; i < n; ++i) use[i] = rejz[i] ? 1 : 0;
      QW3FIT(n, hel.data(), hcov.data(), use.data(), zv, zc, chi2, ctz.data(), fe);
      if (fe != 0) {
        REPORT(name, 5, Severity::warning, fortran::format(" error ", I(6, fe), " return from QW3FIT"));
        reject_all();
        ierr = 1;
        break;
      }
      sv[2] = zv[2];
      // Words 3 to 5 are the z row of the packed matrix: xz, yz, zz.
      sc[3] = zc[3], sc[4] = zc[4], sc[5] = zc[5];
      nusedz = count_used(rejz);
      chi[2] = chi2;
      chi[3] = nusedz > 1 ? prob(chi2, 2 * nusedz - 3) : 0.0f;
      const int w = worst_of(rejz, ctz);
      const bool beam_bad = beam && (ctz[n - 2] > cut2 || ctz[n - 1] > cut2);
      if ((w < 0 || ctz[w] <= cut2) && !beam_bad) break;
      // A beam object is over cut2 but no track is left to drop, so the z list is emptied and ierr
      // becomes 1.
      if (w < 0) {
        REPORT(name, 5, Severity::warning, "Z fit fails on iteration");
        reject_all();
        ierr = 1;
        break;
      }
      rejz[w] = 1;
      nusedz = count_used(rejz);
    }
    // Drops can leave a single object, too few for a z. ierr is not changed here, so nusedz 0 is
    // what tells the caller.
    if (nusedz <= 1) {
      std::fill(rejz.begin(), rejz.end(), 1);
      nusedz = 0;
    }
    for (int k = 0; k < 3; ++k) v[k] = sv[k];
    for (int k = 0; k < 6; ++k) vc[k] = sc[k];
  } else {
    // A 3-D fit has no z contributions of its own; its z list equals the x-y list.
    std::fill(ctz.begin(), ctz.end(), 0.0f);
  }
  for (int k = 0; k < 3; ++k) xyz[k] = v[k];
  for (int k = 0; k < 6; ++k) cov[k] = vc[k];
  int jt = 0, kt = 0;
  // rejz starts as a copy of rej and only gains entries, so the z list is a subset of the x-y
  // list. With the beam the lists can end with 1001 and 1002, which are not track numbers.
  for (int i = 0; i < n; ++i) {
    if (rej[i]) continue;
    itrk[jt] = list[i];
    chit[jt++] = ct[i];
    if (rejz[i]) continue;
    itrkz[kt] = list[i];
    chitz[kt++] = ctz[i];
  }
  if (jt != nused) REPORT(name, 1, Severity::error, "JTRA and NUSED differ!");
  if (kt != nusedz) REPORT(name, 1, Severity::error, "KTRA and NUSEDZ differ!");
  if (jt != nused || kt != nusedz) {
    ierr = -20;
    nused = 0;
  }
}

// The covariance is packed xx, xy, yy, xz, yz, zz. Each variance is a sum of two squares: terms of
// 0.03 and 0.04 give 0.0009 + 0.0016 = 0.0025.
void spot(float* b, float* bc, int& istat) {
  float pos[9] = {};
  istat = -1;
  CXBPOS(pos, istat);
  for (int k = 0; k < 3; ++k) b[k] = pos[k];
  bc[0] = pos[3] * pos[3] + pos[6] * pos[6];
  bc[2] = pos[4] * pos[4] + pos[7] * pos[7];
  bc[5] = pos[5] * pos[5] + pos[8] * pos[8];
  bc[1] = bc[3] = bc[4] = 0.0f;
}

}  // namespace

// Iterates x and y from the values in xyz by linearised least squares on the residual of each
// helix with irej 0; xyz[2] and vcov[3] to vcov[5] are not touched. ierr is 4 with fewer than two
// helices, 1 for a singular system, 2 without convergence in 50 passes and 3 for a negative
// chi-square.
void BTKAV2(int n, const float* helix, const float* cov, const int* irej, float* xyz, float* vcov, float& chi2,
            float* chit, int& ierr, int& nused) {
  nused = 0;
  for (int i = 0; i < n; ++i) nused += irej[i] == 0;
  ierr = 0;
  chi2 = 0;
  if (n < 1 || nused < 2) {
    ierr = 4;
    return;
  }
  vcov[0] = vcov[1] = vcov[2] = 0.0f;
  for (int i = 0; i < n; ++i) chit[i] = 0.0f;
  double x = xyz[0], y = xyz[1], prev = 0;
  for (int it = 1; it <= 50; ++it) {
    double sxx = 0, sxy = 0, syy = 0, rx = 0, ry = 0, c2 = 0;
    for (int i = 0; i < n; ++i) {
      if (irej[i] != 0) continue;
      const float* h = helix + 5 * i;
      const float* c = cov + 15 * i;
      const double k = h[0], p = h[1], d = h[2], s = std::sin(p), co = std::cos(p);
      // u and v are the point's offset from the helix point (-d sin p, d cos p), and r is zero
      // when the point lies on the track. With k = 0, p = 0, d = 0.1 and the point (0, 0.3), r =
      // -0.1 + 0.3 = 0.2.
      const double u = x + d * s, v = y - d * co;
      const double r = -d - x * s + y * co - k * (u * u + v * v);
      // The derivatives of r by k, p and d carry the helix covariance into var. They depend on x
      // and y, so they are formed anew in each pass.
      const double g[3] = {-(u * u + v * v), -x * co - y * s - k * (2 * u * d * co + 2 * v * d * s),
                           -1 - k * (2 * u * s - 2 * v * co)};
      const double var = g[0] * g[0] * c[0] + 2 * g[0] * g[1] * c[1] + g[1] * g[1] * c[2] + 2 * g[0] * g[2] * c[3] +
                         2 * g[1] * g[2] * c[4] + g[2] * g[2] * c[5];
      // A variance that is not positive gives weight 0: the helix no longer pulls, but it still
      // counts in nused.
      const double w = var > 0 ? 1 / var : 0;
      chit[i] = float(w * r * r);
      c2 += w * r * r;
      const double gx = -2 * k * u - s, gy = -2 * k * v + co;
      sxx += w * gx * gx, sxy += w * gx * gy, syy += w * gy * gy, rx += w * gx * r, ry += w * gy * r;
    }
    chi2 = float(c2);
    const double det = sxx * syy - sxy * sxy;
    // The system is singular when the tracks do not fix both coordinates, as with parallel
    // straight lines, or when the weights are all 0.
    if (det == 0 || !std::isfinite(det)) {
      ierr = 1;
      return;
    }
    // The point moves before the convergence test, so chi2 and chit belong to the point before the
    // last step.
    x -= (syy * rx - sxy * ry) / det;
    y -= (sxx * ry - sxy * rx) / det;
    xyz[0] = float(x), xyz[1] = float(y);
    // prev starts at 0, so a chi-square below 0.001 ends the iteration in the first pass. The
    // covariance is set only on convergence.
    if (std::fabs(c2 - prev) < 0.001) {
      vcov[0] = float(syy / det), vcov[1] = float(-sxy / det), vcov[2] = float(sxx / det);
      if (c2 < 0) ierr = 3;
      return;
    }
    prev = c2;
  }
  ierr = 2;
}

// Keeps x and y of xyz fixed and sets z to the mean of the helices' z there, weighted by inverse
// variance. ierr stays -1 for n over 200 or fewer than two used helices, is 7 for a zero variance
// and 5 when the weights have no positive sum.
void BTZFND(int n, const float* helix, const float* cov, const int* irej, float* xyz, float* vcov, float& chi2,
            float* chit, int& ierr, int& nused) {
  ierr = -1;
  if (n > 200) return;
  xyz[2] = 0.0f;
  vcov[3] = vcov[4] = vcov[5] = 0.0f;
  chi2 = 0;
  nused = 0;
  double sw = 0, swz = 0;
  std::vector<double> z(std::max(n, 0)), w(std::max(n, 0));
  for (int i = 0; i < n; ++i) {
    chit[i] = 0.0f;
    if (irej[i] != 0) continue;
    const float* h = helix + 5 * i;
    const float* c = cov + 15 * i;
    const double s = QWCIRB(h[0], h[1], h[2], xyz[0], xyz[1]);
    z[i] = h[4] + s * h[3];
    // The variance of h[4] + s * h[3], with s taken as exact. For s = 2, c[9] = 0.01, c[13] = 0
    // and c[14] = 0.04 it is 0.08, a weight of 12.5.
    const double var = s * s * c[9] + 2 * s * c[13] + c[14];
    if (var == 0) {
      ierr = 7;
      return;
    }
    w[i] = 1 / var;
    sw += w[i], swz += w[i] * z[i];
    ++nused;
  }
  if (nused <= 1) return;
  if (!(sw > 0)) {
    ierr = 5;
    return;
  }
  const double zv = swz / sw;
  double c2 = 0;
  for (int i = 0; i < n; ++i) {
    if (irej[i] != 0) continue;
    chit[i] = float(w[i] * (zv - z[i]) * (zv - z[i]));
    c2 += chit[i];
  }
  xyz[2] = float(zv);
  chi2 = float(c2);
  vcov[5] = float(1 / sw);
  ierr = 0;
}

void BTBEAM(int mode, int& nused, int* itrk, int& nusedz, int* itrkz, float* xyz, float* cov, float* chi,
            float* chit, float* chitz, int& ierr) {
  beam_fit("BTBEAM", mode, 2, nused, itrk, nusedz, itrkz, xyz, cov, chi, chit, chitz, ierr);
}

void BTBEAH(int mode, int ihemi, int& nused, int* itrk, int& nusedz, int* itrkz, float* xyz, float* cov,
            float* chi, float* chit, float* chitz, int& ierr) {
  // A caller's 2 becomes 0, because 2 makes beam_fit keep failed tracks in the list; 0 takes the
  // good tracks of both hemispheres.
  beam_fit("BTBEAH", mode, ihemi == 2 ? 0 : ihemi, nused, itrk, nusedz, itrkz, xyz, cov, chi, chit, chitz, ierr);
}

void BTPRFD(int& ierr) {
  // ierr is a sum: -7, plus 4 for a beam spot, 1 for the free fit and 2 for the beam fit, so 0
  // when all three worked and -1 when only the free fit failed. A failed hemisphere fit then takes
  // off 8 or 16.
  ierr = -7;
  float b[3], bc[6];
  int istat = -1;
  spot(b, bc, istat);
  float pos[9] = {};
  CXBPOS(pos, istat);
  if (istat < 0) REPORT("BTPRFD", 5, Severity::warning, "Cannot find beamspot - serious problem");
  else ierr += 4;
  // Reported as an error: a crash message would end the job, and the fits
  // go on without the constraint.
  if (istat >= 0 && (pos[3] == 0 || pos[4] == 0))
    REPORT("BTPRFD", 2, Severity::error, "Beamspot spread is zero! Fix it and try again");
  for (int k = 0; k < 3; ++k) BTPRIM.R(btpm::kSpot + 1 + k) = b[k];
  for (int k = 0; k < 6; ++k) BTPRIM.R(btpm::kSpotCov + 1 + k) = bc[k];
  const int m = two_d() ? 1 : 2;
  struct Fit {
    int mode, pos, cov, chit, chitz, chi, xy, z, bit;
  };
  const Fit fits[2] = {
      {-m, btpm::kFree, btpm::kFreeCov, btpm::kFreeD0Sq, btpm::kFreeZSq, btpm::kFreeChi, btpi::kFreeXY, btpi::kFreeZ, 1},
      {m, btpm::kBeam, btpm::kBeamCov, btpm::kBeamD0Sq, btpm::kBeamZSq, btpm::kBeamChi, btpi::kBeamXY, btpi::kBeamZ,
       2}};
  for (const Fit& f : fits) {
    int nu = 0, nuz = 0, st = 0;
    float chi[4];
    BTBEAM(f.mode, nu, BTPRII.at(f.xy + 1), nuz, BTPRII.at(f.z + 1), BTPRIM.rat(f.pos + 1), BTPRIM.rat(f.cov + 1), chi,
           BTPRIM.rat(f.chit + 1), BTPRIM.rat(f.chitz + 1), st);
    BTPRII.I(f.xy) = nu;
    BTPRII.I(f.z) = nuz;
    BTPRIM.R(f.chi) = chi[0];
    BTPRIM.R(f.chi + 1) = chi[2];
    // A failed fit is replaced by the beam spot and its covariance; the track count of 0 tells the
    // two apart.
    if (st != 0) {
      BTPRII.I(f.xy) = 0;
      for (int k = 0; k < 3; ++k) BTPRIM.R(f.pos + 1 + k) = b[k];
      for (int k = 0; k < 6; ++k) BTPRIM.R(f.cov + 1 + k) = bc[k];
    } else {
      ierr += f.bit;
    }
  }
  // The chosen vertex.
  const int prch = BTFFDI.I(btdi::kPrch);
  const bool simulated = CRO.I(cro::header(hword::kExpt)) > 999;
  auto copy_lists = [](int from_xy, int from_z) {
    // Word 0 is the count, hence 201 words.
    for (int k = 0; k <= 200; ++k) {
      BTPRII.I(btpi::kChosenXY + k) = BTPRII.I(from_xy + k);
      BTPRII.I(btpi::kChosenZ + k) = BTPRII.I(from_z + k);
    }
  };
  // 1 takes the free fit, 2 the beam fit, 3 the beam spot itself and 4 the generated vertex of a
  // simulated event. Any other case returns before the hemisphere vertices, BTFPRI and BTVXTK.
  if (prch == 1 || prch == 2) {
    const Fit& f = fits[prch - 1];
    for (int k = 1; k <= 3; ++k) BTPRIM.R(btpm::kChosen + k) = BTPRIM.R(f.pos + k);
    for (int k = 1; k <= 6; ++k) BTPRIM.R(btpm::kChosenCov + k) = BTPRIM.R(f.cov + k);
    copy_lists(f.xy, f.z);
    BTPRIM.R(btpm::kChosenChi) = BTPRIM.R(f.chi);
    BTPRIM.R(btpm::kChosenChi + 1) = BTPRIM.R(f.chi + 1);
  } else if (prch == 3) {
    for (int k = 1; k <= 3; ++k) BTPRIM.R(btpm::kChosen + k) = b[k - 1];
    for (int k = 1; k <= 6; ++k) BTPRIM.R(btpm::kChosenCov + k) = bc[k - 1];
    BTPRII.I(btpi::kChosenXY) = BTPRII.I(btpi::kChosenZ) = 0;
    BTPRIM.R(btpm::kChosenChi) = BTPRIM.R(btpm::kChosenChi + 1) = 0.0f;
  } else if (prch == 4 && simulated) {
    float g[3];
    bt::generated_vertex(g);
    for (int k = 1; k <= 3; ++k) BTPRIM.R(btpm::kChosen + k) = g[k - 1];
    for (int k = 1; k <= 6; ++k) BTPRIM.R(btpm::kChosenCov + k) = 0.0f;
  } else {
    REPORT("BTPRFD", 1, Severity::error, "Illegal value for BTPRCH");
    return;
  }
  // The hemisphere vertices.
  for (int h = 0; h < 2; ++h) {
    // Hemisphere -1 fills the first slot and +1 the second; BTHPVX relies on this order.
    const int ihemi = h == 0 ? -1 : 1;
    float* pv = BTPRIM.rat(btpm::kHemi + 1 + 3 * h);
    float* pc = BTPRIM.rat(btpm::kHemiCov + 1 + 6 * h);
    int* cxy = BTPRII.at(btpi::kHemiXYCount + 1 + h);
    int* cz = BTPRII.at(btpi::kHemiZCount + 1 + h);
    if (BT2D3D.I(bt23::kSeph) != 1) {
      for (int k = 0; k < 3; ++k) pv[k] = BTPRIM.R(btpm::kChosen + 1 + k);
      for (int k = 0; k < 6; ++k) pc[k] = BTPRIM.R(btpm::kChosenCov + 1 + k);
      *cxy = *cz = 0;
      continue;
    }
    if (prch == 4 && simulated) {
      bt::generated_vertex(pv);
      for (int k = 0; k < 6; ++k) pc[k] = 0.0f;
      continue;
    }
    int nu = 0, nuz = 0, st = 0;
    float chi[4], ct[200], ctz[200];
    // The hemisphere fits use the beam constraint whatever prch chose.
    BTBEAH(m, ihemi, nu, BTPRII.at(btpi::kHemiXY + 1 + 200 * h), nuz, BTPRII.at(btpi::kHemiZ + 1 + 200 * h), pv, pc,
           chi, ct, ctz, st);
    *cxy = nu;
    *cz = nuz;
    BTPRIM.R(btpm::kHemiChiXY + 1 + h) = chi[0];
    BTPRIM.R(btpm::kHemiChiZ + 1 + h) = chi[2];
    if (st != 0) {
      ierr -= h == 0 ? 8 : 16;
      for (int k = 0; k < 3; ++k) pv[k] = b[k];
      for (int k = 0; k < 6; ++k) pc[k] = bc[k];
      *cxy = *cz = 0;
    }
  }
  const int nctrk = qg::count(qg::kCTRK);
  if (nctrk > 200)
    REPORT("BTPRFD", 2, Severity::warning,
           fortran::format("More than MAXPRI central tracks =", fortran::I(8, nctrk)));
  if (BTJETI.I(btji::kNJets) >= 1) {
    BTFPRI();
    BTVXTK();
  } else {
    REPORT("BTPRFD", 7, Severity::warning, "no jets in BTJET; cannot call BTVXTK or BTFPRI");
  }
}

float BTCOD0(int ictrk) {
  Blk t;
  if (ictrk < 1 || !t.fetch(qg::kCTRK, ictrk)) return -999.0f;
  const float phi = t.R(QGCRPA.JCPHI0);
  // Moves the impact parameter from the origin to the chosen vertex, ignoring curvature. With d0 =
  // 0.02, phi = 0 and a vertex y of 0.05 the result is -0.03.
  return t.R(QGCRPA.JCD0) + BTPRIM.R(btpm::kChosen + 1) * std::sin(phi) - BTPRIM.R(btpm::kChosen + 2) * std::cos(phi);
}

// Gives the hemisphere vertex of the jet when separate hemispheres are on and ijet is 1 to 15,
// otherwise the chosen vertex. BTPRFD must have filled both.
void BTHPVX(int ijet, float* xyz, float* cov) {
  int pos = btpm::kChosen, pcov = btpm::kChosenCov;
  if (BT2D3D.I(bt23::kSeph) == 1 && ijet >= 1 && ijet <= 15) {
    const int h = BTJETI.I(btji::kHemiOfJet + ijet) == 1 ? 1 : 0;
    pos = btpm::kHemi + 3 * h;
    pcov = btpm::kHemiCov + 6 * h;
  }
  for (int k = 0; k < 3; ++k) xyz[k] = BTPRIM.R(pos + 1 + k);
  for (int k = 0; k < 6; ++k) cov[k] = BTPRIM.R(pcov + 1 + k);
}

void BTBEEX(int n, const int* list, int& nused, int* itrk, int& nusedz, int* itrkz, float* xyz, float* cov,
            int& ierr) {
  // ierr stays -999 when more than 100 tracks are listed; the beam spot is then returned without a
  // fit.
  ierr = -999;
  nused = nusedz = 0;
  float b[3], bc[6];
  int istat = -1;
  spot(b, bc, istat);
  auto beam_spot = [&]() {
    for (int k = 0; k < 3; ++k) xyz[k] = b[k];
    for (int k = 0; k < 6; ++k) cov[k] = bc[k];
    nused = 0;
  };
  if (n > 100) return beam_spot();
  // The listed tracks made bad for BTTRCT for the fit, then put back.
  struct Saved {
    int t, ftyp;
  };
  std::vector<Saved> saved;
  // Returns false, with nothing changed, when the bank or its fit-type word is not there, so that
  // only real changes are saved for restoring.
  auto set_ftyp = [](int t, int value) {
    Blk blk;
    if (!blk.fetch(qg::kCTRK, t) || QGCIPA.JCFTYP < 1 || QGCIPA.JCFTYP > blk.ni) return false;
    blk.iw[QGCIPA.JCFTYP - 1] = value;
    int a = 0, c = 0;
    QGSBLK("CTRK", t, blk.ni, blk.iw, a, blk.nr, blk.rw, c);
    return true;
  };
  for (int k = 0; k < n; ++k) {
    Blk blk;
    if (list[k] < 1 || !blk.fetch(qg::kCTRK, list[k])) continue;
    const int old = blk.I(QGCIPA.JCFTYP);
    if (set_ftyp(list[k], -1)) saved.push_back({list[k], old});
  }
  float chi[4], chit[200], chitz[200];
  BTBEAM(two_d() ? 1 : 2, nused, itrk, nusedz, itrkz, xyz, cov, chi, chit, chitz, ierr);
  // Going backwards matters for a track listed twice: with type 3 the saved values are 3 and then
  // -1, and the reverse order writes -1 first and 3 last.
  for (auto it = saved.rbegin(); it != saved.rend(); ++it) set_ftyp(it->t, it->ftyp);
  if (ierr != 0) beam_spot();
}

void BTBSMC(const float* xyz, const float* f, float* out) {
  // Without a generated vertex the point stays where it is.
  float g[3];
  if (!bt::generated_vertex(g))
    for (int k = 0; k < 3; ++k) g[k] = xyz[k];
  // f scales the distance to the generated point: 1 leaves xyz alone and 0 gives the generated
  // point. For xyz 0.10, g 0.06 and f 0.5 the result is 0.08; f above 1 moves the point further
  // away.
  for (int k = 0; k < 3; ++k) out[k] = xyz[k] + (g[k] - xyz[k]) * (1 - f[k]);
}
