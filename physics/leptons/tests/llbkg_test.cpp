// The Bhabha and electron-pair classes against the other sample classes:
// two-photon pairs, muon pairs and cosmics give neither class bit, while the
// Bhabha sample inside the barrel gives both.
#include <cmath>

#include "physics/leptons/tests/llsel_fixture.hpp"
#include "tools/samples/samples.hpp"

namespace {

using lltest::LlSel;
using samples::Kind;

class LlBackground : public LlSel {
 protected:
  static void book(const samples::Event& ev) { samples::book_current(ev); }
};

TEST_F(LlBackground, OtherClassesGiveNoElectronBits) {
  setup("LLSTEER 'SELE' 'VETO' 'CLAS'");
  samples::Config cfg;
  samples::Generator g(cfg);
  for (Kind k : {Kind::TwoPhoton, Kind::Muons, Kind::Cosmics}) {
    SCOPED_TRACE(samples::kind_name(k));
    int with = 0;
    for (int n = 0; n < 40; ++n) {
      book(g.next(k));
      LLBAT();
      with += JBIT(LLCODE(), 8) || JBIT(LLCODE(), 13) || JBIT(LLCODE(), 14);
    }
    EXPECT_EQ(with, 0);
  }
  // Barrel Bhabhas (both electrons inside |cos| 0.7): both bits.
  int barrel = 0, both = 0;
  for (int n = 0; n < 200 && barrel < 10; ++n) {
    const samples::Event ev = g.next(Kind::Electrons);
    int inside = 0, electrons = 0;
    for (const samples::Particle& x : ev.tree)
      if (std::abs(x.pid) == 11 && x.stable) {
        ++electrons;
        inside += std::fabs(x.p.costh()) < 0.65 && x.p.e > 0.8 * ev.ebeam;
      }
    if (electrons != 2 || inside != 2) continue;
    ++barrel;
    book(ev);
    LLBAT();
    both += JBIT(LLCODE(), 8) && JBIT(LLCODE(), 13);
  }
  ASSERT_GE(barrel, 5);
  EXPECT_EQ(both, barrel);
}

}  // namespace
