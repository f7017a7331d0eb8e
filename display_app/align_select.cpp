#include "display_app/align_select.hpp"

#include <QGridLayout>
#include <QPainter>
#include <qdrawutil.h>

const std::vector<AlignEntry>& align_table() {
  static const std::vector<AlignEntry> t = {
      {"align13", "13 Top, Left", 13, 0},      {"align23", "23 Top, Middle", 23, 1},
      {"align33", "33 Top, Right", 33, 2},     {"align12", "12 Middle, Left", 12, 3},
      {"align22", "22 Middle, Middle", 22, 4}, {"align32", "32 Middle, Right", 32, 5},
      {"align11", "11 Bottom, Left", 11, 6},   {"align21", "21 Bottom, Middle", 21, 7},
      {"align31", "31 Bottom, Right", 31, 8},  {nullptr, nullptr, 0, 9},
  };
  return t;
}

const AlignEntry* GetAlignByNumber(int code) {
  for (const auto& e : align_table())
    if (e.code != 0 && e.code == code) return &e;
  return nullptr;
}

// 20 x 20, ' ' black, '%' the background; a 6 x 6 dot whose first and last
// rows lack their two outer pixels.
std::vector<std::string> align_xpm(int code) {
  int h = code / 10, v = code % 10;
  int c0 = h == 1 ? 1 : h == 2 ? 7 : 13;
  int r0 = v == 3 ? 1 : v == 2 ? 7 : 13, r1 = r0 + 5;
  if (code == 13) r0 = 2, r1 = 6;
  if (code == 12) r0 = 6, r1 = 11;
  std::vector<std::string> x = {"20 20 2 1", "  c #000000", "% c #FDFDFE"};
  for (int r = 0; r < 20; ++r) {
    std::string row(20, '%');
    if (r >= r0 && r <= r1) {
      bool edge = r == r0 || r == r1;
      for (int c = c0 + (edge ? 1 : 0); c <= c0 + 5 - (edge ? 1 : 0); ++c) row[c] = ' ';
    }
    x.push_back(row);
  }
  return x;
}

TGedAlignPopup::TGedAlignPopup(QWidget* parent, gfx::MessageTarget* main, short code)
    : gfx::PopupPanel(parent), fCurrentStyle(code), main_(main) {
  auto* g = new QGridLayout(this);
  g->setSpacing(1);
  g->setContentsMargins(1, 1, 1, 1);
  for (const auto& e : align_table()) {
    if (!e.code) break;
    const QPixmap* pic = gfx::PicturePool::instance().get(e.picture, align_xpm(e.code));
    auto* b = new gfx::PictureButton(pic, e.code, this, this);
    b->setToolTip(e.tooltip);
    g->addWidget(b, e.number / 3, e.number % 3);
    buttons.push_back(b);
  }
  resize(76, 76);
}

TGedAlignPopup::~TGedAlignPopup() {
  for (const auto& e : align_table())
    if (e.code) gfx::PicturePool::instance().release(e.picture);
}

bool TGedAlignPopup::processMessage(long msg, long parm1, long) {
  if (gfx::msgKind(msg) == gfx::kC_COMMAND && gfx::msgSub(msg) == gfx::kCM_BUTTON) {
    if (main_) main_->processMessage(gfx::makeMsg(gfx::kC_ALIGNSEL, gfx::kALI_SELCHANGED), 0, parm1);
    done();
  }
  return true;
}

TGedAlignSelect::TGedAlignSelect(QWidget* parent, short code, int id, gfx::MessageTarget* receiver)
    : QPushButton(parent), gfx::MessageSender(id, receiver) {
  setFixedSize(GetDefaultSize());
  popup_ = new TGedAlignPopup(nullptr, this, code);
  connect(this, &QPushButton::clicked, this, [this] { popup_->popupAt(mapToGlobal(QPoint(0, height()))); });
  SetAlignStyle(code);
}

TGedAlignSelect::~TGedAlignSelect() {
  if (fPicture) gfx::PicturePool::instance().release(pictureName_);
  delete popup_;
}

void TGedAlignSelect::SetAlignStyle(short code) {
  fAlignStyle = code;
  if (fPicture) gfx::PicturePool::instance().release(pictureName_), fPicture = nullptr;
  if (const AlignEntry* e = GetAlignByNumber(code)) {
    pictureName_ = e->picture;
    fPicture = gfx::PicturePool::instance().get(e->picture, align_xpm(code));
    setIcon(QIcon(*fPicture));
    setToolTip(e->tooltip);
  } else {
    setIcon(QIcon());
  }
  update();
  AlignSelected(code);
}

TGedAlignSelect::Look TGedAlignSelect::DoRedraw() const {
  Look l;
  const int b = kBorder, h = height();
  if (!isEnabled()) {
    l.sunken = true;
    l.rect = QRect(b + 2, b + 2, 42, h - 2 * b - 4);
    return l;
  }
  const int shift = isDown() ? 1 : 0;
  const int side = h - 2 * b - 4;
  l.rect = QRect(b + 2 + shift, b + 2 + shift, side - 1, side - 1);
  l.picture = l.rect.topLeft() + QPoint(1, 1);
  return l;
}

void TGedAlignSelect::paintEvent(QPaintEvent* e) {
  QPushButton::paintEvent(e);
  const Look l = DoRedraw();
  QPainter p(this);
  if (l.sunken) {
    qDrawShadeRect(&p, l.rect, palette(), true);
    return;
  }
  p.setPen(palette().color(QPalette::Dark));
  p.drawRect(l.rect);
  if (fPicture) p.drawPixmap(l.picture, *fPicture);
}

bool TGedAlignSelect::processMessage(long msg, long, long parm2) {
  if (gfx::msgKind(msg) == gfx::kC_ALIGNSEL && gfx::msgSub(msg) == gfx::kALI_SELCHANGED) {
    SetAlignStyle(short(parm2));
    send(gfx::kC_ALIGNSEL, gfx::kALI_SELCHANGED, parm2);
  }
  return true;
}

std::string TGedAlignSelect::SavePrimitive(const std::string& name, const std::string& parent) const {
  return "   TGedAlignSelect *" + name + " = new TGedAlignSelect(" + parent + "," + std::to_string(fAlignStyle) + "," +
         std::to_string(widgetId()) + ");\n";
}
