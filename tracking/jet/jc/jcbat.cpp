// The jet chamber's event entry and job end: the per-event chain of the
// pattern recognition, the z corrections and the run-configuration page.
#include <string>

#include "fortran/format.hpp"
#include "fortran/units.hpp"
#include "framework/blocks.hpp"
#include "framework/framework.hpp"
#include "hbook/hbook.hpp"
#include "tracking/jet/jc/jc.hpp"
#include "fortran/job_state.hpp"

namespace {

// Cleared by the first JCBAT before it calls JCISTR, so that call happens once per job. The reset
// hook sets it again together with the event counter, and a job restarted in the same process
// begins from the same state.
bool bat_first = true;
int bat_events = 0;

// The per-event steps between the unpacking and the z corrections; false
// when a method failed and the event's processing ends.
bool run_methods() {
  // Starts at 1 and is handed to each step in turn, with zero meaning failure. The segment switch
  // is tested for non-zero and the two merge switches for positive, so a negative value runs the
  // finder but skips a merge.
  int iok = 1;
  if (CJRGLS.I(cjrgls::kSegMethod) != 0) {
    JCFINS(iok);
    if (iok == 0) {
      REPORT("JCBAT", 1, Severity::error, " Error during segments finding.");
      return false;
    }
  }
  if (CJRGLS.I(cjrgls::kSectorMerge) > 0) {
    JCMERS(iok);
    if (iok == 0) {
      REPORT("JCBAT", 2, Severity::error, " Error during merging in one sector.");
      return false;
    }
  }
  if (CJRGLS.I(cjrgls::kCrossMerge) > 0) {
    JCMERJ(iok);
    if (iok == 0) {
      REPORT("JCBAT", 3, Severity::error, " Error during merging in jet chamber.");
      return false;
    }
  }
  return true;
}

void z_corrections() {
  int iret = 0;
  if (JCZCTL.I(jczctl::kZGlobal) == 2) {
    JCZVPE(iret);
    if (iret == 6 || iret == 7) {
      REPORT("JCBAT", 6, Severity::warning, "dB problems, default back to old z rotation correct.");
      // The fallback changes the shared switch itself, not a local copy. The test below then sees
      // 1 and runs JCZROT for this same event, and later events go straight to JCZROT while the
      // switch stays at 1.
      JCZCTL.I(jczctl::kZGlobal) = 1;
    }
  }
  if (JCZCTL.I(jczctl::kZGlobal) == 1) {
    JCZROT(iret);
    if (iret != 0) REPORT("JCBAT", 5, Severity::error, fortran::format("Error during JCZROT. Return code ", fortran::I(3, iret)));
  }
}

}  // namespace

namespace jc {
// Tests: the next JCBAT is the job's first again.
void reset_bat() {
  bat_first = true;
  bat_events = 0;
}
XTAVO_JOB_RESET(reset_bat, kProcessor)
}  // namespace jc

void JCBAT() {
  if (bat_first) {
    bat_first = false;
    JCISTR();
  }
  ++bat_events;
  if (CJRGLS.I(cjrgls::kDebugPrint) > 0)
    fortran::uwrite_line(6, fortran::format(" ***** ***** JCBAT event nr. = ", fortran::I(12, bat_events),
                                            "  ***** ***** "));
  HCDIR("//PAWC/CJ", " ");
  JCPACK("U");
  JCBBAT();
  JCKILL();
  // A failed method skips both the naming call and the z corrections, but the HBOOK directory is
  // still set back to //PAWC below.
  if (run_methods()) {
    JCANAM();
    z_corrections();
  }
  HCDIR("//PAWC", " ");
}

void JCRLST(int& ipage, int& iline) {
  // Both are set before the listing switch is tested, because JCFIN passes them on to the later
  // listings even when this page is not printed.
  ipage = 1;
  iline = 0;
  if (CJRGLS.I(cjrgls::kListing) == 0) return;
  const int lun = CRO.I(cro::kPrintUnit);
  auto put = [lun](const std::string& s) { fortran::uwrite_line(lun, s); };
  const std::string frame = " " + std::string(90, '*');
  const std::string empty = " *" + std::string(88, ' ') + "*";
  auto text = [&](const std::string& t) {
    std::string a = t.substr(0, 40);
    a.resize(40, ' ');
    put(" *    " + a + std::string(40, ' ') + "    *");
  };
  // The name takes 8 characters and the label 11, so 21 of the 40 that text() keeps are left for
  // the version.
  auto method = [&](const std::string& m, const std::string& version) {
    std::string name = m.substr(0, 8);
    name.resize(8, ' ');
    text(name + " Version : " + version);
  };
  put(fortran::format("1", fortran::X(112), "Page ", fortran::I(3, ipage)));
  put(frame);
  put(empty);
  text("Run Configuration Of The Jet Chamber");
  text("Processor For This Run.");
  put(empty);
  text("CJ TAVO Version : " + CJRGLC[0]);
  put(empty);
  put(frame);
  put(empty);
  text("List of activated CJ subprocesses : ");
  put(empty);
  static const char* const kFinders[4] = {"not supp", "CJCHAIN ", "CJCOMAP ", "CJONLPAT"};
  // The switches also select the version strings: words 1 to 4 of CJRGLC for the finder, 5 and 6
  // for the sector merge, 7 and 8 for the cross-sector merge. With m2 = 2 the string is CJRGLC[6].
  const int m1 = CJRGLS.I(cjrgls::kSegMethod), m2 = CJRGLS.I(cjrgls::kSectorMerge), m3 = CJRGLS.I(cjrgls::kCrossMerge);
  if (m1 >= 1 && m1 <= 4) {
    text("Segments finding was done by:");
    method(kFinders[m1 - 1], CJRGLC[m1]);
    put(empty);
  }
  if (m2 == 1 || m2 == 2) {
    text("Merging in a sector was done by:");
    method(m2 == 1 ? "Method 1" : "Method 2", CJRGLC[m2 + 4]);
    put(empty);
  }
  if (m3 == 1 || m3 == 2) {
    text("Merging across sectors was done by:");
    method(m3 == 1 ? "Method 1" : "Method 2", CJRGLC[m3 + 6]);
    put(empty);
  }
  put(frame);
}

void JCFIN() {
  HCDIR("//PAWC/CJ", " ");
  int ipage = 0, iline = 0;
  JCRLST(ipage, iline);
  JCBFIN();
  if (CJRGLS.I(cjrgls::kSegMethod) == 2) CJCHAL(CJRGLS.I(cjrgls::kListing), ipage, iline);
  JCLSMS(ipage, iline);
  JCLSMJ(ipage, iline);
  HCDIR("//PAWC", " ");
}
