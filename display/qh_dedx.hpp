// The dE/dx plot of the current event: measured specific ionisation of the
// DST tracks against momentum, with the expectation curves of five kinds.
#pragma once
#include <string>
#include <vector>

namespace qhdedx {
// A line of the last picture in the plot's (p, dE/dx) frame.
struct Line {
  std::vector<float> x, y;
  int colour = 1;
};
// What the last call drew: the five curves, the track ellipses with their
// labels and label positions (plot units), the title and the legend texts.
struct Picture {
  std::vector<Line> curves, ellipses;
  std::vector<std::string> labels, legend;
  std::vector<std::pair<float, float>> label_at;
  std::string title;
  float xl = 0, yl = 0, xh = 0, yh = 0;
};
const Picture& last();
}  // namespace qhdedx
