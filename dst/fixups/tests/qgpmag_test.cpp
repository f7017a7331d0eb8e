// The momentum scaling of real-data tracks for the magnetic field.
#include <gtest/gtest.h>

#include <array>

#include "dst/dst.hpp"
#include "dst/fixups/fixups.hpp"
#include "dst/fixups/tests/gnrl_event.hpp"
#include "dst/qgpos.hpp"
#include "framework/blocks.hpp"
#include "testing/job_fixture.hpp"

namespace {

class Qgpmag : public xtavo_test::JobTest {
 protected:
  void SetUp() override {
    JobTest::SetUp();
    RECNTL.I(1) = 0;
    for (int s = 2; s <= 6; ++s) RECNTL.I(s) = 1000000;
    qgpmag::forget();
  }
  static void event(int exp, int evt) {
    fixuptest::gnrl_event({.exp = exp, .event = evt});
    CRO.I(cro::kExperiment) = exp;
    CRO.I(cro::kRun) = 7000;
    CRO.I(cro::kEvent) = evt;
    std::array<int32_t, 21> ti{};
    std::array<float, 74> tr{};
    for (int k = 1; k <= 2; ++k) {
      tr[QGCRPA.JCP - 1] = 10.0f * k, tr[QGCRPA.JCDP - 1] = 0.5f * k, tr[QGCRPA.JCPX - 1] = 6.0f * k;
      tr[QGCRPA.JCPY - 1] = -8.0f * k, tr[QGCRPA.JCPZ - 1] = 1.0f * k, tr[QGCRPA.JCKAPP - 1] = 0.002f / k;
      int a, b;
      QGSBLK("CTRK", k, 21, ti.data(), a, 74, tr.data(), b);
    }
  }
  static float word(int k, int w) {
    int iv, oki, okr;
    float r = 0;
    QGFWRD("CTRK", k, 0, iv, oki, w, r, okr);
    return r;
  }
};

TEST_F(Qgpmag, ScalesRealDataOnceAnEvent) {
  event(9, 1);
  QGPMAG();
  QGPMAG();
  for (int k = 1; k <= 2; ++k) {
    EXPECT_FLOAT_EQ(word(k, QGCRPA.JCP), 10.0f * k * 1.0033f);
    EXPECT_FLOAT_EQ(word(k, QGCRPA.JCDP), 0.5f * k * 1.0033f);
    EXPECT_FLOAT_EQ(word(k, QGCRPA.JCPX), 6.0f * k * 1.0033f);
    EXPECT_FLOAT_EQ(word(k, QGCRPA.JCPY), -8.0f * k * 1.0033f);
    EXPECT_FLOAT_EQ(word(k, QGCRPA.JCPZ), 1.0f * k * 1.0033f);
    EXPECT_FLOAT_EQ(word(k, QGCRPA.JCKAPP), 0.002f / k);
  }
  EXPECT_EQ(count_lines("Using momentum scaling due to magnetic field changes."), 1) << out;
  EXPECT_EQ(count_lines("Tried to apply momentum scaling twice or more"), 1) << out;
  // The next event is scaled without the first message; simulation never.
  out.clear();
  event(9, 2);
  QGPMAG();
  EXPECT_FLOAT_EQ(word(1, QGCRPA.JCP), 10.0f * 1.0033f);
  EXPECT_EQ(out.find("QGPMAG"), std::string::npos) << out;
  event(1009, 3);
  QGPMAG();
  EXPECT_FLOAT_EQ(word(1, QGCRPA.JCP), 10.0f);
}

}  // namespace
