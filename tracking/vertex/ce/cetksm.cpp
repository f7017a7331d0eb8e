// The simplified swim: fixed cylinders and end planes stand for the outer
// detectors; energy loss and multiple scattering from fixed constants and
// tables indexed by the polar angle.
#include <algorithm>
#include <cmath>

#include "fortran/intrinsics.hpp"
#include "fortran/units.hpp"
#include "geant/geant.hpp"
#include "tracking/vertex/ce/ceutil.hpp"

using namespace ce::detail;

namespace {

constexpr double kC = 2.99792458e10;

// Values for polar angles 10 .. 90 degrees.
constexpr float kHtiron[81] = {132, 161, 167, 176, 191, 205, 206, 207, 209, 210, 211, 205, 199, 193, 188, 170, 146,
                               139, 123, 105, 94,  84,  77,  88,  92,  94,  83,  85,  92,  97,  105, 98,  124, 101,
                               115, 117, 115, 116, 113, 110, 108, 103, 102, 100, 102, 98,  97,  96,  85,  94,  93,
                               92,  96,  101, 101, 100, 99,  88,  89,  99,  101, 110, 106, 105, 104, 104, 103, 103,
                               103, 102, 102, 106, 101, 101, 101, 101, 90,  100, 87,  100, 100};
constexpr float kDcdem[81] = {59, 41, 25, 25, 25, 25, 25, 26, 26, 26,  26,  26,  26,  26,  24, 25, 26,
                              27, 27, 28, 29, 30, 32, 33, 34, 172, 156, 140, 125, 110, 95, 80, 67, 66,
                              65, 64, 63, 62, 61, 60, 59, 58, 57, 56,  56,  55,  54,  54,  53, 53, 52,
                              51, 51, 51, 50, 50, 49, 49, 49, 48, 48,  48,  47,  47,  47,  47, 46, 46,
                              46, 46, 46, 46, 45, 45, 45, 45, 45, 45,  45,  45,  45};
constexpr float kDcdhc[81] = {111, 124, 125, 125, 126, 126, 127, 127, 128, 129, 130, 130, 131, 131, 131, 131, 130,
                              130, 130, 129, 129, 128, 262, 263, 264, 265, 266, 267, 268, 261, 240, 222, 208, 204,
                              200, 197, 193, 190, 187, 184, 181, 179, 176, 173, 172, 170, 167, 166, 164, 162, 166,
                              159, 158, 156, 154, 153, 152, 151, 150, 149, 148, 147, 147, 145, 144, 144, 143, 142,
                              142, 142, 141, 141, 140, 140, 140, 139, 139, 139, 139, 139, 139};

float radcd(int ith) {
  static const float tail[19] = {0.095f, 0.094f, 0.093f, 0.093f, 0.092f, 0.091f, 0.091f, 0.09f,  0.09f, 0.089f,
                                 0.089f, 0.089f, 0.088f, 0.088f, 0.088f, 0.087f, 0.087f, 0.087f, 0.087f};
  if (ith == 10) return 0.21f;
  if (ith <= 16) return 0.24f;
  if (ith <= 22) return 0.25f;
  if (ith <= 24) return 0.26f;
  if (ith <= 34) return 0.11f;
  if (ith <= 40) return 0.12f;
  if (ith <= 43) return 0.13f;
  if (ith <= 48) return 0.12f;
  if (ith <= 54) return 0.11f;
  if (ith <= 64) return 0.1f;
  if (ith <= 83) return tail[ith - 65];
  return 0.086f;
}

// The tables not used by the swim: linear between the known values.
float between(int ith, const float (&at)[5]) {
  static const int kAt[5] = {10, 20, 35, 50, 90};
  for (int k = 0; k < 4; ++k) {
    if (ith <= kAt[k + 1]) {
      const float f = float(ith - kAt[k]) / float(kAt[k + 1] - kAt[k]);
      return at[k] + f * (at[k + 1] - at[k]);
    }
  }
  return at[4];
}
constexpr float kRadco[5] = {8.2f, 1.4f, 14.7f, 2.3f, 1.8f};
constexpr float kHtsens[5] = {110, 115, 50, 108, 100};

void debug_line(const char* label, const float* v) {
  if (GCFLAG.IDEBUG == 0) return;
  fortran::Line l;
  l << " CETKSM: " << label;
  for (int k = 0; k < 7; ++k) l << fortran::F(9, 3, v[k]);
  fortran::uwrite_line(6, l.str());
}

}  // namespace

float SMGEOM(int ITH, int K) {
  if (ITH < 1 || ITH > 90 || K < 1 || K > 6) return 0;
  if (ITH <= 9) return K == 6 ? 0.0f : 0.1f;
  switch (K) {
    case 1: return kHtiron[ITH - 10];
    case 2: return kDcdem[ITH - 10];
    case 3: return kDcdhc[ITH - 10];
    case 4: return radcd(ITH);
    case 5: return between(ITH, kRadco);
    default: return between(ITH, kHtsens);
  }
}

void SMVARS(float P, float E, float L, float X0, float& VA, float& VP, float& CV) {
  const double t = double(L) / X0;
  if (t <= 1.0e-10) return;
  const double th0 = 0.0141 * E / (double(P) * P) * (1 + std::log10(t) / 9);
  const double b = t * th0 * th0;
  const double va = VA, cv = CV;
  VP = static_cast<float>(VP + L * (L * (b / 3 + va)) + 2 * L * cv);
  CV = static_cast<float>(cv + (b / 2 + va) * L);
  VA = static_cast<float>(va + b);
}

void SMEXTR(const float* V, float RMAX, float ZMAX, float* VOUT, float& S, int& IFLAG) {
  const double x = V[0], y = V[1], z = V[2], dx = V[3], dy = V[4], dz = V[5];
  S = 0;
  for (int k = 0; k < 7; ++k) VOUT[k] = V[k];
  if (x * x + y * y > double(RMAX) * RMAX || std::fabs(z) > ZMAX) {
    IFLAG = 3;
    return;
  }
  const double sz = std::fabs(dz) < 1.0e-10 ? 1.0e10 : (std::copysign(double(ZMAX), dz) - z) / dz;
  const double o = dx * dx + dy * dy;
  double sr = 1.0e10;
  if (o >= 1.0e-10) {
    const double q = double(RMAX) * RMAX * o - (y * dx - x * dy) * (y * dx - x * dy);
    sr = (std::sqrt(std::max(q, 0.0)) - x * dx - y * dy) / o;
  }
  double s;
  if (sr < sz) {
    IFLAG = 1, s = sr;
  } else {
    IFLAG = 2, s = sz;
  }
  S = static_cast<float>(s);
  VOUT[0] = static_cast<float>(x + s * dx);
  VOUT[1] = static_cast<float>(y + s * dy);
  VOUT[2] = static_cast<float>(z + s * dz);
}

void SMHELX(const float* V, float KAPPA, float RMAX, float ZMAX, float* VOUT, float& S, int& IFLAG) {
  const double x = V[0], y = V[1], z = V[2], dx = V[3], dy = V[4], dz = V[5];
  S = 0;
  for (int k = 0; k < 7; ++k) VOUT[k] = V[k];
  if (x * x + y * y >= double(RMAX) * RMAX || std::fabs(z) >= ZMAX) {
    IFLAG = 3;
    return;
  }
  if (std::fabs(KAPPA) < 1.0e-10) {
    // A track without curvature is carried on its straight line: the
    // caller gets the flag of the line to the same surfaces.
    REPORT("SMHELX", 1, Severity::error, "Straight line track!!!");
    SMEXTR(V, RMAX, ZMAX, VOUT, S, IFLAG);
    return;
  }
  if (std::fabs(dz) > 0.9999) {
    const double ze = std::copysign(double(ZMAX), dz);
    VOUT[2] = static_cast<float>(ze);
    S = static_cast<float>(std::fabs(ze - z));
    IFLAG = 2;
    return;
  }
  const double sth = std::sqrt(1 - dz * dz);
  const double K = -2.0 * KAPPA * sth;
  auto move = [&](double s, double zend) {
    const double ph = K * s, c = std::cos(ph), sn = std::sin(ph);
    VOUT[0] = static_cast<float>(x + (dx * sn - dy * (c - 1)) / K);
    VOUT[1] = static_cast<float>(y + (dy * sn + dx * (c - 1)) / K);
    VOUT[2] = static_cast<float>(zend);
    VOUT[3] = static_cast<float>(dx * c + dy * sn);
    VOUT[4] = static_cast<float>(dy * c - dx * sn);
    S = static_cast<float>(s);
  };
  // Centre of the circle and the crossings with the cylinder: with
  // phi = K s, A sin(phi) + B cos(phi) = G.
  const double xc = x + dy / K, yc = y - dx / K;
  const double rho2 = (dx * dx + dy * dy) / (K * K);
  const double A = xc * dx + yc * dy, B = yc * dx - xc * dy;
  const double G = (double(RMAX) * RMAX - xc * xc - yc * yc - rho2) * K / 2;
  const double M = std::sqrt(A * A + B * B);
  double best = -1;
  if (M > 0 && std::fabs(G) <= M) {
    const double beta = std::atan2(B, A), a = std::asin(G / M);
    const double period = 2 * fortran::pi<double> / std::fabs(K);
    for (double phi : {a - beta, fortran::pi<double> - a - beta}) {
      double s = std::fmod(phi / K, period);
      if (s < 0) s += period;
      if (s > 1.0e-6 && (best < 0 || s < best)) best = s;
    }
  }
  if (best > 0 && std::fabs(z + best * dz) < ZMAX) {
    move(best, z + best * dz);
    IFLAG = 1;
    return;
  }
  if (std::fabs(dz) < 1.0e-4) {
    IFLAG = 0;
    return;
  }
  const double ze = std::copysign(double(ZMAX), dz);
  move((ze - z) / dz, ze);
  IFLAG = 2;
}

void CETKSM() {
  REPORT("CETKSM", 1, Severity::success, "SM extrapolation in operation");
  const int ltrk = link(CELINK.I(1), CECOMM.I(cec::kTrack));
  const int lp0 = link(link(ltrk, ctts::kLinkTE), 1);
  if (!live(lp0) || Q(lp0 + 2) != 1.0f) return;
  float v[7], vout[7];
  const float px = Q(lp0 + 6), py = Q(lp0 + 7), pz = Q(lp0 + 8);
  float p = std::sqrt(px * px + py * py + pz * pz);
  for (int k = 0; k < 3; ++k) v[k] = Q(lp0 + 3 + k);
  v[3] = p > 0 ? px / p : 0, v[4] = p > 0 ? py / p : 0, v[5] = p > 0 ? pz / p : 0;
  v[6] = p;
  const float charge = Q(lp0 + 9), m = Q(lp0 + 10);
  double T = Q(lp0 + 11), M = Q(lp0 + 12), L = Q(lp0 + 13);
  float VA = Q(lp0 + 14), VP = Q(lp0 + 15), CV = Q(lp0 + 16);
  double E = std::sqrt(double(m) * m + double(p) * p);
  const int ith = static_cast<int>(std::lround(std::acos(std::min(1.0f, std::fabs(v[5]))) * 57.29577951308232));
  const float kappa = rw(ltrk, ctts::kKappa);
  debug_line("Initial track      ", v);

  auto close = [&] { Q(link(link(link(CELINK.I(1), CECOMM.I(cec::kTrack)), ctts::kLinkTE), 1) + 2) = CEPKCO(4.0f, 0, 0, 0); };
  auto accept = [&](float s) {
    for (int k = 0; k < 7; ++k) v[k] = vout[k];
    T += s * E / (double(v[6]) * kC);
    L += s;
  };
  auto gap = [&](double len) { SMVARS(v[6], static_cast<float>(E), static_cast<float>(len), 1.0e10f, VA, VP, CV); };
  auto store = [&](const char* name, const char* label) {
    CEPUTB(holl(name), 4.0f, v, charge, m, static_cast<float>(T), static_cast<float>(M), static_cast<float>(L), VA,
           VP, CV);
    debug_line(label, v);
  };
  auto lose = [&](double de) {
    E -= de;
    if (E <= m) return false;
    v[6] = static_cast<float>(std::sqrt(E * E - double(m) * m));
    return true;
  };
  auto rr = [&] { return double(v[0]) * v[0] + double(v[1]) * v[1]; };

  if (std::fabs(v[5]) > 0.99f || E <= m) {
    close();
    return;
  }
  float s = 0;
  int flag = 0;
  // The central detector.
  SMHELX(v, kappa, 200, 200, vout, s, flag);
  if (flag == 3) {
    REPORT("CETKSM", 2, Severity::info, "Start of track not inside CD - reject");
    return;
  }
  if (flag == 0) {
    REPORT("CETKSM", 4, Severity::warning, "Track stopped, why?");
    close();
    return;
  }
  accept(s);
  {
    const float t4 = SMGEOM(ith, 4);
    SMVARS(v[6], static_cast<float>(E), s, t4 > 1.0e-10f ? s / t4 : 1.0e10f, VA, VP, CV);
  }
  // Lead-glass end cap.
  SMEXTR(v, 191.5f, 273.6f, vout, s, flag);
  if (flag == 2) {
    accept(s);
    gap(SMGEOM(ith, 2));
    if (rr() > 2500) store("EE  ", "Lead glass endcap  ");
    if (!lose(0.41025603)) return close();
    SMVARS(v[6], static_cast<float>(E), 81.4f, 3.7f, VA, VP, CV);
    M += 227.92;
  }
  // Lead-glass barrel.
  double G = 81.4;
  SMEXTR(v, 245, 350, vout, s, flag);
  if (flag == 1) {
    accept(s);
    gap(SMGEOM(ith, 2));
    store("EB  ", "Lead glass barrel  ");
    if (!lose(0.40988198)) return close();
    SMVARS(v[6], static_cast<float>(E), 68.2f, 3.1f, VA, VP, CV);
    M += 197.78;
    G = 68.2;
  }
  const double g = SMGEOM(ith, 3) - SMGEOM(ith, 2) - G;
  if (g > 0) gap(g);
  // Hadron pole tip, end cap and barrel; L1 the length at the first of them.
  double L1 = -1;
  SMEXTR(v, 190, 313, vout, s, flag);
  if (flag == 2) {
    accept(s);
    L1 = L;
    if (rr() > 2500) store("HP  ", "Hadron poletip     ");
  }
  SMEXTR(v, 340, 426.5f, vout, s, flag);
  if (flag == 2) {
    accept(s);
    if (L1 < 0) L1 = L;
    if (rr() > 4032.25) store("HE  ", "Hadron endcap      ");
  }
  SMEXTR(v, 340.1f, 521, vout, s, flag);
  if (flag == 1) {
    accept(s);
    if (L1 < 0) L1 = L;
    store("HB  ", "Hadron barrel      ");
  }
  // Out of the hadron calorimeter's iron, then the muon chambers.
  const double fe = SMGEOM(ith, 1);
  SMEXTR(v, 450, 521, vout, s, flag);
  if (flag == 3) {
    REPORT("CETKSM", 3, Severity::error, "Error in SMEXTR");
    return;
  }
  accept(s);
  if (L - L1 - fe > 0) gap(L - L1 - fe);
  if (lose(0.0107 * fe)) {
    SMVARS(v[6], static_cast<float>(E), static_cast<float>(fe), 1.76f, VA, VP, CV);
    M += 7.87 * fe;
    SMEXTR(v, 460, 517.5f, vout, s, flag);
    if (flag == 1) {
      accept(s);
      gap(s);
      store("MB  ", "Muon barrel        ");
    }
    SMEXTR(v, 600, 538.6f, vout, s, flag);
    if (flag == 2) {
      accept(s);
      gap(s);
      if (rr() > 2500) store("ME  ", "Muon endcap        ");
    }
  }
  close();
}
