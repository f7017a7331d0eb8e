// Pickable 3-D objects made by the PHIGS bridge and the 3-D stroke text.
#pragma once
#include <array>
#include <memory>
#include <string>
#include <vector>

#include "gfx/items.hpp"

constexpr unsigned kTemporary = 1u << 23;

// A calorimeter block of 8 corners (0-3 one face, 4-7 the opposite one).
class Trapezoid : public gfx::Shape3D {
 public:
  Trapezoid();
  Trapezoid(const float* x, const float* y, const float* z, int colour = 1, short transparency = 0);
  void fill(gfx::Mesh&) const override;
  int distance(int px, int py, gfx::PaintContext&) const override;
  std::string kind() const override { return "Trapezoid"; }
  std::vector<gfx::MenuItem> menu() override;

  void SetStrNr(int n) { fStrNr = n; }
  int GetStrNr() const { return fStrNr; }
  void SetElmId(int n) { fElmId = n; }
  int GetElmId() const { return fElmId; }
  short GetTransparency() const { return short(transparency); }
  void SetTransparency(short t) { transparency = t; }
  void SetPoints(double* buff) const;
  void SetRefObject(gfx::Item* o = nullptr) { fRefObject = gfx::ItemRef<>(o); }
  gfx::Item* GetRefObject() const { return fRefObject.get(); }
  void PrintData() const;
  void PrintDataTerse() const;
  void PrintDataDocumented() const;
  unsigned status = 0;
  float fX[8] = {}, fY[8] = {}, fZ[8] = {};
  int fillColour = 1;

 private:
  int fStrNr = -1, fElmId = -1;
  gfx::ItemRef<> fRefObject;
};

// Any other 3-D polyline with its structure number and element id.
class TPol3D : public gfx::Polyline3D {
 public:
  TPol3D() = default;
  TPol3D(int n, const float* x, const float* y, const float* z);
  std::string kind() const override { return "TPol3D"; }
  std::vector<gfx::MenuItem> menu() override;
  void SetStrNr(int n) { fStrNr = n; }
  int GetStrNr() const { return fStrNr; }
  void SetElmId(int n) { fElmId = n; }
  int GetElmId() const { return fElmId; }
  void PrintData() const;
  void PrintDataTerse() const;
  void PrintDataDocumented() const;

 private:
  int fStrNr = -1, fElmId = -1;
};

class TText3D;

// One stroke of a 3-D text; picking it reaches the whole text.
class TPol3Dtext : public gfx::Polyline3D {
 public:
  TPol3Dtext(int n, TText3D* owner);
  std::string kind() const override { return "TPol3Dtext"; }
  std::vector<gfx::MenuItem> menu() override;
  std::string GetText() const;
  void SetText(const std::string& t);
  TText3D* owner() const { return fText; }

 private:
  TText3D* fText;
};

// A text drawn as strokes in space, turning with the picture.
class TText3D : public gfx::Item {
 public:
  TText3D();
  TText3D(double x, double y, double z, double dx, double dy, double dz, const std::string& text);
  // The canvas reaches the text through these three.
  void paint(gfx::PaintContext& ctx) const override { Paint(ctx); }
  int distance(int px, int py, gfx::PaintContext& ctx) const override { return DistancetoPrimitive(px, py, ctx); }
  void mouse(gfx::MouseEvent&) override;
  bool is3D() const override { return true; }
  std::string kind() const override { return "TText3D"; }

  // Every stroke in the text's colour and line width.
  void Paint(gfx::PaintContext& ctx, const std::string& option = "") const;
  // The smallest picking distance of the strokes (10000000 without any).
  int DistancetoPrimitive(int px, int py, gfx::PaintContext& ctx) const;
  // Event 1 (left button pressed) prints the text's line; every event then
  // goes on as for any 3-D polyline (the canvas turns the view).
  void ExecuteEvent(int event, int px, int py);
  // The event numbers of ExecuteEvent: left button pressed, moved with the
  // button held, released.
  static constexpr int kButton1Down = 1, kButton1Motion = 21, kButton1Up = 11;
  std::vector<gfx::MenuItem> menu() override;

  void Compute();
  // Computes and adds the text to the current canvas; the canvas owns it.
  static TText3D* Draw(std::unique_ptr<TText3D> t);
  const std::string& GetText() const { return fText; }
  void SetText(const std::string& t);
  float GetTextSize() const { return fSize; }
  void SetTextSize(float s);
  short GetTextColor() const { return fColour; }
  void SetTextColor(short c);
  short GetLineWidth() const { return fWidth; }
  void SetLineWidth(short w);
  const std::vector<std::unique_ptr<TPol3Dtext>>& strokes() const { return fListOfLetters; }

 private:
  void repaint();
  std::vector<std::unique_ptr<TPol3Dtext>> fListOfLetters;
  std::string fText;
  double fX = 0, fY = 0, fZ = 0, fDirX = 0, fDirY = 0, fDirZ = 0;
  float fSize = 0.08f;
  short fColour = 1, fWidth = 3;
};

// The axes glyph: lines and letters in the glyph's own frame, drawn in a
// square at the picture's lower left, turned as the picture's view turns
// and scaled to fill the square whatever the zoom.
class AxisGlyph : public gfx::Item {
 public:
  struct Line {
    std::vector<std::array<double, 3>> p;
    int colour = 1;
  };
  struct Label {
    std::array<double, 3> p{};
    std::string text;
    int colour = 1;
  };
  std::vector<Line> lines;
  std::vector<Label> labels;
  // The square, in canvas fractions: lower-left corner and side.
  double x0 = 0.015, y0 = 0.05, side = 0.17;
  void paint(gfx::PaintContext&) const override;
  std::string kind() const override { return "AxisGlyph"; }
};

// Glyph of the stroke font: points (x, y); (-5, -5) lifts the pen.
struct StrokeGlyph {
  std::vector<std::pair<float, float>> pts;
};
const StrokeGlyph* stroke_glyph(char c);
