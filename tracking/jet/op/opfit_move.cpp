// Moving track parameter records along the track, reversing them, turning
// them into helix parameters and back, and comparing and combining two
// descriptions of one track.
#include <cmath>

#include "tracking/jet/op/op_fit.hpp"

namespace {

// Unpacked symmetric 3x3 from the (11, 22, 12, 33, 23, 13) packing.
void unpack3(const float* p, double m[3][3]) {
  m[0][0] = p[0];
  m[1][1] = p[1];
  m[0][1] = m[1][0] = p[2];
  m[2][2] = p[3];
  m[1][2] = m[2][1] = p[4];
  m[0][2] = m[2][0] = p[5];
}

// Only the upper triangle is read, so a product must be made symmetric before it is packed.
void pack3(const double m[3][3], float* p) {
  p[0] = static_cast<float>(m[0][0]);
  p[1] = static_cast<float>(m[1][1]);
  p[2] = static_cast<float>(m[0][1]);
  p[3] = static_cast<float>(m[2][2]);
  p[4] = static_cast<float>(m[1][2]);
  p[5] = static_cast<float>(m[0][2]);
}

// c is cleared while a and b are still being read, so it must be a different array from both.
void mul3(const double a[3][3], const double b[3][3], double c[3][3]) {
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) {
      c[i][j] = 0;
      for (int k = 0; k < 3; ++k) c[i][j] += a[i][k] * b[k][j];
    }
}

}  // namespace

void OPSMOV(float x, float y, const float* par, const float* err, float* errout, int& code) {
  const double k = par[4];
  const double dx = double(x) - par[0], dy = double(y) - par[1];
  // u runs along the direction at the old reference point and v to its left.
  const double u = par[2] * dx + par[3] * dy, v = par[2] * dy - par[3] * dx;
  const double r2 = u * u + v * v, w = 1 - 2 * k * v;
  // The tested value is k times the residual F of the new point. The transport below holds only
  // for a point on or very near the circle, because it uses k*r2 = v to shorten one term.
  if (std::fabs(k * (k * r2 - v)) > 0.02) {
    code = 8;
    return;
  }
  // The packing is distance, angle, their covariance, k, angle with k, distance with k. To first
  // order the new distance error is w*d - u*p - r2*k and the new angle error is 4*u*k*k*d + w*p +
  // 2*u*k, where the last k stands for its error; k itself keeps its error. The products of these
  // rows give the six terms.
  const double dd = err[0], pp = err[1], dp = err[2], kk = err[3], pk = err[4], dk = err[5];
  const double k2 = k * k, u2 = u * u;
  const double o[6] = {
      w * w * dd + u2 * pp + r2 * r2 * kk - 2 * u * w * dp - 2 * w * r2 * dk + 2 * u * r2 * pk,
      16 * u2 * k2 * k2 * dd + w * w * pp + 4 * u2 * kk + 8 * u * w * k2 * dp + 16 * u2 * k2 * dk + 4 * u * w * pk,
      4 * u * w * k2 * dd - u * w * pp - 2 * u * r2 * kk + (w * w - 4 * u2 * k2) * dp + 2 * u * (1 - 4 * k * v) * dk -
          (2 * u2 + w * r2) * pk,
      kk,
      4 * u * k2 * dk + w * pk + 2 * u * kk,
      w * dk - u * pk - r2 * kk};
  // Results go through o, so err and errout may be the same array.
  for (int j = 0; j < 6; ++j) errout[j] = static_cast<float>(o[j]);
  code = 0;
}

void OPZMOV(float s, const float* zpar, const float* zerr, float* zparout, float* zerrout, int& code) {
  // The slope is the quotient of zpar[2] and zpar[1], so a vanishing or negative zpar[1] is
  // refused before anything is written.
  if (zpar[1] < 1e-6f) {
    code = 8;
    return;
  }
  const double t = double(zpar[2]) / zpar[1];
  const double z0 = zpar[0] + s * t;
  // The slope error grows into z with the arc length. Errors (1, 0.01, 0) moved by s = 10 become
  // (2, 0.01, 0.1).
  const double e[3] = {zerr[0] + 2.0 * s * zerr[2] + double(s) * s * zerr[1], zerr[1], zerr[2] + double(s) * zerr[1]};
  zparout[0] = static_cast<float>(z0);
  zparout[1] = zpar[1];
  zparout[2] = zpar[2];
  for (int j = 0; j < 3; ++j) zerrout[j] = static_cast<float>(e[j]);
  code = 0;
}

// The result is the point of the circle closest to the origin, and s is the signed arc from the
// old reference point to it. parout must not be par, since par is read again for s after parout is
// written.
void OPSCLO(const float* par, float* parout, float& s, int& code) {
  float p[5];
  int ic = 0;
  OPSREF(0.f, 0.f, par, p, ic);
  if (ic == 8) {
    // The origin is far from the circle: go through the centre.
    const double k = par[4];
    if (k == 0) {
      code = 8;
      return;
    }
    const double r = 1 / (2 * k);
    // From the centre, a step of one radius towards the origin gives the closest point. With k =
    // 0.005, reference (0, -150) and direction (1, 0), the centre is (0, -50), so the new point is
    // (0, 50) with direction (-1, 0).
    const double cx = par[0] - par[3] * r, cy = par[1] + par[2] * r;
    const double cn = std::sqrt(cx * cx + cy * cy);
    // With the centre at the origin every point of the circle is equally close, so the old
    // reference point is kept.
    if (cn < 1e-4) {
      for (int j = 0; j < 5; ++j) p[j] = par[j];
    } else {
      const double ar = std::fabs(r);
      p[0] = static_cast<float>(cx - ar * cx / cn);
      p[1] = static_cast<float>(cy - ar * cy / cn);
      // The sign of r decides the direction, so that the centre stays on the same side of the
      // track and k keeps its sign.
      p[2] = static_cast<float>(r > 0 ? cy / cn : -cy / cn);
      p[3] = static_cast<float>(r > 0 ? -cx / cn : cx / cn);
      p[4] = par[4];
    }
  }
  const double n2 = double(p[2]) * p[2] + double(p[3]) * p[3];
  // Small rounding errors in the direction length are scaled away; a length squared more than 0.01
  // off one means the input was not a unit direction.
  if (std::fabs(1 - n2) > 1e-5) {
    if (std::fabs(1 - n2) > 0.01) {
      code = 8;
      return;
    }
    const double n = std::sqrt(n2);
    p[2] = static_cast<float>(p[2] / n);
    p[3] = static_cast<float>(p[3] / n);
  }
  for (int j = 0; j < 5; ++j) parout[j] = p[j];
  OPAREF(p[0], p[1], par, s, code);
}

void OPTCLO(const float* par, const float* zpar, const float* err, const float* zerr, float* parout,
            float* zparout, float* errout, float* zerrout, float& s, int& code) {
  OPSCLO(par, parout, s, code);
  if (code > 3) {
    code = 8;
    return;
  }
  // The order matters: OPSCLO supplies the new point for the error transport and the arc length
  // for the z step. par must stay unchanged until OPSMOV has read it, and a failure can leave
  // earlier outputs already filled.
  OPSMOV(parout[0], parout[1], par, err, errout, code);
  if (code > 3) {
    code = 8;
    return;
  }
  OPZMOV(s, zpar, zerr, zparout, zerrout, code);
  if (code > 3) code = 8;
}

// Reversal changes the sign of the distance, of k and of the z slope, but an angle error keeps its
// sign. Covariances with one sign-changing member therefore flip, while the distance with k term
// has two and stays. Calling this twice restores the input.
void OPTFLI(float* par, float* zpar, float* err, float* zerr) {
  par[2] = -par[2];
  par[3] = -par[3];
  par[4] = -par[4];
  zpar[2] = -zpar[2];
  err[2] = -err[2];
  err[4] = -err[4];
  zerr[2] = -zerr[2];
}

void OPTORI(const float* par, const float* zpar, const float* err, const float* zerr, float* helix, float* hcov,
            int& code) {
  const double x0 = par[0], y0 = par[1], c = par[2], sn = par[3];
  // The helix form has no room for a free reference point, so the record must already stand at the
  // closest approach to the origin, with both direction pairs of unit length. The last limit
  // scales with the coordinates, and a reference point at the origin passes.
  if (std::fabs(c * c + sn * sn - 1) > 1e-4 ||
      std::fabs(double(zpar[1]) * zpar[1] + double(zpar[2]) * zpar[2] - 1) > 1e-4 ||
      std::fabs(x0 * c + y0 * sn) > 1e-4 * (std::fabs(x0) + std::fabs(y0))) {
    code = 8;
    return;
  }
  double phi = std::atan2(sn, c);
  if (phi < 0) phi += 6.2831855;
  helix[0] = par[4];
  helix[1] = static_cast<float>(phi);
  helix[2] = static_cast<float>(c * y0 - sn * x0);
  helix[3] = static_cast<float>(double(zpar[2]) / zpar[1]);
  helix[4] = zpar[0];
  // hcov is a lower triangle in the order of helix. helix[2] counts positive to the left of the
  // direction but the distance in err to the right, hence the two minus signs. The circle and z
  // fits share no covariance, so those entries are zero.
  const float h[15] = {err[3], err[4], err[1], -err[5], -err[2], err[0], 0, 0, 0, zerr[1], 0, 0, 0, zerr[2], zerr[0]};
  for (int j = 0; j < 15; ++j) hcov[j] = h[j];
}

void OPSORI(const float* par, const float* zpar, const float* err, const float* zerr, float* helix, float* hcov,
            int& code) {
  float p[5], zp[3], e[6], ze[3], s = 0;
  OPTCLO(par, zpar, err, zerr, p, zp, e, ze, s, code);
  if (code > 3) {
    code = 8;
    return;
  }
  // Let the direction of motion point from the origin along the points.
  if (e[2] < 0) OPTFLI(p, zp, e, ze);
  OPTORI(p, zp, e, ze, helix, hcov, code);
  if (code > 3) code = 8;
}

void OPFORI(const float* helix, const float* hcov, float* par, float* zpar, float* err, float* zerr) {
  const double phi = helix[1], d0 = helix[2], t = helix[3];
  const double sn = std::sin(phi), c = std::cos(phi);
  // This inverts OPTORI: the reference point lies at helix[2] along the left-hand normal (-sn, c).
  // The covariances between circle and z terms in hcov are not carried over.
  par[0] = static_cast<float>(-d0 * sn);
  par[1] = static_cast<float>(d0 * c);
  par[2] = static_cast<float>(c);
  par[3] = static_cast<float>(sn);
  par[4] = helix[0];
  const double q = std::sqrt(1 + t * t);
  zpar[0] = helix[4];
  zpar[1] = static_cast<float>(1 / q);
  zpar[2] = static_cast<float>(t / q);
  const float e[6] = {hcov[5], hcov[2], -hcov[4], hcov[0], hcov[1], -hcov[3]};
  for (int j = 0; j < 6; ++j) err[j] = e[j];
  zerr[0] = hcov[14];
  zerr[1] = hcov[9];
  zerr[2] = hcov[13];
}

void OPSDIF(const float* par1, const float* par2, float* dp, float* par2out, int& code) {
  float d = 0, dir[2] = {0, 0};
  OPSCLS(par1[0], par1[1], par2, d, dir, code);
  // OPSCLS gives 0, 1 or 8 here, so this leaves only on 8, with dp and par2out untouched.
  if (code >= 2) return;
  const double c1 = par1[2], s1 = par1[3];
  const double f = c1 * dir[0] + s1 * dir[1];
  // f is the cosine between the two directions at the closest point. Beyond 0.5 either way the
  // tracks are within 60 degrees of parallel or antiparallel; between these limits they are not
  // comparable.
  if (f > 0.5) {
    code = 0;
    dp[0] = -d;
    dp[1] = static_cast<float>(c1 * dir[1] - s1 * dir[0]);
    dp[2] = par2[4] - par1[4];
  } else if (f < -0.5) {
    code = 1;
    // For opposite directions the second track is taken as reversed, which flips its distance,
    // direction and k. par2out still keeps its own direction.
    dp[0] = d;
    dp[1] = static_cast<float>(s1 * dir[0] - c1 * dir[1]);
    dp[2] = -par2[4] - par1[4];
  } else {
    code = 8;
    return;
  }
  par2out[0] = par1[0] - d * dir[1];
  par2out[1] = par1[1] + d * dir[0];
  par2out[2] = dir[0];
  par2out[3] = dir[1];
  par2out[4] = par2[4];
}

void OPSMAT(const float* dp, int mode, const float* err1, const float* err2, float* winv, float& chi2, int& code) {
  if (mode != 0 && mode != 1) {
    code = 8;
    return;
  }
  float s[6];
  for (int j = 0; j < 6; ++j) s[j] = err1[j] + err2[j];
  if (mode == 1) {
    // A reversed second track has these two covariances with the opposite sign, as in OPTFLI.
    s[2] = err1[2] - err2[2];
    s[4] = err1[4] - err2[4];
  }
  OPINV3(s, winv, code);
  if (code == 8) return;
  double w[3][3];
  unpack3(winv, w);
  double c = 0;
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) c += double(dp[i]) * w[i][j] * dp[j];
  chi2 = static_cast<float>(c);
  // Passing the mode back as the code keeps the relative direction available for OPSADD.
  code = mode;
}

void OPSADD(const float* par1, const float* dp, int mode, const float* err1, const float* err2, const float* winv,
            float* parout, float* errout, int& code) {
  if (mode != 0 && mode != 1) {
    code = 8;
    return;
  }
  float e2[6];
  for (int j = 0; j < 6; ++j) e2[j] = err2[j];
  if (mode == 1) {
    e2[2] = -e2[2];
    e2[4] = -e2[4];
  }
  double a[3][3], w[3][3], b[3][3], g[3][3], o[3][3];
  unpack3(err1, a);
  unpack3(winv, w);
  unpack3(e2, b);
  // g is the gain err1 * winv. The result is track 1 plus g times dp, and its error matrix is err1
  // * winv * err2; for two equal matrices that is half of either.
  mul3(a, w, g);
  double q[3];
  for (int i = 0; i < 3; ++i) q[i] = g[i][0] * dp[0] + g[i][1] * dp[1] + g[i][2] * dp[2];
  const double c1 = par1[2], s1 = par1[3];
  const double q2 = q[1] * q[1];
  // q[1] is the sine of the rotation and this is the series of sqrt(1 - q2), which needs no root
  // of a possibly negative number. For q[1] = 0.1 it gives 0.994987.
  const double cosd = 1 - q2 / 2 - q2 * q2 / 8 - q2 * q2 * q2 / 16;
  double x0 = par1[0] + q[0] * s1, y0 = par1[1] - q[0] * c1;
  double c = c1 * cosd - s1 * q[1], sn = s1 * cosd + c1 * q[1];
  double k = par1[4] + q[2];
  mul3(g, b, o);
  // The product is symmetric up to rounding; take its mean.
  for (int i = 0; i < 3; ++i)
    for (int j = i + 1; j < 3; ++j) o[i][j] = o[j][i] = 0.5 * (o[i][j] + o[j][i]);
  pack3(o, errout);
  // The combined record is kept with k not negative, so a negative sum reverses direction and
  // covariances together.
  if (k < 0) {
    k = -k;
    c = -c;
    sn = -sn;
    errout[2] = -errout[2];
    errout[4] = -errout[4];
  }
  parout[0] = static_cast<float>(x0);
  parout[1] = static_cast<float>(y0);
  parout[2] = static_cast<float>(c);
  parout[3] = static_cast<float>(sn);
  parout[4] = static_cast<float>(k);
  // Codes 0 and 1 mean that the result runs along track 1, 2 and 3 that it runs against it. In 1
  // and 2 track 2 is opposite to track 1. OPZADD takes this code as its mode.
  code = (c1 * c + s1 * sn >= 0) ? mode : (mode == 0 ? 3 : 2);
}

void OPZADD(const float* zpar1, const float* zpar2, int mode, const float* zerr1, const float* zerr2,
            float* zparout, float* zerrout, float& chi2, int& code) {
  if (zpar1[1] < 1e-6f || zpar2[1] < 1e-6f) {
    code = 8;
    return;
  }
  double t1 = double(zpar1[2]) / zpar1[1], t2 = double(zpar2[2]) / zpar2[1], c2 = zerr2[2];
  // Modes 1 and 2 turn track 2 into the direction of track 1, so its slope and covariance change
  // sign before the comparison.
  if (mode == 1 || mode == 2) {
    t2 = -t2;
    c2 = -c2;
  } else if (mode != 0 && mode != 3) {
    code = 8;
    return;
  }
  const float s[3] = {zerr1[0] + zerr2[0], zerr1[1] + zerr2[1], static_cast<float>(zerr1[2] + c2)};
  float si[3];
  OPINV2(s, si, code);
  if (code == 8) return;
  // The z values are subtracted as they stand, so both records must refer to the same point along
  // the track.
  const double dz = double(zpar2[0]) - zpar1[0], dt = t2 - t1;
  chi2 = static_cast<float>(dz * dz * si[0] + dt * dt * si[1] + 2 * dz * dt * si[2]);
  // G = ZERR1 SINV.
  const double a11 = zerr1[0], a22 = zerr1[1], a12 = zerr1[2];
  const double g11 = a11 * si[0] + a12 * si[2], g12 = a11 * si[2] + a12 * si[1];
  const double g21 = a12 * si[0] + a22 * si[2], g22 = a12 * si[2] + a22 * si[1];
  const double z0 = zpar1[0] + g11 * dz + g12 * dt;
  const double t = t1 + g21 * dz + g22 * dt;
  const double cosl = 1 / std::sqrt(1 + t * t);
  double sinl = t * cosl;
  const double b11 = zerr2[0], b22 = zerr2[1], b12 = c2;
  double e3 = g11 * b12 + g12 * b22;
  zerrout[0] = static_cast<float>(g11 * b11 + g12 * b12);
  zerrout[1] = static_cast<float>(g21 * b12 + g22 * b22);
  // The sum was formed in the direction of track 1; in modes 2 and 3 the combined circle runs the
  // other way, so the slope and its covariance follow it.
  if (mode == 2 || mode == 3) {
    sinl = -sinl;
    e3 = -e3;
  }
  zerrout[2] = static_cast<float>(e3);
  zparout[0] = static_cast<float>(z0);
  zparout[1] = static_cast<float>(cosl);
  zparout[2] = static_cast<float>(sinl);
  code = 0;
}
