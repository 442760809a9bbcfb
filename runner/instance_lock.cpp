#include "instance_lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <QStandardPaths>

namespace orvane::runner {

InstanceLock::InstanceLock() {
  // The runtime folder is private to the user (Qt checks its owner and mode).
  const QString folder = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
  if (folder.isEmpty()) return;
  const QByteArray path = (folder + QStringLiteral("/OrvaneApp.lock")).toLocal8Bit();
  fd_.Reset(::open(path.constData(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600));
  if (fd_ && ::flock(fd_.get(), LOCK_SH | LOCK_NB) != 0) fd_.Reset();
}

}  // namespace orvane::runner
