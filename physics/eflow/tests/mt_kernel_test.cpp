// The default matching road: electron tag, windows, candidates, shower
// model, compensation, and the kernel on small events.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numbers>
#include <utility>
#include <vector>

#include "physics/eflow/detail/mt.hpp"
#include "physics/eflow/detail/mt300.hpp"
#include "physics/leptons/leptons.hpp"
#include "physics/eflow/tests/mt_fixture.hpp"
#include "physics/pid/pid.hpp"

using namespace mttest;
using namespace mt;

namespace {

// A staged track and ECAL cluster written straight into /MTTRAK/.
void stage_track(int t, float p, float th, float ph) {
  MTTRAK.R(ct(P, t)) = p;
  MTTRAK.R(ct(THEC, t)) = th;
  MTTRAK.R(ct(PHEC, t)) = ph;
  MTTRAK.R(ct(DTHE, t)) = 0.01f;
  MTTRAK.R(ct(DPHE, t)) = 0.01f;
  MTTRAK.R(ct(THHC, t)) = th;
  MTTRAK.R(ct(PHHC, t)) = ph;
}
void stage_ecal(int k, float e, float th, float ph, float w = 0.02f) {
  MTTRAK.R(ec(EE, k)) = e;
  MTTRAK.R(ec(EDE, k)) = 0.2f;
  MTTRAK.R(ec(ETHET, k)) = th;
  MTTRAK.R(ec(EPHI, k)) = ph;
  MTTRAK.R(ec(ETHE1, k)) = th - w;
  MTTRAK.R(ec(ETHE2, k)) = th + w;
  MTTRAK.R(ec(EPHI1, k)) = ph - w;
  MTTRAK.R(ec(EPHI2, k)) = ph + w;
}

TEST_F(Mt, ElectronTagByClosestCluster) {
  for (float e : {8.0f, 6.0f, 12.9f, 13.1f}) {
    MTTRAK.clear();
    stage_track(1, 10.0f, 1.2f, 1.0f);
    stage_ecal(1, e, 1.2f, 1.0f);
    stage_ecal(2, 10.0f, 1.5f, 1.0f);   // outside the closest-cluster window
    std::string code;
    MTPID(1, 2, code);
    EXPECT_EQ(code, e > 7.0f && e < 13.0f ? "EL" : "PI") << e;
  }
  int k = -1;
  float d = 0;
  MTTRAK.clear();
  stage_track(1, 10.0f, 1.2f, 1.0f);
  MTLC2E(1, 0, k, d);
  EXPECT_EQ(k, 0);
  EXPECT_EQ(d, 9999.0f);
  // The window is at least 0.05 rad; the energy term is |P - E| over
  // max(0.06 sqrt(E), DE): 6 / (0.06 * 4) = 25 on the track's axis.
  for (float dt : {0.045f, 0.055f}) {
    MTTRAK.clear();
    stage_track(1, 10.0f, 1.2f, 1.0f);
    stage_ecal(1, 16.0f, 1.2f + dt, 1.0f);
    MTTRAK.R(ec(EDE, 1)) = 0.0f;
    MTLC2E(1, 1, k, d);
    EXPECT_EQ(k, dt < 0.05f ? 1 : 0) << dt;
  }
  MTTRAK.clear();
  stage_track(1, 10.0f, 1.2f, 1.0f);
  stage_ecal(1, 16.0f, 1.2f, 1.0f);
  MTTRAK.R(ec(EDE, 1)) = 0.0f;
  MTLC2E(1, 1, k, d);
  EXPECT_EQ(k, 1);
  EXPECT_NEAR(d, 25.0f, 1e-3);
}

TEST_F(Mt, EcalWindowAcrossPhiZero) {
  struct Case {
    float ph;
    int ok;
  } cases[] = {{0.05f, 1}, {6.25f, 1}, {0.3f, 0}, {6.0f, 0}};
  for (const Case& c : cases) {
    MTTRAK.clear();
    stage_track(1, 5.0f, 1.2f, c.ph);
    stage_ecal(1, 3.0f, 1.2f, 0.0f);
    MTTRAK.R(ec(EPHI1, 1)) = 6.2f;
    MTTRAK.R(ec(EPHI2, 1)) = 0.1f;
    int iok = -1;
    MTEMT(1, 1, iok);
    EXPECT_EQ(iok, c.ok) << c.ph;
  }
}

TEST_F(Mt, CandidatesAtMostTwenty) {
  MTTRAK.clear();
  stage_track(1, 5.0f, 1.2f, 1.0f);
  for (int k = 1; k <= 21; ++k) stage_ecal(k, 0.1f * k, 1.2f, 1.0f);
  int n = 0, list[20];
  float dist[20];
  MTMC2E(1, 21, 20, n, list, dist);
  EXPECT_EQ(n, 20);
  EXPECT_EQ(count_lines("Too many Number of MaTching CANdidate ICTR= 1 NMTCAN=21"), 1);
  EXPECT_TRUE(std::is_sorted(dist, dist + n));
  EXPECT_EQ(std::count(list, list + n, 21), 0);
  // HCAL candidates by decreasing energy, ET when the cluster has towers.
  for (int k = 1; k <= 3; ++k) {
    MTTRAK.R(hc(HE, k)) = 10.0f * k;
    MTTRAK.R(hc(HET, k)) = float(k);
    MTTRAK.I(hc(HNTOW, k)) = k == 1 ? 0 : 1;
    MTTRAK.R(hc(HTHE1, k)) = 1.1f;
    MTTRAK.R(hc(HTHE2, k)) = 1.3f;
    MTTRAK.R(hc(HPHI1, k)) = 0.9f;
    MTTRAK.R(hc(HPHI2, k)) = 1.1f;
  }
  MTMC2H(1, 3, 20, n, list, dist);
  ASSERT_EQ(n, 3);
  EXPECT_EQ(list[0], 1);
  EXPECT_EQ(list[1], 3);
  EXPECT_EQ(list[2], 2);
  EXPECT_FLOAT_EQ(dist[0], 10.0f);
}

TEST_F(Mt, ShowerModelAndCompensation) {
  // Bin 1 of the mean at x = ln 0.5, scaled by 0.8265.
  const double x = std::log(0.5);
  const double m = 0.5744 - 0.0710 * x + 0.0680 * x * x - 0.0105 * x * x * x;
  EXPECT_NEAR(MTHSHW(1, 0.3f, 0.02f), m * 0.8265 * 0.3, 1e-5);
  EXPECT_EQ(MTHSHW(1, 2000.0f, 0.5f), 2000.0f);
  EXPECT_EQ(MTHSHW(2, 0.0f, 0.5f), 0.0f);
  EXPECT_EQ(MTHSHW(1, std::nanf(""), 0.5f), 0.0f);
  EXPECT_EQ(MTDTEM(1.5f), 0.067f);
  EXPECT_EQ(MTDPEM(4.49f), 0.0804f);
  EXPECT_EQ(MTDTHM(15.0f), 0.1072f);
  EXPECT_EQ(MTDPHM(15.0f), 0.1005f);
  EXPECT_EQ(MTJCEC(23.0f), 1.0f);
  MTCNTL.I(kCmpn) = 1;
  EXPECT_NEAR(MTJCEC(23.0f), 1.163, 0.001);
  EXPECT_NEAR(MTJCHC(23.0f), 0.388, 0.001);
  EXPECT_EQ(MTJCCT(23.0f), 1.0f);
  EXPECT_EQ(MTJCEC(2.0f), 1.0f);
  EXPECT_EQ(MTJCHC(3.0f), 1.0f);
}

TEST_F(Mt, RemainingEnergiesScaledForMonteCarlo) {
  MTTRAK.clear();
  MTTRAK.I(kIexp) = 1000;
  MTPRM.R(kSmhb) = 2.0f;
  MTPRM.R(kSmhp) = 3.0f;
  const int sour[] = {512, 2048, 0};
  for (int k = 1; k <= 3; ++k) {
    MTTRAK.I(hc(HSOUR, k)) = sour[k - 1];
    MTTRAK.R(hc(HET, k)) = 1.0f;
  }
  MTFECL(0, 3);
  EXPECT_EQ(MTCTCL.R(hc_rem(1)), 2.0f);
  EXPECT_EQ(MTCTCL.R(hc_rem(2)), 3.0f);
  EXPECT_EQ(MTCTCL.R(hc_rem(3)), 1.0f);   // no part named: unscaled
}

TEST_F(Mt, KernelWithoutTracksGivesTheClusters) {
  put_ecal(1, 5.0f, 1.2f, 1.0f);
  put_hcal(1, 3.0f, 1.2f, 2.0f);
  const Result r = kernel({}, {1}, {1});
  EXPECT_EQ(r.ierr, 0);
  EXPECT_EQ(r.objs, (std::vector<Obj>{{3, 1, 5.0f}, {5, 1, 3.0f}}));
  EXPECT_NEAR(std::hypot(r.p[0], r.p[1], r.p[2]), 5.0f, 1e-5);
  EXPECT_NEAR(r.p[2], 5.0f * std::cos(1.2f), 1e-5);
}

TEST_F(Mt, ElectronTakesItsCluster) {
  // Whole when E <= P + max(0.06 sqrt(E), DE): 10.2 GeV without DE is
  // above 10 + 0.192.
  struct Case {
    float e, de;
    std::vector<Obj> left;
  } cases[] = {{10.1f, 0.2f, {}}, {12.0f, 0.2f, {{4, 3, 2.0f}}}, {10.19f, 0.0f, {}}, {10.2f, 0.0f, {{4, 3, 0.2f}}}};
  for (const Case& c : cases) {
    event(1005);
    put_track(2, 10.0f, 1.2f, 1.0f);
    put_ecal(3, c.e, 1.2f, 1.0f, 0.02f, 128, c.de);
    const Result r = kernel({2}, {3}, {});
    ASSERT_GE(r.objs.size(), 1u);
    EXPECT_EQ(r.objs[0].kind, 1);
    EXPECT_EQ(r.objs[0].block, 2);
    EXPECT_NEAR(r.objs[0].e, std::sqrt(100.0f + 0.019479785f), 1e-4);
    EXPECT_FLOAT_EQ(r.p[4], 0.13957f);
    std::vector<Obj> left(r.objs.begin() + 1, r.objs.end());
    ASSERT_EQ(left.size(), c.left.size()) << c.e;
    for (size_t i = 0; i < left.size(); ++i) {
      EXPECT_EQ(left[i].kind, c.left[i].kind);
      EXPECT_NEAR(left[i].e, c.left[i].e, 1e-4);
    }
    EXPECT_EQ(MTSAVC[0], "EL");
  }
}

TEST_F(Mt, PionSubtractsItsExpectedShower) {
  // The first HCAL candidate beyond PCTRH + DESUM gives PCTRH only, and the
  // ECAL candidate is left whole.
  const float p = 10.0f, th = 1.2f, cost = std::cos(th);
  const float pctrh = MTHSHW(1, p, cost), desum = MTHSHW(2, p, cost);
  ASSERT_GT(20.0f, pctrh + desum);
  put_track(1, p, th, 1.0f);
  put_ecal(1, 1.0f, th, 1.0f);
  put_hcal(1, 20.0f, th, 1.0f);
  Result r = kernel({1}, {1}, {1});
  ASSERT_EQ(r.objs.size(), 3u);
  EXPECT_EQ(r.objs[1], (Obj{3, 1, 1.0f}));
  EXPECT_EQ(r.objs[2].kind, 6);
  EXPECT_NEAR(r.objs[2].e, 20.0f - pctrh, 1e-4);
  EXPECT_EQ(MTCTCL.I(ct_asg(1, 1)), -(1 + 10000));
  EXPECT_NEAR(MTCTCL.R(ct_asg_e(1, 1)), pctrh, 1e-4);
  EXPECT_EQ(MTSAVC[0], "PI");

  // A small HCAL cluster is taken whole, then part of the ECAL candidate.
  const float p2 = 20.0f, pc2 = MTHSHW(1, p2, cost), de2 = MTHSHW(2, p2, cost);
  ASSERT_LT(6.0f, pc2);
  ASSERT_GT(6.0f + 13.0f, pc2 + de2);
  event(1005);
  put_track(1, p2, th, 1.0f);
  put_ecal(1, 13.0f, th, 1.0f);
  put_hcal(1, 6.0f, th, 1.0f);
  r = kernel({1}, {1}, {1});
  ASSERT_EQ(r.objs.size(), 2u);
  EXPECT_EQ(r.objs[1].kind, 4);
  EXPECT_NEAR(r.objs[1].e, 13.0f - (pc2 - 6.0f), 1e-4);
  EXPECT_EQ(MTCTCL.I(ct_asg(1, 1)), 1 + 10000);
  EXPECT_EQ(MTCTCL.I(ct_asg(2, 1)), -1);

  // Without HCAL no HCAL object, and the pion takes from the ECAL alone.
  event(1005);
  put_track(1, p, th, 1.0f);
  put_ecal(1, 1.0f, th, 1.0f);
  put_hcal(1, 20.0f, th, 1.0f);
  int ierr = 0;
  MTHUSE(0, ierr);
  r = kernel({1}, {1}, {1});
  EXPECT_EQ(r.objs.size(), 1u);   // the ECAL cluster taken whole, no HCAL
  EXPECT_EQ(MTSAVE.I(3505), 0);
}

// A pion takes at most two HCAL candidates and then one ECAL candidate;
// a track along the beam (|cos THEC| near 1) takes its dip from PZ.
TEST_F(Mt, PionCandidateCounts) {
  const float p = 20.0f, th = 1.2f, cost = std::cos(th);
  const float pc = MTHSHW(1, p, cost), de = MTHSHW(2, p, cost);
  ASSERT_LT(5.0f, pc);
  ASSERT_GT(5.0f + 13.0f, pc + de);
  put_track(1, p, th, 1.0f);
  put_ecal(1, 13.0f, th, 1.0f);
  put_hcal(1, 3.0f, th, 1.0f);
  put_hcal(2, 2.0f, th, 1.0f);
  put_hcal(3, 1.0f, th, 1.0f);
  Result r = kernel({1}, {1}, {1, 2, 3});
  ASSERT_EQ(r.objs.size(), 3u);
  EXPECT_EQ(r.objs[1].kind, 4);
  EXPECT_NEAR(r.objs[1].e, 13.0f - (pc - 5.0f), 1e-4);
  EXPECT_EQ(r.objs[2], (Obj{5, 3, 1.0f}));
  // Two small ECAL candidates: the nearer is taken, the other kept.
  event(1005);
  put_track(1, p, th, 1.0f);
  put_ecal(1, 1.0f, th, 1.0f);
  put_ecal(2, 1.0f, th + 0.015f, 1.0f);
  r = kernel({1}, {1, 2}, {});
  ASSERT_EQ(r.objs.size(), 2u);
  EXPECT_EQ(r.objs[1], (Obj{3, 2, 1.0f}));
  // THEC 0.03 (|cos| 0.99955) with the momentum at cos 0.5.
  event(1005);
  put_track(1, p, std::acos(0.5f), 1.0f);
  put("CTRK", 1, {{"NHCJ", 100}},
      {{"P", p}, {"PX", p * std::sin(std::acos(0.5f)) * std::cos(1.0f)},
       {"PY", p * std::sin(std::acos(0.5f)) * std::sin(1.0f)}, {"PZ", p * 0.5f}, {"THEC", 0.03}, {"PHEC", 1.0},
       {"DTHE", 0.01}, {"DPHE", 0.01}, {"THHC", 0.03}, {"PHHC", 1.0}, {"DTHH", 0.01}, {"DPHH", 0.01}});
  put_hcal(1, 50.0f, 0.03f, 1.0f);
  r = kernel({1}, {}, {1});
  ASSERT_EQ(r.objs.size(), 2u);
  ASSERT_NE(MTHSHW(1, p, 0.5f), MTHSHW(1, p, std::cos(0.03f)));
  EXPECT_NEAR(r.objs[1].e, 50.0f - MTHSHW(1, p, 0.5f), 1e-4);
}

TEST_F(Mt, CompensatedPion) {
  MTCNTL.I(kCmpn) = 1;
  const float p = 23.0f, th = 1.2f;
  put_track(1, p, th, 1.0f);
  put_ecal(1, 1.0f, th, 1.0f);
  put_hcal(1, 50.0f, th, 1.0f);
  const Result r = kernel({1}, {1}, {1});
  EXPECT_FLOAT_EQ(MT200D.R(8), 0.72093f);
  const float pctrh = MTHSHW(1, p, std::cos(th));
  ASSERT_EQ(r.objs.size(), 3u);
  EXPECT_EQ(r.objs[2].kind, 6);
  EXPECT_NEAR(r.objs[2].e, 50.0f * MTJCHC(p) - pctrh, 1e-3);
  EXPECT_EQ(MTCTCL.I(ct_comp(1)), 1);
  EXPECT_EQ(MTCTCL.I(hc_comp(1)), 1);
}

// The compensation is due when one of a pion's first two HCAL candidates
// is still free: here the first was used up by a faster pion.
TEST_F(Mt, CompensationWithTheSecondHcalCandidateFree) {
  MTCNTL.I(kCmpn) = 1;
  const float th = 1.2f;
  put_track(1, 23.0f, th, 1.0f);
  put_track(2, 30.0f, th, 1.38f);
  put_ecal(1, 1.0f, th, 1.0f);
  put_hcal(1, 8.0f, th, 1.19f, 0.02f);  // a candidate of both tracks
  put_hcal(2, 4.0f, th, 0.8f, 0.02f);  // of track 1 only
  const Result r = kernel({1, 2}, {1}, {1, 2});
  ASSERT_EQ(MTCTCL.I(nhc_can(1)), 2);
  ASSERT_EQ(MTCTCL.I(hc_can(1, 1)), 1);
  ASSERT_EQ(MTCTCL.I(nhc_can(2)), 1);
  EXPECT_EQ(MTCTCL.I(ct_comp(1)), 1);
  EXPECT_EQ(MTCTCL.I(hc_comp(2)), 1);
  EXPECT_EQ(MTCTCL.I(ct_asg(1, 1)), 2 + 10000);
  EXPECT_NEAR(MTCTCL.R(ct_asg_e(1, 1)), 4.0f * MTJCHC(23.0f), 1e-4);
}

TEST_F(Mt, ForwardAndSiliconClustersBySwitch) {
  put("FDET", 1, {{"SOUR", 1}}, {{"E", 6.0}, {"THET", 0.1}, {"PHI", 1.0}});
  put("FDET", 2, {{"SOUR", 16}}, {{"E", 4.0}, {"THET", 3.0}, {"PHI", 2.0}});
  put("SIW", 1, {}, {{"E", 40.0}, {"THET", 0.05}, {"PHI", 0.5}});
  struct Case {
    int fe, fk, sw;
    std::vector<Obj> objs;
  } cases[] = {{0, 0, 0, {}},
               {1, 0, 0, {{7, 1, 6.0f}}},
               {0, 1, 0, {{9, 2, 4.0f}}},
               {1, 1, 1, {{7, 1, 6.0f}, {9, 2, 4.0f}, {11, 1, 40.0f}}}};
  for (const Case& c : cases) {
    MTCNTL.I(kFeus) = c.fe;
    MTCNTL.I(kFkus) = c.fk;
    MTCNTL.I(kSwus) = c.sw;
    const Result r = kernel({}, {}, {}, {1, 2}, {1});
    EXPECT_EQ(r.objs, c.objs) << c.fe << c.fk << c.sw;
  }
}

TEST_F(Mt, BuffersRoomAndSaveArea) {
  // 301 tracks: the first 300 are used.
  for (int t = 1; t <= 301; ++t) put_track(t, 1.0f, 1.2f, 0.02f * t);
  Result r = kernel(seq(301), {}, {});
  EXPECT_EQ(r.objs.size(), 300u);
  EXPECT_TRUE(has_message("MTGTTR", 1, 'W', "NCT exceed buffer  301"));
  EXPECT_EQ(r.objs.back(), (Obj{1, 300, std::sqrt(1.0f + 0.019479785f)}));
  EXPECT_EQ(MTSAVE.I(2501), 300);
  EXPECT_EQ(MTSAVE.I(3506), 300);

  // A caller with room for 2 objects gets 2, and the excess is reported.
  event(1005, 45.6f, 9, 21);
  put_track(1, 1.0f, 1.2f, 1.0f);
  for (int k = 1; k <= 3; ++k) put_ecal(k, 1.0f, 2.0f, 0.5f * k);
  out.clear();
  r = kernel({1}, {1, 2, 3}, {}, {}, {}, 2);
  EXPECT_EQ(r.objs.size(), 2u);
  EXPECT_TRUE(has_message("MTKRN", 1, 'W', "Output objects exceed the caller's room:     4 given     2"));
  int nct, nec, nhc, nfd, nsw, ict[300], iec[300];
  MTGTPT(nct, ict, nec, iec, nhc, nullptr, nfd, nullptr, nsw, nullptr);
  EXPECT_EQ(nct, 1);
  EXPECT_EQ(nec, 3);
  EXPECT_EQ(iec[2], 3);
  int run = 0, evt = 0;
  MTEVID(run, evt);
  EXPECT_EQ(run, 9);
  EXPECT_EQ(evt, 21);
  EXPECT_EQ(MTSAVE.I(3502), 0);
}

TEST_F(Mt, SaveAreaHoldsFiveHundred) {
  // 300 tracks and 300 untouched clusters: all 600 objects returned, the
  // first 500 saved.
  for (int t = 1; t <= 300; ++t) put_track(t, 1.0f, 1.0f, 0.02f * t);
  for (int k = 1; k <= 300; ++k) put_ecal(k, 0.5f, 2.5f, 0.02f * k);
  const Result r = kernel(seq(300), seq(300), {});
  EXPECT_EQ(r.objs.size(), 600u);
  EXPECT_EQ(r.objs.back(), (Obj{3, 300, 0.5f}));
  EXPECT_TRUE(has_message("MTKERN", 10, 'E', "Number of particle too large to store it"));
  EXPECT_EQ(MTSAVE.I(2501), 600);
  EXPECT_EQ(MTSAVE.I(3502), -99);
  EXPECT_EQ(MTSAVE.I(2502 + 2 * 499), 3);
  EXPECT_EQ(MTSAVE.I(2503 + 2 * 499), 200);
}

TEST_F(Mt, KernelPrintsTheCallersBoxOnce) {
  MTCNTL.I(kBoxes) = 0;
  kernel({}, {}, {});
  kernel({}, {}, {});
  EXPECT_EQ(count_lines("You called MTKRN directory by yurself."), 1);
}

}  // namespace

namespace {

TEST_F(Mt, Mt300TablesAndCorrections) {
  // The fixed parts of the telling rows and the layout of the set C words.
  const float* r = MTPFTC.rat(1 + 5 * (0 + 23 * (0 + 4 * 1)));   // 60 %, kind 1, bin 1
  EXPECT_FLOAT_EQ(r[0], 0.384f);
  EXPECT_FLOAT_EQ(r[1], 0.296f);
  EXPECT_FLOAT_EQ(r[4], 1.0f);
  EXPECT_FLOAT_EQ(MTPFTC.R(1 + 5 * (15 + 23 * 4) + 0), -0.888f);   // bin 16
  EXPECT_FLOAT_EQ(MTPFTC.R(1 + 5 * (15 + 23 * 4) + 4), 3.0f);
  EXPECT_FLOAT_EQ(MTPFTC.R(1 + 5 * (22 + 23 * 4) + 4), 2.0f);      // bin 23
  for (int b = 1; b <= 23; ++b) EXPECT_FLOAT_EQ(MTPFTC.R(2761 + 5 * (b - 1) + 4), 0.5f) << b;
  // MTENEW reads the record of its set, kind and bin; 80 and 85 % are not in S.
  const double x = std::log(10.0);
  const double f = r[0] + x * (r[1] + x * (r[2] + x * r[3]));
  EXPECT_NEAR(MTENEW(1, 1, 0, 1, 0.02f, 10.0f), std::max(0.0, f) * 10, 1e-3);
  EXPECT_EQ(MTENEW(2, 4, 1, 1, 0.5f, 10.0f), 0.0f);
  EXPECT_EQ(MTENEW(2, 5, 1, 1, 0.5f, 10.0f), 0.0f);
  EXPECT_GT(MTENEW(2, 9, 1, 1, 0.5f, 10.0f), 0.0f);   // WHICH beyond 7 reads the r.m.s.
  // Above 45 GeV the record gives no further momentum dependence.
  EXPECT_NEAR(MTENEW(1, 6, 1, 1, 0.5f, 90.0f) / 90.0f, MTENEW(1, 6, 1, 1, 0.5f, 45.0f) / 45.0f, 1e-5);
  EXPECT_EQ(MTENEW(1, 6, 1, 1, 0.5f, -1.0f), 0.0f);
  // Bins of abs(cos theta).
  EXPECT_EQ(MTCBIN(0.0f), 1);
  EXPECT_EQ(MTCBIN(0.05f), 2);
  EXPECT_EQ(MTCBIN(0.7249f), 15);
  EXPECT_EQ(MTCBIN(0.725f), 16);
  EXPECT_EQ(MTCBIN(1.0f), 23);
  // Half-widths never below 1e-5, the phi kinds divided by sin theta.
  MTPFTR.R(1) = -5.0f;
  EXPECT_EQ(MTTP90(1, 1, 10.0f), 1e-5f);
  EXPECT_GE(MTTP95(4, 23, std::nanf("")), 1e-5f);
  EXPECT_GT(MTDTPH("HC", "PH", 2, 5.0f, 0.1f), MTDTPH("HC", "PH", 2, 5.0f, 1.5f));
  // Cluster corrections within their ratio limits.
  EXPECT_FLOAT_EQ(MTECR3(1.0f, 0.0f), 2.0f);
  EXPECT_FLOAT_EQ(MTECR3(100.0f, 0.0f), 120.0f);
  EXPECT_FLOAT_EQ(MTECR3(10.0f, 15.0f), 15.0f);
  EXPECT_EQ(MTECR3(0.0f, 1.0f), 0.0f);
  EXPECT_FLOAT_EQ(MTHCR5(1.0f, 0.5f), 1.0f);
  EXPECT_FLOAT_EQ(MTHCR5(100.0f, 0.5f), 75.0f);
  // Between the limits: sqrt(10/E + 0.2) + 0.3 and sqrt(5.7/(2.5 + E) + 0.4) - 0.13.
  EXPECT_NEAR(MTECR3(10.0f, 0.0f), 10 * (std::sqrt(1.2) + 0.3), 1e-4);
  EXPECT_NEAR(MTHCR5(10.0f, 0.5f), 10 * (std::sqrt(5.7 / 12.5 + 0.4) - 0.13), 1e-4);
  // Set S gives no momentum dependence above 50 GeV, set C none above 45.
  EXPECT_NEAR(MTENEW(2, 6, 1, 1, 0.5f, 50.5f) / 50.5f, MTENEW(2, 6, 1, 1, 0.5f, 50.0f) / 50.0f, 1e-6);
  EXPECT_GT(std::fabs(MTENEW(2, 6, 1, 1, 0.5f, 50.0f) / 50.0f - MTENEW(2, 6, 1, 1, 0.5f, 48.0f) / 48.0f), 1e-5);
}

// The largest numbers of clusters of a track, on each side of every step.
TEST(MtMaxima, StepsOfKindOne) {
  const struct {
    float p;
    int nec, nhc;  // nhc -1: left as given
  } cases[] = {{1.59f, 1, -1}, {1.6f, 2, -1}, {2.19f, 2, -1}, {2.2f, 2, 1},  {4.49f, 2, 1},
               {4.5f, 3, 1},   {5.99f, 3, 1}, {6.0f, 3, 2},   {11.99f, 3, 2}, {12.0f, 4, 2},
               {14.99f, 4, 2}, {15.0f, 4, 3}, {27.99f, 4, 3}, {28.0f, 4, 4}};
  for (const auto& c : cases) {
    int nec = -1, nhc = -1;
    MTMDEF(1, c.p, nec, nhc);
    EXPECT_EQ(nec, c.nec) << c.p;
    EXPECT_EQ(nhc, c.nhc) << c.p;
  }
  int nec = 7, nhc = 7;
  MTMDEF(2, 10.0f, nec, nhc);
  EXPECT_EQ(nec + nhc, 14);
}

}  // namespace

namespace {

class Mt300 : public Mt {
 protected:
  void SetUp() override {
    Mt::SetUp();
    MT300C.I(mt::kRoad300) = 1;
  }
};

TEST_F(Mt300, BufferLimitsStopTheRoad) {
  for (int t = 1; t <= 301; ++t) put_track(t, 1.0f, 1.2f, 0.02f * t);
  const Result r = kernel(seq(301), {}, {});
  EXPECT_EQ(r.ierr, 1);
  EXPECT_TRUE(r.objs.empty());
  EXPECT_TRUE(has_message("MT300S", 1, 'E', "BUFFER EXCEED FOR CT     301     300"));
  EXPECT_FALSE(printed("NCT exceed buffer"));
  EXPECT_EQ(MTSAVE.I(3502), 1);
}

TEST_F(Mt300, ClusterInNoWindowKeptWhole) {
  put_track(1, 5.0f, 1.2f, 1.0f);
  put_ecal(1, 2.0f, 2.5f, 4.0f);
  put_hcal(1, 3.0f, 2.5f, 4.0f);
  const Result r = kernel({1}, {1}, {1});
  EXPECT_EQ(r.ierr, 0);
  ASSERT_EQ(r.objs.size(), 3u);
  EXPECT_EQ(r.objs[0].kind, 1);
  EXPECT_NEAR(r.objs[0].e, std::sqrt(25.0f + 0.019488158f), 1e-4);
  // The pion mass of the records, on a slow track.
  event(1005);
  put_track(1, 0.5f, 1.2f, 1.0f);
  EXPECT_NEAR(kernel({1}, {}, {}).objs.at(0).e, std::sqrt(0.25f + 0.019488158f), 1e-6);
  event(1005);
  put_track(1, 5.0f, 1.2f, 1.0f);
  put_ecal(1, 2.0f, 2.5f, 4.0f);
  put_hcal(1, 3.0f, 2.5f, 4.0f);
  out.clear();
  kernel({1}, {1}, {1});
  EXPECT_FLOAT_EQ(r.p[4], 0.1396f);
  EXPECT_EQ(r.objs[1], (Obj{3, 1, 2.0f}));
  EXPECT_EQ(r.objs[2].kind, 5);
  EXPECT_FLOAT_EQ(r.objs[2].e, MTHCR5(3.0f, 0.0f));
  // The execution's two messages, then the end of MTGO.
  std::vector<int> at;
  const std::vector<std::string> l = lines();
  for (const char* m : {"MTEXEC CALLED / MT300", "All over MT300/12", "MTGO over"})
    for (size_t i = 0; i < l.size(); ++i)
      if (l[i].find(m) != std::string::npos) at.push_back(int(i));
  ASSERT_EQ(at.size(), 3u);
  EXPECT_TRUE(std::is_sorted(at.begin(), at.end()));
  EXPECT_TRUE(has_message("MTGO", 8, 'I', "MTGO over"));
}

// The sort of the lists takes the smallest key repeatedly, the first of
// equal ones; a key that is no number goes last. The half-widths of an
// extent crossing phi = 0 are opened past 2 pi.
TEST(Mt300Steps, SortAndHalfWidths) {
  int32_t list[5] = {1, 2, 3, 4, 5};
  float key[5] = {0.3f, 0.1f, std::nanf(""), 0.1f, 0.2f};
  MTSRT1(5, list, key);
  EXPECT_EQ(std::vector<int32_t>(list, list + 5), (std::vector<int32_t>{2, 4, 5, 1, 3}));
  EXPECT_EQ(key[0], 0.1f);
  EXPECT_EQ(key[3], 0.3f);
  float hth = 0, hph = 0;
  MTDISX(1.0f, 1.2f, 6.2f, 0.1f, hth, hph);
  EXPECT_NEAR(hth, 0.1f, 1e-6);
  EXPECT_NEAR(hph, 0.5f * (0.1f + 2 * std::numbers::pi_v<float> - 6.2f), 1e-6);
  EXPECT_NEAR(MTCLPH(7.0f), 7.0f - 2 * std::numbers::pi_v<float>, 1e-6);
  EXPECT_NEAR(MTCLPH(-3.2f), -3.2f + 2 * std::numbers::pi_v<float>, 1e-6);
}

// The staged ECAL energy whose road-corrected energy is e.
float staged_for(float e) {
  float lo = 1e-4f, hi = 200.0f;
  for (int i = 0; i < 60; ++i) {
    const float mid = 0.5f * (lo + hi);
    (MTECR3(mid, 0.0f) < e ? lo : hi) = mid;
  }
  return 0.5f * (lo + hi);
}
// Without HCAL: a pion's expectation and tolerance.
float expectation(float p, float th) { return 0.59f * MTENEW(1, 6, 1, 1, std::cos(th), p); }
float tolerance(float p, float th) { return 2.5f * MTENEW(1, 7, 1, 1, std::cos(th), p) + 0.2f * expectation(p, th); }

TEST_F(Mt300, PionTakesItsExpectation) {
  // Without HCAL the expectation is 0.59 of the mean: taken in part from a
  // corrected cluster that exceeds it by the tolerance, else the cluster
  // is taken whole.
  const float p = 50.0f, th = 1.2f, x = expectation(p, th), tol = tolerance(p, th);
  ASSERT_GT(x, 1.0f);
  for (const bool part : {true, false}) {
    event(1005);
    const float e = part ? x + tol + 0.05f : x + tol - 0.05f;
    put_track(1, p, th, 1.0f);
    put_ecal(1, staged_for(e), th, 1.0f);
    put_hcal(1, 5.0f, th, 1.0f);
    int ierr = 0;
    MTHUSE(0, ierr);
    const Result r = kernel({1}, {1}, {1});
    if (part) {
      ASSERT_EQ(r.objs.size(), 2u);
      EXPECT_EQ(r.objs[1].kind, 4);
      EXPECT_NEAR(r.objs[1].e, e - x, 2e-3);
      EXPECT_EQ(MTCTCL.I(ct_asg(1, 1)), -1);
      EXPECT_NEAR(MTCTCL.R(ct_asg_e(1, 1)), x, 1e-3);
    } else {
      ASSERT_EQ(r.objs.size(), 1u);   // used up, and no HCAL object without HCAL
      EXPECT_EQ(MTCTCL.I(ct_asg(1, 1)), 1);
      EXPECT_NEAR(MTCTCL.R(ct_asg_e(1, 1)), e, 2e-3);
      EXPECT_EQ(MTCTCL.I(ec_stat(1)), 2);
    }
  }
}

// With HCAL the expectation is 1.04 of the mean, taken in part from an HCAL
// cluster that exceeds it by the tolerance.
TEST_F(Mt300, PionTakesItsExpectationFromTheHcal) {
  const float p = 20.0f, th = 1.2f, mean = MTENEW(1, 6, 1, 1, std::cos(th), p);
  const float x = 1.04f * mean, tol = 2.5f * MTENEW(1, 7, 1, 1, std::cos(th), p) + 0.2f * x;
  const float e = MTHCR5(60.0f, 0.0f);
  ASSERT_GT(e - x, tol);
  put_track(1, p, th, 1.0f);
  put_hcal(1, 60.0f, th, 1.0f);
  put_hcal(2, 1.5f, th, 1.05f);  // more than 5 % of P beside it: not removed whole
  kernel({1}, {}, {1, 2});
  EXPECT_EQ(MTCTCL.I(ct_asg(1, 1)), -10001);
  EXPECT_NEAR(MTCTCL.R(ct_asg_e(1, 1)), x, 1e-4);
}

// A track with candidates but none in the ECAL "01" window is isolated
// below 0.5 GeV; the lists hold at most 50 clusters, the first in cluster
// order; a cluster only in a track's ECAL "95" window is not shared.
TEST_F(Mt300, IsolationListLengthAndTheWindowNotShared) {
  for (float p : {0.45f, 0.55f}) {
    event(1005);
    put_track(1, p, 1.2f, 1.0f);
    put_hcal(1, 3.0f, 1.2f, 1.0f);
    kernel({1}, {}, {1});
    EXPECT_EQ(MTINTN.status[0] == 9, p < 0.5f) << p;
  }
  event(1005);
  put_track(1, 5.0f, 1.2f, 1.0f);
  std::vector<int32_t> ecs;
  for (int k = 1; k <= 51; ++k) put_ecal(k, 0.01f, 1.2f, 1.0f), ecs.push_back(k);
  kernel({1}, ecs, {});
  EXPECT_EQ(MTLSC2.count[mt300::E00][0], 50);
  EXPECT_EQ(std::count(MTLSC2.list[mt300::E00][0], MTLSC2.list[mt300::E00][0] + 50, 51), 0);
  // Theta 0.028 off: beyond "01" (0.02 + 0.001) and "90", inside "95".
  event(1005);
  put("CTRK", 1, {{"NHCJ", 100}},
      {{"P", 5.0}, {"PX", 5.0 * std::sin(1.2) * std::cos(1.0)}, {"PY", 5.0 * std::sin(1.2) * std::sin(1.0)},
       {"PZ", 5.0 * std::cos(1.2)}, {"THEC", 1.2}, {"PHEC", 1.0}, {"DTHE", 0.001}, {"DPHE", 0.001},
       {"THHC", 1.2}, {"PHHC", 1.0}, {"DTHH", 0.001}, {"DPHH", 0.001}});
  const float w90 = MTDTPH("EC", "TH", 1, 5.0f, 1.2f), w95 = MTDTPH("EC", "TH", 2, 5.0f, 1.2f);
  const float dt = 0.02f + 0.5f * (w90 + w95);
  ASSERT_GT(dt, 0.021f);
  put_ecal(1, 1.0f, 1.2f + dt, 1.0f);
  const Result r = kernel({1}, {1}, {});
  ASSERT_EQ(MTLSC2.count[mt300::E95][0], 1);
  ASSERT_EQ(MTLSC2.count[mt300::E90][0] + MTLSC2.count[mt300::E01][0], 0);
  ASSERT_EQ(r.objs.size(), 2u);
  EXPECT_EQ(r.objs[1].kind, 3);
  EXPECT_NEAR(r.objs[1].e, MTECR3(1.0f, 0.0f), 1e-5);
}

TEST_F(Mt300, LowerMomentumTakesFirst) {
  // Track 1 (45 GeV) and track 2 (30 GeV) point at one cluster that holds
  // track 2's expectation and tolerance and a little more: track 2 takes
  // its part first, track 1 the rest.
  const float th = 1.2f, x2 = expectation(30, th), tol2 = tolerance(30, th);
  const float x1 = expectation(45, th), tol1 = tolerance(45, th);
  const float e = x2 + tol2 + 0.5f;
  ASSERT_LT(e - x2, x1 + tol1);
  ASSERT_LT(staged_for(e), 0.7f * 75.0f);   // the tracks do not account for it whole
  int ierr = 0;
  MTHUSE(0, ierr);
  put_track(1, 45.0f, th, 1.0f);
  put_track(2, 30.0f, th, 1.0f);
  put_ecal(1, staged_for(e), th, 1.0f, 0.05f);
  const Result r = kernel({1, 2}, {1}, {});
  EXPECT_EQ(MTCTCL.I(ct_asg(1, 2)), -1);
  EXPECT_NEAR(MTCTCL.R(ct_asg_e(1, 2)), x2, 1e-3);
  EXPECT_EQ(MTCTCL.I(ct_asg(1, 1)), 1);
  EXPECT_NEAR(MTCTCL.R(ct_asg_e(1, 1)), e - x2, 2e-3);
  EXPECT_EQ(r.objs.size(), 2u);   // the tracks; the cluster used up
}

TEST_F(Mt300, EcalClustersATrackMayTake) {
  // Clusters of 0.02 GeV (0.04 corrected) in the track's "00" window: one
  // below 1.6 GeV, two below 4.5, three below 12; the rest stays.
  const struct {
    float p;
    int clusters, left;
  } cases[] = {{1.5f, 2, 1}, {1.7f, 2, 0}, {4.4f, 3, 1}, {4.6f, 3, 0}};
  int ierr = 0;
  MTHUSE(0, ierr);
  for (const auto& c : cases) {
    event(1005);
    ASSERT_GT(expectation(c.p, 1.2f), 0.04f * float(c.clusters) + 0.01f) << c.p;
    put_track(1, c.p, 1.2f, 1.0f);
    std::vector<int32_t> ecs;
    for (int k = 1; k <= c.clusters; ++k) {
      put_ecal(k, 0.02f, 1.2f, 1.0f + 0.005f * float(k - 1));
      ecs.push_back(k);
    }
    const Result r = kernel({1}, ecs, {});
    int left = 0;
    for (const Obj& o : r.objs) left += o.kind == 3 || o.kind == 4;
    EXPECT_EQ(left, c.left) << c.p;
    EXPECT_EQ(MTCTCL.I(nct_asg(1)), c.clusters - c.left) << c.p;
  }
}

TEST_F(Mt300, MuonLeavesItsMinimumIonisingDeposit) {
  // A user muon of 10 GeV and a cluster of 0.32 GeV (0.64 corrected): the
  // barrel muon takes 0.41 of it (0.23 is above its tolerance 0.2), the
  // forward one (abs(cos theta) from 0.81) would take 0.51 and 0.13 is below
  // 0.3, so the cluster is used up. Only a "01" candidate gives: beside the
  // "00" window but inside "01" it is taken; beyond "01" (here beyond every
  // window) the track has no candidate and is no muon, the cluster isolated.
  const float cb = std::acos(0.80f), cf = std::acos(0.82f);
  const float e = MTECR3(0.32f, 0.0f);
  ASSERT_NEAR(e, 0.64f, 1e-6);
  ASSERT_LT(MTDTPH("EC", "TH", 1, 10.0f, cb), 0.015f);   // the "90" window is narrower
  const struct {
    const char* what;
    float th, offset;
    int kind;
    std::vector<Obj> ecal;
  } cases[] = {{"barrel", cb, 0.0f, 2, {{4, 1, e - 0.41f}}},
               {"forward", cf, 0.0f, 2, {}},
               {"in 01 only", cb, 0.025f, 2, {{4, 1, e - 0.41f}}},
               {"beyond 01", cb, 0.035f, 1, {{3, 1, 0.32f}}}};
  int ierr = 0;
  MTHUSE(0, ierr);
  MT300C.I(mt::kPid) = 2;
  MTUPID.I(1) = 2;
  for (const auto& c : cases) {
    event(1005);
    put_track(1, 10.0f, c.th, 1.0f);
    put_ecal(1, 0.32f, c.th + c.offset, 1.0f);
    const Result r = kernel({1}, {1}, {});
    ASSERT_GE(r.objs.size(), 1u) << c.what;
    EXPECT_EQ(r.objs[0].kind, c.kind) << c.what;
    const std::vector<Obj> ecal(r.objs.begin() + 1, r.objs.end());
    ASSERT_EQ(ecal.size(), c.ecal.size()) << c.what;
    for (size_t k = 0; k < ecal.size(); ++k) {
      EXPECT_EQ(ecal[k].kind, c.ecal[k].kind) << c.what;
      EXPECT_NEAR(ecal[k].e, c.ecal[k].e, 1e-5) << c.what;
    }
  }
}

// In the HCAL the muon takes the same minimum-ionising deposit from its
// first "01" candidate: 0.41 GeV (tolerance 0.2) in the barrel, 0.51 GeV
// (tolerance 0.3) from |cos theta| 0.81 on.
TEST_F(Mt300, MuonLeavesItsMinimumIonisingDepositInTheHcal) {
  const float cb = std::acos(0.80f), cf = std::acos(0.82f);
  ASSERT_FLOAT_EQ(MTHCR5(0.7f, 0.0f), 0.7f);
  const struct {
    const char* what;
    float th, e;
    std::vector<Obj> hcal;
  } cases[] = {{"barrel", cb, 0.7f, {{6, 1, 0.7f - 0.41f}}},
               {"barrel above the tolerance", cb, 0.615f, {{6, 1, 0.615f - 0.41f}}},
               {"barrel below the tolerance", cb, 0.605f, {}},
               {"forward above the tolerance", cf, 0.815f, {{6, 1, 0.815f - 0.51f}}},
               {"forward below the tolerance", cf, 0.805f, {}}};
  MT300C.I(mt::kPid) = 2;
  MTUPID.I(1) = 2;
  for (const auto& c : cases) {
    event(1005);
    put_track(1, 10.0f, c.th, 1.0f);
    put_hcal(1, c.e, c.th, 1.0f);
    const Result r = kernel({1}, {}, {1});
    ASSERT_GE(r.objs.size(), 1u) << c.what;
    EXPECT_EQ(r.objs[0].kind, 2) << c.what;
    const std::vector<Obj> hcal(r.objs.begin() + 1, r.objs.end());
    ASSERT_EQ(hcal.size(), c.hcal.size()) << c.what;
    for (size_t k = 0; k < hcal.size(); ++k) {
      EXPECT_EQ(hcal[k].kind, c.hcal[k].kind) << c.what;
      EXPECT_NEAR(hcal[k].e, c.hcal[k].e, 1e-5) << c.what;
    }
    EXPECT_EQ(MTCTCL.I(ct_asg(1, 1)), c.hcal.empty() ? 10001 : -10001) << c.what;
  }
}

TEST_F(Mt300, ClusterOfOneTrackRemovedWhole) {
  put_track(1, 10.0f, 1.2f, 1.0f);
  put_ecal(1, 9.0f, 1.2f, 1.0f);
  Result r = kernel({1}, {1}, {});
  EXPECT_EQ(r.objs.size(), 1u);
  EXPECT_EQ(MTCTCL.I(ct_asg(1, 1)), 1);
  EXPECT_FLOAT_EQ(MTCTCL.R(ct_asg_e(1, 1)), 9.0f);
  // Removed whole when the cluster is above 0.7 of the momentum and the
  // track's other "01" energy is at most 0.5 % (ECAL) and 5 % (HCAL) of it.
  const struct {
    float e, other_ec, other_hc;
    bool whole;
  } cases[] = {{7.1f, 0, 0, true},        {6.9f, 0, 0, false},      {9.0f, 0.04f, 0, true},
               {9.0f, 0.06f, 0, false},   {9.0f, 0, 0.45f, true},   {9.0f, 0, 0.55f, false}};
  for (const auto& c : cases) {
    event(1005);
    put_track(1, 10.0f, 1.2f, 1.0f);
    put_ecal(1, c.e, 1.2f, 1.0f);
    std::vector<int32_t> ecs = {1}, hcs;
    if (c.other_ec > 0) put_ecal(2, c.other_ec, 1.2f, 1.03f), ecs.push_back(2);
    if (c.other_hc > 0) put_hcal(1, c.other_hc, 1.2f, 1.0f), hcs.push_back(1);
    kernel({1}, ecs, hcs);
    ASSERT_GE(MTLSC2.count[mt300::E01][0], int(ecs.size())) << c.e << " " << c.other_ec;
    EXPECT_EQ(MTINTN.status[0] == 5, c.whole) << c.e << " " << c.other_ec << " " << c.other_hc;
  }
  // A track of no momentum cannot account for its cluster.
  event(1005);
  put_track(1, 0.0f, 1.2f, 1.0f);
  put_ecal(1, 9.0f, 1.2f, 1.0f);
  out.clear();
  r = kernel({1}, {1}, {});
  EXPECT_TRUE(has_message("MTDERM", 2, 'I', "PSUM almost 0/ skip loop"));
}

TEST_F(Mt300, UserElectronTakesItsCluster) {
  MT300C.I(mt::kPid) = 2;
  MTUPID.I(1) = 1;
  put_track(1, 10.0f, 1.2f, 1.0f);
  put_ecal(1, 12.0f, 1.2f, 1.0f);
  put_track(2, 5.0f, 1.2f, 3.0f);
  put_ecal(2, 4.0f, 1.2f, 3.0f);
  const Result r = kernel({1, 2}, {1, 2}, {});
  ASSERT_GE(r.objs.size(), 3u);
  EXPECT_EQ(r.objs[0].kind, 2);   // the electron, its status changed
  EXPECT_EQ(r.objs[1].kind, 1);
  EXPECT_EQ(r.objs[2].kind, 4);
  EXPECT_EQ(r.objs[2].block, 1);
  EXPECT_NEAR(r.objs[2].e, 2.0f, 1e-4);
  EXPECT_EQ(MTSAVC[0], "EL");
  EXPECT_EQ(MTSAVC[1], "PI");
}

}  // namespace

namespace {

// The lepton-pair muon word of a staged track is that of its DST block.
TEST_F(Mt300, LeptonPairMuonWordByDstBlock) {
  IDINIT(" ");
  put_track(1, 20.0f, 1.2f, 1.0f);
  put_track(2, 20.0f, 1.2f, 3.0f);
  QGFUNS();
  static int filled = 0;
  filled = 0;
  mt::llfill = [] {
    ++filled;
    LLTRAI.I(llt::kNctr) = 2;
    LLTRAI.I(llt::kDst + 1) = 1, LLTRAI.I(llt::kMuBits + 1) = 0;
    LLTRAI.I(llt::kDst + 2) = 2, LLTRAI.I(llt::kMuBits + 2) = 7;
  };
  MTCTSY.n = 1;
  MTCTSY.block[0] = 2;  // staged first, DST block 2
  MTPIDU();
  mt::llfill = nullptr;
  LLTRAI.clear();
  EXPECT_EQ(filled, 1);
  EXPECT_EQ(MTTRAC.llmu[0], 7);
}

TEST_F(Mt300, OwnIdentificationOfPlainTracks) {
  // Tracks without electron or muon signatures stay pions in the road's own
  // identification, whatever their momentum class.
  IDINIT(" ");
  MT300C.I(mt::kPid) = 1;
  put_track(1, 3.0f, 1.2f, 1.0f);
  put_track(2, 20.0f, 1.2f, 3.0f);
  put_ecal(1, 1.0f, 1.2f, 3.0f);
  const Result r = kernel({1, 2}, {1}, {});
  EXPECT_EQ(r.ierr, 0);
  ASSERT_GE(r.objs.size(), 2u);
  EXPECT_EQ(r.objs[0].kind, 1);
  EXPECT_EQ(r.objs[1].kind, 1);
  EXPECT_EQ(MTSAVC[0], "PI");
  EXPECT_EQ(MTSAVC[1], "PI");
}

}  // namespace

namespace {

TEST(MtRatioClass, ClassesAtAndBesideTheirEdges) {
  struct Case {
    float p, eec, ehc, r;
  } cases[] = {
      {20.0f, 0.0f, 0.0f, 0.0f},     {20.0f, 2.9f, 0.0f, 1.0f},  {20.0f, 2.0f, 1.0f, 2.0f},
      {20.0f, 9.9f, 0.0f, 2.0f},     {20.0f, 6.0f, 4.0f, 3.0f},  {20.0f, 10.0f, 19.9f, 3.0f},
      {20.0f, 30.0f, 0.0f, 4.0f},    {20.0f, 59.9f, 0.0f, 4.0f}, {20.0f, 0.0f, 60.0f, 5.0f},
      {20.0f, -5.0f, 0.0f, 0.0f},    {0.0f, 5.0f, 0.0f, -1.0f},  {-3.0f, 5.0f, 0.0f, -1.0f},
      {NAN, 5.0f, 0.0f, -1.0f},      {20.0f, NAN, 0.0f, -1.0f},  {20.0f, 0.0f, INFINITY, -1.0f},
  };
  for (const Case& c : cases)
    EXPECT_EQ(MTRDID(c.p, c.eec, c.ehc), c.r) << c.p << " " << c.eec << " " << c.ehc;
}

TEST(MtRatioClass, OwnCodesFromTheClasses) {
  // Muon groups 1 and 4 (bits 1 and 4) with the lepton-pair muon word.
  const int mu = 1 | 8;
  struct Case {
    float p, r;
    int mu, llmu;
    float nn7;
    int code;
  } cases[] = {
      {20.0f, 5.0f, 0, 0, 0.0f, 5},   {20.0f, 4.0f, 0, 0, 0.0f, 4},   {20.0f, 0.0f, 0, 0, 0.0f, 6},
      {20.0f, 3.0f, 0, 0, 0.0f, 3},   {8.0f, 3.0f, 0, 0, 0.0f, 3},    {8.0f, 5.0f, 0, 0, 0.0f, -1},
      {8.0f, 0.0f, 0, 0, 0.0f, -1},   {20.0f, 2.0f, 0, 0, 0.0f, -1},  {20.0f, 1.0f, mu, 1, 0.0f, 2},
      {20.0f, 0.0f, mu, 1, 0.0f, 6},  {20.0f, 3.0f, 0, 0, 0.95f, 1},  {20.0f, 4.0f, 0, 0, 0.95f, 4},
      {20.0f, -1.0f, 0, 0, 0.0f, -1}, {4.0f, 3.0f, 0, 0, 0.0f, -5},   {0.5f, 3.0f, 0, 0, 0.0f, -9},
      {1.5f, 3.0f, 0, 0, 0.0f, -7},   {5.2f, 3.0f, 0, 0, 0.0f, 3},    {12.5f, 5.0f, 0, 0, 0.0f, 5},
      {11.5f, 5.0f, 0, 0, 0.0f, -1},
  };
  for (const Case& c : cases)
    EXPECT_EQ(MTID01(c.p, c.r, c.mu, c.llmu, c.nn7, 0.0f, false), c.code) << c.p << " " << c.r;
  // The version-5 output decides when asked for.
  EXPECT_EQ(MTID01(20.0f, 3.0f, 0, 0, 0.0f, 0.95f, true), 1);
  EXPECT_EQ(MTID01(20.0f, 3.0f, 0, 0, 0.0f, 0.95f, false), 3);
}

}  // namespace

namespace {

TEST_F(Mt300, EcalOutByDecreasingEnergyAndTheSums) {
  // Two isolated ECAL clusters staged 2 then 6 GeV: out by decreasing
  // energy; the sums are the track and the clusters left.
  put_track(1, 5.0f, 1.2f, 1.0f);
  put_ecal(1, 2.0f, 2.5f, 4.0f);
  put_ecal(2, 6.0f, 2.5f, 5.0f);
  put_hcal(1, 3.0f, 2.5f, 4.0f);
  const Result r = kernel({1}, {1, 2}, {1});
  ASSERT_EQ(r.objs.size(), 4u);
  EXPECT_EQ(r.objs[1], (Obj{3, 2, 6.0f}));
  EXPECT_EQ(r.objs[2], (Obj{3, 1, 2.0f}));
  float tot[5], pct[5], pec[5], phc[5];
  mt::mt300_sums(tot, pct, pec, phc);
  const float sn = std::sin(2.5f), eh = MTHCR5(3.0f, 0.0f);
  const float want_ec[4] = {sn * (2 * std::cos(4.0f) + 6 * std::cos(5.0f)),
                            sn * (2 * std::sin(4.0f) + 6 * std::sin(5.0f)), 8 * std::cos(2.5f), 8.0f};
  for (int w = 0; w < 4; ++w) {
    EXPECT_NEAR(pct[w], r.p[w], 1e-4) << w;
    EXPECT_NEAR(pec[w], want_ec[w], 1e-4) << w;
    EXPECT_NEAR(tot[w], pct[w] + pec[w] + phc[w], 1e-4) << w;
  }
  EXPECT_NEAR(phc[3], eh, 1e-5);
  EXPECT_NEAR(phc[4], 0.0f, 1e-3);
  EXPECT_NEAR(pct[4], 0.1396f, 1e-3);
  const float p2 = want_ec[0] * want_ec[0] + want_ec[1] * want_ec[1] + want_ec[2] * want_ec[2];
  EXPECT_NEAR(pec[4], std::sqrt(64.0f - p2), 1e-3);
}

TEST_F(Mt300, InconsistentCountsStopTheRoad) {
  EXPECT_TRUE(mt::detail::mt300_counts_agree(3, 2, 1, 3, 2, 1));
  EXPECT_FALSE(printed("INCONSISTENT"));
  const struct {
    int rct, rec, rhc, code;
    const char* text;
  } cases[] = {{2, 2, 1, 4, "CT COUNT INCONSISTENT -- CALL EXPERT       3       2"},
               {3, 4, 1, 5, "EC COUNT INCONSISTENT -- CALL EXPERT       2       4"},
               {3, 2, 0, 6, "HC COUNT INCONSISTENT -- CALL EXPERT       1       0"}};
  for (const auto& c : cases) {
    EXPECT_FALSE(mt::detail::mt300_counts_agree(3, 2, 1, c.rct, c.rec, c.rhc)) << c.text;
    EXPECT_TRUE(has_message("MT300S", c.code, 'E', c.text)) << c.text;
  }
}

}  // namespace

// The matching block is cleared word for word, from its first word to its
// last (a negative zero is a word to clear too); the tracks' nearest
// distances stand.
TEST(MtClear, EveryWordButTheNearestDistances) {
  MTCTCL.clear();
  const int words[] = {1, 300, 1023, 1024, 1025, 6301, 48601, 49401, 49701, 87040, 88899, 88900};
  for (int k : words) MTCTCL.I(k) = k;
  MTCTCL.R(50001) = -0.0f;
  MTCTCL.R(mt::closest_dist(7)) = 2.5f;
  MTINTC();
  int left = 0;
  for (int k = 1; k <= 88900; ++k)
    if (MTCTCL.I(k) != 0 && k != mt::closest_dist(7) && k != 49401) ++left;
  EXPECT_EQ(left, 0);
  EXPECT_EQ(MTCTCL.R(mt::closest_dist(7)), 2.5f);
  EXPECT_EQ(MTCTCL.I(49401), 49401);
  MTCTCL.clear();
}

// The clear writes only the pieces noted since the last one: words set
// through either view anywhere (first and last piece, piece edges, the
// kept range's edges) come back zero, and pieces never reached stay unnoted.
TEST(MtClear, NotedPiecesOnly) {
  mt::TouchedBlock<200> b;
  EXPECT_FALSE(b.touched(1));
  const int words[] = {1, 64, 65, 128, 129, 150, 193, 200};
  for (bool real : {false, true}) {
    for (int k : words) {
      if (real) b.R(k) = -0.0f;
      else b.I(k) = k;
    }
    EXPECT_TRUE(b.touched(64) && b.touched(65) && b.touched(200));
    b.clear_keeping(100, 140);
    for (int k = 1; k <= 200; ++k) {
      const int kept = real ? int(0x80000000) : k;
      EXPECT_EQ(std::as_const(b).I(k), k == 128 || k == 129 ? kept : 0) << k;
    }
    EXPECT_FALSE(b.touched(1));
    EXPECT_TRUE(b.touched(100) && b.touched(140));   // the kept words' pieces
    b.clear();
    for (int k = 1; k <= 200; ++k) EXPECT_EQ(std::as_const(b).I(k), 0) << k;
    EXPECT_FALSE(b.touched(100) || b.touched(200));
  }
}

// A small event after a large one finds the block as a full clear leaves
// it: every word the same as on a block cleared whole and holding the large
// event's nearest distances.
TEST_F(Mt, SmallEventAfterALargeOneSeesZeros) {
  auto snapshot = [] {
    std::vector<int32_t> w(88900);
    for (int k = 1; k <= 88900; ++k) w[k - 1] = std::as_const(MTCTCL).I(k);
    return w;
  };
  auto small_event = [] {
    event(1005, 45.6f, 7, 12);
    put_track(1, 3.0f, 1.2f, 1.0f);
    put_ecal(1, 2.0f, 1.2f, 1.0f);
    put_hcal(1, 1.5f, 1.2f, 1.0f);
    return kernel({1}, {1}, {1});
  };
  for (int t = 1; t <= 120; ++t) put_track(t, 0.5f + 0.1f * t, 0.4f + 0.02f * t, 0.05f * t);
  for (int k = 1; k <= 150; ++k) put_ecal(k, 0.3f + 0.05f * k, 0.4f + 0.016f * k, 0.04f * k);
  for (int k = 1; k <= 100; ++k) put_hcal(k, 0.6f + 0.05f * k, 0.4f + 0.024f * k, 0.06f * k);
  kernel(seq(120), seq(150), seq(100));
  const std::vector<int32_t> large = snapshot();
  int used = 0;
  for (int32_t w : large) used += w != 0;
  EXPECT_GT(used, 1000);
  const Result after = small_event();
  const std::vector<int32_t> seen = snapshot();

  MTCTCL.clear();
  for (int t = 1; t <= 300; ++t) MTCTCL.I(closest_dist(t)) = large[closest_dist(t) - 1];
  const Result fresh = small_event();
  EXPECT_EQ(after.objs, fresh.objs);
  EXPECT_EQ(seen, snapshot());
}
