// The test-beam histograms on hand-made test-beam records: single-channel
// signals summed over neighbours, the compressed channel file, the clusters
// of the detectors with their excluded ranges.
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "framework/framework.hpp"
#include "hbook/hbook.hpp"
#include "testing/scratch.hpp"
#include "testing/si_fixture.hpp"
#include "tracking/silicon/silicon.hpp"
#include "zebra/bank_reads.hpp"

namespace {

using xtavo_test::SiGeometry;
using zebra::bank::down;

class SiTestBeam : public xtavo_test::SiJobTest {
 protected:
  void SetUp() override {
    SiJobTest::SetUp();
    static const fortran::Common<165> defaults = SIEXCC;
    SIEXCC = defaults;
    // Pedestals, coherent noise and bad channels all 0: corrected heights are the raw ones.
    SILPED.clear(), SILNOI.clear(), SILBAD.clear();
    hbook::reset_all();
    SIFFRD.I(sif::value(sif::kHist, 1)) = 1;
    SIFFRD.I(sif::value(sif::kTest, 2)) = 8;
  }
  void TearDown() override {
    si::reset_state();
    hbook::reset_all();
    SiJobTest::TearDown();
  }
  void event(int n) {
    xtavo_test::new_event();
    set_experiment(8);
    CRO.I(cro::header(hword::kDat)) = 3, CRO.I(cro::kEventsRead) = n;
    if (!down(RCLINK.I(lk::kDAC), 20)) book_defaults();
    book_event_si();
  }
  static int si() { return down(RCLINK.I(lk::kCD), 8); }
  // Raw pulse heights of channels of a detector; pedestals and noise from the tables (0).
  static void channels(int d, const std::vector<std::pair<int, float>>& e) {
    const int l = SiGeometry::bank(si(), 3, "SILD", 0, 5 + 6 * int(e.size()), ixevent());
    IQ(l + 1) = d, IQ(l + 5) = 6 * int(e.size());
    for (size_t i = 0; i < e.size(); ++i) Q(l + 6 + 6 * int(i)) = float(e[i].first), Q(l + 7 + 6 * int(i)) = e[i].second;
  }
  static void cluster(int d, float pos, float s) {
    const int l = SiGeometry::bank(si(), 2, "SICL", 0, 11, ixevent());
    IQ(l + 1) = 1000 * d + 1, IQ(l + 2) = d;
    Q(l + 5) = pos, Q(l + 6) = s, Q(l + 7) = 1, Q(l + 9) = 1, Q(l + 10) = std::round(pos), Q(l + 11) = s;
  }
  static float content(int id, float x) {
    hbook::enter_directory("SI/SIHIS1");
    return HEXIST(id) ? HX(id, x) : -1;
  }
  xtavo_test::ScratchDir dir{true};
};

TEST_F(SiTestBeam, OneChannelSignalsSumTheirNeighbours) {
  SIEXCC.I(sie::kOswi) = 1;   // SIOSWI detector 1
  SIEXCC.I(sie::kOinc) = 3;   // SIOINC
  SIEXCC.R(sie::kObin) = 100, SIEXCC.R(sie::kObin + 1) = 0, SIEXCC.R(sie::kObin + 2) = 100;
  SIEXCC.I(sie::kOcha + 1) = 700;  // forced to 640
  SIFFRD.I(sif::value(sif::kDebug, 1)) = 1;
  event(1);
  channels(1, {{10, 5}, {11, 6}, {12, 7}, {20, -1000}, {21, 4}, {22, 4}});
  SIHIST();
  EXPECT_TRUE(printed("One-channel signal histograms on")) << out;
  EXPECT_TRUE(printed("\n SIOINC =            3\n")) << out;
  EXPECT_TRUE(printed("\n SIOCHA =    1 640   1 640   1 640")) << out;
  EXPECT_TRUE(printed("\n SIOSWI =  T F F F F F\n")) << out;
  EXPECT_EQ(content(11002, 0), -1);
  EXPECT_NE(content(11003, 0), -1);
  hbook::enter_directory("SI/SIHIS1");
  EXPECT_EQ(hbook::find(11003)->title, " Signal 3 ladder 1 channel   3");
  EXPECT_EQ(content(11012, 18), 1);   // 5 + 6 + 7
  // Channel 9 has no data and channel 20 is off: no sum through them.
  EXPECT_EQ(hbook::find(11011)->entries, 0);
  EXPECT_EQ(hbook::find(11022)->entries, 0);
  EXPECT_EQ(hbook::find(11012)->entries, 1);
}

TEST_F(SiTestBeam, CompressedFileOfTheDetectorsRanges) {
  SIEXCC.I(sie::kComp) = 1;  // SICOMP
  SIEXCC.I(sie::kCchi) = 1, SIEXCC.I(sie::kCchi + 1) = 1;  // detector 1: chip 1, channels 1-128
  event(1);
  channels(1, {{1, 7}, {2, -3}, {128, 65537}});
  channels(7, {{1, 9}});
  SIHIST();
  EXPECT_TRUE(printed("Compressed format data opened OK.")) << out;
  si::reset_state();  // closes the file
  std::ifstream f("fort.76", std::ios::binary);
  const std::vector<char> b((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
  std::vector<std::vector<int32_t>> recs;
  for (size_t p = 0; p + 4 <= b.size();) {
    int32_t n = 0;
    std::memcpy(&n, &b[p], 4);
    std::vector<int32_t> w(size_t(n) / 4);
    if (n) std::memcpy(w.data(), &b[p + 4], size_t(n));
    recs.push_back(w);
    p += 8 + size_t(n);
  }
  // Header, the one, then a record per ladder of the test-beam record.
  ASSERT_EQ(recs.size(), 2u + 8u);
  EXPECT_EQ(recs[0].size(), 50u);
  EXPECT_EQ(recs[0][0], 1);
  EXPECT_EQ(recs[0][1], 128);
  EXPECT_EQ(recs[0][2], 1);
  EXPECT_EQ(recs[0][3], 640);
  EXPECT_EQ(recs[1], std::vector<int32_t>{1});
  ASSERT_EQ(recs[2].size(), 64u);
  EXPECT_EQ(uint32_t(recs[2][0]), 7u | (uint32_t(uint16_t(-3)) << 16));
  // Channel 128 keeps its low 16 bits; channels without data are off (-999).
  EXPECT_EQ(uint32_t(recs[2][63]), uint32_t(uint16_t(-999)) | (1u << 16));
  EXPECT_EQ(recs[3].size(), 320u);
  // Ladders 7 and 8 have no range: empty records, never undefined data.
  EXPECT_TRUE(recs[8].empty());
  EXPECT_TRUE(recs[9].empty());
}

TEST_F(SiTestBeam, ClustersOfTheDetectorsOutsideTheirExcludedRanges) {
  SIEXCC.R(sie::kExc) = 200, SIEXCC.R(sie::kExc + 1) = 300;  // detector 1 excludes 200 <= p < 300
  event(1);
  channels(1, {{100, 5}});
  cluster(2, 400, 40);
  cluster(1, 250, 30);
  cluster(1, 100, 20);
  SIHIST();
  EXPECT_EQ(content(1205, 1), 1);   // one good cluster on detector 1
  EXPECT_EQ(content(1105, 2), 1);   // two clusters there
  EXPECT_EQ(content(1107, 30), 1);
  EXPECT_EQ(content(1103, 20), 1);  // the first cluster in the chain, good
  // The walk stops at the excluded one: the cluster of detector 2 is not reached.
  EXPECT_EQ(content(2103, 40), 0);
  EXPECT_TRUE(printed("\n PEDESTALS AND NOISE FOR IREVNT =            1\n")) << out;
}

}  // namespace
