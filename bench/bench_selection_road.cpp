// Every selection of the classification on the road as shipped: the
// simulation program writes a raw file of each class (every chamber), the
// program opens it with FILE and processes it with PROCESS ON and TRIG on
// the installed cards, and each event's event-type bits are read after its
// classification. The true class of each event comes from the generator,
// run again here with the simulation's seeds: quark pairs by flavour, W
// pairs by decay channel (qqqq, qq e nu, qq mu nu, qq tau nu, l nu l nu),
// Z pairs (qqqq or other), Z/gamma* (qq or leptons). W pairs, Z pairs and
// Z/gamma* at 183, 189 and 206 GeV, each with the W-pair selections' set of
// its energy: one set a process, so 183 and 206 GeV run in processes of
// their own (--benchmark_filter='_183/'), the others refused.
// Printed per sample: the fraction of events of each true class with each
// bit, the time per event; for quark pairs the median number of ECAL
// clusters the multihadron selections count against the visible true
// particles (stable, not neutrinos, |cos theta| < 0.98; photons apart) and
// the fraction with Rvis below 0.1. Counters: the efficiency of each bit on
// the sample's leading class, ms_per_event.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "testing/paths.hpp"
#include "bench/raw_road.hpp"
#include "dst/blk.hpp"
#include "dst/qgpos.hpp"
#include "bench/bt_figures.hpp"
#include "kernlib/kernlib.hpp"
#include "mathlib/mathlib.hpp"
#include "physics/pid/bt.hpp"
#include "physics/pid/btvx.hpp"
#include "libs/evtype.hpp"

namespace {

using samples::Kind;

constexpr const char* kChambers = "CV,JC,CZ,SI,EB,EE,PB,MB,ME,TE,HC,HP,CS,FK,FT,FB,FE";

struct Bit {
  const char* name;
  int number;
};
constexpr Bit kBits[] = {{"LLEE", 18}, {"LLMM", 19}, {"LLTT", 20}, {"MKMH", 16}, {"L2MH", 51}, {"NRH1", 54},
                         {"NRH2", 55}, {"WW4Q", 56}, {"WWQE", 57}, {"WWQM", 58}, {"WWQT", 59}, {"WWLL", 60}};

bool neutrino(int pid) {
  const int a = std::abs(pid);
  return a == 12 || a == 14 || a == 16;
}

// The true class of a generated event.
std::string true_class(const samples::Event& ev, Kind kind) {
  auto lepton_of = [&](int ib) {
    const samples::Particle& b = ev.tree[size_t(ib)];
    for (int d = 0; d < b.nsec; ++d) {
      const size_t k = size_t(b.isec - 1 + d);
      if (k >= ev.tree.size()) break;
      const int a = std::abs(ev.tree[k].pid);
      if (a == 11 || a == 13 || a == 15) return a;
    }
    return b.nsec > 0 ? -1 : 0;  // 0: quarks
  };
  switch (kind) {
    case Kind::Hadrons: {
      const int f = ev.jets.empty() ? 0 : std::abs(ev.jets[0].flav);
      return f == 5 ? "bb" : f == 4 ? "cc" : "uds";
    }
    case Kind::Electrons: return "ee";
    case Kind::Muons: return "mumu";
    case Kind::Taus: return "tautau";
    case Kind::WPairs:
    case Kind::ZPairs:
    case Kind::ZGamma: {
      std::vector<int> decay;
      for (size_t i = 0; i < ev.tree.size(); ++i) {
        const int a = std::abs(ev.tree[i].pid);
        if (ev.tree[i].parent == 0 && (a == 23 || a == 24)) decay.push_back(lepton_of(int(i)));
      }
      const int hadronic = int(std::count(decay.begin(), decay.end(), 0));
      if (kind == Kind::ZGamma) return hadronic == 1 ? "qq" : "ll";
      if (kind == Kind::ZPairs) return hadronic == 2 ? "qqqq" : "other";
      if (decay.size() != 2) return "other";
      if (hadronic == 2) return "qqqq";
      if (hadronic == 0) return "lnln";
      const int l = std::max(decay[0], decay[1]);
      return l == 11 ? "qqen" : l == 13 ? "qqmn" : l == 15 ? "qqtn" : "other";
    }
    default: return samples::kind_name(kind);
  }
}

// Stable visible particles in the calorimeters' acceptance; photons apart.
void visible(const samples::Event& ev, int& all, int& photons) {
  all = photons = 0;
  for (const samples::Particle& p : ev.tree) {
    if (!p.stable || neutrino(p.pid) || p.p.p() <= 0) continue;
    if (std::fabs(p.p.pz / p.p.p()) >= 0.98) continue;
    ++all;
    if (p.pid == 22) ++photons;
  }
}

// The clusters the multihadron selections count and their energy sum.
void counted_clusters(int& n, double& e) {
  n = 0, e = 0;
  const int m = qg::count("ECAL");
  qg::Blk c;
  for (int k = 1; k <= m; ++k) {
    if (!c.fetch("ECAL", k)) continue;
    const bool endcap = (c.I(QGEIPA.JESOUR) & 0x100) != 0;
    const float eraw = c.R(QGERPA.JEERAW);
    const int nblo = c.I(QGEIPA.JENBLO);
    if ((endcap && eraw >= 0.2f && nblo > 1) || (!endcap && eraw >= 0.1f && nblo > 0)) ++n, e += eraw;
  }
}

double median(std::vector<double> v) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

void road(benchmark::State& st, Kind kind, double ecm, bool heavy, int events, int seed) {
  std::ostringstream name;
  name << "sel_" << samples::kind_name(kind) << "_" << int(ecm) << (heavy ? "_hf" : "") << ".fz";
  const std::string file = (raw_road::detail::scratch() / name.str()).string();
  // The truth, as the simulation program draws it event by event.
  samples::Config gc;
  gc.ecm = ecm, gc.seed = seed, gc.heavy_flavour = heavy;
  std::vector<std::string> cls;
  std::vector<int> nvis, nphot, ntree;
  {
    samples::Generator gen(gc);
    for (int i = 0; i < events; ++i) {
      RMARIN(rawsim::stage_seed(seed, gc.first_event + i, 0), 0, 0);
      const samples::Event ev = gen.next(kind);
      cls.push_back(true_class(ev, kind));
      int a = 0, g = 0;
      visible(ev, a, g);
      nvis.push_back(a), nphot.push_back(g), ntree.push_back(int(ev.tree.size()));
    }
  }
  // The b-tag's jets by generated class (0 b, 1 c, 2 light) and those tagged;
  // events with a tagged jet by true class.
  double bt_jets[3] = {}, bt_tagged[3] = {};
  std::map<std::string, int> bt_events;
  std::map<std::string, int> total;
  std::map<std::string, std::map<std::string, int>> with;
  std::vector<double> clusters, vis, phot;
  int low_rvis = 0, n = 0, abandoned = 0, mismatched = 0;
  double seconds = 0;
  // The W-pair selections' set of the sample's energy above the W-pair
  // threshold, else of 189 GeV (the default set is that of 206 GeV). The
  // job starts once a process, on the cards of its first benchmark: a later
  // one of another set would be measured on the first one's.
  const std::string set = std::to_string(ecm > 160 ? int(std::lround(ecm)) : 189);
  static const std::string job_set = set;
  if (set != job_set) {
    st.SkipWithError(("the job of this process has the W-pair set of " + job_set +
                      " GeV: run this benchmark in a process of its own (--benchmark_filter)")
                         .c_str());
    return;
  }
  for (auto _ : st) {
    std::ostringstream cmd;
    cmd << "'" << xtavo_paths::program("rawsim") << "' --class " << samples::kind_name(kind) << " --ecm " << ecm << " --events " << events
        << " --seed " << seed << (heavy ? " --heavy-flavour" : "") << " --chambers " << kChambers << " --out '"
        << file << "' >/dev/null 2>&1";
    if (std::system(cmd.str().c_str()) != 0) {
      st.SkipWithError("rawsim failed");
      return;
    }
    // The W-pair likelihoods' reference histograms, as the installation's
    // folder holds them.
    ::setenv("ZELM_P_DB", (xtavo_paths::source_dir() + "/data").c_str(), 0);
    // The installed cards, with the b-tagging of every event (the
    // seed-and-grow finder) and the W-pair selections' set.
    raw_road::detail::start(file, [&set](std::string& l) {
      if (l.rfind("BTEVENT", 0) == 0) l = "BTEVENT   3\n*WWDEFAULTS '" + set + "'";
    });
    zebra::recovery_point([&] { xtavo_prompt_line("FILE " + file + " DATA"); });
    for (int e = 0; e < events; ++e) {
      const int read = CRO.I(cro::kEventsRead);
      const auto t0 = std::chrono::steady_clock::now();
      const bool done = zebra::recovery_point([] { xtavo_prompt_line("TRIG 1"); });
      seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
      if (CRO.I(cro::kEventsRead) == read) break;
      ++n;
      const std::string& c = cls[size_t(e)];
      ++total[c];
      if (!done) {
        ++abandoned;
        continue;
      }
      // The event read is the one generated here: its TREE as long.
      if (qg::count("TREE") != ntree[size_t(e)]) ++mismatched;
      for (const Bit& b : kBits)
        if (REVTYP(b.number)) ++with[c][b.name];
      if (kind == Kind::Hadrons) {
        int nc = 0;
        double es = 0;
        counted_clusters(nc, es);
        clusters.push_back(nc), vis.push_back(nvis[size_t(e)]), phot.push_back(nphot[size_t(e)]);
        if (es / ecm < 0.1) ++low_rvis;
        if (BTEVRS.I(btrs::kSelected) == 0) continue;
        if (BTEVRS.I(btrs::kTagged) > 0) ++bt_events[c];
        const btfig::TrackTruth tt = btfig::track_truth();
        const int nt = int(tt.fromb.size()) - 1;
        for (int j = 1; j <= BTEVRS.I(btrs::kJets); ++j) {
          int nb = 0, nc = 0;
          for (int k = 1; k <= bt::vx::ntrk(j); ++k) {
            const int t = bt::vx::trk(j, k);
            if (t >= 1 && t <= nt) nb += tt.fromb[size_t(t)], nc += tt.fromc[size_t(t)];
          }
          const int jc = nb >= 2 ? 0 : nc >= 2 ? 1 : 2;
          bt_jets[jc] += 1;
          bt_tagged[jc] += BTEVRS.I(btrs::kJetTag + j);
        }
      }
    }
  }
  std::printf("\n%s %.1f GeV%s: %d events, %.1f ms an event, %d abandoned\n", samples::kind_name(kind), ecm,
              heavy ? " (heavy flavour)" : "", n, n > 0 ? 1e3 * seconds / n : 0.0, abandoned);
  std::printf("  %-9s %5s", "class", "n");
  for (const Bit& b : kBits) std::printf(" %6s", b.name);
  std::printf("\n");
  std::string lead;
  for (const auto& [c, k] : total) {
    if (lead.empty() || k > total[lead]) lead = c;
    std::printf("  %-9s %5d", c.c_str(), k);
    for (const Bit& b : kBits) std::printf(" %6.3f", double(with[c][b.name]) / k);
    std::printf("\n");
  }
  if (kind == Kind::Hadrons && !clusters.empty()) {
    std::printf("  median counted ECAL clusters %.0f, visible particles %.0f (photons %.0f), Rvis < 0.1 in %.3f\n",
                median(clusters), median(vis), median(phot), double(low_rvis) / double(clusters.size()));
    st.counters["ecal_clusters"] = median(clusters);
    st.counters["visible"] = median(vis);
    st.counters["rvis_below_0.1"] = double(low_rvis) / double(clusters.size());
    // The b-tag at the library's cut (BTSVTG) on the seed-and-grow vertices.
    const char* jn[3] = {"b", "c", "light"};
    std::printf("  b-tag (BTEVENT 3):");
    for (int k = 0; k < 3; ++k)
      std::printf(" %s jets %.0f tagged %.3f;", jn[k], bt_jets[k], bt_jets[k] > 0 ? bt_tagged[k] / bt_jets[k] : 0.0);
    const double mis = bt_jets[2] > 0 ? bt_tagged[2] / bt_jets[2] : 0;
    std::printf(" light rejection %.1f\n", mis > 0 ? 1 / mis : 0.0);
    std::printf("  events with a tagged jet:");
    for (const auto& [c, k] : total) std::printf(" %s %.3f", c.c_str(), double(bt_events[c]) / k);
    std::printf("\n");
    st.counters["btag_eff_b"] = bt_jets[0] > 0 ? bt_tagged[0] / bt_jets[0] : 0;
    st.counters["btag_mis_c"] = bt_jets[1] > 0 ? bt_tagged[1] / bt_jets[1] : 0;
    st.counters["btag_mis_light"] = mis;
    st.counters["btag_light_rejection"] = mis > 0 ? 1 / mis : 0;
  }
  std::fflush(stdout);
  if (!lead.empty())
    for (const Bit& b : kBits) st.counters[std::string(b.name)] = double(with[lead][b.name]) / total[lead];
  st.counters["ms_per_event"] = n > 0 ? 1e3 * seconds / n : 0;
  st.counters["abandoned"] = abandoned;
  st.counters["truth_mismatched"] = mismatched;
}

#define ROAD(NAME, KIND, ECM, HEAVY, EVENTS, SEED) \
  BENCHMARK_CAPTURE(road, NAME, KIND, ECM, HEAVY, EVENTS, SEED)->Iterations(1)->Unit(benchmark::kMillisecond)

ROAD(hadrons_91, Kind::Hadrons, 91.2, false, 100, 401);
ROAD(hadrons_hf_91, Kind::Hadrons, 91.2, true, 100, 402);
ROAD(electrons_91, Kind::Electrons, 91.2, false, 50, 403);
ROAD(muons_91, Kind::Muons, 91.2, false, 50, 404);
ROAD(taus_91, Kind::Taus, 91.2, false, 50, 405);
ROAD(wpairs_189, Kind::WPairs, 189, false, 3600, 411);
ROAD(zpairs_189, Kind::ZPairs, 189, false, 1000, 412);
ROAD(zgamma_189, Kind::ZGamma, 189, false, 600, 413);
ROAD(twophoton_189, Kind::TwoPhoton, 189, false, 50, 414);
ROAD(wpairs_183, Kind::WPairs, 183, false, 1800, 415);
ROAD(wpairs_206, Kind::WPairs, 206, false, 1800, 416);
// The W-pair selections' backgrounds at the other two energies.
ROAD(zpairs_183, Kind::ZPairs, 183, false, 500, 417);
ROAD(zgamma_183, Kind::ZGamma, 183, false, 600, 418);
ROAD(zpairs_206, Kind::ZPairs, 206, false, 500, 419);
ROAD(zgamma_206, Kind::ZGamma, 206, false, 600, 420);

}  // namespace
