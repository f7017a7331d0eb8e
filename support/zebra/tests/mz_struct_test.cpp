// Structure routines on linear structures and divisions.
#include <functional>

#include "zebra/generation.hpp"
#include "zebra/tests/mz_fixture.hpp"

using mztest::TLINK;

namespace {

class Struct : public mztest::Store {
 public:
  int top = 0;
  // TOP at TLINK(1); under link 1 banks with ids 1..n (head first: n..1),
  // integer word 1 = keys[i], real word 2 = keys[i] / 2.
  void make(const std::vector<int>& keys) {
    top = book(TLINK.I(1), 1, "TOP", 3, 2, 1, 0);
    for (size_t i = 0; i < keys.size(); ++i) {
      int32_t sup = top;
      int l = book(sup, -1, "ELEM", 1, 1, 3, 0);
      IQ(l + 1) = keys[i];
      Q(l + 2) = keys[i] / 2.0f;
      IQ(l + 3) = fortran::hollerith(std::string(1, static_cast<char>('A' + keys[i] % 26)));
    }
  }
  std::vector<int> keys() {
    std::vector<int> v;
    for (int b : chain(LQ(top - 1))) v.push_back(IQ(b + 1));
    return v;
  }
};

TEST_F(Struct, FindCountLast) {
  make({7, 3, 9, 3, 5});  // chain order: 5 3 9 3 7 (newest first)
  int first = LQ(top - 1);
  EXPECT_EQ(NZBANK(ixstor, first), 5);
  int l = LZFIND(ixstor, first, 3, 1);
  ASSERT_NE(l, 0);
  EXPECT_EQ(IQ(l - 5), 4);
  EXPECT_EQ(LZFIND(ixstor, first, 42, 1), 0);
  EXPECT_EQ(LZFIND(ixstor, first, 2, -5), chain(first)[3]);  // by numeric id
  EXPECT_EQ(NZFIND(ixstor, first, 3, 1), 2);
  EXPECT_EQ(IQUEST(1), chain(first)[1]);
  EXPECT_EQ(IQUEST(2), chain(first)[3]);
  EXPECT_EQ(LZLAST(ixstor, first), chain(first).back());
  EXPECT_EQ(LZLAST(ixstor, 0), 0);
  EXPECT_EQ(LZFVAL(ixstor, first, 4.5f, 0.001f, 2), chain(first)[2]);
  int32_t v[2] = {9, fortran::as_int(4.5f)};
  EXPECT_EQ(LZLONG(ixstor, first, 2, v, 1), chain(first)[2]);
  EXPECT_EQ(NZLONG(ixstor, first, 2, v, 1), 1);
  IQ(chain(first)[4]) |= 2;  // status bits 1-3 = 2
  EXPECT_EQ(LZBYT(ixstor, first, 2, 1, 3), chain(first)[4]);
  // Head of the structure from any member.
  EXPECT_EQ(LZHEAD(ixstor, chain(first)[3]), first);
  EXPECT_EQ(IQUEST(1), -1);
  EXPECT_EQ(LZHEAD(ixstor, top), top);
  EXPECT_EQ(IQUEST(1), 1);
}

TEST_F(Struct, DivisionScans) {
  make({1, 2, 3});
  int32_t l = chain(LQ(top - 1))[1];
  MZDROP(ixstor, l, " ");
  int e = LZFIDH(ixdiv, fortran::hollerith("ELEM"), 0);
  int n = 0;
  for (; e != 0; e = LZFIDH(ixdiv, fortran::hollerith("ELEM"), e)) ++n;
  EXPECT_EQ(n, 2);  // the dropped one is not found
  EXPECT_EQ(LZFID(ixdiv, fortran::hollerith("ELEM"), 3, 0), LQ(top - 1));
  EXPECT_EQ(LZFID(ixdiv, fortran::hollerith("ELEM"), 2, 0), 0);
  int all = 0, dead = 0;
  for (int b = LZSCAN(ixdiv, 0); b != 0; b = LZSCAN(ixdiv, b)) {
    ++all;
    dead += IQUEST(1);
  }
  EXPECT_EQ(all, 4);
  EXPECT_EQ(dead, 1);
}

TEST_F(Struct, SortsAreStableAndKeepTheStructureSound) {
  struct Case {
    const char* name;
    void (*sort)(int, int32_t&, int);
    int jkey;
  } cases[] = {{"ZSORTI", ZSORTI, 1}, {"ZSORT", ZSORT, 2}, {"ZSORTH", ZSORTH, 3}};
  for (const Case& c : cases) {
    SetUp();
    make({4, 30, 1, 4, 27, 2});  // chain: 2 27 4 1 30 4
    std::vector<int> before = chain(LQ(top - 1));
    ZTOPSY(ixstor, LQ(top - 1));  // 4 30 1 4 27 2
    EXPECT_EQ(keys(), (std::vector<int>{4, 30, 1, 4, 27, 2}));
    int32_t& head = LQ(top - 1);
    c.sort(ixstor, head, c.jkey);
    std::vector<int> k = keys();
    if (c.jkey == 3) {
      // Letters: 1 B, 2 C, 4 E, 27 B, 30 E.
      EXPECT_EQ(k, (std::vector<int>{1, 27, 2, 4, 30, 4})) << c.name;
    } else {
      EXPECT_EQ(k, (std::vector<int>{1, 2, 4, 4, 27, 30})) << c.name;
      // Equal keys keep their order: id 1 stays before id 4.
      std::vector<int> ch = chain(LQ(top - 1));
      EXPECT_LT(IQ(ch[2] - 5), IQ(ch[3] - 5)) << c.name;
    }
    EXPECT_EQ(faults(), 0) << c.name << out;
  }
}

TEST_F(Struct, ShuntMovesBankOrChainToAnotherLink) {
  make({1, 2, 3, 4});  // chain 4 3 2 1
  int32_t other = 0;
  int tgt = book(TLINK.I(2), 1, "TGT", 1, 1, 0, 0);
  (void)other;
  std::vector<int> c = chain(LQ(top - 1));
  int32_t sup = c[1];
  int dep = book(sup, -1, "DEP", 0, 0, 1, 0);
  // Single bank with its dependents to the head of TGT's link 1.
  int32_t t = tgt;
  ZSHUNT(ixstor, c[1], t, -1, 0);
  EXPECT_EQ(keys(), (std::vector<int>{4, 2, 1}));
  EXPECT_EQ(LQ(tgt - 1), c[1]);
  EXPECT_EQ(LQ(c[1] + 1), tgt);
  EXPECT_EQ(LQ(c[1] - 1), dep);
  EXPECT_EQ(faults(), 0) << out;
  // The rest of the chain from its second bank, behind the moved bank.
  int32_t p = c[1];
  ZSHUNT(ixstor, c[2], p, 0, 1);
  EXPECT_EQ(keys(), (std::vector<int>{4}));
  EXPECT_EQ(NZBANK(ixstor, LQ(tgt - 1)), 3);
  EXPECT_EQ(faults(), 0) << out;
  // Detached to stand alone.
  int32_t none = 0;
  ZSHUNT(ixstor, c[0], none, 2, 0);
  EXPECT_EQ(LQ(top - 1), 0);
  EXPECT_EQ(LQ(c[0] + 1), 0);
  EXPECT_EQ(faults(), 0) << out;
}

// A bank without data words at the very end of the store (the first one
// booked in the division that grows down from there) moves like any other.
TEST_F(Struct, ShuntOfTheLastBankOfTheStore) {
  int32_t none = 0;
  int l = book(none, 2, "LAST", 0, 0, 0, 0, ixstor + 2);
  ASSERT_EQ(l + 8, mztest::kNzebra - 10);
  TLINK.I(3) = l;
  int tgt = book(TLINK.I(2), 1, "TGT", 1, 1, 0, 0);
  int32_t t = tgt;
  ZSHUNT(ixstor, TLINK.I(3), t, -1, 1);
  EXPECT_EQ(LQ(tgt - 1), TLINK.I(3));
  EXPECT_EQ(LQ(TLINK.I(3) + 1), tgt);
  EXPECT_EQ(faults(), 0) << out;
}

TEST_F(Struct, PressUnlinksDeadBanks) {
  make({1, 2, 3, 4, 5});
  std::vector<int> c = chain(LQ(top - 1));
  // Dropped by flag only (no bridging), as a reader of old structures would.
  IQ(c[0]) |= 1 << 24;
  IQ(c[3]) |= 1 << 24;
  ZPRESS(ixstor, LQ(top - 1));
  EXPECT_EQ(keys(), (std::vector<int>{4, 3, 1}));
  EXPECT_EQ(LQ(c[1] + 2), top - 1);
}

TEST_F(Struct, FlagMarkVolume) {
  make({1, 2, 3});
  int32_t t = top;
  EXPECT_EQ(MZVOLM(ixstor, t, " "), 14 + 3 * 14);
  MZFLAG(ixstor, t, 5, "V");
  EXPECT_FALSE(IQ(top) & 16);
  for (int b : chain(LQ(top - 1))) EXPECT_TRUE(IQ(b) & 16);
  MZFLAG(ixstor, t, 5, "Z");
  for (int b : chain(LQ(top - 1))) EXPECT_FALSE(IQ(b) & 16);
  int32_t ids[1] = {fortran::hollerith("ELEM")};
  MZMARK(ixstor, t, "-", 1, ids);
  EXPECT_TRUE(IQ(top) & (1 << 25));
  EXPECT_FALSE(IQ(LQ(top - 1)) & (1 << 25));
  EXPECT_EQ(IQUEST(2), 14);
}

TEST_F(Struct, CopyStructureAndSingleBank) {
  int32_t ixc = 0;
  MZDIV(ixstor, ixc, "R_CONSTA", 2000, 100000, "LRC");
  make({1, 2, 3});
  int32_t t = top;
  LQ(top - 3) = chain(LQ(top - 1))[2];  // reference link into the structure
  MZCOPY(ixdiv, t, ixc, TLINK.I(3), 1, " ");
  ASSERT_EQ(IQUEST(1), 0);
  int cp = TLINK.I(3);
  ASSERT_NE(cp, 0);
  EXPECT_EQ(zebra::division_of(ixstor, cp), zebra::division_number(ixc));
  EXPECT_EQ(keys(), (std::vector<int>{3, 2, 1}));
  std::vector<int> cc = chain(LQ(cp - 1));
  ASSERT_EQ(cc.size(), 3u);
  EXPECT_EQ(IQ(cc[0] + 1), 3);
  EXPECT_EQ(LQ(cp - 3), cc[2]);  // reference link follows into the copy
  EXPECT_EQ(LQ(cc[0] + 1), cp);
  EXPECT_EQ(faults(), 0) << out;
  // A single bank into a link of another bank.
  int32_t one = chain(LQ(top - 1))[1];
  int32_t sup = cp;
  MZCOPY(ixdiv, one, ixc, sup, -1, "S");
  EXPECT_EQ(NZBANK(ixstor, LQ(cp - 1)), 4);
  EXPECT_EQ(IQ(LQ(cp - 1) + 1), 2);
  EXPECT_EQ(faults(), 0) << out;
  EXPECT_EQ(IQUEST(2), 14);
}

TEST(ZhToI, PacksAsDirectoriesDo) {
  int32_t h[3] = {fortran::hollerith("TOP "), fortran::hollerith("    "), fortran::hollerith("id  ")};
  int32_t v[3], back[3];
  ZHTOI(h, v, 3);
  EXPECT_EQ(v[0], 66516);
  EXPECT_EQ(v[1], 45);
  EXPECT_EQ(v[2], 265);
  ZITOH(v, back, 3);
  EXPECT_EQ(fortran::hollerith_text(back[0]), "TOP ");
  EXPECT_EQ(fortran::hollerith_text(back[2]), "ID  ");
}

}  // namespace

// Every change of the store's shape moves the generation count; searches
// and writes of data words do not: a search that keeps its answer relies on
// that.
TEST_F(Struct, GenerationCountsEveryChangeOfShape) {
  make({1, 2, 3, 4});
  struct Case {
    const char* what;
    bool changes;
    std::function<void(Struct&)> step;
  };
  const std::vector<Case> cases = {
      {"searches and data words", false, [](Struct& t) {
         const int first = LQ(t.top - 1);
         LZFIND(t.ixstor, first, 3, 1);
         NZBANK(t.ixstor, first);
         t.chain(first);
         IQ(first + 1) = 9;
         Q(first + 2) = 1.5f;
       }},
      {"lift", true, [](Struct& t) { t.book(TLINK.I(2), 1, "ONE", 0, 0, 2, 0); }},
      {"drop", true, [](Struct& t) { int32_t l = t.chain(LQ(t.top - 1))[1]; MZDROP(t.ixstor, l, " "); }},
      {"drop of a structure", true, [](Struct& t) { int32_t l = TLINK.I(2); MZDROP(t.ixstor, l, "L"); }},
      {"push", true, [](Struct& t) { int32_t l = t.top; MZPUSH(t.ixstor, l, 0, 5, " "); }},
      {"sort", true, [](Struct& t) { ZSORTI(t.ixstor, LQ(t.top - 1), 1); }},
      {"sort of a sorted chain", false, [](Struct& t) { ZSORTI(t.ixstor, LQ(t.top - 1), 1); }},
      {"reversal", true, [](Struct& t) { ZTOPSY(t.ixstor, LQ(t.top - 1)); }},
      {"shunt", true, [](Struct& t) {
         int32_t to = t.book(TLINK.I(4), 1, "TO", 1, 1, 0, 0);
         ZSHUNT(t.ixstor, t.chain(LQ(t.top - 1))[0], to, -1, 0);
       }},
      {"garbage collection", true, [](Struct& t) { MZGARB(t.ixdiv, 0); }},
      {"wipe", true, [](Struct& t) { MZWIPE(t.ixdiv); }},
      {"new division", true, [](Struct& t) { int32_t ix = 0; MZDIV(t.ixstor, ix, "R_NEXT", 2000, 10000, "LR"); }},
  };
  for (const Case& c : cases) {
    const uint64_t before = zebra::store_generation;
    c.step(*this);
    EXPECT_EQ(zebra::store_generation != before, c.changes) << c.what;
    EXPECT_EQ(faults(), 0) << c.what << out;
  }
}

// A lift or a drop in one division leaves the shape of another, unless the
// bank hangs under a bank of that one.
TEST_F(Struct, LiftsChangeTheShapeOfTheirOwnDivision) {
  int32_t ixc = 0;
  MZDIV(ixstor, ixc, "R_CONSTA", 2000, 100000, "LRC");
  const int cons = book(TLINK.I(3), 1, "CONS", 2, 2, 1, 0, ixc);
  make({1, 2});
  auto shape = [&](int l) { return zebra::division_shape(ixstor, l); };
  uint64_t c0 = shape(cons), e0 = shape(top);
  int32_t sup = top;
  book(sup, -2, "EVT", 0, 0, 3, 0);
  EXPECT_EQ(shape(cons), c0);
  EXPECT_NE(shape(top), e0);
  sup = cons;
  book(sup, -2, "EVT", 0, 0, 3, 0);  // an event bank under the constants one
  EXPECT_NE(shape(cons), c0);
  c0 = shape(cons);
  int32_t l = chain(LQ(top - 1))[0];
  c0 = shape(cons);
  book(TLINK.I(4), 1, "EVT", 0, 0, 3, 0);  // first under a link of the area
  sup = LQ(top - 2);
  book(sup, 0, "EVT", 0, 0, 3, 0);  // after a bank of the event chain
  EXPECT_EQ(shape(cons), c0);
  int32_t under = book(LQ(cons - 2), 1, "EVT", 0, 0, 3, 0);  // first under a word of the constants bank
  EXPECT_NE(shape(cons), c0);
  c0 = shape(cons);
  MZDROP(ixstor, l, " ");  // an event bank with a dependent
  EXPECT_EQ(shape(cons), c0);
  MZDROP(ixstor, under, " ");  // its origin is a word of the constants bank
  EXPECT_NE(shape(cons), c0);
  EXPECT_EQ(zebra::division_shape(ixstor, 0), zebra::store_generation);
  EXPECT_EQ(faults(), 0) << out;
}

// A wipe or collection of one division changes the shape of another only
// when that one's banks had a link into the material relocated; drops,
// copies and pushes in place change their own division alone, unless a
// word of another one comes to point to the bank.
TEST_F(Struct, CollectionsChangeTheShapeOfTheDivisionsTheyTouch) {
  int32_t ixc = 0;
  MZDIV(ixstor, ixc, "R_CONSTA", 2000, 100000, "LRC");
  const int cons = book(TLINK.I(3), 1, "CONS", 4, 2, 1, 0, ixc);
  int e[3] = {};  // event banks under TOP, oldest (highest address) first
  auto shape = [&](int l) { return zebra::division_shape(ixstor, l); };
  struct Case {
    const char* what;
    std::function<void()> setup, op;
    bool cons_changes, event_changes;
  };
  auto none = [] {};
  auto drop = [&](int l) { int32_t x = l; MZDROP(ixstor, x, " "); };
  const std::vector<Case> cases = {
      {"wipe", none, [&] { MZWIPE(ixdiv); }, false, true},
      {"wipe with a constants link into it", [&] { LQ(cons - 3) = e[1]; },
       [&] {
         MZWIPE(ixdiv);
         EXPECT_EQ(LQ(cons - 3), 0);
       },
       true, true},
      {"collection moving banks", [&] { drop(e[0]); }, [&] { MZGARB(ixdiv, 0); }, false, true},
      {"collection moving a bank the constants point to", [&] { drop(e[0]), LQ(cons - 4) = e[2]; },
       [&] { MZGARB(ixdiv, 0); }, true, true},
      {"collection leaving the bank the constants point to", [&] { drop(e[2]), LQ(cons - 4) = e[0]; },
       [&] { MZGARB(ixdiv, 0); }, false, true},
      {"collection of the constants division", [&] { int32_t l = book(LQ(cons - 1), 1, "C2", 0, 0, 1, 0, ixc); drop(l); },
       [&] { MZGARB(ixc, 0); }, true, false},
      {"drop", [&] { e[1] = book(TLINK.I(4), 1, "EV", 0, 0, 3, 0); }, [&] { drop(e[1]); }, false, true},
      {"drop of an event bank under the constants bank",
       [&] { int32_t sup = cons; e[1] = book(sup, -2, "EVT", 0, 0, 3, 0); },
       [&] { drop(e[1]); }, true, true},
      {"push in place", none, [&] { int32_t l = LQ(top - 1); MZPUSH(ixstor, l, 2, 0, " "); }, false, true},
      {"copy", none, [&] { int32_t from = e[1]; MZCOPY(ixdiv, from, ixdiv, TLINK.I(4), 1, "S"); }, false, true},
      {"copy under the constants bank", none,
       [&] { int32_t from = e[1], sup = cons; MZCOPY(ixdiv, from, ixdiv, sup, -2, "S"); }, true, true},
      {"push by a copy the constants point to", [&] { LQ(cons - 3) = e[1]; },
       [&] { int32_t l = e[1]; MZPUSH(ixstor, l, 0, 5, " "); }, true, true},
      {"push by a copy", none, [&] { int32_t l = e[1]; MZPUSH(ixstor, l, 0, 5, " "); }, false, true},
      {"isolated push by a copy", none, [&] { int32_t l = e[1]; MZPUSH(ixstor, l, 0, 5, "I"); }, false, true},
      {"isolated push of a bank under the constants bank",
       [&] { int32_t sup = cons; e[1] = book(sup, -2, "EVT", 0, 0, 3, 0); },
       [&] { int32_t l = e[1]; MZPUSH(ixstor, l, 0, 5, "I"); }, true, true},
      {"shunt to a link of the area", none, [&] { ZSHUNT(ixstor, e[1], TLINK.I(4), 1, 0); }, false, true},
      {"shunt under the constants bank", none,
       [&] {
         int32_t sup = cons;
         ZSHUNT(ixstor, e[1], sup, -2, 0);
         EXPECT_EQ(LQ(cons - 2), e[1]);
       },
       true, true},
      {"shunt of a chain after an event bank", none, [&] { int32_t sup = e[0]; ZSHUNT(ixstor, e[2], sup, 0, 1); },
       false, true},
  };
  for (const Case& c : cases) {
    LQ(cons - 3) = LQ(cons - 4) = 0;
    MZWIPE(ixdiv);
    make({1, 2, 3});
    for (int i = 0; i < 3; ++i) e[i] = chain(LQ(top - 1))[2 - i];
    c.setup();
    const uint64_t c0 = shape(cons), t0 = shape(top);
    c.op();
    EXPECT_EQ(shape(cons) != c0, c.cons_changes) << c.what;
    EXPECT_EQ(shape(top) != t0, c.event_changes) << c.what;
    EXPECT_EQ(faults(), 0) << c.what << out;
  }
}
