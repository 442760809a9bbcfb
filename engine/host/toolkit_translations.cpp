#include "engine/host/toolkit_translations.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>
#include <memory>

namespace orvane::engine {

bool InstallFrenchToolkitTexts(QCoreApplication& application) {
  auto translator = std::make_unique<QTranslator>();
  // "qt_fr" gathers the catalogues of every toolkit module installed.
  if (!translator->load(QLocale(QLocale::French, QLocale::France), QStringLiteral("qt"), QStringLiteral("_"),
                        QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
    return false;
  }
  if (!QCoreApplication::installTranslator(translator.get())) return false;
  translator.release()->setParent(&application);  // lives as long as the application
  return true;
}

}  // namespace orvane::engine
