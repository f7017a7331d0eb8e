// The FE gamma catcher: segment energies from the two diodes of a segment,
// clusters and their azimuths, the checks of the raw bank, the defaults,
// the FE sub-block of the dense data and the calibration messages.
#include <cmath>
#include <string>
#include <vector>

#include "forward/fd/fe.hpp"
#include "forward/fd/tests/fd_fixture.hpp"
#include "fortran/fstring.hpp"

namespace {

using fd_test::FdTest;
using zebra::bank::down;
using zebra::bank::live;
using zebra::bank::nd;

class Fe : public FdTest {
 protected:
  void SetUp() override {
    FdTest::SetUp();
    for (int s = 1; s <= 2; ++s)
      if (int32_t l = down(RCLINK.I(lk::kFOC), s)) MZDROP(ixstor(), l, " ");
    FDLINC.clear();
    CRO.I(cro::kExperiment) = 1007, CRO.I(cro::header(hword::kEbea)) = 45600;
    FDGSET(0);
    FDGSET(1007);
    FDCALR();
    out.clear();
  }
  void TearDown() override {
    CRO.I(cro::kExperiment) = 7;
    FDGSET(0);
    FDGSET(7);
    FdTest::TearDown();
  }
  // An event whose FE raw banks hold the ADCs of the diodes, right then
  // left (16 each); `words` the length of the right bank.
  void event(const std::vector<int>& right, const std::vector<int>& left, int words = 16) {
    xtavo_test::new_event();
    for (int s = 1; s <= 2; ++s) {
      const std::vector<int>& a = s == 1 ? right : left;
      const int side = book_side(s, {});
      const int fe = xtavo_test::book(side, 1, "FERW", 0, s == 1 ? words : 16);
      for (int d = 1; d <= nd(fe); ++d) IQ(fe + d) = (d <= static_cast<int>(a.size()) ? a[d - 1] : 100) << 16 | 7;
    }
    FDLNKS();
    int ok = 0;
    FDBKFD(ok);
  }
  // ADCs of diode energies (GeV) with the simulation's pedestal 100 and
  // gain 0.1.
  static std::vector<int> adc(const std::vector<double>& e) {
    std::vector<int> a;
    for (double x : e) a.push_back(static_cast<int>(std::lround(100 + 10 * x)));
    return a;
  }
  static std::vector<float> fepa(int side) {
    const int l = down(down(RCLINK.I(lk::kFD), side), 1);
    if (!live(l)) return {};
    return std::vector<float>(&Q(l + 1), &Q(l + 1) + nd(l));
  }
  static int fepe(int side) { return FDLINC.I(9 + side); }
  // A message line of the current experiment, run and event, without its
  // trailing blanks.
  static std::string line(const std::string& routine, int code, char sev, const std::string& text) {
    char head[64];
    std::snprintf(head, sizeof head, " %-6s-%4d- %c%5d/%5d/%6d  ", routine.c_str(), code, sev, CRO.I(cro::kExperiment),
                  CRO.I(cro::kRun), CRO.I(cro::kEvent));
    return std::string(fortran::trim(head + text));
  }
};

TEST_F(Fe, SegmentsClustersAndAzimuths) {
  // Segment 1: 30 and 5 differ by more than 20, the segment takes 5;
  // 2: exactly 2.0, no cluster; 3: the mean 11; 4: above twice the beam;
  // 5: diode 9 dead, its partner's 8; 6: both dead, a hot segment.
  const std::vector<int> right = adc({30, 5, 2, 2, 10, 12, 100, 100, 50, 8, 3, 3, 0, 0, 0, 0});
  for (int d : {9, 11, 12}) Q(fepe(1) + d) = -1.0f;
  event(right, adc({0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 3, 4, 0, 0}));
  FEBAT(1);
  const std::vector<float> r = fepa(1);
  ASSERT_EQ(r.size(), 19u) << out;
  EXPECT_EQ(r[0], 3.0f);
  struct Cluster {
    float e, phi;
  } want[3] = {{5, 112.5f}, {11, 202.5f}, {8, 292.5f}};
  for (int c = 0; c < 3; ++c) {
    EXPECT_NEAR(r[1 + 6 * c], want[c].e, 1e-4) << c;
    EXPECT_EQ(r[3 + 6 * c], 168.0f);
    EXPECT_EQ(r[4 + 6 * c], 25.0f);
    EXPECT_EQ(r[5 + 6 * c], want[c].phi) << c;
    EXPECT_EQ(r[6 + 6 * c], 22.5f);
  }
  // The error of segment 1 is diode 2's alone: 50 counts at 3 % and a
  // width of 10 counts, both at gain 0.1.
  EXPECT_NEAR(r[2], std::hypot(1.5, 1.0), 1e-5);
  // Segment 3: the mean of the two diodes' errors, 100 and 120 counts at 3 %.
  EXPECT_NEAR(r[8], (std::hypot(3.0, 1.0) + std::hypot(3.6, 1.0)) / 2, 1e-5);
  EXPECT_TRUE(printed(line("FEBAT", 12, 'W', "         100.00 GeV in FE segment,side  4 1 returned as 0.0 "))) << out;
  EXPECT_TRUE(printed(line("FEBAT", 1, 'W', " Hot FE segment,side  6 1 suppressed"))) << out;
  EXPECT_EQ(FERAW.R(64 + 2 * 3 + 1), 0.0f) << "segment 4 returned as 0";
  FEBAT(2);
  const std::vector<float> l = fepa(2);
  ASSERT_EQ(l.size(), 7u);
  EXPECT_NEAR(l[1], 3.5f, 1e-5);
  EXPECT_EQ(l[5], 22.5f);
  // Experiment 10 turns the right side by 180 degrees.
  CRO.I(cro::kExperiment) = 10;
  struct Turn {
    int side, k;
    float phi;
  } turns[] = {{1, 1, 292.5f}, {2, 1, 112.5f}, {1, 5, 112.5f}, {1, 7, 202.5f}};
  for (const Turn& t : turns) EXPECT_EQ(fe::azimuth(t.side, t.k), t.phi) << t.side << " " << t.k;
}

// The diode rule and the cluster threshold at their edges: diodes 20.5 GeV
// apart give the lower one, 19.5 apart their mean; a segment of 2.05 GeV
// is a cluster.
TEST_F(Fe, DiodeDifferenceAndClusterThresholdEdges) {
  event(adc({5, 25.5, 0, 0, 5, 24.5, 0, 0, 2.0, 2.1, 0, 0, 0, 0, 0, 0}), adc(std::vector<double>(16, 0)));
  FEBAT(1);
  const std::vector<float> r = fepa(1);
  ASSERT_EQ(r.size(), 19u) << out;
  EXPECT_NEAR(r[1], 5.0f, 1e-4);
  EXPECT_NEAR(r[7], 14.75f, 1e-4);
  EXPECT_NEAR(r[13], 2.05f, 1e-4);
}

TEST_F(Fe, BadRawDataAndNoCalibration) {
  event(adc({30, 30}), {});
  FEBAT(1);
  EXPECT_EQ(fepa(1).size(), 7u);
  // A raw bank of 15 words: no data, and nothing of the event before.
  event(adc({30, 30}), {}, 15);
  FEBAT(1);
  EXPECT_TRUE(printed(line("FEDATA", 1, 'E', "data is wrong length"))) << out;
  EXPECT_EQ(fepa(1), std::vector<float>{0.0f});
  // Experiment 1002 has no FE calibration: FEPA holds -1 alone.
  CRO.I(cro::kExperiment) = 1002;
  event(adc({30, 30}), {});
  FEBAT(1);
  EXPECT_EQ(fepa(1), std::vector<float>{-1.0f});
  EXPECT_TRUE(printed(line("FEZOUT", 1, 'W', "FE calibration unavailable for this data"))) << out;
  // A pedestal bank without its gains: the default gains are booked.
  CRO.I(cro::kExperiment) = 1007;
  int32_t feca = FDLINC.I(12);
  MZDROP(ixstor(), feca, " ");
  FDLINC.I(12) = 0;
  out.clear();
  event(adc({30, 30}), {});
  FEBAT(1);
  EXPECT_TRUE(printed(line("FEGAIN", 1, 'W', "Cannot find FE gain calibration: using defaults"))) << out;
  ASSERT_EQ(fepa(1).size(), 7u);
  EXPECT_NEAR(fepa(1)[1], 30.0f, 1e-4);
}

TEST_F(Fe, DefaultsOfRealAndSimulatedData) {
  struct Case {
    int side, diode;
    float ped, width, gain, err;
  } cases[] = {{1, 1, 102.5f, 10.2f, 0.1402f, 0.0279f}, {1, 7, -1.0f, 0.0f, 0.0f, 0.0f},
               {1, 16, 115.0f, 7.1f, 0.1056f, 0.0191f}, {2, 1, 75.0f, 8.2f, 0.0989f, 0.0248f},
               {2, 12, 90.0f, 9.8f, 0.1f, 0.0266f},     {2, 16, 60.0f, 9.6f, 0.0757f, 0.0226f}};
  CRO.I(cro::kExperiment) = 7;
  RECNTL.I(rec::kLimitS) = 999999;  // success messages shown, however often given
  FECADF(3);
  EXPECT_TRUE(printed(line("FECADF", 2, 'S', "Created df FE data calibration "))) << out;
  for (const Case& c : cases) {
    const int pe = FDLINC.I(9 + c.side), ca = FDLINC.I(11 + c.side);
    EXPECT_EQ(Q(pe + c.diode), c.ped) << c.side << " " << c.diode;
    EXPECT_EQ(Q(pe + 16 + c.diode), c.width);
    EXPECT_EQ(Q(ca + c.diode), c.gain);
    EXPECT_EQ(Q(ca + 16 + c.diode), c.err);
  }
  CRO.I(cro::kExperiment) = 1007;
  FECADF(2);
  EXPECT_TRUE(printed(line("FECADF", 2, 'S', "Created df FE MC calibration "))) << out;
  EXPECT_EQ(Q(FDLINC.I(10) + 7), -1.0f) << "the right side kept";
  for (int d = 1; d <= 16; ++d) {
    EXPECT_EQ(Q(FDLINC.I(11) + d), 100.0f);
    EXPECT_EQ(Q(FDLINC.I(11) + 16 + d), 10.0f);
    EXPECT_EQ(Q(FDLINC.I(13) + d), 0.1f);
    EXPECT_EQ(Q(FDLINC.I(13) + 16 + d), 0.03f);
  }
  RECNTL.I(rec::kLimitS) = 0;
}

TEST_F(Fe, DenseSubBlockRoundTrip) {
  RCNTRL.I(rc::kDdPack) = 1;
  std::vector<int> right = adc({3, 3, 40, 41, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 25});
  right[4] = 40000;  // limited to 32767
  event(right, adc({0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 10, 10}));
  FDBAT();
  const std::vector<float> r = fepa(1), l = fepa(2);
  EXPECT_TRUE(printed(line("FEPACK", 3, 'E', "Unpacked raw gamma catcher ADCs are bad"))) << out;
  const int fdd = down(down(RCLINK.I(lk::kDA), 14), 4);
  ASSERT_TRUE(live(fdd));
  const std::vector<int32_t> dense(&IQ(fdd + 1), &IQ(fdd + 1) + nd(fdd));
  EXPECT_EQ(dense[1] & 0x10, 0x10);
  // The sub-block itself: its tagged header, two diodes a word.
  FDLINK.I(fdl::kFdd) = fdd;
  float v[2];
  bool found = false;
  FEDGET(3, 1, v, found);
  EXPECT_TRUE(found);
  EXPECT_EQ(v[0], 32767.0f);
  EXPECT_EQ(v[1], 100.0f);
  FEDGET(8, 2, v, found);
  EXPECT_EQ(v[0], 200.0f);
  FEDGET(9, 1, v, found);
  EXPECT_FALSE(found);
  EXPECT_TRUE(printed(line("FEDGET", 2, 'E', "Bad parameters; oct 1-8, side 1-2 only"))) << out;
  // The same event from the dense data alone gives the same clusters.
  xtavo_test::new_event();
  book_fdd(dense, false);
  FDBAT();
  EXPECT_EQ(fepa(1), r) << out;
  EXPECT_EQ(fepa(2), l);
  EXPECT_EQ(r[0], 2.0f) << "segments 1 and 2; 3 and 8 take their lower diode";
  // Too little room, and no raw data to pack.
  int pos = 0, ok = 1;
  FEPACK(1, pos, 8, ok);
  EXPECT_EQ(ok, 0);
  EXPECT_TRUE(printed(line("FEPACK", 1, 'E', "FD DD format corrupted; no space for FE"))) << out;
}

TEST_F(Fe, RunSetUpAndMonitoringMessages) {
  fd::reset_state();
  for (int s = 1; s <= 2; ++s)
    if (int32_t l = down(RCLINK.I(lk::kFOC), s)) MZDROP(ixstor(), l, " ");
  FDLINC.clear();
  FDCALR();
  EXPECT_TRUE(printed(line("FESETC", 3, 'I', "FE calibration data from Default"))) << out;
  IQ(down(RCLINK.I(lk::kFOC), 2) + 1) = 1;
  FESETC();
  EXPECT_TRUE(printed(line("FESETC", 91, 'W', "FE calibn differs S1,S2 =    4   1"))) << out;
  FDMSW.I(fdm::kFeMoni) = 1;
  FESETR();
  FEMONI();
  EXPECT_TRUE(printed(line("FEMSET", 99, 'I', "Dummy routine called"))) << out;
  EXPECT_TRUE(printed(line("FEMONI", 99, 'I', "Dummy routine called"))) << out;
  // Without the pedestal bank of a side its defaults are booked.
  FDLINC.I(10) = 0;
  bool ok = false;
  FEPED(ok);
  EXPECT_TRUE(ok);
  EXPECT_TRUE(printed(line("FEPED", 1, 'W', "Cannot find 1992 FE ped calibration: using defaults"))) << out;
}

}  // namespace
