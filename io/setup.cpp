// The input/output set-up after the data cards: output sequences, the
// staging environment, the initialisation and constants structures, the
// event input, the run-conditions database, calibration and histograms.
#include "framework/blocks.hpp"
#include "fortran/format.hpp"
#include "framework/framework.hpp"
#include "fortran/fstring.hpp"
#include "zebra/fz.hpp"
#include "fortran/hollerith.hpp"
#include "io/io.hpp"
#include "io/detail/io_internal.hpp"
#include "kernlib/kernlib.hpp"
#include "fortran/units.hpp"
#include "zebra/zebra.hpp"

using fortran::I;
using namespace io;

namespace {

// Site settings of the staging commands.
constexpr const char* kStageHost = "zorstage";
constexpr const char* kStagePool = "zelm_stage";

void stage_variable(const char* name, const char* value, int code_set, int code_had) {
  std::string cur;
  cur.assign(80, ' ');
  GETENVF(name, cur);
  std::string v(fortran::trim(cur));
  if (!v.empty()) {
    REPORT("RIOSET", code_had, Severity::info,
           fortran::format("Environment variable ", fortran::fixed(name, 10), ", was already set to ", fortran::fixed(v, 20)));
    return;
  }
  int irc = 0;
  SETENVF(name, value, irc);
  if (irc != 0) {
    REPORT("RIOSET", code_set == 1 ? 1 : 2, Severity::error,
           fortran::format("Failed to set environment variable ", fortran::fixed(name, 10), ", return code from setenvf:",
                           I(8, irc)));
    return;
  }
  REPORT("RIOSET", code_set, Severity::info, fortran::format("Set environment variable ", fortran::fixed(name, 10), " to ", fortran::fixed(value, 20)));
}

void end_unit(int unit) {
  FZENDI(unit, "T");
  fortran::uclose(unit);
}

// The default input: the file of unit 56 under its default name.
void book_default_input() {
  int liohd = iohd();
  if (liohd <= 0) return;
  int32_t l = 0;
  int32_t lsup = liohd;
  MZBOOK(ixcons(), l, lsup, -kInput, "IODI", 0, 0, fb::kWords, 2, 0);
  if (l <= 0) return;
  IQ(l + fb::kUnit) = 56;
  IQ(l + fb::kOptions) = fortran::hollerith("I   ");
  IQ(l + fb::kCount) = 1;
  IQ(l + fb::kStatus) = fortran::hollerith("OLD ");
  IQ(l + fb::kNameKind) = 0;
}

// Without its input the program has nothing to show: the start-up ends
// with the job end (the outputs of the cards closed, an output that
// received nothing removed and a file that was there before put back) and
// a status that says so, not through the crash path.
void stop_without_input() {
  REPORT("RIOSET", 5, Severity::error, "Could not open INPUT file, stop!");
  framework::stop_after_startup(4);  // the end status of an input that gives nothing
}

}  // namespace

void QVPREP() {
  for (int link : {kOutput, kCopy, kProd, kDdst, kDst, kScan, kOver}) {
    int l = first(link);
    if (l <= 0) continue;
    int unit = IQ(l + fb::kUnit);
    if (unit >= 1 && unit <= 99 && QVUNIT.I(31 + unit) > 1) IQ(l + fb::kCount) = QVUNIT.I(31 + unit);
  }
}

void RIOSET() {
  if (RECNTL.I(rec::kLimitS) < 0) {
    REPORT("RIOSET", 11, Severity::warning, "Suppress printing in RMAIL, change unit to 7");
    CRO.I(cro::kPrintUnit) = 7;
  }
  MZLOGL(GCBANK.I(gcbank::IXSTOR), RCNTRL.I(rc::kZlogLevel));
  QVPREP();
  stage_variable("STAGE_HOST", kStageHost, 1, 2);
  stage_variable("STAGE_POOL", kStagePool, 3, 4);

  int irc = 0;
  if (first(kInit) > 0) {
    QVOPEN("INIT", irc);
    if (irc != 0) REPORT("RIOSET", 1, Severity::crash, "Could not open INIT file, stop!");
    int unit = IQ(first(kInit) + fb::kUnit);
    int ierr = 0;
    RGETIN(unit, ierr);
    if (ierr != 0) REPORT("RIOSET", 2, Severity::crash, "Could not find INIT structure");
    end_unit(unit);
  }
  for (const char* s : {"DICT", "OUTPUT", "COPY", "DST", "DDST", "OVER", "PROD", "SCAN", "DADOUT"}) QVOPEN(s, irc);

  int cunit = 0;
  if (first(kCnst) > 0) {
    QVOPEN("CNST", irc);
    if (irc != 0) REPORT("RIOSET", 3, Severity::crash, "Could not open Constant file, stop!");
    cunit = IQ(first(kCnst) + fb::kUnit);
    int ierr = 0;
    RGETCO(cunit, ierr);
    if (ierr != 0) REPORT("RIOSET", 4, Severity::crash, "Pb. with Constant structure");
  }
  if (first(kInput) <= 0 && !present("ON")) book_default_input();
  int lin = first(kInput);
  if (lin > 0) {
    if (cunit != 0 && IQ(lin + fb::kUnit) == cunit) {
      IQ(lin + fb::kOpen) = 1;
    } else {
      if (cunit != 0) end_unit(cunit);
      QVOPEN("INPUT", irc);
      if (irc != 0) stop_without_input();
    }
  } else if (cunit != 0) {
    end_unit(cunit);
  }

  bool sudb = false;
  for (int l = first(kCal); l > 0; l = LQ(l))
    if (text4(l, fb::kCount) == "SUDB") sudb = true;
  if (sudb && !present("SU")) {
    REPORT("RIOSET", 6, Severity::warning, "SUDB file defined, but SU not loaded");
  } else if (!sudb && present("SU")) {
    std::string db(255, ' ');
    GETENVF("ZELM_P_DB", db);
    std::string dir(fortran::trim(db));
    if (dir.empty()) {
      REPORT("RIOSET", 7, Severity::warning, "ZELM_P_DB is not defined");
    } else {
      // The card holds 80 characters: a deeper folder is named through the
      // variable, which the opening expands.
      std::string full = dir + "/sudb.rz";
      std::string name = fortran::fixed(full.size() > 80 ? std::string("$ZELM_P_DB/sudb.rz") : full, 80);
      for (int k = 0; k < 20; ++k) RCNTRL.I(rc::kFileName + k) = fortran::hollerith(std::string_view(name).substr(4 * k, 4));
      int32_t key[8];
      std::string k8 = "SUDB    ";
      for (int k = 0; k < 2; ++k) key[k] = fortran::hollerith(std::string_view(k8).substr(4 * k, 4));
      for (int k = 2; k < 8; ++k) key[k] = fortran::hollerith("    ");
      RFUSER(key);
    }
  }
  if (first(kCal) > 0) {
    QVOPEN("CAL", irc);
    if (irc != 0) REPORT("RIOSET", 7, Severity::crash, "Could not open CALibration file, stop!");
  }
  if (first(kHisto) > 0) {
    QVOPEN("HISTO", irc);
    if (irc != 0) REPORT("RIOSET", 8, Severity::warning, "Problem with HBOOK RZ file, go on anyway");
  }
}
