// The logo outlines and their drawing.
#include "display/qh_logo.hpp"

#include <array>
#include <cmath>
#include <numbers>
#include <utility>

#include "display/qh_bundles.hpp"
#include "display/qh_primitives.hpp"
#include "fortran/intrinsics.hpp"

namespace {

using qhlogo::Outline;
using Pts = std::vector<std::pair<float, float>>;

// n points evenly along the closed polygon p, the last equal to the first.
Outline resample(const Pts& p, int n) {
  std::vector<float> cum{0};
  for (std::size_t k = 0; k < p.size(); ++k) {
    const auto& a = p[k];
    const auto& b = p[(k + 1) % p.size()];
    cum.push_back(cum.back() + std::hypot(b.first - a.first, b.second - a.second));
  }
  Outline o;
  std::size_t seg = 0;
  for (int i = 0; i < n - 1; ++i) {
    const float s = cum.back() * float(i) / float(n - 1);
    while (seg + 1 < p.size() && cum[seg + 1] <= s) ++seg;
    const auto& a = p[seg];
    const auto& b = p[(seg + 1) % p.size()];
    const float len = cum[seg + 1] - cum[seg];
    const float t = len > 0 ? (s - cum[seg]) / len : 0;
    o.x.push_back(a.first + t * (b.first - a.first));
    o.y.push_back(a.second + t * (b.second - a.second));
  }
  o.x.push_back(o.x.front());
  o.y.push_back(o.y.front());
  return o;
}

Pts ellipse(float cx, float cy, float rx, float ry, int n) {
  Pts p;
  for (int k = 0; k < n; ++k) {
    const float t = 2 * fortran::pi<float> * float(k) / float(n);
    p.emplace_back(cx + rx * std::cos(t), cy + ry * std::sin(t));
  }
  return p;
}

// Half circle on the right of (cx, cy), from below to above.
void arc(Pts& p, float cx, float cy, float r) {
  for (int k = 0; k <= 8; ++k) {
    const float t = fortran::pi<float> * (float(k) / 8 - 0.5f);
    p.emplace_back(cx + r * std::cos(t), cy + r * std::sin(t));
  }
}

std::array<Outline, 9> make() {
  const float y0 = 0.3025f, y1 = 0.5625f, ym = 0.4325f;
  const float c1 = 0.1554f, c2 = 0.4054f, c3 = 0.6554f, c4 = 0.9054f;
  std::array<Outline, 9> o;
  // Panel: a rounded rectangle round the four letters.
  Pts panel;
  const float px0 = 0.0204f, px1 = 1.0404f, py0 = 0.2425f, py1 = 0.6225f, r = 0.05f;
  const float corners[4][2] = {{px1 - r, py0 + r}, {px1 - r, py1 - r}, {px0 + r, py1 - r}, {px0 + r, py0 + r}};
  for (int c = 0; c < 4; ++c)
    for (int k = 0; k <= 4; ++k) {
      const float t = fortran::pi<float> / 2 * (float(c) - 1 + float(k) / 4);
      panel.emplace_back(corners[c][0] + r * std::cos(t), corners[c][1] + r * std::sin(t));
    }
  o[8] = resample(panel, 30);
  // First letter: a ring and its hole.
  o[1] = resample(ellipse(c1, ym, 0.1f, 0.13f, 64), 33);
  o[2] = resample(ellipse(c1, ym, 0.05f, 0.08f, 64), 21);
  // Second: a stem with a bowl, and the bowl's hole.
  const float s0 = c2 - 0.09f;
  Pts p2{{s0, y0}, {s0 + 0.06f, y0}, {s0 + 0.06f, 0.4125f}, {c2 + 0.02f, 0.4125f}};
  arc(p2, c2 + 0.02f, 0.4875f, 0.075f);
  p2.emplace_back(s0, y1);
  o[3] = resample(p2, 34);
  Pts h2{{s0 + 0.06f, 0.4425f}, {c2 + 0.02f, 0.4425f}};
  arc(h2, c2 + 0.02f, 0.4875f, 0.045f);
  h2.emplace_back(s0 + 0.06f, 0.5325f);
  o[4] = resample(h2, 23);
  // Third: two legs and a bar, and the hole above the bar.
  o[5] = resample({{c3 - 0.1f, y0}, {c3 - 0.045f, y0}, {c3 - 0.03f, 0.36f}, {c3 + 0.03f, 0.36f}, {c3 + 0.045f, y0},
                   {c3 + 0.1f, y0}, {c3 + 0.03f, y1}, {c3 - 0.03f, y1}},
                  35);
  o[6] = resample({{c3 - 0.018f, 0.40f}, {c3 + 0.018f, 0.40f}, {c3, 0.47f}}, 20);
  // Fourth: an upright and a foot.
  o[7] = resample({{c4 - 0.09f, y0}, {c4 + 0.09f, y0}, {c4 + 0.09f, y0 + 0.06f}, {c4 - 0.03f, y0 + 0.06f},
                   {c4 - 0.03f, y1}, {c4 - 0.09f, y1}},
                  35);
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
