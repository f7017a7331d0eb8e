// ME segments and tracks: the line fit against weighted least squares, the
// road search and its decisions on small coordinate banks, the combination
// of xz and yz segments and the track words against closed forms.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>

#include "muon/me/tests/me_fixture.hpp"

namespace metest {
namespace {

using zebra::bank::iword;
using zebra::bank::link;
using zebra::bank::live;
using zebra::bank::nd;
using zebra::bank::nl;
using zebra::bank::rword;

// The coordinate-bank planes of each projection in list order; list
// position k is stack position k here, |z| growing away from the centre.
constexpr int kPlanes[4][8] = {{2, 4, 6, 8, 9, 11, 13, 15},
                               {1, 3, 5, 7, 10, 12, 14, 16},
                               {18, 20, 22, 24, 25, 27, 29, 31},
                               {17, 19, 21, 23, 26, 28, 30, 32}};
constexpr float kDepth[8] = {500, 504, 508, 512, 560, 564, 568, 572};
// A quadrant identifier of each stack position at z < 0 and at z > 0.
constexpr int kQuad[2][8] = {{19, 13, 21, 15, 7, 1, 9, 3}, {25, 31, 27, 33, 37, 43, 39, 45}};

struct Hit {
  int proj, pos;  // projection 1-4, stack position 1-8
  float u;
  float s = 0.2f;
  float ph = 100;
  float dz = 0;  // added to the plane's depth
};
inline int plane_of(const Hit& h) { return kPlanes[h.proj - 1][h.pos - 1]; }
inline float z_of(const Hit& h) { return (h.proj <= 2 ? -1.0f : 1.0f) * (kDepth[h.pos - 1] + h.dz); }

class MeSegTest : public MeTest {
 protected:
  void SetUp() override {
    MeTest::SetUp();
    MEGINI();
    out.clear();
  }
  // MEMC of the hits, plane by plane; the pointer of each hit, in input order.
  std::vector<int> memc(const std::vector<Hit>& hits) {
    if (!live(me())) book(RCLINK.I(lk::kMU), 2, "ME  ", 3, 0);
    std::vector<int> order(hits.size());
    for (size_t k = 0; k < hits.size(); ++k) order[k] = static_cast<int>(k);
    std::stable_sort(order.begin(), order.end(), [&](int a, int b) { return plane_of(hits[a]) < plane_of(hits[b]); });
    std::vector<int32_t> w(32 + 5 * hits.size(), 0);
    std::vector<int> ptr(hits.size());
    for (size_t r = 0; r < order.size(); ++r) {
      const Hit& h = hits[order[r]];
      ++w[plane_of(h) - 1];
      const int p = 33 + 5 * static_cast<int>(r);
      ptr[order[r]] = p;
      const float q = (h.proj % 2 ? 1.0f : -1.0f) * kQuad[h.proj <= 2 ? 0 : 1][h.pos - 1];
      const float rec[5] = {h.u, h.s, z_of(h), h.ph, q};
      std::memcpy(&w[p - 1], rec, sizeof rec);
    }
    MELINK.I(mel::kMEMC) = book_words("MEMC", me(), 2, w, 4);
    return ptr;
  }
  int lmc() const { return MELINK.I(mel::kMEMC); }
  int meid(int proj) const { return link(lmc(), proj); }
  int mesh(int proj) const { return link(meid(proj), 2); }
  int meun(int proj) const { return link(meid(proj), 1); }
  // The MESG bank whose sorted pointers are ptrs, 0 when none.
  int segment(int proj, std::vector<int> ptrs) const {
    std::sort(ptrs.begin(), ptrs.end());
    const int lsh = mesh(proj);
    int w = 2;
    for (int i = 1; i < nl(lsh); ++i) {
      const int np = iword(lsh, w);
      std::vector<int> got;
      for (int k = 1; k <= np; ++k) got.push_back(iword(lsh, w + k));
      if (got == ptrs) return link(lsh, i);
      w += 1 + np;
    }
    return 0;
  }
  int nseg(int proj) const { return nl(mesh(proj)) - 1; }
  static float r(int l, int k) { return rword(l, k); }
  static int patr() {
    int iret = -1;
    MEPATR(iret);
    return iret;
  }
};

// A line u = a + b |z| through the given stack positions of a projection.
std::vector<Hit> line(int proj, std::vector<int> pos, float a, float b, float s = 0.2f) {
  std::vector<Hit> h;
  for (int p : pos) h.push_back({proj, p, a + b * kDepth[p - 1], s});
  return h;
}
std::vector<Hit> operator+(std::vector<Hit> a, const std::vector<Hit>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

TEST_F(MeSegTest, LineFitAgainstWeightedLeastSquares) {
  // Four points off a line, one of them without an error (weighted as 0.4 cm).
  std::vector<Hit> hits = {
      {1, 1, 10.1f, 0.2f, 11}, {1, 3, 13.9f, 0.0f, 33}, {1, 5, 40.05f, 0.3f, 55}, {1, 7, 43.9f, 0.25f, 77}};
  memc(hits);
  ASSERT_EQ(patr(), 0);
  const int l = link(mesh(1), 1);
  ASSERT_TRUE(live(l)) << out;
  ASSERT_EQ(iword(l, 2), 4);
  double S = 0, Sz = 0, Szz = 0, Su = 0, Szu = 0;
  for (const Hit& h : hits) {
    const double s = h.s > 0 ? h.s : 0.4, w = 1 / (s * s), z = z_of(h);
    S += w, Sz += w * z, Szz += w * z * z, Su += w * h.u, Szu += w * z * h.u;
  }
  const double D = S * Szz - Sz * Sz, m = (S * Szu - Su * Sz) / D, c = (Szz * Su - Sz * Szu) / D;
  const double vm = S / D, vc = Szz / D, cov = -Sz / D;
  EXPECT_NEAR(r(l, 4), m, 1e-5);
  EXPECT_NEAR(r(l, 6), c, 1e-3);
  EXPECT_NEAR(r(l, 5), std::sqrt(vm), 1e-6);
  EXPECT_NEAR(r(l, 7), std::sqrt(vc), 1e-3);
  // The line's error at a depth and of its crossing with u = u0, by propagation.
  auto eu = [&](double z) { return std::sqrt(vc + z * z * vm + 2 * z * cov); };
  auto ez = [&](double u0) {
    const double d = u0 - c;
    return std::sqrt(vc / (m * m) + d * d * vm / (m * m * m * m) + 2 * d * cov / (m * m * m));
  };
  EXPECT_NEAR(r(l, 9), eu(-539.55), 1e-3);
  EXPECT_NEAR(r(l, 10), eu(200), 1e-3);
  EXPECT_NEAR(r(l, 11), eu(-200), 1e-3);
  EXPECT_NEAR(r(l, 12), ez(187), 1e-4 * ez(187));
  EXPECT_NEAR(r(l, 13), ez(-187), 1e-4 * ez(-187));
  double chi2 = 0;
  for (size_t k = 0; k < hits.size(); ++k) {
    const double s = hits[k].s > 0 ? hits[k].s : 0.4, res = hits[k].u - m * z_of(hits[k]) - c;
    EXPECT_NEAR(r(l, 22 + 3 * static_cast<int>(k)), hits[k].u, 1e-4);
    EXPECT_NEAR(r(l, 24 + 3 * static_cast<int>(k)), res, 1e-3);
    chi2 += res * res / (s * s);
  }
  EXPECT_NEAR(r(l, 8), chi2, 1e-3 * chi2);
  // Pulse heights at their stack positions, 0 elsewhere; the layer mask.
  const float ph[8] = {11, 0, 33, 0, 55, 0, 77, 0};
  for (int k = 0; k < 8; ++k) EXPECT_EQ(r(l, 14 + k), ph[k]) << k;
  EXPECT_EQ(iword(l, 3), (1 << 19) | (1 << 21) | (1 << 7) | (1 << 9));
}

TEST_F(MeSegTest, TwoPointAndFlatSegments) {
  // Two points: chi-squared 999, no residuals, the z error in the slope error.
  for (int zsig : {0, 20}) {
    SCOPED_TRACE(zsig);
    new_event();
    MEDICX.I(mec::kZsig) = zsig;
    memc({{1, 2, 10, 0.2f}, {1, 6, 16, 0.3f}});
    ASSERT_EQ(patr(), 0);
    const int l = link(mesh(1), 1);
    ASSERT_TRUE(live(l)) << out;
    EXPECT_EQ(iword(l, 2), 2);
    EXPECT_EQ(r(l, 8), 999.0f);
    EXPECT_EQ(r(l, 24), 0.0f);
    EXPECT_EQ(r(l, 27), 0.0f);
    const double dz = kDepth[5] - kDepth[1], du = -6, e = zsig * 0.01;
    const double vm = (0.04 + 0.09) / (dz * dz) + du * du * 2 * e * e / (dz * dz * dz * dz);
    EXPECT_NEAR(r(l, 5), std::sqrt(vm), 1e-6);
    EXPECT_NEAR(r(l, 4), du / dz, 1e-6);
  }
  // A flat segment: slope 1e-4, no crossings, residuals from that slope.
  new_event();
  MEDICX.I(mec::kZsig) = 20;
  memc(line(3, {1, 3, 5}, -30, 0));
  ASSERT_EQ(patr(), 0);
  const int l = link(mesh(3), 1);
  ASSERT_TRUE(live(l)) << out;
  EXPECT_FLOAT_EQ(r(l, 4), 0.0001f);
  EXPECT_EQ(r(l, 12), -1.0f);
  EXPECT_EQ(r(l, 13), -1.0f);
  for (int k = 0; k < 3; ++k) EXPECT_NEAR(r(l, 24 + 3 * k), -30 - 0.0001 * r(l, 23 + 3 * k) - r(l, 6), 1e-5);
  // The far end counts its identifiers from 25, and its mask is negated.
  EXPECT_EQ(iword(l, 3), -((1 << 1) | (1 << 3) | (1 << 13)));
}

TEST_F(MeSegTest, MaskBitOutsideTheLayers) {
  MEQUAD.I(1) = 19, MEQUAD.I(2) = 30;
  int mask = 0;
  MEBITS(mask, 1, 2);
  EXPECT_EQ(mask, 1 << 19);
  EXPECT_TRUE(printed("Problem setting mask bit  30")) << out;
}

TEST_F(MeSegTest, DisplacedPairs) {
  // Same stack position, or reversed depth order: no road.
  EXPECT_EQ(MEDUMZ(19, -500, 20, -504), 1);
  EXPECT_TRUE(
      printed(" Cord.pair found displaced from ideal QUAD1= 19 QUAD2= 20 z1="
              "-500.00 z2=-504.00."))
      << out;
  EXPECT_EQ(MEDUMZ(13, -500, 19, -504), 1);
  EXPECT_EQ(MEDUMZ(13, -504, 19, -500), 0);
  EXPECT_EQ(MEDUMZ(-25.2f, 500, -31, 504), 0);
}

// The stack position of every quadrant identifier and the view whose strips
// are the parallel ones at each position.
TEST(MeLayers, StackPositionsAndParallelViews) {
  constexpr int kExpected[48] = {6, 6, 8, 8, 6, 8, 5, 5, 7, 7, 5, 7, 2, 2, 4, 4, 2, 4, 1, 1, 3, 3, 1, 3,
                                 1, 1, 3, 3, 1, 3, 2, 2, 4, 4, 2, 4, 5, 5, 7, 7, 5, 7, 6, 6, 8, 8, 6, 8};
  for (int q = 1; q <= 48; ++q) EXPECT_EQ(me::stack_position(q), kExpected[q - 1]) << q;
  EXPECT_EQ(me::stack_position(0), 0);
  EXPECT_EQ(me::stack_position(49), 0);
  constexpr bool kXz[8] = {false, true, false, true, true, false, true, false};
  for (int p = 1; p <= 8; ++p) EXPECT_EQ(me::xz_parallel(p), kXz[p - 1]) << p;
}

TEST_F(MeSegTest, RoadSearchCases) {
  // Eight points on a line and one stray: one eight-point segment, the stray unused.
  const auto ptr = memc(line(1, {1, 2, 3, 4, 5, 6, 7, 8}, 5, 0.02f) + std::vector<Hit>{{1, 4, 60}});
  ASSERT_EQ(patr(), 0);
  ASSERT_EQ(nseg(1), 1) << out;
  EXPECT_EQ(iword(link(mesh(1), 1), 2), 8);
  EXPECT_EQ(iword(mesh(1), 1), 1);
  EXPECT_EQ(iword(meid(1), 1), 8);
  EXPECT_EQ(iword(meid(1), 10), 2);
  EXPECT_EQ(iword(meid(1), 18), 33);
  EXPECT_EQ(iword(meun(1), 1), 1);
  EXPECT_EQ(iword(meun(1), 5), 1);  // its plane, fourth in the list
  EXPECT_EQ(rword(meun(1), 18), 60.0f);
  EXPECT_EQ(rword(meun(1), 19), -512.0f);
  EXPECT_EQ(rword(meun(1), 20), 0.2f);
  // The other projections: no clusters, an MEID and nothing below it.
  for (int p = 2; p <= 4; ++p) {
    EXPECT_TRUE(live(meid(p)));
    EXPECT_FALSE(live(mesh(p)));
    EXPECT_FALSE(live(meun(p)));
  }
  EXPECT_EQ(ptr[8], 33 + 5 * 4);

  // A point exactly at the road's half-width joins the road of the other two.
  new_event();
  memc({{1, 1, 0}, {1, 3, 0.9f}, {1, 5, 0}});
  ASSERT_EQ(patr(), 0);
  ASSERT_EQ(nseg(1), 1) << out;
  EXPECT_EQ(iword(link(mesh(1), 1), 2), 3);

  // One occupied plane: an empty segment list, every cluster unused.
  new_event();
  memc({{2, 3, 1}, {2, 3, 9}});
  ASSERT_EQ(patr(), 0);
  ASSERT_TRUE(live(mesh(2)));
  EXPECT_EQ(nseg(2), 0);
  EXPECT_EQ(iword(meun(2), 1), 2);

  // Two points: only across the two chambers, and only with HIT2.
  struct Case {
    int pos1, pos2;
    float hit2;
    int nseg;
  };
  for (const Case& c : {Case{2, 6, 1, 1}, Case{1, 3, 1, 0}, Case{6, 8, 1, 0}, Case{2, 6, 0, 0}}) {
    SCOPED_TRACE(c.pos1 * 10 + c.pos2);
    new_event();
    METUNE.R(mec::kHit2) = c.hit2;
    memc(line(4, {c.pos1, c.pos2}, 3, 0.01f));
    ASSERT_EQ(patr(), 0);
    EXPECT_EQ(nseg(4), c.nseg);
    EXPECT_EQ(iword(meun(4), 1), 2 - 2 * c.nseg);
  }
  // At z > 0 the first chamber's planes end at 24.
  new_event();
  METUNE.R(mec::kHit2) = 1;
  memc(line(3, {4, 5}, 3, 0.01f));
  ASSERT_EQ(patr(), 0);
  EXPECT_EQ(nseg(3), 1);
}

TEST_F(MeSegTest, PointingCut) {
  // Parallel to the beam far from the axis: rejected, unless cosmics.
  for (float cosm : {0.0f, 1.0f}) {
    SCOPED_TRACE(cosm);
    new_event();
    METUNE.R(mec::kCosm) = cosm;
    memc(line(1, {1, 3, 5, 7}, 300, 0));
    ASSERT_EQ(patr(), 0);
    ASSERT_EQ(nseg(1), 1);
    EXPECT_EQ(iword(link(mesh(1), 1), 1), cosm == 0 ? 1 : 0);
    EXPECT_EQ(iword(mesh(1), 1), cosm == 0 ? 0 : 1);
    EXPECT_EQ(iword(meun(1), 1), cosm == 0 ? 4 : 0);
  }
  // Flat lines of precise points just inside and just outside |u| = 187 cm.
  METUNE.R(mec::kCosm) = 0;
  for (float u : {186.7f, 187.3f, -186.7f, -187.3f}) {
    SCOPED_TRACE(u);
    new_event();
    memc(line(1, {1, 2, 3, 4, 5, 6, 7, 8}, u, 0, 0.01f));
    ASSERT_EQ(patr(), 0);
    ASSERT_EQ(nseg(1), 1);
    const int l = link(mesh(1), 1);
    ASSERT_LT(r(l, 10), 0.2f);
    ASSERT_LT(r(l, 11), 0.2f);
    EXPECT_EQ(iword(l, 1), std::fabs(u) < 187 ? 0 : 1);
  }
  // A line too flat for crossings that meets |u| < 187 cm at z = -200 but
  // not at z = +200, or the other way round: one condition of the two
  // asked for, rejected.
  for (float b : {0.00008f, -0.00008f}) {
    SCOPED_TRACE(b);
    new_event();
    memc(line(1, {1, 2, 3, 4, 5, 6, 7, 8}, 187.0f, b, 0.001f));
    ASSERT_EQ(patr(), 0);
    ASSERT_EQ(nseg(1), 1);
    const int l = link(mesh(1), 1);
    ASSERT_EQ(r(l, 12), -1.0f);
    const float m = r(l, 4), c = r(l, 6);
    ASSERT_NE(std::fabs(m * 200 + c) < 187 + r(l, 10), std::fabs(-m * 200 + c) < 187 + r(l, 11));
    EXPECT_EQ(iword(l, 1), 1);
  }
}

TEST_F(MeSegTest, DuplicateDecisions) {
  // Parallel lines 20 cm apart, within the intercept errors of 1 cm points.
  struct Case {
    std::vector<int> a, b;
    bool a_kept, b_kept;
    const char* decision;
  };
  const Case cases[] = {
      // The two-point one wins.
      {{1, 3, 5, 7}, {2, 6}, false, true, "DEBUG; Decision: 2-point seg (CL= ****) or a 4-point seg (CL= "},
      // Equal levels: fewer points lose.
      {{1, 3, 5, 7}, {2, 4, 6}, true, false, "DEBUG; Decision: 3-point seg (CL= ****) or a 4-point seg (CL= 100.0)."},
      // Two two-point segments both stay.
      {{1, 5}, {2, 6}, true, true, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.b.size());
    new_event();
    CRO.I(cro::kDebug) = 10;
    out.clear();
    const auto ptr = memc(line(2, c.a, 1, 0.05f, 1.0f) + line(2, c.b, 21, 0.05f, 1.0f));
    ASSERT_EQ(patr(), 0);
    CRO.I(cro::kDebug) = 0;
    std::vector<int> pa(ptr.begin(), ptr.begin() + static_cast<long>(c.a.size()));
    std::vector<int> pb(ptr.begin() + static_cast<long>(c.a.size()), ptr.end());
    const int la = segment(2, pa), lb = segment(2, pb);
    ASSERT_TRUE(live(la) && live(lb)) << out;
    EXPECT_EQ(iword(la, 1), c.a_kept ? 0 : 1);
    EXPECT_EQ(iword(lb, 1), c.b_kept ? 0 : 1);
    EXPECT_EQ(printed("DEBUG; Segs match within errors : LLMESG = "), true) << out;
    EXPECT_EQ(printed("DEBUG; Decision: "), c.decision != nullptr) << out;
    if (c.decision) { EXPECT_TRUE(printed(c.decision)) << out; }
    // The loser's clusters come back as unused.
    const int lost = c.a_kept ? (c.b_kept ? 0 : static_cast<int>(c.b.size())) : static_cast<int>(c.a.size());
    EXPECT_EQ(iword(meun(2), 1), lost);
  }
}

TEST_F(MeSegTest, OverflowNames) {
  // 501 clusters in one projection.
  std::vector<Hit> many;
  for (int k = 0; k < 501; ++k) many.push_back({1, 1 + k % 8, static_cast<float>(k % 63) * 3 - 90});
  memc(many);
  EXPECT_EQ(patr(), 1);
  EXPECT_TRUE(printed("Too much activity in ME (IDIM2). Initiate 2nd pass?")) << out;
  EXPECT_TRUE(printed(" MESEG -   1- W")) << out;
  EXPECT_FALSE(live(meid(2)));
  // Clusters beyond the 2000 of the usage tables.
  new_event();
  out.clear();
  std::vector<Hit> far(2001, Hit{2, 1, 5});
  far.push_back({1, 1, 5});
  far.push_back({1, 6, 8});
  memc(far);
  EXPECT_EQ(patr(), 1);
  EXPECT_TRUE(printed("Too much activity in ME (IDIM2). Initiate 2nd pass?")) << out;
  // 500 clusters are searched: two planes of one chamber give no segment,
  // so the unused-cluster list overflows instead.
  new_event();
  out.clear();
  std::vector<Hit> five_hundred;
  for (int k = 0; k < 500; ++k) five_hundred.push_back({1, 1 + k % 2, static_cast<float>(k % 250) - 125});
  memc(five_hundred);
  EXPECT_EQ(patr(), 1);
  EXPECT_FALSE(printed("(IDIM2)")) << out;
  EXPECT_TRUE(printed("Too much activity in ME (IDIM4). Initiate 2nd pass?")) << out;
  // 150 unused clusters fit the list.
  new_event();
  out.clear();
  std::vector<Hit> lone150;
  for (int k = 0; k < 150; ++k) lone150.push_back({3, 2, static_cast<float>(k)});
  memc(lone150);
  EXPECT_EQ(patr(), 0) << out;
  EXPECT_EQ(iword(meun(3), 1), 150);
  // Two planes of both chambers: every pair is a two-point segment. 200 of
  // them can be compared; 2000 are still stored but are too many to compare.
  for (int nb : {20, 200}) {
    SCOPED_TRACE(nb);
    new_event();
    out.clear();
    std::vector<Hit> grid;
    for (int k = 0; k < 10; ++k) grid.push_back({1, 1, 0.01f * static_cast<float>(k)});
    for (int k = 0; k < nb; ++k) grid.push_back({1, 5, 0.01f * static_cast<float>(k)});
    memc(grid);
    EXPECT_EQ(patr(), nb == 20 ? 0 : 1);
    EXPECT_FALSE(printed("(IDIM1)")) << out;
    EXPECT_EQ(printed("Too much activity in ME (IDIM3). Initiate 2nd pass?"), nb == 200) << out;
    if (nb == 20) { EXPECT_EQ(iword(mesh(1), 1), 200); }
  }
  // 151 unused clusters.
  new_event();
  out.clear();
  std::vector<Hit> lone;
  for (int k = 0; k < 151; ++k) lone.push_back({3, 2, static_cast<float>(k)});
  memc(lone);
  EXPECT_EQ(patr(), 1);
  EXPECT_TRUE(printed("Too much activity in ME (IDIM4). Initiate 2nd pass?")) << out;
  EXPECT_TRUE(printed(" MESEG -  12- W")) << out;
}

// The candidate limit's code tells the length of the candidate that met
// it: n planes of one projection with k clusters each, all on one line.
TEST_F(MeSegTest, CandidateOverflowCodes) {
  struct Case {
    std::vector<int> planes;
    int clusters, code;
  } cases[] = {{{1, 3, 5}, 13, 6}, {{1, 3, 5, 7}, 7, 1}, {{1, 2, 3, 5, 7}, 5, 5}, {{1, 2, 3, 4, 5, 6, 7, 8}, 3, 2}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.code);
    new_event();
    out.clear();
    std::vector<Hit> hits;
    for (int p : c.planes)
      for (int k = 0; k < c.clusters; ++k) hits.push_back({1, p, 0.001f * k});
    memc(hits);
    EXPECT_EQ(patr(), 1);
    EXPECT_EQ(count_lines("Too much activity in ME (IDIM1). Initiate 2nd pass?"), 1) << out;
    char head[24];
    std::snprintf(head, sizeof head, " MESEG -%4d- W", c.code);
    EXPECT_TRUE(printed(head)) << out;
  }
}

TEST_F(MeSegTest, TracksFromSegmentPairs) {
  // A muon at z > 0: x = 2 + 0.1 z, y = -4 + 0.2 z over all eight layers.
  const auto hits = line(3, {1, 2, 3, 4, 5, 6, 7, 8}, 2, 0.1f) + line(4, {1, 2, 3, 4, 5, 6, 7, 8}, -4, 0.2f);
  memc(hits);
  CRO.I(cro::kDebug) = 2;
  ASSERT_EQ(patr(), 0);
  CRO.I(cro::kDebug) = 0;
  EXPECT_TRUE(printed("DEBUG; This event has    1 ME segments.")) << out;
  EXPECT_TRUE(printed("DEBUG;    0 at z < 0, (Nxz =   0, Nyz =   0) and    1 at z > 0 (Nxz =   1, Nyz =   1).")) << out;
  const int ltr = link(me(), 3);
  ASSERT_TRUE(live(ltr)) << out;
  ASSERT_EQ(iword(ltr, 1), 1);
  const int lp = link(ltr, 1), lx = link(mesh(3), 1), ly = link(mesh(4), 1);
  ASSERT_TRUE(live(lp));
  EXPECT_EQ(nd(lp), 30 + 4 * 16);
  EXPECT_EQ(iword(lp, 5), 8);
  EXPECT_EQ(iword(lp, 6), 8);
  EXPECT_EQ(iword(lp, 8), 1);
  EXPECT_EQ(iword(lp, 9), 1);
  const double mx = r(lx, 4), my = r(ly, 4), ex = r(lx, 5), ey = r(ly, 5);
  const double n = std::sqrt(1 + mx * mx + my * my);
  EXPECT_NEAR(r(lp, 14), 2 + 0.1 * 539.55, 1e-3);
  EXPECT_NEAR(r(lp, 15), -4 + 0.2 * 539.55, 1e-3);
  EXPECT_FLOAT_EQ(r(lp, 16), 539.55f);
  EXPECT_NEAR(r(lp, 17), 0.1 / std::sqrt(1.05), 1e-5);
  EXPECT_NEAR(r(lp, 18), 0.2 / std::sqrt(1.05), 1e-5);
  EXPECT_NEAR(r(lp, 19), 1 / std::sqrt(1.05), 1e-5);
  EXPECT_FLOAT_EQ(r(lp, 20), r(lx, 9));
  EXPECT_FLOAT_EQ(r(lp, 21), r(ly, 9));
  EXPECT_FLOAT_EQ(r(lp, 22), 0.2f);
  // Direction errors: numerical derivatives of the unit vector in the slopes.
  auto dir = [](double a, double b, int k) {
    const double v[3] = {a, b, 1};
    return v[k] / std::sqrt(1 + a * a + b * b);
  };
  const double h = 1e-6;
  double e[3];
  for (int k = 0; k < 3; ++k) {
    const double da = (dir(mx + h, my, k) - dir(mx - h, my, k)) / (2 * h);
    const double db = (dir(mx, my + h, k) - dir(mx, my - h, k)) / (2 * h);
    e[k] = std::sqrt(da * da * ex * ex + db * db * ey * ey);
    EXPECT_NEAR(r(lp, 23 + k), e[k], 1e-4 * e[k] + 1e-9) << k;
  }
  const double ux = mx / n, uy = my / n, uz = 1 / n, t = 1 - uz * uz;
  EXPECT_NEAR(r(lp, 26), std::atan2(uy, ux), 1e-5);
  EXPECT_NEAR(r(lp, 27), (ux * ux * e[1] * e[1] + uy * uy * e[0] * e[0]) / (t * t), 1e-3 * r(lp, 27));
  EXPECT_NEAR(r(lp, 28), std::acos(uz), 1e-5);
  EXPECT_NEAR(r(lp, 29), e[2] * e[2] / t, 1e-3 * r(lp, 29));
  // Points: x, 0, z, residual for xz; 0, y, z, residual for yz.
  EXPECT_FLOAT_EQ(r(lp, 31), r(lx, 22));
  EXPECT_EQ(r(lp, 32), 0.0f);
  EXPECT_FLOAT_EQ(r(lp, 33), r(lx, 23));
  EXPECT_EQ(r(lp, 31 + 32), 0.0f);
  EXPECT_FLOAT_EQ(r(lp, 32 + 32), r(ly, 22));
}

// Hand-made segment banks for the combination: masks and pulse heights.
class MeCombTest : public MeSegTest {
 protected:
  static int mesg(int mask, std::vector<float> ph, float m = 0.1f) {
    if (!live(me())) book(RCLINK.I(lk::kMU), 2, "ME  ", 3, 0);
    const int l = book(me(), 1, "MESG", 1, 24, {.ns = 0});
    IQ(l + 2) = 1;
    IQ(l + 3) = mask;
    Q(l + 4) = m, Q(l + 5) = 0.001f, Q(l + 9) = 0.5f;
    for (size_t k = 0; k < ph.size(); ++k) Q(l + 14 + static_cast<int>(k)) = ph[k];
    return l;
  }
};

TEST_F(MeCombTest, SharedLayersAndPulseHeights) {
  const std::vector<float> ph(8, 3000.0f);
  struct Case {
    int maskx, masky;
    std::vector<float> phy;
    int corr, iflag;
    float quad;
    int iok;
  };
  const int lo = (1 << 2) | (1 << 5), hi = (1 << 14) | (1 << 20);
  const Case cases[] = {
      {lo | hi, lo | hi, ph, 0, 0, 2, 1},
      {lo | hi, lo | hi, ph, 0, 0, 5, 0},      // four shared layers, five asked
      {lo | 0xF0, lo | 0xF0, ph, 0, 1, 2, 0},  // only bits 1-12
      {lo | hi, lo, ph, 0, 1, 2, 0},
      {lo | hi, (1 << 2) | hi, ph, 0, 0, 3, 1},
      {hi | (1 << 13), hi | (1 << 13), ph, 0, 1, 2, 0},  // only bits 13-24
      {(1 << 12) | (1 << 13), (1 << 12) | (1 << 13), ph, 0, 1, 2, 1},  // bit 12 is the lower half
      // A 0.05 pulse height in a shared layer: fails with correlation on.
      {(1 << 3) | hi, (1 << 3) | hi, {3000, 3000, 3000, 3000, 3000, 3000, 3000, 0.05f}, 1, 0, 3, 0},
      {(1 << 3) | hi, (1 << 3) | hi, {3000, 3000, 3000, 3000, 3000, 3000, 3000, 0.05f}, 0, 0, 3, 1},
      {(1 << 3) | hi, (1 << 3) | hi, {3000, 3000, 3000, 3000, 3000, 3000, 3000, 0.05f}, 1, 1, 3, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(&c - cases);
    MECORR.I(mec::kCorrSwitch) = c.corr;
    METUNE.R(mec::kQuad) = c.quad;
    MEDLNK.I(7) = mesg(c.maskx, ph);
    MEDLNK.I(8) = mesg(c.masky, c.phy);
    int iok = -1;
    MECOMB(iok, c.iflag);
    EXPECT_EQ(iok, c.iok);
  }
  // The correlation band: parallel minus C1 x perpendicular within C2..C4 (C3).
  MECORR.I(mec::kCorrSwitch) = 1;
  EXPECT_TRUE(MECRLN(2, 3000, 2000));   // xz parallel: 3000 - 1.07 x 2000 >= -675
  EXPECT_FALSE(MECRLN(1, 3000, 2000));  // yz parallel: 2000 - 1.07 x 3000 < -675
  EXPECT_FALSE(MECRLN(4, 5000, 500));   // 5000 - 3.52 x 500 > 1531
  EXPECT_FALSE(MECRLN(4, 3000, 0.05f));
  EXPECT_TRUE(MECRLN(2, 0.15f, 0.15f));  // both above 0.1, inside the band
  // The band's edges belong to it.
  MECORR.R(mec::kCorrln) = 1, MECORR.R(mec::kCorrln + 2) = 1;
  EXPECT_TRUE(MECRLN(2, 325, 1000));   // 325 - 1000 = C2
  EXPECT_TRUE(MECRLN(2, 2531, 1000));  // 2531 - 1000 = C4
  EXPECT_FALSE(MECRLN(2, 324, 1000));
  EXPECT_FALSE(MECRLN(2, 2532, 1000));
  MECORR.R(mec::kCorrln) = 1.07f, MECORR.R(mec::kCorrln + 2) = 3.52f;
  EXPECT_TRUE(MECRLN(9, 0, 0));
  EXPECT_TRUE(printed("NEWLP is out of range! NEWLP =      9")) << out;
  MECRPL(3, 0, 6);
  EXPECT_TRUE(printed("IEND is out of range! IEND =      3")) << out;
}

// 1500 tracks at one end are written; one more is too many.
TEST_F(MeCombTest, TrackLimit) {
  MECORR.I(mec::kCorrSwitch) = 0;
  for (int ny : {50, 51}) {
    SCOPED_TRACE(ny);
    new_event();
    out.clear();
    book(RCLINK.I(lk::kMU), 2, "ME  ", 3, 0);
    const int lmc = MELINK.I(mel::kMEMC) = book(me(), 2, "MEMC", 4, 32);
    for (int p = 1; p <= 2; ++p) {
      const int n = p == 1 ? 30 : ny;
      const int lid = book(lmc, p, "MEID", 3, 25, {.ns = 2});
      const int lsh = book(lid, 2, "MESH", n + 1, 1, {.ns = n});
      IQ(lsh + 1) = n;
      for (int k = 1; k <= n; ++k) {
        const int lsg = book(lsh, k, "MESG", 1, 21, {.ns = 0});
        IQ(lsg + 3) = (1 << 1) | (1 << 13);
        Q(lsg + 5) = 0.01f;
      }
    }
    int iout = -1;
    MEDIRC(iout);
    EXPECT_EQ(iout, ny == 50 ? 0 : 1);
    EXPECT_EQ(printed("Too much activity in ME (IDIM1). Initiate 2nd pass?"), ny == 51) << out;
    if (ny == 50) {
      ASSERT_TRUE(live(link(me(), 3)));
      EXPECT_EQ(iword(link(me(), 3), 1), 1500);
    } else {
      EXPECT_FALSE(live(link(me(), 3)));
    }
  }
}

TEST_F(MeCombTest, TrackAlongTheAxis) {
  // Hand-made segments with zero slopes at z < 0: uz = -1, T replaced.
  MECORR.I(mec::kCorrSwitch) = 0;
  book(RCLINK.I(lk::kMU), 2, "ME  ", 3, 0);
  const int lmc = MELINK.I(mel::kMEMC) = book(me(), 2, "MEMC", 4, 32);
  for (int p = 1; p <= 2; ++p) {
    const int lid = book(lmc, p, "MEID", 3, 25, {.ns = 2});
    const int lsh = book(lid, 2, "MESH", 2, 4, {.ns = 1});
    IQ(lsh + 1) = 1;
    const int lsg = book(lsh, 1, "MESG", 1, 21, {.ns = 0});
    IQ(lsg + 3) = (1 << 1) | (1 << 13);
    Q(lsg + 5) = 0.01f;
  }
  int iout = -1;
  MEDIRC(iout);
  ASSERT_EQ(iout, 0);
  const int lp = link(link(me(), 3), 1);
  ASSERT_TRUE(live(lp));
  EXPECT_EQ(r(lp, 19), -1.0f);
  EXPECT_FLOAT_EQ(r(lp, 16), -539.55f);
  EXPECT_TRUE(std::isfinite(r(lp, 26)) && std::isfinite(r(lp, 27)) && std::isfinite(r(lp, 29)));
  EXPECT_NEAR(r(lp, 29), 0.0f, 1e-9);
  EXPECT_NEAR(r(lp, 27), 0.0f, 1e-9);

  // A slope of 0.02 gives T = 0.0004/1.0004, above the floor: used as it is.
  new_event();
  book(RCLINK.I(lk::kMU), 2, "ME  ", 3, 0);
  const int lmc2 = MELINK.I(mel::kMEMC) = book(me(), 2, "MEMC", 4, 32);
  for (int p = 1; p <= 2; ++p) {
    const int lid = book(lmc2, p, "MEID", 3, 25, {.ns = 2});
    const int lsh = book(lid, 2, "MESH", 2, 4, {.ns = 1});
    IQ(lsh + 1) = 1;
    const int lsg = book(lsh, 1, "MESG", 1, 21, {.ns = 0});
    IQ(lsg + 3) = (1 << 1) | (1 << 13);
    Q(lsg + 4) = p == 1 ? 0.02f : 0.0f;
    Q(lsg + 5) = 0.01f;
  }
  MEDIRC(iout);
  ASSERT_EQ(iout, 0);
  const int lp2 = link(link(me(), 3), 1);
  ASSERT_TRUE(live(lp2));
  const double mx = 0.02f, n2 = 1 + mx * mx, t = mx * mx / n2;
  const double euz = std::sqrt(mx * mx * 0.01f * 0.01f / (n2 * n2 * n2));
  EXPECT_NEAR(r(lp2, 29), euz * euz / t, 1e-3 * euz * euz / t);
}

}  // namespace
}  // namespace metest
