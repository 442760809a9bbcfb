#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QTemporaryDir>

// The editor's folders go to a private data folder that disappears with the run.
int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  QTemporaryDir donnees;
  if (!donnees.isValid()) return 2;
  qputenv("XDG_DATA_HOME", QFile::encodeName(donnees.path()));
  QCoreApplication application(argc, argv);
  QCoreApplication::setOrganizationName(QStringLiteral("OrvaneTests"));
  QCoreApplication::setApplicationName(QStringLiteral("media"));
  return RUN_ALL_TESTS();
}
