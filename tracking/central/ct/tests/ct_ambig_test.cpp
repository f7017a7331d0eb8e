// Match quality of two states and the resolution of ambiguous matches,
// against qualities and assignments computed here.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <numbers>
#include <random>
#include <tuple>
#include <vector>

#include "fortran/intrinsics.hpp"
#include "tracking/central/ct/ct.hpp"
#include "tracking/central/ct/tests/ct_fixture.hpp"

namespace {

using xtavo_test::book;

using ctt::CtTest;
using ctt::lq;


// A state on the cylinder of radius r at azimuth phi, moving radially,
// with isotropic position variance v, direction variance u, z variance w.
std::vector<float> state(double r, double phi, double z, double v, double u, double w) {
  std::vector<float> x(27, 0.f);
  x[0] = static_cast<float>(r * std::cos(phi)), x[1] = static_cast<float>(r * std::sin(phi)), x[2] = static_cast<float>(z);
  x[3] = static_cast<float>(std::cos(phi)), x[4] = static_cast<float>(std::sin(phi)), x[5] = 0;
  const double var[6] = {v, v, w, u, u, u};
  for (int i = 1; i <= 6; ++i) x[6 + i * (i + 1) / 2 - 1] = static_cast<float>(var[i - 1]);
  return x;
}

TEST_F(CtTest, CylinderQualityAgainstDirectComputation) {
  struct Case {
    double phia, phib, za, zb, v, u, w;
  };
  const double r = 13.25;
  const Case cases[] = {
      {1.0, 1.002, 3.0, 3.5, 1e-3, 1e-4, 0.25},
      {0.1, 6.2, 0.0, 0.1, 1e-2, 1e-3, 1.0},     // across 2 pi
      {6.2, 0.1, 0.0, 0.1, 1e-2, 1e-3, 1.0},
      {2.0, 2.0, 1.0, 1.0, 1e-9, 1e-9, 1e-9},    // regularised blocks
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.phia);
    const auto a = state(r, c.phia, c.za, c.v, c.u, c.w), b = state(r, c.phib, c.zb, c.v, c.u, c.w);
    float chi = 0, chixy = 0, chiz = 0;
    CTMCYL(a.data(), b.data(), chi, chixy, chiz);
    double dphi = c.phia - c.phib;
    if (dphi > fortran::pi<double>) dphi -= 2 * fortran::pi<double>;
    if (dphi < -fortran::pi<double>) dphi += 2 * fortran::pi<double>;
    // Both states add their variances: (phi, psi) and (z, dip) blocks.
    double c11 = 2 * c.v / (r * r), c22 = 2 * c.u, c33 = 2 * c.w, c44 = 2 * c.u;
    while (c11 * c22 < 1e-16) c11 *= 1.1, c22 *= 1.1;
    while (c33 * c44 < 1e-16) c33 *= 1.1, c44 *= 1.1;
    const double cxy = dphi * dphi / c11 + dphi * dphi / c22, cz = (c.za - c.zb) * (c.za - c.zb) / c33;
    const double qxy = (cxy + std::log(c11 * c22 / 1e-12)) / 4, qz = (cz + std::log(c33 * c44 / 10)) / 4;
    EXPECT_NEAR(chixy, qxy, 1e-3 * std::abs(qxy) + 1e-3);
    EXPECT_NEAR(chiz, qz, 1e-3 * std::abs(qz) + 1e-3);
    EXPECT_NEAR(chi, (qxy + qz) / 2, 1e-3 * std::abs(qxy + qz) + 1e-3);
  }
  // A zero block: the warning and the quality 1.0e20.
  const auto a = state(r, 1.0, 0, 0, 0, 0.1), b = state(r, 1.0, 0, 0, 0, 0.1);
  float chi = 0, chixy = 0, chiz = 0;
  CTMCYL(a.data(), b.data(), chi, chixy, chiz);
  EXPECT_EQ(chi, 1.0e20f);
  EXPECT_TRUE(printed(" Determinant DET1 =   0.0000E+00"));
  // Far apart: 1.0e20 without a message.
  out.clear();
  const auto c = state(r, 1.0, 0, 1e-4, 1e-4, 0.1), d = state(r, 2.0, 0, 1e-4, 1e-4, 0.1);
  CTMCYL(c.data(), d.data(), chi, chixy, chiz);
  EXPECT_EQ(chi, 1.0e20f);
  EXPECT_FALSE(printed("Determinant"));
}

TEST_F(CtTest, MergeQualityAgainstDirectComputation) {
  // Radial states: the direction azimuth differs as the point's; position
  // block (PHI, z), direction block (PSI, dip), both against their scales.
  struct Case {
    double phia, phib, za, zb, v, u, w;
    bool refused;
  };
  const double r = 20.25;
  const Case cases[] = {
      {1.0, 1.002, 3.0, 3.5, 1e-3, 1e-4, 0.25, false},
      {0.1, 6.2, 0.0, 0.1, 1e-2, 1e-3, 1.0, false},   // across 2 pi
      {1.0, 1.1, 0.0, 0.0, 2e-2, 2e-4, 1.0, false},   // a full chi-square of a few hundred
      {1.0, 1.12, 0.0, 0.0, 4.92e-3, 1.2e-5, 1.0, true},  // parts below 1000, their sum above
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.phia + c.phib);
    const auto a = state(r, c.phia, c.za, c.v, c.u, c.w), b = state(r, c.phib, c.zb, c.v, c.u, c.w);
    float chi = 0, chipos = 0, chidir = 0;
    CTMERG(a.data(), b.data(), chi, chipos, chidir);
    double dphi = c.phia - c.phib;
    if (dphi > fortran::pi<double>) dphi -= 2 * fortran::pi<double>;
    if (dphi < -fortran::pi<double>) dphi += 2 * fortran::pi<double>;
    const double c11 = 2 * c.v / (r * r), c22 = 2 * c.u, c33 = 2 * c.w, c44 = 2 * c.u;
    const double cpos = dphi * dphi / c11 + (c.za - c.zb) * (c.za - c.zb) / c33, cdir = dphi * dphi / c22;
    ASSERT_LT(cpos, 1000);
    ASSERT_LT(cdir, 1000);
    if (c.refused) {
      ASSERT_GT(cpos + cdir, 1000);
      EXPECT_EQ(chi, 1.0e20f);
      EXPECT_NEAR(chipos, cpos, 1e-3 * cpos);
      EXPECT_NEAR(chidir, cdir, 1e-3 * cdir);
      continue;
    }
    const double l1 = std::log(4.0e-4 / (c11 * c33)), l2 = std::log(1.0e-4 / (c22 * c44));
    const double qpos = (cpos - l1) / 4, qdir = (cdir - l2) / 4, q = (cpos + cdir - l1 - l2) / 8;
    EXPECT_NEAR(chipos, qpos, 1e-3 * std::abs(qpos) + 1e-3);
    EXPECT_NEAR(chidir, qdir, 1e-3 * std::abs(qdir) + 1e-3);
    EXPECT_NEAR(chi, q, 1e-3 * std::abs(q) + 1e-3);
  }
}

TEST(CtStateErrors, AnInfiniteWordOfTheStateErrorsReachesEveryWord) {
  // An unknown error of any one state word leaves no error of the
  // (phi, psi, z, dip) state finite.
  const float x[6] = {10.0f, 5.0f, 20.0f, 0.6f, 0.7f, 0.3f};
  for (int w = 0; w < 21; ++w) {
    float e6[21] = {};
    for (int i = 1; i <= 6; ++i) e6[i * (i + 1) / 2 - 1] = 1e-3f;
    e6[w] = std::numeric_limits<float>::infinity();
    float e4[10];
    CTEM64(x, e6, e4);
    for (int k = 0; k < 10; ++k) EXPECT_FALSE(std::isfinite(e4[k])) << "state word " << w << ", word " << k;
  }
}

TEST_F(CtTest, CylinderQualityOfRealisticMatchesPassesTheCut) {
  // CJ and CV states at the CV-axial cylinder with the errors of simulated
  // muons (x-y determinants near 1e-12): agreement within one or two errors
  // passes the x-y cut, and at equal chi-square the better measured pair
  // has the smaller quality.
  const double r = 13.25;
  struct Case {
    double v, u, pulls;
  };
  float last = 1e30f;
  for (const Case c : {Case{1e-3, 1.6e-7, 1.0}, Case{4e-4, 6.5e-8, 1.0}, Case{4e-5, 6.5e-9, 1.0}}) {
    SCOPED_TRACE(c.v);
    const double sphi = std::sqrt(2 * c.v) / r;
    const auto a = state(r, 1.0, 0, c.v, c.u, 1.0), b = state(r, 1.0 + c.pulls * sphi, 0, c.v, c.u, 1.0);
    float chi = 0, chixy = 0, chiz = 0;
    CTMCYL(a.data(), b.data(), chi, chixy, chiz);
    EXPECT_LE(chixy, CTMCUT.R(ctmcut::kRmxyvj));
    EXPECT_LE(chi, CTMCUT.R(ctmcut::kRmvj));
    EXPECT_LT(chixy, last);
    last = chixy;
  }
}

// Candidates per CJ track: (candidate, quality) in chain order.
using Chains = std::vector<std::vector<std::pair<int, float>>>;

class CtAmbig : public CtTest {
 protected:
  // The chains of match type 1, 2 or 3.
  void book_chains(const Chains& ch, int type = 1) {
    type_ = type;
    const int n = static_cast<int>(ch.size());
    int32_t dummy = 0;
    const int ix = ixstor();
    MZLINT(ix, "/CTLTMP/", CTLTMP.I(1), CTLTMP.I(ct::kCOUT), CTLTMP.I(1));
    const int w = ct::kJVML + type - 1;
    MZBOOK(ixevent(), CTLTMP.I(w), dummy, 2, "JVML", n, n, n + 1, 2, 0);
    for (int i = 1; i <= n; ++i) {
      // Booked from the worst, each at the head of the chain.
      for (int k = static_cast<int>(ch[i - 1].size()) - 1; k >= 0; --k) {
        const int l = book(CTLTMP.I(w), i, "JVMC", 0, 10, {.iod = 3});
        IQ(l + 1) = ch[i - 1][k].first;
        IQ(l + 2) = 1;
        Q(l + 3) = ch[i - 1][k].second;
      }
    }
  }
  int first(int i) const {
    const int l = lq(CTLTMP.I(ct::kJVML + type_ - 1), i);
    return l > 0 ? IQ(l + 1) : 0;
  }
  int length(int i) const {
    int n = 0;
    for (int l = lq(CTLTMP.I(ct::kJVML + type_ - 1), i); l > 0; l = LQ(l)) ++n;
    return n;
  }
  int type_ = 1;
};

// Brute force: each track gets one of its candidates or none (cost cut),
// no candidate twice; the heads of the best assignment.
std::vector<int> brute(const Chains& ch, float cut) {
  const int n = static_cast<int>(ch.size());
  std::vector<int> best, cur(n, 0);
  double best_cost = 1e30;
  auto rec = [&](auto&& self, int i, double cost, uint64_t used) -> void {
    if (i == n) {
      if (cost < best_cost) best_cost = cost, best = cur;
      return;
    }
    cur[i] = 0;
    self(self, i + 1, cost + cut, used);
    for (auto [c, q] : ch[i]) {
      if (used >> c & 1) continue;
      cur[i] = c;
      self(self, i + 1, cost + q, used | (uint64_t{1} << c));
    }
  };
  rec(rec, 0, 0.0, 0);
  return best;
}

TEST_F(CtAmbig, ClusterMethodGivesTheBestAssignment) {
  // Qualities well below the cost of a track left without a candidate.
  CTLMAC.I(ctuse::kAmb) = CTLMAC.I(ctuse::kAmb + 1) = CTLMAC.I(ctuse::kAmb + 2) = 5;
  CTMCUT.R(ctmcut::kRmvj) = CTMCUT.R(ctmcut::kRmwj) = CTMCUT.R(ctmcut::kRmzj) = 20;
  std::mt19937 gen(3);
  std::uniform_real_distribution<float> q(0.f, 10.f);
  for (int trial = 0; trial < 90; ++trial) {
    SCOPED_TRACE(trial);
    event();
    const int type = 1 + trial % 3;
    const float cut = 1.5f * CTMCUT.R(type == 1 ? 7 : type == 2 ? 10 : 13);
    const int n = 2 + trial % 5;
    Chains ch(n);
    for (int i = 0; i < n; ++i) {
      for (int c = 1; c <= 5; ++c)
        if (gen() % 2) ch[i].push_back({c, q(gen)});
      std::sort(ch[i].begin(), ch[i].end(), [](auto a, auto b) { return a.second < b.second; });
    }
    book_chains(ch, type);
    CTAMBR(type);
    const std::vector<int> want = brute(ch, cut);
    for (int i = 1; i <= n; ++i) EXPECT_EQ(first(i), want[i - 1]) << i;
  }
}

TEST_F(CtAmbig, SharedCandidateAndTheTwoMethods) {
  struct Case {
    int amb;
    Chains ch;
    std::vector<int> heads;
  };
  const Case cases[] = {
      // One shared candidate: the better quality keeps it.
      {5, {{{3, 2.0f}}, {{3, 1.0f}}}, {0, 3}},
      {2, {{{3, 2.0f}}, {{3, 1.0f}}}, {0, 3}},
      // {1, 2} and {1}: the cluster method gives 1 to B and 2 to A.
      {5, {{{1, 1.0f}, {2, 4.0f}}, {{1, 2.0f}}}, {2, 1}},
      // The pairwise method drops A's first bank only when it is worse.
      {2, {{{1, 1.0f}, {2, 4.0f}}, {{1, 2.0f}}}, {1, 0}},
      {2, {{{1, 3.0f}, {2, 4.0f}}, {{1, 2.0f}}}, {2, 1}},
      // Equal qualities: the later track loses.
      {2, {{{3, 2.0f}}, {{3, 2.0f}}}, {3, 0}},
  };
  for (const Case& c : cases) {
    event();
    CTLMAC.I(ctuse::kAmb) = c.amb;
    book_chains(c.ch);
    CTAMBR(1);
    for (std::size_t i = 0; i < c.heads.size(); ++i) EXPECT_EQ(first(static_cast<int>(i) + 1), c.heads[i]) << i;
  }
}

TEST_F(CtAmbig, ClusterLimitsAreReported) {
  CTLMAC.I(ctuse::kAmb) = 5;
  // 14 tracks all wanting candidate 1: a 13th member is refused.
  Chains ch(14);
  for (int i = 0; i < 14; ++i) ch[i] = {{1, 1.0f + i}, {70, 0.5f}};
  book_chains(ch);
  CTAMBR(1);
  EXPECT_EQ(count_lines("Choice  1 Too many cluster members - some ignored"), 1);
  EXPECT_EQ(count_lines("Choice  1 Too many segments, some ignored"), 1);
  // The cluster loses its first member's candidate until six are left
  // (9 to 14), of which the best keeps it.
  for (int i = 1; i <= 14; ++i) EXPECT_EQ(first(i), i == 9 ? 1 : 70) << i;
  // Twelve members are taken, the thirteenth is refused.
  for (int n : {12, 13}) {
    SCOPED_TRACE(n);
    event();
    out.clear();
    Chains chn(n);
    for (int i = 0; i < n; ++i) chn[i] = {{1, 1.0f + i}};
    book_chains(chn);
    CTAMBR(1);
    EXPECT_EQ(count_lines("Choice  1 Too many cluster members - some ignored"), n == 13 ? 1 : 0);
  }
  // With 30 such tracks every pass makes clusters of twelve members, the
  // 13th track left out and the 14th a new seed: here only track 25 ends
  // with candidate 1.
  event();
  Chains ch30(30);
  for (int i = 0; i < 30; ++i) ch30[i] = {{1, 1.0f + i}, {70, 0.5f}};
  book_chains(ch30);
  CTAMBR(1);
  for (int i = 1; i <= 30; ++i) EXPECT_EQ(first(i), i == 25 ? 1 : 70) << i;
}

// A with {1}, B with {1, 2}: B takes 2 and A keeps 1 while that costs less
// than A going without (1.5 times RMVJ, RMWJ or RMZJ by type) and B taking 1.
TEST_F(CtAmbig, CostOfATrackWithoutCandidate) {
  for (int type = 1; type <= 3; ++type) {
    CTLMAC.I(3 + type) = 5;
    const float c = 1.5f * CTMCUT.R(type == 1 ? 7 : type == 2 ? 10 : 13);
    for (const auto& [q2, a, b] : {std::tuple{0.8f, 1, 2}, {1.2f, 0, 1}}) {
      SCOPED_TRACE(testing::Message() << "type " << type << " B's second at " << q2 << " cut");
      event();
      book_chains({{{1, 0.2f * c}}, {{1, 0.1f * c}, {2, q2 * c}}}, type);
      CTAMBR(type);
      EXPECT_EQ(first(1), a);
      EXPECT_EQ(first(2), b);
    }
  }
}

TEST_F(CtAmbig, LargeClustersAndTooManyTracks) {
  CTLMAC.I(ctuse::kAmb) = 5;
  // Six members are solved exactly: two of them get a candidate.
  {
    Chains ch(6);
    for (int i = 0; i < 6; ++i) ch[i] = {{1, 1.0f + i}, {2, 3.0f + 0.5f * i}};
    book_chains(ch);
    CTAMBR(1);
    const std::vector<int> want = brute(ch, 1.5f * CTMCUT.R(ctmcut::kRmvj));
    for (int i = 1; i <= 6; ++i) EXPECT_EQ(first(i), want[i - 1]) << i;
  }
  // Seven candidates: of the two members with four each, the first loses
  // its last bank.
  event();
  book_chains({{{1, 1.0f}, {2, 50.0f}, {3, 50.0f}, {4, 60.0f}}, {{1, 2.0f}, {5, 50.0f}, {6, 50.0f}, {7, 60.0f}}});
  CTAMBR(1);
  EXPECT_EQ(first(1), 1);
  EXPECT_EQ(length(1), 3);
  EXPECT_EQ(first(2), 5);
  EXPECT_EQ(length(2), 3);
  // 201 CJ tracks: the last is left alone.
  event();
  out.clear();
  Chains ch(201);
  ch[198] = {{1, 3.0f}}, ch[199] = {{1, 2.0f}}, ch[200] = {{1, 1.0f}};
  book_chains(ch);
  CTAMBR(1);
  EXPECT_TRUE(printed("Choice  1 Too many CJ =  201 CJ tracks > 200 ignored")) << out;
  EXPECT_EQ(first(199), 0);
  EXPECT_EQ(first(200), 1);
  EXPECT_EQ(first(201), 1);
}

}  // namespace
