// OP's links between track elements: match, rejection with the links
// around it, joins in the pre-pass and the passes.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "tracking/jet/cj_fit.hpp"
#include "tracking/jet/detail/op_merge.hpp"
#include "tracking/jet/op.hpp"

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

class OpMerge : public ::testing::Test {
 protected:
  void SetUp() override {
    op::card_defaults();
    OPSETC(2);
  }
};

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

}  // namespace
