// OP over whole events: sectors with synthetic tracks through the driver,
// the first fit of the elements and the result bank.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <vector>

#include "fortran/intrinsics.hpp"
#include "tracking/jet/op/detail/op.hpp"
#include "tracking/jet/op/op.hpp"
#include "tracking/jet/jc/tests/jc_fixture.hpp"

namespace {

using xtavo_test::book_words;

using Hits = std::map<int, std::vector<int>>;

class OpEvent : public jct::JcTest {
 protected:
  void SetUp() override {
    JcTest::SetUp();
    op::card_defaults();
    op::reset_first_calls();
    CRO.I(cro::header(hword::kExpt)) = 1500;
    OPPCL4();
    const int da = book_da();
    const int ra = book_words("CJRA", da, 2, std::vector<int32_t>(10, 0), 30);
    book_words("CJDG", ra, 3, std::vector<int32_t>(4, 0), 24);
  }
  // The sector tables of the run name banks of this test's event.
  void TearDown() override {
    OPDBNK.clear();
    JcTest::TearDown();
  }
  // The digits of sector s (item banks in the digit order: wire, time).
  static void sector(int s, Hits hits) {
    std::vector<int32_t> dw(160, 0), dc(160, 0), dt, dn;
    for (int w = 1; w <= 160; ++w) {
      dw[w - 1] = static_cast<int32_t>(dt.size());
      auto it = hits.find(w);
      if (it == hits.end()) continue;
      std::sort(it->second.begin(), it->second.end());
      dc[w - 1] = static_cast<int32_t>(it->second.size());
      for (int t : it->second) dt.push_back(t), dn.push_back(w);
    }
    const int n = static_cast<int>(dt.size());
    const int ds = book_words("CJDS", jc::cjdg(), s, {n}, 8);
    (void)ds;
    const std::vector<std::vector<int32_t>> items = {dw, dc, dn, dt, std::vector<int32_t>(n, 500),
                                                     std::vector<int32_t>(n, 0), std::vector<int32_t>(n, 0),
                                                     std::vector<int32_t>(n, 0)};
    const char* names[8] = {"CJDW", "CJDC", "CJDN", "CJDT", "CJDZ", "CJDQ", "CJDF", "CJDP"};
    for (int k = 0; k < 8; ++k) book_words(names[k], jc::link(jc::cjdg(), s), k + 1, items[k]);
  }
  static void track(Hits& h, int from, int to, int t0, int slope) {
    for (int w = from; w >= to; --w) h[w].push_back(t0 + slope * (from - w));
  }
  static int run(int mode) {
    OPSTEE.I(opc::kSteerMode) = mode;
    int iret = 0;
    OPFCRO(iret);
    int32_t lop = 0;
    OPFON4(lop);
    return lop;
  }
};

TEST_F(OpEvent, AStraightTrackBecomesOneResultTrack) {
  Hits h;
  track(h, 100, 60, 20000, 300);
  sector(5, h);
  const int cjop = run(2);
  ASSERT_GT(cjop, 0);
  EXPECT_EQ(jc::word(cjop, 1), 1);
  EXPECT_EQ(jc::word(cjop, 2), 41);
  EXPECT_EQ(jc::word(jc::link(cjop, 1), 1), 300);
  EXPECT_EQ(jc::word(jc::link(cjop, 1), 2), 1);
  // The hit words run along the track, one wire after the other.
  const int h4 = jc::link(cjop, 2);
  ASSERT_EQ(jc::nd(h4), 41);
  std::vector<int> wires;
  for (int k = 1; k <= 41; ++k) {
    const uint32_t w = static_cast<uint32_t>(IQ(h4 + k));
    EXPECT_EQ((w >> 3) & 31u, 5u);
    wires.push_back(static_cast<int>((w >> 23) & 0xFFu));
  }
  const bool up = wires.front() < wires.back();
  for (size_t k = 1; k < wires.size(); ++k) EXPECT_EQ(wires[k] - wires[k - 1], up ? 1 : -1);
  // A usable record at the point of closest approach.
  const int t4 = jc::link(cjop, 3);
  ASSERT_EQ(jc::nd(t4), 18);
  EXPECT_EQ(Q(t4 + 18), 0.0f);
  EXPECT_NEAR(Q(t4 + 3) * Q(t4 + 3) + Q(t4 + 4) * Q(t4 + 4), 1.0f, 1e-4);
  EXPECT_NEAR(Q(t4 + 12), 50.0f, 0.1f);  // every z 50 cm
  // The sector banks are gone; the bunchlet words follow the counts.
  EXPECT_EQ(jc::link(jc::link(jc::cjra(), 8), 5), 0);
  EXPECT_EQ(jc::nd(cjop), 1 + 3);
}

TEST_F(OpEvent, AKinkedTrackGivesTwoTracks) {
  // Out to wire 90 the drift time rises by 1400 per wire, then it falls:
  // the element is split at the kink and the two pieces do not match.
  Hits h;
  track(h, 140, 90, 20000, 1400);
  track(h, 89, 40, 20000 + 1400 * 49, -1400);
  sector(5, h);
  const int cjop = run(2);
  ASSERT_GT(cjop, 0);
  ASSERT_EQ(jc::word(cjop, 1), 2);
  EXPECT_GE(jc::word(cjop, 2) + jc::word(cjop, 3), 95);
  // Each track keeps to one side of the kink.
  const int h4 = jc::link(cjop, 2), p4 = jc::link(cjop, 1);
  for (int t = 1; t <= 2; ++t) {
    int lo = 160, hi = 0;
    for (int k = 0; k < jc::word(cjop, 1 + t); ++k) {
      const int w = static_cast<int>((static_cast<uint32_t>(IQ(h4 + jc::word(p4, 1 + t) + k)) >> 23) & 0xFFu);
      lo = std::min(lo, w), hi = std::max(hi, w);
    }
    EXPECT_TRUE(lo >= 88 || hi <= 92) << "track " << t << ": wires " << lo << "-" << hi;
  }
}

TEST_F(OpEvent, MalformedDigitBanksGiveAResultWithoutFaults) {
  struct Case {
    const char* what;
    std::vector<int32_t> dw, dc, dt;  // per wire offsets and counts (wires 100-104), times
  };
  // Wires 100-104 of sector 5, the other wires empty.
  const Case cases[] = {
      {"counts past the digits", {0, 2, 4, 6, 8}, {2, 2, 2, 2, 50}, {100, 200, 300, 400, 500, 600, 700, 800, 900}},
      {"offsets running backwards", {8, 6, 4, 2, 0}, {2, 2, 2, 2, 2}, {9, 8, 7, 6, 5, 4, 3, 2, 1, 0}},
      {"negative and huge times", {0, 1, 2, 3, 4}, {1, 1, 1, 1, 1}, {-5, 2000000000, -2000000000, 7, 0}},
      {"negative counts and offsets", {-3, 0, 1, 2, 3}, {-1, 1, 1, -7, 1}, {10000, 10300, 10600, 10900}},
  };
  for (const Case& c : cases) {
    SetUp();
    std::vector<int32_t> dw(160, static_cast<int32_t>(c.dt.size())), dc(160, 0);
    for (int k = 0; k < 5; ++k) dw[99 + k] = c.dw[k], dc[99 + k] = c.dc[k];
    const int n = static_cast<int>(c.dt.size());
    book_words("CJDS", jc::cjdg(), 5, {n}, 8);
    const std::vector<int32_t> wires(n, 100);
    const std::vector<std::vector<int32_t>> items = {dw, dc, wires, c.dt, std::vector<int32_t>(n, 500),
                                                     std::vector<int32_t>(n, 0), std::vector<int32_t>(n, 0),
                                                     std::vector<int32_t>(n, 0)};
    const char* names[8] = {"CJDW", "CJDC", "CJDN", "CJDT", "CJDZ", "CJDQ", "CJDF", "CJDP"};
    for (int k = 0; k < 8; ++k) book_words(names[k], jc::link(jc::cjdg(), 5), k + 1, items[k]);
    const int cjop = run(3);
    EXPECT_GT(cjop, 0) << c.what;
    EXPECT_EQ(jc::word(cjop, 1), 0) << c.what;
  }
}

TEST_F(OpEvent, ShortTracksAreNotWritten) {
  Hits h;
  track(h, 100, 90, 20000, 300);  // 11 wires: below the 12 of OPCLEN
  track(h, 140, 128, 50000, -200);  // 13 wires
  sector(9, h);
  const int cjop = run(2);
  ASSERT_GT(cjop, 0);
  EXPECT_EQ(jc::word(cjop, 1), 1);
  EXPECT_EQ(jc::word(cjop, 2), 13);
  EXPECT_EQ(jc::word(jc::link(cjop, 1), 2), 1);
}

TEST_F(OpEvent, FourPointElementsFailBothFits) {
  // Element table of one 4-point and one 6-point element on a line.
  const int32_t f[6] = {100, 97, 1, 90, 85, 5};
  const int32_t st[2] = {0, 5};
  int32_t c[10], g[10];
  float x[10], y[10], z[10], arc[10], par[80] = {};
  int32_t flag[2] = {};
  for (int k = 0; k < 10; ++k) {
    const int w = k < 4 ? 100 - k : 90 - (k - 4);
    c[k] = 1, g[k] = 1;
    x[k] = op::wire_x(w);
    y[k] = op::wire_y(w) + 0.5f;
    z[k] = 10.0f + 0.1f * k;
  }
  OPFIT1(2, f, st, c, x, y, z, g, arc, par, flag);
  EXPECT_EQ(flag[0] & 3, 3);
  EXPECT_EQ(par[0], 1e6f);
  EXPECT_EQ(par[5], 1e15f);
  EXPECT_EQ(par[11], 1e6f);
  EXPECT_TRUE(op::bit(flag[0], 15));  // stagger below 1
  EXPECT_EQ(flag[1] & 3, 0);
  EXPECT_FALSE(op::bit(flag[1], 15));
  EXPECT_NEAR(par[20 + 2] * par[20 + 2] + par[20 + 3] * par[20 + 3], 1.0f, 1e-5);
}

TEST_F(OpEvent, AnElementThroughTheOuterWiresFitsWithoutThem) {
  // Wires 155 to 100: those from 151 on are switched off for the fits.
  const int n = 56;
  std::vector<int32_t> f = {155, 100, 1}, st = {0}, c(n, 1), g(n, 1);
  std::vector<float> x(n), y(n), z(n, 20.0f), arc(n), par(40);
  std::vector<int32_t> flag(1);
  for (int k = 0; k < n; ++k) {
    x[k] = op::wire_x(155 - k);
    y[k] = op::wire_y(155 - k) + (155 - k >= 151 ? 3.0f : 0.5f);  // outer points off the line
  }
  OPFIT1(1, f.data(), st.data(), c.data(), x.data(), y.data(), z.data(), g.data(), arc.data(), par.data(),
         flag.data());
  EXPECT_EQ(flag[0] & 3, 0);
  for (int k = 0; k < 5; ++k) EXPECT_EQ(c[k], -1) << k;
  EXPECT_EQ(c[5], 1);
  // The line through the inner points: y - Y(w) = 0.5 at every wire.
  const float dir = std::atan2(par[3], par[2]);
  const float wdir = std::atan2(op::wire_y(100) - op::wire_y(150), op::wire_x(100) - op::wire_x(150));
  EXPECT_NEAR(std::remainder(dir - wdir, fortran::pi<float>), 0.0f, 0.01f);
}

}  // namespace

namespace {

class OpConvert : public OpEvent {
 protected:
  static int cjtm() { return jc::link(jc::link(jc::link(rev(), 4), 2), 4); }
};

TEST_F(OpConvert, ModeZeroGivesNoTracksAndModeOneConverts) {
  Hits h;
  track(h, 100, 60, 20000, 300);
  sector(5, h);
  EXPECT_EQ(run(0), 0);
  EXPECT_TRUE(printed(" no online results from pattrec")) << out;
  EXPECT_EQ(cjtm(), 0);
  // The same data with mode 1: OP runs and its track is converted.
  SetUp();
  sector(5, h);
  ASSERT_GT(run(1), 0);
  const int tm = cjtm();
  ASSERT_GT(tm, 0) << out;
  EXPECT_EQ(jc::word(tm, 1), 1) << out;
  const int tk = jc::link(tm, 1);
  ASSERT_GT(tk, 0);
  EXPECT_EQ(jc::nd(tk), 48);
  EXPECT_EQ(Q(tk + 1), 1.0f);
  EXPECT_EQ(Q(tk + 3), 4.0f);
  EXPECT_EQ(Q(tk + 4), 41.0f);
  EXPECT_EQ(Q(tk + 8), 211.0f);
  EXPECT_NEAR(Q(tk + 14), 0.0f, 1e-4);  // TANL: every z the same
  EXPECT_NEAR(Q(tk + 15), 50.0f, 0.1f);  // Z0
  EXPECT_GT(Q(tk + 39), 10.0f);          // a straight track: high pt
  EXPECT_EQ(std::fabs(Q(tk + 40)), 1.0f);
  // One block of sector 5, its 41 hit codes, the hit banks of sector 5.
  const int tl = jc::link(tk, 4), tp = jc::link(tk, 1);
  EXPECT_EQ(words(tl), std::vector<int32_t>({50001}));
  ASSERT_EQ(jc::nd(tp), 41);
  for (int k = 1; k <= 41; ++k) EXPECT_EQ(std::abs(IQ(tp + k)) / 10000, 5) << k;
  const int hs = jc::link(jc::link(jc::link(jc::link(rev(), 4), 2), 2), 5);
  ASSERT_GT(hs, 0);
  EXPECT_EQ(jc::word(hs, 1), 41);
  const int d = std::abs(IQ(tp + 1)) % 10000;
  EXPECT_EQ(IQ(jc::link(hs, 4) + d), 1);
  EXPECT_TRUE(std::isfinite(Q(jc::link(hs, 1) + d)));
  EXPECT_EQ(Q(jc::link(tk, 2) + 1), 1.0f);  // CJTE words 1 and 2
  EXPECT_EQ(Q(jc::link(tk, 2) + 2), 2.0f);
}

// A carried result whose record is unusable, or which has no records.
TEST_F(OpConvert, UnusableRecordsGiveShortTracks) {
  for (bool records : {true, false}) {
    SetUp();
    Hits h;
    track(h, 100, 60, 20000, 300);
    sector(5, h);
    // Online positions 1-41 are the sector's digits 1-41 (wire 60 upward).
    std::vector<int32_t> map(41);
    for (int k = 0; k < 41; ++k) map[k] = k + 1;
    const int pk = book_words("CJO4", jc::cjra(), 28, {}, 26);
    book_words("OPMP", pk, 5, map);
    book_words("OPTT", jc::link(jc::cjra(), 28), 25, {1, 1, 37, 1, 0, 41});
    if (records) book_words("OPPP", jc::link(jc::cjra(), 28), 26, {static_cast<int32_t>(32768u << 16), 0});
    // The sector's hit banks booked cleared beforehand: the conversion books
    // its item banks uncleared and writes only the digits it uses.
    const int cd = jc::link(rev(), 4);
    const int cj = jc::link(cd, 2) > 0 ? jc::link(cd, 2) : xtavo_test::book(cd, 2, "CJ  ", 6, 6);
    std::vector<int32_t> counts(25, 0);
    counts[4] = counts[24] = 41;
    const int ht = book_words("CJHT", cj, 2, counts, 24);
    const int hs0 = book_words("CJHS", ht, 5, {41, 0}, 4);
    IQ(hs0 - 5) = 5;
    const char* items[4] = {"CJHX", "CJHY", "CJHZ", "CJHU"};
    for (int k = 1; k <= 4; ++k) xtavo_test::book(hs0, k, items[k - 1], 0, 41);
    EXPECT_GT(run(0), 0);
    const int tm = cjtm();
    ASSERT_GT(tm, 0) << records;
    EXPECT_EQ(jc::word(tm, 1), 1);
    const int tk = jc::link(tm, 1);
    EXPECT_EQ(Q(tk + 1), 1.0f);
    EXPECT_EQ(Q(tk + 3), 4.0f);
    EXPECT_EQ(Q(tk + 4), 41.0f);
    EXPECT_EQ(Q(tk + 6), 41.0f);
    EXPECT_EQ(Q(tk + 8), 0.0f);
    EXPECT_EQ(Q(tk + 13), 1000.0f);
    EXPECT_EQ(jc::nd(jc::link(tk, 1)), 41);
    EXPECT_EQ(words(jc::link(tk, 4)), std::vector<int32_t>({50001}));
    // No coordinates written to the hit banks.
    const int hs = jc::link(jc::link(jc::link(jc::link(rev(), 4), 2), 2), 5);
    EXPECT_EQ(IQ(jc::link(hs, 4) + 1), 0);
  }
}

TEST_F(OpConvert, SkippedTracksLeaveNoNumberAndCjtmIsShrunk) {
  // Two OP tracks: one of two hit words (skipped), then one of 41.
  Hits h;
  track(h, 100, 60, 20000, 300);
  sector(5, h);
  std::vector<int32_t> map(41);
  for (int k = 0; k < 41; ++k) map[k] = k + 1;
  const int pk = book_words("CJO4", jc::cjra(), 28, {}, 26);
  book_words("OPMP", pk, 5, map);
  book_words("OPTT", jc::link(jc::cjra(), 28), 25, {2, 1, 37, 1, 0, 2, 1, 37, 1, 0, 41});
  book_words("OPPP", jc::link(jc::cjra(), 28), 26,
             {static_cast<int32_t>((32768u << 16) | 32768u), static_cast<int32_t>((2048u << 20) | (256u << 11) | 1024u),
              static_cast<int32_t>(32768u << 16), 0});
  ASSERT_GT(run(0), 0);
  const int tm = cjtm();
  ASSERT_GT(tm, 0);
  EXPECT_EQ(jc::nl(tm), 1);
  EXPECT_EQ(words(tm), std::vector<int32_t>({1, 1}));
  EXPECT_EQ(Q(jc::link(tm, 1) + 1), 2.0f);  // the OP track's number
}

// A carried result of one track with the given segments (sector 5 side 0
// unless given), usable middle-field parameters unless told.
class OpCarried : public OpConvert {
 protected:
  void carried(const std::vector<int32_t>& table, bool usable = true) {
    const int pk = book_words("CJO4", jc::cjra(), 28, {}, 26);
    std::vector<int32_t> map(60);
    for (int k = 0; k < 60; ++k) map[k] = k + 1;
    for (int s : {4, 5}) book_words("OPMP", jc::link(jc::cjra(), 28), s, map);
    (void)pk;
    book_words("OPTT", jc::link(jc::cjra(), 28), 25, table);
    const int32_t w1 = static_cast<int32_t>((32768u << 16) | (usable ? 32768u : 0u));
    const int32_t w2 = static_cast<int32_t>((2048u << 20) | (256u << 11) | 1024u);
    book_words("OPPP", jc::link(jc::cjra(), 28), 26, {w1, w2});
  }
};

TEST_F(OpCarried, ABlockOfOnePointFailsTheTrack) {
  Hits h;
  track(h, 100, 60, 20000, 300);
  sector(5, h);
  sector(4, {{50, {30000}}});
  // 20 hits of sector 5, then one hit of sector 4.
  carried({1, 2, 37, 1, 0, 20, 36, 1, 0, 1});
  ASSERT_GT(run(0), 0);
  const int tm = cjtm();
  ASSERT_GT(tm, 0);
  EXPECT_EQ(jc::word(tm, 1), 0);
  EXPECT_EQ(jc::nl(tm), 0);
}

TEST_F(OpCarried, AHitOnTheClockWireFailsTheTrackWithTheWarning) {
  Hits h;
  track(h, 100, 60, 20000, 300);
  h[160].push_back(25000);
  sector(5, h);
  // Digits 1-41 on wires 60-100, digit 42 on wire 160.
  carried({1, 1, 37, 1, 0, 42});
  ASSERT_GT(run(0), 0);
  EXPECT_EQ(jc::word(cjtm(), 1), 0);
  EXPECT_TRUE(printed("Illegal wire number found in sec.  5 wire       160")) << out;
}

TEST_F(OpCarried, LongTracksAreCutTo399HitsAnd48Blocks) {
  struct Case {
    std::vector<int32_t> table;
    int points, blocks;
  };
  // 500 hits alternating between sectors 4 and 5: one block each.
  std::vector<int32_t> alternate = {1, 50};
  for (int k = 0; k < 50; ++k) {
    const int32_t seg[4] = {k % 2 ? 36 : 37, 1 + k, 0, 1};
    alternate.insert(alternate.end(), seg, seg + 4);
  }
  const Case cases[] = {
      {{1, 1, 37, 1, 6, 0}, 0, 0},  // 6*64 + 0 = 384 hits, on 41 digits only: the rest skipped
      {alternate, 48, 48},
  };
  for (const Case& c : cases) {
    SetUp();
    Hits h4, h5;
    track(h5, 100, 41, 20000, 300);
    track(h4, 100, 41, 30000, 300);
    sector(5, h5);
    sector(4, h4);
    carried(c.table, false);
    ASSERT_GT(run(0), 0);
    const int tk = jc::link(cjtm(), 1);
    ASSERT_GT(tk, 0);
    if (c.blocks > 0) {
      EXPECT_EQ(jc::nd(jc::link(tk, 4)), c.blocks);
      EXPECT_EQ(Q(tk + 4), static_cast<float>(c.points));
    } else {
      EXPECT_EQ(Q(tk + 4), 60.0f);  // the digits there are: 60 of the 384 positions
    }
  }
}

TEST_F(OpConvert, AStraightTrackTakesTheSmallestCurvature) {
  Hits h;
  track(h, 100, 60, 20000, 300);
  sector(5, h);
  const int cjop = run(1);
  ASSERT_GT(cjop, 0);
  const int tk = jc::link(cjtm(), 1);
  ASSERT_GT(tk, 0);
  const float kappa = Q(jc::link(cjop, 3) + 5);
  if (std::fabs(kappa) <= 1e-8f) {
    EXPECT_EQ(kappa, 1e-8f);
    EXPECT_FLOAT_EQ(Q(tk + 39), 4.315f * 0.0001449f / 1e-8f);
  } else {
    EXPECT_FLOAT_EQ(Q(tk + 39), 4.315f * 0.0001449f / std::fabs(kappa));
  }
}

// Digits of a straight line through the chamber: for each sector and wire
// the drift time to the line, with the wire stagger telling the side.
Hits line_hits(int s, float x0, float y0, float phi) {
  Hits h;
  const float c = OPCROT.R(s), sn = OPCROT.R(24 + s), v = op::drift_scale();
  // The line in the sector's drift frame.
  const float px = c * x0 + sn * y0, py = -sn * x0 + c * y0;
  const float dx = c * std::cos(phi) + sn * std::sin(phi), dy = -sn * std::cos(phi) + c * std::sin(phi);
  for (int w = 1; w <= 159; ++w) {
    const float X = op::wire_x(w), Y = op::wire_y(w);
    if (std::fabs(dx) < 1e-6f) continue;
    const float y = py + (X - px) / dx * dy;
    const float d = y - Y;
    if (std::fabs(d) > 0.13f * X || std::fabs(d) < 0.05f) continue;
    const int stagger = d < 0 ? ((w % 2) ? 100 : -100) : ((w % 2) ? -100 : 100);
    h[w].push_back(static_cast<int>(std::fabs(d) / v) + stagger);
  }
  return h;
}

TEST_F(OpEvent, ATrackAcrossTwoSectorsIsJoined) {
  // A straight line passing 30 cm from the origin, crossing from sector 2
  // into sector 1.
  const float phi = 0.33f, d0 = 30.0f;
  const float x0 = d0 * std::sin(phi), y0 = -d0 * std::cos(phi);
  // It crosses the wire plane in sector 1 and in sector 24 (four elements,
  // two in each sector, on either side) and the sector boundary between.
  int pieces = 0, digits = 0;
  for (int s : {1, 2, 3, 24}) {
    const Hits h = line_hits(s, x0, y0, phi);
    if (h.size() >= 10) {
      sector(s, h);
      ++pieces;
      digits += static_cast<int>(h.size());
    }
  }
  ASSERT_EQ(pieces, 2);
  const int cjop = run(2);
  ASSERT_GT(cjop, 0);
  EXPECT_EQ(jc::word(cjop, 1), 1) << "tracks " << jc::word(cjop, 1) << " " << jc::word(cjop, 2) << " "
                                 << jc::word(cjop, 3);
  // All hits but the few the chain ends leave out.
  EXPECT_LE(jc::word(cjop, 2), digits);
  EXPECT_GE(jc::word(cjop, 2), digits - 4);
  // Hit words of both sectors, each sector's in one run.
  const int h4 = jc::link(cjop, 2);
  int changes = 0;
  for (int k = 2; k <= jc::nd(h4); ++k)
    changes += ((IQ(h4 + k) >> 3) & 31) != ((IQ(h4 + k - 1) >> 3) & 31);
  EXPECT_EQ(changes, 1);
  EXPECT_EQ(Q(jc::link(cjop, 3) + 18), 0.0f);
}

}  // namespace
