// The wire bowing and relative t0 update: a relative t0 and a bow put
// into one wire of the simulated chamber are found back from the
// deviations of one-sided tracks, as far as the fit's leverage and the
// deviation cut let a single job see them; iterated jobs, each reading the
// card file of the one before, converge to the visible part of the change.
#include <cmath>
#include <functional>
#include <map>
#include <random>
#include <utility>

#include "fortran/intrinsics.hpp"
#include "testing/scratch.hpp"
#include "tools/rawsim/rawsim.hpp"
#include "tracking/cv/cvcal.hpp"
#include "tracking/cv/detail/cvutil.hpp"
#include "tracking/cv/tests/cv_fixture.hpp"

namespace {

using zebra::bank::link;
using zebra::bank::live;


class CvBow : public cvtest::CvTest {
 protected:
  void SetUp() override {
    CvTest::SetUp();
    cv::reset_updates();
    RCHTOP[24] = "    ";  // no database writes unless a test asks
    card(cvf::CVCAUP, {"UBOW"});
  }
  // A linear time-to-distance relation, in the simulation and in the job.
  void linear_drift(rawsim::CvCalib& cal) {
    const float v = 0.00395f;
    cal.g[13].type = 5;
    cal.g[13].np = 1;
    cal.g[13].v = {v, v};
    replace_group(13, 5, 1, {v, v});
  }
  int lds() const { return link(RCLINK.I(lk::kDAS), 1); }
  int cvub() const { return link(CVLINK.I(cvl::LCVUT), 1); }
  void events(const rawsim::CvCalib& cal, int n, unsigned seed, const std::function<void()>& before_update = {}) {
    rawsim::CvChamber cv(cal, rawsim::CvConfig{});
    const rawsim::SwimConfig sc = cvtest::chamber_swim();
    std::mt19937 rng(seed);
    std::uniform_real_distribution<double> u(0, 1);
    for (int e = 0; e < n; ++e) {
      const double phi = fortran::pi<double> / 3 * u(rng), c = 1.6 * u(rng) - 0.8, p = 3 + 5 * u(rng);
      const auto tr = cvtest::back_to_back({0, 0, 0}, p, phi, c, sc);
      rawsim::Counters cnt;
      cv.simulate(tr, cnt);
      chain(cv.cvra_words(), kPatr);
      if (before_update) before_update();
      CVCAUP();
      ASSERT_EQ(kill_code(), 0);
    }
  }
  // The job's t0 from the relative and global t0s alone (groups 11 and
  // 12): the wire t0 group is dropped, in the job and the simulation.
  void old_style_t0(rawsim::CvCalib& cal) {
    cal.g[18].type = 0;
    int32_t l = group(18);
    if (live(l)) MZDROP(ixstor(), l, " ");
  }
  // Mean and spread error over sectors of the new value of wire w in
  // group g minus ref(sector, w).
  template <typename Ref>
  void value(int g, int w, const std::vector<int>& sectors, Ref ref, double& mean, double& err) {
    const int lnew = link(lds(), g);
    double s = 0, s2 = 0;
    for (int sect : sectors) {
      const double d = Q(lnew + cv::detail::pword(lnew, sect, w, 1)) - ref(sect, w);
      s += d, s2 += d * d;
    }
    const double n = static_cast<double>(sectors.size());
    mean = s / n;
    err = std::sqrt(std::max(s2 / n - mean * mean, 0.0) / (n - 1));
  }
  // Mean over the axial sectors the tracks cross of the change of wire w in group g, with
  // its error from the spread.
  void change(int g, int w, double& mean, double& err) {
    const int lnew = link(lds(), g), lold = group(g);
    double s = 0, s2 = 0;
    int n = 0;
    for (int sect : {1, 2, 3, 4, 5, 6, 19, 20, 21, 22, 23, 24}) {
      const int k = cv::detail::pword(lnew, sect, w, 1);
      const double d = Q(lnew + k) - cv::detail::par(lold, sect, w, 1);
      s += d, s2 += d * d, ++n;
    }
    mean = s / n;
    err = std::sqrt(std::max(s2 / n - mean * mean, 0.0) / n);
  }
};

// The response the update is built to give, for tracks with a hit on
// every one of n equally spaced wires: the fit absorbs a parabola of
// displacements over the wires (leverage matrix H), and the deviations are
// standardised, so a displacement x shows as (1 - H) x / sqrt(1 - h_ii).
struct Model {
  int n;
  std::vector<std::vector<double>> H;
  explicit Model(int nw) : n(nw), H(static_cast<size_t>(nw + 1), std::vector<double>(static_cast<size_t>(nw + 1))) {
    double m[3][3] = {}, inv[3][3];
    for (int w = 1; w <= n; ++w)
      for (int a = 0; a < 3; ++a)
        for (int b = 0; b < 3; ++b) m[a][b] += std::pow(w, a + b);
    const double det = m[0][0] * (m[1][1] * m[2][2] - m[1][2] * m[2][1]) -
                       m[0][1] * (m[1][0] * m[2][2] - m[1][2] * m[2][0]) + m[0][2] * (m[1][0] * m[2][1] - m[1][1] * m[2][0]);
    for (int a = 0; a < 3; ++a)
      for (int b = 0; b < 3; ++b) {
        const int a1 = (b + 1) % 3, a2 = (b + 2) % 3, b1 = (a + 1) % 3, b2 = (a + 2) % 3;
        inv[a][b] = (m[a1][b1] * m[a2][b2] - m[a1][b2] * m[a2][b1]) / det;
      }
    for (int i = 1; i <= n; ++i)
      for (int j = 1; j <= n; ++j)
        for (int a = 0; a < 3; ++a)
          for (int b = 0; b < 3; ++b) h(i, j) += std::pow(i, a) * inv[a][b] * std::pow(j, b);
  }
  double& h(int i, int j) { return H[static_cast<size_t>(i)][static_cast<size_t>(j)]; }
  using Vec = std::vector<double>;  // 1-based per wire
  // The deviations' answer to displacements x.
  Vec shown(const Vec& x) {
    Vec r(x.size());
    for (int i = 1; i <= n; ++i) {
      for (int j = 1; j <= n; ++j) r[static_cast<size_t>(i)] += ((i == j) - h(i, j)) * x[static_cast<size_t>(j)];
      r[static_cast<size_t>(i)] /= std::sqrt(1 - h(i, i));
    }
    return r;
  }
  // The part of x the fit cannot absorb.
  Vec unabsorbed(const Vec& x) {
    Vec r(x);
    for (int i = 1; i <= n; ++i)
      for (int j = 1; j <= n; ++j) r[static_cast<size_t>(i)] -= h(i, j) * x[static_cast<size_t>(j)];
    return r;
  }
  // t0s: the sector mean removed; bows: the straight lines over odd and
  // even wire positions, averaged, removed.
  Vec mean_removed(Vec x) {
    double m = 0;
    for (int i = 1; i <= n; ++i) m += x[static_cast<size_t>(i)] / n;
    for (int i = 1; i <= n; ++i) x[static_cast<size_t>(i)] -= m;
    return x;
  }
  Vec trend_removed(Vec x) {
    double a = 0, b = 0;
    for (int parity = 1; parity <= 2; ++parity) {
      double k = 0, sx = 0, sxx = 0, sy = 0, sxy = 0;
      for (int w = parity; w <= n; w += 2) {
        const double y = x[static_cast<size_t>(w)];
        k += 1, sx += w, sxx += w * w, sy += y, sxy += w * y;
      }
      const double slope = (k * sxy - sx * sy) / (k * sxx - sx * sx);
      a += (sy - slope * sx) / k / 2, b += slope / 2;
    }
    for (int w = 1; w <= n; ++w) x[static_cast<size_t>(w)] -= a + b * w;
    return x;
  }
};

Model::Vec one_wire(int n, int w, double v) {
  Model::Vec x(static_cast<size_t>(n + 1));
  x[static_cast<size_t>(w)] = v;
  return x;
}

// A simulated chamber whose t0 comes from the relative and global t0s
// alone, wire 6 of every axial sector late by dt and wire 9 of every
// sector bowed by db more than the job's calibration says.
rawsim::CvCalib late_and_bowed(double dt, double db) {
  rawsim::CvCalib cal = rawsim::CvCalib::defaults().without_track_angle();
  const std::vector<double> t0(cal.g[11].v);
  cal.g[11].type = 4;
  cal.g[11].v.assign(648, 0.0);
  for (int S = 1; S <= 72; ++S)
    for (int w = 1; w <= (S <= 36 ? 12 : 6); ++w)
      cal.g[11].v[static_cast<size_t>(rawsim::CvCalib::entry(4, S, w) - 1)] =
          t0[static_cast<size_t>(rawsim::CvCalib::entry(3, S, w) - 1)] + (S <= 36 && w == 6 ? dt : 0);
  cal.g[9].v[static_cast<size_t>(rawsim::CvCalib::entry(3, 1, 9) - 1)] += db;
  return cal;
}

// The sectors the tracks cross (19, with a dead wire, left out) and the
// stereo sectors over them.
const std::vector<int> kAxial{1, 2, 3, 4, 5, 6, 20, 21, 22, 23, 24};
const std::vector<int> kStereo{37, 38, 39, 40, 41, 42, 56, 57, 58, 59, 60};

TEST_F(CvBow, RelativeT0AndBowOfOneWireFoundBack) {
  reals(cvf::CVUBOW, {1, 1});
  job();
  rawsim::CvCalib cal = rawsim::CvCalib::defaults().without_track_angle();
  linear_drift(cal);
  CVICAU();
  ASSERT_TRUE(live(cvub()));
  // Wire 6 of every axial sector 6 ns late; wire 9 bowed 0.02 cm more.
  const double dt = 6.0, bow = 0.02;
  cal.g[18].type = 4;
  cal.g[18].np = 1;
  cal.g[18].v.assign(648, 0.0);
  for (int s = 1; s <= 36; ++s) cal.g[18].v[static_cast<size_t>(rawsim::CvCalib::entry(4, s, 6) - 1)] = dt;
  cal.g[9].v[static_cast<size_t>(rawsim::CvCalib::entry(3, 1, 9) - 1)] += bow;
  events(cal, 200, 21);
  out.clear();
  CVFCAU();
  ASSERT_GT(link(lds(), 9), 0);
  ASSERT_GT(link(lds(), 11), 0);
  // A shift this large is answered by only about half of it: the deviation
  // cut drops most shifted hits, and sectors left with fewer than 10 hits
  // on the wire keep the old value. The update finds the wire and the sign.
  double m = 0, e = 0;
  change(11, 6, m, e);
  EXPECT_GT(m, 0.4 * dt * 11 / 12) << "error " << e;
  EXPECT_LT(m, 1.1 * dt * 11 / 12) << "error " << e;
  Model model(12);
  EXPECT_LT(m, model.mean_removed(model.shown(one_wire(12, 6, dt)))[6] - 3 * e);
  EXPECT_GT(m, 5 * e);
  for (int w : {2, 3, 9, 11}) {
    change(11, w, m, e);
    EXPECT_NEAR(m, -0.6 * dt / 12, std::max(4 * e, 0.1 * dt)) << w << " error " << e;
  }
  change(9, 9, m, e);
  EXPECT_GT(m, 0.4 * bow) << "error " << e;
  EXPECT_LT(m, 1.1 * bow) << "error " << e;
  EXPECT_LT(m, model.trend_removed(model.shown(one_wire(12, 9, bow)))[9] - 3 * e);
  EXPECT_GT(m, 5 * e);
  for (int w : {2, 4, 6}) {  // away from the bowed wire: its neighbours share the pull of the fit
    change(9, w, m, e);
    EXPECT_NEAR(m, 0, std::max(4 * e, 0.15 * bow)) << w << " error " << e;
  }
  EXPECT_TRUE(printed(" Corrected relative t0"));
  EXPECT_EQ(IQ(link(lds(), 9) + 1), 4);
}

// The end-of-job arithmetic on known sums: the hit counts that decide a
// wire, one t0 update keeping its full change, the mean of the new t0s
// taken out, the trend of odd positions alone halved.
TEST_F(CvBow, NewValuesFromKnownSums) {
  reals(cvf::CVUBOW, {0, 1});
  job();
  CVICAU();
  ASSERT_TRUE(live(cvub()));
  const rawsim::CvCalib defaults = rawsim::CvCalib::defaults().without_track_angle();
  const double v = defaults.par(13, 1, 1, 1);  // drift velocity of the axial wires
  struct Wire {
    int s, w;
    float nneg, sneg, npos, spos;  // hits and deviation sums on the two sides
    float dz2 = 0, z2 = 0, z4 = 0;  // deviation x z^2, z^2, z^4
  };
  const Wire wires[] = {
      {1, 3, 4, -0.008f, 5, 0.010f},       // 9 hits: nothing changes
      {1, 5, 0, 0, 10, 0.010f},            // 10 on one side: a bow, no t0
      {2, 4, 5, -0.010f, 5, 0.010f},       // the only t0 of its sector
      {3, 1, 0, 0, 10, -0.010f},           // bows on odd positions only
      {3, 3, 0, 0, 10, -0.030f},
      {3, 5, 0, 0, 10, -0.050f},
      {4, 3, 5, -0.010f, 5, 0.010f},       // two t0s: the mean of the new ones out
      {4, 5, 5, -0.010f, 5, 0.010f},
      {5, 2, 0, 0, 12, 0.012f, 0.012f * 625, 12 * 625, 12 * 390625},  // all at z = 25: c from the parabola
  };
  for (const Wire& x : wires) {
    float* S = &Q(link(cvub(), x.s) + 7 * (x.w - 1));
    S[1] = x.nneg, S[2] = x.sneg, S[3] = x.npos, S[4] = x.spos, S[5] = x.dz2, S[6] = x.z2, S[7] = x.z4;
  }
  CVFCAU();
  ASSERT_GT(link(lds(), 9), 0);
  ASSERT_GT(link(lds(), 11), 0);
  auto bow0 = [&](int S, int w) { return defaults.par(9, S, w, 1); };
  auto t00 = [&](int S, int w) { return defaults.par(11, S, w, 1); };
  std::map<std::pair<int, int>, double> bow, t0;  // expected where not the old value
  bow[{1, 5}] = bow0(1, 5) - 0.001;
  t0[{2, 4}] = t00(2, 4) + 0.002 / v;
  // New bows -0.0025 + 0.001 w on wires 1, 3, 5: half of that line taken out.
  for (int w : {1, 3, 5}) bow[{3, w}] = (-0.0025 + 0.001 * w) / 2;
  // New t0s 1 + 0.002 / v and 0 + 0.002 / v: their mean out.
  t0[{4, 3}] = 0.5, t0[{4, 5}] = -0.5;
  // Their bows unchanged (no deviation), -0.0025 on two odd positions: half out.
  bow[{4, 3}] = bow[{4, 5}] = -0.0025 / 2;
  // z = 25 of half length 50: the parabola is 0.75 there.
  bow[{5, 2}] = bow0(5, 2) - 0.001 / 0.75;
  const int l9 = link(lds(), 9), l11 = link(lds(), 11);
  for (int S = 1; S <= 5; ++S)
    for (int w = 1; w <= 12; ++w) {
      const auto b = bow.find({S, w});
      const auto t = t0.find({S, w});
      EXPECT_NEAR(Q(l9 + cv::detail::pword(l9, S, w, 1)), b != bow.end() ? b->second : bow0(S, w), 1e-6)
          << "bow of sector " << S << " wire " << w;
      EXPECT_NEAR(Q(l11 + cv::detail::pword(l11, S, w, 1)), t != t0.end() ? t->second : t00(S, w), 2e-5)
          << "t0 of sector " << S << " wire " << w;
    }
}

// With the update flag off the tables are made but no group is booked.
TEST_F(CvBow, UpdateFlagOffBooksNoGroup) {
  reals(cvf::CVUBOW, {1, 0.9f});
  job();
  CVICAU();
  CVFCAU();
  EXPECT_EQ(link(lds(), 9), 0);
  EXPECT_EQ(link(lds(), 11), 0);
  EXPECT_TRUE(printed(" Update flag          : 0"));
  EXPECT_TRUE(printed(" Corrected relative t0"));
}

// On a simulated track with every cut open: a deviation of 99.0 is not
// added, and a hit with drift distance exactly 0 counts on the positive side.
TEST_F(CvBow, NoValueSkippedAndZeroDistancePositive) {
  const char* open[] = {"RESI", "RESZ", "CHIR", "CHIZ", "PHI "};
  for (int k = 0; k < 5; ++k) {
    CVFFRD.I(cvf::CVBCUTS + 3 * k) = fortran::hollerith(open[k]);
    reals(cvf::CVBCUTS + 3 * k + 1, {-1000, 1000});
  }
  reals(cvf::CVUBOW, {0, 1});
  job();
  CVICAU();
  int s = 0, w1 = 0, w2 = 0;
  float r1 = 0, r2 = 0, z1 = 0, d1 = 0;
  std::vector<float> before;
  auto tamper = [&] {
    const int la = link(link(lcv(), 2), 2);
    for (int j = 1; live(la) && j <= IQ(la + 1) && s == 0; ++j) {
      const int lt = LQ(la - j), lth = link(lt, 1), lr3 = link(link(lt, 2), 3);
      if (IQ(lt + 2) != 0) continue;
      for (int k = 2; k <= IQ(lt + 4); ++k) {
        const int lh = LQ(lth - k);
        if (Q(lh + 22) >= 0) continue;
        s = IQ(lt + 8);
        const int lh1 = LQ(lth - 1);
        w1 = (IQ(lh1 + 3) / 100) % 100, w2 = (IQ(lh + 3) / 100) % 100;
        r1 = Q(lr3 + 1), r2 = Q(lr3 + k), z1 = Q(lh1 + 8), d1 = Q(lh1 + 22);
        // The sums of this event as it is, then again with the two hits changed.
        const int lb = link(cvub(), s);
        std::fill(&Q(lb + 1), &Q(lb + 1) + 84, 0.0f);
        CVCAUP();
        before.assign(&Q(lb + 1), &Q(lb + 1) + 84);
        std::fill(&Q(lb + 1), &Q(lb + 1) + 84, 0.0f);
        Q(lr3 + 1) = 99.0f;
        Q(lh + 22) = 0.0f;
        break;
      }
    }
  };
  for (unsigned seed = 21; seed < 41 && s == 0; ++seed)
    events(rawsim::CvCalib::defaults().without_track_angle(), 1, seed, tamper);
  ASSERT_GT(s, 0) << "no one-sided track with a negative drift distance";
  ASSERT_GT(before[7 * (w1 - 1)] + before[7 * (w1 - 1) + 2], 0) << "the track was not accepted";
  std::vector<float> want(before);
  float* a = &want[static_cast<size_t>(7 * (w1 - 1))];
  (d1 < 0 ? a[0] : a[2]) -= 1;  // hit 1 gone
  (d1 < 0 ? a[1] : a[3]) -= r1;
  a[4] -= r1 * z1 * z1, a[5] -= z1 * z1, a[6] -= z1 * z1 * z1 * z1;
  float* b = &want[static_cast<size_t>(7 * (w2 - 1))];
  b[0] -= 1, b[1] -= r2, b[2] += 1, b[3] += r2;  // hit k now on the positive side
  const int lb = link(cvub(), s);
  for (int k = 0; k < 84; ++k) EXPECT_NEAR(Q(lb + 1 + k), want[static_cast<size_t>(k)], 1e-5f) << "word " << k + 1;
}

// Small changes, whose deviations stay well inside the 200 um deviation
// cut of the update, are answered as the fit's leverage predicts. At 6 ns
// (237 um) and 0.02 cm the cut drops most shifted hits and the first job
// finds about half; with the cut opened most of the change comes back (the
// track chi-square cut and the fit's 5-sigma rejection take most of the
// rest).
TEST_F(CvBow, FirstJobAnswersSmallChangesAsTheFitsLeveragePredicts) {
  reals(cvf::CVUBOW, {0, 1});
  const rawsim::CvCalib defaults = rawsim::CvCalib::defaults().without_track_angle();
  auto t0_of = [&](int S, int w) { return defaults.par(11, S, w, 1); };
  auto bow_of = [&](int S, int w) { return defaults.par(9, S, w, 1); };
  Model model(12);
  enum Kind { kLinear, kCut, kOpened };
  struct Case {
    double dt, db;
    Kind kind;
  };
  double cut_t0 = 0, cut_t0_err = 0, cut_bow = 0, cut_bow_err = 0;
  for (const Case& c : {Case{2.0, 0.005, kLinear}, Case{6.0, 0.02, kCut}, Case{6.0, 0.02, kOpened}}) {
    SCOPED_TRACE(c.kind);
    drop_job_banks();
    cv::reset_state();
    cv::reset_updates();
    RMARIN(cvtest::kRanmarDefaultSeed, 0, 0);
    if (c.kind == kOpened) {
      CVFFRD.I(cvf::CVBCUTS) = fortran::hollerith("RESI");
      reals(cvf::CVBCUTS + 1, {-1, 1});
    }
    job();
    rawsim::CvCalib cal = late_and_bowed(c.dt, c.db);
    old_style_t0(cal);
    linear_drift(cal);
    CVICAU();
    events(cal, 200, 21);
    CVFCAU();
    const double t0_want = model.mean_removed(model.shown(one_wire(12, 6, c.dt)))[6];
    const double bow_want = model.trend_removed(model.shown(one_wire(12, 9, c.db)))[9];
    double m = 0, e = 0, mb = 0, eb = 0;
    value(11, 6, kAxial, t0_of, m, e);
    value(9, 9, kAxial, bow_of, mb, eb);
    switch (c.kind) {
      case kLinear:  // 3 % for the idealised tracks (every wire hit, equal weights)
        EXPECT_NEAR(m, t0_want, 3 * e + 0.03 * c.dt) << "error " << e;
        EXPECT_NEAR(mb, bow_want, 3 * eb + 0.03 * c.db) << "error " << eb;
        break;
      case kCut:
        EXPECT_LT(m, t0_want - 3 * e);
        EXPECT_LT(mb, bow_want - 3 * eb);
        EXPECT_GT(m, 5 * e);
        EXPECT_GT(mb, 5 * eb);
        cut_t0 = m, cut_t0_err = e, cut_bow = mb, cut_bow_err = eb;
        break;
      case kOpened:
        EXPECT_GT(m, cut_t0 + 3 * std::hypot(e, cut_t0_err));
        EXPECT_GT(mb, cut_bow + 3 * std::hypot(eb, cut_bow_err));
        EXPECT_LT(m, t0_want + 3 * e);
        EXPECT_LT(mb, bow_want + 3 * eb);
        break;
    }
  }
}

// Iterated as a physicist does: each job reads the card file of the one
// before as calibration input and runs on new events. The accumulated
// relative t0s and bows converge to the part of the simulated change the
// update can see: less the parabola over the wires that the track fits
// absorb, then less the sector mean (t0) or the wire trend (bows), with
// the chamber's own (not linear) drift relation on both sides. The
// unchanged stereo wires stay at zero.
TEST_F(CvBow, IteratedJobsConvergeToTheVisibleChange) {
  xtavo_test::ScratchDir scratch;
  constexpr int kLun = 41, kRounds = 5, kEvents = 200;
  struct Closed {  // the card-file unit, however the test ends
    ~Closed() { fortran::uclose(kLun); }
  } closed;
  const double dt = 6.0, db = 0.02;
  reals(cvf::CVUBOW, {0, 1});
  const rawsim::CvCalib defaults = rawsim::CvCalib::defaults().without_track_angle();
  auto t0_of = [&](int S, int w) { return defaults.par(11, S, w, 1); };
  auto bow_of = [&](int S, int w) { return defaults.par(9, S, w, 1); };
  rawsim::CvCalib cal = late_and_bowed(dt, db);
  double m = 0, e = 0;
  for (int round = 1; round <= kRounds; ++round) {
    if (round == 1) job();
    else next_job(scratch.path("round" + std::to_string(round - 1) + ".cards"), kLun);
    old_style_t0(cal);
    CVICAU();
    write_updates_to(scratch.path("round" + std::to_string(round) + ".cards"), kLun);
    events(cal, kEvents, 100 + static_cast<unsigned>(round));
    CVFCAU();
    ASSERT_GT(link(lds(), 9), 0);
    ASSERT_GT(link(lds(), 11), 0);
    double mb = 0, eb = 0;
    value(11, 6, kAxial, t0_of, m, e);
    value(9, 9, kAxial, bow_of, mb, eb);
  }
  // The last job changes nothing any more.
  double c = 0, ec = 0;
  value(11, 6, kAxial, [&](int S, int w) { return cv::detail::par(group(11), S, w, 1); }, c, ec);
  EXPECT_NEAR(c, 0, 3 * ec);
  value(9, 9, kAxial, [&](int S, int w) { return cv::detail::par(group(9), S, w, 1); }, c, ec);
  EXPECT_NEAR(c, 0, 3 * ec);
  // 3 % for the idealised tracks (every wire hit, equal weights).
  Model model(12);
  const Model::Vec t0_want = model.mean_removed(model.unabsorbed(one_wire(12, 6, dt)));
  const Model::Vec bow_want = model.trend_removed(model.unabsorbed(one_wire(12, 9, db)));
  for (int w = 1; w <= 12; ++w) {
    value(11, w, kAxial, t0_of, m, e);
    EXPECT_NEAR(m, t0_want[static_cast<size_t>(w)], 3 * e + 0.03 * dt) << "t0 of wire " << w << " error " << e;
    value(9, w, kAxial, bow_of, m, e);
    EXPECT_NEAR(m, bow_want[static_cast<size_t>(w)], 3 * e + 0.03 * db) << "bow of wire " << w << " error " << e;
  }
  for (int w = 1; w <= 6; ++w) {
    value(11, w, kStereo, t0_of, m, e);
    EXPECT_NEAR(m, 0, 3 * e) << "stereo t0 of wire " << w;
    value(9, w, kStereo, bow_of, m, e);
    EXPECT_NEAR(m, 0, 3 * e) << "stereo bow of wire " << w;
  }
}

}  // namespace
