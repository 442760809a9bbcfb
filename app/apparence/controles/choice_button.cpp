/*
 * Keeps a selected flag that changes at once and a fraction that follows it gradually, for
 * subclasses to paint with.
 */
#include "choice_button.h"

ChoiceButton::ChoiceButton(QVariant value, bool selected, QWidget* parent)
    : QAbstractButton(parent), _value(std::move(value)), _selected(selected), _selection(*this, selected) {
  setCursor(Qt::PointingHandCursor);
  setFocusPolicy(Qt::StrongFocus);
}

void ChoiceButton::setSelected(bool selected) {
  if (selected == _selected) return;
  _selected = selected;
  _selection.animateTo(selected);
}
