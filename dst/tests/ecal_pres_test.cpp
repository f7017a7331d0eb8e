/*
 * Builds small banks by hand in the event store, runs QGECAL and QGPRES on them, and reads the
 * resulting ECAL and PRES blocks back word by word. The tests hang banks below RCLINK.I(lk::kEC),
 * fill them through LQ, IQ and Q, call a builder and then compare. They share the global store and
 * link area, so a test's banks have to be in place before its builder runs. Absent top banks,
 * clusters named through reference links, chains that loop and words unusable as counts are
 * covered too.
 */
#include <gtest/gtest.h>

#include <array>
#include <cmath>

#include "dst/dst.hpp"
#include "dst/tests/fixture.hpp"
#include "testing/banks.hpp"
#include "fortran/intrinsics.hpp"

namespace {

using dsttest::Event;
using xtavo_test::book;

class Calo : public Event {
 protected:
  // QGFWRD takes an integer and a real position in one call; position 0 goes to the half that is
  // not wanted here, and its output is ignored.
  float real(const char* t, int n, int pos) {
    int v, oki, okr;
    float r = 0;
    QGFWRD(t, n, 0, v, oki, pos, r, okr);
    return r;
  }
  int integer(const char* t, int n, int pos) {
    int v = 0, oki, okr;
    float r;
    QGFWRD(t, n, pos, v, oki, 0, r, okr);
    return v;
  }
};

TEST_F(Calo, EcalBlocks) {
  QGECAL();
  EXPECT_TRUE(printed("No EC header bank found."));
  RCLINK.I(lk::kEM) = book(RCLINK.I(lk::kEC), 6, "EM", 3, 0);
  // Link 2 stays empty, yet three blocks are expected: block numbers follow the link numbers, so
  // cluster 3 is read from block 3 and JENBLO of block 2 is 0.
  for (int i : {1, 3}) {
    int c = book(RCLINK.I(lk::kEM), i, "EMCL", 0, 29);
    IQ(c + 2) = 4 * i;
    // Only cluster 3 carries bit 128, and only its block is expected to name a time-of-flight hit.
    IQ(c + 4) = i == 3 ? 128 : 0;
    // A zero theta error comes back as 0.03, while the phi error of 0.02 is kept. The negative phi
    // comes back shifted by a full turn, as 2 pi - 0.5.
    Q(c + 10) = 0.0f;
    Q(c + 11) = -0.5f;
    Q(c + 12) = 0.02f;
    // The fraction is cut off, not rounded: 2.7 gives a JENB90 of 2.
    Q(c + 22) = 2.7f;
    Q(c + 28) = 1.5f * i;
  }
  // A time-of-flight hit pointing at cluster 3.
  int ltb = book(RCLINK.I(lk::kEC), 1, "TB", 1, 1);
  (void)ltb;
  // Parent addresses are read again through the links for each booking, since booking a bank can
  // move the others and leave a saved address stale.
  int h = book(LQ(RCLINK.I(lk::kEC) - 1), 1, "TBHT", 2, 1);
  // Word -5 is the bank's numeric identifier. Setting it to 6, unlike the hit's link number 1,
  // shows that JEITOF takes the identifier.
  IQ(h - 5) = 6;
  book(LQ(LQ(RCLINK.I(lk::kEC) - 1) - 1), 2, "TBLK", 9, 1);
  int lk2 = LQ(LQ(LQ(LQ(RCLINK.I(lk::kEC) - 1) - 1) - 2));
  (void)lk2;
  // The association runs from TB link 1 to the hit, from its link 2 to TBLK, and from link 9 there
  // to the EM cluster.
  LQ(LQ(LQ(LQ(RCLINK.I(lk::kEC) - 1) - 1) - 2) - 9) = LQ(RCLINK.I(lk::kEM) - 3);
  QGECAL();
  int n = 0;
  QGNBLK("ECAL", n);
  EXPECT_EQ(n, 3);
  EXPECT_FLOAT_EQ(real("ECAL", 3, QGERPA.JEE), 4.5f);
  EXPECT_FLOAT_EQ(real("ECAL", 1, QGERPA.JEDTHE), 0.03f);
  EXPECT_FLOAT_EQ(real("ECAL", 1, QGERPA.JEDPHI), 0.02f);
  EXPECT_FLOAT_EQ(real("ECAL", 1, QGERPA.JEPHI), 2 * fortran::pi<float> - 0.5f);
  EXPECT_EQ(integer("ECAL", 3, QGEIPA.JENBLO), 12);
  EXPECT_EQ(integer("ECAL", 3, QGEIPA.JENB90), 2);
  EXPECT_EQ(integer("ECAL", 3, QGEIPA.JEITOF), 6);
  EXPECT_EQ(integer("ECAL", 1, QGEIPA.JEITOF), 0);
  EXPECT_EQ(integer("ECAL", 2, QGEIPA.JENBLO), 0);
}

TEST_F(Calo, PresBlocksBarrelThenEndCap) {
  std::array<int32_t, 88> giw{};
  std::array<float, 55> grw{};
  int a, b;
  // GNRL is stored first so that the number of PRES blocks, 3 here, has a block to go into as
  // JGNPRE.
  QGSBLK("GNRL", 1, 88, giw.data(), a, 55, grw.data(), b);
  book(RCLINK.I(lk::kEC), 2, "PB", 2, 0);
  for (int k = 0; k < 2; ++k) {
    int p = book(LQ(RCLINK.I(lk::kEC) - 2), 2, "PBCL", 3, 24);
    Q(p + 5) = 3.0f + k;
    // The barrel size is the difference of two edge words, 4 - 1 = 3 for JPSIZU; the end-cap
    // cluster below gives its size directly in word 3.
    Q(p + 21) = 1.0f;
    Q(p + 22) = 4.0f;
  }
  book(RCLINK.I(lk::kEC), 4, "PE", 2, 0);
  book(LQ(RCLINK.I(lk::kEC) - 4), 2, "PEX", 4, 0);
  int p = book(LQ(LQ(RCLINK.I(lk::kEC) - 4) - 2), 4, "PECL", 2, 12);
  Q(p + 7) = 9.0f;
  Q(p + 3) = 2.5f;
  int le = book(LQ(LQ(LQ(RCLINK.I(lk::kEC) - 4) - 2) - 4), 2, "EMCL", 0, 1);
  IQ(le - 5) = 5;
  QGPRES();
  int n = 0;
  QGNBLK("PRES", n);
  EXPECT_EQ(n, 3);
  EXPECT_EQ(integer("PRES", 1, QGPIPA.JPSOUR), 16);
  EXPECT_FLOAT_EQ(real("PRES", 1, QGPRPA.JPMULT), 4.0f);  // the last booked heads the chain
  // The theta error was not set. A barrel block then gets 0.03, whereas the end-cap block keeps 0.
  EXPECT_FLOAT_EQ(real("PRES", 1, QGPRPA.JPDTHE), 0.03f);
  EXPECT_FLOAT_EQ(real("PRES", 2, QGPRPA.JPSIZU), 3.0f);
  EXPECT_EQ(integer("PRES", 3, QGPIPA.JPSOUR), 32);
  EXPECT_EQ(integer("PRES", 3, QGPIPA.JPIECA), 5);
  EXPECT_FLOAT_EQ(real("PRES", 3, QGPRPA.JPMULT), 9.0f);
  EXPECT_FLOAT_EQ(real("PRES", 3, QGPRPA.JPDTHE), 0.0f);
  EXPECT_FLOAT_EQ(real("PRES", 3, QGPRPA.JPSIZU), 2.5f);
  EXPECT_EQ(integer("GNRL", 1, QGGIPA.JGNPRE), 3);
}

// Every word of an ECAL and a PRES block from its cluster word.
TEST_F(Calo, WordsOfEcalAndPresBlocks) {
  RCLINK.I(lk::kEM) = book(RCLINK.I(lk::kEC), 6, "EM", 1, 0);
  int c = book(RCLINK.I(lk::kEM), 1, "EMCL", 0, 29);
  // Each word holds a different value, so a block word taken from the wrong place shows up in the
  // comparison.
  for (int k = 1; k <= 29; ++k) Q(c + k) = 0.25f * k;
  // IQ and Q address the same storage, so the integer words have to be written after the loop or
  // it would overwrite them.
  IQ(c + 2) = 9;
  IQ(c + 4) = 0x41;  // no time-of-flight bit
  Q(c + 19) = -1.0f;
  QGECAL();
  EXPECT_EQ(integer("ECAL", 1, QGEIPA.JENBLO), 9);
  EXPECT_EQ(integer("ECAL", 1, QGEIPA.JESOUR), 0x41);
  EXPECT_EQ(integer("ECAL", 1, QGEIPA.JENB90), 5);  // integer part of 5.5
  EXPECT_EQ(integer("ECAL", 1, QGEIPA.JEITOF), 0);
  // Each pair is a position in the block and the cluster word it comes from; JEE, for instance,
  // must equal word 28, which is 7.0.
  const std::pair<int, float> ecal[] = {
      {QGERPA.JEERAW, 5},  {QGERPA.JEDERA, 6},  {QGERPA.JETHET, 9},  {QGERPA.JEDTHE, 10}, {QGERPA.JEPHI, 11},
      {QGERPA.JEDPHI, 12}, {QGERPA.JETHE1, 16}, {QGERPA.JETHE2, 17}, {QGERPA.JEPHI1, 18}, {QGERPA.JEFMOM, 20},
      {QGERPA.JEFRMX, 23}, {QGERPA.JEFSMX, 24}, {QGERPA.JEINVM, 26}, {QGERPA.JEE, 28},    {QGERPA.JEDE, 29}};
  for (auto [pos, word] : ecal) EXPECT_FLOAT_EQ(real("ECAL", 1, pos), 0.25f * word) << pos;
  EXPECT_FLOAT_EQ(real("ECAL", 1, QGERPA.JEPHI2), 2 * fortran::pi<float> - 1.0f);

  book(RCLINK.I(lk::kEC), 2, "PB", 2, 0);
  int p = book(LQ(RCLINK.I(lk::kEC) - 2), 2, "PBCL", 3, 24);
  // Words 21 and 22 become 10.5 and 11, which gives the expected JPSIZU of 0.5.
  for (int k = 1; k <= 24; ++k) Q(p + k) = 0.5f * k;
  Q(p + 11) = -0.5f;
  book(LQ(LQ(RCLINK.I(lk::kEC) - 2) - 2), 3, "EMCL", 0, 1);
  IQ(LQ(LQ(LQ(RCLINK.I(lk::kEC) - 2) - 2) - 3) - 5) = 4;
  QGPRES();
  // A missing PE bank costs only a warning; the barrel block is still built.
  EXPECT_TRUE(printed("QGPRES-   2- W")) << out;
  EXPECT_TRUE(printed("No PE header bank found")) << out;
  EXPECT_EQ(integer("PRES", 1, QGPIPA.JPIECA), 4);
  const std::pair<int, float> pres[] = {{QGPRPA.JPMULT, 2.5f}, {QGPRPA.JPDMUL, 3.0f}, {QGPRPA.JPTHET, 4.5f},
                                        {QGPRPA.JPDTHE, 5.0f}, {QGPRPA.JPPHI, 2 * fortran::pi<float> - 0.5f},
                                        {QGPRPA.JPDPHI, 6.0f}, {QGPRPA.JPSIZU, 0.5f}, {QGPRPA.JPSIZV, 0.5f}};
  for (auto [pos, want] : pres) EXPECT_FLOAT_EQ(real("PRES", 1, pos), want) << pos;
}

// The EM cluster of a presampler cluster and of a time-of-flight hit is
// reached through a reference link.
TEST_F(Calo, ClusterReferencesThroughReferenceLinks) {
  RCLINK.I(lk::kEM) = book(RCLINK.I(lk::kEC), 6, "EM", 1, 0);
  int c = book(RCLINK.I(lk::kEM), 1, "EMCL", 0, 29);
  IQ(c - 5) = 1;
  IQ(c + 4) = 128;
  // Books a bank with no structural links (the 0 after nl), so its links only refer to other
  // banks. The last one, link 9 for TBLK, is pointed at EM cluster 1.
  auto refbank = [&](int32_t& lsup, int jb, const char* id, int nl, int nd) {
    int32_t l = 0;
    MZBOOK(ixevent(), l, lsup, -jb, id, nl, 0, nd, 2, 0);
    int lb = LQ(lsup - jb);
    LQ(lb - nl) = LQ(RCLINK.I(lk::kEM) - 1);
    return lb;
  };
  book(RCLINK.I(lk::kEC), 1, "TB", 1, 1);
  int h = book(LQ(RCLINK.I(lk::kEC) - 1), 1, "TBHT", 2, 1);
  IQ(h - 5) = 3;
  refbank(LQ(LQ(RCLINK.I(lk::kEC) - 1) - 1), 2, "TBLK", 9, 1);
  QGECAL();
  EXPECT_EQ(integer("ECAL", 1, QGEIPA.JEITOF), 3);
  book(RCLINK.I(lk::kEC), 2, "PB", 2, 0);
  int32_t l = 0;
  MZBOOK(ixevent(), l, LQ(RCLINK.I(lk::kEC) - 2), -2, "PBCL", 3, 0, 24, 2, 0);
  LQ(LQ(LQ(RCLINK.I(lk::kEC) - 2) - 2) - 3) = LQ(RCLINK.I(lk::kEM) - 1);
  book(RCLINK.I(lk::kEC), 4, "PE", 2, 0);
  book(LQ(RCLINK.I(lk::kEC) - 4), 2, "PEX", 4, 0);
  MZBOOK(ixevent(), l, LQ(LQ(RCLINK.I(lk::kEC) - 4) - 2), -4, "PECL", 2, 0, 12, 2, 0);
  LQ(LQ(LQ(LQ(RCLINK.I(lk::kEC) - 4) - 2) - 4) - 2) = LQ(RCLINK.I(lk::kEM) - 1);
  QGPRES();
  EXPECT_EQ(integer("PRES", 1, QGPIPA.JPIECA), 1);
  EXPECT_EQ(integer("PRES", 2, QGPIPA.JPIECA), 1);
}

}  // namespace

namespace {

// A next link that leads back into a presampler cluster chain: every
// cluster of the chain gives one block, and the builder ends.
TEST_F(Calo, PresamplerChainsThatLeadBackIntoThemselves) {
  std::array<int32_t, 88> giw{};
  std::array<float, 55> grw{};
  int a, b;
  QGSBLK("GNRL", 1, 88, giw.data(), a, 55, grw.data(), b);
  book(RCLINK.I(lk::kEC), 2, "PB", 2, 0);
  for (int k = 0; k < 2; ++k) book(LQ(RCLINK.I(lk::kEC) - 2), 2, "PBCL", 3, 24);
  book(RCLINK.I(lk::kEC), 4, "PE", 2, 0);
  book(LQ(RCLINK.I(lk::kEC) - 4), 2, "PEX", 4, 0);
  int pe = book(LQ(LQ(RCLINK.I(lk::kEC) - 4) - 2), 4, "PECL", 2, 12);
  // The end-cap cluster is its own successor, the shortest possible loop.
  LQ(pe) = pe;
  int pb = LQ(LQ(RCLINK.I(lk::kEC) - 2) - 2);
  // The second barrel cluster leads back to the first. Two barrel blocks and one end-cap block are
  // still expected, 3 in all.
  LQ(LQ(pb)) = pb;
  QGPRES();
  int n = 0;
  QGNBLK("PRES", n);
  EXPECT_EQ(n, 3);
  EXPECT_EQ(integer("PRES", 2, QGPIPA.JPSOUR), 16);
  EXPECT_EQ(integer("PRES", 3, QGPIPA.JPSOUR), 32);
  EXPECT_EQ(integer("GNRL", 1, QGGIPA.JGNPRE), 3);
}

}  // namespace

namespace {

// NB90 is the integer part of a real cluster word, also when the word is no
// number or lies beyond the integer range.
TEST_F(Calo, Nb90OfWordsThatAreNoCounts) {
  const std::pair<float, int> cases[] = {
      {std::nanf(""), 0}, {1.0e10f, 2147483647}, {-1.0e10f, -2147483647 - 1}, {-2.5f, -2}};
  for (auto [word, want] : cases) {
    SCOPED_TRACE(word);
    new_event(420);
    RCLINK.I(lk::kEM) = book(RCLINK.I(lk::kEC), 6, "EM", 1, 0);
    int c = book(RCLINK.I(lk::kEM), 1, "EMCL", 0, 29);
    Q(c + 22) = word;
    QGECAL();
    EXPECT_EQ(integer("ECAL", 1, QGEIPA.JENB90), want);
  }
}

}  // namespace

namespace {

// The bank at link -2 of a time-of-flight hit reached through a reference
// link: its link -9 still names the hit's EM cluster.
TEST_F(Calo, TofHitAssociationThroughAReferenceLink) {
  RCLINK.I(lk::kEM) = book(RCLINK.I(lk::kEC), 6, "EM", 1, 0);
  int c = book(RCLINK.I(lk::kEM), 1, "EMCL", 0, 29);
  IQ(c + 4) = 128;
  // TB needs two links here: link 1 holds the hit and link 2 owns the association bank.
  book(RCLINK.I(lk::kEC), 1, "TB", 2, 1);
  int32_t l = 0;
  MZBOOK(ixevent(), l, LQ(RCLINK.I(lk::kEC) - 1), -1, "TBHT", 2, 0, 1, 2, 0);
  IQ(LQ(LQ(RCLINK.I(lk::kEC) - 1) - 1) - 5) = 4;
  // The association bank is owned by the TB bank; the hit only refers to it.
  int la = book(LQ(RCLINK.I(lk::kEC) - 1), 2, "TBAS", 9, 1);
  LQ(la - 9) = LQ(RCLINK.I(lk::kEM) - 1);
  // Set after the last booking, so that la is still the current address of the association bank.
  LQ(LQ(LQ(RCLINK.I(lk::kEC) - 1) - 1) - 2) = la;
  QGECAL();
  EXPECT_EQ(integer("ECAL", 1, QGEIPA.JEITOF), 4);
}

}  // namespace
