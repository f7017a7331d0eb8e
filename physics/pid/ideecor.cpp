// End-cap electron energy from the 5x5 block square around a track's
// impact: the 3x3 core, each block reduced by the background of the outer
// ring (the five ring blocks on the track's side left out), on the scale of
// the track's cluster.
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>

#include "calorimetry/em/em.hpp"
#include "dst/dst.hpp"
#include "dst/fixups/eb.hpp"
#include "framework/blocks.hpp"
#include "framework/framework.hpp"
#include "libs/qw.hpp"
#include "physics/pid/detail/blocks.hpp"
#include "physics/pid/detail/helpers.hpp"
#include "physics/pid/pid.hpp"
#include "zebra/bank_reads.hpp"
#include "zebra/zebra.hpp"

using id::detail::Blk;
using id::detail::count;

namespace {

constexpr float kPitch = 9.4f;  // block pitch (cm)

// Offsets (column, row) of the 25 entries: the impact block, its eight
// neighbours, then the outer ring clockwise from above the left neighbour.
constexpr int kOffsets[25][2] = {{0, 0},   {-1, -1}, {0, -1},  {1, -1},  {-1, 0},  {1, 0},   {-1, 1},
                                 {0, 1},   {1, 1},   {-1, 2},  {0, 2},   {1, 2},   {2, 2},   {2, 1},
                                 {2, 0},   {2, -1},  {2, -2},  {1, -2},  {0, -2},  {-1, -2}, {-2, -2},
                                 {-2, -1}, {-2, 0},  {-2, 1},  {-2, 2}};

// The grid of block centres: column and row 1 centres and the pitch.
struct Grid {
  float x0 = 0, y0 = 0;
};
const Grid& grid() {
  static const Grid g = [] {
    Grid r;
    int nt;
    float d, x, y;
    QGBXYZ(201, nt, x, d, d, d, d, d);
    QGBXYZ(120, nt, d, y, d, d, d, d);
    r.x0 = x, r.y0 = y;
    return r;
  }();
  return g;
}
float centre_x(int col) { return grid().x0 + kPitch * float(col - 1); }
float centre_y(int row) { return grid().y0 + kPitch * float(row - 1); }
bool in_layout(int col, int row) {
  int lo = 0, hi = 0;
  IDEEIY(col, row, lo, hi);
  return lo > 0 && row >= lo && row <= hi;
}
// The end-cap lead glass of a side: its front face is the cone
// |z| = 184.8 cm + r tan 18 degrees (the face the block fronts follow), its
// back face the same cone one glass depth (38 cm) further out, both within
// the layout's half width.
constexpr float kFrontApex = 184.8f, kGlassDepth = 38.0f, kTan18 = 0.32491973f;
constexpr float kHalfWidth = 19.5f * kPitch;
constexpr float kUnreached = 99999.99f;

// First path length t >= 0 along p + t u to the cone s z = a + kTan18 r
// of the side the direction heads to; kUnreached when there is none.
float to_face(const float* p, const float* u, float a) {
  const double uz = u[2];
  if (uz == 0) return kUnreached;
  const double s = uz > 0 ? 1 : -1, a0 = s * p[2] - a, b = s * uz, k2 = double(kTan18) * kTan18;
  const double rho2 = double(p[0]) * p[0] + double(p[1]) * p[1], pu = double(p[0]) * u[0] + double(p[1]) * u[1],
               ut2 = double(u[0]) * u[0] + double(u[1]) * u[1];
  // (a0 + b t)^2 = k^2 r(t)^2 with a0 + b t >= 0.
  const double qa = b * b - k2 * ut2, qb = 2 * (a0 * b - k2 * pu), qc = a0 * a0 - k2 * rho2;
  double roots[2];
  int n = 0;
  if (std::fabs(qa) < 1e-12) {
    if (qb != 0) roots[n++] = -qc / qb;
  } else {
    const double disc = qb * qb - 4 * qa * qc;
    if (disc >= 0) {
      const double sq = std::sqrt(disc);
      roots[n++] = (-qb - sq) / (2 * qa), roots[n++] = (-qb + sq) / (2 * qa);
    }
  }
  double best = INFINITY;
  for (int i = 0; i < n; ++i) {
    const double t = roots[i];
    if (!(t >= 0) || a0 + b * t < 0) continue;
    const double x = p[0] + t * u[0], y = p[1] + t * u[1];
    if (std::hypot(x, y) > kHalfWidth) continue;
    best = std::fmin(best, t);
  }
  return std::isfinite(best) && best < kUnreached ? float(best) : kUnreached;
}

float front_z(int code) {
  int nt;
  float x, y, zf, len, za, zb;
  QGBXYZ(code, nt, x, y, zf, len, za, zb);
  return zf;
}

}  // namespace

void IDEEIY(int ix, int iy, int& iymin, int& iymax) {
  iymin = iymax = 0;
  const int c = ix <= 20 ? ix : 40 - ix;  // the layout is symmetric about column 20
  struct Range {
    int upto, lo, hi;
  };
  static constexpr Range kFull[] = {{1, 15, 25}, {2, 12, 28}, {3, 10, 30}, {4, 9, 31}, {5, 8, 32},
                                    {7, 6, 34},  {8, 5, 35},  {9, 4, 36},  {11, 3, 37}, {14, 2, 38}};
  if (ix < 1 || ix > 39) return;
  for (const Range& r : kFull)
    if (c <= r.upto) {
      iymin = r.lo, iymax = r.hi;
      return;
    }
  // Around the beam pipe the columns are split into a lower and upper part.
  static constexpr int kSplit[][2] = {{17, 23}, {16, 24}, {15, 25}};  // columns 15, 16, 17
  if (c <= 17) {
    const auto& s = kSplit[c - 15];
    if (iy <= s[0]) iymin = 1, iymax = s[0];
    else iymin = s[1], iymax = 39;
    return;
  }
  if (iy <= 14) iymin = 1, iymax = 14;
  else iymin = 26, iymax = 39;
}

void IDEBNG(float theta, float phi, float& e) {
  e = 0;
  const int lec = RCLINK.I(lk::kEC);
  const int leb = zebra::bank::live(lec) ? zebra::bank::down(lec, 3) : 0;
  const int lng = zebra::bank::live(leb) ? zebra::bank::down(leb, 2) : 0;
  if (!zebra::bank::live(lec)) return REPORT("IDEBNG", 1, Severity::error, "LEC = 0 !!! ");
  if (!zebra::bank::live(lng)) return REPORT("IDEBNG", 2, Severity::error, "No EBNG bank!");
  float p = std::fmod(phi, 6.2831853f);
  if (p < 0) p += 6.2831853f;
  const int nd = zebra::bank::nd(lng);
  const int nb = std::min(nd >= 1 ? IQ(lng + 1) : 0, (nd - 1) / 2);
  for (int k = 0; k < nb; ++k) {
    float th[3], ph[3];
    QGTHPH(IQ(lng + 2 + 2 * k), th, ph);
    float q = std::fmod(ph[1], 6.2831853f);
    if (q < 0) q += 6.2831853f;
    if (std::fabs(th[1] - theta) < 1e-4f && std::fabs(q - p) < 1e-4f) {
      e = float(IQ(lng + 3 + 2 * k));
      return;
    }
  }
}

void IDEENG(float x, float y, float z, float& e) {
  e = 0;
  const int lec = RCLINK.I(lk::kEC);
  if (!zebra::bank::live(lec)) return REPORT("IDEENG", 1, Severity::error, "LEC = 0 !!! ");
  const int lee = zebra::bank::down(lec, 5);
  if (!zebra::bank::live(lee)) return REPORT("IDEENG", 2, Severity::error, "NO EE BANK!");
  const int lng = zebra::bank::down(lee, 2);
  if (!zebra::bank::live(lng)) return REPORT("IDEENG", 3, Severity::error, "NO EENG BANK!");
  const int nd = zebra::bank::nd(lng);
  const float cnt = nd >= 1 ? Q(lng + 1) : 0.0f;
  const int nb = cnt > 0 && cnt < 1e6f ? std::min(int(cnt), (nd - 1) / 3) : 0;
  for (int k = 0; k < nb; ++k) {
    const float q = Q(lng + 2 + 3 * k);
    if (!(q > 0 && q < 1e6f)) continue;
    const int code = int(q), side = code / 10000, row = code / 100 % 100, col = code % 100;
    if ((side == 1) != (z < 0)) continue;
    if (std::fabs(centre_x(col) - x) < 0.1f && std::fabs(centre_y(row) - y) < 0.1f &&
        std::fabs(front_z(code) - z) < 0.1f) {
      e = 1000.0f * Q(lng + 3 + 3 * k);
      return;
    }
  }
}

void IDEELN(const float* p, const float* u, int& iface1, int& iface2, float& d1, float& d2) {
  iface1 = iface2 = 0;
  d1 = d2 = kUnreached;
  for (int k = 0; k < 3; ++k)
    if (!std::isfinite(p[k]) || !std::isfinite(u[k])) return;
  d1 = to_face(p, u, kFrontApex);
  d2 = to_face(p, u, kFrontApex + kGlassDepth);
  if (d1 < kUnreached) iface1 = 1;
  if (d2 < kUnreached) iface2 = 2;
}

void IDEEFD(float x, float y, float z, int ictrk, int& ifound) {
  ifound = 0;
  IDBLKS.clear();
  Blk t;
  if (!t.fetch(qg::kCTRK, ictrk) || !std::isfinite(x) || !std::isfinite(y) || !std::isfinite(z) || z == 0) return;
  // The track, moved along its helix to the impact's plane, must meet a
  // face of the end-cap glass within 9.88 cm.
  const float helix[5] = {t.R(QGCRPA.JCKAPP), t.R(QGCRPA.JCPHI0), t.R(QGCRPA.JCD0), t.R(QGCRPA.JCTLAM),
                          t.R(QGCRPA.JCZ0)};
  float out[6];
  int icode = 0;
  QWEXRD(1.0e8f, std::fabs(z), helix, out, icode);
  if (icode >= 0) return;
  int f1 = 0, f2 = 0;
  float d1 = 0, d2 = 0;
  IDEELN(out, out + 3, f1, f2, d1, d2);
  if (!((f1 != 0 && d1 <= 9.88f) || (f2 != 0 && d2 <= 9.88f))) return;
  // The nearest block centre of the layout.
  int best_col = 0, best_row = 0;
  float dmin = 0;
  for (int col = 1; col <= 39; ++col)
    for (int row = 1; row <= 39; ++row) {
      if (!in_layout(col, row)) continue;
      const float d = std::hypot(centre_x(col) - x, centre_y(row) - y);
      if (best_col == 0 || d < dmin) dmin = d, best_col = col, best_row = row;
    }
  if (best_col == 0) return;
  const int side = z < 0 ? 1 : 2;
  for (int k = 0; k < 25; ++k) {
    const int col = best_col + kOffsets[k][0], row = best_row + kOffsets[k][1];
    if (!in_layout(col, row)) continue;
    const int code = side * 10000 + row * 100 + col;
    IDBLKS.R(4 * k + 1) = centre_x(col);
    IDBLKS.R(4 * k + 2) = centre_y(row);
    IDBLKS.R(4 * k + 3) = front_z(code);
    IDBLKS.R(4 * k + 4) = 0;
  }
  ifound = 1;
}

void IDGTNG(int ireg) {
  for (int k = 0; k < 25; ++k) {
    const float x = IDBLKS.R(4 * k + 1), y = IDBLKS.R(4 * k + 2), z = IDBLKS.R(4 * k + 3);
    float e = 0;
    if (x == 0 && y == 0 && z == 0) continue;  // no such block
    if (ireg == 1) {
      const float r = std::sqrt(x * x + y * y + z * z);
      IDEBNG(r > 0 ? std::acos(std::clamp(z / r, -1.0f, 1.0f)) : 0.0f, std::atan2(y, x), e);
    } else {
      IDEENG(x, y, z, e);
    }
    IDBLKS.R(4 * k + 4) = e;
  }
}

int IDGESC(float ax, float ay) {
  float a = std::fabs(ax) < 1e-4f ? (ay >= 0 ? 90.0f : -90.0f) : std::atan2(ay, ax) * 57.29578f;
  if (!std::isfinite(a)) return 1;
  // Sectors of 22.5 degrees counter-clockwise from 0: (0, 22.5] is 1.
  if (!(a > 0)) a += 360.0f;
  return std::clamp(int(std::ceil(a / 22.5f)), 1, 16);
}

void IDGECR(int ictrk, int ireg, float x, float y, float z, float& ecor) {
  ecor = 0;
  auto energy = [](int entry) -> float& { return IDBLKS.R(4 * (entry - 1) + 4); };
  for (int k = 1; k <= 25; ++k)
    if (energy(k) < 20.0f) energy(k) = 0;
  float b = 0;
  if (ireg != 2) {
    for (int k = 10; k <= 25; ++k) b += energy(k);
    b /= 16;
  } else {
    // The direction at the impact: the five ring blocks on its side hold
    // the shower's leakage and are left out.
    Blk t;
    t.fetch(qg::kCTRK, ictrk);
    const float helix[5] = {t.R(QGCRPA.JCKAPP), t.R(QGCRPA.JCPHI0), t.R(QGCRPA.JCD0), t.R(QGCRPA.JCTLAM),
                            t.R(QGCRPA.JCZ0)};
    float out[6] = {};
    int icode = 0;
    QWEXRD(x * x + y * y, std::fabs(z) > 0 ? std::fabs(z) : 1.0e4f, helix, out, icode);
    const int s = IDGESC(out[3], out[4]);
    const int first = 10 + ((13 - 10) - (s - 1) + 16 * 2) % 16;
    for (int k = 10; k <= 25; ++k) {
      const int pos = (k - first + 16) % 16;
      if (pos >= 5) b += energy(k);
    }
    b /= 11;
  }
  float sum = 0;
  for (int k = 1; k <= 9; ++k) {
    energy(k) = std::max(0.0f, energy(k) - b);
    sum += energy(k);
  }
  ecor = 0.001f * sum;
}

namespace id::detail {

void IDECOR(int ictrk, float& ecor, int& ierr) {
  ierr = -1;
  ecor = 0;
  Blk t, c;
  if (!t.fetch(qg::kCTRK, ictrk)) return;
  const float reca = t.R(QGCRPA.JCRECA), th = t.R(QGCRPA.JCTHEC), ph = t.R(QGCRPA.JCPHEC);
  const float x = reca * std::sin(th) * std::cos(ph), y = reca * std::sin(th) * std::sin(ph),
              z = reca * std::cos(th);
  if (std::fabs(std::cos(th)) < 0.8f) {
    ierr = 0;
    ecor = -999.0f;
    return;
  }
  int found = 0;
  IDEEFD(x, y, z, ictrk, found);
  if (found != 1) return;
  IDGTNG(2);
  IDGECR(ictrk, 2, x, y, z, ecor);
  const int ieca = t.I(QGCIPA.JCIECA);
  if (ieca >= 1 && ieca <= count(qg::kECAL) && c.fetch(qg::kECAL, ieca)) {
    const float eraw = c.R(QGERPA.JEERAW);
    if (eraw > 0.001f) ecor *= c.R(QGERPA.JEE) / eraw;
    ierr = 0;
  } else {
    ecor = 0;
  }
}

}  // namespace id::detail
