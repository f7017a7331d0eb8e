// The qq l nu truth on generated W pairs: every semileptonic event gets the
// lepton class it was generated with, the tau events by their tau's decay
// (leptonic and hadronic), and the four-fermion state is the W pair's own.
#include <cmath>
#include <cstdio>
#include <map>
#include <string>
#include <utility>

#include "physics/wpairs/tests/ww4q_fixture.hpp"
#include "physics/wpairs/wwql.hpp"

namespace {

// The class from the generator's own record: the W's charged lepton, for a
// tau the tau's daughters (3 e, 4 mu, 6 one charged hadron, 7 three).
int generated_class(const samples::Event& ev) {
  for (size_t i = 0; i < ev.tree.size(); ++i) {
    const samples::Particle& l = ev.tree[i];
    const int a = std::abs(l.pid);
    if ((a != 11 && a != 13 && a != 15) || l.parent <= 0) continue;
    if (std::abs(ev.tree[size_t(l.parent - 1)].pid) != 24) continue;
    if (a == 11) return 1;
    if (a == 13) return 2;
    int ne = 0, nmu = 0, nh = 0;
    for (const samples::Particle& d : ev.tree) {
      if (d.parent != int(i) + 1) continue;
      const int c = std::abs(d.pid);
      ne += c == 11, nmu += c == 13, nh += c == 211 || c == 321;
    }
    if (nh == 0) return ne == 1 ? 3 : nmu == 1 ? 4 : -1;
    return nh == 1 ? 6 : nh == 3 ? 7 : -1;
  }
  return 0;
}

class QqlnuTruthOfSamples : public ww4qtest::FourJet {};

TEST_F(QqlnuTruthOfSamples, EveryClassAsGenerated) {
  struct Case {
    double ecm;
    int seed;
  };
  for (const Case& c : {Case{189.0, 61189}, Case{206.0, 61206}}) {
    SCOPED_TRACE(c.ecm);
    samples::Config cfg;
    cfg.ecm = c.ecm;
    cfg.seed = c.seed;
    cfg.decays = samples::Decays::SemiLeptonic;
    samples::Generator g(cfg);
    std::map<std::pair<int, int>, int> table;  // (generated, true) -> events
    std::map<int, int> first_w_lepton;         // events by class whose W- decayed into leptons
    for (int e = 0; e < 300; ++e) {
      const samples::Event ev = g.next(samples::Kind::WPairs);
      const int gen = generated_class(ev);
      book(ev);
      int n4f = 0, code = 0, flag = 0;
      int32_t ifl[4] = {}, idx[4] = {};
      WW4FTY(n4f, ifl, idx, code, flag);
      WWQLIN();
      const int truth = TRUELP.I(truelp::kClass);
      ++table[{gen, truth}];
      if (ev.tree[0].isec > 0) ++first_w_lepton[gen];
      // The W pair's own fermions: a charged lepton and its neutrino with
      // the W as mother, two quarks; a qq l nu code.
      EXPECT_EQ(n4f, 4) << "event " << e;
      EXPECT_EQ(flag & 1, 1) << "event " << e;
      EXPECT_GE(code, 85) << "event " << e;
      EXPECT_LE(code, 111) << "event " << e;
      int leptons = 0;
      for (int k = 0; k < 4; ++k) {
        if (std::abs(ifl[k]) < 11) continue;
        ++leptons;
        const samples::Particle& x = ev.tree[size_t(idx[k] - 1)];
        EXPECT_EQ(x.pid, ifl[k]);
        EXPECT_EQ(std::abs(ev.tree[size_t(x.parent - 1)].pid), 24) << "event " << e;
      }
      EXPECT_EQ(leptons, 2) << "event " << e;
    }
    std::string shown;
    for (const auto& [key, n] : table) {
      char line[48];
      std::snprintf(line, sizeof line, " %d->%d:%d", key.first, key.second, n);
      shown += line;
      EXPECT_EQ(key.first, key.second) << n << " events generated in class " << key.first;
    }
    std::printf("generated->true at %.0f GeV:%s\n", c.ecm, shown.c_str());
    // Every class is seen, the taus with the leptonic W first in TREE too.
    for (int cls : {1, 2, 3, 4, 6, 7}) EXPECT_GT((table[{cls, cls}]), 0) << cls;
    for (int cls : {3, 6, 7}) EXPECT_GT(first_w_lepton[cls], 0) << cls;
  }
}

}  // namespace
