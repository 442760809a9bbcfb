#include "engine/host/qt_task_runner.h"

#include <QThread>

namespace orvane::engine {

QtTaskRunner::QtTaskRunner() : receiver_(new QObject) {}

QtTaskRunner::~QtTaskRunner() { delete receiver_; }

void QtTaskRunner::Post(Task task) {
  QMetaObject::invokeMethod(receiver_, std::move(task), Qt::QueuedConnection);
}

bool QtTaskRunner::RunsTasksOnCurrentThread() const { return QThread::currentThread() == receiver_->thread(); }

}  // namespace orvane::engine
