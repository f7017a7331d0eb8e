// Muon tracks from left-over hits: two unused barrel hits in different
// layers give a line, confirmed by unused end-cap clusters along it.
#include <algorithm>
#include <vector>

#include "fortran/format.hpp"
#include "mathlib/mathlib.hpp"
#include "muon/mb/mb.hpp"
#include "muon/mm/detail/mmutil.hpp"

using namespace mm::detail;

namespace {
constexpr int kMaxHits = 500, kMaxClusters = 500;
constexpr double kMinDr = 10.0, kMaxMiss = 100.0, kEndcapHalf = 650.0;

struct Hit {
  double x[3], e[3];
  bool used;
};
struct Cluster {
  float u, z, eu, ph;
  int pos;  // record number in MEUN when the search began
  bool used;
};
}  // namespace

void MMLEFT() {
  using fortran::F;
  const int lmb = mb_bank();
  const int lun = link(lmb, 4), lmc = link(lmb, 2);
  const int nent = std::min(iword(lmb, 2), nd(lun));
  if (!live(lun) || nent < 2 || !live(lmc) || !live(link(me_bank(), 2))) return;
  if (nent > kMaxHits) {
    REPORT("MMLEFT", 1, Severity::warning, " Too many unused MB hits to handle");
    return;
  }
  std::vector<Cluster> cl[4];
  int total = 0;
  for (int p = 1; p <= 4; ++p) {
    const int l = meun(p);
    const int n = clusters(l);
    if (n > kMaxClusters) {
      REPORT("MMLEFT", 2, Severity::warning, " Too many unused ME hits to handle");
      return;
    }
    for (int c = 1; c <= n; ++c) {
      const int r = l + 18 + 5 * (c - 1);
      cl[p - 1].push_back({Q(r), Q(r + 1), Q(r + 2), Q(r + 3), c, false});
    }
    total += n;
  }
  if (total == 0) return;
  const double w7 = MBRCFF.R(mbr::kResln), w10 = MBRCFF.R(mbr::kResln + 3), w11 = MBRCFF.R(mbr::kResln + 4);
  std::vector<Hit> hit(static_cast<size_t>(nent) + 1);
  for (int i = 1; i <= nent; ++i) {
    Hit& h = hit[static_cast<size_t>(i)];
    h = {};
    double R = 0, phi = 0, z = 0;
    if (!coordinate(lmc, IQ(lun + i), R, phi, z)) continue;
    const double s = std::sin(phi), cs = std::cos(phi);
    h.x[0] = R * cs, h.x[1] = R * s, h.x[2] = z;
    h.e[0] = std::sqrt(w7 * w7 * s * s + w11 * w11 * cs * cs);
    h.e[1] = std::sqrt(w7 * w7 * cs * cs + w11 * w11 * s * s);
    h.e[2] = w10;
  }
  MMLINK.I(mml::kMBUN) = lun;
  // Clusters taken out of MEUN so far, per projection: a copied record's
  // position moves down by one for each earlier one removed.
  auto position = [&cl](int p, int pos) {
    int k = pos;
    for (const Cluster& c : cl[p]) k -= c.used && c.pos < pos;
    return k;
  };
  for (int i = 1; i <= nent - 2; ++i) {
    if (hit[static_cast<size_t>(i)].used) continue;
    for (int j = i % 2 == 1 ? i + 2 : i + 1; j <= nent; ++j) {
      Hit& a = hit[static_cast<size_t>(i)];
      Hit& b = hit[static_cast<size_t>(j)];
      if (b.used) continue;
      const double ra = std::hypot(a.x[0], a.x[1]), rb = std::hypot(b.x[0], b.x[1]);
      if (std::fabs(ra - rb) < kMinDr) continue;
      double v[3];
      for (int k = 0; k < 3; ++k) v[k] = rb < ra ? a.x[k] - b.x[k] : b.x[k] - a.x[k];
      if (std::fabs(v[0]) < 1e-6 || std::fabs(v[1]) < 1e-6 || std::fabs(v[2]) < 1e-6) {
        REPORT("MMLEFT", 3, Severity::warning,
               fortran::format(" Pathological case in MMLEFT, V(1:3) = ", F(12, 6, v[0]), F(12, 6, v[1]),
                               F(12, 6, v[2])));
        continue;
      }
      const double vv = v[0] * v[0] + v[1] * v[1] + v[2] * v[2], len = std::sqrt(vv);
      double u[3], e2[3], eu[3];
      double rel = 0;
      for (int k = 0; k < 3; ++k) {
        u[k] = v[k] / len;
        e2[k] = a.e[k] * a.e[k] + b.e[k] * b.e[k];
        rel += e2[k] * v[k] * v[k];
      }
      rel /= vv * vv;
      for (int k = 0; k < 3; ++k) eu[k] = std::sqrt(e2[k] / (v[k] * v[k]) + rel) * u[k];
      const double cx = a.x[1] * u[2] - a.x[2] * u[1], cy = a.x[2] * u[0] - a.x[0] * u[2],
                   cz = a.x[0] * u[1] - a.x[1] * u[0];
      if (std::sqrt(cx * cx + cy * cy + cz * cz) > kMaxMiss) continue;
      float P[3], EP[3], D[3], ED[3];
      for (int k = 0; k < 3; ++k)
        P[k] = static_cast<float>(a.x[k]), EP[k] = static_cast<float>(a.e[k]), D[k] = static_cast<float>(u[k]),
        ED[k] = static_cast<float>(eu[k]);
      int nx = 0, ny = 0;
      for (int p = 0; p < 4; ++p) {
        for (int c = static_cast<int>(cl[p].size()) - 1; c >= 0; --c) {
          Cluster& k = cl[p][static_cast<size_t>(c)];
          if (k.used) continue;
          float at[3], eat[3];
          EXTOPL(P, EP, D, ED, k.z, at, eat, 3);
          if (std::fabs(at[0]) > kEndcapHalf || std::fabs(at[1]) > kEndcapHalf) continue;
          const int ax = p % 2 == 0 ? 0 : 1;
          const double delta = static_cast<double>(at[ax]) - k.u;
          const double chi2 = delta * delta / (static_cast<double>(k.eu) * k.eu + static_cast<double>(eat[ax]) * eat[ax]);
          if (!(PROB(static_cast<float>(chi2), 1) > MMCUTS.R(mmc::kEcPair))) continue;
          ++(ax == 0 ? nx : ny);
          a.used = b.used = true;
          MMLINK.I(mml::kMEUN) = meun(p + 1);
          MMLINK.I(mml::kRecord) = MMLINK.I(mml::kMEUN) + 18 + 5 * (position(p, k.pos) - 1);
          k.used = true;
          RMVHIT(p + 1);
          MMLINK.I(mml::kRecord) = 0;
        }
      }
      if (nx + ny == 0) continue;
      int l = book_track(30 + 4 * (nx + ny) + 8);
      {
        int32_t lh = 0;
        int32_t sup = l;
        MZBOOK(ixevent(), lh, sup, -1, "MMTH", 0, 0, 2, 2, 0);
      }
      l = MMLINK.I(mml::kMMTR);
      IQ(l + 1) = 11, IQ(l + 2) = 2, IQ(l + 5) = nx, IQ(l + 6) = ny;
      auto put = [l](int k, double x) { Q(l + k) = static_cast<float>(x); };
      for (int k = 0; k < 3; ++k) put(14 + k, a.x[k]), put(17 + k, u[k]), put(20 + k, a.e[k]), put(23 + k, eu[k]);
      const double uz2 = 1 - u[2] * u[2];
      put(27, (std::pow(a.x[0] * u[2], 2) / uz2 + a.e[0] * a.e[0] +
               u[0] * u[0] * (std::pow(a.e[2] * u[2], 2) + std::pow(a.e[1] * u[1], 2) + std::pow(u[0] * a.e[0], 2))) /
                  (a.x[1] * a.x[1]));
      put(29, uz2 * static_cast<double>(Q(l + 25)) * Q(l + 25));
      put(30, 0.0);
      const int lh = link(l, 1);
      IQ(lh + 1) = i, IQ(lh + 2) = j;
    }
  }
  // Each used hit leaves MBUN with its mirror partner.
  const int lu = MMLINK.I(mml::kMBUN);
  std::vector<int32_t> keep;
  for (int i = 1; i <= nent; i += 2) {
    const int last = std::min(i + 1, nent);
    if (hit[static_cast<size_t>(i)].used || hit[static_cast<size_t>(last)].used) continue;
    for (int k = i; k <= last; ++k) keep.push_back(IQ(lu + k));
  }
  for (size_t k = 0; k < keep.size(); ++k) IQ(lu + 1 + static_cast<int>(k)) = keep[k];
  IQ(mb_bank() + 2) -= nent - static_cast<int>(keep.size());
}
