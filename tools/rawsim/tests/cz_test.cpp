// The z-chamber model: the channel map of the multiplexed wires, crossings
// on the effective wire planes, the scanner hits of the crates and the
// calibration structure.
#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <set>

#include "fortran/intrinsics.hpp"
#include "framework/blocks.hpp"
#include "mathlib/mathlib.hpp"
#include "testing/job_fixture.hpp"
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

int32_t down(int32_t l, int k) { return l > 0 && IQ(l - 3) >= k ? LQ(l - k) : 0; }

// The test's own top banks, in a link area the store relocates when a
// garbage collection moves them: 1 the calibration header, 2 the raw data.
fortran::Common<2> CZTLNK;

class SimCz : public xtavo_test::JobTest {
 protected:
  SimCz() : JobTest(xtavo_test::Start::Stores, "XTAVO_RAWSIM_TEST_PRINT") {}
  void SetUp() override {
    JobTest::SetUp();
    static bool declared = (MZLINK(ixstor(), "/CZTLNK/", CZTLNK.I(1), CZTLNK.I(2), CZTLNK.I(1)), true);
    (void)declared;
  }
  void TearDown() override {
    for (int k = 1; k <= 2; ++k)
      if (CZTLNK.I(k) > 0) MZDROP(ixstor(), CZTLNK.I(k), " ");
    CZTLNK.clear();
    JobTest::TearDown();
  }
};

}  // namespace

TEST(SimCzModel, EveryWireIsReadByOneChannelWhosePartnerLiesInAnotherCellOfTheChamber) {
  std::map<std::pair<int, int>, std::set<int>> read;  // (crate, channel) -> wire codes
  for (int k = 1; k <= kCzChambers; ++k)
    for (int c = 1; c <= kCzCells; ++c)
      for (int w = 1; w <= kCzWires; ++w) {
        int crate, ch, p;
        CzChamber::channel_of(k, c, w, crate, ch, p);
        ASSERT_TRUE(crate >= 1 && crate <= kCzCrates && ch >= 1 && ch <= 48 && (p == 1 || p == 2));
        EXPECT_EQ(CzChamber::wire_of(crate, ch, p), 100 * k + 10 * c + w);
        read[{crate, ch}].insert(100 * k + 10 * c + w);
      }
  ASSERT_EQ(read.size(), 576u);
  for (const auto &[key, codes] : read) {
    ASSERT_EQ(codes.size(), 2u);
    const int a = *codes.begin(), b = *codes.rbegin();
    EXPECT_EQ(a / 100, b / 100);              // one chamber
    EXPECT_NE(a / 10 % 10, b / 10 % 10);      // two cells
    EXPECT_EQ(a % 10, b % 10);                // the same wire number
  }
  // A track's six wires in one cell have their partners spread over two
  // other cells, so the ghost copies never form a full cell.
  std::map<int, int> ghosts;
  for (int w = 1; w <= kCzWires; ++w) {
    int crate, ch, p;
    CzChamber::channel_of(5, 2, w, crate, ch, p);
    ++ghosts[CzChamber::wire_of(crate, ch, 3 - p) / 10];
  }
  EXPECT_EQ(ghosts.size(), 2u);
  for (const auto &g : ghosts) EXPECT_EQ(g.second, 3);
}

TEST(SimCzModel, CrossingsLieOnTheTrackAtTheEffectiveWirePlanes) {
  CzChamber cz;
  const CzConfig &c = cz.config();
  struct Case {
    double phi, costh, p, q;
    int chamber;
  };
  const Case cases[] = {{0.0, 0.1, 100, 1, 1}, {45 * fortran::pi<double> / 180 + 0.01, -0.5, 5, -1, 4}, {4.0, 0.3, 20, 1, 16}};
  for (const Case &k : cases) {
    Trajectory t = track(k.phi, k.costh, k.p, k.q);
    std::vector<CzHit> h = cz.crossings(t);
    ASSERT_EQ(h.size(), 6u) << k.phi;
    for (size_t i = 0; i < h.size(); ++i) {
      const CzHit &x = h[i];
      EXPECT_EQ(x.wire, static_cast<int>(i) + 1);
      if (k.chamber) {
        EXPECT_EQ(x.chamber, k.chamber);
      }
      EXPECT_NEAR(x.x, (x.wire - 3.5) * CzChamber::spacing_at(std::fabs(x.z)), 1e-6);
      EXPECT_LE(std::fabs(x.z), c.cell_half_z);
      EXPECT_LE(std::fabs(x.y), c.half_length);
      const Vec3 P = t.at(x.path);
      EXPECT_NEAR(P.z, (2 * x.cell - 9) * c.cell_half_z + x.z, 1e-9);
    }
  }
  // The focusing: the effective spacing rises from the anode value to its
  // maximum and falls to the cathode value at 25 cm.
  EXPECT_NEAR(CzChamber::spacing_at(0), 0.366, 1e-9);
  EXPECT_NEAR(CzChamber::spacing_at(25), 0.374, 1e-9);
  EXPECT_GT(CzChamber::spacing_at(5), 0.41);
}

TEST_F(SimCz, ScannerHitsCarryThePulsesAtTheirTimes) {
  CzConfig cfg;
  cfg.smear = false;
  CzChamber cz(cfg);
  std::vector<Trajectory> tr{track(0.02, 0.25, 50, 1)};
  Counters n;
  cz.simulate(tr, n);
  ASSERT_EQ(cz.hits().size(), 6u);
  const CzHit &h = cz.hits().front();
  int nh = 0;
  std::vector<int32_t> w = cz.crate_words(h.crate, nh);
  ASSERT_EQ(nh, 6);
  // Walk the crate: header (identifier, first bin, samples), then two
  // samples a word, the earlier in the high half; end 1 in the low 6 bits
  // of a half, end 2 in bits 9-14.
  std::set<int> idents;
  size_t pos = 0;
  for (int k = 0; k < nh; ++k) {
    const uint32_t hd = static_cast<uint32_t>(w[pos]);
    const int ident = static_cast<int>(hd & 255u), first = static_cast<int>((hd >> 8) & 4095u),
              ns = static_cast<int>(hd >> 20);
    idents.insert(ident);
    ASSERT_GT(ns, 10);
    const CzHit *mine = nullptr;
    for (const CzHit &x : cz.hits())
      if (CzChamber::identifier(x.channel) == ident) mine = &x;
    ASSERT_NE(mine, nullptr);
    int peak1 = 0, peak2 = 0, at1 = 0;
    for (int j = 0; j < ns; ++j) {
      const uint32_t word = static_cast<uint32_t>(w[pos + 1 + static_cast<size_t>(j / 2)]);
      const uint32_t half = j % 2 == 0 ? word >> 16 : word & 0xffffu;
      const int e1 = static_cast<int>(half & 63u), e2 = static_cast<int>((half >> 8) & 63u);
      if (j == 0) {
        EXPECT_EQ(e1, 3);  // the pedestal before the pulse
      }
      if (e1 > peak1) peak1 = e1, at1 = first + j;
      peak2 = std::max(peak2, e2);
    }
    // The peak follows the arrival by the rise, and the ends share the
    // charge as the position along the wire says.
    EXPECT_NEAR(at1, mine->t1 + 1.6, 1.0);
    EXPECT_NEAR(static_cast<double>(peak2 - 3) / (peak1 - 3), mine->a2 / mine->a1, 0.15 * mine->a2 / mine->a1);
    pos += 1 + static_cast<size_t>((ns + 1) / 2);
  }
  EXPECT_EQ(pos, w.size());
  EXPECT_EQ(idents.size(), 6u);
}

TEST_F(SimCz, CalibrationStructureAndRawBanks) {
  CzChamber cz;
  int32_t& lsup = CZTLNK.I(1);
  MZBOOK(ixcons(), lsup, lsup, 1, "DAC", 23, 23, 23, 2, 0);
  const int ct = cz.book_calibration(lsup, 3);
  ASSERT_EQ(ct, down(lsup, 3));
  EXPECT_EQ(IQ(ct + 10), 12);
  EXPECT_EQ(IQ(ct + 11), 2);
  EXPECT_EQ(IQ(ct + 12), 4);
  const int mx = down(ct, 3);
  for (int c : {1, 7, 12}) {
    const int lc = down(mx, c);
    EXPECT_EQ(IQ(lc + 5), CzChamber::identifier(5));
    EXPECT_EQ(IQ(down(lc, 2) + 30), CzChamber::wire_of(c, 30, 2));
  }
  const int ca = down(ct, 1);
  EXPECT_NEAR(Q(ca + 6), cz.config().t0 + cz.timing_offset() * cz.config().bin, 1e-3);
  EXPECT_LT(std::fabs(cz.timing_offset()), 0.5);
  EXPECT_FLOAT_EQ(Q(down(down(down(ca, 24), 8), 6) + 4), 1.0f);
  EXPECT_FLOAT_EQ(Q(down(ct, 4) + 10), static_cast<float>(cz.config().spacing));

  std::vector<Trajectory> tr{track(1.0, -0.3, 20, 1, 1), track(2.55, 0.6, 20, -1, 2)};
  Counters n;
  RMARIN(9, 0, 0);
  cz.simulate(tr, n);
  int32_t& lda = CZTLNK.I(2);
  MZBOOK(ixevent(), lda, lda, 1, "DA", 23, 23, 23, 2, 0);
  cz.book(lda, 0);
  const int ra = down(lda, 3);
  ASSERT_GT(ra, 0);
  EXPECT_EQ(static_cast<uint32_t>(IQ(ra + 3)) >> 16, 32767u);
  const int fa = down(ra, 1);
  int total = 0;
  for (int c = 1; c <= kCzCrates; ++c) {
    int nh = 0;
    std::vector<int32_t> w = cz.crate_words(c, nh);
    EXPECT_EQ(IQ(fa + 3 * c - 1), nh);
    EXPECT_EQ(down(fa, c) > 0, nh > 0);
    total += nh;
  }
  EXPECT_EQ(total, 12);
}

TEST_F(SimCz, TheScannerKeepsTenHitsOfAChannel) {
  CzConfig cfg;
  cfg.smear = false;
  CzChamber cz(cfg);
  // Eleven stiff tracks into one cell, their drift distances 2.2 cm apart:
  // eleven pulses on each of the cell's six channels.
  std::vector<Trajectory> tr;
  const double r = 3.5 * cfg.spacing + cfg.radius;
  for (int k = 0; k < 11; ++k) {
    const double z = 51 + 2.2 * k, costh = z / std::hypot(z, r);
    tr.push_back(track(0.01, costh, 100, 1, k + 1));
  }
  Counters n;
  cz.simulate(tr, n);
  ASSERT_EQ(cz.hits().size(), 66u);
  EXPECT_EQ(n.dropped, 6);
  int nh = 0;
  cz.crate_words(cz.hits().front().crate, nh);
  EXPECT_EQ(nh, 60);
}
