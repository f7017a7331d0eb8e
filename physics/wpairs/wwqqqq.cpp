// The per-event W-pair entries: the option of each selection decoded into
// one of its methods, the likelihood methods refused online or without
// their references, and the error status normalised for the caller.
#include <cctype>
#include <string>

#include "fortran/format.hpp"
#include "framework/framework.hpp"
#include "physics/wpairs/wpairs.hpp"

// Holds the one set of prepared answers that the entries below return, in place of running a
// selection, while answering() is on. Being a function-local static, it is built at first use and
// shared by all callers.
wwsel::Answers& wwsel::answers() {
  static Answers a;
  return a;
}

// Off until a caller sets it through the returned reference; each entry tests it before touching
// any common block.
bool& wwsel::answering() {
  static bool on = false;
  return on;
}

namespace {

// The first two characters of an option in upper case, blank-padded.
std::string option2(const std::string& opt) {
  std::string o = opt.substr(0, std::min<size_t>(2, opt.size()));
  o.resize(2, ' ');
  for (char& ch : o) ch = char(std::toupper(static_cast<unsigned char>(ch)));
  return o;
}

// Counts the call and keeps the option as passed, before any upper-casing, so that the caller can
// be checked afterwards.
wwsel::Answer& ask(wwsel::Answer& a, const std::string& opt) {
  ++a.calls;
  a.option = opt;
  return a;
}

bool online() { return WWUPN.I(1) != 0; }

// A likelihood method asked without its references: the message keeps its
// text and the status 3 is returned, but the event goes on (a crash report
// here would abandon every multihadron under the default method).
void missing(int code, const std::string& text) { REPORT("WWQQQQ", code, Severity::error, text); }

}  // namespace

void WWQQQQ(const std::string& opt, int& isel, float& xlik, int& ierr) {
  if (wwsel::answering()) {
    const wwsel::Answer& a = ask(wwsel::answers().qqqq, opt);
    isel = a.result, xlik = float(a.result2), ierr = a.ierr;
    return;
  }
  isel = 0, xlik = 0.0f, ierr = 0;
  const std::string o = option2(opt);
  // The likelihood methods: 2 'L', 3 'RL', 4 'PC', 5 'PA'.
  auto run = [&](int method, bool as_default) {
    static const char* kName[6] = {"", "", "L", "RL", "PC", "PA"};
    // Tested before the references, so an online call ends with status 2 even if the references
    // are missing too.
    if (online()) {
      REPORT("WWQQQQ", 1, Severity::warning, "Likelihood selection disbaled ONLINE.");
      ierr = 2;
      return;
    }
    // Methods 2 to 5 have their reference flags in words 1 to 4: 'PC', method 4, looks at word 3.
    if (WW4QIN.I(method - 1) == 0) {
      std::string t = std::string("Selection '") + kName[method] + "' called" + (as_default ? " as default" : "") +
                      ", but ref histos are missing" + (as_default && method == 3 ? " !" : "!");
      missing(as_default ? 3 : 2, t);
      ierr = 3;
      return;
    }
    switch (method) {
      case 2: WWLS4Q(isel, xlik, ierr); break;
      case 3: WWRL4Q(isel, xlik, ierr); break;
      case 4: WW4QPC(isel, xlik, ierr); break;
      default: WW4QPA(isel, xlik, ierr); break;
    }
  };
  // The cut methods and 'L' need only the first letter, the others both: 'LX' runs the likelihood,
  // while 'PX' falls through to the default from the steering word.
  if (o[0] == 'T' || o[0] == 'C') WWCU4Q(isel, ierr);
  else if (o[0] == 'L') run(2, false);
  else if (o == "EW" || o == "RL") run(3, false);
  else if (o == "PC") run(4, false);
  else if (o == "PA") run(5, false);
  else {
    const int m = WW4QSE.I(12);
    if (m == 1) WWCU4Q(isel, ierr);
    else if (m >= 2 && m <= 5) run(m, true);
    else REPORT("WWQQQQ", 4, Severity::error, "No default selection found!");
  }
  // Any non-zero status clears the answer, so a caller never sees a selected event together with
  // an error. Refused methods pass here too and give a second report after their own.
  if (ierr != 0) {
    REPORT("WWQQQQ", 5, Severity::warning, fortran::format("Problem found in qqqq id! IERR=", fortran::I(2, ierr)));
    isel = 0;
    xlik = 0.0f;
  }
}

void WWQQLN(const std::string& opt, int& isel, float& xlik, int& ilept, int& ierr) {
  if (wwsel::answering()) {
    const wwsel::Answer& a = ask(wwsel::answers().qqln, opt);
    isel = a.result, xlik = float(a.result2), ilept = a.leptons, ierr = a.ierr;
    return;
  }
  // Cleared first because ilept is read from this word at the end; a refused or unrun method then
  // returns 0 and not the type of an earlier event.
  WWLEPT.I(1) = 0;
  isel = 0, ierr = 0;
  int status = 0;
  const std::string o = option2(opt);
  const int nom = WWLHCM.I(kWwNomEcm);
  // Sets ierr directly and leaves status at 0, so the code 2 or 3 reaches the caller and is not
  // turned into 1 below.
  auto refuse = [&](int e) {
    REPORT("WWQQLN", 2, Severity::warning, "Likelihood selection disbaled ONLINE.");
    ierr = e;
  };
  if (o[0] == 'D' || o[0] == 'C') WWQQEM(isel, status);
  else if (o[0] == 'T') WWQLTV(isel, status);
  else if (o == "LF" || o == "FL") {
    if (online()) refuse(2);
    else {
      int i4f = 0;
      if (nom > 180) {
        REPORT("WWQQLN", 3, Severity::info, "Running qqlv likelihood and four fermion selection");
        i4f = 1;
      } else {
        REPORT("WWQQLN", 4, Severity::warning, "Option F not available for NOMECM<180 GeV");
      }
      WWQLLK(isel, xlik, status, i4f);
    }
  } else if (o[0] == 'L') {
    if (online()) refuse(2);
    else WWQLLK(isel, xlik, status, nom > 185 ? 1 : 0);
  } else if (o[0] == 'F') {
    if (online()) refuse(2);
    else if (nom > 180) {
      REPORT("WWQQLN", 5, Severity::warning, "Using four fermion option F without calling qqlv");
      WWQLLK(isel, xlik, status, 2);
    } else {
      // Reported as in the crash case, without abandoning the event.
      REPORT("WWQQLN", 2, Severity::error, "Option F not available for NOMECM<180 GeV");
    }
  } else {
    // The steering word decides for any other option; a value outside 1 to 3 runs nothing and
    // returns isel 0 with ierr 0.
    switch (WWQLSE.I(1)) {
      case 1: WWQQEM(isel, status); break;
      case 2: WWQLTV(isel, status); break;
      case 3:
        if (online()) {
          refuse(3);
        } else {
          int i4f = 0;
          if (nom > 180) {
            REPORT("WWQQLN", 3, Severity::info, "Running qqlv likelihood and four fermion selection");
            i4f = 1;
          } else {
            REPORT("WWQQLN", 6, Severity::info, "Running qqlv likelihood without 4f selection");
          }
          WWQLLK(isel, xlik, status, i4f);
        }
        break;
      default: break;
    }
  }
  // Whatever non-zero status a method gives, the caller gets 1; the original value appears only in
  // the report.
  if (status != 0) {
    REPORT("WWQQLN", 1, Severity::warning, fortran::format("Problem found in qqlv id! IERR=", fortran::I(2, status)));
    isel = 0;
    ierr = 1;
  }
  // Read after the method has run, since the selections leave the lepton type in this word.
  ilept = WWLEPT.I(1);
}

void WWQQTN(const std::string& opt, int& isel, int& ierr) {
  if (wwsel::answering()) {
    const wwsel::Answer& a = ask(wwsel::answers().qqtn, opt);
    isel = a.result, ierr = a.ierr;
    return;
  }
  isel = 0, ierr = 0;
  int status = 0;
  const std::string o = option2(opt);
  if (o[0] == 'T' || o[0] == 'C') WWTTAU(isel, status);
  else if (o[0] == 'L') WWLTAU(isel, status);
  else if (WWQTSE.I(1) == 1) WWTTAU(isel, status);
  else if (WWQTSE.I(1) == 2) WWLTAU(isel, status);
  if (status != 0) {
    REPORT("WWQQTN", 1, Severity::warning, fortran::format("Problem found in tau id! IERR=", fortran::I(2, status)));
    isel = 0;
    ierr = 1;
  }
}

void WWLNLN(int& isel, int& ierr) {
  if (wwsel::answering()) {
    const wwsel::Answer& a = ask(wwsel::answers().lnln, " ");
    isel = a.result, ierr = a.ierr;
    return;
  }
  // The channel details of WWLVLV are required arguments but are dropped here; just isel and ierr
  // go back, with the status passed on unchanged.
  int iway = 0, ipres = 0, m3j = 0;
  int32_t m2j[6] = {}, m1j[3] = {};
  WWLVLV(isel, iway, ipres, m2j, m3j, m1j, ierr);
}
