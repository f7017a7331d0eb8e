// Bank life cycles: lifting, walking, pushing, dropping, wiping, collecting,
// each ending with the store verified and every kind of link checked.
#include "zebra/tests/mz_fixture.hpp"

using mztest::TLINK;
using mztest::TLINT;

namespace {

class Lifecycle : public mztest::Store {
 protected:
  // Top bank TOP at TLINK(1) with 3 structural and 2 reference links, and
  // five banks CHN under its link 1.
  int top = 0;
  void make_tree() {
    top = book(TLINK.I(1), 1, "TOP", 5, 3, 4, 100);
    for (int i = 0; i < 5; ++i) {
      int32_t sup = top;
      book(sup, -1, "CHN", 2, 1, 10, 1000 * (i + 1));
    }
  }
};

TEST_F(Lifecycle, LiftUnderSupportingBankAndWalk) {
  make_tree();
  ASSERT_EQ(TLINK.I(1), top);
  EXPECT_EQ(IQ(top - 4), fortran::hollerith("TOP"));
  EXPECT_EQ(IQ(top - 3), 5);
  EXPECT_EQ(IQ(top - 2), 3);
  EXPECT_EQ(LQ(top + 2), &TLINK.I(1) - &LQ(0));  // origin: the link-area word
  // New banks go to the head: numeric ids count up from 1 under link 1.
  EXPECT_EQ(idns(LQ(top - 1)), (std::vector<int>{5, 4, 3, 2, 1}));
  int prev = top - 1;
  for (int b : chain(LQ(top - 1))) {
    EXPECT_EQ(LQ(b + 1), top);
    EXPECT_EQ(LQ(b + 2), prev);
    prev = b;
  }
  // JB = 0 appends behind a bank; the id follows the previous one.
  int last = chain(LQ(top - 1)).back();
  int32_t lsup = last;
  int nb = book(lsup, 0, "CHN", 0, 0, 3, 7);
  EXPECT_EQ(LQ(last), nb);
  EXPECT_EQ(IQ(nb - 5), 2);
  EXPECT_EQ(LQ(nb + 2), last);
  // A stand-alone bank.
  int32_t none = 0;
  int sa = book(none, 2, "ALON", 0, 0, 1, 0);
  EXPECT_EQ(LQ(sa + 1), 0);
  EXPECT_EQ(LQ(sa + 2), 0);
  EXPECT_EQ(faults(), 0) << out;
}

TEST_F(Lifecycle, BankHeaderAndStatusBits) {
  int32_t l = 0;
  int32_t io[2];
  MZIOCH(io, 2, "3I -F");
  MZBOOK(ixdiv, l, TLINK.I(2), 1, "HEAD", 2, 1, 7, io, 0);
  // First word: NOFF = NIO+NL+12 and the control byte.
  EXPECT_EQ(LQ(l - 2 - 1), static_cast<int32_t>(0x01A30000u | 14));
  EXPECT_EQ((IQ(l) >> 18) & 0xF, 0);  // no extra I/O words
  MZIOCH(io, 2, "3I 5F -H");
  int32_t l2 = 0;
  MZBOOK(ixdiv, l2, TLINK.I(3), 1, "HEA2", 2, 2, 9, io, 0);
  EXPECT_EQ((IQ(l2) >> 18) & 0xF, 1);
  EXPECT_EQ(LQ(l2 - 2 - 1 - 1), static_cast<int32_t>(0x21A50000u | 15));
  EXPECT_EQ(LQ(l2 - 2 - 1), 0x00050003);
  // Clearing: only words 1..4, the rest left as the store held it.
  for (int i = 1; i <= 9; ++i) IQ(l2 + i) = 77;
  int32_t sa = 0;
  MZDROP(ixstor, l2, ".");
  MZGARB(ixdiv, 0);
  MZBOOK(ixdiv, sa, sa, 2, "CLR", 0, 0, 9, 2, 4);
  for (int i = 1; i <= 4; ++i) EXPECT_EQ(IQ(sa + i), 0);
  EXPECT_EQ(faults(), 0) << out;
}

// Every word of a new bank as the lift leaves it, over words that held
// something else: in the forward and reverse divisions, stand-alone and
// under a supporting bank, with the data cleared in full, in part or not.
TEST_F(Lifecycle, ALiftSetsEveryWordOfItsBank) {
  struct Case {
    int nl, ns, nd, nzero, jb, io;
  };
  const Case cases[] = {
      {0, 0, 0, 0, 2, 2},     {1, 0, 10, 0, 2, 2},   {3, 2, 7, -1, 2, 1},  {5, 5, 40, 12, -1, 3},
      {70, 3, 5, 99, -2, 7},  {8, 0, 33, 0, 2, 0},   {2, 1, 3, 2, -3, 5},  {0, 0, 1, 1, 2, 4},
  };
  int32_t fwd = 0, rev = 0;
  MZDIV(ixstor, fwd, "FORWARD", 5000, 5000, "");
  MZDIV(ixstor, rev, "REVERSE", 5000, 5000, "R");
  constexpr int32_t kOld = 0x5A5A5A5A;
  for (int ix : {ixdiv, ixstor + 1, fwd, rev}) {
    for (const Case& c : cases) {
      SCOPED_TRACE("division " + std::to_string(ix & 0xFFFFFF) + " NL " + std::to_string(c.nl) + " ND " +
                   std::to_string(c.nd) + " NZERO " + std::to_string(c.nzero) + " JB " + std::to_string(c.jb));
      int32_t sup = 0;
      if (c.jb < 0) sup = book(TLINK.I(4), 1, "SUPP", 3, 3, 0, 0, ix);
      // the bank's words, once free, given other contents
      int32_t probe = 0;
      MZBOOK(ix, probe, sup, c.jb, "PROB", c.nl, c.ns, c.nd, c.io, c.nzero);
      const int f = probe - c.nl - 1, nw = c.nl + c.nd + 10;
      MZDROP(ixstor, probe, " ");
      MZGARB(ix, 0);
      for (int i = 0; i < nw; ++i) LQ(f + i) = kOld;
      int32_t l = 0;
      MZBOOK(ix, l, sup, c.jb, "CASE", c.nl, c.ns, c.nd, c.io, c.nzero);
      ASSERT_EQ(l, f + c.nl + 1);
      EXPECT_EQ(LQ(f), (c.nl + 12) | (c.io << 16));
      for (int j = 1; j <= c.nl; ++j) EXPECT_EQ(LQ(l - j), 0) << "link " << j;
      EXPECT_EQ(LQ(l), 0);
      EXPECT_EQ(LQ(l + 1), c.jb < 0 ? sup : 0);
      EXPECT_EQ(LQ(l + 2), c.jb < 0 ? sup + c.jb : 0);
      EXPECT_EQ(IQ(l - 5), c.jb < 0 ? -c.jb : 1);
      EXPECT_EQ(IQ(l - 4), fortran::hollerith("CASE"));
      EXPECT_EQ(IQ(l - 3), c.nl);
      EXPECT_EQ(IQ(l - 2), c.ns);
      EXPECT_EQ(IQ(l - 1), c.nd);
      EXPECT_EQ(IQ(l), 0);
      const int nz = c.nzero < 0 ? 0 : c.nzero == 0 ? c.nd : std::min(c.nzero, c.nd);
      for (int i = 1; i <= c.nd; ++i) EXPECT_EQ(IQ(l + i), i <= nz ? 0 : kOld) << "data word " << i;
      if (c.jb < 0) {
        EXPECT_EQ(LQ(sup + c.jb), l);
      }
      EXPECT_EQ(faults(), 0) << out;
      MZDROP(ixstor, l, " ");
      if (sup) MZDROP(ixstor, TLINK.I(4), " ");
      MZGARB(ix, 0);
    }
  }
}

TEST_F(Lifecycle, DropBankKeepsSuccessorsAndBridges) {
  make_tree();
  std::vector<int> c = chain(LQ(top - 1));
  int victim = c[2];
  // A dependent of the victim, and reference links to both.
  int32_t sup = victim;
  int dep = book(sup, -1, "DEP", 0, 0, 2, 0);
  TLINK.I(5) = victim;
  TLINK.I(6) = dep;
  TLINK.I(7) = c[3];
  LQ(top - 4) = c[4];  // reference link of TOP
  int32_t lv = victim;
  MZDROP(ixstor, lv, " ");
  EXPECT_EQ(lv, victim);  // the argument is not changed
  EXPECT_EQ(idns(LQ(top - 1)), (std::vector<int>{5, 4, 2, 1}));
  EXPECT_EQ(LQ(c[3] + 2), c[1]);
  EXPECT_TRUE(IQ(dep) & (1 << 24));
  EXPECT_EQ(faults(), 0) << out;
  MZGARB(ixdiv, 0);
  // References to dropped banks read 0; the others follow their banks.
  EXPECT_EQ(TLINK.I(5), 0);
  EXPECT_EQ(TLINK.I(6), 0);
  ASSERT_NE(TLINK.I(7), 0);
  EXPECT_EQ(IQ(TLINK.I(7) - 5), 2);
  EXPECT_TRUE(data_is(TLINK.I(7), 10, 2000));
  EXPECT_EQ(LQ(TLINK.I(1) - 4), chain(LQ(TLINK.I(1) - 1)).back());
  EXPECT_EQ(faults(), 0) << out;
}

TEST_F(Lifecycle, DropOptionsTable) {
  struct Case {
    const char* opt;
    int which;  // index in the chain
    std::vector<int> left;
  } cases[] = {
      {" ", 0, {4, 3, 2, 1}},
      {".", 4, {5, 4, 3, 2}},
      {"L", 2, {5, 4}},
      {"L", 0, {}},
  };
  for (const Case& k : cases) {
    SetUp();
    make_tree();
    int32_t l = chain(LQ(top - 1))[k.which];
    MZDROP(ixstor, l, k.opt);
    EXPECT_EQ(idns(LQ(top - 1)), k.left) << k.opt << " " << k.which;
    EXPECT_EQ(faults(), 0) << out;
    MZGARB(ixdiv, 0);
    EXPECT_EQ(idns(LQ(TLINK.I(1) - 1)), k.left);
    EXPECT_EQ(faults(), 0) << out;
  }
  // V: only the dependents go.
  SetUp();
  make_tree();
  int32_t t = top;
  MZDROP(ixstor, t, "V");
  EXPECT_EQ(LQ(top - 1), 0);
  EXPECT_EQ(TLINK.I(1), top);
  MZGARB(ixdiv, 0);
  EXPECT_EQ(IQ(TLINK.I(1) - 1), 4);
  EXPECT_EQ(faults(), 0) << out;
}

TEST_F(Lifecycle, PushGrowAndShrink) {
  make_tree();
  std::vector<int> c = chain(LQ(top - 1));
  int b = c[1];  // not the last bank: growth copies it
  int32_t sup = b;
  int dep = book(sup, -1, "DEP", 0, 0, 1, 0);
  TLINK.I(5) = b;
  TLINT.I(5) = b;
  int32_t l = b;
  MZPUSH(ixstor, l, 3, 20, " ");
  EXPECT_NE(l, b);
  EXPECT_EQ(TLINK.I(5), l);
  EXPECT_EQ(TLINT.I(5), l);
  EXPECT_EQ(IQ(l - 3), 5);
  EXPECT_EQ(IQ(l - 2), 1);  // added links are reference links
  EXPECT_EQ(IQ(l - 1), 30);
  for (int i = 1; i <= 10; ++i) EXPECT_EQ(IQ(l + i), 4000 + i);
  for (int i = 11; i <= 30; ++i) EXPECT_EQ(IQ(l + i), 0);
  for (int j = 3; j <= 5; ++j) EXPECT_EQ(LQ(l - j), 0);
  EXPECT_EQ(LQ(l - 1), dep);
  EXPECT_EQ(LQ(dep + 1), l);
  EXPECT_EQ(LQ(c[0]), l);
  EXPECT_EQ(LQ(c[2] + 2), l);
  EXPECT_EQ(faults(), 0) << out;
  // Shrink data and links in place.
  MZPUSH(ixstor, l, -3, -25, " ");
  EXPECT_EQ(IQ(l - 3), 2);
  EXPECT_EQ(IQ(l - 1), 5);
  EXPECT_EQ(LQ(l - 1), dep);
  EXPECT_EQ(faults(), 0) << out;
  MZGARB(ixdiv, 0);
  EXPECT_EQ(faults(), 0) << out;
  EXPECT_TRUE(data_is(TLINK.I(5), 5, 4000));
  // Growth of a bank whose structural links are all it has: new links are structural.
  int32_t t = TLINK.I(1);
  int32_t s0 = 0;
  int only = book(s0, 2, "STR", 2, 2, 0, 0);
  int32_t o = only;
  MZPUSH(ixstor, o, 2, 0, "I");
  EXPECT_EQ(IQ(o - 2), 4);
  EXPECT_EQ(t, TLINK.I(1));
  EXPECT_EQ(faults(), 0) << out;
}

TEST_F(Lifecycle, WipeDivisionClearsLinksIntoIt) {
  int32_t ixc = 0;
  MZDIV(ixstor, ixc, "R_CONSTA", 2000, 3999200, "LRC");
  make_tree();
  int kept = book(TLINK.I(2), 1, "KEEP", 1, 1, 50, 500, ixc);
  LQ(kept - 1) = 0;
  TLINK.I(5) = top;
  TLINK.I(6) = kept;
  TLINT.I(3) = LQ(top - 1);
  MZWIPE(ixdiv);
  EXPECT_EQ(TLINK.I(1), 0);
  EXPECT_EQ(TLINK.I(5), 0);
  EXPECT_EQ(TLINT.I(3), 0);
  EXPECT_EQ(TLINK.I(2), kept);
  EXPECT_EQ(TLINK.I(6), kept);
  EXPECT_TRUE(data_is(kept, 50, 500));
  EXPECT_EQ(faults(), 0) << out;
  // The division is usable again.
  make_tree();
  EXPECT_EQ(idns(LQ(top - 1)), (std::vector<int>{5, 4, 3, 2, 1}));
  EXPECT_EQ(faults(), 0) << out;
}

TEST_F(Lifecycle, GarbageCollectionOfFragmentedDivision) {
  // Every other bank of a long chain dropped, then collected: the survivors
  // keep their data and order, and every kind of link follows them.
  int32_t head = 0;
  MZBOOK(ixdiv, head, TLINK.I(1), 1, "HEAD", 1, 1, 0, 2, 0);
  for (int i = 0; i < 200; ++i) {
    int32_t sup = TLINK.I(1);
    book(sup, -1, "FRAG", 1, 0, i % 7 + 1, 10 * i);
  }
  std::vector<int> c = chain(LQ(TLINK.I(1) - 1));
  LQ(c[0] - 1) = c[199];  // reference link inside a bank
  TLINK.I(8) = c[101];
  for (size_t i = 0; i < c.size(); i += 2) {
    int32_t l = c[i];
    if (i != 0) MZDROP(ixstor, l, " ");
  }
  int used_before = 0, f = 0, e = 0;
  zebra::division_used(ixdiv, f, e);
  used_before = e - f;
  MZGARB(ixdiv, 0);
  zebra::division_used(ixdiv, f, e);
  EXPECT_LT(e - f, used_before);
  std::vector<int> n = chain(LQ(TLINK.I(1) - 1));
  ASSERT_EQ(n.size(), 101u);
  for (size_t i = 1; i < n.size(); ++i) {
    int id = IQ(n[i] - 5);  // ids counted up: bank lifted i-th has id i+1
    int k = id - 1;
    EXPECT_TRUE(data_is(n[i], k % 7 + 1, 10 * k)) << i;
  }
  EXPECT_EQ(LQ(n[0] - 1), n.back());
  EXPECT_EQ(TLINK.I(8), n[(101 + 1) / 2 - 0]);
  EXPECT_EQ(faults(), 0) << out;
}

TEST_F(Lifecycle, DivisionsGrowAndMoveTheirNeighbours) {
  int32_t ixc = 0, ixs = 0;
  MZDIV(ixstor, ixc, "R_CONSTA", 2000, 3999200, "LRC");
  MZDIV(ixstor, ixs, "R_STATIS", 2000, 3999200, "LRC");
  MZXREF(ixdiv, ixstor + 22, "C");
  make_tree();
  int32_t csup = 0;
  int first = book(TLINK.I(2), 1, "CONS", 1, 1, 20, 0, ixc);
  (void)csup;
  // Far more than the 2,000 words the division was made with.
  for (int i = 0; i < 300; ++i) {
    int32_t sup = TLINK.I(2);
    book(sup, -1, "CSUB", 0, 0, 40, i * 100, ixc);
  }
  (void)first;
  EXPECT_EQ(static_cast<int>(chain(LQ(TLINK.I(2) - 1)).size()), 300);
  EXPECT_EQ(idns(LQ(TLINK.I(1) - 1)), (std::vector<int>{5, 4, 3, 2, 1}));
  for (int b : chain(LQ(TLINK.I(1) - 1))) EXPECT_EQ(zebra::division_of(ixstor, b), 2);
  int k = 299;
  for (int b : chain(LQ(TLINK.I(2) - 1))) {
    EXPECT_TRUE(data_is(b, 40, k * 100));
    --k;
  }
  EXPECT_EQ(faults(), 0) << out;
  // Division size enquiry.
  MZINQD(ixc);
  EXPECT_GT(IQUEST(3), 2000);
}

}  // namespace

namespace {

class Lifecycle2 : public mztest::Store {};

TEST_F(Lifecycle2, StructuralLinkToDroppedHeadIsBridgedByCollection) {
  int top = book(TLINK.I(1), 1, "TOP", 1, 1, 0, 0);
  for (int i = 0; i < 3; ++i) {
    int32_t sup = top;
    book(sup, -1, "CHN", 0, 0, 2, 10 * i);
  }
  std::vector<int> c = chain(LQ(top - 1));
  TLINK.I(2) = c[0];  // a second structural link to the head
  int32_t h = c[0];
  MZDROP(ixstor, h, " ");
  EXPECT_EQ(LQ(top - 1), c[1]);   // the origin word is bridged at once
  EXPECT_EQ(TLINK.I(2), c[0]);    // the other one at the collection
  MZGARB(ixdiv, 0);
  EXPECT_EQ(TLINK.I(2), LQ(TLINK.I(1) - 1));
  EXPECT_EQ(faults(), 0) << out;
}

TEST_F(Lifecycle2, DroppedBankStaysDeadUntilTheCollection) {
  // A bank dropped right after its lift keeps its words: the next lift takes
  // fresh space, and a stale link still names the dead bank until the
  // collection zeros it.
  int32_t none = 0, a = 0, b = 0;
  MZBOOK(ixdiv, a, none, 2, "ONE", 1, 0, 10, 2, 0);
  TLINK.I(5) = a;
  int32_t d = a;
  MZDROP(ixstor, d, " ");
  MZBOOK(ixdiv, b, none, 2, "TWO", 1, 0, 10, 2, 0);
  EXPECT_NE(b, a);
  EXPECT_FALSE(zebra::is_live(ixstor, a));
  EXPECT_EQ(IQ(a - 4), fortran::hollerith("ONE"));
  EXPECT_EQ(TLINK.I(5), a);
  TLINK.I(6) = b;
  MZGARB(ixdiv, 0);
  EXPECT_EQ(TLINK.I(5), 0);
  EXPECT_TRUE(zebra::is_live(ixstor, TLINK.I(6)));
  EXPECT_EQ(IQ(TLINK.I(6) - 4), fortran::hollerith("TWO"));
  EXPECT_EQ(faults(), 0) << out;
}

TEST_F(Lifecycle2, CollectionOfADivisionWithNothingLive) {
  // Every bank of the event division dropped: links into it from every kind
  // of place read 0 after the collection, also a structural one to a dropped
  // bank of a chain (bridged over dead banks to the chain's end).
  int32_t ixc = 0;
  MZDIV(ixstor, ixc, "R_CONSTA", 2000, 100000, "LRC");
  int co = book(TLINK.I(2), 1, "CO", 2, 1, 3, 8, ixc);
  int32_t lone = 0;
  MZBOOK(ixdiv, lone, TLINK.I(3), 1, "LONE", 0, 0, 5, 2, 0);
  for (int i = 0; i < 3; ++i) {
    int32_t sup = co;
    book(sup, -1, "DEP", 1, 0, 4, 10 * i);
  }
  std::vector<int> c = chain(LQ(co - 1));
  LQ(co - 2) = c[2];
  LQ(c[0] - 1) = c[1];
  TLINK.I(4) = c[1];
  TLINK.I(5) = c[0];
  TLINK.I(7) = c[0] + 3;  // into a bank's data
  TLINT.I(1) = 1;
  TLINT.I(5) = lone;
  for (int b : c) {
    int32_t l = b;
    MZDROP(ixstor, l, " ");
  }
  MZDROP(ixstor, TLINK.I(3), " ");
  EXPECT_EQ(LQ(co - 1), 0);
  EXPECT_EQ(TLINK.I(3), 0);
  MZINQD(ixdiv);
  const int end = IQUEST(2);
  MZINQS(ixstor);
  const int ngarb = IQUEST(12);
  MZGARB(ixdiv, 0);
  MZINQD(ixdiv);
  EXPECT_EQ(IQUEST(1), end);
  EXPECT_EQ(IQUEST(3), 0);
  MZINQS(ixstor);
  EXPECT_EQ(IQUEST(12), ngarb + 1);
  for (int w : {TLINK.I(4), TLINK.I(5), TLINK.I(7), TLINT.I(5), LQ(co - 2)}) EXPECT_EQ(w, 0);
  EXPECT_EQ(TLINK.I(2), co);
  EXPECT_TRUE(data_is(co, 3, 8));
  EXPECT_EQ(faults(), 0) << out;
  // The division fills again from its end.
  int32_t sup = co;
  int dep = book(sup, -1, "DEP", 1, 0, 4, 0);
  EXPECT_EQ(LQ(co - 1), dep);
  EXPECT_EQ(dep + 4 + 9, end);
  EXPECT_EQ(faults(), 0) << out;
}

TEST_F(Lifecycle2, DefaultDivisionAndNumericIds) {
  int32_t ixc = 0;
  MZDIV(ixstor, ixc, "R_CONSTA", 2000, 100000, "LRC");
  int top = book(TLINK.I(1), 1, "TOP", 2, 2, 0, 0, ixc);
  // With the store index as division: the supporting bank's division.
  int32_t sup = top, a = 0;
  MZBOOK(ixstor, a, sup, -2, "SUB", 0, 0, 1, 2, 0);
  EXPECT_EQ(zebra::division_of(ixstor, a), zebra::division_number(ixc));
  EXPECT_EQ(IQ(a - 5), 2);  // -JB for the first bank under link 2
  // Behind a bank with a successor: the successor's id + 1; the chain's division.
  int32_t b = 0, prev = a;
  MZBOOK(ixstor, b, prev, 0, "SUB", 0, 0, 1, 2, 0);
  int32_t c = 0, mid = a;
  MZBOOK(ixstor, c, mid, 0, "SUB", 0, 0, 1, 2, 0);
  EXPECT_EQ(IQ(b - 5), 3);
  EXPECT_EQ(IQ(c - 5), 4);
  EXPECT_EQ(chain(LQ(top - 2)), (std::vector<int>{a, c, b}));
  // A top-level bank with nothing at the link goes to division 2.
  int32_t t2 = 0;
  MZBOOK(ixstor, t2, TLINK.I(3), 1, "DEF", 0, 0, 1, 2, 0);
  EXPECT_EQ(zebra::division_of(ixstor, t2), 2);
  EXPECT_EQ(IQ(t2 - 5), 1);
  // Into an existing chain of another division: refused.
  ZPHASE(0);
  int entries = 0;
  zebra::user_exits().qnext = [&] {
    if (++entries > 1) return;
    int32_t l = 0, p = a;
    MZBOOK(ixdiv, l, p, 0, "BAD", 0, 0, 1, 2, 0);
  };
  QNEXTE();
  EXPECT_EQ(entries, 2);
  EXPECT_NE(out.find("a linear structure must lie in one division"), std::string::npos) << out;
  EXPECT_EQ(faults(), 0) << out;
}

TEST_F(Lifecycle2, DropThroughThePlainSupportingVariable) {
  // A chain hung from a plain variable (not a link area): dropping its head
  // through that same variable moves the variable on to the successor.
  static int32_t head = 0;
  int32_t none = 0;
  int b1 = book(head, 1, "V1", 0, 0, 1, 0);
  int b2 = book(head, 1, "V2", 0, 0, 1, 0);
  (void)none;
  EXPECT_EQ(head, b2);
  EXPECT_EQ(LQ(b2), b1);
  MZDROP(ixstor, head, " ");
  EXPECT_EQ(head, b1);
  MZDROP(ixstor, head, "L");
  EXPECT_EQ(head, 0);
}

TEST_F(Lifecycle2, CrossDivisionLinksFollowTheirBanks) {
  int32_t ixc = 0;
  MZDIV(ixstor, ixc, "R_CONSTA", 2000, 100000, "LRC");
  int32_t gap = 0;
  MZBOOK(ixdiv, gap, TLINK.I(4), 1, "GAP", 0, 0, 30, 2, 0);
  int ev = book(TLINK.I(1), 1, "EV", 2, 1, 3, 7);
  int co = book(TLINK.I(2), 1, "CO", 2, 1, 3, 8, ixc);
  LQ(co - 2) = ev;  // constants bank refers to the event bank
  LQ(ev - 2) = co;
  // A dependent of the constants bank living in the event division.
  int32_t sup = co;
  int dep = book(sup, -1, "DEP", 0, 0, 1, 0);
  EXPECT_EQ(zebra::division_of(ixstor, dep), 2);
  MZDROP(ixstor, gap, " ");
  MZGARB(ixdiv, 0);
  ev = TLINK.I(1);
  co = TLINK.I(2);
  EXPECT_EQ(LQ(co - 2), ev);
  EXPECT_EQ(LQ(ev - 2), co);
  EXPECT_TRUE(data_is(ev, 3, 7));
  EXPECT_EQ(LQ(LQ(co - 1) + 1), co);
  EXPECT_EQ(faults(), 0) << out;
  // Dropping the constants bank drops its dependent in the other division.
  int32_t c2 = co;
  MZDROP(ixstor, c2, " ");
  MZGARB(MZIXCO(ixdiv, ixc), 0);
  EXPECT_EQ(TLINK.I(2), 0);
  EXPECT_EQ(LQ(TLINK.I(1) - 2), 0);
  EXPECT_EQ(faults(), 0) << out;
}

TEST_F(Lifecycle2, PushInPlaceAtTheGrowingEnds) {
  // Forward division: data growth of the last bank stays in place.
  int32_t ixf = 0;
  MZDIV(ixstor, ixf, "FWD", 1000, 50000, "");
  int32_t l = 0;
  MZBOOK(ixf, l, TLINK.I(1), 1, "FW", 1, 1, 5, 2, 0);
  for (int i = 1; i <= 5; ++i) IQ(l + i) = i;
  int32_t p = l;
  MZPUSH(ixstor, p, 0, 100, " ");
  EXPECT_EQ(p, l);
  EXPECT_EQ(IQ(p - 1), 105);
  EXPECT_EQ(IQ(p + 5), 5);
  EXPECT_EQ(IQ(p + 105), 0);
  // Beyond the division's present window: it grows, the bank is unchanged.
  MZPUSH(ixstor, p, 0, 3000, " ");
  EXPECT_EQ(IQ(p - 1), 3105);
  EXPECT_EQ(IQ(p + 5), 5);
  EXPECT_EQ(TLINK.I(1), p);
  EXPECT_EQ(faults(), 0) << out;
  // Reverse division: link growth of the lowest bank stays in place.
  int32_t r = 0;
  MZBOOK(ixdiv, r, TLINK.I(2), 1, "RV", 2, 2, 3, 2, 0);
  int32_t sup = r;
  int d1 = book(sup, -1, "D1", 0, 0, 1, 0);
  int32_t r2 = 0;
  MZBOOK(ixdiv, r2, TLINK.I(3), 1, "LOW", 1, 1, 1, 2, 0);
  int32_t q = r2;
  MZPUSH(ixstor, q, 4, 0, " ");
  EXPECT_EQ(q, r2);
  EXPECT_EQ(IQ(q - 3), 5);
  EXPECT_EQ(IQ(q - 2), 5);  // only structural links before: the new ones are too
  // Isolated push of a bank with dependents: support links are updated.
  int32_t ri = r;
  MZPUSH(ixstor, ri, 0, 10, "I");
  EXPECT_NE(ri, r);
  EXPECT_EQ(TLINK.I(2), ri);
  EXPECT_EQ(LQ(ri - 1), d1);
  EXPECT_EQ(LQ(d1 + 1), ri);
  EXPECT_EQ(LQ(d1 + 2), ri - 1);
  EXPECT_EQ(faults(), 0) << out;
}

TEST_F(Lifecycle2, ReplaceBanksByIndex) {
  int top = book(TLINK.I(1), 1, "TOP", 2, 1, 0, 0);
  int32_t s1 = top;
  int old = book(s1, -1, "OLD", 0, 0, 2, 1);
  int32_t none = 0;
  int nw = book(none, 2, "NEW", 0, 0, 4, 9);
  LQ(top - 2) = old;  // a reference to the old bank
  TLINK.I(5) = old;
  int32_t ix = 0, sa = 0;
  MZBOOK(ixdiv, ix, sa, 2, "IX", 2, 0, 1, 2, 0);
  LQ(ix - 1) = old;
  LQ(ix - 2) = nw;
  MZREPL(ixdiv, ix, " ");
  EXPECT_EQ(ix, 0);
  EXPECT_EQ(LQ(top - 1), nw);
  EXPECT_EQ(LQ(top - 2), nw);
  EXPECT_EQ(TLINK.I(5), nw);
  EXPECT_EQ(LQ(nw + 1), top);
  MZGARB(ixdiv, 0);
  EXPECT_TRUE(data_is(LQ(TLINK.I(1) - 1), 4, 9));
  EXPECT_EQ(faults(), 0) << out;
}

}  // namespace

TEST_F(Lifecycle2, PushThroughALinkOfABankThatTheCollectionMoves) {
  // A small forward division: dead space below the supporting bank, so the
  // push needs a collection that moves the supporter and its link word.
  int32_t ixs = 0;
  MZDIV(ixstor, ixs, "SMALL", 2000, 2000, "");
  int dead = book(TLINK.I(1), 1, "DEAD", 0, 0, 800, 0, ixs);
  int sup = book(TLINK.I(2), 1, "SUP", 1, 1, 3, 100, ixs);
  int32_t s = sup;
  book(s, -1, "X", 0, 0, 5, 200, ixs);
  book(TLINK.I(3), 1, "FILL", 0, 0, 900, 300, ixs);
  int32_t d = dead;
  MZDROP(ixstor, d, " ");
  MZPUSH(ixstor, LQ(TLINK.I(2) - 1), 0, 600, " ");
  int nsup = TLINK.I(2);
  EXPECT_NE(nsup, sup);
  int x = LQ(nsup - 1);
  ASSERT_GT(x, 0);
  EXPECT_EQ(IQ(x - 1), 605);
  for (int i = 1; i <= 5; ++i) EXPECT_EQ(IQ(x + i), 200 + i);
  EXPECT_EQ(IQ(x + 605), 0);
  EXPECT_TRUE(data_is(nsup, 3, 100));
  EXPECT_TRUE(data_is(TLINK.I(3), 900, 300));
  EXPECT_EQ(faults(), 0) << out;
}
