// Names that stand for several files: wildcards on disk, pools of the
// staging system, each with an optional occurrence range "[first:last]".
#include <fnmatch.h>

#include <algorithm>
#include <filesystem>
#include <fstream>

#include "blocks.hpp"
#include "format.hpp"
#include "framework.hpp"
#include "fstring.hpp"
#include "hollerith.hpp"
#include "io.hpp"
#include "io_internal.hpp"
#include "platform.hpp"

using fortran::I;
using namespace io;

namespace {

void refuse(int code, const std::string& text) {
  report("RMULFI", code, "E", text);
  RCNTRL.I(rc::kCardError) = 1;
}

int name_word(int kind) {
  switch (kind) {
    case 1: return 334;
    case 2: return 409;
    case 3: return 459;
    case 4: return 484;
  }
  return 0;
}

std::string squeeze(const std::string& s) {
  std::string r;
  bool blank = false;
  for (char c : s) {
    if (c == ' ' || c == '\0') {
      blank = !r.empty();
      continue;
    }
    if (blank) r += ' ';
    blank = false;
    r += c;
  }
  return r;
}

// Files of a directory whose names match a pattern with "*" and "?".
std::vector<std::string> disk_listing(const std::string& pattern) {
  std::size_t slash = pattern.rfind('/');
  std::string dir = slash == std::string::npos ? "." : pattern.substr(0, slash == 0 ? 1 : slash);
  std::string prefix = slash == std::string::npos ? "" : pattern.substr(0, slash + 1);
  std::string pat = slash == std::string::npos ? pattern : pattern.substr(slash + 1);
  std::vector<std::string> names;
  std::error_code ec;
  for (const auto& e : std::filesystem::directory_iterator(dir, ec)) {
    std::string f = e.path().filename().string();
    if (e.is_regular_file(ec) && fnmatch(pat.c_str(), f.c_str(), FNM_PERIOD) == 0) names.push_back(prefix + f);
  }
  std::sort(names.begin(), names.end());
  return names;
}

}  // namespace

void RMULFI(int kind) {
  int word = name_word(kind);
  if (word == 0) {
    refuse(1, "This case is not handled in RMULFI");
    return;
  }
  std::string name = squeeze(fortran::hollerith_unpack(RCNTRL.at(word), 80));
  int ivar = 0;
  std::string probe = fortran::fixed(name, 80);
  QVVANA(probe, ivar);
  if (ivar) {
    refuse(9, "This variable name is not allowed");
    return;
  }
  bool pool = !name.empty() && name[0] == '[';
  std::string pool_name, user, head;
  if (pool) {
    std::size_t close = name.find(']');
    if (close == std::string::npos) {
      refuse(3, "Invalid pool specification ");
      return;
    }
    std::string inside = name.substr(1, close - 1);
    std::size_t dot = inside.find('.');
    pool_name = fortran::lower(inside.substr(0, std::min<std::size_t>(dot == std::string::npos ? inside.size() : dot, 10)));
    user = dot == std::string::npos ? "" : fortran::lower(inside.substr(dot + 1, 10));
    if (pool_name.empty()) pool_name = "zazedivu";
    if (user.empty()) user = pool_name == "zazedivu" ? "zelm" : pool_name == "zodaveze" ? "zelmcal" : "";
    head = "[" + pool_name + "." + user + "]";
    name = name.substr(close + 1);
  } else if (name.rfind("/arkive", 0) == 0) {
    refuse(15, "Mass-storage listings are not available here: " + name);
    return;
  }
  // An occurrence range at the end.
  int ifirst = 1, ilast = 9999;
  std::size_t lb = name.find('[');
  if (lb != std::string::npos) {
    if (name.back() != ']') {
      refuse(5, "Unbalanced \"[\"");
      return;
    }
    int ierr = 0;
    QVFIRL(name.substr(lb + 1, name.size() - lb - 2), ifirst, ilast, ierr);
    if (ierr != 0) {
      refuse(4, "Invalid [...] specification");
      return;
    }
    name = name.substr(0, lb);
  }
  bool quiet = kind == 1 && fortran::hollerith_text(RCNTRL.I(332)).find('Q') != std::string::npos;

  std::vector<std::string> lines;
  if (pool) {
    platform::run_site_command(platform::SiteCommand::PoolList, {pool_name, user, name.substr(0, 60)}, "temp.file");
    std::ifstream in("temp.file");
    for (std::string l; lines.size() < 1000 && std::getline(in, l);)
      if (fnmatch(name.c_str(), l.c_str(), FNM_PERIOD) == 0) lines.push_back(l);
    platform::remove_file("temp.file");
  } else {
    lines = disk_listing(name);
    if (lines.size() > 1000) lines.resize(1000);
  }
  if (lines.empty()) {
    refuse(10, "No file satisfies your search criteria");
    return;
  }
  int counted = 0;
  for (int k = 1; k <= static_cast<int>(lines.size()); ++k) {
    if (k < ifirst || k > ilast) continue;
    ++counted;
    std::string file = head + lines[k - 1];
    if (!quiet) print(std::string(26, ' ') + fortran::format(I(4, counted), " --> ", file));
    std::string f80 = fortran::fixed(file, 80);
    for (int w = 0; w < 20; ++w) RCNTRL.I(word + w) = fortran::hollerith(std::string_view(f80).substr(4 * w, 4));
    switch (kind) {
      case 1: RIOFIL(); break;
      case 2: RIODAD(); break;
      case 3: RIONAN(); break;
      case 4: RIOEVL(); break;
    }
  }
  if (counted == 0) refuse(8, "No file satisfies your occurence criteria");
}
