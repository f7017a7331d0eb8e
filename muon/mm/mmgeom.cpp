// Straight-line extrapolation of a muon track to a plane and to a cylinder,
// and the chi-square of a barrel and an end-cap track being one muon.
#include <cmath>

#include "mathlib/mathlib.hpp"
#include "muon/mm/detail/mmutil.hpp"

// Follows a muon's straight line to detector surfaces and tests whether two tracks form one line.
// EXTOPL carries a point and direction, with their errors, to the plane where coordinate k equals
// value; EXTOCY does the same for a cylinder about axis k, leaving the transverse quadratic to
// crossing. Axis numbers count from 1, and errors are combined as independent. A line that fails
// to reach the surface shows in the output: 1.0E6 from EXTOPL, zeros from EXTOCY. MMJPRO reads two
// track banks instead and returns a probability with an error flag.
void EXTOPL(const float* P, const float* EP, const float* D, const float* ED, float value, float* OUT, float* EOUT,
            int k) {
  const int a = k - 1;
  if (std::fabs(D[a]) > 1e-6f) {
    const double delta = static_cast<double>(value) - P[a], t = delta / D[a];
    for (int i = 0; i < 3; ++i) {
      const double r = static_cast<double>(D[i]) / D[a];
      OUT[i] = static_cast<float>(P[i] + delta * r);
      const double e2 = (r * r * ED[a] * ED[a] + static_cast<double>(ED[i]) * ED[i]) * t * t +
                        r * r * EP[a] * EP[a] + static_cast<double>(EP[i]) * EP[i];
      EOUT[i] = static_cast<float>(std::sqrt(e2));
    }
  } else {
    for (int i = 0; i < 3; ++i) OUT[i] = EOUT[i] = 1.0E6f;
  }
  OUT[a] = value;
}

namespace {
// The cylinder crossing with u the parameter of the line in the transverse
// plane (v = m u + c).
void crossing(const float* P, const float* EP, const float* D, const float* ED, double R, float* OUT1, float* EOUT1,
              float* OUT2, float* EOUT2, int k, int u, int v) {
  const double du = D[u], dv = D[v], dk = D[k];
  const double m = dv / du, c = P[v] - m * P[u], m2 = 1 + m * m;
  // A closest approach |c| / sqrt(m2) equal to R also counts as a miss, because q would be 0 and A
  // and B divide by it. The zeros set by EXTOCY then stay.
  if (c * c / m2 >= R * R) return;
  const double q = std::sqrt(m2 * R * R - c * c);
  // Roots of m2 u^2 + 2 m c u + c^2 - R^2 = 0. For R = 5, m = 0 and c = 3, q is 4 and u is 4 or
  // -4. The larger u comes first whichever way the track runs, so callers choose between the two.
  const double uu[2] = {(q - c * m) / m2, (-c * m - q) / m2};
  // The slope's variance, written so that a line along u alone needs no
  // division by its v component.
  const double sm2 = (dv * dv * ED[u] * ED[u] / (du * du) + static_cast<double>(ED[v]) * ED[v]) / (du * du);
  const double sc2 = static_cast<double>(P[u]) * P[u] * sm2 + static_cast<double>(EP[v]) * EP[v] +
                     m * m * EP[u] * EP[u];
  // A and B are m2 times the derivatives of each root with respect to m and c; B may have the
  // opposite sign because it is only used squared.
  const double tail = -c + 2 * m * m * c / m2;
  const double A[2] = {-2 * m * q / m2 + m * R * R / q + tail, 2 * m * q / m2 - m * R * R / q + tail};
  const double B[2] = {c / q + m, m - c / q};
  float* out[2] = {OUT1, OUT2};
  float* eout[2] = {EOUT1, EOUT2};
  for (int i = 0; i < 2; ++i) {
    const double ui = uu[i];
    out[i][u] = static_cast<float>(ui);
    out[i][v] = static_cast<float>(m * ui + c);
    out[i][k] = static_cast<float>(P[k] + (ui - P[u]) * dk / du);
    const double eu = std::sqrt(A[i] * A[i] * sm2 + B[i] * B[i] * sc2) / m2;
    eout[i][u] = static_cast<float>(eu);
    eout[i][v] = static_cast<float>(std::sqrt(std::pow(m * m * eu, 2) + ui * ui * sm2 + sc2));
    const double dpu = ui - P[u];
    eout[i][k] = static_cast<float>(
        std::sqrt(static_cast<double>(EP[k]) * EP[k] + (dk / du) * (dk / du) * (eu * eu + EP[u] * EP[u]) +
                  dpu * dpu * (ED[k] * ED[k] / (du * du) + std::pow(ED[u] * dk, 2) / std::pow(du, 4))));
  }
}
}  // namespace

void EXTOCY(const float* P, const float* EP, const float* D, const float* ED, float r, float* OUT1, float* EOUT1,
            float* OUT2, float* EOUT2, int k) {
  for (int i = 0; i < 3; ++i) OUT1[i] = EOUT1[i] = OUT2[i] = EOUT2[i] = 0;
  const int a = k - 1, u = k % 3, v = (k + 1) % 3;
  // A line without a component along u is followed along v instead; one
  // parallel to the axis never crosses the cylinder.
  if (D[u] != 0) crossing(P, EP, D, ED, r, OUT1, EOUT1, OUT2, EOUT2, a, u, v);
  else if (D[v] != 0) crossing(P, EP, D, ED, r, OUT1, EOUT1, OUT2, EOUT2, a, v, u);
}

void MMJPRO(int l1, int l2, float& prob, float& chi2, int& ierr) {
  using zebra::bank::rword;
  prob = chi2 = 0;
  ierr = 0;
  double P1[3], P2[3], D1[3], D2[3], E1[3], E2[3];
  for (int i = 0; i < 3; ++i) {
    P1[i] = rword(l1, 14 + i), P2[i] = rword(l2, 14 + i);
    D1[i] = rword(l1, 17 + i), D2[i] = rword(l2, 17 + i);
    E1[i] = rword(l1, 20 + i), E2[i] = rword(l2, 20 + i);
  }
  auto dot = [](const double* a, const double* b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; };
  const double d12 = dot(D1, D2);
  const double h = std::sqrt(D2[0] * D2[0] + D2[1] * D2[1]);
  // Perpendicular tracks leave s undefined, and a track 2 along z leaves U undefined; both give
  // ierr = 1 with prob still 0.
  if (d12 == 0 || h == 0) {
    ierr = 1;
    return;
  }
  double dp[3] = {P1[0] - P2[0], P1[1] - P2[1], P1[2] - P2[2]};
  // P1 - s D1 is the point of track 1 in the plane through P2 at right angles to D2; qp runs from
  // that point to P2.
  const double s = dot(dp, D2) / d12;
  double qp[3];
  for (int i = 0; i < 3; ++i) qp[i] = P2[i] + s * D1[i] - P1[i];
  const double U[3] = {D2[1] / h, -D2[0] / h, 0};
  const double V[3] = {U[1] * D2[2], -U[0] * D2[2], U[0] * D2[1] - U[1] * D2[0]};
  // U and V are both normal to D2, so the two direction terms vanish for parallel tracks, and two
  // tracks on one common line give four zeros.
  const double r[4] = {dot(qp, V), dot(D1, V), dot(qp, U), dot(D1, U)};
  const double c1 = rword(l1, 30), a1 = rword(l1, 27), a2 = rword(l2, 27), t1 = rword(l1, 29), t2 = rword(l2, 29);
  double C[16] = {};
  auto at = [&C](int i, int j) -> double& { return C[4 * i + j]; };
  for (int i = 0; i < 3; ++i) {
    at(0, 0) += (E1[i] + E2[i]) * V[i] * V[i];
    at(2, 2) += (E1[i] + E2[i]) * U[i] * U[i];
  }
  at(0, 0) += 2 * c1 * V[0] * V[1] + t2 * s * s;
  at(0, 1) = at(1, 0) = t2 * s;
  const double b = 1 - D1[2] * D1[2];
  at(1, 1) = t2 + b * b * t1;
  at(2, 2) += 2 * c1 * U[0] * U[1] + a2 * s * s;
  at(2, 3) = at(3, 2) = a2 * s;
  at(3, 3) = a1 + a2;
  int ifail = 0;
  DSINV(4, C, 4, ifail);
  if (ifail != 0) {
    ierr = 1;
    return;
  }
  double x = 0;
  for (int i = 0; i < 4; ++i)
    for (int j = 0; j < 4; ++j) x += r[i] * at(i, j) * r[j];
  chi2 = static_cast<float>(x);
  prob = PROB(chi2, 4);
}
