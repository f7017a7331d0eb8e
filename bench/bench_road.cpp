// The road as shipped: the program on the installation's cards alone, a raw
// file of each class at 91.2 and 189 GeV with every chamber the simulation
// offers opened with FILE, PROCESS ON, TRIG and QVWOUT event by event (the
// cards' processors of the five groups, the DST blocks, the header refill,
// the classification and the DST written).
// The DST of the events goes to a file of its own; after the road the same
// job reads that DST back with PROCESS OFF and writes it to another file.
// Counters: per DST block type the fraction of events with such a block
// (GNRL ... SIW) and the blocks per event (n_CTRK, n_ECAL, ...), abandoned
// (events ended by a fatal message), ms_per_event (wall), the CPU
// milliseconds per event of the road (cpu_ms_per_event) and of the DST read
// and written (dst_ms_per_event, over dst_events), their ratio
// (road_over_dst: the figure that travels between machines), the
// milliseconds per event of each group as the job's monitoring measures
// them (ms_central, ms_em, ms_hadron, ms_muon, ms_forward, ms_dst,
// ms_leptons) and of each monitoring code (cpu_CV, cpu_CJ, ...; cpu_US is
// the framework's own share, cpu_RD the calibration read, cpu_DD the
// packing). The road runs with the job's monitoring on; the same events
// go down it first in a child process with the monitoring as the shipped
// cards set it (cpu_ms_per_event_unmonitored; the DST to a file of its
// own). The resident cases follow a session's memory over 1,000 events of
// a class (multihadrons of two seeds, W pairs; their counters are said
// above them).
//
// job_* measure the program as the user runs it: the installed program (the
// build's, on an installation of its data files in the scratch folder, see
// raw_road::detail::installation) started as a child process on the shipped
// cards, its input typed from a file: FILE raw DATA, PROCESS ON, TRIG 1 and
// QVWOUT for every event, .q. Counters: cpu_ms_per_event (the child's CPU
// time, user and system, less that of a job that only starts and ends, per
// event written; the median of the runs), cpu_ms_per_event_min (the least
// run), start_end_ms (the CPU of the job that only starts and ends), events
// (written on the DST), dst_ms_per_event (the same for a job that reads that
// DST with PROCESS OFF and writes every event again), job_over_dst (their
// ratio) and runs.
#include <benchmark/benchmark.h>

#include <malloc.h>
#include <time.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "bench/raw_road.hpp"
#include "fortran/hollerith.hpp"
#include "framework/processors.hpp"
#include "testing/paths.hpp"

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

// Seconds of CPU of this process (the simulation runs in a child).
double cpu_now() {
  timespec t{};
  ::clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) + 1e-9 * static_cast<double>(t.tv_nsec);
}

// The name of a monitoring code: its processor's, else the job's own parts.
std::string monitor_label(int code) {
  if (code == 2) return "RD";
  if (code == 3) return "DD";
  const proc::Row* r = proc::by_monitor(code);
  return r ? std::string(r->code, 2) : "M" + std::to_string(code);
}

// The simulation's raw file of a class with every chamber, in the scratch
// folder under the stem given; empty when the simulation failed.
std::string raw_file(const std::string& stem, Kind kind, double ecm, int events, int seed) {
  const std::string file = (raw_road::detail::scratch() / (stem + ".fz")).string();
  std::ostringstream cmd;
  cmd << "'" << xtavo_paths::program("rawsim") << "' --class " << samples::kind_name(kind) << " --ecm " << ecm
      << " --events " << events << " --seed " << seed << " --chambers " << kChambers << " --out '" << file
      << "' >/dev/null 2>&1";
  return std::system(cmd.str().c_str()) == 0 ? file : std::string();
}

// The name of a class's files at an energy: "hadrons_91".
std::string sample_stem(Kind kind, double ecm) {
  return std::string(samples::kind_name(kind)) + "_" + std::to_string(static_cast<int>(ecm));
}

void road(benchmark::State& st, Kind kind, double ecm, int events, int seed) {
  const std::string stem = sample_stem(kind, ecm) + "_all";
  std::map<std::string, int> with, blocks;
  int n = 0, abandoned = 0, plain_events = 0;
  double seconds = 0, cpu = 0, plain_cpu = 0, dst_cpu = 0, group[std::size(kGroups)] = {}, code[32] = {};
  int dst_events = 0;
  const std::string base = (raw_road::detail::scratch() / stem).string();
  const std::string dst = base + "_dst.fz", again = base + "_again.fz", copy = base + "_copy.fz";
  auto prompt = [](const std::string& line) { return zebra::recovery_point([&] { xtavo_prompt_line(line); }); };
  // The monitoring word of the shipped cards.
  const std::string shipped = raw_road::detail::installed_card("MONITOR");
  const int monitor = shipped.size() > 7 ? std::atoi(shipped.c_str() + 7) : 0;
  for (auto _ : st) {
    const std::string file = raw_file(stem, kind, ecm, events, seed);
    if (file.empty()) {
      st.SkipWithError("rawsim failed");
      return;
    }
    // The same events first in a process of their own, monitored as the
    // shipped cards say (a process started already keeps its state, as
    // this one then does for the road below).
    struct Plain {
      double cpu = 0;
      int events = 0;
    } plain;
    const int rc = raw_road::detail::in_child(
        [&](int fd) {
          raw_road::detail::start(file);
          RCNTRL.I(rc::kMonitor) = monitor;
          prompt("FILE " + again + " DST OUT");
          prompt("FILE " + file + " DATA");
          Plain p;
          for (int e = 0; e < events; ++e) {
            const int read = CRO.I(cro::kEventsRead);
            const double c0 = cpu_now();
            if (prompt("TRIG 1")) prompt("QVWOUT");
            p.cpu += cpu_now() - c0;
            if (CRO.I(cro::kEventsRead) == read) break;
            ++p.events;
          }
          return raw_road::detail::put(fd, &p, sizeof p);
        },
        [&plain](int fd) { return raw_road::detail::get(fd, &plain, sizeof plain); });
    if (rc == 0) plain_cpu += plain.cpu, plain_events += plain.events;
    // The shipped cards with the job's monitoring on, to time the groups.
    raw_road::detail::start(file, [](std::string& l) {
      if (l.rfind("MONITOR", 0) == 0) l = "MONITOR   1";
    });
    // A DST file of this sample's own (the one before is closed whole).
    prompt("FILE " + dst + " DST OUT");
    prompt("FILE " + file + " DATA");
    double before[std::size(kGroups)], before_code[32];
    for (size_t g = 0; g < std::size(kGroups); ++g) before[g] = group_seconds(kGroups[g]);
    for (int k = 1; k <= 31; ++k) before_code[k] = Q(QVSLNK.I(2) + k);
    for (int e = 0; e < events; ++e) {
      const int read = CRO.I(cro::kEventsRead);
      const auto t0 = std::chrono::steady_clock::now();
      const double c0 = cpu_now();
      const bool done = prompt("TRIG 1") && prompt("QVWOUT");
      cpu += cpu_now() - c0;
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
    for (int k = 1; k <= 31; ++k) code[k] += Q(QVSLNK.I(2) + k) - before_code[k];
    // The same events' DST read and written again, nothing processed.
    prompt("FILE " + copy + " DST OUT");
    prompt("PROCESS OFF");
    prompt("FILE " + dst + " DATA");
    for (int e = 0; e < events; ++e) {
      const int read = CRO.I(cro::kEventsRead);
      const double c0 = cpu_now();
      prompt("TRIG 1");
      prompt("QVWOUT");
      dst_cpu += cpu_now() - c0;
      if (CRO.I(cro::kEventsRead) == read) break;
      ++dst_events;
    }
    prompt("PROCESS ON");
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
  st.counters["cpu_ms_per_event"] = 1e3 * cpu * per;
  st.counters["cpu_ms_per_event_unmonitored"] = plain_events > 0 ? 1e3 * plain_cpu / plain_events : 0;
  st.counters["dst_events"] = dst_events;
  st.counters["dst_ms_per_event"] = dst_events > 0 ? 1e3 * dst_cpu / dst_events : 0;
  st.counters["road_over_dst"] = dst_cpu > 0 && n > 0 ? (cpu * per) / (dst_cpu / dst_events) : 0;
  for (int k = 1; k <= 31; ++k)
    if (code[k] > 0) st.counters["cpu_" + monitor_label(k)] = 1e3 * code[k] * per;
  for (size_t g = 0; g < std::size(kGroups); ++g) st.counters[std::string("ms_") + kGroups[g].name] = 1e3 * group[g] * per;
}

// The resident size of this process in kB (VmRSS, or with key "RssAnon:"
// its anonymous memory alone: the code's pages, taken in as a path first
// runs, left out), 0 when unknown.
long resident_kb(const std::string& key = "VmRSS:") {
  std::ifstream f("/proc/self/status");
  for (std::string l; std::getline(f, l);)
    if (l.rfind(key, 0) == 0) return std::atol(l.c_str() + key.size());
  return 0;
}

// The heap in use in kB, less the bench's capture of the printing.
long heap_kb() {
  const struct mallinfo2 m = ::mallinfo2();
  return static_cast<long>((m.uordblks - raw_road::detail::printed().capacity()) / 1024);
}

// A session's memory over many events: the road of a long raw file of one
// class, every event's DST written, the resident size taken every hundred
// events. Counters: rss_100_mb ... rss_1000_mb (after each hundred),
// heap_100_kb ... (the heap in use, the bench's capture of the printing
// left out), growth_kb (the largest resident size after the first hundred
// less the size then), anon_growth_kb (the same of the anonymous memory)
// and heap_growth_kb (the same of the heap in use). The
// program is started once a process: the first case run measures a new
// session, a later one the same session going on with its own file (run a
// case alone with --benchmark_filter for a new session of it).
void resident(benchmark::State& st, Kind kind, double ecm, int events, int seed) {
  const std::string stem = sample_stem(kind, ecm) + "_" + std::to_string(seed) + "_long";
  const std::string dst = (raw_road::detail::scratch() / (stem + "_dst.fz")).string();
  auto prompt = [](const std::string& line) { return zebra::recovery_point([&] { xtavo_prompt_line(line); }); };
  long at100 = 0, most = 0, last = 0, heap100 = 0, heap_most = 0, anon100 = 0, anon_most = 0;
  int n = 0;
  for (auto _ : st) {
    const std::string file = raw_file(stem, kind, ecm, events, seed);
    if (file.empty()) {
      st.SkipWithError("rawsim failed");
      return;
    }
    raw_road::detail::start(file);
    prompt("FILE " + dst + " DST OUT");
    prompt("FILE " + file + " DATA");
    for (int e = 0; e < events; ++e) {
      const int read = CRO.I(cro::kEventsRead);
      if (prompt("TRIG 1")) prompt("QVWOUT");
      if (CRO.I(cro::kEventsRead) == read) break;
      // The printing kept by the bench is no part of the session's memory.
      raw_road::detail::printed().clear();
      if (++n % 100 != 0) continue;
      last = resident_kb();
      st.counters["rss_" + std::to_string(n) + "_mb"] = last / 1024.0;
      const long heap = heap_kb();
      st.counters["heap_" + std::to_string(n) + "_kb"] = static_cast<double>(heap);
      const long anon = resident_kb("RssAnon:");
      if (n == 100) at100 = last, heap100 = heap, anon100 = anon;
      if (n > 100) most = std::max(most, last), heap_most = std::max(heap_most, heap), anon_most = std::max(anon_most, anon);
    }
  }
  st.counters["events"] = n;

  st.counters["growth_kb"] = most > 0 ? static_cast<double>(most - at100) : 0;
  st.counters["anon_growth_kb"] = anon_most > 0 ? static_cast<double>(anon_most - anon100) : 0;
  st.counters["heap_growth_kb"] = heap_most > 0 ? static_cast<double>(heap_most - heap100) : 0;
}

// The typed input of a job on a file: FILE, the processing switch, then
// every event read and written.
std::string job_input(const std::string& file, const char* process, int events) {
  std::string t = "FILE " + file + " DATA\nPROCESS " + process + "\n";
  for (int e = 0; e < events; ++e) t += "TRIG 1\nQVWOUT\n";
  return t + ".q\n";
}

// The events a job's printing says it wrote on the DST.
int written(const std::string& log) {
  int n = 0;
  for (std::size_t at = 0; (at = log.find(" written on unit ", at)) != std::string::npos; ++at) ++n;
  return n;
}

double median(std::vector<double> v) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  const std::size_t m = v.size() / 2;
  return v.size() % 2 ? v[m] : 0.5 * (v[m - 1] + v[m]);
}

// The installed program's whole job on a raw file of a class, run as a
// child process runs times, beside a job that only starts and ends and a job
// that reads the DST written and writes it again.
void job(benchmark::State& st, Kind kind, double ecm, int events, int seed, int runs) {
  namespace fs = std::filesystem;
  const std::string stem = sample_stem(kind, ecm) + "_job";
  const fs::path dir = raw_road::detail::scratch() / stem;
  std::vector<double> road, empty, copy;
  int n = 0, dst_n = 0;
  for (auto _ : st) {
    const std::string file = raw_file(stem, kind, ecm, events, seed);
    if (file.empty()) {
      st.SkipWithError("rawsim failed");
      return;
    }
    const std::string dst = (raw_road::detail::scratch() / (stem + "_dst.fz")).string();
    for (int r = 0; r < runs; ++r) {
      const raw_road::detail::ChildRun e = raw_road::detail::run_program_child(dir / "empty", ".q\n");
      const raw_road::detail::ChildRun j = raw_road::detail::run_program_child(dir / "road", job_input(file, "ON", events));
      if (!e.ran || !j.ran) {
        st.SkipWithError("the program could not be run");
        return;
      }
      n = written(j.log);
      if (n == 0) {
        st.SkipWithError("the program wrote no event");
        return;
      }
      empty.push_back(e.cpu);
      road.push_back(j.cpu);
      if (r == 0) fs::copy_file(dir / "road" / "xtavo_out.fz", dst, fs::copy_options::overwrite_existing);
      const raw_road::detail::ChildRun c = raw_road::detail::run_program_child(dir / "copy", job_input(dst, "OFF", events));
      if (!c.ran) {
        st.SkipWithError("the program could not be run");
        return;
      }
      dst_n = written(c.log);
      copy.push_back(c.cpu);
    }
  }
  const double base = median(empty);
  auto per = [base](double cpu, int k) { return k > 0 ? 1e3 * (cpu - base) / k : 0; };
  st.counters["cpu_ms_per_event"] = per(median(road), n);
  st.counters["cpu_ms_per_event_min"] = per(*std::min_element(road.begin(), road.end()), n);
  st.counters["start_end_ms"] = 1e3 * base;
  st.counters["events"] = n;
  st.counters["dst_ms_per_event"] = per(median(copy), dst_n);
  st.counters["job_over_dst"] = per(median(copy), dst_n) > 0 ? per(median(road), n) / per(median(copy), dst_n) : 0;
  st.counters["runs"] = static_cast<double>(road.size());
}

BENCHMARK_CAPTURE(job, hadrons_91, Kind::Hadrons, 91.2, 200, 301, 3)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(job, wpairs_189, Kind::WPairs, 189, 200, 318, 3)->Iterations(1)->Unit(benchmark::kMillisecond);

BENCHMARK_CAPTURE(resident, hadrons_91, Kind::Hadrons, 91.2, 1000, 331)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(resident, hadrons_91_seed2, Kind::Hadrons, 91.2, 1000, 332)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(resident, wpairs_189, Kind::WPairs, 189, 1000, 338)->Iterations(1)->Unit(benchmark::kMillisecond);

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
