// Simulated muons through the jet chamber: digits from the raw-level
// simulation, the CJ pattern recognition and the central tracks, each
// track against the helix of its particle.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "fortran/intrinsics.hpp"
#include "framework/blocks.hpp"
#include "framework/framework.hpp"
#include "geant/geant.hpp"
#include "mathlib/mathlib.hpp"
#include "testing/banks.hpp"
#include "testing/jc_sim.hpp"
#include "testing/job_fixture.hpp"
#include "tools/rawsim/match.hpp"
#include "tools/rawsim/rawsim.hpp"
#include "tracking/central/ct/ct.hpp"
#include "tracking/cv/cv.hpp"
#include "tracking/jet/cj/cj.hpp"
#include "tracking/jet/jc/banks.hpp"
#include "tracking/jet/jc/jc.hpp"
#include "zebra/zebra.hpp"

namespace {

using xtavo_test::book;

namespace truth = rawsim::truth;

int lq(int l, int k) { return l > 0 && k >= 1 && IQ(l - 2) >= k ? LQ(l - k) : 0; }

class CtRawsim : public xtavo_test::JobTest {
 protected:
  CtRawsim() : JobTest(xtavo_test::Start::Framework, "XTAVO_SHOW_CT") {}

  void SetUp() override {
    JobTest::SetUp();
    for (int s = 1; s <= 6; ++s) RECNTL.I(s) = 1 << 30;
    // The jet chamber's and CT's job defaults again (other tests change them).
    xtavo_test::reset_jet_chamber();
    CTINIT();
    ct::reset_state();
    CTLINK.clear();
    CTLTMP.clear();
  }
  void TearDown() override {
    CJLBKS.I(1) = 0;
    CJLTRK.I(1) = 0;
    xtavo_test::drop_jet_chamber_constants();
    JobTest::TearDown();
  }

  // One event of the given muons from the origin, through the jet chamber,
  // its digits expanded; the true helices by particle.
  std::map<int, truth::Helix> event(const std::vector<std::array<double, 4>>& muons, int seed) {
    xtavo_test::new_event();
    const int rev = RCLINK.I(lk::kREV);
    IQ(rev + 2) = samples::kExperiment;
    IQ(rev + 3) = 1;
    const int ex = book(rev, 1, "EX  ", 2, 1);
    IQ(book(ex, 2, "MC  ", 4, 7) + 7) = rawsim::kSimVersion;
    RCLINK.I(lk::kDA) = book(RCLINK.I(lk::kREV), 3, "DA  ", 24, 40);
    rawsim::SwimConfig sc;
    sc.scatter = false;
    sc.zmax = 210;
    std::vector<rawsim::Trajectory> tracks;
    std::map<int, truth::Helix> helix;
    int k = 0;
    for (const auto& m : muons) {
      const double s = std::sqrt(1 - m[1] * m[1]);
      const rawsim::Vec3 p{m[2] * s * std::cos(m[0]), m[2] * s * std::sin(m[0]), m[2] * m[1]};
      rawsim::Trajectory t = rawsim::swim_one({0, 0, 0}, p, m[3], 1e30, sc);
      t.particle = ++k;
      tracks.push_back(t);
      helix[k] = truth::helix_of({0, 0, 0}, p, m[3], sc.bz);
    }
    rawsim::Counters n;
    RMARIN(seed, 0, 0);
    jc_.simulate(tracks, n);
    jc_.book(RCLINK.I(lk::kDA), 0);
    if (cv_) {
      cv_->simulate(tracks, n);
      const std::vector<int32_t> words = cv_->cvra_words();
      const int lra = book(RCLINK.I(lk::kDA), 1, "CVRA", 9, static_cast<int>(words.size()));
      for (size_t i = 0; i < words.size(); ++i) IQ(lra + 1 + static_cast<int>(i)) = words[i];
    }
    jc_.book_constants();
    for (int w = 1; w <= 388; ++w) CJKONS.R(w) = 1.0e10f;
    int iok = 0;
    CJFDPA(iok);
    EXPECT_EQ(iok, 1);
    CJGDCC();
    CJGENC();
    jc::reset_simc();
    for (int s = 1; s <= 24; ++s) CJSECC(s);
    CJCONS.R(5) = static_cast<float>(sc.bz);
    return helix;
  }

  // The CJ tracks of the event, with their hit codes and parameters.
  static std::vector<truth::Track> cj_tracks() {
    std::vector<truth::Track> v;
    const int tm = lq(RCLINK.I(lk::kCJ), 4);
    for (int t = 1; tm > 0 && t <= IQ(tm + 1); ++t) {
      truth::Track tr;
      float par[5], cov[15];
      int ierr = 1;
      CJFPTP(t, par, cov, ierr);
      std::vector<int32_t> codes(400);
      int nh = 0;
      CJHITL(t, 400, nh, codes.data());
      for (int i = 0; i < nh; ++i) tr.hits.push_back(std::abs(codes[i]));
      tr.has_helix = ierr == 0;
      tr.h = {par[0], par[1], par[2], par[3], par[4]};
      for (int j = 0; j < 15; ++j) tr.cov[j] = cov[j];
      v.push_back(tr);
    }
    return v;
  }

  std::vector<truth::TruthHit> jc_truth() const {
    std::vector<truth::TruthHit> v;
    for (const rawsim::JcHit& h : jc_.hits()) v.push_back({10000 * h.sector + h.digit, h.particle, h.flags});
    return v;
  }

  rawsim::JcChamber jc_;
  std::unique_ptr<rawsim::CvChamber> cv_;
};

TEST_F(CtRawsim, MuonsGiveOneCjTrackEachWithTheirParameters) {
  // Azimuth, cos(theta), momentum (GeV), charge; the stiff ones run along
  // the y axis, where a fit taking every hit as measured along x fails.
  const std::vector<std::array<double, 4>> muons = {{0.4, 0.1, 5, 1},    {2.0, -0.3, 3, -1}, {3.1, 0.5, 8, 1},
                                                    {4.2, -0.6, 2, -1},  {5.5, 0.2, 4, 1},   {1.549, -0.6, 15, -1},
                                                    {4.691, 0.6, 15, 1}};
  const auto helix = event(muons, 21);
  JCSETR();
  JCSETR();
  JCBAT();
  const std::vector<truth::Track> cj = cj_tracks();
  truth::Options o;
  o.min_hits = 20;
  const truth::Summary s = truth::match(jc_truth(), cj, helix, o);
  EXPECT_EQ(s.findable, 7);
  EXPECT_EQ(s.found, 7) << out;
  EXPECT_EQ(s.fakes, 0);
  for (size_t i = 0; i < s.pulls.size(); ++i)
    for (int j = 0; j < 5; ++j) EXPECT_LT(std::fabs(s.pulls[i][j]), 5.0) << i << " " << j;

  // The central tracks, one per CJ track in its order, from the CJ hits
  // alone here, within a few errors of the helix of the CJ track's particle.
  CTSETR();
  CTBAT();
  const int lct = lq(RCLINK.I(lk::kCD), 4);
  ASSERT_GT(lct, 0) << out;
  const int cov_word[5] = {16, 18, 21, 25, 30};
  for (const truth::Match& m : s.matches) {
    SCOPED_TRACE(m.track);
    const int l = lq(lct, m.track + 1);
    ASSERT_GT(l, 0);
    EXPECT_GT(IQ(l + 3), 0) << "fit code";
    const truth::Helix& h = helix.at(m.particle);
    const double t[5] = {h.kappa, h.phi0, h.d0, h.tanl, h.z0};
    for (int j = 0; j < 5; ++j) {
      double d = Q(l + 11 + j) - t[j];
      if (j == 1) d = std::remainder(d, 2 * fortran::pi<double>);
      EXPECT_LT(std::fabs(d), 5 * std::sqrt(Q(l + cov_word[j]))) << j;
    }
  }
}

TEST_F(CtRawsim, CurvedMuonsCrossingSectorsBecomeOneTrackEach) {
  // Below 1 GeV each muon leaves the sector it starts in, to either side.
  const std::vector<std::array<double, 4>> muons = {
      {0.4, 0.1, 0.6, 1}, {1.5, -0.2, 0.7, -1}, {3.0, 0.3, 0.5, 1}, {4.4, 0.0, 0.8, -1}, {5.6, -0.4, 0.6, 1}};
  const auto helix = event(muons, 23);
  JCSETR();
  JCSETR();
  JCBAT();
  const std::vector<truth::Track> cj = cj_tracks();
  truth::Options o;
  o.min_hits = 20;
  const truth::Summary s = truth::match(jc_truth(), cj, helix, o);
  EXPECT_EQ(s.findable, 5);
  EXPECT_EQ(s.found, 5);
  EXPECT_EQ(s.clones, 0);
  EXPECT_EQ(s.fakes, 0);
  const int tm = lq(RCLINK.I(lk::kCJ), 4);
  for (const truth::Match& m : s.matches) {
    SCOPED_TRACE(m.track);
    // Merged from the pieces of two sectors at least.
    const int tl = lq(lq(tm, m.track + 1), 4);
    ASSERT_GT(tl, 0);
    EXPECT_GE(IQ(tl + 1), 2);
    const truth::Track& c = cj[static_cast<size_t>(m.track)];
    const truth::Helix& h = helix.at(m.particle);
    EXPECT_NEAR(c.h.kappa / h.kappa, 1.0, 0.05);
    EXPECT_NEAR(std::remainder(c.h.phi0 - h.phi0, 2 * fortran::pi<double>), 0, 0.02);
  }
}

// With the vertex chamber: its hits and tracks from the CV processor.
class CtRawsimCv : public CtRawsim {
 protected:
  void SetUp() override {
    CtRawsim::SetUp();
    framework::set_geant_constants();
    CVINIT();
    CVSETR();
    QOFLAG.I(qoflag::kRefresh) = 1;
    CVCALR();
    cv_ = std::make_unique<rawsim::CvChamber>(rawsim::CvCalib::defaults(), rawsim::CvConfig{});
  }
  void TearDown() override {
    QOFLAG.I(qoflag::kRefresh) = 0;
    CtRawsim::TearDown();
  }

  // Per found particle: its CT track's CV-axial quality word and the
  // particles of the axial CV hits the track carries.
  struct Carried {
    int particle = 0, track = 0;
    float quality = 0;
    std::vector<int> owners;
    std::vector<int> records;
  };
  std::vector<Carried> run(const std::vector<std::array<double, 4>>& muons, int seed) {
    const auto helix = event(muons, seed);
    JCSETR();
    JCSETR();
    CTSETR();
    JCBAT();
    CVBAT();
    CTBAT();
    const truth::Summary s = truth::match(jc_truth(), cj_tracks(), helix, {20, 0.7});
    EXPECT_EQ(s.found, static_cast<int>(muons.size())) << out;
    std::map<int, int> owner;
    for (const rawsim::CvTruthHit& h : cv_->hits()) owner[h.code] = h.particle;
    std::vector<Carried> v;
    const int lct = lq(RCLINK.I(lk::kCD), 4);
    for (const truth::Match& m : s.matches) {
      const int l = lq(lct, m.track + 1);
      if (l <= 0) continue;
      Carried c;
      c.particle = m.particle;
      c.track = m.track + 1;
      c.quality = Q(l + 46);
      std::vector<int32_t> codes(400);
      int nh = 0, ierr = 1;
      CTGETL(m.track + 1, nh, codes.data(), ierr);
      for (int i = 0; i < nh; ++i) {
        const int hn = std::abs(ct::hit_number(codes[i]));
        if (ct::hit_detector(codes[i]) != ct::kCV || hn / 10000 > 36) continue;
        int32_t word = 0;
        int e = 1;
        CVGHDI(hn, 3, word, e);
        c.owners.push_back(e == 0 && owner.count(word) ? owner[word] : 0);
        int lh = 0;
        CVGHDL(hn, lh, e);
        c.records.push_back(lh);
      }
      v.push_back(c);
    }
    return v;
  }
};

const std::vector<std::array<double, 4>> kSpread = {
    {0.4, 0.1, 5, 1}, {1.6, -0.3, 3, -1}, {2.9, 0.4, 8, 1}, {4.2, -0.5, 4, -1}, {5.4, 0.2, 12, 1}};

TEST_F(CtRawsimCv, EachTrackCarriesItsOwnCvTrack) {
  const std::vector<Carried> v = run(kSpread, 31);
  ASSERT_EQ(v.size(), kSpread.size());
  for (const Carried& c : v) {
    SCOPED_TRACE(c.particle);
    EXPECT_LE(c.quality, CTMCUT.R(ctmcut::kRmxyvj));
    EXPECT_NE(c.quality, -1.0f);
    ASSERT_GE(c.owners.size(), 6u);
    for (int p : c.owners) EXPECT_EQ(p, c.particle);
  }
}

// Tracks with CV axial hits take the multiple scattering of the layers of
// bits 1, 32, 64, 128 and 1024, not those at 13.25 and 20.25 cm (words
// 21, 29 and 27 are read by nothing else: the fit reads the others).
TEST_F(CtRawsimCv, TracksWithCvHitsTakeTheInnerLayersOnly) {
  auto d0_variances = [&] {
    run(kSpread, 31);
    std::vector<float> v;
    const int lct = lq(RCLINK.I(lk::kCD), 4);
    for (int k = 1; k <= IQ(lct + 1); ++k) {
      const int l = lq(lct, k);
      if (IQ(l + 5) % 100 > 0) v.push_back(Q(l + 21));
    }
    return v;
  };
  const std::vector<float> all = d0_variances();
  ASSERT_EQ(all.size(), kSpread.size());
  struct Case {
    int word;
    bool in;
  } const cases[] = {{21, true}, {29, true}, {27, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.word);
    const float x0 = CTOCR.R(c.word);
    CTOCR.R(c.word) = 0;
    const std::vector<float> v = d0_variances();
    CTOCR.R(c.word) = x0;
    ASSERT_EQ(v.size(), all.size());
    for (size_t i = 0; i < v.size(); ++i) {
      if (c.in) EXPECT_LT(v[i], 0.999f * all[i]) << i;
      else EXPECT_EQ(v[i], all[i]) << i;
    }
  }
}

TEST_F(CtRawsimCv, WithoutCvTrackMatchesTheTracksTakeTheirOwnSingleHits) {
  // No CV track can pass: every track is given the free hits along it.
  CTMCUT.R(ctmcut::kRmxyvj) = -1.0e6f;
  const std::vector<Carried> v = run(kSpread, 31);
  ASSERT_EQ(v.size(), kSpread.size());
  // The CJ tracks' d0 errors are smaller than their residuals, so a track
  // whose hits lie several of its errors away may find none; those that
  // find hits have four to one per layer, all their own, none shared.
  std::set<int> records;
  int given = 0;
  for (const Carried& c : v) {
    SCOPED_TRACE(c.particle);
    if (c.owners.empty()) continue;
    ++given;
    EXPECT_EQ(c.quality, -1.0f);
    EXPECT_GE(c.owners.size(), 4u);
    EXPECT_LE(c.owners.size(), 12u);
    for (int p : c.owners) EXPECT_EQ(p, c.particle);
    for (int r : c.records) EXPECT_TRUE(records.insert(r).second) << "a hit on two tracks";
  }
  EXPECT_GE(given, 4);
}

// The CJ tracks offered single CV hits: D0 variance at most EXMJVA, CJ fit
// quality at most CHIMCJ, first point within RADVJ + GAPJV of the axis. Each
// cut set just above and just below the value of a track that got hits.
// The CV hits of a track placed for its direction: twenty at most.
TEST_F(CtRawsimCv, CvHitsPlacedForTheTrackDirectionTwentyAtMost) {
  const std::vector<Carried> v = run(kSpread, 31);
  ASSERT_FALSE(v.empty());
  std::vector<int32_t> codes(400);
  int nh = 0, ierr = 1;
  CTGETL(v[0].track, nh, codes.data(), ierr);
  ASSERT_EQ(ierr, 0);
  ASSERT_EQ(ct::hit_detector(codes[0]), ct::kCV);
  float par[5], cov[15];
  CJFPTP(v[0].track, par, cov, ierr);
  for (int n : {20, 21}) {
    SCOPED_TRACE(n);
    out.clear();
    const std::vector<int32_t> same(n, codes[0]);
    std::vector<float> xyz(3 * n);
    int ok = -1;
    CTUPVH(n, same.data(), par, xyz.data(), ok);
    EXPECT_EQ(ok, n <= 20 ? 1 : 0);
    EXPECT_EQ(printed(" Too many points, ITYPE, NHIT =      1    21"), n > 20);
  }
}

// A track through the last axial CV sector counts its hits there as axial.
TEST_F(CtRawsimCv, HitsOfTheLastAxialSectorAreAxial) {
  const std::vector<Carried> v = run({{6.2, 0.1, 5, 1}, {2.0, 0.2, 5, -1}}, 33);
  ASSERT_EQ(v.size(), 2u);
  for (const Carried& c : v) {
    SCOPED_TRACE(c.particle);
    const int l = lq(lq(RCLINK.I(lk::kCD), 4), c.track);
    EXPECT_GE(IQ(l + 5) % 100, 6);
    EXPECT_EQ(static_cast<int>(c.owners.size()), IQ(l + 5) % 100);
  }
}

TEST_F(CtRawsimCv, TracksOfferedSingleHitsPassTheirCuts) {
  CTMCUT.R(ctmcut::kRmxyvj) = -1.0e6f;
  auto given = [&](int particle) {
    for (const Carried& c : run(kSpread, 31))
      if (c.particle == particle) return c.quality == -1.0f;
    return false;
  };
  const std::vector<Carried> base = run(kSpread, 31);
  int tested = 0;
  for (const Carried& c : base) {
    if (c.quality != -1.0f) continue;
    SCOPED_TRACE(c.particle);
    float par[5], cov[15];
    int ierr = 1;
    CJFPTP(c.track, par, cov, ierr);
    ASSERT_EQ(ierr, 0);
    const int tk = lq(lq(RCLINK.I(lk::kCJ), 4), c.track), end = lq(tk, 2);
    const float radius = std::hypot(Q(end + 3), Q(end + 4));
    const std::pair<int, float> cuts[] = {{2, cov[5]}, {5, Q(tk + 31)}, {4, radius - CTMCUT.R(ctmcut::kRadvj)}};
    for (const auto& [word, value] : cuts) {
      SCOPED_TRACE(testing::Message() << "CTVADD word " << word << " at " << value);
      ASSERT_GT(value, 0.0f);
      const float kept = CTVADP.R(word);
      CTVADP.R(word) = value * 1.001f;
      EXPECT_TRUE(given(c.particle));
      CTVADP.R(word) = value * 0.999f;
      EXPECT_FALSE(given(c.particle));
      CTVADP.R(word) = kept;
    }
    if (++tested == 2) break;
  }
  EXPECT_EQ(tested, 2);
}

TEST_F(CtRawsimCv, AnUnmatchedTrackTakesItsOwnHitsOnTheWiresOfAMatchedNeighbour) {
  // Two 2 GeV muons of opposite charge 3 mm apart in one CV cell: every
  // axial wire carries a hit of each. The first keeps its CV track; the
  // second is made to have found none. The single-hit step skips only the
  // hits the matched CV track uses, so the second is given its own hits on
  // the same wires, and none of the first's.
  const auto helix = event({{0.40, 0.2, 2.0, 1}, {0.43, 0.2, 2.0, -1}}, 37);
  JCSETR();
  JCSETR();
  CTSETR();
  JCBAT();
  CVBAT();
  std::map<int, int> owner;
  for (const rawsim::CvTruthHit& h : cv_->hits()) owner[h.code] = h.particle;
  const truth::Summary s = truth::match(jc_truth(), cj_tracks(), helix, {20, 0.7});
  ASSERT_EQ(s.found, 2) << out;
  const int ix = ixstor();
  MZLINT(ix, "/CTLINK/", CTLINK.I(1), CTLINK.I(ct::kLCTXE), CTLINK.I(1));
  MZLINT(ix, "/CTLTMP/", CTLTMP.I(1), CTLTMP.I(ct::kCOUT), CTLTMP.I(1));
  CTMSET();
  CTMJV();
  const int lml = CTLTMP.I(ct::kJVML);
  std::map<int, int> track_of;  // particle -> CJ track
  for (const truth::Match& m : s.matches) track_of[m.particle] = m.track + 1;
  for (int t : {track_of[1], track_of[2]}) ASSERT_GT(lq(lml, t), 0) << "no CV track for CJ track " << t << out;
  const int loser = track_of[2];
  MZDROP(ix, LQ(lml - loser), "L");
  CTVADD();
  const int lcv = CTLTMP.I(ct::kCTCV);
  ASSERT_GT(lcv, 0);
  ASSERT_EQ(IQ(lcv + 1), 1) << out;
  const int lvh = lq(lcv, 1), k = IQ(lcv + 2);
  ASSERT_GT(lvh, 0);
  EXPECT_EQ(IQ(lq(lml, loser) + 1), 1);
  EXPECT_GE(k, 6);
  for (int i = 0; i < k; ++i) {
    int32_t word = 0;
    int e = 1;
    CVGHDI(ct::hit_number(IQ(lvh + 1 + i)), 3, word, e);
    ASSERT_EQ(e, 0);
    EXPECT_EQ(owner[word], 2) << word;
  }
}

TEST_F(CtRawsimCv, SharedCvHitGetsTheSecondHitDriftOfItsNearestNeighbour) {
  // Two 1 GeV muons of opposite charge from one direction: a few tenths of a
  // centimetre apart in the vertex chamber, the later one a second hit on
  // the wires they share.
  event({{1.0, 0.1, 1.0, 1}, {1.0, 0.3, 1.0, -1}, {3.5, 0.0, 5.0, 1}}, 31);
  JCSETR();
  JCSETR();
  CTSETR();
  JCBAT();
  CVBAT();
  const int ix = GCBANK.I(gcbank::IXSTOR);
  MZLINT(ix, "/CTLINK/", CTLINK.I(1), CTLINK.I(ct::kLCTXE), CTLINK.I(1));
  MZLINT(ix, "/CTLTMP/", CTLTMP.I(1), CTLTMP.I(ct::kCOUT), CTLTMP.I(1));
  CTMSET();
  CTMJV();
  // A second hit on its wire of one of the CV tracks, and its wire.
  std::vector<int32_t> list(100);
  int32_t h = 0, word = 0;
  float d = 0;
  for (int t = 1; t <= 3 && h == 0; ++t) {
    int n = 0;
    CVHITL(1000 + t, n, list.data());
    for (int i = 0; i < n && h == 0; ++i) {
      int e = 1;
      CVGHDI(list[i], 3, word, e);
      CVGHDR(list[i], 22, d, e);
      if (word % 100 == 2) h = list[i];
    }
  }
  ASSERT_NE(h, 0);
  const int sector = word / 10000, wire = (word / 100) % 100;
  ASSERT_LE(sector, 36);
  // The wire's radius and anode plane from the calibration (axial: one
  // value at both ends), and the chamber's shifts and rotation.
  const int lct = lq(RCLINK.I(lk::kDAC), 1);
  const int lg1 = lq(lct, 1), lg3 = lq(lct, 3), lg5 = lq(lct, 5);
  ASSERT_GT(lg1, 0);
  ASSERT_GT(lg3, 0);
  ASSERT_GT(lg5, 0);
  const float r = Q(lg1 + 2 + 2 * (wire - 1) + 1), wphi = Q(lg3 + 2 + 2 * (sector - 1) + 1);
  ASSERT_GT(d, 0.01f);
  // Tracks 2 and 3 made to run through the wire's plane at the wire.
  for (int k : {2, 3}) {
    const int lmp = lq(CTLTMP.I(ct::kTMPR), k);
    const float radial[5] = {1e-7f, wphi, 0, 0, 0};
    std::copy(radial, radial + 5, &Q(lmp + 1));
  }
  const int32_t code = ct::hit_code(h, ct::kCV);
  // One neighbour inside the drift distance leaves the hit alone; with two
  // the vertex chamber's second-hit correction is asked for, which the
  // simulation's calibration refuses here: the failure code of the hit, and
  // the hit as it was. The crossings are seen from the chamber's centre in
  // its own frame: a shift across the wire plane or a rotation by a little
  // more than the drift distance takes both out of the cell's reach; a
  // calibration group of unknown type refuses the hit.
  const float dphi = 2 * d / r;
  struct Case {
    std::vector<int> neighbours;
    float x0, y0, rot;
    int group, type;
    int status;
  } const cases[] = {
      {{2}, 0, 0, 0, 0, 0, 0},
      {{2, 3}, 0, 0, 0, 0, 0, -100000},
      {{2, 3}, 0, 0, 0.45f * dphi, 0, 0, -100000},
      {{2, 3}, 0, 0, 0.55f * dphi, 0, 0, 0},
      {{2, 3}, 0, 0, -0.55f * dphi, 0, 0, 0},
      {{2, 3}, -2 * d * -std::sin(wphi), -2 * d * std::cos(wphi), 0, 0, 0, 0},
      {{2, 3}, 2 * d * -std::sin(wphi), 2 * d * std::cos(wphi), dphi, 0, 0, -100000},
      {{2, 3}, 0, 0, 0, 5, 6, -100},
      {{2, 3}, 0, 0, 0, 5, 5, -100000},
      {{2, 3}, 0, 0, 0, 1, 0, -100},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.neighbours.size() << " " << c.x0 << " " << c.y0 << " " << c.rot << " group "
                                    << c.group);
    CTJMAP.clear();
    CTCV2H.clear();
    CTJMAP.I(1) = static_cast<int>(c.neighbours.size());
    for (size_t m = 0; m < c.neighbours.size(); ++m) CTJMAP.I(1 + 200 * static_cast<int>(m + 1)) = c.neighbours[m];
    Q(lg5 + 3) = c.x0, Q(lg5 + 4) = c.y0, Q(lg5 + 6) = c.rot;
    const int lg = c.group > 0 ? lq(lct, c.group) : 0, type = lg > 0 ? IQ(lg + 1) : 0;
    if (lg > 0) IQ(lg + 1) = c.type;
    float xyz[3] = {-999, -999, -999};
    int status = -99;
    out.clear();
    CTCV2T(1, 1, &code, xyz, status);
    if (lg > 0) IQ(lg + 1) = type;
    Q(lg5 + 3) = 0, Q(lg5 + 4) = 0, Q(lg5 + 6) = 0;
    EXPECT_EQ(status, c.status);
    EXPECT_EQ(xyz[0], -999.0f);
    EXPECT_EQ(CTCV2H.I(wire), 0);
    float dnow = 0;
    int e = 1;
    CVGHDR(h, 22, dnow, e);
    EXPECT_EQ(dnow, d);
    EXPECT_EQ(out.find("CV2HDR") != std::string::npos, c.status == -100000) << out;
  }
  int status = 0;
  CTCV2T(250, 1, &code, nullptr, status);
  EXPECT_EQ(status, -3);
}

}  // namespace
