/*
 * Builds the panels' colours from one of two theme palettes and derives new colours from given
 * ones; current() asks themeClair() on each call, so code that calls it while painting picks up a
 * theme change.
 */
#include "panel_colours.h"

#include <app/apparence/theme_orvane.h>

PanelColours PanelColours::of(bool clair) {
  const PaletteOrvane& theme = clair ? PaletteOrvane::clair() : PaletteOrvane::sombre();
  return {theme.accent,
          theme.surface,
          theme.fond,
          theme.separateur,
          theme.texte,
          QColor::fromRgba(clair ? 0xFF52525E : 0xFF9A9AA8),
          QColor::fromRgba(clair ? 0xFF7E7E8C : 0xFF6A6A78)};
}

PanelColours PanelColours::current() { return of(themeClair()); }

QColor withOpacity(QColor colour, double opacity) {
  // Scales the alpha already there: 0.5 with an opacity of 0.6 gives 0.3.
  colour.setAlphaF(colour.alphaF() * opacity);
  return colour;
}

QColor blend(const QColor& from, const QColor& to, double t) {
  const auto mix = [t](float a, float b) { return a + (b - a) * static_cast<float>(t); };
  return QColor::fromRgbF(mix(from.redF(), to.redF()), mix(from.greenF(), to.greenF()), mix(from.blueF(), to.blueF()),
                          mix(from.alphaF(), to.alphaF()));
}
