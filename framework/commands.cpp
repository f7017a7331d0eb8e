// The framework's interactive commands: reading, skipping, going to an
// event, processing on and off, writing, rewinding and store inspection.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "framework/blocks.hpp"
#include "kuip/cmdargs.hpp"
#include "fortran/format.hpp"
#include "framework/framework.hpp"
#include "fortran/fstring.hpp"
#include "zebra/fz.hpp"
#include "fortran/hollerith.hpp"
#include "framework/iohd.hpp"
#include "kuip/kuip.hpp"
#include "framework/services.hpp"
#include "fortran/units.hpp"
#include "zebra/zebra.hpp"
#include "fortran/job_state.hpp"

namespace {

struct State {
  bool processing = false;
  bool first_call = true;
  int hotline_run = -1;
  bool goto_found = true;
} g_cmd;

// Counts and event numbers of the event commands are 0 or more.
bool refuse_negative(std::initializer_list<int> numbers) {
  for (int v : numbers)
    if (v < 0) {
      print_line(" *** Negative count or event number refused ***");
      return true;
    }
  return false;
}

int first_input_unit() {
  int l = io::first(io::kInput);
  return l > 0 ? IQ(l + io::fb::kUnit) : 0;
}

// Reads or processes the events of the current range; false when no event
// came (said unless quiet).
bool range_run(int nproc, bool quiet = false) {
  // Past the last input file the reader would end the job: say so instead.
  bool got = false;
  if (g_cmd.processing) {
    // An event came when the reading did not end before it.
    if (qv_input_left()) {
      QVEVNT();
      got = RCNTRL.I(rc::kEventStatus) != 2 || RCLINK.I(lk::kREV) > 0;
    }
  } else if (nproc > 1) {
    print_line(" *** Process flag not on, select it first ***");
    print_line(" ***        with PROCESS ON               ***");
    return false;
  } else if (!qv_input_left() || !qv_read_record()) {
    if (!quiet) print_line(" *** Could not get requested event ***");
  } else {
    got = true;
    qv_swap_silicon();
    qv_say_record();
    services.note_raw_event();
    // The Monte-Carlo truth of the event, expanded for the display.
    int lrev = RCLINK.I(lk::kREV);
    int lex = lrev > 0 ? LQ(lrev - 1) : 0;
    int lmc = lex > 0 && IQ(lex - 2) >= 2 ? LQ(lex - 2) : 0;
    int ltree = lmc > 0 && IQ(lmc - 2) >= 1 ? LQ(lmc - 1) : 0;
    if (ltree > 0) {
      if (IQ(ltree - 2) >= 1 && LQ(ltree - 1) > 0) services.QVEXTR(ixevent(), LQ(ltree - 1), "Expanded Tree");
      if (IQ(ltree - 2) >= 2 && LQ(ltree - 2) > 0) services.QVEXJE(ixevent(), LQ(ltree - 2), "Expansion of Jets");
    }
  }
  RCNTRL.I(rc::kRequestRun) = 0;
  return got;
}

// The next read starts at the beginning of the input file; after the end
// of the input, the file that ended is read again. The count of events read
// goes back with the file, so that a record's count (and the cards' record
// range) is the same at every reading of the file.
void rewind_input() {
  int start = services.count_at_file_start();
  if (io::first(io::kInput) > 0)
    FZENDI(first_input_unit(), "IQ");
  else
    services.reopen_input();
  if (start < 0) start = services.count_at_file_start();
  if (start >= 0) CRO.I(cro::kEventsRead) = start;
}

void event_request(int nproc) {
  if (RCNTRL.I(rc::kRequestEvent) < 0) {
    QVEVIA.I(1) = 0;
    return;
  }
  QVEVIA.I(1) = 1;
  if (RCNTRL.I(rc::kRequestRun) == 0 && CRO.I(cro::kRun) == 0)
    print_line(" *** You will get the latest data-taking run ***");
  RCNTRL.I(rc::kSearchRun) = 9999999;
  RCNTRL.I(rc::kSearchEvent) = 9999999;
  RCNTRL.I(rc::kTrigLast) = CRO.I(cro::kEventsRead) + 1;
  QVEVIA.I(2) = RCNTRL.I(rc::kRequestRun);
  QVEVIA.I(3) = RCNTRL.I(rc::kRequestEvent);
  range_run(nproc);
}

framework::CardSelection g_cards;

// The events of a TRIG, GET or SKIP command within the card selection: pass
// over `skip` of them, then read (process) `count`, one a read, until the
// selection or the input ends.
void card_run(int skip, int count) {
  if (!g_cmd.processing && count > 1) {
    range_run(count);
    return;
  }
  for (int k = 0; k < std::max(count, 1); ++k) {
    framework::card_select_next(k == 0 ? skip : 0);
    RCNTRL.I(rc::kEventStatus) = 0;
    const bool got = range_run(1);
    if (!got || RCNTRL.I(rc::kEventStatus) == 2 || io::first(io::kInput) <= 0) break;
  }
  g_cards.pass = 0;
}

// A bank of the event store by its identifier and number.
int find_bank(const std::string& idh, int idn) {
  int32_t h = fortran::hollerith(idh);
  return LZFID(ixevent(), h, idn, 0);
}

}  // namespace

void QVGOKU() {
  RCNTRL.I(rc::kEventStatus) = 0;
  std::string name(32, ' ');
  int n = 0;
  KUPATL(name, n);
  std::string c = fortran::upper(name);
  auto is = [&](const char* p) { return c.compare(0, std::strlen(p), p) == 0; };

  bool nofile = QVUNIT.I(qvunit::kEventListMode) != 0 && first_input_unit() == CRO.I(cro::kInputUnit);
  if (nofile) {
    if (is("SK") || is("REW") || is("PR")) {
      print_line(" Command " + fortran::fixed(name, 32) + " is invalid with NOFILE");
      return;
    }
    if (g_cmd.first_call && is("TRI")) {
      g_cmd.first_call = false;
      std::string text;
      int v = 0;
      if (fortran::uread_line(CRO.I(cro::kInputUnit), text) == fortran::kIoOk) v = std::atoi(text.c_str());
      g_cmd.hotline_run = v;
    }
  }

  auto geti = [&](int k, int def) {
    if (n < k) return def;
    int32_t v = def;
    KUGETI(v);
    return static_cast<int>(v);
  };

  int nread = CRO.I(cro::kEventsRead);
  if (is("TRI") || is("GET")) {
    int nproc = geti(1, 1);
    if (refuse_negative({nproc})) return;
    // GET applies the selection to the next event; a selection switched on
    // for every event stays on.
    if (is("GET") && RCNTRL.I(rc::kGetSelection) == 0) RCNTRL.I(rc::kGetSelection) = 1;
    if (!nofile && g_cards.any() && nproc > 0) {
      card_run(0, nproc);
    } else if (!nofile) {
      RCNTRL.I(rc::kTrigFirst) = nread + 1;
      // The next event is read whatever the count to process (TRIG 0 gets
      // it, as SKIP 5 0 gets the sixth): none is read and dropped.
      RCNTRL.I(rc::kTrigLast) = nread + std::max(nproc, 1);
      RCNTRL.I(rc::kTrigStep) = 1;
      RCNTRL.I(rc::kRequestRun) = 0;
      range_run(nproc);
    } else {
      if (RCNTRL.I(rc::kRequestRun) == 0 && std::abs(g_cmd.hotline_run) > 1) RCNTRL.I(rc::kRequestRun) = -std::abs(g_cmd.hotline_run);
      RCNTRL.I(rc::kRequestEvent) = 0;
      event_request(nproc);
    }
  } else if (is("SK")) {
    int nskip = geti(1, 1);
    int nproc = geti(2, 1);
    if (refuse_negative({nskip, nproc})) return;
    if (g_cards.any()) {
      card_run(nskip, nproc);
      return;
    }
    RCNTRL.I(rc::kTrigFirst) = nread + nskip + 1;
    // The event after the skipped ones is read whatever the count to
    // process (SKIP 5 0 gets the sixth).
    RCNTRL.I(rc::kTrigLast) = nread + nskip + std::max(nproc, 1);
    RCNTRL.I(rc::kTrigStep) = 1;
    RCNTRL.I(rc::kRequestRun) = 0;
    range_run(nproc);
  } else if (is("GO")) {
    g_cmd.goto_found = true;
    int ev = geti(1, 0);
    int run = geti(2, 0);
    if (refuse_negative({ev, run})) {
      QVEVIA.I(1) = 0;
      return;
    }
    std::string opt(8, ' ');
    int len = 0;
    if (n >= 3) KUGETC(opt, len);
    else opt = "CURRENT ";
    RCNTRL.I(rc::kRequestEvent) = ev;
    RCNTRL.I(rc::kRequestRun) = run;
    std::string o4 = opt.substr(0, 4);
    QVEVIA.I(4) = 0;
    if (o4 == "MCAR") QVEVIA.I(4) = 1;
    if (o4 == "HOTL") RCNTRL.I(rc::kRequestRun) = -std::abs(run);
    if (o4 == "CURR" && run != 0 && !nofile) {
      // Searched from the current event on, then, when the input has it
      // not there, from the start of the file: an earlier event is found
      // without a REWIND.
      // An event the file lacks leaves the input where it was: the event
      // on show is read again and the next read gives the one after it.
      auto search = [&](int last, bool quiet) {
        RCNTRL.I(rc::kTrigLast) = last;
        RCNTRL.I(rc::kSearchRun) = run;
        RCNTRL.I(rc::kSearchEvent) = ev;
        RCNTRL.I(rc::kRequestRun) = run;
        return range_run(1, quiet);
      };
      const bool kept = services.keep_input_place();
      g_cards.quiet_end = true;
      g_cmd.goto_found = search(nread, true);
      g_cards.quiet_end = false;
      if (!g_cmd.goto_found) {
        rewind_input();
        RCNTRL.I(rc::kEventStatus) = 0;
        g_cmd.goto_found = search(CRO.I(cro::kEventsRead), false);
      }
      if (!g_cmd.goto_found && kept) {
        RCNTRL.I(rc::kEventStatus) = 0;
        if (services.input_back(true)) {
          const int again = CRO.I(cro::kEventsRead) + 1;
          RCNTRL.I(rc::kTrigFirst) = again;
          RCNTRL.I(rc::kTrigLast) = again;
          RCNTRL.I(rc::kTrigStep) = 1;
          range_run(1, true);
        }
        services.input_back(false);
        CRO.I(cro::kEventsRead) = nread;
        RCNTRL.I(rc::kEventStatus) = 0;
      }
    } else {
      event_request(1);
    }
  } else if (is("PR")) {
    std::string opt(4, ' ');
    int len = 0;
    if (n >= 1) KUGETC(opt, len);
    else opt = "ON  ";
    // Another word than ON or OFF is refused: the switch stays as it was.
    if (opt.compare(0, 2, "ON") != 0 && opt.compare(0, 2, "OF") != 0) {
      print_line(" *** PROCESS " + std::string(fortran::trim(opt)) + ": the option is ON or OFF; processing stays " +
           (g_cmd.processing ? "on" : "off") + " ***");
      return;
    }
    g_cmd.processing = opt.compare(0, 2, "ON") == 0;
  } else if (is("RIO")) {
    int lun = geti(1, 0);
    int isel = geti(2, 0);
    services.RIOSEL(lun, isel);
  } else if (is("QVW")) {
    // A read that ended at the end of the selection left no event.
    if (g_cards.ended) {
      print_line(" *** All selected events have been read: no event to write ***");
      return;
    }
    // The typed command says where the event went.
    std::vector<std::pair<int, long>> outputs;
    for (int link : {io::kOutput, io::kProd, io::kScan, io::kDdst, io::kDst})
      for (int l = io::first(link); l > 0; l = LQ(l)) {
        const int unit = IQ(l + io::fb::kUnit);
        outputs.emplace_back(unit, zebra::fz::records_written(unit));
      }
    // An event abandoned after a fatal message went out then (said once).
    if (framework::abandoned_event_written()) {
      services.QVWOUT();
      return;
    }
    services.QVWOUT();
    std::string units;
    int n = 0;
    for (const auto& [unit, before] : outputs)
      if (zebra::fz::records_written(unit) > std::max(before, 0L))  // a writer starts with its first record
        units += (n++ ? ", " : " ") + std::to_string(unit);
    if (n == 0)
      print_line(" *** The event was written to no output ***");
    else
      print_line(fortran::format(" *** Run", fortran::I(6, CRO.I(cro::kRun)), " event", fortran::I(8, CRO.I(cro::kEvent)),
                           " written on unit") + (n > 1 ? "s" : "") + units + " ***");
  } else if (is("QVB")) {
    if (RCLINK.I(lk::kREV) <= 0)
      print_line(" *** No d/s , useless to CALL QVPBAT  ***");
    else QVPBAT();
  } else if (is("QVS") || is("DZSU") || is("DZSH")) {
    std::string idh(4, ' ');
    int len = 0;
    if (n >= 1) KUGETC(idh, len);
    int idn = geti(2, 0);
    std::string opt = "BLV ";
    if (is("DZSH") && n >= 3) {
      opt.assign(4, ' ');
      KUGETC(opt, len);
    }
    int l = find_bank(idh, idn);
    if (l <= 0) {
      print_line(" *** Bank not found ***");
    } else if (is("QVS")) {
      int nb, nd, nl, nt;
      QVSIZE(l, idh, nb, nd, nl, nt);
    } else if (is("DZSU")) {
      DZSURV("DZSURV", GCBANK.I(gcbank::IXSTOR), l);
    } else {
      DZSHOW("DZSHOW", GCBANK.I(gcbank::IXSTOR), l, opt, 0, 0, 0, 0);
    }
  } else if (is("DZSN")) {
    DZSNAP("DZSNAP", ixevent(), "M");
  } else if (is("DZV")) {
    DZVERI("DZVERI", ixevent(), "CLSU");
  } else if (is("QVT")) {
    services.RPTREE(geti(1, 0));
  } else if (is("REW")) {
    rewind_input();
  } else if (is("CON")) {
    RCNTRL.I(rc::kConstant) = geti(1, 1);
  } else if (is("SC")) {
    RCNTRL.I(rc::kScan) = geti(1, 1);
  } else if (is("NOD")) {
    int f = geti(1, 0);
    RCNTRL.I(rc::kDropSwitch) = f;
    RCNTRL.I(rc::kNoDrop) = f == 0 ? 1 : 0;
  } else if (is("EVF")) {
    int ev = geti(1, 0);
    int run = geti(2, 0);
    if (refuse_negative({ev, run})) {
      QVEVIA.I(1) = 0;
      return;
    }
    if (n >= 1) RCNTRL.I(rc::kRequestEvent) = ev;
    if (n >= 2) RCNTRL.I(rc::kRequestRun) = run;
    event_request(1);
  } else {
    print_line(" *** Nonexistent command ***");
  }
}

void qvgoku_reset() {
  g_cmd = State{};
  g_cards = framework::CardSelection{};
}
XTAVO_JOB_RESET(qvgoku_reset, kFramework)

framework::CardSelection& framework::card_selection() { return g_cards; }

bool framework::card_select_next(int pass) {
  CardSelection& s = g_cards;
  s.pass = 0;
  const int nread = CRO.I(cro::kEventsRead);
  if (s.window()) {
    RCNTRL.I(rc::kRequestRun) = s.run1;
    RCNTRL.I(rc::kRequestEvent) = s.event1;
    RCNTRL.I(rc::kSearchRun) = s.run2;
    RCNTRL.I(rc::kSearchEvent) = s.event2;
    // One event a read: the reading loop stops after it.
    RCNTRL.I(rc::kTrigFirst) = RCNTRL.I(rc::kTrigLast) = nread;
    RCNTRL.I(rc::kTrigStep) = 1;
    s.pass = std::max(pass, 0);
    return true;
  }
  if (!s.range()) return false;
  // The first record of the range after those read, then `pass` steps on.
  const int64_t next = int64_t{nread} + 1;
  int64_t r = next <= s.first ? s.first : s.first + (next - s.first + s.step - 1) / s.step * s.step;
  r += int64_t{std::max(pass, 0)} * s.step;
  RCNTRL.I(rc::kRequestRun) = 0;
  if (r > s.last) {
    // Beyond the range: the next record ends the reading with its message.
    RCNTRL.I(rc::kTrigFirst) = s.last < INT32_MAX ? s.last + 1 : s.last;
    RCNTRL.I(rc::kTrigLast) = s.last;
  } else {
    RCNTRL.I(rc::kTrigFirst) = RCNTRL.I(rc::kTrigLast) = static_cast<int32_t>(r);
  }
  RCNTRL.I(rc::kTrigStep) = 1;
  return true;
}

bool goto_found() { return g_cmd.goto_found; }

bool qv_read_record() {
  MZWIPE(ixevent());
  RCNTRL.I(rc::kEventActive) = 1;
  for (int k = 2; k <= 4; ++k) QOFLAG.I(k) = 0;
  int ierr = 0;
  services.QVTRIG(ierr);
  if (RCNTRL.I(rc::kEventStatus) != 0 || ierr == -33) return false;
  if (RCNTRL.I(rc::kDdUnpack) <= 0) RBKREV();
  return true;
}

void qv_swap_silicon() {
  if (RCNTRL.I(rc::kQgToSi) == 0) return;
  std::string swap, vtx;
  qgtosi_codes(swap, vtx);
  int e = 0;
  services.QGTOSI(swap, vtx, e);
}

void qv_say_record() {
  print_line(fortran::format(" *** Get input#", fortran::I(8, CRO.I(cro::kEventsRead)), " ,RUN#",
                             fortran::I(6, CRO.I(cro::kRun)), " ,EVENT#", fortran::I(8, CRO.I(cro::kEvent)), " ***"));
}

bool qv_input_left() {
  if (io::first(io::kInput) > 0) return true;
  print_line(" *** No more input files ***");
  return false;
}

namespace {

// The names the command routine tells apart by their first characters, in
// the order it tests them, and the commands of the tree they stand for.
struct Recognised {
  const char* prefix;
  const char* path;
};
constexpr Recognised kRecognised[] = {
    {"TRI", "/TAVO/TRIG"},      {"SK", "/TAVO/SKIP"},       {"GO", "/TAVO/GOTO"},
    {"PR", "/TAVO/PROCESS"},    {"RIO", "/TAVO/RIOSEL"},    {"QVW", "/TAVO/QVWOUT"},
    {"QVB", "/TAVO/QVBAT"},     {"QVS", "/DEBUG/QVSIZE"},   {"DZSN", "/DEBUG/DZSNAP"},
    {"DZSU", "/DEBUG/DZSURV"},  {"DZSH", "/DEBUG/DZSHOW"},  {"DZV", "/DEBUG/DZVERI"},
    {"QVT", "/GE/QVTREE"},      {"REW", "/TAVO/REWIND"},    {"CON", "/DEBUG/CONSTANT"},
    {"SC", "/DEBUG/SCAN"},      {"NOD", "/DEBUG/NODROP"},   {"GET", "/EVSEL/GET"},
    {"EVF", "/TAVO/EVFIND"},
};

struct Par {
  const char* name;
  const char* prompt;
  char type;
  const char* def;                   // nullptr: mandatory, no default
  const char* values = nullptr;      // comma-separated allowed values
};

void menu(const char* name, const char* help) {
  kuip::Node& m = kuip::tree().define("/", name, true);
  if (help) m.guidance = {help};
}

void command(const char* menu_name, const char* name, std::initializer_list<Par> pars,
             std::initializer_list<const char*> help, kuip::Action action) {
  kuip::Node& c = kuip::tree().define(std::string("/") + menu_name, name);
  for (const Par& p : pars) {
    kuip::Parameter k;
    k.name = p.name;
    k.prompt = p.prompt;
    k.type = p.type;
    k.optional = p.def != nullptr;
    k.has_default = p.def != nullptr;
    if (p.def) k.def = p.def;
    if (p.values) {
      std::string v = p.values;
      for (std::size_t from = 0;;) {
        std::size_t comma = v.find(',', from);
        k.values.push_back(v.substr(from, comma == std::string::npos ? std::string::npos : comma - from));
        if (comma == std::string::npos) break;
        from = comma + 1;
      }
    }
    c.pars.push_back(k);
  }
  for (const char* h : help) c.guidance.emplace_back(h);
  c.action = action;
}

}  // namespace

std::string qvgoku_command_path(const std::string& name) {
  std::string c = fortran::upper(name);
  for (const Recognised& r : kRecognised)
    if (c.compare(0, std::strlen(r.prefix), r.prefix) == 0) return r.path;
  return {};
}

void qvgoku_define() {
  const std::initializer_list<const char*> go_help = {
      " With option DATA or MCARLO:",
      " Get event IEVGET of run IRUGET for data or MC from shift-server",
      " With option HOTLINE:",
      " if run# =   0: get latest hotline run events",
      " if event# = 0: get next event found",
      " With option CURRENT:",
      " Get event in data files defined by FFREAD cards, or interactively."};
  const Par nproc{"NPROC", "No. events to process", 'I', "1"};
  const Par idh{"IDH", "Bank hollerlith identifier", 'C', " "};
  const Par idn{"IDN", "Bank numeric identifier", 'I', "0"};
  const Par ievget{"IEVGET", "Get event#", 'I', "0"};
  const Par iruget{"IRUGET", "In run#", 'I', "0"};
  const char* what = "DATA,MCARLO,HOTLINE,CURRENT";

  menu("TAVO", "TAVO interactive commands: main menu");
  command("TAVO", "TRIG", {nproc}, {"Get a new event, process NPROC if requested with PROCESS ON."}, QVGOKU);
  command("TAVO", "SKIP", {{"NSKIP", "No. events to skip", 'I', "1"}, nproc},
          {"Skip N events, get N+1 th.", "Process NPROC if requested with PROCESS ON."}, QVGOKU);
  command("TAVO", "GOTO", {ievget, iruget, {"CWHAT", "In data/MC/hotline/current", 'C', "CURRENT", what}}, go_help,
          QVGOKU);
  command("TAVO", "EVFIND", {ievget, iruget, {"CWHAT", "In data/MC/hotline/current", 'C', "DATA", what}}, go_help,
          QVGOKU);
  command("TAVO", "PROCESS", {{"CHOPT", "Option to call QVBAT", 'C', "ON"}},
          {"Set ON/OFF the event processing folowing TRIG/SKIP/GOTO."}, QVGOKU);
  command("TAVO", "RIOSEL", {{"LUN", "Logical unit No.", 'I', "0"}, {"ISEL", "Selection flag", 'I', "0"}},
          {"Select output units: LUN = 0 --> all units selected."}, QVGOKU);
  command("TAVO", "QVWOUT", {}, {"Write to selected output units."}, QVGOKU);
  command("TAVO", "QVBAT", {}, {"Run TAVO according to FFREAD cards."}, QVGOKU);
  command("TAVO", "REWIND", {}, {"Rewind input (disk file) to acces previous events."}, QVGOKU);
  // The FILE command: a *FILE card typed at the prompt.
  command("TAVO", "FILE",
          {{"FNAME", "File name", 'C', nullptr},
           {"FTYPE", "File type", 'C', "DDST"},
           {"FDIR", "Direction IN or OUT", 'C', "IN"},
           {"IRECL", "Record length", 'I', "0"},
           {"CHOPT", "File options", 'C', "L"},
           {"CACC", "Access word, . for blank", 'C', "."}},
          {"Declare a file of a stream and open it at once, as a *FILE card would.",
           "FILE name opens the DST file name as the new input."},
          services.QVFILE);  // the routine itself: the display knows it by its address

  menu("DEBUG", "TAVO debugging commands.");
  command("DEBUG", "QVSIZE", {idh, idn}, {"Print memory size of a ZEBRA bank."}, QVGOKU);
  command("DEBUG", "DZSNAP", {}, {"Snap shot of ZEBRA store."}, QVGOKU);
  command("DEBUG", "DZSURV", {idh, idn}, {"Survey of ZEBRA store."}, QVGOKU);
  command("DEBUG", "DZSHOW", {idh, idn, {"CHOPT", "Dump option", 'C', "BLV"}}, {"Dump of a ZEBRA bank."}, QVGOKU);
  command("DEBUG", "DZVERI", {}, {"Verify TAVO division."}, QVGOKU);
  command("DEBUG", "SCAN", {{"IFSCAN", "Flag for input scan file", 'I', "1"}}, {"Set flag for input scan file."},
          QVGOKU);
  command("DEBUG", "NODROP", {{"IFDROP", "Flag to steer XXDROP calls", 'I', "0"}},
          {"Set flag to steer XXDROP calls."}, QVGOKU);
  command("DEBUG", "CONSTANT", {{"IFCNST", "Constant rec. control flag", 'I', "1"}},
          {"Set flag to control writing of constant records."}, QVGOKU);

  menu("GE", "Commands to get original SZELM information.");
  command("GE", "QVTREE", {{"IT", "Track number", 'I', "0"}},
          {"Print Kinematics transmitted to TAVO in TREE structure."}, QVGOKU);

  menu("EVSEL", "Cuts for selection of events");
  command("EVSEL", "GET", {}, {"Get the next event satisfying the cuts set using EVSEL."}, QVGOKU);
}
