#pragma once

#include <QColor>

// The colour roles of the settings panels, for the palette in effect (themeClair).
struct PanelColours {
  QColor accent;
  QColor cardSurface;
  QColor pageBackground;
  QColor lines;
  QColor mainText;
  QColor labelText;
  QColor hintText;

  static PanelColours of(bool clair);
  static PanelColours current();
};

// The colour with its alpha multiplied by `opacity`.
QColor withOpacity(QColor colour, double opacity);
// From `from` (t = 0) to `to` (t = 1), every channel alpha included.
QColor blend(const QColor& from, const QColor& to, double t);
