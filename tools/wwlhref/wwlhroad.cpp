// Makes the road samples of the likelihood references in a directory: for
// each energy asked, each chunk of each sample at that energy, the simulation writes the raw events (every
// chamber, the sample's decays) and the program, started on its installed
// cards, reconstructs them with PROCESS ON and writes every event to its DST
// output. A chunk whose DST is there already is kept, but only in a
// directory made by the same simulation and program: DIR/wwlhroad.stamp
// names the size and time of the programs that made its chunks, and a
// directory of other programs is refused, so that the rows never mix the
// events of two builds. Each chunk has its own seed and process: the DSTs
// are the same whatever JOBS.
//   wwlhroad DIR [JOBS [ECM...]]   JOBS chunks at a time (default 4), the
//                                  energies in the order given (default
//                                  every energy of the sets), each into DIR/ECM
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "fortran/units.hpp"
#include "testing/paths.hpp"
#include "tools/rawsim/rawsim.hpp"
#include "tools/wwlhref/road.hpp"

namespace fs = std::filesystem;
namespace road = wwlhref::road;

namespace {

std::string quote(const std::string& s) { return "'" + s + "'"; }

// The identity of the programs that make the chunks: this tool (the
// simulation is linked into it) and the reconstruction program, by size
// and modification time.
std::string stamp() {
  std::string t;
  for (const fs::path& p : {fs::read_symlink("/proc/self/exe"), fs::path(xtavo_paths::program("xtavo"))}) {
    std::error_code ec;
    const auto size = fs::file_size(p, ec);
    const auto when = fs::last_write_time(p, ec).time_since_epoch().count();
    t += p.string() + " " + std::to_string(size) + " " + std::to_string(when) + "\n";
  }
  return t;
}

// One chunk in a process of its own: the raw file, then the program on it
// in a working directory of the chunk; the DST moved into place at the end.
int chunk(const std::string& dir, int ecm, const road::Sample& s, int k) {
  const fs::path work = fs::path(dir) / std::to_string(ecm) / (std::string(s.name) + "_" + std::to_string(k + 1) + ".work");
  std::error_code ec;
  fs::remove_all(work, ec);
  fs::create_directories(work);
  const std::string raw = (work / "raw.fz").string();
  rawsim::RunConfig c;
  c.kind = s.kind;
  c.events = s.events;
  c.seed = road::seed(s, ecm, k);
  c.gen.ecm = ecm;
  c.gen.decays = s.decays;
  c.chambers.clear();
  std::istringstream names(road::kChambers);
  for (std::string n; std::getline(names, n, ',');) c.chambers.push_back(n);
  const rawsim::RunResult r = rawsim::write_raw(raw, c);
  if (r.ierr != 0) {
    std::fprintf(stderr, "wwlhroad: %d GeV %s chunk %d: %s\n", ecm, s.name, k + 1, r.message.c_str());
    return 1;
  }
  // The installed cards, drawing nothing, on the raw file.
  std::ifstream in(xtavo_paths::source_dir() + "/data/fort.4");
  std::ofstream cards(work / "fort.4");
  for (std::string l; std::getline(in, l);) {
    if (l.rfind("*FILE 'DATA'", 0) == 0) l = "*FILE 'DATA' 'IN'  21 0 'X' ' ' 'raw.fz'";
    if (l.rfind("DRAW", 0) == 0) l = "DRAW      0";
    cards << l << "\n";
  }
  cards.close();
  std::ofstream macro(work / "commands.txt");
  macro << "PROCESS ON\n";
  for (int e = 0; e < s.events; ++e) macro << "TRIG 1\nQVWOUT\n";
  macro << ".q\n";
  macro.close();
  const std::string cmd = "cd " + quote(work.string()) + " && env -u DISPLAY QT_QPA_PLATFORM=offscreen ZELM_P_DB=" +
                          quote(xtavo_paths::source_dir() + "/data") + " " + quote(xtavo_paths::program("xtavo")) +
                          " < commands.txt > xtavo.log 2>&1";
  const int st = std::system(cmd.c_str());
  // The program ends with its own status (99 at the quit command, 6 when it
  // abandoned events): its DST is what counts.
  const fs::path out = work / "xtavo_out.fz";
  if (st == -1 || !fs::exists(out) || fs::file_size(out) == 0) {
    std::fprintf(stderr, "wwlhroad: %d GeV %s chunk %d: no DST (see %s)\n", ecm, s.name, k + 1,
                 (work / "xtavo.log").c_str());
    return 1;
  }
  fs::rename(out, road::dst(dir, ecm, s, k));
  fs::remove_all(work, ec);
  std::printf("wwlhroad: %s\n", road::dst(dir, ecm, s, k).c_str());
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: wwlhroad DIR [JOBS [ECM...]]\n");
    return 2;
  }
  const std::string dir = fs::absolute(argv[1]).string();
  const int jobs = argc >= 3 ? std::atoi(argv[2]) : 4;
  if (jobs < 1 || jobs > 64) {
    std::fprintf(stderr, "wwlhroad: JOBS must lie in 1 to 64\n");
    return 2;
  }
  std::vector<int> energies;
  for (int a = 3; a < argc; ++a) {
    const int e = road::energy_argument("wwlhroad", argv[a]);
    if (e == 0) return 2;
    // An energy named twice is made once: two jobs never share a chunk.
    if (std::find(energies.begin(), energies.end(), e) == energies.end()) energies.push_back(e);
  }
  if (energies.empty()) energies.assign(std::begin(road::kEnergies), std::end(road::kEnergies));
  std::error_code ec;
  for (int e : energies) fs::create_directories(fs::path(dir) / std::to_string(e), ec);
  for (int e : energies)
    if (!fs::is_directory(fs::path(dir) / std::to_string(e))) {
      std::fprintf(stderr, "wwlhroad: cannot make %s/%d\n", dir.c_str(), e);
      return 1;
    }
  // Chunks of another build are not mixed with this one's.
  const fs::path stamp_file = fs::path(dir) / "wwlhroad.stamp";
  const std::string now = stamp();
  bool kept = false;
  for (int e : road::kEnergies)
    for (const road::Sample& s : road::kSamples)
      for (int k = 0; k < s.chunks; ++k) kept = kept || fs::exists(road::dst(dir, e, s, k));
  if (kept) {
    std::ifstream in(stamp_file);
    std::stringstream was;
    was << in.rdbuf();
    if (was.str() != now) {
      std::fprintf(stderr, "wwlhroad: %s holds chunks of other programs than these (%s): start in an empty directory\n",
                   dir.c_str(), stamp_file.c_str());
      return 1;
    }
  } else {
    int err = 0;
    const std::string to = fortran::prepare_file(stamp_file.string(), err);
    if (!to.empty()) std::ofstream(to) << now;
  }
  struct Job {
    int ecm;
    const road::Sample* s;
    int k;
  };
  std::vector<Job> todo;
  for (int e : energies)
    for (const road::Sample& s : road::kSamples)
      for (int k = 0; k < s.chunks; ++k)
        if (!fs::exists(road::dst(dir, e, s, k))) todo.push_back({e, &s, k});
  // Each chunk in a child: the simulation's and the program's jobs start
  // afresh in every process.
  int running = 0, failed = 0;
  auto reap = [&] {
    int status = 0;
    if (::wait(&status) > 0) {
      --running;
      if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) ++failed;
    }
  };
  for (const Job& j : todo) {
    while (running >= jobs) reap();
    std::fflush(stdout);
    const pid_t pid = ::fork();
    if (pid == 0) {
      // _exit flushes nothing: the chunk's line is written first.
      const int rc = chunk(dir, j.ecm, *j.s, j.k);
      std::fflush(stdout);
      ::_exit(rc);
    }
    if (pid < 0) {
      ++failed;
      continue;
    }
    ++running;
  }
  while (running > 0) reap();
  if (failed > 0) {
    std::fprintf(stderr, "wwlhroad: %d chunks failed\n", failed);
    return 1;
  }
  return 0;
}
