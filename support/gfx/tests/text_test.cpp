#include <gtest/gtest.h>

#include <QFontInfo>
#include <QFontMetricsF>

#include "gfx/gfx.hpp"
#include "gfx/tests/probes.hpp"

using namespace gfx;

TEST(Markup, RunsOfTheSubset) {
  struct Case {
    const char* text;
    bool ok;
    const char16_t* plain;
    int runs;
    int lastLevel;
  } cases[] = {
      {"plain", true, u"plain", 1, 0},
      {"#theta", true, u"θ", 1, 0},
      {"cos#theta", true, u"cosθ", 1, 0},
      {"E^{2}", true, u"E2", 2, 1},
      {"x_{i}", true, u"xi", 2, -1},
      {"x^2", true, u"x2", 2, 1},             // one-character form
      {"a^{b_{c}}", true, u"abc", 3, 0},      // nested: level +1 - 1
      {"#bf{bold} text", true, u"bold text", 2, 0},
      {"#Delta#phi / rad", true, u"Δφ / rad", 1, 0},
      {"#unknown stays", true, u"#unknown stays", 1, 0},
      {"[f] / rad", true, u"[f] / rad", 1, 0},
      {"100%", true, u"100%", 1, 0},
      {"E^{2", false, u"E^{2", 1, 0},         // unbalanced: the whole text literally
      {"a}b", false, u"a}b", 1, 0},
      {"#bf{x", false, u"#bf{x", 1, 0},
      {"trailing^", true, u"trailing^", 1, 0},
  };
  for (auto& c : cases) {
    Markup m(c.text);
    EXPECT_EQ(m.ok(), c.ok) << c.text;
    EXPECT_EQ(m.plain(), QString::fromUtf16(c.plain)) << c.text;
    ASSERT_EQ(int(m.runs().size()), c.runs) << c.text;
    EXPECT_EQ(m.runs().back().level, c.lastLevel) << c.text;
  }
  Markup b("#bf{bold} text");
  EXPECT_TRUE(b.runs()[0].bold);
  EXPECT_FALSE(b.runs()[1].bold);
  Markup nested("a^{b_{c}}");
  EXPECT_EQ(nested.runs()[1].level, 1);
}

TEST(Markup, UnbalancedTextIsReportedAndDrawnLiterally) {
  OutCapture cap;
  Text2D t(0.5, 0.5, "E^{2");
  EXPECT_TRUE(cap.errContains("unbalanced '{' in text \"E^{2\""));
  EXPECT_EQ(t.markup().plain(), "E^{2");
  Canvas c("t", "t", {0, 0, 200, 224});
  EXPECT_GT(t.bounds(*std::make_unique<PaintContext>(c, c.areaSize())).width(), 0);
}

TEST(Fonts, CodesSizesAndSymbols) {
  // The faces drawn are the ones asked for (no silent fallback), and a
  // Helvetica text keeps Helvetica's width: bold digits half an em.
  for (int code : {22, 42, 62, 82, 102, 122})
    EXPECT_EQ(QFontInfo(fontFor(code, 20)).family(), fontFor(code, 20).family()) << code;
  EXPECT_EQ(fontFor(62, 20).family(), "Liberation Sans");
  EXPECT_NEAR(QFontMetricsF(fontFor(62, 100)).horizontalAdvance("0123456789"), 556, 6);
  EXPECT_TRUE(fontFor(62, 20).bold());
  EXPECT_FALSE(fontFor(42, 20).bold());
  EXPECT_TRUE(fontFor(12, 20).italic());
  EXPECT_EQ(fontFor(102, 20).family(), "Liberation Mono");
  EXPECT_TRUE(fontFor(102, 20).bold());
  EXPECT_EQ(fontFor(132, 20).family(), "Liberation Serif");
  EXPECT_EQ(fontFor(122, 20).family(), "DejaVu Serif");
  EXPECT_EQ(fontFor(62, 20).pixelSize(), 20);
  EXPECT_TRUE(isSymbolFont(122));
  EXPECT_FALSE(isSymbolFont(62));
  // precision below 3: relative to the smaller side; 3: pixels
  EXPECT_DOUBLE_EQ(textPixelHeight(62, 0.03, QSize(450, 500)), 13.5);
  EXPECT_DOUBLE_EQ(textPixelHeight(63, 12, QSize(450, 500)), 12);
  EXPECT_EQ(symbolLetter('m'), QChar(u'μ'));
  EXPECT_EQ(symbolLetter('p'), QChar(u'π'));
  EXPECT_EQ(symbolLetter('f'), QChar(u'φ'));
  EXPECT_EQ(symbolLetter('q'), QChar(u'θ'));
  EXPECT_EQ(symbolLetter('D'), QChar(u'Δ'));
  EXPECT_EQ(symbolLetter('1'), QChar('1'));
}

TEST(Text, AlignmentAnchors) {
  Markup m("Abc");
  QPointF a(100, 100);
  TextLayout l11 = layoutText(m, 62, 20, a, 11);
  TextLayout l22 = layoutText(m, 62, 20, a, 22);
  TextLayout l33 = layoutText(m, 62, 20, a, 33);
  EXPECT_DOUBLE_EQ(l11.box.left(), 100);
  EXPECT_DOUBLE_EQ(l11.box.bottom(), 100);
  EXPECT_NEAR(l22.box.center().x(), 100, 1e-9);
  EXPECT_NEAR(l22.box.center().y(), 100, 1e-9);
  EXPECT_DOUBLE_EQ(l33.box.right(), 100);
  EXPECT_DOUBLE_EQ(l33.box.top(), 100);
  EXPECT_GT(l11.box.width(), 20);
  EXPECT_NEAR(l11.box.width(), l33.box.width(), 1e-9);
  // out-of-range codes fall back to 1
  EXPECT_EQ(layoutText(m, 62, 20, a, 55).box, l11.box);
}

TEST(Text, DrawnInItsColourInsideItsBox) {
  Canvas c("txt", "txt", {0, 0, 400, 424});
  TextAtt att;
  att.color = 2;
  att.size = 0.1;
  att.align = 22;
  auto& t = c.add(std::make_unique<Text2D>(0.5, 0.5, "#bf{HHHH}", Coords::Ndc, att));
  QImage img = c.image();
  PaintContext ctx(c, c.areaSize());
  QRectF box = t.bounds(ctx);
  int inside = 0, outside = 0;
  for (int y = 0; y < img.height(); ++y)
    for (int x = 0; x < img.width(); ++x)
      if ((img.pixel(x, y) & 0xFFFFFF) == 0xFF0000) (box.adjusted(-1, -1, 1, 1).contains(x, y) ? inside : outside)++;
  EXPECT_GT(inside, 50);
  EXPECT_EQ(outside, 0);
  EXPECT_NEAR(box.center().x(), 200, 1);
}
