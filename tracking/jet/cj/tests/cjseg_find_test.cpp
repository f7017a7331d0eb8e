// Segment finding on synthetic sectors: helices turned into digits, found
// as type-1 segments with the true left-right side and circle; the point
// limit, the pass skipping and the segment banks' growth.
#include <gtest/gtest.h>

#include <cmath>

#include "fortran/intrinsics.hpp"
#include "libs/qw.hpp"
#include "tracking/jet/cj/tests/cjseg_fixture.hpp"

namespace {

using cjt::CjSegTest;
using cjt::Digit;
using cjt::Helix;

// fmod leaves a value within one turn of 0, so a single correction brings it within half a turn:
// 0.1 against 6.2 gives -6.1, then about 0.18.
float angle_diff(float a, float b) {
  float d = std::fmod(a - b, 2 * fortran::pi<float>);
  if (d > fortran::pi<float>) d -= 2 * fortran::pi<float>;
  if (d < -fortran::pi<float>) d += 2 * fortran::pi<float>;
  return d;
}

// Runs the finder alone on a list of digits. The banks must be booked in this order, since the
// points are made from the sector's digits and CJCMGO works on the points. ierr starts at -1, so a
// finder that never sets it cannot pass for success.
class CjFindTest : public CjSegTest {
 protected:
  int find(const std::vector<Digit>& d) {
    book_tree();
    book_sector(kSector, d);
    points(kSector);
    int ierr = -1;
    CJCMGO(kSector, ierr);
    return ierr;
  }
};

TEST_F(CjFindTest, OneHelixGivesOneSegmentOnItsTrueSideAndItsCircle) {
  Helix above;  // curving down towards the wire plane, + side
  Helix below;
  below.kappa = 0.0003, below.phi0 = -0.43, below.side = -1;
  Helix inner = above;  // a short piece in the middle of the sector
  inner.wmin = 40, inner.wmax = 90;
  for (const Helix& h : {above, below, inner}) {
    // Each helix needs an event of its own, or the segments of the one before would spoil the
    // count of exactly one.
    next_event();
    const std::vector<Digit> d = digits(h);
    ASSERT_GT(d.size(), 40u);
    EXPECT_EQ(find(d), 0);
    ASSERT_EQ(nseg(1, kSector), 1) << h.side << " " << h.wmin;
    const std::vector<int> l = plist(1, kSector, 1);
    // Up to two points of the track may be lost.
    EXPECT_GE(l.size(), d.size() - 2) << h.side;
    for (int p : l) EXPECT_EQ(p > 0 ? 1 : -1, h.side) << "point " << p;
    // Strictly rising point numbers also rule out a point listed twice.
    for (size_t i = 1; i < l.size(); ++i) EXPECT_LT(std::abs(l[i - 1]), std::abs(l[i]));
    // Points taken by a segment carry a nonzero use word, which keeps them out of later searches
    // for free points.
    for (int p : l) EXPECT_EQ(cjs::pr(cjs::kUS, std::abs(p)), 100.0f);
    // The conformal circle against the helix (no fit of the points yet).
    EXPECT_NEAR(par(1, kSector, 1, 3), h.kappa, 2e-5) << h.side;
    EXPECT_NEAR(angle_diff(par(1, kSector, 1, 4), static_cast<float>(h.phi0)), 0.0f, 2e-3) << h.side;
    EXPECT_NEAR(par(1, kSector, 1, 5), h.d0, 0.05) << h.side;
    // Word 2 has the opposite sign of KAPPA.
    EXPECT_EQ(par(1, kSector, 1, 2), h.kappa > 0 ? -1.0f : 1.0f);
    EXPECT_EQ(jc::word(jc::link(CJLBKS.I(46), kSector), 2), 2);  // CJMETHOD
  }
}

TEST_F(CjFindTest, FirstFitRecordsAgainstTheHelix) {
  Helix h;
  EXPECT_EQ(find(digits(h)), 0);
  ASSERT_EQ(nseg(1, kSector), 1);
  for (int type : {1, 2, 3, 5}) {
    // The same segment is refitted with each type in turn, so every fit must overwrite the record
    // left by the one before.
    CJCNTL.I(cjcntl::kFitType1) = type;
    int ierr = -1;
    CJSSP1(kSector, ierr);
    EXPECT_EQ(ierr, 0);
    const int n = static_cast<int>(plist(1, kSector, 1).size());
    EXPECT_NEAR(par(1, kSector, 1, 3), h.kappa, 3e-5) << "type " << type;
    EXPECT_NEAR(angle_diff(par(1, kSector, 1, 4), static_cast<float>(h.phi0)), 0.0f, 5e-3) << type;
    EXPECT_NEAR(par(1, kSector, 1, 5), h.d0, 0.1) << type;
    // Degrees of freedom: n points less the three circle parameters here, less the two of the z
    // line in word 25.
    EXPECT_EQ(par(1, kSector, 1, 23), static_cast<float>(n - 3));
    EXPECT_EQ(par(1, kSector, 1, 25), static_cast<float>(n - 2));
    // From wire 1 to the last wire: both ends closed.
    EXPECT_EQ(endw(1, kSector, 1, 1), 0.0f) << type;
    EXPECT_EQ(endw(1, kSector, 1, 16), 0.0f) << type;
    EXPECT_EQ(endw(1, kSector, 1, 15), static_cast<float>(n));
    // The words of the two ends lie 15 apart, so 12 and 27 are the same quantity at the inner and
    // the outer end.
    EXPECT_LT(endw(1, kSector, 1, 12), endw(1, kSector, 1, 27));
  }
}

TEST_F(CjFindTest, PointLimitAndTooFewFreePoints) {
  std::vector<Digit> many;
  // One digit more than the limit of 3000, spread over wires 1 to 159 with a different time for
  // each.
  for (int i = 0; i < 3001; ++i) many.push_back({1 + i % 159, 100 + i, 0});
  EXPECT_EQ(find(many), 1);
  EXPECT_TRUE(printed(" sector  3  has more than  3000  hits")) << out;
  EXPECT_EQ(nseg(1, kSector), 0);
  // 9 points of a good track: no pass has enough free points.
  next_event();
  Helix h;
  h.wmin = 70, h.wmax = 78;
  // The text of the first part is dropped, so that the search for CJCMGO below sees only what this
  // call prints.
  out.clear();
  EXPECT_EQ(find(digits(h)), 0);
  EXPECT_EQ(nseg(1, kSector), 0);
  EXPECT_EQ(out.find("CJCMGO"), std::string::npos) << out;
}

TEST_F(CjFindTest, ShortTrackOnlyInTheLastPass) {
  // 11 wires of 15 with a point: only pass 5 (10 points, ratio 0.71) takes it.
  Helix h;
  h.wmin = 60, h.wmax = 74;
  std::vector<Digit> d;
  for (const Digit& x : digits(h))
    if (x.wire != 62 && x.wire != 65 && x.wire != 69 && x.wire != 72) d.push_back(x);
  ASSERT_EQ(d.size(), 11u);
  // The counters per pass are shared words that other tests may have raised, so they start from 0
  // here.
  for (int k = 1; k <= 5; ++k) CJCALC.I(k) = 0;
  EXPECT_EQ(find(d), 0);
  ASSERT_EQ(nseg(1, kSector), 1);
  EXPECT_EQ(plist(1, kSector, 1).size(), 11u);
  EXPECT_EQ(CJCALC.I(5), 1);
  EXPECT_EQ(CJCALC.I(1) + CJCALC.I(2) + CJCALC.I(3) + CJCALC.I(4), 0);
}

// Books segments directly through CJSLAD, without a search. The sector's bank starts with 25 links
// and must gain 5 more when the 25th segment is booked, not the 26th.
TEST_F(CjSegTest, SegmentListGrowsAtTheTwentyFifthSegment) {
  book_tree();
  book_sector(kSector, {{1, 100, 0}, {2, 100, 0}, {3, 100, 0}});
  points(kSector);
  const int32_t list[3] = {1, 2, -3};
  const float res[7] = {0.01f, 0.2f, 1.5f, 1.0f, 0, 0, 0};
  for (int n = 1; n <= 25; ++n) {
    int ierr = -1;
    CJSLAD(kSector, 2, 3, list, 30.0f, -10.0f, res, ierr);
    ASSERT_EQ(ierr, 0);
    // The address is read again after every call, because growing a bank can move it in the store.
    const int s1 = jc::link(CJLBKS.I(46), kSector);
    EXPECT_EQ(jc::ns(s1), n < 25 ? 25 : 30) << n;
  }
  EXPECT_EQ(nseg(1, kSector), 25);
  const int h = header(1, kSector, 25);
  ASSERT_GT(h, 0);
  // The identifier is 100 times the sector plus the segment number, 325 in sector 3.
  EXPECT_EQ(IQ(h - 5), 100 * kSector + 25);
  EXPECT_EQ(plist(1, kSector, 25), (std::vector<int>{1, 2, -3}));
  EXPECT_EQ(jc::nd(jc::link(h, 4)), 6);
  EXPECT_EQ(CJLTRK.I(1), 0);
  EXPECT_EQ(jc::word(CJLBKS.I(46), 2), 30);
}

// Feeds CJSLAD chosen lines v = a + b u and checks the circle it derives. The centre offset is cy
// = 1/(2a), cx = -b/(2a). For a = 0.005 and b = -0.5 that is (50, 100), a radius of 111.8 and
// KAPPA = 1/(2 * 111.8) = 0.00447.
TEST_F(CjSegTest, CircleFromTheConformalLine) {
  book_tree();
  book_sector(kSector, {{1, 100, 0}, {2, 100, 0}, {3, 100, 0}});
  points(kSector);
  // Sets the sine and cosine of alpha by hand, so the turn of the circle is a known one.
  CJSECT.R(4) = std::sin(0.3229f), CJSECT.R(5) = std::cos(0.3229f);
  const int32_t list[3] = {1, 2, 3};
  struct Case {
    float a, b, x0, y0;
  };
  // A circle through (x0, y0) with centre offset (cx, cy) maps to
  // v = 1/(2 cy) - (cx / cy) u.
  for (const Case c : {Case{0.01f, 0.0f, 50.0f, -10.0f}, Case{0.005f, -0.5f, 60.0f, -20.0f},
                       Case{-0.01f, 0.3f, 40.0f, -15.0f}, Case{0.0f, -0.3f, 50.0f, -16.0f}}) {
    const float res[7] = {c.a, c.b, 2.0f, 5.0f, 0, 0, 0};
    int ierr = -1;
    CJSLAD(kSector, 2, 3, list, c.x0, c.y0, res, ierr);
    ASSERT_EQ(ierr, 0);
    const int n = nseg(1, kSector);
    const float kappa = par(1, kSector, n, 3), phi0 = par(1, kSector, n, 4), d0 = par(1, kSector, n, 5);
    // Matters most for a = 0, where the centre lies at infinity and a plain division by 2a would
    // leave words that are not finite.
    for (int k = 1; k <= 30; ++k) EXPECT_TRUE(std::isfinite(par(1, kSector, n, k))) << k;
    // The reference point lies on the circle.
    float r[1];
    const float x[1] = {c.x0}, y[1] = {c.y0};
    QWRESR(kappa, phi0, d0, x, y, 1, r);
    EXPECT_NEAR(r[0], 0.0f, 1e-3f) << c.a << " " << c.b;
    if (c.a != 0.0f) {
      EXPECT_NEAR(std::fabs(kappa), std::fabs(c.a) / std::sqrt(1.0f + c.b * c.b), 1e-6f);
      EXPECT_FLOAT_EQ(par(1, kSector, n, 29), c.x0 - c.b / (2.0f * c.a));
      EXPECT_FLOAT_EQ(par(1, kSector, n, 30), c.y0 + 1.0f / (2.0f * c.a));
    } else {
      EXPECT_EQ(kappa, 0.0f);
    }
    // Words 23 and 24 take res[3] and res[2], in that crossed order.
    EXPECT_EQ(par(1, kSector, n, 23), 5.0f);
    EXPECT_EQ(par(1, kSector, n, 24), 2.0f);
  }
  // The centre's sign is taken after the turn by alpha: yc < 0, yet KAPPA > 0.
  const float res[7] = {-5.0f, 0.0f, 1.0f, 1.0f, 0, 0, 0};  // h = -0.1
  int ierr = -1;
  CJSLAD(kSector, 2, 3, list, 5.0f, 0.0f, res, ierr);
  const int n = nseg(1, kSector);
  EXPECT_FLOAT_EQ(par(1, kSector, n, 30), -0.1f);
  // The centre (5, -0.1) turned by 0.3229 has y = 5 * 0.317 - 0.1 * 0.948, about 1.49, so its sign
  // changes with the turn.
  EXPECT_GT(par(1, kSector, n, 3), 0.0f);
}

}  // namespace

namespace {

TEST_F(CjFindTest, TwoTracksInOneSectorGiveTwoSegments) {
  Helix a;  // + side
  Helix b;  // - side, curving the other way
  b.kappa = 0.0003, b.phi0 = -0.43, b.side = -1;
  std::vector<Digit> d = digits(a);
  for (const Digit& x : digits(b)) d.push_back(x);
  EXPECT_EQ(find(d), 0);
  ASSERT_EQ(nseg(1, kSector), 2);
  int matched = 0;
  for (int n = 1; n <= 2; ++n) {
    const std::vector<int> l = plist(1, kSector, n);
    EXPECT_GE(l.size(), 150u);
    // The side of the first point tells which helix the segment belongs to, as the order in which
    // the two are found is left open.
    const Helix& h = l[0] > 0 ? a : b;
    for (int p : l) EXPECT_EQ(p > 0 ? 1 : -1, h.side);
    EXPECT_NEAR(par(1, kSector, n, 3), h.kappa, 2e-5);
    // Adds 1 for a and 2 for b. The same track found twice would give 2 or 4 instead of 3.
    matched += l[0] > 0 ? 1 : 2;
  }
  EXPECT_EQ(matched, 3);  // one of each
  int ierr = -1;
  CJSSP1(kSector, ierr);
  // The merging follows the fit of the type-1 segments and must keep the two tracks apart, giving
  // two type-2 segments.
  CJMER1(kSector, ierr);
  EXPECT_EQ(ierr, 0);
  EXPECT_EQ(nseg(2, kSector), 2);
  CJSMIS(kSector, ierr);
  // Word 2 counts the points left without a segment, at most four from both tracks together.
  EXPECT_LE(IQ(CJLBKS.I(48) + 2), 4);
}

}  // namespace
