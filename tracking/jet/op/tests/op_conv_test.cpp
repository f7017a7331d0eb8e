// Pieces of the conversion of OP tracks: blocks and slopes.
#include <gtest/gtest.h>

#include <vector>

#include "tracking/jet/op/detail/op_conv.hpp"
#include "tracking/jet/jc/tests/jc_fixture.hpp"

namespace {

using xtavo_test::book_words;

int32_t hit(int side, int sector, int digit, int wire) { return side | sector << 3 | digit << 9 | wire << 23; }

struct Blocks {
  int nblk = -1, npt = -1;
  std::vector<int32_t> bsec, bfirst, wire, digit;
};
Blocks split(const std::vector<int32_t>& hits, int nmax = 48) {
  Blocks b;
  b.bsec.assign(48, 0);
  b.bfirst.assign(48, 0);
  b.wire.assign(400, 0);
  b.digit.assign(400, 0);
  op::OPBRE4(static_cast<int>(hits.size()), hits.data(), nmax, b.nblk, b.npt, b.bsec.data(), b.bfirst.data(),
             b.wire.data(), b.digit.data());
  b.bsec.resize(std::max(b.nblk, 0));
  b.bfirst.resize(std::max(b.nblk, 0));
  b.wire.resize(std::max(b.npt, 0));
  b.digit.resize(std::max(b.npt, 0));
  return b;
}

TEST(OpBlocks, HitWordsSplitBySectorSideAndDirection) {
  struct Case {
    const char* what;
    std::vector<int32_t> hits;
    std::vector<int32_t> bsec, bfirst, wires;
  };
  const Case cases[] = {
      {"one run", {hit(0, 3, 1, 10), hit(0, 3, 2, 11), hit(0, 3, 3, 12)}, {3}, {1}, {10, 11, 12}},
      {"side change", {hit(0, 3, 1, 10), hit(1, 3, 2, 11)}, {3, -3}, {1, 2}, {10, 11}},
      {"sector change", {hit(1, 3, 1, 10), hit(1, 4, 2, 11)}, {-3, -4}, {1, 2}, {10, 11}},
      {"reversal, a repeated wire continues",
       {hit(0, 5, 1, 10), hit(0, 5, 2, 11), hit(0, 5, 3, 11), hit(0, 5, 4, 12), hit(0, 5, 5, 11)},
       {5, 5},
       {1, 5},
       {10, 11, 11, 12, 11}},
      {"skipped words",
       {hit(2, 3, 1, 10), 0, hit(0, 3, 0, 11), hit(0, 3, 4, 161), hit(0, 0, 4, 20), hit(0, 3, 5, 12)},
       {3},
       {1},
       {12}},
      {"two words", {hit(0, 24, 7, 159), hit(0, 1, 8, 1)}, {24, 1}, {1, 2}, {159, 1}},
  };
  for (const Case& c : cases) {
    const Blocks b = split(c.hits);
    EXPECT_EQ(b.bsec, c.bsec) << c.what;
    EXPECT_EQ(b.bfirst, c.bfirst) << c.what;
    EXPECT_EQ(b.wire, c.wires) << c.what;
  }
  // At most nmax blocks: the hits after the last one are dropped.
  std::vector<int32_t> many;
  for (int k = 0; k < 60; ++k) many.push_back(hit(0, 1 + k % 2, k + 1, 50));
  const Blocks b = split(many);
  EXPECT_EQ(b.nblk, 48);
  EXPECT_EQ(b.npt, 48);
  EXPECT_EQ(split({}).nblk, 0);
  EXPECT_EQ(split(many, 0).nblk, 0);
}

class OpCodes : public jct::JcTest {};

TEST_F(OpCodes, HitCodesTakeTheirWireFromTheDigits) {
  const int dg = book_digit_tree();
  const int ds = book_words("CJDS", dg, 3, {3}, 8);
  book_words("CJDN", ds, 3, {40, 41, 42});
  const Blocks b = split({30001, -30002, 30003, 30004, 90001});
  EXPECT_EQ(b.bsec, std::vector<int32_t>({3, -3, 3}));
  EXPECT_EQ(b.wire, std::vector<int32_t>({40, 41, 42}));
  EXPECT_EQ(b.digit, std::vector<int32_t>({1, 2, 3}));
  EXPECT_EQ(op::ICJFW4(3, -2), 41);
  EXPECT_EQ(op::ICJFW4(3, 0), 0);
  EXPECT_EQ(op::ICJFW4(4, 1), 0);
  EXPECT_EQ(op::ICJFW4(0, 1), 0);
}

TEST(OpSlopes, DriftTimeSlopePerWire) {
  struct Case {
    const char* what;
    int sector;
    std::vector<int32_t> wires, times, slopes;
    int ierr;
  };
  const Case cases[] = {
      {"two points", 3, {10, 12}, {100, 700}, {300, 300}, 0},
      {"two points, side 1", -3, {10, 12}, {100, 700}, {-300, -300}, 0},
      {"two points falling", 3, {12, 10}, {100, 700}, {-300, -300}, 0},
      {"one wire twice", 3, {10, 10}, {100, 700}, {}, 8},
      {"a straight run", 3, {10, 11, 12, 13, 14, 15}, {1000, 1200, 1400, 1600, 1800, 2000},
       {200, 200, 200, 200, 200, 200}, 0},
      {"falling wires", 3, {15, 14, 13, 12, 11, 10}, {1000, 1200, 1400, 1600, 1800, 2000},
       {-200, -200, -200, -200, -200, -200}, 0},
      {"lone points", 3, {10, 13, 16}, {1000, 1600, 2200}, {0, 0, 0}, 0},
      {"every second wire", 3, {10, 12, 14, 16, 18}, {1000, 1400, 1800, 2200, 2600}, {200, 200, 200, 200, 200}, 0},
  };
  for (const Case& c : cases) {
    std::vector<int32_t> s(c.wires.size(), -7);
    int ierr = -1;
    op::OPSTS4(static_cast<int>(c.wires.size()), c.sector, c.wires.data(), c.times.data(), s.data(), ierr);
    EXPECT_EQ(ierr, c.ierr) << c.what;
    if (c.ierr == 0) {
      EXPECT_EQ(s, c.slopes) << c.what;
    }
  }
  int32_t w = 5, t = 100, s = 9;
  int ierr = 0;
  op::OPSTS4(1, 3, &w, &t, &s, ierr);
  EXPECT_EQ(ierr, 8);
  EXPECT_EQ(s, 0);
}

}  // namespace
