// Histogram files: HROPEN, HRFILE, HROUT, HRIN, HREND, HRPUT, HRGET.
//
// A file holds a directory tree; each directory holds keys (ID, n) with
// their cycles, each cycle one object as a vector of words. Words are kept
// most significant byte first (exchange order); every cycle carries a
// checksum so that a damaged object is refused when it is read.
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <cstring>

#include "hbint.hpp"

using namespace hbook;
using namespace hbook::detail;

namespace {

constexpr int32_t kVersion = 1;

// ------------------------------------------------------------------ words

struct Writer {
  std::vector<int32_t> w;
  void i(int64_t v) { w.push_back(int32_t(v)); }
  void u(uint32_t v) { w.push_back(int32_t(v)); }
  void f(float v) { w.push_back(std::bit_cast<int32_t>(v)); }
  void d(double v) {
    uint64_t b = std::bit_cast<uint64_t>(v);
    u(uint32_t(b));
    u(uint32_t(b >> 32));
  }
  void s(const std::string& t) {
    i(int64_t(t.size()));
    std::vector<int32_t> h((t.size() + 3) / 4);
    fortran::hollerith_pack(t, h);
    w.insert(w.end(), h.begin(), h.end());
  }
  template <typename T>
  void vf(const std::vector<T>& v) {
    i(int64_t(v.size()));
    for (auto x : v) {
      if constexpr (sizeof(T) == 8) d(double(x));
      else if constexpr (std::is_same_v<T, float>) f(x);
      else u(uint32_t(x));
    }
  }
};

struct Reader {
  const std::vector<int32_t>& w;
  size_t p = 0;
  bool bad = false;
  int32_t i() {
    if (p >= w.size()) {
      bad = true;
      return 0;
    }
    return w[p++];
  }
  uint32_t u() { return uint32_t(i()); }
  float f() { return std::bit_cast<float>(i()); }
  double d() {
    uint64_t lo = u(), hi = u();
    return std::bit_cast<double>(lo | (hi << 32));
  }
  // A count that must fit in what is left (each item takes at least `per` words).
  size_t n(size_t per) {
    int32_t k = i();
    if (k < 0 || size_t(k) * per > w.size() - std::min(p, w.size())) {
      bad = true;
      return 0;
    }
    return size_t(k);
  }
  std::string s() {
    size_t len = size_t(i());
    if (bad || len > 4 * (w.size() - p)) {
      bad = true;
      return {};
    }
    std::string t = fortran::hollerith_unpack(w.data() + p, int(len));
    p += (len + 3) / 4;
    return t;
  }
  template <typename T>
  void vf(std::vector<T>& v) {
    size_t k = n(sizeof(T) == 8 ? 2 : 1);
    v.resize(k);
    for (size_t j = 0; j < k; ++j) {
      if constexpr (sizeof(T) == 8) v[j] = T(d());
      else if constexpr (std::is_same_v<T, float>) v[j] = f();
      else v[j] = T(u());
    }
  }
};

const char* tag_of(Kind k) {
  switch (k) {
    case Kind::H1: return "HID1";
    case Kind::H2: return "HID2";
    case Kind::Prof: return "HIDP";
    case Kind::RWN: return "HIDN";
    case Kind::CWN: return "HIDT";
  }
  return "HID1";
}

void put_hist(Writer& o, const Hist& h) {
  o.i(fortran::hollerith(tag_of(h.kind)));
  o.i(kVersion);
  o.i(h.id);
  o.s(h.title);
  o.i(h.nx); o.i(h.ny);
  o.f(h.xmin); o.f(h.xmax); o.f(h.ymin); o.f(h.ymax);
  o.i(h.bits); o.i(h.entries);
  o.vf(h.cont); o.vf(h.err2); o.vf(h.func);
  o.d(h.sw); o.d(h.sw2); o.d(h.swx); o.d(h.swx2); o.d(h.swy); o.d(h.swy2);
  o.u(h.opt); o.i(h.has_max); o.i(h.has_min); o.f(h.vmax); o.f(h.vmin); o.i(h.table);
  o.vf(h.psy2); o.vf(h.psw); o.i(h.proferr); o.i(h.prof_p);
  o.i(h.prox ? 1 : 0);
  if (h.prox) put_hist(o, *h.prox);
  o.i(h.proy ? 1 : 0);
  if (h.proy) put_hist(o, *h.proy);
  o.i(h.nvar);
  o.i(int64_t(h.tags.size()));
  for (auto& t : h.tags) o.s(t);
  o.vf(h.rows); o.vf(h.vlo); o.vf(h.vhi);
  o.s(h.rzpath); o.i(h.bufwords); o.i(h.written_bufs);
  o.i(int64_t(h.cols.size()));
  for (auto& c : h.cols) {
    o.s(c.name); o.s(c.block); o.i(c.type); o.i(c.size); o.i(c.bits); o.i(c.has_range);
    o.d(c.lo); o.d(c.hi);
    o.vf(c.dims);
    o.i(c.index_col); o.i(c.is_index); o.i(c.elems);
    o.vf(c.data); o.vf(c.row_at);
  }
  o.i(int64_t(h.blocks.size()));
  for (auto& b : h.blocks) o.s(b);
  o.vf(h.block_rows);
  o.i(h.nrows);
}

std::unique_ptr<Hist> get_hist(Reader& r, std::string& why, int depth) {
  auto h = std::make_unique<Hist>();
  int32_t tag = r.i();
  bool known = false;
  for (Kind k : {Kind::H1, Kind::H2, Kind::Prof, Kind::RWN, Kind::CWN})
    if (tag == fortran::hollerith(tag_of(k))) {
      h->kind = k;
      known = true;
    }
  if (!known || r.i() != kVersion) {
    why = "Unknown object type";
    return nullptr;
  }
  h->id = r.i();
  h->title = r.s();
  h->nx = r.i(); h->ny = r.i();
  h->xmin = r.f(); h->xmax = r.f(); h->ymin = r.f(); h->ymax = r.f();
  h->bits = r.i(); h->entries = r.i();
  r.vf(h->cont); r.vf(h->err2); r.vf(h->func);
  h->sw = r.d(); h->sw2 = r.d(); h->swx = r.d(); h->swx2 = r.d(); h->swy = r.d(); h->swy2 = r.d();
  h->opt = r.u(); h->has_max = r.i(); h->has_min = r.i(); h->vmax = r.f(); h->vmin = r.f();
  h->table = r.i();
  r.vf(h->psy2); r.vf(h->psw); h->proferr = char(r.i()); h->prof_p = r.i();
  if (r.i() == 1) {
    if (depth > 0 || !(h->prox = get_hist(r, why, depth + 1))) return nullptr;
  }
  if (r.i() == 1) {
    if (depth > 0 || !(h->proy = get_hist(r, why, depth + 1))) return nullptr;
  }
  h->nvar = r.i();
  size_t nt = r.n(1);
  for (size_t k = 0; k < nt && !r.bad; ++k) h->tags.push_back(r.s());
  r.vf(h->rows); r.vf(h->vlo); r.vf(h->vhi);
  h->rzpath = r.s(); h->bufwords = r.i(); h->written_bufs = r.i();
  size_t nc = r.n(10);
  for (size_t k = 0; k < nc && !r.bad; ++k) {
    Column c;
    c.name = r.s(); c.block = r.s(); c.type = char(r.i()); c.size = r.i(); c.bits = r.i();
    c.has_range = r.i(); c.lo = r.d(); c.hi = r.d();
    r.vf(c.dims);
    c.index_col = r.i(); c.is_index = r.i(); c.elems = r.i();
    r.vf(c.data); r.vf(c.row_at);
    h->cols.push_back(std::move(c));
  }
  size_t nb = r.n(1);
  for (size_t k = 0; k < nb && !r.bad; ++k) h->blocks.push_back(r.s());
  r.vf(h->block_rows);
  h->nrows = r.i();
  if (r.bad) {
    why = "Truncated data";
    return nullptr;
  }
  // Consistency of what the rest of the library indexes.
  bool ok = h->nx >= 0 && h->ny >= 0;
  switch (h->kind) {
    case Kind::H1: ok = ok && h->nx > 0 && h->cont.size() == size_t(h->nx) + 2; break;
    case Kind::Prof:
      ok = ok && h->nx > 0 && h->cont.size() == size_t(h->nx) + 2 && h->psy2.size() == h->cont.size() &&
           h->psw.size() == h->cont.size();
      break;
    case Kind::H2: ok = ok && h->nx > 0 && h->ny > 0 && h->cont.size() == size_t(h->nx + 2) * (h->ny + 2); break;
    case Kind::RWN:
      ok = ok && h->nvar >= 1 && h->nvar <= 512 && h->vlo.size() == size_t(h->nvar) &&
           h->vhi.size() == size_t(h->nvar) && h->rows.size() % h->nvar == 0 && h->bufwords >= h->nvar &&
           h->written_bufs >= 0 && h->nrows >= 0;
      break;
    case Kind::CWN:
      ok = ok && h->block_rows.size() == h->blocks.size() && h->nrows >= 0;
      for (auto& c : h->cols) {
        ok = ok && (c.size == 4 || c.size == 8 || (c.type == 'C' && c.size % 4 == 0 && c.size <= 32)) &&
             c.index_col >= -1 && c.index_col < int(h->cols.size()) && c.elems >= 0 && c.elems <= 10000000 &&
             c.row_at.size() <= size_t(h->nrows) && c.bits >= 1 && c.bits <= 64 && std::isfinite(c.lo) &&
             std::isfinite(c.hi) && std::string("RIULC").find(c.type) != std::string::npos;
        if (c.index_col >= 0) {
          const Column& x = h->cols[c.index_col];
          ok = ok && x.hi >= 0 && x.hi <= c.elems && c.index_col != int(&c - h->cols.data());
        }
        // Rows in order, none longer than the column's maximum.
        size_t prev = 0, most = size_t(c.elems) * c.words_per_elem();
        for (size_t r = 0; r < c.row_at.size() && ok; ++r) {
          size_t a = c.row_at[r], e = r + 1 < c.row_at.size() ? c.row_at[r + 1] : c.data.size();
          ok = a >= prev && a <= e && e <= c.data.size() && e - a <= most;
          prev = a;
        }
      }
      break;
  }
  if (!h->err2.empty()) ok = ok && h->err2.size() == h->cont.size();
  if (!h->func.empty()) ok = ok && h->func.size() == size_t(h->nx);
  ok = ok && h->bits >= 0 && h->bits <= 32 && std::isfinite(h->xmin) && std::isfinite(h->xmax) &&
       (h->kind == Kind::RWN || h->kind == Kind::CWN || h->xmax > h->xmin) &&
       (h->kind != Kind::H2 || h->ymax > h->ymin);
  if (!ok) {
    why = "Inconsistent object";
    return nullptr;
  }
  return h;
}

uint32_t checksum(const std::vector<int32_t>& w) {
  uint32_t a = 0x811C9DC5u;
  for (int32_t x : w) a = (a ^ uint32_t(x)) * 16777619u;
  return a;
}

// ------------------------------------------------------------------ container

constexpr char kMagic[8] = {'X', 'T', 'H', 'B', 'R', 'Z', '0', '1'};

void put_be(std::vector<uint8_t>& b, uint32_t v) {
  for (int k = 3; k >= 0; --k) b.push_back(uint8_t(v >> (8 * k)));
}

void put_dir(std::vector<uint8_t>& b, const FDir& d) {
  std::vector<int32_t> nm((d.name.size() + 3) / 4);
  fortran::hollerith_pack(d.name, nm);
  put_be(b, uint32_t(d.name.size()));
  for (auto w : nm) put_be(b, uint32_t(w));
  put_be(b, uint32_t(d.order.size()));
  for (auto& k : d.order) {
    auto& cyc = d.keys.at(k);
    put_be(b, uint32_t(k.first));
    put_be(b, uint32_t(k.second));
    put_be(b, uint32_t(cyc.size()));
    for (auto& c : cyc) {
      // In memory the checksum is the cycle's last word.
      put_be(b, uint32_t(c.size() - 1));
      put_be(b, uint32_t(c.back()));
      for (size_t j = 0; j + 1 < c.size(); ++j) put_be(b, uint32_t(c[j]));
    }
  }
  put_be(b, uint32_t(d.subs.size()));
  for (auto& s : d.subs) put_dir(b, *s);
}

struct Bytes {
  const std::vector<uint8_t>& b;
  size_t p = 0;
  bool bad = false;
  uint32_t get() {
    if (p + 4 > b.size()) {
      bad = true;
      return 0;
    }
    uint32_t v = uint32_t(b[p]) << 24 | uint32_t(b[p + 1]) << 16 | uint32_t(b[p + 2]) << 8 | b[p + 3];
    p += 4;
    return v;
  }
  size_t left_words() const { return (b.size() - std::min(p, b.size())) / 4; }
};

bool get_dir(Bytes& in, FDir& d, int depth) {
  if (depth > 64) return false;
  uint32_t len = in.get();
  if (in.bad || len > 16) return false;
  std::vector<int32_t> nm((len + 3) / 4);
  for (auto& w : nm) w = int32_t(in.get());
  d.name = fortran::hollerith_unpack(nm.data(), int(len));
  uint32_t nk = in.get();
  if (in.bad || nk > in.left_words()) return false;
  for (uint32_t k = 0; k < nk; ++k) {
    int k1 = int32_t(in.get()), k2 = int32_t(in.get());
    uint32_t nc = in.get();
    if (in.bad || nc > in.left_words()) return false;
    auto& cyc = d.keys[{k1, k2}];
    if (!cyc.empty()) return false;
    d.order.push_back({k1, k2});
    for (uint32_t c = 0; c < nc; ++c) {
      uint32_t nw = in.get();
      uint32_t sum = in.get();
      if (in.bad || nw > in.left_words()) return false;
      std::vector<int32_t> w(nw + 1);
      for (uint32_t j = 0; j < nw; ++j) w[j] = int32_t(in.get());
      w[nw] = int32_t(sum);
      cyc.push_back(std::move(w));
    }
  }
  uint32_t ns = in.get();
  if (in.bad || ns > in.left_words()) return false;
  for (uint32_t s = 0; s < ns; ++s) {
    auto sd = std::make_unique<FDir>();
    sd->parent = &d;
    if (!get_dir(in, *sd, depth + 1)) return false;
    d.subs.push_back(std::move(sd));
  }
  return !in.bad;
}

}  // namespace

namespace hbook::detail {

std::vector<int32_t> encode(const Hist& h) {
  Writer o;
  put_hist(o, h);
  return std::move(o.w);
}

// Objects in a directory keep their checksum as the last word.
static std::vector<int32_t> payload(const std::vector<int32_t>& c, bool& ok) {
  ok = !c.empty();
  if (!ok) return {};
  std::vector<int32_t> w(c.begin(), c.end() - 1);
  ok = uint32_t(c.back()) == checksum(w);
  return w;
}

std::unique_ptr<Hist> decode(const std::vector<int32_t>& w, std::string& why) {
  Reader r{w};
  auto h = get_hist(r, why, 0);
  if (h && r.p != w.size()) {
    why = "Inconsistent object";
    return nullptr;
  }
  return h;
}

int fdir_out(FDir& d, int k1, int k2, std::vector<int32_t> words) {
  auto key = std::make_pair(k1, k2);
  auto& cyc = d.keys[key];
  if (cyc.empty()) d.order.push_back(key);
  words.push_back(int32_t(checksum(words)));
  cyc.push_back(std::move(words));
  return int(cyc.size());
}

static std::vector<int32_t> scratch;

const std::vector<int32_t>* fdir_in(const FDir& d, int k1, int k2, int cycle) {
  auto it = d.keys.find({k1, k2});
  if (it == d.keys.end() || it->second.empty()) return nullptr;
  auto& cyc = it->second;
  size_t k = cycle == 0 ? 0 : cycle >= int(cyc.size()) ? cyc.size() - 1 : size_t(cycle - 1);
  if (cycle < 0) return nullptr;
  bool ok;
  scratch = payload(cyc[k], ok);
  return ok ? &scratch : nullptr;
}

// The whole file, rewritten in place.
void file_write(File& f) {
  if (f.readonly) return;
  std::vector<uint8_t> b(kMagic, kMagic + 8);
  put_be(b, uint32_t(f.lrecl));
  put_dir(b, *f.root);
  std::FILE* fp = fortran::ufile(f.lun);
  if (!fp || fortran::useek(f.lun, 0) != fortran::kIoOk ||
      fortran::uwrite_bytes(f.lun, b) != fortran::kIoOk) {
    hbug("Problems with file", "HROUT", 0);
    hbook::iquest(1) = 1;
    return;
  }
  std::fflush(fp);
  if (ftruncate(fileno(fp), off_t(b.size())) != 0) hbug("Problems with file", "HROUT", 0);
  f.dirty = false;
}

}  // namespace hbook::detail

// ------------------------------------------------------------------ routines

namespace {

// Attach the file open on LUN under TOP: read its tree, or start a new one.
bool attach(int lun, std::string_view top0, bool fresh, bool readonly, int& lrecl,
            std::string_view routine) {
  State& s = S();
  std::string top(fortran::strip(top0));
  if (top.size() > 16) top.resize(16);
  if (top.empty() || top == "PAWC" || file_by_top(top)) {
    hbug("Top directory name already in use", routine, 0);
    return false;
  }
  if (s.files.size() >= 50) {
    hbug("Too many open files", routine, 0);
    return false;
  }
  auto f = std::make_unique<File>();
  f->lun = lun;
  f->top = top;
  f->fname = fortran::uname(lun);
  f->readonly = readonly;
  f->root = std::make_unique<FDir>();
  f->root->name = top;
  std::vector<uint8_t> bytes;
  if (!fresh) {
    fortran::useek(lun, 0);
    uint8_t buf[65536];
    for (;;) {
      size_t got = 0;
      int rc = fortran::uread_bytes(lun, buf, got);
      bytes.insert(bytes.end(), buf, buf + got);
      if (rc != fortran::kIoOk || got == 0) break;
    }
  }
  if (bytes.empty()) {
    if (readonly) {
      hbug("Cannot open file, empty or not a histogram file", routine, 0);
      return false;
    }
    f->lrecl = lrecl > 0 ? lrecl : 1024;
    f->dirty = true;
  } else {
    Bytes in{bytes};
    bool ok = bytes.size() >= 12 && std::memcmp(bytes.data(), kMagic, 8) == 0;
    in.p = 8;
    uint32_t rl = ok ? in.get() : 0;
    FDir root;
    ok = ok && get_dir(in, root, 0) && in.p == bytes.size();
    if (!ok) {
      hbug("Cannot open file, not a histogram file or damaged", routine, 0);
      return false;
    }
    f->root->keys = std::move(root.keys);
    f->root->order = std::move(root.order);
    for (auto& sd : root.subs) {
      sd->parent = f->root.get();
      f->root->subs.push_back(std::move(sd));
    }
    f->lrecl = int(rl);
    if (lrecl == 0) lrecl = int(rl);
  }
  File* fp = f.get();
  s.files.push_back(std::move(f));
  if (fp->dirty) file_write(*fp);
  s.path = {top};
  return true;
}

void out_one(Hist& h, FDir& d, int& icycle) {
  if (h.kind == Kind::RWN && !h.rzpath.empty()) h.rzpath = h.rzpath;   // buffers stay where they are
  icycle = fdir_out(d, h.id, 0, encode(h));
  h.changed = false;
}

// Write every object of memory directory m into file directory d ('T': and below).
bool out_tree(Dir* m, std::vector<std::string> fpath, bool tree, bool make, int& icycle) {
  FDir* d = file_dir(fpath);
  if (!d) return false;
  for (auto& h : m->objs) out_one(*h, *d, icycle);
  if (!tree) return true;
  for (auto& sm : m->subs) {
    FDir* sd = d->sub(sm->name);
    if (!sd) {
      if (!make) {
        auto p = fpath;
        p.push_back(sm->name);
        say(" RZCDIR. Unknown directory " + path_text(p));
        return false;
      }
      auto nd = std::make_unique<FDir>();
      nd->name = sm->name;
      nd->parent = d;
      d->subs.push_back(std::move(nd));
    } else if (make) {
      say(" RZMDIR. Already existing directory " + sm->name);
    }
    auto p = fpath;
    p.push_back(sm->name);
    if (!out_tree(sm.get(), p, tree, make, icycle)) return false;
  }
  return true;
}

bool read_one(FDir& d, int id, int icycle, int iofset) {
  State& s = S();
  const std::vector<int32_t>* w = fdir_in(d, id, 0, icycle);
  if (!w) {
    bool present = d.keys.count({id, 0}) > 0;
    hbug(present ? "Bad data structure, object not read" : "Unknown histogram", "HRIN", id);
    return false;
  }
  std::string why;
  auto h = decode(*w, why);
  if (!h) {
    hbug("Bad data structure, object not read", "HRIN", id);
    return false;
  }
  int nid = id + iofset;
  if (Hist* old = lookup(nid)) {
    if (!old->from_file || old->changed) {
      hwarn("Already existing histogram, not replaced", "HRIN", nid);
      return true;
    }
    hwarn("Already existing histogram replaced", "HRIN", nid);
    drop(s.cur, nid);
  }
  h->id = nid;
  if (h->prox) h->prox->id = nid;
  if (h->proy) h->proy->id = nid;
  h->from_file = true;
  h->changed = false;
  for (auto& c : h->cols) c.addr = nullptr;
  if ((h->kind == Kind::RWN && h->written_bufs > 0) || h->kind == Kind::CWN)
    h->rzpath = path_text(s.path);
  if (!need(words_of(*h), "HRIN", nid)) return false;
  enter(std::move(h));
  return true;
}

}  // namespace

void HROPEN(int lun, std::string_view top, std::string_view file, std::string_view chopt,
            int& lrecl, int& istat) {
  ensure_init();
  std::string o = up(chopt);
  std::string name(fortran::strip(file));
  if (o.find('P') == std::string::npos) name = fortran::lower(name);
  istat = 0;
  if (fortran::uinquire(name) != 0 || fortran::uopened(lun)) {
    hbug("File already connected", "HROPEN", 0);
    istat = 1;
    return;
  }
  bool fresh = o.find('N') != std::string::npos;
  bool update = o.find('U') != std::string::npos;
  fortran::OpenSpec spec;
  spec.file = name;
  spec.form = fortran::FileForm::Unformatted;
  spec.access = fortran::FileAccess::Stream;
  spec.status = fresh ? fortran::FileStatus::Replace : fortran::FileStatus::Old;
  spec.action = fresh || update ? fortran::FileAction::ReadWrite : fortran::FileAction::Read;
  int rc = fortran::uopen(lun, spec);
  if (rc != fortran::kIoOk) {
    hbug("Cannot open file", "HROPEN", 0);
    istat = rc;
    return;
  }
  if (!attach(lun, top, fresh, !fresh && !update, lrecl, "HROPEN")) {
    fortran::uclose(lun);
    istat = 2;
  }
}

void HRFILE(int lun, std::string_view top, std::string_view chopt) {
  ensure_init();
  std::string o = up(chopt);
  hbook::iquest(1) = 0;
  if (!fortran::uopened(lun)) {
    hbug("Cannot open file", "HRFILE", 0);
    hbook::iquest(1) = 1;
    return;
  }
  int lrecl = 1024;
  bool fresh = o.find('N') != std::string::npos;
  if (!attach(lun, top, fresh, !fresh && o.find('U') == std::string::npos, lrecl, "HRFILE"))
    hbook::iquest(1) = 1;
}

void HROUT(int id, int& icycle, std::string_view chopt) {
  ensure_init();
  State& s = S();
  hbook::iquest(1) = 0;
  icycle = 0;
  File* f = cur_file();
  FDir* d = cur_fdir();
  if (!f || !d) {
    hbug("Current Directory must be a RZ file", "HROUT", 0);
    hbook::iquest(1) = 1;
    return;
  }
  if (f->readonly) {
    hbug("Problems with file", "HROUT", id);
    hbook::iquest(1) = 1;
    return;
  }
  std::string o = up(chopt);
  if (id == 0) {
    bool tree = o.find('T') != std::string::npos;
    out_tree(s.cur, s.path, tree, tree && o.find('N') != std::string::npos, icycle);
  } else {
    Hist* h = lookup(id);
    if (!h) {
      hbug("Unknown histogram", "HROUT", id);
      hbook::iquest(1) = 1;
      return;
    }
    out_one(*h, *d, icycle);
  }
  file_write(*f);
}

void HRIN(int id, int icycle, int iofset) {
  ensure_init();
  hbook::iquest(1) = 0;
  FDir* d = cur_fdir();
  if (!d) {
    hbug("Current Directory must be a RZ file", "HRIN", 0);
    hbook::iquest(1) = 1;
    return;
  }
  bool ok = true;
  if (id == 0) {
    auto keys = d->order;
    for (auto& k : keys)
      if (k.second == 0) ok = read_one(*d, k.first, icycle, iofset) && ok;
  } else {
    ok = read_one(*d, id, icycle, iofset);
  }
  if (!ok) hbook::iquest(1) = 1;
}

void HREND(std::string_view top0) {
  ensure_init();
  State& s = S();
  std::string top(fortran::strip(top0));
  for (size_t k = 0; k < s.files.size(); ++k) {
    File& f = *s.files[k];
    if (f.top != top) continue;
    if (f.dirty) file_write(f);
    fortran::uclose(f.lun);
    std::string prefix = "//" + top;
    std::vector<int> gone;
    for (auto& h : s.cur->objs)
      if ((h->kind == Kind::RWN || h->kind == Kind::CWN) && !h->rzpath.empty() &&
          h->rzpath.rfind(prefix, 0) == 0)
        gone.push_back(h->id);
    for (int id : gone) drop(s.cur, id);
    s.files.erase(s.files.begin() + long(k));
    break;
  }
  HCDIR("//PAWC", " ");
}

void HRPUT(int id, std::string_view file, std::string_view chopt) {
  ensure_init();
  std::string o = up(chopt);
  int icycle;
  if (fortran::trim(file).empty()) {
    HROUT(id, icycle, o.find('T') != std::string::npos ? "T" : " ");
    return;
  }
  int lrecl = 1024, istat = 0;
  HROPEN(88, "HRPUT", file, o.find('U') != std::string::npos ? "U" : "N", lrecl, istat);
  if (istat != 0) return;
  HROUT(id, icycle, o.find('T') != std::string::npos ? "NT" : " ");
  HREND("HRPUT");
}

void HRGET(int id, std::string_view file, std::string_view) {
  ensure_init();
  int lrecl = 0, istat = 0;
  std::vector<std::string> save = S().path;
  HROPEN(88, "HRGET", file, " ", lrecl, istat);
  if (istat != 0) return;
  HRIN(id, 999999, 0);
  int32_t q = hbook::iquest(1);
  HREND("HRGET");
  if (!save.empty() && save[0] == "PAWC") HCDIR(path_text(save), " ");
  hbook::iquest(1) = q;
}
