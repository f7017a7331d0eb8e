// The /MU/ME menu: prints of the end-cap banks, raw-data dumps and the
// diagnostic pictures.
#include <array>
#include <vector>

#include "kuip/cmdargs.hpp"
#include "muon/me/detail/meutil.hpp"
#include "muon/me/meplot.hpp"
#include "muon/me/meprint.hpp"

namespace {

// An integer parameter: default 0, lower limit 0.
struct Par {
  const char* name;
  const char* prompt;
  // Upper limit that MEGIKU registers for the parameter.
  int high;
};
// One row of the menu. MEGIKU registers from it, while MEKUGO fetches the values by position, so
// the order of pars must match the arguments of the routine called there.
struct Command {
  const char* name;
  const char* guide;
  std::vector<Par> pars;
  void (*action)();
};

constexpr const char* kEnd = "Select Left/Right Endcap: 1 or 2 (0 means both)";
constexpr const char* kQuad = "Select Quadrant 1 to 6 (0 means all)";

// Does nothing when no metafile handler has been installed.
void metafile() {
  if (me::graphics().metafile) me::graphics().metafile();
}

// The table is built on the first call and kept. A row whose action is MEKUGO also needs a branch
// for its name in that routine; the others are called directly and take no values through it.
const std::vector<Command>& commands() {
  static const std::vector<Command> c = {
      {"MEMATC", "Histograms of Theta and Phi angles",
       {{"TRKNUM", "Select CTRK number(1-99) or 0 for M UON segment", 99}}, MEKUGO},
      {"MEDIR", "THETA and PHI Directions", {{"TRKNUM", "Select CTRK number(1-99) or 0 for MU ON segment", 99}},
       MEKUGO},
      {"MEPLOT", "Strips Pulse Heights histograms for End/Quad.of ME Detector",
       {{"IEND", "Left(-Z),Right(+Z)or Both Endcaps:- 1,2 or 0", 2},
        {"IQUAD", "Quadrant selection:- 1 to 6 or 0 for all", 6}},
       MEKUGO},
      {"MECLDB", "Prints information on all hits in ME", {}, MECLDB},
      {"MEMONI", "Prints detailed information from Muon Endcap raw data", {{"IEND", kEnd, 2}, {"IQUAD", kQuad, 6}},
       MEKUGO},
      {"METRPR", "Prints parameters of ME muon segment",
       {{"ISEG", "Muon Segment selection:                    0=all", 999},
        {"IFLAG", "Level of Printing:     0 = low,  3 = high", 3},
        {"NMINX", "Select segments with min. no of hits in X: 0=all", 9},
        {"NMINY", "Select segments with min. no of hits in Y: 0=all", 9},
        {"MAXS", "Max. number of Segments to be printed    : 0=all", 999}},
       MEKUGO},
      {"MEUNPR", "Prints information on all unused hits in ME", {}, MEUNPR},
      {"MEUNRA", "Print ME raw data for chosen End/Quadrant", {{"IEND", kEnd, 2}, {"IQUAD", kQuad, 6}}, MEKUGO},
      {"MEMETA", "Draw the current view to a GKS (2D) metafile", {}, metafile}};
  return c;
}

}  // namespace

// Builds the menu tree from the top down, as each KUIP path must exist before anything is added
// below it. Each command then gets its parameters, its help text and finally its action.
void MEGIKU() {
  const std::string menu = "/MU/ME";
  // KUGUID takes an array of lines, so a single line is passed by address with a count of 1.
  auto guide = [](const std::string& path, const std::string& line) { KUGUID(path, &line, 1, "S"); };
  KUCMD("/", "MU", "C");
  KUCMD("/MU", "ME", "C");
  guide(menu, "ME diagnostic print and graphics routines");
  for (const Command& c : commands()) {
    const std::string path = menu + "/" + c.name;
    KUCMD(menu, c.name, "C");
    for (const Par& p : c.pars) {
      KUPAR(path, p.name, p.prompt, "IO");
      // The same parameter is given its default, lower and upper limit in three calls; MEPLOT's
      // IQUAD, for example, has default 0 and the range 0 to 6.
      KUPVAL(path, p.name, 0, 0.0f, "", "D");
      KUPVAL(path, p.name, 0, 0.0f, "", "L");
      KUPVAL(path, p.name, p.high, 0.0f, "", "H");
    }
    // The metafile type is a character parameter with a list of choices, which the integer-only
    // Par cannot describe, so it is added by hand.
    if (std::string(c.name) == "MEMETA") {
      KUPAR(path, "MTYP", "Metafile type (KGS,POSTscript of TEK)?", "CO");
      KUPVAL(path, "MTYP", 0, 0.0f, "GKS", "D");
      KUPVAL(path, "MTYP", 0, 0.0f, "GKS,POST,TEK", "V");
    }
    guide(path, c.guide);
    KUACT(path, c.action);
  }
}

// Shared action of the commands with integer parameters: it asks KUIP which command is running,
// fetches that command's values and calls its routine. A name without a branch does nothing.
void MEKUGO() {
  std::string name(32, ' ');
  int npar = 0;
  KUPATL(name, npar);
  // The name may come back padded with blanks, which would defeat the comparisons below; an
  // all-blank name becomes empty.
  const auto end = name.find_last_not_of(' ');
  name.resize(end == std::string::npos ? 0 : end + 1);
  // Five places are enough for METRPR, the longest list. A command with more parameters needs a
  // larger array, since args does not check n.
  std::array<int32_t, 5> a{};
  auto args = [&a](int n) {
    // Each KUGETI call takes the next parameter of the command, so the values arrive in the order
    // of the table.
    for (int k = 0; k < n; ++k) KUGETI(a[k]);
  };
  if (name == "MEMATC") {
    args(1), MEMATC(a[0]);
  } else if (name.compare(0, 5, "MEDIR") == 0) {
    // Compares the first five letters, so a longer name beginning with MEDIR would also come here.
    args(1), MEDIR(a[0]);
  } else if (name == "MEPLOT") {
    args(2), MEPLOT(a[0], a[1]);
  } else if (name == "METRPR") {
    args(5), METRPR(a[0], a[1], a[2], a[3], a[4]);
  } else if (name == "MEUNRA") {
    args(2);
    // The call needs arrays for its results; they are dropped on return, as the menu command is
    // used for the printout.
    std::vector<int32_t> iq(4000), ipl(4000), ist(4000), iph(4000);
    int n = 999999;
    MEUNRA(a[0], a[1], n, iq.data(), ipl.data(), ist.data(), iph.data());
  } else if (name == "MEMONI") {
    args(2), MEMONI(a[0], a[1]);
  }
}
