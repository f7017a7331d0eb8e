// The generic value dialog: one row of widgets per row description, bound to
// the caller's variables; every change is stored at once and reported.
#pragma once
#include <QPointer>
#include <memory>
#include <string>
#include <vector>

#include "gfx/canvas.hpp"
#include "gfx/dialogs.hpp"
#include "gfx/signal.hpp"

// The object a dialog reports to: its two slots and its methods by name.
struct DialogClient {
  std::function<void(int)> closeDown;
  std::function<void(int, int, gfx::Canvas*)> crButtonPressed;
  // The action of a method text such as "next()"; empty when unknown.
  std::function<std::function<void()>(const std::string&)> resolve;
};

class TGKvqValuesAndText;
// Builds a dialog with its own status word; true when it was accepted. Without
// a calling object it returns only once the dialog is closed.
bool GetStringExt(const std::string& prompt, std::string* text, int win_width, gfx::Canvas* win = nullptr,
                  const std::string& history = "", const std::vector<std::string>* complist = nullptr,
                  const std::vector<std::string>* rowlabs = nullptr, void** val_pointers = nullptr,
                  int* flags = nullptr, const std::string& flagslabel = "", const std::string& helptext = "",
                  DialogClient* calling_class = nullptr, const std::string& cname = "");
// The dialog being built, for callers that must reach a modal one (tests).
inline TGKvqValuesAndText* gLastDialog = nullptr;

class TGKvqValuesAndText : public gfx::MessageTarget {
 public:
  TGKvqValuesAndText(const std::string& prompt, std::string* text, int* ok, int win_width, gfx::Canvas* win = nullptr,
                     const std::string& history = "", const std::vector<std::string>* complist = nullptr,
                     const std::vector<std::string>* rowlabs = nullptr, void** val_pointers = nullptr,
                     int* flags = nullptr, const std::string& flagslabel = "", const std::string& helptext = "",
                     DialogClient* calling_class = nullptr, const std::string& cname = "", int id = 0);
  ~TGKvqValuesAndText() override;

  bool processMessage(long msg, long parm1, long parm2) override;
  void StoreValues();
  void ReloadValues();
  void ReloadValue(QWidget* w, const std::string& label, int row);
  void CloseWindow() { CloseDown(-2); }
  void CloseDown(int code);
  void CloseWindowExt();
  void CRButtonPressed(int, int row, gfx::Canvas*);
  void SetCheckButton(int row, int state);
  void EnableButton(int row);
  void DisableButton(int row);
  static unsigned GetColorPixelByInd(int index);
  // The Cancel button enabled or disabled; the dialog redrawn.
  void EnableCancelButton();
  void DisableCancelButton();
  QWidget* cancelButton() const { return fCancel.data(); }
  void DoNeedRedraw();

  gfx::DialogWindow* window() const { return win_.data(); }
  bool open() const { return !win_.isNull(); }
  int rows() const { return int(fEntries.size()); }
  QWidget* widget(int row) const { return row >= 0 && row < rows() ? fEntries[row] : nullptr; }
  const std::vector<std::string>& labels() const { return fLabels; }
  int widthPx() const { return width_; }
  int heightPx() const;
  // Placement against the caller's window with the screen size.
  static void place(int llx, int lly, int width, int height, bool shift180, int screenW, int screenH, int& x,
                    int& y);

  void SaveList();
  gfx::TextEntry* textEntry() const { return fTE; }
  const std::vector<std::string>& history() const { return fHistoryList; }

  gfx::Signal<int> closeDownSig;                       // CloseDown(Int_t)
  gfx::Signal<int, int, gfx::Canvas*> crButtonSig;     // CRButtonPressed(Int_t, Int_t, TObject*)

 private:
  void buildRow(const std::string& d, int& r, QWidget* rowFrame, class QHBoxLayout* line);
  QPointer<gfx::DialogWindow> win_;  // null once the window is gone
  gfx::CanvasRef fCallingCanvas;
  std::string* fText = nullptr;
  int* fReturn = nullptr;
  std::vector<std::string> fLabels;
  void** fValPointers = nullptr;
  std::vector<QWidget*> fEntries;
  int fWidgetId = 0;
  std::string fPrompt, fHelpText;
  int fWindowWidth = 0;
  int width_ = 0;
  bool fEmitClose = true;
  DialogClient* fClient = nullptr;
  gfx::TextEntry* fTE = nullptr;
  QPointer<QWidget> fCancel;
  std::string fHistory;
  std::vector<std::string> fHistoryList;
  std::vector<std::string> fCompList;
  std::shared_ptr<int> alive_ = std::make_shared<int>(0);
};
