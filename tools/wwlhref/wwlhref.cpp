// Writes the likelihood reference file "wwlhref.rzhist": under the top
// directory, directory WW with one subdirectory per reference set of the
// energy sets 161-206 GeV.
//   wwlhref FILE [SET...]           writes FILE (only the sets named)
//   wwlhref --check FILE [SET...]   compares FILE with what the tool writes
//                                   (the sets named only); the last line
//                                   says whether it matches
//   wwlhref --road DIR ECM ROWS     the selection's steps on the road
//                                   samples of energy ECM in DIR (made by
//                                   wwlhroad): the rows of its sets into ROWS
// The qq l nu, four-jet and jet-pairing sets of every energy are booked
// from the rows kept in the tree (tools/wwlhref/road<ECM>.rows).
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstdio>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "fortran/units.hpp"
#include "hbook/hbook.hpp"
#include "tools/wwlhref/fill.hpp"
#include "tools/wwlhref/road.hpp"

namespace {

constexpr int kLun = 61;

using Names = std::vector<std::string>;
bool wanted(const Names& only, const std::string& n) {
  return only.empty() || std::find(only.begin(), only.end(), n) != only.end();
}

bool write(const std::string& path, const Names& only) {
  std::error_code ec;
  std::filesystem::remove(path, ec);
  // Short records keep the kept file small; RZ extends a directory as needed.
  int lrecl = 128, istat = 0;
  HROPEN(kLun, "WWLHREF", path, "NP", lrecl, istat);
  if (istat != 0) return false;
  HMDIR("//WWLHREF/WW", " ");
  bool ok = hbook::iquest(1) == 0;
  for (const wwlhref::Set& s : wwlhref::sets()) {
    if (!wanted(only, s.name)) continue;
    HMDIR("//WWLHREF/WW/" + s.name, " ");
    HCDIR("//PAWC", " ");
    HMDIR("SET", "S");
    wwlhref::fill(s);
    HCDIR("//WWLHREF/WW/" + s.name, " ");
    ok = ok && hbook::iquest(1) == 0;
    int icycle = 0;
    HROUT(0, icycle, " ");
    ok = ok && hbook::iquest(1) == 0;
    HCDIR("//PAWC", " ");
    HDDIR("//PAWC/SET");
  }
  HREND("WWLHREF");
  return ok;
}

// What a file holds, directory by directory: every object's identifier,
// kind, title, entries and, for histograms, binning and channels.
std::string contents(const std::string& path, const std::string& top, const Names& only) {
  std::ostringstream o;
  int lrecl = 0, istat = 0;
  HROPEN(kLun, top, path, "P", lrecl, istat);
  if (istat != 0) return "cannot open " + path;
  HCDIR("//" + top + "/WW", " ");
  std::vector<std::string> dirs(100, std::string(16, ' '));
  int ndir = 0;
  HRDIR(100, dirs, ndir);
  for (int d = 0; d < ndir; ++d) {
    std::string n = dirs[size_t(d)];
    n.erase(n.find_last_not_of(' ') + 1);
    if (!wanted(only, n)) continue;
    o << "[" << n << "]\n";
    HCDIR("//PAWC", " ");
    HMDIR("CHECK", "S");
    HCDIR("//" + top + "/WW/" + n, " ");
    HRIN(0, 999999, 0);
    HCDIR("//PAWC/CHECK", " ");
    int id = 0;
    for (;;) {
      std::string type, title;
      HLNEXT(id, type, title, " ");
      if (id == 0) break;
      int nent = 0;
      HNOENT(id, nent);
      o << id << " " << type << " '" << title << "' " << nent;
      if (type == "1") {
        std::string t;
        int nx = 0, ny = 0, nwt = 0, loc = 0;
        float xmi = 0, xma = 0, ymi = 0, yma = 0;
        HGIVE(id, t, nx, xmi, xma, ny, ymi, yma, nwt, loc);
        o << " " << nx << " " << xmi << " " << xma << ":";
        for (int c = 0; c <= nx + 1; ++c) o << " " << HI(id, c);
      }
      o << "\n";
    }
    HCDIR("//PAWC", " ");
    HDDIR("//PAWC/CHECK");
  }
  HREND(top);
  return o.str();
}

}  // namespace

int main(int argc, char** argv) {
  const std::vector<std::string> args(argv + 1, argv + argc);
  wwlhref::prepare();
  HLIMIT(-200000);
  if (!args.empty() && args[0] == "--road") {
    if (args.size() != 4) {
      std::fprintf(stderr, "usage: wwlhref --road DIR ECM ROWS\n");
      return 2;
    }
    const int ecm = wwlhref::road::energy_argument("wwlhref", args[2]);
    if (ecm == 0) return 2;
    if (!wwlhref::write_road_rows(args[1], ecm, args[3])) {
      std::fprintf(stderr, "wwlhref: cannot write %s\n", args[3].c_str());
      return 1;
    }
    return 0;
  }
  const bool check = !args.empty() && args[0] == "--check";
  const size_t nfile = check ? 2 : 1;
  Names only(args.begin() + std::ptrdiff_t(std::min(nfile, args.size())), args.end());
  for (const std::string& n : only) {
    bool known = false;
    for (const wwlhref::Set& s : wwlhref::sets()) known = known || s.name == n;
    if (!known) {
      std::fprintf(stderr, "wwlhref: no reference set %s\n", n.c_str());
      return 2;
    }
  }
  if (!check && args.size() >= 1) {
    if (!write(args[0], only)) {
      std::fprintf(stderr, "wwlhref: cannot write %s\n", args[0].c_str());
      return 1;
    }
    return 0;
  }
  if (check && args.size() >= 2) {
    const std::string fresh = (std::filesystem::temp_directory_path() /
                               ("wwlhref-check-" + std::to_string(::getpid()) + ".rzhist")).string();
    if (!write(fresh, only)) {
      std::fprintf(stderr, "wwlhref: cannot write %s\n", fresh.c_str());
      return 1;
    }
    const std::string made = contents(fresh, "MADE", only), kept = contents(args[1], "KEPT", only);
    std::filesystem::remove(fresh);
    // The lines that differ (up to twenty), then one line with the answer.
    std::istringstream k(kept), m(made);
    int lines = 0, differ = 0, sets = 0;
    for (;;) {
      std::string a, b;
      const bool ka = bool(std::getline(k, a)), mb = bool(std::getline(m, b));
      if (!ka && !mb) break;
      ++lines;
      if (!a.empty() && a[0] == '[') ++sets;
      if (a == b) continue;
      if (++differ <= 20) std::printf("kept: %s\nmade: %s\n", a.c_str(), b.c_str());
    }
    if (differ > 0) {
      std::printf("wwlhref: %s does not match what the tool writes: %d of %d lines differ\n", args[1].c_str(), differ,
                  lines);
      return 1;
    }
    std::printf("wwlhref: %s matches what the tool writes (%d sets, %d objects)\n", args[1].c_str(), sets,
                lines - sets);
    return 0;
  }
  std::fprintf(stderr, "usage: wwlhref FILE [SET...] | wwlhref --check FILE [SET...] | wwlhref --road DIR ECM ROWS\n");
  return 2;
}
