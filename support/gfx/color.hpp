// Colour numbers of the drawing framework, X11 names, line, fill and text
// attributes.
#pragma once
#include <QColor>
#include <QPen>
#include <optional>
#include <string>
#include <vector>

namespace gfx {

// RGB of a colour index; unknown indices are black.
QColor color(int index);
// Lowest index holding that RGB; a new index (from 1000 on) otherwise.
int colorIndex(const QColor& c);
// Pixel value (0xRRGGBB) of an index and back.
unsigned pixelOf(int index);
int indexOfPixel(unsigned pixel);
// X11 names the dialogs use ("firebrick", "grey90", "LightSteelBlue1", ...)
// and "#rrggbb"; nullopt when unknown.
std::optional<QColor> namedColor(const std::string& name);

// Dash pattern of line styles 2..10 in pixels; empty for solid (1, others).
std::vector<double> dashPattern(int style);

struct LineAtt {
  int color = 1;
  int width = 1;  // pixels
  int style = 1;  // 1 solid, 2.. dashed
  QPen pen() const;
};

struct FillAtt {
  int color = 1;
  int style = 1001;  // 1001 solid, 0 hollow
};

struct TextAtt {
  int color = 1;
  double size = 0.03;  // fraction of the smaller side (precision < 3) or pixels
  int align = 11;      // 10 * h + v
  int font = 62;       // 10 * font + precision
  double angle = 0;    // degrees
};

// Opacity of a transparency 0 (opaque) .. 100.
inline double opacity(int transparency) {
  if (transparency <= 0) return 1.0;
  if (transparency >= 100) return 0.0;
  return (100 - transparency) / 100.0;
}

}  // namespace gfx
