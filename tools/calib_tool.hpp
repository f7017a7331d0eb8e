// What the calibration-table tools share: their command line (write the
// tables, or make the listed entries again and compare) and the float
// literals of the headers they write.
#pragma once
#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

namespace calib_tool {

// "TOOL OUTPUT.hpp" (every entry, 1-n, into list) or "TOOL --check A,B,..."
// (check set, the entries listed); false after the usage or a bad entry.
inline bool arguments(int argc, char** argv, const char* tool, const char* entry, int n, std::vector<int>& list,
                      bool& check) {
  check = argc == 3 && std::string(argv[1]) == "--check";
  if (argc != 2 && !check) {
    std::fprintf(stderr, "usage: %s OUTPUT.hpp | %s --check %s,%s,...\n", tool, tool, entry, entry);
    return false;
  }
  list.clear();
  if (!check) {
    for (int k = 1; k <= n; ++k) list.push_back(k);
    return true;
  }
  std::istringstream in(argv[2]);
  for (std::string w; std::getline(in, w, ',');) {
    const int k = std::atoi(w.c_str());
    if (k < 1 || k > n) {
      std::fprintf(stderr, "%s: no %s %s (1-%d)\n", tool, entry, w.c_str(), n);
      return false;
    }
    list.push_back(k);
  }
  return true;
}

// A float literal of six digits (a point where %g leaves none).
inline std::string literal(double x) {
  char b[32];
  std::snprintf(b, sizeof b, "%.6g", x);
  std::string t = b;
  if (t.find_first_of(".en") == std::string::npos) t += ".0";
  return t + "f";
}

}  // namespace calib_tool
