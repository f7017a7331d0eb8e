// ME calibration flat files and write-back: survey points and dead strips
// read over the retrieved constants, the requested records written to the
// database and dumped to sequential files at the end of the job.
#include <cerrno>
#include <cmath>
#include <cstdlib>

#include "calib/qo/qo.hpp"
#include "fortran/units.hpp"
#include "framework/iohd.hpp"
#include "framework/services.hpp"
#include "muon/me/detail/meutil.hpp"

using namespace me::detail;

namespace {

// The order is that of the links under MECT, so entry r belongs to record(r + 1) and to the
// request flag MECALO word 7 + r.
constexpr const char* kRecords[5] = {"MESF", "MESI", "MEGM", "MECN", "MEDR"};
constexpr int kMaxLines = 9999;

int mect() { return link(dac(), 13); }
// Here r counts from 1. A missing structure, too few links or an empty link may all give 0, so
// callers need only one live() test.
int record(int r) {
  const int l = mect();
  return live(l) && nl(l) >= r ? link(l, r) : 0;
}

// A real in an F12.5 field, blanks ignored; false on anything unreadable.
bool read_real(std::string_view f, double& v) {
  std::string s;
  for (char c : f)
    if (c != ' ') s += c;
  // A blank field counts as zero, as in a Fortran formatted read.
  if (s.empty()) return v = 0, true;
  char* end = nullptr;
  errno = 0;
  v = std::strtod(s.c_str(), &end);
  // The whole field must be used up, which rejects stray characters; values out of range,
  // infinities and NaN fail as well.
  if (end != s.c_str() + s.size() || errno != 0 || !std::isfinite(v)) return false;
  // Without a decimal point the last five digits are decimals, as F12.5 implies: 657000 is read as
  // 6.57.
  if (s.find_first_of(".eEdD") == std::string::npos) v *= 1e-5;
  return true;
}

// An integer in a (BN,I10) field.
bool read_int(std::string_view f, int32_t& v) {
  std::string s;
  // Only the first ten columns count; text after them is ignored, and blanks between digits are
  // dropped, so "1 2 3" is read as 123.
  for (char c : f.substr(0, 10))
    if (c != ' ') s += c;
  if (s.empty()) return v = 0, true;
  char* end = nullptr;
  errno = 0;
  const long long x = std::strtoll(s.c_str(), &end, 10);
  // The value is parsed in a wider type first, so that a number too large for a bank word is
  // refused rather than cut.
  if (end != s.c_str() + s.size() || errno != 0 || x < INT32_MIN || x > INT32_MAX) return false;
  v = static_cast<int32_t>(x);
  return true;
}

// The validity key of written records.
void validity_key(int32_t key[7], bool& given) {
  given = false;
  auto card = [&](int k) {
    const int32_t v = MEVALI.I(k);
    // The value -1 means not given. A value of -2 or any number from 0 up marks the key as set by
    // the user, which only controls a message in MECARZ.
    if (v >= -2 && v != -1) given = true;
    return v;
  };
  for (int k = 1; k <= 7; ++k) card(k);
  // The start of validity falls back to MEVALI words 8 to 10 where the card leaves it open.
  for (int k = 0; k < 3; ++k) key[k] = MEVALI.I(k + 1) > -1 ? MEVALI.I(k + 1) : MEVALI.I(8 + k);
  key[3] = MEVALI.I(mec::kValid + 3) > -1 ? MEVALI.I(mec::kValid + 3) : CRO.I(cro::kExperiment);
  for (int k = 4; k <= 5; ++k) {
    const int32_t v = MEVALI.I(k + 1);
    key[k] = v == -2 ? CRO.I(cro::kRun) : v <= -1 ? 0 : v;
  }
  key[6] = MEVALI.I(mec::kValid + 6) > -1 ? MEVALI.I(mec::kValid + 6) : 0;
}

}  // namespace

// Turns a survey point name into the bank word of its x; y and z follow in the next two words. The
// result is 0 on failure, with ierr 1 for a comment, 2 for a bad length, 3 for a bank without
// survey points and 4 for a name outside the scheme.
int MESVNO(const std::string& name, const std::string& bank, int& ierr) {
  ierr = 0;
  if (name.find_first_of("C*") != std::string::npos) return ierr = 1, 0;
  if (name.size() != 9 || name[8] == ' ') return ierr = 2, 0;
  const bool si = bank == "MESI", sf = bank == "MESF";
  if (!si && !sf) return ierr = 3, 0;
  const char c4 = name[3];
  // Characters that are no digits give numbers outside the ranges tested below, so they need no
  // check of their own.
  const int p = name[4] - '0', t = name[5] - '0', d = name[6] - '0';
  if ((c4 != 'F' && c4 != 'N' && c4 != 'P') || p < 1 || p > 8 || t < 1 || t > 4 || d < 1 || d > 9)
    return ierr = 4, 0;
  // Two successive values of p share a plane: 1 and 2 give kpl 1, 7 and 8 give kpl 4. The parity
  // of p then picks between the two iqd values of the letter.
  const int kpl = (p + 1) / 2;
  const bool odd = p % 2 == 1;
  const int iqd = c4 == 'F' ? (odd ? 4 : 1) : c4 == 'N' ? (odd ? 3 : 2) : (odd ? 5 : 6);
  if (si) {
    // The digit t selects both the end and the dowel row. With letter F, p = 3, t = 2 and d = 5
    // the result is kpl 2, iqd 4, end 1, dowel 13, which is word 612 + 306 + 0 + 36 + 1 = 955.
    const int iend = t <= 2 ? 1 : 2, idwl2 = (t == 1 || t == 3) ? d : d + 8;
    return mesi_word(kpl, iqd, iend, idwl2, 1);
  }
  if (t > 2 || (d != 1 && d != 4 && d != 8 && d != 9)) return ierr = 4, 0;
  int idwl1 = 2;
  // Dowels 1 and 3 change places between odd and even p: d = 1 is dowel 1 for odd p and dowel 3
  // for even p.
  if (t == 2) idwl1 = (odd == (d == 1)) ? 1 : 3;
  return mesf_word(kpl, iqd, idwl1, 1);
}

namespace {

// The unit of a stream's file (the input, an event output, a database) is
// no flat file: said, and the unit left as it is.
bool stream_unit(const char* routine, int code, int lun, const char* what) {
  const int lf = io::file_on_unit(lun);
  if (lf > 0)
    REPORT(routine, code, Severity::error,
           fortran::format("Unit", fortran::I(4, lun), " is the unit of the *FILE card of ", io::file_name(lf), ": ",
                           what));
  return lf > 0;
}

}  // namespace

// Overwrites constants already in memory, so it must run after they were retrieved, as the tail of
// MECALR does. The first line names the bank in columns 4 to 7 and decides how the remaining lines
// are read.
void MECFLI(int lun) {
  using fortran::A;
  using fortran::I;
  std::string line;
  if (stream_unit("MECFLI", 9, lun, "no flat file read")) return;
  // A unit that no card opened reads its own file, fort.N.
  if (!fortran::uopened(lun)) {
    const std::string file = "fort." + std::to_string(lun);
    if (fortran::uopen(lun, {.file = file, .status = fortran::FileStatus::Old, .action = fortran::FileAction::Read}) !=
        fortran::kIoOk) {
      REPORT("MECFLI", 8, Severity::error,
             fortran::format("Unit", I(4, lun), " not open and ", file, " not readable: no flat file read"));
      return;
    }
    REPORT("MECFLI", 7, Severity::info, fortran::format("Unit", I(4, lun), " not open: flat file read from ", file));
  }
  // The unit is closed on each exit from here on, including the early ones.
  auto done = [lun] { fortran::uclose(lun); };
  if (fortran::uread_line(lun, line) != fortran::kIoOk) return done();
  const std::string name = line.size() >= 4 ? pad4(line.substr(3, 4)) : pad4("");
  const bool survey = name == "MESI" || name == "MESF";
  if (!survey && name != "MEDR") {
    REPORT("MECFLI", 3, Severity::warning,
           fortran::format("Bank name\"", A(4, name), "\"not recognised. No input from LUN", I(2, lun)));
    return done();
  }
  int stored = 0;
  for (int n = 1; n <= kMaxLines; ++n) {
    const int st = fortran::uread_line(lun, line);
    if (st == fortran::kIoEof) break;
    if (st != fortran::kIoOk) {
      REPORT("MECFLI", 5, Severity::error,
             fortran::format("Error reading record ", I(4, n + 1), " on LUN ", I(2, lun), " ; IOSTAT = ", I(4, st)));
      break;
    }
    const int lineno = n + 1;
    if (survey) {
      if (!line.empty() && (line[0] == '*' || line[0] == 'C' || line[0] == 'c')) continue;
      std::string padded = line;
      // The width is 11 + 3 x 12 = 47 columns, so the three fields can be cut from a short line
      // too; what is missing reads as zero.
      padded.resize(47, ' ');
      double v[3];
      bool ok = true;
      for (int k = 0; k < 3; ++k) ok = ok && read_real(std::string_view(padded).substr(11 + 12 * k, 12), v[k]);
      if (!ok) {
        REPORT("MECFLI", 5, Severity::error,
               fortran::format("Error reading record ", I(4, lineno), " on LUN ", I(2, lun), " ; IOSTAT = ",
                               I(4, fortran::kIoError)));
        // Reading stops at the first bad line, but the points stored before it remain and are
        // counted in the closing message.
        break;
      }
      // The point name: nine columns, trailing blanks kept out of the name's length.
      std::string point = padded.substr(0, 9);
      while (!point.empty() && point.back() == ' ') point.pop_back();
      int ierr = 0;
      const int w = MESVNO(point, name, ierr);
      if (w == 0) {
        // Code 1 is a comment line and is skipped without a message.
        if (ierr != 1)
          REPORT("MECFLI", 1, Severity::error,
                 fortran::format("Bad data? Check record", I(4, lineno), " for ", A(4, name), " from LUN ", I(2, lun)));
        continue;
      }
      // The reader stores only into records the structure holds.
      const int l = record(name == "MESF" ? 1 : 2);
      // The point takes the words w to w + 2, so the last of them must still lie in the bank.
      if (!live(l) || w + 2 > nd(l)) continue;
      for (int k = 0; k < 3; ++k) Q(l + w + k) = static_cast<float>(v[k]);
      ++stored;
    } else {
      if (line.find_first_not_of(' ') == std::string::npos || line[0] == 'C' || line[0] == '*') continue;
      int32_t v = 0;
      if (!read_int(line, v)) {
        REPORT("MECFLI", 5, Severity::error,
               fortran::format("Error reading record ", I(4, lineno), " on LUN ", I(2, lun), " ; IOSTAT = ",
                               I(4, fortran::kIoError)));
        break;
      }
      if (!live(mect())) break;
      // MEDR may be absent, so it is booked with 50 words when the first value arrives, after MECT
      // has been given a fifth link if it lacks one.
      if (!live(record(5))) {
        if (nl(mect()) < 5) {
          int32_t lct = mect();
          MZPUSH(ixstor(), lct, 5 - nl(lct), 0, "I");
        }
        int32_t l = 0;
        int32_t sup = mect();
        MZBOOK(ixcons(), l, sup, -5, "MEDR", 0, 0, 50, 2, 0);
      }
      // Read again for each value, since booking and pushing can move the bank.
      int32_t l = record(5);
      // With a bank of 50 words the 51st value makes it grow to 75, and later values extend it by
      // 25 at a time.
      if (stored + 1 > nd(l)) {
        REPORT("MECFLI", 2, Severity::info,
               fortran::format("Bank ", A(4, "MEDR"), " being pushed by 25 words from ", I(4, nd(l)), "."));
        MZPUSH(ixstor(), l, 0, 25, "I");
        l = record(5);
      }
      // Fills from word 1 upwards. Words beyond the last value read keep what the bank held
      // before.
      IQ(l + stored + 1) = v;
      ++stored;
    }
  }
  REPORT("MECFLI", 6, Severity::success,
         fortran::format("Read ", I(4, stored), " records for ", A(4, name), " from LUN ", I(2, lun)));
  done();
}

// Turns the record names in MECALO words 1 to 5 into flags in words 7 to 11, which MECARZ and
// MECFLO test. It must therefore run before them.
void MECHCO() {
  using fortran::A;
  int n = 0;
  // Only the number of filled words is counted and the next loop reads words 1 to n, so the names
  // must stand without gaps from word 1.
  for (int k = 1; k <= 5; ++k)
    if (MECALO.I(k) != 0) ++n;
  // Cleared first, so that a repeated call does not add to the old count or keep old flags.
  for (int k = 6; k <= 11; ++k) MECALO.I(k) = 0;
  for (int k = 1; k <= n; ++k) {
    const std::string v = text4(MECALO.I(k));
    int r = 0;
    while (r < 5 && v != kRecords[r]) ++r;
    if (r < 5) {
      ++MECALO.I(mec::kCaloCount);
      MECALO.I(7 + r) = 1;
    } else {
      REPORT("MECHCO", 1, Severity::warning,
             fortran::format("MECALO: directory ", A(4, v), " is not recognised. Try again!"));
    }
  }
}

// Writes each flagged record to the database and leaves the flags set, since MECFLO uses them
// afterwards. A missing record is reported and the others are still written.
void MECARZ() {
  using fortran::A;
  using fortran::I;
  if (MECALO.I(mec::kCaloCount) <= 0) return;
  // validity_key fills the first seven words; the last two stay zero for QOPUT.
  int32_t key[9] = {};
  bool given = false;
  validity_key(key, given);
  if (given)
    REPORT("MECARZ", 1, Severity::info,
           fortran::format("User defined values for PoV(1:7) = ", I(4, key[0]), "/", I(4, key[1]), "/", I(5, key[2]),
                           "/", I(4, key[3]), "/", I(4, key[4]), "/", I(5, key[5]), "/", I(2, key[6])));
  const std::string top = pad4(RCHTOP[35]);
  if (blank(top)) return;
  REPORT("MECARZ", 2, Severity::info, fortran::format("Trying to write ME calibrations to file //", A(4, top)));
  for (int r = 0; r < 5; ++r) {
    if (!MECALO.I(7 + r)) continue;
    const int l = record(r + 1);
    if (!live(l)) {
      REPORT("MECARZ", 3, Severity::warning,
             fortran::format("Error - invalid link to ", A(4, kRecords[r]), " bank detected."));
      continue;
    }
    std::string path = "//" + top + "/MEOF/" + kRecords[r];
    path.resize(16, ' ');
    QOCDIR(path, " ");
    // The directory is added with QOADR only when the change to it set error 1, and before the
    // record is put there.
    if (QOFLAG.I(qoflag::kError) == 1) QOADR(path, " ");
    QOPUT(ixcons(), l, path, key, " ");
    if (QOFLAG.I(qoflag::kError) == 0)
      REPORT("MECARZ", 4, Severity::info,
             fortran::format("Base record for ", A(4, kRecords[r]), " written to db //", A(4, top)));
    else
      REPORT("MECARZ", 5, Severity::warning,
             fortran::format("Error attempting output of ", A(4, kRecords[r]), " to //", A(4, top)));
  }
}

// Writes one record per call, the first in table order that is flagged and live. Several records
// thus need several calls, each with its own unit.
void MECFLO(int lun) {
  using fortran::A;
  using fortran::F;
  using fortran::I;
  if (stream_unit("MECFLO", 3, lun, "no flat file written")) return;
  // A unit that no card opened writes its own file, fort.N.
  if (!fortran::uopened(lun) && services.open_text_output(lun) != fortran::kIoOk) {
    REPORT("MECFLO", 4, Severity::error,
           fortran::format("Unit", I(4, lun), " not open and fort.", std::to_string(lun),
                           " not writable: no flat file written"));
    return;
  }
  int32_t key[7];
  bool given = false;
  validity_key(key, given);
  for (int r = 0; r < 5; ++r) {
    if (!MECALO.I(7 + r)) continue;
    // Cleared before the link is tested, so a missing record is reported once and the next call
    // goes on to the following flag.
    MECALO.I(7 + r) = 0;
    const int l = record(r + 1);
    if (!live(l)) {
      REPORT("MECFLO", 1, Severity::warning, fortran::format("Invalid link to ", A(4, kRecords[r]), " bank detected."));
      continue;
    }
    REPORT("MECFLO", 2, Severity::info,
           fortran::format("Writing directory ", A(4, kRecords[r]), " to sequential file on lun ", I(2, lun)));
    auto put = [lun](const std::string& s) { fortran::uwrite_line(lun, s); };
    // Each group takes four words of CRVER. A group number of 0 gives g = -4, and the version is
    // then printed as 0/0.
    const int g = 4 * (crver_group("ME") - 1);
    put("*");
    put(std::string("* ME Calibration Constants for ") + kRecords[r]);
    put("*");
    put(fortran::format("* Written by ME", I(3, g >= 0 ? CRVER.I(g + 1) : 0), "/", I(2, g >= 0 ? CRVER.I(g + 2) : 0),
                        " on ", I(6, CRO.I(cro::kJobDate)), " at ", I(6, CRO.I(cro::kJobTime)), "."));
    put(fortran::format("* Events used from exp. ", I(4, MEVALI.I(mec::kFirstEvent)), ", run ",
                        I(4, MEVALI.I(mec::kFirstEvent + 1)), ", evt. ", I(5, MEVALI.I(mec::kFirstEvent + 2))));
    put(fortran::format("*               to exp. ", I(4, CRO.I(cro::kExperiment)), ", run ", I(4, CRO.I(cro::kRun)),
                        ", evt. ", I(5, CRO.I(cro::kEvent))));
    put("*");
    put("* These have been written to //" + pad4(RCHTOP[35]) + " with PoV(1:7) ;");
    put(fortran::format("* ", I(4, key[0]), "/", I(4, key[1]), "/", I(5, key[2]), "/", I(4, key[3]), "/", I(4, key[4]),
                        "/", I(5, key[5]), "/ ", I(2, key[6]), "."));
    put("*");
    const int n = nd(l);
    // The layout follows the record: integers one per line for MEDR, three reals per line for the
    // two survey banks so that x, y and z stay together, and one real per line for the rest.
    if (r == 4) {
      for (int k = 1; k <= n; ++k) put(fortran::format(I(10, iw(l, k))));
    } else if (r <= 1) {
      for (int k = 1; k <= n; k += 3) {
        std::string s;
        // The upper bound keeps the last line inside the bank when its length is no multiple of
        // three.
        for (int j = k; j <= std::min(n, k + 2); ++j) s += fortran::format(F(12, 5, rw(l, j)));
        put(s);
      }
    } else {
      for (int k = 1; k <= n; ++k) put(fortran::format(F(12, 6, rw(l, k))));
    }
    // Ends the search after one record, leaving the remaining flags for later calls.
    break;
  }
  fortran::uclose(lun);
}
