// Start-up, stores and shut-down: the main control routine, the store
// set-up, the card-file locator, the recovery point and the job end.
#include <cstdio>
#include <cstdlib>

#include "framework/blocks.hpp"
#include "kuip/cmdargs.hpp"
#include "ffread/ffread.hpp"
#include "fortran/format.hpp"
#include "fortran/job_state.hpp"
#include "framework/framework.hpp"
#include "fortran/fstring.hpp"
#include "hbook/hbook.hpp"
#include "framework/iohd.hpp"
#include "kernlib/kernlib.hpp"
#include "kuip/kuip.hpp"
#include "framework/services.hpp"
#include "fortran/units.hpp"
#include "zebra/zebra.hpp"

namespace {

int g_stop_status = 0;  // set when the start-up cannot go on

void banner() {
  const std::string indent(5, ' ');
  const std::string stars(51, '*');
  const std::string empty = "*" + std::string(49, ' ') + "*";
  print_line(indent + stars, 2);
  print_line(indent + empty);
  print_line(indent + "*          W E L C O M E  to  T A V O             *");
  print_line(indent + empty);
  print_line(indent + "*       The ZELM reconstruction program           *");
  print_line(indent + fortran::format("*      Version ", fortran::I(3, CRVER.I(1)), "/", fortran::I(2, CRVER.I(2)),
                                      " Modified on ", fortran::I(6, CRVER.I(4)), fortran::X(10), "*"));
  print_line(indent + empty);
  print_line(indent + stars, 0, 2);
}

// Version words of the framework's group from its banner, for the welcome.
void banner_version() {
  enter_version(kTavoBanner, 1);
  CRVER.I(4) = 990413;
}

}  // namespace

void framework::set_store_sizes() {
  GCBANK.I(gcbank::NZEBRA) = gcbank::kNzebraDefault;  // 4,999,000 of 5,000,000 words
  PAWC.I(kPawcNwpaw) = 200000;
  PAWC.I(kPawcKuip) = 10000;
  REBANK.I(1) = 40900;
}

namespace {
bool stores_open = false;
void forget_start_up() {
  stores_open = false;
  g_stop_status = 0;
}
}  // namespace
XTAVO_JOB_RESET(forget_start_up, kFramework)

void framework::reset_job() { fortran::reset_job_state(); }

void framework::open_stores() {
  stores_open = true;
  set_store_sizes();
  QVPPAK();
  CRO.I(cro::kPrintUnit) = 6;
}

void framework::open_stores_and_messages() {
  if (stores_open) return;
  open_stores();
  REINIT();
  // Crash and fatal messages report and go on, as after initialisation.
  ZSTATE.I(zstate::NQPHAS) = -2;
}

void framework::prepare_job() {
  open_stores();
  RBKTMP();
  RBKSTA();
  REINIT();
  QVINIT();
  RBKRCO();
}

int exit_status(int end_status) {
  if (end_status == 0 || (end_status >= 2 && end_status <= 9)) return end_status;
  return 99;
}

void QVPPAK() {
  // The store library's user exits are the framework's.
  zebra::user_exits().ztelus = ZTELUS;
  zebra::user_exits().qnext = QNEXT;
  zebra::user_exits().zend = ZEND;
  MZEBRA(-3);
  int nzebra = GCBANK.I(gcbank::NZEBRA);
  MZSTOR(GCBANK.I(gcbank::IXSTOR), "/GCBANK/", ".", GCBANK.I(gcbank::FENDQ), GCBANK.I(gcbank::LMAIN),
         GCBANK.I(gcbank::LR1), GCBANK.I(gcbank::WS), LQ(nzebra / 3), LQ(nzebra - 10));
  int ixstor = GCBANK.I(gcbank::IXSTOR);
  int nwmax = nzebra * 8 / 10;
  MZDIV(ixstor, QVBANK.I(qvbank::kConstants), "R_CONSTA", 2000, nwmax, "LRC");
  GCBANK.I(gcbank::IXCONS) = ixcons();
  MZDIV(ixstor, QVBANK.I(qvbank::kStatistics), "R_STATIS", 2000, nwmax, "LRC");
  MZDIV(ixstor, QOBANK.I(1), "R_VNCAL", 2000, nwmax, "LR");
  QVBANK.I(qvbank::kEvent) = ixstor + 2;
  GCBANK.I(gcbank::IXDIV) = ixevent();
  MZXREF(ixevent(), ixstor + 22, "C");
  MZXREF(ixstat(), ixstor + 22, "C");
  MZXREF(ixcons(), ixstor + 22, "C");
  MZLINK(ixstor, "/RCLINK/", RCLINK.I(lk::kREV), RCLINK.I(lk::kFirstRef), RCLINK.I(lk::kLast));
  MZLINK(ixstor, "/QVSLNK/", QVSLNK.I(1), QVSLNK.I(1), QVSLNK.I(5));
  MZWORK(ixstor, GCBANK.I(gcbank::WS), GCBANK.I(gcbank::WS + 7999), 0);
  HLIMIT(-PAWC.I(kPawcNwpaw));
  HCDIR("//PAWC", " ");
  FFINIT(15000);
  int u = 0;
  FFGET("LINP", u);
  CRO.I(cro::kInputUnit) = u;
  FFGET("LOUT", u);
  CRO.I(cro::kPrintUnit) = u;
  FFSET("SIZE", 12);
  FFUSET([](int32_t* key) { services.RFUSER(key); });
}

void USINIT() {
  FFSET("LINP", 4);
  std::string file;
  if (fortran::uexists("fort.4")) {
    file = "fort.4";
  } else {
    // The installation's path in full: a cut one would name no file.
    const char* x = std::getenv("XTAVO");
    std::string top(fortran::trim(x ? x : ""));
    for (const char* sub : {"/data/fort.4", "/runit/fort.4"}) {
      if (fortran::uexists(top + sub)) {
        file = top + sub;
        break;
      }
    }
  }
  if (!file.empty() &&
      fortran::uopen(4, {.file = file, .status = fortran::FileStatus::Old, .action = fortran::FileAction::Read}) ==
          fortran::kIoOk) {
    fortran::uwrite_line(6, " Take FFREAD cards from: " + fortran::fixed(file, 255));
    return;
  }
  fortran::uwrite_line(6, " Cant find fort.4 with FFREAD cards");
  fortran::uwrite_line(6, " xtavo will not run");
  // Where it looked, and what names the installation.
  const char* x = std::getenv("XTAVO");
  const std::string top(fortran::trim(x ? x : ""));
  fortran::uwrite_line(6, " Looked for fort.4 in the working directory, then in $XTAVO/data and $XTAVO/runit;");
  fortran::uwrite_line(6, top.empty() ? " XTAVO, the folder of the installation, is not set"
                                      : " XTAVO, the folder of the installation, is " + top);
}

void RCNTLI() {
  framework::start_up();
  QNEXTE();
}

void framework::start_up() {
  CRO.I(cro::kInteractive) = 1;
  QVPPAK();
  KUINIT(PAWC.I(kPawcKuip));
  VECDEF();
  QVPIKU();
  KUINIM("XTavo++");
  RPDUMM();
  banner_version();
  banner();
  QVPINI();
  print_line("      ==> Type your FFREAD data cards (LIST,TRIG,..)", 1);
  print_line("      ==> Last data card must be STOP", 0, 1);
  FFGO();
  QVPSET();
  KUEXEC("EXEC TAVO");
  ZPHASE(0);
  // The event division's memory taken now: the session's size stays what
  // it is after the first events.
  zebra::claim_division_reach(QVBANK.I(qvbank::kEvent));
  float t = 0;
  TIMEX(t);
  RCNTRL.R(rc::kStartupTime) = t;
  if (g_stop_status != 0) {
    RCNTRL.I(rc::kEndStatus) = g_stop_status;
    ZEND();
  }
  print_line("      ==> TAVO now ready , You can type your commands", 1, 1);
}

void framework::stop_after_startup(int status) { g_stop_status = status; }

void QNEXT() {
  KUEXEC("exec xtavo_panel");
  services.KUWHAM("XTavo++");
  ZEND();
}

namespace {

bool g_closing = false;  // the streams are being closed (job end or stop)

// The end of the process once the streams are closed: every unit closed,
// everything written out, no destructors of the display's objects, whose
// owners are already gone.
[[noreturn]] void end_process(int status) {
  fortran::uclose_all();
  fortran::uflush_all();
  std::fflush(nullptr);
  std::_Exit(status);
}

// The closing of the job end: the output streams, the input stream, the
// calibration database and its files, the histogram file.
void close_streams() {
  g_closing = true;
  services.RCLOSO();
  while (io::first(io::kInput) > 0) {
    int32_t& lfile = io::chain(io::kInput);
    const int32_t l = lfile;
    if (IQ(lfile + io::fb::kOpen) > 0) services.RCLSIO(lfile, 1);
    // a bank the close left in place (no I/O package) goes as a closed one
    if (io::first(io::kInput) == l) MZDROP(GCBANK.I(gcbank::IXSTOR), io::chain(io::kInput), ".");
  }
  services.RCLOSC();
  if (io::first(io::kHisto) > 0) {
    HCDIR("//PAWC", " ");
    HCDIR("//HISTO", " ");
    int icycle = 0;
    HROUT(0, icycle, "NT");
    HREND("HISTO");
  }
}

}  // namespace

void ZEND() {
  ZPHASE(-3);
  ZSTATE.I(zstate::NQPHAS) = -3;
  QVPFIN();
  end_process(exit_status(framework::final_end_status()));
}

void QVPFIN() {
  RCDUMM.assign(256, ' ');
  RECNTL.I(kDummyLength) = 1;
  QVPFNE();
  close_streams();
}

void framework::stop_job(int stop_code) {
  if (!g_closing) {
    ZPHASE(-3);
    ZSTATE.I(zstate::NQPHAS) = -3;
    close_streams();
  }
  end_process(stop_code & 0xff);
}
