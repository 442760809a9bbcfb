/*
 * Stacks a caption over a value whose colour is given as a function, so a fixed colour and the
 * theme's default take the same path.
 */
#include "stat.h"

#include <QVBoxLayout>

#include "panel_colours.h"
#include "themed_text.h"
#include <app/apparence/polices.h>

namespace {

// The optional is captured by value because the returned function outlives this call; when empty,
// the theme is looked up on each call.
ThemedText::Colour valueColour(std::optional<QColor> colour) {
  return [colour] { return colour.value_or(PanelColours::current().mainText); };
}

}  // namespace

Stat::Stat(const QString& caption, const QString& value, std::optional<QColor> colour, bool big, QWidget* parent)
    : QWidget(parent) {
  auto* colonne = new QVBoxLayout(this);
  colonne->setContentsMargins(0, 0, 0, 0);
  colonne->setSpacing(3);
  _caption = new ThemedText(caption.toUpper(), Polices::texte(9, QFont::Bold, 0.7),
                            [] { return PanelColours::current().hintText; }, this);
  _value = new ThemedText(value, big ? Polices::texte(19, QFont::Bold) : Polices::texte(13.5, QFont::DemiBold),
                          valueColour(colour), this);
  colonne->addWidget(_caption);
  colonne->addWidget(_value);
}

void Stat::setValue(const QString& value) { _value->setText(value); }

void Stat::setColour(std::optional<QColor> colour) { _value->setColour(valueColour(colour)); }
