#include "gfx/plot.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "gfx/items.hpp"
#include "gfx/out.hpp"
#include "gfx/text.hpp"

namespace gfx {

// ---------------------------------------------------------------- data

int Axis::find(double x) const {
  if (std::isnan(x)) return -1;
  if (x < low) return 0;
  if (x >= high) return n + 1;
  int i = int((x - low) / width()) + 1;
  return std::clamp(i, 1, n);
}

static Axis makeAxis(int n, double lo, double hi) {
  Axis a;
  a.n = std::max(1, n);
  a.low = lo;
  a.high = hi > lo ? hi : lo + 1;  // an empty or reversed range gets unit width
  return a;
}

Hist1::Hist1(std::string name, std::string title, int nx, double xmin, double xmax)
    : HistBase(std::move(name), std::move(title)) {
  xaxis = makeAxis(nx, xmin, xmax);
  c_.assign(xaxis.n + 2, 0.0);
}

void Hist1::reset() {
  std::fill(c_.begin(), c_.end(), 0.0);
  entries_ = 0;
}

void Hist1::fill(double x, double w) {
  int b = xaxis.find(x);
  if (b < 0) return;
  c_[b] += w;
  entries_ += 1;
}

double Hist1::content(int bin) const { return bin >= 0 && bin < int(c_.size()) ? c_[bin] : 0.0; }
void Hist1::setContent(int bin, double v) {
  if (bin >= 0 && bin < int(c_.size())) c_[bin] = v;
}
double Hist1::maxContent() const { return *std::max_element(c_.begin() + 1, c_.end() - 1); }
double Hist1::minContent() const { return *std::min_element(c_.begin() + 1, c_.end() - 1); }

Hist2::Hist2(std::string name, std::string title, int nx, double xmin, double xmax, int ny, double ymin,
             double ymax)
    : HistBase(std::move(name), std::move(title)) {
  xaxis = makeAxis(nx, xmin, xmax);
  yaxis = makeAxis(ny, ymin, ymax);
  c_.assign((xaxis.n + 2) * (yaxis.n + 2), 0.0);
}

void Hist2::reset() {
  std::fill(c_.begin(), c_.end(), 0.0);
  entries_ = 0;
}

void Hist2::fill(double x, double y, double w) {
  int ix = xaxis.find(x), iy = yaxis.find(y);
  if (ix < 0 || iy < 0) return;
  c_[index(ix, iy)] += w;
  entries_ += 1;
}

double Hist2::content(int ix, int iy) const {
  if (ix < 0 || iy < 0 || ix > xaxis.n + 1 || iy > yaxis.n + 1) return 0.0;
  return c_[index(ix, iy)];
}
void Hist2::setContent(int ix, int iy, double v) {
  if (ix < 0 || iy < 0 || ix > xaxis.n + 1 || iy > yaxis.n + 1) return;
  c_[index(ix, iy)] = v;
}
double Hist2::maxContent() const {
  double m = 0;
  bool first = true;
  for (int iy = 1; iy <= yaxis.n; ++iy)
    for (int ix = 1; ix <= xaxis.n; ++ix) {
      double v = content(ix, iy);
      if (first || v > m) m = v;
      first = false;
    }
  return m;
}

// ---------------------------------------------------------------- helpers

std::vector<double> niceTicks(double lo, double hi, int div) {
  std::vector<double> t;
  if (!(hi > lo) || !std::isfinite(lo) || !std::isfinite(hi)) return t;
  double raw = (hi - lo) / std::max(1, div);
  double mag = std::pow(10.0, std::floor(std::log10(raw)));
  double f = raw / mag;
  double step = (f <= 1 ? 1 : f <= 2 ? 2 : f <= 5 ? 5 : 10) * mag;
  double start = std::ceil(lo / step - 1e-9) * step;
  for (double v = start; v <= hi + step * 1e-9 && t.size() < 100; v += step)
    t.push_back(std::fabs(v) < step * 1e-9 ? 0.0 : v);
  return t;
}

std::vector<QPointF> smoothCurve(const std::vector<QPointF>& p, int per) {
  if (p.size() < 3) return p;
  std::vector<QPointF> out;
  auto dist = [](QPointF a, QPointF b) { return std::pow(std::hypot(b.x() - a.x(), b.y() - a.y()), 0.5); };
  for (std::size_t i = 0; i + 1 < p.size(); ++i) {
    QPointF p0 = i > 0 ? p[i - 1] : p[i] * 2 - p[i + 1];
    QPointF p1 = p[i], p2 = p[i + 1];
    QPointF p3 = i + 2 < p.size() ? p[i + 2] : p[i + 1] * 2 - p[i];
    double t0 = 0, t1 = t0 + std::max(1e-9, dist(p0, p1)), t2 = t1 + std::max(1e-9, dist(p1, p2)),
           t3 = t2 + std::max(1e-9, dist(p2, p3));
    for (int k = 0; k < per; ++k) {
      double t = t1 + (t2 - t1) * k / per;
      QPointF a1 = p0 * ((t1 - t) / (t1 - t0)) + p1 * ((t - t0) / (t1 - t0));
      QPointF a2 = p1 * ((t2 - t) / (t2 - t1)) + p2 * ((t - t1) / (t2 - t1));
      QPointF a3 = p2 * ((t3 - t) / (t3 - t2)) + p3 * ((t - t2) / (t3 - t2));
      QPointF b1 = a1 * ((t2 - t) / (t2 - t0)) + a2 * ((t - t0) / (t2 - t0));
      QPointF b2 = a2 * ((t3 - t) / (t3 - t1)) + a3 * ((t - t1) / (t3 - t1));
      out.push_back(b1 * ((t2 - t) / (t2 - t1)) + b2 * ((t - t1) / (t2 - t1)));
    }
  }
  out.push_back(p.back());
  return out;
}

static std::string upperOf(std::string s) {
  for (auto& c : s) c = char(std::toupper(static_cast<unsigned char>(c)));
  return s;
}

static std::string label(double v) {
  char b[32];
  std::snprintf(b, sizeof b, "%g", std::fabs(v) < 1e-12 ? 0.0 : v);
  return b;
}

// ---------------------------------------------------------------- plot item

PlotItem::PlotItem(const HistBase* h, std::string option) : hist_(h), option_(upperOf(option)) {
  if (!h) return;
  if (option_.find("LEGO") != std::string::npos)
    mode_ = option_.find("LEGO2") != std::string::npos   ? Mode::Lego2
            : option_.find("LEGO1") != std::string::npos ? Mode::Lego1
                                                         : Mode::Lego;
  else
    mode_ = h->dimension() == 1 ? Mode::Frame1D : Mode::Scatter2D;
  if (mode_ != Mode::Frame1D && mode_ != Mode::Scatter2D && h->dimension() != 2) mode_ = Mode::Frame1D;
  setName(h->name());
  setTitle(h->title());
}

PlotItem::PlotItem(const Stack* s, std::string option) : stack_(s), option_(upperOf(option)) {
  if (!s) return;
  mode_ = option_.find("LEGO2") != std::string::npos   ? Mode::Lego2
          : option_.find("LEGO1") != std::string::npos ? Mode::Lego1
                                                       : Mode::Lego;
  setName(s->name());
  setTitle(s->title());
}

PlotItem::PlotItem(const Curve* c, std::string option) : curve_(c), option_(upperOf(option)) {
  if (!c) return;
  mode_ = Mode::Curve;
  axesOption_ = option_.find('A') != std::string::npos;
  if (c->axes) {
    setName(c->axes->name());
    setTitle(c->axes->title());
  }
}

std::vector<const Hist2*> PlotItem::layers() const {
  if (stack_) return stack_->list();
  if (hist_ && hist_->dimension() == 2) return {static_cast<const Hist2*>(hist_)};
  return {};
}

void PlotItem::setRangeFromFrame(Canvas& c) const {
  double l = c.leftMargin(), r = c.rightMargin(), b = c.bottomMargin(), t = c.topMargin();
  double wx = 1 - l - r, wy = 1 - b - t;
  if (wx <= 0) wx = 1, l = 0;
  if (wy <= 0) wy = 1, b = 0;
  double dx = (fx2 - fx1) / wx, dy = (fy2 - fy1) / wy;
  c.setRange(fx1 - l * dx, fy1 - b * dy, fx1 - l * dx + dx, fy1 - b * dy + dy);
}

// Frame limits of a histogram's axes on a canvas with its log flags.
static void axisLimits(const Axis& a, bool log, double& lo, double& hi) {
  lo = a.low;
  hi = a.high;
  if (log) {
    if (hi <= 0) hi = 1;
    if (lo <= 0) lo = std::min(a.width() > 0 && a.low + a.width() > 0 ? a.low + a.width() : hi * 1e-3, hi * 1e-3);
    lo = std::log10(lo);
    hi = std::log10(hi);
  }
}

void PlotItem::attached(Canvas& c) {
  if (mode_ == Mode::Nothing) {
    err("gfx: plot of a missing histogram, nothing drawn on " + c.name());
    return;
  }
  const HistBase* h = hist_;
  if (mode_ == Mode::Curve) {
    if (!axesOption_ || !curve_->axes) return;  // "C" alone draws in the range as it is
    h = curve_->axes;
  }
  if (mode_ == Mode::Lego || mode_ == Mode::Lego1 || mode_ == Mode::Lego2) {
    // lego: z range from the (stacked) contents, the canvas range is kept
    logz_ = c.logz();
    double top = 0, low = 0;
    auto ls = layers();
    if (!ls.empty()) {
      const Hist2& f = *ls.front();
      for (int iy = 1; iy <= f.ny(); ++iy)
        for (int ix = 1; ix <= f.nx(); ++ix) {
          double s = 0;
          for (auto* l : ls) s += std::max(0.0, l->content(ix, iy));
          top = std::max(top, s);
        }
      if (!stack_ && f.maximum) top = *f.maximum;
      if (!stack_ && f.minimum) low = *f.minimum;
    }
    if (top <= low) top = low + 1;
    zmin_ = low;
    zmax_ = top * (stack_ || !hist_->maximum ? 1.05 : 1.0);
    if (logz_) {  // down to half the smallest positive content
      double smallest = zmax_;
      for (auto* l : ls)
        for (int iy = 1; iy <= l->ny(); ++iy)
          for (int ix = 1; ix <= l->nx(); ++ix)
            if (l->content(ix, iy) > 0) smallest = std::min(smallest, l->content(ix, iy));
      zmin_ = std::min(0.5 * smallest, zmax_ * 1e-3);
    }
    return;
  }
  axisLimits(h->xaxis, c.logx(), fx1, fx2);
  if (h->dimension() == 2) {
    axisLimits(h->yaxis, c.logy(), fy1, fy2);
  } else {
    const Hist1& h1 = static_cast<const Hist1&>(*h);
    double lo = h1.minimum ? *h1.minimum : std::min(0.0, h1.minContent());
    double hi = h1.maximum ? *h1.maximum : h1.maxContent();
    if (!h1.maximum && hi > lo) hi = hi + 0.05 * (hi - lo);
    if (!(hi > lo)) {
      lo = h1.minimum ? *h1.minimum : 0;
      hi = lo + 1;
    }
    if (c.logy()) {
      if (hi <= 0) hi = 1;
      if (lo <= 0) {
        double smallest = hi;
        for (int i = 1; i <= h1.nbins(); ++i)
          if (h1.content(i) > 0) smallest = std::min(smallest, h1.content(i));
        lo = std::min(smallest * 0.5, hi * 0.1);
      }
      lo = std::log10(lo);
      hi = std::log10(hi);
    }
    fy1 = lo;
    fy2 = hi;
  }
  setRangeFromFrame(c);
}

QRectF PlotItem::frameRect(const PaintContext& ctx) const {
  const Frame& c = ctx.frame();
  QPointF a = ctx.ndcToPixel(c.ml, 1 - c.mt);
  QPointF b = ctx.ndcToPixel(1 - c.mr, c.mb);
  return QRectF(a, b).normalized();
}

void PlotItem::paint(PaintContext& ctx) const {
  switch (mode_) {
    case Mode::Nothing: return;
    case Mode::Frame1D: paint1D(ctx, static_cast<const Hist1&>(*hist_)); return;
    case Mode::Scatter2D: paintScatter(ctx, static_cast<const Hist2&>(*hist_)); return;
    case Mode::Lego:
    case Mode::Lego1:
    case Mode::Lego2: paintLego(ctx); return;
    case Mode::Curve: paintCurve(ctx); return;
  }
}

int PlotItem::distance(int px, int py, PaintContext& ctx) const {
  if (mode_ == Mode::Nothing) return kNoPick;
  return frameRect(ctx).contains(QPointF(px, py)) ? kPickLimit - 1 : kNoPick;
}

void PlotItem::paintFrame(PaintContext& ctx, const HistBase& h) const {
  QPainter& p = *ctx.painter();
  const Frame& c = ctx.frame();
  QRectF fr = frameRect(ctx);
  p.setPen(QPen(color(1), 1));
  p.setBrush(Qt::NoBrush);
  p.drawRect(fr);
  double th = textPixelHeight(42, 0.035, ctx.zoneSize());
  const int tick = std::max(4, int(fr.height() * 0.02));
  auto axisTicks = [&](double lo, double hi, bool log, std::vector<double>& pos, std::vector<std::string>& lab) {
    if (log) {
      for (double k = std::ceil(lo - 1e-9); k <= hi + 1e-9 && pos.size() < 60; k += 1) {
        pos.push_back(k);
        lab.push_back(label(std::pow(10.0, k)));
      }
    } else {
      for (double v : niceTicks(lo, hi)) {
        pos.push_back(v);
        lab.push_back(label(v));
      }
    }
  };
  std::vector<double> xs, ys;
  std::vector<std::string> xl, yl;
  axisTicks(fx1, fx2, c.logx, xs, xl);
  axisTicks(fy1, fy2, c.logy && h.dimension() == 1 ? true : c.logy, ys, yl);
  for (std::size_t i = 0; i < xs.size(); ++i) {
    QPointF q = ctx.userToPixel(xs[i], fy1);
    p.setPen(QPen(color(1), 1));
    p.drawLine(QPointF(q.x(), fr.bottom()), QPointF(q.x(), fr.bottom() - tick));
    drawText(p, Markup(xl[i]), 42, th, QPointF(q.x(), fr.bottom() + 3), 23, 0, color(1));
  }
  for (std::size_t i = 0; i < ys.size(); ++i) {
    QPointF q = ctx.userToPixel(fx1, ys[i]);
    p.setPen(QPen(color(1), 1));
    p.drawLine(QPointF(fr.left(), q.y()), QPointF(fr.left() + tick, q.y()));
    drawText(p, Markup(yl[i]), 42, th, QPointF(fr.left() - 3, q.y()), 32, 0, color(1));
  }
  if (!h.xaxis.title.empty())
    drawText(p, Markup(h.xaxis.title), 42, th, QPointF(fr.right(), fr.bottom() + 3 + 1.3 * th), 33, 0, color(1));
  if (!h.yaxis.title.empty())
    drawText(p, Markup(h.yaxis.title), 42, 0.85 * th, QPointF(ctx.ndcToPixel(0, 0).x() + 2, fr.top()), 33, 90, color(1));  // along the left edge
}

void PlotItem::paint1D(PaintContext& ctx, const Hist1& h) const {
  paintFrame(ctx, h);
  QPainter& p = *ctx.painter();
  const Frame& c = ctx.frame();
  QRectF fr = frameRect(ctx);
  auto yOf = [&](double v) {
    double u = c.logy ? (v > 0 ? std::log10(v) : fy1) : v;
    u = std::clamp(u, fy1, fy2);
    return ctx.userToPixel(fx1, u).y();
  };
  auto xOf = [&](double v) {
    double u = c.logx ? (v > 0 ? std::log10(v) : fx1) : v;
    u = std::clamp(u, fx1, fx2);
    return ctx.userToPixel(u, fy1).x();
  };
  QPolygonF poly;
  double base = c.logy ? fr.bottom() : yOf(0.0);  // zero line, clamped to the frame
  poly << QPointF(xOf(h.xaxis.low), base);
  for (int i = 1; i <= h.nbins(); ++i) {
    double y = yOf(h.content(i));
    poly << QPointF(xOf(h.xaxis.binLow(i)), y) << QPointF(xOf(h.xaxis.binLow(i + 1)), y);
  }
  poly << QPointF(xOf(h.xaxis.high), base);
  if (h.fillColor > 0) {
    p.setPen(Qt::NoPen);
    p.setBrush(color(h.fillColor));
    p.drawPolygon(poly);
    p.setBrush(Qt::NoBrush);
  }
  p.setPen(QPen(color(h.lineColor), 1));
  p.drawPolyline(poly);
}

void PlotItem::paintScatter(PaintContext& ctx, const Hist2& h) const {
  paintFrame(ctx, h);
  QPainter& p = *ctx.painter();
  double top = h.maximum ? *h.maximum : h.maxContent();
  if (top <= 0) return;
  p.setPen(QPen(color(h.lineColor), 1));
  const Frame& c = ctx.frame();
  for (int iy = 1; iy <= h.ny(); ++iy)
    for (int ix = 1; ix <= h.nx(); ++ix) {
      double v = h.content(ix, iy);
      if (v <= 0) continue;
      int n = std::max(1, int(std::lround(25.0 * std::min(1.0, v / top))));
      unsigned s = unsigned(ix * 7919 + iy * 104729);  // fixed placement per cell
      for (int k = 0; k < n; ++k) {
        s = s * 1664525u + 1013904223u;
        double fx = (s >> 8) / double(1 << 24);
        s = s * 1664525u + 1013904223u;
        double fy = (s >> 8) / double(1 << 24);
        double x = h.xaxis.binLow(ix) + fx * h.xaxis.width();
        double y = h.yaxis.binLow(iy) + fy * h.yaxis.width();
        if (c.logx) x = x > 0 ? std::log10(x) : fx1;
        if (c.logy) y = y > 0 ? std::log10(y) : fy1;
        QPointF q = ctx.userToPixel(x, y);
        p.drawPoint(int(q.x()), int(q.y()));
      }
    }
}

// Projection of the unit box of a lego plot into the frame.
struct PlotItem::LegoGeom {
  View3D view{{0, 0, 0}, {1, 1, 1}};
  double scale = 1, cx = 0, cy = 0;  // pixel = (cx + scale u, cy - scale v)
  QPointF px(double X, double Y, double Z) const {
    double u, v;
    view.project(X, Y, Z, u, v);
    return QPointF(cx + scale * u, cy - scale * v);
  }
};

PlotItem::LegoGeom PlotItem::legoGeom(const PaintContext& ctx) const {
  LegoGeom g;
  const Canvas& c = ctx.canvas();
  g.view.rotateTo(-90 - c.phi(), 90 - c.theta());
  double umin = 1e30, umax = -1e30, vmin = 1e30, vmax = -1e30;
  for (int k = 0; k < 8; ++k) {
    double u, v;
    g.view.project(k & 1, (k >> 1) & 1, (k >> 2) & 1, u, v);
    umin = std::min(umin, u), umax = std::max(umax, u);
    vmin = std::min(vmin, v), vmax = std::max(vmax, v);
  }
  QRectF fr = frameRect(ctx);
  double su = fr.width() / std::max(1e-9, umax - umin), sv = fr.height() / std::max(1e-9, vmax - vmin);
  g.scale = std::min(su, sv);
  g.cx = fr.center().x() - g.scale * 0.5 * (umin + umax);
  g.cy = fr.center().y() + g.scale * 0.5 * (vmin + vmax);
  return g;
}

QPointF PlotItem::legoPixel(const PaintContext& ctx, double x, double y, double z) const {
  LegoGeom g = legoGeom(ctx);
  auto ls = layers();
  if (ls.empty()) return {};
  const Hist2& f = *ls.front();
  double X = (x - f.xaxis.low) / (f.xaxis.high - f.xaxis.low);
  double Y = (y - f.yaxis.low) / (f.yaxis.high - f.yaxis.low);
  double Z;
  if (logz_)
    Z = z > 0 ? (std::log10(z) - std::log10(zmin_)) / (std::log10(zmax_) - std::log10(zmin_)) : 0;
  else
    Z = (z - zmin_) / (zmax_ - zmin_);
  return g.px(X, Y, std::clamp(Z, 0.0, 1.0));
}

void PlotItem::paintLego(PaintContext& ctx) const {
  auto ls = layers();
  if (ls.empty()) return;
  QPainter& p = *ctx.painter();
  LegoGeom g = legoGeom(ctx);
  const Hist2& f = *ls.front();
  const int nx = f.nx(), ny = f.ny();
  auto zOf = [&](double z) {
    double Z;
    if (logz_)
      Z = z > 0 ? (std::log10(z) - std::log10(zmin_)) / (std::log10(zmax_) - std::log10(zmin_)) : 0;
    else
      Z = (z - zmin_) / (zmax_ - zmin_);
    return std::clamp(Z, 0.0, 1.0);
  };
  const Vec3& d = g.view.depth();
  // the box's back planes and base
  {
    p.setPen(QPen(color(1), 1));
    QPointF c000 = g.px(0, 0, 0), c100 = g.px(1, 0, 0), c010 = g.px(0, 1, 0), c110 = g.px(1, 1, 0);
    p.drawLine(c000, c100);
    p.drawLine(c100, c110);
    p.drawLine(c110, c010);
    p.drawLine(c010, c000);
    // z axis at the corner farthest from the eye
    double best = 1e30;
    QPointF foot, head;
    for (int k = 0; k < 4; ++k) {
      double X = k & 1, Y = (k >> 1) & 1;
      double dep = d[0] * X + d[1] * Y;
      if (dep < best) best = dep, foot = g.px(X, Y, 0), head = g.px(X, Y, 1);
    }
    p.drawLine(foot, head);
    double th = textPixelHeight(42, 0.03, ctx.zoneSize());
    drawText(p, Markup(label(zmax_)), 42, th, head, 32, 0, color(1));
    drawText(p, Markup(label(f.xaxis.low)), 42, th, c000, 23, 0, color(1));
    drawText(p, Markup(label(f.xaxis.high)), 42, th, c100, 23, 0, color(1));
    drawText(p, Markup(label(f.yaxis.high)), 42, th, c010, 23, 0, color(1));
  }
  // cells far to near
  std::vector<std::pair<double, int>> order;
  for (int iy = 1; iy <= ny; ++iy)
    for (int ix = 1; ix <= nx; ++ix) {
      double X = (ix - 0.5) / nx, Y = (iy - 0.5) / ny;
      order.push_back({d[0] * X + d[1] * Y, iy * (nx + 2) + ix});
    }
  std::stable_sort(order.begin(), order.end(), [](auto& a, auto& b) { return a.first < b.first; });
  QColor background = color(ctx.canvas().fillColor());
  for (auto& [dep, key] : order) {
    int ix = key % (nx + 2), iy = key / (nx + 2);
    double X0 = double(ix - 1) / nx, X1 = double(ix) / nx, Y0 = double(iy - 1) / ny, Y1 = double(iy) / ny;
    double z0 = 0;
    for (auto* h : ls) {
      double v = std::max(0.0, h->content(ix, iy));
      if (v <= 0 && !logz_) continue;
      double Z0 = zOf(z0), Z1 = zOf(z0 + v);
      z0 += v;
      if (Z1 <= Z0) continue;
      QColor face, edge;
      switch (mode_) {
        case Mode::Lego: face = background, edge = color(h->lineColor); break;
        case Mode::Lego1: face = color(h->fillColor), edge = color(1); break;
        default: {
          int idx = 51 + int(48.999 * std::clamp((zOf(z0) - 0.0), 0.0, 1.0));
          face = color(idx), edge = color(1);
          break;
        }
      }
      auto quad = [&](QPointF a, QPointF b, QPointF c, QPointF e, QColor col) {
        QPolygonF q;
        q << a << b << c << e;
        p.setPen(QPen(edge, 1));
        p.setBrush(col);
        p.drawPolygon(q);
      };
      bool shade = mode_ != Mode::Lego;
      // side faces that look at the eye, then the top
      if (d[0] < 0)
        quad(g.px(X0, Y0, Z0), g.px(X0, Y1, Z0), g.px(X0, Y1, Z1), g.px(X0, Y0, Z1), shade ? face.darker(130) : face);
      if (d[0] > 0)
        quad(g.px(X1, Y0, Z0), g.px(X1, Y1, Z0), g.px(X1, Y1, Z1), g.px(X1, Y0, Z1), shade ? face.darker(130) : face);
      if (d[1] < 0)
        quad(g.px(X0, Y0, Z0), g.px(X1, Y0, Z0), g.px(X1, Y0, Z1), g.px(X0, Y0, Z1), shade ? face.darker(160) : face);
      if (d[1] > 0)
        quad(g.px(X0, Y1, Z0), g.px(X1, Y1, Z0), g.px(X1, Y1, Z1), g.px(X0, Y1, Z1), shade ? face.darker(160) : face);
      if (d[2] > 0) quad(g.px(X0, Y0, Z1), g.px(X1, Y0, Z1), g.px(X1, Y1, Z1), g.px(X0, Y1, Z1), face);
    }
  }
  p.setBrush(Qt::NoBrush);
}

void PlotItem::paintCurve(PaintContext& ctx) const {
  if (axesOption_ && curve_->axes) paintFrame(ctx, *curve_->axes);
  if (curve_->points.size() < 2) return;
  const Frame& c = ctx.frame();
  std::vector<QPointF> px;
  for (auto& q : curve_->points) {
    double x = q.x(), y = q.y();
    if (c.logx) x = x > 0 ? std::log10(x) : -99;
    if (c.logy) y = y > 0 ? std::log10(y) : -99;
    px.push_back(ctx.userToPixel(x, y));
  }
  auto sm = smoothCurve(px);
  QPainter& p = *ctx.painter();
  p.save();
  if (axesOption_ && curve_->axes) p.setClipRect(frameRect(ctx));
  p.setPen(QPen(color(curve_->lineColor), std::max(1, curve_->lineWidth)));
  drawBrokenPolyline(p, sm);
  p.restore();
}

}  // namespace gfx
