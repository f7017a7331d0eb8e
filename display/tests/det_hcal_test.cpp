// The hadron calorimeter drawn: barrel strip geometry against the module
// tables, the wedge, layer and strip messages, the dead-strip question with
// its answers, end-cap modules, tower and strip hits.
#include <gtest/gtest.h>

#include <cmath>
#include <deque>
#include <string>
#include <vector>

#include "calorimetry/hadron/hc.hpp"
#include "calorimetry/hadron/hp.hpp"
#include "display/qh_det.hpp"
#include "display/qh_det_services.hpp"
#include "display/qh_primitives.hpp"
#include "display/tests/display_fixture.hpp"
#include "fortran/intrinsics.hpp"
#include "framework/blocks.hpp"
#include "testing/banks.hpp"
#include "zebra/bank_reads.hpp"
#include "zebra/zebra.hpp"

namespace {

using qhprim::Call;

// Recorders: the terminal's answers, the strips asked for, hit banks by
// name.
struct Rec {
  static inline std::deque<std::pair<int, std::string>> answers;
  static inline int asked = 0;
  static int answer(std::string& line) {
    ++asked;
    if (answers.empty()) return -1;
    auto [rc, a] = answers.front();
    answers.pop_front();
    line = a;
    return rc;
  }
};

// Hit banks of HB (link 1 of HC) or HE (link 2): tower hits and the strip
// hits of layer 1, hand-made.
void hits(int j, const std::vector<std::vector<float>>& towers, const std::vector<std::vector<float>>& strips) {
  int hc = RCLINK.I(lk::kHC);
  if (!zebra::bank::live(hc)) hc = RCLINK.I(lk::kHC) = xtavo_test::book(RCLINK.I(lk::kREV), 6, "HC  ", 4, 0);
  int32_t old = zebra::bank::down(hc, j);
  if (zebra::bank::live(old)) MZDROP(ixstor(), old, " ");
  const int top = xtavo_test::book(RCLINK.I(lk::kHC), j, j == 1 ? "HB  " : "HE  ", 3, 0);
  const int hh = xtavo_test::book(top, 1, j == 1 ? "HBHH" : "HEHH", 11, 11);
  auto fill = [](int l, const std::vector<std::vector<float>>& v, int size) {
    for (size_t i = 0; i < v.size(); ++i)
      for (int k = 0; k < size; ++k) Q(l + 1 + size * static_cast<int>(i) + k) = v[i][static_cast<size_t>(k)];
  };
  fill(xtavo_test::book(hh, 1, j == 1 ? "HBTH" : "HETH", 0, 8 * static_cast<int>(towers.size()), {.iod = 3}), towers, 8);
  const int sh = xtavo_test::book(zebra::bank::down(zebra::bank::down(RCLINK.I(lk::kHC), j), 1), 3,
                                  j == 1 ? "HBSH" : "HESH", 0, 6 * static_cast<int>(strips.size()), {.iod = 3});
  fill(sh, strips, 6);
}

class Hcal : public qhtest::Display {
 protected:
  void SetUp() override {
    Display::SetUp();
    qhprim::set_recorder(&calls);
    qhdet::reset_services();
    auto& s = qhdet::services();
    s.read_answer = Rec::answer;
    dead(0, 0);
    Rec::answers.clear();
    Rec::asked = 0;
  }
  void TearDown() override {
    qhprim::set_recorder(nullptr);
    qhdet::reset_services();
    dead(0, 0);
    Display::TearDown();
  }
  // The HV maps as an event's record leaves them: the first nb barrel and
  // ne end-cap channels switched off (0 V), the others at 5000 V.
  static void dead(int nb, int ne) {
    if (!hc::hv_filled()) HTHVFL();
    for (int i = 1; i <= 864; ++i) HBHV.I(hbhv::hv(i)) = i <= nb ? 0 : 5000;
    for (int i = 1; i <= 384; ++i) HEHV.I(hehv::hve(i)) = i <= ne ? 0 : 5000;
  }
  std::vector<Call> calls;
  size_t count(const std::string& op) const {
    size_t n = 0;
    for (const auto& c : calls) n += c.op == op;
    return n;
  }
  std::vector<const Call*> ops(const std::string& op) const {
    std::vector<const Call*> v;
    for (const auto& c : calls)
      if (c.op == op) v.push_back(&c);
    return v;
  }
  void draw(DrawRoutine r, std::vector<int32_t> list) {
    calls.clear();
    r(list.data(), int(list.size()));
  }
};

TEST_F(Hcal, BarrelStripAgainstTheModuleTable) {
  // Wedge 1, layer 1: ten modules of 8 strips, halves of 329.8 and 398.2 cm
  // with a gap of 0.2 cm and 5 cm cut at the outer ends.
  HBDGE2(1, 1, 1);
  auto l = ops("PPL3");
  ASSERT_EQ(l.size(), 2u);
  const float u = 0.193f + 10 * (8 + 0.386f);
  const float d = 0.193f - (u - 0.193f) / 2 + 0.5f;
  const float c = (329.8f + 398.2f + 0.2f) / 2;
  const float ph = 0.5f * 0.2617994f;
  const float want[2][6] = {{336 * std::cos(ph) - d * std::sin(ph), 336 * std::sin(ph) + d * std::cos(ph), 5 - c, 0,
                             0, 329.8f - c},
                            {0, 0, c - 398.2f, 0, 0, c - 5}};
  for (int k = 0; k < 2; ++k) {
    EXPECT_NEAR(l[k]->v[0], want[0][0], 1e-3);
    EXPECT_NEAR(l[k]->v[1], want[0][1], 1e-3);
    EXPECT_NEAR(l[k]->v[2], want[k][2], 1e-3) << k;
    EXPECT_NEAR(l[k]->v[5], want[k][5], 1e-3) << k;
  }
  EXPECT_EQ(count("PPM3"), 2u);
  // Strip 9 is the first of module 2, 1.386 further across.
  calls.clear();
  HBDGE2(1, 1, 9);
  const float d9 = d + 8 + 0.386f;
  EXPECT_NEAR(ops("PPL3")[0]->v[0], 336 * std::cos(ph) - d9 * std::sin(ph), 1e-3);
}

TEST_F(Hcal, BarrelWedgeLayerAndStripMessages) {
  struct Case {
    int w, l, s;
    std::string text;
  } cases[] = {
      {8, 1, 5, "Invalid HB strip number:    5 (shd be  9-- 80)"},
      {5, 1, 73, "Invalid HB strip number:   73 (shd be  1-- 72)"},
      {25, 1, 1, "Invalid HB wedge number:   25 (shd be 1-24)"},
      {1, 0, 1, "Invalid HB layer number:    0 (shd be 1-9)"},
  };
  for (const auto& c : cases) {
    out.clear();
    calls.clear();
    HBDGE2(c.w, c.l, c.s);
    EXPECT_EQ(count_lines(c.text), 1) << out;
    EXPECT_EQ(count("PPL3"), 0u);
  }
  // 105 is the all-modules code, not a strip.
  calls.clear();
  HBDGE2(1, 1, 105);
  EXPECT_EQ(count("PPL3"), 2u * (10 * 3 - 1));
}

TEST_F(Hcal, BarrelFlags) {
  draw(HBDGEO, {1});
  EXPECT_EQ(count("PPL3"), 24u * 9 * 4);
  draw(HBDGEO, {8});
  EXPECT_EQ(count_lines("Unrecognized flag value:         8"), 24);
  EXPECT_EQ(count("PPL3"), 0u);
  draw(HBDGEO, {1, 1});
  EXPECT_EQ(count_lines("Invalid value of NFLAG:    2, shd be 1 or 24"), 1);
  std::vector<int32_t> per(24, 0);
  per[2] = 2;
  draw(HBDGEO, per);
  size_t want = 0;
  for (int l = 1; l <= 9; ++l) {
    calls.clear();
    HBDGE2(3, l, 105);
    want += count("PPL3");
  }
  draw(HBDGEO, per);
  EXPECT_EQ(count("PPL3"), want);
}

TEST_F(Hcal, DeadStripQuestionAndItsAnswers) {
  // 16 dead barrel channels: no question; the dead strips are drawn.
  dead(16, 0);
  draw(HBDGEO, {4});
  EXPECT_EQ(Rec::asked, 0);
  EXPECT_GT(count("PPL3"), 0u);
  EXPECT_EQ(count_lines("dead HB strips"), 0);
  dead(17, 0);
  struct Case {
    std::vector<std::pair<int, std::string>> answers;
    int asked;
    bool drawn;
  } cases[] = {
      {{{0, "y"}}, 1, true},
      {{{0, "Y         x"}}, 1, true},
      {{{0, "n"}}, 1, false},
      {{{0, "yes"}, {0, " Y"}, {0, "N"}}, 3, false},
      {{{6, ""}, {0, "y"}}, 2, true},  // a read error asks again
      {{}, 1, false},                  // end of input answers no
      {{{4, ""}}, 1, false},           // no terminal: no
  };
  for (const auto& c : cases) {
    Rec::answers.assign(c.answers.begin(), c.answers.end());
    Rec::asked = 0;
    out.clear();
    draw(HBDGEO, {4});
    EXPECT_EQ(Rec::asked, c.asked) << c.answers.size();
    EXPECT_EQ(count("PPL3") > 0, c.drawn);
    EXPECT_EQ(count_lines(" There seem to be about   765 dead HB strips"), 1) << out;
    EXPECT_EQ(count_lines(" Do you want to show the dead strips anyway(y/n)?"), c.asked);
    EXPECT_EQ(count_lines(" OK, this may take a while..."), c.drawn ? 1 : 0);
  }
  // End caps: 16 already ask.
  dead(0, 16);
  Rec::answers = {{0, "n"}};
  Rec::asked = 0;
  out.clear();
  draw(HEDGEO, {4});
  EXPECT_EQ(Rec::asked, 1);
  EXPECT_EQ(count_lines(" There seem to be about   768 dead HE strips"), 1) << out;
  EXPECT_EQ(count_lines(" the command SET/HITS HB(yes HB, not HE) 2."), 1);
}

TEST_F(Hcal, EndCapModulesAndMessages) {
  calls.clear();
  HEDGE2(2, 1, 3, 36, 2);
  auto l = ops("PPL3");
  ASSERT_EQ(l.size(), 2u);
  // Joining the x1 ends of strips 281 and 288 (module 36), then their x2
  // ends, at layer 3.
  float y1 = 0, y2 = 0;
  HESFYM(1, 281, y1), HESFYM(1, 288, y2);
  EXPECT_EQ(l[0]->v, (std::vector<float>{45.3f, y1, 453.5f, 45.3f, y2, 453.5f}));
  EXPECT_EQ(l[1]->v, (std::vector<float>{115.1f, y1, 453.5f, 115.1f, y2, 453.5f}));
  calls.clear();
  HEDGE2(1, 2, 1, 5, 1);  // quadrant 2 negates x, end 1 negates z
  float y5 = 0;
  HESFYM(2, 5, y5);
  EXPECT_EQ(ops("PPL3")[0]->v, (std::vector<float>{-219, y5, -426.5f, -311.4f, y5, -426.5f}));
  struct Case {
    int e, q, l, s, code;
    std::string text;
  } cases[] = {{3, 1, 1, 1, 1, "Invalid HE end number:     3, shd be 1-2"},
               {1, 5, 1, 1, 1, "Invalid HE quadrant number:     5, shd be 1-4"},
               {1, 1, 9, 1, 1, "Invalid HE layer number:     9, shd be 1-8"},
               {1, 1, 1, 1, 4, "Invalid HE code number:     4, shd be 1-3"},
               {1, 1, 1, 289, 3, "Invalid HE strip number:   289, shd be 1-288"},
               {1, 1, 1, 37, 2, "Invalid HE module number:    37, shd be 1-36"}};
  for (const auto& c : cases) {
    out.clear();
    HEDGE2(c.e, c.q, c.l, c.s, c.code);
    EXPECT_EQ(count_lines(c.text), 1) << out;
  }
}

TEST_F(Hcal, TowerAndStripHits) {
  // No towers, flag 2: the strips are drawn anyway.
  hits(1, {}, {{1.0f, 1.2f, 0.1f, 0.2f, 340, 350}});
  draw(HBDHIT, {2});
  auto l = ops("PPL3");
  ASSERT_EQ(l.size(), 1u);
  EXPECT_NEAR(l[0]->v[0], 340 * std::cos(0.1f), 1e-3);
  EXPECT_NEAR(l[0]->v[2], 340 / std::tan(1.0f), 1e-3);
  // A tower at theta pi/2 of the end cap sits at +z; depth 25 sqrt(E).
  hits(2, {{fortran::pi<float> / 2, 0.05f, 1.0f, 0.05f, 0, 4.0f, 0, 0}}, {});
  draw(HEDHIT, {1});
  float zmin = 1e9f, zmax = -1e9f;
  for (const auto* c : ops("PPL3"))
    for (int k = 0; k < c->points(); ++k) zmin = std::min(zmin, c->v[3 * k + 2]), zmax = std::max(zmax, c->v[3 * k + 2]);
  EXPECT_GT(zmin, 0);
  EXPECT_NEAR(zmax, 473 + 25 * 2, 0.05);
  // Barrel tower depth 336 + 25 sqrt(E).
  hits(1, {{1.5f, 0.05f, 1.0f, 0.05f, 0, 4.0f, 0, 0}}, {});
  draw(HBDHIT, {1});
  float rmax = 0;
  for (const auto* c : ops("PPL3"))
    for (int k = 0; k < c->points(); ++k) rmax = std::max(rmax, std::hypot(c->v[3 * k], c->v[3 * k + 1]));
  EXPECT_GT(rmax, 336 + 50 - 1);
  EXPECT_LT(rmax, 336 + 50 + 2);
}

TEST_F(Hcal, PoleTipPadsStripsAndClusters) {
  int32_t rev = RCLINK.I(lk::kREV), lhc = 0;
  MZBOOK(ixevent(), lhc, rev, -6, "HC  ", 4, 4, 1, 2, 0);
  RCLINK.I(lk::kHC) = lhc;
  int32_t lhp = 0;
  MZBOOK(ixevent(), lhp, lhc, -3, "HP  ", 2, 2, 1, 2, 0);
  int32_t lcl = 0;
  MZBOOK(ixevent(), lcl, lhp, -2, "HPCL", 6, 6, 21, 3, 0);
  // One coarse strip cluster of one strip: strip 9 of layer 5, sector 2.
  Q(lcl + 3) = 1;
  int32_t lsc = 0, lcs = 0;
  MZBOOK(ixevent(), lsc, lcl, -2, "HPSC", 1, 1, 11, 3, 0);
  MZBOOK(ixevent(), lcs, lsc, -1, "HPCS", 0, 0, 1, 3, 0);
  Q(lcs + 1) = 2200509;
  // Flag 2 without pads: no strips either.
  draw(HPDHIT, {2});
  EXPECT_EQ(count("PPL3"), 0u);
  EXPECT_FLOAT_EQ(HPMEAS.R(5), 349.3f);
  int32_t lpad = 0;
  MZBOOK(ixevent(), lpad, lhp, -1, "HPPD", 0, 0, 5, 2, 0);
  Q(lpad + 1) = 2, Q(lpad + 2) = 2001011, Q(lpad + 3) = 4, Q(lpad + 4) = 1001011, Q(lpad + 5) = 1;
  draw(HPDHIT, {2});
  float zmax = 0, zmin = 0;
  for (const auto* c : ops("PPL3"))
    for (int k = 0; k < c->points(); ++k) zmax = std::max(zmax, c->v[3 * k + 2]), zmin = std::min(zmin, c->v[3 * k + 2]);
  EXPECT_NEAR(zmax, 349.3f + 25 * 2, 0.05);  // pad 1 of 4 GeV forward
  EXPECT_NEAR(zmin, -(349.3f + 25), 0.05);   // pad 2 backward
  auto strip = ops("PPL3").back();
  EXPECT_NEAR(std::hypot(strip->v[0], strip->v[1]), 59, 1e-3);
  EXPECT_NEAR(std::hypot(strip->v[3], strip->v[4]), 179, 1e-3);
  EXPECT_NEAR(std::atan2(strip->v[1], strip->v[0]), (8.5f * 0.703f + 22.5f) * 3.14159265f / 180, 1e-4);
  EXPECT_NEAR(strip->v[2], 349.3f, 1e-3);
  // A cluster of the chain drawn between its limits.
  Q(lcl + 1) = 1;
  int32_t lc = 0, sup = lcl;
  MZBOOK(ixevent(), lc, sup, -1, "HPPC", 1, 1, 12, 3, 0);
  Q(lc + 2) = 1, Q(lc + 9) = 0.3f, Q(lc + 10) = 0.2f, Q(lc + 11) = 1.1f, Q(lc + 12) = 1.0f;
  draw(HPDREC, {1});
  EXPECT_GT(count("PPL3"), 0u);
  EXPECT_EQ(ops("PSPKID").back()->v[0], 1);
  RCLINK.I(lk::kHC) = RCLINK.I(lk::kHP) = 0;
}

}  // namespace
