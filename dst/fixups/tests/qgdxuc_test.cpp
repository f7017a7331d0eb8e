// The dE/dx chain of the DST: the corrections the status word lists taken
// off into /DXWORK/ and the current chain applied again, on hand-made
// tracks under sets chosen by the test.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "dst/dst.hpp"
#include "dst/blocks.hpp"
#include "dst/fixups/fixups.hpp"
#include "dst/fixups/qgdx.hpp"
#include "dst/fixups/tests/dedx_fixture.hpp"
#include "dst/fixups/tests/gnrl_event.hpp"
#include "dst/fixups/tests/messages.hpp"
#include "dst/qg.hpp"
#include "dst/qgpos.hpp"
#include "framework/blocks.hpp"
#include "testing/job_fixture.hpp"

namespace {

using fixups::iword;
using fixups::rword;

constexpr int32_t kApplied = 1 | 4 | 512 | 4096 | 65536;  // tanh, modulation, sin, log, quadrant
constexpr int32_t kKept = 32768 | 131072 | 262144;          // hit count, hit number, QEFF
constexpr int32_t kUncorrected = 4194304, kUpdated = 8388608;

struct TrackSpec {
  float dedx, dded, tlam, phi0, p;
  int32_t dxbt, nhde;
};

class Qgdxuc : public xtavo_test::JobTest {
 protected:
  void SetUp() override {
    JobTest::SetUp();
    saved_par = DXPAR, saved_dat = DXDAT, saved_cro = CRO, saved_work = DXWORK;
    dedxtest::fresh_tables();
    DXWORK.clear();
    DXPAR.I(dxp::kMode) = -3, DXPAR.I(dxp::kWeight) = -2;
    // Quadrant parameters of the four quadrants.
    const float e[4] = {0.9f, 0.95f, 1.0f, 0.85f}, num[4] = {1.01f, 0.99f, 1.0f, 1.02f};
    for (int j = 0; j < 4; ++j) DXDAT.R(686 + j) = e[j], DXDAT.R(690 + j) = num[j];
  }
  void TearDown() override {
    DXPAR = saved_par, DXDAT = saved_dat, CRO = saved_cro, DXWORK = saved_work;
    xtavo_test::new_dst_event(420);
    JobTest::TearDown();
  }
  // An event of these tracks; the selection made, then the sets of the
  // test: data or simulation, every set of the chain given.
  struct Sets {
    bool data = true;
    int w11 = 1, w12 = 1, w13 = 0, w14 = 2, w15 = 0, w16 = 1, w17 = 0, w18 = 1, w19 = 1, w20 = 0, w21 = 2, w22 = 1;
    int w429 = 0;
  };
  void event(const std::vector<TrackSpec>& tracks, const Sets& s) {
    fixuptest::gnrl_event({.exp = 1007, .run = 100, .event = ++event_, .bz = 4.35f});
    dedxtest::simulated_1995(event_);
    QGFUNS();
    const int ni = qg::int_positions(qg::kCTRK)[0], nr = qg::real_positions(qg::kCTRK)[0];
    const auto& c = QGCRPA;
    int k = 0;
    for (const TrackSpec& t : tracks) {
      std::vector<int32_t> iw(ni, 0);
      std::vector<float> rw(nr, 0.0f);
      iw[QGCIPA.JCDXBT - 1] = t.dxbt, iw[QGCIPA.JCNHDE - 1] = t.nhde;
      const std::pair<int, float> w[] = {{c.JCKAPP, 0.002f}, {c.JCPHI0, t.phi0}, {c.JCTLAM, t.tlam},
                                         {c.JCEM44, 1e-6f},  {c.JCR1, 30.0f},    {c.JCR2, 170.0f},
                                         {c.JCDEDX, t.dedx}, {c.JCDDED, t.dded}, {c.JCP, t.p},
                                         {c.JCDP, 0.01f},    {c.JCQEFF, 0.3f}};
      for (auto [pos, v] : w) rw[pos - 1] = v;
      int a, b;
      QGSBLK("CTRK", ++k, ni, iw.data(), a, nr, rw.data(), b);
    }
    int st = 0;
    QGDXDT(st);
    ASSERT_NE(st, 1);
    DXPAR.I(dxp::kSim) = s.data ? 0 : 1;
    DXPAR.I(dxp::kEventExpt) = 5;
    const int words[12] = {s.w11, s.w12, s.w13, s.w14, s.w15, s.w16, s.w17, s.w18, s.w19, s.w20, s.w21, s.w22};
    for (int j = 0; j < 12; ++j) DXPAR.I(11 + j) = words[j];
    DXPAR.I(dxp::kLengthTerm) = 0;
    DXPAR.I(dxp::kNhitSet) = s.w429;
    for (int j = 1; j <= 200; ++j) DXPAR.R(223 + j) = 0.3f;
  }
  static float dedx(int k) { return rword("CTRK", k, QGCRPA.JCDEDX); }
  static int32_t dxbt(int k) { return iword("CTRK", k, QGCIPA.JCDXBT); }

  int event_ = 0;
  decltype(DXPAR) saved_par;
  decltype(DXDAT) saved_dat;
  decltype(CRO) saved_cro;
  decltype(DXWORK) saved_work;
};

// Under a set whose steps all invert, taking the corrections off and
// applying them again gives the value back; the error is the error of that
// value and the status word says updated.
TEST_F(Qgdxuc, RemovedAndAppliedAgainGiveTheValueBack) {
  std::vector<TrackSpec> tracks;
  const float dips[] = {0.0f, 0.4f, -0.9f, 1.8f, 0.15f, -2.5f};
  const float phis[] = {0.2f, 1.7f, 3.3f, 5.0f, 0.13f, 2.6f};
  const float ps[] = {0.3f, 1.5f, 12.0f, 45.0f, 0.8f, 4.0f};
  for (int k = 0; k < 6; ++k) tracks.push_back({6.0f + 2.5f * k, 0.3f + 0.05f * k, dips[k], phis[k], ps[k], kApplied | kKept, 80 + 10 * k});
  for (bool data : {true, false}) {
    SCOPED_TRACE(data ? "data" : "simulation");
    Sets s;
    s.data = data;
    if (!data) s.w11 = 0;  // the overall scale is taken off data only
    event(tracks, s);
    out.clear();
    int st = -5;
    QGDXUC(0, st);
    EXPECT_EQ(st, 0);
    for (int k = 1; k <= 6; ++k) {
      EXPECT_EQ(DXWORK.I(400 + k), 1) << k;
      EXPECT_EQ(DXWORK.I(k) & kUncorrected, kUncorrected) << k;
      EXPECT_EQ(dedx(k), tracks[k - 1].dedx) << "the block itself is not changed";
    }
    // The value without corrections differs from the one written.
    EXPECT_NE(DXWORK.R(202), tracks[1].dedx);
    QGDXCR(0, st);
    EXPECT_GE(st, 0);
    for (int k = 1; k <= 6; ++k) {
      SCOPED_TRACE(k);
      const TrackSpec& t = tracks[k - 1];
      EXPECT_NEAR(dedx(k), t.dedx, 1e-5 * t.dedx);
      const double c = t.tlam / std::sqrt(1.0 + t.tlam * t.tlam);
      EXPECT_FLOAT_EQ(rword("CTRK", k, QGCRPA.JCDDED),
                      QGDXDE(dedx(k), t.nhde, 0.3f, static_cast<float>(c), 1e-6f, 0));
      // Data: every step taken off and applied again; simulation: the
      // data-only steps neither.
      EXPECT_EQ(dxbt(k), kApplied | kKept | kUpdated);
      EXPECT_EQ(DXWORK.I(400 + k), 0);
    }
  }
}

// The chain's cases: a track updated already, uncorrected already, without
// dE/dx; the hit count estimated from the value and its error; simulation
// without the data-only steps; a negative polynomial set; no parameters.
TEST_F(Qgdxuc, CasesOfTheChain) {
  Sets none;
  none.w11 = none.w18 = none.w19 = 0, none.w21 = 0, none.w22 = 0;
  // Track 1 updated already, 2 uncorrected already, 3 without dE/dx,
  // 4 without NHDE and no hit-count factor applied yet.
  event({{7.0f, 0.3f, 0.2f, 0.5f, 2.0f, kApplied | kKept | kUpdated, 100},
         {7.0f, 0.3f, 0.2f, 0.5f, 2.0f, kApplied | kKept | kUncorrected, 100},
         {0.0f, 0.3f, 0.2f, 0.5f, 2.0f, kApplied | kKept, 100},
         {9.0f, 0.45f, 0.0f, 0.5f, 2.0f, 512 | 1 | 4096 | 65536 | 262144 | 131072, 0}},
        none);
  none.data = false;
  DXPAR.I(dxp::kSim) = 1;  // simulation: no tanh, log, quadrant or QEFF steps
  // Updated already and not uncorrected since: left alone.
  out.clear();
  int st = 0;
  QGDXCR(1, st);
  EXPECT_TRUE(fixuptest::reported(lines(), "QGDXCR", 2, 'W', "dE/dx of track   1 already updated")) << out;
  EXPECT_EQ(dxbt(1), kApplied | kKept | kUpdated);
  // Taking the corrections off clears the mark: updated again.
  QGDXUC(0, st);
  EXPECT_EQ(st, 2);  // track 2 and track 3
  EXPECT_TRUE(fixuptest::reported(lines(), "QGDXUC", 2, 'W', "dE/dx of track   2 already uncorrected")) << out;
  EXPECT_EQ(DXWORK.I(402), 0);
  EXPECT_EQ(DXWORK.I(403), 0);
  EXPECT_EQ(DXWORK.I(401), 1);
  const float t2 = dedx(2);
  QGDXCR(0, st);
  EXPECT_EQ(dedx(1), 7.0f);  // every step's bit set, no set in force
  EXPECT_EQ(dxbt(1), kApplied | kKept | kUpdated);
  // Track 2 from its block: uncorrected, so not updated twice but updated.
  EXPECT_EQ(dxbt(2) & (kUncorrected | kUpdated), kUpdated);
  EXPECT_EQ(dedx(2), t2);  // every step's bit set already, no set in force
  EXPECT_EQ(dedx(3), 0.0f);
  // Track 4: 9.0 / 0.45 is 159 hits: the hit-count factor of 159.
  EXPECT_EQ(qgdx::estimated_hits(9.0f, 0.45f), 159);
  EXPECT_FLOAT_EQ(dedx(4), 9.0f * DXPAR.R(23 + 159));
  EXPECT_EQ(dxbt(4) & 32768, 32768);
  EXPECT_FLOAT_EQ(rword("CTRK", 4, QGCRPA.JCDDED), QGDXDE(dedx(4), 159, 0.3f, 0.0f, 1e-6f, 0));

  // A negative polynomial set: applied by QGDXCR only to values QGDXUC
  // took the corrections off; a positive one always.
  for (int set : {-1, 1}) {
    SCOPED_TRACE(set);
    Sets p = none;
    p.w18 = set;
    event({{7.0f, 0.3f, 0.6f, 0.5f, 2.0f, kApplied | kKept, 100}}, p);
    QGDXCR(0, st);
    const double c = 0.6 / std::sqrt(1.36);
    double poly = 1, x = 1;
    for (int k = 1; k <= 5; ++k) x *= c, poly += DXDAT.R(707 + k) * x;
    EXPECT_NEAR(dedx(1), set > 0 ? 7.0 / poly : 7.0, 1e-5 * 7.0);
    event({{7.0f, 0.3f, 0.6f, 0.5f, 2.0f, kApplied | kKept, 100}}, p);
    QGDXUC(0, st);
    QGDXCR(0, st);
    EXPECT_NEAR(dedx(1), 7.0, 1e-5 * 7.0);
  }

  // No parameters for the event: status -1, nothing changed.
  event({{7.0f, 0.3f, 0.2f, 0.5f, 2.0f, kApplied | kKept, 100}}, none);
  DXPAR.I(dxp::kRun) = -9;
  CRO.I(cro::kSimVersion) = 120;
  st = 0;
  QGDXUC(0, st);
  EXPECT_EQ(st, -1);
  st = 0;
  QGDXCR(0, st);
  EXPECT_EQ(st, -1);
  EXPECT_EQ(dedx(1), 7.0f);
  EXPECT_EQ(dxbt(1), kApplied | kKept);
}

// Only tracks 1-200 are treated: the others keep their DST values.
TEST_F(Qgdxuc, TracksBeyondTwoHundredKeepTheirValues) {
  std::vector<TrackSpec> tracks(201, {7.0f, 0.3f, 0.2f, 0.5f, 2.0f, 512 | 1 | 4096 | 65536 | 262144 | 131072, 100});
  Sets none;
  none.w11 = none.w18 = none.w19 = 0, none.w21 = 0, none.w22 = 0;
  event(tracks, none);
  int st = 0;
  QGDXUC(0, st);
  QGDXCR(0, st);
  EXPECT_NEAR(dedx(200), 7.0 * DXPAR.R(dxp::kTrunc + 99), 1e-5 * 7.0);
  EXPECT_EQ(dedx(201), 7.0f);
  EXPECT_EQ(dxbt(201), tracks[200].dxbt);
  QGDXCR(201, st);
  EXPECT_EQ(dedx(201), 7.0f);
  // One track asked for: that one alone.
  event(tracks, none);
  QGDXCR(3, st);
  EXPECT_NE(dedx(3), 7.0f);
  EXPECT_EQ(dedx(2), 7.0f);
}

}  // namespace
