// The luminometer's calibration structure SWCT under DAC: the items of the
// constants record or the database, defaults for what is missing, the
// tables derived per run, and the write-back of updated items.
#include <string>
#include <vector>

#include "calib/qo/qo.hpp"
#include "fortran/format.hpp"
#include "forward/sw/detail/swutil.hpp"
#include "framework/framework.hpp"
#include "kernlib/kernlib.hpp"
#include "mathlib/mathlib.hpp"
#include "zebra/rz.hpp"
#include "zebra/zebra.hpp"
#include "fortran/job_state.hpp"

namespace {

using fortran::F;
using fortran::I;
using zebra::bank::down;
using zebra::bank::live;

// Set until the first SWCALR call that finds the constants header, so the one-time setup waits for
// usable constants and is not lost on an early failure.
bool g_first = true;
// One flag per SWCT item, 1 to 10, with slot 0 unused. All start set, so the first pass handles
// every item. Later passes handle only those that were read, dropped or found missing.
int g_refresh[11] = {0, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1};
// The write database's top-level directories, read once per job.
bool g_top_listed = false;
std::vector<std::string> g_top_dirs;

const char* kDirs[3] = {"SWOF", "SWON", "SWSV"};
// The index returned also picks the row of SWCCAC.subdirs and, plus one, the count in SWCCAL. An
// unknown code gives -1, which callers must test before indexing.
int list_of(const std::string& code) {
  for (int i = 0; i < 3; ++i)
    if (code == kDirs[i]) return i;
  return -1;
}

std::string top_read() { return sw::trim(RCHTOP[21]); }
std::string top_write() { return sw::trim(RCHTOP[44].substr(0, 4)); }
int experiment() { return CRO.I(cro::kExperiment); }
// More than a check: it also renews the DAC link from the constants header, and SWCALR uses that
// link as the parent when it books SWCT. Each routine passes its own message codes for the two
// failures.
bool constants_present(const char* routine, int code_dac, int code_top) {
  if (RCLINK.I(lk::kRCO) <= 0) {
    REPORT(routine, code_top, Severity::error, "No TAVO constants header");
    return false;
  }
  RCLINK.I(lk::kDAC) = down(RCLINK.I(lk::kRCO), 3);
  if (RCLINK.I(lk::kDAC) <= 0) {
    REPORT(routine, code_dac, Severity::error, "No TAVO calibration bank header");
    return false;
  }
  return true;
}

// DATIME returns the time as hours and minutes, so the factor 100 adds zero seconds: 1435 becomes
// 143500.
void processing_time(int& date, int& time) {
  int d = 0, t = 0;
  DATIME(d, t);
  date = d, time = t * 100;
}

// Called with 1 and 3 to interleave two records in SWSTTI. The first keeps the start of the job in
// words 1, 2, 5, 6, 9 and 10, the other the latest call in 3, 4, 7, 8, 11 and 12. SWCAPV relies on
// words 9 and 11 being the two run numbers.
void record_run(int first) {
  int d, t;
  processing_time(d, t);
  SWSTTI.I(first) = d, SWSTTI.I(first + 1) = t;
  SWSTTI.I(first + 4) = CRO.I(cro::header(hword::kDate)), SWSTTI.I(first + 5) = CRO.I(cro::header(hword::kTime));
  SWSTTI.I(first + 8) = CRO.I(cro::kRun), SWSTTI.I(first + 9) = CRO.I(cro::kEvent);
}

// Failure is reported but not returned, so callers look at IQUEST(1) themselves before going on.
// The length only shapes the path printed in the message, not the one passed to RZCDIR.
void set_working(const std::string& path, int code, int len = 0) {
  RZCDIR(path, " ");
  if (IQUEST(1) != 0) {
    std::string p = len > 0 ? (path + std::string(len, ' ')).substr(0, len) : path;
    REPORT("SWCALR", code, Severity::error,
           "Error setting working directory to " + p + " - IQUEST = " + fortran::field(I(6, IQUEST(1))));
  }
}

std::string count_text(int n) {
  std::string s = fortran::field(I(12, n));
  return s.substr(s.find_first_not_of(' '));
}

void refresh_lists(const std::string& top) {
  set_working("//" + top, 9, 32);
  if (IQUEST(1) != 0) return;
  std::vector<std::string> dirs;
  int n = 0;
  RZRDIR(100, dirs, n);
  if (IQUEST(1) != 0 && n > 100)
    REPORT("SWCALR", 10, Severity::error,
           "Only 100 of " + count_text(n) + " subdirectory names in //" + top + " could be stored");
  // Two message codes per list, the first for a directory that cannot be set and the second for
  // too many names.
  static const int kCodes[3][2] = {{11, 12}, {13, 14}, {15, 16}};
  for (int i = 0; i < 3; ++i) {
    // Cleared before the search, so a list whose directory is absent or cannot be opened ends up
    // empty and listed() refuses all of its items.
    SWCCAL.I(i + 1) = 0;
    bool found = false;
    for (const std::string& d : dirs)
      if (sw::trim(d) == kDirs[i]) found = true;
    if (!found) continue;
    const std::string path = "//" + top + "/" + kDirs[i];
    set_working(path, kCodes[i][0]);
    if (IQUEST(1) != 0) continue;
    std::vector<std::string> names;
    int m = 0;
    RZRDIR(20, names, m);
    if (m > 20)
      REPORT("SWCALR", kCodes[i][1], Severity::error,
             "Only 20 of " + count_text(m) + " subdirectory names in " + kDirs[i] + " database could be stored");
    const int k = std::min<int>(20, static_cast<int>(names.size()));
    // Names are padded to eight characters because listed() compares them whole with the
    // blank-padded item names.
    for (int j = 0; j < k; ++j) SWCCAC.subdirs[i][j] = (names[j] + "        ").substr(0, 8);
    SWCCAL.I(i + 1) = k;
    if (i == 0 && sw_level() > 2) {
      print_line(" Subdirectories in SWOF");
      std::string line;
      for (int j = 0; j < k; ++j) {
        line += " " + SWCCAC.subdirs[0][j].substr(0, 4);
        if ((j + 1) % 14 == 0 || j == k - 1) print_line(line), line.clear();
      }
    }
  }
}

// Looks only at the lists in memory, so refresh_lists must have filled them for the current
// database. Items whose code is not among the three lists are never read.
bool listed(int k) {
  const int i = list_of(SWCCAC.code[k - 1]);
  if (i < 0) return false;
  for (int j = 0; j < SWCCAL.I(i + 1); ++j)
    if (SWCCAC.subdirs[i][j] == SWCCAC.name[k - 1]) return true;
  return false;
}

std::string item_path(const std::string& top, int k) {
  return "//" + top + "/" + SWCCAC.code[k - 1] + "/" + sw::trim(SWCCAC.name[k - 1]);
}

void read_items(const std::string& top) {
  const int exp = experiment() % 1000, run = CRO.I(cro::kRun), event = CRO.I(cro::kEvent);
  int32_t keys[9] = {exp, run, event, 0, 0, 0, 0, 0, 0};
  for (int k = 1; k <= 10; ++k) {
    if (!listed(k)) continue;
    // Experiment 4 has cutoffs for two items. Item 10 is skipped before run 4146, and item 8 when
    // the run is below 4198 and the event number below 73903.
    if (experiment() == 4 && k == 10 && run < 4146) continue;
    if (experiment() == 4 && k == 8 && run < 4198 && event < 73903) continue;
    int32_t swct = sw::swct();
    // Item k hangs from structural link -k of SWCT, hence the negative bias. Only the first three
    // keys, experiment, run and event, are filled for the lookup.
    QOGET(ixcons(), swct, -k, item_path(top, k), keys, "CDE");
    SWLCAL.I(1 + k) = sw::item(k);
    // Items 8 and 10 may fail without an error message.
    if (QOFLAG.I(qoflag::kError) != 0 && k != 8 && k != 10)
      REPORT("SWCALR", 17, Severity::error, "Error retrieving banks from directory " + item_path(top, k));
    // An item that was really read needs its derived tables made again. One that was not read
    // keeps the flag it had.
    if (QOFLAG.I(qoflag::kReadLast) > 0) {
      g_refresh[k] = 1;
      if (sw_level() > 0)
        REPORT("SWCALR", 18, Severity::info,
               fortran::format("Read bank(s) from calibration directory ", fortran::A(8, SWCCAC.name[k - 1])));
    }
  }
}

// Items 3, 5 and 7 are booked with defaults when they are missing, while 3, 6, 8 and 10 call a
// routine on each refresh. The rest only get their link renewed.
void refresh_item(int k) {
  const int swct = sw::swct();
  int32_t sup = swct;
  SWLCAL.I(1 + k) = sw::item(k);
  switch (k) {
    case 3:
      // The default survey bank has to exist before SWCSRV runs, so the booking comes first.
      if (sw::item(3) <= 0) {
        REPORT("SWCALR", 20, Severity::info, "Booking SW survey constants bank");
        SWINSV();
      }
      SWCSRV();
      break;
    case 5:
      if (sw::item(5) <= 0) {
        REPORT("SWCALR", 19, Severity::info, "Booking SW crosstalk calibration bank");
        int32_t l = 0;
        // Room for the 16 by 16 matrix, 256 words. The bank must be in place before SWXMAT is
        // called, since that routine looks it up as item 5 and gives up if it is not there.
        MZBOOK(ixcons(), l, sup, -5, "SWXK", 2, 2, 256, 3, 0);
        const float c = experiment() < 7 ? 0.01f : (experiment() == 7 ? 0.021f : 0.015f);
        SWXMAT(c);
        REPORT("SWCALR", 22, Severity::info, fortran::format(fortran::X(1), "Cross Talk", F(10, 4, c)));
      }
      break;
    case 6: {
      int n = 0;
      SWBADT(n);
      break;
    }
    case 7:
      if (sw::item(7) <= 0) {
        REPORT("SWCALR", 21, Severity::info, "Booking SW online threshold bank");
        int32_t l = 0;
        // The I/O descriptor comes from SWZIO when one is set there. Otherwise 2 is used, which
        // tells ZEBRA that all the data words are integers.
        MZBOOK(ixcons(), l, sup, -7, "SWOT", 0, 0, 10, SWZIO.I(10) ? SWZIO.I(10) : 2, 0);
        const int v[4] = {1024, 10, 200, 1000};
        for (int w = 1; w <= 10; ++w) IQ(l + w) = w <= 4 ? v[w - 1] : 0;
      }
      break;
    case 8:
    case 10:
      // One call serves both items. The loop in SWCALR goes upward, so clearing flag 10 while
      // handling item 8 saves a second call in the same pass.
      SWUNPT();
      g_refresh[8] = g_refresh[10] = 0;
      break;
    default:
      break;
  }
  // Taken again because the bank may have been booked just above, after the first copy of the link
  // was made.
  SWLCAL.I(1 + k) = sw::item(k);
  g_refresh[k] = 0;
}

}  // namespace

void SWCALR() {
  if (constants_present("SWCALR", 2, 1)) {
    if (g_first) {
      g_first = false;
      record_run(1);
      const int exp = experiment();
      // These two settings depend on the experiment number and replace whatever SWCARD held in the
      // same words. Experiment 7 gets scale 1304.5 with peak 175, and experiment 8 gets 1450 with
      // 334.
      const float scale = exp < 7 ? 1282.5f : (exp == 7 ? 1304.5f : 1450.0f);
      SWCARD.R(swc::kClpar5 + 4) = scale;
      REPORT("SWCALR", 23, Severity::info, fortran::format(fortran::X(1), "GAIN CONSTANT", F(10, 2, scale)));
      const float peak = exp < 8 ? 175.0f : 334.0f;
      SWCARD.R(swc::kClpar5 + 1) = peak;
      REPORT("SWCALR", 24, Severity::info, fortran::format(fortran::X(1), "Peak finding ", F(10, 2, peak)));
    }
    // Repeated on each call, so the second record always describes the latest one.
    record_run(3);
    int32_t dac = RCLINK.I(lk::kDAC);
    int swct = sw::swct();
    if (swct <= 0) {
      REPORT("SWCALR", 3, Severity::info, "SW calibration bank doesn't exist - booking");
      int32_t l = 0;
      MZBOOK(ixcons(), l, dac, -22, "SWCT", 10, 10, 0, 2, 0);
      swct = l;
    } else if (IQ(swct - 3) < 10) {
      int32_t l = swct;
      MZPUSH(ixstor(), l, 10 - IQ(swct - 3), 0, "I");
      swct = sw::swct();
    }
    SWLCAL.I(1) = swct;
    if (sw_level() > 4) DZSHOW("Dump SWCT", ixstor(), swct, "BLV", 0, 0, 0, 0);
    if (QOFLAG.I(qoflag::kRefresh) > 0) {
      // The order must stay in step with kText below, which is picked by the same index: 3 survey,
      // 5 crosstalk, 6 dead channels, 4 gains.
      static const int kDrop[4] = {3, 5, 6, 4};
      static const char* const kText[4] = {"Survey data from constants record dropped",
                                           "Crosstalk data from constants record dropped",
                                           "Dead channel data from constants record dropped",
                                           "Gain data from constants record dropped"};
      for (int i = 0; i < 4; ++i) {
        int32_t l = sw::item(kDrop[i]);
        if (l > 0) MZDROP(ixstor(), l, " ");
        // Set even when there was no bank to drop, so the item is rebuilt later in this same call.
        g_refresh[kDrop[i]] = 1;
        if (sw_level() > 0) REPORT("SWCALR", 4 + i, Severity::info, kText[i]);
      }
    }
    const std::string top = top_read();
    if (sw_level() > 2) REPORT("SWCALR", 8, Severity::info, "In SWCALR, database is " + RCHTOP[21]);
    // The directory lists must be renewed before read_items, which asks listed() about every item.
    if (QOFLAG.I(qoflag::kNewExperiment) != 0 && !top.empty()) refresh_lists(top);
    if (!top.empty() && experiment() % 1000 > 3) read_items(top);
    // Only these three can be booked from built-in defaults, so a missing one is always sent
    // through refresh_item, whatever its flag says.
    for (int k : {7, 3, 5})
      if (sw::item(k) <= 0) g_refresh[k] = 1;
    for (int k = 1; k <= 10; ++k)
      if (g_refresh[k]) refresh_item(k);
  }
  // Stands outside the test for constants, so a requested user call is made even when the
  // calibration header is missing.
  if (SWCARD.I(swc::kUser)) SWUSER(-2);
}

void SWINSV() {
  int32_t swct = sw::swct();
  if (swct <= 0) return;
  int32_t l = 0;
  // Descriptor 3 marks all ten words as floating point for ZEBRA when SWZIO gives none. Words 4 to
  // 10 are filled with zero below.
  MZBOOK(ixcons(), l, swct, -3, "SWSV", 2, 2, 10, SWZIO.I(5) ? SWZIO.I(5) : 3, 0);
  const float v[3] = {240.645f, 6.2008f, 0.7575f};
  for (int w = 1; w <= 10; ++w) Q(l + w) = w <= 3 ? v[w - 1] : 0.0f;
}

void SWXMAT(float c) {
  if (sw::swct() <= 0) {
    REPORT("SWXMAT", 1, Severity::error, "Calibration banks don't exist");
    return;
  }
  const int l = sw::item(5);
  if (l <= 0) {
    REPORT("SWXMAT", 2, Severity::error, "Crosstalk bank doesn't exist");
    return;
  }
  // The normalisation makes the 256 elements sum to 16, an average of 1 per row. The 30 neighbour
  // elements at c/2 give 15c and the other 210 off the diagonal give 210c. For c = 0.01, d = 16 /
  // 13.75, about 1.164.
  const float d = 16.0f / (16.0f - 15.0f * c - 210.0f * c);
  float m[256];
  for (int j = 1; j <= 16; ++j)
    for (int k = 1; k <= 16; ++k) {
      const int dj = j > k ? j - k : k - j;
      m[(j - 1) * 16 + (k - 1)] = dj == 0 ? d : (dj == 1 ? -d * c / 2 : -d * c);
    }
  int32_t ir[32];
  int ifail = 0;
  // RINV replaces the matrix by its inverse in place, with ir as work space, so the bank receives
  // the inverse. The matrix is symmetric, which makes the order of rows and columns irrelevant.
  RINV(16, m, 16, ir, ifail);
  for (int w = 0; w < 256; ++w) Q(l + 1 + w) = m[w];
}

// A nonzero first SWCUPV word means the cards give the whole range. Otherwise it runs from event 1
// of the first run recorded in the job to the latest run, with 0 as the last value.
void SWCAPV(int& v1, int& v2, int& v3, int& v4) {
  if (SWCARD.I(swc::kCupv) != 0) {
    v1 = SWCARD.I(swc::kCupv), v2 = SWCARD.I(swc::kCupv + 1);
    v3 = SWCARD.I(swc::kCupv + 2), v4 = SWCARD.I(swc::kCupv + 3);
  } else {
    v1 = SWSTTI.I(9), v2 = 1, v3 = SWSTTI.I(11), v4 = 0;
  }
}

void SWCAUD() {
  if (!constants_present("SWCAUD", 2, 1)) return;
  if (sw::swct() <= 0) {
    REPORT("SWCAUD", 3, Severity::warning, "No SW update calibration bank header");
    return;
  }
  int n = 0;
  RGETNB(SWCARD.at(swc::kCupd), n);
  if (n == 0 || top_write().empty()) return;
  int v1, v2, v3, v4;
  SWCAPV(v1, v2, v3, v4);
  for (int k = 1; k <= 10; ++k) {
    const std::string name4 = SWCCAC.name[k - 1].substr(0, 4);
    if (JUCOMP(name4, SWCARD.at(swc::kCupd), n) == 0 || sw::item(k) <= 0) continue;
    // Cleared before each write so that the test afterwards concerns this item alone. An error
    // stops the remaining items.
    SWFLAG.I(swf::kError) = 0;
    SWCAWR(name4, v1, v2, v3, v4);
    if (SWFLAG.I(swf::kError) != 0) return;
  }
}

void SWCAWR(const std::string& name, int v1, int v2, int v3, int v4) {
  const std::string name4 = (name + "    ").substr(0, 4);
  if (sw_level() >= -1) REPORT("SWCAWR", 1, Severity::info, "SWCAWR called for bank " + name4);
  // Raised before any of the checks, so it records that a write was asked for, not that it went
  // through.
  SWFLAG.I(swf::kWritten) = 1;
  if (!constants_present("SWCAWR", 3, 2)) return;
  if (sw::swct() <= 0) {
    REPORT("SWCAWR", 4, Severity::warning, "No SW update calibration bank header");
    return;
  }
  int k = 0;
  // Item names are eight characters wide, so the four-character name is compared with four blanks
  // added.
  for (int i = 1; i <= 10; ++i)
    if (SWCCAC.name[i - 1] == name4 + "    ") k = i;
  if (k == 0) {
    REPORT("SWCAWR", 5, Severity::warning, "Unknown bank: " + name4);
    return;
  }
  if (sw::item(k) <= 0) {
    REPORT("SWCAWR", 6, Severity::warning, "Bank " + name4 + " has not been booked");
    return;
  }
  const std::string top = top_write();
  if (top.empty()) return;
  const std::string root = "//" + top;
  RZCDIR(root, " ");
  if (sw_level() > 1) REPORT("SWCAWR", 7, Severity::info, "Setting write directory to " + root);
  if (IQUEST(1) != 0) {
    REPORT("SWCAWR", 8, Severity::warning, "Error setting top directory to WRITE database " + top);
    return;
  }
  // The top-level listing is read once and then reused for every later item, until
  // reset_calibration clears it.
  if (!g_top_listed) {
    g_top_listed = true;
    int n = 0;
    RZRDIR(100, g_top_dirs, n);
    if (sw_level() > 1) REPORT("SWCAWR", 9, Severity::info, fortran::format(I(4, n), " directories in the write database"));
    if (n > 100)
      REPORT("SWCAWR", 10, Severity::warning,
             fortran::format("Only ", I(3, 100), " of ", I(3, n), " subdirectory names in top",
                             " write database could be retrieved"));
  }
  const std::string code = SWCCAC.code[k - 1];
  bool have = false;
  for (const std::string& d : g_top_dirs)
    if (sw::trim(d) == code) have = true;
  const std::string dir = root + "/" + code;
  if (!have) {
    REPORT("SWCAWR", 11, Severity::info, "Creating directory " + dir);
    QOADR(dir, " ");
  }
  RZCDIR(dir, " ");
  if (IQUEST(1) != 0) {
    REPORT("SWCAWR", 12, Severity::warning, "Error setting directory to " + dir);
    return;
  }
  std::vector<std::string> subs;
  int m = 0;
  RZRDIR(100, subs, m);
  if (m > 100)
    REPORT("SWCAWR", 13, Severity::warning,
           fortran::format("Only ", I(3, 100), " of ", I(3, m), " subdirectory names in", fortran::A(4, code),
                           " could be retrieved"));
  bool sub = false;
  for (const std::string& s : subs)
    if ((s + "        ").substr(0, 8) == SWCCAC.name[k - 1]) sub = true;
  // Built by item_path with the trailing blanks removed, the same form read_items uses, so an item
  // is written to the path it is read from.
  const std::string path = item_path(top, k);
  if (!sub) {
    REPORT("SWCAWR", 14, Severity::info, "Creating directory " + (dir + "/" + SWCCAC.name[k - 1]));
    QOADR(path, " ");
  }
  // The seventh key, the sub-run type, is written as 0.
  const int exp = experiment() % 1000;
  // The start of validity comes first, as experiment, v1 and v2, and the end follows as
  // experiment, v3 and v4. Both ends carry the same experiment, so a range cannot span two.
  int32_t keys[9] = {exp, v1, v2, exp, v3, v4, 0, 0, 0};
  QOPUT(ixcons(), sw::item(k), path, keys, " ");
  if (QOFLAG.I(qoflag::kError) != 0) REPORT("SWCAWR", 15, Severity::error, "Unable to update " + SWCCAC.name[k - 1]);
}

namespace sw {
// Returns the file's static state to its starting values, so that a new job in the same process
// records its own first run, refreshes all items and lists the write database again.
void reset_calibration() {
  g_first = true;
  for (int k = 1; k <= 10; ++k) g_refresh[k] = 1;
  g_top_listed = false;
  g_top_dirs.clear();
}
XTAVO_JOB_RESET(reset_calibration, kProcessor)
}  // namespace sw
