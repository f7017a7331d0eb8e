// The identification library's frame: initialisation and its cards, the
// option card IDTEXT decoded at run set-up, and the entry IDPART that
// dispatches a track to the electron or the muon identification.
#include <string>
#include <string_view>

#include "ffread/ffread.hpp"
#include "fortran/format.hpp"
#include "fortran/fstring.hpp"
#include "fortran/hollerith.hpp"
#include "fortran/units.hpp"
#include "framework/framework.hpp"
#include "geant/geant.hpp"
#include "physics/pid/detail/state.hpp"
#include "physics/pid/pid.hpp"
#include "fortran/job_state.hpp"

using fortran::F;
using fortran::I;

namespace id::detail {

// One state shared by IDINIT, IDSETR, IDPART and reset, built at the first call.
FrameState& frame() {
  static FrameState s;
  return s;
}

void say(const std::string& line) { fortran::uwrite_line(6, line); }

std::string status_line() {
  const bool on = fortran::is_true(IDALCT.I(idal::kStatusOn));
  return fortran::format(" Status cuts are ", fortran::A(5, on ? "on:  " : "off: "), "IDSTON = ", fortran::L(1, on));
}

// Reads iddet::kCount words from first, each printed two columns wide to fall under the header.
void say_status_demanded(const int32_t* first) {
  say("   Detector Status demanded >= ");
  say(iddet::kHeader);
  fortran::Line l;
  for (int k = 0; k < iddet::kCount; ++k) l << I(2, first[k]);
  say(l.str());
}

}  // namespace id::detail

namespace {

using id::detail::frame;
using id::detail::say;

constexpr const char* kBanner = "ID      1.22/01    02040";

// The IDTEXT options: bit number = position in the list.
constexpr const char* kElectronOptions[] = {"ELACCEPT", "ELEBTITE", "ELEBLOOS", "ELEBSESI", "ELEBRES2",
                                            "ELEEHALV", "ELEEKOSP", "ELEERES1", "ELIDRES2", "ELIDNNET"};
// Inserting or reordering names changes the meaning of stored masks: MUNLAYER, third in the list,
// is bit 2 and value 4. Names need exactly eight characters, because IDALSE compares them with
// eight unpacked ones.
constexpr const char* kMuonOptions[] = {"MUACCEPT", "MUIDMUOL", "MUNLAYER", "MUIDMUMA", "MUDXWRKA", "MURUNTST",
                                        "MUIDMUWT", "MUMLVETO", "MUMALOOS", "MUIDHOLE", "MUIDMUMB", "MUIDHCAL"};

template <size_t N>
int bit_of(const std::string& opt, const char* const (&list)[N]) {
  for (size_t b = 0; b < N; ++b)
    if (opt == list[b]) return int(b);
  return -1;
}

// Run from frame_defaults and again from IDTFIN, so IDTFIN also works when called by itself.
void tof_defaults() {
  IDTFCT.R(idtf::kD0) = 3.0f;
  IDTFCT.R(idtf::kZ0) = 10.0f;
  IDTFCT.I(idtf::kCj) = 40;
  IDTFCT.I(idtf::kCz) = 1;
  IDTFCT.I(idtf::kCv) = 0;
  IDTFCT.R(idtf::kPtMin) = 0.15f;
  IDTFCT.R(idtf::kDz) = 21.0f;
}

void frame_defaults() {
  // Blank words mean no option: IDALSE stops at the first blank one.
  for (int w = 1; w <= idal::kTextWords; ++w) IDALCT.I(w) = fortran::hollerith("    ");
  IDALCT.I(idal::kStatusOn) = 1;
  tof_defaults();
}

}  // namespace

int IDEXP() { return CRO.I(cro::kExperiment); }

// Only the first two letters of opt count, in either case; null, blank, AL and PA set up both
// electrons and muons. The cards are declared once per job, while the electron and muon set-up
// runs at each call that asks for it.
void IDINIT(const char* opt) {
  enter_banner("ID", kBanner);
  std::string o = fortran::upper(std::string(opt ? opt : "").substr(0, 2));
  o.resize(2, ' ');
  if (!frame().initialised) {
    frame().initialised = true;
    IDALIN();
  }
  if (o == "  " || o == "AL" || o == "PA") {
    IDELIN();
    IDMUIN();
  } else if (o == "EL") {
    IDELIN();
  } else if (o == "MU") {
    IDMUIN();
  }
  int is1 = 0, is2 = 0;
  // Reads the seeds of sequence 1 and initialises the generator only if both are zero, so a
  // sequence the job has already seeded is left alone.
  GRNDMQ(is1, is2, 1, "G");
  if (is1 == 0 && is2 == 0) GRNDMQ(is1, is2, 1, " ");
}

// The defaults must come before the cards are read, since FFKEY only ties each key to its words
// and a card then overwrites them.
void IDALIN() {
  frame_defaults();
  FFKEY("IDTEXT", IDALCT.at(idal::kText), idal::kTextWords, "MIXED");
  FFKEY("IDSTON", IDALCT.at(idal::kStatusOn), 1, "LOGICAL");
  IDTFIN();
}

void IDTFIN() {
  tof_defaults();
  FFKEY("TFD0CUT", IDTFCT.rat(idtf::kD0), 1, "REAL");
  FFKEY("TFZ0CUT", IDTFCT.rat(idtf::kZ0), 1, "REAL");
  FFKEY("TFCJCUT", IDTFCT.at(idtf::kCj), 1, "INTEGER");
  FFKEY("TFCZCUT", IDTFCT.at(idtf::kCz), 1, "INTEGER");
  FFKEY("TFCVCUT", IDTFCT.at(idtf::kCv), 1, "INTEGER");
  FFKEY("TFPTCUT", IDTFCT.rat(idtf::kPtMin), 1, "REAL");
  FFKEY("TFDZCUT", IDTFCT.rat(idtf::kDz), 1, "REAL");
  REPORT("IDTFIN", 1, Severity::info, " Initialization complete for TOF particle ID quality  cuts");
}

// Must run after the cards have been read, which is why IDALSE calls it last. A cut of 0.10 is
// raised to 0.15; the default itself passes without a message.
void IDTFSE() {
  const float pt = IDTFCT.R(idtf::kPtMin);
  if (pt < 0.15f) {
    REPORT("IDTFSE", 2, Severity::info,
           fortran::format(" PTMIN for TOF particle ID set to .15: ", F(8, 4, pt), " is too low"));
    IDTFCT.R(idtf::kPtMin) = 0.15f;
  }
}

// Decodes the card once, however often it is called, until reset clears the flag.
void IDSETR() {
  if (frame().decoded) return;
  frame().decoded = true;
  IDALSE();
}

// Each option fills two words of four characters. The first valid option of a type clears that
// type's mask, so the card replaces the default selection instead of adding to it; a type that is
// not named keeps its mask. ELACCEPT with ELEBLOOS gives bits 0 and 2, hence ELSEL = 5.
void IDALSE() {
  REPORT("IDALSE", 1, Severity::info, " Decoding IDTEXT FFREAD card");
  say("");
  bool el_first = true, mu_first = true;
  for (int i = 1; i <= idal::kTextWords / 2; ++i) {
    const std::string opt = fortran::hollerith_unpack(IDALCT.at(2 * i - 1), 8);
    if (opt == "        ") {
      if (i == 1) say("No IDTEXT options found");
      // Anything after a blank option is not read.
      break;
    }
    const char* type = nullptr;
    int bit = bit_of(opt, kElectronOptions);
    if (bit >= 0) {
      type = "EL";
      if (el_first) IDELCT.I(idel::kSel) = 0;
      el_first = false;
      IDELCT.I(idel::kSel) |= 1 << bit;
    } else if ((bit = bit_of(opt, kMuonOptions)) >= 0) {
      type = "MU";
      if (mu_first) IDMUCT.I(idmu::kSel) = 0;
      mu_first = false;
      IDMUCT.I(idmu::kSel) |= 1 << bit;
    } else {
      REPORT("IDALSE", 2, Severity::error, " Error decoding IDTEXT FFREAD card option = " + opt);
      // An unknown name is reported and skipped before it can clear a mask.
      continue;
    }
    say(fortran::format(fortran::X(1), fortran::A(2, type), " group ", I(2, bit), fortran::X(1), fortran::A(8, opt),
                        fortran::X(1), I(10, 1 << bit)));
  }
  say("");
  say("Summary of ID selection flags");
  say(fortran::format(" ", fortran::A(5, "ELSEL"), " = ", I(10, IDELCT.I(idel::kSel))));
  say(fortran::format(" ", fortran::A(5, "MUSEL"), " = ", I(10, IDMUCT.I(idmu::kSel))));
  say(id::detail::status_line());
  say("");
  IDTFSE();
}

void IDPART(int ictrk, const char* ctype, int isel, int& iflag) {
  auto& f = frame();
  const int run = CRO.I(cro::header(hword::kRun)), event = CRO.I(cro::header(hword::kEvt));
  // IDSTAT is called again only when the run or event number changes, so the tracks of one event
  // share its result.
  if (run != f.run || event != f.event) {
    f.run = run;
    f.event = event;
    IDSTAT();
  }
  std::string passed(ctype ? ctype : "");
  passed = passed.substr(0, 2);
  passed.resize(2, ' ');
  const std::string type = fortran::upper(passed);
  if (type == "MU") {
    IDMUID(ictrk, isel, iflag);
  } else if (type == "EL") {
    IDELID(ictrk, isel, iflag);
  } else {
    // An unknown type counts as not identified, so iflag is defined on this path too.
    iflag = 0;
    REPORT("IDPART", 1, Severity::error,
           fortran::format(" Particle type requested for ICTRK", I(6, ictrk), " is unknown:  ", fortran::A(2, passed),
                           "  <<", fortran::A(2, type), ">>"));
  }
}

namespace id {
void reset() {
  auto& f = detail::frame();
  const bool initialised = f.initialised;
  f = {};
  // Carried over so that a later IDINIT does not declare the cards a second time; frame_defaults
  // below restores the values that IDALIN would have set.
  f.initialised = initialised;
  frame_defaults();
  detail::reset_electrons();
  detail::reset_version();
  detail::reset_muons();
  detail::reset_lambdas();
  detail::reset_conversions();
}
XTAVO_JOB_RESET(reset, kProcessor)
}  // namespace id
