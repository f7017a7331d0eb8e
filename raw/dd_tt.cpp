// The track-trigger block (code 16): TTRA's own words, the hit lists of the
// 24 sectors as wire groups with occupancy masks, and the board banks field
// by field behind presence bits.
#include <algorithm>
#include <cstdint>
#include <vector>

#include "fortran/format.hpp"
#include "fortran/hollerith.hpp"
#include "framework/blocks.hpp"
#include "framework/framework.hpp"
#include "raw/dd.hpp"
#include "zebra/zebra.hpp"

namespace {

using fortran::I;

constexpr int kCode = 16, kScheme = 2;
constexpr int kSectors = 24, kWires = 160, kMaxHits = 2047;

int32_t take(int nbits) {
  int32_t v = 0;
  DDTAKE(v, nbits);
  return v;
}
uint32_t bits(uint32_t w, int from, int n) { return (w >> (from - 1)) & ((1u << n) - 1u); }
bool named(int l, const char* name) { return l > 0 && IQ(l - 4) == fortran::hollerith(name); }

int ttra() { return LQ(RCLINK.I(lk::kDA) - 16); }

// The words of one sector's hits in the bank at hand: (bank, first word, count).
struct Hits {
  int l = 0, first = 0, n = 0;
};

Hits sector_hits(int lttra, int lhits, int form, int s) {
  Hits h;
  const int nd = dd::nd(lhits);
  if (form == 1) {
    for (int p = 1; p + 1 <= nd;) {
      const int n = IQ(lhits + p + 1);
      if (n < 0) break;
      if (IQ(lhits + p) == s) return {lhits, p + 2, std::min(n, nd - p - 1)};
      p += n + 2;
    }
  } else if (form == 2) {
    for (int p = 4; p <= nd;) {
      const uint32_t head = static_cast<uint32_t>(IQ(lhits + p));
      const int n = static_cast<int>(bits(head, 1, 11));
      if (static_cast<int>(bits(head, 17, 5)) == s) return {lhits, p + 1, std::min(n, nd - p)};
      p += 1 + n + (head >> 31 ? 39 : 0);
    }
  } else {
    // The older layout: one structure per sector at TTRA's links.
    const int l = dd::link(dd::link(dd::link(lttra, s), 1), 1);
    if (l > 0) h = {l, 1, dd::nd(l)};
  }
  return h;
}

void pack_hits(int lttra) {
  if (dd::ns(lttra) < 1) {
    REPORT("DDTTPK", 3, Severity::warning, "TTRA bank has no links, aborting");
    DDADD(0, 1);
    return;
  }
  const int lhits = LQ(lttra - 1);
  int form = 0;
  if (lhits <= 0) {
    DDADD(0, 1);
    return;
  }
  if (named(lhits, "CJZM")) {
    form = dd::nd(lhits) >= 1 ? IQ(lhits + 1) : 0;
    if (form != 1 && form != 2) {
      REPORT("DDTTPK", 4, Severity::error, fortran::format("Unrecognized CJZM header word:", I(6, form), ", expect=1-2"));
      DDADD(0, 1);
      return;
    }
  } else if (dd::ns(lhits) != kSectors) {
    REPORT("DDTTPK", 5, Severity::error,
           fortran::format("TTRA has nlinks,ndata=", I(10, dd::nl(lttra)), I(10, dd::nd(lttra)), ", unrecognized"));
    DDADD(0, 1);
    return;
  }
  DDADD(1, 1);
  bool short_told = false;
  for (int s = 1; s <= kSectors; ++s) {
    Hits h;
    if (form == 2 && dd::nd(lhits) < 3) {
      if (!short_told) REPORT("DDTTPK", 77, Severity::warning, "TOO FEW WORDS IN CJZM BANK");
      short_told = true;
    } else {
      h = sector_hits(lttra, lhits, form, s);
    }
    if (h.n > kMaxHits) {
      REPORT("DDTTPK", 6, Severity::warning, fortran::format("Too many hits:", I(6, h.n), " in sector", I(3, s), ", truncating"));
      h.n = kMaxHits;
    }
    // The accepted hits, in wire order and within a wire in bank order.
    std::vector<std::pair<int, int>> hits;
    for (int i = 0; i < h.n; ++i) {
      const uint32_t w = static_cast<uint32_t>(IQ(h.l + h.first + i));
      if (bits(w, 15, 1)) continue;
      const int wire = static_cast<int>(bits(w, 25, 8));
      if (wire < 1 || wire > kWires) {
        REPORT("DDTTPK", 7, Severity::error, fortran::format("Invalid wire # in CJZM hit:", I(6, wire), ", shd be 1-160"));
        continue;
      }
      // Theta is read up to the wire field, so values the 5-bit field
      // cannot carry are caught too.
      const int theta = static_cast<int>(bits(w, 17, 8));
      if (theta < 1 || theta > 25) {
        REPORT("DDTTPK", 8, Severity::error, fortran::format("Invalid theta in CJZM hit:", I(6, theta), ", shd be 1-25"));
        continue;
      }
      hits.emplace_back(wire, theta);
    }
    if (hits.empty()) {
      DDADD(0, 1);
      continue;
    }
    std::stable_sort(hits.begin(), hits.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    DDADD(1, 1);
    DDADD(static_cast<int32_t>(hits.size()), 11);
    struct Group {
      int first = 0;
      uint32_t mask = 0;
    };
    std::vector<Group> groups;
    for (const auto& [wire, theta] : hits) {
      if (groups.empty() || wire - groups.back().first >= 16) groups.push_back({wire, 0});
      groups.back().mask |= 1u << (wire - groups.back().first);
    }
    DDADD(static_cast<int32_t>(groups.size()), 4);
    size_t i = 0;
    for (const Group& g : groups) {
      DDADD(g.first, 8);
      DDADD(static_cast<int32_t>(g.mask), 16);
      for (int k = 0; k < 16; ++k) {
        if (!((g.mask >> k) & 1u)) continue;
        for (bool first = true; i < hits.size() && hits[i].first == g.first + k; ++i, first = false) {
          DDADD(first ? 0 : 1, 1);
          DDADD(hits[i].second, 5);
        }
      }
      DDADD(0, 1);
    }
  }
}

// Board banks of sector s: TTF1 with one TTCV for odd, TTF2 with two for even.
int cards_of(int s) { return s % 2 == 1 ? 1 : 2; }
const char* board_name(int s) { return s % 2 == 1 ? "TTF1" : "TTF2"; }

bool boards_sound(int lttra) {
  if (dd::ns(lttra) != 26) return false;
  for (int s = 1; s <= kSectors; ++s) {
    const int b = LQ(lttra - (s + 2));
    if (b <= 0) continue;
    const int k = cards_of(s);
    if (!named(b, board_name(s)) || dd::ns(b) != k || dd::nd(b) < 71 + 8 * k) return false;
    for (int j = 1; j <= k; ++j) {
      const int c = LQ(b - j);
      if (c > 0 && (!named(c, "TTCV") || dd::nd(c) < 38)) return false;
    }
  }
  return true;
}

// A field behind its presence bit.
void put_optional(bool present, uint32_t v, int n) {
  DDADD(present ? 1 : 0, 1);
  if (present) DDADD(static_cast<int32_t>(v), n);
}

// The carried pairs of a board word 72.. : (bits, bit) four times.
constexpr int kPairLow[4] = {1, 5, 17, 21}, kPairHigh[4] = {13, 14, 29, 30};

void pack_boards(int lttra) {
  if (!boards_sound(lttra)) {
    DDADD(0, 1);
    return;
  }
  DDADD(1, 1);
  const int nd = dd::nd(lttra);
  const bool valid = nd >= 1 && ((IQ(lttra + 1) & 2) != 0 || (IQ(lttra + 1) == 0 && nd == 7));
  for (int s = 1; s <= kSectors; ++s) {
    const int b = LQ(lttra - (s + 2));
    const int k = cards_of(s);
    bool whole = b > 0;
    for (int j = 1; whole && j <= k; ++j) whole = LQ(b - j) > 0;
    DDADD(whole ? 1 : 0, 1);
    if (!whole) continue;
    DDADD(IQ(b + 2), 6);
    DDADD(IQ(b + 3), 6);
    for (int i = 4; i <= 7; ++i) put_optional(IQ(b + i) != 0, static_cast<uint32_t>(IQ(b + i)), 32);
    for (int i = 8; i <= 55; ++i) {
      const uint32_t w = static_cast<uint32_t>(IQ(b + i));
      for (int from : {1, 17}) put_optional(bits(w, from + 8, 5) != 0, bits(w, from, 13), 13);
    }
    for (int i = 72; i <= 71 + 8 * k; ++i) {
      const uint32_t w = static_cast<uint32_t>(IQ(b + i));
      for (int p = 0; p < 4; ++p) {
        const uint32_t lo = bits(w, kPairLow[p], 4), hi = bits(w, kPairHigh[p], 1);
        put_optional(lo != 0 || hi != 0, lo | hi << 4, 5);
      }
    }
    for (int j = 1; j <= k; ++j) {
      const int c = LQ(b - j);
      DDADD(IQ(c + 2), 12);
      for (int i = 3; i <= 38; ++i) {
        const uint32_t w = static_cast<uint32_t>(IQ(c + i));
        for (int half = 0; half < 2; ++half) {
          const uint32_t h = w >> (16 * half) & 0xFFFFu;
          DDADD(valid ? 1 : 0, 1);
          if (!valid) continue;
          const uint32_t flag = bits(h, 6, 1);
          DDADD(static_cast<int32_t>(flag), 1);
          if (flag == 0) {
            DDADD(static_cast<int32_t>(bits(h, 1, 5)), 5);
            DDADD(static_cast<int32_t>(bits(h, 9, 2)), 2);
          }
        }
      }
    }
  }
}

}  // namespace

void DDTTPK() {
  dd::debug(1, " ENTERING DDTTPK");
  if (dd::experiment() >= 1000) return;
  const int lttra = dd::link(RCLINK.I(lk::kDA), 16);
  if (lttra <= 0) {
    REPORT("DDTTPK", 1, Severity::warning, "No TTRA bank present");
    return;
  }
  const int start = dd::open_block(kCode, kScheme);
  const int nd = dd::nd(lttra);
  int m = nd;
  if (nd != 0 && nd != 1 && nd != 7 && nd != 31) {
    m = nd <= 30 ? nd : 31;
    REPORT("DDTTPK", 2, Severity::error, fortran::format("TTRA bank has nwords=", I(6, nd), ", will use", I(6, m)));
  }
  DDADD(m, 5);
  for (int i = 1; i <= m; ++i) DDADD(IQ(lttra + i), 32);
  pack_hits(lttra);
  pack_boards(lttra);
  dd::close_block(kCode, start, "TT");
}

namespace {

// CJZM at TTRA's link 1 with the given words.
void book_cjzm(const std::vector<int32_t>& z) {
  int32_t l = 0, sup = ttra();
  MZBOOK(ixevent(), l, sup, -1, "CJZM", 0, 0, static_cast<int>(z.size()), 1, 0);
  for (size_t i = 0; i < z.size(); ++i) IQ(l + 1 + static_cast<int>(i)) = z[i];
}

// The hit lists, gathered first and booked once at their final size; false
// after a damaged list, with the entries read so far.
bool unpack_hits(int start, int nwords) {
  std::vector<int32_t> z;
  z.reserve(500);
  auto fail = [&](int code, const char* text) {
    REPORT("DDTTUP", code, Severity::error, text);
    book_cjzm(z);
    return false;
  };
  for (int s = 1; s <= kSectors; ++s) {
    const int n = take(1) == 1 ? take(11) : 0;
    const size_t at = z.size();
    z.push_back(s);
    z.push_back(n);
    z.resize(at + 2 + static_cast<size_t>(n), 0);
    if (n == 0) continue;
    const int ngrp = take(4);
    int count = 0;
    for (int g = 0; g < ngrp; ++g) {
      const int first = take(8);
      const uint32_t mask = static_cast<uint32_t>(take(16));
      int k = -1;  // the current wire of the group, none yet
      while (true) {
        if (dd::bits_left(start, nwords) < 0) return fail(5, "Corrupt packed CJZM data");
        if (take(1) == 0) {
          ++k;
          while (k < 16 && !((mask >> k) & 1u)) ++k;
          if (k >= 16) break;
        } else if (k < 0) {
          return fail(5, "Corrupt packed CJZM data");
        }
        const int theta = take(5);
        const int wire = first + k;
        if (wire < 1 || wire > kWires) return fail(5, "Corrupt packed CJZM data");
        if (++count > n) return fail(6, "Inconsistent hit counts in packed TT data");
        z[at + 1 + static_cast<size_t>(count)] =
            static_cast<int32_t>(static_cast<uint32_t>(theta) << 16 | static_cast<uint32_t>(wire) << 24);
      }
    }
    if (count != n) return fail(7, "Unmatched hit counts in packed CJZM data");
  }
  book_cjzm(z);
  return true;
}

int32_t optional(int n) { return take(1) == 1 ? take(n) : 0; }

void unpack_boards(int start, int nwords) {
  for (int s = 1; s <= kSectors; ++s) {
    if (take(1) == 0) continue;
    if (dd::bits_left(start, nwords) < 0) return;
    const int k = cards_of(s);
    dd::debug(1, std::string(" BOOKING ") + board_name(s) + " BANK FOR SECTOR" + fortran::field(I(12, s)));
    int32_t b = 0;
    {
      int32_t sup = ttra();
      MZBOOK(ixevent(), b, sup, -(s + 2), board_name(s), k, k, 71 + 8 * k, 1, 0);
    }
    for (int j = 1; j <= k; ++j) {
      int32_t c = 0, sup = LQ(ttra() - (s + 2));
      MZBOOK(ixevent(), c, sup, -j, "TTCV", 0, 0, 38, 1, 0);
    }
    b = LQ(ttra() - (s + 2));
    IQ(b + 2) = take(6);
    IQ(b + 3) = take(6);
    for (int i = 4; i <= 7; ++i) IQ(b + i) = optional(32);
    for (int i = 8; i <= 55; ++i) {
      const uint32_t lo = static_cast<uint32_t>(optional(13)), hi = static_cast<uint32_t>(optional(13));
      IQ(b + i) = static_cast<int32_t>(lo | hi << 16);
    }
    for (int i = 72; i <= 71 + 8 * k; ++i) {
      uint32_t w = 0;
      for (int p = 0; p < 4; ++p) {
        const uint32_t v = static_cast<uint32_t>(optional(5));
        w |= (v & 15u) << (kPairLow[p] - 1) | (v >> 4) << (kPairHigh[p] - 1);
      }
      IQ(b + i) = static_cast<int32_t>(w);
    }
    for (int j = 1; j <= k; ++j) {
      const int c = LQ(b - j);
      IQ(c + 2) = take(12);
      for (int i = 3; i <= 38; ++i) {
        uint32_t w = 0;
        for (int half = 0; half < 2; ++half) {
          if (take(1) == 0) continue;
          uint32_t h = 0;
          if (take(1) == 1) {
            h = 1u << 5;
          } else {
            h = static_cast<uint32_t>(take(5));
            h |= static_cast<uint32_t>(take(2)) << 8;
          }
          w |= h << (16 * half);
        }
        IQ(c + i) = static_cast<int32_t>(w);
      }
    }
  }
}

}  // namespace

void DDTTUP() {
  dd::debug(1, " ENTERING DDTTUP");
  int ierr = 0;
  DDFIND(kCode, ierr);
  if (ierr != 0) {
    REPORT("DDTTUP", 1, Severity::warning, "Unable to find start of packed TT data");
    return;
  }
  const int start = PTRIN();
  int scheme = 0;
  const int nwords = dd::read_header("DDTTUP", kCode, kScheme, scheme, "TT");
  if (nwords <= 1) return;
  DDRNXT();
  int32_t* slot = dd::da_link(16);
  if (slot == nullptr || !dd::replace_existing(*slot, "DDTTUP", 4, 3, "TTRA", "TT")) return;
  const int m = take(5);
  dd::debug(1, " BOOKING TTRA BANK");
  int32_t l = 0;
  MZBOOK(ixevent(), l, RCLINK.I(lk::kDA), -16, "TTRA", 26, 26, m, 1, 0);
  for (int i = 1; i <= m; ++i) IQ(l + i) = take(32);
  if (take(1) == 1 && !unpack_hits(start, nwords)) return;
  if (take(1) == 1) {
    unpack_boards(start, nwords);
  } else {
    int32_t lt = ttra();
    MZPUSH(ixstor(), lt, -24, 0, " ");
  }
}
