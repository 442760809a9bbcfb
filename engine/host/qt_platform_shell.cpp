#include "engine/host/qt_platform_shell.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDesktopServices>
#include <QFileDialog>
#include <QFileInfo>
#include <QUrl>

namespace orvane::engine {

QString QtPlatformShell::NameFilters(const std::vector<FileFilter>& filters) {
  QStringList lines;
  for (const auto& filter : filters) {
    QStringList patterns;
    for (const auto& pattern : filter.patterns) patterns << QString::fromStdString(pattern);
    lines << QStringLiteral("%1 (%2)").arg(QString::fromStdString(filter.name), patterns.join(u' '));
  }
  return lines.join(QStringLiteral(";;"));
}

void QtPlatformShell::ChooseFile(const std::string& title, const std::vector<FileFilter>& filters, ChosenFile done) {
  // Opened window-modal and answered from its signal, so the event loop keeps running meanwhile.
  auto* dialog = new QFileDialog(window_, QString::fromStdString(title));
  dialog->setAttribute(Qt::WA_DeleteOnClose);
  dialog->setFileMode(QFileDialog::ExistingFile);
  dialog->setNameFilter(NameFilters(filters));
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

void QtPlatformShell::RevealFile(const std::string& path) {
  const QString file = QString::fromStdString(path);
  const QUrl folder = QUrl::fromLocalFile(QFileInfo(file).absolutePath());
  auto request = QDBusMessage::createMethodCall(QStringLiteral("org.freedesktop.FileManager1"),
                                                QStringLiteral("/org/freedesktop/FileManager1"),
                                                QStringLiteral("org.freedesktop.FileManager1"), QStringLiteral("ShowItems"));
  request << QStringList{QUrl::fromLocalFile(file).toString()} << QString();
  QDBusConnection bus = QDBusConnection::sessionBus();
  if (!bus.isConnected() || !QFileInfo::exists(file)) {
    QDesktopServices::openUrl(folder);
    return;
  }
  auto* watcher = new QDBusPendingCallWatcher(bus.asyncCall(request));
  QObject::connect(watcher, &QDBusPendingCallWatcher::finished, [folder](QDBusPendingCallWatcher* call) {
    if (QDBusPendingReply<>(*call).isError()) QDesktopServices::openUrl(folder);
    call->deleteLater();
  });
}

}  // namespace orvane::engine
