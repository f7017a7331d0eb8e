// Thrust axis, missing momentum and jets of the event; the generated
// particles as paths through their decay vertices or as momentum stubs.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "display/qh_jets.hpp"
#include "display/tests/display_fixture.hpp"
#include "libs/zozoz.hpp"

namespace {

using qhprim::Call;
using qhtest::put;

class Jets : public qhtest::Display {
 protected:
  void SetUp() override {
    Display::SetUp();
    for (int w = 1; w <= 5; ++w) QHJETS.I(w) = 0;
    qhprim::set_recorder(&calls);
  }
  void TearDown() override {
    qhprim::set_recorder(nullptr);
    for (int w = 1; w <= 5; ++w) QHJETS.I(w) = 0;
    Display::TearDown();
  }
  // A good track of momentum (px, py, pz).
  static void track(int n, double px, double py, double pz) {
    const double p = std::sqrt(px * px + py * py + pz * pz), pt = std::hypot(px, py);
    put("CTRK", n, {{"NHCJ", 100}},
        {{"PX", px}, {"PY", py}, {"PZ", pz}, {"P", p}, {"KAPP", 0.002}, {"PHI0", std::atan2(py, px)}, {"D0", 0.1},
         {"TLAM", pz / pt}, {"Z0", 1.0}, {"CHIR", 5.0}, {"R1", 30.0}, {"R2", 150.0}});
  }
  // Three tracks along +x and three along -x, 5 GeV each (Evis about 30).
  static void back_to_back() {
    int n = 0;
    for (double s : {1.0, -1.0})
      for (double dy : {-0.2, 0.0, 0.2}) track(++n, 5 * s, dy, 0.1);
  }
  std::vector<const Call*> ops(const std::string& op) const {
    std::vector<const Call*> v;
    for (const Call& c : calls)
      if (c.op == op) v.push_back(&c);
    return v;
  }
  std::vector<Call> calls;
};

TEST_F(Jets, FlagChoosesJetsAxisArrowAndPrintout) {
  back_to_back();
  put("GNRL", 1, {}, {{"EBEA", 45.0}, {"EVIS", 30.0}, {"THRU", 0.9}, {"CTHR", 0.0}, {"PTHR", 0.0},
                      {"MEPX", 3.0}, {"MEPY", 0.0}, {"MEPZ", -4.0}});
  struct Case {
    int f;
    bool jets, axis;
  };
  for (Case c : {Case{1, false, true}, Case{2, true, false}, Case{3, true, true}}) {
    SCOPED_TRACE(c.f);
    calls.clear();
    out.clear();
    const int32_t list[1] = {c.f};
    PXDREC(list, 1);
    EXPECT_EQ(matching("cone jets found").size(), c.jets ? 1u : 0u);
    EXPECT_EQ(matching(" Detectors  #block").size(), c.axis ? 1u : 0u);
    std::vector<std::string> texts;
    for (const Call* t : ops("PTX3")) texts.push_back(t->text);
    const std::vector<std::string> want = {"Thrust", "Emis=  60.0"};
    EXPECT_EQ(texts, c.axis ? want : std::vector<std::string>());
  }
  // The axis along x, 200 cm each side; the arrow against the missing
  // momentum (-0.6, 0, 0.8), ending at 2 Evis.
  int axes = 0;
  for (const Call* c : ops("PPL3"))
    if (c->points() == 2 && std::fabs(c->v[0] - 200) < 1e-3 && std::fabs(c->v[3] + 200) < 1e-3) ++axes;
  EXPECT_EQ(axes, 1);
  const Call* emis = ops("PTX3").back();
  EXPECT_NEAR(emis->v[0], -36, 1e-3);
  EXPECT_NEAR(emis->v[2], 48, 1e-3);
}

TEST_F(Jets, AxisAndArrowLimits) {
  struct Case {
    double thru, mepx;
    int texts;  // axis text and arrow text drawn
  };
  for (Case c : {Case{1.01, 3.0, 1}, Case{1.0, 0.0, 1}, Case{0.5, 200.0, 1}, Case{0.5, 199.0, 2}, Case{2.0, 0.0, 0}}) {
    SCOPED_TRACE(testing::Message() << c.thru << " " << c.mepx);
    calls.clear();
    out.clear();
    put("GNRL", 1, {}, {{"THRU", c.thru}, {"MEPX", c.mepx}, {"EVIS", 10.0}});
    const int32_t list[1] = {1};
    PXDREC(list, 1);
    EXPECT_EQ(ops("PTX3").size(), size_t(c.texts));
    EXPECT_EQ(matching(" Detectors  #block").size(), 1u) << "the printout follows in every odd case";
  }
}

TEST_F(Jets, ConeJetsAlongTheTwoAxes) {
  back_to_back();
  JTDREC();
  EXPECT_FLOAT_EQ(QHJETS.R(qhj::kConeR), 0.7f);
  EXPECT_FLOAT_EQ(QHJETS.R(qhj::kEpsilon), 7.0f);
  EXPECT_EQ(matching("cone jets found"), std::vector<std::string>{"  2 cone jets found; R= 0.70 eps=  7.0"});
  const auto jets = matching(" Jet #");
  ASSERT_EQ(jets.size(), 2u);
  // Each jet holds its three tracks: 15 GeV along x, 0.3 along z.
  for (const std::string& l : jets) {
    const float px = std::stof(l.substr(20, 8)), py = std::stof(l.substr(28, 8)), pz = std::stof(l.substr(36, 8));
    EXPECT_NEAR(std::fabs(px), 15, 1e-3) << l;
    EXPECT_NEAR(py, 0, 1e-3) << l;
    EXPECT_NEAR(pz, 0.3, 1e-3) << l;
  }
  EXPECT_FALSE(ops("PPL3").empty()) << "one cone per jet";
}

TEST_F(Jets, YcutSchemes) {
  back_to_back();
  QHJETS.I(qhj::kAlgo) = 5;
  // The cut left 0: 0.03, kept.
  JTDREC();
  EXPECT_EQ(matching("jets found;"), std::vector<std::string>{"  2 jets found; ycut= 0.030 Algorithm is Durham"});
  EXPECT_FLOAT_EQ(QHJETS.R(qhj::kYcut), 0.03f);
  // With colour each track is drawn again in its jet's colour.
  std::vector<float> colours;
  for (const Call* c : ops("PSPLCI")) colours.push_back(c->v[0]);
  ASSERT_EQ(colours.size(), 8u);
  EXPECT_EQ(colours[0], 1);
  EXPECT_EQ(colours[1], 2);
  EXPECT_EQ(colours[2], colours[3]);
  EXPECT_EQ(colours[2], colours[4]);
  EXPECT_EQ(colours[5], colours[6]);
  EXPECT_EQ(colours[5], colours[7]);
  EXPECT_NE(colours[2], colours[5]) << "each track in its jet's colour";
  // An x-min of 5 GeV^2 in an event of 50 GeV: y = 0.002, the x-min kept.
  for (int n = 1; n <= 6; ++n) track(n, (n <= 3 ? 1 : -1) * 50.0 / 6, 0.1 * n, 0.05);
  QHJETS.R(qhj::kYcut) = 5.0f;
  for (int event = 0; event < 2; ++event) {
    out.clear();
    JTDREC();
    const auto l = matching("jets found;");
    ASSERT_EQ(l.size(), 1u);
    EXPECT_EQ(l[0].substr(3), " jets found; xmin= 5.000 Algorithm is Durham");
    EXPECT_FLOAT_EQ(QHJETS.R(qhj::kYcut), 5.0f);
  }
  // Forced jets beyond the particles: no jets.
  out.clear();
  calls.clear();
  QHJETS.I(qhj::kNForce) = 7;
  JTDREC();
  EXPECT_EQ(matching("Error in YASSO").size(), 1u);
  EXPECT_TRUE(matching(" Jet #").empty());
  EXPECT_TRUE(ops("PPL3").empty());
  out.clear();
  QHJETS.I(qhj::kNForce) = 2;
  QHJETS.I(qhj::kAlgo) = 1;
  JTDREC();
  EXPECT_EQ(matching("forced"), std::vector<std::string>{"  2 jets forced to exist' Algorithm is E0"});
}

TEST_F(Jets, TableHolds250RowsAndEmptyEventsDrawNothing) {
  JTDREC();
  EXPECT_EQ(matching("No good tracks/clusters").size(), 1u);
  EXPECT_TRUE(calls.empty());
  for (int n = 1; n <= 251; ++n) track(n, std::cos(0.1 * n), std::sin(0.1 * n), 0.1);
  QHJETS.I(qhj::kAlgo) = 5;
  out.clear();
  JTDREC();
  EXPECT_EQ(matching("Too many tracks").size(), 1u);
  EXPECT_EQ(YINT.I(2), 250) << "the finder saw 250 rows";
}

// Generated particles, one TREE block each.
struct Gen {
  int pid = 211, ipar = 0, isec = 0, nsec = 0, sflg = 1, eflg = 0;
  float px = 0, py = 0, pz = 0, q = 0;
  float x0 = 0, y0 = 0, z0 = 0, xe = 0, ye = 0, ze = 0;
};

class Truth : public Jets {
 protected:
  void tree(const std::vector<Gen>& ps, int version = 200) {
    const int n = int(ps.size());
    int32_t l = 0;
    MZBOOK(ixevent(), l, RCLINK.I(lk::kREV), -9, "MC", 4, 4, 10, 2, 0);
    RCLINK.I(lk::kMC) = LQ(RCLINK.I(lk::kREV) - 9);
    IQ(RCLINK.I(lk::kMC) + 7) = version;
    MZBOOK(ixevent(), l, RCLINK.I(lk::kMC), -1, "GENE", 3, 3, 6, 2, 0);
    int32_t lg = LQ(RCLINK.I(lk::kMC) - 1);
    IQ(lg + 1) = n;
    IQ(lg + 5) = 22;
    MZBOOK(ixevent(), l, lg, -1, "TREE", 0, 0, 22 * n, 2, 0);
    const int lt = LQ(LQ(RCLINK.I(lk::kMC) - 1) - 1);
    for (int i = 0; i < n; ++i) {
      const Gen& g = ps[i];
      const int b = lt + 22 * i;
      const int iw[10] = {g.pid, g.ipar, g.isec, g.nsec, 0, 0, 0, 0, g.sflg, g.eflg};
      const float p = std::sqrt(g.px * g.px + g.py * g.py + g.pz * g.pz);
      const float rw[12] = {g.px, g.py, g.pz, p, 0, g.q, g.x0, g.y0, g.z0, g.xe, g.ye, g.ze};
      for (int k = 0; k < 10; ++k) IQ(b + 1 + k) = iw[k];
      for (int k = 0; k < 12; ++k) Q(b + 11 + k) = rw[k];
    }
    QGFUNS();
    int nt = 0;
    QGNBLK("TREE", nt);
    ASSERT_EQ(nt, n);
  }
  // The points of each drawn path.
  std::vector<std::vector<std::array<float, 3>>> paths() const {
    std::vector<std::vector<std::array<float, 3>>> v;
    for (const Call* c : ops("PPL3")) {
      v.emplace_back();
      for (int i = 0; i < c->points(); ++i) v.back().push_back({c->v[3 * i], c->v[3 * i + 1], c->v[3 * i + 2]});
    }
    return v;
  }
  static float dist(const std::array<float, 3>& a, const std::array<float, 3>& b) {
    return std::hypot(a[0] - b[0], a[1] - b[1], a[2] - b[2]);
  }
};

TEST_F(Truth, StraightPaths) {
  Gen neutral{.pid = 22, .px = 1, .py = 0, .pz = 0, .x0 = 0, .y0 = 0, .z0 = 0, .xe = 100, .ye = 0, .ze = 0};
  Gen far{.pid = 130, .px = 0, .py = 2, .pz = 0, .x0 = 1, .y0 = 2, .z0 = 3};
  Gen outside{.pid = 211, .px = 1, .py = 0, .pz = 1, .q = 1, .x0 = 260, .y0 = 0, .z0 = 0};
  Gen at_origin{.pid = 211, .px = 1, .py = 0, .pz = 1, .q = 1, .x0 = 0.5f, .y0 = 0, .z0 = 0};
  Gen no_pt{.pid = 211, .px = 0, .py = 0, .pz = 2, .q = 1, .x0 = 5, .y0 = 0, .z0 = 0};
  Gen no_pz{.pid = 211, .px = 2, .py = 0, .pz = 0, .q = -1, .x0 = 5, .y0 = 0, .z0 = 0};
  // The generator's end point of a particle that does not decay: its start.
  Gen stable{.pid = 22, .px = 0, .py = 1, .pz = 0, .x0 = 3, .y0 = 4, .z0 = 5, .xe = 3, .ye = 4, .ze = 5};
  tree({neutral, far, outside, at_origin, no_pt, no_pz, stable});
  QHTREE(1);
  const auto p = paths();
  ASSERT_EQ(p.size(), 7u);
  const std::array<std::array<float, 3>, 7> ends = {{{100, 0, 0}, {1, 2002, 3}, {1260, 0, 1000},
                                                     {1000.5f, 0, 1000}, {5, 0, 2000}, {2005, 0, 0}, {3, 1004, 5}}};
  for (size_t i = 0; i < p.size(); ++i) {
    SCOPED_TRACE(i);
    ASSERT_EQ(p[i].size(), 2u);
    EXPECT_LT(dist(p[i][1], ends[i]), 1e-2);
  }
}

TEST_F(Truth, CurvedPaths) {
  // A charged pion without end point or daughters: traced to |z| 300 in 49
  // steps, its last point dropped.
  Gen free{.pid = 211, .px = 0.5f, .py = 0, .pz = 0.5f, .q = 1, .x0 = 0, .y0 = 0, .z0 = 10};
  tree({free});
  QHTREE(2);
  auto p = paths();
  ASSERT_EQ(p.size(), 1u);
  ASSERT_EQ(p[0].size(), 49u);
  EXPECT_NEAR(p[0].back()[2], 10 + 48 * 290.0f / 49, 1e-2);
  // Every point on the helix of radius pt/0.001239 through the start.
  const float r = 0.5f / 0.001239f;
  for (const auto& q : p[0]) EXPECT_NEAR(std::hypot(q[0], q[1] + r), r, 0.05f) << "negative y centre for q > 0";
  EXPECT_EQ(ops("PTX3").at(0)->text, "  1");

  // Bent through a daughter's start onto its end point.
  calls.clear();
  Gen mother{.pid = 321, .isec = 2, .nsec = 1, .px = 1, .py = 0, .pz = 1, .q = 1, .xe = 30, .ye = -20, .ze = 120};
  Gen daughter{.pid = 211, .ipar = 1, .sflg = 9, .px = 1, .pz = 1, .q = 1, .x0 = 15, .y0 = -5, .z0 = 50};
  tree({mother, daughter});
  QHTREE(1);
  p = paths();
  ASSERT_EQ(p.size(), 2u);
  const auto& m = p[0];
  EXPECT_LT(dist(m.back(), {30, -20, 120}), 1e-3);
  float nearest = 1e9;
  for (const auto& q : m) nearest = std::min(nearest, dist(q, {15, -5, 50}));
  EXPECT_LT(nearest, 1e-3) << "the path passes the daughter's start";
  for (const auto& q : m)
    for (float c : q) EXPECT_TRUE(std::isfinite(c));
}

TEST_F(Truth, StopsOnLeavingAndHalvesTheStep) {
  // An end point outside the volume: the path stops at the first point
  // outside (z 306 at point 6) and ends on the end point.
  Gen leaving{.pid = 411, .px = 0.5f, .py = 0, .pz = 2, .q = 1, .xe = 300, .ye = 0, .ze = 3000};
  // The closest approach to the end point comes at point 13 of 49 steps:
  // within 20 points, so the step is halved and the path made again.
  Gen halved{.pid = 411, .px = 1.86f, .py = 0, .pz = 1, .q = 1, .xe = 0, .ye = 0, .ze = 2};
  tree({leaving, halved});
  QHTREE(1);
  const auto p = paths();
  ASSERT_EQ(p.size(), 2u);
  EXPECT_EQ(p[0].size(), 6u);
  EXPECT_LT(dist(p[0].back(), {300, 0, 3000}), 1e-2);
  EXPECT_GE(p[1].size(), 20u);
  EXPECT_LE(p[1].size(), 27u);
  EXPECT_LT(dist(p[1].back(), {0, 0, 2}), 1e-4);
}

TEST_F(Truth, BundleTablesByScheme) {
  struct Case {
    int version, pid;
    float q;
    const char* bundle;  // empty: skipped
  };
  const Case cases[] = {
      {117, 7, -1, "QHTreeElectLine"}, {118, 7, -1, ""},           {117, 1, 0, "QHTreePhotoLine"},
      {117, 8, 0, "QHTreeNuLine"},     {117, 13, -1, "QHTreeMuonLine"}, {117, 17, 1, "QHTreeCHadrLine"},
      {200, 22, 0, "QHTreePhotoLine"}, {200, -13, 1, "QHTreeMuonLine"}, {200, 111, 0, "QHTreeNHadrLine"},
      {200, 110, 0, ""},               {200, 16, 0, "QHTreeNuLine"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.version << " " << c.pid);
    calls.clear();
    tree({Gen{.pid = c.pid, .px = 1, .py = 0, .pz = 0, .q = c.q, .xe = 50, .ye = 0, .ze = 0}}, c.version);
    QHTREE(1);
    EXPECT_EQ(paths().size(), *c.bundle ? 1u : 0u);
  }
  // Missing generator structure: nothing drawn, nothing said.
  calls.clear();
  out.clear();
  RCLINK.I(lk::kMC) = 0;
  QHTREE(1);
  QHKINE(1);
  EXPECT_TRUE(paths().empty());
  EXPECT_TRUE(lines().empty());
}

TEST_F(Truth, StubLengths) {
  struct Case {
    int level;
    float p, len;  // length 0: not drawn
  };
  for (Case c : {Case{1, 0.05f, 0}, Case{1, 1, 100}, Case{1, 10, 200}, Case{2, 4, 200}, Case{3, 0.01f, 200}}) {
    SCOPED_TRACE(testing::Message() << c.level << " " << c.p);
    calls.clear();
    Gen g{.pid = 211, .px = 0, .py = 0.6f * c.p, .pz = 0.8f * c.p, .q = 1, .x0 = 1, .y0 = 1, .z0 = 1};
    Gen decayed = g;
    decayed.sflg = 3;
    tree({g, decayed});
    const int32_t list[1] = {10 + c.level};
    MCDREC(list, 1);
    const auto p = paths();
    ASSERT_EQ(p.size(), c.len > 0 ? 1u : 0u);
    if (c.len > 0) {
      EXPECT_NEAR(dist(p[0][0], p[0][1]), c.len, 1e-3);
    }
  }
}

TEST_F(Truth, PointTurn) {
  const float x[2] = {1, 0}, y[2] = {0, 1}, z[2] = {0, 0};
  float xo[2], yo[2], zo[2];
  QHPTRA(90, 90, 10, 20, 30, 2, x, y, z, xo, yo, zo);
  // (1,0,0) turned by 90 deg about z is (0,1,0), then about x (0,0,-1).
  EXPECT_NEAR(xo[0], 10, 1e-4);
  EXPECT_NEAR(yo[0], 20, 1e-4);
  EXPECT_NEAR(zo[0], 29, 1e-4);
  EXPECT_NEAR(xo[1], 9, 1e-4);
  EXPECT_NEAR(yo[1], 20, 1e-4);
  EXPECT_NEAR(zo[1], 30, 1e-4);
}

}  // namespace

namespace {

// Through the event drawing: the PX flag of the reconstruction kind draws
// jets (2), the axis with the printout (1) or both (3) in the PX structure.
TEST_F(Jets, EventDrawingRunsThePxFlag) {
  back_to_back();
  put("GNRL", 1, {}, {{"THRU", 0.9}, {"EVIS", 30.0}});
  const int px = qhflags::kind_base('R') + 26;
  ASSERT_EQ(qhflags::codes()[25], "PX  ");
  for (auto [f, jets, axis] : {std::tuple{2, 1u, 0u}, {1, 0u, 1u}, {3, 1u, 1u}}) {
    SCOPED_TRACE(f);
    out.clear();
    calls.clear();
    qhflags::flag()[px] = f;
    QHDRAW();
    EXPECT_EQ(matching("cone jets found").size(), jets);
    size_t thrust = 0;
    for (const Call* c : ops("PTX3")) thrust += c->text == "Thrust";
    EXPECT_EQ(thrust, axis);
  }
}

}  // namespace
