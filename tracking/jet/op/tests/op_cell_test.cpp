// OP's first pass over a sector: triplets, chain following, close hits,
// the stagger side and the work banks.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <memory>
#include <vector>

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
    CRO.I(cro::header(2)) = 1500;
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

}  // namespace
