// Stores, divisions, link areas, the working space; space management,
// garbage collection, wiping and the relocation of links.
#include <algorithm>
#include <cstring>

#include "kernlib/kernlib.hpp"
#include "zebra/detail/mz_internal.hpp"
#include "fortran/job_state.hpp"

namespace zebra::detail {

// The store number sits from bit 26 upward, leaving the low 24 bits free for a division number or
// mask and bit 30 for the compound flag. Store 2 gives 2 << 26 = 134217728.
int Store::index() const { return static_cast<int>(this - g_stores) << 26; }


[[noreturn]] void no_store(int ix, const char* routine) {
  // The rejected index is passed on so that fatal leaves it in IQUEST(11).
  int q[1] = {ix};
  fatal(routine, "store index does not designate an existing store", 1, q);
}

void print_line(const std::string& line) {
  int lun = ZUNIT.I(zunit::IQPRNT);
  if (lun <= 0) lun = 6;
  fortran::uwrite_line(lun, line);
}

// Reports up to 20 values in IQUEST(11) to IQUEST(30), then hands control away. Callers rely on it
// not returning: they carry no recovery code after the call and go on to use values that the
// failed test has just ruled out.
[[noreturn]] void fatal(const char* routine, const std::string& text, int nq, const int* q) {
  print_line(std::string(" !!!!! ZFATAL called from ") + routine);
  print_line("       " + text);
  for (int i = 0; i < nq && i < 20; ++i) {
    IQUEST(11 + i) = q[i];
    print_line(fortran::format("       IQUEST(", fortran::I(2, 11 + i), ") =", fortran::I(12, q[i]),
                               fortran::X(2), fortran::Z(8, static_cast<uint32_t>(q[i]))));
  }
  // Set before the trouble exit is called, so that code run from there finds the error mark
  // together with the values already stored from IQUEST(11) on.
  IQUEST(1) = -1;
  if (ZSTATE.I(zstate::NQPHAS) > 0) {
    // During processing the user's trouble exit decides: abandon the event
    // (back to QNEXTE), stop or end the job.
    ZTELL(99, 1);
  }
  ZSTATE.I(zstate::NQERR) = 1;
  ZABEND();
  ABEND();
}

// Turns an index into a mask in which bit k-1 stands for division k. Numbers 21 to 24 stand for
// classes: short, long, package and system. Divisions that do not exist are left out, so callers
// may use each set bit without testing again. An index without a division number gives 0.
uint32_t div_mask(Store& s, int ix) {
  uint32_t u = static_cast<uint32_t>(ix);
  uint32_t m = 0;
  auto generic = [&](int g) {
    uint32_t r = 0;
    for (int k = 1; k <= kMaxDiv; ++k) {
      const Division& d = s.div[k];
      if (!d.exists) continue;
      if ((g == 21 && d.kind == kShort) || (g == 22 && d.kind == kLong) ||
          (g == 23 && d.kind == kPackage) || (g == 24 && d.kind == kSystem))
        r |= 1u << (k - 1);
    }
    return r;
  };
  // With bit 30 set the low 24 bits are themselves a mask: bits for real divisions are copied if
  // the division exists, bits 20 to 23 expand to the classes 21 to 24. Bits 0 and 21 together give
  // division 1 plus the existing long divisions.
  if (u & (1u << 30)) {
    for (int j = 1; j <= 24; ++j)
      if (u & (1u << (j - 1))) m |= j <= kMaxDiv ? (s.div[j].exists ? 1u << (j - 1) : 0) : generic(j);
  } else {
    int j = u & 0xFFFFFF;
    if (j == 0) return 0;
    if (j <= kMaxDiv) m = s.div[j].exists ? 1u << (j - 1) : 0;
    else if (j <= 24) m = generic(j);
  }
  return m;
}

// ---------------------------------------------------------------------------
// Link addresses outside the store.

int addr_of(Store& s, const int32_t* p) {
  // The distance is in words, so the result can be used as an index on s.base, negative for
  // variables lying below the store. Distances beyond half the int range give 0, which reads as no
  // link.
  std::ptrdiff_t d = p - s.base;
  if (d < INT_MIN / 2 || d > INT_MAX / 2) return 0;
  return static_cast<int>(d);
}

// The inverse of addr_of. Addresses 1 to last are words of the store; another address is accepted
// if it falls in a link area that is active, otherwise the result is null and the caller must test
// for it.
int32_t* word_at(Store& s, int64_t a) {
  if (a >= 1 && a <= s.last) return &s.base[a];
  // Done in unsigned bytes because the address may lie outside the array behind s.base, where
  // pointer arithmetic is not defined; a negative address wraps round to the right place.
  uintptr_t p = reinterpret_cast<uintptr_t>(s.base) + static_cast<uintptr_t>(a * 4);
  for (const LinkArea& la : s.areas) {
    if (la.flag && *la.flag == 0) continue;
    uintptr_t lo = reinterpret_cast<uintptr_t>(la.links);
    if (p >= lo && p < lo + 4u * la.n) return reinterpret_cast<int32_t*>(p);
  }
  return nullptr;
}

// ---------------------------------------------------------------------------
// Relocation.

void Reloc::add(const Span& sp) {
  // Empty spans and live spans that stay in place are dropped. An address that find does not know
  // is therefore one that keeps its value.
  if (sp.hi <= sp.lo) return;
  if (sp.kind == 0 && sp.delta == 0) return;
  if (!spans.empty()) {
    Span& b = spans.back();
    // Neighbouring spans with the same shift become one: [100,150) and [150,180), both moving by
    // -40, are kept as [100,180). Dead spans (kind 1) stay apart because L tells which bank the
    // span holds.
    if (b.kind == sp.kind && b.kind != 1 && b.hi == sp.lo && b.delta == sp.delta) {
      b.hi = sp.hi;
      return;
    }
  }
  spans.push_back(sp);
}

// Must run after the last add and before find, whose binary search needs ascending spans. Spans
// arrive by division number, which need not be address order. Without spans, lo and hi keep what
// the caller set; collect sets INT_MAX and INT_MIN, so that nothing matches.
void Reloc::finish() {
  auto before = [](const Span& a, const Span& b) { return a.lo < b.lo; };
  if (!std::is_sorted(spans.begin(), spans.end(), before)) std::sort(spans.begin(), spans.end(), before);
  if (!spans.empty()) {
    lo = spans.front().lo;
    hi = spans.back().hi;
  }
}

const Span* Reloc::find(int x) const {
  if (x < lo || x >= hi) return nullptr;
  // Finds the first span starting above x and steps back one. The end must still be tested since
  // there may be gaps: with spans [100,150) and [200,260), x = 170 steps back to the first and is
  // rejected.
  auto it = std::upper_bound(spans.begin(), spans.end(), x,
                             [](int v, const Span& sp) { return v < sp.lo; });
  if (it == spans.begin()) return nullptr;
  --it;
  return x < it->hi ? &*it : nullptr;
}

namespace {
// What a link does when its bank is dead: kRef and kUp become 0, kStruct passes on to the dead
// bank's next link, and kOrigin to the dead bank's origin word.
enum Rule { kRef = 0, kStruct = 1, kUp = 2, kOrigin = 3 };

// The banks of material [lo, hi) in address order, while fn(L) says go on.
template <class F>
void banks_in(const Store& s, int lo, int hi, F&& fn) {
  for (int ln = lo; ln < hi;) {
    // The low half of a bank's first word is the distance to L plus 11, so 12 means L = ln + 1.
    // Smaller values mark a short dead region of that many words. A value of 0 is stepped over by
    // one word, otherwise the walk would not advance.
    int noff = s.base[ln] & 0xFFFF;
    if (noff < 12) {
      ln += noff > 0 ? noff : 1;
      continue;
    }
    int L = ln + noff - 11;
    if (!fn(L)) return;
    // A bank ends with its data, whose length is in L+7, after the nine words L to L+8. The next
    // piece starts directly behind it.
    ln = L + s.base[L + 7] + 9;
  }
}

// Whether v is the address of a bank in the dead span sp: its L, or for a
// run of dead material (L = kDeadRun) found by scanning the run; the banks
// of whole dead divisions are listed once per relocation.
bool dead_bank_at(const Store& s, const Reloc& r, const Span& sp, int32_t v) {
  if (sp.L == kDeadAll) {
    if (!r.dead_all_listed) {
      r.dead_all_listed = true;
      r.dead_all.clear();
      // Spans are in address order after finish, so the list comes out ascending, as the binary
      // search below needs.
      for (const Span& x : r.spans)
        if (x.L == kDeadAll) banks_in(s, x.lo, x.hi, [&](int L) { return r.dead_all.push_back(L), true; });
    }
    return std::binary_search(r.dead_all.begin(), r.dead_all.end(), v);
  }
  // A short dead region standing alone carries L = -1, which no address inside the span can equal,
  // so a link into it counts as not pointing to a bank.
  if (sp.L != kDeadRun) return v == sp.L;
  bool hit = false;
  banks_in(s, sp.lo, sp.hi, [&](int L) {
    // Addresses rise along the run, so the scan stops at the first bank at or above v.
    hit = L == v;
    return L < v;
  });
  return hit;
}

inline int32_t relocated(Store& s, const Reloc& r, int32_t v, int rule) {
  // Follows a chain of dead banks until it reaches a live bank, an address outside the spans, or
  // 0. If a next link points to dead bank 500, whose own next link is 620, and 620 moves by -60,
  // the result is 560. The guard ends a chain that runs in a circle and gives 0.
  for (int guard = 0; guard < 1000000; ++guard) {
    if (v < r.lo || v >= r.hi) return v;
    const Span* sp = r.find(v);
    if (!sp) return v;
    if (sp->kind == 0) return v + sp->delta;
    if (sp->kind == 2) return 0;
    // A link that does not point exactly at a dead bank's address has no next or origin word to
    // follow, so it is cleared too.
    if (rule == kRef || rule == kUp || !dead_bank_at(s, r, *sp, v)) return 0;
    // These words must still hold their old values. relocate leaves the dead banks of collected
    // divisions unwritten, and collect moves memory only after relocate has finished.
    v = rule == kStruct ? s.base[v] : s.base[v + 2];
  }
  return 0;
}
// Every link of the live bank L.
// Word p takes its relocated value; true if it changed.
inline bool relocate_word(Store& s, const Reloc& r, int32_t& p, int rule) {
  if (p < r.lo || p >= r.hi) return false;  // most links: outside every span, not written
  const int32_t v = relocated(s, r, p, rule);
  const bool changed = v != p;
  p = v;
  return changed;
}
// Every link of the live bank L; true if one changed.
bool relocate_bank(Store& s, const Reloc& r, int L) {
  int32_t* w = s.base;
  int nl = w[L + 5], ns = w[L + 6];
  bool changed = false;
  // Links lie below L, the structural ones nearest to it. With NL = 5 and NS = 2, L-1 and L-2 are
  // structural and L-3 to L-5 are reference links. The results are joined with |= because a
  // short-circuiting || would skip the remaining words after the first change.
  for (int j = ns + 1; j <= nl; ++j) changed |= relocate_word(s, r, w[L - j], kRef);
  for (int j = 1; j <= ns; ++j) changed |= relocate_word(s, r, w[L - j], kStruct);
  changed |= relocate_word(s, r, w[L], kStruct);
  changed |= relocate_word(s, r, w[L + 1], kUp);
  changed |= relocate_word(s, r, w[L + 2], kOrigin);
  return changed;
}

// A relocation by one span: the links into [lo, hi) move by delta,
// whatever their kind (a moved bank or a moved window), or with kClear
// become 0 (a wiped division: every link into it goes, whatever its
// kind). One unsigned compare per link, and a count of the links changed
// instead of a flag per link; the words of a bank's links, next, up and
// origin lie side by side.
template <bool kClear>
uint32_t shift_links(Store& s, const Reloc& r, uint32_t skip, uint32_t collected) {
  const Span& sp = r.spans.front();
  const uint32_t lo = static_cast<uint32_t>(sp.lo);
  const uint32_t n = static_cast<uint32_t>(sp.hi) - lo;
  const int32_t delta = sp.delta;
  long moved = 0;
  auto shift = [&](int32_t& p) {
    // An address below lo wraps to a huge unsigned value and fails the compare as well. With lo =
    // 1000 and n = 200, 1100 gives 100 and is taken, while 900 and 0 wrap and are left alone.
    if (static_cast<uint32_t>(p) - lo < n) {
      if constexpr (kClear) p = 0;
      else p += delta;
      ++moved;
    }
  };
  int32_t* const w = s.base;
  for (LinkArea& la : s.areas) {
    if (la.flag && *la.flag == 0) continue;
    for (int32_t *p = la.links, *e = la.links + la.n; p < e; ++p) shift(*p);
  }
  // Takes in one pass both the permanent links and the links at the start of the working space,
  // which end before wsf. With a single live or wiped span, structural and reference links are
  // treated alike.
  for (int i = 1, e = s.wsf; i < e; ++i) shift(w[i]);
  for (int32_t* g : s.guards) shift(*g);
  // The links, next, up and origin of the live bank L: words L-NL..L+2,
  // looked at four at a time (the last four may take header words up to
  // L+5: a hit there only costs the word by word pass); a bank holding a
  // link into the span is then taken word by word.
  using V4 = uint32_t __attribute__((vector_size(16)));
  using M4 = int32_t __attribute__((vector_size(16)));
  const V4 vlo = {lo, lo, lo, lo}, vn = {n, n, n, n};
  auto bank = [&](int L) {
    int32_t* const b = w + L - w[L + 5];
    int32_t* const e = w + L + 3;
    M4 hit = {0, 0, 0, 0};
    for (int32_t* p = b; p < e; p += 4) {
      V4 x;
      // The links of a bank start at any word, so the four words are copied instead of being read
      // through a pointer that would promise 16-byte alignment.
      std::memcpy(&x, p, sizeof x);
      hit |= (x - vlo) < vn;
    }
    if ((hit[0] | hit[1]) | (hit[2] | hit[3]))
      for (int32_t* p = b; p < e; ++p) shift(*p);
  };
  uint32_t changed = 0;
  for (int k = 1; k <= kMaxDiv; ++k) {
    const Division& d = s.div[k];
    const uint32_t bit = 1u << (k - 1);
    if (!d.exists || (skip & bit)) continue;
    const long before = moved;
    if (collected & bit) {
      for (auto [a, b] : r.live) {
        // The live list holds the runs of all collected divisions, so each division picks its own
        // by start address. This works because d.first and d.end still hold the limits from before
        // the collection.
        if (a < d.first || a >= d.end) continue;
        for (int ln = a; ln < b;) {
          const int L = ln + (w[ln] & 0xFFFF) - 11;
          bank(L);
          ln = L + w[L + 7] + 9;
        }
      }
    } else {
      for (int ln = d.first, end = d.end; ln < end;) {
        const int noff = w[ln] & 0xFFFF;
        if (noff < 12) {  // short dead region
          ln += noff > 0 ? noff : 1;
          continue;
        }
        const int L = ln + noff - 11;
        if (!(w[L + 8] & kDropMask)) {
          bank(L);
        } else {
          // A dropped bank keeps just its next and origin words up to date, since a later
          // collection bridges structural and origin links through them. Its other links are no
          // longer followed.
          shift(w[L]);
          shift(w[L + 2]);
        }
        ln = L + w[L + 7] + 9;
      }
    }
    if (moved != before) changed |= bit;
  }
  return changed;
}
}  // namespace

// Updates links in link areas, fixed links, working space, guards and banks, and returns the mask
// of divisions in which a bank link changed. It must run before any contents move, as it walks
// banks at their old places. Divisions in skip are not walked; in those of collected just the runs
// in r.live are. Without exact the whole store is marked reshaped, even when there are no spans.
uint32_t relocate(Store& s, const Reloc& r, uint32_t skip, uint32_t collected, bool exact) {
  if (!exact) reshaped(s);
  uint32_t changed = 0;
  if (r.spans.empty()) return changed;
  ++s.nrelocs;
  // One span of a single kind needs no lookup and no bridging, so the faster pass gives the same
  // links. Setting relocate_by_spans forces the general path.
  if (r.spans.size() == 1 && !relocate_by_spans) {
    const Span& sp = r.spans.front();
    if (sp.kind == 0 && sp.delta != 0) return shift_links<false>(s, r, skip, collected);
    // a wiped division above address 0 (a link of 0 stays 0)
    if (sp.kind == 2 && sp.lo > 0) return shift_links<true>(s, r, skip, collected);
  }
  // The first ns links of an area are structural and get bridged over dead banks; the rest are
  // reference links and are cleared. An area whose flag word is 0 is left as it stands.
  for (LinkArea& la : s.areas) {
    if (la.flag && *la.flag == 0) continue;
    for (int i = 0; i < la.n; ++i)
      la.links[i] = relocated(s, r, la.links[i], i < la.ns ? kStruct : kRef);
  }
  for (int i = 1; i < s.lr; ++i) s.base[i] = relocated(s, r, s.base[i], kStruct);
  for (int i = s.lr; i < s.wsf; ++i) s.base[i] = relocated(s, r, s.base[i], kRef);
  // A guarded address is treated like a structural link: if its bank is dead it moves on to the
  // next live one in the chain, or to 0 at its end.
  for (int32_t* g : s.guards) *g = relocated(s, r, *g, kStruct);
  for (int k = 1; k <= kMaxDiv; ++k) {
    Division& d = s.div[k];
    const uint32_t bit = 1u << (k - 1);
    if (!d.exists || (skip & bit)) continue;
    bool coll = collected & bit;
    bool ch = false;
    if (coll) {
      // only the live banks; those of a run lie side by side
      for (auto [a, b] : r.live) {
        if (a < d.first || a >= d.end) continue;
        for (int ln = a; ln < b;) {
          int L = ln + (s.base[ln] & 0xFFFF) - 11;
          ch |= relocate_bank(s, r, L);
          ln = L + s.base[L + 7] + 9;
        }
      }
      if (ch) changed |= bit;
      continue;
    }
    int ln = d.first;
    while (ln < d.end) {
      int noff = s.base[ln] & 0xFFFF;
      if (noff < 12) {  // short dead region
        ln += noff > 0 ? noff : 1;
        continue;
      }
      int L = ln + noff - 11;
      int nd = s.base[L + 7];
      bool dead = s.base[L + 8] & kDropMask;
      if (!dead) {
        ch |= relocate_bank(s, r, L);
      } else if (!coll) {
        ch |= relocate_word(s, r, s.base[L], kStruct);
        ch |= relocate_word(s, r, s.base[L + 2], kOrigin);
      }
      ln = L + nd + 9;
    }
    if (ch) changed |= bit;
  }
  return changed;
}

void fill_dead(Store& s, int a, int n) {
  if (n <= 0) return;
  // Ten words are the least a bank takes, its first word plus L to L+8. Shorter gaps get one
  // header word holding their length, which the bank walks recognise as a value below 12 and step
  // over.
  if (n < 10) {
    s.base[a] = n | (n << 16) | kDropMask;
    return;
  }
  // A dummy dropped bank 'D' with no links.
  s.base[a] = 12;
  int L = a + 1;
  s.base[L] = 0;
  s.base[L + 1] = 0;
  s.base[L + 2] = 0;
  s.base[L + 3] = 0;
  s.base[L + 4] = fortran::hollerith("D");
  s.base[L + 5] = 0;
  s.base[L + 6] = 0;
  // The data length is chosen so that a walk lands exactly behind the gap: for n = 25 it is 15,
  // and (a + 1) + 15 + 9 = a + 25. The data words themselves are not written.
  s.base[L + 7] = n - 10;
  s.base[L + 8] = kDropMask;
}

// ---------------------------------------------------------------------------
// Garbage collection and wiping.

namespace {
// The count of dead words says the division holds no live bank; the
// checked build makes sure by walking it.
bool all_dead(const Store& s, const Division& d) {
#ifdef XTAVO_CHECKED
  bool live = false;
  // The walk ends at the first bank without the drop bit.
  banks_in(s, d.first, d.end, [&](int L) { return !(live = !(s.base[L + 8] & kDropMask)); });
  return !live;
#else
  (void)s;
  (void)d;
  return true;
#endif
}
}  // namespace

// Works in four steps: plan spans and moves at the old addresses, relocate all links, move the
// live runs, then set the new division limits. Addresses a caller holds in plain variables are
// stale afterwards; links in the store, in active areas and in guards are updated.
void collect(Store& s, uint32_t gmask, uint32_t wmask) {
  // A division named in both masks is wiped.
  gmask &= ~wmask;
  static Reloc r;  // tables kept between collections: no fresh pages each time
  // The vectors are moved out and back to keep their memory, while the limits and the listing flag
  // start afresh. As the tables are static, collect must not be entered again while it is running.
  r = Reloc{std::move(r.spans), INT_MAX, INT_MIN, std::move(r.live), std::move(r.dead_all), false};
  r.spans.clear();
  r.live.clear();
  struct Move {
    int src, dst, n;
  };
  static std::vector<Move> moves;
  moves.clear();
  // New limits are held back until the end, because relocate still needs the old ones to walk the
  // divisions.
  int newfirst[kMaxDiv + 1], newend[kMaxDiv + 1];
  for (int k = 1; k <= kMaxDiv; ++k) {
    Division& d = s.div[k];
    newfirst[k] = d.first;
    newend[k] = d.end;
    if (!d.exists) continue;
    uint32_t bit = 1u << (k - 1);
    if (wmask & bit) {
      // Kind 2 clears all links into the span without bridging, so the banks of a wiped division
      // need not be looked at.
      r.add({d.first, d.end, 0, 2, 0});
      // A reverse division fills its window from the top downwards, so it is emptied at its upper
      // end, a forward one at its lower end.
      if (d.reverse) newfirst[k] = d.end;
      else newend[k] = d.first;
      continue;
    }
    if (!(gmask & bit)) continue;
    // Outside the checked build the count in d.dead decides alone. Whoever drops banks or leaves
    // gaps must keep it exact, counting whole banks and short regions, or live banks would be
    // thrown away here.
    if (d.end > d.first && d.dead == d.end - d.first && all_dead(s, d)) {
      // Nothing live (every word counted dead): no walk, no move.
      r.add({d.first, d.end, 0, 1, kDeadAll});
      if (d.reverse) newfirst[k] = d.end;
      else newend[k] = d.first;
      d.dead = 0;
      ++d.ngarb;
      continue;
    }
    // Live runs and dead banks in address order, then their new places.
    struct Item {
      int a, b, L;
      bool dead;
      int n;  // pieces of dead material in a run
    };
    static std::vector<Item> items;
    items.clear();
    long long live = 0;
    int ln = d.first;
    while (ln < d.end) {
      int noff = s.base[ln] & 0xFFFF;
      int nxt, L = -1;
      bool dead;
      if (noff < 12) {
        nxt = ln + (noff > 0 ? noff : 1);
        dead = true;
      } else {
        L = ln + noff - 11;
        nxt = L + s.base[L + 7] + 9;
        dead = s.base[L + 8] & kDropMask;
      }
      // Live banks side by side are one run; so are up to kMaxDeadRun dead
      // pieces, whose banks links are bridged over are found by a scan.
      Item* back = items.empty() ? nullptr : &items.back();
      if (back && back->b == ln && !dead && !back->dead) {
        back->b = nxt;
      } else if (back && back->b == ln && dead && back->dead && back->n < kMaxDeadRun) {
        // The limit bounds the scan that dead_bank_at makes for a link into the run, while merging
        // keeps the span table short.
        back->b = nxt;
        back->L = kDeadRun;
        ++back->n;
      } else {
        items.push_back({ln, nxt, L, dead, 1});
      }
      if (!dead) live += nxt - ln;
      ln = nxt;
    }
    // Live material is packed against the fixed end: the start of a forward division, the end of a
    // reverse one. A reverse division [1000,1500) with 300 live words starts at 1200 afterwards.
    int dst = d.reverse ? d.end - static_cast<int>(live) : d.first;
    if (d.reverse) newfirst[k] = dst;
    for (const Item& it : items) {
      if (it.dead) {
        r.add({it.a, it.b, 0, 1, it.L});
        continue;
      }
      r.add({it.a, it.b, dst - it.a, 0, 0});
      // Runs that stay in place are listed too: add drops their span, but their banks may hold
      // links to banks that do move.
      r.live.emplace_back(it.a, it.b);
      if (dst != it.a) moves.push_back({it.a, dst, it.b - it.a});
      dst += it.b - it.a;
    }
    if (!d.reverse) newend[k] = dst;
    d.dead = 0;
    ++d.ngarb;
  }
  r.finish();
  // The collected and wiped divisions change shape, and those other ones
  // whose banks had a link into them relocated (a wipe clears such links).
  reshaped_mask(s, gmask | wmask | relocate(s, r, wmask, gmask, true));
  // Forward moves go down (in increasing order), reverse moves go up (in
  // decreasing order); moves of different divisions never overlap.
  auto by_src = [](const Move& a, const Move& b) { return a.src < b.src; };
  if (!std::is_sorted(moves.begin(), moves.end(), by_src)) std::sort(moves.begin(), moves.end(), by_src);
  // memmove copes with overlap inside one move; the order protects the other runs. If [100,150)
  // goes to 90 and [170,200) to 140, doing the second first would overwrite words 140 to 149 of
  // the first.
  for (const Move& m : moves)
    if (m.dst < m.src) std::memmove(&s.base[m.dst], &s.base[m.src], 4u * m.n);
  for (auto it = moves.rbegin(); it != moves.rend(); ++it)
    if (it->dst > it->src) std::memmove(&s.base[it->dst], &s.base[it->src], 4u * it->n);
  for (int k = 1; k <= kMaxDiv; ++k) {
    Division& d = s.div[k];
    if (!d.exists) continue;
    // The window limits lo and hi stay, so the freed words become room of the division.
    d.first = newfirst[k];
    d.end = newend[k];
    if (wmask & (1u << (k - 1))) {
      d.dead = 0;
      ++d.nwipe;
    }
  }
  ++s.ngarb;
}

// ---------------------------------------------------------------------------
// Space.

namespace {

// Moves divisions 2.. whose window starts below `limit` (and `self` when
// given) down by delta words, with their contents.
void shift_down(Store& s, int limit, int self, int delta) {
  Reloc r;
  std::vector<int> ks;
  for (int k = 2; k <= kMaxDiv; ++k) {
    Division& d = s.div[k];
    if (!d.exists) continue;
    // Division 2 lies below every other window, even when it is empty.
    if (k == 2 || d.lo < limit || k == self) ks.push_back(k);
  }
  // Only the contents need a span; the unused part of a window holds no banks.
  for (int k : ks) r.add({s.div[k].first, s.div[k].end, -delta, 0, 0});
  r.finish();
  relocate(s, r, 0, 0);
  // Moving down in ascending address order means that each division lands on words already vacated
  // or free.
  std::sort(ks.begin(), ks.end(), [&](int a, int b) { return s.div[a].first < s.div[b].first; });
  for (int k : ks) {
    Division& d = s.div[k];
    if (d.end > d.first) std::memmove(&s.base[d.first - delta], &s.base[d.first], 4u * (d.end - d.first));
    d.first -= delta;
    d.end -= delta;
    // The growing division moves its contents here but leaves its window to extend, which lowers
    // lo and keeps hi.
    if (k != self) {
      d.lo -= delta;
      d.hi -= delta;
    }
  }
}

// Extends the window of division k (3..20) by at least need words.
bool extend(Store& s, int k, int need) {
  Division& d = s.div[k];
  int size = d.hi - d.lo;
  // Windows grow into the gap below division 2, which must stay clear of the low reserve.
  int avail = s.div[2].first - reserve_low(s);
  // Asks for more than needed so that repeated small requests do not shift the store each time:
  // the window doubles, by at least 1000 and at most 1048576 words. With size 3000 and need 200 it
  // tries 3000, which is then cut to the division's maximum and the gap.
  int grow = std::max(need, std::min(std::max(size, 1000), 1 << 20));
  grow = std::min({grow, d.nwmax - size, avail});
  // Tested before anything is moved, so a refusal leaves the store unchanged.
  if (grow < need) return false;
  int oldlo = d.lo;
  // A reverse division gains room below its contents, which stay where they are, so 0 is passed.
  // The contents of a forward division must go down with the new lower limit to gain room above
  // them.
  shift_down(s, oldlo, d.reverse ? 0 : k, grow);
  d.lo = oldlo - grow;
  if (!d.reverse) d.hi = d.hi;  // the contents moved down with the window
  return true;
}
}  // namespace

// Tries the cheapest means first: existing room, then collecting the division itself, then
// widening its window or collecting its neighbours. Banks may have moved even if the result is
// false, so callers must refresh plain addresses after any call.
bool ensure_room(Store& s, int k, int nw) {
  if (nw < 0) return false;
  if (room(s, k) >= nw) return true;
  Division& d = s.div[k];
  if (d.dead > 0) {
    collect(s, 1u << (k - 1), 0);
    if (room(s, k) >= nw) return true;
  }
  if (k >= 3) {
    if (extend(s, k, nw - room(s, k))) return true;
    // Collecting divisions 1 and 2 widens the gap between them, from which other windows grow, so
    // a second attempt may succeed.
    uint32_t m = (s.div[1].dead > 0 ? 1u : 0u) | (s.div[2].dead > 0 ? 2u : 0u);
    if (m) {
      collect(s, m, 0);
      if (extend(s, k, nw - room(s, k))) return true;
    }
    return false;
  }
  // Divisions 1 and 2 grow towards each other in one gap, so garbage in either limits both.
  int other = k == 1 ? 2 : 1;
  if (s.div[other].dead > 0) {
    collect(s, 1u << (other - 1), 0);
    if (room(s, k) >= nw) return true;
  }
  return false;
}

// ---------------------------------------------------------------------------

int resolve_div(Store& s, int ixdiv, const char* routine) {
  // Gives one division number. Number 24 means the system division wherever it now sits, while the
  // classes 21 to 23 end in fatal because they may stand for several divisions. 0 is returned as
  // it is, and MZNEED and MZINQD then take division 2.
  uint32_t u = static_cast<uint32_t>(ixdiv);
  if (u & (1u << 30)) {
    int q[1] = {ixdiv};
    fatal(routine, "compound division index not allowed here", 1, q);
  }
  int j = u & 0xFFFFFF;
  if (j == 24) return s.sysdiv;
  if (j > kMaxDiv || (j > 0 && !s.div[j].exists)) {
    int q[1] = {ixdiv};
    fatal(routine, "division index does not designate an existing division", 1, q);
  }
  return j;
}

}  // namespace zebra::detail

using namespace zebra::detail;

namespace {
bool opt_has(std::string_view opt, char c) {
  // c must be a capital letter; its small form is accepted as well.
  for (char o : opt)
    if (o == c || o == c + ('a' - 'A')) return true;
  return false;
}
}  // namespace

// ---------------------------------------------------------------------------

namespace zebra {
void reset_all() {
  // This clears the bookkeeping, not the memory the stores were laid over.
  for (int n = 0; n < kMaxStores; ++n) store(n) = Store{};
  QUEST.clear();
  ZSTATE.clear();
  ZTELLC.clear();
  ZLIMIT.clear();
}
XTAVO_JOB_RESET(reset_all, kStore)
}  // namespace zebra

// A negative LIST is passed on as a two-word list, so MZEBRA(-3) sets log level -2. Other values
// give an empty list and thus the defaults. Unlike the array form, this one also clears the shared
// state in reset_all first.
void MZEBRA(int LIST) {
  int32_t l[2] = {0, 0};
  if (LIST < 0) l[0] = 2, l[1] = LIST;
  zebra::reset_all();
  MZEBRA(l);
}

void MZEBRA(const int32_t* LIST) {
  // The I/O characteristics stay (MZFORM): their io words are kept by the
  // routines that defined them.
  for (int n = 0; n < kMaxStores; ++n) store(n) = Store{};
  ZSTATE.R(zstate::QVERSN) = 3.79f;
  ZSTATE.I(zstate::NQPHAS) = 0;
  ZSTATE.I(zstate::NQERR) = 0;
  ZUNIT.I(zunit::IQREAD) = 5;
  ZUNIT.I(zunit::IQPRNT) = 6;
  ZUNIT.I(zunit::IQPR2) = 6;
  ZUNIT.I(zunit::IQLOG) = 6;
  // LIST[0] counts the words of the list including itself, so LIST[1] is read from a count of 2
  // on. A null list takes the defaults.
  int n = LIST ? LIST[0] : 0;
  int logl = 0;
  if (n >= 2) {
    int v = LIST[1];
    if (v == -1) logl = 0;
    else if (v == -2 || v == -3) logl = -2;
    else logl = v;
  }
  if (n >= 3 && LIST[2] > 0) ZUNIT.I(zunit::IQLOG) = LIST[2];
  if (n >= 4 && LIST[3] > 0) ZUNIT.I(zunit::IQPRNT) = ZUNIT.I(zunit::IQPR2) = LIST[3];
  // Kept in store 0 until MZSTOR reads it, as the level for stores created later.
  store(0).logl = logl;
  int id = 0, it = 0;
  DATIME(id, it);
  ZDATIM.I(1) = id;
  ZDATIM.I(2) = it;
}

void MZVERS() { IQUEST(1) = 37900; }

void MZSTOR(int32_t& IXSTOR, std::string_view NAME, std::string_view OPT, int32_t& FENCE,
            int32_t& LQ1, int32_t& LQR, int32_t& LQW, int32_t& LQLIM2, int32_t& LQLAST) {
  int n = 0;
  while (n < kMaxStores && store(n).exists) ++n;
  if (n == kMaxStores) fatal("MZSTOR", "more than 16 stores");
  // One word before LQ1, so that base[1] is LQ1 and addresses count from 1. All the limits are
  // distances from here, so the arguments must lie in one contiguous piece of storage.
  int32_t* base = &LQ1 - 1;
  std::ptrdiff_t fence = &LQ1 - &FENCE;
  std::ptrdiff_t lr = &LQR - base, lw = &LQW - base, lim2 = &LQLIM2 - base, last = &LQLAST - base;
  int q[5] = {static_cast<int>(fence), static_cast<int>(lr), static_cast<int>(lw),
              static_cast<int>(lim2), static_cast<int>(last)};
  if (fence < 1 || fence > 1000) fatal("MZSTOR", "fence must be 1 to 1000 words", 5, q);
  int minres = n == 0 ? 164 : 40;
  if (lr < 1 || lw < lr || last - lw + 1 < 2000 || lim2 < lw + minres || lim2 > last)
    fatal("MZSTOR", "bad store limits", 5, q);
  for (int k = 0; k < n; ++k) {
    Store& o = store(k);
    // Both ranges include their last word and the fence below; they are apart only if one ends
    // before the other begins.
    if (o.exists && !(base + last < o.base - o.fence + 1 || base - fence + 1 > o.base + o.last))
      fatal("MZSTOR", "store overlaps store " + std::to_string(k), 5, q);
  }
  // Read before the store is reset below, which would lose the level left in store 0.
  int logl = store(n).logl;
  if (n > 0) logl = store(0).logl;
  Store& s = store(n);
  s = Store{};
  s.exists = true;
  s.name = std::string(fortran::trim(NAME));
  s.base = base;
  s.fence = static_cast<int>(fence);
  s.lr = static_cast<int>(lr);
  s.lw = static_cast<int>(lw);
  s.lim2 = static_cast<int>(lim2);
  s.last = static_cast<int>(last);
  s.logl = logl;
  // The fence is the words just below address 1: for a fence of 22 words, base[-21] to base[0].
  for (int i = 1 - s.fence; i <= 0; ++i) base[i] = kIqnil;
  for (int i = 1; i < s.lw; ++i) base[i] = 0;
  s.wsf = s.lw;
  s.wsl = s.lw - 1;
  Division& d1 = s.div[1];
  d1.exists = true;
  d1.name = "QDIV1";
  d1.kind = kShort;
  // Division 1 starts empty behind the working space and grows upwards; division 2 starts empty at
  // the top and grows downwards. The free words between them are shared.
  d1.lo = d1.first = d1.end = s.lw;
  d1.hi = s.last + 1;
  d1.nwmax = s.last - s.lw + 1;
  Division& sy = s.div[kMaxDiv];
  sy.exists = true;
  sy.name = "SYSTEM";
  sy.kind = kSystem;
  sy.reverse = true;
  // The system division begins with a window of no words at the very top; extend can widen it
  // later.
  sy.lo = sy.hi = sy.first = sy.end = s.last + 1;
  sy.nwmax = s.last - s.lw + 1;
  Division& d2 = s.div[2];
  d2.exists = true;
  d2.name = "QDIV2";
  d2.kind = kShort;
  d2.reverse = true;
  d2.lo = d2.hi = d2.first = d2.end = s.last + 1;
  d2.nwmax = s.last - s.lw + 1;
  // Twenty set bits, one for each possible division, so divisions created later are covered as
  // well.
  d1.xref = d2.xref = 0xFFFFFu;
  s.sysdiv = kMaxDiv;
  reshaped(s);
  IXSTOR = s.index();
  if (!opt_has(OPT, 'Q') && s.logl >= 0)
    print_line(" MZSTOR.  Store " + std::to_string(n) + " " + s.name + " initialised, " +
               std::to_string(s.last) + " words");
}

void MZDIV(int IXSTOR, int32_t& IXDIV, std::string_view NAME, int NW, int NWMAX,
           std::string_view OPT) {
  Store& s = store_of(IXSTOR, "MZDIV");
  bool lng = opt_has(OPT, 'L'), pkg = opt_has(OPT, 'P');
  int nwmax = std::max(NW, NWMAX);
  int q[2] = {NW, NWMAX};
  if (NW < 100) fatal("MZDIV", "division size below 100 words", 2, q);
  int nshort = 0, nlong = 0;
  for (int k = 3; k <= kMaxDiv; ++k)
    if (s.div[k].exists) (s.div[k].kind == kShort ? nshort : nlong)++;
  // The system division is counted in nlong. The 3 stands for divisions 1 and 2 and the new one,
  // so 17 present divisions still allow one more, making 20.
  if (nshort + nlong + 3 > kMaxDiv) fatal("MZDIV", "more than 20 divisions", 2, q);
  int avail = s.div[2].first - std::max(s.div[1].end, s.lim2);
  if (NW > avail) fatal("MZDIV", "not enough space in the store for the division", 2, q);
  int num;
  Division& sy = s.div[s.sysdiv];
  int p;
  if (lng || pkg) {
    // A long or package division takes the number and the upper edge of the system division, which
    // moves one number and NW words down. The first one created becomes 20 and the system division
    // 19.
    num = s.sysdiv;
    p = sy.hi;
    // The system division takes the next lower number.
    s.div[s.sysdiv - 1] = sy;
    // Cleared after the copy, otherwise the loops below would meet the system division twice and
    // move it twice.
    s.div[s.sysdiv] = Division{};
    --s.sysdiv;
  } else {
    num = 3;
    while (s.div[num].exists) ++num;
    p = s.div[s.sysdiv].lo;
  }
  // Make room at p: division 2 and every window below p move down.
  {
    Reloc r;
    std::vector<int> ks;
    for (int k = 2; k <= kMaxDiv; ++k) {
      Division& d = s.div[k];
      if (!d.exists) continue;
      // The system division is named explicitly because its window may be empty, with lo equal to
      // p, and would then fail the test for lying below p.
      if (k == 2 || d.lo < p || (k == s.sysdiv && (lng || pkg))) ks.push_back(k);
    }
    for (int k : ks) r.add({s.div[k].first, s.div[k].end, -NW, 0, 0});
    r.finish();
    // Links are changed while the banks are still at their old places, then the contents follow in
    // ascending order so that none is overwritten.
    relocate(s, r, 0, 0);
    std::sort(ks.begin(), ks.end(), [&](int a, int b) { return s.div[a].first < s.div[b].first; });
    for (int k : ks) {
      Division& d = s.div[k];
      if (d.end > d.first) std::memmove(&s.base[d.first - NW], &s.base[d.first], 4u * (d.end - d.first));
      d.first -= NW;
      d.end -= NW;
      d.lo -= NW;
      d.hi -= NW;
    }
  }
  Division& d = s.div[num];
  d = Division{};
  reshaped(s);
  d.exists = true;
  d.name = std::string(fortran::trim(NAME));
  d.kind = pkg ? kPackage : (lng ? kLong : kShort);
  bool rev = opt_has(OPT, 'R');
  if (opt_has(OPT, 'M')) {
    // Match the mode of the neighbour.
    rev = lng ? true : s.div[num - 1].reverse;
  }
  d.reverse = rev;
  d.lo = p - NW;
  d.hi = p;
  // The new division is empty, placed at the end of its window from which it will grow.
  d.first = d.end = rev ? d.hi : d.lo;
  d.nwmax = nwmax;
  if (pkg || opt_has(OPT, 'C')) d.xref = 0;
  else {
    for (int k = 1; k <= kMaxDiv; ++k)
      if (s.div[k].exists && s.div[k].kind != kPackage && s.div[k].kind != kSystem) d.xref |= 1u << (k - 1);
    // Divisions with an empty mask are passed over, so one declared with C or cleared by MZXREF
    // does not gain a reference to the newcomer.
    for (int k = 1; k <= kMaxDiv; ++k)
      if (k != num && s.div[k].exists && s.div[k].kind != kSystem && s.div[k].kind != kPackage &&
          s.div[k].xref != 0)
        s.div[k].xref |= 1u << (num - 1);
  }
  IXDIV = IXSTOR | num;
  if (s.logl >= 1)
    print_line(" MZDIV.  Division " + std::to_string(num) + " " + d.name + " initialised, " +
               std::to_string(NW) + " words");
}

void MZLOGL(int IXSTOR, int LOGL) { store_of(IXSTOR, "MZLOGL").logl = LOGL; }

namespace {
void declare_area(Store& s, std::string_view name, int32_t* flag, int32_t* first, int32_t* lref,
                  int32_t* lrefl, const char* routine) {
  int n, ns;
  // LREFL before LREF, or both on the first word, means that all links up to LREF are structural.
  // Otherwise the reference links run from LREF to LREFL: with LREF on word 4 and LREFL on word
  // 10, ns = 3 and n = 10.
  if (lrefl < lref || (lref == first && lrefl == first)) {
    n = static_cast<int>(lref - first) + 1;
    ns = n;
  } else {
    ns = static_cast<int>(lref - first);
    n = static_cast<int>(lrefl - first) + 1;
  }
  if (n < 1 || n > 100000 || ns < 0) {
    int q[2] = {n, ns};
    fatal(routine, "bad link area limits", 2, q);
  }
  // Declaring an area again at the same address replaces its entry. Two entries would relocate
  // each link twice.
  for (LinkArea& la : s.areas)
    if (la.links == first) {
      la.name = std::string(fortran::trim(name));
      la.n = n;
      la.ns = ns;
      la.flag = flag;
      std::fill(first, first + n, 0);
      return;
    }
  s.areas.push_back({std::string(fortran::trim(name)), first, n, ns, flag});
  std::fill(first, first + n, 0);
}
}  // namespace

void MZLINK(int IXSTOR, std::string_view NAME, int32_t& LAREA, int32_t& LREF, int32_t& LREFL) {
  Store& s = store_of(IXSTOR, "MZLINK");
  declare_area(s, NAME, nullptr, &LAREA, &LREF, &LREFL, "MZLINK");
}

void MZLINT(int IXSTOR, std::string_view NAME, int32_t& LAREA, int32_t& LREF, int32_t& LREFL) {
  Store& s = store_of(IXSTOR, "MZLINT");
  int32_t* a = &LAREA;
  int32_t* lref = &LREF;
  int32_t* lrefl = &LREFL;
  // The links start after two control words. While the first of them is 0, relocation passes the
  // area by, so links left in it go stale and must not be used again.
  declare_area(s, NAME, a, a + 2, lref, lrefl, "MZLINT");
  a[0] = 1;
  a[1] = static_cast<int32_t>(s.areas.size());
}

void MZWORK(int IXSTOR, int32_t& DFIRST, int32_t& DLAST, int IFLAG) {
  Store& s = store_of(IXSTOR, "MZWORK");
  int df = s.wsf, dl = s.wsl;
  // The distance is clamped before it becomes an int, so a variable far from the store fails the
  // limit test below instead of wrapping into a plausible address.
  int f = static_cast<int>(std::max<std::ptrdiff_t>(INT_MIN / 2, std::min<std::ptrdiff_t>(INT_MAX / 2, &DFIRST - s.base)));
  int l = static_cast<int>(std::max<std::ptrdiff_t>(INT_MIN / 2, std::min<std::ptrdiff_t>(INT_MAX / 2, &DLAST - s.base)));
  // Flags 0 and 1 set both limits, 2 just the last word, 3 and 4 just the first data word; other
  // values make the working space empty again.
  switch (IFLAG) {
    case 0: case 1: df = f; dl = l; break;
    case 2: dl = l; break;
    case 3: case 4: df = f; break;
    default: df = s.lw; dl = s.lw - 1; break;
  }
  int q[3] = {df, dl, IFLAG};
  if (df < s.lw || dl < df - 1 || dl >= s.div[2].first || dl >= s.lim2 ||
      (IFLAG >= 3 && dl >= s.div[1].lo))
    fatal("MZWORK", "working space limits outside the store's working area", 3, q);
  if (IFLAG <= 2 && dl + 1 != s.div[1].lo) {
    // Division 1 follows the working space: it is emptied, links into it cleared.
    Division& d1 = s.div[1];
    // The wipe must come before the limits change, since collect finds the banks of division 1,
    // and the links to clear, through the old d1 and wsf.
    if (d1.end > d1.first) collect(s, 0, 1u);
    d1.lo = d1.first = d1.end = dl + 1;
  }
  int oldn = s.wsf - s.lw;
  int newn = df - s.lw;
  // Flags 1, 2 and 4 keep the links present in both the old and the new working space. With lw =
  // 100, old wsf = 110 and new df = 120, ten links stay and words 110 to 119 are zeroed; otherwise
  // words 100 to 119 are.
  int keep = (IFLAG == 1 || IFLAG == 2 || IFLAG == 4) ? std::min(oldn, newn) : 0;
  for (int i = s.lw + keep; i < df; ++i) s.base[i] = 0;
  s.wsf = df;
  s.wsl = dl;
}

void MZXREF(int IXFROM, int IXTO, std::string_view OPT) {
  Store& s = store_of(IXFROM, "MZXREF");
  uint32_t from = div_mask(s, IXFROM);
  uint32_t to = div_mask(s, IXTO);
  for (int k = 1; k <= kMaxDiv; ++k) {
    if (!(from & (1u << (k - 1)))) continue;
    Division& d = s.div[k];
    // C clears first and then adds, so alone it acts like the default, which replaces the mask. A
    // adds to it and R removes from it; R wins over A.
    if (opt_has(OPT, 'C')) d.xref = 0;
    if (opt_has(OPT, 'R')) d.xref &= ~to;
    else if (opt_has(OPT, 'A') || opt_has(OPT, 'C')) d.xref |= to;
    else d.xref = to;
  }
}

int MZIXCO(int IX1, int IX2, int IX3, int IX4) {
  int ix[4] = {IX1, IX2, IX3, IX4};
  uint32_t r = 0;
  int st = -1;
  for (int v : ix) {
    // The first 0 ends the list, so later arguments are ignored.
    if (v == 0) break;
    uint32_t u = static_cast<uint32_t>(v);
    int sn = (u >> 26) & 0xF;
    if (st >= 0 && sn != st) {
      int q[2] = {IX1, v};
      fatal("MZIXCO", "division indices of different stores", 2, q);
    }
    st = sn;
    // A compound argument brings its whole mask, a single one its own bit; class numbers 21 to 24
    // stay as bits 20 to 23 for div_mask to expand. Divisions 3 and 5 of store 0 give 0x40000014.
    if (u & (1u << 30)) r |= u & 0xFFFFFF;
    else if ((u & 0xFFFFFF) >= 1 && (u & 0xFFFFFF) <= 24) r |= 1u << ((u & 0xFFFFFF) - 1);
  }
  if (st < 0) return 0;
  return static_cast<int>(r | (1u << 30) | (static_cast<uint32_t>(st) << 26));
}

void MZEND() {
  for (int n = 0; n < kMaxStores; ++n) {
    Store& s = store(n);
    if (!s.exists || s.logl < 0) continue;
    print_line(" MZEND.  Store " + std::to_string(n) + " " + s.name + ": " + std::to_string(s.ngarb) +
               " garbage collections/wipes");
  }
}

void MZWIPE(int IXWIPE) {
  int ix = IXWIPE;
  uint32_t u = static_cast<uint32_t>(ix);
  // An index naming just a store is taken as class 21, all its short divisions, which include 1
  // and 2.
  if ((u & 0xFFFFFF) == 0 && !(u & (1u << 30))) ix = IXWIPE | 21;
  Store& s = store_of(ix, "MZWIPE");
  uint32_t m = div_mask(s, ix);
  if (m) collect(s, 0, m);
}

void MZGARB(int IXGARB, int IXWIPE) {
  // Either index may be 0, and the store is taken from the first one given.
  int ixs = IXGARB ? IXGARB : IXWIPE;
  Store& s = store_of(ixs, "MZGARB");
  uint32_t g = IXGARB ? div_mask(s, IXGARB) : 0;
  uint32_t w = IXWIPE ? div_mask(s, IXWIPE) : 0;
  if (IXGARB && IXWIPE && find_store(IXWIPE) != &s)
    fatal("MZGARB", "divisions of different stores");
  if (g | w) collect(s, g, w);
}

void MZNEED(int IXDIV, int NEED, std::string_view OPT) {
  Store& s = store_of(IXDIV, "MZNEED");
  int k = resolve_div(s, IXDIV, "MZNEED");
  if (k <= 0) k = 2;
  int fr = room(s, k);
  Division& d = s.div[k];
  // Adds what the window could still gain, limited by the division's maximum and the gap above the
  // low reserve. The window is not widened here; the figure is a forecast.
  if (k >= 3) fr += std::max(0, std::min(d.nwmax - (d.hi - d.lo), s.div[2].first - std::max(s.div[1].end, s.lim2)));
  if (fr < NEED && opt_has(OPT, 'G') && d.dead > 0) {
    collect(s, 1u << (k - 1), 0);
    fr = room(s, k);
    if (k >= 3) fr += std::max(0, std::min(d.nwmax - (d.hi - d.lo), s.div[2].first - std::max(s.div[1].end, s.lim2)));
  }
  // Negative when the need cannot be met: 500 words free against a need of 800 gives -300.
  IQUEST(11) = fr - NEED;
  IQUEST(12) = d.end - d.first;
  IQUEST(13) = k >= 3 ? d.nwmax : fr + (d.end - d.first);
}

void MZINQS(int IXSTOR) {
  Store& s = store_of(IXSTOR, "MZINQS");
  for (int i = 1; i <= 17; ++i) IQUEST(i) = 0;
  IQUEST(1) = s.index() >> 26;
  IQUEST(2) = fortran::hollerith(s.name.substr(0, 4));
  // The name is returned four characters to a word, so characters after the eighth are lost.
  IQUEST(3) = fortran::hollerith(s.name.size() > 4 ? s.name.substr(4, 4) : "");
  IQUEST(4) = s.fence;
  IQUEST(5) = s.lr;      // first reference link
  IQUEST(6) = s.lw;      // first word of the working space
  IQUEST(7) = s.wsf;     // first data word of the working space
  IQUEST(8) = s.wsl;
  IQUEST(9) = s.lim2;
  IQUEST(10) = s.last;
  int nd = 0;
  for (int k = 1; k <= kMaxDiv; ++k) nd += s.div[k].exists;
  IQUEST(11) = nd;
  IQUEST(12) = static_cast<int>(s.ngarb);
  // The free words between divisions 1 and 2, not counting the part below lim2 that is held in
  // reserve.
  IQUEST(13) = s.div[2].first - std::max(s.div[1].end, s.lim2);
  IQUEST(14) = static_cast<int>(s.areas.size());
  IQUEST(15) = s.logl;
  IQUEST(16) = s.sysdiv;
  IQUEST(17) = s.div[1].lo;
}

void MZINQD(int IXDIV) {
  Store& s = store_of(IXDIV, "MZINQD");
  int k = resolve_div(s, IXDIV, "MZINQD");
  // An index without a division number is answered for division 2, as in MZNEED.
  if (k <= 0) k = 2;
  Division& d = s.div[k];
  for (int i = 1; i <= 10; ++i) IQUEST(i) = 0;
  IQUEST(1) = d.first;
  IQUEST(2) = d.end;
  IQUEST(3) = d.end - d.first;
  IQUEST(4) = room(s, k);
  IQUEST(5) = d.nwmax;
  IQUEST(6) = d.reverse ? 1 : 0;
  IQUEST(7) = d.kind == kPackage ? 4 : d.kind;
  IQUEST(8) = fortran::hollerith(d.name.substr(0, 4));
  IQUEST(9) = fortran::hollerith(d.name.size() > 4 ? d.name.substr(4, 4) : "");
  IQUEST(10) = static_cast<int>(d.xref);
}
