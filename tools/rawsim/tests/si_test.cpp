// The silicon of the raw simulation: the wafers of each configuration and
// their default alignment in closed form, charge sharing and clamping on
// hand-made tracks, the SIRA/SIRD and cheat banks word by word, the
// pedestal and bad-channel files, and a file written by the job.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <limits>
#include <map>

#include "framework/blocks.hpp"
#include "framework/framework.hpp"
#include "mathlib/mathlib.hpp"
#include "testing/scratch.hpp"
#include "tools/rawsim/si.hpp"
#include "tools/rawsim/tests/sim_test.hpp"
#include "zebra/zebra.hpp"

using namespace rawsim;
using namespace rawsim::si;

namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

double azimuth(const Vec3 &v) { return std::atan2(v.y, v.x); }
double radius(const Vec3 &v) { return std::hypot(v.x, v.y); }

// A straight line from the origin through a local point of a wafer.
Trajectory line_through(const Wafer &w, const Vec3 &local, int particle = 1) {
  Vec3 g = w.f.to_global(local);
  double n = std::sqrt(g.x * g.x + g.y * g.y + g.z * g.z);
  Trajectory t;
  t.particle = particle;
  t.p = 1.0;
  t.seg.push_back(Segment{{0, 0, 0}, {g.x / n, g.y / n, g.z / n}, 0, 30, 0});
  return t;
}

Config quiet(int experiment) {
  Config c;
  c.experiment = experiment;
  c.noise = false;
  return c;
}

const Crossing *find(const std::vector<Crossing> &xs, int code, int det) {
  for (const Crossing &x : xs)
    if (x.code == code && x.det == det) return &x;
  return nullptr;
}

using rawsim_test::down;
class SimSi : public rawsim_test::StoresTest {};

}  // namespace

TEST(SimSiGeometry, SidesAndDetectorsOfEachConfiguration) {
  struct Case {
    int experiment, period, sides, detectors, barrel1;
  };
  for (const Case &k : {Case{1002, 1, 25, 75, 11}, Case{1004, 2, 50, 150, 22}, Case{1008, 3, 108, 270, 48},
                        Case{1007, 3, 84, 222, 24}}) {
    Geometry g(k.experiment, false);
    EXPECT_EQ(g.period(), k.period) << k.experiment;
    EXPECT_EQ(static_cast<int>(g.sides().size()), k.sides) << k.experiment;
    EXPECT_EQ(g.detectors(), k.detectors) << k.experiment;
    int b1 = 0;
    for (const Side &s : g.sides()) b1 += s.barrel == 1;
    EXPECT_EQ(b1, k.barrel1) << k.experiment;
  }
  // Barrel 1 of period 3 in increasing code: long, short, and their z sides;
  // experiment 7 keeps only the long ones there.
  std::vector<int> codes, want;
  const Geometry p3(1008, false), e7(1007, false);
  for (const Side &s : p3.sides())
    if (s.barrel == 1) codes.push_back(s.code);
  for (int base : {0, 100})
    for (int first : {1, 28})
      for (int c = first; c < first + 12; ++c) want.push_back(base + c);
  EXPECT_EQ(codes, want);
  for (const Side &s : e7.sides()) {
    if (s.barrel == 1) {
      EXPECT_LT(s.code % 100, 13) << s.code;
    }
  }
}

TEST(SimSiGeometry, NominalWafersInClosedForm) {
  // Period 1, ladder 1: azimuth 0.75 x 2 pi / 11, centre at radius 6.1.
  Geometry p1(1002, false);
  const Side &l1 = *p1.side(1);
  EXPECT_NEAR(l1.f.c.x, 5.5488, 1e-4);
  EXPECT_NEAR(l1.f.c.y, 2.5340, 1e-4);
  EXPECT_NEAR(azimuth(l1.f.c), 0.428399, 1e-6);
  std::array<double, 6> want{90, 114.545456, 90, 204.545456, 0, 0};
  for (int k = 0; k < 6; ++k) EXPECT_NEAR(l1.f.angles()[static_cast<size_t>(k)], want[static_cast<size_t>(k)], 1e-4) << k;
  ASSERT_EQ(l1.det.size(), 3u);
  for (int d = 0; d < 3; ++d) {
    EXPECT_NEAR(radius(l1.det[static_cast<size_t>(d)].f.c), 6.085, 1e-6);
    EXPECT_NEAR(l1.det[static_cast<size_t>(d)].f.c.z, -6.025 + 6.025 * d, 1e-9);
  }
  // The first ladder of barrel 2 at azimuth 0, its local x along -y.
  const Side &l12 = *p1.side(12);
  EXPECT_NEAR(l12.f.c.x, 7.5, 1e-9);
  EXPECT_NEAR(l12.f.c.y, 0, 1e-9);
  EXPECT_NEAR(l12.f.angles()[1], 270, 1e-9);
  // Period 2: the z side shares ladder 1's frame; its wafers sit at 6.0825
  // with local x and y reversed.
  Geometry p2(1004, false);
  const Side &r = *p2.side(1), &z = *p2.side(101);
  EXPECT_NEAR(z.f.c.x, r.f.c.x, 1e-12);
  for (size_t d = 0; d < 3; ++d) {
    EXPECT_NEAR(radius(z.det[d].f.c), 6.0825, 1e-6);
    EXPECT_NEAR(radius(r.det[d].f.c), 6.054, 1e-6);
    std::array<double, 6> a = z.det[d].f.angles(), b = r.det[d].f.angles();
    EXPECT_NEAR(std::fmod(a[1] - b[1] + 360, 360), 180, 1e-6);
    EXPECT_NEAR(std::fmod(a[3] - b[3] + 360, 360), 180, 1e-6);
  }
  // Period 3: long and short ladder centres and short-ladder wafers along z.
  Geometry p3(1008, false);
  EXPECT_NEAR(p3.side(1)->f.c.z, -6.045, 1e-9);
  EXPECT_NEAR(p3.side(28)->f.c.z, 9.0925, 1e-9);
  ASSERT_EQ(p3.side(28)->det.size(), 2u);
  EXPECT_NEAR(p3.side(28)->det[0].f.c.z, 12.115, 1e-9);
  EXPECT_NEAR(p3.side(28)->det[1].f.c.z, 6.07, 1e-9);
  EXPECT_NEAR(p3.side(28)->det[0].f.u[2].z, -1, 1e-12);  // mounted end-for-end
  EXPECT_NEAR(Geometry(1007, false).side(1)->f.c.z, 0, 1e-9);
}

TEST(SimSiGeometry, DefaultBarrelAlignmentMovesEveryWaferRigidly) {
  // Experiment 2: both barrels shifted by (-0.034, -0.0195, -0.37) cm and
  // turned mostly about z, by -4.068 degrees.
  Geometry nom(1002, false), al(1002, true);
  for (size_t i = 0; i < nom.sides().size(); ++i) {
    const Side &a = nom.sides()[i], &b = al.sides()[i];
    for (size_t d = 0; d < a.det.size(); ++d) {
      const Vec3 &p = a.det[d].f.c, &q = b.det[d].f.c;
      // A turn about the barrel centre, then the shift.
      const Vec3 r{q.x + 0.034, q.y + 0.0195, q.z + 0.37};
      EXPECT_NEAR(std::hypot(r.x, r.y, r.z), std::hypot(p.x, p.y, p.z), 1e-9) << a.code;
      EXPECT_NEAR(r.z, p.z, 0.02) << a.code;
      if (p.z == 0) {
        EXPECT_NEAR(std::remainder(azimuth(r) - azimuth(p), 2 * M_PI) * 180 / M_PI, -4.068, 0.002) << a.code;
      }
      // The wafer normal turns with it.
      EXPECT_NEAR(std::remainder(azimuth(b.det[d].f.u[1]) - azimuth(a.det[d].f.u[1]), 2 * M_PI) * 180 / M_PI,
                  -4.068, 0.01);
    }
    if (i + 1 < nom.sides().size() && a.barrel == nom.sides()[i + 1].barrel) {
      // Distances within a barrel are kept.
      const Vec3 &p1 = a.det[0].f.c, &p2 = nom.sides()[i + 1].det[0].f.c;
      const Vec3 &q1 = b.det[0].f.c, &q2 = al.sides()[i + 1].det[0].f.c;
      EXPECT_NEAR(std::hypot(p1.x - p2.x, p1.y - p2.y, p1.z - p2.z), std::hypot(q1.x - q2.x, q1.y - q2.y, q1.z - q2.z),
                  1e-9);
    }
  }
  // Experiments without barrel constants stay nominal.
  for (int e : {1005, 1007, 1008})
    EXPECT_NEAR(Geometry(e, true).sides()[3].det[1].f.c.x, Geometry(e, false).sides()[3].det[1].f.c.x, 0) << e;
}

TEST(SimSiGeometry, ResidualMisalignmentMovesTheZSidesAlongZOnly) {
  // Per period: the z sides' detectors off their places along z, by a
  // displacement the two barrels share at an azimuth and a spread of their
  // own; the same detector in every job and for both experiments of a
  // period.
  auto moves = [](int e) {
    Config on = quiet(e), off = quiet(e);
    off.residual_z = false;
    const Detector a(on), b(off), again(on);
    std::map<int, double> m;  // 10 * code + detector index -> dz
    for (size_t i = 0; i < a.geometry().sides().size(); ++i) {
      const Side &s = a.geometry().sides()[i], &t = b.geometry().sides()[i];
      for (size_t d = 0; d < s.det.size(); ++d) {
        const Vec3 &p = s.det[d].f.c, &q = t.det[d].f.c;
        EXPECT_EQ(p.x, q.x) << s.code;
        EXPECT_EQ(p.y, q.y) << s.code;
        for (size_t k = 0; k < 3; ++k) EXPECT_EQ(s.det[d].f.u[k].z, t.det[d].f.u[k].z) << s.code;
        EXPECT_EQ(p.z, again.geometry().sides()[i].det[d].f.c.z) << s.code;
        if (s.zside())
          m[10 * s.code + static_cast<int>(d)] = p.z - q.z;
        else
          EXPECT_EQ(p.z, q.z) << s.code;
      }
    }
    return m;
  };
  for (int e : {1004, 1008}) {
    const std::map<int, double> m = moves(e);
    const Geometry g(e);
    ASSERT_GT(m.size(), 50u) << e;
    // All of it: the shared part and the detectors' own, in quadrature.
    double sum = 0, n = 0;
    for (const auto &[k, dz] : m) sum += dz * dz, ++n;
    EXPECT_NEAR(std::sqrt(sum / n), std::hypot(kResidualSupport, kResidualWafer), 0.2 * kResidualSupport) << e;
    // Less the shared part at its azimuth, the detectors' own spread.
    double own = 0;
    for (const auto &[k, dz] : m) {
      const Vec3 &c = g.side(k / 10)->det[static_cast<size_t>(k % 10)].f.c;
      own += std::pow(dz - residual_support(period(e), azimuth(c)), 2);
    }
    EXPECT_NEAR(std::sqrt(own / n), kResidualWafer, 0.25 * kResidualWafer) << e;
    // The shared part: its rms over azimuth, no mean (no shift of the whole).
    double shared = 0, mean = 0;
    for (int i = 0; i < 360; ++i) {
      const double f = residual_support(period(e), i * M_PI / 180);
      shared += f * f, mean += f / 360;
    }
    EXPECT_NEAR(mean, 0, 1e-9) << e;
    EXPECT_NEAR(std::sqrt(shared / 360), kResidualSupport, 1e-6 * kResidualSupport) << e;
  }
  // Experiment 7 (its ladders further along z, barrel 1's short ones
  // missing): the same moves.
  const std::map<int, double> m7 = moves(1007), m8 = moves(1008);
  EXPECT_LT(m7.size(), m8.size());
  for (const auto &[k, dz] : m7) EXPECT_NEAR(dz, m8.at(k), 1e-12) << k;
}

TEST(SimSiReadout, DaqLaddersFieldsAndScales) {
  struct Daq {
    int code, experiment, daq;
  };
  for (const Daq &k : {Daq{1, 2, 5}, Daq{10, 3, 7}, Daq{19, 1, 25}, Daq{12, 3, 18}, Daq{7, 5, 7}, Daq{1, 1002, 1},
                       Daq{101, 2, 101}})
    EXPECT_EQ(daq_ladder(k.code, k.experiment), k.daq) << k.code << " " << k.experiment;
  struct Field {
    double v, s;
    int bits;
    bool is_signed;
    uint32_t out;
    int clamped;
  };
  for (const Field &k : {Field{32.767, 1000, 16, true, 32767, 0}, Field{40.0, 1000, 16, true, 32767, 1},
                         Field{-40.0, 1000, 16, true, 0x8000, 1}, Field{-0.1, 1000, 16, true, 65436, 0},
                         Field{70000, 1, 16, false, 65535, 1}, Field{-1, 1, 16, false, 0, 1},
                         Field{1023.0, 10, 16, true, 10230, 0}}) {
    int n = 0;
    EXPECT_EQ(field(k.v, k.s, k.bits, k.is_signed, n), k.out) << k.v;
    EXPECT_EQ(n, k.clamped) << k.v;
  }
  EXPECT_EQ(scale(1004), 1000.0);
  EXPECT_EQ(scale(7), 10.0);
  EXPECT_EQ(channel_offset(1004), 0);
  EXPECT_EQ(channel_offset(7), 1);
}

TEST(SimSiCharge, SharingKeepsTheChargeAndPutsTheCentroidOnTheMidPlaneCrossing) {
  struct Case {
    int experiment, code, det;
    Vec3 local;
  };
  for (const Case &k : {Case{1002, 1, 2, {0.3, 0, 1.0}}, Case{1002, 17, 1, {-1.2, 0, -0.4}},
                        Case{1004, 101, 2, {0.2, 0, 1.37}}, Case{1004, 112, 3, {-0.5, 0, -2.1}},
                        Case{1008, 30, 1, {0.7, 0, 0.5}}, Case{1008, 140, 2, {0.1, 0, -1.9}}}) {
    Detector det(quiet(k.experiment));
    const Side &sd = *det.geometry().side(k.code);
    Trajectory t = line_through(sd.det[static_cast<size_t>(k.det - 1)], k.local);
    std::vector<Crossing> xs = det.crossings(t);
    const Crossing *x0 = find(xs, k.code, k.det);
    ASSERT_NE(x0, nullptr) << k.code;
    Crossing x = *x0;
    EXPECT_NEAR(x.lmid.x, k.local.x, 1e-6) << k.code;
    EXPECT_NEAR(x.lmid.z, k.local.z, 1e-6) << k.code;
    // The Landau variable 0: the most probable charge of the path.
    det.deposit(x, 0.0, false);
    EXPECT_NEAR(x.charge, det.config().mip * x.path / (2 * sd.half_thickness), 1e-9);
    EXPECT_GT(x.path, 2 * sd.half_thickness);
    double q = 0, qc = 0;
    for (auto [ch, c] : x.strips) q += c, qc += c * ch;
    EXPECT_NEAR(q, x.charge, 1e-9) << k.code;
    const double u = sd.zside() ? k.local.z : k.local.x;
    EXPECT_NEAR(sd.ro.coordinate_of(qc / q), u, 1e-6) << k.code;
    // Contiguous strips between those of the path's ends, and the next one.
    double c0 = sd.ro.channel_of(sd.zside() ? x.lentry.z : x.lentry.x);
    double c1 = sd.ro.channel_of(sd.zside() ? x.lexit.z : x.lexit.x);
    EXPECT_GE(x.strips.front().first, static_cast<int>(std::floor(std::min(c0, c1)))) << k.code;
    EXPECT_LE(x.strips.back().first, static_cast<int>(std::floor(std::max(c0, c1))) + 1) << k.code;
    EXPECT_EQ(x.strips.back().first - x.strips.front().first + 1, static_cast<int>(x.strips.size())) << k.code;
  }
}

// With diffusion asked for, the collected charge's centre lies off the
// crossing by the intrinsic widths: 7 um r-phi and 12 um z with the noise,
// the z spread growing as 1/cos^2 of the dip; the same crossing always
// gets the same offset.
TEST(SimSiCharge, TheChargeCentreSpreadsByTheIntrinsicWidths) {
  Config c = quiet(1008);
  c.diffusion = 0;
  Detector det(c);
  struct Case {
    int code;
    double tan_dip, width;
  };
  for (const Case &k : {Case{30, 0.0, c.spread_rphi}, Case{140, 0.0, c.spread_z}, Case{140, 1.0, 2 * c.spread_z}}) {
    const Side &sd = *det.geometry().side(k.code);
    const Wafer &w = sd.det[1];
    double sum = 0, sum2 = 0;
    int n = 0;
    for (int i = 0; i < 400; ++i) {
      // Points spread over the wafer, each crossed at the case's dip.
      const Vec3 local{-1.0 + 0.005 * i, 0, 0.5 - 0.0025 * i};
      const Vec3 g = w.f.to_global(local);
      const double r = std::hypot(g.x, g.y);
      const Vec3 dir{g.x / r / std::sqrt(1 + k.tan_dip * k.tan_dip), g.y / r / std::sqrt(1 + k.tan_dip * k.tan_dip),
                     k.tan_dip / std::sqrt(1 + k.tan_dip * k.tan_dip)};
      Trajectory t;
      t.particle = 1 + i;
      t.p = 1.0;
      t.seg.push_back(Segment{{g.x - 10 * dir.x, g.y - 10 * dir.y, g.z - 10 * dir.z}, dir, 0, 30, 0});
      const std::vector<Crossing> xs = det.crossings(t);
      const Crossing *x0 = find(xs, k.code, w.det);
      if (x0 == nullptr) continue;
      Crossing x = *x0, again = *x0;
      det.deposit(x, 0.0, true);
      det.deposit(again, 0.0, true);
      double q = 0, qc = 0, qa = 0;
      for (auto [ch, cq] : x.strips) q += cq, qc += cq * ch;
      for (auto [ch, cq] : again.strips) qa += cq * ch;
      EXPECT_DOUBLE_EQ(qa, qc);
      const double d = sd.ro.coordinate_of(qc / q) - (sd.zside() ? x.lmid.z : x.lmid.x);
      sum += d, sum2 += d * d, ++n;
    }
    ASSERT_GT(n, 300) << k.code;
    const double mean = sum / n, width = std::sqrt(sum2 / n - mean * mean);
    EXPECT_NEAR(mean, 0.0, 3 * k.width / std::sqrt(n)) << k.code << " " << k.tan_dip;
    EXPECT_NEAR(width / k.width, 1.0, 0.12) << k.code << " " << k.tan_dip;
  }
}

TEST(SimSiCharge, DeadStripsTakeNoChargeAndZStripsOfAllWafersShareChannels) {
  Config c = quiet(1004);
  Detector clean(c);
  const Side &z = *clean.geometry().side(103);
  Vec3 at{0.1, 0, 0.8};
  Trajectory t1 = line_through(z.det[0], at, 1), t3 = line_through(z.det[2], at, 2);
  Crossing a = *find(clean.crossings(t1), 103, 1);
  clean.deposit(a, 0.0, false);
  // The strip with most charge, made dead.
  auto top = std::max_element(a.strips.begin(), a.strips.end(),
                              [](const auto &p, const auto &q) { return p.second < q.second; });
  c.dead = {{103, top->first}};
  Detector dead(c);
  Crossing b = *find(dead.crossings(t1), 103, 1);
  dead.deposit(b, 0.0, false);
  double qa = 0, qb = 0;
  for (auto [ch, q] : a.strips) qa += q;
  for (auto [ch, q] : b.strips) {
    qb += q;
    EXPECT_NE(ch, top->first);
  }
  EXPECT_NEAR(qa - qb, top->second, 1e-9);
  // Two wafers crossed at the same local z fire the same z channels.
  Counts n;
  clean.simulate({t1, t3}, n);
  ASSERT_GE(clean.hits().size(), 2u);
  Crossing c1 = *find(clean.hits(), 103, 1), c3 = *find(clean.hits(), 103, 3);
  ASSERT_FALSE(c1.strips.empty());
  EXPECT_EQ(c1.strips.front().first, c3.strips.front().first);
  for (const Detector::SideData &d : clean.data()) {
    if (d.code == 103) {
      EXPECT_NEAR(d.signal[static_cast<size_t>(c1.strips.front().first)],
                  c1.strips.front().second + c3.strips.front().second, 1e-9);
    }
  }
}

TEST_F(SimSi, RawAndCheatBanksWordByWord) {
  Config c = quiet(1004);
  c.dead = {{1, 130}, {1, 131}};
  Detector det(c);
  const Side &r = *det.geometry().side(1);
  Trajectory t = line_through(r.det[1], {0.0, 0, 0.5}, 7);
  Counts n;
  det.simulate({t}, n);
  // The r-phi side, its z side and perhaps a neighbour crossed near the edge.
  ASSERT_GE(det.hits().size(), 2u);
  int32_t lda = 0, lchea = 0;
  MZBOOK(ixevent(), lda, lda, 1, "DA", 23, 23, 23, 2, 0);
  MZBOOK(ixevent(), lchea, lchea, 1, "CHEA", 23, 23, 23, 2, 0);
  det.book(lda, lchea);
  const int32_t lsira = down(lda, 20);
  ASSERT_GT(lsira, 0);
  EXPECT_EQ(IQ(lsira + 3), static_cast<int32_t>((1 << 8) | (det.data().size() << 16)));
  int nsird = 0, prev = 0;
  for (int32_t l = down(lsira, 1); l > 0; l = LQ(l), ++nsird) {
    const int code = IQ(l + 1) & 0xFFFF, nch = IQ(l + 3) & 0xFFFF;
    EXPECT_GT(code, prev);  // increasing codes
    prev = code;
    EXPECT_EQ(static_cast<uint32_t>(IQ(l + 1)) >> 16, 16u);
    EXPECT_EQ(IQ(l - 1), 8 + 2 * nch);
    // Bad-channel counts of chip 2 on ladder 1: the two dead strips.
    EXPECT_EQ((static_cast<uint32_t>(IQ(l + 5)) >> 16) & 0xFF, code == 1 ? 2u : 0u);
    const Detector::SideData *d = nullptr;
    for (const auto &x : det.data())
      if (x.code == code) d = &x;
    ASSERT_NE(d, nullptr);
    ASSERT_EQ(static_cast<size_t>(nch), d->written.size());
    for (int i = 0; i < nch; ++i) {
      uint32_t a = static_cast<uint32_t>(IQ(l + 9 + 2 * i)), b = static_cast<uint32_t>(IQ(l + 10 + 2 * i));
      const int ch = static_cast<int>((a >> 16) & 0x3FF);
      EXPECT_EQ(ch, d->written[static_cast<size_t>(i)]);
      EXPECT_NEAR(static_cast<int16_t>(a & 0xFFFF) / 1000.0, d->signal[static_cast<size_t>(ch)], 0.0005);
      EXPECT_NEAR(std::sqrt(b & 0xFFFF) / 1000.0, det.noise(code, ch), 0.0005);
      EXPECT_EQ(b >> 16, 0u);  // no pedestals in simulated records
    }
    // Written: the fired strips and their neighbours, never a dead one.
    for (int ch : d->written) {
      EXPECT_FALSE(det.dead(code, ch));
      EXPECT_TRUE(d->signal[static_cast<size_t>(ch)] > 0 || d->signal[static_cast<size_t>(ch - 1)] > 0 ||
                  (ch < kChannels && d->signal[static_cast<size_t>(ch + 1)] > 0));
    }
  }
  EXPECT_EQ(nsird, static_cast<int>(det.data().size()));
  // Truth: one SICH and one SICX per side crossed, numbered alike.
  const int32_t lsimc = down(lchea, kTruthLink);
  ASSERT_GT(lsimc, 0);
  int k = 0;
  for (int32_t l = down(lsimc, 1), lx = down(lsimc, 2); l > 0; l = LQ(l), lx = LQ(lx), ++k) {
    ASSERT_GT(lx, 0);
    const Crossing &x = det.hits()[static_cast<size_t>(k)];
    EXPECT_EQ(IQ(l + 1), 7);
    EXPECT_EQ(IQ(l + 2), x.code);
    EXPECT_EQ(IQ(l + 3), x.det);
    EXPECT_FLOAT_EQ(Q(l + 15), static_cast<float>(k + 1));
    EXPECT_FLOAT_EQ(Q(lx + 14), static_cast<float>(k + 1));
    EXPECT_FLOAT_EQ(Q(l + 4), static_cast<float>(x.mid.x));
    EXPECT_FLOAT_EQ(Q(lx + 4), static_cast<float>(x.lmid.x));
    EXPECT_FLOAT_EQ(Q(lx + 6), static_cast<float>(x.lmid.z));
    EXPECT_FLOAT_EQ(Q(lx + 13), static_cast<float>(x.charge));
    EXPECT_EQ(IQ(l - 1), kSichHead + 2 * static_cast<int>(x.strips.size()));
    EXPECT_FLOAT_EQ(Q(l + 17), static_cast<float>(x.strips.size()));
    EXPECT_FLOAT_EQ(Q(l + 18), static_cast<float>(x.strips.front().first));
    EXPECT_FLOAT_EQ(Q(l + 19), static_cast<float>(x.strips.front().second));
  }
  EXPECT_EQ(k, static_cast<int>(det.hits().size()));
}

TEST_F(SimSi, ValuesBeyondTheirFieldsAreClampedAndCounted) {
  Config c = quiet(1008);
  c.mip = 200;  // far beyond the 32.767 of a pulse field
  Detector det(c);
  Trajectory t = line_through(det.geometry().side(5)->det[0], {0.2, 0, 0.3});
  Counts n;
  det.simulate({t}, n);
  Counts w;
  std::vector<int32_t> words = det.sird_words(5, w);
  ASSERT_GT(words.size(), 8u);
  int full = 0;
  for (size_t i = 8; i < words.size(); i += 2) full += (words[i] & 0xFFFF) == 32767;
  EXPECT_GT(full, 0);
  EXPECT_EQ(w.saturated, full);
  EXPECT_EQ(w.clamped, 0);
  // Noises whose variance passes the 16 bits of its field.
  c.mip = 3, c.channel_noise = 0.5, c.noise_spread = 0;
  Detector loud(c);
  loud.simulate({t}, n);
  Counts v;
  words = loud.sird_words(5, v);
  EXPECT_EQ(v.saturated, 0);
  EXPECT_EQ(v.clamped, static_cast<int>(words.size() - 8) / 2);
  EXPECT_EQ(words[9] & 0xFFFF, 65535);
}

TEST_F(SimSi, DataFormatAndPedestalRuns) {
  Config c;
  c.experiment = 1008;
  c.data_format = true;
  c.pedestal_run = true;
  Detector det(c);
  EXPECT_EQ(det.experiment(), 7);
  Counts n;
  det.simulate({}, n);
  // Every side, every channel, raw counts on top of the pedestals.
  ASSERT_EQ(det.data().size(), Geometry(7, true).sides().size());
  const int code = det.data()[3].code;
  std::vector<int32_t> w = det.sird_words(code, n);
  ASSERT_EQ(w.size(), 8u + 2 * kChannels);
  EXPECT_EQ(static_cast<uint32_t>(w[0]) >> 16, 1u);
  for (int ch : {1, 200, 640}) {
    uint32_t a = static_cast<uint32_t>(w[static_cast<size_t>(8 + 2 * (ch - 1))]),
             b = static_cast<uint32_t>(w[static_cast<size_t>(9 + 2 * (ch - 1))]);
    EXPECT_EQ(static_cast<int>((a >> 16) & 0x3FF), ch - 1);  // counted from 0
    EXPECT_NEAR(static_cast<int16_t>(b >> 16) / 10.0, det.pedestal(code, ch), 0.05);
    EXPECT_NEAR(std::sqrt(b & 0xFFFF) / 10.0, c.gain * det.noise(code, ch), 0.05);
    EXPECT_NEAR(static_cast<int16_t>(a & 0xFFFF) / 10.0, det.pedestal(code, ch), 10 * c.gain * det.noise(code, ch));
  }
  EXPECT_EQ(n.clamped + n.saturated, 0);
}

TEST_F(SimSi, PedestalAndBadChannelFiles) {
  xtavo_test::ScratchDir dir{true};
  Config c;
  c.experiment = 1004;
  c.data_format = true;
  c.dead = {{2, 17}, {5, 640}};
  Detector det(c);
  std::string msg;
  ASSERT_TRUE(det.write_pedestals("p.txt", 6, msg)) << msg;
  ASSERT_TRUE(det.write_bad_channels("b.txt", 6, msg)) << msg;
  std::ifstream p("p.txt");
  std::string line;
  int lines = 0;
  while (std::getline(p, line)) {
    ++lines;
    ASSERT_EQ(line.size(), 49u);
    if (lines == 642) {
      char want[64];
      std::snprintf(want, sizeof want, " %2d  %4d          %10.4f          %10.4f", 2, 2, det.pedestal(2, 2),
                    c.gain * det.noise(2, 2));
      EXPECT_EQ(line, want);
    }
  }
  EXPECT_EQ(lines, 6 * kChannels);
  std::ifstream b("b.txt");
  int records = 0, bad = 0;
  std::vector<int> marked;
  while (std::getline(b, line)) {
    ++records;
    for (size_t g = 0; g + 11 <= line.size(); g += 11)
      if (line[g + 7] == '1') marked.push_back(std::stoi(line.substr(g + 1, 4))), ++bad;
  }
  EXPECT_EQ(records, (6 * kChannels + 7) / 8);
  EXPECT_EQ(marked, (std::vector<int>{640 + 17, 4 * 640 + 640}));
  EXPECT_FALSE(det.write_pedestals("no/such/dir/p.txt", 6, msg));
  EXPECT_FALSE(msg.empty());
}

TEST_F(SimSi, TheJobWritesSiliconRecordsAndTheirFiles) {
  xtavo_test::ScratchDir dir{true};
  RunConfig c;
  c.kind = samples::Kind::Muons;
  c.events = 2;
  c.chambers = {"SI"};
  c.si.experiment = 1004;
  RunResult r = write_raw("si.fz", c);
  ASSERT_EQ(r.ierr, 0) << r.message;
  EXPECT_EQ(r.counts.clamped + r.counts.saturated, 0);
  EXPECT_TRUE(std::filesystem::exists("si.fz.siped"));
  EXPECT_TRUE(std::filesystem::exists("si.fz.sibad"));
  EXPECT_TRUE(std::filesystem::exists("si.fz.sical"));
  const int events = rawsim_test::read_events("si.fz", [] {
    EXPECT_EQ(CRO.I(cro::kHeader + 1), 1004);
    const int32_t lrev = RCLINK.I(lk::kREV);
    const int32_t lsira = down(LQ(lrev - 3), 20);
    ASSERT_GT(lsira, 0);
    int nsird = 0;
    for (int32_t l = down(lsira, 1); l > 0; l = LQ(l)) ++nsird;
    EXPECT_EQ(nsird, (IQ(lsira + 3) >> 16) & 0xFF);
    EXPECT_GT(nsird, 25);  // noise on most sides
    const int32_t lmc = down(LQ(lrev - 1), 2);
    EXPECT_GT(down(down(down(lmc, 4), kTruthLink), 1), 0);
  });
  EXPECT_EQ(events, 2);
  // The data-format mode needs its runs.
  c.si.data_format = true;
  c.gen.run = 2000;
  EXPECT_NE(write_raw("df.fz", c).ierr, 0);
  EXPECT_FALSE(std::filesystem::exists("df.fz"));
}

TEST_F(SimSi, TheCardFileCarriesTheSimulatedBarrelsAndDeadStrips) {
  xtavo_test::ScratchDir dir{true};
  Config c;
  c.experiment = 1002;
  c.barrels = {0.01, -0.02, 0.03, 0.1, -0.2, 1.5, 0, 0, -0.05, 0, 0, -2.25};
  c.dead = {{17, 300}, {3, 10}, {3, 11}};
  Detector det(c);
  // The misaligned wafers: the given constants in place of the defaults.
  Geometry::Constants k{{{0.01, -0.02, 0.03, 0.1, -0.2, 1.5}, {0, 0, -0.05, 0, 0, -2.25}}};
  Geometry want(1002, k);
  EXPECT_EQ(det.geometry().side(20)->det[1].f.c.x, want.side(20)->det[1].f.c.x);
  EXPECT_NE(det.geometry().side(20)->det[1].f.c.x, Geometry(1002, true).side(20)->det[1].f.c.x);
  std::string msg;
  ASSERT_TRUE(det.write_card_file("c.cards", msg)) << msg;
  std::ifstream f("c.cards");
  std::string text((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
  EXPECT_EQ(text,
            "*SISB  4 31\n1 1 11 0\n0.01 -0.02 0.03 0.1 -0.2 1.5\n0 0 0 0 0 0\n0 0 0 0 0 0\n0 0 0 0 0 0\n"
            "0 0 0 0 0 0\n0\n"
            "*SISB  4 31\n2 1 14 0\n0 0 -0.05 0 0 -2.25\n0 0 0 0 0 0\n0 0 0 0 0 0\n0 0 0 0 0 0\n"
            "0 0 0 0 0 0\n0\n"
            "*SILC  8  0\n3 0 30 2 10 11 63 63\n"
            "*SILC  6  0\n17 0 10 1 300 63\n");
  // The default constants of experiment 2 when none are given.
  Config d;
  d.experiment = 1002;
  ASSERT_TRUE(Detector(d).write_card_file("d.cards", msg));
  std::ifstream g("d.cards");
  std::string l1, l2, l3;
  std::getline(g, l1), std::getline(g, l2), std::getline(g, l3);
  EXPECT_EQ(l3, "-0.034 -0.0195 -0.37 0.0928 -0.0158 -4.068");
}

TEST(SimSiSwim, TheMaterialsSiliconSitsAtTheBarrels) {
  const std::array<double, 2> r = barrel_radii(Geometry(1008, true));
  EXPECT_NEAR(r[0], 6.0502, 1e-3);  // between the r-phi and z wafers
  EXPECT_NEAR(r[1], 7.3792, 1e-3);
  for (bool moved : {false, true}) {
    SwimConfig c;
    if (moved) c.silicon = r;
    samples::prepare_stores();
    RMARIN(5, 0, 0);
    Trajectory t = swim_one({0, 0, 0}, {0.6, 0.5, 0.2}, 1, 1e30, c);
    // The pieces of the helix break where the particle scatters.
    auto breaks_at = [&](double rr) {
      for (const Segment &s : t.seg)
        if (std::fabs(std::hypot(s.x.x, s.x.y) - rr) < 1e-4) return true;
      return false;
    };
    EXPECT_EQ(breaks_at(r[0]), moved);
    EXPECT_EQ(breaks_at(r[1]), moved);
    EXPECT_EQ(breaks_at(6.3), !moved);
    EXPECT_EQ(breaks_at(7.6), !moved);
  }
}

TEST_F(SimSi, CardsSetTheSilicon) {
  xtavo_test::ScratchDir dir{true};
  {
    std::ofstream f("si.cards");
    f << "CHAMBERS 'CV,SI'\nSIEXP 1004\nSINOISE 0\nSIDATA 1\nSIPEDRUN 1\nSIDEADCH 5 100 105 3\n"
         "SIBARREL 0.01 0 0 0 0 1.5 0 0 -0.05\nSIZALIGN 0\n";
  }
  RunConfig c;
  std::string msg;
  ASSERT_TRUE(read_run_cards("si.cards", c, msg)) << msg;
  EXPECT_EQ(c.chambers, (std::vector<std::string>{"CV", "SI"}));
  EXPECT_EQ(c.si.experiment, 1004);
  EXPECT_FALSE(c.si.noise);
  EXPECT_TRUE(c.si.data_format);
  EXPECT_TRUE(c.si.pedestal_run);
  EXPECT_FALSE(c.si.residual_z);
  EXPECT_TRUE(RunConfig{}.si.residual_z);
  EXPECT_EQ(c.si.dead, (std::vector<std::pair<int, int>>{{5, 100}, {105, 3}}));
  ASSERT_EQ(c.si.barrels.size(), 12u);
  EXPECT_FLOAT_EQ(static_cast<float>(c.si.barrels[5]), 1.5f);
  EXPECT_FLOAT_EQ(static_cast<float>(c.si.barrels[8]), -0.05f);
  EXPECT_EQ(c.si.barrels[11], 0.0);
  for (const char *bad : {"SIEXP 1003\n", "SIDEADCH 200 5\n", "SIDEADCH 5 641\n"}) {
    {
      std::ofstream f("bad.cards");
      f << bad;
    }
    RunConfig b;
    EXPECT_FALSE(read_run_cards("bad.cards", b, msg)) << bad;
    EXPECT_FALSE(msg.empty());
  }
}
