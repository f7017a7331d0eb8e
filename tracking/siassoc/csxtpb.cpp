// Extrapolation of the first fits to the silicon: the crossings of the
// barrel cylinders and of the detector planes, with the errors of the
// prediction carried through the material in front of each barrel; and the
// two services they use, the scattering in a material cylinder and the
// crossing of a line with a detector plane.
#include <algorithm>
#include <cmath>
#include <vector>

#include "fortran/intrinsics.hpp"
#include "framework/blocks.hpp"
#include "framework/framework.hpp"
#include "libs/qw.hpp"
#include "tracking/central/ct/ct.hpp"
#include "tracking/siassoc/siassoc.hpp"
#include "tracking/silicon/silicon.hpp"
#include "zebra/bank_reads.hpp"
#include "zebra/zebra.hpp"

namespace {

using zebra::bank::iword;
using zebra::bank::link;
using zebra::bank::live;
using zebra::bank::rword;

constexpr float kPionMass = 0.1396f;
constexpr float kZmax = 1000.0f;   // the cylinders are open in z for the crossing

struct Crossing {
  float x[3] = {}, dir[3] = {};
  float var_rphi = 0, var_z = 0, cov_rz = 0;
  bool ok = false;
};

// The helix crossing of the cylinder of radius r; false when it is not reached.
bool cross(const float* h, float r, float* x6) {
  int icode = 0;
  QWEXRD(r * r, kZmax, h, x6, icode);
  return icode == 1;
}

// The crossing and the errors of its position along the cylinder (r-phi)
// and in z, from the helix covariance by numerical derivatives.
Crossing cylinder(const float* h, const float* cov, float r) {
  Crossing c;
  float x6[6];
  if (!cross(h, r, x6)) return c;
  for (int k = 0; k < 3; ++k) c.x[k] = x6[k], c.dir[k] = x6[3 + k];
  const double phi = std::atan2(x6[1], x6[0]);
  double jr[5] = {}, jz[5] = {};
  static constexpr int diag[5] = {0, 2, 5, 9, 14};
  for (int p = 0; p < 5; ++p) {
    const double step = std::max(1e-7, 1e-3 * std::sqrt(std::max(0.0f, cov[diag[p]])));
    float hp[5], y6[6];
    std::copy(h, h + 5, hp);
    hp[p] += float(step);
    if (!cross(hp, r, y6)) continue;
    double dphi = std::atan2(y6[1], y6[0]) - phi;
    if (dphi > fortran::pi<double>) dphi -= 2 * fortran::pi<double>;
    if (dphi < -fortran::pi<double>) dphi += 2 * fortran::pi<double>;
    jr[p] = r * dphi / step;
    jz[p] = (y6[2] - x6[2]) / step;
  }
  auto v = [&](int i, int j) {
    const int a = std::max(i, j), b = std::min(i, j);
    return double(cov[a * (a + 1) / 2 + b]);
  };
  double rr = 0, zz = 0, rz = 0;
  for (int i = 0; i < 5; ++i)
    for (int j = 0; j < 5; ++j) {
      rr += jr[i] * v(i, j) * jr[j];
      zz += jz[i] * v(i, j) * jz[j];
      rz += jr[i] * v(i, j) * jz[j];
    }
  c.var_rphi = float(rr), c.var_z = float(zz), c.cov_rz = float(rz);
  c.ok = true;
  return c;
}

struct Barrel {
  int number = 0;
  float radius = 0;
};

std::vector<Barrel> barrels() {
  std::vector<Barrel> v;
  for (int b : zebra::bank::chain(link(SILINK.I(silk::kSige), 1))) v.push_back({iword(b, 1), rword(b, 14)});
  std::sort(v.begin(), v.end(), [](const Barrel& a, const Barrel& b) { return a.radius < b.radius; });
  return v;
}

// The first-fit helix and covariance with the scattering of the material
// in front of radius r.
void helix_at(int fit, float r, const std::vector<Barrel>& bars, float* h, float* cov) {
  for (int k = 0; k < 5; ++k) h[k] = Q(fit + 11 + k);
  for (int k = 0; k < 15; ++k) cov[k] = Q(fit + 16 + k);
  const float bz = CTOCR.R(1);
  const float layers[2][2] = {{CSRADX.R(15), CSRADX.R(7)}, {CSRADX.R(16), CSRADX.R(8)}};
  for (const auto& l : layers)
    if (l[0] > 0 && l[0] < r) CSPIPE(h, kPionMass, bz, l[0], l[1], cov, 0);
  for (const Barrel& b : bars)
    if (b.radius < r - 0.01f) CSPIPE(h, kPionMass, bz, b.radius, CSRADX.R(5), cov, 0);
}

int book_record(int32_t& fit) {
  int32_t l = 0;
  MZBOOK(ixevent(), l, fit, -7, "CSXT", 0, 0, 27, CSZBIO.I(cszb::kCsxt), 0);
  return l;
}

void fill(int l, int code, int ladder, int det, const Crossing& c, float path) {
  IQ(l + 1) = code, IQ(l + 2) = ladder, IQ(l + 3) = det;
  for (int k = 0; k < 3; ++k) Q(l + 4 + k) = c.x[k], Q(l + 9 + k) = c.dir[k];
  Q(l + 7) = std::hypot(c.x[0], c.x[1]);
  Q(l + 8) = std::atan2(c.x[1], c.x[0]);
  Q(l + 12) = c.var_rphi, Q(l + 14) = c.cov_rz, Q(l + 15) = c.var_z;
  Q(l + 17) = path;
}

// Path length from the reference point to a point near the helix.
float path_to(const float* h, const float* x, float* on, float* dir) {
  float s = 0;
  QWEXPO(h[0], h[1], h[2], h[3], h[4], x, on, dir, s);
  return s;
}

template <class F>
void each_first_fit(F f) {
  const int cs = RCLINK.I(lk::kCS);
  if (!live(cs)) return;
  int32_t& ct = CSLINC.I(cslk::kCsct);
  int32_t& cf = CSLINC.I(cslk::kCscf);
  for (ct = link(cs, 3); live(ct); ct = LQ(ct)) {
    cf = link(ct, 1);
    if (live(cf)) f(cf);
  }
  ct = cf = 0;
}

}  // namespace

void CSPIPE(const float* helix, float mass, float b, float r, float x0, float* cov, int mode) {
  if (r == 0 || x0 == 0) return;
  float out[15];
  int ierr = 0;
  QWPIPE(helix[0], helix[2], helix[3], mass, b, r, x0, cov, out, ierr);
  if (ierr != 0) return;
  // Packed words of the z block (V44, V45, V55) and the r-phi block (V22, V23, V33).
  static constexpr int zblock[3] = {9, 13, 14}, rblock[3] = {2, 4, 5};
  for (int k = 0; k < 15; ++k) {
    const bool z = std::find(zblock, zblock + 3, k) != zblock + 3;
    const bool rp = std::find(rblock, rblock + 3, k) != rblock + 3;
    if ((mode == 1 && z) || (mode == 2 && rp)) continue;
    cov[k] = out[k];
  }
}

void CSPLAN(const float* p, const float* dir, const float* corners, float* pnew) {
  const float* c1 = corners;
  const float* c2 = corners + 3;
  const float* c3 = corners + 6;
  const double u[3] = {c2[0] - c1[0], c2[1] - c1[1], c2[2] - c1[2]};
  const double v[3] = {c3[0] - c1[0], c3[1] - c1[1], c3[2] - c1[2]};
  const double n[3] = {u[1] * v[2] - u[2] * v[1], u[2] * v[0] - u[0] * v[2], u[0] * v[1] - u[1] * v[0]};
  const double dn = n[0] * dir[0] + n[1] * dir[1] + n[2] * dir[2];
  const double pn = n[0] * (c1[0] - p[0]) + n[1] * (c1[1] - p[1]) + n[2] * (c1[2] - p[2]);
  const double t = dn != 0 ? pn / dn : 0;
  for (int k = 0; k < 3; ++k) pnew[k] = float(p[k] + t * dir[k]);
}

void CSXTPB() {
  const std::vector<Barrel> bars = barrels();
  each_first_fit([&](int32_t& fit) {
    for (const Barrel& b : bars) {
      float h[5], cov[15];
      helix_at(fit, b.radius, bars, h, cov);
      const Crossing c = cylinder(h, cov, b.radius);
      if (!c.ok) continue;
      float on[3], dir[3];
      const float s = path_to(h, c.x, on, dir);
      const int l = book_record(fit);
      fill(l, -b.number, 0, 0, c, s);
      Q(l + 18) = s;
    }
  });
}

void CSXTPD() {
  const std::vector<Barrel> bars = barrels();
  const float max_ds = csff_r(csff::kExtrap, 1), max_dz = csff_r(csff::kExtrap, 2);
  const float cutoff = csff_r(csff::kExtrap, 5) > 0 ? csff_r(csff::kExtrap, 5) : 0.01f;
  const int iterations = csff_i(csff::kExtrap, 6) > 0 ? csff_i(csff::kExtrap, 6) : 5;
  each_first_fit([&](int32_t& fit) {
    for (const Barrel& b : bars) {
      int barrel_bank = 0;
      for (int x : zebra::bank::chain(link(SILINK.I(silk::kSige), 1)))
        if (iword(x, 1) == b.number) barrel_bank = x;
      // The helix with the material in front of the barrel, its crossing
      // of the barrel cylinder and the errors there: the start of every
      // detector crossing of the barrel.
      float h[5], cov[15];
      helix_at(fit, b.radius, bars, h, cov);
      const Crossing xb = cylinder(h, cov, b.radius);
      if (!xb.ok) continue;
      const float phic = std::atan2(xb.x[1], xb.x[0]);
      for (int lad : zebra::bank::chain(link(barrel_bank, 1))) {
        const int code = iword(lad, 1);
        // Ladders facing away from the track's crossing of the barrel.
        const float lx = rword(lad, 5), ly = rword(lad, 6);
        if (lx != 0 || ly != 0) {
          float d = std::atan2(ly, lx) - phic;
          if (d > fortran::pi<float>) d -= 2 * fortran::pi<float>;
          if (d < -fortran::pi<float>) d += 2 * fortran::pi<float>;
          if (std::fabs(d) > fortran::pi<float> / 2) continue;
        }
        for (int det : zebra::bank::chain(link(lad, 1))) {
          const int d = iword(det, 1);
          float c[12];
          int ierr = 0;
          SIDTOX(code, d, c, ierr);
          if (ierr != 0) continue;
          Crossing x = xb;
          // Tangent crossing of the plane, then back onto the helix, until
          // the two agree.
          float p[3] = {x.x[0], x.x[1], x.x[2]}, dir[3] = {x.dir[0], x.dir[1], x.dir[2]}, q[3];
          float s = 0;
          bool converged = false;
          for (int it = 0; it < iterations && !converged; ++it) {
            CSPLAN(p, dir, c, q);
            float on[3];
            s = path_to(h, q, on, dir);
            converged = std::hypot(on[0] - q[0], on[1] - q[1], on[2] - q[2]) < cutoff;
            std::copy(on, on + 3, p);
          }
          // Forward of the track's reference point only, and on the plane.
          if (!converged || s <= 0) continue;
          float local[3];
          SIOTOL(q, b.number, code, d, local);
          // The active area in local coordinates, from its corners.
          float lc[12];
          for (int k = 0; k < 4; ++k) SIOTOL(c + 3 * k, b.number, code, d, lc + 3 * k);
          const float x1 = std::min({lc[0], lc[3], lc[6], lc[9]}), x2 = std::max({lc[0], lc[3], lc[6], lc[9]});
          const float z1 = std::min({lc[2], lc[5], lc[8], lc[11]}), z2 = std::max({lc[2], lc[5], lc[8], lc[11]});
          const float out_x = std::max({0.0f, x1 - local[0], local[0] - x2});
          const float out_z = std::max({0.0f, z1 - local[2], local[2] - z2});
          if (out_x > max_ds || out_z > max_dz) continue;
          std::copy(q, q + 3, x.x);
          const int l = book_record(fit);
          fill(l, b.number, code, d, x, s);
          Q(l + 18) = s;
          Q(l + 19) = std::hypot(out_x, out_z);
          Q(l + 20) = local[0], Q(l + 21) = local[1], Q(l + 22) = local[2];
        }
      }
    }
  });
}
