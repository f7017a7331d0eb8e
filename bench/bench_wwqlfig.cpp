// The qq l nu likelihood selection on the kept reference file, measured on
// larger samples than its test: generated semileptonic W pairs at 189 and
// 206 GeV through WWQQLN "L", the events, the selected fraction (ISEL 1)
// and the lepton-type code right per true lepton class; the
// backgrounds' selected fractions and their cross-sections (pb; W pairs
// and qq(gamma) from the selection's formulas, Z pairs and the single W
// ZELM's nominal values). One iteration is the whole measurement.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <span>
#include <string>

#include "bench/dst_bench.hpp"
#include "bench/ww_bench.hpp"
#include "fortran/hollerith.hpp"
#include "hbook/hbook.hpp"
#include "physics/wpairs/pc/pc.hpp"
#include "physics/wpairs/wpairs.hpp"
#include "physics/wpairs/wwql.hpp"
#include "tools/samples/samples.hpp"
#include "testing/paths.hpp"

namespace {

// The kept file as the job reads it at set-up, for the entry's energy.
void read_kept(void (*init)()) {
  wwbench::first_setup();
  hbook::reset_all();
  HLIMIT(-200000);
  int e = 0;
  PCINIT(25000, e);
  PCLICM.NPCLI = 0;
  wwlhfi::reset();
  init();
  ::setenv("ZELM_P_DB", (xtavo_paths::source_dir() + "/data").c_str(), 1);
  fortran::hollerith_pack(std::string(80, ' '), std::span<int32_t>(WWLHCM.at(2), 20));
  int ierr = 0;
  WWLHFI("O", ierr);
  WWLHIN(ierr);
  WWLHFI("C", ierr);
}

struct Count {
  int n = 0, sel = 0, right = 0;
};

// n events of a sample through the selection; by true class when byclass.
void run(samples::Kind k, samples::Decays d, double ecm, int seed, int n, Count* by, bool byclass) {
  samples::Config c;
  c.ecm = ecm;
  c.seed = seed;
  c.decays = d;
  samples::Generator g(c);
  static const int kCode[8] = {0, 1, 2, 20, 36, 0, 68, 132};
  for (int i = 0; i < n; ++i) {
    samples::book_current(g.next(k));
    QGFUNS();
    WWQLIN();
    const int t = byclass ? TRUELP.I(truelp::kClass) : 0;
    int isel = 0, ilept = 0, ierr = 0;
    float xlik = 0;
    WWQQLN("L", isel, xlik, ilept, ierr);
    Count& x = by[t >= 0 && t <= 9 ? t : 0];
    ++x.n;
    if (isel != 1) continue;
    ++x.sel;
    x.right += t >= 1 && t <= 7 && ilept == kCode[t];
  }
}

void BM_QqlnuFigures(benchmark::State& state) {
  const double ecm = double(state.range(0));
  const int nsig = int(state.range(1)), nbkg = nsig / 5;
  read_kept(ecm < 195 ? WWI189 : WWI206);
  Count sig[10], bkg[5][10];
  for (auto _ : state) {
    run(samples::Kind::WPairs, samples::Decays::SemiLeptonic, ecm, 81000 + int(ecm), nsig, sig, true);
    const struct {
      samples::Kind k;
      samples::Decays d;
    } b[5] = {{samples::Kind::ZGamma, samples::Decays::Hadronic},
              {samples::Kind::WPairs, samples::Decays::Hadronic},
              {samples::Kind::ZPairs, samples::Decays::All},
              {samples::Kind::WPairs, samples::Decays::Leptonic},
              {samples::Kind::SingleW, samples::Decays::All}};
    for (int i = 0; i < 5; ++i) run(b[i].k, b[i].d, ecm, 82000 + 100 * i + int(ecm), nbkg, bkg[i], false);
  }
  auto frac = [](const Count& c) { return c.n ? double(c.sel) / c.n : 0.0; };
  // Events per true class (none in class 5: every W pair's lepton is known).
  for (int t : {1, 2, 3, 4, 5, 6, 7}) state.counters["n" + std::to_string(t)] = sig[t].n;
  for (int t : {1, 2, 3, 4, 5, 6, 7}) state.counters["eff" + std::to_string(t)] = frac(sig[t]);
  for (int t : {1, 2, 3, 4, 6, 7})
    state.counters["code" + std::to_string(t)] = sig[t].sel ? double(sig[t].right) / sig[t].sel : 0;
  float qq = 0, ww = 0;
  wwql::cross_sections(float(ecm), qq, ww);
  const double pb[5] = {qq, ww * 0.676 * 0.676, ecm < 195 ? 0.65 : 1.0, ww * 0.324 * 0.324, ecm < 195 ? 0.6 : 0.8};
  static const char* kName[5] = {"qq", "qqqq", "ZZ", "lvlv", "singleW"};
  double total = 0;
  for (int i = 0; i < 5; ++i) {
    state.counters[kName[i]] = frac(bkg[i][0]);
    total += frac(bkg[i][0]) * pb[i];
  }
  state.counters["bkg_pb"] = total;
}
BENCHMARK(BM_QqlnuFigures)->Args({189, 1000})->Args({206, 1000})->Iterations(1)->Unit(benchmark::kSecond);

}  // namespace
