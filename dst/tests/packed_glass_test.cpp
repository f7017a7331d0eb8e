#include <gtest/gtest.h>

#include <array>

#include "dst/dst.hpp"
#include "fortran/hollerith.hpp"
#include "dst/tests/fixture.hpp"
#include "dst/tests/lead_glass_fixture.hpp"

namespace {

using dsttest::Event;

class Packed : public Event {
 protected:
  // A GNRL block with the packed list: barrel and end-cap words.
  void packed(int code, std::initializer_list<uint32_t> words, int neb, int nee) {
    std::array<int32_t, 88> iw{};
    std::array<float, 55> rw{};
    int a, b;
    QGSBLK("GNRL", 1, 88, iw.data(), a, 55, rw.data(), b);
    int32_t& lg = LQ(RCLINK.I(lk::kQG) - 1);
    MZPUSH(GCBANK.I(gcbank::IXSTOR), lg, 2, 0, "I");
    int32_t l = 0;
    MZBOOK(ixevent(), l, LQ(RCLINK.I(lk::kQG) - 1), -2, "QGCE", 0, 0, 3 + static_cast<int>(words.size()), 2, 0);
    int lce = LQ(LQ(RCLINK.I(lk::kQG) - 1) - 2);
    IQ(lce + 1) = code;
    IQ(lce + 2) = neb;
    IQ(lce + 3) = nee;
    int k = 4;
    for (uint32_t w : words) IQ(lce + k++) = static_cast<int32_t>(w);
  }
  int ebng() { return LQ(LQ(LQ(RCLINK.I(lk::kREV) - 5) - 3) - 2); }
  int eeng() { return LQ(LQ(LQ(RCLINK.I(lk::kREV) - 5) - 5) - 2); }
};

TEST_F(Packed, CodeOneBarrelAndEndCap) {
  packed(1, {17u | (200000u << 14), 13279u | (1500u << 14), 9440u | (5u << 14)}, 2, 1);
  QGUPNG();
  int lb = ebng(), le = eeng();
  ASSERT_GT(lb, 0);
  ASSERT_GT(le, 0);
  EXPECT_EQ(IQ(lb + 1), 2);
  EXPECT_EQ(IQ(lb + 2), 17);
  EXPECT_EQ(IQ(lb + 3), 200000);
  EXPECT_EQ(IQ(lb + 4), 9440);
  EXPECT_EQ(IQ(lb + 5), 5);
  EXPECT_FLOAT_EQ(Q(le + 1), 1.0f);
  EXPECT_FLOAT_EQ(Q(le + 2), 21539.0f);
  EXPECT_FLOAT_EQ(Q(le + 3), 1.5f);
  // A second unpacking leaves the banks alone.
  out.clear();
  QGUPNG();
  EXPECT_TRUE(printed("EBNG exists, no unpacking for EB done"));
  EXPECT_TRUE(printed("EENG exists, no unpacking for EE done"));
}

TEST_F(Packed, TooManyBlocksAndOldFormat) {
  packed(1, {17u | (100u << 14), 18u | (100u << 14)}, 1, 1);  // the "end-cap" word is a barrel code
  QGUPNG();
  EXPECT_TRUE(printed("Too many decoded EB blocks"));
  new_event(420);
  packed(0, {5u * 10000u + 42u, static_cast<uint32_t>(-(30 * 10000 + 215))}, 1, 1);
  out.clear();
  QGUPNG();
  EXPECT_TRUE(printed("Invalid packed energy        5 zeroed"));  // below the barrel threshold
  EXPECT_EQ(IQ(ebng() + 2), 42);
  EXPECT_EQ(IQ(ebng() + 3), 0);
  EXPECT_FLOAT_EQ(Q(eeng() + 2), 10215.0f);
  EXPECT_FLOAT_EQ(Q(eeng() + 3), 0.0f);  // 30 MeV is below the end-cap threshold
}

TEST_F(Packed, ExistingBarrelBankAndBadOldWords) {
  // An EBNG of the event stays as it is; the end cap is still unpacked.
  int32_t l = 0;
  if (LQ(RCLINK.I(lk::kEC) - 3) == 0) MZBOOK(ixevent(), l, RCLINK.I(lk::kEC), -3, "EB", 4, 4, 4, 2, 0);
  MZBOOK(ixevent(), l, LQ(RCLINK.I(lk::kEC) - 3), -2, "EBNG", 0, 0, 3, 2, 0);
  int lb = ebng();
  IQ(lb + 1) = 1, IQ(lb + 2) = 77, IQ(lb + 3) = 88;
  packed(1, {17u | (100u << 14), 13279u | (1500u << 14)}, 1, 1);
  QGUPNG();
  EXPECT_TRUE(printed("QGEBUP-   2- I")) << out;
  EXPECT_TRUE(printed("EBNG exists, no unpacking for EB done")) << out;
  EXPECT_EQ(ebng(), lb);
  EXPECT_EQ(IQ(lb + 2), 77);
  ASSERT_GT(eeng(), 0);
  EXPECT_FLOAT_EQ(Q(eeng() + 2), 21539.0f);

  // Old words: an energy above 200 GeV and an end-cap code above 4000.
  new_event(420);
  packed(0, {200001u * 10000u + 42u, static_cast<uint32_t>(-(500 * 10000 + 4001))}, 1, 1);
  out.clear();
  QGUPNG();
  EXPECT_TRUE(printed("QGEBUP-   3- E")) << out;
  EXPECT_TRUE(printed("Invalid packed energy   200001 zeroed")) << out;
  EXPECT_TRUE(printed("QGEEUP-   4- E")) << out;
  EXPECT_TRUE(printed("Invalid packed block code     4001 zeroed")) << out;
  EXPECT_EQ(IQ(ebng() + 2), 42);
  EXPECT_EQ(IQ(ebng() + 3), 0);
  EXPECT_FLOAT_EQ(Q(eeng() + 2), 10000.0f);
  EXPECT_FLOAT_EQ(Q(eeng() + 3), 0.5f);
}

// Counts beyond the words of the list: cut to the words there, no crash.
TEST_F(Packed, CountsBeyondTheList) {
  packed(1, {17u | (100u << 14), 13279u | (1500u << 14)}, 0x40000000, 0x40000000);
  QGUPNG();
  EXPECT_TRUE(printed("Packed list shorter than its EB block count")) << out;
  EXPECT_TRUE(printed("Packed list shorter than its EE block count")) << out;
  ASSERT_GT(ebng(), 0);
  EXPECT_EQ(IQ(ebng() + 1), 2);
  EXPECT_EQ(IQ(ebng() + 2), 17);
  EXPECT_FLOAT_EQ(Q(eeng() + 2), 21539.0f);
}

// Old-format end-cap words behind a barrel count that makes no sense: a
// count not above 0 means no barrel words, one beyond the list no end-cap
// words; the most negative word is an energy out of range.
TEST_F(Packed, OldFormatBarrelCountsOutOfRange) {
  const uint32_t most_negative = 0x80000000u, good = 500u * 10000u + 215u;
  packed(0, {most_negative, good}, -1000000, 2);
  QGUPNG();
  int le = eeng();
  ASSERT_GT(le, 0);
  EXPECT_TRUE(printed("Invalid packed energy   214748 zeroed")) << out;
  EXPECT_FLOAT_EQ(Q(le + 3), 0.0f);
  EXPECT_FLOAT_EQ(Q(le + 5), 20215.0f);
  EXPECT_FLOAT_EQ(Q(le + 6), 0.5f);
  for (int32_t neb : {0x7fffffff, 3}) {
    new_event(420);
    packed(0, {good, good}, neb, 1);
    out.clear();
    QGUPNG();
    ASSERT_GT(eeng(), 0);
    EXPECT_FLOAT_EQ(Q(eeng() + 2), 0.0f) << neb;  // no end-cap word in the list
    EXPECT_EQ(zebra::verify(ixevent(), "CLSU", false), 0);
  }
}

// Writing the packed list from the clusters' fine-cluster block lists.
using dsttest::Glass;

uint32_t word(uint32_t code, uint32_t mev) { return code | mev << 14; }

TEST_F(Glass, NothingPackedWithoutGnrlOrClusters) {
  QGPKNG();
  EXPECT_TRUE(printed("No GNRL bank; no blocks packed"));
  gnrl();
  out.clear();
  QGPKNG();
  EXPECT_TRUE(printed("No EC header bank found."));
  EXPECT_EQ(qgce(), 0);
  // No clusters: the three header words alone.
  em(0);
  QGPKNG();
  ASSERT_GT(qgce(), 0);
  EXPECT_EQ(IQ(qgce() - 1), 3);
  EXPECT_EQ(qgce_word(1), 1u);
  EXPECT_EQ(qgce_word(2), 0u);
  EXPECT_EQ(qgce_word(3), 0u);
}

// Block counts of the clusters far beyond the calorimeter: the list keeps a
// bounded size and its blocks, the store stays sound.
TEST_F(Glass, ClusterCountsBeyondTheCalorimeter) {
  for (int32_t count : {2000000000, 0x7FFFFFFF}) {
    new_event(420);
    gnrl();
    em(2);
    cluster(1, 1, 1);
    cluster(2, 2, 1);
    fine(false, 1, {{17.0f, 1.0f}});
    fine_list(1, false, {1});
    for (int i = 1; i <= 2; ++i) IQ(LQ(RCLINK.I(lk::kEM) - i) + 2) = count;
    QGPKNG();
    ASSERT_GT(qgce(), 0);
    EXPECT_EQ(IQ(qgce() - 1), 3 + 2 * 0x4000);
    EXPECT_EQ(qgce_word(4), word(17, 1000));
    EXPECT_EQ(zebra::verify(ixevent(), "CLSU", false), 0);
  }
}

TEST_F(Glass, OneBlockWords) {
  struct Case {
    bool endcap;
    float code, gev;
    uint32_t packed;
    const char* message;
  };
  const Case cases[] = {
      {false, 17.0f, 250.0f, word(17, 200000), nullptr},  // capped at 200 GeV
      {false, 9440.0f, 0.7f, word(9440, 700), nullptr},
      {false, 1.0f, -0.3f, word(1, 0), nullptr},          // no negative energy field
      {false, 9441.0f, 1.5f, word(0, 1500), "Invalid EB block number  9441 set to 0"},
      {false, 0.0f, 2.0f, word(0, 2000), "Invalid EB block number     0 set to 0"},
      {true, 21539.0f, 1.5f, word(13279, 1500), nullptr},
      {true, 10000.0f, 0.25f, word(11040, 250), nullptr},
      {true, 10040.0f, 1.0f, word(0, 1000), "Invalid EE block number 10040 set to 0"},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.code);
    new_event(420);
    out.clear();
    gnrl();
    em(1);
    cluster(1, 1, 1);
    fine(k.endcap, 1, {{k.code, k.gev}});
    fine_list(1, k.endcap, {1});
    QGPKNG();
    ASSERT_GT(qgce(), 0);
    EXPECT_EQ(qgce_word(4), k.packed);
    // An invalid code is stored as 0, a barrel word to the readers.
    bool ee = k.endcap && k.message == nullptr;
    EXPECT_EQ(qgce_word(2), ee ? 0u : 1u);
    EXPECT_EQ(qgce_word(3), ee ? 1u : 0u);
    if (k.message) EXPECT_TRUE(printed(k.message)) << out;
    else EXPECT_FALSE(printed("Invalid")) << out;
  }
}

TEST_F(Glass, ClustersKeepTheirSlotsAndReadBack) {
  gnrl();
  em(3);
  cluster(1, 7, 5);  // three blocks found of five
  fine(false, 1, {{100, 1.0f}, {101, 2.0f}});
  fine(false, 2, {{160, 0.5f}});
  fine_list(1, false, {1, 0, 2});  // an empty link is skipped
  // Cluster 3: barrel blocks first, then the end cap.
  cluster(3, 8, 3);
  fine(true, 4, {{21539, 1.25f}, {10203, 3.0f}});
  fine(false, 3, {{5000, 4.0f}});
  fine_list(3, true, {4});
  fine_list(3, false, {3});
  QGPKNG();
  EXPECT_TRUE(printed("Cluster  7 has   3 blocks found,   5 expected"));
  EXPECT_FALSE(printed("Cluster  8"));
  EXPECT_EQ(QGSFUN.I(20), 3);
  ASSERT_EQ(IQ(qgce() - 1), 3 + 5 + 3);
  const uint32_t expect[] = {1,
                             4,
                             2,
                             word(100, 1000),
                             word(101, 2000),
                             word(160, 500),
                             0,
                             0,
                             word(5000, 4000),
                             word(13279, 1250),
                             word(9440 + 3 + 80 + 1600, 3000)};
  for (int k = 1; k <= 11; ++k) EXPECT_EQ(qgce_word(k), expect[k - 1]) << "word " << k;

  // Read back: the same blocks, the empty slots skipped.
  QGUPNG();
  EXPECT_FALSE(printed("Too many decoded"));
  int lb = LQ(LQ(RCLINK.I(lk::kEC) - 3) - 2), le = LQ(LQ(RCLINK.I(lk::kEC) - 5) - 2);
  ASSERT_GT(lb, 0);
  ASSERT_GT(le, 0);
  const int barrel[] = {4, 100, 1000, 101, 2000, 160, 500, 5000, 4000};
  for (int k = 1; k <= 9; ++k) EXPECT_EQ(IQ(lb + k), barrel[k - 1]) << "EBNG word " << k;
  const float endcap[] = {2, 21539, 1.25f, 0, 10203, 3.0f, 0};
  for (int k = 1; k <= 7; ++k) EXPECT_FLOAT_EQ(Q(le + k), endcap[k - 1]) << "EENG word " << k;
}

TEST_F(Glass, MissingListsExtraBlocksAndLinksFromTheClusterParameters) {
  gnrl();
  em(2);
  cluster(1, 1, 1);
  fine(false, 1, {{10, 1.0f}, {11, 1.0f}});  // one more than its slots
  fine(false, 2, {{12, 1.0f}}, true);        // no block list
  fine(true, 3, {{10101, 1.0f}}, true);
  fine_list(1, false, {1, 2});
  fine_list(1, true, {3});
  cluster(2, 2, 1);
  fine(false, 4, {{20, 1.0f}});
  fine_list(2, false, {4});
  QGPKNG();
  EXPECT_TRUE(printed("EB cluster has no EBBL bank"));
  EXPECT_TRUE(printed("EE cluster has no EEBL bank"));
  EXPECT_TRUE(printed("Cluster  1 has   2 blocks found,   1 expected"));
  ASSERT_EQ(IQ(qgce() - 1), 5);
  EXPECT_EQ(qgce_word(2), 2u);
  EXPECT_EQ(qgce_word(4), word(10, 1000));
  EXPECT_EQ(qgce_word(5), word(20, 1000));

  // The lists at the links the EM parameters name; a second pass replaces the list.
  new_event(420);
  gnrl();
  em(1);
  cluster(1, 1, 2);
  fine(false, 1, {{30, 1.0f}});
  fine(true, 2, {{20101, 1.0f}});
  fine_list(1, false, {1}, -1, 1);
  fine_list(1, true, {2}, -1, 3);
  // The kind table: EB is kind 1, EE kind 3; their links in words 8 and 10.
  EMCPAR.I(7) = fortran::hollerith("FDC3");
  EMCPAR.I(8) = 1;
  EMCPAR.I(10) = 3;
  EMCPAR.I(29) = 1;
  EMCPAR.I(31) = 3;
  QGPKNG();
  QGPKNG();
  EXPECT_EQ(LQ(qgce()), 0);  // one list, not a chain
  EXPECT_EQ(qgce_word(2), 1u);
  EXPECT_EQ(qgce_word(3), 1u);
  EXPECT_EQ(qgce_word(4), word(30, 1000));
  EXPECT_EQ(qgce_word(5), word(9440 + 1 + 40 + 3200, 1000));
}

}  // namespace
