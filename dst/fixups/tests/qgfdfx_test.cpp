// The forward fix-ups of the FDET blocks: the FK energy-radius correction of
// clusters without a measured radius, the noisy presampler energy and the
// gamma-catcher clusters of dead sectors.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "dst/fixups/tests/fdet_fixture.hpp"
#include "forward/fd/fd.hpp"
#include "forward/fd/fk.hpp"
#include "zebra/bank_reads.hpp"
#include "zebra/zebra.hpp"

namespace {

using fixuptest::Fdet;

constexpr float kData[5] = {0.993f, -0.00224f, -0.006077f, -0.0002512f, 0.0f};
constexpr float kSim[5] = {0.993f, 0.001024f, -0.004872f, -0.0002919f, 0.0f};
constexpr float kPi = 3.14159265f;

class Qgfdfx : public fixuptest::FdetTest {
 protected:
  // The THET of a cluster at radius r on the front face of a side.
  static float thet_at(int exp, float r, int side) {
    FDGSET(exp);
    const float t = std::atan(r / std::fabs(FDGCON.R(7 + side)));
    return side == 1 ? t : kPi - t;
  }
};

TEST_F(Qgfdfx, RadiusLimitsAgainstTheEnergyCorrection) {
  struct Case {
    float r;
    int side, sour;
    float want_r;  // 0: the block stays as read
    int want_sour;
  };
  const std::vector<Case> cases = {
      {300, 1, 16, 0, 16},         {100, 1, 16, 150, 16 | 128 | 64}, {0.5f, 1, 16, 420, 16 | 64},
      {100, 2, 16, 150, 208},      {0.5f, 2, 16 | 32, 420, 112},     {500, 1, 16, 420, 16 | 64},
      {100, 1, 16 | 64, 0, 80},    {100, 1, 16 | 8, 0, 24},          {100, 1, 0, 0, 0},
  };
  for (const int exp : {9, 1009}) {
    SCOPED_TRACE(exp);
    qgfdfx::forget();
    std::vector<Fdet> in;
    for (const Case& c : cases) in.push_back({c.sour, 20.0f, 2.0f, thet_at(exp, c.r, c.side), 0.4f, 3.0f, 15.0f});
    event(exp, in);
    QGFDFX();
    const float* coef = exp < 1000 ? kData : kSim;
    const float rmax = FKER93(420.0f, coef);
    for (std::size_t k = 0; k < cases.size(); ++k) {
      SCOPED_TRACE(k + 1);
      const Case& c = cases[k];
      const Fdet b = block(int(k) + 1);
      EXPECT_EQ(b.sour, c.want_sour);
      if (c.want_r == 0) {
        EXPECT_EQ(b.e, 20.0f);
        EXPECT_EQ(b.thet, in[k].thet);
        continue;
      }
      const float z = std::fabs(FDGCON.R(7 + c.side));
      const float h = FKER93(std::fabs(std::tan(in[k].thet) * z), coef);
      const float f = c.want_r == 150 ? 1.0f / h : rmax / h;
      const float de = c.want_r == 150 ? 2.0f * rmax : 2.0f;
      if (std::fabs(f - 1.0f) <= 0.001f) {
        EXPECT_EQ(b.e, 20.0f);
        EXPECT_EQ(b.thet, in[k].thet);
        continue;
      }
      EXPECT_FLOAT_EQ(b.e, 20.0f * f);
      EXPECT_FLOAT_EQ(b.de, de * f);
      EXPECT_FLOAT_EQ(b.epre, 3.0f * f);
      EXPECT_FLOAT_EQ(b.efk, 15.0f * f);
      EXPECT_FLOAT_EQ(b.thet, thet_at(exp, c.want_r, c.side));
      EXPECT_FLOAT_EQ(rword(int(k) + 1, QGFRPA.JFDTHE), std::fabs(std::atan(c.want_r / z) - 0.081216305f));
      EXPECT_FLOAT_EQ(rword(int(k) + 1, QGFRPA.JFDPHI), 11.25f * kPi / 180.0f);
    }
    // Block 2 corrected: old and new radius and energy.
    const float h2 = FKER93(std::fabs(std::tan(in[1].thet) * FDGCON.R(fdg::kFkFront)), coef);
    char want[160];
    std::snprintf(want, sizeof want, "FDET energy corrected, bank, R, JFE old, new :- %4d%10.2f%10.3f%10.2f%10.3f", 2,
                  std::fabs(std::tan(in[1].thet) * FDGCON.R(fdg::kFkFront)), 20.0, 150.0, 20.0 / h2);
    EXPECT_EQ(count_lines(want), 1) << out;
    // A second run of the fix-up over the same blocks changes nothing.
    const Fdet once = block(2);
    QGFDFX();
    EXPECT_EQ(block(2).e, once.e);
    EXPECT_EQ(block(2).de, once.de);
  }
}

TEST_F(Qgfdfx, ExperimentsWithoutTheCorrection) {
  const Fdet near{16, 20.0f, 2.0f, 0.0f, 0.4f, 3.0f, 15.0f};
  for (const int exp : {3, 1003, 2005, 2005}) {
    Fdet b = near;
    b.thet = thet_at(exp, 100, 1);
    event(exp, {b});
    QGFDFX();
    EXPECT_EQ(block(1).e, 20.0f) << exp;
    EXPECT_EQ(block(1).sour, 16) << exp;
  }
  EXPECT_EQ(count_lines("not required if Expt < 4"), 1) << out;
  EXPECT_EQ(count_lines("no FK energy-radius coefficients for Expt  2005; FDET left as read"), 1) << out;
}

TEST_F(Qgfdfx, EnergyJumpWarnsAndForeignLayoutStops) {
  // The data set's factor at the inner limit is negative: a negative energy
  // read turns into a large one.
  event(9, {{16, -200.0f, 2.0f, thet_at(9, 100, 1), 0.4f, 3.0f, 15.0f}});
  QGFDFX();
  ASSERT_GT(block(1).e, 10.0f);
  EXPECT_EQ(count_lines(" QGFDFX-  91- W "), 1) << out;
  // Blocks of 9 real words are no FDET layout the fix-up knows.
  out.clear();
  fixuptest::gnrl_event({.exp = 9, .run = 1, .event = 2});
  std::vector<int32_t> iw(5, 0);
  std::vector<float> rw(9, 0.0f);
  iw[QGFIPA.JFSOUR - 1] = 16;
  rw[QGFRPA.JFE - 1] = 20.0f, rw[QGFRPA.JFTHET - 1] = thet_at(9, 100, 1);
  int a, b;
  QGSBLK("FDET", 1, 5, iw.data(), a, 9, rw.data(), b);
  QGFDFX();
  EXPECT_EQ(count_lines("Cant mend FDET bank; not QG408, QG407 ??"), 1) << out;
  EXPECT_EQ(rword(1, QGFRPA.JFE), 20.0f);
}

TEST_F(Qgfdfx, MoreBlocksThanTheDebugRecordHeld) {
  std::vector<Fdet> in(30, Fdet{16, 20.0f, 2.0f, thet_at(9, 100, 1), 0.4f, 3.0f, 15.0f});
  event(9, in);
  CRO.I(cro::kDebug) = 4;
  QGFDFX();
  EXPECT_EQ(count_lines(" QGFDFX/EFDFX "), 30) << out;
  EXPECT_EQ(block(30).sour, 16 | 128 | 64);
  EXPECT_EQ(block(30).e, block(1).e);
  EXPECT_NE(block(30).e, 20.0f);
}

TEST_F(Qgfdfx, PresamplerNoise) {
  struct Case {
    Fdet in;
    float want_e;
  };
  const std::vector<Case> cases = {
      {{0, 5.0f, 0, 0.1f, 0.5f, 4.8f}, 5.0f - 4.8f},    // removed
      {{0, 5.0f, 0, 0.1f, 2.5f, 5.5f}, 0.0f},           // never negative
      {{1, 5.0f, 0, 0.1f, 0.5f, 4.8f}, 5.0f},           // gamma catcher
      {{0, 5.0f, 0, 0.1f, 1.5f, 4.8f}, 5.0f},           // quiet azimuth
      {{0, 5.0f, 0, 0.1f, 0.25f, 4.8f}, 5.0f},          // window edge
      {{0, 5.0f, 0, 1.6f, 0.5f, 4.8f}, 5.0f},           // left side
      {{0, 1.5f, 0, 0.1f, 0.5f, 1.45f}, 1.5f},          // too little energy
      {{0, 5.0f, 0, 0.1f, 0.5f, 4.0f}, 5.0f},           // real FK energy
      {{0x1000000, 5.0f, 0, 0.1f, 0.5f, 4.8f}, 5.0f},   // done before
  };
  std::vector<Fdet> in;
  for (const Case& c : cases) in.push_back(c.in);
  for (const int exp : {9, 9}) {
    event(exp, in);
    QGFPFX();
  }
  for (std::size_t k = 0; k < cases.size(); ++k) EXPECT_EQ(block(int(k) + 1).e, 5.0f - 3.5f * (k == 6)) << k + 1;
  EXPECT_EQ(count_lines("not required if Expt < 10"), 1) << out;
  event(10, in);
  QGFPFX();
  QGFPFX();
  for (std::size_t k = 0; k < cases.size(); ++k) {
    EXPECT_FLOAT_EQ(block(int(k) + 1).e, cases[k].want_e) << k + 1;
    EXPECT_EQ(block(int(k) + 1).sour & 0x1000000, (k < 2 || k == 8) ? 0x1000000 : 0) << k + 1;
  }
}

TEST_F(Qgfdfx, InnerLimitEdge) {
  // A radius below 1.01 mm goes to the outer limit, from 1.01 on to the inner one.
  event(9, {{16, 20.0f, 2.0f, thet_at(9, 1.0f, 1), 0.4f, 3.0f, 15.0f},
            {16, 20.0f, 2.0f, thet_at(9, 1.02f, 1), 0.4f, 3.0f, 15.0f}});
  QGFDFX();
  EXPECT_NEAR(block(1).thet, thet_at(9, 420.0f, 1), 1e-5);
  EXPECT_NEAR(block(2).thet, thet_at(9, 150.0f, 1), 1e-5);
}

TEST_F(Qgfdfx, PresamplerNoiseAtTheEdgesOfItsCuts) {
  const struct {
    Fdet in;
    bool changed;
  } cases[] = {
      {{0, 5.0f, 0, 0.1f, 0.5f, 4.5f}, false},   // d / E = 0.1
      {{0, 5.0f, 0, 0.1f, 0.5f, 4.51f}, true},
      {{0, 5.0f, 0, 0.1f, 0.26f, 4.8f}, true},  {{0, 5.0f, 0, 0.1f, 0.99f, 4.8f}, true},
      {{0, 5.0f, 0, 0.1f, 1.0f, 4.8f}, false},  {{0, 5.0f, 0, 0.1f, 2.25f, 4.8f}, false},
      {{0, 5.0f, 0, 0.1f, 2.26f, 4.8f}, true},  {{0, 5.0f, 0, 0.1f, 2.99f, 4.8f}, true},
      {{0, 5.0f, 0, 0.1f, 3.0f, 4.8f}, false},  {{0, 5.0f, 0, 1.56f, 0.5f, 4.8f}, true},
      {{0, 5.0f, 0, 1.57f, 0.5f, 4.8f}, false}, {{0, 2.0f, 0, 0.1f, 0.5f, 1.99f}, false},
      {{0, 2.01f, 0, 0.1f, 0.5f, 1.99f}, true},
  };
  std::vector<Fdet> in;
  for (const auto& c : cases) in.push_back(c.in);
  event(10, in);
  QGFPFX();
  for (std::size_t k = 0; k < std::size(cases); ++k) {
    const Fdet& c = cases[k].in;
    EXPECT_FLOAT_EQ(block(int(k) + 1).e, cases[k].changed ? c.e - c.epre : c.e) << k + 1;
  }
}

TEST_F(Qgfdfx, GammaCatcherPolarWindows) {
  // Mask of run 8130: left sector 3 and right sector 2 among others.
  const float left3 = 2.5f * 6.283185f / 8, right2 = 1.5f * 6.283185f / 8;
  event(1009,
        {{1, 1, 0, 2.52f, left3, 0, 0, 1}, {1, 1, 0, 2.53f, left3, 0, 0, 2}, {1, 1, 0, 3.14f, left3, 0, 0, 3},
         {1, 1, 0, 0.62f, right2, 0, 0, 4}, {1, 1, 0, 0.63f, right2, 0, 0, 5}, {1, 1, 0, 0.01f, right2, 0, 0, 6}},
        8130);
  QGGCFX();
  std::vector<int> kept;
  for (int k = 1; k <= nblocks(); ++k) kept.push_back(block(k).tag);
  EXPECT_EQ(kept, (std::vector<int>{1, 5})) << out;
}

// Gamma-catcher clusters in every sector of both sides, tagged 1-16, and
// two that never go: an FK cluster and one between the windows.
std::vector<Fdet> every_sector() {
  std::vector<Fdet> in;
  for (int side = 0; side < 2; ++side)
    for (int s = 1; s <= 8; ++s)
      in.push_back({1, float(s), 0, side == 0 ? 2.8f : 0.3f, (s - 0.5f) * 6.283185f / 8, 0, 0, 8 * side + s});
  in.push_back({16, 1, 0, 2.8f, 2.7f, 0, 0, 17});
  in.push_back({1, 1, 0, 1.0f, 2.7f, 0, 0, 18});
  return in;
}

TEST_F(Qgfdfx, GammaCatcherSectorsOfTheAssignedRun) {
  event(1009, every_sector(), 8130);
  QGGCFX();
  // Mask 324C: left 3, 4, 7, right 2, 5, 6; the last block visited first.
  std::vector<int> kept;
  for (int k = 1; k <= nblocks(); ++k) kept.push_back(block(k).tag);
  EXPECT_EQ(kept, (std::vector<int>{1, 2, 5, 6, 8, 9, 11, 12, 15, 16, 17, 18}));
  for (int k = 1; k <= nblocks(); ++k) EXPECT_EQ(rword(k, QGFRPA.JFPHI), every_sector()[kept[k - 1] - 1].phi) << k;
  EXPECT_EQ(gnrl(QGGIPA.JGNFDE), 12);
  std::vector<std::string> removed;
  for (const std::string& l : lines())
    if (l.find("Removed FDET cluster") != std::string::npos) removed.push_back(l.substr(l.find("Removed")));
  EXPECT_EQ(removed, (std::vector<std::string>{
                         "Removed FDET cluster from right sector  6", "Removed FDET cluster from right sector  5",
                         "Removed FDET cluster from right sector  2", "Removed FDET cluster from left sector   7",
                         "Removed FDET cluster from left sector   4", "Removed FDET cluster from left sector   3"}))
      << out;
  // The bank as the addressing table reads it afresh.
  QGFUNS();
  EXPECT_EQ(QGSFUN.I(16 + qg::kFDET), 12);
  EXPECT_EQ(QGSFUN.I(32 + qg::kFDET), 5);
  EXPECT_EQ(QGSFUN.I(48 + qg::kFDET), 11);

  out.clear();
  event(1009, every_sector(), 5000, 2);
  QGGCFX();
  EXPECT_EQ(nblocks(), 18);
  EXPECT_FALSE(printed("Removed")) << out;
}

TEST_F(Qgfdfx, GammaCatcherOnlyBlockAndMissingBanks) {
  event(1009, {{1, 1, 0, 2.8f, 2.5f * 6.283185f / 8, 0, 0, 1}}, 8130);
  QGGCFX();
  EXPECT_EQ(nblocks(), 0);
  EXPECT_EQ(zebra::bank::down(qg::header(), qg::kFDET), 0);
  EXPECT_EQ(QGSFUN.I(qg::kFDET), 0);
  EXPECT_EQ(gnrl(QGGIPA.JGNFDE), 0);
  EXPECT_EQ(count_lines("Removed FDET cluster from left sector   3"), 1) << out;
  QGGCFX();
  EXPECT_EQ(count_lines("FDET bank does not exist."), 1) << out;
  event(9, every_sector());
  QGGCFX();
  EXPECT_EQ(count_lines("Will not kill GC clusters in data."), 1) << out;
  EXPECT_EQ(nblocks(), 18);
}

TEST_F(Qgfdfx, GammaCatcherBankWithWordsBeyondItsBlocks) {
  // Two words past three blocks: the counts read the same, and each
  // removal leaves a bank whose counts still agree.
  const Fdet dead{1, 1, 0, 2.8f, 2.5f * 6.283185f / 8};
  event(1009, {dead, {1, 2, 0, 2.8f, 0.3f}, dead}, 8130);
  int32_t& l = LQ(qg::header() - qg::kFDET);
  MZPUSH(ixstor(), l, 0, 2, "I");
  QGGCFX();
  EXPECT_EQ(nblocks(), 1);
  EXPECT_EQ(block(1).e, 2.0f);
  EXPECT_EQ(zebra::bank::nd(LQ(qg::header() - qg::kFDET)), 1 + 5 + 11);
  EXPECT_FALSE(printed("wrong after fixup")) << out;
}

}  // namespace
