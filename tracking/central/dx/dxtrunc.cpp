// Hit selection, truncated mean, its corrections and its error.
#include <algorithm>
#include <cmath>
#include <numeric>
#include <vector>

#include "fortran/intrinsics.hpp"
#include "framework/framework.hpp"
#include "tracking/central/dx/detail/sectors.hpp"
#include "tracking/central/dx/dx.hpp"

// Keeps the jet-chamber hits of a list and strips their flag digits, giving the plain signed codes
// that the cuts and digit look-ups expect. The two leading digits are the xy and z flags:
// -112050123 has both set and comes out as -2050123 if neither skip is asked for. The order of
// hits is kept, and out may be the input list.
void DXGDW(const int32_t* codes, int n, int skipxy, int skipz, int32_t* out, int& nout) {
  int m = 0;
  for (int i = 0; i < n; ++i) {
    const int32_t c = codes[i], a = c < 0 ? -c : c;
    if (skipxy != 0 && a / 100000000 != 0) continue;
    if (skipz != 0 && (a % 100000000) / 10000000 != 0) continue;
    const int32_t r = a % 10000000;
    if (r >= 2000000 && r <= 2999999) out[m++] = c < 0 ? -r : r;
  }
  nout = m;
}

void DXWIN(int32_t* codes, int32_t* sectors, float* xyz, int n, int32_t* out, int& nout) {
  // Returns without setting nout, so the caller must have put the count there already.
  if (n < 3) return;
  const float c1 = dx::cut(1), c2 = dx::cut(2), c3 = dx::cut(3), c4 = dx::cut(4);
  std::vector<int32_t> kept;
  // Turns a point into the frame of an axis: u runs along it, v is the distance across it.
  auto proj = [](dx::detail::Axis a, double x, double y, double& u, double& v) {
    u = x * a.c + y * a.s;
    v = y * a.c - x * a.s;
  };
  // True for a hit with both list neighbours in its own sector, which the first and last hit
  // cannot have.
  auto neighbours_same = [&](int i) {
    return i > 0 && i < n - 1 && sectors[i - 1] == sectors[i] && sectors[i + 1] == sectors[i];
  };
  for (int i = 0; i < n; ++i) {
    const int s = sectors[i];
    const double x = xyz[3 * i], y = xyz[3 * i + 1];
    double u, v;
    proj(dx::detail::sector_centre(s), x, y, u, v);
    // Drops hits too near the centre line or too far in; with the default cuts that is v up to 0.2
    // or u up to 25.5.
    if (std::fabs(v) <= c1 || u <= c3 + 24.5) continue;
    bool ok = true;
    // The sector's two bounding planes. For sector 1 the second is plane 0, which sector_plane has
    // to accept.
    for (int plane : {s, s - 1}) {
      proj(dx::detail::sector_plane(plane), x, y, u, v);
      if (u >= 183.4 - c4 || (std::fabs(v) <= c2 && !neighbours_same(i))) ok = false;
    }
    if (ok) kept.push_back(codes[i]);
  }
  std::copy(kept.begin(), kept.end(), out);
  nout = static_cast<int>(kept.size());
}

void DXQFC(int32_t* codes, const int32_t* quality, int32_t* /*sectors*/, int32_t* wires, int n, int32_t* out,
           int& nout) {
  int m = 0;
  for (int i = 0; i < n; ++i) {
    const uint32_t q = static_cast<uint32_t>(quality[i]);
    // Both ends of the wire range are accepted.
    if (wires[i] < dx::steer(1) || wires[i] > dx::steer(2)) continue;
    if (dx::steer(6) == 1 && ((q >> 19) & 1u)) continue;
    if (dx::steer(7) == 1 && ((q >> 20) & 1u)) continue;
    // Bits 17 and 18 form a number from 0 to 3; with the default limit 0, a quality word of
    // 0x20000 gives 1 and the hit is dropped.
    if (static_cast<int>((q >> 17) & 3u) > dx::steer(5)) continue;
    out[m++] = codes[i];
  }
  nout = m;
}

void DXTRVC(const float* q, int n, float flo, float fhi, int32_t* index, int& nused, int& ierr) {
  ierr = -1;
  nused = 0;
  if (flo > fhi || n < 2) return;
  std::vector<int32_t> order(n);
  std::iota(order.begin(), order.end(), 1);
  // Stable, so equal charges stay in hit order and the choice is reproducible.
  std::stable_sort(order.begin(), order.end(), [&](int32_t a, int32_t b) { return q[a - 1] < q[b - 1]; });
  // For 100 hits and fractions 0 and 0.7 this gives first rank 0 and last rank 69, so the 70
  // smallest charges are used.
  const int i0 = static_cast<int>(n * flo - 0.5f);
  const int nu = static_cast<int>(n * fhi - 0.5f) - i0 + 1;
  if (nu <= 0) return;
  // An upper fraction above 1 cannot run past the list.
  nused = std::min(nu, n - std::max(i0, 0));
  for (int k = 0; k < nused; ++k) index[k] = order[std::max(i0, 0) + k];
  ierr = 0;
}

float DXTRMN(const float* q, int /*n*/, const int32_t* index, int nused) {
  if (nused <= 0) return 0.0f;
  double s = 0;
  for (int k = 0; k < nused; ++k) s += q[index[k] - 1];
  return static_cast<float>(s / nused);
}

float DXNHIT(int n, float costh, const float par[3]) {
  if (n <= 0 || std::fabs(costh) >= 0.8f) return 1.0f;
  const double fct = par[0] + par[1] * n - std::pow(static_cast<double>(n), static_cast<double>(par[2]));
  return fct < 1e-30 ? 1.0f : static_cast<float>(fct);
}

float DXDDED(float dedx, int n, float occ, float costh, float vartanl, int cvword) {
  // Looks the constants up itself, so it does not rely on the caller having done so.
  if (DXDSSL() != 0) {
    REPORT("DXDDED", 1, Severity::error, "no calibration data structure found.");
    return 0.0f;
  }
  if (n == 0) {
    REPORT("DXDDED", 2, Severity::error, "no dE/dx hits for this track");
    return 0.0f;
  }
  auto w = [](int k) { return static_cast<double>(dx::con(dx::kDXGN, k)); };
  const double s = std::sqrt(std::max(0.0, 1.0 - static_cast<double>(costh) * costh));
  // The error is a fraction of the loss that grows with occupancy and, for a positive power, as
  // the hits fall below 159; at 159 hits the last factor is 1.
  double l = (w(35) * occ + 1) * w(31) * dedx * std::pow(159.0 / n, w(32));
  if (w(36) > 0) l *= std::max(w(37), std::pow(s, w(36)));
  const double t = w(42) > 0 ? w(42) : w(1);
  double fct = cvword >= 101 ? w(40) : w(39);
  if (fct == 0) fct = 1;
  // The scale factor for the angle variance applies beyond the cos theta limit in constant 38,
  // inside it the variance is taken as it is.
  const double v = std::fabs(costh) <= w(38) ? vartanl : fct * vartanl;
  if (!(s > 0)) return static_cast<float>(std::fabs(l));
  // Change of the loss with the polar angle; it divides by s, hence the return above, and is added
  // in quadrature.
  const double ww = costh * t / s + costh * std::min(dedx / s, 250.0);
  return static_cast<float>(std::sqrt(l * l + s * s * ww * ww * v));
}
