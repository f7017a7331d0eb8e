// Simulated luminometer events through the reading and unpacking: with the
// noise off the unpacked pads are the simulated counts; the blob clusters
// of single electrons carry their energy and direction.
#include <cmath>

#include "forward/sw/detail/swutil.hpp"
#include "forward/sw/tests/sw_fixture.hpp"
#include "tools/rawsim/sw.hpp"

namespace {

using sw_test::SwTest;

class SwSim : public SwTest {
 protected:
  void SetUp() override {
    SwTest::SetUp();
    RCHTOP[21] = "    ";
    CRO.I(cro::kExperiment) = 8;
  }
};

TEST_F(SwSim, UnpackedPadsAreTheSimulatedCounts) {
  rawsim::sw::Config c;
  c.dead = {{1, 5, 3, 12}, {2, 1, 30, 1}};
  rawsim::sw::Simulator sim(c);
  sim.book_constants();
  SWCALR();
  for (int event = 1; event <= 5; ++event) {
    xtavo_test::new_event();
    sim.shower(sim.bhabha(45.6));
    sim.book_raw(event);
    SWREAD();
    SWUNPK();
    ASSERT_EQ(SWFLAG.I(swf::kError), 0) << out;
    int differ = 0, hit = 0;
    for (int i = 0; i < rawsim::sw::kPads; ++i) {
      differ += GCBANK.R(sww::kPads + i) != sim.counts()[i];
      hit += sim.counts()[i] > 0;
    }
    EXPECT_EQ(differ, 0) << event;
    EXPECT_GT(hit, 100) << event;
    EXPECT_EQ(SWFLAG.I(swf::kMasks), -1);
  }
}

TEST_F(SwSim, BlobClustersOfSingleElectrons) {
  rawsim::sw::Config c;
  c.noise = 1.5;
  rawsim::sw::Simulator sim(c);
  sim.book_constants();
  SWCALR();
  int found = 0, n = 0;
  double sum = 0;
  for (int event = 1; event <= 20; ++event) {
    xtavo_test::new_event();
    const auto p = sim.electron(10, 45);
    const auto truth = sim.shower({p});
    sim.book_raw(event);
    SWBAT();
    int ncl = 0;
    SWGNGC(ncl);
    for (int i = 1; i <= ncl; ++i) {
      float v[140];
      SWGTGC(i, v);
      if (std::lround(v[0]) != p.end || std::lround(v[24]) != 4) continue;
      ++found;
      sum += v[10] / truth[0].contained;
      EXPECT_NEAR(v[4], p.theta, 0.004) << event;
      EXPECT_EQ(static_cast<int>(v[19]), rawsim::sw::tower_of(p.end, p.phi)) << event;
      break;
    }
    ++n;
  }
  EXPECT_GE(found, 18);
  // Pads below the threshold and the tails past the rows are lost.
  EXPECT_GT(sum / std::max(found, 1), 0.8);
  EXPECT_LT(sum / std::max(found, 1), 1.02);
}

}  // namespace
