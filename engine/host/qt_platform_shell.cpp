/*
 * Asks the user for a file and shows a file in the desktop's file manager, with the answers given
 * through callbacks. Revealing works down a chain: the file manager's D-Bus interface, then the
 * desktop portal, then xdg-open, each tried when the one before could not be reached or answered
 * with an error. The call watchers and the xdg-open process have no parent and free themselves
 * once they finish.
 */
#include "qt_platform_shell.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusUnixFileDescriptor>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QTimer>
#include <QUrl>
#include <QVariantMap>
#include <fcntl.h>
#include <unistd.h>

#include <functional>
#include <memory>
#include <utility>

namespace orvane::engine {

// Joins the filters in the form Qt parses: Images with *.png and *.jpg, then All with *, gives
// "Images (*.png *.jpg);;All (*)".
QString QtPlatformShell::NameFilters(const std::vector<FileFilter>& filters) {
  QStringList lines;
  for (const auto& filter : filters) {
    QStringList patterns;
    for (const auto& pattern : filter.patterns) patterns << QString::fromStdString(pattern);
    lines << QStringLiteral("%1 (%2)").arg(QString::fromStdString(filter.name), patterns.join(u' '));
  }
  return lines.join(QStringLiteral(";;"));
}

void QtPlatformShell::ChooseFile(const std::string& title, const std::vector<FileFilter>& filters,
                                 const std::string& folder, ChosenFile done) {
  // Opened window-modal and answered from its signal, so the event loop keeps running meanwhile.
  auto* dialog = new QFileDialog(window_, QString::fromStdString(title));
  dialog->setAttribute(Qt::WA_DeleteOnClose);
  dialog->setFileMode(QFileDialog::ExistingFile);
  dialog->setNameFilter(NameFilters(filters));
  // A folder that is missing or not a directory is ignored, and the dialog picks its own start.
  if (!folder.empty() && QFileInfo(QString::fromStdString(folder)).isDir()) {
    dialog->setDirectory(QString::fromStdString(folder));
  }
  // The finished signal also fires after a choice. The shared flag keeps it from answering a
  // second time; a cancelled dialog leaves it false, so done gets an empty value.
  auto answered = std::make_shared<bool>(false);
  QObject::connect(dialog, &QFileDialog::fileSelected, dialog, [done, answered](const QString& file) {
    *answered = true;
    done(file.toStdString());
  });
  QObject::connect(dialog, &QFileDialog::finished, dialog, [done, answered](int) {
    if (!*answered) done({});
  });
  dialog->open();
}

namespace {

using Revealed = PlatformShell::Revealed;

// A file manager that is slow to come up still counts as started after this long.
constexpr int kOpenerPatienceMs = 5000;

// Calls `next` with whether the D-Bus call was answered without an error.
void CallThenTell(const QDBusMessage& request, std::function<void(bool answered)> next) {
  QDBusConnection bus = QDBusConnection::sessionBus();
  if (!bus.isConnected()) {
    // Without a session bus the callback runs before this function returns; otherwise it runs from
    // the event loop.
    next(false);
    return;
  }
  auto* watcher = new QDBusPendingCallWatcher(bus.asyncCall(request));
  QObject::connect(watcher, &QDBusPendingCallWatcher::finished, [next](QDBusPendingCallWatcher* call) {
    const bool answered = !QDBusPendingReply<>(*call).isError();
    call->deleteLater();
    next(answered);
  });
}

// xdg-open with the folder as its only argument. Its success is its exit code, or its still running
// after a while (some openers wait for the window they opened).
void OpenWithXdgOpen(const QString& folder, Revealed done) {
  const QString program = QStandardPaths::findExecutable(QStringLiteral("xdg-open"));
  if (program.isEmpty()) {
    done(false);
    return;
  }
  auto* process = new QProcess();
  process->setProgram(program);
  process->setArguments({folder});
  process->setStandardOutputFile(QProcess::nullDevice());
  process->setStandardErrorFile(QProcess::nullDevice());
  // Exit, failed start and timeout all report through this one callback, and the first wins. An
  // opener that exits with 0 after 8 seconds was reported as shown at 5, and its exit then only
  // frees the process.
  auto once = std::make_shared<Revealed>(std::move(done));
  auto tell = [once](bool shown) {
    if (!*once) return;
    // Emptied before the call, so nothing that happens inside done can trigger it again.
    const Revealed done = std::exchange(*once, nullptr);
    done(shown);
  };
  QObject::connect(process, &QProcess::finished, process, [process, tell](int code, QProcess::ExitStatus status) {
    tell(status == QProcess::NormalExit && code == 0);
    process->deleteLater();
  });
  QObject::connect(process, &QProcess::errorOccurred, process, [process, tell](QProcess::ProcessError error) {
    // Other errors are left to the finished signal, which follows a crash; a failed start never
    // emits it, so the process is freed here.
    if (error != QProcess::FailedToStart) return;
    tell(false);
    process->deleteLater();
  });
  // Tied to the process, so the timer is void once an early exit has deleted it.
  QTimer::singleShot(kOpenerPatienceMs, process, [tell] { tell(true); });
  process->start();
}

// The desktop portal opens the folder of an existing file with the file selected where it can, a
// folder by its address otherwise; then xdg-open.
void OpenThroughPortal(const QString& file, const QString& folder, Revealed done) {
  const auto portal = [](const QString& method) {
    return QDBusMessage::createMethodCall(QStringLiteral("org.freedesktop.portal.Desktop"),
                                          QStringLiteral("/org/freedesktop/portal/desktop"),
                                          QStringLiteral("org.freedesktop.portal.OpenURI"), method);
  };
  QDBusMessage request;
  // Stays -1 for a folder, a missing file or one that cannot be opened for reading; the folder's
  // address is sent instead.
  const int descriptor =
      QFileInfo(file).isFile() ? ::open(QFile::encodeName(file).constData(), O_RDONLY | O_CLOEXEC) : -1;
  if (descriptor >= 0) {
    request = portal(QStringLiteral("OpenDirectory"));
    request << QString() << QVariant::fromValue(QDBusUnixFileDescriptor(descriptor)) << QVariantMap{};
    ::close(descriptor);  // the message holds its own duplicate
  } else {
    request = portal(QStringLiteral("OpenURI"));
    request << QString() << QUrl::fromLocalFile(folder).toString() << QVariantMap{};
  }
  CallThenTell(request, [folder, done](bool answered) {
    if (answered) {
      done(true);
    } else {
      OpenWithXdgOpen(folder, done);
    }
  });
}

}  // namespace

void QtPlatformShell::RevealFile(const std::string& path, Revealed done) {
  const QString file = QString::fromStdString(path);
  const QString folder = QFileInfo(file).absolutePath();
  // A missing file cannot be selected, so the file manager's call is skipped and only the folder
  // is opened.
  if (!QFileInfo::exists(file)) {
    OpenThroughPortal(file, folder, std::move(done));
    return;
  }
  auto request = QDBusMessage::createMethodCall(QStringLiteral("org.freedesktop.FileManager1"),
                                                QStringLiteral("/org/freedesktop/FileManager1"),
                                                QStringLiteral("org.freedesktop.FileManager1"), QStringLiteral("ShowItems"));
  request << QStringList{QUrl::fromLocalFile(file).toString()} << QString();
  // Captured by value, because the answer may come after RevealFile has returned.
  CallThenTell(request, [file, folder, done](bool answered) {
    if (answered) {
      done(true);
    } else {
      OpenThroughPortal(file, folder, done);
    }
  });
}

}  // namespace orvane::engine
