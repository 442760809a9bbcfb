/*
 * Sets an icon beside an elided title; both receive the hint function instead of a fixed colour,
 * so the theme is consulted again when they paint.
 */
#include "section_title.h"

#include <QHBoxLayout>

#include "panel_colours.h"
#include "themed_text.h"
#include <app/apparence/icones.h>
#include <app/apparence/polices.h>

namespace {

QColor hint() { return PanelColours::current().hintText; }

}  // namespace

SectionTitle::SectionTitle(const QString& title, char32_t icon, QWidget* parent) : QWidget(parent) {
  auto* ligne = new QHBoxLayout(this);
  ligne->setContentsMargins(0, 0, 0, 10);
  ligne->setSpacing(6);
  auto* glyphe = new ThemedText(Icones::texte(icon), Icones::police(14), hint, this);
  glyphe->setFixedSize(14, 14);
  glyphe->setAlignment(Qt::AlignCenter);
  _title = new ThemedText(title.toUpper(), Polices::texte(10.5, QFont::Bold, 0.9), hint, this);
  _title->setElided(true);
  ligne->addWidget(glyphe);
  // The stretch hands the title all the width left by the icon, which it needs because elided text
  // gives layouts no width demand.
  ligne->addWidget(_title, 1);
}

QString SectionTitle::displayedTitle() const { return _title->text(); }
