// The luminometer's pictures: the longitudinal and lateral shower profiles
// with the pad energies of the two end views, and the lego plot of a tower.
#include "forward/sw/swplot.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <numbers>
#include <string>
#include <vector>

#include "forward/sw/detail/swprint.hpp"
#include "forward/sw/detail/swutil.hpp"
#include "forward/sw/sw.hpp"
#include "fortran/format.hpp"
#include "framework/blocks.hpp"
#include "framework/framework.hpp"
#include "hbook/hbook.hpp"

namespace sw {
Graphics& graphics() {
  static Graphics g;
  return g;
}
}  // namespace sw

namespace {
using fortran::F;
using fortran::I;
using fortran::format;
constexpr double kPi = std::numbers::pi;

template <class F, class... A>
void call(const F& f, A&&... a) {
  if (f) f(std::forward<A>(a)...);
}
const sw::Graphics& g() { return sw::graphics(); }

int header(int k) { return CRO.I(cro::header(k)); }
const char* end_label(int e) { return e == 1 ? "+Z" : "-Z"; }

void line(float x1, float y1, float x2, float y2) {
  const float x[2] = {x1, x2}, y[2] = {y1, y2};
  call(g().polyline, 2, x, y);
}
// An arrow head at (x2, y2) pointing away from (x1, y1): len long, side to
// each side.
void head(float x1, float y1, float x2, float y2, float len, float side) {
  const float d = std::hypot(x2 - x1, y2 - y1);
  if (d == 0) return;
  const float ux = (x2 - x1) / d, uy = (y2 - y1) / d;
  const float bx = x2 - len * ux, by = y2 - len * uy;
  const float x[3] = {bx - side * uy, x2, bx + side * uy}, y[3] = {by + side * ux, y2, by - side * ux};
  call(g().polyline, 3, x, y);
}
void arrow(float x1, float y1, float x2, float y2, float len, float side, bool both) {
  line(x1, y1, x2, y2);
  head(x1, y1, x2, y2, len, side);
  if (both) head(x2, y2, x1, y1, len, side);
}
void text(float h, float x, float y, const std::string& t) {
  call(g().height, h);
  call(g().text, x, y, t);
}

// The profiles of an event: per end and tower, by layer (summed over the
// rows) and by row (summed over the layers).
struct Profiles {
  float lon[2][32][19] = {};
  float lat[2][32][32] = {};
  Profiles() {
    for (int e = 1; e <= 2; ++e)
      for (int t = 1; t <= 32; ++t)
        for (int l = 1; l <= 19; ++l)
          for (int r = 1; r <= 32; ++r) {
            const float p = sww::PCOR(r, l, t, e);
            lon[e - 1][t - 1][l - 1] += p, lat[e - 1][t - 1][r - 1] += p;
          }
  }
};

bool lower_half(int t) { return t >= 9 && t <= 24; }

// The bars of one profile in the quadrant of end e and the half of tower
// kind `lower`: longitudinal bars of lon / dl, lateral of lat / dr.
void bars(int e, bool lower, const float* lon, const float* lat, float dl, float dr) {
  const float side = e == 1 ? 1.0f : -1.0f, base = lower ? 290.0f : 466.0f, up = lower ? -1.0f : 1.0f;
  for (int l = 1; l <= 19; ++l) {
    const float x = side * (171.0f + 9.0f * l);
    line(x, base, x, base + up * lon[l - 1] / dl);
  }
  for (int r = 1; r <= 32; ++r) {
    const float y = lower ? 362.0f - 2.0f * r : 394.0f + 2.0f * r;
    line(side * 360.0f, y, side * (360.0f + lat[r - 1] / dr), y);
  }
}

// The 19 points of a band of a sector: from the inner to the outer radius
// at a0, the outer arc to a1, the inner arc back.
void band(float cx, float cy, double a0, double a1, float r0, float r1, float* x, float* y) {
  x[0] = cx + r0 * std::cos(a0), y[0] = cy + r0 * std::sin(a0);
  for (int k = 0; k <= 8; ++k) {
    const double a = a0 + (a1 - a0) * k / 8;
    x[1 + k] = cx + r1 * std::cos(a), y[1 + k] = cy + r1 * std::sin(a);
    x[18 - k] = cx + r0 * std::cos(a), y[18 - k] = cy + r0 * std::sin(a);
  }
}

// The colour of a tower-row sum on a colour workstation.
int colour_of(float v) {
  if (v < 300) return 4;
  if (v < 600) return 6;
  if (v < 1250) return 7;
  if (v < 2500) return 3;
  if (v < 5000) return 5;
  return 2;
}

void end_view(int e, const Profiles& p) {
  const float cx = e == 1 ? 460.0f : -460.0f, cy = -440.0f;
  call(g().height, 22.0f);
  call(g().align, 2, 3);
  call(g().text, cx, cy, e == 1 ? "END 1" : "END 2");
  // End 2 runs clockwise from tower 1, end 1 anticlockwise.
  const double step = kPi / 16;
  auto from = [&](int t) { return e == 1 ? kPi / 2 + 3 * kPi / 32 + (t - 1) * step : kPi / 2 - kPi / 32 - (t - 1) * step; };
  auto to = [&](int t) { return e == 1 ? from(t) + step : from(t) - step; };
  float x[19], y[19];
  for (int t = 1; t <= 32; ++t) {
    call(g().fill_style, 0);
    band(cx, cy, from(t), to(t), 68.0f, 356.0f, x, y);
    call(g().fill_area, 19, x, y);
    if (t == 1 || t % 4 == 0) {
      const double a = (from(t) + to(t)) / 2;
      // Wide labels need more room at the sides.
      const double r = 366 + 14 * std::abs(std::cos(a));
      text(18.0f, cx + static_cast<float>(r * std::cos(a)), cy + static_cast<float>(r * std::sin(a)),
           std::to_string(t));
    }
  }
  const bool colour = g().colour && g().colour();
  for (int t = 1; t <= 32; ++t)
    for (int r = 1; r <= 32; ++r) {
      const float v = p.lat[e - 1][t - 1][r - 1];
      if (std::abs(v) < 100) continue;
      if (colour) {
        call(g().fill_style, 1);
        call(g().fill_colour, colour_of(v));
      } else if (v >= 100 && v < 1000) {
        call(g().fill_style, 3);
        call(g().fill_hatch, 144);
      } else {
        call(g().fill_style, v > 1000 ? 1 : 0);
      }
      band(cx, cy, from(t), to(t), 68.0f + 9.0f * (r - 1), 68.0f + 9.0f * r, x, y);
      call(g().fill_area, 19, x, y);
    }
}

// One tower's profiles on the standard output.
void print_tower(int e, int t, const Profiles& p) {
  using sw::print::to_stdout;
  auto values = [](const float* v, int a, int n) {
    std::string s;
    for (int i = a; i < a + n; ++i) s += format(F(8, 0, v[i]));
    return s;
  };
  const float* lon = p.lon[e - 1][t - 1];
  const float* lat = p.lat[e - 1][t - 1];
  to_stdout("");
  to_stdout(std::string(20, ' ') + "Longitudinal(19) and Lateral(32) Shower Profiles ");
  to_stdout("");
  to_stdout(format("data for Tower number  ", I(2, t), "   at ", end_label(e), " End"));
  to_stdout(std::string(132, '-'));
  to_stdout(values(lon, 0, 10));
  to_stdout(values(lon, 10, 9));
  to_stdout(std::string(132, '-'));
  to_stdout(values(lat, 0, 16));
  to_stdout(values(lat, 16, 16));
  to_stdout(std::string(132, '='));
}

// The text block of a cluster record.
std::array<std::string, 4> block(const float* c) {
  auto n = [&](int w) { return static_cast<int>(std::lround(c[w - 1])); };
  return {format("Cluster Energy  ", F(6, 3, c[10]), " Gev"), format("Layer with max. Shower ", I(2, n(19))),
          format("Tower with max. Shower ", I(2, n(20))), format("Row   with max. Shower ", I(2, n(21)))};
}

// The picture of a command opened, its arguments checked first (the end
// and tower from `low` on).
bool open_picture(const char* command, int iend, int itower, int low) {
  if (iend < low || iend > 2 || itower < low || itower > 32) {
    REPORT(command, 2, Severity::error, format("End", I(3, iend), " or tower", I(4, itower), " out of range"));
    return false;
  }
  call(g().redraw, command);
  call(g().window, "Open");
  call(g().unpack, "SW");
  return true;
}

void close_picture(float at) {
  call(g().select, 1);
  call(g().logo, at, at, -0.9f);
  call(g().title, " ");
  call(g().window, "Close");
}

}  // namespace

void SWDISP(int iend, int itower) {
  if (!open_picture("SWDISP", iend, itower, 0)) return;
  // 19 cm square, the viewport 0.5 cm in from its edges.
  float scale = 1.0f / 19, xoff = 0, yoff = 0;
  call(g().range, 19.0f, 19.0f, scale, xoff, yoff);
  call(g().world, 9, -1000.0f, 1000.0f, -1000.0f, 1000.0f);
  call(g().viewport, 9, xoff + 0.5f * scale, xoff + 18.5f * scale, yoff + 0.5f * scale, yoff + 18.5f * scale);
  call(g().select, 9);

  SWBAT();
  SWSORT(32);
  SWSORT(11);
  std::array<std::string, 4> left, right;
  left.fill(std::string(26, ' ')), right.fill(std::string(26, ' '));
  int n = 0;
  SWGNGC(n);
  std::vector<float> c(140);
  if (n >= 1) SWGTGC(1, c.data()), right = block(c.data());
  for (int i = 2; i <= n; ++i) {
    SWGTGC(i, c.data());
    if (std::lround(c[0]) == 2) {
      left = block(c.data());
      break;
    }
  }
  const Profiles p;

  call(g().align, 2, 4);
  line(-940, 0, 940, 0);
  arrow(-950, 378, 950, 378, 45, 9, true);
  arrow(0, 0, 0, 756, 45, 9, true);
  text(56, 0, 900, "  ZELM   SW");
  text(28, 0, 830, format("RUN ", I(7, header(hword::kRun)), "   EVENT ", I(7, header(hword::kEvt))));
  call(g().text, 50.0f, 730.0f, "+Y");
  call(g().text, 50.0f, 20.0f, "-Y");
  call(g().text, -780.0f, 740.0f, "LEFT END (-Z)");
  call(g().text, 780.0f, 740.0f, "RIGHT END (+Z)");
  text(22, -760, 510, "Lateral Shower Profile");
  arrow(-560, 520, -560, 440, 14, 4, false);
  call(g().text, -740.0f, 570.0f, "Longitudinal Shower Profile");
  arrow(-510, 580, -342, 580, 8, 4, false);

  if (iend == 0 || itower == 0) {
    // The four quadrants: one end and one half of the towers each.
    for (const int e : {2, 1})
      for (const bool lower : {false, true}) {
        float lon[19] = {}, lat[32] = {};
        for (int t = 1; t <= 32; ++t) {
          if (lower_half(t) != lower) continue;
          for (int l = 0; l < 19; ++l) lon[l] += p.lon[e - 1][t - 1][l];
          for (int r = 0; r < 32; ++r) lat[r] += p.lat[e - 1][t - 1][r];
        }
        bars(e, lower, lon, lat, 28, 50);
      }
  } else {
    const int e = iend == 1 ? 1 : 2;
    int other = 16 - itower;
    if (other <= 0) other += 32;
    for (const auto& [end, t] : {std::pair{e, itower}, std::pair{3 - e, other}}) {
      bars(end, lower_half(t), p.lon[end - 1][t - 1], p.lat[end - 1][t - 1], 34, 48);
      text(24, end == 2 ? -700.0f : 540.0f, 650, format("TOWER No.", I(2, t)));
      print_tower(end, t, p);
    }
  }
  end_view(2, p);
  end_view(1, p);

  call(g().height, 22.0f);
  call(g().align, 1, 4);
  const float ys[4] = {-882, -918, -954, -990};
  for (int k = 0; k < 4; ++k) {
    call(g().text, -940.0f, ys[k], left[k]);
    call(g().text, 500.0f, ys[k], right[k]);
  }
  close_picture(18);
}

void SWLEGO(int iend, int itower) {
  if (!open_picture("SWLEGO", iend, itower, 1)) return;
  call(g().set, "*FON", 0.0f);
  call(g().title, format("ZELM SW  Run", I(6, header(hword::kRun)), " Event", I(7, header(hword::kEvt)), " - LEGO plot for Tower",
                         I(3, itower), " at ", end_label(iend), " End"));
  // The histogram in the top directory while it lasts.
  std::string dir(80, ' ');
  HCDIR(dir, "R");
  HCDIR("//PAWC", " ");
  hbook::remove(sw::kLegoId);
  HBOOK2(sw::kLegoId, "  Depth 1-19 v Radius 1-32 $", 32, 0.0f, 32.0f, 19, 0.0f, 19.0f, 0.0f);
  float highest = 0;
  for (int l = 1; l <= 19; ++l)
    for (int r = 1; r <= 32; ++r) {
      const float v = sww::PCOR(r, l, itower, iend);
      if (v > 0) HFILL(sw::kLegoId, r - 0.5f, l - 0.5f, v);
      highest = std::max(highest, v);
    }
  call(g().options, "NBOX");
  call(g().options, "UTIT");
  call(g().lego, sw::kLegoId, 40.0f, 60.0f);
  call(g().plot_title, "Depth 1-19 v Radius 1-32  --" + format(" Highest Pulse is", F(8, 2, highest)));
  hbook::remove(sw::kLegoId);
  const size_t last = dir.find_last_not_of(' ');
  if (last != std::string::npos) HCDIR(dir.substr(0, last + 1), " ");
  close_picture(19);
}
