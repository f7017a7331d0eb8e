// The lego plot of the current event: energy of the calorimeter clusters and
// momentum of the tracks over cos(theta) and phi, one histogram per kind.
#pragma once
#include <string>
#include <vector>

namespace qhlego {
// One HFILL of the last picture.
struct Fill {
  int id;
  float x, y, w;
};
// What the last call drew: its title, every fill, the histograms plotted
// with their options in order ("10101 LEGO"), the legend texts and the
// other texts.
struct Picture {
  std::string title;
  std::vector<Fill> fills;
  std::vector<std::string> plots, legend, texts;
  float theta = 0, phi = 0;
};
const Picture& last();
// Back to the start-up view angles (45, 45).
void reset();
}  // namespace qhlego
