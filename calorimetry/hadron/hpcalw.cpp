// The pole-tip calibration write-back: the geometry and the eight channel
// records, corrected from the flat files of units 81-88, stored in the
// calibration database once a job; the dead and hot tower and strip lists
// and the strip multiplicity limits of the current calibration.
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

#include "calib/qo/qo.hpp"
#include "calorimetry/hadron/hp.hpp"
#include "fortran/format.hpp"
#include "fortran/fstring.hpp"
#include "fortran/units.hpp"
#include "framework/blocks.hpp"
#include "framework/framework.hpp"
#include "zebra/bank_reads.hpp"
#include "zebra/zebra.hpp"

namespace {

using fortran::I;
using zebra::bank::link;
using zebra::bank::live;
using zebra::bank::nd;

// Puts corrected pole-tip constants into the database and prints the lists they contain. HPCALW
// fills a Writer from the cards; for a requested record that has a bank, the Writer reads entries
// through Input, changes the bank in memory and stores it under a validity key. A copy taken
// before a set puts the bank back when the set cannot be read to its end, and after storing when
// the keys come from the file. The record number k ties together the table, the update order, the
// input unit and the form of an entry.
void out(const std::string& line) { fortran::uwrite_line(6, line); }

// Record k of the write-back: name, HPCT link, input unit.
struct Record {
  const char* name;
  int link, unit;
};
// Entry 0 is a filler, so that k runs from 1 to 9. The order matters: 2 to 4 hold a value for each
// tower, 5 and 6 tower bits, 7 and 8 strip bits, 9 the limits. GEOMETRY has no input unit.
constexpr Record kRecords[10] = {{},
                                 {"GEOMETRY", hp::kHPCO, 0},
                                 {"PEDESTAL", hp::kHPSU, 81},
                                 {"ENERGYCUT", hp::kHPCU, 82},
                                 {"CORRECTION", hp::kHPCR, 83},
                                 {"DEADPADS", hp::kHPDD, 84},
                                 {"HOTPADS", hp::kHPHT, 85},
                                 {"DEADSTRIPS", hp::kHPDS, 86},
                                 {"HOTSTRIPS", hp::kHPHS, 87},
                                 {"STRIPMULT", hp::kHPNS, 88}};

// Free-format records of one unit: each read starts on a new record and
// takes as many records as its values need; the rest of its last record is
// skipped.
class Input {
 public:
  explicit Input(int lun) : lun_(lun) {
    if (!fortran::uopened(lun)) {
      const std::string file = "fort." + std::to_string(lun);
      // Without a file ok_ stays false and the first read answers kEnd, just as for an empty file,
      // so a missing file is no error.
      if (!fortran::uexists(file)) return;
      fortran::OpenSpec spec;
      spec.file = file;
      spec.status = fortran::FileStatus::Old;
      if (fortran::uopen(lun, spec) != fortran::kIoOk) return;
      opened_ = true;
    }
    ok_ = true;
  }
  ~Input() {
    // A unit that was already open when the object was made stays open.
    if (opened_) fortran::uclose(lun_);
  }
  enum Status { kOk, kEnd, kBad };
  // n values into v; kEnd at the end of the file before the first value,
  // kBad on a word that is no number or a file ending inside the read.
  Status read(int n, std::vector<double>& v, int integers) {
    // The first `integers` values must be whole numbers. With n = 4 and integers = 3, the record
    // "0,3 7 1.5D0 9" gives 0, 3, 7 and 1.5, and the 9 is dropped.
    v.clear();
    std::string line;
    while (static_cast<int>(v.size()) < n) {
      if (!ok_ || fortran::uread_line(lun_, line) != fortran::kIoOk) return v.empty() ? kEnd : kBad;
      ++record_;
      for (char& c : line)
        if (c == ',' || c == '\t') c = ' ';
      const char* p = line.c_str();
      while (static_cast<int>(v.size()) < n) {
        while (*p == ' ') ++p;
        if (!*p) break;
        const char* e = p;
        while (*e && *e != ' ') ++e;
        std::string word(p, e);
        p = e;
        const bool integer = static_cast<int>(v.size()) < integers;
        // strtod does not know the Fortran D exponent, so 1.5D0 becomes 1.5e0.
        if (!integer)
          for (char& c : word)
            if (c == 'd' || c == 'D') c = 'e';
        char* end = nullptr;
        errno = 0;
        const double x = integer ? static_cast<double>(std::strtol(word.c_str(), &end, 10))
                                 : std::strtod(word.c_str(), &end);
        // The word must be used up, so 3.0 is refused as an integer. The limit of 2147483647 lets
        // the later casts to 32 bits hold the value, and also its negative, which apply needs.
        if (end != word.c_str() + word.size() || errno != 0 || !std::isfinite(x) ||
            (integer && std::fabs(x) > 2147483647.0))
          return kBad;
        v.push_back(x);
      }
    }
    return kOk;
  }
  int record() const { return record_; }

 private:
  int lun_;
  bool ok_ = false, opened_ = false;
  int record_ = 0;
};

void unreadable(int lun, int record) {
  REPORT("HPCALW", 11, Severity::warning,
         fortran::format("Unreadable or missing input on unit", I(3, lun), " at record", I(6, record),
                         ": set not stored"));
}

bool in(int v, int lo, int hi) { return v >= lo && v <= hi; }

// Entry e (already read, integers first) applied to the bank of record k;
// false when it names no channel.
bool apply(int k, int l, const std::vector<double>& e) {
  const int i = static_cast<int>(e[0]), s = static_cast<int>(e[1]), t = static_cast<int>(e[2]);
  if (k <= 4) {
    // A number that fits a double but not a float turns infinite in the cast and is refused.
    if (!in(i, 0, 1) || !in(s, 1, 8) || !in(t, 1, 21) || !std::isfinite(static_cast<float>(e[3]))) return false;
    // End 1, sector 8, tower 21 gives 168 + 147 + 21 = 336, the last word.
    const int w = 168 * i + 21 * (s - 1) + t;
    if (w <= nd(l)) Q(l + w) = static_cast<float>(e[3]);
    return true;
  }
  if (k <= 6) {
    if (!in(i, 0, 1) || !in(s, 1, 8) || !in(t, 1, 21)) return false;
    // The 168 towers of an end take 6 words. The entry 1 2 3 1 sets bit 24 of the string that
    // starts at word 7; a last value of 0 would clear it.
    hp::set_string_bit(l, 6 * i + 1, 21 * (s - 1) + t, e[3] > 0);
    return true;
  }
  const int layer = t, strip = static_cast<int>(e[3]), f = static_cast<int>(e[4]);
  // Four zeros name no strip, so they can address the whole hot strip list: f = 1 stores -1, which
  // has all 32 bits set, and f = 0 empties the list.
  if (k == 8 && i == 0 && s == 0 && layer == 0 && strip == 0) {
    for (int w = 1; w <= 320 && w <= nd(l); ++w) IQ(l + w) = -f;
    return true;
  }
  if (!in(i, 0, 1) || !in(s, 1, 8) || !in(layer, 1, 10) || !in(strip, 1, 64)) return false;
  // Layer 10, sector 8, strip 64 is bit 4608 + 448 + 64 = 5120, the last one in the 160 words of
  // an end.
  hp::set_string_bit(l, 160 * i + 1, 512 * (layer - 1) + 64 * (s - 1) + strip, f > 0);
  return true;
}

std::vector<int32_t> copy_of(int l) {
  // Copied as integers, so that float words come back bit for bit.
  std::vector<int32_t> c(static_cast<size_t>(nd(l)));
  for (int w = 1; w <= nd(l); ++w) c[static_cast<size_t>(w - 1)] = IQ(l + w);
  return c;
}
void restore(int l, const std::vector<int32_t>& c) {
  for (int w = 1; w <= nd(l) && w <= static_cast<int>(c.size()); ++w) IQ(l + w) = c[static_cast<size_t>(w - 1)];
}

void validity(const int32_t* key) {
  std::string line = " Period of validity";
  for (int w = 0; w < 7; ++w) line += fortran::field(I(12, key[w]));
  fortran::uwrite_line(CRO.I(cro::kPrintUnit), line);
}

// The dump of record k's bank and its list.
void dump(int k, bool limits) {
  const int l = hp::calib_bank(kRecords[k].link);
  if (l == 0) return;
  DZSHOW("SHOW DBASE", ixstor(), l, k >= 5 && k <= 8 ? "Z" : "D", 0, 0, 0, 0);
  // The difference gives the kind of list, 1 for dead and 2 for hot; the strips below work the
  // same way.
  if (k == 5 || k == 6) HPLSDH(k - 4);
  if (k == 7 || k == 8) HPPRDH(k - 6);
  if (k == 9 && limits) HPPRNS();
}

struct Writer {
  std::string top;
  bool print = false, file_keys = false;
  int32_t card_key[9] = {};

  std::string path(int k) const { return "//" + top + "/HPOF/" + kRecords[k].name; }
  // Looked up at each use and not kept, since ZEBRA can move banks when store is taken.
  int bank(int k) const { return hp::calib_bank(kRecords[k].link); }
  bool requested(int k) const { return HP5.I(hp::kUpdateOrder + k) > 0; }

  void store(int k, const int32_t* key) {
    QOADR(path(k), " ");
    REPORT("HPCALW", k, Severity::info, "Update " + path(k));
    QOPUT(ixcons(), bank(k), path(k), key, " ");
  }

  void show(int k, const int32_t* key) {
    validity(key);
    dump(k, true);
  }

  // Records 2-8: one set, or every set of the file with its own key.
  void channels(int k) {
    Input file(kRecords[k].unit);
    const int values = k <= 6 ? 4 : 5, integers = k <= 4 ? 3 : 5;
    std::vector<double> v;
    for (;;) {
      // The header is the number of entries, followed by seven key words when the file carries
      // keys. The end of the file is a normal finish here, but an error inside a set.
      const Input::Status h = file.read(file_keys ? 8 : 1, v, 8);
      if (h == Input::kEnd) return;
      if (h == Input::kBad) return unreadable(kRecords[k].unit, file.record());
      int32_t key[9] = {};
      for (int w = 0; w < 7; ++w) key[w] = file_keys ? static_cast<int32_t>(v[static_cast<size_t>(w + 1)]) : card_key[w];
      const double n = v[0];
      const std::vector<int32_t> before = copy_of(bank(k));
      // Counted in double, as the largest count allowed would overflow an int counter. With a
      // count of 0 or less no entry is read and the bank is stored as it stands.
      for (double e = 1; e <= n; ++e) {
        if (file.read(values, v, integers) != Input::kOk) {
          // A set read in part is undone and not stored; sets stored before it remain in the
          // database.
          restore(bank(k), before);
          return unreadable(kRecords[k].unit, file.record());
        }
        // A channel out of range costs its own entry alone, and the rest of the set is still
        // stored.
        if (!apply(k, bank(k), v))
          REPORT("HPCALW", 10, Severity::warning,
                 fortran::format("Entry out of range on unit", I(3, kRecords[k].unit), " at record",
                                 I(6, file.record()), ": ignored"));
      }
      if (n > 0 && print) show(k, key);
      store(k, key);
      if (!file_keys) return;
      // Each set corrects the same starting constants and not the result of the set before.
      // Without file keys the function has returned by now and the corrected bank stays in memory.
      restore(bank(k), before);
    }
  }

  void limits() {
    Input file(kRecords[9].unit);
    std::vector<double> v;
    int32_t key[9] = {};
    for (int w = 0; w < 7; ++w) key[w] = card_key[w];
    if (file_keys) {
      const Input::Status h = file.read(7, v, 7);
      if (h == Input::kEnd) return;
      if (h == Input::kBad) return unreadable(kRecords[9].unit, file.record());
      for (int w = 0; w < 7; ++w) key[w] = static_cast<int32_t>(v[static_cast<size_t>(w)]);
    }
    const std::vector<int32_t> before = copy_of(bank(9));
    for (int r = 0; r < 32; ++r) {
      const Input::Status s = file.read(10, v, 10);
      // An empty file without keys means no update; once a key has been read, missing rows are an
      // error.
      if (s == Input::kEnd && r == 0 && !file_keys) return;
      if (s != Input::kOk) {
        restore(bank(9), before);
        return unreadable(kRecords[9].unit, file.record());
      }
      // 32 rows of 10 fill the 320 words: r = 31, c = 9 goes to word 310 + 9 + 1 = 320.
      for (int c = 0; c < 10; ++c)
        if (10 * r + c + 1 <= nd(bank(9))) IQ(bank(9) + 10 * r + c + 1) = static_cast<int32_t>(v[static_cast<size_t>(c)]);
    }
    if (print) show(9, key);
    store(9, key);
    if (file_keys) restore(bank(9), before);
  }
};

}  // namespace

void HPCALW() {
  hp::activate();
  // A reference, because the name is blanked at the end; later calls then find it empty and do
  // nothing, whether or not this one stored anything.
  std::string& dir = RCHTOP[34];
  const std::string top(fortran::trim(dir));
  if (!top.empty() && live(RCLINK.I(lk::kDAC))) {
    // Writer finds its banks through the links in HPTLIN, so these are loaded before any is used.
    hp::load_calib_links();
    if (HPTLIN.I(hp::kHpct) != 0) {
      Writer w;
      w.top = top;
      w.print = CRO.I(cro::kDebug) >= 1 && HP1.I(hp::kPrintOrder + hp::kDBUP) > 0;
      // A negative first word on the card says that the keys stand in the files; otherwise the
      // seven card words are the key.
      w.file_keys = HP5.I(hp::kValid) < 0;
      for (int k = 0; k < 7; ++k) w.card_key[k] = HP5.I(hp::kValid + k);
      // GEOMETRY is stored just as it stands in memory.
      if (w.requested(1) && w.bank(1) != 0) w.store(1, w.card_key);
      for (int k = 2; k <= 8; ++k)
        if (w.requested(k) && w.bank(k) != 0) w.channels(k);
      if (w.requested(9) && w.bank(9) != 0) w.limits();
    }
  }
  hp::deactivate();
  dir = "    ";
}

void HPLSDH(int kind) {
  out(kind == 1 ? "      Dead Tower List  " : "       Hot Tower List  ");
  out(" " + std::string(7, ' ') + "CAP" + std::string(7, ' ') + "SEG" + std::string(7, ' ') + "PAD");
  for (int i = 0; i <= 1; ++i)
    for (int s = 1; s <= 8; ++s)
      for (int t = 1; t <= 21; ++t) {
        int dead = 0, hot = 0;
        HPDDHT(i, s, t, dead, hot);
        if ((kind == 1 ? dead : hot) != 0) out(fortran::format(" ", I(10, i), I(10, s), I(10, t)));
      }
}

void HPDSHS(int i, int l, int s, int k, int& dead, int& hot) {
  // Cleared before the tests, so that an early return reports neither dead nor hot.
  dead = hot = 0;
  if (i < 0 || i > 1) return;
  // Beyond the end, just the combined number is checked: strip 65 of sector 1 would count as strip
  // 1 of sector 2. Callers must keep layer, sector and strip in range.
  const int m = 512 * (l - 1) + 64 * (s - 1) + k;
  if (m < 1 || m > 5120) return;
  // A list whose card flag is 0 counts as empty, so HPPRDH prints no strips for it.
  if (const int ds = hp::calib_bank(hp::kHPDS); ds != 0 && HP3.I(hp::flag(hp::kSaydes)) != 0)
    dead = hp::string_bit(ds, 160 * i + 1, m);
  if (const int hs = hp::calib_bank(hp::kHPHS); hs != 0 && HP3.I(hp::flag(hp::kSayhos)) != 0)
    hot = hp::string_bit(hs, 160 * i + 1, m);
}

void HPPRDH(int kind) {
  out(kind == 1 ? "      Dead Strip List  " : "       Hot Strip List  ");
  out(" " + std::string(7, ' ') + "CAP" + std::string(7, ' ') + "SEG" + std::string(7, ' ') + "LAY" +
      std::string(7, ' ') + "STR");
  for (int i = 0; i <= 1; ++i)
    for (int s = 1; s <= 8; ++s)
      for (int l = 1; l <= 10; ++l)
        for (int k = 1; k <= 64; ++k) {
          int dead = 0, hot = 0;
          HPDSHS(i, l, s, k, dead, hot);
          if ((kind == 1 ? dead : hot) != 0) out(fortran::format(" ", I(10, i), I(10, s), I(10, l), I(10, k)));
        }
}

void HPPRNS() {
  out("  Maximum Strip Multiplicity List");
  out(" " + std::string(7, ' ') + "CAP" + std::string(7, ' ') + "LAY" + std::string(7, ' ') + "SEG" +
      std::string(5, ' ') + "MULT.");
  const int ns = hp::calib_bank(hp::kHPNS);
  if (ns == 0) return;
  for (int i = 0; i <= 1; ++i)
    for (int l = 1; l <= 10; ++l)
      for (int c = 1; c <= 16; ++c) {
        const int w = 160 * i + 16 * (l - 1) + c;
        // w grows through the loops, so the first word past a short bank ends the list.
        if (w > nd(ns)) return;
        // The default of 31 from HPCADF stays unlisted, while the 26 filled in by HPCALR is
        // printed for each chamber.
        if (IQ(ns + w) <= 30) out(fortran::format(" ", I(10, i), I(10, l), I(10, c), I(10, IQ(ns + w))));
      }
}

void hp::show_dbase(bool limits) {
  // dump goes through the cached links, so they are renewed first.
  hp::load_calib_links();
  const int ct = HPTLIN.I(hp::kHpct);
  if (ct == 0) return;
  DZSHOW("SHOW DBASE", ixstor(), ct, "D", 0, 0, 0, 0);
  for (int k = 1; k <= 9; ++k) dump(k, limits);
}
