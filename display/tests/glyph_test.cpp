// The axes glyph and its structures, the detector backgrounds and the logo.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <string>
#include <vector>

#include "calorimetry/em/em.hpp"
#include "display/qh_bundles.hpp"
#include "display/qh_dispatch.hpp"
#include "display/qh_glyph.hpp"
#include "display/qh_logo.hpp"
#include "display/qh_primitives.hpp"
#include "display/qh_store.hpp"
#include "display/qh_views.hpp"
#include "bridges/objects3d.hpp"
#include "bridges/window_state.hpp"
#include "dst/dst.hpp"
#include "dst/qgpos.hpp"
#include "testing/job.hpp"
#include "framework/blocks.hpp"
#include "kuip/cmdargs.hpp"
#include "testing/job_fixture.hpp"

namespace {

using qhprim::Call;

class Glyph : public xtavo_test::JobTest {
 protected:
  void SetUp() override {
    JobTest::SetUp();
    // Every message of a test is printed, whatever the earlier tests printed.
    for (int k = 2; k <= 6; ++k) limits_[k] = RECNTL.I(k), RECNTL.I(k) = 1000000;
    qg::prepare_job_once();
    xtavo_test::new_dst_event(420);
    QGFUNS();
    qhbundles::reset_all();
    QHSTIN();
    saved_ = std::vector<int32_t>(qhflags::odat(), qhflags::odat() + 148);
    qhflags::odat()[133] = qhflags::odat()[136] = 1;
    qhflags::od()[9] = 0;
    QHWNDW(-900, 900, -900, 900, -900, 900);
    qhprim::set_recorder(&calls);
  }
  void TearDown() override {
    qhprim::set_recorder(nullptr);
    std::copy(saved_.begin(), saved_.end(), qhflags::odat());
    qhbundles::set_colour_display(false);
    for (int k = 2; k <= 6; ++k) RECNTL.I(k) = limits_[k];
    JobTest::TearDown();
  }
  std::vector<Call> of(const std::string& op) const {
    std::vector<Call> v;
    for (const Call& c : calls)
      if (c.op == op) v.push_back(c);
    return v;
  }
  std::vector<Call> calls;
  std::array<int32_t, 7> limits_{};

 private:
  std::vector<int32_t> saved_;
};

std::array<float, 3> pt(const Call& c, int k) { return {c.v[3 * k], c.v[3 * k + 1], c.v[3 * k + 2]}; }

}  // namespace

TEST_F(Glyph, AxesAndScaleStructuresFollowTheirSwitches) {
  struct Case {
    int axes, scale;
    std::size_t pl3, tx3, pl2;
  } cases[] = {{0, 0, 0, 0, 0}, {1, 0, 32, 3, 0}, {0, 1, 0, 0, 5}};
  for (const Case& c : cases) {
    QHSTIN();
    calls.clear();
    qhflags::odat()[133] = c.axes;
    qhflags::odat()[136] = c.scale;
    QHAXES();
    EXPECT_GE(QHSTGI("Axes    "), 1);
    EXPECT_GE(QHSTGI("Scale   "), 1);
    EXPECT_EQ(qhstore::open_position(), 0);
    EXPECT_EQ(of("PPL3").size(), c.pl3) << c.axes << c.scale;
    EXPECT_EQ(of("PTX3").size(), c.tx3);
    EXPECT_EQ(of("PPL").size(), c.pl2);  // the bar and four legend bars
  }
  // A second call without deleting them first is refused by the store.
  calls.clear();
  QHAXES();
  EXPECT_TRUE(printed("Structure name \"Axes\" already in use"));
  EXPECT_TRUE(calls.empty());
}

TEST_F(Glyph, ArrowsInDepthOrder) {
  // Looking down z: x and y are drawn first with their rings, z last
  // (pointing at the viewer: shaft first, no ring).
  qhflags::odat()[136] = 0;
  QHAXES();
  const std::vector<Call> tx = of("PTX3");
  ASSERT_EQ(tx.size(), 3u);
  EXPECT_EQ(tx[2].text, "Z");
  const std::vector<Call> pl = of("PPL3");
  ASSERT_EQ(pl.size(), 32u);
  // The z arrow: shaft from the origin to (0, 0, 1), then facets from the tip.
  const Call& shaft = pl[22];
  EXPECT_EQ(shaft.points(), 2);
  EXPECT_EQ(pt(shaft, 1), (std::array<float, 3>{0, 0, 1}));
  for (int k = 23; k < 32; ++k) {
    ASSERT_EQ(pl[k].points(), 4);
    EXPECT_EQ(pt(pl[k], 0), (std::array<float, 3>{0, 0, 1.75f}));
    const auto r = pt(pl[k], 1);
    EXPECT_NEAR(std::hypot(r[0], r[1]), 0.3f, 1e-6);
    EXPECT_EQ(r[2], 1.0f);
  }
  // Each of the other two: nine facets, the 9-point ring, the shaft.
  EXPECT_EQ(pl[9].points(), 9);
  EXPECT_EQ(pl[10].points(), 2);
  EXPECT_EQ(pl[20].points(), 9);
  // Text directions: the screen x and y directions, zeros as 0.0001.
  EXPECT_EQ((std::vector<float>(tx[0].v.begin() + 3, tx[0].v.end())),
            (std::vector<float>{1, 0.0001f, 0.0001f, 0.0001f, 1, 0.0001f}));
}

TEST_F(Glyph, LabelSeenEndOnMovesOffTheArrow) {
  auto& v = qhview::view();
  v[qhview::kVpn] = 1, v[qhview::kVpn + 1] = 0, v[qhview::kVpn + 2] = 0;
  QHSVRC();
  QHLABL("X", 1.75f, 0, 0);
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_NEAR(calls[0].v[0], 1.1667f, 1e-4);
  EXPECT_NEAR(calls[0].v[1], -0.5833f, 1e-4);
  EXPECT_NEAR(calls[0].v[2], -0.5833f, 1e-4);
  // Seen from the side the label sits beyond the tip, away from the centre.
  calls.clear();
  v[qhview::kVpn] = 0, v[qhview::kVpn + 2] = 1;
  QHSVRC();
  QHLABL("X", 1.75f, 0, 0);
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_GT(calls[0].v[0], 1.75f);
}

TEST_F(Glyph, QuadrilateralKinds) {
  const float b = 0.5f;
  QHB2D(10, 20, 0.1f, 0.3f, b, "XY");
  QHB2D(10, 20, -5, 5, b, "RZ");
  QHB2D(10, 20, 1.0f, 1.2f, b, "RT");
  QHB2D(10, 20, 3, 7, b, "CJ");
  QHB2D(10, 20, 3, 7, b, "SI");
  ASSERT_EQ(calls.size(), 8u);
  for (int k = 0; k < 8; ++k) EXPECT_EQ(calls[k].op, k % 2 ? "PPL3" : "PFA3");
  auto P = [](float r, float a, float z) { return std::array<float, 3>{r * std::cos(a), r * std::sin(a), z}; };
  auto U = [](float r, float t, float p) {
    return std::array<float, 3>{r * std::sin(t) * std::cos(p), r * std::sin(t) * std::sin(p), r * std::cos(t)};
  };
  const std::array<float, 3> want[4][5] = {
      {P(10, 0.1f, b), P(20, 0.1f, b), P(20, 0.3f, b), P(10, 0.3f, b), P(10, 0.1f, b)},
      {P(10, b, -5), P(20, b, -5), P(20, b, 5), P(10, b, 5), P(10, b, -5)},
      {U(10, 1.0f, b), U(20, 1.0f, b), U(20, 1.2f, b), U(10, 1.2f, b), U(10, 1.0f, b)},
      {P(10, b, 3), P(20, b, 7), P(20, b, -7), P(10, b, -3), P(10, b, 3)},
  };
  for (int s = 0; s < 4; ++s)
    for (int k = 0; k < 5; ++k)
      for (int c = 0; c < 3; ++c) EXPECT_NEAR(pt(calls[2 * s], k)[c], want[s][k][c], 1e-4) << s << " " << k;
}

TEST_F(Glyph, BackgroundsOfTheEndAndSideViews) {
  QHBACK("RZ");
  EXPECT_TRUE(calls.empty());
  QHBACK("XY");
  // Rings of sectors: 36 + 24 + 24 + 160 + 24 + 2 x 11, two single muon
  // pieces; plus a line per jet-chamber sector.
  EXPECT_EQ(of("PFA3").size(), 292u);
  EXPECT_EQ(of("PPL3").size(), 292u + 24u);
  for (const Call& c : of("PFA3"))
    for (int k = 0; k < c.points(); ++k) EXPECT_EQ(pt(c, k)[2], -899.0f);

  // The side view lies in the half-plane of the thrust azimuth and its mirror.
  std::array<int32_t, 88> iw{};
  std::array<float, 55> rw{};
  rw[QGGRPA.JGPTHR - 1] = 0.7f;
  int a, b2;
  QGSBLK("GNRL", 1, 88, iw.data(), a, 55, rw.data(), b2);
  calls.clear();
  QHBACK("SI");
  // 54 shapes of the chambers and calorimeters, the 59 rows of the barrel
  // lead glass above and below the beam, and the end-cap blocks of the
  // central row (those the end-cap geometry knows) in four places each,
  // their glass from the front face outwards.
  int blocks = 0;
  float zfront = 0, length = 0;
  for (int code = 2001; code <= 2039; ++code) {
    int type = 0;
    float x, y, z, l, lo, hi;
    EEBXYZ(code, type, x, y, z, l, lo, hi);
    if (type == 0) continue;
    ++blocks, zfront = std::fabs(z), length = l;
  }
  EXPECT_GT(blocks, 20);
  const auto fills = of("PFA3");
  EXPECT_EQ(fills.size(), 54u + 2 * 59 + 4 * blocks);
  EXPECT_TRUE(std::any_of(fills.begin(), fills.end(), [&](const Call& c) {
    float zmin = 1e9, zmax = -1e9;
    for (int k = 0; k < c.points(); ++k) zmin = std::min(zmin, pt(c, k)[2]), zmax = std::max(zmax, pt(c, k)[2]);
    return std::fabs(zmin - zfront) < 1e-3 && std::fabs(zmax - zfront - length) < 1e-3;
  }));
  for (const Call& c : fills)
    for (int k = 0; k < c.points(); ++k) {
      const auto p = pt(c, k);
      EXPECT_NEAR(p[1] * std::cos(0.7f) - p[0] * std::sin(0.7f), 0, 1e-3);
    }
  // The central row (block 9281 + ... meets ring 30 at 90 degrees): from
  // 245 cm out to 282 cm, 2.25 degrees wide about z = 0.
  int central = 0;
  for (const Call& c : fills) {
    float rmin = 1e9, rmax = 0, zmin = 1e9, zmax = -1e9;
    for (int k = 0; k < c.points(); ++k) {
      const auto p = pt(c, k);
      rmin = std::min(rmin, std::hypot(p[0], p[1])), rmax = std::max(rmax, std::hypot(p[0], p[1]));
      zmin = std::min(zmin, p[2]), zmax = std::max(zmax, p[2]);
    }
    if (std::fabs(rmin - 245) < 0.5f && std::fabs(rmax - 282) < 1.5f && std::fabs(zmin + zmax) < 0.1f) ++central;
  }
  EXPECT_EQ(central, 2) << "the central row above and below the beam";
}

TEST_F(Glyph, LogoBySizeSign) {
  const int counts[8] = {30, 33, 21, 34, 23, 35, 20, 35};
  const int tables[8] = {8, 1, 2, 3, 4, 5, 6, 7};
  for (int k = 0; k < 8; ++k) EXPECT_EQ(int(qhlogo::outline(tables[k]).x.size()), counts[k]);
  auto run = [&](float size, bool colour) {
    calls.clear();
    qhbundles::set_colour_display(colour);
    QHLOGO(100, 50, size);
    return calls;
  };
  // Through both paths the same outlines at the same places.
  const std::vector<Call> phigs = run(2, true), higz = run(-2, true);
  std::vector<Call> pl, ipl;
  for (const Call& c : phigs)
    if (c.op == "PPL") pl.push_back(c);
  for (const Call& c : higz)
    if (c.op == "IPL") ipl.push_back(c);
  ASSERT_EQ(pl.size(), 8u);
  ASSERT_EQ(ipl.size(), 8u);
  for (int k = 0; k < 8; ++k) {
    EXPECT_EQ(pl[k].v, ipl[k].v);
    EXPECT_EQ(pl[k].points(), counts[k]);
  }
  // The reference point of the frame lands on (x, y); 0.4 frame units are one size.
  const auto& o = qhlogo::outline(8);
  EXPECT_NEAR(pl[0].v[0], (o.x[0] - 0.5304f) * 5 + 100, 1e-4);
  EXPECT_NEAR(pl[0].v[1], (o.y[0] - 0.4325f) * 5 + 50, 1e-4);
  // The panel's wide outline on each path, set back after it.
  std::vector<std::string> head;
  for (std::size_t k = 0; k < 4; ++k) head.push_back(phigs[k].op);
  EXPECT_EQ(head, (std::vector<std::string>{"PSLWSC", "PFA", "PPL", "PSLWSC"}));
  EXPECT_EQ(phigs[0].v[0], 3.0f);
  std::vector<std::string> hhead;
  for (std::size_t k = 0; k < 7; ++k) hhead.push_back(higz[k].op);
  EXPECT_EQ(hhead, (std::vector<std::string>{"ISFAIS", "ISFACI", "IFA", "ISPLCI", "ISLWSC", "IPL", "ISLWSC"}));
  EXPECT_EQ(higz[4].v[0], 6.0f);
  EXPECT_EQ(higz[6].v[0], 1.0f);
  // Black and white: outlines only. Size 0: the HIGZ path, shrunk to the point.
  for (const Call& c : run(2, false)) EXPECT_NE(c.op, "PFA");
  int outlines = 0;
  for (const Call& c : run(0, false)) {
    EXPECT_NE(c.op, "IFA");
    if (c.op != "IPL") continue;
    ++outlines;
    for (int k = 0; k < c.points(); ++k) EXPECT_EQ((std::vector<float>{c.v[2 * k], c.v[2 * k + 1]}), (std::vector<float>{100, 50}));
  }
  EXPECT_EQ(outlines, 8);
}

// The outlines as drawn, in the order drawn: x, y point lists.
using Poly = std::vector<std::pair<float, float>>;

Poly poly(const Call& c) {
  Poly p;
  for (int k = 0; k < c.points(); ++k) p.emplace_back(c.v[2 * k], c.v[2 * k + 1]);
  return p;
}

// Crossings of the closed outline p with the line x = at (vertical) or
// y = at, as the number of separate stretches the line runs inside.
int stretches(const Poly& p, bool vertical, float at) {
  int n = 0;
  for (std::size_t k = 0; k + 1 < p.size(); ++k) {
    const float a = vertical ? p[k].first : p[k].second, b = vertical ? p[k + 1].first : p[k + 1].second;
    n += (a < at) != (b < at);
  }
  return n / 2;
}

bool inside(const Poly& p, float x, float y) {
  bool in = false;
  for (std::size_t k = 0; k + 1 < p.size(); ++k) {
    const auto [x1, y1] = p[k];
    const auto [x2, y2] = p[k + 1];
    if ((y1 > y) != (y2 > y) && x < x1 + (y - y1) * (x2 - x1) / (y2 - y1)) in = !in;
  }
  return in;
}

float segment_distance(float px, float py, std::pair<float, float> a, std::pair<float, float> b) {
  const float dx = b.first - a.first, dy = b.second - a.second, l2 = dx * dx + dy * dy;
  const float t = l2 > 0 ? std::clamp(((px - a.first) * dx + (py - a.second) * dy) / l2, 0.0f, 1.0f) : 0;
  return std::hypot(px - a.first - t * dx, py - a.second - t * dy);
}

bool edges_cross(const Poly& p, const Poly& q) {
  auto side = [](std::pair<float, float> a, std::pair<float, float> b, std::pair<float, float> c) {
    return (b.first - a.first) * (c.second - a.second) - (b.second - a.second) * (c.first - a.first);
  };
  for (std::size_t i = 0; i + 1 < p.size(); ++i)
    for (std::size_t j = 0; j + 1 < q.size(); ++j) {
      const float d1 = side(p[i], p[i + 1], q[j]), d2 = side(p[i], p[i + 1], q[j + 1]);
      const float d3 = side(q[j], q[j + 1], p[i]), d4 = side(q[j], q[j + 1], p[i + 1]);
      if (((d1 > 0 && d2 < 0) || (d1 < 0 && d2 > 0)) && ((d3 > 0 && d4 < 0) || (d3 < 0 && d4 > 0))) return true;
    }
  return false;
}

// Two edges of one outline that cross (neighbours share a point and do not count).
bool self_crossing(const Poly& p) {
  for (std::size_t i = 0; i + 1 < p.size(); ++i)
    for (std::size_t j = i + 2; j + 1 < p.size(); ++j) {
      if (i == 0 && j + 2 == p.size()) continue;
      if (edges_cross({p[i], p[i + 1]}, {p[j], p[j + 1]})) return true;
    }
  return false;
}

TEST_F(Glyph, LogoSpellsZelmInItsQuartersWithTheCutOutsInsideTheirLetters) {
  for (float size : {90.0f, -0.3f}) {
    calls.clear();
    qhbundles::set_colour_display(true);
    QHLOGO(size > 0 ? 800.0f : 0.5f, size > 0 ? 800.0f : 0.5f, size);
    std::vector<Poly> o;
    for (const Call& c : calls)
      if (c.op == (size > 0 ? "PPL" : "IPL")) o.push_back(poly(c));
    ASSERT_EQ(o.size(), 8u);
    float x0 = 1e9f, x1 = -1e9f, y0 = 1e9f, y1 = -1e9f;
    for (auto [x, y] : o[0]) x0 = std::min(x0, x), x1 = std::max(x1, x), y0 = std::min(y0, y), y1 = std::max(y1, y);
    const float quarter = (x1 - x0) / 4;
    // In the event header: its wide outline clear of the header frame (x 702)
    // and inside the picture (x 900).
    if (size > 0) {
      EXPECT_TRUE(x0 > 712 && x1 < 888) << x0 << " " << x1;
    }
    // Letter k in drawing order 1, 3, 5, 7; its cut-out (none for M) after it.
    for (int k = 0; k < 4; ++k) {
      const Poly& letter = o[1 + 2 * k];
      SCOPED_TRACE("size " + std::to_string(size) + " letter " + std::to_string(k + 1));
      float lx0 = 1e9f, lx1 = -1e9f, ly0 = 1e9f, ly1 = -1e9f;
      for (auto [x, y] : letter) {
        lx0 = std::min(lx0, x), lx1 = std::max(lx1, x), ly0 = std::min(ly0, y), ly1 = std::max(ly1, y);
        EXPECT_TRUE(inside(o[0], x, y));
      }
      EXPECT_GT(lx0, x0 + quarter * float(k));
      EXPECT_LT(lx1, x0 + quarter * float(k + 1));
      EXPECT_FALSE(self_crossing(letter));
      if (k < 3) {
        const Poly& cut = o[2 + 2 * k];
        EXPECT_FALSE(self_crossing(cut));
        EXPECT_FALSE(edges_cross(letter, cut));
        // Every point of the cut-out inside its letter, with stroke left on
        // both sides of it (2 % of the letter's height at least).
        for (auto [x, y] : cut) {
          EXPECT_TRUE(inside(letter, x, y));
          float d = 1e9f;
          for (std::size_t e = 0; e + 1 < letter.size(); ++e)
            d = std::min(d, segment_distance(x, y, letter[e], letter[e + 1]));
          EXPECT_GT(d, 0.02f * (ly1 - ly0));
        }
      }
      // The letter's shape: how many strokes lines across it meet, at
      // fractions u of its width (vertical lines) or v of its height.
      struct Scan {
        bool vertical;
        float at;
        int strokes;
      };
      static const std::vector<Scan> kShapes[4] = {
          {{true, 0.5f, 3}, {false, 0.5f, 1}, {false, 0.95f, 1}},                  // Z
          {{true, 0.8f, 3}, {true, 0.1f, 1}, {false, 0.25f, 1}, {false, 0.5f, 1}},  // E
          {{true, 0.8f, 1}, {false, 0.8f, 1}, {true, 0.1f, 1}},                     // L
          {{false, 0.57f, 4}, {false, 0.4f, 3}, {false, 0.9f, 2}, {true, 0.5f, 1}}};  // M
      for (const Scan& s : kShapes[k]) {
        const float at = s.vertical ? lx0 + s.at * (lx1 - lx0) : ly0 + s.at * (ly1 - ly0);
        EXPECT_EQ(stretches(letter, s.vertical, at), s.strokes) << (s.vertical ? "x " : "y ") << s.at;
      }
    }
  }
}

TEST_F(Glyph, RebuiltDecorationsReplaceTheirObjectsOnTheCanvas) {
  gfx::Canvas& c = gfx::canvases().open("GlyphRebuilt", "", {0, 0, 300, 300});
  gCanvas3D = gfx::CanvasRef(&c);
  qhflags::odat()[126] = 300;
  qhflags::odat()[124] = 0;
  // The glyph is one item in the picture's corner holding its lines and
  // letters; a rebuild replaces it.
  auto glyph_lines = [&] {
    int items = 0, lines = 0, labels = 0;
    for (const auto& it : c.items())
      if (auto* g = dynamic_cast<const AxisGlyph*>(it.get())) ++items, lines += int(g->lines.size()), labels += int(g->labels.size());
    return std::array<int, 3>{items, lines, labels};
  };
  for (int round = 1; round <= 3; ++round) {
    set_command("IN", 1);
    argf[0] = 2;
    QHUPDV(0);
    EXPECT_EQ(glyph_lines(), (std::array<int, 3>{1, 32, 3})) << round;
  }
  // Drawn inside its corner square, in pixels of a colour other than the
  // background's.
  gfx::App::instance();
  const QImage img = c.image(QSize(300, 300));
  int inside = 0, outside = 0;
  for (int y = 0; y < 300; ++y)
    for (int x = 0; x < 300; ++x) {
      const QColor px = img.pixelColor(x, y);
      if (px.red() > 200 && px.green() > 200 && px.blue() > 200) continue;
      (x < 0.2 * 300 && y > 0.78 * 300 ? inside : outside) += 1;
    }
  EXPECT_GT(inside, 50);
  gCanvas3D = gfx::CanvasRef();
  gfx::canvases().close(&c);
}
