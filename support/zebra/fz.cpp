#include <cerrno>
#include "zebra/fz.hpp"

#include <algorithm>
#include <bit>
#include <cctype>
#include <cstring>
#include <map>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "zebra/cf.hpp"
#include "zebra/detail/fz_links.hpp"
#include "zebra/detail/mz_internal.hpp"
#include "fortran/fortran.hpp"
#include "fortran/job_state.hpp"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace zebra::fz {
namespace {

constexpr int32_t kCheckWord = 0x4640E400;  // 12345.0 as IEEE single
constexpr int32_t kWriterVersion = 37900;
constexpr int32_t kStoreBits = 0x3C000000;  // store number in an index
constexpr int32_t kMarkBit = 1 << (IQMARK - 1);
constexpr int32_t kDropBit = 1 << (IQDROP - 1);

struct Options {
  std::string s;
  explicit Options(std::string_view o) {
    for (char c : o) s += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  }
  bool has(char c) const { return s.find(c) != std::string::npos; }
};

struct FzFile {
  int lun = 0;
  int nwphr = kDefaultBlock;
  bool input = true, output = false;
  char medium = ' ';  // ' ' unit, 'L' CF stream, 'C' user routine, 'M' memory
  bool direct = false, separate = false, permissive = false;
  int logl = 0;
  int neof = 0;
  int handle = 0;
  Hook hook = nullptr;
  std::vector<uint8_t> memory;
  std::unique_ptr<Medium> med;
  std::unique_ptr<BlockWriter> w;
  std::unique_ptr<BlockReader> r;
  // words of the d/s, kept from record to record
  std::vector<int32_t> table, material, header;
  // output
  int last = 0;  // 0 nothing yet, 1 d/s, 2 start of run, 3 end of run, 4 Zebra EoF
  int run = 0;
  double limit = 0;
  long pilots = 0;
  bool stopped = false;  // a write failed: nothing more is written
  // input
  int prev = 0;
  bool need_resync = false;
  bool pending = false;
  bool prev_eor = false;
  int eod = 0;
  int last_type = 0;
  struct Pilot {
    int type = 0, bits = 0, nwseg = 0, nwtx = 0, nwtab = 0, nwbk = 0, lentry = 0;
    int dsa1 = 0, dsa2 = 0;
  } pend;
};

std::map<int, std::unique_ptr<FzFile>>& files() {
  static std::map<int, std::unique_ptr<FzFile>> t;
  return t;
}

FzFile* find(int lun) {
  auto it = files().find(lun);
  return it == files().end() ? nullptr : it->second.get();
}

int print_unit() {
  int u = ZUNIT.I(zunit::IQPRNT);
  return u > 0 ? u : 6;
}

void say(const std::string& s) { fortran::uwrite_line(print_unit(), s); }

std::string num(long v) { return std::to_string(v); }

// Sets up the medium and the reader or writer; false when impossible.
bool ensure(FzFile& f) {
  if (!f.med) {
    switch (f.medium) {
      case 'L':
        if (!cf::valid(f.handle)) return false;
        f.med = cf_medium(f.handle);
        break;
      case 'C':
        if (!f.hook) return false;
        f.med = hook_medium(f.hook, QUEST.data());
        break;
      case 'M':
        f.med = memory_medium(&f.memory);
        break;
      default:
        if (!fortran::uopened(f.lun)) {
          fortran::OpenSpec sp;
          sp.form = fortran::FileForm::Unformatted;
          sp.access = fortran::FileAccess::Stream;
          sp.status = f.output && !f.input ? fortran::FileStatus::New : fortran::FileStatus::Old;
          if (fortran::uopen(f.lun, sp) != fortran::kIoOk) return false;
        }
        f.med = unit_medium(f.lun, f.output && !f.input);
    }
  }
  bool zero_counter = f.medium == 'C' || f.medium == 'M';
  if (f.output && !f.w)
    f.w = std::make_unique<BlockWriter>(f.med.get(), f.nwphr, f.separate, zero_counter);
  // An input file alone on its unit is read several records at a time.
  if (f.input && !f.r) f.r = std::make_unique<BlockReader>(f.med.get(), f.nwphr, !f.output);
  return true;
}

// The two halves of each double of n words exchanged.
void swap_halves(int32_t* p, int n) {
  for (int i = 0; i + 1 < n; i += 2) std::swap(p[i], p[i + 1]);
}

#if defined(__SSE2__)
// The byte order of four words reversed: the bytes of each half-word, then
// the halves.
inline __m128i swap4(__m128i v) {
  v = _mm_or_si128(_mm_slli_epi16(v, 8), _mm_srli_epi16(v, 8));
  return _mm_shufflehi_epi16(_mm_shufflelo_epi16(v, 0xB1), 0xB1);
}
#endif

// Byte order of a run of n words reversed, as a bank's Hollerith words are
// read and written: four to sixteen of them in groups of four that may overlap, every
// group read before any is stored (a word in two groups is reversed once).
inline void swap_run(int32_t* p, int n) {
  if (n > 16) return swap_bytes(p, n);
#if defined(__SSE2__)
  if (n >= 4) {
    auto load = [](const int32_t* q) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(q)); };
    auto store = [](int32_t* q, __m128i v) { _mm_storeu_si128(reinterpret_cast<__m128i*>(q), v); };
    if (n <= 8) {
      const __m128i a = load(p), b = load(p + n - 4);
      store(p + n - 4, swap4(b));
      store(p, swap4(a));
    } else {
      const __m128i a = load(p), b = load(p + 4), c = load(p + n - 8), d = load(p + n - 4);
      store(p + n - 4, swap4(d));
      store(p + n - 8, swap4(c));
      store(p + 4, swap4(b));
      store(p, swap4(a));
    }
    return;
  }
#endif
  for (int i = 0; i < n; ++i) p[i] = static_cast<int32_t>(bswap32(static_cast<uint32_t>(p[i])));
}

// Words converted in place between memory and file values: doubles swap
// their halves, Hollerith words their bytes (the block layer swaps every
// word once more), undefined words become zeros when written. Counts of
// dynamic and self-describing sectors are read where the walk stands,
// ahead of every word converted.
void convert(const IoDesc& d, const int32_t* types_from, int32_t* w, int n, bool zero_undefined) {
  if (!d.valid) return;
  walk_sectors(d, types_from, n, [&](int t, int first, int cnt) {
    if (first < 0 || first >= n || cnt <= 0) return;
    cnt = std::min(cnt, n - first);
    int32_t* p = w + first;
    switch (t) {
      case 0:
        if (zero_undefined) std::fill(p, p + cnt, 0);
        break;
      case 4:
        swap_halves(p, cnt);
        break;
      case 5:
        swap_bytes(p, cnt);
        break;
      default:
        break;
    }
  });
}

// The characteristic of a bank, from its first word (the control byte) and
// its NIO extra words, decoded once for all the banks that share it, with
// whether reading or writing it converts anything at all.
struct BankIoch {
  int nio = -1;
  int32_t w[16] = {};
  IoDesc d;
  bool plain_read = false, plain_write = false;
  // Without dynamic or self-describing sectors the pieces a read converts
  // depend on the data length only: those of the last length, kept.
  struct Piece {
    int type, first, n;
  };
  static constexpr int kMaxPieces = 8;
  bool fixed = false;
  int pieces_nd = -1, npieces = 0;  // npieces -1: too many to keep
  Piece pieces[kMaxPieces];
  // The same for a write, which also zeros undefined words.
  int wpieces_nd = -1, nwpieces = 0;
  Piece wpieces[kMaxPieces];
};

// The D and H words of nd data words of a bank converted from file values.
void convert_read(BankIoch& io, int32_t* w, int nd) {
  if (nd <= 0 || io.plain_read) return;
  if (!io.fixed) return convert(io.d, w, w, nd, false);
  if (io.pieces_nd != nd) {
    io.pieces_nd = nd;
    io.npieces = 0;
    walk_sectors(io.d, w, nd, [&](int t, int first, int cnt) {
      if ((t != 4 && t != 5) || cnt <= 0 || io.npieces < 0) return;
      if (io.npieces == BankIoch::kMaxPieces) io.npieces = -1;
      else io.pieces[io.npieces++] = {t, first, std::min(cnt, nd - first)};
    });
  }
  const int np = io.npieces;  // read once: the words converted may alias it
  if (np < 0) return convert(io.d, w, w, nd, false);
  // one run of Hollerith words, the most common, without the loop
  if (np == 1 && io.pieces[0].type == 5) return swap_run(w + io.pieces[0].first, io.pieces[0].n);
  for (int i = 0; i < np; ++i) {
    const BankIoch::Piece pc = io.pieces[i];
    int32_t* p = w + pc.first;
    if (pc.type == 5) swap_run(p, pc.n);
    else swap_halves(p, pc.n);
  }
}

// convert_write() where the pieces of the data length are not at hand:
// they are found (and kept), or the words converted by the walk itself.
[[gnu::noinline]] void convert_write_walk(BankIoch& io, const int32_t* from, int32_t* w, int nd) {
  if (!io.fixed) return convert(io.d, from, w, nd, true);
  if (io.wpieces_nd != nd) {
    io.wpieces_nd = nd;
    io.nwpieces = 0;
    walk_sectors(io.d, from, nd, [&](int t, int first, int cnt) {
      if ((t != 0 && t != 4 && t != 5) || first < 0 || first >= nd || cnt <= 0 || io.nwpieces < 0) return;
      if (io.nwpieces == BankIoch::kMaxPieces) io.nwpieces = -1;
      else io.wpieces[io.nwpieces++] = {t, first, std::min(cnt, nd - first)};
    });
  }
  if (io.nwpieces < 0) return convert(io.d, from, w, nd, true);
}

// The U, D and H words of nd data words of a bank converted to file values;
// the counts of dynamic and self-describing sectors are read from the
// bank's words at from (w itself, or the store's words that w was copied
// from: the conversion may be made on the words in file byte order, since
// zeroing words, exchanging the halves of doubles and reversing the bytes
// of Hollerith words each commute with the byte swap of every word).
inline void convert_write(BankIoch& io, const int32_t* from, int32_t* w, int nd) {
  if (nd <= 0 || io.plain_write) return;
  if (!(io.fixed && io.wpieces_nd == nd && io.nwpieces >= 0)) {
    convert_write_walk(io, from, w, nd);
    if (!io.fixed || io.nwpieces < 0) return;
  }
  const int np = io.nwpieces;
  for (int i = 0; i < np; ++i) {
    const BankIoch::Piece& pc = io.wpieces[i];
    int32_t* p = w + pc.first;
    if (pc.type == 5) swap_run(p, pc.n);
    else if (pc.type == 4) swap_halves(p, pc.n);
    else std::fill(p, p + pc.n, 0);
  }
}

BankIoch* g_last_ioch = nullptr;  // banks side by side mostly share theirs

[[gnu::noinline]] BankIoch& bank_ioch_lookup(const int32_t* first, int nio) {
  static BankIoch cache[64];
  BankIoch*& last = g_last_ioch;
  // The low half of a first word (NOFF, at least 12) means nothing here.
  const int32_t w0 = static_cast<int32_t>((static_cast<uint32_t>(first[0]) & 0xFFFF0000u) | 12u);
  uint32_t h = static_cast<uint32_t>(w0) * 0x9E3779B1u + static_cast<uint32_t>(nio);
  for (int i = 1; i <= nio; ++i) h = (h ^ static_cast<uint32_t>(first[i])) * 0x01000193u;
  BankIoch& c = cache[h >> 26];
  last = &c;
  bool hit = c.nio == nio && c.w[0] == w0;
  for (int i = 1; hit && i <= nio; ++i) hit = c.w[i] == first[i];
  if (hit) return c;
  c.nio = nio;
  c.w[0] = w0;
  for (int i = 1; i <= nio; ++i) c.w[i] = first[i];
  c.d = decode_ioch(c.w, nio);
  // Reading changes D and H words only; writing also zeros undefined words
  // and the unused rest after a dynamic or self-describing sector, or past
  // the last sector when nothing repeats.
  const auto& sec = c.d.sectors;
  bool read_work = false, write_work = false;
  for (const IoSector& x : sec) {
    if (x.type == 4 || x.type == 5 || x.type == 7) read_work = true;
    if (x.type == 0 || x.type == 4 || x.type == 5 || x.type == 7 || x.count == 0) write_work = true;
  }
  if (sec.empty() || (sec.back().count >= 0 && c.d.repeat >= static_cast<int>(sec.size()))) write_work = true;
  c.plain_read = !c.d.valid || !read_work;
  c.plain_write = !c.d.valid || !write_work;
  c.fixed = std::none_of(sec.begin(), sec.end(), [](const IoSector& x) { return x.type == 7 || x.count == 0; });
  c.pieces_nd = -1;
  c.wpieces_nd = -1;
  return c;
}

// The characteristic of a bank from its first word and NIO extra words.
inline BankIoch& bank_ioch_of(const int32_t* first, int nio) {
  const BankIoch* c = g_last_ioch;
  if (c && c->nio == nio && static_cast<uint32_t>(c->w[0] ^ first[0]) < 0x10000u) {
    if (nio == 0 || (c->w[1] == first[1] && nio == 1)) return *g_last_ioch;
    bool same = true;
    for (int i = 1; i <= nio; ++i) same &= c->w[i] == first[i];
    if (same) return *g_last_ioch;
  }
  return bank_ioch_lookup(first, nio);
}

// Status class of a reader error number.
int status_of(int jerr) {
  switch (jerr) {
    case kErrRead:
    case kErrHook:
      return -5;
    case kErrStamp:
    case kErrBlockLen:
    case kErrMode:
    case kErrTolr:
    case kErrNfast:
    case kErrFastStamp:
      return -4;
    default:
      return -3;
  }
}

}  // namespace

const char* error_text(int jerr) {
  switch (jerr) {
    case kErrStamp: return "steering block without its stamp words";
    case kErrBlockLen: return "physical record of another length";
    case kErrMode: return "bad mode bits in a steering block";
    case kErrCounter: return "steering block out of sequence";
    case kErrTolr: return "bad start offset in a steering block";
    case kErrNfast: return "bad number of fast blocks";
    case kErrFastStamp: return "fast block looks like a steering block";
    case kErrShort: return "physical record cut short";
    case kErrEmergency: return "emergency stop block";
    case kErrGarbage: return "no steering block in 16 MiB: the rest of the input is not read";
    case kErrLrLen: return "bad logical record length";
    case kErrLrType: return "bad logical record type";
    case kErrLrStart: return "logical record start out of place";
    case kErrLrPlace: return "logical record not in a steering block";
    case kErrLrEnd: return "logical record too short";
    case kErrUnexpEof: return "end of file inside a logical record";
    case kErrCheck: return "pilot check word wrong";
    case kErrPilot: return "bad pilot counts";
    case kErrPilotLen: return "pilot counts disagree with the record length";
    case kErrUhIoch: return "bad I/O characteristic of the user header";
    case kErrTable: return "bad relocation table";
    case kErrBankHead: return "bad bank header";
    case kErrDead: return "bad dead region";
    case kErrBankLong: return "bank runs past the bank material";
    case kErrBankIoch: return "bank with a garbled I/O characteristic";
    case kErrMaterial: return "bank material does not end with the record";
    case kErrLinks: return "links of the d/s do not hold together";
    case kErrRead: return "read error";
    case kErrHook: return "error from the physical-record routine";
    default: return "error";
  }
}

namespace {

// Reader errors: the library's status, a message, framing errors resync.
void fail(FzFile& f, int jerr) {
  int status = status_of(jerr);
  int s = status;
  if (f.prev < 0) s = std::min(-6, f.prev - 1);
  f.prev = s;
  IQUEST(1) = s;
  IQUEST(11) = status;
  IQUEST(12) = jerr;
  IQUEST(13) = f.last_type;
  if (jerr < kErrCheck || jerr == kErrRead || jerr == kErrHook) f.need_resync = true;
  f.pending = false;
  if (f.logl >= -2)
    say(" FZIN.  LUN=" + num(f.lun) + "  error " + num(jerr) + ": " + error_text(jerr) +
        ", IQUEST(1)=" + num(s));
}

void bad_call(const char* who, int lun, const std::string& why) {
  IQUEST(1) = -1;
  say(std::string(" ") + who + ".  LUN=" + num(lun) + "  " + why);
}

void write_run(FzFile& f, int nrun, int nuh, const int32_t* uh) {
  if (nuh < 0) nuh = 0;
  int a1, a2;
  f.w->begin(1 + nuh, kLrRun, a1, a2);
  f.w->mark(nrun > 0 ? kStartRunBit : kEndRunBit);
  f.w->put(nrun);
  if (nuh) f.w->put(uh, nuh);
  f.w->end();
  f.last = nrun > 0 ? 2 : (nrun == 0 ? 3 : 4);
}

void write_eof(FzFile& f) {
  int a1, a2;
  f.w->begin(4, kLrRun, a1, a2);
  f.w->mark(kEndRunBit);
  int32_t w[4] = {-1, 0, 0, a1};
  f.w->put(w, 4);
  f.w->end();
  f.last = 4;
}

void write_trouble(FzFile& f) {
  if (f.w->status() == 0) return;
  if (f.stopped) {
    IQUEST(1) = -2;
    return;
  }
  // Said once; the stream then takes nothing more, so that a caller writing
  // again from its trouble exit finds it stopped.
  f.stopped = true;
  const int e = f.med ? f.med->os_error() : 0;
  say(" FZOUT.  LUN=" + num(f.lun) + "  write failed" +
      (e == ENOSPC ? " (no space left on the device)"
                   : e == EFBIG ? " (file size limit reached)" : e != 0 ? " (" + std::string(std::strerror(e)) + ")" : "") +
      ", nothing more is written on it");
  IQUEST(2) = f.medium == 'L' ? 21 : 1;
  IQUEST(3) = f.w->status();
  IQUEST(4) = f.lun;
  ZTELL(19, 0);
  IQUEST(1) = -2;
}

void statistics(FzFile& f, const char* who) {
  if (f.logl < 0) return;
  long phys = f.w ? f.w->physical() : (f.r ? f.r->physical() : 0);
  long lrs = f.w ? f.w->logical() : (f.r ? f.r->logical() : 0);
  say(std::string(" ") + who + ".  LUN=" + num(f.lun) + "  logical records " + num(lrs) +
      ", physical records " + num(phys));
}

void close_medium(FzFile& f) {
  f.med.reset();
  if (f.medium == 'L') {
    CFCLOS(f.handle, 0);
  } else if (f.medium == ' ') {
    fortran::uclose(f.lun);
  }
}

// A bank of a d/s to write: where its words begin (its I/O words), how
// many it has and its address (no words: a place a scan found no bank at).
struct Piece {
  int first, words, L;
};

// A list of pieces whose room, once grown, is kept (nothing is cleared as
// it fills again).
class Pieces {
 public:
  std::size_t size() const { return n_; }
  Piece* data() { return p_.get(); }
  const Piece* data() const { return p_.get(); }
  Piece* begin() { return p_.get(); }
  Piece* end() { return p_.get() + n_; }
  const Piece* begin() const { return p_.get(); }
  const Piece* end() const { return p_.get() + n_; }
  Piece& operator[](std::size_t i) { return p_[i]; }
  void clear() { n_ = 0; }
  void push_back(const Piece& pc) {
    if (n_ == cap_) grow(n_ + 1);
    p_[n_++] = pc;
  }
  // n pieces, those beyond the size before left as they are
  void resize(std::size_t n) {
    if (n > cap_) grow(n);
    n_ = n;
  }
  void swap(Pieces& o) {
    std::swap(p_, o.p_);
    std::swap(n_, o.n_);
    std::swap(cap_, o.cap_);
  }

 private:
  [[gnu::noinline]] void grow(std::size_t least) {
    const std::size_t cap = std::max<std::size_t>({256, 2 * cap_, least});
    auto p = std::make_unique_for_overwrite<Piece[]>(cap);
    if (n_) std::memcpy(p.get(), p_.get(), n_ * sizeof(Piece));
    p_ = std::move(p);
    cap_ = cap;
  }
  std::unique_ptr<Piece[]> p_;
  std::size_t n_ = 0, cap_ = 0;
};

// Banks of the d/s to write, in the order they are found; 0 or an FZOUT
// trouble number.
int collect(int ixstor, int ixdiv, int lentry, const Options& o, Pieces& out) {
  StoreView sv = view(ixstor);
  auto piece = [&](int L) {
    const int nl = sv.IQ(L - 3), nio = (sv.IQ(L) >> 18) & 0xF;
    return Piece{L - nl - nio - 1, nio + nl + sv.IQ(L - 1) + 10, L};
  };
  // the banks of a scan are checked as they are taken
  auto scanned = [&](int L) { return zebra::is_bank(ixstor, L) ? piece(L) : Piece{0, 0, L}; };
  if (o.has('D')) {
    int lf, le;
    if (!division_used(ixdiv, lf, le)) return 11;
    for (int ln = lf; ln < le;) {
      bool dead = false;
      int before = ln;
      int L = scan_next(ixstor, ln, dead);
      if (ln <= before) return 12;
      if (L && (!dead || o.s.find("DI") != std::string::npos)) out.push_back(scanned(L));
    }
    return 0;
  }
  if (o.has('M')) {
    int lf, le;
    if (!division_used(ixdiv, lf, le)) return 11;
    for (int ln = lf; ln < le;) {
      bool dead = false;
      int before = ln;
      int L = scan_next(ixstor, ln, dead);
      if (ln <= before) return 12;
      if (L && !dead && (sv.IQ(L) & kMarkBit)) {
        sv.IQ(L) &= ~kMarkBit;
        out.push_back(scanned(L));
      }
    }
    return 0;
  }
  zebra::detail::Store* st = zebra::detail::find_store(ixstor);
  if (lentry <= 0 || !st || !zebra::detail::live_ok(*st, lentry)) return 11;
  if (o.has('S')) {
    out.push_back(piece(lentry));
    return 0;
  }
  // Every bank reached is kept (live or dead); one reached twice means the
  // chaining is clobbered, found as it is reached again (so that a loop
  // ends at once) by a bit per word of the store, cleared after the walk.
  static std::vector<int> heads, dead;
  static std::vector<uint64_t> reached;
  heads.clear();
  dead.clear();
  if (reached.size() < static_cast<std::size_t>(st->last) / 64 + 1)
    reached.resize(static_cast<std::size_t>(st->last) / 64 + 1, 0);
  uint64_t* const bits = reached.data();
  const int32_t* const q = st->base;  // q[i] is LQ(i)
  // the division of the bank reached before, and its used words
  int k = 0, kfirst = 0, kend = 0;
  auto visit = [&](int L) __attribute__((always_inline)) -> int {
    if (L < kfirst || L >= kend) {
      k = zebra::detail::div_at(*st, L);
      kfirst = k ? st->div[k].first : 0;
      kend = k ? st->div[k].end : 0;
    }
    // a bank with a sane header inside its division, on the division's
    // bounds at hand
    zebra::detail::BankHead h;
    if (k == 0 || !zebra::detail::bank_head_in(q, kfirst, kend, L, h)) return 12;
    const int32_t status = q[L + 8];
    uint64_t& w = bits[static_cast<std::size_t>(L) >> 6];
    const uint64_t bit = uint64_t{1} << (L & 63);
    if (w & bit) return 12;
    w |= bit;
    if (status & zebra::detail::kDropMask) {
      dead.push_back(L);
      return 0;
    }
    out.push_back(Piece{static_cast<int>(h.f), h.nio + h.nl + h.nd + 10, L});
    for (int j = 1; j <= h.ns; ++j)
      if (q[L - j] != 0) heads.push_back(q[L - j]);
    return 0;
  };
  auto walk = [&]() -> int {
    if (o.has('L')) {
      heads.push_back(lentry);
    } else if (int e = visit(lentry)) {
      return e;
    }
    while (!heads.empty()) {
      int h = heads.back();
      heads.pop_back();
      for (int l = h; l != 0; l = q[l])
        if (int e = visit(l)) return e;
    }
    return 0;
  };
  const int e = walk();
  for (const Piece& pc : out) bits[static_cast<std::size_t>(pc.L) >> 6] = 0;
  for (int L : dead) bits[static_cast<std::size_t>(L) >> 6] = 0;
  return e;
}

// The pieces into store order. A tree's walk gives runs of banks in order
// or backwards (a chain's banks booked one after the other): those are
// turned where backwards and merged; many runs are sorted. (Two banks
// never share a first word: only the pieces without words, all at 0, are
// equal, and their order changes nothing.)
void store_order(Pieces& v) {
  constexpr std::size_t kMaxRuns = 16;
  const std::size_t n = v.size();
  static std::vector<std::size_t> runs, merged;
  static Pieces tmp;
  runs.clear();
  for (std::size_t i = 0; i < n;) {
    std::size_t j = i + 1;
    if (j < n && v[j].first < v[i].first) {
      while (j < n && v[j].first < v[j - 1].first) ++j;
      std::reverse(v.begin() + i, v.begin() + j);
    } else {
      while (j < n && v[j].first >= v[j - 1].first) ++j;
    }
    runs.push_back(i);
    i = j;
  }
  if (runs.size() <= 1) return;
  auto before = [](const Piece& a, const Piece& b) { return a.first < b.first; };
  if (runs.size() > kMaxRuns) {
    std::sort(v.begin(), v.end(), before);
    return;
  }
  runs.push_back(n);
  tmp.resize(n);
  while (runs.size() > 2) {
    merged.clear();
    for (std::size_t k = 0; k + 1 < runs.size(); k += 2) {
      const Piece* a = v.data() + runs[k];
      const Piece* b = v.data() + runs[k + 1];
      const Piece* e = k + 2 < runs.size() ? v.data() + runs[k + 2] : b;
      if (e != b) std::merge(a, b, b, e, tmp.data() + runs[k], before);
      else std::copy(a, b, tmp.data() + runs[k]);
      merged.push_back(runs[k]);
    }
    merged.push_back(n);
    v.swap(tmp);
    runs.swap(merged);
  }
}

// The banks of the d/s at lentry in store order, with its relocation
// table and its words of bank material; 0 or an FZOUT trouble number.
int ds_pieces(int ixdiv_in, int lentry, const Options& o, std::vector<int32_t>& table,
              Pieces& pieces, long& nwbk) {
  table.clear();
  pieces.clear();
  nwbk = 0;
  int ixstor = ixdiv_in & kStoreBits;
  int ixdiv = ixdiv_in;
  if (zebra::division_number(ixdiv) == 0) {
    int d = lentry > 0 ? zebra::division_of(ixstor, lentry) : 0;
    ixdiv = ixstor + (d > 0 ? d : 2);
  }
  if (int err = collect(ixstor, ixdiv, lentry, o, pieces)) return err;
  store_order(pieces);
  for (const Piece& pc : pieces) {
    if (!table.empty() && table.back() == pc.first)
      table.back() = pc.first + pc.words;
    else {
      table.push_back(pc.first);
      table.push_back(pc.first + pc.words);
    }
    nwbk += pc.words;
  }
  return 0;
}

// The words of a bank copied out of the store to m made file values (at_l:
// the bank's address less its first word): the mark bit cleared, and when
// exchange its name and data words converted.
void bank_to_file(int32_t* m, int at_l, bool exchange) {
  int32_t* b = m + at_l;  // b[0] is the bank's next link
  b[8] &= ~kMarkBit;
  if (exchange) {
    b[4] = static_cast<int32_t>(bswap32(static_cast<uint32_t>(b[4])));
    int nd = b[7];
    if (nd > 0) convert_write(bank_ioch_of(m, (b[8] >> 18) & 0xF), b + 9, b + 9, nd);
  }
}

// The same for the words of the bank at m in the store put into a block in
// file byte order at w: each step commutes with the byte swap of a word.
void bank_to_file_order(uint32_t* w, const int32_t* m, int at_l) {
  uint32_t* b = w + at_l;
  const int32_t* s = m + at_l;
  b[8] &= ~be_raw(kMarkBit);
  b[4] = bswap32(b[4]);
  int nd = s[7];
  if (nd > 0) convert_write(bank_ioch_of(m, (s[8] >> 18) & 0xF), s + 9, reinterpret_cast<int32_t*>(b + 9), nd);
}

// The bank material of the pieces, copied out of the store of ixstor.
void fill_material(int ixstor, const Pieces& pieces, long nwbk, bool exchange,
                   std::vector<int32_t>& material) {
  zebra::StoreView sv = zebra::view(ixstor);
  material.resize(static_cast<std::size_t>(nwbk));
  std::size_t k = 0;
  for (const Piece& p : pieces) {
    if (p.words == 0) continue;
    int32_t* m = &material[k];
    std::memcpy(m, &sv.LQ(p.first), sizeof(int32_t) * p.words);
    bank_to_file(m, p.L - p.first, exchange);
    k += p.words;
  }
}

// The bank material of the pieces put into the current record of w: the
// banks that lie side by side in the store and fit in the block in hand
// are copied into it some at a time (a few KiB, still in the cache when
// they are converted there bank by bank); a bank that runs on into the
// next block goes through a buffer.
void put_banks(BlockWriter& w, int ixstor, const Pieces& pieces) {
  constexpr int kChunk = 1024;
  const int32_t* const lq = zebra::view(ixstor).base;  // lq[i] is LQ(i)
  static std::vector<int32_t> spill;
  const Piece* const pc = pieces.data();
  const std::size_t np = pieces.size();
  for (std::size_t i = 0; i < np;) {
    const Piece& a = pc[i];
    if (a.words == 0) {
      ++i;
      continue;
    }
    int room;
    uint32_t* const b = w.room(INT_MAX, room);
    std::size_t j = i;
    int n = 0;
    const int most = std::min(room, std::max(kChunk, a.words));
    for (int at = a.first; j < np && pc[j].first == at && pc[j].words <= most - n; ++j) {
      n += pc[j].words;
      at += pc[j].words;
    }
    if (n == 0) {
      const int32_t* m = lq + a.first;
      spill.assign(m, m + a.words);
      bank_to_file(spill.data(), a.L - a.first, true);
      w.put(spill.data(), a.words);
      ++i;
      continue;
    }
    to_big_endian(lq + a.first, reinterpret_cast<uint8_t*>(b), n);
    for (; i < j; ++i) bank_to_file_order(b + (pc[i].first - a.first), lq + pc[i].first, pc[i].L - pc[i].first);
    w.taken(n);
  }
}

Pieces& pieces_of_ds() {
  static Pieces v;
  return v;
}

}  // namespace

int build_ds(int ixdiv_in, int lentry, std::string_view opt, bool exchange,
             std::vector<int32_t>& table, std::vector<int32_t>& material) {
  Options o(opt);
  Pieces& pieces = pieces_of_ds();
  long nwbk = 0;
  if (int err = ds_pieces(ixdiv_in, lentry, o, table, pieces, nwbk)) {
    material.clear();
    return err;
  }
  fill_material(ixdiv_in & kStoreBits, pieces, nwbk, exchange, material);
  return 0;
}

namespace {
// The division a d/s is read into: the store's division 2 for a store index.
int ds_division(int ixdiv) {
  if (zebra::division_number(ixdiv) == 0) return (ixdiv & kStoreBits) + 2;
  return ixdiv;
}

// The loading of a d/s's bank material into a division, in three steps:
// the table checked (begin), the banks read, checked, converted and their
// links relocated (banks, called again as more words of the material are
// at hand: each bank is done once all its words are), the structure
// checked and the material placed and connected (end).
class Loader {
 public:
  // nwbk words of material, to stand at address at of the division that
  // room_at() gave (0: a buffer, placed where the division gives room).
  int begin(const std::vector<int32_t>& tab, long nwbk, int at);
  // The banks that end within the first got words of the material at mat.
  int banks(int32_t* mat, long got, bool exchange);
  int end(int ixdiv_in, int32_t& lsup, int jbias, int32_t* mat, int lentry, int& entry_out);

 private:
  long region_of(int32_t v);
  int32_t relocated(int32_t v) {
    if (static_cast<uint32_t>(v) - cur_lo_ < cur_len_) return static_cast<int32_t>(v + cur_shift_);
    const long g = region_of(v);
    if (g < 0) return 0;
    cur_lo_ = static_cast<uint32_t>(tb_[2 * g]);
    cur_len_ = static_cast<uint32_t>(tb_[2 * g + 1]) - cur_lo_;
    cur_shift_ = shf_[g];
    return static_cast<int32_t>(v + cur_shift_);
  }
  long nwbk_ = 0;
  int nwtab_ = 0, nreg_ = 0, first_ = 1;
  // The table and shifts read through pointers of their own: a store into
  // the material may alias the vectors' words, and their places would be
  // read again after every one.
  const int32_t* tb_ = nullptr;
  const long* shf_ = nullptr;
  std::vector<long> starts_, shift_;
  // Links mostly point near the one before: the last region found is
  // tried first; its start, length and shift at hand (a link in it is
  // v - start < length, as unsigned).
  int last_region_ = 0, before_region_ = 0;
  uint32_t cur_lo_ = 1, cur_len_ = 0;
  long cur_shift_ = 0;
  // per material word, a bit each: a bank's address (set as the banks are
  // read)
  std::vector<uint64_t> at_bank_;
  // L of each bank, relative to the material: nbk_ of them at bk_ (the
  // room for a bank per 10 words at hand, the shortest a bank can be)
  std::vector<int> bank_room_;
  int* bk_ = nullptr;
  long nbk_ = 0;
  std::vector<int> alone_;  // banks that stand alone with their linear structure
  long p_ = 0;              // where the next bank or dead region starts
};

int Loader::begin(const std::vector<int32_t>& tab, long nwbk, int at) {
  nwbk_ = nwbk;
  p_ = 0;
  nbk_ = 0;
  nwtab_ = static_cast<int>(tab.size());
  if (nwtab_ & 1) return kErrTable;
  long sum = 0;
  for (int i = 0; i + 1 < nwtab_; i += 2) {
    if (tab[i] >= tab[i + 1] || (i > 0 && tab[i] < tab[i - 1])) return kErrTable;
    sum += static_cast<long>(tab[i + 1]) - tab[i];
  }
  if (nwtab_ > 0 && sum != nwbk) return kErrTable;
  // Where each region of the table starts in the material, and what its
  // links gain to become addresses of the material placed at word first
  // (where it stands in the division, or 1), checked, and moved to the real
  // place once the division has given room.
  first_ = at > 0 ? at : 1;
  nreg_ = nwtab_ / 2;
  starts_.clear();
  shift_.clear();
  for (long g = 0, off = 0; g < nreg_; ++g) {
    starts_.push_back(off);
    shift_.push_back(first_ + off - tab[2 * g]);
    off += static_cast<long>(tab[2 * g + 1]) - tab[2 * g];
  }
  tb_ = tab.data();
  shf_ = shift_.data();
  last_region_ = before_region_ = 0;
  cur_lo_ = nreg_ > 0 ? static_cast<uint32_t>(tb_[0]) : 1;
  cur_len_ = nreg_ > 0 ? static_cast<uint32_t>(tb_[1]) - cur_lo_ : 0;
  cur_shift_ = nreg_ > 0 ? shf_[0] : 0;
  if (nwtab_ > 0) {
    const std::size_t nbits = static_cast<std::size_t>(nwbk + 63) / 64;
    at_bank_.assign(nbits, 0);
  }
  return 0;
}

long Loader::region_of(int32_t v) {
  const int32_t* tb = tb_;
  if (last_region_ < nreg_ && v >= tb[2 * last_region_] && v < tb[2 * last_region_ + 1]) return last_region_;
  if (before_region_ < nreg_ && v >= tb[2 * before_region_] && v < tb[2 * before_region_ + 1]) {
    std::swap(last_region_, before_region_);
    return last_region_;
  }
  int lo = 0, hi = nreg_ - 1, got = -1;
  while (lo <= hi) {
    int mid = (lo + hi) / 2;
    if (tb[2 * mid] <= v) { got = mid; lo = mid + 1; } else hi = mid - 1;
  }
  if (got < 0 || v >= tb[2 * got + 1]) return -1;
  before_region_ = last_region_;
  last_region_ = got;
  return got;
}

int Loader::banks(int32_t* mat, long got, bool exchange) {
  const long nwbk = nwbk_;
  uint64_t* const at_bank = nreg_ > 0 ? at_bank_.data() : nullptr;
  long p = p_;
  if (static_cast<long>(bank_room_.size()) < got / 10 + 1) {
    bank_room_.resize(static_cast<std::size_t>(got / 10 + 1));
    bk_ = bank_room_.data();
  }
  int* const bk = bk_;
  long nbk = nbk_;
  RegionLinks region(cur_lo_, cur_len_, static_cast<int32_t>(cur_shift_));
  // a bank or region whose words are not all there yet waits for them
  // (its checks are made again then)
  while (p < got) {
    uint32_t w0 = static_cast<uint32_t>(mat[p]);
    int noff = static_cast<int>(w0 & 0xFFFF);
    if (noff < 12) {
      int nw = noff;
      if (nw == 0 || static_cast<int>((w0 >> 16) & 0xFF) != nw || (w0 >> 24) != 1) return kErrDead;
      if (p + nw > nwbk) return kErrBankLong;
      p += nw;
      continue;
    }
    int nst = noff - 12;
    if (p + 1 + nst + 9 > nwbk) return kErrBankLong;
    long L = p + nst + 1;
    if (L + 9 > got) break;
    int32_t nl = mat[L + 5], ns = mat[L + 6], nd = mat[L + 7];
    uint32_t st = static_cast<uint32_t>(mat[L + 8]);
    int nio = static_cast<int>((st >> 18) & 0xF);
    // (as unsigned: a negative count is out of range)
    if (static_cast<uint32_t>(nl) > 64000u || static_cast<uint32_t>(ns) > static_cast<uint32_t>(nl) ||
        (static_cast<uint32_t>(nd) >> 28) || nio + nl != nst)
      return kErrBankHead;
    if (L + 9 + nd > nwbk) return kErrBankLong;
    BankIoch& io = bank_ioch_of(&mat[p], nio);
    if (!io.d.valid) return kErrBankIoch;
    if (L + 9 + nd > got) break;
    // the writer's system bits mean nothing here: keep the user bits, NIO
    // and the dropped bit
    mat[L + 8] = static_cast<int32_t>(st & (0x003FFFFFu | static_cast<uint32_t>(kDropBit)));
    if (exchange) {
      mat[L + 4] = static_cast<int32_t>(bswap32(static_cast<uint32_t>(mat[L + 4])));
      convert_read(io, &mat[L + 9], nd);
    }
    if (nreg_ > 0) {
      // the links in the region at hand four at a time, one that leaves
      // it through the table
      int32_t* const lk = mat + (L - nl);
      const int n = nl + 3;
      for (int i = region.relocate(lk, n); i < n;) {
        lk[i] = relocated(lk[i]);
        region.set(cur_lo_, cur_len_, static_cast<int32_t>(cur_shift_));
        ++i;
        i += region.relocate(lk + i, n - i);
      }
      at_bank[static_cast<std::size_t>(L) >> 6] |= uint64_t{1} << (L & 63);
    }
    bk[nbk++] = static_cast<int>(L);
    p = L + 9 + nd;
  }
  p_ = p;
  nbk_ = nbk;
  return 0;
}

int Loader::end(int ixdiv_in, int32_t& lsup, int jbias, int32_t* mat, int lentry, int& entry_out) {
  const std::span<const int> banks(bk_, static_cast<std::size_t>(nbk_));
  const long nwbk = nwbk_;
  const int first = first_;
  if (banks.empty()) return kErrBankHead;
  int ixstor = ixdiv_in & kStoreBits;
  int ixd = ds_division(ixdiv_in);
  long entry_rel = -1;
  if (nwtab_ > 0) {
    long g = region_of(lentry);
    if (g >= 0) entry_rel = starts_[g] + (static_cast<long>(lentry) - tb_[2 * g]);
    // the banks are in material order
    if (entry_rel < 0 || !std::binary_search(banks.begin(), banks.end(), static_cast<int>(entry_rel)))
      return kErrTable;
  } else {
    // link-less: the live banks become one linear structure in file order
    std::vector<int> live;
    for (int L : banks) {
      int nl = mat[L + 5];
      for (long i = L - nl; i <= L + 2; ++i) mat[i] = 0;
      if (!(mat[L + 8] & kDropBit)) live.push_back(L);
    }
    if (live.empty()) return kErrLinks;
    for (std::size_t b = 0; b < live.size(); ++b) {
      if (b + 1 < live.size()) mat[live[b]] = first + live[b + 1];
      if (b > 0) mat[live[b] + 2] = first + live[b - 1];
    }
    entry_rel = live[0];
  }
  mat[entry_rel + 1] = 0;
  mat[entry_rel + 2] = 0;
  if (nwtab_ > 0) {
    // The structure must hold together: structural, next and up links go
    // to banks of the d/s, origins to the word that points back; reference
    // links to anything else read as 0. A link's target must name the link
    // as its origin, so no bank is pointed to twice and none points to the
    // entry (whose origin is 0); every bank with an origin is pointed to
    // once the banks with one are as many as the links.
    const uint64_t* const at_bank = at_bank_.data();
    const unsigned long nw = static_cast<unsigned long>(nwbk);
    // v != 0: the address of a bank of the d/s
    auto at_a_bank = [&](int32_t v) {
      const unsigned long o = static_cast<unsigned long>(static_cast<long>(v) - first);
      return o < nw && ((at_bank[o >> 6] >> (o & 63)) & 1);
    };
    long nlinks = 0, norigins = 0;
    // banks with an up link and no origin, other than the entry
    std::vector<int>& alone = alone_;
    alone.clear();
    const int* const bk = banks.data();
    for (std::size_t b = 0, nb = banks.size(); b < nb; ++b) {
      const int L = bk[b];
      int32_t* const m = mat + L;  // m[-j] link j, m[1] up, m[2] origin
      const int nl = m[5], ns = m[6];
      for (int32_t *q = m - nl, *e = m - ns; q < e; ++q)
        if (*q != 0 && !at_a_bank(*q)) *q = 0;
      const int32_t up = m[1];
      if (up != 0 && !at_a_bank(up)) return kErrLinks;
      // each structural link and the next link: to a live bank of the d/s
      // that hangs under L (the next bank shares L's up) and points back
      const int32_t self = first + L;
      for (int j = 0; j <= ns; ++j) {
        const int32_t t = m[-j];
        if (t == 0) continue;
        ++nlinks;
        if (!at_a_bank(t)) return kErrLinks;
        const int32_t* const tm = mat + (t - first);
        if (tm[1] != (j == 0 ? up : self) || tm[2] != self - j || (tm[8] & kDropBit)) return kErrLinks;
      }
      if (m[2] != 0) ++norigins;
      else if (up != 0 && L != entry_rel) alone.push_back(L);
    }
    if (norigins != nlinks) return kErrLinks;
    if (mat[entry_rel + 8] & kDropBit) return kErrLinks;
    // A bank nothing points to (of marked banks or a whole division) stands
    // alone with its linear structure: an up link into the d/s would be left
    // pointing at a dead bank once the bank it names is dropped.
    for (int L : alone) {
      long c = L;
      for (std::size_t n = 0; n <= banks.size(); ++n) {
        mat[c + 1] = 0;
        if (mat[c] == 0) break;
        c = mat[c] - first;
      }
    }
  }
  // The room may be made by a garbage collection that moves the supporting
  // bank: its address is kept up to date across it, as a lift keeps its own.
  int place = 0;
  if (zebra::detail::Store* st = zebra::detail::find_store(ixd)) {
    int32_t sup = lsup;
    zebra::detail::Guard guard(*st, &sup);
    place = zebra::allocate(ixd, static_cast<int>(nwbk));
    lsup = sup;
  }
  if (place <= 0) return -2;
  if (place != first) {
    for (int L : banks) {
      int nl = mat[L + 5];
      for (long i = L - nl; i <= L + 2; ++i)
        if (mat[i] != 0) mat[i] += place - first;
    }
  }
  zebra::StoreView sv = zebra::view(ixd);
  if (&sv.LQ(place) != mat) std::memmove(&sv.LQ(place), mat, sizeof(int32_t) * nwbk);
  int entry = static_cast<int>(place + entry_rel);
  entry_out = entry;
  if (jbias >= 2) {
    lsup = entry;
  } else {
    ZSHUNT(ixstor, entry, lsup, jbias, 1);
  }
  return 0;
}

Loader& loader() {
  static Loader l;
  return l;
}

// load_ds on nwbk words of material at mat: a buffer (at 0), or the words of
// the division at address at that room_at() gave, where they stay.
int load_words(int ixdiv_in, int32_t& lsup, int jbias, const std::vector<int32_t>& tab, int32_t* mat,
               long nwbk, int at, int lentry, bool exchange, int& entry_out) {
  entry_out = 0;
  Loader& ld = loader();
  if (int rc = ld.begin(tab, nwbk, at)) return rc;
  if (nwbk == 0) {
    if (jbias >= 2) lsup = 0;
    return 0;
  }
  if (int rc = ld.banks(mat, nwbk, exchange)) return rc;
  return ld.end(ixdiv_in, lsup, jbias, mat, lentry, entry_out);
}

}  // namespace

int load_ds(int ixdiv, int32_t& lsup, int jbias, const std::vector<int32_t>& tab, std::vector<int32_t>& mat,
            int lentry, bool exchange, int& entry) {
  return load_words(ixdiv, lsup, jbias, tab, mat.data(), static_cast<long>(mat.size()), 0, lentry, exchange,
                    entry);
}

void to_file(const IoDesc& d, const int32_t* mem, int n, int32_t* out) {
  if (n <= 0) return;
  std::memcpy(out, mem, sizeof(int32_t) * n);
  convert(d, mem, out, n, true);
}

void from_file(const IoDesc& d, int32_t* words, int n) {
  if (n <= 0) return;
  convert(d, words, words, n, false);
}

IoDesc header_ioch(const int32_t* ioch, int& nwio) {
  nwio = 0;
  int32_t w = ioch[0];
  if ((w & 0xFFFF0000) == 0 && w >= 0 && w < 8) {
    IoDesc d;
    d.sectors = {{w == 0 ? 1 : w, -1}};
    d.repeat = 1;
    nwio = 1;
    return d;
  }
  int nio = (w >> 11) & 0x1F;
  IoDesc bad;
  bad.valid = false;
  if ((w & 0x3F) != 1 || ((w >> 6) & 0x1F) != nio + 1 || nio > 15) return bad;
  IoDesc d = decode_ioch(ioch, nio);
  if (!d.valid) return bad;
  nwio = nio + 1;
  return d;
}

bool declared(int lun) { return find(lun) != nullptr; }

bool next_place(int lun, int& mdsa1, int& mdsa2) {
  FzFile* f = find(lun);
  if (!f || !f->input || f->pending) return false;
  long irec = 1;
  int off = 0;
  if (f->r && !f->r->next_place(irec, off)) return false;
  mdsa1 = static_cast<int>(irec);
  mdsa2 = off;
  return true;
}

long records_written(int lun) {
  FzFile* f = find(lun);
  return f && f->w ? f->w->logical() : -1;
}

std::vector<uint8_t>* memory(int lun) {
  FzFile* f = find(lun);
  return f && f->medium == 'M' ? &f->memory : nullptr;
}

void reset() {
  for (auto& [lun, f] : files()) f->med.reset();
  files().clear();
}
XTAVO_JOB_RESET(reset, kFiles)

}  // namespace zebra::fz

using namespace zebra::fz;
using zebra::IoDesc;

void FZFILE(int LUN, int LREC, std::string_view CHOPT) {
  int handle = IQUEST(1);
  Options o(CHOPT);
  IQUEST(1) = 0;
  if (LUN <= 0 || (LUN > fortran::kMaxUnit && !o.has('L') && !o.has('C') && !o.has('M'))) {
    IQUEST(1) = 2;
    say(" FZFILE.  bad unit " + num(LUN));
    return;
  }
  if (find(LUN)) {
    IQUEST(1) = 1;
    say(" FZFILE.  LUN=" + num(LUN) + " is already declared");
    return;
  }
  if (o.has('A')) {
    IQUEST(1) = 3;
    say(" FZFILE.  LUN=" + num(LUN) + "  alphanumeric format not available");
    return;
  }
  if (o.has('L') && (handle <= 0 || !zebra::cf::valid(handle))) {
    IQUEST(1) = 4;
    say(" FZFILE.  LUN=" + num(LUN) + "  no byte stream open for option L");
    return;
  }
  auto f = std::make_unique<FzFile>();
  f->lun = LUN;
  int n = LREC <= 0 ? kDefaultBlock : LREC / 30 * 30;
  f->nwphr = n < 30 ? kDefaultBlock : n;
  bool out = o.has('O'), in = o.has('I');
  f->output = out;
  f->input = in || !out;
  f->medium = o.has('L') ? 'L' : o.has('C') ? 'C' : o.has('M') ? 'M' : ' ';
  f->handle = handle;
  f->direct = o.has('D');
  f->separate = o.has('S') || f->medium == 'M';
  f->permissive = o.has('P');
  if (o.has('Q')) f->logl = -2;
  for (char c : o.s)
    if (c >= '0' && c <= '3') f->neof = c - '0';
  if (o.has('R') && f->medium == ' ' && fortran::uopened(LUN)) fortran::urewind(LUN);
  files()[LUN] = std::move(f);
}

void FZHOOK(int LUN, Hook ROUTINE, int /*IFLAG*/) {
  FzFile* f = find(LUN);
  IQUEST(1) = 0;
  if (!f) {
    FZFILE(LUN, 0, "C");
    f = find(LUN);
    if (!f) return;
  }
  f->medium = 'C';
  f->hook = ROUTINE;
  f->med.reset();
  f->r.reset();
  f->w.reset();
}

void FZLOGL(int LUN, int LOGL) {
  if (LUN == 0) {
    for (auto& [l, f] : files()) f->logl = LOGL;
  } else if (FzFile* f = find(LUN)) {
    f->logl = LOGL;
  }
}

void FZLIMI(int LUN, float LIMIT) {
  if (FzFile* f = find(LUN)) f->limit = LIMIT > 0 ? static_cast<double>(LIMIT) * 1e6 : 0;
}

void FZOUT(int LUN, int IXDIV, int LENTRY, int IEVENT, std::string_view CHOPT, int IOCH, int NUH,
           const int32_t* IUHEAD) {
  int32_t w = IOCH;
  FZOUT(LUN, IXDIV, LENTRY, IEVENT, CHOPT, &w, NUH, IUHEAD);
}

void FZOUT(int LUN, int IXDIV, int LENTRY, int IEVENT, std::string_view CHOPT,
           const int32_t* IOCH, int NUH, const int32_t* IUHEAD) {
  Options o(CHOPT);
  for (int k = 1; k <= 17; ++k) IQUEST(k) = 0;
  FzFile* f = find(LUN);
  if (!f || !f->output) {
    IQUEST(1) = -2;
    say(" FZOUT.  LUN=" + num(LUN) + " is not declared for output");
    return;
  }
  if (!ensure(*f)) {
    IQUEST(1) = -2;
    say(" FZOUT.  LUN=" + num(LUN) + "  cannot open the file");
    return;
  }
  if (f->stopped) {
    IQUEST(1) = -2;
    return;
  }
  if (NUH < 0) NUH = 0;
  // user-header characteristic
  int32_t iow[16] = {0};
  int nwio = 0;
  IoDesc hd;
  if (NUH > 0) {
    int32_t w0 = IOCH ? IOCH[0] : 0;
    if ((w0 & 0xFFFF0000) == 0 && w0 >= 0 && w0 < 8) {
      iow[0] = w0 == 0 ? 3 : w0;
    } else {
      int nio = (w0 >> 11) & 0x1F;
      for (int i = 0; i <= std::min(nio, 15); ++i) iow[i] = IOCH[i];
    }
    hd = header_ioch(iow, nwio);
    if (nwio == 0) {
      IQUEST(1) = -2;
      IQUEST(2) = 15;
      say(" FZOUT.  LUN=" + num(LUN) + "  bad I/O characteristic of the user header");
      return;
    }
  }
  std::vector<int32_t>& table = f->table;
  Pieces& pieces = pieces_of_ds();
  table.clear();
  pieces.clear();
  long nwbk = 0;
  if (!o.has('Z')) {
    int err = ds_pieces(IXDIV, LENTRY, o, table, pieces, nwbk);
    if (err) {
      IQUEST(1) = -2;
      IQUEST(2) = err;
      say(" FZOUT.  LUN=" + num(LUN) + (err == 11 ? "  bad entry address " + num(LENTRY)
                                                  : "  chaining clobbered in the d/s"));
      if (!o.has('P')) ZTELL(err, 1);
      return;
    }
  }
  // A user record routine may use the store while the record is written:
  // the material goes through a copy made before (kept from event to event:
  // no zeros written over words it copies anyway).
  const int ixstor = IXDIV & kStoreBits;
  const bool copied = f->medium == 'C';
  if (copied) fill_material(ixstor, pieces, nwbk, true, f->material);
  bool linkless = o.has('N');
  long nwtab = linkless ? 0 : static_cast<long>(table.size());
  long nwlr = 10 + (NUH > 0 ? nwio + NUH : 0) + nwtab + nwbk;
  if (nwlr > kMaxLr) {
    IQUEST(1) = -2;
    IQUEST(2) = 14;
    say(" FZOUT.  LUN=" + num(LUN) + "  d/s too large for one record");
    if (!o.has('P')) ZTELL(14, 1);
    return;
  }
  const int32_t pilot[10] = {kCheckWord,
                             kWriterVersion,
                             0,
                             0,
                             0,  // text vector
                             0,  // segment table
                             static_cast<int32_t>(nwtab),
                             static_cast<int32_t>(nwbk),
                             o.has('Z') ? 0 : LENTRY,
                             NUH > 0 ? nwio + NUH : 0};
  int a1, a2;
  f->w->begin(static_cast<int>(nwlr), IEVENT == 0 ? kLrCont : kLrEvent, a1, a2);
  f->w->put(pilot, 10);
  if (NUH > 0) {
    f->w->put(iow, nwio);
    f->header.resize(static_cast<std::size_t>(NUH));
    to_file(hd, IUHEAD, NUH, f->header.data());
    f->w->put(f->header.data(), NUH);
  }
  if (nwtab) f->w->put(table.data(), static_cast<int>(nwtab));
  if (nwbk && copied) f->w->put(f->material.data(), static_cast<int>(nwbk));
  else if (nwbk) put_banks(*f->w, ixstor, pieces);
  f->w->end();
  // The record is in the file before the caller goes on.
  f->w->commit();
  f->last = 1;
  ++f->pilots;
  IQUEST(5) = a1;
  IQUEST(6) = a2;
  IQUEST(10) = static_cast<int32_t>(nwlr + 10);
  IQUEST(11) = static_cast<int32_t>(nwbk);
  IQUEST(12) = static_cast<int32_t>(nwtab);
  IQUEST(13) = static_cast<int32_t>(f->pilots);
  IQUEST(14) = static_cast<int32_t>(f->w->words() / 1000000);
  IQUEST(15) = static_cast<int32_t>(f->w->words() % 1000000);
  IQUEST(16) = static_cast<int32_t>(f->w->logical());
  IQUEST(17) = static_cast<int32_t>(f->w->physical());
  if (f->w->status()) {
    write_trouble(*f);
    return;
  }
  if (f->limit > 0 && static_cast<double>(f->w->words()) >= f->limit) IQUEST(1) = 1;
}

void FZRUN(int LUN, int NRUN, int NUH, const int32_t* IUHEAD) {
  FzFile* f = find(LUN);
  IQUEST(1) = 0;
  if (!f || !f->output || !ensure(*f)) {
    IQUEST(1) = -2;
    say(" FZRUN.  LUN=" + num(LUN) + " is not declared for output");
    return;
  }
  if (f->stopped) {
    IQUEST(1) = -2;
    return;
  }
  if (NRUN >= 0) {
    if (f->last == 1) write_run(*f, 0, 0, nullptr);
    int n = NRUN > 0 ? NRUN : f->run + 1;
    f->run = n;
    write_run(*f, n, NUH, IUHEAD);
    if (f->separate) f->w->flush();
  } else if (f->last != 3 && f->last != 4) {
    f->w->flush();
    write_run(*f, 0, NUH, IUHEAD);
    f->w->flush();
  }
  f->w->commit();
  write_trouble(*f);
}

void FZENDO(int LUN, std::string_view CHOPT) {
  Options o(CHOPT);
  IQUEST(1) = 0;
  std::vector<int> luns;
  if (LUN == 0) {
    for (auto& [l, f] : files())
      if (f->output) luns.push_back(l);
  } else {
    luns.push_back(LUN);
  }
  for (int lun : luns) {
    FzFile* f = find(lun);
    if (!f || !f->output) continue;
    bool terminate = o.has('T'), newfile = o.has('N'), next = o.has('C');
    if ((terminate || newfile || next) && !f->stopped && ensure(*f)) {
      if (f->last == 1 || f->last == 2) {
        f->w->flush();
        write_run(*f, 0, 0, nullptr);
      }
      f->w->flush();
      if (f->last != 4) write_eof(*f);
      f->w->flush();
      write_trouble(*f);
    }
    // Whatever else is asked, nothing written so far stays in the buffer.
    if (f->w && !f->stopped) f->w->flush();
    if (!o.has('Q')) statistics(*f, "FZENDO");
    if (terminate || newfile) {
      if (o.has('X')) close_medium(*f);
      if (terminate) {
        f->w.reset();
        f->med.reset();
        files().erase(lun);
      } else {
        f->w.reset();
        f->last = 0;
        f->run = 0;
        f->pilots = 0;
        f->stopped = false;
        if (o.has('X')) f->med.reset();
      }
    }
  }
}

void FZENDI(int LUN, std::string_view CHOPT) {
  Options o(CHOPT);
  IQUEST(1) = 0;
  std::vector<int> luns;
  if (LUN == 0) {
    for (auto& [l, f] : files())
      if (f->input && !f->output) luns.push_back(l);
  } else {
    luns.push_back(LUN);
  }
  for (int lun : luns) {
    FzFile* f = find(lun);
    if (!f) continue;
    // what was read ahead goes back: the unit stands where the file's
    // records taken end
    if (f->r && f->med) f->r->give_back();
    if (!o.has('Q')) statistics(*f, "FZENDI");
    if (o.has('T') || o.has('N')) {
      if (o.has('X')) close_medium(*f);
      f->r.reset();
      f->med.reset();
      if (o.has('T')) {
        files().erase(lun);
      } else {
        // the next file on the unit is read from its start, as a new one
        f->prev = 0;
        f->need_resync = false;
        f->pending = false;
        f->prev_eor = false;
        f->eod = 0;
        f->last_type = 0;
      }
    } else if (o.has('I') && f->r) {
      // read the file again from its start
      f->r->position(1, 0);
      f->eod = 0;
      f->prev = 0;
      f->pending = false;
    }
  }
}

void FZINXT(int LUN, int MDSA1, int MDSA2) {
  FzFile* f = find(LUN);
  IQUEST(1) = 0;
  if (!f || !f->input || !ensure(*f)) {
    bad_call("FZINXT", LUN, "is not declared for input");
    return;
  }
  f->pending = false;
  f->need_resync = false;
  f->eod = 0;
  if (MDSA1 < 1 || MDSA2 < 0 || MDSA2 >= f->nwphr || !f->r->position(MDSA1, MDSA2)) {
    bad_call("FZINXT", LUN, "cannot position at record " + num(MDSA1) + " word " + num(MDSA2));
  }
}

void FZIN(int LUN, int IXDIV, int32_t& LSUP, int JBIAS, std::string_view CHOPT, int& NUH,
          int32_t* IUHEAD) {
  Options o(CHOPT);
  for (int k = 1; k <= 20; ++k) IQUEST(k) = 0;
  FzFile* f = find(LUN);
  if (!f || !f->input) {
    bad_call("FZIN", LUN, "is not declared for input");
    return;
  }
  if (!ensure(*f)) {
    IQUEST(1) = -5;
    say(" FZIN.  LUN=" + num(LUN) + "  cannot open the file");
    return;
  }
  BlockReader& r = *f->r;
  auto counters = [&] {
    IQUEST(2) = static_cast<int32_t>(r.logical());
    IQUEST(3) = static_cast<int32_t>(r.physical());
  };
  bool accept = o.has('A') || o.has('D');
  if (accept && !f->pending) {
    bad_call("FZIN", LUN, "no pending data structure");
    counters();
    return;
  }
  if (f->pending && !accept) {
    f->pending = false;
    if (int rc = r.skip_rest()) {
      fail(*f, rc);
      counters();
      return;
    }
  }
  FzFile::Pilot pl;
  if (accept) {
    pl = f->pend;
    f->pending = false;
  } else {
    if (f->need_resync) {
      f->need_resync = false;
      int rc = r.resync();
      if (rc != 0 && rc != -1) {
        fail(*f, rc);
        counters();
        return;
      }
    }
    // hunt for the next record the options ask for
    for (;;) {
      int nwlr = 0, type = 0;
      int rc = r.next(nwlr, type);
      if (rc == -1) {
        counters();
        if (f->eod == 0 && (f->neof == 1 || f->neof == 3) && !o.has('4')) {
          f->eod = 1;
          IQUEST(1) = 4;
        } else if (f->eod <= 1) {
          // The system's readers number end of data 4 and a read beyond it 5.
          f->eod = 2;
          IQUEST(1) = 4;
        } else {
          IQUEST(1) = 5;
          if (f->eod++ >= 3 && !f->permissive) {
            say(" FZIN.  LUN=" + num(LUN) + "  read beyond the end of data");
            ZFATAM("FZIN. READ BEYOND END-OF-DATA.");
          }
        }
        f->prev = IQUEST(1);
        return;
      }
      if (rc) {
        fail(*f, rc);
        counters();
        return;
      }
      f->eod = 0;
      f->last_type = type;
      if (type == kLrMore) {
        if ((rc = r.skip_rest())) { fail(*f, rc); counters(); return; }
        continue;
      }
      if (type == kLrRun) {
        int32_t nrun = 0;
        if (nwlr < 1 || (rc = r.get(nrun))) {
          fail(*f, nwlr < 1 ? kErrLrLen : rc);
          counters();
          return;
        }
        int st = nrun > 0 ? 1 : nrun == 0 ? 2 : 3;
        if (st == 2 && f->prev_eor) st = 3;
        f->prev_eor = st == 2;
        bool want = o.has('R') ? st == 1
                  : o.has('2') ? st == 2
                  : (o.has('3') || o.has('E')) ? st == 3
                  : !o.has('4');
        if (!want) {
          if ((rc = r.skip_rest())) { fail(*f, rc); counters(); return; }
          continue;
        }
        int nu = std::min<long>(std::max(NUH, 0), r.left());
        if (nu > 0 && IUHEAD && (rc = r.get(IUHEAD, nu))) { fail(*f, rc); counters(); return; }
        NUH = IUHEAD ? nu : 0;
        if ((rc = r.skip_rest())) { fail(*f, rc); counters(); return; }
        IQUEST(1) = st;
        IQUEST(5) = r.dsa1();
        IQUEST(6) = r.dsa2();
        IQUEST(11) = nrun;
        f->prev = st;
        counters();
        return;
      }
      // a d/s pilot
      f->prev_eor = false;
      bool want = !(o.has('R') || o.has('2') || o.has('3') || o.has('4')) &&
                  !(o.has('E') && type == kLrCont);
      if (!want) {
        if ((rc = r.skip_rest())) { fail(*f, rc); counters(); return; }
        continue;
      }
      int32_t pw[10];
      if (nwlr < 10) { fail(*f, kErrPilotLen); counters(); return; }
      if ((rc = r.get(pw, 10))) { fail(*f, rc); counters(); return; }
      auto content_error = [&](int jerr) {
        int rc2 = r.skip_rest();
        fail(*f, jerr);
        if (rc2) f->need_resync = true;
        counters();
      };
      if (pw[0] != kCheckWord) { content_error(kErrCheck); return; }
      int nwtx = pw[4], nwseg = pw[5], nwtab = pw[6], nwbk = pw[7], nwuhio = pw[9];
      if (nwtx < 0 || nwseg < 0 || nwseg > 60 || nwtab < 0 || (nwtab & 1) || nwbk < 0 ||
          nwuhio < 0 || nwuhio > 416) {
        content_error(kErrPilot);
        return;
      }
      long total = 10L + nwuhio + nwseg + nwtx + nwtab + nwbk;
      if (total < nwlr || total > kMaxLr) { content_error(kErrPilotLen); return; }
      if (pw[2] != 0 && !o.has('F')) {
        if ((rc = r.skip_rest())) { fail(*f, rc); counters(); return; }
        continue;
      }
      // user header
      int nwio = 0;
      int nu = 0;
      if (nwuhio > 0) {
        int32_t iow[16] = {0};
        if (nwlr < 11) { content_error(kErrPilotLen); return; }
        if ((rc = r.get(iow[0]))) { fail(*f, rc); counters(); return; }
        int want_io = ((iow[0] & 0xFFFF0000) == 0 && iow[0] >= 0 && iow[0] < 8) ? 1 : ((iow[0] >> 11) & 0x1F) + 1;
        if (want_io > 16 || want_io > nwuhio || want_io - 1 > r.left()) { content_error(kErrUhIoch); return; }
        if (want_io > 1 && (rc = r.get(iow + 1, want_io - 1))) { fail(*f, rc); counters(); return; }
        IoDesc hd = header_ioch(iow, nwio);
        if (nwio == 0 || !hd.valid) { content_error(kErrUhIoch); return; }
        int nwuh = nwuhio - nwio;
        if (nwuh > r.left()) { content_error(kErrPilotLen); return; }
        std::vector<int32_t>& uh = f->header;  // kept from record to record
        uh.resize(static_cast<std::size_t>(nwuh));
        if (nwuh && (rc = r.get(uh.data(), nwuh))) { fail(*f, rc); counters(); return; }
        from_file(hd, uh.data(), nwuh);
        nu = std::min(std::max(NUH, 0), nwuh);
        if (IUHEAD && nu) std::memcpy(IUHEAD, uh.data(), sizeof(int32_t) * nu);
        IQUEST(20) = nwio;
        for (int i = 0; i < nwio && i < 16; ++i) IQUEST(21 + i) = iow[i];
      }
      NUH = IUHEAD ? nu : 0;
      pl.type = type;
      pl.bits = pw[2];
      pl.nwseg = nwseg;
      pl.nwtx = nwtx;
      pl.nwtab = nwtab;
      pl.nwbk = nwbk;
      pl.lentry = pw[8];
      pl.dsa1 = r.dsa1();
      pl.dsa2 = r.dsa2();
      break;
    }
  }
  IQUEST(5) = pl.dsa1;
  IQUEST(6) = pl.dsa2;
  IQUEST(11) = pl.type == kLrEvent ? 1 : 0;
  IQUEST(12) = pl.bits;
  IQUEST(14) = pl.nwbk;
  if (o.has('S')) {
    f->pend = pl;
    f->pending = true;
    f->prev = 0;
    IQUEST(1) = 0;
    counters();
    return;
  }

  // the rest of the d/s, also through continuation records
  auto get_ds = [&](int32_t* v, long n) -> int {
    while (n > 0) {
      if (r.left() == 0) {
        int nwlr, type;
        int rc = r.next(nwlr, type);
        if (rc == -1) return kErrUnexpEof;
        if (rc) return rc;
        if (type != kLrMore) return kErrLrEnd;
      }
      int k = static_cast<int>(std::min<long>(n, r.left()));
      if (int rc = r.get(v, k)) return rc;
      if (v) v += k;
      n -= k;
    }
    return 0;
  };
  auto content_error = [&](int jerr) {
    int rc2 = r.skip_rest();
    fail(*f, jerr);
    if (rc2) f->need_resync = true;
    counters();
  };
  std::vector<int32_t>& tab = f->table;
  tab.resize(static_cast<std::size_t>(pl.nwtab));
  int rc = get_ds(nullptr, pl.nwseg + pl.nwtx);
  if (!rc) rc = get_ds(tab.data(), pl.nwtab);
  if (rc) {
    if (rc == kErrLrEnd) content_error(kErrPilotLen);
    else { fail(*f, rc); counters(); }
    return;
  }
  // Straight into the division where it has the room for the material (it
  // stays there, no copy); else into a buffer, read in pieces, so that a
  // spoilt count costs no more than the file holds. A user record routine
  // may use the store while it reads: its records go through the buffer.
  std::vector<int32_t>& mat = f->material;
  int32_t* words = nullptr;
  const bool direct = f->medium != 'C' && pl.nwbk > 0 && pl.nwbk <= INT_MAX;
  const int at = direct ? zebra::room_at(ds_division(IXDIV), static_cast<int>(pl.nwbk)) : 0;
  // Read straight into the division, the banks are checked, converted and
  // relocated as their words come in, while those are at hand in the cache;
  // an error found there is said once the material is read (as one found
  // after it would be).
  Loader& ld = loader();
  int banks_error = 0;
  if (at > 0) {
    words = &zebra::view(IXDIV).LQ(at);
    banks_error = ld.begin(tab, pl.nwbk, at);
    constexpr long kStep = 2048;
    for (long got = 0; got < pl.nwbk;) {
      const long k = std::min(pl.nwbk - got, kStep);
      if ((rc = get_ds(words + got, k))) break;
      got += k;
      if (!banks_error) banks_error = ld.banks(words, got, true);
    }
  } else {
    for (long got = 0; got < pl.nwbk && !rc; got += 1 << 20) {
      long k = std::min<long>(pl.nwbk - got, 1 << 20);
      if (static_cast<long>(mat.size()) < got + k) mat.resize(static_cast<std::size_t>(got + k));
      rc = get_ds(mat.data() + got, k);
    }
    mat.resize(static_cast<std::size_t>(pl.nwbk));
    words = mat.data();
  }
  if (rc) {
    if (rc == kErrLrEnd) content_error(kErrBankLong);
    else { fail(*f, rc); counters(); }
    return;
  }
  if (r.left() != 0) { content_error(kErrMaterial); return; }
  if (pl.nwbk == 0) {
    IQUEST(1) = 0;
    IQUEST(13) = 0;
    if (JBIAS >= 2) LSUP = 0;
    f->prev = 0;
    counters();
    return;
  }
  int entry = 0;
  if (at > 0) rc = banks_error ? banks_error : ld.end(IXDIV, LSUP, JBIAS, words, pl.lentry, entry);
  else rc = load_words(IXDIV, LSUP, JBIAS, tab, words, pl.nwbk, at, pl.lentry, true, entry);
  if (rc == -2) {
    IQUEST(1) = -2;
    f->prev = -2;
    say(" FZIN.  LUN=" + num(LUN) + "  not enough space for " + num(pl.nwbk) + " words");
    counters();
    return;
  }
  if (rc) {
    fail(*f, rc);
    f->need_resync = false;
    counters();
    return;
  }
  IQUEST(1) = 0;
  IQUEST(13) = entry;
  IQUEST(14) = pl.nwbk;
  IQUEST(5) = pl.dsa1;
  IQUEST(6) = pl.dsa2;
  IQUEST(11) = pl.type == kLrEvent ? 1 : 0;
  IQUEST(12) = pl.bits;
  f->prev = 0;
  counters();
}
