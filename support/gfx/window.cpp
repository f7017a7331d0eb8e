#include "gfx/window.hpp"

#include <QCloseEvent>
#include <QFileDialog>
#include <QInputDialog>
#include <QKeyEvent>
#include <QMenu>
#include <QMenuBar>
#include <QMouseEvent>
#include <QPainter>
#include <QPlainTextEdit>
#include <QTimer>
#include <QToolTip>
#include <QVBoxLayout>

#include "gfx/app.hpp"
#include "gfx/items.hpp"
#include "gfx/out.hpp"
#include "gfx/output.hpp"

namespace gfx {

// ---------------------------------------------------------------- view

CanvasView::CanvasView(Canvas& c, QWidget* parent) : QWidget(parent), canvas_(&c) {
  setMouseTracking(true);
  setFocusPolicy(Qt::StrongFocus);
  setAttribute(Qt::WA_OpaquePaintEvent);
  tipTimer_ = new QTimer(this);
  tipTimer_->setSingleShot(true);
  connect(tipTimer_, &QTimer::timeout, this, [this] {
    if (auto* b = dynamic_cast<Button*>(tipItem_.get()))
      QToolTip::showText(mapToGlobal(tipPos_), QString::fromStdString(b->tooltip), this);
  });
}

void CanvasView::paintEvent(QPaintEvent*) {
  QPainter p(this);
  if (Canvas* c = canvas_.get())
    c->render(p, size());
  else
    p.fillRect(rect(), Qt::white);
}

void CanvasView::resizeEvent(QResizeEvent*) {
  if (Canvas* c = canvas_.get()) c->setAreaSize(size());
}

void CanvasView::dispatch(QMouseEvent* e, MouseEvent::Type t) {
  Canvas* c = canvas_.get();
  if (!c) return;
  MouseEvent ev;
  ev.type = t;
  ev.button = e->button() == Qt::RightButton ? 3 : e->button() == Qt::MiddleButton ? 2 : 1;
  QPoint p = e->position().toPoint();
  ev.px = p.x();
  ev.py = p.y();
  if (t == MouseEvent::Press && ev.button == 3 && !c->waitingForPoint()) {
    Item* hit = c->pick(ev.px, ev.py);
    if (hit) contextMenu(hit, e->globalPosition().toPoint());
    return;
  }
  CanvasRef keep(c);
  c->mouseEvent(ev);
  if (!keep) return;
  if (t == MouseEvent::Move) {
    setCursor(c->cursor() == Cursor::Cross ? Qt::CrossCursor : Qt::ArrowCursor);
    Item* hit = c->selected();
    auto* b = dynamic_cast<Button*>(hit);
    if (b && !b->tooltip.empty()) {
      if (tipItem_.get() != hit) {
        tipItem_ = Ref<Item>(hit);
        tipPos_ = p;
        tipTimer_->start(b->tooltipDelayMs);
      }
    } else {
      tipItem_ = {};
      tipTimer_->stop();
      if (c->objectTooltips()) {
        if (hit && !hit->title().empty())
          QToolTip::showText(e->globalPosition().toPoint(), QString::fromStdString(hit->title()), this);
        else
          QToolTip::hideText();
      }
    }
  }
}

void CanvasView::mousePressEvent(QMouseEvent* e) { dispatch(e, MouseEvent::Press); }
void CanvasView::mouseMoveEvent(QMouseEvent* e) { dispatch(e, MouseEvent::Move); }
void CanvasView::mouseReleaseEvent(QMouseEvent* e) { dispatch(e, MouseEvent::Release); }
void CanvasView::mouseDoubleClickEvent(QMouseEvent* e) { dispatch(e, MouseEvent::DoubleClick); }

void CanvasView::keyPressEvent(QKeyEvent* e) {
  if (e->key() == Qt::Key_Escape)
    if (Canvas* c = canvas_.get()) c->cancelPoint();
  QWidget::keyPressEvent(e);
}

void CanvasView::contextMenu(Item* item, QPoint global) {
  auto entries = item->menu();
  if (entries.empty()) return;
  QMenu m(this);
  m.setTitle(QString::fromStdString(item->kind()));
  for (auto& e : entries) {
    QAction* a = m.addAction(QString::fromStdString(e.label));
    auto run = e.run;
    auto kind = e.arg;
    std::string label = e.label;
    connect(a, &QAction::triggered, this, [this, run, kind, label] {
      std::string arg;
      if (kind != MenuItem::Arg::None) {
        bool ok = false;
        QString s = QInputDialog::getText(this, QString::fromStdString(label), "Value:",
                                          QLineEdit::Normal, QString(), &ok);
        if (!ok) return;
        arg = s.toStdString();
      }
      if (run) run(arg);
    });
  }
  m.exec(global);
}

// ---------------------------------------------------------------- window

CanvasWindow::CanvasWindow(Canvas& c) : canvas_(&c) {
  setWindowTitle(QString::fromStdString(c.title()));
  auto* lay = new QVBoxLayout(this);
  lay->setContentsMargins(0, 0, 0, 0);
  lay->setSpacing(0);
  bar_ = new QMenuBar(this);
  bar_->setFixedHeight(kMenuBarHeight);
  lay->addWidget(bar_);
  view_ = new CanvasView(c, this);
  lay->addWidget(view_, 1);

  QMenu* file = bar_->addMenu("File");
  auto save = [this](const char* filter, const char* ext) {
    Canvas* cv = canvas_.get();
    if (!cv) return;
    QString name = QFileDialog::getSaveFileName(this, "Save as", QString::fromStdString(cv->name()) + ext,
                                                filter, nullptr, QFileDialog::DontUseNativeDialog);
    if (name.isEmpty()) return;
    std::string e;
    if (!saveAs(*cv, name.toStdString(), &e)) err(e);
  };
  file->addAction("Save as PNG", this, [save] { save("PNG (*.png)", ".png"); });
  file->addAction("Save as PDF", this, [save] { save("PDF (*.pdf)", ".pdf"); });
  file->addAction("Save as SVG", this, [save] { save("SVG (*.svg)", ".svg"); });
  file->addAction("Save as PostScript", this, [save] { save("PostScript (*.ps)", ".ps"); });
  file->addSeparator();
  file->addAction("Close", this, [this] { close(); });
  QMenu* help = bar_->addMenu("Help");
  help->addAction("Left button: pick or rotate; right button: object menu", this, [] {});

  const Geometry& g = c.geometry();
  move(g.x, g.y);
  resize(g.w, g.h);
}

std::vector<std::string> CanvasWindow::menuTitles() const {
  std::vector<std::string> t;
  for (QAction* a : bar_->actions())
    if (a->menu()) t.push_back(a->text().toStdString());
  return t;
}

bool CanvasWindow::removeMenu(const std::string& title) {
  for (QAction* a : bar_->actions()) {
    if (a->menu() && a->text().toStdString() == title) {
      QMenu* m = a->menu();
      m->clear();
      bar_->removeAction(a);
      m->deleteLater();
      return true;
    }
  }
  return false;
}

void CanvasWindow::addMenu(const std::string& title, const std::vector<std::pair<int, std::string>>& entries,
                           const std::string& before) {
  auto* m = new QMenu(QString::fromStdString(title), bar_);
  for (auto& [num, label] : entries) {
    int n = num;
    m->addAction(QString::fromStdString(label), this, [this, n] { activated.fire(n); });
  }
  QAction* at = nullptr;
  if (!before.empty())
    for (QAction* a : bar_->actions())
      if (a->menu() && a->text().toStdString() == before) at = a;
  if (at)
    bar_->insertMenu(at, m);
  else
    bar_->addMenu(m);
}

void CanvasWindow::closeEvent(QCloseEvent* e) {
  e->accept();
  if (programClose_) return;
  programClose_ = true;
  if (Canvas* c = canvas_.get()) {
    c->windowGone();
    canvases().closedByUser(c);
  }
  deleteLater();
}

CanvasWindow* CanvasWindow::create(Canvas& c) { return new CanvasWindow(c); }

void CanvasWindow::destroy(CanvasWindow* w) {
  w->programClose_ = true;
  w->QWidget::hide();
  w->deleteLater();
}

void CanvasWindow::show(CanvasWindow* w) { w->QWidget::show(); }
void CanvasWindow::repaint(CanvasWindow* w) { App::repaint(w->view_); }
void CanvasWindow::raise(CanvasWindow* w) {
  w->QWidget::raise();
  w->activateWindow();
}
void CanvasWindow::hide(CanvasWindow* w) {
  w->programClose_ = true;
  w->QWidget::hide();
}

// ---------------------------------------------------------------- help

HelpWindow::HelpWindow(const std::string& title, const std::string& text, int w, int h) {
  setWindowTitle(QString::fromStdString(title));
  setAttribute(Qt::WA_DeleteOnClose);
  auto* lay = new QVBoxLayout(this);
  lay->setContentsMargins(2, 2, 2, 2);
  auto* edit = new QPlainTextEdit(this);
  edit->setReadOnly(true);
  edit->setPlainText(QString::fromStdString(text));
  edit->setObjectName("text");
  edit->setMinimumSize(1, 1);
  lay->addWidget(edit);
  lay->setSizeConstraint(QLayout::SetNoConstraint);
  setMinimumSize(1, 1);
  resize(w, h);
}

std::string HelpWindow::text() const {
  auto* e = findChild<QPlainTextEdit*>("text");
  return e ? e->toPlainText().toStdString() : std::string();
}

HelpWindow* showHelp(const std::string& title, const std::string& text, int w, int h) {
  if (!App::guiAvailable()) return nullptr;
  auto* hw = new HelpWindow(title, text, w, h);
  hw->show();
  return hw;
}

}  // namespace gfx
