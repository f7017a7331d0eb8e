// The CV calibration structure CVCT with its groups: the run's fill from
// the calibration database, the data or the simulation defaults, the
// calibration card files, the look-up table and the printout.
#include <cmath>
#include <vector>

#include "calib/qo/qo.hpp"
#include "fortran/intrinsics.hpp"
#include "fortran/units.hpp"
#include "framework/iohd.hpp"
#include "tracking/cv/detail/cvutil.hpp"
#include "zebra/rz.hpp"
#include "fortran/job_state.hpp"

namespace {

using namespace cv::detail;

// A calibration card file on a unit that no card opened is the unit's own
// file, fort.N, as a Fortran read takes it; said so, and said when there is
// no such file.
bool card_file_open(int lun) {
  // The unit of a stream's file holds no calibration cards.
  if (const int lf = io::file_on_unit(lun); lf > 0) {
    report("CVCALR", 8, Severity::error,
           fortran::format("Unit", fortran::I(4, lun), " is the unit of the *FILE card of ", io::file_name(lf),
                           ": no calibration cards read"));
    return false;
  }
  // The test for a stream's unit has to come first, because such a unit may be open already and
  // would be accepted here.
  if (fortran::uopened(lun)) return true;
  const std::string name = "fort." + std::to_string(lun);
  // Status Old keeps a missing file from being created empty; the open fails instead and the error
  // below is reported.
  if (fortran::uopen(lun, {.file = name, .status = fortran::FileStatus::Old, .action = fortran::FileAction::Read}) ==
      fortran::kIoOk) {
    report("CVCALR", 6, Severity::info,
           fortran::format("Unit", fortran::I(4, lun), " not open: calibration cards read from ", name));
    return true;
  }
  report("CVCALR", 7, Severity::error,
         fortran::format("Unit", fortran::I(4, lun), " not open and ", name, " not readable: no calibration cards read"));
  return false;
}

// /CVINCO/: the temporary link area of the database read.
fortran::Common<5> CVINCO;

// These four functions put the real database calls behind the function table gDb, through which
// CVCAIN does all its reading and logging.
void db_log(const std::string& top, int level) { QOLOG(top, level); }
void db_qlg(const std::string& top, int& level) { QOQLG(top, level); }
int db_subdirs(const std::string& path, int max, std::string* names) {
  RZCDIR(path, " ");
  // IQUEST(1) is nonzero when the directory could not be entered; with no names returned, the loop
  // in CVCAIN does not run.
  if (IQUEST(1) != 0) return 0;
  std::vector<std::string> dirs;
  int n = 0;
  RZRDIR(max, dirs, n);
  // The caller's array has room for max names, and the vector may hold fewer than n, so both
  // limits apply.
  for (int i = 0; i < n && i < max && i < static_cast<int>(dirs.size()); ++i) names[i] = dirs[i];
  return std::min(n, max);
}
void db_get(int ixdiv, int32_t& lsup, int jbias, const std::string& path, const int32_t* keys, const std::string& opt) {
  QOGET(ixdiv, lsup, jbias, path, keys, opt);
}
const cv::Database kDefault = {db_get, db_log, db_qlg, db_subdirs};
cv::Database gDb = kDefault;

// Book CVCT at DAC link 1 when absent and write its layout words.
void book_cvct() {
  // lct is a reference to the link word itself, so the address that MZBOOK returns lands in
  // L(LCVCT). An existing bank is kept with its groups.
  int32_t& lct = L(cvl::LCVCT);
  lct = cvct();
  if (lct == 0) MZBOOK(ixcons(), lct, RCLINK.I(lk::kDAC), -1, "CVCT", 26, 26, 145, CVZBIO.I(12), 0);
}
void write_layout() {
  int lct = L(cvl::LCVCT);
  // The layout needs 1 + 72 + 72 = 145 words; a shorter bank is left untouched.
  if (nd(lct) < 145) return;
  IQ(lct + 1) = 72;
  for (int s = 1; s <= 72; ++s) {
    // Words 2 to 73 hold the wires of each sector and words 74 to 145 its kind. Sector 37 writes 6
    // to word 38 and 2 to word 110.
    IQ(lct + 1 + s) = s <= 36 ? 12 : 6;
    IQ(lct + 73 + s) = s <= 36 ? 1 : 2;
  }
}

// Enlarge the bank in the link word lw to n links.
void enlarge_links(int32_t& lw, int n) {
  // MZPUSH may move the bank and then updates lw, so callers must pass the link word that they go
  // on using; a plain copy of the old address may be stale afterwards. Banks that are large enough
  // stay as they are.
  if (nl(lw) < n) MZPUSH(ixstor(), lw, n - nl(lw), 0, "I");
}

// Entries per group by type, with index 0 unused: one for the chamber, one per sector, one per
// wire layer (12 + 6), one per wire (36 * 12 + 36 * 6) and one per kind of sector. CVCAPO derives
// the same counts from the bank's layout.
const int kNent[6] = {0, 1, 72, 18, 648, 2};
constexpr int kMaxPar = 1000;   // parameters per entry a card file may give
constexpr int kMaxGroup = 99;  // highest group number the structure takes

// The card file reader: headers, values in free format, comments.
class CardFile {
 public:
  explicit CardFile(int lun) : lun_(lun) {}
  // The next header line (g, t, P); false at the end of the file.
  bool header(int& g, int& t, int& p) {
    std::string line;
    while (next_line(line)) {
      // Comment lines are recognised here, between groups; among the values an asterisk would be
      // read as a number.
      if (!line.empty() && line[0] == '*') continue;
      // Numbers that the line lacks stay 0. A line without digits thus comes back as type 0, which
      // CVCAFL rejects, ending the read.
      int v[3] = {0, 0, 0};
      int n = 0;
      for (size_t i = 0; i < line.size() && n < 3;) {
        // Anything but a digit separates numbers, which lets the quoted words of the header pass.
        // A sign is dropped too: -3 reads as 3.
        if (std::isdigit(static_cast<unsigned char>(line[i]))) {
          long long x = 0;
          while (i < line.size() && std::isdigit(static_cast<unsigned char>(line[i]))) {
            // Further digits are dropped once x reaches 100000000, so the result is at most
            // 999999999 and fits an int.
            if (x < 100000000) x = 10 * x + (line[i] - '0');
            ++i;
          }
          v[n++] = static_cast<int>(x);
        } else {
          ++i;
        }
      }
      g = v[0], t = v[1], p = v[2];
      return true;
    }
    return false;
  }
  // n values into out; false when the file ends first.
  bool values(float* out, int n) {
    for (int i = 0; i < n; ++i) {
      // A loop rather than a single read, because a blank line yields no tokens.
      while (pos_ >= tokens_.size()) {
        std::string line;
        // The part of out not yet reached keeps what the caller put there, which is zeros in
        // CVCAFL.
        if (!next_line(line)) return false;
        split(line);
      }
      out[i] = tokens_[pos_++];
    }
    // What remains on the last value line is thrown away; the next header is always looked for on
    // a fresh line.
    tokens_.clear();
    pos_ = 0;
    return true;
  }

 private:
  bool next_line(std::string& line) {
    if (fortran::uread_line(lun_, line) != 0) return false;
    if (line.size() > 80) line.resize(80);
    return true;
  }
  void split(const std::string& line) {
    tokens_.clear();
    pos_ = 0;
    size_t i = 0;
    while (i < line.size()) {
      while (i < line.size() && (line[i] == ' ' || line[i] == ',' || line[i] == '\t')) ++i;
      if (i >= line.size()) break;
      size_t j = i;
      while (j < line.size() && line[j] != ' ' && line[j] != ',' && line[j] != '\t') ++j;
      std::string tok = line.substr(i, j - i);
      for (char& c : tok)
        if (c == 'D' || c == 'd') c = 'E';
      // strtof knows no D exponent, so 1.5D-3 has been turned into 1.5E-3 above.
      char* end = nullptr;
      float x = std::strtof(tok.c_str(), &end);
      // A token that is not wholly a finite number counts as 0 but keeps its place, so the values
      // after it do not shift to other parameters.
      tokens_.push_back(end && *end == '\0' && std::isfinite(x) ? x : 0.0f);
      i = j;
    }
  }
  int lun_;
  std::vector<float> tokens_;
  size_t pos_ = 0;
};

}  // namespace

// Returned by reference so that a caller can put other functions in the table; reset_database
// restores the default ones and is registered to run at the job reset.
cv::Database& cv::database() { return gDb; }
void cv::reset_database() { gDb = kDefault; }
XTAVO_JOB_RESET(cv::reset_database, kProcessor)

void CVCALR() {
  if (!live(RCLINK.I(lk::kDAC))) {
    // The structure hangs from link 1 of DAC, so that bank must exist before anything is read or
    // booked.
    MZBOOK(ixcons(), RCLINK.I(lk::kDAC), RCLINK.I(lk::kRCO), -3, "DAC ", 23, 23, 23, 2, 0);
    report("CVCALR", 1, Severity::warning, "Calibration bank DAC created by CV");
  }
  L(cvl::LCVCT) = cvct();
  bool filled = false;
  std::string top = RCHTOP[1];
  top.resize(4, ' ');
  if (top != "    ") {
    int32_t key[4] = {CRO.I(cro::kExperiment), CRO.I(cro::kRun), CRO.I(cro::kEvent), 0};
    for (int i = 0; i < 4; ++i) {
      int f = zebra::bank::int_part(CVFFRD.R(cvf::CVFORCE + i));
      // A forced value of zero or more replaces the job's own number; a negative one leaves it as
      // it is. The fourth key has no job value and stays 0 unless forced.
      if (CVFFRD.R(cvf::CVFORCE + i) >= 0) key[i] = f;
    }
    CVCAIN(top, key, "E");
    // CVCAIN sets this flag to 1 after a pass that no error stopped and that moved in at least one
    // record.
    if (QOFLAG.I(qoflag::kReadLast) == 1) {
      report("CVCALR", 1, Severity::info,
             fortran::format("CV calibration read from file ", top, " for exp", fortran::I(3, key[0]), " run",
                             fortran::I(6, key[1]), " event", fortran::I(8, key[2]), " type", fortran::I(3, key[3])));
      // Looked up again, because the read may have booked the bank or moved it.
      L(cvl::LCVCT) = cvct();
      gState.calr_done = true;
      filled = true;
    } else {
      if (QOFLAG.I(qoflag::kError) != 0) report("CVCALR", 4, Severity::warning, "CV calibration structure not read in ");
      L(cvl::LCVCT) = cvct();
    }
  }
  if (!filled) {
    // Groups a read moved in before it stopped are in use: rebuild what
    // derives from them even without a refresh.
    if (gState.calr_done && QOFLAG.I(qoflag::kRefresh) != 1 && !gState.db_moved) return;
    book_cvct();
    // Group 1 stands for the whole structure: if it is there, the constants in memory are kept,
    // otherwise CVCADF loads all the defaults.
    if (link(L(cvl::LCVCT), 1) == 0) {
      CVCADF();
    } else {
      report("CVCALR", 5, Severity::warning, "Instream calibrations used. ");
    }
    gState.calr_done = true;
  }
  // CVCAPO needs just the sector layout, which cards cannot change, so it may run before them.
  // CVCASW has to follow the card files to meet the values that they put in.
  CVCAPO();
  for (int i = 0; i < 10; ++i) {
    int lun = zebra::bank::int_part(CVFFRD.R(cvf::CVCALFL + i));
    // The first zero ends the list, so units after a gap are not read. A group present in two
    // files ends with the values of the later one.
    if (lun == 0) break;
    if (card_file_open(lun)) CVCAFL(lun, 0);
  }
  CVCASW();
  int level = zebra::bank::int_part(CVFFRD.R(cvf::CVDUMC));
  if (level > 0) CVDUMC(level);
}

void CVCAIN(const std::string& chtop, const int32_t* key, const std::string& chopt) {
  // The database dates records by the full validity vector: experiment,
  // run, sub-run (the event here), open end, and the type in word 7.
  const int32_t valid[9] = {key[0], key[1], key[2], 0, 0, 0, key[3], 0, 0};
  // Registers the area as temporary links, so that ZEBRA keeps CVINCO.I(3) on the record when
  // banks are moved. Clearing CVINCO.I(1) at the end makes the area inactive again.
  MZLINT(ixstor(), "/CVINCO/", CVINCO.I(1), CVINCO.I(3), CVINCO.I(5));
  const std::string dir = "//" + chtop + "/CVOF";
  std::string names[20];
  int ndir = gDb.subdirs(dir, 20, names);
  int saved = 0;
  // The log level is saved, lowered for the reads and put back at the end; the loop therefore
  // leaves by break and not by return.
  gDb.qlg(chtop, saved);
  gDb.log(chtop, -1);
  book_cvct();
  write_layout();
  const int nl0 = nl(L(cvl::LCVCT));
  std::string opt = chopt;
  // The options are brought to exactly ten characters, so that index 10 is a free place for the N
  // set after the first record.
  opt.resize(10, ' ');
  opt += ' ';
  int nread = 0;
  bool stopped = false;
  // Set again as soon as one record's groups are in. CVCALR uses it to rebuild the derived tables
  // even when a later directory stopped the read.
  gState.db_moved = false;
  for (int i = 1; i <= ndir; ++i) {
    std::string name = names[i - 1];
    name.resize(4, ' ');
    CVINCO.I(3) = 0;
    QOFLAG.I(qoflag::kReadLast) = 0;
    gDb.get(ixcons(), CVINCO.I(3), 2, dir + "/" + name, valid, opt);
    if (QOFLAG.I(qoflag::kReadLast) != 0 && live(CVINCO.I(3))) {
      opt[10] = 'N';
      const int n = ns(CVINCO.I(3));
      int gmax = 0;
      // Data word k of a record names the group that hangs from its link k: if word 1 holds 5, the
      // bank at link 1 becomes group 5. The highest number decides whether CVCT needs more links.
      for (int k = 1; k <= n && k <= nd(CVINCO.I(3)); ++k) gmax = std::max(gmax, IQ(CVINCO.I(3) + k));
      gmax = std::min(gmax, kMaxGroup);  // a record's slots beyond it are not placed
      if (gmax > nl0 && gmax > nl(L(cvl::LCVCT))) {
        enlarge_links(L(cvl::LCVCT), gmax);
        report("CVCAIN", 3, Severity::warning, "Number of calibration groups changed - CVCT bank pushed");
      }
      for (int k = 1; k <= n && k <= nd(CVINCO.I(3)); ++k) {
        const int g = IQ(CVINCO.I(3) + k);
        // Slots with a number outside the links are left in the record and go away with it below.
        if (g < 1 || g > nl(L(cvl::LCVCT))) continue;
        int32_t old = LQ(L(cvl::LCVCT) - g);
        // The old group goes first, so that the link is free for the bank shunted in.
        if (old > 0) MZDROP(ixstor(), old, " ");
        int lsh = LQ(CVINCO.I(3) - k);
        if (lsh > 0) {
          // ZSHUNT relinks the bank under CVCT without copying its data, so it is no longer part
          // of the record when the record is dropped.
          ZSHUNT(ixstor(), lsh, L(cvl::LCVCT), -g, 0);
        } else {
          report("CVCAIN", 4, Severity::warning,
                 fortran::format(" No bank for slot ", fortran::I(6, g), " in group/bank ", fortran::I(3, i),
                                 fortran::I(3, k)));
        }
      }
      ++nread;
      gState.db_moved = true;
      MZDROP(ixstor(), CVINCO.I(3), " ");
      CVINCO.I(3) = 0;
    } else if (QOFLAG.I(qoflag::kError) == 6) {
      if (nread > 0) {
        report("CVCAIN", 1, Severity::info, "No record in directory " + name + " for current P.O.V.");
        QOFLAG.I(qoflag::kError) = 0;
      }
    } else if (QOFLAG.I(qoflag::kError) != 0) {
      report("CVCAIN", 2, Severity::error,
             fortran::format("New record not retrieved, directory ", name, " code ",
                             fortran::I(6, QOFLAG.I(qoflag::kError))));
      // The error code is kept in this case, so that CVCALR can warn and fall back on its own
      // fill.
      stopped = true;
      break;
    }
  }
  if (!stopped) {
    QOFLAG.I(qoflag::kError) = 0;
    if (nread > 0) QOFLAG.I(qoflag::kReadLast) = 1;
  }
  CVINCO.I(1) = 0;
  gDb.log(chtop, saved);
}

void CVCAFL(int iunit, int iwhere) {
  const int ldsup = iwhere == 0 ? RCLINK.I(lk::kDAC) : RCLINK.I(lk::kDAS);
  // A reference to the link word, as for book_cvct: pushes and bookings in the loop may move the
  // bank, and lt must follow it.
  int32_t& lt = iwhere == 0 ? L(cvl::LCVCT) : L(cvl::LCVDS);
  lt = live(ldsup) ? link(ldsup, 1) : 0;
  if (!live(lt)) {
    report("CVCAFL", 1, Severity::error, "Calibration structure screwed up");
    CVKILL(2);
    // The unit is closed here as well, so both ways out leave it closed.
    fortran::uclose(iunit);
    return;
  }
  const int ixdiv = iwhere == 0 ? ixcons() : ixstat();
  CardFile file(iunit);
  int g = 0, t = 0, p = 0;
  while (file.header(g, t, p)) {
    // The type indexes kNent below, so it is checked before the size is worked out; the limit on p
    // keeps that product within 648 * 1000.
    if (t < 1 || t > 5) {
      report("CVCAFL", 2, Severity::error, fortran::format("Type", fortran::I(6, t), " not recognised"));
      break;
    }
    if (g < 1 || g > kMaxGroup) {
      report("CVCAFL", 3, Severity::error, fortran::format("Group", fortran::I(6, g), " not allowed"));
      break;
    }
    if (p > kMaxPar) {
      // A count no group has: the file is not a calibration card file.
      report("CVCAFL", 3, Severity::error,
             fortran::format("Group", fortran::I(6, g), " with", fortran::I(10, p), " parameters not allowed"));
      break;
    }
    const int size = kNent[t] * p;
    if (g > nl(lt)) enlarge_links(lt, g);
    int lg = LQ(lt - g);
    // The vector starts at zero. If the file ends inside the group, the missing values are stored
    // as zeros and the loop stops after this group.
    std::vector<float> v(size);
    bool complete = file.values(v.data(), size);
    // With the same type and count the bank is overwritten in place, provided that its length
    // agrees too.
    if (lg > 0 && IQ(lg + 1) == t && IQ(lg + 2) == p) {
      if (nd(lg) - 2 != size) {
        report("CVCAFL", 5, Severity::error,
               fortran::format("Group", fortran::I(6, g), "  size changed from", fortran::I(8, nd(lg) - 2), " to",
                               fortran::I(8, size)));
        break;
      }
      for (int i = 0; i < size; ++i) Q(lg + 3 + i) = v[i];
      report("CVCAFL", 6, Severity::warning,
             fortran::format("Group", fortran::I(6, g), " overwritten from unit", fortran::I(4, iunit)));
    } else if (lg > 0) {
      int32_t lw = lg;
      // The bank grows or shrinks by the difference: type 3 going from 2 to 3 parameters needs 56
      // words instead of 38, a push of 18. It may move, so lg is read again from the structure
      // before values are written.
      MZPUSH(ixstor(), lw, 0, size + 2 - nd(lg), "I");
      lg = LQ(lt - g);
      for (int i = 0; i < size; ++i) Q(lg + 3 + i) = v[i];
      if (IQ(lg + 1) != t) {
        report("CVCAFL", 7, Severity::warning,
               fortran::format("Group", fortran::I(6, g), " changed to type", fortran::I(4, t), " from unit",
                               fortran::I(4, iunit)));
        IQ(lg + 1) = t;
      }
      // The message prints the old count, so the word is replaced after it.
      if (IQ(lg + 2) != p) {
        report("CVCAFL", 7, Severity::warning,
               fortran::format("Group", fortran::I(6, g), " read from unit", fortran::I(4, iunit),
                               "      Number of parameters changed from", fortran::I(4, IQ(lg + 2)), " to",
                               fortran::I(4, p)));
        IQ(lg + 2) = p;
      }
    } else {
      int32_t lnew = 0;
      MZBOOK(ixdiv, lnew, lt, -g, "CVCG", 0, 0, size + 2, CVZBIO.I(13), 0);
      for (int i = 0; i < size; ++i) Q(lnew + 3 + i) = v[i];
      report("CVCAFL", 8, Severity::warning,
             fortran::format("New group", fortran::I(6, g), " from unit", fortran::I(4, iunit)));
      IQ(lnew + 1) = t;
      IQ(lnew + 2) = p;
    }
    // Checked after the store, so the values read before the end of the file are not lost.
    if (!complete) break;
  }
  fortran::uclose(iunit);
}

void CVCADF() {
  int lct = L(cvl::LCVCT) = cvct();
  if (!live(lct)) {
    report("CVCADF", 1, Severity::fatal, "No CVCT bank present");
    return;
  }
  if (nd(lct) < 145) {
    report("CVCADF", 2, Severity::fatal,
           fortran::format("Not enough data words in CVCT bank for", fortran::I(4, 72), " Sectors"));
    return;
  }
  if (nl(lct) < 26) {
    report("CVCADF", 3, Severity::fatal, fortran::format("Not enough links in CVCT bank for", fortran::I(4, 26), " Groups"));
    return;
  }
  write_layout();
  // Type and parameter count of groups 1 to 21, with index 0 unused. Together they fix the bank
  // lengths, so both must agree with the value lists below.
  const int type[22] = {0, 3, 1, 2, 3, 1, 5, 4, 1, 3, 1, 3, 1, 5, 5, 2, 1, 1, 1, 1, 1, 1};
  const int npar[22] = {0, 2, 2, 2, 2, 6, 9, 2, 9, 1, 2, 1, 4, 7, 1, 1, 2, 1, 1, 30, 7, 1};
  int lg[22] = {};
  for (int g = 1; g <= 21; ++g) {
    // A group a stopped database read left behind goes first.
    int32_t old = LQ(L(cvl::LCVCT) - g);
    if (old > 0) MZDROP(ixstor(), old, " ");
    int32_t l = 0;
    // Two words precede the values: group 7, type 4 with 2 parameters, takes 648 * 2 + 2 = 1298
    // words. Values not set below stay at the zero of the booking, as in group 5.
    MZBOOK(ixcons(), l, L(cvl::LCVCT), -g, "CVCG", 0, 0, kNent[type[g]] * npar[g] + 2, CVZBIO.I(13), 0);
    IQ(l + 1) = type[g];
    IQ(l + 2) = npar[g];
  }
  // The addresses are collected after the last booking, because each booking may move the banks
  // made before it.
  for (int g = 1; g <= 21; ++g) lg[g] = LQ(L(cvl::LCVCT) - g);
  // Entry and parameter count from 1: group 7, entry 3, parameter 2 is word 2 + 2 * 2 + 2 = 8.
  auto set = [&](int g, int e, int p, float v) { Q(lg[g] + 2 + (e - 1) * npar[g] + p) = v; };
  // Fills from word 3 on in storage order, so a list gives all parameters of entry 1, then those
  // of entry 2.
  auto set_all = [&](int g, std::initializer_list<float> v) {
    int k = 3;
    for (float x : v) Q(lg[g] + k++) = x;
  };
  const double deg = fortran::pi<double> / 180.0;
  for (int e = 1; e <= 18; ++e) {
    const bool ax = e <= 12;
    // Entries 13 to 18 restart at wire 1: entry 14 is wire 2 of the second kind, with r = 19.6.
    const int w = ax ? e : e - 12;
    const float r = ax ? 10.3308f + 0.5308f * (w - 1) : 19.1f + 0.5f * (w - 1);
    set(1, e, 1, r);
    set(1, e, 2, r);
    // The sign alternates from wire to wire, negative for the odd ones.
    const float st = w % 2 ? -0.004f : 0.004f;
    set(4, e, 1, st);
    set(4, e, 2, st);
    set(9, e, 1, ax ? (w % 2 ? -0.0025f : 0.0025f) : (w % 2 ? -0.0015f : 0.0015f));
  }
  set_all(2, {-50, 50});
  for (int s = 1; s <= 72; ++s) {
    // The angles step by 10 degrees: sector 1 has 5 for both parameters, while sector 37 has 20
    // and 0. They are not folded back, so sector 72 has 370 and 350.
    if (s <= 36) {
      const float f = static_cast<float>((10 * (s - 1) + 5) * deg);
      set(3, s, 1, f);
      set(3, s, 2, f);
    } else {
      set(3, s, 1, static_cast<float>((10 * (s - 37) + 20) * deg));
      set(3, s, 2, static_cast<float>((10 * (s - 37)) * deg));
    }
  }
  set_all(6, {1.25f, 1.25f, 7, 7, 1.7f, 1.7f, 1.92f, 0.55f, 1.2f, 1.4f, 1.4f, 7, 7, 1.7f, 1.7f, 1.68f, 0.55f, 1.1f});
  for (int e = 1; e <= 648; ++e) {
    set(7, e, 1, 1.0f);
    set(7, e, 2, 1.0f);
  }
  auto dead = [&](int s, int w1, int w2) {
    for (int w = w1; w <= w2; ++w) {
      // The first 36 sectors take 12 entries each, 432 in all, and the others 6: sector 28 wire 9
      // is entry 333, sector 39 wire 4 is entry 448. These entries overwrite the 1.0 set just
      // before.
      const int e = s <= 36 ? 12 * (s - 1) + w : 432 + 6 * (s - 37) + w;
      set(7, e, 1, 0.0f);
      set(7, e, 2, 0.0f);
    }
  };
  dead(19, 11, 11);
  dead(28, 9, 12);
  dead(39, 4, 4);
  dead(58, 5, 6);
  dead(65, 1, 6);
  dead(66, 1, 6);
  set_all(8, {5, 21, 42, 58.812f, -3.7838f, 0.18521f, -0.006295f, 0.000074f, 0});
  set_all(10, {0.6675f, 0.05f});
  set_all(11, {-1, -1, 1, 1, 0, 0, 0, 0, 1, 1, -1, -1, 1.5f, 1.5f, -3, -3, 1.5f, 1.5f});
  set_all(12, {405, 0, 0, 405});
  set_all(13, {0.00395f, 1.263f, -0.04f, -0.037f, 0.0128f, 0.0145f, -30.5f, 0.00425f, 0, 0, 0, 0, 0, 0});
  set_all(14, {0.0978f, 0.1265f});
  const int cba[36] = {257,  273,  258,  274,  513,  529,  769,  785,  770,  786,  514,  530,
                       1025, 1041, 1026, 1042, 1281, 1297, 1537, 1553, 1538, 1554, 1793, 1809,
                       2049, 2065, 2050, 2066, 1794, 1810, 2305, 2321, 2306, 2322, 2561, 2577};
  // The table covers 36 sectors and is used twice, so sector 37 has the value of sector 1.
  for (int s = 1; s <= 72; ++s) set(15, s, 1, static_cast<float>(cba[(s - 1) % 36]));
  set_all(16, {405, 384});
  set_all(17, {0});
  set_all(18, {0});
  set_all(19, {11.4f, 1.05f, 0.049f, 0.0049f, -0.000654f, 1.49f, -12.6f, 0.154f, -265, 0, 250, 10, 13, 5, 9,
               0.013f, 0, 175, 7, 10, 5, 13, 0.013f, 0, 175, 10, 40, 9, 13, 0.035f});
  set_all(20, {56.86f, 58.86f, 57.86f, 20.9f, 24.9f, 22.9f, 0.651f});
  set_all(21, {0.25f});
  report("CVCADF", 4, Severity::info, "CV calibration constants loaded from SZELM defaults");
}

void CVCAPO() {
  const int lct = L(cvl::LCVCT) > 0 ? L(cvl::LCVCT) : cvct();
  if (!live(lct) || nd(lct) < 1) {
    report("CVCAPO", 1, Severity::error, "No CVCT bank present");
    CVKILL(2);
    return;
  }
  // The table in CVCALB has room for 72 sectors per type.
  const int nsect = std::min<int>(IQ(lct + 1), 72);
  if (nd(lct) < 1 + 2 * nsect) {
    report("CVCAPO", 1, Severity::error, "No CVCT bank present");
    CVKILL(2);
    return;
  }
  const int iwire[5] = {0, 0, 1, 1, 0};
  // Types 3 and 4 get a 1: their base entry is the first of a run with one entry per wire. For the
  // others all wires of a sector share the base entry.
  for (int t = 1; t <= 5; ++t) CVCALB.I(t) = iwire[t - 1];
  // Words 6 to 365 hold the first entry of each sector, 72 words per type; sector 72 of type 5 is
  // word 365, just before the entry counts.
  auto base = [](int s, int t) -> int32_t& { return CVCALB.I(5 + 72 * (t - 1) + s); };
  int nent3 = 0, nwires = 0, changes = 0;
  for (int s = 1; s <= nsect; ++s) {
    const int nw = IQ(lct + 1 + s);
    const int type = IQ(lct + 1 + nsect + s);
    base(s, 1) = 1;
    base(s, 2) = s;
    if (s == 1) {
      base(s, 3) = 1;
      nent3 = nw;
    } else {
      const int prev = IQ(lct + s);
      // Sectors with equal wire numbers share their layers, so the base moves on only when the
      // number changes, by the wires of the sector before. In the default layout sectors 1 to 36
      // have 1, the rest 13, and nent3 ends at 12 + 6 = 18.
      base(s, 3) = base(s - 1, 3) + (nw != prev ? prev : 0);
      if (nw != prev) nent3 += nw;
      if (type != IQ(lct + nsect + s)) ++changes;
    }
    // Taken before this sector's wires are added: sector 2 starts at 13, sector 37 at 433.
    base(s, 4) = 1 + nwires;
    nwires += nw;
    base(s, 5) = changes + 1;
  }
  // Entries per type; with the default layout they are 1, 72, 18, 648 and 2.
  CVCALB.I(366) = 1;
  CVCALB.I(367) = nsect;
  CVCALB.I(368) = nent3;
  CVCALB.I(369) = nwires;
  CVCALB.I(370) = changes + 1;
}

void CVDUMC(int level) {
  // Levels 11 and 12 print the updated structure in the way that 1 and 2 print the job's own. The
  // bank is looked for before the level is checked.
  const bool upd = level > 10;
  const int lsup = upd ? RCLINK.I(lk::kDAS) : RCLINK.I(lk::kDAC);
  const int lt = live(lsup) ? link(lsup, 1) : 0;
  if (!live(lt)) {
    report("CVDUMC", upd ? 2 : 1, Severity::error, upd ? "No CVDS bank present" : "No CVCT bank present");
    CVKILL(2);
    return;
  }
  if (level == 2 || level == 12) {
    DZSHOW(upd ? "CV Updated Calibration Structure" : "CV Calibration Structure", ixstor(), lt, "V", 0, 0, 0, 0);
    return;
  }
  if (level != 1 && level != 11) return;
  print_line(fortran::format(upd ? " CV Updated Calibration data for run " : " CV Calibration data for run ",
                             fortran::I(6, CRO.I(cro::kRun))));
  for (int g = 1; g <= nl(lt); ++g) {
    const int lg = LQ(lt - g);
    if (!live(lg)) continue;
    std::string name = g <= 26 ? CVCNAM[g - 1] : "Unknown";
    name.resize(25, ' ');
    print_line(fortran::format(" Calibration Group ", fortran::I(3, g), " Type ", fortran::I(3, IQ(lg + 1)), "  ", name,
                               " Parameters ", fortran::I(3, IQ(lg + 2))));
    if (nd(lg) > 2) print_values(&Q(lg + 3), nd(lg) - 2);
  }
}
