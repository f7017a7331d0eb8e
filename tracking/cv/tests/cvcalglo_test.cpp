// The global t0 update: a t0 shift put into the simulated chamber is found
// back from the anode-crossing tracks and from the TDC edges; the card
// selections, the anode-crossing fit and the refusals.
#include <algorithm>
#include <cmath>
#include <functional>
#include <iostream>
#include <random>

#include "fortran/intrinsics.hpp"
#include "hbook/hbook.hpp"
#include "tools/rawsim/rawsim.hpp"
#include "tracking/cv/cvcal.hpp"
#include "tracking/cv/detail/cvtrack.hpp"
#include "tracking/cv/detail/cvutil.hpp"
#include "tracking/cv/tests/cv_fixture.hpp"

namespace {

using zebra::bank::link;
using zebra::bank::live;


class CvGlobalT0 : public cvtest::CvTest {
 protected:
  void SetUp() override {
    CvTest::SetUp();
    cv::reset_updates();
    RCHTOP[24] = "    ";  // no database writes unless a test asks
    card(cvf::CVCAUP, {"UGLO"});
  }
  void TearDown() override {
    std::string top = "//PAWC";
    HCDIR(top, " ");
    CvTest::TearDown();
  }
  // A linear time-to-distance relation, in the simulation and in the job.
  void linear_drift(rawsim::CvCalib& cal) {
    const float v = 0.00395f;
    cal.g[13].type = 5;
    cal.g[13].np = 1;
    cal.g[13].v = {v, v};
    replace_group(13, 5, 1, {v, v});
  }
  // The job's t0 of every hit from the relative and global t0s (groups 11
  // and 12), as in a structure without the standard, sector and wire t0s.
  void old_style_t0() {
    for (int g : {16, 17, 18}) {
      int32_t l = group(g);
      if (l > 0) MZDROP(ixstor(), l, " ");
    }
    ASSERT_EQ(group(16), 0);
  }
  int lds() const { return link(RCLINK.I(lk::kDAS), 1); }
  int cvug() const { return link(CVLINK.I(cvl::LCVUT), 2); }
  // The job's end of the edge method: the global t0 of all sectors and its
  // sigma as printed; false when the line is missing.
  bool all_sectors_t0(double& t0, double& sigma) {
    out.clear();
    CVFGLO();
    const std::string key = " Global t0 for all sectors =";
    const size_t at = out.find(key);
    if (at == std::string::npos) return false;
    t0 = std::stod(out.substr(at + key.size(), 8));
    sigma = std::stod(out.substr(at + key.size() + 16, 8));
    return true;
  }
  // A fresh job of the TDC-edge method `type` on the spectrum of all sectors.
  void edge_job(float type) {
    drop_job_banks();
    cv::reset_state();
    CVIDEF();
    hbook::reset_all();
    card(cvf::CVCAUP, {"UGLO"});
    reals(cvf::CVGSECT, {0, -1});
    reals(cvf::CVUGLO + 2, {type});
    job();
    CVICAU();
  }
  // Simulated events, each then through hits, tracks and the update.
  // Crossers: two straight tracks per event, each crossing the anode plane
  // of a random axial sector at mid radius under a few degrees; otherwise
  // muon pairs from the origin.
  void events(const rawsim::CvCalib& cal, int n, bool crossers, unsigned seed, double phimax = 2 * fortran::pi<double>,
              const std::function<void()>& after = {}) {
    rawsim::CvChamber cv(cal, rawsim::CvConfig{});
    const rawsim::SwimConfig sc = cvtest::chamber_swim();
    std::mt19937 rng(seed);
    std::uniform_real_distribution<double> u(0, 1);
    for (int e = 0; e < n; ++e) {
      std::vector<rawsim::Trajectory> tr;
      for (int k = 0; k < 2; ++k) {
        const double sg = k == 0 ? 1 : -1, p = 5;
        if (crossers) {
          const int sect = 1 + static_cast<int>(36 * u(rng)) % 36;
          const double fa = (10.0 * (sect - 1) + 5) * fortran::pi<double> / 180, rc = 12.5 + 1.5 * u(rng);
          const double a = fa + (u(rng) < 0.5 ? -1 : 1) * (3 + 4 * u(rng)) * fortran::pi<double> / 180, c = 0.6 * u(rng) - 0.3;
          const rawsim::Vec3 dir{std::cos(a), std::sin(a), 0};
          const rawsim::Vec3 x0{rc * std::cos(fa) - 9 * dir.x, rc * std::sin(fa) - 9 * dir.y, 0};
          const double st = std::sqrt(1 - c * c);
          tr.push_back(rawsim::swim_one(x0, {p * st * dir.x, p * st * dir.y, p * c}, sg, 1e30, sc));
        } else {
          const double phi = phimax * u(rng), c = 1.6 * u(rng) - 0.8, st = std::sqrt(1 - c * c);
          const rawsim::Vec3 mom{sg * p * st * std::cos(phi), sg * p * st * std::sin(phi), sg * p * c};
          tr.push_back(rawsim::swim_one({0, 0, 0}, mom, sg, 1e30, sc));
        }
        tr.back().particle = k + 1;
      }
      rawsim::Counters cnt;
      cv.simulate(tr, cnt);
      chain(cv.cvra_words(), kCaup);
      ASSERT_EQ(kill_code(), 0);
      if (after) after();
    }
  }
};

TEST_F(CvGlobalT0, AnodeCrossersFindTheShift) {
  reals(cvf::CVUGLO, {1, 1, 3, 1, 4, 2, 550, 700, 10, 20});
  job();
  CVICAU();
  ASSERT_TRUE(live(cvug()));
  rawsim::CvCalib cal = rawsim::CvCalib::defaults().without_track_angle();
  linear_drift(cal);
  const double shift = 4.0;
  cal.g[16].v[0] += shift;  // the standard t0 of every wire, in ns
  events(cal, 150, true, 11);
  out.clear();
  CVFGLO();
  // The sectors with tracks: the weighted mean change is the shift.
  double sw = 0, si = 0;
  int used = 0;
  const int l12 = link(lds(), 12), old = group(12);
  ASSERT_TRUE(live(l12));
  EXPECT_EQ(IQ(l12 + 1), 2);
  EXPECT_EQ(IQ(l12 + 2), 4);
  for (int s = 1; s <= 72; ++s) {
    const int lg1 = link(cvug(), s);
    const double n = Q(lg1 + 1);
    const float d = Q(l12 + 3 + 4 * (s - 1)) - cv::detail::par(old, s, 1, 1);
    for (int p = 2; p <= 4; ++p) EXPECT_EQ(Q(l12 + 2 + 4 * (s - 1) + p), cv::detail::par(old, s, 1, p));
    if (n < 3) {
      EXPECT_EQ(d, 0) << s;
      continue;
    }
    const double mean = Q(lg1 + 2) / n, var = Q(lg1 + 3) / n - mean * mean;
    const double err = std::sqrt(std::max(var, 1e-12) / (2 * n)) / Q(group(13) + 3);
    sw += d / (err * err);
    si += 1 / (err * err);
    ++used;
  }
  ASSERT_GE(used, 10);
  const double mean = sw / si, err = 1 / std::sqrt(si);
  EXPECT_NEAR(mean, shift, std::max(3 * err, 0.15 * shift)) << "error " << err;
  EXPECT_TRUE(printed(" Process type         : Anode crossers"));
  EXPECT_TRUE(printed(" Difference between old and new global t0's"));
}

TEST_F(CvGlobalT0, TdcEdgesFindTheShift) {
  // Muon pairs, every hit in one spectrum; the edge with and without a
  // shift of the simulated t0.
  const double shift = 4.0;
  for (float type : {1.0f, 4.0f}) {
  double found[2] = {}, sigma[2] = {};
  for (int pass = 0; pass < 2; ++pass) {
    edge_job(type);
    rawsim::CvCalib cal = rawsim::CvCalib::defaults().without_track_angle();
    cal.g[16].v[0] += pass * shift;
    events(cal, 150, false, 5);
    ASSERT_TRUE(all_sectors_t0(found[pass], sigma[pass])) << out;
    ASSERT_GT(link(lds(), 12), 0);
    EXPECT_EQ(Q(link(lds(), 12) + 3), Q(group(12) + 3));  // the spectrum of all sectors changes no sector
  }
  const double err = std::hypot(sigma[0], sigma[1]);
  // The line's counting error on these spectra is about 1 ns each.
  EXPECT_LT(err, type == 1 ? 3.0 : 1.5) << sigma[0] << " " << sigma[1];
  if (type == 1) {
    EXPECT_GT(err, 0.5);
  }
  // Two independent samples: the line through the rising edge scatters by
  // about 2 ns from sample to sample, twice its counting error, as its fit
  // range moves (the step by a few tenths); on the same events it moves by
  // the shift (below).
  const double tolerance = type == 1 ? 2.5 : std::max(3 * err, 0.5);
  EXPECT_NEAR(found[1] - found[0], shift, tolerance) << found[0] << " " << found[1];
  }
}

TEST_F(CvGlobalT0, TdcEdgesMoveWithTheT0OnTheSameEvents) {
  // The same events with and without the shift: the raw TDC spectrum moves
  // as a whole by 6.0 counts of 0.67 ns, and so does its edge; that of the
  // hits on tracks too, but for the few tracks the cuts take differently
  // (to which the line through its edge is very sensitive).
  const double shift = 4.0;
  for (float type : {1.0f, 4.0f, 2.0f}) {
    double found[2] = {};
    int first[2] = {};
    double early[2] = {};
    for (int pass = 0; pass < 2; ++pass) {
      edge_job(type);
      rawsim::CvCalib cal = rawsim::CvCalib::defaults().without_track_angle();
      cal.g[16].v[0] += pass * shift;
      RMARIN(cvtest::kRanmarDefaultSeed, 0, 0);
      events(cal, 150, false, 5);
      double sigma = 0;
      ASSERT_TRUE(all_sectors_t0(found[pass], sigma)) << out;
      HCDIR("//PAWC/CV/UGLO", " ");
      for (int i = 1; i <= 150 && first[pass] == 0; ++i)
        if (HI(1, i) > 0) first[pass] = i;
      for (int i = first[pass]; i < first[pass] + 30 && i <= 150; ++i) early[pass] += HI(1, i);
      HCDIR("//PAWC", " ");
    }
    EXPECT_EQ(first[1] - first[0], 6) << type;
    EXPECT_NEAR(early[1], early[0], 0.03 * early[0]) << type;
    if (type != 2) {
      EXPECT_NEAR(found[1] - found[0], shift, 0.1) << type << ": " << found[0] << " " << found[1];
    }
  }
}

TEST_F(CvGlobalT0, SimulatedHitOnTheWireComesAtT0) {
  // A distance of (nearly) 0 comes within a count of t0 (405 ns, counts of
  // 0.6675 ns), not at the earliest of the counts before t0 that all give
  // distance 0.
  const rawsim::CvCalib cal = rawsim::CvCalib::defaults().without_track_angle();
  const rawsim::CvResponse r(cal);
  for (double d : {0.0, 0.0002})
    for (int s : {1, 40}) EXPECT_NEAR(r.tdc_for(s, 3, 1, d, 1, 20, 0, 0) * 0.6675, 405.0, 0.6675) << d << " " << s;
}

TEST_F(CvGlobalT0, EdgeLineOnAKnownSpectrum) {
  // A smeared step at 600 counts with a slow fall, and its mirror image
  // read from the last bin down: the two edges mirror each other.
  job();
  hbook::reset_all();
  std::string top = "//PAWC";
  HCDIR(top, " ");
  HBOOK1(7, "rising", 150, 550, 700, 0);
  HBOOK1(8, "falling", 150, 550, 700, 0);
  auto shape = [](double x) { return 200 * 0.5 * std::erfc(-(x - 600) / (3 * std::sqrt(2.0))) * std::exp(-(x - 600) / 80); };
  for (int i = 0; i < 150; ++i) {
    const float x = 550.5f + static_cast<float>(i);
    HFILL(7, x, 0, static_cast<float>(std::round(shape(x))));
    HFILL(8, x, 0, static_cast<float>(std::round(shape(1250.0 - x))));
  }
  for (float cumulative : {1.0f, 0.0f}) {
    float t0[2] = {-1, -1};
    for (int r = 0; r < 2; ++r) {
      reals(cvf::CVINT0, {4, 1, 1, 5, static_cast<float>(r), cumulative});
      float err = -1, slope = 0, var = 0, chi2 = -1;
      CVINT0(7 + r, t0[r], err, slope, var, chi2);
      EXPECT_GE(err, 0) << out;
      EXPECT_TRUE(std::isfinite(chi2));
    }
    EXPECT_NEAR(t0[0], 600, 6) << cumulative << out;
    EXPECT_NEAR(t0[0] + t0[1], 1250, 0.05) << cumulative;
  }
  // Refusals: no histogram, too few entries.
  HBOOK1(9, "few", 150, 550, 700, 0);
  HFILL(9, 620, 0, 50);
  float t0 = -7, err = 0, slope = 0, var = 0, chi2 = 0;
  CVINT0(77, t0, err, slope, var, chi2);
  CVINT0(9, t0, err, slope, var, chi2);
  EXPECT_EQ(t0, -7);
  EXPECT_TRUE(printed(" Histogram ID    77 does not exist"));
  EXPECT_TRUE(printed(" Too few entries in histogram ID =     9"));
}

TEST_F(CvGlobalT0, EdgeLineErrorIsTheCountingSpread) {
  // A step of 30 entries a bin from 600.3 counts on, Poisson-filled 300
  // times: the printed error of the edge follows the counting spread of
  // the running sum over the fit range (about 0.9 counts). The fit range
  // itself moves with the fluctuations, which adds about half as much.
  job();
  hbook::reset_all();
  std::string top = "//PAWC";
  HCDIR(top, " ");
  std::mt19937 rng(3);
  {
    reals(cvf::CVINT0, {4, 1, 1, 5, 0, 1});
    double sum = 0, sum2 = 0, errs = 0;
    int fits = 0;
    for (int trial = 0; trial < 300; ++trial) {
      hbook::reset_all();
      HCDIR(top, " ");
      HBOOK1(7, "step", 150, 550, 700, 0);
      for (int i = 0; i < 150; ++i) {
        const double lo = 550 + i, part = std::clamp(lo + 1 - 600.3, 0.0, 1.0);
        std::poisson_distribution<int> p(std::max(30 * part, 1e-9));
        HFILL(7, static_cast<float>(lo + 0.5), 0, static_cast<float>(p(rng)));
      }
      float t0 = -1, err = -1, slope = 0, var = 0, chi2 = 0;
      CVINT0(7, t0, err, slope, var, chi2);
      if (err < 0) continue;
      sum += t0, sum2 += t0 * t0, errs += err, ++fits;
    }
    ASSERT_GT(fits, 280);
    const double mean = sum / fits, spread = std::sqrt(sum2 / fits - mean * mean);
    EXPECT_NEAR(mean, 599.8, 0.3);  // running sums at bin centres: half a bin early
    EXPECT_GT(errs / fits, 0.5 * spread);
    EXPECT_LT(errs / fits, 1.1 * spread);
  }
}

// A track bank of the given type with hits at (e, f) in the sector frame.
int fake_track(int type, const std::vector<std::pair<float, float>>& hits) {
  const int lt = cvtest::lone_track(type, static_cast<int>(hits.size()), [&](int k, int lh) {
    Q(lh + 24) = hits[static_cast<size_t>(k - 1)].first;
    Q(lh + 25) = hits[static_cast<size_t>(k - 1)].second;
    return true;
  });
  IQ(lt + 8) = 3;
  return lt;
}

TEST_F(CvGlobalT0, AnodeCrossingFitOfOneTrack) {
  job();
  struct Case {
    int type, minus, plus;  // hits on each side
    bool same_e;            // one along-plane coordinate per side
    int ierr;
  };
  const float delta = 0.02f;
  const Case cases[] = {
      {1, 4, 4, false, 0}, {1, 3, 5, false, -1}, {1, 5, 3, false, -1}, {2, 2, 2, false, 0},
      {2, 1, 3, false, -1}, {1, 4, 4, true, -1},
  };
  for (const Case& c : cases) {
    std::vector<std::pair<float, float>> h;
    for (int k = 0; k < c.minus; ++k) {
      const float e = c.same_e ? 4.0f : 1.0f + k;
      h.push_back({e, 0.2f * (e - 5) - delta});
    }
    for (int k = 0; k < c.plus; ++k) {
      const float e = c.same_e ? 6.0f : 6.0f + k;
      h.push_back({e, 0.2f * (e - 5) + delta});
    }
    fake_track(c.type, h);
    float dev = -1;
    int ierr = 99;
    CVUGFT(CVLINK.I(cvl::LCVTS), dev, ierr);
    EXPECT_EQ(ierr, c.ierr) << c.type << " " << c.minus << " " << c.plus;
    if (ierr == 0) {
      EXPECT_NEAR(dev, delta, 1e-5);
    }
    EXPECT_TRUE(std::isfinite(dev));
  }
  fake_track(3, {{1, 1}});
  float dev = 0;
  int ierr = 0;
  CVUGFT(CVLINK.I(cvl::LCVTS), dev, ierr);
  EXPECT_TRUE(printed("Sector type   3 not allowed"));
  EXPECT_EQ(messages("CVUGFT", 5), 1);
}

TEST_F(CvGlobalT0, SectorSelectionBooksTheHistograms) {
  struct Case {
    std::vector<float> sect, wire;
    std::vector<int> booked, absent;
    int warnings;
  };
  const Case cases[] = {
      {{1, 72}, {0}, {500, 7200}, {503, 1}, 0},
      {{1, 72}, {3, -1}, {503, 7203}, {500, 1}, 0},
      {{80, 90}, {0}, {}, {100, 1}, 1},
      {{10, 5}, {0}, {}, {500, 1000}, 0},
      {{0, -1}, {0}, {1}, {100}, 0},
      {{37, 37, 5, -1}, {0, 0, 7, 7}, {3700, 500, 507}, {3707, 600}, 0},
      {{1, 2}, {0, -1, 13, 14}, {100}, {101, 113}, 1},
  };
  for (const Case& c : cases) {
    drop_job_banks();
    CVIDEF();
    card(cvf::CVCAUP, {"UGLO"});
    for (int k = 0; k < 10; ++k) {
      CVFFRD.R(cvf::CVGSECT + k) = k < static_cast<int>(c.sect.size()) ? c.sect[static_cast<size_t>(k)] : -1.0f;
      CVFFRD.R(cvf::CVGWIRE + k) = k < static_cast<int>(c.wire.size()) ? c.wire[static_cast<size_t>(k)] : -1.0f;
    }
    job();
    hbook::reset_all();
    out.clear();
    CVICAU();
    HCDIR("//PAWC/CV/UGLO", " ");
    for (int id : c.booked) EXPECT_TRUE(HEXIST(id)) << id;
    for (int id : c.absent) EXPECT_FALSE(HEXIST(id)) << id;
    EXPECT_EQ(messages("CVIGLO", 5) + messages("CVIGLO", 6), c.warnings) << c.sect[0];
  }
  EXPECT_TRUE(printed("Wires   13  14 out of range on CVGWIRE card"));
}

TEST_F(CvGlobalT0, EndOfJobFromTheSums) {
  for (float flag : {0.0f, 1.0f}) {
    drop_job_banks();
    CVIDEF();
    card(cvf::CVCAUP, {"UGLO"});
    reals(cvf::CVUGLO, {1, flag, 3, 0.5f, 4, 2, 550, 700, 10, 20});
    job();
    CVICAU();
    CVCAUP();  // one event, trigger type 1
    // Sector 1: two tracks only; sector 2: four tracks of mean 0.0079 cm.
    Q(link(cvug(), 1) + 1) = 2, Q(link(cvug(), 1) + 2) = 0.1f, Q(link(cvug(), 1) + 3) = 0.01f;
    const float devs[4] = {0.0069f, 0.0089f, 0.0079f, 0.0079f};
    const int l2 = link(cvug(), 2);
    for (float d : devs) Q(l2 + 1) += 1, Q(l2 + 2) += d, Q(l2 + 3) += d * d;
    out.clear();
    CVFGLO();
    const float v = cv::detail::par(group(13), 2, 1, 1), old = cv::detail::par(group(12), 2, 1, 1);
    const float want = old + 0.5f * 0.0079f / v;
    EXPECT_TRUE(printed(fortran::format(" ", fortran::X(6), fortran::I(10, 1), fortran::F(10, 2, old),
                                        fortran::F(10, 2, want))))
        << out;
    EXPECT_TRUE(printed(" Number of tracks used to calculate new global t0's"));
    // The error of the mean of the four deviations (spread 0.000707 cm).
    const float err = 0.5f * 0.000707f / std::sqrt(4.0f) / v;
    EXPECT_TRUE(printed(fortran::format(" ", fortran::X(6), fortran::I(10, 1), fortran::F(10, 2, 0.0f),
                                        fortran::F(10, 2, err))))
        << err << out;
    if (flag == 0) {
      EXPECT_EQ(link(lds(), 12), 0);
    } else {
      const int l12 = link(lds(), 12);
      ASSERT_GT(l12, 0);
      EXPECT_EQ(Q(l12 + 3), old);
      EXPECT_FLOAT_EQ(Q(l12 + 7), want);
    }
  }
}

TEST_F(CvGlobalT0, RefusalsStopTheEvent) {
  struct Case {
    float type;
    const char* routine;
    int code;
    const char* text;
  };
  const Case cases[] = {
      {0, "CVIGLO", 4, "Process type  0 not recognized"},
      {6, "CVIGLO", 4, "Process type  6 not recognized"},
  };
  for (const Case& c : cases) {
    drop_job_banks();
    CVIDEF();
    card(cvf::CVCAUP, {"UGLO"});
    reals(cvf::CVUGLO + 2, {c.type});
    job();
    xtavo_test::new_event();
    da();
    int ierr = 0;
    CVBINI(ierr);
    out.clear();
    CVICAU();
    EXPECT_EQ(messages(c.routine, c.code), 1);
    EXPECT_TRUE(printed(c.text));
    EXPECT_EQ(kill_code(), 2);
    // Without its accumulation bank the event and the job end refuse too.
    CVUGLO();
    CVFGLO();
    EXPECT_TRUE(printed("No CVU1 bank present"));
    EXPECT_EQ(messages("CVUGLO", 3) + messages("CVFGLO", 3), 2);
  }
}

}  // namespace

namespace {

// Weighted mean over the axial sectors of the change of group 12 between
// the job's calibration and the booked update, with its error from the
// printed sector errors.
struct Found {
  double mean = 0, err = 0;  // over the sectors, error from their spread
  double pulls = 0;          // rms of the sectors' pulls with their errors
  int sectors = 0;
};

class CvGlobalT0Rounds : public CvGlobalT0 {
 protected:
  // The change of group 12 between the job's calibration and the booked
  // update, over the axial sectors with tracks.
  Found found_in_sectors() {
    Found f;
    std::vector<double> d, e;
    const int l12 = link(lds(), 12), old = group(12);
    for (int s = 1; s <= 36; ++s) {
      const int lg1 = link(cvug(), s);
      const double n = Q(lg1 + 1);
      if (n < 3) continue;
      const double mean = Q(lg1 + 2) / n, var = Q(lg1 + 3) / n - mean * mean;
      const double v = cv::detail::par(group(13), s, 1, 1);
      e.push_back(std::sqrt(std::max(var, 0.0) / n) / v);
      d.push_back(Q(l12 + 3 + 4 * (s - 1)) - cv::detail::par(old, s, 1, 1));
    }
    f.sectors = static_cast<int>(d.size());
    if (f.sectors < 2) return f;
    for (double x : d) f.mean += x / f.sectors;
    double ss = 0;
    for (size_t k = 0; k < d.size(); ++k) {
      ss += (d[k] - f.mean) * (d[k] - f.mean);
      if (e[k] > 0) f.pulls += std::pow((d[k] - f.mean) / e[k], 2) / f.sectors;
    }
    f.err = std::sqrt(ss / (f.sectors - 1) / f.sectors);
    f.pulls = std::sqrt(f.pulls);
    return f;
  }
};

TEST_F(CvGlobalT0Rounds, AnodeCrossersConvergeThroughTheCardFile) {
  // Two chains of jobs on the default drift relation, each reading the last
  // job's card file: the simulated global t0 raised by 4 ns, and unchanged.
  constexpr int kRounds = 4, kLun = 31;
  const std::string file = "cvglo_rounds.cards";
  Found last[2][kRounds];
  double total[2] = {};
  for (int chain = 0; chain < 2; ++chain) {
    const double shift = chain == 0 ? 4.0 : 0.0;
    rawsim::CvCalib cal = rawsim::CvCalib::defaults().without_track_angle();
    cal.g[16].type = 0;
    cal.g[12].v[0] += shift;
    for (int round = 0; round < kRounds; ++round) {
      if (round == 0) {
        drop_job_banks();
        cv::reset_state();
        CVIDEF();
        card(cvf::CVCAUP, {"UGLO"});
        reals(cvf::CVUGLO, {0, 1, 3, 1, 4, 2, 550, 700, 10, 20});
        job();
      } else {
        next_job(file, kLun);
      }
      old_style_t0();
      cv::reset_updates();
      write_updates_to(file, kLun);
      CVICAU();
      RMARIN(cvtest::kRanmarDefaultSeed + round, 0, 0);
      events(cal, 150, true, 100 + static_cast<unsigned>(round));
      CVFCAU();
      last[chain][round] = found_in_sectors();
      total[chain] += last[chain][round].mean;
    }
    fortran::uclose(kLun);
  }
  // Each round answers about 0.7 of what is left (the local drift velocity
  // below the relation's velocity parameter, see below); the last round
  // finds nothing more.
  double err[2] = {};
  for (int chain = 0; chain < 2; ++chain) {
    for (const Found& f : last[chain]) err[chain] += f.err * f.err;
    err[chain] = std::sqrt(err[chain]);
    const Found& end = last[chain][kRounds - 1];
    ASSERT_GE(end.sectors, 30);
    EXPECT_NEAR(end.mean, 0, 3 * end.err) << chain;
  }
  // Before any round has moved a sector, the sectors scatter as their
  // errors say (with eight tracks a sector, an rms near 1.2).
  for (int chain = 0; chain < 2; ++chain) EXPECT_LT(last[chain][0].pulls, 1.5) << chain;
  const double response = (last[0][0].mean - last[1][0].mean) / 4.0;
  EXPECT_NEAR(response, 0.70, 0.08);
  // The accumulated corrections differ by the simulated change.
  EXPECT_NEAR(total[0] - total[1], 4.0, 3 * std::hypot(err[0], err[1])) << total[0] << " " << total[1];
  // Hits near the anode plane push both halves outwards (distances are
  // never negative, and some take the mirror side), so an unchanged t0
  // first gives an offset c; the rounds settle where the offset and the
  // response to the t0 left over cancel: at c / response.
  EXPECT_NEAR(total[1], last[1][0].mean / response, 3 * err[1]) << last[1][0].mean;
}

}  // namespace

namespace {

// The job's time-to-distance relation of a hit bank (first hit).
double distance_of(int lg13, int s, int w, int side, double t) {
  using cv::detail::par;
  if (t <= 0) return 0;
  const double v = par(lg13, s, w, 1);
  if (cv::detail::gnpar(lg13) == 1) return v * t;
  const double A = par(lg13, s, w, side + 2), B = par(lg13, s, w, side + 4);
  const double x = B * std::pow(t, par(lg13, s, w, 2));
  return x < 50 ? v * t + A * (1 - std::exp(-x)) : v * t + A;
}

// Half the intercept difference of the common-slope fit of both halves.
double half_gap(const std::vector<double>& e, const std::vector<double>& f) {
  double np = 0, nm = 0, ep = 0, em = 0, fp = 0, fm = 0, see = 0, sef = 0;
  for (size_t k = 0; k < e.size(); ++k) {
    if (f[k] >= 0) {
      np += 1, ep += e[k], fp += f[k];
    } else {
      nm += 1, em += e[k], fm += f[k];
    }
    see += e[k] * e[k], sef += e[k] * f[k];
  }
  const double d = see * nm * np - np * em * em - nm * ep * ep;
  return 0.5 * (see * (nm * fp - np * fm) - sef * (nm * ep - np * em) - em * em * fp + ep * ep * fm - em * ep * (fp - fm)) / d;
}

TEST_F(CvGlobalT0Rounds, AnodeCrossersAnswerAsTheDriftRelationPredicts) {
  // A t0 too small by dt lengthens each distance by d(t) - d(t - dt): v dt
  // far from the wire, less where the relation is flatter than its velocity
  // parameter v or the true time lies below dt. The update answers with the
  // fit of those changes over v.
  const double dt = 4.0;
  for (bool linear : {true, false}) {
    double found = 0, predicted = 0;
    int tracks = 0;
    {
      drop_job_banks();
      cv::reset_state();
      cv::reset_updates();
      CVIDEF();
      card(cvf::CVCAUP, {"UGLO"});
      reals(cvf::CVUGLO, {0, 1, 3, 1, 4, 2, 550, 700, 10, 20});
      job();
      CVICAU();
      rawsim::CvCalib cal = rawsim::CvCalib::defaults().without_track_angle();
      if (linear) linear_drift(cal);
      cal.g[16].v[0] += dt;
      auto predict = [&] {
        const int lg13 = group(13);
        const int lb = cv::detail::list_bank(1);
        for (int n = 1; live(lb) && n <= IQ(lb + 1); ++n) {
          const int lt = LQ(lb - n);
          if (!live(lt) || IQ(lt + 2) != 1) continue;
          CVLINK.I(cvl::LCVTS) = lt;
          int ok = 0, ierr = 0;
          CVTCUT(&CVGCOM.R(1), &CVGCOM.I(69), &CVGCOM.R(35), ok);
          float dev = 0;
          if (ok) CVUGFT(CVLINK.I(cvl::LCVTS), dev, ierr);
          if (!ok || ierr != 0) continue;
          std::vector<double> e, f, f0;
          for (int k = 1; k <= IQ(lt + 4); ++k) {
            const int lh = LQ(link(lt, 1) - k);
            const int s = IQ(lh + 3) / 10000, w = (IQ(lh + 3) / 100) % 100, side = IQ(lh + 1);
            const double t = Q(lh + 20), longer = distance_of(lg13, s, w, side, t) - distance_of(lg13, s, w, side, t - dt);
            e.push_back(Q(lh + 24));
            f.push_back(Q(lh + 25));
            f0.push_back(Q(lh + 25) - (Q(lh + 25) >= 0 ? longer : -longer));
          }
          predicted += (half_gap(e, f) - half_gap(e, f0)) / cv::detail::par(lg13, IQ(lt + 8), 1, 1);
          ++tracks;
        }
      };
      events(cal, 150, true, 11, 2 * fortran::pi<double>, predict);
      double sum = 0, n = 0;
      for (int s = 1; s <= 36; ++s) sum += Q(link(cvug(), s) + 2), n += Q(link(cvug(), s) + 1);
      found = sum / n / cv::detail::par(group(13), 1, 1, 1);
    }
    predicted /= tracks;
    ASSERT_GT(tracks, 200);
    // Linear: all of dt but for true times below it; the default relation
    // about 0.76 of it, its local velocity over 10-60 ns being about 0.8 v.
    EXPECT_NEAR(predicted / dt, linear ? 0.98 : 0.76, 0.02) << linear;
    // What is left is the pull of the hits nearest the anode plane (their
    // mirror choice), a few tenths of a ns.
    EXPECT_NEAR(found, predicted, 0.25) << linear << " tracks " << tracks;
  }
}

}  // namespace
