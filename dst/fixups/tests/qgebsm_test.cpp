// The barrel lead-glass block angles against the tilt geometry, the smearing
// table against the integer generator, the EBSM fix-up on hand-made ECAL
// blocks and the owner of a packed block.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdint>
#include <vector>

#include "dst/blocks.hpp"
#include "dst/fixups/eb.hpp"
#include "dst/fixups/fixups.hpp"
#include "dst/fixups/tests/eb_fixture.hpp"
#include "dst/fixups/tests/gnrl_event.hpp"
#include "dst/fixups/tests/messages.hpp"
#include "dst/qg.hpp"
#include "framework/blocks.hpp"
#include "testing/job_fixture.hpp"
#include "zebra/bank_reads.hpp"
#include "zebra/zebra.hpp"

namespace {

using ebtest::Cluster;

class Qgebsm : public xtavo_test::JobTest {
 protected:
  void SetUp() override {
    JobTest::SetUp();
    qgebsm::forget();
    RECNTL.I(rec::kLimitS) = 0;
    for (int s = 2; s <= 6; ++s) RECNTL.I(s) = 1000000;
  }
  static void event(int exp, const std::vector<Cluster>& cl) { ebtest::event(exp, cl); }
  static float e(int k) { return fixups::rword("ECAL", k, QGERPA.JEE); }
  static float eraw(int k) { return fixups::rword("ECAL", k, QGERPA.JEERAW); }
};

TEST_F(Qgebsm, BlockAnglesFromTheTiltGeometry) {
  float th[3], ph[3];
  QGTHPH(1, th, ph);
  EXPECT_NEAR(th[1], 2.52557f, 1e-5f);
  EXPECT_LT(th[0], th[1]);
  EXPECT_LT(th[1], th[2]);
  QGTHPH(9440, th, ph);
  EXPECT_NEAR(th[1], 0.61602f, 1e-6f);
  // Row 30 at pi/2, rows 29 and 31 mirrored about it.
  float t29[3], t31[3];
  QGTHPH(30, th, ph);
  EXPECT_NEAR(th[1], 1.5708f, 1e-5f);
  QGTHPH(29, t29, ph);
  QGTHPH(31, t31, ph);
  for (int k = 0; k < 3; ++k) EXPECT_NEAR(t29[k] + t31[2 - k], 3.14159265f, 1e-6f) << k;
  // The azimuths of each column's three points, block turned by its tilt
  // about the pivot and the half-barrels shifted.
  for (int col : {1, 40, 41, 120, 121, 160}) {
    SCOPED_TRACE(col);
    const double a = (col - 0.5) * 2 * M_PI / 160, b = col * 2 * M_PI / 160, t = 0.01001819;
    const double px = 299.5 * std::cos(b), py = 299.5 * std::sin(b);
    QGTHPH(59 * (col - 1) + 7, th, ph);
    for (int k = 0; k < 3; ++k) {
      const double X = (k - 1) * 4.771;
      const double x = 245.5 * std::cos(a) - X * std::sin(a) - px, y = X * std::cos(a) + 245.5 * std::sin(a) - py;
      const double rx = px + x * std::cos(t) - y * std::sin(t) + (col >= 41 && col <= 120 ? -0.1225 : 0.1225);
      const double ry = py + x * std::sin(t) + y * std::cos(t);
      EXPECT_NEAR(ph[k], std::atan2(ry, rx), 2e-6) << k;
    }
  }
  for (int b : {0, 9441, -3}) {
    QGTHPH(b, th, ph);
    for (int k = 0; k < 3; ++k) EXPECT_EQ(th[k] + ph[k], 0) << b;
  }
}

TEST_F(Qgebsm, SmearingTableOnlyPureBarrelClusters) {
  // Too small a factor: two lines, nothing changed, no table made.
  const std::vector<Cluster> cl = {{128, 3, 20, 19, 1.0f, 0.5f},   {128 | 256, 3, 20, 19, 1.0f, 0.5f},
                                   {64, 3, 20, 19, 1.0f, 0.5f},    {128, 2, 40, 38, 2.9f, 6.2f},
                                   {128, 2, 40, 38, 0.1f, -0.2f}};
  event(1012, cl);
  QGEBSM(0.05f);
  EXPECT_TRUE(has_line("EB MC smearing program too small RFACT 0.05")) << out;
  EXPECT_TRUE(has_line("RFACT=1.0 is recommended for 97,98 data")) << out;
  EXPECT_EQ(e(1), 20.0f);
  EXPECT_EQ(qgebsm::factor(1, 1), 0.0f);
  // 0.1 is still too small.
  out.clear();
  QGEBSM(0.1f);
  EXPECT_TRUE(has_line("RFACT=1.0 is recommended for 97,98 data")) << out;
  EXPECT_EQ(qgebsm::factor(1, 1), 0.0f);
  // Data and early simulation are left.
  for (int exp : {9, 1007}) {
    event(exp, cl);
    QGEBSM(1.5f);
    EXPECT_EQ(e(1), 20.0f) << exp;
  }
  // The simulation from 1008 on is smeared.
  event(1008, cl);
  QGEBSM(1.5f);
  EXPECT_NE(e(1), 20.0f);
  // The table from the integer generator, drawn row by row.
  event(1012, cl);
  QGEBSM(1.5f);
  int64_t k = 1;
  auto next = [&k] { return k = (k * 1229 + 351750) % 1664501; };
  for (int q = 1; q <= 59; ++q)
    for (int c = 1; c <= 160; ++c) {
      const float u1 = std::min(1.0f, static_cast<float>(next()) / 1664501 * 0.988891f + 0.011108996f);
      const float u2 = static_cast<float>(next()) / 1664501;
      const float g = std::sqrt(-2 * std::log(u1)) * std::cos(6.283185f * u2);
      ASSERT_EQ(qgebsm::factor(q, c), 1 + 1.5f * 0.02f * g) << q << " " << c;
    }
  // Pure barrel clusters by their row and column; the others stay. THET 2.9
  // is beyond the first row's lower edge (row 1), 0.1 below the last (59);
  // PHI -0.2 is column 1.
  float th[3], ph[3];
  QGTHPH(1, th, ph);
  const struct {
    int q, c;
  } cells[] = {{0, 0}, {0, 0}, {0, 0}, {1, 1 + static_cast<int>(6.2f / 6.283185f * 160)}, {59, 1}};
  const int row1 = [&] {
    for (int q = 1; q <= 59; ++q) {
      QGTHPH(q, th, ph);
      if (1.0f >= th[0]) return q;
    }
    return 59;
  }();
  for (int j = 1; j <= 5; ++j) {
    SCOPED_TRACE(j);
    const Cluster& c = cl[j - 1];
    const float f = j == 1 ? qgebsm::factor(row1, 1 + static_cast<int>(0.5f / 6.283185f * 160))
                    : cells[j - 1].q ? qgebsm::factor(cells[j - 1].q, cells[j - 1].c)
                                     : 1.0f;
    EXPECT_EQ(e(j), c.e * f);
    EXPECT_EQ(eraw(j), c.eraw * f);
  }
  // A later call with another factor keeps the first table.
  const float kept = qgebsm::factor(30, 80);
  event(1012, cl);
  QGEBSM(3.0f);
  EXPECT_EQ(qgebsm::factor(30, 80), kept);
}

TEST_F(Qgebsm, OwnerOfAPackedBlock) {
  event(1012, {{128, 2, 20, 19, 1, 1}, {64, 0, 5, 5, 1, 1}, {512, 2, 7, 7, 0.3f, 1}});
  float ph0[3];
  int iblk = -1;
  QGEBBC(17, iblk);
  EXPECT_TRUE(fixuptest::reported(lines(), "QGEBBC", 2, 'E', "No packed blocks!!")) << out;
  EXPECT_EQ(iblk, 0);
  // Blocks 17 and 4000 of cluster 1, then an end-cap block (10305) and 17
  // again for cluster 3.
  const int ee = 9440 + 1600 + 3 * 40 + 5;
  const int32_t l = ebtest::packed({1, 3, 1, 17 | (5 << 14), 4000, ee, 17});
  ASSERT_GE(zebra::bank::ns(QGSFUN.I(qg::kGNRL)), 2);
  const struct {
    int addr, owner;
  } cases[] = {{17, 1}, {4000, 1}, {10305, 3}, {ee, 0}, {18, 0}};
  for (const auto& c : cases) {
    QGEBBC(c.addr, iblk);
    EXPECT_EQ(iblk, c.owner) << c.addr;
  }
  IQ(l + 1) = 2;
  out.clear();
  QGEBBC(17, iblk);
  EXPECT_EQ(iblk, 0);
  EXPECT_TRUE(fixuptest::reported(lines(), "QGEBBC", 3, 'E', "Unknown packing code      2")) << out;
  // The clusters' energies and angles from the EBNG blocks.
  IQ(l + 1) = 1;
  using ebtest::ebng;
  ebng({{17, 1500}, {4000, 500}, {2000, 300}, {4001, -20}});
  CRO.I(cro::kEvent) = 11;
  float era = 0, tha = 0, t17[3], t4000[3];
  QGEBRA(1, era, tha);
  QGTHPH(17, t17, ph0);
  QGTHPH(4000, t4000, ph0);
  const float w1 = std::pow(1.5f, 0.33333f), w2 = std::pow(0.5f, 0.33333f);
  EXPECT_NEAR(era, 2.0f, 1e-6f);
  EXPECT_NEAR(tha, (w1 * t17[1] + w2 * t4000[1]) / (w1 + w2), 1e-6f);
  QGEBRA(2, era, tha);
  EXPECT_EQ(era, 0);
  EXPECT_EQ(tha, 1.0f);
  // More than 1000 blocks: the first 1000, with a warning.
  std::vector<std::pair<int, int>> many;
  for (int b = 1; b <= 1001; ++b) many.push_back({b, 200000});
  ebng(many);
  std::vector<int> addr(1000);
  std::vector<float> en(1000);
  int n = 0;
  QGEBBL(n, addr.data(), en.data());
  EXPECT_EQ(n, 1000);
  EXPECT_EQ(en[999], 99999.0f);
  EXPECT_TRUE(fixuptest::reported(lines(), "QGEBBL", 1, 'W', "Too large NBLK= 1001. Force NBLK= 1000")) << out;
  // QGEBSD writes one real word.
  QGEBSD(QGERPA.JETHET, 3, 0.75f);
  EXPECT_EQ(fixups::rword("ECAL", 3, QGERPA.JETHET), 0.75f);
}

}  // namespace
