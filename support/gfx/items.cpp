#include "gfx/items.hpp"

#include <algorithm>
#include <cmath>

#include "gfx/out.hpp"

namespace gfx {

double segmentDistance(QPointF p, QPointF a, QPointF b) {
  double dx = b.x() - a.x(), dy = b.y() - a.y();
  double l2 = dx * dx + dy * dy;
  double t = l2 > 0 ? ((p.x() - a.x()) * dx + (p.y() - a.y()) * dy) / l2 : 0;
  t = std::clamp(t, 0.0, 1.0);
  double ex = a.x() + t * dx - p.x(), ey = a.y() + t * dy - p.y();
  return std::sqrt(ex * ex + ey * ey);
}

double polylineDistance(QPointF p, const std::vector<QPointF>& pts) {
  if (pts.empty()) return 1e30;
  if (pts.size() == 1) return std::hypot(p.x() - pts[0].x(), p.y() - pts[0].y());
  double best = 1e30;
  for (std::size_t i = 1; i < pts.size(); ++i) best = std::min(best, segmentDistance(p, pts[i - 1], pts[i]));
  return best;
}

static int truncDistance(double d) { return !(d < kNoPick) ? kNoPick : int(d); }

// Pixel coordinates far outside any picture are pulled in; points that are
// not finite break the line.
static constexpr double kFar = 1e5;
static inline bool sane(QPointF& p) {
  if (!std::isfinite(p.x()) || !std::isfinite(p.y())) return false;
  p.setX(std::clamp(p.x(), -kFar, kFar));
  p.setY(std::clamp(p.y(), -kFar, kFar));
  return true;
}

void drawBrokenPolyline(QPainter& p, const std::vector<QPointF>& pts) {
  std::size_t start = 0;
  static thread_local std::vector<QPointF> run;
  for (std::size_t i = 0; i <= pts.size(); ++i) {
    bool ok = false;
    QPointF q;
    if (i < pts.size()) {
      q = pts[i];
      ok = sane(q);
    }
    if (ok) {
      if (i == start) run.clear();
      run.push_back(q);
      continue;
    }
    if (run.size() >= 2) p.drawPolyline(run.data(), int(run.size()));
    run.clear();
    start = i + 1;
  }
}

// ---------------------------------------------------------------- 2-D

Polyline2D::Polyline2D(std::vector<QPointF> pts, Coords c, LineAtt att)
    : line(att), pts_(std::move(pts)), coords_(c) {}

std::vector<QPointF> Polyline2D::pixels(PaintContext& ctx) const {
  std::vector<QPointF> px;
  px.reserve(pts_.size());
  for (auto& p : pts_)
    px.push_back(coords_ == Coords::Ndc ? ctx.ndcToPixel(p.x(), p.y())
                                        : ctx.userToPixel(ctx.userX(p.x()), ctx.userY(p.y())));
  return px;
}

void Polyline2D::paint(PaintContext& ctx) const {
  if (pts_.size() < 2) return;
  auto px = pixels(ctx);
  QPainter& p = *ctx.painter();
  p.setPen(line.pen());
  drawBrokenPolyline(p, px);
}

int Polyline2D::distance(int x, int y, PaintContext& ctx) const {
  return truncDistance(polylineDistance(QPointF(x, y), pixels(ctx)));
}

FillArea2D::FillArea2D(std::vector<QPointF> pts, Coords c, FillAtt att)
    : fill(att), pts_(std::move(pts)), coords_(c) {
  line.color = att.color;
}

QPolygonF FillArea2D::polygon(PaintContext& ctx) const {
  QPolygonF poly;
  for (auto& p : pts_) {
    QPointF q = coords_ == Coords::Ndc ? ctx.ndcToPixel(p.x(), p.y())
                                       : ctx.userToPixel(ctx.userX(p.x()), ctx.userY(p.y()));
    if (sane(q)) poly << q;  // a point that is not finite is left out
  }
  return poly;
}

void FillArea2D::paint(PaintContext& ctx) const {
  if (pts_.size() < 3 || fill.style == 0) return;
  QPainter& p = *ctx.painter();
  p.setPen(Qt::NoPen);
  p.setBrush(color(fill.color));
  p.drawPolygon(polygon(ctx));
  p.setBrush(Qt::NoBrush);
}

int FillArea2D::distance(int x, int y, PaintContext& ctx) const {
  QPolygonF poly = polygon(ctx);
  if (poly.size() >= 3 && poly.containsPoint(QPointF(x, y), Qt::OddEvenFill)) return 0;
  std::vector<QPointF> edge(poly.begin(), poly.end());
  if (!edge.empty()) edge.push_back(edge.front());
  return truncDistance(polylineDistance(QPointF(x, y), edge));
}

// ---------------------------------------------------------------- text

Text2D::Text2D(double x, double y, std::string text, Coords c, TextAtt a)
    : att(a), x_(x), y_(y), coords_(c) {
  setText(std::move(text));
}

void Text2D::setText(std::string t) {
  text_ = std::move(t);
  if (!markup_.parse(text_)) err("gfx: " + markup_.error() + " in text \"" + text_ + "\", drawn as it is");
}

QPointF Text2D::anchor(PaintContext& ctx) const {
  return coords_ == Coords::Ndc ? ctx.ndcToPixel(x_, y_) : ctx.userToPixel(ctx.userX(x_), ctx.userY(y_));
}

QRectF Text2D::bounds(PaintContext& ctx) const {
  double h = textPixelHeight(att.font, att.size, ctx.size());
  return layoutText(markup_, att.font, h, anchor(ctx), att.align).box;
}

void Text2D::paint(PaintContext& ctx) const {
  double h = textPixelHeight(att.font, att.size, ctx.size());
  drawText(*ctx.painter(), markup_, att.font, h, anchor(ctx), att.align, att.angle, color(att.color));
}

int Text2D::distance(int x, int y, PaintContext& ctx) const {
  QRectF b = bounds(ctx);
  if (b.contains(QPointF(x, y))) return 0;
  double dx = std::max({b.left() - x, 0.0, x - b.right()});
  double dy = std::max({b.top() - y, 0.0, y - b.bottom()});
  return truncDistance(std::hypot(dx, dy));
}

// ---------------------------------------------------------------- button

Button::Button(std::string label, std::string command, double x1, double y1, double x2, double y2)
    : label_(std::move(label)), command_(std::move(command)), rect_(x1, y1, x2 - x1, y2 - y1) {
  setName(label_);
  setTitle(command_);
}

QRectF Button::pixelRect(QSize a) const {
  QPointF tl(rect_.left() * a.width(), (1 - rect_.bottom()) * a.height());
  QPointF br(rect_.right() * a.width(), (1 - rect_.top()) * a.height());
  return QRectF(tl, br).normalized();
}

void Button::paint(PaintContext& ctx) const {
  QPainter& p = *ctx.painter();
  QRectF r = pixelRect(ctx.size());
  QRect ri(int(std::lround(r.left())), int(std::lround(r.top())), int(std::lround(r.width())),
           int(std::lround(r.height())));
  p.fillRect(ri, color(fillColor));
  // raised border: light top-left, dark bottom-right
  QColor light = color(fillColor).lighter(150), dark = color(fillColor).darker(180);
  for (int k = 0; k < 2; ++k) {
    p.setPen(light);
    p.drawLine(ri.left() + k, ri.top() + k, ri.right() - k, ri.top() + k);
    p.drawLine(ri.left() + k, ri.top() + k, ri.left() + k, ri.bottom() - k);
    p.setPen(dark);
    p.drawLine(ri.left() + k, ri.bottom() - k, ri.right() - k, ri.bottom() - k);
    p.drawLine(ri.right() - k, ri.top() + k, ri.right() - k, ri.bottom() - k);
  }
  double h = std::min(14.0, ri.height() * 0.45);
  Markup m(label_);
  drawText(p, m, 62, h, ri.center(), 22, 0, color(textColor));
}

int Button::distance(int x, int y, PaintContext& ctx) const {
  return pixelRect(ctx.size()).contains(QPointF(x, y)) ? 0 : kNoPick;
}

void Button::mouse(MouseEvent& ev) {
  bool inside = ev.canvas && pixelRect(ev.canvas->areaSize()).contains(QPointF(ev.px, ev.py));
  if (ev.type == MouseEvent::Press && ev.button == 1) pressed_ = inside;
  if (ev.type == MouseEvent::Release && ev.button == 1) {
    bool fire = pressed_ && inside;
    pressed_ = false;
    if (fire) {
      ++clicks_;
      auto fn = action;  // the action may clear the canvas and with it this button
      if (fn) fn();
    }
  }
}

// ---------------------------------------------------------------- 3-D

Polyline3D::Polyline3D(std::vector<float> xyz, LineAtt att) : line(att), xyz_(std::move(xyz)) {}

void Polyline3D::setPoints(std::vector<float> xyz) {
  xyz_ = std::move(xyz);
  cacheValid_ = false;
}

void Polyline3D::addPoint(float x, float y, float z) {
  xyz_.insert(xyz_.end(), {x, y, z});
  cacheValid_ = false;
}

const std::vector<QPointF>& Polyline3D::projected(PaintContext& ctx) const {
  const View3D* v = ctx.canvas().view();
  unsigned rev = v ? v->revision() : 0;
  if (cacheValid_ && cacheView_ == v && cacheRev_ == rev && cacheSize_ == ctx.size()) return cache_;
  cache_.resize(xyz_.size() / 3);
  double xmin = 1e30, xmax = -1e30, ymin = 1e30, ymax = -1e30;
  for (std::size_t i = 0; i < cache_.size(); ++i) {
    QPointF p = ctx.worldToPixel(xyz_[3 * i], xyz_[3 * i + 1], xyz_[3 * i + 2]);
    cache_[i] = p;
    xmin = std::min(xmin, p.x()), xmax = std::max(xmax, p.x());
    ymin = std::min(ymin, p.y()), ymax = std::max(ymax, p.y());
  }
  bbox_ = cache_.empty() ? QRectF() : QRectF(QPointF(xmin, ymin), QPointF(xmax, ymax));
  cacheView_ = v;
  cacheRev_ = rev;
  cacheSize_ = ctx.size();
  cacheValid_ = true;
  return cache_;
}

void Polyline3D::paint(PaintContext& ctx) const {
  if (!ctx.hasView() || xyz_.size() < 6) return;
  auto& px = projected(ctx);
  QPainter& p = *ctx.painter();
  p.setPen(line.pen());
  drawBrokenPolyline(p, px);
}

bool Polyline3D::opaqueStrokes() const { return gfx::color(line.color).alpha() == 255; }

std::optional<std::pair<double, double>> Polyline3D::prepare(PaintContext& ctx) const {
  if (!ctx.hasView() || xyz_.size() < 6) return std::nullopt;
  projected(ctx);
  const double w = std::max(1, line.width);
  const double top = bbox_.top() - w, bottom = bbox_.bottom() + w;
  if (!std::isfinite(top) || !std::isfinite(bottom)) return std::nullopt;
  return std::pair{top, bottom};
}

int Polyline3D::distance(int x, int y, PaintContext& ctx) const {
  if (!ctx.hasView() || xyz_.size() < 3) return kNoPick;
  auto& px = projected(ctx);
  if (!bbox_.adjusted(-kPickLimit, -kPickLimit, kPickLimit, kPickLimit).contains(QPointF(x, y))) return kNoPick;
  return truncDistance(polylineDistance(QPointF(x, y), px));
}

bool Polyline3D::mesh(Mesh& m) const {
  m.clear();
  m.points.assign(xyz_.begin(), xyz_.end());
  for (int i = 1; i < npoints(); ++i) m.segs.push_back({short(line.color), i - 1, i});
  m.color = short(line.color);
  m.identity = this;
  return true;
}

Markers3D::Markers3D(std::vector<float> xyz, int c, int st, double sz)
    : color(c), style(st), size(sz), xyz_(std::move(xyz)) {}

void Markers3D::paint(PaintContext& ctx) const {
  if (!ctx.hasView()) return;
  QPainter& p = *ctx.painter();
  // Markers come in a few colours: the pen of the last one is reused.
  static thread_local QColor lastColour;
  static thread_local QPen lastPen;
  static thread_local bool made = false;
  const QColor c = gfx::color(color);
  if (!made || c != lastColour) lastColour = c, lastPen = QPen(c, 1), made = true;
  p.setPen(lastPen);
  int r = style == 1 ? 0 : std::max(1, int(std::lround(3 * size)));
  // All points, or all crosses, in one call.
  static thread_local std::vector<QPoint> dots;
  static thread_local std::vector<QLine> arms;
  dots.clear(), arms.clear();
  for (std::size_t i = 0; i + 2 < xyz_.size(); i += 3) {
    QPointF q = ctx.worldToPixel(xyz_[i], xyz_[i + 1], xyz_[i + 2]);
    if (!sane(q)) continue;
    int x = int(std::floor(q.x())), y = int(std::floor(q.y()));
    if (r == 0) {
      dots.emplace_back(x, y);
    } else {  // a small cross
      arms.emplace_back(x - r, y, x + r, y);
      arms.emplace_back(x, y - r, x, y + r);
    }
  }
  if (!dots.empty()) p.drawPoints(dots.data(), int(dots.size()));
  if (!arms.empty()) p.drawLines(arms.data(), int(arms.size()));
}

bool Markers3D::opaqueStrokes() const { return gfx::color(color).alpha() == 255; }

std::optional<std::pair<double, double>> Markers3D::prepare(PaintContext& ctx) const {
  if (!ctx.hasView()) return std::nullopt;
  const int r = style == 1 ? 0 : std::max(1, int(std::lround(3 * size)));
  double top = 1e300, bottom = -1e300;
  for (std::size_t i = 0; i + 2 < xyz_.size(); i += 3) {
    QPointF q = ctx.worldToPixel(xyz_[i], xyz_[i + 1], xyz_[i + 2]);
    if (!sane(q)) continue;
    const double y = std::floor(q.y());
    top = std::min(top, y - r - 1), bottom = std::max(bottom, y + r + 1);
  }
  if (top > bottom) return std::nullopt;
  return std::pair{top, bottom};
}

bool Markers3D::mesh(Mesh& m) const {
  m.clear();
  m.points.assign(xyz_.begin(), xyz_.end());
  m.color = short(color);
  return true;
}

// Corner points of a polygon given as a chain of segments.
static void chainVertices(const Mesh& m, const Mesh::Poly& poly, std::vector<int>& out) {
  out.clear();
  if (poly.segs.empty()) return;
  const auto& s0 = m.segs[poly.segs[0]];
  out.push_back(s0.a);
  out.push_back(s0.b);
  for (std::size_t i = 1; i + 1 < poly.segs.size(); ++i) {
    const auto& s = m.segs[poly.segs[i]];
    int last = out.back();
    if (s.a == last)
      out.push_back(s.b);
    else if (s.b == last)
      out.push_back(s.a);
    else if (s.a == out.front() || s.b == out.front()) {  // chain runs the other way
      std::reverse(out.begin(), out.end());
      out.push_back(s.a == out.back() ? s.b : s.a);
    } else
      out.push_back(s.a);
  }
}

void Shape3D::paint(PaintContext& ctx) const {
  if (!ctx.hasView() || transparency > 50) return;
  Mesh& m = ctx.scratch();
  fill(m);
  if (m.transparency > 50) return;
  int n = m.npoints();
  static thread_local std::vector<QPointF> px;
  px.resize(n);
  for (int i = 0; i < n; ++i) {
    px[i] = ctx.worldToPixel(m.points[3 * i], m.points[3 * i + 1], m.points[3 * i + 2]);
    if (!sane(px[i])) return;  // a shape with a corner that is not finite is not drawn
  }
  QPainter& p = *ctx.painter();
  if (canvasFill && !m.polys.empty()) {
    // far polygons first
    const View3D& v = *ctx.canvas().view();
    static thread_local std::vector<std::pair<double, int>> order;
    static thread_local std::vector<std::vector<int>> verts;
    order.clear();
    verts.resize(m.polys.size());
    for (int k = 0; k < int(m.polys.size()); ++k) {
      chainVertices(m, m.polys[k], verts[k]);
      double d = 0;
      for (int a : verts[k])
        if (a >= 0 && a < n) d += v.depthOf(m.points[3 * a], m.points[3 * a + 1], m.points[3 * a + 2]);
      order.push_back({verts[k].empty() ? 0 : d / verts[k].size(), k});
    }
    std::sort(order.begin(), order.end());
    p.setPen(Qt::NoPen);
    for (auto& [d, k] : order) {
      QPolygonF poly;
      for (int a : verts[k])
        if (a >= 0 && a < n) poly << px[a];
      QColor c = color(m.polys[k].color);
      c.setAlphaF(float(opacity(m.transparency)));
      p.setBrush(c);
      p.drawPolygon(poly);
    }
    p.setBrush(Qt::NoBrush);
  }
  LineAtt la = line;
  p.setPen(la.pen());
  for (auto& s : m.segs)
    if (s.a >= 0 && s.a < n && s.b >= 0 && s.b < n) p.drawLine(px[s.a], px[s.b]);
}

int Shape3D::distance(int x, int y, PaintContext& ctx) const {
  if (!ctx.hasView()) return kNoPick;
  Mesh& m = ctx.scratch();
  fill(m);
  int n = m.npoints();
  static thread_local std::vector<QPointF> px;
  px.resize(n);
  double xmin = 1e30, xmax = -1e30, ymin = 1e30, ymax = -1e30;
  for (int i = 0; i < n; ++i) {
    px[i] = ctx.worldToPixel(m.points[3 * i], m.points[3 * i + 1], m.points[3 * i + 2]);
    xmin = std::min(xmin, px[i].x()), xmax = std::max(xmax, px[i].x());
    ymin = std::min(ymin, px[i].y()), ymax = std::max(ymax, px[i].y());
  }
  // far from the whole shape: nothing to measure
  if (x < xmin - kPickLimit || x > xmax + kPickLimit || y < ymin - kPickLimit || y > ymax + kPickLimit)
    return kNoPick;
  double best = 1e30;
  QPointF q(x, y);
  if (canvasFill) {
    std::vector<int> verts;
    for (auto& poly : m.polys) {
      chainVertices(m, poly, verts);
      QPolygonF pp;
      for (int a : verts)
        if (a >= 0 && a < n) pp << px[a];
      if (pp.size() >= 3 && pp.containsPoint(q, Qt::OddEvenFill)) return 0;
    }
  }
  for (auto& s : m.segs)
    if (s.a >= 0 && s.a < n && s.b >= 0 && s.b < n) best = std::min(best, segmentDistance(q, px[s.a], px[s.b]));
  return truncDistance(best);
}

Block3D::Block3D(const std::array<Vec3, 8>& c, int col) : corners(c), fillColor(col) { line.color = col; }

std::unique_ptr<Block3D> Block3D::box(const Vec3& lo, const Vec3& hi, int col) {
  std::array<Vec3, 8> c;
  for (int k = 0; k < 4; ++k) {
    double x = (k == 1 || k == 2) ? hi[0] : lo[0];
    double y = (k >= 2) ? hi[1] : lo[1];
    c[k] = {x, y, lo[2]};
    c[k + 4] = {x, y, hi[2]};
  }
  return std::make_unique<Block3D>(c, col);
}

void Block3D::fill(Mesh& m) const {
  m.clear();
  for (auto& c : corners) m.points.insert(m.points.end(), {c[0], c[1], c[2]});
  short lc = short(line.color);
  // 0-3 edges of the first face, 4-7 of the second, 8-11 the joints
  for (int k = 0; k < 4; ++k) m.segs.push_back({lc, k, (k + 1) % 4});
  for (int k = 0; k < 4; ++k) m.segs.push_back({lc, 4 + k, 4 + (k + 1) % 4});
  for (int k = 0; k < 4; ++k) m.segs.push_back({lc, k, k + 4});
  short fc = short(fillColor);
  m.polys.push_back({fc, {0, 1, 2, 3}});
  m.polys.push_back({fc, {4, 5, 6, 7}});
  // side k: a segment list whose first points run k, k+1, k+5, k+4
  for (int k = 0; k < 4; ++k) {
    int k1 = (k + 1) % 4;
    m.polys.push_back({fc, {k, 8 + k1, 4 + k, 8 + k}});
  }
  m.color = lc;
  m.transparency = short(transparency);
  m.identity = this;
}

}  // namespace gfx
