// Recalibration of digits: the decision, the transformation between two
// calibrations against a hand computation, the tail treatment and the
// per-end words.
#include <gtest/gtest.h>

#include <bit>
#include <string>
#include <vector>

#include "calib/qo/qo.hpp"
#include "fortran/units.hpp"
#include "testing/calib_db.hpp"
#include "testing/scratch.hpp"
#include "tracking/jet/jc/detail/jc.hpp"
#include "tracking/jet/jc/tests/jc_fixture.hpp"
#include "zebra/rz.hpp"

namespace {

using xtavo_test::book_words;

class JcRecalTest : public jct::JcTest {
 protected:
  void SetUp() override {
    JcTest::SetUp();
    jc::reset_pre();
    jc::reset_rec();
    jc::reset_noise();
    JCRDRC();
    for (int k = 1; k <= 447; ++k) CALKCJ.I(k) = CALOCJ.I(k) = 0;
    JCDSTR.I(jcdstr::kRefSamples) = 20, JCDSTR.I(jcdstr::kTailLimit) = 80, JCDSTR.I(jcdstr::kPedNegate) = 0;
    JCDSTR.R(jcdstr::kNoiseCut) = 0.0f;
    RCHTOP[2] = "    ";
    CRO.I(cro::kExperiment) = 5, CRO.I(cro::kRun) = 5000, CRO.I(cro::kEvent) = 1;
  }
  void TearDown() override {
    RCHTOP[2] = "    ";
    JcTest::TearDown();
  }
  static int32_t real(float f) { return std::bit_cast<int32_t>(f); }
  static std::vector<int32_t> wires(float v) { return std::vector<int32_t>(160, real(v)); }
  // The current structure under DAC and an old one at link 8 of its top,
  // both empty, with the link blocks filled.
  static void structures() {
    book_cdc();
    RCLINK.I(lk::kDAC) = book_constants(RCLINK.I(lk::kRCO), 3, "DAC", std::vector<int32_t>(23, 0), 23);
    int32_t none = 0;
    JCOC2N(none, 0);
    JCCSLM();
    int32_t top = CALKCJ.I(1);
    JCOC2N(top, 8);
    JCCSLM();
    int e = 0;
    JCOLCA(e);
  }
  // Per-wire constants of sector s in the structure whose CJSC is csc, a
  // word of a link area: the bookings may move the banks.
  static void constants(const int32_t& csc, float p1, float p2, float o1, float o2, float g, float l, float t0) {
    const float v[5] = {p1, p2, o1, o2, g};
    for (int j = 1; j <= 5; ++j) book_constants(csc, j, "CJW ", wires(v[j - 1]));
    book_constants(csc, 8, "CJL ", wires(l));
    std::vector<int32_t> drift(100, 0);
    drift[0] = real(t0);
    book_constants(csc, 10, "CJDR", drift);
  }
  // The shape K(k) = 500 k up to 20 samples, then 10000, under CJOC.
  static void shape(const int32_t& oc) {
    book_constants(oc, 3, "CJCA", {0}, 1);
    book_constants(jc::link(oc, 3), 1, "CJCB", {0}, 1);
    std::vector<int32_t> v(80);
    for (int k = 1; k <= 80; ++k) v[k - 1] = real(k <= 20 ? 5.0f * k : 100.0f);
    book_constants(jc::link(jc::link(oc, 3), 1), 1, "CJCV", v);
  }
  // Sector s with digits (wire, time, dt, q, z, flag) and all item banks.
  static void digits(int s, const std::vector<std::vector<int32_t>>& d) {
    const int dg = jc::cjdg() > 0 ? jc::cjdg() : book_digit_tree();
    const int n = static_cast<int>(d.size());
    const int sb = book_words("CJDS", dg, s, {n}, 14);
    std::vector<int32_t> w(160, 0), c(160, 0);
    for (int i = 0; i < n; ++i) {
      if (c[d[i][0] - 1] == 0) w[d[i][0] - 1] = i;
      ++c[d[i][0] - 1];
    }
    book_words("CJDW", sb, 1, w);
    book_words("CJDC", sb, 2, c);
    const int col[5] = {0, 1, 4, 3, 5};  // wire, time, z, q, flag
    for (int j = 3; j <= 7; ++j) {
      std::vector<int32_t> v;
      for (const auto& x : d) v.push_back(x[col[j - 3]]);
      book_words("CJDI", jc::sector_bank(s), j, v);
    }
    std::vector<int32_t> dt;
    for (const auto& x : d) dt.push_back(x[2]);
    for (int j = 9; j <= 12; ++j) book_words("CJDE", jc::sector_bank(s), j, std::vector<int32_t>(n, 0));
    book_words("CJDX", jc::sector_bank(s), 13, dt);
  }
  static std::vector<int32_t> item(int s, int j) { return words(jc::item(s, j)); }
};

TEST_F(JcRecalTest, TransformationMatchesAHandComputation) {
  set_event(5, 5000);
  structures();
  constants(CALKCJ.I(3 + 2), 1.5f, 2.0f, 1.0f, 0.0f, 1.25f, 100.0f, 0.0f);
  constants(CALOCJ.I(3 + 2), 1.0f, 2.0f, 0.0f, 0.0f, 1.0f, 100.0f, 0.0f);
  shape(CALKCJ.I(366));
  shape(CALOCJ.I(366));
  digits(2, {{10, 50000, 400, 1000, 0, 0},           // both ends
             {20, 60000, 0, 800, 0, 1 << 15},        // end 1 only: bit 16
             {30, 70000, 0, 700, 0, 1 << 12}});      // end-1 amplitude zero: bit 13
  int e = 0;
  JCOLCA(e);
  ASSERT_EQ(e, 0);
  int ierr = -1;
  JCRECA(2, ierr);
  ASSERT_EQ(ierr, 0) << out;
  // Digit 1: ends 49800, 50200 at amplitudes 500 and 500; the end-1 time
  // moves by -100, the pedestal sums by -10 at end 1, the gain 1.25 at end 2.
  EXPECT_EQ(item(2, 9)[0], 49700);
  EXPECT_EQ(item(2, 10)[0], 50200);
  EXPECT_EQ(item(2, 11)[0], 49000);
  EXPECT_EQ(item(2, 12)[0], 62500);
  EXPECT_EQ(item(2, 4)[0], 49950);
  EXPECT_EQ(item(2, 13)[0], 500);
  EXPECT_EQ(item(2, 6)[0], 1115);
  EXPECT_EQ(item(2, 5)[0], 121);  // 1000 x 135 / 1115
  // Digit 2: end 2 takes the end-1 time, the difference is 100 T0 - t1.
  EXPECT_EQ(item(2, 9)[1], 59900);
  EXPECT_EQ(item(2, 10)[1], 59900);
  EXPECT_EQ(item(2, 13)[1], -59900);
  // Digit 3: no end-1 amplitude: z at the end-1 side.
  EXPECT_EQ(item(2, 5)[2], 2500);
  EXPECT_EQ(item(2, 11)[2], 0);
  EXPECT_TRUE(printed("online action for onl.ped. is confirmed offline")) << out;
  EXPECT_TRUE(printed(" ISTR10=  0 IDST14=  0"));
}

TEST_F(JcRecalTest, TailsOfEarlierDigitsAreSubtracted) {
  set_event(5, 5000);
  structures();
  shape(CALKCJ.I(366));
  JCCSLM();
  // Two digits on wire 7, the second 3 samples later; a third whose
  // amplitude falls below 50 after the subtraction.
  digits(4, {{7, 10000, 0, 0, 0, 0}, {7, 13000, 0, 0, 0, 0}, {9, 10000, 0, 0, 0, 0}, {9, 13000, 0, 0, 0, 0}});
  const int32_t t[4] = {10000, 13000, 10000, 13000}, a[4] = {10000, 9000, 100, 90};
  for (int j = 0; j < 4; ++j) {
    IQ(jc::item(4, 9) + j + 1) = IQ(jc::item(4, 10) + j + 1) = t[j];
    IQ(jc::item(4, 11) + j + 1) = IQ(jc::item(4, 12) + j + 1) = a[j];
  }
  int ierr = -1;
  JCRETA(4, ierr);
  ASSERT_EQ(ierr, 0);
  const int64_t tail = (10000 - 1500) * 10000 / 10000;  // (K(23) - K(3)) A1 / K(20)
  EXPECT_EQ(item(4, 11)[0], 10000);
  EXPECT_EQ(item(4, 11)[1], 9000 - tail);
  EXPECT_EQ(item(4, 12)[1], 9000 - tail);
  EXPECT_EQ(item(4, 11)[3], 0);  // 90 - 85 is below 50
  EXPECT_TRUE(jc::bit(item(4, 7)[3], 13));
  EXPECT_TRUE(jc::bit(item(4, 7)[3], 12));
  const int32_t st = jc::status_word();
  EXPECT_EQ(jc::bits(st, 1, 5), 20);
  EXPECT_EQ(jc::bits(st, 6, 7), 80);
  EXPECT_TRUE(jc::bit(st, 14) && jc::bit(st, 16));
}

TEST_F(JcRecalTest, DecisionOutcomesBeforeTheDatabase) {
  struct Case {
    const char* what;
    const char* top;
    bool digits;
    int run, date, iflag;
    const char* text;
  };
  const Case cases[] = {
      {"blank top", "    ", true, 5000, 0, -7, nullptr},
      {"no digits", "CJDB", false, 5000, 0, 5, "No CJ digits for this event"},
      {"old type", "CJDB", true, 1399, 0, 1, "Old type data-- NO digits recalibration done"},
      {"future", "CJDB", true, 5000, 990101, 4, "Invalid date/time in header found, abort recal. :"},
  };
  for (const Case& c : cases) {
    TearDown();
    SetUp();
    set_event(5, c.run);
    if (c.digits) digits(1, {{5, 1000, 0, 100, 0, 0}});
    if (c.date) {
      int32_t dg = jc::cjdg();
      jc::at_least_words(dg, 3);
      IQ(jc::cjdg() + 1) = 20991231, IQ(jc::cjdg() + 2) = 1200;
    }
    RCHTOP[2] = c.top;
    int iflag = -7;
    JCDICA(iflag);
    EXPECT_EQ(iflag, c.iflag) << c.what;
    if (c.text) {
      EXPECT_TRUE(printed(c.text)) << c.what << "\n" << out;
    } else {
      EXPECT_FALSE(printed("JCDICA")) << c.what;
    }
  }
}

TEST_F(JcRecalTest, PerEndWordsFromCalibratedDigits) {
  set_event(5, 5000);
  structures();
  constants(CALKCJ.I(3 + 1), 0.0f, 0.0f, 2.0f, 1.0f, 2.0f, 100.0f, 1.0f);
  JCCSLM();
  digits(1, {{10, 50000, 400, 1000, 0, 0}, {11, 50000, 0, 500, 0, 1 << 15}, {12, 40000, 0, 600, 0, 1 << 12}});
  int ierr = -1;
  JCDECA(ierr);
  EXPECT_EQ(ierr, 0);
  EXPECT_EQ(item(1, 9)[0], 100 + 49800);
  EXPECT_EQ(item(1, 10)[0], 0 + 50200);
  EXPECT_EQ(item(1, 11)[0], 500);
  EXPECT_EQ(item(1, 12)[0], 250);  // (Q/2) / G
  EXPECT_EQ(item(1, 9)[1], 50100);
  EXPECT_EQ(item(1, 10)[1], 0);
  EXPECT_EQ(item(1, 11)[2], 0);
  EXPECT_EQ(item(1, 12)[2], 300);  // Q / G
  EXPECT_TRUE(printed("CJDX bank present  ==> H/S time CJ decalibration"));
}

// A calibration database holding two calibrations of the runs from 1000
// on, the older one entered in 1995 (word 9 of its top = 111), the newer in
// 2000; the partial records (whole structures) entered in 1990.
class JcRecalDbTest : public JcRecalTest {
 protected:
  static constexpr int kLun = 24;
  void SetUp() override {
    JcRecalTest::SetUp();
    book_cdc();
    JCSPOV.clear();
    QOEND(" ", "AW");
    for (int k = 1; k <= 7; ++k) QOFLAG.I(k) = 0;
    int32_t old = jc::link(RCLINK.I(lk::kRCO), 3);
    if (old > 0) MZDROP(ixstor(), old, " ");
    RCLINK.I(lk::kDAC) = book_constants(RCLINK.I(lk::kRCO), 3, "DAC", std::vector<int32_t>(23, 0), 23);
    ASSERT_TRUE(xtavo_test::make_calib_db(kLun, scratch_.path("recal.rz"), "CJDB", {.comment = "JC"}));
    const char* paths[3] = {"//CJDB/CJOF/CJ01", "//CJDB/CJOF/CJ02", "//CJDB/CJSV/CJSV"};
    for (const char* p : paths) QOADR(p, " ");
    if (bare_old_) {
      book_constants(RCLINK.I(lk::kDAC), 2, "CJCT", {0, 0, 0, 0, 300, 0, 0, 0, 111, 0}, 8);
    } else {
      full(111);
    }
    store(paths[0], 19950101);
    full(0);
    store(paths[0], 20000101);
    full(0);  // the partial records carry their pieces in a whole structure
    store(paths[1], 19900101);
    full(0);
    store(paths[2], 19900101);
    RCHTOP[2] = "CJDB";
    QVCEXP[5] = "CJDB";
    CRO.I(cro::kExperiment) = 5, CRO.I(cro::kRun) = 5000, CRO.I(cro::kEvent) = 1;
    set_event(5, 5000);
    QOFLAG.I(qoflag::kRefresh) = 1;
    JCCALR();
    jc::reset_rec();
  }
  void TearDown() override {
    QOEND(" ", "AW");
    RZCLOS(" ", "A");
    fortran::uclose(kLun);
    QVCEXP[5] = "";
    JcRecalTest::TearDown();
  }
  static void full(int tag) {
    int32_t none = 0;
    JCOC2N(none, 0);
    IQ(jc::link(RCLINK.I(lk::kDAC), 2) + 9) = tag;
    JCCSLM();
    shape(CALKCJ.I(366));
  }
  void store(const char* path, int date) {
    int32_t stamp = 0;
    int t = 1200;
    QODATE(stamp, date, t, 3);
    int32_t keys[9] = {5, 1000, 1, 0, 0, 0, 0, stamp, 0};
    QOPUT(ixcons(), jc::link(RCLINK.I(lk::kDAC), 2), path, keys, "NT");
    ASSERT_EQ(QOFLAG.I(qoflag::kError), 0) << path;
    int32_t l = jc::link(RCLINK.I(lk::kDAC), 2);
    MZDROP(ixstor(), l, "L");
  }
  // The digits' calibration date in CJDG words 1-2 and one digit.
  static void digits_of(int date) {
    digits(1, {{10, 50000, 400, 1000, 0, 0}});
    int32_t dg = jc::cjdg();
    jc::at_least_words(dg, 3);
    IQ(jc::cjdg() + 1) = date, IQ(jc::cjdg() + 2) = 1200;
  }
  xtavo_test::ScratchDir scratch_;
  bool bare_old_ = false;  // the older record without its holders
};

TEST_F(JcRecalDbTest, AFailedRecalibrationLoadsTheOldCalibrationAgain) {
  TearDown();
  bare_old_ = true;
  SetUp();
  for (int event = 1; event <= 2; ++event) {
    out.clear();
    digits_of(970101);
    int iflag = -1;
    JCDICA(iflag);
    EXPECT_EQ(iflag, 3) << out;
    EXPECT_TRUE(printed("Recalibration failed, error=  1")) << out;
    EXPECT_TRUE(printed("Read old CJDB, ROLD =")) << event << out;
    EXPECT_EQ(IQ(jc::cjdg() + 3), 0);
    int32_t dg = jc::cjdg();
    MZDROP(ixstor(), dg, " ");
  }
}

TEST_F(JcRecalDbTest, DigitsOfAnOlderCalibrationAreRecalibrated) {
  ASSERT_GT(CALKCJ.I(1), 0) << out;
  const int rnew = JCSPOV.I(1);
  digits_of(970101);
  int iflag = -1;
  JCDICA(iflag);
  EXPECT_EQ(iflag, 0) << out;
  EXPECT_TRUE(printed("Old CJDB: DATE =   970101 TIME = 1200")) << out;
  const int old = jc::link(CALKCJ.I(1), 8);
  ASSERT_GT(old, 0);
  EXPECT_EQ(IQ(old + 9), 111);
  EXPECT_EQ(IQ(jc::cjdg() + 3), rnew) << out;
  EXPECT_NE(IQ(jc::cjdg() + 1), 970101);
}

TEST_F(JcRecalDbTest, SameCalibrationOrNoneIsNotApplied) {
  struct Case {
    int date, run, iflag;
    const char* text;
  };
  const Case cases[] = {
      {20050101, 5000, 2, "Old calib. identical to new one, ROLD="},
      {20050101, 7000, 0, "but recalibration is forced in any case"},
      // The forced runs 6000-8227 but 8092.
      {20050101, 6000, 0, "but recalibration is forced in any case"},
      {20050101, 8227, 0, "but recalibration is forced in any case"},
      {20050101, 5999, 2, "Old calib. identical to new one, ROLD="},
      {20050101, 8228, 2, "Old calib. identical to new one, ROLD="},
      {20050101, 8092, 2, "Old calib. identical to new one, ROLD="},
      {900101, 5000, 6, "No valid old DB found, recalibration not done!"},
  };
  for (const Case& c : cases) {
    TearDown();
    SetUp();
    set_event(5, c.run);
    CRO.I(cro::kRun) = c.run;
    digits_of(c.date);
    int iflag = -1;
    JCDICA(iflag);
    EXPECT_EQ(iflag, c.iflag) << c.date << " " << c.run << "\n" << out;
    EXPECT_TRUE(printed(c.text)) << c.date << "\n" << out;
  }
}

}  // namespace
