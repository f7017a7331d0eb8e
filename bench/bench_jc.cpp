// Jet-chamber digits of a multihadronic event (about 40 tracks over the 24
// sectors, some 6000 digits): packing for output and expansion again per
// event, against a plain copy of the same item words; and the r-phi point
// plus z of one hit through the coordinate and z routines.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <string>
#include <vector>

#include "framework/blocks.hpp"
#include "testing/banks.hpp"
#include "testing/job.hpp"
#include "tracking/jet/jc/banks.hpp"
#include "tracking/jet/jc/jc.hpp"
#include "zebra/zebra.hpp"

namespace {

std::string g_sink;

void job() {
  static bool done = false;
  if (done) return;
  done = true;
  xtavo_test::start_job(xtavo_test::Start::Framework, &g_sink);
  RECNTL.I(rec::kLimitS) = -2;  // no message printing while measuring
  CJGDDP();
  JCG123();
  jc::register_calkcj();
}

using xtavo_test::book_words;

// Digits of sector s: tracks crossing the sector leave one digit per wire.
struct Sector {
  std::vector<int32_t> wire, t, z, q, f, dt;
};
std::vector<Sector> event_digits() {
  std::vector<Sector> ev(24);
  uint32_t r = 12345;
  auto next = [&r] { return r = r * 1103515245u + 12345u, static_cast<int>((r >> 8) & 0xFFFF); };
  for (int s = 0; s < 24; ++s) {
    const int tracks = 1 + next() % 3;
    for (int w = 1; w <= 159; ++w)
      for (int k = 0; k < tracks; ++k) {
        if (next() % 10 == 0) continue;
        Sector& d = ev[static_cast<size_t>(s)];
        d.wire.push_back(w);
        d.t.push_back(500 + next() % 300000);
        d.z.push_back(next() % 4000 - 2000);
        d.q.push_back(100 + next() % 2000);
        d.f.push_back(0);
        d.dt.push_back(next() % 8000 - 4000);
      }
  }
  return ev;
}

void book_event(const std::vector<Sector>& ev) {
  const int rev = xtavo_test::new_event();
  IQ(rev + 2) = 5;
  const int da = book_words("DA", rev, 3, std::vector<int32_t>(40, 0), 24);
  const int ra = book_words("CJRA", da, 2, std::vector<int32_t>(10, 0), 10);
  book_words("CJDG", ra, 3, std::vector<int32_t>(4, 0), 24);
  for (int s = 1; s <= 24; ++s) {
    const Sector& d = ev[static_cast<size_t>(s - 1)];
    const int n = static_cast<int>(d.wire.size());
    const int l = book_words("CJDS", jc::cjdg(), s, {n}, 14);
    (void)l;
    const std::vector<int32_t>* items[] = {&d.wire, &d.t, &d.z, &d.q, &d.f};
    const char* names[] = {"CJDN", "CJDT", "CJDZ", "CJDQ", "CJDF"};
    book_words("CJDW", jc::link(jc::cjdg(), s), 1, std::vector<int32_t>(160, 0));
    book_words("CJDC", jc::link(jc::cjdg(), s), 2, std::vector<int32_t>(160, 0));
    for (int j = 0; j < 5; ++j) book_words(names[j], jc::link(jc::cjdg(), s), 3 + j, *items[j]);
    book_words("CJDX", jc::link(jc::cjdg(), s), 13, d.dt);
  }
}

void BM_JcPackUnpack(benchmark::State& st) {
  job();
  const auto ev = event_digits();
  book_event(ev);
  int64_t digits = 0;
  for (const auto& s : ev) digits += static_cast<int64_t>(s.wire.size());
  for (auto _ : st) {
    JCPACK("P");
    JCPACK("U");
  }
  st.counters["digits"] = static_cast<double>(digits);
  st.SetItemsProcessed(st.iterations() * digits);
}
BENCHMARK(BM_JcPackUnpack);

// The floor: the same item words copied once each way.
void BM_JcPlainCopy(benchmark::State& st) {
  job();
  const auto ev = event_digits();
  int64_t digits = 0;
  for (const auto& s : ev) digits += static_cast<int64_t>(s.wire.size());
  std::vector<int32_t> buf(static_cast<size_t>(digits * 6)), back(buf.size());
  for (auto _ : st) {
    size_t k = 0;
    for (const auto& s : ev)
      for (size_t i = 0; i < s.wire.size(); ++i) {
        buf[k++] = s.wire[i], buf[k++] = s.t[i], buf[k++] = s.z[i];
        buf[k++] = s.q[i], buf[k++] = s.f[i], buf[k++] = s.dt[i];
      }
    std::copy(buf.begin(), buf.end(), back.begin());
    benchmark::DoNotOptimize(back.data());
  }
  st.SetItemsProcessed(st.iterations() * digits);
}
BENCHMARK(BM_JcPlainCopy);

// One hit of a real-data track piece without calibration: its point and
// its z looked up in the hit-based z bank.
void BM_JcPointAndZ(benchmark::State& st) {
  job();
  const auto ev = event_digits();
  book_event(ev);
  CRO.I(cro::kExperiment) = 5;
  JCSTR.I(jcstr::kZMode) = 2;
  const Sector& d = ev[4];
  const int n = static_cast<int>(d.wire.size());
  {
    int32_t lz = jc::link(jc::link(jc::cjdg(), 5), 5), l = 0;
    MZBOOK(ixevent(), l, lz, 0, "CJZ2", 0, 0, n, 2, 0);
  }
  std::vector<int32_t> list(static_cast<size_t>(n));
  for (int i = 0; i < n; ++i) list[static_cast<size_t>(i)] = i + 1;
  std::vector<float> z(static_cast<size_t>(n), 10.0f), slope(static_cast<size_t>(n), 0.1f), x(z), y(z), zo(z);
  for (auto _ : st) {
    float tof = 0;
    int ierr = 0;
    JCCFTI(5, n, d.t.data(), d.wire.data(), d.f.data(), n, list.data(), z.data(), slope.data(), 0.5f, tof,
           x.data(), y.data(), zo.data(), ierr);
    JCCFSZ(n, list.data(), 5, slope.data(), zo.data(), ierr);
    if (ierr != 0) st.SkipWithError("no hit-based z");
    benchmark::DoNotOptimize(x.data());
  }
  st.SetItemsProcessed(st.iterations() * n);
}
BENCHMARK(BM_JcPointAndZ);

}  // namespace
