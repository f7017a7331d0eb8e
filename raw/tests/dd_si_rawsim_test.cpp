// Silicon events of the raw simulation through the dense data: SIRA and its
// SIRD lists, simulated and in the data format, come back word for word.
#include <cmath>

#include "mathlib/mathlib.hpp"
#include "raw/tests/dd_fixture.hpp"
#include "tools/rawsim/si.hpp"

using ddt::DdTest;

namespace {

using Words = std::vector<int32_t>;

int32_t down(int32_t l, int k) { return l > 0 && IQ(l - 3) >= k ? LQ(l - k) : 0; }

// Straight tracks from the origin in a fan of directions.
std::vector<rawsim::Trajectory> fan(int n) {
  std::vector<rawsim::Trajectory> out;
  for (int i = 0; i < n; ++i) {
    const double phi = 0.9 * i + 0.2, ct = 0.3 * std::sin(1.7 * i), st = std::sqrt(1 - ct * ct);
    rawsim::Trajectory t;
    t.particle = i + 1;
    t.p = 2;
    t.seg.push_back(rawsim::Segment{{0, 0, 0}, {st * std::cos(phi), st * std::sin(phi), ct}, 0, 30, 0});
    out.push_back(std::move(t));
  }
  return out;
}

std::vector<Words> silicon_banks() {
  std::vector<Words> out;
  const int lsira = down(RCLINK.I(lk::kDA), 20);
  Words a;
  for (int k = 1; lsira > 0 && k <= 3; ++k) a.push_back(IQ(lsira + k));
  out.push_back(a);
  for (int l = down(lsira, 1); l > 0; l = LQ(l)) {
    Words w;
    for (int k = 1; k <= IQ(l - 1); ++k) w.push_back(IQ(l + k));
    out.push_back(w);
  }
  return out;
}

class SiRawSim : public DdTest {};

}  // namespace

TEST_F(SiRawSim, SimulatedAndDataFormatListsComeBack) {
  for (bool data_format : {false, true}) {
    SCOPED_TRACE(data_format);
    SetUp();
    rawsim::si::Config c;
    c.experiment = 1008;
    c.data_format = data_format;
    set_experiment(data_format ? 7 : 1008, data_format ? 4711 : 5000);
    RMARIN(11, 0, 0);
    rawsim::si::Detector det(c);
    rawsim::si::Counts n;
    det.simulate(fan(6), n);
    det.book(da(), 0);
    const std::vector<Words> before = silicon_banks();
    ASSERT_GT(before.size(), 60u);  // noise on most sides
    round_trip(19, 20);
    EXPECT_EQ(silicon_banks(), before);
  }
}
