// Text: font codes, sizes, alignment and the markup subset (#greek, ^{},
// _{}, #bf{}, #it{}); unbalanced markup is drawn literally.
#pragma once
#include <QFont>
#include <QPainter>
#include <QRectF>
#include <QString>
#include <string>
#include <vector>

namespace gfx {

struct TextRun {
  QString text;
  int level = 0;  // +1 superscript, -1 subscript (nested adds up)
  bool bold = false, italic = false;
};

class Markup {
 public:
  Markup() = default;
  explicit Markup(const std::string& text) { parse(text); }
  // False (and the whole text as one literal run) on unbalanced braces.
  bool parse(const std::string& text);
  bool ok() const { return ok_; }
  const std::string& error() const { return error_; }
  const std::vector<TextRun>& runs() const { return runs_; }
  QString plain() const;  // the runs' characters joined

 private:
  std::vector<TextRun> runs_;
  bool ok_ = true;
  std::string error_;
};

// Greek letter for a markup name ("alpha", "Gamma"), 0 when unknown.
char16_t greekLetter(const std::string& name);
// The symbol font's Greek for a Latin letter (m -> mu, p -> pi ...).
QChar symbolLetter(QChar c);

// Font of a code 10 * font + precision at a pixel height.
QFont fontFor(int code, double pixelHeight);
bool isSymbolFont(int code);
// Pixel height of a text size: precision < 3 relative to the smaller side.
double textPixelHeight(int code, double size, QSize area);

// Layout of markup text at an anchor with alignment 10 * h + v.
struct TextLayout {
  QRectF box;  // unrotated, in pixels
  double baseline = 0;
};
TextLayout layoutText(const Markup& m, int fontCode, double pixelHeight, QPointF anchor, int align);
void drawText(QPainter& p, const Markup& m, int fontCode, double pixelHeight, QPointF anchor,
              int align, double angleDeg, const QColor& color);

}  // namespace gfx
