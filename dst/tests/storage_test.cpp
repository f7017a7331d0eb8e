/*
 * Stores blocks in banks through the QG calls, then checks them twice: by fetching them back and
 * by reading the raw bank words at offsets from their links. An event and dictionary version are
 * set up first, blocks are stored next, and only then are counts, words and the /QGSFUN/ table
 * read, because QGFUNS takes that table from the banks as they stand. Newer versions keep a type's
 * blocks in one bank, while version 306 and USER blocks use a chain with one bank per block. Later
 * tests write bank words by hand to see how bad counts, missing banks and the generator views are
 * handled.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <vector>

#include "dst/block_ref.hpp"
#include "dst/dst.hpp"
#include "dst/tests/fixture.hpp"

namespace {

using dsttest::Event;

class Storage : public Event {
 protected:
  // Block n of type name with words derived from (n, j).
  static int32_t ival(int n, int j) { return 1000 * n + j; }
  // Storing and checking evaluate the same expression, so exact float comparison works. Word 74 of
  // block 1 gives 1.74 and of block 3 gives 3.74, so a word taken from the wrong block is noticed.
  static float rval(int n, int j) { return static_cast<float>(n) + 0.01f * static_cast<float>(j); }
  void store(const std::string& name, int n, int ni, int nr) {
    // One element more than needed, so that data() points at real storage even when a type has no
    // words of that kind.
    std::vector<int32_t> iw(ni + 1);
    std::vector<float> rw(nr + 1);
    for (int j = 1; j <= ni; ++j) iw[j - 1] = ival(n, j);
    for (int j = 1; j <= nr; ++j) rw[j - 1] = rval(n, j);
    int nio = -1, nro = -1;
    QGSBLK(name, n, ni, iw.data(), nio, nr, rw.data(), nro);
    // A failed ASSERT in a helper ends only the helper; the calling test carries on with whatever
    // was stored.
    ASSERT_EQ(nio, ni);
    ASSERT_EQ(nro, nr);
  }
  // The bank of type t hangs from structural link -t of the QG bank, and the result is 0 when
  // there is none. Look the address up again after a store instead of keeping it, since ZEBRA may
  // move banks when it books or enlarges one.
  int link(int t) { return LQ(RCLINK.I(lk::kQG) - t); }
};

// Every version the dictionary knows and every block type: blocks stored
// with the version's word counts are found, counted and read back, by block
// and by named word, and through /QGSFUN/.
TEST_F(Storage, RoundTripEveryVersionAndType) {
  for (int vers : {307, 313, 350, 400, 406, 407, 408, 410, 413, 420}) {
    // Must precede the look-ups below: the word counts and word positions are those of the version
    // set here.
    new_event(vers);
    for (int t = 1; t <= 13; ++t) {
      // USER blocks sit in separate banks with their own sizes, so the common layout checked here
      // does not apply to them.
      if (t == qg::kUSER) continue;
      std::string name = qg::block_name(t);
      // Types count from 1, so type 1 is at kNint itself and type t at t - 1 words after it.
      int ni = QGBDEF.I(qgb::kNint + t - 1), nr = QGBDEF.I(qgb::kNreal + t - 1);
      int nb = t == qg::kGNRL ? 1 : 3;
      for (int n = 1; n <= nb; ++n) store(name, n, ni, nr);
      SCOPED_TRACE(std::to_string(vers) + " " + name);
      int count = -1;
      QGNBLK(name, count);
      EXPECT_EQ(count, nb);
      EXPECT_EQ(qg::block_count(t), nb);
      for (int n = 1; n <= nb; ++n) {
        // Left uninitialised on purpose of the check below: the zeros beyond ni can only come from
        // the fetch, which clears up to the size passed in.
        std::array<int32_t, 100> iw;
        std::array<float, 100> rw;
        int gi = -1, gr = -1;
        QGFBLK(name, n, 100, iw.data(), gi, 100, rw.data(), gr);
        ASSERT_EQ(gi, ni);
        ASSERT_EQ(gr, nr);
        for (int j = 1; j <= ni; ++j) ASSERT_EQ(iw[j - 1], ival(n, j));
        for (int j = 1; j <= nr; ++j) ASSERT_EQ(rw[j - 1], rval(n, j));
        for (int j = ni + 1; j <= 100; ++j) ASSERT_EQ(iw[j - 1], 0);
        // The same block asked for by its type index.
        std::array<int32_t, 100> tiw;
        std::array<float, 100> trw;
        int ti = -1, tr = -1;
        qg::fetch_block(t, n, 100, tiw.data(), ti, 100, trw.data(), tr);
        ASSERT_EQ(ti, gi);
        ASSERT_EQ(tr, gr);
        // Compares all 100 elements, so the cleared tails must agree as well as the stored words.
        EXPECT_EQ(tiw, iw);
        EXPECT_EQ(trw, rw);
        // And read in place: every word as QGFWRD gives it, 0 beyond.
        const qg::BlockRef ref = qg::block_ref(t, n);
        // Runs from below the first word to past the longer part. Integers and reals share j, so
        // the shorter part is also probed well beyond its end.
        for (int j = -1; j <= std::max(ni, nr) + 2; ++j) {
          int v = 0, oki = 0, okr = 0;
          float r = 0;
          QGFWRD(name, n, j, v, oki, j, r, okr);
          ASSERT_EQ(ref.I(j), oki ? v : 0) << j;
          ASSERT_EQ(ref.R(j), okr ? r : 0.0f) << j;
        }
        // Each named word of the full list, at its version position.
        int32_t* ip = qg::int_positions(t);
        // The full list also names words this version does not have; their position is kNoWord.
        // The -7 presets show that a refused word leaves the caller's variable alone.
        for (int k = 1; k <= qg::full_int_count(t); ++k) {
          int v = -7, oki = -1, okr = -1;
          float r = -7.0f;
          // Real word 0 asks for no real word, hence okr 0 and an unchanged r below.
          QGFWRD(name, n, ip[k], v, oki, 0, r, okr);
          int tv = -7, toki = -1, tokr = -1;
          float tr = -7.0f;
          qg::fetch_word(t, n, ip[k], tv, toki, 0, tr, tokr);
          EXPECT_EQ(tv, v);
          EXPECT_EQ(toki, oki);
          EXPECT_EQ(tokr, okr);
          if (ip[k] == qg::kNoWord) {
            EXPECT_EQ(oki, 0);
            EXPECT_EQ(v, -7);
          } else {
            EXPECT_EQ(oki, 1);
            EXPECT_EQ(v, ival(n, ip[k]));
          }
          EXPECT_EQ(okr, 0);
          EXPECT_EQ(r, -7.0f);
        }
        int32_t* rp = qg::real_positions(t);
        // A type may have no table of real positions; the null test then skips the loop.
        for (int k = 1; rp && k <= qg::full_real_count(t); ++k) {
          int v = -7, oki = -1, okr = -1;
          float r = -7.0f;
          QGFWRD(name, n, 0, v, oki, rp[k], r, okr);
          EXPECT_EQ(okr, rp[k] == qg::kNoWord ? 0 : 1);
          EXPECT_EQ(r, rp[k] == qg::kNoWord ? -7.0f : rval(n, rp[k]));
        }
      }
    }
    // Has to follow the stores. The table has four runs of 16 words: for type 2 the link is word
    // 2, the block count word 18, the integer count word 34 and the real count word 50.
    QGFUNS();
    for (int t = 1; t <= 13; ++t) {
      if (t == qg::kUSER) continue;
      int l = QGSFUN.I(t), nblk = QGSFUN.I(16 + t), ni = QGSFUN.I(32 + t), nr = QGSFUN.I(48 + t);
      ASSERT_EQ(l, link(t));
      ASSERT_EQ(nblk, t == qg::kGNRL ? 1 : 3);
      ASSERT_EQ(ni, QGBDEF.I(qgb::kNint + t - 1));
      ASSERT_EQ(nr, QGBDEF.I(qgb::kNreal + t - 1));
      // Block 2's words addressed as other subsystems do.
      int n = nblk;
      // n is the last block. Word l + 1 holds the total of integers and the blocks' integers
      // follow it, so with 21 integers per block the first of block 3 is at l + 1 + 42 + 1. A type
      // without integers has no such word.
      if (ni) {
        EXPECT_EQ(IQ(l + 1 + (n - 1) * ni + 1), ival(n, 1));
      }
      if (nr) {
        // Reals start after the integers of all blocks. For three blocks of 21 and 74 words the
        // last real is at l + 1 + 63 + 148 + 74, which is l + 286.
        EXPECT_EQ(Q(l + 1 + nblk * ni + (n - 1) * nr + nr), rval(n, nr));
      }
    }
  }
}

// Pins the layout by absolute offsets: one word for the integer total, then 3 * 21 = 63 integers,
// then 3 * 74 = 222 reals, 286 data words together.
TEST_F(Storage, CtrkBankLayout) {
  for (int n = 1; n <= 3; ++n) store("CTRK", n, 21, 74);
  int l = link(qg::kCTRK);
  // ZEBRA keeps a bank's description below its address: the name at l - 4, the numeric identifier
  // at l - 5, the number of links at l - 3 and of data words at l - 1. The identifier serves here
  // as the number of blocks.
  EXPECT_EQ(IQ(l - 4), fortran::hollerith("CTRK"));
  EXPECT_EQ(IQ(l - 5), 3);
  EXPECT_EQ(IQ(l - 3), 0);
  EXPECT_EQ(IQ(l - 1), 286);
  EXPECT_EQ(IQ(l + 1), 63);
  EXPECT_EQ(IQ(l + 1 + 63), ival(3, 21));
  EXPECT_EQ(Q(l + 1 + 63 + 1), rval(1, 1));
  EXPECT_EQ(Q(l + 286), rval(3, 74));
  // Re-storing block 2 changes nothing else.
  store("CTRK", 2, 21, 74);
  EXPECT_EQ(IQ(link(qg::kCTRK) - 1), 286);
}

// The block number is ignored for GNRL: a block stored as 5 is counted as one and comes back when
// 7 is asked for.
TEST_F(Storage, GnrlIsAlwaysBlockOne) {
  store("GNRL", 5, 88, 55);
  int n = 0;
  QGNBLK("GNRL", n);
  EXPECT_EQ(n, 1);
  EXPECT_EQ(IQ(link(qg::kGNRL) - 5), 1);
  int32_t iw[88];
  float rw[55];
  int ni = 0, nr = 0;
  QGFBLK("GNRL", 7, 88, iw, ni, 55, rw, nr);
  EXPECT_EQ(ni, 88);
  EXPECT_EQ(iw[0], ival(5, 1));
}

TEST_F(Storage, FetchSizes) {
  store("ECAL", 1, 8, 17);
  int32_t iw[12];
  float rw[20];
  for (int32_t& w : iw) w = -1;
  int ni = 0, nr = 0;
  // Room for 4 of the 8 integers cuts the count to 4; room for 20 reals against 17 stored returns
  // 17 and clears the last three.
  QGFBLK("ECAL", 1, 4, iw, ni, 20, rw, nr);
  EXPECT_EQ(ni, 4);
  EXPECT_EQ(nr, 17);
  EXPECT_EQ(iw[3], ival(1, 4));
  EXPECT_EQ(iw[4], -1);  // beyond MAXI untouched
  EXPECT_EQ(rw[16], rval(1, 17));
  EXPECT_EQ(rw[17], 0.0f);
  EXPECT_EQ(rw[19], 0.0f);
  // Not found: counts zero, arrays untouched.
  iw[0] = -5;
  QGFBLK("ECAL", 2, 12, iw, ni, 20, rw, nr);
  EXPECT_EQ(ni + nr, 0);
  EXPECT_EQ(iw[0], -5);
  QGFBLK("ECAL", 0, 12, iw, ni, 20, rw, nr);
  EXPECT_EQ(ni + nr, 0);
}

TEST_F(Storage, EventWithoutBlocks) {
  int n = -1;
  QGNBLK("GNRL", n);
  // The count for GNRL is 1 even though no such block was stored, and the fetch further down
  // returns no words. A caller must therefore look at the word counts, not only at the number of
  // blocks.
  EXPECT_EQ(n, 1);
  // Covers stored types, the three generator views and unknown names, with TOF given both padded
  // and unpadded.
  for (const char* name : {"CTRK", "TOF ", "TOF", "DTE ", "USER", "TREE", "JETS", "XTRA", "NONE", ""}) {
    QGNBLK(name, n);
    EXPECT_EQ(n, 0) << name;
  }
  int32_t iw[4] = {9, 9, 9, 9};
  float rw[4];
  int ni = -1, nr = -1;
  QGFBLK("GNRL", 1, 4, iw, ni, 4, rw, nr);
  EXPECT_EQ(ni, 0);
  EXPECT_EQ(nr, 0);
  EXPECT_EQ(iw[0], 9);
  // No generator structure: the tree look-up leaves its outputs alone.
  int itree = -1, icode = -1;
  QGFTYP(1, itree, icode);
  EXPECT_EQ(itree, -1);
  EXPECT_EQ(icode, -1);
  // No QG header at all.
  RCLINK.I(lk::kQG) = 0;
  QGNBLK("CTRK", n);
  EXPECT_EQ(n, 0);
  QGFUNS();
  // With no header the whole table is cleared, so links from an earlier event cannot survive in
  // it.
  for (int k = 1; k <= 64; ++k) ASSERT_EQ(QGSFUN.I(k), 0);
  int nio = -1, nro = -1;
  QGSBLK("CTRK", 1, 4, iw, nio, 4, rw, nro);
  EXPECT_EQ(nio + nro, 0);
  EXPECT_TRUE(printed("QGSBLK-   4- E"));
}

TEST_F(Storage, BadInput) {
  int32_t iw[30] = {};
  float rw[80] = {};
  int nio = -1, nro = -1;
  QGSBLK("CTRK", 0, 21, iw, nio, 74, rw, nro);
  EXPECT_EQ(nio + nro, 0);
  EXPECT_TRUE(printed("QGSBLK-   3- E"));
  EXPECT_TRUE(printed("Bad block number for CTRK"));
  QGSBLK("XXXX", 1, 21, iw, nio, 74, rw, nro);
  EXPECT_TRUE(printed("QGSBLK-   2- E"));
  EXPECT_TRUE(printed("Unknown block type XXXX"));
  // A name longer than four characters is not cut down to CTRK; it counts as unknown. The link
  // checked below shows that no refused call booked a bank.
  QGSBLK("CTRKXY", 1, 21, iw, nio, 74, rw, nro);
  EXPECT_TRUE(printed("Unknown block type CTRKXY"));
  EXPECT_EQ(link(qg::kCTRK), 0);
  // Reading and writing words of blocks that do not exist.
  int v = 0, oki = -1, okr = -1;
  float r = 0;
  QGFWRD("CTRK", 1, 1, v, oki, 1, r, okr);
  EXPECT_EQ(oki + okr, 0);
  // Type indices outside the blocks (and, for words, the views) read nothing
  // and leave the caller's words as they were.
  for (int t : {-1, 0, 14, 17}) {
    SCOPED_TRACE(t);
    int ni = -1, nr = -1;
    iw[0] = 9;
    qg::fetch_block(t, 1, 30, iw, ni, 80, rw, nr);
    EXPECT_EQ(ni + nr, 0);
    EXPECT_EQ(iw[0], 9);
    v = 9, oki = okr = -1;
    qg::fetch_word(t, 1, 1, v, oki, 1, r, okr);
    EXPECT_EQ(oki + okr, 0);
    EXPECT_EQ(v, 9);
    EXPECT_EQ(qg::block_ref(t, 1).ni + qg::block_ref(t, 1).nr, 0);
    EXPECT_EQ(qg::block_count(t), 0);
  }
  // Overwriting a word never creates the block; both flags come back 0.
  QGSWRD("CTRK", 1, 1, 5, oki, 1, 5.0f, okr);
  EXPECT_EQ(oki + okr, 0);
  QGSWRD("TREE", 1, 1, 5, oki, 1, 5.0f, okr);
  EXPECT_EQ(oki + okr, 0);
  QGRBLK("TREE");
  EXPECT_TRUE(printed("QGRBLK-   1- W"));
  EXPECT_TRUE(printed("Block type TREE cannot be reset"));
}

TEST_F(Storage, ShortBlocks) {
  // The first block fixes the bank's counts; a later caller with fewer or
  // more words gets the bank's counts, taken from its arrays; the counts
  // returned are the words stored, the bank's.
  int32_t iw[30];
  float rw[80];
  for (int j = 0; j < 30; ++j) iw[j] = j + 1;
  for (int j = 0; j < 80; ++j) rw[j] = static_cast<float>(j + 1);
  int nio = 0, nro = 0;
  QGSBLK("CTRK", 1, 10, iw, nio, 20, rw, nro);
  EXPECT_EQ(nio, 10);
  // The bank was laid out with 10 and 20 words, so 10 integers are read from iw although 5 are
  // announced. The caller's arrays must therefore reach the bank's counts, not just the counts
  // passed.
  QGSBLK("CTRK", 2, 5, iw, nio, 30, rw, nro);
  EXPECT_EQ(nio, 10);
  EXPECT_EQ(nro, 20);
  int32_t gi[30];
  float gr[80];
  int ni = 0, nr = 0;
  QGFBLK("CTRK", 2, 30, gi, ni, 80, gr, nr);
  EXPECT_EQ(ni, 10);
  EXPECT_EQ(nr, 20);
  EXPECT_EQ(gi[4], 5);
  EXPECT_EQ(gi[5], 6);
  EXPECT_EQ(gr[19], 20.0f);
  // A word the version defines but the short block lacks is not fetched.
  int v = -3, oki = 1, okr = 1;
  float r = -3.0f;
  QGFWRD("CTRK", 1, QGCIPA.JCSIH2, v, oki, QGCRPA.JCMWD3, r, okr);
  EXPECT_EQ(oki, 0);
  EXPECT_EQ(okr, 0);
  EXPECT_EQ(v, -3);
  // Writing keeps to the block's own length as well: the word is refused and the block is not
  // lengthened.
  QGSWRD("CTRK", 1, QGCIPA.JCSIH2, 7, oki, QGCRPA.JCMWD3, 7.0f, okr);
  EXPECT_EQ(oki + okr, 0);
}

// Counts below an existing bank's: every word of the bank's counts comes
// from the caller's arrays, none is cleared.
TEST_F(Storage, SmallerCountsCopyTheBanksWordCounts) {
  store("CTRK", 1, 21, 74);
  std::vector<int32_t> iw(21);
  std::vector<float> rw(74);
  for (int j = 0; j < 21; ++j) iw[j] = 100 + j;
  for (int j = 0; j < 74; ++j) rw[j] = 0.5f * static_cast<float>(j + 1);
  int nio = 0, nro = 0;
  // Index 5 is the first integer past the announced count and must still arrive as 100 + 5 = 105;
  // likewise real 4 arrives as 0.5 * 4 = 2. Both vectors have the bank's full size for that
  // reason.
  QGSBLK("CTRK", 2, 5, iw.data(), nio, 3, rw.data(), nro);
  EXPECT_EQ(nio, 21);
  EXPECT_EQ(nro, 74);
  int32_t gi[21];
  float gr[74];
  int ni = 0, nr = 0;
  QGFBLK("CTRK", 2, 21, gi, ni, 74, gr, nr);
  ASSERT_EQ(ni, 21);
  ASSERT_EQ(nr, 74);
  EXPECT_EQ(gi[5], 105);
  EXPECT_EQ(gi[20], 120);
  EXPECT_EQ(gr[3], 2.0f);
  EXPECT_EQ(gr[73], 37.0f);
}

// Integers of all blocks precede the reals, so adding blocks shifts reals already stored. Going
// from one block to three raises the integers from 10 to 30 and moves the first real of block 1
// from l + 12 to l + 32.
TEST_F(Storage, GrowingMovesTheRealPart) {
  store("HCAL", 1, 10, 16);
  store("HCAL", 3, 10, 16);  // block 2 skipped: cleared
  int l = link(qg::kHCAL);
  EXPECT_EQ(IQ(l - 5), 3);
  EXPECT_EQ(IQ(l + 1), 30);
  EXPECT_EQ(IQ(l - 1), 1 + 3 * 26);
  int32_t iw[10];
  float rw[16];
  int ni, nr;
  QGFBLK("HCAL", 1, 10, iw, ni, 16, rw, nr);
  EXPECT_EQ(rw[15], rval(1, 16));
  // The skipped block exists with the bank's counts and holds zeros.
  QGFBLK("HCAL", 2, 10, iw, ni, 16, rw, nr);
  EXPECT_EQ(ni, 10);
  EXPECT_EQ(iw[0], 0);
  EXPECT_EQ(rw[0], 0.0f);
  QGFBLK("HCAL", 3, 10, iw, ni, 16, rw, nr);
  EXPECT_EQ(iw[9], ival(3, 10));
  EXPECT_EQ(rw[15], rval(3, 16));
}

TEST_F(Storage, OverwriteWords) {
  for (int n = 1; n <= 2; ++n) store("MUON", n, 18, 19);
  int oki = 0, okr = 0;
  QGSWRD("MUON", 2, QGMIPA.JMKODE, 77, oki, QGMRPA.JMJUNK, 7.5f, okr);
  EXPECT_EQ(oki, 1);
  EXPECT_EQ(okr, 1);
  int v = 0;
  float r = 0;
  QGFWRD("MUON", 2, QGMIPA.JMKODE, v, oki, QGMRPA.JMJUNK, r, okr);
  EXPECT_EQ(v, 77);
  EXPECT_EQ(r, 7.5f);
  // The same word of block 1 must keep its stored value, which shows that the write used the right
  // block offset.
  QGFWRD("MUON", 1, QGMIPA.JMKODE, v, oki, 0, r, okr);
  EXPECT_EQ(v, ival(1, QGMIPA.JMKODE));
  EXPECT_EQ(okr, 0);
  QGSWRD("MUON", 3, 1, 1, oki, 1, 1.0f, okr);
  EXPECT_EQ(oki + okr, 0);
  // One past the end in both parts: the blocks have 18 integers and 19 reals.
  QGSWRD("MUON", 1, 19, 1, oki, 20, 1.0f, okr);
  EXPECT_EQ(oki + okr, 0);
}

TEST_F(Storage, ResetType) {
  for (int n = 1; n <= 2; ++n) store("PRES", n, 3, 9);
  // A reset keeps the bank but shrinks it to the one word with the integer total, now 0, and sets
  // the number of blocks to 0. QGFUNS then gives link 0 for the type although the bank is still
  // there.
  QGRBLK("PRES");
  int l = link(qg::kPRES);
  EXPECT_EQ(IQ(l - 5), 0);
  EXPECT_EQ(IQ(l - 1), 1);
  EXPECT_EQ(IQ(l + 1), 0);
  int n = -1;
  QGNBLK("PRES", n);
  EXPECT_EQ(n, 0);
  QGFUNS();
  EXPECT_EQ(QGSFUN.I(qg::kPRES), 0);
  // After a reset the next block fixes new counts, here 1 + 2 + 4 = 7 data words instead of the
  // earlier sizes.
  store("PRES", 1, 2, 4);
  QGNBLK("PRES", n);
  EXPECT_EQ(n, 1);
  EXPECT_EQ(IQ(link(qg::kPRES) - 1), 7);
}

TEST_F(Storage, UserBlocksAreChained) {
  int32_t iw[3] = {1, 2, 3};
  float rw[2] = {0.5f, 1.5f};
  int nio, nro;
  QGSBLK("USER", 2, 3, iw, nio, 2, rw, nro);
  QGSBLK("USER", 1, 1, iw, nio, 0, rw, nro);
  iw[0] = 99;
  // Storing block 2 again with fewer words replaces it along with its counts; no third bank joins
  // the chain.
  QGSBLK("USER", 2, 2, iw, nio, 1, rw, nro);
  int banks = 0;
  // LQ(l) is the link to the next bank in the chain, and 0 ends it.
  for (int l = link(qg::kUSER); l > 0; l = LQ(l)) ++banks;
  EXPECT_EQ(banks, 2);
  int n = 0;
  QGNBLK("USER", n);
  EXPECT_EQ(n, 2);
  int32_t gi[5];
  float gr[5];
  int ni, nr;
  QGFBLK("USER", 2, 5, gi, ni, 5, gr, nr);
  EXPECT_EQ(ni, 2);
  EXPECT_EQ(nr, 1);
  EXPECT_EQ(gi[0], 99);
  EXPECT_EQ(gr[0], 0.5f);
  QGFBLK("USER", 1, 5, gi, ni, 5, gr, nr);
  EXPECT_EQ(ni, 1);
  EXPECT_EQ(nr, 0);
}

TEST_F(Storage, ChainedVersion) {
  // A version-306 DST: one bank per block; /QGSFUN/ stays zero.
  new_event(306);
  int32_t iw[22] = {};
  float rw[79] = {};
  int nio, nro;
  for (int n = 1; n <= 2; ++n) {
    iw[0] = n;
    // QGSBLO writes the older form, with a separate bank for each block.
    QGSBLO("CTRK", n, 22, iw, nio, 79, rw, nro);
  }
  int32_t giw[88] = {};
  float grw[55] = {};
  QGSBLO("GNRL", 4, 88, giw, nio, 55, grw, nro);
  // Drops what has been printed so far, so the messages checked next come from QGFUNS.
  out.clear();
  QGFUNS();
  EXPECT_TRUE(printed("QGFUNS-   1- W"));
  EXPECT_TRUE(printed("No QG banks. Be careful."));
  for (int k = 1; k <= 64; ++k) ASSERT_EQ(QGSFUN.I(k), 0);
  int n = 0;
  QGNBLK("CTRK", n);
  EXPECT_EQ(n, 2);
  int32_t gi[22];
  float gr[79];
  int ni, nr;
  QGFBLK("CTRK", 2, 22, gi, ni, 79, gr, nr);
  EXPECT_EQ(ni, 22);
  EXPECT_EQ(nr, 79);
  EXPECT_EQ(gi[0], 2);
  // GNRL was stored as number 4 and is found as 1. Room for no reals gives a real count of 0 while
  // the integers still arrive.
  QGFBLK("GNRL", 1, 88, giw, ni, 0, grw, nr);
  EXPECT_EQ(ni, 88);
  EXPECT_EQ(nr, 0);
  int v = 0, oki, okr;
  float r;
  QGFWRD("CTRK", 1, 1, v, oki, 0, r, okr);
  EXPECT_EQ(oki, 1);
  EXPECT_EQ(v, 1);
  // Single words are written into the chained block itself; the other
  // block and the chain's word counts stay as they were.
  QGSWRD("CTRK", 2, 22, 55, oki, 79, 5.5f, okr);
  EXPECT_EQ(oki, 1);
  EXPECT_EQ(okr, 1);
  QGFBLK("CTRK", 2, 22, gi, ni, 79, gr, nr);
  EXPECT_EQ(ni, 22);
  EXPECT_EQ(gi[0], 2);
  EXPECT_EQ(gi[21], 55);
  EXPECT_EQ(gr[78], 5.5f);
  QGFBLK("CTRK", 1, 22, gi, ni, 79, gr, nr);
  EXPECT_EQ(gi[0], 1);
  EXPECT_EQ(gi[21], 0);
  EXPECT_EQ(gr[78], 0.0f);
  // Writing to a block number missing from the chain adds no bank.
  QGSWRD("CTRK", 3, 1, 1, oki, 1, 1.0f, okr);
  EXPECT_EQ(oki + okr, 0);
}

TEST_F(Storage, CorruptBankIsNotRead) {
  store("VRTX", 1, 3, 12);
  IQ(link(qg::kVRTX) + 1) = 5000;  // integer count beyond the bank
  int32_t iw[4];
  float rw[12];
  int ni = -1, nr = -1;
  // The bank has 1 + 3 + 12 = 16 data words, so a total of 5000 integers cannot fit. Fetching,
  // writing and QGFUNS must each notice this and treat the block as absent.
  QGFBLK("VRTX", 1, 4, iw, ni, 12, rw, nr);
  EXPECT_EQ(ni + nr, 0);
  int oki, okr;
  QGSWRD("VRTX", 1, 1, 1, oki, 1, 1.0f, okr);
  EXPECT_EQ(oki + okr, 0);
  QGFUNS();
  EXPECT_EQ(QGSFUN.I(qg::kVRTX), 0);
}

// The Monte-Carlo views read through the generator banks.
TEST_F(Storage, GeneratorViews) {
  // A reference into the link common, so the assignment below also sets the link the library
  // reads.
  int32_t& lex = RCLINK.I(lk::kEX);
  ASSERT_GT(RCLINK.I(lk::kREV), 0);
  int32_t l = 0;
  MZBOOK(ixevent(), l, RCLINK.I(lk::kREV), -1, "EX", 3, 3, 10, 2, 0);
  // The address is read back through the parent's link after booking; the same is done for the
  // later banks, as ZEBRA may move a bank during a later booking.
  lex = LQ(RCLINK.I(lk::kREV) - 1);
  MZBOOK(ixevent(), l, lex, -2, "MC", 1, 1, 10, 2, 0);
  RCLINK.I(lk::kMC) = LQ(lex - 2);
  MZBOOK(ixevent(), l, RCLINK.I(lk::kMC), -1, "GENE", 3, 3, 6, 2, 0);
  int lg = LQ(RCLINK.I(lk::kMC) - 1);
  // GENE word 1 is the number of particles, words 3 and 4 are two parton counts that are added up,
  // and words 5 and 6 are the lengths of one particle (22) and one parton (8).
  IQ(lg + 1) = 2;
  IQ(lg + 3) = 1;
  IQ(lg + 4) = 1;
  IQ(lg + 5) = 22;
  IQ(lg + 6) = 8;
  MZBOOK(ixevent(), l, lg, -1, "TREE", 0, 0, 44, 2, 0);
  int lt = LQ(lg - 1);
  // Within a particle, word 1 is the code, word 7 the number QGFTYP searches for, and the reals
  // begin at word 11.
  for (int n = 1; n <= 2; ++n) {
    IQ(lt + (n - 1) * 22 + 1) = n == 1 ? 211 : 22;
    IQ(lt + (n - 1) * 22 + 7) = 40 + n;
    Q(lt + (n - 1) * 22 + 11) = 1.5f * n;
  }
  MZBOOK(ixevent(), l, lg, -2, "JETS", 0, 0, 16, 2, 0);
  MZBOOK(ixevent(), l, lg, -3, "XTRA", 0, 0, 10, 3, 0);
  Q(LQ(lg - 3) + 10) = 3.25f;
  lg = LQ(RCLINK.I(lk::kMC) - 1);

  int n = 0;
  QGNBLK("TREE", n);
  EXPECT_EQ(n, 2);
  QGNBLK("JETS", n);
  EXPECT_EQ(n, 2);
  QGNBLK("XTRA", n);
  EXPECT_EQ(n, 1);
  EXPECT_EQ(qg::block_count(qg::kTREE), 2);
  EXPECT_EQ(qg::block_count(qg::kJETS), 2);
  EXPECT_EQ(qg::block_count(qg::kXTRA), 1);
  int32_t iw[10];
  float rw[12];
  int ni, nr;
  QGFBLK("TREE", 2, 10, iw, ni, 12, rw, nr);
  // A particle is 10 integers and 12 reals, 22 words; a parton is 3 and 5, 8 words; XTRA is reals
  // only.
  EXPECT_EQ(ni, 10);
  EXPECT_EQ(nr, 12);
  EXPECT_EQ(iw[0], 22);
  EXPECT_EQ(rw[0], 3.0f);
  QGFBLK("TREE", 3, 10, iw, ni, 12, rw, nr);
  EXPECT_EQ(ni + nr, 0);
  QGFBLK("JETS", 2, 10, iw, ni, 12, rw, nr);
  EXPECT_EQ(ni, 3);
  EXPECT_EQ(nr, 5);
  QGFBLK("XTRA", 1, 10, iw, ni, 12, rw, nr);
  EXPECT_EQ(ni, 0);
  EXPECT_EQ(nr, 10);
  EXPECT_EQ(rw[9], 3.25f);
  QGFUNS();
  // The views are types 14 to 16, so their counts are at 16 + t and the real count of XTRA at 48 +
  // 16 = 64.
  EXPECT_EQ(QGSFUN.I(30), 2);
  EXPECT_EQ(QGSFUN.I(31), 2);
  EXPECT_EQ(QGSFUN.I(32), 1);
  EXPECT_EQ(QGSFUN.I(64), 10);
  int itree = -1, icode = -1;
  // Particle 2 carries 40 + 2 in word 7, so 42 finds it and returns its place and code; 7 matches
  // none and changes nothing.
  QGFTYP(42, itree, icode);
  EXPECT_EQ(itree, 2);
  EXPECT_EQ(icode, 22);
  itree = icode = -1;
  QGFTYP(7, itree, icode);
  EXPECT_EQ(itree, -1);
  EXPECT_EQ(icode, -1);
}

}  // namespace

namespace {

// Block counts from a file that the banks cannot hold: no blocks, so that
// loops over the blocks end.
TEST_F(Storage, CountsBeyondTheBanksAreNoBlocks) {
  struct Case {
    int vers;
    const char* name;
    // nd is the number of data words booked and w1 the first of them; idn is put in the bank's
    // identifier, the block count or, in a chained bank, the block number.
    int nd, w1;
    int32_t idn;
    int expected;
  };
  const Case cases[] = {
      {420, "CTRK", 3, 0, 0x7fffffff, 0},  // three words cannot hold 2^31 blocks
      {420, "CTRK", 3, 0, 2, 2},           // one real word each
      {420, "PRES", 1, 0, 5, 0},           // more blocks than words
      {420, "PRES", 1, 0, 1, 1},           // one block without words
      {306, "CTRK", 3, 1, 100000, 0},      // chained block number beyond five digits
      {306, "CTRK", 3, 1, 99999, 99999},
      {420, "USER", 3, 1, 2000000000, 0},
  };
  for (const Case& c : cases) {
    new_event(c.vers);
    int t = qg::type_index(c.name);
    int32_t l = 0;
    MZBOOK(ixevent(), l, RCLINK.I(lk::kQG), -t, c.name, 0, 0, c.nd, 2, 0);
    int lb = link(t);
    // Written straight into the bank, as a store would not produce such numbers.
    IQ(lb - 5) = c.idn;
    IQ(lb + 1) = c.w1;
    int n = -1;
    QGNBLK(c.name, n);
    EXPECT_EQ(n, c.expected) << c.name << " " << c.idn;
  }
}

TEST_F(Storage, JetsCountsDoNotOverflow) {
  int32_t l = 0;
  MZBOOK(ixevent(), l, RCLINK.I(lk::kREV), -9, "MC", 4, 4, 1, 2, 0);
  RCLINK.I(lk::kMC) = LQ(RCLINK.I(lk::kREV) - 9);
  MZBOOK(ixevent(), l, RCLINK.I(lk::kMC), -1, "GENE", 3, 3, 6, 2, 0);
  int lg = LQ(RCLINK.I(lk::kMC) - 1);
  // Two large counts stop at the largest 32-bit integer. Two of -2000000000 must give 0, where a
  // wrapped 32-bit sum would be 294967296. No JETS bank is booked, so the count rests on GENE
  // alone.
  const std::array<std::array<int32_t, 3>, 3> cases = {{{0x7fffffff, 0x7fffffff, 0x7fffffff},
                                                        {-2000000000, -2000000000, 0},
                                                        {3, 4, 7}}};
  for (const auto& c : cases) {
    IQ(lg + 3) = c[0];
    IQ(lg + 4) = c[1];
    int n = -1;
    QGNBLK("JETS", n);
    EXPECT_EQ(n, c[2]) << c[0] << " " << c[1];
  }
}

// An empty GNRL bank from a file (count -3) with room for the block: the
// block is laid out with the caller's counts, all inside the bank.
TEST_F(Storage, EmptyBankWithRoomTakesTheCallersCounts) {
  int32_t l = 0;
  // The block needs 1 + 88 + 55 = 144 of the 200 words, so it fits without enlarging the bank.
  MZBOOK(ixevent(), l, RCLINK.I(lk::kQG), -1, "GNRL", 0, 0, 200, 2, 0);
  IQ(link(qg::kGNRL) - 5) = -3;
  std::array<int32_t, 88> iw{};
  std::array<float, 55> rw{};
  // Only the last word of each part is set, since those are the first to go wrong if the layout is
  // off.
  iw[87] = 88;
  rw[54] = 5.5f;
  int nio = 0, nro = 0;
  QGSBLK("GNRL", 1, 88, iw.data(), nio, 55, rw.data(), nro);
  EXPECT_EQ(nio, 88);
  EXPECT_EQ(nro, 55);
  EXPECT_EQ(zebra::verify(ixevent(), "CLSU", false), 0);
  int lb = link(qg::kGNRL);
  EXPECT_EQ(IQ(lb - 5), 1);
  EXPECT_EQ(IQ(lb + 1), 88);
  std::array<int32_t, 88> gi{};
  std::array<float, 55> gr{};
  int ni = 0, nr = 0;
  QGFBLK("GNRL", 1, 88, gi.data(), ni, 55, gr.data(), nr);
  EXPECT_EQ(ni, 88);
  EXPECT_EQ(nr, 55);
  EXPECT_EQ(gi[87], 88);
  EXPECT_EQ(gr[54], 5.5f);
}

}  // namespace
