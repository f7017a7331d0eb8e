// End-cap events of the raw simulation through the dense data: the EERA
// banks of both end caps from Bhabha, multihadron and single-particle
// events come back with their header words and block lists word for word,
// each energy within half its 12 MeV coding step and each correction
// within half its 10 MeV step.
#include <cstdlib>

#include "mathlib/mathlib.hpp"
#include "raw/tests/dd_fixture.hpp"
#include "tools/rawsim/rawsim.hpp"

using ddt::DdTest;

namespace {

class EeRawSim : public DdTest {
 protected:
  // The words of each end cap's EERA and of its block list, energies and
  // corrections, in chain order.
  static std::vector<std::vector<int32_t>> tree() {
    std::vector<std::vector<int32_t>> t;
    for (int l = da_link(8); l > 0; l = LQ(l)) {
      t.push_back(words(l));
      for (int j : {1, 3})
        t.push_back(LQ(l - j) > 0 ? words(LQ(l - j)) : std::vector<int32_t>{});
      const int le = LQ(l - 3);
      t.push_back(le > 0 && LQ(le - 1) > 0 ? words(LQ(le - 1)) : std::vector<int32_t>{});
    }
    return t;
  }
};

}  // namespace

TEST_F(EeRawSim, SimulatedEndCapsComeBack) {
  auto ch = rawsim::make_ee_chamber(rawsim::EeConfig{});
  samples::Generator gen{samples::Config{}};
  RMARIN(37, 0, 0);
  rawsim::GunConfig g;
  g.on = true, g.pid = 11, g.lo = g.hi = 45, g.theta_lo = 15, g.theta_hi = 33, g.multiplicity = 3;
  rawsim::GunConfig g1 = g;
  g1.pid = 22, g1.theta_lo = 147, g1.theta_hi = 165;
  const samples::Event sample[] = {gen.next(samples::Kind::Electrons), gen.next(samples::Kind::Hadrons),
                                   gen.next(samples::Kind::Hadrons), rawsim::gun_event(g, samples::Config{}, 1),
                                   rawsim::gun_event(g1, samples::Config{}, 2)};
  int filled = 0;
  for (const samples::Event& ev : sample) {
    SetUp();
    set_experiment(samples::kExperiment, 5000);
    rawsim::simulate_into_event(*ch, ev);
    const auto before = tree();
    ASSERT_FALSE(before.empty());
    if (before[1].empty() && (before.size() < 5 || before[5].empty())) continue;  // no block hit
    ++filled;
    out.clear();
    round_trip(8, 8);
    EXPECT_TRUE(grep("DDEE").empty()) << out;
    const auto after = tree();
    ASSERT_EQ(after.size(), before.size());
    for (size_t k = 0; k < after.size(); ++k) {
      // Per end cap: header, block list, energies, corrections.
      const int half_step[4] = {0, 0, 6, 5};
      ASSERT_EQ(after[k].size(), before[k].size()) << k;
      for (size_t i = 0; i < after[k].size(); ++i)
        EXPECT_LE(std::abs(after[k][i] - before[k][i]), half_step[k % 4]) << k << " " << i;
    }
  }
  EXPECT_GE(filled, 3);
}

// The online records of a later experiment (block list, online energies,
// probe temperatures) come back the same way.
TEST_F(EeRawSim, OnlineEndCapRecordsComeBack) {
  rawsim::EeConfig c;
  c.readout.on = true, c.readout.experiment = 2;
  auto ch = rawsim::make_ee_chamber(c);
  RMARIN(41, 0, 0);
  int filled = 0;
  for (int k = 0; k < 4; ++k) {
    rawsim::GunConfig g;
    g.on = true, g.pid = k % 2 ? 22 : 11, g.lo = 5, g.hi = 45, g.multiplicity = 2;
    g.theta_lo = k < 2 ? 15 : 147, g.theta_hi = k < 2 ? 33 : 165;
    SetUp();
    set_experiment(2, 5000);
    rawsim::simulate_into_event(*ch, rawsim::gun_event(g, samples::Config{}, k + 1));
    const auto before = tree();
    ASSERT_EQ(before.size(), 8u);
    if (before[1].empty() && before[5].empty()) continue;
    ++filled;
    out.clear();
    round_trip(8, 8);
    EXPECT_TRUE(grep("DDEE").empty()) << out;
    const auto after = tree();
    ASSERT_EQ(after.size(), before.size());
    for (size_t j = 0; j < after.size(); ++j) {
      const int half_step[4] = {0, 0, 6, 5};
      // The online records carry no errors: the unpacking books them empty.
      if (j % 4 == 3 && before[j].empty()) {
        for (int32_t w : after[j]) EXPECT_EQ(w, 0) << j;
        continue;
      }
      ASSERT_EQ(after[j].size(), before[j].size()) << j;
      for (size_t i = 0; i < after[j].size(); ++i)
        EXPECT_LE(std::abs(after[j][i] - before[j][i]), half_step[j % 4]) << j << " " << i;
    }
  }
  EXPECT_GE(filled, 3);
}
