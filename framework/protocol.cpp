// The processor protocol: the dispatchers of the definition, initialisation,
// set-up and end phases, and the dummy list they print.
#include <algorithm>

#include "framework/blocks.hpp"
#include "kuip/cmdargs.hpp"
#include "fortran/format.hpp"
#include "framework/framework.hpp"
#include "fortran/fstring.hpp"
#include "framework/processors.hpp"
#include "framework/services.hpp"
#include "zebra/zebra.hpp"
#include "fortran/job_state.hpp"

namespace {

void reset_dummies() {
  RCDUMM.assign(256, ' ');
  RECNTL.I(kDummyLength) = 1;
}

// Report the dummy list in pieces of 36 characters.
void report_dummies(const char* routine) {
  int n = RECNTL.I(kDummyLength);
  if (n <= 1) return;
  for (int i = 1; i < n; i += 36) {
    int last = std::min(i + 35, n);
    set_rcrep("Dummies called for " + RCDUMM.substr(i - 1, last - i + 1));
    REPORT(routine, 1, Severity::info);
  }
}

// Print characters from..to of the dummy list in lines of at most 60.
void print_list(int from, int to) {
  for (int i = from; i <= to; i += 60) {
    int last = std::min(i + 59, to);
    print_line(RCDUMM.substr(i - 1, last - i + 1));
  }
}

bool card_on(int word) { return RCNTRL.I(word) > 0; }

}  // namespace

void QVIKU() {
  // The framework's command tree goes to the command library's tree, the
  // event selection's commands with it.
  qvgoku_define();
  services.define_selection_commands();
}

void QVPIKU() {
  reset_dummies();
  QVIKU();
  reset_dummies();
  proc::call("QH", proc::kIku);
  int n = RECNTL.I(kDummyLength);
  if (n <= 251) {
    RCDUMM.replace(n - 1, 3, "QV:");
    RECNTL.I(kDummyLength) = n + 3;
  }
  proc::call_each("CE CV JC CJ CZ CT SI CS CX PB EB EE EM HB HE HP MB ME TB TE PE FD SW QG US", proc::kIku);
  KUIDFM();
  services.ZBRDEF();
  services.QHBROW();
}

void RPDUMM() {
  int n = RECNTL.I(kDummyLength);
  if (n < 2) return;
  int i1 = fortran::index(RCDUMM.substr(0, n), "QV:") - 1;
  if (i1 > 2) {
    print_line("Dummies called from QHIKU:");
    print_list(1, i1);
  }
  int j = i1 + 4;
  if (j + 3 <= n) {
    print_line("Dummies called from QVPIKU:");
    print_list(j, n);
  }
}

void QVPINI() {
  reset_dummies();
  for (int k = 1; k <= 8; ++k) CRVER.I(k) = 0;
  RBKTMP();
  RBKSTA();
  REINIT();
  RGINIT();
  QVINIT();
  proc::call_each("QH ON TT TR FI SC CV", proc::kInit);
  bool online = false;
  QVUPON(online);
  if (!online) CUINIT();
  proc::call_each("JC CZ CT DX CX SI CS TB PB EB PE TE EE EM HB HE HP HM MB ME MM FD SW LM CE DD QG LL LA US QW QO DC SU OP",
                  proc::kInit);
  services.QVCHIN();
  proc::call_each("ID PX BT MT GC HI WW", proc::kInit);
  report_dummies("QVPINI");
}

void QVPSET() {
  services.RIOSET();
  services.RSLSET();
  RBKRCO();
  RFLSET();
  RCASET("MAIN");
  auto on = [](const char* c) { return present(c); };
  using proc::kSetr;
  proc::call_present("QO TT TR FI", kSetr);
  if (card_on(rc::kScBat)) proc::call("SC", kSetr);
  proc::call_present("CV JC CZ CT DX CX SI CS TB PB EB TE PE EE EM HB HM HE HP MB ME MM FD SW LM CE DD QG", kSetr);
  if (on("LL")) {
    int lqgc = RCLINK.I(lk::kQGC);
    bool qgc_set = lqgc > 0 && IQ(lqgc + 1) != 0;
    if (card_on(rc::kLlBat) || (qgc_set && RCNTRL.I(rc::kUpdate) == 1)) proc::call("LL", kSetr);
  }
  proc::call_present("DC", kSetr);
  if (card_on(rc::kLaBat) && on("LA")) proc::call("LA", kSetr);
  proc::call_present("QH ID GC HI WW", kSetr);
  proc::call("US", kSetr);
  proc::call_present("ON", kSetr);
}

void RCALLC() {
  using proc::kCalr;
  proc::call_present("TT FI", kCalr);
  if (card_on(rc::kScBat)) proc::call("SC", kCalr);
  proc::call_present("CV JC CZ DX SI TB TE PB EB PE EE", kCalr);
  if (present("HB") || present("HE")) proc::call_each("HT HS", kCalr);
  proc::call_present("HP MB ME FD SW", kCalr);
}

void QVPFNE() {
  auto on = [](const char* c) { return present(c); };
  using proc::kFin;
  reset_dummies();
  proc::call_present("ON", kFin);
  QVFIN();
  proc::call_present("QH TT TR FI", kFin);
  if (card_on(rc::kScBat)) proc::call("SC", kFin);
  proc::call_present("CV JC CZ CT DX CX SI CS TB PB EB PE TE EE EM HB HE HP HM MB ME MM FD SW LM CE DD DC QG", kFin);
  if (on("LL") && (RCNTRL.I(rc::kUpdate) == 1 || card_on(rc::kLlBat))) proc::call("LL", kFin);
  if (card_on(rc::kLaBat) && on("LA")) proc::call("LA", kFin);
  proc::call_present("GC HI WW", kFin);
  proc::call("US", kFin);
  report_dummies("QVPFIN");
}
