// The lead-glass calorimeter drawn: outlines and blocks against the block
// model, hit blocks by threshold and flag, the clusters and their fall-back
// to the DST, and the messages of missing banks.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "calorimetry/em/ee/ee.hpp"
#include "calorimetry/em/em.hpp"
#include "display/qh_det.hpp"
#include "fortran/format.hpp"
#include "display/qh_det_services.hpp"
#include "display/qh_primitives.hpp"
#include "display/tests/display_fixture.hpp"
#include "framework/framework.hpp"
#include "testing/job.hpp"
#include "tools/rawsim/ee.hpp"
#include "tools/rawsim/rawsim.hpp"
#include "zebra/bank_reads.hpp"
#include "zebra/zebra.hpp"

namespace {

using qhprim::Call;

using qhtest::book;

class Calo : public qhtest::Display {
 protected:
  void SetUp() override {
    Display::SetUp();
    qhprim::set_recorder(&calls);
    qhdet::reset_services();
  }
  void TearDown() override {
    qhprim::set_recorder(nullptr);
    qhdet::reset_services();
    if (int32_t l = zebra::bank::link(RCLINK.I(lk::kECC), 5)) MZDROP(GCBANK.I(gcbank::IXSTOR), l, " ");
    for (int w : {lk::kEC, lk::kEB, lk::kEE, lk::kEM, lk::kECCLinks + 4}) RCLINK.I(w) = 0;
    Display::TearDown();
  }
  std::vector<Call> calls;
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
  std::vector<int> picks() const {
    std::vector<int> v;
    for (const auto* c : ops("PSPKID")) v.push_back(int(c->v[0]));
    return v;
  }
  int ec() {
    if (!zebra::bank::live(RCLINK.I(lk::kEC))) RCLINK.I(lk::kEC) = book(RCLINK.I(lk::kREV), 5, "EC  ", 6, 1);
    return RCLINK.I(lk::kEC);
  }
  // The end-cap block list: (code, energy) pairs, a third word when wide.
  void eeng(const std::vector<std::pair<float, float>>& blocks, bool wide = false) {
    RCLINK.I(lk::kEE) = book(ec(), 5, "EE  ", 4, 1);
    const int stride = wide ? 3 : 2;
    const int l = book(RCLINK.I(lk::kEE), 2, "EENG", 0, 1 + stride * int(blocks.size()));
    Q(l + 1) = float(blocks.size());
    for (size_t k = 0; k < blocks.size(); ++k) {
      Q(l + 2 + stride * int(k)) = blocks[k].first;
      Q(l + 3 + stride * int(k)) = blocks[k].second;
      if (wide) Q(l + 4 + stride * int(k)) = 77;
    }
  }
  void threshold(float t) {
    if (!zebra::bank::live(RCLINK.I(lk::kECC)))
      RCLINK.I(lk::kECC) = book(RCLINK.I(lk::kRCO), 5, "ECC ", 6, 1, {.div = QVBANK.I(qvbank::kConstants)});
    const int lecc = RCLINK.I(lk::kECC);
    const int leec = book(lecc, 5, "EEC ", 2, 1, {.div = QVBANK.I(qvbank::kConstants)});
    RCLINK.I(lk::kECCLinks + 4) = leec;
    Q(book(leec, 2, "EECU", 0, 1, {.div = QVBANK.I(qvbank::kConstants)}) + 1) = t;
  }
};

struct Face {
  float x, y, z;
};
Face face(int code) {
  int t = 0;
  float x, y, z, len, za, zb;
  EEBXYZ(code, t, x, y, z, len, za, zb);
  return {x, y, z};
}

TEST_F(Calo, BarrelOutline) {
  draw(EBDGEO, {1});
  auto l = ops("PPL3");
  ASSERT_EQ(l.size(), 12u);
  for (int i = 0; i < 4; ++i) {
    const float* p = l[i]->v.data();
    EXPECT_NEAR(std::hypot(p[0], p[1]), i < 2 ? 245 : 327, 1e-2);
    EXPECT_FLOAT_EQ(p[2], i % 2 ? 390 : -390);
  }
  EXPECT_EQ(l[4 + 5]->v, (std::vector<float>{0, 327, -390, 0, 327, 390}));
}

TEST_F(Calo, EndCapOutlinesAndBlocks) {
  draw(EEDGEO, {1});
  auto l = ops("PPL3");
  ASSERT_EQ(l.size(), 4u);
  // Outer: 15 blocks, 2 points each and one more for the 5 of type 2;
  // inner: 5 blocks, 2 points and one for the 2 of type 2, less the last.
  EXPECT_EQ(l[0]->points(), 4 * (2 * 35 - 1));
  EXPECT_EQ(l[1]->points(), 4 * (2 * 11 - 1));
  // The first outer point: (x, y + h) of block 3920 at its face; the
  // point 2 N0 - 2 is its reflection; the -z copy mirrors z.
  const Face b = face(3920);
  EXPECT_FLOAT_EQ(l[0]->v[0], b.x);
  EXPECT_FLOAT_EQ(l[0]->v[1], b.y + 4.7f);
  EXPECT_FLOAT_EQ(l[0]->v[2], b.z);
  EXPECT_FLOAT_EQ(l[0]->v[3 * 68], b.y + 4.7f);
  EXPECT_FLOAT_EQ(l[0]->v[3 * 68 + 1], b.x);
  // Turned by -90 degrees: (y, -x).
  EXPECT_FLOAT_EQ(l[0]->v[3 * 69], b.y + 4.7f);
  EXPECT_FLOAT_EQ(l[0]->v[3 * 69 + 1], -b.x);
  EXPECT_FLOAT_EQ(l[2]->v[2], -b.z);
  EXPECT_EQ(picks(), (std::vector<int>{2, 1}));

  // (2, 0): every block of the -z end cap outside the beam hole, none of +z.
  draw(EEDGEO, {2, 0});
  std::vector<int> want = {2, 1};
  for (int r = -19; r <= 19; ++r)
    for (int c = 1; c <= 39; ++c) {
      const int d2 = (c - 20) * (c - 20) + r * r;
      if (d2 >= 32 && d2 <= 392) want.push_back(100 * (r + 20) + c);
    }
  EXPECT_EQ(picks(), want);
  EXPECT_TRUE(ops("PPL3").size() >= want.size() - 2);
  const auto fills = ops("PFA3");
  ASSERT_EQ(fills.size(), want.size() - 2);
  const Face f = face(want[2]);
  EXPECT_FLOAT_EQ(fills[0]->v[2], -f.z);
}

// The first block of the model in an end cap (0: +z, 1: -z) from code c.
int model_block(int end, int c) {
  for (; c < 4000; ++c)
    if (face(10000 * end + c).z != 0) return 10000 * end + c;
  return 0;
}

TEST_F(Calo, EndCapHitsByThresholdFlagAndStatus) {
  const int a = model_block(0, 2010), b = model_block(1, 2510);  // +z and -z blocks
  ASSERT_TRUE(a && b);
  eeng({{float(a), 0.4f}, {float(b), 2.5f}});
  draw(EEDHIT, {1});
  EXPECT_EQ(count_lines("No EEC bank found"), 1);
  EXPECT_EQ(picks(), (std::vector<int>{a, b}));  // threshold 0
  threshold(1.0f);
  out.clear();
  draw(EEDHIT, {1});
  EXPECT_TRUE(out.find("EEC") == std::string::npos) << out;
  EXPECT_EQ(picks(), (std::vector<int>{b}));
  // The box of the -z block goes from its face 10 cm per GeV further out.
  const Face fb = face(b);
  const auto f = ops("PFA3");
  ASSERT_FALSE(f.empty());
  EXPECT_FLOAT_EQ(f[0]->v[2], fb.z);
  ASSERT_LT(fb.z, 0);
  float zmin = 0;
  for (const auto* c : ops("PPL3"))
    for (int k = 0; k < c->points(); ++k) zmin = std::min(zmin, c->v[3 * k + 2]);
  EXPECT_NEAR(zmin, fb.z - 25, 1e-3);
  // Flag 2 all blocks; 12 with code and energy; per end cap (-z, +z).
  draw(EEDHIT, {2});
  EXPECT_EQ(picks(), (std::vector<int>{a, b}));
  EXPECT_TRUE(ops("PTX3").empty());
  draw(EEDHIT, {12});
  auto t = ops("PTX3");
  ASSERT_EQ(t.size(), 4u);
  EXPECT_EQ(t[0]->text, fortran::format(fortran::I(6, a)));
  EXPECT_EQ(t[1]->text, "  0.40");
  EXPECT_FLOAT_EQ(t[0]->v[1], face(a).y + 2.35f);
  draw(EEDHIT, {0, 2});
  EXPECT_EQ(picks(), (std::vector<int>{a}));
  // The wide list is read three words a block.
  eeng({{float(a), 3.0f}, {float(b), 2.0f}}, true);
  draw(EEDHIT, {2});
  EXPECT_EQ(picks(), (std::vector<int>{a, b}));
  // A count beyond the bank reads only what it holds (3 pairs of 7 words).
  Q(zebra::bank::link(RCLINK.I(lk::kEE), 2) + 1) = 1e9f;
  draw(EEDHIT, {2});
  EXPECT_LE(picks().size(), 3u);
}

TEST_F(Calo, EndCapDeadBlocksOfTheClusters) {
  eeng({{2010.0f, 2.0f}});
  threshold(0);
  // A fine cluster of three blocks, the last two dead.
  const int lc = book(book(RCLINK.I(lk::kEE), 4, "EEFH", 1, 12), 1, "EECL", 9, 28);
  IQ(lc + 1) = 1, IQ(lc + 2) = 3, IQ(lc + 3) = 2;
  const int bl = book(lc, 2, "EEBL", 0, 9);
  const float blocks[9] = {2010, 2.0f, 0.1f, 2011, 0, 0, 2012, 0, 0};
  for (int k = 0; k < 9; ++k) Q(bl + 1 + k) = blocks[k];
  draw(EEDHIT, {2});
  EXPECT_EQ(picks(), (std::vector<int>{2010, 2011, 2012}));
}

TEST_F(Calo, EndCapShowerThroughTheProcessor) {
  // The processor's own constants (EEC, EECU) and a 20 GeV electron whose
  // most struck block is dead: every block of EENG at or above the seed threshold,
  // then the dead block as deep as its estimated energy.
  EEINIT();
  // The run set-up books the end cap's status under the run-status bank.
  if (!zebra::bank::live(RCLINK.I(lk::kRST))) RBKSTA();
  EESETR();
  EECALR();
  CRO.I(cro::kExperiment) = CRO.I(cro::header(hword::kExpt)) = 1001;
  rawsim::GunConfig g;
  g.on = true, g.pid = 11, g.lo = g.hi = 20, g.theta_lo = g.theta_hi = 25, g.phi_lo = g.phi_hi = 40;
  const samples::Event ev = rawsim::gun_event(g, samples::Config{}, 1);
  xtavo_test::new_event();
  if (const int rev = RCLINK.I(lk::kREV); zebra::bank::nd(rev) >= 2) IQ(rev + 2) = 1001;
  auto ch = rawsim::make_ee_chamber(rawsim::EeConfig{});
  const int lmc = zebra::bank::link(rawsim::simulate_into_event(*ch, ev), rawsim::kEeTruthLink);
  int dead = 0;
  float most = 0;
  for (int k = 0, w = lmc + 3 + rawsim::kEeTruthWords; k < int(Q(lmc + 2)); ++k, w += 2)
    if (Q(w + 1) > most) most = Q(w + 1), dead = int(Q(w));
  ASSERT_NE(dead, 0);
  EECDED.I(1) = 1, EECDED.I(2) = dead;
  EEBAT();
  EEDEAD();
  EECDED.clear();
  out.clear();
  draw(EEDHIT, {1});
  EXPECT_EQ(out.find("No EE"), std::string::npos) << out;
  const int eng = zebra::bank::link(RCLINK.I(lk::kEE), 2);
  const float seed = Q(zebra::bank::link(zebra::bank::link(RCLINK.I(lk::kECC), 5), 2) + 1);
  std::vector<int> want;
  for (int k = 0; k < int(Q(eng + 1)); ++k)
    if (Q(eng + 3 * k + 3) >= seed) want.push_back(int(Q(eng + 3 * k + 2)));
  want.push_back(dead);
  ASSERT_EQ(picks(), want);
  // The estimate of the dead block, the last in its fine cluster's list.
  float estimate = 0;
  for (int lc : zebra::bank::chain(zebra::bank::link(zebra::bank::link(RCLINK.I(lk::kEE), 4), 1)))
    if (IQ(lc + 3) == 1) estimate = Q(zebra::bank::link(lc, 2) + 3 * (IQ(lc + 2) - 1) + 2);
  EXPECT_GT(estimate, 1.0f);
  float zmin = 1e9, zmax = -1e9;
  int at = 0;
  for (const auto& c : calls) {
    if (c.op == "PSPKID") at = int(c.v[0]);
    if (c.op != "PPL3" || at != dead) continue;
    for (int k = 0; k < c.points(); ++k) zmin = std::min(zmin, c.v[3 * k + 2]), zmax = std::max(zmax, c.v[3 * k + 2]);
  }
  EXPECT_NEAR(zmax - zmin, 10 * estimate, 1e-3);
}

TEST_F(Calo, ClustersAndTheirFallBackToTheDst) {
  draw(EMDREC, {1});
  EXPECT_EQ(count_lines("EMCL banks not available"), 1);
  EXPECT_EQ(count_lines("Using info from DST instead"), 0);
  qhtest::put("ECAL", 1, {{"SOUR", 128}},
              {{"E", 5}, {"THET", 1.5}, {"PHI", 0.3}, {"DTHE", 0.01}, {"DPHI", 0.01}, {"THE1", 1.48},
               {"THE2", 1.52}, {"PHI1", 0.28}, {"PHI2", 0.32}});
  draw(EMDREC, {1});
  EXPECT_EQ(count_lines("Using info from DST instead"), 1);
  EXPECT_FALSE(ops("PPL3").empty());
  // EM clusters: a barrel one at 255 / sin theta, labelled at f = 2.
  RCLINK.I(lk::kEM) = book(ec(), 6, "EM  ", 2, 1);
  for (int i = 1; i <= 2; ++i) {
    const int l = book(RCLINK.I(lk::kEM), i, "EMCL", 2, 15);
    const float th = 1.2f, e = i == 1 ? 4.0f : 0.5f;
    Q(l + 7) = e, Q(l + 9) = th, Q(l + 11) = 0;
    Q(l + 13) = std::sin(th), Q(l + 14) = 0, Q(l + 15) = std::cos(th);
    book(l, 2, "EBCL", 0, 1);
  }
  out.clear();
  draw(EMDREC, {2});
  EXPECT_EQ(count_lines("EMCL banks not available"), 0);
  EXPECT_EQ(picks(), (std::vector<int>{1, 2}));
  auto t = ops("PTX3");
  ASSERT_EQ(t.size(), 1u);
  EXPECT_EQ(t[0]->text, "  4.0");
  EXPECT_NEAR(std::hypot(t[0]->v[0], t[0]->v[1]), 255, 1e-2);
  // End-cap clusters: the block met at |z| = 240 gives the face, 15 cm
  // beyond it the cell's centre (260 when no block is there: the beam
  // hole); the cell is 12.5 sqrt(E) deep.
  const struct {
    float th, e;
    int code;  // the block the direction meets at 240 (0: none)
  } caps[] = {{0.3f, 4, 2028}, {0.01f, 16, 0}, {2.9f, 9, 2026},
              {0.21203f, 4, 0}};  // at 240 just inside the beam hole's last column
  for (const auto& c : caps) {
    RCLINK.I(lk::kEM) = book(ec(), 6, "EM  ", 1, 1);
    const int l = book(RCLINK.I(lk::kEM), 1, "EMCL", 2, 15);
    Q(l + 7) = c.e, Q(l + 9) = c.th, Q(l + 11) = 0;
    const float u[3] = {std::sin(c.th), 0, std::cos(c.th)};
    Q(l + 13) = u[0], Q(l + 14) = u[1], Q(l + 15) = u[2];
    float face = 260;
    if (c.code) {
      int ty;
      float bx, by, bz, len, za, zb;
      EEBXYZ(c.code, ty, bx, by, bz, len, za, zb);
      face = std::fabs(bz);
      ASSERT_GT(face, 25) << c.code;
    }
    draw(EMDREC, {2});
    const auto cell = ops("PPL3");
    ASSERT_FALSE(cell.empty()) << c.th;
    float lo = 1e9, hi = -1e9;
    for (const auto* k : cell)
      for (std::size_t i = 0; i + 2 < k->v.size(); i += 3) {
        const float along = k->v[i] * u[0] + k->v[i + 1] * u[1] + k->v[i + 2] * u[2];
        lo = std::min(lo, along), hi = std::max(hi, along);
      }
    const float d = (face + 15) / std::fabs(u[2]);
    EXPECT_NEAR(0.5f * (lo + hi), d, 0.05f * d) << c.th;
    EXPECT_NEAR(hi - lo, 12.5f * std::sqrt(c.e), 0.5f) << c.th;
    const auto label = ops("PTX3");
    ASSERT_EQ(label.size(), 1u) << c.th;
    EXPECT_NEAR(std::sqrt(label[0]->v[0] * label[0]->v[0] + label[0]->v[2] * label[0]->v[2]), d, 1e-2) << c.th;
  }
}

TEST_F(Calo, ForwardClustersLabelledAboveOneGeV) {
  qhtest::put("FDET", 1, {}, {{"E", 3}, {"THET", 0.1}, {"PHI", 0.5}});
  qhtest::put("FDET", 2, {}, {{"E", 0.8}, {"THET", 0.1}, {"PHI", 1.5}});
  qhtest::put("FDET", 3, {}, {{"E", 2}, {"THET", 0}, {"PHI", 1.5}});
  draw(FDDREC, {2});
  EXPECT_EQ(picks(), (std::vector<int>{1, 2, 3}));
  auto t = ops("PTX3");
  ASSERT_EQ(t.size(), 1u);
  EXPECT_EQ(t[0]->text, "  3.0");
  EXPECT_NEAR(t[0]->v[2], 280 * std::cos(0.1f), 1e-3);
  EXPECT_NEAR(t[0]->v[0], 280 * std::sin(0.1f) * std::cos(0.5f), 1e-3);
  // The first cell centred 280 cm out along its direction, 12.5 sqrt(E) deep.
  const float u[3] = {std::sin(0.1f) * std::cos(0.5f), std::sin(0.1f) * std::sin(0.5f), std::cos(0.1f)};
  float lo = 1e9, hi = -1e9;
  for (const Call* c : ops("PPL3")) {
    if (c->points() < 5) continue;
    const float along = c->v[0] * u[0] + c->v[1] * u[1] + c->v[2] * u[2];
    if (std::fabs(along - 280) > 30) continue;  // another cluster's cell
    for (std::size_t i = 0; i + 2 < c->v.size(); i += 3) {
      const float a = c->v[i] * u[0] + c->v[i + 1] * u[1] + c->v[i + 2] * u[2];
      lo = std::min(lo, a), hi = std::max(hi, a);
    }
    break;
  }
  EXPECT_NEAR(0.5f * (lo + hi), 280, 0.5f);  // the cell widens outwards
  EXPECT_NEAR(hi - lo, 12.5f * std::sqrt(3.0f), 0.5f);
  EXPECT_EQ(count_lines("FDET cluster has theta .LE. 0 - NOT DRAWN"), 1);
  draw(FDDREC, {1});
  EXPECT_TRUE(ops("PTX3").empty());
}

}  // namespace
