// The jet chamber's analysis histograms: booking by the switches, the
// per-event analysis of fixture sectors and the end-of-job reduction.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "fortran/units.hpp"
#include "hbook/hbook.hpp"
#include "testing/scratch.hpp"
#include "tracking/jet/jc/detail/jchist.hpp"
#include "tracking/jet/jc/tests/jc_fixture.hpp"

namespace {

using xtavo_test::book_words;

class JcHist : public jct::JcTest {
 protected:
  void SetUp() override {
    JcTest::SetUp();
    hbook::reset_all();
    jc::reset_analysis();
    JCLSTR.I(26) = 0;
    for (int k = 1; k <= 65; ++k) JCASTR.I(k) = 0;
    const int defaults[5] = {90, 1000, 8, 1000, 1};
    for (int n = 1; n <= 5; ++n) JCASTR.I(25 + n) = defaults[n - 1];
    JCASTR.R(jccard::kAnaReal) = 0.0f;
    JCASTR.R(jccard::kAnaReal + 1) = 0.7f;
    JCTLUN.I(2) = 6;
  }
  static void cjai(int n, int v) { JCASTR.I(25 + n) = v; }
  static std::string title(int id) {
    std::string t;
    int nx = 0, ny = 0, nwt = 0, loc = 0;
    float a = 0, b = 0, c = 0, d = 0;
    HGIVE(id, t, nx, a, b, ny, c, d, nwt, loc);
    return t;
  }
  // Sector s with digits (wire, time, z, charge, flag each) and segments of
  // the given digit numbers under CD/CJ/CJSM/CJ1S.
  void sector(int s, const std::vector<std::vector<int32_t>>& digits, const std::vector<std::vector<int32_t>>& segs) {
    if (jc::cjdg() <= 0) book_digit_tree();
    const int n = static_cast<int>(digits.size());
    const int ds = book_words("CJDS", jc::cjdg(), s, {n}, 8);
    (void)ds;
    const char* names[5] = {"CJDN", "CJDT", "CJDZ", "CJDQ", "CJDF"};
    const int links[5] = {3, 4, 5, 6, 7};
    for (int k = 0; k < 5; ++k) {
      std::vector<int32_t> w;
      for (const auto& d : digits) w.push_back(d[k]);
      book_words(names[k], jc::link(jc::cjdg(), s), links[k], w);
    }
    int cd = jc::link(rev(), 4);
    if (cd <= 0) cd = book_words("CD", rev(), 4, std::vector<int32_t>(7, 0), 7);
    if (jc::link(cd, 2) <= 0) book_words("CJ", cd, 2, std::vector<int32_t>(6, 0), 6);
    const int cj = jc::link(jc::link(rev(), 4), 2);
    if (jc::link(cj, 3) <= 0) book_words("CJSM", cj, 3, {0}, 3);
    const int sm = jc::link(jc::link(jc::link(rev(), 4), 2), 3);
    if (jc::link(sm, 1) <= 0) book_words("CJ1S", sm, 1, {0}, 24);
    const int l1s = jc::link(jc::link(jc::link(jc::link(rev(), 4), 2), 3), 1);
    book_words("CJSS", l1s, s, {static_cast<int32_t>(segs.size())}, static_cast<int>(segs.size()));
    for (size_t i = 0; i < segs.size(); ++i) {
      const int ss = jc::link(jc::link(jc::link(jc::link(jc::link(rev(), 4), 2), 3), 1), s);
      const int sg = book_words("CJSG", ss, static_cast<int>(i) + 1, {static_cast<int32_t>(segs[i].size())}, 1);
      book_words("CJSH", sg, 1, segs[i]);
    }
  }
};

TEST_F(JcHist, DefaultsBookAndFillNothing) {
  JCASET();
  std::vector<int> ids(100);
  int n = -1;
  HIDALL(ids.data(), n);
  EXPECT_EQ(n, 0);
  sector(1, {{10, 1000, 0, 500, 0}}, {{1}});
  JCANAM();
  EXPECT_EQ(JCASTA.I(1), 0);
  JCBFIN();
  EXPECT_TRUE(out.empty()) << out;
}

// The LC package's hooks run only when its word is set at the first event.
TEST_F(JcHist, LcHooksFollowTheirWord) {
  JCBSET();
  EXPECT_EQ(count_lines("Dummy version of LCSETR called"), 1) << out;
  out.clear();
  JCLSTR.I(26) = 1;
  JCANAM();
  JCANAM();
  JCBFIN();
  // prefix and text of each line, without the event's time stamp
  std::vector<std::string> got;
  for (const std::string& l : lines()) got.push_back(l.substr(0, 15) + l.substr(l.size() - 30));
  EXPECT_EQ(got, (std::vector<std::string>{" LCBAT -   1- WDummy version of LCBAT  called",
                                           " LCBAT -   1- WDummy version of LCBAT  called",
                                           " LCFIN -   1- IDummy version of LCFIN  called"}));
  out.clear();
  jc::reset_analysis();
  JCLSTR.I(26) = 0;
  JCANAM();
  JCBFIN();
  EXPECT_TRUE(out.empty()) << out;
}

// The end of the job closes the further stream when its word says so; the
// laser package's hooks only mark their slots.
TEST_F(JcHist, EndClosesTheFurtherStreamAndLaserHooksMarkTheirSlots) {
  xtavo_test::ScratchDir dir;
  const std::string file = dir.path("stream33.txt");
  JCTLUN.I(6) = 33;
  for (int set : {0, 1}) {
    SCOPED_TRACE(set);
    fortran::OpenSpec spec;
    spec.file = file;
    ASSERT_EQ(fortran::uopen(33, spec), 0);
    JCTMUN.I(6) = set;
    JCBFIN();
    EXPECT_EQ(fortran::uopened(33), set == 0);
    fortran::uclose(33);
  }
  JCTMUN.I(6) = 0;
  JCLSTR.I(26) = 7;
  JCLSET();
  EXPECT_EQ(JCLSTR.I(26), 0);
  EXPECT_EQ(LTEST.cjlas, "      ");
  CJLAS();
  JCLRAN();
  CJLSTA();
  EXPECT_EQ(LTEST.cjlas, "CALLED");
  EXPECT_EQ(LTEST.jclran, "CALLED");
  EXPECT_EQ(LTEST.cjlsta, "CALLED");
}

TEST_F(JcHist, EachSwitchBooksItsNumbersAndTitles) {
  struct Case {
    int value, bits;
    std::vector<int> ids;  // for sector 3 (mask 5 selects sectors 1 and 3)
    const char* title;
  };
  const Case cases[] = {
      {11, 1, {120030, 120031, 120032}, "PRESAMPLES + Z$"},
      {11, 1, {120035, 120037, 120015}, "PRESAMPLES - Z$"},
      {11, 2, {120303}, "PRESAMPLES$"},
      {12, 1, {129960 + 600, 129962 + 600}, "NEXT NEIGHB. TRIPLETS$"},
      {12, 2, {129963 + 600}, "2ND NEXT NEIGHB. TRIPLETS$"},
      {12, 4, {129800 + 600 + 1, 129800 + 600 + 159}, "TRIPLE ACCS. NEXT NEIGHBOURS$"},
      {12, 8, {129800 + 600 + 80}, "TRIPLE ACCS. 2ND NEXT NEIGHBOURS$"},
      {13, 1, {150031, 150331}, nullptr},
      {13, 2, {151031}, "LANDAU$"},
      {14, 1, {169960 + 600}, "NEXT NEIGHB. TRIPLETS$"},
      {15, 1, {180003}, "HIT FINDING ERRORS ALL DIGITS$"},
      {15, 2, {180103}, "HIT FINDING ERRORS ON TRACK WITH MOST HITS$"},
      {15, 4, {180203}, "NUMBER OF DIGITS VS SEGMENTS/SECTOR$"},
      {15, 8, {180303}, "NUMBER OF DIGITS ON TRK WITH MOST$"},
      {15, 16, {180430, 180432}, "ALLOWED INTEGRATION LENGTH$"},
      {15, 32, {180433}, "ALLOWED INTEGRATION LENGTH$"},
      {15, 64, {180434}, "DOS COG INTERVAL$"},
      {15, 128, {180437}, "DOS COG INTERVAL$"},
  };
  for (const Case& c : cases) {
    SetUp();
    cjai(5, 5);
    cjai(c.value, c.bits);
    JCASET();
    EXPECT_EQ(JCASTR.I(1), 2);
    EXPECT_EQ(JCASTR.I(2), 1);
    EXPECT_EQ(JCASTR.I(3), 3);
    for (int id : c.ids) {
      EXPECT_TRUE(HEXIST(id)) << c.value << "/" << c.bits << " " << id;
      if (c.title) {
        const std::string want = c.title;
        const std::string got = title(id);
        EXPECT_TRUE(got == want || got == want.substr(0, want.size() - 1)) << id << " " << got;
      }
    }
  }
}

}  // namespace

namespace {

// A segment of n points on wires 20, 21, ... with times 1000 + 100 k (one
// point off by 40 at wire 30) and charges 100 + k.
std::vector<std::vector<int32_t>> digits(int n) {
  std::vector<std::vector<int32_t>> d;
  for (int k = 0; k < n; ++k) d.push_back({20 + k, 1000 + 100 * k + (20 + k == 30 ? 40 : 0), 0, 100 + k, 0});
  return d;
}
std::vector<int32_t> all(int n) {
  std::vector<int32_t> v;
  for (int k = 1; k <= n; ++k) v.push_back(k);
  return v;
}

TEST_F(JcHist, GoodSegmentWindowsAndTheirCounts) {
  struct Case {
    int n1, n2;
    int any, good, alone;
  };
  // The default window, then one of 90..99 points with a second segment
  // below 8 or of 40 points and more.
  const Case cases[] = {{89, 0, 1, 0, 0},  {90, 8, 1, 1, 0},  {90, 7, 1, 1, 1},  {120, 0, 1, 1, 1},
                        {99, 39, 1, 1, 0}, {99, 40, 1, 1, 1}, {100, 0, 1, 0, 0}};
  for (const Case& c : cases) {
    SetUp();
    if (&c - cases >= 4) cjai(2, 100), cjai(4, 40);
    cjai(15, 4);  // any switch turns the analysis on
    JCASET();
    std::vector<std::vector<int32_t>> segs = {all(c.n1)};
    if (c.n2 > 0) segs.push_back(all(c.n2));
    sector(1, digits(c.n1), segs);
    JCANAM();
    EXPECT_EQ(JCASTA.I(1), 1);
    EXPECT_EQ(JCASTA.I(2), c.any) << c.n1 << " " << c.n2;
    EXPECT_EQ(JCASTA.I(3), c.good) << c.n1 << " " << c.n2;
    EXPECT_EQ(JCASTA.I(4), c.alone) << c.n1 << " " << c.n2;
  }
}

TEST_F(JcHist, TripletsNeedBothNeighbours) {
  cjai(1, 1);  // every segment is good
  cjai(12, 1);
  JCASET();
  sector(1, digits(20), {all(20)});
  JCANAM();
  // Wires 21-38 have both neighbours: one entry each; 20 and 39 none.
  const int id = 129960 + 200;
  EXPECT_EQ(HI(id + 2, 1), 0.0f);   // wire 20 is bin 20
  EXPECT_EQ(HI(id + 2, 20), 0.0f);
  EXPECT_EQ(HI(id + 2, 21), 1.0f);
  EXPECT_EQ(HI(id + 2, 38), 1.0f);
  EXPECT_EQ(HI(id + 2, 39), 0.0f);
  // The residual at wire 30 is -40, at 29 and 31 +20.
  EXPECT_FLOAT_EQ(HI(id, 30), -40.0f);
  EXPECT_FLOAT_EQ(HI(id, 29), 20.0f);
  EXPECT_FLOAT_EQ(HI(id, 25), 0.0f);
  // At the end each wire's mean residual, scaled to one wire's resolution
  // by sqrt(2/3); a wire of one entry counts.
  JCBFIN();
  EXPECT_FLOAT_EQ(HI(id, 30), -40.0f * 0.8164970f);
  EXPECT_FLOAT_EQ(HI(id, 29), 20.0f * 0.8164970f);
}

// Means and spreads of a triple: a bin of one entry is a mean without
// spread, a bin of two has their spread (option bit 1) or the error of
// their mean.
TEST_F(JcHist, TripleMeansAndSpreads) {
  for (int iopt : {1, 0}) {
    SCOPED_TRACE(iopt);
    const int id = 500 + 10 * iopt;
    JCWRBK(id, "T$", 1, 10);
    JCWRFL(id, 3, 4.0f);
    JCWRFL(id, 5, 1.0f);
    JCWRFL(id, 5, 3.0f);
    JCWRDO(id, iopt, 2.0f);
    EXPECT_FLOAT_EQ(HI(id, 3), 8.0f);
    EXPECT_FLOAT_EQ(HIE(id, 3), 0.0f);
    EXPECT_FLOAT_EQ(HI(id, 5), 4.0f);
    EXPECT_FLOAT_EQ(HIE(id, 5), iopt ? 2.0f : 2.0f * 0.70710678f);
    EXPECT_EQ(HI(id, 4), 0.0f);
  }
}

// The flag word of each best-segment point: its integration length (bits
// 7-11) and two centre-of-gravity intervals (bits 24-27 and 28-31), and the
// flag table's bits; a length beyond the digitisation's prints its point.
TEST_F(JcHist, FlagWordFieldsOfTheBestSegment) {
  cjai(1, 1);
  cjai(15, 2 | 32 | 128);
  JCASET();
  const int32_t length = JCDSTR.I(jcdstr::kRefSamples);
  JCDSTR.I(jcdstr::kRefSamples) = 6;
  const int32_t flag = (5 << 6) | (3 << 23) | (9 << 27) | 65536;
  sector(1, {{40, 1000, 7, 300, flag}, {41, 1100, 8, 310, flag | (7 << 6)}}, {{1, 2}});
  book_words("CJDP", jc::link(jc::cjdg(), 1), 8, {1, 4});
  JCANAM();
  JCDSTR.I(jcdstr::kRefSamples) = length;
  EXPECT_EQ(HI(180413, 6), 1.0f);   // length 5 (bin 6)
  EXPECT_EQ(HI(180413, 8), 1.0f);   // length 7
  EXPECT_EQ(HI(180417, 4), 2.0f);   // interval 3
  EXPECT_EQ(HI(180417, 10), 2.0f);  // interval 9
  EXPECT_EQ(HIJ(180101, 11, 40), 1.0f);  // bit 17: the tenth mask
  EXPECT_EQ(HIJ(180101, 12, 40), 0.0f);
  EXPECT_EQ(lines(), (std::vector<std::string>{" INTLEN,IWNR,ITIM,IZED,ICHG,IQFL,IPSR",
                                               "           7          41        1100           8         310" +
                                                   std::string(12 - std::to_string(flag | (7 << 6)).size(), ' ') +
                                                   std::to_string(flag | (7 << 6)) + "           4"}))
      << out;
}

TEST_F(JcHist, PresamplesFromEachPointsFadcRecord) {
  cjai(1, 1);
  cjai(11, 3);
  JCASET();
  JCDSTR.I(jcdstr::kNonLin) = 0;
  JCCNL();
  // Three points on wires 20-22; their records are the first on wire 20,
  // the second on wire 21 and the first on wire 22, which has none.
  sector(1, digits(3), {all(3)});
  book_words("CJDP", jc::link(jc::cjdg(), 1), 8, {1, 2, 1});
  const int fa = book_words("CJFA", jc::cjra(), 1, std::vector<int32_t>(72, 0), 24);
  auto sample = [](int end1, int end2) { return static_cast<int32_t>((end1 << 24) | (end2 << 16)); };
  book_words("CJRP", fa, 1,
             {20 | (2 << 20), sample(10, 20), 21 | (2 << 20), sample(1, 2), 21 | (2 << 20), sample(30, 40)});
  JCANAM();
  const float lin[4] = {static_cast<float>(JCLINT.I(11)), static_cast<float>(JCLINT.I(21)),
                        static_cast<float>(JCLINT.I(31)), static_cast<float>(JCLINT.I(41))};
  // End 2 is the +z end, end 1 the -z end.
  EXPECT_FLOAT_EQ(HI(120010, 20), lin[1]);
  EXPECT_FLOAT_EQ(HI(120015, 20), lin[0]);
  EXPECT_FLOAT_EQ(HI(120010, 21), lin[3]);
  EXPECT_FLOAT_EQ(HI(120015, 21), lin[2]);
  EXPECT_EQ(HI(120012, 22), 0.0f);
  int entries = 0;
  HNOENT(120301, entries);
  EXPECT_EQ(entries, 4);
}

TEST_F(JcHist, ABestSegmentOfMoreThan160PointsIsCutWithItsWarning) {
  cjai(1, 1);
  cjai(2, 10000);
  cjai(15, 4);
  JCASET();
  sector(1, digits(161), {all(161)});
  JCANAM();
  EXPECT_EQ(JCASTA.I(4), 1);
  // One warning for each of the six items copied: wire, time, z, charge,
  // flags and FADC record.
  size_t warnings = 0;
  for (size_t at = out.find("WARNING FROM JCGDS1:"); at != std::string::npos;
       at = out.find("WARNING FROM JCGDS1:", at + 1))
    ++warnings;
  EXPECT_EQ(warnings, 6u) << out;
  EXPECT_NE(out.find(" MAXDIM,NPNT:"), std::string::npos);
  EXPECT_NE(out.find(" IVEC TRUNCATED TO MAXDIM"), std::string::npos);
}

TEST_F(JcHist, TruncatedMeanHasItsLimits) {
  struct Case {
    float lo, hi;
    int n;
    bool filled;
  };
  const Case cases[] = {{0.0f, 0.7f, 100, true}, {0.8f, 0.7f, 100, false}, {0.0f, 0.7f, 211, false}};
  for (const Case& c : cases) {
    SetUp();
    cjai(1, 1);
    cjai(2, 10000);
    cjai(13, 1);
    JCASTR.R(jccard::kAnaReal) = c.lo;
    JCASTR.R(jccard::kAnaReal + 1) = c.hi;
    JCASET();
    sector(1, digits(c.n), {all(c.n)});
    JCANAM();
    int entries = 0;
    HNOENT(150001 + 10, entries);
    EXPECT_EQ(entries, c.filled ? 1 : 0) << c.lo << " " << c.hi << " " << c.n;
    if (c.filled) {
      // The lowest 70 of 100 charges 100..199 (bins run to the 70th).
      HNOENT(150301 + 10, entries);
      EXPECT_NEAR(entries, 70, 1);
    }
  }
}

// The charges' 201 bins decide which enter the mean: 600 and 601 share a
// bin of 1000/200, the largest charge has bin 201.
TEST_F(JcHist, TruncatedMeanByItsBins) {
  struct Case {
    std::vector<int32_t> q;
    float hi, mean;
  };
  const Case cases[] = {{{0, 600, 601, 1000}, 0.5f, (600.0f + 601.0f) / 3}, {{0, 995, 1000}, 0.6f, 995.0f / 2}};
  for (const Case& c : cases) {
    SetUp();
    cjai(1, 1);
    cjai(13, 1);
    JCASTR.R(jccard::kAnaReal + 1) = c.hi;
    JCASET();
    std::vector<std::vector<int32_t>> d;
    std::vector<int32_t> seg;
    for (size_t k = 0; k < c.q.size(); ++k) d.push_back({20 + static_cast<int>(k), 1000, 0, c.q[k], 0}), seg.push_back(k + 1);
    sector(1, d, {seg});
    JCANAM();
    EXPECT_NEAR(HSTATI(150011, 1, "HIST", 0), c.mean, 2.0f) << c.q.size();
  }
}

TEST_F(JcHist, StatisticsTableAtTheEnd) {
  cjai(5, 5);
  cjai(15, 4);
  JCASET();
  sector(3, digits(95), {all(95)});
  JCANAM();
  JCANAM();
  out.clear();
  JCBFIN();
  const std::string stars = " " + std::string(80, '*');
  auto row = [](const std::string& t, int n) {
    std::string s = " " + t;
    s.resize(50, ' ');
    std::string num = std::to_string(n);
    return s + std::string(8 - num.size(), ' ') + num;
  };
  std::vector<std::string> want = {stars, "", " Analysis statistics:", "", row("events entering JCANA", 2), stars};
  for (int s : {1, 3}) {
    const int k = s == 3 ? 2 : 0;
    for (const std::string& l : {stars, std::string(""), std::string(" Analysis statistics per sector:"), std::string("")})
      want.push_back(l);
    want.push_back(row("events with at least 1 track segment", k));
    want.push_back(row("events with at least 1 good track segment", k));
    want.push_back(row("events with only 1 good track segment", k));
    want.push_back(stars);
  }
  EXPECT_EQ(lines(), want);
}

TEST_F(JcHist, PerWireSummariesNeedEnoughEntries) {
  // Wire 5 with 29 entries, wire 6 with 2, wire 7 with 30.
  HBOOK1(1005, "W$", 100, -50.0f, 50.0f, 0.0f);
  HBOOK1(1006, "W$", 100, -50.0f, 50.0f, 0.0f);
  HBOOK1(1007, "W$", 100, -50.0f, 50.0f, 0.0f);
  for (int k = 0; k < 29; ++k) HF1(1005, static_cast<float>(k % 7 - 3), 1.0f);
  HF1(1006, 1.0f, 1.0f);
  HF1(1006, 3.0f, 1.0f);
  for (int k = 0; k < 30; ++k) HF1(1007, static_cast<float>(k % 5 - 2) + 10.0f, 1.0f);
  // Statistics: wires 5, 6 and 7 enter (sums of 2 and more). Wire 6 holds
  // 1.5 and 3.5: mean 2.5, RMS 1, S = 2.
  struct Case {
    int iopt;
    float value, error;
  } cases[] = {
      {8, 2.5f, 0.5f},                 // mean, half-width RMS / sqrt(S)
      {9, 2.5f, 0.70710678f},          // mean, half-width RMS
      {10, 1.0f, 0.5f},                // RMS, half-width RMS / sqrt(S)
  };
  int id = 2000;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.iopt);
    JCWRHS(id, 1000, 5, 7, 1, c.iopt, 1.0f);
    EXPECT_FLOAT_EQ(HI(id, 2), c.value);
    EXPECT_NEAR(HIE(id, 2), c.error, 1e-5f);
    EXPECT_NE(HI(id, 1), 0.0f);
    id += 10;
  }
  JCWRGS(3000, 1000, 5, 7, 1, 8, 1.0f);
  // Fits: only wire 7 (30 entries); wire 5 (29) is left out.
  EXPECT_EQ(HI(3000, 1), 0.0f);
  EXPECT_EQ(HI(3000, 2), 0.0f);
  EXPECT_NEAR(HI(3000, 3), 10.5f, 0.5f);
}

TEST_F(JcHist, BadStartValuesOfTheGaussFitArePrinted) {
  HBOOK1(77, "ONE$", 10, 0.0f, 10.0f, 0.0f);
  HF1(77, 5.5f, 1.0f);
  float a = 1, m = 1, s = 1, chi2 = 0, err[3] = {};
  int ic = 0;
  JCFITG(77, a, m, s, chi2, ic, err);
  EXPECT_EQ(a, 0.0f);
  EXPECT_EQ(chi2, 1.0e6f);
  EXPECT_EQ(err[2], 1.0e6f);
  const auto l = lines();
  ASSERT_EQ(l.size(), 6u) << out;
  EXPECT_EQ(l[0], " " + std::string(80, '*'));
  EXPECT_EQ(l[1], " BAD STARTING VALUES FOR GAUSS FIT:");
  EXPECT_EQ(l[2], " ID:      77");
  EXPECT_EQ(l[3], " ENTRIES:         1");
  EXPECT_EQ(l[4].substr(0, 12), " PARAMETERS:");
  EXPECT_EQ(l[5], l[0]);
}

TEST_F(JcHist, OneDimensionalFillsHoldTheirEntries) {
  HBOOK1(91, "FILL$", 10, 0.0f, 10.0f, 0.0f);
  HFILL(91, 2.5f, 0.0f, 1.0f);
  HFILL(91, 2.5f, 0.0f, 2.0f);
  int n = 0;
  HNOENT(91, n);
  EXPECT_EQ(n, 2);
  EXPECT_FLOAT_EQ(HI(91, 3), 3.0f);
}

}  // namespace
