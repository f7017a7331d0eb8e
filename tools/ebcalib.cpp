// The calibration sample of the barrel lead glass: electrons and photons of
// 1 to 45 GeV simulated over each of the 90 polar samples of
// the response functions, calibrated and clustered by EBBAT; per sample and
// particle kind (1: electrons and photons, 2: photons) the response
// (raw over true energy, the block-position factor the response function
// applies divided out), the shift of the raw polar angle, the relative
// energy spread and the polar spread, each fitted with a cubic in ln E.
// Each sample draws from its own random sequence, so any sample can be
// made again alone. Writes the coefficient tables as a C++ header:
//
//   ebcalib calorimetry/em/eb/detail/ebfcor_tables.hpp
//
// or makes the samples listed again and compares them with the tables
// compiled in (status 1 on a difference):
//
//   ebcalib --check 2,40,85
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "calorimetry/em/eb/eb.hpp"
#include "calorimetry/em/em.hpp"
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

constexpr int kSamples = 90;
constexpr double kDegree = 180 / 3.14159265358979;
// Energies and events at each: the relative spread falls from 17 % at 1 GeV
// to 3 % at 45 GeV, so the low energies, which also fix the cubic's end,
// take more events for a like error of their mean.
constexpr double kEnergies[] = {1, 2, 4, 8, 15, 30, 45};
constexpr int kEvents[] = {480, 240, 120, 60, 40, 40, 40};

// Least-squares cubic in x through the points (x, y), each weighted with
// the inverse variance v of its y; false with fewer than four points.
bool fit(const std::vector<double>& x, const std::vector<double>& y, const std::vector<double>& v, double c[4]) {
  if (x.size() < 4) return false;
  double a[4][5] = {};
  for (size_t i = 0; i < x.size(); ++i) {
    const double p[4] = {1, x[i], x[i] * x[i], x[i] * x[i] * x[i]}, w = 1 / std::max(v[i], 1e-12);
    for (int r = 0; r < 4; ++r) {
      for (int k = 0; k < 4; ++k) a[r][k] += w * p[r] * p[k];
      a[r][4] += w * p[r] * y[i];
    }
  }
  for (int col = 0; col < 4; ++col) {
    int piv = col;
    for (int r = col + 1; r < 4; ++r)
      if (std::fabs(a[r][col]) > std::fabs(a[piv][col])) piv = r;
    for (int k = 0; k < 5; ++k) std::swap(a[col][k], a[piv][k]);
    if (std::fabs(a[col][col]) < 1e-12) return false;
    for (int r = 0; r < 4; ++r) {
      if (r == col) continue;
      const double f = a[r][col] / a[col][col];
      for (int k = col; k < 5; ++k) a[r][k] -= f * a[col][k];
    }
  }
  for (int k = 0; k < 4; ++k) c[k] = a[k][4] / a[k][k];
  return true;
}

// The raw polar angle of a cluster: its blocks' centres weighted with the
// cube root of their energies about the first block.
double raw_theta(int lc) {
  const int bl = down(lc, 2), n = IQ(lc + 2) - IQ(lc + 3);
  float th[3], ph[3];
  EBTHPH(static_cast<int>(Q(bl + 1)), th, ph);
  const double th1 = th[1];
  double w = 0, s = 0;
  for (int k = 0; k < n; ++k) {
    EBTHPH(static_cast<int>(Q(bl + 1 + 2 * k)), th, ph);
    const double wk = std::pow(std::max(0.0f, Q(bl + 2 + 2 * k)), 0.3333);
    w += wk, s += (th[1] - th1) * wk;
  }
  return w > 0 ? th1 + s / w : th1;
}

// c[type][kind][sample][coefficient]
using Tables = double[4][2][kSamples][4];

// The rows of sample s (1-90) and kind (0, 1) fitted anew into c; a fit that
// fails takes the previous sample's row, or no correction.
void make_sample(rawsim::Chamber& ch, int kind, int s, Tables& c) {
  const std::vector<int> pids = kind == 0 ? std::vector<int>{11, -11, 22} : std::vector<int>{22};
  RMARIN(20626 + 100 * s + kind, 0, 0);
  int event = 10000 * (2 * s + kind);
  float thw[3], coef[4];
  int nc = 0, ifail = 0;
  EBCODA(s, 1, 1, thw, coef, nc, ifail);
  std::vector<double> x, y[4], var[4];
  for (size_t ie = 0; ie < std::size(kEnergies); ++ie) {
    const double e = kEnergies[ie];
    double n = 0, sr = 0, sr2 = 0, sd = 0, sd2 = 0;
    for (int k = 0; k < kEvents[ie]; ++k) {
      rawsim::GunConfig g;
      g.on = true, g.pid = pids[k % pids.size()], g.lo = g.hi = e;
      // Over the sample's polar range, as the functions are used.
      g.theta_lo = thw[0] * kDegree, g.theta_hi = thw[2] * kDegree;
      const samples::Event ev = rawsim::gun_event(g, samples::Config{}, ++event);
      xtavo_test::new_event();
      const int lmc = down(rawsim::simulate_into_event(ch, ev), rawsim::kEbTruthLink);
      if (zebra::bank::nd(lmc) < 2 + rawsim::kEbTruthWords) continue;
      // The polar angle of the entry point, seen from the origin.
      const double theta = std::atan2(std::hypot(Q(lmc + 8), Q(lmc + 9)), Q(lmc + 10));
      EBBAT();
      int best = 0;
      for (int lc : zebra::bank::chain(down(down(RCLINK.I(lk::kEB), 4), 1)))
        if (best == 0 || Q(lc + 5) > Q(best + 5)) best = lc;
      if (best == 0) continue;
      const double r = Q(best + 5) / e / eb::block_position_factor(static_cast<float>(theta)),
                   d = raw_theta(best) - theta;
      n += 1, sr += r, sr2 += r * r, sd += d, sd2 += d * d;
    }
    if (n < 5) continue;
    const double mr = sr / n, md = sd / n;
    x.push_back(std::log(e));
    const double wr = std::sqrt(std::max(0.0, sr2 / n - mr * mr)), wd = std::sqrt(std::max(0.0, sd2 / n - md * md));
    y[0].push_back(mr);
    y[1].push_back(md);
    y[2].push_back(wr / mr);
    y[3].push_back(wd);
    // The variances of the means and of the spreads.
    var[0].push_back(wr * wr / n), var[1].push_back(wd * wd / n);
    var[2].push_back(wr * wr / (mr * mr) / (2 * n)), var[3].push_back(wd * wd / (2 * n));
  }
  for (int t = 0; t < 4; ++t) {
    double f[4];
    if (!fit(x, y[t], var[t], f)) {
      // Nothing seen here: the previous sample's row, or no correction.
      for (int k = 0; k < 4; ++k) f[k] = s > 1 ? c[t][kind][s - 2][k] : (t == 0 && k == 0 ? 1.0 : 0.0);
    }
    for (int k = 0; k < 4; ++k) c[t][kind][s - 1][k] = f[k];
  }
}

// The kept row of type t and kind (0-3, 0-1), sample s (1-90).
void fitted(int t, int kind, int s, double* r) {
  float f[4];
  eb::fitted_row(t + 1, kind + 1, s, f);
  for (int k = 0; k < 4; ++k) r[k] = f[k];
}

// One row as the header writes it.
std::string row_text(const double* r) {
  std::string t = "{";
  for (int k = 0; k < 4; ++k) t += (k ? ", " : "") + calib_tool::literal(r[k]);
  return t + "}";
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<int> list;
  bool check = false;
  if (!calib_tool::arguments(argc, argv, "ebcalib", "sample", kSamples, list, check)) return 2;
  std::string sink;
  xtavo_test::start_job(xtavo_test::Start::Framework, &sink);
  RECNTL.I(rec::kLimitS) = -2;
  EBINIT();
  RCHTOP[6] = "    ";
  EBCALR();
  rawsim::EbConfig alone;
  alone.endcap.shared = false;   // the barrel's response to the whole shower
  auto ch = rawsim::make_eb_chamber(alone, rawsim::PreMaterial{});
  // The tables compiled in, where a sample made alone looks back for a
  // failed fit's row.
  static Tables c;
  for (int t = 0; t < 4; ++t)
    for (int kind = 0; kind < 2; ++kind)
      for (int s = 0; s < kSamples; ++s)
        fitted(t, kind, s + 1, c[t][kind][s]);
  for (int kind = 0; kind < 2; ++kind)
    for (int s : list) make_sample(*ch, kind, s, c);
  if (check) {
    int differ = 0;
    for (int t = 0; t < 4; ++t)
      for (int kind = 0; kind < 2; ++kind)
        for (int s : list) {
          double kept[4];
          fitted(t, kind, s, kept);
          if (row_text(kept) == row_text(c[t][kind][s - 1])) continue;
          ++differ;
          std::printf("type %d kind %d sample %d: kept %s, made %s\n", t + 1, kind + 1, s, row_text(kept).c_str(),
                      row_text(c[t][kind][s - 1]).c_str());
        }
    return differ ? 1 : 0;
  }
  FILE* out = std::fopen(argv[1], "w");
  if (!out) {
    std::fprintf(stderr, "ebcalib: cannot write %s\n", argv[1]);
    return 1;
  }
  std::fprintf(out,
               "// The coefficients of the barrel response functions fitted to the\n"
               "// simulation's calibration sample by tools/ebcalib (regenerate, do not\n"
               "// edit): [type][kind][sample][c1..c4], cubics in ln E.\n"
               "#pragma once\n\nnamespace eb::detail {\n\n"
               "constexpr float kFitted[4][2][%d][4] = {\n",
               kSamples);
  for (int t = 0; t < 4; ++t) {
    std::fprintf(out, "  {\n");
    for (int kind = 0; kind < 2; ++kind) {
      std::fprintf(out, "    {\n");
      for (int s = 0; s < kSamples; ++s)
        std::fprintf(out, "      %s,\n", row_text(c[t][kind][s]).c_str());
      std::fprintf(out, "    },\n");
    }
    std::fprintf(out, "  },\n");
  }
  std::fprintf(out, "};\n\n}  // namespace eb::detail\n");
  std::fclose(out);
  return 0;
}
