// Lead-glass events of the raw simulation through the dense data: the EBRA
// header and ADC pairs of Bhabha, multihadron and single-particle events,
// noise on and both gains saturated (a 250 GeV electron), come back word
// for word.
#include "mathlib/mathlib.hpp"
#include "raw/tests/dd_fixture.hpp"
#include "tools/rawsim/rawsim.hpp"

using ddt::DdTest;

namespace {

class EbRawSim : public DdTest {};

}  // namespace

TEST_F(EbRawSim, SimulatedPairsComeBack) {
  rawsim::EbConfig cfg;
  cfg.noise = true;
  auto ch = rawsim::make_eb_chamber(cfg, rawsim::PreMaterial{});
  samples::Generator gen{samples::Config{}};
  RMARIN(31, 0, 0);
  rawsim::GunConfig g;
  g.on = true, g.pid = 11, g.lo = g.hi = 250, g.theta_lo = 40, g.theta_hi = 140, g.multiplicity = 2;
  const samples::Event sample[] = {gen.next(samples::Kind::Electrons), gen.next(samples::Kind::Hadrons),
                                   gen.next(samples::Kind::Hadrons), rawsim::gun_event(g, samples::Config{}, 1)};
  int filled = 0;
  for (const samples::Event& ev : sample) {
    SetUp();
    set_experiment(samples::kExperiment, 5000);
    rawsim::simulate_into_event(*ch, ev);
    const std::vector<int32_t> ebra = words(da_link(6));
    if (ebra.size() < 20) continue;  // nothing in the barrel
    ++filled;
    out.clear();
    round_trip(6, 6);
    EXPECT_TRUE(grep("DDEB").empty()) << out;
    ASSERT_GT(da_link(6), 0);
    EXPECT_EQ(words(da_link(6)), ebra);
  }
  EXPECT_GE(filled, 3);
}
