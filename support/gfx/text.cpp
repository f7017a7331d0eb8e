#include "gfx/text.hpp"

#include <QFontMetricsF>
#include <cmath>
#include <map>
#include <mutex>
#include <vector>

namespace gfx {

char16_t greekLetter(const std::string& n) {
  static const std::map<std::string, char16_t> g = {
      {"alpha", u'α'},   {"beta", u'β'},    {"gamma", u'γ'},  {"delta", u'δ'},
      {"epsilon", u'ε'}, {"zeta", u'ζ'},    {"eta", u'η'},    {"theta", u'θ'},
      {"iota", u'ι'},    {"kappa", u'κ'},   {"lambda", u'λ'}, {"mu", u'μ'},
      {"nu", u'ν'},      {"xi", u'ξ'},      {"omicron", u'ο'}, {"pi", u'π'},
      {"rho", u'ρ'},     {"sigma", u'σ'},   {"tau", u'τ'},    {"upsilon", u'υ'},
      {"phi", u'φ'},     {"chi", u'χ'},     {"psi", u'ψ'},    {"omega", u'ω'},
      {"Alpha", u'Α'},   {"Beta", u'Β'},    {"Gamma", u'Γ'},  {"Delta", u'Δ'},
      {"Epsilon", u'Ε'}, {"Zeta", u'Ζ'},    {"Eta", u'Η'},    {"Theta", u'Θ'},
      {"Iota", u'Ι'},    {"Kappa", u'Κ'},   {"Lambda", u'Λ'}, {"Mu", u'Μ'},
      {"Nu", u'Ν'},      {"Xi", u'Ξ'},      {"Omicron", u'Ο'}, {"Pi", u'Π'},
      {"Rho", u'Ρ'},     {"Sigma", u'Σ'},   {"Tau", u'Τ'},    {"Upsilon", u'Υ'},
      {"Phi", u'Φ'},     {"Chi", u'Χ'},     {"Psi", u'Ψ'},    {"Omega", u'Ω'},
      {"varphi", u'ϕ'},  {"vartheta", u'ϑ'}, {"varsigma", u'ς'}};
  auto it = g.find(n);
  return it == g.end() ? char16_t(0) : it->second;
}

QChar symbolLetter(QChar c) {
  static const char16_t lower[26] = {u'α', u'β', u'χ', u'δ', u'ε', u'φ', u'γ', u'η', u'ι',
                                     u'ϕ', u'κ', u'λ', u'μ', u'ν', u'ο', u'π', u'θ', u'ρ',
                                     u'σ', u'τ', u'υ', u'ϖ', u'ω', u'ξ', u'ψ', u'ζ'};
  static const char16_t upper[26] = {u'Α', u'Β', u'Χ', u'Δ', u'Ε', u'Φ', u'Γ', u'Η', u'Ι',
                                     u'ϑ', u'Κ', u'Λ', u'Μ', u'Ν', u'Ο', u'Π', u'Θ', u'Ρ',
                                     u'Σ', u'Τ', u'Υ', u'ς', u'Ω', u'Ξ', u'Ψ', u'Ζ'};
  char16_t u = c.unicode();
  if (u >= 'a' && u <= 'z') return QChar(lower[u - 'a']);
  if (u >= 'A' && u <= 'Z') return QChar(upper[u - 'A']);
  return c;
}

bool Markup::parse(const std::string& text) {
  runs_.clear();
  ok_ = true;
  error_.clear();
  struct State {
    int level;
    bool bold, italic;
  };
  std::vector<State> stack{{0, false, false}};
  QString cur;
  auto flush = [&] {
    if (cur.isEmpty()) return;
    runs_.push_back({cur, stack.back().level, stack.back().bold, stack.back().italic});
    cur.clear();
  };
  const QString s = QString::fromStdString(text);
  auto fail = [&](const std::string& why) {
    ok_ = false;
    error_ = why;
    runs_.assign(1, TextRun{s});
    return false;
  };
  int n = int(s.size());
  for (int i = 0; i < n; ++i) {
    QChar c = s[i];
    if ((c == '^' || c == '_') && i + 1 < n) {
      State st = stack.back();
      st.level += c == '^' ? 1 : -1;
      flush();
      if (s[i + 1] == '{') {
        stack.push_back(st);
        ++i;
      } else {  // one-character form
        runs_.push_back({QString(s[i + 1]), st.level, st.bold, st.italic});
        ++i;
      }
      continue;
    }
    if (c == '#' && i + 1 < n && s[i + 1].isLetter()) {
      int j = i + 1;
      while (j < n && s[j].isLetter()) ++j;
      std::string word = s.mid(i + 1, j - i - 1).toStdString();
      if ((word == "bf" || word == "it") && j < n && s[j] == '{') {
        flush();
        State st = stack.back();
        (word == "bf" ? st.bold : st.italic) = true;
        stack.push_back(st);
        i = j;
        continue;
      }
      if (char16_t g = greekLetter(word)) {
        cur += QChar(g);
        i = j - 1;
        continue;
      }
      cur += c;  // anything else is literal
      continue;
    }
    if (c == '}') {
      if (stack.size() == 1) return fail("unbalanced '}'");
      flush();
      stack.pop_back();
      continue;
    }
    cur += c;
  }
  if (stack.size() != 1) return fail("unbalanced '{'");
  flush();
  return true;
}

QString Markup::plain() const {
  QString r;
  for (auto& run : runs_) r += run.text;
  return r;
}

bool isSymbolFont(int code) {
  int f = code / 10;
  return f == 12 || f == 15;
}

QFont fontFor(int code, double pixelHeight) {
  // Times, Helvetica and Courier are drawn with the Liberation faces, which
  // have their widths, so texts laid out for them keep their lengths; the
  // symbol font takes DejaVu Serif for its Greek letters.
  int f = code / 10;
  QString family = "Liberation Sans";
  bool bold = false, italic = false;
  switch (f) {
    case 1: family = "Liberation Serif"; italic = true; break;
    case 2: family = "Liberation Serif"; bold = true; break;
    case 3: family = "Liberation Serif"; bold = italic = true; break;
    case 4: break;
    case 5: italic = true; break;
    case 6: bold = true; break;
    case 7: bold = italic = true; break;
    case 8: family = "Liberation Mono"; break;
    case 9: family = "Liberation Mono"; italic = true; break;
    case 10: family = "Liberation Mono"; bold = true; break;
    case 11: family = "Liberation Mono"; bold = italic = true; break;
    case 12: family = "DejaVu Serif"; break;
    case 13: family = "Liberation Serif"; break;
    case 15: family = "DejaVu Serif"; italic = true; break;
    default: break;
  }
  QFont font(family);
  font.setPixelSize(std::max(1, int(std::lround(pixelHeight))));
  font.setBold(bold);
  font.setItalic(italic);
  font.setStyleStrategy(QFont::NoAntialias);
  return font;
}

double textPixelHeight(int code, double size, QSize area) {
  int prec = code % 10;
  if (prec == 3) return size;
  return size * std::min(area.width(), area.height());
}

namespace {

struct Piece {
  QString text;
  QFont font;
  double dy;  // baseline shift, pixels (negative is up)
  double width;
};

std::vector<Piece> measure(const Markup& m, int code, double h, double& ascent, double& descent) {
  std::vector<Piece> out;
  ascent = descent = 0;
  bool sym = isSymbolFont(code);
  for (auto& r : m.runs()) {
    double scale = std::pow(0.7, std::abs(r.level));
    QFont f = fontFor(code, h * scale);
    if (r.bold) f.setBold(true);
    if (r.italic) f.setItalic(true);
    QString t = r.text;
    if (sym)
      for (auto& ch : t) ch = symbolLetter(ch);
    QFontMetricsF fm(f);
    double dy = -r.level * 0.45 * h;
    out.push_back({t, f, dy, fm.horizontalAdvance(t)});
    ascent = std::max(ascent, fm.ascent() - dy);
    descent = std::max(descent, fm.descent() + dy);
  }
  if (out.empty()) {
    QFontMetricsF fm(fontFor(code, h));
    ascent = fm.ascent();
    descent = fm.descent();
  }
  return out;
}

// The pieces of the texts laid out last, with the font code, the height and
// the runs they were measured for: a picture lays out the same texts again
// and again (the event header every event). The latest last; the library
// keeps its fonts for the program's life, so the figures stay the same.
struct Measured {
  int code;
  double h;
  std::vector<TextRun> runs;
  std::vector<Piece> pieces;
  double ascent, descent;
};
constexpr std::size_t kMeasuredKept = 64;

bool sameRuns(const std::vector<TextRun>& a, const std::vector<TextRun>& b) {
  if (a.size() != b.size()) return false;
  for (std::size_t k = 0; k < a.size(); ++k)
    if (a[k].level != b[k].level || a[k].bold != b[k].bold || a[k].italic != b[k].italic || a[k].text != b[k].text)
      return false;
  return true;
}

std::vector<Piece> pieces(const Markup& m, int code, double h, double& ascent, double& descent) {
  // Never destroyed: fonts outlive the application object otherwise.
  static std::mutex* guard = new std::mutex;
  static std::vector<Measured>* kept = new std::vector<Measured>;
  std::lock_guard<std::mutex> lock(*guard);
  for (auto it = kept->rbegin(); it != kept->rend(); ++it)
    if (it->code == code && it->h == h && sameRuns(it->runs, m.runs())) {
      ascent = it->ascent;
      descent = it->descent;
      return it->pieces;
    }
  std::vector<Piece> out = measure(m, code, h, ascent, descent);
  if (kept->size() >= kMeasuredKept) kept->erase(kept->begin());
  kept->push_back({code, h, m.runs(), out, ascent, descent});
  return out;
}

}  // namespace

TextLayout layoutText(const Markup& m, int code, double h, QPointF a, int align) {
  double asc, desc;
  auto ps = pieces(m, code, h, asc, desc);
  double w = 0;
  for (auto& p : ps) w += p.width;
  int ha = align / 10, va = align % 10;
  if (ha < 1 || ha > 3) ha = 1;
  if (va < 1 || va > 3) va = 1;
  double left = ha == 1 ? a.x() : ha == 2 ? a.x() - w / 2 : a.x() - w;
  double total = asc + desc;
  double top = va == 1 ? a.y() - total : va == 2 ? a.y() - total / 2 : a.y();
  return {QRectF(left, top, w, total), top + asc};
}

void drawText(QPainter& p, const Markup& m, int code, double h, QPointF a, int align,
              double angle, const QColor& color) {
  double asc, desc;
  auto ps = pieces(m, code, h, asc, desc);
  TextLayout L = layoutText(m, code, h, a, align);
  p.save();
  p.setPen(color);
  if (angle != 0) {
    p.translate(a);
    p.rotate(-angle);
    p.translate(-a);
  }
  double x = L.box.left();
  for (auto& pc : ps) {
    p.setFont(pc.font);
    p.drawText(QPointF(x, L.baseline + pc.dy), pc.text);
    x += pc.width;
  }
  p.restore();
}

}  // namespace gfx
