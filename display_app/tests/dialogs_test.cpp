// The generic value dialog (rows, storing, radio group, cancel, placement)
// and the actions and display-options dialogs of the command object.
#include <QImage>
#include <gtest/gtest.h>

#include <QApplication>
#include <QPointer>
#include <QTest>
#include <QTimer>

#include "bridges/tests/bridges_fixture.hpp"
#include "bridges/window_state.hpp"
#include "display/display.hpp"
#include "display/qh_blocks.hpp"
#include "display_app/align_select.hpp"
#include "display_app/completion.hpp"
#include "display_app/kvq_dialog.hpp"
#include "display_app/tavo_cmds.hpp"
#include "display_app/tests/shell_fixture.hpp"
#include "kuip/cmdargs.hpp"
#include "testing/scratch.hpp"

#include <fstream>

namespace {

struct Client {
  std::vector<int> closes;
  std::vector<std::pair<int, int>> presses;
  std::vector<std::string> calls;
  DialogClient c;
  Client() {
    c.closeDown = [this](int code) { closes.push_back(code); };
    c.crButtonPressed = [this](int id, int row, gfx::Canvas*) { presses.push_back({id, row}); };
    c.resolve = [this](const std::string& t) -> std::function<void()> { return [this, t] { calls.push_back(t); }; };
  }
};

using shelltest::command_text;
using shelltest::fresh;

// The command object's dialogs of an earlier test go: each test opens its own.
void no_dialogs() {
  delete gRC->fDialog;
  delete gRC->fDialogCmd;
  gRC->fDialog = nullptr;
  gRC->fDialogCmd = nullptr;
}

}  // namespace

TEST(ValueDialog, RowsStoreEveryValueOnEachChange) {
  fresh();
  int check = 0, radio1 = 1, radio2 = 0, n = 7;
  float f = 0.5f;
  std::string choice = "OUTER", next = "next()";
  std::vector<std::string> rows = {"CheckButton_Box", "RadioButton_One", "RadioButton+Two", "PlainIntVal+N;0;10",
                                   "Float_Value_F;0;5", "ComboSelect+Scope;ALL;OUTER", "CommandButt+ Next ",
                                   "CommentOnly_A comment"};
  void* vals[8] = {&check, &radio1, &radio2, &n, &f, &choice, &next, nullptr};
  Client cl;
  TGKvqValuesAndText d("Test", nullptr, nullptr, 400, gCanvasCmd.get(), "", nullptr, &rows, vals, nullptr, "",
                       "help\n", &cl.c, "T", 3);
  ASSERT_EQ(d.rows(), 8);
  EXPECT_EQ(dynamic_cast<gfx::ComboBox*>(d.widget(5))->selectedText(), "OUTER");
  EXPECT_EQ(dynamic_cast<gfx::NumberEntry*>(d.widget(4))->format(), gfx::NumberEntry::Format::OneDecimal);
  EXPECT_EQ(dynamic_cast<gfx::CheckBox*>(d.widget(0))->widgetId(), 1000);
  EXPECT_EQ(dynamic_cast<gfx::TextButton*>(d.widget(6))->widgetId(), 7006);
  // Changing the number stores all rows, then reports the row.
  n = 99;  // not shown: the entry still holds 7
  dynamic_cast<gfx::CheckBox*>(d.widget(0))->click();
  EXPECT_EQ(check, 1);
  EXPECT_EQ(n, 7);
  ASSERT_EQ(cl.presses.size(), 1u);
  EXPECT_EQ(cl.presses[0], std::make_pair(3, 0));
  // Radio buttons form one group.
  dynamic_cast<gfx::RadioButton*>(d.widget(2))->click();
  EXPECT_EQ(radio1, 0);
  EXPECT_EQ(radio2, 1);
  dynamic_cast<gfx::ComboBox*>(d.widget(5))->choose(0);
  EXPECT_EQ(choice, "ALL");
  dynamic_cast<gfx::NumberEntry*>(d.widget(3))->enter("12");
  EXPECT_EQ(n, 10);
  // A command button calls its method and reloads the widgets.
  f = 2.5f;
  dynamic_cast<gfx::TextButton*>(d.widget(6))->click();
  EXPECT_EQ(cl.calls, std::vector<std::string>{"next()"});
  EXPECT_DOUBLE_EQ(dynamic_cast<gfx::NumberEntry*>(d.widget(4))->number(), 2.5);
  // Cancel: CloseDown(-2) and no report.
  std::size_t before = cl.presses.size();
  d.ProcessMessage(gfx::makeMsg(gfx::kC_COMMAND, gfx::kCM_BUTTON), 102000, 0);
  EXPECT_EQ(cl.closes, std::vector<int>{-2});
  EXPECT_EQ(cl.presses.size(), before);
  EXPECT_FALSE(d.open());
  d.ProcessMessage(gfx::makeMsg(gfx::kC_COMMAND, gfx::kCM_CHECKBUTTON), 1000, 0);
  EXPECT_EQ(cl.presses.size(), before + 1);  // still handled until the owner closes it
}

TEST(ValueDialog, NegativeWidthConnectsNothing) {
  fresh();
  int check = 0;
  std::vector<std::string> rows = {"CheckButton_Box"};
  void* vals[1] = {&check};
  Client cl;
  TGKvqValuesAndText d("Test", nullptr, nullptr, -400, nullptr, "", nullptr, &rows, vals, nullptr, "", "", &cl.c,
                       "T", 0);
  EXPECT_EQ(d.widthPx(), 400);
  dynamic_cast<gfx::CheckBox*>(d.widget(0))->click();
  EXPECT_TRUE(cl.presses.empty());
  EXPECT_EQ(check, 1);
  d.CloseWindowExt();
  EXPECT_TRUE(cl.closes.empty());
}

TEST(ValueDialog, CancelButtonCanBeDisabledAndEnabled) {
  fresh();
  int check = 0;
  std::vector<std::string> rows = {"CheckButton_Box"};
  void* vals[1] = {&check};
  Client cl;
  TGKvqValuesAndText d("Test", nullptr, nullptr, 400, nullptr, "", nullptr, &rows, vals, nullptr, "", "", &cl.c,
                       "T", 0);
  ASSERT_NE(d.cancelButton(), nullptr);
  EXPECT_TRUE(d.cancelButton()->isEnabled());
  d.DisableCancelButton();
  EXPECT_FALSE(d.cancelButton()->isEnabled());
  d.EnableCancelButton();
  d.DoNeedRedraw();
  EXPECT_TRUE(d.cancelButton()->isEnabled());
  d.CloseWindowExt();
}

TEST(ValueDialog, PlacementKeepsTheDialogOnScreen) {
  struct Case {
    int llx, lly, w, h;
    bool shift;
  } cases[] = {
      {1408, 110, 400, 300, false}, {100, 500, 400, 300, false}, {1800, 600, 400, 300, false},
      {1500, 1500, 400, 300, true}, {300, 2000, 400, 300, false},
  };
  for (const auto& c : cases) {
    int x, y;
    TGKvqValuesAndText::place(c.llx, c.lly, c.w, c.h, c.shift, 1600, 1200, x, y);
    int ex = c.llx - c.w + (c.shift ? 180 : 0), ey = c.lly - c.h - 30;
    if (ex < 0) ex = 10;
    else if (ex + c.w > 1600) ex = 1600 - c.w - 5;
    if (ey + c.h / 2 < 0) ey = c.h / 2 + 5;
    else if (ey + c.h / 2 > 1200) ey = 1200 - c.h / 2 - 5;
    EXPECT_EQ(x, ex);
    EXPECT_EQ(y, ey);
    EXPECT_GE(x, 0);
    EXPECT_LE(x + c.w, 1600);
  }
  int x, y;
  TGKvqValuesAndText::place(100, 50, 400, 300, false, 1600, 1200, x, y);
  EXPECT_EQ(x, 10);
  EXPECT_EQ(y, 155);
}

TEST(CommandDialogs, PlacementAndTheActionsSlot) {
  fresh();
  no_dialogs();
  gScreenWidth = 1600;
  gRC->Actions();
  ASSERT_TRUE(gRC->fDialogCmd && gRC->fDialogCmd->window());
  EXPECT_EQ(gRC->fDialogCmd->window()->x(), 1416);
  EXPECT_EQ(gRC->fDialogCmd->window()->y(), 0);
  EXPECT_EQ(gRC->fDialogCmd->window()->windowTitle().toStdString(), "Xtavo actions");
  EXPECT_EQ(gRC->fDialogCmd->rows(), 22);
  gfx::OutCapture cap;
  gRC->DisplayOptions();
  ASSERT_TRUE(gRC->fDialog && gRC->fDialog->window());
  QWidget* a = gRC->fDialogCmd->window();
  EXPECT_TRUE(cap.outContains("xp, yp, xw, yw: 1416 0 " + std::to_string(a->width()) + " " +
                              std::to_string(a->height()) + " "));
  EXPECT_EQ(gRC->fDialog->window()->x(), 1416);
  EXPECT_EQ(gRC->fDialog->window()->y(), a->height() + 24);
  EXPECT_EQ(gRC->fDialog->rows(), 35);
  // The view row of the actions dialog.
  auto* view = dynamic_cast<gfx::ComboBox*>(gRC->fDialogCmd->widget(9));
  ASSERT_TRUE(view);
  view->choose(1);
  EXPECT_EQ(gRC->fViewType, "yzView");
  EXPECT_EQ(gRC->fViewDir, TavoCmds::kViewYZ);
  // A command-button row calls the command object's method.
  gRC->file(shelltest::sample("muons"));
  dynamic_cast<gfx::TextButton*>(gRC->fDialogCmd->widget(1))->click();
  EXPECT_TRUE(cap.outContains("Run, event: 4711 1"));
  gRC->fDialog->CloseWindowExt();
  gRC->fDialogCmd->CloseWindowExt();
  // With the other dialog closed the new one goes right of the command window;
  // on a 3200-pixel screen it moves to the second screen.
  gScreenWidth = 3200;
  gRC->Actions();
  EXPECT_EQ(gRC->fDialogCmd->window()->x(), 1600);
  gRC->fDialogCmd->CloseWindowExt();
  gScreenWidth = 1600;
}

TEST(CommandDialogs, DisplayOptionRows) {
  fresh();
  no_dialogs();
  gRC->fDetHits.clear();
  gRC->DisplayOptions();
  TGKvqValuesAndText& d = *gRC->fDialog;
  auto* scope = dynamic_cast<gfx::ComboBox*>(d.widget(2));
  ASSERT_TRUE(scope);
  EXPECT_EQ(scope->count(), 26);
  EXPECT_EQ(scope->itemText(14).toStdString(), "\nCT");
  scope->choose(1);  // CV
  auto* on = dynamic_cast<gfx::CheckBox*>(d.widget(0));
  auto* off = dynamic_cast<gfx::CheckBox*>(d.widget(1));
  on->click();
  on->click();  // unchecked now, but "Hits On" switches hits on all the same
  EXPECT_EQ(gRC->fDetHits, "CVCV");
  EXPECT_EQ(command_text().substr(0, 13), "HITS|3|1,0,0|");
  off->click();
  EXPECT_EQ(gRC->fDetHits, "CV");
  EXPECT_FALSE(on->isChecked());
  scope->choose(1);
  EXPECT_TRUE(on->isChecked());
  EXPECT_FALSE(off->isChecked());
  // Jets and thrust: flag 3 with both.
  dynamic_cast<gfx::CheckBox*>(d.widget(7))->click();
  dynamic_cast<gfx::CheckBox*>(d.widget(8))->click();
  EXPECT_EQ(command_text().substr(0, 13), "RECO|3|3,0,0|");
  // Changing the cut value alone applies nothing; the box does.
  const std::string before = command_text();
  dynamic_cast<gfx::NumberEntry*>(d.widget(10))->enter("1.5");
  EXPECT_EQ(command_text(), before);
  EXPECT_FLOAT_EQ(QHCUTS.R(qhc::kPCut), 0.0f);
  dynamic_cast<gfx::CheckBox*>(d.widget(9))->click();
  EXPECT_EQ(command_text().substr(0, 14), "MOMENTUMCUT|2|");
  EXPECT_FLOAT_EQ(argf[0], 1.5f);
  EXPECT_FLOAT_EQ(QHCUTS.R(qhc::kPCut), 1.5f);
  // Choosing a DST block shows its level at once.
  auto* blocks = dynamic_cast<gfx::ComboBox*>(d.widget(21));
  ASSERT_TRUE(blocks);
  int vrtx = blocks->findText("VRTX");
  ASSERT_GE(vrtx, 0);
  gfx::OutCapture cap;
  blocks->choose(blocks->itemData(vrtx).toInt());
  EXPECT_EQ(gRC->fQGComplValue, 3);
  EXPECT_TRUE(cap.outContains("fQGBlock fQGComplValue VRTX 3"));
  EXPECT_EQ(dynamic_cast<gfx::NumberEntry*>(d.widget(22))->integer(), 3);
  // Radio buttons of the block style form one group over the globals.
  dynamic_cast<gfx::RadioButton*>(d.widget(17))->click();
  EXPECT_EQ(gBlockEdges, 1);
  EXPECT_EQ(gBlockEdgesFill, 0);
  dynamic_cast<gfx::RadioButton*>(d.widget(16))->click();
  EXPECT_EQ(gBlockEdgesFill, 1);
  EXPECT_EQ(gBlockEdges, 0);
  d.CloseWindowExt();
  // Jets and thrust switched off again, as the job starts.
  if (gRC->fJetsOnOff) gRC->jetsonoff();
  if (gRC->fThrustOnOff) gRC->thrustonoff();
}

TEST(CommandDialogs, MenuOpensTheDialogs) {
  fresh();
  no_dialogs();
  gCanvasCmd->window()->activated(1);
  ASSERT_TRUE(gRC->fDialogCmd);
  EXPECT_TRUE(gRC->fDialogCmd->open());
  gRC->HandleMenu(7);
  EXPECT_FALSE(gRC->fDialog);
  gRC->fDialogCmd->CloseWindowExt();
}

TEST(Completion, MatchesAndWordStart) {
  std::vector<std::string> c = {"hist1", "hist2", "graph"};
  gfx::OutCapture cap;
  EXPECT_EQ(complete_word(c, "h"), "hist");
  ASSERT_EQ(cap.out.size(), 3u);
  EXPECT_EQ(cap.out[0], "Input: h matches: hist1");
  EXPECT_EQ(cap.out[2], "\033[31mNot unique, find  longest match: lmax = 5\033[39m");
  EXPECT_EQ(complete_word({"hist1", "graph"}, "hi"), "hist1");
  EXPECT_EQ(complete_word(c, "x+hi"), "x+hist");
  EXPECT_EQ(complete_word(c, "zz"), "zz");
  EXPECT_EQ(IndexOfLastSpecial("a::b"), -1);
  EXPECT_EQ(IndexOfLastSpecial("x+hi"), 1);
  EXPECT_EQ(IndexOfLastSpecial("abc"), -1);
  cap.out.clear();
  EXPECT_EQ(IndexOfLastSpecial(":ab"), 0);
  EXPECT_EQ(cap.out.size(), 1u);
  EXPECT_EQ(IndexOfLast("a/b//c", '/'), 1);
  EXPECT_EQ(IndexOfLast("abc", '/'), -1);
  EXPECT_EQ(IndexOfLast("/abc", '/'), -1);
}

TEST(AlignChooser, PopupChoiceReachesButtonReceiverAndSignal) {
  fresh();
  struct Rec : gfx::MessageTarget {
    std::vector<std::array<long, 3>> got;
    bool processMessage(long m, long a, long b) override {
      got.push_back({m, a, b});
      return true;
    }
  } rec;
  std::vector<short> sig;
  TGedAlignSelect sel(nullptr, 22, 12004, &rec);
  sel.alignSelected.connect([&](short c) { sig.push_back(c); });
  ASSERT_EQ(sel.popup()->buttons.size(), 9u);
  EXPECT_EQ(sel.popup()->buttons[8]->widgetId(), 31);  // bottom right
  EXPECT_EQ(sel.popup()->buttons[0]->toolTip().toStdString(), "13 Top, Left");
  sel.popup()->buttons[8]->click();
  EXPECT_EQ(sel.GetAlignStyle(), 31);
  ASSERT_EQ(rec.got.size(), 1u);
  EXPECT_EQ(rec.got[0], (std::array<long, 3>{gfx::makeMsg(gfx::kC_ALIGNSEL, gfx::kALI_SELCHANGED), 12004, 31}));
  EXPECT_EQ(sig, std::vector<short>{31});
  EXPECT_EQ(sel.toolTip().toStdString(), "31 Bottom, Right");
  // A code outside the table: no picture, old tooltip, still signalled.
  sel.SetAlignStyle(14);
  EXPECT_FALSE(sel.hasPicture());
  EXPECT_EQ(sel.toolTip().toStdString(), "31 Bottom, Right");
  EXPECT_EQ(sig.back(), 14);
  sel.AlignSelected(0);
  EXPECT_EQ(sig.back(), 14);
  EXPECT_EQ(sel.GetDefaultSize(), QSize(38, 21));
  EXPECT_EQ(sel.SavePrimitive("fAl", "frame"), "   TGedAlignSelect *fAl = new TGedAlignSelect(frame,14,12004);\n");
}

TEST(AlignChooser, EnabledPressedAndDisabledLooks) {
  TGedAlignSelect sel(nullptr, 22, 1);
  const int b = TGedAlignSelect::kBorder, side = 21 - 2 * b - 4;
  auto up = sel.DoRedraw();
  EXPECT_FALSE(up.sunken);
  EXPECT_EQ(up.rect, QRect(b + 2, b + 2, side - 1, side - 1));
  EXPECT_EQ(up.picture, QPoint(b + 3, b + 3));
  sel.setDown(true);
  EXPECT_EQ(sel.DoRedraw().rect.topLeft(), QPoint(b + 3, b + 3)) << "pressed: one pixel right and down";
  sel.setDown(false);
  sel.setEnabled(false);
  auto off = sel.DoRedraw();
  EXPECT_TRUE(off.sunken);
  EXPECT_EQ(off.rect, QRect(b + 2, b + 2, 42, side));
  // Painting either look draws without complaint.
  QImage img(sel.size(), QImage::Format_ARGB32);
  sel.render(&img);
  sel.setEnabled(true);
  sel.render(&img);
}

TEST(AlignChooser, PicturesPlaceTheDot) {
  auto x = align_xpm(11);  // bottom left: columns 1-6, rows 13-18
  ASSERT_EQ(x.size(), 23u);
  auto px = [&](int r, int c) { return x[3 + r][c]; };
  EXPECT_EQ(px(14, 1), ' ');
  EXPECT_EQ(px(13, 1), '%');  // first row lacks its outer pixels
  EXPECT_EQ(px(13, 2), ' ');
  EXPECT_EQ(px(18, 6), '%');
  EXPECT_EQ(px(12, 3), '%');
  auto t = align_xpm(13);
  EXPECT_EQ(t[3 + 1][3], '%');
  EXPECT_EQ(t[3 + 2][3], ' ');
  EXPECT_EQ(t[3 + 3][1], ' ');
  EXPECT_EQ(t[3 + 6][1], '%');
  auto m = align_xpm(12);
  EXPECT_EQ(m[3 + 6][2], ' ');
  EXPECT_EQ(m[3 + 11][2], ' ');
  EXPECT_EQ(m[3 + 12][2], '%');
}

TEST(ValueDialog, FontLineStyleAndAlignmentRows) {
  fresh();
  short font = 62, font2 = 145, font3 = 3, style = 2, align = 22;
  std::vector<std::string> rows = {"CfontSelect_F", "CfontSelect_G", "CfontSelect_H", "LineSSelect_L", "AlignSelect_A"};
  void* vals[5] = {&font, &font2, &font3, &style, &align};
  Client cl;
  TGKvqValuesAndText d("Fonts", nullptr, nullptr, 400, nullptr, "", nullptr, &rows, vals, nullptr, "", "", &cl.c,
                       "T", 0);
  EXPECT_EQ(dynamic_cast<gfx::ComboBox*>(d.widget(0))->selected(), 6);
  EXPECT_EQ(dynamic_cast<gfx::ComboBox*>(d.widget(1))->selected(), 6);
  EXPECT_EQ(dynamic_cast<gfx::ComboBox*>(d.widget(2))->selected(), 3);
  EXPECT_EQ(dynamic_cast<gfx::ComboBox*>(d.widget(3))->selected(), 2);
  dynamic_cast<gfx::ComboBox*>(d.widget(0))->choose(4);
  EXPECT_EQ(font, 42);
  EXPECT_EQ(font2, 62);  // last digit 5 is above 3: precision 2
  auto* al = dynamic_cast<TGedAlignSelect*>(d.widget(4));
  ASSERT_TRUE(al);
  al->popup()->buttons[8]->click();
  EXPECT_EQ(align, 31);
  EXPECT_EQ(cl.presses.back(), std::make_pair(0, 4));
  d.CloseWindowExt();
}

TEST(ValueDialog, TextEntryHistoryAndCompletion) {
  fresh();
  xtavo_test::ScratchDir dir;
  std::string hist = dir.path("hist.txt");
  {
    std::ofstream f(hist);
    f << "  first\nsecond\n";
  }
  std::string text;
  std::vector<std::string> comp = {"hist1", "hist2", "graph"};
  Client cl;
  TGKvqValuesAndText d("Name", &text, nullptr, 400, nullptr, hist, &comp, nullptr, nullptr, nullptr, "", "", &cl.c,
                       "T", 0);
  ASSERT_TRUE(d.textEntry());
  EXPECT_EQ(text, "first");  // the first history line fills an empty entry
  EXPECT_EQ(d.history(), (std::vector<std::string>{"first", "second"}));
  d.ProcessMessage(gfx::makeMsg(gfx::kC_COMMAND, gfx::kCM_LISTBOX), 302000, 1);
  EXPECT_EQ(text, "second");
  EXPECT_EQ(cl.presses.back(), std::make_pair(0, 0));  // reported as row 0
  d.textEntry()->setTextStd("x+hi", false);
  d.ProcessMessage(gfx::makeMsg(gfx::kC_TEXTENTRY, gfx::kTE_TAB), 301000, 0);
  EXPECT_EQ(d.textEntry()->textStd(), "x+hist");
  // Saving: current text first, the others after it, the old file kept.
  d.textEntry()->setTextStd("second", false);
  d.SaveList();
  std::ifstream in(hist);
  std::string a, b, c;
  std::getline(in, a), std::getline(in, b);
  EXPECT_EQ(a, "second");
  EXPECT_EQ(b, "first");
  EXPECT_FALSE(std::getline(in, c));
  EXPECT_EQ(d.history().size(), 2u);
  EXPECT_TRUE(std::ifstream(hist + ".bak").good());
  d.textEntry()->setTextStd("third", false);
  d.SaveList();
  EXPECT_EQ(d.history().size(), 3u);
  d.ProcessMessage(gfx::makeMsg(gfx::kC_COMMAND, gfx::kCM_BUTTON), 104000, 0);
  EXPECT_FALSE(std::ifstream(hist).good());
  d.CloseWindowExt();
  gfx::OutCapture cap;
  std::string t2;
  TGKvqValuesAndText e("Name", &t2, nullptr, 400, nullptr, dir.path("none.txt"), nullptr, nullptr, nullptr, nullptr,
                       "", "", &cl.c, "T", 0);
  EXPECT_TRUE(cap.outContains("Warning: File with selections not found: " + dir.path("none.txt")));
  e.CloseWindowExt();
}

TEST(ValueDialog, GetStringExtWaitsWithoutACaller) {
  fresh();
  std::string text = "abc";
  QTimer::singleShot(0, [] {
    gLastDialog->textEntry()->setTextStd("typed", false);
    gLastDialog->ProcessMessage(gfx::makeMsg(gfx::kC_COMMAND, gfx::kCM_BUTTON), 101000, 0);
  });
  EXPECT_TRUE(GetStringExt("Name", &text, 300));
  EXPECT_EQ(text, "typed");
  QTimer::singleShot(0, [] { gLastDialog->ProcessMessage(gfx::makeMsg(gfx::kC_COMMAND, gfx::kCM_BUTTON), 102000, 0); });
  EXPECT_FALSE(GetStringExt("Name", &text, 300));
}

// Opening a dialog again replaces the one made before, open or closed: one
// window remains and the old one is deleted.
TEST(CommandDialogs, ADialogMadeAgainReplacesTheOldOne) {
  fresh();
  auto windows = [](const char* title) {
    int n = 0;
    for (QWidget* w : QApplication::topLevelWidgets())
      if (w->isVisible() && w->windowTitle() == title) ++n;
    return n;
  };
  gRC->Actions();
  QPointer<QWidget> first = gRC->fDialogCmd->window();
  gRC->Actions();
  EXPECT_EQ(windows("Xtavo actions"), 1);
  gRC->fDialogCmd->CloseWindowExt();
  gRC->Actions();
  EXPECT_EQ(windows("Xtavo actions"), 1);
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_TRUE(first.isNull());
  gRC->fDialogCmd->CloseWindowExt();
  EXPECT_EQ(windows("Xtavo actions"), 0);
}
