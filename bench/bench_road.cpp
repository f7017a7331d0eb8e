// The road as shipped: the program on the installation's cards alone, a raw
// file of each class at 91.2 and 189 GeV with every chamber the simulation
// offers opened with FILE, PROCESS ON and TRIG event by event (the cards'
// processors of the five groups, the DST blocks, the header refill and the
// classification).
// Counters: per DST block type the fraction of events with such a block
// (GNRL ... SIW) and the blocks per event (n_CTRK, n_ECAL, ...), abandoned
// (events ended by a fatal message), ms_per_event, and the milliseconds per
// event of each group as the job's monitoring measures them (ms_central,
// ms_em, ms_hadron, ms_muon, ms_forward, ms_dst, ms_leptons).
#include <benchmark/benchmark.h>

#include <chrono>
#include <map>
#include <sstream>
#include <string>

#include "bench/raw_road.hpp"
#include "fortran/hollerith.hpp"

namespace {

using samples::Kind;

constexpr const char* kChambers = "CV,JC,CZ,SI,EB,EE,PB,MB,ME,TE,HC,HP,CS,FK,FT,FB,FE";
constexpr const char* kBlocks[] = {"GNRL", "CTRK", "PRES", "ECAL", "TOF ", "HCAL", "MUON", "FDET", "VRTX", "SIW "};

// The monitoring codes of each group.
struct Group {
  const char* name;
  int first, last;
};
constexpr Group kGroups[] = {{"central", 4, 13}, {"em", 14, 19}, {"hadron", 20, 23}, {"muon", 24, 26},
                             {"forward", 27, 28}, {"dst", 29, 29}, {"leptons", 30, 30}};

double group_seconds(const Group& g) {
  double t = 0;
  for (int k = g.first; k <= g.last; ++k) t += Q(QVSLNK.I(2) + k);
  if (g.first == 14) t += Q(QVSLNK.I(2) + 31);  // the tile end cap
  return t;
}

void road(benchmark::State& st, Kind kind, double ecm, int events, int seed) {
  std::ostringstream name;
  name << samples::kind_name(kind) << "_" << static_cast<int>(ecm) << "_all.fz";
  const std::string file = (raw_road::detail::scratch() / name.str()).string();
  std::ostringstream args;
  args << "--class " << samples::kind_name(kind) << " --ecm " << ecm << " --events " << events << " --seed " << seed
       << " --chambers " << kChambers;
  std::map<std::string, int> with, blocks;
  int n = 0, abandoned = 0;
  double seconds = 0, group[std::size(kGroups)] = {};
  for (auto _ : st) {
    // The shipped cards with the job's monitoring on, to time the groups.
    const std::string cmd = "'" + std::string(RAWSIM_BIN) + "' " + args.str() + " --out '" + file + "' >/dev/null 2>&1";
    if (std::system(cmd.c_str()) != 0) {
      st.SkipWithError("rawsim failed");
      return;
    }
    raw_road::detail::start(file, [](std::string& l) {
      if (l.rfind("MONITOR", 0) == 0) l = "MONITOR   1";
    });
    zebra::recovery_point([&] { xtavo_prompt_line("FILE " + file + " DATA"); });
    double before[std::size(kGroups)];
    for (size_t g = 0; g < std::size(kGroups); ++g) before[g] = group_seconds(kGroups[g]);
    for (int e = 0; e < events; ++e) {
      const int read = CRO.I(cro::kEventsRead);
      const auto t0 = std::chrono::steady_clock::now();
      const bool done = zebra::recovery_point([] { xtavo_prompt_line("TRIG 1"); });
      seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
      if (CRO.I(cro::kEventsRead) == read) break;
      ++n;
      if (!done) {
        ++abandoned;
        continue;
      }
      const int lqg = RCLINK.I(lk::kQG);
      std::map<std::string, int> here;
      for (int j = 1; lqg > 0 && j <= IQ(lqg - 2); ++j)
        if (const int l = LQ(lqg - j); l > 0) here[fortran::hollerith_text(IQ(l - 4))] += IQ(l - 5);
      for (const auto& [b, k] : here) {
        ++with[b];
        blocks[b] += k;
      }
    }
    for (size_t g = 0; g < std::size(kGroups); ++g) group[g] += group_seconds(kGroups[g]) - before[g];
  }
  const double per = n > 0 ? 1.0 / n : 0;
  for (const char* b : kBlocks) {
    std::string key(b);
    if (key.back() == ' ') key.pop_back();
    st.counters[key] = with[b] * per;
    st.counters["n_" + key] = blocks[b] * per;
  }
  st.counters["abandoned"] = abandoned;
  st.counters["ms_per_event"] = 1e3 * seconds * per;
  for (size_t g = 0; g < std::size(kGroups); ++g) st.counters[std::string("ms_") + kGroups[g].name] = 1e3 * group[g] * per;
}

#define ROAD(NAME, KIND, ECM, EVENTS, SEED) \
  BENCHMARK_CAPTURE(road, NAME, KIND, ECM, EVENTS, SEED)->Iterations(1)->Unit(benchmark::kMillisecond)

ROAD(hadrons_91, Kind::Hadrons, 91.2, 50, 301);
ROAD(electrons_91, Kind::Electrons, 91.2, 50, 302);
ROAD(muons_91, Kind::Muons, 91.2, 50, 303);
ROAD(taus_91, Kind::Taus, 91.2, 50, 304);
ROAD(cosmics_91, Kind::Cosmics, 91.2, 50, 305);
ROAD(any_91, Kind::Any, 91.2, 50, 306);
ROAD(hadrons_189, Kind::Hadrons, 189, 50, 311);
ROAD(electrons_189, Kind::Electrons, 189, 50, 312);
ROAD(muons_189, Kind::Muons, 189, 50, 313);
ROAD(taus_189, Kind::Taus, 189, 50, 314);
ROAD(cosmics_189, Kind::Cosmics, 189, 50, 315);
ROAD(any_189, Kind::Any, 189, 50, 316);
ROAD(twophoton_189, Kind::TwoPhoton, 189, 50, 317);
ROAD(wpairs_189, Kind::WPairs, 189, 50, 318);
ROAD(zpairs_189, Kind::ZPairs, 189, 50, 319);
ROAD(singlew_189, Kind::SingleW, 189, 50, 320);
ROAD(zgamma_189, Kind::ZGamma, 189, 50, 321);

}  // namespace
