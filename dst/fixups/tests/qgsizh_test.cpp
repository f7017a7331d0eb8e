// The silicon model of the run and the z-side hits of the event before the
// refit: the database checks, the model number, the hit errors of the
// error model and the smearing of simulated hits.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string>
#include <sys/wait.h>
#include <vector>

#include "dst/dst.hpp"
#include "dst/fixups/fixups.hpp"
#include "dst/fixups/tests/messages.hpp"
#include "dst/fixups/tests/sizl_fixture.hpp"
#include "framework/blocks.hpp"
#include "mathlib/mathlib.hpp"
#include "calib/qo/qo.hpp"
#include "fortran/units.hpp"
#include "testing/calib_db.hpp"
#include "testing/scratch.hpp"
#include "testing/si_geometry.hpp"
#include "zebra/rz.hpp"
#include "zebra/bank_reads.hpp"
#include "zebra/zebra.hpp"

namespace {

using zebra::bank::down;

class Qgsizh : public fixuptest::SizlTest {
 protected:
  void SetUp() override {
    SizlTest::SetUp();
    saved_top_ = RCHTOP[20];
    saved_phase_ = ZSTATE.I(zstate::NQPHAS);
    xtavo_test::new_dst_event(420);
    QGSIZA();
    event(1007, 4711);
    out.clear();
  }
  void TearDown() override {
    // No silicon constants left for the next test.
    if (const int dac = RCLINK.I(lk::kDAC); zebra::bank::ns(dac) >= 20 && zebra::bank::live(down(dac, 20))) {
      int32_t l = down(dac, 20);
      MZDROP(ixstor(), l, "L");
    }
    RCHTOP[20] = saved_top_;
    ZSTATE.I(zstate::NQPHAS) = saved_phase_;
    SizlTest::TearDown();
  }
  // The record's experiment and run, the database named or not.
  static void event(int exp, int run, const char* top = "    ") {
    CRO.I(cro::kExperiment) = CRO.I(cro::header(hword::kExpt)) = exp;
    CRO.I(cro::header(hword::kRun)) = run;
    RCHTOP[20] = top;
  }
  // The event's SI bank with hits: an r-phi hit, z-side hits of these dips
  // (word 6 / word 11), each with its extended record at position 1.0 + k
  // except the last.
  static void hits(std::initializer_list<float> dips) {
    xtavo_test::SiEvent ev;
    ev.book();
    ev.hit(1001, 1, 1, 0.5f, 0.1f, 0.0f);
    int k = 0;
    for (float t : dips) {
      ++k;
      ev.hit(2000 + k, 101, 1, 0.0f, 0.0f, 0.0f);
      const int h = down(RCLINK.I(lk::kSI), 1);
      Q(h + 6) = t * 8.0f, Q(h + 11) = 8.0f, Q(h + 13) = 0.01f;
      if (k == static_cast<int>(dips.size()) && k > 1) continue;
      const int x = xtavo_test::SiEvent::bank(RCLINK.I(lk::kSI), 4, "SIHX", 0, 6);
      IQ(x + 1) = 2000 + k, Q(x + 6) = 1.0f + k;
    }
  }
  static int hit(int id) {
    return zebra::bank::chain_find(down(RCLINK.I(lk::kSI), 1), [&](int l) { return IQ(l + 1) == id; });
  }
  static float position(int id) {
    const int x = zebra::bank::chain_find(down(RCLINK.I(lk::kSI), 4), [&](int l) { return IQ(l + 1) == id; });
    return x ? Q(x + 6) : NAN;
  }
  // The normal numbers the smearing will draw, the generator left as it was.
  static std::vector<float> normals(int n) {
    int32_t state[mathlib::kRmmaqWords];
    RMMAQ(state, 1, "RV");
    std::vector<float> g;
    for (int k = 0; k < n; ++k) {
      float g1 = 0, g2 = 0;
      QGSZRG(g1, g2);
      g.push_back(g1);
    }
    RMMAQ(state, 1, "SV");
    return g;
  }
  xtavo_test::SiGeometry geo;
  std::string saved_top_;
  int saved_phase_ = 0;
};

TEST_F(Qgsizh, ErrorModelAndSmearingOfSimulatedZHits) {
  geo.book();
  hits({0.0f, 1.5f, -0.5f});
  const int32_t seed[3] = {4711, 0, 0};
  RMMAQ(const_cast<int32_t*>(seed), 1, "S");
  const std::vector<float> g = normals(3);
  // One pair drawn per z hit in the order of the hit chain.
  std::vector<int> order;
  for (int h = down(RCLINK.I(lk::kSI), 1); zebra::bank::live(h); h = LQ(h))
    if (IQ(h + 2) > 99) order.push_back(IQ(h + 1));
  ASSERT_EQ(order.size(), 3u);
  auto normal = [&](int id) { return g[std::find(order.begin(), order.end(), id) - order.begin()]; };
  QGSIZH();
  EXPECT_TRUE(fixuptest::reported(lines(), "QGSIZH", 2, 'I', "SI hits and smearing use expt  7 model for run  4711"))
      << out;
  EXPECT_EQ(QGSIZC.I(qgsz::kModel), 7);
  // Defaults (a, b, c) = (0.0012, 0.0012, 0.002), smearing 0.0007 (1 + t^2).
  const float t[3] = {0.0f, 1.5f, -0.5f};
  for (int k = 0; k < 3; ++k) {
    SCOPED_TRACE(k);
    const double a = 0.0012, b = 0.0012, c = 0.002, tt = t[k];
    const double e = std::sqrt(std::pow((1 + tt * tt) * a, 2) + b * b + std::pow(std::fabs(tt) * c, 2));
    EXPECT_NEAR(Q(hit(2001 + k) + 14), e, 1e-7);
    if (k == 2) continue;  // no extended record: nothing moved, no fault
    const double s2 = 0.0007 * (1 + tt * tt);
    EXPECT_NEAR(position(2001 + k), 2.0 + k + std::sqrt(e * e - s2 * s2) * normal(2001 + k), 1e-6);
  }
  EXPECT_NEAR(Q(hit(2001) + 14), 0.0016971, 1e-7);
  // The r-phi hit keeps its words.
  EXPECT_EQ(Q(hit(1001) + 14), 0.0f);
  EXPECT_FALSE(printed("QGSIZH-  16")) << out;

  // The same run again: no second model line; the errors set again.
  out.clear();
  Q(hit(2001) + 14) = 0.5f;
  QGSIZH();
  EXPECT_FALSE(printed("model for run")) << out;
  EXPECT_NEAR(Q(hit(2001) + 14), 0.0016971, 1e-7);
}

TEST_F(Qgsizh, ModelNumberPerRunAndRealData) {
  geo.book();
  struct Case {
    int exp, run;
    float word19;
    const char* top;
    int model;
  };
  const Case cases[] = {
      {1007, 10, 0.0f, "    ", 7},   {1009, 11, 11.6f, "    ", 12},
      {1000, 12, 0.0f, "    ", 1},   {1012, 13, 0.4f, "    ", 1},
      {1012, 13, 3.0f, "    ", 1},  // the same run: the model kept
      {12, 14160, 0.0f, "SIDB", 12},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.run);
    out.clear();
    event(c.exp, c.run, c.top);
    QGSIZC.R(qgsz::kForceExpt) = c.word19;
    hits({0.0f});
    const float before = position(2001);
    QGSIZH();
    EXPECT_EQ(QGSIZC.I(qgsz::kModel), c.model);
    // Real data: errors set, positions not smeared.
    if (c.exp < 1000) {
      EXPECT_EQ(position(2001), before);
      EXPECT_NEAR(Q(hit(2001) + 14), 0.0016971, 1e-7);
    } else {
      EXPECT_NE(position(2001), before);
    }
    EXPECT_FALSE(printed("QGSIZH-   1")) << out;
  }
  EXPECT_FALSE(printed("cannot run QGSIZL")) << out;
}

TEST_F(Qgsizh, SmearingOffLaddersPrintedAndMessages) {
  geo.book();
  // Word 4 set: simulated hits keep their positions.
  QGSIZC.I(qgsz::kNoZSmear) = 1;
  hits({0.3f, 0.0f});
  QGSIZH();
  EXPECT_EQ(position(2001), 2.0f);
  QGSIZC.I(qgsz::kNoZSmear) = 0;

  // A smearing wider than the hit's error: code 16, the position kept.
  out.clear();
  QGSIZC.R(qgsz::kZSmear) = 0.01f;
  QGSIZC.I(qgsz::kGeomPrints) = 5;
  hits({0.0f, 0.0f});
  QGSIZH();
  EXPECT_TRUE(fixuptest::reported(lines(), "QGSIZH", 16, 'E',
                                  "ZSIG2=  0.0100 is bigger than ZSIG1=  0.0017 for hit    2001"))
      << out;
  EXPECT_EQ(position(2001), 2.0f);
  // The wafer descriptions of the debug events.
  EXPECT_TRUE(printed(" ladder   1 wafer 1:  ")) << out;
  EXPECT_TRUE(printed(" ladder 101 wafer 1:  ")) << out;

  // A hit of no dip to speak of (word 11 zero) keeps its words.
  out.clear();
  QGSIZC.R(qgsz::kZSmear) = 0.0007f;
  hits({0.2f});
  Q(hit(2001) + 11) = 0.0f;
  Q(hit(2001) + 14) = 0.25f;
  QGSIZH();
  EXPECT_EQ(Q(hit(2001) + 14), 0.25f);
  EXPECT_EQ(position(2001), 2.0f);
}

TEST_F(Qgsizh, NoGeometryNoHits) {
  // The run set up, then no SICT below the calibration header: code 15.
  geo.book();
  event(1007, 99);
  QGSIZH();
  ASSERT_TRUE(zebra::bank::live(down(RCLINK.I(lk::kDAC), 20)));
  int32_t l = down(RCLINK.I(lk::kDAC), 20);
  MZDROP(ixstor(), l, "L");
  ASSERT_FALSE(zebra::bank::live(down(RCLINK.I(lk::kDAC), 20)));
  hits({0.0f});
  const float before = Q(hit(2001) + 14);
  out.clear();
  QGSIZH();
  EXPECT_TRUE(fixuptest::reported(lines(), "QGSIZH", 15, 'E', "No silicon geometry banks found")) << out;
  EXPECT_EQ(Q(hit(2001) + 14), before);
}

// The database checks: outside the event phase the crash call returns, and
// the routine stops there without reading the constants.
TEST_F(Qgsizh, DatabaseChecks) {
  geo.book();
  ZSTATE.I(zstate::NQPHAS) = -2;
  struct Case {
    int exp;
    const char* top;
    int code;
    const char* text;
  };
  const Case cases[] = {
      {7, "    ", 1, "No VNCAL database attached - cannot run QGSIZL"},
      {1007, "SIDB", 3, "VNCAL database attached for MC - cannot run QGSIZL"},
  };
  int run = 500;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.code);
    out.clear();
    event(c.exp, ++run, c.top);
    hits({0.0f});
    QGSIZH();
    EXPECT_TRUE(fixuptest::reported(lines(), "QGSIZH", c.code, 'C', c.text)) << out;
    EXPECT_FALSE(printed("Steer in SI calibration")) << out;
    EXPECT_FALSE(printed("model for run")) << out;
    EXPECT_EQ(Q(hit(2001) + 14), 0.0f);
  }
}

// A database attached whose silicon directory holds no record for the run:
// the read fails, and real data cannot be improved (code 2).
TEST_F(Qgsizh, DatabaseWithoutTheRunsConstants) {
  geo.book();
  ZSTATE.I(zstate::NQPHAS) = -2;
  xtavo_test::ScratchDir scratch;
  constexpr int kLun = 28;
  ASSERT_TRUE(xtavo_test::make_calib_db(kLun, scratch.path("si.rz"), "SIT", {.comment = "SI STRUCTURES"}));
  QOADR("//SIT/SISV/SIGE", " ");
  ASSERT_EQ(QOFLAG.I(qoflag::kError), 0);
  event(8, 5000, "SIT ");
  CRO.I(cro::kRun) = 5000;
  hits({0.0f});
  out.clear();
  QGSIZH();
  QOEND(" ", "AW");
  RZCLOS(" ", "A");
  fortran::uclose(kLun);
  EXPECT_TRUE(fixuptest::reported(lines(), "QGSIZH", 2, 'C', "No SI alignment data found - cannot run QGSIZL")) << out;
  EXPECT_FALSE(printed("model for run")) << out;
  EXPECT_EQ(Q(hit(2001) + 14), 0.0f);
}

// In the event phase the crash call ends the job.
TEST_F(Qgsizh, RealDataWithoutDatabaseEndsTheJob) {
  geo.book();
  EXPECT_EXIT(
      {
        ZSTATE.I(zstate::NQPHAS) = 1;
        event(7, 600, "    ");
        QGSIZH();
        std::exit(0);
      },
      [](int status) { return WIFEXITED(status) && WEXITSTATUS(status) != 0; }, "");
}

}  // namespace
