// The Bhabha luminosity selection: pairs of merged clusters under the
// MAINBAR, TB and CU cuts, the order of the FDLU chain, the event-type bits
// and the statistics.
#include <cmath>
#include <string>
#include <vector>

#include "forward/fd/fk.hpp"
#include "forward/fd/tests/fd_fixture.hpp"

namespace {

using fd_test::FdTest;
using zebra::bank::down;

struct Cl {
  float e, r, phi;
};

class FdLumi : public FdTest {
 protected:
  void SetUp() override {
    FdTest::SetUp();
    CRO.I(cro::kExperiment) = 1007, CRO.I(cro::header(hword::kEbea)) = 45600, CRO.I(cro::header(hword::kEvty)) = 0;
    FDGSET(0);
    FDGSET(1007);
    FBINIT();
    FDCUIN();
    FDLSTA("INIT");
    FDCALR();
    out.clear();
  }
  void TearDown() override {
    FDGSET(0);
    FDGSET(7);
    FdTest::TearDown();
  }
  // FD with the FK clusters of both sides, merged.
  void event(const std::vector<Cl>& right, const std::vector<Cl>& left) {
    xtavo_test::new_event();
    int ok = 0;
    FDBKFD(ok);
    for (int s = 1; s <= 2; ++s) {
      const auto& cs = s == 1 ? right : left;
      const int side = down(RCLINK.I(lk::kFD), s);
      const int l = xtavo_test::book(side, 5, "FKPA", 0, 11 * static_cast<int>(cs.size()) + 1, {.iod = 3});
      Q(l + 1) = static_cast<float>(cs.size());
      for (size_t k = 0; k < cs.size(); ++k) {
        float* w = &Q(l + 2 + 11 * static_cast<int>(k));
        w[0] = cs[k].e, w[1] = 1.0f, w[2] = 0.1f * cs[k].e, w[3] = 0.9f * cs[k].e;
        w[4] = cs[k].r, w[5] = 3.0f, w[6] = cs[k].phi, w[7] = 1.0f, w[8] = 1.0f;
      }
    }
    int merged = 0;
    FDMERG(merged);
    out.clear();
  }
  static std::vector<int> pairs() {
    std::vector<int> v;
    for (int l : zebra::bank::chain(down(RCLINK.I(lk::kFD), 3))) v.push_back(l);
    return v;
  }
  static bool bit(int l, int b) { return (IQ(l) >> (b - 1) & 1) != 0; }
};

TEST_F(FdLumi, SelectionsOfOnePair) {
  struct Case {
    const char* name;
    Cl right, left;
    bool mainbar, tb, cu;
  } cases[] = {
      {"a good Bhabha", {45.0f, 220.0f, 40.0f}, {45.0f, 220.0f, 220.0f}, true, true, true},
      {"azimuths 10 and 185", {45.0f, 220.0f, 10.0f}, {45.0f, 220.0f, 185.0f}, true, true, false},
      {"too little energy", {5.0f, 220.0f, 40.0f}, {5.0f, 220.0f, 220.0f}, false, false, false},
  };
  for (const Case& c : cases) {
    event({c.right}, {c.left});
    int n = 0;
    FDLUMI(n);
    const auto p = pairs();
    ASSERT_EQ(n, 1) << c.name;
    ASSERT_EQ(p.size(), 1u);
    EXPECT_EQ(bit(p[0], 16), c.mainbar) << c.name;
    EXPECT_EQ(bit(p[0], 17), c.tb) << c.name;
    EXPECT_EQ(bit(p[0], 18), c.cu) << c.name;
    EXPECT_EQ(IQ(p[0] + 1), IQ(p[0]) & 0x3FFFF) << c.name;
    EXPECT_EQ(IQ(p[0] - 5), 100100);
    EXPECT_EQ(bit(zebra::bank::link(p[0], 1), 18), c.cu) << "copied into the FDCL";
  }
  // The last: word 7 = 5, acoplanarity 5, folded azimuth 7.5.
  event({{45.0f, 220.0f, 10.0f}}, {{45.0f, 220.0f, 185.0f}});
  int n = 0;
  FDLUMI(n);
  const int l = pairs()[0];
  EXPECT_NEAR(Q(l + 7), 5.0f, 1e-3f);
  EXPECT_NEAR(Q(l + 13), 5.0f, 1e-3f);
  EXPECT_NEAR(Q(l + 12), 7.5f, 1e-3f);
  EXPECT_TRUE(bit(l, 15)) << "the CU azimuth condition failed";
  EXPECT_FALSE(bit(l, 13) || bit(l, 14));
}

TEST_F(FdLumi, BeamEnergyOutOfRange) {
  CRO.I(cro::header(hword::kEbea)) = 300000;
  event({{45.0f, 220.0f, 40.0f}}, {{45.0f, 220.0f, 220.0f}});
  int n = 0;
  FDLUMI(n);
  EXPECT_TRUE(printed(" FDLUMI-  91- W 1007/ 4567/     1  Ebeam reset to 45.6")) << out;
  EXPECT_TRUE(bit(pairs()[0], 18));
  // The plausible range is 10 to 250 GeV.
  for (const auto& [mev, reset] : {std::pair{9990, true}, std::pair{10000, false}, std::pair{250000, false},
                                   std::pair{250010, true}}) {
    out.clear();
    CRO.I(cro::header(hword::kEbea)) = mev;
    event({{45.0f, 220.0f, 40.0f}}, {{45.0f, 220.0f, 220.0f}});
    FDLUMI(n);
    EXPECT_EQ(printed("Ebeam reset to 45.6"), reset) << mev;
  }
}

TEST_F(FdLumi, CuPairMovedToTheHead) {
  // A-C has the higher mean energy but fails the CU polar angle.
  event({{45.0f, 220.0f, 40.0f}}, {{45.0f, 220.0f, 220.0f}, {60.0f, 400.0f, 230.0f}});
  int n = 0;
  FDLUMI(n);
  EXPECT_EQ(n, 2);
  const auto p = pairs();
  ASSERT_EQ(p.size(), 2u);
  EXPECT_TRUE(bit(p[0], 18));
  EXPECT_FALSE(bit(p[1], 18));
  EXPECT_GT(Q(p[1] + 10), Q(p[0] + 10));
  EXPECT_TRUE(printed("FDLUMI-  92- W 1007/ 4567/     1  Reordering FD clusters")) << out;
  EXPECT_FALSE(printed(" DZSHOW.")) << "no dump at print level 0";
  // At a print level the moved pair is dumped.
  CRO.I(cro::kDebug) = 1;
  event({{45.0f, 220.0f, 40.0f}}, {{45.0f, 220.0f, 220.0f}, {60.0f, 400.0f, 230.0f}});
  FDLUMI(n);
  CRO.I(cro::kDebug) = 0;
  EXPECT_TRUE(printed(" DZSHOW.  FDLUMI")) << out;
  EXPECT_TRUE(printed(" Bank FDLU IDN  100100")) << out;
}

TEST_F(FdLumi, ClusterWithoutItsFkCluster) {
  for (int s = 1; s <= 2; ++s) {
    event({{45.0f, 220.0f, 40.0f}}, {{45.0f, 220.0f, 220.0f}});
    LQ(down(down(RCLINK.I(lk::kFD), s), 6) - 2) = 0;
    int n = 0;
    FDLUMI(n);
    EXPECT_EQ(n, 0);
    EXPECT_TRUE(pairs().empty());
    EXPECT_TRUE(printed(s == 1 ? "FDLUMI-  92- E" : "FDLUMI-  93- E")) << out;
    EXPECT_TRUE(printed("FK link not set in FCLU bank")) << out;
    EXPECT_TRUE(printed(" DZSHOW.  FDLUMI")) << out;
    EXPECT_TRUE(printed(" Bank FDCL")) << out;
  }
}

// Each CU condition on either side of its cut (beam energy 45.6 GeV): the
// smaller energy against 0.45 Ebeam, the mean polar angle against 0.065 and
// 0.105, the acoplanarity against 20 degrees, the folded azimuth against 15.
TEST_F(FdLumi, CuCutsOnEitherSide) {
  const float z = std::fabs(FDGCON.R(fdg::kFkFront));
  const float r_lo = z * std::tan(0.065f), r_hi = z * std::tan(0.105f);
  struct Case {
    const char* name;
    Cl right, left;
    int failed;  // the CU condition bit set, 0 none
  } cases[] = {
      {"energy above", {45.0f, 220.0f, 40.0f}, {19.7f, 220.0f, 220.0f}, 0},
      {"energy below", {45.0f, 220.0f, 40.0f}, {19.3f, 220.0f, 220.0f}, 13},
      {"theta above the lower cut", {45.0f, r_lo + 2, 40.0f}, {45.0f, r_lo + 2, 220.0f}, 0},
      {"theta below the lower cut", {45.0f, r_lo - 2, 40.0f}, {45.0f, r_lo - 2, 220.0f}, 14},
      {"theta below the upper cut", {45.0f, r_hi - 2, 40.0f}, {45.0f, r_hi - 2, 220.0f}, 0},
      {"theta above the upper cut", {45.0f, r_hi + 2, 40.0f}, {45.0f, r_hi + 2, 220.0f}, 14},
      {"acoplanar within", {45.0f, 220.0f, 40.0f}, {45.0f, 220.0f, 239.0f}, 0},
      {"acoplanar beyond", {45.0f, 220.0f, 40.0f}, {45.0f, 220.0f, 241.0f}, 15},
      {"off the quadrant edge", {45.0f, 220.0f, 16.0f}, {45.0f, 220.0f, 196.0f}, 0},
      {"near the quadrant edge", {45.0f, 220.0f, 14.0f}, {45.0f, 220.0f, 194.0f}, 15},
  };
  for (const Case& c : cases) {
    event({c.right}, {c.left});
    int n = 0;
    FDLUMI(n);
    ASSERT_EQ(pairs().size(), 1u) << c.name;
    const int l = pairs()[0];
    for (int b : {13, 14, 15}) EXPECT_EQ(bit(l, b), b == c.failed) << c.name << " bit " << b;
    // The merged energies are corrected: the cases lie on either side of the cut.
    if (std::string(c.name).rfind("energy", 0) == 0) {
      EXPECT_EQ(Q(l + 14) > 0.45f * 45.6f, c.failed == 0) << Q(l + 14);
    }
    EXPECT_EQ(bit(l, 18), c.failed == 0) << c.name;
  }
}

TEST_F(FdLumi, HeaderBitsAndStatistics) {
  // CUBED set by an earlier stage, the pair fails CU: cleared.
  event({{45.0f, 220.0f, 10.0f}}, {{45.0f, 220.0f, 185.0f}});
  int n = 0;
  FDLUMI(n);
  CRO.I(cro::header(hword::kEvty)) = 4;
  FDLSTA("FILL");
  EXPECT_FALSE(printed(" DZSHOW.")) << "the pair is dumped above print level 1 only";
  EXPECT_EQ(CRO.I(cro::header(hword::kEvty)), 3) << "CUBED cleared, TOTB and MAINB set";
  EXPECT_TRUE(printed("FDLSTA-  21- W 1007/ 4567/     1  CUBED incorrectly set in header")) << out;
  EXPECT_TRUE(printed("FDLSTA-  12- W 1007/ 4567/     1  TOTB not set in header")) << out;
  EXPECT_TRUE(printed("FDLSTA-  13- W 1007/ 4567/     1  MAINB not set in header")) << out;
  event({{45.0f, 220.0f, 40.0f}}, {{45.0f, 220.0f, 220.0f}});
  FDLUMI(n);
  CRO.I(cro::kDebug) = 2;
  FDLSTA("FILL");
  CRO.I(cro::kDebug) = 0;
  EXPECT_TRUE(printed(" DZSHOW.  FDLSTA")) << out;
  EXPECT_TRUE(printed(" Bank FDLU IDN  100100")) << out;
  // No pair at all: only the calls count.
  event({}, {});
  FDLUMI(n);
  FDLSTA("FILL");
  EXPECT_TRUE(printed("FDLSTA-  91- W 1007/ 4567/     1  no FDLU bank !")) << out;
  out.clear();
  FDLSTA("END ");
  const auto l = lines();
  auto row = [](int n, const char* label, const char* pc) {
    return std::string(10, ' ') + "FDSTAT :  " + std::string(10 - std::to_string(n).size(), ' ') + std::to_string(n) +
           std::string(10, ' ') + label + " ( " + pc + "% )";
  };
  EXPECT_TRUE(printed(row(3, "Calls           ", "    0.00"))) << out;
  EXPECT_TRUE(printed(row(2, "Etotb  events   ", "    0.00"))) << out;
  EXPECT_TRUE(printed(row(1, "CUBED  events   ", "    0.00"))) << out;
  EXPECT_TRUE(printed(row(1, "       FB type 0", "  100.00"))) << out;
  EXPECT_FALSE(printed("FD     triggers"));
  EXPECT_TRUE(printed(std::string(10, ' ') + std::string(90, '*')));
  // A cut changed from its default is marked in the CU table.
  out.clear();
  FDCUTS.R(2) = 25.0f;
  FDPRCU("CU");
  EXPECT_TRUE(printed("*    >>>>  Abs DPhi")) << out;
  EXPECT_FALSE(printed(">>>>  Theta min"));
  FDCUIN();
  FDLSTA("XXXX");
  EXPECT_TRUE(printed(" unknown option XXXX")) << out;
}

}  // namespace
