/*
 * Runs the service tests under a core application, with test names and Qt's test-mode standard
 * paths set before any test starts.
 */
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QStandardPaths>

int main(int argc, char** argv) {
  // A platform already chosen in the environment is kept.
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  ::testing::InitGoogleTest(&argc, argv);
  QCoreApplication application(argc, argv);
  QCoreApplication::setOrganizationName(QStringLiteral("OrvaneTests"));
  QCoreApplication::setApplicationName(QStringLiteral("services"));
  QCoreApplication::setApplicationVersion(QStringLiteral("1.1.2+5"));
  QStandardPaths::setTestModeEnabled(true);
  return RUN_ALL_TESTS();
}
