// The display-list items: 2-D and 3-D primitives, text and buttons.
#pragma once
#include <QRectF>
#include <functional>
#include <string>
#include <vector>

#include "gfx/canvas.hpp"
#include "gfx/text.hpp"

namespace gfx {

enum class Coords { Ndc, User };

// Pixel distance from a point to a segment, and to a pixel polyline.
double segmentDistance(QPointF p, QPointF a, QPointF b);
double polylineDistance(QPointF p, const std::vector<QPointF>& pts);
// Draws the runs of finite points; far coordinates are pulled in.
void drawBrokenPolyline(QPainter& p, const std::vector<QPointF>& pts);

class Polyline2D : public Item {
 public:
  Polyline2D(std::vector<QPointF> pts, Coords c = Coords::Ndc, LineAtt att = {});
  void paint(PaintContext&) const override;
  int distance(int px, int py, PaintContext&) const override;
  std::string kind() const override { return "Polyline2D"; }
  const std::vector<QPointF>& points() const { return pts_; }
  Coords coords() const { return coords_; }
  LineAtt line;

 private:
  std::vector<QPointF> pixels(PaintContext&) const;
  std::vector<QPointF> pts_;
  Coords coords_;
};

// Filled polygon without outline ("F"); user coordinates by default.
class FillArea2D : public Item {
 public:
  FillArea2D(std::vector<QPointF> pts, Coords c = Coords::User, FillAtt att = {});
  void paint(PaintContext&) const override;
  int distance(int px, int py, PaintContext&) const override;
  std::string kind() const override { return "FillArea2D"; }
  const std::vector<QPointF>& points() const { return pts_; }
  FillAtt fill;
  LineAtt line;  // kept as data; "F" draws no outline

 private:
  QPolygonF polygon(PaintContext&) const;
  std::vector<QPointF> pts_;
  Coords coords_;
};

// Markup text at a position; setText keeps the position.
class Text2D : public Item {
 public:
  Text2D(double x, double y, std::string text, Coords c = Coords::Ndc, TextAtt att = {});
  void paint(PaintContext&) const override;
  int distance(int px, int py, PaintContext&) const override;
  std::string kind() const override { return "Text2D"; }
  const std::string& text() const { return text_; }
  void setText(std::string t);
  double x() const { return x_; }
  double y() const { return y_; }
  Coords coords() const { return coords_; }
  // Box of the drawn text in pixels.
  QRectF bounds(PaintContext&) const;
  const Markup& markup() const { return markup_; }
  TextAtt att;

 private:
  QPointF anchor(PaintContext&) const;
  double x_, y_;
  std::string text_;
  Coords coords_;
  Markup markup_;
};

// A push button on a canvas: NDC rectangle, label and an action.
class Button : public Item {
 public:
  Button(std::string label, std::string command, double x1, double y1, double x2, double y2);
  void paint(PaintContext&) const override;
  int distance(int px, int py, PaintContext&) const override;
  void mouse(MouseEvent&) override;
  std::string kind() const override { return "Button"; }
  const std::string& label() const { return label_; }
  const std::string& command() const { return command_; }
  QRectF rect() const { return rect_; }  // NDC (x1, y1, w, h)
  QRectF pixelRect(QSize area) const;
  int fillColor = 920;
  int textColor = 1;
  std::string tooltip;
  int tooltipDelayMs = 1000;
  std::function<void()> action;  // resolved from the command; may be empty
  int clicks() const { return clicks_; }

 private:
  std::string label_, command_;
  QRectF rect_;
  bool pressed_ = false;
  int clicks_ = 0;
};

class Polyline3D : public Item {
 public:
  Polyline3D() = default;
  explicit Polyline3D(std::vector<float> xyz, LineAtt att = {});
  void paint(PaintContext&) const override;
  int distance(int px, int py, PaintContext&) const override;
  bool mesh(Mesh&) const override;
  bool is3D() const override { return true; }
  bool opaqueStrokes() const override;
  std::optional<std::pair<double, double>> prepare(PaintContext& ctx) const override;
  std::string kind() const override { return "Polyline3D"; }
  void setPoints(std::vector<float> xyz);
  void addPoint(float x, float y, float z);
  const std::vector<float>& points() const { return xyz_; }
  int npoints() const { return int(xyz_.size() / 3); }
  LineAtt line;

 protected:
  const std::vector<QPointF>& projected(PaintContext&) const;

 private:
  std::vector<float> xyz_;
  mutable std::vector<QPointF> cache_;
  mutable QRectF bbox_;
  mutable unsigned cacheRev_ = 0;
  mutable QSize cacheSize_;
  mutable const View3D* cacheView_ = nullptr;
  mutable bool cacheValid_ = false;
};

// Markers at world points; style 1 is a single pixel whatever the size.
class Markers3D : public Item {
 public:
  explicit Markers3D(std::vector<float> xyz, int color = 1, int style = 1, double size = 1);
  void paint(PaintContext&) const override;
  bool mesh(Mesh&) const override;
  bool is3D() const override { return true; }
  bool opaqueStrokes() const override;
  std::optional<std::pair<double, double>> prepare(PaintContext& ctx) const override;
  std::string kind() const override { return "Markers3D"; }
  const std::vector<float>& points() const { return xyz_; }
  int color, style;
  double size;

 private:
  std::vector<float> xyz_;
};

// A 3-D object that describes itself as a mesh. On a canvas its segments
// are drawn in the line colour, or its polygons filled when canvasFill is
// set; nothing is drawn when the transparency is above 50.
class Shape3D : public Item {
 public:
  void paint(PaintContext&) const override;
  int distance(int px, int py, PaintContext&) const override;
  bool mesh(Mesh& m) const override {
    fill(m);
    return true;
  }
  bool is3D() const override { return true; }
  virtual void fill(Mesh&) const = 0;
  LineAtt line;
  int transparency = 0;
  bool canvasFill = false;
};

// A block given by its eight corners: 0-3 one face, 4-7 the opposite one,
// corner k + 4 across from corner k.
class Block3D : public Shape3D {
 public:
  Block3D() = default;
  explicit Block3D(const std::array<Vec3, 8>& corners, int color = 1);
  // An axis-parallel box.
  static std::unique_ptr<Block3D> box(const Vec3& lo, const Vec3& hi, int color);
  void fill(Mesh&) const override;
  std::string kind() const override { return "Block3D"; }
  std::array<Vec3, 8> corners{};
  int fillColor = 1;
};

}  // namespace gfx
