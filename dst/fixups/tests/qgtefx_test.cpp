// The TE timing fix-up on hand-made DTE blocks: the MIP-plug numbering by
// run range, the corrected times computed here from the tables and the
// walk, the reference time, and the simulated times' own seed.
#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <cstdint>
#include <vector>

#include "dst/blocks.hpp"
#include "dst/fixups/fixups.hpp"
#include "dst/fixups/te_tables.hpp"
#include "dst/fixups/tests/gnrl_event.hpp"
#include "dst/fixups/tests/messages.hpp"
#include "framework/blocks.hpp"
#include "mathlib/mathlib.hpp"
#include "testing/job_fixture.hpp"

namespace {

struct Hit {
  int ith, iph, icap, iadc, itd0, itdw = 0;
};

class Qgtefx : public xtavo_test::JobTest {
 protected:
  void SetUp() override {
    JobTest::SetUp();
    RECNTL.I(rec::kLimitS) = 0;
    for (int s = 2; s <= 6; ++s) RECNTL.I(s) = 1000000;
    qgte::forget();
  }
  void TearDown() override {
    CRO.I(cro::header(hword::kPver)) = CRO.I(cro::header(hword::kPdde)) = 0;
    qgte::forget();
    JobTest::TearDown();
  }
  static void event(int exp, int run, int evt, const std::vector<Hit>& hits, int pver = 2700) {
    fixuptest::gnrl_event({.exp = exp, .run = run, .event = evt});
    CRO.I(cro::kExperiment) = exp;
    CRO.I(cro::kRun) = run;
    CRO.I(cro::kEvent) = evt;
    CRO.I(cro::header(hword::kPver)) = pver;
    CRO.I(cro::header(hword::kPdde)) = 0;
    const auto& d = QGDIPA;
    for (std::size_t k = 0; k < hits.size(); ++k) {
      int32_t iw[7] = {};
      const Hit& h = hits[k];
      iw[d.JDITH - 1] = h.ith, iw[d.JDIPH - 1] = h.iph, iw[d.JDICAP - 1] = h.icap;
      iw[d.JDIADC - 1] = h.iadc, iw[d.JDITD0 - 1] = h.itd0, iw[d.JDITDW - 1] = h.itdw;
      float none = 0;
      int a, b;
      QGSBLK("DTE", static_cast<int>(k) + 1, 7, iw, a, 0, &none, b);
    }
    QGFUNS();
  }
  static int word(int k, int w) { return fixups::iword("DTE", k, w); }
  static int td0(int k) { return word(k, QGDIPA.JDITD0); }
  bool reported(const char* routine, int code, char sev, const std::string& text) const {
    return fixuptest::reported(lines(), routine, code, sev, text);
  }
};

// The corrected time of a hit as the tables give it.
int expected(int exp, const qgte::TeRun* row, const Hit& h, int t0, int t) {
  static const float s3[4] = {2.9175f, -0.00739f, 3.7205f, -0.00249f}, s2[4] = {2.9502f, -0.00653f, 1.8181f, -0.002098f},
                     s1[4] = {2.6633f, -0.00542f, 3.7844f, -0.001521f};
  float f = 0, w = 0;
  const float* s = nullptr;
  float day = 0;
  if (h.icap >= 10) {
    const int k = h.icap - 10 > 9 ? h.icap - 16 : h.icap - 10;
    f = qgte::kMipMea[k - 1][h.iph - 1], s = s1, day = row ? row->mip : 0;
  } else if (h.ith == 3) {
    f = qgte::kTe3Mea[h.icap - 1][h.iph - 1], s = s3, day = row ? row->ring3 : 0;
  } else if (h.ith == 2) {
    f = qgte::kTe2Mea[h.icap - 1][h.iph - 1], s = s2, day = row ? row->ring2 : 0;
  }
  if (s) {
    if (day != 0) f -= 200 - day;
    if (h.iadc != 0) w = std::exp(s[0] + s[1] * h.iadc) + s[2] + s[3] * h.iadc;
  }
  const int shift[2][3] = {{170, 169, 169}, {2, -4, -4}};
  return static_cast<int>(std::trunc(t - f - w - t0 + 200.0f)) + shift[exp == 10][h.ith - 1];
}

const qgte::TeRun* row_of(int run) {
  for (const qgte::TeRun& r : qgte::kTern98)
    if (r.run == run) return &r;
  return nullptr;
}

TEST_F(Qgtefx, PlugNumberingByRunRange) {
  const struct {
    int exp, run, ith, iph, icap, iph1, icap1;
  } cases[] = {
      {10, 10200, 1, 2, 22, 3, 22},  {10, 10200, 1, 3, 22, 2, 22}, {10, 10402, 1, 4, 22, 4, 22},
      {10, 10200, 1, 5, 21, 7, 21},  {10, 10200, 1, 7, 21, 5, 21}, {10, 10200, 1, 2, 12, 2, 12},
      {10, 10403, 1, 2, 22, 2, 22},  {10, 10200, 2, 2, 22, 2, 22}, {11, 10200, 1, 2, 22, 2, 22},
      {10, 10114, 1, 1, 12, 4, 12},  {10, 10114, 1, 6, 22, 7, 22}, {10, 10114, 1, 1, 21, 3, 21},
      {10, 10114, 1, 6, 21, 6, 21},  {10, 10114, 1, 1, 11, 1, 11}, {9, 8599, 1, 2, 12, 1, 12},
      {9, 8599, 1, 4, 12, 7, 12},    {9, 8599, 1, 6, 12, 7, 22},   {9, 8599, 1, 6, 22, 3, 12},
      {9, 8600, 1, 6, 12, 7, 12},
      // The edges of the exchange runs 10115-10402.
      {10, 10115, 1, 4, 22, 4, 22},  {10, 10402, 1, 2, 22, 3, 22},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.run << " " << c.ith << " " << c.iph << " " << c.icap);
    CRO.I(cro::kExperiment) = c.exp;
    CRO.I(cro::kRun) = c.run;
    int iph = c.iph, icap = c.icap;
    QGTECS(c.ith, iph, icap);
    EXPECT_EQ(iph, c.iph1);
    EXPECT_EQ(icap, c.icap1);
  }
}

TEST_F(Qgtefx, CorrectedTimesOfEachRing) {
  const std::vector<Hit> hits = {{4, 1, 31, 0, 210},  {3, 5, 1, 300, 500}, {2, 24, 2, 80, 450},
                                 {1, 3, 23, 120, 700}, {1, 2, 1, 50, 300}, {3, 1, 2, 0, -1},
                                 {3, 2, 1, -5, 400},   {3, 2, 1, 77, 390}, {0, 1, 1, 5, 99},
                                 {6, 1, 1, 5, 99}};
  for (int exp : {9, 10}) {
    SCOPED_TRACE(exp);
    const int run = exp == 10 ? 9157 : 8000;
    event(exp, run, 1, hits);
    QGTEFX();
    const qgte::TeRun* row = exp == 10 ? row_of(run) : nullptr;
    ASSERT_TRUE(exp == 9 || row != nullptr);
    for (int k : {2, 3, 4, 5}) EXPECT_EQ(td0(k), expected(exp, row, hits[k - 1], 210, hits[k - 1].itd0)) << k;
    EXPECT_EQ(td0(6), -9999);
    // A pulse height below -1 borrows that of the same channel's next hit.
    Hit borrowed = hits[6];
    borrowed.iadc = 77;
    EXPECT_EQ(td0(7), expected(exp, row, borrowed, 210, 400));
    EXPECT_EQ(td0(9), -9998);
    EXPECT_EQ(td0(10), 99);
    EXPECT_EQ(td0(1), 210);
  }
}

TEST_F(Qgtefx, ReferenceTimeAndRunLookUp) {
  const Hit ring3{3, 5, 1, 300, 500};
  // No reference hit: 200, said once an event in 1998, as information before.
  event(10, 9157, 1, {ring3, ring3});
  QGTEFX();
  EXPECT_EQ(count_lines("No tzero information available"), 1) << out;
  EXPECT_EQ(td0(1), expected(10, row_of(9157), ring3, 200, 500));
  event(9, 8000, 1, {ring3});
  QGTEFX();
  EXPECT_TRUE(reported("QGTETC", 4, 'I', "Default tzero information being used for EXP<10")) << out;
  // A reference of 1000 or more.
  event(10, 9157, 2, {{4, 1, 31, 0, 1000}, ring3});
  QGTEFX();
  EXPECT_TRUE(reported("QGTETC", 2, 'E', "PROBLEMS DETERMINING TZERO")) << out;
  EXPECT_EQ(td0(2), expected(10, row_of(9157), ring3, 200, 500));
  // 1997 runs 8832-8889 add the second TDC word.
  event(9, 8850, 1, {{4, 1, 31, 0, 210}, {3, 5, 1, 300, 500, 70}});
  QGTEFX();
  EXPECT_EQ(td0(2), expected(9, nullptr, ring3, 210, 500 + 70 - 65));
  // A run missing from the 1998 table takes the first row's times.
  out.clear();
  event(10, 9999, 1, {{4, 1, 31, 0, 210}, ring3});
  QGTEFX();
  EXPECT_TRUE(reported("QGTETC", 4, 'E', "Nothing found for current run in TERN98")) << out;
  EXPECT_EQ(td0(2), expected(10, &qgte::kTern98[0], ring3, 210, 500));
  // A block number outside the event.
  int tdc = 0, cor = 0, ierr = 0;
  QGTETC(3, tdc, cor, ierr);
  EXPECT_EQ(ierr, 1);
  EXPECT_EQ(tdc, -9997);
  EXPECT_EQ(cor, -9997);
  EXPECT_TRUE(reported("QGTETC", 1, 'E', "IOD BLOCK OUTSIDE LIMITS")) << out;
}

TEST_F(Qgtefx, OncePerEventAndWhichStepsRun) {
  const Hit plug{1, 2, 22, 0, 300};
  // 1998, PVER 2600: run 10200 repairs the numbering first, 10100 not.
  for (int run : {10200, 10100}) {
    SCOPED_TRACE(run);
    event(10, run, 1, {{4, 1, 31, 0, 210}, plug}, 2600);
    QGTEFX();
    Hit now = plug;
    now.iph = run == 10200 ? 3 : 2;
    EXPECT_EQ(word(2, QGDIPA.JDIPH), now.iph);
    EXPECT_EQ(td0(2), expected(10, &qgte::kTern98[0], now, 210, 300));
  }
  // The same event again: a warning, nothing changed.
  const int once = td0(2);
  QGTEFX();
  EXPECT_TRUE(reported("QGTEFX", 1, 'W', "Repetitive call of QGTEFX on event; no action taken")) << out;
  EXPECT_EQ(td0(2), once);
  // Marked done in the header; data of later years; early simulation.
  event(10, 9157, 5, {plug});
  CRO.I(cro::header(hword::kPdde)) = 1;
  QGTEFX();
  EXPECT_TRUE(reported("QGTEFX", 1, 'I', "QGTEFX already applied, do nothing")) << out;
  EXPECT_EQ(td0(1), 300);
  for (int exp : {11, 1008, 8}) {
    event(exp, 9157, 6, {plug});
    QGTEFX();
    EXPECT_EQ(td0(1), 300) << exp;
  }
  // Experiment 11 remembers the event: called again, it warns.
  event(11, 9157, 7, {plug});
  QGTEFX();
  out.clear();
  QGTEFX();
  EXPECT_EQ(count_lines("Repetitive call of QGTEFX"), 1) << out;
  // The faulty production without DD and TE in the job.
  event(1010, 1, 1, {plug}, 2670);
  QGTEFX();
  EXPECT_TRUE(reported("QGTEFX", 1, 'E', "TE KEMU24 FIX => REQUIRES DD AND TE BE LINKED")) << out;
}

TEST_F(Qgtefx, SimulatedTimesOwnSeedUserSequenceKept) {
  const std::vector<Hit> hits = {{3, 5, 1, 300, 2000}, {2, 4, 2, 0, 1990, -1}, {1, 3, 12, 40, 1985, -1},
                                 {4, 1, 31, 0, 2100}};
  auto smeared = [&](int run, int evt) {
    event(1010, run, evt, hits);
    QGTEFX();
    return std::vector<int>{td0(1), td0(2), td0(3), td0(4)};
  };
  // The user's sequence, drawn with and without the fix-up in between.
  int32_t start[3] = {4242, 0, 0};
  RMMAQ(start, 1, "S");
  float plain[4];
  RMMAR(plain, 4, 1);
  RMMAQ(start, 1, "S");
  float mixed[4];
  RMMAR(mixed, 2, 1);
  const std::vector<int> first = smeared(7, 3);
  RMMAR(mixed + 2, 2, 1);
  for (int j = 0; j < 4; ++j) EXPECT_EQ(mixed[j], plain[j]) << j;
  // The same event, the same times, whatever was drawn before.
  qgte::forget();
  float junk[17];
  RMMAR(junk, 17, 1);
  EXPECT_EQ(smeared(7, 3), first);
  EXPECT_NE(smeared(7, 4), first);
  // Converted: 200 +- 4.5 counts about ITD0 / 10 + 192; the ring 2 hit with
  // ITDW -1 and a pulse height 0 is smeared, the plug one with a height
  // kept; the reference ring is left.
  EXPECT_NEAR(first[0], 2000 / 10 + 192, 5 * 4.5);
  EXPECT_NEAR(first[1], 1990 / 10 + 192, 5 * 4.5);
  EXPECT_EQ(first[2], 1985);
  EXPECT_EQ(first[3], 2100);
  // The first hit exactly: the event's seed, the first Gaussian number.
  int32_t sd[3] = {static_cast<int32_t>(qgte::seed(7, 3)), 0, 0};
  RMMAQ(sd, 1, "S");
  float g1 = 0, g2 = 0;
  QGSZRG(g1, g2);
  EXPECT_EQ(first[0], static_cast<int>(std::trunc(2000 / 10 + 192 + 4.5f * g1)));
  // Seeds of any run and event stay in the generator's range.
  EXPECT_EQ(qgte::seed(0, 0), 17);
  EXPECT_EQ(qgte::seed(-5, 3), 5 + 30000 + 17);
  for (int64_t r : {int64_t{INT_MIN}, int64_t{INT_MAX}})
    for (int64_t e : {int64_t{INT_MIN}, int64_t{INT_MAX}, int64_t{0}}) {
      const int64_t s = qgte::seed(r, e);
      EXPECT_GE(s, 1);
      EXPECT_LE(s, 900000000);
      EXPECT_EQ(s, qgte::seed(r, e));
    }
  EXPECT_NE(qgte::seed(1, 90000), qgte::seed(1, 90001));
}

}  // namespace
