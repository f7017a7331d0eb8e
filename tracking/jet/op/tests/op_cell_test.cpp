// OP's first pass over a sector: triplets, chain following, close hits,
// the stagger side and the work banks; the element lists, points, hit list
// and assembly steps on their own.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <memory>
#include <vector>

#include "tracking/jet/jc/banks.hpp"
#include "tracking/jet/jc/jc.hpp"
#include "tracking/jet/op/detail/op.hpp"
#include "tracking/jet/op/detail/op_cell.hpp"
#include "tracking/jet/op/op.hpp"
#include "tracking/jet/jc/tests/jc_fixture.hpp"

namespace {

using xtavo_test::book_words;

// A sector's hits: wire -> drift times (sorted when laid out).
using Hits = std::map<int, std::vector<int>>;

struct Layout {
  std::vector<int32_t> dw = std::vector<int32_t>(160, 0), dc = std::vector<int32_t>(160, 0), dt;
  explicit Layout(Hits hits) {
    // Digits ordered by wire and time, the innermost wire first.
    for (int w = 1; w <= 159; ++w) {
      dw[w - 1] = static_cast<int32_t>(dt.size());
      auto it = hits.find(w);
      if (it == hits.end()) continue;
      std::sort(it->second.begin(), it->second.end());
      dc[w - 1] = static_cast<int32_t>(it->second.size());
      for (int t : it->second) dt.push_back(t);
    }
  }
  int nh() const { return static_cast<int>(dt.size()); }
};

void track(Hits& h, int from, int to, int t0, int slope) {
  for (int w = from; w >= to; --w) h[w].push_back(t0 + slope * (from - w));
}

class OpCell : public jct::JcTest {
 protected:
  void SetUp() override {
    JcTest::SetUp();
    op::card_defaults();
    CRO.I(cro::header(hword::kExpt)) = 1500;
    OPPCL4();
  }
  static std::vector<op::Element> elements(const Layout& l, op::Sector*& keep) {
    static std::unique_ptr<op::Sector> s;
    s = std::make_unique<op::Sector>(l.nh(), l.dw.data(), l.dc.data(), l.dt.data(), l.nh());
    std::vector<op::Element> els;
    op::OPTRP4(*s, 100000, 10000, els);
    keep = s.get();
    return els;
  }
};

TEST_F(OpCell, ChainsOfConsecutiveWiresBecomeElements) {
  struct Case {
    const char* what;
    Hits hits;
    std::vector<std::pair<int, int>> wires;  // first and last wire of each element
  };
  Hits straight, twin, gaps, turning, short_chain;
  track(straight, 100, 60, 20000, 300);
  track(twin, 120, 70, 20000, 300);
  track(twin, 120, 80, 90000, -400);
  for (int w : {100, 99, 97, 96, 94, 93}) gaps[w].push_back(20000);
  // Towards the wire plane and back: cut at the smallest time (wire 89).
  for (int w = 100; w >= 80; --w) turning[w].push_back(std::abs(8800 - 800 * (100 - w)) + 200);
  // A triplet whose chain stops at once: a jump of 5000 after three wires.
  track(short_chain, 100, 98, 20000, 300);
  track(short_chain, 97, 90, 25900, 300);
  const Case cases[] = {
      {"straight", straight, {{100, 60}}},
      {"two tracks", twin, {{120, 70}, {120, 80}}},
      {"fewer than three consecutive wires", gaps, {}},
      {"turning at the wire plane", turning, {{100, 89}, {88, 80}}},
      {"seed only", short_chain, {{97, 90}}},
  };
  for (const Case& c : cases) {
    op::Sector* s = nullptr;
    const Layout l(c.hits);
    const auto els = elements(l, s);
    std::vector<std::pair<int, int>> got;
    for (const auto& e : els) got.push_back({e.first_wire, e.last_wire});
    std::sort(got.begin(), got.end());
    auto want = c.wires;
    std::sort(want.begin(), want.end());
    EXPECT_EQ(got, want) << c.what;
    // Every hit of an element is marked with its number, the others free.
    int used = 0;
    for (int h = 1; h <= s->nh; ++h) used += s->use[h] > 0;
    int points = 0;
    for (const auto& e : els)
      for (const auto& p : e.points) points += p.c != 0;
    EXPECT_EQ(used, points) << c.what;
  }
}

TEST_F(OpCell, CloseHitsOnABusyWireJoinNothing) {
  Hits h;
  track(h, 100, 60, 20000, 300);
  // Wire 98 (track hit at 20600): neighbours 3600 below and 2400 above,
  // and four more far away: seven hits.
  for (int t : {17000, 23000, 50000, 60000, 70000, 80000}) h[98].push_back(t);
  op::Sector* s = nullptr;
  const Layout l(h);
  const auto els = elements(l, s);
  const int busy = s->digit(98, 2);
  EXPECT_EQ(s->t(98, 2), 20600);
  EXPECT_EQ(s->use[busy], -3);
  for (const auto& e : els) EXPECT_LT(e.first_wire, 100) << "no element through the marked hit";
  // With six hits the wire is not marked and the track is found whole.
  h[98].pop_back();
  const Layout l6(h);
  const auto els6 = elements(l6, s);
  ASSERT_FALSE(els6.empty());
  EXPECT_EQ(els6[0].first_wire, 100);
  EXPECT_EQ(els6[0].last_wire, 60);
}

TEST_F(OpCell, StaggerPutsTheElementOnOneSide) {
  // Points alternating by +-d on odd and even wires: the sign of d.
  for (int d : {-200, 200}) {
    op::Element e;
    e.first_wire = 101;
    for (int k = 0; k < 20; ++k) e.points.push_back({30000 + 300 * k + (k % 2 == 0 ? d : -d), 1, 0, 1});
    int est = 0, wgt = 0, code = -1;
    op::OPLRA4(e, est, wgt, code);
    EXPECT_EQ(code, 0);
    // 20 points: pieces 8, 6, 6 (weights 200 + 144 + 144).
    EXPECT_EQ(wgt, 488);
    EXPECT_EQ(est > 0, d > 0) << d;
  }
  op::Element tiny;
  tiny.first_wire = 50;
  tiny.points.assign(3, {1000, 1, 0, 1});
  int est = 1, wgt = 1, code = -1;
  op::OPLRA4(tiny, est, wgt, code);
  EXPECT_EQ(code, 2);
  EXPECT_EQ(est, 0);
  EXPECT_EQ(wgt, 0);
}

TEST_F(OpCell, AnOddEvenOffsetBeyondTheSeedCheckLeavesTheTrackUnfound) {
  // A straight track whose times alternate by +-d from wire to wire, as the
  // stagger and the near-wire delays of the two wire classes make them. The
  // check of the first point after the seed, |2 (3 (t2 - t3) + t4 - t1)| <=
  // 8000, reads 16 d: up to d = 500 the track is one element, beyond it
  // every triplet fails there and the hits stay free. Tracks at a large
  // angle to the drift direction have d of 1000 to 2500.
  struct Case {
    int d;
    bool found;
  } const cases[] = {{0, true}, {300, true}, {-450, true}, {500, true}, {510, false}, {-800, false}, {1500, false}};
  for (const Case& c : cases) {
    Hits h;
    for (int w = 120; w >= 60; --w) h[w].push_back(30000 + 300 * (120 - w) + (w % 2 == 1 ? c.d : -c.d));
    op::Sector* s = nullptr;
    const Layout l(h);
    const auto els = elements(l, s);
    if (c.found) {
      ASSERT_EQ(els.size(), 1u) << c.d;
      EXPECT_EQ(els[0].first_wire, 120) << c.d;
      EXPECT_EQ(els[0].last_wire, 60) << c.d;
    } else {
      EXPECT_TRUE(els.empty()) << c.d;
      for (int k = 1; k <= s->nh; ++k) EXPECT_EQ(s->use[k], 0) << c.d;
    }
  }
}

TEST(OpOrder, LargestKeyFirstEqualKeysInItemOrder) {
  const int key[5] = {3, 9, 3, 1, 9};
  int head = 0, next[5] = {};
  op::OPORD4(5, key, head, next);
  std::vector<int> order;
  for (int e = head; e > 0; e = next[e - 1]) order.push_back(e);
  EXPECT_EQ(order, std::vector<int>({2, 5, 1, 3, 4}));
  op::OPORD4(1, key, head, next);
  EXPECT_EQ(head, 1);
  EXPECT_EQ(next[0], 0);
}

// The pass through the sector's banks.
class OpCellBanks : public OpCell {
 protected:
  int sector_banks(const Hits& hits, int s) {
    const Layout l(hits);
    const int da = book_da();
    const int ra = book_words("CJRA", da, 2, std::vector<int32_t>(10, 0), 30);
    const int dg = book_words("CJDG", ra, 3, std::vector<int32_t>(4, 0), 24);
    const int ds = book_words("CJDS", dg, s, {l.nh()}, 8);
    std::vector<int32_t> z(l.nh(), 1234), f(l.nh(), 0);
    if (l.nh() > 0) f[0] = 1 << 11;  // the first digit's end-2 amplitude zero
    const std::vector<std::vector<int32_t>> items = {l.dw, l.dc, std::vector<int32_t>(l.nh(), 1), l.dt, z,
                                                     std::vector<int32_t>(l.nh(), 0), f,
                                                     std::vector<int32_t>(l.nh(), 0)};
    const char* names[8] = {"CJDW", "CJDC", "CJDN", "CJDT", "CJDZ", "CJDQ", "CJDF", "CJDP"};
    for (int k = 0; k < 8; ++k) book_words(names[k], jc::link(jc::cjdg(), s), k + 1, items[k]);
    (void)ds;
    const int pe = book_words("CJPE", jc::cjra(), 8, std::vector<int32_t>(25, 0), 25);
    OPLPAT.clear();
    MZLINT(ixstor(), "/OPLPAT/", OPLPAT.I(1), OPLPAT.I(3), OPLPAT.I(6));
    OPLPAT.I(3) = jc::cjdg();
    OPLPAT.I(4) = pe;
    OPLRAW.clear();
    MZLINT(ixstor(), "/OPLRAW/", OPLRAW.I(1), OPLRAW.I(3), OPLRAW.I(7));
    const int sd = jc::link(jc::cjdg(), s);
    const int links[5] = {1, 2, 4, 7, 5};
    for (int i = 0; i < 5; ++i) OPLRAW.I(3 + i) = jc::link(sd, links[i]) + 1;
    OPCEL1(s, l.nh(), ixevent());
    return jc::link(OPLPAT.I(4), s);
  }
  void TearDown() override {
    OPLPAT.I(1) = OPLRAW.I(1) = OPSBNK.I(1) = OPMBNK.I(1) = 0;
    OpCell::TearDown();
  }
};

TEST_F(OpCellBanks, NoElementNoWorkBanks) {
  Hits gaps;
  for (int w : {100, 99, 97, 96}) gaps[w].push_back(20000);
  const int cjps = sector_banks(gaps, 7);
  ASSERT_GT(cjps, 0);
  EXPECT_EQ(jc::word(cjps, 1), 4);
  EXPECT_EQ(jc::word(cjps, 2), 0);
  EXPECT_GT(jc::link(cjps, 1), 0);  // CJTI
  for (int j : {3, 6, 7, 8, 9}) EXPECT_EQ(jc::link(cjps, j), 0) << j;
}

TEST_F(OpCellBanks, AnElementGetsItsPointsCoordinatesAndZFlags) {
  Hits h;
  track(h, 100, 60, 20000, 300);
  const int cjps = sector_banks(h, 7);
  ASSERT_GT(cjps, 0);
  EXPECT_EQ(jc::word(cjps, 2), 1);
  EXPECT_EQ(jc::word(cjps, 3), 6);
  EXPECT_EQ(jc::word(cjps, 4), 41 * 5 / 4 + 159);
  for (int j : {1, 3, 6, 7, 8, 9}) EXPECT_GT(jc::link(cjps, j), 0) << j;
  const int xy = jc::link(cjps, 6);
  const int npt = jc::word(cjps, 4);
  // Point 1 on wire 100, point 41 on wire 60.
  EXPECT_FLOAT_EQ(Q(xy + 1), op::wire_x(100));
  EXPECT_FLOAT_EQ(Q(xy + 41), op::wire_x(60));
  const float dy = std::fabs(Q(xy + npt + 1) - op::wire_y(100));
  EXPECT_NEAR(dy, 20000 * op::drift_scale(), 1e-3);
  EXPECT_FLOAT_EQ(Q(xy + 2 * npt + 1), 123.4f);  // z = CJDZ / 10
  // The innermost digit has the end-2 amplitude zero: z not used, bit 22.
  const int df = jc::link(jc::link(jc::cjdg(), 7), 7);
  EXPECT_TRUE(op::bit(IQ(df + 1), 22));
  EXPECT_FALSE(op::bit(IQ(df + 2), 22));
  // Chain length 1 and no successor; the first fit's flags.
  const int fc = jc::link(cjps, 9);
  EXPECT_EQ(IQ(fc + 1), 1);
  EXPECT_EQ(IQ(fc + 2), 0);
}

// Element lists: ordering, merging appended elements, the end lists.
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

// OP's routines on their own: the points of a sector's elements, its hit
// list and the steps of the event assembly.
class OpPoints : public OpCell {
 protected:
  void TearDown() override {
    CALKCJ.I(243 + 3) = 0;
    OPLRAW.clear();
    OPCQUA.clear();
    OpCell::TearDown();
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
  OPCQUA.I(opc::kZQuality) = 1;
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

// The result of a chain of two elements of sector 4 and of a short one:
// hit words in the direction of travel, counts and positions.
TEST_F(OpPoints, ResultTracksOfTheChains) {
  const std::vector<int32_t> w = {3, 1, 3, 6, 2, 3, 1, 11 << 3, 12 << 3, 21 << 3, 22 << 3, 23 << 3, 31 << 3, 6};
  const int da = book_da();
  const int hl = book_words("CJHL", da, 23, w);
  auto tbl = [](int t) -> int32_t& { return OPDBNK.I(3 + 24 * (t - 1) + 4); };
  tbl(5) = hl + 1, tbl(6) = hl + 2, tbl(7) = hl + 5, tbl(8) = hl + 8, tbl(9) = hl + 14;
  OPCCUT.I(opc::kLenMax) = 3;
  const int ne = 3;
  std::vector<float> rec(40 * ne, 0.0f);
  for (int e = 0; e < ne; ++e) {
    const float r[17] = {10.0f * e, 0, 1, 0, 0, 1e-4f, 1e-6f, 0, 1e-10f, 0, 0, 10, 1, 0, 1, 1e-4f, 0};
    std::copy(r, r + 17, &rec[20 * e]);
    rec[20 * e + 17] = 10.0f * e - 5, rec[20 * e + 18] = 10.0f * e + 5;
  }
  const int32_t count[ne] = {2, 0, 1}, next[ne] = {2, 0, 0};
  std::vector<int32_t> flag(ne);
  for (int e = 0; e < ne; ++e) flag[e] = 4 << 27 | (e + 1) << 16;
  const int headrec[ne] = {0, 1, 2};
  struct Case {
    const char* what;
    float outer_x;  // the x where the chain's last member leaves
    std::vector<int32_t> hits;
  } cases[] = {{"forward", 15, {11 << 3 | 1, 12 << 3 | 1, 21 << 3 | 1, 22 << 3 | 1, 23 << 3 | 1}},
               {"reversed", -15, {23 << 3 | 1, 22 << 3 | 1, 21 << 3 | 1, 12 << 3 | 1, 11 << 3 | 1}}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    rec[20 * 1 + 18] = c.outer_x;
    const int cjop = book_words("CJOP", da, 24, std::vector<int32_t>(ne + 3, 0));
    const int cjp4 = book_words("CJP4", da, 21, std::vector<int32_t>(3, 0));
    const int cjh4 = book_words("CJH4", da, 22, std::vector<int32_t>(6, -1));
    const int cjt4 = book_words("CJT4", da, 20, std::vector<int32_t>(36, 0), 0, {.iod = 3});
    OPTLIS(ne, 6, count, next, flag.data(), headrec, rec.data(), cjop, cjp4, cjh4, cjt4);
    EXPECT_EQ(IQ(cjop + 1), 1);  // the short chain is not written
    EXPECT_EQ(IQ(cjop + 2), 5);
    EXPECT_EQ(IQ(cjp4 + 1), 300);
    EXPECT_EQ(IQ(cjp4 + 2), 1);
    EXPECT_EQ(std::vector<int32_t>(&IQ(cjh4 + 1), &IQ(cjh4 + 1) + 6),
              (std::vector<int32_t>{c.hits[0], c.hits[1], c.hits[2], c.hits[3], c.hits[4], 0}));
    EXPECT_EQ(Q(cjt4 + 18), 0.0f);  // moved to the closest approach
  }
  OPDBNK.clear();
}

}  // namespace
