// The global and three-track vertex finders against the test's own fits
// and lengths, and the networks against the test's own forward passes over
// the tables.
#include <tuple>
#include <vector>

#include "dst/blk.hpp"
#include "dst/fixups/fixups.hpp"
#include "mathlib/mathlib.hpp"
#include "physics/pid/btnn.hpp"
#include "physics/pid/btvx.hpp"
#include "physics/pid/tests/bt_fixture.hpp"

namespace {

using bttest::put_track;
using bttest::Track;
namespace vx = bt::vx;

constexpr float kS[3] = {0.3f, 0.1f, 0.05f};
constexpr float kPhij = 0.3218f;

class BtGvft : public bttest::Bt {
 protected:
  void SetUp() override {
    bttest::Bt::SetUp();
    const float vp[6] = {1e-6f, 0, 1e-6f, 0, 0, 1e-4f};
    for (int i = 0; i < 6; ++i) BTPRIM.R(16 + i) = vp[i];
  }
  static Track at(const float* x, float phi, double q = 1.0) {
    Track t;
    for (int i = 0; i < 3; ++i) t.x[i] = x[i];
    t.phi = phi;
    t.sih1 = t.sih2 = 1;
    t.q = q;
    return t;
  }
  static void jet_of(int n, int j = 1, int first = 1) {
    BTJETI.I(btji::kNJets) = std::max(BTJETI.I(btji::kNJets), j);
    for (int k = 1; k <= n; ++k) {
      const int t = first + k - 1;
      BTJETI.I(btji::kTrk + j + 15 * (k - 1)) = t;
      BTJETI.I(btji::kTrkLong + 200 * (j - 1) + k) = t;
      BTJETI.I(btji::kJetOfTrack + t) = j;
      BTJETI.I(btji::kPvTrk + j + 15 * (k - 1)) = t;
    }
    BTJETI.I(btji::kNTrk + j) = n;
    BTJETI.I(btji::kNPvTrk + j) = n;
    BTJETR.R(5 * (j - 1) + 1) = 30.0f;
    BTJETR.R(5 * (j - 1) + 2) = 10.0f;
    BTJETR.R(5 * (j - 1) + 3) = 5.0f;
    BTTRAK.I(bttk::kNTracks) = first + n - 1;
  }
};

TEST_F(BtGvft, GlobalFitDropsTheWorstTrackUntilAllFit) {
  const float o[3] = {0.33f, 0.07f, 0.05f};
  const float phis[4] = {kPhij - 0.4f, kPhij - 0.1f, kPhij + 0.2f, kPhij + 0.5f};
  for (int k = 0; k < 4; ++k) put_track(k + 1, at(kS, phis[k]));
  put_track(5, at(o, kPhij + 0.5f));  // passes 420 um off S
  jet_of(5);
  int iopt = 3;
  BTVXFD(1, iopt);
  EXPECT_EQ(iopt, 0);
  ASSERT_EQ(vx::nvxtot(), 1);
  EXPECT_EQ(vx::nvxtrk(1), 4);
  for (int k = 1; k <= 4; ++k) EXPECT_EQ(vx::lvxtrk(k, 1), k);
  EXPECT_EQ(vx::ivxoft(5), 0);
  EXPECT_EQ(vx::nvxdof(1), 2);
  EXPECT_NEAR(vx::prbvx(1), PROB(vx::chivx(1), 2), 1e-6);
  EXPECT_NEAR(vx::xvx(1)[0], kS[0], 1e-5);
  EXPECT_NEAR(vx::xvx(1)[1], kS[1], 1e-5);
  EXPECT_EQ(BTVXST.I(1), 0);
  // The weighted least squares of the four lines: (sum w g g^T)^-1.
  double a = 0, b = 0, c = 0;
  for (float p : phis) {
    const double gx = -std::sin(p), gy = std::cos(p), w = 1 / 4e-6;
    a += w * gx * gx, b += w * gx * gy, c += w * gy * gy;
  }
  const double det = a * c - b * b;
  EXPECT_NEAR(vx::vvx(1)[0], c / det, 1e-3 * c / det);
  EXPECT_NEAR(vx::vvx(1)[2], a / det, 1e-3 * a / det);
  // The decay length along the jet (BTDECL's least squares) and 1/sin theta.
  const double d[2] = {vx::xvx(1)[0], vx::xvx(1)[1]};
  const double cc[3] = {1e-6 + vx::vvx(1)[0], vx::vvx(1)[1], 1e-6 + vx::vvx(1)[2]};
  const double dc = cc[0] * cc[2] - cc[1] * cc[1];
  const double jn = std::hypot(30.0, 10.0), j[2] = {30 / jn, 10 / jn};
  const double ijd = (cc[2] * j[0] * d[0] - cc[1] * (j[0] * d[1] + j[1] * d[0]) + cc[0] * j[1] * d[1]) / dc;
  const double ijj = (cc[2] * j[0] * j[0] - 2 * cc[1] * j[0] * j[1] + cc[0] * j[1] * j[1]) / dc;
  EXPECT_NEAR(vx::dlxy(1), ijd / ijj, 1e-5);
  EXPECT_NEAR(vx::dlxyer(1), 1 / std::sqrt(ijj), 1e-3 / std::sqrt(ijj));
  EXPECT_NEAR(vx::dl3d(1), vx::dlxy(1) * std::sqrt(1025.0 / 1000), 1e-5);
  EXPECT_EQ(vx::nvxsig(1), 4);
  // The vertex's four-momentum with the pion mass (0.019479 GeV squared).
  double sum[4] = {0, 0, 0, 0};
  for (int k = 1; k <= 4; ++k) {
    qg::Blk t;
    t.fetch(qg::kCTRK, k);
    const double pm = t.R(QGCRPA.JCP);
    sum[0] += t.R(QGCRPA.JCPX), sum[1] += t.R(QGCRPA.JCPY), sum[2] += t.R(QGCRPA.JCPZ);
    sum[3] += std::sqrt(pm * pm + 0.019479);
  }
  for (int i = 0; i < 4; ++i) EXPECT_NEAR(vx::pvx(1)[i], sum[i], 3e-6) << i;
  EXPECT_NEAR(vx::pvx(1)[4], std::sqrt(sum[3] * sum[3] - sum[0] * sum[0] - sum[1] * sum[1] - sum[2] * sum[2]), 1e-4);
  // The significance across the jet, with 5 % of the length added in
  // quadrature: the same vertex beside a jet turned to -18 degrees.
  {
    const float jp[2] = {BTJETR.R(1), BTJETR.R(2)};
    BTJETR.R(2) = -10.0f;
    int again = 3;
    BTVXFD(1, again);
    ASSERT_EQ(vx::nvxtot(), 1);
    const double x[2] = {vx::xvx(1)[0], vx::xvx(1)[1]};
    const double cv[3] = {1e-6 + vx::vvx(1)[0], vx::vvx(1)[1], 1e-6 + vx::vvx(1)[2]};
    const double l = std::hypot(x[0], x[1]), phid = std::atan2(x[1], x[0]);
    const double sd = std::sin(phid), cd = std::cos(phid);
    const double across = cv[0] * sd * sd + cv[2] * cd * cd - 2 * cv[1] * sd * cd + 0.05 * l * 0.05 * l;
    EXPECT_NEAR(vx::axsig(1), std::sin(phid - std::atan2(-10.0, 30.0)) * l / std::sqrt(across), 1e-3);
    BTJETR.R(1) = jp[0], BTJETR.R(2) = jp[1];
  }
  // Every jet track measured against the vertex.
  EXPECT_NE(vx::sigvx(5, 1), 1.0e6f);
  // Four tracks: the network's gates are passed (type 1).
  float x[7] = {vx::pvx(1)[4], 4, std::fabs(vx::dlxy(1) / vx::dlxyer(1)), 0, 0, 0, 0}, out;
  BTJNO(1, x, out);
  EXPECT_FLOAT_EQ(vx::vxnn(1), out);
}

TEST_F(BtGvft, GlobalFitEdgeCases) {
  // Two tracks that disagree in x-y... two lines always meet: a
  // two-track vertex with no degree of freedom and probability 1.
  put_track(1, at(kS, kPhij - 0.2f));
  put_track(2, at(kS, kPhij + 0.2f));
  jet_of(2);
  BTGVFT();
  ASSERT_EQ(vx::nvxtot(), 1);
  EXPECT_EQ(vx::nvxdof(1), 0);
  EXPECT_EQ(vx::prbvx(1), 1.0f);
  EXPECT_EQ(vx::sigvx(1, 1), 0.0f);
  // In 3-D the two lines miss each other in z: one is dropped, one left.
  BT2D3D.I(bt23::kMode) = 1;
  const float up[3] = {kS[0], kS[1], kS[2] + 0.5f};
  put_track(2, at(up, kPhij + 0.2f));
  BTGVFT();
  EXPECT_EQ(vx::nvxtot(), 0);
  // No jets; too many tracks.
  BTJETI.I(btji::kNJets) = 0;
  BTGVFT();
  EXPECT_TRUE(has_message("BTGVFT", 5, 'W', "There are no found jets!")) << out;
  BTJETI.I(btji::kNJets) = 1;
  BTJETI.I(btji::kNPvTrk + 1) = 201;
  BTGVFT();
  EXPECT_TRUE(has_message("BTGVFT", 7, 'W', " Jet multiplicity exceeds MXTKVX")) << out;
  EXPECT_TRUE(has_message("BTGVFT", 1, 'I', " Determinant=0.0")) << out;
  EXPECT_EQ(vx::nvxtot(), 0);
}

TEST_F(BtGvft, ThreeDimensionalGlobalFitCountsItsDegrees) {
  BT2D3D.I(bt23::kMode) = 1;
  for (int k = 0; k < 3; ++k) put_track(k + 1, at(kS, kPhij - 0.2f + 0.2f * k));
  jet_of(3);
  BTGVFT();
  ASSERT_EQ(vx::nvxtot(), 1);
  EXPECT_EQ(vx::nvxdof(1), 3);
  for (int i = 0; i < 3; ++i) EXPECT_NEAR(vx::xvx(1)[i], kS[i], 2e-4);
  const double d[3] = {vx::xvx(1)[0], vx::xvx(1)[1], vx::xvx(1)[2]};
  EXPECT_NEAR(std::fabs(vx::dl3d(1)), std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]), 0.01);
}

TEST_F(BtGvft, ThreeTrackFitKeepsTheBestTripleOfChargeOne) {
  // Tracks 1-3 from S (+ + -), track 4 off it (+): every triple has charge
  // +-1 or 3; the S triple has the smallest chi-square.
  const float off[3] = {0.25f, 0.12f, 0.0f};
  put_track(1, at(kS, kPhij - 0.2f, 1));
  put_track(2, at(kS, kPhij + 0.1f, 1));
  put_track(3, at(kS, kPhij + 0.25f, -1));
  put_track(4, at(off, kPhij - 0.4f, 1));
  jet_of(4);
  int iopt = 9;
  BTVXFD(2, iopt);
  EXPECT_EQ(iopt, 0);
  ASSERT_EQ(vx::nvxtot(), 1);
  EXPECT_EQ(vx::nvxtrk(1), 3);
  EXPECT_EQ(vx::lvxtrk(1, 1), 1);
  EXPECT_EQ(vx::lvxtrk(2, 1), 2);
  EXPECT_EQ(vx::lvxtrk(3, 1), 3);
  EXPECT_EQ(vx::nvxdof(1), 1);
  EXPECT_FLOAT_EQ(vx::prbvx(1), PROB(vx::chivx(1), 1));
  EXPECT_NEAR(vx::xvx(1)[0], kS[0], 1e-5);
  // z and its covariance stay zero; no four-momentum or network.
  EXPECT_EQ(vx::xvx(1)[2], 0.0f);
  EXPECT_EQ(vx::vvx(1)[3], 0.0f);
  EXPECT_EQ(vx::vvx(1)[5], 0.0f);
  EXPECT_EQ(vx::pvx(1)[4], 0.0f);
  EXPECT_EQ(vx::vxnn(1), 0.0f);
  EXPECT_EQ(BTVXST.I(1), 0);
  // AXSIG without the 0.05 L term.
  const double d[2] = {vx::xvx(1)[0], vx::xvx(1)[1]};
  const double c[3] = {1e-6 + vx::vvx(1)[0], vx::vvx(1)[1], 1e-6 + vx::vvx(1)[2]};
  const double phid = std::atan2(d[1], d[0]), sn = std::sin(phid), cs = std::cos(phid);
  const double e = c[0] * sn * sn + c[2] * cs * cs - 2 * c[1] * sn * cs;
  EXPECT_NEAR(vx::axsig(1), std::sin(phid - std::atan2(10.0, 30.0)) * std::hypot(d[0], d[1]) / std::sqrt(e),
              1e-3);
}

TEST_F(BtGvft, ThreeTrackFitEdgeCases) {
  // All of charge +1: every triple +3, no vertex and no message.
  for (int k = 0; k < 4; ++k) put_track(k + 1, at(kS, kPhij - 0.2f + 0.13f * k, 1));
  jet_of(4);
  BT3TFT();
  EXPECT_EQ(vx::nvxtot(), 0);
  EXPECT_EQ(BTVXST.I(1), 1);
  EXPECT_EQ(out.find("BT3TFT"), std::string::npos) << out;
  // Two tracks; no jets.
  jet_of(2);
  BT3TFT();
  EXPECT_TRUE(has_message("BT3TFT", 3, 'W', " Jet multiplicity less than 3")) << out;
  BTJETI.I(btji::kNJets) = 0;
  BT3TFT();
  EXPECT_TRUE(has_message("BT3TFT", 4, 'W', "There are no found jets!")) << out;
}

// ------------------------------------------------------------ networks

// The test's own pass of a layered network: sizes, weights node by node,
// the threshold first, logistic (1 + tanh a) / 2.
float forward(const std::vector<int>& n, const float* co, const float* th, const float* x) {
  std::vector<double> cur(x, x + n[0]);
  for (size_t l = 0; l + 1 < n.size(); ++l) {
    std::vector<double> nx(n[l + 1]);
    for (int j = 0; j < n[l + 1]; ++j) {
      double a = *th++;
      for (int i = 0; i < n[l]; ++i) a += *co++ * cur[i];
      nx[j] = (1 + std::tanh(a)) / 2;
    }
    cur = nx;
  }
  return float(cur[0]);
}

TEST(BtNetworks, LayeredEvaluatorsAgainstTheTestsOwnPass) {
  const std::vector<std::vector<int>> j3 = {{4, 6, 1}, {5, 8, 1}, {9, 16, 1}, {5, 8, 1}, {5, 8, 1},
                                            {5, 8, 1}, {5, 8, 1}, {4, 6, 1},  {5, 8, 1}, {9, 16, 1}};
  const std::vector<std::vector<int>> qv = {{4, 6, 1}, {4, 6, 1}, {4, 6, 1},    {6, 8, 1},    {6, 8, 1},
                                            {6, 8, 1}, {6, 8, 1, 1}, {6, 8, 1, 1}, {6, 8, 1, 1}, {3, 5, 1},
                                            {3, 5, 1}, {4, 6, 1}, {4, 6, 1},    {4, 6, 1},    {4, 6, 1}};
  const float x[9] = {0.3f, -0.2f, 0.7f, 0.1f, 0.9f, -0.5f, 0.4f, 0.2f, -0.8f};
  for (auto [fam, nets, co, th, nco, nth] :
       {std::tuple{0, &j3, bt::nn::kJno3Co, bt::nn::kJno3Th, 668, 102},
        std::tuple{1, &qv, bt::nn::kQvtnCo, bt::nn::kQvtnTh, 589, 118}}) {
    const float *c = co, *t = th;
    for (size_t k = 0; k < nets->size(); ++k) {
      const std::vector<int>& n = (*nets)[k];
      float out = 0;
      if (fam == 0)
        BTJNO3(int(k) + 1, x, out);
      else
        BTQVTN(int(k) + 1, x, out);
      EXPECT_NEAR(out, forward(n, c, t, x), 1e-6) << fam << " " << k + 1;
      for (size_t l = 0; l + 1 < n.size(); ++l) c += n[l] * n[l + 1], t += n[l + 1];
    }
    EXPECT_EQ(c - co, nco);
    EXPECT_EQ(t - th, nth);
  }
}

TEST(BtNetworks, FixedNetworkAndItsGates) {
  const float x[7] = {2.5f, 4, 12, 6, 3, 2, 9};
  for (int type = 1; type <= 2; ++type) {
    const float* w = bt::nn::kJnoW + 80 * (type - 1);
    const float* t = bt::nn::kJnoT + 11 * (type - 1);
    double o = t[10];
    for (int i = 0; i < 10; ++i) {
      double a = t[i];
      for (int j = 0; j < 7; ++j) a += w[7 * i + j] * x[j];
      o += w[70 + i] * std::tanh(a);
    }
    float out = 0;
    BTJNO(type, x, out);
    EXPECT_NEAR(out, std::tanh(o), 1e-6);
  }
  struct Case {
    int type;
    float x2, x3, out;
  };
  for (const Case& c : {Case{3, 4, 12, -1}, Case{0, 4, 12, -1}, Case{1, 2.89f, 12, 0}, Case{1, 4, 4.99f, 0}}) {
    float y[7] = {2.5f, c.x2, c.x3, 6, 3, 2, 9}, out = 7;
    BTJNO(c.type, y, out);
    EXPECT_EQ(out, c.out) << c.type << " " << c.x2 << " " << c.x3;
  }
  EXPECT_FLOAT_EQ(BTJNSG(0.5f), std::tanh(0.5f));
}

class BtNet : public BtGvft {
 protected:
  // Vertex 1 of tracks 1-3 of jet 1 with the given decay length.
  static void vertex(float dl, float dle) {
    for (int k = 0; k < 3; ++k) put_track(k + 1, at(kS, kPhij - 0.2f + 0.2f * k));
    const float o[3] = {0, 0, 0};
    put_track(4, at(o, kPhij + 0.1f));
    put_track(5, at(o, kPhij - 0.1f));
    jet_of(5);
    BTPRII.I(btpi::kChosenXY) = 2;
    BTPRII.I(btpi::kChosenXY + 1) = 4;
    BTPRII.I(btpi::kChosenXY + 2) = 5;
    BTVTXI.I(btvi::kNvxtot) = 1;
    vx::nvxtrk(1) = 3;
    vx::ivxjet(1) = 1;
    for (int k = 1; k <= 3; ++k) vx::lvxtrk(k, 1) = vx::ivxtrk(1, k) = k;
    for (int k = 1; k <= 3; ++k) BTPRIM.R(btpm::kD0Sig + k) = 8.0f * k;
    vx::pvx(1)[4] = 1.7f;
    vx::dlxy(1) = dl;
    vx::dlxyer(1) = dle;
    for (int i = 0; i < 3; ++i) vx::xvx(1)[i] = kS[i];
    vx::vvx(1)[0] = vx::vvx(1)[2] = 1e-6f;
    vx::vvx(1)[5] = 1e-4f;
  }
};

TEST_F(BtNet, VertexNetworkInputsSignsAndChoice) {
  vertex(0.32f, 0.01f);
  float out = 0;
  BTJNN(2, 1, out);
  // X1 mass, X2 tracks, X3 |DL/err|, X6 the two prompt tracks, X4 X5 X7
  // the 3rd, 4th, 2nd silicon significances (24, 16, 8: 8, 0, 16).
  float x[7] = {1.7f, 3, 32, 8, 0, 2, 16}, ref = 0;
  BTJNO(2, x, ref);
  EXPECT_FLOAT_EQ(out, std::fabs(ref));
  EXPECT_GT(std::fabs(out), 0.0f);
  // Mirrored: the same magnitude, negative.
  vx::dlxy(1) = -0.32f;
  float mir = 0;
  BTJNN(2, 1, mir);
  EXPECT_FLOAT_EQ(mir, -std::fabs(ref));
  // Error 0: -99; an undefined vertex: -99.
  vx::dlxyer(1) = 0;
  BTJNN(2, 1, out);
  EXPECT_EQ(out, -99.0f);
  BTJNN(2, 2, out);
  EXPECT_EQ(out, -99.0f);
  // Two tracks or below significance 5: 0.
  vx::dlxyer(1) = 0.1f;
  BTJNN(2, 1, out);
  EXPECT_EQ(out, 0.0f);
  // BTVNET 2 in 2-D is network 1's path.
  vx::dlxyer(1) = 0.01f;
  vx::dlxy(1) = 0.32f;
  BTVNET.I(btc::kVnet) = 2;
  BTJNN(2, 1, out);
  EXPECT_FLOAT_EQ(out, std::fabs(ref));
  // BTVNET 4 in 2-D: layered network 6 for global-fit vertices, undefined
  // for seed-and-grow ones.
  BTVNET.I(btc::kVnet) = 4;
  vx::dl3d(1) = 0.33f;
  vx::dl3der(1) = 0.011f;
  BTJNN(2, 1, out);
  EXPECT_EQ(out, 0.0f);
  EXPECT_TRUE(has_message("BTJNN3", 2, 'E', "Network    4 with vertex type    2 is undefined")) << out;
  BTJNN(1, 1, out);
  EXPECT_GT(out, 0.0f);
  EXPECT_LT(out, 1.0f);
  // The mass-cut input kept at word 12720 + v.
  EXPECT_EQ(BTVTXR.R(12721), BTVMCR(1, 1));
  // A 3-D network asked for in 2-D.
  BTJNN3(1, 1, 2, out);
  EXPECT_EQ(out, 0.0f);
  EXPECT_TRUE(has_message("BTJNN3", 1, 'E', "Attempt to use 3D vertex network with LBT3D=    0")) << out;
}

// The gates and inputs of the vertex networks: the X3 gate, the
// significance cuts and the inputs of each network choice.
TEST_F(BtNet, VertexNetworkGatesAndInputs) {
  float x[7] = {1.7f, 3, 5.01f, 8, 0, 2, 16}, out = 0;
  BTJNO(2, x, out);
  EXPECT_NE(out, 0.0f);
  x[2] = 4.99f;
  BTJNO(2, x, out);
  EXPECT_EQ(out, 0.0f) << "below significance 5";
  vertex(0.32f, 0.01f);
  vx::dl3d(1) = 0.33f;
  auto cut = [](int, int) { return 0.25f; };
  float y[9];
  // INET 1: no refit; significance 30 above 5.
  vx::dl3der(1) = 0.011f;
  ASSERT_TRUE(bt::nn::jnn3_inputs(1, 1, y, cut));
  EXPECT_FLOAT_EQ(y[0], std::tanh(0.05f * 30.0f));
  EXPECT_FLOAT_EQ(y[1], std::tanh(1.7f / 5));
  EXPECT_FLOAT_EQ(y[2], 0.2f) << "two jet tracks besides the vertex's three";
  EXPECT_FLOAT_EQ(y[3], 0.3f);
  // INET 4: the mass-cut input kept, tanh |DL3D|; gate at significance 3.
  ASSERT_TRUE(bt::nn::jnn3_inputs(1, 4, y, cut));
  EXPECT_FLOAT_EQ(y[1], 0.25f);
  EXPECT_FLOAT_EQ(BTVTXR.R(12600 + 120 + 1), 0.25f);
  EXPECT_FLOAT_EQ(y[2], std::tanh(0.33f));
  for (float sig : {2.95f, 3.05f, 4.95f, 5.05f}) {
    vx::dl3der(1) = 0.33f / sig;
    EXPECT_EQ(bt::nn::jnn3_inputs(1, 1, y, cut), sig > 5) << sig;
    EXPECT_EQ(bt::nn::jnn3_inputs(1, 4, y, cut), sig > 3) << sig;
  }
  // INET 3: the two highest transverse and z significances of the jet.
  vx::dl3der(1) = 0.011f;
  for (int k = 1; k <= 3; ++k) BTPRIM.R(btpm::kZSig + k) = 2.0f * k;
  if (bt::nn::jnn3_inputs(1, 3, y, cut)) {
    EXPECT_FLOAT_EQ(y[5], std::tanh(0.05f * 24));
    EXPECT_FLOAT_EQ(y[7], std::tanh(0.05f * 16));
    EXPECT_FLOAT_EQ(y[6], std::tanh(0.1f * 6));
    EXPECT_FLOAT_EQ(y[8], std::tanh(0.1f * 4));
  } else {
    ADD_FAILURE() << "refit without the most significant track failed";
  }
  // Track-network inputs from the chosen primary vertex: X5, X6 (X4 = X5
  // in 2-D), signs turned with a negative decay length.
  BTPRIM.R(btpm::kD0Sig + 4) = 5.0f;
  BTPRIM.R(btpm::kZSig + 4) = 7.0f;
  float z[6];
  ASSERT_NE(bt::nn::qvtx_inputs(1, 1, 4, z), 0);
  EXPECT_FLOAT_EQ(z[4], std::tanh(0.5f));
  EXPECT_FLOAT_EQ(z[5], std::tanh(0.7f));
  EXPECT_FLOAT_EQ(z[3], z[4]);
  vx::dl3d(1) = -0.33f;
  ASSERT_NE(bt::nn::qvtx_inputs(1, 1, 4, z), 0);
  EXPECT_FLOAT_EQ(z[5], -std::tanh(0.7f));
  // Put back what the other tests of the vertex read.
  vx::dl3d(1) = vx::dl3der(1) = 0;
  for (int k = 1; k <= 4; ++k) BTPRIM.R(btpm::kZSig + k) = 0;
  BTPRIM.R(btpm::kD0Sig + 4) = 0;
  BTVTXR.R(12600 + 120 + 1) = 0;
}

TEST_F(BtNet, TrackNetworksChargeAndMassCut) {
  vertex(0.32f, 0.01f);
  BTQVTX(1, 1);
  double q = 0, e = 0;
  const double charge[5] = {1, 1, 1, 1, 1};
  for (int t = 1; t <= 5; ++t) {
    const float y = vx::trknn(t, 1);
    EXPECT_GT(y, 0.0f);
    EXPECT_LT(y, 1.0f);
    q += y * charge[t - 1];
    e += y * (1 - y);
  }
  EXPECT_NEAR(vx::vxchg(1), q, 1e-5);
  EXPECT_NEAR(vx::vxcher(1), std::sqrt(e), 1e-5);
  // The track network of track 4 on the test's inputs (2-D, silicon: 11).
  const float p = 2.0f * std::sqrt(1.04f);
  float b, s;
  int ierr;
  BTDSIG(4, vx::xvx(1), vx::vvx(1), 0, b, s, ierr);
  const float jn = std::sqrt(1025.0f);
  const float cs = (2 * std::cos(kPhij + 0.1f) * 30 + 2 * std::sin(kPhij + 0.1f) * 10 + 0.4f * 5) / (p * jn);
  const float x[4] = {p / 45.6f, std::sqrt(1 - cs * cs), ierr == 0 ? std::tanh(0.1f * b / s) : 0.0f, 0.0f};
  int nr = 0, nz = 0, i1, i2, i3, i4;
  QGSIHI(4, nr, nz, i1, i2, i3, i4);
  float y = 0;
  BTQVTN(nr > 0 && nz >= 0 ? 11 : 10, x, y);
  EXPECT_NEAR(vx::trknn(4, 1), y, 1e-5);
  // Five pions of 2 GeV wide apart pass 1.9 GeV: the value is the track
  // network of the track, in order of decreasing track network with pion
  // energies, that carries the mass squared past 1.9^2; the spacings put
  // the first pair's mass squared just below and just above the cut.
  for (const float gap : {0.95f, 0.97f, 0.98f}) {
    for (int k = 1; k <= 5; ++k) put_track(k, at(kS, kPhij + gap * (k - 3)));
    const float m = BTVMCR(1, 1);
    EXPECT_GT(m, 0.0f);
    std::vector<std::pair<float, int>> order;
    for (int t = 1; t <= 5; ++t) order.push_back({vx::trknn(t, 1), t});
    std::stable_sort(order.begin(), order.end(), [](auto a, auto b) { return a.first > b.first; });
    double sum[4] = {0, 0, 0, 0};
    float want = 0;
    for (auto [y, t] : order) {
      qg::Blk c;
      ASSERT_TRUE(c.fetch(qg::kCTRK, t));
      const double pm = c.R(QGCRPA.JCP);
      sum[0] += c.R(QGCRPA.JCPX), sum[1] += c.R(QGCRPA.JCPY), sum[2] += c.R(QGCRPA.JCPZ);
      sum[3] += std::sqrt(pm * pm + 0.13957 * 0.13957);
      const double m2 = sum[3] * sum[3] - sum[0] * sum[0] - sum[1] * sum[1] - sum[2] * sum[2];
      if (m2 > 3.61) {
        want = y;
        break;
      }
    }
    EXPECT_EQ(m, want) << gap;
  }
  for (int k = 1; k <= 5; ++k) {
    Track t = at(kS, kPhij - 0.2f + 0.1f * k);
    t.pt = 0.1f;
    put_track(k, t);
  }
  EXPECT_EQ(BTVMCR(1, 1), 0.0f);
}

}  // namespace

namespace {

TEST_F(BtGvft, ThreeDimensionalFailureRetriedInTwoDimensions) {
  // 101 tracks: more than the 3-D fit takes; the x-y fit keeps them all
  // and the vertex still counts 2n - 3 degrees of freedom.
  BT2D3D.I(bt23::kMode) = 1;
  for (int k = 0; k < 101; ++k) put_track(k + 1, at(kS, kPhij - 0.5f + 0.01f * k));
  jet_of(101);
  BTGVFT();
  EXPECT_TRUE(has_message("BTGVFT", 10, 'I', "3D fit failed, try again in 2D")) << out;
  ASSERT_EQ(vx::nvxtot(), 1);
  EXPECT_EQ(vx::nvxtrk(1), 101);
  EXPECT_EQ(vx::nvxdof(1), 199);
  EXPECT_NEAR(vx::xvx(1)[0], kS[0], 1e-4);
}

TEST_F(BtGvft, NoWordOfAnEarlierFinderStays) {
  // A 3-D two-track vertex writes DL3D; the 2-D one that follows does not,
  // and the three-track finder writes no four-momentum or network.
  BT2D3D.I(bt23::kMode) = 1;
  put_track(1, at(kS, kPhij - 0.2f));
  put_track(2, at(kS, kPhij + 0.2f));
  put_track(3, at(kS, kPhij + 0.1f, -1));
  jet_of(3);
  int iopt = 0;
  BTVXFD(3, iopt);
  ASSERT_EQ(vx::nvxtot(), 1);
  EXPECT_NE(vx::pvx(1)[4], 0.0f);
  BT2D3D.I(bt23::kMode) = 0;
  jet_of(2);
  BTVXFD(3, iopt);
  ASSERT_EQ(vx::nvxtot(), 1);
  EXPECT_EQ(vx::dl3d(1), 0.0f);
  EXPECT_EQ(vx::dl3der(1), 0.0f);
  jet_of(3);
  BTVXFD(2, iopt);
  ASSERT_EQ(vx::nvxtot(), 1);
  EXPECT_EQ(vx::pvx(1)[4], 0.0f);
  EXPECT_EQ(vx::vxnn(1), 0.0f);
  EXPECT_EQ(vx::sigvx(1, 1), 1.0e6f);
}

}  // namespace

namespace {

// A vertex track counts as significant only above 2.5 standard deviations
// from the primary vertex: one passing the primary at about 2.45 does not,
// one at about 2.55 does.
TEST_F(BtGvft, SignificantTracksAboveTwoAndAHalfSigma) {
  const float phis[4] = {kPhij - 0.4f, kPhij - 0.1f, kPhij + 0.2f, kPhij + 0.5f};
  for (int k = 0; k < 4; ++k) put_track(k + 1, at(kS, phis[k]));
  // Through S, nearly along the line from the primary vertex to S.
  const double l = std::hypot(kS[0], kS[1]);
  put_track(5, at(kS, kPhij + float(std::asin(0.0055 / l))));
  put_track(6, at(kS, kPhij - float(std::asin(0.00572 / l))));
  jet_of(6);
  for (int k = 1; k <= 3; ++k) BTPRIM.R(btpm::kChosen + k) = 0.0f;
  const float lo[2] = {2.4f, 2.5f}, hi[2] = {2.5f, 2.6f};
  for (int t = 5; t <= 6; ++t) {
    float b = 0, s = 0;
    ASSERT_TRUE(vx::significance(t, BTPRIM.rat(btpm::kChosen + 1), BTPRIM.rat(btpm::kChosenCov + 1), 0, b, s));
    ASSERT_GT(std::fabs(b / s), lo[t - 5]) << t;
    ASSERT_LT(std::fabs(b / s), hi[t - 5]) << t;
  }
  int iopt = 3;
  BTVXFD(1, iopt);
  ASSERT_EQ(vx::nvxtot(), 1);
  ASSERT_EQ(vx::nvxtrk(1), 6);
  EXPECT_EQ(vx::nvxsig(1), 5);
}

}  // namespace
