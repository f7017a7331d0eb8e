// The reader's relocation of a bank's links within the region at hand,
// four at a time, held to the link-by-link rule: a zero link stays, a link
// v with v - lo < len (unsigned) becomes v + shift (modulo 2^32), the first
// other one stops the run and it and the links after it are left as read.
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cstdint>
#include <vector>

#include "zebra/detail/fz_links.hpp"

namespace {

int relocate_one_by_one(std::vector<int32_t>& lk, uint32_t lo, uint32_t len, int32_t shift) {
  for (std::size_t i = 0; i < lk.size(); ++i) {
    const int32_t v = lk[i];
    if (v == 0) continue;
    if (static_cast<uint32_t>(v) - lo >= len) return static_cast<int>(i);
    lk[i] = static_cast<int32_t>(static_cast<int64_t>(v) + shift);
  }
  return static_cast<int>(lk.size());
}

struct Rng {
  uint64_t x = 0x9E3779B97F4A7C15ull;
  uint32_t next() {
    x ^= x << 13;
    x ^= x >> 7;
    x ^= x << 17;
    return static_cast<uint32_t>(x >> 11);
  }
};

// Regions of every kind: near the ends of the integer range, of length 0
// and 1, holding 0 (whose links still stay 0), shifts up and down.
struct Region {
  uint32_t lo, len;
  int32_t shift;
};
const Region kRegions[] = {
    {1, 1000, 40},          {500, 3, -499},        {0, 10, 7},           {0xFFFFFFF0u, 32, 5},
    {0x7FFFFFF0u, 32, 100}, {0x80000000u, 16, -1}, {100, 0, 3},          {100, 1, INT32_MIN},
    {7, 0xFFFFFFF0u, 1},    {12345, 600, INT32_MAX}, {0xFFFFFFFFu, 1, 2}, {0x7FFFFFFFu, 2, -2},
};

// A link: zero, inside the region (often at its edges), just outside it,
// or anything.
int32_t link_for(Rng& r, const Region& g) {
  const uint32_t k = r.next() % 8;
  const uint32_t len = g.len == 0 ? 1 : g.len;
  switch (k) {
    case 0:
    case 1: return 0;
    case 2: return static_cast<int32_t>(g.lo);
    case 3: return static_cast<int32_t>(g.lo + len - 1);
    case 4: return static_cast<int32_t>(g.lo + len);
    case 5: return static_cast<int32_t>(g.lo - 1);
    case 6: return static_cast<int32_t>(r.next() * 2u + (r.next() & 1));
    default: return static_cast<int32_t>(g.lo + r.next() % len);
  }
}

TEST(FzLinks, RandomRunsRelocateAsLinkByLink) {
  Rng r;
  for (const Region& g : kRegions) {
    const zebra::fz::RegionLinks links(g.lo, g.len, g.shift);
    for (int trial = 0; trial < 3000; ++trial) {
      const int n = static_cast<int>(r.next() % 20);
      std::vector<int32_t> lk(static_cast<std::size_t>(n));
      // mostly runs that stay in the region, so that whole groups of four go
      // through
      const bool stay = trial % 3 != 0;
      for (int32_t& v : lk) {
        v = link_for(r, g);
        if (stay && v != 0 && static_cast<uint32_t>(v) - g.lo >= g.len) v = 0;
      }
      std::vector<int32_t> want = lk, got = lk;
      const int iw = relocate_one_by_one(want, g.lo, g.len, g.shift);
      // words beside the links are not touched
      std::vector<int32_t> framed(got.size() + 8, 0x5A5A5A5A);
      std::copy(got.begin(), got.end(), framed.begin() + 4);
      const int ig = links.relocate(framed.data() + 4, n);
      ASSERT_EQ(ig, iw) << "region " << g.lo << "+" << g.len << " trial " << trial;
      for (int i = 0; i < n; ++i) ASSERT_EQ(framed[static_cast<std::size_t>(i) + 4], want[static_cast<std::size_t>(i)]) << i;
      for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(framed[static_cast<std::size_t>(i)], 0x5A5A5A5A);
        EXPECT_EQ(framed[framed.size() - 1 - static_cast<std::size_t>(i)], 0x5A5A5A5A);
      }
    }
  }
}

// The link that leaves the region in each place of a group of four and of
// the tail, with the group before it done and nothing after it touched.
TEST(FzLinks, StopsAtTheFirstLinkOutside) {
  const Region g{1000, 100, -900};
  const zebra::fz::RegionLinks links(g.lo, g.len, g.shift);
  for (int n = 1; n <= 13; ++n)
    for (int out = 0; out < n; ++out)
      for (int32_t bad : {999, 1100, -1, INT32_MIN, INT32_MAX}) {
        std::vector<int32_t> lk(static_cast<std::size_t>(n));
        for (int i = 0; i < n; ++i) lk[static_cast<std::size_t>(i)] = i % 3 == 2 ? 0 : 1000 + i;
        lk[static_cast<std::size_t>(out)] = bad;
        std::vector<int32_t> want = lk;
        ASSERT_EQ(relocate_one_by_one(want, g.lo, g.len, g.shift), out);
        ASSERT_EQ(links.relocate(lk.data(), n), out) << n << " " << out;
        EXPECT_EQ(lk, want) << n << " " << out << " " << bad;
      }
}

}  // namespace
