// The vertex-chamber model: hits on the drift surfaces the trajectory
// crosses, the inversion of the calibration, the raw bank's layout.
#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <sstream>

#include "fortran/intrinsics.hpp"
#include "mathlib/mathlib.hpp"
#include "tools/rawsim/rawsim.hpp"

using namespace rawsim;

namespace {


SwimConfig quiet(double bz = 4.35) {
  SwimConfig c;
  c.max_turns = 30;
  c.scatter = false;
  c.bz = bz;
  c.rmax = 30;
  return c;
}

CvConfig exact() {
  CvConfig c;
  c.efficiency = 1;
  c.smear = false;
  return c;
}

Vec3 dirv(double phi, double costh, double p) {
  double s = std::sqrt(1 - costh * costh);
  return {p * s * std::cos(phi), p * s * std::sin(phi), p * costh};
}

double dist(const Vec3 &a, const Vec3 &b) {
  return std::sqrt((a.x - b.x) * (a.x - b.x) + (a.y - b.y) * (a.y - b.y) + (a.z - b.z) * (a.z - b.z));
}

}  // namespace

TEST(SimCvGeometry, DefaultWiresAsTheCalibrationDerivesThem) {
  CvCalib cal = CvCalib::defaults();
  CvGeometry g(cal);
  const CvWire &w = g.wire(1, 1);
  EXPECT_NEAR(w.xc, 10.2918, 1e-4);
  EXPECT_NEAR(w.yc, 0.8964, 1e-4);
  EXPECT_NEAR(w.rc, 10.3308, 1e-4);
  EXPECT_NEAR(w.L, 50, 1e-12);
  EXPECT_NEAR(g.wire(37, 1).F, 10 * fortran::pi<double> / 180, 1e-9);
  EXPECT_NEAR(g.wire(37, 1).tau, std::tan(-10 * fortran::pi<double> / 180), 1e-9);
  EXPECT_FALSE(g.wire(19, 11).live);
  EXPECT_TRUE(g.wire(19, 10).live);
}

TEST(SimCvHits, EveryCrossingLiesOnTheTrajectory) {
  CvCalib cal = CvCalib::defaults();
  CvChamber cv(cal, exact());
  struct Case {
    const char *what;
    Vec3 x0, p;
    double q;
    int min_hits;
    bool both_signs = false, two_sectors = false;
  };
  const Case cases[] = {
      {"stiff radial", {0, 0, 0}, dirv(0.4, 0.0, 40), 1, 18},
      {"forward, |z| near L", {0, 0, 0}, dirv(1.0, 0.915, 10), -1, 6},
      {"anode-plane crossing", {0, 0, 0}, dirv(6.6 * fortran::pi<double> / 180, 0.1, 0.3), 1, 12, true},
      {"sector boundary", {0, 0, 0}, dirv(8.6 * fortran::pi<double> / 180, -0.2, 0.35), -1, 12, false, true},
      {"curler", {0, 0, 0}, dirv(2.0, 0.02, 0.0118), 1, 100},
      {"cosmic", {-300, 8, 5}, {2, 0.0, 0.1}, 1, 30},
  };
  for (const Case &c : cases) {
    Trajectory t = swim_one(c.x0, c.p, c.q, 1e30, quiet());
    auto xs = cv.crossings(t);
    EXPECT_GE(static_cast<int>(xs.size()), c.min_hits) << c.what;
    int pos = 0, neg = 0;
    std::map<int, int> sectors;
    for (const auto &x : xs)
      if (x.S <= 36) (x.d > 0 ? pos : neg)++, sectors[x.S]++;
    if (c.both_signs) {
      EXPECT_TRUE(pos > 0 && neg > 0) << c.what;
    }
    if (c.two_sectors) {
      EXPECT_GE(sectors.size(), 2u) << c.what;
    }
    for (const auto &x : xs) {
      Vec3 P = cv.geometry().point(x.S, x.w, x.d, x.z);
      EXPECT_LT(dist(P, t.at(x.s)), 1e-4) << c.what << " S " << x.S << " w " << x.w;
      EXPECT_LT(std::fabs(x.z), 50) << c.what;
    }
  }
}

TEST(SimCvHits, StraightTrackInZeroFieldHasTheClosedFormDistance) {
  CvCalib cal = CvCalib::defaults();
  for (auto &v : cal.g[9].v) v = 0;  // no sag
  CvChamber cv(cal, exact());
  Vec3 x0{0.3, -0.2, 1.0}, p{std::cos(0.3), std::sin(0.3), 0.4};
  Trajectory t = swim_one(x0, p, 1, 1e30, quiet(0.0));
  auto xs = cv.crossings(t);
  int axial = 0;
  for (const auto &x : xs) {
    if (x.S > 36) continue;
    ++axial;
    const CvWire &w = cv.geometry().wire(x.S, x.w);
    double vx = -std::sin(w.F + w.lambda), vy = std::cos(w.F + w.lambda);
    double n = std::hypot(p.x, p.y), tx = p.x / n, ty = p.y / n;
    double ax = w.xc - x0.x, ay = w.yc - x0.y;
    double cross_tv = tx * vy - ty * vx;
    double d = (ax * ty - ay * tx) / cross_tv;
    double u = (ax * vy - ay * vx) / cross_tv;
    EXPECT_NEAR(x.d, d, 1e-7);
    EXPECT_NEAR(x.z, x0.z + u * p.z / n, 1e-7);
  }
  EXPECT_EQ(axial, 12);
}

TEST(SimCvHits, ARadialTrackGivesOneHitPerLiveWire) {
  CvCalib cal = CvCalib::defaults();
  CvChamber cv(cal, exact());
  struct Case {
    double phi_deg;
    int axial, stereo;
  };
  for (Case c :
       {Case{2, 12, 6}, Case{183, 11, 6}, Case{273, 8, 6}, Case{287, 12, 0}, Case{27, 12, 5}, Case{222, 12, 4}}) {
    Trajectory t = swim_one({0, 0, 0}, dirv(c.phi_deg * fortran::pi<double> / 180, 0, 1000), 1, 1e30, quiet());
    Counters n;
    cv.simulate({t}, n);
    int a = 0, s = 0;
    for (const auto &h : cv.hits()) (h.code / 10000 <= 36 ? a : s)++;
    EXPECT_EQ(a, c.axial) << c.phi_deg;
    EXPECT_EQ(s, c.stereo) << c.phi_deg;
  }
}

TEST(SimCvHits, CountsBeyondTheirFieldAreClampedAndCounted) {
  CvCalib cal = CvCalib::defaults();
  cal.g[16].v[0] = 3000;  // a t0 beyond the TDC range
  CvChamber cv(cal, exact());
  Trajectory t = swim_one({0, 0, 0}, dirv(0.3, 0.0, 50), 1, 1e30, quiet());
  Counters n;
  cv.simulate({t}, n);
  ASSERT_EQ(cv.hits().size(), 18u);
  for (const auto &h : cv.hits()) EXPECT_EQ(h.tdc, 4095);
  EXPECT_EQ(n.clamped, 18);
}

TEST(SimCvHits, AWireKeepsSevenHitsInTimeOrderAndMergesCloseOnes) {
  CvCalib cal = CvCalib::defaults();
  CvChamber cv(cal, exact());
  const CvWire &w12 = cv.geometry().wire(2, 12);
  std::vector<Trajectory> ts;
  // Nine stiff radial tracks 1.2 mm apart at wire 12, one side of it, and
  // a tenth 0.1 mm from the first.
  for (int k = 0; k < 9; ++k)
    ts.push_back(swim_one({0, 0, 0}, dirv(w12.F + (0.03 + 0.12 * k) / w12.rc, 0, 1000), 1, 1e30, quiet()));
  ts.push_back(swim_one({0, 0, 0}, dirv(w12.F + 0.04 / w12.rc, 0, 1000), 1, 1e30, quiet()));
  Counters n;
  cv.simulate(ts, n);
  std::vector<CvTruthHit> on12;
  for (const auto &h : cv.hits())
    if (h.code / 100 == 2 * 100 + 12) on12.push_back(h);
  ASSERT_EQ(on12.size(), 7u);
  for (size_t k = 0; k < on12.size(); ++k) {
    EXPECT_EQ(on12[k].code % 100, static_cast<int>(k) + 1);
    if (k > 0) {
      EXPECT_GT(on12[k].tdc, on12[k - 1].tdc);
    }
  }
  EXPECT_EQ(on12[0].flags & kFlagMerged, kFlagMerged);
  EXPECT_EQ(on12[1].flags & kFlagMerged, 0);
  EXPECT_GE(n.dropped, 2);
  EXPECT_GE(n.merged, 1);
}

TEST(SimCvResponse, CountsGiveBackDistanceAndZ) {
  // The defaults (older second-hit correction), and an internal second-hit
  // group that replaces it.
  CvCalib with_dr2h = CvCalib::defaults();
  with_dr2h.g[25].type = 1;
  with_dr2h.g[25].np = 38;
  with_dr2h.g[25].v.assign(38, 0.0);
  auto &q = with_dr2h.g[25].v;
  q[0] = -0.02, q[1] = 0.005, q[6] = 0.001, q[25] = 0.001, q[26] = 10, q[27] = 10;
  q[31] = 40, q[32] = 50, q[33] = -1, q[34] = -1, q[35] = -1, q[36] = 1, q[37] = 0;
  for (const CvCalib &cal : {CvCalib::defaults(), with_dr2h}) {
    CvResponse r(cal);
    EXPECT_NE(r.second_hit(900, 700, 20, 25), 0.0);
    struct Wire {
      int S, w;
    };
    for (Wire x : {Wire{1, 1}, Wire{1, 2}, Wire{40, 3}, Wire{40, 4}}) {
      for (double d : {0.0, 0.02, 0.55, 1.4, -0.02, -0.55, -1.4}) {
        for (int hitno : {1, 2}) {
          // A later hit on a wire lies beyond the first one.
          if (hitno == 2 && std::fabs(d) < 0.5) continue;
          int side = r.side_for(x.S, x.w, d);
          EXPECT_EQ(r.drift_sign(x.S, x.w, side), d >= 0 ? 1 : -1);
          int adc = 20, prev_tdc = 500, prev_adc = 25;
          int tdc = r.tdc_for(x.S, x.w, side, std::fabs(d), hitno, adc, prev_tdc, prev_adc);
          double back =
              r.distance_of_tdc(x.S, x.w, side, tdc, hitno, adc, prev_tdc, prev_adc) * r.drift_sign(x.S, x.w, side);
          // Within half a count of the relation's local slope, and d = 0
          // within the count that straddles the t0.
          double step = std::fabs(r.distance_of_tdc(x.S, x.w, side, tdc + 1, hitno, adc, prev_tdc, prev_adc) -
                                  r.distance_of_tdc(x.S, x.w, side, tdc, hitno, adc, prev_tdc, prev_adc));
          EXPECT_LE(std::fabs(back - d), std::max(0.5 * step, 0.0015) + 1e-9)
              << x.S << " " << x.w << " d " << d << " h " << hitno;
        }
      }
      for (double z : {-45.0, -20.0, 0.0, 13.0, 44.0}) {
        int raw = r.raw_for(x.S, x.w, z);
        double back = r.z_of_raw(x.S, x.w, raw);
        double bin =
            std::fabs(r.z_of_raw(x.S, x.w, std::min(raw + 1, 63)) - r.z_of_raw(x.S, x.w, std::max(raw - 1, 0))) / 2;
        EXPECT_LE(std::fabs(back - z), 0.5 * bin + 1e-9) << "z " << z;
      }
    }
  }
}

namespace {

struct Decoded {
  int sector, wire, count, tdc, rawz, adc;
};

// The raw-bank layout read independently of the writer.
std::vector<Decoded> decode(const std::vector<int32_t> &w, const CvCalib &cal) {
  std::map<int, int> sector_of;
  for (int s = 1; s <= 36; ++s) sector_of[static_cast<int>(cal.par(15, s, 1, 1))] = s;
  std::vector<Decoded> out;
  size_t i = 0;
  while (i < w.size()) {
    uint32_t h = static_cast<uint32_t>(w[i++]);
    int code = static_cast<int>(h & 0xffff), N = static_cast<int>((h >> 16) & 0x7fff);
    EXPECT_EQ(N % 2, 1);
    EXPECT_TRUE(sector_of.count(code)) << code;
    for (int k = 0; k < (N - 1) / 2; ++k) {
      uint32_t x = static_cast<uint32_t>(w.at(i++));
      Decoded d;
      d.sector = sector_of[code];
      d.wire = x & 31;
      d.count = (x >> 5) & 7;
      d.rawz = (x >> 9) & 63;
      d.tdc = (x >> 16) & 4095;
      d.adc = static_cast<int>((x >> 28) & 15) + 16 * ((x >> 15) & 1) + 32 * ((x >> 8) & 1);
      out.push_back(d);
    }
  }
  return out;
}

}  // namespace

TEST(SimCvRaw, TheRawBankCarriesEveryHitFieldByField) {
  CvCalib cal = CvCalib::defaults();
  CvConfig cfg;
  cfg.noise = 0.02;
  CvChamber cv(cal, cfg);
  RMARIN(4711, 0, 0);
  std::vector<Trajectory> ts;
  for (int k = 0; k < 12; ++k)
    ts.push_back(
        swim_one({0, 0, 0}, dirv(0.5 * k + 0.1, 0.3 - 0.05 * k, 0.4 + 0.3 * k), k % 2 ? 1 : -1, 1e30, quiet()));
  Counters n;
  cv.simulate(ts, n);
  ASSERT_GT(cv.hits().size(), 100u);
  auto dec = decode(cv.cvra_words(), cal);
  ASSERT_EQ(dec.size(), cv.hits().size());
  std::map<int, int> per_wire;
  for (const auto &h : cv.hits()) per_wire[h.code / 100]++;
  for (size_t k = 0; k < dec.size(); ++k) {
    const CvTruthHit &h = cv.hits()[k];
    int S = h.code / 10000, w = h.code / 100 % 100;
    int sector = S <= 36 ? S : S - 36, wire = S <= 36 ? w : 12 + w;
    EXPECT_EQ(dec[k].sector, sector);
    EXPECT_EQ(dec[k].wire, wire);
    EXPECT_EQ(dec[k].count, per_wire[h.code / 100]);
    EXPECT_EQ(dec[k].tdc, h.tdc);
    EXPECT_EQ(dec[k].rawz, h.rawz);
    EXPECT_EQ(dec[k].adc, h.adc);
    EXPECT_LE(h.code % 100, 7);
  }
}

TEST(SimCvCards, ACardFileReplacesGroupsAndStopsAtABadHeader) {
  CvCalib cal = CvCalib::defaults();
  std::istringstream in("* global t0 shifted\n12 1 4\n410 0 0 410\n5 7 1\n1 2 3\n");
  std::vector<std::string> msgs;
  EXPECT_FALSE(read_cv_cards(in, cal, msgs));
  EXPECT_DOUBLE_EQ(cal.par(12, 1, 1, 1), 410);
  ASSERT_FALSE(msgs.empty());
  EXPECT_NE(msgs.back().find("not recognised"), std::string::npos);
  CvCalib c2 = CvCalib::defaults();
  std::istringstream in2("30 1 2\n1.5 0.25D1\n16 1 2\n400 380\n");
  EXPECT_TRUE(read_cv_cards(in2, c2, msgs));
  EXPECT_EQ(c2.nlinks, 30);
  EXPECT_DOUBLE_EQ(c2.par(30, 5, 1, 2), 2.5);
  EXPECT_DOUBLE_EQ(CvResponse(c2).t0(1, 1), 400);
}
