// Digits from the FADC hit lists: the sector digit bank with its item
// banks filled wire record by wire record, and the reordering that puts
// the digits of each wire together in wire order.
#include <cstdint>
#include <vector>

#include "framework/blocks.hpp"
#include "framework/framework.hpp"
#include "tracking/jet/jc/banks.hpp"
#include "tracking/jet/jc/detail/jc.hpp"
#include "tracking/jet/jc/jc.hpp"
#include "zebra/zebra.hpp"

namespace {

// The hit-list holder CJLS (link 1 of CJLD at link 9 of CJRA).
int cjls() { return jc::link(jc::link(jc::cjra(), 9), 1); }

// The word of /CJBBKS/ for the item bank at link j of sector s's bank.
int bbks_word(int j, int s) { return j <= 12 ? 27 + 24 * j + s : j == 13 ? 369 + s : 393 + s; }

}  // namespace

// A sector gets its digit bank when it has FADC data or a hit list. Sector 1 passes without that
// test, so its bank is made even with no digits.
void JCDGF(int isec) {
  const int fa = jc::link(jc::cjra(), 1);
  if (jc::link(fa, isec) > 0 || isec == 1 || jc::link(cjls(), isec) > 0) JCDGFS(isec, jc::word(cjls(), isec), 1);
  if (JCUFLA.I(1) == 1) {
    REPORT("JCDGF", 1, Severity::info, "DIGITS WILL BE REORDERED CONSECUTIVELY");
    if (jc::sector_bank(isec) > 0) JCSORD(isec);
  }
}

// Any earlier bank of the sector is dropped first, so a repeated call starts afresh. With n of
// zero or less the sector bank stays without item banks, and its count word is 0.
void JCDGFS(int isec, int n, int nlev) {
  int32_t dg = jc::cjdg();
  if (dg <= 0 || isec < 1 || isec > 24 || jc::ns(dg) < isec) return;
  if (jc::sector_bank(isec) > 0) jc::drop(jc::sector_bank(isec));
  int32_t sb = 0;
  MZBOOK(ixevent(), sb, dg, -isec, "CJDS", 14, 14, 1, 2, 0);
  IQ(sb - 5) = isec;
  IQ(sb + 1) = n > 0 ? n : 0;
  CJBBKS.I(27) = dg;
  CJBBKS.I(27 + isec) = sb;
  // Cleared before the early return, so the words of items that are not booked read 0 instead of
  // an old address.
  for (int j = 1; j <= 14; ++j) CJBBKS.I(bbks_word(j, isec)) = 0;
  if (n <= 0) return;
  const bool ends = JCDSTR.I(jcdstr::kKeepEnds) != 0,
             peds = JCSTR.I(jcstr::kPedMode) == 1 || JCSTR.I(jcstr::kPedMode) == 2;
  static const char* const kNames[15] = {"",     "CJDW", "CJDC", "CJDN", "CJDT", "CJDZ", "CJDQ", "CJDF",
                                         "",     "CJD1", "CJD2", "CJD3", "CJD4", "CJDX", "CJPF"};
  for (int j = 1; j <= 14; ++j) {
    if (j == 8 || (j >= 9 && j <= 12 && !ends) || (j == 14 && !peds)) continue;
    int32_t l = 0;
    // Booking can make ZEBRA move banks, so the sector link is fetched again before it serves as
    // the parent.
    sb = jc::sector_bank(isec);
    // Items 1 and 2 have a word per wire, 160 in all, and the others a word per digit.
    MZBOOK(ixevent(), l, sb, -j, kNames[j], 0, 0, j <= 2 ? 160 : n, 2, 0);
    IQ(l - 5) = j;
    CJBBKS.I(bbks_word(j, isec)) = l;
  }
  CJBBKS.I(27 + isec) = jc::sector_bank(isec);
  // The copy order of the items in a wire record.
  std::vector<int> order = {4, 5, 6, 7, 13};
  if (peds) order.push_back(14);
  if (ends)
    for (int j : {9, 10, 11, 12}) order.push_back(j);
  // Digits stored so far; it runs on across wire records and hit-list banks.
  int r = 0;
  for (int lev = 1; lev <= nlev; ++lev) {
    int total = 0;
    for (int lh = jc::link(cjls(), isec); lh > 0; lh = LQ(lh)) {
      const int count = jc::word(lh, 1), nd = jc::nd(lh);
      total += count;
      int p = 2, seen = 0;
      while (seen < count && p + 1 <= nd) {
        const int w = IQ(lh + p), k = IQ(lh + p + 1);
        // With the five basic items and k = 3, a record takes 2 + 3 * 5 = 17 words. The 64-bit
        // product keeps a corrupt k from overflowing before the check below.
        const int64_t size = 2 + static_cast<int64_t>(k) * static_cast<int64_t>(order.size());
        // A bad record gives up the rest of this bank only, since the next record's start depends
        // on k.
        if (k < 0 || p + size - 1 > nd || r + k > n || w < 1 || w > 160) break;
        const int lw = jc::item(isec, 1), lc = jc::item(isec, 2), ln = jc::item(isec, 3);
        // Item 1 holds the offset before the wire's first digit: r = 10 and k = 3 mean digits 11
        // to 13.
        IQ(lw + w) = r;
        IQ(lc + w) = k;
        for (int i = 1; i <= k; ++i) IQ(ln + r + i) = w;
        int q = p + 2;
        for (int j : order) {
          const int l = jc::item(isec, j);
          for (int i = 1; i <= k; ++i) IQ(l + r + i) = IQ(lh + q + i - 1);
          q += k;
        }
        r += k;
        seen += k;
        p = q;
      }
    }
    if (total != n) REPORT("JCDGFS", 1, Severity::info, " Bank disaster at JCDGFS ");
  }
}

// The item banks are rewritten in place, so the values are read from a copy; otherwise a wire
// moved down would overwrite digits not yet moved. For example, wire 1 with 2 digits after offset
// 3 and wire 2 with 3 digits after offset 0 end up at 1 to 2 and 3 to 5.
void JCSORD(int isec) {
  const int sb = jc::sector_bank(isec);
  if (sb <= 0) return;
  const int lw = jc::item_n(isec, 1, 160), lc = jc::item_n(isec, 2, 160);
  if (!lw || !lc) return;
  // The copy of the banks as they stand.
  const int nlinks = jc::ns(sb);
  // Entry 0 stays unused, so that copy[j] belongs to link j.
  std::vector<std::vector<int32_t>> copy(nlinks + 1);
  for (int j = 1; j <= nlinks; ++j) {
    const int l = jc::link(sb, j);
    if (l > 0)
      for (int i = 1; i <= jc::nd(l); ++i) copy[j].push_back(IQ(l + i));
  }
  int r = 0;
  for (int w = 1; w <= 160; ++w) {
    const int n = copy[2][w - 1], o = copy[1][w - 1];
    IQ(lw + w) = n == 0 ? 0 : r;
    IQ(lc + w) = n;
    if (n <= 0) continue;
    // Links 1 and 2 are the offsets and counts just rewritten; from link 3 on the banks run
    // parallel, digit by digit, and must be moved alike.
    for (int j = 3; j <= nlinks; ++j) {
      const int l = jc::link(sb, j);
      if (l <= 0 || copy[j].empty()) continue;
      for (int i = 1; i <= n; ++i)
        if (o + i >= 1 && o + i <= static_cast<int>(copy[j].size()) && r + i <= jc::nd(l)) IQ(l + r + i) = copy[j][o + i - 1];
    }
    r += n;
  }
}
