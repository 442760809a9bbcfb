#include <gtest/gtest.h>

#include <QApplication>
#include <QCursor>
#include <QSettings>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <app/apparence/icones.h>
#include <app/apparence/polices.h>

#ifdef ORVANE_TESTS_ON_X_DISPLAY
#include <xcb/xcb.h>

// Whether an X server answers on $DISPLAY.
static bool displayAnswers() {
  if (qEnvironmentVariableIsEmpty("DISPLAY")) return false;
  xcb_connection_t* connection = xcb_connect(nullptr, nullptr);
  const bool ok = xcb_connection_has_error(connection) == 0;
  xcb_disconnect(connection);
  return ok;
}
#endif

int main(int argc, char** argv) {
  // Widget tests draw off screen. Those that need the real X display (a capture of its screen) use
  // it when one answers, and are still listed, then skipped, without one.
  bool offscreen = qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM");
#ifdef ORVANE_TESTS_ON_X_DISPLAY
  offscreen = offscreen && !displayAnswers();
#endif
  if (offscreen) qputenv("QT_QPA_PLATFORM", "offscreen");
  ::testing::InitGoogleTest(&argc, argv);
  QApplication application(argc, argv);
  // Off screen the pointer starts at (10, 10), where a window shown at the origin would find a control
  // hovered without the pointer being known over it: no later move tells that control it left, and
  // its tooltip's wait runs on. The pointer starts over no window instead.
  if (QGuiApplication::platformName() == QStringLiteral("offscreen")) QCursor::setPos(-1000, -1000);
  QCoreApplication::setOrganizationName(QStringLiteral("OrvaneTests"));
  QCoreApplication::setApplicationName(QStringLiteral("ui"));
  QStandardPaths::setTestModeEnabled(true);
  // Every default QSettings of the run lives in a folder of its own.
  QTemporaryDir preferences;
  QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, preferences.path());
  QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, preferences.path());
  Polices::charger();
  Icones::charger();
  return RUN_ALL_TESTS();
}
