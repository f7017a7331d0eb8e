// The FT sub-block of the FD dense data: three words a hit (A, B, pad),
// each with its chamber, wire and record, time and charge; the writer, the
// finder of the sub-block and the hits rebuilt from it.
#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "fortran/format.hpp"
#include "forward/fd/fd.hpp"
#include "forward/fd/ft.hpp"
#include "framework/blocks.hpp"
#include "framework/framework.hpp"
#include "zebra/bank_reads.hpp"
#include "zebra/zebra.hpp"
#include "fortran/job_state.hpp"

namespace {

using fortran::A;
using fortran::I;
using zebra::bank::down;
using zebra::bank::link;
using zebra::bank::live;
using zebra::bank::nd;

// From format version 2 on, this bit in a header word marks the FT sub-block; FTCKPK looks for it.
constexpr int32_t kTag = 0x80000;
// 2 to the power 29. Larger values, infinity included, are set to the limits directly instead of
// being converted to an integer, which could overflow.
constexpr double kHuge = 536870912.0;

// Remembering the last state makes FTPACK report only a change, not every event in a row without
// data.
bool g_present = true;  // FT data were there at the last writing

int fdd() { return FDLINK.I(fdl::kFdd); }

// Nearest integer, halves away from zero.
long long nearest(double v) { return static_cast<long long>(v < 0 ? -std::floor(-v + 0.5) : std::floor(v + 0.5)); }

}  // namespace

namespace ft {
void reset_state() { g_present = true; }
XTAVO_JOB_RESET(reset_state, kProcessor)

int32_t pack_record(int code, float time, float charge) {
  // Time is stored in steps of 1.25, so the 12 bits reach up to 4095 / 0.8 = 5118.75. FTUNPK
  // divides by the same 0.8.
  const double t = 0.8 * time;
  int tc = 0;
  if (std::isnan(t))
    tc = 0;
  else if (std::fabs(t) > kHuge)
    tc = t < 0 ? 0 : 4095;
  else
    tc = static_cast<int>(std::clamp(nearest(t), 0LL, 4095LL));
  long long q = 0;
  bool negative = false;
  if (std::isnan(charge)) {
    q = 0;
  } else if (std::fabs(charge) > kHuge) {
    q = 4095, negative = charge <= 0;
  } else {
    const long long r = nearest(charge);
    q = std::min(std::llabs(r), 4095LL), negative = r < 0;
  }
  // Bits 0-6 hold the code, 7-18 the time, 19-30 the size of the charge and 31 its sign. Code 5,
  // time 100 and charge 7 give 5 + 80 * 128 + 7 * 524288 = 3680261.
  uint32_t w = static_cast<uint32_t>(q) * 524288u + static_cast<uint32_t>(tc) * 128u + static_cast<uint32_t>(code & 0x7F);
  if (negative) w |= 0x80000000u;
  return static_cast<int32_t>(w);
}
}  // namespace ft

// Writes the sub-block behind word pos of the dense bank and moves pos past it. free is the number
// of words available, header included. present stays 0 when the side has no FT bank.
void FTPACK(int side, int& pos, int free, int& present) {
  present = 0;
  if (free < 1) return REPORT("FTPACK", 1, Severity::error, "FD shrunk DST raw data format corrupted");
  const int pa = FDLINK.I(fdl::at(fdl::kFt, side));
  if (!live(pa)) {
    if (g_present) {
      g_present = false;
      REPORT("FTPACK", 2, Severity::warning, "No FT raw data; can't pack FT DD");
    }
    FDDSTA |= 0x100;
    return;
  }
  present = 1;
  if (!g_present) {
    g_present = true;
    REPORT("FTPACK", 2, Severity::info, "FT raw data present; can pack FT DD");
  }
  // The banks being read are noted in a temporary link area, which is released at the end by
  // clearing its first word.
  MZLINT(ixstor(), "/FDDPFT/", FDDPFT.I(1), FDDPFT.I(3), FDDPFT.I(38));
  FDDPFT.I(36) = down(pa, 1);
  int stored = 0;
  bool cut = false;
  for (int c = 1; c <= 8 && !cut && live(FDDPFT.I(36)); ++c) {
    FDDPFT.I(37) = down(FDDPFT.I(36), c);
    const int ht = FDDPFT.I(37);
    if (!live(ht)) continue;
    for (int w = 1; w <= 4 && !cut; ++w) {
      const int first = link(ht, w);
      FDDPFT.I(3 + 4 * (c - 1) + w) = first;
      if (first <= ht) continue;
      // The stored count is limited to the whole hits that fit between the wire's first hit and
      // the end of the bank, so a bad count cannot lead the reading beyond it.
      const int hits = std::clamp(IQ(ht + w), 0, std::max(0, (ht + nd(ht) - first) / 12));
      for (int h = 1; h <= hits && !cut; ++h)
        for (int k = 1; k <= 3; ++k) {
          // The header needs one word too: with free = 4 three records fit, and the fourth ends
          // the packing. The cut may therefore fall inside a hit.
          if (stored + 2 > free) {
            REPORT("FTPACK", 5, Severity::warning,
                   fortran::format(A("FT truncated in FD DD; chamber,side:"), I(2, c), I(2, side)));
            FDDSTA |= 0x200;
            cut = true;
            break;
          }
          const int r = first + 12 * (h - 1) + 4 * (k - 1);
          // The code counts 16 per chamber and 4 per wire, with k = 1 to 3 for A, B and pad.
          // Chamber 2, wire 3, pad is 16 + 8 + 3 = 27. An unseen signal is still written, with
          // zero time and charge.
          IQ(fdd() + pos + 2 + stored) = ft::pack_record(16 * (c - 1) + 4 * (w - 1) + k, Q(r + 1), Q(r + 2));
          ++stored;
        }
    }
  }
  // The count includes the header itself, which is what the walk in FTCKPK expects.
  IQ(fdd() + pos + 1) = 1 + stored;
  pos += 1 + stored;
  FDDPFT.I(1) = 0;
}

// Finds the FT sub-block of a side by stepping from header to header. found = 0 without a message
// means there is none; damaged counts are reported as errors. Both positions are offsets to the
// word before the one meant.
void FTCKPK(int side, int l, int& side_pos, int& ft_pos, int& found) {
  found = 0;
  side_pos = ft_pos = 0;
  const int n = nd(l);
  if ((n < 16 && FDDVER < 2) || FDDVER < 0 || n < 1)
    return REPORT("FTCKPK", 1, Severity::error, "FDD has bad format - too few words");
  // Side 1 comes first and starts with its own length, so that word is also where side 2 begins.
  const int start = side == 2 ? IQ(l + 1) : 0;
  if (start < 0 || start >= n) return REPORT("FTCKPK", 1, Severity::error, "FDD has bad format - word counts wrong");
  const int length = IQ(l + start + 1);
  // Bit value 8 in the side's second word tells whether FT data follow.
  if (start + 2 > n || !(IQ(l + start + 2) & 8)) return;
  // Offsets r from the side's start: word r + 1 of the side is a header.
  int r = 2;
  for (int block = 1;; ++block) {
    if (r + 1 > length) return;
    if (r + 1 > n - start) return REPORT("FTCKPK", 2, Severity::error, "FDD has bad format - word counts wrong");
    const int32_t head = IQ(l + start + r + 1);
    // Before version 2 the headers carry no tag, and FT is simply the third sub-block.
    if (FDDVER < 2 ? block == 3 : (head & kTag) != 0) break;
    // A header of length zero would keep the walk on the same word for ever.
    if ((head & 0xFFFF) == 0) return;
    r += head & 0xFFFF;
  }
  if ((IQ(l + start + r + 1) & 0xFFFF) > length - r)
    return REPORT("FTCKPK", 3, Severity::error, "FDD has bad format - word counts wrong");
  side_pos = start, ft_pos = start + r;
  found = 1;
}

void FTUNPK(int side, int& status, int replace) {
  static int io = -1;
  if (io < 0) MZFORM("FTHT", "4I / 3F 1I", io);
  // Status becomes 1 once a sub-block is found and stays so even if a later step fails; 0 means
  // there was nothing to unpack.
  status = 0;
  if (!live(fdd())) return;
  int side_pos = 0, ft_pos = 0, found = 0;
  FTCKPK(side, fdd(), side_pos, ft_pos, found);
  if (!found) return;
  status = 1;
  MZLINT(ixstor(), "/FDDUFT/", FDDUFT.I(1), FDDUFT.I(4), FDDUFT.I(6));
  FDDUFT.I(4) = side_pos, FDDUFT.I(5) = ft_pos;
  // The destructor releases the link area on every way out, including the early returns below.
  struct Done {
    ~Done() { FDDUFT.I(1) = 0; }
  } done;
  int hh = FTLINK.I(ftl::kHh);
  if (!live(hh)) hh = down(FDLINK.I(fdl::at(fdl::kFt, side)), 1);
  if (!live(hh)) return REPORT("FTUNPK", 1, Severity::error, "FDD for FT not unpacked; FTHH not booked");
  FTLINK.I(ftl::kHh) = hh;
  for (int c = 1; c <= 8; ++c) {
    int32_t l = down(FTLINK.I(ftl::kHh), c);
    if (!live(l)) continue;
    // Without leave to replace, one chamber that already has hits is enough to leave the event as
    // it is.
    if (replace == 0) return;
    MZDROP(ixstor(), l, " ");
  }
  const int length = IQ(fdd() + ft_pos + 1) & 0xFFFF;
  // For side 2 of these runs, chambers 1 and 2 are exchanged, and so are 5 and 6.
  const bool swap = side == 2 && CRO.I(cro::kRun) >= 3395 && CRO.I(cro::kRun) <= 3613;
  int next[9];  // the next free hit slot of each chamber (word offset)
  std::fill(next, next + 9, 4);
  int wc = 0, ww = 0, wk = 0, hit = 0;  // the wire in hand, its last record, its hits started
  auto ht_of = [](int c) -> int32_t& { return FTLINK.I(ftl::kHt + c); };
  auto close = [&]() {
    if (wc) IQ(ht_of(wc) + ww) = hit;
  };
  for (int i = 1; i <= length - 1; ++i) {
    int32_t x = IQ(fdd() + ft_pos + 1 + i);
    bool negative = false;
    if (FDDVER < 4) {
      // Before version 4 a negative charge was written by negating the whole word, so it is undone
      // before the fields are cut out. Unsigned arithmetic avoids overflow for the most negative
      // integer.
      if (x < 0) x = static_cast<int32_t>(0u - static_cast<uint32_t>(x)), negative = true;
    } else {
      negative = (x & 0x80000000) != 0;
    }
    const int code = x & 0x7F, tc = (x >> 7) & 0xFFF, mag = (x >> 19) & 0xFFF;
    // Reverses the code made in FTPACK: 27 gives chamber 2, rest 11, wire 3, record 3.
    int c = (code - 1) / 16 + 1;
    const int rest = code - 16 * (c - 1), w = (rest - 1) / 4 + 1, k = rest - 4 * (w - 1);
    // Codes naming no chamber, wire and record are not hits.
    if (code < 1 || c > 8 || k > 3) continue;
    if (swap) c = c == 1 ? 2 : c == 2 ? 1 : c == 5 ? 6 : c == 6 ? 5 : c;
    if (c != wc || w != ww) {
      close();
      FTLINK.I(ftl::kHt + c) = down(FTLINK.I(ftl::kHh), c);
      if (!live(ht_of(c))) {
        int32_t sup = FTLINK.I(ftl::kHh);
        // Complete hits turn 3 words into 12, or 4 per record. Hits with missing records need
        // more, which the push further down supplies.
        MZBOOK(ixevent(), ht_of(c), sup, -c, "FTHT", 4, 0, 4 * length + 120, io, 0);
        next[c] = 4;
      } else if (link(ht_of(c), w) != 0) {
        // The hits so far stay, counted and cut like the others.
        REPORT("FTUNPK", 2, Severity::error, "hits on FT wire not adjacent in FDDD");
        break;
      }
      wc = c, ww = w, wk = 0, hit = 0;
      LQ(ht_of(c) - w) = ht_of(c) + next[c];
    }
    // Records of one hit come in rising order, so a record number that does not rise starts a new
    // hit: 1, 2, 3, 1 is two hits.
    if (k <= wk || hit == 0) {
      if (next[c] + 12 > nd(ht_of(c))) {
        MZPUSH(ixstor(), ht_of(c), 0, 120, " ");
        REPORT("FTUNPK", 6, Severity::warning,
               fortran::format(A("MZPUSH call needed for chamber"), I(2, c), A(" side"), I(2, side)));
      }
      next[c] += 12, ++hit;
    }
    wk = k;
    const int r = ht_of(c) + next[c] - 12 + 4 * (k - 1);
    Q(r + 1) = static_cast<float>(tc) / 0.8f, Q(r + 2) = negative ? -static_cast<float>(mag) : static_cast<float>(mag);
    // The packed word has no peak height or array position, so these two stay zero.
    IQ(r + 3) = 0, IQ(r + 4) = 0;
  }
  close();
  // Adds up the wires of each chamber for FTHH and trims each bank to 4 + 12 words per hit.
  // Chambers without a bank get zero.
  for (int c = 1; c <= 8; ++c) {
    int32_t& ht = FTLINK.I(ftl::kHt + c);
    ht = down(FTLINK.I(ftl::kHh), c);
    if (!live(ht)) {
      IQ(FTLINK.I(ftl::kHh) + c) = 0;
      continue;
    }
    int sum = 0;
    for (int w = 1; w <= 4; ++w) sum += IQ(ht + w);
    IQ(FTLINK.I(ftl::kHh) + c) = sum;
    if (nd(ht) < 4 + 12 * sum) return REPORT("FTUNPK", 5, Severity::crash, "SERIOUS ERROR; have gone out of bounds");
    if (nd(ht) > 4 + 12 * sum) MZPUSH(ixstor(), ht, 0, 4 + 12 * sum - nd(ht), " ");
  }
}
