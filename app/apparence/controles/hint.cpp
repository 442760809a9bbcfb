/*
 * Configures a ThemedText, giving its colour as a function so that the hint colour is looked up at
 * each call.
 */
#include "hint.h"

#include "panel_colours.h"
#include <app/apparence/polices.h>

Hint::Hint(const QString& text, std::optional<QColor> colour, QWidget* parent)
    : ThemedText(text, Polices::texte(10.5),
                 [colour] { return colour.value_or(PanelColours::current().hintText); }, parent) {
  setAlignment(Qt::AlignLeft | Qt::AlignTop);
  setWrapped(1.35);
}
