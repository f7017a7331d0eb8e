// The message facility: REPORT counts, limits and prints every message and
// turns fatal and crash messages into the store library's trouble call;
// RMAIL prints the line in /RCLINE/.
#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <cstring>

#include "framework/blocks.hpp"
#include "ffread/ffread.hpp"
#include "fortran/format.hpp"
#include "framework/framework.hpp"
#include "framework/reports.hpp"
#include "framework/session.hpp"
#include "fortran/fstring.hpp"
#include "fortran/hollerith.hpp"
#include "framework/processors.hpp"
#include "framework/services.hpp"
#include "fortran/units.hpp"
#include "zebra/zebra.hpp"

namespace {

int g_abandoned = 0;  // events abandoned after a fatal message
bool g_typed_command = false;  // a command typed at the prompt is running
bool g_writing_abandoned = false;  // the trouble routine is writing the event

constexpr const char* kSeverities = "SIWEFCN";
const char* const kStoreIds[6] = {"RSUS", "RINS", "RWAS", "RERS", "RFAS", "RCRS"};
const char* const kEventIds[6] = {"RSUE", "RINE", "RWAE", "RERE", "RFAE", "RCRE"};

// The second line of a message that could not be tallied.
void print_plain(const std::string& routine, int code, const std::string& text) {
  print_line(" " + routine + fortran::field(fortran::I(6, code)) + "-" + text);
}

// Search a chain of tally banks for code and name key.
template <typename View>
int find_tally(View& v, int l, int code, const int32_t key[2]) {
  for (; l > 0; l = v.LQ(l))
    if (v.IQ(l + 1) == code && v.IQ(l + 5) == key[0] && v.IQ(l + 6) == key[1]) return l;
  return 0;
}

int event_division() { return GCBANK.I(gcbank::IXDIV); }

}  // namespace

void RECTOH(const std::string& name, std::string& name8, int32_t words[2]) {
  std::string n = name.substr(0, 8);
  std::size_t b = n.find_first_not_of(' ');
  n = b == std::string::npos ? std::string() : std::string(fortran::trim(n.substr(b)));
  name8 = fortran::fixed(fortran::upper(n), 8);
  words[0] = fortran::hollerith(name8.substr(0, 4));
  words[1] = fortran::hollerith(name8.substr(4, 4));
}

namespace {

// One line on the print unit, trailing blanks cut, unless the print switch
// suppresses printing. A control byte (a word that holds no text, shown as
// characters) is printed as '?'.
void mail(std::string_view line, int nbefore, int nafter) {
  int ctl = RECNTL.I(rec::kLimitS);
  if (ctl < 0) {
    if (CRO.I(cro::kEventsRead) <= 0) return;
    if (ctl != -1) return;
  }
  int lun = CRO.I(cro::kPrintUnit);
  if (!fortran::uopened(lun)) lun = 6;
  for (int k = 0; k < nbefore; ++k) fortran::uwrite_line(lun, "");
  std::string_view t = fortran::trim(line);
  std::string clean;
  auto control = [](char c) { return static_cast<unsigned char>(c) < 0x20 || c == 0x7f; };
  if (std::any_of(t.begin(), t.end(), control)) {
    clean.assign(t);
    std::replace_if(clean.begin(), clean.end(), control, '?');
    t = clean;
  }
  fortran::uwrite_line(lun, t.empty() ? std::string_view(" ") : t);
  for (int k = 0; k < nafter; ++k) fortran::uwrite_line(lun, "");
}

}  // namespace

void RMAIL(int nbefore, int nafter) { mail(RCLINE, nbefore, nafter); }

void print_line(const std::string& line, int nbefore, int nafter) {
  set_rcline(line);
  // A line longer than the print line (a long file name) is printed whole.
  mail(line.size() > RCLINE.size() ? std::string_view(line) : std::string_view(RCLINE), nbefore, nafter);
}

void REINIT() {
  int32_t& ixstor = REBANK.I(2);
  MZSTOR(ixstor, "/REBANK/", ".", REBANK.I(4), REBANK.I(20), REBANK.I(21), REBANK.I(21),
         REBANK.I(20009), REBANK.I(9 + REBANK.I(1)));
  REBANK.I(3) = ixstor + 2;
  MZBOOK(REBANK.I(3), LQRE(1), LQRE(1), 1, "REHD", 6, 6, 6, 2, 0);
  MZIOCH(RECNTL.at(rec::kTallyIo), 2, "4I -H");
  RCNTRL.I(rc::kEventActive) = 1;
  RECNTL.I(rec::kPerEvent) = 4;
  RECNTL.I(rec::kLimitS) = 0;
  RECNTL.I(rec::kLimitI) = 10;
  RECNTL.I(rec::kLimitW) = 10;
  RECNTL.I(rec::kLimitE) = 10;
  RECNTL.I(rec::kLimitF) = 999999;
  RECNTL.I(rec::kLimitC) = 1;
  FFKEY("MESSAGE", RECNTL.at(rec::kPerEvent), 1, "INTEGER");
  FFKEY("REPORT", RECNTL.at(rec::kLimitS), 6, "INTEGER");
}

Severity severity_named(std::string_view word) {
  std::size_t nb = word.find_first_not_of(' ');
  if (nb == std::string_view::npos) return Severity::none;
  return static_cast<Severity>(std::toupper(static_cast<unsigned char>(word[nb])));
}

namespace {

// The message in /RCREP/, printed with its whole text: a text longer than
// /RCREP/ (a long file name) is tallied by its first 132 characters.
void report(const std::string& routine, int code, Severity severity, std::string_view whole) {
  const std::string shown(fortran::trim(whole));
  if (code == 0) {
    print_line(" " + (shown.size() > RCREP.size() ? shown : RCREP.substr(0, 131)));
    return;
  }
  int tlen = fortran::len_trim(RCREP);
  std::string text = RCREP.substr(0, tlen);
  if (LQRE(1) == 0) {
    print_line(" REPORT-E- No REPORT header bank.");
    print_plain(routine, code, text);
    return;
  }
  std::string key8;
  int32_t key[2];
  RECTOH(routine, key8, key);

  char letter = static_cast<char>(severity);
  const char* p = letter == ' ' ? nullptr : std::strchr(kSeverities, letter);
  int s = (p && letter) ? static_cast<int>(p - kSeverities) + 1 : 2;
  bool notify = s == 7;
  if (notify) s = 3;

  zebra::StoreView re = zebra::view(REBANK.I(2));
  int lhd = LQRE(1);
  int lt = find_tally(re, re.LQ(lhd - s), code, key);
  if (lt) {
    ++re.IQ(lt + 2);
  } else {
    int ntext = (tlen + 3) / 4;
    int nd = 6 + ntext;
    MZNEED(REBANK.I(3), nd + 10, "G");
    if (IQUEST(11) < 0) {
      print_line(" REPORT-W- No space to tally the message");
      print_plain(routine, code, text);
      return;
    }
    lhd = LQRE(1);
    int32_t l = 0;
    MZBOOK(REBANK.I(3), l, LQRE(1), -s, kStoreIds[s - 1], 0, 0, nd, RECNTL.at(rec::kTallyIo), 4);
    lhd = LQRE(1);
    re.IQ(l + 1) = code;
    re.IQ(l + 2) = 1;
    re.IQ(l + 5) = key[0];
    re.IQ(l + 6) = key[1];
    std::string padded = fortran::fixed(text, 4 * ntext);
    for (int k = 0; k < ntext; ++k) re.IQ(l + 7 + k) = fortran::hollerith(padded.substr(4 * k, 4));
    lt = l;
  }
  ++re.IQ(lhd + s);

  int count = re.IQ(lt + 2);
  int limit = RECNTL.I(s);
  if (count == limit)
    print_line(" REPORT-I- The following message was issued " + fortran::field(fortran::I(5, count)) +
               " times and will be suppressed : ");
  if (count <= limit) {
    std::string prefix = " " + key8.substr(0, 6) + "-" + fortran::field(fortran::I(4, code)) + "- " +
                         std::string(1, letter ? letter : ' ');
    std::string stamp = "    ";
    if (RCLINK.I(lk::kREV) >= 2)
      stamp = " " + fortran::field(fortran::I(4, CRO.I(cro::kExperiment))) + "/" +
              fortran::field(fortran::I(5, CRO.I(cro::kRun))) + "/" +
              fortran::field(fortran::I(6, CRO.I(cro::kEvent)));
    if (shown.size() > text.size()) text = shown;
    if (static_cast<int>(text.size()) + 15 + static_cast<int>(stamp.size()) <= 129) {
      print_line(prefix + stamp + "  " + text);
    } else {
      print_line(prefix + stamp);
      print_line(" " + text);
    }
    if (notify) RNOTIF();
  }

  if (RCNTRL.I(rc::kEventActive) < 1) return;

  int minsev = RECNTL.I(rec::kPerEvent);
  if (s >= minsev && minsev > 0 && RCLINK.I(lk::kREV) > 0 && IQ(RCLINK.I(lk::kREV) - 2) >= 2) {
    int32_t l = 0;
    if (LQ(RCLINK.I(lk::kREV) - 2) == 0)
      MZBOOK(event_division(), l, RCLINK.I(lk::kREV), -2, "UT", 1, 1, 0, 2, 0);
    RCLINK.I(lk::kUT) = LQ(RCLINK.I(lk::kREV) - 2);
    // an UT or REHE bank read with the event may lack the links of the tally
    if (IQ(RCLINK.I(lk::kUT) - 2) < 1) return;
    if (LQ(RCLINK.I(lk::kUT) - 1) == 0)
      MZBOOK(event_division(), l, RCLINK.I(lk::kUT), -1, "REHE", 6, 6, 6, 2, 0);
    int32_t& lhe = LQ(RCLINK.I(lk::kUT) - 1);
    if (IQ(lhe - 2) < s || IQ(lhe - 1) < s) return;
    zebra::StoreView ev = zebra::view(GCBANK.I(gcbank::IXSTOR));
    int le = find_tally(ev, LQ(lhe - s), code, key);
    if (le) {
      ++IQ(le + 2);
    } else {
      int nd = re.IQ(lt - 1);
      MZBOOK(event_division(), l, lhe, -s, kEventIds[s - 1], 0, 0, nd, RECNTL.at(rec::kTallyIo), 0);
      re = zebra::view(REBANK.I(2));
      for (int k = 1; k <= nd; ++k) IQ(l + k) = re.IQ(lt + k);
    }
    ++IQ(LQ(RCLINK.I(lk::kUT) - 1) + s);
  }

  if (s == 5) {
    ZTELL(101, 0);
    return;
  }
  if (s == 6) {
    // Set before the trouble call, which may end the job without coming
    // back; an output failure met on the way keeps its 5.
    int& end = RCNTRL.I(rc::kEndStatus);
    if (end != 5) end = 3;
    ZTELL(102, 0);
    if (end != 5) end = 3;
  }
}

}  // namespace

namespace {
int64_t g_reports = 0;
}  // namespace

int64_t framework::reports_issued() { return g_reports; }

void REPORT(const std::string& routine, int code, Severity severity) {
  ++g_reports;
  report(routine, code, severity, RCREP);
}

void REPORT(const std::string& routine, int code, Severity severity, const std::string& text) {
  ++g_reports;
  set_rcrep(text);
  report(routine, code, severity, text);
}

// The user exit of the store library's trouble routine.
void ZTELUS() {
  int id = ZTELLC.I(1);
  int nqphas = ZSTATE.I(zstate::NQPHAS);
  // The library counts 0 for initialisation and above 0 for processing;
  // here initialisation is -1 and event processing 0.
  int phase = nqphas == 0 ? -1 : (nqphas > 0 ? 0 : nqphas);
  std::string head = " ZTELUS called for event " + fortran::field(fortran::I(5, CRO.I(cro::kEventsRead))) +
                     " with ID = " + fortran::field(fortran::I(3, id));
  // A write that failed (the library's trouble 19): the job ends with the
  // output-failure status whatever follows.
  if (id == 19) RCNTRL.I(rc::kEndStatus) = 5;
  if (id > 99) {
    print_line(head);
  } else {
    RCNTRL.I(rc::kEventActive) = 0;
    set_rcrep(head);
    REPORT("ZTELUS", 1, Severity::fatal);
  }
  if (phase >= 0) {
    if (id >= 11 && id <= 14) {
      print_line("Problem with FZOUT, better STOP for now");
      ZTELLC.I(2) = 3;
      RCNTRL.I(rc::kEndStatus) = 5;
      return;
    }
    // The event goes out once: a trouble met while writing it (a write that
    // fails calls here again) does not write again.
    if (!g_writing_abandoned) {
      struct Writing {
        Writing() { g_writing_abandoned = true; }
        ~Writing() { g_writing_abandoned = false; }
      } scope;
      services.write_over_stream();
      if (RCNTRL.I(rc::kOutputRefused) == 0) services.QVWOUT();
    }
  }
  switch (id) {
    case 19:
      // A write that failed outside event processing (at the set-up, at the
      // job end, in a tool): that file takes nothing more, and the job goes
      // on so that every other file is closed whole.
      if (phase < 0) {
        print_line(" Write failure, continue in phase " + fortran::field(fortran::I(4, phase)));
        ZTELLC.I(2) = 0;
      }
      break;
    case 99: ZTELLC.I(2) = 1; break;
    case 101:
    case 102: {
      bool crash = id == 102;
      if (phase == -1) {
        print_line(crash ? "Crash call to REPORT during initialisation, STOP!"
                         : "Fatal call to REPORT during initialisation, STOP!");
        // A fatal or crash message during initialisation stops the job with
        // -1, the open files closed first.
        framework::stop_job(-1);
      }
      if (phase < 0) {
        print_line(std::string(crash ? " Crash call to REPORT, continue in phase "
                                     : " Fatal call to REPORT, continue in phase ") +
                   fortran::field(fortran::I(4, phase)));
        ZTELLC.I(2) = 0;
      } else if (!crash) {
        print_line(" Fatal call to REPORT, skip event " + fortran::field(fortran::I(6, CRO.I(cro::kEvent))));
        ZTELLC.I(2) = 1;
        ++g_abandoned;
      } else {
        print_line(" Crash call to REPORT for event " + fortran::field(fortran::I(6, CRO.I(cro::kEvent))));
        ZTELLC.I(2) = 3;
        // A command typed at the prompt is abandoned instead; the session
        // goes on and its end status tells of the crash.
        if (g_typed_command) {
          print_line(" *** The command is abandoned after a crash message; the job will end with status " +
                     fortran::field(fortran::I(1, RCNTRL.I(rc::kEndStatus) == 5 ? 5 : 3)) + " ***");
          ZTELLC.I(2) = 1;
        }
      }
      break;
    }
    default: break;
  }
}

int framework::abandoned_events() { return g_abandoned; }

bool framework::writing_abandoned_event() { return g_writing_abandoned; }

namespace {
// An event in memory: its top bank, the count of events read, run and event.
struct EventInMemory {
  int32_t rev = 0;
  int read = 0, run = 0, event = 0;
  bool operator==(const EventInMemory&) const = default;
};
EventInMemory g_abandoned_written;
EventInMemory event_in_memory() {
  return {RCLINK.I(lk::kREV), CRO.I(cro::kEventsRead), CRO.I(cro::kRun), CRO.I(cro::kEvent)};
}
}  // namespace

void framework::mark_abandoned_event_written() { g_abandoned_written = event_in_memory(); }

bool framework::abandoned_event_written() {
  return RCLINK.I(lk::kREV) > 0 && g_abandoned_written == event_in_memory();
}

void framework::forget_abandoned_event() { g_abandoned_written = {}; }

void framework::set_typed_command(bool on) { g_typed_command = on; }

int framework::final_end_status() {
  const int st = RCNTRL.I(rc::kEndStatus);
  return g_abandoned > 0 && (st == 0 || st == 99) ? kEndAbandoned : st;
}
