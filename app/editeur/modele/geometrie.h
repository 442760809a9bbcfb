#pragma once

// The canvas of a project and where a clip's media lies in it, shared by the preview and the
// render so both place pictures by the same arithmetic.

#include "element.h"
#include "projet.h"

#include <QRectF>
#include <QSize>

#include <optional>

// x rounded down to an integer, then down to an even number, and at least 2 (encoders want even
// sides).
int pair(double x);

// The project's canvas in pixels: the first video's size for `original`, else the format's ratio
// around the largest short side of its videos (240..1080).
QSize tailleCanevas(const Projet& projet);

// The clip's media rectangle (left, top, width, height) in a canvas of `largeur` × `hauteur`:
// fitted inside, scaled by `echelle` and centred on (cx, cy). The media's own size may be given
// when it is known better than the clip's source size (an image once loaded).
QRectF rectMedia(const Element& element, double largeur, double hauteur,
                 std::optional<double> largeurMedia = std::nullopt, std::optional<double> hauteurMedia = std::nullopt);
