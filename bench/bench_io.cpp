// Event I/O speed: events per second through QVTRIG from an exchange-format
// file of small events against a plain read of the same bytes, and bytes
// per second written through QVWOUT against a plain copy.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "framework/blocks.hpp"
#include "ffread/ffread.hpp"
#include "framework/framework.hpp"
#include "zebra/fz.hpp"
#include "hbook/hbook.hpp"
#include "io/io.hpp"
#include "testing/job.hpp"
#include "fortran/units.hpp"
#include "zebra/zebra.hpp"

namespace fs = std::filesystem;

namespace {

constexpr int kEvents = 4000;
std::string g_sink;

std::string workdir() {
  static std::string d = [] {
    fs::path p = fs::temp_directory_path() / ("xtavo-bench-io-" + std::to_string(::getpid()));
    fs::create_directories(p);
    return p.string();
  }();
  return d;
}

void job() {
  xtavo_test::start_job(xtavo_test::Start::Stores, &g_sink);
  xtavo_test::reset_io_job();
  g_sink.clear();
}

// A file of small events: REV with a few banks below it.
std::string input_file() {
  static std::string f = [] {
    job();
    std::string name = workdir() + "/in.fz";
    fortran::uopen(70, {.file = name, .status = fortran::FileStatus::Replace, .form = fortran::FileForm::Unformatted,
                        .access = fortran::FileAccess::Stream});
    FZFILE(70, 8100, "XO");
    int ixstor = GCBANK.I(gcbank::IXSTOR);
    for (int e = 1; e <= kEvents; ++e) {
      int32_t& lrev = RCLINK.I(lk::kREV);
      MZBOOK(ixevent(), lrev, lrev, 1, "REV", 10, 10, 64, 2, 0);
      IQ(lrev + 1) = 1;
      IQ(lrev + 2) = 7;
      IQ(lrev + 3) = 100;
      IQ(lrev + 4) = e;
      const char* ids[4] = {"EX", "DA", "CD", "QG"};
      const int links[4] = {1, 3, 4, 10};
      for (int k = 0; k < 4; ++k) {
        int32_t l = 0;
        MZBOOK(ixevent(), l, RCLINK.I(lk::kREV), -links[k], ids[k], 1, 1, 20, 2, 0);
        for (int w = 1; w <= 20; ++w) IQ(l + w) = e * w;
      }
      FZOUT(70, ixevent(), RCLINK.I(lk::kREV), 1, " ", CRO.at(cro::kHeaderDesc), 64, &IQ(RCLINK.I(lk::kREV) + 1));
      MZDROP(ixstor, RCLINK.I(lk::kREV), " ");
      RCLINK.I(lk::kREV) = 0;
    }
    FZENDO(70, "TQ");
    fortran::uclose(70);
    return name;
  }();
  return f;
}

// Read every event of the file through QVTRIG; returns the events read.
int read_through_qvtrig(const std::string& file, bool write, bool chain = false) {
  job();
  fs::current_path(workdir());
  xtavo_test::file_card("DATA", "IN", 21, "X", file);
  if (write) xtavo_test::file_card("DATA", "OUT", 31, "X", workdir() + "/out.fz");
  RIOSET();
  RBKRCO();
  int n = xtavo_test::read_events([&] {
    if (chain) {
      // The per-event chain on the event, as QVEVNT runs it.
      RBKREV();
      QVPBAT();
    }
    if (write) {
      RIOSEL(0, 1);
      QVWOUT();
    }
  });
  if (write) RCLOSO();
  return n;
}

std::vector<char> plain_read(const std::string& file) {
  std::vector<char> buf(fs::file_size(file));
  std::ifstream in(file, std::ios::binary);
  in.read(buf.data(), static_cast<std::streamsize>(buf.size()));
  return buf;
}

double seconds_of(const std::function<void()>& fn) {
  auto t0 = std::chrono::steady_clock::now();
  fn();
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

}  // namespace

static void BM_QvtrigEvents(benchmark::State& st) {
  std::string f = input_file();
  double plain = 1e30;
  for (int k = 0; k < 5; ++k) plain = std::min(plain, seconds_of([&] { benchmark::DoNotOptimize(plain_read(f)); }));
  double total = 0;
  int64_t events = 0;
  for (auto _ : st) {
    auto t0 = std::chrono::steady_clock::now();
    int n = read_through_qvtrig(f, false);
    total += std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    if (n != kEvents) st.SkipWithError("wrong number of events");
    events += n;
  }
  st.SetItemsProcessed(events);
  st.SetBytesProcessed(static_cast<int64_t>(st.iterations()) * static_cast<int64_t>(fs::file_size(f)));
  st.counters["ratio_to_plain_read"] = (total / static_cast<double>(st.iterations())) / plain;
}
BENCHMARK(BM_QvtrigEvents)->Unit(benchmark::kMillisecond);

static void BM_PlainReadSameBytes(benchmark::State& st) {
  std::string f = input_file();
  for (auto _ : st) benchmark::DoNotOptimize(plain_read(f));
  st.SetBytesProcessed(static_cast<int64_t>(st.iterations()) * static_cast<int64_t>(fs::file_size(f)));
}
BENCHMARK(BM_PlainReadSameBytes)->Unit(benchmark::kMillisecond);

static void BM_QvwoutBytes(benchmark::State& st) {
  std::string f = input_file();
  std::string out = workdir() + "/out.fz";
  int64_t bytes = 0;
  for (auto _ : st) {
    if (read_through_qvtrig(f, true) != kEvents) st.SkipWithError("wrong number of events");
    bytes += static_cast<int64_t>(fs::file_size(out));
  }
  // Reading and writing every event: compare with BM_QvtrigEvents for the
  // writing time and with BM_PlainCopySameBytes for a plain copy.
  st.SetBytesProcessed(bytes);
  st.SetItemsProcessed(static_cast<int64_t>(st.iterations()) * kEvents);
}
BENCHMARK(BM_QvwoutBytes)->Unit(benchmark::kMillisecond);

// Read, the processor chain (packages not built stand in) and write.
static void BM_ReadChainWrite(benchmark::State& st) {
  std::string f = input_file();
  std::string out = workdir() + "/out.fz";
  int64_t bytes = 0;
  for (auto _ : st) {
    if (read_through_qvtrig(f, true, true) != kEvents) st.SkipWithError("wrong number of events");
    bytes += static_cast<int64_t>(fs::file_size(out));
  }
  st.SetBytesProcessed(bytes);
  st.SetItemsProcessed(static_cast<int64_t>(st.iterations()) * kEvents);
}
BENCHMARK(BM_ReadChainWrite)->Unit(benchmark::kMillisecond);

static void BM_PlainCopySameBytes(benchmark::State& st) {
  std::string f = input_file();
  for (auto _ : st) fs::copy_file(f, workdir() + "/copy.fz", fs::copy_options::overwrite_existing);
  st.SetBytesProcessed(static_cast<int64_t>(st.iterations()) * static_cast<int64_t>(fs::file_size(f)));
}
BENCHMARK(BM_PlainCopySameBytes)->Unit(benchmark::kMillisecond);
