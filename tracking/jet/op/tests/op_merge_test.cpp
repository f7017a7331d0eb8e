// OP's links between track elements: match, rejection with the links
// around it, joins in the pre-pass and the passes.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <tuple>
#include <vector>

#include "tracking/jet/op/op_fit.hpp"
#include "tracking/jet/op/detail/op.hpp"
#include "tracking/jet/op/detail/op_merge.hpp"
#include "tracking/jet/op/op.hpp"

namespace {

// Elements on the line y = 0 with their reference points at the given x,
// direction +x (or -x when reversed), well measured.
op::Stage line(const std::vector<float>& xs, const std::vector<bool>& reversed = {}) {
  op::Stage st;
  st.ne = static_cast<int>(xs.size());
  st.rec.assign(40 * xs.size(), 0.0f);
  st.count.assign(xs.size(), 1);
  st.next.assign(xs.size(), 0);
  st.flag.assign(xs.size(), 0);
  for (size_t e = 0; e < xs.size(); ++e) {
    const bool rev = e < reversed.size() && reversed[e];
    float* r = &st.rec[20 * e];
    const float w[17] = {xs[e], 0.0f, rev ? -1.0f : 1.0f, 0.0f, 0.0f, 1e-4f, 1e-6f, 0.0f, 1e-10f, 0.0f, 0.0f,
                         10.0f, 1.0f, 0.0f, 1.0f, 1e-4f, 0.0f};
    for (int k = 0; k < 17; ++k) r[k] = w[k];
    r[17] = xs[e] - 10.0f, r[18] = xs[e] + 10.0f;
    if (rev) std::swap(r[17], r[18]), st.flag[e] |= 1 << 11;
  }
  return st;
}

// Elements along rays from the origin: (distance, angle) of each reference
// point, the direction along the ray.
op::Stage rays(const std::vector<std::pair<float, float>>& at) {
  op::Stage st = line(std::vector<float>(at.size(), 0.0f));
  for (size_t e = 0; e < at.size(); ++e) {
    float* r = &st.rec[20 * e];
    const float d = at[e].first, a = at[e].second;
    r[0] = d * std::cos(a), r[1] = d * std::sin(a), r[2] = std::cos(a), r[3] = std::sin(a);
    r[17] = d - 10.0f, r[18] = d + 10.0f;
  }
  return st;
}

// Hypothesis h of element e at (x, y) with direction angle a; setting a
// mirror (h = 1) marks it present.
void place(op::Stage& st, int e, int h, float x, float y, float a) {
  float* r = st.record(e, h);
  if (h == 1) {
    const float* r0 = st.record(e, 0);
    for (int k = 4; k < 20; ++k) r[k] = r0[k];
    st.flag[e] |= 1 << 15;
  }
  r[0] = x, r[1] = y, r[2] = std::cos(a), r[3] = std::sin(a);
}

// The combination a link type word took: 1 + 2 (A's mirror) + (B's mirror),
// and whether it was left in doubt.
int combination(int type) { return 1 + 2 * ((type >> 13) & 1) + ((type >> 14) & 1); }
bool in_doubt(int type) { return (type >> 15) & 1; }

class OpMerge : public ::testing::Test {
 protected:
  void SetUp() override {
    op::card_defaults();
    OPSETC(2);
  }
};

// The candidate lists: none at C1, at most nlim by replacing the worst,
// none far behind the best; the neighbours left out in the drop list.
TEST_F(OpMerge, CandidateListsIntoAndOutOf) {
  OPCCUT.R(opc::kChiNow) = 100.0f;  // C1
  struct Case {
    const char* what;
    std::vector<float> chis;  // links from elements 1, 2, ... into element 0
    int nlim;
    std::vector<int> list, drop;
  } cases[] = {
      {"one good link", {40}, 3, {1}, {}},
      {"one link above C1", {100.5f}, 3, {}, {1}},
      {"slots full, the worst replaced", {101, 1, 30, 2, 3}, 2, {2, 4}, {1, 3, 5}},
      {"far behind the best", {1, 2, 30}, 3, {1, 2}, {3}},
      {"behind by the best itself", {30, 31, 60}, 3, {1, 2}, {3}},
      {"a drop list of six", {200, 200, 200, 200, 200, 200, 200, 5}, 3, {8}, {1, 2, 3, 4, 5, 6}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    op::Stage in = line(std::vector<float>(c.chis.size() + 1, 0.0f));
    op::Stage out = in;
    for (size_t k = 0; k < c.chis.size(); ++k) {
      in.link(static_cast<int>(k) + 1, 0, 0, c.chis[k]);
      out.link(0, static_cast<int>(k) + 1, 0, c.chis[k]);
    }
    for (const op::Stage* st : {&in, &out}) {
      std::vector<int> list, drop;
      if (st == &in) op::OPLSTI(*st, 0, c.nlim, list, drop);
      else op::OPLSTO(*st, 0, c.nlim, list, drop);
      std::vector<int> neighbours;
      for (int l : list) neighbours.push_back(st == &in ? st->links[l].a : st->links[l].b);
      EXPECT_EQ(neighbours, c.list);
      EXPECT_EQ(drop, c.drop);
    }
  }
}

TEST_F(OpMerge, MatchOfCollinearAndOfReversedElements) {
  op::Stage st = line({50.0f, 80.0f, 110.0f}, {false, false, true});
  int type = -1;
  float chi = -1.0f;
  EXPECT_EQ(op::OPMCHI(st, 0, 1, type, chi), 0);
  EXPECT_EQ((type >> 9) & 1, 0);
  EXPECT_NEAR(chi, 0.0f, 1e-3f);
  // The same line run the other way: match mode 1.
  EXPECT_EQ(op::OPMCHI(st, 1, 2, type, chi), 0);
  EXPECT_EQ((type >> 9) & 1, 1);
  EXPECT_NEAR(chi, 0.0f, 1e-3f);
  // A failed fit is refused.
  st.flag[1] |= 3;
  EXPECT_EQ(op::OPMCHI(st, 0, 1, type, chi), 8);
}

// The choice among the acceptable combinations of hypotheses.
TEST_F(OpMerge, ChoiceAmongTheCombinationsOfHypotheses) {
  int type = 0;
  float chi = 0.0f;
  {
    // Both hypotheses of B on A's line y = 0, the mirror 2 cm off: A's
    // side and B's by the match alone (combination 1 only).
    op::Stage st = line({50.0f, 80.0f});
    place(st, 1, 1, 80.0f, 2.0f, 0.0f);
    ASSERT_EQ(op::OPMCHI(st, 0, 1, type, chi), 0);
    EXPECT_EQ(combination(type), 1);
    EXPECT_FALSE(in_doubt(type));
  }
  {
    // Combinations 1 and 2: B's first record matches A better, its mirror
    // points back to the origin with A; the vertex takes the mirror and the
    // side is settled.
    op::Stage st = line({50.0f, 80.0f});
    place(st, 1, 0, 80.0f, 0.1f, 0.05f);
    place(st, 1, 1, 80.0f, 0.6f, 0.0075f);
    ASSERT_EQ(op::OPMCHI(st, 0, 1, type, chi), 0);
    EXPECT_EQ(combination(type), 2);
    EXPECT_FALSE(in_doubt(type));
    // A's mirror acceptable with both of B's (all four combinations, chi-
    // squares 2.8, 11.6, 26.8, 55.5, vertex chi-squares 32.3, 8.7, 62.8,
    // 26.2): the mixed combinations point back best, and of them 2 matches
    // best; the choice stays in doubt. The same records with the
    // hypotheses of A, of B or of both exchanged.
    place(st, 0, 1, 50.0f, 0.2f, -0.03f);
    for (const auto& [swap_a, swap_b, want] : {std::tuple{false, false, 2}, std::tuple{true, false, 4},
                                               std::tuple{false, true, 1}, std::tuple{true, true, 3}}) {
      op::Stage x = st;
      if (swap_a) std::swap_ranges(x.record(0, 0), x.record(0, 0) + 20, x.record(0, 1));
      if (swap_b) std::swap_ranges(x.record(1, 0), x.record(1, 0) + 20, x.record(1, 1));
      ASSERT_EQ(op::OPMCHI(x, 0, 1, type, chi), 0);
      EXPECT_EQ(combination(type), want) << swap_a << swap_b;
      EXPECT_TRUE(in_doubt(type));
    }
    // Combinations 1 and 4 (the same side or the other for both): in doubt,
    // the better match.
    op::Stage pair = line({50.0f, 80.0f});
    place(pair, 0, 1, 50.0f, 2.0f, 0.0f);
    place(pair, 1, 1, 80.0f, 2.1f, 0.0f);
    ASSERT_EQ(op::OPMCHI(pair, 0, 1, type, chi), 0);
    EXPECT_EQ(combination(type), 1);
    EXPECT_TRUE(in_doubt(type));
  }
  {
    // A line far from the origin, y = 30: one combination needs no vertex;
    // two settled by the vertex are refused when neither points back
    // within the acceptance.
    op::Stage st = line({50.0f, 80.0f});
    place(st, 0, 0, 50.0f, 30.0f, 0.0f);
    place(st, 1, 0, 80.0f, 30.0f, 0.0f);
    ASSERT_EQ(op::OPMCHI(st, 0, 1, type, chi), 0);
    place(st, 1, 1, 80.0f, 30.3f, 0.0f);
    float v1 = 0.0f, v2 = 0.0f;
    int best = 0;
    op::OPVCHI(st, 0, 1, 1, 0, 0, best, v1);
    op::OPVCHI(st, 0, 1, 1, 0, 1, best, v2);
    ASSERT_GT(std::min(v1, v2), 0.5f * OPCCUT.R(opc::kChiNow));
    EXPECT_EQ(op::OPMCHI(st, 0, 1, type, chi), 4);
    // Three combinations, neither kind pointing back: refused too.
    place(st, 0, 1, 50.0f, 30.2f, 0.0f);
    EXPECT_EQ(op::OPMCHI(st, 0, 1, type, chi), 4);
  }
}

// The acceptance 0.5 C1 g: a match just inside and just outside it, for
// straight elements (g = 1), for |K1| + |K2| = 0.002 (g = 3) and beyond
// (g stays 3). Before it, the chord between the reference points: at least
// 0.5 cm along both directions, and making opposite angles with them
// within 0.07.
TEST_F(OpMerge, AcceptanceOfAMatch) {
  int type = 0;
  float chi = 0.0f;
  for (const auto& [xb, yb, ok] : {std::tuple{80.0f, 0.975f, true}, std::tuple{80.0f, 1.125f, false},
                                   std::tuple{50.6f, 0.0f, true}, std::tuple{50.45f, 0.0f, false}}) {
    op::Stage st = line({50.0f, 80.0f});
    place(st, 1, 0, xb, yb, 0.0f);
    EXPECT_EQ(op::OPMCHI(st, 0, 1, type, chi), ok ? 0 : 4) << xb << " " << yb;
  }
  for (const auto& [k, g] : {std::pair{0.0f, 1.0f}, std::pair{0.001f, 3.0f}, std::pair{0.002f, 3.0f}}) {
    SCOPED_TRACE(k);
    op::Stage st = line({50.0f, 80.0f});
    place(st, 1, 0, 80.0f, 1.0f, 0.0f);
    st.record(0, 0)[4] = k, st.record(1, 0)[4] = -k;
    OPCCUT.R(opc::kChiNow) = 1e6f;
    ASSERT_EQ(op::OPMCHI(st, 0, 1, type, chi), 0);
    const float c = chi;
    ASSERT_GT(c, 1.0f);
    OPCCUT.R(opc::kChiNow) = 2 * c / g * 1.01f;
    EXPECT_EQ(op::OPMCHI(st, 0, 1, type, chi), 0);
    EXPECT_FLOAT_EQ(chi, c);
    OPCCUT.R(opc::kChiNow) = 2 * c / g * 0.99f;
    EXPECT_EQ(op::OPMCHI(st, 0, 1, type, chi), 4);
  }
}

// The vertex chi-square: zero along a ray from the origin, (tA^2 + tB^2) /
// 0.008^2 for directions turned off it; with two combinations the smaller,
// BEST 2 on equality.
TEST_F(OpMerge, VertexChiSquare) {
  op::Stage st = line({50.0f, 80.0f});
  place(st, 0, 1, 50.0f, 0.0f, 0.008f);
  place(st, 1, 1, 80.0f, 0.0f, -0.008f);
  int best = 0;
  float v = -1.0f;
  EXPECT_EQ(op::OPVCHI(st, 0, 1, 1, 0, 0, best, v), 0);
  EXPECT_NEAR(v, 0.0f, 1e-3f);
  EXPECT_EQ(best, 1);
  EXPECT_EQ(op::OPVCHI(st, 0, 1, 1, 1, 1, best, v), 0);
  EXPECT_NEAR(v, 2.0f, 1e-3f);
  EXPECT_EQ(op::OPVCHI(st, 0, 1, 2, 1, 1, best, v), 0);
  EXPECT_NEAR(v, 0.0f, 1e-3f);
  EXPECT_EQ(best, 2);
  EXPECT_EQ(op::OPVCHI(st, 0, 1, 2, 0, 0, best, v), 0);
  EXPECT_EQ(best, 1);
  // Copies of each other: the second on equality.
  place(st, 0, 1, 50.0f, 0.0f, 0.0f);
  place(st, 1, 1, 80.0f, 0.0f, 0.0f);
  EXPECT_EQ(op::OPVCHI(st, 0, 1, 2, 0, 0, best, v), 0);
  EXPECT_EQ(best, 2);
  // A direction across the circle: degenerate.
  st.record(1, 0)[2] = 0.0f, st.record(1, 0)[3] = 1.0f;
  EXPECT_EQ(op::OPVCHI(st, 0, 1, 1, 0, 0, best, v), 8);
  EXPECT_EQ(v, 10000.0f);
}

TEST_F(OpMerge, ARejectedLinkGetsLinksAroundIt) {
  // X -> A -> P -> Y; rejecting A -> P adds X -> P and A -> Y.
  op::Stage st = line({50.0f, 80.0f, 110.0f, 140.0f});
  st.link(0, 1, 0, 1.0f);
  const int ap = st.link(1, 2, 0, 1.0f);
  st.link(2, 3, 0, 1.0f);
  op::OPLBRI(st, ap);
  std::vector<std::pair<int, int>> alive;
  for (const op::Link& l : st.links)
    if (l.alive) alive.push_back({l.a, l.b});
  std::sort(alive.begin(), alive.end());
  EXPECT_EQ(alive, (std::vector<std::pair<int, int>>{{0, 1}, {0, 2}, {1, 3}, {2, 3}}));
}

TEST_F(OpMerge, AJoinKeepsThePathsItClosesAsBypassLinks) {
  // W -> A -> B -> Y with X -> B and A -> Z; joining B into A closes the
  // paths X -> B -> Y and W -> A -> Z: the bypass links X -> Y and W -> Z;
  // A takes over B -> Y. With W -> Z there already, W reaches Z twice and
  // no second link is made.
  for (bool direct : {false, true}) {
    SCOPED_TRACE(direct);
    // Elements: 0 W, 1 A, 2 X, 3 B, 4 Y, 5 Z.
    op::Stage st = line({20.0f, 50.0f, 52.0f, 80.0f, 110.0f, 82.0f});
    st.link(0, 1, 0, 1.0f);
    const int ab = st.link(1, 3, 0, 1.0f);
    st.link(2, 3, 0, 1.0f);
    st.link(3, 4, 0, 1.0f);
    st.link(1, 5, 0, 1.0f);
    if (direct) st.link(0, 5, 0, 1.0f);
    EXPECT_EQ(op::OPLSHR(st, ab), 0);
    std::vector<std::pair<int, int>> alive;
    for (const op::Link& l : st.links)
      if (l.alive) alive.push_back({l.a, l.b});
    std::sort(alive.begin(), alive.end());
    EXPECT_EQ(alive, (std::vector<std::pair<int, int>>{{0, 1}, {0, 5}, {1, 4}, {2, 4}}));
  }
}

TEST_F(OpMerge, CollinearElementsJoinInThePrePass) {
  op::Stage st = line({50.0f, 80.0f});
  st.link(0, 1, 0, 1.0f);
  op::OPSMER(st, {1, 0});
  EXPECT_EQ(st.count[0], 2);
  EXPECT_EQ(st.count[1], 0);
  EXPECT_EQ(st.next[0], 2);
  // The combined fit keeps the line; the outer element's arc offset is the
  // distance between the reference points.
  EXPECT_NEAR(st.rec[1], 0.0f, 1e-3f);
  EXPECT_NEAR(std::fabs(st.rec[20 + 19]), 30.0f, 1e-2f);
}

TEST_F(OpMerge, ALinkAboveTheLimitIsRejectedAndNothingJoins) {
  op::Stage st = line({50.0f, 80.0f});
  st.link(0, 1, 0, 5000.0f);
  op::OPSMER(st, {1, 0});
  EXPECT_FALSE(st.links[0].alive);
  EXPECT_EQ(st.count[0], 1);
  EXPECT_EQ(st.count[1], 1);
}

TEST_F(OpMerge, CloseCompetitorsAreLeftToTheVertexChiSquares) {
  // Two predecessors of one element, close in chi-square: nothing in the
  // pre-pass or pass 1; in pass 2 the vertex chi-squares (equal here) give
  // the second one.
  op::Stage st = line({50.0f, 51.0f, 80.0f});
  st.link(0, 2, 0, 1.0f);
  st.link(1, 2, 0, 1.5f);
  op::OPSMER(st, {2, 1, 0});
  EXPECT_EQ(st.count, (std::vector<int32_t>{1, 2, 0}));
  // One element with two successors: the one joined takes the element, the
  // other loses its link and stays on its own.
  op::Stage fork = line({50.0f, 80.0f, 81.0f});
  fork.link(0, 1, 0, 1.0f);
  fork.link(0, 2, 0, 1.2f);
  op::OPSMER(fork, {2, 1, 0});
  EXPECT_EQ(fork.count, (std::vector<int32_t>{2, 0, 1}));
  EXPECT_FALSE(fork.links[1].alive);
}

TEST_F(OpMerge, CrossingCandidatesArePairedByTheirChiSquareSums) {
  // A1 and A2 both lead to P; A2 also leads to B, which A1 reaches only far
  // behind its best: pairing A1 -> P with A2 -> B, already in pass 1.
  op::Stage st = line({50.0f, 51.0f, 80.0f, 81.0f});
  st.link(0, 2, 0, 1.0f);
  st.link(1, 2, 0, 1.5f);
  st.link(0, 3, 0, 30.0f);
  st.link(1, 3, 0, 2.0f);
  op::OPSMER(st, {2, 3, 0, 1});
  EXPECT_EQ(st.count, (std::vector<int32_t>{2, 2, 0, 0}));
  EXPECT_EQ(st.next[0], 3);
  EXPECT_EQ(st.next[1], 4);
}

TEST_F(OpMerge, AnElementWhereTwoTracksMeetGoesToOneOfThem) {
  struct Case {
    const char* what;
    float ab, e2a;  // chi-squares of A -> B and E2 -> A
    std::vector<int32_t> count;
    int32_t next_e1, next_e2;
  };
  // Track 1 along angle 0: E1, A, P; track 2 along 0.3: E2, B. E1 -> P and
  // E2 -> B match directly, the crossed pairs do not; A goes to the track
  // whose links to it are better.
  const Case cases[] = {
      {"A on track 1", 1.1f, 1.2f, {3, 2, 0, 0, 0}, 3, 5},
      {"A on track 2", 1.1f, 0.5f, {2, 3, 0, 0, 0}, 4, 3},
  };
  for (const Case& c : cases) {
    // Elements: 0 E1, 1 E2, 2 A, 3 P, 4 B.
    op::Stage st = rays({{20.0f, 0.0f}, {21.0f, 0.3f}, {50.0f, 0.0f}, {80.0f, 0.0f}, {81.0f, 0.3f}});
    st.link(0, 2, 0, 1.0f);
    st.link(1, 2, 0, c.e2a);
    st.link(2, 3, 0, 1.0f);
    st.link(2, 4, 0, c.ab);
    op::OPSMER(st, {3, 4, 2});
    EXPECT_EQ(st.count, c.count) << c.what;
    EXPECT_EQ(st.next[0], c.next_e1) << c.what;
    EXPECT_EQ(st.next[1], c.next_e2) << c.what;
  }
}

TEST_F(OpMerge, AJoinUsesTheHypothesesTheMatchChose) {
  // B's first hypothesis lies 5 cm off A's line, its mirror on it: the match
  // takes the mirror, and the join combines A with B's mirror record and
  // puts B on the mirror's side.
  op::Stage st = line({50.0f, 80.0f});
  float* b0 = st.record(1, 0);
  float* b1 = st.record(1, 1);
  for (int k = 0; k < 20; ++k) b1[k] = b0[k];
  b0[1] = 5.0f;
  b0[3] = 0.05f;
  b0[2] = std::sqrt(1.0f - 0.0025f);
  b1[17] = 60.0f, b1[18] = 100.0f;  // the mirror's own x range
  st.flag[1] |= (1 << 15) | (1 << 14);  // B: mirror present, side bit set
  int type = 0;
  float chi = 0.0f;
  ASSERT_EQ(op::OPMCHI(st, 0, 1, type, chi), 0);
  EXPECT_EQ((type >> 9) & 32, 32) << "the outer element's mirror";
  const int l = st.link(0, 1, type, chi);
  EXPECT_EQ(op::OPLSHR(st, l), 0);
  EXPECT_EQ(st.count[0], 2);
  EXPECT_NEAR(st.rec[1], 0.0f, 1e-3f) << "A's combined record stays on the line";
  EXPECT_NEAR(st.rec[3], 0.0f, 1e-4f);
  EXPECT_FALSE(op::bit(st.flag[1], 15)) << "B on its mirror's side";
  // B's first record now holds the mirror's x range.
  EXPECT_FLOAT_EQ(st.rec[20 + 17], 60.0f);
}

TEST_F(OpMerge, TwoElementsInDoubtJoinOnBothPairsOfHypotheses) {
  // Both elements keep a mirror (here on a parallel line 2 cm off): every
  // combination matches, the link stays ambiguous, and the joined chain
  // keeps both hypotheses, each combined with its own kind.
  op::Stage st = line({50.0f, 80.0f});
  for (int e = 0; e < 2; ++e) {
    float* r0 = st.record(e, 0);
    float* r1 = st.record(e, 1);
    for (int k = 0; k < 20; ++k) r1[k] = r0[k];
    r1[1] = 2.0f;
    st.flag[e] |= 1 << 15;
  }
  int type = 0;
  float chi = 0.0f;
  ASSERT_EQ(op::OPMCHI(st, 0, 1, type, chi), 0);
  ASSERT_EQ((type >> 9) & 64, 64) << "ambiguous";
  const int l = st.link(0, 1, type, chi);
  op::OPLSHR(st, l);
  EXPECT_TRUE(op::bit(st.flag[0], 16));
  const int t = type >> 9;
  const float first = (t & 16) ? 2.0f : 0.0f, second = (t & 16) ? 0.0f : 2.0f;
  EXPECT_NEAR(st.record(0, 0)[1], first, 1e-3f);
  EXPECT_NEAR(st.record(0, 1)[1], second, 1e-3f);
}

}  // namespace
