// Stores, divisions, working space and link areas.
#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <vector>

#include "zebra/tests/mz_fixture.hpp"

using mztest::TLINK;
using mztest::TLINT;

namespace {

class StoreSetup : public mztest::Store {};

TEST_F(StoreSetup, MessageStoreInRebank) {
  // The message store as the message facility declares it: fence words 4-19,
  // one permanent link (word 20), working space from word 21, division 2 not
  // below word 20,009, last word 9 + 40,900.
  REBANK.I(1) = 40900;
  int32_t ixre = 0;
  MZSTOR(ixre, "/REBANK/", " ", REBANK.I(4), REBANK.I(20), REBANK.I(21), REBANK.I(21),
         REBANK.I(20009), REBANK.I(9 + REBANK.I(1)));
  REBANK.I(2) = ixre;
  REBANK.I(3) = ixre + 2;
  EXPECT_EQ(zebra::store_number(ixre), 1);
  int32_t l = 0;
  MZBOOK(REBANK.I(3), l, LQRE(1), 1, "REHD", 6, 6, 6, 2, 0);
  EXPECT_EQ(LQRE(1), l);
  EXPECT_EQ(&LQRE(1), &REBANK.I(20));
  EXPECT_EQ(IQRE(l - 1), 6);
  EXPECT_EQ(IQRE(l - 4), fortran::hollerith("REHD"));
  for (int s = 1; s <= 6; ++s) EXPECT_EQ(IQRE(l + s), 0);
  // Tally banks at the head of chain 3, only words 1-4 cleared.
  for (int k = 0; k < 3; ++k) {
    int32_t sup = LQRE(1), t = 0;
    MZBOOK(REBANK.I(3), t, sup, -3, "RWAS", 0, 0, 9, 2, 4);
    IQRE(t + 1) = 100 + k;
  }
  EXPECT_EQ(NZBANK(ixre, LQRE(LQRE(1) - 3)), 3);
  EXPECT_EQ(IQRE(LQRE(LQRE(1) - 3) + 1), 102);
  // The two stores do not see each other's banks.
  EXPECT_FALSE(zebra::is_bank(ixstor, LQRE(1)));
  EXPECT_TRUE(zebra::is_bank(ixre, LQRE(1)));
  EXPECT_EQ(zebra::verify(ixre, "CLSU", true), 0) << out;
  // Space enquiry with the room needed for a tally bank of 10 data words.
  MZNEED(REBANK.I(3), 10 + 10, "G");
  EXPECT_GT(IQUEST(11), 0);
  MZNEED(REBANK.I(3), 30000, "G");
  EXPECT_LT(IQUEST(11), 0);
  // The fence is filled and left alone.
  for (int w = 4; w <= 19; ++w) EXPECT_EQ(REBANK.I(w), 0x00FF8000);
}

TEST_F(StoreSetup, DivisionsOfTheSystemAndGenericIndices) {
  int32_t ixc = 0, ixs = 0, ixv = 0;
  MZDIV(ixstor, ixc, "R_CONSTA", 2000, 3999200, "LRC");
  MZDIV(ixstor, ixs, "R_STATIS", 2000, 3999200, "LRC");
  MZDIV(ixstor, ixv, "R_VNCAL", 2000, 3999200, "LR");
  EXPECT_EQ(zebra::division_number(ixc), 20);
  EXPECT_EQ(zebra::division_number(ixs), 19);
  EXPECT_EQ(zebra::division_number(ixv), 18);
  MZXREF(ixdiv, ixstor + 22, "C");
  MZXREF(ixs, ixstor + 22, "C");
  MZXREF(ixc, ixstor + 22, "C");
  // A 50,000-word bank in the system division, dropped again.
  int32_t l = 0, none = 0;
  MZBOOK(ixstor + 24, l, none, 2, "RZQO", 0, 0, 50000, 2, -1);
  EXPECT_EQ(zebra::division_of(ixstor, l), 17);
  MZDROP(ixstor, l, " ");
  // Banks in each long-range division, then a wipe of all short-range ones.
  int a = book(TLINK.I(1), 1, "EV", 0, 0, 5, 1);
  int b = book(TLINK.I(2), 1, "CO", 0, 0, 5, 2, ixc);
  int c = book(TLINK.I(3), 1, "ST", 0, 0, 5, 3, ixs);
  (void)a;
  MZWIPE(ixstor);  // 0 / the store index: all short-range divisions
  EXPECT_EQ(TLINK.I(1), 0);
  EXPECT_EQ(TLINK.I(2), b);
  EXPECT_EQ(TLINK.I(3), c);
  // A compound index wipes two long-range divisions at once.
  MZWIPE(MZIXCO(ixc, ixs));
  EXPECT_EQ(TLINK.I(2), 0);
  EXPECT_EQ(TLINK.I(3), 0);
  EXPECT_EQ(faults(), 0) << out;
}

TEST_F(StoreSetup, WorkingSpaceRedeclared) {
  // Scratch words and working-space reference links.
  for (int i = 3; i <= 100; ++i) LQ(i) = i;
  MZWORK(ixstor, LQ(3), LQ(14402), 2);  // longer, data kept
  for (int i = 3; i <= 100; ++i) EXPECT_EQ(LQ(i), i);
  // Two reference links in front of the data: they are relocated.
  MZWORK(ixstor, LQ(5), LQ(14402), 3);
  int bank = book(TLINK.I(1), 1, "WSRF", 0, 0, 2, 0);
  int32_t x = 0;
  MZBOOK(ixdiv, x, TLINK.I(4), 1, "GONE", 0, 0, 2, 2, 0);
  LQ(3) = bank;
  LQ(4) = x;
  MZDROP(ixstor, x, " ");
  MZGARB(ixdiv, 0);
  EXPECT_EQ(LQ(3), TLINK.I(1));
  EXPECT_EQ(LQ(4), 0);
  // Too large a working space is refused.
  ZPHASE(0);
  int entries = 0;
  zebra::user_exits().qnext = [&] {
    if (++entries == 1) MZWORK(ixstor, LQ(5), LQ(mztest::kNzebra - 100), 0);
  };
  QNEXTE();
  EXPECT_EQ(entries, 2);
  EXPECT_NE(out.find("ZFATAL called from MZWORK"), std::string::npos) << out;
  EXPECT_EQ(faults(), 0) << out;
}

TEST_F(StoreSetup, TemporaryLinkAreaOnlyWhileActive) {
  int32_t g = 0;
  MZBOOK(ixdiv, g, TLINK.I(4), 1, "GAP", 0, 0, 50, 2, 0);
  int a = book(TLINK.I(1), 1, "A", 0, 0, 3, 0);  // below the gap: moves up when it goes
  TLINT.I(5) = a;
  MZDROP(ixstor, g, " ");
  MZGARB(ixdiv, 0);  // A moves up by the gap
  EXPECT_NE(TLINK.I(1), a);
  EXPECT_EQ(TLINT.I(5), TLINK.I(1));
  EXPECT_EQ(TLINT.I(1), 1);
  // Released: its words are no longer touched.
  TLINT.I(1) = 0;
  TLINT.I(5) = 12345;
  int32_t w = TLINK.I(1);
  MZDROP(ixstor, w, " ");
  MZGARB(ixdiv, 0);
  EXPECT_EQ(TLINT.I(5), 12345);
  // Declared again: active, links cleared.
  MZLINT(ixstor, "/TLINT/", TLINT.I(1), TLINT.I(5), TLINT.I(8));
  EXPECT_EQ(TLINT.I(1), 1);
  EXPECT_EQ(TLINT.I(5), 0);
  EXPECT_EQ(faults(), 0) << out;
}

TEST_F(StoreSetup, VersionAndEnquiries) {
  MZVERS();
  EXPECT_EQ(IQUEST(1), 37900);
  MZINQS(ixstor);
  EXPECT_EQ(IQUEST(4), 16);
  EXPECT_EQ(IQUEST(10), mztest::kNzebra - 10);
  MZINQD(ixdiv);
  EXPECT_EQ(IQUEST(6), 1);  // reverse
  EXPECT_EQ(IQUEST(7), 1);  // short range
  EXPECT_NE(ZDATIM.I(1), 0);
  ZPHASE(0);
  EXPECT_EQ(ZSTATE.I(zstate::NQPHAS), 1);
  ZPHASE(-3);
  EXPECT_EQ(ZSTATE.I(zstate::NQPHAS), -3);
  ZPHASE(0);  // no way back from termination
  EXPECT_EQ(ZSTATE.I(zstate::NQPHAS), -3);
}

TEST_F(StoreSetup, DivisionReachClaimedWithItsWordsKept) {
  // Division 2 reaches down to its lower limit (kNzebra / 3): its banks and
  // the words below them read as before, and every page is in memory.
  const int a = book(TLINK.I(1), 1, "EV", 0, 0, 5, 10);
  const int lim2 = mztest::kNzebra / 3, deep = lim2 + 12345;
  LQ(deep) = 77;
  int first = 0, end = 0;
  ASSERT_TRUE(zebra::division_used(ixdiv, first, end));
  ASSERT_TRUE(zebra::claim_division_reach(ixdiv));
  EXPECT_EQ(LQ(deep), 77);
  for (int i = 1; i <= 5; ++i) EXPECT_EQ(IQ(a + i), 10 + i);
  const long page = ::sysconf(_SC_PAGESIZE);
  const auto lo = reinterpret_cast<uintptr_t>(&LQ(lim2)) / page * page;
  const auto hi = reinterpret_cast<uintptr_t>(&LQ(end - 1)) + 1;
  std::vector<unsigned char> in((hi - lo + page - 1) / page);
  ASSERT_EQ(::mincore(reinterpret_cast<void*>(lo), hi - lo, in.data()), 0);
  size_t missing = 0;
  for (unsigned char c : in) missing += (c & 1) == 0;
  EXPECT_EQ(missing, 0u);
  EXPECT_EQ(faults(), 0) << out;
  // No such division.
  EXPECT_FALSE(zebra::claim_division_reach(ixstor + 9));
}

}  // namespace
