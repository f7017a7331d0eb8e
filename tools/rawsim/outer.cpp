// The outer detectors for the simulation: a GEANT description of the
// volumes whose entries the extrapolation records (TB PB PE EB EE HB HE HP
// MB ME), with materials of constant energy loss and their tables, written
// as an initialisation stream; and the truth entry points of muons, found
// by fine Runge-Kutta steps in the field GUFLD gives and the mean loss of
// each material, independently of the reconstruction's stepping. Needs
// the job's GEANT set-up (RGINIT: its blocks and link areas).
#include <array>
#include <cmath>
#include <string>
#include <vector>

#include "fortran/hollerith.hpp"
#include "geant/geant.hpp"
#include "tools/rawsim/rawsim.hpp"
#include "zebra/fz.hpp"
#include "zebra/zebra.hpp"

namespace {

constexpr double kMu = 0.10565839;
constexpr double kC = 2.9979251e-4;  // GeV/c per kG cm

// The detectors in the order of the volume list, and their shells: r1, r2,
// half-length, |z| of the centre (0: centred, else one copy at each end).
// The hadron calorimeter's span its strip planes: barrel radii 336 to 436,
// end caps from |z| 426.5 to 521.
struct Volume {
  const char* name;
  int med;
  float r1, r2, dz, zc;
};
constexpr Volume kVolumes[] = {
    {"TB  ", 2, 236, 238, 300, 0},  {"PB  ", 2, 240, 244, 300, 0},   {"PE  ", 2, 50, 190, 1, 271},
    {"EB  ", 3, 246, 290, 300, 0},  {"EE  ", 3, 50, 191.5f, 18, 292}, {"HB  ", 4, 336, 436, 420, 0},
    {"HE  ", 4, 45.3f, 440, 47.25f, 473.75f}, {"HP  ", 4, 50, 190, 50, 363},  {"MB  ", 1, 460, 470, 517, 0},
    {"ME  ", 1, 50, 590, 4.7f, 543.3f}};
// Mean energy loss (GeV/cm) of the materials 1-4: vacuum, scintillator,
// lead glass, iron.
constexpr float kLoss[5] = {0, 0, 0.0020f, 0.0060f, 0.0115f};

void tables(int imat, float k) {
  const int ixc = GCBANK.I(gcbank::IXCONS);
  int32_t jma = LQ(GCLINK.JMATE - imat), l = 0;
  MZBOOK(ixc, l, jma, -2, "LOSS", 0, 0, 90, 3, 0);
  for (int i = 1; i <= 90; ++i) Q(l + i) = k;
  jma = LQ(GCLINK.JMATE - imat);
  MZBOOK(ixc, l, jma, -16, "RANG", 0, 0, 182, 3, 0);
  for (int i = 1; i <= 91; ++i) Q(l + i) = GCMULO.ELOW[i - 1] / k;
  jma = LQ(GCLINK.JMATE - imat);
  MZBOOK(ixc, l, jma, -18, "COEF", 0, 0, 546, 3, 0);
  for (int i = 0; i < 182; ++i) Q(l + 3 * i + 1) = 0, Q(l + 3 * i + 2) = k, Q(l + 3 * i + 3) = 0;
}

void describe() {
  geant::reset_geometry();
  geant::init_store();
  const int igauto = GCTRAK.IGAUTO;
  GCTRAK.IGAUTO = 0;
  GSMATE(1, "VACUUM", 1e-16f, 1e-16f, 1e-16f, 1e16f, 1e16f, nullptr, 0);
  GSMATE(2, "SCINTILLATOR", 6.5f, 3.5f, 1.032f, 42.4f, 68.0f, nullptr, 0);
  GSMATE(3, "LEAD GLASS", 100.0f, 40.0f, 4.06f, 2.5f, 25.0f, nullptr, 0);
  GSMATE(4, "IRON", 55.85f, 26.0f, 7.87f, 1.76f, 17.1f, nullptr, 0);
  for (int m = 2; m <= 4; ++m) tables(m, kLoss[m]);
  GSTMED(1, "VACUUM", 1, 0, 2, 20, 20, 10, 0, 1e-3f, 0.1f, nullptr, 0);
  GSTMED(2, "SCINTILLATOR", 2, 1, 2, 20, 20, 2, 0.2f, 1e-3f, 0.1f, nullptr, 0);
  GSTMED(3, "LEAD GLASS", 3, 1, 2, 20, 20, 5, 0.2f, 1e-3f, 0.1f, nullptr, 0);
  GSTMED(4, "IRON", 4, 0, 2, 20, 20, 5, 0.2f, 1e-3f, 0.1f, nullptr, 0);
  GCTRAK.IGAUTO = igauto;
  int iv = 0;
  const float cave[3] = {0, 600, 560};
  GSVOLU("CAVE", "TUBE", 1, cave, 3, iv);
  for (const Volume& v : kVolumes) {
    const float par[3] = {v.r1, v.r2, v.dz};
    GSVOLU(v.name, "TUBE", v.med, par, 3, iv);
    if (v.zc == 0) {
      GSPOS(v.name, 1, "CAVE", 0, 0, 0, 0, "ONLY");
    } else {
      GSPOS(v.name, 1, "CAVE", 0, 0, v.zc, 0, "ONLY");
      GSPOS(v.name, 2, "CAVE", 0, 0, -v.zc, 0, "ONLY");
    }
  }
}

void write(int lun) {
  const int ixcons = GCBANK.I(gcbank::IXCONS);
  int32_t lrung = 0;
  MZBOOK(ixcons, lrung, lrung, 1, "RUNG", 1, 1, 30, 2, 0);
  IQ(lrung + 1) = 1;
  IQ(lrung + 11) = 20626, IQ(lrung + 12) = 1200;
  Q(lrung + 21) = 3.21f, Q(lrung + 22) = 3.20f;
  int32_t head[2] = {1, 3};
  FZOUT(lun, ixcons, lrung, 1, " ", 2, 2, head);
  int32_t* links[3] = {&GCLINK.JMATE, &GCLINK.JTMED, &GCLINK.JVOLUM};
  for (int k = 0; k < 3; ++k) {
    int32_t skey[2] = {k + 2, 0};
    FZOUT(lun, ixcons, *links[k], 0, " ", 2, 2, skey);
  }
  FZENDO(lun, "TX");
  MZDROP(GCBANK.I(gcbank::IXSTOR), lrung, " ");
}

// Detector index (1-10) and material of the volume holding x; -1 outside.
int where(const std::array<double, 3>& x, int& mat) {
  const float X[3] = {float(x[0]), float(x[1]), float(x[2])};
  GCVOLU.NLEVEL = 0;
  int numed = 0;
  GMEDIA(X, numed);
  mat = numed;  // medium k is made of material k
  if (numed == 0) return -1;
  const int32_t name = GCVOLU.NAMES[std::max(GCVOLU.NLEVEL, 1) - 1];
  for (int d = 0; d < 10; ++d)
    if (fortran::hollerith(kVolumes[d].name) == name) return d + 1;
  return 0;
}

using State = std::array<double, 7>;  // x, u, p

State rk4(const State& s, double h, double q) {
  const double k = q * kC / s[6];
  auto der = [&](const State& y) {
    float X[3] = {float(y[0]), float(y[1]), float(y[2])}, B[3];
    GUFLD(X, B);
    return State{y[3], y[4], y[5], k * (y[4] * B[2] - y[5] * B[1]), k * (y[5] * B[0] - y[3] * B[2]),
                 k * (y[3] * B[1] - y[4] * B[0]), 0};
  };
  auto add = [](State a, const State& b, double c) {
    for (int i = 0; i < 6; ++i) a[i] += c * b[i];
    return a;
  };
  const State k1 = der(s), k2 = der(add(s, k1, h / 2)), k3 = der(add(s, k2, h / 2)), k4 = der(add(s, k3, h));
  State t = s;
  for (int i = 0; i < 6; ++i) t[i] += h / 6 * (k1[i] + 2 * k2[i] + 2 * k3[i] + k4[i]);
  const double n = std::sqrt(t[3] * t[3] + t[4] * t[4] + t[5] * t[5]);
  for (int i = 3; i < 6; ++i) t[i] /= n;
  return t;
}

}  // namespace

int rawsim::outer_detectors(int lun, const std::vector<std::array<double, 7>>& muons,
                            std::vector<std::array<double, 9>>& entries) {
  describe();
  if (lun > 0) write(lun);
  GGCLOS();
  entries.clear();
  const double h = 0.2;
  for (size_t m = 0; m < muons.size(); ++m) {
    const auto& mu = muons[m];
    const double p0 = std::sqrt(mu[3] * mu[3] + mu[4] * mu[4] + mu[5] * mu[5]);
    if (p0 <= 0) continue;
    State s{mu[0], mu[1], mu[2], mu[3] / p0, mu[4] / p0, mu[5] / p0, p0};
    double e = std::sqrt(p0 * p0 + kMu * kMu), len = 0;
    bool seen[11] = {};
    int mat = 0;
    int det = where({s[0], s[1], s[2]}, mat);
    for (int step = 0; step < 20000 && det >= 0; ++step) {
      State t = rk4(s, h, mu[6]);
      int tmat = 0;
      const int tdet = where({t[0], t[1], t[2]}, tmat);
      double used = h;
      if (tdet > 0 && tdet != det && !seen[tdet]) {
        // The crossing by halving the step.
        double lo = 0, hi = h;
        for (int k = 0; k < 30; ++k) {
          const double mid = 0.5 * (lo + hi);
          const State u = rk4(s, mid, mu[6]);
          int um = 0;
          (where({u[0], u[1], u[2]}, um) == tdet ? hi : lo) = mid;
        }
        const State u = rk4(s, hi, mu[6]);
        const double lpart = len + hi, epart = e - kLoss[std::clamp(mat, 0, 4)] * hi;
        const double pp = std::sqrt(std::max(epart * epart - kMu * kMu, 0.0));
        entries.push_back({double(m), double(tdet), u[0], u[1], u[2], pp * u[3], pp * u[4], pp * u[5], lpart});
        seen[tdet] = true;
        if (tdet == 10) break;  // the muon end cap ends the track
        used = h;
      }
      e -= kLoss[std::clamp(mat, 0, 4)] * used;
      if (e <= kMu * 1.0001) break;
      t[6] = std::sqrt(e * e - kMu * kMu);
      len += used;
      s = t;
      det = tdet;
      mat = tmat;
    }
  }
  return static_cast<int>(entries.size());
}
