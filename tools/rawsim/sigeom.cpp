// The silicon wafers of the raw simulation: two barrels of ladders per
// detector configuration, r-phi sides and (later configurations) z sides,
// moved by the default barrel alignment of the experiment.
#include <algorithm>
#include <cmath>

#include "tools/rawsim/si.hpp"

namespace rawsim::si {

namespace {

// Used for angles converted in the helpers below; the Geometry constructor has its own
// single-precision factors.
constexpr double kDeg = 0.017453292519943295;

Vec3 add(const Vec3 &a, const Vec3 &b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
Vec3 sub(const Vec3 &a, const Vec3 &b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
Vec3 mul(double s, const Vec3 &a) { return {s * a.x, s * a.y, s * a.z}; }
double dot(const Vec3 &a, const Vec3 &b) { return a.x * b.x + a.y * b.y + a.z * b.z; }

using Mat = std::array<std::array<double, 3>, 3>;
Vec3 turn(const Mat &m, const Vec3 &v) {
  return {m[0][0] * v.x + m[0][1] * v.y + m[0][2] * v.z, m[1][0] * v.x + m[1][1] * v.y + m[1][2] * v.z,
          m[2][0] * v.x + m[2][1] * v.y + m[2][2] * v.z};
}
Mat product(const Mat &a, const Mat &b) {
  Mat r{};
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j)
      for (int k = 0; k < 3; ++k) r[i][j] += a[i][k] * b[k][j];
  return r;
}
// A turn about the frame's own x, then y, then z axes (degrees).
Mat rotation(double rx, double ry, double rz) {
  double a = rx * kDeg, b = ry * kDeg, c = rz * kDeg;
  Mat x{{{1, 0, 0}, {0, std::cos(a), -std::sin(a)}, {0, std::sin(a), std::cos(a)}}};
  Mat y{{{std::cos(b), 0, std::sin(b)}, {0, 1, 0}, {-std::sin(b), 0, std::cos(b)}}};
  Mat z{{{std::cos(c), -std::sin(c), 0}, {std::sin(c), std::cos(c), 0}, {0, 0, 1}}};
  return product(product(x, y), z);
}

// The configuration's numbers (lengths in cm).
struct Numbers {
  int sides[2];
  double radius[2], half_length;
  double det_half_thickness;
  double rphi_radius[2], zside_radius[2];  // detector radii of the two sides (periods 2, 3)
  double tilt[2];
  double z0, zstep;
};

// p indexes the table and must be 1 to 3. The row is copied, so the changes below never reach the
// static table.
Numbers numbers(int p, bool e7) {
  static const Numbers kPeriod[3] = {
      {{11, 14}, {6.085, 7.515}, 16.0, 0.015, {0, 0}, {0, 0}, {0, 0}, -6.025, 6.025},
      {{22, 28}, {0, 0}, 16.0, 0.0125, {6.054, 7.546}, {6.0825, 7.5175}, {0, 0}, -6.045, 6.045},
      {{48, 60}, {0, 0}, 9.0, 0.0125, {6.0352, 7.3942}, {6.0652, 7.3642}, {5.5, 7.5}, -12.09, 6.045}};
  Numbers n = kPeriod[p - 1];
  // From period 2 the barrel radius is the mean of its two sides' radii.
  if (p > 1)
    for (int b = 0; b < 2; ++b) n.radius[b] = 0.5 * (n.rphi_radius[b] + n.zside_radius[b]);
  // The three long-ladder detectors then sit at z = -6.045, 0 and 6.045 instead of -12.09, -6.045
  // and 0.
  if (p == 3 && e7) n.z0 = -6.045;
  return n;
}

// xfirst is the coordinate of channel ich0, and the strips run from there by sign * pitch. On
// r-phi sides channels 4 to 632 cover -1.57 to 1.57; on z sides channels 28 to 611 run down from
// 2.915 to -2.915. Changing pitch, nstrip or ich0 alone breaks this symmetry about the wafer
// centre.
Readout readout(bool zside) {
  Readout r;
  if (!zside) {
    r.nstrip = 629, r.pitch = 0.005, r.ich0 = 4, r.sign = 1;
    r.xfirst = -1.575 + r.pitch;
    r.lo = -1.575, r.hi = 1.575, r.zlo = -2.936, r.zhi = 2.914;
  } else {
    r.nstrip = 584, r.pitch = 0.01, r.ich0 = 28, r.sign = -1;
    r.xfirst = 2.925 - r.pitch;
    r.lo = -2.925, r.hi = 2.925, r.zlo = -1.586, r.zhi = 1.564;  // zlo/zhi: local x
  }
  return r;
}

}  // namespace

Vec3 Frame::to_global(const Vec3 &l) const {
  return add(c, add(mul(l.x, u[0]), add(mul(l.y, u[1]), mul(l.z, u[2]))));
}
// Projecting on the axes inverts to_global only because u is orthonormal; whatever changes u has
// to keep it so.
Vec3 Frame::to_local(const Vec3 &g) const {
  Vec3 d = sub(g, c);
  return {dot(d, u[0]), dot(d, u[1]), dot(d, u[2])};
}
Vec3 Frame::dir_to_local(const Vec3 &d) const { return {dot(d, u[0]), dot(d, u[1]), dot(d, u[2])}; }

std::array<double, 6> Frame::angles() const {
  std::array<double, 6> a{};
  for (int k = 0; k < 3; ++k) {
    const Vec3 &v = u[static_cast<size_t>(k)];
    // Rounding can leave v.z just beyond 1, where acos gives NaN, hence the clamp. An axis along z
    // has no azimuth, so its phi is set to 0.
    double th = std::acos(std::clamp(v.z, -1.0, 1.0)) / kDeg;
    double ph = std::hypot(v.x, v.y) < 1e-12 ? 0 : std::atan2(v.y, v.x) / kDeg;
    if (ph < 0) ph += 360;
    a[static_cast<size_t>(2 * k)] = th, a[static_cast<size_t>(2 * k + 1)] = ph;
  }
  return a;
}

// Inverse of Frame::angles. Each axis is built from its own angle pair and nothing is
// orthogonalised, so the caller must pass three perpendicular directions.
Frame frame_of_angles(const Vec3 &c, const std::array<double, 6> &deg) {
  Frame f;
  f.c = c;
  for (int k = 0; k < 3; ++k) {
    double th = deg[static_cast<size_t>(2 * k)] * kDeg, ph = deg[static_cast<size_t>(2 * k + 1)] * kDeg;
    f.u[static_cast<size_t>(k)] = {std::sin(th) * std::cos(ph), std::sin(th) * std::sin(ph), std::cos(th)};
  }
  return f;
}

// Only the last three digits count: 3 gives period 1, 6 gives period 2, and both 7 and 1007 give
// period 3.
int period(int experiment) {
  int e = experiment % 1000;
  return e > 6 ? 3 : e > 3 ? 2 : 1;
}
bool experiment7(int experiment) { return experiment % 1000 == 7; }

std::array<double, 6> Geometry::barrel_constants(int experiment) {
  switch (experiment % 1000) {
    case 2: return {-0.034, -0.0195, -0.37, 0.0928, -0.0158, -4.068};
    case 3: return {-0.037, -0.0169, -0.18, 0.078, -0.0193, -1.9422};
    case 4: return {-0.0336, -0.0198, -0.0544, 0.033, 0.036, -2.485};
    default: return {0, 0, 0, 0, 0, 0};
  }
}

Geometry::Geometry(int experiment, bool align)
    : Geometry(experiment, align ? Constants{barrel_constants(experiment), barrel_constants(experiment)} : Constants{}) {}

int alignment_sides(int experiment, int barrel) {
  int e = experiment % 1000;
  if (e >= 7) return barrel == 1 ? 48 : 60;
  if (e == 4 || e == 5) return barrel == 1 ? 22 : 28;
  return barrel == 1 ? 11 : 14;
}

// Outside period 1 the hundreds are dropped, so a z side shares the number of its r-phi side: code
// 103 in period 2 looks up entry 3 and gives 5. A period 1 code above 25 gives 0.
int lab_ladder(int code, int period) {
  static constexpr int kP1[25] = {3, 6, 30, 29, 23, 22, 7, 17, 14, 12, 26, 11, 21, 8, 18, 24, 10, 9, 16, 15, 5, 25, 19, 20, 13};
  static constexpr int kP2[25] = {6, 8, 5, 11, 14, 17, 22, 29, 31, 32, 34, 7, 21, 3, 23, 24, 10, 12, 30, 13, 15, 16, 28, 33, 35};
  int i = period == 1 ? code : code % 100;
  if (period == 3 || i < 1 || i > 25) return 0;
  return period == 1 ? kP1[i - 1] : kP2[i - 1];
}

Geometry::Geometry(int experiment, const Constants &barrels) : constants_(barrels) {
  period_ = si::period(experiment);
  const bool e7 = period_ == 3 && experiment7(experiment);
  const Numbers n = numbers(period_, e7);
  // Single-precision values of two pi and of degrees per radian. Full double values would move the
  // ladder azimuths by a few 1e-7 rad at most.
  const double two_pi = static_cast<double>(6.2831855f), deg = 57.2957763671875;
  const double h = n.det_half_thickness;
  int counter = 0;
  for (int ib = 1; ib <= 2; ++ib) {
    const int b = ib - 1, ns = n.sides[b];
    // N is the number of ladders in the barrel, M the number of distinct azimuths. Period 2 counts
    // two sides per ladder (22 gives 11); period 3 also puts a long and a short ladder at each
    // azimuth (48 gives N = 24, M = 12).
    const int N = period_ == 1 ? ns : ns / 2, M = period_ == 3 ? ns / 4 : N;
    const double step = two_pi / M;
    const double phi0 = period_ == 3 ? (ib == 1 ? 0.5 : 0.75) * step : (ib == 1 ? 0.75 * step : 0);
    std::vector<Side> rphi;
    for (int j = 1; j <= N; ++j) {
      // Period 3 codes are 1 to 12 (long) and 28 to 39 (short) in barrel 1, 13 to 27 and 40 to 54
      // in barrel 2. Earlier periods number straight through both barrels, 1 to 25, which is why
      // counter lives outside the barrel loop.
      int c = j - 1, code;
      if (period_ == 3)
        code = ib == 1 ? (j <= M ? j : 28 + c % M) : (j <= M ? j + 12 : 40 + c % M);
      else
        code = ++counter;
      // The short test relies on the period 3 numbering, where long ladders end at 27.
      const bool shrt = period_ == 3 && code % 100 >= 28;
      if (e7 && ib == 1 && shrt) continue;
      const double phi = (c % M) * step + phi0;
      // psi is the azimuth of local y, the wafer normal: inward in barrel 1, outward in barrel 2,
      // apart from the tilt. Period 3 code 1 has phi = 15, so psi = 15 - 5.5 + 180 = 189.5 and
      // local x points to 99.5. Short ladder 28 shares that psi but has x at 279.5 and z along
      // global -z, a half turn about y that keeps the frame right-handed.
      const double psi = phi * deg - n.tilt[b] + (ib == 1 ? 180 : 0);
      std::array<double, 6> ang =
          shrt ? std::array<double, 6>{90, psi + 90, 90, psi, 180, 0} : std::array<double, 6>{90, psi - 90, 90, psi, 0, 0};
      Side s;
      s.code = code, s.barrel = ib;
      s.half_thickness = h, s.half_width = 1.65, s.half_length = 3.0;
      s.ro = readout(false);
      const double cphi = std::cos(phi), sphi = std::sin(phi);
      // This centre belongs to the ladder side's own frame; the detectors get separate centres
      // below, so s.f can't stand in for a wafer frame.
      const double R = period_ == 1 ? n.radius[b] : n.zside_radius[b];
      const double Rl = ib == 1 ? R + h : R - h;
      Vec3 centre{Rl * cphi, Rl * sphi, 0};
      Frame lf = frame_of_angles(centre, ang);
      Vec3 C{};
      if (period_ == 3) {
        double r2 = ib == 1 ? n.rphi_radius[b] - h : n.rphi_radius[b] + h;
        C = {r2 * cphi, r2 * sphi, 0};
        lf.c = C;
        // The offset is taken along the tilted local y, not along the radius. Only x and y of the
        // result are used; z is set to the middle of the ladder's detectors.
        Vec3 g = lf.to_global({0, -4 * h - 0.005, 0});
        centre = {g.x, g.y, shrt ? n.z0 + 3.5 * n.zstep + 0.025 : n.z0 + n.zstep};
      }
      s.f = frame_of_angles(centre, ang);
      const int ndet = shrt ? 2 : 3;
      for (int k = 1; k <= ndet; ++k) {
        Vec3 dc;
        if (period_ == 1) {
          dc = {n.radius[b] * cphi, n.radius[b] * sphi, 0};
        } else if (period_ == 2) {
          dc = {n.rphi_radius[b] * cphi, n.rphi_radius[b] * sphi, 0};
        } else {
          Frame cf = frame_of_angles(C, ang);
          dc = cf.to_global({0, -h, 0});
        }
        // Short ladders count detectors from the far +z end, following their reversed local z: in
        // period 3 with z0 = -12.09, detector 1 is at 12.115 and detector 2 at 6.07, clear of the
        // long ladder's last centre at 0.
        dc.z = shrt ? n.z0 + 4 * n.zstep + 0.025 - (k - 1) * n.zstep : n.z0 + (k - 1) * n.zstep;
        s.det.push_back({k, frame_of_angles(dc, ang)});
      }
      rphi.push_back(std::move(s));
    }
    // A copy, so that z sides can be appended while the loop below still walks rphi.
    std::vector<Side> all = rphi;
    if (period_ >= 2) {
      for (const Side &r : rphi) {
        Side z = r;
        // Side::zside tests for codes above 100, so this offset is what marks a z side. The side
        // frame s.f stays that of the r-phi side; only the wafer frames change.
        z.code = r.code + 100;
        z.ro = readout(true);
        for (Wafer &w : z.det) {
          if (period_ == 2) {
            // Without tilt the normal is radial, so scaling x and y moves the wafer to the z
            // side's radius.
            double f = n.zside_radius[b] / n.rphi_radius[b];
            w.f.c.x *= f, w.f.c.y *= f;
          } else {
            // With tilt the step goes along local y, and d is -0.03 in both barrels: outward in
            // barrel 1, inward in barrel 2. It must precede the reversal of the axes below, which
            // would flip its direction.
            double d = ib == 1 ? n.rphi_radius[b] - n.zside_radius[b] : n.zside_radius[b] - n.rphi_radius[b];
            Vec3 g = w.f.to_global({0, d, 0});
            w.f.c.x = g.x, w.f.c.y = g.y;
          }
          // Local x and y reversed on the z side.
          w.f.u[0] = mul(-1, w.f.u[0]);
          // Reversing two axes together keeps the frame right-handed and leaves local z, the
          // measured coordinate, as it was.
          w.f.u[1] = mul(-1, w.f.u[1]);
        }
        all.push_back(std::move(z));
      }
    }
    // Codes ascend within a barrel only: in period 2 the list runs 1 to 11, 101 to 111, then 12 to
    // 25, 112 to 125. A binary search by code over sides_ would fail.
    std::sort(all.begin(), all.end(), [](const Side &a, const Side &b2) { return a.code < b2.code; });
    // The barrel's default constants: a shift and turn in its own frame,
    // which is the global one, carrying every side and detector rigidly.
    const std::array<double, 6> &k = barrels[static_cast<size_t>(b)];
    if (k != std::array<double, 6>{}) {
      Mat R = rotation(k[3], k[4], k[5]);
      Vec3 t{k[0], k[1], k[2]};
      auto move = [&](Frame &f) {
        // Centres are turned about the global origin and then shifted; axes are directions and are
        // only turned.
        f.c = add(t, turn(R, f.c));
        for (Vec3 &u : f.u) u = turn(R, u);
      };
      for (Side &s : all) {
        move(s.f);
        for (Wafer &w : s.det) move(w.f);
      }
    }
    for (Side &s : all) sides_.push_back(std::move(s));
  }
}

// Runs on centres that already carry the barrel constants. Each call adds to the present z, so a
// repeated call displaces the wafers again. The side frames s.f stay put.
void Geometry::misalign_z() {
  for (Side &s : sides_)
    if (s.zside())
      for (Wafer &w : s.det) w.f.c.z += residual_z(period_, s.code, w.det, w.f.c);
}

// The pointer refers into sides_ and is valid only as long as this Geometry; callers must handle
// null for a code the configuration lacks.
const Side *Geometry::side(int code) const {
  for (const Side &s : sides_)
    if (s.code == code) return &s;
  return nullptr;
}

// Counts wafers per side, so a detector read on both sides counts twice: 75 in period 1, 150 in
// period 2.
int Geometry::detectors() const {
  int n = 0;
  for (const Side &s : sides_) n += static_cast<int>(s.det.size());
  return n;
}

// Averages r-phi and z wafers together at their present places, shifts included; a barrel without
// wafers gives 0.
std::array<double, 2> barrel_radii(const Geometry &g) {
  std::array<double, 2> r{}, n{};
  for (const Side &s : g.sides())
    for (const Wafer &w : s.det) {
      r[static_cast<size_t>(s.barrel - 1)] += std::hypot(w.f.c.x, w.f.c.y);
      n[static_cast<size_t>(s.barrel - 1)] += 1;
    }
  return {n[0] > 0 ? r[0] / n[0] : 0, n[1] > 0 ? r[1] / n[1] : 0};
}

// The groups are 1 to 5, 6 to 11, 12 to 18 and 19 to 25, each reversed in its own range, so the
// map is its own inverse: code 1 gives 5 and code 5 gives 1. Codes outside 1 to 25, z sides among
// them, come back unchanged.
int daq_ladder(int code, int experiment) {
  // The readout numbers each group of ladders in reverse.
  static constexpr int kCode[26] = {0, 5, 4, 3, 2, 1, 11, 10, 9, 8, 7, 6, 18, 17, 16, 15, 14, 13, 12,
                                    25, 24, 23, 22, 21, 20, 19};
  if (experiment > 3 || code < 1 || code > 25) return code;
  for (int d = 1; d <= 25; ++d)
    if (kCode[d] == code) return d;
  return code;
}

}  // namespace rawsim::si
