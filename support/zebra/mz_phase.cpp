// Phases, the trouble call, the fatal path and the recovery entry.
#include <algorithm>

#include "kernlib/kernlib.hpp"
#include "zebra/detail/mz_internal.hpp"

using namespace zebra::detail;

namespace zebra {
UserExits& user_exits() {
  static UserExits u;
  return u;
}
}  // namespace zebra

void ZPHASE(int JPH) {
  int& ph = ZSTATE.I(zstate::NQPHAS);
  if (JPH >= 0) {
    if (ph < 0) return;  // no way back from termination
    ph = std::max(JPH, 1);
    return;
  }
  ph = JPH;
  if (JPH <= -2) {
    // Squeeze the system divisions; the user divisions are left to the job end.
    for (int n = 0; n < kMaxStores; ++n) {
      Store& s = store(n);
      if (!s.exists) continue;
      if (s.div[s.sysdiv].dead > 0) collect(s, 1u << (s.sysdiv - 1), 0);
    }
  }
}

void ZTELL(int ID, int IFLAG) {
  ZTELLC.I(1) = ID;
  int mode = IFLAG;
  if (ID == 19 || ID == 61 || ID == 62) mode = std::max(mode, 2);
  ZTELLC.I(2) = mode;
  call_ztelus();
  mode = std::max(ZTELLC.I(2), IFLAG);
  switch (mode) {
    case 0:
      return;
    case 1:
      if (ZSTATE.I(zstate::NQPHAS) > 0) throw zebra::Recovery{ID};
      [[fallthrough]];
    case 2:
      ZFATAM("EXIT VIA ZTELL.");
      break;
    default:
      ZSTATE.I(zstate::NQPHAS) = -2;
      call_zend();
      break;
  }
  ABEND();
}

void ZFATAL() {
  static int reentries = 0;
  if (ZSTATE.I(zstate::NQERR) != 0) {
    if (++reentries <= 3) print_line(" !!!!! ZFATAL re-entered, job stopped");
    fortran::uflush_all();
    ABEND();
  }
  ZSTATE.I(zstate::NQERR) = 1;
  print_line(" !!!!! ZFATAL called");
  std::string line = "       IQUEST(11..16) =";
  for (int i = 11; i <= 16; ++i) line += fortran::format(fortran::I(11, IQUEST(i)));
  print_line(line);
  ZABEND();
  ABEND();
}

void ZFATAM(std::string_view MSG) {
  print_line(" !!!!! ZFATAM.  " + std::string(MSG.substr(0, 30)));
  ZFATAL();
}

void ZABEND() {
  fortran::uflush_all();
  if (ZSTATE.I(zstate::NQPHAS) <= 0) ABEND();
  ZSTATE.I(zstate::NQPHAS) = -2;
  call_zend();
  ABEND();
}

bool zebra::recovery_point(const std::function<void()>& work) {
  try {
    work();
    return true;
  } catch (const zebra::Recovery&) {
    // The event was abandoned; the work that read it ends here.
    return false;
  }
}

void QNEXTE() {
  for (;;) {
    try {
      call_qnext();
      return;
    } catch (const zebra::Recovery&) {
      // The event was abandoned; QNEXT is entered again.
    }
  }
}
