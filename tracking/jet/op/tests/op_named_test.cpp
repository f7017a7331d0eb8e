// OP's routines on their own: element lists, the points of a sector's
// elements, its hit list and the steps of the event assembly.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "tracking/jet/jc/banks.hpp"
#include "tracking/jet/jc/jc.hpp"
#include "tracking/jet/jc/tests/jc_fixture.hpp"
#include "tracking/jet/op/detail/op.hpp"
#include "tracking/jet/op/detail/op_cell.hpp"
#include "tracking/jet/op/op.hpp"

namespace {

using xtavo_test::book_words;

std::vector<int> walk(int head, const int32_t* next, int n) {
  std::vector<int> v;
  for (int e = head; e > 0 && static_cast<int>(v.size()) <= n; e = next[e - 1]) v.push_back(e);
  return v;
}

// Element tables: first wire, last wire, first point of each element.
std::vector<int32_t> table(const std::vector<std::pair<int, int>>& wires) {
  std::vector<int32_t> f;
  int point = 1;
  for (auto [w1, wl] : wires) {
    f.insert(f.end(), {w1, wl, point});
    point += std::max(w1 - wl + 1, 0);
  }
  return f;
}

TEST(OpLists, OrderingMergingAndEndLists) {
  const float val[5] = {2.5f, 7, 2.5f, -1, 7};
  int head = 0;
  int32_t next[8] = {};
  OPORDF(5, val, head, next);
  EXPECT_EQ(walk(head, next, 5), (std::vector<int>{2, 5, 1, 3, 4}));
  OPORDF(1, val, head, next);
  EXPECT_EQ(walk(head, next, 1), std::vector<int>{1});

  // Elements 1-3 listed, 4 and 5 appended; an appended key equal to an old
  // one goes after it.
  const std::vector<int32_t> f = table({{100, 50}, {60, 20}, {120, 80}, {130, 20}, {60, 10}});
  struct Case {
    const char* what;
    void (*merge)(int, int, const int32_t*, int&, int32_t*);
    int key;  // word of f
    std::vector<int> old_list, merged;
  } cases[] = {
      {"last wire", op::OPMRL4, 1, {3, 1, 2}, {3, 1, 2, 4, 5}},
      {"first wire", op::OPMRF4, 0, {3, 1, 2}, {4, 3, 1, 2, 5}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    int32_t nx[5] = {};
    int h = 0;
    c.merge(0, 3, f.data(), h, nx);
    EXPECT_EQ(walk(h, nx, 5), c.old_list);
    c.merge(3, 5, f.data(), h, nx);
    EXPECT_EQ(walk(h, nx, 5), c.merged);
    // All at once: the order of OPORD4.
    int k[5];
    for (int e = 0; e < 5; ++e) k[e] = f[3 * e + c.key];
    int h4 = 0, n4[5] = {};
    op::OPORD4(5, k, h4, n4);
    c.merge(0, 5, f.data(), h, nx);
    EXPECT_EQ(walk(h, nx, 5), walk(h4, n4, 5));
  }

  // The end list keeps the elements not at the chamber's edge, in list order.
  const int32_t link[5] = {-4, 3, -1, -4, -2};
  const int32_t order[5] = {2, 4, 1, 0, 3};  // 5 3 1 2 4
  int32_t list[5] = {};
  int nout = -1;
  op::OPLCN4(5, 5, order, link, nout, list);
  EXPECT_EQ(std::vector<int>(list, list + nout), (std::vector<int>{5, 3, 2}));
}

class OpPoints : public jct::JcTest {
 protected:
  void SetUp() override {
    JcTest::SetUp();
    op::card_defaults();
    CRO.I(cro::header(2)) = 1500;
    OPPCL4();
  }
  void TearDown() override {
    CALKCJ.I(243 + 3) = 0;
    OPLRAW.clear();
    OPCQUA.clear();
    JcTest::TearDown();
  }
};

TEST_F(OpPoints, HitListOfTheSector) {
  // Element 1 on wires 10..7 (wire 9 without hit), element 2 on 5..4 on
  // the other side; digit numbers from wire offsets 10 w.
  const std::vector<int32_t> f = table({{10, 7}, {5, 4}, {3, 4}});
  int npts = -1;
  OPHASS(3, f.data(), npts);
  EXPECT_EQ(npts, 6);  // the third counts nothing
  std::vector<int32_t> dw(159);
  for (int w = 1; w <= 159; ++w) dw[w - 1] = 10 * w;
  const int32_t c[6] = {1, 0, 1, 1, 1, 1}, e[6] = {1, 0, 2, 1, 1, 1};
  const int32_t flag[2] = {0, 1 << 14};
  auto word = [](int side, int digit, int wire) { return side | 3 << 3 | digit << 9 | wire << 23; };
  const std::vector<int32_t> all = {word(1, 71, 7), word(1, 82, 8), word(1, 101, 10), word(0, 41, 4),
                                    word(0, 51, 5)};
  struct Case {
    int room;
    std::vector<int32_t> first, count, words;
  } cases[] = {{10, {1, 4}, {3, 2}, all}, {4, {1, 4}, {3, 1}, {all.begin(), all.begin() + 4}}};
  for (const Case& k : cases) {
    SCOPED_TRACE(k.room);
    std::vector<int32_t> first(2, -1), count(2, -1), list(10, 0);
    int n = k.room;
    OPHTLS(3, dw.data(), 159, f.data(), e, c, 2, flag, n, first.data(), count.data(), list.data());
    EXPECT_EQ(first, k.first);
    EXPECT_EQ(count, k.count);
    EXPECT_EQ(std::vector<int32_t>(list.begin(), list.begin() + n), k.words);
  }
}

TEST_F(OpPoints, CoordinatesBadWiresZAndTheirUse) {
  // Element 1 on wires 12..9 on the plus side, element 2 on 6..5 on the
  // minus side; point 2 without hit.
  const std::vector<int32_t> f = table({{12, 9}, {6, 5}});
  const int32_t s[2] = {0, 1}, b[6] = {1000, 0, 3000, 4000, 500, 600};
  int32_t c[6] = {1, 0, 1, 1, 1, 1};
  std::vector<float> x(6), y(6);
  op::OPODY4(2, f.data(), s, b, c, x.data(), y.data());
  const int wire[6] = {12, 11, 10, 9, 6, 5};
  for (int k = 0; k < 6; ++k) {
    SCOPED_TRACE(k);
    EXPECT_FLOAT_EQ(x[k], op::wire_x(wire[k]));
    const float dy = static_cast<float>(b[k]) * op::drift_scale();
    if (k == 1) EXPECT_EQ(y[k], 1e12f);
    else EXPECT_FLOAT_EQ(y[k], k < 4 ? op::wire_y(wire[k]) + dy : op::wire_y(wire[k]) - dy);
  }

  // Without the wire-status bank nothing changes; with it wire 10 goes.
  int code = 0;
  op::OPWKIL(3, 2, f.data(), c, code);
  EXPECT_EQ(code, 8);
  const int da = book_da();
  std::vector<int32_t> status(159, 0);
  status[10 - 1] = 1000, status[6 - 1] = 999;
  CALKCJ.I(243 + 3) = book_words("CJFW", da, 20, status);
  op::OPWKIL(3, 2, f.data(), c, code);
  EXPECT_EQ(code, 0);
  EXPECT_EQ(std::vector<int32_t>(c, c + 6), (std::vector<int32_t>{1, 0, 0, 1, 1, 1}));

  // z from the digits (first[w] digits before wire w); digit 2 marked in
  // bit 13 of its flag word, digit 9 beyond the sector's z words.
  std::vector<int> first(161, 0);
  first[12] = 0, first[9] = 1, first[6] = 4, first[5] = 8;
  const int32_t e[6] = {1, 0, 1, 1, 1, 1};
  const int lz = book_words("CJDZ", da, 21, {100, 200, 300, 400, 500, 600, 700, 800});
  const int lf = book_words("CJDF", da, 22, {0, 1 << 12, 0, 0, 1 << 21, 0, 0, 0, 0});
  OPLRAW.I(7) = lz + 1, OPLRAW.I(6) = lf + 1;
  OPCQUA.I(1) = 1;
  std::vector<float> z(6, -1);
  std::vector<int32_t> g(6, -1);
  op::OPODZ4(2, f.data(), c, e, first.data(), z.data(), g.data());
  EXPECT_EQ(z, (std::vector<float>{10, 1e12f, 1e12f, 20, 50, 1e12f}));
  EXPECT_EQ(g, (std::vector<int32_t>{1, 0, 0, 0, 1, 0}));
  // Bit 22 from the use of z: set on digit 2, cleared on digit 5; digit 9
  // passes the sector's 8 digits and is left alone.
  op::OPZQU4(2, f.data(), c, e, g.data(), first.data(), 8);
  std::vector<int32_t> flags(&IQ(lf + 1), &IQ(lf + 1) + 9);
  EXPECT_EQ(flags, (std::vector<int32_t>{0, 1 << 12 | 1 << 21, 0, 0, 0, 0, 0, 0, 0}));
}

TEST_F(OpPoints, AssemblySteps) {
  // Records: a line along the middle of the sector, one across its first
  // side; the fourth crosses only in its mirror hypothesis.
  auto corner = [](int k) { return std::pair<float, float>(OPCCAT.R(2 * k - 1), OPCCAT.R(2 * k)); };
  const auto [ax, ay] = corner(1);
  const auto [bx, by] = corner(2);
  const auto [cx, cy] = corner(3);
  const auto [dx, dy] = corner(4);
  const float mx = (ax + bx + cx + dx) / 4, my = (ay + by + cy + dy) / 4;
  float ux = (bx + dx - ax - cx) / 2, uy = (by + dy - ay - cy) / 2;
  float ul = std::hypot(ux, uy);
  ux /= ul, uy /= ul;
  const float sx = (ax + bx) / 2, sy = (ay + by) / 2;
  float px = -(by - ay), py = bx - ax;
  ul = std::hypot(px, py);
  px /= ul, py /= ul;
  const int nt = 5;
  std::vector<float> rec(40 * nt, 0.0f);
  auto put = [&rec](int r, float x0, float y0, float c, float s) {
    float* p = &rec[20 * r];
    p[0] = x0, p[1] = y0, p[2] = c, p[3] = s, p[4] = 0;
  };
  for (int j = 0; j < nt; ++j) put(j, mx, my, ux, uy), put(nt + j, mx, my, ux, uy);
  put(1, sx, sy, px, py);
  put(2, sx, sy, px, py);
  put(nt + 3, sx, sy, px, py);
  put(nt + 4, sx, sy, px, py);
  const int32_t count[nt] = {1, 1, 0, 2, 1}, flag[nt] = {0, 0, 0, 1 << 15, 0};
  int32_t list[nt] = {};
  int nout = -1;
  OPCPRO(nt, count, flag, rec.data(), nout, list);
  EXPECT_EQ(std::vector<int32_t>(list, list + nout), (std::vector<int32_t>{2, 4}));

  // Outermost first; equal distances in list order.
  for (int j = 0; j < 4; ++j) put(j, 0, 0, 1, 0);
  rec[20 * 0] = 3, rec[20 * 1 + 1] = 5, rec[20 * 2] = -5, rec[20 * 3] = 1;
  const int cand[4] = {0, 1, 2, 3};
  int32_t nx[4] = {};
  float work[4] = {};
  int ord[4] = {-1, -1, -1, -1};
  OPCROR(4, cand, rec.data(), nx, work, ord);
  EXPECT_EQ(std::vector<int>(ord, ord + 4), (std::vector<int>{1, 2, 0, 3}));
  OPCROR(1, cand + 2, rec.data(), nx, work, ord);
  EXPECT_EQ(ord[0], 2);

  // The hit list of sector 4: element 1 with words 11, 12, element 2 with
  // 21, 22, 23 (low bits 5 in each).
  const std::vector<int32_t> w = {2, 1, 3, 2, 3, 11 << 3 | 5, 12 << 3 | 5, 21 << 3 | 5, 22 << 3 | 5, 23 << 3 | 5, 5};
  const int hl = book_words("CJHL", book_da(), 23, w);
  auto tbl = [](int t) -> int32_t& { return OPDBNK.I(3 + 24 * (t - 1) + 4); };
  tbl(5) = hl + 1, tbl(6) = hl + 2, tbl(7) = hl + 4, tbl(8) = hl + 6, tbl(9) = hl + 11;
  struct Copy {
    int iel, iside, irev, room;
    std::vector<int32_t> hits;
    int code;
  } copies[] = {
      {1, 0, 0, 10, {11 << 3 | 1, 12 << 3 | 1}, 0},
      {2, 1, 1, 10, {23 << 3, 22 << 3, 21 << 3}, 0},
      {2, 0, 0, 2, {21 << 3 | 1, 22 << 3 | 1}, 1},
      {3, 0, 0, 10, {}, 8},
  };
  for (const Copy& k : copies) {
    SCOPED_TRACE(k.iel);
    std::vector<int32_t> hits(10, -1);
    int n = -1, code = -1;
    OPFSHI(4, k.iel, k.iside, k.irev, k.room, n, hits.data(), code);
    EXPECT_EQ(code, k.code);
    EXPECT_EQ(std::vector<int32_t>(hits.begin(), hits.begin() + std::max(n, 0)), k.hits);
  }
  int n = -1, code = -1;
  OPFSHI(5, 1, 0, 0, 10, n, list, code);
  EXPECT_EQ(n, 0);
  EXPECT_EQ(code, 8);
  OPDBNK.clear();
}

}  // namespace
