// The l nu l nu selection on generated events at 189 and 206 GeV: its
// efficiency on W pairs decaying into two leptons, per pair class, and its
// acceptance of the other W-pair channels, Z pairs, single W, two-fermion
// and two-photon events. The lepton-pair preselection bit (LLLM) is set
// for events of 1 to 10 tracks without the multihadron bit.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "dst/blk.hpp"
#include "physics/wpairs/tests/ww_fixture.hpp"
#include "physics/wpairs/wwll.hpp"
#include "tools/samples/samples.hpp"
#include "zebra/zebra.hpp"

namespace {

using wwtest::WwTest;

struct Tally {
  int n = 0, selected = 0, cls[7] = {}, cls_sel[7] = {};
  int tiles = 0, veto = 0, catcher = 0, fwd_muons = 0;  // events with forward activity
};

class LnuLnuFigures : public WwTest {
 protected:
  Tally run(samples::Kind k, samples::Decays d, double ecm, int n) {
    samples::Config cfg;
    cfg.ecm = ecm;
    cfg.decays = d;
    cfg.forward = true;
    cfg.seed = 4242 + int(k);
    samples::Generator g(cfg);
    Tally t;
    for (int e = 0; e < n; ++e) {
      const samples::Event ev = g.next(k);
      samples::book_current(ev);
      QGFUNS();
      const uint32_t evty = uint32_t(CRO.I(cro::header(hword::kEvty)));
      const int nct = qg::count("CTRK");
      if (!(evty & (1u << 4)) && nct >= 1 && nct <= 10) CRO.I(cro::header(hword::kEvty)) = int32_t(evty | (1u << 3));
      out.clear();
      int isel = 0, ierr = 0;
      WWLNLN(isel, ierr);
      EXPECT_EQ(ierr, 0);
      const int kc = int(WWLLVC.R(117));
      // The generated fermions of a W pair (leptons from TREE, quarks from
      // JETS) and the decay types of its taus.
      if (k == samples::Kind::WPairs && WWLLVC.R(1) != 0.0f) {
        for (int c : {5, 93, 97, 101}) {
          const int code = std::abs(int(WWLLVC.R(c)));
          EXPECT_TRUE(code >= 1 && code <= 16) << c << " " << WWLLVC.R(c);
          const float tk = WWLLVC.R(126 + (c == 5 ? 0 : (c - 89) / 4));
          if (code == 15) EXPECT_TRUE(tk >= 0.0f && tk <= 4.0f) << tk;
          else EXPECT_EQ(tk, -1.0f);
        }
      }
      ++t.n;
      t.tiles += qg::count("DTE ") > 0;
      t.veto += WWLLVC.R(87) != 0.0f;
      t.catcher += WWLLVC.R(89) > 0.0f;
      t.fwd_muons += WWLLVC.R(35) > 0.0f;
      if (kc >= 0 && kc <= 6) ++t.cls[kc];
      if (isel == 1) {
        ++t.selected;
        if (kc >= 0 && kc <= 6) ++t.cls_sel[kc];
      }
    }
    return t;
  }
  static double frac(const Tally& t) { return t.n ? double(t.selected) / t.n : 0.0; }
};

TEST_F(LnuLnuFigures, EfficiencyAndBackgrounds) {
  using samples::Decays;
  using samples::Kind;
  for (double ecm : {189.0, 206.0}) {
    SCOPED_TRACE(ecm);
    const Tally sig = run(Kind::WPairs, Decays::Leptonic, ecm, 300);
    const Tally semi = run(Kind::WPairs, Decays::SemiLeptonic, ecm, 200);
    const Tally had = run(Kind::WPairs, Decays::Hadronic, ecm, 100);
    const Tally zz = run(Kind::ZPairs, Decays::All, ecm, 200);
    const Tally ew = run(Kind::SingleW, Decays::All, ecm, 200);
    const Tally ff = run(Kind::ZGamma, Decays::All, ecm, 300);
    const Tally gg = run(Kind::TwoPhoton, Decays::All, ecm, 300);
    std::printf("l nu l nu at %.0f GeV: efficiency %.3f (%d of %d)\n", ecm, frac(sig), sig.selected, sig.n);
    for (int c = 0; c <= 6; ++c)
      std::printf("  KCLASS %d: %4d events, %4d selected\n", c, sig.cls[c], sig.cls_sel[c]);
    const std::pair<const char*, const Tally*> bg[] = {{"W pairs qq l nu", &semi}, {"W pairs qqqq", &had},
                                                      {"Z pairs", &zz},           {"single W", &ew},
                                                      {"two-fermion", &ff},       {"two-photon", &gg}};
    for (const auto& [name, t] : bg)
      std::printf("  %-16s accepted %.3f (%d of %d); tiles %d, MIP veto %d, gamma catcher %d, forward muons %d\n",
                  name, frac(*t), t->selected, t->n, t->tiles, t->veto, t->catcher, t->fwd_muons);
    std::printf("  signal: tiles %d, MIP veto %d, gamma catcher %d, forward muons %d\n", sig.tiles, sig.veto,
                sig.catcher, sig.fwd_muons);
    // The forward region is seen: tiles in some events of every sample near
    // the beam, the forward muons of Z pairs.
    EXPECT_GT(ff.tiles + gg.tiles + zz.tiles, 0);
    EXPECT_GT(frac(sig), 0.4);
    EXPECT_LT(frac(had), 0.02);
    EXPECT_LT(frac(semi), 0.1);
    EXPECT_LT(frac(ff), 0.2);
    EXPECT_LT(frac(gg), 0.2);
  }
}

// Every event written (no lepton-pair preselection): the quarks of qq l nu
// pairs fill the truth columns from their partons.
TEST_F(LnuLnuFigures, QuarkTruthColumns) {
  WWLLRA.I(wwc::kBxRsa) = 1;
  const Tally t = run(samples::Kind::WPairs, samples::Decays::SemiLeptonic, 189.0, 20);
  WWLLRA.I(wwc::kBxRsa) = 0;
  EXPECT_EQ(t.n, 20);
  int quarks = 0;
  for (int c : {5, 93, 97, 101}) quarks += std::abs(int(WWLLVC.R(c))) <= 6;
  EXPECT_EQ(quarks, 2);
}

}  // namespace
