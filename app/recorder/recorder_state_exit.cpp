// The application's exit while a take or an export runs, which asks first and ends them, and the
// close of the screen's window, held back until the exit is allowed.
#include <QCloseEvent>
#include <QCoro/QCoroSignal>
#include <QWidget>

#include "recorder_once.h"
#include "recorder_screen_state.h"

QCoro::Task<> RecorderScreenState::_nextChange() {
  RecorderOnce next;
  connect(this, &RecorderScreenState::changed, &next, [&next] { next.fire(); });
  connect(this, &QObject::destroyed, &next, [&next] { next.fire(); });
  co_await qCoro(&next, &RecorderOnce::fired);
}

QCoro::Task<bool> RecorderScreenState::didRequestAppExit() {
  QPointer self = this;
  if (!recording() && !_exporting) co_return true;
  RecorderQuestion question = RecorderQuestion::quit(recording());
  const bool quit = co_await _asker->ask(_screen, std::move(question));
  if (!self) co_return true;
  if (!quit) co_return false;
  // A start or a stop under way ends first; then a take that still runs is stopped and kept.
  while (self && _busy) co_await _nextChange();
  if (self && recording()) {
    _busy = true;
    emit changed();
    co_await _stop();
    if (self) {
      _busy = false;
      emit changed();
    }
  }
  // The dialog promised to cancel the export: it ends before the application does, so that the
  // plugin removes its partial file.
  if (self && _exporting) {
    co_await cancelExport();
    while (self && _exporting) co_await _nextChange();
  }
  co_return true;
}

void RecorderScreenState::_watchWindow() {
  QWidget* window = _screen ? _screen->window() : nullptr;
  if (window == _window.data()) return;
  if (_window && _window != _screen) _window->removeEventFilter(this);
  _window = window;
  if (_window && _window != _screen) _window->installEventFilter(this);
}

bool RecorderScreenState::eventFilter(QObject* watched, QEvent* event) {
  if (watched == _screen.data() && (event->type() == QEvent::ParentChange || event->type() == QEvent::Show)) {
    _watchWindow();
  }
  if (watched == _window.data() && event->type() == QEvent::Close) {
    if (_exitGranted) {
      _exitGranted = false;
      return false;
    }
    if (!recording() && !_exporting) return false;
    event->ignore();
    if (!_exitAsked) _closeWindowWhenAllowed(_window);
    return true;
  }
  return QObject::eventFilter(watched, event);
}

QCoro::Task<> RecorderScreenState::_closeWindowWhenAllowed(QPointer<QWidget> window) {
  QPointer self = this;
  _exitAsked = true;
  bool exit = true;
  try {
    exit = co_await didRequestAppExit();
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
  _exitGranted = false;
}
