// The likelihood reference file at set-up: open, read and unpack (WWLHFI,
// WWLHIN with WWGREF, WWLHFI close) at 206 GeV, on the kept file with its
// empty sets and on a file whose qq l nu sets hold every reference density
// of the tables (some 2200 histograms).
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <span>
#include <string>

#include "bench/dst_bench.hpp"
#include "bench/ww_bench.hpp"
#include "fortran/hollerith.hpp"
#include "hbook/hbook.hpp"
#include "physics/wpairs/wpairs.hpp"
#include "physics/wpairs/wwref.hpp"
#include "testing/paths.hpp"

namespace {

using namespace wwref;

std::string dir() {
  static const std::string d = [] {
    auto p = std::filesystem::temp_directory_path() / ("xtavo-bench-wwlhin-" + std::to_string(::getpid()));
    std::filesystem::create_directories(p);
    std::atexit([] {
      std::error_code ec;
      std::filesystem::remove_all(std::filesystem::temp_directory_path() /
                                      ("xtavo-bench-wwlhin-" + std::to_string(::getpid())),
                                  ec);
    });
    return p.string();
  }();
  return d;
}

void book(int id, int nb) {
  hbook::book1(id, "ref", nb - 2, 0.f, 1.f, 0.f);
  for (int c = 1; c <= nb - 2; c += 2) HF1(id, (float(c) - 0.5f) / float(nb - 2), float(c));
}

// The qq l nu sets of 206 GeV filled, the others empty.
std::string filled_file() {
  const std::string path = dir() + "/filled.rzhist";
  hbook::reset_all();
  HLIMIT(-200000);
  int lrecl = 128, istat = 0;
  HROPEN(31, "REFOUT", path, "NP", lrecl, istat);
  HMDIR("//REFOUT/WW", " ");
  for (int w = 2; w <= 11; ++w) {
    std::string n = WWCHLH[w];
    n.erase(n.find_last_not_of(' ') + 1);
    HMDIR("//REFOUT/WW/" + n, " ");
    HCDIR("//PAWC", " ");
    HMDIR("SET", "S");
    if (w == 3) {
      book(100, 22), book(210, 22), book(9900, 4);
      for (int k : kClasses)
        for (int m : kClasses)
          for (int j = 1; j <= 27; ++j) {
            book(1000 * kprime(k) + 10 * j + m, LKBIN[j]);
            book(10000 + 1000 * kprime(k) + 10 * j + m, LKBIN[j]);
          }
      for (int j = 1; j <= 27; ++j) book(15009 + 10 * j, LKBIN[j]);
      for (int i = 1; i <= kNwev; ++i) book(520009 + 10 * i, WEVBIN[i]);
    }
    if (w == 4) {
      book(9900, 4);
      for (int k : kClasses)
        for (int j = 1; j <= 27; ++j) book(1000 * kprime(k) + 10 * j + 5, LKBIN[j]);
      for (int i = 1; i <= kNwev; ++i) book(520005 + 10 * i, WEVBIN[i]);
    }
    HCDIR("//REFOUT/WW/" + n, " ");
    int icycle = 0;
    HROUT(0, icycle, " ");
    HCDIR("//PAWC", " ");
    HDDIR("//PAWC/SET");
  }
  HREND("REFOUT");
  return path;
}

void setup() { wwbench::first_setup(false); }

void card(const std::string& file) {
  std::string n = file;
  n.resize(80, ' ');
  fortran::hollerith_pack(n, std::span<int32_t>(WWLHCM.at(2), 20));
}

void BM_WwLhin(benchmark::State& state) {
  setup();
  const std::string file = state.range(0) ? filled_file() : (xtavo_paths::source_dir() + "/data") + "/wwlhref.rzhist";
  card(file);
  for (auto _ : state) {
    hbook::reset_all();
    HLIMIT(-200000);
    wwlhfi::reset();
    int ierr = 0;
    WWLHFI("O", ierr);
    WWLHIN(ierr);
    WWLHFI("C", ierr);
    benchmark::DoNotOptimize(WWREF.REFPDF[1][0][0][0]);
  }
  // The filled file's densities arrived: an odd channel of variable 1.
  if (state.range(0) && !(refpdf(1, 1, 1, 2) > 0.0f)) state.SkipWithError("densities not read");
  state.counters["file kB"] = double(std::filesystem::file_size(file)) / 1024.0;
  state.SetLabel(state.range(0) ? "qq l nu sets filled" : "kept file (empty sets)");
}
BENCHMARK(BM_WwLhin)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

}  // namespace
