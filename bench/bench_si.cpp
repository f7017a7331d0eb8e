// The silicon on the program's road: the simulation program writes raw
// files with the silicon of a detector period (muon pairs, multihadrons,
// with and without noise); the program opens them with FILE and reads every
// event with TRIG, once with PROCESS OFF (the event read alone) and once
// with PROCESS ON running SI. Per side (r-phi, z) the clusters and hits are
// compared with the simulation's crossings (SIMC under CHEA):
//   cluster_eff_*  crossings on live area with a cluster sharing a strip,
//   hit_eff_*      those whose cluster made a hit on the crossed detector,
//   res_*_um       residual core of the hit's local coordinate against the
//                  mid-plane crossing, pull_* its core over the hit error,
//   noise_clusters per event: clusters sharing no strip with a crossing,
//   ms_per_event   TRIG with the event read alone or read and run through SI.
// SIMCSR and SIMCEF value 1 are 0 (no smearing, no thinning); SIALGN gives
// the default intrinsic resolutions, 7 um r-phi and 12 um z at normal
// incidence growing as 1/cos^2 of the dip (value 9), without alignment
// error: the simulated silicon with noise measures them (pulls near 1).
// Each sample runs in a child process (the program starts once a process);
// with BENCH_SI_HERE set all run in this one, for a debugger.
#include <benchmark/benchmark.h>

#include "bench/raw_road.hpp"
#include "tools/rawsim/si.hpp"

namespace {

using raw_road::detail::down;
using samples::Kind;

struct SiSample {
  Kind kind;
  int experiment;
  bool noise;
  int events, seed;
};

struct SiFigures {
  int events = 0, abandoned = 0, noise_clusters = 0;
  int crossings[2] = {0, 0}, clustered[2] = {0, 0}, hits[2] = {0, 0};
  bench_sim::Width res[2], pull[2];
  double seconds = 0;
};

std::string simulate(const SiSample& s) {
  const std::string stem = std::string(1, samples::kind_name(s.kind)[0]) + std::to_string(s.experiment) +
                           (s.noise ? "n" : "q") + std::to_string(s.seed);
  return raw_road::detail::simulate_si(stem, s.kind, s.experiment, s.noise, s.events, s.seed, "CV,SI");
}

// The program with SI alone among the central processors.
void start(const std::string& file) {
  raw_road::detail::start_with(file, "CENTRAL   'SI'", [](std::string& l) {
    if (l == "STOP") l = "SIMCSR    0\nSIMCEF    0\nSIALGN    1 1 1 0 0.0007 0.0012 0.0 0.0 1\nSTOP";
  });
}

void measure(int experiment, SiFigures& f) {
  const int lmc = down(down(RCLINK.I(lk::kREV), 1), 2);
  const int simc = down(down(lmc, 4), rawsim::si::kTruthLink);
  const int si = down(RCLINK.I(lk::kCD), 8);
  // The crossings: side, detector, the strips and the local mid-plane point.
  struct X {
    int code, det;
    std::set<int> strips;
    float local[3];
  };
  std::vector<X> xs;
  for (int ch = down(simc, 1), cx = down(simc, 2); ch > 0 && cx > 0; ch = LQ(ch), cx = LQ(cx)) {
    X x{IQ(ch + 2), IQ(ch + 3), {}, {Q(cx + 4), Q(cx + 5), Q(cx + 6)}};
    for (int k = 0; k < static_cast<int>(Q(ch + 17)); ++k) x.strips.insert(static_cast<int>(Q(ch + 18 + 2 * k)));
    xs.push_back(x);
  }
  auto shares = [](int cl, const std::set<int>& strips) {
    for (int i = 0; i < static_cast<int>(Q(cl + 9)); ++i)
      if (strips.count(static_cast<int>(Q(cl + 10 + 2 * i)))) return true;
    return false;
  };
  for (int cl = down(si, 2); cl > 0; cl = LQ(cl)) {
    bool matched = false;
    for (const X& x : xs) matched = matched || (x.code == IQ(cl + 2) && shares(cl, x.strips));
    f.noise_clusters += !matched;
  }
  for (const X& x : xs) {
    if (x.strips.empty()) continue;
    const int z = x.code > 100;
    // Live area: clear of the bad-channel lists' ends and of the ladder switched off.
    if (*x.strips.begin() <= (z ? 28 : 4) || *x.strips.rbegin() >= (z ? 613 : 634)) continue;
    if (experiment % 1000 == 4 && x.code % 100 == 1) continue;
    ++f.crossings[z];
    int cl = 0;
    for (int l = down(si, 2); l > 0 && !cl; l = LQ(l))
      if (IQ(l + 2) == x.code && shares(l, x.strips)) cl = l;
    if (!cl) continue;
    ++f.clustered[z];
    int hi = 0, hx = 0;
    for (int l = down(si, 1); l > 0; l = LQ(l))
      if (std::lround(Q(l + 15)) == IQ(cl + 1) && IQ(l + 3) == (z ? x.det : 0)) hi = l;
    for (int l = down(si, 4); l > 0; l = LQ(l))
      if (hi && IQ(l + 1) == IQ(hi + 1)) hx = l;
    if (!hx) continue;
    ++f.hits[z];
    const double d = z ? Q(hx + 6) - x.local[2] : Q(hx + 4) - x.local[0];
    f.res[z].add(d);
    f.pull[z].add(d / Q(hi + (z ? 14 : 13)));
  }
}

SiFigures run_here(const SiSample& s, bool process);

// Each sample in a process of its own: the program starts on the sample's
// run, and its calibration is that of the sample's experiment; the figures
// come back through a pipe.
SiFigures run(const SiSample& s, bool process) {
  if (std::getenv("BENCH_SI_HERE")) return run_here(s, process);
  using namespace raw_road::detail;
  SiFigures f;
  const int status = in_child(
      [&](int fd) {
        SiFigures c = run_here(s, process);
        const int head[9] = {c.events, c.abandoned, c.noise_clusters, c.crossings[0], c.crossings[1],
                             c.clustered[0], c.clustered[1], c.hits[0], c.hits[1]};
        bool ok = put(fd, head, sizeof head) && put(fd, &c.seconds, sizeof c.seconds);
        for (bench_sim::Width* w : {&c.res[0], &c.res[1], &c.pull[0], &c.pull[1]}) ok = ok && put_width(fd, *w);
        return ok;
      },
      [&](int fd) {
        int head[9];
        if (!get(fd, head, sizeof head) || !get(fd, &f.seconds, sizeof f.seconds)) return false;
        f.events = head[0], f.abandoned = head[1], f.noise_clusters = head[2];
        f.crossings[0] = head[3], f.crossings[1] = head[4], f.clustered[0] = head[5], f.clustered[1] = head[6];
        f.hits[0] = head[7], f.hits[1] = head[8];
        bool ok = true;
        for (bench_sim::Width* w : {&f.res[0], &f.res[1], &f.pull[0], &f.pull[1]}) ok = ok && get_width(fd, *w);
        return ok;
      });
  if (status != 0)
    std::fprintf(stderr, "bench_si: the run of %s ended with status %d\n", samples::kind_name(s.kind), status);
  return f;
}

SiFigures run_here(const SiSample& s, bool process) {
  const std::string file = simulate(s);
  start(file);
  SiFigures f;
  zebra::recovery_point([process] { xtavo_prompt_line(process ? "PROCESS ON" : "PROCESS OFF"); });
  if (!zebra::recovery_point([&] { xtavo_prompt_line("FILE " + file + " DATA"); })) ++f.abandoned;
  for (int e = 0; e < s.events; ++e) {
    const int before = CRO.I(cro::kEventsRead);
    const auto t0 = std::chrono::steady_clock::now();
    const bool done = zebra::recovery_point([] { xtavo_prompt_line("TRIG 1"); });
    f.seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    if (CRO.I(cro::kEventsRead) == before) break;
    ++f.events;
    if (!done) {
      ++f.abandoned;
      continue;
    }
    if (process) measure(s.experiment, f);
  }
  return f;
}

void road(benchmark::State& st, SiSample s, bool process) {
  SiFigures f;
  for (auto _ : st) f = run(s, process);
  auto ratio = [](double a, double b) { return b > 0 ? a / b : 0.0; };
  st.counters["ms_per_event"] = 1e3 * ratio(f.seconds, f.events);
  st.counters["abandoned"] = f.abandoned;
  if (!process) return;
  const char* side[2] = {"rphi", "z"};
  for (int z = 0; z < 2; ++z) {
    st.counters[std::string("cluster_eff_") + side[z]] = ratio(f.clustered[z], f.crossings[z]);
    st.counters[std::string("hit_eff_") + side[z]] = ratio(f.hits[z], f.crossings[z]);
    st.counters[std::string("res_") + side[z] + "_um"] = 1e4 * f.res[z].core();
    st.counters[std::string("pull_") + side[z]] = f.pull[z].core();
    st.counters[std::string("crossings_") + side[z]] = f.crossings[z];
  }
  st.counters["noise_clusters"] = ratio(f.noise_clusters, f.events);
}

#define SI_ROAD(NAME, KIND, EXP, NOISE, EVENTS, SEED)                                                 \
  BENCHMARK_CAPTURE(road, NAME##_read, SiSample{KIND, EXP, NOISE, EVENTS, SEED}, false)              \
      ->Iterations(1)->Unit(benchmark::kMillisecond);                                                 \
  BENCHMARK_CAPTURE(road, NAME##_si, SiSample{KIND, EXP, NOISE, EVENTS, SEED}, true)                 \
      ->Iterations(1)->Unit(benchmark::kMillisecond)

SI_ROAD(muons_1004, Kind::Muons, 1004, true, 200, 301);
SI_ROAD(muons_1008, Kind::Muons, 1008, true, 200, 302);
SI_ROAD(hadrons_1004, Kind::Hadrons, 1004, true, 50, 303);
SI_ROAD(hadrons_1008, Kind::Hadrons, 1008, true, 50, 304);
SI_ROAD(muons_1008_quiet, Kind::Muons, 1008, false, 200, 305);

}  // namespace
