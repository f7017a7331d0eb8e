// The express line on generated events of every class at the Z pole and
// above the W-pair threshold: the loose and tight fractions against the
// events whose true missing momentum (the generated neutrinos) passes the
// momentum cuts, and EVT2 NELO and NETI following the decision.
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "ffread/ffread.hpp"
#include "hbook/hbook.hpp"
#include "physics/eflow/eflow.hpp"
#include "physics/selection/classify.hpp"
#include "physics/selection/hi.hpp"
#include "physics/selection/lumisw.hpp"
#include "physics/selection/selection.hpp"
#include "physics/selection/tests/all_flags.hpp"
#include "physics/selection/tests/selection_fixture.hpp"

namespace {

class HiSamples : public seltest::SelTest {
 protected:
  void SetUp() override {
    SelTest::SetUp();
    FFINIT(0);
    FFSET("SIZE", 12);
    hi::reset();
    GCCOM.clear();
    HIINIT();
    HISETR();
  }
  void TearDown() override {
    hi::reset();
    GCCOM.clear();
    hbook::reset_all();
    // The classification's once-per-job lines of the SW selection.
    lumisw::reset();
    lumisw::reset_corrections();
    SelTest::TearDown();
  }
};

bool neutrino(int pid) {
  const int a = std::abs(pid);
  return a == 12 || a == 14 || a == 16;
}

// The generated missing momentum: the stable neutrinos' sum.
samples::Vec4 missing(const samples::Event& ev) {
  samples::Vec4 m;
  for (const samples::Particle& p : ev.tree)
    if (p.stable && neutrino(p.pid)) m.px += p.p.px, m.py += p.p.py, m.pz += p.p.pz, m.e += p.p.e;
  return m;
}

struct Rates {
  int n = 0, loose = 0, tight = 0, true_loose = 0, true_tight = 0;
};

// The classes with a true missing momentum (tau pairs) and without.
bool has_neutrinos(samples::Kind k) { return k == samples::Kind::Taus; }

TEST_F(HiSamples, FractionsPerClassAgainstTheTrueMissingMomentum) {
  const samples::Kind kinds[] = {samples::Kind::Hadrons, samples::Kind::Electrons, samples::Kind::Muons,
                                 samples::Kind::Taus};
  // With the default cuts, then without the topological ones (acoplanarity
  // and the backward cones), where the momentum cuts alone decide.
  for (const bool topology : {true, false}) {
    HIEPAR.R(hiep::kLacop) = topology ? 10.0f : 0.0f;
    HIEPAR.R(hiep::kLebak) = HIEPAR.R(hiep::kTebak) = topology ? 2.0f : 0.0f;
    for (double ecm : {91.2, 189.0, 207.0}) {
      for (samples::Kind k : kinds) {
        samples::Config cfg;
        cfg.ecm = ecm;
        samples::Generator gen(cfg);
        Rates r;
        for (int i = 0; i < 400; ++i) {
          const samples::Event ev = gen.next(k);
          seltest::book_sample(ev);
          int res = -1;
          HIELIN(res);
          ASSERT_TRUE(res >= 0 && res <= 2);
          const samples::Vec4 m = missing(ev);
          const double pt = m.pt(), c = m.p() > 0 ? std::fabs(m.pz / m.p()) : 1.0;
          ++r.n;
          r.loose += res >= 1, r.tight += res == 2;
          r.true_loose += pt >= 4.0 && c <= 0.9;
          r.true_tight += pt >= 5.0 && c <= 0.7;
        }
        const double loose = double(r.loose) / r.n, tight = double(r.tight) / r.n;
        const double tl = double(r.true_loose) / r.n, tt = double(r.true_tight) / r.n;
        std::printf("express line %s %5.1f GeV %-9s loose %.3f tight %.3f, true missing pT passing %.3f %.3f\n",
                    topology ? "default cuts " : "no topology  ", ecm, samples::kind_name(k), loose, tight, tl, tt);
        const std::string what = std::string(samples::kind_name(k)) + " " + std::to_string(ecm);
        EXPECT_LE(tight, loose) << what;
        if (!has_neutrinos(k)) { EXPECT_EQ(tl, 0.0) << what; }
        if (topology) {
          // Never more candidates than events with a true missing momentum,
          // beyond a few measured ones.
          EXPECT_LE(loose, tl + 0.03) << what;
        } else if (has_neutrinos(k)) {
          EXPECT_NEAR(loose, tl, 0.15) << what;
          EXPECT_NEAR(tight, tt, 0.15) << what;
        }
      }
    }
  }
}

// The true energy of the electrons and photons of at least min GeV on each
// side (polar angle below pi/2 first) in a forward acceptance (rad).
void forward_energy(const samples::Event& ev, double lo, double hi, double min, double* side) {
  side[0] = side[1] = 0;
  for (const samples::Particle& p : ev.tree) {
    if (!p.stable || !(std::abs(p.pid) == 11 || p.pid == 22) || !(p.p.e >= min)) continue;
    const double th = std::acos(std::min(1.0, std::fabs(p.p.costh())));
    if (th >= lo && th <= hi) side[p.p.pz > 0 ? 0 : 1] += p.p.e;
  }
}

// The forward, luminometer and time-of-flight cuts (reasons 4, 5 and 3) on
// events with the time-of-flight hits and the small-angle calorimeters:
// radiative returns above the W-pair threshold against the test's count
// of events whose generated photons and electrons put more than the cut's
// energy into the FD calorimeter (60-100 mrad, clusters from 1.5 GeV) and
// the gamma catcher (100-173 mrad, from 5 GeV) or into the luminometer
// (25-58 mrad, from 0.5 GeV) on one side; collision muon pairs never
// rejected by their times, cosmic muons through the beam region, whose
// lower leg comes about 15 ns late, nearly always.
TEST_F(HiSamples, ForwardLuminometerAndTimeOfFlightCuts) {
  HIEPAR.R(hiep::kLacop) = HIEPAR.R(hiep::kLebak) = HIEPAR.R(hiep::kTebak) = 0.0f;
  struct Case {
    samples::Kind kind;
    double ecm;
  } cases[] = {{samples::Kind::ZGamma, 189.0}, {samples::Kind::ZGamma, 207.0}, {samples::Kind::Muons, 91.2},
               {samples::Kind::ChamberCosmics, 91.2}};
  for (const Case& c : cases) {
    samples::Config cfg;
    cfg.ecm = c.ecm;
    cfg.forward = cfg.tof = cfg.small_angle = true;
    samples::Generator gen(cfg);
    int reached[3] = {}, rejected[3] = {}, agree[3] = {}, expected[3] = {};
    for (int i = 0; i < 150; ++i) {
      const samples::Event ev = gen.next(c.kind);
      seltest::book_sample(ev);
      int before[16];
      for (int r = 1; r <= 15; ++r) before[r] = HIEPAR.I(4 + r);
      int res = -1;
      HIELIN(res);
      ASSERT_TRUE(res >= 0 && res <= 2);
      int reason = 0;
      for (int r = 1; r <= 15; ++r)
        if (HIEPAR.I(4 + r) != before[r]) reason = r;
      double fd[2], catcher[2], sw[2];
      forward_energy(ev, 0.060, 0.100, 1.5, fd);
      forward_energy(ev, 0.100, 0.173, 5.0, catcher);
      fd[0] += catcher[0], fd[1] += catcher[1];
      forward_energy(ev, 0.025, 0.058, 0.5, sw);
      const bool want[3] = {false, fd[0] > 2.0 || fd[1] > 2.0, sw[0] > 5.0 || sw[1] > 5.0};
      // Reasons 3, 4, 5 as k = 0, 1, 2: each among the events that reach it.
      for (int k = 0; k < 3; ++k) {
        if (reason != 0 && reason < 3 + k) break;
        if (k == 0 && GCEFN1.I(gcefn1::items(1)) != 2) continue;
        ++reached[k];
        rejected[k] += reason == 3 + k, expected[k] += want[k];
        agree[k] += (reason == 3 + k) == want[k];
      }
    }
    std::printf("express line %-9s %5.1f GeV: reason 3 %d of %d, reason 4 %d of %d (true %d), "
                "reason 5 %d of %d (true %d); agreeing %d, %d, %d\n",
                samples::kind_name(c.kind), c.ecm, rejected[0], reached[0], rejected[1], reached[1], expected[1],
                rejected[2], reached[2], expected[2], agree[0], agree[1], agree[2]);
    const std::string what = std::string(samples::kind_name(c.kind)) + " " + std::to_string(c.ecm);
    if (c.kind == samples::Kind::ZGamma) {
      EXPECT_GT(expected[1], 5) << what;
      EXPECT_GT(expected[2], 5) << what;
      EXPECT_GE(agree[1], 0.9 * reached[1]) << what;
      EXPECT_GE(agree[2], 0.9 * reached[2]) << what;
    } else if (c.kind == samples::Kind::Muons) {
      EXPECT_GT(reached[0], 50) << what;
      EXPECT_EQ(rejected[0], 0) << what;
    } else {
      EXPECT_GT(reached[0], 10) << what;
      EXPECT_GE(rejected[0], 0.8 * reached[0]) << what;
    }
  }
}

// The classification's EVT2 NELO and NETI are the decision's: the same
// event decided again after the classification gives the bits it set.
TEST_F(HiSamples, ClassificationBitsFollowTheDecision) {
  HIEPAR.R(hiep::kLacop) = HIEPAR.R(hiep::kLebak) = HIEPAR.R(hiep::kTebak) = 0.0f;
  RCNTRL.I(rc::kUpdate) = 1;
  samples::Config cfg;
  cfg.ecm = 91.2;
  samples::Generator gen(cfg);
  int seen[3] = {0, 0, 0};
  for (int i = 0; i < 60; ++i) {
    seltest::book_sample(gen.next(i % 2 ? samples::Kind::Taus : samples::Kind::Hadrons));
    QVEVTY();
    const uint32_t t = uint32_t(CRO.I(cro::header(hword::kEvt2)));
    int r = -1;
    HIELIN(r);
    ASSERT_TRUE(r >= 0 && r <= 2);
    ++seen[r];
    EXPECT_EQ(bool(t & (1u << 13)), r >= 1) << i;
    EXPECT_EQ(bool(t & (1u << 14)), r == 2) << i;
  }
  RCNTRL.I(rc::kUpdate) = 0;
  EXPECT_GT(seen[0], 0);
  EXPECT_GT(seen[1] + seen[2], 0);
  EXPECT_GT(seen[2], 0);
}

}  // namespace
