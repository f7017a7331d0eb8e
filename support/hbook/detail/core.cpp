// The /PAWC/ store, messages, paths and directories.
#include <algorithm>
#include <cctype>

#include "hbook/detail/hbint.hpp"
#include "zebra/rz.hpp"
#include "fortran/job_state.hpp"

using fortran::format;
using fortran::I;

namespace hbook {
namespace detail {

State& S() {
  static State s;
  return s;
}

void ensure_init() {
  if (!S().init) HLIMIT(PAWC.I(kPawcNwpaw) > 0 ? -PAWC.I(kPawcNwpaw) : -kPawcLimit);
}

static void put(int lun, std::string_view line) {
  if (fortran::uwrite_line(lun, line) != fortran::kIoOk && lun != 6) fortran::uwrite_line(6, line);
}

void say(std::string_view line) { put(S().lerr, line); }
void out(std::string_view line) { put(S().lout, line); }

static void bug(std::string_view head, std::string_view text, std::string_view routine, int id) {
  std::string l = std::string(head) + std::string(routine) + " : " + std::string(text);
  if (id != 0) l += format(" : ID=", I(8, id));
  say(l);
}
void hbug(std::string_view text, std::string_view routine, int id) {
  bug(" ***** ERROR in ", text, routine, id);
}
void hwarn(std::string_view text, std::string_view routine, int id) {
  bug(" *** WARNING in ", text, routine, id);
}

std::string up(std::string_view s) { return fortran::upper(s); }

std::string clean_title(std::string_view t) {
  std::string s(fortran::trim(t));
  if (!s.empty() && s.back() == '$') s.pop_back();
  return std::string(fortran::trim(s));
}

Hist* lookup(int id) {
  State& s = S();
  // The cache is cleared whenever an object goes or the directory changes.
  if (s.last && s.last->id == id) return s.last;
  auto it = s.cur->index.find(id);
  if (it == s.cur->index.end()) return nullptr;
  s.last = it->second;
  return it->second;
}

void drop(Dir* d, int id) {
  State& s = S();
  auto it = d->index.find(id);
  if (it == d->index.end()) return;
  Hist* h = it->second;
  if (s.last == h) s.last = nullptr;
  s.used -= h->words;
  d->index.erase(it);
  auto& v = d->objs;
  v.erase(std::remove_if(v.begin(), v.end(), [h](auto& p) { return p.get() == h; }), v.end());
}

void drop_dir_contents(Dir* d) {
  State& s = S();
  for (auto& h : d->objs) s.used -= h->words;
  d->objs.clear();
  d->index.clear();
  for (auto& sd : d->subs) drop_dir_contents(sd.get());
  d->subs.clear();
  s.last = nullptr;
}

Hist* enter(std::unique_ptr<Hist> h) {
  State& s = S();
  drop(s.cur, h->id);
  h->words = words_of(*h);
  s.used += h->words;
  Hist* p = h.get();
  s.cur->index[p->id] = p;
  s.cur->objs.push_back(std::move(h));
  return p;
}

int64_t words_of(const Hist& h) {
  auto per = [](int bits) { return bits > 0 ? 32 / bits : 1; };
  int64_t n = 40 + int64_t(h.title.size() + 3) / 4;
  switch (h.kind) {
    case Kind::H1:
      n += (h.nx + 2 + per(h.bits) - 1) / per(h.bits);
      if (!h.err2.empty()) n += h.nx + 10;
      if (!h.func.empty()) n += h.nx + 10;
      break;
    case Kind::Prof: n += 3 * int64_t(h.nx + 10); break;
    case Kind::H2:
      n += (int64_t(h.nx + 2) * (h.ny + 2) + per(h.bits) - 1) / per(h.bits);
      if (!h.err2.empty()) n += int64_t(h.nx + 2) * (h.ny + 2);
      if (h.prox) n += words_of(*h.prox);
      if (h.proy) n += words_of(*h.proy);
      break;
    case Kind::RWN: {
      // Buffers in memory: at least one, then as many as the rows need.
      int64_t b = std::max<int64_t>(1, h.bufwords);
      int64_t nb = std::max<int64_t>(1, (int64_t(h.rows.size()) + b - 1) / b);
      n += 2 * h.nvar + nb * b + 2 * int64_t(h.tags.size());
      break;
    }
    case Kind::CWN: n += 12 * int64_t(h.cols.size()); break;
  }
  return n;
}

void recharge(Hist& h) {
  State& s = S();
  s.used -= h.words;
  h.words = words_of(h);
  s.used += h.words;
}

bool need(int64_t words, std::string_view routine, int id) {
  State& s = S();
  if (s.used + words + 1000 > s.nwpaw) {
    hbug("Not enough space in memory", routine, id);
    return false;
  }
  return true;
}

// ------------------------------------------------------------------ paths

std::string path_text(const std::vector<std::string>& comps) {
  std::string p = "/";
  for (auto& c : comps) p += "/" + c;
  return p;
}

bool resolve(std::string_view p0, std::vector<std::string>& outc) {
  State& s = S();
  std::string p(fortran::strip(p0));
  std::vector<std::string> r;
  std::string rest;
  if (p.empty()) {
    outc = s.path;
    return true;
  }
  if (p.size() >= 2 && p[0] == '/' && p[1] == '/') {
    rest = p.substr(2);
    if (rest.empty() || rest[0] == '/' || rest[0] == '\\') return false;
    auto e = rest.find('/');
    std::string top = rest.substr(0, e);
    rest = e == std::string::npos ? "" : rest.substr(e + 1);
    if (top.size() > 16) top.resize(16);
    r.push_back(top);
  } else if (p[0] == '/') {
    if (p.size() > 1 && p[1] == '\\') return false;
    r.push_back(s.path[0]);
    rest = p.substr(1);
  } else {
    r = s.path;
    rest = p;
  }
  size_t i = 0;
  while (i <= rest.size()) {
    size_t e = rest.find('/', i);
    if (e == std::string::npos) e = rest.size();
    std::string c = rest.substr(i, e - i);
    i = e + 1;
    size_t k = 0;
    while (k < c.size() && c[k] == '\\') {
      if (r.size() > 1) r.pop_back();
      ++k;
    }
    c = c.substr(k);
    if (c == "..") {
      if (r.size() > 1) r.pop_back();
      continue;
    }
    if (c.empty()) continue;
    if (c.size() > 16) c.resize(16);
    r.push_back(c);
  }
  outc = std::move(r);
  return true;
}

Dir* mem_dir(const std::vector<std::string>& comps) {
  if (comps.empty() || comps[0] != "PAWC") return nullptr;
  Dir* d = S().pawc.get();
  for (size_t i = 1; i < comps.size() && d; ++i) d = d->sub(comps[i]);
  return d;
}

File* file_by_top(std::string_view top) {
  for (auto& f : S().files)
    if (up(f->top) == up(top)) return f.get();
  return nullptr;
}

bool in_file() { return S().path.empty() || S().path[0] != "PAWC"; }
File* cur_file() { return in_file() ? file_by_top(S().path[0]) : nullptr; }

}  // namespace detail

using namespace detail;

int32_t& iquest(int k) { return IQUEST(std::clamp(k, 1, 100)); }
int error_unit() { return S().lerr; }
int print_unit() { return S().lout; }
int64_t words_used() { return S().used; }

void reset_all() {
  State& s = S();
  for (auto& f : s.files) {
    RZCLOS(f->top, " ");
    if (fortran::uopened(f->lun)) fortran::uclose(f->lun);
  }
  s = State();
  S().init = false;
}
XTAVO_JOB_RESET(reset_all, kSupport)

std::string memory_path() {
  ensure_init();
  std::vector<std::string> c;
  for (Dir* d = S().cur; d; d = d->parent) c.insert(c.begin(), d->name);
  return path_text(c);
}

Hist* find_anywhere(int id) {
  ensure_init();
  if (Hist* h = lookup(id)) return h;
  std::vector<Dir*> todo{S().pawc.get()};
  while (!todo.empty()) {
    Dir* d = todo.back();
    todo.pop_back();
    auto it = d->index.find(id);
    if (it != d->index.end()) return it->second;
    for (auto& s : d->subs) todo.push_back(s.get());
  }
  return nullptr;
}

std::vector<Hist*> objects() {
  ensure_init();
  std::vector<Hist*> v;
  for (auto& h : S().cur->objs) v.push_back(h.get());
  return v;
}

}  // namespace hbook

using namespace hbook;
using namespace hbook::detail;

void HLIMIT(int n) {
  State& s = S();
  int64_t size = std::max<int64_t>(std::abs(int64_t(n)), 10000);
  if (s.init) {
    // A second call keeps everything booked; only the limit changes.
    s.nwpaw = std::max(size, s.used + 1000);
    PAWC.I(kPawcNwpaw) = static_cast<int32_t>(std::min<int64_t>(s.nwpaw, INT32_MAX));
    return;
  }
  s.init = true;
  s.nwpaw = size;
  s.used = 0;
  s.pawc = std::make_unique<Dir>();
  s.pawc->name = "PAWC";
  s.cur = s.pawc.get();
  s.path = {"PAWC"};
  s.last = nullptr;
  PAWC.I(kPawcNwpaw) = static_cast<int32_t>(std::min<int64_t>(size, INT32_MAX));
}

void HOUTPU(int lun) { S().lout = lun; }
void HERMES(int lun) { S().lerr = lun; }
void HPAGSZ(int n) { S().pagesize = n > 0 ? n : 61; }
void HSQUEZ(std::string_view chopt) { S().squeeze = up(fortran::strip(chopt)) != "NO"; }

// ------------------------------------------------------------------ directories

static std::string cdir_path_arg(std::string_view p) { return std::string(fortran::trim(p)); }

static void cdir_set(std::string_view chpath) {
  State& s = S();
  IQUEST(1) = 0;
  std::vector<std::string> c;
  if (!resolve(chpath, c)) {
    say(" HPATH.  ERROR IN PATHNAME," + cdir_path_arg(chpath));
    IQUEST(1) = 1;
    return;
  }
  if (c[0] == "PAWC") {
    Dir* d = mem_dir(c);
    if (!d) {
      say(" HCDIR. UNKNOWN DIRECTORY " + cdir_path_arg(chpath));
      IQUEST(1) = 1;
      return;
    }
    s.cur = d;
    s.last = nullptr;
    s.path = c;
    return;
  }
  File* f = file_by_top(c[0]);
  if (!f) {
    say(" HCDIR. UNKNOWN DIRECTORY " + cdir_path_arg(chpath));
    IQUEST(1) = 1;
    return;
  }
  c[0] = f->top;   // the top as the file was opened
  if (!fdir_exists(c)) {
    say(" RZCDIR. Unknown directory " + path_text(c));
    IQUEST(1) = 1;
    return;
  }
  s.path = c;
}

void HCDIR(std::string& chpath, std::string_view chopt) {
  ensure_init();
  std::string o = up(chopt);
  if (o.find('R') != std::string::npos) {
    std::string p = path_text(S().path);
    if (p.size() > 110) p.resize(110);
    if (chpath.empty()) chpath = p;
    else fortran::assign(chpath, p);
    IQUEST(1) = 0;
    return;
  }
  HCDIR(std::string_view(chpath), chopt);
}

void HCDIR(std::string_view chpath, std::string_view chopt) {
  ensure_init();
  std::string o = up(chopt);
  if (o.find('R') != std::string::npos) {
    IQUEST(1) = 0;
    return;
  }
  if (o.find('P') != std::string::npos) {
    say(" Current Working Directory = " + path_text(S().path));
    IQUEST(1) = 0;
    return;
  }
  cdir_set(chpath);
}

void HMDIR(std::string_view chdir, std::string_view chopt) {
  ensure_init();
  State& s = S();
  IQUEST(1) = 0;
  std::vector<std::string> old = s.path;
  std::string arg(fortran::strip(chdir));
  std::string name = arg;
  std::vector<std::string> where = s.path;
  if (arg.rfind("//", 0) == 0) {
    std::vector<std::string> c;
    if (!resolve(arg, c) || c.size() < 2) {
      say(" HPATH.  ERROR IN PATHNAME," + arg);
      IQUEST(1) = 1;
      return;
    }
    name = c.back();
    c.pop_back();
    where = c;
  } else {
    if (name.empty() || name.find('/') != std::string::npos) {
      say(" HPATH.  ERROR IN PATHNAME," + arg);
      IQUEST(1) = 1;
      return;
    }
    if (name.size() > 16) name.resize(16);
  }
  std::vector<std::string> target = where;
  target.push_back(name);
  if (where[0] == "PAWC") {
    Dir* d = mem_dir(where);
    if (!d) {
      say(" HCDIR. UNKNOWN DIRECTORY " + path_text(where));
      IQUEST(1) = 1;
      return;
    }
    if (d->sub(name)) {
      say(" *** WARNING in HMDIR : Directory " + fortran::fixed(name, 16) + " already exists : ");
    } else {
      auto nd = std::make_unique<Dir>();
      nd->name = name;
      nd->parent = d;
      d->subs.push_back(std::move(nd));
    }
  } else {
    int rc = fdir_make(where, name);
    if (rc == 2) {
      say(" RZCDIR. Unknown directory " + path_text(where));
      IQUEST(1) = 1;
      return;
    }
    if (rc == 1) say(" RZMDIR. Already existing directory " + name);
    if (rc == 3) {
      hbug("Cannot create directory " + name, "HMDIR", 0);
      IQUEST(1) = 1;
      return;
    }
  }
  if (fortran::trim(chopt) == "S") {
    cdir_set(path_text(target));
  } else {
    s.path = old;
  }
}

void HDDIR(std::string_view chpath) {
  ensure_init();
  State& s = S();
  IQUEST(1) = 0;
  std::vector<std::string> c;
  if (!resolve(chpath, c)) {
    say(" HPATH.  ERROR IN PATHNAME," + cdir_path_arg(chpath));
    IQUEST(1) = 1;
    return;
  }
  if (c.size() < 2) {
    say(" HDDIR. Cannot delete the top directory " + path_text(c));
    IQUEST(1) = 1;
    return;
  }
  if (c[0] == "PAWC") {
    Dir* d = mem_dir(c);
    if (!d) {
      say(" HCDIR. UNKNOWN DIRECTORY " + cdir_path_arg(chpath));
      IQUEST(1) = 1;
      return;
    }
    // The current directory inside the dropped tree moves to its parent.
    for (Dir* x = s.cur; x; x = x->parent)
      if (x == d) {
        s.cur = d->parent;
        std::vector<std::string> p(c.begin(), c.end() - 1);
        if (!in_file()) s.path = p;
        break;
      }
    drop_dir_contents(d);
    auto& v = d->parent->subs;
    v.erase(std::remove_if(v.begin(), v.end(), [d](auto& p) { return p.get() == d; }), v.end());
    s.last = nullptr;
  } else {
    // RZ offers no removal of a directory.
    say(" HDDIR. Cannot delete directory " + path_text(c) + " of a file");
    IQUEST(1) = 1;
  }
}

void HRDIR(int maxdir, std::vector<std::string>& chdir, int& ndir) {
  ensure_init();
  ndir = 0;
  std::vector<std::string> names;
  if (in_file()) {
    names = fdir_subs(S().path);
  } else {
    for (auto& x : S().cur->subs) names.push_back(x->name);
  }
  size_t len = chdir.empty() || chdir[0].empty() ? 16 : std::min<size_t>(16, chdir[0].size());
  if (static_cast<int>(chdir.size()) < maxdir) chdir.resize(std::max(maxdir, 0));
  for (auto& n : names) {
    if (ndir >= maxdir) break;
    chdir[ndir++] = fortran::fixed(n, len);
  }
}

void hbook::enter_directory(std::string_view path) {
  ensure_init();
  std::vector<std::string> comps;
  if (!resolve("//PAWC/" + std::string(path), comps)) return;
  HCDIR("//PAWC", " ");
  std::string at = "//PAWC";
  for (size_t i = 1; i < comps.size(); ++i) {
    at += "/" + comps[i];
    if (S().cur->sub(comps[i])) HCDIR(at, " ");
    else HMDIR(comps[i], "S");
  }
}

bool hbook::has_directory(std::string_view path) {
  ensure_init();
  std::vector<std::string> comps;
  return resolve("//PAWC/" + std::string(path), comps) && mem_dir(comps) != nullptr;
}

bool hbook::has_file_directory(std::string_view path) {
  ensure_init();
  std::vector<std::string> comps;
  return resolve(path, comps) && fdir_exists(comps);
}
