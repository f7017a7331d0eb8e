// RZ: the in-memory model of the attached files (directories, keys and
// cycles), paths, listings and the public views.
#include <algorithm>
#include <cctype>
#include <ctime>

#include "fortran/fortran.hpp"
#include "kernlib/kernlib.hpp"
#include "zebra/detail/rz_internal.hpp"
#include "fortran/job_state.hpp"

namespace zebra::rz::detail {

std::map<std::string, std::unique_ptr<File>>& files() {
  static std::map<std::string, std::unique_ptr<File>> f;
  return f;
}
std::map<int, int>& record_lengths() {  // unit -> LREC from RZOPEN
  static std::map<int, int> m;
  return m;
}
std::map<int, Dir*>& handles() {
  static std::map<int, Dir*> h;
  return h;
}

namespace {
int next_handle = 1;
}  // namespace

File* cwf = nullptr;  // current file
Dir* cwd = nullptr;   // current directory

namespace {
int print_unit() {
  int u = ZUNIT.I(zunit::IQPRNT);
  return u > 0 ? u : 6;
}
}  // namespace
void say(const std::string& s) { fortran::uwrite_line(print_unit(), s); }
std::string num(long v) { return std::to_string(v); }

std::string up(std::string_view s) {
  std::string r(fortran::strip(s));
  for (char& c : r) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return r;
}

void register_dir(Dir* d) {
  d->handle = next_handle++;
  handles()[d->handle] = d;
}
void unregister_tree(Dir* d) {
  handles().erase(d->handle);
  for (Sub& s : d->subs)
    if (s.dir) unregister_tree(s.dir.get());
}

// ------------------------------------------------------------ paths and keys

std::string path_of(const Dir* d) {
  std::string p;
  for (; d; d = d->parent) p = "/" + (d->parent || d->attach.empty() ? d->name : d->attach) + p;
  return "/" + p;
}

File* file_of_top(std::string_view top) {
  auto it = files().find(up(top));
  return it == files().end() ? nullptr : it->second.get();
}

// Resolves a path; nullptr if unknown.
Dir* resolve(std::string_view path, File*& fout) {
  std::string p(fortran::strip(path));
  fout = cwf;
  Dir* d = cwd;
  if (p.empty()) return d;
  std::size_t i = 0;
  if (p.rfind("//", 0) == 0) {
    std::size_t e = p.find('/', 2);
    std::string top = p.substr(2, e == std::string::npos ? std::string::npos : e - 2);
    fout = file_of_top(top);
    if (!fout) return nullptr;
    d = fout->root.get();
    i = e == std::string::npos ? p.size() : e + 1;
  } else if (p[0] == '/' || p[0] == '~') {
    if (!fout) return nullptr;
    d = fout->root.get();
    i = 1;
  }
  if (!d) return nullptr;
  while (i < p.size()) {
    std::size_t e = p.find('/', i);
    std::string part = p.substr(i, e == std::string::npos ? std::string::npos : e - i);
    i = e == std::string::npos ? p.size() : e + 1;
    if (part.empty()) continue;
    if (part == "\\" || part == "..") {
      if (d->parent) d = d->parent;
      continue;
    }
    std::string u = up(part);
    Dir* next = nullptr;
    for (Sub& s : d->subs)
      if (up(s.name) == u) next = s.dir.get();
    if (!next) return nullptr;
    d = next;
  }
  return d;
}

// The stored form of a user key.
std::vector<int32_t> stored_key(const Dir& d, const int32_t* key) {
  std::vector<int32_t> w(d.nwkey);
  for (int i = 0; i < d.nwkey; ++i) {
    int t = d.kdes[i];
    w[i] = (t == 3 || t == 4) ? pack4(fortran::hollerith_text(key[i])) : key[i];
  }
  return w;
}

int find_key(const Dir& d, const int32_t* key, bool serial) {
  if (serial) {
    int k = key[0] - 1;
    return k >= 0 && k < static_cast<int>(d.keys.size()) ? k : -1;
  }
  std::vector<int32_t> w = stored_key(d, key);
  for (int k = 0; k < static_cast<int>(d.keys.size()); ++k)
    if (d.keys[k].w == w) return k;
  return -1;
}

// Cycle index for a requested cycle number; -1 if absent.
int pick_cycle(const Key& k, int icycle) {
  if (k.cycles.empty()) return -1;
  if (icycle <= 0) return 0;
  if (icycle > k.cycles.back().number) return static_cast<int>(k.cycles.size()) - 1;
  for (int i = 0; i < static_cast<int>(k.cycles.size()); ++i)
    if (k.cycles[i].number == icycle) return i;
  return -1;
}

bool writable(const char* who) {
  if (!cwf || !cwd) {
    IQUEST(1) = 3;
    say(std::string(" ") + who + ". no RZ file attached");
    return false;
  }
  if (!cwf->update) {
    IQUEST(1) = 3;
    say(std::string(" ") + who + ". file //" + cwf->top + " is not open for update");
    return false;
  }
  return true;
}

void fill_key_status() {
  IQUEST(7) = static_cast<int32_t>(cwd->keys.size());
  IQUEST(8) = cwd->nwkey;
  IQUEST(9) = cwd->quota - cwd->nrused;
}

// A new cycle of a key with its object already written.
int add_cycle(const int32_t* key, Cycle c, bool replace, int& icycle) {
  int k = find_key(*cwd, key, false);
  if (replace) {
    if (k < 0 || cwd->keys[k].cycles.empty()) return 6;
    Cycle& old = cwd->keys[k].cycles.back();
    c.number = old.number;
    c.seq = old.seq;
    old = c;
  } else {
    if (k < 0) {
      Key nk;
      nk.w = stored_key(*cwd, key);
      cwd->keys.push_back(nk);
      k = static_cast<int>(cwd->keys.size()) - 1;
    }
    Key& kk = cwd->keys[k];
    c.number = kk.cycles.empty() ? 1 : kk.cycles.back().number + 1;
    if (c.number > 4095) return 11;
    c.seq = ++cwd->seq;
    kk.cycles.push_back(c);
  }
  icycle = c.number;
  cwd->datem = c.date;
  add_used(cwd, 0, c.nw);
  return 0;
}

// Drops cycles chosen by keep(); frees records no longer used.
void drop_cycles(Dir& d, const std::function<bool(int key, int idx)>& drop, int& ncyc, long& nwords,
                 int& nrecs) {
  File& f = *cwf;
  std::set<int> before, after;
  for (const Key& k : d.keys)
    for (const Cycle& c : k.cycles) records_of(f, c, before);
  for (int k = 0; k < static_cast<int>(d.keys.size()); ++k) {
    auto& cy = d.keys[k].cycles;
    std::vector<Cycle> keep;
    for (int i = 0; i < static_cast<int>(cy.size()); ++i) {
      if (drop(k, i)) {
        ++ncyc;
        nwords += cy[i].nw;
      } else {
        keep.push_back(cy[i]);
      }
    }
    cy = std::move(keep);
  }
  d.keys.erase(std::remove_if(d.keys.begin(), d.keys.end(),
                              [](const Key& k) { return k.cycles.empty(); }),
               d.keys.end());
  for (const Key& k : d.keys)
    for (const Cycle& c : k.cycles) records_of(f, c, after);
  for (int r : before)
    if (!after.count(r)) {
      if (r == d.irlout) {
        d.irlout = 0;
        d.ip1 = 1;
      }
      release(f, d, r);
      ++nrecs;
    }
  add_used(&d, 0, -nwords);
  d.modified = true;
}

void fill_dir_status(Dir& d) {
  IQUEST(7) = static_cast<int32_t>(d.keys.size());
  IQUEST(8) = d.nwkey;
  IQUEST(9) = static_cast<int32_t>(d.subs.size());
  IQUEST(10) = d.quota;
  IQUEST(11) = d.handle;
  int ymd, hm;
  unpack_date(date_word(d.datec), ymd, hm);
  IQUEST(14) = ymd;
  IQUEST(15) = hm;
  unpack_date(date_word(d.datem), ymd, hm);
  IQUEST(16) = ymd;
  IQUEST(17) = hm;
  IQUEST(18) = d.nrused;
  IQUEST(19) = static_cast<int32_t>(d.nwused / 1000000);
  IQUEST(20) = static_cast<int32_t>(d.nwused % 1000000);
  IQUEST(21) = static_cast<int32_t>(d.records.size());
}

std::string key_text(const Dir& d, const Key& k) {
  std::string s = "(";
  for (int i = 0; i < d.nwkey; ++i) {
    if (i) s += ",";
    int t = d.kdes[i];
    if (t == 3 || t == 4)
      s += std::string(fortran::trim(unpack4(k.w[i])));
    else
      s += std::to_string(k.w[i]);
  }
  return s + ")";
}

namespace {

std::string date_text(int64_t minutes) {
  int ymd, hm;
  unpack_date(date_word(minutes), ymd, hm);
  char b[32];
  std::snprintf(b, sizeof b, "%06d/%04d", ymd, hm);
  return b;
}

}  // namespace

void list_dir(Dir& d, bool tree, bool hidden) {
  say(" ===> Directory : " + path_of(&d));
  say("      Created " + date_text(d.datec) + "   Modified " + date_text(d.datem));
  say("      " + num(static_cast<long>(d.keys.size())) + " keys, " +
      num(static_cast<long>(d.subs.size())) + " subdirectories, " + num(d.nrused) +
      " records used, quota " + num(d.quota));
  for (std::size_t k = 0; k < d.keys.size(); ++k) {
    const Key& key = d.keys[k];
    for (const Cycle& c : key.cycles) {
      if ((c.flags & kHidden) && !hidden) continue;
      const char* ty[] = {"d/s", "B", "I", "F", "?", "H", "?", "?"};
      say("   key " + num(static_cast<long>(k + 1)) + " " + key_text(d, key) + "  cycle " +
          num(c.number) + "  " + num(c.nw) + " words (" + ty[c.flags & 7] + ")  record " +
          num(c.rec) + " word " + num(c.off) + (c.cont ? " continued in " + num(c.cont) : "") +
          "  " + date_text(c.date));
    }
  }
  for (Sub& s : d.subs) {
    if (tree && s.dir)
      list_dir(*s.dir, tree, hidden);
    else
      say("   subdirectory " + s.name);
  }
}

}  // namespace zebra::rz::detail

namespace zebra::rz {

using namespace detail;

// ------------------------------------------------------------ public helpers

int32_t pack4(std::string_view four) {
  static const std::string specials = "+-*/()$= ,.#'!:\"_]&@?[><\\^;";
  static const int codes[] = {37, 38, 39, 40, 41, 42, 43, 44, 45, 46, 47, 48, 49, 50,
                              51, 52, 53, 54, 55, 56, 57, 58, 59, 60, 61, 62, 63};
  int32_t w = 0, scale = 1;
  for (int i = 0; i < 4; ++i) {
    char c = i < static_cast<int>(four.size()) ? four[i] : ' ';
    unsigned char u = static_cast<unsigned char>(std::toupper(static_cast<unsigned char>(c)));
    int code;
    if (u >= 'A' && u <= 'Z') code = u - 'A' + 1;
    else if (u >= '0' && u <= '9') code = u - '0' + 27;
    else if (u == ' ') code = i == 0 ? 45 : 0;
    else if (u == '|') code = 40;
    else if (u == '{') code = 41;
    else if (u == '}') code = 42;
    else if (u == '%') code = 51;
    else {
      std::size_t p = specials.find(static_cast<char>(u));
      code = p == std::string::npos ? 57 : codes[p];
    }
    w += code * scale;
    scale *= 64;
  }
  return w;
}

std::string unpack4(int32_t w) {
  static const char* table =
      " ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789+-*/()$= ,.#'!:\"_]&@?[><\\^;";
  std::string s(4, ' ');
  uint32_t v = static_cast<uint32_t>(w);
  for (int i = 0; i < 4; ++i) {
    int code = static_cast<int>(v & 63);
    v >>= 6;
    s[i] = code == 0 ? ' ' : table[code];
  }
  return s;
}

int64_t date_minutes(int yyyymmdd, int hhmm) {
  const int year = yyyymmdd / 10000, mm = yyyymmdd / 100 % 100, dd = yyyymmdd % 100;
  return hhmm % 100 + 60 * (hhmm / 100 + 24 * (dd + 31 * (mm + 12 * int64_t{year - 1986})));
}

void date_of_minutes(int64_t m, int& yyyymmdd, int& hhmm) {
  const int mi = static_cast<int>(m % 60);
  m /= 60;
  const int hh = static_cast<int>(m % 24);
  m /= 24;
  int dd = static_cast<int>(m % 31);
  m /= 31;
  int mm = static_cast<int>(m % 12);
  int y = static_cast<int>(m / 12);
  // day 0 is the last day of the month before, month 0 December
  if (dd == 0) {
    dd = 31;
    mm -= 1;
  }
  if (mm <= 0) {
    mm += 12;
    y -= 1;
  }
  yyyymmdd = (1986 + y) * 10000 + mm * 100 + dd;
  hhmm = hh * 100 + mi;
}

int32_t date_word(int64_t minutes) {
  const auto m = static_cast<uint32_t>(minutes);
  return static_cast<int32_t>((m & 0xFFFFFFu) << 8 | m >> 24);
}

int64_t word_minutes(int32_t word) {
  const auto w = static_cast<uint32_t>(word);
  return int64_t{w >> 8} | int64_t{w & 0xFFu} << 24;
}

int64_t minutes_now() {
  const std::tm tm = kernlib::local_now();
  return date_minutes((tm.tm_year + 1900) * 10000 + (tm.tm_mon + 1) * 100 + tm.tm_mday,
                      tm.tm_hour * 100 + tm.tm_min);
}

int32_t pack_date(int yymmdd, int hhmm) {
  const int yy = yymmdd / 10000;
  return date_word(date_minutes((yy >= 86 ? 1900 + yy : 2000 + yy) * 10000 + yymmdd % 10000, hhmm));
}

void unpack_date(int32_t word, int& yymmdd, int& hhmm) {
  int ymd = 0;
  date_of_minutes(word_minutes(word), ymd, hhmm);
  yymmdd = ymd % 1000000;
}

int nkeys(int hdir) {
  auto it = handles().find(hdir);
  return it == handles().end() ? -1 : static_cast<int>(it->second->keys.size());
}

bool key(int hdir, int k, std::vector<int32_t>& words) {
  auto it = handles().find(hdir);
  if (it == handles().end() || k < 1 || k > static_cast<int>(it->second->keys.size())) return false;
  const Dir& d = *it->second;
  words.assign(d.nwkey, 0);
  for (int i = 0; i < d.nwkey; ++i) {
    int t = d.kdes[i];
    int32_t v = d.keys[k - 1].w[i];
    words[i] = (t == 3 || t == 4) ? fortran::hollerith(unpack4(v)) : v;
  }
  return true;
}

int cycle_words(int hdir, int k) {
  auto it = handles().find(hdir);
  if (it == handles().end() || k < 1 || k > static_cast<int>(it->second->keys.size())) return -1;
  const Key& key = it->second->keys[k - 1];
  return key.cycles.empty() ? -1 : key.cycles.back().nw;
}

int cycles(int hdir, int k, std::vector<int>& numbers) {
  numbers.clear();
  auto it = handles().find(hdir);
  if (it == handles().end() || k < 1 || k > static_cast<int>(it->second->keys.size())) return -1;
  for (const Cycle& c : it->second->keys[k - 1].cycles) numbers.push_back(c.number);
  return static_cast<int>(numbers.size());
}

std::vector<std::string> subdirectories(int hdir) {
  std::vector<std::string> out;
  auto it = handles().find(hdir);
  if (it == handles().end()) return out;
  for (const Sub& s : it->second->subs) out.push_back(fortran::fixed(s.name, 16));
  return out;
}

bool dates(int hdir, int32_t& created, int32_t& modified) {
  auto it = handles().find(hdir);
  if (it == handles().end()) return false;
  created = date_word(it->second->datec);
  modified = date_word(it->second->datem);
  return true;
}

void list_tree(std::string_view top, bool hidden) {
  File* f = file_of_top(top);
  if (!f) return;
  say(" File //" + f->top + ": record length " + num(f->lrec) + " words, " + num(f->nrec) +
      " records, " + (f->exchange ? "exchange" : "native") + " mode");
  list_dir(*f->root, true, hidden);
}

void reset() {
  for (auto& [n, f] : files()) unregister_tree(f->root.get());
  files().clear();
  record_lengths().clear();
  cwf = nullptr;
  cwd = nullptr;
}
XTAVO_JOB_RESET(reset, kFiles)

}  // namespace zebra::rz
