// The experiment's logo: four filled letters on a panel, for the event
// picture (size > 0, the PHIGS-style 2-D routines) and for the 2-D plots
// (size <= 0, the HIGZ-style routines).
#pragma once
#include <vector>

// Reference point (x, y) and size |size|; the caller has set the view.
void QHLOGO(float x, float y, float size);

namespace qhlogo {
// Outline k (1..8, the tables XX1/YY1 .. XX8/YY8) in the logo frame, where
// (0.5304, 0.4325) is the reference point and 0.4 units one logo size.
struct Outline {
  std::vector<float> x, y;
};
const Outline& outline(int k);
}  // namespace qhlogo
