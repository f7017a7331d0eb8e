// Signed impact parameters and decay lengths against the tests' own
// geometry: straight tracks past a vertex, the constrained least squares of
// a decay length along an axis.
#include "physics/pid/btvx.hpp"
#include "physics/pid/tests/bt_fixture.hpp"

namespace {

using bttest::put_track;
using bttest::Track;

class BtGeometry : public bttest::Bt {
 protected:
  // Track 1 along y passing the vertex (0.3, 0, 0) at x offset dx; track 2
  // along the same line, for a jet of two tracks along +x.
  void past(float dx) {
    Track t;
    t.phi = 1.5707963f;
    t.tanl = 0.0f;
    t.x[0] = 0.3f + dx;
    t.sd0 = 0.003f;
    put_track(1, t);
    put_track(2, t);
  }
  const float x_[3] = {0.3f, 0.0f, 0.0f};
  const float v_[6] = {0.002f * 0.002f, 0, 0.001f * 0.001f, 0, 0, 0.01f};
};

TEST_F(BtGeometry, TransverseImpactParameterSignedByTheJet) {
  struct Case {
    float dx, jetx;
    float b;
  } cases[] = {{0.01f, 1, 0.01f}, {-0.01f, 1, -0.01f}, {0.01f, -1, -0.01f}};
  for (const Case& c : cases) {
    past(c.dx);
    BTJETI.I(btji::kNJets) = 0;
    jet(1, {1, 2}, c.jetx, 0.1f, 0);
    float b = 0, sb = 0;
    int ierr = 9;
    BTDSIG(1, x_, v_, 0, b, sb, ierr);
    EXPECT_EQ(ierr, 0);
    EXPECT_NEAR(b, c.b, 1e-5) << c.dx << " " << c.jetx;
    // The error: the track's d0 error and the vertex error across the track (x).
    EXPECT_NEAR(sb, std::sqrt(0.003 * 0.003 + 0.002 * 0.002), 2e-6);
  }
  // With the track in the fit its pull on the vertex is taken out: the vertex
  // x variance m becomes 1/(1/m - 1/s2), d0 grows by d0 m_u / s2.
  float b = 0, sb = 0;
  int ierr = 0;
  BTDSIG(1, x_, v_, 1, b, sb, ierr);
  const double m = 4e-6, s2 = 9e-6, mu = 1 / (1 / m - 1 / s2);
  EXPECT_NEAR(sb, std::sqrt(mu + s2), 2e-6);
  EXPECT_NEAR(b, -0.01 * (1 + mu / s2), 2e-5);  // the last case: jet along -x
  // A vertex error across the track above the track's own d0 error: the
  // track cannot have been in that fit.
  const float loose[6] = {1e-4f, 0, 1e-6f, 0, 0, 1e-4f};
  BTDSIG(1, x_, loose, 1, b, sb, ierr);
  EXPECT_EQ(ierr, -1);
  EXPECT_FLOAT_EQ(b, -999.0f);
}

TEST_F(BtGeometry, JetChoiceAndFailures) {
  past(0.01f);
  float b = 0, sb = 0;
  int ierr = 0;
  // No jet of more than one track: unsigned, status -1.
  BTDSIG(1, x_, v_, 0, b, sb, ierr);
  EXPECT_EQ(ierr, -1);
  EXPECT_NEAR(b, 0.01f, 1e-5);
  EXPECT_GT(sb, 0);
  // Own jet 1 (along -x, one track only counts as own) against best jet 2.
  jet(2, {2, 3}, 1, 0.5f, 0);
  BTJETI.I(btji::kJetOfTrack + 1) = 1;
  BTJETI.I(btji::kNJets) = 2;
  BTJETR.R(1) = -1;
  BTJETR.R(2) = 0.5f;
  BTDSIG(1, x_, v_, 0, b, sb, ierr);
  EXPECT_EQ(ierr, 1);
  EXPECT_NEAR(b, -0.01f, 1e-5);  // signed by its own jet
  // Through the point: moved d0 exactly 0 at the origin.
  past(-0.3f);
  const float o[3] = {0, 0, 0};
  BTDSIG(1, o, v_, 0, b, sb, ierr);
  EXPECT_EQ(ierr, -1);
  EXPECT_FLOAT_EQ(sb, -999.0f);
  // No unconstrained z: -2.
  BTTRAC.R(bttc::v55(1)) = -999.0f;
  BTZSIG(1, x_, v_, 0, b, sb, ierr);
  EXPECT_EQ(ierr, -2);
}

TEST_F(BtGeometry, LongitudinalImpactParameter) {
  Track t;
  t.phi = 0.0f;
  t.tanl = 0.5f;
  t.x[2] = 0.05f;
  put_track(1, t);
  put_track(2, t);
  // Unconstrained parameters: those of the DST.
  BTTRAC.R(bttc::kTanl + 1) = 0.5f;
  BTTRAC.R(bttc::kZ0 + 1) = 0.05f;
  BTTRAC.R(bttc::v44(1)) = 1e-6f;
  BTTRAC.R(bttc::v54(1)) = 0.0f;
  BTTRAC.R(bttc::v55(1)) = 1e-4f;
  const float x[3] = {0, 0.0f, 0.0f};
  const float v[6] = {1e-6f, 0, 1e-6f, 0, 0, 4e-4f};
  jet(1, {1, 2}, 1, 0, 2.0f);  // jet steeper than the track
  float bz = 0, sbz = 0;
  int ierr = 9;
  BTZSIG(1, x, v, 0, bz, sbz, ierr);
  EXPECT_EQ(ierr, 0);
  EXPECT_NEAR(bz, 0.05f, 1e-5);
  EXPECT_NEAR(sbz, std::sqrt(1e-4 + 4e-4), 1e-6);
  // 3-D: the distance of closest approach of the line, 0.05 cos(lambda).
  BT3SIG(1, x, v, 0, bz, sbz, ierr);
  EXPECT_GE(ierr, 0);
  EXPECT_NEAR(std::fabs(bz), 0.05 / std::sqrt(1.25), 1e-4);
  EXPECT_GT(sbz, 0);
}

// The decay length along the axis as the least squares of d - L j with the
// inverse of C as weight, written out in the test.
double lsq_length(int n, const double* d, const double* j, const double c[3][3], double& err) {
  double inv[3][3];
  if (n == 2) {
    const double det = c[0][0] * c[1][1] - c[0][1] * c[1][0];
    inv[0][0] = c[1][1] / det, inv[1][1] = c[0][0] / det, inv[0][1] = inv[1][0] = -c[0][1] / det;
  } else {
    const double det = c[0][0] * (c[1][1] * c[2][2] - c[1][2] * c[2][1]) -
                       c[0][1] * (c[1][0] * c[2][2] - c[1][2] * c[2][0]) +
                       c[0][2] * (c[1][0] * c[2][1] - c[1][1] * c[2][0]);
    for (int i = 0; i < 3; ++i)
      for (int k = 0; k < 3; ++k) {
        const int a = (k + 1) % 3, b = (k + 2) % 3, p = (i + 1) % 3, q = (i + 2) % 3;
        inv[i][k] = (c[a][p] * c[b][q] - c[a][q] * c[b][p]) / det;
      }
  }
  double jwj = 0, jwd = 0;
  for (int i = 0; i < n; ++i)
    for (int k = 0; k < n; ++k) jwj += j[i] * inv[i][k] * j[k], jwd += j[i] * inv[i][k] * d[k];
  err = 1 / std::sqrt(jwj);
  return jwd / jwj;
}

TEST_F(BtGeometry, DecayLengthsAgainstTheConstrainedLeastSquares) {
  const float xp[3] = {0.01f, -0.02f, 0.1f}, xs[3] = {0.31f, 0.12f, 0.35f};
  const float vp[6] = {1e-4f, 2e-5f, 2e-4f, 1e-5f, 0, 3e-4f}, vs[6] = {4e-4f, -1e-4f, 3e-4f, 0, 5e-5f, 6e-4f};
  const float axis[3] = {2.0f, 0.9f, 0.8f};
  double c[3][3];
  const int ix[3][3] = {{0, 1, 3}, {1, 2, 4}, {3, 4, 5}};
  for (int i = 0; i < 3; ++i)
    for (int k = 0; k < 3; ++k) c[i][k] = double(vp[ix[i][k]]) + vs[ix[i][k]];
  const double d[3] = {0.3, 0.14, 0.25};
  const double a2 = std::hypot(2.0, 0.9), a3 = std::sqrt(4 + 0.81 + 0.64);
  const double j2[2] = {2 / a2, 0.9 / a2}, j3[3] = {2 / a3, 0.9 / a3, 0.8 / a3};
  double e2 = 0, e3 = 0;
  const double l2 = lsq_length(2, d, j2, c, e2), l3 = lsq_length(3, d, j3, c, e3);
  float dl = 0, err = 0, chioff = 0;
  int ierr = 9;
  BTDECL(xp, xs, vp, vs, axis, dl, err, chioff, ierr);
  EXPECT_EQ(ierr, 0);
  EXPECT_NEAR(dl, l2, 1e-5);
  EXPECT_NEAR(err, e2, 1e-6);
  BTDEC3(xp, xs, vp, vs, axis, dl, err, chioff, ierr);
  EXPECT_EQ(ierr, 0);
  EXPECT_NEAR(dl, l3, 1e-5);
  EXPECT_NEAR(err, e3, 1e-6);
  const float back[3] = {-2.0f, -0.9f, -0.8f};
  BTDECL(xp, xs, vp, vs, back, dl, err, chioff, ierr);
  EXPECT_NEAR(dl, -l2, 1e-5);
  const float zero[6] = {};
  BTDECL(xp, xs, zero, zero, axis, dl, err, chioff, ierr);
  EXPECT_EQ(ierr, 1);
  EXPECT_TRUE(has_message("BTDECL", 1, 'W', " Combined vertex covariance determinant is negative")) << out;
}

TEST_F(BtGeometry, DecayLengthBetweenTwoPoints) {
  const float xp[2] = {0, 0}, xd[2] = {0.3f, 0.4f}, vp[3] = {1e-4f, 0, 1e-4f}, vd[3] = {3e-4f, 0, 3e-4f};
  const float ahead[2] = {1, 1}, behind[2] = {-1, -1};
  float dl, err, phi, perr;
  int ierr = 9;
  BTDLEN(xp, xd, vp, vd, ahead, dl, err, phi, perr, ierr);
  EXPECT_EQ(ierr, 0);
  EXPECT_NEAR(dl, 0.5f, 1e-6);
  EXPECT_NEAR(err, 0.02f, 1e-6);
  EXPECT_NEAR(phi, std::atan2(0.4, 0.3), 1e-6);
  EXPECT_NEAR(perr, 0.02 / 0.5, 1e-6);
  BTDLEN(xp, xd, vp, vd, behind, dl, err, phi, perr, ierr);
  EXPECT_NEAR(dl, -0.5f, 1e-6);
  BTDLEN(xp, xp, vp, vd, ahead, dl, err, phi, perr, ierr);
  EXPECT_EQ(ierr, 3);
  EXPECT_FLOAT_EQ(dl, -999.0f);
  EXPECT_FLOAT_EQ(perr, -999.0f);
  EXPECT_TRUE(has_message("BTDLEN", 3, 'W', " Production and decay points are the same")) << out;
}

TEST_F(BtGeometry, ForwardMultiplicityCountsBothSigns) {
  // Tracks along y at x offsets from the chosen vertex at the origin, one jet
  // along +x: +0.05 and +0.1 positive, -0.05 negative, +0.5 too far, 0.001 too small.
  const float dx[5] = {0.05f, 0.1f, -0.05f, 0.5f, 0.001f};
  BTTRAK.I(bttk::kNTracks) = 5;
  for (int n = 1; n <= 5; ++n) {
    Track t;
    t.phi = 1.5707963f;
    t.x[0] = dx[n - 1];
    t.sd0 = 0.002f;
    put_track(n, t);
    BTTRAK.I(bttk::kTracks + n) = n;
  }
  jet(1, {1, 2, 3, 4, 5}, 1, 0, 0);
  for (int k = 1; k <= 3; ++k) BTPRIM.R(btpm::kChosen + k) = 0;
  const float v[6] = {1e-6f, 0, 1e-6f, 0, 0, 1e-4f};
  for (int k = 1; k <= 6; ++k) BTPRIM.R(btpm::kChosenCov + k) = v[k - 1];
  BTPRII.I(btpi::kChosenXY) = 0;
  int npos = 0, nneg = 0;
  BTFMUL(BTPRIM.rat(btpm::kChosen + 1), v, 0, nullptr, npos, nneg);
  EXPECT_EQ(npos, 2);
  EXPECT_EQ(nneg, 1);
  const int excl[1] = {2};
  BTFMUL(BTPRIM.rat(btpm::kChosen + 1), v, 1, excl, npos, nneg);
  EXPECT_EQ(npos, 1);
  EXPECT_FALSE(printed("primary vertex on input different"));
  // Both limits are strict: a track exactly at the significance limit, or
  // exactly at the impact-parameter limit, is not counted.
  const auto fmur = BTFMUR;
  float b1 = 0, sb1 = 0, b2 = 0, sb2 = 0;
  int ierr = 0;
  BTDSIG(1, BTPRIM.rat(btpm::kChosen + 1), v, 0, b1, sb1, ierr);
  BTDSIG(2, BTPRIM.rat(btpm::kChosen + 1), v, 0, b2, sb2, ierr);
  BTFMUR.R(btc::kFmult + 1) = b1 / sb1;  // track 1 at the limit, track 2 above it
  BTFMUL(BTPRIM.rat(btpm::kChosen + 1), v, 0, nullptr, npos, nneg);
  EXPECT_EQ(npos, 1);
  BTFMUR = fmur;
  BTFMUR.R(btc::kFmult + 2) = std::fabs(b2);  // track 2 at the limit, track 1 below it
  BTFMUL(BTPRIM.rat(btpm::kChosen + 1), v, 0, nullptr, npos, nneg);
  EXPECT_EQ(npos, 1);
  BTFMUR = fmur;
}

TEST_F(BtGeometry, DistanceBetweenTheSecondaryVerticesOfTwoJets) {
  using namespace bt::vx;
  struct Case {
    const char* what;
    float jet2[2];
    float x1[2], x2[2];
    int vertices2;  // secondary vertices of jet 2
    float dist;
    int ierr;
  };
  // Jet 1 along +x; the first vertex of jet 1 is record 1, of jet 2 record 3.
  const Case cases[] = {
      {"both ahead of their jets", {-1, 0}, {0.5f, 0.1f}, {-0.3f, 0.1f}, 1, 0.8f, 0},
      {"both behind", {-1, 0}, {-0.5f, 0}, {0.3f, 0}, 1, -0.8f, 0},
      {"projected on jet 1", {-1, 0}, {0.6f, 0.8f}, {0, 0}, 1, 0.6f, 0},
      {"jet 2 at 60 degrees: opposite sides", {0.5f, 0.866f}, {0.5f, 0}, {-0.5f, 0}, 1, -99.0f, 1},
      {"jet 2 without a vertex", {-1, 0}, {0.5f, 0.1f}, {-0.3f, 0.1f}, 0, -99.0f, 1},
  };
  for (const Case& c : cases) {
    jet(1, {1, 2}, 10, 0, 1);
    jet(2, {3, 4}, c.jet2[0], c.jet2[1], 1);
    nvxjet(1) = 2, ifvxjt(1) = 1;
    nvxjet(2) = c.vertices2, ifvxjt(2) = c.vertices2 ? 3 : 0;
    xvx(1)[0] = c.x1[0], xvx(1)[1] = c.x1[1];
    xvx(2)[0] = 7, xvx(2)[1] = 7;  // the second vertex of jet 1 takes no part
    xvx(3)[0] = c.x2[0], xvx(3)[1] = c.x2[1];
    float dist = 0;
    int ierr = -5;
    BTDPFD(dist, ierr);
    EXPECT_NEAR(dist, c.dist, 1e-5) << c.what;
    EXPECT_EQ(ierr, c.ierr) << c.what;
  }
  // One jet only.
  BTJETI.I(btji::kNJets) = 1;
  nvxjet(2) = 1, ifvxjt(2) = 3;
  float dist = 0;
  int ierr = 0;
  BTDPFD(dist, ierr);
  EXPECT_EQ(dist, -99.0f);
  EXPECT_EQ(ierr, 1);
}

}  // namespace
