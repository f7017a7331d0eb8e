#include "gfx/color.hpp"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <map>
#include <vector>

namespace gfx {
namespace {

QColor rgbf(double r, double g, double b) { return QColor::fromRgbF(float(r), float(g), float(b)); }

// Lightness/saturation/hue to RGB (hue in degrees).
QColor fromHls(double h, double l, double s) {
  auto v = [](double m1, double m2, double hue) {
    while (hue < 0) hue += 360;
    while (hue >= 360) hue -= 360;
    if (hue < 60) return m1 + (m2 - m1) * hue / 60;
    if (hue < 180) return m2;
    if (hue < 240) return m1 + (m2 - m1) * (240 - hue) / 60;
    return m1;
  };
  double m2 = l <= 0.5 ? l * (1 + s) : l + s - l * s;
  double m1 = 2 * l - m2;
  return rgbf(v(m1, m2, h + 120), v(m1, m2, h), v(m1, m2, h - 120));
}

struct Table {
  std::map<int, QColor> byIndex;
  int nextFree = 1000;
  Table() {
    const double basic[11][3] = {{1, 1, 1},          {0, 0, 0},          {1, 0, 0},
                                 {0, 1, 0},          {0, 0, 1},          {1, 1, 0},
                                 {1, 0, 1},          {0, 1, 1},          {0.35, 0.83, 0.33},
                                 {0.35, 0.33, 0.85}, {0.999, 0.999, 0.999}};
    for (int i = 0; i < 11; ++i) byIndex[i] = rgbf(basic[i][0], basic[i][1], basic[i][2]);
    byIndex[11] = rgbf(0.754, 0.715, 0.676);
    const double greys[8] = {0.3, 0.4, 0.5, 0.6, 0.7, 0.8, 0.9, 0.95};
    for (int i = 0; i < 8; ++i) byIndex[12 + i] = rgbf(greys[i], greys[i], greys[i]);
    // 20..49: pastel shades, five hues in six steps of lightness.
    for (int i = 20; i < 50; ++i) {
      int k = i - 20;
      double hue = 30 + 60 * (k / 6);
      double light = 0.55 + 0.07 * (k % 6);
      byIndex[i] = fromHls(hue, light, 0.45);
    }
    byIndex[50] = rgbf(0.83, 0.35, 0.33);
    for (int i = 51; i < 100; ++i) byIndex[i] = fromHls(280 - 5.6 * (i - 50), 0.5, 1.0);
    byIndex[416] = rgbf(0, 1, 0);
    byIndex[920] = QColor(204, 204, 204);
  }
};

Table& table() {
  static Table t;
  return t;
}

}  // namespace

QColor color(int index) {
  auto& t = table().byIndex;
  auto it = t.find(index);
  return it == t.end() ? QColor(0, 0, 0) : it->second;
}

int colorIndex(const QColor& c) {
  auto& tb = table();
  QRgb want = c.rgb();
  for (auto& [i, col] : tb.byIndex)
    if (col.rgb() == want) return i;
  int i = tb.nextFree++;
  tb.byIndex[i] = QColor(want);
  return i;
}

unsigned pixelOf(int index) { return color(index).rgb() & 0xFFFFFFu; }
int indexOfPixel(unsigned pixel) { return colorIndex(QColor(QRgb(0xFF000000u | pixel))); }

std::optional<QColor> namedColor(const std::string& name) {
  std::string n;
  for (char ch : name)
    if (ch != ' ') n += char(std::tolower(static_cast<unsigned char>(ch)));
  if (n.size() == 7 && n[0] == '#') {
    QColor c(QString::fromStdString(n));
    if (c.isValid()) return c;
    return std::nullopt;
  }
  static const std::map<std::string, QColor> x11 = {
      {"firebrick", QColor(178, 34, 34)},        {"wheat", QColor(245, 222, 179)},
      {"grey90", QColor(229, 229, 229)},         {"gray90", QColor(229, 229, 229)},
      {"lightsteelblue1", QColor(202, 225, 255)}, {"white", QColor(255, 255, 255)},
      {"blue", QColor(0, 0, 255)},               {"black", QColor(0, 0, 0)},
      {"red", QColor(255, 0, 0)},                {"green", QColor(0, 255, 0)},
      {"yellow", QColor(255, 255, 0)},           {"grey", QColor(190, 190, 190)},
      {"gray", QColor(190, 190, 190)}};
  auto it = x11.find(n);
  if (it != x11.end()) return it->second;
  return std::nullopt;
}

std::vector<double> dashPattern(int style) {
  switch (style) {
    case 2: return {12, 12};
    case 3: return {4, 8};
    case 4: return {12, 16, 4, 16};
    case 5: return {20, 12, 4, 12};
    case 6: return {20, 12, 4, 12, 4, 12, 4, 12};
    case 7: return {20, 20};
    case 8: return {20, 12, 4, 12, 4, 12};
    case 9: return {80, 20};
    case 10: return {80, 40, 4, 40};
    default: return {};
  }
}

QPen LineAtt::pen() const {
  const int w = std::max(1, width);
  const QColor colour = gfx::color(this->color);
  // A picture paints thousands of lines in a few pens: each pen is made
  // once and shared (a QPen copy shares its data).
  struct Made {
    QColor colour;
    int width, style;
    QPen pen;
  };
  static thread_local std::vector<Made> made;
  for (const Made& m : made)
    if (m.colour == colour && m.width == w && m.style == style) return m.pen;
  QPen p(colour);
  p.setWidth(w);
  p.setCosmetic(true);  // widths in pixels whatever the painter's transform
  p.setCapStyle(Qt::FlatCap);
  p.setJoinStyle(Qt::MiterJoin);
  auto d = dashPattern(style);
  if (!d.empty()) {
    QList<qreal> q;
    for (double v : d) q << std::max(0.5, v / w);  // Qt counts in pen widths
    p.setDashPattern(q);
  }
  if (made.size() >= 64) made.erase(made.begin());
  made.push_back({colour, w, style, p});
  return p;
}

}  // namespace gfx
