#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <iterator>
#include <string>
#include <vector>

#include "dst/dst.hpp"
#include "dst/tests/lead_glass_fixture.hpp"

namespace {

using dsttest::Deposit;
using dsttest::Glass;
using xtavo_test::book;

class Truth : public Glass {
 protected:
  void TearDown() override {
    QGLINT.I(1) = 0;
    Glass::TearDown();
  }
  // The builders' link area as the event routine leaves it while building.
  void links() { MZLINT(GCBANK.I(gcbank::IXSTOR), "/QGLINT/", QGLINT.I(1), QGLINT.I(9), QGLINT.I(1)); }
  uint32_t qgem_word(int k) { return static_cast<uint32_t>(IQ(qgem() + k)); }
  static uint32_t header(uint32_t i, uint32_t k, uint32_t off) { return i | k << 8 | off << 16; }
  static uint32_t entry(uint32_t track, uint32_t permille) { return track | permille << 16; }
  struct Entry {
    int track;
    float gev;
  };
  std::vector<Entry> barrel(std::vector<int32_t> list) {
    int32_t ids[100];
    float ens[100];
    int n = -1;
    QGEBTC(list.data(), static_cast<int>(list.size()), ids, ens, n);
    std::vector<Entry> v;
    for (int k = 0; k < n; ++k) v.push_back({ids[k], ens[k]});
    return v;
  }
};

TEST_F(Truth, MeasuredEnergySharedByDeposits) {
  mc();
  em(1);
  cluster(1, 1, 2, 4.0f);
  fine(false, 1, {{100, 0}, {101, 0}});
  fine_list(1, false, {1});
  ebng({{{100, 2000}}, {{101, 1000}}, {{100, 2000}}});
  deposits(false, {{3, 100, 3.0f}, {5, 100.5f, 1.0f}, {3, 101, 2.0f}, {9, 99.9f, 7.0f}});
  links();
  QGEMMC();
  // Block 100 at 2 GeV: 1.5 and 0.5; block 101 at 1 GeV all to track 3.
  int ltc = LQ(QGLINT.I(3) - 1);
  ASSERT_GT(ltc, 0);
  EXPECT_FLOAT_EQ(Q(ltc + 1), 1.0f);
  EXPECT_FLOAT_EQ(Q(ltc + 2), 2.0f);
  int t1 = LQ(ltc - 1), t2 = t1 > 0 ? LQ(t1) : 0;
  ASSERT_GT(t2, 0);
  EXPECT_FLOAT_EQ(Q(t1 + 1), 3.0f);
  EXPECT_FLOAT_EQ(Q(t1 + 2), 2.5f);
  EXPECT_FLOAT_EQ(Q(t2 + 1), 5.0f);
  EXPECT_FLOAT_EQ(Q(t2 + 2), 0.5f);
  EXPECT_EQ(LQ(t2), 0);
  // QGEM: shares per mille of the raw energy; the Monte-Carlo bank grown to 5 links.
  ASSERT_GT(qgem(), 0);
  EXPECT_EQ(IQ(RCLINK.I(lk::kMC) - 3), 5);
  ASSERT_EQ(IQ(qgem() - 1), 3);
  EXPECT_EQ(qgem_word(1), header(1, 2, 1));
  EXPECT_EQ(qgem_word(2), entry(3, 625));
  EXPECT_EQ(qgem_word(3), entry(5, 125));
  EXPECT_FALSE(printed("Too many")) << out;
}

TEST_F(Truth, HeaderWordsOfSeveralClusters) {
  mc();
  em(4);
  cluster(1, 1, 1, 2.0f);
  fine(false, 1, {{100, 0}});
  fine_list(1, false, {1});
  cluster(2, 2, 0);  // no lists: no entries
  cluster(3, 3, 2, 1.6f);
  fine(false, 2, {{200, 0}});
  fine(true, 5, {{21539, 0}});
  fine_list(3, false, {2});
  fine_list(3, true, {5});
  // Cluster 4 is absent.
  ebng({{{100, 1000}}, {{200, 400}}});
  eeng({{21539.0f, 0.8f}});
  deposits(false, {{11, 100, 0.2f}, {12, 100, 0.2f}, {13, 200, 1.0f}});
  deposits(true, {{300.0f, 21539, 0.4f}});  // track numbers keep their low 8 bits
  QGEMMC();
  ASSERT_GT(qgem(), 0);
  ASSERT_EQ(IQ(qgem() - 1), 4 + 4);
  const uint32_t expect[] = {header(1, 2, 4), header(2, 0, 6), header(3, 2, 6), header(4, 0, 8),
                             entry(11, 250),  entry(12, 250), entry(13, 250), entry(300 & 0xff, 500)};
  for (int k = 1; k <= 8; ++k) EXPECT_EQ(qgem_word(k), expect[k - 1]) << "word " << k;
  // A second pass replaces QGEM.
  QGEMMC();
  EXPECT_EQ(LQ(qgem()), 0);
  EXPECT_EQ(IQ(qgem() - 1), 8);
}

TEST_F(Truth, ZeroDepositsAndMissingInput) {
  mc();
  em(1);
  cluster(1, 1, 1, 0.0f);  // no raw energy: shares 0
  fine(false, 1, {{100, 0}});
  fine(false, 2, {{101, 0}});
  deposits(false, {{4, 100, 0.0f}, {6, 100, 0.0f}, {4, 101, 1.0f}});
  std::vector<Entry> v = barrel({1});
  EXPECT_TRUE(printed("NO EBNG BANK!")) << out;
  EXPECT_TRUE(v.empty());
  ebng({{{100, 3000}}, {{101, 500}}});
  v = barrel({1});
  ASSERT_EQ(v.size(), 2u);
  EXPECT_EQ(v[0].track, 4);
  EXPECT_EQ(v[1].track, 6);
  EXPECT_FLOAT_EQ(v[0].gev, 0.0f);
  EXPECT_FLOAT_EQ(v[1].gev, 0.0f);
  // A fine cluster not in the chain ends the list: what came before stays.
  v = barrel({2, 9, 1});
  ASSERT_EQ(v.size(), 1u);
  EXPECT_FLOAT_EQ(v[0].gev, 0.5f);
  fine_list(1, false, {2});
  QGEMMC();
  ASSERT_GT(qgem(), 0);
  EXPECT_EQ(qgem_word(2), entry(4, 0));

  // Without EB, EE or their block banks.
  new_event(420);
  out.clear();
  int32_t ids[100];
  float ens[100];
  int n = -1;
  const int32_t one = 1;
  QGEBTC(&one, 1, ids, ens, n);
  EXPECT_EQ(n, 0);
  QGEETC(&one, 1, ids, ens, n);
  EXPECT_TRUE(printed("NO EB BANK!"));
  EXPECT_TRUE(printed("NO EE BANK!"));
  side(false);
  side(true);
  QGEBTC(&one, 1, ids, ens, n);
  QGEETC(&one, 1, ids, ens, n);
  EXPECT_TRUE(printed("NO EBNG BANK!"));
  EXPECT_TRUE(printed("NO EENG BANK!"));
  // No hit truth: nothing booked.
  em(1);
  cluster(1, 1, 0);
  RCLINK.I(lk::kMC) = book(RCLINK.I(lk::kREV), 9, "MC", 4, 1);
  QGEMMC();
  EXPECT_EQ(qgem(), 0);
  EXPECT_EQ(IQ(RCLINK.I(lk::kMC) - 3), 4);
}

TEST_F(Truth, TwelveFineClustersAndAnEmptyLink) {
  mc();
  em(2);
  cluster(1, 1, 12);
  std::vector<int> nums;
  std::vector<Deposit> dep;
  for (int k = 1; k <= 12; ++k) {
    fine(false, k, {{static_cast<float>(k), 0}});
    nums.push_back(k);
    dep.push_back({static_cast<float>(20 + k), static_cast<float>(k), 1.0f});
  }
  fine_list(1, false, nums);
  // Cluster 2: its barrel list has an empty link, its end-cap list is used.
  cluster(2, 2, 2);
  fine(true, 1, {{10101, 0}});
  fine_list(2, false, {1, 0});
  fine_list(2, true, {1});
  ebng({});
  eeng({{10101.0f, 1.0f}});
  deposits(false, dep);
  deposits(true, {{40, 10101, 1.0f}});
  QGEMMC();
  EXPECT_TRUE(printed("Too many EB fine clusters in EM cluster; set to 10."));
  ASSERT_GT(qgem(), 0);
  EXPECT_EQ(qgem_word(1), header(1, 10, 2));
  EXPECT_EQ(qgem_word(2), header(2, 1, 12));
  for (int k = 1; k <= 10; ++k) EXPECT_EQ(qgem_word(2 + k) & 0xffu, 20u + k);
  EXPECT_EQ(qgem_word(13) & 0xffu, 40u);
}

TEST_F(Truth, HundredTrackLimits) {
  for (bool endcap : {false, true}) {
    SCOPED_TRACE(endcap);
    new_event(420);
    out.clear();
    mc();
    std::vector<Deposit> dep;
    for (int k = 1; k <= 101; ++k) dep.push_back({static_cast<float>(k), 7.0f, 1.0f});
    deposits(endcap, dep);
    int32_t ids[100];
    float ens[100];
    int nt = 0;
    if (endcap) QGEETB(7, ids, ens, nt);
    else QGEBTB(7, ids, ens, nt);
    EXPECT_EQ(nt, 100);
    EXPECT_EQ(ids[99], 100);
    EXPECT_TRUE(printed("Too many tracks for the block, set to 100."));
  }
  // 60 tracks in one block and 41 new ones in the next: the cluster keeps 100.
  new_event(420);
  out.clear();
  mc();
  fine(false, 1, {{1, 0}, {2, 0}});
  ebng({{{1, 6000}}, {{2, 4100}}});
  std::vector<Deposit> dep;
  for (int k = 1; k <= 60; ++k) dep.push_back({static_cast<float>(k), 1.0f, 1.0f});
  for (int k = 61; k <= 101; ++k) dep.push_back({static_cast<float>(k), 2.0f, 1.0f});
  deposits(false, dep);
  std::vector<Entry> v = barrel({1});
  EXPECT_TRUE(printed("Too many tracks for the cluster, set to 100."));
  ASSERT_EQ(v.size(), 100u);
  EXPECT_EQ(v[99].track, 100);
  EXPECT_FLOAT_EQ(v[99].gev, 0.1f);
}

// A cluster's blocks take their deposits in the bank's order whatever the
// order of the codes: codes with fractions, codes below the first block and
// not a number go to no block; deposits written again are read anew.
TEST_F(Truth, ClusterBlocksTakeTheirDepositsInOrder) {
  new_event(420);
  out.clear();
  mc();
  fine(false, 1, {{1, 0}, {2, 0}, {3, 0}});
  ebng({{{1, 3000}}, {{2, 1000}}, {{3, 500}}});
  deposits(false, {{4, 2.5f, 1}, {3, 1.0f, 2}, {4, 1.99f, 1}, {7, 3.0f, 1}, {3, 0.5f, 9}, {5, 2.0f, 3},
                   {6, std::nanf(""), 4}, {8, 1.5f, 1}, {9, -1.0f, 5}});
  std::vector<Entry> v = barrel({1});
  const Entry want[] = {{3, 1.5f}, {4, 1.0f}, {8, 0.75f}, {5, 0.75f}, {7, 0.5f}};
  ASSERT_EQ(v.size(), std::size(want));
  for (size_t k = 0; k < v.size(); ++k) {
    EXPECT_EQ(v[k].track, want[k].track) << k;
    EXPECT_FLOAT_EQ(v[k].gev, want[k].gev) << k;
  }
  // The same number of deposits, now all in block 3.
  deposits(false, {{4, 3.5f, 1}, {3, 3.0f, 2}, {4, 3.9f, 1}, {7, 3.0f, 1}, {3, 3.5f, 9}, {5, 3.0f, 3},
                   {6, 3.0f, 4}, {8, 3.5f, 1}, {9, 3.0f, 5}});
  v = barrel({1});
  ASSERT_EQ(v.size(), 7u);
  EXPECT_EQ(v[0].track, 4);
  EXPECT_FLOAT_EQ(v[0].gev, 0.5f * 2 / 27);
  EXPECT_FALSE(printed("Too many")) << out;
}

TEST_F(Truth, EndCapRecordLayouts) {
  // Block records of 3 words when the list holds 3 x (blocks + second count)
  // words, else 2; EENG records of 3 words when it is longer than 2n + 1.
  struct Case {
    int width, second, records, eeng_width;
  };
  const Case cases[] = {{3, 0, 2, 3}, {2, 0, 2, 2}, {3, 1, 3, 3}};
  for (const Case& k : cases) {
    SCOPED_TRACE(k.width * 10 + k.second);
    new_event(420);
    mc();
    side(true);
    int f = book(LQ(LQ(RCLINK.I(lk::kEC) - 5) - 4), 1, "EEFC", 2, 4);
    IQ(f + 1) = 1;
    IQ(f + 2) = 2;
    IQ(f + 4) = k.second;
    int bl = book(LQ(LQ(LQ(RCLINK.I(lk::kEC) - 5) - 4) - 1), 2, "EEBL", 0, k.width * k.records);
    for (int r = 0; r < k.records; ++r) Q(bl + k.width * r + 1) = static_cast<float>(10101 + r);
    int le = book(LQ(RCLINK.I(lk::kEC) - 5), 2, "EENG", 0, 1 + 2 * k.eeng_width);
    Q(le + 1) = 2.0f;
    Q(le + 2) = 10101.0f;
    Q(le + 3) = 1.0f;
    Q(le + 2 + k.eeng_width) = 10102.0f;
    Q(le + 3 + k.eeng_width) = 2.0f;
    deposits(true, {{1, 10101, 1.0f}, {2, 10102, 1.0f}, {3, 10103, 1.0f}});
    int32_t ids[100];
    float ens[100];
    int n = 0;
    const int32_t one = 1;
    QGEETC(&one, 1, ids, ens, n);
    ASSERT_EQ(n, 2);
    EXPECT_EQ(ids[0], 1);
    EXPECT_EQ(ids[1], 2);
    EXPECT_FLOAT_EQ(ens[0], 1.0f);
    EXPECT_FLOAT_EQ(ens[1], 2.0f);
  }
}

}  // namespace

namespace {

// Each message of the truth routines: the routine, code and severity that
// head its line.
TEST_F(Truth, MessageHeaders) {
  int32_t ids[100];
  float ens[100];
  int n = -1;
  const int32_t one = 1;
  QGEBTC(&one, 1, ids, ens, n);
  QGEETC(&one, 1, ids, ens, n);
  side(false);
  side(true);
  QGEBTC(&one, 1, ids, ens, n);
  QGEETC(&one, 1, ids, ens, n);
  const char* heads[4][2] = {{" QGEBTC-   2- E", "  NO EB BANK!"},
                             {" QGEETC-   2- E", "  NO EE BANK!"},
                             {" QGEBTC-   3- E", "  NO EBNG BANK!"},
                             {" QGEETC-   3- E", "  NO EENG BANK!"}};
  std::vector<std::string> m = lines();
  ASSERT_EQ(m.size(), 4u) << out;
  for (int k = 0; k < 4; ++k) {
    EXPECT_EQ(m[k].substr(0, 15), heads[k][0]);
    EXPECT_TRUE(m[k].size() > 15 && m[k].compare(m[k].size() - std::strlen(heads[k][1]), std::string::npos,
                                                  heads[k][1]) == 0)
        << m[k];
  }
  // Twelve end-cap fine clusters in one EM cluster.
  mc();
  em(1);
  cluster(1, 1, 12);
  std::vector<int> nums;
  for (int k = 1; k <= 12; ++k) {
    fine(true, k, {{10100.0f + k, 0}});
    nums.push_back(k);
  }
  fine_list(1, true, nums);
  eeng({});
  out.clear();
  QGEMMC();
  std::vector<std::string> l = lines();
  ASSERT_EQ(l.size(), 1u) << out;
  EXPECT_EQ(l[0].substr(0, 15), " QGEMTC-   1- W");
  EXPECT_NE(l[0].find("  Too many EE fine clusters in EM cluster; set to 10."), std::string::npos);
}

}  // namespace

namespace {

// An EENG count beyond the integer range: the records keep the width that
// the bank's length gives them (2 words, the bank being no longer than 2n + 1).
TEST_F(Truth, EndCapBlockCountBeyondTheIntegerRange) {
  mc();
  fine(true, 1, {{10102, 0}});
  int le = book(LQ(RCLINK.I(lk::kEC) - 5), 2, "EENG", 0, 5);
  Q(le + 1) = 3.0e9f;
  Q(le + 2) = 10101.0f;
  Q(le + 3) = 1.0f;
  Q(le + 4) = 10102.0f;
  Q(le + 5) = 2.0f;
  deposits(true, {{6, 10102, 1.0f}});
  int32_t ids[100];
  float ens[100];
  int n = 0;
  const int32_t one = 1;
  QGEETC(&one, 1, ids, ens, n);
  ASSERT_EQ(n, 1);
  EXPECT_EQ(ids[0], 6);
  EXPECT_FLOAT_EQ(ens[0], 2.0f);
}

}  // namespace
