// The hadron-calorimeter fix-ups: HB and HE tower energies of simulated
// events and the HP towers through the high-voltage trips of the run.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <map>
#include <vector>

#include "dst/dst.hpp"
#include "dst/fixups/fixups.hpp"
#include "dst/fixups/run_table.hpp"
#include "dst/fixups/tests/gnrl_event.hpp"
#include "dst/qgpos.hpp"
#include "framework/blocks.hpp"
#include "testing/job_fixture.hpp"

namespace {

struct Hcal {
  int sour = 0, ntow = 1;
  float e = 0, thet = 0, phi = 0;
};

// Sector 28 of the forward end (tripped 9272-10544) and its neighbour 29.
constexpr float kThet = 0.3f, kPhi28 = 0.785398f * 7 + 0.2f;

class Qghtfx : public xtavo_test::JobTest {
 protected:
  void SetUp() override {
    JobTest::SetUp();
    RECNTL.I(rec::kLimitS) = 0;
    for (int s = 2; s <= 6; ++s) RECNTL.I(s) = 1000000;
    qghtfx::forget();
    qgrun::last = {};
    saved_trips = qghp::trips();
  }
  void TearDown() override {
    qghp::trips() = saved_trips;
    qgrun::last = {};
    JobTest::TearDown();
  }
  // A DST event: experiment, run, event and simulation version; a
  // simulated event is assigned the real run.
  static void event(int exp, int run, int vers, const std::vector<Hcal>& blocks, int real_run = 0) {
    fixuptest::gnrl_event({.exp = exp, .run = run, .event = 1});
    CRO.I(cro::kExperiment) = CRO.I(cro::header(hword::kExpt)) = exp;
    CRO.I(cro::kRun) = run;
    CRO.I(cro::kEvent) = 1;
    CRO.I(cro::kSimVersion) = vers;
    if (real_run > 0) qgrun::last = {true, 1, real_run, 1};
    for (std::size_t k = 0; k < blocks.size(); ++k) {
      std::array<int32_t, 10> iw{};
      std::array<float, 16> rw{};
      iw[QGHIPA.JHSOUR - 1] = blocks[k].sour;
      iw[QGHIPA.JHNTOW - 1] = blocks[k].ntow;
      rw[QGHRPA.JHE - 1] = rw[QGHRPA.JHET - 1] = rw[QGHRPA.JHEUNC - 1] = blocks[k].e;
      rw[QGHRPA.JHTHET - 1] = blocks[k].thet;
      rw[QGHRPA.JHPHI - 1] = blocks[k].phi;
      int a, b;
      QGSBLK("HCAL", int(k) + 1, 10, iw.data(), a, 16, rw.data(), b);
    }
  }
  static float word(int k, int w) {
    int iv, oki, okr;
    float r = 0;
    QGFWRD("HCAL", k, 0, iv, oki, w, r, okr);
    return r;
  }
  std::vector<qghp::Trip> saved_trips;
};

TEST_F(Qghtfx, TowerEnergiesOfSimulatedEvents) {
  const std::vector<Hcal> in = {{512, 3, 10}, {1024, 2, 5}, {1536, 1, 4}, {512, 0, 3}, {2048, 1, 6}, {0, 1, 7}};
  struct Case {
    int exp, run, vers;
    bool fixed;
    float (*response)(float, int);
    const char* tag;
  };
  const std::vector<Case> cases = {
      {9, 7000, 0, false, nullptr, ""},          {1009, 7000, 136, false, nullptr, ""},
      {1009, 6907, 137, false, nullptr, ""},     {1009, 5053, 138, false, nullptr, ""},
      {1009, 7000, 137, true, QGHTEC, "KEMU19/20"}, {1010, 7000, 140, true, QGHTEQ, "KEMU21 to KEMUXX"},
      {1010, 7000, 999, true, QGHTEQ, "KEMU21 to KEMUXX"}, {1010, 7000, 1000, false, nullptr, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.vers);
    out.clear();
    qghtfx::forget();
    event(c.exp, c.run, c.vers, in);
    QGHTFX();
    for (int k = 1; k <= int(in.size()); ++k) {
      const float e = in[k - 1].e;
      const bool hit = c.fixed && k <= 3;
      const float want = hit ? c.response(e, k == 2 ? 2 : 1) : e;
      EXPECT_EQ(word(k, QGHRPA.JHE), want) << k;
      EXPECT_EQ(word(k, QGHRPA.JHET), want) << k;
      EXPECT_EQ(word(k, QGHRPA.JHEUNC), want) << k;
      EXPECT_FLOAT_EQ(word(k, QGHRPA.JHDE), hit ? 1.2f * std::sqrt(want) : 0.0f) << k;
    }
    EXPECT_EQ(count_lines(std::string("FIXUP ") + c.tag + " HB old/new"), c.fixed ? 2 : 0) << out;
    EXPECT_EQ(count_lines(std::string("FIXUP ") + c.tag + " HE old/new"), c.fixed ? 1 : 0) << out;
  }
  EXPECT_EQ(count_lines(" QGHTMC-   1- W"), 0) << out;
  // The kemu18.5 runs are told.
  out.clear();
  event(1009, 6907, 137, in);
  QGHTFX();
  EXPECT_EQ(count_lines("run      6907generated with kemu18.5. No fixup."), 1) << out;
  // A second call for the same event corrects nothing more.
  out.clear();
  event(1009, 7000, 137, in);
  QGHTMC();
  QGHTMC();
  EXPECT_EQ(count_lines("called for MC. FIXUP HB HE      1009"), 1) << out;
  EXPECT_EQ(count_lines("fixup already done for run 7000 event         1"), 1) << out;
  EXPECT_EQ(count_lines("FIXUP KEMU19/20 HB old/new"), 2) << out;
  // A tower without energy.
  out.clear();
  event(1009, 7001, 137, {{512, 1, -1.0f}});
  QGHTMC();
  EXPECT_EQ(word(1, QGHRPA.JHE), 0.0f);
  EXPECT_EQ(count_lines("Negative Tower Energy detected  -0.100E+01"), 1) << out;
}

TEST_F(Qghtfx, PoleTipTripSectors) {
  struct Case {
    float thet, phi;
    int run, on;
  };
  const std::vector<Case> cases = {
      {kThet, kPhi28, 9271, 2},  {kThet, kPhi28, 9272, 1},  {kThet, kPhi28, 10544, 1}, {kThet, kPhi28, 10545, 2},
      {kThet, 0.985398f, 10009, 1},  // sectors 4 and 5
      {kThet, 0.985398f, 10010, 2},
      {kThet, 0.795398f, 10009, 2},          // beside the octant centre: sectors 2 and 5
      {3.0f, 0.2f, 11010, 2},                // near the centre: sectors 30 and 1
      {3.0f, 0.3f, 11010, 1},                // backward end, sectors 0 and 1
      {3.0f, 0.3f - 6.283184f, 11200, 1},    // the same azimuth below 0
      {3.0f, -0.3f, 11200, 2},               // sectors 30 and 31
      {1.5f, 0.2f, 11200, 2},                // forward end
  };
  for (const Case& c : cases) EXPECT_EQ(QGHPCH(c.thet, c.phi, c.run), c.on) << c.thet << " " << c.phi << " " << c.run;
}

TEST_F(Qghtfx, TripTableOfTheRuns) {
  // 1347 intervals, at most 238 a sector, in run order without overlaps.
  const auto& t = qghp::kTripTable;
  EXPECT_EQ(t.size(), 1347u);
  std::map<std::pair<int, int>, std::vector<std::pair<int, int>>> by;
  for (const qghp::Trip& x : t) {
    ASSERT_TRUE(x.end == 0 || x.end == 1);
    ASSERT_TRUE(x.sector >= 0 && x.sector < 32);
    ASSERT_LE(x.first, x.last);
    by[{x.end, x.sector}].push_back({x.first, x.last});
  }
  std::size_t most = 0;
  for (const auto& [key, v] : by) {
    most = std::max(most, v.size());
    for (std::size_t j = 1; j < v.size(); ++j) EXPECT_GT(v[j].first, v[j - 1].second) << key.first << " " << key.second;
  }
  EXPECT_EQ(most, 238u);
  using V = std::vector<std::pair<int, int>>;
  EXPECT_EQ((by[{0, 4}]), (V{{10009, 10009}, {10534, 10534}, {11621, 12796}}));
  EXPECT_EQ((by[{0, 28}]), (V{{9272, 10544}}));
  EXPECT_EQ((by[{1, 0}]), (V{{11010, 11010}, {11179, 16249}}));
  // A backward position over sectors 16 and 17: one of them out wherever
  // exactly one interval holds the run.
  auto holds = [&](int s, int run) {
    for (const auto& [a, b] : by[{1, s}])
      if (a <= run && run <= b) return true;
    return false;
  };
  int checked = 0;
  for (const auto& [a, b] : by[{1, 17}]) {
    if (holds(16, a)) continue;
    EXPECT_EQ(QGHPCH(3.0f, 3.45f, a), 1) << a;
    EXPECT_EQ(QGHPCH(3.0f, 3.45f, b + 1), holds(16, b + 1) || holds(17, b + 1) ? 1 : 2) << b + 1;
    ++checked;
  }
  EXPECT_GT(checked, 100);
}

TEST_F(Qghtfx, PoleTipsOfDataAndSimulation) {
  const std::vector<Hcal> in = {{2048, 1, 6, kThet, kPhi28}, {2048, 1, 6, kThet, 2.0f}, {512, 1, 6, kThet, kPhi28}};
  // Data before 1998 stays; later a tower with one channel tripped is doubled.
  event(9, 8999, 0, in);
  QGHPFX();
  EXPECT_EQ(word(1, QGHRPA.JHE), 6.0f);
  EXPECT_EQ(count_lines("No correction for data collected before 1998"), 1) << out;
  event(9, 9000, 0, in);
  QGHPFX();
  EXPECT_EQ(count_lines("Correct energy deposits in HP during HV trips"), 1) << out;
  event(9, 9500, 0, in);
  QGHPFX();
  EXPECT_EQ(count_lines("Correct energy deposits in HP during HV trips"), 2) << out;
  const std::array<float, 3> want = {12, 6, 6};
  for (int k = 1; k <= 3; ++k) {
    EXPECT_EQ(word(k, QGHRPA.JHE), want[k - 1]) << k;
    EXPECT_EQ(word(k, QGHRPA.JHET), want[k - 1]) << k;
    EXPECT_EQ(word(k, QGHRPA.JHEUNC), 6.0f) << k;
  }
  // Simulation of 1997 is left; later the half-dead tower keeps its true
  // energy in E and ET and half of it in EUNC.
  event(1005, 1, 130, in, 9500);
  QGHPFX();
  EXPECT_EQ(word(1, QGHRPA.JHE), 6.0f);
  EXPECT_EQ(count_lines("No simulation of HP dead towers for 1997 and before"), 1) << out;
  event(1010, 1, 140, in, 9500);
  QGHPFX();
  EXPECT_EQ(count_lines("Simulating dead towers in HP"), 1) << out;
  EXPECT_EQ(word(1, QGHRPA.JHE), 6.0f);
  EXPECT_EQ(word(1, QGHRPA.JHET), 6.0f);
  EXPECT_EQ(word(1, QGHRPA.JHEUNC), 3.0f);
  EXPECT_EQ(word(3, QGHRPA.JHEUNC), 6.0f);
  // Both channels off: nothing left of the tower.
  qghp::trips().push_back({0, 29, 9000, 9999});
  event(1010, 1, 140, in, 9500);
  QGHPFX();
  for (int w : {QGHRPA.JHE, QGHRPA.JHET, QGHRPA.JHEUNC}) EXPECT_EQ(word(1, w), 0.0f) << w;
  EXPECT_EQ(word(2, QGHRPA.JHE), 6.0f);
}

}  // namespace
