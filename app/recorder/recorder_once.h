#pragma once

#include <QObject>

// A signal given at most once, for a coroutine that waits on the first of several events (an
// answer, or the object it concerns going away): a second resumption of the waiter never happens.
class RecorderOnce : public QObject {
  Q_OBJECT

 public:
  void fire(bool value = true) {
    if (_fired) return;
    _fired = true;
    emit fired(value);
  }

 signals:
  void fired(bool value);

 private:
  bool _fired = false;
};
