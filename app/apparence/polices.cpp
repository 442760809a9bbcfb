/*
 * Loading makes sure the text family is known to Qt, then sets it as the default; fonts are built
 * from sizes in pixels converted to points for the primary screen.
 */
#include "polices.h"

#include <QApplication>
#include <QFile>
#include <QFontDatabase>
#include <QGuiApplication>
#include <QScreen>

#include "polices_texte.h"

namespace {

constexpr const char* kFichiers[] = {
    "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf",
    "/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf",
};

}  // namespace

const QString& Polices::famille() { return PolicesTexte::sansSerif(); }

bool Polices::charger() {
  if (!QFontDatabase::families().contains(famille())) {
    for (const char* fichier : kFichiers) {
      if (QFile::exists(QString::fromLatin1(fichier))) QFontDatabase::addApplicationFont(QString::fromLatin1(fichier));
    }
  }
  // Asked again because the files may be missing or fail to load; only the family's presence
  // counts.
  const bool trouvee = QFontDatabase::families().contains(famille());
  // The default font is set only under a QApplication; with another kind of application object the
  // family is still loaded and the answer is the same.
  if (trouvee && qobject_cast<QApplication*>(QCoreApplication::instance()) != nullptr) {
    QApplication::setFont(texte(13));
  }
  return trouvee;
}

QFont Polices::texte(double pixels, QFont::Weight poids, double espacement) {
  QFont police(famille());
  police.setPointSizeF(pointsDePixels(pixels));
  police.setWeight(poids);
  if (espacement != 0) police.setLetterSpacing(QFont::AbsoluteSpacing, espacement);
  police.setStyleStrategy(QFont::PreferAntialias);
  return police;
}

double pointsDePixels(double pixels) {
  const QScreen* ecran = QGuiApplication::primaryScreen();
  // With no screen or no usable density, 96 dpi is assumed: 13 pixels then give 9.75 points.
  const double dpi = ecran != nullptr && ecran->logicalDotsPerInchY() > 0 ? ecran->logicalDotsPerInchY() : 96.0;
  return pixels * 72.0 / dpi;
}
