// Column packing of compressed-DST records: each value gets the cheapest
// code its dictionary line allows (table, bit field, exponent list or the
// raw word), each column the header that drops the per-value codes when
// they are all alike. Every code is lossless.
#include <cstdint>
#include <cstring>
#include <string>

#include "dst/compress/bits.hpp"
#include "dst/compress/dc.hpp"
#include "fortran/format.hpp"
#include "framework/blocks.hpp"
#include "framework/framework.hpp"
#include "zebra/bank_reads.hpp"
#include "zebra/zebra.hpp"

namespace {

using fortran::I;
namespace zb = zebra::bank;

// True from debug level 3 on by default; trace(3) needs level 4.
bool trace(int level = 2) { return dc::debug_level() > level; }

// Size of the array v in DCPAKI and DCPAKR. opening() refuses a larger block count before either
// packer fills it.
constexpr int kMaxItems = 1023;

// A DCOD word; beyond the bank 0.
int32_t dword(int l, int j) { return zb::iword(l, j); }

// One coded value: the code (R B T, or R E B S for reals) and its field.
struct Coded {
  // The defaults describe the raw word, so a value that no cheaper code claims goes out whole in
  // 32 bits.
  char code = 'R';
  uint32_t field = 0;
  int bits = 32;
};

// The coded bank behind its link cell, written field by field.
struct Out {
  // The three references belong to the caller: the stream position carries over from one put to
  // the next, and the bank address is read afresh through the cell at each put.
  int32_t& cell;
  int32_t& idxw;
  int32_t& idxb;
  void put(int n, uint32_t v) {
    dc::BitWriter(&IQ(cell + 1), zb::nd(cell), idxw, idxb).put(n, v);
  }
};

std::string title_of(int g, int k, bool real) {
  // An index outside the title tables gives question marks, so that an error text can still be
  // composed for it.
  if (g < 1 || g > dc::kGroups) return "??????";
  if (real) return k <= 317 ? dc::real_title(g, k) : "??????";
  return k <= 250 ? dc::int_title(g, k) : "??????";
}

// Checks the word pointer after bits have been written. A pointer equal to nwmax still passes;
// beyond it the caller must return at once, with IQUEST(1) at -5 and the words already written
// left in the bank.
bool too_complicated(const char* routine, int g, int idxw, int nwmax) {
  if (idxw <= nwmax) return false;
  REPORT(routine, 7, Severity::warning, "Too complicated a bank:" + dc::group_name(g));
  IQUEST(1) = -5;
  return true;
}

// The per-value code bits of a column header (0: none) and its code value.
struct Header {
  // A width of 0 is the single-block case: no column header, and the value carries its own code.
  int bits = 0;   // width of the column header
  int value = 0;  // its value
  int per = 0;    // code bits per value
};

// The opening of a column packer: nothing to do without columns; at most
// 1023 blocks.
bool opening(const char* routine, int code, const std::string& gname, int nt, int nc, int stride, int lbase) {
  // False has two meanings, told apart by IQUEST(1): 0 when there are no columns to pack, -5 when
  // there are too many blocks. The packers return on both.
  IQUEST(1) = 0;
  if (nc <= 0) return false;
  if (trace())
    fortran::uwrite_line(CRO.I(cro::kPrintUnit), ""), fortran::uwrite_line(CRO.I(cro::kPrintUnit), ""),
        dc::debug_line(fortran::format(routine, "(", fortran::A(4, gname), ") NL NC NC0 DBASE:", I(8, nt), I(8, nc),
                                       I(8, stride), I(8, lbase)));
  if (nt > kMaxItems) {
    REPORT(routine, code, Severity::error, fortran::format("Too many items for ", fortran::A(4, gname), ":", I(6, nt)));
    IQUEST(1) = -5;
    return false;
  }
  return true;
}

}  // namespace

// Binary search in a table that must ascend as signed integers. Returns the position counted from
// 1, or minus the number of entries below the key, so callers test for >= 1. With {10, 20, 30},
// key 20 gives 2, key 25 gives -2, and key 5 or an empty table gives 0.
int DCLOCI(const int32_t* table, int n, int32_t key) {
  int lo = 0, hi = n + 1;
  // Entries up to lo are below the key and entries from hi on are above it; the starting values 0
  // and n + 1 lie just outside the table.
  while (hi - lo > 1) {
    const int mid = (lo + hi) / 2;
    if (key < table[mid - 1]) hi = mid;
    else if (key > table[mid - 1]) lo = mid;
    else return mid;
  }
  return -lo;
}

// Works column by column in two passes: the first chooses a code for each block's value and counts
// the codes, the second writes the header those counts allow and then the values. A failure leaves
// IQUEST(1) at -5 and does not take back what is already in the stream.
void DCPAKI(int g, const int32_t* first, int nt, int nc, int stride, int lbase, int32_t& cell, int32_t& idxw,
            int32_t& idxb, int nwmax) {
  const std::string gname = dc::group_name(g);
  if (!opening("DCPAKI", 6, gname, nt, nc, stride, lbase)) return;
  const int32_t w0 = idxw, b0 = idxb;
  Out out{cell, idxw, idxb};
  Coded v[kMaxItems];
  for (int k = 1; k <= nc; ++k) {
    const int c = lbase > 0 ? zb::down(lbase, k) : 0;
    if (!zb::live(c)) {
      REPORT("DCPAKI", 4, Severity::error, "No packing information for " + gname + "/" + title_of(g, k, false));
      IQUEST(1) = -5;
      return;
    }
    // w1 is the width of the bit field (32: none), w2 tells whether it has a sign bit, w3 is the
    // width of a table index and w4 the number of table entries.
    const int w1 = dword(c, 1), w2 = dword(c, 2), w3 = dword(c, 3), w4 = dword(c, 4);
    // 0 is raw words only, 1 bit field only, 2 table only, 3 both.
    const int kase = (w1 != 32 ? 1 : 0) + (w4 > 0 ? 2 : 0);
    // These GNRL columns may be left out. With DCCOM(420) set, nothing at all is written for them;
    // otherwise one bit stands before the column, 1 when it ends there and 0 when the values
    // follow.
    if (g == dc::kGnrl && k <= 88 && dc::header_ref(k) > 0) {
      if (DCCOM.I(420) != 0) continue;
      if (DCCOM.I(72 + k) != 0) {
        out.put(1, 1);
        continue;
      }
      out.put(1, 0);
    }
    auto value = [&](int b) { return first[(b - 1) * stride + k - 1]; };
    // With a single way to write a value, neither a header nor per-value codes are needed.
    if (kase == 0) {
      for (int b = 1; b <= nt; ++b) out.put(32, static_cast<uint32_t>(value(b)));
      continue;
    }
    if (too_complicated("DCPAKI", g, idxw, nwmax)) return;
    const int32_t* table = &IQ(c + 5);
    // The count is cut to what the bank really holds after its four control words, so the search
    // stays inside it.
    const int ntab = std::min(w4, std::max(0, zb::nd(c) - 4));
    int nb = 0, nt_ = 0, nr = 0;
    for (int b = 1; b <= nt; ++b) {
      const int32_t x = value(b);
      Coded& cv = v[b - 1];
      cv = {};
      if (w1 < 32) {
        // A sign bit takes one of the w1 bits. With w1 = 5 and w2 = 1, m is 4 and -15 to 15 fit;
        // with w2 = 0, 0 to 31 fit.
        const int m = w2 != 0 ? w1 - 1 : w1;
        // In 64 bits, because the most negative 32-bit integer has no positive counterpart in 32.
        const int64_t mag = x < 0 ? -int64_t{x} : int64_t{x};
        // m is -1 when w1 is 0 and a sign bit is asked for; the test on m comes first so that no
        // shift by a negative count is made.
        const bool fits = m >= 0 && (w2 == 1 ? mag < (int64_t{1} << m) : (x >= 0 && int64_t{x} < (int64_t{1} << m)));
        if (fits) {
          cv.code = 'B', cv.bits = w1;
          // The sign is bit m, above the magnitude: with m = 4, -3 becomes 3 + 16 = 19.
          cv.field = w2 == 1 && x < 0 ? static_cast<uint32_t>(mag + (int64_t{1} << m)) : static_cast<uint32_t>(x);
        } else {
          const int32_t shown = w2 == 1 && x < 0 ? static_cast<int32_t>(mag) : x;
          // Only a warning: the code stays R and the value is kept in full.
          REPORT("DCPAKI", 5, Severity::warning,
                 fortran::format("Integer extends beyond number of ", I(3, m), " bits in ", fortran::A(4, gname), "/",
                                 fortran::A(6, title_of(g, k, false)), " : ", fortran::Z(8, shown), "=", I(12, shown)));
        }
      }
      // A value too wide for the bit field is not looked up and stays raw even if the table lists
      // it. A hit replaces the bit field whatever the two widths are.
      if (ntab > 0 && (cv.code == 'B' || w1 == 32)) {
        const int i = DCLOCI(table, ntab, x);
        if (i >= 1) cv.code = 'T', cv.field = static_cast<uint32_t>(i - 1), cv.bits = w3;
      }
      if (cv.code == 'R') cv.field = static_cast<uint32_t>(x), cv.bits = 32, ++nr;
      else if (cv.code == 'B') ++nb;
      else ++nt_;
      if (too_complicated("DCPAKI", g, idxw, nwmax)) return;
    }
    // The column header and the code each value carries.
    Header h;
    // Depends on the header chosen below: the same B is 1 in both the one-bit and two-bit forms of
    // case 3, but 0 means T in the first and R in the second.
    auto code_of = [&](const Coded& cv) -> uint32_t {
      if (kase == 3) {
        if (h.per == 1) return cv.code == 'B' ? 1 : 0;
        return cv.code == 'R' ? 0 : cv.code == 'B' ? 1 : 2;
      }
      return cv.code == 'R' ? 0 : 1;
    };
    if (nt >= 2) {
      // Case 3 headers: 1 all bit field, 2 all table, 3 a mix of the two with one bit per value, 0
      // a column with raw words and two bits per value. Eight blocks with five B and three T cost
      // 2 + 8 bits of codes instead of 2 + 16.
      h.bits = kase == 3 ? 2 : 1;
      if (kase == 1 || kase == 2) {
        const bool all = (kase == 1 ? nb : nt_) == nt;
        h.value = all ? 1 : 0, h.per = all ? 0 : 1;
      } else if (nb == nt) {
        h.value = 1;
      } else if (nt_ == nt) {
        h.value = 2;
      } else if (nr == 0) {
        h.value = 3, h.per = 1;
      } else {
        h.value = 0, h.per = 2;
      }
    } else {
      h.per = kase == 3 ? 2 : 1;
    }
    out.put(h.bits, static_cast<uint32_t>(h.value));
    if (trace(3))
      dc::debug_line(fortran::format(" Written header", I(2, h.value), " on", I(2, h.bits), " bits for case", I(2, kase),
                                     " bitc bits bestbi", I(3, w1), I(3, w2), I(3, w3), "  pointer now at", I(6, idxw),
                                     I(3, idxb)));
    if (too_complicated("DCPAKI", g, idxw, nwmax)) return;
    for (int b = 1; b <= nt; ++b) {
      const Coded& cv = v[b - 1];
      out.put(h.per, code_of(cv));
      out.put(cv.bits, cv.field);
      if (too_complicated("DCPAKI", g, idxw, nwmax)) return;
    }
  }
  if (trace()) {
    dc::debug_line(fortran::format("Entered with pointers:", I(6, w0), I(3, b0)));
    dc::debug_line(fortran::format(" Ending with pointers:", I(6, idxw), I(3, idxb)));
    dc::debug_line("Leaving DCPAKI");
  }
}

// Packs reals by their bit patterns, so 0.0 and -0.0 are different values. For each it tries the
// special value, then the list of frequent values, then the list of exponents, and falls back on
// the raw word.
void DCPAKR(int g, const float* first, int nt, int nc, int stride, int lbase, int32_t& cell, int32_t& idxw,
            int32_t& idxb, int nwmax) {
  const std::string gname = dc::group_name(g);
  if (!opening("DCPAKR", 4, gname, nt, nc, stride, lbase)) return;
  const int32_t w0 = idxw, b0 = idxb;
  Out out{cell, idxw, idxb};
  Coded v[kMaxItems];
  for (int k = 1; k <= nc; ++k) {
    // Real quantity k is down-link NI(g) + k of the group's DCBA.
    const int c = lbase > 0 ? zb::down(lbase, zb::iword(lbase, 1) + k) : 0;
    const std::string title = title_of(g, k, true);
    if (!zb::live(c)) {
      REPORT("DCPAKR", 2, Severity::error, "No packing information for " + gname + "/" + title);
      IQUEST(1) = -5;
      return;
    }
    // w1 is the index width for frequent values and w2 their number, the special one included if
    // w3 is set; w4 is the index width for exponents and w5 their number.
    const int w1 = dword(c, 1), w2 = dword(c, 2), w3 = dword(c, 3), w4 = dword(c, 4), w5 = dword(c, 5);
    // Sign and exponent of a float are nine bits, so there are at most 512 different ones.
    if (w5 < 0 || w5 > 512) {
      REPORT("DCPAKR", 1, Severity::error, "Major cross check inconsistency");
      IQUEST(1) = -5;
      return;
    }
    const int nbest = w2 - (w3 != 0 ? 1 : 0);
    // A list holding nothing but the special value counts as case 1, where that value is not used
    // and only E and R remain.
    const int kase = nbest > 0 ? 3 : 1;
    if (trace())
      fortran::uwrite_line(CRO.I(cro::kPrintUnit), ""),
          dc::debug_line(fortran::format("Column", I(3, k), " ", fortran::A(4, gname), "/", fortran::A(6, title), " case",
                                         I(2, kase), "  ", "BESTBI NDBEST BESTB2 NEBEST SPECIA", I(3, w1), I(5, nbest),
                                         I(2, w4), I(4, w5), fortran::L(2, w3 != 0)));
    // The lists as the bank holds them (a short bank lists fewer).
    const int have = std::max(0, zb::nd(c) - 5);
    // After five control words come the frequent values, the special one first, then the
    // exponents. Each count is clipped to what is left of the bank.
    const int nlist = std::min(std::max(w2, 0), have);
    const int nbl = std::max(0, std::min(nbest, nlist - (w3 != 0 ? 1 : 0)));
    const int nexp = std::min(w5, std::max(0, have - nlist));
    const int32_t special = dword(c, 6);
    const int32_t* best = &IQ(c + 6 + (w3 != 0 ? 1 : 0));
    const int32_t* expo = &IQ(c + 6 + nlist);
    int n[4] = {0, 0, 0, 0};  // R E B S
    for (int b = 1; b <= nt; ++b) {
      int32_t x;
      std::memcpy(&x, &first[(b - 1) * stride + k - 1], 4);
      Coded& cv = v[b - 1];
      cv = {'R', static_cast<uint32_t>(x), 32};
      int i = 0;
      if (kase == 3 && w3 != 0 && nlist >= 1 && x == special) {
        // The code alone identifies the value, so the field has no bits.
        cv = {'S', 0, 0};
      } else if (nbl > 0 && (i = DCLOCI(best, nbl, x)) >= 1) {
        cv = {'B', static_cast<uint32_t>(i - 1), w1};
      } else if (nexp > 0 && w4 + 23 <= 32 &&
                 (i = DCLOCI(expo, nexp, static_cast<int32_t>(static_cast<uint32_t>(x) >> 23))) >= 1) {
        // The top nine bits become an index and the 23 mantissa bits are kept. 1.5 is 3FC00000 in
        // hexadecimal, so its top bits are 127; found third in the list, it is stored as (2 << 23)
        // | 400000, in 26 bits when w4 is 3.
        cv = {'E', (static_cast<uint32_t>(i - 1) << 23) | (static_cast<uint32_t>(x) & 0x7FFFFFu), w4 + 23};
      } else if (trace()) {
        float f;
        std::memcpy(&f, &x, 4);
        REPORT("DCPAKR", 3, Severity::info,
               fortran::format("Exponent outside range ", fortran::A(4, gname), "/", fortran::A(6, title),
                               fortran::Z(10, x), "=", fortran::E(13, 6, f)));
      }
      // The counters stand in the order of the two-bit codes: R 0, E 1, B 2, S 3.
      ++n[cv.code == 'R' ? 0 : cv.code == 'E' ? 1 : cv.code == 'B' ? 2 : 3];
    }
    Header h;
    if (nt >= 2) {
      if (kase == 1) {
        h.bits = 1;
        h.value = n[1] == nt ? 1 : 0;
        h.per = h.value ? 0 : 1;
      } else {
        h.bits = 3;
        // The uniform cases are tested before the two-way mixes, which they would also satisfy:
        // twenty values all B would otherwise take header 2 and twenty needless code bits.
        if (n[1] == nt) h.value = 5;
        else if (n[3] == nt) h.value = 7;
        else if (n[2] == nt) h.value = 4;
        else if (n[0] == 0 && n[1] == 0) h.value = 2, h.per = 1;
        else if (n[0] == 0 && n[3] == 0) h.value = 1, h.per = 1;
        else if (n[0] == 0 && n[2] == 0) h.value = 3, h.per = 1;
        else if (n[0] == nt) h.value = 6;
        else h.value = 0, h.per = 2;
      }
    } else {
      h.per = kase == 3 ? 2 : 1;
    }
    auto code_of = [&](const Coded& cv) -> uint32_t {
      // Two bits name the code outright. A single bit is read by the header: 1 separates E from B,
      // 2 S from B, 3 S from E.
      if (h.per == 2) return cv.code == 'R' ? 0 : cv.code == 'E' ? 1 : cv.code == 'B' ? 2 : 3;
      if (kase == 1) return cv.code == 'E' ? 1 : 0;
      switch (h.value) {
        case 1: return cv.code == 'E' ? 1 : 0;
        case 2: return cv.code == 'S' ? 1 : 0;
        default: return cv.code == 'S' ? 1 : 0;  // 3: S or E
      }
    };
    out.put(h.bits, static_cast<uint32_t>(h.value));
    if (trace(3))
      dc::debug_line(fortran::format(fortran::A(4, gname), "/", fortran::A(6, title), " Written header:", I(2, h.value),
                                     " on", I(2, h.bits), " bits case", I(2, kase), " pointer now at", I(6, idxw),
                                     I(3, idxb)));
    if (too_complicated("DCPAKR", g, idxw, nwmax)) return;
    for (int b = 1; b <= nt; ++b) {
      const Coded& cv = v[b - 1];
      out.put(h.per, code_of(cv));
      out.put(cv.bits, cv.field);
      if (too_complicated("DCPAKR", g, idxw, nwmax)) return;
    }
  }
  if (trace()) {
    dc::debug_line(fortran::format("Entered with pointers:", I(6, w0), I(3, b0)));
    dc::debug_line(fortran::format(" Ending with pointers:", I(6, idxw), I(3, idxb)));
    dc::debug_line("Leaving DCPAKR");
  }
}

// Packs a list of dense-data words with no column header. Bits 11 stand for the commonest word, 10
// and an index for a listed word, and a leading 0 for a word spelled out, either whole or as four
// bytes with a flag each.
void DCPAKD(const std::string& label, const int32_t* first, int n, int lbase, int32_t& cell, int32_t& idxw,
            int32_t& idxb, int nwmax) {
  IQUEST(1) = 0;
  if (n <= 0) return;
  const int c = lbase > 0 ? zb::down(lbase, 1) : 0;
  if (!zb::live(c)) {
    REPORT("DCPAKD", 3, Severity::error, "No information for packing DD " + label);
    IQUEST(1) = -5;
    return;
  }
  const int w1 = dword(c, 1), w4 = dword(c, 4);
  const int have = std::max(0, zb::nd(c) - 6);
  // Six control words, then the list of words, then the list of bytes; both counts are clipped to
  // the bank.
  const int nw = std::min(std::max(dword(c, 2), 0), have);
  const int nb = std::min(std::max(dword(c, 5), 0), have - nw);
  if (trace()) dc::debug_line(fortran::format("DD ", label, ":", I(6, n), " input words"));
  const int32_t w0 = idxw, b0 = idxb;
  Out out{cell, idxw, idxb};
  // The first word stands apart for its two-bit code. Only the words after it are searched, so
  // these must ascend and their index starts at 0 with the second.
  const int32_t* words = &IQ(c + 7);
  const int32_t* bytes = &IQ(c + 7 + nw);
  for (int k = 0; k < n; ++k) {
    const int32_t w = first[k];
    int i = 0;
    if (nw >= 1 && w == words[0]) {
      out.put(2, 3);
    } else if (nw >= 2 && (i = DCLOCI(words + 1, nw - 1, w)) >= 1) {
      out.put(2, 2);
      out.put(w1, static_cast<uint32_t>(i - 1));
    } else if (dword(c, 5) == 0) {
      // The dictionary's own byte count selects this form, not the clipped nb: without a byte
      // list, splitting would only add four flags.
      out.put(1, 0);
      out.put(32, static_cast<uint32_t>(w));
    } else {
      out.put(1, 0);
      // The four bytes, the most significant first, each behind its flag.
      for (int j = 3; j >= 0; --j) {
        const int32_t byte = static_cast<int32_t>((static_cast<uint32_t>(w) >> (8 * j)) & 0xFFu);
        if (nb > 0 && (i = DCLOCI(bytes, nb, byte)) >= 1) {
          out.put(1, 1);
          // A listed byte costs 1 + w4 bits, another one 9, so a word with no listed byte grows to
          // 1 + 4 * 9 = 37 bits.
          out.put(w4, static_cast<uint32_t>(i - 1));
        } else {
          out.put(1, 0);
          out.put(8, static_cast<uint32_t>(byte));
        }
      }
    }
    if (idxw > nwmax) {
      REPORT("DCPAKD", 4, Severity::warning, "Too complex a bank");
      IQUEST(1) = -5;
      return;
    }
  }
  if (trace()) {
    dc::debug_line(fortran::format("Entered with pointers:", I(6, w0), I(3, b0)));
    dc::debug_line(fortran::format(" Ending with pointers:", I(6, idxw), I(3, idxb)));
  }
}
