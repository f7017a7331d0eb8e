// The end-cap prints: tracks with their points, all clusters and the hit
// summary, line for line.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "muon/me/meprint.hpp"
#include "muon/me/tests/me_fixture.hpp"

using namespace metest;

namespace {

// Books the track, cluster and strip banks by hand with only the words the prints read back here,
// then compares the captured output by line and column.
class MePrintTest : public MeTest {
 protected:
  void SetUp() override {
    MeTest::SetUp();
    CRO.I(cro::kRun) = 7, CRO.I(cro::kEvent) = 42;
    RCLINK.I(lk::kME) = book(RCLINK.I(lk::kMU), 2, "ME  ", 3, 0);
    // Matched points are appended at this count, so entries left over from before would turn up in
    // the next hit summary.
    MEDLIN.I(medlin::kCount) = 0;
  }
  // METR with one METP a track: reference z, point counts.
  static void tracks(const std::vector<std::array<float, 3>>& t) {
    // Each row is {reference z, xz points, yz points}; the sign of z alone puts a track at an end,
    // since the direction words are the same for both.
    const int n = static_cast<int>(t.size());
    const int ltr = book(me(), 3, "METR", n, 1);
    IQ(ltr + 1) = n;
    for (int k = 1; k <= n; ++k) {
      const int nx = static_cast<int>(t[k - 1][1]), ny = static_cast<int>(t[k - 1][2]);
      // A point takes four words from word 31 on, the xz points first: with one of each, the x of
      // the first is word 31 and the y of the second word 36.
      const int lp = book(zebra::bank::link(me(), 3), k, "METP", 1, 30 + 4 * (nx + ny), {.ns = 0, .iod = 3});
      IQ(lp + 5) = nx, IQ(lp + 6) = ny;
      Q(lp + 14) = 10, Q(lp + 15) = 20, Q(lp + 16) = t[k - 1][0];
      Q(lp + 17) = 0.1f, Q(lp + 18) = 0.2f, Q(lp + 19) = 0.97f;
      Q(lp + 12) = 1.5f, Q(lp + 13) = 2.25f;
    }
  }
  // MEMC with clusters (u, z, identifier).
  static int clusters(const std::vector<std::array<float, 3>>& c) {
    const int l = book(me(), 2, "MEMC", 4, 32 + 5 * static_cast<int>(c.size()), {.iod = 3});
    for (size_t k = 0; k < c.size(); ++k) {
      // Five words a cluster after the 32 leading ones, so the second starts at word 38; its error
      // and pulse height are not filled.
      const int w = l + 33 + 5 * static_cast<int>(k);
      Q(w) = c[k][0], Q(w + 2) = c[k][1], Q(w + 4) = c[k][2];
    }
    return l;
  }
};

}  // namespace

TEST_F(MePrintTest, TooManyTracksPrintOnlyTheCount) {
  tracks({{539.55f, 1, 1}, {539.55f, 1, 1}, {-539.55f, 1, 1}, {539.55f, 1, 1}});
  // The last argument is the track limit: four tracks exceed 3. The tests below pass 0, which sets
  // no limit.
  METRPR(0, 1, 0, 0, 3);
  EXPECT_EQ(lines(), (std::vector<std::string>{"  METRPR  TOO MANY SEGMENTS         42         4         3"}));
}

// Both tracks lie at +Z, so the second wins with two points against one and the -Z entry stays 0
// 0.
TEST_F(MePrintTest, OneTrackPerEndWithItsPointsAndHitSummary) {
  tracks({{539.55f, 1, 0}, {539.55f, 1, 1}});
  const int lp = zebra::bank::link(zebra::bank::link(me(), 3), 2);
  Q(lp + 31) = 12.5f, Q(lp + 33) = 560, Q(lp + 34) = 0.05f;
  Q(lp + 36) = 25.0f, Q(lp + 37) = 561, Q(lp + 38) = -0.1f;
  clusters({{12.5f, 560, 25}, {25.0f, 561, -26}});
  // The strip cluster of plane 10, quadrant 1 at 12.50 cm.
  const int lpl = book(me(), 1, "MEPL", 16, 0);
  const int lqd = book(lpl, 10, "MEQD", 6, 0);
  // The coordinate word is in hundredths of a centimetre: 1250 matches the x point at 12.50. Plane
  // 9 has no strip cluster, so the MEMY line ends at its plane label.
  book_words("MELC", lqd, 1, {1, 1, 0, 3, 7, 450, 1250, 430});
  METRPR(0, 3, 0, 0, 0);
  // XYCOR is the coordinate scaled to the reference depth: 12.5 x 539.55 / 560 = 12.04.
  std::vector<std::string> want = {
      "  METRPR R/E          7        42 NSEG          2",
      "  -Z INDEX & NXY    0    0 +Z INDEX & NXY    2    2",
      " * X U   10.000   20.000  539.550  0.10  0.20  0.97 NXY CXY 1 1  1.50  2.25",
      "       I   XY       Z     XYCOR  QDID  Q  P      IC O  NS D    PH   PHC   RESI",
      " MEMX 1   12.50  560.00   12.04  25.  1 10 PERP  1 0   3     7   450   430    0.05",
      " MEMY 1   25.00  561.00   24.04 -26.  2  9 PARA",
      " MSEG HIT SUMMARY AT +Z    ",
      " " + std::string(6, ' ') + "1" + [] {
        std::string s;
        for (int c = 0; c < 11; ++c) s += "      0";
        return s;
      }()};
  const std::string zeros = [] {
    std::string s = " ";
    for (int c = 0; c < 12; ++c) s += "      0";
    return s;
  }();
  // Only the matched x point is counted, under identifier 25 in the first row and column; all
  // other counts and values are zero.
  for (int r = 0; r < 3; ++r) want.push_back(zeros);
  want.push_back("");
  want.push_back("     25    -25     26    -26     27    -27     28    -28     29    -29     30    -30");
  std::string v = " ", zv = " ";
  for (int c = 0; c < 12; ++c) v += c ? "    0.0" : "   12.0", zv += "    0.0";
  want.push_back(v);
  for (int r = 0; r < 3; ++r) want.push_back(zv);
  EXPECT_EQ(lines(), want);
}

// With the highest print level, each end shows its first track of the most
// points among the selected ones.
TEST_F(MePrintTest, HighestLevelTakesTheFirstTrackOfMostPointsPerEnd) {
  // At +Z tracks 1 and 2 tie with two points and the first is taken; at -Z track 4 has three
  // against one. A nonzero iseg leaves just that track to choose from.
  tracks({{539.55f, 1, 1}, {539.55f, 2, 0}, {-539.55f, 1, 0}, {-539.55f, 2, 1}, {539.55f, 1, 0}});
  struct Case {
    int iseg;
    const char* line;
  } cases[] = {{0, "  -Z INDEX & NXY    4    3 +Z INDEX & NXY    1    2"},
               {2, "  -Z INDEX & NXY    0    0 +Z INDEX & NXY    2    2"},
               {3, "  -Z INDEX & NXY    3    1 +Z INDEX & NXY    0    0"}};
  for (const Case& c : cases) {
    out.clear();
    METRPR(c.iseg, 3, 0, 0, 0);
    const std::vector<std::string> got = lines();
    ASSERT_GE(got.size(), 2u) << out;
    EXPECT_EQ(got[1], c.line) << c.iseg;
    EXPECT_EQ(count_lines(" * X U"), c.iseg == 0 ? 2 : 1) << c.iseg;
  }
}

// A point takes the strip cluster within 0.02 cm of its coordinate.
TEST_F(MePrintTest, PointMatchesItsStripClusterWithinTwoHundredthsOfACentimetre) {
  const int lpl = book(me(), 1, "MEPL", 16, 0);
  const int lqd = book(lpl, 10, "MEQD", 6, 0);
  book_words("MELC", lqd, 1, {1, 1, 0, 3, 7, 450, 1250, 430});
  const struct {
    float xy;
    bool found;
  } cases[] = {{12.519f, true}, {12.481f, true}, {12.521f, false}, {12.479f, false}};
  for (const auto& c : cases) {
    out.clear();
    // A match adds one entry to the summary list, so the count restarts for each case to read 0 or
    // 1.
    MEDLIN.I(medlin::kCount) = 0;
    MECLPR("MEMX", 25, c.xy, 560, 1, 0.05f);
    const std::vector<std::string> got = lines();
    ASSERT_EQ(got.size(), 1u) << out;
    // The label fills columns 43 to 46, so a line of exactly 47 characters carries no cluster
    // words.
    EXPECT_EQ(got[0].substr(43, 4), "PERP") << got[0];
    EXPECT_EQ(got[0].size() == 47, !c.found) << got[0];  // the cluster words follow the plane label
    EXPECT_EQ(MEDLIN.I(medlin::kCount), c.found ? 1 : 0) << c.xy;
  }
}

// Identifier 0 is reported and skipped, and the listing goes on with the next cluster.
TEST_F(MePrintTest, ClusterListSkipsUnphysicalIdentifiers) {
  clusters({{5.0f, -560, 0}, {-30.0f, -545, -3}});
  MECLDB();
  const std::vector<std::string> got = lines();
  ASSERT_GE(got.size(), 2u);
  EXPECT_EQ(got[0], "  MECLDB UNPHYSICAL QUADID      0");
  EXPECT_EQ(got[1], " ALLY    -30.00 -545.00  -29.70  -3.  3  1 PARA");
  EXPECT_EQ(count_lines("HIT SUMMARY"), 0);  // no strip cluster found, nothing summarised
}

TEST_F(MePrintTest, HitSummaryShowsTheValueNearestTheColumnsSingleHits) {
  // Column 3: single hits at 40 in rows 1 and 2, five in row 3 of which the
  // fifth (44) takes the fourth's (39) place.
  const float hits[][2] = {{1, 10},  {7, 12},  {19, 14}, {13, 11}, {13, 30}, {13, 50}, {2, 40},
                           {8, 40},  {14, 10}, {14, 20}, {14, 30}, {14, 39}, {14, 44}};
  for (const auto& h : hits) {
    // The old count is the zero-based slot shared by the identifier and coordinate arrays.
    const int n = MEDLIN.I(medlin::kCount)++;
    MEDLIN.R(medlin::kQid + n) = h[0], MEDLIN.R(medlin::kXycor + n) = h[1];
  }
  MEDPAT("TEST");
  const std::vector<std::string> got = lines();
  // Title, four count rows, a blank, the identifier heading and four value rows: row r has its
  // counts in got[r] and its values in got[6 + r].
  ASSERT_EQ(got.size(), 11u);
  EXPECT_EQ(got[0], " TEST HIT SUMMARY AT -Z   ");
  EXPECT_EQ(got[3].substr(0, 8), "       3");
  EXPECT_EQ(got[7].substr(0, 8), "    10.0");
  // The single hits of column 1 are 10, 12 and 14, so of 11, 30 and 50 the value 11 is shown.
  EXPECT_EQ(got[9].substr(0, 8), "    11.0");
  EXPECT_EQ(got[10].substr(0, 8), "    14.0");
  EXPECT_EQ(got[3].substr(15, 7), "      5");
  // With 39 overwritten, 44 is nearer to 40 than 30 is, while the count above still says five.
  EXPECT_EQ(got[9].substr(15, 7), "   44.0");
}
