// The matching package's set-up: version, defaults, data cards, the two
// run-time setters and the welcome box.
#include <cmath>
#include <string>

#include "dst/blk.hpp"
#include "dst/qgpos.hpp"
#include "ffread/ffread.hpp"
#include "fortran/format.hpp"
#include "framework/blocks.hpp"
#include "framework/framework.hpp"
#include "physics/eflow/mt.hpp"
#include "physics/eflow/detail/mt.hpp"
#include "physics/eflow/detail/mt300.hpp"
#include "fortran/job_state.hpp"

using fortran::F;
using fortran::I;

namespace mt {

// Puts the shared blocks back to empty, not to their defaults: after a reset the cuts in MTPRM are
// zero until MTINIT runs again.
void reset() {
  MTPRM.clear();
  MTCNTL.clear();
  MT300C.clear();
  MT200D.clear();
  MTSAVE.clear();
  for (auto& s : MTSAVC) s.clear();
  MTPFTC.clear();
  MTUPID.clear();
  MTPFTR.clear();
  MTTRAK.clear();
  MTCTCL.clear();
  MTCTSY = {};
  MTTRAC = {};
  MTECSY = {};
  MTHCSY = {};
  MTFWSY = {};
  MTCTKS = {};
  MTECLS = {};
  MTHCLS = {};
  MTLSC2 = {};
  MTLSE2 = {};
  MTLSH2 = {};
  MTCE00 = {};
  MTCE01 = {};
  MTINTN = {};
  MTPOI3 = {};
  MTGOUS = {};
  detail::reset_kernel();
}
XTAVO_JOB_RESET(reset, kProcessor)

}  // namespace mt

// Defaults are stored first and the same words are then handed to FFKEY. A data card read later
// overwrites its word, and a key without a card leaves the default standing.
void MTINIT() {
  using namespace mt;
  enter_banner("MT", "MT      3.05/02 matching ");
  MTPRM.clear();
  MTPRM.I(kNhcj) = 20;
  MTPRM.I(kNhct) = 0;
  // This is a fraction of the hit number MTNHEX expects at the track's angle, applied on top of
  // the absolute minimum in MTNHCJ.
  MTPRM.R(kFhcj) = 0.5f;
  MTPRM.R(kD0mx) = 2.5f;
  MTPRM.R(kZ0mx) = 30.0f;
  // A limit of 999 leaves a cut practically open; the two chi-squared limits and the unconstrained
  // Z0 limit use the same value.
  MTPRM.R(kR1mx) = 999.0f;
  MTPRM.R(kCrmx) = 999.0f;
  MTPRM.R(kC3mx) = 999.0f;
  MTPRM.R(kPtmn) = 0.12f;
  // MTCTCK demands a momentum below this limit, so at zero no track with positive momentum passes.
  // A card or a call of MTPMX has to raise it before tracks are checked.
  MTPRM.R(kPmx) = 0.0f;
  MTPRM.R(kComx) = 0.96223f;
  MTPRM.R(kZumx) = 999.0f;
  MTPRM.I(kNbeb) = 1;
  MTPRM.I(kNbee) = 2;
  MTPRM.R(kEreb) = 0.1f;
  MTPRM.R(kEree) = 0.25f;
  MTPRM.R(kEuhb) = 0.6f;
  MTPRM.R(kEuhe) = 0.6f;
  MTPRM.R(kEuhp) = 2.0f;
  // A factor of one leaves the simulated hadron energy unchanged in MTHCCK.
  MTPRM.R(kSmhb) = 1.0f;
  MTPRM.R(kSmhe) = 1.0f;
  MTPRM.R(kSmhp) = 1.0f;
  MTPRM.R(kEcfe) = 5.0f;
  MTPRM.R(kEcfk) = 1.5f;
  MTPRM.R(kEcsw) = 2.0f;

  MTCNTL.clear();
  // Use of the HCAL is the one switch that starts on. The clear above leaves FE, FK, SW and
  // compensation off, and it also zeroes the counters that limit the MTPMX report and the welcome
  // box.
  MTCNTL.I(kHuse) = 1;

  for (int k = 1; k <= 3; ++k) MT200D.R(k) = 1.0f;
  MT200D.R(4) = 3.0f;
  MT200D.R(5) = 23.0f;
  MT200D.R(6) = 3.0f;
  MT200D.R(7) = 3.0f;
  // MTKERN replaces this word with 0.72093 when compensation is switched on.
  MT200D.R(8) = 0.8265f;
  // Words 9 and 10 are integers while words 1 to 8 are reals, so a reader must use the matching
  // accessor.
  MT200D.I(9) = 1;
  MT200D.I(10) = 1;

  MTSAVE.clear();
  // With the block zero, MTKERN takes its own subtraction path instead of calling MT300S.
  MT300C.clear();

  FFKEY("MTNHCJ", MTPRM.at(mt::kNhcj), 1, "INTEGER");
  FFKEY("MTNHCT", MTPRM.at(mt::kNhct), 1, "INTEGER");
  const char* reals1[] = {"MTFHCJ", "MTD0MX", "MTZ0MX", "MTR1MX", "MTCRMX",
                          "MTC3MX", "MTPTMN", "MTPMX",  "MTCOMX", "MTZUMX"};
  // The position in the array decides the word: MTFHCJ is bound to word 11 and MTZUMX to word 20.
  // Reordering the names or the words alone would make a card change the wrong cut.
  for (int k = 0; k < 10; ++k) FFKEY(reals1[k], MTPRM.rat(11 + k), 1, "REAL");
  FFKEY("MTNBEB", MTPRM.at(mt::kNbeb), 1, "INTEGER");
  FFKEY("MTNBEE", MTPRM.at(mt::kNbee), 1, "INTEGER");
  FFKEY("MTEREB", MTPRM.rat(mt::kEreb), 1, "REAL");
  FFKEY("MTEREE", MTPRM.rat(mt::kEree), 1, "REAL");
  FFKEY("MTEUHB", MTPRM.rat(mt::kEuhb), 1, "REAL");
  FFKEY("MTEUHE", MTPRM.rat(mt::kEuhe), 1, "REAL");
  FFKEY("MTEUHP", MTPRM.rat(mt::kEuhp), 1, "REAL");
  FFKEY("MTECFE", MTPRM.rat(mt::kEcfe), 1, "REAL");
  FFKEY("MTECFK", MTPRM.rat(mt::kEcfk), 1, "REAL");
  FFKEY("MTECSW", MTPRM.rat(mt::kEcsw), 1, "REAL");
  FFKEY("MTSMHB", MTPRM.rat(mt::kSmhb), 1, "REAL");
  FFKEY("MTSMHE", MTPRM.rat(mt::kSmhe), 1, "REAL");
  FFKEY("MTSMHP", MTPRM.rat(mt::kSmhp), 1, "REAL");
  FFKEY("MTHUSE", MTCNTL.at(mt::kHuse), 1, "INTEGER");
  FFKEY("MTFEUS", MTCNTL.at(mt::kFeus), 1, "INTEGER");
  FFKEY("MTFKUS", MTCNTL.at(mt::kFkus), 1, "INTEGER");
  FFKEY("MTSWUS", MTCNTL.at(mt::kSwus), 1, "INTEGER");
  FFKEY("MTCMPN", MTCNTL.at(mt::kCmpn), 1, "INTEGER");
  FFKEY("MTDBUG", MTCNTL.at(mt::kDebug), 1, "INTEGER");
  FFKEY("MT300", MT300C.at(mt::kRoad300), 1, "INTEGER");
  FFKEY("MTPID", MT300C.at(mt::kPid), 1, "INTEGER");
  FFKEY("MTFIX19", MT300C.at(mt::kFix19), 1, "INTEGER");
  FFKEY("MTUSNN5", MT300C.at(mt::kUsnn5), 1, "INTEGER");
  MTDSTR();
  MTDSTC();
}

// Accepts just 0 or 1. Any other value leaves the switch as it was, returns -1 and reports an
// error.
void MTHUSE(int iuse, int& ierr) {
  if (iuse == 0 || iuse == 1) {
    MTCNTL.I(mt::kHuse) = iuse;
    ierr = 0;
    return;
  }
  ierr = -1;
  REPORT("MTHUSE", 1, Severity::error, "Please set 1 or 0. Your choice is ignored");
}

// Sets the momentum limit to the beam energy plus six times the momentum resolution at that
// energy.
void MTPMX() {
  QGFUNS();
  qg::Blk g;
  g.fetch(qg::kGNRL, 1);
  const float ebea = g.R(QGGRPA.JGEBEA);
  float eb = ebea, s2;
  // Written as a negation so that a NaN beam energy also falls back to 44 GeV. The constant is the
  // formula below at that energy: 0.066 squared plus 0.0004 gives 0.004756, so the limit is
  // continuous at the border.
  if (!(eb >= 44.0f)) {
    eb = 44.0f;
    s2 = 0.004756f;
  } else {
    s2 = (0.0015f * eb) * (0.0015f * eb) + 0.0004f;
  }
  // For a beam of 45.6 GeV s2 is 0.005079 and its root 0.07126, so the limit is 45.6 + 6 * 0.07126
  // * 45.6, about 65.1 GeV.
  const float pmax = eb + 6.0f * std::sqrt(s2) * eb;
  // The limit is stored on every call; the early return below holds back just the report.
  MTPRM.R(mt::kPmx) = pmax;
  const bool first = MTCNTL.I(mt::kPmxCount) == 0;
  // Reports the first value and then changes above 0.001 GeV. The comparison is with the last
  // reported value, so small steps add up until they are reported.
  if (!first && !(std::fabs(pmax - MTCNTL.R(mt::kPmxLast)) > 0.001f)) return;
  MTCNTL.I(mt::kPmxCount) += 1;
  MTCNTL.R(mt::kPmxLast) = pmax;
  REPORT("MTPMX", 1, Severity::success,
         fortran::format("Pmax is set by MTPMX. Ebeam=", F(7, 3, ebea), " Pmax=", F(7, 3, pmax)));
}

namespace {

// With two stars on either side a line is 76 characters wide, the length of the star rows in
// MTWLC; change both together.
constexpr int kInner = 72;

void box_line(const std::string& inner) {
  std::string s = inner.substr(0, kInner);
  // The text has been cut to the width above and is padded here, so the right border stays in its
  // column for any length.
  s.resize(kInner, ' ');
  REPORT("MTWLC", 0, Severity::info, "**" + s + "**");
}
void centred(const std::string& text) {
  // An odd remainder puts the extra blank on the right: 39 characters get 16 blanks before them
  // and 17 after. Text wider than the box starts at the border and is cut by box_line.
  const int left = (kInner - int(text.size())) / 2;
  box_line(std::string(left > 0 ? left : 0, ' ') + text);
}
// A line of text after the two-blank margin; the explanation of the
// momentum limit is indented five more.
void note(const std::string& text) { box_line("  " + text); }
void explain(const std::string& text) { box_line("       " + text); }
std::string label(const std::string& text) {
  std::string s = "  " + text;
  // Pads or cuts to 56 columns so that the equal signs line up. A text longer than 54 characters
  // loses its end, which would clip the card name given there.
  s.resize(56, ' ');
  return s + "=";
}
void int_line(const std::string& text, int v) { box_line(label(text) + fortran::format(I(4, v))); }
void real_line(const std::string& text, float v, const char* unit = "") {
  std::string s = label(text) + fortran::format(F(8, 3, v));
  if (*unit) s += std::string(" ") + unit;
  box_line(s);
}

}  // namespace

void MTWLC(int imode) {
  using namespace mt;
  // The box is printed once until MTCNTL is cleared. MTKERN calls this with mode 2 for each event,
  // so a caller who wants the cut values shown must call with mode 1 before the first event.
  if (MTCNTL.I(kBoxes) > 0) return;
  MTCNTL.I(kBoxes) += 1;
  REPORT("MTWLC", 0, Severity::info, "");
  const std::string stars(76, '*');
  REPORT("MTWLC", 0, Severity::info, stars);
  box_line("");
  centred(" Welcome to MATCHING Package : MT 3.11 ");
  box_line("");
  // Mode 1 lists the track and cluster cuts, mode 2 tells that the caller chose the objects. Other
  // modes print just the common part further down.
  if (imode == 1) {
    centred(" ----- Condition of Good Track ----- ");
    int_line("Absolute min of Nhit of CJ (MTNHCJ)", MTPRM.I(kNhcj));
    int_line("Absolute min of Nhit of CT, CT=CV+CJ+CZ  (MTNHCT)", MTPRM.I(kNhct));
    real_line("Min of Nhit of CJ (fraction of expected Nhit) (MTFHCJ)", MTPRM.R(kFhcj));
    real_line("Max abs(D0) (MTD0MX)", MTPRM.R(kD0mx), "cm");
    real_line("Max abs(Z0/Constraint)   (MTZ0MX)", MTPRM.R(kZ0mx), "cm");
    real_line("Max abs(Z0/Unconstraint) (MTZUMX)", MTPRM.R(kZumx), "cm");
    real_line("Max R1 (first measured point) (MTR1MX)", MTPRM.R(kR1mx), "cm");
    real_line("Max Chi**2 in R-phi (MTCRMX)", MTPRM.R(kCrmx));
    real_line("Max Chi**2 in S-Z   (MTC3MX)", MTPRM.R(kC3mx));
    real_line("Min PT   (MTPTMN)", MTPRM.R(kPtmn), "GeV");
    real_line("Max P (MTPMX)(when=0.0 -> will be set in MTBAT(see A))", MTPRM.R(kPmx), "GeV");
    // Formatted here instead of by real_line, whose three decimals would show the default 0.96223
    // as 0.962.
    box_line(label("Max abs(cos(theta)) (MTCOMX)") + fortran::format(F(8, 5, MTPRM.R(kComx))));
    box_line("");
    box_line("    A) Max P is detemined from beam energy (Eb) by following equation.");
    explain("This will be done by MTPMX in MTBAT automatically.");
    explain("Max(P)=Eb+6.0*sqrt((0.02)**2+(0.0015*Eb)**2)*Eb  (P,Eb in GeV)");
    explain("To use this default setting is recommended.");
    explain("Example of Pmax(GeV), will be set by MTPMX, at typical Ebaem(GeV).");
    explain("Ebeam  <= 44.0   = 45.6   = 65.0   = 80.5   = 87.5   =102.5");
    explain("Pmax    = 62.2   = 65.1   =103.8   =139.6   =157.2   =197.9");
    explain("actual value set by MTPMX --> see REPORT qualified as SUCCESSes");
    box_line("");
    centred(" ----- Condition of Good Ecal Cluster ----- ");
    int_line("Min number of blocks : EB (MTNBEB)", MTPRM.I(kNbeb));
    int_line("Min number of blocks : EE (MTNBEE)", MTPRM.I(kNbee));
    real_line("Min raw energy : EB (MTEREB)", MTPRM.R(kEreb), "GeV");
    real_line("Min raw energy : EE (MTEREE)", MTPRM.R(kEree), "GeV");
    box_line("");
    centred(" ----- Condition of Good Hcal Cluster ----- ");
    // This one has no card: MTHCCK turns away clusters with zero towers.
    box_line(label("Min number of tower : HB, HE, and HP (fixed)") + "   1");
    real_line("Min uncorrected energy : HB (MTEUHB)", MTPRM.R(kEuhb), "GeV");
    real_line("Min uncorrected energy : HE (MTEUHE)", MTPRM.R(kEuhe), "GeV");
    real_line("Min uncorrected energy : HP (MTEUHP)", MTPRM.R(kEuhp), "GeV");
    if (MTCNTL.I(kFeus) > 0 || MTCNTL.I(kFkus) > 0) {
      box_line("");
      centred(" ----- Condition of Good FD Cluster ----- ");
      if (MTCNTL.I(kFeus) > 0) real_line("Min energy : FE (MTECFE)", MTPRM.R(kEcfe), "GeV");
      if (MTCNTL.I(kFkus) > 0) real_line("Min energy : FK (MTECFK)", MTPRM.R(kEcfk), "GeV");
    }
    if (MTCNTL.I(kSwus) > 0) {
      box_line("");
      centred(" ----- Condition of Good SW Cluster ----- ");
      real_line("Min energy : SW (MTECSW)", MTPRM.R(kEcsw), "GeV");
    }
  } else if (imode == 2) {
    centred(" ----- You called MTKRN directory by yurself. ----- ");
    note("Tracks, Clusters (EC,HC,FD,SW) to be used are selected by yourself.");
    note("If your requirements for good selection can be satisfied with FFREAD");
    note("cards, authors recommend to use MTBAT to avoid efforts to fill up");
    note("input arrays for MTKRN.");
    note("To call MTBAT is also safer way to avoid some access violation");
    note("due to bad pointer to QG etc..");
  }
  box_line("");
  // Printed in each mode, because the settings from here on are not cuts on single objects.
  centred(" ----- Hcal Energy Scaling for MC (uncorr. & corr.) ----- ");
  real_line("Scale factor : HB (MTSMHB)", MTPRM.R(kSmhb));
  real_line("Scale factor : HE (MTSMHE)", MTPRM.R(kSmhe));
  real_line("Scale factor : HP (MTSMHP)", MTPRM.R(kSmhp));
  box_line("");
  centred(" ----- Choose to USE Hcal or NOT to use ----- ");
  int_line("Use Hcal : 1, not use : 0 (MTHUSE)", MTCNTL.I(kHuse));
  note("To use Hcal (=default) is highly recommended.");
  note("If you call MTHUSE in USBAT, setting by MTHUSE has prioryty.");
  box_line("");
  centred(" ----- Choose to USE FD or NOT to use ----- ");
  int_line("Use FE : 1, not use : 0 (MTFEUS)", MTCNTL.I(kFeus));
  int_line("Use FK : 1, not use : 0 (MTFKUS)", MTCNTL.I(kFkus));
  box_line("");
  centred(" ----- Choose to USE SW or NOT to use ----- ");
  int_line("Use SW : 1, not use : 0 (MTSWUS)", MTCNTL.I(kSwus));
  box_line("");
  centred(" ----- DO compensation or NOT ----- ");
  int_line("Compensation ON : 1, OFF : 0 (MTCMPN)", MTCNTL.I(kCmpn));
  if (MTCNTL.I(kCmpn) == 0) centred(" CAUTION; Default is compensation OFF ");
  box_line("");
  if (MT300C.I(mt::kRoad300) == 1) {
    centred("MT300 will be used");
    if (MT300C.I(mt::kPid) == 1) {
      centred("MT300 PID mode : MT PID ON !! ");
      // The choice between the two electron flags is shown in PID mode 1 only, since mode 2 relies
      // on the user's own flag.
      centred(MT300C.I(mt::kUsnn5) == 0 ? "(use default PID: e IDNN7 now)" : " Note: use e IDNN5 on Request!");
    } else if (MT300C.I(mt::kPid) == 2) {
      centred("MT300 PID mode : User PID Flag");
    }
  } else {
    centred("MT300 will NOT be used");
  }
  box_line("");
  REPORT("MTWLC", 0, Severity::info, stars);
  REPORT("MTWLC", 0, Severity::info, "");
}
