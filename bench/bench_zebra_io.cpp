// ZEBRA files: FZ write and read of DST-sized events beside a plain write
// and read of the same bytes; RZ keyed vector reads.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "zebra/fz.hpp"
#include "zebra/rz.hpp"

namespace {

fortran::Common<4> IOLINK;
int32_t g_ixstor = 0;
constexpr int kEvents = 50;
constexpr int kBlock = 8100;

std::string tmp(const char* what) {
  return "/tmp/xtavo-bench-" + std::to_string(::getpid()) + "-" + what;
}

void setup_store() {
  static bool done = false;
  if (done) return;
  done = true;
  static std::string sink;
  fortran::ucapture(6, &sink);
  MZEBRA(-3);
  const int nz = 4999000;
  GCBANK.I(gcbank::NZEBRA) = nz;
  MZSTOR(g_ixstor, "/GCBANK/", "Q", GCBANK.I(gcbank::FENDQ), LQ(1), LQ(2), LQ(3), LQ(nz / 3),
         LQ(nz - 10));
  MZLINK(g_ixstor, "/IOLINK/", IOLINK.I(1), IOLINK.I(1), IOLINK.I(4));
}

// An event like a DST record: a top bank with 10 structural links, each
// holding a chain of 20 banks of 50 words (integers, reals, Hollerith).
void book_event(int ev) {
  int ixdiv = g_ixstor + 2;
  int32_t none = 0;
  MZBOOK(ixdiv, IOLINK.I(1), none, 2, "REV ", 10, 10, 64, 2, 0);
  for (int i = 1; i <= 64; ++i) IQ(IOLINK.I(1) + i) = ev * 100 + i;
  int32_t iow[4];
  MZIOCH(iow, 4, "10I 30F -H");
  for (int j = 1; j <= 10; ++j)
    for (int k = 0; k < 20; ++k) {
      int32_t l = 0;
      MZBOOK(ixdiv, l, IOLINK.I(1), -j, "DSTB", 2, 0, 50, iow, 0);
      for (int i = 1; i <= 10; ++i) IQ(l + i) = i + k;
      for (int i = 11; i <= 40; ++i) Q(l + i) = 0.5f * i;
      for (int i = 41; i <= 50; ++i) IQ(l + i) = fortran::hollerith("TEXT");
    }
}

std::string write_file(long& bytes) {
  std::string p = tmp("w.fz");
  fortran::OpenSpec sp;
  sp.file = p;
  sp.status = fortran::FileStatus::Replace;
  sp.form = fortran::FileForm::Unformatted;
  sp.access = fortran::FileAccess::Stream;
  fortran::uopen(61, sp);
  FZFILE(61, kBlock, "XOQ");
  int32_t hdr[64] = {6};
  for (int ev = 1; ev <= kEvents; ++ev) {
    MZWIPE(g_ixstor + 2);
    book_event(ev);
    FZOUT(61, g_ixstor + 2, IOLINK.I(1), 1, " ", 2, 64, hdr);
  }
  FZENDO(61, "TQ");
  fortran::uclose(61);
  std::FILE* f = std::fopen(p.c_str(), "rb");
  std::fseek(f, 0, SEEK_END);
  bytes = std::ftell(f);
  std::fclose(f);
  return p;
}

void BM_FzWrite(benchmark::State& st) {
  setup_store();
  long bytes = 0;
  std::string p = tmp("w.fz");
  MZWIPE(g_ixstor + 2);
  book_event(1);
  int32_t hdr[64] = {6};
  for (auto _ : st) {
    fortran::OpenSpec sp;
    sp.file = p;
    sp.status = fortran::FileStatus::Replace;
    sp.form = fortran::FileForm::Unformatted;
    sp.access = fortran::FileAccess::Stream;
    fortran::uopen(61, sp);
    FZFILE(61, kBlock, "XOQ");
    for (int ev = 1; ev <= kEvents; ++ev) FZOUT(61, g_ixstor + 2, IOLINK.I(1), 1, " ", 2, 64, hdr);
    FZENDO(61, "TQ");
    fortran::uclose(61);
  }
  std::FILE* f = std::fopen(p.c_str(), "rb");
  std::fseek(f, 0, SEEK_END);
  bytes = std::ftell(f);
  std::fclose(f);
  std::remove(p.c_str());
  st.SetBytesProcessed(st.iterations() * bytes);
}
BENCHMARK(BM_FzWrite)->Unit(benchmark::kMillisecond);

void BM_PlainWrite(benchmark::State& st) {
  setup_store();
  long bytes = 0;
  std::string p = write_file(bytes);
  std::vector<char> buf(kBlock * 4, 'x');
  for (auto _ : st) {
    std::FILE* f = std::fopen(p.c_str(), "wb");
    for (long done = 0; done < bytes; done += static_cast<long>(buf.size())) std::fwrite(buf.data(), 1, buf.size(), f);
    std::fclose(f);
  }
  std::remove(p.c_str());
  st.SetBytesProcessed(st.iterations() * bytes);
}
BENCHMARK(BM_PlainWrite)->Unit(benchmark::kMillisecond);

void BM_FzRead(benchmark::State& st) {
  setup_store();
  long bytes = 0;
  std::string p = write_file(bytes);
  for (auto _ : st) {
    fortran::OpenSpec sp;
    sp.file = p;
    sp.status = fortran::FileStatus::Old;
    sp.form = fortran::FileForm::Unformatted;
    sp.access = fortran::FileAccess::Stream;
    fortran::uopen(62, sp);
    FZFILE(62, kBlock, "XIQ");
    int32_t hdr[64];
    for (;;) {
      MZWIPE(g_ixstor + 2);
      IOLINK.I(1) = 0;
      int nuh = 64;
      FZIN(62, g_ixstor + 2, IOLINK.I(1), 1, " ", nuh, hdr);
      if (IQUEST(1) != 0 && IQUEST(1) != 1 && IQUEST(1) != 2) break;
    }
    FZENDI(62, "TQ");
    fortran::uclose(62);
  }
  std::remove(p.c_str());
  st.SetBytesProcessed(st.iterations() * bytes);
}
BENCHMARK(BM_FzRead)->Unit(benchmark::kMillisecond);

void BM_PlainRead(benchmark::State& st) {
  setup_store();
  long bytes = 0;
  std::string p = write_file(bytes);
  std::vector<char> buf(kBlock * 4);
  for (auto _ : st) {
    std::FILE* f = std::fopen(p.c_str(), "rb");
    while (std::fread(buf.data(), 1, buf.size(), f) == buf.size()) benchmark::DoNotOptimize(buf[7]);
    std::fclose(f);
  }
  std::remove(p.c_str());
  st.SetBytesProcessed(st.iterations() * bytes);
}
BENCHMARK(BM_PlainRead)->Unit(benchmark::kMillisecond);

void BM_RzKeyedRead(benchmark::State& st) {
  std::string p = tmp("k.rz");
  int lun = 63, lrec = 1024, stt = 0;
  std::string d;
  RZOPEN(lun, d, p, "N", lrec, stt);
  RZMAKE(lun, "BENCH", 2, "II", {"RUN", "N"}, 5000, "XQ");
  std::vector<int32_t> v(100);
  for (int k = 0; k < 1000; ++k) {
    int32_t key[2] = {k / 10, k % 10};
    for (int i = 0; i < 100; ++i) v[i] = k + i;
    int icy;
    RZVOUT(v.data(), 100, key, icy, "I");
  }
  RZCLOS("BENCH", " ");
  lrec = 0;
  RZOPEN(lun, d, p, " ", lrec, stt);
  RZFILE(lun, "BENCH", " ");
  std::mt19937 rng(7);
  for (auto _ : st) {
    int k = static_cast<int>(rng() % 1000);
    int32_t key[2] = {k / 10, k % 10};
    int n = 0;
    RZVIN(v.data(), 100, n, key, 99999, " ");
    benchmark::DoNotOptimize(v[99]);
  }
  RZCLOS("BENCH", " ");
  std::remove(p.c_str());
  st.SetItemsProcessed(st.iterations());
  st.SetLabel("keyed reads");
}
BENCHMARK(BM_RzKeyedRead);

}  // namespace

BENCHMARK_MAIN();
