// The interactive application: Qt set-up, the event loop that returns to its
// caller, nested waits, the screen size and the process exit.
#pragma once
#include <QSize>
#include <functional>
#include <memory>
#include <string>

class QSocketNotifier;
class QWidget;

namespace gfx {

class App {
 public:
  // Made on first use (adopts an application that already exists). Without
  // a display and without QT_QPA_PLATFORM the offscreen platform is chosen.
  static App& instance();
  static bool exists();
  // True when a widget application is running (windows can be shown).
  static bool guiAvailable();

  // A GUI client exists only on a real display platform.
  bool hasGuiClient() const;
  unsigned long guiClientHandle() const;  // 0 without a GUI client
  QSize screenSize() const;               // 1600 x 1200 without a GUI client

  // The one-line welcome shown when the interactive application starts.
  static std::string banner();

  int run();        // until quitLoop()
  void quitLoop();  // ".q"
  bool running() const { return depth_ > 0; }
  // Pending events, user input excluded.
  void processEvents();
  // Nested loop until done() is true (or the timeout in ms passes; -1 none).
  bool waitUntil(const std::function<bool()>& done, int timeoutMs = -1);

  // Ends the process: flushes, tears the windows down and exits, or calls
  // the handler set by tests.
  void exitProcess(int code);
  // Closes every canvas and deletes every window that is left, in that
  // order, while the application object still exists. Also run when the
  // application object is destroyed.
  static void tearDown();
  void setExitHandler(std::function<void(int)> h) { exitHandler_ = std::move(h); }
  // SIGTERM, SIGINT and SIGHUP call h (with the signal) from the event loop
  // instead of ending the process where it stands; an empty h gives them
  // back their default action. A second signal while the first is handled
  // is only counted; a third ends the process at once.
  void onTerminationSignals(std::function<void(int)> h);
  // A termination signal came (safe to ask from any work the loop runs, so
  // that a long command can stop at a boundary of its own).
  static bool terminationPending();

  // Repaints held: while typed lines wait to run, a window asked to repaint
  // (repaint) is only marked, and showHeldRepaints repaints each marked
  // window once, when the lines have run. A wait for the user (waitUntil)
  // shows the marked windows first and repaints at once while it waits.
  static void holdRepaints(bool on);
  static bool repaintsHeld();
  static void showHeldRepaints();
  // Repaints the widget when the event loop next turns, or marks it while
  // repaints are held.
  static void repaint(QWidget* w);

 private:
  App();
  int depth_ = 0;
  std::function<void(int)> exitHandler_;
};

// Line reader on a file descriptor (standard input by default). It reads
// in blocks through the descriptor's shared line buffer (fortran units), so
// a prompt and a blocking question on unit 5 can share the stream.
class Terminal {
 public:
  explicit Terminal(int fd = 0) : fd_(fd) {}
  ~Terminal();
  // Blocking read of one line without its end; false at end of input.
  bool readLine(std::string& line);
  // Inside the event loop: each line goes to onLine; onEnd at end of input.
  void startPrompt(std::function<void(const std::string&)> onLine, std::function<void()> onEnd = {});
  void stopPrompt();
  int fd() const { return fd_; }

 private:
  int fd_;
  QSocketNotifier* notifier_ = nullptr;
  std::shared_ptr<bool> stopped_;  // the running prompt's, set when it stops
};

}  // namespace gfx
