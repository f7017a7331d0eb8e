#include "display_app/kvq_dialog.hpp"

#include <QHBoxLayout>
#include <QTimer>
#include <QVBoxLayout>
#include <cstdio>
#include <cstdlib>
#include <fstream>

#include "gfx/app.hpp"
#include "display_app/align_select.hpp"
#include "display_app/app_trace.hpp"
#include "display_app/completion.hpp"
#include "gfx/color.hpp"
#include "gfx/window.hpp"

namespace {
bool starts(const std::string& s, const char* p) { return s.rfind(p, 0) == 0; }
std::vector<std::string> split(const std::string& s, char c) {
  std::vector<std::string> v;
  std::size_t a = 0;
  for (;;) {
    std::size_t b = s.find(c, a);
    v.push_back(s.substr(a, b == std::string::npos ? std::string::npos : b - a));
    if (b == std::string::npos) break;
    a = b + 1;
  }
  return v;
}
QFont courier() {
  QFont f("DejaVu Sans Mono");
  f.setBold(true);
  f.setPixelSize(12);
  return f;
}
}  // namespace

unsigned TGKvqValuesAndText::GetColorPixelByInd(int index) { return gfx::pixelOf(index); }

void TGKvqValuesAndText::place(int llx, int lly, int width, int h, bool shift180, int W, int H, int& x, int& y) {
  x = llx - width;
  if (shift180) x += 180;
  y = lly - h - 30;
  if (x < 0)
    x = 10;
  else if (x + width > W)
    x = W - width - 5;
  if (y + h / 2 < 0)
    y = h / 2 + 5;
  else if (y + h / 2 > H)
    y = H - h / 2 - 5;
}

TGKvqValuesAndText::TGKvqValuesAndText(const std::string& prompt, std::string* text, int* ok, int win_width,
                                       gfx::Canvas* win, const std::string& history,
                                       const std::vector<std::string>* complist,
                                       const std::vector<std::string>* rowlabs, void** val_pointers, int* /*flags*/,
                                       const std::string& /*flagslabel*/, const std::string& helptext,
                                       DialogClient* calling_class, const std::string& /*cname*/, int id)
    : fCallingCanvas(win), fText(text), fReturn(ok), fValPointers(val_pointers), fWidgetId(id), fPrompt(prompt),
      fHelpText(helptext), fWindowWidth(win_width), fClient(calling_class) {
  bool modal = ok && *ok == -2;
  if (ok) *ok = -1;  // open; the accept command sets 0
  width_ = std::abs(win_width);
  if (calling_class && win_width > 0) {
    if (calling_class->closeDown) closeDownSig.connect(calling_class->closeDown);
    if (calling_class->crButtonPressed) crButtonSig.connect(calling_class->crButtonPressed);
  }
  gfx::App::instance();
  win_ = new gfx::DialogWindow(win && win->window() ? static_cast<QWidget*>(win->window()) : nullptr);
  win_->setWindowTitle(QString::fromStdString(prompt));
  std::weak_ptr<int> alive = alive_;
  win_->onClose = [this, alive] {
    if (!alive.expired()) CloseDown(-2);
  };
  QHBoxLayout* line = nullptr;
  QWidget* lineW = nullptr;
  if (rowlabs) {
    int r = 0;
    for (std::size_t k = 0; k < rowlabs->size(); ++k) {
      if (r > 499) {
        say("Too many entries: %d", r);
        break;
      }
      const std::string& d = (*rowlabs)[k];
      char sep = d.size() > 11 ? d[11] : '+';
      if (sep == '_' || !line) {
        lineW = new QWidget(win_);
        line = new QHBoxLayout(lineW);
        line->setContentsMargins(0, 0, 0, 0);
        line->setSpacing(2);
        win_->layout()->addWidget(lineW);
      }
      buildRow(d, r, lineW, line);
    }
  }
  // The text entry with its history list.
  if (text) {
    auto* tl = new QHBoxLayout;
    tl->addWidget(new gfx::Label(prompt, win_));
    if (!history.empty()) tl->addWidget(new gfx::TextButton("Clear history", 104000, this, win_));
    win_->layout()->addLayout(tl);
    fTE = new gfx::TextEntry(*text, 256, 301000, this, win_);
    win_->layout()->addWidget(fTE);
    fHistory = history;
    if (complist) fCompList = *complist;
    if (!history.empty()) {
      std::ifstream in(history);
      if (!in) {
        say("Warning: File with selections not found: %s", history.c_str());
      } else {
        for (std::string l; std::getline(in, l);) {
          std::size_t b = l.find_first_not_of(" \t");
          l = b == std::string::npos ? "" : l.substr(b);
          if (fHistoryList.empty() && fTE->textStd().empty()) {
            fTE->setTextStd(l, false);
            *text = l;
          }
          fHistoryList.push_back(l);
        }
      }
    }
  }
  // The button line: Cancel and, with a help text, Help.
  auto* bl = new QHBoxLayout;
  auto* cancel = new gfx::TextButton("Cancel", 102000, this, win_);
  cancel->setToolTip("Close dialog, dont save parameters");
  fCancel = cancel;
  bl->addWidget(cancel);
  if (!helptext.empty()) bl->addWidget(new gfx::TextButton("Help", 103000, this, win_));
  win_->layout()->addLayout(bl);
  win_->setBackground("firebrick");
  win_->resize(width_, win_->defaultHeight());
  // Placement against the caller's window.
  int llx = 0, lly = 0;
  if (win) {
    const gfx::Geometry& g = win->geometry();
    llx = g.x, lly = g.y + g.h;
  }
  QSize scr = gfx::App::instance().screenSize();
  int x = 0, y = 0;
  place(llx, lly, width_, heightPx(), win && win->testBit(23), scr.width(), scr.height(), x, y);
  win_->move(x, y);
  win_->show();
  gLastDialog = this;
  if (!calling_class || modal) gfx::App::instance().waitUntil([alive] { return alive.expired(); });
}

TGKvqValuesAndText::~TGKvqValuesAndText() {
  alive_.reset();
  if (gLastDialog == this) gLastDialog = nullptr;
  if (win_) {
    win_->hide();
    win_->deleteLater();
  }
}

int TGKvqValuesAndText::heightPx() const { return win_ ? win_->defaultHeight() : 0; }

void TGKvqValuesAndText::buildRow(const std::string& d, int& r, QWidget* lineW, QHBoxLayout* line) {
  fLabels.push_back(d);
  std::string rest = d.size() > 12 ? d.substr(12) : "";
  std::string label = rest;
  std::optional<double> lo, hi;
  std::vector<std::string> parts = split(rest, ';');
  bool button = starts(d, "CommandButt") || starts(d, "Exec_Button");
  if (!button && parts.size() > 1) {
    label = parts[0];
    if (!starts(d, "ComboSelect")) {
      if (!parts[1].empty()) lo = std::atof(parts[1].c_str());
      if (parts.size() > 2 && !parts[2].empty()) hi = std::atof(parts[2].c_str());
    }
  }
  void* var = fValPointers ? fValPointers[r] : nullptr;
  auto addLabel = [&](bool wheat) {
    auto* l = new gfx::Label(label, lineW);
    l->setFont(courier());
    l->setBackground(wheat ? "wheat" : "grey90");
    line->addWidget(l);
    return l;
  };
  QWidget* w = nullptr;
  if (starts(d, "Comment")) {
    w = addLabel(true);
    line->setAlignment(w, Qt::AlignHCenter);
  } else if (button) {
    bool exec = starts(d, "Exec_Button");
    auto* b = new gfx::TextButton(rest, (exec ? 8000 : 7000) + r, this, lineW);
    b->setFont(courier());
    b->setColors("blue", "LightSteelBlue1");
    if (!exec && var && fClient && fClient->resolve) {
      auto act = fClient->resolve(*static_cast<std::string*>(var));
      if (act) b->clickedSig.connect(act);
    }
    line->addWidget(b);
    w = b;
  } else {
    if (!label.empty()) addLabel(false);
    if (starts(d, "CheckButton")) {
      auto* c = new gfx::CheckBox(1000 + r, this, lineW);
      c->setState(var && *static_cast<int*>(var) != 0);
      w = c;
    } else if (starts(d, "RadioButton")) {
      auto* c = new gfx::RadioButton(1000 + r, this, lineW);
      c->setState(var && *static_cast<int*>(var) != 0);
      w = c;
    } else if (starts(d, "ColorSelect")) {
      w = new gfx::ColorSelector(GetColorPixelByInd(var ? *static_cast<short*>(var) : 1), 15000 + r, this, lineW);
    } else if (starts(d, "AlignSelect")) {
      w = new TGedAlignSelect(lineW, var ? *static_cast<short*>(var) : 11, 12000 + r, this);
    } else if (starts(d, "CfontSelect")) {
      auto* c = new gfx::ComboBox(6000 + r, this, lineW);
      for (int k = 1; k <= 13; ++k) c->addEntry("font " + std::to_string(k), k);
      int v = var ? *static_cast<short*>(var) : 62;
      if (v > 12) v /= 10;
      if (v < 1 || v > 13) v = 6;
      c->select(v);
      w = c;
    } else if (starts(d, "LineSSelect")) {
      auto* c = new gfx::ComboBox(9000 + r, this, lineW);
      for (int k = 1; k <= 10; ++k) c->addEntry("style " + std::to_string(k), k);
      c->select(var ? *static_cast<short*>(var) : 1);
      w = c;
    } else if (starts(d, "ArrowSelect")) {
      static const char* kArrows[10] = {" ----|>", " <|----", " ----->", " <-----", " --->--",
                                        " ---<--", " --|>--", " --<|--", " <--->",  " <|--|>"};
      auto* c = new gfx::ComboBox(10000 + r, this, lineW);
      for (int k = 1; k <= 10; ++k) c->addEntry(kArrows[k - 1], k);
      c->select(var ? *static_cast<int*>(var) : 1);
      w = c;
    } else if (starts(d, "ComboSelect")) {
      auto* c = new gfx::ComboBox(11000 + r, this, lineW);
      int sel = 0;
      std::size_t longest = 1;
      for (std::size_t k = 1; k < parts.size(); ++k) {
        c->addEntry(parts[k], int(k - 1));
        longest = std::max(longest, parts[k].size());
        if (var && sel == 0 && *static_cast<std::string*>(var) == parts[k] && k > 1) sel = int(k - 1);
      }
      c->select(sel);
      c->setFixedWidth(int(12 * longest + 12));
      w = c;
    } else if (starts(d, "PlainIntVal") || starts(d, "PlainShtVal") || starts(d, "Float_Value") ||
               starts(d, "DoubleV")) {
      using F = gfx::NumberEntry::Format;
      F f = F::Real;
      double v = 0;
      bool integer = starts(d, "Plain");
      if (integer) {
        f = F::Integer;
        if (var) v = starts(d, "PlainShtVal") ? *static_cast<short*>(var) : *static_cast<int*>(var);
      } else {
        if (lo && hi) f = (*hi - *lo) <= 2 ? F::TwoDecimals : (*hi - *lo) <= 10 ? F::OneDecimal : F::Real;
        if (var) v = starts(d, "DoubleV") ? *static_cast<double*>(var) : *static_cast<float*>(var);
      }
      w = new gfx::NumberEntry(v, 5, 1000 + r, this, f, lo, hi, lineW);
    } else if (starts(d, "StringValue") || starts(d, "FileRequest")) {
      w = new gfx::TextEntry(var ? *static_cast<std::string*>(var) : "", 100, 201000 + r, this, lineW);
    } else {
      // Kinds this dialog does not offer yet keep their place with a label.
      w = new gfx::Label("(" + d.substr(0, 11) + ")", lineW);
    }
    line->addWidget(w);
  }
  fEntries.push_back(w);
  ++r;
}

void TGKvqValuesAndText::StoreValues() {
  if (!fValPointers) return;
  for (std::size_t i = 0; i < fEntries.size() && i < fLabels.size(); ++i) {
    void* var = fValPointers[i];
    if (!var) continue;
    const std::string& d = fLabels[i];
    QWidget* w = fEntries[i];
    if (auto* c = dynamic_cast<gfx::ColorSelector*>(w)) {
      *static_cast<short*>(var) = short(gfx::indexOfPixel(c->pixel()));
    } else if (auto* al = dynamic_cast<TGedAlignSelect*>(w)) {
      *static_cast<short*>(var) = al->GetAlignStyle();
    } else if (auto* cb = dynamic_cast<gfx::ComboBox*>(w)) {
      int code = cb->widgetId() / 1000;
      if (code == 11) {
        *static_cast<std::string*>(var) = cb->selectedText();
      } else if (code == 6) {
        short& f = *static_cast<short*>(var);
        int p = f % 10;
        if (p > 3) p = 2;
        f = short(10 * cb->selected() + p);
      } else if (code == 9 || code == 10) {
        *static_cast<short*>(var) = short(cb->selected());
      }
    } else if (auto* c2 = dynamic_cast<gfx::CheckBox*>(w)) {
      *static_cast<int*>(var) = c2->isChecked() ? 1 : 0;
    } else if (auto* rb = dynamic_cast<gfx::RadioButton*>(w)) {
      *static_cast<int*>(var) = rb->isChecked() ? 1 : 0;
    } else if (auto* n = dynamic_cast<gfx::NumberEntry*>(w)) {
      if (starts(d, "DoubleV"))
        *static_cast<double*>(var) = n->number();
      else if (starts(d, "Float_Value"))
        *static_cast<float*>(var) = float(n->number());
      else if (starts(d, "PlainIntVal"))
        *static_cast<int*>(var) = int(n->integer());
      else if (starts(d, "PlainShtVal"))
        *static_cast<short*>(var) = short(n->integer());
    } else if (auto* t = dynamic_cast<gfx::TextEntry*>(w)) {
      if (starts(d, "StringValue") || starts(d, "FileRequest")) *static_cast<std::string*>(var) = t->textStd();
    }
  }
}

void TGKvqValuesAndText::ReloadValue(QWidget* w, const std::string& d, int row) {
  void* var = fValPointers ? fValPointers[row] : nullptr;
  if (!var || !w) return;
  if (auto* c = dynamic_cast<gfx::ColorSelector*>(w)) {
    c->setPixel(GetColorPixelByInd(*static_cast<short*>(var)));
  } else if (auto* al = dynamic_cast<TGedAlignSelect*>(w)) {
    al->SetAlignStyle(*static_cast<short*>(var));
  } else if (auto* c2 = dynamic_cast<gfx::CheckBox*>(w)) {
    c2->setState(*static_cast<int*>(var) != 0);
  } else if (auto* rb = dynamic_cast<gfx::RadioButton*>(w)) {
    rb->setState(*static_cast<int*>(var) != 0);
  } else if (auto* n = dynamic_cast<gfx::NumberEntry*>(w)) {
    if (starts(d, "DoubleV")) n->setNumber(*static_cast<double*>(var));
    else if (starts(d, "Float_Value")) n->setNumber(*static_cast<float*>(var));
    else if (starts(d, "PlainIntVal")) n->setNumber(*static_cast<int*>(var));
    else if (starts(d, "PlainShtVal")) n->setNumber(*static_cast<short*>(var));
  } else if (auto* t = dynamic_cast<gfx::TextEntry*>(w)) {
    if (starts(d, "StringValue") || starts(d, "FileRequest")) t->setTextStd(*static_cast<std::string*>(var), false);
  }
}

void TGKvqValuesAndText::ReloadValues() {
  for (std::size_t i = 0; i < fEntries.size() && i < fLabels.size(); ++i) ReloadValue(fEntries[i], fLabels[i], int(i));
}

bool TGKvqValuesAndText::processMessage(long msg, long parm1, long parm2) {
  (void)parm2;
  if (!fEmitClose) return true;
  int code = int(parm1 / 1000), row = int(parm1 % 1000);
  int kind = gfx::msgKind(msg), sub = gfx::msgSub(msg);
  bool commandButton = false;
  if (kind == gfx::kC_COMMAND && sub == gfx::kCM_RADIOBUTTON) {
    for (std::size_t i = 0; i < fEntries.size(); ++i)
      if (auto* rb = dynamic_cast<gfx::RadioButton*>(fEntries[i])) rb->setState(int(i) == row);
  } else if (kind == gfx::kC_COMMAND && sub == gfx::kCM_BUTTON) {
    if (code == 102) {
      CloseDown(-2);
      return true;
    }
    if (code == 103) {
      int lines = 0;
      for (char c : fHelpText) lines += c == '\n';
      if (gfx::App::guiAvailable()) gfx::showHelp(fPrompt, fHelpText, 500, 15 * lines + 25);
      row = -1;
    }
    if (code == 104) {
      if (!fHistory.empty()) std::remove(fHistory.c_str()), fHistoryList.clear();
      row = -1;
    }
    if (code == 101) {
      if (fText && fTE) *fText = fTE->textStd();
      if (!fHistory.empty()) SaveList();
      StoreValues();
      if (fReturn) *fReturn = 0;
      CloseDown(-1);
      return true;
    }
    commandButton = code == 7;
  }
  if (kind == gfx::kC_COMMAND && sub == gfx::kCM_LISTBOX && code == 302) {
    if (parm2 >= 0 && parm2 < long(fHistoryList.size()) && fTE) {
      fTE->setTextStd(fHistoryList[parm2], true);
      if (fText) *fText = fHistoryList[parm2];
    }
  } else if (kind == gfx::kC_TEXTENTRY && sub == gfx::kTE_TAB) {
    if (fTE && !fCompList.empty()) fTE->setTextStd(complete_word(fCompList, fTE->textStd()), true);
  } else if (kind == gfx::kC_TEXTENTRY && code == 301) {
    if (fText && fTE) *fText = fTE->textStd();
  }
  if (commandButton) {
    if (fText && fTE) *fText = fTE->textStd();
    if (!fHistory.empty()) SaveList();
    ReloadValues();
  } else if (fValPointers && row >= 0) {
    StoreValues();
  }
  if (row >= 0) CRButtonPressed(fWidgetId, row, nullptr);
  return true;
}

void TGKvqValuesAndText::CRButtonPressed(int, int row, gfx::Canvas*) { crButtonSig(fWidgetId, row, fCallingCanvas.get()); }

void TGKvqValuesAndText::CloseDown(int code) {
  std::weak_ptr<int> alive = alive_;
  if (fEmitClose) closeDownSig(code);
  if (alive.expired()) return;
  if (win_) {
    win_->hide();
    win_->deleteLater();
    win_ = nullptr;
  }
  alive_.reset();
}

void TGKvqValuesAndText::CloseWindowExt() {
  fEmitClose = false;
  CloseDown(0);
}

void TGKvqValuesAndText::SetCheckButton(int row, int state) {
  if (auto* c = dynamic_cast<gfx::CheckBox*>(widget(row))) c->setState(state != 0);
}

void TGKvqValuesAndText::EnableButton(int row) {
  QWidget* w = widget(row);
  if (!w) return;
  w->setEnabled(true);
  ReloadValue(w, fLabels[row], row);
  if (dynamic_cast<QAbstractButton*>(w)) say("EnableButton %d", row);
}

void TGKvqValuesAndText::DisableButton(int row) {
  if (QWidget* w = widget(row)) w->setEnabled(false);
}

void TGKvqValuesAndText::EnableCancelButton() {
  if (fCancel) fCancel->setEnabled(true);
}

void TGKvqValuesAndText::DisableCancelButton() {
  if (fCancel) fCancel->setEnabled(false);
}

void TGKvqValuesAndText::DoNeedRedraw() {
  if (win_) win_->update();
}

void TGKvqValuesAndText::SaveList() {
  if (!fTE || fHistory.empty()) return;
  std::string cur = fTE->textStd();
  std::ifstream probe(fHistory);
  if (probe) {
    probe.close();
    std::rename(fHistory.c_str(), (fHistory + ".bak").c_str());
  }
  std::ofstream out(fHistory);
  out << cur << "\n";
  bool present = false;
  for (const auto& e : fHistoryList) {
    if (e == cur) {
      present = true;
      continue;
    }
    out << e << "\n";
  }
  if (!present) fHistoryList.push_back(cur);
}

bool GetStringExt(const std::string& prompt, std::string* text, int win_width, gfx::Canvas* win,
                  const std::string& history, const std::vector<std::string>* complist,
                  const std::vector<std::string>* rowlabs, void** val_pointers, int* flags,
                  const std::string& flagslabel, const std::string& helptext, DialogClient* calling_class,
                  const std::string& cname) {
  // With a calling object the dialog outlives this call: its status word
  // must too, and only the accept command writes it.
  static int status;
  status = 0;
  auto* d = new TGKvqValuesAndText(prompt, text, &status, win_width, win, history, complist, rowlabs, val_pointers,
                                   flags, flagslabel, helptext, calling_class, cname, 0);
  bool ok = status == 0;
  if (!calling_class) delete d;
  return ok;
}
