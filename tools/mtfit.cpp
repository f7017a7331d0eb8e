// mtfit: the fitted numbers of the matching package from simulated single
// pions, written as physics/eflow/mt_fitted.cpp.
//
// Procedure. The sample generator (tools/samples, seed 20335, 91.2 GeV)
// makes 60000 events of its single-muon class and 60000 of its single-
// shower class; each holds one charged hadron beside the muon or electron,
// and its charged pions (momentum 1-20 GeV, abs(cos theta) below 0.95)
// are taken. The energy fraction of a pion is the energy of the ECAL and
// HCAL clusters the detector model gives it (the clusters whose own track
// is the pion's) over its momentum. Per bin of abs(cos theta) (the 20 bins
// of the default road, the 23 of the MT300 road) the pions are cut into
// eight slices of equal count in x = ln P; in each slice the quantile (or
// mean, or r.m.s.) of the fraction is taken at the slice's median x, and a
// cubic in x is fitted to the eight points by least squares. Where a row
// is fixed in part (its c0 and c1) only c2 and c3 are fitted; fixed rows
// are kept whole. A bin with fewer than 80 pions takes the row of the bin
// before it. The MT300 records get the lower momentum limit 1 GeV unless
// fixed; the containment half-widths are the 90 and 95 % quantiles of the
// angular distance between the pion's impact point and its cluster (a, with
// b = s = 0: the detector model's spread does not depend on momentum). The
// four kinds of the energy tables share the pion rows. Last, per MT300 bin,
// the fraction of pions below each fitted quantile is printed beside the
// quantile's own fraction, as the check of the fit.
//
// Usage: mtfit OUT.cpp (exit status 1 when a fitted quantile misses its
// fraction by 5 % or more in a bin).
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "tools/samples/samples.hpp"

namespace {

struct Pion {
  double x, p, c, f, dth_e, dph_e, dth_h, dph_h;
};

std::vector<Pion> pions() {
  samples::Config cfg;
  cfg.seed = 20335;
  samples::Generator g(cfg);
  std::vector<Pion> v;
  for (samples::Kind k : {samples::Kind::MuonGun, samples::Kind::Showers})
    for (int n = 0; n < 60000; ++n) {
      const samples::Event ev = g.next(k);
      for (size_t t = 0; t < ev.tracks.size(); ++t) {
        const samples::Track& tr = ev.tracks[t];
        if (std::abs(ev.tree[size_t(tr.itree - 1)].pid) != 211) continue;
        const double p = tr.p();
        if (!(p > 0.5)) continue;
        double d = 0, dte = -1, dpe = -1, dth = -1, dph = -1;
        const double th = std::atan2(std::hypot(tr.px, tr.py), tr.pz), ph = std::atan2(tr.py, tr.px);
        auto dphi = [](double a, double b) {
          double x = std::fabs(a - b);
          while (x > 2 * M_PI) x -= 2 * M_PI;
          return x > M_PI ? 2 * M_PI - x : x;
        };
        for (const auto& c : ev.ecal)
          if (c.itrack == int(t) + 1) {
            d += c.e;
            dte = std::fabs(c.theta - th), dpe = dphi(c.phi, ph);
          }
        for (const auto& h : ev.hcal)
          if (h.itrack == int(t) + 1) {
            d += h.e;
            dth = std::fabs(h.theta - th), dph = dphi(h.phi, ph);
          }
        v.push_back({std::log(p), p, std::fabs(tr.pz / p), d / p, dte, dpe, dth, dph});
      }
    }
  return v;
}

// Bin edges of the MT300 tables (23 bins) and the default road (20 bins).
const double kEdges23[24] = {-0.1,  0.05, 0.10, 0.15,  0.20, 0.25,  0.30, 0.35,  0.40, 0.45, 0.50, 0.55,
                             0.60,  0.65, 0.70, 0.725, 0.75, 0.775, 0.80, 0.825, 0.85, 0.90, 0.95, 1.0001};
int bin23(double c) {
  for (int i = 1; i <= 23; ++i)
    if (kEdges23[i - 1] <= c && c < kEdges23[i]) return i;
  return 23;
}
int bin20(double c) {
  for (int i = 1; i <= 20; ++i)
    if ((i - 1) / 20.0 <= c && c < i / 20.0) return i;
  return 20;
}

// The statistic of a slice: quantile q in (0,1), -1 the mean, -2 the r.m.s.
double stat(std::vector<double> f, double q) {
  if (f.empty()) return 0;
  if (q == -1 || q == -2) {
    double s = 0, s2 = 0;
    for (double v : f) s += v, s2 += v * v;
    const double m = s / f.size();
    return q == -1 ? m : std::sqrt(std::max(0.0, s2 / f.size() - m * m));
  }
  std::sort(f.begin(), f.end());
  return f[std::min(f.size() - 1, size_t(q * f.size()))];
}

// Least squares of y = c0 + c1 x + c2 x^2 + c3 x^3 over the points, the
// coefficients marked fixed kept.
std::array<double, 4> cubic(const std::vector<double>& x, const std::vector<double>& y, std::array<double, 4> c,
                            int nfixed) {
  const int n = 4 - nfixed;
  double a[4][5] = {};
  for (size_t i = 0; i < x.size(); ++i) {
    double r = y[i];
    for (int k = 0; k < nfixed; ++k) r -= c[k] * std::pow(x[i], k);
    double b[4];
    for (int k = 0; k < n; ++k) b[k] = std::pow(x[i], k + nfixed);
    for (int k = 0; k < n; ++k) {
      for (int l = 0; l < n; ++l) a[k][l] += b[k] * b[l];
      a[k][n] += b[k] * r;
    }
  }
  for (int k = 0; k < n; ++k) {   // Gauss-Jordan
    int piv = k;
    for (int r = k + 1; r < n; ++r)
      if (std::fabs(a[r][k]) > std::fabs(a[piv][k])) piv = r;
    for (int l = 0; l <= n; ++l) std::swap(a[k][l], a[piv][l]);
    if (std::fabs(a[k][k]) < 1e-12) return c;
    for (int r = 0; r < n; ++r) {
      if (r == k) continue;
      const double m = a[r][k] / a[k][k];
      for (int l = 0; l <= n; ++l) a[r][l] -= m * a[k][l];
    }
  }
  for (int k = 0; k < n; ++k) c[k + nfixed] = a[k][n] / a[k][k];
  return c;
}

using Row = std::array<double, 4>;

// One table: a cubic per bin for statistic q, rows fixed in part by fix.
std::vector<Row> fit_table(const std::vector<std::vector<const Pion*>>& bins, double q,
                           const std::vector<std::pair<int, std::pair<Row, int>>>& fix) {
  std::vector<Row> rows(bins.size(), Row{0, 0, 0, 0});
  for (size_t b = 0; b < bins.size(); ++b) {
    Row c{0, 0, 0, 0};
    int nfixed = 0;
    for (const auto& [fb, rf] : fix)
      if (fb == int(b) + 1) c = rf.first, nfixed = rf.second;
    if (nfixed == 4) {
      rows[b] = c;
      continue;
    }
    std::vector<const Pion*> v = bins[b];
    if (v.size() < 80) {
      rows[b] = b > 0 ? rows[b - 1] : Row{0, 0, 0, 0};
      if (nfixed) rows[b][0] = c[0], rows[b][1] = c[1];
      continue;
    }
    std::sort(v.begin(), v.end(), [](const Pion* a, const Pion* b) { return a->x < b->x; });
    std::vector<double> xs, ys;
    const int ns = 8;
    for (int s = 0; s < ns; ++s) {
      const size_t lo = v.size() * s / ns, hi = v.size() * (s + 1) / ns;
      std::vector<double> f;
      for (size_t i = lo; i < hi; ++i) f.push_back(v[i]->f);
      xs.push_back(v[(lo + hi) / 2]->x);
      ys.push_back(stat(f, q));
    }
    rows[b] = cubic(xs, ys, c, nfixed);
  }
  return rows;
}

double eval(const Row& c, double x) { return c[0] + x * (c[1] + x * (c[2] + x * c[3])); }

void write_rows(std::ofstream& o, const char* name, const std::vector<Row>& rows, int words, double pmin = -1,
                const std::vector<double>* pmins = nullptr) {
  o << "const float " << name << "[" << rows.size() << "][" << words << "] = {\n";
  for (size_t b = 0; b < rows.size(); ++b) {
    o << "    {";
    char buf[64];
    for (int k = 0; k < 4; ++k) {
      std::snprintf(buf, sizeof buf, "%s%.4ff", k ? ", " : "", rows[b][size_t(k)]);
      o << buf;
    }
    if (words == 5) {
      std::snprintf(buf, sizeof buf, ", %.1ff", pmins ? (*pmins)[b] : pmin);
      o << buf;
    }
    o << "},\n";
  }
  o << "};\n";
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: mtfit OUT.cpp\n");
    return 2;
  }
  const std::vector<Pion> all = pions();
  std::vector<std::vector<const Pion*>> b20(20), b23(23);
  for (const Pion& p : all) {
    b20[size_t(bin20(p.c) - 1)].push_back(&p);
    b23[size_t(bin23(p.c) - 1)].push_back(&p);
  }
  std::printf("%zu pions\n", all.size());
  std::ofstream o(argv[1]);
  o << "// Fitted tables of the matching package, written by tools/mtfit from\n"
       "// simulated single pions (the procedure is in the tool's header).\n"
       "#include \"physics/eflow/detail/mt.hpp\"\n\nnamespace mt::detail {\n\n";
  // The default road's shower tables: rows 1 and 20 fixed.
  auto fixed20 = [](Row r1, Row r20) {
    return std::vector<std::pair<int, std::pair<Row, int>>>{{1, {r1, 4}}, {20, {r20, 4}}};
  };
  o << "// The default road's pion shower: mean, 60 and 70 % points of the fraction.\n";
  write_rows(o, "kShMean", fit_table(b20, -1, fixed20({0.5744, -0.0710, 0.0680, -0.0105}, {0.4814, 0.2308, -0.0390, 0.0043})), 4);
  write_rows(o, "kShQ60", fit_table(b20, 0.60, fixed20({0.6377, -0.1024, 0.0769, -0.0108}, {0.5849, 0.2578, -0.0708, 0.0098})), 4);
  write_rows(o, "kShQ70", fit_table(b20, 0.70, fixed20({0.7178, -0.1032, 0.0707, -0.0099}, {0.6909, 0.3257, -0.1116, 0.0151})), 4);

  // MT300 set C: 50, 60, 66, 75, 80, 85 % points, mean, r.m.s.
  const double qs[6] = {0.50, 0.60, 0.66, 0.75, 0.80, 0.85};
  std::vector<std::vector<Row>> qc;
  o << "\n// MT300 set C records (c0..c3, Pmin) per bin: the quantile points 50, 60,\n"
       "// 66, 75, 80, 85 %, then the mean and the r.m.s.\n";
  o << "const float kC[8][23][5] = {\n";
  o.close();
  std::vector<std::vector<Row>> c_rows;
  for (int k = 0; k < 6; ++k) {
    std::vector<std::pair<int, std::pair<Row, int>>> fix;
    if (k == 1) fix = {{1, {{0.384, 0.296, 0, 0}, 2}}, {16, {{-0.888, 1.464, 0, 0}, 2}}, {23, {{0.079, 0.259, 0, 0}, 2}}};
    c_rows.push_back(fit_table(b23, qs[k], fix));
  }
  c_rows.push_back(fit_table(b23, -1, {}));
  c_rows.push_back(fit_table(b23, -2, {}));
  std::ofstream a(argv[1], std::ios::app);
  for (int k = 0; k < 8; ++k) {
    a << "  {\n";
    for (int b = 0; b < 23; ++b) {
      double pmin = k >= 6 ? 0.5 : 1.0;
      if (k == 1 && b == 0) pmin = 1.0;
      if (k == 1 && b == 15) pmin = 3.0;
      if (k == 1 && b == 22) pmin = 2.0;
      char buf[160];
      const Row& r = c_rows[size_t(k)][size_t(b)];
      std::snprintf(buf, sizeof buf, "      {%.4ff, %.4ff, %.4ff, %.4ff, %.1ff},\n", r[0], r[1], r[2], r[3], pmin);
      a << buf;
    }
    a << "  },\n";
  }
  a << "};\n";
  // Set S: 60, 66, 75 %, mean, r.m.s. (Pmin 1 GeV), and the half-widths.
  std::vector<std::vector<Row>> s_rows = {fit_table(b23, 0.60, {}), fit_table(b23, 0.66, {}),
                                          fit_table(b23, 0.75, {}), fit_table(b23, -1, {}), fit_table(b23, -2, {})};
  a << "\n// MT300 set S records: 60, 66, 75 %, the mean and the r.m.s.\nconst float kS[5][23][5] = {\n";
  for (int k = 0; k < 5; ++k) {
    a << "  {\n";
    for (int b = 0; b < 23; ++b) {
      char buf[160];
      const Row& r = s_rows[size_t(k)][size_t(b)];
      std::snprintf(buf, sizeof buf, "      {%.4ff, %.4ff, %.4ff, %.4ff, 1.0f},\n", r[0], r[1], r[2], r[3]);
      a << buf;
    }
    a << "  },\n";
  }
  a << "};\n";
  a << "\n// MT300 containment half-widths (a, b, s) for 90 and 95 %, kinds (EC, theta),\n"
       "// (EC, phi), (HC, theta), (HC, phi), per bin.\nconst float kW[2][4][23][3] = {\n";
  for (double lev : {0.90, 0.95}) {
    a << "  {\n";
    for (int kind = 0; kind < 4; ++kind) {
      a << "    {";
      double last = 0.01;
      for (int b = 0; b < 23; ++b) {
        std::vector<double> d;
        for (const Pion* p : b23[size_t(b)]) {
          const double v = kind == 0 ? p->dth_e : kind == 1 ? p->dph_e : kind == 2 ? p->dth_h : p->dph_h;
          if (v >= 0) {
            // The phi kinds are stored times sin theta (the evaluation divides).
            const double s = std::sqrt(std::max(0.0, 1 - p->c * p->c));
            d.push_back(kind == 1 || kind == 3 ? v * s : v);
          }
        }
        if (d.size() >= 80) last = stat(d, lev);
        char buf[64];
        std::snprintf(buf, sizeof buf, "%s{%.4ff, 0.0f, 0.0f}", b ? ", " : "", last);
        a << buf;
      }
      a << "},\n";
    }
    a << "  },\n";
  }
  a << "};\n\n}  // namespace mt::detail\n";
  a.close();

  // The check: the fraction of pions below each fitted quantile per bin.
  std::printf("bin  pions   60%%   66%%   75%%   80%%   85%%   (set C, fraction below the fitted point)\n");
  double worst = 0;
  for (int b = 0; b < 23; ++b) {
    if (b23[size_t(b)].size() < 80) continue;
    std::printf("%3d %6zu", b + 1, b23[size_t(b)].size());
    for (int k = 1; k < 6; ++k) {
      int below = 0;
      // The momentum as the package takes it: within Pmin..45 GeV.
      const double pmin = k == 1 && b == 15 ? 3.0 : k == 1 && b == 22 ? 2.0 : 1.0;
      for (const Pion* p : b23[size_t(b)])
        below += p->f <= eval(c_rows[size_t(k)][size_t(b)], std::log(std::clamp(p->p, pmin, 45.0)));
      const double fr = double(below) / b23[size_t(b)].size();
      worst = std::max(worst, std::fabs(fr - qs[k]));
      std::printf(" %5.1f", 100 * fr);
    }
    std::printf("\n");
  }
  std::printf("largest difference %.1f %%\n", 100 * worst);
  return worst < 0.05 ? 0 : 1;
}
