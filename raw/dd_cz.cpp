// The Z-chamber block (code 3): the raw header words, the online digits or
// the FADC clusters of real data, the track-to-hit pointers, and for
// simulated events the hit groups with their partner copies and quartets.
#include <algorithm>
#include <cstdint>
#include <string>

#include "fortran/format.hpp"
#include "framework/blocks.hpp"
#include "framework/framework.hpp"
#include "raw/dd.hpp"
#include "zebra/zebra.hpp"

namespace {

using dd::take;
using fortran::I;

constexpr int kCode = 3, kSchemes = 10;
constexpr int kMaxDigits = 6096, kMaxGroups = 576;

// Scheme tables, indexed by the scheme 1..10.
constexpr int kTimeBits[11] = {0, 13, 13, 15, 15, 16, 16, 16, 16, 16, 16};
constexpr int kChargeBits[11] = {0, 13, 15, 15, 15, 16, 16, 16, 16, 16, 16};
constexpr int kSimulated[11] = {0, 0, 0, 0, 0, 1, 1, 1, 1, 1, 1};
constexpr int kPointers[11] = {0, 0, 0, 0, 1, 1, 1, 1, 1, 1, 1};
constexpr int kTrackBits[11] = {0, 0, 0, 0, 7, 7, 7, 7, 7, 7, 8};
constexpr int kYBits[11] = {0, 0, 0, 0, 0, 16, 16, 16, 16, 16, 16};
constexpr int kZBits[11] = {0, 0, 0, 0, 0, 16, 16, 16, 16, 16, 16};
constexpr int kEBits[11] = {0, 0, 0, 0, 0, 0, 0, 12, 12, 12, 12};

// Link areas: CZRA, CZRT, CZTD; the nine sub-banks of a group and of its
// partner; the six sub-banks of the cluster being read.
fortran::Common<5> DDCZDM;
fortran::Common<11> DDCZP1, DDCZP2;
fortran::Common<8> DDCZLK;
// DDCZTG's own: CZTD and the group bank while it books.
fortran::Common<4> DDCZTL;

// The sub-banks of a group bank: X, Y, R, L, U, V (real), W, Q, O.
constexpr int kSubLinks[9] = {1, 2, 4, 5, 6, 7, 13, 15, 19};
constexpr const char* kSubNames[9] = {"CZTX", "CZTY", "CZTR", "CZTL", "CZTU", "CZTV", "CZTW", "CZTQ", "CZTO"};
enum Sub { kX, kY, kR, kL, kU, kV, kW, kQ, kO };

int32_t book(int32_t sup, int j, const char* name, int nl, int nd, int iod = 2) {
  int32_t l = 0;
  MZBOOK(ixevent(), l, sup, -j, name, nl, nl, nd, iod, 0);
  return l;
}
void drop(int32_t l, const char* opt = " ") {
  if (l > 0) MZDROP(ixstor(), l, opt);
}
void push(int32_t l, int incnl, int incnd) {
  if (l > 0 && (incnl != 0 || incnd != 0)) MZPUSH(ixstor(), l, incnl, incnd, " ");
}
void skip(int64_t nbits) {
  for (; nbits > 0; nbits -= 32) take(static_cast<int>(std::min<int64_t>(nbits, 32)));
}

int rev() { return RCLINK.I(lk::kREV); }
int cd() { return dd::link(rev(), 4); }
int ct() { return dd::link(cd(), 4); }
int cza() { return DDCZDM.I(3); }
int ctd() { return DDCZDM.I(5); }

// The read position's block, to check counts against the bits it has left.
struct Block {
  int start = 0, nwords = 0;
  bool room(int64_t nbits, const std::string& what) const {
    if (nbits <= dd::bits_left(start, nwords)) return true;
    REPORT("DDCZUP", 94, Severity::error, "Corrupt CZ dense data: " + what + " past the block");
    return false;
  }
};

void align() {
  if (BITIN() != 1) DDRNXT();
}

// Partner panel (1..4 <-> 5..8, ...) and partner cell (1..4 <-> 5..8).
int partner(int p) { return ((p - 1) / 4) % 2 == 0 ? p + 4 : p - 4; }

bool book_cd() {
  if (cd() > 0) return true;
  const int lrev = rev();
  if (lrev <= 0 || dd::ns(lrev) < 4) return false;
  REPORT("DDCZUP", 4, Severity::info, "Booking CD bank");
  book(lrev, 4, "CD", 9, 11);
  return cd() > 0;
}

// The track summaries of NCTRK tracks, each with a hit list ready for its
// Z-chamber codes.
bool prepare_tracks(int nctrk) {
  if (!book_cd()) return false;
  if (ct() > 0 && dd::ns(ct()) != nctrk) {
    REPORT("DDCZUP", 8, Severity::warning,
           fortran::format("Inconsist CT links:", I(6, dd::ns(ct())), ", expected=", I(6, nctrk), ",rebooking"));
    drop(ct());
  }
  if (ct() <= 0) {
    dd::debug(1, " BOOKING CT BANK");
    book(cd(), 4, "CT", nctrk, 1);
    IQ(ct() + 1) = nctrk;
  }
  static int32_t ixio = 0;
  if (ixio == 0) MZFORM("CTTS", "10I -F", ixio);
  for (int i = 1; i <= nctrk; ++i) {
    if (LQ(ct() - i) <= 0) {
      dd::debug(1, " BOOKING CTTS BANK FOR CTRK" + fortran::field(I(6, i)));
      book(ct(), i, "CTTS", 5, 48, ixio);
    }
    const int ts = LQ(ct() - i);
    if (dd::nd(ts) < 7 || dd::ns(ts) < 1) continue;
    const int th = LQ(ts - 1);
    if (th > 0) {
      const int32_t n = IQ(ts + 4), w5 = IQ(ts + 5), before = w5 / 100 + w5 % 100 + IQ(ts + 6);
      if (n + 2 == dd::nd(th) && n == before) continue;
      // Codes of an earlier unpacking of this block stand last: they go.
      if (n + 2 == dd::nd(th) && n == before + IQ(ts + 7) && IQ(ts + 7) > 0) {
        for (int k = before + 1; k <= dd::nd(th); ++k) IQ(th + k) = 0;
        IQ(ts + 4) = before;
        IQ(ts + 7) = 0;
        continue;
      }
      REPORT("DDCZUP", 9, Severity::warning, "Existing CTTS, CTTH banks inconsist, clearing CTTH");
      drop(th);
    }
    const int ts2 = LQ(ct() - i);
    for (int w = 4; w <= 7; ++w) IQ(ts2 + w) = 0;
    book(ts2, 1, "CTTH", 3, 400);
  }
  return true;
}

// The hit code of Z-chamber hit (container, hit) appended for a track.
void add_code(int itrk, int container, int hit) {
  int ts = LQ(ct() - itrk);
  if (ts <= 0 || dd::nd(ts) < 7 || dd::ns(ts) < 1 || LQ(ts - 1) <= 0) return;
  if (dd::nd(LQ(ts - 1)) - 2 <= IQ(ts + 4)) {
    dd::debug(2, " Pushing CTTH bank in DDCJUP");
    push(LQ(ts - 1), 0, 400);
    ts = LQ(ct() - itrk);
  }
  IQ(ts + 4) += 1;
  IQ(ts + 7) += 1;
  int32_t code = 0;
  DDCTEC(3, container, hit, 0, code);
  IQ(LQ(ts - 1) + IQ(ts + 4)) = code;
}

// The hit lists cut to their codes.
void trim_tracks() {
  if (ct() <= 0) return;
  for (int i = 1; i <= dd::ns(ct()); ++i) {
    const int ts = LQ(ct() - i);
    if (ts <= 0 || dd::nd(ts) < 7 || dd::ns(ts) < 1 || LQ(ts - 1) <= 0) continue;
    const int th = LQ(ts - 1), size = IQ(ts + 4) + 2;
    if (size < 2 || dd::nd(th) <= size) continue;
    dd::debug(2, " PUSHING CTTH BANK FOR ICTRK=" + fortran::field(I(6, i)) + " DOWN TO" + fortran::field(I(6, size)));
    push(th, 0, size - dd::nd(th));
  }
}

// The track-to-hit pointers; false when the block is abandoned.
bool pointers(const Block& b, int s) {
  const int tb = kTrackBits[s];
  if (!b.room(tb, "track count")) return false;
  const int nctrk = take(tb);
  if (nctrk <= 0) return true;
  if (!prepare_tracks(nctrk) || !b.room(8, "containers")) return false;
  const int ncont = take(8);
  for (int c = 1; c <= ncont; ++c) {
    if (!b.room(10, "container" + fortran::field(I(4, c)))) return false;
    const int nhit = take(10);
    if (!b.room(2 * int64_t(nhit), "container" + fortran::field(I(4, c)))) return false;
    for (int h = 1; h <= nhit; ++h) {
      if (!b.room(2, "hit")) return false;
      const int nt = take(2);
      if (!b.room(int64_t(nt) * tb, "hit")) return false;
      for (int t = 0; t < nt; ++t) {
        const int itrk = take(tb);
        if (itrk < 1 || itrk > nctrk || itrk > dd::ns(ct())) {
          REPORT("DDCZUP", 10, Severity::warning, "Invalid CTRK associated to CZ hit");
          continue;
        }
        add_code(itrk, c, h);
      }
    }
  }
  return true;
}

// The FADC clusters of real data under CZUD.
void clusters(const Block& b, int s) {
  align();
  if (!b.room(16, "cluster count")) return;
  const int ncl = take(16);
  if (!b.room(13 * int64_t(ncl), "clusters=" + fortran::field(I(6, ncl)))) return;
  // A bank holds at most 64000 links.
  if (ncl > 64000) {
    REPORT("DDCZUP", 96, Severity::error, fortran::format("Too many CZ clusters to unpack:", I(6, ncl)));
    return;
  }
  if (dd::link(cza(), 4) > 0) {
    REPORT("DDCZUP", 28, Severity::warning, "CZUD bank already exists, dropping to recreate");
    drop(LQ(cza() - 4));
  }
  dd::debug(1, " LIFTING CZUD BANK");
  book(cza(), 4, "CZUD", ncl, ncl + 1);
  auto czud = [] { return LQ(cza() - 4); };
  IQ(czud() + 1) = ncl;
  const int tb = kTimeBits[s], cb = kChargeBits[s];
  for (int k = 1; k <= ncl; ++k) {
    if (!b.room(13, "cluster" + fortran::field(I(6, k)))) return;
    const int crate = take(4);
    if (crate < 1 || crate > 12) {
      REPORT("DDCZUP", 29, Severity::error, fortran::format("Invalid CZ FADC crate number:", I(4, crate), ", shd be 1-12"));
      return;
    }
    const int set = take(2) + 1;
    // A damaged count may ask for more banks than the event store holds.
    MZNEED(ixevent(), 200, "G");
    if (IQUEST(11) < 0) {
      REPORT("DDCZUP", 95, Severity::error, fortran::format("Event store full: CZ clusters from", I(6, k), " on not unpacked"));
      return;
    }
    IQ(czud() + 1 + k) = set + 10 * crate;
    dd::debug(1, " BOOKING CZUA BANK FOR CLUSTER" + fortran::field(I(6, k)));
    book(czud(), k, "CZUA", 10, 25);
    const int nw = take(7);
    const int64_t wire_bits = (nw > 4 ? 1 : 4) + 2 * tb + 2 * cb + 4;
    if (!b.room((nw > 4 ? 12 : 0) + nw * wire_bits, "cluster" + fortran::field(I(6, k)))) return;
    MZNEED(ixevent(), 9 * (nw + 12) + 60, "G");
    if (IQUEST(11) < 0) {
      REPORT("DDCZUP", 95, Severity::error, fortran::format("Event store full: CZ clusters from", I(6, k), " on not unpacked"));
      return;
    }
    auto czua = [&] { return LQ(czud() - k); };
    IQ(czua() + 1) = nw;
    dd::debug(1, " BOOKING CZUA SUBBANKS");
    static constexpr const char* kNames[6] = {"CZUN", "CZU1", "CZU2", "CZU3", "CZU4", "CZUQ"};
    for (int j = 1; j <= 6; ++j) book(czua(), j, kNames[j - 1], 0, nw, j >= 2 && j <= 5 ? 3 : 2);
    book(czua(), 7, "CZUM", 0, nw);
    book(czua(), 9, "CZUC", 0, nw);
    book(czua(), 10, "CZUC", 0, nw);
    for (int j = 1; j <= 6; ++j) DDCZLK.I(2 + j) = LQ(czua() - j);
    const int mask = nw > 4 ? take(12) : 0;
    int channel = 0, count[13] = {};
    bool bad = false;
    for (int i = 1; i <= nw && !bad; ++i) {
      if (nw > 4) {
        if (take(1) == 0) {
          int c = channel + 1;
          while (c <= 12 && !((mask >> (c - 1)) & 1)) ++c;
          channel = c;
        }
        if (channel < 1 || channel > 12) {
          REPORT("DDCZUP", 31, Severity::error, "Inconsistent wire continuation bit");
          bad = true;
        }
      } else {
        channel = take(4);
        if (channel < 1 || channel > 12) {
          REPORT("DDCZUP", 32, Severity::error, fortran::format("Invalid CZ wire channel:", I(5, channel)));
          bad = true;
        }
      }
      if (bad) {
        // The rest of the cluster is passed over, the next one read.
        skip(wire_bits - (nw > 4 ? 1 : 4) + (nw - i) * wire_bits);
        IQ(czua() + 1) = 0;
        break;
      }
      ++count[channel];
      IQ(DDCZLK.I(3) + i) = 12 * (set - 1) + channel;
      for (int v = 0; v < 4; ++v) Q(DDCZLK.I(4 + v) + i) = static_cast<float>(take(v < 2 ? tb : cb)) / 10.0f;
      IQ(DDCZLK.I(8) + i) = take(4);
    }
    if (bad) continue;
    int next = 1;
    for (int c = 1; c <= 12; ++c) {
      IQ(czua() + 13 + c) = count[c];
      IQ(czua() + 1 + c) = count[c] > 0 ? next : 0;
      next += count[c];
    }
  }
}

// Word h of sub-bank k of group m, as integer and real.
int sub(int m, int k) {
  const int g = dd::link(ctd(), m);
  return g > 0 ? dd::link(g, kSubLinks[k]) : 0;
}
int32_t& iw(int m, int k, int h) { return IQ(sub(m, k) + h); }
float& rw(int m, int k, int h) { return Q(sub(m, k) + h); }
int32_t& hits(int m) { return IQ(LQ(ctd() - m) + 1); }
bool subs_ok(int m, int n) {
  for (int k = 0; k < 9; ++k)
    if (sub(m, k) <= 0 || dd::nd(sub(m, k)) < n) return false;
  return true;
}

// The simulated hit groups: read, partners added, copies linked, quartets.
void groups(const Block& b, int s, const int32_t* header) {
  const float ymax = static_cast<float>((1 << kYBits[s]) - 1), zmax = static_cast<float>((1 << kZBits[s]) - 1);
  const int eb = kEBits[s];
  align();
  if (!b.room(10, "group count")) return;
  const int ng = take(10);
  if (ng > kMaxGroups) {
    REPORT("DDCZUP", 11, Severity::error, "Invalid number of unique groups unpacked");
    return;
  }
  int32_t* da = dd::da_link(3);
  if (da == nullptr) return;
  dd::debug(1, " Booking CZRA bank");
  book(RCLINK.I(lk::kDA), 3, "CZRA", 5, 25);
  DDCZDM.I(3) = LQ(RCLINK.I(lk::kDA) - 3);
  for (int i = 0; i < 25; ++i) IQ(cza() + 1 + i) = header[i];
  dd::debug(1, " Booking CZRT bank");
  book(cza(), 3, "CZRT", 5, 5);
  DDCZDM.I(4) = LQ(cza() - 3);
  dd::debug(1, " Booking CZTD bank");
  book(DDCZDM.I(4), 2, "CZTD", kMaxGroups, 2 * kMaxGroups + 1);
  DDCZDM.I(5) = LQ(DDCZDM.I(4) - 2);
  dd::debug(1, " Booking CZTM bank");
  book(DDCZDM.I(4), 3, "CZTM", 0, kMaxGroups + 1);
  auto ctm = [] { return LQ(DDCZDM.I(4) - 3); };

  int panel[kMaxGroups + 1] = {}, cell[kMaxGroups + 1] = {};
  const int64_t hit_bits = 3 + kYBits[s] + 2 * kZBits[s] + eb;
  for (int g = 1; g <= ng; ++g) {
    DDCZTG(ctd(), g, 100, &DDCZP1.I(3));
    if (!b.room(16, "group" + fortran::field(I(4, g)))) return;
    panel[g] = take(5);
    if (panel[g] < 1 || panel[g] > 24) {
      REPORT("DDCZUP", 14, Severity::error, "Invalid CZ panel number unpacked");
      return;
    }
    cell[g] = take(3) + 1;
    const int nh = take(8);
    if (!b.room(nh * hit_bits, "group" + fortran::field(I(4, g)))) return;
    if (nh > 100) DDCZTG(ctd(), g, nh - 100, &DDCZP1.I(3));
    hits(g) = nh;
    for (int h = 1; h <= nh; ++h) {
      const int wire = take(3);
      if (wire < 1 || wire > 6) {
        REPORT("DDCZUP", 15, Severity::error, "Invalid CZ wire number unpacked");
        skip(hit_bits - 3);
        continue;
      }
      iw(g, kW, h) = wire;
      rw(g, kY, h) = static_cast<float>(take(kYBits[s])) / ymax * 50.0f - 25.0f;
      rw(g, kR, h) = static_cast<float>(take(kZBits[s])) / zmax * 50.0f - 25.0f;
      rw(g, kL, h) = static_cast<float>(take(kZBits[s])) / zmax * 50.0f - 25.0f;
      if (eb > 0) rw(g, kV, h) = static_cast<float>(take(eb)) * 0.00001f;
    }
  }

  // The quartet of (panel, cell): combinations 1 (low, low) .. 4 (high, high).
  auto combo = [](int p, int c) { return 1 + (c > partner(c) ? 1 : 0) + (p > partner(p) ? 2 : 0); };
  auto of_combo = [](int p, int c, int k, int& pk, int& ck) {
    const int lp = std::min(p, partner(p)), hp = std::max(p, partner(p));
    const int lc = std::min(c, partner(c)), hc = std::max(c, partner(c));
    pk = k >= 3 ? hp : lp;
    ck = k % 2 == 0 ? hc : lc;
  };
  auto same_quartet = [](int p1, int c1, int p2, int c2) {
    return (p2 == p1 || p2 == partner(p1)) && (c2 == c1 || c2 == partner(c1));
  };
  // Odd wires have their copy across the panel pair, even wires across the cell pair.
  auto partner_of = [&](int m, int wire, int& pp, int& pc) {
    pp = wire % 2 == 1 ? partner(panel[m]) : panel[m];
    pc = wire % 2 == 1 ? cell[m] : partner(cell[m]);
  };
  auto last_group = [&](int from, int pp, int pc, int ntgrp) {
    for (int q = ntgrp; q >= from; --q)
      if (panel[q] == pp && cell[q] == pc) return q;
    return 0;
  };

  // Missing partner groups.
  int ntgrp = ng;
  bool odd[kMaxGroups + 1] = {}, even[kMaxGroups + 1] = {};
  for (int g = 1; g <= ng; ++g)
    for (int h = 1; h <= hits(g) && h <= dd::nd(sub(g, kW)); ++h) {
      const int w = iw(g, kW, h);
      if (w >= 1 && w <= 6) (w % 2 ? odd[g] : even[g]) = true;
    }
  for (int g = 1; g <= ng; ++g) {
    bool present[5] = {}, needed[5] = {};
    for (int m = 1; m <= ntgrp; ++m) {
      if (!same_quartet(panel[g], cell[g], panel[m], cell[m])) continue;
      const int k = combo(panel[m], cell[m]);
      present[k] = true;
      if (odd[m]) needed[k <= 2 ? k + 2 : k - 2] = true;
      if (even[m]) needed[k % 2 ? k + 1 : k - 1] = true;
    }
    for (int k = 1; k <= 4; ++k) {
      if (!needed[k] || present[k]) continue;
      if (ntgrp + 1 > kMaxGroups) {
        REPORT("DDCZUP", 16, Severity::error, "Too many total groups necessary");
        continue;
      }
      ++ntgrp;
      DDCZTG(ctd(), ntgrp, 100, &DDCZP2.I(3));
      of_combo(panel[g], cell[g], k, panel[ntgrp], cell[ntgrp]);
      present[k] = true;
    }
  }

  // Copies of the stored hits in their partner groups.
  for (int g = 1; g <= ng; ++g) {
    const int nh = hits(g);
    if (nh <= 0) continue;
    if (!subs_ok(g, nh)) {
      REPORT("DDCZUP", 17, Severity::error, "Recreated CZTG subbanks corrupt");
      continue;
    }
    for (int h = 1; h <= nh; ++h) {
      const int32_t o = iw(g, kO, h);
      if (o == 0) {
        const int wire = iw(g, kW, h);
        if (wire < 1 || wire > 6) continue;
        int pp = 0, pc = 0;
        partner_of(g, wire, pp, pc);
        const int q = last_group(g + 1, pp, pc, ntgrp);
        if (q == 0 || hits(q) >= 999 || !subs_ok(q, hits(q))) {
          REPORT("DDCZUP", 21, Severity::error, "Inconsistency in recreating CZ groups");
          break;
        }
        if (hits(q) >= dd::nd(sub(q, kY))) DDCZTG(ctd(), q, 100, &DDCZP2.I(3));
        int j = hits(q);
        while (j >= 1 && iw(q, kW, j) > wire) --j;
        for (int i = hits(q); i > j; --i) {
          for (int k : {kY, kR, kL, kW, kO}) iw(q, k, i + 1) = iw(q, k, i);
          if (eb > 0) iw(q, kV, i + 1) = iw(q, kV, i);
        }
        for (int k : {kY, kR, kL, kW}) iw(q, k, j + 1) = iw(g, k, h);
        iw(q, kV, j + 1) = eb > 0 ? iw(g, kV, h) : 0;
        iw(q, kO, j + 1) = 1000 * g + h;
        hits(q) += 1;
      } else {
        const int q = o / 1000, j = o % 1000;
        int code = 0;
        if (q < 1 || q >= g)
          code = 18;
        else if (j < 1 || j > hits(q) || j > dd::nd(sub(q, kO)))
          code = 19;
        else if (iw(q, kO, j) != 0)
          code = 20;
        if (code != 0) {
          REPORT("DDCZUP", code, Severity::error, "Recreated CZTG banks screwed up");
          continue;
        }
        iw(q, kO, j) = 1000 * g + h;
      }
    }
  }

  // Positions, constants, wire indices and the remaining partner links.
  for (int m = 1; m <= ntgrp; ++m) {
    const int nh = hits(m);
    if (!subs_ok(m, nh)) continue;
    const int ltg = LQ(ctd() - m);
    for (int w = 2; w <= 13; ++w) IQ(ltg + w) = 0;
    int prev = 0;
    for (int h = 1; h <= nh; ++h) {
      const int wire = iw(m, kW, h);
      if (wire < 1 || wire > 6) {
        REPORT("DDCZUP", 22, Severity::error, "Bad recreated wire number");
        break;
      }
      rw(m, kX, h) = static_cast<float>(wire - 1) * 0.4f - 1.0f;
      if (wire != prev) IQ(ltg + 1 + wire) = h;
      IQ(ltg + 7 + wire) += 1;
      prev = wire;
      rw(m, kU, h) = 1.75f;
      if (eb == 0) rw(m, kV, h) = 0.035f;
      iw(m, kQ, h) = 15;
      if (iw(m, kO, h) != 0) continue;
      int pp = 0, pc = 0;
      partner_of(m, wire, pp, pc);
      const int q = last_group(m + 1, pp, pc, ntgrp);
      if (q == 0) {
        REPORT("DDCZUP", 23, Severity::error, "Inconsistency in recreating CZ groups");
        continue;
      }
      if (!subs_ok(q, hits(q))) {
        REPORT("DDCZUP", 24, Severity::error, "Unable to access partner bank");
        continue;
      }
      int j = 1;
      while (j <= hits(q) && iw(q, kO, j) != 1000 * m + h) ++j;
      if (j > hits(q)) {
        REPORT("DDCZUP", 25, Severity::error, "Unable to find partner hit");
        continue;
      }
      iw(m, kO, h) = 1000 * q + j;
    }
  }

  // Quartets.
  IQ(ctd() + 1) = ntgrp;
  const int max_quartets = (dd::nd(ctm()) - 1) / 4;
  int nq = 0, keys[kMaxGroups + 1] = {};
  for (int m = 1; m <= ntgrp; ++m) {
    const int key = 10 * std::min(panel[m], partner(panel[m])) + std::min(cell[m], partner(cell[m]));
    int n = 1;
    while (n <= nq && keys[n] != key) ++n;
    if (n > nq) {
      if (nq + 1 > max_quartets) {
        REPORT("DDCZUP", 26, Severity::error, "Too many CZ clusters found");
        continue;
      }
      keys[++nq] = key;
    }
    IQ(ctm() + 1 + 4 * (n - 1) + combo(panel[m], cell[m])) = m;
  }
  IQ(ctm() + 1) = nq;
  for (int n = 1; n <= nq; ++n)
    for (int k = 1; k <= 4; ++k) {
      const int m = IQ(ctm() + 1 + 4 * (n - 1) + k);
      if (m == 0) continue;
      if (m < 1 || m > ntgrp) {
        REPORT("DDCZUP", 27, Severity::error, "Recreated CZTM bank is corrupt");
        continue;
      }
      IQ(ctd() + 1 + m) = 1000 * n + 10 * panel[m] + cell[m];
      IQ(ctd() + 1 + ntgrp + m) = hits(m);
    }

  // Trimming.
  const int dl = ntgrp - dd::nl(ctd()), dw = 2 * ntgrp + 1 - dd::nd(ctd());
  dd::debug(1, " PUSHING CZTD LINKS DOWN BY" + fortran::field(I(6, -dl)));
  dd::debug(1, " PUSHING CZTD DATA DOWN BY" + fortran::field(I(6, -dw)));
  push(ctd(), dl, dw);
  const int dm = 4 * nq + 1 - dd::nd(ctm());
  dd::debug(1, " PUSHING CZTM DATA DOWN BY" + fortran::field(I(6, -dm)));
  push(ctm(), 0, dm);
  for (int m = 1; m <= ntgrp; ++m) {
    const int nh = hits(m);
    dd::debug(1, " PUSHING CZTG BANKS" + fortran::field(I(6, m)) + " DOWN TO" + fortran::field(I(6, nh)));
    for (int k = 0; k < 9; ++k)
      if (sub(m, k) > 0 && dd::nd(sub(m, k)) > nh) push(sub(m, k), 0, nh - dd::nd(sub(m, k)));
  }
}

// The link areas, declared afresh and given up when the unpacker returns.
struct LinkAreas {
  LinkAreas() {
    const int ix = ixstor();
    MZLINT(ix, "/DDCZDM/", DDCZDM.I(1), DDCZDM.I(3), DDCZDM.I(5));
    MZLINT(ix, "/DDCZP1/", DDCZP1.I(1), DDCZP1.I(3), DDCZP1.I(11));
    MZLINT(ix, "/DDCZP2/", DDCZP2.I(1), DDCZP2.I(3), DDCZP2.I(11));
    MZLINT(ix, "/DDCZLK/", DDCZLK.I(1), DDCZLK.I(3), DDCZLK.I(8));
  }
  ~LinkAreas() {
    DDCZDM.clear();
    DDCZP1.clear();
    DDCZP2.clear();
    DDCZLK.clear();
  }
};

}  // namespace

void DDCZTG(int32_t lcztd, int igrp, int iadd, int32_t* links) {
  if (lcztd < 1) {
    REPORT("DDCZTG", 1, Severity::error, "DDCZTG called with invalid LCZTD value");
    return;
  }
  if (igrp < 1 || igrp > kMaxGroups || igrp > dd::ns(lcztd)) {
    REPORT("DDCZTG", 2, Severity::error, "DDCZTG called with invalid IGRP value");
    return;
  }
  const int ix = ixstor();
  MZLINT(ix, "/DDCZTL/", DDCZTL.I(1), DDCZTL.I(3), DDCZTL.I(4));
  DDCZTL.I(3) = lcztd;
  if (LQ(lcztd - igrp) > 0) {
    if (iadd != 0) {
      dd::debug(1,
                " PUSHING CZTG SUBBANKS FOR GRP" + fortran::field(I(6, igrp)) + " IADD=" + fortran::field(I(6, iadd)));
      for (int k = 0; k < 9; ++k) {
        const int g = LQ(DDCZTL.I(3) - igrp);
        const int l = dd::link(g, kSubLinks[k]);
        if (l > 0) push(l, 0, std::max(iadd, -dd::nd(l)));
      }
    }
  } else if (iadd < 0) {
    REPORT("DDCZTG", 3, Severity::error, "DDCZTG called with invalid IADD value");
    DDCZTL.clear();
    return;
  } else {
    dd::debug(1, " BOOKING CZTG BANK AND SUBS FOR GRP" + fortran::field(I(6, igrp)));
    book(DDCZTL.I(3), igrp, "CZTG", 19, 13);
    DDCZTL.I(4) = LQ(DDCZTL.I(3) - igrp);
    for (int k = 0; k < 9; ++k) book(DDCZTL.I(4), kSubLinks[k], kSubNames[k], 0, iadd, k < 6 ? 3 : 2);
  }
  const int g = LQ(DDCZTL.I(3) - igrp);
  for (int k = 0; k < 9; ++k) links[k] = dd::link(g, kSubLinks[k]);
  DDCZTL.clear();
}

void DDCZUP() {
  dd::debug(1, " ENTERING DDCZUP");
  int ierr = 0;
  DDFIND(kCode, ierr);
  if (ierr != 0) {
    REPORT("DDCZUP", 1, Severity::warning, "Unable to find start of packed CZ data");
    return;
  }
  Block b;
  b.start = PTRIN();
  int s = 0;
  b.nwords = dd::read_header("DDCZUP", kCode, kSchemes, s, "CZ");
  if (b.nwords < 2) return;
  DDRNXT();
  // Form 2: the clusters of a simulated event read out as FADC crates, as
  // for real data.
  int32_t form = 0;
  if (s >= 6) DDREAD(b.start, 12, form, 5);
  const bool sim = dd::simulated() && form != 2;
  if (sim && !kSimulated[s]) {
    REPORT("DDCZUP", 3, Severity::info, "Monte Carlo CZ was not supported when this data packed");
    return;
  }
  LinkAreas areas;
  if (kPointers[s]) {
    if (!book_cd()) return;
    if (dd::link(cd(), 3) <= 0) {
      dd::debug(1, " BOOKING CZ BANK");
      book(cd(), 3, "CZ", 10, 10);
    }
  }
  // An existing raw bank stays, or goes with its chain, before anything
  // of the event's tracks is touched.
  int32_t* slot = dd::da_link(3);
  if (slot == nullptr) return;
  if (!dd::replace_existing(*slot, "DDCZUP", sim ? 13 : 6, sim ? 12 : 5, "CZRA", "CZ", "L")) return;
  int32_t header[25] = {};
  if (!sim) {
    dd::debug(1, " Booking CZRA bank");
    book(RCLINK.I(lk::kDA), 3, "CZRA", 5, 25);
    DDCZDM.I(3) = LQ(RCLINK.I(lk::kDA) - 3);
  }
  if (s >= 6) {
    if (!b.room(25 * 32, "header")) return;
    for (int i = 0; i < 25; ++i) header[i] = take(32);
    if (!sim)
      for (int i = 0; i < 25; ++i) IQ(cza() + 1 + i) = header[i];
  }
  if (b.nwords == 26 && s >= 9) return;
  if (form == 1) {
    if (sim || !b.room(16, "digit count")) return;
    const int n = take(16);
    if (n > kMaxDigits) {
      REPORT("DDCZUP", 7, Severity::error, "Too many online digits to unpack");
      return;
    }
    if (!b.room(86 * int64_t(n), "digits=" + fortran::field(I(6, n)))) return;
    book(cza(), 2, "CZRU", 0, 3 * n + 1);
    const int l = LQ(cza() - 2);
    IQ(l + 1) = n;
    for (int i = 1; i <= n; ++i) {
      IQ(l + 3 * i - 1) = take(32);
      IQ(l + 3 * i) = take(32);
      const uint32_t c1 = static_cast<uint32_t>(take(6)), c2 = static_cast<uint32_t>(take(16));
      IQ(l + 3 * i + 1) = static_cast<int32_t>(c1 | c2 << 16);
    }
    return;
  }
  struct Trim {
    ~Trim() { trim_tracks(); }
  } trim;
  if (kPointers[s] && !pointers(b, s)) return;
  if (sim)
    groups(b, s, header);
  else
    clusters(b, s);
}
