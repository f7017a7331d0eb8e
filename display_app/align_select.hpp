// The text-alignment chooser: a small button showing the alignment and a
// popup of the nine alignments.
#pragma once
#include <string>
#include <vector>

#include <QPoint>
#include <QRect>

#include "gfx/dialogs.hpp"
#include "gfx/signal.hpp"

struct AlignEntry {
  const char* picture;
  const char* tooltip;
  short code;
  int number;
};
// The table entry of a code, or null.
const AlignEntry* GetAlignByNumber(int code);
const std::vector<AlignEntry>& align_table();
// XPM text of the picture of an alignment code.
std::vector<std::string> align_xpm(int code);

class TGedAlignPopup : public gfx::PopupPanel {
 public:
  TGedAlignPopup(QWidget* parent, gfx::MessageTarget* main, short code);
  ~TGedAlignPopup() override;
  bool processMessage(long msg, long parm1, long parm2) override;
  std::vector<gfx::PictureButton*> buttons;
  short fCurrentStyle;

 private:
  gfx::MessageTarget* main_;
};

class TGedAlignSelect : public QPushButton, public gfx::MessageTarget, public gfx::MessageSender {
 public:
  TGedAlignSelect(QWidget* parent, short code, int id, gfx::MessageTarget* receiver = nullptr);
  ~TGedAlignSelect() override;
  void SetAlignStyle(short code);
  short GetAlignStyle() const { return fAlignStyle; }
  void AlignSelected(short code = 0) { alignSelected(code ? code : fAlignStyle); }
  bool processMessage(long msg, long parm1, long parm2) override;
  QSize GetDefaultSize() const { return QSize(38, 21); }
  std::string SavePrimitive(const std::string& name, const std::string& parent) const;
  TGedAlignPopup* popup() const { return popup_; }
  bool hasPicture() const { return fPicture != nullptr; }
  gfx::Signal<short> alignSelected;  // AlignSelected(Style_t)

  // What the button draws over its base: enabled, the outline of the inner
  // square (one pixel further right and down while pressed) and the
  // picture's corner; disabled, a sunken rectangle 42 pixels wide.
  struct Look {
    bool sunken = false;
    QRect rect;
    QPoint picture;
  };
  Look DoRedraw() const;
  static constexpr int kBorder = 2;

 protected:
  void paintEvent(QPaintEvent* e) override;

 private:
  short fAlignStyle = 0;
  const QPixmap* fPicture = nullptr;
  std::string pictureName_;
  TGedAlignPopup* popup_;
};
