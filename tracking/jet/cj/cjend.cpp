// End points of CJ tracks that leave the chamber through its conical end
// plate: the circle is tightened on the last good hit, followed wire by wire
// outwards, and the last wire that still has an unassigned point close to
// the track meets the end-plate facet of its sector.
#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "fortran/intrinsics.hpp"
#include "framework/blocks.hpp"
#include "libs/qw.hpp"
#include "tracking/jet/cj/cj.hpp"
#include "tracking/jet/op/op_fit.hpp"
#include "tracking/jet/jc/banks.hpp"
#include "zebra/zebra.hpp"

namespace {

using jc::link;

// The chamber as the end-point search sees it (cm, radians).
constexpr float kR0 = 24.5f;          // radius of wire 0 along the wire plane
constexpr float kLorentz = 0.349f;    // Lorentz angle
constexpr float kHalfSector = 0.1309f;
constexpr float kSector = 0.2618f;
constexpr float kOuter = 184.0f;      // outer radius at the middle of a sector

int cjtm() {
  RCLINK.I(lk::kCJ) = link(RCLINK.I(lk::kCD), 2);
  CJLBKS.I(cjl::kTM) = link(RCLINK.I(lk::kCJ), 4);
  return CJLBKS.I(cjl::kTM);
}

// The last hit code of a track (0 without one).
int last_code(int tk) {
  const int tp = link(tk, 1);
  const int n = std::min(static_cast<int>(Q(tk + cjtk::kHits)), jc::nd(tp));
  return tp > 0 && n > 0 ? IQ(tp + n) : 0;
}

// The wire of digit ipt of sector s (0 when the digit banks are missing).
int wire_of(int s, int ipt) {
  CJFDBP(s);
  const int dn = CJLBKS.I(8);
  if (CJLBKS.I(cjl::kRaw) <= 0 || CJLBKS.I(cjl::kDigitsTop) <= 0 || CJLBKS.I(cjl::kDigits) <= 0 || dn <= 0 ||
      ipt < 1 || ipt > jc::nd(dn))
    return 0;
  return IQ(dn + ipt);
}

int wrap(int s) { return s < 1 ? 24 : (s > 24 ? 1 : s); }

// Crossing of the circle with the ray of azimuth phi between radii r1, r2:
// true with its radius when there is exactly one.
bool ray_crossing(const float* par, float phi, float r1, float r2, float& rho) {
  const float c = std::cos(phi), s = std::sin(phi);
  const float p1[2] = {r1 * c, r1 * s}, p2[2] = {r2 * c, r2 * s};
  int nc = 0, code = 0;
  float xy[4];
  OPSWIN(p1, p2, par, 2, nc, xy, code);
  if (nc != 1 || code != 0) return false;
  rho = std::hypot(xy[0], xy[1]);
  return true;
}

}  // namespace

float cj::end_plate_z(int sec, int side, float tanl, float x, float y) {
  const float theta = (sec - 0.5f) * kSector, ct = std::cos(theta), st = std::sin(theta);
  const float a = side > 0 ? -0.03378f : 0.03378f;
  const float nz = tanl >= 0 ? 0.965926f : -0.965926f, z0 = tanl >= 0 ? 146.78f : -146.78f;
  const float nx = ct * -0.256605f - st * a, ny = st * -0.256605f + ct * a;
  return z0 - (nx * x + ny * y) / nz;
}

void CJEPNW(int itrk, int nwmax, const float* helix, int& nw, int32_t* sects, int32_t* wires, int& istat1,
            int& istat2, int& ierr) {
  nw = 0;
  istat1 = 1;
  istat2 = 0;
  ierr = -1;
  const int tm = cjtm();
  if (RCLINK.I(lk::kCJ) <= 0) return;
  const int code = last_code(link(tm, itrk));
  int s = std::abs(code) / 10000, sigma = code < 0 ? -1 : 1;
  int w = wire_of(s, std::abs(code) % 10000);
  float par[5], zpar[3], err[6], zerr[3];
  OPFORI(helix, helix + 5, par, zpar, err, zerr);
  const float cl = std::cos(kLorentz);
  int side = sigma;
  for (int rep = 0; rep < nwmax; ++rep) {
    ++w;
    bool second = false, bumped = false;
    for (;;) {
      if (w < 160) {
        const float du = (w + kR0) * cl / std::cos(0.2181f), dl = (w + kR0) * cl / std::cos(0.4799f);
        const float au = s * kSector, al = (s - 1) * kSector;
        const float p1[2] = {du * std::cos(au), du * std::sin(au)}, p2[2] = {dl * std::cos(al), dl * std::sin(al)};
        int nc = 0, oc = 0;
        float xy[4];
        OPSWIN(p1, p2, par, 2, nc, xy, oc);
        if (nc == 1 && oc == 0) {
          float az = std::atan2(xy[1], xy[0]);
          if (az < 0) az += 2 * fortran::pi<float>;
          const float f = std::fmod(az, kSector);
          if (std::hypot(xy[0], xy[1]) > kOuter / std::cos(f - kHalfSector)) {
            istat2 = 1;
            ierr = 0;
            return;
          }
          const int t = f - kHalfSector < 0 ? -1 : 1;
          if (t != side && istat1 == 1) istat1 = 2;
          sects[nw] = t * s;
          wires[nw] = w;
          ++nw;
          side = t;
          break;
        }
        if (nc == 2) break;
        istat1 = 3;
        if (second && !bumped) {
          // Entered between the ends of two drift lines: the next one.
          ++w;
          bumped = true;
          continue;
        }
        float rho = 0;
        if (second || !ray_crossing(par, sigma < 1 ? (s - 1) * kSector : s * kSector, kR0 / std::cos(kHalfSector),
                                    kOuter / std::cos(kHalfSector), rho)) {
          istat2 = 1;
          ierr = 0;
          return;
        }
        w = static_cast<int>(sigma < 1 ? (rho - kR0) * 1.1f + 0.5f : (rho - kR0) / 1.1f + 0.5f);
      } else {
        float rho = 0;
        if (sigma < 1 || second ||
            !ray_crossing(par, s * kSector, (w + kR0) * cl / std::cos(0.2181f), kOuter / std::cos(kHalfSector),
                          rho)) {
          istat2 = 1;
          ierr = 0;
          return;
        }
        istat1 = 3;
        w = static_cast<int>((rho - kR0) / 1.1f + 0.5f);
      }
      s = wrap(s + sigma);
      sigma = -sigma;
      second = true;
    }
  }
  ierr = 0;
}

void CJEPLH(int nw, const int32_t* sects, const int32_t* wires, const float* circ, float* xy, int32_t* pts,
            int& ierr) {
  for (int k = 0; k < nw; ++k) {
    for (int j = 0; j < 4; ++j) xy[4 * k + j] = 0;
    pts[k] = 0;
  }
  ierr = -1;
  const int mm = link(link(RCLINK.I(lk::kCJ), 3), 3);
  if (mm <= 0) return;
  for (int k = 0; k < nw; ++k) {
    const int s = std::abs(sects[k]);
    CJFDBP(s);
    const int mi = link(link(link(RCLINK.I(lk::kCJ), 3), 3), s);
    if (mi <= 0) continue;
    const int n = std::min(IQ(mi + 1), jc::nd(mi) - 1);
    float best = 4.0f;
    for (int i = 1; i <= n; ++i) {
      const int p = IQ(mi + 1 + i);
      const int dn = CJLBKS.I(8);
      if (dn <= 0 || p < 1 || p > jc::nd(dn) || IQ(dn + p) != wires[k]) continue;
      float a[3], b[3];
      int e = 1;
      CJCHIT(s, p, a, b, e);
      const float* x = sects[k] < 0 ? b : a;
      if (e != 0 || !std::isfinite(x[0]) || !std::isfinite(x[1])) continue;
      float d = 0;
      QWRESR(circ[0], circ[1], circ[2], &x[0], &x[1], 1, &d);
      if (std::fabs(d) < best) {
        for (int j = 0; j < 3; ++j) xy[4 * k + j] = x[j];
        xy[4 * k + 3] = std::fabs(d);
        pts[k] = p;
        best = std::fabs(d);
      }
    }
  }
  ierr = 0;
}

void CJEPST(int itrk, float* p, float& dp, float& s, int& icode, int& istat) {
  p[0] = p[1] = p[2] = 0;
  dp = s = 0;
  icode = 0;
  istat = -1;
  const int tm = cjtm();
  if (RCLINK.I(lk::kCJ) <= 0) return;
  const int tk = link(tm, itrk);
  if (tk <= 0 || jc::nd(tk) < 40) return;
  istat = -2;
  const int nh = static_cast<int>(Q(tk + cjtk::kHits));
  if (nh < 20) return;
  istat = -6;
  if (Q(tk + cjtk::kPt) < 0.2f) return;
  float helix[20];
  for (int k = 0; k < 20; ++k) helix[k] = Q(tk + cjtk::kHelix + k);

  // Tighten the circle on the last good hit.
  const int tp = link(tk, 1);
  const int nc = std::min(nh, jc::nd(tp));
  for (int k = nc; k >= 1; --k) {
    const int code = IQ(link(link(CJLBKS.I(cjl::kTM), itrk), 1) + k);
    const int sec = std::abs(code) / 10000, pt = std::abs(code) % 10000, sd = code < 0 ? -1 : 1;
    float x[3], e[9];
    int iok = 0;
    CJFAHI(sec, pt, sd, x, 2, iok);
    if (iok == 0) break;
    CJFAEM(sec, pt, 0, 0, e, iok);
    if (e[0] + e[4] == 0 && k > 1) continue;
    const float exy[3] = {e[0], 0.99f * e[1], e[4]};
    float chi2 = 0;
    int ierr = 0;
    QWTCXY(helix, helix + 5, x, exy, helix, helix + 5, chi2, ierr);
    break;
  }

  // Where the track leaves the chamber volume.
  float ka, be, ga, de, u;
  QWKABG(helix[0], helix[1], helix[2], nullptr, 0, ka, be, ga, de, u, nullptr);
  const float ah[6] = {ka, be, ga, de, helix[3], helix[4]};
  float xc[6] = {0, 0, 0, 0, 0, 0};
  int ic = 0;
  QWXCON(25.5f, 153.55f, 184.0f, 195.66f, ah, xc, ic);
  istat = -3;
  if (ic != -1) return;

  int nw = 0, is1 = 0, is2 = 0, ierr = 0;
  int32_t sects[10], wires[10], pts[10];
  float xy[40];
  CJEPNW(itrk, 10, helix, nw, sects, wires, is1, is2, ierr);
  CJEPLH(nw, sects, wires, helix, xy, pts, ierr);
  int j = 0, misses = 0;
  for (int k = 1; k <= std::min(nw, 10); ++k) {
    if (pts[k - 1] > 0 && xy[4 * (k - 1) + 3] < 0.2f && misses <= 1) {
      misses = 0;
      j = k;
    } else {
      ++misses;
    }
  }
  istat = -5;
  if (is2 == 1 && j == nw) return;

  // The end point: the last matching wire's point, or the track's last hit.
  int sec, side, pt;
  float x, y;
  if (j == 0) {
    const int code = last_code(link(CJLBKS.I(cjl::kTM), itrk));
    sec = std::abs(code) / 10000;
    pt = std::abs(code) % 10000;
    side = code < 0 ? -1 : 1;
    float a[3], b[3];
    int e = 1;
    CJCHIT(sec, pt, a, b, e);
    if (e == 0 && std::isfinite(a[0]) && std::isfinite(a[1]) && std::isfinite(b[0]) && std::isfinite(b[1])) {
      x = side < 0 ? b[0] : a[0];
      y = side < 0 ? b[1] : a[1];
    } else {
      const int hs = link(link(RCLINK.I(lk::kCJ), 2), sec);
      const int hx = link(hs, 1), hy = link(hs, 2);
      x = hx > 0 && pt <= jc::nd(hx) ? Q(hx + pt) : 0;
      y = hy > 0 && pt <= jc::nd(hy) ? Q(hy + pt) : 0;
    }
  } else {
    sec = std::abs(sects[j - 1]);
    side = sects[j - 1] < 0 ? -1 : 1;
    pt = pts[j - 1];
    x = xy[4 * (j - 1)];
    y = xy[4 * (j - 1) + 1];
  }
  const float r = std::hypot(x, y);
  istat = -4;
  if (r == 0 || std::fabs(r - std::hypot(xc[0], xc[1])) / r > 0.2f) return;
  istat = -1;
  const int w = wire_of(sec, pt);
  if (w == 0) return;

  // The direction at the end point in the sector frame.
  const float kappa = helix[0], phi0 = helix[1], d0 = helix[2], tanl = helix[3];
  const float par[5] = {-d0 * std::sin(phi0), d0 * std::cos(phi0), std::cos(phi0), std::sin(phi0), kappa};
  float dist = 0, dir[2] = {std::cos(phi0), std::sin(phi0)};
  int oc = 0;
  OPSCLS(x, y, par, dist, dir, oc);
  const float theta = (sec - 0.5f) * kSector, ct = std::cos(theta), st = std::sin(theta);
  const float d1 = ct * dir[0] + st * dir[1], d2 = ct * dir[1] - st * dir[0];
  istat = -6;
  if (std::fabs(d1) < 0.001f) return;
  const float psi = std::atan2(d2, d1);

  const float nz = tanl >= 0 ? 0.965926f : -0.965926f;
  float z = cj::end_plate_z(sec, side, tanl, x, y);
  const float limit = 153.55f + (w - 1) * 42.11f / 158.5f;
  if (std::fabs(z) > limit) z = tanl >= 0 ? limit : -limit;
  s = QWCIR2(ka, be, ga, de, u, x, y);
  const float cpsi = std::cos(psi - 0.34907f);
  // The facet's slope along the sector's radius: the same in every sector
  // (the global x component of the normal would make it depend on the
  // sector's azimuth).
  dp = (std::fabs(-0.256605f / nz) + std::fabs(tanl / cpsi)) * 0.288675f;
  p[0] = x;
  p[1] = y;
  p[2] = z - 0.6f * tanl / cpsi;
  istat = 0;
  icode = side * (10000 * sec + pt);
}
