// The checked bank reads: the words of a live bank of the primary store,
// and 0 for whatever is not one (no address, a word inside a bank, a dropped
// bank, an address beyond the store) or lies beyond the bank.
#include <limits>
#include <set>
#include <vector>

#include "zebra/bank_reads.hpp"
#include "zebra/tests/mz_fixture.hpp"

using mztest::TLINK;
namespace bank = zebra::bank;

namespace {

class BankReads : public mztest::Store {};

TEST_F(BankReads, ReadTheWordsOfALiveBank) {
  int top = book(TLINK.I(1), 1, "TOP", 4, 2, 3, 100);
  int32_t sup = top;
  int dn = book(sup, -1, "DOWN", 0, 0, 1, 0);
  LQ(top - 3) = dn;  // a reference link
  Q(top + 2) = 2.5f;
  ASSERT_TRUE(bank::live(top));
  EXPECT_EQ(bank::nl(top), 4);
  EXPECT_EQ(bank::ns(top), 2);
  EXPECT_EQ(bank::nd(top), 3);
  EXPECT_EQ(bank::down(top, 1), dn);
  EXPECT_EQ(bank::down(top, 3), 0);  // a reference link is no down-link
  EXPECT_EQ(bank::link(top, 3), dn);
  EXPECT_EQ(bank::iword(top, 1), 101);
  EXPECT_FLOAT_EQ(bank::rword(top, 2), 2.5f);
  LQ(top - 5) = 77;  // link 5 and word 4 are no longer the bank's
  IQ(top + 4) = 77;
  for (int j : {0, -1, 5}) {
    EXPECT_EQ(bank::down(top, j), 0) << j;
    EXPECT_EQ(bank::link(top, j), 0) << j;
  }
  for (int k : {0, -1, 4}) {
    EXPECT_EQ(bank::iword(top, k), 0) << k;
    EXPECT_EQ(bank::rword(top, k), 0.0f) << k;
  }
}

TEST_F(BankReads, WhatIsNoLiveBankReadsAsZero) {
  int top = book(TLINK.I(1), 1, "TOP", 2, 2, 4, 100);
  int32_t sup = top;
  int gone = book(sup, -1, "GONE", 1, 1, 4, 200);
  int32_t lgone = gone;
  MZDROP(ixstor, lgone, " ");
  struct Case {
    const char* what;
    int l;
  };
  const Case cases[] = {{"no address", 0},
                        {"negative", -5},
                        {"a data word", top + 2},
                        {"a link word", top - 1},
                        {"a dropped bank", gone},
                        {"past the store", mztest::kNzebra},
                        {"past /GCBANK/", 2 * kGcbankWords}};
  for (const Case& c : cases) {
    EXPECT_FALSE(bank::live(c.l)) << c.what;
    EXPECT_EQ(bank::nl(c.l), 0) << c.what;
    EXPECT_EQ(bank::ns(c.l), 0) << c.what;
    EXPECT_EQ(bank::nd(c.l), 0) << c.what;
    EXPECT_EQ(bank::down(c.l, 1), 0) << c.what;
    EXPECT_EQ(bank::link(c.l, 1), 0) << c.what;
    EXPECT_EQ(bank::iword(c.l, 1), 0) << c.what;
    EXPECT_EQ(bank::rword(c.l, 1), 0.0f) << c.what;
    EXPECT_EQ(bank::chain_length(c.l), 0) << c.what;
  }
}

TEST_F(BankReads, ChainLengthCountsEachBankOnce) {
  int first = 0;
  for (int i = 0; i < 5; ++i) first = book(TLINK.I(2), 1, "CHN", 0, 0, 2, 0);
  ASSERT_EQ(first, TLINK.I(2));
  EXPECT_EQ(bank::chain_length(first), 5);
  std::vector<int> c = chain(first);
  LQ(c.back()) = c[1];  // back into the chain
  EXPECT_EQ(bank::chain_length(first), 5);
  LQ(c.back()) = c[1] + 1;  // into a bank's words
  EXPECT_EQ(bank::chain_length(first), 5);
  LQ(c[2]) = mztest::kNzebra + 50;  // out of the store
  EXPECT_EQ(bank::chain_length(first), 3);
}

TEST_F(BankReads, TheChainWalkGivesEachBankOnceInChainOrder) {
  int first = 0;
  for (int i = 0; i < 6; ++i) first = book(TLINK.I(2), 1, "CHN", 0, 0, 2, 0);
  const std::vector<int> c = chain(first);
  ASSERT_EQ(c.size(), 6u);
  auto walk = [](int head) {
    std::vector<int> v;
    for (int l : bank::chain(head)) v.push_back(l);
    return v;
  };
  EXPECT_EQ(walk(first), c);
  EXPECT_EQ(walk(0), std::vector<int>{});
  EXPECT_EQ(bank::chain_find(first, [&](int l) { return l == c[3]; }), c[3]);
  EXPECT_EQ(bank::chain_find(first, [](int) { return false; }), 0);
  struct Case {
    const char* what;
    int from, to;            // LQ(c[from]) = c[to], or to an address that is no bank
    std::vector<int> banks;  // the walk's banks, as indices of c
  } cases[] = {{"back to the head", 5, 0, {0, 1, 2, 3, 4, 5}},
               {"back into the middle", 5, 2, {0, 1, 2, 3, 4, 5}},
               {"onto itself", 3, 3, {0, 1, 2, 3}},
               {"into a bank's words", 2, -1, {0, 1, 2}},
               {"out of the store", 1, -2, {0, 1}}};
  for (const Case& k : cases) {
    const int32_t saved = LQ(c[k.from]);
    LQ(c[k.from]) = k.to >= 0 ? c[k.to] : k.to == -1 ? c[4] + 1 : mztest::kNzebra + 50;
    std::vector<int> want;
    for (int i : k.banks) want.push_back(c[i]);
    EXPECT_EQ(walk(first), want) << k.what;
    EXPECT_EQ(bank::chain_length(first), static_cast<int>(want.size())) << k.what;
    // The search meets the walk's banks and no other, and ends on a loop.
    std::set<int> asked;
    EXPECT_EQ(bank::chain_find(first, [&](int l) { return asked.insert(l), false; }), 0) << k.what;
    EXPECT_EQ(asked, std::set<int>(want.begin(), want.end())) << k.what;
    EXPECT_EQ(bank::chain_find(first, [&](int l) { return l == want.back(); }), want.back()) << k.what;
    LQ(c[k.from]) = saved;
  }
  // A step that cuts the chain behind it ends the walk there.
  std::vector<int> seen;
  for (int l : bank::chain(first)) {
    seen.push_back(l);
    if (l == c[1]) LQ(l) = 0;
  }
  EXPECT_EQ(seen, std::vector<int>(c.begin(), c.begin() + 2));
}

// The live test on header words at the limits of each of its bounds, against
// the bounds written out in full: a bank at the ends of /GCBANK/, counts
// just inside and outside their ranges, the offset word right and wrong.
TEST(BankReadsLive, HeadersAtTheLimitsOfEveryBound) {
  auto plain = [](int l) {
    if (l < 1 || l > kGcbankWords - 30) return false;
    const long long nl = IQ(l - 3), ns = IQ(l - 2), nd = IQ(l - 1);
    if (nl < 0 || nl > 64000 || ns < 0 || ns > nl || nd < 0) return false;
    const int nio = (IQ(l) >> 18) & 0xF;
    const long long first = l - nl - nio - 1, end = l + nd + 9;
    if (first < -21 || end > kGcbankWords - 21) return false;
    if ((LQ(static_cast<int>(first)) & 0xFFFF) != nio + nl + 12) return false;
    return (IQ(l) & (1 << (IQDROP - 1))) == 0;
  };
  std::vector<int32_t> saved(GCBANK.w, GCBANK.w + kGcbankWords);
  const int32_t big = std::numeric_limits<int32_t>::max(), small = std::numeric_limits<int32_t>::min();
  const int places[] = {1, 2, 19, 20, 21, 64019, 64020, 64021, 300000, kGcbankWords - 31, kGcbankWords - 30};
  uint32_t r = 12345;
  auto next = [&r] { return r = r * 1664525u + 1013904223u; };
  int agree = 0, alive = 0;
  for (int l : places) {
    for (int l2 : {l - 1, l, l + 1}) {
      const std::vector<int32_t> nls = {small, -1, 0, 1, 2, 63999, 64000, 64001, big, l2 + 5, l2 + 19, l2 + 20, l2 + 21};
      const std::vector<int32_t> nds = {small, -1, 0, 1, 7, kGcbankWords - 31 - l2, kGcbankWords - 30 - l2,
                                        kGcbankWords - 29 - l2, big};
      for (int32_t nl : nls)
        for (int32_t nd : nds)
          for (int k = 0; k < 6; ++k) {
            if (l2 >= 1 && l2 <= kGcbankWords - 30) {
              const int nio = static_cast<int>(next() % 16);
              const int32_t ns = k == 0   ? nl
                               : k == 1 ? static_cast<int32_t>(static_cast<uint32_t>(nl) + 1u)  // wraps at the top
                               : k == 2 ? -1
                                        : static_cast<int32_t>(next() % 3);
              IQ(l2 - 3) = nl, IQ(l2 - 2) = ns, IQ(l2 - 1) = nd;
              IQ(l2) = static_cast<int32_t>((nio << 18) | (k == 4 ? 1 << (IQDROP - 1) : 0) | (next() & 0xFF));
              const long long first = static_cast<long long>(l2) - nl - nio - 1;
              if (first >= -21 && first <= l2 - 1)
                LQ(static_cast<int>(first)) = static_cast<int32_t>((next() & 0xFFFF0000u) | (nio + nl + 12 + (k == 5)));
            }
            const bool want = plain(l2);
            EXPECT_EQ(zebra::bank::live(l2), want) << l2 << " " << nl << " " << nd << " " << k;
            ++agree, alive += want;
          }
    }
  }
  std::copy(saved.begin(), saved.end(), GCBANK.w);
  EXPECT_GT(alive, 100);
  EXPECT_GT(agree - alive, 1000);
}

TEST(BankReadsIntPart, RealWordsToIntegers) {
  const struct {
    float x;
    int32_t i;
  } cases[] = {{2.9f, 2},
               {-2.9f, -2},
               {0.0f, 0},
               {std::numeric_limits<float>::quiet_NaN(), 0},
               {3.0e9f, 2147483647},
               {std::numeric_limits<float>::infinity(), 2147483647},
               {-3.0e9f, -2147483647 - 1},
               {-std::numeric_limits<float>::infinity(), -2147483647 - 1}};
  for (const auto& c : cases) EXPECT_EQ(bank::int_part(c.x), c.i) << c.x;
}

}  // namespace
