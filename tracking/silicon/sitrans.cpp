// Silicon coordinate transforms: points between a frame and the global
// frame, for a named detector too, and the arithmetic on axis angles
// (folding, orthonormalisation, turns about the frame's own axes and turns
// carried along with a barrel).
#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>

#include "fortran/format.hpp"
#include "framework/framework.hpp"
#include "tracking/silicon/detail/siutil.hpp"

namespace {

using si::detail::find_below;
using zebra::bank::rword;

constexpr double kRad = 0.017453292519943295;
constexpr double kDeg = 57.29577951308232;

using Vec = double[3];

// Unit vector of polar angle th and azimuth ph (radians).
void axis(double th, double ph, double* u) {
  u[0] = std::sin(th) * std::cos(ph), u[1] = std::sin(th) * std::sin(ph), u[2] = std::cos(th);
}

// The three axes (rows u[k]) of six axis angles in degrees.
void axes(const double* ang, double u[3][3]) {
  for (int k = 0; k < 3; ++k) axis(ang[2 * k] * kRad, ang[2 * k + 1] * kRad, u[k]);
}

// The axes of single-precision angles, those of the last angles seen on
// each of a few places kept: a detector's frame is asked for again and
// again, and the same six words give the same axes.
void axes(const float* ang, double u[3][3]) {
  struct Kept {
    bool set = false;
    uint32_t key[6];
    double u[3][3];
  };
  static Kept kept[64];
  uint32_t key[6];
  std::memcpy(key, ang, sizeof key);
  uint32_t h = 0;
  for (uint32_t w : key) h = (h ^ w) * 0x9E3779B1u;
  Kept& k = kept[h >> 26];
  if (k.set && std::memcmp(k.key, key, sizeof key) == 0) {
    std::memcpy(u, k.u, sizeof k.u);
    return;
  }
  double a[6];
  for (int i = 0; i < 6; ++i) a[i] = ang[i];
  axes(a, u);
  k.set = true;
  std::memcpy(k.key, key, sizeof key);
  std::memcpy(k.u, u, sizeof k.u);
}

double dot(const double* a, const double* b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }

void normalise(double* u) {
  const double n = std::sqrt(dot(u, u));
  if (n > 0)
    for (int i = 0; i < 3; ++i) u[i] /= n;
}

double clamp1(double x) { return x > 1 ? 1 : x < -1 ? -1 : x; }

// Polar angle and the azimuth in [0, 180] from the x component, degrees.
void polar(const double* u, double& th, double& ph) {
  th = std::acos(clamp1(u[2]));
  const double s = std::sin(th);
  ph = std::fabs(s) > 1e-6 ? std::acos(clamp1(u[0] / s)) : 0;
  th *= kDeg, ph *= kDeg;
}

// The message of an angle set out of range: text, then three D10.2 fields.
std::string out_of_range(const char* text, double a, double b, double c) {
  return std::string(text) + si::detail::dfield(a) + si::detail::dfield(b) + si::detail::dfield(c);
}

// SIRCHK in double precision.
void fold(const float* ang, double* out) {
  for (int k = 0; k < 6; ++k) {
    double v = std::fmod(std::fabs(double(ang[k])), 360.0);
    if (k % 2 == 0) {
      if (v > 180 && v < 360) v = 360 - v;
    } else if (ang[k] < 0 && v > 0) {
      v = 360 - v;
    }
    out[k] = v;
  }
}

bool theta_bad(const double* a) {
  for (int k = 0; k < 6; k += 2)
    if (a[k] < 0 || a[k] > 180) return true;
  return false;
}
bool phi_bad(const double* a) {
  for (int k = 1; k < 6; k += 2)
    if (a[k] < 0 || a[k] >= 360) return true;
  return false;
}

void orthonormal_out(double* angs, float* angout) {
  double res[6];
  SIOCHK(angs, res);
  for (int k = 0; k < 6; ++k) angout[k] = float(res[k]);
}

// Detector frame: finds barrel, side and detector under SIGE and calls f
// with the detector bank, or warns under the routine's name.
template <class F>
void on_detector(const char* routine, int ibarrel, int ladder, int idet, F f) {
  const int sige = SILINK.I(silk::kSige);
  const int siba = zebra::bank::live(sige) ? find_below(sige, ibarrel) : 0;
  if (!siba) return REPORT(routine, 1, Severity::warning, fortran::format("Unknown barrel number", fortran::I(6, ibarrel)));
  SILINK.I(silk::kSiba) = siba;
  const int sila = si::detail::ladder_below(siba, ladder);
  if (!sila) return REPORT(routine, 2, Severity::warning, fortran::format("Unknown ladder number", fortran::I(6, ladder)));
  SILINK.I(silk::kSila) = sila;
  const int side = find_below(sila, idet);
  if (!side) return REPORT(routine, 3, Severity::warning, fortran::format("Unknown detector number", fortran::I(6, idet)));
  SILINK.I(silk::kSide) = side;
  float cen[3], ang[6];
  for (int k = 0; k < 3; ++k) cen[k] = rword(side, 5 + k);
  for (int k = 0; k < 6; ++k) ang[k] = rword(side, 8 + k);
  f(cen, ang);
}

}  // namespace

void SITRLV(const float* xloc, const float* ang, const float* xcen, float* xglob) {
  double u[3][3];
  axes(ang, u);
  double g[3];
  for (int i = 0; i < 3; ++i) {
    g[i] = xcen[i];
    for (int k = 0; k < 3; ++k) g[i] += double(xloc[k]) * u[k][i];
  }
  for (int i = 0; i < 3; ++i) xglob[i] = float(g[i]);
}

void SITROV(const float* xglob, const float* ang, const float* xcen, float* xloc) {
  double u[3][3];
  axes(ang, u);
  double l[3];
  for (int k = 0; k < 3; ++k) {
    l[k] = 0;
    for (int i = 0; i < 3; ++i) l[k] += (double(xglob[i]) - xcen[i]) * u[k][i];
  }
  for (int k = 0; k < 3; ++k) xloc[k] = float(l[k]);
}

void SILTOO(const float* xloc, int ibarrel, int ladder, int idet, float* xglob) {
  const float in[3] = {xloc[0], xloc[1], xloc[2]};
  xglob[0] = xglob[1] = xglob[2] = 0;
  on_detector("SILTOO", ibarrel, ladder, idet,
              [&](const float* cen, const float* ang) { SITRLV(in, ang, cen, xglob); });
}

void SIOTOL(const float* xglob, int ibarrel, int ladder, int idet, float* xloc) {
  const float in[3] = {xglob[0], xglob[1], xglob[2]};
  xloc[0] = xloc[1] = xloc[2] = 0;
  on_detector("SIOTOL", ibarrel, ladder, idet,
              [&](const float* cen, const float* ang) { SITROV(in, ang, cen, xloc); });
}

void SIRCHK(const float* ang, float* angout) {
  double out[6];
  fold(ang, out);
  for (int k = 0; k < 6; ++k) angout[k] = float(out[k]);
}

void SIOCHK(double* angin, double* angout) {
  constexpr int kMaxPasses = 10;
  int passes = 0;
  for (;;) {
    for (int k = 0; k < 6; ++k) angout[k] = angin[k];
    double u[3][3];
    axes(angin, u);
    for (auto& v : u) normalise(v);
    const double c = dot(u[0], u[1]);
    if (std::fabs(c) <= 1e-5 && std::fabs(dot(u[0], u[2])) <= 1e-5 && std::fabs(dot(u[1], u[2])) <= 1e-5) break;
    ++passes;
    for (int k = 0; k < 6; ++k) angout[k] = 0;
    for (int i = 0; i < 3; ++i) u[1][i] -= c * u[0][i];
    normalise(u[1]);
    const double f = dot(u[0], u[2]), h = dot(u[2], u[1]);
    for (int i = 0; i < 3; ++i) u[2][i] -= h * u[1][i] + f * u[0][i];
    normalise(u[2]);
    for (int k = 0; k < 3; ++k) {
      angout[2 * k] = std::acos(clamp1(u[k][2])) * kDeg;
      double ph = u[k][1] == 0 ? 0 : std::atan2(u[k][1], u[k][0]) * kDeg;
      if (ph < 0) ph += 360;
      angout[2 * k + 1] = ph;
    }
    if (passes >= kMaxPasses) break;
    for (int k = 0; k < 6; ++k) angin[k] = angout[k];
  }
  if ((si::detail::debug(1) || si::detail::debug(2)) && passes > 0)
    REPORT("SIOCHK", 1, Severity::info,
           fortran::format("Angles orthonormalized ", fortran::I(6, passes), " times, max allowed ",
                           fortran::I(6, kMaxPasses)));
}

void SIROTA(float* ang, const float* rot, float* angout) {
  double a[6];
  fold(ang, a);
  for (int k = 0; k < 6; ++k) ang[k] = float(a[k]), angout[k] = 0;
  const double r[3] = {rot[0], rot[1], rot[2]};
  std::string msg;
  if (theta_bad(a)) msg = out_of_range("GEANT theta angles out of range", a[0], a[2], a[4]);
  if (phi_bad(a)) msg = out_of_range("GEANT phi angles out of range", a[1], a[3], a[5]);
  if (std::fabs(r[0]) >= 90 || std::fabs(r[1]) >= 90 || std::fabs(r[2]) >= 90)
    msg = out_of_range("Alignment angles out of range", r[0], r[1], r[2]);
  if (!msg.empty()) REPORT("SIROTA", 1, Severity::warning, msg);

  double u[3][3];
  axes(a, u);
  const double cx = std::cos(r[0] * kRad), sx = std::sin(r[0] * kRad);
  const double cy = std::cos(r[1] * kRad), sy = std::sin(r[1] * kRad);
  const double cz = std::cos(r[2] * kRad), sz = std::sin(r[2] * kRad);
  const double rx[3][3] = {{1, 0, 0}, {0, cx, -sx}, {0, sx, cx}};
  const double ry[3][3] = {{cy, 0, sy}, {0, 1, 0}, {-sy, 0, cy}};
  const double rz[3][3] = {{cz, -sz, 0}, {sz, cz, 0}, {0, 0, 1}};
  double t[3][3] = {}, rr[3][3] = {};
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j)
      for (int k = 0; k < 3; ++k) t[i][j] += rx[i][k] * ry[k][j];
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j)
      for (int k = 0; k < 3; ++k) rr[i][j] += t[i][k] * rz[k][j];
  // New axis j: column j of A R, A's columns being u[k].
  double out[6];
  for (int j = 0; j < 3; ++j) {
    double v[3];
    for (int i = 0; i < 3; ++i) v[i] = u[0][i] * rr[0][j] + u[1][i] * rr[1][j] + u[2][i] * rr[2][j];
    polar(v, out[2 * j], out[2 * j + 1]);
  }
  const double t3 = a[4], p2 = a[3], s = p2 + r[2], d = p2 - r[2];
  bool fx = false, fy = false, fz = false;
  if (t3 >= 0 && t3 < 90) {
    if (p2 >= 0 && p2 < 90) fx = s < 90, fy = s < 0, fz = r[0] > 0 || r[1] > 0;
    else if (p2 >= 90 && p2 < 180) fx = s <= 90, fy = s > 180, fz = r[0] > 0 || r[1] < 0;
    else if (p2 >= 180 && p2 < 270) fx = s > 270, fy = s >= 180, fz = r[0] < 0 || r[1] < 0;
    else if (p2 >= 270 && p2 < 360) fx = s >= 270, fy = s < 360, fz = r[0] < 0 || r[1] > 0;
  } else {
    if (p2 >= 90 && p2 < 180) fx = d > 90;
    else if (p2 >= 180 && p2 < 270) fx = fy = true;
    else if (p2 >= 270 && p2 < 360) fx = d <= 270, fy = true;
  }
  if (fx) out[1] = 360 - out[1];
  if (fy) out[3] = 360 - out[3];
  if (fz) out[5] = 360 - out[5];
  orthonormal_out(out, angout);
  for (int k = 0; k < 3; ++k) {
    if (std::fabs(angout[2 * k]) <= 0.001f || std::fabs(angout[2 * k] - 180) <= 0.001f) angout[2 * k + 1] = 0;
    if (std::fabs(angout[2 * k + 1] - 360) <= 0.001f) angout[2 * k + 1] = 0;
  }
}

void SIROTG(const float* angl, const float* angb, const float* rot, float* angout) {
  for (int k = 0; k < 6; ++k) angout[k] = 0;
  double g1[6], g2[6];
  fold(angl, g1);
  fold(angb, g2);
  std::string msg;
  if (theta_bad(g1)) msg = out_of_range("GEANT 1 theta angles out of range", g1[0], g1[2], g1[4]);
  if (phi_bad(g1)) msg = out_of_range("GEANT 1 phi angles out of range", g1[1], g1[3], g1[5]);
  if (theta_bad(g2)) msg = out_of_range("GEANT 2 theta angles out of range", g2[0], g2[2], g2[4]);
  if (phi_bad(g2)) msg = out_of_range("GEANT 2 phi angles out of range", g2[1], g2[3], g2[5]);
  if (!msg.empty()) REPORT("SIROTA", 1, Severity::warning, msg);

  double a1[3][3], a2[3][3];
  axes(g1, a1);
  axes(g2, a2);
  double out[6];
  for (int j = 0; j < 3; ++j) {
    // Column j of A2 A1: A2 applied to the carried frame's axis j.
    double v[3];
    for (int i = 0; i < 3; ++i) v[i] = a2[0][i] * a1[j][0] + a2[1][i] * a1[j][1] + a2[2][i] * a1[j][2];
    v[2] = clamp1(v[2]);
    polar(v, out[2 * j], out[2 * j + 1]);
  }
  const double t3 = g1[4], p1 = g1[1], p2 = g1[3], s1 = p1 + rot[2], s2 = p2 + rot[2];
  bool fx = false, fy = false, fz = false;
  if (t3 >= 0 && t3 < 90) {
    if (p2 >= 0 && p2 < 90) fx = s2 <= 90, fy = s2 < 0;
    else if (p2 >= 90 && p2 < 180) fx = s2 < 90, fy = s2 > 180;
    else if (p2 >= 180 && p2 < 270) fx = s2 > 270, fy = s2 >= 180;
    else if (p2 >= 270 && p2 < 360) fx = s2 >= 270, fy = s2 <= 360;
    fz = rot[0] > 0;
  } else {
    if (p1 >= 0 && p1 < 90) fx = s1 < 0, fy = true;
    else if (p1 >= 180 && p1 < 270) fx = s1 >= 180;
    else if (p1 >= 270 && p1 < 360) fx = fy = true;
  }
  if (fx) out[1] = 360 - out[1];
  if (fy) out[3] = 360 - out[3];
  if (fz) out[5] = 360 - out[5];
  for (int k = 0; k < 2; ++k)
    if (std::fabs(out[2 * k]) <= 0.001 || std::fabs(out[2 * k] - 180) <= 0.001) out[2 * k + 1] = 0;
  if (std::fabs(out[4]) <= 1e-6 || std::fabs(out[4] - 180) <= 0.001) out[5] = 0;
  orthonormal_out(out, angout);
}
