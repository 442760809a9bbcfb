#pragma once

#include <QMetaObject>
#include <functional>

class OrvaneCapture;
class QObject;

// How far the running export has come, from the client's progress reports while it is followed.
class ExportProgress {
 public:
  ExportProgress() = default;
  ~ExportProgress() { stop(); }
  ExportProgress(const ExportProgress&) = delete;
  ExportProgress& operator=(const ExportProgress&) = delete;

  double value() const { return _value; }
  // Back to 0, for an export about to run.
  void reset() { _value = 0; }
  // Each report of `capture` from now on, in `context`, which `changed` is told after; a follow
  // before ends first.
  void follow(OrvaneCapture& capture, QObject* context, std::function<void()> changed);
  void stop();

 private:
  double _value = 0;
  QMetaObject::Connection _reports;
};
