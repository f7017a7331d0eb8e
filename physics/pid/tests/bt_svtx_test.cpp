// Secondary vertices: the seed-and-grow search against the test's own fits
// and decay lengths, its cuts at and beside their values, the choice among
// a jet's candidates, the vertex room, and the tag of a jet.
#include <vector>

#include "physics/pid/btvx.hpp"
#include "physics/pid/tests/bt_fixture.hpp"

namespace {

using bttest::put_track;
using bttest::Track;
namespace vx = bt::vx;

constexpr float kS[3] = {0.3f, 0.1f, 0.05f};

class BtSvtx : public bttest::Bt {
 protected:
  void SetUp() override {
    bttest::Bt::SetUp();
    // The chosen primary vertex at the origin, 10 um across, 100 um in z.
    for (int i = 1; i <= 3; ++i) BTPRIM.R(i) = 0.0f;
    const float vp[6] = {1e-6f, 0, 1e-6f, 0, 0, 1e-4f};
    for (int i = 0; i < 6; ++i) BTPRIM.R(16 + i) = vp[i];
    BTPRII.I(btpi::kChosenXY) = 0;
    BTVTXI.I(btvi::kNvxtot) = -1;
  }
  // A straight track through x at azimuth phi, with silicon hits.
  static Track at(const float* x, float phi, float tanl = 0.2f) {
    Track t;
    for (int i = 0; i < 3; ++i) t.x[i] = x[i];
    t.phi = phi;
    t.tanl = tanl;
    t.sih1 = t.sih2 = 1;
    t.sz0 = 0.003f;
    return t;
  }
  // Tracks first.. from point x at azimuths phij + spreads; the jet's
  // z slope makes the 3-D lines meet at x.
  static void from(int first, const float* x, std::initializer_list<float> spreads, float phij = 0.3218f) {
    int n = first;
    for (float s : spreads) put_track(n++, at(x, phij + s));
  }
  // Jet 1 of tracks 1..n, all vertexing; the prompt ones in the primary list.
  static void jet_of(int n, std::initializer_list<int> prompt = {}, int j = 1, int first = 1) {
    std::vector<int> all;
    for (int t = first; t < first + n; ++t) all.push_back(t);
    BTJETI.I(btji::kNJets) = std::max(BTJETI.I(btji::kNJets), j);
    for (int k = 1; k <= n; ++k) {
      const int t = all[k - 1];
      BTJETI.I(btji::kTrk + j + 15 * (k - 1)) = t;
      BTJETI.I(btji::kTrkLong + 200 * (j - 1) + k) = t;
      BTJETI.I(btji::kJetOfTrack + t) = j;
      BTJETI.I(btji::kPvTrk + j + 15 * (k - 1)) = t;
      BTJETI.I(btji::kPvTrkLong + 200 * (j - 1) + k) = t;
    }
    BTJETI.I(btji::kNTrk + j) = n;
    BTJETI.I(btji::kNPvTrk + j) = n;
    BTJETR.R(5 * (j - 1) + 1) = 30.0f;
    BTJETR.R(5 * (j - 1) + 2) = 10.0f;
    BTJETR.R(5 * (j - 1) + 3) = 5.0f;
    for (int t : prompt) BTPRII.I(btpi::kChosenXY + ++BTPRII.I(btpi::kChosenXY)) = t;
    BTTRAK.I(bttk::kNTracks) = std::max(BTTRAK.I(bttk::kNTracks), first + n - 1);
  }
  static int find(int iopt = 0) {
    BTVXFD(3, iopt);
    return iopt;
  }
  // The vertex of straight lines with d0 errors only: (sum w g g^T)^-1.
  static void line_covariance(std::initializer_list<float> phis, float sd0, double* v) {
    double a = 0, b = 0, c = 0;
    for (float p : phis) {
      const double gx = -std::sin(p), gy = std::cos(p), w = 1 / (double(sd0) * sd0);
      a += w * gx * gx, b += w * gx * gy, c += w * gy * gy;
    }
    const double det = a * c - b * b;
    v[0] = c / det, v[1] = -b / det, v[2] = a / det;
  }
};

TEST_F(BtSvtx, SwitchAndTheEventOfOneGoodTrack) {
  BTVTXI.I(6005) = 7;
  BTVTXR.R(12571) = 3.0f;
  int iopt = 0;
  BTVXFD(7, iopt);
  EXPECT_EQ(iopt, 99);
  EXPECT_EQ(BTVTXI.I(6005), 0);
  EXPECT_EQ(BTVTXR.R(12571), 0.0f);
  from(1, kS, {-0.1f});
  jet_of(1);
  BTTRAK.I(bttk::kNTracks) = 1;
  EXPECT_EQ(find(), -1);
  EXPECT_EQ(vx::nvxtot(), 0);
  EXPECT_EQ(vx::sigvx(1, 1), 1.0e6f);
  // The global and three-track modes answer 0.
  iopt = 5;
  BTVXFD(2, iopt);
  EXPECT_EQ(iopt, 0);
}

TEST_F(BtSvtx, TwoTrackJetAgainstTheTestsOwnFitAndLengths) {
  const float phij = 0.3218f;
  from(1, kS, {-0.15f, 0.2f}, phij);
  jet_of(2);
  EXPECT_EQ(find(), 0);
  ASSERT_EQ(vx::nvxtot(), 1);
  EXPECT_EQ(vx::nvxtrk(1), 2);
  EXPECT_EQ(vx::ivxjet(1), 1);
  EXPECT_EQ(vx::nvxjet(1), 1);
  EXPECT_EQ(vx::ifvxjt(1), 1);
  EXPECT_EQ(vx::ivxoft(1), 1);
  EXPECT_EQ(vx::ivxoft(2), 1);
  EXPECT_NEAR(vx::xvx(1)[0], kS[0], 1e-5);
  EXPECT_NEAR(vx::xvx(1)[1], kS[1], 1e-5);
  double v[3];
  line_covariance({phij - 0.15f, phij + 0.2f}, 0.002f, v);
  EXPECT_NEAR(vx::vvx(1)[0], v[0], 1e-3 * v[0]);
  EXPECT_NEAR(vx::vvx(1)[1], v[1], 1e-3 * std::fabs(v[1]));
  EXPECT_NEAR(vx::vvx(1)[2], v[2], 1e-3 * v[2]);
  // Decay length made directly: the transverse length along d, its error
  // L / sqrt(chi2) with chi2 = d C^-1 d, C = VP + V.
  const double d[2] = {vx::xvx(1)[0], vx::xvx(1)[1]};
  const double c[3] = {1e-6 + vx::vvx(1)[0], vx::vvx(1)[1], 1e-6 + vx::vvx(1)[2]};
  const double det = c[0] * c[2] - c[1] * c[1];
  const double chi2 = (c[2] * d[0] * d[0] - 2 * c[1] * d[0] * d[1] + c[0] * d[1] * d[1]) / det;
  const double l = std::hypot(d[0], d[1]);
  EXPECT_NEAR(vx::dlxy(1), l, 1e-5);
  EXPECT_NEAR(vx::dlxyer(1), l / std::sqrt(chi2), 1e-4 * l / std::sqrt(chi2));
  // 2-D: the three-dimensional words of a two-track vertex stay empty.
  EXPECT_EQ(vx::dl3d(1), 0.0f);
  const double phid = std::atan2(d[1], d[0]), sn = std::sin(phid), cs = std::cos(phid);
  const double e = c[0] * sn * sn + c[2] * cs * cs - 2 * c[1] * sn * cs + 0.0025 * l * l;
  EXPECT_NEAR(vx::axsig(1), std::sin(phid - std::atan2(10.0, 30.0)) * l / std::sqrt(e), 1e-4);
  EXPECT_EQ(vx::nvxdof(1), 0);
  EXPECT_EQ(vx::prbvx(1), 1.0f);
  EXPECT_EQ(vx::nvxsig(1), 2);
  EXPECT_EQ(vx::sigvx(1, 1), 0.0f);
  EXPECT_EQ(vx::sigvx(2, 1), 0.0f);
  EXPECT_EQ(vx::sigvx(3, 1), 1.0e6f);
  // Mass of two pions of 2.04 GeV/c.
  double p[4] = {0, 0, 0, 0};
  for (float ph : {phij - 0.15f, phij + 0.2f}) {
    p[0] += 2 * std::cos(ph), p[1] += 2 * std::sin(ph), p[2] += 0.4;
    p[3] += std::sqrt(4 * 1.04 + 0.019479);
  }
  EXPECT_NEAR(vx::pvx(1)[4], std::sqrt(p[3] * p[3] - p[0] * p[0] - p[1] * p[1] - p[2] * p[2]), 1e-4);
  EXPECT_NEAR(vx::pvx(1)[3], p[3], 3e-6);
  // Two tracks: below the network's gate.
  EXPECT_EQ(vx::vxnn(1), 0.0f);
  // The same vertex beside a jet turned to -18 degrees: the significance
  // across it, with 5 % of the length in quadrature.
  BTJETR.R(2) = -10.0f;
  EXPECT_EQ(find(), 0);
  ASSERT_EQ(vx::nvxtot(), 1);
  const double ct[3] = {1e-6 + vx::vvx(1)[0], vx::vvx(1)[1], 1e-6 + vx::vvx(1)[2]};
  const double et = ct[0] * sn * sn + ct[2] * cs * cs - 2 * ct[1] * sn * cs + 0.0025 * l * l;
  EXPECT_NEAR(vx::axsig(1), std::sin(phid - std::atan2(-10.0, 30.0)) * l / std::sqrt(et), 1e-3);
}

TEST_F(BtSvtx, TwoTrackJetIn3DAgainstTheTestsOwnLengths) {
  BT2D3D.I(bt23::kMode) = 1;
  from(1, kS, {-0.15f, 0.2f});
  jet_of(2);
  EXPECT_EQ(find(), 0);
  ASSERT_EQ(vx::nvxtot(), 1);
  for (int i = 0; i < 3; ++i) EXPECT_NEAR(vx::xvx(1)[i], kS[i], 2e-4) << i;
  const float* x = vx::xvx(1);
  const float* w = vx::vvx(1);
  const double vp[6] = {1e-6, 0, 1e-6, 0, 0, 1e-4};
  double c[3][3];
  const int idx[3][3] = {{0, 1, 3}, {1, 2, 4}, {3, 4, 5}};
  for (int i = 0; i < 3; ++i)
    for (int k = 0; k < 3; ++k) c[i][k] = vp[idx[i][k]] + w[idx[i][k]];
  // chi2 = d C^-1 d by Cramer's rule.
  auto det3 = [](double m[3][3]) {
    return m[0][0] * (m[1][1] * m[2][2] - m[1][2] * m[2][1]) - m[0][1] * (m[1][0] * m[2][2] - m[1][2] * m[2][0]) +
           m[0][2] * (m[1][0] * m[2][1] - m[1][1] * m[2][0]);
  };
  const double d[3] = {x[0], x[1], x[2]};
  double y[3];
  for (int col = 0; col < 3; ++col) {
    double m[3][3];
    for (int i = 0; i < 3; ++i)
      for (int k = 0; k < 3; ++k) m[i][k] = k == col ? d[i] : c[i][k];
    y[col] = det3(m) / det3(c);
  }
  const double chi2 = d[0] * y[0] + d[1] * y[1] + d[2] * y[2];
  const double l = std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
  EXPECT_NEAR(vx::dl3d(1), l, 1e-5);
  EXPECT_NEAR(vx::dl3der(1), l / std::sqrt(chi2), 1e-3 * l / std::sqrt(chi2));
  EXPECT_NEAR(vx::dlxy(1), std::hypot(d[0], d[1]), 1e-5);
  EXPECT_EQ(vx::nvxdof(1), 1);
  // 3-D: the vertex tracks get their significances measured.
  EXPECT_NE(vx::sigvx(1, 1), 1.0e6f);
  // The pair is kept at a probability equal to the card's minimum, dropped
  // below it.
  const float prob = vx::prbvx(1);
  const float minimum = BTSVTC.R(btc::kSvtx + 6);
  BTSVTC.R(btc::kSvtx + 6) = prob;
  find();
  EXPECT_EQ(vx::nvxtot(), 1);
  BTSVTC.R(btc::kSvtx + 6) = std::nextafter(prob, 2.0f);
  find();
  EXPECT_EQ(vx::nvxtot(), 0);
  BTSVTC.R(btc::kSvtx + 6) = minimum;
}

TEST_F(BtSvtx, GrowingAPairKeepsOneCandidateAndItsDecayLength) {
  // Four tracks from S, two prompt ones; every candidate kept.
  BTSVTC.R(btc::kSvtx + 7) = 0.0f;
  from(1, kS, {-0.2f, -0.1f, 0.1f, 0.2f});
  const float o[3] = {0, 0, 0};
  from(5, o, {-0.05f, 0.08f});
  jet_of(6, {5, 6});
  for (int t = 1; t <= 4; ++t) BTPRIM.R(btpm::kD0Sig + t) = 10.0f * t;
  EXPECT_EQ(find(), 0);
  // The pairs (1,3) ... (3,4) lie in the vertex grown from (1,2).
  ASSERT_EQ(vx::nvxtot(), 1);
  EXPECT_EQ(vx::nvxtrk(1), 4);
  for (int k = 1; k <= 4; ++k) EXPECT_EQ(vx::lvxtrk(k, 1), vx::ivxtrk(1, k));
  EXPECT_EQ(vx::nvxdof(1), 2);
  EXPECT_EQ(vx::ivxoft(5), 0);
  // BTDECL's length: (j C^-1 d) / (j C^-1 j), error 1 / sqrt(j C^-1 j).
  const double d[2] = {vx::xvx(1)[0], vx::xvx(1)[1]};
  const double c[3] = {1e-6 + vx::vvx(1)[0], vx::vvx(1)[1], 1e-6 + vx::vvx(1)[2]};
  const double det = c[0] * c[2] - c[1] * c[1];
  const double jn = std::hypot(30.0, 10.0), j[2] = {30 / jn, 10 / jn};
  const double ijd = (c[2] * j[0] * d[0] - c[1] * (j[0] * d[1] + j[1] * d[0]) + c[0] * j[1] * d[1]) / det;
  const double ijj = (c[2] * j[0] * j[0] - 2 * c[1] * j[0] * j[1] + c[0] * j[1] * j[1]) / det;
  EXPECT_NEAR(vx::dlxy(1), ijd / ijj, 1e-5);
  EXPECT_NEAR(vx::dlxyer(1), 1 / std::sqrt(ijj), 1e-3 / std::sqrt(ijj));
  const double k = std::sqrt((900.0 + 100 + 25) / 1000);
  EXPECT_NEAR(vx::dl3d(1), vx::dlxy(1) * k, 1e-5);
  EXPECT_NEAR(vx::dl3der(1), vx::dlxyer(1) * k, 1e-6);
  EXPECT_EQ(vx::nvxsig(1), 4);
  // The prompt tracks measured against the vertex; the vertex's own not
  // (a vertex of more than two tracks: their significances computed).
  float b, s;
  int ierr;
  BTDSIG(5, vx::xvx(1), vx::vvx(1), 0, b, s, ierr);
  EXPECT_FLOAT_EQ(vx::sigvx(5, 1), b / s);
  EXPECT_NE(vx::sigvx(1, 1), 0.0f);
  // The network on the inputs the test forms.
  float x[7] = {vx::pvx(1)[4], 4, std::fabs(vx::dlxy(1) / vx::dlxyer(1)), 20, 10, 2, 30}, out;
  BTJNO(2, x, out);
  EXPECT_FLOAT_EQ(vx::vxnn(1), out);
  // Beside a jet turned to -18 degrees: the significance across it, with
  // 5 % of the transverse length in quadrature.
  BTJETR.R(2) = -10.0f;
  EXPECT_EQ(find(), 0);
  ASSERT_EQ(vx::nvxtot(), 1);
  const double g[2] = {vx::xvx(1)[0], vx::xvx(1)[1]};
  const double cg[3] = {1e-6 + vx::vvx(1)[0], vx::vvx(1)[1], 1e-6 + vx::vvx(1)[2]};
  const double l = std::hypot(g[0], g[1]), phid = std::atan2(g[1], g[0]);
  const double sn = std::sin(phid), cs = std::cos(phid);
  const double e = cg[0] * sn * sn + cg[2] * cs * cs - 2 * cg[1] * sn * cs + 0.0025 * l * l;
  EXPECT_NEAR(vx::axsig(1), std::sin(phid - std::atan2(-10.0, 30.0)) * l / std::sqrt(e), 1e-3);
}

TEST_F(BtSvtx, ChoiceAmongCandidatesAndTheBestFirst) {
  // Three tracks from S1, two from S2: the triple, the S2 pair and the six
  // crossing pairs are candidates; the triple (three significant) wins.
  const float s2[3] = {0.15f, 0.05f, 0.025f};
  from(1, s2, {-0.3f, 0.3f});
  from(3, kS, {-0.2f, 0.05f, 0.25f});
  jet_of(5);
  BTSVTC.R(btc::kSvtx + 7) = 0.0f;
  EXPECT_EQ(find(), 0);
  EXPECT_EQ(vx::nvxtot(), 8);
  EXPECT_EQ(vx::nvxjet(1), 8);
  EXPECT_EQ(vx::nvxtrk(1), 3);
  EXPECT_NEAR(vx::xvx(1)[0], kS[0], 1e-4);
  for (int v = 2; v <= 8; ++v) EXPECT_EQ(vx::nvxtrk(v), 2) << v;
  // Default: only the best remains.
  BTSVTC.R(btc::kSvtx + 7) = 1.0f;
  EXPECT_EQ(find(), 0);
  EXPECT_EQ(vx::nvxtot(), 1);
  EXPECT_EQ(vx::nvxtrk(1), 3);
  EXPECT_EQ(vx::nvxtrk(2), 0);
  EXPECT_EQ(vx::ivxoft(1), 0);
  EXPECT_EQ(vx::ivxoft(3), 1);
  EXPECT_EQ(vx::sigvx(1, 2), 1.0e6f);
}

TEST_F(BtSvtx, FallBackSeedingAndItsOption) {
  // Tracks too close to the primary vertex to be significant.
  const float near[3] = {0.012f, 0.004f, 0.0f};
  from(1, near, {-0.2f, 0.15f, 0.3f});
  jet_of(3);
  EXPECT_EQ(find(), 0);
  EXPECT_EQ(vx::nvxtot(), 1);
  EXPECT_EQ(find(4), 0);
  EXPECT_EQ(vx::nvxtot(), 0);
  // Three to be marked, two usable: still a pair.
  put_track(3, [&] {
    Track t = at(near, 0.6f);
    t.sih1 = t.sih2 = 0;
    return t;
  }());
  EXPECT_EQ(find(), 0);
  EXPECT_EQ(vx::nvxtot(), 1);
  // Only one usable: none.
  put_track(2, [&] {
    Track t = at(near, 0.47f);
    t.sih1 = t.sih2 = 0;
    return t;
  }());
  EXPECT_EQ(find(), 0);
  EXPECT_EQ(vx::nvxtot(), 0);
}

TEST_F(BtSvtx, TrackCutsAtAndBesideTheirValues) {
  // Two significant tracks from S and a third whose entry decides NVXSIG.
  struct Case {
    float miss, sd0;
    int cvht, sih;
    float card3;
    int mode, nvxsig;
  };
  const Case cases[] = {
      {0.299f, 0.002f, 0, 1, -1.0f, 0, 3},    // impact parameter below 0.3
      {0.301f, 0.002f, 0, 1, -1.0f, 0, 2},    // above
      {0.301f, 0.002f, 0, 1, -1.0f, 1, 3},    // no such cut in 3-D
      {0.29f, 0.0995f, 0, 1, -1.0f, 0, 3},    // d0 error below 0.1
      {0.29f, 0.1005f, 0, 1, -1.0f, 0, 2},    // above
      {0.2f, 0.002f, 0, 0, -1.0f, 0, 2},      // no silicon, no axial hits
      {0.2f, 0.002f, 0xff, 0, -1.0f, 0, 3},   // 8 first-pass axial hits
      {0.2f, 0.002f, 0xff | 1 << 18, 0, -1.0f, 0, 2},  // 7 of them
      {0.2f, 0.002f, 0x7f | 1 << 12, 0, -1.0f, 0, 2},  // bit 13 is no axial hit
      {0.2f, 0.002f, 0xff, 1, 8.0f, 0, 3},    // NAXTOT at the card value
      {0.2f, 0.002f, 0xff, 1, 8.5f, 0, 2},    // below it
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.miss << " " << c.sd0 << " " << c.cvht << " " << c.card3 << " " << c.mode);
    BT2D3D.I(bt23::kMode) = c.mode;
    BTSVTC.R(btc::kSvtx + 2) = c.card3;
    for (int k = 1; k <= 2; ++k) {
      Track s = at(kS, 0.3218f + (k == 1 ? -0.15f : 0.2f));
      s.cvht = 0xfff;
      put_track(k, s);
    }
    // The third track passes c.miss from the origin at azimuth 0.4.
    const float p[3] = {c.miss * std::sin(0.4f), -c.miss * std::cos(0.4f), 0.0f};
    Track t = at(p, 0.4f, 0.0f);
    t.sd0 = c.sd0;
    t.cvht = c.cvht;
    t.sih1 = c.sih;
    t.sih2 = 0;
    put_track(3, t);
    jet_of(3);
    find();
    ASSERT_GE(vx::nvxtot(), 1);
    EXPECT_EQ(vx::nvxsig(1), c.nvxsig);
  }
  // The impact-parameter cut keeps a track exactly at it; NVXSIG counts a
  // usable track of 2.55 standard deviations (the fixed 2.5) and not one of
  // 2.45.
  BT2D3D.I(bt23::kMode) = 0;
  BTSVTC.R(btc::kSvtx + 2) = -1.0f;
  struct Edge {
    float miss;
    bool at_cut;  // the impact-parameter cut set to the track's own |b|
    float lo, hi;  // its b/s lies between
    int nvxsig;
  };
  const Edge edges[] = {{0.29f, true, 10.0f, 1e6f, 3}, {0.00572f, false, 2.5f, 2.6f, 3}, {0.0055f, false, 2.4f, 2.5f, 2}};
  const float cut1 = BTSVTC.R(btc::kSvtx);
  for (const Edge& e : edges) {
    SCOPED_TRACE(e.miss);
    for (int k = 1; k <= 2; ++k) {
      Track s = at(kS, 0.3218f + (k == 1 ? -0.15f : 0.2f));
      s.cvht = 0xfff;
      put_track(k, s);
    }
    const float p[3] = {e.miss * std::sin(0.4f), -e.miss * std::cos(0.4f), 0.0f};
    Track t = at(p, 0.4f, 0.0f);
    t.cvht = 0xfff;
    put_track(3, t);
    jet_of(3);
    float b = 0, sb = 0;
    ASSERT_TRUE(vx::significance(3, BTPRIM.rat(1), BTPRIM.rat(16), 0, b, sb));
    ASSERT_GT(b / sb, e.lo);
    ASSERT_LT(b / sb, e.hi);
    BTSVTC.R(btc::kSvtx) = e.at_cut ? std::fabs(b) : cut1;
    find();
    ASSERT_GE(vx::nvxtot(), 1);
    EXPECT_EQ(vx::nvxsig(1), e.nvxsig);
  }
  BTSVTC.R(btc::kSvtx) = cut1;
}

TEST_F(BtSvtx, TheThirtyFirstCandidateIsRefused) {
  // Ten significant lines through scattered points: every pair is a
  // candidate, no third track fits.
  const float cj = std::cos(0.3218f), sj = std::sin(0.3218f);
  for (int k = 0; k < 10; ++k) {
    const float a = 0.1f + 0.03f * k, o = 0.004f * (k % 3 - 1);
    const float p[3] = {a * cj - o * sj, a * sj + o * cj, 0.0f};
    Track t = at(p, 0.3218f + 0.15f * (k - 4) + (k % 3) * 0.01f);
    t.sd0 = 0.0002f;
    put_track(k + 1, t);
  }
  jet_of(10);
  // A second jet of a two-track vertex.
  from(11, kS, {-0.15f, 0.2f});
  jet_of(2, {}, 2, 11);
  BTSVTC.R(btc::kSvtx + 7) = 0.0f;
  find();
  EXPECT_EQ(vx::nvxtot(), 30);
  EXPECT_EQ(vx::nvxjet(1), 30);
  EXPECT_EQ(vx::nvxjet(2), 0);
  EXPECT_TRUE(has_message("BTSVTX", 1, 'W', " Vertex array size (  30) exceeded")) << out;
  int warned = 0;
  for (const std::string& l : lines()) warned += l.find("Vertex array size") != std::string::npos;
  EXPECT_EQ(warned, 2);
}

TEST_F(BtSvtx, JetTagAtAndBesideItsCuts) {
  BTSVTC.R(btc::kSvtx + 7) = 0.0f;
  from(1, kS, {-0.2f, -0.1f, 0.1f, 0.2f});
  jet_of(4);
  for (int t = 1; t <= 4; ++t) BTPRIM.R(btpm::kD0Sig + t) = 10.0f * t;
  find();
  ASSERT_EQ(vx::nvxtot(), 1);
  float nn = 0;
  BTJNN(2, 1, nn);
  EXPECT_FLOAT_EQ(nn, vx::vxnn(1));
  struct Case {
    float ntrk, nsig, nn;
    bool tag;
  };
  const Case cases[] = {{4, 0, nn, true},         {4.01f, 0, nn, false},       {3, 4, nn, true},
                        {3, 4.5f, nn, false},     {3, 0, nn - 1e-6f, true},    {3, 0, nn + 1e-6f, false}};
  for (const Case& c : cases) {
    BTSVTC.R(btc::kSvtg) = c.ntrk;
    BTSVTC.R(btc::kSvtg + 1) = c.nsig;
    BTSVTC.R(btc::kSvtg + 2) = c.nn;
    EXPECT_EQ(BTSVTG(1), c.tag) << c.ntrk << " " << c.nsig << " " << c.nn;
  }
  BTSVTC.R(btc::kSvtg) = 3, BTSVTC.R(btc::kSvtg + 1) = 0, BTSVTC.R(btc::kSvtg + 2) = -2;
  EXPECT_TRUE(BTSVTG(1));
  // No vertex in the jet: silently false; beyond the jets: the warning.
  BTJETI.I(btji::kNJets) = 2;
  EXPECT_FALSE(BTSVTG(2));
  EXPECT_EQ(out.find("Bad call"), std::string::npos) << out;
  EXPECT_FALSE(BTSVTG(3));
  // Code 0: the text alone.
  EXPECT_NE(out.find(" Bad call to BTSVTG: IJET=       3 .GT. NJET=       2"), std::string::npos) << out;
}

}  // namespace

namespace {

TEST_F(BtSvtx, DebugPrintoutOfOption999) {
  from(1, kS, {-0.15f, 0.2f});
  // A third track too far from the primary vertex for the 2-D cut.
  const float far[3] = {0.5f * std::sin(0.4f), -0.5f * std::cos(0.4f), 0.0f};
  put_track(3, at(far, 0.4f, 0.0f));
  jet_of(3);
  EXPECT_EQ(find(-999), 0);
  ASSERT_EQ(vx::nvxtot(), 1);
  auto has = [&](const std::string& l) {
    for (const std::string& x : lines())
      if (x == l) return true;
    return false;
  };
  EXPECT_TRUE(has("   3 BT TRACKS,    1 BT JETS")) << out;
  EXPECT_TRUE(has("   JET NO.   1 WITH    3 TRACKS")) << out;
  EXPECT_TRUE(has("    LIST OF 1ST 25:  1  2  3")) << out;
  EXPECT_TRUE(has("  BT NO.  QG NO.  NAXTOT NAX1ST NSIHIT     BS     BTERR    BVERR      B/S")) << out;
  EXPECT_TRUE(has("     2 PASSED TRKS IN JET    1, WITH   2 SIGNIFICANT")) << out;
  EXPECT_NE(out.find(" *** REJECT"), std::string::npos) << out;
  EXPECT_NE(out.find("  CAND PROB, DKLCAN, SSPCAN="), std::string::npos) << out;
  // Options on: no printout.
  out.clear();
  EXPECT_EQ(find(8), 0);
  EXPECT_EQ(out.find("ENTERED BTSVTX"), std::string::npos) << out;
}

}  // namespace
