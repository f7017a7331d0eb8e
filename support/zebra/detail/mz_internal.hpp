// Internal tables of the store: stores, divisions, link areas, relocation.
#pragma once
#include <algorithm>
#include <climits>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "zebra/generation.hpp"
#include "zebra/zebra.hpp"

namespace zebra::detail {

constexpr int kMaxStores = 16;
constexpr int kMaxDiv = 20;
constexpr int32_t kDropMask = 1 << (IQDROP - 1);
constexpr int32_t kMarkMask = 1 << (IQMARK - 1);
constexpr int32_t kIqnil = 0x00FF8000;
constexpr int kMaxLinks = 64000;

enum DivKind { kShort = 1, kLong = 2, kPackage = 3, kSystem = 8 };

struct Division {
  bool exists = false;
  std::string name;
  int kind = kShort;
  bool reverse = false;
  int lo = 0, hi = 0;        // window [lo, hi) (divisions 3..20)
  int first = 0, end = 0;    // used words [first, end)
  int nwmax = 0;
  uint32_t xref = 0;         // bit j-1: may point into division j
  long long dead = 0;        // words known dead (dropped banks, released gaps)
  int ngarb = 0, nwipe = 0;
  uint64_t shape = 0;        // store_generation at its last change of shape
};

struct LinkArea {
  std::string name;
  int32_t* links = nullptr;  // first link
  int n = 0;                 // number of links
  int ns = 0;                // structural ones (the first ns)
  int32_t* flag = nullptr;   // temporary area: activity word (nullptr: permanent)
};

struct Store {
  bool exists = false;
  std::string name;
  int32_t* base = nullptr;  // base[i] = LQ(i)
  int fence = 0;
  int lr = 0, lw = 0, lim2 = 0, last = 0;  // LQ indices, last inclusive
  int wsf = 0, wsl = 0;  // working space: reference links [lw, wsf), data [wsf, wsl]
  Division div[kMaxDiv + 1];
  int sysdiv = kMaxDiv;
  std::vector<LinkArea> areas;
  std::vector<int32_t*> guards;  // the library's own links during a call
  int logl = 0;
  long long ngarb = 0, nrelocs = 0;

  int32_t& W(int i) { return base[i]; }
  int index() const;
};

inline Store g_stores[kMaxStores];

inline Store& store(int n) { return g_stores[n]; }
inline Store* find_store(int ix) {
  Store& s = g_stores[(static_cast<uint32_t>(ix) >> 26) & 0xF];
  return s.exists ? &s : nullptr;
}
[[noreturn]] void no_store(int ix, const char* routine);
// Store of an index; the fatal path if it does not exist.
inline Store& store_of(int ix, const char* routine) {
  Store* s = find_store(ix);
  if (!s) no_store(ix, routine);
  return *s;
}

// Bank header fields.
inline int b_nl(Store& s, int L) { return s.base[L + 5]; }
inline int b_ns(Store& s, int L) { return s.base[L + 6]; }
inline int b_nd(Store& s, int L) { return s.base[L + 7]; }
inline int32_t& b_st(Store& s, int L) { return s.base[L + 8]; }
inline int b_nio(Store& s, int L) { return (s.base[L + 8] >> 18) & 0xF; }
inline int b_first(Store& s, int L) { return L - b_nl(s, L) - b_nio(s, L) - 1; }
inline int b_end(Store& s, int L) { return L + b_nd(s, L) + 9; }
inline bool b_dead(Store& s, int L) { return (s.base[L + 8] & kDropMask) != 0; }

// Division containing word x (0 if none); the division found last is
// tried first.
inline int div_at(Store& s, int x) {
  static int hint = 2;
  if (hint <= kMaxDiv) {
    const Division& h = s.div[hint];
    if (h.exists && x >= h.first && x < h.end) return hint;
  }
  for (int k = 1; k <= kMaxDiv; ++k) {
    const Division& d = s.div[k];
    if (d.exists && x >= d.first && x < d.end) return hint = k;
  }
  return 0;
}
// The counts of a bank's header and its first word (f).
struct BankHead {
  int nl, ns, nd, nio;
  long long f;
};
// x is the address in q of a bank with a sane header between the bounds
// [first, end) of its division; h takes its counts.
inline bool bank_head_in(const int32_t* q, int first, int end, int x, BankHead& h) {
  if (x + 8 >= end) return false;
  h.nl = q[x + 5], h.ns = q[x + 6], h.nd = q[x + 7];
  if (h.nl < 0 || h.nl > kMaxLinks || h.ns < 0 || h.ns > h.nl || h.nd < 0) return false;
  h.nio = (q[x + 8] >> 18) & 0xF;
  h.f = static_cast<long long>(x) - h.nl - h.nio - 1;
  const long long e = static_cast<long long>(x) + h.nd + 9;
  if (h.f < first || e > end) return false;
  return (q[h.f] & 0xFFFF) == h.nio + h.nl + 12;
}
// x is the address of a bank with a sane header inside division k.
inline bool bank_ok_in(Store& s, int k, int x) {
  BankHead h;
  return bank_head_in(s.base, s.div[k].first, s.div[k].end, x, h);
}
// x is the address of a bank with a sane header inside a division.
inline bool bank_ok(Store& s, int x) {
  int k = div_at(s, x);
  return k != 0 && bank_ok_in(s, k, x);
}
inline bool live_ok(Store& s, int x) { return bank_ok(s, x) && !b_dead(s, x); }

// Fatal store error: prints the diagnostic and takes the fatal path (the
// trouble call during processing, the job stop before).
[[noreturn]] void fatal(const char* routine, const std::string& text, int nq = 0,
                        const int* q = nullptr);
void print_line(const std::string& line);  // on the ZEBRA print unit

// Divisions selected by an index: bit j-1 for division j.
uint32_t div_mask(Store& s, int ix);

// Space: make sure division k can take nw more words (collecting and
// extending as needed); false if it cannot.
bool ensure_room(Store& s, int k, int nw);
// The lowest word division 2 may grow down to.
inline int reserve_low(Store& s) { return std::max(s.div[1].end, s.lim2); }
inline int room(Store& s, int k) {
  Division& d = s.div[k];
  if (k == 1) return s.div[2].first - d.end;
  if (k == 2) return d.first - reserve_low(s);
  return d.reverse ? d.first - d.lo : d.hi - d.end;
}
// A change of shape of division k alone, or (k = 0) of any division of the
// store: the count moves and the divisions' stamps with it.
[[gnu::noinline]] inline void reshaped_all(Store& s, uint64_t g) {
  for (Division& d : s.div) d.shape = g;
}
[[gnu::always_inline]] inline void reshaped(Store& s, int k = 0) {
  const uint64_t g = ++store_generation;
  if (k) [[likely]] s.div[k].shape = g;
  else reshaped_all(s, g);
}
// The mask bit (k-1 for division k) of the division holding word a, 0 for
// a word in none.
inline uint32_t div_bit(Store& s, int64_t a) {
  const int k = a > 0 && a <= s.last ? div_at(s, static_cast<int>(a)) : 0;
  return k ? 1u << (k - 1) : 0u;
}
// A change of shape of the divisions in mask (bit k-1 for division k).
inline void reshaped_mask(Store& s, uint32_t mask) {
  const uint64_t g = ++store_generation;
  for (int k = 1; k <= kMaxDiv; ++k)
    if (mask & (1u << (k - 1))) s.div[k].shape = g;
}
// Takes nw words at the growing end of division k (room must be there).
[[gnu::always_inline]] inline int take(Store& s, int k, int nw) {
  Division& d = s.div[k];
  if (d.reverse) {
    d.first -= nw;
    if (k != 2 && d.first < d.lo) d.lo = d.first;
    return d.first;
  }
  int f = d.end;
  d.end += nw;
  return f;
}

// Garbage collection of the divisions in gmask and wipe of those in wmask,
// one relocation pass.
void collect(Store& s, uint32_t gmask, uint32_t wmask);

// Relocation of links: spans of old addresses.
struct Span {
  int lo, hi;   // [lo, hi)
  int delta;
  int kind;     // 0 moved by delta, 1 dead bank (address L), 2 gone (zero)
  int L;        // kDeadRun: a run of dead banks and regions side by side
};
constexpr int kDeadRun = INT_MIN;
constexpr int kDeadAll = INT_MIN + 1;  // a whole division of dead material, not walked
constexpr int kMaxDeadRun = 64;
struct Reloc {
  std::vector<Span> spans;  // sorted by lo, disjoint
  int lo = INT_MAX, hi = INT_MIN;
  // The runs of live banks of the collected divisions, at their old places:
  // the only banks of those divisions whose links are relocated.
  std::vector<std::pair<int, int>> live;
  // The banks of the kDeadAll spans, listed when a link first needs them.
  mutable std::vector<int> dead_all;
  mutable bool dead_all_listed = false;
  void add(const Span& sp);
  void finish();
  const Span* find(int x) const;
};
// Relocates every link of the store (link areas, permanent and working-space
// links, banks of every division not in skip) by the table; returns the
// divisions a word of whose banks changed. With exact, the caller stamps
// the changed shapes itself; otherwise every division's shape changes.
uint32_t relocate(Store& s, const Reloc& r, uint32_t skip, uint32_t collected, bool exact = false);
// Tests: relocations by one span (a shift, a wipe) take the general walk of
// the spans too.
inline bool relocate_by_spans = false;

// A word of the library that the relocation passes must keep up to date.
struct Guard {
  Store& s;
  explicit Guard(Store& st, int32_t* p) : s(st) { s.guards.push_back(p); }
  ~Guard() { s.guards.pop_back(); }
  Guard(const Guard&) = delete;
  Guard& operator=(const Guard&) = delete;
};

// The word at address a of a store, for link words that may lie outside it
// (link areas): nullptr when it is neither in the store nor in a link area.
int32_t* word_at(Store& s, int64_t a);
// Address of a word for an origin link (0 if not representable).
int addr_of(Store& s, const int32_t* p);

// Marks bank L and its structural dependents dropped (not its successors).
void mark_dropped(Store& s, int L);
// Fills words [a, a+n) with a dead region (short gap or dummy dropped bank).
void fill_dead(Store& s, int a, int n);

// The division number of a new bank (IXDIV with division number 0: default).
int resolve_div(Store& s, int ixdiv, const char* routine);

// I/O characteristic of a new bank from an IOD word (vector) and the name.
bool ioch_words(Store& s, const int32_t* iod, int idh, int lnext, std::vector<int32_t>& out,
                std::string& err);

// Bank creation at first word f (the room was taken): writes header and
// clears links; returns L. io[0] holds the I/O characteristic's high half,
// io[1..nio] its extra words.
int write_bank(Store& s, int f, int idh, int nl, int ns, int nd, const int32_t* io, int nio, int nzero);

// The characteristic stored by MZFORM under index idx / bank name idh.
bool format_by_index(int idx, std::vector<int32_t>& words);
bool format_by_name(int idh, std::vector<int32_t>& words);
// Lack of space in division k: the library's trouble path.
[[noreturn]] void no_space(Store& s, int k, int nw, const char* routine);
// Links a new first bank (or chain first..last) into place for JB as MZLIFT.
struct Place {
  int lnext = 0, up = 0, origin = 0;
};

// The user exits: the hooks of zebra::user_exits() or the library's own.
void call_ztelus();         // nothing when unset
void call_qnext();          // ZFATAM when unset
[[noreturn]] void call_zend();  // the hook, then ZPHASE(-1), MZEND and exit

}  // namespace zebra::detail

namespace zebra {
// The first word allocate(ixdiv, nw) will give while the division has the
// room without a collection and nothing else takes from it; 0 otherwise.
int room_at(int ixdiv, int nw);
}  // namespace zebra
