// The central chambers drawn: geometry against points computed here, hits by
// assignment and flag, tracks, the messages of missing banks, and counts in
// the banks that overstate what the banks hold.
#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <string>
#include <vector>

#include "display/qh_det.hpp"
#include "fortran/hollerith.hpp"
#include "display/qh_det_services.hpp"
#include "display/qh_primitives.hpp"
#include "display/tests/display_fixture.hpp"
#include "fortran/intrinsics.hpp"
#include "libs/qw.hpp"
#include "testing/jc_sim.hpp"
#include "testing/job.hpp"
#include "tracking/central/cz/cz.hpp"
#include "tracking/cv/cv.hpp"
#include "zebra/bank_reads.hpp"
#include "zebra/zebra.hpp"

namespace {

using qhprim::Call;

using qhtest::book;

class Central : public qhtest::Display {
 protected:
  void SetUp() override {
    Display::SetUp();
    qhprim::set_recorder(&calls);
    qhdet::reset_cv_geometry();
    qhdet::reset_services();
    // None from the run of a test before (the unpacker's set-up books them).
    drop_calibration();
    CVLINK.clear();
    CVCALB.clear();
  }
  void TearDown() override {
    qhprim::set_recorder(nullptr);
    qhdet::reset_services();
    qhdet::reset_cv_geometry();
    drop_calibration();
    if (int32_t l = CVLINK.I(cvl::LCVCS)) MZDROP(GCBANK.I(gcbank::IXSTOR), l, " ");
    CVLINK.clear();
    for (int w : {lk::kCD, lk::kCV, lk::kCJ, lk::kCZ}) RCLINK.I(w) = 0;
    RCLINK.I(58) = 0;
    Display::TearDown();
  }
  // The vertex chamber's calibration structures, in the constants division.
  static void drop_calibration() {
    const int ldac = RCLINK.I(lk::kDAC);
    for (int j : {1, 3}) {
      int32_t l = zebra::bank::link(ldac, j);
      if (l) MZDROP(GCBANK.I(gcbank::IXSTOR), l, " ");
    }
  }
  std::vector<Call> calls;

  std::vector<const Call*> ops(const std::string& op) const {
    std::vector<const Call*> v;
    for (const auto& c : calls)
      if (c.op == op) v.push_back(&c);
    return v;
  }
  int lcd() {
    if (!zebra::bank::live(RCLINK.I(lk::kCD))) RCLINK.I(lk::kCD) = book(RCLINK.I(lk::kREV), 4, "CD  ", 9, 1);
    return RCLINK.I(lk::kCD);
  }
  int dac() {
    if (!zebra::bank::live(RCLINK.I(lk::kDAC)))
      RCLINK.I(lk::kDAC) = book(RCLINK.I(lk::kRCO), 3, "DAC ", 10, 1, {.div = QVBANK.I(qvbank::kConstants)});
    return RCLINK.I(lk::kDAC);
  }
  void draw(DrawRoutine r, std::vector<int32_t> list) {
    calls.clear();
    r(list.data(), int(list.size()));
  }
};

// ---------------------------------------------------------------- CV

// A calibration structure of two sectors (1 axial of 12 wires at 10 + w cm,
// 2 stereo of 6 wires at 19 + w cm), the alignment (1, -2, 3, 0.1) and the
// wire ends -40 and +45, all groups of format type 1 at 16 wires a sector.
void cv_calibration(int dac, bool with_alignment = true) {
  CVCALB.I(1) = 1;
  for (int s = 1; s <= 72; ++s) CVCALB.I(5 + s) = 16 * (s - 1) + 1;
  const int lct = book(dac, 1, "CVCT", 5, 5, {.div = QVBANK.I(qvbank::kConstants)});
  IQ(lct + 1) = 2;
  IQ(lct + 2) = 12, IQ(lct + 3) = 6;
  IQ(lct + 4) = 1, IQ(lct + 5) = 2;
  // Banks may move at every booking: CVCT is found again from DAC.
  auto group = [](int g, int npar, int rows) {
    const int cvct = zebra::bank::link(RCLINK.I(lk::kDAC), 1);
    const int l = book(cvct, g, "CVCG", 0, 2 + npar * rows, {.div = QVBANK.I(qvbank::kConstants)});
    IQ(l + 1) = 1, IQ(l + 2) = npar;
    return l;
  };
  const int lr = group(1, 2, 32);
  for (int w = 1; w <= 12; ++w) Q(lr + 2 + 2 * (w - 1) + 1) = 10.0f + w;
  for (int w = 1; w <= 6; ++w) Q(lr + 2 + 2 * (16 + w - 1) + 1) = 19.0f + w;
  const int lz = group(2, 2, 1);
  Q(lz + 3) = 45, Q(lz + 4) = -40;
  if (with_alignment) {
    const int la = group(5, 6, 1);
    Q(la + 3) = 1, Q(la + 4) = -2, Q(la + 5) = 3, Q(la + 6) = 0.1f;
  }
}
// The derived sector bank: anode angle 10 s degrees, lower boundary 10 s - 5.
void cv_sectors() {
  int32_t l = 0;
  MZBOOK(ixcons(), l, CVLINK.I(cvl::LCVCS), 1, "CVCS", 0, 0, 2 + 9 * 72, 2, 0);
  CVLINK.I(cvl::LCVCS) = l;
  for (int s = 1; s <= 72; ++s) {
    Q(l + 3 + 9 * (s - 1)) = float(10 * s) * 0.01745329f;
    Q(l + 10 + 9 * (s - 1)) = float(10 * s - 5) * 0.01745329f;
  }
}

// The radius and centre of a circle of 61 points, and its z.
struct Circle {
  float r, x0, y0, z;
};
Circle circle_of(const Call& c) {
  // Points at 6 and 66 degrees... the first point is at 3 degrees, the 31st
  // opposite it: the centre is their midpoint.
  const float* a = &c.v[0];
  const float* b = &c.v[3 * 30];
  const float x0 = (a[0] + b[0]) / 2, y0 = (a[1] + b[1]) / 2;
  return {std::hypot(a[0] - x0, a[1] - y0), x0, y0, a[2]};
}

TEST_F(Central, VertexChamberGeometryByFlagWithAndWithoutCalibration) {
  // Without the calibration: the initial radii about (0, 0), ends at +-50.
  draw(CVDGEO, {1});
  auto lines = ops("PPL3");
  ASSERT_EQ(lines.size(), 4u);
  const float want1[4][2] = {{23.5f, -50}, {23.5f, 50}, {7.9f, -50}, {7.9f, 50}};
  for (int i = 0; i < 4; ++i) {
    ASSERT_EQ(lines[i]->points(), 61);
    Circle c = circle_of(*lines[i]);
    EXPECT_NEAR(c.r, want1[i][0], 1e-3);
    EXPECT_NEAR(c.z, want1[i][1], 1e-4);
    EXPECT_NEAR(c.x0, 0, 1e-4);
  }
  draw(CVDGEO, {0});
  EXPECT_TRUE(calls.empty());

  // With it: radii from the first and last wires, ends z0 + 45 and z0 - 40,
  // circles about the offsets, lines turned back by the rotation.
  cv_calibration(dac());
  cv_sectors();
  draw(CVDGEO, {7});
  lines = ops("PPL3");
  ASSERT_EQ(lines.size(), 10u + 2 * 36 + 2 * 36);
  const float radii[5] = {10.5f, 19.5f, 22.5f, 25.5f, 7.9f};  // axial in, stereo in, axial out, stereo out, pipe
  for (int i = 0; i < 10; ++i) {
    Circle c = circle_of(*lines[i]);
    EXPECT_NEAR(c.r, radii[i / 2], 1e-3) << i;
    EXPECT_NEAR(c.x0, 1, 1e-4);
    EXPECT_NEAR(c.y0, -2, 1e-4);
    EXPECT_NEAR(c.z, i % 2 ? 3 + 45 : 3 - 40, 1e-4);
  }
  // Anode plane of sector 5 at z+ and boundary of sector 36 at z-.
  auto check = [&](const Call& c, float deg, float z) {
    ASSERT_EQ(c.points(), 2);
    const float phi = deg * 0.01745329f - 0.1f;
    const float r[2] = {10.5f, 22.5f};
    for (int k = 0; k < 2; ++k) {
      EXPECT_NEAR(c.v[3 * k], 1 + r[k] * std::cos(phi), 1e-3);
      EXPECT_NEAR(c.v[3 * k + 1], -2 + r[k] * std::sin(phi), 1e-3);
      EXPECT_FLOAT_EQ(c.v[3 * k + 2], z);
    }
  };
  check(*lines[10 + 2 * 4 + 1], 50, 48);
  check(*lines[10 + 72 + 2 * 35], 355, -37);
  // Pick ids: 0 for the circles, the sector for its lines.
  auto picks = ops("PSPKID");
  ASSERT_EQ(picks.size(), 1u + 72);
  EXPECT_EQ(picks[0]->v[0], 0);
  EXPECT_EQ(picks[36]->v[0], 36);
}

TEST_F(Central, VertexChamberGeometryMessages) {
  // Anode planes without the derived sector bank: circles, then the message.
  draw(CVDGEO, {2});
  EXPECT_EQ(ops("PPL3").size(), 10u);
  EXPECT_EQ(count_lines("Chamber derived sector bank not present"), 1);
  // A calibration without its alignment group draws nothing.
  cv_calibration(dac(), false);
  draw(CVDGEO, {7});
  EXPECT_TRUE(ops("PPL3").empty());
  EXPECT_EQ(count_lines("No chamber geometrical data found in the Banks"), 1);
}

// A hit of two solutions (side word, assignment, x) in sector s of the hit
// structure.
struct Sol {
  int side, track;
  float x;
};
class CvHits : public Central {
 protected:
  void SetUp() override {
    Central::SetUp();
    RCLINK.I(lk::kCV) = book(lcd(), 1, "CV  ", 4, 1);
    lht = book(RCLINK.I(lk::kCV), 1, "CVHT", 72, 1);
    IQ(lht + 1) = 72;
  }
  void hit(int s, Sol a, Sol b) {
    int lhs = zebra::bank::link(lht, s);
    if (!lhs) lhs = book(lht, s, "CVHS", 20, 3);
    const int j = IQ(lhs + 2) + 1;
    IQ(lhs + 2) = j;
    const int l1 = book(lhs, j, "CVHD", 0, 26);
    int32_t l2 = 0, sup = l1;
    MZBOOK(ixevent(), l2, sup, 0, "CVHD", 0, 0, 26, 2, 0);
    const int l1now = zebra::bank::link(zebra::bank::link(lht, s), j);
    for (auto [l, sol] : {std::pair{l1now, a}, std::pair{int(l2), b}}) {
      IQ(l + 1) = sol.side, IQ(l + 3) = s * 10000 + 100 + j, IQ(l + 5) = sol.track;
      Q(l + 6) = sol.x, Q(l + 7) = float(s), Q(l + 8) = 0;
    }
  }
  int lht = 0;
  // The x of every marker drawn with the colour of a bundle, in order.
  std::vector<float> xs(const std::string& op) const {
    std::vector<float> v;
    for (const auto* c : ops(op))
      for (int k = 0; k < c->points(); ++k) v.push_back(c->v[3 * k]);
    return v;
  }
};

// Ticks of assigned hits (flag 3) are drawn by the 200: those 0.35 long, the
// ones left at the end 0.5.
TEST_F(CvHits, TicksOfFullListsAreShorter) {
  for (int s = 1; s <= 11; ++s)
    for (int j = 0; j < 20; ++j) hit(s, {1, 1001, 12.0f + 0.1f * float(j)}, {2, 0, 14.0f});
  draw(CVDHIT, {3});
  auto lines = ops("PPL3");
  ASSERT_EQ(lines.size(), 220u);
  for (std::size_t k = 0; k < lines.size(); ++k) {
    const float* v = lines[k]->v.data();
    EXPECT_NEAR(std::hypot(v[3] - v[0], v[4] - v[1]), k < 200 ? 0.35f : 0.5f, 0.01f) << k;
  }
}

TEST_F(CvHits, SolutionsGoByAssignmentAndSideWord) {
  hit(1, {1, 0, 1}, {2, 0, 2});        // neither assigned: two unassigned
  hit(1, {1, 1001, 3}, {2, 0, 4});     // one assigned: one assigned, one ghost
  hit(1, {0, 1001, 5}, {2, 1001, 6});  // out of the window: not drawn
  struct Case {
    int flag;
    std::vector<float> markers;  // assigned, unassigned, ghost in drawing order
    int ticks;
  } cases[] = {{1, {3, 1, 2, 4}, 0}, {2, {3, 1, 2}, 0}, {3, {1, 2}, 1}};
  for (const auto& c : cases) {
    draw(CVDHIT, {c.flag});
    EXPECT_EQ(xs("PPM3"), c.markers) << c.flag;
    // A tick is one 2-point line through the point, radial.
    auto lines = ops("PPL3");
    ASSERT_EQ(int(lines.size()), c.ticks) << c.flag;
    if (c.ticks) {
      const float* v = lines[0]->v.data();
      EXPECT_NEAR(std::hypot(v[3] - v[0], v[4] - v[1]), 0.5f, 0.01f);
      EXPECT_NEAR(v[0] * v[4] - v[1] * v[3], 0, 1e-4);  // radial
    }
  }
}

TEST_F(CvHits, PerSectorListDrawsOnlyItsSectors) {
  hit(2, {1, 0, 20}, {1, 0, 21});
  hit(5, {1, 0, 50}, {1, 0, 51});
  std::vector<int32_t> list(72, 0);
  list[4] = 1;
  draw(CVDHIT, list);
  EXPECT_EQ(xs("PPM3"), (std::vector<float>{50, 51}));
  // A header claiming more sectors than it has links reads only those.
  IQ(lht + 1) = 100000;
  draw(CVDHIT, {1});
  EXPECT_EQ(xs("PPM3"), (std::vector<float>{20, 21, 50, 51}));
}

TEST_F(CvHits, TracksStartAtTheirFirstHitOrTheirClosestApproach) {
  const int lcv = RCLINK.I(lk::kCV);
  const int ltop = book(lcv, 2, "CVTT", 3, 3);
  auto tracks = [&](int j, std::vector<int> types) {
    const int ll = book(ltop, j, "CVTL", int(types.size()), 1);
    IQ(ll + 1) = int(types.size());
    for (size_t k = 0; k < types.size(); ++k) {
      const int lt = book(ll, int(k) + 1, "CVTR", 1, 33);
      IQ(lt + 1) = types[k];
      // A straight line along x: kappa 0, phi0 0, d0 -1 (y = 1), tan 0, z0 2.
      Q(lt + 11) = 1e-6f, Q(lt + 12) = 0, Q(lt + 13) = -1, Q(lt + 14) = 0, Q(lt + 15) = 2;
      const int lh = book(lt, 1, "CVTH", 2, 0);
      for (int h = 1; h <= 2; ++h) {
        const int l = book(lh, h, "CVHD", 0, 26);
        Q(l + 6) = h == 1 ? 5.0f : 20.0f, Q(l + 7) = 1, Q(l + 8) = 2;
      }
    }
  };
  draw(CVDREC, {1});
  EXPECT_EQ(count_lines("The final track information is absent"), 1);
  tracks(1, {1});
  draw(CVDREC, {1});
  EXPECT_EQ(count_lines("The stereo track information is absent"), 1);
  tracks(3, {1, 2});
  const float first[3] = {5, 1, 2}, last[3] = {20, 1, 2};
  float on_first[3], on_last[3], dir[3], slen = 0;
  QWSWIM(1e-6f, 0, -1, 0, 2, 1, first, on_first, dir, &slen);
  QWSWIM(1e-6f, 0, -1, 0, 2, 1, last, on_last, dir, &slen);
  for (int f : {1, 2}) {
    draw(CVDREC, {f});
    auto lines = ops("PPL3");
    ASSERT_EQ(lines.size(), 2u) << f;  // the final track and the stereo track of type 2
    const float* p = lines[0]->v.data();
    // Flag 2: the point of closest approach (-d0 sin phi0, d0 cos phi0, z0).
    const float want[3] = {f == 2 ? 0.0f : on_first[0], f == 2 ? -1.0f : on_first[1], f == 2 ? 2.0f : on_first[2]};
    for (int c = 0; c < 3; ++c) EXPECT_NEAR(p[c], want[c], 1e-3) << f;
    const float* e = &lines[0]->v[3 * (lines[0]->points() - 1)];
    for (int c = 0; c < 3; ++c) EXPECT_NEAR(e[c], on_last[c], 1e-3) << f;
    auto picks = ops("PSPKID");
    ASSERT_EQ(picks.size(), 3u);
    EXPECT_EQ(picks[2]->v[0], 2);
  }
}

TEST_F(Central, VertexChamberTrackBankMessages) {
  RCLINK.I(lk::kCD) = 0;
  draw(CVDREC, {1});
  EXPECT_TRUE(out.empty()) << out;  // no central-detector bank: nothing said
  lcd();
  draw(CVDREC, {1});
  EXPECT_EQ(count_lines("The CV event bank is absent"), 1);
  RCLINK.I(lk::kCV) = book(lcd(), 1, "CV  ", 4, 1);
  draw(CVDREC, {1});
  EXPECT_EQ(count_lines("The CV Top level track bank is absent"), 1);
}

// ---------------------------------------------------------------- CJ

TEST_F(Central, JetChamberConstantsBuiltWhenMissing) {
  // The constants a drawing of the chamber built before this test dropped.
  xtavo_test::drop_jet_chamber_constants();
  // No run-constants tree to hang them on: both messages, nothing drawn.
  const int rco = RCLINK.I(lk::kRCO);
  RCLINK.I(lk::kRCO) = 0;
  draw(CJDGEO, {1});
  RCLINK.I(lk::kRCO) = rco;
  EXPECT_EQ(count_lines("LCJC=0 : calling CJISTR"), 1);
  EXPECT_EQ(count_lines("Still LCJC=0 : sorry."), 1);
  EXPECT_TRUE(ops("PPL3").empty());
  // With the central-detector constants (as the job's start books them), the
  // built-in description makes the constants bank: every sector.
  int32_t cdc = zebra::bank::down(RCLINK.I(lk::kRCO), 4);
  const bool booked = !zebra::bank::live(cdc);
  if (booked) cdc = book(RCLINK.I(lk::kRCO), 4, "CDC ", 11, 11, {.div = QVBANK.I(qvbank::kConstants)});
  out.clear();
  draw(CJDGEO, {1});
  EXPECT_EQ(count_lines("LCJC=0 : calling CJISTR"), 1);
  EXPECT_EQ(count_lines("Still LCJC=0 : sorry."), 0);
  // Built before the set-up reads them: no missing bank is reported.
  for (const char* r : {"CJGGDP", "CJFSPA", "CJFPAR", "CJDEFP", "Top link of CJ Tavo constants"})
    EXPECT_EQ(count_lines(r), 0) << r << out;
  ASSERT_TRUE(zebra::bank::live(RCLINK.I(58)));
  EXPECT_EQ(ops("PPL3").size(), 3u * 24);
  // A one-entry list of 0 draws no sector; a per-sector list its own.
  draw(CJDGEO, {0});
  EXPECT_TRUE(ops("PPL3").empty());
  std::vector<int32_t> list(24, 0);
  list[6] = 1;
  draw(CJDGEO, list);
  EXPECT_EQ(ops("PPL3").size(), 3u);
  // The track drawings report the missing result banks.
  lcd();
  CJPLAH(0, 1);
  EXPECT_EQ(count_lines("Top CJ result bank not available"), 1);
  if (booked) {
    MZDROP(GCBANK.I(gcbank::IXSTOR), cdc, " ");
    RCLINK.I(lk::kCDC) = 0;
  } else if (int32_t l = zebra::bank::down(cdc, 2)) {
    MZDROP(GCBANK.I(gcbank::IXSTOR), l, " ");  // the jet-chamber constants made here
  }
}

// ---------------------------------------------------------------- CZ

class Cz : public Central {
 protected:
  void TearDown() override {
    CZLINK.I(cz::kCZGO) = 0;
    Central::TearDown();
  }
  // The nominal geometry: cells of half-sizes 2 x 10 x 5 cm, so chambers of
  // 2 x 10 x 40 (eight cells along z), the frame origin at x0 = 3.5 * word
  // 10 + word 9 = 0 from the chamber's centre line. Word 2, the wire's half
  // length, is not a dimension of the box.
  void dims() {
    const int lcal = book(dac(), 3, "CZCT", 5, 1, {.div = QVBANK.I(qvbank::kConstants)});
    const int l = book(lcal, 4, "CZGO", 0, 100, {.div = QVBANK.I(qvbank::kConstants)});
    Q(l + 2) = 99, Q(l + 4) = 2, Q(l + 5) = 10, Q(l + 6) = 5;
    CZLINK.I(cz::kCZGO) = l;
  }
};

TEST_F(Cz, ChamberBoxesByFlag) {
  dims();
  struct Case {
    int flag;
    std::vector<float> zs;  // z of the end-face rectangles and cross-sections
    size_t faces;
  } cases[] = {{1, {40, -40}, 0}, {2, {40, -40}, 2}, {3, {0, 10, -10, 20, -20, 30, -30, 40, -40}, 2}};
  for (const auto& c : cases) {
    calls.clear();
    CZPLGE(4, c.flag);
    auto lines = ops("PPL3");
    ASSERT_EQ(lines.size(), c.zs.size() + c.faces) << c.flag;
    for (size_t i = 0; i < c.zs.size(); ++i) {
      ASSERT_EQ(lines[i]->points(), 5);
      for (int k = 0; k < 5; ++k) EXPECT_FLOAT_EQ(lines[i]->v[3 * k + 2], c.zs[i]) << c.flag;
    }
    // Chamber 4 is turned by 45 degrees: corner (dx, dy) lands there.
    const float a = 3 * fortran::pi<float> / 12;
    EXPECT_NEAR(lines[0]->v[0], 2 * std::cos(a) - 10 * std::sin(a), 1e-4);
    EXPECT_NEAR(lines[0]->v[1], 2 * std::sin(a) + 10 * std::cos(a), 1e-4);
    if (c.faces) {
      const auto& f = *lines[c.zs.size()];
      EXPECT_FLOAT_EQ(f.v[2], 40);
      EXPECT_FLOAT_EQ(f.v[3 * 2 + 2], -40);
    }
  }
  calls.clear();
  CZPLGE(25, 3);
  EXPECT_TRUE(calls.empty());
  EXPECT_EQ(count_lines("Non-correct panel # IPAN0"), 1);
  draw(CZDGEO, {1});
  EXPECT_EQ(ops("PPL3").size(), 24u * 2);
}

TEST_F(Cz, DigitsAndSegmentsOfAChamber) {
  const int lcz = book(lcd(), 3, "CZ  ", 4, 1);
  RCLINK.I(lk::kCZ) = lcz;
  // Groups: 1 in chamber 5 with 2 digits, 2 in chamber 6 whose digit bank
  // is missing. Digit k of group 1 at global x k - 1, y 1, resolved z 2,
  // solutions 3 and 4, in the group bank the digitisation books.
  const int lh = book(lcz, 1, "CZDI", 2, 5);
  IQ(lh + 1) = 2, IQ(lh + 2) = 50, IQ(lh + 3) = 60, IQ(lh + 4) = 2, IQ(lh + 5) = 1;
  CZLINT.I(cz::kLCZDI) = lh;
  CZDBOK(1);
  CZLINT.I(cz::kLCZDI) = 0;
  const int ld = zebra::bank::link(lh, 1);
  ASSERT_GT(ld, 0);
  IQ(ld + 1) = 2;
  for (int j = 1; j <= 12; ++j)
    for (int k = 1; k <= 2; ++k)
      Q(zebra::bank::link(ld, j) + k) = j == 8 ? float(k - 1) : j == 9 ? 1.0f : j >= 10 ? float(j - 8) : 99.0f;
  const int ls = book(lcz, 2, "CZSH", 1, 2);
  IQ(ls + 1) = 1, IQ(ls + 2) = 50;
  const int le = book(ls, 1, "CZSE", 1, 2);
  IQ(le + 1) = 1, IQ(le + 2) = 2;
  const int lg = book(le, 1, "CZSG", 0, 3);
  IQ(lg + 1) = 1002, IQ(lg + 2) = 1001, IQ(lg + 3) = 1099;  // the last names no digit
  draw(CZDHIT, {1});
  auto m = ops("PPM3");
  ASSERT_EQ(m.size(), 2u);
  EXPECT_EQ(m[0]->v, (std::vector<float>{0, 1, 3, 1, 1, 3}));
  EXPECT_EQ(m[1]->v, (std::vector<float>{0, 1, 4, 1, 1, 4}));
  EXPECT_EQ(count_lines("CZDG bank missing !!"), 1);
  draw(CZDREC, {1});
  auto l = ops("PPL3");
  ASSERT_EQ(l.size(), 1u);
  EXPECT_EQ(l[0]->v, (std::vector<float>{1, 1, 2, 0, 1, 2}));
}

TEST_F(Cz, MissingDigitsAreRebuiltFromRawData) {
  lcd();
  const int lda = book(RCLINK.I(lk::kREV), 3, "DA  ", 21, 1);
  RCLINK.I(lk::kDA) = lda;
  const int lra = book(lda, 3, "CZRA", 5, 25);
  book(lra, 1, "CZFA", 0, 1);
  draw(CZDHIT, {1});
  EXPECT_EQ(count_lines("Calling CZGRD to recreate hits"), 1);
  EXPECT_TRUE(zebra::bank::live(RCLINK.I(lk::kCZ))) << "the event bank booked for the rebuilt digits";
  EXPECT_TRUE(ops("PPM3").empty()) << "an empty pulse record makes no digits";
}

TEST_F(Cz, RebuildingBooksTheEventBankAndDropsAnOldPulseAnalysis) {
  // Raw bank links: 1 FADC data, 2 online digits, 3 chamber-frame digits,
  // 4 unpacked digits (with n of them).
  struct Case {
    const char* name;
    bool raw, fadc, chamber_frame;
    int unpacked;  // -1: no bank
  };
  const Case cases[] = {
      {"FADC data: pointers, pulses afresh, digitised", true, true, false, -1},
      {"an old unpacked bank is dropped first", true, true, false, 5},
      {"chamber-frame digits only", true, false, true, -1},
      {"unpacked digits only", true, false, false, 2},
      {"empty unpacked digits", true, false, false, 0},
      {"no raw bank", false, false, false, -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    xtavo_test::new_event();
    for (int w : {lk::kCD, lk::kCZ, lk::kDA}) RCLINK.I(w) = 0;
    const int cdb = lcd();
    if (c.raw) {
      const int lda = RCLINK.I(lk::kDA) = book(RCLINK.I(lk::kREV), 3, "DA  ", 21, 1);
      const int lra = book(lda, 3, "CZRA", 5, 25);
      if (c.fadc) book(lra, 1, "CZFA", 0, 1);
      if (c.chamber_frame) book(lra, 3, "CZRT", 2, 1);
      if (c.unpacked >= 0) IQ(book(lra, 4, "CZUD", 0, 1) + 1) = c.unpacked;
    }
    const int old = zebra::bank::link(zebra::bank::down(RCLINK.I(lk::kREV), 3), 4);
    CZGRD();
    // The event bank, booked under the central-detector bank.
    const int lcz = zebra::bank::down(cdb, 3);
    ASSERT_TRUE(zebra::bank::live(lcz));
    EXPECT_EQ(RCLINK.I(lk::kCZ), lcz);
    EXPECT_EQ(zebra::bank::nl(lcz), 10);
    EXPECT_EQ(zebra::bank::ns(lcz), 10);
    EXPECT_EQ(zebra::bank::nd(lcz), 10);
    if (c.fadc && c.unpacked >= 0) {
      EXPECT_FALSE(zebra::bank::live(old)) << "the old unpacked digits dropped";
    }
  }
}

TEST_F(Cz, RebuildingKeepsAnEventBankAndSetsTheEventRangeSwitches) {
  const int lcz = book(lcd(), 3, "CZ  ", 4, 1);
  const int lh = book(lcz, 1, "CZDH", 0, 1);
  CRO.I(cro::kEventsRead) = 5;
  // Capture 1-10, plot 6-9, print 5-5.
  CZPRM0.I(czp::kCapt) = 1, CZPRM0.I(czp::kCapt + 1) = 10, CZPRM0.I(czp::kPlot) = 6, CZPRM0.I(czp::kPlot + 1) = 9,
  CZPRM0.I(czp::kPrint) = 5, CZPRM0.I(czp::kPrint + 1) = 5;
  CZGRD();
  EXPECT_EQ(RCLINK.I(lk::kCZ), lcz);
  EXPECT_EQ(zebra::bank::down(lcd(), 3), lcz);
  EXPECT_EQ(CZLINT.I(cz::kLCZDI), lh) << "the digit structure taken from the event bank";
  EXPECT_EQ(CZPRM0.I(czp::kCaptFlag), 1);
  EXPECT_EQ(CZPRM0.I(czp::kPlotFlag), 0);
  EXPECT_EQ(CZPRM0.I(czp::kPrintFlag), 1);
  for (int w : {6, 7, 11, 12, 16, 17, 26, 27, 28}) CZPRM0.I(w) = 0;
}

// ---------------------------------------------------------------- CT, CX, CE

class Ct : public Central {
 protected:
  // Track t: fit code, hits at x = 10, 20, 30 on y = -1 (the helix's line),
  // and an exit code with its exit point.
  void SetUp() override {
    Central::SetUp();
    RCLINK.I(lk::kCT) = book(lcd(), 4, "CT  ", 4, 1);
  }
  void track(int t, int fit, int nhits, int exit) {
    const int lct = RCLINK.I(lk::kCT);
    IQ(lct + 1) = std::max<int>(IQ(lct + 1), t);
    const int lts = book(lct, t, "CTTS", 2, 33);
    IQ(lts + 3) = fit, IQ(lts + 4) = nhits;
    Q(lts + 11) = 1e-6f, Q(lts + 12) = 0, Q(lts + 13) = -1, Q(lts + 14) = 0.5f, Q(lts + 15) = 2;
    if (nhits > 0) {
      const int lth = book(lts, 1, "CTTH", 3, 1);
      const float c[3][3] = {{10, 20, 30}, {-1, -1, -1}, {0, 0, 0}};
      for (int k = 0; k < 3; ++k) {
        const int l = book(lth, k + 1, "CTHC", 0, 3);
        for (int h = 0; h < 3; ++h) Q(l + 1 + h) = c[k][h];
      }
    }
    if (exit >= 0) {
      const int ltx = book(lts, 2, "CTTX", 0, 12);
      IQ(ltx + 2) = exit;
      Q(ltx + 10) = 100, Q(ltx + 11) = -1, Q(ltx + 12) = 52;
    }
  }
};

TEST_F(Ct, TracksFromClosestApproachToExitOrBetweenTheirHits) {
  track(1, 0, 3, 1);   // hits and an exit
  track(2, -1, 3, 1);  // failed fit: never drawn
  track(3, 0, 0, 0);   // no exit, no hits: not drawn
  track(4, 0, 3, 0);   // exit code 0: its hits decide
  auto ends = [](const Call& c) {
    const float* a = c.v.data();
    const float* b = &c.v[3 * (c.points() - 1)];
    return std::vector<float>{a[0], a[1], a[2], b[0], b[1], b[2]};
  };
  auto z_at = [](float x) { return 2 + 0.5f * QWCIRB(1e-6f, 0, -1, x, -1); };
  draw(CTDREC, {1});
  auto lines = ops("PPL3");
  ASSERT_EQ(lines.size(), 2u);
  auto e = ends(*lines[0]);
  const std::vector<float> w1 = {0, -1, 2, 100, -1, 52};
  for (int k = 0; k < 6; ++k) EXPECT_NEAR(e[k], w1[k], 1e-3) << k;
  e = ends(*lines[1]);
  const std::vector<float> w4 = {0, -1, 2, 30, -1, z_at(30)};
  for (int k = 0; k < 6; ++k) EXPECT_NEAR(e[k], w4[k], 1e-3) << k;
  EXPECT_TRUE(ops("PPM3").empty());  // no vertices at f = 1
  // f = 3: from the first hit to the last, z on the helix.
  draw(CTDREC, {3});
  lines = ops("PPL3");
  ASSERT_EQ(lines.size(), 2u);
  e = ends(*lines[0]);
  const std::vector<float> w3 = {10, -1, z_at(10), 30, -1, z_at(30)};
  for (int k = 0; k < 6; ++k) EXPECT_NEAR(e[k], w3[k], 1e-3) << k;
  // f = 2 adds the vertices that have a fit bank.
  const int lcx = book(lcd(), 7, "CX  ", 3, 1);
  for (int i : {1, 3}) {
    const int lp = book(book(lcx, i, "CXN ", 1, 1), 1, "CXP ", 0, 3);
    Q(lp + 1) = float(i), Q(lp + 2) = 0, Q(lp + 3) = 0;
  }
  book(lcx, 2, "CXN ", 1, 1);
  draw(CTDREC, {2});
  auto m = ops("PPM3");
  ASSERT_EQ(m.size(), 2u);
  EXPECT_EQ(m[1]->v, (std::vector<float>{3, 0, 0}));
  EXPECT_EQ(ops("PSPKID").back()->v[0], 3);
}

TEST_F(Central, CentralTracksFallBackToTheDst) {
  qhtest::put("CTRK", 1, {{"NHCJ", 100}},
              {{"PX", 2.6}, {"PY", 1.4}, {"PZ", 0.9}, {"P", 3}, {"KAPP", 0.002}, {"PHI0", 0.5}, {"D0", 0.1},
               {"TLAM", 0.3}, {"Z0", 1}, {"CHIR", 5}, {"R1", 30}, {"R2", 150}});
  for (int f : {1, 2, 3}) {
    out.clear();
    draw(CTDREC, {f});
    EXPECT_EQ(count_lines("Relevant CT banks not found"), 1) << f;
    EXPECT_EQ(count_lines("Retrieving data from DST banks instead"), 1) << f;
    EXPECT_EQ(ops("PPL3").empty(), f == 2) << f;
    EXPECT_EQ(ops("PSTXAL").size(), f == 3 ? 1u : 0u) << f;
  }
  draw(CTDHIT, {1});
  EXPECT_EQ(count_lines("Relevant CT banks not found"), 2);
}

// Points of the extrapolation recorder: (track, detector).
struct Ext {
  static void points(const std::string&, const std::string&, int, int, int32_t* t, float* p, int& n) {
    const std::pair<int, const char*> pts[] = {{1, "EB  "}, {1, "EB  "}, {1, "HB  "}, {2, "XX  "}, {2, "MB  "}};
    n = 5;
    for (int i = 0; i < 5; ++i) {
      t[i] = pts[i].first;
      p[15 * i] = std::bit_cast<float>(fortran::hollerith(pts[i].second));
      p[15 * i + 2] = 200, p[15 * i + 3] = 0, p[15 * i + 4] = 0;
      p[15 * i + 5] = 4, p[15 * i + 6] = 0, p[15 * i + 7] = 0;
    }
  }
};

TEST_F(Central, ExtrapolationsOneArrowPerTrackAndDetector) {
  draw(CEDREC, {1});
  EXPECT_TRUE(ops("PPL3").empty());
  EXPECT_EQ(count_lines("Dummy version of RFEXTK called"), 1);
  qhdet::services().rfextk = Ext::points;
  draw(CEDREC, {1});
  std::vector<float> picks;
  for (const auto* c : ops("PSPKID")) picks.push_back(c->v[0]);
  EXPECT_EQ(picks, (std::vector<float>{1, 1, 2}));
  // Each arrow 25 sqrt(p) = 50 cm long along x from x = 200.
  float xmax = 0;
  for (const auto* c : ops("PPL3"))
    for (int k = 0; k < c->points(); ++k) xmax = std::max(xmax, c->v[3 * k]);
  EXPECT_NEAR(xmax, 250, 1e-3);
}

}  // namespace
