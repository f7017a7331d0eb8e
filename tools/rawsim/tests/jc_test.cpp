// The jet-chamber model: the drift model and its inverse, crossings on the
// drift lines of the wires, the digit stream and the cheat banks, merged
// close hits, and a simulated file with the jet and z chambers.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <map>
#include <set>
#include <utility>

#include "fortran/intrinsics.hpp"
#include "framework/blocks.hpp"
#include "framework/framework.hpp"
#include "io/io.hpp"
#include "mathlib/mathlib.hpp"
#include "testing/job_fixture.hpp"
#include "testing/scratch.hpp"
#include "tools/rawsim/jccharge.hpp"
#include "tools/rawsim/rawsim.hpp"
#include "zebra/zebra.hpp"

using namespace rawsim;

namespace {

SwimConfig straight() {
  SwimConfig c;
  c.scatter = false;
  c.zmax = 210;
  return c;
}

Trajectory track(double phi, double costh, double p, double q, int particle = 1) {
  const double s = std::sqrt(1 - costh * costh);
  Trajectory t = swim_one({0, 0, 0}, {p * s * std::cos(phi), p * s * std::sin(phi), p * costh}, q, 1e30, straight());
  t.particle = particle;
  return t;
}

// Fields of a bit stream, low bits first.
uint32_t field(const std::vector<int32_t> &w, int64_t pos, int nbits) {
  uint32_t v = 0;
  for (int b = 0; b < nbits; ++b, ++pos)
    if ((static_cast<uint32_t>(w[static_cast<size_t>(pos / 32)]) >> (pos % 32)) & 1u) v |= 1u << b;
  return v;
}

int32_t down(int32_t l, int k) { return l > 0 && IQ(l - 3) >= k ? LQ(l - k) : 0; }

class SimJc : public xtavo_test::JobTest {
 protected:
  SimJc() : JobTest(xtavo_test::Start::Stores, "XTAVO_RAWSIM_TEST_PRINT") {}
};

}  // namespace

TEST(SimJcModel, DriftTimesInvertOnBothSidesOfTheNearWireLimit) {
  JcGeometry g;
  struct Case {
    double d, slope;
    int w;
  };
  // Near and far from the wire, the four classes of slope sign, stagger and
  // side, and a track almost along the drift direction (factor at its cap).
  const Case cases[] = {{0.05, 0.3, 1},  {0.05, -0.3, 1}, {-0.05, -0.3, 1}, {-0.05, 0.3, 1},  {3.0, 0.3, 7},
                        {-7.5, -1.2, 8}, {12.0, 0.0, 159}, {-0.3, 2.0, 40}, {0.6, 0.364, 51}, {5.0, -2.74, 90}};
  std::set<int> classes;
  for (const Case &c : cases) {
    const int side = c.d >= 0 ? 1 : -1;
    classes.insert(JcGeometry::angle_class(c.slope, c.w, side));
    const double t = g.time_of(c.d, c.slope, c.w);
    EXPECT_GT(t, 0);
    EXPECT_NEAR(g.distance_of(t, c.slope, c.w, side), c.d, 1e-9) << c.d << " " << c.slope << " " << c.w;
    // Near the wire the time is the perpendicular distance over v.
    if (std::fabs(c.d) / g.angle_factor(c.slope) < g.dl[static_cast<size_t>(JcGeometry::angle_class(c.slope, c.w, side))]) {
      EXPECT_NEAR(t * g.v(), std::fabs(c.d) / g.angle_factor(c.slope), 1e-9);
    }
  }
  EXPECT_EQ(classes.size(), 4u);
  EXPECT_LE(g.angle_factor(std::tan(g.alpha) * 1e12), 100.0);
}

TEST(SimJcModel, WireTablesAndSwitchWires) {
  JcGeometry g;
  // The sector boundary on the side of alpha + beta meets the outer limit
  // after wire 146: inside, the limit is the boundary line itself.
  EXPECT_NEAR(g.YB1[146], -std::tan(g.alpha + g.beta) * g.X[146], 1e-9);
  EXPECT_GT(g.YB1[147], -std::tan(g.alpha + g.beta) * g.X[147]);
  EXPECT_NEAR(g.YB2[159], -std::tan(g.alpha - g.beta) * g.X[159], 1e-9);
  EXPECT_NEAR(g.ZL[159], 202.5 - 0.5 * std::tan(g.cone), 1e-6);
}

TEST(SimJcModel, EveryCrossingLiesOnTheTrackAndOnItsWiresDriftLine) {
  JcChamber jc;
  const JcGeometry &g = jc.geometry();
  struct Case {
    double phi, costh, p, q;
    size_t expect;  // crossings, 0: not checked
  };
  // A stiff track through the middle of sector 1 crosses every wire once;
  // bent tracks cross sector boundaries; steep ones leave by the end plate,
  // the stiff ones near the sector's edges far from their wires (where the
  // plate is higher than at the wire on one side and lower on the other).
  const double deg = fortran::pi<double> / 180;
  const Case cases[] = {{7.5 * deg, 0, 1000, 1, 159}, {1.0, 0.4, 1.0, -1, 0}, {4.0, -0.2, 0.5, 1, 0}, {2.0, 0.8, 3, 1, 0},
                        {1.2 * deg, 0.75, 1000, 1, 0},  {13.8 * deg, -0.75, 1000, 1, 0}};
  for (const Case &c : cases) {
    Trajectory t = track(c.phi, c.costh, c.p, c.q);
    std::vector<JcHit> h = jc.crossings(t);
    ASSERT_FALSE(h.empty());
    if (c.expect) {
      EXPECT_EQ(h.size(), c.expect);
      std::set<int> wires;
      for (const JcHit &x : h) {
        wires.insert(x.wire);
        EXPECT_EQ(x.sector, 1);
      }
      EXPECT_EQ(wires.size(), 159u);
    }
    if (c.costh == 0.8) {
      EXPECT_LT(h.size(), 120u);
    }
    for (const JcHit &x : h) {
      double xs, ys, gx, gy;
      g.point(x.sector, x.wire, x.d, x.z, xs, ys);
      JcGeometry::to_global(x.sector, xs, ys, gx, gy);
      const Vec3 P = t.at(x.path);
      EXPECT_NEAR(gx, P.x, 1e-6);
      EXPECT_NEAR(gy, P.y, 1e-6);
      // Inside the gas: below the end plate, which is short of the wire ends;
      // and below the plate where it meets the wire, for the drift to reach it.
      EXPECT_LE(std::fabs(x.z), g.plate_z(xs, ys));
      EXPECT_LT(g.plate_z(xs, ys), g.ZL[static_cast<size_t>(x.wire)]);
      double xw, yw;
      g.wire(x.sector, x.wire, x.z, xw, yw);
      EXPECT_LE(std::fabs(x.z), g.plate_z(xw, yw)) << "wire " << x.wire << " phi " << c.phi;
    }
  }
}

TEST_F(SimJc, DigitsStreamCheatAndTruthBanks) {
  JcConfig cfg;
  cfg.double_hit = 0;
  JcChamber jc(cfg);
  std::vector<Trajectory> tr{track(0.3, 0.1, 2, 1, 1), track(0.35, -0.2, 1.5, -1, 2), track(3.0, 0.5, 4, 1, 3)};
  Counters n;
  RMARIN(5, 0, 0);
  jc.simulate(tr, n);
  ASSERT_GT(jc.hits().size(), 300u);
  int32_t lda = 0, lchea = 0;
  MZBOOK(ixevent(), lda, lda, 1, "DA", 23, 23, 23, 2, 0);
  MZBOOK(ixevent(), lchea, lchea, 1, "CHEA", 23, 23, 23, 2, 0);
  jc.book(lda, lchea);
  const int32_t ldg = down(down(lda, 2), 3);
  ASSERT_GT(ldg, 0);
  size_t seen = 0;
  const int32_t lce = down(down(lchea, kJcCheatLink), 3);
  for (int s = 1; s <= kJcSectors; ++s) {
    std::vector<const JcHit *> d;
    for (const JcHit &h : jc.hits())
      if (h.sector == s) d.push_back(&h);
    const int32_t lds = down(ldg, s);
    if (d.empty()) {
      EXPECT_EQ(lds, 0);
      continue;
    }
    ASSERT_GT(lds, 0);
    EXPECT_EQ(IQ(lds - 4), fortran::hollerith("CJDS"));
    const int N = static_cast<int>(d.size());
    EXPECT_EQ(IQ(lds + 1), N);
    const int32_t lp = down(lds, 1);
    EXPECT_EQ(IQ(lp - 4), fortran::hollerith("CJDP"));
    ASSERT_EQ(IQ(lp - 1), 52 * N / 32 + 1);
    std::vector<int32_t> w(static_cast<size_t>(IQ(lp - 1)));
    for (size_t k = 0; k < w.size(); ++k) w[k] = IQ(lp + 1 + static_cast<int>(k));
    const int32_t lcp = down(down(lce, s), 2);
    ASSERT_GT(lcp, 0);
    // The digits' cheat words, by reference link 15 of the sector bank.
    EXPECT_EQ((std::pair{IQ(lds - 3), IQ(lds - 2)}), (std::pair{15, 14}));
    EXPECT_EQ(LQ(lds - 15), down(lce, s));
    EXPECT_EQ(IQ(down(lce, s) + 1), N);
    std::vector<int32_t> cw(static_cast<size_t>(IQ(lcp - 1)));
    for (size_t k = 0; k < cw.size(); ++k) cw[k] = IQ(lcp + 1 + static_cast<int>(k));
    int prev_wire = 0, prev_time = -1;
    for (int i = 0; i < N; ++i) {
      const JcHit &h = *d[static_cast<size_t>(i)];
      EXPECT_EQ(h.digit, i + 1);
      // Items one after the other over all digits: 8, 20, 12, 12 bits.
      EXPECT_EQ(static_cast<int>(field(w, 8 * i, 8)), h.wire);
      EXPECT_EQ(static_cast<int>(field(w, 8 * N + 20 * i, 20)), h.time);
      EXPECT_EQ(static_cast<int>(field(w, 28 * N + 12 * i, 12)) - 2048, h.zmm);
      EXPECT_EQ(static_cast<int>(field(w, 40 * N + 12 * i, 12)), h.q);
      EXPECT_EQ(static_cast<int>(field(cw, 8 * i, 8)), h.particle);
      EXPECT_EQ(static_cast<int>(field(cw, 8 * N + 8 * i, 8)), h.ncross);
      // Ordered by wire, then time.
      EXPECT_TRUE(h.wire > prev_wire || (h.wire == prev_wire && h.time >= prev_time));
      prev_wire = h.wire, prev_time = h.time;
      ++seen;
    }
  }
  EXPECT_EQ(seen, jc.hits().size());
  const int32_t lmc = down(down(lchea, kJcCheatLink), 1);
  ASSERT_EQ(IQ(lmc - 1), kJcTruthWords * static_cast<int>(jc.hits().size()));
  const JcHit &h0 = jc.hits().front();
  EXPECT_EQ(IQ(lmc + 1), h0.sector * 1000 + h0.digit);
  EXPECT_EQ(IQ(lmc + 2), h0.particle);
  EXPECT_FLOAT_EQ(Q(lmc + 4), static_cast<float>(h0.d));
}

TEST_F(SimJc, CloseHitsOnAWireAreOneDigit) {
  JcConfig cfg;
  cfg.smear = false;
  JcChamber jc(cfg);
  // Two tracks a hair apart: one digit per wire, each marked merged and
  // holding both particles.
  std::vector<Trajectory> tr{track(0.5, 0.1, 5, 1, 1), track(0.5 + 1e-4, 0.1, 5, 1, 2)};
  Counters n;
  jc.simulate(tr, n);
  const size_t single = jc.crossings(tr[0]).size();
  EXPECT_EQ(jc.hits().size(), single);
  EXPECT_EQ(n.merged, static_cast<int>(single));
  for (const JcHit &h : jc.hits()) {
    EXPECT_EQ(h.ncross, 2);
    EXPECT_TRUE(h.flags & kFlagMerged);
    EXPECT_EQ(h.particle + h.also, 3);
  }
  // The truth bank names both particles of each digit.
  int32_t lda = 0, lchea = 0;
  MZBOOK(ixevent(), lda, lda, 1, "DA", 23, 23, 23, 2, 0);
  MZBOOK(ixevent(), lchea, lchea, 1, "CHEA", 23, 23, 23, 2, 0);
  jc.book(lda, lchea);
  const int32_t lmc = down(down(lchea, kJcCheatLink), 1);
  ASSERT_EQ(IQ(lmc - 1), kJcTruthWords * static_cast<int>(single));
  for (size_t k = 0; k < single; ++k) {
    const int b = lmc + kJcTruthWords * static_cast<int>(k);
    EXPECT_EQ(IQ(b + 2) + IQ(b + 10), 3);
    EXPECT_EQ(IQ(b + 3) & kFlagMerged, kFlagMerged);
  }
}

TEST_F(SimJc, AMergedDigitTakesBothChargesAndTheirWeightedZ) {
  JcConfig cfg;
  cfg.smear = false;
  JcChamber jc(cfg);
  // One transverse path at two dips: each wire crossed twice at one drift
  // distance and two z, with the longer sample's larger charge.
  const double pt = 5 * std::sqrt(1 - 0.1 * 0.1), c2 = 0.4;
  std::vector<Trajectory> tr{track(0.5, 0.1, 5, 1, 1), track(0.5, c2, pt / std::sqrt(1 - c2 * c2), 1, 2)};
  Counters n;
  jc.simulate(tr, n);
  std::map<std::pair<int, int>, std::vector<std::pair<double, double>>> cross;  // (sector, wire): (q, z)
  for (const Trajectory &t : tr)
    for (const JcHit &c : jc.crossings(t))
      cross[{c.sector, c.wire}].push_back(
          {jc_digit_charge(t.p, t.mass, t.q, t.dir(c.path), c.sector, jc.geometry().alpha, cfg.qscale, false, 0), c.z});
  int checked = 0;
  for (const JcHit &h : jc.hits()) {
    const auto &v = cross[{h.sector, h.wire}];
    if (h.ncross != 2 || v.size() != 2) continue;
    ++checked;
    const double qa = v[0].first, qb = v[1].first;
    EXPECT_NE(qa, qb);
    EXPECT_EQ(h.q, std::min(4095, static_cast<int>(qa + qb)));
    EXPECT_NEAR(h.zm, (qa * v[0].second + qb * v[1].second) / (qa + qb), 1e-6);
    EXPECT_EQ(h.zmm, static_cast<int>(std::lround(h.zm * 10)));
  }
  EXPECT_GT(checked, 50);
}

TEST_F(SimJc, TwoCrossingsOnAWireSplitAtTheDoubleHitDistance) {
  JcConfig cfg;
  cfg.smear = false;
  JcChamber jc(cfg);
  EXPECT_DOUBLE_EQ(cfg.double_hit, 0.2);
  // Two tracks 1.5 mrad apart: their drift distances part from about 0.04 cm
  // on the inner wires to 0.28 cm on the outer ones.
  std::vector<Trajectory> tr{track(0.5, 0.1, 20, 1, 1), track(0.5015, 0.1, 20, 1, 2)};
  std::map<int, double> first;
  for (const JcHit &c : jc.crossings(tr[0])) first[160 * c.sector + c.wire] = std::fabs(c.d);
  Counters n;
  jc.simulate(tr, n);
  std::map<int, int> digits;
  for (const JcHit &h : jc.hits()) ++digits[160 * h.sector + h.wire];
  int merged = 0, split = 0;
  for (const JcHit &c : jc.crossings(tr[1])) {
    const auto f = first.find(160 * c.sector + c.wire);
    if (f == first.end() || std::min(f->second, std::fabs(c.d)) < 0.5) continue;
    const double sep = std::fabs(f->second - std::fabs(c.d));
    if (std::fabs(sep - cfg.double_hit) < 0.01) continue;
    const bool apart = sep > cfg.double_hit;
    EXPECT_EQ(digits[f->first], apart ? 2 : 1) << "wire " << c.wire << ", " << sep << " cm apart";
    (apart ? split : merged) += 1;
  }
  EXPECT_GT(merged, 20);
  EXPECT_GT(split, 20);
}

TEST_F(SimJc, AFileWithTheJetAndZChambersAndItsCalibration) {
  xtavo_test::ScratchDir dir{true};
  RunConfig c;
  c.kind = samples::Kind::Muons;
  c.events = 2;
  c.seed = 3;
  c.chambers = {"CV", "JC", "CZ"};
  RunResult r = write_raw("jz.fz", c);
  ASSERT_EQ(r.ierr, 0) << r.message;
  EXPECT_EQ(r.events, 2);
  EXPECT_TRUE(std::filesystem::exists("jz.fz"));
  EXPECT_GT(std::filesystem::file_size("jz.fz.czcal"), 1000u);
  // Read back, the file being the constants stream as well: the jet-chamber
  // constants with the stored cards in the run constants, then per event
  // the raw banks of both chambers and the cheat and truth trees.
  std::string msg;
  ASSERT_TRUE(samples::open_streams("*FILE 'CONS' 'IN' 21 0 'X' ' ' 'jz.fz'\n*FILE 'DATA' 'IN' 21 0 'X' ' ' 'jz.fz'",
                                    "jz.fz.in", msg))
      << msg;
  const int32_t lpd = down(down(down(RCLINK.I(lk::kRCO), 4), 2), 2);
  ASSERT_GT(lpd, 0) << out;
  EXPECT_EQ(IQ(lpd + 55), 150);
  EXPECT_FLOAT_EQ(Q(lpd + 55 + 17), 5.27e6f);
  EXPECT_EQ(IQ(down(lpd, 1) + 1), 74);
  EXPECT_GT(down(down(lpd, 1), 1), 0);
  int events = 0;
  for (int guard = 0; guard < 100; ++guard) {
    int ierr = 0;
    RCNTRL.I(rc::kEventStatus) = 0;
    QVTRIG(ierr);
    if (RCNTRL.I(rc::kEventStatus) != 0) break;
    RBKREV();
    const int32_t lrev = RCLINK.I(lk::kREV), lda = down(lrev, 3);
    const int32_t lmc = down(down(lrev, 1), 2), lchea = down(lmc, 4);
    const int32_t ldg = down(down(lda, 2), 3);
    ASSERT_GT(ldg, 0);
    int sectors = 0;
    for (int s = 1; s <= kJcSectors; ++s)
      if (down(ldg, s) > 0) {
        ++sectors;
        EXPECT_EQ(IQ(down(down(ldg, s), 1) - 1), 52 * IQ(down(ldg, s) + 1) / 32 + 1);
      }
    EXPECT_GT(sectors, 0);
    EXPECT_GT(down(down(lda, 3), 1), 0);                       // CZRA and its crates
    EXPECT_GT(down(down(lchea, kJcCheatLink), 1), 0);          // CJMC
    EXPECT_GT(down(down(lchea, kJcCheatLink), 3), 0);          // CJCE
    EXPECT_GT(down(lchea, kCzTruthLink), 0);                   // CZMC
    ++events;
  }
  EXPECT_EQ(events, 2);
  c.chambers = {"JX"};
  EXPECT_NE(write_raw("jx.fz", c).ierr, 0);
  EXPECT_FALSE(std::filesystem::exists("jx.fz"));
}

TEST_F(SimJc, ConstantsBankCarriesTheDescriptionAndTheStoredCards) {
  JcChamber jc;
  jc.book_constants();
  const int32_t lpd = down(down(down(RCLINK.I(lk::kRCO), 4), 2), 2);
  ASSERT_GT(lpd, 0);
  EXPECT_EQ(IQ(lpd - 4), fortran::hollerith("CJPD"));
  EXPECT_EQ(IQ(lpd + 1), 55);
  EXPECT_EQ(IQ(lpd + 2), 24);
  EXPECT_EQ(IQ(lpd + 5), fortran::hollerith("CJ01"));
  EXPECT_EQ(IQ(lpd + 28), fortran::hollerith("CJ24"));
  EXPECT_EQ(IQ(lpd + 55), 150);
  auto P = [&](int k) { return Q(lpd + 55 + k); };
  const JcGeometry &g = jc.geometry();
  EXPECT_FLOAT_EQ(P(1), 24.0f);
  EXPECT_FLOAT_EQ(P(2), 159.0f);
  EXPECT_FLOAT_EQ(P(17), 5.27e6f);
  EXPECT_FLOAT_EQ(P(24), static_cast<float>(g.alpha));
  // Sector 24: sin and cos of its centre and of its drift direction.
  EXPECT_FLOAT_EQ(P(41 + 92), static_cast<float>(std::sin(JcGeometry::phi(24))));
  EXPECT_FLOAT_EQ(P(44 + 92), static_cast<float>(std::cos(JcGeometry::phi(24) + g.alpha)));
  // Card k's first value at the offset in word n + 1 + k of the header.
  const int32_t lhd = down(lpd, 1), lvl = down(lhd, 1);
  ASSERT_GT(lvl, 0);
  const int n = IQ(lhd + 1);
  auto card = [&](int k, int j) { return Q(lvl + IQ(lhd + n + 1 + k) + j - 1); };
  const float v = card(45, 2) * 1.0e-4f;
  EXPECT_NEAR(v, g.v(), 1e-9);
  for (int j = 1; j <= 4; ++j) EXPECT_NEAR(card(51, j) * v, g.dl[static_cast<size_t>(j - 1)], 1e-6);
  EXPECT_FLOAT_EQ(card(30, 1), 1.0e10f);  // not given
  EXPECT_FLOAT_EQ(card(19, 1), 0.0f);     // the first 19 are always taken
}
