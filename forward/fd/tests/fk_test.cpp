// The FK calorimeter: its position and energy-correction functions against
// their closed forms, the cluster finder and the event processing into FKPA.
#include <cmath>
#include <string>
#include <vector>

#include "forward/fd/fk.hpp"
#include "forward/fd/tests/fd_fixture.hpp"

namespace {

using fd_test::FdTest;
using zebra::bank::down;
using zebra::bank::live;

class Fk : public FdTest {
 protected:
  void SetUp() override {
    FdTest::SetUp();
    // The built-in constants (real data of this run would take the
    // calibration of the online dense data).
    FDCAEN.I(fd::kFK) = 4;
    FDCALR();
    out.clear();
  }
  void TearDown() override {
    FDCAEN.I(fd::kFK) = 0;
    FdTest::TearDown();
  }
};

TEST_F(Fk, PositionFunctionsAgainstClosedForms) {
  // Experiment 7: the early radius set, limits 150 and 420 mm.
  FKSETP();
  EXPECT_TRUE(has("FKSETP", 1, 'I', "FKR parameters for Expt < 8 selected")) << out;
  EXPECT_FLOAT_EQ(FKRECN.R(fkr::kRmin), 150.0f);
  EXPECT_EQ(FKR(0.1f, 0.0f), -420.0f);
  const float q = 0.15f, d = 0.3f;
  const float r = (1.31f * d * d + 16.08f) / std::pow(q - 0.1f, 0.738f) + (-15.9f * d * d + 69.0f);
  EXPECT_FLOAT_EQ(FKR(q, d), r);
  EXPECT_EQ(FKR(100.0f, 0.0f), -150.0f);
  EXPECT_EQ(FKR(0.1001f, 0.0f), -420.0f);
  // The azimuth offset at 80 mm and with no asymmetry is 0, and so is its
  // error; beyond it the closed form, odd in the asymmetry.
  EXPECT_EQ(FKPHI(0.3f, 80.0f), 0.0f);
  EXPECT_EQ(FKPHI(0.0f, 250.0f), 0.0f);
  EXPECT_EQ(FKSPHI(0.3f, 80.0f, 0.2f, 3.0f), 0.0f);
  const float pw = 0.00435f * 250.0f - 0.0915f;
  const float b = 0.5f / (1.0f - std::pow(1.1f / 0.1f, pw)), c = std::pow(1.1f, pw);
  const float e = std::pow(-c * b / (0.3f - b), 1.0f / pw);
  EXPECT_FLOAT_EQ(FKPHI(0.3f, 250.0f), 1.1f - e);
  EXPECT_FLOAT_EQ(FKPHI(-0.3f, 250.0f), -(1.1f - e));
  // Errors.
  EXPECT_EQ(FKSR(0.1f, 200.0f, 0.0f), 0.0f);
  const float s = (200.0f - (67.91f - 15.9f * 0.04f)) * 0.85f * 0.004f / 0.4f;
  EXPECT_FLOAT_EQ(FKSR(0.5f, 200.0f, 0.2f), std::sqrt(s * s + 6.25f));
  const float g = std::pow(10.999998f, 0.00435f * 250.0f - 0.0915f);
  const float bb = 0.5f / (0.3f - 0.5f / (1.0f - g));
  EXPECT_FLOAT_EQ(FKSPHI(0.3f, 250.0f, 0.2f, 3.0f), 0.9f * (2.3f / 250.0f) * std::sqrt(9.0f + bb * bb));
  // The iteration ends on a pair consistent with both functions.
  float rr = 0.0f, dp = 0.0f;
  FKRPHI(0.15f, 0.2f, rr, dp);
  EXPECT_GT(rr, 150.0f);
  EXPECT_NEAR(rr, FKR(0.15f, dp), 0.5f);
  EXPECT_NEAR(dp, FKPHI(0.2f, rr), 1e-3f);
  // From experiment 8 on, the later radius set.
  CRO.I(cro::kExperiment) = 8;
  out.clear();
  FKSETP();
  EXPECT_TRUE(printed("FKSETP-   1- I    8/ 4567/     1  FKR parameters for Expt > 7 selected")) << out;
  EXPECT_FLOAT_EQ(FKR(q, d), 12.68f / std::pow(q - 0.1f, 0.92f) + 67.91f);
  CRO.I(cro::kExperiment) = 7;
  FKSETP();
}

TEST_F(Fk, EnergyCorrection) {
  const float* c1 = fk::coefficients(1);
  auto closed = [&](float r) {
    const float x = 1.0f / std::atan(r / 2596.0f) - 15.0f;
    return 1.0f / (c1[0] + x * (c1[1] + x * (c1[2] + x * c1[3])));
  };
  EXPECT_FLOAT_EQ(FKER93(250.0f, c1), closed(250.0f));
  EXPECT_FLOAT_EQ(FKER93(50.0f, c1), closed(100.0f));
  EXPECT_FLOAT_EQ(FKER93(1000.0f, c1), closed(400.0f));
  EXPECT_EQ(FKFER(80.0f), 1.0f);
  EXPECT_EQ(FKFER(500.0f), 1.0f);
  EXPECT_FLOAT_EQ(FKFER(200.0f), 50.0f / (2.4339e-6f * 8e6f - 0.0019952f * 4e4f + 0.44675f * 200.0f + 20.233f));
  struct Case {
    int experiment, fb, code;
  } cases[] = {{7, 0, 1}, {7, 1, 2}, {1007, 0, 5}, {1007, 1, 6}, {3, 0, 3}};
  for (const Case& k : cases) {
    CRO.I(cro::kExperiment) = k.experiment;
    float f = 0.0f;
    int code = -1;
    FKENRG(f, 250.0f, k.fb, code);
    EXPECT_EQ(code, k.code) << k.experiment << " " << k.fb;
    const float want = k.code == 3 ? FKFER(250.0f) : FKER93(250.0f, fk::coefficients(k.code < 3 ? k.code : k.code - 2));
    EXPECT_FLOAT_EQ(f, want);
  }
  CRO.I(cro::kExperiment) = 7;
  FKRECN.I(fkr::kApply) = 0;
  float f = 0.0f;
  int code = -1;
  FKENRG(f, 250.0f, 0, code);
  EXPECT_EQ(f, 1.0f);
  EXPECT_EQ(code, 0);
  EXPECT_TRUE(has("FKENRG", 1, 'W', "FK E(R) correction suppressed")) << out;
  FKRECN.I(fkr::kApply) = 1;
  // The four coefficient sets whole.
  const float sets[4][5] = {{0.993f, -0.00224f, -0.006077f, -0.0002512f, 0.0f},
                            {1.0f, 0.003388f, -0.003922f, 0.0f, 0.0f},
                            {0.993f, 0.001024f, -0.004872f, -0.0002919f, 0.0f},
                            {1.001f, 0.005829f, -0.002368f, 0.0f, 0.0f}};
  for (int k = 0; k < 4; ++k)
    for (int i = 0; i < 5; ++i) EXPECT_FLOAT_EQ(fk::coefficients(k + 1)[i], sets[k][i]) << k << " " << i;
  // The factor is held within 0.2 and 5: with the face moved so that
  // 1/theta - 15 is 9.5, 10 and 11 at 250 mm the polynomial gives 4.8,
  // 8.9 and -9.9.
  const float zfd = FDGCON.R(fdg::kFkFront);
  const struct {
    float x, f;
  } held[] = {{9.5f, 0.0f}, {10.0f, 5.0f}, {11.0f, 0.2f}};
  for (const auto& h : held) {
    FDGCON.R(fdg::kFkFront) = 250.0f / std::tan(1.0f / (h.x + 15.0f));
    FKENRG(f, 250.0f, 0, code);
    EXPECT_EQ(code, 1);
    const float raw = FKER93(250.0f, sets[0]);
    EXPECT_FLOAT_EQ(f, h.f == 0.0f ? raw : h.f) << h.x << " " << raw;
    if (h.f == 0.0f) {
      EXPECT_GT(raw, 4.5f);
    }
  }
  FDGCON.R(fdg::kFkFront) = zfd;
}

TEST_F(Fk, ClusterFinder) {
  CRO.I(cro::header(hword::kEbea)) = 45600;
  struct Case {
    const char* name;
    std::vector<std::pair<int, float>> outer;  // segment, outer energy
    std::vector<int> seeds;
    std::vector<float> energies;
    bool rubbish = false;
  } cases[] = {
      {"seed 16 takes 15 16 1", {{15, 2.0f}, {16, 30.0f}, {1, 3.0f}, {2, 4.0f}}, {16, 2}, {35.0f, 4.0f}},
      {"seed 1 takes 16 1 2", {{16, 2.0f}, {1, 30.0f}, {2, 3.0f}, {3, 0.4f}}, {1}, {35.0f}},
      {"ties go to the lower segment", {{4, 20.0f}, {12, 20.0f}}, {4, 12}, {20.0f, 20.0f}},
      {"a taken neighbour counts once", {{5, 20.0f}, {6, 5.0f}, {7, 10.0f}}, {5, 7}, {25.0f, 10.0f}},
      {"0.9 GeV ends the search", {{3, 40.0f}, {9, 0.9f}}, {3}, {40.0f}},
      {"0.9 GeV still enters the side sum", {{3, 90.0f}, {9, 46.0f}, {13, 0.9f}}, {}, {}, true},
      {"above twice the beam", {{3, 95.0f}}, {}, {}, true},
      {"a seed of 0.55 GeV makes a 1.05 GeV cluster", {{9, 0.55f}, {10, 0.5f}}, {9}, {1.05f}},
      {"a seed of 0.45 GeV ends the search", {{9, 0.45f}, {10, 0.45f}, {11, 0.45f}}, {}, {}},
  };
  for (const Case& c : cases) {
    float etot[16] = {}, epre[16] = {}, eout[16] = {};
    for (auto [g, e] : c.outer) eout[g - 1] = etot[g - 1] = e;
    int n = 0, seeds[10];
    float e[10], ep[10], eo[10], de[10];
    out.clear();
    FKLSTR(etot, epre, eout, n, seeds, e, ep, eo, de);
    if (c.rubbish) {
      EXPECT_EQ(n, -1) << c.name;
      EXPECT_TRUE(printed("FK data is rubbish; Eclus, Eside = ")) << c.name << out;
      continue;
    }
    ASSERT_EQ(n, static_cast<int>(c.seeds.size())) << c.name;
    for (int k = 0; k < n; ++k) {
      EXPECT_EQ(seeds[k], c.seeds[k]) << c.name;
      EXPECT_FLOAT_EQ(e[k], c.energies[k]) << c.name;
      EXPECT_FLOAT_EQ(de[k], 0.18f * std::sqrt(c.energies[k])) << c.name;
    }
  }
  // A cluster below -0.2 of the beam energy (-9.12 GeV) is rubbish, one of
  // -9 GeV ends the search.
  for (const float neg : {-9.2f, -9.0f}) {
    float etot[16] = {}, epre[16] = {}, eout[16] = {};
    etot[4] = 1, eout[4] = neg;
    int n = 0, seeds[10];
    float e[10], ep[10], eo[10], de[10];
    FKLSTR(etot, epre, eout, n, seeds, e, ep, eo, de);
    EXPECT_EQ(n, neg < -9.12f ? -1 : 0) << neg;
  }
}

class FkEvent : public Fk {
 protected:
  // A raw FK bank on the right side with signals above pedestal per
  // segment: inner, outer, presampler.
  int raw_event(const std::vector<std::tuple<int, int, int, int>>& signals) {
    book_side(1, {5});
    book_side(2, {5});
    const int raw = down(down(down(down(RCLINK.I(lk::kDA), 14), 1), 1), 5);
    for (int j = 1; j <= 16; ++j) {
      const int g = (j + 3) % 16 + 1;
      int in = 0, outer = 0, pre = 0;
      for (auto [s, i, o, p] : signals)
        if (s == g) in = i, outer = o, pre = p;
      auto word = [](int v) { return static_cast<int32_t>(static_cast<uint32_t>(v) << 16 | 0x1234); };
      IQ(raw + j) = word(in + 100);
      IQ(raw + 16 + j) = word(outer + 60);
      IQ(raw + 32 + j) = word(pre + 65);
    }
    return raw;
  }
  // The FK step of both sides, without the merging that corrects FKPA.
  static void fk_only() {
    int ok = 0;
    FDLNKS();
    FDBKFD(ok);
    FKBAT(1);
    FKBAT(2);
  }
  static int fkpa(int side) { return down(down(RCLINK.I(lk::kFD), side), 5); }
};

TEST_F(FkEvent, ClustersIntoFkpa) {
  CRO.I(cro::header(hword::kEbea)) = 45600;
  // Segment 5: 30 GeV outer, 2 GeV presampler; inner/outer 1/8; segment 6 a
  // quarter of it.
  const float a = fkc::alpha(1), ba = fkc::beta(1);
  const int o5 = static_cast<int>(30.0f / (a * 0.03f)), p5 = static_cast<int>(2.0f / (a * ba * 0.075f));
  raw_event({{5, o5 / 8, o5, p5}, {6, 0, o5 / 4, 0}});
  fk_only();
  const int l = fkpa(1);
  ASSERT_TRUE(live(l));
  ASSERT_EQ(Q(l + 1), 1.0f);
  const float eout = a * 0.03f * (o5 + o5 / 4), epre = a * ba * 0.075f * p5;
  EXPECT_FLOAT_EQ(Q(l + 2), eout + epre);
  EXPECT_FLOAT_EQ(Q(l + 3), 0.18f * std::sqrt(eout + epre));
  EXPECT_FLOAT_EQ(Q(l + 4), epre);
  EXPECT_FLOAT_EQ(Q(l + 10), 5.0f);
  const float ratio = static_cast<float>(o5 / 8) / o5;
  EXPECT_FLOAT_EQ(Q(l + 11), ratio);
  const float e5 = a * 0.03f * o5 + epre, e6 = a * 0.03f * (o5 / 4);
  const float asym = e6 / (e5 + e6);
  EXPECT_FLOAT_EQ(Q(l + 12), asym);
  float r = 0.0f, dphi = 0.0f;
  FKRPHI(ratio, asym, r, dphi);
  EXPECT_FLOAT_EQ(Q(l + 6), r);
  EXPECT_FLOAT_EQ(Q(l + 8), 4.5f * 22.5f + dphi * 11.25f);
  // The left side: no signal, one word 0.
  ASSERT_TRUE(live(fkpa(2)));
  EXPECT_EQ(zebra::bank::nd(fkpa(2)), 1);
  EXPECT_EQ(Q(fkpa(2) + 1), 0.0f);
  // Called again, the side is not processed again.
  FKBAT(1);
  EXPECT_EQ(fkpa(1), l);
  EXPECT_EQ(FKOUT.I(fko::kCount), 0);
}

TEST_F(FkEvent, NoInnerSignalGivesTheLowerLimit) {
  CRO.I(cro::header(hword::kEbea)) = 45600;
  raw_event({{9, 0, 0, 400}});
  fk_only();
  const int l = fkpa(1);
  ASSERT_EQ(Q(l + 1), 1.0f);
  EXPECT_FLOAT_EQ(Q(l + 11), 1.0e6f);
  EXPECT_FLOAT_EQ(Q(l + 6), 150.0f);
  EXPECT_FLOAT_EQ(Q(l + 7), -60.0f);
  EXPECT_TRUE(has("FKOORD", 91, 'W', "No FK radius calculated for cluster   1 side  1")) << out;
}

TEST_F(FkEvent, NoRawDataOnASide) {
  book_side(1, {4});
  int ok = 0;
  FDLNKS();
  FDBKFD(ok);
  FKBAT(1);
  EXPECT_TRUE(has("FKDATA", 1, 'E', "FKDATA called with no FK raw data present!!!")) << out;
  EXPECT_EQ(Q(fkpa(1) + 1), 0.0f);
}

}  // namespace
