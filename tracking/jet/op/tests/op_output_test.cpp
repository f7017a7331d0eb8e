// The unpacking of the packed online result into CJPE and CJOP.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <vector>

#include "tracking/jet/op/detail/op.hpp"
#include "tracking/jet/op/op.hpp"
#include "tracking/jet/jc/tests/jc_fixture.hpp"

namespace {

using xtavo_test::book_words;

constexpr int32_t kMid1 = static_cast<int32_t>((32768u << 16) | 32768u);
constexpr int32_t kMid2 = static_cast<int32_t>((2048u << 20) | (256u << 11) | 1024u);

int32_t hit(int side, int sector, int digit, int wire) { return side | sector << 3 | digit << 9 | wire << 23; }

class OpUnpack : public jct::JcTest {
 protected:
  void SetUp() override {
    JcTest::SetUp();
    const int da = book_da();
    const int ra = book_words("CJRA", da, 2, std::vector<int32_t>(10, 0), 30);
    book_words("CJDG", ra, 3, std::vector<int32_t>(4, 0), 24);
  }
  static int cjra() { return jc::cjra(); }
  // Sector s with the wires of its digits.
  static void sector(int s, const std::vector<int32_t>& wires) {
    const int ds = book_words("CJDS", jc::cjdg(), s, {static_cast<int32_t>(wires.size())}, 8);
    book_words("CJDN", ds, 3, wires);
  }
  // The packed result: sector maps, track table and parameter words.
  static void packed(const std::vector<std::pair<int, std::vector<int32_t>>>& maps,
                     const std::vector<int32_t>* table, const std::vector<int32_t>* params, int nl = 26) {
    const int pk = book_words("CJO4", cjra(), 28, {}, nl);
    for (const auto& [s, m] : maps) book_words("OPMP", pk, s, m);
    if (table && nl >= 25) book_words("OPTT", jc::link(cjra(), 28), 25, *table);
    if (params && nl >= 26) book_words("OPPP", jc::link(cjra(), 28), 26, *params);
  }
  static int cjop() { return jc::link(jc::link(cjra(), 8), 25); }
  static std::vector<float> record(int j) {
    const int t = jc::link(cjop(), 3);
    std::vector<float> r;
    for (int k = 1; k <= 18; ++k) r.push_back(Q(t + 18 * (j - 1) + k));
    return r;
  }
};

// One track: three hits of sector 3 on side 0 rising from online position 1,
// two of sector 4 on side 1 falling from position 3.
const std::vector<int32_t> kTable = {1, 2, 35, 1, 0, 3, 28, 3, 32, 2};

TEST_F(OpUnpack, OneTrackGetsItsHitWordsAndParameters) {
  sector(3, {10, 11, 12});
  sector(4, {20, 21});
  const std::vector<int32_t> params = {kMid1, kMid2, 77};
  packed({{3, {2, 1, 3}}, {4, {1, 2, 2}}}, &kTable, &params);
  int iret = -1;
  OPDDU4(iret);
  EXPECT_EQ(iret, 0);
  EXPECT_EQ(jc::link(cjra(), 28), 0);  // the packed result is gone
  EXPECT_EQ(jc::word(jc::link(cjra(), 8), 1), 24);
  ASSERT_GT(cjop(), 0);
  EXPECT_EQ(words(cjop()), std::vector<int32_t>({1, 5}));
  EXPECT_EQ(words(jc::link(cjop(), 1)), std::vector<int32_t>({10077, 1}));
  EXPECT_EQ(words(jc::link(cjop(), 2)),
            std::vector<int32_t>({hit(0, 3, 2, 11), hit(0, 3, 1, 10), hit(0, 3, 3, 12), hit(1, 4, 2, 21),
                                  hit(1, 4, 2, 21)}));
  // Middle fields: everything near zero, z0 half a unit.
  const std::vector<float> r = record(1);
  const float phi = 0.5f * 9.68e-05f, d0 = 0.5f * 0.05f, dip = 0.5f * 0.0031f;
  EXPECT_FLOAT_EQ(r[0], d0 * std::sin(phi));
  EXPECT_FLOAT_EQ(r[1], -d0 * std::cos(phi));
  EXPECT_FLOAT_EQ(r[2], std::cos(phi));
  EXPECT_FLOAT_EQ(r[3], std::sin(phi));
  EXPECT_FLOAT_EQ(r[4], 0.5f * 2e-07f);
  EXPECT_FLOAT_EQ(r[11], 0.5f);
  EXPECT_FLOAT_EQ(r[12], std::cos(dip));
  EXPECT_FLOAT_EQ(r[13], std::sin(dip));
  for (int k : {5, 6, 7, 8, 9, 10, 14, 15, 16, 17}) EXPECT_EQ(r[k], 0.0f) << k;
}

TEST_F(OpUnpack, FieldsOutOfRangeMarkTheRecord) {
  struct Case {
    uint32_t kappa, z0, d0;
    float want_kappa, want_z0;
    bool bad;
  };
  const Case cases[] = {
      {32768 + 32499, 256, 2048, 32499.5f * 2e-07f, 0.5f, false},
      {32768 + 32500, 256, 2048, 10.0f, 0.5f, true},
      {0, 256, 2048, 10.0f, 0.5f, true},
      {32768, 511, 2048, 0.5f * 2e-07f, 1e6f, true},
      {32768, 256 + 254, 2048, 0.5f * 2e-07f, 1e6f, true},  // 254.5 is beyond 254
      {32768, 256 + 253, 2048, 0.5f * 2e-07f, 253.5f, false},
      {32768, 256, 4095, 0.5f * 2e-07f, 0.5f, true},
      {32768, 256, 2048 + 1999, 0.5f * 2e-07f, 0.5f, false},
      {32768, 256, 2048 + 2000, 0.5f * 2e-07f, 0.5f, true},
  };
  for (const Case& c : cases) {
    SetUp();
    sector(3, {10, 11, 12});
    sector(4, {20, 21});
    const std::vector<int32_t> params = {static_cast<int32_t>((32768u << 16) | c.kappa),
                                         static_cast<int32_t>((c.d0 << 20) | (c.z0 << 11) | 1024u)};
    packed({{3, {2, 1, 3}}, {4, {1, 2, 2}}}, &kTable, &params);
    int iret = -1;
    OPDDU4(iret);
    ASSERT_EQ(iret, 0);
    const std::vector<float> r = record(1);
    EXPECT_FLOAT_EQ(r[4], c.want_kappa) << c.kappa;
    EXPECT_FLOAT_EQ(r[11], c.want_z0) << c.z0;
    EXPECT_EQ(r[17], c.bad ? 1e6f : 0.0f) << c.kappa << " " << c.z0 << " " << c.d0;
    // Without an event word, CJP4 word 1 is the bare 10000.
    EXPECT_EQ(jc::word(jc::link(cjop(), 1), 1), 10000);
  }
}

TEST_F(OpUnpack, WithoutParametersTheRecordsBankIsDropped) {
  sector(3, {10, 11, 12});
  sector(4, {20, 21});
  packed({{3, {2, 1, 3}}, {4, {1, 2, 2}}}, &kTable, nullptr);
  int iret = -1;
  OPDDU4(iret);
  EXPECT_EQ(iret, 0);
  EXPECT_EQ(jc::link(cjop(), 3), 0);
  EXPECT_EQ(jc::nd(jc::link(cjop(), 2)), 5);
}

TEST_F(OpUnpack, IncompleteInputGivesEightAndLeavesOnlyCjpe) {
  struct Case {
    const char* what;
    bool table;
    std::vector<int32_t> words;
    bool sector4;
    int nl;
  };
  const Case cases[] = {
      {"no track table", false, {}, true, 26},
      {"too few links", true, kTable, true, 20},
      {"sector without digits", true, kTable, false, 26},
      {"count word beyond 63", true, {1, 1, 35, 1, 64, 3}, true, 26},
      {"low count beyond 63", true, {1, 1, 35, 1, 0, 64}, true, 26},
      {"sector 0", true, {1, 1, 32, 1, 0, 3}, true, 26},
      {"sector 25", true, {1, 1, 57, 1, 0, 3}, true, 26},
      {"more tracks than words", true, {5, 0}, true, 26},
      {"negative track count", true, {-1}, true, 26},
      {"segments beyond the table", true, {1, 3, 35, 1, 0, 3}, true, 26},
  };
  for (const Case& c : cases) {
    SetUp();
    sector(3, {10, 11, 12});
    if (c.sector4) sector(4, {20, 21});
    packed({{3, {2, 1, 3}}, {4, {1, 2, 2}}}, c.table ? &c.words : nullptr, nullptr, c.nl);
    int iret = -1;
    OPDDU4(iret);
    EXPECT_EQ(iret, 8) << c.what;
    EXPECT_EQ(cjop(), 0) << c.what;
    int32_t lout = 0;
    OPFOR4(lout);
    EXPECT_EQ(lout, 0) << c.what;
  }
}

TEST_F(OpUnpack, MapEntriesOutsideTheDigitsLeaveEmptyHitWords) {
  sector(3, {10, 11, 12});
  sector(4, {20, 21});
  packed({{3, {9, -5, 0}}, {4, {1, 300, 2}}}, &kTable, nullptr);
  int iret = -1;
  OPDDU4(iret);
  EXPECT_EQ(iret, 0);
  EXPECT_EQ(words(jc::link(cjop(), 2)), std::vector<int32_t>({0, 0, 0, hit(1, 4, 2, 21), 0}));
}

TEST_F(OpUnpack, NothingIsDoneWhenAResultOrCjpeIsThere) {
  // No packed result at all.
  int iret = -1;
  OPDDU4(iret);
  EXPECT_EQ(iret, 8);
  EXPECT_EQ(jc::link(cjra(), 8), 0);
  // CJPE already there.
  sector(3, {10, 11, 12});
  packed({{3, {1, 2, 3}}}, &kTable, nullptr);
  book_words("CJPE", cjra(), 8, std::vector<int32_t>(25, 0), 25);
  OPDDU4(iret);
  EXPECT_EQ(iret, 1);
  EXPECT_GT(jc::link(cjra(), 28), 0);
}

}  // namespace
