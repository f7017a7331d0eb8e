// The end-cap muon raw bank of simulated muon pairs through the dense data
// and back, and the end-cap clustering of what came back.
#include <gtest/gtest.h>

#include "mathlib/mathlib.hpp"
#include "muon/me/me.hpp"
#include "raw/tests/dd_fixture.hpp"
#include "tools/rawsim/me.hpp"
#include "zebra/bank_reads.hpp"

namespace ddt {
namespace {

using zebra::bank::link;
using zebra::bank::live;
using zebra::bank::nd;

class MeRoundTrip : public DdTest {};

// The coordinate words of the end-cap clustering of the event's MERA.
std::vector<int32_t> coordinates() {
  if (!live(RCLINK.I(lk::kMU))) RCLINK.I(lk::kMU) = xtavo_test::book(RCLINK.I(lk::kREV), 7, "MU  ", 3, 2);
  int32_t lme = link(RCLINK.I(lk::kMU), 2);
  if (live(lme)) MZDROP(GCBANK.I(gcbank::IXSTOR), lme, " ");
  MEBAT();
  const int lmc = link(link(RCLINK.I(lk::kMU), 2), 2);
  std::vector<int32_t> w;
  for (int k = 1; k <= nd(lmc); ++k) w.push_back(IQ(lmc + k));
  return w;
}

TEST_F(MeRoundTrip, SimulatedMuonPairsComeBackWordForWord) {
  MEINIT();
  MEDEFF();
  set_experiment(1005, 5000);
  CRO.I(cro::kExperiment) = 1005, CRO.I(cro::kRun) = 5000;
  if (!live(link(RCLINK.I(lk::kDAC), 13))) MEGINI();
  rawsim::me::Config cfg;
  cfg.on = true, cfg.noise = 0.3;
  rawsim::me::MeChamber ch(cfg);
  RMARIN(77, 0, 0);
  int events = 0;
  for (int e = 0; e < 5; ++e) {
    SCOPED_TRACE(e);
    SetUp();
    set_experiment(1005, 5000);
    const double phi = 1.3 * e, cth = 0.74 + 0.02 * e;
    rawsim::Counters n;
    ch.simulate({rawsim::muon_from_origin(phi, cth, 30, 1, 1), rawsim::muon_from_origin(phi + 3.1, -cth, 30, -1, 2)}, n);
    ch.book(da(), 0);
    const std::vector<int32_t> before = words(da_link(13));
    const std::vector<int32_t> clusters = coordinates();
    ASSERT_GT(clusters.size(), 32u);
    round_trip(13, 13);
    ASSERT_TRUE(live(da_link(13)));
    std::vector<int32_t> after = words(da_link(13));
    ASSERT_GE(after.size(), before.size());
    after.resize(before.size());
    EXPECT_EQ(after, before);
    EXPECT_EQ(coordinates(), clusters);
    ++events;
  }
  EXPECT_EQ(events, 5);
}

}  // namespace
}  // namespace ddt
