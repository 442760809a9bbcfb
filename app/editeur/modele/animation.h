#pragma once

// Fades, sound levels and the entry and exit animations of layers at a moment of a clip, shared
// by the preview and the render.

#include "element.h"
#include "edition.h"

#include <optional>
#include <utility>

// Ease-out 1 − (1 − x)³ over 0..1.
double adoucir(double x);

// The linear fade factor 0..1 of a clip at `t` seconds from its start; the fade lengths default to
// the clip's own.
double fonduPrincipal(const Element& element, double t, std::optional<double> entree = std::nullopt,
                      std::optional<double> sortie = std::nullopt);

// The clip's sound level at `t` from its start (track muting aside): 0 for a clip without sound.
double volumeA(const Element& element, double t);

// (entry fade, exit fade) of the main-track clip at `indice`, lengthened to half of each
// fade-to-black transition it borders.
std::pair<double, double> fondusNoirs(const ElementsPrincipale& elements, int indice);

// A layer's state within its entry and exit animations. `dx` and `dy` are fractions of the canvas,
// positive to the right and downward; `caracteres` is the fraction of a text's characters shown;
// `echelle` multiplies the layer's scale about its centre.
struct EtatAnimation {
  double alpha = 1;
  double caracteres = 1;
  double dx = 0;
  double dy = 0;
  double echelle = 1;

  bool operator==(const EtatAnimation&) const = default;
};

EtatAnimation etatAnimation(const Element& element, double t);
