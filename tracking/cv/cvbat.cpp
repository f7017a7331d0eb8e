// The CV frame: the process table, the event entry and its sequencer, the
// stop mechanism, the drop of the event banks and the job end.
#include "tracking/cv/detail/cvtrack.hpp"
#include "tracking/cv/detail/cvutil.hpp"
#include "fortran/job_state.hpp"

namespace {

using namespace cv::detail;

void user_first() {
  CVIUSE();
  CVICUT(&CVFFRD.I(cvf::CVUCUTS), &CVUCOM.R(1), &CVUCOM.I(69), &CVUCOM.R(35));
}

const cv::Process kProcesses[15] = {
    {"", nullptr, nullptr, nullptr},
    {"HITS", CVHITS, nullptr, nullptr},
    {"PATR", CVPATR, nullptr, nullptr},
    {"MATC", CVMATC, nullptr, nullptr},
    {"USER", CVUSER, user_first, CVFUSE},
    {"DUMR", CVDUMR, nullptr, nullptr},
    {"DUMH", CVDUMH, nullptr, nullptr},
    {"DUMT", CVDUMT, nullptr, nullptr},
    {"HIST", CVHIST, CVIHIS, CVFHIS},
    {"MONI", CVMONI, CVIMON, CVFMON},
    {"ANAL", CVANAL, CVIANA, CVFANA},
    {"CAUP", CVCAUP, CVICAU, CVFCAU},
    {"TCOR", CVTCOR, nullptr, nullptr},
    {"ZRLT", CVZRLT, nullptr, nullptr},
    {"BUNC", CVBUNC, nullptr, nullptr},
};
cv::Process gProcesses[15] = {};
bool gFilled = false;

cv::Process* table() {
  if (!gFilled) cv::reset_processes();
  return gProcesses;
}

// The process holding position p, 0 when none.
int holder(int p) {
  int lc = LCVC();
  for (int k = 1; k <= 14 && k <= nd(lc); ++k) {
    int w = IQ(lc + k);
    if (w % 100 == p || (w / 100) % 100 == p || (w / 10000) % 100 == p || (w / 1000000) % 100 == p) return k;
  }
  return 0;
}

// The position walk: fn(k) for each process visited; fn returns false to stop.
template <typename Fn>
void walk(Fn fn) {
  for (int p = 1; p <= 80; ++p) {
    int k = holder(p);
    if (k == 0 || !fn(k)) return;
  }
}

int kill_code() {
  int lcv = LCV();
  return live(lcv) && nd(lcv) >= 1 ? IQ(lcv + 1) : 0;
}

}  // namespace

cv::Process* cv::processes() { return table(); }
void cv::reset_processes() {
  for (int k = 0; k < 15; ++k) gProcesses[k] = kProcesses[k];
  gFilled = true;
}
XTAVO_JOB_RESET(cv::reset_processes, kProcessor)

void cv::reset_state() {
  gState = State{};
  cv::detail::reset_dumt();
}
XTAVO_JOB_RESET(cv::reset_state, kProcessor)

void CVBAT() {
  int ierr = 1;
  CVBINI(ierr);
  if (ierr == 0) CVBALL();
}

void CVBINI(int& ierr) {
  ierr = 1;
  if (!gState.bini_done) {
    if (LCVC() <= 0) {
      report("CVBINI", 3, Severity::error, "CV constants structure screwed up");
      CVKILL(2);
      return;
    }
    walk([](int k) {
      if (table()[k].first) table()[k].first();
      return true;
    });
    gState.bini_done = true;
  }
  int lcd = RCLINK.I(lk::kCD);
  if (!live(lcd)) {
    report("CVBINI", 1, Severity::error, "CD bank does not exist");
    CVKILL(2);
    return;
  }
  LCV() = link(lcd, 1);
  if (LCV() == 0) {
    MZBOOK(ixevent(), LCV(), RCLINK.I(lk::kCD), -1, "CV  ", 3, 3, 3, CVZBIO.I(1), 0);
  } else {
    L(cvl::LCVHT) = link(LCV(), 1);
    L(cvl::LCVTT) = link(LCV(), 2);
  }
  int lda = RCLINK.I(lk::kDA);
  if (live(lda)) {
    L(cvl::LCVRA) = link(lda, 1);
    ierr = 0;
    return;
  }
  report("CVBINI", 2, Severity::error, "DA bank does not exist");
  CVKILL(2);
}

void CVBALL() {
  if (LCVC() <= 0) {
    report("CVBALL", 1, Severity::error, "CV Constants bank structure screwed up");
    CVKILL(2);
    return;
  }
  bool stopped = false;
  walk([&](int k) {
    if (table()[k].event) table()[k].event();
    if (kill_code() != 0) {
      stopped = true;
      return false;
    }
    return true;
  });
  if (!stopped && CRO.I(cro::kDebug) >= 1) CVDUMB();
}

void CVKILL(int code) {
  int lcv = LCV();
  if (live(lcv) && nd(lcv) >= 1) IQ(lcv + 1) = code;
  if (code >= 2) report("CVKILL", 1, Severity::warning, "Stop CV processing for this event");
}

void CVDROP() {
  if (CRO.I(cro::kInteractive) == 1) return;
  int lcd = RCLINK.I(lk::kCD);
  LCV() = live(lcd) ? link(lcd, 1) : 0;
  if (LCV() <= 0) return;
  bool hits = false, tracks = false;
  for (int k = 0; k < 10; ++k) {
    std::string w = text4(CVFFRD.I(cvf::CVKEEP + k));
    if (w == "ALL ") return;
    if (w == "HITS") hits = true;
    if (w == "TRKS") tracks = true;
  }
  if (!hits) {
    int lht = link(LCV(), 1);
    if (lht > 0) MZDROP(ixstor(), lht, " ");
    L(cvl::LCVHT) = 0;
  }
  if (!tracks) {
    int ltt = link(LCV(), 2);
    if (ltt > 0) MZDROP(ixstor(), ltt, " ");
    for (int w : {cvl::LCVTT, cvl::LCVTF, cvl::LCVTA, cvl::LCVTZ}) L(w) = 0;
  }
}

void CVFIN() {
  if (LCVC() <= 0) {
    report("CVFIN", 1, Severity::error, "CV constants structure screwed up");
    CVKILL(2);
    return;
  }
  walk([](int k) {
    if (table()[k].last) table()[k].last();
    return true;
  });
}

void CVSETR() {
  CVSCRO();
  CVSFFO();
  int level = zebra::bank::int_part(CVFFRD.R(cvf::CVDUMO));
  if (level > 0) CVDUMO(level);
}

// The user's own code of process USER goes here.
void CVUSER() {}
void CVIUSE() {}
void CVFUSE() {}
