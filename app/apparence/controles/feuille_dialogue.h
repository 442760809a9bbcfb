#pragma once

#include <QColor>
#include <QString>

// The colours a dialog of the program is drawn in.
struct CouleursDialogue {
  QColor fond;     // the dialog's background
  QColor texte;
  QColor bouton;   // the raised neutral buttons and the fields
  QColor ligne;    // the fields' border
  QColor principal;  // the button whose "principal" property is true: the dialog's own action
};

// The style sheet of every dialog: rounded flat buttons, the principal one filled, rounded fields.
// Set once the buttons have their property: one given later does not restyle a button.
QString feuilleDialogue(const CouleursDialogue& couleurs);
