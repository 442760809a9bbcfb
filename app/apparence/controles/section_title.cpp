#include "controles/section_title.h"

#include <QHBoxLayout>

#include "controles/panel_colours.h"
#include "controles/themed_text.h"
#include "icones.h"
#include "polices.h"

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
  ligne->addWidget(_title, 1);
}

QString SectionTitle::displayedTitle() const { return _title->text(); }
