// Parallel 3-D view: a range box seen from a longitude and latitude.
#pragma once
#include <array>
#include <functional>
#include <optional>

namespace gfx {

using Vec3 = std::array<double, 3>;

class View3D {
 public:
  View3D(const Vec3& min, const Vec3& max);

  // Angles in degrees (psi rotates the screen axes in their plane).
  void rotateTo(double longitude, double latitude, double psi = 0);
  double longitude() const { return lon_; }
  double latitude() const { return lat_; }
  double psi() const { return psi_; }
  // Longitude 0, latitude 90; the side view follows with its own rotation.
  void sideOrientation() { rotateTo(0, 90, 0); }

  // Zoom by f shrinks the range box about its centre by f; unzoom is 1/f.
  void zoom(double f);
  void unzoom(double f) { zoom(1.0 / f); }
  void setRange(const Vec3& min, const Vec3& max);
  const Vec3& rangeMin() const { return min_; }
  const Vec3& rangeMax() const { return max_; }

  // Screen axes in world directions.
  const Vec3& right() const { return right_; }
  const Vec3& up() const { return up_; }
  const Vec3& depth() const { return depth_; }  // towards the eye

  // A fixed parallel projection: the view coordinates u, v and the depth as
  // affine functions of the world point, rows (a, b, c, d) of a x + b y +
  // c z + d. While it is set it replaces the range box and the angles
  // (rotations and zooms are kept for when it is cleared).
  using Affine = std::array<double, 12>;
  void setFixed(const Affine& rows);
  void clearFixed();
  const std::optional<Affine>& fixed() const { return fixed_; }

  // The rectangle of the canvas (NDC x1, y1, x2, y2) that the view's -1..1
  // square fills; what is drawn through the view is clipped to it. Without
  // one the view coordinates are the canvas's user coordinates.
  using Rect = std::array<double, 4>;
  void setViewport(const Rect& ndc);
  void clearViewport();
  const std::optional<Rect>& viewport() const { return viewport_; }

  // World point to view coordinates (-1..1 inside the range box).
  void project(double x, double y, double z, double& u, double& v) const {
    if (fixed_) {
      const Affine& a = *fixed_;
      u = a[0] * x + a[1] * y + a[2] * z + a[3];
      v = a[4] * x + a[5] * y + a[6] * z + a[7];
      return;
    }
    double q0 = (x - c_[0]) * inv_[0], q1 = (y - c_[1]) * inv_[1], q2 = (z - c_[2]) * inv_[2];
    u = right_[0] * q0 + right_[1] * q1 + right_[2] * q2;
    v = up_[0] * q0 + up_[1] * q1 + up_[2] * q2;
  }
  double depthOf(double x, double y, double z) const {
    if (fixed_) {
      const Affine& a = *fixed_;
      return a[8] * x + a[9] * y + a[10] * z + a[11];
    }
    return depth_[0] * (x - c_[0]) * inv_[0] + depth_[1] * (y - c_[1]) * inv_[1] +
           depth_[2] * (z - c_[2]) * inv_[2];
  }

  // Left-button drag by (dx, dy) in the canvas's user units over a range of
  // the given width and height.
  void drag(double dx, double dy, double rangeWidth, double rangeHeight);

  // Bumped whenever the projection changes (projection caches key on it).
  unsigned revision() const { return revision_; }
  // Called after every rotation (the canvas keeps its angles in step).
  std::function<void(double lon, double lat)> onRotate;

 private:
  void recompute();
  void bump();
  std::optional<Affine> fixed_;
  std::optional<Rect> viewport_;
  Vec3 min_, max_, c_{}, inv_{};
  Vec3 right_{}, up_{}, depth_{};
  double lon_ = 0, lat_ = 0, psi_ = 0;
  unsigned revision_ = 0;
};

}  // namespace gfx
