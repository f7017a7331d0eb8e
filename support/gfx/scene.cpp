#include "gfx/scene.hpp"

#include <QCloseEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <algorithm>
#include <cmath>
#include <map>

#include "gfx/app.hpp"
#include "gfx/items.hpp"

namespace gfx {

namespace {
std::map<const Canvas*, SceneViewer*>& viewers() {
  static std::map<const Canvas*, SceneViewer*> m;
  return m;
}
Vec3 cross(const Vec3& a, const Vec3& b) {
  return {a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]};
}
double dot(const Vec3& a, const Vec3& b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }
Vec3 comb(const Vec3& a, double ca, const Vec3& b, double cb) {
  return {a[0] * ca + b[0] * cb, a[1] * ca + b[1] * cb, a[2] * ca + b[2] * cb};
}

// Corner indices of a polygon given as a chain of segments.
void chain(const Mesh& m, const Mesh::Poly& poly, std::vector<int>& out) {
  out.clear();
  for (int si : poly.segs) {
    if (si < 0 || si >= int(m.segs.size())) continue;
    const auto& s = m.segs[si];
    if (out.empty()) {
      out.push_back(s.a);
      out.push_back(s.b);
    } else if (s.a == out.back()) {
      out.push_back(s.b);
    } else if (s.b == out.back()) {
      out.push_back(s.a);
    } else if (out.size() == 2 && (s.a == out.front() || s.b == out.front())) {
      std::swap(out[0], out[1]);
      out.push_back(s.a == out[1] ? s.b : s.a);
    } else {
      out.push_back(s.a);
    }
  }
  if (out.size() > 1 && out.front() == out.back()) out.pop_back();
}
}  // namespace

void Camera::axes(Vec3& right, Vec3& up, Vec3& eye) const {
  switch (type) {
    case 4: up = {0, 0, 1}, eye = {0, -1, 0}; break;
    case 5: up = {0, 0, 1}, eye = {-1, 0, 0}; break;
    default: up = {0, 1, 0}, eye = {0, 0, 1}; break;
  }
  double a = hrot + userRot;
  eye = comb(eye, std::cos(a), cross(up, eye), std::sin(a));
  if (vrot != 0) {
    Vec3 e2 = comb(eye, std::cos(vrot), up, std::sin(vrot));
    up = comb(up, std::cos(vrot), eye, -std::sin(vrot));
    eye = e2;
  }
  right = cross(up, eye);
}

SceneViewer* SceneViewer::of(Canvas& c) {
  auto it = viewers().find(&c);
  if (it != viewers().end()) return it->second;
  auto* v = new SceneViewer(c);
  viewers()[&c] = v;
  return v;
}

SceneViewer::SceneViewer(Canvas& c) : canvas_(&c), alive_(std::make_shared<int>(0)) {
  setAttribute(Qt::WA_DeleteOnClose, false);
  setWindowTitle(QString::fromStdString(c.title() + " viewer"));
  setMouseTracking(true);
  for (int k = 0; k < 3; ++k) cams_[k].type = k + 3;
  resize(c.geometry().w, c.geometry().h);
  updConn_ = c.updated.connect([this] { rebuild(); });
  rebuild();
}

SceneViewer::~SceneViewer() {
  if (Canvas* c = canvas_.get()) c->updated.disconnect(updConn_);
  for (auto it = viewers().begin(); it != viewers().end(); ++it)
    if (it->second == this) {
      viewers().erase(it);
      break;
    }
}

Camera& SceneViewer::camera(int type) { return cams_[std::clamp(type, 3, 5) - 3]; }

void SceneViewer::setCurrentCamera(int type) {
  if (type >= 3 && type <= 5) current_ = type;
}

void SceneViewer::setOrthoCamera(int type, double zoom, double dolly, const double* centre, double hrot,
                                 double vrot) {
  Camera& c = camera(type);
  c.zoom = zoom > 0 ? zoom : 1.0;
  c.dolly = dolly;
  if (centre) c.centre = {centre[0], centre[1], centre[2]};
  c.hrot = hrot;
  c.vrot = vrot;
}

void SceneViewer::redraw() {
  ++redraws_;
  App::repaint(this);
}

void SceneViewer::rebuild() {
  meshes_.clear();
  if (resetCamerasOnUpdate)
    for (auto& c : cams_) c.reset();
  Canvas* c = canvas_.get();
  if (!c) return;
  for (const auto& it : c->items()) {
    if (!it->is3D()) continue;
    Mesh m;
    if (it->mesh(m)) meshes_.push_back(std::move(m));
  }
  App::repaint(this);
}

QPointF SceneViewer::projectOn(const Vec3& p, QSize size, double* depth) const {
  const Camera& c = cams_[current_ - 3];
  Vec3 r, u, e;
  c.axes(r, u, e);
  Vec3 q = {p[0] - c.centre[0], p[1] - c.centre[1], p[2] - c.centre[2]};
  double half = kCameraHalfHeight / (c.zoom * c.userZoom);
  double s = (size.height() / 2.0) / half;
  if (depth) *depth = dot(q, e);
  return QPointF(size.width() / 2.0 + (dot(q, r) + c.userPanX) * s, size.height() / 2.0 - (dot(q, u) + c.userPanY) * s);
}

QPointF SceneViewer::project(double x, double y, double z) const { return projectOn({x, y, z}, size()); }

void SceneViewer::render(QPainter& p, QSize size) const {
  p.fillRect(QRect(QPoint(0, 0), size), color(background_));
  // Lines and points in the background's own colour (the outlines of colour
  // 1 on the black background) are drawn in its contrast.
  const QColor bg = color(background_);
  const QColor contrast = bg.lightness() < 128 ? QColor(255, 255, 255) : QColor(0, 0, 0);
  auto stroke = [&](int index) {
    const QColor c = color(index);
    return c.rgb() == bg.rgb() ? contrast : c;
  };
  struct Face {
    double depth;
    QPolygonF poly;
    QColor col;
    bool fill;
  };
  std::vector<Face> faces;
  std::vector<int> idx;
  for (const Mesh& m : meshes_) {
    int np = m.npoints();
    std::vector<QPointF> px(np);
    std::vector<double> dz(np);
    for (int i = 0; i < np; ++i)
      px[i] = projectOn({m.points[3 * i], m.points[3 * i + 1], m.points[3 * i + 2]}, size, &dz[i]);
    QColor base = color(m.color);
    base.setAlphaF(opacity(m.transparency));
    if (!m.polys.empty()) {
      for (const auto& poly : m.polys) {
        chain(m, poly, idx);
        if (idx.size() < 3) continue;
        Face f{0, {}, base, true};
        for (int k : idx) {
          f.poly << px[k];
          f.depth += dz[k];
        }
        f.depth /= idx.size();
        faces.push_back(std::move(f));
      }
    } else if (m.segs.empty()) {
      for (int i = 0; i < np; ++i) faces.push_back({dz[i], QPolygonF() << px[i], stroke(m.color), false});
    }
    for (const auto& s : m.segs) {
      if (s.a >= np || s.b >= np) continue;
      faces.push_back({(dz[s.a] + dz[s.b]) / 2 + 1e-6, QPolygonF() << px[s.a] << px[s.b],
                       m.polys.empty() ? stroke(m.color) : base.darker(130), false});
    }
  }
  std::stable_sort(faces.begin(), faces.end(), [](const Face& a, const Face& b) { return a.depth < b.depth; });
  p.setRenderHint(QPainter::Antialiasing, false);
  for (const Face& f : faces) {
    if (f.fill) {
      p.setPen(Qt::NoPen);
      p.setBrush(f.col);
      p.drawPolygon(f.poly);
    } else if (f.poly.size() == 1) {
      p.setPen(f.col);
      p.drawPoint(f.poly[0]);
    } else {
      p.setPen(QPen(f.col, 1));
      p.drawLine(f.poly[0], f.poly[1]);
    }
  }
  if (axesOverlay) {
    Vec3 r, u, e;
    cams_[current_ - 3].axes(r, u, e);
    const char* names[3] = {"x", "y", "z"};
    QPointF o(40, size.height() - 40);
    for (int k = 0; k < 3; ++k) {
      QPointF d(30 * r[k], -30 * u[k]);
      p.setPen(QPen(color(2 + k), 2));
      p.drawLine(o, o + d);
      p.drawText(o + d * 1.2, names[k]);
    }
  }
}

QImage SceneViewer::image(QSize size) const {
  QImage img(size, QImage::Format_ARGB32);
  QPainter p(&img);
  render(p, size);
  return img;
}

const Item* SceneViewer::itemAt(int px, int py) const {
  QPointF pt(px, py);
  const Item* best = nullptr;
  double bestDepth = -1e300;
  std::vector<int> idx;
  for (const Mesh& m : meshes_) {
    if (!m.identity) continue;
    int np = m.npoints();
    std::vector<QPointF> pp(np);
    std::vector<double> dz(np);
    for (int i = 0; i < np; ++i)
      pp[i] = projectOn({m.points[3 * i], m.points[3 * i + 1], m.points[3 * i + 2]}, size(), &dz[i]);
    for (const auto& poly : m.polys) {
      chain(m, poly, idx);
      if (idx.size() < 3) continue;
      QPolygonF q;
      double d = 0;
      for (int k : idx) q << pp[k], d += dz[k];
      d /= idx.size();
      if (q.containsPoint(pt, Qt::OddEvenFill) && d > bestDepth) best = m.identity, bestDepth = d;
    }
    for (const auto& s : m.segs) {
      if (s.a >= np || s.b >= np) continue;
      double d = (dz[s.a] + dz[s.b]) / 2;
      if (segmentDistance(pt, pp[s.a], pp[s.b]) < 3 && d > bestDepth) best = m.identity, bestDepth = d;
    }
  }
  return best;
}

void SceneViewer::paintEvent(QPaintEvent*) {
  QPainter p(this);
  render(p, size());
}

void SceneViewer::mousePressEvent(QMouseEvent* e) {
  pressPos_ = e->pos();
  moved_ = false;
}

void SceneViewer::mouseMoveEvent(QMouseEvent* e) {
  if (e->buttons() & Qt::LeftButton) {
    QPoint d = e->pos() - pressPos_;
    if (std::abs(d.x()) + std::abs(d.y()) > 3) {
      moved_ = true;
      Camera& c = currentCamera();
      if (c.allowRotation) {
        c.userRot += d.x() * 0.01;
      } else {
        double s = (kCameraHalfHeight / (c.zoom * c.userZoom)) / (height() / 2.0);
        c.userPanX += d.x() * s;
        c.userPanY -= d.y() * s;
      }
      pressPos_ = e->pos();
      update();
    }
    return;
  }
  const Item* it = itemAt(e->pos().x(), e->pos().y());
  if (it != hover_) {
    hover_ = it;
    mouseOver(it, int(e->modifiers()));
  }
}

void SceneViewer::mouseReleaseEvent(QMouseEvent* e) {
  if (moved_) return;
  int b = e->button() == Qt::LeftButton ? 1 : e->button() == Qt::MiddleButton ? 2 : 3;
  clicked(itemAt(e->pos().x(), e->pos().y()), b, int(e->modifiers()));
}

void SceneViewer::closeEvent(QCloseEvent* e) {
  e->accept();
  viewers().erase(canvas_.get());
  for (auto it = viewers().begin(); it != viewers().end(); ++it)
    if (it->second == this) {
      viewers().erase(it);
      break;
    }
  closeRequested();
  hide();
  deleteLater();
  alive_.reset();
  alive_ = std::make_shared<int>(0);
}

}  // namespace gfx
