#include "gfx/app.hpp"

#include <QApplication>
#include <QPointer>
#include <QWidget>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QScreen>
#include <QSocketNotifier>
#include <QThread>
#include <QTimer>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <vector>
#include <csignal>
#include <unistd.h>

#include <cerrno>

#include "fortran/units.hpp"
#include "gfx/canvas.hpp"

namespace gfx {

namespace {
int gArgc = 1;
char gArg0[] = "App";
char* gArgv[] = {gArg0, nullptr};
App* gApp = nullptr;
QApplication* gOwnApp = nullptr;  // the application object made here
}  // namespace

App::App() {
  if (!QCoreApplication::instance()) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM") && qEnvironmentVariableIsEmpty("DISPLAY") &&
        qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY"))
      qputenv("QT_QPA_PLATFORM", "offscreen");
    gOwnApp = new QApplication(gArgc, gArgv);
    gOwnApp->setApplicationName("App");
  }
  if (auto* a = qobject_cast<QApplication*>(QCoreApplication::instance()))
    a->setQuitOnLastWindowClosed(false);
  // An application object that goes first takes the windows with it.
  qAddPostRoutine(&App::tearDown);
}

void App::tearDown() {
  canvases().closeAll();
  if (!guiAvailable()) return;
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  // Windows still waiting for their deletion, dialogs, help and viewer
  // windows: a window deleted with its owner is skipped.
  QList<QPointer<QWidget>> windows;
  for (QWidget* w : QApplication::topLevelWidgets()) windows.append(w);
  for (QPointer<QWidget>& w : windows)
    if (w) delete w.data();
}

App& App::instance() {
  if (!gApp) gApp = new App();
  return *gApp;
}

bool App::exists() { return gApp != nullptr; }

std::string App::banner() {
  return std::string("XTAVO interactive display, Qt ") + qVersion() + "; type .q to end, .x FILE to run a macro";
}

bool App::guiAvailable() { return qobject_cast<QApplication*>(QCoreApplication::instance()) != nullptr; }

bool App::hasGuiClient() const {
  if (!guiAvailable()) return false;
  QString p = QGuiApplication::platformName();
  return p != "offscreen" && p != "minimal";
}

unsigned long App::guiClientHandle() const {
  return hasGuiClient() ? reinterpret_cast<unsigned long>(QCoreApplication::instance()) : 0;
}

QSize App::screenSize() const {
  if (!hasGuiClient()) return QSize(1600, 1200);
  if (auto* s = QGuiApplication::primaryScreen()) return s->size();
  return QSize(1600, 1200);
}

int App::run() {
  ++depth_;
  int rc = QCoreApplication::exec();
  --depth_;
  return rc;
}

void App::quitLoop() { QCoreApplication::exit(0); }

void App::processEvents() {
  QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
  canvases().collect();
}

namespace {
bool g_repaints_held = false;
std::vector<QPointer<QWidget>> g_held;  // the windows marked, each once
}  // namespace

void App::holdRepaints(bool on) { g_repaints_held = on; }
bool App::repaintsHeld() { return g_repaints_held; }

void App::showHeldRepaints() {
  std::vector<QPointer<QWidget>> held;
  held.swap(g_held);
  for (QPointer<QWidget>& w : held)
    if (w) w->update();
}

void App::repaint(QWidget* w) {
  if (!w) return;
  if (!g_repaints_held) {
    w->update();
    return;
  }
  for (const QPointer<QWidget>& h : g_held)
    if (h == w) return;
  g_held.emplace_back(w);
}

bool App::waitUntil(const std::function<bool()>& done, int timeoutMs) {
  // The user sees the windows as they are while the wait lasts.
  const bool held = g_repaints_held;
  g_repaints_held = false;
  showHeldRepaints();
  QElapsedTimer t;
  t.start();
  bool met = true;
  while (!done()) {
    if (timeoutMs >= 0 && t.elapsed() > timeoutMs) {
      met = false;
      break;
    }
    QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 20);
  }
  g_repaints_held = held;
  return met;
}

void App::exitProcess(int code) {
  std::fflush(stdout);
  std::fflush(stderr);
  if (exitHandler_) {
    exitHandler_(code);
    return;
  }
  // The windows go before the libraries' own data at the process exit.
  tearDown();
  // The application object made here goes too, and with it the font
  // database and the caches of the libraries under it.
  delete gOwnApp;
  gOwnApp = nullptr;
  std::fflush(stdout);
  std::exit(code);
}

// ---------------------------------------------------------------- terminal

Terminal::~Terminal() {
  stopPrompt();
  // Standard input outlives the prompt (unit 5 reads on); another
  // descriptor's number may come back for another file.
  if (fd_ != STDIN_FILENO) fortran::fd_forget(fd_);
}

bool Terminal::readLine(std::string& line) {
  if (fortran::read_fd_line(fd_, line) != fortran::kIoOk) return false;
  std::erase(line, '\r');
  return true;
}

void Terminal::startPrompt(std::function<void(const std::string&)> onLine, std::function<void()> onEnd) {
  stopPrompt();
  notifier_ = new QSocketNotifier(fd_, QSocketNotifier::Read);
  stopped_ = std::make_shared<bool>(false);
  // The prompt's work touches no member: a stopped prompt's reader may be gone.
  auto take = std::make_shared<std::function<void()>>();
  *take = [fd = fd_, n = notifier_, stopped = stopped_, onLine, onEnd, weak = std::weak_ptr(take)] {
    if (*stopped) return;
    std::string l;
    if (fortran::read_fd_line(fd, l) != fortran::kIoOk) {
      n->setEnabled(false);
      if (onEnd) onEnd();
      return;
    }
    std::erase(l, '\r');
    // The next line waits while this one runs, even when the line lets the
    // event loop turn (a plot drawing, a dialog, a dump).
    n->setEnabled(false);
    // With more lines waiting the line's pictures are shown when the last
    // of them has run: its windows are repainted once then, not after
    // every line (a window the user acts on between lines repaints as ever).
    App::holdRepaints(fortran::fd_line_waiting(fd));
    onLine(l);
    App::holdRepaints(false);
    if (*stopped) return;
    // Lines read with this one wait in the buffer, where the descriptor's
    // notifier does not see them: each is taken as its own event, the
    // notifier off meanwhile, so that a line ending the loop ends it before
    // the next line or the end of input is taken.
    const bool waiting = fortran::fd_line_waiting(fd);
    if (!waiting) App::showHeldRepaints();
    n->setEnabled(!waiting);
    if (waiting)
      if (auto again = weak.lock()) QTimer::singleShot(0, n, [again] { (*again)(); });
  };
  QObject::connect(notifier_, &QSocketNotifier::activated, notifier_, [take] { (*take)(); });
  // Lines a question read ahead before the prompt began.
  if (fortran::fd_line_waiting(fd_)) {
    notifier_->setEnabled(false);
    QTimer::singleShot(0, notifier_, [take] { (*take)(); });
  }
}

void Terminal::stopPrompt() {
  if (stopped_) *stopped_ = true;
  stopped_.reset();
  // Windows marked while lines waited are repainted: no line is left to run.
  App::holdRepaints(false);
  App::showHeldRepaints();
  if (notifier_) {
    notifier_->setEnabled(false);
    notifier_->deleteLater();
    notifier_ = nullptr;
  }
}

namespace {
// The self-pipe of the termination signals: the handler only writes the
// signal's number, the event loop reads it.
int g_signal_pipe[2] = {-1, -1};
volatile std::sig_atomic_t g_signal_pending = 0;
std::function<void(int)> g_signal_handler;

// A second signal while the first is handled changes nothing: the session
// ends at its next event boundary and closes its outputs whole. Only a
// third ends the process where it stands.
extern "C" void on_termination_signal(int sig) {
  const std::sig_atomic_t seen = g_signal_pending;
  if (seen >= 2) _exit(128 + sig);
  g_signal_pending = seen + 1;
  if (seen) return;
  const unsigned char b = static_cast<unsigned char>(sig);
  [[maybe_unused]] ssize_t n = ::write(g_signal_pipe[1], &b, 1);
}
}  // namespace

bool App::terminationPending() { return g_signal_pending != 0; }

void App::onTerminationSignals(std::function<void(int)> h) {
  static QSocketNotifier* notifier = nullptr;
  g_signal_handler = std::move(h);
  struct sigaction sa {};
  if (!g_signal_handler) {
    sa.sa_handler = SIG_DFL;
  } else {
    if (g_signal_pipe[0] < 0 && ::pipe(g_signal_pipe) != 0) return;
    if (!notifier) {
      notifier = new QSocketNotifier(g_signal_pipe[0], QSocketNotifier::Read);
      QObject::connect(notifier, &QSocketNotifier::activated, [] {
        unsigned char b = 0;
        if (::read(g_signal_pipe[0], &b, 1) == 1 && g_signal_handler) g_signal_handler(b);
      });
    }
    sa.sa_handler = on_termination_signal;
  }
  sigemptyset(&sa.sa_mask);
  for (int sig : {SIGTERM, SIGINT, SIGHUP}) ::sigaction(sig, &sa, nullptr);
}

}  // namespace gfx

