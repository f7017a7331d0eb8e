// The DX processor: run set-up, calibration structure, truncated mean with
// its selection, weights, and the charge corrections against their formulas.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numeric>
#include <string>

#include "fortran/hollerith.hpp"
#include "fortran/intrinsics.hpp"
#include "hbook/hbook.hpp"
#include "tracking/central/dx/tests/dx_fixture.hpp"
#include "tracking/jet/cj/cj.hpp"
#include "tracking/jet/jc/jc.hpp"

namespace {

using xtavo_test::book;

using dxt::DxTest;
using dxt::lq;
using dxt::nd;

TEST_F(DxTest, SourcesFromCardsAndFlags) {
  struct Case {
    const char *use1, *use2;
    int cdc4, cdc6;
    int ct, cf;
    const char* message;
  } cases[] = {
      {"CT", "", 0, 0, 1, 0, nullptr},
      {"CT", "CF", 0, 0, 1, 1, nullptr},
      {"CT", "XX", 0, 1, 0, 1, "Unknown processor requested on DXUSE card."},
      {"", "", 1, 1, 1, 1, nullptr},
      {"", "", 0, 0, 1, 0, "No information found at processor flags. Default used."},
  };
  for (const Case& c : cases) {
    out.clear();
    DXFFRD.I(dx::kUse) = *c.use1 ? fortran::hollerith(c.use1) : 0;
    DXFFRD.I(dx::kUse + 1) = *c.use2 ? fortran::hollerith(c.use2) : 0;
    IQ(RCLINK.I(lk::kCDC) + 4) = c.cdc4;
    IQ(RCLINK.I(lk::kCDC) + 6) = c.cdc6;
    DXSETR();
    EXPECT_EQ(DXFFRD.I(dx::kUseCT), c.ct) << c.use1 << c.use2;
    EXPECT_EQ(DXFFRD.I(dx::kUseCF), c.cf) << c.use1 << c.use2;
    if (c.message) {
      EXPECT_EQ(count_lines(c.message), 1) << c.message;
    } else {
      EXPECT_FALSE(printed("DXSETR")) << out;
    }
  }
  // The job's steering reaches DXC under CDC.
  const int dxc = lq(RCLINK.I(lk::kCDC), 5);
  ASSERT_GT(dxc, 0);
  EXPECT_EQ(IQ(dxc + 8), -2);
  EXPECT_FLOAT_EQ(Q(dxc + 21), 0.2f);
}

TEST_F(DxTest, SimulatedRunsGetTheDefaultsOfTheirExperiment) {
  struct Case {
    int exp, e;
    float gn1, gn31;
  } cases[] = {{1003, 3, 0.477403f, 0.03075f}, {1012, 8, 0.472726f, 0.03f}};
  for (const Case& c : cases) {
    int32_t l = lq(RCLINK.I(lk::kDAC), 21);
    if (l > 0) MZDROP(GCBANK.I(gcbank::IXSTOR), l, " ");
    CRO.I(cro::kExperiment) = c.exp;
    out.clear();
    DXSETR();
    DXCALR();
    EXPECT_EQ(DXFFRD.I(dx::kSelected), 1);
    EXPECT_EQ(count_lines("DX calibration structure created."), 1) << out;
    EXPECT_EQ(count_lines("Use dE/dx Monte Carlo constants for experiment  " + std::to_string(c.e)), 1) << out;
    ASSERT_EQ(DXDSSL(), 0);
    EXPECT_EQ(IQ(DXLICO.I(dx::kDXCT) + 3), 10 * c.e + 6);
    EXPECT_EQ(IQ(DXLICO.I(dx::kDXCT) + 4), 443905);
    EXPECT_FLOAT_EQ(dx::con(dx::kDXGN, 1), c.gn1);
    EXPECT_FLOAT_EQ(dx::con(dx::kDXGN, 31), c.gn31);
    EXPECT_FLOAT_EQ(dx::con(dx::kDXAG, 45), -0.640974f);
  }
  // The next run keeps it; with DXMCDROP it is built again.
  out.clear();
  DXSETR();
  DXCALR();
  EXPECT_FALSE(printed("created")) << out;
  DXFFRD.I(dx::kMcDrop) = 1;
  DXFFRD.I(dx::kFirst) = 0;  // an event has been processed
  DXSETR();
  DXCALR();
  EXPECT_EQ(count_lines("(old) MC calibration structure dropped."), 1);
  EXPECT_EQ(count_lines("DX calibration structure filled with defaults."), 1);
}

TEST_F(DxTest, CardDefaults) {
  // Wires 1-159; the x-y and z marks skipped for simulated data only in x-y;
  // digit quality bit 21 rejected; weights with the momentum error, signed.
  const int steer[20] = {1, 159, 0, 0, 0, 0, 1, -2, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0};
  const float cuts[4] = {0.2f, 1.0f, 1.0f, 1.0f};
  for (int k = 1; k <= 20; ++k) {
    EXPECT_EQ(dx::steer(k), steer[k - 1]) << "DXSTEER " << k;
    EXPECT_EQ(dx::cut(k), k <= 4 ? cuts[k - 1] : 0.0f) << "DXCUTS " << k;
  }
}

// Every word of the simulation defaults, for each experiment.
TEST_F(DxTest, SimulationDefaultsOfEveryExperiment) {
  // DXGN words 1-7, 11, 31, 32, 35 by experiment 1-8.
  const float table[8][11] = {
      {0.512603f, 10.30929f, 2.145572f, 0.201099f, 1.0f, 1.042476f, 0.16319f, 0.04663f, 0.031f, 0.45f, 0.000047f},
      {0.513828f, 10.2989f, 2.153842f, 0.197734f, 1.0f, 1.031262f, 0.142741f, 0.04663f, 0.0295f, 0.45f, 0.000047f},
      {0.477403f, 11.25038f, 2.260745f, 0.213653f, 1.0f, 1.138062f, 0.417982f, 0.03924f, 0.03075f, 0.45f, 0.000047f},
      {0.48204f, 11.43858f, 2.267149f, 0.162554f, 1.0f, 1.159799f, 0.460057f, 0.03924f, 0.03075f, 0.45f, 0.000037f},
      {0.46892f, 11.80208f, 2.24009f, 0.176815f, 1.0f, 1.181413f, 0.470674f, 0.03924f, 0.0285f, 0.47f, 0.000037f},
      {0.46892f, 11.80208f, 2.24009f, 0.176815f, 1.0f, 1.181413f, 0.470674f, 0.03924f, 0.0285f, 0.47f, 0.000037f},
      {0.472726f, 11.62683f, 2.262988f, 0.159558f, 1.0f, 1.171145f, 0.46092f, 0.03924f, 0.03f, 0.47f, 0.000037f},
      {0.472726f, 11.62683f, 2.262988f, 0.159558f, 1.0f, 1.171145f, 0.46092f, 0.03924f, 0.03f, 0.47f, 0.000037f},
  };
  const int words[11] = {1, 2, 3, 4, 5, 6, 7, 11, 31, 32, 35};
  // The words common to all: 21-27, 33, 34, 36-41; the angle terms 41-45.
  const std::pair<int, float> fixed[] = {{21, 0.0f},  {22, 0.7f},   {23, 6.6469f}, {24, 1.8222f}, {25, 0.99222f},
                                         {26, 0.00005031f}, {27, -1.85f}, {33, 0.02567f}, {34, 0.483f}, {36, 0.32f},
                                         {37, 0.2f},  {38, 0.73f},  {39, 1.0f},    {40, 1.0f},    {41, 0.349f}};
  const float angle[5] = {-0.02613f, 0.274783f, -0.936961f, 1.302153f, -0.640974f};
  for (int e = 1; e <= 8; ++e) {
    SCOPED_TRACE(e);
    int32_t l = lq(RCLINK.I(lk::kDAC), 21);
    if (l > 0) MZDROP(GCBANK.I(gcbank::IXSTOR), l, " ");
    CRO.I(cro::kExperiment) = 1000 + e;
    DXSETR();
    DXCALR();
    ASSERT_EQ(DXDSSL(), 0);
    const int32_t head[4] = {980430, 105600, 10 * e + 6, 443905};
    for (int k = 0; k < 4; ++k) EXPECT_EQ(IQ(DXLICO.I(dx::kDXCT) + 1 + k), head[k]) << "DXCT word " << k + 1;
    for (int k = 0; k < 11; ++k) EXPECT_FLOAT_EQ(dx::con(dx::kDXGN, words[k]), table[e - 1][k]) << "DXGN word " << words[k];
    for (const auto& [w, v] : fixed) EXPECT_FLOAT_EQ(dx::con(dx::kDXGN, w), v) << "DXGN word " << w;
    for (int k = 0; k < 5; ++k) EXPECT_FLOAT_EQ(dx::con(dx::kDXAG, 41 + k), angle[k]) << "DXAG word " << 41 + k;
    for (int w : {8, 9, 10, 12, 18, 28, 42, 50}) EXPECT_EQ(dx::con(dx::kDXGN, w), 0.0f) << "DXGN word " << w;
  }
}

TEST_F(DxTest, RealRunWithoutRecordIsSkippedForThatRunOnly) {
  DXSETR();
  DXCALR();
  EXPECT_EQ(count_lines("NO calibration structure read in. DX aborts."), 1);
  EXPECT_EQ(DXFFRD.I(dx::kSelected), 0);
  event({line_track({10, 11, 12, 13})});
  DXBAT();
  EXPECT_LE(ctde(1), 0);
  // The next run, with a structure, measures again.
  run();
  event({line_track({10, 11, 12, 13})});
  DXBAT();
  EXPECT_GT(ctde(1), 0);
}

// Ten hits: the mean of the seven smallest charges, their positions in
// CTDH, raw and corrected charges and hit codes in the other sub-banks.
TEST_F(DxTest, TruncatedMeanOfTenHits) {
  run();
  const std::vector<float> q = {31, 7, 19, 12, 55, 9, 14, 8, 23, 11};
  event({line_track(q)});
  DXBAT();
  const int de = ctde(1);
  ASSERT_GT(de, 0);
  std::vector<float> s = q;
  std::sort(s.begin(), s.end());
  EXPECT_FLOAT_EQ(Q(de + 1), std::accumulate(s.begin(), s.begin() + 7, 0.0f) / 7);
  EXPECT_FLOAT_EQ(Q(de + 3), 10.0f);
  EXPECT_GT(Q(de + 2), 0.0f);
  EXPECT_EQ(IQ(de + 9), 990101);
  EXPECT_EQ(IQ(de + 11), 57);
  EXPECT_EQ(IQ(de + 13), 57 << 24);
  const int dh = lq(de, 1), dc = lq(de, 2), dd = lq(de, 4);
  ASSERT_EQ(nd(dh), 7);
  for (int k = 1; k < 7; ++k) EXPECT_LE(q[IQ(dh + k) - 1], q[IQ(dh + k + 1) - 1]);
  EXPECT_EQ(nd(dc), 10);
  EXPECT_FLOAT_EQ(Q(dc + 5), 55.0f);
  EXPECT_EQ(IQ(dd + 1), 2010001);

  // A second pass keeps the first result.
  out.clear();
  const float first = Q(de + 1);
  DXBAT();
  EXPECT_EQ(count_lines("dE/dx data already exists. DX aborts."), 1);
  EXPECT_FLOAT_EQ(Q(ctde(1) + 1), first);
}

TEST_F(DxTest, TracksWithTooFewHitsOrAbandoned) {
  run();
  dxt::Track two = line_track({10, 12}), dead = line_track({10, 12, 14, 16});
  dead.fit = ctts::kFailed;
  // Hits dropped in x-y by the fit are left out on real data only when asked.
  dxt::Track marked = line_track({10, 12, 14, 16});
  for (int k = 0; k < 2; ++k) marked.hits[k].marks = 100000000;
  DXFFRD.I(dx::kSteer + 2) = 1;
  event({two, dead, marked});
  DXBAT();
  for (int k : {1, 3}) {
    const int de = ctde(k);
    ASSERT_GT(de, 0) << k;
    EXPECT_EQ(Q(de + 1), 0.0f);
    EXPECT_EQ(IQ(de + 9), 990101);
    EXPECT_LE(lq(de, 1), 0);
  }
  EXPECT_LE(ctde(2), 0);
}

// The geometric cuts at their edges, one hit at a time among three good
// ones of sector 1: the anode plane (C1 = 0.2), the inner radius 24.5 + C3
// and the outer radius 183.4 - C4 along the boundary planes.
TEST_F(DxTest, GeometricCutsAtTheirEdges) {
  const double ph = 7.5 * fortran::pi<double> / 180, c = std::cos(ph), sn = std::sin(ph);
  // (u, v) of the hit in the sector's centre frame; the outer case puts the
  // upper plane's projection u cos 7.5 + v sin 7.5 at 182.35 or 182.45.
  const double v_out = 1.5, u_keep = (182.35 - v_out * sn) / c, u_drop = (182.45 - v_out * sn) / c;
  struct Case {
    double u, v;
    bool kept;
  } const cases[] = {{60, 0.19, false}, {60, 0.21, true}, {60, -0.19, false}, {25.49, 1.0, false},
                     {25.51, 1.0, true}, {u_keep, v_out, true}, {u_drop, v_out, false}};
  for (const Case& k : cases) {
    SCOPED_TRACE(testing::Message() << k.u << " " << k.v);
    std::vector<float> xyz;
    std::vector<int32_t> codes, sectors(4, 1), out(4);
    for (int i = 0; i < 4; ++i) {
      const double u = i == 3 ? k.u : 80.0 + 10 * i, v = i == 3 ? k.v : 2.0;
      xyz.insert(xyz.end(), {static_cast<float>(u * c - v * sn), static_cast<float>(u * sn + v * c), 0.0f});
      codes.push_back(2010001 + i);
    }
    int n = 0;
    DXWIN(codes.data(), sectors.data(), xyz.data(), 4, out.data(), n);
    EXPECT_EQ(n, k.kept ? 4 : 3);
  }
}

TEST_F(DxTest, QualityFieldAndBitsOfTheDigits) {
  // The 2-bit field at bits 18-19 against DXSTEER 5; bit 20 with DXSTEER 6.
  struct Case {
    uint32_t q;
    int steer5, steer6;
    bool kept;
  } const cases[] = {{1u << 17, 0, 0, false}, {1u << 17, 1, 0, true}, {2u << 17, 1, 0, false},
                     {1u << 19, 0, 0, true},  {1u << 19, 0, 1, false}, {1u << 16, 0, 1, true}};
  for (const Case& k : cases) {
    SCOPED_TRACE(k.q);
    DXFFRD.I(dx::kSteer + 4) = k.steer5, DXFFRD.I(dx::kSteer + 5) = k.steer6;
    int32_t code = 2010001, q = static_cast<int32_t>(k.q), sector = 1, wire = 10, out = 0;
    int n = 0;
    DXQFC(&code, &q, &sector, &wire, 1, &out, n);
    EXPECT_EQ(n, k.kept ? 1 : 0);
  }
  DXFFRD.I(dx::kSteer + 4) = 0, DXFFRD.I(dx::kSteer + 5) = 0;
}

TEST_F(DxTest, HitCountFactorAndErrorOfTheMean) {
  const float par[3] = {0.99222f, 0.00005031f, -1.85f};
  EXPECT_FLOAT_EQ(DXNHIT(50, 0.79f, par), 0.99222f + 0.00005031f * 50 - std::pow(50.0f, -1.85f));
  EXPECT_EQ(DXNHIT(50, 0.8f, par), 1.0f);
  EXPECT_EQ(DXNHIT(50, -0.8f, par), 1.0f);
  // The error: resolution L, the angle term W with its cap of 250, the
  // tan-lambda variance scaled beyond |cos theta| = w38 by w39 or w40 (CV
  // stereo hits: word 5 of 101 or more).
  run();
  calibration();
  const int gn = DXLICO.I(dx::kDXGN);
  Q(gn + 35) = 0.001f, Q(gn + 36) = 0.3f, Q(gn + 37) = 0.5f, Q(gn + 38) = 0.6f, Q(gn + 39) = 2.0f,
      Q(gn + 40) = 3.0f, Q(gn + 42) = 0.25f;
  auto w = [&](int k) { return static_cast<double>(Q(gn + k)); };
  struct Case {
    float dedx, costh;
    int n, cv;
  } const cases[] = {{10.0f, 0.5f, 80, 0}, {10.0f, 0.7f, 80, 100}, {10.0f, 0.7f, 80, 101}, {300.0f, 0.5f, 120, 0}};
  for (const Case& k : cases) {
    SCOPED_TRACE(testing::Message() << k.dedx << " " << k.costh << " " << k.cv);
    const double s = std::sqrt(1 - double(k.costh) * k.costh), occ = 4.0, vt = 1e-4;
    double l = (w(35) * occ + 1) * w(31) * k.dedx * std::pow(159.0 / k.n, w(32));
    l *= std::max(w(37), std::pow(s, w(36)));
    const double f = std::abs(k.costh) <= w(38) ? 1.0 : k.cv >= 101 ? w(40) : w(39);
    const double ww = k.costh * w(42) / s + k.costh * std::min(k.dedx / s, 250.0);
    const double want = std::sqrt(l * l + s * s * ww * ww * f * vt);
    EXPECT_NEAR(DXDDED(k.dedx, k.n, static_cast<float>(occ), k.costh, static_cast<float>(vt), k.cv), want, 1e-5 * want);
  }
}

TEST_F(DxTest, HitSelectionCuts) {
  run();
  // Ten good hits, then one 0.1 cm from the anode plane, one at u = 25 cm,
  // one with quality bit 21 and one on wire 160.
  dxt::Track t = line_track(std::vector<float>(14, 10.0f));
  const double ph = 7.5 * fortran::pi<double> / 180;
  t.hits[10].x = static_cast<float>(60 * std::cos(ph) - 0.1 * std::sin(ph));
  t.hits[10].y = static_cast<float>(60 * std::sin(ph) + 0.1 * std::cos(ph));
  t.hits[11].x = static_cast<float>(25 * std::cos(ph) - std::sin(ph));
  t.hits[11].y = static_cast<float>(25 * std::sin(ph) + std::cos(ph));
  t.hits[12].quality = 1 << 20;
  t.hits[13].wire = 160;
  event({t});
  DXBAT();
  ASSERT_GT(ctde(1), 0);
  EXPECT_FLOAT_EQ(Q(ctde(1) + 3), 10.0f);

  // Near a sector boundary: kept inside a run of its own sector, dropped
  // where the sector changes.
  std::vector<int32_t> codes(5), sectors = {2, 2, 2, 3, 3}, out5(5);
  std::vector<float> xyz;
  for (int k = 0; k < 5; ++k) {
    const double phi = (k == 1 || k == 2 ? 15.0 : k < 3 ? 20.0 : 40.0) * fortran::pi<double> / 180;
    const double r = 60 + 5 * k, v = k == 1 || k == 2 ? 0.5 : 0.0;
    xyz.insert(xyz.end(), {static_cast<float>(r * std::cos(phi) - v * std::sin(phi)),
                           static_cast<float>(r * std::sin(phi) + v * std::cos(phi)), 0.0f});
    codes[k] = 2000000 + k;
  }
  sectors[2] = 2, sectors[3] = 3;
  // Hit 3 (index 2) lies near the lower plane of sector 2 with a sector-3 hit after it.
  int n = 0;
  DXWIN(codes.data(), sectors.data(), xyz.data(), 5, out5.data(), n);
  std::vector<int32_t> kept(out5.begin(), out5.begin() + n);
  EXPECT_EQ(kept, (std::vector<int32_t>{2000000, 2000001, 2000003, 2000004}));
}

// The digit words of hit codes, and the track's direction at its hits.
TEST_F(DxTest, HitWordsAndTrackDirection) {
  dxt::Track t = line_track({17, 23});
  t.tanl = 0.5f, t.kappa = 1e-8f;  // practically straight
  t.hits[0].time = 12.34f, t.hits[0].quality = 3 << 17;
  t.hits[1].time = 0.5f, t.hits[1].wire = 77;
  // A hit of sector 2 on the same line: 15 degrees off its sector's centre.
  dxt::Hit other = t.hits[1];
  other.sector = 2, other.wire = 5, other.charge = 41;
  t.hits.push_back(other);
  event({t});
  const std::vector<int32_t> codes = {2010001, 2010002, 2020001, 2020009};
  const int n = static_cast<int>(codes.size());
  std::vector<int32_t> qual(n, -1), sec(n, -1), wire(n, -1);
  std::vector<float> q(n, -1), time(n, -1);
  DXGDQF(codes.data(), qual.data(), n);
  DXGDSW(codes.data(), sec.data(), wire.data(), n);
  DXGDC(codes.data(), q.data(), n);
  DXGDTI(codes.data(), time.data(), n);
  // The last code names a digit the sector does not have: zeros.
  EXPECT_EQ(qual, (std::vector<int32_t>{3 << 17, 0, 0, 0}));
  EXPECT_EQ(sec, (std::vector<int32_t>{1, 1, 2, 2}));
  EXPECT_EQ(wire, (std::vector<int32_t>{10, 77, 5, 0}));
  EXPECT_EQ(q, (std::vector<float>{17, 23, 41, 0}));
  EXPECT_FLOAT_EQ(time[0], 12.34f);
  EXPECT_FLOAT_EQ(time[1], 0.5f);
  EXPECT_EQ(time[3], 0.0f);

  // No drift angle: DS is the cosine to the sector centre.
  for (int s = 1; s <= 24; ++s) {
    const double ph = ((s - 1) * 15 + 7.5) * fortran::pi<double> / 180;
    DXCONS.R(s) = static_cast<float>(std::cos(ph)), DXCONS.R(s + 24) = static_cast<float>(std::sin(ph));
  }
  DXCONS.R(49) = 1.0f;
  std::vector<float> xyz;
  for (const dxt::Hit& h : t.hits) xyz.insert(xyz.end(), {h.x, h.y, h.z});
  std::vector<float> swim(7 * 3), ds(3, -1), ang(3, -1);
  float costh = -1;
  DXCDS(1, codes.data(), xyz.data(), swim.data(), 3, ds.data(), ang.data(), costh);
  EXPECT_NEAR(costh, 0.5 / std::sqrt(1.25), 1e-4);
  EXPECT_NEAR(ds[0], 1.0, 1e-4);
  EXPECT_EQ(ang[0], 0.0f);  // below 0.001: none
  EXPECT_NEAR(ds[2], std::cos(15 * fortran::pi<double> / 180), 1e-3);
  EXPECT_NEAR(ang[2], 15 * fortran::pi<double> / 180, 1e-3);
  // Without the track's helix nothing is set.
  std::fill(ds.begin(), ds.end(), -1.0f);
  costh = -1;
  DXCDS(7, codes.data(), xyz.data(), swim.data(), 3, ds.data(), ang.data(), costh);
  EXPECT_EQ(ds[0], -1.0f);
  EXPECT_EQ(costh, -1.0f);
}

TEST_F(DxTest, WeightsSignsAndBlocksRestored) {
  CJDX.clear();
  for (int k = 1; k <= 10; ++k) CJDX.R(k) = 100.0f + k;
  for (int mode : {-1, 1, -2, 2}) {
    run();
    DXFFRD.I(dx::kSteer + 7) = mode;
    // Charges above the pion's expectation at 0.5 GeV (taken with DX's
    // constants), far below the proton's.
    float keep[10];
    for (int k = 1; k <= 10; ++k) keep[k - 1] = CJDX.R(k), CJDX.R(k) = dx::con(dx::kDXGN, k);
    const float e = CJDEDX(0.5f, 0.139568f, 1.0f);
    for (int k = 1; k <= 10; ++k) CJDX.R(k) = keep[k - 1];
    event({line_track(std::vector<float>(10, 1.1f * e))});
    DXBAT();
    const int de = ctde(1);
    ASSERT_GT(de, 0);
    EXPECT_GT(Q(de + 6), 0.0f) << mode;
    if (mode < 0) {
      EXPECT_LT(Q(de + 4), 0.0f) << mode;
    } else {
      EXPECT_GE(Q(de + 4), 0.0f) << mode;
    }
    for (int k = 1; k <= 10; ++k) EXPECT_EQ(CJDX.R(k), 100.0f + k);
    EXPECT_EQ(DXFFRD.I(dx::kWeights), 0);
  }
}

// Simulated CF tracks carry their particle: the expected loss of its
// species at their momentum, and weight 1 for that species.
TEST_F(DxTest, CfTracksTakeTheExpectedLossOfTheirParticle) {
  run();
  struct Case {
    int pdg, word;  // the weight word set, 0 for none
    float mass;
  } const cases[] = {{211, 6, 0.139568f}, {-321, 5, 0.493667f}, {2212, 4, 0.93828f}, {13, 7, 0.105658f},
                     {-11, 8, 0.000511f}, {-211, 6, 0.139568f}, {22, 0, 0}, {310, 0, 0}, {999, -1, 0}};
  xtavo_test::new_event();
  const int n = static_cast<int>(std::size(cases));
  const int cf = book(RCLINK.I(lk::kCD), 6, "CF  ", 1, 10);
  const int lt = book(cf, 1, "CFT ", n, 10);
  IQ(lt + 1) = n;
  for (int t = 1; t <= n; ++t) {
    const int l = book(lt, t, "CFTS", 5, 48, {.iod = 3});
    IQ(l + 3) = 1, IQ(l + 8) = cases[t - 1].pdg;
    Q(l + 38) = 0.2f;  // where the loss changes fast with the mass
  }
  DXFFRD.I(dx::kUseCT) = 0, DXFFRD.I(dx::kUseCF) = 1;
  out.clear();
  DXBAT();
  float keep[10];
  for (int k = 1; k <= 10; ++k) keep[k - 1] = CJDX.R(k), CJDX.R(k) = dx::con(dx::kDXGN, k);
  for (int t = 1; t <= n; ++t) {
    const Case& c = cases[t - 1];
    SCOPED_TRACE(c.pdg);
    const int de = lq(lq(lq(lt, t), 4), 1);
    ASSERT_GT(de, 0);
    if (c.word < 0) {
      EXPECT_EQ(Q(de + 1), 0.0f);
      continue;
    }
    EXPECT_FLOAT_EQ(Q(de + 1), c.word > 0 ? CJDEDX(0.2f, c.mass, 1.0f) : 0.0f);
    for (int w = 4; w <= 8; ++w) EXPECT_EQ(Q(de + w), w == c.word ? 1.0f : 0.0f) << w;
  }
  for (int k = 1; k <= 10; ++k) CJDX.R(k) = keep[k - 1];
  EXPECT_TRUE(printed("Invalid PDG particle code     999"));
}

TEST_F(DxTest, Truncation) {
  struct Case {
    int n;
    float flo, fhi;
    int nused, ierr;
  } cases[] = {{100, 0, 0.7f, 70, 0}, {10, 0, 0.7f, 7, 0}, {3, 0, 0.7f, 2, 0},
               {10, 0.8f, 0.7f, 0, -1}, {1, 0, 0.7f, 0, -1}, {10, 0.1f, 0.7f, 7, 0}};
  for (const Case& c : cases) {
    std::vector<float> q(c.n);
    for (int i = 0; i < c.n; ++i) q[i] = static_cast<float>((i * 37) % 101);
    std::vector<int32_t> idx(c.n);
    int nused = -5, ierr = 5;
    DXTRVC(q.data(), c.n, c.flo, c.fhi, idx.data(), nused, ierr);
    EXPECT_EQ(nused, c.nused) << c.n;
    EXPECT_EQ(ierr, c.ierr) << c.n;
    std::vector<float> s = q;
    std::sort(s.begin(), s.end());
    const int i0 = static_cast<int>(c.n * c.flo - 0.5f);
    double want = 0;
    for (int k = 0; k < nused; ++k) want += s[std::max(i0, 0) + k];
    if (nused > 0) {
      EXPECT_FLOAT_EQ(DXTRMN(q.data(), c.n, idx.data(), nused), static_cast<float>(want / nused));
    }
  }
}

// Each correction on one hit against its formula.
TEST_F(DxTest, ChargeCorrectionsOfOneHit) {
  run();
  event({line_track({10, 11, 12})});
  const int gs = DXLICO.I(dx::kDXGS), ag = DXLICO.I(dx::kDXAG);
  const int sc = DXLICO.I(dx::kDXSC + 2), rgb = DXLICO.I(dx::kDXRG + 2), wbb = DXLICO.I(dx::kDXWB + 2);
  int32_t sec = 3, wire = 20;
  float q = 50, o = 0;
  // Wire gain and stagger.
  Q(rgb + 20) = 1.25f;
  DXRELG(&q, &sec, &wire, &o, 1);
  EXPECT_FLOAT_EQ(o, 62.5f);
  Q(wbb + 20) = 0.1f;
  for (int32_t code : {2030001, -2030001}) {
    DXQWB(&code, &q, &sec, &wire, &o, 1);
    EXPECT_FLOAT_EQ(o, code >= 0 ? 55.0f : 45.0f);
  }
  // Attenuation on the three pieces of the drift-time curve.
  Q(gs + 1) = 2, Q(gs + 2) = 1000, Q(gs + 3) = 0.01f, Q(gs + 4) = 0.02f, Q(gs + 5) = 100, Q(gs + 6) = 50;
  const double base = 2 * std::exp(-0.1);
  for (float t : {150.0f, 70.0f, 20.0f}) {
    DXATT(&q, &t, &o, 1);
    const double f = t >= 100 ? std::exp(t / 1000.0)
                     : t >= 50 ? 2 / (base + (t - 100) * 0.01)
                               : 2 / (base + (50 - 100) * 0.01 + (t - 50) * 0.02);
    EXPECT_NEAR(o, 50 * f, 1e-3) << t;
  }
  // Asymmetry: at 90 degrees dip D = (1 + a) / 2.
  Q(sc + 4) = 0.6f;
  DXASYM(&q, &sec, &wire, 0.0f, &o, 1);
  EXPECT_FLOAT_EQ(o, 50 / 0.8f);
  DXASYM(&q, &sec, &wire, 0.5f, &o, 1);
  const double r = 44.5, st = std::sqrt(0.75);
  EXPECT_NEAR(o, 50 / (0.8 + (0.5 * r / st) * 0.4 / (0.5358984 * r + 435.4)), 1e-3);
  // Occupancy.
  float other[24] = {};
  other[2] = 200;
  Q(DXLICO.I(dx::kDXGN) + 18) = 0.01f;
  float occ = 0;
  DXQEFF(&q, &sec, other, &o, occ, 1);
  EXPECT_FLOAT_EQ(o, 52.0f);
  EXPECT_FLOAT_EQ(occ, 200.0f);
  // Angle polynomial (model 2) and the hit beyond the angle limit.
  Q(ag + 11) = 0.5f;
  Q(ag + 21) = 1.0f, Q(ag + 22) = 0.2f, Q(ag + 23) = 0.1f;
  int32_t applied = 0;
  for (float a : {0.3f, 0.6f}) {
    DXANGL(&q, &a, 0.0f, &a, &o, 1, dx::kAngle, applied);
    EXPECT_FLOAT_EQ(o, a <= 0.5f ? 50 * (1 + 0.2f * a + 0.1f * a * a) : 50.0f);
  }
  EXPECT_EQ(applied, dx::kAngle);
  // Gas density: in range divides by the sector gain, out of range warns.
  Q(sc + 2) = 0.5f, Q(sc + 3) = 0.1f;
  const int sl = book(RCLINK.I(lk::kDA), 17, "SLOW", 0, 10);
  int ierr = 5;
  IQ(sl + 10) = 13500;
  DXDENS(&q, &sec, &wire, &o, 1, ierr);
  EXPECT_EQ(ierr, 0);
  EXPECT_NEAR(o, 50 / (0.5 + 0.1 * 13.5), 1e-4);
  IQ(sl + 10) = 13100;
  DXDENS(&q, &sec, &wire, &o, 1, ierr);
  EXPECT_EQ(ierr, 1);
  EXPECT_EQ(o, 50.0f);
  EXPECT_EQ(count_lines("Gas density out of range:      13.1000000"), 1) << out;
  // The valid range 13.258542 to 13.938467.
  for (const auto& [rho, valid] : {std::pair{13258, false}, {13259, true}, {13938, true}, {13939, false}}) {
    IQ(sl + 10) = rho;
    DXDENS(&q, &sec, &wire, &o, 1, ierr);
    EXPECT_EQ(ierr, valid ? 0 : 1) << rho;
  }
  // Days since the new year, without leap years.
  EXPECT_FLOAT_EQ(dx_days(980315, 120000), 73.5f);
  EXPECT_FLOAT_EQ(dx_days(2451253, 4320000), 73.5f);  // Julian day of 15 March 1999, 12:00
}

}  // namespace

namespace {

// The saturation model of real data from experiment 4 on, the sector gains
// against the day of the run, the smearing that is not needed and the
// momentum and azimuth correction of the mean.
TEST_F(DxTest, SaturationGainsSmearingAndMeanCorrection) {
  run();
  event({line_track({10, 11, 12})});
  const int ag = DXLICO.I(dx::kDXAG), gs = DXLICO.I(dx::kDXGS), st = DXLICO.I(dx::kDXST);
  Q(ag + 5) = -1.0f, Q(ag + 6) = 0.8f;
  for (int k = 41; k <= 45; ++k) Q(ag + k) = 0.0f;
  Q(ag + 41) = 0.1f;  // dip polynomial 1 + 0.1 c
  const float c = 0.6f;
  // The iteration q -> Q f(q) to its fixed point, by hand.
  auto f = [&](double q) {
    const double h = (std::tanh(0.8 * std::log10(q) - 1.0) + 1) / 2;
    return (1 + h) / (1 + h * c);
  };
  for (float q0 : {20.0f, 5000.0f}) {
    double q = q0, fct = 1;
    for (int it = 0; it < 10; ++it) {
      fct = f(q);
      const double qn = q0 * fct;
      if (std::fabs(qn - q) / q < 0.001) break;
      q = qn;
    }
    float o = 0, a = 0;
    int32_t applied = 0;
    DXANGL(&q0, &a, -c, &a, &o, 1, dx::kSatur, applied);
    EXPECT_NEAR(o, q0 * fct / (1 + 0.1 * c), 1e-3 * q0) << q0;
    EXPECT_EQ(applied, dx::kSatur);
  }
  // Sector gains on 15 March at noon.
  CRO.I(cro::header(hword::kDate)) = 980315, CRO.I(cro::header(hword::kTime)) = 120000;
  Q(st + 1) = 1.0f, Q(st + 2) = 0.01f, Q(st + 3) = 1e-4f;
  Q(DXLICO.I(dx::kDXSC + 4) + 1) = 0.9f;
  int32_t sec = 5, wire = 7;
  float q = 40, o = 0;
  DXRELS(&q, &sec, &wire, &o, 1);
  const double t = 73.5;
  EXPECT_NEAR(o, 40 * 0.9 * (1 + 0.01 * t + 1e-4 * t * t), 1e-3);
  // Wanted resolution below the intrinsic one, or above it by no more than
  // 0.0001: no smearing.
  float fct = 0;
  DXMCSR(0.03f, 0.5f, 0.02f, 0.5f, 0.0f, 100, 0.0f, fct);
  EXPECT_EQ(fct, 1.0f);
  const float b = std::sqrt(159.0f / 100);
  DXMCSR(0.03f, 0.5f, 0.03f + 0.00005f / b, 0.5f, 0.0f, 100, 0.0f, fct);
  EXPECT_EQ(fct, 1.0f);
  DXMCSR(0.03f, 0.5f, 0.03f + 0.0002f / b, 0.5f, 0.0f, 100, 0.0f, fct);
  EXPECT_NE(fct, 1.0f);
  // A factor never below 0.00001.
  int floored = 0;
  for (int k = 0; k < 20; ++k) {
    DXMCSR(0.0f, 0.5f, 10.0f, 0.5f, 0.0f, 159, 0.0f, fct);
    EXPECT_GE(fct, 0.00001f);
    floored += fct == 0.00001f;
  }
  EXPECT_GT(floored, 0);
  // Momentum and azimuth: nothing below 1 GeV, the formula above.
  const float g[8] = {0.05f, 0.3f, 0.02f, 1.0f, 0.5f, 0.2f, 0.1f, 2.0f};  // words 11-18
  for (int k = 0; k < 8; ++k) Q(gs + 11 + k) = g[k];
  EXPECT_EQ(dx_momentum_phi(8.0f, 0.9f, 0.1f, 0.3f), 8.0f);
  const double delta = std::fabs(std::fmod(0.1, 2 * fortran::pi<double> / 24) - fortran::pi<double> / 24);
  const double e1 = std::exp(-0.5 * std::pow(0.3 / 0.3, 2)), e2 = std::exp(-0.5 * std::pow(delta / 0.02, 2));
  const double want = 8.0 / (1 + std::log10(10.0) * 2.0 * ((0.1 * delta + 0.2) * (0.5 * 0.3 + 1.0) + 0.05 * e1 * e2));
  EXPECT_NEAR(dx_momentum_phi(8.0f, 10.0f, 0.1f, 0.3f), want, 1e-4);
  // Azimuth 0.0709 from a sector centre: the gaussian's exponent 6.3, kept.
  const double phi = fortran::pi<double> / 24 + 0.0709, d2 = 0.0709;
  const double e3 = std::exp(-0.5 * std::pow(d2 / 0.02, 2));
  const double want2 = 8.0 / (1 + 2.0 * ((0.1 * d2 + 0.2) * (0.5 * 0.3 + 1.0) + 0.05 * e1 * e3));
  EXPECT_NEAR(dx_momentum_phi(8.0f, 10.0f, static_cast<float>(phi), 0.3f), want2, 1e-5);
}

// The saturation model and the dip polynomial by experiment and version of
// the constants: model 1 for experiment 1 before version 58 and experiment
// 2 up to 28; the polynomial from experiment 4 on and for 3 from 29.
TEST_F(DxTest, SaturationModelAndDipPolynomialByExperiment) {
  run();
  const int ag = DXLICO.I(dx::kDXAG), ct = DXLICO.I(dx::kDXCT);
  Q(ag + 1) = 5.0f, Q(ag + 2) = 0.5f, Q(ag + 3) = 10.0f, Q(ag + 4) = 30.0f;
  Q(ag + 5) = -1.0f, Q(ag + 6) = 0.8f;
  const float c = 0.6f, q0 = 20.0f;
  const double g = (q0 - 10.0) * 0.5 / 20.0, model1 = (1 + g) / (1 + c * g);
  struct Case {
    int exp, version;
    bool model1, dip;
  } const cases[] = {{1, 57, true, false}, {1, 58, false, false}, {2, 28, true, false}, {2, 29, false, false},
                     {3, 28, false, false}, {3, 29, false, true}, {4, 1, false, true}};
  for (const Case& k : cases) {
    SCOPED_TRACE(testing::Message() << k.exp << " " << k.version);
    CRO.I(cro::kExperiment) = k.exp;
    IQ(ct + 3) = k.version;
    float o = 0, o_dip = 0, a = 0, q = q0;
    int32_t applied = 0;
    for (int j = 41; j <= 45; ++j) Q(ag + j) = 0;
    DXANGL(&q, &a, c, &a, &o, 1, dx::kSatur, applied);
    EXPECT_EQ(std::abs(o - q0 * model1) < 1e-4, k.model1) << o;
    Q(ag + 41) = 0.1f;
    DXANGL(&q, &a, c, &a, &o_dip, 1, dx::kSatur, applied);
    EXPECT_NEAR(o_dip / o, k.dip ? 1 / (1 + 0.1 * c) : 1.0, 1e-6);
  }
  CRO.I(cro::kExperiment) = 5;
}

// Model 2 where the iteration does not settle: the factor of the tenth step.
TEST_F(DxTest, SaturationIterationStopsAtTheTenthStep) {
  run();
  CRO.I(cro::kExperiment) = 5;
  const int ag = DXLICO.I(dx::kDXAG);
  for (int j = 41; j <= 45; ++j) Q(ag + j) = 0;
  // A steep falling step between q0 and 1.25 q0: the factors alternate
  // 1.25, 1, 1.25, ... and the tenth is 1.
  const float q0 = 100.0f, c = 0.6f;
  Q(ag + 6) = -200.0f, Q(ag + 5) = 200.0f * std::log10(1.12f * q0);
  float o = 0, a = 0, q = q0;
  int32_t applied = 0;
  DXANGL(&q, &a, c, &a, &o, 1, dx::kSatur, applied);
  EXPECT_NEAR(o, q0, 1e-3);
  // A slow convergence: stopped once a step changes q by less than 0.1 %.
  Q(ag + 6) = -1.5f, Q(ag + 5) = 3.0f;
  DXANGL(&q, &a, c, &a, &o, 1, dx::kSatur, applied);
  double qq = q0, f = 1;
  for (int it = 0; it < 10; ++it) {
    const double h = (std::tanh(-1.5 * std::log10(qq) + 3.0) + 1) / 2;
    f = (1 + h) / (1 + h * c);
    const double qn = q0 * f;
    if (std::fabs(qn - qq) / qq < 0.001) break;
    qq = qn;
  }
  EXPECT_NEAR(o, q0 * f, 1e-4 * q0);
}

}  // namespace


namespace {

// With histograms the event is filled under //PAWC/DX and the directory is
// left as it was found.
TEST_F(DxTest, HistogramsOfAnEvent) {
  DXFFRD.I(dx::kHist) = 1;
  run();
  event({line_track({31, 7, 19, 12, 55, 9, 14, 8, 23, 11})});
  std::string before;
  HCDIR(before, "R");
  DXBAT();
  std::string after;
  HCDIR(after, "R");
  EXPECT_EQ(after, before);
  HCDIR("//PAWC/DX", " ");
  int n12 = 0, n14 = 0, n3 = 0;
  HNOENT(12, n12);
  HNOENT(14, n14);
  HNOENT(3, n3);
  HCDIR(before, " ");
  EXPECT_EQ(n12, 10);
  EXPECT_EQ(n14, 7);
  EXPECT_EQ(n3, 5);
  DXFFRD.I(dx::kHist) = 0;
}

}  // namespace

namespace {

// Track summaries whose words disagree with their banks: each gives its
// message or nothing, never a crash or a NaN.
TEST_F(DxTest, InconsistentTrackWords) {
  run();
  dxt::Track a = line_track({10, 11, 12, 13, 14});
  event({a, a, a, a});
  const int lct = lq(RCLINK.I(lk::kCD), 4);
  IQ(lq(lct, 1) + 4) = 100000;  // more hits than its hit list holds
  IQ(lq(lq(lct, 2), 1) + 2) = 2990001;  // a sector beyond the chamber
  IQ(lq(lct, 3) + 4) = -7;
  int32_t th = lq(lq(lct, 4), 1);
  MZDROP(GCBANK.I(gcbank::IXSTOR), th, " ");
  DXBAT();
  EXPECT_GT(ctde(1), 0);
  EXPECT_FALSE(std::isnan(Q(ctde(1) + 1)));
  EXPECT_FLOAT_EQ(Q(ctde(1) + 3), 5.0f);
  EXPECT_EQ(count_lines("No CJ x,y,z co-ordinates found."), 1) << out;
  EXPECT_GT(ctde(3), 0);
  EXPECT_EQ(Q(ctde(3) + 1), 0.0f);
  EXPECT_GT(ctde(4), 0);
  EXPECT_EQ(Q(ctde(4) + 1), 0.0f);
}

}  // namespace

namespace {

// The pass-ending conditions: each with its one message, no result.
TEST_F(DxTest, PassEndingConditions) {
  struct Case {
    int32_t mask, digi;
    bool raw;
    const char* message;
  } cases[] = {
      {0, 0, false, "No CJ RAW data found. DX aborts."},
      {0, 21, true, "CJ digits and DX data base inconsistent. DX aborts."},
      {dx::kObsolete, 0, true, "Obsolete DX data base used. DX aborts."},
  };
  for (const Case& c : cases) {
    run(c.mask);
    event({line_track({10, 11, 12, 13}), line_track({10, 11, 12, 13})});
    if (c.digi != 0) IQ(lq(lq(RCLINK.I(lk::kDA), 2), 3) + 4) = c.digi;
    if (!c.raw) {
      int32_t l = lq(RCLINK.I(lk::kDA), 2);
      MZDROP(GCBANK.I(gcbank::IXSTOR), l, " ");
    }
    out.clear();
    DXBAT();
    EXPECT_EQ(count_lines(c.message), 1) << c.message << "\n" << out;
    // The obsolete constants stop at the first track measured.
    EXPECT_EQ(count_lines("DX aborts."), 1) << out;
    if (ctde(1) > 0) {
      EXPECT_EQ(Q(ctde(1) + 1), 0.0f);
    }
    EXPECT_LE(ctde(2), 0);
  }
}

}  // namespace
