#pragma once

#include <QCoreApplication>
#include <QMetaObject>
#include <coroutine>
#include <memory>
#include <utility>

// Resumes a suspended coroutine from the event loop, never inside the caller's own call. When the
// event loop never gets to it (the application is going and drops its queued events), the coroutine
// resumes as the event is dropped, so the task that waits always ends and its frame is freed.
inline void reprendrePlusTard(std::coroutine_handle<> suite) {
  class Reprise {
   public:
    explicit Reprise(std::coroutine_handle<> suite) : _suite(suite) {}
    Reprise(const Reprise&) = delete;
    Reprise& operator=(const Reprise&) = delete;
    ~Reprise() { reprendre(); }
    void reprendre() {
      if (auto suite = std::exchange(_suite, nullptr)) suite.resume();
    }

   private:
    std::coroutine_handle<> _suite;
  };

  QCoreApplication* application = QCoreApplication::instance();
  if (application == nullptr) {
    suite.resume();
    return;
  }
  auto reprise = std::make_shared<Reprise>(suite);
  QMetaObject::invokeMethod(application, [reprise] { reprise->reprendre(); }, Qt::QueuedConnection);
}
