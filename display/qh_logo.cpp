// The logo outlines and their drawing: ZELM in block letters on a rounded
// panel. Z, E and L carry an inline, a thin copy of the letter cut into its
// strokes; M is plain.
#include "display/qh_logo.hpp"

#include <array>
#include <cmath>
#include <utility>

#include "display/qh_bundles.hpp"
#include "display/qh_primitives.hpp"
#include "fortran/intrinsics.hpp"

namespace {

using qhlogo::Outline;
using Pts = std::vector<std::pair<float, float>>;

// The closed outline of the corners p in exactly n points, the last equal to
// the first: every corner is kept, and the points beyond the corners go one
// at a time to the edge that is then longest per piece.
Outline densify(const Pts& p, int n) {
  const std::size_t m = p.size();
  std::vector<int> pieces(m, 1);
  std::vector<float> len(m);
  for (std::size_t k = 0; k < m; ++k) {
    const auto& a = p[k];
    const auto& b = p[(k + 1) % m];
    len[k] = std::hypot(b.first - a.first, b.second - a.second);
  }
  for (int extra = n - 1 - int(m); extra > 0; --extra) {
    std::size_t best = 0;
    for (std::size_t k = 1; k < m; ++k)
      if (len[k] / float(pieces[k]) > len[best] / float(pieces[best])) best = k;
    ++pieces[best];
  }
  Outline o;
  for (std::size_t k = 0; k < m; ++k) {
    const auto& a = p[k];
    const auto& b = p[(k + 1) % m];
    for (int i = 0; i < pieces[k]; ++i) {
      const float t = float(i) / float(pieces[k]);
      o.x.push_back(a.first + t * (b.first - a.first));
      o.y.push_back(a.second + t * (b.second - a.second));
    }
  }
  o.x.push_back(o.x.front());
  o.y.push_back(o.y.front());
  return o;
}

// The polygon p moved inwards by d: each edge shifted along its inner
// normal, each corner where the shifted neighbours meet.
Pts inset(const Pts& p, float d) {
  const std::size_t m = p.size();
  float area2 = 0;
  for (std::size_t k = 0; k < m; ++k) {
    const auto& a = p[k];
    const auto& b = p[(k + 1) % m];
    area2 += a.first * b.second - b.first * a.second;
  }
  const float side = area2 > 0 ? 1.0f : -1.0f;  // inner normal is the left one when anticlockwise
  auto shifted = [&](std::size_t k, float& px, float& py, float& ux, float& uy) {
    const auto& a = p[k];
    const auto& b = p[(k + 1) % m];
    const float l = std::hypot(b.first - a.first, b.second - a.second);
    ux = (b.first - a.first) / l, uy = (b.second - a.second) / l;
    px = a.first - side * uy * d, py = a.second + side * ux * d;
  };
  Pts q;
  for (std::size_t k = 0; k < m; ++k) {
    float ax, ay, aux, auy, bx, by, bux, buy;
    shifted((k + m - 1) % m, ax, ay, aux, auy);
    shifted(k, bx, by, bux, buy);
    // a + s au = b + t bu
    const float det = aux * (-buy) - auy * (-bux);
    const float s = ((bx - ax) * (-buy) - (by - ay) * (-bux)) / det;
    q.emplace_back(ax + s * aux, ay + s * auy);
  }
  return q;
}

// Letter cells: the panel's four quarters; letters stand from y0 to y1 with
// strokes t wide, and the inline is w wide. The panel is 0.756 wide so that
// in the event header (size 90 at (800, 800)) it stands, with its wide
// outline, clear of the header box's right edge and of the picture's edge.
constexpr float kPanelX0 = 0.1524f, kPanelX1 = 0.9084f, kPanelY0 = 0.2425f, kPanelY1 = 0.6225f;
constexpr float y0 = 0.3025f, y1 = 0.5625f, ym = 0.4325f, t = 0.05f, w = 0.014f;

float centre(int quarter) { return kPanelX0 + (kPanelX1 - kPanelX0) * (float(quarter) + 0.5f) / 4; }

Pts letter_z() {
  const float c = centre(0), x0 = c - 0.075f, x1 = c + 0.075f, d = 0.058f;
  return {{x0, y1},         {x1, y1}, {x1, y1 - t}, {x0 + d, y0 + t}, {x1, y0 + t},
          {x1, y0},         {x0, y0}, {x0, y0 + t}, {x1 - d, y1 - t}, {x0, y1 - t}};
}

Pts letter_e() {
  const float c = centre(1), x0 = c - 0.065f, x1 = c + 0.065f, xm = x1 - 0.02f;
  return {{x0, y0},          {x1, y0},          {x1, y0 + t},      {x0 + t, y0 + t},
          {x0 + t, ym - t / 2}, {xm, ym - t / 2}, {xm, ym + t / 2}, {x0 + t, ym + t / 2},
          {x0 + t, y1 - t},  {x1, y1 - t},      {x1, y1},          {x0, y1}};
}

Pts letter_l() {
  const float c = centre(2), x0 = c - 0.06f, x1 = c + 0.06f;
  return {{x0, y0}, {x1, y0}, {x1, y0 + t}, {x0 + t, y0 + t}, {x0 + t, y1}, {x0, y1}};
}

// Two stems and a V between them; the arms part from the stems below the
// notch between them.
Pts letter_m() {
  const float c = centre(3), x0 = c - 0.085f, x1 = c + 0.085f, s = 0.04f, a = 0.048f;
  const float vtop = 0.43f, vbot = 0.305f;
  // The inner edge of each arm is parallel to its outer edge and ends on the stem.
  const float k = (y1 - vtop) / (c - (x0 + a));
  const float yin = vbot + k * (c - (x0 + s));
  return {{x0, y0},     {x0, y1},     {x0 + a, y1}, {c, vtop},    {x1 - a, y1},     {x1, y1},
          {x1, y0},     {x1 - s, y0}, {x1 - s, yin}, {c, vbot},   {x0 + s, yin},    {x0 + s, y0}};
}

Pts panel() {
  Pts p;
  const float r = 0.05f;
  const float corners[4][2] = {{kPanelX1 - r, kPanelY0 + r},
                               {kPanelX1 - r, kPanelY1 - r},
                               {kPanelX0 + r, kPanelY1 - r},
                               {kPanelX0 + r, kPanelY0 + r}};
  for (int c = 0; c < 4; ++c)
    for (int k = 0; k <= 4; ++k) {
      const float a = fortran::pi<float> / 2 * (float(c) - 1 + float(k) / 4);
      p.emplace_back(corners[c][0] + r * std::cos(a), corners[c][1] + r * std::sin(a));
    }
  return p;
}

std::array<Outline, 9> make() {
  const float cut = (t - w) / 2;
  std::array<Outline, 9> o;
  o[8] = densify(panel(), 30);
  o[1] = densify(letter_z(), 33);
  o[2] = densify(inset(letter_z(), cut), 21);
  o[3] = densify(letter_e(), 34);
  o[4] = densify(inset(letter_e(), cut), 23);
  o[5] = densify(letter_l(), 35);
  o[6] = densify(inset(letter_l(), cut), 20);
  o[7] = densify(letter_m(), 35);
  return o;
}

const std::array<Outline, 9>& outlines() {
  static const std::array<Outline, 9> o = make();
  return o;
}

}  // namespace

namespace qhlogo {
const Outline& outline(int k) { return outlines().at(k); }
}  // namespace qhlogo

void QHLOGO(float x, float y, float size) {
  struct Step {
    int table;
    const char* bundle;
  };
  static const Step kOrder[8] = {{8, "LogoBackground"}, {1, "Logo_1"}, {2, "LogoBackground"}, {3, "Logo_2"},
                                 {4, "LogoBackground"}, {5, "Logo_3"}, {6, "LogoBackground"}, {7, "Logo_4"}};
  const float s = std::fabs(size) / 0.4f;
  const bool colour = qhbundles::colour_display();
  for (const Step& st : kOrder) {
    const Outline& o = qhlogo::outline(st.table);
    const int n = int(o.x.size());
    std::vector<float> u(n), v(n);
    for (int k = 0; k < n; ++k) u[k] = (o.x[k] - 0.5304f) * s + x, v[k] = (o.y[k] - 0.4325f) * s + y;
    const bool panel = st.table == 8;
    int ierr = 0;
    if (size > 0) {
      if (panel) qhprim::attr("PSLWSC", {3.0f});
      if (colour) {
        QHSFAT(st.bundle, ierr);
        qhprim::fa2(n, u.data(), v.data());
      }
      qhprim::pl2(n, u.data(), v.data());
      if (panel) qhprim::attr("PSLWSC", {1.0f});
    } else {
      if (colour) {
        QHSFAT(st.bundle, ierr);
        qhprim::attr("ISFAIS", {float(qhbundles::applied().faints)});
        qhprim::attr("ISFACI", {float(qhbundles::applied().facoli)});
        qhprim::ifa(n, u.data(), v.data());
      }
      if (panel) qhprim::attr("ISPLCI", {1}), qhprim::attr("ISLWSC", {6.0f});
      qhprim::ipl(n, u.data(), v.data());
      if (panel) qhprim::attr("ISLWSC", {1.0f});
    }
  }
}
