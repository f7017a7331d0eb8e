// The 51-bin tau-jet reference tables (isolation ring, jet against missing
// momentum, cosines to the other jets) against tau and quark jets of
// generated qq tau nu events: each table describes its own kind of jet
// better than the other kind's table. With XTAVO_WW_TAUREF set the test
// prints the generated distributions (the source of the compiled tables).
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "dst/blk.hpp"
#include "libs/px.hpp"
#include "physics/wpairs/tests/ww_fixture.hpp"
#include "tools/samples/samples.hpp"
#include "zebra/zebra.hpp"

namespace {

using wwtest::WwTest;

const char* const kVar[3] = {"TISO", "TCJE", "TC12"};

class TauReference : public WwTest {};

TEST_F(TauReference, TablesDescribeGeneratedTauAndQuarkJets) {
  const bool dump = std::getenv("XTAVO_WW_TAUREF") != nullptr;
  const int n = dump ? 20000 : 600;
  samples::Config cfg;
  cfg.ecm = 189.0;
  cfg.seed = 1789;
  cfg.decays = samples::Decays::SemiLeptonic;
  samples::Generator g(cfg);
  double h[2][3][51] = {};  // tau, quark jets
  double loglr[2][3] = {};  // summed log(P_tau / P_quark) by kind of jet
  int njets[2] = {0, 0};
  for (int e = 0; e < n; ++e) {
    const samples::Event ev = g.next(samples::Kind::WPairs);
    int itau = -1;
    for (size_t k = 0; k < ev.tree.size(); ++k)
      if (std::abs(ev.tree[k].pid) == 15) itau = int(k);
    if (itau < 0) continue;
    samples::book_current(ev);
    QGFUNS();
    int ierr = 0;
    WWQCUT(" ", ierr);
    WWSLCT();
    WWTRKS.I(wwt::kMode) = WWQTSE.I(11);
    float y23 = 0, y34 = 0, p[5];
    WWJET(3, "D", y23, y34, ierr);
    if (ierr != 0 || WWJETZ.I(4) != 3) continue;
    WWGCE(2, 0, p, ierr);
    const float pmiss[4] = {-p[0], -p[1], -p[2], std::sqrt(p[0] * p[0] + p[1] * p[1] + p[2] * p[2])};
    // The tau jet: the jet nearest the generated tau.
    const float tdir[3] = {float(ev.tree[size_t(itau)].p.px), float(ev.tree[size_t(itau)].p.py),
                           float(ev.tree[size_t(itau)].p.pz)};
    int taujet = 0;
    float best = -2, c = 0, th = 0;
    for (int j = 1; j <= 3; ++j) {
      PXANG3(WWJETZ.rat(5 * j), tdir, c, th, ierr);
      if (ierr == 0 && c > best) best = c, taujet = j;
    }
    if (best < 0.9f) continue;
    for (int j = 1; j <= 3; ++j) {
      float e10 = 0, e20 = 0;
      int nt = 0, nc = 0;
      WWISO("AJET", j, 0.1745329f, e10, nt, nc, nullptr, nullptr, ierr);
      WWISO("AJET", j, 0.3490658f, e20, nt, nc, nullptr, nullptr, ierr);
      float v[3];
      v[0] = e20 - e10;
      PXANG3(WWJETZ.rat(5 * j), pmiss, v[1], th, ierr);
      if (ierr != 0) v[1] = 0;
      v[2] = 0;
      for (int k = 1; k <= 3; ++k)
        if (k != j) {
          PXANG3(WWJETZ.rat(5 * j), WWJETZ.rat(5 * k), c, th, ierr);
          v[2] += c;
        }
      const int kind = j == taujet ? 0 : 1;
      ++njets[kind];
      for (int i = 0; i < 3; ++i) {
        int ibin = 0;
        float x = v[i];
        WWGTBN(kVar[i], x, ibin, ierr);
        if (ibin >= 1 && ibin <= 51) h[kind][i][ibin - 1] += 1;
        float ps = 0, pb = 0;
        x = v[i];
        WWGTPB(kVar[i], x, ps, pb, ierr);
        loglr[kind][i] += std::log((ps + 1e-4) / (pb + 1e-4));
      }
    }
  }
  ASSERT_GT(njets[0], 50);
  if (dump) {
    for (int kind = 0; kind < 2; ++kind)
      for (int i = 0; i < 3; ++i) {
        double s = 0;
        for (double x : h[kind][i]) s += x;
        std::printf("%s %s:", kind ? "quark" : "tau", kVar[i]);
        for (double x : h[kind][i]) std::printf(" %.4g", s > 0 ? x / s : 0.0);
        std::printf("\n");
      }
  }
  // Tau jets score higher under the tau tables than quark jets do, and
  // above 0 over the three variables together.
  double sum = 0;
  for (int i = 0; i < 3; ++i) {
    EXPECT_GT(loglr[0][i] / njets[0], loglr[1][i] / njets[1]) << kVar[i];
    sum += loglr[0][i] / njets[0];
  }
  EXPECT_GT(sum, 0.5);
}

}  // namespace
