// The express line's decision: each of the fifteen cuts at and beside its
// value, the counters, the banner, a rerun; the acollinearity and
// acoplanarity routines, the two-jet split and the jets of an assignment.
#include <gtest/gtest.h>

#include <cmath>
#include <array>
#include <functional>
#include <initializer_list>
#include <vector>
#include <string>

#include "dst/dst.hpp"
#include "ffread/ffread.hpp"
#include "framework/blocks.hpp"
#include "hbook/hbook.hpp"
#include "libs/px.hpp"
#include "physics/eflow/eflow.hpp"
#include "physics/pid/pid.hpp"
#include "physics/selection/hi.hpp"
#include "testing/dst_blocks.hpp"
#include "testing/job_fixture.hpp"

namespace {

namespace fn = gcefn1;
using xtavo_test::Words;

void put(const char* type, int n, Words ints, Words reals) {
  EXPECT_TRUE(xtavo_test::put_words(type, n, ints, reals)) << type << " " << n;
}
// A good track of momentum p along (theta, phi) with TOF block itof (0 none).
void track(int n, double p, double th, double ph, int itof = 0) {
  put("CTRK", n, {{"NHCJ", 150}, {"ITOF", double(itof)}},
      {{"P", p}, {"PX", p * std::sin(th) * std::cos(ph)}, {"PY", p * std::sin(th) * std::sin(ph)},
       {"PZ", p * std::cos(th)}, {"PHI0", ph}, {"THEC", th}, {"DTHE", 0.02}, {"PHEC", ph}, {"DPHE", 0.02},
       {"THHC", th}, {"DTHH", 0.02}, {"PHHC", ph}, {"DPHH", 0.02}, {"CHIR", 1.0}});
}
void ecal(int n, double e, double th, double ph) {
  put("ECAL", n, {{"SOUR", 128}, {"NBLO", 5}},
      {{"E", e}, {"ERAW", e}, {"THET", th}, {"PHI", ph}, {"THE1", th - 0.03}, {"THE2", th + 0.03},
       {"PHI1", ph - 0.03}, {"PHI2", ph + 0.03}});
}
void hcal(int n, double e, double th, double ph) {
  put("HCAL", n, {{"SOUR", 512}, {"NTOW", 3}},
      {{"E", e}, {"EUNC", e}, {"THET", th}, {"PHI", ph}, {"THE1", th - 0.05}, {"THE2", th + 0.05},
       {"PHI1", ph - 0.05}, {"PHI2", ph + 0.05}});
}

class HiDecision : public xtavo_test::JobTest {
 protected:
  void SetUp() override {
    JobTest::SetUp();
    qg::prepare_job_once();
    IDINIT("  ");
    FFINIT(0);
    FFSET("SIZE", 12);
    hi::reset();
    GCCOM.clear();
    GCEFN1.clear();
    HIINIT();
    HISETR();
    event(11);
    out.clear();
  }
  void TearDown() override {
    hi::reset();
    GCCOM.clear();
    hbook::reset_all();
    xtavo_test::reset_io_job({.event = true, .constants = true});
    JobTest::TearDown();
  }
  static void event(int evt) {
    xtavo_test::new_dst_event(qg::kProgramVersion);
    CRO.I(cro::kExperiment) = CRO.I(cro::header(hword::kExpt)) = 5;
    CRO.I(cro::kRun) = CRO.I(cro::header(hword::kRun)) = 1;
    CRO.I(cro::kEvent) = CRO.I(cro::header(hword::kEvt)) = evt;
    put("GNRL", 1, {}, {{"EBEA", 45.6}});
    QGFUNS();
  }
  // Two acoplanar tracks with times of flight, an isolated photon, a
  // forward cluster, an HCAL cluster, FD and SW energy on both sides.
  static void base_event() {
    track(1, 10.0, M_PI / 2, 0.0, 1);
    track(2, 6.0, 1.2, 2.0, 2);
    put("TOF ", 1, {}, {{"THET", M_PI / 2}, {"TOF", 9.0}});
    put("TOF ", 2, {}, {{"THET", 1.2}, {"TOF", 12.0}});
    ecal(1, 8.0, 1.0, 4.0);
    ecal(2, 3.0, 0.3, 5.5);
    hcal(1, 4.0, 1.9, 3.0);
    put("FDET", 1, {{"SOUR", 2}}, {{"E", 1.5}, {"DE", 0.2}, {"THET", 3.1}, {"PHI", 1}});
    put("FDET", 2, {{"SOUR", 2}}, {{"E", 1.8}, {"DE", 0.2}, {"THET", 0.04}, {"PHI", 2}});
    put("SIW", 1, {}, {{"E", 3.0}, {"THET", 0.03}, {"PHI", 2}});
    put("SIW", 2, {}, {{"E", 2.0}, {"THET", 3.11}, {"PHI", 5}});
    QGFUNS();
  }
  // Every cut off (the charged multiplicity at 0).
  static void all_off() {
    HIEPAR.I(hiep::kLnctm) = 0;
    for (int w = 20; w <= 33; ++w) HIEPAR.R(w) = 0.0f;
  }
  static int decide() {
    int r = -1;
    HIELIN(r);
    return r;
  }
};

// The largest c with c * c not above v: at it a "below c squared" cut
// passes, at the next float it rejects.
float root_at(float v) {
  float c = std::sqrt(v);
  while (c * c > v) c = std::nextafter(c, 0.0f);
  while (std::nextafter(c, 1e30f) * std::nextafter(c, 1e30f) <= v) c = std::nextafter(c, 1e30f);
  return c;
}
float below(float v) { return std::nextafter(v, -1e30f); }
float above(float v) { return std::nextafter(v, 1e30f); }

// The event's flow (px, py, pz, E) of an option and the energy in the cone
// around its missing momentum.
void flow(float* p, const char* option) {
  QGFUNS();
  GCDEFI();
  GCE(p, option);
}
float cone(const char* option, float cosine = 0.707f) {
  float p[4], q[4];
  flow(p, option);
  const float axis[3] = {-p[0], -p[1], -p[2]};
  GCEA(q, axis, cosine, option);
  return q[3];
}

// Each cut alone (the others off) at its value and beside it: at the value
// the event stays tight (the good-track fraction is rejected there), beside
// it the cut rejects and counts its reason.
TEST_F(HiDecision, EachCutAtAndBesideItsValue) {
  base_event();
  // A small cluster 43 degrees off the missing momentum of each flow:
  // inside the backward cone of cosine 0.707, outside one of 0.75.
  auto off_missing = [](const char* option, int block) {
    float m[4];
    flow(m, option);
    const double n = std::sqrt(m[0] * m[0] + m[1] * m[1] + m[2] * m[2]);
    const double d[3] = {-m[0] / n, -m[1] / n, -m[2] / n};
    // A unit vector perpendicular to d, then d turned 43 degrees towards it.
    double u[3] = {-d[1], d[0], 0};
    const double un = std::hypot(u[0], u[1]);
    for (double& x : u) x /= un;
    const double a = 43 / 57.29577951308232;
    double v[3];
    for (int k = 0; k < 3; ++k) v[k] = std::cos(a) * d[k] + std::sin(a) * u[k];
    ecal(block, 0.3, std::acos(v[2]), std::atan2(v[1], v[0]) + (v[1] < 0 ? 2 * M_PI : 0));
  };
  off_missing("HI", 3);
  off_missing("I", 4);
  all_off();
  ASSERT_EQ(decide(), 2);
  const float eecal = HIGNPR.R(hignpr::kEecal), eecalf = HIGNPR.R(hignpr::kEecalf);
  ASSERT_GT(eecalf, 0.0f);
  ASSERT_EQ(GCEFN1.R(4) + GCEFN1.R(7), 1.5f);
  ASSERT_EQ(GCEFN1.R(5) + GCEFN1.R(8), 1.8f);
  ASSERT_GT(eecal, eecalf);
  float t1 = 0, t2 = 0;
  int ok1 = 0, ok2 = 0;
  HIDTOF(1, t1, ok1);
  HIDTOF(2, t2, ok2);
  ASSERT_EQ(ok1 + ok2, 2);
  float lp[4], tp[4];
  flow(lp, "HI");
  flow(tp, "I");
  ASSERT_NE(lp[3], tp[3]);
  HIFIAA(0, 1);
  const float acop = HIAA2J.R(hiaa2j::kAcop2);
  ASSERT_GT(acop, 0.0f);
  const float lcone = cone("HI"), tcone = cone("I");
  ASSERT_GT(lcone, 0.0f);
  ASSERT_GT(tcone, 0.0f);
  // The cone of 45 degrees matters here: a narrower one holds less.
  ASSERT_LT(cone("HI", 0.75f), lcone);
  ASSERT_LT(cone("I", 0.75f), tcone);
  const float r14 = std::fabs((tp[3] * tp[3] - tp[0] * tp[0] - tp[1] * tp[1] - tp[2] * tp[2]) / (tp[3] * tp[3]));
  struct Case {
    int reason, word;
    float at, beside;
    int at_result;
  };
  const Case cases[] = {
      {2, 21, 1.0f, below(1.0f), 0},  // two good tracks of two: fraction 1
      {3, 25, std::fabs(t1 - t2), below(std::fabs(t1 - t2)), 2},
      {4, 20, 1.8f, below(1.8f), 2},  // the side below 1.57 rad, 1.5 GeV on the other
      {5, 22, 3.0f, below(3.0f), 2},
      {6, 23, eecalf / eecal, below(eecalf / eecal), 2},
      {7, 24, 8.0f, below(8.0f), 2},
      {8, 26, root_at(lp[0] * lp[0] + lp[1] * lp[1]), above(root_at(lp[0] * lp[0] + lp[1] * lp[1])), 2},
      {9, 27, std::fabs(HICOSZ(lp)), below(std::fabs(HICOSZ(lp))), 2},
      {10, 28, acop, above(acop), 2},
      {11, 29, lcone, below(lcone), 2},
      {12, 30, root_at(tp[0] * tp[0] + tp[1] * tp[1]), above(root_at(tp[0] * tp[0] + tp[1] * tp[1])), 2},
      {13, 31, std::fabs(HICOSZ(tp)), below(std::fabs(HICOSZ(tp))), 2},
      {14, 32, root_at(r14), above(root_at(r14)), 2},
      {15, 33, tcone, below(tcone), 2},
  };
  int calls = 1;
  auto check = [&](int reason, int expect, const char* what) {
    int before[16];
    for (int k = 1; k <= 15; ++k) before[k] = HIEPAR.I(4 + k);
    EXPECT_EQ(decide(), expect) << "reason " << reason << " " << what;
    ++calls;
    for (int k = 1; k <= 15; ++k)
      EXPECT_EQ(HIEPAR.I(4 + k) - before[k], k == reason && expect < 2 ? 1 : 0) << reason << " " << what << " " << k;
  };
  // The charged multiplicity: 2 tracks against 2 and 3.
  HIEPAR.I(hiep::kLnctm) = 2;
  check(1, 2, "at");
  HIEPAR.I(hiep::kLnctm) = 3;
  check(1, 0, "beside");
  HIEPAR.I(hiep::kLnctm) = 0;
  for (const Case& c : cases) {
    HIEPAR.R(c.word) = c.at;
    check(c.reason, c.at_result, "at");
    HIEPAR.R(c.word) = c.beside;
    check(c.reason, c.at_result == 0 ? 2 : (c.reason <= 11 ? 0 : 1), "beside");
    HIEPAR.R(c.word) = 0.0f;
  }
  // Every call counted once by its result, every rejection by one reason.
  EXPECT_EQ(HIEPAR.I(2) + HIEPAR.I(3) + HIEPAR.I(4), calls);
  int reasons = 0;
  for (int k = 5; k <= 19; ++k) reasons += HIEPAR.I(k);
  EXPECT_EQ(reasons, HIEPAR.I(2) + HIEPAR.I(3));
  EXPECT_EQ(HIEPAR.I(3), 4);  // the four tight cuts beside their values
  // The end-of-job summary of these counts.
  out.clear();
  HIFIN();
  EXPECT_EQ(count_lines(" ++++++++ Express line: total    31 loose    20 tight    16"), 1) << out;
  EXPECT_EQ(count_lines("     1   Loose (ECAL only): Pt min.    "), 1) << out;
  EXPECT_EQ(count_lines("     1   Fraction of good CT tracks    "), 1) << out;
}

TEST_F(HiDecision, CutsThatDoNotApply) {
  all_off();
  HIEPAR.R(hiep::kLctra) = 0.2f;  // no CTRK block: never the good-track fraction
  EXPECT_EQ(decide(), 2);
  EXPECT_EQ(HIEPAR.I(6), 0);
  // One track: no acoplanarity; two tracks, one with no usable time of
  // flight: no Dt0.
  event(12);
  track(1, 10.0, M_PI / 2, 0.0, 1);
  put("TOF ", 1, {}, {{"THET", M_PI / 2}, {"TOF", 9.0}});
  QGFUNS();
  HIEPAR.R(hiep::kLctra) = 0.0f;
  HIEPAR.R(hiep::kLacop) = 179.0f;
  EXPECT_EQ(decide(), 2);
  track(2, 6.0, 0.5, 2.0, 2);  // |cos| 0.88: no time
  put("TOF ", 2, {}, {{"THET", 0.5}, {"TOF", 40.0}});
  QGFUNS();
  HIEPAR.R(hiep::kLacop) = 0.0f;
  HIEPAR.R(hiep::kLmdt0) = 0.1f;
  EXPECT_EQ(decide(), 2);
  EXPECT_EQ(HIEPAR.I(7), 0);
}

TEST_F(HiDecision, DefaultCutsBannerAndRerun) {
  hi::reset();
  out.clear();
  int r = -1;
  HIELIN(r);  // without the set-up: it does it itself
  EXPECT_EQ(r, 0);
  EXPECT_EQ(count_lines("You forgot to call HIINIT... I Do it for you"), 1);
  const std::vector<std::string> want = {
      "",
      " =============== TAVO SUSY hotline flagging ===============",
      "",
      " Preselection:",
      " Min. charged mult:   2 Fraction of good tracks: 0.20",
      " Delta t0 (TOF) for 2 tracks event:  8.0 ns",
      " Max. energy in each side of FD: 2.0 GeV, SW: 5.0",
      " Max. fraction of Ecal energy beyond costheta= 0.900 :0.20",
      " Max energy of isolated gamma: 15.0 GeV",
      "",
      " Loose cuts (GCE Ecal only):",
      " Min. Pt:   4.0 GeV. Max cosine(Pmis):0.90 Backward cone:   2.0 GeV",
      " Acoplanarity:  10.0 degrees",
      "",
      " Tight cuts (GCE Ecal+Hcal):",
      " Min. Pt:   5.0 GeV.   Max cosine(Pmis):0.70",
      " Min. Mvis/Evis:0.10   Backward energy :2.00 GeV",
      " " + std::string(60, '='),
      ""};
  const std::vector<std::string> got = lines();
  size_t at = 0;
  while (at < got.size() && got[at].find("SUSY hotline") == std::string::npos) ++at;
  ASSERT_GE(at, 1u);
  ASSERT_LE(at - 1 + want.size(), got.size());
  for (size_t k = 0; k < want.size(); ++k) EXPECT_EQ(got[at - 1 + k], want[k]) << k;
  EXPECT_EQ(HIEPAR.I(5), 1);  // no track: the charged multiplicity
  // The banner once per job; the same event twice gives the same answer
  // and is counted twice.
  base_event();
  out.clear();
  int a = -1, b = -1;
  HIELIN(a);
  HIELIN(b);
  EXPECT_EQ(a, b);
  EXPECT_EQ(count_lines("SUSY hotline"), 0);
  EXPECT_EQ(HIEPAR.I(2) + HIEPAR.I(3) + HIEPAR.I(4), 3);
  EXPECT_EQ(HIEPAR.I(2 + a), a == 0 ? 3 : 2);
}

TEST_F(HiDecision, AcoplanarityOfTracks) {
  auto two = [](double ph2) {
    event(20);
    track(1, 5.0, 1.0, 0.0);
    track(2, 4.0, 2.0, ph2);
    QGFUNS();
    GCDEFI();
    HIFIAA(0, 1);
  };
  two(2.5);
  EXPECT_NEAR(HIAA2J.R(hiaa2j::kAcop2), 180.0f - 2.5f * 57.29578f, 1e-3);
  const double c = std::sin(1.0) * std::sin(2.0) * std::cos(2.5) + std::cos(1.0) * std::cos(2.0);
  EXPECT_NEAR(HIAA2J.R(hiaa2j::kAcol2), 180.0 - std::acos(c) * 180 / M_PI, 1e-3);
  EXPECT_EQ(HIAA2J.R(hiaa2j::kAcol4), -10.0f);
  EXPECT_EQ(HINTUP.I(42), 1);
  // Four tracks: track 3 alone in its hemisphere against the sum of the
  // others; then none alone (two back-to-back pairs).
  event(21);
  track(1, 5.0, 1.5, 0.0);
  track(2, 4.0, 1.5, 0.3);
  track(3, 6.0, 1.6, 3.0);
  track(4, 3.0, 1.5, -0.4);
  QGFUNS();
  GCDEFI();
  HIFIAA(0, 1);
  EXPECT_EQ(HIAA2J.R(hiaa2j::kAcop2), -10.0f);
  const double rest = std::atan2(5 * std::sin(0.0) + 4 * std::sin(0.3) + 3 * std::sin(-0.4),
                                 5 * std::cos(0.0) + 4 * std::cos(0.3) + 3 * std::cos(-0.4));
  EXPECT_NEAR(HIAA2J.R(hiaa2j::kAcop4), 180.0 - (3.0 - rest) * 180 / M_PI, 1e-2);
  event(22);
  track(1, 5.0, 1.5, 0.0);
  track(2, 4.0, 1.5, 0.3);
  track(3, 6.0, 1.6, 3.0);
  track(4, 3.0, 1.5, 3.3);
  QGFUNS();
  GCDEFI();
  HIFIAA(0, 1);
  EXPECT_EQ(HIAA2J.R(hiaa2j::kAcop4), -10.0f);
  // The decision falls back on the thrust split of flow 1.
  all_off();
  HIEPAR.R(hiep::kLacop) = 1.0f;
  EXPECT_EQ(decide(), 2);
  EXPECT_EQ(HINTUP.I(38), 1);
  EXPECT_GE(HIAA2J.R(hiaa2j::acop(1, 1)), 0.0f);
  // A negative flow is refused.
  out.clear();
  HIFIAA(-1, 1);
  EXPECT_EQ(count_lines("Wrong parameters:      -1       1"), 1) << out;
}

// The object list of a flow set by hand (the flow marked as current).
void objects(int flow, std::initializer_list<std::array<float, 7>> objs) {
  int m = 0;
  for (const auto& o : objs) {
    ++m;
    for (int w = 1; w <= 6; ++w) GCEFN1.R(fn::piece(m, w)) = o[w - 1];
    GCEFN1.I(fn::piece_id(m)) = int(o[6]);
  }
  GCEFN1.I(fn::kPieces) = m;
  HIANAL.I(hian::kFlow) = flow;
  HIANAL.I(hian::kThrustFlow) = 0;
  HINTUP.I(37 + flow) = 0;
}

TEST_F(HiDecision, TwoJetSplit) {
  // No object: no jet; one or two: single-object jets with thrust 1.
  objects(2, {});
  HIFISP(2);
  EXPECT_EQ(HISPL2.I(hispl2::summary(2, 1, hispl2::kNjet)), 0);
  objects(2, {{{3, 0, 4, 5, 0.1f, 0.3f, 1}}, {{-1, 0, 0, 1, 0, 0.4f, 0}}});
  HIFISP(2);
  for (int k = 1; k <= 2; ++k) {
    EXPECT_EQ(HISPL2.I(hispl2::summary(2, k, hispl2::kNjet)), 2);
    EXPECT_EQ(HISPL2.R(hispl2::jet(2, k, 1, hispl2::kEj)), 5.0f);
    EXPECT_EQ(HISPL2.R(hispl2::jet(2, k, 1, hispl2::kDej)), 0.3f);
    EXPECT_EQ(HISPL2.R(hispl2::jet(2, k, 1, hispl2::kMj)), 0.1f);
    EXPECT_EQ(HISPL2.I(hispl2::jet(2, k, 1, hispl2::kMulj)), 1);
    EXPECT_EQ(HISPL2.I(hispl2::jet(2, k, 2, hispl2::kMulj)), 0);
    EXPECT_EQ(HISPL2.R(hispl2::jet(2, k, 1, hispl2::kTj)), 1.0f);
    EXPECT_NEAR(HISPL2.R(hispl2::jet(2, k, 1, hispl2::kCtj)), 0.8f, 1e-6);
    EXPECT_NEAR(HISPL2.R(hispl2::jet(2, k, 2, hispl2::kPhj)), M_PI, 1e-6);
  }
  EXPECT_EQ(HINTUP.I(39), 1);
  // Four objects in two back-to-back pairs: both algorithms find them.
  objects(1, {{{5, 0.5f, 0, 5.1f, 0, 0.3f, 1}},
              {{4, -0.5f, 0.2f, 4.1f, 0, 0.4f, 1}},
              {{-3, 0.2f, 0, 3.1f, 0, 0.3f, 0}},
              {{-2, -0.1f, 0.1f, 2.1f, 0, 0.0f, 1}}});
  HIFISP(1);
  for (int k = 1; k <= 2; ++k) {
    EXPECT_EQ(HISPL2.I(hispl2::summary(1, k, hispl2::kNjet)), 2) << k;
    EXPECT_NEAR(HISPL2.R(hispl2::jet(1, k, 1, hispl2::kEj)), 9.2f, 1e-5) << k;
    EXPECT_NEAR(HISPL2.R(hispl2::jet(1, k, 2, hispl2::kEj)), 5.2f, 1e-5) << k;
    EXPECT_NEAR(HISPL2.R(hispl2::jet(1, k, 1, hispl2::kDej)), 0.5f, 1e-6) << k;
    EXPECT_EQ(HISPL2.I(hispl2::jet(1, k, 1, hispl2::kMulj)), 2) << k;
    EXPECT_EQ(HISPL2.I(hispl2::jet(1, k, 2, hispl2::kMulj)), 1) << k;
    EXPECT_GT(HISPL2.R(hispl2::jet(1, k, 1, hispl2::kTj)), 0.9f) << k;
  }
  // Each jet's thrust is that of its own objects, for either split, and
  // again when one object moves a little.
  auto thrust = [](std::initializer_list<std::array<float, 5>> p) {
    std::vector<float> w;
    for (const auto& o : p) w.insert(w.end(), o.begin(), o.end());
    float t = 0, axis[3];
    int ierr = 0;
    PXTTH3(int(p.size()), 5, w.data(), t, axis, ierr);
    return t;
  };
  for (float py : {0.7f, 0.2f}) {
    objects(1, {{{5, 0.5f, 0, 5.1f, 0, 0.3f, 1}},
                {{4, -0.5f, py, 4.1f, 0, 0.4f, 1}},
                {{-3, 0.2f, 0, 3.1f, 0, 0.3f, 0}},
                {{-2, -0.1f, 0.1f, 2.1f, 0, 0.0f, 1}}});
    HIFISP(1);
    const float t1 = thrust({{{5, 0.5f, 0, 5.1f, 0}}, {{4, -0.5f, py, 4.1f, 0}}});
    const float t2 = thrust({{{-3, 0.2f, 0, 3.1f, 0}}, {{-2, -0.1f, 0.1f, 2.1f, 0}}});
    for (int k = 1; k <= 2; ++k) {
      EXPECT_EQ(HISPL2.R(hispl2::jet(1, k, 1, hispl2::kTj)), t1) << k << " " << py;
      EXPECT_EQ(HISPL2.R(hispl2::jet(1, k, 2, hispl2::kTj)), t2) << k << " " << py;
    }
  }
  EXPECT_GT(HISPL2.R(hispl2::summary(1, 2, hispl2::kY12)), 0.0f);
  EXPECT_EQ(HISPL2.R(hispl2::summary(1, 1, hispl2::kY12)), 0.0f);
  HIFIAA(1, 2);
  EXPECT_NEAR(HIAA2J.R(hiaa2j::acol(1, 1)), HIAA2J.R(hiaa2j::acol(1, 2)), 1e-4);
  EXPECT_LT(HIAA2J.R(hiaa2j::acop(1, 1)), 10.0f);  // back to back
  // Flow 0 is refused.
  out.clear();
  HIFISP(0);
  EXPECT_EQ(count_lines("HIFISP"), 1) << out;
}

TEST_F(HiDecision, JetsOfAnAssignment) {
  objects(1, {{{1, 0, 0, 2, 0, 0.3f, 1}}, {{0, 1, 0, 2, 0, 0.4f, 0}}, {{0, 0, 1, 1, 0, 0, 1}}});
  HISCRT.I(hiscrt::kCount) = 3;
  HISCRT.I(hiscrt::jet_of(1)) = 1, HISCRT.I(hiscrt::jet_of(2)) = 2, HISCRT.I(hiscrt::jet_of(3)) = 7;
  float p1[6], p2[6];
  int m1 = -1, m2 = -1;
  out.clear();
  HIJETB(p1, m1, p2, m2);
  EXPECT_EQ(count_lines("Wrong jet assignment"), 1);
  // Equal energies: jet 2 first. Signed masses: E^2 - p^2 = 3 for both.
  EXPECT_EQ(p1[1], 1.0f);
  EXPECT_EQ(m1, 0);
  EXPECT_EQ(m2, 1);
  EXPECT_NEAR(p1[4], std::sqrt(3.0f), 1e-6);
  EXPECT_NEAR(p1[5], 0.4f, 1e-6);
  HISCRT.I(hiscrt::jet_of(3)) = 1;
  GCEFN1.R(fn::piece(3, 4)) = 0.5f;  // jet 1: E 2.5, p^2 2: still positive
  HIJETB(p1, m1, p2, m2);
  EXPECT_EQ(p1[3], 2.5f);
  EXPECT_EQ(m1, 2);
  GCEFN1.R(fn::piece(1, 1)) = 5.0f;  // p^2 > E^2: negative mass
  HIJETB(p1, m1, p2, m2);
  EXPECT_NEAR(p1[4], -std::sqrt(26.0f - 6.25f), 1e-5);
}

TEST_F(HiDecision, NotANumberNeverPasses) {
  base_event();
  put("CTRK", 1, {{"NHCJ", 150}, {"ITOF", 1}}, {{"P", NAN}, {"PX", NAN}, {"PY", 1.0}, {"PZ", 0.0}});
  QGFUNS();
  for (int k = 0; k < 2; ++k) {
    const int r = decide();
    EXPECT_TRUE(r == 0 || r == 1 || r == 2);
  }
  all_off();
  HIEPAR.R(hiep::kLptmi) = 1.0f;
  EXPECT_NE(decide(), 2);
}

TEST_F(HiDecision, TraceLinesAndThrustFailure) {
  HIFLAG.I(hif::kDebug) = 2;
  objects(1, {{{5, 0.5f, 0, 5.1f, 0, 0.3f, 1}},
              {{4, -0.5f, 0.2f, 4.1f, 0, 0.4f, 1}},
              {{-3, 0.2f, 0, 3.1f, 0, 0.3f, 0}},
              {{-2, -0.1f, 0.1f, 2.1f, 0, 0.0f, 1}}});
  out.clear();
  HIFIAA(1, 1);
  const std::vector<std::string> l = lines();
  ASSERT_GE(l.size(), 4u);
  EXPECT_EQ(l[0], " ---> Entering HIFIAA(  1 )");
  EXPECT_EQ(l[1], " ---> Entering HIFISP(  1 )");
  EXPECT_EQ(count_lines("  4 elements from GCE; SumP:    4.00    0.10    0.30   14.40"), 1) << out;
  EXPECT_EQ(count_lines(" ---> Entering HITHRU(  1 )"), 1);
  EXPECT_EQ(count_lines(" Calling PXXTH3 with  4 elements"), 1);
  EXPECT_EQ(count_lines(" ---> Entering HIFISP/YYKERN(  4 )"), 1);
  EXPECT_EQ(count_lines(" Entering HIJETB with   4 elements"), 2);
  EXPECT_EQ(count_lines("  1  1  2  2"), 2);
  EXPECT_EQ(count_lines(" Returning fom HIJETB with charged multiplicities:   2   1"), 2);
  EXPECT_EQ(count_lines(" P1:    9.00    0.00    0.20    9.20"), 2) << out;
  EXPECT_EQ(count_lines(" Flow/Jet 1 1 Acol="), 1);
  // Objects without momentum: the thrust fails, its code kept.
  HIFLAG.I(hif::kDebug) = 1;
  objects(2, {{{0, 0, 0, 1, 0, 0, 0}}, {{0, 0, 0, 1, 0, 0, 0}}, {{0, 0, 0, 1, 0, 0, 0}}});
  out.clear();
  HITHRU(2);
  EXPECT_EQ(HIANAL.R(hian::kThrust), -1.0f);
  EXPECT_EQ(HIANAL.I(hian::kThrustError), -1);
  EXPECT_EQ(HIANAL.I(hian::kThrustFlow), 2);
  // The debug line, and the report's text the same.
  EXPECT_EQ(count_lines(" Problem with event    11 Mode:GF code:   -1"), 2) << out;
  EXPECT_EQ(count_lines("HITHRU-   1- E"), 1) << out;
  // Asked again for the same flow: nothing recomputed.
  out.clear();
  HITHRU(2);
  EXPECT_EQ(out, "");
}

}  // namespace
