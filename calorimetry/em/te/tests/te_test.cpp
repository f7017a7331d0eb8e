// The TE processor: hits from hand-made TERA trees, their TECL banks and
// calibrated times, the status from the counting channels, and the
// histogram directory kept.
#include <gtest/gtest.h>

#include <cmath>

#include "calorimetry/em/te/te.hpp"
#include "fortran/hollerith.hpp"
#include "framework/framework.hpp"
#include "hbook/hbook.hpp"
#include "testing/banks.hpp"
#include "testing/job.hpp"
#include "testing/job_fixture.hpp"
#include "zebra/bank_reads.hpp"

namespace {

using zebra::bank::down;
using zebra::bank::live;

struct Entry {
  int32_t address, value, second = 0;  // second: TDC entries only
};

class Te : public xtavo_test::JobTest {
 protected:
  void SetUp() override {
    JobTest::SetUp();
    TEINIT();
    xtavo_test::new_event();
    experiment(11, 5000);
    out.clear();
  }
  // Events without a bunch-crossing channel use up the job's count of the
  // NO BX SIGNAL warning; the tests after them in one program expect it.
  void TearDown() override {
    xtavo_test::forget_message_tallies();
    JobTest::TearDown();
  }
  static void experiment(int e, int run) {
    CRO.I(cro::kExperiment) = e;
    CRO.I(cro::kRun) = run;
  }
  static int da() {
    int d = down(RCLINK.I(lk::kREV), 3);
    if (!live(d)) d = RCLINK.I(lk::kDA) = xtavo_test::book(RCLINK.I(lk::kREV), 3, "DA  ", 30, 1);
    return d;
  }
  static int list(int sup, int j, const char* name, const std::vector<int32_t>& w) {
    return xtavo_test::book_words(name, sup, j, w);
  }
  // A TERA tree with the TDC entries (address, value, second value) and
  // the ADC entries (address, value).
  static void tera(const std::vector<Entry>& tdc, const std::vector<Entry>& adc) {
    const int t = xtavo_test::book(da(), 23, "TERA", 5, 2);
    const int h = xtavo_test::book(t, 1, "TERD", 10, 3);
    IQ(h + 1) = static_cast<int>(tdc.size()), IQ(h + 2) = static_cast<int>(adc.size());
    const int tb = xtavo_test::book(h, 1, "TET ", 5, 0), ab = xtavo_test::book(h, 2, "TEA ", 5, 0);
    std::vector<int32_t> a, v, w;
    for (const Entry& e : tdc) a.push_back(e.address), v.push_back(e.value), w.push_back(e.second);
    list(tb, 3, "TETW", w), list(tb, 2, "TET0", v), list(tb, 1, "TETA", a);
    a.clear(), v.clear();
    for (const Entry& e : adc) a.push_back(e.address), v.push_back(e.value);
    list(ab, 2, "TEAQ", v), list(ab, 1, "TEAA", a);
  }
  static int header() { return down(RCLINK.I(lk::kEC), 7); }
  static int tecl(int k) { return down(header(), k); }
  static std::vector<int> words(int k) {
    std::vector<int> w;
    for (int i = 1; i <= 7; ++i) w.push_back(IQ(tecl(k) + i));
    return w;
  }
  static std::pair<int, int> stat() {
    int a = -1, b = -1;
    TESTAT(a, b);
    return {a, b};
  }
  static constexpr int32_t bx = te_address(4, 1, 0);
};

TEST_F(Te, VersionAndFrame) {
  EXPECT_EQ(CRVER.I(197), 107);
  EXPECT_EQ(CRVER.I(198), 1);
  EXPECT_EQ(CRVER.I(199), 130314);
  EXPECT_EQ(CRVER.I(200), 20626);
  TE1.I(te1::kCard) = fortran::hollerith("xx12");
  TE1.I(te1::kCard + 1) = fortran::hollerith("ABCD");
  TESETR();
  EXPECT_EQ(TE1.I(te1::kKeys + 8), 1) << "xx12 is the ninth key";
  EXPECT_TRUE(printed(" ----> process ABCD not found")) << out;
  for (int k = 0; k < 20; ++k) TE1.I(te1::kCard + k) = fortran::hollerith("    ");
}

TEST_F(Te, EventsWithoutHits) {
  // Experiment 7: nothing; experiment 10 without TERA: no header, status 0.
  experiment(7, 100);
  TEBAT();
  EXPECT_FALSE(live(header()));
  EXPECT_EQ(stat(), std::make_pair(3, 3));
  EXPECT_TRUE(out.empty()) << out;
  experiment(10, 100);
  da();
  TEBAT();
  EXPECT_FALSE(live(header()));
  EXPECT_EQ(stat(), std::make_pair(0, 0));
  xtavo_test::new_event();
  tera({}, {});
  out.clear();
  TEBAT();
  ASSERT_TRUE(live(header()));
  EXPECT_EQ(IQ(header() - 3), 0);
  EXPECT_EQ(IQ(header() + 2), 0);
  EXPECT_FALSE(printed("NO BX SIGNAL")) << out;
}

TEST_F(Te, HitsAndTheirBanks) {
  const int32_t a = te_address(2, 3, 4);
  struct Case {
    const char* what;
    int exp, run;
    std::vector<Entry> tdc, adc;
    std::vector<std::vector<int>> banks;
    const char* message;
  } cases[] = {
      {"three TDC, one ADC", 10, 100,
       {{bx, 60, 100}, {a, 500, 20}, {a, 510, 21}, {a, 520, 22}},
       {{a, 77 << 16}},
       {{4, 1, 0, 0, 60, 100, 1}, {2, 3, 4, 77, 500, 20, 3}, {2, 3, 4, -2, 510, 21, 3}, {2, 3, 4, -3, 520, 22, 3}},
       nullptr},
      {"ADC alone", 11, 100,
       {{bx, 60, 100}},
       {{te_address(1, 2, 3), 5 << 16}, {te_address(6, 1, 1), 4000}, {te_address(7, 1, 2), 9 << 16}},
       {{4, 1, 0, 0, 60, 100, 1}, {1, 2, 3, 5, -9999, -1, 1}, {6, 1, 1, 4000, -1, -1, 1}, {7, 1, 2, 9, -1, -1, 1}},
       nullptr},
      {"run 12918", 13, 12918, {{te_address(1, 1, 1), 300, 50}}, {},
       {{1, 1, 1, 0, 300 - 12 + 200 + 9, 50, 1}}, "NO BX SIGNAL FOUND:USING DEFAULT"},
      {"run 12919", 13, 12919, {{te_address(1, 1, 1), 300, 50}}, {},
       {{1, 1, 1, 0, 300 - 12 + 200 + 8, 50, 1}}, nullptr},
      {"bad entries skipped", 11, 100,
       {{bx, 60, 100}, {te_address(3, 1, 1), 100, 2}, {te_address(7, 1, 1), -5000, 100}, {te_address(4, 2, 1), 60, 100},
        {te_address(4, 1, 1), 200, 100}, {0, 5, 50}},
       {},
       {{4, 1, 0, 0, 60, 100, 1}},
       nullptr},
      {"repeated CIA", 11, 100,
       {{bx, 60, 100}, {a, 500, 20}, {a | (1 << 20), 510, 20}},
       {{a, 3 << 16}},
       {{4, 1, 0, 0, 60, 100, 1}, {2, 3, 4, 3, -99999, 20, 1}, {2, 3, 4, 0, -99999, 20, 1}},
       "Strange. Multiple occurence of CIA address"},
  };
  for (const Case& c : cases) {
    xtavo_test::new_event();
    experiment(c.exp, c.run);
    tera(c.tdc, c.adc);
    out.clear();
    TEBAT();
    ASSERT_TRUE(live(header())) << c.what;
    ASSERT_EQ(IQ(header() - 3), static_cast<int>(c.banks.size())) << c.what;
    for (size_t k = 0; k < c.banks.size(); ++k) {
      std::vector<int> want = c.banks[k], got = words(static_cast<int>(k) + 1);
      if (want[4] == -99999) want[4] = got[4];  // times checked elsewhere
      EXPECT_EQ(got, want) << c.what << " bank " << k + 1;
    }
    if (c.message) { EXPECT_TRUE(printed(c.message)) << c.what << "\n" << out; }
  }
}

TEST_F(Te, RawEntryCutsAtTheirEdges) {
  // One TDC entry of real data: kept (one TECL) or skipped (none).
  struct Case {
    int k, l, n, v, w;
    bool kept;
  } cases[] = {{3, 1, 1, 100, 5, true},    {3, 1, 1, 100, 4, false},   {3, 1, 1, 100, 1000, true},
               {3, 1, 1, 100, 1001, false}, {3, 1, 1, 100, -1, true},   {7, 1, 1, -4000, 2000, true},
               {7, 1, 1, -4001, 2000, false}, {4, 1, 0, 0, 100, true},  {4, 1, 0, 140, 100, true},
               {4, 1, 0, 141, 100, false},  {4, 1, 0, -1, 100, false}, {6, 1, 1, 100, 2000, true}};
  for (const Case& c : cases) {
    xtavo_test::new_event();
    experiment(11, 100);
    tera({{te_address(c.k, c.l, c.n), c.v, c.w}}, {});
    TEBAT();
    ASSERT_TRUE(live(header()));
    EXPECT_EQ(IQ(header() - 3), c.kept ? 1 : 0) << c.k << " " << c.v << " " << c.w;
  }
  // The bunch-crossing channel takes a second value only above 49.
  for (int w : {49, 50}) {
    xtavo_test::new_event();
    experiment(11, 100);
    tera({{bx, 60, 100}, {bx, 62, w}}, {});
    TEBAT();
    EXPECT_EQ(IQ(tecl(1) + 7), w > 49 ? 2 : 1) << w;
  }
}

TEST_F(Te, LimitsAndDirectory) {
  std::vector<Entry> tdc;
  for (int k = 0; k < 175; ++k) tdc.push_back({te_address(1, 1 + k / 40, k % 40), 100, 50});
  tera(tdc, {});
  HCDIR("//PAWC", " ");
  HMDIR("TETEST", "S");
  std::string before;
  HCDIR(before, "R");
  TEBAT();
  std::string after;
  HCDIR(after, "R");
  EXPECT_EQ(after, before);
  EXPECT_TRUE(printed("TOO MANY HITS (MAX=170), TDC, ADC: 175    0")) << out;
  EXPECT_EQ(IQ(header() - 3), 170);
  // Without TERA the directory comes back too.
  xtavo_test::new_event();
  da();
  TEBAT();
  HCDIR(after, "R");
  EXPECT_EQ(after, before);
  HCDIR("//PAWC", " ");
}

TEST_F(Te, CalibratedTimes) {
  // Offsets and walks looked up here from the tables.
  struct Case {
    int k, l, n, adc, tdc;
    double offset;
    const double* skw;
  };
  static const double te3[4] = {2.9175, -0.00739, 3.7205, -0.00249}, te2[4] = {2.9502, -0.00653, 1.8181, -0.002098},
                      mip[4] = {2.6633, -0.00542, 3.7844, -0.001521};
  const Case cases[] = {
      {3, 3, 2, 100, 900, 52.42, te3},    // TE3MEA(6)
      {2, 24, 2, 0, 900, 45.64, te2},     // TE2MEA(48), the last
      {2, 1, 1, 50, 700, 48.59, te2},     // TE2MEA(1)
      {1, 1, 5, 80, 700, 0, nullptr},     // type 1 below channel 10: no offset, no walk
      {1, 2, 12, 200, 900, 250.19, mip},  // MIPMEA(10)
      {3, 1, 20, 30, 900, 250.92, mip},   // channels from 20 on: MIPMEA(4)
      {2, 9, 12, 30, 900, 0, mip},        // index 66: outside, no offset
      {1, 1, 10, 30, 900, 0, mip},        // index 0: outside, no offset
  };
  experiment(11, 100);
  for (const Case& c : cases) {
    int idx = 0;
    double want_offset = c.offset;
    if (c.n >= 10) {
      idx = 8 * (c.l - 1) + (c.n <= 19 ? c.n - 10 : c.n - 16);
      if (idx < 1 || idx > 64) want_offset = 0;
    } else {
      idx = 2 * (c.l - 1) + c.n;
      if (c.k > 1 && (idx < 1 || idx > 48)) want_offset = 0;
    }
    EXPECT_NEAR(te::offset(c.k, c.l, c.n), want_offset, 1e-4) << c.k << c.l << c.n << " index " << idx;
    const double g = c.skw && c.adc ? std::exp(c.skw[0] + c.skw[1] * c.adc) + c.skw[2] + c.skw[3] * c.adc : 0;
    int time = 0, o1 = 0, o2 = 0, ierr = 9;
    TECALB(c.n, c.k, c.l, 60, c.tdc, 33, c.adc, time, o1, o2, ierr);
    const int expected = static_cast<int>(c.tdc - te::offset(c.k, c.l, c.n) - g - 60 + 200) + (c.k == 1 ? 4 : 27);
    EXPECT_EQ(time, expected) << c.k << c.l << c.n;
    EXPECT_EQ(o1, 33);
    EXPECT_EQ(o2, c.adc);
    EXPECT_EQ(ierr, 0);
  }
  int time = 0, o1, o2, ierr;
  TECALB(1, 5, 1, 60, 100, 0, 0, time, o1, o2, ierr);
  EXPECT_EQ(time, -9997);
  TECALB(1, 6, 1, 60, 100, 0, 0, time, o1, o2, ierr);
  EXPECT_EQ(time, 100);
  experiment(1011, 1);
  TECALB(1, 1, 1, 60, 1234, 0, 0, time, o1, o2, ierr);
  EXPECT_EQ(time, 123 + 192);
}

TEST_F(Te, Status) {
  struct Case {
    int exp, run;
    std::vector<int> counts;
    std::pair<int, int> status;
  } cases[] = {
      {10, 100, {49140}, {3, 3}},        {10, 100, {41460}, {2, 3}},  {11, 11607, {40000, 9140}, {3, 3}},
      {11, 11608, {41460}, {3, 3}},      {12, 100, {37111}, {2, 3}},  {12, 100, {37110}, {2, 2}},
      {12, 100, {32760}, {2, 2}},        {12, 100, {32759}, {1, 1}},  {12, 100, {}, {0, 0}},
      {1005, 100, {1}, {3, 3}},          {8, 100, {1}, {3, 3}},
  };
  for (const Case& c : cases) {
    xtavo_test::new_event();
    experiment(c.exp, c.run);
    std::vector<Entry> adc;
    for (size_t k = 0; k < c.counts.size(); ++k) adc.push_back({te_address(6, 1, static_cast<int>(k) + 1), c.counts[k]});
    tera({}, adc);
    TEBAT();
    EXPECT_EQ(stat(), c.status) << c.exp << " " << c.run;
  }
}

}  // namespace
