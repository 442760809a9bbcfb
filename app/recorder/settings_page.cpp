/*
 * Builders for settings pages; the gap and the hint have no parent, so the caller must place or
 * own them.
 */
#include "settings_page.h"

#include <QVBoxLayout>
#include <QWidget>

#include <app/apparence/controles/hint.h>

QWidget* settingsColumn(QWidget* parent) {
  auto* colonne = new QWidget(parent);
  auto* pile = new QVBoxLayout(colonne);
  pile->setContentsMargins(0, 0, 0, 0);
  pile->setSpacing(14);
  // The column takes the width it is given, and its height may then depend on that width, as with
  // wrapped text.
  QSizePolicy politique(QSizePolicy::Ignored, QSizePolicy::Preferred);
  politique.setHeightForWidth(true);
  colonne->setSizePolicy(politique);
  return colonne;
}

QWidget* fixedGap(int height) {
  auto* espace = new QWidget();
  espace->setFixedHeight(height);
  return espace;
}

Hint* namedHint(const QString& name, const QString& text) {
  auto* hint = new Hint(text);
  hint->setObjectName(name);
  return hint;
}
