// The detector fix-ups through the catalogue on a KEMU24/25 simulated event:
// TE times, EB smearing and the gamma-catcher rotation applied once each in
// catalogue order, a second call leaving the words as they are.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "dst/fixups/detail/blocks.hpp"
#include "dst/fixups/eb.hpp"
#include "dst/fixups/fixups.hpp"
#include "dst/fixups/tests/gnrl_event.hpp"
#include "dst/qg.hpp"
#include "fortran/hollerith.hpp"
#include "framework/blocks.hpp"
#include "testing/job_fixture.hpp"

namespace {

using fortran::hollerith;

class QgfixDetectors : public xtavo_test::JobTest {
 protected:
  void SetUp() override {
    JobTest::SetUp();
    RECNTL.I(1) = 0;
    for (int s = 2; s <= 6; ++s) RECNTL.I(s) = 1000000;
    QGFIXI();
    for (int k = 1; k <= 5; ++k) QGSMDR.R(k) = 1.0f;
    QGCESM.R(1) = 1.0f;
    qgte::forget();
    qgebsm::forget();
    qgfefx::forget();
    const char* codes[] = {"TEFX", "EBSM", "FEFX"};
    for (int k = 0; k < 25; ++k) QGCFIX.I(28 + k) = hollerith(k < 3 ? codes[k] : "    ");
  }
  void TearDown() override {
    CRO.I(cro::header(17)) = 0;
    JobTest::TearDown();
  }
  std::string applied() const {
    std::string s;
    for (int k = 0; k < 25; ++k)
      if (QGCFIX.I(103 + k) != hollerith("    ") && QGCFIX.I(103 + k) != 0)
        s += (s.empty() ? "" : " ") + fortran::hollerith_text(QGCFIX.I(103 + k));
    return s;
  }
};

TEST_F(QgfixDetectors, AppliedOnceInCatalogueOrder) {
  fixuptest::gnrl_event({.exp = 1010, .run = 7, .event = 3});
  CRO.I(cro::kExperiment) = 1010;
  CRO.I(cro::kRun) = 7;
  CRO.I(cro::kEvent) = 3;
  CRO.I(cro::header(17)) = 2700;
  int a, b;
  // A ring-3 TE hit, a pure barrel cluster, a right-side gamma-catcher one.
  const auto& d = QGDIPA;
  int32_t te[7] = {};
  te[d.JDITH - 1] = 3, te[d.JDIPH - 1] = 5, te[d.JDICAP - 1] = 1, te[d.JDIADC - 1] = 300, te[d.JDITD0 - 1] = 2000;
  float none = 0;
  QGSBLK("DTE", 1, 7, te, a, 0, &none, b);
  std::vector<int32_t> ei(qg::int_positions(qg::kECAL)[0]);
  std::vector<float> er(qg::real_positions(qg::kECAL)[0]);
  ei[QGEIPA.JESOUR - 1] = 128;
  er[QGERPA.JEE - 1] = 30, er[QGERPA.JEERAW - 1] = 28, er[QGERPA.JETHET - 1] = 1.2f, er[QGERPA.JEPHI - 1] = 2.0f;
  QGSBLK("ECAL", 1, static_cast<int>(ei.size()), ei.data(), a, static_cast<int>(er.size()), er.data(), b);
  int32_t fi[5] = {};
  float fr[11] = {};
  fi[QGFIPA.JFSOUR - 1] = 1;
  fr[QGFRPA.JFTHET - 1] = 0.1f, fr[QGFRPA.JFPHI - 1] = 4.0f;
  QGSBLK("FDET", 1, 5, fi, a, 11, fr, b);
  QGFUNS();

  QGFIX(0);
  EXPECT_EQ(applied(), "TEFX EBSM FEFX") << out;
  EXPECT_EQ(QGCFIX.I(128), 3);
  const int t = fixups::iword("DTE", 1, d.JDITD0);
  EXPECT_NEAR(t, 2000 / 10 + 192, 5 * 4.5);
  float th[3], ph[3];
  int row = 59;
  for (int q = 59; q >= 1; --q) {
    QGTHPH(q, th, ph);
    if (1.2f >= th[0]) row = q;
  }
  const float f = qgebsm::factor(row, 1 + static_cast<int>(2.0f / 6.283185f * 160));
  EXPECT_NE(f, 1.0f);
  EXPECT_EQ(fixups::rword("ECAL", 1, QGERPA.JEE), 30 * f);
  EXPECT_NEAR(fixups::rword("FDET", 1, QGFRPA.JFPHI), 4.0f - 3.14159265f, 2e-6f);
  // The same event again: nothing moves.
  const float e = fixups::rword("ECAL", 1, QGERPA.JEE), phi = fixups::rword("FDET", 1, QGFRPA.JFPHI);
  QGFIX(0);
  EXPECT_EQ(fixups::iword("DTE", 1, d.JDITD0), t);
  EXPECT_EQ(fixups::rword("ECAL", 1, QGERPA.JEE), e);
  EXPECT_EQ(fixups::rword("FDET", 1, QGFRPA.JFPHI), phi);
}

}  // namespace
