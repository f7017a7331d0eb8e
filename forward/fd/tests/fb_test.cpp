// The FB tube chambers: set-up tables and calibration defaults, the working
// geometry, the tube data of a plane, lines and their positions, space
// points from tracks through a quadrant, the cluster bank and the FB
// sub-block of the dense data.
#include <algorithm>
#include <array>
#include <cmath>
#include <string>
#include <utility>
#include <vector>

#include "forward/fd/fb.hpp"
#include "forward/fd/tests/fd_fixture.hpp"
#include "fortran/fstring.hpp"
#include "testing/cards.hpp"

namespace {

using fd_test::FdTest;
using zebra::bank::chain;
using zebra::bank::down;
using zebra::bank::live;
using zebra::bank::nd;

class Fb : public FdTest {
 protected:
  void SetUp() override {
    FdTest::SetUp();
    // The tables and the cards as after reading them.
    fb::card_defaults();
    FBSETR();
    setup(1007);
  }
  void TearDown() override {
    CRO.I(cro::kExperiment) = 7;
    FDGSET(0);
    FDGSET(7);
    restore_cards();
    FdTest::TearDown();
  }
  static void restore_cards() { fb::card_defaults(); }
  // A first run of experiment e: the calibration structure with its
  // defaults and the working geometry.
  void setup(int e) {
    for (int s = 1; s <= 2; ++s)
      if (int32_t l = down(RCLINK.I(lk::kFOC), s)) MZDROP(ixstor(), l, " ");
    FDLINC.clear();
    fd::reset_state();
    restore_cards();
    CRO.I(cro::kExperiment) = e, CRO.I(cro::header(hword::kEbea)) = 45600;
    FDGSET(0);
    FDGSET(e);
    FDCALR();
  }
  static std::string line(const std::string& routine, int code, char sev, const std::string& text) {
    char head[64];
    std::snprintf(head, sizeof head, " %-6s-%4d- %c%5d/%5d/%6d  ", routine.c_str(), code, sev, CRO.I(cro::kExperiment),
                  CRO.I(cro::kRun), CRO.I(cro::kEvent));
    return std::string(fortran::trim(head + text));
  }
  static int cq(int s, int q) {
    for (int l : chain(down(FDLINC.I(43 + s), 1)))
      if (IQ(l - 5) == q) return l;
    return 0;
  }

  // Raw FB counts of a side: [hardware group][hardware tube - 1].
  struct Raw {
    int c[12][32];
  };
  static Raw flat(int level = 400) {
    Raw r;
    for (auto& g : r.c)
      for (int& v : g) v = level;
    return r;
  }
  // A track at (x, y) of logical quadrant q of side s at the working z
  // (coordinates of the quadrant's own frame: X and Y positive): pulse
  // heights shared by the tubes around the crossing point of each plane.
  static void track(Raw& r, int s, int q, float x, float y, float height = 1500.0f) {
    const int cqb = cq(s, q);
    const float coord[3] = {x, (x - y) / 1.41421356f, y};
    for (int p = 1; p <= 3; ++p) {
      const float w = Q(cqb + 5 * p - 3), o = Q(cqb + 5 * p - 2);
      const float u = (coord[p - 1] - o) / w;  // in tube-width units
      for (int t = 1; t <= 32; ++t) {
        const float lo = static_cast<float>(fbg::cum_width(q, p, t));
        const float hi = lo + static_cast<float>(fbg::width_code(q, p, t));
        const float d = u < lo ? lo - u : (u > hi ? u - hi : 0.0f);
        const float share = std::exp(-d * d / 0.5f) * (u >= lo && u <= hi ? 1.0f : 0.6f);
        const int hq = fbg::hw_quadrant(s, q);
        const int ht = fbg::forward(s, q, p) ? t : 33 - t;
        int& v = r.c[3 * (hq - 1) + p - 1][ht - 1];
        v = std::min(4095, v + static_cast<int>(height * share));
      }
    }
  }
  // The raw tree of an event with the FB raw banks of both sides.
  void event(const Raw& right, const Raw& left, int words = 193) {
    xtavo_test::new_event();
    for (int s = 1; s <= 2; ++s) {
      const Raw& r = s == 1 ? right : left;
      const int side = book_side(s, {});
      const int fb = xtavo_test::book(side, 4, "FBRW", 0, words);
      for (int g = 1; g <= 12; ++g)
        for (int k = 1; k <= 16; ++k)
          if (1 + 16 * (g - 1) + k <= words) IQ(fb + 1 + 16 * (g - 1) + k) = r.c[g - 1][2 * k - 2] << 16 | r.c[g - 1][2 * k - 1];
    }
    FDLNKS();
    int ok = 0;
    FDBKFD(ok);
  }
  // Whether f ends in a fatal message, which abandons the event.
  template <typename F>
  static bool fatal(F f) {
    ZSTATE.I(zstate::NQPHAS) = 1;
    bool recovered = false;
    try {
      f();
    } catch (const zebra::Recovery&) {
      recovered = true;
    }
    ZSTATE.I(zstate::NQPHAS) = 0;
    return recovered;
  }
  // An empty plane bank of plane p in quadrant 1 of side 1 (the current
  // bank of /FBLINK/), its tubes at -5, with the plane's calibration.
  static int empty_plane(int p) {
    xtavo_test::new_event();
    FBWORK.I(1) = 1, FBWORK.I(2) = 1, FBWORK.I(3) = p;
    links();
    MZLIFT(ixevent(), FBLINK.I(3), FBLINK.I(3), 1, fbb::desc(fbb::kSide), 0);
    MZLIFT(ixevent(), FBLINK.I(5), FBLINK.I(3), -1, fbb::desc(fbb::kQuad), 0);
    MZLIFT(ixevent(), FBLINK.I(6), FBLINK.I(5), -2, fbb::desc(fbb::kPlane), 0);
    for (int t = 1; t <= 32; ++t) IQ(FBLINK.I(6) + t) = -5;
    FBLINC.I(5) = down(cq(1, 1), 1);
    while (IQ(FBLINC.I(5) - 5) != p) FBLINC.I(5) = LQ(FBLINC.I(5));
    return FBLINK.I(6);
  }
  // A quadrant q of side 1 whose planes hold valid lines at the given
  // positions (words 11-12; errors 0.5 mm, sums 1000), line 1 first;
  // returns FBQU.
  static int quadrant_with(int q, const std::vector<std::vector<float>>& lines) {
    xtavo_test::new_event();
    links();
    FBWORK.I(1) = 1, FBWORK.I(2) = q;
    MZLIFT(ixevent(), FBLINK.I(3), FBLINK.I(3), 1, fbb::desc(fbb::kSide), 0);
    MZLIFT(ixevent(), FBLINK.I(5), FBLINK.I(3), -1, fbb::desc(fbb::kQuad), 0);
    IQ(FBLINK.I(5) - 5) = q;
    FBLINC.I(4) = cq(1, q);
    for (int p = 1; p <= 3; ++p) {
      if (lines[p - 1].empty()) continue;
      MZLIFT(ixevent(), FBLINK.I(6), FBLINK.I(5), -2, fbb::desc(fbb::kPlane), 0);
      IQ(FBLINK.I(6) - 5) = p;
      const float w = Q(FBLINC.I(4) + 5 * p - 3), o = Q(FBLINC.I(4) + 5 * p - 2);
      const int n = static_cast<int>(lines[p - 1].size());
      for (int k = n; k >= 1; --k) {
        MZLIFT(ixevent(), FBLINK.I(7), FBLINK.I(6), -2, fbb::desc(fbb::kLine), 0);
        const int l = FBLINK.I(7);
        IQ(l - 5) = k;
        IQ(l) |= 2;
        const float x = lines[p - 1][k - 1];
        Q(l + 11) = (x - o) / w, Q(l + 12) = x, Q(l + 13) = -0.5f, Q(l + 14) = 0.5f, Q(l + 17) = 1000.0f;
      }
      IQ(FBLINK.I(5) + 3 + p) = n;
    }
    return FBLINK.I(5);
  }
  static std::vector<int> codes(int qu, int jb) {
    std::vector<int> c;
    for (int sp : chain(down(qu, jb))) c.push_back(IQ(sp + 1));
    std::sort(c.begin(), c.end());
    return c;
  }
  // The FB link area declared and empty.
  static void links() {
    if (FBLINK.I(1) == 0) MZLINT(ixstor(), "/FBLINK/", FBLINK.I(1), FBLINK.I(5), FBLINK.I(16));
    for (int w = 3; w <= 16; ++w) FBLINK.I(w) = 0;
  }
  // The right side's FB sub-block packed into a dense-data bank of its own,
  // framed as a side with an empty left side; returns the bank.
  static int pack_right(int free = 150) {
    int32_t fdd = xtavo_test::book(RCLINK.I(lk::kFO), 2, "FDD ", 0, 200);
    FDLINK.I(fdl::kFdd) = fdd;
    int pos = 2, status = 0;
    FDDSTA = 0;
    FBPACK(1, pos, free, status);
    IQ(fdd + 3) |= 0x40000;
    IQ(fdd + 1) = pos, IQ(fdd + 2) = 5 << 16 | (status ? 4 : 0);
    IQ(fdd + pos + 1) = 2, IQ(fdd + pos + 2) = 5 << 16;
    FDDVER = 5;
    return fdd;
  }
  static std::vector<float> fbpa(int s) {
    const int l = down(down(RCLINK.I(lk::kFD), s), 4);
    if (!live(l)) return {};
    return std::vector<float>(&Q(l + 1), &Q(l + 1) + nd(l));
  }
};

TEST_F(Fb, DefaultSetsAndWorkingGeometry) {
  struct Case {
    int e;
    const char* label;
    float z1, w1;
  } cases[] = {{3, "1992 data   ", 2526.5f, 9.66f}, {7, "1993 Data   ", 2626.5f, 9.66f},
               {1004, "1993 Szelm  ", 2698.5f, 9.625f}, {1000, "1992 data   ", 2526.5f, 9.66f}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.e);
    out.clear();
    setup(c.e);
    EXPECT_TRUE(printed(line("FBCADF", 2, 'I', std::string(c.label) + " default calibration created"))) << out;
    EXPECT_TRUE(printed(line("FBSETC", 1, 'I', "FB calibration data from Default"))) << out;
    EXPECT_TRUE(printed(line("FBCAED", 1, 'I', "Dead tubes/quad :   0   0   0   0   0   0   0   0"))) << out;
    // Working z from the front faces: the nominal planes scaled to it.
    const float z0 = (std::fabs(FDGCON.R(fdg::kFkFront)) + std::fabs(FDGCON.R(fdg::kFkFront + 1))) / 2.0f;
    EXPECT_EQ(fbg::zplane(1), std::fabs(FDGCON.R(fdg::kFkFront)));
    EXPECT_NEAR(fbg::offset(2), -212.52f * z0 / 2687.5f, 1e-3);
    EXPECT_NEAR(fbg::width(1), 9.66f * z0 / 2698.5f, 1e-5);
    // Converted quadrant: the plane's z at the side, tan of its tilt.
    const int b = cq(2, 3);
    EXPECT_NEAR(Q(b + 1), c.z1 + FDGCON.R(fdg::kOffLeft + 2), 1e-3);
    EXPECT_EQ(IQ(b) & 16, 16);
    EXPECT_NEAR(Q(b + 2), c.w1 * fbg::zplane(2) / Q(b + 1), 1e-4);
  }
  // The conversion a second time changes nothing.
  const float before = Q(cq(1, 1) + 2);
  out.clear();
  FBCAED();
  EXPECT_EQ(Q(cq(1, 1) + 2), before);
  // A quadrant converted while its side is not: a warning, no change.
  IQ(FDLINC.I(44)) &= ~16;
  FBCAED();
  EXPECT_TRUE(printed(line("FBCAED", 93, 'W', "FB coordinates already converted"))) << out;
  EXPECT_EQ(Q(cq(1, 1) + 2), before);
  // A working z outside 2000-3000 is taken from the front face; one inside
  // is kept.
  fbg::zplane(1) = 1500.0f, fbg::zplane(2) = 2600.0f;
  FBSETR();
  FBNGM();
  EXPECT_EQ(fbg::zplane(1), std::fabs(FDGCON.R(fdg::kFkFront)));
  EXPECT_EQ(fbg::zplane(2), 2600.0f);
  fbg::zplane(1) = fbg::zplane(2) = 0.0f;
  FBSETR();
  FBNGM();
}

TEST_F(Fb, PlaneZFromTheFrontFace) {
  // Zplane below 500 on side 2: added to the front face's distance; from
  // 500 on: the side's z displacement added.
  struct Case {
    float z, face, dz;
    bool fatal;
    float converted;
  } cases[] = {{480.0f, -2450.0f, 0.0f, false, 2930.0f}, {480.0f, -2600.0f, 0.0f, true, 0.0f},
               {499.0f, -2450.0f, 0.0f, false, 2949.0f}, {500.0f, -2450.0f, 0.0f, true, 0.0f},
               {2500.0f, -2450.0f, 5.0f, false, 2505.0f}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.z);
    const int b = cq(2, 1);
    IQ(b) &= ~16, IQ(FDLINC.I(45)) &= ~16;
    Q(b + 1) = c.z;
    FDGCON.R(fdg::kFkFront + 1) = c.face, FDGCON.R(fdg::kOffLeft + 2) = c.dz;
    out.clear();
    EXPECT_EQ(fatal([] { FBCAED(); }), c.fatal);
    EXPECT_EQ(printed(line("FBCAED", 90, 'F', "Invalid tube plane coordinate")), c.fatal) << out;
    if (!c.fatal) {
      EXPECT_EQ(Q(b + 1), c.converted);
    }
  }
  FDGCON.R(fdg::kOffLeft + 2) = 0.0f;
}

TEST_F(Fb, SetUpTables) {
  // Width codes and cumulative widths of the three planes.
  int total[3] = {};
  for (int p = 1; p <= 3; ++p) total[p - 1] = fbg::cum_width(1, p, 32) + fbg::width_code(1, p, 32);
  EXPECT_EQ(total[0], 32);
  EXPECT_EQ(total[1], 44);
  EXPECT_EQ(total[2], 33);
  EXPECT_EQ(fbg::cum_width(2, 2, 5), 10);
  const int map[2][4] = {{2, 1, 4, 3}, {1, 2, 3, 4}};
  for (int s = 1; s <= 2; ++s)
    for (int q = 1; q <= 4; ++q) {
      EXPECT_EQ(fbg::hw_quadrant(s, q), map[s - 1][q - 1]);
      const bool odd_right = (q % 2 == 1) == (s == 1);
      EXPECT_EQ(fbg::forward(s, q, 1) != 0, odd_right);
      EXPECT_EQ(fbg::forward(s, q, 3) != 0, !odd_right);
    }
  // 21 values of FBCLUN: 11 are kept, the undead switch after them stays.
  std::string card = "FBCLUN";
  for (int k = 1; k <= 21; ++k) card += " " + std::to_string(k);
  xtavo_test::read_cards(card);
  FBSETR();
  EXPECT_EQ(FBCTL.I(fbctl::kClun), 1);
  EXPECT_EQ(FBCTL.I(fbctl::kClun + 10), 11) << out;
  EXPECT_EQ(FBCTL.I(fbctl::kUndead), 0);
}

TEST_F(Fb, BaselineAndPlaneOrder) {
  int raw[32], sub[32];
  for (int t = 0; t < 32; ++t) raw[t] = t == 4 || t == 20 ? 1500 : 400;
  float b = 0.0f;
  FBPED(raw, sub, b);
  EXPECT_EQ(b, 410.0f);
  EXPECT_EQ(sub[4], 1090);
  EXPECT_EQ(sub[0], -10);
  // The baseline is the mean over the fullest bin and two bins either side
  // (counts 345 and 465 lie three bins away); on a tie the lowest bin.
  const struct {
    std::vector<std::pair<int, int>> counts;  // (tubes, count)
    float baseline;
  } cases[] = {{{{10, 400}, {4, 365}, {4, 445}, {3, 345}, {3, 465}, {8, 2000}}, 7380.0f / 18.0f},
               {{{16, 1000}, {16, 400}}, 410.0f}};
  for (const auto& c : cases) {
    int t = 0;
    for (const auto& [n, v] : c.counts)
      for (int k = 0; k < n; ++k) raw[t++] = v;
    ASSERT_EQ(t, 32);
    b = 0.0f;
    FBPED(raw, sub, b);
    EXPECT_FLOAT_EQ(b, c.baseline);
    EXPECT_EQ(sub[0], static_cast<int>(static_cast<float>(raw[0]) - c.baseline));
  }
  // Hardware tube 1 of a reversed plane lands in word 32: side 1,
  // quadrant 1, plane 3 (hardware quadrant 2).
  Raw r = flat();
  r.c[3 * (2 - 1) + 3 - 1][0] = 1400;
  event(r, flat());
  FBBAT(1);
  // No quadrant keeps data, but the plane was read with every tube present.
  EXPECT_EQ(fbpa(1), std::vector<float>{0.0f}) << out;
  FBWORK.I(1) = 1, FBWORK.I(2) = 1, FBWORK.I(3) = 3;
  int32_t si = 0;
  MZLIFT(ixevent(), si, FBLINK.I(3), 1, fbb::desc(fbb::kSide), 0);
  FBLINK.I(5) = 0;
  MZLIFT(ixevent(), FBLINK.I(5), FBLINK.I(3), -1, fbb::desc(fbb::kQuad), 0);
  int ok = 0;
  FDBKFD(ok);
  FBDDIN();
  const int pl = FBLINK.I(6);
  ASSERT_TRUE(live(pl));
  EXPECT_EQ(IQ(FBLINK.I(5) + 3), 32);
  EXPECT_EQ(IQ(pl + 32), 1400 - 410);
  EXPECT_EQ(IQ(pl + 1), -10);
}

TEST_F(Fb, ExperimentEightSwapsThePlanesOfOneQuadrant) {
  setup(8);
  struct Case {
    int s, q, p, hw;
  } cases[] = {{2, 4, 1, 3}, {2, 4, 2, 2}, {2, 4, 3, 1}, {2, 3, 1, 1}, {1, 4, 1, 1}};
  for (const Case& c : cases) {
    FBWORK.I(1) = c.s, FBWORK.I(2) = c.q;
    int p = c.p;
    FBODGE(p);
    EXPECT_EQ(p, c.hw) << c.s << c.q << c.p;
  }
  EXPECT_TRUE(printed(line("FBODGE", 91, 'W', " S2Q4 planes remapped for Expt 8"))) << out;
}

TEST_F(Fb, LinesOfAPlane) {
  struct Case {
    std::vector<int> v;  // values from tube 10
    int first, last, peak, sum, mask;
    int dead = 0;        // a dead tube
  } cases[] = {{{40, 120, 400, 90, 30}, 10, 13, 12, 640, 0},
               {{400, 500, 500, 500, 500, 200}, 9, 14, 11, 2400, 0},
               {{100, 400, 999, 90, 30}, 9, 13, 11, 620, 4, 12},
               // A value equal to the threshold continues a line but starts none.
               {{50, 120, 400, 90, 50, 30}, 10, 14, 12, 690, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.first);
    const int pl = empty_plane(1);
    for (size_t k = 0; k < c.v.size(); ++k) IQ(pl + 10 + static_cast<int>(k)) = c.v[k];
    const int cp = FBLINC.I(5);
    if (c.dead) Q(cp + c.dead) = 0.0f;
    FBLINE();
    if (c.dead) Q(cp + c.dead) = 1.0f;
    EXPECT_EQ(IQ(FBLINK.I(5) + 4), 1);
    const int li = down(pl, 2);
    ASSERT_TRUE(live(li));
    EXPECT_EQ(IQ(li + 1), c.first);
    EXPECT_EQ(IQ(li + 2), c.last);
    EXPECT_EQ(IQ(li + 3), c.peak);
    EXPECT_EQ(Q(li + 17), static_cast<float>(c.sum));
    EXPECT_EQ(IQ(li + 6), c.mask);
  }
}

TEST_F(Fb, ConfigurationKeysAndZeta) {
  // Digits 0 1 1 1 1 2 2 around the peak: the 5-digit keys 11112 and
  // 21111; entry 3 matches mirrored.
  const int pl = empty_plane(2);
  // Plane 2: tubes 25-28 of width 1, 29-30 of width 2; tube 24 below the
  // reference; the peak at 27.
  const int v[7] = {-5, 100, 300, 900, 300, 200, 100};
  for (int i = 0; i < 7; ++i) IQ(pl + 24 + i) = v[i];
  MZLIFT(ixevent(), FBLINK.I(7), FBLINK.I(6), -2, fbb::desc(fbb::kLine), 0);
  const int li = FBLINK.I(7);
  IQ(li + 3) = 27;
  FBLPOS();
  EXPECT_EQ(IQ(li + 4), 111122);
  EXPECT_EQ(IQ(li + 5), -313);
  EXPECT_EQ(IQ(li) & 3, 2) << out;
  // N = 0 with S = 0: the variance is 0 and the line fails.
  const int zero[7] = {0, 0, 0, 500, 0, 0, 0};
  float zeta[3], pos[3];
  int ok = 1;
  FBZETA(fb::entry(1), zero, 7, zeta, pos, ok);
  EXPECT_EQ(ok, 0);
  EXPECT_TRUE(printed(line("FBZETA", 1212, 'W', "-ve Sqrt trapped"))) << out;
  // N = 0 with S > 0: zeta 0 and position 0.
  const int even[7] = {0, 100, 100, 500, 100, 100, 0};
  FBZETA(fb::entry(1), even, 7, zeta, pos, ok);
  EXPECT_EQ(ok, 1);
  EXPECT_EQ(zeta[1], 0.0f);
  EXPECT_NEAR(pos[1], 0.0f, 1e-6);
  EXPECT_NEAR(zeta[2], std::sqrt(25.0f * 400.0f / (500.0f * 500.0f)), 1e-5);
  // From experiment 3 to 4 the coefficients are reloaded.
  CRO.I(cro::kExperiment) = 3;
  FBZETA(fb::entry(1), even, 7, zeta, pos, ok);
  out.clear();
  CRO.I(cro::kExperiment) = 4;
  FBZETA(fb::entry(1), even, 7, zeta, pos, ok);
  EXPECT_TRUE(printed(line("FBZECF", 4, 'I', "FB Zeta coefficients initialised for DA Expt 4"))) << out;
  // A peak whose one neighbour has no hit: the position starts half a tube
  // beyond the cumulative width of that neighbour (entry 12, forward and
  // mirrored).
  const struct {
    int v[7];
    int key, alg;
    float base;  // cum of the unhit neighbour + 0.5
  } sides[] = {{{100, 100, -5, 900, 300, 200, 100}, 1101111, 202, 8.5f},
               {{100, 200, 300, 900, -5, 100, 100}, 1111011, -202, 10.5f}};
  for (const auto& c : sides) {
    const int p1 = empty_plane(1);
    for (int i = 0; i < 7; ++i) IQ(p1 + 7 + i) = c.v[i];
    MZLIFT(ixevent(), FBLINK.I(7), FBLINK.I(6), -2, fbb::desc(fbb::kLine), 0);
    const int l1 = FBLINK.I(7);
    IQ(l1 + 3) = 10;
    FBLPOS();
    EXPECT_EQ(IQ(l1 + 4), c.key);
    EXPECT_EQ(IQ(l1 + 5), c.alg);
    ASSERT_EQ(IQ(l1) & 3, 2) << out;
    int a[7];
    for (int i = 0; i < 7; ++i) a[i] = std::max(0, c.v[i]);
    float zz[3], pp[3];
    int good = 0;
    FBZETA(fb::entry(12), a, c.alg > 0 ? 7 : -7, zz, pp, good);
    ASSERT_EQ(good, 1);
    EXPECT_FLOAT_EQ(Q(l1 + 11), c.base + pp[1]);
  }
  // Error points closer than 0.001 in position fail the line.
  FBWORK.I(3) = 1;
  for (const auto& [big, good] : {std::pair{2000000, 1}, std::pair{200000000, 0}}) {
    const int wide[7] = {0, big, 0, big, 0, 0, 0};
    FBZETA(fb::entry(15), wide, 7, zeta, pos, ok);
    EXPECT_EQ(ok, good) << big << " " << pos[2] - pos[0];
  }
}

TEST_F(Fb, SpacePointsOfAQuadrant) {
  // X 200, Y 100: P = 70.71 and a D line at 75 within 10.
  int qu = quadrant_with(1, {{200.0f}, {75.0f}, {100.0f}});
  FBSPT();
  ASSERT_EQ(codes(qu, 3), std::vector<int>{111}) << out;
  const int sp = down(qu, 3);
  EXPECT_EQ(Q(LQ(sp - 3) + 12), 75.0f);
  EXPECT_NEAR(Q(sp + 2), 200.0f, 2.0f) << "moved by the fit";
  EXPECT_EQ(IQ(sp) & 0x60, 0x60) << "D matched, coordinates computed";
  // D lines at 65 and 74: the walk stops at 65, then moves to the closer 74.
  qu = quadrant_with(1, {{200.0f}, {65.0f, 74.0f}, {100.0f}});
  FBSPT();
  ASSERT_EQ(codes(qu, 3), std::vector<int>{112});
  EXPECT_EQ(Q(LQ(down(qu, 3) - 3) + 12), 74.0f);
  // r = 109.9 is outside the window; a candidate sharing the X line of a
  // 3-plane point is rejected inside it.
  qu = quadrant_with(1, {{100.0f}, {}, {45.6f}});
  FBSPT();
  EXPECT_EQ(codes(qu, 6), std::vector<int>{110});
  EXPECT_EQ(IQ(down(qu, 6)) & 3, 3);
  qu = quadrant_with(1, {{200.0f}, {75.0f}, {100.0f, 150.0f}});
  FBSPT();
  EXPECT_EQ(codes(qu, 3), std::vector<int>{111});
  EXPECT_EQ(codes(qu, 6), std::vector<int>{120});
  // A free D line and two free X lines: two XD points.
  qu = quadrant_with(1, {{200.0f, 250.0f}, {30.0f}, {}});
  FBSPT();
  EXPECT_EQ(codes(qu, 4), (std::vector<int>{101, 201}));
  EXPECT_EQ(IQ(qu + 9), 2);
  // No X and no Y line.
  quadrant_with(1, {{}, {30.0f}, {}});
  FBSPT();
  EXPECT_TRUE(printed(line("FBSPT", 1, 'I', "No XY lines"))) << out;
  // D missing: X and Y almost kept, D moved onto (X - Y) / sqrt 2.
  float c[3] = {200.0f, 50.0f, 100.0f}, chi2 = 0, du = 0, dv = 0;
  const float e[3] = {0.5f, 999.0f, 0.5f};
  FBXYD(c, e, chi2, du, dv);
  EXPECT_NEAR(c[0], 200.0f, 1e-3);
  EXPECT_NEAR(c[2], 100.0f, 1e-3);
  EXPECT_NEAR(c[1], 70.7107f, 1e-2);
  // The errors of the fitted point, and variances held at 1e-6.
  for (const auto& ev : {std::array<float, 3>{0.5f, 0.3f, 0.4f}, std::array<float, 3>{0.0f, 0.3f, 0.4f}}) {
    float cc[3] = {10.0f, 2.0f, 5.0f};
    FBXYD(cc, ev.data(), chi2, du, dv);
    const float v1 = std::max(ev[0] * ev[0], 1e-6f), v2 = ev[1] * ev[1], v3 = ev[2] * ev[2];
    EXPECT_FLOAT_EQ(dv, std::sqrt(2 / (1 / v1 + 1 / v3))) << ev[0];
    EXPECT_FLOAT_EQ(du, std::sqrt(2 / (2 / v2 + 1 / v1 + 1 / v3))) << ev[0];
    const float g = 2.0f - (10.0f - 5.0f) / std::sqrt(2.0f), f = std::sqrt(2.0f) * g / (v1 + 2 * v2 + v3);
    EXPECT_NEAR(cc[0], 10.0f + v1 * f, 1e-5) << ev[0];
    EXPECT_NEAR(chi2, (ev[0] * f) * (ev[0] * f) + 2 * (ev[1] * f) * (ev[1] * f) + (ev[2] * f) * (ev[2] * f), 1e-4) << ev[0];
  }
}

TEST_F(Fb, ZetaStudyOfSevenNarrowTubes) {
  // Card FBZECAL with two codes: -111 of the study entries and 999 of none.
  FBCTL.I(fbctl::kZetaStudy) = 2, FBCTL.I(fbctl::kZetaStudy + 1) = -111, FBCTL.I(fbctl::kZetaStudy + 2) = 999;
  FBSETR();
  EXPECT_TRUE(printed(line("FBSETR", 2, 'I', "FB calibration selected"))) << out;
  const int pl = empty_plane(1);
  const int v[7] = {50, 150, 400, 900, 350, 120, 40};
  for (int i = 0; i < 7; ++i) IQ(pl + 10 + i) = v[i];
  MZLIFT(ixevent(), FBLINK.I(7), FBLINK.I(6), -2, fbb::desc(fbb::kLine), 0);
  IQ(FBLINK.I(7) + 3) = 13;
  FBLPOS();
  EXPECT_EQ(IQ(FBLINK.I(7) + 4), 1111111);
  const int zc = down(FBLINK.I(7), 1);
  ASSERT_TRUE(live(zc));
  ASSERT_EQ(nd(zc), 8);
  EXPECT_EQ(IQ(zc + 1), -111);
  // One window: offset 0, the position that of the middle three tubes.
  EXPECT_EQ(Q(zc + 4), 0.0f);
  EXPECT_NEAR(Q(zc + 2), (350.0f - 400.0f) / 900.0f, 1e-5);
  EXPECT_EQ(IQ(zc + 5), 0) << "the code not found stays 0";
  EXPECT_TRUE(printed(line("FBZECA", 999, 'W', " Algorithm not found"))) << out;
  FBCTL.I(fbctl::kZetaStudy) = 0;
  FBSETR();
}

TEST_F(Fb, TracksThroughAQuadrant) {
  // One track in quadrant 1 of the right side: one 3-plane point at its
  // radius and azimuth.
  Raw r = flat();
  track(r, 1, 1, 150.0f, 100.0f);
  event(r, flat());
  FBBAT(1);
  std::vector<float> a = fbpa(1);
  ASSERT_EQ(a.size(), 7u) << out;
  EXPECT_EQ(a[0], 1.0f);
  EXPECT_NEAR(a[1], std::hypot(150.0f, 100.0f), 3.0f);
  EXPECT_NEAR(a[3], std::atan2(100.0f, 150.0f) * 57.29578f, 1.0f);
  EXPECT_EQ(a[6], 111.0f);
  // Two tracks: two 3-plane points 112 and 221; the crossed pairs 120
  // and 210 are ghosts.
  r = flat();
  track(r, 1, 1, 150.0f, 60.0f);
  track(r, 1, 1, 200.0f, 170.0f);
  event(r, flat());
  FBBAT(1);
  a = fbpa(1);
  ASSERT_EQ(a.size(), 13u) << out;
  const int qu = down(FBLINK.I(3), 1);
  EXPECT_EQ(IQ(qu + 8), 2);
  EXPECT_EQ(a[6] + a[12], 112.0f + 221.0f);
  std::vector<int> rejected;
  for (int sp : chain(down(qu, 6))) {
    rejected.push_back(IQ(sp + 1));
    EXPECT_EQ(IQ(sp) & 5, 5) << "rejected ghosts";
  }
  std::sort(rejected.begin(), rejected.end());
  EXPECT_EQ(rejected, (std::vector<int>{120, 210}));
  // Quadrant 3 of the left side: both coordinates negative.
  event(flat(), [] {
    Raw l = flat();
    track(l, 2, 3, 150.0f, 120.0f);
    return l;
  }());
  FBBAT(2);
  a = fbpa(2);
  ASSERT_EQ(a.size(), 7u) << out;
  EXPECT_NEAR(a[3], 218.66f, 1.0f);
  // The debug dump shows the side banks (B) and the results (P).
  out.clear();
  FDDBG("BP", "after FB");
  EXPECT_TRUE(printed("after FB")) << out;
  EXPECT_TRUE(printed("FBSI")) << out;
}

TEST_F(Fb, QuadrantWithOneLineIsDropped) {
  Raw r = flat();
  const int hq = fbg::hw_quadrant(1, 1);
  for (int t = 10; t <= 12; ++t) r.c[3 * (hq - 1)][t - 1] = t == 11 ? 1500 : 700;
  event(r, flat());
  FBBAT(1);
  EXPECT_EQ(down(FBLINK.I(3), 1), 0);
  EXPECT_EQ(fbpa(1), std::vector<float>{0.0f});
}

TEST_F(Fb, NominalGeometryOfAnExperimentChange) {
  // The transformation starts from the cards each time.
  const float once = fbg::offset(2);
  FBNGM();
  EXPECT_EQ(fbg::offset(2), once);
  FDGSET(3);
  FBNGM();
  const float z0 = (std::fabs(FDGCON.R(fdg::kFkFront)) + std::fabs(FDGCON.R(fdg::kFkFront + 1))) / 2.0f;
  EXPECT_NEAR(fbg::offset(2), -212.52f * z0 / 2687.5f, 1e-3);
}

TEST_F(Fb, MissingCalibrationIsFatal) {
  event(flat(), flat());
  int32_t q = cq(1, 2);
  MZDROP(ixstor(), q, " ");
  EXPECT_TRUE(fatal([] { FBBAT(1); }));
  EXPECT_TRUE(printed(line("FBBAT", 92, 'F', "No FB quadrant calibration bank !"))) << out;
}

TEST_F(Fb, DenseSubBlock) {
  RCNTRL.I(rc::kDdPack) = 1;
  struct Case {
    std::vector<int> hits;
    std::vector<std::pair<int, int>> windows;
  } cases[] = {{{1}, {{1, 3}}}, {{10, 14}, {{8, 16}}}, {{10, 15}, {{8, 12}, {13, 17}}}};
  for (const Case& c : cases) {
    Raw r = flat(409);
    for (int t : c.hits) r.c[0][t - 1] = 1023;
    event(r, flat());
    const int packed = pack_right();
    // The first cluster's header: its first tube and its tube count.
    const uint32_t h = static_cast<uint32_t>(IQ(packed + 6));
    EXPECT_EQ(static_cast<int>(h & 0x7F), c.windows[0].first);
    EXPECT_EQ(static_cast<int>(h >> 7 & 31), c.windows[0].second - c.windows[0].first + 1);
    // Read back: the window's tubes in units of 4 counts, the others
    // absent; the reference 409 -> 408.
    FDDATU.I(1) = 0;  // unpacked afresh
    CRO.I(cro::kEvent) = 2;
    int v[32], f[32];
    FBDGET(1, 1, 1, v, f);
    int present = 0;
    for (const auto& [lo, hi] : c.windows) {
      for (int t = lo; t <= hi; ++t) EXPECT_EQ(v[t - 1], r.c[0][t - 1] / 4 * 4) << t;
      present += hi - lo + 1;
    }
    for (int t = 0; t < 32; ++t) present -= v[t] != -1;
    EXPECT_EQ(present, 0) << "tubes outside the windows absent";
    FBDGET(-1, 1, 1, v, f);
    EXPECT_EQ(v[0], 408);
    EXPECT_EQ(f[0], 1);
    CRO.I(cro::kEvent) = 1;
  }
  // A hit is more than 100 counts above the baseline (410 here): 511 opens
  // a window, 510 none.
  {
    Raw r = flat(409);
    r.c[0][4] = 511, r.c[0][19] = 510;
    event(r, flat());
    pack_right();
    FDDATU.I(1) = 0;
    CRO.I(cro::kEvent) = 2;
    int v[32], f[32];
    FBDGET(1, 1, 1, v, f);
    for (int t = 1; t <= 32; ++t) EXPECT_EQ(v[t - 1] != -1, t >= 3 && t <= 7) << t;
    CRO.I(cro::kEvent) = 1;
  }
  // No hits: every quadrant a reference word alone, a 6-word sub-block.
  event(flat(), flat());
  int fdd = pack_right();
  EXPECT_EQ(IQ(fdd + 1), 8) << "the side: 2 framing words and 6";
  EXPECT_EQ(IQ(fdd + 4), 1 + 256 + 65536 + 16777216);
  // Room for 38 words: a quadrant is begun only while its first word lies
  // within 34 words of the end.
  out.clear();
  fdd = pack_right(38);
  EXPECT_EQ(IQ(fdd + 4), 1 + 256);
  EXPECT_TRUE(printed("FB truncated in FD DD; quad,side: 3 1")) << out;
  FDDSTA = 0;
  // A whole plane hit: 31 tubes written.
  Raw r = flat();
  for (int t = 1; t <= 32; ++t) r.c[4][t - 1] = t % 2 ? 3000 : 400;
  event(r, flat());
  pack_right();
  CRO.I(cro::kEvent) = 3;
  int v[32], f[32];
  FBDGET(2, 2, 1, v, f);
  EXPECT_EQ(v[30], 3000 / 4 * 4);
  EXPECT_EQ(v[31], -1) << "a cluster holds 31 tubes";
  CRO.I(cro::kEvent) = 1;
  RCNTRL.I(rc::kDdPack) = 0;
}

TEST_F(Fb, DenseReadersOnDamagedBlocks) {
  // A side's FB sub-block after the count word at word 2: quadrant 1 of
  // three words, quadrant 2 of none, quadrants 3-4 of one.
  auto run10 = [](std::vector<int32_t> d, int& status) {
    for (int k = 533; k <= 1324; ++k) FDDATU.I(k) = -1;
    int pos = 0;
    FBUN10(d.data(), static_cast<int>(d.size()), 1, pos, status);
    return pos;
  };
  const uint32_t ref = 100 | 101 << 10 | 102 << 20;
  auto head = [](int c, int n) { return static_cast<uint32_t>(c | n << 7); };
  int status = 0;
  // Plane 2 tube 1 of quadrant 1: a cluster of 2 values (28 and 36); the
  // stream's second word is the unfilled rest.
  const std::vector<int32_t> good = {7,
                                     3 | 1 << 16 | 1 << 24,
                                     static_cast<int32_t>(ref),
                                     static_cast<int32_t>(head(33, 2) | 7u << 12 | 9u << 22),
                                     0,
                                     static_cast<int32_t>(ref),
                                     static_cast<int32_t>(ref)};
  EXPECT_EQ(run10(good, status), 7);
  EXPECT_EQ(status, 1);
  EXPECT_EQ(FDDATU.I(557 + 32 + 0), 28) << "plane 2 tube 1";
  EXPECT_EQ(FDDATU.I(557 + 32 + 1), 36);
  EXPECT_EQ(FDDATU.I(533 + 3), -1) << "quadrant 2 without words keeps -1";
  EXPECT_EQ(FDDATU.I(533 + 6), 400) << "quadrant 3 read at its place";
  // A code above 96 and a cluster past tube 32 refuse the block.
  for (uint32_t h : {head(97, 1), head(30, 5)}) {
    std::vector<int32_t> bad = good;
    bad[3] = static_cast<int32_t>(h | 7u << 12);
    run10(bad, status);
    EXPECT_EQ(status, 0) << h;
  }
  // The 16-bit block of two words: references only.
  std::vector<int32_t> b16 = {4, 2, 400 << 16 | 404, static_cast<int32_t>(408u << 16 | head(1, 1))};
  for (int k = 533; k <= 1324; ++k) FDDATU.I(k) = -1;
  int pos = 0;
  FBUN16(b16.data(), 4, 2, pos, status);
  EXPECT_EQ(status, 1);
  EXPECT_EQ(FDDATU.I(533 + 12 + 2), 408);
  EXPECT_EQ(FDDATU.I(557 + 384), -1);
  // The reference of a quadrant absent from the sub-block: -1, present.
  FDDATU.I(1) = CRO.I(cro::kRun), FDDATU.I(2) = CRO.I(cro::kEvent);
  int v[32], f[32];
  FBDGET(-2, 2, 1, v, f);
  EXPECT_EQ(v[0], -1);
  EXPECT_EQ(f[0], 1);
  FBDGET(4, 1, 1, v, f);
  EXPECT_TRUE(printed(line("FBDGET", 1, 'E', "Bad parameters; plane 1-3, quad 1-4, side 1-2 only"))) << out;
  // The writer keeps within the room given: many hits, 40 words.
  Raw r = flat();
  for (int g = 0; g < 12; ++g)
    for (int t = 1; t <= 32; t += 6) r.c[g][t - 1] = 2000;
  event(r, flat());
  const int fdd = pack_right(40);
  EXPECT_LE(IQ(fdd + 1) - 2, 40);
  EXPECT_EQ(FDDSTA & 0x400, 0x400);
  EXPECT_TRUE(printed("FBPACK-   2- E 1007/ 4567/     1  FB truncated in FD DD; quad,side:")) << out;
}

TEST_F(Fb, DenseRoundTripThroughTheProcessor) {
  // The same FB points from the raw data and from the dense data.
  RCNTRL.I(rc::kDdPack) = 1;
  Raw r = flat();
  track(r, 1, 1, 150.0f, 100.0f);
  track(r, 1, 2, 200.0f, 180.0f);
  event(r, flat());
  FDBAT();
  const std::vector<float> raw = fbpa(1);
  ASSERT_GE(raw.size(), 13u) << out;
  const int fdd = down(down(RCLINK.I(lk::kDA), 14), 4);
  ASSERT_TRUE(live(fdd));
  const std::vector<int32_t> dense(&IQ(fdd + 1), &IQ(fdd + 1) + nd(fdd));
  EXPECT_EQ(dense[1] & 4, 4);
  xtavo_test::new_event();
  book_fdd(dense, false);
  FDBAT();
  const std::vector<float> again = fbpa(1);
  ASSERT_EQ(again.size(), raw.size()) << out;
  // Positions within 2 mm and 0.2 degrees; the pulse heights (counts in
  // units of 4 in the dense data) within 1 %.
  for (size_t k = 1; k < raw.size(); ++k) {
    const size_t w = (k - 1) % 6;
    EXPECT_NEAR(again[k], raw[k], w == 4 ? 0.01f * raw[k] : (w == 2 ? 0.2f : 2.0f)) << k;
  }
  RCNTRL.I(rc::kDdPack) = 0;
}

}  // namespace
