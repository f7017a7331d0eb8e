// Space points of hits: the wire geometry with sag, twist and Lorentz
// angle in the master and the sector frame with their derivatives, the
// stored point and error matrix of a hit bank, and the track-angle shift.
#include <bit>
#include <cmath>
#include <cstdint>

#include "libs/qw.hpp"
#include "tracking/cv/detail/cvutil.hpp"

namespace {

using namespace cv::detail;

struct Vec {
  double x, y, z;
};

// CVHXYZ's checks and the wire's constants; false after its message.
// `plain` tells that the call said nothing and built nothing, so that a
// call again with iflag >= 0 would find the same constants silently.
// Quiet, it says and builds nothing: false wherever CVHXYZ would speak.
template <bool kQuiet = false>
[[gnu::always_inline]] inline bool wire_constants(int s, int w, int iflag, cv::WireConstants& c, bool& plain) {
  plain = false;
  if (!live_kept(L(cvl::LCVCT))) {
    if (kQuiet) return false;
    report("CVHXYZ", 1, Severity::error, not_found(0));
    CVKILL(2);
    return false;
  }
  bool rebuilt = false;
  if (!live_kept(L(cvl::LCVCS)) || !live_kept(L(cvl::LCVCW))) {
    if (kQuiet) return false;
    report("CVHXYZ", 3, Severity::warning, "LCVCS or LCVCW zero - CVCASW called to create them");
    CVCASW();
    rebuilt = true;
  }
  // Unless the wire geometry was just built, CVCT is the live bank checked
  // above: its group links are read directly and each group bank checked once.
  const int lct = L(cvl::LCVCT);
  auto group_of = [&](int g) { return rebuilt ? group(g) : (g <= IQ(lct - 3) ? LQ(lct - g) : 0); };
  const int lg9 = group_of(9);
  const bool live9 = live_kept(lg9);
  const int type9 = live9 ? IQ(lg9 + 1) : 0;
  if (!live9 || type9 < 1 || type9 > 5) {
    if (kQuiet) return false;
    report("CVHXYZ", 1, Severity::error, not_found(lg9));
    CVKILL(2);
    return false;
  }
  const int lcs = L(cvl::LCVCS), lcw = L(cvl::LCVCW);
  // Both were found live above unless the geometry was just rebuilt.
  const ParRow rs = rebuilt ? ParRow(lcs, s, w) : ParRow(lcs, s, w, ParRow::kLive);
  const ParRow rw = rebuilt ? ParRow(lcw, s, w) : ParRow(lcw, s, w, ParRow::kLive);
  c.cosf = rs(2), c.sinf = rs(3), c.tau = rs(4), c.rm = rs(5), c.cosb = rs(6), c.sinb = rs(7);
  c.xc = rw(1), c.yc = rw(2), c.ca = rw(4), c.sa = rw(5), c.dxdz = rw(6), c.dydz = rw(7);
  c.sfl = rw(8), c.cfl = rw(9), c.hl = rw(10);
  const bool one = IQ(lg9 + 2) == 1;
  if (one) {
    c.s0 = ParRow(lg9, s, w, ParRow::kLive)(1);
  } else {
    if (kQuiet) return false;
    report("CVHXYZ", 2, Severity::warning, fortran::format("Number of parameters =", fortran::I(5, IQ(lg9 + 2)), " not supported"));
  }
  if (iflag < 0) {
    const int lg5 = group_of(5);
    const bool live5 = live_kept(lg5);
    const int type5 = live5 ? IQ(lg5 + 1) : 0;
    if (!live5 || type5 < 1 || type5 > 5) {
      if (kQuiet) return false;
      report("CVHXYZ", 1, Severity::error, not_found(lg5));
      CVKILL(2);
      return false;
    }
    const ParRow r5(lg5, s, w, ParRow::kLive);
    for (int k = 1; k <= 6; ++k) c.m[k] = r5(k);
  }
  plain = !rebuilt && one;
  return true;
}

// The wire at z: its sag, twist and the unit vectors of the sag and the
// drift direction with their z derivatives, which do not depend on the
// drift distance.
struct Frame {
  double z, sag, dsag;
  Vec u, du, v, dv;
};

[[gnu::always_inline]] inline void wire_frame(const cv::WireConstants& wc, double z, Frame& f) {
  const double cosf = wc.cosf, sinf = wc.sinf, tau = wc.tau;
  const double ca = wc.ca, sa = wc.sa;
  const double sfl = wc.sfl, cfl = wc.cfl, hl = wc.hl, s0 = wc.s0;
  const double zl = hl != 0 ? z / hl : 0;
  f.z = z;
  f.sag = s0 * (1 - zl * zl);
  f.dsag = hl != 0 ? -2 * z * s0 / (hl * hl) : 0;
  // No twist at the wire's centre or none at all: the angle is a signed
  // zero, whose cosine is 1 and sine itself.
  const double phi = tau * zl == 0 ? tau * zl : std::atan(tau * zl);
  const double c = phi == 0 ? 1.0 : std::cos(phi), sn = phi == 0 ? phi : std::sin(phi);
  const double dphi = hl != 0 ? tau * c * c / hl : 0;
  const double nn = std::sqrt(ca * ca + sa * sa * c * c);
  const double dn = nn > 0 ? -sa * sa * c * sn * dphi / nn : 0;
  // Unit vector at azimuth (F + delta + phi) and its z derivative.
  auto unit = [&](double cd, double sd, Vec& u, Vec& du) {
    const double sa_ = sd * c + cd * sn, ca_ = cd * c - sd * sn;  // sin and cos of the angle
    u = {-ca * sa_ / nn, ca * ca_ / nn, -sa * c / nn};
    du = {-ca * ca_ * dphi / nn - u.x * dn / nn, -ca * sa_ * dphi / nn - u.y * dn / nn,
          sa * sn * dphi / nn - u.z * dn / nn};
  };
  unit(cosf, sinf, f.u, f.du);
  unit(cfl, sfl, f.v, f.dv);
}

// The point of drift distance d on the wire at the frame's z and its
// derivatives, in the master frame (iflag < 0) or the sector frame.
[[gnu::always_inline]] inline void frame_point(const cv::WireConstants& wc, const Frame& f, int iflag, double d,
                                               float* xyz, float* der) {
  const double cosf = wc.cosf, sinf = wc.sinf, rm = wc.rm, cosb = wc.cosb, sinb = wc.sinb;
  const double xc = wc.xc, yc = wc.yc, dxdz = wc.dxdz, dydz = wc.dydz;
  const double z = f.z, sag = f.sag, dsag = f.dsag;
  const Vec &u = f.u, &du = f.du, &v = f.v, &dv = f.dv;
  const Vec p = {xc + z * dxdz + sag * u.x + d * v.x, yc + z * dydz + sag * u.y + d * v.y, z + sag * u.z + d * v.z};
  const Vec pd = v;
  const Vec pz = {dxdz + dsag * u.x + sag * du.x + d * dv.x, dydz + dsag * u.y + sag * du.y + d * dv.y,
                  1 + dsag * u.z + sag * du.z + d * dv.z};
  Vec out, od, oz;
  if (iflag >= 0) {
    auto rot = [&](const Vec& a, double shift) {
      const double t = a.y * cosf - a.x * sinf;
      return Vec{a.y * sinf + a.x * cosf - shift, cosb * t - a.z * sinb, a.z * cosb + sinb * t};
    };
    out = rot(p, rm), od = rot(pd, 0), oz = rot(pz, 0);
  } else {
    const double* m = wc.m;
    auto rot = [&](const Vec& a, bool shift) {
      return Vec{a.x + a.y * m[4] - a.z * m[5] + (shift ? m[1] : 0), a.y - a.x * m[4] + a.z * m[6] + (shift ? m[2] : 0),
                 a.z + a.x * m[5] - a.y * m[6] + (shift ? m[3] : 0)};
    };
    out = rot(p, true), od = rot(pd, false), oz = rot(pz, false);
  }
  xyz[0] = static_cast<float>(out.x), xyz[1] = static_cast<float>(out.y), xyz[2] = static_cast<float>(out.z);
  const double dd[6] = {od.x, oz.x, od.y, oz.y, od.z, oz.z};
  for (int k = 0; k < 6; ++k) der[k] = static_cast<float>(dd[k]);
}

// The point of drift distance dz[0] at z dz[1] on the wire and its
// derivatives, in the master frame (iflag < 0) or the sector frame.
[[gnu::always_inline]] inline void wire_point(const cv::WireConstants& wc, int iflag, const float* dz, float* xyz, float* der) {
  Frame f;
  wire_frame(wc, dz[1], f);
  frame_point(wc, f, iflag, dz[0], xyz, der);
}

// CVHXYZ's point and derivatives; false after its message, the outputs
// then untouched.
bool wire_xyz(int s, int w, int iflag, const float* dz, float* xyz, float* der) {
  cv::WireConstants c;
  bool plain = false;
  if (!wire_constants(s, w, iflag, c, plain)) return false;
  wire_point(c, iflag, dz, xyz, der);
  return true;
}

// The wire of the last hit of the running calibration pass that found its
// constants silently, with its frames at the hit's z and at 0.
struct LastWire {
  uint64_t pass = 0, shape = 0;
  int s = 0, w = 0;
  float z = 0;
  cv::WireConstants c;
  Frame at_z, at_0;
};
uint64_t g_pass = 0;
bool g_in_pass = false;
LastWire g_last;

}  // namespace

namespace cv::detail {
HitPass::HitPass() {
  ++g_pass;
  g_in_pass = true;
}
HitPass::~HitPass() { g_in_pass = false; }
uint64_t running_pass() { return g_in_pass ? g_pass : 0; }
bool quiet_wire(int s, int w, cv::WireConstants& c) {
  bool plain = false;
  return wire_constants<true>(s, w, -1, c, plain) && plain;
}
void master_point(const cv::WireConstants& c, const float* dz, float* xyz, float* der) {
  wire_point(c, -1, dz, xyz, der);
}
bool master_point(int s, int w, const float* dz, float* xyz, float* der) { return wire_xyz(s, w, -1, dz, xyz, der); }
}  // namespace cv::detail

void CVHXYZ(int s, int w, int iflag, const float* dz, float* xyz, float* der) { wire_xyz(s, w, iflag, dz, xyz, der); }

void CVHMRS(int l, int istep) {
  if (!live_kept<10>(l)) {
    report("CVHMRS", 1, Severity::error, "CVHD Link less or equal zero");
    CVKILL(2);
    return;
  }
  const int s = IQ(l + 3) / 10000, w = (IQ(l + 3) / 100) % 100;
  float dz[2] = {Q(l + 22), Q(l + 18)}, xyz[3] = {}, der[6] = {};
  float dl[2] = {Q(l + 22), 0.0f};
  // The wire's constants serve both points: a first call that said nothing
  // and built nothing leaves the second the same constants.
  LastWire& last = g_last;
  const uint64_t pass = running_pass();
  const bool again = pass != 0 && last.pass == pass && last.shape == zebra::store_generation && last.s == s &&
                     last.w == w && std::bit_cast<uint32_t>(last.z) == std::bit_cast<uint32_t>(dz[1]);
  cv::WireConstants wc;
  bool plain = false;
  if (again) {
    plain = true;
    frame_point(last.c, last.at_z, -1, dz[0], xyz, der);
  } else if (wire_constants(s, w, -1, wc, plain)) {
    Frame f;
    wire_frame(wc, dz[1], f);
    frame_point(wc, f, -1, dz[0], xyz, der);
    if (plain && pass != 0) {
      last.pass = pass, last.shape = zebra::store_generation, last.s = s, last.w = w, last.z = dz[1];
      last.c = wc, last.at_z = f;
      wire_frame(wc, dl[1], last.at_0);
    }
  }
  for (int k = 0; k < 3; ++k) Q(l + 6 + k) = xyz[k];
  const double sd = double(Q(l + 23)) * Q(l + 23), sz = double(Q(l + 19)) * Q(l + 19);
  const double a = der[0], b = der[1], c = der[2], e = der[3], f = der[4], g = der[5];
  const double cov[6] = {a * a * sd + b * b * sz, a * c * sd + b * e * sz, c * c * sd + e * e * sz,
                         a * f * sd + b * g * sz, c * f * sd + e * g * sz, f * f * sd + g * g * sz};
  for (int k = 0; k < 6; ++k) Q(l + 9 + k) = static_cast<float>(cov[k]);
  if (again) {
    frame_point(last.c, last.at_0, 1, dl[0], xyz, der);
  } else if (plain) {
    wire_point(wc, 1, dl, xyz, der);
  } else {
    CVHXYZ(s, w, 1, dl, xyz, der);
  }
  Q(l + 24) = xyz[0];
  Q(l + 25) = xyz[1];
  Q(l + 26) = Q(l + 18);
  set_step(l, istep);
}

void CVHTAC(float drift, const float* xyz, const float* der, const float* helix, float* dxyz) {
  dxyz[0] = dxyz[1] = dxyz[2] = 0;
  const int lct = cvct();
  if (!live_kept(lct)) {
    report("CVHTAC", 1, Severity::warning, " No CV calibration structure present");
    return;
  }
  const int lg = 21 <= IQ(lct - 3) ? LQ(lct - 21) : 0;  // CVCT was found live
  if (nl_kept(lct) < 21 || lg == 0) {
    if (!simulated() && !gState.htac_told) {
      report("CVHTAC", 2, Severity::warning, " Track angle correction not defined ");
      gState.htac_told = true;
    }
    return;
  }
  if (!gvalid(lg)) {
    report("CVHTAC", 3, Severity::error, " Problem with calibration structure ");
    return;
  }
  const double dmax = par(lg, 1, 1, 1);
  auto norm = [](Vec a) {
    const double n = std::sqrt(a.x * a.x + a.y * a.y + a.z * a.z);
    return n > 0 ? Vec{a.x / n, a.y / n, a.z / n} : a;
  };
  const Vec u = norm({der[0], der[2], der[4]}), wv = norm({der[1], der[3], der[5]});
  const Vec n = norm({u.y * wv.z - u.z * wv.y, u.z * wv.x - u.x * wv.z, u.x * wv.y - u.y * wv.x});
  float x[6] = {};
  int code = 0;
  QWEXRD(xyz[0] * xyz[0] + xyz[1] * xyz[1], 1.0e6f, helix, x, code);
  const Vec t = {x[3], x[4], x[5]};
  const double th = std::atan2(t.x * u.x + t.y * u.y + t.z * u.z, t.x * n.x + t.y * n.y + t.z * n.z);
  const double a = std::min(std::fabs(static_cast<double>(drift)), dmax);
  const double sg = drift < 0 ? -1 : 1;
  const double k1 = a * (std::fabs(std::cos(th)) - 1), k2 = -a * std::sin(th);
  dxyz[0] = static_cast<float>(sg * (k1 * u.x + k2 * n.x));
  dxyz[1] = static_cast<float>(sg * (k1 * u.y + k2 * n.y));
  dxyz[2] = static_cast<float>(sg * (k1 * u.z + k2 * n.z));
}
