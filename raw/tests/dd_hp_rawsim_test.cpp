// Pole-tip events of the raw simulation through the dense data, simulated
// and real-data-like: the pad and strip words come back as they were, the
// HV strings with them for real data only, and the pole-tip processor makes
// the same calibrated hits from what came back.
#include "calorimetry/hadron/hp.hpp"
#include "mathlib/mathlib.hpp"
#include "raw/tests/dd_fixture.hpp"
#include "testing/hadron_run.hpp"
#include "tools/rawsim/hp.hpp"
#include "zebra/bank_reads.hpp"

namespace {

class HpRawSim : public ddt::DdTest {
 protected:
  // HPRA's own words and its four hit banks.
  static std::vector<std::vector<int32_t>> hpra_words() {
    const int ra = da_link(11);
    std::vector<std::vector<int32_t>> r{words(ra)};
    for (int j = 1; j <= 4; ++j) {
      const int l = zebra::bank::down(ra, j);
      r.push_back(zebra::bank::live(l) ? words(l) : std::vector<int32_t>{});
    }
    return r;
  }
  // The calibrated hits HPBAT makes of the event.
  static std::vector<float> calibrated() {
    HPBAT();
    std::vector<float> w;
    const int top = RCLINK.I(lk::kHP);
    if (const int ca = zebra::bank::live(top) ? zebra::bank::down(top, 1) : 0; zebra::bank::live(ca))
      for (int i = 1; i <= IQ(ca - 1); ++i) w.push_back(Q(ca + i));
    return w;
  }
};

}  // namespace

TEST_F(HpRawSim, PadsAndStripsComeBackWordForWord) {
  RMARIN(67, 0, 0);
  samples::Generator gen(samples::Config{});
  int seen = 0;
  for (int event = 1; event <= 12; ++event) {
    SCOPED_TRACE(event);
    // Events 9-12 as real data of experiment 5.
    const int experiment = event >= 9 ? 5 : samples::kExperiment;
    rawsim::hp::Config c{.on = true, .experiment = experiment, .pad_noise = 4, .strip_noise = 2e-4};
    c.no_hv = {2001005, 1008021}, c.hot_pads = {1004013}, c.hot_strips = {2300512};
    rawsim::hp::HpChamber ch(c);
    samples::Event ev;
    if (event % 4 == 0) {
      ev = gen.next(samples::Kind::Hadrons);
    } else {
      // Pions, single muons and muon pairs into the pole tips.
      const int kind = event % 4;
      rawsim::GunConfig g{.on = true, .pid = kind == 1 ? -211 : 13, .momentum = kind != 1, .lo = 8, .hi = 30,
                          .theta_lo = 12, .theta_hi = 24, .multiplicity = kind == 3 ? 2 : 1};
      if (event % 2 == 0) g.theta_lo = 156, g.theta_hi = 168;
      ev = rawsim::gun_event(g, {}, event);
    }
    {
      rawsim::Counters counts;
      ch.see_event(ev);
      ch.simulate(rawsim::swim(ev, {.zmax = 210}), counts);
    }
    // A fresh job and event of the experiment with the run's constants.
    SetUp();
    HPINIT();
    HPSETR();
    set_experiment(experiment);
    CRO.I(cro::kExperiment) = experiment;
    HPCALR();
    ch.book(da(), 0);
    const auto before = hpra_words();
    ASSERT_EQ(before[0].size(), 64u);
    seen += !ch.particles().empty();
    const auto direct = calibrated();
    ASSERT_FALSE(direct.empty());
    out.clear();
    round_trip(11, 11);
    EXPECT_TRUE(grep("DDH").empty()) << out;
    auto after = hpra_words();
    // Simulated data carry no status words.
    if (experiment >= 1000) {
      EXPECT_EQ(after[0], std::vector<int32_t>(64, 0));
      after[0] = before[0];
    }
    EXPECT_EQ(after, before);
    EXPECT_EQ(calibrated(), direct);
  }
  EXPECT_GE(seen, 9);
}
