#pragma once

#include <QColor>
#include <QFont>
#include <QIcon>
#include <QPixmap>
#include <QString>
#include <QStringView>

// The Material Design icon font: loading it, code points by icon name, and glyphs as text, pixmaps
// or icons.
class Icones {
 public:
  // Adds the installed font to the application's fonts once; false when it cannot be loaded.
  static bool charger();
  static bool chargee();
  static QString famille();  // "" until loaded

  // The code point of an icon by its name ("mic", "play_arrow"): from the names list installed
  // with the font when there is one, else from the names the application knows; 0 when unknown.
  static char32_t code(QStringView nom);

  static QFont police(double pixels);
  static QString texte(char32_t code);
  // The glyph drawn centred in a square of `pixels`, at the device pixel ratio.
  static QPixmap pixmap(char32_t code, double pixels, const QColor& couleur, qreal ratio = 1.0);
  static QIcon icone(char32_t code, double pixels, const QColor& couleur);
};
