// The scale bar, the screen centre and the energy legend.
#include "display/qh_scale.hpp"

#include <cmath>
#include <string>
#include <utility>
#include <vector>

#include "display/qh_bundles.hpp"
#include "display/qh_dispatch.hpp"
#include "display/qh_primitives.hpp"
#include "display/qh_store.hpp"
#include "display/qh_views.hpp"
#include "bridges/window_state.hpp"
#include "fortran/format.hpp"

namespace {

const float kEngy[9] = {50, 20, 10, 5, 2, 1, 0.5f, 0.2f, 0.1f};
const float kEpbins[7] = {0.5f, 1, 2, 4, 8, 16, 50};

// Two end ticks at x a and b joined at y -870 (b's tick drawn after the join).
void bar(float a, float b, bool both_ticks) {
  if (both_ticks) {
    const float x[6] = {a, a, a, b, b, b}, y[6] = {-895, -845, -870, -870, -895, -845};
    qhprim::pl2(6, x, y);
  } else {
    const float x[5] = {a, a, a, b, b}, y[5] = {-895, -845, -870, -870, -895};
    qhprim::pl2(5, x, y);
  }
}

std::string f41(float v) { return fortran::field(fortran::F(4, 1, v)); }

// The legend's labels, centred on their bars, as wide as the canvas draws
// them: a label that would touch one already placed is left out. The two end
// labels are placed first, so the smallest energy keeps its label where the
// bars crowd together.
class Labels {
 public:
  // Which of the labels (in drawing order) are drawn.
  std::vector<bool> placed(const std::vector<std::pair<float, std::string>>& labels) {
    const int n = int(labels.size());
    std::vector<int> order;
    if (n > 0) order.push_back(0);
    if (n > 1) order.push_back(n - 1);
    for (int k = 1; k < n - 1; ++k) order.push_back(k);
    std::vector<bool> keep(size_t(n), false);
    for (int k : order) keep[size_t(k)] = !labels[size_t(k)].second.empty() && fits(labels[size_t(k)].first, labels[size_t(k)].second);
    return keep;
  }

 private:
  bool fits(float x, const std::string& text) {
    const auto first = text.find_first_not_of(' ');
    const double w = first == std::string::npos ? 0 : header_text_width(text.substr(first));
    const float lo = x - float(w) / 2, hi = x + float(w) / 2;
    for (const auto& [a, b] : kept_)
      if (lo < b + kGap && hi > a - kGap) return false;
    kept_.emplace_back(lo, hi);
    return true;
  }

  static constexpr float kGap = 6;
  std::vector<std::pair<float, float>> kept_;
};

}  // namespace

namespace qhscale {

float length(float du) {
  const float s = du * 400.01f;
  int n = int(std::log10(s));
  if (s < 1) n -= 1;
  const float p = std::pow(10.0f, float(n));
  const float r = s / p;
  const float factor = r >= 5 ? 5.0f : r >= 2 ? 2.0f : 1.0f;
  return factor * p;
}

std::string label(float l) {
  using fortran::E;
  using fortran::F;
  if (l >= 1) return fortran::format(F(7, 0, l), " cm.  ");
  if (l >= 0.01f) return fortran::format(F(8, 2, l), " cm. ");
  return fortran::format(E(8, 1, l), " cm. ");
}

}  // namespace qhscale

void QHSCAL() {
  const auto& v = qhview::view();
  const float* w = &v[qhview::kWinlim];
  // The bar and the legend follow the cm per unit of the picture as the
  // canvas draws it (its zoom included); the window's width stands in when
  // the canvas has no plain 3-D view.
  const double per_cm = header_units_per_cm();
  const float du = per_cm > 0 ? float(1.0 / per_cm) : w[1] - w[0];
  // A window of no width has no scale.
  if (!(du > 0) || !std::isfinite(du)) return;
  const float l = qhscale::length(du);
  const std::string text = qhscale::label(l);
  qhprim::attr("PSVWI", {0});
  qhstore::set_view_index(0);
  QHSNT(3);
  int ierr = 0;
  QHSTXT("ScaleText      ", ierr);
  const float h = 0.5f * l / du;
  bar(-h, h, true);
  qhprim::attr("PSTXAL", {2, 5});
  qhprim::tx2(0, -850, text);

  const float c1 = (w[0] + w[1]) * 900, c2 = (w[2] + w[3]) * 900;
  const float c3 = (v[qhview::kFpld] + v[qhview::kBpld]) * 900;
  const float* n = &v[qhview::kVpn];
  const float* u = &v[qhview::kVup];
  const float x[3] = {u[1] * n[2] - u[2] * n[1], u[2] * n[0] - u[0] * n[2], u[0] * n[1] - u[1] * n[0]};
  float centre[3];
  for (int k = 0; k < 3; ++k) centre[k] = c1 * x[k] + c2 * u[k] + c3 * n[k];
  std::string line = fortran::format(" Centre of screen is (", fortran::F(9, 4, centre[0]), ",",
                                     fortran::F(9, 4, centre[1]), ",", fortran::F(9, 4, centre[2]), ")");
  line.resize(60, ' ');
  qhprim::attr("PSTXAL", {1, 5});
  qhprim::tx2(-890, -899, line);

  if (qhflags::od()[9] == 1) {
    qhprim::attr("PSTXAL", {2, 0});
    int i = 0;
    for (int k = 7; k >= 1 && i == 0; --k)
      if (50 * std::log10(4 * kEpbins[k - 1]) < 2 * l) i = k;
    if (i == 0) return;
    const float wmax = 50 * std::log10(4 * kEpbins[i - 1]);
    const bool wide = wmax / du > 200;
    std::vector<std::pair<float, std::string>> labels;
    for (int j = i; j >= 1; --j) {
      const float e = kEpbins[j - 1];
      const std::string t = f41(e);
      std::string lab;
      if (j == i) lab = t.substr(0, 2) + " GeV";
      else if (e >= 10) lab = (wide || j % 2 == 1) ? t.substr(0, 2) : "";
      else if (e >= 1) lab = t.substr(1, 1);
      else lab = wide ? t.substr(2, 2) : "";
      labels.emplace_back(50 * std::log10(4 * e) / du + 200, lab);
    }
    const std::vector<bool> keep = Labels().placed(labels);
    for (int j = i; j >= 1; --j) {
      const auto& [vx, lab] = labels[size_t(i - j)];
      QHSPLT("EtoCLine" + std::to_string(j), ierr);
      bar(200, vx, false);
      qhprim::attr("PSTXCI", {float(qhbundles::applied().lncoli)});
      if (keep[size_t(i - j)]) qhprim::tx2(vx, -850, lab);
    }
    return;
  }
  int i = 0;
  for (int k = 1; k <= 6 && i == 0; ++k)
    if (25 * std::sqrt(kEngy[k - 1]) < 1.5f * l) i = k;
  if (i == 0) return;
  std::vector<std::pair<float, std::string>> labels;
  for (int j = i; j <= i + 3; ++j) {
    const float e = kEngy[j - 1];
    const std::string t = f41(e);
    labels.emplace_back(25 * std::sqrt(e) / du + 200,
                        j == i ? t.substr(0, 2) + " GeV" : e >= 1 ? t.substr(0, 2) : t.substr(1, 3));
  }
  const std::vector<bool> keep = Labels().placed(labels);
  for (int j = i; j <= i + 3; ++j) {
    const auto& [vx, lab] = labels[size_t(j - i)];
    bar(200, vx, false);
    qhprim::attr("PSTXAL", {2, 0});
    if (keep[size_t(j - i)]) qhprim::tx2(vx, -850, lab);
  }
}
