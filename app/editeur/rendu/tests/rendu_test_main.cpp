#include <gtest/gtest.h>

#include <QFont>
#include <QGuiApplication>
#include <QTemporaryDir>

// Layers are painted off screen; the editor's folders go to a private data folder that disappears
// with the run.
int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  ::testing::InitGoogleTest(&argc, argv);
  QTemporaryDir donnees;
  if (!donnees.isValid()) return 2;
  qputenv("XDG_DATA_HOME", QFile::encodeName(donnees.path()));
  QGuiApplication application(argc, argv);
  // Text layers are measured in the family the tests expect.
  QGuiApplication::setFont(QFont(QStringLiteral("DejaVu Sans")));
  QCoreApplication::setOrganizationName(QStringLiteral("OrvaneTests"));
  QCoreApplication::setApplicationName(QStringLiteral("rendu"));
  return RUN_ALL_TESTS();
}
