// The FD geometry per experiment, the title-bank file, the monitoring
// directories, the per-event monitoring step and the merged-cluster print.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <sstream>
#include <string>
#include <vector>

#include "fortran/format.hpp"
#include "fortran/hollerith.hpp"
#include "fortran/units.hpp"
#include "forward/fd/fb.hpp"
#include "forward/fd/fd.hpp"
#include "framework/blocks.hpp"
#include "framework/framework.hpp"
#include "hbook/hbook.hpp"
#include "zebra/bank_reads.hpp"
#include "zebra/zebra.hpp"
#include "fortran/job_state.hpp"

namespace {

using fortran::A;
using fortran::F;
using fortran::I;
using zebra::bank::down;
using zebra::bank::live;

// True until the first FDMONI call has fixed the run range for monitoring.
bool g_first_moni = true;
bool on(int w) { return FDMSW.I(w) != 0; }

// Installed sub-detectors FE FL FT FB FK FF by experiment mod 1000.
constexpr int kInstalled[3][6] = {{1, 1, 1, 1, 1, 1}, {1, 0, 1, 1, 1, 1}, {1, 0, 0, 1, 1, 1}};

}  // namespace

namespace fd::detail {
// The FB undead switch (the FBUNDEAD card).
int& fb_undead() { return FBCTL.I(fbctl::kUndead); }
void reset_geometry_state() { g_first_moni = true, fb_undead() = 0; }
XTAVO_JOB_RESET(reset_geometry_state, kProcessor)
}  // namespace fd::detail

// Sets positions, displacements and the installed switches for period e. Period 0 only zeroes the
// constants, and a period equal to the stored one does nothing, so the messages come once per
// change.
void FDGSET(int e) {
  if (e == 0) {
    for (int w = 1; w <= 7; ++w) FDGCON.I(w) = 0;
    return;
  }
  if (e == FDGCON.I(fdg::kExpt)) return;
  // Default distances, kept by periods that no branch below covers, such as 1004 and up.
  float zr = 2580.0f, zl = 2580.0f;
  if (e < 4) {
    zr = zl = 2413.0f;
  } else if (e <= 8) {
    zr = 2596.0f, zl = 2581.0f;
    if (e >= 7)
      FDGCON.R(fdg::kOffRight) = 0.23f, FDGCON.R(fdg::kOffRight + 1) = 0.0f, FDGCON.R(fdg::kOffLeft) = -6.5f,
      FDGCON.R(fdg::kOffLeft + 1) = -0.8f;
  } else if (e <= 998) {
    zr = 2586.43f, zl = 2584.43f;
    FDGCON.R(fdg::kOffRight) = -1.25f, FDGCON.R(fdg::kOffRight + 1) = 0.4f, FDGCON.R(fdg::kOffLeft) = 0.0f,
    FDGCON.R(fdg::kOffLeft + 1) = 0.0f;
  } else if (e <= 1003) {
    zr = zl = 2408.0f;
  }
  FDGCON.R(fdg::kFkFront) = zr + FDGCON.R(fdg::kOffRight + 2);
  // The left side lies at negative z. For period 5 with zero offsets the fronts are 2596 and
  // -2581, and the backs, 117 further out, 2713 and -2698.
  FDGCON.R(fdg::kFkFront + 1) = -zl + FDGCON.R(fdg::kOffLeft + 2);
  FDGCON.R(fdg::kFkBack) = FDGCON.R(fdg::kFkFront) + 117.0f;
  FDGCON.R(fdg::kFkBack + 1) = FDGCON.R(fdg::kFkFront + 1) - 117.0f;
  FDGCON.I(fdg::kExpt) = e;
  const int r = e % 1000;
  // Periods 5 and 6 both give 1994, hence the different base from 6 on; 1001 has r = 1 and gives
  // 1989.
  const int year = r + (e <= 5 ? 1989 : 1988);
  REPORT("FDGSET", 1, Severity::info,
         fortran::format("FD geometry initialised for year", I(6, year), " ZFD = ", F(8, 1, zr), F(8, 1, zl)));
  for (int s = 1; s <= 2; ++s)
    for (int axis = 1; axis <= 2; ++axis) {
      // Side 1 reads words 2 and 3 and side 2 words 5 and 6, its x and y displacements; a zero one
      // is not reported.
      const float v = FDGCON.R(3 * s - 2 + axis);
      if (v == 0.0f) continue;
      REPORT("FDGSET", 3 * s + 20 + axis, Severity::info,
             fortran::format(A("FD side "), I(1, s), A(" displaced by "), F(8, 2, v), A(" mm in "), A(axis == 1 ? "x" : "y")));
    }
  // A period number of 0 or below names no row: the switches stay.
  if (r >= 1) {
    const int* row = kInstalled[r <= 4 ? 0 : (r <= 6 ? 1 : 2)];
    for (int d = 1; d <= 6; ++d) {
      FDSW.I(d) = row[d - 1];
      if (row[d - 1] == 0)
        REPORT("FDGSET", 10 + d, Severity::info, fortran::format(A(fd::code(d)), A(" was not installed in "), I(6, year)));
    }
  }
  // Overrides the 1 that each table row has for FF, so it must stay after the loop.
  FDSW.I(fd::kFF) = 0;
  REPORT("FDGSET", 16, Severity::info, "No reconstruction code available for FF");
}

namespace {

// A bank of the title-bank file: a line "BANK name id n" opens it, the
// numbers that follow fill its n data words in order (a number written
// with a point or an exponent is a real, the others are integers); "#"
// starts a comment.
struct TitleBank {
  std::string name;
  int id = 0;
  // Declared length. The file may supply fewer numbers, but one too many makes it invalid.
  long n = 0;
  // Raw 32-bit patterns; a real is kept by its bits, not converted to an integer.
  std::vector<int32_t> words;
};

// Reads the whole file into banks and returns false at the first malformed token. The list may
// then be partly filled, so the caller must not use it.
bool read_titles(int lun, std::vector<TitleBank>& banks) {
  // A file of more words than any calibration needs is taken as damaged.
  constexpr long kMaxWords = 200000;
  long total = 0;
  std::string line;
  while (fortran::uread_line(lun, line) == fortran::kIoOk) {
    if (const size_t h = line.find('#'); h != std::string::npos) line.erase(h);
    std::istringstream in(line);
    std::string tok;
    while (in >> tok) {
      if (tok == "BANK") {
        TitleBank b;
        // The header must stand complete on one line, since the stream ends with it. Names of up
        // to four characters and lengths from 0 to 10000 are accepted.
        if (!(in >> b.name >> b.id >> b.n) || b.name.size() > 4 || b.n < 0 || b.n > 10000) return false;
        if ((total += b.n) > kMaxWords) return false;
        b.name.resize(4, ' ');
        banks.push_back(std::move(b));
        continue;
      }
      if (banks.empty() || static_cast<long>(banks.back().words.size()) >= banks.back().n) return false;
      char* end = nullptr;
      int32_t w = 0;
      // So "1e3" is stored as a real and "12" as an integer.
      if (tok.find_first_of(".eE") != std::string::npos) {
        const float v = std::strtof(tok.c_str(), &end);
        std::memcpy(&w, &v, sizeof w);
      } else {
        const long long v = std::strtoll(tok.c_str(), &end, 10);
        // Also catches numbers too long for a long long, because strtoll then returns its extreme
        // value.
        if (v < INT32_MIN || v > INT32_MAX) return false;
        w = static_cast<int32_t>(v);
      }
      // Rejects tokens with something left over, such as "12x".
      if (end == nullptr || *end != '\0') return false;
      banks.back().words.push_back(w);
    }
  }
  return true;
}

bool g_fdtitl_declared = false;  // /FDTITL/ a link area of the store
void forget_fdtitl() { g_fdtitl_declared = false; }
}  // namespace
XTAVO_JOB_RESET(forget_fdtitl, kProcessor)

void FDTIN() {
  const int lun = FDTLUN.I(fdm::kTitleUnit);
  if (lun <= 0) return;
  const std::string full = fortran::hollerith_unpack(FDTLUN.at(fdm::kTitleName), 40);
  const std::string name = full.substr(0, full.find(' '));
  REPORT("FDTIN", lun, Severity::info, "Opening " + name);
  fortran::OpenSpec spec;
  spec.file = name;
  spec.status = fortran::FileStatus::Old;
  spec.action = fortran::FileAction::Read;
  // On a failed open the banks read from an earlier file stay in place, unlike after a read error.
  if (name.empty() || fortran::uopen(lun, spec) != fortran::kIoOk) {
    REPORT("FDTIN", 91, Severity::error, "Error opening " + full);
    return;
  }
  std::vector<TitleBank> banks;
  // The file is parsed completely before the store is touched, and the unit is closed whether or
  // not the content was good.
  const bool good = read_titles(lun, banks);
  fortran::uclose(lun);
  if (!g_fdtitl_declared) {
    MZLINK(ixstor(), "/FDTITL/", FDTITL.I(1), FDTITL.I(2), FDTITL.I(1));
    g_fdtitl_declared = true;
  }
  // The banks of an earlier file are forgotten.
  if (FDTITL.I(1) != 0) MZDROP(ixstor(), FDTITL.I(1), "L");
  FDTITL.I(1) = 0;
  // Tested only after the old chain is dropped, so a damaged file leaves no title banks at all.
  if (!good) {
    REPORT("FDTIN", 92, Severity::error, "Error reading " + full);
    return;
  }
  // Booked from the last: each new bank heads the chain, so that the
  // chain keeps the file's order.
  for (auto b = banks.rbegin(); b != banks.rend(); ++b) {
    int32_t l = 0;
    MZBOOK(ixcons(), l, FDTITL.I(1), 1, b->name, 0, 0, static_cast<int>(b->n), 2, 0);
    // This word of a ZEBRA bank holds its numeric identifier.
    IQ(l - 5) = b->id;
    // Copies only the numbers read; the rest of a longer bank keeps the zeros it was booked with.
    for (size_t k = 0; k < b->words.size(); ++k) IQ(l + 1 + static_cast<int>(k)) = b->words[k];
  }
}

void FDMSET() {
  if (!on(1) && !on(3) && !on(4) && !on(5)) return;
  std::string saved;
  HCDIR(saved, "R");
  HCDIR("//PAWC", " ");
  // The "S" option also makes FDET the current directory, so the ones below are created inside it.
  // The caller's directory is saved first and restored at the end.
  HMDIR("FDET", "S");
  if (on(1)) HMDIR("FEMONI", " ");
  if (on(3)) HMDIR("FTMONI", " ");
  if (on(4)) HMDIR("FBMONI", " "), HMDIR("FBCAL", " ");
  if (on(5)) HMDIR("FKMONI", " ");
  std::string here;
  HCDIR(here, "R");
  REPORT("FDMSET", 1, Severity::success, "FD monitoring directories created in " + here);
  if (CRO.I(cro::kDebug) > 0) HLDIR(" ", "T");
  HCDIR(std::string_view(saved), " ");
}

// Merges the clusters before anything else, then does the luminosity and status steps and fills
// the histograms of the detectors switched on.
void FDMONI() {
  int merged = 0;
  FDMERG(merged);
  const int level = CRO.I(cro::kDebug);
  if ((level > 1 && merged) || level > 2) FDCPRT();
  int ok = 0;
  FDLUMI(ok);
  FDLSTA("FILL");
  if (g_first_moni) {
    g_first_moni = false;
    // Rounds the run down to a multiple of ten, so run 1237 starts the range at 1230.
    FDMRUN.R(fdm::kRunFirst) = static_cast<float>(CRO.I(cro::kRun) / 10 * 10);
    FDMRUN.R(fdm::kRunLast) = FDMRUN.R(fdm::kRunFirst) + FDMRUN.R(fdm::kRunWidth);
    REPORT("FDMONI", 3, Severity::info,
           fortran::format(A("Monitoring for runs "), F(8, 0, FDMRUN.R(fdm::kRunFirst)), A(" to "),
                           F(8, 0, FDMRUN.R(fdm::kRunLast))));
  }
  if (on(4)) FBMONI();
  // While the undead switch is on only the FB monitoring runs.
  if (fd::detail::fb_undead() == 0) {
    if (on(1)) FEMONI();
    if (on(5)) FKMONI();
    if (on(3)) FTMONI();
  }
  if (on(7)) {
    int& undead = fd::detail::fb_undead();
    // Switch 7 flips the state at the end of each call, so calls alternate between the dead tube
    // map enabled and disabled, and FE, FK and FT are filled on every second one.
    undead = undead ? 0 : 1;
    if (undead)
      REPORT("FDMONI", 1, Severity::info, "FB dead tube map disabled ");
    else
      REPORT("FDMONI", 2, Severity::info, "FB dead tube map enabled ");
  }
}

// Prints one table per side from the chain at link 6 of the side's bank; a side without that chain
// is skipped.
void FDCPRT() {
  const int fdo = RCLINK.I(lk::kFD);
  if (!live(fdo)) return;
  for (int s = 1; s <= 2; ++s) {
    const int head = down(down(fdo, s), 6);
    if (!live(head)) continue;
    print_line(fortran::format(fortran::X(1), "FDCPRT -", I(6, CRO.I(cro::kExperiment)), "/", I(6, CRO.I(cro::kRun)), "/",
                               I(6, CRO.I(cro::kEvent)), " results  side ", I(2, s)),
               1, 1);
    static const char* const kTitles[13] = {"FBtyp ", "MCno. ", "E clus", "dE Cl ", "R Clus", "dR Cl ", " Phi  ",
                                            "dPhi  ", " E FP ", " E FK ", " R FK ", "Phi FK", " Match"};
    std::string titles;
    // Four blanks and a six-character title make ten columns, the width of the I10 and F10.3
    // fields below.
    for (const char* t : kTitles) titles += "    " + std::string(t);
    print_line(titles, 1, 1);
    for (int l : zebra::bank::chain(head)) {
      // Words 1 and 2 of a cluster bank are integers, words 3 to 13 reals.
      std::string line = fortran::format(I(10, zebra::bank::iword(l, 1)), I(10, zebra::bank::iword(l, 2)));
      for (int k = 3; k <= 13; ++k) line += fortran::format(F(10, 3, zebra::bank::rword(l, k)));
      print_line(line);
    }
  }
}
