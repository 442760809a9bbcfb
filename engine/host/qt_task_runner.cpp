/*
 * Hands each task as a queued event to a plain QObject, which belongs to the thread that
 * constructed the runner.
 */
#include "qt_task_runner.h"

#include <QThread>
#include <memory>

namespace orvane::engine {

QtTaskRunner::QtTaskRunner() : receiver_(new QObject) {}

// Null is stored before the object is deleted, so a Post made during the deletion returns early.
QtTaskRunner::~QtTaskRunner() { std::unique_ptr<QObject> gone(receiver_.exchange(nullptr)); }

void QtTaskRunner::Post(Task task) {
  QObject* receiver = receiver_.load();
  if (receiver == nullptr) return;
  QMetaObject::invokeMethod(receiver, std::move(task), Qt::QueuedConnection);
}

bool QtTaskRunner::RunsTasksOnCurrentThread() const {
  const QObject* receiver = receiver_.load();
  return receiver != nullptr && QThread::currentThread() == receiver->thread();
}

}  // namespace orvane::engine
