#pragma once

#include <QTimer>
#include <functional>
#include <memory>
#include <optional>

class QObject;

// The countdown that opens a take: the seconds left, one less each second, none once it has run
// out or when none runs.
class TakeCountdown {
 public:
  // Its timer is a child of `owner` named "recorderCountdown"; `changed` is told of every change
  // of the seconds left.
  TakeCountdown(QObject* owner, std::function<void()> changed);
  TakeCountdown(const TakeCountdown&) = delete;
  TakeCountdown& operator=(const TakeCountdown&) = delete;

  std::optional<int> left() const { return _left; }
  void run(int seconds);
  // Stops it without telling.
  void cancel();

 private:
  void _tick();

  std::function<void()> _changed;
  std::unique_ptr<QTimer> _timer;  // deleted before its owner deletes its children
  std::optional<int> _left;
};
