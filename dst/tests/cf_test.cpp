#include <gtest/gtest.h>

#include <cmath>

#include "cmdargs.hpp"
#include "dst.hpp"
#include "fixture.hpp"
#include "processors.hpp"

namespace {

using dsttest::Event;

class Cf : public Event {
 protected:
  int book(int32_t& lsup, int jb, const char* id, int nl, int nd) {
    int32_t l = 0;
    MZBOOK(QVBANK.I(1), l, lsup, -jb, id, nl, nl, nd, 2, 0);
    return LQ(lsup - jb);
  }
  struct P {
    float px, py, pz, q, x0[3], xe[3];
  };
  void generate(const std::vector<P>& ps) {
    RCLINK.I(17) = book(RCLINK.I(lk::kREV), 9, "MC", 4, 1);
    int lg = book(RCLINK.I(17), 1, "GENE", 3, 6);
    IQ(lg + 1) = static_cast<int>(ps.size());
    IQ(lg + 5) = 22;
    int lt = book(LQ(RCLINK.I(17) - 1), 1, "TREE", 0, 22 * static_cast<int>(ps.size()));
    for (std::size_t i = 0; i < ps.size(); ++i) {
      int b = lt + 22 * static_cast<int>(i);
      IQ(b + 1) = 211;
      Q(b + 11) = ps[i].px;
      Q(b + 12) = ps[i].py;
      Q(b + 13) = ps[i].pz;
      Q(b + 14) = 10.0f;
      Q(b + 16) = ps[i].q;
      for (int k = 0; k < 3; ++k) Q(b + 17 + k) = ps[i].x0[k], Q(b + 20 + k) = ps[i].xe[k];
    }
  }
  int cft() { return LQ(RCLINK.I(23) - 1); }
  int cfx() { return LQ(RCLINK.I(23) - 2); }
};

TEST_F(Cf, TracksAndVertices) {
  generate({{1, 0, 0, -1, {0, 0, 0}, {300, 0, 0}},      // leaves the detector
            {1, 0, 0, 0, {0, 0, 0}, {300, 0, 0}},       // neutral
            {0, 1, 0, 1, {0, 0, 0}, {0, 100, 0}},       // ends inside: end vertex
            {0, 1, 0, 1, {0, 100, 0}, {0, 300, 0}},     // starts at that end point
            {1, 0, 0, 1, {0, 0, 0}, {20, 0, 0}},        // ends within 25 cm of the beam
            {1, 0, 0, 1, {170, 0, 0}, {300, 0, 0}}});  // under 20 cm of radial path
  CFBAT();
  ASSERT_GT(RCLINK.I(23), 0);
  EXPECT_EQ(IQ(cft() + 1), 3);
  EXPECT_EQ(IQ(cfx() + 1), 2);
  int v1 = LQ(cfx() - 1), v2 = LQ(cfx() - 2);
  EXPECT_EQ(IQ(v1 + 1), 2);  // tracks 1 and 2 start at the origin
  EXPECT_EQ(IQ(v1 + 2), 1);
  EXPECT_EQ(IQ(v1 + 3), 2);
  EXPECT_EQ(IQ(v2 + 1), 2);  // track 2 ends, track 3 starts there
  EXPECT_EQ(IQ(v2 + 2), 2);
  EXPECT_EQ(IQ(v2 + 3), 3);
  EXPECT_FLOAT_EQ(Q(LQ(v2 - 1) + 2), 100.0f);
  int t1 = LQ(cft() - 1), t2 = LQ(cft() - 2);
  EXPECT_EQ(IQ(t1 + 9), 1);
  EXPECT_NEAR(Q(t1 + 11), 0.001305 / 2, 1e-7);
  EXPECT_NEAR(Q(t2 + 11), -0.001305 / 2, 1e-7);
  EXPECT_NEAR(Q(t1 + 13), 0.0f, 1e-3);
  int x3 = LQ(LQ(cft() - 3) - 3);
  EXPECT_FLOAT_EQ(Q(x3 + 1), 2.0f);
  EXPECT_FLOAT_EQ(Q(x3 + 2), 0.0f);
  EXPECT_EQ(LQ(x3 - 1), v2);
}

TEST_F(Cf, MissingTruthAndEmptyEvents) {
  RCLINK.I(17) = 0;
  CFBAT();
  EXPECT_TRUE(printed("No Monte-Carlo structure"));
  EXPECT_EQ(RCLINK.I(23) > 0 && LQ(RCLINK.I(9) - 6) > 0, false);
  generate({{1, 0, 0, 0, {0, 0, 0}, {300, 0, 0}}});
  CFBAT();
  EXPECT_EQ(IQ(cft() + 1), 0);
  EXPECT_EQ(IQ(cfx() + 1), 0);
}

TEST_F(Cf, TooManyParticles) {
  std::vector<P> ps(250, P{1, 0, 0, 1, {0, 0, 0}, {300, 0, 0}});
  generate(ps);
  CFBAT();
  EXPECT_TRUE(printed("Too many tracks, first NTMAX used"));
  EXPECT_EQ(IQ(cft() + 1), 200);
  EXPECT_EQ(IQ(cfx() + 1), 1);
}

TEST_F(Cf, TreeCommandPrintsTheParticleAsked) {
  generate({{1, 0, 0, -1, {0, 0, 0}, {300, 0, 0}}, {0, 2, 0, 1, {0, 0, 0}, {0, 300, 0}}});
  set_command("/GE/SZTREE", 1);
  argi[0] = 2;
  SZTREI();
  std::vector<std::string> l = dsttest::lines_of(out);
  ASSERT_EQ(l.size(), 2u);
  EXPECT_EQ(l[0].substr(0, 10), "      Code");
  EXPECT_EQ(l[1].substr(0, 10), "   2   211");
  set_command("/GE/SZTREE", 1);
  argi[0] = 0;
  out.clear();
  SZTREI();
  EXPECT_TRUE(printed("History of generated particles"));
}

}  // namespace
