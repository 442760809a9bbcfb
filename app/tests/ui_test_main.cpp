/*
 * Runs the UI tests with Qt's offscreen platform by default, and points application names and
 * settings paths at test places before fonts, icons or tests are loaded.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QSettings>
#include <QStandardPaths>
#include <QTemporaryDir>

#include "app/icones.h"
#include "app/polices.h"

int main(int argc, char** argv) {
  // Must come before QApplication, which reads the variable; a platform already chosen is kept.
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  ::testing::InitGoogleTest(&argc, argv);
  QApplication application(argc, argv);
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
