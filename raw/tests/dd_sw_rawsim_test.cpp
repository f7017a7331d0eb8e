// Luminometer events of the raw simulation through the dense data: the
// pad fields of SWRR and SWRL come back word for word.
#include "raw/tests/dd_fixture.hpp"
#include "tools/rawsim/sw.hpp"

using ddt::DdTest;

namespace {

class SwRawSim : public DdTest {};

}  // namespace

TEST_F(SwRawSim, SimulatedPadFieldsComeBack) {
  rawsim::sw::Config c;
  c.noise = 1.5;
  rawsim::sw::Simulator sim(c);
  for (int event = 1; event <= 4; ++event) {
    SCOPED_TRACE(event);
    SetUp();
    set_experiment(0, 5000);
    sim.shower(event % 2 ? sim.bhabha(45.6) : std::vector<rawsim::sw::Particle>{sim.electron(10, 45)});
    sim.book_raw(event);
    const int swra = da_link(22);
    const auto right = words(LQ(swra - 1)), left = words(LQ(swra - 2));
    ASSERT_GT(right.size() + left.size(), 20u);
    out.clear();
    round_trip(20, 22);
    EXPECT_EQ(grep("DDSWUP-").size(), 0u) << out;
    ASSERT_GT(da_link(22), 0);
    EXPECT_EQ(words(LQ(da_link(22) - 1)), right);
    EXPECT_EQ(words(LQ(da_link(22) - 2)), left);
  }
}
