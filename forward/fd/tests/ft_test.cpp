// The FT drift chambers: cards and calibration defaults, the DL300 raw
// data of a side into samples, pulses into hits, hits into candidates and
// segments (the fits against least squares), and the dense-data sub-block
// written and read back.
#include <array>
#include <cmath>
#include <string>
#include <vector>

#include "fortran/hollerith.hpp"
#include "forward/fd/ft.hpp"
#include "forward/fd/tests/fd_fixture.hpp"
#include "testing/ft_banks.hpp"

namespace {

using fd_test::FdTest;
using xtavo_test::FtHit;
using zebra::bank::down;
using zebra::bank::link;
using zebra::bank::live;
using zebra::bank::nd;

// DL300 values of one side: mode, three unread values, pointer pairs, the
// end marker, then each run's n A/B values and n pad values.
struct Dl300 {
  int mode = 1;
  std::vector<int> pointers, data;
  bool marker = true;
  // A run of module m from sample number s (1..256).
  void run(int m, int s, const std::vector<int>& a, const std::vector<int>& b, const std::vector<int>& pad,
           int pad_byte) {
    const int n = static_cast<int>(a.size());
    pointers.push_back(256 * (m - 1) + s - 1);
    pointers.push_back(256 * (m - 1) + s - 1 + n - 1);
    for (int i = 0; i < n; ++i) data.push_back(b[i] << 8 | a[i]);
    for (int i = 0; i < n; ++i) data.push_back(pad_byte == 1 ? (0x3F << 8 | pad[i]) : (pad[i] << 8 | 0x3F));
  }
  std::vector<int32_t> words() const {
    std::vector<int> v = {mode, 0, 0, 0};
    v.insert(v.end(), pointers.begin(), pointers.end());
    if (marker) v.push_back(65535);
    v.insert(v.end(), data.begin(), data.end());
    if (v.size() % 2) v.push_back(0);
    std::vector<int32_t> w;
    for (size_t i = 0; i < v.size(); i += 2)
      w.push_back(static_cast<int32_t>(static_cast<uint32_t>(v[i]) << 16 | static_cast<uint32_t>(v[i + 1] & 0xFFFF)));
    return w;
  }
};

// The module of wire w of chamber c.
int module_of(int c, int w) {
  for (int m = 1; m <= 32; ++m)
    if (ft::chamber_of_module(m) == c && (m - 1) % 4 + 1 == w) return m;
  return 0;
}

class Ft : public FdTest {
 protected:
  void SetUp() override {
    FdTest::SetUp();
    cards_ = FTFFS;
    // The S messages are seen too.
    success_limit_ = RECNTL.I(rec::kLimitS), RECNTL.I(rec::kLimitS) = 999999;
    first_run(1);
    int ok = 0;
    FDBKFD(ok);
    out.clear();
  }
  void TearDown() override {
    FTFFS = cards_;
    RECNTL.I(rec::kLimitS) = success_limit_;
    if (live(FTLINK.I(ftl::kSa))) MZDROP(ixstor(), FTLINK.I(ftl::kSa), " ");
    FTLINK.I(1) = 0;
    FDGSET(0);
    FDGSET(7);
    FdTest::TearDown();
  }
  // The work area of an FT step called alone.
  static void declare() { MZLINT(ixstor(), "/FTLINK/", FTLINK.I(1), FTLINK.I(40), FTLINK.I(40)); }
  // The FT raw bank of side s, with the DL300 words as its dependent.
  static void raw(int s, const std::vector<int32_t>* words) {
    const int side_raw = book_side(s, {});
    FDLINK.I(fdl::kFdra) = down(RCLINK.I(lk::kDA), 14);
    FDLINK.I(fdl::at(fdl::kSideRaw, s)) = side_raw;
    const int r = xtavo_test::book(side_raw, 3, "FDFT", 1, 0);
    FDLINK.I(fdl::at(fdl::kFtRaw, s)) = r;
    if (words) xtavo_test::book_words("DL30", r, 1, *words);
  }
  // The raw steps of side 1 alone, leaving the work banks.
  static void unpack(const Dl300& d) {
    const auto w = d.words();
    raw(1, &w);
    declare();
    FTTMAK();
    FTDATA(1);
  }
  static std::vector<float> samples(int c, int k, int n) {
    int pos = 0;
    FTGDAL(c, k, pos);
    std::vector<float> v;
    for (int i = 1; i <= n && pos; ++i) v.push_back(Q(pos + i));
    return v;
  }
  static int ftpa(int s = 1) { return down(FDLINK.I(fdl::at(fdl::kSide, s)), 3); }
  static int ftht(int c, int s = 1) { return down(down(ftpa(s), 1), c); }
  // Word k of hit h of wire w of chamber c.
  static float hit(int c, int w, int h, int k) { return Q(link(ftht(c), w) + 12 * (h - 1) + k); }
  // A message line as REPORT prints it for the event in hand.
  static std::string report(const std::string& routine, int code, char sev, const std::string& text) {
    char head[64];
    std::snprintf(head, sizeof head, " %-6s-%4d- %c%5d/%5d/%6d  ", routine.c_str(), code, sev, CRO.I(cro::kExperiment),
                  CRO.I(cro::kRun), CRO.I(cro::kEvent));
    return head + text;
  }
  bool line(const std::string& routine, int code, char sev, const std::string& text) const {
    return printed(report(routine, code, sev, text));
  }

 private:
  fortran::Common<28> cards_;
  int success_limit_ = 0;
};

TEST_F(Ft, CardsAndCalibrationDefaults) {
  EXPECT_EQ(FTFFS.I(ftf::kPadStart), 2);
  EXPECT_EQ(FTFFS.I(ftf::kPadCount), 4);
  EXPECT_FLOAT_EQ(FTFFS.R(ftf::kVarMax), 0.012f);
  EXPECT_FLOAT_EQ(FTFFS.R(ftf::kWeights + 4), 0.5f);
  EXPECT_EQ(fortran::hollerith_text(FTFFS.I(ftf::kMethod)), "DIF2");
  // Every card's default.
  const int ints[][2] = {{1, 4}, {2, 2}, {3, 4}, {4, 3}, {5, 4}, {7, 0}, {17, 0}, {22, 0}};
  for (const auto& [w, v] : ints) EXPECT_EQ(FTFFS.I(w), v) << w;
  const std::pair<int, float> reals[] = {{8, 5.0f},  {9, 0.012f}, {10, 0.6f},   {11, 0.1f},  {12, 2.0f},
                                         {13, 1.5f}, {14, 1.0f},  {15, 0.7f},   {16, 0.5f},  {18, 200.0f},
                                         {19, 50.0f}, {20, 256.0f}, {21, 30.0f}};
  for (const auto& [w, v] : reals) EXPECT_FLOAT_EQ(FTFFS.R(w), v) << w;
  for (int w = 23; w <= 27; ++w) EXPECT_EQ(fortran::hollerith_text(FTFFS.I(w)), "    ") << w;
  FTMONI();
  EXPECT_TRUE(line("FTMONI", 99, 'I', "Dummy routine called")) << out;
  // Sides 0 and 3 build both sides.
  for (int side : {0, 3}) {
    for (int s = 1; s <= 2; ++s) FDLINC.I(29 + s) = FDLINC.I(35 + s) = 0;
    out.clear();
    FTCADF(side);
    EXPECT_TRUE(line("FTCADF", 1, 'S', "Created FT calibration structure.")) << out;
    for (int s = 1; s <= 2; ++s) {
      const int pe = FDLINC.I(29 + s), vd = FDLINC.I(35 + s);
      ASSERT_TRUE(live(pe) && live(vd)) << side;
      EXPECT_EQ(nd(pe), 192);
      EXPECT_FLOAT_EQ(Q(pe + 12 * 4 + 8), 6.0f);
      EXPECT_FLOAT_EQ(Q(pe + 12 * 4 + 9), 32.0f);
      EXPECT_FLOAT_EQ(Q(pe + 96 + 1), 1.5f);
      EXPECT_FLOAT_EQ(Q(pe + 96 + 12), 2.5f);
      EXPECT_FLOAT_EQ(Q(vd + 16), 5.0f);
      EXPECT_FLOAT_EQ(Q(FDLINC.I(39 + s) + 32), 50.0f);
    }
  }
}

TEST_F(Ft, SharedRoutinesChecks) {
  struct Case {
    bool work;
    int chamber, channel;
    const char* text;
    int code;
  };
  const Case cases[] = {{true, 0, 1, "Invalid chamber number     0", 1},
                        {true, 1, 13, "Invalid channel number    13", 2},
                        {false, 1, 1, "FTSA bank not found", 3},
                        {true, 1, 1, "", 4}};
  declare();
  for (const Case& c : cases) {
    out.clear();
    if (c.work && !live(FTLINK.I(ftl::kSa))) FTTMAK();
    if (!c.work && live(FTLINK.I(ftl::kSa))) MZDROP(ixstor(), FTLINK.I(ftl::kSa), " ");
    int hp = -1, da = -1;
    FTGHPL(c.chamber, c.channel, hp);
    FTGDAL(c.chamber, c.channel, da);
    EXPECT_EQ(hp, 0);
    EXPECT_EQ(da, 0);
    if (c.code == 4) {
      EXPECT_TRUE(line("FTGHPL", 4, 'E', "FTHF bank not found")) << out;
      EXPECT_TRUE(line("FTGDAL", 4, 'E', "FTDL bank not found")) << out;
    } else {
      EXPECT_TRUE(line("FTGHPL", c.code, 'E', c.text)) << out;
      EXPECT_TRUE(line("FTGDAL", c.code, 'E', c.text)) << out;
    }
  }
  // A bank large enough is left alone; a short one grows by the steps.
  int32_t& l = FTLINK.I(ftl::kSa);
  out.clear();
  FTZSPA(l, 10, 10, 5, 40, " ");
  EXPECT_EQ(out, "");
  FTZSPA(l, 12, 11, 5, 40, " ");
  EXPECT_EQ(zebra::bank::nl(l), 15);
  EXPECT_EQ(nd(l), 50);
  EXPECT_TRUE(line("FTZSPA", 1, 'S', "Pushed bank FTSA by   5 links, and    40 data words")) << out;
}

TEST_F(Ft, ThreeSampleRun) {
  Dl300 d;
  d.run(module_of(1, 2), 10, {1, 2, 3}, {4, 5, 6}, {7, 8, 9}, 1);
  unpack(d);
  EXPECT_EQ(IQ(down(FTLINK.I(ftl::kSa), 2) + 1), 9);
  const int dc = down(down(FTLINK.I(ftl::kSa), 1), 1);
  ASSERT_TRUE(live(dc)) << out;
  EXPECT_EQ(nd(dc), 10);
  EXPECT_FLOAT_EQ(Q(dc + 10), -999.0f);
  EXPECT_EQ(samples(1, 3, 3), (std::vector<float>{1, 2, 3}));
  EXPECT_EQ(samples(1, 4, 3), (std::vector<float>{4, 5, 6}));
  EXPECT_EQ(samples(1, 10, 3), (std::vector<float>{7, 8, 9}));
  int hp = 0;
  FTGHPL(1, 10, hp);
  ASSERT_NE(hp, 0);
  EXPECT_EQ(IQ(hp + 1), 1);
  EXPECT_EQ(IQ(hp + 2), 10);
  EXPECT_EQ(IQ(hp + 3), 12);
  EXPECT_FALSE(live(down(FTLINK.I(ftl::kSa), 10))) << "FD00 dropped";
  // Relinearised, then the pedestals off (6 on the wires, 32 on the pads).
  FTRELN(1);
  FTSUBP(1);
  const float x = 1.5f / (1.0f - 0.75f * 1.5f / 64.0f);
  EXPECT_FLOAT_EQ(samples(1, 3, 1)[0], x - 6.0f);
  EXPECT_FLOAT_EQ(samples(1, 10, 1)[0], 7.0f - 32.0f);
  float zero = 0.0f;
  FTRLDL(&zero, 1, 0.75f);
  EXPECT_FLOAT_EQ(zero, 0.5f / (1.0f - 0.75f * 0.5f / 64.0f));
}

TEST_F(Ft, SampleWarnings) {
  Dl300 d;
  d.run(module_of(2, 1), 1, {64, 2}, {3, 4}, {5, 6}, 2);
  // A run whose end comes before its start.
  d.pointers.push_back(256 * (module_of(2, 3) - 1) + 20);
  d.pointers.push_back(256 * (module_of(2, 3) - 1) + 18);
  unpack(d);
  EXPECT_TRUE(line("FTUPBY", 1, 'W', "Byte value           64 too high")) << out;
  EXPECT_TRUE(line("FTUPDA", 1, 'W', "Zero length hit - wire 3")) << out;
  EXPECT_EQ(samples(2, 1, 2), (std::vector<float>{63, 2}));
  EXPECT_EQ(samples(2, 9, 2), (std::vector<float>{5, 6})) << "pad from the high byte";
}

TEST_F(Ft, PointerFailuresDropTheWorkBanks) {
  struct Case {
    const char* name;
    Dl300 d;
    bool dl300;
    std::vector<std::array<std::string, 3>> lines;  // routine, code and severity, text
  };
  Dl300 ok;
  ok.run(1, 1, {1}, {1}, {1}, 1);
  auto with = [&](auto f) {
    Dl300 d = ok;
    f(d);
    return d;
  };
  const std::string pointers = "Could not unpack hit pointers: dropping work banks";
  const Case cases[] = {
      {"no DL300", ok, false,
       {{"FTBLOW", "1E", "No input bank"}, {"FTUPHP", "2E", "No DL300 bank to unpack"}, {"FTDATA", "1I", pointers}}},
      {"no end marker", with([](Dl300& d) { d.marker = false; }), true,
       {{"FTUPHP", "3E", "Cannot find end marker"}, {"FTDATA", "1I", pointers}}},
      {"odd", with([](Dl300& d) { d.pointers.push_back(5); }), true,
       {{"FTUPH1", "1E", "Odd number of hit pointers found"}}},
      {"two modules", with([](Dl300& d) { d.pointers.push_back(0), d.pointers.push_back(256); }), true,
       {{"FTUPH1", "2E", "Start and End pointers not in same module"}}},
      {"4 8 4", with([](Dl300& d) { d.pointers = {0, 0, 1024, 1024, 256, 256}; }), true,
       {{"FTUPH1", "3E", "Data for chamber 4 out of sequence"}, {"FTDATA", "1I", pointers}}},
      {"module 33", with([](Dl300& d) { d.pointers.push_back(8192), d.pointers.push_back(8193); }), true,
       {{"FTUPH1", "4E", "Hit pointer of module     33 outside the read-out"}}},
      {"mode 7", with([](Dl300& d) { d.mode = 7; }), true,
       {{"FTUPHP", "4E", "Unknown readout mode            7"}}},
      {"samples missing", with([](Dl300& d) { d.data.clear(); }), true,
       {{"FTUPDA", "4E", "DL300 samples do not fit their hit pointers"},
        {"FTDATA", "2I", "Could not unpack DL300 data: dropping work banks"}}},
  };
  for (const Case& c : cases) {
    xtavo_test::new_event();
    int okb = 0;
    FDBKFD(okb);
    out.clear();
    const auto w = c.d.words();
    raw(1, c.dl300 ? &w : nullptr);
    declare();
    FTTMAK();
    FTDATA(1);
    for (const auto& l : c.lines) EXPECT_TRUE(line(l[0], l[1][0] - '0', l[1][1], l[2])) << c.name << "\n" << out;
    for (int j : {1, 2})
      for (int ch = 1; ch <= 8; ++ch) EXPECT_EQ(down(down(FTLINK.I(ftl::kSa), j), ch), 0) << c.name;
    MZDROP(ixstor(), FTLINK.I(ftl::kSa), " ");
  }
}

TEST_F(Ft, FullModulesAndARepeatedWire) {
  // Without zero suppression every module's 256 samples follow in order.
  Dl300 full;
  full.mode = 0;
  for (int m = 1; m <= 32; ++m) {
    for (int i = 0; i < 256; ++i) full.data.push_back(m % 64);
    for (int i = 0; i < 256; ++i) full.data.push_back((i % 64) << 8 | (i % 64));
  }
  unpack(full);
  EXPECT_TRUE(line("FTUPHP", 1, 'W', "DL300 data has no zero suppression")) << out;
  const int m = module_of(6, 3);
  EXPECT_EQ(samples(6, 5, 2), (std::vector<float>{float(m % 64), float(m % 64)}));
  EXPECT_EQ(samples(6, 11, 3), (std::vector<float>{0, 1, 2}));
  EXPECT_EQ(nd(down(down(FTLINK.I(ftl::kSa), 1), 6)), 3073);
  MZDROP(ixstor(), FTLINK.I(ftl::kSa), " ");

  // Wire 2, wire 3, wire 2 again: the wire's later run is the one it has.
  Dl300 d;
  d.run(module_of(1, 2), 1, {1, 1}, {1, 1}, {1, 1}, 1);
  d.run(module_of(1, 3), 1, {2, 2}, {2, 2}, {2, 2}, 1);
  d.run(module_of(1, 2), 40, {3, 3, 3}, {3, 3, 3}, {3, 3, 3}, 1);
  out.clear();
  unpack(d);
  EXPECT_EQ(IQ(down(FTLINK.I(ftl::kSa), 2) + 1), 21);
  EXPECT_EQ(samples(1, 3, 3), (std::vector<float>{3, 3, 3}));
  EXPECT_EQ(samples(1, 5, 2), (std::vector<float>{2, 2}));
  int hp = 0;
  FTGHPL(1, 3, hp);
  EXPECT_EQ(IQ(hp + 1), 1);
  EXPECT_EQ(IQ(hp + 2), 40);
}

TEST_F(Ft, PulseFinder) {
  struct Case {
    const char* name;
    const char* method;
    std::vector<float> x;
    int f, l;
  };
  std::vector<float> ramp(20, 0.0f);
  for (int i = 5; i <= 20; ++i) ramp[i - 1] = 10.0f * (i - 4);
  const Case cases[] = {
      {"a single step", "DIFF", {0, 0, 0, 50, 50, 50, 50, 50}, 0, 0},
      {"rising to the end", "DIF2", ramp, 4, 20},
      {"rising to the end by steps", "DIFF", ramp, 4, 20},
      {"a pulse", "DIFF", {0, 0, 10, 30, 40, 42, 41, 40}, 2, 6},
  };
  for (const Case& c : cases) {
    FTFFS.I(ftf::kMethod) = fortran::hollerith(c.method);
    int f = -1, l = -1, ipk = 0;
    float t = 0, q = 0, xmax = 0;
    FTFHIT(c.x.data(), static_cast<int>(c.x.size()), f, l, t, q, ipk, xmax);
    EXPECT_EQ(f, c.f) << c.name;
    if (c.f) {
      EXPECT_EQ(l, c.l) << c.name;
    }
  }
  // A pulse's time: the weighted mean of the steepest differences.
  FTFFS.I(ftf::kMethod) = fortran::hollerith("DIFF");
  const std::vector<float> x = {0, 0, 10, 30, 40, 42, 41, 40};
  int f = 0, l = 0, ipk = 0;
  float t = 0, q = 0, xmax = 0;
  FTFHIT(x.data(), 8, f, l, t, q, ipk, xmax);
  // D = 0 10 20 10 2: steepest k = 3, then D(4) = 10 and D(5) = 2.
  const float w3 = 1.0f * 20, w4 = 0.7f * 10, w5 = 0.5f * 2;
  EXPECT_FLOAT_EQ(t, 20 * (3 * w3 + 4 * w4 + 5 * w5) / (w3 + w4 + w5));
  EXPECT_FLOAT_EQ(q, 10 + 30 + 40);
  EXPECT_EQ(ipk, 5) << "the peak looked for up to the end index less one";
  EXPECT_FLOAT_EQ(xmax, 40);
  FTFFS.I(ftf::kMethod) = fortran::hollerith("ABCD");
  out.clear();
  FTFHIT(x.data(), 8, f, l, t, q, ipk, xmax);
  EXPECT_EQ(f, 0);
  EXPECT_TRUE(line("FTFHIT", 2, 'E', "Unknown hit-finding method - ABCD")) << out;
}

TEST_F(Ft, PadSum) {
  const int l = xtavo_test::book(RCLINK.I(lk::kFO), 2, "PADS", 0, 8, {.iod = 3});
  const float v[8] = {0, 0, 55, 10, -50, 3, 0, -999};
  for (int i = 0; i < 8; ++i) Q(l + 1 + i) = v[i];
  float sum = 0, peak = 0;
  int offset = 0;
  FTPADP(l, 7, 1, sum, peak, offset);
  EXPECT_FLOAT_EQ(sum, 40 + 10 - 40 + 3);
  EXPECT_FLOAT_EQ(peak, 40);
  EXPECT_EQ(offset, 2);
  EXPECT_TRUE(line("FTPADP", 3, 'W', "Pad value  0.5500E+02 too high")) << out;
  EXPECT_TRUE(line("FTPADP", 2, 'W', "Pad value -0.5000E+02 too low")) << out;
  out.clear();
  FTPADP(l, 7, 4, sum, peak, offset);
  EXPECT_FLOAT_EQ(sum, 3);
  EXPECT_TRUE(line("FTPADP", 1, 'W', "End of pad data during charge sum")) << out;
  FTPADP(0, 7, 4, sum, peak, offset);
  EXPECT_TRUE(line("FTPADP", 5, 'W', "Link to pad data = 0")) << out;
  // Either side of the limits: 41 is cut to 40, 39 kept.
  const float near[8] = {0, 0, 41, 39, -39, -41, 0, -999};
  for (int i = 0; i < 8; ++i) Q(l + 1 + i) = near[i];
  out.clear();
  FTPADP(l, 7, 1, sum, peak, offset);
  EXPECT_FLOAT_EQ(sum, 40 + 39 - 39 - 40);
  EXPECT_FLOAT_EQ(peak, 40);
  EXPECT_TRUE(line("FTPADP", 3, 'W', "Pad value  0.4100E+02 too high")) << out;
  EXPECT_TRUE(line("FTPADP", 2, 'W', "Pad value -0.4100E+02 too low")) << out;
  EXPECT_EQ(count_lines("Pad value"), 2) << out;
}

// Pulses of A and B on wire 1 of chamber 5 through the whole side: a
// shift of B against A in samples, the A-B window, the hits found.
TEST_F(Ft, SignalsPairedWithinTheirWindow) {
  struct Case {
    int shift;
    float window;
    int hits;
  };
  const Case cases[] = {{3, 50, 2}, {1, 50, 1}, {1, 10, 2}, {0, 50, 1}};
  auto pulse = [](int at) {
    std::vector<int> v(16, 0);
    for (int i = at; i < 16; ++i) v[i] = std::min(60, 15 * (i - at + 1));
    return v;
  };
  for (const Case& c : cases) {
    xtavo_test::new_event();
    int ok = 0;
    FDBKFD(ok);
    FTFFS.R(ftf::kAbMax) = c.window;
    Dl300 d;
    std::vector<int> pad(16, 40);
    d.run(module_of(5, 1), 30, pulse(4), pulse(4 + c.shift), pad, 1);
    const auto w = d.words();
    raw(1, &w);
    FTBAT(1);
    ASSERT_TRUE(live(ftht(5))) << c.shift << out;
    EXPECT_EQ(IQ(down(ftpa(), 1) + 5), c.hits) << c.shift;
    EXPECT_EQ(IQ(ftht(5) + 1), c.hits);
    const float ta = hit(5, 1, 1, 1);
    if (c.hits == 2) {
      EXPECT_EQ(hit(5, 1, 1, 5), 0.0f) << "A alone";
      EXPECT_EQ(hit(5, 1, 2, 1), 0.0f) << "then B alone";
      EXPECT_FLOAT_EQ(hit(5, 1, 2, 5) - ta, 20.0f * c.shift);
      EXPECT_FLOAT_EQ(hit(5, 1, 2, 9), hit(5, 1, 2, 5));
    } else {
      const float tb = hit(5, 1, 1, 5);
      EXPECT_FLOAT_EQ(tb - ta, 20.0f * c.shift);
      EXPECT_FLOAT_EQ(hit(5, 1, 1, 9), (ta + tb) / 2);
      const int ea = IQ(link(ftht(5), 1) + 4), eb = IQ(link(ftht(5), 1) + 8);
      EXPECT_EQ(IQ(link(ftht(5), 1) + 12), (ea + eb) / 2 + FTFFS.I(ftf::kPadStart));
      EXPECT_FLOAT_EQ(hit(5, 1, 1, 10), 4 * 8.0f) << "four pad samples of 40 less the pedestal";
    }
    // The steps are done once an event.
    EXPECT_EQ(IQ(ftpa() + 6), 13);
    int32_t l = ftht(5);
    MZDROP(ixstor(), l, " ");
    FTBAT(1);
    EXPECT_FALSE(live(ftht(5)));
  }
}

// An unknown difference method: one message a search (A and B of the
// run), no hits.
TEST_F(Ft, UnknownMethodFindsNothing) {
  FTFFS.I(ftf::kMethod) = fortran::hollerith("ABCD");
  Dl300 d;
  std::vector<int> pulse(12, 0);
  for (int i = 4; i < 12; ++i) pulse[i] = 50;
  d.run(module_of(1, 1), 1, pulse, pulse, std::vector<int>(12, 32), 1);
  const auto w = d.words();
  raw(1, &w);
  FTBAT(1);
  EXPECT_FALSE(live(ftht(1)));
  EXPECT_EQ(count_lines("Unknown hit-finding method - ABCD"), 2) << out;
}

TEST_F(Ft, FlatRunsGiveNoHits) {
  Dl300 d;
  d.run(module_of(3, 2), 1, std::vector<int>(10, 9), std::vector<int>(10, 9), std::vector<int>(10, 33), 2);
  const auto w = d.words();
  raw(1, &w);
  FTBAT(1);
  EXPECT_FALSE(live(ftht(3)));
  EXPECT_EQ(IQ(down(ftpa(), 1) + 3), 0);
  EXPECT_FALSE(live(FTLINK.I(ftl::kSa))) << "work banks dropped";
}

// Hits of chamber c with the given times per wire (no time: no hit).
std::vector<std::vector<FtHit>> hits_at(const std::vector<std::vector<float>>& times) {
  std::vector<std::vector<FtHit>> wires;
  for (const auto& t : times) {
    wires.emplace_back();
    for (float x : t) {
      FtHit h{};
      h[0] = h[8] = x;
      wires.back().push_back(h);
    }
  }
  return wires;
}

TEST_F(Ft, Candidates) {
  struct Case {
    const char* name;
    std::vector<std::vector<float>> times;
    std::vector<std::array<int, 4>> candidates;
  };
  const Case cases[] = {
      {"100 150 280", {{100}, {150}, {280}, {}}, {{1, 1, 1, 0}}},
      {"100 350 400", {{100}, {350}, {400}, {}}, {}},
      {"two tracks", {{100, 900}, {150, 950}, {200, 1000}, {250, 1050}}, {{1, 1, 1, 1}, {2, 2, 2, 2}}},
      {"two wires", {{100}, {}, {120}, {}}, {}},
  };
  for (const Case& c : cases) {
    xtavo_test::new_event();
    int ok = 0;
    FDBKFD(ok);
    const int sb = FDLINK.I(fdl::at(fdl::kSide, 1));
    xtavo_test::ft_chamber(sb, 2, hits_at(c.times));
    FDLINK.I(fdl::at(fdl::kFt, 1)) = ftpa();
    declare();
    FTCAND(1);
    const int tc = down(ftpa(), 3);
    EXPECT_EQ(IQ(tc + 2), static_cast<int>(c.candidates.size())) << c.name;
    const int hl = down(tc, 2);
    EXPECT_EQ(live(hl), !c.candidates.empty()) << c.name;
    for (size_t j = 0; j < c.candidates.size() && live(hl); ++j)
      for (int w = 0; w < 4; ++w) EXPECT_EQ(IQ(hl + 4 * static_cast<int>(j) + w + 1), c.candidates[j][w]) << c.name;
  }
}

// The least-squares line through the flagged points, from the residuals.
struct Line {
  double slope, intercept, var, eslope, eintercept;
};
Line least_squares(const float* z, const float* x, const int* flags) {
  double n = 0, mz = 0, mx = 0;
  for (int i = 0; i < 4; ++i)
    if (flags[i] > 0) n += 1, mz += z[i], mx += x[i];
  mz /= n, mx /= n;
  double szz = 0, szx = 0;
  for (int i = 0; i < 4; ++i)
    if (flags[i] > 0) szz += (z[i] - mz) * (z[i] - mz), szx += (z[i] - mz) * (x[i] - mx);
  Line l{};
  l.slope = szx / szz, l.intercept = mx - l.slope * mz;
  double r2 = 0;
  for (int i = 0; i < 4; ++i)
    if (flags[i] > 0) r2 += std::pow(x[i] - l.intercept - l.slope * z[i], 2);
  l.var = r2 / (n - 2);
  l.eslope = std::sqrt(l.var / szz), l.eintercept = std::sqrt(l.var * (1 / n + mz * mz / szz));
  return l;
}

TEST_F(Ft, LineFitsAgainstLeastSquares) {
  struct Case {
    std::array<float, 4> x;
    std::array<int, 4> flags;
  };
  const Case cases[] = {{{0.3f, 0.5f, 0.4f, 0.9f}, {1, 1, 1, 1}},
                        {{0.3f, -0.5f, 0.4f, 0.9f}, {1, 0, 1, 1}},
                        {{-1.0f, 0.2f, 0.25f, 2.0f}, {1, 1, 0, 1}}};
  for (const Case& c : cases) {
    float b, a, v, eb, ea;
    int dof;
    FTFITL(4, ft::kWireZ, c.x.data(), c.flags.data(), b, a, dof, v, eb, ea);
    const Line l = least_squares(ft::kWireZ, c.x.data(), c.flags.data());
    EXPECT_NEAR(b, l.slope, 1e-5);
    EXPECT_NEAR(a, l.intercept, 1e-5);
    EXPECT_NEAR(v, l.var, 1e-5);
    EXPECT_NEAR(eb, l.eslope, 1e-5);
    EXPECT_NEAR(ea, l.eintercept, 1e-5);
    EXPECT_EQ(dof, (c.flags[0] + c.flags[1] + c.flags[2] + c.flags[3]) - 2);
  }
  // Two points: no fit.
  const float x[4] = {1, 2, 3, 4};
  const int two[4] = {1, 0, 0, 1};
  float b, a, v, eb, ea;
  int dof;
  FTFITL(4, ft::kWireZ, x, two, b, a, dof, v, eb, ea);
  EXPECT_EQ(v, 999.0f);
  EXPECT_EQ(eb, 999.0f);
  EXPECT_EQ(dof, 0);
}

TEST_F(Ft, Segments) {
  // Drift distances on the line 0.2 z + 0.5 under the first hypothesis
  // (velocity 5, no time offset): times 1000 D / 5.
  std::array<float, 4> t;
  for (int w = 0; w < 4; ++w) t[w] = 1000.0f * (0.2f * ft::kWireZ[w] + 0.5f - ft::kStagger[w]) / 5.0f;
  struct Case {
    const char* name;
    std::vector<std::vector<float>> times;
    int segments, pattern;
  };
  const Case cases[] = {
      {"on the line", {{t[0]}, {t[1]}, {t[2]}, {t[3]}}, 1, 15},
      {"wires 1 2 4", {{t[0]}, {t[1]}, {}, {t[3]}}, 1, 11},
      {"two positive times", {{0}, {t[1]}, {t[2]}, {}}, 0, 0},
  };
  for (const Case& c : cases) {
    xtavo_test::new_event();
    int ok = 0;
    FDBKFD(ok);
    xtavo_test::ft_chamber(FDLINK.I(fdl::at(fdl::kSide, 1)), 7, hits_at(c.times));
    FDLINK.I(fdl::at(fdl::kFt, 1)) = ftpa();
    declare();
    FTCAND(1);
    FTTSEG(1);
    const int ts = down(ftpa(), 4);
    ASSERT_TRUE(live(ts)) << c.name;
    EXPECT_EQ(IQ(ts + 7), c.segments) << c.name;
    const int tf = down(ts, 7);
    EXPECT_EQ(live(tf), c.segments > 0) << c.name;
    if (!live(tf)) continue;
    EXPECT_EQ(nd(tf), 8);
    EXPECT_EQ(zebra::bank::nl(tf), 1);
    EXPECT_NEAR(Q(tf + 1), 0.2f, 1e-4) << c.name;
    EXPECT_NEAR(Q(tf + 2), 0.5f, 1e-4) << c.name;
    EXPECT_LT(Q(tf + 3), 1e-6f);
    EXPECT_NEAR(Q(tf + 4), -1.0f, 1e-3) << "the first hypothesis";
    EXPECT_EQ(IQ(tf + 8), c.pattern) << c.name;
    EXPECT_EQ(IQ(tf + 7), c.pattern == 15 ? 2 : 1);
    EXPECT_EQ(LQ(tf - 1), down(down(ftpa(), 3), 7)) << "the segment's candidate";
  }
}

// The FT sub-block written for side 1 at offset 0 of a scratch FDD bank.
class FtDense : public Ft {
 protected:
  void SetUp() override {
    Ft::SetUp();
    FDLINK.I(fdl::kFdd) = xtavo_test::book(RCLINK.I(lk::kFO), 2, "FDD ", 0, 300);
    FDDSTA = 0;
  }
  std::vector<int32_t> pack(int side, int& present) {
    FDLINK.I(fdl::at(fdl::kFt, side)) = ftpa(side);
    int pos = 0;
    FTPACK(side, pos, 100, present);
    const int l = FDLINK.I(fdl::kFdd);
    return std::vector<int32_t>(&IQ(l + 1), &IQ(l + 1) + pos);
  }
  // FDD of one side block per side: [length, version << 16 | flags, FT
  // sub-block].
  static void dense(int version, const std::vector<int32_t>& right, const std::vector<int32_t>& left) {
    std::vector<int32_t> w;
    for (const auto* b : {&right, &left}) {
      const int n = static_cast<int>(b->size());
      w.push_back(n + 3);
      w.push_back(version << 16 | 8);
      w.push_back(0x80000 | (n + 1));
      w.insert(w.end(), b->begin(), b->end());
    }
    while (w.size() < 16) w.push_back(0);
    FDLINK.I(fdl::kFdd) = xtavo_test::book_words("FDD ", RCLINK.I(lk::kFO), 2, w);
    FDDVER = version;
  }
};

TEST_F(FtDense, RecordWords) {
  FtHit h{};
  h[0] = 1000.0f, h[1] = 25.4f, h[8] = 1000.0f, h[9] = -7.6f;
  xtavo_test::ft_chamber(FDLINK.I(fdl::at(fdl::kSide, 1)), 3, {{}, {h}});
  int present = 0;
  const auto w = pack(1, present);
  EXPECT_EQ(present, 1);
  const int32_t a = 25 * 524288 + 800 * 128 + 37;
  EXPECT_EQ(w, (std::vector<int32_t>{4, a, 38, static_cast<int32_t>(0x80000000u | (8 * 524288 + 800 * 128 + 39))}));
  // Time codes and charge magnitudes are held to 12 bits; values beyond
  // 2^29 are not rounded.
  EXPECT_EQ(ft::pack_record(1, 5118.0f, 4094.6f), 4095 * 524288 + 4094 * 128 + 1);
  EXPECT_EQ(ft::pack_record(2, 5119.0f, 4096.0f), 4095 * 524288 + 4095 * 128 + 2);
  EXPECT_EQ(ft::pack_record(3, -10.0f, -5000.0f), static_cast<int32_t>(0x80000000u | (4095u * 524288u + 3u)));
  EXPECT_EQ(ft::pack_record(3, 1e30f, -1e30f), static_cast<int32_t>(0x80000000u | (4095u * 524288u + 4095u * 128u + 3u)));
  EXPECT_EQ(ft::pack_record(3, -1e30f, 1e30f), 4095 * 524288 + 3);
  // Read back: times over 0.8, charges whole, peaks and positions 0.
  dense(5, {w.begin() + 1, w.end()}, {});
  int32_t l = ftht(3);
  MZDROP(ixstor(), l, " ");
  declare();
  FTLINK.I(ftl::kHh) = 0;
  int status = 0;
  FTUNPK(1, status, 1);
  EXPECT_EQ(status, 1);
  ASSERT_TRUE(live(ftht(3))) << out;
  EXPECT_EQ(IQ(down(ftpa(), 1) + 3), 1);
  EXPECT_EQ(IQ(ftht(3) + 2), 1);
  EXPECT_EQ(nd(ftht(3)), 16);
  EXPECT_FLOAT_EQ(hit(3, 2, 1, 1), 1000.0f);
  EXPECT_FLOAT_EQ(hit(3, 2, 1, 2), 25.0f);
  EXPECT_FLOAT_EQ(hit(3, 2, 1, 5), 0.0f);
  EXPECT_FLOAT_EQ(hit(3, 2, 1, 10), -8.0f);
  // Version 3: a negative charge negates the whole word.
  dense(3, {-a}, {});
  FTUNPK(1, status, 1);
  EXPECT_FLOAT_EQ(hit(3, 2, 1, 1), 1000.0f);
  EXPECT_FLOAT_EQ(hit(3, 2, 1, 2), -25.0f);
  // Side 2 of runs 3395-3613 exchanges chambers 1 and 2, 5 and 6.
  FDLINK.I(fdl::at(fdl::kFt, 2)) = xtavo_test::ft_top(FDLINK.I(fdl::at(fdl::kSide, 2)));
  const struct {
    int run;
    bool swapped;
  } runs[] = {{3394, false}, {3395, true}, {3400, true}, {3613, true}, {3614, false}};
  for (const auto& [run, swapped] : runs) {
    CRO.I(cro::kRun) = run;
    FTLINK.I(ftl::kHh) = 0;
    dense(5, {}, {17 | 800 << 7, 16 * 5 + 1});
    FTUNPK(2, status, 1);
    EXPECT_EQ(live(ftht(1, 2)), swapped) << run;
    EXPECT_EQ(live(ftht(2, 2)), !swapped) << run;
    EXPECT_EQ(live(ftht(5, 2)), swapped) << run;
    EXPECT_EQ(live(ftht(6, 2)), !swapped) << run;
    EXPECT_EQ(IQ(down(ftpa(2), 1) + (swapped ? 1 : 2)), 1) << run;
  }
}

// Records of wire 1, wire 2, then wire 1 again: the rebuilding stops at
// the third with its message, the hits before it counted and cut.
TEST_F(FtDense, WireRecordsNotAdjacent) {
  const int32_t t = 800 << 7;
  dense(5, {1 | t, 3 | t, 5 | t, 1 | t, 2 | t}, {});
  declare();
  FDLINK.I(fdl::at(fdl::kFt, 1)) = xtavo_test::ft_top(FDLINK.I(fdl::at(fdl::kSide, 1)));
  FTLINK.I(ftl::kHh) = 0;
  int status = 0;
  FTUNPK(1, status, 1);
  EXPECT_EQ(status, 1);
  EXPECT_TRUE(line("FTUNPK", 2, 'E', "hits on FT wire not adjacent in FDDD")) << out;
  ASSERT_TRUE(live(ftht(1)));
  EXPECT_EQ(IQ(down(ftpa(), 1) + 1), 2);
  EXPECT_EQ(IQ(ftht(1) + 1), 1);
  EXPECT_EQ(IQ(ftht(1) + 2), 1);
  EXPECT_EQ(nd(ftht(1)), 4 + 24);
  EXPECT_FLOAT_EQ(hit(1, 1, 1, 9), 1000.0f);
}

TEST_F(FtDense, TruncatedAndAbsent) {
  std::vector<FtHit> many(34, FtHit{});
  xtavo_test::ft_chamber(FDLINK.I(fdl::at(fdl::kSide, 1)), 6, {many});
  int present = 0;
  const auto w = pack(1, present);
  EXPECT_EQ(w.size(), 100u);
  EXPECT_EQ(w[0], 100);
  EXPECT_TRUE(line("FTPACK", 5, 'W', "FT truncated in FD DD; chamber,side: 6 1")) << out;
  EXPECT_EQ(FDDSTA & 0x200, 0x200);
  // A side without FTPA: no words, the status bit, the message once.
  FDDSTA = 0;
  out.clear();
  int pos = 0;
  FDLINK.I(fdl::at(fdl::kFt, 2)) = 0;
  FTPACK(2, pos, 100, present);
  FTPACK(2, pos, 100, present);
  EXPECT_EQ(pos, 0);
  EXPECT_EQ(present, 0);
  EXPECT_EQ(FDDSTA, 0x100);
  EXPECT_EQ(out, report("FTPACK", 2, 'W', "No FT raw data; can't pack FT DD") + "\n");
  pack(1, present);
  EXPECT_TRUE(line("FTPACK", 2, 'I', "FT raw data present; can pack FT DD")) << out;
}

TEST_F(FtDense, BadFraming) {
  struct Case {
    std::vector<int32_t> words;
    int version;
    const char* text;
    int code;
  };
  const Case cases[] = {
      {{3, 1 << 16 | 8, 1}, 1, "FDD has bad format - too few words", 1},
      {{10, 5 << 16 | 8, 4, 0, 0}, 5, "FDD has bad format - word counts wrong", 2},
      {{6, 5 << 16 | 8, 0x80009, 0, 0, 0}, 5, "FDD has bad format - word counts wrong", 3},
  };
  for (const Case& c : cases) {
    out.clear();
    const int l = xtavo_test::book_words("FDD ", RCLINK.I(lk::kFO), 2, c.words);
    FDDVER = c.version;
    int sp = 0, fp = 0, found = -1;
    FTCKPK(1, l, sp, fp, found);
    EXPECT_EQ(found, 0);
    EXPECT_TRUE(line("FTCKPK", c.code, 'E', c.text)) << out;
  }
}

}  // namespace
