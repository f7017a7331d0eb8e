// Dead regions of the jet chamber: wire ranges of single sectors declared
// by cards, checked once at set-up and cleared from the digits of every
// event before the pattern recognition.
#include <cstdint>
#include <vector>

#include "ffread/ffread.hpp"
#include "framework/blocks.hpp"
#include "framework/framework.hpp"
#include "tracking/jet/jc/banks.hpp"
#include "tracking/jet/jc/detail/jc.hpp"
#include "tracking/jet/jc/jc.hpp"
#include "zebra/zebra.hpp"

// Clears the block before the cards are declared, so the region count is 0 unless a card sets it.
// The 75 words hold 25 regions of three: sector, first wire, last wire.
void JCDED4() {
  CJDEAD.clear();
  FFKEY("CJDZON", CJDEAD.at(jccard::kRegionCount), 1, "INTEGER");
  FFKEY("CJDEAD", CJDEAD.at(jccard::kRegions), 75, "INTEGER");
}

// Puts each wire range in ascending order in place, then checks that regions ascend by sector and
// do not overlap. After (4, 10, 20), the region (4, 20, 30) fails and (4, 21, 30) passes.
void JC1234(int n, int32_t* r, int& iok) {
  iok = 1;
  for (int k = 0; k < n; ++k) {
    int32_t* g = r + 3 * k;
    if (g[0] < 1 || g[0] > 24) iok = 0;
    if (g[2] < g[1]) std::swap(g[1], g[2]);
    if (g[1] < 1) iok = 0;
  }
  for (int k = 1; k < n; ++k) {
    const int32_t* g = r + 3 * k;
    const int32_t* p = g - 3;
    if (g[0] < p[0] || (g[0] == p[0] && g[1] <= p[2])) iok = 0;
  }
}

void JCILL4() {
  if (CJDEAD.I(jccard::kRegionCount) <= 0) return;
  // The count is cut before the check, which would otherwise read past the 25 regions.
  if (CJDEAD.I(jccard::kRegionCount) > 25) {
    CJDEAD.I(jccard::kRegionCount) = 25;
    REPORT("JCILL4", 1, Severity::error, "too much dead CJ regions specified (>25)");
  }
  int iok = 0;
  JC1234(CJDEAD.I(jccard::kRegionCount), CJDEAD.at(jccard::kRegions), iok);
  if (iok == 0) {
    REPORT("JCILL4", 2, Severity::error, "wrong ordering of dead CJ regions");
    // A wrong list is dropped as a whole: with a count of 0, JCKILL returns at once.
    CJDEAD.I(jccard::kRegionCount) = 0;
  }
}

// Collects the sector's banks that run parallel to its digits, the wire numbers first. At most 1 +
// 9 + 10 = 20 entries are written, so litem needs that much room.
void JCFBK4(int isect, int& nhit, int& lw, int& lc, int& nitem, int32_t* litem) {
  nhit = nitem = 0;
  lw = lc = 0;
  const int sb = jc::sector_bank(isect);
  if (sb <= 0) return;
  const int n = jc::word(sb, 1);
  lw = jc::link(sb, 1), lc = jc::link(sb, 2);
  const int ln = jc::link(sb, 3);
  if (n <= 0 || lw <= 0 || lc <= 0 || ln <= 0) {
    lw = lc = 0;
    return;
  }
  nhit = n;
  litem[nitem++] = ln;
  const int top = jc::ns(sb) < 12 ? jc::ns(sb) : 12;
  for (int j = 4; j <= top; ++j)
    if (jc::link(sb, j) > 0) litem[nitem++] = jc::link(sb, j);
  if (jc::ns(sb) >= 15 && jc::link(sb, 15) > 0) {
    const int x = jc::link(sb, 15);
    // A bank made for another number of digits cannot be kept in step, so it is dropped and the
    // list ends with the banks found so far.
    if (jc::word(x, 1) != nhit) {
      jc::drop(x);
      return;
    }
    if (jc::link(x, 11) > 0) jc::drop(jc::link(jc::link(sb, 15), 11));
    const int x2 = jc::link(sb, 15);
    const int top2 = jc::ns(x2) < 10 ? jc::ns(x2) : 10;
    for (int j = 1; j <= top2; ++j)
      if (jc::link(x2, j) > 0) litem[nitem++] = jc::link(x2, j);
  }
}

// Closes the gaps left by dead digits in all parallel banks, then rebuilds the wire offsets and
// shortens the banks.
void JCKILL() {
  const int nreg = CJDEAD.I(jccard::kRegionCount);
  if (nreg <= 0) return;
  for (int s = 1; s <= 24; ++s) {
    std::vector<std::pair<int, int>> regions;
    for (int k = 0; k < nreg; ++k)
      if (CJDEAD.I(3 * k + 1) == s) regions.emplace_back(CJDEAD.I(3 * k + 2), CJDEAD.I(3 * k + 3));
    if (regions.empty()) continue;
    int n = 0, lw = 0, lc = 0, nitem = 0;
    int32_t litem[24] = {};
    JCFBK4(s, n, lw, lc, nitem, litem);
    if (n <= 0) continue;
    // Only banks long enough for every digit take part in the copy.
    std::vector<int> items;
    for (int k = 0; k < nitem; ++k)
      if (jc::nd(litem[k]) >= n) items.push_back(litem[k]);
    const int ln = litem[0];
    if (jc::nd(ln) < n || jc::nd(lc) < 160 || jc::nd(lw) < 160) continue;
    int kept = 0;
    for (int k = 1; k <= n; ++k) {
      const int w = IQ(ln + k);
      bool dead = false;
      for (const auto& r : regions) dead = dead || (w >= r.first && w <= r.second);
      if (dead) {
        if (w >= 1 && w <= 160) --IQ(lc + w);
        continue;
      }
      // kept never exceeds k, so no digit is overwritten before it is read. With digits 2 and 3 of
      // five dead, 4 moves to 2 and 5 to 3.
      ++kept;
      if (kept != k)
        for (int l : items) IQ(l + kept) = IQ(l + k);
    }
    if (kept == n) continue;
    IQ(lw + 1) = 0;
    // Each offset is the number of digits on lower wires: counts 2, 0, 3 give offsets 0, 2, 2, 5.
    for (int i = 2; i <= 160; ++i) IQ(lw + i) = IQ(lw + i - 1) + IQ(lc + i - 1);
    IQ(jc::sector_bank(s) + 1) = kept;
    // Shrinking happens in place: the addresses stay valid.
    for (int l : items) {
      int32_t b = l;
      MZPUSH(ixstor(), b, 0, -(n - kept), "I");
    }
  }
}
