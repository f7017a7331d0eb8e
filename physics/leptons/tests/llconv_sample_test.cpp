// Conversions found on the sample events against the generated ones: the
// finder's geometric pairing and the DST's conversion vertices on photons
// converting in the walls, the fakes on tau pairs and multihadrons, and the
// gammas of the LL arrays; the tau decay classes against the generated
// decays.
#include <cmath>
#include <cstdio>
#include <map>

#include "dst/blk.hpp"
#include "physics/leptons/lltau.hpp"
#include "physics/leptons/tests/ll_fixture.hpp"
#include "tools/samples/samples.hpp"

namespace {

using lltest::LlTest;

class LlConvSamples : public LlTest {
 protected:
  static void book(const samples::Event& ev) { samples::book_current(ev); }
  // Candidates of the last LLGCON call whose two tracks are the two
  // electrons of one generated photon, and the others.
  static void score(const samples::Event& ev, int& good, int& fake) {
    for (int k = 1; k <= LLGCTP.I(llg::kNcand); ++k) {
      const int t1 = std::abs(LLGCTP.I(llg::kTrk1 + k)), t2 = std::abs(LLGCTP.I(llg::kTrk2 + k));
      bool ok = false;
      if (t1 >= 1 && t2 >= 1 && t1 <= int(ev.tracks.size()) && t2 <= int(ev.tracks.size())) {
        const samples::Particle& a = ev.tree[size_t(ev.tracks[size_t(t1 - 1)].itree - 1)];
        const samples::Particle& b = ev.tree[size_t(ev.tracks[size_t(t2 - 1)].itree - 1)];
        ok = a.sflg == 6 && b.sflg == 6 && a.parent == b.parent && a.pid == -b.pid;
      }
      (ok ? good : fake) += 1;
    }
  }
  // A photon whose two electrons both left a track.
  static bool seen(const samples::Event& ev) {
    int n = 0;
    for (const samples::Track& t : ev.tracks) n += ev.tree[size_t(t.itree - 1)].sflg == 6;
    return n == 2;
  }
};

TEST_F(LlConvSamples, FoundAgainstGenerated) {
  setup("LLSTEER 'FILL'");
  samples::Config cfg;
  samples::Generator g(cfg);
  int events = 0, found[3] = {}, fakes[3] = {}, gammas = 0;
  for (int e = 0; e < 300; ++e) {
    const samples::Event ev = g.next(samples::Kind::Conversions);
    if (!seen(ev)) continue;
    ++events;
    book(ev);
    LLBAT();
    for (int m = 1; m <= 2; ++m) {
      LLGCON(m, 1.5f * LLTRAR.R(llt::kEbeam));
      int good = 0, fake = 0;
      score(ev, good, fake);
      found[m] += good > 0;
      fakes[m] += fake;
    }
    LLCONV();
    gammas += LLTRAI.I(llt::kNconv) > 0;
  }
  int bg[3] = {}, bgev = 0;
  for (samples::Kind k : {samples::Kind::Taus, samples::Kind::Hadrons})
    for (int e = 0; e < 100; ++e) {
      const samples::Event ev = g.next(k);
      book(ev);
      LLBAT();
      ++bgev;
      for (int m = 1; m <= 2; ++m) {
        LLGCON(m, 1.5f * LLTRAR.R(llt::kEbeam));
        int good = 0, fake = 0;
        score(ev, good, fake);
        bg[m] += fake;
      }
    }
  std::printf(" conversions with both tracks: %d\n", events);
  for (int m = 1; m <= 2; ++m)
    std::printf(" method %d: found %.3f, fake candidates %d; in %d tau and hadron events %d\n", m,
                double(found[m]) / events, fakes[m], bgev, bg[m]);
  std::printf(" LLCONV gammas: %.3f of the conversions\n", double(gammas) / events);
  ASSERT_GT(events, 100);
  EXPECT_GT(double(found[2]) / events, 0.9);  // the DST's own vertices
  EXPECT_GT(double(found[1]) / events, 0.3);
  EXPECT_LT(bg[2], 5);
}

TEST_F(LlConvSamples, DecayClassesAgainstGenerated) {
  setup("LLSTEER 'FILL'");
  samples::Config cfg;
  samples::Generator g(cfg);
  std::map<int, int> classes;
  int agree = 0, taus = 0;
  for (int e = 0; e < 200; ++e) {
    const samples::Event ev = g.next(samples::Kind::Taus);
    book(ev);
    LLBAT();
    LLMCTP();
    for (int s = 0; s < 2; ++s) {
      // The generated decay of the tau of this charge, classified here.
      int tau = 0;
      for (size_t i = 0; i < ev.tree.size(); ++i)
        if (ev.tree[i].pid == (s == 0 ? 15 : -15)) tau = int(i) + 1;
      ASSERT_GT(tau, 0);
      int nvis = 0, nch = 0, nne = 0, one = 0;
      double q = 0;
      for (const samples::Particle& x : ev.tree) {
        if (x.parent != tau) continue;
        const int a = std::abs(x.pid);
        if (a == 12 || a == 14 || a == 16 || a == 22) continue;
        ++nvis;
        one = a;
        q += x.q;
        nch += a == 211;
        nne += a == 111;
      }
      int want = 0;
      const int iq = int(std::lround(q));
      if (nvis == 1) want = (one == 11 ? 1 : one == 13 ? 2 : one == 211 ? 3 : one == 213 ? 6 : 7) * iq;
      else if (nch == 3 && nne == 1) want = 9 * iq;
      const int got = int(LLNCTP.R(1 + 86 + s));
      agree += got == want;
      ++classes[got];
      ++taus;
    }
  }
  std::printf(" decay classes of %d taus:", taus);
  for (auto [c, n] : classes) std::printf(" %d:%d", c, n);
  std::printf("\n");
  EXPECT_EQ(agree, taus);
  for (int c : {1, 2, 3, 6, 7, 9}) EXPECT_GT(classes[c] + classes[-c], 5) << c;
}

}  // namespace
