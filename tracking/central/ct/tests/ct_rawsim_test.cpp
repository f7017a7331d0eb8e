// Simulated muons through the jet chamber: digits from the raw-level
// simulation, the CJ pattern recognition and the central tracks, each
// track against the helix of its particle.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

#include "framework/blocks.hpp"
#include "framework/framework.hpp"
#include "mathlib/mathlib.hpp"
#include "testing/job_fixture.hpp"
#include "tools/rawsim/match.hpp"
#include "tools/rawsim/rawsim.hpp"
#include "tracking/central/ct/ct.hpp"
#include "tracking/jet/cj.hpp"
#include "tracking/jet/detail/jc.hpp"
#include "tracking/jet/jet.hpp"
#include "zebra/zebra.hpp"

namespace {

namespace truth = rawsim::truth;

int lq(int l, int k) { return l > 0 && k >= 1 && IQ(l - 2) >= k ? LQ(l - k) : 0; }

class CtRawsim : public xtavo_test::JobTest {
 protected:
  CtRawsim() : JobTest(xtavo_test::Start::Framework, "XTAVO_SHOW_CT") {}

  void SetUp() override {
    JobTest::SetUp();
    for (int s = 1; s <= 6; ++s) RECNTL.I(s) = 1 << 30;
    // The jet chamber's and CT's job defaults again (other tests change them).
    CJLBKS.I(1) = 0;
    CJLTRK.I(1) = 0;
    jc::reset_setr();
    jc::reset_bat();
    JCINIT();
    CTINIT();
    ct::reset_state();
    CTLINK.clear();
    CTLTMP.clear();
    CRO.I(cro::kExperiment) = samples::kExperiment;
    CRO.I(cro::kRun) = 1;
    for (int w = 1; w <= 448; ++w) CALKCJ.I(w) = 0, CALOCJ.I(w) = 0;
  }
  void TearDown() override {
    CJLBKS.I(1) = 0;
    CJLTRK.I(1) = 0;
    JobTest::TearDown();
  }

  static int book(int sup, int jb, const char* name, int nl, int nd) {
    int32_t s = sup, l = 0;
    MZBOOK(QVBANK.I(1), l, s, jb, name, nl, nl, nd, 2, 0);
    return l;
  }

  // One event of the given muons from the origin, through the jet chamber,
  // its digits expanded; the true helices by particle.
  std::map<int, truth::Helix> event(const std::vector<std::array<double, 4>>& muons, int seed) {
    xtavo_test::new_event();
    const int rev = RCLINK.I(lk::kREV);
    IQ(rev + 2) = samples::kExperiment;
    IQ(rev + 3) = 1;
    const int ex = book(rev, -1, "EX  ", 2, 1);
    IQ(book(ex, -2, "MC  ", 4, 7) + 7) = rawsim::kSimVersion;
    RCLINK.I(lk::kDA) = book(RCLINK.I(lk::kREV), -3, "DA  ", 24, 40);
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
      if (j == 1) d = std::remainder(d, 2 * rawsim::kPi);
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
    EXPECT_NEAR(std::remainder(c.h.phi0 - h.phi0, 2 * rawsim::kPi), 0, 0.02);
  }
}

}  // namespace
