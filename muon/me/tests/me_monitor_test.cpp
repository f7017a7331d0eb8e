// The raw-data monitor: segment sums and trigger bits, the strip table, the
// selection by end and quadrant and the checks of the plane records.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "muon/me/meprint.hpp"
#include "muon/me/tests/me_fixture.hpp"

using namespace metest;

namespace {

class MeMonitorTest : public MeTest {
 protected:
  // Quadrant 1, plane 2: strips 40, 41 (bit 12 set) and 45 (first flag) in
  // segment 1; plane 9: strip 50 in segments 1 and 2. Trigger word n is raw
  // word 5 + n: word 10 carries plane 2 segment 1, word 3 plane 13 segment 6
  // of quadrant 3, word 17 plane 8 segment 3 of quadrant 5.
  void dump(int iend, int iquad) {
    std::vector<int32_t> w = mera_words({{{2, 1, 40, 60}, {2, 1, 41, -30}, {2, 1, 45, 10, 1}}, {{9, 1, 50, 99}}});
    w[14] = 1 << 6;
    w[7] = 1 << 23;
    w[21] = 1 << 5;
    mera(w);
    out.clear();
    MEMONI(iend, iquad);
  }
  // The lines from the first table on.
  std::vector<std::string> tables() const {
    const auto all = lines();
    for (size_t k = 0; k + 1 < all.size(); ++k)
      if (all[k + 1].rfind("  QUADRANT", 0) == 0) return {all.begin() + static_cast<long>(k), all.end()};
    return {};
  }
  // The segment row seg of the table of quadrant q whose planes begin at p0.
  std::string seg_row(int q, int p0, int seg) const {
    const auto t = tables();
    const std::string head = fortran::format("  QUADRANT", fortran::I(4, q));
    const std::string planes = fortran::format(" PLANES ", fortran::I(3, p0));
    for (size_t k = 0; k + 3 + seg < t.size(); ++k)
      if (t[k] == head && t[k + 1].rfind(planes, 0) == 0) return t[k + 2 + seg];
    return "";
  }
  static std::string zeros(int seg) {
    std::string s = fortran::format(fortran::X(1), fortran::I(2, seg));
    for (int p = 0; p < 8; ++p) s += "      0    0   ";
    return s.substr(0, s.size() - 3);
  }
};

const std::string kSegHead =
    "  SEG SUMPH  TRIG    SUMPH  TRIG    SUMPH  TRIG    SUMPH  TRIG    SUMPH  TRIG    SUMPH  TRIG    SUMPH  TRIG    "
    "SUMPH  TRIG";
const std::string kStripHead =
    "  ST  PH FL DSP   ST  PH FL DSP   ST  PH FL DSP   ST  PH FL DSP   ST  PH FL DSP   ST  PH FL DSP   ST  PH FL "
    "DSP   ST  PH FL  DSP";
const std::string kNoStrip = "   0   0 00   0 ";
std::string strip_row(const std::string& plane2) {
  std::string s = kNoStrip + plane2;
  for (int p = 0; p < 5; ++p) s += kNoStrip;
  return s + "   0   0 00   0";
}

}  // namespace

TEST_F(MeMonitorTest, MinusZEndOfOneQuadrant) {
  dump(1, 1);
  EXPECT_TRUE(printed(" NACTIV NTRIG NEXTRA          2        34         5"));
  EXPECT_EQ(count_lines("MEMONI--IDSTAT="), 1);
  const std::string planes_lo =
      " PLANES   1              2               3               4               5               6               7"
      "               8";
  const std::string planes_hi =
      " PLANES   9             10              11              12              13              14              15"
      "              16";
  std::vector<std::string> want = {"", "  QUADRANT   1", planes_lo, kSegHead,
                                   "  1      0    0        40    1         0    0         0    0         0    0  "
                                   "       0    0         0    0         0    0"};
  for (int s = 2; s <= 6; ++s) want.push_back(zeros(s));
  for (const std::string& l : {std::string(""), std::string("  QUADRANT   1"), planes_lo, kStripHead,
                               strip_row("  40  60 00   0 "), strip_row("  41 -30 00   0 "), strip_row(kNoStrip),
                               strip_row("  45  10 10   0 "), strip_row(kNoStrip)})
    want.push_back(l);
  // The +Z record is not read: its table stays empty.
  for (const std::string& l : {std::string(""), std::string("  QUADRANT   1"), planes_hi, kSegHead}) want.push_back(l);
  for (int s = 1; s <= 6; ++s) want.push_back(zeros(s));
  want.push_back(strip_row(kNoStrip));
  EXPECT_EQ(tables(), want) << out;
}

TEST_F(MeMonitorTest, BothEndsEveryQuadrant) {
  dump(0, 0);
  // strip 50 of plane 9 lies in the overlapping ranges of segments 1 and 2
  EXPECT_EQ(seg_row(1, 9, 1).substr(0, 15), "  1     99    0");
  EXPECT_EQ(seg_row(1, 9, 2).substr(0, 15), "  2     99    0");
  EXPECT_EQ(seg_row(1, 9, 3).substr(0, 15), "  3      0    0");
  // trigger bits: quadrant 3 plane 13 segment 6, quadrant 5 plane 8 segment 3
  EXPECT_EQ(seg_row(3, 9, 6).substr(3 + 4 * 15, 12), "      0    1") << out;
  EXPECT_EQ(seg_row(5, 1, 3).substr(3 + 7 * 15, 12), "      0    1") << out;
  EXPECT_EQ(seg_row(5, 1, 4), strip_row(kNoStrip));  // three segments, then the empty strip row
  EXPECT_EQ(count_lines("  QUADRANT"), 12 + 2);
  dump(2, 2);
  EXPECT_EQ(count_lines("  QUADRANT   2"), 2);
  EXPECT_EQ(count_lines("  QUADRANT"), 2);
  EXPECT_EQ(count_lines("  ST  PH"), 0);
}

// Segment ranges are open below and closed above: in quadrant 1, plane 9
// (0, 64] and (32, 128] take strip 64 both, strip 32 only the first and
// strip 65 only the second.
TEST_F(MeMonitorTest, SegmentRangesAtTheirEdges) {
  mera(mera_words({{{9, 1, 32, 1}, {9, 1, 64, 10}, {9, 1, 65, 100}}}));
  out.clear();
  MEMONI(2, 1);
  EXPECT_EQ(seg_row(1, 9, 1).substr(0, 15), "  1     11    0") << out;
  EXPECT_EQ(seg_row(1, 9, 2).substr(0, 15), "  2    110    0") << out;
  EXPECT_EQ(seg_row(1, 9, 3).substr(0, 15), "  3      0    0") << out;
}

TEST_F(MeMonitorTest, InconsistentRecordStopsTheDump) {
  struct Case {
    Strip second;
    const char* message;
  };
  for (const Case& c : {Case{{3, 1, 41, 20}, "  Plane numbers are inconsistent. Check the raw data bank."},
                        Case{{2, 4, 41, 20}, "  Quadrant numbers are inconsistent. Check the raw data bank."}}) {
    new_event();
    mera(mera_words({{{2, 1, 40, 60}, c.second}}));
    out.clear();
    MEMONI(0, 0);
    EXPECT_EQ(count_lines(c.message), 1) << out;
    EXPECT_EQ(count_lines("QUADRANT"), 0) << out;
  }
}

TEST_F(MeMonitorTest, MissingBanks) {
  out.clear();
  MEMONI(0, 0);
  EXPECT_EQ(count_lines("No ME raw data found"), 1);
  RCLINK.I(lk::kDA) = 0;
  MEMONI(0, 0);
  EXPECT_EQ(count_lines("MEMONI: LDA LE. 0"), 1);
  EXPECT_EQ(count_lines("QUADRANT"), 0);
}
