// Direct-access (DAD) lists: the *DADFILE card and its catalogue names,
// positioning the DAD data unit on the next listed event, and writing the
// positions of the events written to an output list.
#include <array>
#include <cstring>
#include <deque>

#include "framework/blocks.hpp"
#include "io/catalog.hpp"
#include "zebra/cf.hpp"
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
using fortran::Z;
using namespace io;
using namespace io::lists;

namespace {

constexpr int kMaxEntries = 4000;
constexpr int kPhysRec = 8100;

// One list entry: run, event, file number, physical record, offset, words.
using Entry = std::array<int32_t, 6>;

struct DadState {
  std::deque<Entry> buffer;
  bool have_ahead = false;
  Entry ahead{};
  bool more = true;          // byte-stream list: more words to read
  int skip_file = 0;
  bool skip_reported = false;
  int files_skipped = 0;
} dad;

// Fill the buffer; returns 0, kIoEof-like 1 at the end of the list, or a
// read status (> 1) on an error.
int refill(int lun, int& status) {
  dad.buffer.clear();
  int h = io::dad_handle(lun);
  if (h > 0) {
    if (!dad.more) return 1;
    std::vector<int32_t> words(6 * kMaxEntries);
    int nw = 6 * kMaxEntries, istat = 0;
    CFGET(h, 0, 6 * kMaxEntries, nw, words.data(), istat);
    if (istat == -1) {
      dad.more = false;
      return 1;
    }
    if (istat != 0) {
      status = istat;
      return 2;
    }
    if (nw < 6 * kMaxEntries) dad.more = false;
    VXINVB(words.data(), nw);
    for (int k = 0; k + 6 <= nw; k += 6) {
      Entry e;
      for (int j = 0; j < 6; ++j) e[j] = words[k + j];
      // As in an unformatted list, an entry without a position is no event.
      if (e[2] == 0 && e[3] == 0 && e[4] == 0) continue;
      dad.buffer.push_back(e);
    }
    return dad.buffer.empty() ? 1 : 0;
  }
  // A list that never opened has no entries: the input goes on with the
  // next file instead of counting read errors.
  if (!fortran::uopened(lun)) return 1;
  if (dad.have_ahead) {
    dad.buffer.push_back(dad.ahead);
    dad.have_ahead = false;
  }
  while (static_cast<int>(dad.buffer.size()) < kMaxEntries) {
    std::vector<uint8_t> rec;
    int rc = fortran::uread_record(lun, rec);
    if (rc == fortran::kIoEof) break;
    if (rc != fortran::kIoOk || rec.size() < 20) {
      status = rc != fortran::kIoOk ? rc : 5016;
      return 2;
    }
    Entry e{};
    std::memcpy(e.data(), rec.data(), 20);
    if (e[2] == 0 && e[3] == 0 && e[4] == 0) continue;
    if (!dad.buffer.empty() && e[2] != dad.buffer.front()[2]) {
      dad.ahead = e;
      dad.have_ahead = true;
      break;
    }
    dad.buffer.push_back(e);
  }
  return dad.buffer.empty() ? 1 : 0;
}

std::string taken_text(const char* lead, int lun) {
  std::string s = fortran::format(lead, I(3, lun), " after", I(7, QVUNIT.I(qvunit::kListEvents)), " events");
  if (QVUNIT.I(qvunit::kDadSkipped) > 0)
    s += fortran::format(" of which", I(7, QVUNIT.I(qvunit::kDadSkipped)), " have been skipped");
  return s;
}

void close_list(int lun) {
  int h = io::dad_handle(lun);
  if (h > 0) {
    CFCLOS(h, 0);
    io::forget_dad_handle(lun);
  }
  dad.buffer.clear();
  dad.have_ahead = false;
  dad.more = true;
  // The next input file is the next one declared, never a list's data file.
  io::lists::close_list_data_file();
}

int last_input_bank() {
  int l = first(kInput);
  if (l <= 0) return 0;
  while (LQ(l) > 0) l = LQ(l);
  return l;
}

}  // namespace

void io::lists::close_list_data_file() {
  int last = last_input_bank();
  while (last > 0 && has_flag(last, flag::kListData) && last != first(kInput)) {
    int32_t l = last;
    RCLSIO(l, 1);
    last = last_input_bank();
  }
  QVUNIT.I(qvunit::kListFile) = 0;
}

int io::lists::open_list_data_file(int unit, int fileno, const std::string& name, bool quiet, int& ierr) {
  ierr = 0;
  int last = last_input_bank();
  if (last <= 0) {
    ierr = -5;
    return 0;
  }
  while (last > 0 && last != first(kInput) && has_flag(last, flag::kListData)) {
    int32_t l = last;
    RCLSIO(l, 1);
    last = last_input_bank();
  }
  QVUNIT.I(qvunit::kListFile) = 0;
  if (last <= 0) {
    ierr = -5;
    return 0;
  }
  int32_t w[fb::kWords + 1] = {};
  w[fb::kUnit] = unit;
  w[fb::kRecl] = kPhysRec;
  w[fb::kOptions] = fortran::hollerith(quiet ? "LQD " : "LD  ");
  w[fb::kCount] = 1;
  w[fb::kStatus] = fortran::hollerith("OLD ");
  w[fb::kNameKind] = 1;
  w[fb::kFlags] = 0x10000 | (quiet ? 0x40 : 0);
  for (int k = fb::kText; k < fb::kName; ++k) w[k] = fortran::hollerith("    ");
  std::string n80 = fortran::fixed(name, 80);
  for (int k = 0; k < 20; ++k) w[fb::kName + k] = fortran::hollerith(n80.substr(4 * k, 4));
  int32_t l = append_file_bank(kInput, "IODI", w);
  QVUNIT.I(qvunit::kListFile) = fileno;
  if (l > 0) QVOFLX(l);
  QVUNIT.I(qvunit::kFileClosed) = 0;
  return l > 0 && IQ(l + fb::kOpen) > 0 ? l : 0;
}

void RNXTEV(int lun, int& iskip, int& irun, int& ievt, int& ifile, int& ierr) {
  ierr = 0;
  if (iskip != 0) dad.skip_file = iskip;
  std::string looked_up;
  Entry e{};
  bool have_entry = false;
  for (;;) {
    // 2. The next entry.
    if (!have_entry) {
      if (dad.buffer.empty()) {
        int status = 0;
        int r = refill(lun, status);
        if (r == 2) {
          ierr = -5;
          REPORT("RNXTEV", 4, Severity::error,
                 fortran::format("Error", I(3, status), taken_text(" on dadlist unit", lun)));
          close_list(lun);
          return;
        }
        if (r == 1) {
          ierr = 5;
          std::string text = taken_text("EOF on dadlist unit", lun);
          if (QVUNIT.I(qvunit::kDadSkipped) > 0) REPORT("RNXTEV", 5, Severity::error, text);
          else REPORT("RNXTEV", 3, Severity::info, text);
          close_list(lun);
          return;
        }
      }
      e = dad.buffer.front();
      dad.buffer.pop_front();
      ++QVUNIT.I(qvunit::kListEvents);
    }
    have_entry = false;
    // 3. Files that cannot be read are skipped event by event.
    if (dad.skip_file != 0) {
      if (!dad.skip_reported) {
        dad.skip_reported = true;
        std::string text = fortran::format("Skip file Nr:", Z(9, static_cast<uint32_t>(dad.skip_file)), " Name: ",
                                           looked_up.empty() ? std::string(17, '?') : looked_up);
        REPORT("RNXTEV", 7, Severity::error, text);
        print_line(text);
      }
      if (e[2] == dad.skip_file) {
        ++QVUNIT.I(qvunit::kDadSkipped);
        REPORT("RNXTEV", 13, Severity::error, "Skipping event in unreadable file");
        print_line(
            fortran::format("*EVENT ", I(8, e[0]), I(8, e[1]), I(8, e[0]), I(8, e[1]), "  s_k_i_p_p_e_d by RNXTEV"));
        continue;
      }
      ++dad.files_skipped;
      if (dad.files_skipped > RCNTRL.I(rc::kReadTryFiles)) {
        print_line(fortran::format("DAD list contained ", I(8, QVUNIT.I(qvunit::kListEvents)), " events"));
        if (QVUNIT.I(qvunit::kDadSkipped) > 0)
          print_line(fortran::format("off which ", I(8, QVUNIT.I(qvunit::kDadSkipped)), " have been skipped"));
        REPORT("RNXTEV", 6, Severity::crash, "Max allowed files skipped, terminate");
        // Reading stops here: no later file is tried.
        RCNTRL.I(rc::kEventStatus) = 2;
        ierr = -5;
        return;
      }
      dad.skip_reported = false;
      dad.skip_file = 0;
    }
    // 4. Count it.
    ++CRO.I(cro::kEventsRead);
    irun = e[0];
    ievt = e[1];
    ifile = e[2];
    // 5. Event window.
    // A step alone counts only while the header selection is off.
    bool window = QVEVIA.I(1) != 0 || RCNTRL.I(rc::kTrigFirst) != 0 || RCNTRL.I(rc::kTrigLast) != 10000000 ||
                  (RCNTRL.I(rc::kTrigStep) != 1 && RCNTRL.I(rc::kGetSelection) == 0);
    if (window) {
      CRO.I(cro::kRun) = e[0];
      CRO.I(cro::kEvent) = e[1];
      int isel = 0;
      services.RSELRE(isel);
      if (RCNTRL.I(rc::kEventStatus) == 2) return;
      if (isel == 0) continue;
    }
    // 6-7. The entry's data file.
    if (e[2] != QVUNIT.I(qvunit::kListFile)) {
      std::string name(255, ' ');
      int irc = 0;
      RGTDBS(e[2], name, irc);
      if (irc <= 0) {
        std::string text = fortran::format("DAD list inconsistent, File, Run, Event:", Z(9, static_cast<uint32_t>(e[2])),
                                           I(8, e[0]), I(8, e[1]));
        if (RCNTRL.I(rc::kReadTryFiles) < 1) {
          REPORT("RNXTEV", 1, Severity::crash, text);
          ierr = -5;
          return;
        }
        REPORT("RNXTEV", 8, Severity::error, text);
        // File number 0 names no file to skip: the entry alone goes.
        if (e[2] == 0) {
          ++QVUNIT.I(qvunit::kDadSkipped);
          continue;
        }
        dad.skip_file = e[2];
        have_entry = true;
        continue;
      }
      looked_up = std::string(fortran::trim(name));
      if (last_input_bank() <= 0) {
        REPORT("RNXTEV", 2, Severity::crash, "IO Bank inconsistency ... Expert problem!");
        ierr = -5;
        return;
      }
      int oerr = 0;
      int l =
          open_list_data_file(QVUNIT.I(qvunit::kDadUnit), e[2], looked_up, QVUNIT.I(qvunit::kListMessages) == 0, oerr);
      if (oerr != 0) {
        REPORT("RNXTEV", 2, Severity::crash, "IO Bank inconsistency ... Expert problem!");
        ierr = -5;
        return;
      }
      if (l <= 0) {
        std::string text = "Could not open: " + looked_up;
        if (RCNTRL.I(rc::kReadTryFiles) < 1) {
          REPORT("RNXTEV", 5, Severity::crash, text);
          ierr = -5;
          return;
        }
        REPORT("RNXTEV", 9, Severity::error, text);
        dad.skip_file = e[2];
        have_entry = true;
        continue;
      }
    }
    // 8. Position the data unit.
    QVUNIT.I(qvunit::kFileClosed) = 0;
    QVNHDE.I(nh::kWords) = e[5];
    QVNHDE.I(nh::kFile) = e[2];
    QVNHDE.I(nh::kRecord) = e[3];
    QVNHDE.I(nh::kOffset) = e[4];
    FZINXT(QVUNIT.I(qvunit::kDadUnit), e[3], e[4]);
    ierr = 0;
    return;
  }
}

void RDADOU(int32_t lfile) {
  int l = lfile;
  if (l <= 0) return;
  if (QVUNIT.I(qvunit::kByteStream) == 0) {
    REPORT("RDADOU", 1, Severity::error, "No information on pointers. Can't write DADlist");
    int32_t lc = l;
    RCLSIO(lc, 0);
    return;
  }
  if (QVNHDE.I(nh::kFile) == 0 || QVNHDE.I(nh::kRecord) == 0 || QVNHDE.I(nh::kOffset) == 0) {
    REPORT("RDADOU", 2, Severity::error, "One of the pointers is wrong. Can't write DADLIST");
    return;
  }
  int32_t rec[5] = {CRO.I(cro::kRun), CRO.I(cro::kEvent), QVNHDE.I(nh::kFile), QVNHDE.I(nh::kRecord),
                    QVNHDE.I(nh::kOffset)};
  int unit = IQ(l + fb::kUnit);
  int rc = fortran::uwrite_record(unit, std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(rec), 20));
  if (rc != fortran::kIoOk) {
    REPORT("RDADOU", 3, Severity::error, fortran::format("DAD list write error", I(3, rc), " on unit", I(3, unit)));
    int32_t lc = l;
    RCLSIO(lc, 0);
    return;
  }
  ++IQ(l + fb::kOpen);
}

// ---------------------------------------------------------------------------
// *DADFILE.

void RIODAD() {
  if (RCNTRL.I(rc::kDadType) == 0 || RCNTRL.I(rc::kDadDir) == 0 || RCNTRL.I(rc::kDadListUnit) == 0) {
    refuse("RIODAD", 2, "Not enough parameters on *DADFILE card");
    return;
  }
  if (!catalogue_ready()) {
    refuse("RIODAD", 3, "The CATALOG package can not beinitialised");
    return;
  }
  std::string name = squeeze_blanks(card_text(rc::kDadName, 80));
  if (name == "DUMMY") {
    refuse("RIODAD", 4, "A DAD list can not be dummied");
    return;
  }
  std::string dir_written = word_text(rc::kDadDir);
  std::string dir = no_blanks_upper(dir_written);
  bool output = false;
  if (RABBRE("INPU", dir, 1)) {
    output = false;
  } else if (RABBRE("OUTP", dir, 1)) {
    output = true;
  } else {
    refuse("RIODAD", 5, "The direction has to be \"IN\" or \"OUT\"");
    return;
  }
  int32_t w[fb::kWords + 1] = {};
  for (int k = fb::kText; k <= fb::kWords; ++k) w[k] = fortran::hollerith("    ");
  std::string listname = name, text;
  if (output) {
    std::size_t arrow = name.find("->");
    if (arrow != std::string::npos) {
      text = std::string(fortran::strip(name.substr(arrow + 2)));
      listname = name.substr(0, arrow);
      std::string t40 = fortran::fixed(text, 40);
      for (int k = 0; k < 10; ++k) w[fb::kText + k] = fortran::hollerith(t40.substr(4 * k, 4));
    }
  }
  listname = std::string(fortran::trim(listname));
  int flags = 1 << flag::kDadInput;
  std::string type = no_blanks_upper(word_text(rc::kDadType));
  if (has_variables(listname)) {
    if (!output) {
      refuse("RIODAD", 11, "Variable name other than <NODE> not allowed in input");
      return;
    }
    flags |= 1 << flag::kVariables;
    std::string n80 = fortran::fixed(listname, 80);
    int ivar = 0;
    QVVANA(n80, ivar);
    listname = std::string(fortran::trim(n80));
  }
  if (output && !type.empty()) {
    refuse("RIODAD", 6, "On output, the file type has to be blank");
    return;
  }
  if (!output && type != "DATA" && type != "DST" && type != "DD" && type != "DDST") {
    refuse("RIODAD", 7, "In input, the file type has to be DATA, DST, DD or DDST");
    return;
  }
  int lunit = RCNTRL.I(rc::kDadListUnit);
  if (lunit < 1 || lunit > 99) {
    QVGTUN(lunit, "        ");
    RCNTRL.I(rc::kCardError) = 1;
    return;
  }
  QVGTUN(lunit, "DAD " + dir_written);
  int dunit = RCNTRL.I(rc::kDadDataUnit);
  if (output) {
    if (dunit != 0) {
      refuse("RIODAD", 8, "In output, the second logical unit has to be 0");
      return;
    }
  } else if (QVUNIT.I(qvunit::kDadUnit) == 0) {
    if (dunit == 0) {
      dunit = 52;
      REPORT("RIODAD", 1, Severity::info, "Use unit 52 to read DAD accessed " + type);
    }
    if (dunit < 1 || dunit > 99) {
      QVGTUN(dunit, "        ");
      RCNTRL.I(rc::kCardError) = 1;
      return;
    }
    QVUNIT.I(qvunit::kDadUnit) = dunit;
    QVGTUN(dunit, fortran::fixed(type, 4) + dir_written);
  } else if (dunit != 0 && dunit != QVUNIT.I(qvunit::kDadUnit)) {
    refuse("RIODAD", 9, "Only one logical unit is allowed for data in DAD access");
    return;
  }
  for (char c : fortran::upper(word_text(rc::kDadOpt))) {
    if (c == ' ' || c == 'H') continue;
    if (c == 'O') flags |= 1 << flag::kDadO;
    else if (c == 'Q') flags |= 1 << flag::kQuiet;
    else {
      refuse("RIODAD", 10, std::string("Option ") + c + " is not allowed in a *DADFILE card");
      return;
    }
  }
  w[fb::kUnit] = lunit;
  w[fb::kRecl] = 0;
  w[fb::kOptions] = 0;
  w[fb::kCount] = 1;
  w[fb::kStatus] = fortran::hollerith(output ? "NEW " : "OLD ");
  w[fb::kNameKind] = listname.empty() ? 0 : 1;
  w[fb::kAccess] = 0;
  w[fb::kFlags] = flags;
  std::string n80 = fortran::fixed(listname, 80);
  for (int k = 0; k < 20; ++k) w[fb::kName + k] = fortran::hollerith(n80.substr(4 * k, 4));
  append_file_bank(output ? kDadout : kInput, output ? "IOAO" : "IODI", w);
}

void RCATDA() {
  if (RCNTRL.I(rc::kDadType) == 0 || RCNTRL.I(rc::kDadDir) == 0) {
    refuse("RCATDA", 1, "Not enough parameters on *DADFILE card");
    return;
  }
  if (!catalogue_ready()) {
    refuse("RCATDA", 2, "The CATALOG package was not initialised");
    return;
  }
  bool quiet = false;
  for (char c : fortran::upper(squeeze_blanks(word_text(rc::kDadOpt)))) {
    if (c == 'Q') quiet = true;
    else if (c != 'H' && c != 'O' && c != ' ') {
      refuse("RCATDA", 3, std::string("Unkonw option: ") + c);
      return;
    }
  }
  std::string name = squeeze_blanks(card_text(rc::kDadName, 80));
  if (has_variables(name)) {
    refuse("RCATDA", 4, "Variable names not allowed with *DADFILE");
    return;
  }
  std::string compact;
  for (char c : name)
    if (c != ' ') compact += c;
  int first = 1, last = 99999;
  std::string search = compact.size() > 1 ? compact.substr(1) : std::string();
  std::size_t b = compact.find('[');
  if (b != std::string::npos) {
    if (compact.back() != ']') {
      refuse("RCATDA", 6, "\"Unbalanced [\"");
      return;
    }
    int ierr = 0;
    QVFIRL(compact.substr(b + 1, compact.size() - b - 2), first, last, ierr);
    if (ierr != 0) {
      refuse("RCATDA", 5, "Invalid [...] specification");
      return;
    }
    search = b > 1 ? compact.substr(1, b - 1) : std::string();
  }
  std::vector<std::string> list(1000);
  int n = 0;
  RFCLIS(search, list.data(), 1000, n);
  if (n == 0) {
    refuse("RCATDA", 7, "No entry satisfies your search criteria");
    return;
  }
  if (n < 0) {
    refuse("RCATDA", 9, "No entry sits HERE, on this computer");
    return;
  }
  if (n >= 1000)
    REPORT("RCATDA", 8, Severity::warning,
           fortran::format(" The maximum of", I(5, 1000), " DADlists has been reached. Some",
                           " might have been forgotten"));
  int count = 0;
  for (int k = 1; k <= n; ++k) {
    if (k < first || k > last) continue;
    ++count;
    std::string nm(fortran::trim(list[k - 1]));
    set_card_text(rc::kDadName, 20, nm);
    if (!quiet) print_line(fortran::format(std::string(26, ' '), I(4, count), " --> ", nm));
    RIODAD();
  }
  if (count == 0) refuse("RCATDA", 10, "No entry satisfies your occurence number selection");
}

void io::lists::reset_dad_state() { dad = DadState{}; }
XTAVO_JOB_RESET(io::lists::reset_dad_state, kIo)
