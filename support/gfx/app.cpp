#include "gfx/app.hpp"

#include <QApplication>
#include <QPointer>
#include <QWidget>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QScreen>
#include <QSocketNotifier>
#include <QThread>
#include <cstdio>
#include <cstdlib>
#include <csignal>
#include <unistd.h>

#include <cerrno>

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

bool App::waitUntil(const std::function<bool()>& done, int timeoutMs) {
  QElapsedTimer t;
  t.start();
  while (!done()) {
    if (timeoutMs >= 0 && t.elapsed() > timeoutMs) return false;
    QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 20);
  }
  return true;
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

Terminal::~Terminal() { stopPrompt(); }

bool Terminal::readLine(std::string& line) {
  line.clear();
  char c;
  bool any = false;
  for (;;) {
    ssize_t n = ::read(fd_, &c, 1);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return any;
    any = true;
    if (c == '\n') return true;
    if (c != '\r') line += c;
  }
}

void Terminal::startPrompt(std::function<void(const std::string&)> onLine, std::function<void()> onEnd) {
  stopPrompt();
  notifier_ = new QSocketNotifier(fd_, QSocketNotifier::Read);
  QObject::connect(notifier_, &QSocketNotifier::activated, notifier_, [this, onLine, onEnd] {
    std::string l;
    if (!readLine(l)) {
      notifier_->setEnabled(false);
      if (onEnd) onEnd();
      return;
    }
    // The next line waits while this one runs, even when the line lets the
    // event loop turn (a plot drawing, a dialog, a dump).
    QSocketNotifier* held = notifier_;
    held->setEnabled(false);
    onLine(l);
    if (notifier_ == held) held->setEnabled(true);
  });
}

void Terminal::stopPrompt() {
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

extern "C" void on_termination_signal(int sig) {
  if (g_signal_pending) _exit(128 + sig);
  g_signal_pending = 1;
  const unsigned char b = static_cast<unsigned char>(sig);
  [[maybe_unused]] ssize_t n = ::write(g_signal_pipe[1], &b, 1);
}
}  // namespace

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

