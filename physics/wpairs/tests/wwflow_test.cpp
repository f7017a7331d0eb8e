// The energy flow of the W-pair objects: the track-cluster correction and
// its two tables, the energy flow by mode and jet, the lepton candidate of
// an object, the activity in a cone and the photon-like clusters.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "dst/blk.hpp"
#include "physics/eflow/eflow.hpp"
#include "physics/wpairs/tests/ww_blocks.hpp"
#include "tools/samples/samples.hpp"

namespace {

using wwtest::WwTest;
using xtavo_test::Words;

// ---------------------------------------------------------------- GCECOR

struct Obj {
  float px, py, pz, e, eval;
  int type, jet;
};

// GCECOR on the objects; the four visible vectors (4 words each) and status.
struct Cor {
  float v[4][5] = {};
  int ierr = 99;
};
Cor gcecor(const std::vector<Obj>& o, int jetsel = 0, int itkdm = 5, int n = -1) {
  std::vector<float> p, ev;
  std::vector<int32_t> t, j;
  for (const Obj& x : o) {
    p.insert(p.end(), {x.px, x.py, x.pz, x.e, 0.0f});
    ev.push_back(x.eval), t.insert(t.end(), {x.type, 0}), j.push_back(x.jet);
  }
  Cor c;
  GCECOR(n < 0 ? int(o.size()) : n, itkdm, p.data(), ev.data(), t.data(), jetsel, j.data(), &c.v[0][0], c.ierr);
  return c;
}

class Correction : public WwTest {};

// A track along x with ECAL and HCAL clusters of 100 GeV behind it: the
// calorimeter vector keeps 200 GeV less the track's expected deposits, F
// at most half the momentum and G at most the rest.
TEST_F(Correction, ExpectedDepositsAreLimitedByTheMomentum) {
  struct Case {
    float p, f, g;
  } const cases[] = {
      {0.1f, 0.05f, 0.0f},                // F limited to p/2, G negative and raised to 0
      {10.0f, 3.2786f, 2.8357f},          // both by their polynomials
      {60.0f, 19.9436f, 40.0564f},        // G limited to p - F
  };
  for (const Case& c : cases) {
    const float e = std::sqrt(c.p * c.p + 0.019488f);
    const Cor r = gcecor({{c.p, 0, 0, e, e, 1, 0}, {100, 0, 0, 100, 90, 2, 0}, {100, 0, 0, 100, 80, 3, 0}});
    ASSERT_EQ(r.ierr, 0);
    EXPECT_NEAR(r.v[2][3], 200 - c.f - c.g, 2e-3) << c.p;        // U + V
    EXPECT_NEAR(r.v[2][0], 200 - c.f - c.g, 2e-3) << c.p;
    EXPECT_NEAR(r.v[0][3], e + 100 - c.f, 2e-3) << c.p;          // tracks + U
    EXPECT_NEAR(r.v[1][3], e + 200 - c.f - c.g, 2e-3) << c.p;    // tracks + U + V
    EXPECT_NEAR(GCERAW.R(13), 90, 1e-4);
    EXPECT_NEAR(GCERAW.R(14), 80, 1e-4);
    EXPECT_NEAR(GCERAW.R(4), e, 1e-5);
  }
}

TEST_F(Correction, ClusterSumsBelowTheTracksLeaveNoCorrection) {
  // 10 GeV track expects 3.28 GeV in ECAL; the cluster has 1 GeV.
  const float e = std::sqrt(100 + 0.019488f);
  const Cor r = gcecor({{0, 10, 0, e, e, 1, 0}, {0, 1, 0, 1, 1, 2, 0}});
  for (int k = 0; k < 4; ++k) EXPECT_FLOAT_EQ(r.v[2][k], 0.0f) << k;
  EXPECT_FLOAT_EQ(r.v[0][1], 10.0f);
  EXPECT_FLOAT_EQ(r.v[0][3], e);
  // Vector 4: the 1 GeV cluster is below the 6.43 GeV expected in all calorimeters.
  EXPECT_FLOAT_EQ(r.v[3][3], e);
  EXPECT_NEAR(GCEMHD(0, 10, 0), 6.426175f, 1e-4);
}

TEST_F(Correction, ClusterSumsJustAboveTheTracksAreCorrected) {
  // The 10 GeV track expects F 3.2786 (ECAL), G 2.8357 (HCAL) and D
  // 6.4262 (both); clusters of 3.8 and 3.3 GeV lie a little above each.
  const float e = std::sqrt(100 + 0.019488f);
  const Cor r = gcecor({{0, 10, 0, e, e, 1, 0}, {0, 3.8f, 0, 3.8f, 3.8f, 2, 0}, {0, 3.3f, 0, 3.3f, 3.3f, 3, 0}});
  const float u = 3.8f - 3.2786f, v = 3.3f - 2.8357f, w = 7.1f - 6.426175f;
  EXPECT_NEAR(r.v[0][3], e + u, 1e-4);
  EXPECT_NEAR(r.v[1][3], e + u + v, 1e-4);
  EXPECT_NEAR(r.v[2][3], u + v, 1e-4);
  EXPECT_NEAR(r.v[2][1], u + v, 1e-4);
  EXPECT_NEAR(r.v[3][3], e + w, 1e-4);
}

TEST_F(Correction, LowRawEnergyAtThirtyDegreesUsesTheRawEnergy) {
  const float s = 0.5f, c = std::sqrt(3.0f) / 2;  // theta 30 degrees; 150 folds onto it
  for (float cz : {c, -c}) {
    EXPECT_NEAR(gcecor({{s, 0, cz, 1.0f, 0.4f, 2, 0}}).v[3][3], 0.4f, 1e-6) << cz;  // threshold 0.5
    EXPECT_NEAR(gcecor({{s, 0, cz, 1.0f, 0.6f, 2, 0}}).v[3][3], 1.0f, 1e-6) << cz;
  }
}

TEST_F(Correction, JetSelectionAndMissingVectors) {
  CRO.I(cro::header(hword::kEbea)) = 100000;  // sqrt(s) 200 GeV
  const Cor r = gcecor({{0, 0, 5, 5, 5, 2, 1}, {3, 4, 0, 5, 5, 2, 2}, {0, 0, 7, 7, 7, 2, 2}}, 2);
  EXPECT_FLOAT_EQ(r.v[3][0], 3); EXPECT_FLOAT_EQ(r.v[3][1], 4); EXPECT_FLOAT_EQ(r.v[3][2], 7);
  EXPECT_FLOAT_EQ(r.v[3][3], 12);
  EXPECT_FLOAT_EQ(GCEVEC.R(37), std::sqrt(74.0f));          // |p| of vector 4
  EXPECT_FLOAT_EQ(GCEVEC.R(38), 5);                          // its pT
  EXPECT_NEAR(GCEVEC.R(35), std::sqrt(144 - 74.0f), 1e-5);   // its mass
  EXPECT_FLOAT_EQ(GCEMIS.R(31), -3); EXPECT_FLOAT_EQ(GCEMIS.R(33), -7);
  EXPECT_FLOAT_EQ(GCEMIS.R(34), 188);
  EXPECT_NEAR(GCEMIS.R(35), std::sqrt(188.0f * 188 - 74), 1e-3);
  EXPECT_FLOAT_EQ(GCEMIS.R(27), GCEVEC.R(27));
  EXPECT_FLOAT_EQ(GCEMIS.R(24), 0);  // vector 3 has no missing energy
  // A space-like vector has a negative mass.
  gcecor({{0, 0, 5, 1, 1, 1, 0}});
  EXPECT_NEAR(GCEVEC.R(35), -std::sqrt(24.0f), 1e-5);
}

TEST_F(Correction, RefusedInputsLeaveTheLastResult) {
  gcecor({{3, 4, 0, 5, 5, 2, 0}});
  const float kept = GCEVEC.R(34);
  struct Case {
    int n, itkdm, code;
    const char* text;
  } const cases[] = {{0, 5, 1, "No tracks!"}, {251, 5, 2, "Too many tracks!"}, {1, 4, 3, "ITKDM<5!"}};
  std::vector<Obj> many(251, Obj{1, 0, 0, 1, 1, 2, 0});
  for (const Case& c : cases) {
    out.clear();
    const Cor r = gcecor(many, 0, c.itkdm, c.n);
    EXPECT_EQ(r.ierr, -1) << c.text;
    EXPECT_EQ(lines(), std::vector<std::string>{message("GCECOR", c.code, 'E', c.text)});
    EXPECT_FLOAT_EQ(GCEVEC.R(34), kept);
  }
}

TEST(Gcecut, Thresholds) {
  struct Case {
    float theta, cut;
  } const cases[] = {{-1, 0},    {0, 0.3f},   {17.99f, 0.3f}, {18, 0.4f},   {22, 0.3f},  {26, 0.5f},
                     {35, 0.45f}, {36, 0.3f}, {42, 0.25f},    {44, 0.2f},   {52, 0.16f}, {55, 0.15f},
                     {65, 0.18f}, {80, 0.16f}, {89.9f, 0.16f}, {90, 0},     {120, 0},    {NAN, 0}};
  for (const Case& c : cases) EXPECT_FLOAT_EQ(GCECUT(c.theta), c.cut) << c.theta;
}

TEST(Gcemhd, PolarAngleRanges) {
  // p 10 GeV at 10, 30, 40, 50 and 70 degrees, and along the beam.
  const double e = std::sqrt(100.019321);
  struct Case {
    double t, a, b, c;
  } const cases[] = {{10, -0.40087, 0.60437, 0.0018075}, {30, -0.40836, 0.47889, -0.00012325},
                     {40, -0.2731, 0.6569, -0.0012518},  {50, -0.29012, 0.6567, 0.0011363},
                     {70, -0.26828, 0.66112, 0.000826},   {0, -0.40087, 0.60437, 0.0018075}};
  for (const Case& c : cases) {
    const double r = c.t * 3.14159265 / 180;
    EXPECT_NEAR(GCEMHD(float(10 * std::sin(r)), 0, float(-10 * std::cos(r))), c.a + c.b * e + c.c * e * e, 2e-5)
        << c.t;
  }
  EXPECT_NEAR(GCEMHD(0, 0, 0), -0.26828 + 0.66112 * 0.139 + 0.000826 * 0.019321, 1e-5);  // at rest: 90 degrees
}

// ---------------------------------------------------------------- objects of an event

class Flow : public wwtest::BlockTest {
 protected:
  void SetUp() override {
    BlockTest::SetUp();
    event(1005, 1000, 7, 100000);
  }
  static void refill() {
    CRO.I(cro::kEvent) += 1;
    WWSLCT();
  }
  static std::vector<float> gce(int mode, int jet, int& ierr) {
    std::vector<float> p(5, -7.0f);
    WWGCE(mode, jet, p.data(), ierr);
    return p;
  }
};

TEST_F(Flow, ModesOfTheEnergyFlow) {
  track(1, 3, 4, 0);
  cluster(1, 2.0f, 1.5708f, 3.1416f);
  refill();
  ASSERT_EQ(WWTRKS.I(wwt::kNct), 1);
  ASSERT_EQ(WWTRKS.I(wwt::kNec), 1);
  WWTRKS.I(wwt::kMode) = 11;
  out.clear();
  int ierr = 5;
  std::vector<float> p = gce(5, 0, ierr);
  EXPECT_EQ(ierr, 5);
  EXPECT_FLOAT_EQ(p[0], -7.0f);
  EXPECT_EQ(lines(), std::vector<std::string>{message("WWGCE", 1, 'E', "WWGCE called with illegal MODE")});
  // Mode 2 is GCECOR's vector 2 of the same objects: the cluster is below the track's 1.65 GeV? no: 2 > 1.65.
  p = gce(2, 0, ierr);
  EXPECT_EQ(ierr, 0);
  const float e = std::sqrt(25 + 0.019488f);
  const Cor r = gcecor({{3, 4, 0, e, e, 1, 0}, {-2, 0, 0, 2, 2, 2, 0}});
  for (int k = 0; k < 4; ++k) EXPECT_NEAR(p[size_t(k)], r.v[1][k], 1e-4) << k;
  const double q = double(p[0]) * p[0] + double(p[1]) * p[1] + double(p[2]) * p[2];
  EXPECT_NEAR(p[4], std::sqrt(std::fabs(double(p[3]) * p[3] - q)) * (p[3] * p[3] >= q ? 1 : -1), 1e-3);
  // The tracks alone: the cluster is left out of every vector.
  WWTRKS.I(wwt::kMode) = 1;
  p = gce(1, 0, ierr);
  EXPECT_NEAR(p[3], e, 1e-5);
  // An alternative ECAL treatment is refused for the energy-flow package only.
  WWTRKS.I(wwt::kMode) = 211;
  out.clear();
  ierr = 5;
  p = gce(0, 0, ierr);
  EXPECT_EQ(ierr, 5);
  EXPECT_EQ(lines().size(), 1u);
  EXPECT_NE(lines()[0].find("WWGCE -  10- E"), std::string::npos) << out;
  // Nothing selected: a zero result, the status untouched.
  WWTRKS.I(wwt::kMode) = 11;
  WWSELT("CT", 0, "D", "");
  WWSELT("EC", 0, "D", "");
  out.clear();
  p = gce(2, 0, ierr);
  EXPECT_EQ(ierr, 5);
  EXPECT_EQ(p, std::vector<float>(5, 0.0f));
  EXPECT_EQ(lines(), std::vector<std::string>{message("WWGCE", 20, 'W', "No tracks selected for WWGCE.  Output=0.")});
}

TEST_F(Flow, OptionLettersHandedToTheEnergyFlowPackage) {
  track(1, 3, 4, 0);
  refill();
  GCINIT();
  GCSETR();
  GCCOM.I(gccom::kDebug) = 1;
  struct Case {
    int word, mode;
    const char* options;
  } const cases[] = {{1111, 0, "UFS       "}, {11100111, 0, "UH        "}, {1111, -1, "UFSQ      "}};
  for (const Case& c : cases) {
    WWTRKS.I(wwt::kMode) = c.word;
    out.clear();
    int ierr = 9;
    gce(c.mode, 0, ierr);
    EXPECT_EQ(ierr, 0) << c.word;
    EXPECT_TRUE(printed(std::string(" options ") + c.options)) << out;
    EXPECT_EQ(printed("The option Q does not exist any more"), c.mode == -1) << out;
  }
  GCCOM.I(gccom::kDebug) = 0;
}

TEST_F(Flow, LeptonCandidateOfAnObject) {
  WWLEPT.I(wwlept::kCount) = 2;
  WWLEPT.I(wwlept::kNecal + 1) = 2;
  WWLEPT.I(wwlept::kEcal + 20) = 4, WWLEPT.I(wwlept::kEcal + 21) = 9;
  WWLEPT.I(wwlept::kNtracks) = 1, WWLEPT.I(wwlept::kTracks) = 9;
  EXPECT_EQ(WWILEP("ecal ", 9), 2);
  EXPECT_EQ(WWILEP("ECAL", 4), 2);
  EXPECT_EQ(WWILEP("CTRK", 9), 1);
  EXPECT_EQ(WWILEP("HCAL", 9), 0);
  EXPECT_EQ(WWILEP("cTrK   ", 9), 1);
  out.clear();
  EXPECT_EQ(WWILEP("MUON", 9), 0);
  EXPECT_TRUE(printed("Unknown option: MUON")) << out;
  // Only the whole name, blanks after it alone left out.
  for (const char* bad : {"ECA", "ECALX", " ECAL", "EC AL"}) {
    out.clear();
    EXPECT_EQ(WWILEP(bad, 9), 0) << bad;
    EXPECT_TRUE(printed(std::string("Unknown option: ") + bad)) << bad << out;
  }
}

TEST_F(Flow, ActivityInACone) {
  // Reference track 1 along x; track 2 at 0.1 rad, track 3 at 0.3 rad; the
  // track's own cluster 1 and cluster 2 at 0.05 rad.
  track(1, 10, 0, 0, {{"IECA", 1}});
  track(2, 5 * std::cos(0.1f), 5 * std::sin(0.1f), 0);
  track(3, 4 * std::cos(0.3f), 4 * std::sin(0.3f), 0);
  cluster(1, 8, 1.5708f, 0);
  cluster(2, 3, 1.5708f, 0.05f);
  refill();
  float esum = -1;
  int nt = -1, nc = -1, ierr = -1;
  int32_t it[200], ic[200];
  WWISO("ctrk", 1, 0.2f, esum, nt, nc, it, ic, ierr);
  EXPECT_EQ(ierr, 0);
  EXPECT_EQ(nt, 1); EXPECT_EQ(it[0], 2);
  EXPECT_EQ(nc, 1); EXPECT_EQ(ic[0], 2);
  EXPECT_NEAR(esum, 5 + 3, 1e-4);
  // Around cluster 2: the tracks at the calorimeter, track 1's cluster, but
  // not cluster 2 itself.
  WWISO("ECAL", 2, 0.2f, esum, nt, nc, it, ic, ierr);
  EXPECT_EQ(ierr, 0);
  EXPECT_EQ(nt, 2); EXPECT_EQ(nc, 1); EXPECT_EQ(ic[0], 1);
  EXPECT_NEAR(esum, 10 + 5 + 8, 1e-4);
  // A muon point along x: track 1 is its track when IMUO names it.
  put("MUON", 1, {{"IECA", 1}}, {{"X", 400}, {"Y", 0}, {"Z", 0}});
  track(1, 10, 0, 0, {{"IECA", 1}, {"IMUO", 1}});
  WWISO("MUON", 1, 0.2f, esum, nt, nc, it, ic, ierr);
  EXPECT_EQ(ierr, 0);
  EXPECT_EQ(nt, 1); EXPECT_EQ(nc, 1); EXPECT_EQ(ic[0], 2);
  // Jets of /WWJETZ/: two jets, the third is refused with both numbers.
  WWJETZ.I(4) = 2;
  WWJETZ.R(5) = 1, WWJETZ.R(8) = 1, WWJETZ.R(10) = 0, WWJETZ.R(11) = 1, WWJETZ.R(13) = 1;
  WWISO("AJET", 1, 0.2f, esum, nt, nc, it, ic, ierr);
  EXPECT_EQ(ierr, 0);
  EXPECT_EQ(nt, 2); EXPECT_EQ(nc, 2);
  struct Bad {
    const char* kind;
    int index, code;
    const char* text;
  } const bad[] = {{"AJET", 3, 2, "Input jet number,   3, > # jets in /WWJETS/,  2"},
                   {"HCAL", 1, 3, "Unknown track/cluster type"},
                   {"ECAL", 3, 1, "Cluster with zero energy"}};
  cluster(3, 0, 1.0f, 1.0f);
  for (const Bad& b : bad) {
    out.clear();
    esum = 5, nt = nc = 5;
    WWISO(b.kind, b.index, 0.2f, esum, nt, nc, it, ic, ierr);
    EXPECT_EQ(ierr, 1) << b.kind;
    EXPECT_EQ(esum, 0); EXPECT_EQ(nt, 0); EXPECT_EQ(nc, 0);
    EXPECT_EQ(lines(), std::vector<std::string>{message("WWISO", b.code, 'E', b.text)});
  }
  out.clear();
  WWISOL("CTRK", 1, 0.2f, esum);
  EXPECT_NEAR(esum, 8, 1e-4);
  EXPECT_EQ(lines(), std::vector<std::string>{message("WWISOL", 1, 'I',
                                                      "Please consider using calling sequence WWISO(...,IERR)")});
}

TEST_F(Flow, ConeEdgeOfTheActivity) {
  // A partner track just inside or outside the cone, for cones decided by
  // the cosine and for the tiny one the arc cosine decides; at the edge
  // itself the arc cosine of the stored directions decides.
  const float cones[] = {0.0005f, 0.05f, 0.2f, 1.0f, 3.0f};
  const float offsets[] = {-1e-4f, -2e-5f, 0.0f, 2e-5f, 1e-4f};
  for (float cone : cones)
    for (float off : offsets) {
      const float a = cone + off;
      track(1, 10, 0, 0);
      track(2, 5 * std::cos(a), 5 * std::sin(a), 0);
      refill();
      float esum = -1;
      int nt = -1, nc = -1, ierr = -1;
      int32_t it[200], ic[200];
      WWISO("CTRK", 1, cone, esum, nt, nc, it, ic, ierr);
      ASSERT_EQ(ierr, 0);
      const double x = 5 * std::cos(a), y = 5 * std::sin(a), r = std::sqrt(double(float(x)) * float(x) +
                                                                             double(float(y)) * float(y));
      const bool inside = off == 0 ? std::acos(std::clamp(double(float(x)) / r, -1.0, 1.0)) < double(cone) : off < 0;
      EXPECT_EQ(nt, inside ? 1 : 0) << "cone " << cone << " offset " << off;
    }
}

TEST_F(Flow, PhotonClasses) {
  struct Case {
    int sour;
    float theta;
    int c;
  } const cases[] = {{0, 1.5f, 1},   {256, 0.3f, 3}, {128, 1.5708f, 0},
                     {128, 0.7954f, 0} /* |cos| 0.69999 */, {128, 0.795f, 1}, {384, 1.0f, 2}, {128 + 1, 2.5f, 1}};
  for (const Case& c : cases) EXPECT_EQ(wwobj::photon_class(c.sour, c.theta), c.c) << c.sour << " " << c.theta;
}

TEST_F(Flow, HardPhotonsAndTheBestOne) {
  // Cluster 1 12 GeV, cluster 2 9 GeV, cluster 3 15 GeV with a track, cluster
  // 4 20 GeV with too many blocks, cluster 5 30 GeV with 5 GeV of HCAL behind.
  track(1, 0, 15, 0.1f, {{"IECA", 3}});
  cluster(1, 10.5f, 1.5708f, 0.0f);  // hard: above 10 GeV
  cluster(2, 9, 1.5708f, 3.1416f);
  cluster(3, 15, 1.5708f, 1.5708f, {{"NCTR", 1}});
  cluster(4, 20, 1.5708f, 4.5f, {{"NBLO", 16}});
  cluster(5, 30, 1.0f, 2.5f, {{"IHCA", 1}});
  put("HCAL", 1, {{"NTOW", 2}}, {{"E", 5}, {"THET", 1.0}, {"PHI", 2.5}});
  refill();
  ASSERT_EQ(WWTRKS.I(wwt::kNec), 5);
  float emax = -1;
  int ibest = -1;
  WWNEUT(1, emax, ibest);
  EXPECT_FLOAT_EQ(emax, 30); EXPECT_EQ(ibest, 5);  // no HCAL test here
  WWPHOT(1, emax, ibest);
  EXPECT_FLOAT_EQ(emax, 15); EXPECT_EQ(ibest, 3);  // a cluster with track may be the best
  WWSELT("EC", WWTRKS.I(wwt::kEcOf + 5), "D", "");
  WWNEUT(1, emax, ibest);
  EXPECT_FLOAT_EQ(emax, 10.5f); EXPECT_EQ(ibest, 1);  // never the cluster of a track
  WWSELT("EC", WWTRKS.I(wwt::kEcOf + 5), "S", "");
  ASSERT_EQ(WWPHO.I(1), 2);
  auto dst = [](int m) { return WWTRKS.I(wwt::kEcDst + WWPHO.I(m + 1)); };
  EXPECT_EQ(dst(1), 1); EXPECT_EQ(dst(2), 3);
  // Only the 9 GeV cluster left: the best one, but not a hard one.
  for (int k : {1, 3}) WWSELT("EC", WWTRKS.I(wwt::kEcOf + k), "D", "");
  WWPHOT(1, emax, ibest);
  EXPECT_FLOAT_EQ(emax, 9); EXPECT_EQ(ibest, 2);
  EXPECT_EQ(WWPHO.I(1), 0);
  // HCAL behind is waived from |cos| 0.955 on; 5 GeV is above the 4 GeV allowed.
  WWPHOO.R(11) = 6.0f;
  WWPHOT(0, emax, ibest);
  EXPECT_FLOAT_EQ(emax, 30); EXPECT_EQ(ibest, 5);
}

TEST_F(Flow, MoreHardPhotonsThanTheListHolds) {
  for (int k = 1; k <= 22; ++k) cluster(k, 10.5f + k, 1.5708f, 0.28f * k);
  refill();
  ASSERT_EQ(WWTRKS.I(wwt::kNec), 22);
  out.clear();
  float emax = 0;
  int ibest = 0;
  WWPHOT(0, emax, ibest);
  EXPECT_EQ(WWPHO.I(1), 20);
  EXPECT_EQ(WWTRKS.I(wwt::kEcDst + WWPHO.I(21)), 20);
  EXPECT_FLOAT_EQ(emax, 32.5f);  // the best one is found among all
  EXPECT_EQ(ibest, 22);
  EXPECT_EQ(lines(), std::vector<std::string>{message("WWPHOT", 1, 'W',
                                                      "More than 20 hard photon candidates, the others are not listed")});
}

TEST_F(Flow, ElectronVetoAndIsolation) {
  // A barrel track with E/p 1 into its 25 GeV cluster: an electron at the
  // DST level; a track at |cos| 0.815 (pz/p = 20.375/25) never is.
  WWELSE.I(1) = 3, WWELSE.R(2) = 0.8f, WWELSE.R(3) = 1.2f, WWELSE.R(5) = 0.8f, WWELSE.R(6) = 1.2f;
  WWELSE.R(13) = 0;
  struct Case {
    float cz;
    bool vetoed;
  } const cases[] = {{0.0f, true}, {0.815f, false}};
  for (const Case& c : cases) {
    event(1005, 1000, 20 + int(100 * c.cz), 100000);
    const float pz = 25 * c.cz;
    track(1, std::sqrt(625 - pz * pz), 0, pz, {{"IECA", 1}}, 25);
    cluster(1, 25, std::acos(c.cz), 0, {{"NCTR", 1}});
    cluster(2, 1.5f, std::acos(c.cz), 0.1f);
    // The cluster of a track counts only when GNRL holds as many clusters.
    put("GNRL", 1, {{"IEXP", 1005}, {"IRUN", 1000}, {"IEVT", 20 + int(100 * c.cz)}, {"NECA", 2}}, {{"EBEA", 100}});
    WWSLCT();
    float emax = 0;
    int ibest = 0;
    WWPHOT(10, emax, ibest);
    EXPECT_EQ(ibest, c.vetoed ? 2 : 1) << c.cz;
    // The 1.5 GeV neighbour 0.1 rad away spoils the isolation of cone 0.2.
    WWPHOT(1, emax, ibest);
    EXPECT_EQ(ibest, 0) << c.cz;
  }
}

// Generated hadronic W pairs at 189 GeV: the uncorrected sums GCECOR
// receives equal the test's own sums over the objects by kind (tracks'
// energies, ECAL raw energies, HCAL energies), and the visible energy of
// each mode over sqrt(s).
TEST_F(Flow, SampleEventsByMode) {
  GCINIT();
  GCSETR();
  samples::Config cfg;
  cfg.ecm = 189;
  cfg.decays = samples::Decays::Hadronic;
  samples::Generator g(cfg);
  double sum[5] = {};
  constexpr int kEvents = 30;
  for (int i = 0; i < kEvents; ++i) {
    samples::book_current(g.next(samples::Kind::WPairs));
    QGFUNS();
    WWSLCT();
    WWTRKS.I(wwt::kMode) = 1111;
    double trk = 0, eraw = 0, hcal = 0;
    wwobj::walk(true, [&](const wwobj::Object& o) {
      qg::Blk b;
      if (o.kind == 1) trk += WWTRKS.R(wwt::kCtP + 5 * o.n + 3);
      if (o.kind == 2 && b.fetch("ECAL", o.dst)) eraw += b.R(QGERPA.JEERAW);
      if (o.kind == 3) hcal += WWTRKS.R(wwt::kHcP + 5 * o.n + 3);
    });
    for (int mode = 0; mode <= 4; ++mode) {
      int ierr = 1;
      const std::vector<float> p = gce(mode, 0, ierr);
      ASSERT_EQ(ierr, 0) << i << " " << mode;
      sum[mode] += p[3] / 189.0;
    }
    EXPECT_NEAR(GCERAW.R(4), trk, 1e-3 * trk) << i;
    EXPECT_NEAR(GCERAW.R(13), eraw, 1e-3 * eraw + 1e-4) << i;
    EXPECT_NEAR(GCERAW.R(12), hcal, 1e-3 * hcal + 1e-4) << i;
    EXPECT_NEAR(GCERAW.R(14), hcal, 1e-3 * hcal + 1e-4) << i;
  }
  std::printf("E_vis/sqrt(s), hadronic W pairs 189:");
  for (int mode = 0; mode <= 4; ++mode) std::printf(" mode %d %.3f", mode, sum[mode] / kEvents);
  std::printf("\n");
  // The corrected sums stay near the collision energy; the calorimeters
  // alone (mode 3) carry less.
  for (int mode : {0, 1, 2, 4}) {
    EXPECT_GT(sum[mode] / kEvents, 0.6) << mode;
    EXPECT_LT(sum[mode] / kEvents, 1.3) << mode;
  }
  EXPECT_LT(sum[3], sum[2]);
}

}  // namespace
