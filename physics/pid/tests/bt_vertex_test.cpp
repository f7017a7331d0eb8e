// The primary vertex: the x-y fit and the z of a vertex against weighted
// least squares written in the test, the whole-event fit that drops the
// worst track, and the records of the event's primary vertices.
#include <cmath>

#include "dst/blk.hpp"
#include "mathlib/mathlib.hpp"
#include "physics/pid/tests/bt_fixture.hpp"

namespace {

using bttest::put_track;
using bttest::Track;

class BtVertex : public bttest::Bt {
 protected:
  // n straight tracks through v at spread azimuths, d0 errors sd0.
  // With miss set, track k misses v by (k odd: -, even: +) miss (k + 1).
  static void star(int n, const float* v, float sd0 = 0.002f, int first = 1, float miss = 0.0f) {
    for (int k = 0; k < n; ++k) {
      Track t;
      for (int i = 0; i < 3; ++i) t.x[i] = v[i];
      t.phi = 0.3f + 2.5f * k;
      const float m = (k % 2 ? -miss : miss) * (k + 1);
      t.x[0] += m * std::sin(t.phi);
      t.x[1] -= m * std::cos(t.phi);
      t.tanl = 0.1f * (k % 5) - 0.2f;
      t.sd0 = sd0 * (1 + 0.3f * (k % 3));
      put_track(first + k, t);
    }
  }
};

TEST_F(BtVertex, TransverseFitAndZAgainstWeightedLeastSquares) {
  // Straight tracks with errors on d0 only: the distance is linear in (x, y).
  const int n = 4;
  float hel[5 * n], cov[15 * n] = {}, chit[n];
  const float phi[n] = {0.1f, 1.2f, 2.5f, 4.0f}, d0[n] = {0.01f, -0.02f, 0.015f, 0.0f},
              sd[n] = {0.002f, 0.003f, 0.0025f, 0.004f}, tl[n] = {0.2f, -0.5f, 1.0f, 0.0f},
              z0[n] = {0.1f, 0.3f, -0.2f, 0.05f}, sz[n] = {0.01f, 0.02f, 0.015f, 0.03f};
  int irej[n] = {0, 0, 0, 0};
  double a[2][2] = {}, r[2] = {};
  for (int i = 0; i < n; ++i) {
    const float h[5] = {0.0f, phi[i], d0[i], tl[i], z0[i]};
    for (int k = 0; k < 5; ++k) hel[5 * i + k] = h[k];
    cov[15 * i + 5] = sd[i] * sd[i];
    cov[15 * i + 14] = sz[i] * sz[i];
    // r = -d0 - x sin + y cos = 0 weighted by 1/sd^2.
    const double g[2] = {-std::sin(phi[i]), std::cos(phi[i])}, w = 1 / (sd[i] * sd[i]);
    for (int p = 0; p < 2; ++p) {
      for (int q = 0; q < 2; ++q) a[p][q] += w * g[p] * g[q];
      r[p] += w * g[p] * d0[i];
    }
  }
  const double det = a[0][0] * a[1][1] - a[0][1] * a[1][0];
  const double xw = (a[1][1] * r[0] - a[0][1] * r[1]) / det, yw = (a[0][0] * r[1] - a[1][0] * r[0]) / det;
  float xyz[3] = {0, 0, 0}, vc[6] = {}, chi2 = 0;
  int ierr = 9, nused = 0;
  BTKAV2(n, hel, cov, irej, xyz, vc, chi2, chit, ierr, nused);
  EXPECT_EQ(ierr, 0);
  EXPECT_EQ(nused, 4);
  EXPECT_NEAR(xyz[0], xw, 1e-6);
  EXPECT_NEAR(xyz[1], yw, 1e-6);
  EXPECT_NEAR(vc[0], a[1][1] / det, 1e-9);
  EXPECT_NEAR(vc[2], a[0][0] / det, 1e-9);
  EXPECT_NEAR(vc[1], -a[0][1] / det, 1e-9);
  // z: the weighted mean of the tracks' z at their points nearest (x, y).
  double sw = 0, swz = 0;
  for (int i = 0; i < n; ++i) {
    if (i == 2) continue;
    const double s = xyz[0] * std::cos(phi[i]) + xyz[1] * std::sin(phi[i]);
    const double w = 1 / (sz[i] * sz[i] + s * s * 0);
    sw += w, swz += w * (z0[i] + s * tl[i]);
  }
  irej[2] = 1;
  BTZFND(n, hel, cov, irej, xyz, vc, chi2, chit, ierr, nused);
  EXPECT_EQ(ierr, 0);
  EXPECT_EQ(nused, 3);
  EXPECT_NEAR(xyz[2], swz / sw, 1e-5);
  EXPECT_NEAR(vc[5], 1 / sw, 1e-9);
  EXPECT_FLOAT_EQ(chit[2], 0.0f);
  // Fewer than two objects.
  int one[n] = {0, 1, 1, 1};
  BTKAV2(n, hel, cov, one, xyz, vc, chi2, chit, ierr, nused);
  EXPECT_EQ(ierr, 4);
}

TEST_F(BtVertex, WorstTrackOutBeamPseudoTracksKept) {
  const float v[3] = {0.02f, -0.01f, 0.5f};
  star(8, v);
  Track off;
  off.phi = 0.7f;
  off.x[0] = v[0] + 0.05f * std::sin(0.7f), off.x[1] = v[1] - 0.05f * std::cos(0.7f), off.x[2] = v[2];
  put_track(9, off);
  bttest::beam(0.02f, -0.01f, 0.0f, 0.01f, 0.001f, 1.0f);
  ASSERT_TRUE(BTEVSL());
  ASSERT_EQ(BTTRAK.I(bttk::kNTracks), 9);
  int nused = 0, nusedz = 0, itrk[200], itrkz[200], ierr = 9;
  float xyz[3], cov[6], chi[4], chit[200], chitz[200];
  BTBEAM(1, nused, itrk, nusedz, itrkz, xyz, cov, chi, chit, chitz, ierr);
  EXPECT_EQ(ierr, 0);
  ASSERT_EQ(nused, 10);  // eight tracks and the two pseudo-tracks
  EXPECT_EQ(itrk[8], 1001);
  EXPECT_EQ(itrk[9], 1002);
  for (int k = 0; k < nused; ++k) EXPECT_NE(itrk[k], 9);
  EXPECT_NEAR(xyz[0], v[0], 2e-4);
  EXPECT_NEAR(xyz[1], v[1], 1e-4);
  EXPECT_NEAR(xyz[2], v[2], 0.02);
  EXPECT_GT(nusedz, 2);
  // Without a beam spot the constrained fit aborts.
  bttest::no_beam();
  BTBEAM(1, nused, itrk, nusedz, itrkz, xyz, cov, chi, chit, chitz, ierr);
  EXPECT_EQ(ierr, -10);
  EXPECT_TRUE(has_message("BTBEAM", 2, 'E', " No beamspot info found - aborting!")) << out;
  // After 30 iterations the fit is accepted as it is: a cut nothing passes.
  bttest::beam(0.02f, -0.01f, 0.0f, 0.01f, 0.001f, 1.0f);
  BTFFDR.R(btdr::kPrcut) = -1.0f;
  BTBEAM(-1, nused, itrk, nusedz, itrkz, xyz, cov, chi, chit, chitz, ierr);
  EXPECT_EQ(ierr, -10);  // nine tracks: dropped to two before the 30th iteration
  star(40, v, 0.002f, 1);
  ASSERT_TRUE(BTEVSL());
  BTBEAM(-1, nused, itrk, nusedz, itrkz, xyz, cov, chi, chit, chitz, ierr);
  EXPECT_EQ(ierr, 0);
  EXPECT_EQ(nused, 40 - 30);
}

TEST_F(BtVertex, EventPrimaryVerticesAndStatus) {
  const float v[3] = {0.0f, 0.0f, 0.0f};
  bttest::beam(0.0f, 0.0f, 0.0f, 0.01f, 0.001f, 1.0f);
  BTFFDI.I(btdi::kRakmin) = 2;
  star(2, v);
  ASSERT_TRUE(BTEVSL());
  int ierr = 0;
  BTPRFD(ierr);
  EXPECT_EQ(ierr, -1);  // beam spot, the beam-constrained fit of four objects, no free fit
  EXPECT_EQ(BTPRII.I(btpi::kFreeXY), 0);
  EXPECT_EQ(BTPRII.I(btpi::kBeamXY), 4);
  EXPECT_EQ(BTPRII.I(btpi::kChosenXY), 4);
  EXPECT_FLOAT_EQ(BTPRIM.R(btpm::kFreeCov + 1), 0.01f * 0.01f);  // the beam spot stands in
  EXPECT_TRUE(has_message("BTPRFD", 7, 'W', "no jets in BTJET; cannot call BTVXTK or BTFPRI")) << out;
  // BTPRCH 3: the beam spot with empty lists; an unknown choice is an error.
  BTFFDI.I(btdi::kPrch) = 3;
  star(6, v, 0.002f, 1, 0.0005f);
  ASSERT_TRUE(BTEVSL());
  BTPRFD(ierr);
  EXPECT_EQ(ierr, 0);
  EXPECT_EQ(BTPRII.I(btpi::kChosenXY), 0);
  EXPECT_FLOAT_EQ(BTPRIM.R(btpm::kChosenCov + 3), 0.001f * 0.001f);
  BTFFDI.I(btdi::kPrch) = 7;
  BTPRFD(ierr);
  EXPECT_TRUE(has_message("BTPRFD", 1, 'E', "Illegal value for BTPRCH")) << out;
  // With jets, the per-track results and the compatible tracks.
  BTFFDI.I(btdi::kPrch) = 2;
  jet(1, {1, 3, 5}, 1, 0.2f, 0.1f);
  jet(2, {2, 4, 6}, -1, -0.2f, -0.1f);
  BTPRFD(ierr);
  EXPECT_EQ(ierr, 0);
  EXPECT_NE(BTPRIM.R(btpm::kD0Sig + 1), -999.0f);       // chosen d0 significance of track 1
  EXPECT_NE(BTPRIM.R(btpm::kD0Sig + 400 + 200 + 2), -999.0f);  // free-fit d0 of track 2
  EXPECT_FLOAT_EQ(BTPRIM.R(btpm::kD0Sig + 7), -999.0f);        // no track 7
  EXPECT_EQ(BTJETI.I(btji::kNPvTrk + 1), 3);
  EXPECT_EQ(BTJETI.I(btji::kPvTrkLong + 200 + 2), 4);
  BTVXCT.R(btc::kVxtk + 7) = 100.0f;  // a momentum nobody has
  BTVXTK();
  EXPECT_EQ(BTJETI.I(btji::kNPvTrk + 1), 0);
}

}  // namespace

namespace {

TEST_F(BtVertex, FitsOfAList) {
  const float v[3] = {0.1f, 0.05f, -0.3f};
  star(5, v);
  const int list[5] = {1, 2, 3, 4, 5};
  float x[3] = {0, 0, 0}, cov[6], chi[4] = {-7, -7, -7, -7}, chit[200], chitz[200];
  int n = 5, ierr = 9;
  BTFIT3(n, list, x, cov, chi, chit, ierr);
  EXPECT_EQ(ierr, 1);
  EXPECT_NEAR(x[0], v[0], 1e-4);
  EXPECT_NEAR(x[2], v[2], 1e-3);
  EXPECT_NEAR(chi[1], 1.0f, 1e-3);  // tracks exactly through the point
  x[0] = x[1] = x[2] = 0;
  BTFITT(n, list, x, cov, chi, chit, chitz, ierr);
  EXPECT_EQ(ierr, 0);
  EXPECT_NEAR(x[1], v[1], 1e-4);
  EXPECT_NEAR(x[2], v[2], 1e-3);
  n = 1;
  BTFIT3(n, list, x, cov, chi, chit, ierr);
  EXPECT_EQ(ierr, -1);
  EXPECT_TRUE(has_message("BTFIT3", 1, 'W', " NTRKS < 2; was =       1")) << out;
  n = 6;
  BTFITT(n, list, x, cov, chi, chit, chitz, ierr);
  EXPECT_TRUE(has_message("BTFITT", 2, 'W', " too few tracks...called for       6 when only        5 available")) << out;
  for (int bad : {-6, -3}) {
    n = bad;
    ierr = 9;
    BTFIT3(n, list, x, cov, chi, chit, ierr);
    EXPECT_EQ(ierr, -1) << bad;
  }
  EXPECT_TRUE(has_message("BTFIT3", 2, 'W', " too few tracks...called for      -6 when only        5 available")) << out;
  EXPECT_TRUE(has_message("BTFIT3", 1, 'W', " NTRKS < 2; was =      -3")) << out;
  // z failing: every track with no z information (zero variance).
  for (int t = 1; t <= 5; ++t) idtest::put("CTRK", t, {{"NHCJ", 100}}, {{"PHI0", 0.5 * t}, {"EM33", 1e-4}});
  chi[2] = chi[3] = -7;
  n = 5;
  BTFITT(n, list, x, cov, chi, chit, chitz, ierr);
  EXPECT_EQ(ierr, 1);
  EXPECT_FLOAT_EQ(chi[2], -7);
}

}  // namespace

namespace {

// The fit probabilities with their degrees of freedom, and none once the
// chi-square reaches 20 sqrt(ndf).
TEST_F(BtVertex, FitProbabilitiesAndTheirCut) {
  const float v[3] = {0.1f, 0.05f, -0.3f};
  const int list[5] = {1, 2, 3, 4, 5};
  float x[3], cov[6], chi[4], chit[200], chitz[200];
  int n = 5, ierr = 9;
  auto fit3 = [&](float miss) {
    star(5, v, 0.002f, 1, miss);
    x[0] = x[1] = x[2] = 0;
    BTFIT3(n, list, x, cov, chi, chit, ierr);
    EXPECT_EQ(ierr, 1) << miss;
    return chi[0];
  };
  const float c0 = fit3(0.001f);
  ASSERT_GT(c0, 1.0f);
  EXPECT_FLOAT_EQ(chi[1], PROB(chi[0], 7));
  const float cut = 20.0f * std::sqrt(7.0f);
  for (float f : {0.97f, 1.03f}) {
    const float c = fit3(0.001f * std::sqrt(f * cut / c0));
    ASSERT_EQ(c < cut, f < 1) << c;
    if (f < 1) EXPECT_GT(chi[1], 0.0f) << c;
    else EXPECT_EQ(chi[1], 0.0f) << c;
  }
  star(5, v, 0.002f, 1, 0.001f);
  x[0] = x[1] = x[2] = 0;
  BTFITT(n, list, x, cov, chi, chit, chitz, ierr);
  ASSERT_EQ(ierr, 0);
  ASSERT_GT(chi[0], 1.0f);
  EXPECT_FLOAT_EQ(chi[1], PROB(chi[0], 3));
  EXPECT_FLOAT_EQ(chi[3], PROB(chi[2], 4));
  // More than 200 tracks: the caller's count is cut to 200 (the fetch of
  // the track parameters then refuses an event of more than 200 tracks).
  star(201, v);
  int many[201];
  for (int k = 0; k < 201; ++k) many[k] = k + 1;
  n = 201;
  x[0] = x[1] = x[2] = 0;
  BTFIT3(n, many, x, cov, chi, chit, ierr);
  EXPECT_EQ(n, 200);
  EXPECT_EQ(ierr, -1);
  EXPECT_TRUE(has_message("BTFIT3", 3, 'W', "     201 More than 200 tracks at primary vertex")) << out;
  out.clear();
  n = 200;
  BTFITT(n, many, x, cov, chi, chit, chitz, ierr);
  EXPECT_EQ(out.find("More than"), std::string::npos) << out;
}

TEST_F(BtVertex, ZeroBeamSpreadIsReportedAndTheFitsGoOn) {
  const float v[3] = {0.0f, 0.0f, 0.0f};
  bttest::beam(0.0f, 0.0f, 0.0f, 0.0f, 0.001f, 1.0f);
  star(8, v, 0.002f, 1, 0.0005f);
  ASSERT_TRUE(BTEVSL());
  int ierr = 0;
  BTPRFD(ierr);
  EXPECT_TRUE(has_message("BTPRFD", 2, 'E', "Beamspot spread is zero! Fix it and try again")) << out;
  EXPECT_TRUE(has_message("BTBEAM", 6, 'E', " Beamspot width is zero - aborting!")) << out;
  EXPECT_EQ(ierr, -7 + 4 + 1);  // the free fit succeeds, the constrained one refuses
  EXPECT_GT(BTPRII.I(btpi::kFreeXY), 2);
}

}  // namespace

namespace {

TEST_F(BtVertex, BeamVertexWithoutListedTracksAndTheMovedSpot) {
  const float v[3] = {0.0f, 0.0f, 0.0f};
  bttest::beam(0.0f, 0.0f, 0.0f, 0.01f, 0.001f, 1.0f);
  star(8, v, 0.002f, 1, 0.0005f);
  ASSERT_TRUE(BTEVSL());
  const int excl[2] = {2, 5};
  int nused = 0, nusedz = 0, itrk[200], itrkz[200], ierr = 0;
  float xyz[3], cov[6];
  BTBEEX(2, excl, nused, itrk, nusedz, itrkz, xyz, cov, ierr);
  EXPECT_EQ(ierr, 0);
  ASSERT_EQ(nused, 8);  // six tracks and the two pseudo-tracks
  for (int k = 0; k < nused; ++k) EXPECT_TRUE(itrk[k] != 2 && itrk[k] != 5) << itrk[k];
  int iok = 0;
  BTTRCT(2, iok);
  EXPECT_EQ(iok, 1);  // put back
  std::vector<int> many(101, 1);
  BTBEEX(101, many.data(), nused, itrk, nusedz, itrkz, xyz, cov, ierr);
  EXPECT_EQ(nused, 0);
  EXPECT_FLOAT_EQ(cov[0], 0.01f * 0.01f);
}

}  // namespace

namespace {

TEST_F(BtVertex, ClearingLeavesNoWordOfAnEarlierEvent) {
  for (int w = 1; w <= 24411; ++w) BTVTXI.I(w) = 7;
  for (int w = 1; w <= 18780; ++w) BTVTXR.R(w) = 7.0f;
  BTCLVX();
  EXPECT_EQ(BTVTXI.I(btvi::kNvxtot), 0);
  EXPECT_EQ(BTVTXI.I(24411), 0);
  EXPECT_FLOAT_EQ(BTVTXR.R(btvr::kDl3d + 1), 0.0f);   // a 2-D two-track vertex leaves these
  EXPECT_FLOAT_EQ(BTVTXR.R(btvr::kDl3der + 30), 0.0f);
  EXPECT_FLOAT_EQ(BTVTXR.R(btvr::kSigvx + 1), 1.0e6f);
  EXPECT_FLOAT_EQ(BTVTXR.R(btvr::kSigvx + 6000), 1.0e6f);
  EXPECT_FLOAT_EQ(BTVTXR.R(18780), 0.0f);
}

}  // namespace

namespace {

// The tracks of a jet compatible with the primary vertex, at each cut: a
// track exactly at its momentum limits is kept, a silicon word counts when
// it is not 0 modulo 100000, and in three dimensions the vertex's Vzz (not
// Vyz) is held against the z limit.
TEST_F(BtVertex, CompatibleTracksAtEachCut) {
  const auto vxct = BTVXCT;
  const auto mode = BT2D3D.I(bt23::kMode), seph = BT2D3D.I(bt23::kSeph);
  BT2D3D.I(bt23::kSeph) = 0;
  Track t;
  t.pt = 2.0f, t.tanl = 0.3f, t.sih1 = 50000;
  put_track(1, t);
  QGFUNS();
  jet(1, {1}, 1, 0, 0);
  for (int k = 1; k <= 3; ++k) BTPRIM.R(btpm::kChosen + k) = 0.0f;
  qg::Blk b;
  b.fetch(qg::kCTRK, 1);
  const float px = b.R(QGCRPA.JCPX), py = b.R(QGCRPA.JCPY), pz = b.R(QGCRPA.JCPZ);
  const float pt = std::sqrt(px * px + py * py), p = std::sqrt(pt * pt + pz * pz);
  struct Case {
    const char* what;
    int word;
    float value;
    int mode;
    float vzz, vyz;
    int kept;
  } cases[] = {
      {"pt at its minimum", 5, pt, 1, 0, 0, 1},
      {"pt below", 5, std::nextafter(pt, 10.0f), 1, 0, 0, 0},
      {"p at its minimum", 8, p, 1, 0, 0, 1},
      {"p at its maximum", 6, p, 1, 0, 0, 1},
      {"one silicon word of 50000", 7, 1, 1, 0, 0, 1},
      {"two asked", 7, 2, 1, 0, 0, 0},
      {"Vzz above the z limit in 3-D", 10, 0.5f, 1, 1.0f, 0, 0},
      {"Vyz is not Vzz", 10, 0.5f, 1, 0.0f, 1.0f, 1},
      {"Vzz above it in 2-D", 10, 0.5f, 0, 1.0f, 0, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Every cut open, then the one of the case.
    const float open[10] = {100, 100, 100, 1000, 0, 1000, 0, 0, 100, 100};
    for (int w = 1; w <= 10; ++w) BTVXCT.R(w) = open[w - 1];
    BTVXCT.R(c.word) = c.value;
    BT2D3D.I(bt23::kMode) = c.mode;
    for (int k = 1; k <= 6; ++k) BTPRIM.R(btpm::kChosenCov + k) = 0.0f;
    BTPRIM.R(btpm::kChosenCov + 1) = BTPRIM.R(btpm::kChosenCov + 3) = 1e-6f;
    BTPRIM.R(btpm::kChosenCov + 5) = c.vyz;
    BTPRIM.R(btpm::kChosenCov + 6) = c.vzz;
    BTVXTK();
    EXPECT_EQ(BTJETI.I(btji::kNPvTrk + 1), c.kept);
  }
  BTVXCT = vxct;
  BT2D3D.I(bt23::kMode) = mode, BT2D3D.I(bt23::kSeph) = seph;
}

}  // namespace
