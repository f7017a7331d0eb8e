// The silicon roll-out: the micro-vertex detector unrolled onto the (z, phi)
// plane, one plot per barrel or ladder, hits as strips, track extrapolations
// as error ellipses, associations by colour.
#pragma once
#include <string>
#include <vector>

// The command SIROLL: ISEL, IFLAG, then the z and phi windows.
void SIROLL();

namespace qhsiroll {
// One line drawn on a plot, in the plot's (z, phi) frame.
struct Line {
  std::vector<float> x, y;
  int colour = 1;
  bool dotted = false;
};
// One barrel or ladder plot.
struct Plot {
  int id = 0;
  std::string title;
  float xmin = 0, xmax = 0, ymin = 0, ymax = 0;
  std::vector<Line> hits, tracks;
};
// What the last call drew: the zone calls as "nx ny first option", the plots
// in drawing order, the texts written after the plots.
struct Picture {
  std::vector<std::string> zones;
  std::vector<Plot> plots;
  std::vector<std::string> texts;
};
const Picture& last();
}  // namespace qhsiroll
