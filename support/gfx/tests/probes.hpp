// Pixel probes on rendered images.
#pragma once
#include <QColor>
#include <QImage>

namespace probe {

// True when some pixel within r of (x, y) has exactly colour c.
inline bool near(const QImage& img, int x, int y, int r, QColor c) {
  for (int dy = -r; dy <= r; ++dy)
    for (int dx = -r; dx <= r; ++dx) {
      int px = x + dx, py = y + dy;
      if (px < 0 || py < 0 || px >= img.width() || py >= img.height()) continue;
      if ((img.pixel(px, py) & 0xFFFFFF) == (c.rgb() & 0xFFFFFF)) return true;
    }
  return false;
}

inline bool is(const QImage& img, int x, int y, QColor c) { return near(img, x, y, 0, c); }

inline int count(const QImage& img, QColor c) {
  int n = 0;
  for (int y = 0; y < img.height(); ++y)
    for (int x = 0; x < img.width(); ++x)
      if ((img.pixel(x, y) & 0xFFFFFF) == (c.rgb() & 0xFFFFFF)) ++n;
  return n;
}

}  // namespace probe
