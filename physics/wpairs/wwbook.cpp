// The histogram groups of card WWHIST: the package's switches and the
// memory and file directories of each group named.
#include <string>

#include "fortran/format.hpp"
#include "fortran/hollerith.hpp"
#include "framework/framework.hpp"
#include "hbook/hbook.hpp"
#include "physics/wpairs/wpairs.hpp"

namespace {
bool g_first = true;  // the two top directories are still to be made

// A directory made where it is missing (the reference file's set-up may
// have made //PAWC/WW already).
void make(const std::string& mem, const std::string& file) {
  if (!hbook::has_directory(mem.substr(7))) HMDIR(mem, " ");
  if (!hbook::has_file_directory(file)) HMDIR(file, " ");
}
}  // namespace

namespace wwbook {
void reset() { g_first = true; }
}

void WWBOOK() {
  static const char* const CHNAME[13] = {"LNLN", "QQTN", "QQLN", "QQLV", "QLV1", "QLV2", "QLV3",
                                         "QLV4", "QLV5", "QLV6", "QLV7", "QLV8", "QQQQ"};
  for (int i = 14; i <= 26; ++i) WWHIST.I(i) = 0;
  bool group = false;  // a key of the QQLV group was met
  for (int k = 1; k <= 13; ++k) {
    const std::string key = fortran::hollerith_unpack(WWHIST.at(k), 4);
    if (key == "    ") continue;
    int i = 0;
    while (i < 13 && key != CHNAME[i]) ++i;
    if (i == 13) {
      REPORT("WWHIST", 2, Severity::warning, fortran::format("WWHIST: key     ", fortran::A(4, key), " is unknown"));
      continue;
    }
    if (g_first) {
      make("//PAWC/WW", "//HISTO/WW");
      g_first = false;
    }
    WWHIST.I(14 + i) = 1;
    const bool in_group = i >= 3 && i <= 11;
    if (in_group && group) continue;
    group = group || in_group;
    const std::string name = in_group ? "QQLV" : CHNAME[i];
    make("//PAWC/WW/" + name, "//HISTO/WW/" + name);
    REPORT("WWHIST", 1, Severity::info,
           fortran::format("WW histogramming enabled for selection code: WW", fortran::A(4, name)));
  }
  if (WWHIST.I(17) == 1)
    for (int i = 18; i <= 25; ++i) WWHIST.I(i) = 1;
  if (group) WWHIST.I(17) = 1;
}
