// The Lambda finder on hand-made decays, and the truth appended for
// simulated events.
#include <cmath>
#include <string>
#include <vector>

#include "physics/pid/tests/pid_fixture.hpp"
#include "zebra/zebra.hpp"

namespace {

using idtest::put;
using idtest::put_lambda;

class Lambda : public idtest::Pid {
 protected:
  static int found() {
    QGFUNS();
    IDLAID();
    return IDLAVR.I(1);
  }
  static int iv(int j, int k) { return IDLAVR.I(8 * k - 4 + j - 1); }
  static float rv(int j, int k) { return IDLAVR.R(789 + 14 * k + j); }
  // The generated particles: pid, first daughter, number of daughters;
  // each a Lambda-like momentum decaying at (3, 4).
  struct Gen {
    int pid, isec, nsec;
    float pz = 0.5f;
  };
  static void tree(const std::vector<Gen>& parts) {
    int32_t l = 0;
    MZBOOK(ixevent(), l, RCLINK.I(lk::kREV), -9, "MC", 4, 4, 1, 2, 0);
    RCLINK.I(lk::kMC) = LQ(RCLINK.I(lk::kREV) - 9);
    MZBOOK(ixevent(), l, RCLINK.I(lk::kMC), -1, "GENE", 3, 3, 6, 2, 0);
    const int lg = LQ(RCLINK.I(lk::kMC) - 1);
    IQ(lg + 1) = int(parts.size());
    IQ(lg + 2) = int(parts.size());
    IQ(lg + 5) = 22;
    IQ(lg + 6) = 8;
    MZBOOK(ixevent(), l, LQ(RCLINK.I(lk::kMC) - 1), -1, "TREE", 0, 0, 22 * int(parts.size()), 2, 0);
    const int lt = LQ(LQ(RCLINK.I(lk::kMC) - 1) - 1);
    for (size_t i = 0; i < parts.size(); ++i) {
      const int b = lt + 22 * int(i);
      IQ(b + 1) = parts[i].pid;
      IQ(b + 3) = parts[i].isec;
      IQ(b + 4) = parts[i].nsec;
      Q(b + 11) = 1;
      Q(b + 12) = 2;
      Q(b + 13) = parts[i].pz;
      Q(b + 14) = std::sqrt(5.0f + parts[i].pz * parts[i].pz + 1.2447f);
      Q(b + 15) = 1.115683f;
      Q(b + 20) = 3;
      Q(b + 21) = 4;
    }
    QGFUNS();
  }
};

TEST_F(Lambda, ADecayIsFoundWithItsMassAndRoles) {
  IDLACT.I(idla::kCinh) = 1;  // no truth here
  put_lambda(1, 2);
  ASSERT_EQ(found(), 1);
  EXPECT_EQ(iv(1, 1), 1) << "the proton, the faster track";
  EXPECT_EQ(iv(2, 1), 2);
  EXPECT_EQ(iv(6, 1), 1);
  EXPECT_EQ(iv(3, 1), 11) << "no dE/dx samples: both compatible";
  EXPECT_NEAR(IDLAVR.R(2498 + 5 + 5), 1.1157, 0.003) << "p pi- mass";
  EXPECT_NEAR(rv(10, 1), 10.0f, 0.05f) << "decay radius";
  EXPECT_NEAR(rv(2, 1), 0.3f, 0.02f) << "cos theta*";
  EXPECT_TRUE(printed("IDLAID: The ID Lambda finder version  2.00"));
}

TEST_F(Lambda, Rejections) {
  struct Case {
    const char* what;
    int dxpr;
    bool like_signs;
    int want;
  } cases[] = {
      {"LMDXPR 0", 0, false, 1},
      {"LMDXPR 3: never", 3, false, 0},
      {"two positive tracks", 1, true, 0},
  };
  for (const Case& c : cases) {
    id::reset();
    event(5, 3, 100 + int(&c - cases));
    put_lambda(1, 2);
    if (c.like_signs) {
      int oki = 0, okr = 0;
      QGSWRD("CTRK", 2, 0, 0, oki, qg::real_pos(qg::kCTRK, "Q"), 1.0f, okr);
    }
    IDLACT.I(idla::kDxpr) = c.dxpr;
    EXPECT_EQ(found(), c.want) << c.what;
  }
}

TEST_F(Lambda, CardDefaults) {
  const float reals[20] = {0.96f, 0.1f,  4.0f,  0.0f, 0.0f,  0.3f, 0.05f, 0.98f,  0.04f, 999.0f,
                           0.03f, 0.01f, 0.02f, 0.0f, 0.95f, 0.9f, 1.0f,  130.0f, 5.0f,  25.0f};
  for (int w = 1; w <= 20; ++w) EXPECT_EQ(IDLACT.R(w), reals[w - 1]) << "word " << w;
  const int ints[4] = {1, 1, 0, 0};
  for (int w = 21; w <= 24; ++w) EXPECT_EQ(IDLACT.I(w), ints[w - 21]) << "word " << w;
}

// The dE/dx classes of the proton (by its momentum) and the pion, in
// LMIVR 3 (both requirements off so that every class is kept).
TEST_F(Lambda, DedxClasses) {
  auto set = [](int n, const char* w, double v) {
    int oki = 0, okr = 0;
    const int ji = qg::int_pos(qg::kCTRK, w), jr = qg::real_pos(qg::kCTRK, w);
    QGSWRD("CTRK", n, ji > 0 ? ji : 0, int(v), oki, ji > 0 ? 0 : jr, float(v), okr);
  };
  struct Case {
    const char* what;
    float plam;  // proton momentum about 1.06, 1.76 and 2.62 GeV
    int nhde;
    double dedx, wdp, wdk, wdpi;
    int code;
  } cases[] = {
      {"20 samples: compatible", 3.0f, 20, 9.0, 0, 0, 0, 11},
      {"slow proton, heavy and weighted", 1.2f, 21, 8.1, 0.006, 0, 0.0015, 22},
      {"slow proton, dE/dx 7.9", 1.2f, 21, 7.9, 0.006, 0, 0.0015, 20},
      {"slow proton, weight 0.004", 1.2f, 21, 8.1, 0.004, 0, 0.0005, 0},
      {"middle proton, dE/dx 8.4", 2.0f, 21, 8.4, 0, 0, 0, 2},
      {"middle proton, dE/dx 8.6", 2.0f, 21, 8.6, 0, 0, 0, 0},
      {"fast proton, weight 0.06", 3.0f, 21, 9.0, 0.06, 0.5, 0, 2},
      {"fast proton, weight 0.04 below the kaon's", 3.0f, 21, 9.0, 0.04, 0.05, 0, 0},
      {"fast proton, kaon weight below", 3.0f, 21, 9.0, 0.04, 0.03, 0, 2},
  };
  for (const Case& c : cases) {
    id::reset();
    IDLACT.I(idla::kDxpr) = IDLACT.I(idla::kDxpi) = 0;
    IDLACT.I(idla::kCinh) = 1;
    event(5, 3, 200 + int(&c - cases));
    put_lambda(1, 2, 10.0f, 0.7f, 1.3f, c.plam);
    for (int n : {1, 2}) {
      set(n, "NHDE", c.nhde);
      set(n, "DEDX", c.dedx);
      set(n, "WDP", c.wdp);
      set(n, "WDK", c.wdk);
      set(n, "WDPI", c.wdpi);
    }
    ASSERT_EQ(found(), 1) << c.what;
    EXPECT_EQ(iv(3, 1), c.code) << c.what;
  }
}

// Steep (|pz/p| of the Lambda from 0.72) codes from 10 on; the
// decay-length probability exp(-r 1.1115 / (Pxy 7.89)); hits upstream of a
// decay beyond 10 cm at most 5 cm; the GNRL vertex for runs 1790-1889.
TEST_F(Lambda, SteepnessProbabilityUpstreamHitsAndVertex) {
  IDLACT.I(idla::kCinh) = 1;
  for (double c : {0.715, 0.725}) {
    event(5, 3, 300 + int(c * 100));
    put_lambda(1, 2, 10.0f, 0.7f, float(std::acos(c)));
    ASSERT_EQ(found(), 1) << c;
    EXPECT_EQ(iv(4, 1) % 100 >= 10, c > 0.72) << c;
    EXPECT_NEAR(rv(1, 1), std::exp(-rv(10, 1) * 1.1115 / (rv(12, 1) * 7.89)), 1e-5) << c;
  }
  for (double r1 : {5.7, 5.3}) {
    event(5, 3, 310 + int(r1 * 10));
    put_lambda(1, 2, 10.5f);
    for (int n : {1, 2}) {
      int oki = 0, okr = 0;
      QGSWRD("CTRK", n, 0, 0, oki, qg::real_pos(qg::kCTRK, "R1"), float(r1), okr);
    }
    EXPECT_EQ(found(), r1 > 5.5 ? 1 : 0) << r1;
  }
  for (int run : {1889, 1890}) {
    event(5, run, 320);
    put("GNRL", 1, {{"IRUN", double(run)}}, {{"VX", 0.07}, {"VY", 0.02}, {"VZ", 0.5}});
    put_lambda(1, 2);
    found();
    EXPECT_EQ(IDLAXX.R(1) == 0.07f, run <= 1889) << run;
  }
}

TEST_F(Lambda, AHundredCandidatesReportNinetyNine) {
  IDLACT.I(idla::kCinh) = 1;
  for (int k = 0; k < 100; ++k) put_lambda(2 * k + 1, 2 * k + 2, 8.0f + 0.01f * k, 0.05f * k);
  EXPECT_EQ(found(), 99);
  EXPECT_TRUE(has_message("IDLAID", 10, 'E', "Too many Lambda particles found: 100.  Quitting..."));
}

TEST_F(Lambda, TruthIsAppendedAndLinked) {
  put_lambda(1, 2);
  int oki = 0, okr = 0;
  QGSWRD("CTRK", 1, qg::int_pos(qg::kCTRK, "IMCT"), 3, oki, 0, 0, okr);  // the pion's entry
  QGSWRD("CTRK", 2, qg::int_pos(qg::kCTRK, "IMCT"), 2, oki, 0, 0, okr);  // the proton's
  // Entry 1's daughters 2 and 3 match the tracks crosswise to the found
  // roles; entry 4, an anti-Lambda, has three daughters: no tracks.
  tree({{3122, 2, 2}, {2212, 0, 0}, {-211, 0, 0}, {-3122, 0, 3}});
  ASSERT_EQ(found(), 1);
  ASSERT_EQ(IDLAVR.I(2), 2);
  EXPECT_EQ(iv(7, 1), 2) << "found candidate linked to the generated one";
  EXPECT_EQ(iv(7, 2), 1);
  EXPECT_EQ(iv(1, 2), 1) << "the generated entry follows the candidate's roles";
  EXPECT_EQ(iv(2, 2), 2);
  EXPECT_EQ(iv(6, 3), -1) << "anti-Lambda";
  EXPECT_EQ(iv(1, 3), 0);
  EXPECT_FLOAT_EQ(rv(2, 3), -2.0f);
  EXPECT_FLOAT_EQ(rv(5, 3), -1.0f);
  EXPECT_FLOAT_EQ(rv(6, 3), -1.0f);
  EXPECT_FLOAT_EQ(rv(11, 3), -1.0f);
  EXPECT_FLOAT_EQ(rv(10, 3), 5.0f);
  // Momentum (1, 2, 0.5) decaying at (3, 4): the decay probability over
  // the flight of 5 cm, the cosine of the flight and momentum directions.
  const float pxy = std::sqrt(5.0f);
  EXPECT_NEAR(rv(1, 3), std::exp(-(5.0f * 1.115f / pxy) / 7.89f), 1e-5f);
  EXPECT_NEAR(rv(3, 3), 11.0f / (5.0f * pxy), 1e-5f);
  EXPECT_NEAR(rv(12, 3), pxy, 1e-5f);
  EXPECT_FLOAT_EQ(rv(14, 3), 1.115683f);
  EXPECT_EQ(iv(8, 3), -1) << "left open: marked";
}

// The generated Lambda's steepness decides the z-information code; the
// proton's weight needs 21 dE/dx samples.
TEST_F(Lambda, TruthSteepnessAndDedxSamples) {
  for (double c : {0.715, 0.725}) {
    const int nhde = c < 0.72 ? 20 : 21;
    event(1000, 3, 340 + nhde);
    put_lambda(1, 2);
    int oki = 0, okr = 0;
    QGSWRD("CTRK", 1, qg::int_pos(qg::kCTRK, "IMCT"), 2, oki, 0, 0, okr);
    QGSWRD("CTRK", 2, qg::int_pos(qg::kCTRK, "IMCT"), 3, oki, 0, 0, okr);
    QGSWRD("CTRK", 1, qg::int_pos(qg::kCTRK, "NHDE"), nhde, oki, qg::real_pos(qg::kCTRK, "WDP"), 0.3f, okr);
    tree({{3122, 2, 2, float(c * std::sqrt(5.0 / (1 - c * c)))}, {2212, 0, 0}, {-211, 0, 0}});
    ASSERT_EQ(found(), 1) << c;
    ASSERT_EQ(IDLAVR.I(2), 1) << c;
    EXPECT_EQ(iv(4, 2) >= 10, c > 0.72) << c;
    EXPECT_FLOAT_EQ(rv(8, 2), nhde < 21 ? 1.0f : 0.3f) << c;
  }
}

TEST_F(Lambda, TruthOverflow) {
  tree({{3122, 0, 0}, {3122, 0, 0}, {3122, 0, 0}});
  IDLAVR.I(1) = 98;  // as the search left it
  IDLAMC();
  EXPECT_EQ(IDLAVR.I(2), 2);
  EXPECT_TRUE(has_message("IDLAMC", 2, 'E', "Too many data + MC Lambda particles found:  98.  Quitting search for MC Lambda..."));
}

}  // namespace
