// The luminometer on simulated events: SWBAT per Bhabha and per muon event
// with the time of each stage, against booking the event's raw banks alone,
// and with the histograms and the ntuple on against off; and the
// figures of its showers on single electrons of 10-45 GeV (theta
// 28-52 mrad, showers well inside the 32 rows): the
// efficiency, the energy over the true (sampled) energy by energy, the theta
// residual against the truth, phi within its tower, and the scale with
// miscalibrated gains before and after their corrections; and the event-type
// classification on Bhabha events read back from their DST records; the
// three track finders' efficiency on muons and their fakes in Bhabhas; and
// on the program's road (BM_SwRoad), the simulation program's back-to-back
// electron pairs through the program's SW.
#include <benchmark/benchmark.h>

#include "bench/raw_road.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "dst/dst.hpp"
#include "forward/sw/sw.hpp"
#include "framework/blocks.hpp"
#include "framework/framework.hpp"
#include "framework/iohd.hpp"
#include "physics/selection/selection.hpp"
#include "testing/banks.hpp"
#include "testing/job.hpp"
#include "testing/sw_dst.hpp"
#include "tools/rawsim/sw.hpp"
#include "zebra/zebra.hpp"

namespace {

// ---------------------------------------------------------------- the program's road

// The simulation program's back-to-back electron pairs of 45.6 GeV at
// 26-59 mrad (GUNPAIR) into the luminometer (SW), read by the program with
// FORW 'SW' and compared with the truth the file carries: per electron the
// shower of its end nearest in azimuth (within 0.2 rad), the core of the
// theta pulls against the shower's theta error, the theta residual, the
// energy over the true one; the time per event.
struct SwRoadCounts {
  int events = 0, electrons = 0, found = 0;
  double seconds = 0;
};
struct SwRoadFigures : SwRoadCounts {
  bench_sim::Width pull, residual, scale;
};

void measure_sw(SwRoadFigures& f) {
  using raw_road::detail::down;
  ++f.events;
  const int chea = down(down(down(RCLINK.I(lk::kREV), 1), 2), 4);
  const int mt = down(chea, rawsim::sw::kTruthLink);
  const std::vector<std::vector<float>> recs = xtavo_test::sw_records(0);
  for (int k = 0; mt > 0 && k < static_cast<int>(Q(mt + 1)); ++k) {
    const float* t = &Q(mt + 2 + rawsim::sw::kTruthWords * k);
    ++f.electrons;
    const std::vector<float>* best = nullptr;
    double d = 0.2;
    for (const auto& r : recs) {
      const long kind = std::lround(r[24]);
      if (std::lround(r[0]) != std::lround(t[0]) || (kind != 1 && kind != 3)) continue;
      const double dp = std::fabs(std::remainder(r[7] - t[3], 2 * M_PI));
      if (dp < d) d = dp, best = &r;
    }
    if (!best) continue;
    ++f.found;
    const auto& r = *best;
    f.residual.add(r[4] - t[2]);
    if (r[5] > 0) f.pull.add((r[4] - t[2]) / r[5]);
    f.scale.add(r[10] / t[1]);
  }
}

SwRoadFigures sw_road(int events) {
  SwRoadFigures f;
  const std::string stem = (raw_road::detail::scratch() / "sw_pairs").string();
  std::ofstream(stem + ".cards") << "GUN 'E-'\nGUNE 45.6\nGUNTHETA 1.49 3.38\nGUNPAIR 1\n";
  raw_road::detail::road_of("--cards '" + stem + ".cards' --events " + std::to_string(events) + " --seed 23 --chambers SW",
                            stem + ".fz", "FORW      'SW'", events, [&f] { measure_sw(f); });
  f.seconds = raw_road::detail::event_seconds();
  return f;
}

void BM_SwRoad(benchmark::State& state) {
  SwRoadFigures f;
  for (auto _ : state) {
    const int rc = raw_road::detail::in_child(
        [](int fd) {
          const SwRoadFigures g = sw_road(400);
          const SwRoadCounts& c = g;
          return raw_road::detail::put(fd, &c, sizeof c) && raw_road::detail::put_width(fd, g.pull) &&
                 raw_road::detail::put_width(fd, g.residual) && raw_road::detail::put_width(fd, g.scale);
        },
        [&f](int fd) {
          SwRoadCounts& c = f;
          return raw_road::detail::get(fd, &c, sizeof c) && raw_road::detail::get_width(fd, f.pull) &&
                 raw_road::detail::get_width(fd, f.residual) && raw_road::detail::get_width(fd, f.scale);
        });
    if (rc != 0) f = SwRoadFigures{};
  }
  auto ratio = [](double a, double b) { return b > 0 ? a / b : 0; };
  state.counters["events"] = f.events;
  state.counters["electrons"] = f.electrons;
  state.counters["efficiency"] = ratio(f.found, f.electrons);
  state.counters["theta_pull"] = f.pull.core();
  state.counters["theta_res_mrad"] = 1e3 * f.residual.core();
  state.counters["theta_bias_mrad"] = 1e3 * f.residual.median();
  state.counters["e_scale"] = f.scale.median();
  state.counters["e_width"] = f.scale.core();
  state.counters["ms_per_event"] = ratio(1e3 * f.seconds, f.events);
}
// First: its program runs in a child forked before this process has
// started a job of its own.
BENCHMARK(BM_SwRoad)->Iterations(1)->Unit(benchmark::kMillisecond);

std::string g_sink;

void job() {
  static bool done = false;
  if (done) return;
  done = true;
  xtavo_test::start_job(xtavo_test::Start::Dst, &g_sink);
  RECNTL.I(rec::kLimitS) = -2;  // no message printing while measuring
  SWINIT();
  SWSETR();
  if (RCLINK.I(lk::kRCO) == 0) RBKRCO();
  RCHTOP[21] = "    ";
  CRO.I(cro::kExperiment) = 8, CRO.I(cro::kRun) = 5000;
  g_sink.clear();
}

// The calibration of a simulator's constants, from the first run on.
void calibrate(const rawsim::sw::Simulator& sim, bool corrections) {
  sw::reset_state();
  sim.book_constants(corrections);
  QOFLAG.I(qoflag::kRefresh) = 0;  // the items stand as the constants record gave them
  SWCALR();
  g_sink.clear();
}

// The raw banks of an event, to book again.
struct RawEvent {
  std::vector<int32_t> right, left;
};

RawEvent keep() {
  RawEvent r;
  const int swra = LQ(RCLINK.I(lk::kDA) - 22);
  for (int e = 1; e <= 2; ++e) {
    const int l = LQ(swra - e);
    auto& w = e == 1 ? r.right : r.left;
    for (int k = 1; k <= IQ(l - 1); ++k) w.push_back(IQ(l + k));
  }
  return r;
}

void book(const RawEvent& r) {
  const int rev = xtavo_test::new_event();
  int32_t da = 0, sup = rev, swra = 0;
  MZBOOK(ixevent(), da, sup, -3, "DA  ", 22, 22, 0, 2, 0);
  RCLINK.I(lk::kDA) = da;
  MZBOOK(ixevent(), swra, da, -22, "SWRA", 7, 7, 0, 2, 0);
  for (int e = 1; e <= 2; ++e) {
    const auto& w = e == 1 ? r.right : r.left;
    int32_t l = 0, s = LQ(RCLINK.I(lk::kDA) - 22);
    MZBOOK(ixevent(), l, s, -e, e == 1 ? "SWRR" : "SWRL", 0, 0, static_cast<int>(w.size()), 2, 0);
    for (size_t k = 0; k < w.size(); ++k) IQ(l + 1 + static_cast<int>(k)) = w[k];
  }
}

// SWBAT timed over the events in turn, their booking left out.
void time_events(benchmark::State& state, const std::vector<RawEvent>& events) {
  size_t i = 0;
  for (auto _ : state) {
    state.PauseTiming();
    book(events[i++ % events.size()]);
    state.ResumeTiming();
    SWBAT();
  }
}

std::vector<RawEvent> simulate(rawsim::sw::Simulator& sim, bool muons) {
  std::vector<RawEvent> events;
  for (int i = 0; i < 64; ++i) {
    xtavo_test::new_event();
    sim.shower(muons ? std::vector<rawsim::sw::Particle>{sim.muon(45)} : sim.bhabha(45.6));
    sim.book_raw(i + 1);
    events.push_back(keep());
  }
  return events;
}

std::vector<RawEvent>& bhabhas(rawsim::sw::Simulator& sim) {
  static std::vector<RawEvent> events = simulate(sim, false);
  return events;
}

rawsim::sw::Simulator& bhabha_sim() {
  static rawsim::sw::Simulator sim([] {
    rawsim::sw::Config c;
    c.noise = 1.5;
    return c;
  }());
  return sim;
}

void BM_SwReadEvent(benchmark::State& state) {
  job();
  auto& sim = bhabha_sim();
  calibrate(sim, true);
  const auto& events = bhabhas(sim);
  size_t i = 0;
  for (auto _ : state) book(events[i++ % events.size()]);
}
BENCHMARK(BM_SwReadEvent);

// SWBAT with the stage clocks on: microseconds per event by stage.
void by_stage(benchmark::State& state, const std::vector<RawEvent>& events) {
  SWCARD.I(swc::kMoni) = 1;
  SWTIME.clear();
  time_events(state, events);
  SWCARD.I(swc::kMoni) = 0;
  const double n = static_cast<double>(state.iterations());
  static const char* const kNames[14] = {"", "read", "unpack", "xtalk", "gain", "blobs", "showers", "tracks",
                                         "blobcl", "class", "stats", "dst", "edit", "finish"};
  for (int s = 1; s <= 13; ++s)
    if (swtime(s, 1) > 0) state.counters[std::string("us_") + kNames[s]] = 1e6 * swtime(s, 1) / n;
  state.counters["us_total"] = 1e6 * swttot(1) / n;
}

void BM_SwBatBhabha(benchmark::State& state) {
  job();
  auto& sim = bhabha_sim();
  calibrate(sim, true);
  by_stage(state, bhabhas(sim));
}
BENCHMARK(BM_SwBatBhabha);

void BM_SwBatMuon(benchmark::State& state) {
  job();
  auto& sim = bhabha_sim();
  calibrate(sim, true);
  static const std::vector<RawEvent> events = simulate(sim, true);
  by_stage(state, events);
}
BENCHMARK(BM_SwBatMuon);

// The same with the diagnostic histograms booked and an ntuple row written
// per event to its own file (argument 1), against both off (argument 0).
void BM_SwBatLooking(benchmark::State& state) {
  job();
  auto& sim = bhabha_sim();
  calibrate(sim, true);
  const auto& events = bhabhas(sim);
  const bool looking = state.range(0) != 0;
  const fortran::Common<107> cards = SWCARD;
  if (looking) {
    const int iohd = LQ(RCLINK.I(lk::kUTC) - 3);
    if (LQ(iohd - io::kHisto) == 0) xtavo_test::book(iohd, io::kHisto, "FILE", 0, io::fb::kWords, {.div = ixcons()});
    SWCARD.I(swc::kHist) = 100;
    SWCARD.I(swc::kNtuple) = SWCARD.I(swc::kNtuple + 1) = 1;
    SWHIST();
    SWNTBK();
  }
  time_events(state, events);
  if (looking) {
    SWNTFI();
    std::remove("swntupl");
  }
  SWCARD = cards;
  g_sink.clear();
}
BENCHMARK(BM_SwBatLooking)->Arg(0)->Arg(1);

struct Figures {
  int events = 0, found = 0;
  double sum = 0, sum2 = 0, dth = 0, dth2 = 0, dphi2 = 0;
  double layers = 0, layers2 = 0;  // the energy of the corrected pads, summed over the layers
  int inside = 0;
};

// Single electrons through SWBAT; showers matched to them by end.
Figures electrons(rawsim::sw::Simulator& sim, double elo, double ehi, int n) {
  Figures f;
  for (int k = 0; k < n; ++k) {
    xtavo_test::new_event();
    auto p = sim.electron(elo, ehi);
    p.theta = 0.028 + (p.theta - 0.025) * (0.024 / 0.035);  // inside the rows: 28-52 mrad
    const auto truth = sim.shower({p});
    sim.book_raw(k + 1);
    SWBAT();
    ++f.events;
    int ncl = 0;
    SWGNGC(ncl);
    float best[140] = {};
    for (int i = 1; i <= ncl; ++i) {
      float v[140];
      SWGTGC(i, v);
      const long kind = std::lround(v[24]);
      if (std::lround(v[0]) == p.end && (kind == 1 || kind == 3) && v[10] > best[10])
        for (int w = 0; w < 140; ++w) best[w] = v[w];
    }
    if (best[10] <= 0) continue;
    ++f.found;
    const double r = best[10] / truth[0].e;
    f.sum += r, f.sum2 += r * r;
    double el = 0;
    for (int l = 0; l < 19; ++l) el += best[51 + l];
    f.layers += el / truth[0].e, f.layers2 += el * el / (truth[0].e * truth[0].e);
    const double d = best[4] - p.theta;
    f.dth += d, f.dth2 += d * d;
    double dp = p.phi - rawsim::sw::tower_phi(p.end, static_cast<int>(best[19]));
    dp = std::remainder(dp, 2 * M_PI);
    f.dphi2 += dp * dp;
    f.inside += std::abs(dp) <= M_PI / 32 + 1e-9;
  }
  return f;
}

double mean(const Figures& f) { return f.found ? f.sum / f.found : 0; }
double width(const Figures& f) { return f.found ? std::sqrt(std::max(0.0, f.sum2 / f.found - mean(f) * mean(f))) : 0; }

void BM_SwElectronFigures(benchmark::State& state) {
  job();
  rawsim::sw::Config c;
  c.noise = 1.5;
  c.seed = 45;
  rawsim::sw::Simulator sim(c);
  calibrate(sim, true);
  const double bins[4][2] = {{10, 20}, {20, 30}, {30, 45}, {10, 45}};
  Figures f[4];
  for (auto _ : state)
    for (int b = 0; b < 3; ++b) f[b] = electrons(sim, bins[b][0], bins[b][1], 200);
  for (int b = 0; b < 3; ++b) {
    const std::string tag = std::to_string(static_cast<int>(bins[b][0])) + "_" + std::to_string(static_cast<int>(bins[b][1]));
    state.counters["eff_" + tag] = static_cast<double>(f[b].found) / std::max(1, f[b].events);
    state.counters["EoverE_" + tag] = mean(f[b]);
    state.counters["width_" + tag] = width(f[b]);
    f[3].events += f[b].events, f[3].found += f[b].found, f[3].dth += f[b].dth, f[3].dth2 += f[b].dth2;
    f[3].dphi2 += f[b].dphi2, f[3].inside += f[b].inside;
  }
  const double n = std::max(1, f[3].found);
  state.counters["theta_bias_mrad"] = 1000 * f[3].dth / n;
  state.counters["theta_width_mrad"] = 1000 * std::sqrt(std::max(0.0, f[3].dth2 / n - std::pow(f[3].dth / n, 2)));
  state.counters["phi_rms_mrad"] = 1000 * std::sqrt(f[3].dphi2 / n);
  state.counters["phi_in_tower"] = f[3].inside / n;
}
BENCHMARK(BM_SwElectronFigures)->Iterations(1)->Unit(benchmark::kMillisecond);

// Gains 15 per cent high, spread by 10 per cent: the scale of the layer
// energies without and with their corrections in SWGA.
void BM_SwMiscalibratedGains(benchmark::State& state) {
  job();
  rawsim::sw::Config c;
  c.noise = 1.5;
  c.gain_mean = 1.15;
  c.gain_spread = 0.1;
  c.seed = 77;
  Figures raw, corrected;
  for (auto _ : state) {
    rawsim::sw::Simulator a(c), b(c);
    calibrate(a, false);
    raw = electrons(a, 20, 40, 150);
    calibrate(b, true);
    corrected = electrons(b, 20, 40, 150);
  }
  // The shower energy and its layer energies both come from the pads the
  // gain stage corrected.
  auto lmean = [](const Figures& f) { return f.found ? f.layers / f.found : 0; };
  auto lwidth = [&](const Figures& f) {
    return f.found ? std::sqrt(std::max(0.0, f.layers2 / f.found - lmean(f) * lmean(f))) : 0;
  };
  state.counters["EoverE_uncorrected"] = mean(raw);
  state.counters["Elayers_uncorrected"] = lmean(raw);
  state.counters["Elayers_corrected"] = lmean(corrected);
  state.counters["Elayers_width_uncorrected"] = lwidth(raw);
  state.counters["Elayers_width_corrected"] = lwidth(corrected);
}
BENCHMARK(BM_SwMiscalibratedGains)->Iterations(1)->Unit(benchmark::kMillisecond);

// The three track finders on muons of 45 GeV (theta inside the rows,
// 28-55 mrad, and a quarter over the simulation's whole range) and on
// Bhabha events: the share of muons with a track at
// their end within a tower of theirs, the tracks that match nothing (in
// the muon events and per Bhabha event), and the track's theta residual.
void BM_SwTrackFigures(benchmark::State& state) {
  job();
  rawsim::sw::Config c;
  c.noise = 1.5;
  c.seed = 73;
  rawsim::sw::Simulator sim(c);
  calibrate(sim, true);
  const int method = static_cast<int>(state.range(0));
  const int saved = SWCARD.I(swc::kTrakm);
  SWCARD.I(swc::kTrakm) = method;
  // Muons inside the rows (0) and over the simulation's whole range (1).
  int muons[2] = {}, found[2] = {}, muon_fakes = 0, bhabhas = 0, bhabha_fakes = 0;
  double dth2 = 0;
  auto tracks = [] {
    std::vector<std::vector<float>> v;
    int ncl = 0;
    SWGNGC(ncl);
    for (int i = 1; i <= ncl; ++i) {
      std::vector<float> r(140);
      SWGTGC(i, r.data());
      if (std::lround(r[24]) == 2) v.push_back(r);
    }
    return v;
  };
  int event = 0;
  for (auto _ : state) {
    for (int k = 0; k < 400; ++k) {
      xtavo_test::new_event();
      auto p = sim.muon(45);
      const int range = k % 4 == 3;
      if (range == 0) p.theta = 0.028 + (p.theta - 0.025) * (0.027 / 0.035);
      sim.shower({p});
      sim.book_raw(++event);
      SWBAT();
      ++muons[range];
      bool matched = false;
      for (const auto& r : tracks()) {
        const int d = std::abs(static_cast<int>(r[19]) - rawsim::sw::tower_of(p.end, p.phi));
        if (!matched && std::lround(r[0]) == p.end && std::min(d, 32 - d) <= 1) {
          matched = true, ++found[range];
          if (range == 0) dth2 += (r[4] - p.theta) * (r[4] - p.theta);
        } else {
          ++muon_fakes;
        }
      }
    }
    for (int k = 0; k < 200; ++k) {
      xtavo_test::new_event();
      sim.shower(sim.bhabha(45.6));
      sim.book_raw(++event);
      SWBAT();
      ++bhabhas;
      bhabha_fakes += static_cast<int>(tracks().size());
    }
  }
  SWCARD.I(swc::kTrakm) = saved;
  state.counters["muon_eff"] = double(found[0]) / std::max(1, muons[0]);
  state.counters["muon_eff_whole_range"] = double(found[1]) / std::max(1, muons[1]);
  state.counters["fakes_per_muon_event"] = double(muon_fakes) / std::max(1, muons[0] + muons[1]);
  state.counters["fakes_per_bhabha"] = double(bhabha_fakes) / std::max(1, bhabhas);
  state.counters["theta_rms_mrad"] = 1000 * std::sqrt(dth2 / std::max(1, found[0]));
  state.SetLabel("track method " + std::to_string(method));
  g_sink.clear();
}
BENCHMARK(BM_SwTrackFigures)->Arg(1)->Arg(2)->Arg(3)->Iterations(1)->Unit(benchmark::kMillisecond);

// Bhabha events as DST events: the luminometer's records of each written
// into the packed bank under the GNRL block bank, then booked again and
// timed alone (argument 0) or with the event-type classification (1).
void BM_SwBhabhaDst(benchmark::State& state) {
  job();
  auto& sim = bhabha_sim();
  calibrate(sim, true);
  std::vector<std::vector<std::vector<float>>> events;
  for (const RawEvent& r : bhabhas(sim)) {
    book(r);
    SWBAT();
    events.push_back(xtavo_test::sw_records());
  }
  auto dst = [](const std::vector<std::vector<float>>& recs, int event) {
    xtavo_test::new_dst_event(qg::kProgramVersion);
    CRO.I(cro::kExperiment) = 1008, CRO.I(cro::kRun) = 7500, CRO.I(cro::kEvent) = event;
    CRO.I(cro::header(hword::kEbea)) = 45600;
    xtavo_test::sw_records_into_dst(recs);
    QGSIW();
    SWGCBK();
    SWGCEN();
  };
  RCNTRL.I(rc::kUpdate) = 1;
  size_t i = 0;
  int64_t swia = 0;
  for (auto _ : state) {
    dst(events[i % events.size()], int(i) + 1);
    ++i;
    if (state.range(0)) QVEVTY(), swia += CRO.I(cro::header(hword::kEvt2)) >> 3 & 1;
  }
  RCNTRL.I(rc::kUpdate) = 0;
  // The share of the events the classification marks SWIA.
  if (state.range(0)) state.counters["SWIA_share"] = double(swia) / double(state.iterations());
  state.SetLabel(state.range(0) ? "DST event booked, QVEVTY" : "DST event booked");
}
BENCHMARK(BM_SwBhabhaDst)->Arg(0)->Arg(1);

}  // namespace
