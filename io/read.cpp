// Reading the next event: the stream loop QVTRIG and the record reader
// RGETDA (header, record types, run boundaries and constants, selection,
// calibration, the data part), with their small companions.
#include <algorithm>
#include <cmath>
#include <string>
#include <utility>

#include "framework/blocks.hpp"
#include "fortran/format.hpp"
#include "framework/framework.hpp"
#include "fortran/fstring.hpp"
#include "zebra/fz.hpp"
#include "io/io.hpp"
#include "io/detail/io_internal.hpp"
#include "kernlib/kernlib.hpp"
#include "framework/processors.hpp"
#include "zebra/zebra.hpp"
#include "fortran/job_state.hpp"

using fortran::I;
using namespace io;

namespace {

// Consecutive read errors after which an input is given up whatever the
// READTRY card says.
constexpr int kMaxReadErrors = 1000;

// Job state of the reader.
int pass_counter = 0;
int header_errors = 0;
// Damaged records the job skipped: an input that ends after any ends the
// job with the status of read errors, not of an input read whole.
int damaged_skipped = 0;
int dad_file = 0;
bool unexpected_listed = false;

int32_t& H(int k) { return CRO.I(cro::kHeader + k - 1); }

// A place in a plain input file: its record, as FZINXT takes it, and the
// count of events read when the event there was read.
struct Place {
  std::string file;
  int rec = 0, word = 0, count = 0;
};
Place last_event;  // the event last read from a plain input file
// The plain input file being read and the count of events read before its
// first record: a rewind of that file takes the count back there, so that
// the counts go with the file's records.
Place file_start;
struct Kept {
  bool valid = false;
  Place next;   // the input's next record
  Place event;  // the event last read from that file (rec 0: none)
} kept;

// The plain exchange-format file the input reads now, by its full name,
// and its unit; false for lists, NanoDSTs and direct-access inputs.
bool plain_input(std::string& file, int& unit) {
  int l = first(kInput);
  if (l <= 0 || !has_id(l, "IODI")) return false;
  for (int f : {flag::kEventList, flag::kNano, flag::kListData, flag::kDadInput})
    if (has_flag(l, f)) return false;
  if (QVUNIT.I(qvunit::kDadMode) != 0 || QVUNIT.I(qvunit::kEventListMode) != 0 || QVUNIT.I(qvunit::kNanoMode) != 0)
    return false;
  unit = IQ(l + fb::kUnit);
  if (!zebra::fz::declared(unit)) return false;
  file = resolved_name(unit);
  if (file.empty()) file = std::string(fortran::trim(name80(l)));
  return true;
}

const char* const kStatusText[12] = {"Start-Of-Run record",
                                     "End-Of-Run record",
                                     "End-Of-File",
                                     "End-Of-Data",
                                     "Attempt to read beyond EOD",
                                     "No pending data structure",
                                     "Block no. out of sequence",
                                     "Bad data",
                                     "Bad constructs, not FZOUT?",
                                     "Read error",
                                     "2 consecutive errors",
                                     "More than 2 consec. errors"};

std::string status_line(int k, int unit) {
  return fortran::format(fortran::fixed(kStatusText[k - 1], 26), " on unit ", I(3, unit));
}

bool memory_mode() { return RCNTRL.I(rc::kMemoryIn) != 0; }

void unlock() {
  if (memory_mode()) ULOCKI(CRO.I(cro::kEvent), CRO.I(cro::kRun));
}

// The header-only record goes to the output streams as it is.
void copy_header_only() {
  static const int links[] = {kOutput, kCopy, kOver, kDst, kDdst, kProd};
  for (int link : links) {
    int l = first(link);
    if (l > 0)
      QVWDAO(l, ixevent(), 0, 1, "Z", CRO.at(cro::kHeaderDesc), CRO.I(cro::kHeaderWords), CRO.at(cro::kHeader));
  }
}

// One call of the reader, without the exit actions of memory mode.
void read_record(int lun, int& ierr) {
  ierr = 0;
  int type = 0;
  int skip_request = 0;
  int ixstor = GCBANK.I(gcbank::IXSTOR);
  std::pair<int, int> header_place{0, 0};
  for (;;) {
    // 1. The previous event goes.
    if (RCLINK.I(lk::kREV) > 0) MZDROP(ixstor, RCLINK.I(lk::kREV), " ");
    RCLINK.I(lk::kREV) = 0;
    // 2. Time check.
    if (++pass_counter > 99) {
      pass_counter = 0;
      float left = 0;
      TIMEL(left);
      if (left < RCNTRL.R(rc::kTsafe)) {
        RCNTRL.I(rc::kEventStatus) = 2;
        REPORT("RGETDA", 11, Severity::info,
               fortran::format("Time limit reached, still ", fortran::F(7, 3, left), " sec. left to end the job"));
        RCNTRL.I(rc::kEndStatus) = 2;
        return;
      }
    }
    // 3. Position the input through an active list.
    int unit = lun;
    int run = 0, event = 0, fileno = 0;
    bool dadmode =
        QVUNIT.I(qvunit::kDadMode) != 0 && QVUNIT.I(qvunit::kEventListMode) == 0 && QVUNIT.I(qvunit::kNanoMode) == 0;
    // A GOTO request is served by the event list when one is being read;
    // otherwise the selection finds the requested event in the input.
    if (QVEVIA.I(1) != 0 && QVUNIT.I(qvunit::kEventListMode) != 0) {
      RNEVTL(-99, ierr);
      if (ierr != 0) {
        QVEVIA.I(1) = 0;
        return;
      }
      unit = QVUNIT.I(qvunit::kListDataUnit);
    } else if (QVUNIT.I(qvunit::kEventListMode) != 0) {
      unit = QVUNIT.I(qvunit::kListDataUnit);
      RNEVTL(lun, ierr);
      if (ierr != 0) return;
    } else if (QVUNIT.I(qvunit::kNanoMode) != 0) {
      unit = QVUNIT.I(qvunit::kListDataUnit);
      RNXTNA(lun, 0, 0, ierr);
      if (ierr != 0) return;
    } else if (QVUNIT.I(qvunit::kDadMode) != 0) {
      unit = QVUNIT.I(qvunit::kDadUnit);
      RNXTEV(lun, skip_request, run, event, fileno, ierr);
      if (RCNTRL.I(rc::kEventStatus) == 2) return;
      skip_request = 0;
      if (fileno != dad_file) {
        dad_file = fileno;
        header_errors = 0;
      }
      if (ierr != 0) return;
    }
    // 4. The header.
    int nuh = 64;
    CRO.I(cro::kHeaderWords) = 64;
    int st = 0;
    if (memory_mode()) {
      CRO.I(cro::kRun) = 0;
      CRO.I(cro::kEvent) = -50;
      LOCKI();
      GETHDR();
      st = IQUEST(1);
    } else {
      int32_t lsup = 0;
      FZIN(unit, ixevent(), lsup, 2, "S", nuh, CRO.at(cro::kHeader));
      st = IQUEST(1);
      CRO.I(cro::kHeaderWords) = st == 0 ? nuh : 0;
      header_place = {IQUEST(5), IQUEST(6)};
    }
    // 5. A failed header read.
    if (st != 0) {
      if (!dadmode) {
        ierr = st;
        return;
      }
      ++QVUNIT.I(qvunit::kDadSkipped);
      ++damaged_skipped;
      REPORT("RGETDA", 12, Severity::error, fortran::format("Error from FZIN reading header, IQUEST(1)", I(9, st)));
      print_line(
          fortran::format("*EVENT ", I(8, run), I(8, event), I(8, run), I(8, event), "  s_k_i_p_p_e_d in RGETDA"));
      if (++header_errors > RCNTRL.I(rc::kReadTry)) skip_request = dad_file;
      continue;
    }
    // 6. Header read.
    int nread = CRO.I(cro::kHeaderWords);
    H(58) = memory_mode() ? H(58) : IQUEST(14);
    bool compressed = (static_cast<uint32_t>(H(1)) >> 24) != 0;
    if (compressed) services.DCREAD(0);
    if (nread >= 1) type = H(1);
    // 7. Record types.
    if (type >= 7 && type <= 13) continue;
    if (type == 0) {
      REPORT("RGETDA", 1, Severity::error, "Unexpected record on Data stream!");
      if (!unexpected_listed) {
        unexpected_listed = true;
        for (int k = 1; k <= nread; ++k)
          REPORT("RGETDA", 0, Severity::info, fortran::format("First record header: word", I(3, k), " = ", I(6, H(k))));
      }
    } else if (type == 105 || (type >= 1000 && type <= 1006) || (type >= 2000 && type <= 2006)) {
      int kind = type == 105 ? 0 : type < 2000 ? 1 : 2;
      if (memory_mode()) {
        static const char* const mem[3] = {"Constants record found on memory, not allowed",
                                           "Start-of-run record found on memory, not allowed",
                                           "End-of-run record found on memory, not allowed"};
        REPORT("RGETDA", 2 + 2 * kind, Severity::error, mem[kind]);
        ierr = -5;
        return;
      }
      static const char* const text[3] = {"Constants record found on input", "Start-of-Run record found on input",
                                          "End-of-Run record found on input"};
      REPORT("RGETDA", 3 + 2 * kind, Severity::info, text[kind]);
      int e = 0;
      if (kind == 0) RGETCN(unit, e);
      else if (kind == 1) RGETST(unit, e);
      else RGETED(unit, e);
      continue;
    }
    // 8. The event header.
    CRO.I(cro::kExperiment) = H(2);
    CRO.I(cro::kRun) = H(3);
    CRO.I(cro::kEvent) = H(4);
    if (RCNTRL.I(rc::kNoEbUpdt) == 0) {
      float eb = 0, deb = 0;
      int ifill = 0;
      RGETEB(eb, deb, ifill);
      H(23) = static_cast<int32_t>(eb * 1000.0f + 0.5f);
      H(24) = ifill;
    }
    // 9. Count it.
    if (!(QVUNIT.I(qvunit::kDadMode) != 0 && QVUNIT.I(qvunit::kEventListMode) == 0)) {
      ++CRO.I(cro::kEventsRead);
      std::string file;
      int in = 0;
      if (!memory_mode() && plain_input(file, in) && in == unit && file != file_start.file)
        file_start = {file, 0, 0, CRO.I(cro::kEventsRead) - 1};
    }
    // 10. Reprocessing: day numbers and hundredths of seconds.
    int date_read = H(15), time_read = H(16);
    bool update = RCNTRL.I(rc::kUpdate) == 1;
    if (update) {
      if ((H(15) >= 1000000 && H(15) <= 19999999) || H(16) > 999999) {
        int date = 0, e = 0;
        QVDATE(H(15), date, e);
        if (e != 0) {
          REPORT("RGETDA", 5, Severity::warning, "We have a problem with QVDATE");
          date = 0;
        }
        H(15) = date;
        int t = H(16);
        H(16) = (t / 360000) * 10000 + ((t % 360000) / 6000) * 100 + ((t % 360000) % 6000) / 100;
      }
      services.SUALL();
      H(31) = CRVER.I(4 * (crver_group("SU") - 1) + 4);
    }
    // 11. Selection.
    int isel = 1;
    services.RSELDA(isel);
    if (RCNTRL.I(rc::kEventStatus) != 0) return;
    if (isel != 1) {
      unlock();
      continue;
    }
    // 12. Run-condition vetoes.
    int iok = 1;
    services.SUSKIP(iok);
    if (iok != 1) {
      unlock();
      continue;
    }
    if (RCNTRL.I(rc::kKeepJunk) == 0) {
      services.SUPHYS(iok);
      if (iok != 1) {
        unlock();
        REPORT("RGETDA", 10, Severity::warning, "Event skipped by SUPHYS");
        continue;
      }
    }
    // 13. Run preparation and hooks.
    RCPREP();
    if (present("LM")) services.LMHEAD();
    USHEAD(isel);
    // 14. Header-only record.
    if (H(58) == 0) {
      if (RCNTRL.I(rc::kRequestRun) <= 0) {
        REPORT("RGETDA", 1, Severity::info, "Only header is available. Skipping to next event");
        RCNTRL.I(rc::kTrigLast) = CRO.I(cro::kEventsRead) + 1;
      }
      if (isel == 1) copy_header_only();
      ierr = -1;
      return;
    }
    // 15. Full record: calibration.
    if (isel != 1) {
      unlock();
      continue;
    }
    if (type == 6 && RCNTRL.I(rc::kDdUnpack) <= 0 && RCNTRL.I(rc::kConstant) <= 0 && QOFLAG.I(qoflag::kRefresh) <= 0 &&
        QOFLAG.I(qoflag::kNewExperiment) <= 0) {
      RFGNCT();
      RGETBU();
    } else {
      QVMONI(2, 1);
      RGETCA();
      QVMONI(2, 0);
    }
    if (RCNTRL.I(rc::kEventStatus) != 0) return;
    // 16. The data part.
    int32_t scratch[64];
    int nscr = 64;
    if (memory_mode()) {
      FZIN(unit, ixevent(), RCLINK.I(lk::kREV), 1, " ", nscr, scratch);
    } else if (compressed) {
      services.DCREAD(unit);
    } else {
      FZIN(unit, ixevent(), RCLINK.I(lk::kREV), 1, "A", nscr, scratch);
    }
    int rst = IQUEST(1);
    if (rst != 0) {
      ierr = rst;
      if (rst < 0) {
        // Which record of which file is left out.
        std::string file;
        int in = 0;
        const std::string where = plain_input(file, in) && in == unit ? file : "unit " + std::to_string(unit);
        REPORT("RGETDA", 13, Severity::error,
               fortran::format("Damaged record skipped: run", I(7, H(3)), " event", I(8, H(4)), " of ", where));
        // Not an event read: the next record is the one a TRIG asked for.
        if (!(QVUNIT.I(qvunit::kDadMode) != 0 && QVUNIT.I(qvunit::kEventListMode) == 0)) --CRO.I(cro::kEventsRead);
      }
      // Nothing of a failed record stays: the compressed reader books the
      // event bank before it reads the record's structure.
      if (RCLINK.I(lk::kREV) > 0) MZDROP(ixstor, RCLINK.I(lk::kREV), " ");
      RCLINK.I(lk::kREV) = 0;
      return;
    }
    int lrev = RCLINK.I(lk::kREV);
    if (lrev <= 0) {
      ierr = -1;
      return;
    }
    // 17. Complete REV.
    if (IQ(lrev - 1) < 64) {
      MZPUSH(ixstor, RCLINK.I(lk::kREV), 0, 64 - IQ(lrev - 1), "I");
      lrev = RCLINK.I(lk::kREV);
      CRO.I(cro::kHeaderWords) = 64;
    }
    for (int k = 25; k <= 28; ++k) IQ(lrev + k) = H(k);
    if (update) {
      H(35) = 0;
      IQ(lrev + 35) = 0;
      if (date_read > 999999 || time_read > 999999) {
        IQ(lrev + 15) = H(15);
        IQ(lrev + 16) = H(16);
      }
      for (int k : {23, 24, 6, 7, 31}) IQ(lrev + k) = H(k);
    }
    // The event's place, for a return to it.
    std::string file;
    int in = 0;
    if (!memory_mode() && header_place.first > 0 && plain_input(file, in) && in == unit)
      last_event = {file, header_place.first, header_place.second, CRO.I(cro::kEventsRead)};
    // 18. The copy stream.
    int lcopy = first(kCopy);
    if (lcopy > 0) {
      QVWDAO(lcopy, ixevent(), RCLINK.I(lk::kREV), 1, " ", CRO.at(cro::kHeaderDesc), CRO.I(cro::kHeaderWords),
             CRO.at(cro::kHeader));
      ierr = IQUEST(1);
    }
    return;
  }
}

}  // namespace

bool io::keep_input_place() {
  kept = {};
  std::string file;
  int unit = 0;
  int rec = 0, word = 0;
  if (!plain_input(file, unit) || !zebra::fz::next_place(unit, rec, word)) return false;
  kept.valid = true;
  kept.next = {file, rec, word, CRO.I(cro::kEventsRead)};
  if (last_event.file == file) kept.event = last_event;
  return true;
}

bool io::input_back(bool event) {
  const Place& p = event ? kept.event : kept.next;
  if (!kept.valid || p.rec <= 0) return false;
  std::string file;
  int unit = 0;
  if (first(kInput) <= 0) reopen_input();
  if (!plain_input(file, unit) || file != p.file) return false;
  FZINXT(unit, p.rec, p.word);
  if (IQUEST(1) != 0) return false;
  if (event) CRO.I(cro::kEventsRead) = p.count - 1;
  return true;
}

// An event read without processing that holds raw data and no DST block
// shows an empty picture: said once a file, with how to reconstruct it.
std::string raw_file_said;

void io::note_raw_event() {
  const int lda = RCLINK.I(lk::kDA), lqg = RCLINK.I(lk::kQG);
  bool raw = false, dst = false;
  if (lda > 0)
    for (int k = 1; k <= IQ(lda - 2) && !raw; ++k) raw = LQ(lda - k) > 0;
  if (lqg > 0)
    for (int k = 1; k <= IQ(lqg - 2) && !dst; ++k) dst = LQ(lqg - k) > 0;
  if (!raw || dst) return;
  const int l = first(kInput);
  const std::string name = l > 0 ? std::string(fortran::strip(name80(l))) : std::string();
  if (name.empty() || name == raw_file_said) return;
  raw_file_said = name;
  print_line(" *** " + name + " holds raw data and no DST blocks: to reconstruct its events, FILE " + name +
             " DATA, PROCESS ON, then TRIG ***");
}

int io::count_at_file_start() {
  std::string file;
  int unit = 0;
  if (!plain_input(file, unit) || file != file_start.file) return -1;
  return file_start.count;
}

namespace io {
void reset_read_state() {
  pass_counter = 0;
  header_errors = 0;
  damaged_skipped = 0;
  dad_file = 0;
  unexpected_listed = false;
  last_event = {};
  file_start = {};
  raw_file_said.clear();
  kept = {};
}
XTAVO_JOB_RESET(reset_read_state, kIo)
}  // namespace io

void RGETDA(int lun, int& ierr) {
  read_record(lun, ierr);
  unlock();
  QVEVIA.I(1) = 0;
}

void QVTRIG(int& ierr) {
  int nerr = 0;
  int at_end = 0;  // the input bank whose unit last gave its end of data
  for (;;) {
    int l = first(kInput);
    if (l <= 0) {
      REPORT("QVTRIG", 13, Severity::crash, "No more input files");
      RCNTRL.I(rc::kEndStatus) = damaged_skipped > 0 ? 4 : 0;
      break;
    }
    int unit = IQ(l + fb::kUnit);
    QVUNIT.I(qvunit::kFileClosed) = 0;
    RGETDA(unit, ierr);
    if (ierr == -33) return;
    if (RCNTRL.I(rc::kEventStatus) != 0) break;
    if (ierr == 1 && services.ctcvcal_on()) services.CTOCVN();
    if (ierr > 0) {
      int k = std::min(ierr, 5);
      REPORT("QVTRIG", ierr, Severity::info, status_line(k, unit));
      if (ierr <= 3) {
        nerr = 0;
        continue;
      }
      // A file count beyond the files on the unit: the bank stays open and
      // the unit is read on once past its end. Its end of data a second time
      // in a row ends that input; a further read would be a fatal read
      // beyond the end of data.
      if (at_end == l) IQ(l + fb::kCount) = 1;
      at_end = l;
      USEOF();
      int istat = 0;
      QVOPEN("INPUT", istat);
      if (istat != 0) {
        if (damaged_skipped > 0) RCNTRL.I(rc::kEndStatus) = 4;
        RCNTRL.I(rc::kEventStatus) = 2;
        break;
      }
      if (QVUNIT.I(qvunit::kFollowsInput) != 0) {
        QVUNIT.I(qvunit::kFileClosed) = 1;
        QVWOUT();
      }
      nerr = 0;
      continue;
    }
    if (ierr == 0) break;
    int k = std::min(5 - ierr, 12);
    // A record without data part: read on. The same status without any
    // record read (an input the reader cannot use) is an error, or the loop
    // would never end.
    if (k == 6 && CRO.I(cro::kHeaderWords) > 0) {
      nerr = 0;
      continue;
    }
    ++nerr;
    ++damaged_skipped;
    REPORT("QVTRIG", k, Severity::error, status_line(k, unit));
    // However many retries the cards allow, an input that failed this
    // often in a row gives nothing more.
    if (nerr < std::min(RCNTRL.I(rc::kReadTry), kMaxReadErrors)) continue;
    RCNTRL.I(rc::kEndStatus) = 4;
    RCNTRL.I(rc::kEventStatus) = 2;
    break;
  }
  if (RCNTRL.I(rc::kDdUnpack) > 0 && RCNTRL.I(rc::kEventStatus) == 0) {
    RBKREV();
    services.DDUBAT();
  }
}

void RGETEB(float& ebeam, float& debeam, int& ifill) { services.SUEBEA(ebeam, debeam, ifill); }

void RGETST(int /*lun*/, int& ierr) { ierr = 0; }
void RGETED(int /*lun*/, int& ierr) { ierr = 0; }

void QVDSWP() {
  int ierr = 0;
  services.QGTOSI("  ", "  ", ierr);
  int lrev = RCLINK.I(lk::kREV);
  if (lrev <= 0 || IQ(lrev - 3) < 10) return;
  int lqg = LQ(lrev - 10);
  if (lqg <= 0) return;
  int ixstor = GCBANK.I(gcbank::IXSTOR);
  for (int j : {1, 2, 9, 10}) {
    lqg = LQ(RCLINK.I(lk::kREV) - 10);
    if (IQ(lqg - 3) < j) continue;
    int lfirst = LQ(lqg - j);
    if (lfirst <= 0) continue;
    int32_t lrest = LQ(lfirst);
    if (lrest > 0) MZDROP(ixstor, lrest, "L");
  }
}

void RSBWRD(const std::string& str, int n, int& ifirst, int& ilast) {
  ifirst = 0;
  ilast = 0;
  int count = 0;
  bool in = false;
  for (int i = 0; i < static_cast<int>(str.size()); ++i) {
    bool w = str[i] != ' ';
    if (w && !in) {
      ++count;
      if (count == n) ifirst = i + 1;
    }
    if (!w && in && count == n) {
      ilast = i;
      return;
    }
    in = w;
  }
  if (count < n) ifirst = 0;
}
