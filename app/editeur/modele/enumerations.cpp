/*
 * Turns the format, animation and transition values into French display texts, and each format
 * into the two sides of its ratio. These texts are separate from the JSON names in the header's
 * tables, so rewording one leaves saved projects readable. The switches have no default, which
 * lets a compiler that warns about unhandled enumerators point to each place a new value must be
 * added.
 */
#include "enumerations.h"

QString etiquette(FormatProjet format) {
  switch (format) {
    case FormatProjet::original: return QStringLiteral("Original");
    case FormatProjet::paysage: return QStringLiteral("16:9");
    case FormatProjet::vertical: return QStringLiteral("9:16");
    case FormatProjet::carre: return QStringLiteral("1:1");
    case FormatProjet::portrait: return QStringLiteral("4:5");
  }
  // Reached only by a value outside the enumeration, such as one made by a cast; the text is then
  // a null QString.
  return {};
}

// To be paired with rapportHauteur: paysage gives 16 and 9, so a height of 1080 makes a width of
// 1080 * 16 / 9 = 1920.
int rapportLargeur(FormatProjet format) {
  switch (format) {
    // No fixed ratio, hence 0 on both sides: a caller must deal with original before dividing, as
    // tailleCanevas does.
    case FormatProjet::original: return 0;
    case FormatProjet::paysage: return 16;
    case FormatProjet::vertical: return 9;
    case FormatProjet::carre: return 1;
    case FormatProjet::portrait: return 4;
  }
  return 0;
}

int rapportHauteur(FormatProjet format) {
  switch (format) {
    case FormatProjet::original: return 0;
    case FormatProjet::paysage: return 9;
    case FormatProjet::vertical: return 16;
    case FormatProjet::carre: return 1;
    case FormatProjet::portrait: return 5;
  }
  return 0;
}

QString etiquette(AnimationCalque animation) {
  switch (animation) {
    case AnimationCalque::aucune: return QStringLiteral("Aucune");
    case AnimationCalque::fondu: return QStringLiteral("Fondu");
    case AnimationCalque::glisserHaut: return QStringLiteral("Glisser vers le haut");
    case AnimationCalque::glisserBas: return QStringLiteral("Glisser vers le bas");
    case AnimationCalque::glisserGauche: return QStringLiteral("Glisser vers la gauche");
    case AnimationCalque::glisserDroite: return QStringLiteral("Glisser vers la droite");
    case AnimationCalque::zoomAvant: return QStringLiteral("Zoom avant");
    case AnimationCalque::zoomArriere: return QStringLiteral("Zoom arrière");
    case AnimationCalque::rebond: return QStringLiteral("Rebond");
    case AnimationCalque::machine: return QStringLiteral("Machine à écrire");
  }
  return {};
}

QString etiquette(TypeTransition transition) {
  switch (transition) {
    case TypeTransition::aucune: return QStringLiteral("Aucune");
    case TypeTransition::noir: return QStringLiteral("Fondu au noir");
    case TypeTransition::enchaine: return QStringLiteral("Fondu enchaîné");
    case TypeTransition::glissement: return QStringLiteral("Glissement");
  }
  return {};
}
