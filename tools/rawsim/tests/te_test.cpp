// The tile end cap's simulation through the TE processor: every hit's
// calibrated time equals its true time, in every period, and the counting
// channels give the full status.
#include <gtest/gtest.h>

#include <cmath>
#include <random>

#include "calorimetry/em/te/te.hpp"
#include "framework/framework.hpp"
#include "testing/job.hpp"
#include "testing/job_fixture.hpp"
#include "tools/rawsim/te.hpp"
#include "zebra/bank_reads.hpp"

namespace {

using zebra::bank::down;
using zebra::bank::live;

class TeSim : public xtavo_test::JobTest {
 protected:
  // The level of the binary's other simulation tests: one job a process.
  TeSim() : JobTest(xtavo_test::Start::Stores, "XTAVO_RAWSIM_TEST_PRINT") {}
  void SetUp() override {
    JobTest::SetUp();
    TEINIT();
  }
};

TEST_F(TeSim, CalibratedTimesEqualTheTruth) {
  struct Period {
    int exp, run;
  } periods[] = {{11, 5000}, {11, 11000}, {12, 12000}, {13, 12918}, {13, 12919}, {14, 13500}};
  std::mt19937 rng(5);
  std::uniform_real_distribution<double> cth(-0.98, 0.98), phi(0, 6.283);
  int checked = 0;
  for (const Period& p : periods) {
    rawsim::te::Config c;
    c.experiment = p.exp, c.run = p.run, c.seed = 3;
    rawsim::te::Simulator sim(c);
    for (int ev = 0; ev < 20; ++ev) {
      xtavo_test::new_event();
      CRO.I(cro::kExperiment) = p.exp, CRO.I(cro::kRun) = p.run;
      std::vector<rawsim::te::Particle> ps;
      for (int k = 0; k < 6; ++k) ps.push_back({std::acos(cth(rng)), phi(rng)});
      const auto& hits = sim.simulate(ps);
      sim.book_raw();
      TEBAT();
      const int hdr = down(RCLINK.I(lk::kEC), 7);
      ASSERT_TRUE(live(hdr));
      ASSERT_EQ(IQ(hdr - 3), static_cast<int>(hits.size()) + 1 + 4) << "BX, hits, counting channels";
      for (const auto& h : hits) {
        bool found = false;
        for (int k = 1; k <= IQ(hdr - 3); ++k) {
          const int l = down(hdr, k);
          if (IQ(l + 1) != h.type || IQ(l + 2) != h.group || IQ(l + 3) != h.channel) continue;
          found = true;
          EXPECT_EQ(IQ(l + 5), h.time) << p.exp << " " << p.run;
          EXPECT_EQ(IQ(l + 4), h.adc);
          EXPECT_EQ(IQ(l + 6), h.second);
          ++checked;
        }
        EXPECT_TRUE(found);
      }
      int a = 0, b = 0;
      TESTAT(a, b);
      EXPECT_EQ(a, 3);
      EXPECT_EQ(b, 3);
    }
  }
  EXPECT_GT(checked, 80);
}

}  // namespace
