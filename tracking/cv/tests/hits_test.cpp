// CV raw data and hits: unpacking, the hit structure, the hit calibration
// against closed forms, space points, accessors and dumps.
#include <cmath>
#include <cstdio>
#include <tuple>

#include "fortran/intrinsics.hpp"
#include "tracking/cv/detail/cvutil.hpp"
#include "tracking/cv/tests/cv_fixture.hpp"

namespace {

using cvtest::block;
using cvtest::code_of;
using cvtest::CvTest;
using cvtest::header_word;
using cvtest::hit_word;

class CvHits : public CvTest {
 protected:
  void SetUp() override {
    CvTest::SetUp();
    job();
    xtavo_test::new_event();
  }
  // The event with the given CVRA words, its CV bank and the HITI step only.
  void event(const std::vector<int32_t>& words) {
    xtavo_test::new_event();
    raw(words);
    int ierr = 0;
    CVBINI(ierr);
  }
  void hiti() {
    int ierr = 0;
    CVHITI(ierr);
  }
  // First bank of hit j of sector s and its mirror.
  int bank(int s, int j, int k = 1) {
    int l = zebra::bank::link(lhs(s), j);
    for (int i = 1; i < k; ++i) l = LQ(l);
    return l;
  }
  // A calibration group replaced by one of the given type, P and values.
  void set_group(int g, int type, int npar, const std::vector<float>& v) {
    int32_t old = LQ(CVLINK.I(cvl::LCVCT) - g);
    if (old > 0) MZDROP(ixstor(), old, " ");
    int32_t l = 0;
    MZBOOK(ixcons(), l, CVLINK.I(cvl::LCVCT), -g, "CVCG", 0, 0, static_cast<int>(v.size()) + 2, CVZBIO.I(13), 0);
    IQ(l + 1) = type;
    IQ(l + 2) = npar;
    for (size_t i = 0; i < v.size(); ++i) Q(l + 3 + static_cast<int>(i)) = v[i];
  }
  struct Unpacked {
    int iret = 0, isect = 0, nax = 0, nst = 0, ipos = 0;
    int32_t tdc[180] = {}, rawz[180] = {}, adc[180] = {}, nhitw[18] = {};
  };
  Unpacked unpack(const std::vector<int32_t>& words) {
    Unpacked u;
    CVUNPK(words.data(), static_cast<int>(words.size()), u.ipos, 10, u.isect, u.tdc, u.rawz, u.adc, u.nhitw, u.nax,
           u.nst, u.iret);
    return u;
  }
};

TEST_F(CvHits, UnpackingCases) {
  {
    // Empty sector headers only.
    const Unpacked u = unpack({header_word(0x101, 0) & 0xFFFF, static_cast<int32_t>(0x101 | (1 << 16)),
                               static_cast<int32_t>(0x111 | (2 << 16))});
    EXPECT_EQ(u.iret, 1);
    EXPECT_EQ(u.nax + u.nst, 0);
  }
  {
    // Eleven hits on one wire, and a wire promising more than arrive.
    std::vector<int32_t> buf;
    buf.push_back(header_word(code_of(4), 13));
    for (int h = 0; h < 11; ++h) buf.push_back(hit_word(3, 7, 100 + h, 20, 5));
    buf.push_back(hit_word(14, 3, 700, 30, 9));
    buf.push_back(hit_word(14, 3, 710, 31, 9));
    out.clear();
    const Unpacked u = unpack(buf);
    EXPECT_EQ(u.iret, 1);
    EXPECT_EQ(u.isect, 4);
    EXPECT_EQ(u.nhitw[2], 10);
    EXPECT_EQ(u.nax, 10);
    EXPECT_EQ(u.nst, 2);
    EXPECT_EQ(u.tdc[2 * 10 + 9], 109);
    EXPECT_EQ(u.tdc[13 * 10 + 1], 710);
    EXPECT_TRUE(printed("Wire  3 has more than 10 hits for sector     4"));
    EXPECT_TRUE(printed("Less hits than expected  -  Sector=  4 Wire=  3"));
    EXPECT_TRUE(printed("Less hits than expected  -  Sector=  4 Wire= 14"));
    EXPECT_EQ(messages("CVUNPK", 6), 2);
  }
  {
    // ADC bits.
    const Unpacked u = unpack({header_word(code_of(1), 3), hit_word(1, 1, 5, 5, 32), hit_word(2, 1, 5, 5, 16),
                               hit_word(3, 1, 5, 5, 15)});
    EXPECT_EQ(u.adc[0], 32);
    EXPECT_EQ(u.adc[10], 16);
    EXPECT_EQ(u.adc[20], 15);
    EXPECT_EQ(u.rawz[0], 5);
  }
  {
    // Wire 12 is the last axial wire, 13 the first stereo one.
    const Unpacked u = unpack({header_word(code_of(2), 2), hit_word(12, 1, 5, 5, 5), hit_word(13, 1, 5, 5, 5)});
    EXPECT_EQ(u.nax, 1);
    EXPECT_EQ(u.nst, 1);
  }
  struct Bad {
    std::vector<int32_t> words;
    const char* text;
  };
  const Bad bad[] = {
      {{header_word(code_of(1), 3), hit_word(1, 1, 5, 5, 1), hit_word(2, 1, 5, 5, 1)}, "Length problems in raw data buffer"},
      {{header_word(0x999, 1), hit_word(1, 1, 5, 5, 1)}, "CBA/Channel/Crate  2457 does not exist"},
      {{header_word(code_of(2), 1), hit_word(19, 1, 5, 5, 1)}, "Wire number    19 out of range for sector     2"},
  };
  for (const Bad& b : bad) {
    SCOPED_TRACE(b.text);
    event({});
    out.clear();
    const Unpacked u = unpack(b.words);
    EXPECT_EQ(u.iret, -1);
    EXPECT_TRUE(printed(b.text));
    EXPECT_EQ(kill_code(), 2);
  }
}

TEST_F(CvHits, OctalBufferDump) {
  std::vector<int32_t> words(1003, 0);
  words[0] = static_cast<int32_t>(0x0001FFFF);
  words[1] = static_cast<int32_t>(0x80000008);
  event(words);
  out.clear();
  CVDBUF();
  const auto l = lines();
  ASSERT_EQ(l.size(), 202u);
  EXPECT_EQ(l[0], " Raw event buffer in octal");
  EXPECT_NE(l[1].find("Number of data words in CVRA is      1003        only the first  1000  are printed"),
            std::string::npos);
  EXPECT_EQ(l[2], "  177777      1     10 100000      0      0      0      0      0      0");
}

TEST_F(CvHits, HitStructure) {
  std::vector<int32_t> buf;
  // Sector 2: axial wires 1 (two hits) and 2, a TDC below the window on
  // wire 2; stereo wire 13 with a raw Z outside the window. Sector 5:
  // stereo only. Sector 19: wire 11 is dead in the default status.
  block(buf, 2, {hit_word(1, 2, 300, 20, 9), hit_word(2, 1, 5, 20, 9), hit_word(1, 2, 400, 21, 9),
                 hit_word(13, 1, 500, 63, 9)});
  block(buf, 5, {hit_word(15, 1, 600, 30, 9)});
  block(buf, 19, {hit_word(11, 1, 600, 30, 9)});
  block(buf, 7, {hit_word(4, 1, 600, 30, 9)});
  CVFFRD.R(cvf::CVHSOFF) = 7;
  CVFFRD.R(cvf::CVHSOFF + 1) = 7;
  job();
  event(buf);
  hiti();
  ASSERT_GT(lht(), 0);
  EXPECT_EQ(IQ(lht() + 1), 72);
  const int s2 = lhs(2);
  ASSERT_GT(s2, 0);
  EXPECT_EQ(IQ(s2 - 3), 3);
  std::vector<int> words2;
  for (int k = 1; k <= IQ(s2 - 1); ++k) words2.push_back(IQ(s2 + k));
  // NW, NH, 0, hits per wire (1 x2, 2 x1), first-hit index per wire, usage.
  std::vector<int> expect2 = {12, 3, 0, 2, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 3, 4, 4, 4, 4, 4, 4, 4, 4, 4, 4, 0, 0, 0};
  EXPECT_EQ(words2, expect2);
  struct H {
    int j, code, side1, side2, zflag;
    float tdc;
  };
  const H hits[] = {{1, 20101, 2, 1, 1, 300}, {2, 20102, 2, 1, 1, 400}, {3, 20201, 0, 0, 1, 5}};
  for (const H& h : hits) {
    SCOPED_TRACE(h.code);
    const int a = bank(2, h.j), b = bank(2, h.j, 2);
    EXPECT_EQ(IQ(a + 3), h.code);
    EXPECT_EQ(IQ(b + 3), h.code);
    EXPECT_EQ(IQ(a + 1), h.side1);
    EXPECT_EQ(IQ(b + 1), h.side2);
    EXPECT_EQ(IQ(a + 2), h.zflag);
    EXPECT_FLOAT_EQ(Q(a + 15), h.tdc);
    EXPECT_FLOAT_EQ(Q(b + 15), h.tdc);
    EXPECT_EQ(LQ(b), 0);
  }
  EXPECT_EQ(IQ(bank(38, 1) + 3), 380101);
  EXPECT_EQ(IQ(bank(38, 1) + 2), 0);
  EXPECT_EQ(lhs(5), 0);
  EXPECT_EQ(IQ(bank(41, 1) + 3), 410301);
  EXPECT_EQ(lhs(7), 0);
  EXPECT_GT(lhs(19), 0);
  // The wire status forbids drift and z on sector 19 wire 11; on sector 2,
  // a status word of 0.45 forbids, 0.55 allows: wire 1 keeps its drift and
  // loses its z, wire 2 the other way round.
  const int lg = group(7);
  const auto status = [lg](int w, int p) -> float& {
    return Q(lg + 2 + (cv::detail::entry(2, w, IQ(lg + 1)) - 1) * IQ(lg + 2) + p);
  };
  status(1, 1) = 0.55f, status(1, 2) = 0.45f;
  status(2, 1) = 0.45f, status(2, 2) = 0.55f;
  CVHSTA();
  EXPECT_EQ(IQ(bank(19, 1) + 1), -1);
  EXPECT_EQ(IQ(bank(19, 1, 2) + 2), -1);
  EXPECT_EQ(IQ(bank(2, 1) + 1), 2);
  EXPECT_EQ(IQ(bank(2, 1) + 2), -1);
  EXPECT_EQ(IQ(bank(2, 3) + 1), -1);
  EXPECT_EQ(IQ(bank(2, 3) + 2), 1);
  // DST bank: simulated event, words stay 0.
  const int lqg = zebra::bank::link(lcv(), 3);
  ASSERT_GT(lqg, 0);
  EXPECT_FLOAT_EQ(Q(lqg + 1), 0);
  // A second call changes nothing.
  out.clear();
  hiti();
  EXPECT_TRUE(printed("CV Hits structure already exists"));
  EXPECT_EQ(kill_code(), 0);
}

TEST_F(CvHits, BadInputStopsTheEvent) {
  struct Case {
    bool raw, words;
    const char* text;
  };
  for (const Case& c : {Case{false, false, "No CV Raw data present (LCVRA zero)"}, Case{true, false, "No CV data words"}}) {
    xtavo_test::new_event();
    da();
    if (c.raw) raw({});
    out.clear();
    CVBAT();
    EXPECT_TRUE(printed(c.text));
    EXPECT_EQ(kill_code(), 2);
  }
  // Corrupt words: the buffer is printed on the first two events only, and
  // the next event is processed.
  for (int ev = 0; ev < 3; ++ev) {
    xtavo_test::new_event();
    raw({header_word(0x999, 1), 1});
    out.clear();
    CVBAT();
    EXPECT_EQ(printed("Raw event buffer in octal"), ev < 2);
    EXPECT_EQ(kill_code(), 2);
  }
  std::vector<int32_t> good;
  block(good, 3, {hit_word(2, 1, 700, 30, 9)});
  xtavo_test::new_event();
  raw(good);
  CVBAT();
  EXPECT_EQ(kill_code(), 0);
  EXPECT_GT(lhs(3), 0);
}

class CvCalibrated : public CvHits {
 protected:
  // One axial hit on sector 1 wire 1 and one stereo hit on sector 37 wire 3.
  void hits(int tdc = 800, int rawz = 30) {
    std::vector<int32_t> buf;
    block(buf, 1, {hit_word(1, 1, tdc, rawz, 9), hit_word(15, 1, tdc, rawz, 9)});
    event(buf);
    hiti();
  }
  int axial(int k = 1) { return bank(1, 1, k); }
  int stereo(int k = 1) { return bank(37, 1, k); }
};

TEST_F(CvCalibrated, ClockAndT0) {
  struct Case {
    const char* name;
    int header1, run, event, bx;
    bool old_style, monbx;
    int bunchlet;
    float expect;  // drift time
  };
  const float clk = 0.6675f;
  const Case cases[] = {
      {"new", 1, 5, 1, -1, false, false, 0, 1000 * clk - 405},
      {"monbx", 1, 5, 1, -1, false, true, 0, 1000 * clk - 384},
      {"old k1", 1, 5, 1, -1, true, false, 0, 1000 * clk - (-1 + 405)},
      {"old k3", 2, 5, 1, -1, true, false, 0, 1000 * clk - (-1 + 0)},
      {"old k4", 5, 5, 1, -1, true, false, 0, 1000 * clk - (-1 + 405)},
      {"run 6820 bx 449", 1, 6820, 1, 449, false, false, 0, 1000 * clk - (405 - 2.8f)},
      {"run 6820 bx 450", 1, 6820, 1, 450, false, false, 0, 1000 * clk - 405},
      {"run 7245 early", 1, 7245, 44383, 460, false, false, 0, 1000 * clk - (405 - 0.9f)},
      {"run 7245 late", 1, 7245, 44384, 460, false, false, 0, 1000 * clk - 405},
      {"run 7230 bx 370", 1, 7230, 1, 370, false, false, 0, 1000 * clk - (405 - 5.6f)},
      // The edges of the run and BX ranges.
      {"run 6801 bx 426", 1, 6801, 1, 426, false, false, 0, 1000 * clk - (405 - 2.8f)},
      {"run 6833 bx 425", 1, 6833, 1, 425, false, false, 0, 1000 * clk - 405},
      {"run 6800 bx 430", 1, 6800, 1, 430, false, false, 0, 1000 * clk - 405},
      {"run 6834 bx 430", 1, 6834, 1, 430, false, false, 0, 1000 * clk - 405},
      {"run 7226 bx 366", 1, 7226, 1, 366, false, false, 0, 1000 * clk - (405 - 5.6f)},
      {"run 7247 bx 384", 1, 7247, 1, 384, false, false, 0, 1000 * clk - (405 - 5.6f)},
      {"run 7225 bx 370", 1, 7225, 1, 370, false, false, 0, 1000 * clk - 405},
      {"run 7248 bx 370", 1, 7248, 1, 370, false, false, 0, 1000 * clk - 405},
      {"run 7230 bx 365", 1, 7230, 1, 365, false, false, 0, 1000 * clk - 405},
      {"run 7230 bx 385", 1, 7230, 1, 385, false, false, 0, 1000 * clk - 405},
      {"run 7230 bx 415", 1, 7230, 1, 415, false, false, 0, 1000 * clk - 405},
      {"run 7230 bx 416", 1, 7230, 1, 416, false, false, 0, 1000 * clk - (405 - 2.8f)},
      {"run 7230 bx 449", 1, 7230, 1, 449, false, false, 0, 1000 * clk - (405 - 2.8f)},
      {"run 7230 bx 450", 1, 7230, 1, 450, false, false, 0, 1000 * clk - 405},
      {"run 7230 bx 540", 1, 7230, 1, 540, false, false, 0, 1000 * clk - 405},
      {"run 7230 bx 541", 1, 7230, 1, 541, false, false, 0, 1000 * clk - (405 + 2.8f)},
      {"run 7230 bx 554", 1, 7230, 1, 554, false, false, 0, 1000 * clk - (405 + 2.8f)},
      {"run 7230 bx 555", 1, 7230, 1, 555, false, false, 0, 1000 * clk - 405},
      {"run 7230 bx 579", 1, 7230, 1, 579, false, false, 0, 1000 * clk - 405},
      {"run 7230 bx 580", 1, 7230, 1, 580, false, false, 0, 1000 * clk - (405 + 5.6f)},
      {"run 7230 bx 607", 1, 7230, 1, 607, false, false, 0, 1000 * clk - (405 + 5.6f)},
      {"run 7230 bx 608", 1, 7230, 1, 608, false, false, 0, 1000 * clk - 405},
      // Run 7245 early: BX + 18 in 476-504 lowers by 0.9, and the raised BX
      // meets the ranges of its runs.
      {"run 7245 early bx 457", 1, 7245, 1, 457, false, false, 0, 1000 * clk - 405},
      {"run 7245 early bx 486", 1, 7245, 1, 486, false, false, 0, 1000 * clk - (405 - 0.9f)},
      {"run 7245 early bx 487", 1, 7245, 1, 487, false, false, 0, 1000 * clk - 405},
      {"run 7245 early bx 400", 1, 7245, 1, 400, false, false, 0, 1000 * clk - (405 - 2.8f)},
      {"bunchlet 3", 1, 5, 1, -1, false, false, 3, 1000 * clk - (405 + 7.5f)},
      {"bunchlet 1", 1, 5, 1, -1, false, false, 1, 1000 * clk - 405},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CvHits::SetUp();
    if (c.old_style) {
      int32_t l16 = LQ(CVLINK.I(cvl::LCVCT) - 16);
      MZDROP(ixstor(), l16, " ");
    }
    CVFFRD.R(cvf::CVMONBX) = c.monbx ? 1 : 0;
    CRO.I(cro::header(hword::kDat)) = c.header1;
    CRO.I(cro::header(hword::kRun)) = c.run;
    CRO.I(cro::header(hword::kEvt)) = c.event;
    if (c.bunchlet) {
      QVBUN.I(qvbun::kBunchMode) = 1;
      QVBUN.I(qvbun::kBunchlet) = c.bunchlet;
      QVBUN.I(qvbun::kTrain) = 2;
      QVBUN.R(8 * 3 + 1) = 7.5f;
      QVBUN.R(8 * 1 + 1) = 99.0f;
    }
    hits(1000);
    if (c.bx >= 0) sub(1, {0, c.bx << 16, 0}, "CVRR");
    const int l = axial();
    CVHCLK(l, 2);
    EXPECT_NEAR(Q(l + 20), 1000 * clk, 1e-3);
    EXPECT_FLOAT_EQ(Q(l + 21), 1.25f);  // side 2 of an axial sector
    CVHTIM(l, 3);
    EXPECT_NEAR(Q(l + 20), c.expect, 2e-3);
    EXPECT_EQ(IQ(l + 4), 2 + 4);
  }
}

TEST_F(CvCalibrated, LinearDistance) {
  const float v = 0.004f;
  set_group(13, 1, 1, {v});
  // sigd = 1 + ((b - d) / (d + b / (a - 1)^0.4))^2.5 below b, linear above.
  auto sigd = [](double d) {
    const double a = 1.92, b = 0.55, c = 1.2;
    return d < b ? 1 + std::pow((b - d) / (d + b / std::pow(a - 1, 0.4)), 2.5) : 1 + (d - b) * (c - 1) / (1.5 - b);
  };
  struct Case {
    float t;
    int side;
    float d, e;
  };
  const float r = 1.25f;
  const Case cases[] = {
      {100, 2, 100 * v, float(r * v * sigd(100 * v))},
      {300, 2, 300 * v, float(r * v * sigd(300 * v))},
      {-2, 2, 0, float(3 * r * v * 1.92)},
      {-5, 2, 0, float(std::max(3 * r, 5.0f) * v * 1.92)},
      {-5.01f, -2, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.t);
    hits();
    const int l = axial();
    Q(l + 20) = c.t;
    Q(l + 21) = r;
    CVHVEL(l, 4);
    EXPECT_EQ(IQ(l + 1), c.side);
    // Wire 1 has a negative stagger: side 2 drifts to +.
    EXPECT_NEAR(Q(l + 22), c.d, 1e-6);
    EXPECT_NEAR(Q(l + 23), c.e, 1e-6);
    const int m = axial(2);
    Q(m + 20) = c.t;
    Q(m + 21) = r;
    CVHVEL(m, 4);
    EXPECT_NEAR(Q(m + 22), -c.d, 1e-6);
  }
  EXPECT_NEAR(CVSIGD(0, 1, 1), 1.92, 1e-5);
  EXPECT_NEAR(CVSIGD(0.55f, 1, 1), 1.0, 1e-6);
  EXPECT_NEAR(CVSIGD(1.5f, 1, 1), 1.2, 1e-6);
  EXPECT_FLOAT_EQ(CVHMHR(1, 1, 1), 1.0f);
  EXPECT_FLOAT_EQ(CVHMHR(2, 1, 1), 1.7f);
  // Without resolutions: a message and a number, never a NaN.
  int32_t l6 = LQ(CVLINK.I(cvl::LCVCT) - 6);
  MZDROP(ixstor(), l6, " ");
  EXPECT_FLOAT_EQ(CVSIGD(0.3f, 1, 1), 1.0f);
  EXPECT_TRUE(printed("Calibration structure screwed-up"));
  EXPECT_FLOAT_EQ(CVHMHR(2, 1, 1), 1.0f);
}

TEST_F(CvCalibrated, NonLinearDistanceAndSecondHit) {
  hits();
  const int l = axial();
  const double t = 150, r = 1.25;
  Q(l + 20) = static_cast<float>(t);
  Q(l + 21) = static_cast<float>(r);
  CVHVEL(l, 4);
  // Side 2: amplitude -0.037, rate 0.0145.
  const double x = 0.0145 * std::pow(t, 1.263);
  const double d = 0.00395 * t - 0.037 * (1 - std::exp(-x));
  EXPECT_NEAR(Q(l + 22), d, 1e-6);
  EXPECT_EQ(IQ(l + 4) & 8, 8);
  // Times from -5 to 0: distance 0, error v max(3 r, |t|) times the
  // resolution factor at the wire (1.92); below -5 the hit is unusable.
  for (const auto& [tn, side, e] : {std::tuple{-2.0f, 2, 3 * r * 0.00395 * 1.92},
                                    std::tuple{-5.0f, 2, 5 * 0.00395 * 1.92}, std::tuple{-5.01f, -2, 0.0}}) {
    hits();
    const int n = axial();
    Q(n + 20) = tn;
    Q(n + 21) = static_cast<float>(r);
    CVHVEL(n, 4);
    EXPECT_EQ(IQ(n + 1), side) << tn;
    EXPECT_EQ(Q(n + 22), 0.0f) << tn;
    EXPECT_NEAR(Q(n + 23), e, 1e-6) << tn;
  }
  hits();
  // A second hit on the wire gets the older correction (no group 25); the
  // ADC is limited to p1.
  std::vector<int32_t> buf;
  block(buf, 1, {hit_word(1, 2, 800, 30, 9), hit_word(1, 2, 900, 30, 12)});
  event(buf);
  hiti();
  const int l2 = bank(1, 2);
  Q(l2 + 20) = 200;
  Q(l2 + 21) = 1.25f;
  out.clear();
  CVHVEL(l2, 4);
  EXPECT_TRUE(printed("Second hit time correction applied"));
  const double A = 11.4, B = 9, D = 100;
  const double p[31] = {0, 11.4, 1.05, 0.049, 0.0049, -0.000654, 1.49, -12.6, 0.154, -265, 0, 250, 10, 13, 5, 9,
                        0.013, 0, 175, 7, 10, 5, 13, 0.013, 0, 175, 10, 40, 9, 13, 0.035};
  double corr = (std::exp(D / p[9]) + p[8]) * (p[6] - std::exp(B / p[7])) * (p[3] + p[4] * A + p[5] * A * A) * p[2];
  if (p[10] < D && D <= p[11] && p[12] < B && B <= p[13] && p[14] < A && A <= p[15]) corr += p[16];
  if (p[17] < D && D <= p[18] && p[19] < B && B <= p[20] && p[21] < A && A <= p[22]) corr += p[23];
  const double xx = 0.0145 * std::pow(200.0, 1.263);
  const double d2 = 0.00395 * 200 - 0.037 * (1 - std::exp(-xx)) + corr;
  EXPECT_NEAR(Q(l2 + 22), d2, 1e-4);
  // Clearing p7 switches the correction off.
  Q(LQ(CVLINK.I(cvl::LCVCT) - 19) + 2 + 7) = 0;
  EXPECT_FLOAT_EQ(CVT02H(900, 800, 12, 9, 1, 1), 0.0f);
}

TEST_F(CvCalibrated, ZAlongTheWire) {
  // Default fit row: type 5, limits 21 and 42; E1 = -50 at raw Z 63, E2 = 50 at 0.
  const double a[6] = {58.812, -3.7838, 0.18521, -0.006295, 0.000074, 0};
  auto P = [&](double x) {
    double v = 0;
    for (int k = 5; k >= 0; --k) v = v * x + a[k];
    return v;
  };
  const double zl = P(21), zu = P(42);
  auto expect = [&](double r) {
    if (r >= 21 && r < 43) return P(r);
    if (r < 21) return 50 <= zl ? zl : 50 + (zl - 50) / (21.0 * 21) * r * r;
    return zu <= -50 ? zu : -50 + (zu + 50) / (21.0 * 21) * (63 - r) * (63 - r);
  };
  for (int rz : {2, 10, 21, 30, 42, 50, 61}) {
    SCOPED_TRACE(rz);
    hits(800, rz);
    const int l = axial();
    CVHZED(l, 1);
    EXPECT_NEAR(Q(l + 18), expect(rz), 1e-3);
    EXPECT_FLOAT_EQ(Q(l + 19), 7.0f);
  }
  // Fit types up to 9 are known; 10 is refused and leaves z as it was.
  for (const auto& [type, known] : {std::pair{9.0f, true}, std::pair{10.0f, false}}) {
    set_group(8, 1, 9, {type, 21, 42, 58.812f, -3.7838f, 0.18521f, -0.006295f, 0.000074f, 0});
    hits(800, 30);
    const int l = axial();
    Q(l + 18) = -7;
    CVHZED(l, 1);
    EXPECT_EQ(Q(l + 18) == -7, !known) << type;
    EXPECT_EQ(messages("CVHZED", 4), known ? 0 : 1) << type;
  }
  set_group(8, 1, 9, {5, 21, 42, 58.812f, -3.7838f, 0.18521f, -0.006295f, 0.000074f, 0});
  hits(800, 63);  // outside the raw-Z window
  CVHZED(axial(), 1);
  EXPECT_FLOAT_EQ(Q(axial() + 18), 0);
  EXPECT_FLOAT_EQ(Q(axial() + 19), 20.412415f);
  set_group(8, 1, 3, {1, 2, 3});
  hits(800, 10);
  CVHZED(axial(), 1);
  EXPECT_FLOAT_EQ(Q(axial() + 18), 1 + 2 * 10 + 3 * 100);
}

TEST_F(CvCalibrated, ZShift) {
  // Block 1: count 4, threshold 0.5 on |d|, coefficients 1 + 0.1 A.
  // Block 2: count 3, threshold 20 on A, coefficient 2.
  // Block 3: two sub-blocks: (count 2: 0.5) and (count 3: 1, 0.01 A) times d.
  set_group(22, 1, 13, {4, 0.5f, 1, 0.1f, 3, 20, 2, 2, 2, 0.5f, 3, 1, 0.01f});
  struct Case {
    float d, adc, shift;
  };
  const Case cases[] = {{0.3f, 9, 1 + 0.9f}, {0.8f, 30, 2}, {0.8f, 9, 0.5f + 0.8f * (1 + 0.09f)},
                        {2.0f, 9, 0.5f + 1.4f * (1 + 0.09f)}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.d);
    hits();
    for (int l : {axial(), stereo()}) {
      Q(l + 18) = 10;
      Q(l + 22) = c.d;
      Q(l + 17) = c.adc;
      CVHZCR(l);
    }
    EXPECT_NEAR(Q(axial() + 18), 10 - c.shift, 1e-5);
    EXPECT_FLOAT_EQ(Q(stereo() + 18), 10);
  }
}

TEST_F(CvCalibrated, SpacePoints) {
  const int lcw = CVLINK.I(cvl::LCVCW);
  const float xc = Q(lcw + 3), yc = Q(lcw + 4);
  const double f = 5 * fortran::pi<double> / 180;
  float xyz[3], der[6];
  // Axial wire, no sag at the ends, the full sag -0.0025 at the centre.
  for (float z : {-50.0f, 50.0f, 0.0f}) {
    const float dz[2] = {0, z};
    CVHXYZ(1, 1, -1, dz, xyz, der);
    const double sag = z == 0 ? -0.0025 : 0;
    EXPECT_NEAR(xyz[0], xc - sag * std::sin(f), 1e-6);
    EXPECT_NEAR(xyz[1], yc + sag * std::cos(f), 1e-6);
    EXPECT_NEAR(xyz[2], z, 1e-6);
  }
  // Without sag an axial wire's local Y does not depend on z.
  set_group(9, 3, 1, std::vector<float>(18, 0.0f));
  float a[3], b[3];
  const float d1[2] = {0.2f, -30}, d2[2] = {0.2f, 40};
  CVHXYZ(1, 1, 0, d1, a, der);
  CVHXYZ(1, 1, 0, d2, b, der);
  EXPECT_NEAR(a[1], b[1], 1e-6);
  // Derivatives against numerical ones, both frames, a stereo wire with sag.
  set_group(9, 3, 1, std::vector<float>(18, 0.01f));
  for (int iflag : {-1, 1}) {
    for (auto [s, w] : {std::pair{37, 3}, std::pair{2, 7}}) {
      SCOPED_TRACE(iflag * 100 + s);
      const float dz[2] = {0.3f, 12};
      CVHXYZ(s, w, iflag, dz, xyz, der);
      const float h = 1e-2f;
      for (int j = 0; j < 2; ++j) {
        float p1[2] = {dz[0], dz[1]}, p2[2] = {dz[0], dz[1]}, x1[3], x2[3], dd[6];
        p1[j] += h, p2[j] -= h;
        CVHXYZ(s, w, iflag, p1, x1, dd);
        CVHXYZ(s, w, iflag, p2, x2, dd);
        for (int k = 0; k < 3; ++k) EXPECT_NEAR(der[2 * k + j], (x1[k] - x2[k]) / (2 * h), 2e-3) << j << k;
      }
    }
  }
}

TEST_F(CvCalibrated, StoredPointAndErrors) {
  std::vector<int32_t> buf;
  block(buf, 9, {hit_word(4, 1, 900, 40, 9), hit_word(16, 1, 900, 25, 9)});
  event(buf);
  CVHITS();
  EXPECT_EQ(kill_code(), 0);
  for (int s : {9, 45}) {
    for (int k : {1, 2}) {
      SCOPED_TRACE(s * 10 + k);
      const int l = bank(s, 1, k);
      EXPECT_EQ(IQ(l + 4), 1 + 2 + 4 + 8 + 16);
      const int code = IQ(l + 3);
      const float dz[2] = {Q(l + 22), Q(l + 18)};
      float xyz[3], der[6];
      CVHXYZ(code / 10000, (code / 100) % 100, -1, dz, xyz, der);
      for (int i = 0; i < 3; ++i) EXPECT_FLOAT_EQ(Q(l + 6 + i), xyz[i]);
      // V = J diag(sd^2, sz^2) J^T.
      const double sd = Q(l + 23), sz = Q(l + 19);
      auto v = [&](int i, int j) {
        return der[2 * i] * der[2 * j] * sd * sd + der[2 * i + 1] * der[2 * j + 1] * sz * sz;
      };
      const double expect[6] = {v(0, 0), v(0, 1), v(1, 1), v(0, 2), v(1, 2), v(2, 2)};
      for (int i = 0; i < 6; ++i) EXPECT_NEAR(Q(l + 9 + i), expect[i], 1e-6 + 1e-5 * std::fabs(expect[i]));
      EXPECT_GT(Q(l + 9), 0);
      EXPECT_FLOAT_EQ(Q(l + 26), Q(l + 18));
    }
  }
}

// The hit sequence takes a wire's constants, its frame and a hit's z from
// the hit before (a hit's other drift solution): every solution's words are
// those the steps give it alone, to the bit, on axial and stereo wires with
// sag, for two hits of one wire at other z and for the next wire.
TEST_F(CvCalibrated, StoredPointsAsAlone) {
  set_group(9, 3, 1, std::vector<float>(18, 0.01f));
  {
    // The z errors of the two drift solutions apart (parameters 3 and 4).
    const int lg6 = LQ(CVLINK.I(cvl::LCVCT) - 6);
    const int type = IQ(lg6 + 1), npar = IQ(lg6 + 2);
    ASSERT_GE(npar, 4);
    std::vector<float> v;
    for (int k = 0; k < IQ(lg6 - 1) - 2; ++k) v.push_back(Q(lg6 + 3 + k) + (k % npar == 3 ? 1.5f : 0.0f));
    set_group(6, type, npar, v);
  }
  std::vector<int32_t> buf;
  block(buf, 9,
        {hit_word(4, 2, 900, 40, 9), hit_word(4, 2, 1100, 12, 9), hit_word(5, 1, 950, 40, 9),
         hit_word(16, 1, 900, 25, 9)});
  event(buf);
  CVHITS();
  EXPECT_EQ(kill_code(), 0);
  std::vector<int> banks;
  for (int s : {9, 45})
    for (int j = 1; j <= IQ(lhs(s) - 3); ++j)
      for (int l = zebra::bank::link(lhs(s), j); l > 0; l = LQ(l)) banks.push_back(l);
  ASSERT_EQ(banks.size(), 8u);
  auto words = [&] {
    std::vector<int32_t> w;
    for (int l : banks)
      for (int k = 1; k <= IQ(l - 1); ++k) w.push_back(IQ(l + k));
    return w;
  };
  const std::vector<int32_t> seq = words();
  EXPECT_NE(Q(banks[0] + 18), Q(banks[2] + 18));   // the two hits of wire 4 at other z
  for (int l : banks) {
    CVHZED(l, 1);
    CVHCLK(l, 2);
    CVHTIM(l, 3);
    CVHVEL(l, 4);
    CVHZCR(l);
    CVHMRS(l, 5);
  }
  EXPECT_EQ(seq, words());
}

TEST_F(CvCalibrated, Accessors) {
  std::vector<int32_t> buf;
  block(buf, 6, {hit_word(2, 2, 500, 30, 9), hit_word(2, 2, 650, 30, 14), hit_word(5, 1, 700, 30, 9)});
  event(buf);
  CVHITS();
  const int a1 = 6 * 10000 + 1 * 100 + 1, a2 = 6 * 10000 + 2 * 100 + 1;
  int32_t iv = -7;
  int ierr = 0;
  CVGHDI(a1, 3, iv, ierr);
  EXPECT_EQ(ierr, 0);
  EXPECT_EQ(iv, 60201);
  int32_t iv2 = 0;
  CVGHDI(a1 + 1000000, 3, iv2, ierr);
  EXPECT_EQ(iv2, iv);
  int lh1 = 0, lh2 = 0;
  CVGHDL(a1 + 1, lh1, ierr);
  CVGHDL(a1, lh2, ierr);
  EXPECT_EQ(lh1, LQ(lh2));
  CVGHDL(a1 + 2, lh1, ierr);
  EXPECT_EQ(ierr, 1);
  float rv = -1;
  CVGHPR(a1, 15, rv, ierr);
  EXPECT_EQ(ierr, 1);
  CVGHPR(a2, 15, rv, ierr);
  EXPECT_EQ(ierr, 0);
  EXPECT_FLOAT_EQ(rv, 500);
  CVGHPI(a2 + 40, 3, iv, ierr);
  EXPECT_EQ(ierr, -1);
  // Points and covariances.
  const int32_t addr[2] = {a1, a2};
  float xyz[6], v[18];
  int iok = 0;
  CVGETH(2, addr, 2, xyz, v, iok);
  EXPECT_EQ(iok, 1);
  EXPECT_FLOAT_EQ(xyz[3], Q(bank(6, 2) + 6));
  EXPECT_FLOAT_EQ(v[1], v[3]);
  EXPECT_FLOAT_EQ(v[9 + 8], Q(bank(6, 2) + 14));
  const int32_t bad[2] = {a1, a1 + 1000000};
  CVGETH(2, bad, 1, xyz, v, iok);
  EXPECT_EQ(iok, 0);
  // Tracks: no structure, a list type outside the range, an identifier too high.
  int ifit = 9;
  float chi[3] = {5, 5, 5}, hel[5] = {}, cov[15] = {};
  CVGETT(5, 1, ifit, chi, hel, cov);
  EXPECT_EQ(ifit, 0);
  EXPECT_FLOAT_EQ(chi[0], 5);
  int nhit = 9;
  int32_t list[10];
  CVHITL(3000, nhit, list);
  EXPECT_EQ(nhit, 0);
  CVHITL(-3000, nhit, list);
  EXPECT_EQ(nhit, 0);
}

TEST_F(CvCalibrated, TrackAccessors) {
  hits();
  // Track structure as the fit keeps it: one axial track with an alternative.
  int32_t ltt = 0, la = 0, lt = 0, lalt = 0, lh = 0;
  MZBOOK(ixevent(), ltt, RCLINK.I(lk::kCV), -2, "CVTT", 3, 3, 3, 2, 0);
  MZBOOK(ixevent(), la, ltt, -2, "CVTA", 100, 100, 1, 2, 0);
  IQ(la + 1) = 1;
  MZBOOK(ixevent(), lt, la, -1, "CVTS", 7, 5, 33, 2, 0);
  MZBOOK(ixevent(), lalt, lt, 0, "CVTS", 7, 5, 33, 2, 0);
  lt = LQ(la - 1);
  IQ(lt + 3) = 2;
  IQ(lt + 4) = 2;
  Q(lt + 12) = 1.5f;
  Q(lt + 31) = 3.5f;
  IQ(LQ(lt) + 3) = -2;
  MZBOOK(ixevent(), lh, lt, -1, "CVTH", 0, 0, 2, 2, 0);
  IQ(lh + 1) = 10101;
  IQ(lh + 2) = 370101;
  int ifit = 0;
  float chi[3], hel[5], cov[15];
  CVGETT(1, 1, ifit, chi, hel, cov);
  EXPECT_EQ(ifit, 2);
  EXPECT_FLOAT_EQ(hel[1], 1.5f);
  EXPECT_FLOAT_EQ(chi[0], 3.5f);
  CVGETT(1, -1, ifit, chi, hel, cov);
  EXPECT_EQ(ifit, -2);
  CVGETT(1, 2, ifit, chi, hel, cov);
  EXPECT_EQ(ifit, 0);
  int nhit = 0;
  int32_t list[4] = {};
  CVHITL(1001, nhit, list);
  EXPECT_EQ(nhit, 2);
  EXPECT_EQ(list[1], 370101);
  EXPECT_EQ(CVLINK.I(cvl::LCVTH), LQ(LQ(la - 1) - 1));
  // A hit list shorter than the count: error and status 2, the count set.
  IQ(LQ(la - 1) + 4) = 3;
  CVHITL(1001, nhit, list);
  EXPECT_EQ(nhit, 3);
  EXPECT_TRUE(printed("Track hit bank not complete"));
  EXPECT_EQ(kill_code(), 2);
}

TEST_F(CvCalibrated, Dumps) {
  std::vector<int32_t> buf;
  block(buf, 3, {hit_word(14, 1, 600, 30, 9), hit_word(2, 1, 500, 20, 7)});
  reals(cvf::CVDUMR, {10, 20, 5, 111});
  reals(cvf::CVDUMH, {10, 20, 5, 11});
  job();
  std::vector<int> dumped;
  for (int rec = 9; rec <= 21; ++rec) {
    event(buf);
    sub(2, {0x00050A00}, "CVRX");
    CRO.I(cro::kEventsRead) = rec;
    out.clear();
    CVDUMR();
    if (printed(" CVDUMR  Record ")) dumped.push_back(rec);
  }
  EXPECT_EQ(dumped, (std::vector<int>{10, 15, 20}));
  CRO.I(cro::kEventsRead) = 20;
  event(buf);
  sub(2, {0x00050A00}, "CVRX");
  out.clear();
  CVDUMR();
  const auto l = lines();
  ASSERT_GE(l.size(), 2u);
  EXPECT_EQ(l[0], " CVDUMR  Record       20    Run        5    Event        7");
  EXPECT_EQ(l[1], " Raw event buffer in octal");
  // The unpacked listing: the axial half before the stereo half.
  const std::vector<std::string> listing = {
      " CV Raw data Sector   3",
      "     Wire     Hit     TDC   Raw Z     ADC",
      "        2       1     500      20       7",
      " CV Raw data Sector  39",
      "     Wire     Hit     TDC   Raw Z     ADC",
      "        2       1     600      30       9",
  };
  EXPECT_TRUE(std::search(l.begin(), l.end(), listing.begin(), listing.end()) != l.end());
  EXPECT_TRUE(printed("  *** Chamber currents (nanoamps) ***"));
  EXPECT_TRUE(printed("     1        0.0        4.0     37        2.0"));
  // Zero data words: the event line only.
  event({});
  out.clear();
  CVDUMR();
  EXPECT_EQ(lines(), (std::vector<std::string>{" CVDUMR  Record       20    Run        5    Event        7"}));
  // Hits dump with covariances.
  event(buf);
  CVHITS();
  out.clear();
  CVDUMH();
  ASSERT_GE(lines().size(), 2u);
  EXPECT_EQ(lines()[0], " CVDUMH  Record       20    Run        5    Event        7");
  EXPECT_EQ(lines()[1], " CV Hits Sector   3");
  EXPECT_TRUE(printed("       Global xx        xy        yy        xz        yz        zz"));
  EXPECT_EQ(count_lines(" CV Hits Sector "), 2);
}

// The raw-data dump of flag 111 line for line: the octal buffer, the
// unpacked listing and every monitoring block; then the covariance table
// of the hits dump.
TEST_F(CvCalibrated, DumpLinesWhole) {
  std::vector<int32_t> buf;
  block(buf, 3, {hit_word(14, 1, 600, 30, 9), hit_word(2, 1, 500, 20, 7)});
  reals(cvf::CVDUMR, {20, 20, 1, 111});
  reals(cvf::CVDUMH, {20, 20, 1, 11});
  job();
  CRO.I(cro::kEventsRead) = 20;
  event(buf);
  sub(2, {0x00050A00}, "CVRX");
  sub(5, {100 | 200 << 16, 50 | 25 << 16, 250 | 1 << 16}, "CVRX");
  sub(6, {10 | 20 << 16, 255}, "CVRX");
  sub(7, {50 | 60 << 16, 1 | 2 << 16}, "CVRX");
  sub(8, {static_cast<int32_t>(~(128u << 16)), static_cast<int32_t>(~(16u << 16))}, "CVRX");
  sub(9, {0x00070008}, "CVRG");
  out.clear();
  CVDUMR();
  std::vector<std::string> want = {" CVDUMR  Record       20    Run        5    Event        7",
                                   " Raw event buffer in octal"};
  std::string octal = " ";
  for (int32_t w : buf) {
    char h[32];
    std::snprintf(h, sizeof h, "%7o%7o", static_cast<unsigned>(w) & 0xFFFFu, static_cast<unsigned>(w) >> 16);
    octal += h;
  }
  want.push_back(octal);
  for (const char* l : {" CV Raw data Sector   3", "     Wire     Hit     TDC   Raw Z     ADC",
                        "        2       1     500      20       7", " CV Raw data Sector  39",
                        "     Wire     Hit     TDC   Raw Z     ADC", "        2       1     600      30       9",
                        " *** Z Reference Voltages (volts) ***", "     0.3200    0.0800",
                        "  *** Crate power supply voltages (v),threshold voltages (mv), and temperatures"
                        "        (centigrade) ***",
                        "  Crate     V1        V2        V3        Th1       Th2       T1        T2",
                        "     1      4.00      8.00      2.00      4.00      8.00     20.00     24.00",
                        "     2      1.00     10.00      0.04    102.00      0.00      0.40      0.80",
                        "  *** Chamber currents (nanoamps) ***",
                        "  Sector      1-6       6-12   Sector      1-6",
                        "     1        0.0        4.0     37        2.0",
                        " Trigger Information in CVRG Bank in octal", "      10      7"})
    want.push_back(l);
  EXPECT_EQ(lines(), want);
  // The covariance table: wire, bank position and words 9-14 in 1PE10.2.
  CVHITS();
  const int l = bank(3, 1);
  ASSERT_GT(l, 0);
  const float cov[6] = {1.5e-4f, -2.25f, 0.0f, 12345.0f, -1e-12f, 9.99e-1f};
  for (int k = 0; k < 6; ++k) Q(l + 9 + k) = cov[k];
  out.clear();
  CVDHTS(3, 11);
  const std::vector<std::string> all = lines();
  ASSERT_GE(all.size(), 4u);
  const std::vector<std::string> table(all.end() - 3, all.end());
  EXPECT_EQ(table[0], "       Global xx        xy        yy        xz        yz        zz");
  EXPECT_EQ(table[1], "   2   1  1.50E-04 -2.25E+00  0.00E+00  1.23E+04 -1.00E-12  9.99E-01");
}

}  // namespace

namespace {

class CvMore : public cvtest::CvTest {
 protected:
  void SetUp() override {
    CvTest::SetUp();
    job();
  }
  void hits(const std::vector<int32_t>& buf) {
    xtavo_test::new_event();
    raw(buf);
    int ierr = 0;
    CVBINI(ierr);
    CVHITS();
  }
  int bank(int s, int j, int k = 1) {
    int l = zebra::bank::link(lhs(s), j);
    for (int i = 1; i < k; ++i) l = LQ(l);
    return l;
  }
  void set_group(int g, int type, int npar, const std::vector<float>& v) {
    int32_t old = LQ(CVLINK.I(cvl::LCVCT) - g);
    if (old > 0) MZDROP(ixstor(), old, " ");
    int32_t l = 0;
    MZBOOK(ixcons(), l, CVLINK.I(cvl::LCVCT), -g, "CVCG", 0, 0, static_cast<int>(v.size()) + 2, CVZBIO.I(13), 0);
    IQ(l + 1) = type;
    IQ(l + 2) = npar;
    for (size_t i = 0; i < v.size(); ++i) Q(l + 3 + static_cast<int>(i)) = v[i];
  }
};

// The display's road: CVBINI then the hit process, without CVBAT.
TEST_F(CvMore, DisplayCallsGiveTheHits) {
  std::vector<int32_t> buf;
  cvtest::block(buf, 12, {cvtest::hit_word(6, 1, 800, 30, 9)});
  xtavo_test::new_event();
  raw(buf);
  int ierr = 1;
  CVBINI(ierr);
  ASSERT_EQ(ierr, 0);
  CVHITS();
  const int l = bank(12, 1);
  ASSERT_GT(l, 0);
  float xyz[3], der[6];
  const float dz[2] = {Q(l + 22), Q(l + 18)};
  CVHXYZ(12, 6, -1, dz, xyz, der);
  EXPECT_FLOAT_EQ(xyz[0], Q(l + 6));
  EXPECT_NEAR(std::hypot(xyz[0], xyz[1]), 10.3308 + 5 * 0.5308, 0.3);
}

TEST_F(CvMore, MissingCalibrationStopsTheEvent) {
  int32_t lct = LQ(RCLINK.I(lk::kDAC) - 1);
  MZDROP(ixstor(), lct, " ");
  CVLINK.I(cvl::LCVCT) = 0;
  std::vector<int32_t> buf;
  cvtest::block(buf, 12, {cvtest::hit_word(6, 1, 800, 30, 9)});
  xtavo_test::new_event();
  raw(buf);
  out.clear();
  CVBAT();
  EXPECT_TRUE(printed("CV Calibration structure screwed up"));
  EXPECT_EQ(kill_code(), 2);
}

TEST_F(CvMore, GasDensity) {
  CVFFRD.R(cvf::CVPRESS) = 1;
  CRO.I(cro::header(hword::kRun)) = 5000;
  set_group(13, 1, 1, {0.004f});
  struct Case {
    int p100000, tl, tr;  // pressure x 100000, temperatures x 100
    double factor;
    int run = 5000;  // the slow-control layout of run 4200 on
  };
  const double a = 0.651, p0 = 57.86, t0 = 22.9;
  auto factor = [&](double p, double t) { return ((p / p0) * (t0 + 273.15) / (t + 273.15) - 1) * a + 1; };
  const Case cases[] = {
      {5800000, 2200, 2300, factor(58.0, 22.5)},
      {5686000, 2200, 2300, factor(58.0, 22.5)},  // P at its low limit: the last values
      {5750000, 2400, 2400, factor(57.5, 24.0)},
      {5820000, 2200, 2300, factor(58.2, 22.5), 4200},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.p100000);
    CRO.I(cro::header(hword::kRun)) = c.run;
    std::vector<int32_t> buf;
    cvtest::block(buf, 1, {cvtest::hit_word(2, 1, 800, 30, 9)});
    xtavo_test::new_event();
    raw(buf);
    sub(4, {1, 0, 0, c.p100000, 0, 0, c.tl, c.tr, 0, 0}, "CVRH");
    int ierr = 0;
    CVBINI(ierr);
    CVHITI(ierr);
    const int l = bank(1, 1);
    Q(l + 20) = 100;
    Q(l + 21) = 1;
    CVHVEL(l, 4);
    EXPECT_NEAR(std::fabs(Q(l + 22)), 100 * 0.004 * c.factor, 1e-6);
  }
  EXPECT_TRUE(printed("Density correction applied. Nominal P =  57.86 psi, and T =  22.90 deg. C."));
  EXPECT_EQ(messages("CVHVEL", 4), 1);
}

TEST_F(CvMore, InternalSecondHitCorrection) {
  std::vector<float> p(38, 0.0f);
  p[0] = 0.01f;   // constant drift term
  p[1] = 0.002f;  // linear in the TDC difference / 100
  p[6] = 0.003f;  // previous-ADC term for small ADC
  p[31] = 20;     // N(p32)
  p[32] = 40;
  p[33] = 5;      // ADC 5: H = p23
  p[22] = 0.004f;
  p[36] = 0;
  p[37] = 10;     // linear ADC term for 0 <= ADC <= 10
  p[29] = 0.001f;
  set_group(25, 1, 38, p);
  const double d = 150.0 / 100;
  const double expect = -(0.004 + (0.001 + 0) + 0.003 + (0.01 + 0.002 * d));
  EXPECT_NEAR(CVDR2H(950, 800, 5, 9, 1, 1), expect, 1e-6);
  EXPECT_FLOAT_EQ(CVDR2H(700, 800, 5, 9, 1, 1), 0.0f);
  EXPECT_TRUE(printed(" Negative value of DTDC"));
  set_group(25, 1, 3, {1, 2, 3});
  out.clear();
  CVDR2H(950, 800, 5, 9, 1, 1);
  EXPECT_TRUE(printed(" Number of DR2H parameters is not 38!"));
}

TEST_F(CvMore, CentralTrackSecondHit) {
  std::vector<int32_t> buf;
  cvtest::block(buf, 8, {cvtest::hit_word(4, 2, 800, 30, 9), cvtest::hit_word(4, 2, 1501, 30, 12)});
  hits(buf);
  const int addr = 8 * 10000 + 2 * 100 + 1;
  const float before = Q(bank(8, 2) + 22);
  float xyz[3] = {7, 7, 7};
  int ierr = 0;
  CV2HDR(addr, 0.1f, 1, 0, xyz, ierr);
  EXPECT_EQ(ierr, 1);
  EXPECT_FLOAT_EQ(xyz[0], 7);
  std::vector<float> p(108, 0.0f);
  p[0] = -0.01f;  // F = p(1): c = 0.01 for two tracks
  p[90] = 1000;   // x below p91: the polynomial
  set_group(26, 1, 108, p);
  CV2HDR(addr, 0.1f, 2, 1, xyz, ierr);  // TDC difference 701: silently nothing
  EXPECT_EQ(ierr, 1);
  EXPECT_FLOAT_EQ(Q(bank(8, 2) + 22), before);
  CV2HDR(addr, 0.1f, 2, 0, xyz, ierr);
  EXPECT_EQ(ierr, 0);
  // c = -(F + G + K) with F = -0.01, G = K = 0 enlarges |d| by 0.01.
  EXPECT_NEAR(std::fabs(Q(bank(8, 2) + 22)), std::fabs(before) + 0.01, 1e-6);
  EXPECT_FLOAT_EQ(xyz[0], Q(bank(8, 2) + 6));
}

}  // namespace

namespace {

class CvOptions : public cvtest::CvTest {};

TEST_F(CvOptions, BrokenHitsOptionsStopEveryEvent) {
  job();
  int32_t l1 = LQ(RCLINK.I(lk::kCDCLinks) - 1);
  MZDROP(ixstor(), l1, " ");
  std::vector<int32_t> buf;
  cvtest::block(buf, 12, {cvtest::hit_word(6, 1, 800, 30, 9)});
  for (int ev = 0; ev < 2; ++ev) {
    xtavo_test::new_event();
    raw(buf);
    out.clear();
    CVBAT();
    EXPECT_TRUE(printed("CV constants bank structure screwed up"));
    EXPECT_EQ(kill_code(), 2);
    EXPECT_EQ(lht(), 0);
  }
}

TEST_F(CvOptions, OldStyleT0ToldOnceForRealData) {
  CRO.I(cro::kExperiment) = 5;
  job();
  int32_t l16 = LQ(CVLINK.I(cvl::LCVCT) - 16);
  MZDROP(ixstor(), l16, " ");
  std::vector<int32_t> buf;
  cvtest::block(buf, 12, {cvtest::hit_word(6, 1, 800, 30, 9), cvtest::hit_word(7, 1, 800, 30, 9)});
  xtavo_test::new_event();
  raw(buf);
  out.clear();
  CVBAT();
  EXPECT_EQ(messages("CVHTIM", 4), 1);
  EXPECT_TRUE(printed("Old style t0 calibrations are being used"));
}

TEST_F(CvOptions, MatchingAndRawDumpOptions) {
  card(1, {"MATC", "DUMR"});
  reals(cvf::CVDUMR, {1, 1, 1, 2});
  reals(cvf::CVDUMO, {1});
  job();
  // The matching prints its six values.
  EXPECT_TRUE(printed(" The CV Matching Process"));
  EXPECT_TRUE(printed("     2.0000   12.0000   12.0000    5.0000    1.0000    0.7500"));
  std::vector<int32_t> buf;
  cvtest::block(buf, 12, {cvtest::hit_word(6, 1, 800, 30, 9)});
  xtavo_test::new_event();
  raw(buf);
  CRO.I(cro::kEventsRead) = 1;
  int ierr = 0;
  CVBINI(ierr);
  out.clear();
  CVDUMR();
  // Flag 2: the bank dump only.
  EXPECT_TRUE(printed(" CVDUMR  Record        1"));
  EXPECT_FALSE(printed("Raw event buffer in octal"));
  EXPECT_FALSE(printed(" CV Raw data Sector"));
}

}  // namespace

namespace {

class CvSlowControl : public cvtest::CvTest {};

// The counted-block layout before run 4200: LAM block, voltage block with
// the temperatures, pressure block; readings outside the window are left out.
TEST_F(CvSlowControl, OldLayoutPressureAndTemperature) {
  job();
  CRO.I(cro::header(hword::kRun)) = 4199;
  CRO.I(cro::header(hword::kDate)) = 950101;
  std::vector<int32_t> w(1 + 383 + 4, 0);
  w[0] = 1;
  w[1] = 383;
  const int right[11] = {216, 217, 219, 224, 225, 227, 232, 234, 240, 242, 243};
  for (int j : right) w[static_cast<size_t>(j)] = 2300;  // bank word 1 + j
  w[216] = 3000;                                         // outside the window
  for (int j : {257, 258, 259}) w[static_cast<size_t>(j)] = 2100;
  w[1 + 383] = 4;
  w[1 + 383 + 3] = 5750000;
  xtavo_test::new_event();
  raw({});
  sub(4, w, "CVRH");
  int ierr = 0;
  CVBINI(ierr);
  float p = 0, t = 0;
  ASSERT_TRUE(CVDENS(p, t));
  EXPECT_FLOAT_EQ(p, 57.5f);
  EXPECT_NEAR(t, (21.0 + 23.0) / 2, 1e-5);
  // A voltage block of the wrong length: no reading.
  w[1] = 297;
  xtavo_test::new_event();
  raw({});
  sub(4, w, "CVRH");
  CVBINI(ierr);
  EXPECT_FALSE(CVDENS(p, t));
}

}  // namespace

namespace {

class CvHitSteps : public cvtest::CvTest {};

// The hit steps run in the order of their card; a step not named is skipped.
TEST_F(CvHitSteps, OrderOfTheCard) {
  struct Case {
    std::vector<const char*> card;
    int steps;   // calibration bits of the first bank
    int status;  // its side code after the status step (dead wire)
  };
  const Case cases[] = {
      {{}, 0, -1},                         // default: HITI HSTA HALL; a dead wire is not calibrated
      {{"HITI"}, 0, 2},                    // no status, no calibration
      {{"HITI", "HALL"}, 31, 2},           // calibrated, status never applied
      {{"HALL", "HITI", "HSTA"}, 0, -1},   // calibration before the hits exist
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.card.size());
    CvTest::SetUp();
    for (size_t i = 0; i < c.card.size(); ++i) CVFFRD.I(cvf::CVHITS + static_cast<int>(i)) = fortran::hollerith(c.card[i]);
    job();
    std::vector<int32_t> buf;
    cvtest::block(buf, 19, {cvtest::hit_word(11, 1, 800, 30, 9)});  // sector 19 wire 11 is dead
    xtavo_test::new_event();
    raw(buf);
    int ierr = 0;
    CVBINI(ierr);
    CVHITS();
    const int l = zebra::bank::link(lhs(19), 1);
    ASSERT_GT(l, 0);
    EXPECT_EQ(IQ(l + 4), c.steps);
    EXPECT_EQ(IQ(l + 1), c.status);
  }
}

}  // namespace
