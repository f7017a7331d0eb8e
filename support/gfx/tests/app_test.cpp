#include <gtest/gtest.h>

#include <QPointer>
#include <QThread>
#include <QTimer>
#include <QWidget>
#include <sys/ioctl.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "gfx/gfx.hpp"
#include "testing/pipe.hpp"

using namespace gfx;

TEST(App, HeadlessMeansNoGuiClient) {
  App& a = App::instance();
  EXPECT_TRUE(App::guiAvailable());
  EXPECT_FALSE(a.hasGuiClient());
  EXPECT_EQ(a.guiClientHandle(), 0u);
  EXPECT_EQ(a.screenSize(), QSize(1600, 1200));
}

TEST(App, ExitGoesThroughTheHandler) {
  App& a = App::instance();
  std::vector<int> codes;
  a.setExitHandler([&](int c) { codes.push_back(c); });
  a.exitProcess(0);
  a.setExitHandler({});
  EXPECT_EQ(codes, std::vector<int>{0});
}

using xtavo_test::Pipe;

TEST(Terminal, ReadsOneLineAtATime) {
  Pipe p;
  p.write("first\r\nsecond\nlast");
  p.closeWrite();
  Terminal t(p.fd[0]);
  std::string l;
  ASSERT_TRUE(t.readLine(l));
  EXPECT_EQ(l, "first");
  ASSERT_TRUE(t.readLine(l));
  EXPECT_EQ(l, "second");
  ASSERT_TRUE(t.readLine(l));  // a last line without its end
  EXPECT_EQ(l, "last");
  EXPECT_FALSE(t.readLine(l));
}

TEST(Terminal, ReadsInBlocksAndKeepsTheRestForTheNextLine) {
  Pipe p;
  p.write("one\ntwo\nthree");
  Terminal t(p.fd[0]);
  std::string l;
  ASSERT_TRUE(t.readLine(l));
  EXPECT_EQ(l, "one");
  int left = -1;
  ASSERT_EQ(::ioctl(p.fd[0], FIONREAD, &left), 0);
  EXPECT_EQ(left, 0);  // the whole input taken by one read
  ASSERT_TRUE(t.readLine(l));
  EXPECT_EQ(l, "two");
  p.write("\nfour\n");  // the partial line completed by a later write
  ASSERT_TRUE(t.readLine(l));
  EXPECT_EQ(l, "three");
  ASSERT_TRUE(t.readLine(l));
  EXPECT_EQ(l, "four");
  p.closeWrite();
  EXPECT_FALSE(t.readLine(l));
}

TEST(Terminal, ThePromptTakesTheLinesReadAheadFirst) {
  Pipe p;
  p.write("question's answer\nfirst typed\n");  // the input stays open
  Terminal t(p.fd[0]);
  std::string l;
  ASSERT_TRUE(t.readLine(l));
  std::vector<std::string> lines;
  t.startPrompt([&](const std::string& line) { lines.push_back(line); });
  EXPECT_TRUE(App::instance().waitUntil([&] { return !lines.empty(); }, 10000));
  t.stopPrompt();
  EXPECT_EQ(lines, std::vector<std::string>{"first typed"});
}

TEST(Terminal, PromptRunsCommandsAndQuitEndsTheLoop) {
  CommandTable table;
  int trigs = 0;
  table.add("gRC", "trig", {}, [&](const Args&) { ++trigs; });
  Reader reader(table);
  App& app = App::instance();
  reader.onQuit = [&] { app.quitLoop(); };
  Pipe p;
  // Lines arriving together, several statements on one, lines after ".q".
  p.write("gRC->trig()\ngRC->bad()\n\ngRC->trig(); gRC->trig()\n.q\ngRC->trig()\n");
  Terminal t(p.fd[0]);
  OutCapture cap;
  std::vector<Reader::Prompt> results;
  t.startPrompt([&](const std::string& line) { results.push_back(reader.promptLine(line)); });
  QTimer guard;
  guard.setSingleShot(true);
  QObject::connect(&guard, &QTimer::timeout, [&] { app.quitLoop(); });
  guard.start(10000);
  EXPECT_EQ(app.run(), 0);
  t.stopPrompt();
  EXPECT_TRUE(guard.isActive());  // ended by ".q", not by the guard
  EXPECT_EQ(trigs, 3);            // the failing command did not stop the loop
  EXPECT_EQ(results.size(), 5u);
  EXPECT_EQ(results.back(), Reader::Prompt::Quit);
  EXPECT_TRUE(cap.errContains("'gRC' has no operation 'bad'"));
}

// A line that lets the event loop turn (as a plot or a dump does) runs to
// its end before the next line is read.
TEST(Terminal, NextLineWaitsWhileALineRuns) {
  Pipe p;
  p.write("first\nsecond\n.q\n");
  Terminal t(p.fd[0]);
  App& app = App::instance();
  std::vector<std::string> events;
  t.startPrompt([&](const std::string& l) {
    events.push_back("begin " + l);
    for (int k = 0; k < 20; ++k) app.processEvents();
    events.push_back("end " + l);
    if (l == ".q") app.quitLoop();
  });
  QTimer::singleShot(10000, [&] { app.quitLoop(); });
  app.run();
  t.stopPrompt();
  const std::vector<std::string> want = {"begin first", "end first", "begin second", "end second", "begin .q", "end .q"};
  EXPECT_EQ(events, want);
}

namespace {
// An item that counts its paints.
struct PaintCount : Item {
  mutable int paints = 0;
  void paint(PaintContext&) const override { ++paints; }
  std::string kind() const override { return "PaintCount"; }
};

// Everything the event loop has to do done, for a while.
void settle() {
  App& app = App::instance();
  for (int k = 0; k < 20; ++k) {
    app.processEvents();
    QThread::msleep(1);
  }
}
}  // namespace

// Lines that arrive together repaint the windows they change once, when
// the last of them has run; a wait for the user inside such a line shows
// the picture as it is first; a line that comes alone repaints after it.
TEST(Terminal, LinesArrivingTogetherRepaintOnceAfterTheLast) {
  Canvas c("held", "held", {0, 0, 200, 124});
  c.draw();
  auto& probe = c.add(std::make_unique<PaintCount>());
  App& app = App::instance();
  c.update();
  ASSERT_TRUE(app.waitUntil([&] { return probe.paints > 0; }, 10000));
  settle();
  const int first = probe.paints;
  Pipe p;
  p.write("1\n2\nwait\n3\n");
  Terminal t(p.fd[0]);
  std::vector<int> seen;  // the paints when each line begins
  bool shown = false;
  t.startPrompt(
      [&](const std::string& l) {
        seen.push_back(probe.paints);
        c.update();
        if (l == "wait") shown = app.waitUntil([&] { return probe.paints > first; }, 10000);
      },
      [&] { app.quitLoop(); });
  QTimer::singleShot(0, [&] { p.closeWrite(); });
  QTimer::singleShot(20000, [&] { app.quitLoop(); });
  app.run();
  settle();
  EXPECT_TRUE(shown);
  EXPECT_EQ(seen, (std::vector<int>{first, first, first, first + 1}));
  EXPECT_EQ(probe.paints, first + 2);  // once in the wait, once after the last line
  t.stopPrompt();
  // A line on its own: its window repaints after it, with the prompt waiting.
  Pipe q;
  Terminal u(q.fd[0]);
  int lines = 0;
  u.startPrompt([&](const std::string&) {
    ++lines;
    c.update();
  });
  for (int k = 1; k <= 2; ++k) {
    const int before = probe.paints;
    q.write("alone\n");
    EXPECT_TRUE(app.waitUntil([&] { return lines == k && probe.paints > before; }, 10000));
  }
  u.stopPrompt();
  EXPECT_FALSE(App::repaintsHeld());
}

TEST(Terminal, EndOfInputStopsOnlyThePrompt) {
  Pipe p;
  p.write("x\ny");  // the last line without its end
  p.closeWrite();
  Terminal t(p.fd[0]);
  int lines = 0, ends = 0;
  App& app = App::instance();
  t.startPrompt([&](const std::string&) { ++lines; }, [&] {
    ++ends;
    app.quitLoop();
  });
  QTimer::singleShot(10000, [&] { app.quitLoop(); });
  app.run();
  EXPECT_EQ(lines, 2);
  EXPECT_EQ(ends, 1);
}

TEST(Commands, ButtonActionsResolvedOnceBadTextsReported) {
  CommandTable table;
  int zooms = 0;
  table.add("gRC", "zoom2", {}, [&](const Args&) { ++zooms; });
  Reader reader(table);
  Canvas c("XtavoCmd", "Xtavo Commands", {958, 0, 450, 110});
  auto& good = c.add(std::make_unique<Button>("Zoom", "gRC->zoom2()", 0, 0, 0.5, 1));
  auto& bad = c.add(std::make_unique<Button>("Help", "gRC->nohelp()", 0.5, 0, 1, 1));
  OutCapture cap;
  good.action = reader.action(good.command(), "button Zoom");
  bad.action = reader.action(bad.command(), "button Help");
  ASSERT_EQ(cap.err.size(), 1u);
  EXPECT_EQ(cap.err[0], "button Help: \"gRC->nohelp()\": 'gRC' has no operation 'nohelp'");
  for (Button* b : {&good, &bad}) {
    QPointF m = b->pixelRect(c.areaSize()).center();
    MouseEvent ev;
    ev.px = int(m.x()), ev.py = int(m.y());
    ev.type = MouseEvent::Press;
    c.mouseEvent(ev);
    ev.type = MouseEvent::Release;
    c.mouseEvent(ev);
  }
  EXPECT_EQ(zooms, 1);
  EXPECT_EQ(bad.clicks(), 1);  // clicked, and nothing ran
}

TEST(Commands, ButtonThatClearsItsOwnCanvas) {
  Canvas c("self", "self", {0, 0, 200, 124});
  auto& b = c.add(std::make_unique<Button>("Clear", "", 0, 0, 1, 1));
  b.action = [&] { c.clear(); };
  MouseEvent ev;
  ev.px = 100, ev.py = 50;
  ev.type = MouseEvent::Press;
  c.mouseEvent(ev);
  ev.type = MouseEvent::Release;
  c.mouseEvent(ev);
  EXPECT_EQ(c.size(), 0u);
}

TEST(Registry, LookupOfACanvasNotOpenIsReported) {
  OutCapture cap;
  EXPECT_EQ(canvases().get("C_Xtavo_Nowhere"), nullptr);
  EXPECT_EQ(cap.err, std::vector<std::string>{"gfx: no open canvas named \"C_Xtavo_Nowhere\""});
  canvases().setCurrent(nullptr);
  EXPECT_EQ(canvases().current(), nullptr);
}

// The windows of closed canvases, and every other window, are deleted when
// the application is torn down, before the application object goes.
TEST(AppTearDown, DeletesTheWindowsOfClosedCanvases) {
  gfx::Canvas& c = gfx::canvases().open("TearDownA", "A", {0, 0, 200, 150});
  c.draw();
  gfx::Canvas& d = gfx::canvases().open("TearDownB", "B", {0, 0, 200, 150});
  d.draw();
  QPointer<QWidget> wc = c.window(), wd = d.window();
  ASSERT_TRUE(wc && wd);
  c.close();
  gfx::canvases().collect();
  auto* other = new QWidget;
  other->show();
  QPointer<QWidget> wo = other;
  gfx::App::tearDown();
  EXPECT_TRUE(wc.isNull());
  EXPECT_TRUE(wd.isNull());
  EXPECT_TRUE(wo.isNull());
  EXPECT_EQ(gfx::canvases().find("TearDownB"), nullptr);
}
