// The FL readout: raw words, the FL words of the dense data by quadrant,
// the external constants file and FLDA.
#include <fstream>
#include <string>

#include "forward/fd/fk.hpp"
#include "forward/fd/tests/fd_fixture.hpp"

namespace {

using fd_test::FdTest;
using zebra::bank::down;
using zebra::bank::live;

class Fl : public FdTest {
 protected:
  // Every test starts without the side banks: the calibration tests of the
  // other chambers leave theirs.
  void SetUp() override {
    FdTest::SetUp();
    drop_structure();
  }
  void TearDown() override {
    FLIOS.clear();
    FLCAL.clear();
    drop_structure();
    FdTest::TearDown();
  }
  static void drop_structure() {
    for (int s = 1; s <= 2; ++s)
      if (int32_t l = down(RCLINK.I(lk::kFOC), s)) MZDROP(ixstor(), l, " ");
    FDLINC.clear();
  }
  // The FL calibration bank at link j of the right side's FLCS.
  static int calibration(int j) { return down(down(down(RCLINK.I(lk::kFOC), 1), fd::kFL), j); }
};

TEST_F(Fl, RawWordsIntoFlda) {
  const int side = book_side(1, {2, 5});
  book_side(2, {5});
  const int fl = down(side, 2);
  const int adc = xtavo_test::book(fl, 1, "FLAD", 0, 8), tdc = xtavo_test::book(fl, 2, "FLTD", 0, 4);
  for (int k = 1; k <= 8; ++k) IQ(adc + k) = (5 * k) << 16 | 3 * k;
  for (int k = 1; k <= 4; ++k) IQ(tdc + k) = (7 * k) << 16 | 11 * k;
  FDLNKS();
  int ok = 0;
  FDBKFD(ok);
  FLBAT(1);
  const int flda = down(down(down(RCLINK.I(lk::kFD), 1), 2), 1);
  ASSERT_GT(flda, 0);
  EXPECT_EQ(Q(flda + 1), 5.0f);
  EXPECT_EQ(Q(flda + 2), 3.0f);
  EXPECT_EQ(Q(flda + 16), 24.0f);
  EXPECT_EQ(Q(flda + 23), 7.0f);
  EXPECT_EQ(Q(flda + 24), 11.0f);
  EXPECT_EQ(Q(flda + 20), 0.0f) << "no FK cluster";
  // The left side has no FL bank.
  FLBAT(2);
  EXPECT_TRUE(has("FLDATA", 4, 'W', "No raw ADC data bank")) << out;
  EXPECT_TRUE(has("FLDATA", 2, 'W', "No raw TDC data bank")) << out;
}

TEST_F(Fl, DenseWordsByQuadrant) {
  // One record of seed 3 on the right: quadrant 1 own, quadrant 3 opposite;
  // one of seed 8 on the left: its opposite segment 16 in quadrant 4.
  std::vector<int32_t> right = {18, 5 << 16 | 1, 0x10000 | 16, 3};
  for (int j = 0; j < 9; ++j) right.push_back(0);
  for (int32_t w : {2 << 16 | 1, 4 << 16 | 3, 6 << 16 | 5, 8 << 16 | 7}) right.push_back(w);
  right.push_back(0);
  std::vector<int32_t> left = right;
  left[3] = 8;
  std::vector<int32_t> w = right;
  w.insert(w.end(), left.begin(), left.end());
  FDLINK.I(fdl::kFdd) = book_fdd(w, false);
  FDDVER = 5;
  float v[4];
  int found = 0;
  struct Case {
    int q, side, found;
    float first;
  } cases[] = {{1, 1, 1, 1.0f}, {3, 1, 1, 5.0f}, {2, 1, 0, -1.0f}, {4, 1, 0, -1.0f}, {2, 2, 1, 1.0f}, {4, 2, 1, 5.0f}};
  for (const Case& c : cases) {
    FLDGET(c.q, c.side, v, found);
    EXPECT_EQ(found, c.found) << c.q << " " << c.side;
    EXPECT_EQ(v[0], c.first) << c.q << " " << c.side;
  }
  FLDGET(1, 1, v, found);
  EXPECT_EQ(v[1], 2.0f);
  EXPECT_EQ(v[3], 4.0f);
  FLDGET(5, 1, v, found);
  EXPECT_TRUE(has("FLDGET", 1, 'E', "Bad parameters; quad 1-4, side 1-2 only")) << out;
}

TEST_F(Fl, ConstantsFile) {
  {
    std::ofstream f("fort.37");
    f << "FL constants\n\nA. Tester of ZELM            xx\n 960312 2\n\n\n";
    for (int s = 0; s < 2; ++s) f << "tdc\n 1 2 3 4 5 6 7 8\n 2. 2. 2. 2.\n 2. 2. 2. 2.\n";
    f << "\n";
    for (int s = 0; s < 2; ++s) f << "adc\n 10 10 10 10 10 10 10 10\n 0.5 0.5 0.5 0.5 0.5 0.5 0.5 0.5\n";
  }
  FDCMAK();
  FLIOS.I(fdm::kFlUnit) = 37;
  const int success_limit = RECNTL.I(rec::kLimitS);
  RECNTL.I(rec::kLimitS) = 10;  // success messages shown
  FLSETR();
  RECNTL.I(rec::kLimitS) = success_limit;
  EXPECT_TRUE(has("FLSETR", 1, 'S', " FL constants: Last update 960312 by A. Tester of ZELM")) << out;
  EXPECT_EQ(FLIOS.I(fdm::kFlRead), 1);
  float adc[16] = {}, tdc[8] = {};
  adc[1] = 30.0f, tdc[0] = 4.0f;
  FLGAIN(1, adc, tdc);
  EXPECT_FLOAT_EQ(adc[1], 10.0f);
  EXPECT_FLOAT_EQ(tdc[0], 7.0f);
  EXPECT_FLOAT_EQ(Q(calibration(3) + 1), 10.0f) << "the file's constants are kept in FLAC";
  EXPECT_FLOAT_EQ(Q(calibration(4) + 9), 2.0f) << "and in FLTC";
  // A file cut short.
  { std::ofstream("fort.37") << "x\n\nname\n 1 2\n\n\ntdc\n 1 2 3\n"; }
  FLIOS.I(fdm::kFlRead) = 0;
  out.clear();
  FLSETR();
  EXPECT_TRUE(has("FLSETR", 2, 'E', "Error reading in FL constants from ext. file")) << out;
  EXPECT_EQ(FLIOS.I(fdm::kFlRead), 0);
  // Unit 0: no file.
  FLIOS.I(fdm::kFlUnit) = 0;
  out.clear();
  FLSETR();
  EXPECT_EQ(out, "");
}

TEST_F(Fl, CalibrationBanks) {
  FDCMAK();
  out.clear();
  // No banks yet: the defaults are booked and leave the values as they are.
  float adc[16] = {}, tdc[8] = {};
  auto gain = [&] {
    for (float& a : adc) a = 30.0f;
    for (float& t : tdc) t = 4.0f;
    FLGAIN(1, adc, tdc);
  };
  gain();
  EXPECT_TRUE(has("FLGAIN", 1, 'W', "Cannot find 1991 FL calibration data: using defaults")) << out;
  ASSERT_TRUE(live(calibration(3)));
  ASSERT_TRUE(live(calibration(4)));
  EXPECT_EQ(adc[1], 30.0f);
  EXPECT_EQ(tdc[0], 4.0f);
  // The banks' constants: pedestal and gain of ADC(2k), offset and slope of TDC(k).
  Q(calibration(3) + 1) = 10.0f, Q(calibration(3) + 9) = 0.5f, Q(calibration(3) + 16) = 2.0f;
  Q(calibration(4) + 1) = 1.0f, Q(calibration(4) + 9) = 2.0f, Q(calibration(4) + 8) = 3.0f;
  out.clear();
  gain();
  EXPECT_EQ(out, "");
  EXPECT_FLOAT_EQ(adc[1], 10.0f);
  EXPECT_FLOAT_EQ(adc[0], 30.0f) << "odd ADCs are not calibrated";
  EXPECT_FLOAT_EQ(adc[15], 60.0f);
  EXPECT_FLOAT_EQ(tdc[0], 7.0f);
  EXPECT_FLOAT_EQ(tdc[7], 1.0f);
  // A bank of 12 words: both replaced by the defaults.
  int32_t flac = calibration(3), sup = down(down(RCLINK.I(lk::kFOC), 1), fd::kFL), l = 0;
  MZDROP(ixstor(), flac, " ");
  MZBOOK(ixcons(), l, sup, -3, "FLAC", 0, 0, 12, 3, 0);
  out.clear();
  gain();
  EXPECT_TRUE(has("FLGAIN", 2, 'W', "Wrong format for FL calibration banks: using defaults")) << out;
  EXPECT_EQ(zebra::bank::nd(calibration(3)), 16);
  EXPECT_EQ(adc[1], 30.0f);
  EXPECT_EQ(tdc[0], 4.0f);
  // Without the structure nothing is calibrated.
  for (int s = 1; s <= 2; ++s)
    if (int32_t b = down(RCLINK.I(lk::kFOC), s)) MZDROP(ixstor(), b, " ");
  out.clear();
  gain();
  EXPECT_TRUE(has("FLGAIN", 1, 'W', "Cannot find 1991 FL calibration data: using defaults")) << out;
  EXPECT_TRUE(has("FLCADF", 1, 'E', "1991 FL calibration structure not booked")) << out;
  EXPECT_TRUE(has("FLGAIN", 4, 'E', "No FLAC calibration bank")) << out;
  EXPECT_TRUE(has("FLGAIN", 5, 'E', "No FLTC calibration bank")) << out;
  EXPECT_EQ(adc[1], 30.0f);
  // A file read while the structure is missing.
  FLIOS.I(fdm::kFlUnit) = 37, FLIOS.I(fdm::kFlRead) = 1;
  out.clear();
  gain();
  EXPECT_TRUE(has("FLGAIN", 3, 'E', "1991 FL calibration structure not booked")) << out;
  EXPECT_FALSE(has("FLGAIN", 4, 'E', "No FLAC calibration bank")) << out;
}

}  // namespace
