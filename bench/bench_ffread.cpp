// Data cards read per second: a card file of typical framework cards.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "ffread/ffread.hpp"
#include "fortran/fortran.hpp"
#include "testing/cards.hpp"

namespace {

constexpr int kIn = 71;
constexpr int kOut = 72;

int32_t g_words[2000][26];
std::string g_sink;

std::string card_file(int ncards) {
  std::string path =
      (std::filesystem::temp_directory_path() / ("xtavo-bench-ffread-" + std::to_string(::getpid()))).string();
  std::ofstream out(path);
  for (int k = 0; k < ncards; ++k) {
    switch (k % 5) {
      case 0: out << "TRIGGER 1 10000 " << k << "\n"; break;
      case 1: out << "TSAFE 20.5 1.5E-3 2*-.25\n"; break;
      case 2: out << "*FILE 'DATA' 'IN' 20 0 'XO' ' ' '/data/run" << k << ".fz'\n"; break;
      case 3: out << "K" << (k % 400) << " 3=5 2*7 T  ! comment\n"; break;
      default: out << "FLAGS T F ON OFF\n"; break;
    }
  }
  out << "STOP\n";
  return path;
}

void user(int32_t*) {}

void declare(int nkeys) {
  FFINIT(15000);
  FFSET("SIZE", 12);
  FFSET("LOUT", kOut);
  fortran::ucapture(kOut, &g_sink);
  FFKEY("TRIGGER", g_words[0], 3, "INTEGER");
  FFKEY("TSAFE", reinterpret_cast<float*>(g_words[1]), 4, "REAL");
  FFKEY("FILE", g_words[2], 26, "MIXED");
  FFKEY("FLAGS", g_words[3], 4, "LOGICAL");
  for (int k = 0; k < nkeys; ++k) FFKEY("K" + std::to_string(k), g_words[4 + k], 26, "MIXED");
  FFUSET(user);
}

void BM_ReadCards(benchmark::State& st) {
  const int ncards = 5000;
  std::string path = card_file(ncards);
  declare(static_cast<int>(st.range(0)));
  for (auto _ : st) xtavo_test::read_card_file(path, kIn);
  st.SetItemsProcessed(st.iterations() * (ncards + 1));
  st.SetLabel("cards");
  std::filesystem::remove(path);
}
BENCHMARK(BM_ReadCards)->Arg(400)->Arg(1900);

void BM_DeclareKeys(benchmark::State& st) {
  for (auto _ : st) declare(1900);
  st.SetItemsProcessed(st.iterations() * 1904);
  st.SetLabel("keys");
}
BENCHMARK(BM_DeclareKeys);

}  // namespace

BENCHMARK_MAIN();
