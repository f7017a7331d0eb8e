// The program's road on simulated raw files: the simulation program writes
// a raw file of a class, energy and seed; the program, started as a user
// starts it, opens it with FILE, processes every event with PROCESS ON and
// TRIG; after each event its central tracks and primary vertex are compared
// with the simulation's truth that the file carries.
//
//   raw_road::Figures f = raw_road::run({samples::Kind::Hadrons, 91.2, 30, 11, true});
//   f.counters(state);
//
// A found track is a fitted central track of which 70 % or more of the
// jet-chamber hits come from one particle; findable are the particles from
// the beam line with 20 jet-chamber hits and pt above 0.5 GeV (cosmics: every
// particle with 20 hits). A digit where two crossings merged belongs to its
// first particle; the *_merged_both figures count it for both.
#pragma once

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "app/link_processors.hpp"
#include "app/link_services.hpp"
#include "bench/jet_bench.hpp"
#include "bench/sim_events.hpp"
#include "display_app/app_start.hpp"
#include "dst/dst.hpp"
#include "fortran/intrinsics.hpp"
#include "fortran/units.hpp"
#include "framework/blocks.hpp"
#include "framework/framework.hpp"
#include "tools/rawsim/match.hpp"
#include "tools/rawsim/rawsim.hpp"
#include "tools/samples/samples.hpp"
#include "tracking/vertex/cx/cx.hpp"
#include "zebra/bank_reads.hpp"
#include "zebra/zebra.hpp"
#include "testing/paths.hpp"

namespace raw_road {

namespace truth = rawsim::truth;
using bench_sim::Width;

struct Sample {
  samples::Kind kind = samples::Kind::Muons;
  double ecm = 91.2;  // GeV
  int events = 20;
  int seed = 1;
  bool cz = true;     // the z chambers simulated (and their calibration)
};

// The five helix parameters' names, in the system's order.
inline const char* const kParams[5] = {"qpt", "phi0", "d0", "cot", "z0"};

struct Figures {
  int events = 0, abandoned = 0;
  int findable = 0, found = 0, tracks = 0, fakes = 0, duplicates = 0, wrong_charge = 0;
  int found_both = 0, tracks_both = 0, fakes_both = 0;  // merged digits counted for both particles
  Width pull[5], res[5], cj_res[5], vtx[3];  // cj_res: the CJ tracks' helices
  // cot theta and z0 of the barrel (|cos theta| below 0.7) and of the tracks
  // through the end plates.
  Width barrel_res[2], barrel_pull[2], end_res[2], end_pull[2];
  int with_cv = 0, with_cz = 0;  // found tracks matched to a CV track, to CZ
  int cv_full = 0;               // events with a CV sector whose candidate table filled
  double seconds = 0;

  double ratio(int a, int b) const { return b > 0 ? static_cast<double>(a) / b : 0; }
  // The figures as benchmark counters.
  template <class State>
  void counters(State& st) const {
    st.counters["efficiency"] = ratio(found, findable);
    st.counters["fakes"] = ratio(fakes, tracks);
    st.counters["efficiency_merged_both"] = ratio(found_both, findable);
    st.counters["fakes_merged_both"] = ratio(fakes_both, tracks_both);
    st.counters["duplicates"] = ratio(duplicates, tracks);
    st.counters["wrong_charge"] = ratio(wrong_charge, found);
    st.counters["findable_per_event"] = ratio(findable, events);
    st.counters["abandoned"] = abandoned;
    st.counters["cv_table_full"] = ratio(cv_full, events);
    for (int j = 0; j < 5; ++j) st.counters[std::string("pull_") + kParams[j]] = pull[j].core();
    // Residual cores: q/pt in 1/GeV, phi0 and cot theta as they are, d0 and
    // z0 in um.
    const double scale[5] = {1, 1, 1e4, 1, 1e4};
    for (int j = 0; j < 5; ++j) {
      st.counters[std::string("res_") + kParams[j]] = scale[j] * res[j].core();
      st.counters[std::string("cj_res_") + kParams[j]] = scale[j] * cj_res[j].core();
    }
    const char* const sz[2] = {"cot", "z0"};
    for (int j = 0; j < 2; ++j) {
      const double u = j == 0 ? 1 : 1e4;
      st.counters[std::string("barrel_res_") + sz[j]] = u * barrel_res[j].core();
      st.counters[std::string("barrel_pull_") + sz[j]] = barrel_pull[j].core();
      st.counters[std::string("endplate_res_") + sz[j]] = u * end_res[j].core();
      st.counters[std::string("endplate_pull_") + sz[j]] = end_pull[j].core();
    }
    st.counters["with_cv"] = ratio(with_cv, found);
    st.counters["with_cz"] = ratio(with_cz, found);
    // The d0 bias: the median residual, which the tails leave.
    std::vector<double> d0 = res[2].v;
    std::sort(d0.begin(), d0.end());
    st.counters["d0_bias_um"] = d0.empty() ? 0 : 1e4 * d0[d0.size() / 2];
    const char* const axis[3] = {"vtx_x_um", "vtx_y_um", "vtx_z_um"};
    for (int k = 0; k < 3; ++k) st.counters[axis[k]] = 1e4 * vtx[k].core();
    st.counters["ms_per_event"] = events > 0 ? 1e3 * seconds / events : 0;
  }
};

namespace detail {

inline int down(int l, int k) { return zebra::bank::down(l, k); }

// The mean and width of a figure over events.
struct Moments {
  double n = 0, s = 0, s2 = 0;
  void add(double x) { n += 1, s += x, s2 += x * x; }
  double mean() const { return n > 0 ? s / n : 0; }
  double width() const { return n > 1 ? std::sqrt(std::max(0.0, s2 / n - mean() * mean())) : 0; }
};

// The energy the generator gave the event's visible particles: the stable
// ones of its truth tree, neutrinos left out.
inline double generated_visible() {
  const int ltree = down(down(down(down(RCLINK.I(lk::kREV), 1), 2), 1), 1);
  double e = 0;
  for (int i = 0; ltree > 0 && 22 * (i + 1) <= IQ(ltree - 1); ++i) {
    const int l = ltree + 22 * i;
    const int a = std::abs(IQ(l + 1));
    if (IQ(l + 10) == 0 && a != 12 && a != 14 && a != 16) e += Q(l + 14);
  }
  return e;
}

inline std::filesystem::path scratch() {
  // Never destroyed: the handler at exit, registered while it is being
  // made, would run after a static path's destructor.
  static const std::filesystem::path* dir = [] {
    auto* d = new std::filesystem::path(std::filesystem::temp_directory_path() /
                                        ("raw_road." + std::to_string(::getpid())));
    std::filesystem::create_directories(*d);
    // The raw files of a run are large: gone with the process.
    std::atexit([] {
      std::error_code ec;
      std::filesystem::remove_all(scratch(), ec);
    });
    return d;
  }();
  return *dir;
}

// Figures from a child process through a pipe: bytes, and a width's values
// after their count; false when the pipe failed or ended early.
inline bool put(int fd, const void* p, size_t n) { return ::write(fd, p, n) == static_cast<ssize_t>(n); }
inline bool get(int fd, void* p, size_t n) {
  auto* c = static_cast<char*>(p);
  for (size_t got = 0; got < n;) {
    const ssize_t k = ::read(fd, c + got, n - got);
    if (k <= 0) return false;
    got += static_cast<size_t>(k);
  }
  return true;
}
inline bool put_width(int fd, const Width& w) {
  const size_t n = w.v.size();
  return put(fd, &n, sizeof n) && put(fd, w.v.data(), n * sizeof(double));
}
inline bool get_width(int fd, Width& w) {
  size_t n = 0;
  if (!get(fd, &n, sizeof n)) return false;
  w.v.resize(n);
  return get(fd, w.v.data(), n * sizeof(double));
}

// Runs child(fd) in a forked process writing into a pipe, and reader(fd)
// here on the pipe's other end; 0 when both did all, else the child's exit
// status (3: it could not write everything) or -1 (the reader fell short).
inline int in_child(const std::function<bool(int)>& child, const std::function<bool(int)>& reader) {
  // The scratch folder made here, so that this process removes it at its end.
  scratch();
  int fds[2];
  if (::pipe(fds) != 0) std::exit(1);
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::close(fds[0]);
    ::_exit(child(fds[1]) ? 0 : 3);
  }
  ::close(fds[1]);
  const bool ok = reader(fds[0]);
  ::close(fds[0]);
  int status = 0;
  ::waitpid(pid, &status, 0);
  if (!WIFEXITED(status)) return status;
  return WEXITSTATUS(status) != 0 ? WEXITSTATUS(status) : ok ? 0 : -1;
}

// An installation in the scratch folder for the program run as a child, as
// the user runs the installed one: its data/ holds the checkout's data files
// (the shipped cards among them) and those the build makes (samples,
// run-conditions database, dictionaries), linked; XTAVO names the folder.
inline std::filesystem::path installation() {
  namespace fs = std::filesystem;
  static const fs::path root = [] {
    const fs::path r = scratch() / "install";
    fs::create_directories(r / "data");
    for (const fs::path& from : {fs::path(xtavo_paths::source_dir()) / "data", fs::path(xtavo_paths::build_dir()) / "data"}) {
      std::error_code ec;
      for (const fs::directory_entry& e : fs::directory_iterator(from, ec)) {
        const fs::path to = r / "data" / e.path().filename();
        fs::remove(to, ec);
        fs::create_symlink(e.path(), to, ec);
      }
    }
    return r;
  }();
  return root;
}

// What a run of the program as a child took: the CPU seconds of the child
// (user and system, from wait4), its exit status, and its printing.
struct ChildRun {
  bool ran = false;
  int status = -1;
  double cpu = 0;
  std::string log;
};

// The program (xtavo of the build) started in the folder work, made afresh,
// with XTAVO naming installation(), the offscreen platform and no display,
// the lines typed on its standard input from a file; standard output and
// error go to work/log.
inline ChildRun run_program_child(const std::filesystem::path& work, const std::string& typed) {
  namespace fs = std::filesystem;
  ChildRun r;
  std::error_code ec;
  fs::remove_all(work, ec);
  fs::create_directories(work);
  const std::string in = (work / "typed.txt").string(), out = (work / "log").string();
  std::ofstream(in, std::ios::binary | std::ios::trunc) << typed;
  // The environment as it is, with the display and the installation set.
  std::vector<std::string> env;
  for (char** e = environ; *e; ++e) {
    const std::string v(*e);
    bool drop = false;
    for (const char* n : {"DISPLAY=", "WAYLAND_DISPLAY=", "XTAVO=", "QT_QPA_PLATFORM="}) drop = drop || v.rfind(n, 0) == 0;
    if (!drop) env.push_back(v);
  }
  env.push_back("XTAVO=" + installation().string());
  env.push_back("QT_QPA_PLATFORM=offscreen");
  std::vector<char*> envp;
  for (std::string& v : env) envp.push_back(v.data());
  envp.push_back(nullptr);
  const std::string program = xtavo_paths::program("xtavo");
  std::vector<char*> argv = {const_cast<char*>(program.c_str()), nullptr};
  // Everything the child needs is made here: between fork and exec it only
  // changes folder and opens its files.
  const std::string dir = work.string();
  const pid_t pid = ::fork();
  if (pid < 0) return r;
  if (pid == 0) {
    const int fi = ::open(in.c_str(), O_RDONLY);
    const int fo = ::open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (::chdir(dir.c_str()) != 0 || fi < 0 || fo < 0 || ::dup2(fi, 0) < 0 || ::dup2(fo, 1) < 0 || ::dup2(fo, 2) < 0)
      ::_exit(126);
    ::execve(argv[0], argv.data(), envp.data());
    ::_exit(127);
  }
  int status = 0;
  struct rusage ru {};
  if (::wait4(pid, &status, 0, &ru) != pid) return r;
  r.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  r.ran = WIFEXITED(status) && r.status != 126 && r.status != 127;
  r.cpu = static_cast<double>(ru.ru_utime.tv_sec + ru.ru_stime.tv_sec) +
          1e-6 * static_cast<double>(ru.ru_utime.tv_usec + ru.ru_stime.tv_usec);
  std::ifstream f(out, std::ios::binary);
  r.log.assign(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
  return r;
}

// The program started once a process, in the scratch directory, on the
// installation's cards with the given first input; its printing kept.
inline std::string& printed() {
  static std::string sink;
  return sink;
}

// The group cards a bench names, with the step count's word of RCO of each.
struct GroupCard {
  const char* key;
  int rco;
};
inline constexpr GroupCard kGroupCards[] = {
    {"CENTRAL ", 4}, {"ECAL ", 5}, {"HCAL ", 6}, {"MUON ", 7}, {"FORW ", 8}};

// Whether a card's values name anything (a blank card names no processor).
inline bool names_any(const std::string& values) {
  return std::any_of(values.begin(), values.end(), [](unsigned char c) { return std::isalnum(c) != 0; });
}

// edit: a further change of each card line (the processors run, more cards
// before STOP). An edit of the CENTRAL card names the processors of the
// run: the installation's other group cards and its QGBLK and DDPACK cards
// are then left out, while the lines the edit wrote are kept whole. Each
// group card the edit wrote must select a processor, or the run stops here
// rather than measure an event no processor of the group has seen.
inline void start(const std::string& first, const std::function<void(std::string&)>& edit = {}) {
  static bool started = false;
  if (started) return;
  started = true;
  ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
  std::filesystem::current_path(scratch());
  std::ifstream in(xtavo_paths::source_dir() + "/data/fort.4");
  struct Line {
    std::string text;
    bool edited;
  };
  std::vector<Line> lines;
  std::vector<std::string> own;  // the card lines the edit wrote
  bool own_central = false;
  for (std::string l; std::getline(in, l);) {
    if (l.rfind("*FILE 'DATA'", 0) == 0) l = "*FILE 'DATA' 'IN'  21 0 'X' ' ' '" + first + "'";
    if (l.rfind("*FILE 'DST'", 0) == 0) continue;
    if (l.rfind("DRAW", 0) == 0) l = "DRAW      0";
    const std::string before = l;
    if (edit) edit(l);
    const bool edited = l != before;
    if (before.rfind("CENTRAL", 0) == 0 && edited) own_central = true;
    if (edited) {
      std::istringstream part(l);
      for (std::string c; std::getline(part, c);) own.push_back(c);
    }
    lines.push_back({l, edited});
  }
  std::ofstream out("fort.4");
  for (const Line& l : lines) {
    bool installed_only = false;
    for (const char* card : {"ECAL ", "HCAL ", "MUON ", "FORW ", "QGBLK ", "DDPACK "})
      installed_only = installed_only || l.text.rfind(card, 0) == 0;
    if (!(own_central && installed_only && !l.edited)) out << l.text << "\n";
  }
  out.close();
  fortran::ucapture(6, &printed());
  app::link_services();
  app::link_display_services();
  app::link_processors();
  framework::set_store_sizes();
  framework::start_up();
  for (const std::string& c : own)
    for (const GroupCard& g : kGroupCards)
      if (c.rfind(g.key, 0) == 0 && names_any(c.substr(std::string(g.key).size())) &&
          IQ(RCLINK.I(lk::kRCO) + g.rco) <= 0) {
        std::fprintf(stderr, "raw_road: the card \"%s\" selects no processor\n", c.c_str());
        std::exit(1);
      }
  zebra::recovery_point([] { xtavo_prompt_line("PROCESS ON"); });
  // Every warning printed, so that each event's can be counted.
  RECNTL.I(rec::kLimitW) = 1 << 30;
  printed().clear();
}

// The program started on the installation's cards with the processor cards
// given (one or more card lines: CENTRAL, ECAL, HCAL, MUON, FORW, QGBLK,
// and others) in place of its CENTRAL card; more: a further edit.
inline void start_with(const std::string& first, const std::string& cards,
                       const std::function<void(std::string&)>& more = {}) {
  start(first, [&cards, &more](std::string& l) {
    if (l.rfind("CENTRAL", 0) == 0) l = cards;
    if (more) more(l);
  });
}

// The time the program took over the events of road_of (seconds), from
// each TRIG to its return.
inline double& event_seconds() {
  static double s = 0;
  return s;
}

// The simulation program run with args (its output file excepted), then
// the program on that file with the processors of one card line in place
// of the central ones: FILE, every event with TRIG, each() after every
// event processed. Returns the events read.
inline int road_of(const std::string& args, const std::string& file, const std::string& card, int events,
                   const std::function<void()>& each) {
  std::ostringstream cmd;
  cmd << "'" << xtavo_paths::program("rawsim") << "' " << args << " --out '" << file << "' >/dev/null 2>&1";
  if (std::system(cmd.str().c_str()) != 0) {
    std::fprintf(stderr, "raw_road: %s failed\n", cmd.str().c_str());
    std::exit(1);
  }
  start_with(file, card);
  zebra::recovery_point([&] { xtavo_prompt_line("FILE " + file + " DATA"); });
  int n = 0;
  for (int e = 0; e < events; ++e) {
    const int before = CRO.I(cro::kEventsRead);
    const auto t0 = std::chrono::steady_clock::now();
    const bool done = zebra::recovery_point([] { xtavo_prompt_line("TRIG 1"); });
    event_seconds() += std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    if (CRO.I(cro::kEventsRead) == before) break;
    ++n;
    if (done) each();
  }
  return n;
}

// The installation's card of a processor group (its first line starting
// with key, "CENTRAL"), so that a road run keeps every group of the
// installed cards; the bare key when there is none.
inline std::string installed_card(const std::string& key) {
  std::ifstream in(xtavo_paths::source_dir() + "/data/fort.4");
  for (std::string l; std::getline(in, l);)
    if (l.rfind(key, 0) == 0) return l;
  return key;
}

// A single-particle or multihadron sample of every chamber the simulation
// has, with the jet chamber's charges from each particle's energy loss (so
// that dE/dx tells electrons from hadrons).
struct GunSample {
  const char* particle;  // gun particle ("E-", "PI-"), or 0 for multihadrons
  double e_lo, e_hi;     // GeV, drawn flat (multihadrons: sqrt(s) = e_lo)
  double theta_lo, theta_hi;  // degrees, flat in cos(theta)
};

// The simulation's arguments of such a sample (its output file excepted);
// stem names the card file in the scratch folder.
inline std::string gun_args(const std::string& stem, const GunSample& g, int events, int seed) {
  const std::string cards = (scratch() / (stem + ".cards")).string();
  std::ofstream out(cards);
  out << "JCDEDX 1\n";
  std::string args = "--cards '" + cards + "'";
  if (g.particle) {
    out << "GUN '" << g.particle << "'\nGUNE " << g.e_lo << " " << g.e_hi << "\nGUNTHETA " << g.theta_lo << " "
        << g.theta_hi << "\n";
  } else {
    args += " --class hadrons --ecm " + std::to_string(g.e_lo);
  }
  return args + " --events " + std::to_string(events) + " --seed " + std::to_string(seed) +
         " --chambers CV,JC,CZ,SI,CS,PB,EB,EE,TE,HC,HP,MB,ME,FK,FT,FB,FE,SW";
}

// The code of the generated particle of DST track ictrk (its CTRK IMCT in
// the truth tree), 0 when it names none.
inline int generated_code(int ictrk) {
  int imct = 0, oki = 0, okr = 0;
  float rv = 0;
  QGFWRD("CTRK", ictrk, QGCIPA.JCIMCT, imct, oki, 1, rv, okr);
  const int ltree = down(down(down(down(RCLINK.I(lk::kREV), 1), 2), 1), 1);
  if (ltree <= 0 || imct < 1 || 22 * imct > IQ(ltree - 1)) return 0;
  return IQ(ltree + 22 * (imct - 1) + 1);
}

// The DST track of the highest momentum (0 when the event has none).
inline int leading_track() {
  int ntrk = 0, lead = 0;
  QGNBLK("CTRK", ntrk);
  float pmax = 0;
  for (int t = 1; t <= ntrk; ++t) {
    int iv = 0, oki = 0, okr = 0;
    float p = 0;
    QGFWRD("CTRK", t, 1, iv, oki, QGCRPA.JCP, p, okr);
    if (p > pmax) pmax = p, lead = t;
  }
  return lead;
}

// The simulation program's raw file of a sample.
inline std::string simulate(const Sample& s) {
  std::ostringstream name;
  name << samples::kind_name(s.kind) << "_" << static_cast<int>(s.ecm) << "_" << s.seed << (s.cz ? "_cz" : "") << ".fz";
  const std::string file = (scratch() / name.str()).string();
  std::ostringstream cmd;
  cmd << "'" << xtavo_paths::program("rawsim") << "' --class " << samples::kind_name(s.kind) << " --ecm " << s.ecm << " --events "
      << s.events << " --seed " << s.seed << " --chambers " << (s.cz ? "CV,JC,CZ" : "CV,JC") << " --out '" << file
      << "' >/dev/null 2>&1";
  if (std::system(cmd.str().c_str()) != 0) {
    std::fprintf(stderr, "raw_road: %s failed\n", cmd.str().c_str());
    std::exit(1);
  }
  return file;
}

// The simulation program's raw file of a sample with the silicon of a
// detector period: stem names the file (short: it goes on a data card of
// 80 columns), chambers lists the chambers simulated ("CV,SI"), gun more
// cards (the particle gun's).
inline std::string simulate_si(const std::string& stem, samples::Kind kind, int experiment, bool noise, int events,
                               int seed, const char* chambers, const std::string& gun = "") {
  const std::string file = (scratch() / (stem + ".fz")).string();
  const std::string cards = (scratch() / (stem + ".cards")).string();
  std::ofstream(cards) << "SIEXP " << experiment << "\nSINOISE " << (noise ? 1 : 0) << "\n" << gun;
  std::ostringstream cmd;
  cmd << "'" << xtavo_paths::program("rawsim") << "' --cards '" << cards << "' --class " << samples::kind_name(kind) << " --events "
      << events << " --seed " << seed << " --chambers " << chambers << " --out '" << file << "' >/dev/null 2>&1";
  if (std::system(cmd.str().c_str()) != 0) {
    std::fprintf(stderr, "raw_road: %s failed\n", cmd.str().c_str());
    std::exit(1);
  }
  return file;
}

// The truth of the event in the store: the jet-chamber digits' particles
// and the helices of the charged particles from the beam line, above
// 0.5 GeV, with the event's vertex.
struct Truth {
  std::vector<truth::TruthHit> hits;
  std::map<int, truth::Helix> helix;
  std::set<int> wanted;  // particles that count when findable
  double vertex[3] = {0, 0, 0};
};

inline Truth event_truth(bool cosmics) {
  Truth t;
  const int lrev = RCLINK.I(lk::kREV);
  const int lmc = down(down(lrev, 1), 2);
  const int lcj = down(down(down(lmc, 4), rawsim::kJcCheatLink), 1);
  for (int k = 0; lcj > 0 && k + rawsim::kJcTruthWords <= IQ(lcj - 1); k += rawsim::kJcTruthWords) {
    const int code = IQ(lcj + k + 1);
    t.hits.push_back({10000 * (code / 1000) + code % 1000, IQ(lcj + k + 2), IQ(lcj + k + 3), IQ(lcj + k + 10)});
  }
  const int ltree = down(down(lmc, 1), 1);
  const int n = ltree > 0 ? IQ(ltree - 1) / 22 : 0;
  const double bz = rawsim::SwimConfig{}.bz;
  for (int i = 0; i < n; ++i) {
    const int l = ltree + 22 * i;
    const double q = Q(l + 16), x0[3] = {Q(l + 17), Q(l + 18), Q(l + 19)};
    if (i == 0)
      for (int k = 0; k < 3; ++k) t.vertex[k] = x0[k];
    if (q == 0 || IQ(l + 10) != 0) continue;
    if (cosmics) {
      t.wanted.insert(i + 1);
      continue;
    }
    if (std::hypot(x0[0], x0[1]) > 0.5 || std::hypot(Q(l + 11), Q(l + 12)) < 0.5) continue;
    t.wanted.insert(i + 1);
    t.helix[i + 1] = truth::helix_of({x0[0], x0[1], x0[2]}, {Q(l + 11), Q(l + 12), Q(l + 13)}, q, bz);
  }
  return t;
}

// The fitted central tracks with the jet-chamber hits of their CJ tracks.
// links: per track whether it was matched to a CV track and to CZ.
inline std::vector<truth::Track> central_tracks(const std::vector<truth::Track>& cj,
                                                std::vector<std::array<bool, 2>>& links) {
  std::vector<truth::Track> v = cj;
  links.assign(v.size(), {false, false});
  const int lct = down(RCLINK.I(lk::kCD), 4);
  for (size_t k = 0; k < v.size(); ++k) {
    const int l = down(lct, static_cast<int>(k) + 1);
    truth::Track& t = v[k];
    t.alternative = l <= 0 || IQ(l + 3) <= 0;
    if (t.alternative) continue;
    t.h = {Q(l + 11), Q(l + 12), Q(l + 13), Q(l + 14), Q(l + 15)};
    // The match words of CJ-CV axial and CJ-CZ, 999 for none (-1: single
    // CV hits added).
    links[k] = {Q(l + 46) < 999.0f, Q(l + 48) < 999.0f};
    for (int j = 0; j < 15; ++j) t.cov[static_cast<size_t>(j)] = Q(l + 16 + j);
  }
  return v;
}

inline void measure(const Sample& s, Figures& f) {
  const bool cosmics = s.kind == samples::Kind::Cosmics;
  const Truth t = event_truth(cosmics);
  const std::vector<truth::Track> cj = bench_sim::cj_tracks();
  std::vector<std::array<bool, 2>> links;
  const std::vector<truth::Track> tracks = central_tracks(cj, links);
  truth::Options o;
  o.min_hits = 20;
  std::vector<truth::TruthHit> first = t.hits;
  for (truth::TruthHit& h : first) h.also = 0;
  const truth::Summary m = truth::match(first, tracks, t.helix, o);
  std::map<int, int> nhits;
  for (const truth::TruthHit& h : t.hits) ++nhits[h.particle];
  std::set<int> findable, found;
  for (int p : t.wanted)
    if (nhits[p] >= o.min_hits) findable.insert(p);
  f.findable += static_cast<int>(findable.size());
  // kappa is -q times the field constant times B over pt.
  const double kb = samples::kFieldConstant * rawsim::SwimConfig{}.bz;
  {
    std::set<int> both;
    for (const truth::Match& x : truth::match(t.hits, tracks, t.helix, o).matches) {
      const truth::Helix& h = tracks[static_cast<size_t>(x.track)].h;
      const double pt = h.kappa != 0 ? kb / std::abs(h.kappa) : 1e9;
      if (!cosmics && pt < 0.5 && !findable.count(x.particle)) continue;
      ++f.tracks_both;
      if (x.fake) ++f.fakes_both;
      else if (!x.clone && findable.count(x.particle) && both.insert(x.particle).second) ++f.found_both;
    }
  }
  for (const truth::Match& x : m.matches) {
    const truth::Track& tr = tracks[static_cast<size_t>(x.track)];
    const double pt = tr.h.kappa != 0 ? kb / std::abs(tr.h.kappa) : 1e9;
    if (!cosmics && pt < 0.5 && !findable.count(x.particle)) continue;
    ++f.tracks;
    if (x.fake) {
      ++f.fakes;
      continue;
    }
    if (x.clone || found.count(x.particle)) {
      ++f.duplicates;
      continue;
    }
    if (!findable.count(x.particle)) continue;
    found.insert(x.particle);
    ++f.found;
    const auto h = t.helix.find(x.particle);
    if (h == t.helix.end()) continue;
    const double tv[5] = {h->second.kappa, h->second.phi0, h->second.d0, h->second.tanl, h->second.z0};
    const double rv[5] = {tr.h.kappa, tr.h.phi0, tr.h.d0, tr.h.tanl, tr.h.z0};
    const truth::Helix& c = cj[static_cast<size_t>(x.track)].h;
    const double cv[5] = {c.kappa, c.phi0, c.d0, c.tanl, c.z0};
    f.wrong_charge += (tv[0] > 0) != (rv[0] > 0);
    f.with_cv += links[static_cast<size_t>(x.track)][0];
    f.with_cz += links[static_cast<size_t>(x.track)][1];
    const bool barrel = std::abs(tv[3]) / std::sqrt(1 + tv[3] * tv[3]) < 0.7;
    static const int kVar[5] = {0, 2, 5, 9, 14};
    for (int j = 0; j < 5; ++j) {
      double d = rv[j] - tv[j];
      if (j == 1) d = std::remainder(d, 2 * fortran::pi<double>);
      const double unit = j == 0 ? -1.0 / kb : 1.0;  // kappa to q/pt
      f.res[j].add(d * unit);
      double dc = cv[j] - tv[j];
      if (j == 1) dc = std::remainder(dc, 2 * fortran::pi<double>);
      f.cj_res[j].add(dc * unit);
      const double var = tr.cov[static_cast<size_t>(kVar[j])];
      if (var > 0) f.pull[j].add(d / std::sqrt(var));
      if (j >= 3) {
        (barrel ? f.barrel_res : f.end_res)[j - 3].add(d);
        if (var > 0) (barrel ? f.barrel_pull : f.end_pull)[j - 3].add(d / std::sqrt(var));
      }
    }
  }
  const int lcx = cx::top();
  const int lp = down(down(lcx, 1), 1);
  if (lp > 0 && !cosmics)
    for (int k = 0; k < 3; ++k) f.vtx[k].add(Q(lp + 1 + k) - t.vertex[k]);
}

}  // namespace detail

// The sample simulated, opened and processed event by event through the
// program's prompt; the figures of all its events.
inline Figures run(const Sample& s) {
  const std::string file = detail::simulate(s);
  detail::start(file);
  Figures f;
  if (!zebra::recovery_point([&] { xtavo_prompt_line("FILE " + file + " DATA"); })) ++f.abandoned;
  for (int e = 0; e < s.events; ++e) {
    const int before = CRO.I(cro::kEventsRead);
    detail::printed().clear();
    const auto t0 = std::chrono::steady_clock::now();
    const bool done = zebra::recovery_point([] { xtavo_prompt_line("TRIG 1"); });
    f.seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    if (CRO.I(cro::kEventsRead) == before) break;
    ++f.events;
    f.cv_full += detail::printed().find("Greater then") != std::string::npos;
    if (!done) {
      ++f.abandoned;
      continue;
    }
    detail::measure(s, f);
  }
  return f;
}

}  // namespace raw_road
