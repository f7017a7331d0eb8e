// The file catalogue "filedbs": the *CATALOG card, opening, the two
// pattern searches, the lookup by file number; the *CATFILE, *MASTERNA and
// *FATFILE cards; the absent FATMEN interface.
#include "io/catalog.hpp"
#include "io/list_util.hpp"

#include <algorithm>
#include <cctype>
#include <climits>

#include "framework/blocks.hpp"
#include "zebra/cf.hpp"
#include "fortran/format.hpp"
#include "framework/framework.hpp"
#include "fortran/fstring.hpp"
#include "fortran/hollerith.hpp"
#include "io/io.hpp"
#include "io/detail/io_internal.hpp"
#include "kernlib/kernlib.hpp"
#include "zebra/zebra.hpp"
#include "fortran/job_state.hpp"

using fortran::I;
using namespace io;
using namespace io::lists;

namespace {

constexpr int kRecWords = 40;       // one catalogue line per 160-byte record
const std::string kTop = "//KOLM/ZELM/";

// RSEDBS keeps where its last search stopped.
struct SearchState {
  std::string pattern;
  int order = 0;
  int line = 0;
} search;

std::vector<std::string> words_of(const std::string& s) {
  std::vector<std::string> w;
  std::size_t i = 0;
  while (i < s.size()) {
    while (i < s.size() && (s[i] == ' ' || s[i] == '\0')) ++i;
    std::size_t j = i;
    while (j < s.size() && s[j] != ' ' && s[j] != '\0') ++j;
    if (j > i) w.push_back(s.substr(i, j - i));
    i = j;
  }
  return w;
}

// A whole word read as a decimal integer (optional sign).
bool to_int(const std::string& w, long long& v) {
  if (w.empty() || w.size() > 12) return false;
  std::size_t i = (w[0] == '+' || w[0] == '-') ? 1 : 0;
  if (i == w.size()) return false;
  v = 0;
  for (std::size_t k = i; k < w.size(); ++k) {
    if (!std::isdigit(static_cast<unsigned char>(w[k]))) return false;
    v = v * 10 + (w[k] - '0');
  }
  if (w[0] == '-') v = -v;
  return v >= INT_MIN && v <= INT_MAX;
}

int file_number(long long line, long long w5) {
  uint32_t fn = static_cast<uint32_t>(line & 0xFFFFF) | (static_cast<uint32_t>(w5 & 0xFFF) << 20);
  return static_cast<int32_t>(fn);
}

// Line k (1 = first record) of the open catalogue; false at its end or on
// a read failure.
bool read_line(int k, std::string& line) {
  int h = QVUNIT.I(qvunit::kCatalogHandle);
  if (h <= 0 || k < 1) return false;
  int istat = 0;
  CFSEEK(h, 0, kRecWords, k - 1, istat);
  if (istat != 0) return false;
  int32_t buf[kRecWords] = {};
  int nw = kRecWords;
  CFGET(h, 0, kRecWords, nw, buf, istat);
  if (istat != 0 || nw <= 0) return false;
  line = fortran::hollerith_unpack(buf, 4 * nw);
  for (char& c : line)
    if (c == '\0' || c == '\n' || c == '\r' || c == '\t') c = ' ';
  return true;
}


// The *FILE card's words for one file found by *CATFILE.
void fill_file_card(const std::string& name) {
  for (int k = 0; k < 5; ++k) RCNTRL.I(rc::kFileType + k) = RCNTRL.I(rc::kCatType + k);
  RCNTRL.I(rc::kFileAccess) = 0;
  set_card_text(rc::kFileName, 20, name);
}

}  // namespace

namespace io {

std::string database_directory() {
  std::string db;
  GETENVF("ZELM_P_DB", db);
  db = std::string(fortran::trim(db));
  return db.empty() ? std::string(".") : db;
}

std::string squeeze_blanks(const std::string& s) {
  std::string r;
  bool blank = false;
  for (char c : s) {
    if (c == ' ' || c == '\0') {
      blank = !r.empty();
      continue;
    }
    if (blank) r += ' ';
    blank = false;
    r += c;
  }
  return r;
}

bool parse_selection(const std::string& inside, int& first, int& last) {
  auto number = [](const std::string& s, int& v) {
    if (s.empty() || s.size() > 9) return false;
    for (char c : s)
      if (!std::isdigit(static_cast<unsigned char>(c))) return false;
    v = std::stoi(s);
    return true;
  };
  first = 1;
  last = 99999;
  if (inside.empty()) return true;
  std::size_t m = inside.find('-');
  if (m == std::string::npos) {
    if (!number(inside, first)) return false;
    last = first;
    return true;
  }
  std::string a = inside.substr(0, m), b = inside.substr(m + 1);
  if (!a.empty() && !number(a, first)) return false;
  if (!b.empty() && !number(b, last)) return false;
  if (a.empty() && b.empty()) return false;
  return last >= first;
}

void reset_catalog_state() {
  if (QVUNIT.I(qvunit::kCatalogHandle) > 0) CFCLOS(QVUNIT.I(qvunit::kCatalogHandle), 0);
  QVUNIT.I(qvunit::kCatalogHandle) = 0;
  QVUNIT.I(qvunit::kCatalogOpen) = 0;
  search = SearchState{};
  FMPAR.I(1) = 0;
  FMPAR.I(2) = 0;
  lists::reset_dad_state();
  lists::reset_nano_state();
  lists::reset_evlist_state();
  lists::reset_access_state();
}
XTAVO_JOB_RESET(reset_catalog_state, kIo)

}  // namespace io


namespace io::lists {

bool has_variables(const std::string& name) {
  std::string n = fortran::fixed(name, std::max<std::size_t>(80, name.size()));
  int ivar = 0;
  QVVANA(n, ivar);
  return ivar != 0;
}

bool take_list_units(const char* routine, int lunit, const std::string& label, int dunit, int note_code,
                     const std::string& note, int refuse_code, const std::string& refusal,
                     const std::string& dir_written) {
  if (lunit < 1 || lunit > 99) {
    QVGTUN(lunit, "        ");
    RCNTRL.I(rc::kCardError) = 1;
    return false;
  }
  QVGTUN(lunit, label + dir_written);
  if (QVUNIT.I(qvunit::kListDataUnit) == 0) {
    if (dunit == 0) {
      dunit = 52;
      REPORT(routine, note_code, Severity::info, note);
    }
    if (dunit < 1 || dunit > 99) {
      QVGTUN(dunit, "        ");
      RCNTRL.I(rc::kCardError) = 1;
      return false;
    }
    QVUNIT.I(qvunit::kListDataUnit) = dunit;
    QVGTUN(dunit, "DATA" + dir_written);
  } else if (dunit != 0 && dunit != QVUNIT.I(qvunit::kListDataUnit)) {
    refuse(routine, refuse_code, refusal);
    return false;
  }
  return true;
}

bool catalogue_ready() {
  if (QVUNIT.I(qvunit::kCatalogOpen) == 0) RSCATA();
  return QVUNIT.I(qvunit::kCatalogOpen) != 0;
}

int append_file_bank(int link, const char* id, const int32_t* words) {
  int liohd = iohd();
  if (liohd <= 0) return 0;
  int32_t l = 0;
  int last = LQ(liohd - link);
  if (last == 0) {
    int32_t lsup = liohd;
    MZBOOK(ixcons(), l, lsup, -link, id, 0, 0, fb::kWords, 2, 0);
  } else {
    while (LQ(last) > 0) last = LQ(last);
    int32_t lsup = last;
    MZBOOK(ixcons(), l, lsup, 0, id, 0, 0, fb::kWords, 2, 0);
  }
  if (l <= 0) return 0;
  for (int k = 1; k <= fb::kWords; ++k) IQ(l + k) = words[k];
  return l;
}

std::string this_node() { return CCSYST.substr(264, std::clamp(RCSYST.I(2), 0, 16)); }

void expand_catalogue_name(const CatalogueCard& c) {
  const std::string card = c.card;
  if (RCNTRL.I(c.first_word) == 0) {
    refuse(c.routine, 1, "Not enough parameters on " + card + " card");
    return;
  }
  if (!catalogue_ready()) {
    refuse(c.routine, 2, "The CATALOG package was not initialised");
    return;
  }
  bool quiet = false, everywhere = false;
  for (char ch : fortran::upper(squeeze_blanks(word_text(c.option_word)))) {
    if (ch == 'Q') quiet = true;
    else if (ch == 'O') everywhere = true;
    else if (ch != 'H' && ch != ' ') {
      refuse(c.routine, 3, std::string("Unknown option: ") + ch);
      return;
    }
  }
  std::string name = squeeze_blanks(card_text(c.name_word, 80));
  if (has_variables(name)) {
    refuse(c.routine, 4, "Variable names not allowed with " + card);
    return;
  }
  std::string compact;
  for (char ch : name)
    if (ch != ' ') compact += ch;
  int first = 1, last = 99999;
  std::size_t b = compact.find('[');
  if (b != std::string::npos) {
    if (compact.back() != ']') {
      refuse(c.routine, 6, "\"Unbalanced [\"");
      return;
    }
    int ierr = 0;
    QVFIRL(compact.substr(b + 1, compact.size() - b - 2), first, last, ierr);
    if (ierr != 0) {
      refuse(c.routine, 5, "Invalid [...] specification");
      return;
    }
    compact = compact.substr(0, b);
  }
  std::string node = everywhere ? std::string() : this_node();
  std::string entry(255, ' ');
  int found = 0, taken = 0;
  for (int k = 1; k <= 99998; ++k) {
    int irc = 0, ifn = 0;
    RSEDBS(compact, node, k, entry, irc, ifn);
    if (irc < 0) {
      refuse(c.routine, 9, fortran::format("Error", I(4, irc), " while scanning the file data base."));
      return;
    }
    if (irc == 0) break;
    ++found;
    if (found < first || found > last) continue;
    ++taken;
    std::string nm(fortran::trim(entry));
    if (!quiet) print_line(fortran::format(std::string(26, ' '), I(4, taken), " --> ", nm));
    set_card_text(c.name_word, 20, nm);
    // O belongs to the search; the list reader would refuse it.
    int32_t opt = RCNTRL.I(c.option_word);
    std::string o = word_text(c.option_word);
    for (char& ch : o)
      if (ch == 'O' || ch == 'o') ch = ' ';
    RCNTRL.I(c.option_word) = opt == 0 ? 0 : fortran::hollerith(o);
    c.reader();
    RCNTRL.I(c.option_word) = opt;
  }
  if (found == 0) {
    refuse(c.routine, 7, node.empty() ? "No entry matches " + compact : std::string("No entry sits HERE on this computer"));
  } else if (taken == 0) {
    refuse(c.routine, 8, "No entry satisfies your occurrence number selection");
  }
}

}  // namespace io::lists

// ---------------------------------------------------------------------------
// The catalogue.

void RSCATA() {
  if (QVUNIT.I(qvunit::kCatalogOpen) != 0) {
    refuse("RSCATA", 1, "CATALOG has been previously initialised");
  } else {
    std::string name(fortran::strip(card_text(rc::kCatalog + 1, 80)));
    if (name.empty()) name = database_directory() + "/filedbs";
    std::string n80 = fortran::fixed(name, std::max<std::size_t>(80, name.size()));
    int ivar = 0;
    QVVANA(n80, ivar);
    if (ivar != 0) {
      refuse("RSCATA", 2, "Variable name not allowed for a catalog");
    } else {
      int unit = RCNTRL.I(rc::kCatalog);
      if (unit == 0) {
        unit = 51;
        REPORT("RSCATA", 3, Severity::info, "Read catalog on default unit 51");
      }
      QVGTUN(unit, "Catalog");
      RFCINI(unit, name);
      QVUNIT.I(qvunit::kCatalogOpen) = 1;
    }
  }
  RCNTRL.I(rc::kCatalog) = 0;
  clear_words(rc::kCatalog + 1, rc::kCatalog + 20, rc::kCatalog + 1);
}

void RFCINI(int& unit, const std::string& name) {
  int handle = 0, istat = 0;
  std::string n(fortran::trim(name));
  CFOPEN(handle, 0, kRecWords, "r", 0, n + " ", istat);
  if (istat == 0 && handle <= 0) istat = 7777;
  if (istat != 0) {
    refuse("RFCINI", 1, fortran::format("Error", I(4, istat), " while opening catalog:", n));
    return;
  }
  unit = handle;
  QVUNIT.I(qvunit::kCatalogHandle) = handle;
  search = SearchState{};
}

void RFCLIS(std::string& pattern, std::string* list, int max, int& n) {
  n = 0;
  pattern = fortran::upper(pattern);
  std::string p(fortran::trim(pattern));
  if (p.rfind(kTop, 0) == 0) {
  } else if (p.rfind("/KOLM/ZELM/", 0) == 0) {
    p = "/" + p;
  } else if (p.empty() || p[0] != '/') {
    p = kTop + p;
  } else {
    p = "//KOLM/ZELM" + p;
  }
  int h = QVUNIT.I(qvunit::kCatalogHandle);
  int istat = 1;
  if (h > 0) CFSEEK(h, 0, kRecWords, 0, istat);
  if (istat != 0) {
    REPORT("RFCLIS", 1, Severity::error, "CFSEEK to start of catalog failed.");
    return;
  }
  std::vector<std::string> names;
  std::string line;
  for (int k = 1; static_cast<int>(names.size()) < max && read_line(k, line); ++k) {
    if (fortran::strip(line).empty()) continue;
    if (line.find(p) == std::string::npos) continue;
    std::vector<std::string> w = words_of(line);
    if (w.size() < 2) continue;
    std::string name = w[1];
    std::size_t c = name.find("::");
    if (c != std::string::npos && c + 2 < name.size()) name = name.substr(c + 2);
    names.push_back(name);
  }
  if (names.size() > 1) {
    std::sort(names.begin(), names.end());
    names.erase(std::unique(names.begin(), names.end()), names.end());
  }
  n = static_cast<int>(names.size());
  for (int k = 0; k < n; ++k) list[k] = fortran::fixed(names[k], 80);
}

void RSEDBS(const std::string& pattern, const std::string& node, int iord, std::string& name, int& irc, int& ifn) {
  irc = 0;
  name = std::string(name.size(), ' ');
  if (iord < 1) {
    irc = -1;
    return;
  }
  std::string sq = squeeze_blanks(pattern.substr(0, std::min<std::size_t>(pattern.size(), 160)));
  std::string up = fortran::upper(sq);
  if (up.rfind("//", 0) != 0) {
    irc = -2;
    return;
  }
  std::string completed;
  if (up.rfind(kTop, 0) == 0) {
    completed = up;
  } else {
    std::vector<std::string> w = words_of(sq);
    completed = kTop + (w.empty() ? std::string() : w[0].substr(2));
  }
  int line = 1, order = 0;
  if (iord < search.order || completed != search.pattern) {
    line = 1;
    order = 0;
  } else if (iord == search.order) {
    line = search.line;
    order = iord - 1;
  } else {
    line = search.line + 1;
    order = search.order;
  }
  search.pattern = completed;
  std::string nd(fortran::trim(node));
  std::string text;
  for (;; ++line) {
    if (!read_line(line, text)) {
      irc = 0;
      name = std::string(name.size(), ' ');
      return;
    }
    std::vector<std::string> w = words_of(text);
    long long w6 = 0;
    if (w.size() < 6 || !to_int(w[5], w6)) {
      irc = -10;
      return;
    }
    if (w6 != line) {
      irc = -3;
      return;
    }
    if (w.empty()) {
      irc = -4;
      return;
    }
    if (w[0].rfind(completed, 0) != 0) continue;
    if (w.size() < 2) {
      irc = -5;
      return;
    }
    std::size_t c = w[1].find("::");
    if (c == std::string::npos) {
      irc = -6;
      return;
    }
    std::string lnode = w[1].substr(0, c);
    if (!nd.empty() && !lnode.empty() && lnode != nd) continue;
    if (++order < iord) continue;
    std::string path = w[1].substr(c + 2);
    irc = static_cast<int>(path.size());
    name = nd.empty() ? w[1] : path;
    long long w5 = 0;
    if (w.size() < 5) {
      irc = -7;
      return;
    }
    if (!to_int(w[4], w5)) {
      irc = -8;
      return;
    }
    ifn = file_number(line, w5);
    search.order = iord;
    search.line = line;
    return;
  }
}

void RGTDBS(int ifn, std::string& name, int& irc) {
  irc = 0;
  name = std::string(name.size(), ' ');
  int line = static_cast<int>(static_cast<uint32_t>(ifn) & 0xFFFFF);
  std::string text;
  if (!read_line(line, text)) {
    irc = -2;
    return;
  }
  std::string sq = squeeze_blanks(text);
  if (!sq.empty() && sq[0] == '?') {
    REPORT("RGTDBS", 1, Severity::error, "Bad line from filedbs: " + sq);
    irc = -1;
    return;
  }
  std::vector<std::string> w = words_of(sq);
  if (w.empty()) {
    irc = -3;
    return;
  }
  if (w.size() < 2) {
    irc = -4;
    return;
  }
  std::size_t c = w[1].find("::");
  if (c == std::string::npos) {
    irc = -5;
    return;
  }
  name = w[1].substr(c + 2);
  irc = static_cast<int>(name.size());
  long long w5 = 0, w6 = line;
  if (w.size() < 5) {
    irc = -6;
    return;
  }
  if (!to_int(w[4], w5) || w5 < 1) {
    irc = -7;
    return;
  }
  if (w.size() >= 6 && (!to_int(w[5], w6) || w6 < 1)) {
    irc = -8;
    return;
  }
  if (file_number(w6, w5) != ifn || w6 > 0xFFFFF) irc = -9;
}

// ---------------------------------------------------------------------------
// FATMEN: not in this system.

namespace {
void no_fatmen() { REPORT("FATMEN", 1, Severity::fatal, "Library compiled with PAXLIM, no FATMEN here!"); }
}  // namespace

void FMINIT(int32_t*, int, int32_t&, const std::string&, int&) { no_fatmen(); }
void FMLOGL(int) { no_fatmen(); }
void FMEXST(const std::string&, int&) { no_fatmen(); }
void FMSELK(const std::string&, int32_t*, int&) { no_fatmen(); }
void FMLFIL(const std::string&, std::string*, int, int&, int&) { no_fatmen(); }
void FMSORT(std::string*, int, int&) { no_fatmen(); }
void FMOPEN(const std::string&, int, int32_t&, const std::string&, int&) { no_fatmen(); }
void FMCLOS(const std::string&, int, int32_t&, const std::string&, int&) { no_fatmen(); }
void FMGETK(const std::string&, int32_t&, int32_t*, int&) { no_fatmen(); }
void FMQTMS(const std::string&, int&) { no_fatmen(); }
void FMGETC(int32_t&, std::string&, int&) { no_fatmen(); }
void FMLIST(const std::string&, int&) { no_fatmen(); }

void RFMINI() {
  if (FMPAR.I(1) != 0) return;
  FMPAR.I(2) = RCNTRL.I(rc::kFatmenLevel) < 0 ? 31 : RCNTRL.I(rc::kFatmenLevel);
  int unit = RCNTRL.I(rc::kFatmen) <= 0 ? 50 : RCNTRL.I(rc::kFatmen);
  RCNTRL.I(rc::kFatmenInit) = 0;
  int irc = 0;
  FMINIT(GCBANK.at(gcbank::NZEBRA), unit, RCNTRL.I(rc::kFatmenInit), "//KOLM/ZELM", irc);
}

void RIOFAT() {
  REPORT("RIOFAT", 1, Severity::info, "FATMEN package is not initialised, do it on unit 50");
  RCNTRL.I(rc::kFatmen) = 50;
  RFMINI();
  clear_words(rc::kFatType, rc::kFatName + 19, rc::kFatName);
}

// ---------------------------------------------------------------------------
// *CATFILE.

void RIOCAT() {
  auto done = [] {
    clear_words(rc::kCatType, rc::kCatPattern + 19, rc::kCatPattern);
    clear_words(rc::kFileType, rc::kFileName + 19, rc::kFileName);
  };
  if (!catalogue_ready()) {
    refuse("RIOCAT", 1, "The CATALOG package cannot be initialised");
    return done();
  }
  std::string pattern = squeeze_blanks(card_text(rc::kCatPattern, 80));
  if (pattern.empty() || RCNTRL.I(rc::kCatType) == 0 || RCNTRL.I(rc::kCatDir) == 0) {
    refuse("RIOCAT", 2, "Not enough parameters on *CATFILE card");
    return done();
  }
  std::string p80 = fortran::fixed(pattern, 80);
  int ivar = 0;
  QVVANA(p80, ivar);
  if (ivar != 0) {
    refuse("RIOCAT", 3, "Variable names not allowed with *CATFILE");
    return done();
  }
  std::string compact;
  for (char c : pattern)
    if (c != ' ') compact += c;
  int first = 1, last = 99999;
  std::size_t b = compact.find('[');
  if (b != std::string::npos) {
    if (compact.back() != ']') {
      refuse("RIOCAT", 5, "\"Unbalanced [\"");
      return done();
    }
    if (!io::parse_selection(compact.substr(b + 1, compact.size() - b - 2), first, last)) {
      refuse("RIOCAT", 4, "Invalid [...] specification");
      return done();
    }
    compact = compact.substr(0, b);
  }
  std::string opts = fortran::upper(word_text(rc::kCatListOpt));
  bool quiet = false;
  for (char c : opts) {
    if (c == 'Q') quiet = true;
    else if (std::string(" 1CEHOX").find(c) == std::string::npos) {
      refuse("RIOCAT", 6, std::string("Invalid RCHOPT option: ") + c);
      return done();
    }
  }
  std::vector<std::string> list(1000);
  int n = 0;
  RFCLIS(compact, list.data(), 1000, n);
  if (n >= 1000)
    REPORT("RIOCAT", 8, Severity::warning,
           fortran::format(" The maximum of", I(5, 1000), " files has been reached. Some", " might have been forgotten"));
  if (n <= 0) {
    refuse("RIOCAT", 7, "No entry satisfies your search criteria");
    return done();
  }
  int count = 0;
  for (int j = 1; j <= n; ++j) {
    if (j < first || j > last) continue;
    ++count;
    std::string name(fortran::trim(list[j - 1]));
    if (!quiet) print_line(fortran::format(std::string(26, ' '), I(4, count), " --> ", name));
    fill_file_card(name);
    RIOFIL();
  }
  if (count == 0) refuse("RIOCAT", 10, "No entry satisfies your occurence number selection");
  done();
}

// ---------------------------------------------------------------------------
// *MASTERNA.

void RIOMAS() {
  auto done = [] { clear_words(rc::kMasterDir, rc::kMasterPattern + 19, rc::kMasterPattern); };
  if (QVUNIT.I(qvunit::kMasterList) == 1) {
    refuse("RIOMAS", 4, "*MASTERNA cannot be called twice");
    return done();
  }
  std::string dir;
  for (char c : fortran::upper(word_text(rc::kMasterDir)))
    if (c != ' ') dir += c;
  std::string opts = fortran::upper(word_text(rc::kMasterOpt));
  bool ok = RABBRE("INPU", dir, 1) && RCNTRL.I(rc::kMasterZero) == 0;
  bool list_runs = false, everywhere = false;
  for (char c : opts) {
    if (c == 'L') list_runs = true;
    else if (c == 'O') everywhere = true;
    else if (c != ' ') ok = false;
  }
  if (!ok) {
    refuse("RIOMAS", 5, "The only valid format is: *MASTERNA 'IN' 0 'opt' 'pattern' ");
    return done();
  }
  std::string pattern = squeeze_blanks(card_text(rc::kMasterPattern, 80));
  if (pattern.empty()) {
    refuse("RIOMAS", 6, "The search pattern was not given");
    return done();
  }
  if (pattern.rfind("//", 0) == 0) {
  } else if (pattern[0] == '/') {
    pattern = "/" + pattern;
  } else {
    pattern = "//" + pattern;
  }
  std::string node = everywhere ? std::string() : CCSYST.substr(264, std::clamp(RCSYST.I(2), 0, 16));
  if (!catalogue_ready()) {
    refuse("RIOMAS", 7, "The CATALOG package was not initialised");
    return done();
  }
  std::vector<std::pair<int, int>> runs;
  auto book = [&runs]() {
    int32_t lutc = RCLINK.I(lk::kUTC);
    if (lutc <= 0) return;
    if (LQ(lutc - 5) > 0) MZDROP(GCBANK.I(gcbank::IXSTOR), LQ(lutc - 5), " ");
    int32_t l = 0;
    int nd = 2 * static_cast<int>(runs.size());
    MZBOOK(ixcons(), l, lutc, -5, "MSRN", 0, 0, nd, 2, 0);
    if (l <= 0) return;
    for (std::size_t k = 0; k < runs.size(); ++k) {
      IQ(l + 2 * static_cast<int>(k) + 1) = runs[k].first;
      IQ(l + 2 * static_cast<int>(k) + 2) = runs[k].second;
    }
  };
  std::string name(255, ' ');
  for (int k = 1; k <= 90000; ++k) {
    int irc = 0, ifn = 0;
    RSEDBS(pattern, node, k, name, irc, ifn);
    if (irc < 0) {
      refuse("RIOMAS", 8, fortran::format("Unexpected error while scanning the file data base:", I(4, irc)));
      book();
      return done();
    }
    if (irc == 0) break;
    std::string nm(fortran::trim(name));
    std::size_t ob = nm.find('[');
    if (ob != std::string::npos && nm.find(']') == std::string::npos) {
      REPORT("RIOMAS", 1, Severity::warning, "Unmatched [ in filename from catalog");
      continue;
    }
    std::string part = ob == std::string::npos ? nm : nm.substr(ob + 1);
    std::size_t dot = part.find('.');
    std::size_t end = dot == std::string::npos ? part.size() : dot;
    long long run = -1;
    bool good = end >= 5;
    if (good) {
      std::string digits = part.substr(end - 5, 5);
      good = std::all_of(digits.begin(), digits.end(), [](char c) { return std::isdigit(static_cast<unsigned char>(c)); });
      if (good) run = std::stoll(digits);
    }
    if (!good) {
      REPORT("RIOMAS", 1, Severity::warning, "Could not decode the run number in:" + nm);
      continue;
    }
    runs.emplace_back(static_cast<int>(run), ifn);
  }
  if (runs.empty()) {
    refuse("RIOMAS", 9, "No run was found for the given search pattern");
    return done();
  }
  std::stable_sort(runs.begin(), runs.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  book();
  for (std::size_t k = 0; k + 1 < runs.size(); ++k)
    if (runs[k].first == runs[k + 1].first)
      REPORT("RIOMAS", 2, Severity::warning,
             fortran::format("The run", I(5, runs[k].first), " appears twice. First occurrence ", "will be used"));
  QVUNIT.I(qvunit::kMasterFirstRun) = runs.front().first;
  QVUNIT.I(qvunit::kMasterLastRun) = runs.back().first;
  QVUNIT.I(qvunit::kMasterRuns) = static_cast<int>(runs.size());
  REPORT("RIOMAS", 3, Severity::info,
         fortran::format(std::string(29, ' '), "Found", I(4, static_cast<int>(runs.size())), " runs. First is",
                         I(5, runs.front().first), " last is", I(5, runs.back().first)));
  QVUNIT.I(qvunit::kMasterList) = 1;
  if (list_runs) {
    std::string frame = std::string(29, ' ') + "+" + std::string(83, '-') + "+";
    print_line(frame);
    for (std::size_t k = 0; k < runs.size(); k += 10) {
      std::string row;
      for (std::size_t j = k; j < std::min(runs.size(), k + 10); ++j)
        row += fortran::format(I(7, runs[j].first)) + " ";
      print_line(std::string(29, ' ') + "|" + fortran::fixed(row, 80) + "   |");
    }
    print_line(frame);
  }
  done();
}
