// Generated W pairs at 189 GeV: the lepton identification against the
// truth (efficiency for the leptons of the W decays, purity of what it
// calls a lepton) and the energies and directions of four Durham jets
// against the quarks.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <numeric>
#include <vector>

#include "physics/pid/pid.hpp"
#include "physics/wpairs/tests/ww_fixture.hpp"
#include "physics/wpairs/wwfit.hpp"
#include "tools/samples/samples.hpp"
#include "zebra/zebra.hpp"

namespace {

class WwSamples : public wwtest::WwTest {
 protected:
  static void book(const samples::Event& ev) {
    samples::book_current(ev);
    QGFUNS();
    WWSLCT();
  }
  static samples::Config config(samples::Decays d, int seed) {
    samples::Config c;
    c.ecm = 189.0;
    c.seed = seed;
    c.decays = d;
    c.chamber_words = true;
    return c;
  }
};

// Of the selected tracks: those of the W's electron or muon, how many the
// identification finds, and how many of the tracks it calls electrons or
// muons are the W's leptons or leptons of its tau; all tracks, and the
// isolated ones above 5 GeV (no other selected track within 15 degrees),
// which is what the selections look at.
TEST_F(WwSamples, LeptonIdentificationAgainstTheTruth) {
  samples::Generator gen(config(samples::Decays::SemiLeptonic, 7351));
  struct Tally {
    int prompt = 0, found = 0, called = 0, called_true = 0;
  };
  Tally t[2][2][2];  // [card level, the package's standard test][electron, muon][all, isolated]
  const int levels[2] = {WWELSE.I(1), WWMUSE.I(1)};
  id::reset();  // the identification package's defaults, for level 1
  for (int iev = 0; iev < 300; ++iev) {
    const samples::Event ev = gen.next(samples::Kind::WPairs);
    book(ev);
    const int nct = WWTRKS.I(wwt::kNct);
    for (int n = 1; n <= nct; ++n) {
      const int k = WWTRKS.I(wwt::kCtDst + n);
      const samples::Particle& x = ev.tree[size_t(ev.tracks[size_t(k - 1)].itree - 1)];
      const int mother = x.parent > 0 ? std::abs(ev.tree[size_t(x.parent - 1)].pid) : 0;
      const float* v = WWTRKS.rat(wwt::kCtP + 5 * n);
      const double pn = std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
      bool isolated = pn > 5;
      for (int m = 1; m <= nct && isolated; ++m) {
        if (m == n) continue;
        const float* w = WWTRKS.rat(wwt::kCtP + 5 * m);
        const double pm = std::sqrt(w[0] * w[0] + w[1] * w[1] + w[2] * w[2]);
        if ((v[0] * w[0] + v[1] * w[1] + v[2] * w[2]) / (pn * pm) > std::cos(15 * 3.14159265 / 180)) isolated = false;
      }
      for (int v = 0; v < 2; ++v) {
        WWELSE.I(1) = v == 0 ? levels[0] : 1;
        WWMUSE.I(1) = v == 0 ? levels[1] : 1;
        int id[2] = {0, 0};
        WWELID(k, id[0]);
        WWMUID(k, id[1]);
        for (int l = 0; l < 2; ++l) {
          const bool is = std::abs(x.pid) == (l == 0 ? 11 : 13);
          const bool prompt = is && mother == 24;
          for (int c = 0; c < 2; ++c) {
            if (c == 1 && !isolated) continue;
            Tally& y = t[v][l][c];
            y.prompt += prompt;
            y.found += prompt && id[l] == 1;
            y.called += id[l] == 1;
            y.called_true += is && (mother == 24 || mother == 15) && id[l] == 1;
          }
        }
      }
      WWELSE.I(1) = levels[0], WWMUSE.I(1) = levels[1];
    }
  }
  for (int v = 0; v < 2; ++v)
    for (int l = 0; l < 2; ++l)
      for (int c = 0; c < 2; ++c) {
        const Tally& y = t[v][l][c];
        const double eff = double(y.found) / std::max(y.prompt, 1);
        const double pur = double(y.called_true) / std::max(y.called, 1);
        const std::string name = std::string(v == 0 ? "level " + std::to_string(levels[l]) : "level 1") +
                                 (l == 0 ? " electrons" : " muons") + (c == 0 ? " all" : " isolated");
        std::printf("  %-26s W leptons %4d  found %4d  efficiency %.3f  called %4d  of them W or tau leptons %4d"
                    "  purity %.3f\n",
                    name.c_str(), y.prompt, y.found, eff, y.called, y.called_true, pur);
        EXPECT_GT(y.prompt, 50) << name;
        if (v == 1) continue;  // the package's own figures, shown beside
        EXPECT_GT(eff, 0.9) << name;
        if (c == 1 || l == 1) { EXPECT_GT(pur, 0.8) << name; }
      }
}

// Four Durham jets of hadronic W pairs, each paired with a quark by the
// assignment of smallest summed angle: energy ratio and angle, with the
// objects' own energies (tracks and the clusters they hit both counted),
// with the MT energies, and with the jets' objects summed by WWNSUM (track
// momenta out of their clusters, no HCAL).
TEST_F(WwSamples, FourJetEnergiesAgainstTheQuarks) {
  samples::Generator gen(config(samples::Decays::Hadronic, 7352));
  struct Sums {
    std::vector<double> ratio, angle;
  };
  Sums plain, mt, nsum;
  for (int iev = 0; iev < 200; ++iev) {
    const samples::Event ev = gen.next(samples::Kind::WPairs);
    book(ev);
    std::vector<samples::Vec4> q;
    for (const samples::Parton& p : ev.jets)
      if (p.idec > 0) q.push_back(p.p);
    ASSERT_EQ(q.size(), 4u);
    for (auto [opt, s] : {std::pair{"D", &plain}, std::pair{"DMT", &mt}}) {
      WWTRKS.I(wwt::kMode) = 1111;
      float ycut = 0, y2 = 0;
      int ierr = 0;
      WWJET(4, opt, ycut, y2, ierr);
      ASSERT_EQ(ierr, 0) << out;
      ASSERT_EQ(WWJETZ.I(4), 4);
      auto angle = [&](int j, const samples::Vec4& v) {
        const float* a = WWJETZ.rat(5 * j);
        const double pa = std::sqrt(a[0] * a[0] + a[1] * a[1] + a[2] * a[2]);
        const double c = (a[0] * v.px + a[1] * v.py + a[2] * v.pz) / (pa * v.p());
        return std::acos(std::clamp(c, -1.0, 1.0));
      };
      std::array<int, 4> perm = {0, 1, 2, 3}, best{};
      double bsum = 1e9;
      do {
        double sum = 0;
        for (int j = 0; j < 4; ++j) sum += angle(j + 1, q[size_t(perm[size_t(j)])]);
        if (sum < bsum) bsum = sum, best = perm;
      } while (std::next_permutation(perm.begin(), perm.end()));
      for (int j = 0; j < 4; ++j) {
        const samples::Vec4& v = q[size_t(best[size_t(j)])];
        s->ratio.push_back(WWJETZ.R(5 * (j + 1) + 3) / v.e);
        s->angle.push_back(angle(j + 1, v));
        if (s != &plain) continue;
        float p[5];
        WWNSUM(j + 1, p, ierr);
        nsum.ratio.push_back(p[3] / v.e);
        nsum.angle.push_back(angle(j + 1, v));
      }
    }
  }
  double means[3] = {};
  int i = 0;
  for (auto [name, s] : {std::pair{"objects", &plain}, std::pair{"MT", &mt}, std::pair{"WWNSUM", &nsum}}) {
    const double n = double(s->ratio.size());
    const double mean = std::accumulate(s->ratio.begin(), s->ratio.end(), 0.0) / n;
    double var = 0;
    for (double r : s->ratio) var += (r - mean) * (r - mean);
    std::vector<double> a = s->angle;
    std::sort(a.begin(), a.end());
    const double median = a[a.size() / 2];
    std::printf("  %-7s jets %4.0f  E(jet)/E(quark) mean %.3f  rms %.3f  angle to the quark median %.3f rad\n",
                name, n, mean, std::sqrt(var / n), median);
    means[i++] = mean;
    EXPECT_LT(median, 0.08) << name;
  }
  // The plain sums count a charged hadron twice; MT and WWNSUM do not.
  EXPECT_GT(means[0], 1.3);
  EXPECT_NEAR(means[1], 1.0, 0.1);
  EXPECT_LT(means[2], means[0] - 0.2);
}

}  // namespace

namespace {

// Converted photons: with the conversion test (word 13 at 1) most of their
// electrons are no longer taken for electrons; with word 13 at 0 no search
// is made and the identification sees them as any electron.
TEST_F(WwSamples, ConversionVeto) {
  samples::Config c;
  c.ecm = 91.2;
  c.seed = 7353;
  samples::Generator gen(c);
  int converted = 0, taken[2] = {0, 0};
  for (int iev = 0; iev < 150; ++iev) {
    const samples::Event ev = gen.next(samples::Kind::Conversions);
    book(ev);
    for (int k = 1; k <= int(ev.tracks.size()); ++k) {
      const samples::Particle& x = ev.tree[size_t(ev.tracks[size_t(k - 1)].itree - 1)];
      if (std::abs(x.pid) != 11 || x.parent == 0 || ev.tree[size_t(x.parent - 1)].pid != 22) continue;
      ++converted;
      for (int w : {0, 1}) {
        WWELSE.I(13) = w;
        int iel = 0;
        WWELID(k, iel);
        taken[w] += iel;
      }
    }
  }
  std::printf("  conversion electrons %d  taken as electrons without the test %d, with it %d\n", converted, taken[0],
              taken[1]);
  EXPECT_GT(converted, 50);
  EXPECT_GT(taken[0], converted / 2);
  EXPECT_LT(taken[1], taken[0] / 2);
}

}  // namespace

namespace {

// W pairs with a tau: the candidate is the tau's selected tracks, the two
// hadronic jets are the MT jets of the other objects; the estimated tau
// momentum against the generated one.
TEST_F(WwSamples, TauMomentumEstimate) {
  samples::Config c = config(samples::Decays::SemiLeptonic, 7354);
  c.isr = false;
  samples::Generator gen(c);
  std::vector<double> ratio;
  int events = 0, refused = 0;
  for (int iev = 0; iev < 600 && events < 120; ++iev) {
    const samples::Event ev = gen.next(samples::Kind::WPairs);
    int tau = 0;
    for (size_t i = 0; i < ev.tree.size(); ++i)
      if (std::abs(ev.tree[i].pid) == 15 && ev.tree[i].parent > 0) tau = int(i) + 1;
    if (tau == 0) continue;
    book(ev);
    WWLEPT.clear();
    int nt = 0;
    for (int n = 1; n <= WWTRKS.I(wwt::kNct) && nt < 20; ++n) {
      int i = ev.tracks[size_t(WWTRKS.I(wwt::kCtDst + n) - 1)].itree;
      while (i > 0 && i != tau) i = ev.tree[size_t(i - 1)].parent;
      if (i == tau) WWLEPT.I(wwlept::kTracks + nt++) = n;
    }
    if (nt == 0) continue;
    // Its clusters: those within 0.25 rad of its tracks' sum.
    double d[3] = {0, 0, 0};
    for (int k = 0; k < nt; ++k)
      for (int c = 0; c < 3; ++c) d[c] += WWTRKS.R(wwt::kCtP + 5 * WWLEPT.I(wwlept::kTracks + k) + c);
    auto near = [&](const float* q) {
      const double a = std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
      const double b = std::sqrt(q[0] * q[0] + q[1] * q[1] + q[2] * q[2]);
      return a > 0 && b > 0 && (d[0] * q[0] + d[1] * q[1] + d[2] * q[2]) / (a * b) > std::cos(0.25);
    };
    int ne = 0, nh = 0;
    for (int n = 1; n <= WWTRKS.I(wwt::kNec) && ne < 20; ++n)
      if (near(WWTRKS.rat(wwt::kEcP + 5 * n))) WWLEPT.I(wwlept::kEcal + ne++) = n;
    for (int n = 1; n <= WWTRKS.I(wwt::kNhc) && nh < 20; ++n)
      if (near(WWTRKS.rat(wwt::kHcP + 5 * n))) WWLEPT.I(wwlept::kHcal + nh++) = n;
    ++events;
    WWLEPT.I(1) = 3;
    WWLEPT.I(wwlept::kCount) = 1, WWLEPT.I(wwlept::kNtracks) = nt;
    WWLEPT.I(wwlept::kNecal) = ne, WWLEPT.I(wwlept::kNhcal) = nh;
    WWTRKS.I(wwt::kMode) = 11111;
    float ycut = 0, y2 = 0, par[3], v[9];
    int ierr = 0;
    WWJET(2, "DMT", ycut, y2, ierr);
    WWLPAR(1, " ", 11, par, v, ierr);
    if (ierr != 0) {
      ++refused;
      continue;
    }
    ratio.push_back(par[0] / ev.tree[size_t(tau - 1)].p.p());
  }
  std::sort(ratio.begin(), ratio.end());
  const double median = ratio[ratio.size() / 2];
  const double q1 = ratio[ratio.size() / 4], q3 = ratio[3 * ratio.size() / 4];
  std::printf("  tau events %d  refused %d  p(tau) estimate / true: median %.3f  quartiles %.3f %.3f\n", events,
              refused, median, q1, q3);
  EXPECT_GT(events, 60);
  EXPECT_LT(refused, events / 10);
  EXPECT_NEAR(median, 1.0, 0.15);
}

}  // namespace
