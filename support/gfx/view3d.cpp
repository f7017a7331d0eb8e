#include "fortran/intrinsics.hpp"
#include "gfx/view3d.hpp"

#include <cmath>

namespace gfx {

View3D::View3D(const Vec3& min, const Vec3& max) : min_(min), max_(max) { recompute(); }

void View3D::setRange(const Vec3& min, const Vec3& max) {
  min_ = min;
  max_ = max;
  recompute();
}

void View3D::rotateTo(double longitude, double latitude, double psi) {
  lon_ = longitude;
  lat_ = latitude;
  psi_ = psi;
  recompute();
  if (onRotate) onRotate(lon_, lat_);
}

void View3D::zoom(double f) {
  if (!(f > 0) || !std::isfinite(f)) return;
  for (int i = 0; i < 3; ++i) {
    double c = 0.5 * (min_[i] + max_[i]), h = 0.5 * (max_[i] - min_[i]) / f;
    min_[i] = c - h;
    max_[i] = c + h;
  }
  recompute();
}

void View3D::drag(double dx, double dy, double w, double h) {
  if (w == 0 || h == 0 || fixed_) return;  // a fixed projection does not turn
  rotateTo(lon_ - 180.0 * dx / w, lat_ + 90.0 * dy / h, psi_);
}

void View3D::recompute() {
  const double k = std::sqrt(3.0) / 2.0;
  for (int i = 0; i < 3; ++i) {
    c_[i] = 0.5 * (min_[i] + max_[i]);
    double s = k * (max_[i] - min_[i]);
    inv_[i] = s != 0 ? 1.0 / s : 0.0;
  }
  const double d2r = fortran::pi<double> / 180.0;
  double sp = std::sin(lon_ * d2r), cp = std::cos(lon_ * d2r);
  double st = std::sin(lat_ * d2r), ct = std::cos(lat_ * d2r);
  // Exact zeros at the multiples of 90 degrees keep the fixed views clean.
  auto clean = [](double v) { return std::fabs(v) < 1e-15 ? 0.0 : v; };
  sp = clean(sp), cp = clean(cp), st = clean(st), ct = clean(ct);
  Vec3 r{-sp, cp, 0}, u{-ct * cp, -ct * sp, st};
  depth_ = {st * cp, st * sp, ct};
  if (psi_ != 0) {
    double s = std::sin(psi_ * d2r), c = std::cos(psi_ * d2r);
    for (int i = 0; i < 3; ++i) {
      right_[i] = c * r[i] + s * u[i];
      up_[i] = -s * r[i] + c * u[i];
    }
  } else {
    right_ = r;
    up_ = u;
  }
  bump();
}

void View3D::bump() {
  // unique over all views, so a new view at a reused address never matches a cache
  static unsigned counter = 0;
  revision_ = ++counter;
}

void View3D::setFixed(const Affine& rows) {
  fixed_ = rows;
  bump();
}

void View3D::clearFixed() {
  if (!fixed_) return;
  fixed_.reset();
  bump();
}

void View3D::setViewport(const Rect& ndc) {
  viewport_ = ndc;
  bump();
}

void View3D::clearViewport() {
  if (!viewport_) return;
  viewport_.reset();
  bump();
}

}  // namespace gfx
