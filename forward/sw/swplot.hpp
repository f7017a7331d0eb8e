// The luminometer's two pictures: the shower profiles and end views of an
// event (SWDISP), and the lego plot of one tower (SWLEGO).
#pragma once
#include <functional>
#include <string>

namespace sw {
// The graphics the pictures draw with; the program sets it to the
// display's. Unset members do nothing (colour: a monochrome workstation).
struct Graphics {
  std::function<void(const std::string& option)> window;    // "Open" or "Close"
  std::function<void(const std::string& command)> redraw;   // the picture's command
  std::function<void(const std::string& detector)> unpack;  // raw banks from the dense data
  // Picture size in cm; the NDC of a point at (x, y) cm is offset + scale x.
  std::function<void(float xcm, float ycm, float& scale, float& xoff, float& yoff)> range;
  std::function<void(int nt, float x1, float x2, float y1, float y2)> world, viewport;
  std::function<void(int nt)> select;
  std::function<void(int h, int v)> align;
  std::function<void(float chh)> height;
  std::function<void(float x, float y, const std::string& text)> text;
  std::function<void(int n, const float* x, const float* y)> polyline, fill_area;
  std::function<void(int)> fill_style, fill_hatch, fill_colour;
  std::function<bool()> colour;
  std::function<void(const std::string& title)> title;  // the global title
  std::function<void(const std::string& option, float value)> set;
  std::function<void(const std::string& chopt)> options;
  std::function<void(int id, float theta, float phi)> lego;
  std::function<void(const std::string& title)> plot_title;  // of the plot on show
  std::function<void(float x, float y, float size)> logo;
};
Graphics& graphics();

// The lego plot's histogram, 10101 of the luminometer moved to a number of
// its own (one histogram id space for the whole program).
constexpr int kLegoId = 96101;
}  // namespace sw
