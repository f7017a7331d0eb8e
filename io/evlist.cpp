// Event lists: the *EVTFILE card and its catalogue names, reading the list
// and positioning the data unit through the event server, and the record
// hook that rebuilds the physical records the exchange-format reader
// expects from the words the server delivers.
#include <algorithm>

#include "framework/blocks.hpp"
#include "io/catalog.hpp"
#include "fortran/format.hpp"
#include "framework/framework.hpp"
#include "fortran/fstring.hpp"
#include "zebra/fz.hpp"
#include "io/io.hpp"
#include "io/detail/io_internal.hpp"
#include "kernlib/kernlib.hpp"
#include "io/list_util.hpp"
#include "fortran/units.hpp"
#include "zebra/zebra.hpp"
#include "fortran/job_state.hpp"

using fortran::I;
using namespace io;
using namespace io::lists;

namespace {

constexpr int kPhys = 8100;
constexpr int32_t kMarks[4] = {0x0123CDEF, static_cast<int32_t>(0x80708070), 0x4321ABCD,
                               static_cast<int32_t>(0x80618061)};

struct ListState {
  int kind = -1;        // 1 Monte-Carlo list, 0 data list, -1 not known yet
  int errors = 0;
  bool declared = false;
  int unit = 0;
} evl;

struct HookState {
  int fast = 0;         // fast records still to deliver
  int last = 0;         // words of the last partial record (-999 while it is built)
  int delivered = 0;
} hook;

int32_t swab(int32_t w) { return event_server().swab(w); }

// A word read list-directed as an integer.
bool integer(const std::string& w, int& v) {
  if (w.empty() || w.size() > 11) return false;
  std::size_t i = (w[0] == '+' || w[0] == '-') ? 1 : 0;
  if (i == w.size()) return false;
  long long x = 0;
  for (std::size_t k = i; k < w.size(); ++k) {
    if (w[k] < '0' || w[k] > '9') return false;
    x = x * 10 + (w[k] - '0');
  }
  if (w[0] == '-') x = -x;
  if (x < INT32_MIN || x > INT32_MAX) return false;
  v = static_cast<int>(x);
  return true;
}

std::vector<std::string> fields(const std::string& s) {
  std::vector<std::string> f;
  std::string cur;
  for (char c : s) {
    if (c == ' ' || c == ',') {
      if (!cur.empty()) f.push_back(cur);
      cur.clear();
    } else {
      cur += c;
    }
  }
  if (!cur.empty()) f.push_back(cur);
  return f;
}

}  // namespace

void io::lists::reset_evlist_state() {
  evl = ListState{};
  hook = HookState{};
}
XTAVO_JOB_RESET(io::lists::reset_evlist_state, kIo)

void QVFPOS(const int32_t* pos, int isrc) {
  DADPTR.I(1) = pos[0];
  DADPTR.I(2) = pos[1];
  DADPTR.I(3) = pos[2];
  DADPTR.I(4) = isrc;
}

void RNEVTL(int lun, int& ierr) {
  ierr = 0;
  auto end_exit = [&] {
    int32_t r = 0, e = 0, k = -1, st = 0, pos[5] = {};
    event_server().position(r, e, k, st, pos);
    if (evl.declared) FZENDI(evl.unit, "TQ");
    evl.declared = false;
    ierr = 5;
  };
  auto error_exit = [&] {
    ierr = -5;
    if (++evl.errors > RCNTRL.I(rc::kReadTry))
      REPORT("RNEVTL", 5, Severity::crash, "Too many errors in event list access. Stop before it is too late");
  };
  bool goto_request = false;
  for (;;) {
    int run = 0, event = 0, kind = evl.kind < 0 ? 0 : evl.kind;
    if (lun == CRO.I(cro::kInputUnit) && lun > 0) {
      run = RCNTRL.I(rc::kGetRun);
      event = RCNTRL.I(rc::kGetEvent);
      // No requested event left: the list among the cards has ended.
      if (run == 0 && event == 0) return end_exit();
    } else if (QVEVIA.I(1) != 0) {
      goto_request = true;
      run = QVEVIA.I(2);
      event = QVEVIA.I(3);
      kind = QVEVIA.I(4);
    } else if (lun == -99) {
      ierr = 5;
      return;
    } else {
      std::string line;
      int rc = fortran::uread_line(lun, line);
      if (rc == fortran::kIoEof) return end_exit();
      if (rc != fortran::kIoOk) {
        REPORT("RNEVTL", 2, Severity::error, fortran::format("Read error:", I(5, rc), "  on event list unit", I(3, lun)));
        return error_exit();
      }
      line = squeeze_blanks(fortran::fixed(line, 80));
      for (char& c : line)
        if (c == '\t' || c == '\r') c = ' ';
      line = squeeze_blanks(line);
      if (evl.kind < 0) {
        bool mc = fortran::upper(line).find("MC") != std::string::npos;
        evl.kind = mc ? 1 : 0;
        REPORT("RNEVTL", 1, Severity::info, mc ? "Event list for MC" : "Event list for data");
      }
      if (line.find('+') != std::string::npos) {
        REPORT("RNEVTL", 1, Severity::info, "Event list:" + line);
        continue;
      }
      if (line.empty() || line[0] == '*') continue;
      std::string head = fortran::upper(fortran::fixed(line, 4));
      if (head == "STOP" || head == "EOF " || head == "END ") return end_exit();
      std::vector<std::string> f = fields(line);
      if (f.size() < 2 || !integer(f[0], run) || !integer(f[1], event)) {
        REPORT("RNEVTL", 3, Severity::error, "Decoding error for line:" + line);
        return error_exit();
      }
      int k3 = 0;
      if (f.size() >= 3 && integer(f[2], k3)) {
        kind = k3;
      } else {
        kind = evl.kind;
        ++CRO.I(cro::kEventsRead);
        CRO.I(cro::kRun) = run;
        CRO.I(cro::kEvent) = event;
        int isel = 0;
        services.RSELRE(isel);
        if (RCNTRL.I(rc::kEventStatus) == 2) return;
        if (isel == 0) continue;
        --CRO.I(cro::kEventsRead);
      }
    }
    // 5. Ask the event server.
    int32_t r = run, e = event, k = kind, st = 0, pos[5] = {};
    event_server().position(r, e, k, st, pos);
    if (st < 0) {
      ierr = st;
      return;
    }
    if (st >= 1) {
      ierr = -33;
      if (goto_request) return;
      if (lun == CRO.I(cro::kInputUnit) && lun > 0) return;
      continue;
    }
    if (!evl.declared) {
      evl.unit = QVUNIT.I(qvunit::kListDataUnit) != 0 ? QVUNIT.I(qvunit::kListDataUnit) : 52;
      FZENDI(evl.unit, "TQ");
      FZFILE(evl.unit, kPhys, "CIXD");
      FZHOOK(evl.unit, QVFGET, 0);
      evl.declared = true;
    }
    QVFPOS(pos, -99);
    hook = HookState{};
    FZINXT(evl.unit, pos[0], pos[1]);
    ierr = 0;
    return;
  }
}

void QVFGET(int32_t* ibuf, int& irc) {
  irc = 0;
  bool new_event = IQUEST(3) == 1;
  IQUEST(1) = 0;
  IQUEST(2) = kPhys;
  int32_t& left = DADPTR.I(3);
  int off = DADPTR.I(2);
  int ip = 1, nget = 0;
  int before = left;
  if (new_event) {
    if (DADPTR.I(1) <= 0) {
      REPORT("QVFGET", 3, Severity::error, "IRECNR=0 when new event expected!!");
      IQUEST(1) = 3;
      return;
    }
    DADPTR.I(1) = 0;
    ip = off + 1;
    nget = std::min(kPhys - off, static_cast<int>(left));
    if (ip < 9) {
      REPORT("QVFGET", 4, Severity::error, fortran::format("Start of data in physical record invalid", I(10, ip)));
      IQUEST(1) = 4;
      return;
    }
    hook = HookState{};
  } else if (hook.fast > 0) {
    --hook.fast;
    ip = 1;
    nget = kPhys;
    hook.last = hook.fast == 0 ? std::max(0, static_cast<int>(left) - kPhys) : 0;
  } else {
    if (hook.last <= 0 || hook.last > kPhys) {
      REPORT("QVFGET", hook.last <= 0 ? 7 : 2, Severity::error,
             hook.last <= 0 ? "FZIN expects more records, but nothing left" : "NGET.GT. 8100 !!");
      hook = HookState{};
      IQUEST(1) = 2;
      return;
    }
    ip = 1;
    nget = hook.last;
    hook.last = -999;
  }
  nget = std::clamp(nget, 0, static_cast<int>(std::max<int32_t>(left, 0)));
  if (ip - 1 + nget > kPhys) nget = kPhys - (ip - 1);
  std::fill(ibuf, ibuf + kPhys, 0);
  int32_t nread = hook.delivered, ng = nget, istat = 0;
  if (nget > 0) event_server().words(nread, ng, ibuf + ip - 1, istat);
  if (istat != 0) {
    REPORT("QVFGET", 5, Severity::error, fortran::format("Error from CFGET (data) ", I(10, istat)));
    IQUEST(1) = istat;
    return;
  }
  left -= nget;
  hook.delivered += nget;
  if (new_event) {
    for (int k = 0; k < 4; ++k) ibuf[k] = swab(kMarks[k]);
    ibuf[4] = swab(kPhys);
    ibuf[5] = 0;
    ibuf[6] = swab(off);
    int lrl = nget > 0 ? swab(ibuf[ip - 1]) : 0;
    long long h = static_cast<long long>(off) + lrl - 8098;
    int f = 0;
    if (h >= 1) {
      long long ff = (h - 1) / kPhys + 1;
      long long d = ff * kPhys - h;
      if (d > 11 || ((d == 10 || d == 11) && static_cast<long long>(before) - lrl > 9)) --ff;
      f = static_cast<int>(std::clamp<long long>(ff, 0, 1 << 20));
    }
    ibuf[7] = swab(f);
    hook.fast = f;
    hook.last = f < 1 ? static_cast<int>(left) : 0;
    REPORT("QVFGET", 10, Severity::info,
           fortran::format("NWORDS(dad),IBUF(IP), IOFF, NFAST", I(8, before), I(8, lrl), I(8, off), I(8, f)));
  } else if (hook.last == -999) {
    ibuf[7] = 0;
    hook.last = 0;
    if (left > 0) {
      REPORT("QVFGET", 6, Severity::warning, "2 physical record needed to complete event");
      hook.last = left;
    }
  }
  int p = ip + nget;
  if (p < kPhys) {
    ibuf[p - 1] = swab(kPhys - p);
    ibuf[p] = swab(5);
  } else if (p == kPhys) {
    ibuf[kPhys - 1] = 0;
  }
}

// ---------------------------------------------------------------------------
// *EVTFILE.

void RIOEVL() {
  if (RCNTRL.I(rc::kEvtDir) == 0) {
    refuse("RIOEVL", 5, "Not enough parameters on *EVTFILE card");
    return;
  }
  std::string dir_written = word_text(rc::kEvtDir);
  std::string dir = no_blanks_upper(dir_written);
  if (!RABBRE("INPU", dir, 1)) {
    if (RABBRE("OUTP", dir, 1) || RABBRE("NEW", dir, 3)) refuse("RIOEVL", 2, "Output of Event list is not yet implemented");
    else refuse("RIOEVL", 6, "Wrong \"direction\" parameter: " + std::string(fortran::trim(dir_written)));
    return;
  }
  std::string name = squeeze_blanks(card_text(rc::kEvtName, 80));
  std::string head = fortran::upper(fortran::fixed(name, 6));
  int flags = 1 << flag::kEventList;
  int lunit = RCNTRL.I(rc::kEvtListUnit);
  if (head == "DUMMY ") {
    refuse("RIOEVL", 7, "An event list can not be dummied");
    return;
  }
  if (head == "FFREAD" || head == "INPUT ") {
    lunit = CRO.I(cro::kInputUnit);
    flags |= 1 << flag::kListInCards;
  }
  if (lunit == 0) {
    refuse("RIOEVL", 5, "Not enough parameters on *EVTFILE card");
    return;
  }
  int32_t w[fb::kWords + 1] = {};
  for (int k = fb::kText; k <= fb::kWords; ++k) w[k] = fortran::hollerith("    ");
  std::string listname = name;
  std::size_t arrow = name.find("->");
  if (arrow != std::string::npos) {
    std::string t40 = fortran::fixed(fortran::strip(name.substr(arrow + 2)), 40);
    for (int k = 0; k < 10; ++k) w[fb::kText + k] = fortran::hollerith(t40.substr(4 * k, 4));
    listname = name.substr(0, arrow);
  }
  listname = std::string(fortran::trim(listname));
  if (has_variables(listname)) {
    refuse("RIOEVL", 8, "Variable name not allowed for event lists");
    return;
  }
  if (!take_list_units("RIOEVL", lunit, "EVTL", RCNTRL.I(rc::kEvtDataUnit), 4, "Use unit 52 to read the data file", 9,
                       "Only one logical unit allowed for data", dir_written))
    return;
  for (char c : fortran::upper(word_text(rc::kEvtOpt))) {
    if (c == ' ') continue;
    if (c == 'Q') flags |= 1 << flag::kQuiet;
    else {
      refuse("RIOEVL", 10, std::string("Unknown option:") + c);
      return;
    }
  }
  w[fb::kUnit] = lunit;
  w[fb::kRecl] = 64;
  w[fb::kCount] = 1;
  w[fb::kStatus] = fortran::hollerith("OLD ");
  w[fb::kNameKind] = listname.empty() ? 0 : 1;
  w[fb::kFlags] = flags;
  std::string n80 = fortran::fixed(listname, 80);
  for (int k = 0; k < 20; ++k) w[fb::kName + k] = fortran::hollerith(n80.substr(4 * k, 4));
  append_file_bank(kInput, "IODI", w);
}

void RCATEV() { expand_catalogue_name({"RCATEV", "*EVTFILE", 479, 483, 484, RIOEVL}); }
