// The application's exit while a take or an export runs, which asks first and ends them.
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
