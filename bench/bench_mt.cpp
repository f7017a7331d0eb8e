// The matching kernel MTKRN on hadron events of the sample generator: the
// default road per event against reading the event's track and cluster
// blocks alone (each event booked outside the timing), and the figures of
// the matching on each sample class: visible energy of the kernel's objects
// and of the plain sum of all tracks and clusters over the true visible
// energy (mean and width), and the track-cluster links the kernel makes
// against the true links (efficiency, fakes), as counters.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

#include "bench/dst_bench.hpp"
#include "physics/eflow/mt.hpp"
#include "physics/selection/tests/all_flags.hpp"
#include "bench/sample_events.hpp"
#include "tools/samples/samples.hpp"

namespace {

using bench_samples::events;

void setup() {
  dstbench::setup_once();
  static bool once = (MTINIT(), MTCNTL.I(mt::kBoxes) = 1, true);
  (void)once;
}

// The objects of a booked event, all tracks and clusters given.
int run_kernel(const samples::Event& ev, std::vector<float>& p, std::vector<int32_t>& io) {
  std::vector<int32_t> ct, ec, hc;
  for (size_t i = 0; i < ev.tracks.size(); ++i) ct.push_back(int32_t(i) + 1);
  for (size_t i = 0; i < ev.ecal.size(); ++i) ec.push_back(int32_t(i) + 1);
  for (size_t i = 0; i < ev.hcal.size(); ++i) hc.push_back(int32_t(i) + 1);
  int nout = 0, ierr = 0;
  MTKRN(int(ct.size()), ct.data(), int(ec.size()), ec.data(), int(hc.size()), hc.data(), 0, nullptr, 0, nullptr,
        nout, p, io, ierr);
  return nout;
}

// Range 0: the event's blocks read alone; 1: MTKRN on the default road; 2:
// MTKRN on the MT300 road.
void BM_HadronEvent(benchmark::State& state) {
  setup();
  const auto ev = events(samples::Kind::Hadrons, 20);
  std::vector<float> p(5 * 900);
  std::vector<int32_t> io(2 * 900);
  size_t i = 0;
  for (auto _ : state) {
    state.PauseTiming();
    const samples::Event& e = ev[i++ % ev.size()];
    seltest::book_sample(e);
    state.ResumeTiming();
    QGFUNS();
    dstbench::read_blocks("GNRL", 1);
    dstbench::read_blocks("CTRK", int(e.tracks.size()));
    dstbench::read_blocks("ECAL", int(e.ecal.size()));
    dstbench::read_blocks("HCAL", int(e.hcal.size()));
    MT300C.I(mt::kRoad300) = state.range(0) == 2 ? 1 : 0;
    if (state.range(0) > 0) benchmark::DoNotOptimize(run_kernel(e, p, io));
  }
  MT300C.I(mt::kRoad300) = 0;
  state.SetItemsProcessed(state.iterations());
  const char* label[] = {"read alone", "read, MTKRN default road", "read, MTKRN MT300 road"};
  state.SetLabel(label[state.range(0)]);
}
BENCHMARK(BM_HadronEvent)->Arg(0)->Arg(1)->Arg(2);

double true_visible(const samples::Event& ev) {
  double e = 0;
  for (const samples::Particle& x : ev.tree) {
    const int a = std::abs(x.pid);
    if (x.stable && a != 12 && a != 14 && a != 16) e += x.p.e;
  }
  return e;
}

// The figures of a sample class (no timing), range 1 the road (0 default,
// 1 MT300).
void BM_Figures(benchmark::State& state) {
  setup();
  const auto kind = samples::Kind(state.range(0));
  MT300C.I(mt::kRoad300) = int(state.range(1));
  const auto ev = events(kind, 200);
  std::vector<float> p(5 * 900);
  std::vector<int32_t> io(2 * 900);
  for (auto _ : state) {
    double s1 = 0, s2 = 0, q1 = 0, q2 = 0;
    long links = 0, found = 0, made = 0, fake = 0;
    int n = 0;
    for (const samples::Event& e : ev) {
      const double tv = true_visible(e);
      if (!(tv > 0)) continue;
      seltest::book_sample(e);
      const int nout = run_kernel(e, p, io);
      double sum = 0, plain = 0;
      for (int k = 0; k < nout; ++k) sum += p[5 * k + 3];
      for (const auto& t : e.tracks) plain += std::sqrt(t.p() * t.p() + 0.0195);
      for (const auto& c : e.ecal) plain += c.e;
      for (const auto& h : e.hcal) plain += h.e;
      s1 += sum / tv, q1 += (sum / tv) * (sum / tv);
      s2 += plain / tv, q2 += (plain / tv) * (plain / tv);
      ++n;
      // Links: cluster k of track t (ECAL k, HCAL 10000 + k) in the kernel's
      // assignments against the cluster's own track.
      const int nt = std::min<int>(int(e.tracks.size()), mt::kMaxCt);
      for (size_t k = 0; k < e.ecal.size() && k < 300; ++k)
        if (e.ecal[k].itrack > 0 && e.ecal[k].itrack <= nt) ++links;
      for (size_t k = 0; k < e.hcal.size() && k < 200; ++k)
        if (e.hcal[k].itrack > 0 && e.hcal[k].itrack <= nt) ++links;
      for (int t = 1; t <= nt; ++t)
        for (int j = 1; j <= MTCTCL.I(mt::nct_asg(t)); ++j) {
          const int a = std::abs(MTCTCL.I(mt::ct_asg(j, t)));
          const int owner = a > 10000 ? e.hcal[size_t(a - 10001)].itrack : e.ecal[size_t(a - 1)].itrack;
          ++made;
          if (owner == t) ++found;
          else ++fake;
        }
    }
    const double m1 = n ? s1 / n : 0, m2 = n ? s2 / n : 0;
    state.counters["evis_mt"] = m1;
    state.counters["evis_mt_width"] = n ? std::sqrt(std::max(0.0, q1 / n - m1 * m1)) : 0;
    state.counters["evis_plain"] = m2;
    state.counters["evis_plain_width"] = n ? std::sqrt(std::max(0.0, q2 / n - m2 * m2)) : 0;
    state.counters["link_eff_pct"] = links ? 100.0 * found / links : 0;
    state.counters["fake_pct"] = made ? 100.0 * fake / made : 0;
    state.counters["events"] = n;
  }
  MT300C.I(mt::kRoad300) = 0;
  state.SetLabel(std::string(samples::kind_name(kind)) + (state.range(1) ? ", MT300 road" : ", default road"));
}
BENCHMARK(BM_Figures)
    ->ArgsProduct({{int(samples::Kind::Hadrons), int(samples::Kind::Taus), int(samples::Kind::Muons),
                    int(samples::Kind::Electrons)},
                   {0, 1}})
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);

}  // namespace
