// The hit process on simulated events: muon pairs, multihadrons and cosmics
// made by the raw-level simulation, their CVRA words through HITS, every
// hit checked against its truth (hit code, raw values, signed distance, z
// and space point), the resolution per drift-distance bin, and a
// miscalibrated simulation undone by its own calibration card file.
#include <algorithm>
#include <cmath>
#include <fstream>
#include <string>
#include <vector>

#include "fortran/intrinsics.hpp"
#include "fortran/units.hpp"
#include "mathlib/mathlib.hpp"
#include "tools/rawsim/rawsim.hpp"
#include "tracking/cv/tests/cv_fixture.hpp"

namespace {

using cvtest::CvTest;

struct SimEvent {
  std::vector<int32_t> words;
  std::vector<rawsim::CvTruthHit> hits;
};

// Events of a class as the simulation job makes them: generator, swimming
// and the chamber each from their own stage seed.
std::vector<SimEvent> simulate(samples::Kind kind, int n, int seed, const rawsim::CvCalib& cal,
                               const rawsim::CvConfig& cfg) {
  samples::Config gc;
  gc.seed = seed;
  samples::Generator gen(gc);
  rawsim::CvChamber chamber(cal, cfg);
  rawsim::SwimConfig sc;
  rawsim::Counters counts;
  std::vector<SimEvent> out;
  for (int i = 0; i < n; ++i) {
    const int evno = gc.first_event + i;
    const int gs = rawsim::stage_seed(seed, evno, 0), ss = rawsim::stage_seed(seed, evno, 1);
    RMARIN(gs, 0, 0);
    samples::Event ev = gen.next(kind);
    RMARIN(ss, 0, 0);
    std::vector<rawsim::Trajectory> tracks = rawsim::swim(ev, sc);
    RMARIN(rawsim::stage_seed(ss, evno, chamber.stage()), 0, 0);
    chamber.simulate(tracks, counts);
    out.push_back({chamber.cvra_words(), chamber.hits()});
  }
  return out;
}

rawsim::CvConfig exact() {
  rawsim::CvConfig c;
  c.smear = false;
  return c;
}

// A residual against its truth with the quantisation it may carry.
struct Measured {
  int code = 0;
  double d = 0, dtrue = 0, sd = 0;
  double z = 0, ztrue = 0, sz = 0;
  // Distance to the truth of the nearest other TDC count and raw Z, and
  // the mean distance step of one count.
  double dother = 0, zother = 0, dgap = 0;
  double x[3] = {}, xtrue[3] = {}, tol[3] = {};
  bool axial = true;
};

class CvEndToEnd : public CvTest {
 protected:
  bool first_hits_ = true;
  // The event's hits are there already.
  bool booked_ = false;

  // HITS on one simulated event (the fixture's run lies outside the
  // bunch-crossing-corrected ranges). False when the event has no hits.
  bool hits_of(const SimEvent& ev) {
    if (booked_) return lht() > 0;
    xtavo_test::new_event();
    raw(ev.words);
    int ierr = 0;
    CVBINI(ierr);
    EXPECT_EQ(ierr, 0);
    const size_t before = out.size();
    CVHITS();
    if (ev.words.empty()) {
      // A cosmic that misses the chamber: an empty raw bank stops the event.
      EXPECT_EQ(kill_code(), 2);
      EXPECT_EQ(count_lines(msg("CVHITI", 7)), 1);
      out.resize(before);
      return false;
    }
    EXPECT_EQ(kill_code(), 0);
    // No warning or error of any hit routine.
    for (const std::string& line : xtavo_test::lines_of(out.substr(before)))
      EXPECT_TRUE(line.find("- W ") == std::string::npos && line.find("- E ") == std::string::npos) << line;
    return lht() > 0;
  }

  // The first bank of the hit under a hit code, 0 when there is none.
  int find(int code) {
    const int S = code / 10000, w = (code / 100) % 100, h = code % 100;
    if (S < 1 || S > 72) return 0;
    const int ls = lhs(S);
    if (ls <= 0) return 0;
    const int nw = IQ(ls + 1);
    if (w < 1 || w > nw || h < 1 || h > IQ(ls + 3 + w)) return 0;
    return zebra::bank::link(ls, IQ(ls + 3 + nw + w) + h - 1);
  }
  int hits_in_structure() {
    int n = 0;
    for (int S = 1; S <= 72; ++S)
      if (lhs(S) > 0) n += IQ(lhs(S) + 2);
    return n;
  }

  // The quantisation of a bank's distance and z: the distances of the
  // neighbouring TDC counts and the z of every other raw Z inside the
  // window, nearest to the truth; the mean gap between counts. The bank is
  // left as it was (a later hit's correction reads its TDC).
  void neighbours(int l, Measured& r) {
    std::vector<int32_t> saved(26);
    for (int k = 1; k <= 26; ++k) saved[static_cast<size_t>(k - 1)] = IQ(l + k);
    const float tdc = Q(l + 15), raw = Q(l + 16);
    r.dgap = 0;
    r.dother = r.zother = 1e30;
    for (int k : {-1, 1}) {
      Q(l + 15) = tdc + static_cast<float>(k);
      CVHCLK(l, 2);
      CVHTIM(l, 3);
      CVHVEL(l, 4);
      r.dgap += std::fabs(Q(l + 22) - r.d) / 2;
      r.dother = std::min(r.dother, std::fabs(Q(l + 22) - r.dtrue));
    }
    // The raw-Z window of the hit options.
    const int low = static_cast<int>(CVFFRD.R(cvf::CVHITI + 2)), high = static_cast<int>(CVFFRD.R(cvf::CVHITI + 3));
    for (int k = low; k <= high; ++k) {
      if (k == static_cast<int>(raw)) continue;
      Q(l + 16) = static_cast<float>(k);
      CVHZED(l, 1);
      CVHZCR(l);
      r.zother = std::min(r.zother, std::fabs(Q(l + 18) - r.ztrue));
    }
    for (int k = 1; k <= 26; ++k) IQ(l + k) = saved[static_cast<size_t>(k - 1)];
  }

  // Every simulated hit found under its hit code with its raw values; the
  // first hit of each wire (or the later ones), of one particle, measured
  // on its true side.
  std::vector<Measured> check_event(const SimEvent& ev) {
    std::vector<Measured> m;
    if (!hits_of(ev)) {
      EXPECT_TRUE(ev.hits.empty()) << "no hit structure";
      return m;
    }
    EXPECT_EQ(hits_in_structure(), static_cast<int>(ev.hits.size()));
    for (const rawsim::CvTruthHit& t : ev.hits) {
      const int l = find(t.code);
      if (l <= 0) {
        ADD_FAILURE() << "hit " << t.code << " not found";
        continue;
      }
      EXPECT_EQ(IQ(l + 3), t.code);
      if (t.tdc >= 0) {
        EXPECT_EQ(Q(l + 15), static_cast<float>(t.tdc)) << t.code;
        EXPECT_EQ(Q(l + 16), static_cast<float>(t.rawz)) << t.code;
        EXPECT_EQ(Q(l + 17), static_cast<float>(t.adc)) << t.code;
      }
      if ((t.code % 100 == 1) != first_hits_ || t.flags != 0) continue;
      const int S = t.code / 10000, w = (t.code / 100) % 100;
      // The true side's bank: its signed distance has the sign of the true
      // one (either bank on the wire itself).
      int b = l;
      const int mirror = LQ(l);
      if (mirror <= 0) {
        ADD_FAILURE() << "hit " << t.code << " without its mirror bank";
        continue;
      }
      const bool flip = std::fabs(t.d) > 1e-3 ? Q(l + 22) * t.d < 0
                                               : std::fabs(Q(mirror + 22) - t.d) < std::fabs(Q(l + 22) - t.d);
      if (flip) b = mirror;
      if (IQ(b + 1) <= 0 || IQ(b + 2) != 1) continue;  // outside a window
      EXPECT_EQ(IQ(b + 4), 1 + 2 + 4 + 8 + 16) << t.code;
      Measured r;
      r.code = t.code;
      r.axial = S <= 36;
      // The error the hit carries, taken at the true distance: the
      // resolution the simulation drew from.
      r.d = Q(b + 22), r.dtrue = t.d;
      r.sd = Q(b + 23) * CVSIGD(static_cast<float>(std::fabs(t.d)), S, w) / CVSIGD(std::fabs(Q(b + 22)), S, w);
      r.z = Q(b + 18), r.ztrue = t.z, r.sz = Q(b + 19);
      const double tx[3] = {t.x.x, t.x.y, t.x.z};
      float xyz[3], der[6];
      const float dz[2] = {Q(b + 22), Q(b + 18)};
      CVHXYZ(S, w, -1, dz, xyz, der);
      for (int k = 0; k < 3; ++k) r.x[k] = Q(b + 6 + k), r.xtrue[k] = tx[k];
      // The point is off by the distance's and z's own offsets.
      for (int k = 0; k < 3; ++k)
        r.tol[k] = std::fabs(der[2 * k] * (r.d - r.dtrue)) + std::fabs(der[2 * k + 1] * (r.z - r.ztrue)) + 2e-4;
      neighbours(b, r);
      m.push_back(r);
    }
    return m;
  }

  // Smearing off: the count and the raw Z nearest the truth, the point
  // off only by their rounding. Returns the hits that are not, telling the
  // first few; the number of hits checked in n.
  int disagreements(const std::vector<SimEvent>& events, int& n, bool tell = true) {
    int bad = 0;
    n = 0;
    for (const SimEvent& ev : events)
      for (const Measured& r : check_event(ev)) {
        ++n;
        bool ok = std::fabs(r.d - r.dtrue) <= r.dother + 1e-5 && std::fabs(r.d - r.dtrue) < 0.01;
        ok = ok && std::fabs(r.z - r.ztrue) <= r.zother + 1e-4;
        for (int k = 0; k < 3; ++k) ok = ok && std::fabs(r.x[k] - r.xtrue[k]) <= r.tol[k];
        if (ok) continue;
        if (tell && ++bad <= 5)
          ADD_FAILURE() << "hit " << r.code << ": d " << r.d << " true " << r.dtrue << ", z " << r.z << " true "
                        << r.ztrue << ", point " << r.x[0] << " " << r.x[1] << " " << r.x[2] << " true " << r.xtrue[0]
                        << " " << r.xtrue[1] << " " << r.xtrue[2];
        else if (!tell)
          ++bad;
      }
    return bad;
  }
};

TEST_F(CvEndToEnd, EveryHitFoundAndExactWithoutSmearing) {
  job();
  const rawsim::CvCalib cal = rawsim::CvCalib::defaults().without_track_angle();
  struct Case {
    const char* name;
    samples::Kind kind;
    int events, min_first_hits;
  };
  const Case cases[] = {
      {"muon pairs", samples::Kind::Muons, 20, 20 * 30},
      {"multihadrons", samples::Kind::Hadrons, 8, 8 * 100},
      {"cosmics", samples::Kind::Cosmics, 200, 300},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    int n = 0;
    EXPECT_EQ(disagreements(simulate(c.kind, c.events, 31, cal, exact()), n), 0);
    EXPECT_GE(n, c.min_first_hits);
  }
}

// The banks as the chamber books them: CVRA under DA, read by the hit
// process, and the truth bank CVMC, whose hit codes name every hit found.
// Near the wire the drift time measures the distance of closest approach
// (circular isochrones up to group 21's largest distance): the track-angle
// correction puts the hit back on the track, which the point on the drift
// line misses by the distance times 1 - cos of the crossing angle. Straight
// tracks passing 6 cm from the beam cross the cells at 15 to 40 degrees.
TEST_F(CvEndToEnd, TrackAngleCorrectionPutsNearWireHitsOnTheTrack) {
  job();
  rawsim::CvChamber chamber(rawsim::CvCalib::defaults(), exact());
  rawsim::SwimConfig sc;
  sc.scatter = false;
  double worst_plain = 0, worst_corrected = 0;
  int near = 0;
  for (double phi : {0.1, 0.93, 1.71, 2.62, 3.5, 4.4, 5.3}) {
    SCOPED_TRACE(phi);
    const double c = std::cos(phi), s = std::sin(phi);
    rawsim::Trajectory tr = rawsim::swim_one({6 * s, -6 * c, 0}, {900 * c, 900 * s, 300}, 1, 1e30, sc);
    tr.particle = 1;
    rawsim::Counters counts;
    RMARIN(4242, 0, 0);
    chamber.simulate({tr}, counts);
    booked_ = false;
    // The direction is all the correction takes from the helix.
    const float helix[5] = {1e-7f, static_cast<float>(phi), 0, 1.0f / 3, 0};
    for (const Measured& r : check_event({chamber.cvra_words(), chamber.hits()})) {
      if (!r.axial || std::fabs(r.d) > 0.2) continue;
      const int S = r.code / 10000, w = (r.code / 100) % 100;
      float xyz[3], der[6], dxyz[3];
      const float dz[2] = {static_cast<float>(r.d), static_cast<float>(r.z)};
      CVHXYZ(S, w, -1, dz, xyz, der);
      CVHTAC(dz[0], xyz, der, helix, dxyz);
      // Distance from the track in the transverse plane.
      const auto off = [&](double x, double y) { return std::fabs((x - 6 * s) * s - (y + 6 * c) * c); };
      worst_plain = std::max(worst_plain, off(xyz[0], xyz[1]));
      worst_corrected = std::max(worst_corrected, off(xyz[0] + dxyz[0], xyz[1] + dxyz[1]) - r.dgap);
      ++near;
    }
  }
  EXPECT_GT(near, 10);
  EXPECT_GT(worst_plain, 0.01);
  EXPECT_LT(worst_corrected, 0.001);
}

TEST_F(CvEndToEnd, TheTruthBankNamesEveryHit) {
  job();
  const rawsim::CvCalib cal = rawsim::CvCalib::defaults().without_track_angle();
  rawsim::CvChamber chamber(cal, exact());
  samples::Config gc;
  gc.seed = 3;
  samples::Generator gen(gc);
  int n = 0, bad = 0;
  for (int i = 0; i < 8; ++i) {
    RMARIN(100 + i, 0, 0);
    samples::Event e = gen.next(i % 2 ? samples::Kind::Hadrons : samples::Kind::Muons);
    rawsim::Counters counts;
    chamber.simulate(rawsim::swim(e, rawsim::SwimConfig{}), counts);
    xtavo_test::new_event();
    int32_t lchea = 0, lda = da();
    MZBOOK(ixevent(), lchea, lda, -5, "CHEA", 1, 1, 0, 2, 0);
    chamber.book(da(), zebra::bank::link(da(), 5));
    const int lcvmc = zebra::bank::link(zebra::bank::link(da(), 5), rawsim::kCvTruthLink);
    ASSERT_GT(lcvmc, 0);
    ASSERT_EQ(IQ(lcvmc - 1), rawsim::kCvTruthWords * static_cast<int>(chamber.hits().size()));
    SimEvent ev;
    for (int k = 1; k <= IQ(LQ(da() - 1) - 1); ++k) ev.words.push_back(IQ(LQ(da() - 1) + k));
    for (int b = lcvmc; b < lcvmc + IQ(lcvmc - 1); b += rawsim::kCvTruthWords) {
      rawsim::CvTruthHit t;
      t.code = IQ(b + 1), t.particle = IQ(b + 2), t.flags = IQ(b + 3);
      t.d = Q(b + 4), t.z = Q(b + 5), t.x = {Q(b + 6), Q(b + 7), Q(b + 8)};
      t.tdc = t.rawz = t.adc = -1;  // not in the truth
      ev.hits.push_back(t);
    }
    // The hit process on the bank as booked.
    int ierr = 0;
    CVBINI(ierr);
    CVHITS();
    ASSERT_EQ(kill_code(), 0);
    booked_ = true;
    int m = 0;
    bad += disagreements({ev}, m);
    booked_ = false;
    n += m;
  }
  EXPECT_EQ(bad, 0);
  EXPECT_GT(n, 400);
}

// Later hits on a wire (behind noise or another particle) carry the
// second-hit correction, the older one by default and the internal one
// when its group comes on a card file.
TEST_F(CvEndToEnd, LaterHitsOnAWireAreFoundAndCorrected) {
  std::string dr2h = "25 1 38\n";
  const double p[38] = {0.004, -0.003, 0.0008, 0, 0, 0, 0.002, -0.001, 0, 0.001, 0, 0, 0, 0, 1.0, 0.0005, 0, 0, 0,
                        0, 1.0, 0.0015, 0.001, 0.0012, 0.0014, 0.002, 10, 30, 0.0011, 0.0002, 0.0003, 10, 40, 1, 5,
                        20, 8, 50};
  for (double v : p) dr2h += std::to_string(v) + "\n";
  std::ofstream("dr2h.txt") << dr2h;
  for (bool internal : {false, true}) {
    SCOPED_TRACE(internal ? "internal correction" : "older correction");
    rawsim::CvCalib cal = rawsim::CvCalib::defaults().without_track_angle();
    CvEndToEnd::SetUp();
    if (internal) {
      std::ifstream in("dr2h.txt");
      std::vector<std::string> msgs;
      ASSERT_TRUE(rawsim::read_cv_cards(in, cal, msgs));
      fortran::OpenSpec how;
      how.file = "dr2h.txt";
      how.status = fortran::FileStatus::Old;
      ASSERT_EQ(fortran::uopen(32, how), 0);
      reals(cvf::CVCALFL, {32});
    }
    job();
    rawsim::CvConfig cfg = exact();
    cfg.noise = 0.05;
    const std::vector<SimEvent> events = simulate(samples::Kind::Hadrons, 10, 5, cal, cfg);
    int noise = 0;
    for (const SimEvent& ev : events)
      for (const rawsim::CvTruthHit& t : ev.hits) noise += t.flags == rawsim::kFlagNoise;
    EXPECT_GT(noise, 100);
    first_hits_ = false;
    int n = 0;
    EXPECT_EQ(disagreements(events, n), 0);
    EXPECT_GT(n, 50);
    EXPECT_TRUE(printed(internal ? "Second hit drift distance correction applied"
                                 : "Second hit time correction applied"));
    first_hits_ = true;
  }
}

// Width and mean of the pulls in drift-distance bins, axial and stereo.
TEST_F(CvEndToEnd, ResidualWidthsMatchTheSimulatedResolution) {
  job();
  const double edges[] = {0.1, 0.3, 0.6, 1.0, 1.4, 2.0};
  constexpr int kBins = 5;
  struct Sum {
    int n = 0;
    double s = 0, s2 = 0, q = 0, zs2 = 0;
  };
  Sum sums[2][kBins];
  rawsim::CvConfig cfg;
  cfg.efficiency = 1;
  for (const auto& [kind, n] : {std::pair{samples::Kind::Hadrons, 250}, std::pair{samples::Kind::Muons, 250}}) {
    for (const SimEvent& ev : simulate(kind, n, 77, rawsim::CvCalib::defaults().without_track_angle(), cfg)) {
      for (const Measured& r : check_event(ev)) {
        const double a = std::fabs(r.dtrue);
        int bin = -1;
        for (int k = 0; k < kBins; ++k)
          if (a >= edges[k] && a < edges[k + 1]) bin = k;
        if (bin < 0) continue;
        Sum& x = sums[r.axial ? 0 : 1][bin];
        const double p = (r.d - r.dtrue) / r.sd;
        ++x.n, x.s += p, x.s2 += p * p;
        // The rounding of the TDC count adds a uniform part.
        x.q += r.dgap * r.dgap / 12 / (r.sd * r.sd);
        x.zs2 += (r.z - r.ztrue) * (r.z - r.ztrue) / (r.sz * r.sz);
      }
      if (HasFailure()) return;
    }
  }
  for (int kind = 0; kind < 2; ++kind)
    for (int k = 0; k < kBins; ++k) {
      const Sum& x = sums[kind][k];
      // The axial cells end before 1.4 cm.
      if (kind == 0 && k == kBins - 1) {
        EXPECT_LT(x.n, 200);
        continue;
      }
      ASSERT_GT(x.n, 1500) << kind << " " << k;
      const double mean = x.s / x.n;
      const double width = std::sqrt(x.s2 / x.n - mean * mean);
      const double unquantised = std::sqrt(x.s2 / x.n - mean * mean - x.q / x.n);
      std::printf("%s |d| %.1f-%.1f cm: %6d hits, pull mean %+.4f width %.4f (%.4f without rounding), "
                  "z pull width %.4f\n",
                  kind == 0 ? "axial " : "stereo", edges[k], edges[k + 1], x.n, mean, width, unquantised,
                  std::sqrt(x.zs2 / x.n));
      EXPECT_NEAR(unquantised, 1.0, 0.04) << kind << " " << k;
      EXPECT_NEAR(mean, 0.0, 0.05) << kind << " " << k;
      EXPECT_NEAR(std::sqrt(x.zs2 / x.n), 1.0, 0.05) << kind << " " << k;
    }
}

// Simulations with other constants; each one's card file on the
// calibration-file card gives back the truth.
TEST_F(CvEndToEnd, CardFileOfAMiscalibratedSimulationRestoresAgreement) {
  auto per_wire = [](int g, int type, int np, int entries, auto value) {
    std::string t = std::to_string(g) + " " + std::to_string(type) + " " + std::to_string(np) + "\n";
    for (int e = 1; e <= entries; ++e) {
      for (int k = 1; k <= np; ++k) t += std::to_string(value(e, k)) + " ";
      t += "\n";
    }
    return t;
  };
  struct Case {
    const char* name;
    std::string cards;
  };
  const Case cases[] = {
      {"timing, non-linear velocity, z fit, staggers",
       "* the chamber as simulated\n"
       "10 1 2\n0.6702 0.05\n"
       "16 1 2\n398.5 377.0\n"
       "17 1 1\n2.25\n"
       "13 5 7\n0.00410 1.263 -0.04 -0.037 0.0128 0.0145 -30.5\n0.00440 0 0 0 0 0 0\n"
       "8 1 9\n5 21 42 59.3 -3.70 0.18521 -0.006295 0.000074 0\n" +
           per_wire(4, 3, 2, 18, [](int e, int) { return e % 2 ? -0.006 : 0.006; })},
      {"linear velocity per wire, simple z polynomial, per-wire t0",
       per_wire(13, 3, 1, 18, [](int e, int) { return 0.0040 + 0.00002 * e; }) +
           "8 1 3\n49.0 -1.55 -0.0002\n" + per_wire(18, 4, 1, 648, [](int e, int) { return 0.01 * (e % 17) - 0.08; })},
      {"alignment, wire ends, anode planes, radii, Lorentz angle, sag",
       "5 1 6\n0.05 -0.03 0.2 0.0005 -0.0003 0.0002\n"
       "2 1 2\n-49.5 50.3\n"
       "14 5 1\n0.11\n0.13\n" +
           per_wire(3, 2, 2, 72,
                    [](int e, int k) {
                      const double deg = fortran::pi<double> / 180;
                      const double f = e <= 36 ? (10.0 * (e - 1) + 5) * deg
                                               : (10.0 * (e - 37) + (k == 1 ? 20 : 0)) * deg;
                      return f + (k == 1 ? 0.0004 : -0.0003);
                    }) +
           per_wire(1, 3, 2, 18,
                    [](int e, int k) {
                      const double r = e <= 12 ? 10.3308 + 0.5308 * (e - 1) : 19.1 + 0.5 * (e - 13);
                      return r + (k == 1 ? 0.004 : -0.003);
                    }) +
           per_wire(9, 3, 1, 18, [](int e, int) { return e % 2 ? -0.004 : 0.004; })},
  };
  int unit = 31;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string file = "miscal" + std::to_string(unit) + ".txt";
    std::ofstream(file) << c.cards;
    rawsim::CvCalib cal = rawsim::CvCalib::defaults().without_track_angle();
    {
      std::ifstream in(file);
      std::vector<std::string> msgs;
      ASSERT_TRUE(rawsim::read_cv_cards(in, cal, msgs));
      ASSERT_TRUE(msgs.empty()) << msgs.front();
    }
    const std::vector<SimEvent> events = simulate(samples::Kind::Muons, 10, 9, cal, exact());
    int n = 0;
    // With the default calibration most hits are off.
    CvEndToEnd::SetUp();
    job();
    EXPECT_GT(disagreements(events, n, false), n / 2);
    // The card file read on set-up gives them back.
    CvEndToEnd::SetUp();
    fortran::OpenSpec how;
    how.file = file;
    how.status = fortran::FileStatus::Old;
    ASSERT_EQ(fortran::uopen(unit, how), 0);
    reals(cvf::CVCALFL, {static_cast<float>(unit)});
    job();
    EXPECT_EQ(disagreements(events, n), 0);
    EXPECT_GT(n, 300);
    ++unit;
  }
}

}  // namespace
