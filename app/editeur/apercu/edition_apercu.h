#pragma once

// The arithmetic of editing clips on the preview: their turned boxes, hit tests, and what a move,
// a scale or a turn of the pointer makes of a clip's place, size and angle.

#include <QPointF>
#include <QSizeF>

// A clip's box on screen, in the preview box's coordinates; `angle` in degrees, clockwise.
struct BoiteEcran {
  QPointF centre;
  double angle = 0;
  QSizeF taille;
};

namespace edition_apercu {

inline constexpr double kMarge = 4;           // around a turned box, for hit tests
inline constexpr double kAimantCentre = 0.012;  // of the canvas, to the centre lines
inline constexpr double kAimantAngle = 3;     // degrees, to the right angles
inline constexpr double kCadreMin = 16;

// Whether `p` falls within the turned box or its margin.
bool contient(const BoiteEcran& boite, QPointF p);

// The selection frame's size: never smaller than 16 × 16.
QSizeF tailleCadre(QSizeF boite);

struct Deplacement {
  double cx;
  double cy;
  bool guideV;  // centred horizontally, on the vertical centre line
  bool guideH;
};
// The place after the pointer moved by `d` box pixels from where the clip was at (cx0, cy0).
Deplacement deplacer(double cx0, double cy0, QPointF d, double bw, double bh);

// The scale for a pointer now `distance` from the box centre, `distance0` at the start.
double agrandir(double echelle0, double distance, double distance0);

// The angle, in −180..180, after the pointer turned from `angle0` (radians) to the direction `v`;
// by 15° steps with Shift, else drawn to the right angles.
double tourner(double rotation0, double angle0, QPointF v, bool maj);

}  // namespace edition_apercu
