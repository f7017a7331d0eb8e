// Structure routines: searches along linear structures and divisions,
// counting, moving, sorting, reversing and compacting linear structures.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "zebra/detail/mz_internal.hpp"

using namespace zebra::detail;

namespace {

// Routines that walk, count, reorder or re-hang chains of banks in a store, where word l of a bank
// holds the next bank, l+1 the bank above, l+2 the address of the word pointing to it, and l+8 the
// status word with data behind it. Simple searches follow the next links directly, while counting,
// sorting, reversing and compacting first list the chain with chain_of, and the last three rewrite
// it through relink. Searches by division run through memory from bank to bank instead. kGuard
// bounds the walks along links, so a looping chain still ends.
constexpr int kGuard = 50000000;

// A bank address whose header (through word l+8) lies inside the store.
inline bool readable(Store& s, int l) { return l > 0 && l + 8 <= s.last; }
// Words l+jw+8 .. l+jw+7+nw of a bank lie inside the store.
inline bool in_store(Store& s, int l, int jw, int nw = 1) {
  // The sum is taken in 64 bits so that a wild l or jw cannot wrap round and pass the test. Store
  // addresses may go below 1, down to 1 - fence.
  long long a = static_cast<long long>(l) + jw + 8;
  return a >= 1 - s.fence && a + std::max(nw, 1) - 1 <= s.last;
}

// Lists the banks from l on in chain order. The walk ends at a zero link, at an address with no
// readable header or on return to the first bank, so the result is empty when l is 0 or
// unreadable.
std::vector<int> chain_of(Store& s, int l) {
  std::vector<int> v;
  for (int g = 0; l != 0 && readable(s, l) && g < kGuard; ++g, l = s.base[l]) {
    if (!v.empty() && l == v.front()) break;  // circular
    v.push_back(l);
  }
  return v;
}

// The word at address o gets newfirst where it held oldfirst.
void set_head(Store& s, int o, int oldfirst, int newfirst) {
  // An origin of 0 means that no word supports the chain. The comparison below keeps a supporting
  // word that has since been given another value.
  if (o == 0) return;
  int32_t* p = word_at(s, o);
  if (p && *p == oldfirst) *p = newfirst;
}

// Re-chains banks in the given order behind the supporting word o.
void relink(Store& s, int o, int oldfirst, const std::vector<int>& banks) {
  // The banks listed may be fewer than the chain had; those left out keep their own words. With o
  // = 5 and banks 30, 10, 20, the next links become 10, 20, 0 and the origins (words 32, 12, 22)
  // become 5, 30, 10.
  const size_t n = banks.size();
  // A chain already in this order (a sort of a sorted chain) keeps every
  // word, and so its shape.
  bool same = true;
  if (const int32_t* p = o != 0 ? word_at(s, o) : nullptr; p && *p == oldfirst)
    same = (n == 0 ? 0 : banks.front()) == oldfirst;
  for (size_t i = 0; same && i < n; ++i)
    same = s.base[banks[i]] == (i + 1 < n ? banks[i + 1] : 0) && s.base[banks[i] + 2] == (i == 0 ? o : banks[i - 1]);
  if (same) return;
  // The shape of the divisions holding the banks and the supporting word.
  uint32_t mask = div_bit(s, o);
  for (int b : banks) mask |= div_bit(s, b);
  // Counted only once a change is certain, so searches that keep an answer by the shape count are
  // not made to start again by a sort that moves nothing.
  reshaped_mask(s, mask);
  set_head(s, o, oldfirst, banks.empty() ? 0 : banks.front());
  for (size_t i = 0; i < banks.size(); ++i) {
    s.base[banks[i]] = i + 1 < banks.size() ? banks[i + 1] : 0;
    s.base[banks[i] + 2] = i == 0 ? o : banks[i - 1];
  }
}

// The first character sits in the low byte, so the bytes are reversed to make it weigh most: "AB
// " is 0x20204241 and becomes 0x41422020. Unsigned comparison then follows the characters from
// left to right.
uint32_t hkey(int32_t w) {  // Hollerith word as a comparable string key
  uint32_t u = static_cast<uint32_t>(w);
  return ((u & 0xFF) << 24) | ((u & 0xFF00) << 8) | ((u >> 8) & 0xFF00) | (u >> 24);
}

template <class Less>
void sort_chain(int IXSTOR, int32_t& LLS, const char* routine, Less less) {
  Store& s = store_of(IXSTOR, routine);
  int first = LLS;
  if (first == 0) return;
  if (!live_ok(s, first)) {
    int q[1] = {first};
    fatal(routine, "not a live bank at the head of the linear structure", 1, q);
  }
  // The whole chain is checked before relink writes a word, so a bad bank is reported with the
  // links as they were.
  std::vector<int> v = chain_of(s, first);
  for (int b : v)
    if (!live_ok(s, b)) {
      int q[1] = {b};
      fatal(routine, "the linear structure holds a word that is not a live bank", 1, q);
    }
  // The origin must be read before the sort is written back, since the head bank may end up
  // elsewhere in the chain and have this word replaced.
  int o = s.base[first + 2];
  // Stable, so banks with equal keys keep their order in the chain.
  std::stable_sort(v.begin(), v.end(), less);
  relink(s, o, first, v);
  LLS = v.front();
}

// Gives the address where a scan of division k begins: its first word for lgo = 0, otherwise the
// word behind bank lgo, so a caller goes on by handing back the last bank found. -1 means lgo is
// no bank of that division, and callers then find nothing.
int scan_from(Store& s, int k, int lgo) {
  Division& d = s.div[k];
  if (lgo == 0) return d.first;
  if (!bank_ok(s, lgo) || div_at(s, lgo) != k) return -1;
  return b_end(s, lgo);
}

// Gives the 6-bit code of a character: A to Z are 1 to 26, 0 to 9 are 27 to 36, and the table
// gives 37 to 63. The codes must stay the positions in the string of ZITOH, or the two conversions
// no longer match.
int code_of(char c) {
  if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 32);
  if (c >= 'A' && c <= 'Z') return c - 'A' + 1;
  if (c >= '0' && c <= '9') return c - '0' + 27;
  static const char* tab = "+-*/()$= ,.#'!:\"_]&@?[><\\^;";
  static const int codes[] = {37, 38, 39, 40, 41, 42, 43, 44, 45, 46, 47, 48, 49, 50,
                              51, 52, 53, 54, 55, 56, 57, 58, 59, 60, 61, 62, 63};
  for (int i = 0; tab[i]; ++i)
    if (tab[i] == c) return codes[i];
  // Characters without a code of their own share one: | with /, { and } with the parentheses, %
  // with the colon, and anything else becomes a question mark.
  if (c == '|') return 40;
  if (c == '{') return 41;
  if (c == '}') return 42;
  if (c == '%') return 51;
  return 57;
}

}  // namespace

// JW = 0 compares the status word, JW = 1 the first data word. Banks whose word JW falls outside
// the store are passed over, not taken as the end.
int LZFIND(int IXSTOR, int LLS, int IT, int JW) {
  Store& s = store_of(IXSTOR, "LZFIND");
  for (int l = LLS, g = 0; l != 0 && readable(s, l) && g < kGuard; l = s.base[l], ++g)
    if (in_store(s, l, JW) && s.base[l + JW + 8] == IT) return l;
  return 0;
}

int LZLONG(int IXSTOR, int LLS, int NW, const int32_t* ITV, int JW) {
  Store& s = store_of(IXSTOR, "LZLONG");
  // The words are compared bit for bit. With NW of 0 or less nothing is compared, and the first
  // bank whose word JW lies in the store matches.
  for (int l = LLS, g = 0; l != 0 && readable(s, l) && g < kGuard; l = s.base[l], ++g)
    if (in_store(s, l, JW, NW) && std::memcmp(&s.base[l + JW + 8], ITV, 4u * std::max(NW, 0)) == 0) return l;
  return 0;
}

int LZFVAL(int IXSTOR, int LLS, float VAL, float TOL, int JW) {
  Store& s = store_of(IXSTOR, "LZFVAL");
  // Both ends of the tolerance count as a match; a negative TOL matches nothing.
  for (int l = LLS, g = 0; l != 0 && readable(s, l) && g < kGuard; l = s.base[l], ++g)
    if (in_store(s, l, JW) && std::fabs(fortran::as_real(s.base[l + JW + 8]) - VAL) <= TOL) return l;
  return 0;
}

int LZBYT(int IXSTOR, int LLS, int IT, int JBIT, int NBITS) {
  Store& s = store_of(IXSTOR, "LZBYT");
  // A shift by 32 is undefined in C++, hence the separate full mask. JBIT counts from 1 at the
  // lowest bit and IT is given right-justified: status 0x50 with JBIT = 5 and NBITS = 3 gives 5.
  uint32_t mask = NBITS >= 32 ? 0xFFFFFFFFu : ((1u << NBITS) - 1u);
  for (int l = LLS, g = 0; l != 0 && readable(s, l) && g < kGuard; l = s.base[l], ++g)
    if (((static_cast<uint32_t>(s.base[l + 8]) >> (JBIT - 1)) & mask) == static_cast<uint32_t>(IT))
      return l;
  return 0;
}

int LZLAST(int IXSTOR, int LLS) {
  Store& s = store_of(IXSTOR, "LZLAST");
  std::vector<int> v = chain_of(s, LLS);
  return v.empty() ? 0 : v.back();
}

int LZHEAD(int IXSTOR, int LGO) {
  Store& s = store_of(IXSTOR, "LZHEAD");
  IQUEST(1) = IQUEST(2) = IQUEST(3) = 0;
  if (LGO == 0 || !live_ok(s, LGO)) {
    IQUEST(3) = LGO == 0 ? 1 : 2;
    return 0;
  }
  int l = LGO;
  for (int g = 0; g < kGuard; ++g) {
    // If the origin is a bank whose next link leads back here, it is the previous bank and the
    // climb goes on. Any other origin makes l the head.
    int o = s.base[l + 2];
    if (o != 0 && bank_ok(s, o) && s.base[o] == l) {
      l = o;
      continue;
    }
    int up = s.base[l + 1];
    if (o == 0) {
      // IQUEST(1) tells how the head is supported: 2 by nothing, a negative number by that
      // structural link of the up bank (up = 100, origin 97 gives -3), 1 by another word, whose
      // address goes to IQUEST(2).
      IQUEST(1) = 2;
    } else if (up != 0 && bank_ok(s, up) && o < up && o >= up - b_ns(s, up)) {
      IQUEST(1) = o - up;
    } else {
      IQUEST(1) = 1;
      IQUEST(2) = o;
    }
    return l;
  }
  IQUEST(3) = 4;
  return 0;
}

int LZFID(int IXDIV, int IDH, int IDN, int LGO) {
  Store& s = store_of(IXDIV, "LZFID");
  int k = resolve_div(s, IXDIV, "LZFID");
  // An index that resolves to division 0 is searched as division 2, here and in the two scans
  // below.
  if (k == 0) k = 2;
  int ln = scan_from(s, k, LGO);
  if (ln < 0) return 0;
  for (Division& d = s.div[k]; ln < d.end;) {
    bool dead;
    // scan_next moves ln on, which is what ends the loop. Dead banks are met too, so they must be
    // left out by the flag.
    int L = zebra::scan_next(s.index(), ln, dead);
    if (L && !dead && s.base[L + 4] == IDH && s.base[L + 3] == IDN) return L;
  }
  return 0;
}

int LZFIDH(int IXDIV, int IDH, int LGO) {
  Store& s = store_of(IXDIV, "LZFIDH");
  int k = resolve_div(s, IXDIV, "LZFIDH");
  if (k == 0) k = 2;
  int ln = scan_from(s, k, LGO);
  if (ln < 0) return 0;
  for (Division& d = s.div[k]; ln < d.end;) {
    bool dead;
    int L = zebra::scan_next(s.index(), ln, dead);
    if (L && !dead && s.base[L + 4] == IDH) return L;
  }
  return 0;
}

int LZSCAN(int IXDIV, int LGO) {
  Store& s = store_of(IXDIV, "LZSCAN");
  int k = resolve_div(s, IXDIV, "LZSCAN");
  if (k == 0) k = 2;
  int ln = scan_from(s, k, LGO);
  if (ln < 0) return 0;
  for (Division& d = s.div[k]; ln < d.end;) {
    bool dead;
    int L = zebra::scan_next(s.index(), ln, dead);
    if (L) {
      // Dead banks are returned as well, unlike in LZFID and LZFIDH; the caller tells them apart
      // by IQUEST(1).
      IQUEST(1) = dead ? 1 : 0;
      return L;
    }
  }
  return 0;
}

int NZBANK(int IXSTOR, int LLS) {
  Store& s = store_of(IXSTOR, "NZBANK");
  return static_cast<int>(chain_of(s, LLS).size());
}

int NZFIND(int IXSTOR, int LLS, int IT, int JW) {
  Store& s = store_of(IXSTOR, "NZFIND");
  int n = 0;
  for (int l : chain_of(s, LLS))
    if (in_store(s, l, JW) && s.base[l + JW + 8] == IT) {
      ++n;
      // The addresses of the first 100 matches go to IQUEST, while the count returned goes on
      // beyond them.
      if (n <= 100) IQUEST(n) = l;
    }
  return n;
}

int NZLONG(int IXSTOR, int LLS, int NW, const int32_t* ITV, int JW) {
  Store& s = store_of(IXSTOR, "NZLONG");
  int n = 0;
  for (int l : chain_of(s, LLS))
    if (in_store(s, l, JW, NW) && std::memcmp(&s.base[l + JW + 8], ITV, 4u * std::max(NW, 0)) == 0) {
      ++n;
      if (n <= 100) IQUEST(n) = l;
    }
  return n;
}

// Takes bank LSH (IFLAG = 0) or the chain from LSH to its end out of its place and hangs it
// elsewhere: JB < 0 at structural link JB of bank LSUP, 0 behind bank LSUP, 1 in front of the
// chain headed by LSUP, 2 or more nowhere.
void ZSHUNT(int IXSTOR, int LSH, int32_t& LSUP, int JB, int IFLAG) {
  Store& s = store_of(IXSTOR, "ZSHUNT");
  // The move changes the shape of the divisions whose words it writes: the
  // moved banks', the old place's and the new place's.
  int l = LSH;
  if (!live_ok(s, l)) {
    reshaped(s);
    int q[1] = {l};
    fatal("ZSHUNT", "the bank to move is not a live bank", 1, q);
  }
  // Detach, bridging the old place.
  int o = s.base[l + 2];
  int last = l;
  if (IFLAG == 0) {
    int nx = s.base[l];
    // The neighbours' divisions count too, because the origin word and the origin link of the next
    // bank are rewritten.
    reshaped_mask(s, div_bit(s, l) | div_bit(s, o) | div_bit(s, nx));
    set_head(s, o, l, nx);
    if (nx != 0 && readable(s, nx)) s.base[nx + 2] = o;
  } else {
    std::vector<int> v = chain_of(s, l);
    uint32_t mask = div_bit(s, o);
    for (int b : v) mask |= div_bit(s, b);
    reshaped_mask(s, mask);
    last = v.back();
    set_head(s, o, l, 0);
  }
  // The moved part is closed first, so that the listing below holds just the banks whose up links
  // must change.
  s.base[last] = 0;
  std::vector<int> moved = chain_of(s, l);
  auto set_up = [&](int up) {
    for (int b : moved) s.base[b + 1] = up;
  };
  if (JB >= 2) {
    s.base[l + 2] = 0;
    set_up(0);
    return;
  }
  // Read only after the detaching: LSUP may itself be the word that set_head has just changed.
  int lsup = LSUP;
  int lnext = 0, up = 0, org = 0;
  if (JB < 0) {
    if (!live_ok(s, lsup) || -JB > b_ns(s, lsup)) {
      int q[2] = {lsup, JB};
      fatal("ZSHUNT", "no structural link JB in the new supporting bank", 2, q);
    }
    lnext = s.base[lsup + JB];
    up = lsup;
    // The word that will point to the moved banks: for LSUP = 200 and JB = -2 it is 198. What hung
    // there is chained behind them.
    org = lsup + JB;
  } else if (JB == 0) {
    if (!live_ok(s, lsup)) {
      int q[1] = {lsup};
      fatal("ZSHUNT", "the previous bank is not a live bank", 1, q);
    }
    lnext = s.base[lsup];
    up = s.base[lsup + 1];
    // A bank's next link is its word 0, so the previous bank's own address serves as the origin.
    org = lsup;
  } else {
    lnext = lsup;
    if (lnext != 0) {
      up = s.base[lnext + 1];
      org = s.base[lnext + 2];
    } else {
      // With an empty chain there is no head to take the origin from, so LSUP itself becomes the
      // supporting word.
      org = addr_of(s, &LSUP);
    }
  }
  if (lnext != 0 && div_at(s, lnext) != div_at(s, l)) {
    int q[2] = {l, lnext};
    fatal("ZSHUNT", "a linear structure must lie in one division", 2, q);
  }
  // The detaching has already counted the moved bank's division; a further count is needed only if
  // the new place touches another one.
  if (const uint32_t mask = div_bit(s, org) | div_bit(s, lnext) | div_bit(s, addr_of(s, &LSUP));
      mask & ~div_bit(s, l))
    reshaped_mask(s, mask);
  s.base[last] = lnext;
  if (lnext != 0) s.base[lnext + 2] = last;
  s.base[l + 2] = org;
  set_up(up);
  // For JB < 1 the origin is a link inside LSUP's bank and is written directly. For JB = 1 the old
  // head's origin is changed only if it still held that head, and LSUP takes the new one.
  if (JB < 1) s.base[org] = l;
  else {
    if (lnext != 0) set_head(s, org, lnext, l);
    LSUP = l;
  }
}

namespace {

// Sorts the chain by NKEYS consecutive data words from JKEY, compared
// after `key` turns each word into the value the sort orders by.
template <typename Key>
void sort_by_keys(int IXSTOR, int32_t& LLS, const char* routine, int JKEY, int NKEYS, Key key) {
  Store* s = &store_of(IXSTOR, routine);
  // Later keys matter only where the earlier ones are equal: (3, 1) goes before (3, 2). Each bank
  // of the chain must have the data words JKEY to JKEY + NKEYS - 1, as they are read without a
  // check.
  sort_chain(IXSTOR, LLS, routine, [s, JKEY, NKEYS, key](int a, int b) {
    for (int i = 0; i < NKEYS; ++i) {
      auto x = key(s->base[a + JKEY + 8 + i]), y = key(s->base[b + JKEY + 8 + i]);
      if (x != y) return x < y;
    }
    return false;
  });
}

float real_key(int32_t w) { return fortran::as_real(w); }
int32_t int_key(int32_t w) { return w; }

}  // namespace

void ZSORT(int IXSTOR, int32_t& LLS, int JKEY) { sort_by_keys(IXSTOR, LLS, "ZSORT", JKEY, 1, real_key); }
void ZSORTI(int IXSTOR, int32_t& LLS, int JKEY) { sort_by_keys(IXSTOR, LLS, "ZSORTI", JKEY, 1, int_key); }
void ZSORTH(int IXSTOR, int32_t& LLS, int JKEY) { sort_by_keys(IXSTOR, LLS, "ZSORTH", JKEY, 1, hkey); }
void ZSORV(int IXSTOR, int32_t& LLS, int JKEY, int NKEYS) {
  sort_by_keys(IXSTOR, LLS, "ZSORV", JKEY, NKEYS, real_key);
}
void ZSORVI(int IXSTOR, int32_t& LLS, int JKEY, int NKEYS) {
  sort_by_keys(IXSTOR, LLS, "ZSORVI", JKEY, NKEYS, int_key);
}
void ZSORVH(int IXSTOR, int32_t& LLS, int JKEY, int NKEYS) {
  sort_by_keys(IXSTOR, LLS, "ZSORVH", JKEY, NKEYS, hkey);
}

void ZTOPSY(int IXSTOR, int32_t& LLS) {
  Store& s = store_of(IXSTOR, "ZTOPSY");
  int first = LLS;
  if (first == 0) return;
  if (!live_ok(s, first)) {
    int q[1] = {first};
    fatal("ZTOPSY", "not a live bank at the head of the linear structure", 1, q);
  }
  std::vector<int> v = chain_of(s, first);
  std::reverse(v.begin(), v.end());
  // The supporting word passes to the former last bank; a chain of one bank is left as it is.
  relink(s, s.base[first + 2], first, v);
  LLS = v.front();
}

void ZPRESS(int IXSTOR, int32_t& LLS) {
  Store& s = store_of(IXSTOR, "ZPRESS");
  int first = LLS;
  if (first == 0) return;
  // A dead bank is accepted at the head, since dead banks are what is taken out here. If none
  // stays, LLS becomes 0.
  if (!bank_ok(s, first)) {
    int q[1] = {first};
    fatal("ZPRESS", "not a bank at the head of the linear structure", 1, q);
  }
  std::vector<int> v = chain_of(s, first), keep;
  for (int b : v)
    if (bank_ok(s, b) && !b_dead(s, b)) keep.push_back(b);
  relink(s, s.base[first + 2], first, keep);
  LLS = keep.empty() ? 0 : keep.front();
}

void ZHTOI(const int32_t* IH, int32_t* IV, int N) {
  for (int i = 0; i < N; ++i) {
    std::string t = fortran::hollerith_text(IH[i]);
    int32_t v = 0, m = 1;
    for (int j = 0; j < 4; ++j, m *= 64) {
      char c = t[j];
      // A blank is 45 in first place but 0 after it, so a word of four blanks gives 45 and not 0.
      // The first character has the lowest weight: "AB  " gives 1 + 2 * 64 = 129.
      int code = c == ' ' ? (j == 0 ? 45 : 0) : code_of(c);
      v += code * m;
    }
    IV[i] = v;
  }
}

void ZITOH(const int32_t* IV, int32_t* IH, int N) {
  static const char* chars = " ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789+-*/()$= ,.#'!:\"_]&@?[><\\^;";
  for (int i = 0; i < N; ++i) {
    std::string t(4, ' ');
    uint32_t v = static_cast<uint32_t>(IV[i]);
    for (int j = 0; j < 4; ++j) {
      // Takes the codes from the lowest 6 bits up: 129 gives 1, 2, 0, 0 and so "AB  ". Codes 0 and
      // 45 both give a blank, and bits above the lowest 24 are ignored.
      int code = (v >> (6 * j)) & 63;
      t[j] = chars[code];
    }
    IH[i] = fortran::hollerith(t);
  }
}
