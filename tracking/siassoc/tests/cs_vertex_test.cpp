// The constraint vertex of the CS fits: the fall-backs from the silicon
// vertex to the CX vertex and the beam spot, the x-y and z constraints of
// every fit, and the silicon vertex without its constants.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <vector>

#include "dst/dst.hpp"
#include "libs/qw.hpp"
#include "testing/job.hpp"
#include "tracking/central/ct/ct.hpp"
#include "tracking/siassoc/tests/cs_fixture.hpp"

namespace {

using xtavo_test::SiEvent;
using zebra::bank::link;

class CsVertex : public xtavo_test::CsGeometryTest {
 protected:
  static void vertex(int key, float x, float y, float z, float var = 1e-8f) {
    int32_t l = 0;
    MZBOOK(ixevent(), l, RCLINK.I(lk::kCS), -4, "CSVX", 0, 0, 13, 2, 0);
    IQ(l + 1) = key;
    Q(l + 5) = x, Q(l + 6) = y, Q(l + 7) = z;
    Q(l + 8) = Q(l + 10) = Q(l + 13) = var;
  }
  // A second fit of track t: set C helix (kappa, phi0, d0, tanl, z0) with a
  // diagonal covariance; the input fit code in CSCT word 12.
  static int fit(int t, int input_code, const float* h) {
    IQ(RCLINK.I(lk::kCS) + 1) = std::max(IQ(RCLINK.I(lk::kCS) + 1), t);
    const int ct = SiEvent::track(t);
    IQ(ct + 12) = input_code;
    const int cf = SiEvent::bank(ct, 2, "CSCF", 20, 98);
    IQ(cf + 3) = 2;
    const float var[5] = {1e-6f, 1e-6f, 1e-4f, 1e-4f, 1e-2f};
    for (int k = 0; k < 5; ++k) Q(cf + 11 + k) = Q(cf + 70 + k) = h[k];
    const int diagonal[5] = {0, 2, 5, 9, 14};
    for (int k = 0; k < 5; ++k) Q(cf + 16 + diagonal[k]) = Q(cf + 75 + diagonal[k]) = var[k];
    return cf;
  }
};

TEST_F(CsVertex, FallBacksAndExactKeys) {
  struct Case {
    std::vector<int> keys;
    int isi, ictcs;
    const char* said;
  } cases[] = {
      {{4, 0, -1}, 4, 2, nullptr},
      {{0, -1}, 4, 2, "No CS pvtx found - use CT pvtx instead"},
      {{-1}, 4, 2, "No CS pvtx found - use average beamspot instead"},
      {{}, 4, 2, "No CSVX bank found"},
      {{0}, -1, 1, "No CSVX bank found"},
      {{4, -1}, 0, 1, "No CSVX bank found"},
      {{4}, 5, 1, "CSVCON called with invalid ISI,ICTCS=    5    1"},
      {{4}, 4, 0, "CSVCON called with invalid ISI,ICTCS=    4    0"},
  };
  csff_i(csff::kFits, 5) = 0;
  for (const Case& c : cases) {
    if (zebra::bank::live(link(RCLINK.I(lk::kCS), 4))) MZDROP(ixstor(), LQ(RCLINK.I(lk::kCS) - 4), "L");
    for (int k : c.keys) vertex(k, 0.1f * k, 0, 0);
    out.clear();
    CRO.I(cro::kDebug) = 2;
    CSVCON(c.isi, c.ictcs);
    CRO.I(cro::kDebug) = 0;
    if (c.said) EXPECT_TRUE(printed(c.said)) << c.isi << out;
    else EXPECT_TRUE(printed(" vtx type= 4 :    0.4000    0.0000    0.0000")) << out;
  }
  // The chain now runs by decreasing key.
  MZDROP(ixstor(), LQ(RCLINK.I(lk::kCS) - 4), "L");
  for (int k : {-1, 4, 0}) vertex(k, 0, 0, 0);
  CSVCON(0, 2);
  std::vector<int> order;
  for (int l : zebra::bank::chain(link(RCLINK.I(lk::kCS), 4))) order.push_back(IQ(l + 1));
  EXPECT_EQ(order, (std::vector<int>{4, 0, -1}));
}

TEST_F(CsVertex, ZAndXyConstraints) {
  // Track 1 comes from a z-constrained input (16 in its code), track 2 not.
  const float h1[5] = {0.01f, 0.3f, 0.02f, 0.5f, 0.4f}, h2[5] = {-0.02f, 1.3f, -0.01f, -0.2f, -0.3f};
  fit(1, 16 + 2, h1);
  fit(2, 2, h2);
  const float vz = 0.1f;
  vertex(4, 0, 0, vz, 1e-8f);
  const float field = CTOCR.R(ctocr::kField);
  CTOCR.R(ctocr::kField) = 4.35f;
  CSVCON(4, 2);  // IXZ 2, the default
  CTOCR.R(ctocr::kField) = field;
  const int c1 = link(SiEvent::track(1), 2), c2 = link(SiEvent::track(2), 2);
  EXPECT_EQ(IQ(c1 + 3), 2 + 16);
  EXPECT_EQ(IQ(c2 + 3), 2) << "no z constraint without 16 in the input code";
  EXPECT_EQ(Q(c2 + 15), h2[4]);
  // A vertex error of 1e-4 cm against 0.1 cm on z0: the track passes the
  // vertex, z0 + s tanl = vz at the arc length s to the vertex.
  const float s = QWCIRB(h1[0], h1[1], h1[2], 0, 0);
  EXPECT_NEAR(Q(c1 + 15) + s * Q(c1 + 14), vz, 2e-4f);
  EXPECT_LT(Q(c1 + 30), 1e-6f) << "the z0 variance shrinks to the vertex's";
  EXPECT_EQ(Q(c1 + 13), h1[2]) << "x-y untouched";
  EXPECT_FLOAT_EQ(Q(c1 + 92), vz);
  EXPECT_GT(Q(c1 + 38), 0.0f);

  // IXZ 3: both tracks pass the vertex in x-y, d0 to it about 0.
  csff_i(csff::kFits, 5) = 3;
  CSCVTX(2, 3, std::array<float, 3>{0, 0, vz}.data(), std::array<float, 6>{1e-8f, 0, 1e-8f, 0, 0, 1e-8f}.data());
  for (int c : {c1, c2}) {
    EXPECT_EQ(IQ(c + 3) / 256 % 2, 1);
    EXPECT_NEAR(Q(c + 13), 0.0f, 1e-3f);
    EXPECT_LT(Q(c + 21), 1e-6f);
  }
  EXPECT_EQ(IQ(c2 + 3), 256 + 2) << "still no z bit without 16 in the input";
  csff_i(csff::kFits, 5) = 2;
}

TEST_F(CsVertex, SiliconVertexWithoutConstants) {
  CSPRIM();
  EXPECT_TRUE(printed("Primary vertex reconstruction failed, IFLAG=   -1")) << out;
  EXPECT_EQ(link(RCLINK.I(lk::kCS), 4), 0);
  EXPECT_EQ(cx::icxuse(), CSCXUS.input);
}

}  // namespace

namespace {

// CX vertices of type 100 + bits at radius r with their track numbers.
class CsSecondary : public CsVertex {
 protected:
  static void cx_vertices(const std::vector<std::vector<float>>& v) {
    int32_t& cd = RCLINK.I(lk::kCD);
    const int cx = SiEvent::bank(cd, 7, "CX  ", int(v.size()), 1);
    IQ(cx + 1) = int(v.size());
    for (int k = 0; k < int(v.size()); ++k) {
      const int b = SiEvent::bank(link(cd, 7), k + 1, "CXVX", 1, 6);
      IQ(b + 1) = int(v[k][0]), IQ(b + 2) = int(v.size() > 0 ? v[k].size() - 2 : 0);
      for (int t = 2; t < int(v[k].size()) && t < 6; ++t) IQ(b + 1 + t) = int(v[k][t]);
      const int f = SiEvent::bank(b, 1, "CXFT", 0, 2);
      Q(f + 1) = v[k][1], Q(f + 2) = 0;
    }
  }
  static std::vector<int> marks(int n) {
    std::vector<int> m;
    for (int t = 1; t <= n; ++t) m.push_back(IQ(SiEvent::track(t) + 11));
    return m;
  }
};

TEST_F(CsSecondary, ConversionsAndDecaysMarked) {
  IQ(RCLINK.I(lk::kCS) + 1) = 7;
  for (int t = 1; t <= 7; ++t) IQ(SiEvent::track(t) + 9) = -1;
  // A conversion at 9.99 cm, one at 10.0, a K0 at 12 cm, a lambda0 with three tracks.
  cx_vertices({{101, 9.99f, 1, 2}, {101, 10.0f, 3, 4}, {102, 12, 5, 6}, {104, 15, 7, 1, 2}});
  csff_i(csff::kTrksel, 2) = 1, csff_i(csff::kTrksel, 3) = 1;
  CRO.I(cro::kDebug) = 2;
  CSSECV();
  CRO.I(cro::kDebug) = 0;
  EXPECT_EQ(marks(7), (std::vector<int>{0, 0, 1, 1, 2, 2, 0}));
  EXPECT_TRUE(printed("Wrong no of tracks found for vertex  4; NTRK=  3")) << out;
  EXPECT_TRUE(printed("Removed  2 tracks from  1 conversions")) << out;
  EXPECT_TRUE(printed("Removed  2 tracks from  1 K0 decays")) << out;
  EXPECT_TRUE(printed("Removed  0 tracks from  1 lambda0 decays")) << out;
  EXPECT_FALSE(printed("secondary interactions"));

  // Only the secondary-interaction word: runs, marks nothing new, counts 0.
  csff_i(csff::kTrksel, 2) = csff_i(csff::kTrksel, 3) = 0, csff_i(csff::kTrksel, 4) = 1;
  for (int t = 1; t <= 7; ++t) IQ(SiEvent::track(t) + 11) = 0;
  out.clear();
  CRO.I(cro::kDebug) = 2;
  CSSECV();
  CRO.I(cro::kDebug) = 0;
  EXPECT_EQ(marks(7), std::vector<int>(7, 0));
  EXPECT_TRUE(printed("Removed  0 tracks from  0 secondary interactions")) << out;
  csff_i(csff::kTrksel, 4) = 0;
}

TEST_F(CsSecondary, LambdasOfEitherBitCountedByTrueClass) {
  // A simulated event's statistics: categories -1 to 4.
  MZDROP(ixstor(), LQ(link(RCLINK.I(lk::kRST), 4) - 9), "L");
  header(1007, 100);
  CSZEBR();
  IQ(RCLINK.I(lk::kCS) + 1) = 4;
  const int klass[4] = {0, -1, 2, 2};
  for (int t = 1; t <= 4; ++t) IQ(SiEvent::track(t) + 9) = klass[t - 1];
  // Types 108 and 104: bits 4 and 3 of the type minus 100, both lambda0.
  cx_vertices({{108, 15, 1, 2}, {104, 15, 3, 4}});
  csff_i(csff::kTrksel, 3) = 1;
  CSSECV();
  csff_i(csff::kTrksel, 3) = 0;
  EXPECT_EQ(marks(4), (std::vector<int>{3, 3, 3, 3}));
  auto lambdas = [](int cat) {
    const int l = zebra::bank::chain_find(link(RCLINK.I(cs::kCSS), 1), [cat](int b) { return zebra::bank::iword(b, 1) == cat; });
    return l ? IQ(l + 7) : -99;
  };
  EXPECT_EQ(lambdas(-1), 4);
  EXPECT_EQ(lambdas(0), 1);
  EXPECT_EQ(lambdas(2), 2);
  EXPECT_EQ(lambdas(1), 0);
}

TEST_F(CsSecondary, DstVertexBlocks) {
  xtavo_test::new_dst_event(420);
  header(7, 100);
  CSZEBR();
  csff_i(csff::kInput, 1) = 2;
  csff_i(csff::kTrksel, 2) = 1;
  int32_t iw[22] = {};
  float rw[79] = {};
  int a = 0, b = 0;
  // Block 1 a conversion at 10 cm: tracks 1 and 3 have bit 2 of VPAT.
  for (int v = 1; v <= 33; ++v) {
    iw[QGVIPA.JVTYPE - 1] = v == 1 ? 101 : 100;
    rw[QGVRPA.JVFLEN - 1] = 10;
    QGSBLK("VRTX", v, 3, iw, a, 12, rw, b);
  }
  for (int t = 1; t <= 3; ++t) {
    std::fill(iw, iw + 22, 0);
    iw[QGCIPA.JCVPAT - 1] = t == 2 ? 0 : 2;
    QGSBLK("CTRK", t, 22, iw, a, 79, rw, b);
  }
  QGFUNS();
  IQ(RCLINK.I(lk::kCS) + 1) = 3;
  for (int t = 1; t <= 3; ++t) SiEvent::track(t);
  CSSECV();
  EXPECT_TRUE(printed(" 33 vertices found; only first 32 can be analysed")) << out;
  EXPECT_EQ(marks(3), (std::vector<int>{1, 0, 1}));
  EXPECT_FALSE(printed("Wrong no of tracks")) << out;
  csff_i(csff::kTrksel, 2) = 0;
}

}  // namespace

namespace {

class CsVertexStudy : public CsVertex {};

TEST_F(CsVertexStudy, EntriesPerClassAndAlgorithm) {
  IQ(RCLINK.I(lk::kCS) + 1) = 1;
  Q(SiEvent::track(1) + 20) = 1;
  CSVERT();
  EXPECT_TRUE(printed("*** Not guaranteed to work at present ***")) << out;
  EXPECT_TRUE(printed("Too few CT tracks, NCSCT=  1")) << out;
  // 60 tracks of the primary class, one of class 2.
  for (int t = 2; t <= 61; ++t) Q(SiEvent::track(t) + 20) = t == 61 ? 2 : 1;
  out.clear();
  CSVRTX();
  int warnings = 0;
  for (const auto& l : lines()) warnings += l.find("More than 50 tracks selected") != std::string::npos;
  EXPECT_EQ(warnings, 10);
  auto entry = [](int ivert, int isi) {
    return zebra::bank::chain_find(link(RCLINK.I(lk::kCS), 4), [&](int l) {
      return zebra::bank::nd(l) == 23 && int(Q(l + 1)) == ivert && int(Q(l + 18)) == isi;
    });
  };
  ASSERT_NE(entry(1, 0), 0);
  EXPECT_EQ(Q(entry(1, 0) + 15), 60.0f);
  EXPECT_NE(LQ(entry(1, 0) - 50), 0) << "the first 50 fits referred to";
  EXPECT_EQ(Q(entry(2, 0) + 15), 1.0f);
  EXPECT_EQ(Q(entry(2, 0) + 19), -1.0f) << "one track: no fit";
  EXPECT_EQ(Q(entry(1, 4) + 15), 0.0f) << "no second fits";
}

TEST_F(CsVertexStudy, CovarianceAlongADirection) {
  const float c[9] = {4, 1, 0, 1, 9, 2, 0, 2, 16};
  float out[9];
  CSVXER(c, 0, 0, 0, out);
  EXPECT_TRUE(printed("Input vector=zero")) << out;
  EXPECT_EQ(std::vector<float>(out, out + 9), std::vector<float>(c, c + 9));
  CSVXER(c, 0, 2, 0, out);
  EXPECT_FLOAT_EQ(out[0], 9) << "the variance along y";
  EXPECT_EQ(out[8], 0.0f) << "along y the third axis vanishes";
  CSVXER(c, 1, 0, 0, out);
  EXPECT_FLOAT_EQ(out[0], 4);
  EXPECT_FLOAT_EQ(out[8], 16) << "v = (0, 0, 1) for a direction along x";
}

// Generated particles for the study: kine k+1 has momentum p[k], charge
// q[k] and production point x[k].
struct Generated {
  float p[3], q, x[3];
};

class CsVertexTruth : public CsVertexStudy {
 protected:
  void TearDown() override {
    QGSFUN.clear();
    CTOCR.R(ctocr::kField) = field;
    CsVertexStudy::TearDown();
  }
  static void tree(const std::vector<Generated>& g) {
    const int ni = xtavo_test::kTreeInts, n = int(g.size());
    RCLINK.I(lk::kEX) = SiEvent::bank(RCLINK.I(lk::kREV), 1, "EX  ", 3, 1);
    RCLINK.I(lk::kMC) = SiEvent::bank(RCLINK.I(lk::kEX), 2, "MC  ", 4, 10);
    const int l = xtavo_test::book_tree(n);
    for (int k = 0; k < n; ++k) {
      const int e = l + k * (ni + xtavo_test::kTreeReals);
      IQ(e + 1) = 211, IQ(e + 7) = k + 1;
      for (int j = 0; j < 3; ++j) Q(e + ni + 1 + j) = g[k].p[j], Q(e + ni + 7 + j) = g[k].x[j];
      Q(e + ni + 6) = g[k].q;
    }
  }
  // Track t of origin class ivert made by generated particle kine, its first
  // fit a straight line of azimuth phi0, d0, tanl and z0.
  static int track(int t, int ivert, int kine, float phi0 = 0.3f, float d0 = 0, float tanl = 0, float z0 = 0) {
    IQ(RCLINK.I(lk::kCS) + 1) = std::max(IQ(RCLINK.I(lk::kCS) + 1), t);
    const int ct = SiEvent::track(t);
    Q(ct + 20) = float(ivert), IQ(ct + 7) = kine;
    const int f = LQ(ct - 1);
    const float h[5] = {1e-7f, phi0, d0, tanl, z0};
    const int diagonal[5] = {0, 2, 5, 9, 14};
    const float var[5] = {1e-10f, 1e-6f, 4e-4f, 1e-4f, 9e-4f};
    for (int k = 0; k < 5; ++k) Q(f + 11 + k) = h[k], Q(f + 75 + diagonal[k]) = var[k];
    return f;
  }
  float field = CTOCR.R(ctocr::kField);
};

TEST_F(CsVertexTruth, TracksOfAClassComeFromOnePointToAMicron) {
  tree({{{1, 0, 0}, 1, {0.1f, 0, 0}}, {{1, 0, 0}, 1, {0.1f, 0.00008f, 0}}, {{1, 0, 0}, 1, {0.1f, 0.00015f, 0}}});
  for (int t = 1; t <= 3; ++t) track(t, 2, t, 0.3f * float(t));
  CSVRTX();
  int wrong = 0;
  for (const auto& l : lines()) wrong += l.find("Wrong vtx posn") != std::string::npos;
  // Without fits of algorithms 1 and 4 no track is used and the true vertex
  // follows each track: track 3 is off only for the first fits.
  EXPECT_EQ(wrong, 1) << out;
  EXPECT_TRUE(printed("Wrong vtx posn: IVERT,ITRA= 2  3, pos=   0.1000   0.0002   0.0000      0.1000   0.0000   0.0000"))
      << out;
  const int e = zebra::bank::chain_find(link(RCLINK.I(lk::kCS), 4),
                                        [](int l) { return int(Q(l + 1)) == 2 && int(Q(l + 18)) == 0; });
  ASSERT_NE(e, 0);
  EXPECT_EQ(Q(e + 15), 3.0f) << "the track off the point is still used";
  EXPECT_FLOAT_EQ(Q(e + 21), 0.1f);
  EXPECT_EQ(Q(e + 22), 0.0f) << "the true vertex of the first track";
  const int e1 = zebra::bank::chain_find(link(RCLINK.I(lk::kCS), 4),
                                         [](int l) { return int(Q(l + 1)) == 2 && int(Q(l + 18)) == 1; });
  ASSERT_NE(e1, 0);
  EXPECT_FLOAT_EQ(Q(e1 + 22), 0.00015f) << "no track used: the last track's point";
}

TEST_F(CsVertexTruth, ImpactParametersAtTheTrueAndFittedVertex) {
  CTOCR.R(ctocr::kField) = 4.35f;
  // A 0.1 GeV pion of charge -1 made at (3, 1, 0.5), moving outwards.
  const float px = 0.06f, py = 0.08f, pz = 0.1f, x0 = 3, y0 = 1, z0 = 0.5f;
  tree({{{px, py, pz}, -1, {x0, y0, z0}}});
  const float phi = 0.5235988f, d0 = 0.05f, tanl = 0.5f, zf = 0.1f;
  const int f = track(1, 2, 1, phi, d0, tanl, zf);
  // Study entry of the primary class: fitted vertex vf, true vertex at the origin.
  const int e = SiEvent::bank(RCLINK.I(lk::kCS), 4, "CSVX", 50, 23);
  const float vf[3] = {0.01f, 0.02f, 0.03f}, xx = 1e-4f, xy = 5e-5f, yy = 4e-4f, zz = 9e-4f;
  Q(e + 1) = 1, Q(e + 18) = 0, Q(e + 19) = 0;
  for (int k = 0; k < 3; ++k) Q(e + 2 + k) = vf[k];
  Q(e + 5) = xx, Q(e + 6) = xy, Q(e + 7) = yy, Q(e + 10) = zz;
  CSVTXT();
  const int v = LQ(f - 20);
  ASSERT_NE(v, 0) << out;
  EXPECT_EQ(LQ(v), 0) << "one record: the track's class 2 has no entry";
  EXPECT_EQ(Q(v + 1), 1.0f);
  EXPECT_EQ(Q(v + 2), 0.0f);

  // The true circle: radius pT / (0.0003 B), a negative track turns anticlockwise.
  const float pt = std::hypot(px, py), r = pt / (0.0003f * 4.35f), s = std::sin(std::atan2(py, px)),
              c = std::cos(std::atan2(py, px));
  const float cx = x0 - r * s, cy = y0 + r * c, dc = std::hypot(cx, cy);
  EXPECT_NEAR(std::fabs(Q(v + 3)), std::fabs(dc - r), 1e-4f) << "true D0 at the true vertex";
  const float pca[2] = {cx - r * cx / dc, cy - r * cy / dc};
  const float turn = std::acos(((pca[0] - cx) * (x0 - cx) + (pca[1] - cy) * (y0 - cy)) / (r * r));
  EXPECT_NEAR(Q(v + 4), z0 - pz / pt * r * turn, 1e-3f) << "true Z0 at the true vertex";

  // The fitted line at the true vertex (the origin) and at the fitted vertex.
  const float ed0 = 0.02f, ez0 = 0.03f;
  EXPECT_NEAR(Q(v + 5), d0, 1e-5f);
  EXPECT_NEAR(Q(v + 6), zf, 1e-5f);
  EXPECT_NEAR(Q(v + 7), d0 / ed0, 1e-3f);
  EXPECT_NEAR(Q(v + 8), zf / ez0, 1e-3f);
  const float d0v = d0 - (-std::sin(phi) * vf[0] + std::cos(phi) * vf[1]);
  const float z0v = zf + tanl * (vf[0] * std::cos(phi) + vf[1] * std::sin(phi)) - vf[2];
  EXPECT_NEAR(Q(v + 9), d0v, 1e-4f);
  EXPECT_NEAR(Q(v + 10), z0v, 1e-4f);
  EXPECT_NEAR(Q(v + 11), std::fabs(d0v) / ed0, 1e-2f);
  EXPECT_NEAR(Q(v + 12), std::fabs(z0v) / ez0, 1e-2f);
  // The vertex error along the d0 direction (-sin, cos) and the z term of the
  // unnormalised third axis (0, 0, -sin).
  const float along = std::sin(phi) * std::sin(phi) * xx + std::cos(phi) * std::cos(phi) * yy -
                      2 * std::sin(phi) * std::cos(phi) * xy;
  EXPECT_NEAR(Q(v + 15), std::sqrt(along), 1e-5f);
  EXPECT_NEAR(Q(v + 13), std::fabs(d0v) / std::sqrt(along + ed0 * ed0), 1e-2f);
  EXPECT_NEAR(Q(v + 14), std::fabs(z0v) / std::sqrt(std::sin(phi) * std::sin(phi) * zz + ez0 * ez0), 1e-2f);
}

}  // namespace

namespace {

TEST_F(CsVertex, CxUpdateWithoutInputTracksChangesNothing) {
  const int cx = SiEvent::bank(RCLINK.I(lk::kCD), 7, "CX  ", 2, 4);
  IQ(cx + 1) = 77;
  CRO.I(cro::kDebug) = 2;
  CSCXUP();
  CRO.I(cro::kDebug) = 0;
  EXPECT_TRUE(printed("CSCXUP called; vertex finding using SI tracks")) << out;
  EXPECT_FALSE(printed("non-SI pvtx")) << out;
  EXPECT_EQ(IQ(link(RCLINK.I(lk::kCD), 7) + 1), 77) << "the CX bank stays";
  out.clear();
  // Without a CS bank the track update refuses.
  MZDROP(ixstor(), LQ(RCLINK.I(lk::kCD) - 9), "L");
  CSCTUP();
  CSCSQG();
  EXPECT_TRUE(printed("CSCTUP-   1- E")) << out;
  EXPECT_TRUE(printed("CSCSQG-   1- E")) << out;
  EXPECT_TRUE(printed("No CS bank found")) << out;
}

}  // namespace
