// The global t0 update: a t0 shift put into the simulated chamber is found
// back from the anode-crossing tracks and from the TDC edges; the card
// selections, the anode-crossing fit and the refusals.
#include <cmath>
#include <iostream>
#include <random>

#include "hbook/hbook.hpp"
#include "tools/rawsim/rawsim.hpp"
#include "tracking/cv/cvcal.hpp"
#include "tracking/cv/detail/cvtrack.hpp"
#include "tracking/cv/detail/cvutil.hpp"
#include "tracking/cv/tests/cv_fixture.hpp"

namespace {

using zebra::bank::link;
using zebra::bank::live;

constexpr double kPi = 3.14159265358979323846;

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
    int32_t l = group(13);
    MZDROP(cvtest::ixstor(), l, " ");
    l = 0;
    MZBOOK(QVBANK.I(2), l, CVLINK.I(cvl::LCVCT), -13, "CVCG", 0, 0, 4, CVZBIO.I(13), 0);
    IQ(l + 1) = 5;
    IQ(l + 2) = 1;
    Q(l + 3) = Q(l + 4) = v;
  }
  int lds() const { return link(RCLINK.I(lk::kDAS), 1); }
  int cvug() const { return link(CVLINK.I(cvl::LCVUT), 2); }
  // Simulated events, each then through hits, tracks and the update.
  // Crossers: two straight tracks per event, each crossing the anode plane
  // of a random axial sector at mid radius under a few degrees; otherwise
  // muon pairs from the origin.
  void events(const rawsim::CvCalib& cal, int n, bool crossers, unsigned seed, double phimax = 2 * kPi) {
    rawsim::CvChamber cv(cal, rawsim::CvConfig{});
    rawsim::SwimConfig sc;
    sc.scatter = false;
    sc.rmax = 30;
    std::mt19937 rng(seed);
    std::uniform_real_distribution<double> u(0, 1);
    for (int e = 0; e < n; ++e) {
      std::vector<rawsim::Trajectory> tr;
      for (int k = 0; k < 2; ++k) {
        const double sg = k == 0 ? 1 : -1, p = 5;
        if (crossers) {
          const int sect = 1 + static_cast<int>(36 * u(rng)) % 36;
          const double fa = (10.0 * (sect - 1) + 5) * kPi / 180, rc = 12.5 + 1.5 * u(rng);
          const double a = fa + (u(rng) < 0.5 ? -1 : 1) * (3 + 4 * u(rng)) * kPi / 180, c = 0.6 * u(rng) - 0.3;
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
      xtavo_test::new_event();
      raw(cv.cvra_words());
      int ierr = 0;
      CVBINI(ierr);
      CVHITS();
      CVPATR();
      CVCAUP();
      ASSERT_EQ(kill_code(), 0);
    }
  }
};

TEST_F(CvGlobalT0, AnodeCrossersFindTheShift) {
  reals(cvf::CVUGLO, {1, 1, 3, 1, 4, 2, 550, 700, 10, 20});
  job();
  CVICAU();
  ASSERT_TRUE(live(cvug()));
  rawsim::CvCalib cal = rawsim::CvCalib::defaults();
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
    drop_job_banks();
    cv::reset_state();
    CVIDEF();
    hbook::reset_all();
    card(cvf::CVCAUP, {"UGLO"});
    reals(cvf::CVGSECT, {0, -1});
    reals(cvf::CVUGLO + 2, {type});
    job();
    CVICAU();
    rawsim::CvCalib cal = rawsim::CvCalib::defaults();
    cal.g[16].v[0] += pass * shift;
    events(cal, 150, false, 5);
    out.clear();
    CVFGLO();
    const std::string key = " Global t0 for all sectors =";
    const size_t at = out.find(key);
    ASSERT_NE(at, std::string::npos) << out;
    found[pass] = std::stod(out.substr(at + key.size(), 8));
    sigma[pass] = std::stod(out.substr(at + key.size() + 16, 8));
    ASSERT_GT(link(lds(), 12), 0);
    EXPECT_EQ(Q(link(lds(), 12) + 3), Q(group(12) + 3));  // the spectrum of all sectors changes no sector
  }
  const double err = std::hypot(sigma[0], sigma[1]);
  EXPECT_LT(err, 1.5);
  // The line through the rising edge starts at the first run of filled
  // bins: its printed error is far below its spread, a few counts.
  const double tolerance = type == 1 ? 2.5 : std::max(3 * err, 0.5);
  EXPECT_NEAR(found[1] - found[0], shift, tolerance) << found[0] << " " << found[1];
  }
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

// A track bank of the given type with hits at (e, f) in the sector frame.
int fake_track(int type, const std::vector<std::pair<float, float>>& hits) {
  int32_t lt = 0, lth = 0;
  const int n = static_cast<int>(hits.size());
  MZBOOK(QVBANK.I(1), lt, lt, 2, "CVTS", 7, 5, 33, 3, 0);
  CVLINK.I(cvl::LCVTS) = lt;
  MZBOOK(QVBANK.I(1), lth, CVLINK.I(cvl::LCVTS), -1, "CVTH", n, 0, n, 2, 0);
  lt = CVLINK.I(cvl::LCVTS);
  IQ(lt + 1) = type;
  IQ(lt + 4) = n;
  IQ(lt + 8) = 3;
  for (int k = 1; k <= n; ++k) {
    int32_t lh = 0;
    MZBOOK(QVBANK.I(1), lh, lh, 2, "CVHD", 0, 0, 26, 3, 0);
    Q(lh + 24) = hits[static_cast<size_t>(k - 1)].first;
    Q(lh + 25) = hits[static_cast<size_t>(k - 1)].second;
    LQ(LQ(CVLINK.I(cvl::LCVTS) - 1) - k) = lh;
  }
  return CVLINK.I(cvl::LCVTS);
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
