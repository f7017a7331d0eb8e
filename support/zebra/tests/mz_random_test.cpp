// Random sequences of lifts, drops, pushes and collections over three
// divisions of different kinds, checked after every step against a count of
// the banks that must be alive, their data and the reference links kept.
#include <map>
#include <set>

#include "zebra/bank_reads.hpp"
#include "zebra/detail/mz_internal.hpp"
#include "zebra/tests/mz_fixture.hpp"

using mztest::TLINK;
using mztest::TLINT;

namespace {

class Random : public mztest::Store {
 public:
  uint64_t x = 88172645463325252ull;
  uint32_t rnd(uint32_t n) {
    x ^= x << 13;
    x ^= x >> 7;
    x ^= x << 17;
    return static_cast<uint32_t>(x % n);
  }
  static int32_t pattern(int serial, int i) { return serial * 131 + i; }

  void reachable(int l, std::vector<int>& out, int depth = 0) {
    for (int b : zebra::bank::chain(l)) {
      out.push_back(b);
      if (depth < 40)
        for (int j = 1; j <= IQ(b - 2); ++j) reachable(LQ(b - j), out, depth + 1);
    }
  }
  std::vector<int> all() {
    std::vector<int> v;
    for (int j = 1; j <= 4; ++j) reachable(TLINK.I(j), v);
    return v;
  }
  void subtree(int l, std::vector<int>& out) {  // l and its dependents
    out.push_back(l);
    for (int j = 1; j <= IQ(l - 2); ++j) reachable(LQ(l - j), out, 1);
  }
  // A bank of random counts lifted in the division of the chain it joins:
  // under a structural link of a live bank (all but one chance in odds) or
  // at the head of a link area's chain (a chain's first bank in any of
  // divs); 0 where the live bank chosen has no structural link.
  int32_t lift_random(const char* name, const int (&divs)[3], uint32_t odds) {
    const std::vector<int> live = all();
    int32_t* where = nullptr;
    int32_t sup = 0;
    int jb = 1;
    if (!live.empty() && rnd(odds) != 0) {
      const int p = live[rnd(live.size())];
      if (IQ(p - 2) == 0) return 0;
      jb = -static_cast<int>(1 + rnd(IQ(p - 2)));
      sup = p;
    } else {
      where = &TLINK.I(1 + rnd(4));
    }
    const int head = where ? *where : LQ(sup + jb);
    const int ix = head ? ixstor + zebra::division_of(ixstor, head) : divs[rnd(3)];
    const int nl = rnd(6), ns = rnd(nl + 1), nd = 1 + rnd(30);
    int32_t l = 0;
    if (where) MZBOOK(ix, l, *where, 1, name, nl, ns, nd, 2, 0);
    else MZBOOK(ix, l, sup, jb, name, nl, ns, nd, 2, 0);
    return l;
  }
};

// The words a relocation may write: the used words of every division, the
// permanent and working-space links, the two link areas, and the store's
// description.
struct StoreState {
  zebra::detail::Store desc;
  std::vector<std::pair<int, std::vector<int32_t>>> words;
  std::vector<int32_t> areas;

  static StoreState of(zebra::detail::Store& s) {
    StoreState st;
    st.desc = s;
    st.words.push_back({1, std::vector<int32_t>(s.base + 1, s.base + s.wsf)});
    for (const auto& d : s.div)
      if (d.exists) st.words.push_back({d.first, std::vector<int32_t>(s.base + d.first, s.base + d.end)});
    for (int i = 1; i <= 12; ++i) st.areas.push_back(TLINK.I(i));
    for (int i = 1; i <= 8; ++i) st.areas.push_back(TLINT.I(i));
    return st;
  }
  void restore(zebra::detail::Store& s) const {
    s = desc;
    for (const auto& [a, v] : words) std::copy(v.begin(), v.end(), s.base + a);
    for (int i = 1; i <= 12; ++i) TLINK.I(i) = areas[i - 1];
    for (int i = 1; i <= 8; ++i) TLINT.I(i) = areas[12 + i - 1];
  }
  // The divisions whose shape changed since before.
  uint32_t reshaped(const zebra::detail::Store& s) const {
    uint32_t m = 0;
    for (int k = 1; k <= zebra::detail::kMaxDiv; ++k)
      if (s.div[k].shape != desc.div[k].shape) m |= 1u << (k - 1);
    return m;
  }
  bool same_words(const StoreState& o) const { return words == o.words && areas == o.areas; }
};

// A bank copied to a new place by MZPUSH: every link into the old bank
// (structural, reference, up, origin, from banks of other divisions, from
// dropped banks, from the link areas and the working space) takes the same
// value as the walk by spans gives it, on a random store of three
// divisions with random reference links.
TEST_F(Random, CopiedBankRelocatedAsByTheSpanWalk) {
  int32_t ixf = 0, ixc = 0;
  MZDIV(ixstor, ixf, "FWD", 2000, 200000, "");
  MZDIV(ixstor, ixc, "CONS", 2000, 400000, "LR");
  const int divs[3] = {ixdiv, ixf, ixc};
  zebra::detail::Store& s = *zebra::detail::find_store(ixstor);
  int ncopies = 0;
  for (int step = 0; step < 400; ++step) {
    std::vector<int> live = all();
    const uint32_t op = rnd(10);
    if (op < 6 || live.size() < 20) {
      const int32_t l = lift_random("CPY", divs, 4);
      if (l)
        for (int i = 1; i <= IQ(l - 1); ++i) IQ(l + i) = static_cast<int32_t>(rnd(1000));
      continue;
    }
    if (op == 6) {  // dropped banks stay in place until a collection
      int32_t l = live[rnd(live.size())];
      MZDROP(ixstor, l, " ");
      continue;
    }
    // Reference links everywhere to live banks of any division.
    for (int b : live)
      for (int j = IQ(b - 2) + 1; j <= IQ(b - 3); ++j) LQ(b - j) = rnd(3) ? live[rnd(live.size())] : 0;
    for (int i = 5; i <= 12; ++i) TLINK.I(i) = live[rnd(live.size())];
    for (int i = 5; i <= 8; ++i) TLINT.I(i) = live[rnd(live.size())];
    for (int i = s.lr; i < s.wsf; ++i) s.base[i] = rnd(2) ? live[rnd(live.size())] : 0;
    // One bank pushed both ways from the same store.
    const int l = live[rnd(live.size())];
    const int dnl = static_cast<int>(rnd(3));
    const int dnd = static_cast<int>(rnd(40)) - std::min(IQ(l - 1) - 1, 10);
    const StoreState before = StoreState::of(s);
    int32_t la = l, lb = l;
    zebra::detail::relocate_by_spans = true;
    MZPUSH(ixstor, la, dnl, dnd, " ");
    zebra::detail::relocate_by_spans = false;
    const StoreState a = StoreState::of(s);
    const uint32_t ma = before.reshaped(s);
    const long long na = s.nrelocs;
    before.restore(s);
    MZPUSH(ixstor, lb, dnl, dnd, " ");
    ASSERT_EQ(lb, la) << "step " << step;
    ASSERT_TRUE(StoreState::of(s).same_words(a)) << "step " << step;
    ASSERT_EQ(before.reshaped(s), ma) << "step " << step;
    ASSERT_EQ(s.nrelocs, na) << "step " << step;
    if (s.nrelocs != before.desc.nrelocs) ++ncopies;
    ASSERT_EQ(faults(), 0) << "step " << step << "\n" << out;
  }
  EXPECT_GT(ncopies, 60);
}


// A division wiped, alone or with another one collected: every link into
// it (structural, reference, up, origin, from live and dropped banks of the
// other divisions, from the link areas and the working space) takes the
// value the walk by spans gives it, on random stores of three divisions.
TEST_F(Random, WipedDivisionRelocatedAsByTheSpanWalk) {
  int32_t ixf = 0, ixc = 0;
  MZDIV(ixstor, ixf, "FWD", 2000, 200000, "");
  MZDIV(ixstor, ixc, "CONS", 2000, 400000, "LR");
  const int divs[3] = {ixdiv, ixf, ixc};
  zebra::detail::Store& s = *zebra::detail::find_store(ixstor);
  int nwipes = 0, ncleared = 0;
  for (int round = 0; round < 40; ++round) {
    for (int step = 0; step < 30; ++step) {
      int32_t l = lift_random("WIP", divs, 3);
      if (l && rnd(8) == 0) MZDROP(ixstor, l, " ");
    }
    std::vector<int> live = all();
    if (live.empty()) continue;
    for (int b : live)
      for (int j = IQ(b - 2) + 1; j <= IQ(b - 3); ++j) LQ(b - j) = rnd(3) ? live[rnd(live.size())] : 0;
    for (int i = 5; i <= 12; ++i) TLINK.I(i) = live[rnd(live.size())];
    for (int i = 5; i <= 8; ++i) TLINT.I(i) = live[rnd(live.size())];
    for (int i = s.lr; i < s.wsf; ++i) s.base[i] = rnd(2) ? live[rnd(live.size())] : 0;
    const int wiped = divs[rnd(3)];
    const int other = divs[rnd(3)];
    const bool garb = other != wiped && rnd(2);
    const StoreState before = StoreState::of(s);
    auto wipe = [&] {
      if (garb) MZGARB(other, wiped);
      else MZWIPE(wiped);
    };
    zebra::detail::relocate_by_spans = true;
    wipe();
    zebra::detail::relocate_by_spans = false;
    const StoreState a = StoreState::of(s);
    const uint32_t ma = before.reshaped(s);
    const long long na = s.nrelocs;
    before.restore(s);
    wipe();
    ASSERT_TRUE(StoreState::of(s).same_words(a)) << "round " << round;
    ASSERT_EQ(before.reshaped(s), ma) << "round " << round;
    ASSERT_EQ(s.nrelocs, na) << "round " << round;
    ASSERT_EQ(faults(), 0) << "round " << round << "\n" << out;
    ++nwipes;
    if (a.areas != before.areas) ++ncleared;
  }
  EXPECT_GT(nwipes, 30);
  EXPECT_GT(ncleared, 20);
}
class RandomSeeds : public Random, public ::testing::WithParamInterface<uint64_t> {};

TEST_P(RandomSeeds, OperationsKeepTheStoreSound) {
  x = GetParam();
  int32_t ixf = 0, ixc = 0;
  MZDIV(ixstor, ixf, "FWD", 2000, 200000, "");
  MZDIV(ixstor, ixc, "CONS", 2000, 400000, "LR");
  int divs[3] = {ixdiv, ixf, ixc};
  std::map<int, int> nd_of;         // serial -> data words
  std::map<int, int> ref_serial;    // TLINK word -> serial it refers to
  std::set<int> dropped;            // serials dropped since the last collection
  int serial = 0;
  for (int step = 0; step < 3000; ++step) {
    std::vector<int> live = all();
    int op = rnd(10);
    if (op < 5 || live.size() < 5) {
      // Lift under a random bank or at a top-level link.
      int32_t* where = nullptr;
      int32_t sup = 0;
      int jb = 1;
      if (!live.empty() && rnd(4) != 0) {
        int p = live[rnd(live.size())];
        if (IQ(p - 2) == 0) continue;
        jb = -static_cast<int>(1 + rnd(IQ(p - 2)));
        sup = p;
      } else {
        where = &TLINK.I(1 + rnd(4));
      }
      int head = where ? *where : LQ(sup + jb);
      int ix = head ? ixstor + zebra::division_of(ixstor, head) : divs[rnd(3)];
      int nl = rnd(4), ns = rnd(nl + 1), nd = 2 + rnd(60);
      int32_t l = 0;
      ++serial;
      if (where) MZBOOK(ix, l, *where, 1, "RND", nl, ns, nd, 2, 0);
      else MZBOOK(ix, l, sup, jb, "RND", nl, ns, nd, 2, 0);
      for (int i = 1; i <= nd; ++i) IQ(l + i) = pattern(serial, i);
      IQ(l + 1) = serial;
      nd_of[serial] = nd;
    } else if (op < 7) {
      int32_t l = live[rnd(live.size())];
      std::vector<int> sub;
      subtree(l, sub);
      for (int b : sub) {
        nd_of.erase(IQ(b + 1));
        dropped.insert(IQ(b + 1));
      }
      MZDROP(ixstor, l, " ");
    } else if (op < 9) {
      int32_t l = live[rnd(live.size())];
      int s = IQ(l + 1), nd = IQ(l - 1);
      int dnd = static_cast<int>(rnd(80)) - std::min(nd - 2, 40);
      int dnl = static_cast<int>(rnd(3));
      MZPUSH(ixstor, l, dnl, dnd, " ");
      for (int i = nd + 1; i <= nd + dnd; ++i) {
        ASSERT_EQ(IQ(l + i), 0);
        IQ(l + i) = pattern(s, i);
      }
      nd_of[s] = nd + dnd;
    } else if (op < 10 && rnd(3) == 0) {
      // Move a bank with its dependents to the head of a top-level link.
      int32_t l = live[rnd(live.size())];
      int32_t& top = TLINK.I(1 + rnd(4));
      if (top == l) continue;
      if (top != 0 && zebra::division_of(ixstor, top) != zebra::division_of(ixstor, l)) continue;
      ZSHUNT(ixstor, l, top, 1, 0);
      ASSERT_EQ(top, l);
    } else if (rnd(4) == 0) {
      // Sort a linear structure by serial, or reverse it.
      int32_t& head = TLINK.I(1 + rnd(4));
      if (head == 0) continue;
      if (rnd(2)) {
        ZSORTI(ixstor, head, 1);
        for (int b = head; LQ(b) != 0; b = LQ(b)) ASSERT_LE(IQ(b + 1), IQ(LQ(b) + 1));
      } else {
        ZTOPSY(ixstor, head);
      }
    } else if (rnd(8) == 0) {
      // Wipe a division: what stays reachable keeps its data.
      MZWIPE(divs[rnd(3)]);
      std::map<int, int> keep;
      for (int b : all()) keep[IQ(b + 1)] = nd_of.at(IQ(b + 1));
      for (auto& [sr, n] : nd_of)
        if (!keep.count(sr)) dropped.insert(sr);
      nd_of = keep;
    } else {
      MZGARB(divs[rnd(3)], 0);
      if (rnd(2)) MZGARB(MZIXCO(divs[0], divs[1], divs[2]), 0);
    }
    // A reference link to some live bank now and then.
    live = all();
    if (!live.empty() && rnd(3) == 0) {
      int w = 5 + rnd(8);
      TLINK.I(w) = live[rnd(live.size())];
      ref_serial[w] = IQ(TLINK.I(w) + 1);
    }
    // Checks.
    ASSERT_EQ(faults(), 0) << "step " << step << "\n" << out;
    ASSERT_EQ(live.size(), nd_of.size()) << "step " << step;
    for (int b : live) {
      int s = IQ(b + 1);
      ASSERT_TRUE(nd_of.count(s)) << "step " << step;
      ASSERT_EQ(IQ(b - 1), nd_of[s]);
      for (int i = 2; i <= nd_of[s]; ++i) ASSERT_EQ(IQ(b + i), pattern(s, i)) << "step " << step;
    }
    for (auto& [w, s] : ref_serial) {
      int v = TLINK.I(w);
      if (v == 0) {
        ASSERT_TRUE(dropped.count(s)) << "step " << step << " word " << w;
      } else {
        ASSERT_EQ(IQ(v + 1), s) << "step " << step << " word " << w;
      }
    }
  }
  EXPECT_GT(serial, 500);
}

INSTANTIATE_TEST_SUITE_P(Seeds, RandomSeeds,
                         ::testing::Values(88172645463325252ull, 1234567ull, 0xDEADBEEFull, 42ull,
                                           987654321987ull, 77777ull));

}  // namespace
