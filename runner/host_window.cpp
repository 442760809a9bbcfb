#include "host_window.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QVBoxLayout>

#include <app/apparence/mark_painter.h>
#include "native_plugins.h"
#include "window_placement.h"

namespace orvane::runner {

HostWindow::HostWindow(engine::EngineSettings settings) : settings_(std::move(settings)) {
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  setMinimumSize(kMinimumWidth, kMinimumHeight);
}

HostWindow::~HostWindow() {
  // The engine shuts its view and plugins down while the window still stands.
  engine_.reset();
}

bool HostWindow::Open(const QString& title, QPoint origin, QSize size) {
  setWindowTitle(title);
  setWindowIcon(orvaneMarkIcon());
  move(origin);
  resize(size);

  engine_ = engine::Engine::Create(settings_, *this);
  if (!engine_) return false;
  AttachNativePlugins(engine_->plugins());
  layout()->addWidget(&engine_->view());
  engine_->view().setFocus();
  if (!engine_->Start()) return false;

  title_bar_ = std::make_unique<TitleBarTheme>(*this);
  engine_->OnNextFrame([this] { Reveal(); });
  return true;
}

void HostWindow::Reveal() { show(); }

void HostWindow::closeEvent(QCloseEvent* event) {
  QWidget::closeEvent(event);
  // The program ends with its window, as a close asks: not left to Qt's count of the windows
  // still shown, which any other window of the application's would keep from ending the loop.
  if (event->isAccepted()) QCoreApplication::exit(0);
}

}  // namespace orvane::runner
