// The calibration sample of the end-cap lead glass: electrons and photons
// in equal numbers at each energy node of the parameterisation tables, and
// spread evenly in log energy between the nodes, over each polar bin of
// both end caps and the azimuth bins within the block period, simulated
// and clustered by EEBAT. Per bin: the number of showers at the node, the
// energy correction, the shower depth, the relative spread of the raw
// energy, and the polar and azimuthal spreads in the tables' units. The
// energy corrections are the node values whose lines in energy, as the
// cluster correction draws them between the nodes, best give the showers'
// missing energies. The depth is the offset along z behind the blocks'
// front faces at which the cluster's energy-weighted depth puts its polar
// angle on the shower's true line. Each bin draws from its own random
// sequence, so any bin can be made again alone. Writes the measured words
// as a C++ header:
//
//   eecalib calorimetry/em/ee/detail/eepar_tables.hpp
//
// or makes the polar bins listed (1-41) again and compares them with the
// tables compiled in (status 1 on a difference):
//
//   eecalib --check 3,12,30
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "calorimetry/em/ee/ee.hpp"
#include "framework/blocks.hpp"
#include "framework/framework.hpp"
#include "mathlib/mathlib.hpp"
#include "testing/job.hpp"
#include "tools/calib_tool.hpp"
#include "tools/rawsim/rawsim.hpp"
#include "zebra/bank_reads.hpp"
#include "zebra/zebra.hpp"

namespace {

using zebra::bank::down;

constexpr double kPi = 3.14159265358979, kDegree = 180 / kPi;
// Showers per polar bin at each energy node: more where the spread is wide.
constexpr int kShowers[ee::kParNodes] = {480, 240, 120, 60, 60, 40};

struct Sums {
  double n = 0, r = 0, r2 = 0, t2 = 0, p2 = 0, z = 0, nz = 0;
};

// The bin's measured words from its sums at node energy e and polar centre
// c (degrees): N, DE, Zoff (cm), rms(E/P), rms(theta) in degrees, and the
// azimuthal spread as the tables hold it (radians times 280 |cos theta|).
void words(const Sums& s, double e, double c, float* w) {
  if (s.n < 5) {
    for (int k = 0; k < ee::kParMeasured; ++k) w[k] = 0;
    return;
  }
  const double m = s.r / s.n, rms = std::sqrt(std::max(0.0, s.r2 / s.n - m * m));
  w[0] = static_cast<float>(s.n);
  w[1] = static_cast<float>(e * (1 - m));
  // The depth to a millimetre: the polar angles it gives, and so the
  // polar spread, then come out the same when the tables are made again.
  w[2] = static_cast<float>(s.nz > 0 ? std::round(10 * std::max(0.0, s.z / s.nz)) / 10 : 0.0);
  w[3] = static_cast<float>(rms / m);
  w[4] = static_cast<float>(std::sqrt(s.t2 / s.n) * kDegree);
  w[5] = static_cast<float>(std::sqrt(s.p2 / s.n) * 280 * std::fabs(std::cos(c / kDegree)));
}

// The depth (cm along z behind the front faces) at which cluster lc's
// blocks, their face z weighted with their energies as EEPOSC weighs them,
// give the polar angle th_true: the cluster's transverse radius (word 20
// times sin theta) over tan th_true, less the blocks' energy-weighted face
// z; NaN for a cluster without energy or blocks.
double depth(int lc, double th_true) {
  const int bl = down(lc, 2), nb = std::min(IQ(lc + 2), zebra::bank::nd(bl) / 3);
  double ez = 0, esum = 0;
  for (int j = 0; j < nb; ++j) {
    int type = 0;
    float x, y, z, len, za, zb;
    EEBXYZ(static_cast<int>(Q(bl + 3 * j + 1)), type, x, y, z, len, za, zb);
    ez += Q(bl + 3 * j + 2) * std::fabs(z), esum += Q(bl + 3 * j + 2);
  }
  const double t = std::fabs(std::tan(th_true));
  if (!(esum > 0) || !(t > 0) || !(Q(lc + 5) > 0)) return std::nan("");
  const double needed = Q(lc + 20) * std::sin(Q(lc + 9)) / t;
  return (needed * Q(lc + 5) - ez) / esum;
}

// One calibration shower of energy e into polar bin it: its fine cluster of
// most energy measured against the truth; false when the particle missed
// the blocks or left no cluster.
struct Shower {
  double e = 0, r = 0, dt = 0, dp = 0, z = 0;
  int azimuth = 0;
};
bool shoot(rawsim::Chamber& ch, int it, double e, int pid, int event, Shower& out) {
  const float* th = ee::par_theta(it);
  rawsim::GunConfig g;
  g.on = true, g.pid = pid, g.lo = g.hi = e;
  g.theta_lo = th[0], g.theta_hi = th[1];
  const samples::Event ev = rawsim::gun_event(g, samples::Config{}, event);
  xtavo_test::new_event();
  if (const int rev = RCLINK.I(lk::kREV); zebra::bank::nd(rev) >= 2) IQ(rev + 2) = 1001;
  const int lmc = down(rawsim::simulate_into_event(ch, ev), rawsim::kEeTruthLink);
  EEBAT();
  if (zebra::bank::nd(lmc) < 2 + rawsim::kEeTruthWords || Q(lmc + 1) < 1) return false;
  const float* w = &Q(lmc + 3);
  const int cap = w[3] < 1.5707964f ? 2 : 1;
  if (rawsim::ee_block(cap, w[5], w[6]) == 0) return false;
  const double zf = rawsim::ee_face(w[5], w[6]) * (cap == 2 ? 1 : -1);
  const double th_true = std::atan2(std::hypot(w[5], w[6]), zf), ph_true = std::atan2(w[6], w[5]);
  int best = 0;
  for (int lc : zebra::bank::chain(down(down(down(RCLINK.I(lk::kEC), 5), 4), 1)))
    if (best == 0 || Q(lc + 5) > Q(best + 5)) best = lc;
  if (best == 0) return false;
  // The azimuth bin by the shower's azimuth within the block period.
  const double fold = std::fmod(ph_true * kDegree + 180, 15.0);
  out.azimuth = ee::par_split(it) && fold >= 11.5 ? 1 : 0;
  out.e = e, out.r = Q(best + 5) / e, out.dt = Q(best + 9) - th_true, out.dp = rawsim::fold(Q(best + 11) - ph_true);
  out.z = depth(best, th_true);
  return true;
}

// Electrons of both charges and photons in equal numbers: the one table
// serves both, so its scale is their mean.
int particle(int k) { return k % 2 == 1 ? 22 : (k % 4 == 0 ? 11 : -11); }

// The energy corrections at the nodes up to 45 GeV as the lookup uses
// them, a line in energy between neighbouring nodes: the node values whose
// lines best give each shower's missing energy (true less raw), relative
// to its energy, over showers spread evenly in log energy between the
// nodes as well as those at the nodes. A node with fewer than 5 showers of
// its own keeps de as it is.
constexpr int kFitNodes = 5;
void fit_corrections(const std::vector<Shower>& sh, const int* own, float de[kFitNodes]) {
  double a[kFitNodes][kFitNodes] = {}, b[kFitNodes] = {};
  for (const Shower& s : sh) {
    int j = 0;
    while (j + 2 < kFitNodes && s.e > ee::par_energy(j + 1)) ++j;
    const double e1 = ee::par_energy(j), e2 = ee::par_energy(j + 1), f = (s.e - e1) / (e2 - e1);
    const double h[2] = {1 - f, f}, w = 1 / (s.e * s.e), y = s.e * (1 - s.r);
    for (int p = 0; p < 2; ++p) {
      b[j + p] += w * h[p] * y;
      for (int q = 0; q < 2; ++q) a[j + p][j + q] += w * h[p] * h[q];
    }
  }
  // Nodes without showers of their own are held at their value.
  for (int p = 0; p < kFitNodes; ++p)
    if (own[p] < 5 || !(a[p][p] > 0)) {
      for (int q = 0; q < kFitNodes; ++q)
        if (q != p) b[q] -= a[q][p] * de[p], a[q][p] = a[p][q] = 0;
      a[p][p] = 1, b[p] = de[p];
    }
  // Gaussian elimination (the matrix is symmetric, positive, tridiagonal).
  for (int p = 0; p < kFitNodes; ++p) {
    for (int q = p + 1; q < kFitNodes; ++q) {
      const double m = a[q][p] / a[p][p];
      for (int c = p; c < kFitNodes; ++c) a[q][c] -= m * a[p][c];
      b[q] -= m * b[p];
    }
  }
  double x[kFitNodes];
  for (int p = kFitNodes - 1; p >= 0; --p) {
    double t = b[p];
    for (int c = p + 1; c < kFitNodes; ++c) t -= a[p][c] * x[c];
    x[p] = t / a[p][p];
  }
  for (int p = 0; p < kFitNodes; ++p)
    if (own[p] >= 5) de[p] = static_cast<float>(x[p]);
}

// Showers of the fit between the nodes, per polar bin.
constexpr int kBetween = 960;

// The words of polar bin it (0-40) at every node into out[node][azimuth bin].
void make_bin(rawsim::Chamber& ch, int it, float out[ee::kParNodes][2][ee::kParMeasured]) {
  const float* th = ee::par_theta(it);
  if (th[0] < 90 && th[1] > 90) {
    for (int ie = 0; ie < ee::kParNodes; ++ie)
      for (auto& b : out[ie])
        for (int k = 0; k < ee::kParMeasured; ++k) b[k] = 0;
    return;  // the barrel's range
  }
  std::vector<Shower> fit[2];
  int own[2][ee::kParNodes] = {};
  for (int ie = 0; ie < ee::kParNodes; ++ie) {
    Sums s[2];
    const double e = ee::par_energy(ie);
    RMARIN(20626 + 100 * it + ie, 0, 0);
    for (int k = 0; k < kShowers[ie]; ++k) {
      Shower x;
      if (!shoot(ch, it, e, particle(k), 100000 * it + 1000 * ie + k + 1, x)) continue;
      Sums& b = s[x.azimuth];
      b.n += 1, b.r += x.r, b.r2 += x.r * x.r, b.t2 += x.dt * x.dt, b.p2 += x.dp * x.dp;
      if (std::isfinite(x.z)) b.z += x.z, b.nz += 1;
      if (ie < kFitNodes) fit[x.azimuth].push_back(x), ++own[x.azimuth][ie];
    }
    const double c = 0.5 * (th[0] + th[1]);
    for (int ip = 0; ip < 2; ++ip) words(s[ip], e, c, out[ie][ip]);
  }
  RMARIN(20626 + 100 * it + 50, 0, 0);
  const double lo = std::log(ee::par_energy(0)), hi = std::log(ee::par_energy(kFitNodes - 1));
  for (int k = 0; k < kBetween; ++k) {
    Shower x;
    if (shoot(ch, it, std::exp(lo + (k + 0.5) / kBetween * (hi - lo)), particle(k), 100000 * it + 50000 + k + 1, x))
      fit[x.azimuth].push_back(x);
  }
  for (int ip = 0; ip < 2; ++ip) {
    float de[kFitNodes];
    for (int ie = 0; ie < kFitNodes; ++ie) de[ie] = out[ie][ip][1];
    fit_corrections(fit[ip], own[ip], de);
    for (int ie = 0; ie < kFitNodes; ++ie) out[ie][ip][1] = de[ie];
  }
}

std::string row_text(const float* w) {
  std::string t = "{";
  for (int k = 0; k < ee::kParMeasured; ++k) t += (k ? ", " : "") + calib_tool::literal(w[k]);
  return t + "}";
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<int> list;
  bool check = false;
  if (!calib_tool::arguments(argc, argv, "eecalib", "bin", ee::kParBins, list, check)) return 2;
  for (int& b : list) --b;  // polar bins from 0
  std::string sink;
  xtavo_test::start_job(xtavo_test::Start::Framework, &sink);
  RECNTL.I(rec::kLimitS) = -2;
  EEINIT();
  EESETR();
  CRO.I(cro::kExperiment) = CRO.I(cro::header(hword::kExpt)) = 1001;
  SZFLAG.I(szflag::kSimExperiment) = 1001;
  EECALR();
  rawsim::EeConfig alone;
  alone.shared = false;   // the end cap's response to the whole shower
  auto ch = rawsim::make_ee_chamber(alone);
  static float t[ee::kParBins][ee::kParNodes][2][ee::kParMeasured];
  for (int it : list) make_bin(*ch, it, t[it]);
  if (check) {
    int differ = 0;
    for (int it : list)
      for (int ie = 0; ie < ee::kParNodes; ++ie)
        for (int ip = 0; ip < 2; ++ip) {
          const float* kept = ee::par_measured(ie, it, ip);
          if (row_text(kept) == row_text(t[it][ie][ip])) continue;
          ++differ;
          std::printf("node %d polar bin %d azimuth bin %d: kept %s, made %s\n", ie + 1, it + 1, ip + 1,
                      row_text(kept).c_str(), row_text(t[it][ie][ip]).c_str());
        }
    return differ ? 1 : 0;
  }
  FILE* out = std::fopen(argv[1], "w");
  if (!out) {
    std::fprintf(stderr, "eecalib: cannot write %s\n", argv[1]);
    return 1;
  }
  std::fprintf(out,
               "// The end-cap parameterisation words measured on the simulation's\n"
               "// calibration sample by tools/eecalib (regenerate, do not edit):\n"
               "// [energy node][polar bin][azimuth bin] N, DE, Zoff, rms(E/P),\n"
               "// rms(theta), rms(phi).\n"
               "#pragma once\n\nnamespace ee::detail {\n\n"
               "constexpr float kMeasured[%d][%d][2][%d] = {\n",
               ee::kParNodes, ee::kParBins, ee::kParMeasured);
  for (int ie = 0; ie < ee::kParNodes; ++ie) {
    std::fprintf(out, "  {\n");
    for (int it = 0; it < ee::kParBins; ++it)
      std::fprintf(out, "    {%s, %s},\n", row_text(t[it][ie][0]).c_str(), row_text(t[it][ie][1]).c_str());
    std::fprintf(out, "  },\n");
  }
  std::fprintf(out, "};\n\n}  // namespace ee::detail\n");
  std::fclose(out);
  return 0;
}
