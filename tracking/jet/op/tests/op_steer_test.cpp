// OP's run set-up, its steering modes and the bunchlet choice.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "tracking/jet/op/detail/op.hpp"
#include "tracking/jet/op/op.hpp"
#include "tracking/jet/jc/tests/jc_fixture.hpp"

namespace {

using xtavo_test::book_words;

class OpTest : public jct::JcTest {
 protected:
  void SetUp() override {
    JcTest::SetUp();
    op::reset_first_calls();
    int iret = 0;
    OPPIN4(iret);  // the cards declared in the fresh job
    op::card_defaults();
  }
  static void simulated() { CRO.I(cro::header(hword::kExpt)) = 1500; }
  static void real_data() { CRO.I(cro::header(hword::kExpt)) = 5; }
  // The event's digit tree with a CJRA of 30 links; returns CJRA.
  static int raw_tree() {
    const int da = book_da();
    const int ra = book_words("CJRA", da, 2, std::vector<int32_t>(10, 0), 30);
    book_words("CJDG", ra, 3, std::vector<int32_t>(4, 0), 24);
    return jc::link(jc::da(), 2);
  }
};

// The calibration path RCO -> DAC -> CJCT -> CJSR -> CJSW -> sector banks ->
// their link 10; a stage of 0 leaves the tree at that depth.
void book_calibration(int stages, int missing_sector = 0) {
  using jct::JcTest;
  if (RCLINK.I(lk::kRCO) <= 0 && stages >= 1)
    MZBOOK(ixcons(), RCLINK.I(lk::kRCO), RCLINK.I(lk::kRCO), 1, "RCO", 10, 10, 10, 2, 0);
  if (stages < 2) return;
  int l = JcTest::book_constants(RCLINK.I(lk::kRCO), 3, "DAC", std::vector<int32_t>(4, 0), 4);
  if (stages < 3) return;
  l = JcTest::book_constants(l, 2, "CJCT", std::vector<int32_t>(4, 0), 4);
  if (stages < 4) return;
  l = JcTest::book_constants(l, 1, "CJSR", std::vector<int32_t>(4, 0), 4);
  if (stages < 5) return;
  l = JcTest::book_constants(l, 1, "CJSW", std::vector<int32_t>(4, 0), 24);
  if (stages < 6) return;
  for (int s = 1; s <= 24; ++s) {
    if (s == missing_sector) continue;
    // Bookings may move the banks: the path is walked again each time.
    const int sw = jc::link(jc::link(jc::link(jc::link(RCLINK.I(lk::kRCO), 3), 2), 1), 1);
    const int ls = JcTest::book_constants(sw, s, "CJSC", std::vector<int32_t>(4, 0), 12);
    if (stages < 7) continue;
    std::vector<int32_t> w(100, 0);
    auto r = [&w](int k, float v) { w[k - 1] = fortran::as_int(v); };
    r(1, 0.01f * s);
    r(2, 0.02f * s);
    r(4, 0.04f * s);
    r(42, 0.0053f + 0.0001f * s);
    r(44, 0.30f + 0.001f * s);
    r(94, 0.0053f * 3);
    r(95, 0.0053f * 5);
    w[11] = 1200 + s;
    w[12] = 1300 + s;
    JcTest::book_constants(ls, 10, "CJSV", w);
  }
}

TEST_F(OpTest, SimulatedDataTakeTheFixedGeometry) {
  simulated();
  OPCROD.I(opc::kCloseGap) = 4100;   // a card on the words of the search...
  OPCROD.I(opc::kTripleWindow) = 12345;  // ...and on a word the set-up replaces
  OPPCL4();
  EXPECT_TRUE(printed(" Monte Carlo data assumed in OP")) << out;
  const float v = 5.3e-05f, al = 0.3492404f;
  EXPECT_FLOAT_EQ(OPCVXY.R(163), v);
  EXPECT_FLOAT_EQ(OPCVXY.R(164), -v * std::sin(al));
  EXPECT_FLOAT_EQ(OPCVXY.R(165), v * std::cos(al));
  EXPECT_NEAR(std::atan2(OPCROT.R(50), OPCROT.R(49)), al, 1e-6);
  EXPECT_FLOAT_EQ(OPCVXY.R(2), 25.5f);
  EXPECT_FLOAT_EQ(OPCVXY.R(161), 184.5f);
  EXPECT_NEAR(OPCCAT.R(9), std::cos(0.48013997f) / std::cos(0.2183408f), 1e-6);
  // Sector 1 at alpha + 7.5 degrees, sector 13 half a turn further.
  EXPECT_NEAR(std::atan2(OPCROT.R(25), OPCROT.R(1)), al + 0.1308997f, 1e-5);
  EXPECT_NEAR(OPCROT.R(13), -OPCROT.R(1), 1e-5);
  EXPECT_EQ(OPCROD.I(opc::kCloseGap), 4100);
  const int rod[7] = {40000, 6000, 1500, 8000, 3000, 20, 23};
  for (int k = 0; k < 7; ++k) EXPECT_EQ(OPCROD.I(4 + k), rod[k]) << k;
  EXPECT_FLOAT_EQ(OPCROD.R(opc::kCurveScale), 1.6e9f);
  EXPECT_EQ(OPWI04.I(56), static_cast<int>(0.5f / v));
  for (int k = 57; k <= 106; ++k) EXPECT_EQ(OPWI04.I(k), 0) << k;
  // Four bunchlets 25000 apart, the window beyond the last by half a step.
  for (int k = 1; k <= 4; ++k) EXPECT_FLOAT_EQ(OPSUBB.R(2 + k), (k - 1) * 25000.0f * v);
  EXPECT_FLOAT_EQ(OPSUBB.R(opc::kHalfDist), 12500.0f * v);
  EXPECT_FLOAT_EQ(OPSUBB.R(opc::kWindow + 3), 3 * 25000.0f * v + 12500.0f * v);
  EXPECT_FLOAT_EQ(OPSUBB.R(opc::kWindow + 1), -OPSUBB.R(opc::kWindow + 3));
}

TEST_F(OpTest, DriftFrameTablesHoldTheWirePositionsAndRunningSums) {
  simulated();
  OPPCL4();
  const float vx = OPCVXY.R(164), vy = OPCVXY.R(165), vv = std::sqrt(vx * vx + vy * vy);
  for (int w : {1, 80, 159}) {
    const float x = (25.5f + (w - 1)) * std::fabs(vy) / vv;
    EXPECT_FLOAT_EQ(op::wire_x(w), x) << w;
    EXPECT_FLOAT_EQ(op::wire_y(w), x * vx / vy) << w;
  }
  EXPECT_FLOAT_EQ(OPSUXX.R(2241), vv);
  // Visiting the wires around the middle one: after all 158 the sums of
  // d, d^3 vanish by symmetry, S0 counts the wires, S2 = 2 sum k^2 cos^2.
  EXPECT_DOUBLE_EQ(OPSUXX.D(1), 1.0);
  EXPECT_DOUBLE_EQ(OPSUXX.D(2 * 159 - 1), 159.0);
  EXPECT_NEAR(OPSUXX.D(320 + 2 * 159 - 1), 0.0, 1e-2);
  const double c = std::fabs(vy) / vv;
  EXPECT_NEAR(OPSUXX.D(640 + 2 * 159 - 1), 2 * c * c * 79 * 80 * 159 / 6.0, 1.0);
  // The first wire visited is the one outside the middle: d = -c.
  EXPECT_NEAR(OPSUXX.D(320 + 3), -c, 1e-4);
  // A drift along x leaves the tables alone.
  int ierr = 0;
  const float before = OPSUXX.R(1921);
  OPODX4(159, 30.0f, 1.0f, 1.0f, 0.0f, 1.0f, ierr);
  EXPECT_EQ(ierr, 8);
  EXPECT_EQ(OPSUXX.R(1921), before);
  OPODX4(161, 30.0f, 1.0f, 0.5f, 1.0f, 1.0f, ierr);
  EXPECT_EQ(ierr, 4);
  EXPECT_EQ(OPSUXX.R(1921), before);
}

TEST_F(OpTest, RealDataConstantsComeFromTheCalibrationStructure) {
  real_data();
  book_calibration(7);
  OPPCL4();
  EXPECT_FALSE(printed("no constants")) << out;
  for (int s : {1, 13, 24}) {
    EXPECT_FLOAT_EQ(OPCT0G.R(74 + s), 0.01f * s * 100.0f) << s;   // a
    EXPECT_FLOAT_EQ(OPCT0G.R(24 + s), 0.04f * s * 100.0f) << s;   // c
    EXPECT_FLOAT_EQ(OPCT0G.R(50 + s), 0.02f * s * 100.0f) << s;   // b
    EXPECT_FLOAT_EQ(OPCT0G.R(98 + s), (0.0053f + 0.0001f * s) * 0.01f) << s;
    EXPECT_FLOAT_EQ(OPCT0G.R(122 + s), 0.30f + 0.001f * s) << s;
    EXPECT_FLOAT_EQ(OPWI04.R(56 + s), OPCT0G.R(50 + s)) << s;
    EXPECT_FLOAT_EQ(OPWI04.R(80 + s), OPCT0G.R(24 + s)) << s;
  }
  const float w42 = 0.0053f + 0.0005f;
  EXPECT_NEAR(OPCT0G.R(opc::kRatio5), 0.0053f * 3 / w42 * 100.0f, 1e-3);
  EXPECT_NEAR(OPCT0G.R(opc::kRatio5 + 1), 0.0053f * 5 / w42 * 100.0f, 1e-3);
  EXPECT_EQ(OPCT0G.I(opc::kSector5), 1205);
  EXPECT_EQ(OPCT0G.I(opc::kSector5 + 1), 1305);
  // The geometry from sector 13.
  const float v = (0.0053f + 0.0013f) * 0.01f;
  EXPECT_FLOAT_EQ(OPCVXY.R(163), v);
  EXPECT_NEAR(std::atan2(OPCROT.R(50), OPCROT.R(49)), 0.313f, 1e-5);
}

TEST_F(OpTest, MissingCalibrationBanksAreFatalWithTheirOwnText) {
  struct Case {
    int stages, missing_sector, code;
    const char* text;
  };
  const Case cases[] = {
      {0, 0, 1, " no constants for CJ  1"}, {1, 0, 2, " no constants for CJ 2 "},
      {2, 0, 3, " no constants for CJ 3 "}, {3, 0, 7, " NO CONSTANTS FOR CJ  7"},
      {4, 0, 4, " no constants for CJ  4"}, {7, 9, 5, " no constants for CJ 5 "},
      {6, 0, 6, " no constants for CJ  6 "},
  };
  for (const Case& c : cases) {
    SetUp();
    // No constants tree: the fresh job's start-up booked one.
    xtavo_test::reset_io_job(xtavo_test::IoReset{.event = true, .constants = true, .cards = false});
    real_data();
    book_calibration(c.stages, c.missing_sector);
    float a[24], cc[24], g[2], b[24], v[24], al[24];
    int32_t i1 = 0, i2 = 0;
    int istat = 0;
    // During event processing a fatal message skips the event.
    const int phase = ZSTATE.I(zstate::NQPHAS);
    ZSTATE.I(zstate::NQPHAS) = 1;
    EXPECT_THROW(OPFCD4(a, cc, g, b, v, al, i1, i2, istat), zebra::Recovery) << c.text;
    ZSTATE.I(zstate::NQPHAS) = phase;
    EXPECT_EQ(istat, 8) << c.text;
    EXPECT_TRUE(printed(" OPFCD4-   " + std::to_string(c.code) + "- F")) << c.text << "\n" << out;
    // The printed line ends at the text's last non-blank.
    std::string text = c.text;
    while (text.back() == ' ') text.pop_back();
    EXPECT_TRUE(printed(text)) << c.text << "\n" << out;
  }
}

// An event with digits in no sector.
TEST_F(OpTest, SteeringModesOnAnEventWithoutCarriedResult) {
  struct Case {
    int mode;
    const char* told;
    bool result;  // CJOP present after the event
    const char* also;
  };
  const Case cases[] = {
      {0, " Online pattern recognition default mode  0 set", false, " no online results from pattrec"},
      {5, " Online pattern recognition default mode  0 set", false, " no online results from pattrec"},
      {1, " Online pattern recognition mode 1 was choosen", true, nullptr},
      {2, " Online pattern recognition mode 2 was choosen", true, nullptr},
      {3, " Online pattern recognition mode 3 was choosen", true, " returning from OPTCJ4"},
      {7, " Online pattern recognition expert mode 7 !!!!", true, nullptr},
  };
  for (const Case& c : cases) {
    SetUp();
    simulated();
    const int ra = raw_tree();
    (void)ra;
    OPSTEE.I(opc::kSteerMode) = c.mode;
    int iret = 0;
    for (int ev = 0; ev < 2; ++ev) OPFCRO(iret);
    EXPECT_EQ(iret, 1);
    EXPECT_EQ(count_lines("OPPCL4 called for first event"), 1) << c.mode;
    EXPECT_EQ(count_lines(c.told), 1) << c.mode << "\n" << out;
    if (c.also) {
      EXPECT_EQ(count_lines(c.also), 2) << c.mode << "\n" << out;
    }
    int32_t lop = 0;
    OPFON4(lop);
    EXPECT_EQ(lop > 0, c.result) << c.mode;
    if (lop > 0) {
      // No element anywhere: three zero words and no sub-banks.
      EXPECT_EQ(words(lop), std::vector<int32_t>({0, 0, 0})) << c.mode;
      for (int j = 1; j <= 3; ++j) EXPECT_EQ(jc::link(lop, j), 0) << c.mode;
      EXPECT_EQ(name(LQ(lop + 1)), c.mode == 7 ? "EVNT" : "CJPE") << c.mode;
    }
  }
}

TEST_F(OpTest, RunningAgainDropsTheCarriedResultAndTheOldCjpe) {
  simulated();
  const int ra = raw_tree();
  book_words("CJO4", ra, 28, {1}, 26);
  book_words("CJPE", ra, 8, std::vector<int32_t>(25, 7), 25);
  OPSTEE.I(opc::kSteerMode) = 2;
  int iret = 0;
  OPFCRO(iret);
  const int cjra = jc::link(jc::da(), 2);
  EXPECT_EQ(jc::link(cjra, 28), 0);
  const int cjpe = jc::link(cjra, 8);
  ASSERT_GT(cjpe, 0);
  EXPECT_EQ(jc::word(cjpe, 1), 0);  // a fresh, cleared CJPE
  EXPECT_GT(jc::link(cjpe, 25), 0);
}

TEST_F(OpTest, TimeOffsetsShiftTheEventsDriftTimesInPlace) {
  simulated();
  raw_tree();
  // Sector 3 with three digits.
  const int cjdg = jc::cjdg();
  const int cjds = book_words("CJDS", cjdg, 3, {3}, 8);
  const std::vector<std::vector<int32_t>> items = {std::vector<int32_t>(160, 0), std::vector<int32_t>(160, 0),
                                                   {1, 1, 1}, {1000, 2000, 3000}, {0, 0, 0}, {0, 0, 0},
                                                   {0, 0, 0}, {0, 0, 0}};
  const char* names[8] = {"CJDW", "CJDC", "CJDN", "CJDT", "CJDZ", "CJDQ", "CJDF", "CJDP"};
  for (int k = 0; k < 8; ++k) book_words(names[k], cjds, k + 1, items[k]);
  OPCQUA.I(opc::kT0Switch) = 1;
  OPCT0G.I(opc::kT0 + 2) = 250;
  OPSTEE.I(opc::kSteerMode) = 2;
  int iret = 0;
  OPFCRO(iret);
  EXPECT_EQ(words(jc::link(jc::link(jc::cjdg(), 3), 4)), std::vector<int32_t>({1250, 2250, 3250}));
}

TEST(OpCuts, CutSetsAreCopiedIntoForce) {
  op::card_defaults();
  OPSETC(2);
  EXPECT_EQ(OPCCUT.I(opc::kCutSet), 2);
  EXPECT_FLOAT_EQ(OPCCUT.R(opc::kChiNow), 1200.0f);
  EXPECT_FLOAT_EQ(OPCCUT.R(opc::kChiNow + 8), 0.001f);
  OPSETC(1);
  EXPECT_FLOAT_EQ(OPCCUT.R(opc::kChiNow), 400.0f);
  EXPECT_FLOAT_EQ(OPCCUT.R(opc::kChiNow + 7), 0.0002f);
  OPSETC(3);
  EXPECT_EQ(OPCCUT.I(opc::kCutSet), 1);
  for (int k = 22; k <= 30; ++k) EXPECT_EQ(OPCCUT.R(k), 0.0f);
}

// Elements pointing at the origin, shifted by a bunchlet offset.
class OpBunchlets : public OpTest {
 protected:
  // Books OPTP and the flag words for the elements of one sector, each
  // element on bunchlet k (side bit clear); returns (OPTP, flag index).
  std::pair<int, int> sector(const std::vector<int>& bunchlets) {
    const int ne = static_cast<int>(bunchlets.size());
    std::vector<int32_t> rec(40 * ne, 0);
    const float ta = OPCROT.R(50) / OPCROT.R(49);
    for (int j = 0; j < ne; ++j) {
      const float ok = OPSUBB.R(2 + bunchlets[j]);
      const float x0 = 100.0f, y0 = -x0 * ta - ok;
      const float n = std::sqrt(x0 * x0 + x0 * ta * x0 * ta);
      const float r[5] = {x0, y0, x0 / n, -x0 * ta / n, 0.0f};
      for (int k = 0; k < 5; ++k) rec[20 * j + k] = fortran::as_int(r[k]);
    }
    const int optp = book_words("OPTP", rev(), 1, rec, 0, {.iod = 3});
    const int opfc = book_words("OPFC", rev(), 2, std::vector<int32_t>(3 * ne, 0));
    return {optp, opfc + 1 + 2 * ne};
  }
};

TEST_F(OpBunchlets, EqualCountsTakeTheLowerBunchletAndMoreCountsWin) {
  simulated();
  OPPCL4();
  struct Case {
    std::vector<int> on;
    int best, total;
  };
  const Case cases[] = {{{1, 2}, 1, 2}, {{2, 1}, 1, 2}, {{1, 2, 2}, 2, 3}, {{}, 0, 0}};
  for (const Case& c : cases) {
    int32_t ltp[24] = {}, ifc[24] = {};
    if (!c.on.empty()) {
      auto [optp, flags] = sector(c.on);
      ltp[4] = optp;
      ifc[4] = flags;
    }
    int ibest = -1, ntot = -1;
    float offset = -1.0f;
    const float y0 = ltp[4] > 0 ? Q(ltp[4] + 2) : 0.0f;
    OPTRAI(ltp, ifc, ibest, offset, ntot);
    EXPECT_EQ(ibest, c.best);
    EXPECT_EQ(ntot, c.total);
    if (c.best > 0) {
      EXPECT_FLOAT_EQ(offset, OPSUBB.R(2 + c.best));
      EXPECT_FLOAT_EQ(Q(ltp[4] + 2), y0 + offset);  // side bit clear: y0 + offset
    } else {
      EXPECT_EQ(offset, 0.0f);
    }
  }
}

}  // namespace
