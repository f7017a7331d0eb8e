// The cut-based qq l nu selections on hand-made events: an isolated
// electron or muon beside two jets, each cut at and beside the value the
// event gives, the lepton search's choices and the class-1 and class-2
// leptons of the TGC-style selection.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "physics/wpairs/tests/wwtau_fixture.hpp"

namespace {

using wwtest::SelTest;
using wwtest::V3;

class QqLnu : public SelTest {
 protected:
  // e- (or mu-) of momentum plep along x with its cluster, two jets of four
  // tracks and four clusters each.
  void event(double plep = 40, int imuo = 0, bool cluster = true, int mev = 94500) {
    begin(mev);
    if (cluster) electron({plep, 0, 0}, plep - 1, -1, imuo);
    else track({plep, 0, 0}, -1, 0, imuo);
    jets();
    done();
  }
  void jets() {
    spray({-0.5, 0.8, 0.3}, 4, 4.0, 2.0);
    spray({-0.6, -0.5, -0.4}, 4, 4.0, 2.0);
  }
  int qqem() {
    int isel = -1, ierr = -1;
    WWQQEM(isel, ierr);
    EXPECT_EQ(ierr, 0);
    return isel;
  }
  int qltv() {
    int isel = -1, ierr = -1;
    WWQLTV(isel, ierr);
    EXPECT_EQ(ierr, 0);
    return isel;
  }
};

TEST_F(QqLnu, ElectronEventIsSelected) {
  book_tuple("QQLN", 20);
  WWHIST.I(16) = 1;
  WWSTAT.clear();
  WWTRKS.I(wwt::kMode) = 1234;
  WWTRKS.I(wwt::kSetNext) = 3;
  event();
  EXPECT_EQ(qqem(), 1) << out;
  EXPECT_EQ(WWLEPT.I(1), 1);
  EXPECT_EQ(WWLEPT.I(wwlept::kCount), 1);
  EXPECT_EQ(WWLEPT.I(wwlept::kNtracks), 1);
  EXPECT_EQ(WWTRKS.I(wwt::kCtDst + WWLEPT.I(wwlept::kTracks)), 1);
  EXPECT_EQ(WWLEPT.I(wwlept::kNecal), 1);
  EXPECT_EQ(WWTRKS.I(wwt::kEcDst + WWLEPT.I(wwlept::kEcal)), 1);
  EXPECT_EQ(WWLEPT.I(wwlept::kNhcal), 0);
  // Calls and selections of the hand-made class (2: no boson, no parton).
  EXPECT_EQ(WWSTAT.I(30), 1);
  EXPECT_EQ(WWSTAT.I(23), 1);
  EXPECT_EQ(WWSTAT.I(40), 1);
  EXPECT_EQ(WWSTAT.I(33), 1);
  // The caller's cut set and mode word are back.
  EXPECT_EQ(WWTRKS.I(wwt::kSetNext), 3);
  EXPECT_EQ(WWTRKS.I(wwt::kMode), 1234);
  ASSERT_EQ(rows("QQLN"), 1);
  const std::vector<float> x = row("QQLN", 1);
  EXPECT_EQ(x[0], 1000.0f);
  EXPECT_EQ(x[2], 200.0f);
  EXPECT_EQ(x[3], 9.0f);
  EXPECT_EQ(x[4], 9.0f);
  EXPECT_EQ(x[5], 1.0f);
  EXPECT_EQ(x[6], 1.0f);
  EXPECT_FLOAT_EQ(x[7], 40.0f);
  EXPECT_FLOAT_EQ(x[8], 39.0f);
  EXPECT_EQ(x[10], 0.0f);  // along x: cos theta PZ / P
  EXPECT_EQ(x[11], 0.0f);
  EXPECT_EQ(x[17], 1.0f);
  EXPECT_EQ(x[18], 1.0f);  // the lepton's jet holds one track
  for (int k : {12, 13, 14, 15, 16, 19}) EXPECT_GT(x[size_t(k)], -2.0f) << k;
}

TEST_F(QqLnu, EachCutAtAndBesideTheEventsValue) {
  book_tuple("QQLN", 20);
  WWHIST.I(16) = 1;
  event();
  ASSERT_EQ(qqem(), 1);
  const std::vector<float> x = row("QQLN", 1);
  struct Case {
    const char* what;
    float* word;
    float value, beside;
  };
  const float inf = std::numeric_limits<float>::infinity();
  const float rgam = x[19] > 0 ? x[19] : 0.0f;
  const Case cases[] = {
      {"R_mis >=", &WWQESE.R(4), x[12], std::nextafter(x[12], inf)},
      {"R_vis <=", &WWQESE.R(3), x[13], std::nextafter(x[13], -inf)},
      {"R_vis >=", &WWQESE.R(14), x[13], std::nextafter(x[13], inf)},
      {"|cos theta_miss| <=", &WWQESE.R(5), std::fabs(x[14]), std::nextafter(std::fabs(x[14]), -inf)},
      {"Sum(Pt) >=", &WWQESE.R(8), x[15], std::nextafter(x[15], inf)},
      {"y23 >=", &WWQESE.R(7), x[16], std::nextafter(x[16], inf)},
      {"R_gam <=", &WWQESE.R(11), rgam, -1.0f},
  };
  for (const Case& c : cases) {
    const float keep = *c.word;
    *c.word = c.value;
    again();
    EXPECT_EQ(qqem(), 1) << c.what << " at " << c.value;
    *c.word = c.beside;
    again();
    EXPECT_EQ(qqem(), 0) << c.what << " beside " << c.beside;
    *c.word = keep;
  }
  // The muon set's words do not touch an electron event.
  WWQMSE.R(4) = 0.99f;
  again();
  EXPECT_EQ(qqem(), 1);
  // The fewest tracks of a jet: the lepton's own jet has one.
  WWQESE.I(12) = 2;
  again();
  EXPECT_EQ(qqem(), 0);
}

TEST_F(QqLnu, LeptonTypeDecidesTheCutSet) {
  struct Case {
    const char* what;
    int imuo, ident;
    bool cluster;
    int type;
    float* rmis;  // the R_mis word of the set this type uses
  };
  const Case cases[] = {
      {"electron", 0, 1, true, 1, &WWQESE.R(4)},
      {"muon", 1, 1, false, 2, &WWQMSE.R(4)},
      {"electron and muon", 1, 1, true, 3, &WWQMSE.R(4)},
      {"no identification", 0, 0, true, 8, &WWQMSE.R(4)},
  };
  // An electron's cluster is far above the muon's ECAL limits: raised, so
  // that a track can be both.
  for (int k : {8, 9, 10}) WWMUSE.R(k) = 99.0f;
  for (const Case& c : cases) {
    WWQLSE.I(4) = c.ident;
    event(40, c.imuo, c.cluster);
    EXPECT_EQ(qqem(), 1) << c.what;
    EXPECT_EQ(WWLEPT.I(1), c.type) << c.what;
    const float keep = *c.rmis;
    *c.rmis = 0.99f;
    again();
    EXPECT_EQ(qqem(), 0) << c.what;
    *c.rmis = keep;
  }
  // The track, not the cluster, enters the visible energy of type 3.
  book_tuple("QQLN", 20);
  WWHIST.I(16) = 1;
  WWQLSE.I(4) = 1;
  event(40, 0, true);
  qqem();
  event(40, 1, true);
  qqem();
  const float e1 = row("QQLN", 1)[13], e3 = row("QQLN", 2)[13];
  const float etrack = std::sqrt(1600.0f + 0.0194882f);
  EXPECT_NEAR((e3 - e1) * 189.0f, etrack - 39.0f, 1e-3);
}

TEST_F(QqLnu, LeptonSearchChoices) {
  // Beam energy 82 GeV: pmin is the beam energy, the 40 GeV lepton is below
  // 0.768 of it; just above 82 GeV the kinematic minimum applies.
  WWQESE.R(3) = 2.0f;  // the lower beam energy raises R_vis
  event(40, 0, true, 82000);
  EXPECT_EQ(qqem(), 0);
  EXPECT_EQ(WWLEPT.I(wwlept::kCount), 0);
  event(40, 0, true, 82100);
  EXPECT_EQ(qqem(), 1);
  // Two equal leptons: the first is taken, both are counted.
  book_tuple("QQLN", 20);
  WWHIST.I(16) = 1;
  begin();
  electron({0, 30, 0}, 29);
  electron({0, -30, 0}, 29, 1);
  jets();
  done();
  qqem();
  EXPECT_EQ(WWLEPT.I(wwlept::kTracks), 1);
  EXPECT_EQ(row("QQLN", 1)[5], 2.0f);
  // A forward electron above word 13 whose cluster passes Emin but whose
  // momentum does not loses its electron flag; a muon flag still counts.
  struct Case {
    int imuo, type;
  };
  WWQESE.R(10) = 1.6f;  // Emin 35.4 GeV at 94.5 GeV
  WWQESE.R(13) = 0.5f;
  for (int k : {8, 9, 10}) WWMUSE.R(k) = 99.0f;  // the cluster does not veto the muon
  for (const Case c : {Case{0, 0}, Case{1, 2}}) {
    begin();
    const int cl = cluster(39, {20, 0, 26});
    track({20, 0, 26}, -1, cl, c.imuo);  // p 32.8, cos theta 0.79
    jets();
    done();
    qqem();
    EXPECT_EQ(WWLEPT.I(1), c.type) << c.imuo;
  }
  // Word 13 at the electron's |cos theta| keeps its flag (inclusive), just
  // below it does not.
  const float ct = 26.0f / float(std::sqrt(20.0 * 20 + 26.0 * 26));
  for (const auto& [w13, type] : {std::pair{ct, 1}, std::pair{std::nextafter(ct, 0.0f), 0}}) {
    WWQESE.R(13) = w13;
    begin();
    const int cl13 = cluster(39, {20, 0, 26});
    track({20, 0, 26}, -1, cl13);
    jets();
    done();
    qqem();
    EXPECT_EQ(WWLEPT.I(1), type) << w13;
  }
  // Word 10 not positive: no cluster-energy test can fail.
  WWQESE.R(10) = -1.0f;
  begin();
  const int cl = cluster(30, {20, 0, 26});
  track({20, 0, 26}, -1, cl);
  jets();
  done();
  qqem();
  EXPECT_EQ(WWLEPT.I(1), 1);
  // The momentum threshold 0.768 pmin, pmin = (Eb - sqrt(Eb^2 - 6400)) / 2
  // at 94.5 GeV; the isolation cone of 0.2 rad around the lepton.
  WWQLSE.I(4) = 1;
  const double pmin = (94.5 - std::sqrt(94.5 * 94.5 - 6400)) / 2, pel = 0.768 * pmin;
  for (const auto& [plep, cand] : {std::pair{pel * 1.002, 1}, std::pair{pel * 0.998, 0}}) {
    event(plep);
    qqem();
    EXPECT_EQ(WWLEPT.I(wwlept::kCount), cand) << plep;
  }
  for (const auto& [angle, cand] : {std::pair{0.25, 1}, std::pair{0.15, 0}}) {
    begin();
    electron({40, 0, 0}, 39);
    track(V3{std::cos(angle), std::sin(angle), 0} * 3.0);  // 3 GeV in the cone or beside it
    jets();
    done();
    qqem();
    EXPECT_EQ(WWLEPT.I(wwlept::kCount), cand) << angle;
  }
  // A harder candidate without a cluster after one with a cluster: the
  // lepton record names no cluster.
  WWQLSE.I(4) = 0;
  begin();
  electron({30, 0, 0}, 29);
  track({0, -40, 0}, -1);
  jets();
  done();
  qqem();
  EXPECT_EQ(WWLEPT.I(1), 8);
  EXPECT_EQ(WWLEPT.I(wwlept::kTracks), 2);
  EXPECT_EQ(WWLEPT.I(wwlept::kEcal), 0);
  EXPECT_EQ(WWLEPT.I(wwlept::kNecal), 0);
}

// The isolated-photon veto: a 10 GeV cluster without a track far from the
// lepton and the jets gives R_gam = 10 / E_Z, E_Z = (s - 8317.439) /
// (2 sqrt(s)); its cut at and beside that value; a track beside the photon
// makes it isolated only while its cone energy stays below word 2.
TEST_F(QqLnu, IsolatedPhotonVeto) {
  book_tuple("QQLN", 20);
  WWHIST.I(16) = 1;
  const V3 g = V3{0.3, -0.3, -0.9}.unit(), side = V3{0.9, 0.3, 0.2}.unit();
  int photon = 0;
  auto photon_event = [&](bool track_beside) {
    begin();
    electron({40, 0, 0}, 39);
    jets();
    photon = cluster(10, g);
    if (track_beside) track((g + side * 0.1).unit() * 3.0);
    done();
  };
  const double ez = (189.0 * 189.0 - 8317.439) / (2 * 189.0);
  photon_event(false);
  ASSERT_EQ(qqem(), 1);
  const float rgam = row("QQLN", rows("QQLN"))[19];
  EXPECT_NEAR(rgam, 10 / ez, 1e-5);
  WWQESE.R(11) = rgam;
  again();
  EXPECT_EQ(qqem(), 1);
  WWQESE.R(11) = std::nextafter(rgam, -1.0f);
  again();
  EXPECT_EQ(qqem(), 0);
  WWQESE.R(11) = 99.0f;
  // The track beside it: the photon's cone energy, then word 2 at it and
  // just above it.
  photon_event(true);
  ASSERT_EQ(qqem(), 1);
  float cone = 0;
  int ntk = 0, ncl = 0, e = 0;
  WWISO("ECAL", photon, 0.2f, cone, ntk, ncl, nullptr, nullptr, e);
  ASSERT_GT(cone, 2.9f);
  for (const auto& [w2, taken] : {std::pair{cone, false}, std::pair{std::nextafter(cone, 99.0f), true}}) {
    WWQESE.R(2) = w2;
    again();
    ASSERT_EQ(qqem(), 1);
    EXPECT_EQ(row("QQLN", rows("QQLN"))[19] == rgam, taken) << w2;
  }
}

TEST_F(QqLnu, VisibleSystemCountsTheLeptonOnce) {
  // Jets of 144 GeV beside a 40 GeV electron: the energy flow of the rest
  // plus the electron's cluster stays below sqrt(s), the flow of all
  // objects plus the cluster again does not.
  auto jets = [this] {
    spray({-0.5, 0.8, 0.3}, 4, 15.0, 3.0);
    spray({-0.6, -0.5, -0.4}, 4, 15.0, 3.0);
  };
  int ierr = 0;
  WWQCUT(" ", ierr);
  float rest[5], all[5];
  begin();
  jets();
  done();
  WWSLCT();
  WWGCE(2, 0, rest, ierr);
  ASSERT_EQ(ierr, 0);
  book_tuple("QQLN", 20);
  WWHIST.I(16) = 1;
  begin();
  electron({40, 0, 0}, 39);
  jets();
  done();
  WWSLCT();
  WWGCE(2, 0, all, ierr);
  const float ecl = WWTRKS.R(wwt::kEcP + 5 * WWTRKS.I(wwt::kEcOf + 1) + 3);
  EXPECT_FLOAT_EQ(ecl, 39.0f);
  EXPECT_GT((all[3] + ecl) / 189.0f, 1.0f);
  EXPECT_LT((rest[3] + ecl) / 189.0f, 1.0f);
  EXPECT_EQ(qqem(), 1);
  const float rvis = row("QQLN", 1)[13];
  EXPECT_NEAR(rvis, (rest[3] + ecl) / 189.0f, 1e-5f);
  // The TGC-style selection sees the same visible system: its R_vis cut at
  // the value and just below it.
  WWQLTC.R(5) = rvis;
  again();
  EXPECT_EQ(qltv(), 1);
  EXPECT_EQ(WWLEPT.I(1), 1);
  WWQLTC.R(5) = std::nextafter(rvis, -1.0f);
  again();
  EXPECT_EQ(qltv(), 0);
}

TEST_F(QqLnu, RejectedEventsStillFillTheirRow) {
  book_tuple("QQLN", 20);
  WWHIST.I(16) = 1;
  begin();
  electron({40, 0, 0}, 39);
  spray({-0.5, 0.8, 0.3}, 4, 4.0, 2.0);
  done();  // 5 tracks
  EXPECT_EQ(qqem(), 0);
  const std::vector<float> x = row("QQLN", 1);
  EXPECT_EQ(x[1], float(evt_));
  EXPECT_EQ(x[3], 5.0f);
  EXPECT_EQ(x[4], 5.0f);
  EXPECT_EQ(x[17], 0.0f);
  for (int k = 5; k < 20; ++k)
    if (k != 17) { EXPECT_EQ(x[size_t(k)], -2.0f) << k; }
}

TEST_F(QqLnu, ZToLeptonPairsIsRejected) {
  book_tuple("QQLN", 20);
  WWHIST.I(16) = 1;
  begin();
  electron({40, 0, 0}, 39);
  // A positron making 91.19 GeV with the electron: 2 p1 p2 (1 - cos) = m^2.
  const double p2 = 55, c = 1 - 91.1887 * 91.1887 / (2 * 40 * p2);
  electron(V3{c, std::sqrt(1 - c * c), 0} * p2, 54, 1);
  jets();
  done();
  WWQESE.R(3) = 2.0f;
  EXPECT_EQ(qqem(), 0);
  EXPECT_EQ(row("QQLN", 1)[11], 1.0f);
  int ibest = 0, iz = 0;
  float zmass = 0;
  WWZF(WWLEPT.I(wwlept::kTracks), ibest, zmass, iz);
  EXPECT_EQ(iz, 1);
  EXPECT_EQ(WWTRKS.I(wwt::kCtDst + ibest), 1);  // the 55 GeV positron is the lepton
  EXPECT_NEAR(zmass, 91.19f, 0.05f);
  // Switched off, the same event is selected.
  WWQESE.I(6) = 0;
  again();
  EXPECT_EQ(qqem(), 1);
  // The window: within 10 GeV of 91.1887 on either side.
  for (const auto& [m, z] : {std::pair{81.3, 1}, std::pair{80.9, 0}, std::pair{101.0, 1}, std::pair{101.4, 0}}) {
    begin();
    electron({40, 0, 0}, 39);
    const double cm = 1 - m * m / (2 * 40 * 80.0);
    electron(V3{cm, std::sqrt(1 - cm * cm), 0} * 80.0, 79, 1);
    done();
    WWSLCT();
    WWZF(1, ibest, zmass, iz);
    EXPECT_NEAR(zmass, m, 0.01) << m;
    EXPECT_EQ(iz, z) << m;
  }
  // No partner: 999.
  WWZF(1, ibest, zmass, iz);
  begin();
  electron({40, 0, 0}, 39);
  done();
  WWSLCT();
  WWZF(1, ibest, zmass, iz);
  EXPECT_EQ(ibest, 0);
  EXPECT_EQ(zmass, 999.0f);
  EXPECT_EQ(iz, 0);
}

// The TGC-style selection's cuts at and beside the event's values: the
// traditional selection's ntuple gives the same visible system (the same
// lepton and objects); the momentum, cone and missing-pT cuts are strict,
// the others inclusive. A muon's five-vector takes the muon mass.
TEST_F(QqLnu, TgcStyleCutsAtAndBesideTheEventsValues) {
  book_tuple("QQLN", 20);
  WWHIST.I(16) = 1;
  WWQLTC.R(4) = 0.01f, WWQLTC.R(12) = 1.0f;
  event();
  ASSERT_EQ(qqem(), 1);
  const std::vector<float> x = row("QQLN", 1);
  ASSERT_EQ(qltv(), 1);
  float pcone = 0;
  int ntk = 0, ncl = 0, e = 0;
  WWISO("CTRK", WWTRKS.I(wwt::kCtDst + WWLEPT.I(wwlept::kTracks)), 0.2f, pcone, ntk, ncl, nullptr, nullptr, e);
  const float inf = std::numeric_limits<float>::infinity();
  struct Case {
    const char* what;
    int word;
    float value;
    int at;  // selected with the word at the value
    float beside;
  };
  const Case cases[] = {
      {"p >", 8, 40.0f, 0, std::nextafter(40.0f, -inf)},
      {"p_cone <", 6, pcone, 0, std::nextafter(pcone, inf)},
      {"R_mis >=", 4, x[12], 1, std::nextafter(x[12], inf)},
      {"R_vis <=", 5, x[13], 1, std::nextafter(x[13], -inf)},
      {"pT_miss >", 12, x[15], 0, std::nextafter(x[15], -inf)},
      {"|cos theta_miss| <=", 10, std::fabs(x[14]), 1, std::nextafter(std::fabs(x[14]), -inf)},
  };
  for (const Case& c : cases) {
    const float keep = WWQLTC.R(c.word);
    WWQLTC.R(c.word) = c.value;
    again();
    EXPECT_EQ(qltv(), c.at) << c.what << " at " << c.value;
    WWQLTC.R(c.word) = c.beside;
    again();
    EXPECT_EQ(qltv(), 1 - c.at) << c.what << " beside " << c.beside;
    WWQLTC.R(c.word) = keep;
  }
  event(40, 1, false);
  ASSERT_EQ(qltv(), 1);
  EXPECT_EQ(WWLEPT.I(1), 2);
  EXPECT_FLOAT_EQ(WWTRKS.R(wwt::kCtP + 5 * WWLEPT.I(wwlept::kTracks) + 4), 0.106f);
}

TEST_F(QqLnu, TgcStyleClasses) {
  struct Case {
    const char* what;
    int class2;        // word 3
    double plep;
    int imuo;
    bool cluster;
    float w9;          // class-2 momentum cut
    int isel, type;
  };
  const Case cases[] = {
      {"identified electron: class 1", 0, 40, 0, true, 20, 1, 1},
      {"identified muon: class 1", 0, 40, 1, false, 20, 1, 2},
      {"no identification, class 2 off", 0, 40, 0, false, 20, 0, 0},
      {"no identification: class 2 of type 0", 1, 40, 0, false, 20, 1, 0},
      {"electron below the class-1 momentum: class 2", 1, 15, 0, true, 10, 1, 1},
      {"electron below the class-1 momentum, class 2 off", 0, 15, 0, true, 10, 0, 0},
  };
  for (const Case& c : cases) {
    WWQLTC.I(3) = c.class2;
    WWQLTC.R(9) = c.w9;
    WWQLTC.I(1) = 6;
    WWQLTC.R(4) = 0.01f;  // the slow electron leaves little missing momentum
    WWQLTC.R(13) = 1.0f;
    event(c.plep, c.imuo, c.cluster);
    EXPECT_EQ(qltv(), c.isel) << c.what;
    EXPECT_EQ(WWLEPT.I(1), c.isel ? c.type : 0) << c.what;
    EXPECT_EQ(WWLEPT.I(wwlept::kCount), c.isel) << c.what;
  }
  // The class-2 thresholds apply to a class-2 electron: its missing pT
  // must exceed word 13.
  WWQLTC.I(3) = 1;
  WWQLTC.R(9) = 10;
  WWQLTC.R(13) = 1000.0f;
  event(15, 0, true);
  EXPECT_EQ(qltv(), 0);
  WWQLTC.R(12) = 1000.0f;
  WWQLTC.R(13) = 1.0f;
  again();
  EXPECT_EQ(qltv(), 1);
  // The lepton's mass hypothesis stays in its five-vector.
  EXPECT_FLOAT_EQ(WWTRKS.R(wwt::kCtP + 5 * WWLEPT.I(wwlept::kTracks) + 4), 0.000511f);
  // The most energetic track alone decides: a 45 GeV unidentified track
  // hides the identified electron.
  WWQLTC.I(3) = 0;
  WWQLTC.R(12) = 10.0f;
  begin();
  electron({40, 0, 0}, 39);
  track({0, 10, 43.9}, 1);
  jets();
  done();
  EXPECT_EQ(qltv(), 0);
  EXPECT_EQ(WWLEPT.I(wwlept::kCount), 0);
  // Two tracks of the same momentum: the first is the lepton.
  for (const auto& [electron_first, sel] : {std::pair{true, 1}, std::pair{false, 0}}) {
    begin();
    if (electron_first) electron({40, 0, 0}, 39);
    track({0, 40, 0}, 1);
    if (!electron_first) electron({40, 0, 0}, 39);
    jets();
    done();
    EXPECT_EQ(qltv(), sel) << electron_first;
  }
  // Too few tracks for word 1.
  WWQLTC.I(1) = 10;
  event(40, 0, true);
  EXPECT_EQ(qltv(), 0);
}

}  // namespace
