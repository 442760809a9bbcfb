#pragma once

#include <QFont>
#include <QString>

// The application's text font: a family whose default digits all have the same advance, so that
// figures that change in place do not shift.
class Polices {
 public:
  static const QString& famille();  // "DejaVu Sans"

  // Makes the family available (from its installed file when fontconfig does not list it) and
  // makes it the application's default font. Answers false when it cannot be found.
  static bool charger();

  // The text font at a size in logical pixels (fractions kept), a weight and a letter spacing in
  // pixels.
  static QFont texte(double pixels, QFont::Weight poids = QFont::Normal, double espacement = 0);
};

// Logical pixels as the point size Qt lays fonts out with on the primary screen.
double pointsDePixels(double pixels);
