// The PC toolkit per event: PCPDF (the copula term of every correlated
// variable) against PCPROD (the projections alone) on objects of 8 to 24
// variables of 40 bins, and PCLIS, a two-class selection of 10 likelihood
// variables, 2 preselection cuts and 3 regions read from a reference file.
// (32 variables do not fit the 25000-word work area: W(32, 1, 1) = 33216.)
#include <benchmark/benchmark.h>

#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "fortran/common.hpp"
#include "hbook/hbook.hpp"
#include "physics/wpairs/pc/pc.hpp"
#include "testing/job.hpp"

namespace {

std::string sink;

// The flag keeps the job start to one per process, although object() and selection() both call
// this and the benchmark library can enter a benchmark function several times.
void start() {
  static bool done = false;
  if (done) return;
  done = true;
  xtavo_test::start_job(xtavo_test::Start::Stores, &sink);
}

// Random correlation matrix of n (a Gram matrix of unit rows), first index fastest.
std::vector<float> correlation(int n, std::mt19937& g) {
  std::normal_distribution<double> nd;
  // Row i is a random vector with 3 added to its own component i. That pulls the rows apart, so
  // that the correlations stay moderate, typically about 0.3 in size for 8 variables and 0.2 for
  // 24.
  std::vector<double> r(static_cast<size_t>(n * n));
  for (int i = 0; i < n; ++i) {
    double s = 0;
    for (int k = 0; k < n; ++k) s += (r[size_t(i * n + k)] = nd(g) + (i == k ? 3.0 : 0.0)) * r[size_t(i * n + k)];
    for (int k = 0; k < n; ++k) r[size_t(i * n + k)] /= std::sqrt(s);
  }
  std::vector<float> c(static_cast<size_t>(n * n));
  for (int i = 0; i < n; ++i)
    for (int j = 0; j < n; ++j) {
      double s = 0;
      for (int k = 0; k < n; ++k) s += r[size_t(i * n + k)] * r[size_t(j * n + k)];
      // The diagonal is set to 1 outright, as the sum of squares of a normalised row can miss it
      // by rounding.
      c[size_t(i + j * n)] = float(i == j ? 1.0 : s);
    }
  return c;
}

std::vector<float> contents(int nb, std::mt19937& g) {
  std::uniform_real_distribution<float> u(1, 100);
  std::vector<float> c(static_cast<size_t>(nb));
  for (float& x : c) x = u(g);
  return c;
}

// The values end at 0.999, below the upper edge 1 of the 40-bin histograms, so that each one has a
// bin and none is an overflow: 0.999 * 40 = 39.96, in the last bin.
std::vector<std::vector<float>> events(int nvar, int n, std::mt19937& g) {
  std::uniform_real_distribution<float> u(0.0f, 0.999f);
  std::vector<std::vector<float>> ev(static_cast<size_t>(n), std::vector<float>(static_cast<size_t>(nvar)));
  for (auto& e : ev)
    for (float& x : e) x = u(g);
  return ev;
}

// The benchmarks hand PCPDF and PCPROD the literal number 1, not the id returned here, so this
// counts on the object being the first one after PCINIT. Seeding with nvar gives both benchmarks
// the same histograms and correlations for a given size.
void object(int nvar) {
  start();
  int e = 0, id = 0, nw = 0;
  PCINIT(25000, e);
  PCCOBJ(nvar, 40, 1, id, nw, e);
  std::mt19937 g(nvar);
  for (int v = 1; v <= nvar; ++v) PCDIST(v, 1, 40, 0.0f, 1.0f, contents(40, g).data(), e);
  std::vector<int32_t> use(static_cast<size_t>(nvar), 1);
  PCVPUT(1, use.data(), nvar, correlation(nvar, g).data(), e);
}

void BM_PCPDF(benchmark::State& st) {
  const int n = int(st.range(0));
  object(n);
  std::mt19937 g(7);
  const auto ev = events(n, 256, g);
  size_t i = 0;
  float lp, lc, chi;
  int e;
  for (auto _ : st) {
    PCPDF(1, ev[i++ % ev.size()].data(), lp, lc, chi, e);
    benchmark::DoNotOptimize(lc);
  }
  st.SetItemsProcessed(st.iterations());
  st.SetLabel("events");
}
BENCHMARK(BM_PCPDF)->Arg(8)->Arg(16)->Arg(24);

void BM_PCPROD(benchmark::State& st) {
  const int n = int(st.range(0));
  object(n);
  std::mt19937 g(7);
  // Same seed and count as in BM_PCPDF, so that the two timings differ by the work done and not by
  // the events.
  const auto ev = events(n, 256, g);
  std::vector<int32_t> use(static_cast<size_t>(n), 1);
  size_t i = 0;
  float lp;
  int e;
  for (auto _ : st) {
    PCPROD(1, use.data(), ev[i++ % ev.size()].data(), lp, e);
    benchmark::DoNotOptimize(lp);
  }
  st.SetItemsProcessed(st.iterations());
  st.SetLabel("events");
}
BENCHMARK(BM_PCPROD)->Arg(8)->Arg(16)->Arg(24);

// A selection in a reference file: variables V1..V10, cuts on Q1 and Q2, a
// split on S at 0.3 and 0.6, files 1 (signal) and 2 (background).
int selection() {
  start();
  static int id = 0;
  if (id > 0) return id;
  constexpr int kLik = 10, kFil = 2, kReg = 3, kOff = 10000, kStep = 100;
  std::vector<int32_t> w{2500, 20, 50, 50, 5, 5, kOff, kStep, 1, kFil, 2, 0, kLik, 1, 0, kReg};
  auto put = [&](int n, auto value) {
    for (int k = 0; k < n; ++k) w.push_back(value(k));
  };
  put(20, [](int k) { return k < 2 ? k + 1 : 0; });
  // The words go into one integer column, so reals are stored by their bit pattern. Q1 and Q2 get
  // the bounds -1 (here) and 1 (next line).
  put(50, [](int k) { return fortran::as_int(k < 2 ? -1.0f : 0.0f); });
  put(50, [](int k) { return fortran::as_int(k < 2 ? 1.0f : 0.0f); });
  put(5, [](int k) { return k == 0 ? 2 : 0; });
  // Five by five, first index fastest: k = 0 and k = 5 are the first and second cut on the first
  // split variable, S. Two cuts make the three regions; S = 0.45 falls in the middle one.
  put(25, [](int k) { return fortran::as_int(k == 0 ? 0.3f : k == 5 ? 0.6f : 0.0f); });
  put(25, [](int) { return fortran::as_int(0.5f); });
  put(25, [](int) { return 1; });
  put(25, [](int) { return fortran::as_int(1.0f); });
  w.push_back(kFil * kReg);
  put(kFil * kReg, [](int) { return fortran::as_int(1.0f); });
  // Blank padding to 32 characters is needed because the names are handed over as one run of 105 *
  // 32 = 3360 characters without separators.
  auto slot = [](std::string s) {
    s.resize(32, ' ');
    return s;
  };
  std::string names;
  for (int k = 0; k < 50; ++k) names += slot(k < 2 ? "Q" + std::to_string(k + 1) : "undefined");
  for (int k = 0; k < 50; ++k) names += slot(k < kLik ? "V" + std::to_string(k + 1) : "undefined");
  for (int k = 0; k < 5; ++k) names += slot(k == 0 ? "S" : "undefined");

  const std::string path = (std::filesystem::temp_directory_path() / "bench_pc.rzhist").string();
  int lrecl = 1024, istat = 0;
  HROPEN(31, "PCBENCH", path, "NP", lrecl, istat);
  HBNT(9001, "bench selection", " ");
  HBNAME(9001, "LICCRF", w.data(), "W(" + std::to_string(w.size()) + "):I");
  HBNAMC(9001, "LICCRF", names.data(), "NAMES(105):C*32");
  HFNT(9001);
  std::mt19937 g(11);
  // Variable 3 of piece 2 has the id 10000 + 200 + 3 = 10203 and the correlations of that piece
  // are at 10002. The step of 100 leaves room for the 10 variables without a clash.
  for (int p = 1; p <= kFil * kReg; ++p) {
    for (int i = 1; i <= kLik; ++i) {
      hbook::book1(kOff + kStep * p + i, "ref", 40, 0.0f, 1.0f, 0.0f);
      HPAK(kOff + kStep * p + i, contents(40, g).data());
    }
    const std::vector<float> c = correlation(kLik, g);
    std::vector<float> tri;
    for (int i = 0; i < kLik; ++i)
      for (int j = i; j < kLik; ++j) tri.push_back(c[size_t(i + j * kLik)]);
    hbook::book1(kOff + p, "corr", int(tri.size()), 0.0f, float(tri.size()), 0.0f);
    HPAK(kOff + p, tri.data());
  }
  int icycle = 0;
  HROUT(0, icycle, " ");
  HREND("PCBENCH");
  lrecl = 0;
  HROPEN(31, "PCBENCH", path, "P", lrecl, istat);
  PCLII(25000);
  // The order of this list is the layout of the event vector given to PCLIS: Q1, Q2, S, then V1 to
  // V10, 13 values. BM_PCLIS relies on it when it sets elements 0 and 1.
  std::vector<std::string> caller{"Q1", "Q2", "S"};
  for (int k = 1; k <= kLik; ++k) caller.push_back("V" + std::to_string(k));
  int ierr = 0;
  PCLID(9001, int(caller.size()), caller.data(), id, ierr);
  HREND("PCBENCH");
  std::filesystem::remove(path);
  return ierr == 0 ? id : -1;
}

void BM_PCLIS(benchmark::State& st) {
  const int id = selection();
  if (id < 1) {
    st.SkipWithError("selection not defined");
    return;
  }
  std::mt19937 g(5);
  auto ev = events(13, 256, g);
  // 0.5 lies inside the bounds on Q1 and Q2, so that the calls go on to the likelihoods; S stays
  // random and spreads the events over the three regions.
  for (auto& e : ev) e[0] = e[1] = 0.5f;   // preselected
  size_t i = 0;
  int ipass, ireg, ierr;
  float cor, noc, scl;
  for (auto _ : st) {
    PCLIS(id, ev[i++ % ev.size()].data(), ipass, ireg, cor, noc, scl, ierr);
    benchmark::DoNotOptimize(cor);
  }
  st.SetItemsProcessed(st.iterations());
  st.SetLabel("events");
}
BENCHMARK(BM_PCLIS);

}  // namespace
