/*
 * Filters the events of a screen and of the window that holds it. A close that arrives while busy
 * is refused and starts a coroutine that awaits the answer; if granted, the coroutine closes the
 * window again with _exitGranted set, which lets that second close through.
 */
#include "window_close_guard.h"

#include <QCloseEvent>
#include <QWidget>
#include <utility>

WindowCloseGuard::WindowCloseGuard(QWidget* screen, Busy busy, Allow allow, QObject* parent)
    : QObject(parent), _screen(screen), _busy(std::move(busy)), _allow(std::move(allow)) {
  if (_screen) {
    _screen->installEventFilter(this);
    _watchWindow();
  }
}

void WindowCloseGuard::_watchWindow() {
  QWidget* window = _screen ? _screen->window() : nullptr;
  if (window == _window.data()) return;
  // When the screen is its own window, its filter must stay: it reports later parent changes.
  if (_window && _window != _screen) _window->removeEventFilter(this);
  _window = window;
  if (_window && _window != _screen) _window->installEventFilter(this);
}

bool WindowCloseGuard::eventFilter(QObject* watched, QEvent* event) {
  if (watched == _screen.data() && (event->type() == QEvent::ParentChange || event->type() == QEvent::Show)) {
    _watchWindow();
  }
  if (watched == _window.data() && event->type() == QEvent::Close) {
    if (_exitGranted) {
      _exitGranted = false;
      return false;
    }
    if (!_busy()) return false;
    event->ignore();
    if (!_exitAsked) _closeWindowWhenAllowed(_window);
    return true;
  }
  return QObject::eventFilter(watched, event);
}

QCoro::Task<> WindowCloseGuard::_closeWindowWhenAllowed(QPointer<QWidget> window) {
  // The guard may be destroyed during the await; its members are then off limits.
  QPointer self = this;
  _exitAsked = true;
  bool exit = true;
  try {
    exit = co_await _allow();
  } catch (...) {
    // What failed while stopping must not keep the application from quitting.
  }
  if (!self) {
    if (exit && window) window->close();
    co_return;
  }
  _exitAsked = false;
  if (!exit || !window) co_return;
  _exitGranted = true;
  window->close();
  // close() delivers its event before returning, so the grant covers this one call.
  _exitGranted = false;
}
