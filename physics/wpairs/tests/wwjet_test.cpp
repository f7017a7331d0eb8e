// Jets of the W-pair objects: the schemes by letter, the clustering against
// the cluster and cone libraries called directly, the jet numbers of the
// objects, jet charges, the jet parameters and the jet print.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "libs/px.hpp"
#include "libs/zozoz.hpp"
#include "physics/wpairs/tests/ww_fixture.hpp"
#include "physics/wpairs/wpairs.hpp"

namespace {

using wwtest::WwTest;

struct Obj {
  float px, py, pz, e;
};

// Four pencil jets of three particles each, an ECAL cluster beside the
// first, and one track switched off.
std::vector<Obj> four_jets() {
  std::vector<Obj> o;
  const float dirs[4][3] = {{1, 0, 0}, {-0.5f, 0.8f, 0.3f}, {-0.3f, -0.9f, -0.2f}, {0, 0.1f, -1}};
  const float es[4] = {40, 30, 25, 20};
  for (int j = 0; j < 4; ++j) {
    const float n = std::sqrt(dirs[j][0] * dirs[j][0] + dirs[j][1] * dirs[j][1] + dirs[j][2] * dirs[j][2]);
    for (int k = 0; k < 3; ++k) {
      const float f = (k == 0 ? 0.6f : k == 1 ? 0.3f : 0.1f) * es[j];
      const float tilt = 0.03f * float(k - 1);
      const float x = dirs[j][0] / n + tilt, y = dirs[j][1] / n - tilt, z = dirs[j][2] / n;
      const float m = std::sqrt(x * x + y * y + z * z);
      o.push_back({f * x / m, f * y / m, f * z / m, f});
    }
  }
  return o;
}

// /WWTRKS/ by hand: the objects as tracks (the first ntrk) and ECAL
// clusters, DST block numbers from 1, all selected, MT energies 0.9 E.
void fill(const std::vector<Obj>& objs, int ntrk) {
  WWTRKS.clear();
  int nt = 0, ne = 0;
  for (size_t i = 0; i < objs.size(); ++i) {
    const bool track = int(i) < ntrk;
    const int n = track ? ++nt : ++ne;
    const int pbase = track ? wwt::kCtP : wwt::kEcP;
    const Obj& o = objs[i];
    const float v[5] = {o.px, o.py, o.pz, o.e, 0};
    for (int k = 0; k < 5; ++k) WWTRKS.R(pbase + 5 * n + k) = v[k];
    WWTRKS.I((track ? wwt::kCtDst : wwt::kEcDst) + n) = n;
    WWTRKS.I((track ? wwt::kCtFlag : wwt::kEcFlag) + n) = 1;
    WWTRKS.R((track ? wwt::kCtMt : wwt::kEcMt) + n) = 0.9f * o.e;
  }
  WWTRKS.I(wwt::kNct) = nt;
  WWTRKS.I(wwt::kNec) = WWTRKS.I(wwt::kNecFree) = ne;
  WWTRKS.I(wwt::kMode) = 11;
  WWTRKS.I(wwt::kFilled) = 1;
}

std::vector<float> flat(const std::vector<Obj>& objs) {
  std::vector<float> p;
  for (const Obj& o : objs) {
    const float m2 = o.e * o.e - (o.px * o.px + o.py * o.py + o.pz * o.pz);
    p.insert(p.end(), {o.px, o.py, o.pz, o.e, std::sqrt(std::fabs(m2))});
  }
  return p;
}

int jet_of_track(int n) { return WWTRKS.I(wwt::kCtJet + n); }
int jet_of_ecal(int n) { return WWTRKS.I(wwt::kEcJet + n); }

using Jet = WwTest;

TEST_F(Jet, SchemeByLetters) {
  struct Case {
    const char* opt;
    int code;
  };
  for (const Case& c : {Case{"DMT", 5}, Case{"KT", 5}, Case{"EP", 2}, Case{"E0", 1}, Case{"P0", 3}, Case{"e", 4},
                        Case{"G", 6}, Case{"C", 7}, Case{"CMT", 7}, Case{"MT", 0}, Case{"xyz", 0}, Case{"xyzD", 5},
                        Case{"xyzwD", 0}})
    EXPECT_EQ(wwjet::scheme_of(c.opt), c.code) << c.opt;
}

// Durham to four jets against YKERN, YYJET and YASSO called directly: the
// same jets, the resolution range, and every object with its jet.
TEST_F(Jet, DurhamAgainstTheClusterLibrary) {
  const auto objs = four_jets();
  fill(objs, 9);
  float ycut = 0, y2 = 0;
  int ierr = 9;
  WWJET(4, "D", ycut, y2, ierr);
  ASSERT_EQ(ierr, 0) << out;
  EXPECT_EQ(WWJETZ.I(1), 1000);
  EXPECT_EQ(WWJETZ.I(2), 1);
  EXPECT_EQ(WWJETZ.I(3), 5);
  ASSERT_EQ(WWJETZ.I(4), 4);

  std::vector<float> p = flat(objs);
  int mode = 5, nt = int(objs.size()), e = 0;
  YKERN(mode, nt, 5, p.data(), e);
  float lo = 0, hi = 0;
  YYJET(4, lo, hi, e);
  EXPECT_FLOAT_EQ(ycut, hi);
  EXPECT_FLOAT_EQ(y2, lo);
  float axes[200];
  int iasso[12];
  YASSO(4, axes, iasso, e);
  for (int j = 1; j <= 4; ++j) {
    for (int k = 0; k < 4; ++k) EXPECT_FLOAT_EQ(WWJETZ.R(5 * j + k), axes[10 * (j - 1) + k]) << j << " " << k;
    const float* q = WWJETZ.rat(5 * j);
    EXPECT_NEAR(WWJETZ.R(5 * j + 4), std::sqrt(q[3] * q[3] - q[0] * q[0] - q[1] * q[1] - q[2] * q[2]), 1e-3);
  }
  for (int i = 0; i < 12; ++i) EXPECT_EQ(i < 9 ? jet_of_track(i + 1) : jet_of_ecal(i - 8), iasso[i]) << i;
  // The range: just inside it four jets, just outside three and five.
  for (auto [y, n] : {std::pair{hi * 0.999f, 4}, {lo * 1.001f, 4}, {hi * 1.001f, 3}, {lo * 0.999f, 5}}) {
    float yc = y, dummy = 0;
    WWJET(0, "KT", yc, dummy, ierr);
    EXPECT_EQ(WWJETZ.I(4), n) << y;
  }
  // A resolution that merges everything leaves one jet.
  float one = 1.0f, dummy = 0;
  WWJET(0, "D", one, dummy, ierr);
  EXPECT_EQ(WWJETZ.I(4), 1);
}

// Objects switched off, leptons left out and MT energies: the jet numbers
// follow the objects the accessor returns, others are cleared; a failure
// keeps the last jet numbers with NJET 0.
TEST_F(Jet, JetNumbersFollowTheAccessor) {
  const auto objs = four_jets();
  fill(objs, 9);
  float ycut = 0, y2 = 0;
  int ierr = 0;
  WWJET(4, "D", ycut, y2, ierr);
  ASSERT_EQ(ierr, 0);
  const int before = jet_of_track(2);
  ASSERT_GT(before, 0);
  // Track 2 off and track 5 a lepton candidate with the lepton digit set.
  WWTRKS.I(wwt::kCtFlag + 2) = 0;
  WWLEPT.I(wwlept::kCount) = 1, WWLEPT.I(wwlept::kNtracks) = 1, WWLEPT.I(wwlept::kTracks) = 5;
  WWTRKS.I(wwt::kMode) = 10011;
  WWJET(4, "DMT", ycut, y2, ierr);
  ASSERT_EQ(ierr, 0) << out;
  EXPECT_EQ(jet_of_track(2), 0);
  EXPECT_EQ(jet_of_track(5), 0);
  EXPECT_GT(jet_of_track(1), 0);
  EXPECT_GT(jet_of_ecal(3), 0);
  double e = 0, emt = 0;
  for (int j = 1; j <= 4; ++j) e += WWJETZ.R(5 * j + 3);
  for (size_t i = 0; i < objs.size(); ++i)
    if (i != 1 && i != 4) emt += 0.9 * objs[i].e;
  EXPECT_NEAR(e, emt, 1e-3);
  // Failures: NJET 0, IERR 1, the jet numbers as they were.
  const int kept = jet_of_track(1);
  struct Bad {
    int njreq;
    const char* opt;
    const char* text;
    int code;
  };
  for (const Bad& b : {Bad{4, "MT", "Unknown jet finding algorithm MT", 1},
                       Bad{13, "D", " Error in YYJET  -1", 23}}) {
    out.clear();
    WWJET(b.njreq, b.opt, ycut, y2, ierr);
    EXPECT_EQ(ierr, 1) << b.opt;
    EXPECT_EQ(WWJETZ.I(4), 0);
    EXPECT_EQ(jet_of_track(1), kept);
    EXPECT_TRUE(printed(message("WWJET", b.code, 'W', b.text))) << out;
  }
  WWTRKS.I(wwt::kNct) = WWTRKS.I(wwt::kNec) = WWTRKS.I(wwt::kNecFree) = 0;
  out.clear();
  WWJET(0, "D", ycut, y2, ierr);
  EXPECT_EQ(ierr, 1);
  EXPECT_TRUE(printed(message("WWJET", 11, 'W', "No particles (or WWGET error) so no jets can be found!"))) << out;
  // The older sequence reports and clusters.
  fill(objs, 9);
  out.clear();
  WWJETS(2, "D", ycut, y2);
  EXPECT_EQ(WWJETZ.I(4), 2);
  EXPECT_TRUE(printed(message("WWJETS", 1, 'I', "Please consider using calling sequence WWJET(...,IERR)"))) << out;
}

// A jet of a single object whose energy is below its momentum: a negative
// fifth word.
TEST_F(Jet, SignedMassOfAJet) {
  auto objs = four_jets();
  for (Obj& o : objs) o.e *= 1.05f;
  objs.push_back({0, 0, 30, 29});  // E below |p|
  fill(objs, 13);
  float ycut = 0, y2 = 0;
  int ierr = 0;
  WWJET(5, "D", ycut, y2, ierr);
  ASSERT_EQ(ierr, 0) << out;
  const int j = jet_of_track(13);
  ASSERT_GT(j, 0);
  EXPECT_NEAR(WWJETZ.R(5 * j + 4), -std::sqrt(59.0f), 1e-3);
  // A single object cannot be clustered: the call fails instead of reading
  // the clustering above.
  fill({objs[0]}, 1);
  out.clear();
  WWJET(0, "D", ycut, y2, ierr);
  EXPECT_EQ(ierr, 1);
  EXPECT_EQ(WWJETZ.I(4), 0);
  EXPECT_EQ(jet_of_track(1), 0);
  EXPECT_TRUE(printed(message("WWJET", 21, 'W', " Error in YKERN  -1"))) << out;
}

// The cone: PXCONE called directly gives the same jets; objects outside
// every jet get -1; a wanted number of jets returns the cone used.
TEST_F(Jet, ConeAgainstTheConeFinder) {
  auto objs = four_jets();
  objs.push_back({0.5f, 0.5f, 0.7f, 0.2f});  // a soft particle between the jets
  fill(objs, 13);
  WWJETZ.R(5 * 1 + 4) = 123;  // a stale fifth word
  float r = 0.3f, eps = 5.0f;
  int ierr = 0;
  WWJET(0, "C", r, eps, ierr);
  ASSERT_EQ(ierr, 0) << out;
  std::vector<float> p = flat(objs);
  float pj[50];
  int ipass[13], mult[10], njet = 0, e = 0;
  PXCONE(13, 5, p.data(), 0.3f, 5.0f, 10, njet, pj, ipass, mult, e);
  ASSERT_EQ(WWJETZ.I(4), njet);
  EXPECT_EQ(njet, 4);
  for (int j = 1; j <= njet; ++j) {
    for (int k = 0; k < 4; ++k) EXPECT_FLOAT_EQ(WWJETZ.R(5 * j + k), pj[5 * (j - 1) + k]);
    EXPECT_LT(std::fabs(WWJETZ.R(5 * j + 4)), 10.0f);
  }
  for (int i = 0; i < 13; ++i) EXPECT_EQ(jet_of_track(i + 1), ipass[i]) << i;
  EXPECT_EQ(jet_of_track(13), -1);
  // Three cone jets wanted: the half-angle and energy the search used.
  float r3 = 0, e3 = 0;
  WWJET(3, "C", r3, e3, ierr);
  EXPECT_EQ(ierr, 0) << out;
  EXPECT_EQ(WWJETZ.I(4), 3);
  float esum = 0;
  for (const Obj& o : objs) esum += o.e;
  EXPECT_FLOAT_EQ(e3, esum / 17.4f);
  EXPECT_GT(r3, 0.0f);
}

// Beyond 500 objects the first 500 are clustered, with a warning; the
// rest keep jet 0.
TEST_F(Jet, MoreThanFiveHundredObjects) {
  std::vector<Obj> objs;
  for (int i = 0; i < 501; ++i) {
    const float c = std::cos(0.37f * float(i)), s = std::sin(0.37f * float(i));
    const float z = i % 2 ? 0.3f : -0.3f;
    objs.push_back({c, s, z, std::sqrt(1 + z * z)});
  }
  fill(std::vector<Obj>(objs.begin(), objs.begin() + 400), 200);
  // The third kind takes what the first two lists cannot hold.
  for (int n = 1; n <= 101; ++n) {
    const Obj& o = objs[size_t(399 + n)];
    const float v[5] = {o.px, o.py, o.pz, o.e, 0};
    for (int k = 0; k < 5; ++k) WWTRKS.R(wwt::kHcP + 5 * n + k) = v[k];
    WWTRKS.I(wwt::kHcDst + n) = n, WWTRKS.I(wwt::kHcFlag + n) = 1;
  }
  WWTRKS.I(wwt::kNec) = WWTRKS.I(wwt::kNecFree) = 200;
  WWTRKS.I(wwt::kNhc) = 101;
  WWTRKS.I(wwt::kMode) = 1011;
  float ycut = 0, y2 = 0;
  int ierr = 0;
  WWJET(2, "D", ycut, y2, ierr);
  EXPECT_EQ(ierr, 0);
  EXPECT_EQ(WWJETZ.I(4), 2);
  EXPECT_TRUE(printed(message("WWJET", 12, 'W', "Too many objects, 501, only the first 500 are clustered"))) << out;
  EXPECT_GT(WWTRKS.I(wwt::kHcJet + 100), 0);
  EXPECT_EQ(WWTRKS.I(wwt::kHcJet + 101), 0);
}

// Jet charges: two jets along +x and -x with charged tracks of DST blocks
// 1-5 (the fifth in no jet).
class Charge : public WwTest {
 protected:
  void SetUp() override {
    WwTest::SetUp();
    WWTRKS.clear();
    const float px[5] = {10, 4, 2, -6, 3}, q[5] = {1, -1, 1, -1, 1};
    const int jet[5] = {1, 1, 1, 2, 0};
    for (int n = 1; n <= 5; ++n) {
      put("CTRK", n, {}, {{"Q", q[n - 1]}});
      const float v[5] = {px[n - 1], 0.5f, 0, std::sqrt(px[n - 1] * px[n - 1] + 0.25f), 0};
      for (int k = 0; k < 5; ++k) WWTRKS.R(wwt::kCtP + 5 * n + k) = v[k];
      WWTRKS.I(wwt::kCtDst + n) = n, WWTRKS.I(wwt::kCtFlag + n) = 1, WWTRKS.I(wwt::kCtJet + n) = jet[n - 1];
    }
    WWTRKS.I(wwt::kNct) = 5;
    WWTRKS.I(wwt::kMode) = 1111;
  }
  void charges(int nlead, float kappa, int wmode, int norm) {
    WWJTC2.I(1) = nlead, WWJTC2.R(2) = kappa, WWJTC2.I(3) = wmode, WWJTC2.I(4) = norm;
    WWJCHG(pj_, 2, q_, qs_, ws_);
  }
  float pj_[6] = {16, 1.5f, 0, -6, 0.5f, 0};
  float q_[2] = {}, qs_[2] = {}, ws_[2] = {};
};

TEST_F(Charge, WeightsLeadingTracksAndNormalisation) {
  const double p1 = std::hypot(10.0, 0.5), p2 = std::hypot(4.0, 0.5), p3 = std::hypot(2.0, 0.5);
  const double n1 = std::hypot(16.0, 1.5);
  auto proj = [&](double x) { return std::fabs((x * 16 + 0.5 * 1.5) / n1); };
  // |p|**0.5, all tracks.
  charges(0, 0.5f, 0, 0);
  double w = std::sqrt(p1) + std::sqrt(p2) + std::sqrt(p3);
  EXPECT_NEAR(qs_[0], std::sqrt(p1) - std::sqrt(p2) + std::sqrt(p3), 1e-4);
  EXPECT_NEAR(ws_[0], w, 1e-4);
  EXPECT_NEAR(q_[0], qs_[0] / w, 1e-5);
  EXPECT_NEAR(q_[1], -1, 1e-6);
  EXPECT_EQ(WWTRKS.I(wwt::kMode), 1111);  // the mode word restored
  // |p.n|**0.5 (the default mode) over the tracks used.
  charges(0, 0.5f, 1, 1);
  w = std::sqrt(proj(10)) + std::sqrt(proj(4)) + std::sqrt(proj(2));
  EXPECT_NEAR(ws_[0], w / 3, 1e-4);
  EXPECT_NEAR(q_[0], (std::sqrt(proj(10)) - std::sqrt(proj(4)) + std::sqrt(proj(2))) / (w / 3), 1e-4);
  // KAPPA 0 with the two leading tracks: weight 1 each, the highest |p|.
  charges(2, 0.0f, 1, 0);
  EXPECT_FLOAT_EQ(qs_[0], 0.0f);  // +1 (10 GeV) and -1 (4 GeV)
  EXPECT_FLOAT_EQ(ws_[0], 2.0f);
  charges(1, 1.0f, 0, 0);
  EXPECT_NEAR(q_[0], 1.0f, 1e-6);
  EXPECT_NEAR(ws_[0], p1, 1e-4);
}

TEST_F(Charge, JetsWithoutTracksOrMomentum) {
  // Jet 2 without tracks (its track moved to jet 3 of three), a jet of zero
  // momentum, and too many jets.
  WWTRKS.I(wwt::kCtJet + 4) = 3;
  float pj[9] = {16, 1.5f, 0, 0, 0, 0, -6, 0.5f, 0}, q[3], qs[3], ws[3];
  WWJTC2.I(1) = 0, WWJTC2.R(2) = 0.5f, WWJTC2.I(3) = 1, WWJTC2.I(4) = 1;
  WWJCHG(pj, 3, q, qs, ws);
  EXPECT_TRUE(printed(message("WWJCHG", 1, 'W', "Momentum of jet  2 is zero."))) << out;
  EXPECT_TRUE(printed(message("WWJCHG", 2, 'W', "Cannot normalize as no tracks in jet"))) << out;
  EXPECT_TRUE(printed(message("WWJCHG", 3, 'W', "No charged tracks in jet  2. No divide by SUMJET."))) << out;
  EXPECT_EQ(q[1], 0.0f);
  EXPECT_NEAR(q[2], -1.0f, 1e-6);
  for (float x : {q[0], q[1], q[2], ws[0], ws[1], ws[2]}) EXPECT_TRUE(std::isfinite(x));
  out.clear();
  float big[63] = {}, bq[21], bs[21], bw[21];
  WWJCHG(big, 21, bq, bs, bw);
  EXPECT_TRUE(printed(message("WWJCHG", 4, 'W', "Too many jets, NJET=21"))) << out;
}

// The jet parameters: a forward jet of WWJECP, the digits of WWJEYI.
TEST_F(Jet, JetParameters) {
  // |cos theta| 0.95: E' up by a quarter of its error, variances times 1.96.
  const float s = std::sqrt(1 - 0.95f * 0.95f);
  const float pj[5] = {30 * s, 0, 30 * 0.95f, 32, 5};
  float par[3], v[9] = {};
  WWJECP(pj, par, v);
  const double ep = 32 + 5.0 * (1 - 0.5), sig = 0.5 * std::pow(ep, 0.7), cot = 0.95 / s;
  EXPECT_NEAR(par[0], ep + 0.25 * sig, 1e-4);
  EXPECT_NEAR(v[0], 1.96 * sig * sig, 1e-3);
  EXPECT_NEAR(v[4], 1.96 * std::pow(1.35 * s / ep, 2) * std::pow(1 + cot * cot, 3), 1e-6);

  // WWJEYI: IOPT 0 is 711, PAR(1) = log(|p| / b) with b = 1 - a(c).
  struct Case {
    float c;   // |cos theta|
    int iopt;
    double par1;
  };
  const double a9 = 205.95 * std::pow(0.1, 4) + 4.21 * 0.01;
  for (const Case& k : {Case{0.5f, 0, std::log(40.0)}, Case{0.9f, 0, std::log(40.0 / (1 - a9))},
                        Case{0.97f, 711, std::log(40.0 / 0.7692308)}, Case{0.5f, 211, 40.0},
                        Case{0.5f, 411, 1 / 40.0}, Case{0.9f, 311, (1 - a9) / 40.0}}) {
    const float sn = std::sqrt(1 - k.c * k.c);
    const float q[5] = {40 * sn * 0.6f, 40 * sn * 0.8f, 40 * k.c, 41, 8};
    int ierr = 9;
    WWJEYI(q, k.iopt, par, v, ierr);
    EXPECT_EQ(ierr, 0);
    EXPECT_NEAR(par[0], k.par1, 1e-4 * std::fabs(k.par1)) << k.c << " " << k.iopt;
    EXPECT_NEAR(par[1], std::atan2(40 * sn, 40 * k.c), 1e-5);
    EXPECT_NEAR(par[2], std::atan2(0.8, 0.6), 1e-5);
    for (int i : {0, 4, 8}) EXPECT_GT(v[i], 0.0f);
  }
  // Momentum at |cos| >= 0.9 is scaled for IP 1; cot theta of a forward
  // jet has its variance capped at 0.2 |cot|.
  const float fwd[5] = {0.3f, 0, 40, 41, 8};
  int ierr = 0;
  WWJEYI(fwd, 121, par, v, ierr);
  EXPECT_NEAR(par[0], 40.0011 * (1.2 * 0.5044054 + 0.82), 1e-2);
  EXPECT_NEAR(par[1], 40 / 0.3f, 1e-2);
  EXPECT_NEAR(v[4], 0.2 * 40 / 0.3, 1e-2);
  // A bad digit stops with its code.
  struct Bad {
    int iopt, ierr;
    const char* text;
  };
  for (const Bad& b : {Bad{811, 1, " IOPT ==> IP = 8 is unknown, please check IOPT!"},
                       Bad{731, 2, " IOPT ==> IT = 3 is unknown, please check IOPT!"},
                       Bad{712, 3, " IOPT ==> IH = 2 is unknown, please check IOPT!"}}) {
    out.clear();
    WWJEYI(fwd, b.iopt, par, v, ierr);
    EXPECT_EQ(ierr, b.ierr);
    EXPECT_TRUE(printed(message("WWJEYI", b.ierr, 'E', b.text))) << out;
  }
}

TEST_F(Jet, PrintedJets) {
  auto objs = four_jets();
  fill(objs, 9);
  float ycut = 0, y2 = 0;
  int ierr = 0;
  WWJET(2, "D", ycut, y2, ierr);
  ASSERT_EQ(ierr, 0);
  out.clear();
  WWJPRT();
  std::vector<std::string> want = {" =========================================", "",
                                   " WWJPRT,  Run:Event   1000:000001", "",
                                   "              Px        Py        Pz        E         m"};
  char l[200];
  for (int j = 1; j <= 2; ++j) {
    const float* q = WWJETZ.rat(5 * j);
    std::snprintf(l, sizeof l, " Jet  %2d%10.4f%10.4f%10.4f%10.4f%10.4f", j, q[0], q[1], q[2], q[3], q[4]);
    want.push_back("");
    want.push_back(l);
    for (int n = 1; n <= 9; ++n)
      if (jet_of_track(n) == j) {
        const float* v = WWTRKS.rat(wwt::kCtP + 5 * n);
        std::snprintf(l, sizeof l, " Ctrk%3d%10.4f%10.4f%10.4f%10.4f%10.4f", n, v[0], v[1], v[2], v[3], v[4]);
        want.push_back(l);
      }
    for (int n = 1; n <= 3; ++n)
      if (jet_of_ecal(n) == j) {
        const float* v = WWTRKS.rat(wwt::kEcP + 5 * n);
        std::snprintf(l, sizeof l, " Ecal%3d%10.4f%10.4f%10.4f%10.4f%10.4f", n, v[0], v[1], v[2], v[3], v[4]);
        want.push_back(l);
      }
  }
  EXPECT_EQ(lines(), want);
}

}  // namespace
