/*
 * Fills a style sheet with five colours: the numbered places let %2 and %3 serve several rules,
 * and name() writes a colour without its alpha.
 */
#include "feuille_dialogue.h"

QString feuilleDialogue(const CouleursDialogue& c) {
  return QStringLiteral(
             "QDialog { background: %1; } QLabel { color: %2; } "
             "QLineEdit { background: %3; color: %2; border: 1px solid %4; border-radius: 8px; padding: 7px 9px; } "
             "QPushButton { background: %3; color: %2; border: none; border-radius: 8px; padding: 8px 16px; } "
             "QPushButton[principal=\"true\"] { background: %5; color: white; }")
      .arg(c.fond.name(), c.texte.name(), c.bouton.name(), c.ligne.name(), c.principal.name());
}
