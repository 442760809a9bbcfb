/*
 * Brings the program up in a fixed order and runs its event loop. The display is probed before the
 * QApplication is built, while the application's properties, the toolkit's texts and the signal
 * notifier come after it because they need it. Locals are destroyed in reverse, so the window goes
 * first and the instance lock is released last.
 */
#include <xcb/xcb.h>

#include <QApplication>
#include <QScreen>
#include <cmath>
#include <cstdlib>

#include <engine/host/toolkit_translations.h>
#include "entry_arguments.h"
#include "host_window.h"
#include "instance_lock.h"
#include "termination_signals.h"
#include "runner/version_info.h"
#include "window_placement.h"

namespace {

using namespace orvane::runner;

// Qt aborts when its X11 platform finds no display; the program ends with code 1 instead.
bool DisplayReachable() {
  const char* platform = std::getenv("QT_QPA_PLATFORM");
  // An empty value counts as unset. "offscreen" returns true here without a probe; "xcb" goes on
  // to try a connection.
  if (platform != nullptr && *platform != '\0' && std::string_view(platform).substr(0, 3) != "xcb") return true;
  // xcb_connect returns an object even when it fails, so the error is read from it and it is
  // disconnected either way.
  xcb_connection_t* connection = xcb_connect(nullptr, nullptr);
  const bool reachable = xcb_connection_has_error(connection) == 0;
  xcb_disconnect(connection);
  return reachable;
}

void ApplyVersionInformation() {
  QCoreApplication::setApplicationName(version_info::kProductName);
  QCoreApplication::setApplicationVersion(version_info::kFileVersion);
  QCoreApplication::setOrganizationName(version_info::kCompanyName);
  // Qt has no setter for these two, so they become dynamic properties of the application object,
  // which must already exist.
  qApp->setProperty("legalCopyright", QString::fromUtf8(version_info::kLegalCopyright));
  qApp->setProperty("fileDescription", QString::fromUtf8(version_info::kFileDescription));
}

WindowPlacement InitialPlacement() {
  QScreen* screen = QGuiApplication::primaryScreen();
  const double ratio = screen != nullptr ? screen->devicePixelRatio() : 1.0;
  const QRect available = screen != nullptr ? screen->availableGeometry() : QRect(0, 0, 1920, 1080);
  // Scales Qt's logical pixels by the screen's ratio: at 1.5 a width of 1280 becomes 1920, and the
  // 96 passed below becomes 144.
  const WorkArea work_area{static_cast<int>(std::lround(available.x() * ratio)),
                           static_cast<int>(std::lround(available.y() * ratio)),
                           static_cast<int>(std::lround(available.width() * ratio)),
                           static_cast<int>(std::lround(available.height() * ratio))};
  return PlaceMainWindow(work_area, static_cast<int>(std::lround(96 * ratio)));
}

}  // namespace

int main(int argc, char** argv) {
  const InstanceLock instance_lock;
  if (!DisplayReachable()) return 1;
  auto arguments = EntryArguments(argc, argv);
  // The editor's players are built and tested on GStreamer; Qt would otherwise pick its first plugin.
  if (qEnvironmentVariableIsEmpty("QT_MEDIA_BACKEND")) qputenv("QT_MEDIA_BACKEND", "gstreamer");

  QApplication application(argc, argv);
  ApplyVersionInformation();
  orvane::engine::InstallFrenchToolkitTexts(application);
  // Made before the window, it outlives it: a second signal still ends a quit that is finishing a take.
  const TerminationSignals termination;

  HostWindow window({QCoreApplication::applicationDirPath() + QStringLiteral("/data"), std::move(arguments)});
  const WindowPlacement placement = InitialPlacement();
  const double ratio = window.devicePixelRatioF();
  // Only the position is divided back to logical units, truncating: x = 301 at ratio 1.5 gives
  // 200. The size is logical already.
  if (!window.Open(QString::fromUtf8(version_info::kProductName),
                   QPoint(static_cast<int>(placement.x / ratio), static_cast<int>(placement.y / ratio)),
                   QSize(placement.logical_width, placement.logical_height))) {
    return 1;
  }
  application.exec();
  // The loop's own code is not passed on; 1 is kept for a start that failed.
  return 0;
}
