// Simulated muons through the CJ pattern recognition: every muon found
// once, and the track errors against the scatter of the parameters about
// the particles' helices (pulls), for the Karimaki and the Billoir fit.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

#include "fortran/intrinsics.hpp"
#include "framework/blocks.hpp"
#include "framework/framework.hpp"
#include "mathlib/mathlib.hpp"
#include "testing/banks.hpp"
#include "testing/jc_sim.hpp"
#include "testing/job_fixture.hpp"
#include "tools/rawsim/match.hpp"
#include "tools/rawsim/rawsim.hpp"
#include "tracking/jet/cj/cj.hpp"
#include "tracking/jet/cj/cj_sector.hpp"
#include "tracking/jet/jc/banks.hpp"
#include "tracking/jet/jc/jc.hpp"
#include "zebra/zebra.hpp"

namespace {

using xtavo_test::book;

namespace truth = rawsim::truth;

int lq(int l, int k) { return l > 0 && k >= 1 && IQ(l - 2) >= k ? LQ(l - k) : 0; }

// Half the length of the central 68 % of the values.
double core(std::vector<double> v) {
  if (v.size() < 2) return 0;
  std::sort(v.begin(), v.end());
  const auto at = [&v](double q) { return v[static_cast<size_t>(q * static_cast<double>(v.size() - 1))]; };
  return (at(0.84) - at(0.16)) / 2;
}

struct Pulls {
  int findable = 0, found = 0, fakes = 0, clones = 0;
  std::array<std::vector<double>, 5> pull;
};

class CjRawsim : public xtavo_test::JobTest {
 protected:
  CjRawsim() : JobTest(xtavo_test::Start::Framework, "XTAVO_SHOW_CJ") {}

  void SetUp() override {
    JobTest::SetUp();
    for (int s = 1; s <= 6; ++s) RECNTL.I(s) = 1 << 30;
    xtavo_test::reset_jet_chamber();
  }
  void TearDown() override {
    CJLBKS.I(1) = 0;
    CJLTRK.I(1) = 0;
    xtavo_test::drop_jet_chamber_constants();
    // The run statistics CJRUNS booked below CDS go with the job.
    if (const int cds = RCLINK.I(lk::kCDS); cds > 0 && LQ(cds - 2) > 0) MZDROP(GCBANK.I(gcbank::IXSTOR), LQ(cds - 2), "L");
    RCLINK.I(97) = 0;
    JobTest::TearDown();
  }

  // Events of muons from the origin without scattering, |cos theta| below
  // 0.3, 2 to 10 GeV, through the jet chamber and CJ with the given final
  // fit type; the pulls of the found tracks.
  Pulls run(const rawsim::JcConfig& cfg, int fit_type, int nevents, int nmuons) {
    rawsim::JcChamber jc(cfg);
    rawsim::SwimConfig sc;
    sc.scatter = false;
    sc.zmax = 210;
    Pulls p;
    RMARIN(8123, 0, 0);
    for (int e = 0; e < nevents; ++e) {
      xtavo_test::new_sim_event();
      std::vector<rawsim::Trajectory> tracks;
      std::map<int, truth::Helix> helix;
      for (int k = 1; k <= nmuons; ++k) {
        float r[4];
        RANMAR(r, 4);
        const double phi = 2 * fortran::pi<double> * r[0], c = 0.6 * r[1] - 0.3, mom = 2 + 8 * r[2];
        const double q = r[3] < 0.5 ? 1 : -1, s = std::sqrt(1 - c * c);
        const rawsim::Vec3 pv{mom * s * std::cos(phi), mom * s * std::sin(phi), mom * c};
        rawsim::Trajectory t = rawsim::swim_one({0, 0, 0}, pv, q, 1e30, sc);
        t.particle = k;
        tracks.push_back(t);
        helix[k] = truth::helix_of({0, 0, 0}, pv, q, sc.bz);
      }
      rawsim::Counters n;
      jc.simulate(tracks, n);
      jc.book(RCLINK.I(lk::kDA), 0);
      if (e == 0) {
        jc.book_constants();
        for (int w = 1; w <= 388; ++w) CJKONS.R(w) = 1.0e10f;
        int iok = 0;
        CJFDPA(iok);
        EXPECT_EQ(iok, 1);
        CJGDCC();
        CJGENC();
        jc::reset_simc();
        for (int s = 1; s <= 24; ++s) CJSECC(s);
        CJCONS.R(5) = static_cast<float>(sc.bz);
        JCSETR();
        JCSETR();
      }
      CJCNTL.I(cjcntl::kFitFinal) = fit_type;
      JCBAT();

      std::vector<truth::Track> cj;
      const int tm = lq(RCLINK.I(lk::kCJ), 4);
      for (int t = 1; tm > 0 && t <= IQ(tm + 1); ++t) {
        truth::Track tr;
        float par[5], cov[15];
        int ierr = 1, nh = 0;
        CJFPTP(t, par, cov, ierr);
        std::vector<int32_t> codes(400);
        CJHITL(t, 400, nh, codes.data());
        for (int i = 0; i < nh; ++i) tr.hits.push_back(std::abs(codes[i]));
        tr.has_helix = ierr == 0;
        tr.h = {par[0], par[1], par[2], par[3], par[4]};
        for (int j = 0; j < 15; ++j) tr.cov[j] = cov[j];
        cj.push_back(tr);
      }
      std::vector<truth::TruthHit> hits;
      for (const rawsim::JcHit& h : jc.hits()) hits.push_back({10000 * h.sector + h.digit, h.particle, h.flags});
      truth::Options o;
      o.min_hits = 20;
      const truth::Summary s = truth::match(hits, cj, helix, o);
      p.findable += s.findable, p.found += s.found, p.fakes += s.fakes, p.clones += s.clones;
      const int diag[5] = {0, 2, 5, 9, 14};
      for (const truth::Match& m : s.matches) {
        if (m.fake || m.clone) continue;
        const truth::Helix& h = helix.at(m.particle);
        const truth::Track& c = cj[static_cast<size_t>(m.track)];
        const double a[5] = {c.h.kappa, c.h.phi0, c.h.d0, c.h.tanl, c.h.z0};
        const double t[5] = {h.kappa, h.phi0, h.d0, h.tanl, h.z0};
        for (int j = 0; j < 5; ++j) {
          double d = a[j] - t[j];
          if (j == 1) d = std::remainder(d, 2 * fortran::pi<double>);
          const double v = c.cov[static_cast<size_t>(diag[j])];
          EXPECT_GT(v, 0) << j;
          if (v > 0) p.pull[static_cast<size_t>(j)].push_back(d / std::sqrt(v));
        }
      }
    }
    return p;
  }
};

// The simulation's smearing at the resolutions the hit errors take for
// these tracks: 0.01 cm in the drift coordinate times the factors of the
// drift distance and the crossing angle (about 1.15), and each digit's
// charge-division z at the chamber's resolution for its charge and z, which
// the hit errors take from the same charge.
rawsim::JcConfig matched() {
  rawsim::JcConfig c;
  c.sigma_d = 0.0115;
  c.sigma_z = 0;
  return c;
}

TEST_F(CjRawsim, KarimakiFitErrorsDescribeTheScatterOfAllParameters) {
  const Pulls p = run(matched(), 1, 8, 10);
  EXPECT_EQ(p.found, p.findable);
  EXPECT_EQ(p.fakes, 0);
  EXPECT_EQ(p.clones, 0);
  ASSERT_GE(p.pull[0].size(), 70u);
  static const char* const kNames[5] = {"kappa", "phi0", "d0", "tanl", "z0"};
  for (int j = 0; j < 5; ++j) EXPECT_NEAR(core(p.pull[static_cast<size_t>(j)]), 1.0, 0.2) << kNames[j];
}

// The simulated chamber's resolution in the drift coordinate is the one
// the points carry: 100 um times the drift-distance and track-angle factors.
TEST(CjResolution, SimulationAndPointsAgree) {
  for (double d : {0.0, 0.05, 0.4, 1.0, 2.9, 3.1, 6.0, -1.5})
    for (double psi : {-1.2, -0.3, -0.25, 0.0, 0.2, 0.349, 0.6, 1.5, 3.0}) {
      float dd = static_cast<float>(d), pp = static_cast<float>(psi);
      const double want = 0.01 * CJRFIF(dd) * CJLOPH(pp);
      EXPECT_NEAR(rawsim::JcGeometry::resolution_d(d, psi), want, 1e-6 * want) << d << " " << psi;
    }
}

TEST_F(CjRawsim, BilloirFitErrorsHoldTheScatterAndAddTheChamberGas) {
  // The fit adds the scattering in the chamber gas, which the simulation
  // leaves out: the r-phi errors are larger than the scatter, never smaller.
  const Pulls p = run(matched(), 2, 8, 10);
  EXPECT_EQ(p.found, p.findable);
  EXPECT_EQ(p.fakes, 0);
  ASSERT_GE(p.pull[0].size(), 70u);
  for (int j = 0; j < 3; ++j) {
    const double w = core(p.pull[static_cast<size_t>(j)]);
    EXPECT_LT(w, 1.2) << j;
    EXPECT_GT(w, 0.2) << j;
  }
  for (int j = 3; j < 5; ++j) EXPECT_NEAR(core(p.pull[static_cast<size_t>(j)]), 1.0, 0.2) << j;
}

}  // namespace
