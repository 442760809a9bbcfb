#pragma once

#include <QColor>

class QAbstractButton;

// Paints a round icon button of the header bars: a soft disc under the pointer or while pressed,
// an accent ring for keyboard focus, and the icon of the icon font in the middle.
void paintRoundIconButton(QAbstractButton& button, bool keyboardFocus, const QColor& glyph, char32_t icon);
