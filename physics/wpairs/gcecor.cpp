// Energy flow of the W-pair objects without double counting: the energy a
// charged track is expected to leave in the electromagnetic and hadron
// calorimeters is taken out of the cluster sums before tracks and clusters
// are added; four visible vectors and their missing partners at once.
#include <algorithm>
#include <cmath>

#include "framework/blocks.hpp"
#include "framework/framework.hpp"
#include "physics/wpairs/wpairs.hpp"

namespace {

constexpr int kBeamMev = 38;              // /CRO/: beam energy of the event header (MeV)
constexpr double kDeg = 180.0 / 3.141596;  // the program's degrees per radian
constexpr int kMaxObjects = 250;

// Signed mass of (e, p): negative when the vector is space-like.
float signed_mass(double e, double p) {
  const double d = e * e - p * p;
  return float(d > 0 ? std::sqrt(d) : -std::sqrt(-d));
}

struct V4 {
  double x = 0, y = 0, z = 0, e = 0;
  void add(const double* u, double s) { x += u[0] * s, y += u[1] * s, z += u[2] * s, e += s; }
};

// Writes visible vector k (1-4) of /GCEVEC/ and its missing vector; vector
// 3 carries only the four-momentum (and the missing momentum).
void store(int k, const V4& v, double ecm) {
  const int w = 10 * (k - 1);
  GCEVEC.R(w + 1) = float(v.x), GCEVEC.R(w + 2) = float(v.y), GCEVEC.R(w + 3) = float(v.z), GCEVEC.R(w + 4) = float(v.e);
  GCEMIS.R(w + 1) = float(-v.x), GCEMIS.R(w + 2) = float(-v.y), GCEMIS.R(w + 3) = float(-v.z);
  if (k == 3) return;
  const double p = std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z), pt = std::hypot(v.x, v.y);
  GCEVEC.R(w + 5) = signed_mass(v.e, p), GCEVEC.R(w + 7) = float(p), GCEVEC.R(w + 8) = float(pt);
  const double emis = ecm - v.e;
  GCEMIS.R(w + 4) = float(emis), GCEMIS.R(w + 5) = signed_mass(emis, p);
  GCEMIS.R(w + 7) = float(p), GCEMIS.R(w + 8) = float(pt);
}

}  // namespace

float GCEMHD(float px, float py, float pz) {
  const double p = std::sqrt(double(px) * px + double(py) * py + double(pz) * pz);
  const double c = p > 0 ? std::min(std::fabs(pz) / p, 1.0) : 0.0;
  const double t = std::acos(c) * kDeg;
  const double e = std::sqrt(p * p + 0.019321);
  double a = 0, b = 0, q = 0;  // 45 and 55 degrees exactly belong to no range
  if (t > 55) a = -0.26828, b = 0.66112, q = 0.000826;
  else if (t > 45 && t < 55) a = -0.29012, b = 0.6567, q = 0.0011363;
  else if (t > 35 && t < 45) a = -0.2731, b = 0.6569, q = -0.0012518;
  else if (t > 22 && t <= 35) a = -0.40836, b = 0.47889, q = -0.00012325;
  else if (t <= 22) a = -0.40087, b = 0.60437, q = 0.0018075;
  return float(a + b * e + q * e * e);
}

float GCECUT(float theta) {
  struct Range {
    float lo, cut;
  };
  static const Range kRanges[] = {{0, 0.3f},   {18, 0.4f},  {22, 0.3f},  {26, 0.5f},  {35, 0.45f},
                                  {36, 0.3f},  {42, 0.25f}, {44, 0.2f},  {52, 0.16f}, {55, 0.15f},
                                  {65, 0.18f}, {80, 0.16f}, {90, 0.0f}};
  if (!(theta >= 0)) return 0.0f;  // below 0, and an angle that is no number
  float cut = 0;
  for (const Range& r : kRanges)
    if (theta >= r.lo) cut = r.cut;
  return cut;
}

void GCECOR(int ntrk, int itkdm, const float* ptrak, const float* eval, const int32_t* itype, int jetsel,
            const int32_t* ijet, float* pvec, int& ierr) {
  auto fail = [&](int code, const char* text) {
    ierr = -1;
    REPORT("GCECOR", code, Severity::error, text);
  };
  if (ntrk < 1) return fail(1, "No tracks!");
  if (ntrk > kMaxObjects) return fail(2, "Too many tracks!");
  if (itkdm <= 4) return fail(3, "ITKDM<5!");
  ierr = 0;
  GCERAW.clear();
  for (int w = 1; w <= 10; ++w) GCEVEC.R(w) = GCEVEC.R(20 + w) = 0.0f;
  V4 a, b, c, s;
  double raw[14] = {};  // /GCERAW/ in double precision
  struct Obj {
    double u[3], p;
  };
  auto object = [&](int i, Obj& o) {
    if (jetsel != 0 && ijet[i] != jetsel) return false;
    const float* q = ptrak + size_t(itkdm) * i;
    o.p = std::sqrt(double(q[0]) * q[0] + double(q[1]) * q[1] + double(q[2]) * q[2]);
    if (!(o.p > 0) || !std::isfinite(o.p)) return false;
    for (int k = 0; k < 3; ++k) o.u[k] = q[k] / o.p;
    return true;
  };
  for (int i = 0; i < ntrk; ++i) {
    Obj o;
    if (!object(i, o)) continue;
    const float* q = ptrak + size_t(itkdm) * i;
    const double p = o.p, e = q[3];
    switch (itype[2 * i]) {
      case 1: {
        const double d = std::clamp(double(GCEMHD(q[0], q[1], q[2])), 0.0, p);
        const double f = std::min(std::max(0.00015 * p * p + 0.3228 * p + 0.0356, 0.0), 0.5 * p);
        double g = std::max(0.0104 * p * p + 0.19139 * p - 0.1182, 0.0);
        if (f + g > p) g = p - f;
        raw[0] += q[0], raw[1] += q[1], raw[2] += q[2], raw[3] += e;
        a.add(o.u, f), b.add(o.u, g), c.add(o.u, d);
        break;
      }
      case 2:
        for (int k = 0; k < 3; ++k) raw[4 + k] += e * o.u[k];
        raw[7] += e, raw[12] += eval[i];
        break;
      case 3:
        for (int k = 0; k < 3; ++k) raw[8 + k] += e * o.u[k];
        raw[11] += e, raw[13] += eval[i];
        break;
      default: break;
    }
  }
  for (int i = 0; i < ntrk; ++i) {
    Obj o;
    if (itype[2 * i] == 1 || !object(i, o)) continue;
    const float* q = ptrak + size_t(itkdm) * i;
    double e = q[3];
    if (itype[2 * i] == 2) {
      const double theta = std::acos(std::min(std::fabs(double(q[2])) / o.p, 1.0)) * kDeg;
      if (eval[i] < GCECUT(float(theta))) e = eval[i];
    }
    s.add(o.u, e);
  }
  for (int k = 0; k < 14; ++k) GCERAW.R(k + 1) = float(raw[k]);
  // Cluster sums less the tracks' expected deposits, per component.
  const V4 ecal{raw[4], raw[5], raw[6], raw[7]}, hcal{raw[8], raw[9], raw[10], raw[11]}, trk{raw[0], raw[1], raw[2], raw[3]};
  auto less = [](const V4& x, const V4& y, bool on) {
    return on ? V4{x.x - y.x, x.y - y.y, x.z - y.z, x.e - y.e} : V4{};
  };
  const V4 u = less(ecal, a, raw[7] > a.e), v = less(hcal, b, raw[11] > b.e), w = less(s, c, raw[7] + raw[11] > c.e);
  auto sum = [](std::initializer_list<V4> l) {
    V4 r;
    for (const V4& x : l) r.x += x.x, r.y += x.y, r.z += x.z, r.e += x.e;
    return r;
  };
  const V4 vis[4] = {sum({trk, u}), sum({trk, u, v}), sum({u, v}), sum({trk, w})};
  const double ecm = 2.0 * CRO.I(kBeamMev) * 0.001;
  for (int k = 0; k < 4; ++k) {
    store(k + 1, vis[k], ecm);
    const int col = itkdm * k;
    pvec[col] = float(vis[k].x), pvec[col + 1] = float(vis[k].y), pvec[col + 2] = float(vis[k].z),
    pvec[col + 3] = float(vis[k].e);
  }
}
