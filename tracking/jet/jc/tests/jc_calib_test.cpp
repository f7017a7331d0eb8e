// The calibration structure: the retrieval's outcomes without database
// records, the link blocks of complete and incomplete trees, and the
// conversion of the old layout.
#include <gtest/gtest.h>

#include <vector>

#include "tracking/jet/jc/tests/jc_fixture.hpp"

namespace {

// Banks of the run constants.
int bookc(int sup, int j, const char* name, const std::vector<int32_t>& w, int nl = 0) {
  return jct::JcTest::book_constants(sup, j, name, w, nl);
}

class JcCalibTest : public jct::JcTest {
 protected:
  void SetUp() override {
    JcTest::SetUp();
    book_cdc();
    RCHTOP[2] = "    ";
    jc::reset_calr();
    JCRDRC();
    for (int k = 1; k <= 11; ++k) JCSTR.I(k) = 1;
    for (int k = 1; k <= 447; ++k) CALKCJ.I(k) = 0;
    int32_t old = jc::link(RCLINK.I(lk::kRCO), 3);
    if (old > 0) MZDROP(ixstor(), old, "L");
    RCLINK.I(lk::kDAC) = 0;
  }
  static int book_dac() {
    const int l = bookc(RCLINK.I(lk::kRCO), 3, "DAC", std::vector<int32_t>(23, 0), 23);
    RCLINK.I(lk::kDAC) = l;
    return l;
  }
  // A complete structure of the current layout, all words zero.
  static void empty_structure() {
    int32_t none = 0;
    JCOC2N(none, 0);
  }
};

TEST_F(JcCalibTest, RealDataWithoutCalibrationSwitchesTheChamberOff) {
  CRO.I(cro::kExperiment) = 5;
  JCCALR();
  EXPECT_TRUE(printed("No CJ calibration const on rawdata file; CJ dummied")) << out;
  for (int k : {1, 2, 3, 4, 5, 11, 12, 13}) EXPECT_EQ(CJRGLS.I(k), 0) << k;
  EXPECT_EQ(CJRGLS.I(cjrgls::kPref + 1), 2);
  for (int k : {1, 8, 9, 10, 11}) EXPECT_EQ(JCSTR.I(k), 0) << k;
  EXPECT_EQ(JCSTR.I(jcstr::kCalDump), 1);
  // The run listing then shows no methods.
  out.clear();
  int ipage = 0, iline = 0;
  JCRLST(ipage, iline);
  EXPECT_TRUE(out.empty());
}

TEST_F(JcCalibTest, OutcomesByDataKind) {
  struct Case {
    const char* what;
    int experiment;
    bool dac;
    const char* text;
  };
  const Case cases[] = {{"simulated without DAC", 1500, false, nullptr},
                        {"real, DAC without structure", 5, true, "No CJ calibration const anywhere"},
                        {"simulated, DAC without structure", 1500, true, nullptr}};
  for (const Case& c : cases) {
    SetUp();
    CRO.I(cro::kExperiment) = c.experiment;
    if (c.dac) book_dac();
    JCCALR();
    EXPECT_EQ(CJRGLS.I(cjrgls::kSegMethod), 3) << c.what;
    if (c.text) {
      EXPECT_TRUE(printed(c.text)) << c.what << out;
    } else {
      EXPECT_FALSE(printed("JCCALR")) << c.what << out;
    }
  }
}

TEST_F(JcCalibTest, StructureOfTheInputIsIndexedWithoutDatabase) {
  CRO.I(cro::kExperiment) = 5;
  book_dac();
  empty_structure();
  EXPECT_TRUE(printed("No old calibration structure found"));
  for (int k = 1; k <= 447; ++k) CALKCJ.I(k) = 0;
  JCCALR();
  const int cjct = jc::link(RCLINK.I(lk::kDAC), 2);
  EXPECT_EQ(CALKCJ.I(1), cjct);
  EXPECT_EQ(IQ(cjct + 5), 300);
  EXPECT_EQ(name(CALKCJ.I(3 + 7)), "CJSC");
  EXPECT_EQ(CALKCJ.I(243 + 7), jc::link(CALKCJ.I(3 + 7), 12));
  EXPECT_EQ(name(CALKCJ.I(267 + 24)), "CJDE");
  EXPECT_EQ(name(CALKCJ.I(293 + 1)), "CJOS");
  EXPECT_EQ(name(CALKCJ.I(395 + 5)), "CJGC");
  EXPECT_EQ(name(CALKCJ.I(366)), "CJOC");
  EXPECT_EQ(name(CALKCJ.I(444)), "CJGG");
  EXPECT_EQ(CALKCJ.I(219 + 3), 0);  // no drift bank in an empty structure
  // Without link 5 of the top bank the block holds the top only.
  int32_t sv = jc::link(cjct, 5);
  MZDROP(ixstor(), sv, " ");
  int32_t links[447];
  for (int32_t& l : links) l = -7;
  links[0] = 0;
  int ierr = 0;
  JCCASL(links, ierr);
  EXPECT_EQ(ierr, 1);
  EXPECT_EQ(links[0], cjct);
  EXPECT_EQ(links[1], -7);
}

TEST_F(JcCalibTest, OldLayoutIsConverted) {
  CRO.I(cro::kExperiment) = 5;
  const int dac = book_dac();
  // The old top: a sector holder with wire flags and one filled sector, and
  // a second bank with three sub-banks.
  const int old = bookc(dac, 2, "CJOL", {0, 0, 0, 0, 299}, 2);
  std::vector<int32_t> flags(320, 0);
  flags[10 - 1] = 1 << 2;          // wire 10: kill bit of sector 3
  flags[160 + 11 - 1] = 1 << 2;    // wire 11: second kind in sector 3
  flags[160 + 10 - 1] = 1 << 3;    // another sector's bit
  bookc(old, 1, "CJOH", flags, 24);
  // The holder found again through its links: a booking may move it.
  const auto holder = [] { return jc::link(jc::link(RCLINK.I(lk::kDAC), 2), 1); };
  const int sec = bookc(holder(), 3, "CJO3", {0}, 14);
  for (int j = 1; j <= 14; ++j) {
    std::vector<int32_t> w(j == 10 ? 99 : 4, 0);
    if (j == 10)
      for (int k = 1; k <= 99; ++k) w[static_cast<size_t>(k - 1)] = fortran::as_int(static_cast<float>(k));
    else
      w[0] = 100 + j;
    bookc(jc::link(holder(), 3), j, "XXXX", w);
  }
  (void)sec;
  // Drift banks of one sector in each group of three.
  for (int s = 1; s <= 22; s += 3) {
    const int o = bookc(holder(), s, "CJOS", {0}, 14);
    std::vector<int32_t> w(99, 0);
    for (int k = 1; k <= 99; ++k) w[static_cast<size_t>(k - 1)] = fortran::as_int(static_cast<float>(k));
    bookc(o, 10, "XXXX", w);
  }
  const int two = bookc(jc::link(RCLINK.I(lk::kDAC), 2), 2, "CJO2", {0}, 3);
  bookc(two, 1, "CJA1", {fortran::as_int(1.5f), fortran::as_int(2.5f)});
  (void)old;
  int32_t none = 0;
  JCOC2N(none, 0);
  const int cjct = jc::link(RCLINK.I(lk::kDAC), 2);
  EXPECT_EQ(name(cjct), "CJCT");
  EXPECT_EQ(IQ(cjct - 5), 2);
  EXPECT_EQ(LQ(cjct), 0);  // the old top is gone
  const int sc = CALKCJ.I(3 + 3);
  EXPECT_EQ(name(jc::link(sc, 5)), "CJGQ");
  EXPECT_EQ(name(jc::link(sc, 6)), "CJGA");
  EXPECT_EQ(IQ(jc::link(sc, 1) + 1), 101);
  EXPECT_EQ(IQ(jc::link(sc, 8) + 1), 108);
  EXPECT_EQ(IQ(CALKCJ.I(317 + 3) + 1), 109);  // link 9 to CJOS link 1
  EXPECT_EQ(IQ(CALKCJ.I(341 + 3) + 1), 111);  // link 11 to CJOS link 2
  EXPECT_EQ(IQ(CALKCJ.I(419 + 3) + 1), 114);  // link 14 to CJGD link 2
  EXPECT_EQ(jc::link(sc, 12), CALKCJ.I(243 + 3));  // the new CJFW, not the old link 12
  const int d = CALKCJ.I(219 + 3), g = CALKCJ.I(395 + 3);
  // The geometry words from the drift bank: 68-73, 58-67, then 9-11 (word
  // 17 then set apart); the drift bank's near-wire words and its quadratic
  // time term by the sector's group.
  for (int k = 1; k <= 19; ++k) {
    const float want = k <= 6 ? 67.0f + k : k <= 16 ? 51.0f + k : k == 17 ? 5.68e-05f : k - 8.0f;
    EXPECT_EQ(Q(g + k), want) << k;
  }
  for (int k : {58, 67, 68, 73, 10, 11}) EXPECT_EQ(Q(d + k), 0.0f) << k;
  const float near[6] = {-25.0f, 67.0f, 14.16f, -0.3819f, -0.001093f, 0.000057f};
  for (int k = 0; k < 6; ++k) EXPECT_EQ(Q(d + 74 + k), near[k]) << k;
  const double quad[8] = {-5.781545e-05, -0.0001112773, -3.125194e-05, 0.0002399381,
                          0.0001044839,  0.0001078663,  2.909557e-05,  0.0001075549};
  for (int s = 1; s <= 24; ++s) {
    if (CALKCJ.I(219 + s) <= 0 || jc::nd(CALKCJ.I(219 + s)) < 9) continue;
    EXPECT_EQ(Q(CALKCJ.I(219 + s) + 9), static_cast<float>(quad[(s - 1) / 3])) << s;
  }
  EXPECT_EQ(Q(d + 42), 42.0f);
  const int fw = CALKCJ.I(243 + 3);
  EXPECT_EQ(IQ(fw + 10), 1000);
  EXPECT_EQ(IQ(fw + 11), 1);
  EXPECT_EQ(IQ(CALKCJ.I(243 + 4) + 10), 1);
  EXPECT_EQ(Q(CALKCJ.I(366) + 1), 1.5f);
  EXPECT_EQ(Q(CALKCJ.I(366) + 2), 2.5f);
}

}  // namespace
