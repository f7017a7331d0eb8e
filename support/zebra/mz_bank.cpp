// Banks: lifting, dropping, pushing, flagging, marking, volume, copying.
#include <algorithm>
#include <bit>
#include <cstring>
#include <unordered_map>

#include "zebra/detail/mz_internal.hpp"

namespace zebra::detail {

[[noreturn]] void no_space(Store& s, int k, int nw, const char* routine) {
  int q[3] = {k, nw, room(s, k)};
  std::string text = "not enough space in division " + std::to_string(k) + " " + s.div[k].name;
  print_line(std::string(" !!!!! ZEBRA trouble in ") + routine + ": " + text);
  for (int i = 0; i < 3; ++i) IQUEST(11 + i) = q[i];
  if (ZSTATE.I(zstate::NQPHAS) > 0 && s.div[k].kind == kShort) ZTELL(99, 1);
  fatal(routine, text, 3, q);
}

namespace {
// Zeros n words; the short runs of a small bank in a few plain stores that
// may overlap inside the run, without a call (the barrier keeps the compiler
// from turning the loop into one).
[[gnu::always_inline]] inline void zero_words(int32_t* p, int n) {
  if (n > 32) {
    std::memset(p, 0, 4u * n);
    return;
  }
  static constexpr int32_t z[8] = {};
  if (n >= 8) {
    for (int i = 0; i + 8 <= n; i += 8) {
      std::memcpy(p + i, z, 32);
      asm("" ::: "memory");
    }
    std::memcpy(p + n - 8, z, 32);
  } else if (n >= 4) {
    std::memcpy(p, z, 16);
    std::memcpy(p + n - 4, z, 16);
  } else if (n >= 2) {
    std::memcpy(p, z, 8);
    std::memcpy(p + n - 2, z, 8);
  } else if (n == 1) {
    p[0] = 0;
  }
}
}  // namespace

[[gnu::always_inline]] inline int write_bank_inline(Store& s, int f, int idh, int nl, int ns, int nd,
                                                    const int32_t* io, int nio, int nzero) {
  int32_t* w = s.base;
  w[f] = (nio + nl + 12) | (io[0] & static_cast<int32_t>(0xFFFF0000u));
  for (int i = 1; i <= nio; ++i) w[f + i] = io[i];
  int L = f + nio + nl + 1;
  zero_words(&w[f + nio + 1], nl + 3);
  w[L + 3] = 0;
  w[L + 4] = idh;
  w[L + 5] = nl;
  w[L + 6] = ns;
  w[L + 7] = nd;
  w[L + 8] = nio << 18;
  int nz = nzero < 0 ? 0 : (nzero == 0 ? nd : std::min(nzero, nd));
  if (nz > 0) zero_words(&w[L + 9], nz);
  return L;
}

int write_bank(Store& s, int f, int idh, int nl, int ns, int nd, const int32_t* io, int nio, int nzero) {
  return write_bank_inline(s, f, idh, nl, ns, nd, io, nio, nzero);
}

bool ioch_words(Store& s, const int32_t* iod, int idh, int lnext, std::vector<int32_t>& out,
                std::string& err) {
  out.clear();
  if (!iod) {
    out.push_back(0);
    return true;
  }
  int32_t w = iod[0];
  uint32_t u = static_cast<uint32_t>(w);
  if ((u & 0xFFFF0000u) == 0 && u < 64) {
    if (u <= 7 && u != 6) {
      out.push_back(static_cast<int32_t>(u << 16));
      return true;
    }
    if (u == 11 && lnext != 0 && bank_ok(s, lnext)) {
      int f = b_first(s, lnext);
      int nio = b_nio(s, lnext);
      out.assign(&s.base[f], &s.base[f] + nio + 1);
      out[0] &= static_cast<int32_t>(0xFFFF0000u);
      return true;
    }
    if (u == 9 || u == 11) {
      if (format_by_name(idh, out)) return true;
      err = "no I/O characteristic declared with MZFORM for bank " + fortran::hollerith_text(idh);
      return false;
    }
    err = "invalid immediate I/O characteristic " + std::to_string(u);
    return false;
  }
  int kind = u & 0x3F;
  if (kind == 1) {
    int nio = (u >> 11) & 0x1F;
    if (nio > 15 || static_cast<int>((u >> 6) & 0x1F) != nio + 1) {
      err = "invalid I/O characteristic word";
      return false;
    }
    out.assign(iod, iod + nio + 1);
    out[0] &= static_cast<int32_t>(0xFFFF0000u);
    return true;
  }
  if (kind == 2) {
    if (format_by_index(static_cast<int>(u >> 16), out)) return true;
    err = "invalid MZFORM index";
    return false;
  }
  err = "invalid I/O characteristic word";
  return false;
}

void mark_dropped(Store& s, int L) {
  // The divisions of the banks marked change shape.
  // A live bank without dependents (the usual drop): no walk.
  if (bank_ok(s, L) && !b_dead(s, L) && b_ns(s, L) == 0) {
    b_st(s, L) |= kDropMask;
    const int k = div_at(s, L);
    s.div[k].dead += b_end(s, L) - b_first(s, L);
    reshaped(s, k);
    return;
  }
  uint32_t mask = 0;
  static std::vector<int> st;  // kept between calls: no allocation per drop
  st.clear();
  auto kill = [&](int b) {
    if (!bank_ok(s, b) || b_dead(s, b)) return false;
    b_st(s, b) |= kDropMask;
    int k = div_at(s, b);
    s.div[k].dead += b_end(s, b) - b_first(s, b);
    mask |= 1u << (k - 1);
    if (b_ns(s, b) > 0) st.push_back(b);
    return true;
  };
  kill(L);
  while (!st.empty()) {
    int b = st.back();
    st.pop_back();
    int ns = b_ns(s, b);
    for (int j = 1; j <= ns; ++j) {
      int c = s.base[b - j];
      while (c != 0 && kill(c)) c = s.base[c];
    }
  }
  reshaped_mask(s, mask);
}

namespace {

bool opt_has(std::string_view opt, char c) {
  for (char o : opt)
    if (o == c || o == c + ('a' - 'A')) return true;
  return false;
}

[[noreturn, gnu::cold, gnu::noinline]] void bad_bank(const char* routine, const char* what, int L) {
  int q[1] = {L};
  fatal(routine, std::string(what) + " (L = " + std::to_string(L) + ")", 1, q);
}

inline void check_live(Store& s, int L, const char* routine, const char* what) {
  if (!bank_ok(s, L)) bad_bank(routine, (std::string(what) + " is not a bank address").c_str(), L);
  if (b_dead(s, L)) bad_bank(routine, (std::string(what) + " is a dropped bank").c_str(), L);
}

// Writes v into the word at address a (a store word or a link-area word).
void put_word(Store& s, int a, int32_t expect, int32_t v) {
  if (a == 0) return;
  int32_t* p = word_at(s, a);
  if (p && *p == expect) *p = v;
}

// Where a new first bank goes for JB / LSUP (values), see MZLIFT.
[[gnu::always_inline]] inline Place place_for(Store& s, int32_t& LSUP, int lsup, int jb,
                                             const char* routine) {
  Place p;
  if (jb < 0) {
    check_live(s, lsup, routine, "supporting bank");
    if (-jb > b_ns(s, lsup)) {
      int q[2] = {lsup, jb};
      fatal(routine, "JB does not designate a structural link of the supporting bank", 2, q);
    }
    p.lnext = s.base[lsup + jb];
    p.up = lsup;
    p.origin = lsup + jb;
  } else if (jb == 0) {
    check_live(s, lsup, routine, "previous bank");
    p.lnext = s.base[lsup];
    p.up = s.base[lsup + 1];
    p.origin = lsup;
  } else if (jb == 1) {
    p.lnext = lsup;
    if (lsup != 0) {
      check_live(s, lsup, routine, "bank at the supporting link");
      p.up = s.base[lsup + 1];
      p.origin = s.base[lsup + 2];
    } else {
      p.origin = addr_of(s, &LSUP);
    }
  }
  if (p.lnext != 0 && jb != 1) check_live(s, p.lnext, routine, "next bank of the structure");
  return p;
}

}  // namespace

}  // namespace zebra::detail

using namespace zebra::detail;

namespace {
std::vector<int32_t> g_io;  // extra I/O words of the bank being lifted, kept between calls

// A lift once the name words are known: MZLIFT's and MZBOOK's common road.
// IOD is the bank's I/O characteristic as MZLIFT's NAME(5...) gives it.
[[gnu::noinline]] void lift_general(int IXDIV, int32_t& L, int32_t& LSUP, int JB, int idh, int nl, int ns,
                                    int nd, const int32_t* IOD, int nzero) {
  Store& s = store_of(IXDIV, "MZLIFT");
  if (nl < 0 || nl > kMaxLinks || ns < 0 || ns > nl || nd < 0 || nd > s.last) [[unlikely]] {
    int q[4] = {idh, nl, ns, nd};
    fatal("MZLIFT", "invalid bank parameters NL, NS, ND", 4, q);
  }
  int32_t lsup = LSUP;
  Place p = place_for(s, LSUP, lsup, JB, "MZLIFT");
  const uint32_t ux = static_cast<uint32_t>(IXDIV);
  int k = static_cast<int>(ux & 0xFFFFFF);
  if (ux & (1u << 30)) k = 0;
  if (k > 0 && k <= kMaxDiv && !(ux & (1u << 30)) && s.div[k].exists) [[likely]] {
    // a plain existing division: nothing to resolve
  } else if (k != 0 || (ux & (1u << 30))) {
    k = resolve_div(s, IXDIV, "MZLIFT");
  }
  int ref = JB == 0 ? lsup : p.lnext;
  if (k == 0) {
    if (ref != 0) k = div_at(s, ref);
    else if (JB < 0) k = div_at(s, lsup);
    else k = 2;
  } else if (k > kMaxDiv) [[unlikely]] {
    int q[1] = {IXDIV};
    fatal("MZLIFT", "generic division index not allowed", 1, q);
  }
  if (JB <= 1 && ref != 0 && div_at(s, ref) != k) [[unlikely]] {
    int q[2] = {ref, k};
    fatal("MZLIFT", "a linear structure must lie in one division", 2, q);
  }
  // The usual immediate characteristic needs no table: one word, no extras.
  int32_t io0 = 0;
  const int32_t* iow = &io0;
  int nio = 0;
  uint32_t u0 = static_cast<uint32_t>(IOD[0]);
  if (u0 <= 7 && u0 != 6) [[likely]] {
    io0 = static_cast<int32_t>(u0 << 16);
  } else {
    std::string err;
    int member = p.lnext != 0 ? p.lnext : (JB == 0 ? lsup : 0);  // a bank of the target structure
    if (!ioch_words(s, IOD, idh, member, g_io, err)) {
      int q[1] = {IOD[0]};
      fatal("MZLIFT", err, 1, q);
    }
    iow = g_io.data();
    nio = static_cast<int>(g_io.size()) - 1;
  }
  int nw = nio + nl + nd + 10;
  if (room(s, k) < nw) [[unlikely]] {
    int32_t g = lsup;
    Guard gd(s, &g);
    if (!ensure_room(s, k, nw)) no_space(s, k, nw, "MZLIFT");
    lsup = g;
    p = place_for(s, LSUP, lsup, JB, "MZLIFT");
  }
  {
    // The bank changes the shape of its division, and of another one whose
    // word comes to point to it.
    auto elsewhere = [&](int a) {
      const int d = a > 0 ? div_at(s, a) : 0;
      return d != 0 && d != k;
    };
    const bool origin = JB < 1 || (JB == 1 && p.lnext != 0);
    reshaped(s, (origin && elsewhere(p.origin)) || (JB == 1 && elsewhere(addr_of(s, &LSUP))) ? 0 : k);
  }
  int f = take(s, k, nw);
  int l = write_bank_inline(s, f, idh, nl, ns, nd, iow, nio, nzero);
  int32_t* w = s.base;
  w[l] = p.lnext;
  w[l + 1] = p.up;
  w[l + 2] = p.origin;
  int idn = 1;
  if (p.lnext != 0) idn = w[p.lnext + 3] + 1;
  else if (JB == 0) idn = w[lsup + 3] + 1;
  else if (JB < 0) idn = -JB;
  w[l + 3] = idn;
  if (JB < 1) {
    w[p.origin] = l;
  } else if (JB == 1) {
    if (p.lnext != 0) put_word(s, p.origin, p.lnext, l);
    LSUP = l;
  }
  if (p.lnext != 0) w[p.lnext + 2] = l;
  L = l;
}

// The usual lift in few steps: a plain division with the room, an
// immediate characteristic, the bank stand-alone or first under a live
// supporting bank of its division's structure. Anything else, and every
// fault, is left to the general road: false, with nothing changed.
[[gnu::always_inline]] inline bool lift_usual(int IXDIV, int32_t& L, int32_t& LSUP, int JB, int idh, int nl,
                                              int ns, int nd, const int32_t* IOD, int nzero) {
  const uint32_t ux = static_cast<uint32_t>(IXDIV), u0 = static_cast<uint32_t>(IOD[0]);
  const int k = static_cast<int>(ux & 0xFFFFFF);
  // The store and division as pointers the compiler keeps, not
  // recomputed from their indices at each use.
  Store* sp = &g_stores[(ux >> 26) & 0xF];
  asm("" : "+r"(sp));
  Store& s = *sp;
  // immediate characteristics 0-5 and 7; counts in range; a plain division
  if (s.exists && !(ux & (1u << 30)) && unsigned(k - 1) < unsigned(kMaxDiv) && u0 <= 7 && u0 != 6 && (nl | ns | nd) >= 0 &&
      nl <= kMaxLinks && ns <= nl && nd <= s.last && (JB < 0 || JB >= 2)) [[likely]] {
    Division* dp = &s.div[k];
    asm("" : "+r"(dp));
    Division& d = *dp;
    if (!d.exists) return false;
    int32_t* const w = s.base;
    const int lsup = LSUP;
    int lnext = 0;
    bool ok = true;
    if (JB < 0) {
      ok = live_ok(s, lsup) && -JB <= w[lsup + 6];
      if (ok) lnext = w[lsup + JB];
      if (ok && lnext != 0) ok = live_ok(s, lnext) && div_at(s, lnext) == k;
    }
    const int nw = nl + nd + 10;
    if (ok && room(s, k) >= nw) [[likely]] {
      // A bank under one of another division changes that one's shape too.
      reshaped(s, JB < 0 && (lsup < d.first || lsup >= d.end) ? 0 : k);
      const int32_t io0 = static_cast<int32_t>(u0 << 16);
      const int l = write_bank_inline(s, take(s, k, nw), idh, nl, ns, nd, &io0, 0, nzero);
      w[l] = lnext;
      w[l + 1] = JB < 0 ? lsup : 0;
      w[l + 2] = JB < 0 ? lsup + JB : 0;
      w[l + 3] = lnext != 0 ? w[lnext + 3] + 1 : (JB < 0 ? -JB : 1);
      if (JB < 0) w[lsup + JB] = l;
      if (lnext != 0) w[lnext + 2] = l;
      L = l;
      return true;
    }
  }
  return false;
}

// The general road from MZLIFT's name words.
[[gnu::noinline]] void lift_named(int IXDIV, int32_t& L, int32_t& LSUP, int JB, const int32_t* NAME, int nzero) {
  lift_general(IXDIV, L, LSUP, JB, NAME[0], NAME[1], NAME[2], NAME[3], NAME + 4, nzero);
}

[[gnu::always_inline]] inline void lift(int IXDIV, int32_t& L, int32_t& LSUP, int JB, int idh, int nl, int ns,
                                        int nd, const int32_t* IOD, int nzero) {
  if (!lift_usual(IXDIV, L, LSUP, JB, idh, nl, ns, nd, IOD, nzero))
    lift_general(IXDIV, L, LSUP, JB, idh, nl, ns, nd, IOD, nzero);
}
}  // namespace

void MZLIFT(int IXDIV, int32_t& L, int32_t& LSUP, int JB, const int32_t* NAME, int nzero) {
  // anything else in a call of few arguments, kept out of the usual road's registers
  if (lift_usual(IXDIV, L, LSUP, JB, NAME[0], NAME[1], NAME[2], NAME[3], NAME + 4, nzero)) [[likely]] return;
  lift_named(IXDIV, L, LSUP, JB, NAME, nzero);
}

void MZBOOK(int IXDIV, int32_t& L, int32_t& LSUP, int JB, std::string_view ID, int NL, int NS,
            int ND, const int32_t* IOD, int nzero) {
  int32_t idh;
  if (std::endian::native == std::endian::little && ID.size() >= 4 && ID[0] != ' ' &&
      ID[0] && ID[1] && ID[2] && ID[3]) {
    std::memcpy(&idh, ID.data(), 4);  // the usual four characters, as they stand
  } else {
    while (!ID.empty() && (ID.back() == ' ' || ID.back() == '\0')) ID.remove_suffix(1);
    idh = fortran::hollerith(ID.empty() ? std::string_view("?") : ID.substr(0, 4));
  }
  lift(IXDIV, L, LSUP, JB, idh, NL, NS, ND, IOD, nzero);
}

void MZBOOK(int IXDIV, int32_t& L, int32_t& LSUP, int JB, std::string_view ID, int NL, int NS,
            int ND, int IOD, int nzero) {
  int32_t iod = IOD;
  MZBOOK(IXDIV, L, LSUP, JB, ID, NL, NS, ND, &iod, nzero);
}

namespace {
// The chain around a dropped bank l closes: its origin takes its next bank.
[[gnu::always_inline]] inline void close_chain(Store& s, int32_t& L, int l, int nx, int o) {
  if (o != 0) {
    put_word(s, o, l, nx);
    if (o == addr_of(s, &L) && L == l) L = nx;
  }
  if (nx != 0 && bank_ok(s, nx) && s.base[nx + 2] == l) s.base[nx + 2] = o;
}

// Every drop but the usual one (options, dependents, a bad address).
[[gnu::noinline]] void drop(Store& s, int32_t& L, std::string_view OPT) {
  int l = L;
  int k = div_at(s, l);
  if (k == 0 || !bank_ok_in(s, k, l)) bad_bank("MZDROP", "not a bank address", l);
  if (b_dead(s, l)) return;
  bool vopt = false, lopt = false;
  for (char c : OPT) {
    if (c == 'V' || c == 'v') vopt = true;
    else if (c == 'L' || c == 'l') lopt = true;
  }
  if (vopt) {
    int ns = b_ns(s, l);
    for (int j = 1; j <= ns; ++j) {
      int c = s.base[l - j];
      while (c != 0 && live_ok(s, c)) {
        int nx = s.base[c];
        mark_dropped(s, c);
        c = nx;
      }
      s.base[l - j] = 0;
    }
    return;
  }
  int o = s.base[l + 2];
  if (lopt) {
    int c = l;
    int guard = 0;
    while (c != 0 && live_ok(s, c) && ++guard < 100000000) {
      int nx = s.base[c];
      mark_dropped(s, c);
      c = nx;
    }
    put_word(s, o, l, 0);
    if (o != 0 && o == addr_of(s, &L) && L == l) L = 0;  // L is the supporting link itself
    return;
  }
  int nx = s.base[l];
  mark_dropped(s, l);
  close_chain(s, L, l, nx, o);
}
}  // namespace

namespace {
// The usual drop: no option, a sane bank without dependents (the checks
// of bank_ok_in() for NS = 0). False, with nothing changed, for anything
// else.
[[gnu::always_inline]] inline bool drop_usual(int IXSTOR, int32_t& L, std::string_view OPT) {
  Store* sp = &g_stores[(static_cast<uint32_t>(IXSTOR) >> 26) & 0xF];
  asm("" : "+r"(sp));
  Store& s = *sp;
  if (!s.exists) [[unlikely]] return false;
  const int l = L;
  if (l == 0) return true;
  if (!(OPT.empty() || (OPT.size() == 1 && OPT[0] == ' '))) return false;
  const int k = div_at(s, l);
  if (k == 0) [[unlikely]] return false;
  Division* dp = &s.div[k];
  asm("" : "+r"(dp));
  Division& d = *dp;
  int32_t* const w = s.base;
  const int first = d.first, end = d.end;
  if (l + 8 >= end || w[l + 6] != 0) return false;
  const int nl = w[l + 5], nd = w[l + 7];
  const int32_t st = w[l + 8];
  const int nio = (st >> 18) & 0xF;
  const int f = l - nl - nio - 1;
  if (static_cast<unsigned>(nl) > static_cast<unsigned>(kMaxLinks) || nd < 0 || nd > end - l - 9 || f < first ||
      (w[f] & 0xFFFF) != nio + nl + 12) [[unlikely]]
    return false;
  if (st & kDropMask) return true;
  // every word read before the status word is written
  const int nx = w[l], o = w[l + 2];
  // The bank's division changes shape, and another one holding the word
  // the chain closes at or the next bank.
  auto elsewhere = [&](int a) { return a > 0 && (a < first || a >= end) && div_at(s, a) != 0; };
  reshaped(s, elsewhere(o) || elsewhere(nx) ? 0 : k);
  d.dead += l + nd + 9 - f;
  w[l + 8] = st | kDropMask;
  close_chain(s, L, l, nx, o);
  return true;
}

[[gnu::noinline]] void drop_other(int IXSTOR, int32_t& L, std::string_view OPT) {
  Store& s = store_of(IXSTOR, "MZDROP");
  const int l = L;
  if (l == 0) return;
  // Besides the banks marked, the drop writes words of the bank, of its
  // next one and at its origin.
  if (bank_ok(s, l)) {
    reshaped_mask(s, div_bit(s, l) | div_bit(s, s.base[l]) | div_bit(s, s.base[l + 2]));
  } else {
    reshaped(s);
  }
  drop(s, L, OPT);
}
}  // namespace

void MZDROP(int IXSTOR, int32_t& L, std::string_view OPT) {
  if (drop_usual(IXSTOR, L, OPT)) [[likely]] return;
  drop_other(IXSTOR, L, OPT);
}

void MZPUSH(int IXSTOR, int32_t& L, int INCNL, int INCND, std::string_view OPT) {
  Store& s = store_of(IXSTOR, "MZPUSH");
  int l = L;
  check_live(s, l, "MZPUSH", "bank");
  int nl = b_nl(s, l), ns = b_ns(s, l), nd = b_nd(s, l), nio = b_nio(s, l);
  int nnl = nl + INCNL, nnd = nd + INCND;
  if (nnl < 0 || nnd < 0 || nnl > kMaxLinks) {
    int q[3] = {l, INCNL, INCND};
    fatal("MZPUSH", "the bank would get a negative or too large size", 3, q);
  }
  if (INCNL == 0 && INCND == 0) return;
  int nns = ns;
  if (INCNL > 0 && ns == nl) nns = nnl;
  if (nnl < ns) nns = nnl;
  int k = div_at(s, l);
  // In place the bank's division alone changes shape; dropped dependents,
  // a collection and a copy's relocation stamp the others.
  reshaped(s, k);
  Division& d = s.div[k];
  int32_t* w = s.base;
  // Reductions, in place.
  if (INCND < 0) {
    int e = b_end(s, l), e2 = e + INCND;
    if (!d.reverse && e == d.end) d.end = e2;
    else {
      fill_dead(s, e2, -INCND);
      d.dead += -INCND;
    }
    w[l + 7] = nnd;
    nd = nnd;
  }
  if (INCNL < 0) {
    for (int j = nns + 1; j <= ns; ++j) {
      int c = w[l - j];
      while (c != 0 && live_ok(s, c)) {
        int nx = w[c];
        mark_dropped(s, c);
        c = nx;
      }
    }
    int f = b_first(s, l), dk = -INCNL;
    std::memmove(&w[f + dk], &w[f], 4u * (nio + 1));
    w[f + dk] = (w[f + dk] & static_cast<int32_t>(0xFFFF0000u)) | (nio + nnl + 12);
    if (d.reverse && f == d.first) d.first = f + dk;
    else {
      fill_dead(s, f, dk);
      d.dead += dk;
    }
    w[l + 5] = nnl;
    w[l + 6] = nns;
    nl = nnl;
    ns = nns;
  }
  int gl = std::max(INCNL, 0), gdd = std::max(INCND, 0);
  if (gl == 0 && gdd == 0) return;
  // Growth in place at the growing end of the division.
  if (gl == 0 && !d.reverse && b_end(s, l) == d.end && room(s, k) >= gdd) {
    d.end += gdd;
    std::memset(&w[l + 9 + nd], 0, 4u * gdd);
    w[l + 7] = nnd;
    return;
  }
  if (gdd == 0 && d.reverse && b_first(s, l) == d.first && room(s, k) >= gl) {
    int f = b_first(s, l);
    std::memmove(&w[f - gl], &w[f], 4u * (nio + 1));
    w[f - gl] = (w[f - gl] & static_cast<int32_t>(0xFFFF0000u)) | (nio + nnl + 12);
    std::memset(&w[f - gl + nio + 1], 0, 4u * gl);
    d.first -= gl;
    w[l + 5] = nnl;
    w[l + 6] = nns;
    return;
  }
  // Copy into a new bank and relocate the links to the old one. L may be a
  // word of the store itself (a link of the supporting bank): a collection
  // can move that word, and the store's own link updates then set it.
  int nw = nio + nnl + nnd + 10;
  const int lpos = addr_of(s, &L);
  const bool l_in_store = lpos >= 1 && lpos <= s.last;
  bool collected = false;
  if (room(s, k) < nw) {
    int32_t g = l;
    Guard gd(s, &g);
    if (!ensure_room(s, k, nw)) no_space(s, k, nw, "MZPUSH");
    collected = true;
    l = g;
  }
  int f = b_first(s, l), e = b_end(s, l);
  int nf = take(s, k, nw);
  w = s.base;
  w[nf] = (w[f] & static_cast<int32_t>(0xFFFF0000u)) | (nio + nnl + 12);
  for (int i = 1; i <= nio; ++i) w[nf + i] = w[f + i];
  int nL = nf + nio + nnl + 1;
  for (int j = 1; j <= nl; ++j) w[nL - j] = w[l - j];
  for (int j = nl + 1; j <= nnl; ++j) w[nL - j] = 0;
  for (int i = 0; i <= 8; ++i) w[nL + i] = w[l + i];
  std::memcpy(&w[nL + 9], &w[l + 9], 4u * nd);
  if (gdd > 0) std::memset(&w[nL + 9 + nd], 0, 4u * gdd);
  w[nL + 5] = nnl;
  w[nL + 6] = nns;
  w[nL + 7] = nnd;
  w[l + 8] |= kDropMask;
  d.dead += e - f;
  if (opt_has(OPT, 'I')) {
    // Isolated: only the standard support links point to the bank. The
    // divisions of the words rewritten change shape: the supporting word's,
    // the next bank's and the dependents'.
    uint32_t mask = (1u << (k - 1)) | div_bit(s, w[nL + 2]);
    put_word(s, w[nL + 2], l, nL);
    if (w[nL] != 0) mask |= div_bit(s, w[nL]), w[w[nL] + 2] = nL;
    for (int j = 1; j <= nns; ++j) {
      int c = w[nL - j];
      if (c != 0) w[c + 2] = nL - j;
      for (int guard = 0; c != 0 && guard < 100000000; ++guard) {
        mask |= div_bit(s, c);
        w[c + 1] = nL;
        c = w[c];
      }
    }
    reshaped_mask(s, mask);
  } else {
    // The copy's division and those whose banks had a link relocated.
    Reloc r;
    r.add({f, e, nL - l, 0, 0});
    r.finish();
    reshaped_mask(s, (1u << (k - 1)) | relocate(s, r, 0, 0, true));
  }
  if (!(l_in_store && collected)) L = nL;
}

namespace {
// Visits bank L and its dependents (and, with chain, L's successors).
template <class F>
void walk_structure(Store& s, int L, bool chain, bool self, F&& fn) {
  std::vector<int> st;
  std::vector<int> seen;
  auto visit_chain = [&](int c, bool first_only) {
    for (int guard = 0; c != 0 && guard < 100000000; ++guard) {
      if (!live_ok(s, c)) break;
      if (s.base[c + 8] & (1 << 23)) break;  // already visited in this walk
      s.base[c + 8] |= (1 << 23);
      seen.push_back(c);
      st.push_back(c);
      if (first_only) break;
      c = s.base[c];
    }
  };
  visit_chain(L, !chain);
  while (!st.empty()) {
    int b = st.back();
    st.pop_back();
    if (self || b != L) fn(b);
    int ns = b_ns(s, b);
    for (int j = 1; j <= ns; ++j) visit_chain(s.base[b - j], false);
  }
  for (int c : seen) s.base[c + 8] &= ~(1 << 23);
}
}  // namespace

void MZFLAG(int IXSTOR, int32_t& L, int IBIT, std::string_view OPT) {
  Store& s = store_of(IXSTOR, "MZFLAG");
  int l = L;
  if (l == 0) return;
  check_live(s, l, "MZFLAG", "bank");
  if (IBIT < 1 || IBIT > 32) {
    int q[1] = {IBIT};
    fatal("MZFLAG", "bit number outside 1..32", 1, q);
  }
  bool zero = opt_has(OPT, 'Z');
  int32_t m = static_cast<int32_t>(1u << (IBIT - 1));
  int lo = INT_MAX, hi = 0;
  walk_structure(s, l, opt_has(OPT, 'L'), !opt_has(OPT, 'V'), [&](int b) {
    if (zero) s.base[b + 8] &= ~m;
    else s.base[b + 8] |= m;
    lo = std::min(lo, b);
    hi = std::max(hi, b);
  });
  ZLIMIT.I(1) = lo == INT_MAX ? 0 : lo;
  ZLIMIT.I(2) = hi;
}

void MZMARK(int IXSTOR, int32_t& L, std::string_view OPT, int NID, const int32_t* IDLIST) {
  Store& s = store_of(IXSTOR, "MZMARK");
  int l = L;
  IQUEST(2) = 0;
  if (l == 0) return;
  check_live(s, l, "MZMARK", "bank");
  bool invert = opt_has(OPT, '-');
  auto accepted = [&](int c) {
    if (NID <= 0) return true;
    int idh = s.base[c + 4];
    bool in = false;
    for (int i = 0; i < NID; ++i)
      if (IDLIST[i] == idh) in = true;
    return invert ? !in : in;
  };
  long long words = 0;
  int lo = INT_MAX, hi = 0;
  std::vector<int> st;
  auto mark_chain = [&](int c, bool one) {
    for (int guard = 0; c != 0 && guard < 100000000; ++guard) {
      if (!live_ok(s, c) || (s.base[c + 8] & kMarkMask)) break;
      s.base[c + 8] |= kMarkMask;
      words += b_end(s, c) - b_first(s, c);
      lo = std::min(lo, c);
      hi = std::max(hi, c);
      st.push_back(c);
      if (one) break;
      c = s.base[c];
    }
  };
  bool v = opt_has(OPT, 'V');
  if (v) st.push_back(l);
  else mark_chain(l, !opt_has(OPT, 'L'));
  while (!st.empty()) {
    int b = st.back();
    st.pop_back();
    int ns = b_ns(s, b);
    for (int j = 1; j <= ns; ++j) {
      int c = s.base[b - j];
      if (c != 0 && live_ok(s, c) && accepted(c)) mark_chain(c, false);
    }
  }
  IQUEST(2) = static_cast<int>(words);
  ZLIMIT.I(1) = lo == INT_MAX ? 0 : lo;
  ZLIMIT.I(2) = hi;
}

int MZVOLM(int IXSTOR, int32_t& L, std::string_view OPT) {
  Store& s = store_of(IXSTOR, "MZVOLM");
  int l = L;
  if (l == 0) return 0;
  check_live(s, l, "MZVOLM", "bank");
  long long n = 0;
  walk_structure(s, l, opt_has(OPT, 'L'), true, [&](int b) { n += b_end(s, b) - b_first(s, b); });
  return static_cast<int>(n);
}

void MZCOPY(int IXDVFR, int32_t& LENTRY, int IXDVTO, int32_t& LSUP, int JBIAS,
            std::string_view OPT) {
  bool permit = opt_has(OPT, 'P');
  auto fail = [&](int code, const char* text) {
    IQUEST(1) = code;
    if (permit) return;
    print_line(std::string(" MZCOPY.  ") + text);
    ZTELL(15, 1);
  };
  Store& s = store_of(IXDVFR, "MZCOPY");
  Store& t = store_of(IXDVTO, "MZCOPY");
  int le = LENTRY;
  IQUEST(1) = 0;
  IQUEST(2) = 0;
  if (le == 0 || !live_ok(s, le)) return fail(1, "invalid entry address");
  if (opt_has(OPT, 'D') || opt_has(OPT, 'F') || opt_has(OPT, 'T') || opt_has(OPT, 'M'))
    return fail(1, "options D, F, T and M are not available here");
  bool single = opt_has(OPT, 'S'), chain = opt_has(OPT, 'L');
  bool linkless = opt_has(OPT, 'N'), zero_out = opt_has(OPT, 'Z') || &s != &t;
  // The banks to copy, in walk order.
  auto gather = [&](std::vector<int>& list) {
    list.clear();
    if (single) {
      list.push_back(le);
      return;
    }
    walk_structure(s, le, chain, true, [&](int b) { list.push_back(b); });
  };
  std::vector<int> list;
  gather(list);
  long long need = 0;
  for (int b : list) need += b_end(s, b) - b_first(s, b);
  if (need == 0) return fail(5, "empty structure");
  int32_t lsup = LSUP;
  int k = zebra::division_number(IXDVTO);
  if (k != 0) k = resolve_div(t, IXDVTO, "MZCOPY");
  if (k == 0) {
    k = 2;
    if (JBIAS < 1 && lsup != 0 && bank_ok(t, lsup)) k = div_at(t, lsup);
  }
  if (need > t.last) return fail(4, "structure too large");
  if (room(t, k) < need) {
    int32_t g1 = le, g2 = lsup;
    Guard a(s, &g1);
    Guard b(t, &g2);
    if (!ensure_room(t, k, static_cast<int>(need))) {
      if (permit) {
        IQUEST(1) = 4;
        return;
      }
      no_space(t, k, static_cast<int>(need), "MZCOPY");
    }
    le = g1;
    lsup = g2;
    gather(list);
  }
  Place p;
  if (JBIAS < 1) {
    if (!live_ok(t, lsup) || -JBIAS > b_ns(t, lsup)) return fail(1, "invalid supporting bank");
    p.lnext = t.base[lsup + JBIAS];
    p.up = lsup;
    p.origin = lsup + JBIAS;
  } else if (JBIAS == 1) {
    p.lnext = lsup;
    if (lsup != 0 && live_ok(t, lsup)) {
      p.up = t.base[lsup + 1];
      p.origin = t.base[lsup + 2];
    } else {
      p.lnext = 0;
      p.origin = addr_of(t, &LSUP);
    }
  }
  {
    // The copies go into division k; the word at the new place and the
    // next bank there may lie in another.
    uint32_t mask = 1u << (k - 1);
    for (int a : {p.origin, p.lnext})
      if (const int d = a > 0 ? div_at(t, a) : 0) mask |= 1u << (d - 1);
    reshaped_mask(t, mask);
  }
  std::unordered_map<int, int> map;
  std::vector<int> copies;
  for (int b : list) {
    int f = b_first(s, b), e = b_end(s, b);
    int nf = take(t, k, e - f);
    std::memmove(&t.base[nf], &s.base[f], 4u * (e - f));
    int nb = nf + (b - f);
    t.base[nb + 8] &= ~kMarkMask;
    map[b] = nb;
    copies.push_back(nb);
  }
  auto mapped = [&](int v) {
    auto it = map.find(v);
    return it == map.end() ? 0 : it->second;
  };
  for (size_t i = 0; i < copies.size(); ++i) {
    int nb = copies[i];
    int nl = b_nl(t, nb), ns = b_ns(t, nb);
    for (int j = 1; j <= nl; ++j) {
      int v = t.base[nb - j];
      int m = mapped(v);
      if (j <= ns || linkless) t.base[nb - j] = single ? 0 : m;
      else t.base[nb - j] = m ? m : (zero_out ? 0 : v);
    }
    t.base[nb] = single ? 0 : mapped(t.base[nb]);
  }
  // Support links of the copies.
  for (int nb : copies) {
    int ns = b_ns(t, nb);
    for (int j = 1; j <= ns; ++j) {
      int prev = nb - j;
      for (int c = t.base[nb - j], guard = 0; c != 0 && guard < 100000000; c = t.base[c], ++guard) {
        t.base[c + 1] = nb;
        t.base[c + 2] = prev;
        prev = c;
      }
    }
  }
  // The top chain of the copy goes in at the new place.
  int top = copies.front();
  int last = top;
  int prev = p.origin;
  for (int c = top, guard = 0; c != 0 && guard < 100000000; c = t.base[c], ++guard) {
    t.base[c + 1] = p.up;
    t.base[c + 2] = prev;
    prev = c;
    last = c;
  }
  t.base[last] = p.lnext;
  if (p.lnext != 0) t.base[p.lnext + 2] = last;
  if (JBIAS < 1) t.base[p.origin] = top;
  else if (JBIAS == 1) {
    if (p.lnext != 0) put_word(t, p.origin, p.lnext, top);
    LSUP = top;
  } else {
    LSUP = top;
  }
  IQUEST(1) = 0;
  IQUEST(2) = static_cast<int>(need);
}

void MZREPL(int IXDIV, int32_t& LIX, std::string_view OPT) {
  // Index banks (links: old, new) chained from LIX; each old bank is
  // replaced by its new one in one relocation pass.
  Store& s = store_of(IXDIV, "MZREPL");
  Reloc r;
  std::vector<std::pair<int, int>> pairs;
  for (int c = LIX, guard = 0; c != 0 && guard < 100000000; c = s.base[c], ++guard) {
    check_live(s, c, "MZREPL", "index bank");
    int lo = s.base[c - 1], ln = s.base[c - 2];
    if (lo == 0 || ln == 0) continue;
    check_live(s, lo, "MZREPL", "old bank");
    check_live(s, ln, "MZREPL", "new bank");
    pairs.push_back({lo, ln});
  }
  std::sort(pairs.begin(), pairs.end());
  for (auto& pr : pairs) {
    int lo = pr.first, ln = pr.second;
    // The new bank takes the old one's place in its structure.
    int nx = s.base[lo], up = s.base[lo + 1], org = s.base[lo + 2];
    s.base[ln] = nx;
    s.base[ln + 1] = up;
    s.base[ln + 2] = org;
    put_word(s, org, lo, ln);
    if (nx != 0) s.base[nx + 2] = ln;
    s.base[lo] = 0;
    s.base[lo + 2] = 0;
    r.add({lo, lo + 1, ln - lo, 0, 0});
  }
  r.finish();
  relocate(s, r, 0, 0);
  if (!opt_has(OPT, 'K')) {
    for (auto& pr : pairs) mark_dropped(s, pr.first);
    int32_t l = LIX;
    if (l) MZDROP(IXDIV, l, "L");
    LIX = 0;
  }
}

// ---------------------------------------------------------------------------
// Services for the file layers.

namespace zebra {

StoreView view(int ix) {
  Store* s = find_store(ix);
  StoreView v{s ? s->base : nullptr};
#ifdef XTAVO_CHECKED
  if (s) {
    v.lo = 1 - s->fence;
    v.hi = s->last;
    v.name = s->name.c_str();
  }
#endif
  return v;
}
int store_number(int ix) { return (static_cast<uint32_t>(ix) >> 26) & 0xF; }
int division_number(int ix) {
  uint32_t u = static_cast<uint32_t>(ix);
  if (u & (1u << 30)) return 0;
  return u & 0xFFFFFF;
}
bool is_bank(int ixstor, int L) {
  Store* s = find_store(ixstor);
  return s && bank_ok(*s, L);
}
bool is_live(int ixstor, int L) {
  Store* s = find_store(ixstor);
  return s && live_ok(*s, L);
}
int division_of(int ixstor, int L) {
  Store* s = find_store(ixstor);
  return s ? div_at(*s, L) : 0;
}
uint64_t division_shape(int ixstor, int L) {
  Store* s = find_store(ixstor);
  const int k = s ? div_at(*s, L) : 0;
  return k ? s->div[k].shape : store_generation;
}
int bank_first_word(int ixstor, int L) {
  Store* s = find_store(ixstor);
  return s && bank_ok(*s, L) ? b_first(*s, L) : 0;
}
int bank_words(int ixstor, int L) {
  Store* s = find_store(ixstor);
  return s && bank_ok(*s, L) ? b_end(*s, L) - b_first(*s, L) : 0;
}
bool division_used(int ixdiv, int& lfirst, int& lend) {
  Store* s = find_store(ixdiv);
  if (!s) return false;
  int k = division_number(ixdiv);
  if (k == 24) k = s->sysdiv;
  if (k < 1 || k > kMaxDiv || !s->div[k].exists) return false;
  lfirst = s->div[k].first;
  lend = s->div[k].end;
  return true;
}
bool claim_division_reach(int ixdiv) {
  Store* s = find_store(ixdiv);
  if (!s) return false;
  int k = division_number(ixdiv);
  if (k == 24) k = s->sysdiv;
  if (k < 1 || k > kMaxDiv || !s->div[k].exists) return false;
  const Division& d = s->div[k];
  const int lo = k == 1 ? d.first : k == 2 ? reserve_low(*s) : d.lo;
  const int hi = k == 1 ? s->div[2].first : k == 2 ? d.end : d.hi;
  // One word of each page, and the last.
  volatile int32_t* w = s->base;
  constexpr int kPageWords = 4096 / sizeof(int32_t);
  for (int i = lo; i < hi; i += kPageWords) w[i] = w[i];
  if (hi > lo) w[hi - 1] = w[hi - 1];
  return true;
}
int scan_next(int ixstor, int& ln, bool& dead) {
  Store* s = find_store(ixstor);
  if (!s) return 0;
  int noff = s->base[ln] & 0xFFFF;
  if (noff < 12) {
    dead = true;
    ln += noff > 0 ? noff : 1;
    return 0;
  }
  int L = ln + noff - 11;
  dead = b_dead(*s, L);
  ln = L + s->base[L + 7] + 9;
  return L;
}
namespace {
// The division allocate() takes words from, 0 if none.
int alloc_div(Store* s, int ixdiv, int nw) {
  if (!s || nw <= 0) return 0;
  int k = division_number(ixdiv);
  if (k == 0) k = 2;
  if (k == 24) k = s->sysdiv;
  if (k > kMaxDiv || !s->div[k].exists) return 0;
  return k;
}
}  // namespace
int allocate(int ixdiv, int nw) {
  Store* s = find_store(ixdiv);
  int k = alloc_div(s, ixdiv, nw);
  if (k == 0 || !ensure_room(*s, k, nw)) return 0;
  reshaped(*s, k);
  return take(*s, k, nw);
}
int room_at(int ixdiv, int nw) {
  Store* s = find_store(ixdiv);
  int k = alloc_div(s, ixdiv, nw);
  if (k == 0 || room(*s, k) < nw) return 0;
  const Division& d = s->div[k];
  return d.reverse ? d.first - nw : d.end;
}
}  // namespace zebra
