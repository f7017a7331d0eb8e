// The qq tau nu selections on hand-made events (two quark jets and a
// narrow tau jet beside missing momentum): the cut-based one's cuts at and
// beside the event's values, its tau-cone counts and messages; the
// likelihood's binning, reference tables, tau-jet and event likelihoods.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "libs/qw.hpp"
#include "physics/wpairs/tests/wwtau_fixture.hpp"

namespace {

using wwtest::SelTest;
using wwtest::V3;

class QqTau : public SelTest {
 protected:
  void SetUp() override {
    SelTest::SetUp();
    WWQTSE.I(15) = 0;  // hand-made events carry no event-type bits
  }
  // Two jets of four tracks (4 GeV) and four clusters (2 GeV) and a tau
  // jet of ntau tracks (40 GeV in all) within spread of its axis.
  void event(int ntau = 1, double spread = 0.03, int mev = 94500) {
    begin(mev);
    quark_jets();
    tau(ntau, spread);
    done();
  }
  void quark_jets(int n = 4) {
    spray({0, 1, 0.2}, n, 4.0, 2.0);
    spray({0.2, -1, 0.1}, n, 4.0, 2.0);
  }
  void tau(int n, double spread) {
    if (n == 1) track(V3{-1, 0, -0.2}.unit() * 40.0);
    else spray({-1, 0, -0.2}, n, 40.0 / n, 0.0, spread);
  }
  // The traditional selection's ntuple, booked by its set-up.
  static void tau_tuple() {
    hbook::enter_directory("WW/QQTN");
    WWHIST.I(15) = 1;
    WWTNSR();
  }
  int ttau(int* err = nullptr) {
    int isel = -1, ierr = -1;
    WWTTAU(isel, ierr);
    if (err) *err = ierr;
    else EXPECT_EQ(ierr, 0);
    return isel;
  }
  int ltau(int* err = nullptr) {
    int ires = -1, ierr = -1;
    WWLTAU(ires, ierr);
    if (err) *err = ierr;
    else EXPECT_EQ(ierr, 0) << out;
    return ires;
  }
};

TEST_F(QqTau, TauEventIsSelected) {
  tau_tuple();
  WWSTAT.clear();
  WWTRKS.I(wwt::kMode) = 1234;
  event();
  EXPECT_EQ(ttau(), 1) << out;
  EXPECT_EQ(WWSTAT.I(70), 1);
  EXPECT_EQ(WWSTAT.I(63), 1);
  EXPECT_EQ(WWSTAT.I(90), 1);
  EXPECT_EQ(WWSTAT.I(83), 1);
  EXPECT_EQ(WWTRKS.I(wwt::kMode), 1234);
  ASSERT_EQ(rows("QQTN"), 1);
  const std::vector<float> x = row("QQTN", 1);
  EXPECT_EQ(x[3], 9.0f);
  EXPECT_EQ(x[4], 8.0f);
  EXPECT_EQ(x[5], -1.0f);
  EXPECT_EQ(x[6], -1.0f);
  EXPECT_EQ(x[7], 1.0f);
  EXPECT_EQ(x[12], 1.0f);   // the tau jet's one track
  EXPECT_EQ(x[15], 1.0f);   // in the tau cone
  EXPECT_EQ(x[16], 0.0f);
  EXPECT_EQ(x[17] - x[14], 0.0f);
  EXPECT_GT(x[13], 2.0f);   // the quark jets nearly back to back
  EXPECT_EQ(x[20], 0.0f);   // a 1-degree-free cone: the jets' own tracks lie 1.7 degrees off
}

TEST_F(QqTau, EachCutAtAndBesideTheEventsValue) {
  tau_tuple();
  event();
  ASSERT_EQ(ttau(), 1);
  const std::vector<float> x = row("QQTN", 1);
  const float inf = std::numeric_limits<float>::infinity();
  struct Case {
    const char* what;
    int word;
    float value, beside;
  };
  const Case cases[] = {
      {"R_mis >=", 3, x[8], std::nextafter(x[8], inf)},
      {"R_vis <=", 2, x[9], std::nextafter(x[9], -inf)},
      {"|cos theta_mis| <=", 4, x[10], std::nextafter(x[10], -inf)},
      {"y23 >=", 5, x[11], std::nextafter(x[11], inf)},
      {"isolation <=", 10, x[17] - x[14], std::nextafter(x[17] - x[14], -inf)},
  };
  for (const Case& c : cases) {
    const float keep = WWQTSE.R(c.word);
    WWQTSE.R(c.word) = c.value;
    again();
    EXPECT_EQ(ttau(), 1) << c.what << " at " << c.value;
    WWQTSE.R(c.word) = c.beside;
    again();
    EXPECT_EQ(ttau(), 0) << c.what << " beside " << c.beside;
    WWQTSE.R(c.word) = keep;
  }
  // The isolation ring: 1.5 GeV between the cones selects, more does not.
  for (const auto& [e, sel] : {std::pair{1.5, 1}, std::pair{1.6, 0}}) {
    begin();
    quark_jets();
    tau(1, 0);
    track(V3{-1, 0.25, -0.2}.unit() * e);  // 14 degrees off the tau axis
    done();
    EXPECT_EQ(ttau(), sel) << e;
  }
}

TEST_F(QqTau, TauConeCountsAndMultiplicities) {
  struct Case {
    const char* what;
    int ntau, isel;
  };
  for (const Case& c : {Case{"one prong", 1, 1}, Case{"two prongs", 2, 0}, Case{"three prongs", 3, 1}}) {
    event(c.ntau);
    EXPECT_EQ(ttau(), c.isel) << c.what;
  }
  // Exactly 6 tracks and 8 clusters pass the multiplicity minima; 5 do not.
  tau_tuple();
  for (const auto& [n, passed] : {std::pair{6, true}, std::pair{5, false}}) {
    begin();
    spray({0, 1, 0.2}, 4, 4.0, 2.0);
    for (int k = 0; k < 4; ++k) cluster(2.0, {0.2 + 0.03 * k, -1, 0.1});
    for (int k = 0; k < n - 5; ++k) track(V3{0.2, -1, 0.1 + 0.03 * k} * 4.0);
    tau(1, 0);
    done();
    ttau();
    const std::vector<float> x = row("QQTN", rows("QQTN"));
    EXPECT_EQ(x[3], float(n));
    EXPECT_EQ(x[4], 8.0f);
    EXPECT_EQ(x[8] != -1.0f, passed) << n;
  }
  // Cone-based multiplicity: the quark jets' tracks lie 1.7 degrees off
  // their axes, so a 1-degree cone holds none of them.
  WWQTSE.R(7) = 1.0f;
  event();
  EXPECT_EQ(ttau(), 0);
  WWQTSE.R(7) = 5.0f;
  again();
  EXPECT_EQ(ttau(), 1);
  // The TKMH bit, required by word 15.
  WWQTSE.I(15) = 1;
  again();
  EXPECT_EQ(ttau(), 0);
  CRO.I(cro::header(hword::kEvty)) = 1 << 15;  // event-type bit 16
  again();
  EXPECT_EQ(ttau(), 1);
}

TEST_F(QqTau, RejectedEventsKeepTheirRowAndMessages) {
  tau_tuple();
  event(2);
  EXPECT_EQ(ttau(), 0);
  const std::vector<float> x = row("QQTN", 1);
  EXPECT_EQ(x[7], 0.0f);
  EXPECT_EQ(x[15], 2.0f);
  for (int k = 17; k <= 19; ++k) EXPECT_EQ(x[size_t(k)], -1.0f) << k;
  // Too few objects for three jets: the jet finder's error.
  WWQLSE.I(2) = WWQLSE.I(3) = 0;
  begin();
  track({30, 0, 0});
  track({0, 20, 0});
  done();
  out.clear();
  int ierr = 0;
  EXPECT_EQ(ttau(&ierr), 0);
  EXPECT_EQ(ierr, 1);
  ASSERT_FALSE(lines().empty());
  EXPECT_EQ(lines().back(), message("WWTTAU", 2, 'W', "Problem with WWJETF."));
  const std::vector<float> y = row("QQTN", 2);
  EXPECT_GT(y[8], 0.0f);
  EXPECT_EQ(y[11], -1.0f);
}

TEST_F(QqTau, LikelihoodBinsAndTables) {
  for (int i = 1; i <= 10; ++i) WWLHVR[i].clear();
  struct Case {
    const char* label;
    float x;
    int bin, ierr;
    float clamped;
  };
  const Case cases[] = {
      {"TEMX", 200.0f, 31, 0, 150.0f}, {"TTRK", 15.0f, 16, 0, 15.0f}, {"TTRK", -3.0f, 1, 0, 0.0f},
      {"ttrk", 2.5f, 3, 0, 2.5f},      {"TCJE", 1.0f, 51, 0, 1.0f},   {"TSPT", 0.5f, 26, 0, 0.5f},
      {"TC12", -2.0f, 1, 0, -2.0f},    {"TSMC", 2.0f, 51, 0, 2.0f},   {"TISO", 49.99f, 50, 0, 49.99f},
      {"TUEC", 15.0f, 16, 0, 15.0f},   {"DMB1", 0.0f, -1, -8, 0.0f},  {"DMB2", 1.0f, -1, -8, 0.0f},
      {"XXXX", 1.0f, -1, -9, 1.0f},
  };
  for (const Case& c : cases) {
    float x = c.x;
    int ibin = 0, ierr = 0;
    out.clear();
    WWGTBN(c.label, x, ibin, ierr);
    EXPECT_EQ(ibin, c.bin) << c.label << " " << c.x;
    EXPECT_EQ(ierr, c.ierr) << c.label << " " << c.x;
    EXPECT_EQ(x, c.clamped) << c.label << " " << c.x;
    if (c.ierr == -8) { EXPECT_EQ(lines(), std::vector<std::string>{message("WWGTBN", 2, 'E', " Appropriate bin not found !!!")}); }
    if (c.ierr == -9) {
      EXPECT_EQ(lines(), std::vector<std::string>{message("WWGTBN", 1, 'E', " Problem in WWGTBN: Unrecognized LABL.")});
    }
    if (c.ierr == 0) { EXPECT_TRUE(lines().empty()) << out; }
  }
  // Telling values, and every table normalised to 1.
  struct Value {
    const char* label;
    float x, sig, bkg;
  };
  const Value values[] = {{"TTRK", 1.0f, 0.5962f, 0.137f}, {"TISO", 0.5f, 0.6465f, 0.1242f},
                          {"TCJE", -1.0f, 0.1937f, -1}, {"TCJE", 1.0f, -1, 0.0f},
                          {"TC12", -0.04f, 0.1319f, -1},
                          {"TEMX", 200.0f, 0.000275f, 0.0004005f}, {"TSMC", 0.5f, 0.0f, 0.0f}};
  for (const Value& v : values) {
    float x = v.x, s = -1, b = -1;
    int ierr = -1;
    WWGTPB(v.label, x, s, b, ierr);
    EXPECT_EQ(ierr, 0) << v.label;
    if (v.sig >= 0) { EXPECT_FLOAT_EQ(s, v.sig) << v.label << " " << v.x; }
    if (v.bkg >= 0) { EXPECT_FLOAT_EQ(b, v.bkg) << v.label << " " << v.x; }
  }
  const struct {
    const char* label;
    float lo, width;
    int bins;
  } vars[] = {{"TTRK", 0, 1, 16},        {"TUEC", 0, 1, 16},        {"TISO", 0, 1, 51},  {"TCJE", -1, 0.04f, 51},
              {"TC12", -2, 0.08f, 51},   {"TSMC", -2, 0.08f, 51},   {"TEMX", 0, 5, 31},  {"TSPT", 0, 0.02f, 26}};
  for (const auto& v : vars) {
    double ss = 0, sb = 0;
    for (int i = 1; i <= v.bins; ++i) {
      float x = v.lo + (i - 0.5f) * v.width, s = 0, b = 0;
      int ierr = 0;
      WWGTPB(v.label, x, s, b, ierr);
      ss += s, sb += b;
    }
    EXPECT_NEAR(ss, 1.0, 2e-3) << v.label;
    EXPECT_NEAR(sb, 1.0, 2e-3) << v.label;
  }
  float x = 0, s = 1, b = 1;
  int ierr = 0;
  out.clear();
  WWGTPB("DMB1", x, s, b, ierr);
  EXPECT_EQ(ierr, -8);
  EXPECT_EQ(s, 0.0f);
  EXPECT_EQ(b, 0.0f);
  EXPECT_EQ(lines().back(), message("WWGTPB", 1, 'E', " Problem with WWGTBN !!!"));
}

TEST_F(QqTau, LikelihoodSelection) {
  WWSTAT.clear();
  event();
  EXPECT_EQ(ltau(), 1) << out;
  EXPECT_EQ(WWSTAT.I(80), 1);
  EXPECT_EQ(WWSTAT.I(100), 1);
  EXPECT_EQ(WWLHVR[1], "TTRK");
  EXPECT_EQ(WWLHVR[10], "DMB2");
  // The tau jet's likelihood against a quark jet's.
  float pmiss[4] = {0, 0, 0, 0}, p[5];
  int e = 0;
  WWGCE(2, 0, p, e);
  for (int c = 0; c < 3; ++c) pmiss[c] = -p[c];
  pmiss[3] = std::sqrt(p[0] * p[0] + p[1] * p[1] + p[2] * p[2]);
  WWTRKS.I(wwt::kMode) = WWQTSE.I(11);
  float y23 = 0, y34 = 0;
  WWJET(3, "D", y23, y34, e);
  float lh[3];
  int taujet = 0;
  for (int j = 1; j <= 3; ++j) {
    WWGTLH(j, pmiss, lh[j - 1], e);
    EXPECT_EQ(e, 0);
    if (WWJETZ.R(5 * j + 3) > 39.0f) taujet = j;
  }
  ASSERT_GT(taujet, 0);
  for (int j = 1; j <= 3; ++j)
    if (j != taujet) { EXPECT_LT(lh[j - 1], lh[taujet - 1]) << j; }
  // A jet of fifteen tracks within 10 degrees: 0 in both TTRK tables.
  begin();
  quark_jets();
  spray({-1, 0, -0.2}, 15, 2.0, 0.0, 0.02);
  done();
  WWSLCT();
  WWTRKS.I(wwt::kMode) = WWQTSE.I(11);
  WWJET(3, "D", y23, y34, e);
  for (int j = 1; j <= 3; ++j) {
    int n = 0;
    for (int k = 1; k <= WWTRKS.I(wwt::kNct); ++k) n += WWTRKS.I(wwt::kCtJet + k) == j;
    if (n != 15) continue;
    float l = 0;
    WWGTLH(j, pmiss, l, e);
    EXPECT_EQ(l, -1.0f);
  }
  // Word 7 of at most 0 counts every track of a jet; with a 1-degree cone
  // the quark jets' tracks 1.7 degrees off the axis do not count, and the
  // fewest-tracks cut of word 6 rejects.
  WWQTSE.R(7) = 1.0f;
  event();
  EXPECT_EQ(ltau(), 0);
  WWQTSE.R(7) = -1.0f;
  again();
  EXPECT_EQ(ltau(), 1);
  // The likelihood cut of word 14 at and beside the event's product.
  WWQTSE.R(14) = 1.0f;
  again();
  EXPECT_EQ(ltau(), 0);
  // Too few tracks: quietly not selected.
  WWQTSE.R(14) = 0.0f;
  begin();
  quark_jets(2);
  done();
  out.clear();
  EXPECT_EQ(ltau(), 0);
  EXPECT_TRUE(lines().empty()) << out;
}

// The likelihood selection's event cuts at and beside the event's values:
// y23, E_vis and |p_miss| over sqrt(s) and |cos theta_miss| strict, the
// fewest tracks in a jet inclusive.
TEST_F(QqTau, LikelihoodCutsAtAndBesideTheEventsValues) {
  event();
  ASSERT_EQ(ltau(), 1) << out;
  // The event's values as the selection forms them.
  const int mode = WWTRKS.I(wwt::kMode);
  WWTRKS.I(wwt::kMode) = WWQTSE.I(11);
  float y23 = 0, y34 = 0, p[5];
  int e = 0;
  WWJET(3, "D", y23, y34, e);
  ASSERT_EQ(e, 0);
  WWGCE(2, 0, p, e);
  WWTRKS.I(wwt::kMode) = mode;
  const float eb = 94500 / 1000.0f;
  const float pm = float(std::sqrt(double(p[0]) * p[0] + double(p[1]) * p[1] + double(p[2]) * p[2]));
  const float rvis = p[3] / (2 * eb), xm = pm / (2 * eb), cmiss = std::fabs(-p[2] / pm);
  const float inf = std::numeric_limits<float>::infinity();
  struct Case {
    const char* what;
    int word;
    float at, beside;  // rejected at, selected beside
  };
  for (const Case& c : {Case{"y23 >", 5, y23, std::nextafter(y23, -inf)},
                        Case{"E_vis / sqrt(s) <", 2, rvis, std::nextafter(rvis, inf)},
                        Case{"|p_miss| / sqrt(s) >", 13, xm, std::nextafter(xm, -inf)},
                        Case{"|cos theta_miss| <", 4, cmiss, std::nextafter(cmiss, inf)}}) {
    const float keep = WWQTSE.R(c.word);
    WWQTSE.R(c.word) = c.at;
    again();
    EXPECT_EQ(ltau(), 0) << c.what << " at " << c.at;
    WWQTSE.R(c.word) = c.beside;
    again();
    EXPECT_EQ(ltau(), 1) << c.what << " beside " << c.beside;
    WWQTSE.R(c.word) = keep;
  }
  // The product of the event likelihood (its three variables formed here)
  // and the best tau-jet likelihood against word 14: inclusive.
  {
    WWTRKS.I(wwt::kMode) = WWQTSE.I(11);
    WWJET(3, "D", y23, y34, e);
    WWTRKS.I(wwt::kMode) = mode;
    const float pmiss[4] = {-p[0], -p[1], -p[2], pm};
    auto cosine = [](const float* u, const float* v) {
      const double d = double(u[0]) * v[0] + double(u[1]) * v[1] + double(u[2]) * v[2];
      return d / std::sqrt((double(u[0]) * u[0] + double(u[1]) * u[1] + double(u[2]) * u[2]) *
                           (double(v[0]) * v[0] + double(v[1]) * v[1] + double(v[2]) * v[2]));
    };
    float lhmax = -1, emax = 0, tsmc = 0;
    for (int j = 1; j <= 3; ++j) {
      float lh = 0;
      WWGTLH(j, pmiss, lh, e);
      lhmax = std::max(lhmax, lh);
      emax = std::max(emax, WWJETZ.R(5 * j + 3));
      tsmc += float(cosine(WWJETZ.rat(5 * j), WWJETZ.rat(5 * (j % 3 + 1))) + cosine(WWJETZ.rat(5 * j), pmiss));
    }
    float v[3] = {tsmc, emax, float(std::sqrt(double(p[0]) * p[0] + double(p[1]) * p[1]) / (2 * eb))};
    double ps = 1, pb = 1;
    for (int l = 0; l < 3; ++l) {
      float sg = 0, bg = 0;
      WWGTPB(std::string(WWLHVR[6 + l]), v[l], sg, bg, e);
      ps *= sg, pb *= bg;
    }
    const float prod = float(ps / (ps + pb)) * lhmax;
    ASSERT_GT(prod, 0.0f);
    const float keep = WWQTSE.R(14);
    for (const auto& [w14, sel] : {std::pair{prod, 1}, std::pair{std::nextafter(prod, inf), 0}}) {
      WWQTSE.R(14) = w14;
      again();
      EXPECT_EQ(ltau(), sel) << w14;
    }
    WWQTSE.R(14) = keep;
  }
  // Every track counts (word 7 below 0): the tau jet's one track is the
  // fewest, enough for word 6 at 1, not at 2.
  ASSERT_LE(WWQTSE.R(7), 0.0f);
  for (const auto& [n, sel] : {std::pair{1, 1}, std::pair{2, 0}}) {
    WWQTSE.I(6) = n;
    again();
    EXPECT_EQ(ltau(), sel) << n;
  }
  WWQTSE.I(6) = 1;
  // Three jets of fifteen tracks and clusters within 10 degrees: every
  // tau-jet likelihood is -1 (0 in both tables), and -1 enters the product.
  begin();
  for (const V3& d : {V3{0, 1, 0.2}, V3{0.2, -1, 0.1}, V3{-1, 0, -0.2}}) spray(d, 15, 1.5, 0.5, 0.02);
  done();
  for (const auto& [w14, sel] : {std::pair{0.0f, 0}, std::pair{-1.0f, 1}}) {
    WWQTSE.R(14) = w14;
    again();
    EXPECT_EQ(ltau(), sel) << w14 << out;
  }
}

// The tau-jet likelihood of every jet against its five variables formed
// here: the tracks and clusters within 10 degrees of the jet axis, the
// energy between the 10 and 20 degree cones, the cosines to the missing
// momentum and to the other jets. A track 10.8 degrees off the tau axis
// and a cluster 21.5 degrees off on the other side (balancing it) sit just
// outside the two cones. Then the jet-multiplicity cone of word 7, in
// degrees, just inside and just outside the quark jets' tracks.
TEST_F(QqTau, TauJetVariablesAndCones) {
  ASSERT_EQ(WWQTSE.I(12), 0);  // no track tags
  const double kDeg = 3.14159265358979 / 180;
  const V3 u = V3{-1, 0, -0.2}.unit(), a{0, 1, 0};
  begin();
  quark_jets();
  tau(1, 0);
  track((u * std::cos(10.8 * kDeg) + a * std::sin(10.8 * kDeg)) * 2.0);
  cluster(2.0 * std::sin(10.8 * kDeg) / std::sin(21.5 * kDeg), u * std::cos(21.5 * kDeg) + a * -std::sin(21.5 * kDeg));
  done();
  ASSERT_EQ(ltau(), 1) << out;
  const int mode = WWTRKS.I(wwt::kMode);
  WWTRKS.I(wwt::kMode) = WWQTSE.I(11);
  float y23 = 0, y34 = 0, p[5];
  int e = 0;
  WWJET(3, "D", y23, y34, e);
  ASSERT_EQ(e, 0);
  WWGCE(2, 0, p, e);
  const float pmiss[4] = {-p[0], -p[1], -p[2], float(std::sqrt(double(p[0]) * p[0] + double(p[1]) * p[1] + double(p[2]) * p[2]))};
  auto cosine = [](const float* x, const float* y) {
    const double d = double(x[0]) * y[0] + double(x[1]) * y[1] + double(x[2]) * y[2];
    return d / std::sqrt((double(x[0]) * x[0] + double(x[1]) * x[1] + double(x[2]) * x[2]) *
                         (double(y[0]) * y[0] + double(y[1]) * y[1] + double(y[2]) * y[2]));
  };
  const int njet = WWJETZ.I(4);
  ASSERT_EQ(njet, 3);
  const double c10 = std::cos(0.1745329);
  for (int j = 1; j <= njet; ++j) {
    SCOPED_TRACE(j);
    const float* axis = WWJETZ.rat(5 * j);
    float v[5] = {0, 0, 0, 0, 0};
    for (int k = 1; k <= WWTRKS.I(wwt::kNct); ++k)
      if (WWTRKS.I(wwt::kCtJet + k) == j && cosine(WWTRKS.rat(wwt::kCtP + 5 * k), axis) >= c10) v[0] += 1;
    for (int k = 1; k <= WWTRKS.I(wwt::kNec); ++k)
      if (WWTRKS.I(wwt::kEcJet + k) == j && cosine(WWTRKS.rat(wwt::kEcP + 5 * k), axis) >= c10) v[1] += 1;
    float e10 = 0, e20 = 0;
    int nt = 0, nc = 0;
    WWISO("AJET", j, 0.1745329f, e10, nt, nc, nullptr, nullptr, e);
    WWISO("AJET", j, 0.3490658f, e20, nt, nc, nullptr, nullptr, e);
    v[2] = e20 - e10;
    v[3] = float(cosine(axis, pmiss));
    for (int k = 1; k <= njet; ++k)
      if (k != j) v[4] += float(cosine(axis, WWJETZ.rat(5 * k)));
    double ps = 1, pb = 1;
    for (int l = 0; l < 5; ++l) {
      float sg = 0, bg = 0;
      WWGTPB(std::string(WWLHVR[l + 1]), v[l], sg, bg, e);
      ps *= sg, pb *= bg;
    }
    float lh = 0;
    WWGTLH(j, pmiss, lh, e);
    ASSERT_EQ(e, 0);
    EXPECT_NEAR(lh, ps / (ps + pb), 1e-6);
  }
  // The quark jets' tracks: the cone of word 7 just outside and just inside
  // their angles to the axes.
  double lo = 180, hi = 0;
  for (int k = 1; k <= WWTRKS.I(wwt::kNct); ++k) {
    const int j = WWTRKS.I(wwt::kCtJet + k);
    const double c = cosine(WWTRKS.rat(wwt::kCtP + 5 * k), WWJETZ.rat(5 * j));
    if (WWTRKS.R(wwt::kCtP + 5 * k + 3) > 10) continue;  // the tau jet's tracks
    lo = std::min(lo, std::acos(std::min(c, 1.0)) / kDeg), hi = std::max(hi, std::acos(std::min(c, 1.0)) / kDeg);
  }
  WWTRKS.I(wwt::kMode) = mode;
  ASSERT_GT(lo, 1.0);
  for (const auto& [w7, sel] : {std::pair{0.95 * lo, 0}, std::pair{1.05 * hi, 1}}) {
    WWQTSE.R(7) = float(w7);
    event();
    EXPECT_EQ(ltau(), sel) << w7;
  }
}

TEST_F(QqTau, LikelihoodMessages) {
  // No beam energy.
  event(1, 0.03, 0);
  out.clear();
  int ierr = -1;
  EXPECT_EQ(ltau(&ierr), 0);
  EXPECT_EQ(ierr, 0);
  EXPECT_EQ(lines().back(), message("WWLTAU", 2, 'E', " Problem with Ebeam !!! Reject event."));
  // Too few objects for three jets.
  WWQLSE.I(2) = WWQLSE.I(3) = 0;
  begin();
  track({30, 0, 0});
  done();
  out.clear();
  EXPECT_EQ(ltau(&ierr), 0);
  EXPECT_EQ(ierr, 1);
  EXPECT_EQ(lines().back(), message("WWLTAU", 1, 'W', " Problem with WWJET !!! Reject event."));
  int isel = -1;
  again();
  WWQQTN("L", isel, ierr);
  EXPECT_EQ(ierr, 1);
  EXPECT_EQ(lines().back(), message("WWQQTN", 1, 'W', "Problem found in tau id! IERR= 1"));
}

TEST_F(QqTau, TrackTagsAndIdentificationLevels) {
  begin();
  electron({20, 5, 3}, 19);
  track({-10, 8, 2}, 1, 0, 1);  // a muon
  track({3, -12, 1}, -1);       // a pion
  done();
  WWSLCT();
  WWELSE.I(1) = WWMUSE.I(1) = 2;
  WWELSE.I(13) = 7;
  float tkid[200];
  std::fill(tkid, tkid + 200, -9.0f);
  WWTKID(tkid);
  EXPECT_FLOAT_EQ(tkid[0], 0.000511f);
  EXPECT_FLOAT_EQ(tkid[1], 0.10566f);
  EXPECT_FLOAT_EQ(tkid[2], 0.13957f);
  EXPECT_FLOAT_EQ(tkid[199], 0.13957f);
  // The identification levels stay at 0; word 13 is the caller's again.
  EXPECT_EQ(WWELSE.I(1), 0);
  EXPECT_EQ(WWMUSE.I(1), 0);
  EXPECT_EQ(WWELSE.I(13), 7);
  // A photon converting at 5 cm into an electron pair of 5 GeV each: the
  // electrons of the pair are tagged negative.
  begin();
  for (int m = 0; m < 2; ++m) {
    const float k = m == 0 ? 0.0003f : -0.0003f, phi = 0.2f, tanl = 0.3f, pt = 5.0f, rc = 5.0f;
    const float cov[15] = {};
    float ko, phio, d0o, tlo, z0o, covo[15];
    QWMOVE(k, phi, 0.0f, tanl, 0.0f, cov, -rc * std::cos(phi), -rc * std::sin(phi), 0.0f, 0, ko, phio, d0o, tlo, z0o,
           covo);
    const V3 pv{pt * std::cos(phio), pt * std::sin(phio), pt * tanl};
    const int cl = cluster(0.97 * pv.mag(), pv, 1);
    put("CTRK", m + 1, {{"NHCJ", 100}, {"IECA", cl}},
        {{"KAPP", ko}, {"PHI0", phio}, {"D0", d0o}, {"TLAM", tlo}, {"Z0", z0o}, {"PX", pv.x}, {"PY", pv.y},
         {"PZ", pv.z}, {"P", pv.mag()}, {"Q", k > 0 ? 1.0 : -1.0}, {"R1", 6.0}, {"R2", 150.0}, {"CHIR", 1},
         {"CHI3", 1}, {"DP", 0.01 * pv.mag()}, {"THEC", std::acos(pv.z / pv.mag())}, {"PHEC", phio}});
  }
  ntrk_ = 2;
  track({3, -12, 1}, -1);  // a pion
  done();
  WWSLCT();
  ASSERT_EQ(WWTRKS.I(wwt::kNct), 3);
  std::fill(tkid, tkid + 200, -9.0f);
  WWTKID(tkid);
  EXPECT_FLOAT_EQ(tkid[0], -0.000511f);
  EXPECT_FLOAT_EQ(tkid[1], -0.000511f);
  EXPECT_FLOAT_EQ(tkid[2], 0.13957f);
}

}  // namespace
