// ZEBRA files: FZ write and read of DST-sized events, of sample DSTs and of
// raw events, each beside a plain write or read of the same bytes (the
// counter of_plain is the FZ speed as a fraction of the plain one, both
// measured in the same benchmark); a job's reading road per event (QVTRIG
// of DST and raw events, with the dense-data unpacking) beside the plain
// read; RZ keyed vector reads. The write is compared with a plain write of
// the FZ file's bytes in the pattern the format asks for (each event on
// disk when FZOUT returns, the last block padded and written again as it
// fills: of_plain) and with the same bytes written in one pass (of_stream).
#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "ffread/ffread.hpp"
#include "framework/blocks.hpp"
#include "framework/framework.hpp"
#include "io/io.hpp"
#include "testing/job.hpp"
#include "tools/rawsim/rawsim.hpp"
#include "tools/samples/samples.hpp"
#include "zebra/fz.hpp"
#include "zebra/rz.hpp"

namespace {

fortran::Common<4> IOLINK;
int32_t g_ixstor = 0;
int g_div = 0;  // the event division
constexpr int kEvents = 50;
constexpr int kBlock = 8100;

std::string tmp(const char* what) {
  return "/tmp/xtavo-bench-" + std::to_string(::getpid()) + "-" + what;
}

const std::string& dst_file();
const std::string& raw_file();

// The job's store, with the event division empty (the sample files are made
// first, by jobs of their own).
void setup_store() {
  dst_file();
  raw_file();
  static std::string sink;
  fortran::ucapture(6, &sink);
  framework::open_stores_and_messages();
  xtavo_test::reset_io_job(true);
  g_ixstor = GCBANK.I(gcbank::IXSTOR);
  g_div = ixevent();
  static bool linked = false;
  if (!linked) MZLINK(g_ixstor, "/IOLINK/", IOLINK.I(1), IOLINK.I(1), IOLINK.I(4));
  linked = true;
  IOLINK.I(1) = 0;
}

// An event like a DST record: a top bank with 10 structural links, each
// holding a chain of 20 banks of 50 words (integers, reals, Hollerith).
void book_event(int ev) {
  int ixdiv = g_div;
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

double seconds_of(const std::function<void()>& fn) {
  auto t0 = std::chrono::steady_clock::now();
  fn();
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

// CPU seconds of this thread (user and system), unmoved by other jobs.
double cpu_now() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) + 1e-9 * static_cast<double>(t.tv_nsec);
}

long file_bytes(const std::string& p) { return static_cast<long>(std::filesystem::file_size(p)); }

void open_unit(int lun, const std::string& p, bool out) {
  fortran::OpenSpec sp;
  sp.file = p;
  sp.status = out ? fortran::FileStatus::Replace : fortran::FileStatus::Old;
  sp.form = fortran::FileForm::Unformatted;
  sp.access = fortran::FileAccess::Stream;
  fortran::uopen(lun, sp);
}

// The plain read of a file from the page cache, in blocks of the FZ length.
void plain_read(const std::string& p, int lrec) {
  std::vector<char> buf(static_cast<std::size_t>(lrec) * 4);
  std::FILE* f = std::fopen(p.c_str(), "rb");
  while (std::fread(buf.data(), 1, buf.size(), f) == buf.size()) benchmark::DoNotOptimize(buf[7]);
  std::fclose(f);
}

// The plain write of n bytes in blocks of the FZ length.
void plain_write(const std::string& p, long n, int lrec) {
  std::vector<char> buf(static_cast<std::size_t>(lrec) * 4, 'x');
  std::FILE* f = std::fopen(p.c_str(), "wb");
  for (long done = 0; done < n; done += static_cast<long>(buf.size())) std::fwrite(buf.data(), 1, buf.size(), f);
  std::fclose(f);
}

// The FZ work of each iteration timed, and the plain work beside it in the
// same iteration outside the timing: of_plain is the FZ speed as a fraction
// of the plain one under the same load, of_plain_cpu the same in CPU time
// of the thread (what a loaded machine's other jobs do not move).
void time_beside(benchmark::State& st, const std::function<void()>& fz, const std::function<void()>& plain) {
  double tf = 0, tp = 0, cf = 0, cp = 0;
  for (auto _ : st) {
    double c0 = cpu_now();
    tf += seconds_of(fz);
    double c1 = cpu_now();
    st.PauseTiming();
    tp += seconds_of(plain);
    cp += cpu_now() - c1;
    st.ResumeTiming();
    cf += c1 - c0;
  }
  st.counters["of_plain"] = tp / tf;
  st.counters["of_plain_cpu"] = cp / cf;
}

// Every d/s of a file read into the event division, as a job's loop does.
void fz_read(const std::string& p, int lrec) {
  open_unit(62, p, false);
  FZFILE(62, lrec, "XIQ");
  int32_t hdr[400];
  for (;;) {
    MZWIPE(g_div);
    IOLINK.I(1) = 0;
    int nuh = 400;
    FZIN(62, g_div, IOLINK.I(1), 1, " ", nuh, hdr);
    if (IQUEST(1) != 0 && IQUEST(1) != 1 && IQUEST(1) != 2 && IQUEST(1) != 3) break;
  }
  FZENDI(62, "TQ");
  fortran::uclose(62);
}

// FZ reading of a file beside the plain read: bytes per second and the
// fraction of the plain speed.
void time_fz_read(benchmark::State& st, const std::string& p, int lrec) {
  time_beside(st, [&] { fz_read(p, lrec); }, [&] { plain_read(p, lrec); });
  st.SetBytesProcessed(st.iterations() * file_bytes(p));
}

std::string write_file(long& bytes) {
  std::string p = tmp("w.fz");
  open_unit(61, p, true);
  FZFILE(61, kBlock, "XOQ");
  int32_t hdr[64] = {6};
  for (int ev = 1; ev <= kEvents; ++ev) {
    MZWIPE(g_div);
    book_event(ev);
    FZOUT(61, g_div, IOLINK.I(1), 1, " ", 2, 64, hdr);
  }
  FZENDO(61, "TQ");
  fortran::uclose(61);
  bytes = file_bytes(p);
  return p;
}

// A sample DST and a raw file of the simulation, made once.
// Both are removed at the end of the program, with the calibration file
// that the raw one comes with.
void remove_samples() {
  for (const char* f : {"dst.fz", "raw.fz", "raw.fz.czcal"}) std::remove(tmp(f).c_str());
}
const std::string& dst_file() {
  static std::string f = [] {
    std::string p = tmp("dst.fz");
    std::atexit(remove_samples);
    samples::write_sample(p, samples::Kind::Hadrons, 100, samples::Config{});
    return p;
  }();
  return f;
}
const std::string& raw_file() {
  static std::string f = [] {
    std::string p = tmp("raw.fz");
    std::atexit(remove_samples);
    rawsim::RunConfig c;
    c.kind = samples::Kind::Hadrons;
    c.events = 40;
    c.chambers = {"CV", "JC", "CZ"};
    rawsim::write_raw(p, c);
    return p;
  }();
  return f;
}
// The block length a file was written with.
int block_of(const std::string& p) {
  std::FILE* f = std::fopen(p.c_str(), "rb");
  uint8_t b[20] = {};
  std::size_t n = std::fread(b, 1, sizeof b, f);
  std::fclose(f);
  int32_t w5 = 0;
  if (n == sizeof b) zebra::fz::from_big_endian(b + 16, &w5, 1);
  return w5 & 0xFFFFFF;
}

std::vector<uint8_t> slurp(const std::string& p) {
  std::vector<uint8_t> b(static_cast<std::size_t>(file_bytes(p)));
  std::FILE* f = std::fopen(p.c_str(), "rb");
  if (std::fread(b.data(), 1, b.size(), f) != b.size()) b.clear();
  std::fclose(f);
  return b;
}

// What an FZ file asks of its disk, write by write: after each event the
// file holds every block filled so far and the last one padded; the next
// event writes again from the start of that padded block. Each step is the
// bytes from there to the new end, as they stand on disk when FZOUT
// returns; the last one ends the file.
struct WritePattern {
  struct Step {
    long at;
    std::vector<uint8_t> bytes;
  };
  std::vector<Step> steps;
  long bytes = 0;  // of the file
  long sent = 0;   // of all steps
};

// FZOUT of the booked event kEvents times on the file p (with, after each,
// the step it asked of the disk when pattern is given).
void fz_write_events(const std::string& p, WritePattern* pattern) {
  int32_t hdr[64] = {6};
  open_unit(61, p, true);
  FZFILE(61, kBlock, "XOQ");
  const long block = 4L * kBlock;
  long from = 0;  // where the next step starts: the padded block, or the end
  int fd = pattern ? ::open(p.c_str(), O_RDONLY) : -1;
  auto step = [&](long end) {
    WritePattern::Step s{from, std::vector<uint8_t>(static_cast<std::size_t>(end - from))};
    if (::pread(fd, s.bytes.data(), s.bytes.size(), from) != static_cast<ssize_t>(s.bytes.size())) s.bytes.clear();
    pattern->sent += static_cast<long>(s.bytes.size());
    pattern->steps.push_back(std::move(s));
  };
  for (int ev = 1; ev <= kEvents; ++ev) {
    FZOUT(61, g_div, IOLINK.I(1), 1, " ", 2, 64, hdr);
    if (!pattern) continue;
    const long end = static_cast<long>(std::filesystem::file_size(p));
    step(end);
    // a block written whole at its end stays; a padded one is written again
    const long words = static_cast<long>(IQUEST(14)) * 1000000 + IQUEST(15);
    from = words % kBlock ? end - block : end;
  }
  FZENDO(61, "TQ");
  fortran::uclose(61);
  if (pattern) {
    step(static_cast<long>(std::filesystem::file_size(p)));
    pattern->bytes = file_bytes(p);
    ::close(fd);
  }
}

// The plain counterpart: each step written at its place by one call and in
// the file when the call returns.
void plain_write_pattern(const std::string& p, const WritePattern& w) {
  int fd = ::open(p.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  for (const WritePattern::Step& s : w.steps)
    if (::pwrite(fd, s.bytes.data(), s.bytes.size(), s.at) != static_cast<ssize_t>(s.bytes.size())) break;
  ::close(fd);
}

// The same bytes in one pass, in blocks of the FZ length.
void plain_write_bytes(const std::string& p, const std::vector<uint8_t>& b, int lrec) {
  const std::size_t n = static_cast<std::size_t>(lrec) * 4;
  std::FILE* f = std::fopen(p.c_str(), "wb");
  for (std::size_t done = 0; done < b.size(); done += n) std::fwrite(b.data() + done, 1, std::min(n, b.size() - done), f);
  std::fclose(f);
}

// The FZ write timed against the plain write of the same bytes in the same
// pattern (of_plain, of_plain_cpu) and in one pass (of_stream,
// of_stream_cpu); writes and sent_of_file give the plain pattern's calls
// per event and the bytes it sends for each byte of the file.
void BM_FzWrite(benchmark::State& st) {
  setup_store();
  long bytes = 0;
  std::string p = write_file(bytes);
  std::string q = tmp("plain.fz");
  MZWIPE(g_div);
  book_event(1);
  WritePattern pattern;
  fz_write_events(p, &pattern);
  const std::vector<uint8_t> file = slurp(p);
  plain_write_pattern(q, pattern);
  if (slurp(q) != file) st.SkipWithError("the plain pattern does not give the FZ file");
  bytes = pattern.bytes;
  double tf = 0, tp = 0, ts = 0, cf = 0, cp = 0, cs = 0;
  for (auto _ : st) {
    double c0 = cpu_now();
    tf += seconds_of([&] { fz_write_events(p, nullptr); });
    double c1 = cpu_now();
    cf += c1 - c0;
    st.PauseTiming();
    tp += seconds_of([&] { plain_write_pattern(q, pattern); });
    double c2 = cpu_now();
    cp += c2 - c1;
    ts += seconds_of([&] { plain_write_bytes(q, file, kBlock); });
    cs += cpu_now() - c2;
    st.ResumeTiming();
  }
  st.counters["of_plain"] = tp / tf;
  st.counters["of_plain_cpu"] = cp / cf;
  st.counters["of_stream"] = ts / tf;
  st.counters["of_stream_cpu"] = cs / cf;
  st.counters["writes"] = static_cast<double>(pattern.steps.size()) / kEvents;
  st.counters["sent_of_file"] = static_cast<double>(pattern.sent) / static_cast<double>(bytes);
  std::remove(p.c_str());
  std::remove(q.c_str());
  st.SetBytesProcessed(st.iterations() * bytes);
}
BENCHMARK(BM_FzWrite)->Unit(benchmark::kMillisecond);

void BM_PlainWrite(benchmark::State& st) {
  setup_store();
  long bytes = 0;
  std::string p = write_file(bytes);
  for (auto _ : st) plain_write(p, bytes, kBlock);
  std::remove(p.c_str());
  st.SetBytesProcessed(st.iterations() * bytes);
}
BENCHMARK(BM_PlainWrite)->Unit(benchmark::kMillisecond);

void BM_FzRead(benchmark::State& st) {
  setup_store();
  long bytes = 0;
  std::string p = write_file(bytes);
  time_fz_read(st, p, kBlock);
  std::remove(p.c_str());
}
BENCHMARK(BM_FzRead)->Unit(benchmark::kMillisecond);

void BM_PlainRead(benchmark::State& st) {
  setup_store();
  long bytes = 0;
  std::string p = write_file(bytes);
  for (auto _ : st) plain_read(p, kBlock);
  std::remove(p.c_str());
  st.SetBytesProcessed(st.iterations() * bytes);
}
BENCHMARK(BM_PlainRead)->Unit(benchmark::kMillisecond);

// The sample maker's DST events (hadronic events, every block).
void BM_FzReadDst(benchmark::State& st) {
  const std::string& p = dst_file();
  setup_store();
  time_fz_read(st, p, block_of(p));
}
BENCHMARK(BM_FzReadDst)->Unit(benchmark::kMillisecond);

// Raw events of the simulation (vertex, jet and z chambers).
void BM_FzReadRaw(benchmark::State& st) {
  const std::string& p = raw_file();
  setup_store();
  time_fz_read(st, p, block_of(p));
}
BENCHMARK(BM_FzReadRaw)->Unit(benchmark::kMillisecond);

// A job's reading road: every event of a file through QVTRIG, with the
// dense-data unpacking after each read, per event and beside the plain read.
void time_qvtrig(benchmark::State& st, const std::string& p) {
  int64_t events = 0;
  double tf = 0, tp = 0;
  for (auto _ : st) {
    st.PauseTiming();
    setup_store();
    xtavo_test::file_card("DATA", "IN", 21, "X", p);
    RIOSET();
    RBKRCO();
    RCNTRL.I(rc::kDdUnpack) = 1;
    st.ResumeTiming();
    tf += seconds_of([&] { events += xtavo_test::read_events(); });
    st.PauseTiming();
    tp += seconds_of([&] { plain_read(p, block_of(p)); });
    st.ResumeTiming();
  }
  st.SetItemsProcessed(events);
  st.SetBytesProcessed(st.iterations() * file_bytes(p));
  st.counters["of_plain"] = tp / tf;
}

void BM_QvtrigDst(benchmark::State& st) { time_qvtrig(st, dst_file()); }
BENCHMARK(BM_QvtrigDst)->Unit(benchmark::kMillisecond);

void BM_QvtrigRaw(benchmark::State& st) { time_qvtrig(st, raw_file()); }
BENCHMARK(BM_QvtrigRaw)->Unit(benchmark::kMillisecond);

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
