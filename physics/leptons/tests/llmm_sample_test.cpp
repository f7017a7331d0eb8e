// The muon-pair class on the sample classes: muon pairs inside the
// acceptance counted from the truth, the other classes as backgrounds, and
// the back-to-back words on cosmic muons seen in both chamber hemispheres.
#include <cmath>

#include "kernlib/kernlib.hpp"
#include "physics/leptons/llmm.hpp"
#include "physics/leptons/tests/ll_fixture.hpp"
#include "tools/samples/samples.hpp"

namespace {

using lltest::LlTest;

class LlMuSamples : public LlTest {
 protected:
  static void book(const samples::Event& ev) { samples::book_current(ev); }
  // Both generated muons within |cos| 0.95 and above 6 GeV, their energies
  // (each at most the beam energy) at least 0.6 of Ecm.
  static bool accepted(const samples::Event& ev) {
    int n = 0;
    double e = 0;
    for (const samples::Particle& x : ev.tree)
      if (std::abs(x.pid) == 13 && x.stable) {
        if (std::fabs(x.p.costh()) > 0.95 || x.p.e < 6) return false;
        ++n;
        e += std::min(x.p.e, ev.ebeam);
      }
    return n == 2 && e >= 0.6 * 2 * ev.ebeam;
  }
  struct Counts {
    int events = 0, accepted = 0, selected = 0, selected_in = 0, mu_btb = 0, mu_reached = 0;
  };
  Counts run(samples::Kind k, int n, double ecm, bool chamber_words) {
    samples::Config cfg;
    cfg.ecm = ecm;
    cfg.chamber_words = chamber_words;
    samples::Generator g(cfg);
    Counts c;
    for (int i = 0; i < n; ++i) {
      const samples::Event ev = g.next(k);
      book(ev);
      LLBAT();
      const bool sel = JBIT(LLCODE(), 9) == 1, acc = accepted(ev);
      ++c.events;
      c.accepted += acc;
      c.selected += sel;
      c.selected_in += sel && acc;
      c.mu_reached += llmm::col(36) < 999.0f;
      c.mu_btb += LLCCMP.I(llmm::kBtbMu);
    }
    return c;
  }
};

TEST_F(LlMuSamples, EfficiencyAndBackgrounds) {
  setup("LLSTEER 'CLAS'\nLLNTUP 'NCMP'");
  LLCUMP.I(10) = 0;
  for (double ecm : {91.2, 200.0}) {
    const Counts mu = run(samples::Kind::Muons, 100, ecm, true);
    ASSERT_GT(mu.accepted, 50) << ecm;
    const double eff = double(mu.selected_in) / mu.accepted;
    EXPECT_GT(eff, 0.85) << ecm;
    std::printf("ecm %.1f: muon pairs %d, accepted %d, selected %d (%d inside), efficiency %.3f\n", ecm, mu.events,
                mu.accepted, mu.selected, mu.selected_in, eff);
    for (samples::Kind k : {samples::Kind::Electrons, samples::Kind::Hadrons, samples::Kind::Taus}) {
      const Counts b = run(k, 100, ecm, true);
      std::printf("ecm %.1f: %s selected %d of %d\n", ecm, samples::kind_name(k), b.selected, b.events);
      // Electron pairs are left to the classes before this one: their
      // end-cap clusters fail the cluster quality (the samples give FRMX 1.0
      // to big clusters), so the tracks look isolated.
      if (k != samples::Kind::Electrons) {
        EXPECT_LE(b.selected, k == samples::Kind::Taus ? 15 : 3) << samples::kind_name(k) << " " << ecm;
      }
    }
  }
}

TEST_F(LlMuSamples, CosmicsThroughBothHemispheres) {
  setup("LLSTEER 'CLAS'\nLLNTUP 'NCMP'");
  LLCUMP.I(10) = 0;
  // Cosmic muons through the beam region reach the chambers above and
  // below: the chamber blocks are back to back as a muon pair's are.
  const Counts cos = run(samples::Kind::ChamberCosmics, 200, 91.2, false);
  const Counts mu = run(samples::Kind::Muons, 200, 91.2, true);
  std::printf("chamber cosmics: selected %d, chamber pair %d, back to back %d of %d\n", cos.selected, cos.mu_reached,
              cos.mu_btb, cos.events);
  std::printf("muon pairs:      selected %d, chamber pair %d, back to back %d of %d\n", mu.selected, mu.mu_reached,
              mu.mu_btb, mu.events);
  EXPECT_GT(cos.mu_reached, cos.events / 2);
  EXPECT_GT(mu.mu_reached, mu.events / 2);
  EXPECT_GT(cos.mu_btb, 0);
  EXPECT_GT(mu.mu_btb, mu.mu_reached / 2);
  // The plain cosmics pass far from the beam: never a muon pair.
  const Counts far = run(samples::Kind::Cosmics, 100, 91.2, false);
  EXPECT_EQ(far.selected, 0);
}

}  // namespace
