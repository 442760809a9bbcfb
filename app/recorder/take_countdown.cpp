/*
 * Counts whole seconds down on a repeating timer: run() tells of the starting value at once,
 * _tick() of each lower one and then of none, and cancel() ends it silently.
 */
#include "take_countdown.h"

#include <QObject>
#include <chrono>
#include <utility>

namespace {

constexpr auto kCountdownTick = std::chrono::milliseconds(1000);

}  // namespace

TakeCountdown::TakeCountdown(QObject* owner, std::function<void()> changed)
    : _changed(std::move(changed)), _timer(std::make_unique<QTimer>()) {
  _timer->setObjectName(QStringLiteral("recorderCountdown"));
  _timer->setParent(owner);  // found by name
  _timer->setInterval(kCountdownTick);
  QObject::connect(_timer.get(), &QTimer::timeout, owner, [this] { _tick(); });
}

void TakeCountdown::run(int seconds) {
  _left = seconds;
  _changed();
  _timer->start();
}

void TakeCountdown::_tick() {
  // From 3 the ticks leave 2, 1, then none.
  const int next = _left.value_or(1) - 1;
  _left = next >= 1 ? std::optional<int>(next) : std::nullopt;
  // Stopped before telling, so a callback that calls run() again keeps its restarted timer.
  if (next <= 0) _timer->stop();
  _changed();
}

void TakeCountdown::cancel() {
  _timer->stop();
  _left.reset();
}
