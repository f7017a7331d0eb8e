// The cut-based qq l nu and the two qq tau nu selections on generated
// events at 189 and 206 GeV: efficiencies by the generated channel of the
// W pairs and the fractions of Z pairs, single W, two-fermion and
// two-photon events kept, against the Monte-Carlo truth.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "physics/wpairs/tests/ww_fixture.hpp"
#include "tools/samples/samples.hpp"
#include "zebra/zebra.hpp"

namespace {

using wwtest::WwTest;

// The four methods: traditional and TGC-style qq l nu, cut-based and
// likelihood qq tau nu.
constexpr int kMethods = 4;
const char* const kMethod[kMethods] = {"qqln C", "qqln T", "qqtn C", "qqtn L"};

struct Tally {
  int n = 0;
  int sel[kMethods] = {};
  double eff(int m) const { return n ? double(sel[m]) / n : 0.0; }
};

// The generated final state of a W pair: 1 qq e nu, 2 qq mu nu, 3 qq tau
// nu, 4 four quarks, 5 fully leptonic.
int channel() {
  int t = 0, idec[2] = {0, 0};
  float xmas[2], psum[4];
  WWINFO(t, xmas, idec, psum);
  const int a = idec[0], b = idec[1];
  // A leptonic W's code is its charged lepton's (11, 13, 15); a hadronic
  // one's pairs the up-type quark's code with the down-type's (21 ... 65).
  const bool qa = a != 11 && a != 13 && a != 15, qb = b != 11 && b != 13 && b != 15;
  if (qa && qb) return 4;
  if (!qa && !qb) return 5;
  const int l = qa ? b : a;
  return l == 11 ? 1 : l == 13 ? 2 : l == 15 ? 3 : 0;
}

class FiguresSemileptonic : public WwTest {
 protected:
  static void book(const samples::Event& ev) {
    samples::book_current(ev);
    QGFUNS();
  }
  static void run(Tally& t) {
    ++t.n;
    int isel = 0, ierr = 0;
    WWQQEM(isel, ierr);
    t.sel[0] += isel;
    WWQLTV(isel, ierr);
    t.sel[1] += isel;
    WWTTAU(isel, ierr);
    t.sel[2] += isel;
    WWLTAU(isel, ierr);
    t.sel[3] += isel;
  }
  static void print(double ecm, const char* what, const Tally& t) {
    std::printf("  %5.0f GeV %-12s %4d events:", ecm, what, t.n);
    for (int m = 0; m < kMethods; ++m) std::printf("  %s %5.3f", kMethod[m], t.eff(m));
    std::printf("\n");
  }
};

TEST_F(FiguresSemileptonic, EfficienciesAndBackgroundsAgainstTheTruth) {
  const int n = std::getenv("XTAVO_WW_FIGURES") ? 1000 : 150;
  for (const double ecm : {189.0, 206.0}) {
    samples::Config cfg;
    cfg.ecm = ecm;
    cfg.seed = 4242 + int(ecm);
    cfg.decays = samples::Decays::All;
    cfg.chamber_words = true;  // the muon identification reads the layer masks
    samples::Generator g(cfg);
    Tally ww[6];
    for (int e = 0; e < n * 3; ++e) {
      book(g.next(samples::Kind::WPairs));
      const int c = channel();
      run(ww[c]);
    }
    Tally bkg[5];
    const samples::Kind kinds[5] = {samples::Kind::ZPairs, samples::Kind::SingleW, samples::Kind::ZGamma,
                                    samples::Kind::TwoPhoton, samples::Kind::Hadrons};
    for (int k = 0; k < 5; ++k)
      for (int e = 0; e < n; ++e) {
        book(g.next(kinds[k]));
        run(bkg[k]);
      }
    const char* names[6] = {"other", "qq e nu", "qq mu nu", "qq tau nu", "qqqq", "l nu l nu"};
    for (int c = 1; c <= 5; ++c) print(ecm, names[c], ww[c]);
    const char* bnames[5] = {"ZZ", "single W", "Z/gamma*", "two-photon", "Z-peak qq"};
    for (int k = 0; k < 5; ++k) print(ecm, bnames[k], bkg[k]);
    // The channels each method is made for against four-quark W pairs and
    // the two-fermion and two-photon events. Most qq e nu and qq mu nu
    // events have R_vis <= 1 when the lepton is counted once. The fixed
    // tables of the tau likelihood tell this generator's tau jets from
    // quark jets less well than the cuts do.
    for (int m = 0; m < 2; ++m) {
      for (int c : {1, 2}) EXPECT_GT(ww[c].eff(m), 0.5) << ecm << kMethod[m] << names[c];
      EXPECT_LT(ww[4].eff(m), 0.02) << ecm << kMethod[m];
    }
    for (int m = 2; m < 4; ++m) {
      // Of some sixty events, about twelve and five.
      EXPECT_GT(ww[3].eff(m), m == 2 ? 0.12 : 0.05) << ecm << kMethod[m];
      EXPECT_LT(ww[4].eff(m), 0.02) << ecm << kMethod[m];
    }
    for (int m = 0; m < kMethods; ++m)
      for (int k : {2, 3, 4}) EXPECT_LT(bkg[k].eff(m), 0.02) << ecm << kMethod[m] << bnames[k];
  }
}

}  // namespace
