// NanoDST lists: the *NANOFILE card and its catalogue names, and the
// positioning of the data unit on the event of the next 64-word record
// (or of an event looked up in the remote event database).
#include <cstring>
#include <fstream>
#include <sstream>

#include "framework/blocks.hpp"
#include "io/catalog.hpp"
#include "fortran/format.hpp"
#include "framework/framework.hpp"
#include "fortran/fstring.hpp"
#include "zebra/fz.hpp"
#include "io/io.hpp"
#include "io/detail/io_internal.hpp"
#include "io/list_util.hpp"
#include "platform/platform.hpp"
#include "platform/remote.hpp"
#include "fortran/units.hpp"
#include "zebra/zebra.hpp"
#include "fortran/job_state.hpp"

using fortran::I;
using namespace io;
using namespace io::lists;

namespace {

void not_found(int lun, int irun, int ievt, bool read_error) {
  if (read_error)
    REPORT("RNXTNA", 3, Severity::info,
           fortran::format("Error reading on unit", I(8, lun), " NEVDAD", I(8, QVUNIT.I(qvunit::kListEvents))));
  REPORT("RNXTNA", 6, Severity::error, fortran::format("Couldnt find: RUNNR, EVTNR", I(8, irun), I(8, ievt), " try next"));
}

// The five integers of the remote event database for a run and event.
bool remote_lookup(int irun, int ievt) {
  std::string run = fortran::format(I(8, irun)), evt = fortran::format(I(8, ievt));
  platform::remote_command(platform::event_database_host(),
                           {"read_dad_dbs", std::string(fortran::strip(run)), std::string(fortran::strip(evt))},
                           "temp99.file");
  std::ifstream in("temp99.file");
  long long v[5];
  for (long long& x : v) {
    std::string w;
    if (!(in >> w)) return false;
    if (!w.empty() && w.back() == ',') w.pop_back();
    std::size_t used = 0;
    try {
      x = std::stoll(w, &used);
    } catch (...) {
      return false;
    }
    if (used != w.size() || x < INT32_MIN || x > INT32_MAX) return false;
  }
  const int words[5] = {3, 4, nh::kFile, nh::kRecord, nh::kOffset};
  for (int k = 0; k < 5; ++k) QVNHDE.I(words[k]) = static_cast<int32_t>(v[k]);
  return true;
}

}  // namespace

void io::lists::reset_nano_state() {}
XTAVO_JOB_RESET(io::lists::reset_nano_state, kIo)

void RNXTNA(int lun, int irun, int ievt, int& ierr) {
  ierr = 0;
  if (lun == 0) {
    if (!remote_lookup(irun, ievt)) {
      not_found(lun, irun, ievt, false);
      ierr = 5;
      return;
    }
  } else {
    // 1. The next record of the list.
    int irec = ++QVUNIT.I(qvunit::kNanoRecord);
    uint8_t buf[256];
    int rc = fortran::uread_direct(lun, irec, std::span<uint8_t>(buf, 256));
    if (rc != fortran::kIoOk) {
      not_found(lun, irun, ievt, true);
      close_list_data_file();
      ierr = 5;
      return;
    }
    std::memcpy(QVNHDE.at(1), buf, 256);
  }
  // 2. A record without an event.
  if (QVNHDE.I(nh::kFile) == 0 && QVNHDE.I(nh::kRecord) == 0 && QVNHDE.I(nh::kOffset) == 0) {
    ierr = -1;
    IQUEST(1) = -1;
    return;
  }
  ++QVUNIT.I(qvunit::kListEvents);
  int fileno = QVNHDE.I(nh::kFile);
  if (fileno != QVUNIT.I(qvunit::kListFile)) {
    std::string name(255, ' ');
    int irc = 0;
    RGTDBS(fileno, name, irc);
    if (irc <= 0) {
      REPORT("RNXTNA", 1, Severity::crash, "NanoDst list is inconsistent with catalog");
      ierr = -5;
      return;
    }
    int oerr = 0;
    int l = open_list_data_file(QVUNIT.I(qvunit::kListDataUnit), fileno, std::string(fortran::trim(name)),
                                QVUNIT.I(qvunit::kListMessages) == 0, oerr);
    if (oerr != 0) {
      REPORT("RNXTNA", 2, Severity::crash, "IO Bank inconsistency ... Expert problem!");
      ierr = -5;
      return;
    }
    if (l <= 0) {
      REPORT("RNXTNA", 5, Severity::error, "Could not open the desired file");
      close_list_data_file();
      not_found(lun, irun, ievt, false);
      ierr = 5;
      return;
    }
  }
  FZINXT(QVUNIT.I(qvunit::kListDataUnit), QVNHDE.I(nh::kRecord), QVNHDE.I(nh::kOffset));
  ierr = 0;
}

// ---------------------------------------------------------------------------
// *NANOFILE.

void RIONAN() {
  if (RCNTRL.I(rc::kNanoDir) == 0 || RCNTRL.I(rc::kNanoListUnit) == 0) {
    refuse("RIONAN", 3, "Not enough parameters on *NANOFILE card");
    return;
  }
  std::string dir_written = word_text(rc::kNanoDir);
  std::string dir = no_blanks_upper(dir_written);
  if (!RABBRE("INPU", dir, 1)) {
    if (RABBRE("OUTP", dir, 1) || RABBRE("NEW", dir, 3)) refuse("RIONAN", 1, "Output of NanoDst is not yet implemented");
    else refuse("RIONAN", 4, "Wrong \"direction\" parameter: " + std::string(fortran::trim(dir_written)));
    return;
  }
  std::string name = squeeze_blanks(card_text(rc::kNanoName, 80));
  if (name == "DUMMY" || name == "dummy") {
    refuse("RIONAN", 5, "A Nanodst can not be dummied");
    return;
  }
  if (has_variables(name)) {
    refuse("RIONAN", 6, "Variable name not allowed for nanodst");
    return;
  }
  int lunit = RCNTRL.I(rc::kNanoListUnit);
  if (!take_list_units("RIONAN", lunit, "NANO", RCNTRL.I(rc::kNanoDataUnit), 2, "Use unit 52 to read the nanodst", 7,
                       "Only one logical unit allowed for data in NANO access", dir_written))
    return;
  int flags = 1 << flag::kNano;
  for (char c : fortran::upper(word_text(rc::kNanoOpt))) {
    if (c == ' ') continue;
    if (c == 'H') flags |= 1 << flag::kNanoH;
    else if (c == 'Q') flags |= 1 << flag::kQuiet;
    else {
      refuse("RIONAN", 8, std::string("Unknown option:") + c);
      return;
    }
  }
  int32_t w[fb::kWords + 1] = {};
  for (int k = fb::kText; k <= fb::kWords; ++k) w[k] = fortran::hollerith("    ");
  w[fb::kUnit] = lunit;
  w[fb::kRecl] = 64;
  w[fb::kCount] = 1;
  w[fb::kStatus] = fortran::hollerith("OLD ");
  w[fb::kNameKind] = name.empty() ? 0 : 1;
  w[fb::kFlags] = flags;
  std::string n80 = fortran::fixed(name, 80);
  for (int k = 0; k < 20; ++k) w[fb::kName + k] = fortran::hollerith(n80.substr(4 * k, 4));
  append_file_bank(kInput, "IODI", w);
}

void RCATNA() { expand_catalogue_name({"RCATNA", "*NANOFILE", 455, 458, 459, RIONAN}); }
