// The drift velocity update: a velocity change put into the simulated
// chamber is found back from tracks that cross a cathode plane, track by
// track as the cell geometry predicts, and after a few rounds through the
// card file in full; unit 25 is switched on exactly for the events used;
// the track refusals and the weighting of the sectors.
#include <cmath>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "fortran/intrinsics.hpp"
#include "framework/services.hpp"
#include "testing/scratch.hpp"
#include "tools/rawsim/rawsim.hpp"
#include "tracking/cv/cvcal.hpp"
#include "tracking/cv/detail/cvutil.hpp"
#include "tracking/cv/tests/cv_fixture.hpp"

namespace {

using zebra::bank::link;
using zebra::bank::live;

constexpr double kAmin = 3, kAspan = 4;
// Half the azimuth of a sector.
const double kCos2 = std::pow(std::cos(fortran::pi<double> / 36), 2);
constexpr float kV = 0.00395f;  // the simulated velocity
// With no change the new velocity comes out higher by 3.4e-4 +- 0.4e-4
// (twenty samples of 600 events; -0.5e-4 without smearing, about +0.9e-4
// with the sides taken from the sectors): the second pass takes a hit's side
// from its measured position, so hits next to the plane that their
// smearing drew across it are counted with the other half, which widens
// the gap. The rounds converge on the velocity raised by as much.
constexpr double kBias = 3.4e-4;

std::vector<std::pair<int, int>> gSel;
void record_sel(int lun, int flag) { gSel.push_back({lun, flag}); }

class CvVelocity : public cvtest::CvTest {
 protected:
  void SetUp() override {
    CvTest::SetUp();
    cv::reset_updates();
    RCHTOP[24] = "    ";  // no database writes unless a test asks
    card(cvf::CVCAUP, {"UVEL"});
    saved_ = services.RIOSEL;
    services.RIOSEL = record_sel;
    gSel.clear();
  }
  void TearDown() override {
    services.RIOSEL = saved_;
    CvTest::TearDown();
  }
  int lds() const { return link(RCLINK.I(lk::kDAS), 1); }
  int cvuv() const { return link(CVLINK.I(cvl::LCVUT), 3); }
  // Linear drift in the simulation with velocity v, and in the job with v0.
  void linear_drift(rawsim::CvCalib& cal, float v, float v0) {
    cal.g[13].type = 5;
    cal.g[13].np = 1;
    cal.g[13].v = {v, v};
    replace_group(13, 5, 1, {v0, v0});
  }
  // Straight tracks crossing the cathode plane between two axial sectors
  // at mid radius under a few degrees; `each` runs after every event's
  // update, with the event's tracks in place.
  std::vector<int> events(const rawsim::CvCalib& cal, int n, unsigned seed, rawsim::CvConfig cfg = {},
                          const std::function<void()>& each = {}) {
    rawsim::CvChamber cv(cal, cfg);
    const rawsim::SwimConfig sc = cvtest::chamber_swim();
    std::mt19937 rng(seed);
    std::uniform_real_distribution<double> u(0, 1);
    std::vector<int> used;
    for (int e = 0; e < n; ++e) {
      std::vector<rawsim::Trajectory> tr;
      {
        const int sect = 1 + static_cast<int>(36 * u(rng)) % 36;
        const double fc = 10.0 * sect * fortran::pi<double> / 180, rc = 12.5 + 1.5 * u(rng);
        const double a = fc + (u(rng) < 0.5 ? -1 : 1) * (kAmin + kAspan * u(rng)) * fortran::pi<double> / 180, c = 0.6 * u(rng) - 0.3;
        const rawsim::Vec3 dir{std::cos(a), std::sin(a), 0};
        const rawsim::Vec3 x0{rc * std::cos(fc) - 9 * dir.x, rc * std::sin(fc) - 9 * dir.y, 0};
        const double st = std::sqrt(1 - c * c);
        tr.push_back(rawsim::swim_one(x0, {5 * st * dir.x, 5 * st * dir.y, 5 * c}, 1, 1e30, sc));
        tr.back().particle = 1;
      }
      rawsim::Counters cnt;
      cv.simulate(tr, cnt);
      chain(cv.cvra_words(), kPatr);
      const double before = total();
      gSel.clear();
      CVCAUP();
      EXPECT_EQ(kill_code(), 0);
      const bool on = !gSel.empty() && gSel.back() == std::make_pair(25, 1);
      EXPECT_EQ(on, total() > before) << e;
      EXPECT_EQ(gSel.front(), std::make_pair(25, 0));
      if (on) used.push_back(e);
      if (each) each();
    }
    return used;
  }
  double total() const {
    double n = 0;
    for (int s = 1; s <= 36; ++s) n += Q(link(cvuv(), s) + 1);
    return n;
  }
  // The statistical error of the new axial velocity from the sums: the
  // scatter of the tracks about their sector means, over all used tracks.
  double average_error(float vold, float conv = 1) const {
    double ss = 0, dof = 0, n = 0;
    for (int s = 1; s <= 36; ++s) {
      const int lv = link(cvuv(), s);
      const double k = Q(lv + 1);
      if (k < 3) continue;
      ss += Q(lv + 3) - Q(lv + 2) * Q(lv + 2) / k, dof += k - 1, n += k;
    }
    return n > 0 ? vold * conv * std::sqrt(ss / dof / n) : 0;
  }
  // The new axial velocity of the job's end, 0 when none was booked.
  double new_velocity() {
    out.clear();
    CVFVEL();
    const int l13 = link(lds(), 13);
    return l13 > 0 ? Q(l13 + 3) : 0;
  }
  void (*saved_)(int, int) = nullptr;
};

TEST_F(CvVelocity, CathodeCrossersFindTheVelocity) {
  reals(cvf::CVUVEL, {1, 1, 1, 1, 4});
  job();
  rawsim::CvCalib cal = rawsim::CvCalib::defaults().without_track_angle();
  const float v0 = kV, v = kV * 1.015f;
  linear_drift(cal, v, v0);
  CVICAU();
  ASSERT_TRUE(live(cvuv()));
  const std::vector<int> used = events(cal, 150, 17);
  EXPECT_GT(used.size(), 60u);
  out.clear();
  CVFVEL();
  const int l13 = link(lds(), 13);
  ASSERT_GT(l13, 0) << out;
  EXPECT_EQ(IQ(l13 + 1), 5);
  EXPECT_EQ(IQ(l13 + 2), 1);
  const double err = average_error(v0) / (v - v0);
  // One round finds 0.91 of a 1.5 % change (0.909 +- 0.011 over twelve
  // samples of 300 events): 1/(1 + 0.015) as the deviation is taken against
  // the true cell width, cos^2 of the half sector angle and the lever arms
  // of the two halves 0.985, and the chi-square cut and the track fit's
  // hit rejection, which take the tracks and hits with the larger kink.
  const double found = (Q(l13 + 3) - v0) / (v - v0);
  EXPECT_NEAR(found, 0.909, 3 * err + 0.011) << "error " << err;
  EXPECT_LT(err, 0.03);
  EXPECT_FLOAT_EQ(Q(l13 + 4), Q(l13 + 3));  // the stereo velocity scaled alike
  EXPECT_TRUE(printed(" Process type         : Cathode crossers"));
}

// Without smearing, each track's deviation is what the compressed cells
// give: drift distances too short by v0/v pull the two halves towards
// their anode planes, which meet the cathode plane at the beam line, so
// the halves open like scissors. The common-slope fit measures their gap
// at u* = wA uB + wB uA (u the coordinate along the plane, uA and uB the
// halves' mean positions, wA and wB their shares of the sum of squares),
// the method divides by the half width at the crossing radius RAD:
// V = (1 - v0/v) cos^2(5 deg) u* / RAD.
TEST_F(CvVelocity, EachTrackFollowsTheCellGeometry) {
  reals(cvf::CVUVEL, {0, 1, 1, 1, 4});
  for (double change : {0.015, 0.005, 0.0, -0.015}) {
    SCOPED_TRACE(change);
    job();
    cv::reset_updates();
    rawsim::CvCalib cal = rawsim::CvCalib::defaults().without_track_angle();
    const float v0 = static_cast<float>(kV / (1 + change));
    linear_drift(cal, kV, v0);
    CVICAU();
    const double expect = 1 - static_cast<double>(v0) / kV;
    int used = 0, crossed = 0;
    double sum = 0;
    auto each = [&] {
      const int ltt = link(lcv(), 2), la = live(ltt) ? link(ltt, 2) : 0;
      for (int j = 1; live(la) && j <= IQ(ltt + 2) && j <= zebra::bank::nl(la); ++j) {
        const int lt = CVLINK.I(cvl::LCVTS) = LQ(la - j);
        if (!live(lt) || IQ(lt + 2) != 10) continue;
        int ok = 0, isect = 0, ierr = -1;
        float vt = 0;
        CVTCUT(&CVVCOM.R(1), &CVVCOM.I(69), &CVVCOM.R(35), ok);
        if (ok) CVUVFT(isect, vt, ierr);
        if (ierr != 0) continue;
        const int lth = link(lt, 1), high = isect % 36 + 1;
        const double p8 = (high - 1) * fortran::pi<double> / 18;
        std::vector<double> us[2];
        int misplaced = 0;
        for (int k = 1; k <= IQ(lt + 4); ++k) {
          const int lh = LQ(lth - k);
          const double x = Q(lh + 6), y = Q(lh + 7);
          const int side = y * std::cos(p8) - x * std::sin(p8) < 0 ? 0 : 1;
          us[side].push_back(x * std::cos(p8) + y * std::sin(p8));
          if ((IQ(lh + 3) / 10000 == high) != (side == 1)) ++misplaced;
        }
        double m[2] = {}, q[2] = {};
        for (int k = 0; k < 2; ++k) {
          for (double x : us[k]) m[k] += x / static_cast<double>(us[k].size());
          for (double x : us[k]) q[k] += (x - m[k]) * (x - m[k]);
        }
        const double ustar = (q[0] * m[1] + q[1] * m[0]) / (q[0] + q[1]);
        // The crossing radius as the method takes it: u = c(side) + d w
        // with one slope, RAD = (c0 + c1) / 2.
        double mw[2] = {}, suw = 0, sww = 0;
        for (int pass = 0; pass < 2; ++pass)
          for (int k = 1; k <= IQ(lt + 4); ++k) {
            const int lh = LQ(lth - k);
            const double x = Q(lh + 6), y = Q(lh + 7);
            const double uk = x * std::cos(p8) + y * std::sin(p8), wk = y * std::cos(p8) - x * std::sin(p8);
            const int side = wk < 0 ? 0 : 1;
            if (pass == 0) {
              mw[side] += wk / static_cast<double>(us[side].size());
            } else {
              suw += (uk - m[side]) * (wk - mw[side]);
              sww += (wk - mw[side]) * (wk - mw[side]);
            }
          }
        const double rad = (m[0] + m[1]) / 2 - suw / sww * (mw[0] + mw[1]) / 2;
        const double pred = expect * kCos2 * ustar / rad;
        ++used;
        if (misplaced) {
          // A hit drawn across the plane by too long a distance is counted
          // with the other half: the gap is measured short.
          ++crossed;
          EXPECT_LT(std::fabs(vt), 0.8 * std::fabs(pred));
          continue;
        }
        EXPECT_NEAR(vt, pred, 0.05 * std::fabs(expect) + 1.5e-3);
        sum += vt - pred;
      }
    };
    rawsim::CvConfig cfg;
    cfg.smear = false;
    cfg.efficiency = 1;
    events(cal, 80, 5, cfg, each);
    EXPECT_GT(used, 30);
    // Only too long distances, from a job velocity above the simulated
    // one, draw hits across the plane.
    if (change >= 0) {
      EXPECT_EQ(crossed, 0);
    } else {
      EXPECT_GT(crossed, 5);
    }
    EXPECT_NEAR(sum / (used - crossed), 0, 3e-4);
  }
}

// With no change, the new velocity scatters over independent samples as
// the error from the spread of the tracks says.
TEST_F(CvVelocity, TheAverageScattersAsItsError) {
  reals(cvf::CVUVEL, {0, 1, 1, 1, 4});
  std::vector<double> pulls;
  for (unsigned sample = 1; sample <= 8; ++sample) {
    job();
    cv::reset_updates();
    rawsim::CvCalib cal = rawsim::CvCalib::defaults().without_track_angle();
    linear_drift(cal, kV, kV);
    CVICAU();
    RMARIN(cvtest::kRanmarDefaultSeed + static_cast<int>(sample), 0, 0);
    events(cal, 150, 100 + sample);
    const double err = average_error(kV), va = new_velocity();
    ASSERT_GT(va, 0) << out;
    ASSERT_GT(err, 0);
    pulls.push_back((va - kV * (1 + kBias)) / err);
  }
  double mean = 0, rms = 0;
  for (double p : pulls) mean += p / static_cast<double>(pulls.size());
  for (double p : pulls) rms += (p - mean) * (p - mean) / static_cast<double>(pulls.size() - 1);
  rms = std::sqrt(rms);
  EXPECT_GT(rms, 0.4);
  EXPECT_LT(rms, 1.7);
  EXPECT_LT(std::fabs(mean), 1.2);
}

// A calibration iterated through the card file: each job's new group 13
// is the next job's calibration input, on new events. One round answers
// 0.91 of a +1.5 % change and 0.64 of a -1.5 % one (too long distances
// draw the hits next to the plane across it); the rounds converge on the
// simulated velocity, and no change stays no change, both up to kBias.
TEST_F(CvVelocity, RoundsThroughTheCardFileConverge) {
  reals(cvf::CVUVEL, {0, 1, 1, 1, 4});
  xtavo_test::ScratchDir scratch;
  struct Case {
    double change;
    int rounds;
  };
  for (const Case c : {Case{0.015, 3}, Case{0.0, 2}, Case{-0.015, 3}}) {
    SCOPED_TRACE(c.change);
    job();
    cv::reset_updates();
    rawsim::CvCalib cal = rawsim::CvCalib::defaults().without_track_angle();
    const float v0 = static_cast<float>(kV / (1 + c.change));
    linear_drift(cal, kV, v0);
    double va = v0, err = 0;
    for (int round = 1; round <= c.rounds; ++round) {
      SCOPED_TRACE(round);
      // The card file holds six decimals: the last round's result to 5e-7.
      ASSERT_NEAR(Q(group(13) + 3), va, 5.1e-7);
      const double before = Q(group(13) + 3);
      CVICAU();
      RMARIN(cvtest::kRanmarDefaultSeed + 10 * round, 0, 0);
      events(cal, 200, 1000 * round + static_cast<unsigned>(c.rounds));
      err = average_error(static_cast<float>(before));
      va = new_velocity();
      ASSERT_GT(va, 0) << out;
      // Each round moves towards the simulated velocity.
      if (c.change != 0) {
        EXPECT_LT(std::fabs(va - kV), std::fabs(before - kV) * 0.7 + 3 * err + kBias * kV);
      }
      const std::string file = scratch.path("round" + std::to_string(c.rounds) + std::to_string(round) + ".cards");
      write_updates_to(file, 33);
      CVFUFL();
      next_job(file, 33);
    }
    EXPECT_NEAR(va, kV * (1 + kBias), 2.5 * err);
    EXPECT_NEAR(Q(group(13) + 3), va, 5.1e-7);
  }
}

// A track bank of the given code with hits (sector, u, w): u along the
// cathode plane at azimuth phi, w across it towards higher azimuth; hit k
// on wire k. A zero sector leaves the hit's link empty.
struct FakeHit {
  int sector;
  double u, w;
};
int fake_track(int code, double phi, const std::vector<FakeHit>& hits) {
  const int lt = cvtest::lone_track(code, static_cast<int>(hits.size()), [&](int k, int lh) {
    const FakeHit& h = hits[static_cast<size_t>(k - 1)];
    IQ(lh + 3) = h.sector * 10000 + k * 100 + 1;
    Q(lh + 6) = static_cast<float>(h.u * std::cos(phi) - h.w * std::sin(phi));
    Q(lh + 7) = static_cast<float>(h.u * std::sin(phi) + h.w * std::cos(phi));
    return h.sector != 0;
  });
  IQ(lt + 2) = 10;
  return lt;
}

// Hand-made tracks through the plane between sectors 5 and 6 (50 deg), or
// 36 and 1: the two passes over the hits, the refusals and their messages,
// and the deviation of two parallel halves.
TEST_F(CvVelocity, OneTrack) {
  reals(cvf::CVUVEL, {0, 1, 1, 1, 4});
  job();
  const double b = std::tan(5 * fortran::pi<double> / 180), g = 0.01;
  // Hits on the wires' radii of a line crossing the plane under 5 degrees
  // after the hits of the first sector; `sectors` gives each hit's sector,
  // `shift` moves the hits of w >= 0 by +g and the others by -g.
  auto radius = [](size_t k) { return 10.3308 + 0.5308 * static_cast<double>(k); };
  auto line = [&](std::vector<int> sectors, bool shift = false) {
    size_t first = 0;
    while (first < sectors.size() && sectors[first] == sectors[0]) ++first;
    const double uc = (radius(first - 1) + radius(first)) / 2;
    std::vector<FakeHit> h;
    for (size_t k = 0; k < sectors.size(); ++k) {
      const double u = radius(k), w = b * (u - uc);
      h.push_back({sectors[k], u, w + (shift ? (w < 0 ? -g : g) : 0)});
    }
    return h;
  };
  struct Case {
    const char* what;
    int code;
    double phi;
    std::vector<FakeHit> hits;
    int ierr, isect;
    double v;
    int routine_code;  // the error given, or 0
    const char* text;
  };
  const double p50 = 50 * fortran::pi<double> / 180;
  const std::vector<Case> cases = {
      {"4 and 3 hits", 1, p50, line({5, 5, 5, 5, 6, 6, 6}), -1, 5, 0, 0, ""},
      {"4 and 4 hits", 1, p50, line({5, 5, 5, 5, 6, 6, 6, 6}), 0, 5, 0, 0, ""},
      {"parallel halves", 1, p50, line({5, 5, 5, 5, 5, 6, 6, 6, 6, 6, 6, 6}, true), 0, 5,
       g / ((radius(4) + radius(5)) / 2 * std::tan(5 * fortran::pi<double> / 180)), 0, ""},
      // The first pass counts the hits after the first in sector 6 on side
      // B, whatever their sector: 4 and 4, not 6 and 2.
      {"5, 6 and back to 5", 1, p50, line({5, 5, 5, 5, 6, 6, 5, 5}), 0, 5, 0, 0, ""},
      {"a third sector", 1, p50, line({5, 5, 5, 5, 6, 6, 6, 7}), -1, 5, 0, 3,
       "Track in sectors   5   6 also crosses sector   7"},
      {"a stereo track", 2, p50, line({41, 41, 41, 41, 42, 42, 42, 42}), -1, 0, 0, 1, "Sector type   2 not allowed"},
      {"a missing hit", 1, p50, line({5, 5, 0, 5, 6, 6, 6, 6}), -1, 0, 0, 2, "Hit    3 does not exist for track"},
      // Measured against the lower edge of sector 36 (350 deg), all the hits
      // lie on one side.
      {"sectors 36 and 1", 1, 0, line({36, 36, 36, 36, 1, 1, 1, 1}), -1, 1, 0, 0, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    out.clear();
    fake_track(c.code, c.phi, c.hits);
    int isect = 0, ierr = 7;
    float v = -1;
    CVUVFT(isect, v, ierr);
    EXPECT_EQ(ierr, c.ierr);
    if (c.routine_code == 0) {
      EXPECT_EQ(isect, c.isect);
    }
    if (ierr == 0) {
      EXPECT_NEAR(v, c.v, 2e-5);
    }
    for (int code : {1, 2, 3, 4}) EXPECT_EQ(messages("CVUVFT", code), code == c.routine_code ? 1 : 0) << out;
    if (c.routine_code) {
      EXPECT_TRUE(printed(c.text)) << out;
    }
    EXPECT_EQ(kill_code(), 0);
  }
}

// The sectors' sums made by hand: which sectors enter the average, with
// which weight, and the printed errors.
TEST_F(CvVelocity, SectorWeights) {
  struct Sector {
    int s;
    std::vector<float> v;  // the tracks' deviations
  };
  struct Case {
    const char* what;
    float conv;
    std::vector<Sector> sectors;
    bool booked;
    double mean;       // the mean deviation over the tracks of the sectors used
    const char* line;  // a line of the printed errors, or ""
  };
  const std::vector<Case> cases = {
      {"two tracks only", 1, {{5, {0.03f, 0.03f}}}, false, 0, ""},
      // Tracks that agree exactly: a zero spread, no infinite weight.
      {"zero spread", 1, {{6, {0.01f, 0.01f, 0.01f}}}, true, 0.01, "                1  0.000000  0.000000"},
      {"zero spread beside a spread", 1, {{1, {0.1f, 0.2f, 0.3f}}, {2, {0.02f, 0.02f, 0.02f}}}, true,
       (0.6 + 0.06) / 6, "                1  0.000161  0.000161"},
      // The weights are the track counts, the error one spread over all.
      {"three and six tracks", 1, {{1, {0.1f, 0.2f, 0.3f}}, {3, {0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f}}}, true,
       0.6 / 9, "                1  0.000122  0.000000  0.000086"},
      {"half applied", 0.5f, {{1, {0.1f, 0.2f, 0.3f}}}, true, 0.2, "                1  0.000114"},
      {"none applied", 0, {{1, {0.1f, 0.2f, 0.3f}}}, true, 0.2, "                1  0.000000"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    reals(cvf::CVUVEL, {1, 1, 1, c.conv, 4});
    job();
    cv::reset_updates();
    CVICAU();
    ASSERT_TRUE(live(cvuv()));
    for (const Sector& s : c.sectors) {
      const int lv = link(cvuv(), s.s);
      for (float x : s.v) Q(lv + 1) += 1, Q(lv + 2) += x, Q(lv + 3) += x * x;
    }
    const float vold = Q(group(13) + 3);
    const double va = new_velocity();
    EXPECT_EQ(va > 0, c.booked) << out;
    EXPECT_EQ(messages("CVFVEL", 5), c.booked ? 0 : 1) << out;
    if (!c.booked) continue;
    EXPECT_NEAR(va / vold - 1, c.mean * c.conv, 2e-6);
    const size_t at = out.find(" Errors on new drift-velocities");
    ASSERT_NE(at, std::string::npos);
    EXPECT_NE(out.find(c.line, at), std::string::npos) << out.substr(at, 200);
  }
}

}  // namespace
